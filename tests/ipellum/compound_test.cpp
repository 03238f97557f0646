/*
 * Compound text: paragraphs, runs and rendered documents written into a note as rich-text records,
 * read back from the saved note; values split between records at the block size; handles that are
 * closed, discarded or unknown.
 */
#include <cstring>
#include <string>
#include <vector>

#include "storage_fixture.h"

using namespace qdtest;

namespace {

// One record as the tests compare it. Only text runs fill font and text; for other records they
// stay 0 and empty, so just the signature is checked.
struct Record {
    WORD sig;
    DWORD font;  // of a text run
    std::string text;
};

/* The records of every "Body" value of a saved note, in order, with the value sizes. */
std::vector<Record> SavedRecords(DBHANDLE db, NOTEID id, std::vector<DWORD>* sizes = nullptr)
{
    std::vector<Record> records;
    NOTEHANDLE note;
    // A note that can't be opened gives an empty list, which the callers' checks on counts and
    // texts then report.
    if (PcNoteOpen(db, id, 0, &note))
        return records;
    BLOCKID item{}, value{};
    WORD type = 0;
    DWORD length = 0;
    // Text too large for one value is stored as several items of the same name, so the walk goes
    // on from the item last found until the lookup returns an error.
    for (STATUS s = PcItemInfo(note, "Body", 4, &item, &type, &value, &length); s == NOERROR;
         s = PcItemInfoNext(note, item, "Body", 4, &item, &type, &value, &length)) {
        EXPECT_EQ(TYPE_COMPOSITE, type);
        if (sizes)
            sizes->push_back(length);
        const unsigned char* bytes = (const unsigned char*)PcMemLock(value.pool) + value.offset;
        // The first two bytes of a value hold its type, and length includes them, so records start
        // at offset 2.
        for (DWORD at = 2; at + 2 <= length;) {
            WORD sig = (WORD)(bytes[at] | bytes[at + 1] << 8);
            // The high byte of the signature gives the record's size, header included, unless it
            // is 0xFF; then the size is the word that follows.
            DWORD size = sig >> 8 == 0xFF ? (DWORD)(bytes[at + 2] | bytes[at + 3] << 8) : sig >> 8;
            Record r{sig, 0, ""};
            if (sig == SIG_CDTEXT) {
                std::memcpy(&r.font, bytes + at + 4, 4);
                // Four bytes of header and four of font come before the text, so a run of size 11
                // holds 3 characters.
                r.text.assign((const char*)bytes + at + 8, size - 8);
            }
            records.push_back(r);
            // Records start at even offsets: one of size 1007 is followed by a filler byte that
            // its size leaves out, and the next begins 1008 bytes on.
            at += size + (size & 1);
        }
        PcMemUnlock(value.pool);
    }
    PcNoteClose(note);
    return records;
}

// Gives each test an open database of its own; the notes are made by the tests.
class CompoundTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        db = Create("compound.vdx");
    }
    void TearDown() override
    {
        PcDbClose(db);
        StorageTest::TearDown();
    }
    // Saves the note and returns its id, read only after the update. It also closes the handle, so
    // the caller must not use it again.
    NOTEID Save(NOTEHANDLE note)
    {
        EXPECT_EQ(NOERROR, PcNoteUpdate(note, 0));
        NOTEID id = 0;
        EXPECT_EQ(NOERROR, PcNoteInfoGet(note, NOTE_ID, &id));
        PcNoteClose(note);
        return id;
    }
    DBHANDLE db = NULLHANDLE;
};

const WORD Para = SIG_CDPARAGRAPH;
const WORD Text = SIG_CDTEXT;

