/*
 * rtitem_test.cpp: the rich-text item body over real notes: the object tree parsed once from every
 * piece, record bytes read across pieces without rewriting the item, writes into blocks of at most
 * 40960 bytes that become the field's items, failed saves that keep the old field, and deletions of
 * attachment icons and OLE objects with the note's own items.
 */
#include <string>

#include "qdattach.h"
#include "qdlinks.h"
#include "qdoleobj.h"
#include "qdrtcont.h"
#include "rtrecords.h"

namespace qdtest {
namespace {

using RichTextItemTest = RichTextTest;

std::string Join(const std::vector<std::string>& values)
{
    std::string all;
    for (const auto& v : values)
        all += v;
    return all;
}

// Hands the buffer back whatever the result was. The check is non-fatal and bytes the body did not
// fill stay zero, so a short read also shows when the caller compares the string.
std::string ReadAll(QDRichTextBody* body, DWORD length, QDRESULT expected = 0)
{
    std::string bytes(length, '\0');
    EXPECT_EQ(body->Read(0, length, bytes.data()), expected);
    return bytes;
}

// Each case stores its pieces as separate "Body" items, and GetText must see them as one sequence
// of records. The flags show when the parse happens: opening the note and looking up the field
// builds no tree, asking for the text does.
TEST_F(RichTextItemTest, PiecesAreParsedOnceIntoOneTree)
{
    const std::string empty;
    const struct {
        const char* what;
        std::vector<std::string> pieces;
        std::string text;
    } cases[] = {
        {"one piece", {Records().Text("ab").Paragraph().Text("c").bytes}, "ab\nc"},
        {"an empty middle piece is skipped", {Records().Text("a").bytes, empty, Records().Text("b").bytes}, "ab"},
        {"an empty last piece", {Records().Text("a").bytes, empty}, "a"},
        {"odd records", {Records().Text("abc").Text("d").bytes, Records().Text("efg").bytes}, "abcdefg"},
        {"only the type word", {empty}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> items;
        for (const auto& piece : c.pieces)
            items.emplace_back("Body", piece);
        QDNote note = Opened(SavedComposite(items));
        QDRichTextBody* body = Field(note, "Body");
        ASSERT_NE(body, nullptr) << c.what;
        EXPECT_FALSE(body->IsInitialized()) << c.what;
        QDString text;
        EXPECT_EQ(body->GetText(&text), 0u) << c.what;
        EXPECT_EQ(Text(text), c.text) << c.what;
        EXPECT_TRUE(body->IsInitialized()) << c.what;
        EXPECT_TRUE(body->IsValid()) << c.what;
        EXPECT_FALSE(body->IsDirty()) << c.what << ": parsing changes nothing";
        EXPECT_EQ(body->GetRTContainer()->GetType(), QDRTTYPE_TOP_CONTAINER) << c.what;
    }
}

// The first two values open with a good record and then break; the third is broken from its first
// header. The error from the parse must then bar the save, or a half-read tree would replace
// records that are still in the note.
TEST_F(RichTextItemTest, DamagedRecordsFailTheParseAndAreNeverWrittenBack)
{
    // The first case declares 200 bytes where only a 4-byte header follows. The second gives its
    // zero byte an explicit length of 1, because a std::string made from the bare literal would
    // stop at the zero and be empty. The third declares no length, so a parser stepping by record
    // length would stay on the spot.
    const struct {
        const char* what;
        std::string value;
    } cases[] = {
        {"a length past the value", Records().Text("a").bytes + Le16(0xFF85) + Le16(200)},
        {"a header cut short", Records().Text("a").bytes + std::string("\x00", 1) + std::string("\x01\x02", 2)},
        {"a zero length", Le16(0xFF85) + Le16(0)},
    };
    for (const auto& c : cases) {
        NOTEID id = SavedComposite({{"Body", c.value}});
        QDNote note = Opened(id);
        QDRichTextBody* body = Field(note, "Body");
        QDString text;
        QDRESULT failed = body->GetText(&text);
        EXPECT_TRUE(QDIsError(failed)) << c.what;
        // The flag tells that a parse has run, not that it worked; a failed parse sets it too.
        EXPECT_TRUE(body->IsInitialized()) << c.what;
        EXPECT_EQ(body->Save("Body"), failed) << c.what << ": a partial tree is not saved";
        EXPECT_EQ(StoredValues(id, "Body"), std::vector<std::string>{c.value}) << c.what;
    }
}

// Takes the body through three states: stored pieces with no tree, a parsed but unchanged tree,
// and a changed tree. In the last one the records come from the tree, and the read must still not
// replace blocks, clear the dirty state or touch the note.
TEST_F(RichTextItemTest, ReadingGivesTheRecordsWithoutRewritingTheItem)
{
    const std::string first = Records().Text("first").bytes;
    const std::string second = Records().Paragraph().Text("second").bytes;
    NOTEID id = SavedComposite({{"Body", first}, {"Body", second}});
    QDNote note = Opened(id);
    QDRichTextBody* body = Field(note, "Body");
    const BLOCKID value = body->GetValueBlockID();

    // Unparsed, the stored pieces are read back to back, without the second type word.
    EXPECT_EQ(ReadAll(body, (DWORD)(first.size() + second.size())), first + second);
    // Six bytes from 3 before the seam take the last 3 of the first piece and the first 3 of the
    // second, so the read has to carry on in the next piece.
    std::string span(6, '\0');
    ASSERT_EQ(body->Read((DWORD)first.size() - 3, 6, span.data()), 0u);
    EXPECT_EQ(span, (first + second).substr(first.size() - 3, 6));
    // Eight bytes are asked for where 4 are left. The read delivers those 4 and returns a warning,
    // not an error.
    std::string past(8, '\0');
    EXPECT_EQ(body->Read((DWORD)(first.size() + second.size()) - 4, 8, past.data()), QDWARN_END_DATA_REACHED);
    EXPECT_EQ(past.substr(0, 4), second.substr(second.size() - 4));
    EXPECT_FALSE(body->IsInitialized()) << "reading stored bytes needs no tree";

    // Parsed but unchanged, a save leaves the note's items alone.
    QDString text;
    ASSERT_EQ(body->GetText(&text), 0u);
    const BLOCKID item = body->GetItemBlockID();
    EXPECT_EQ(body->Save(), 0u);
    EXPECT_EQ(body->GetItemBlockID().pool, item.pool);
    EXPECT_EQ(body->GetValueBlockID().pool, value.pool);

    // Changed, the tree's records are read; the item and the dirty state stay as they were.
    ASSERT_EQ(body->Append(QDString("!"), 0), 0u);
    const std::string changed = first + second + Records().Text("!").bytes;
    EXPECT_EQ(ReadAll(body, (DWORD)changed.size()), changed);
    CDTEXT header{};
    // The offset is the end of the old records, so the header read is that of the appended run.
    ASSERT_EQ(body->ReadODS((DWORD)(first.size() + second.size()), ODS_CDTEXT, &header), 0u);
    EXPECT_EQ(header.Signature, SIG_CDTEXT);
    EXPECT_EQ(header.FontID, QDFONTID_DEFAULT);
    EXPECT_TRUE(body->IsDirty());
    EXPECT_EQ(body->GetValueBlockID().pool, value.pool);
    // The count leaves out the first block: two stored pieces give 1, and a field of one item
    // gives 0.
    EXPECT_EQ(body->GetBlockIDCount(), 1u);
    EXPECT_EQ(StoredValues(id, "Body"), (std::vector<std::string>{first, second}));

    SaveAndReopen(note);
    EXPECT_EQ(StoredValues(id, "Body"), std::vector<std::string>{changed});
}

TEST_F(RichTextItemTest, WritesFillBlocksInOrderAndRecordsNeverSpanTwo)
{
    // 40958 bytes of records fill one block exactly; two more bytes need a second.
    const std::string fill = std::string(40958 - 8 - 10, 'f');
    // Each such record is 25008 bytes. Two would need 50016, more than a block holds, so four
    // records give four items although much of each block stays free.
    const std::string a(25000, 'a'), b(25000, 'b'), c3(25000, 'c'), d(25000, 'd');
    const struct {
        const char* what;
        std::vector<std::string> pieces;
        size_t items;
    } cases[] = {
        {"one full block", {Records().Text(fill).Text("ab").bytes}, 1},
        {"two bytes more", {Records().Text(fill).Text("0123").bytes}, 2},
        {"runs of 25000 bytes, one to a block",
         {Records().Text(a).bytes, Records().Text(b).bytes, Records().Text(c3).bytes, Records().Text(d).bytes},
         4},
    };
    for (const auto& c : cases) {
        // The field starts as two items, and the save must remove both: one left behind would
        // change the item count and the joined bytes.
        NOTEID id = SavedComposite({{"Body", Records().Text("old").bytes}, {"Body", Records().Text("er").bytes}});
        QDNote note = Opened(id);
        QDRichTextBody* body = Field(note, "Body");
        // The records go in through a second field, parsed and copied run by run.
        std::vector<std::pair<std::string, std::string>> items;
        for (const auto& piece : c.pieces)
            items.emplace_back("Body", piece);
        const std::string expected = Join(c.pieces);
        NOTEID source = SavedComposite(items);
        QDNote from = Opened(source);
        QDRichTextBody* records = Field(from, "Body");
        QDString unused;
        // The text of a case past 64K comes with a warning: only a failure counts here.
        QDRESULT read = records->GetText(&unused);
        ASSERT_FALSE(QDIsError(read)) << std::hex << read;
        // SetValue with an empty text drops the old content, and RemoveAllChildren takes away
        // whatever child that leaves. An empty run kept at the front would add its own record and
        // spoil the byte comparison.
        ASSERT_EQ(body->SetValue(QDString(""), 0), 0u);
        ASSERT_EQ(body->GetRTContainer()->GetRTBaseContainerBody()->RemoveAllChildren(), 0u);
        QDRTObject child;
        records->GetRTContainer()->GetRTBaseContainerBody()->GetFirstChild(&child);
        while (!child.IsNull()) {
            ASSERT_EQ(body->GetRTContainer()->Append(child, 0, nullptr), 0u) << c.what;  // bare: byte-exact copies
            // Append copies the child, so the original keeps its place among its siblings and can
            // still name the next one. After the last sibling next stays null, which ends the
            // loop.
            QDRTObject next;
            child.GetNextSibling(&next);
            child = next;
        }
        // Two passes before the save: the second never builds on the first one's blocks.
        ASSERT_EQ(body->Update(), 0u) << c.what;
        ASSERT_EQ(body->Update(), 0u) << c.what;
        ASSERT_EQ(body->Save(), 0u) << c.what;
        ASSERT_EQ(note.Save(), 0u) << c.what;
        EXPECT_EQ(body->GetMBIndex(), (DWORD)MBINDEXUNUSED) << c.what;
        EXPECT_EQ(body->GetSaveSize(), 0u) << c.what;
        EXPECT_FALSE(body->IsDirty()) << c.what;
        EXPECT_EQ(body->GetBlockIDCount(), c.items - 1) << c.what;
        auto values = StoredValues(id, "Body");
        EXPECT_EQ(values.size(), c.items) << c.what;
        // StoredValues returns the records without the type word, so its 2 bytes are added back
        // before the size is held against the limit.
        for (const auto& v : values)
            EXPECT_LE(v.size() + 2, QDRICHTEXT_BLOCK_SIZE) << c.what;
        EXPECT_EQ(Join(values), expected) << c.what;
        // The body reads what it saved, and a reopened note parses the same text.
        EXPECT_EQ(ReadAll(body, (DWORD)expected.size()), expected) << c.what;
        QDString saved, again;
        // The four runs of 25000 come to 100000 bytes of text, which GetText cuts with a warning.
        // Both calls therefore test for an error only, and the two texts must be cut alike.
        ASSERT_FALSE(QDIsError(body->GetText(&saved))) << c.what;
        QDNote reopened = Opened(id);
        ASSERT_FALSE(QDIsError(Field(reopened, "Body")->GetText(&again))) << c.what;
        EXPECT_EQ(Text(saved), Text(again)) << c.what;
    }
}

// One failure strikes at the new item and one at the old. In both the body must stay dirty,
// because the save of a clean body leaves the items alone and the edit would be lost.
TEST_F(RichTextItemTest, AFailedSaveKeepsTheOldFieldAndTheBodyDirty)
{
    const std::string stored = Records().Text("kept").bytes;
    NOTEID id = SavedComposite({{"Body", stored}});
    QDNote note = Opened(id);
    QDRichTextBody* body = Field(note, "Body");
    ASSERT_EQ(body->Append(QDString(" more"), 0), 0u);

    // A name the note refuses: nothing is appended and nothing deleted.
    const std::string tooLong(300, 'n');
    EXPECT_TRUE(QDIsError(body->Save(tooLong.c_str())));
    EXPECT_TRUE(body->IsDirty());
    EXPECT_EQ(StoredValues(id, "Body"), std::vector<std::string>{stored});

    // The old item gone from under the body: its query fails before anything is appended.
    NOTEHANDLE handle = note.GetNoteBody()->GetNoteHandle();
    // The delete goes straight to the note handle, so the body still holds the id of an item that
    // is gone.
    const BLOCKID own = body->GetItemBlockID();
    ASSERT_EQ(0, PcItemDeleteBlock(handle, own));
    EXPECT_TRUE(QDIsError(body->Save()));
    // A non-zero status means that the note has no item of this 4-byte name: the old one was
    // deleted above and the failed save put nothing in its place.
    EXPECT_NE(PcItemInfo(handle, "Body", 4, nullptr, nullptr, nullptr, nullptr), 0)
        << "no new item was appended";
    EXPECT_TRUE(body->IsDirty());
}

TEST_F(RichTextItemTest, ASavedBodyWithoutANoteOwnsItsPieces)
{
    QDRichText text(new QDRichTextBody());
    QDRichTextBody* body = text.GetRichTextBody();
    // Twenty runs of 6000 bytes are 120000 bytes of text. Two blocks of 40960 hold at most 81920,
    // so there must be at least three, which the count gives as 2 or more beyond the first.
    std::string line(6000, 'y');
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(body->Append(QDString(line.c_str()), 0), 0u);
    ASSERT_EQ(body->Save(), 0u);
    EXPECT_GE(body->GetBlockIDCount(), 2u);
    EXPECT_EQ(body->GetItemBlockID().pool, 0u);
    EXPECT_FALSE(body->IsDirty());
    // Saved again, the earlier pieces go (the sanitiser sees any that leak or are freed twice).
    ASSERT_EQ(body->Append(QDString("z"), 0), 0u);
    ASSERT_EQ(body->Save(), 0u);
    QDString all;
    EXPECT_EQ(body->GetText(&all), QDWARN_RICH_TEXT_ITEM_MORE);
    // With the added "z" the text is 120001 bytes, but one string takes at most 0xFFFD, or 65533.
    // The warning announces the rest, while GetValueSize still counts the whole value.
    EXPECT_EQ(all.GetBufLength(), 0xFFFDu);
    EXPECT_GT(body->GetValueSize(), 120000u);
}

TEST_F(RichTextItemTest, DeletingByNameRunsBothStepsAndReturnsTheFirstFailure)
{
    // The note holds the attachment but no rich text shows its icon: the note's item still goes.
    NOTEID id = SavedComposite({{"Body", Records().Text("a").bytes}});
    QDNote note = Opened(id);
    std::string path = WriteFile("a.txt", "data");
    ASSERT_EQ(note.GetNoteBody()->CreateAttachment(QDString(path.c_str()), 1, QDString(), 0, nullptr), 0u);
    ASSERT_TRUE(note.HasAttachments());
    // The warning comes from the icon step, which finds nothing in the tree. It must not end the
    // call: the note's own attachment is removed all the same.
    EXPECT_EQ(Field(note, "Body")->DeleteAttachment(QDString("a.txt"), 1), QDWARN_NOT_FOUND);
    EXPECT_FALSE(note.HasAttachments());
}

// EXT1 is shown by one element in each of two fields but has one entry in "$OLEOBJINFO". A delete
// takes the element of its own field; the note's object may go only when no field refers to it any
// more, or the other element would point at nothing.
TEST_F(RichTextItemTest, AnOLEObjectShownTwiceGoesWithItsLastElement)
{
    NOTEID id = SavedComposite(
        {{"Body", Records().Text("a").OLEBegin("EXT1").Text("one").OLEEnd().Text("b").bytes},
         {"Other", Records().OLEBegin("EXT1").Text("two").OLEEnd().bytes},
         {"$OLEOBJINFO", OLEInfoValue("EXT1")}});
    QDNote note = Opened(id);
    ASSERT_TRUE(note.HasOLEObjects());
    ASSERT_EQ(Field(note, "Body")->DeleteOLEObject(QDString("EXT1"), 1), 0u);
    EXPECT_TRUE(note.HasOLEObjects()) << "the other field still shows it";
    EXPECT_FALSE(Field(note, "Body")->RefersToOLEObject(QDString("EXT1")));
    ASSERT_EQ(Field(note, "Other")->DeleteOLEObject(QDString("EXT1"), 1), 0u);
    EXPECT_FALSE(note.HasOLEObjects());
    SaveAndReopen(note);
    // The element takes its content along: "one" stood between its begin and end records and is
    // gone, while the runs on both sides remain.
    EXPECT_EQ(StoredValues(id, "Body")[0], Records().Text("a").Text("b").bytes);
    // A field whose only element was deleted stays in the note with no records left in it.
    EXPECT_EQ(StoredValues(id, "Other")[0], "");
    EXPECT_TRUE(StoredValues(id, "$OLEOBJINFO").empty());
}

TEST_F(RichTextItemTest, ACleanFontTableSavedUnderANewNameHasItsOwnValue)
{
    NOTEID id = SavedComposite({{"$Fonts", FontTableValue({{5, "Arial"}})}});
    QDNote note = Opened(id);
    QDFontTable fonts;
    ASSERT_EQ(note.GetNoteBody()->GetFontTable(&fonts), 0u);
    QDFontTableBody* body = fonts.GetFontTableBody();
    // A clean body has no changes to write, yet a new name needs an item with a value of its own.
    // If the new item merely borrowed the old block, removing "$Fonts" would take the value from
    // under "$Fonts2".
    ASSERT_FALSE(body->IsDirty());
    ASSERT_EQ(body->Save("$Fonts2"), 0u);
    SaveAndReopen(note);
    EXPECT_TRUE(StoredValues(id, "$Fonts").empty());
    EXPECT_EQ(StoredValues(id, "$Fonts2"), std::vector<std::string>{FontTableValue({{5, "Arial"}})});
}

// Queries with a sensible empty answer give it, GetValueSize and GetType throw, and Delete and
// Save return the code. Of the calls here only Append turns the handle into one with a body.
TEST_F(RichTextItemTest, AHandleWithoutABodyAnswersForAnEmptyRichText)
{
    QDRichText none;
    EXPECT_FALSE(none.IsValid());
    EXPECT_TRUE(none.IsPlainText());
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_FALSE(none.HasOLEObjects());
    EXPECT_FALSE(none.HasAttachments());
    EXPECT_EQ(Thrown([&] { none.GetValueSize(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { none.GetType(); }), QDERR_NO_BODY);
    QDString text("left over");
    EXPECT_EQ(none.GetText(&text, nullptr), 0u);
    EXPECT_EQ(Text(text), "");
    EXPECT_EQ(none.GetText(nullptr, nullptr), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(none.Delete(nullptr), QDERR_NO_BODY);
    EXPECT_EQ(none.Save("Body"), QDERR_NO_BODY);
    EXPECT_TRUE(none.IsNull());

    // Appending makes the body; it is a parsed, valid, empty-of-objects item of its own.
    ASSERT_EQ(none.Append(QDString("made"), 0), 0u);
    ASSERT_FALSE(none.IsNull());
    EXPECT_TRUE(none.IsValid());
    EXPECT_EQ(none.GetType(), QDRTTYPE_TOP_CONTAINER);
    EXPECT_TRUE(none.IsPlainText());
    EXPECT_FALSE(none.IsEmpty());
    EXPECT_EQ(Text(none.GetText()), "made");
}

// Runs the queries on an open item and then again after Close. A closed body still answers the
// yes-or-no queries as an empty, plain and unchanged one, while calls that need the tree throw or
// return QDERR_ALREADY_CLOSED.
TEST_F(RichTextItemTest, QueriesLookAtTheWholeTree)
{
    const struct {
        const char* what;
        std::string records;
        bool plain, empty, ole;
    } cases[] = {
        {"text and paragraphs", Records().Text("a").Paragraph().Text("b").bytes, true, false, false},
        {"one empty run", Records().Text("").bytes, true, true, false},
        {"nothing at all", Records().bytes, true, true, false},
        {"a paragraph mark is content", Records().Text("").Paragraph().bytes, true, false, false},
        {"an icon", Records().Text("a").Icon("x.txt").HotspotEnd().bytes, false, false, false},
    };
    for (const auto& c : cases) {
        QDNote note = Opened(SavedComposite({{"Body", c.records}}));
        QDRichText text;
        ASSERT_EQ(note.GetItem(QDString("Body"), &text), 0u) << c.what;
        EXPECT_EQ(text.IsPlainText(), c.plain) << c.what;
        EXPECT_EQ(text.IsEmpty(), c.empty) << c.what;
        EXPECT_EQ(text.HasOLEObjects(), c.ole) << c.what;
        EXPECT_EQ(text.GetValueSize(), c.records.size() + 2) << c.what;
        QDRichTextBody* body = text.GetRichTextBody();
        // Ids come out in sequence, one more on each call. The queries above have parsed the item
        // by now; without that the call would be refused, as the last check shows.
        const WORD first = body->GetNewPABID();
        EXPECT_EQ(body->GetNewPABID(), first + 1) << c.what;
        ASSERT_EQ(body->Close(), 0u) << c.what;
        EXPECT_EQ(body->Close(), QDWARN_NOT_OPEN) << c.what;
        EXPECT_TRUE(body->IsPlainText()) << c.what;
        EXPECT_TRUE(body->IsEmpty()) << c.what;
        EXPECT_FALSE(body->IsDirty()) << c.what;
        EXPECT_EQ(Thrown([&] { body->GetType(); }), QDERR_ALREADY_CLOSED) << c.what;
        QDString none;
        EXPECT_EQ(body->GetText(&none), QDERR_ALREADY_CLOSED) << c.what;
        EXPECT_EQ(body->Update(), QDERR_ALREADY_CLOSED) << c.what;
    }
    // An unparsed item refuses a paragraph id rather than parse for it.
    QDNote note = Opened(SavedComposite({{"Body", Records().Text("a").bytes}}));
    EXPECT_EQ(Thrown([&] { Field(note, "Body")->GetNewPABID(); }), QDERR_WRONG_SITUATION);
}

TEST_F(RichTextItemTest, LinksAndFacesEnterTheNotesTables)
{
    NOTELINK link{};
    link.file = {3, 4};
    // No link table yet: it is made with the one link; then links follow the ones there.
    NOTEID id = SavedComposite({{"Body", Records().Text("a").bytes}});
    QDNote note = Opened(id);
    QDRichTextBody* body = Field(note, "Body");
    QDLinks none;
    EXPECT_EQ(body->GetLinkArray(&none), QDWARN_NOT_FOUND);
    // Preset to a value that no answer here can be, so the 0 checked below must have been written
    // by the call.
    DWORD index = 99;
    ASSERT_EQ(body->AddNoteLinkToLinkArray(link, &index), 0u);
    EXPECT_EQ(index, 0u);
    // The same link once more: the table does not look for equal entries, so it gets index 1 and
    // the count becomes 2.
    ASSERT_EQ(body->AddNoteLinkToLinkArray(link, &index), 0u);
    EXPECT_EQ(index, 1u);
    QDLinks table;
    ASSERT_EQ(body->GetLinkArray(&table), 0u);
    EXPECT_EQ(table.GetCount(), 2u);
    EXPECT_EQ(body->AddNoteLinkToLinkArray(link, nullptr), QDERR_INVALID_PARAMETER);

    // Without a note there is no table to make.
    QDRichText loose(new QDRichTextBody());
    EXPECT_EQ(loose.GetRichTextBody()->AddNoteLinkToLinkArray(link, &index), QDERR_WRONG_SITUATION);

    // A style keeps its face id unless the mask takes the face.
    QDFontStyle arial(0, 0, QDString("Arial"), 1, 0);
    QDFontStyle copied, entered;
    // This mask leaves the face out, so the style is copied with its id unchanged and no "$Fonts"
    // item is made for it. The full mask further down takes the face, enters Arial in the table
    // and gives the style an id that leads back to that entry.
    ASSERT_EQ(body->AddCDFaceToFontTable(arial, &copied, 0x0000FFFFu), 0u);
    EXPECT_EQ(copied.GetFontID(), arial.GetFontID());
    QDFontTable fonts;
    EXPECT_EQ(body->GetFontTable(&fonts), QDWARN_NOT_FOUND);
    ASSERT_EQ(body->AddCDFaceToFontTable(arial, &entered, 0xFFFFFFFFu), 0u);
    ASSERT_EQ(body->GetFontTable(&fonts), 0u);
    CDFACE face{};
    ASSERT_EQ(fonts.GetCDFaceByFaceID((char)entered.GetFaceID(), &face), 0u);
    EXPECT_STREQ(face.Name, "Arial");
}

}  // namespace
}  // namespace qdtest
