/*
 * rtrender_test.cpp: documents rendered by the platform and appended to rich text of another
 * note: fonts of the document's table carried over, the temporary item gone on every path, and
 * the open state of the document as the caller left it.
 */
#include <string>

#include "qddoc.h"
#include "qdform.h"
#include "rtrecords.h"

namespace qdtest {
namespace {

using RichTextRenderTest = RichTextTest;

// Appends a rendered document to the Body field of another note and looks at what is left behind
// on both sides: the text and font table of the target, the open state of the source document, and
// the temporary item under this name, in the open note as well as in the stored one. A second test
// makes calls that must fail and checks that the target text and the document are unchanged.
const char kTemporary[] = "$$$OBJKITTempRTItem$$$";

TEST_F(RichTextRenderTest, TheDocumentIsAppendedWithItsFaces)
{
    const struct {
        const char* what;
        bool openBefore;
    } cases[] = {
        {"a closed document is closed again", false},
        {"an open document stays open", true},
    };
    for (const auto& c : cases) {
        // The run's font 0x0A000005 carries face 5 in its low byte, the number the source table
        // gives to "Lucida".
        NOTEID source = SavedComposite({{"$Fonts", FontTableValue({{5, "Lucida"}})},
                                        {"Body", Records().Paragraph().Text("rendered", 0x0A000005).bytes}});
        // The target is saved without a "$Fonts" item, so a table found in it later can only have
        // come from the append.
        NOTEID target = SavedComposite({{"Body", Records().Text("before").bytes}});
        QDNote note = Opened(target);
        QDRichTextBody* body = Field(note, "Body");
        ASSERT_NE(body, nullptr) << c.what;
        QDDocument document(Db(), source, 0);
        if (c.openBefore) {
            ASSERT_EQ(document.Open(0), 0u) << c.what;
        }
        EXPECT_EQ(body->AppendRenderedDocument(document, nullptr), 0u) << c.what;
        EXPECT_EQ(bool(document.IsOpen()), c.openBefore) << c.what;
        QDString text;
        ASSERT_EQ(body->GetText(&text), 0u) << c.what;
        // The line break comes from the paragraph record that precedes the run in the source.
        EXPECT_EQ(Text(text), "before\nrendered") << c.what;
        QDRichText temporary;
        EXPECT_TRUE(QDIsError(note.GetItem(QDString(kTemporary), &temporary))) << c.what;
        // The run's face 5 of the document's table has entered this note's table.
        QDFontTable fonts;
        ASSERT_EQ(note.GetNoteBody()->GetFontTable(&fonts), 0u) << c.what;
        CDFACE face{};
        EXPECT_EQ(fonts.GetCDFaceByName(QDString("Lucida"), &face), 0u) << c.what;
        EXPECT_EQ(note.Save(), 0u) << c.what;
        EXPECT_TRUE(StoredValues(target, kTemporary).empty()) << c.what;
    }
}

TEST_F(RichTextRenderTest, RefusalsRenderNothing)
{
    NOTEID source = SavedComposite({{"Body", Records().Text("x").bytes}});
    QDNote note = Opened(SavedComposite({{"Body", Records().Text("kept").bytes}}));
    QDRichTextBody* body = Field(note, "Body");
    QDDocument document(Db(), source, 0);
    QDDocument none;
    QDForm noForm;
    // The three calls run while this table is being filled, in row order, so the text check after
    // the loop covers their combined effect.
    const struct {
        const char* what;
        QDRESULT status;
        QDRESULT expected;
    } cases[] = {
        {"a document without a body", body->AppendRenderedDocument(none, nullptr), QDERR_UNINITIALIZED_ARGUMENT},
        {"a form without a body", body->AppendRenderedDocument(document, &noForm), QDERR_UNINITIALIZED_ARGUMENT},
        {"a form that does not exist", body->AppendRenderedDocument(document, QDString("No such form")), 0},
    };
    for (const auto& c : cases) {
        // An expected value of 0 stands for any error at all, not for success.
        if (c.expected)
            EXPECT_EQ(c.status, c.expected) << c.what;
        else
            EXPECT_TRUE(QDIsError(c.status)) << c.what;
    }
    QDString text;
    ASSERT_EQ(body->GetText(&text), 0u);
    EXPECT_EQ(Text(text), "kept");
    EXPECT_FALSE(document.IsOpen());
    // This body was made on its own and belongs to no note item, so there is no place for the
    // rendered text.
    QDRichTextBody orphan;
    EXPECT_EQ(orphan.AppendRenderedDocument(document, nullptr), QDERR_OPERATION_CANNOT_PERFORMED_ITEM);
}

}  // namespace
}  // namespace qdtest