TEST_F(CompoundTest, ParagraphsAndRunsAreStoredAsRecords)
{
    NOTEHANDLE note;
    ASSERT_EQ(NOERROR, PcNoteCreate(db, &note));
    HCOMPOUND c;
    ASSERT_EQ(NOERROR, PcCompoundCreate(note, "Body", &c));
    COMPOUNDSTYLE style;
    PcCompoundStyleInit(&style);
    DWORD id = 0;
    ASSERT_EQ(NOERROR, PcCompoundDefineStyle(c, "Normal", &style, &id));
    EXPECT_EQ(1u, id);
    // An empty text adds only the paragraph record, with no run after it.
    ASSERT_EQ(NOERROR, PcCompoundAddParagraph(c, id, 0x0A000001, "", 0, 0));
    ASSERT_EQ(NOERROR, PcCompoundAddText(c, id, 0x0A0B0001, "one\r\ntwo", 8, "\r\n", 0, 0));
    // Both "\r\n" and the lone "\n" at the end count as one line break. With COMP_PARA_LINE a
    // break becomes a paragraph record instead of a NUL in the run, so this call gives "three",
    // paragraph, "four", paragraph.
    ASSERT_EQ(NOERROR, PcCompoundAddText(c, id, 0x080B0001, "three\r\nfour\n", 12, "\r\n", COMP_PARA_LINE, 0));
    ASSERT_EQ(NOERROR, PcCompoundAddText(c, id, 0x0A000001, "end", 3, nullptr, COMP_PARA_AFTER, 0));
    // Style 7 was never defined; the refused call must leave no record among those compared below.
    EXPECT_EQ(ERR_COMPOUND_STYLE, PcCompoundAddText(c, 7, 0, "x", 1, nullptr, 0, 0));
    ASSERT_EQ(NOERROR, PcCompoundClose(c, 0, 0, 0, 0));
    EXPECT_EQ(ERR_COMPOUND_HANDLE, PcCompoundAddText(c, 0, 0, "x", 1, nullptr, 0, 0)) << "closed";
    NOTEID saved = Save(note);

    std::vector<Record> got = SavedRecords(db, saved);
    struct Want {
        WORD sig;
        DWORD font;
        std::string text;
    };
    // The length 7 is passed because the literal would otherwise end at its NUL. No paragraph
    // stands between the first two runs, since adding text continues the current paragraph.
    std::vector<Want> want = {{Para, 0, ""},
                              {Text, 0x0A0B0001, std::string("one\0two", 7)},  // a line break in the run
                              {Text, 0x080B0001, "three"},
                              {Para, 0, ""},
                              {Text, 0x080B0001, "four"},
                              {Para, 0, ""},
                              {Text, 0x0A000001, "end"},
                              {Para, 0, ""}};
    // Stops the test on a wrong count, as the loop indexes both lists by the size of want.
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(want[i].sig, got[i].sig) << i;
        EXPECT_EQ(want[i].font, got[i].font) << i;
        EXPECT_EQ(want[i].text, got[i].text) << i;
    }
}

TEST_F(CompoundTest, ADocumentRendersItsRichTextOrItsTextLines)
{
    // A source whose Body is text, rendered into a first note; that note then serves as a source
    // whose Body is rich text.
    NOTEHANDLE source, first, second;
    ASSERT_EQ(NOERROR, PcNoteCreate(db, &source));
    ASSERT_EQ(NOERROR, PcItemSetText(source, "Body", "alpha\nbeta", 0xFFFF));
    ASSERT_EQ(NOERROR, PcNoteCreate(db, &first));
    HCOMPOUND c;
    ASSERT_EQ(NOERROR, PcCompoundCreate(first, "Body", &c));
    ASSERT_EQ(NOERROR, PcCompoundAddNote(c, source, 0, 0));
    ASSERT_EQ(NOERROR, PcCompoundClose(c, 0, 0, 0, 0));
    PcNoteClose(source);
    ASSERT_EQ(NOERROR, PcNoteCreate(db, &second));
    ASSERT_EQ(NOERROR, PcCompoundCreate(second, "Body", &c));
    ASSERT_EQ(NOERROR, PcCompoundAddText(c, 0, 0x0A000001, "before", 6, nullptr, 0, 0));
    // The first note is not saved yet: its Body is rendered from the open handle, where closing
    // the compound text put it.
    ASSERT_EQ(NOERROR, PcCompoundAddNote(c, first, 0, 0));
    ASSERT_EQ(NOERROR, PcCompoundClose(c, 0, 0, 0, 0));
    NOTEID firstId = Save(first), secondId = Save(second);

    std::vector<std::string> texts;
    for (const Record& r : SavedRecords(db, firstId))
        if (r.sig == Text)
            texts.push_back(r.text);
    // The line break separates the two runs and appears in neither.
    EXPECT_EQ((std::vector<std::string>{"alpha", "beta"}), texts);
    texts.clear();
    for (const Record& r : SavedRecords(db, secondId))
        if (r.sig == Text)
            texts.push_back(r.text);
    EXPECT_EQ((std::vector<std::string>{"before", "alpha", "beta"}), texts);
}

