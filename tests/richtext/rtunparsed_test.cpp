/*
 * rtunparsed_test.cpp: a rich-text field reached before anything parsed it, and one whose parse
 * met damage: edits through the top container land in the stored tree and are saved with it, and
 * a damaged field that nobody changed leaves the rest of the note free to be saved.
 */
#include <functional>
#include <string>

#include "qdrtcont.h"
#include "rtedit.h"

namespace qdtest {
namespace {

using UnparsedFieldTest = RichTextEditTest;

/* Each edit goes through the top container of a field that nothing has read yet. */
TEST_F(UnparsedFieldTest, TopContainerEditsBeforeAParseLandInTheStoredTree)
{
    const struct {
        const char* what;
        std::function<QDRESULT(QDRTContainer&)> edit;
        std::string text;
    } cases[] = {
        {"text with a line break", [](QDRTContainer& top) { return top.Append(QDString("x\ny"), 1); }, "ab\nx\ny"},
        {"text kept in its run", [](QDRTContainer& top) { return top.Append(QDString("x"), 0); }, "ab\nx"},
        {"an insert at no cursor", [](QDRTContainer& top) { return top.Insert(QDString("z"), nullptr, 0); },
         "ab\nz"},
    };
    for (const auto& c : cases) {
        NOTEID stored = SavedComposite({{"Body", Records().Text("ab").Paragraph().bytes}});
        QDNote opened = Opened(stored);
        QDRichTextBody* field = Field(opened, "Body");
        ASSERT_NE(field, nullptr) << c.what;
        ASSERT_FALSE(field->IsInitialized()) << c.what;
        QDRTContainer* container = field->GetRTContainer();
        ASSERT_NE(container, nullptr) << c.what;
        EXPECT_TRUE(field->IsInitialized()) << c.what << ": the stored records are read first";
        EXPECT_EQ(container->GetType(), QDRTTYPE_TOP_CONTAINER) << c.what;
        EXPECT_EQ(c.edit(*container), 0u) << c.what;
        QDString text;
        ASSERT_EQ(field->GetText(&text), 0u) << c.what;
        EXPECT_EQ(Text(text), c.text) << c.what;

        QDNote again = SaveAndReopen(opened);
        QDRichTextBody* reloaded = Field(again, "Body");
        ASSERT_NE(reloaded, nullptr) << c.what;
        ASSERT_EQ(reloaded->GetText(&text), 0u) << c.what;
        EXPECT_EQ(Text(text), c.text) << c.what << ": the save wrote the edit";
    }
}

/* A closed field's top container refuses edits: nothing answers 0 and loses the text. */
TEST_F(UnparsedFieldTest, AClosedFieldsTopContainerRefusesEdits)
{
    for (bool parsed : {false, true}) {
        const char* what = parsed ? "closed after a read" : "closed unread";
        NOTEID stored = SavedComposite({{"Body", Records().Text("ab").bytes}});
        QDNote opened = Opened(stored);
        QDRichText field(Field(opened, "Body"));
        QDRichTextBody* body = field.GetRichTextBody();
        ASSERT_NE(body, nullptr) << what;
        if (parsed) {
            QDString text;
            ASSERT_EQ(body->GetText(&text), 0u) << what;
        }
        ASSERT_EQ(body->Close(), 0u) << what;
        QDRTContainer* top = body->GetRTContainer();
        ASSERT_NE(top, nullptr) << what;
        EXPECT_NE(top->Append(QDString("x"), 0), 0u) << what;
        EXPECT_NE(top->Insert(QDString("y"), nullptr, 1), 0u) << what;
        EXPECT_FALSE(body->IsDirty()) << what;
    }
}

/* A read that met damage in one field: the note's other changes are still saved, and the damaged
 * field stays exactly as it was stored. */
TEST_F(UnparsedFieldTest, AnUnchangedDamagedFieldDoesNotStopTheNoteSave)
{
    const std::string damaged = Records().Text("a").bytes + Le16(0xFF85) + Le16(200);
    const std::string sound = Records().Text("fine").bytes;
    NOTEID stored = SavedComposite({{"Body", damaged}, {"Other", sound}});
    QDNote opened = Opened(stored);
    QDRichTextBody* body = Field(opened, "Body");
    ASSERT_NE(body, nullptr);
    QDString text;
    EXPECT_TRUE(QDIsError(body->GetText(&text))) << "the read meets the damage";
    EXPECT_FALSE(body->IsDirty()) << "reading changed nothing";
    // The damaged tree is looked at through its top container too, which changes nothing either.
    ASSERT_NE(body->GetRTContainer(), nullptr);

    QDRichTextBody* other = Field(opened, "Other");
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->Append(QDString(" and more"), 0), 0u);
    const char subject[] = "kept";
    ASSERT_EQ(opened.CreateItem(QDString("Subject"), TYPE_TEXT, subject, 4, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    EXPECT_EQ(opened.Save(), 0u) << "a field nobody changed does not refuse the note";
    ASSERT_EQ(opened.Close(), 0u);

    EXPECT_EQ(StoredValues(stored, "Body"), std::vector<std::string>{damaged}) << "written back as it was read";
    EXPECT_EQ(StoredValues(stored, "Other"), std::vector<std::string>{sound + Records().Text(" and more").bytes});
    QDNote again = Opened(stored);
    EXPECT_TRUE(again.HasItem(QDString("Subject")));

    // Changed, the damaged field is still never written back: that save is refused.
    QDRichTextBody* reread = Field(again, "Body");
    ASSERT_NE(reread, nullptr);
    ASSERT_TRUE(QDIsError(reread->GetText(&text)));
    ASSERT_EQ(reread->GetRTContainer()->Append(QDString("x"), 0), 0u) << "the tree read so far takes edits";
    ASSERT_TRUE(reread->IsDirty());
    EXPECT_TRUE(QDIsError(again.Save()));
    EXPECT_EQ(StoredValues(stored, "Body"), std::vector<std::string>{damaged});
}

}  // namespace
}  // namespace qdtest
