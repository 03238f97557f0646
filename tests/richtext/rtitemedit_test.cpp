/*
 * rtitemedit_test.cpp: the rich-text item's edits and appends through its handle: which make a
 * body first, what a closed or unparsed item answers, and that the edits reach the saved item.
 */
#include <string>

#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "rtrecords.h"

namespace qdtest {
namespace {

class ItemEditTest : public RichTextTest {
protected:
    static std::string TextOf(const QDRichText& rich)
    {
        QDString text;
        EXPECT_EQ(rich.GetText(&text, nullptr), 0u);
        return Text(text);
    }
};

// An Insert without a cursor ends up as an append and may create the body; given a cursor, it
// needs a body that exists.
TEST_F(ItemEditTest, AppendsMakeABodyAndOtherEditsNeedOne)
{
    QDRichText rich;
    EXPECT_EQ(rich.Insert(QDString("one"), nullptr, 0), 0u) << "no cursor: an append";
    EXPECT_FALSE(rich.IsNull());
    EXPECT_EQ(TextOf(rich), "one");

    QDRichText other;
    other << QDString("two");
    rich << other;
    EXPECT_EQ(TextOf(rich), "onetwo") << "another rich text's content follows";
    EXPECT_EQ(rich.Append(rich), QDERR_INVALID_PARAMETER) << "not into itself";
    QDStylizedText run(QDString("three"));
    rich << run;
    EXPECT_EQ(TextOf(rich), "onetwothree");

    QDRichText none;
    QDRTCursor cursor;
    ASSERT_EQ(rich.GetCursor(&cursor), 0u);
    // The cursor is a good one from another item, so the refusal can only come from the missing
    // body.
    EXPECT_EQ(none.Insert(QDString("x"), &cursor, 0), QDERR_NO_BODY);
    QDFontStyle style;
    EXPECT_EQ(none.GetFontStyle(cursor, &style), QDERR_NO_BODY);
    // The pointer is null too, so a missing body is reported before a bad argument. The next test
    // shows the same for a closed body; an open, parsed item gets as far as the pointer and
    // returns QDERR_NULL_POINTER.
    EXPECT_EQ(none.ClearHotspot(nullptr), QDERR_NO_BODY);
    EXPECT_TRUE(none.IsNull()) << "only appends make a body";

    EXPECT_EQ(rich.GetFontStyle(cursor, &style), 0u);
    EXPECT_EQ(style.GetFontID(), QDFONTID_DEFAULT);
    QDRTCursor end;
    ASSERT_EQ(rich.GetEndCursor(&end), 0u);
    EXPECT_EQ(rich.GetText(cursor, end, nullptr, nullptr), QDERR_INVALID_PARAMETER);
}

TEST_F(ItemEditTest, AClosedOrUnparsedItemRefusesEdits)
{
    NOTEID id = SavedComposite({{"Body", Records().Text("stored").bytes}});
    QDNote note = Opened(id);
    QDRichText rich;
    ASSERT_EQ(note.GetItem(QDString("Body"), &rich), 0u);
    QDRTObject hotspot;
    EXPECT_EQ(rich.ClearHotspot(&hotspot), QDERR_WRONG_SITUATION) << "not parsed yet, and not parsed by it";
    EXPECT_FALSE(rich.GetRichTextBody()->IsInitialized());
    // Append parses the item for itself, unlike ClearHotspot; after it the same call gets past the
    // state check.
    EXPECT_EQ(rich.Append(QDString(" and more"), 0), 0u);
    EXPECT_EQ(rich.ClearHotspot(nullptr), QDERR_NULL_POINTER);
    // Saving the note is enough: it writes the changed field without a Save on the item.
    ASSERT_EQ(note.Save(), 0u);

    QDNote again = Opened(id);
    QDRichText saved;
    ASSERT_EQ(again.GetItem(QDString("Body"), &saved), 0u);
    EXPECT_EQ(TextOf(saved), "stored and more");

    ASSERT_EQ(saved.GetRichTextBody()->Close(), 0u);
    QDRTCursor cursor;
    EXPECT_EQ(saved.Insert(QDString("x"), &cursor, 0), QDERR_ALREADY_CLOSED);
    EXPECT_EQ(saved.Append(QDStylizedText(QDString("y")), nullptr), QDERR_ALREADY_CLOSED);
    EXPECT_EQ(saved.ClearHotspot(nullptr), QDERR_ALREADY_CLOSED);
}

}  // namespace
}  // namespace qdtest

namespace qdtest {
namespace {

TEST_F(ItemEditTest, AChangedItemReadsAsItWillBeSaved)
{
    // A run in an effect font: its colour record carries the whole font id, its text record the
    // font without the effect.
    const std::string colour = Le16(0xFFC3) + Le16(8) + Le32(0x0A00A201);
    NOTEID id = SavedComposite(
        {{"Body", Records().Paragraph().Raw(colour).Text("fx", 0x0A000201).Text("plain").bytes}});
    QDNote note = Opened(id);
    QDRichText rich;
    ASSERT_EQ(note.GetItem(QDString("Body"), &rich), 0u);
    QDRichTextBody* body = rich.GetRichTextBody();
    EXPECT_EQ(TextOf(rich), "\nfxplain") << "the text of a run in an effect font counts";

    // Changed: the second run takes an effect (it has no colour record yet) and text follows.
    QDRTCursor start;
    ASSERT_EQ(body->GetCursor(&start), 0u);
    QDRTObject second;
    ASSERT_EQ(start.GotoNext(QDString("plain")), 0u);
    ASSERT_EQ(start.GetRTObject(&second), 0u);
    ASSERT_EQ(QDStylizedText(second).SetFontStyle(QDFontStyle(0x0A00A201u, (const QDFontTable*)nullptr)), 0u);
    ASSERT_EQ(body->Append(QDString(" more"), 0), 0u);
    // Length and bytes are taken while the item is dirty and before the note is saved. The new
    // colour record and the appended run must count in both; a length taken from the stored pieces
    // would cut the read short.
    std::string read(body->GetRecordsLength(), '\0');
    ASSERT_EQ(body->Read(0, (DWORD)read.size(), read.data()), 0u);
    ASSERT_EQ(note.Save(), 0u);
    std::vector<std::string> saved = StoredValues(id, "Body");
    // One value only, so the bytes read can be held against it whole.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(read, saved[0]) << "read before the save, the records are those the save stores";
}

}  // namespace
}  // namespace qdtest