TEST_F(CompoundTest, LargeTextIsSplitBetweenRecordsIntoBoundedValuesAndReplacesTheItem)
{
    NOTEHANDLE note;
    ASSERT_EQ(NOERROR, PcNoteCreate(db, &note));
    ASSERT_EQ(NOERROR, PcItemSetText(note, "Body", "old text", 0xFFFF));
    HCOMPOUND c;
    ASSERT_EQ(NOERROR, PcCompoundCreate(note, "Body", &c));
    // A run takes 8 + 999 = 1007 bytes and a filler, so 150 of them come to 151200 bytes, which
    // must spread over several values.
    std::string line(999, 'x');  // odd: every run carries a filler byte
    for (int i = 0; i < 150; ++i)
        ASSERT_EQ(NOERROR, PcCompoundAddParagraph(c, 0, 0x0A000001, line.data(), (DWORD)line.size(), 0));
    ASSERT_EQ(NOERROR, PcCompoundClose(c, 0, 0, 0, 0));
    NOTEID id = Save(note);
    std::vector<DWORD> sizes;
    std::vector<Record> got = SavedRecords(db, id, &sizes);
    EXPECT_GE(sizes.size(), 4u);
    for (DWORD size : sizes)
        EXPECT_LE(size, COMPOUND_BLOCK_SIZE);
    size_t runs = 0;
    // Only runs equal to the whole line count, so a line cut in two would lower the total.
    for (const Record& r : got)
        if (r.sig == Text && r.text == line)
            ++runs;
    EXPECT_EQ(150u, runs) << "a run was cut or lost at a value boundary";
    // 150 paragraph records and 150 runs, with nothing left from the text the item held before.
    EXPECT_EQ(300u, got.size()) << "the old text item stayed";
}

TEST_F(CompoundTest, HandlesAndArgumentsAreChecked)
{
    NOTEHANDLE note;
    ASSERT_EQ(NOERROR, PcNoteCreate(db, &note));
    HCOMPOUND c = 0;
    EXPECT_EQ(ERR_NOTE_INVALID_HANDLE, PcCompoundCreate(0x7777, "Body", &c));
    EXPECT_EQ(ERR_COMPOUND_ARGUMENT, PcCompoundCreate(note, "", &c));
    EXPECT_EQ(ERR_COMPOUND_ARGUMENT, PcCompoundCreate(note, "Body", nullptr));
    ASSERT_EQ(NOERROR, PcCompoundCreate(note, "Body", &c));
    ASSERT_EQ(NOERROR, PcCompoundAddParagraph(c, 0, 0, "kept out", 8, 0));
    // Discarding ends the handle just as closing does, so both later calls on it are refused.
    ASSERT_EQ(NOERROR, PcCompoundDiscard(c));
    EXPECT_EQ(ERR_COMPOUND_HANDLE, PcCompoundDiscard(c));
    EXPECT_EQ(ERR_COMPOUND_HANDLE, PcCompoundClose(c, 0, 0, 0, 0));
    // With null outputs the call only tells whether the item exists.
    EXPECT_EQ(ERR_ITEM_NOT_FOUND, PcItemInfo(note, "Body", 4, nullptr, nullptr, nullptr, nullptr))
        << "a discarded text wrote its item";
    PcNoteClose(note);
}

}  // namespace
