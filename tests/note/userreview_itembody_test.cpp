/*
 * userreview_itembody_test.cpp: item bodies as a caller of the library meets them: a rich-text
 * field of thousands of stored pieces among other items, read back whole, edited, saved and
 * deleted, the other items of the note as they were through it all.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "notefixture.h"
#include "qditemar.h"
#include "qdnum.h"
#include "qdrtcrsr.h"
#include "qdrtext.h"

using qdtest::NoteTest;

namespace {

std::string Le16(unsigned v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string Le32(unsigned v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

/* The text of one stored piece: its number, then letters of its own, 600 characters in all. */
std::string PieceText(int i)
{
    std::string text = "piece " + std::to_string(10000 + i).substr(1) + " ";
    text += std::string(600 - text.size(), char('a' + i % 26));
    return text;
}

/* A piece's records, behind no type word: its text run and a paragraph mark. */
std::string PieceRecords(const std::string& text)
{
    return Le16(0xFF85) + Le16(8 + (unsigned)text.size()) + Le32(QDFONTID_DEFAULT) + text +
           std::string{char(0x81), char(0x02)};
}

/* The text of a stream of records: the text runs, a line feed for each paragraph mark; every other
 * record passed over. Empty with "<bad records>" when a header does not fit the stream. */
std::string TextOfRecords(const std::string& records)
{
    std::string text;
    size_t at = 0;
    while (at + 2 <= records.size()) {
        const unsigned char low = (unsigned char)records[at], high = (unsigned char)records[at + 1];
        size_t length = 0, header = 0;
        if (high == 0xFF) {
            if (at + 4 > records.size())
                return "<bad records>";
            length = (unsigned char)records[at + 2] | (size_t)(unsigned char)records[at + 3] << 8;
            header = 4;
        } else if (high == 0x00) {
            if (at + 6 > records.size())
                return "<bad records>";
            length = 0;
            for (int i = 3; i >= 0; --i)
                length = length << 8 | (unsigned char)records[at + 2 + i];
            header = 6;
        } else {
            length = high;
            header = 2;
        }
        if (length < header || at + length > records.size())
            return "<bad records>";
        if (low == 0x85 && length >= header + 4)
            text.append(records, at + header + 4, length - header - 4);
        else if (low == 0x81)
            text += '\n';
        at += length + (length & 1);
    }
    return text;
}

/* Every item of an open note through the engine, in its order: name, data type, value bytes. */
struct StoredItem {
    std::string name;
    WORD type = 0;
    std::string value;
    bool operator==(const StoredItem& other) const
    {
        return name == other.name && type == other.type && value == other.value;
    }
};

std::vector<StoredItem> StoredItems(NOTEHANDLE note)
{
    std::vector<StoredItem> all;
    BLOCKID item{};
    for (STATUS status = PcItemInfo(note, nullptr, 0, &item, nullptr, nullptr, nullptr); status == NOERROR;
         status = PcItemInfoNext(note, item, nullptr, 0, &item, nullptr, nullptr, nullptr)) {
        char name[257] = {0};
        WORD namelength = 0, type = 0;
        BLOCKID value{};
        DWORD length = 0;
        EXPECT_EQ(PcItemQuery(note, item, name, 256, &namelength, nullptr, &type, &value, &length), NOERROR);
        const char* bytes = static_cast<const char*>(PcMemLock(value.pool)) + value.offset;
        all.push_back(StoredItem{std::string(name, namelength), type, std::string(bytes + 2, length - 2)});
        PcMemUnlock(value.pool);
    }
    return all;
}

/* The items of the list that are not of the name; the records of those that are, back to back. */
std::vector<StoredItem> Others(const std::vector<StoredItem>& all, const std::string& name, std::string* records,
                               size_t* pieces)
{
    std::vector<StoredItem> others;
    *records = "";
    *pieces = 0;
    for (const StoredItem& item : all)
        if (item.name == name && item.type == TYPE_COMPOSITE) {
            *records += item.value;
            ++*pieces;
        } else {
            others.push_back(item);
        }
    return others;
}

std::string Number(double value)
{
    std::string bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

}  // namespace

class ItemBodyTest : public NoteTest {
protected:
    using NoteTest::NoteTest;

    static constexpr int kPieces = 3300;  // about 2 MB of records

    /* A saved note of a field "Body" stored as kPieces items, one paragraph each, with items of
     * other kinds before it, between its pieces (one of them of the field's name in other letter
     * case) and after it. */
    NOTEID ManyPieceNote()
    {
        NOTEHANDLE h = 0;
        EXPECT_EQ(0, PcNoteCreate(Handle(), &h));
        WORD cls = NOTE_CLASS_DOCUMENT;
        EXPECT_EQ(0, PcNoteInfoSet(h, NOTE_CLASS, &cls));
        Append(h, "Subject", TYPE_TEXT, "the subject");
        Append(h, "Count", TYPE_NUMBER, Number(42.5));
        for (int i = 0; i < kPieces; ++i) {
            Append(h, "Body", TYPE_COMPOSITE, PieceRecords(PieceText(i)));
            if (i == kPieces / 2) {
                Append(h, "Middle", TYPE_TEXT, "between the pieces");
                Append(h, "BODY", TYPE_TEXT, "a text of the field's name");
            }
        }
        Append(h, "After", TYPE_TEXT, "after the field");
        return qdtest::SaveAndClose(h);
    }

    static std::string Expected(const std::string& before = "", const std::string& after = "")
    {
        std::string text = before;
        for (int i = 0; i < kPieces; ++i)
            text += PieceText(i) + "\n";
        return text + after;
    }

    /* The whole field as the library reads it back: its records, turned into text. */
    static std::string ReadWhole(QDRichText& field)
    {
        QDRichTextBody* body = field.GetRichTextBody();
        std::string records(body->GetRecordsLength(), '\0');
        EXPECT_EQ(body->Read(0, (DWORD)records.size(), records.data()), 0u);
        return TextOfRecords(records);
    }

    /* What the engine holds of the saved note: the field's text, its piece count, the other items. */
    void ExpectStored(NOTEID id, const std::string& text, const std::vector<StoredItem>& others, const char* when)
    {
        SCOPED_TRACE(when);
        NOTEHANDLE h = 0;
        ASSERT_EQ(0, PcNoteOpen(Handle(), id, 0, &h));
        std::string records;
        size_t pieces = 0;
        EXPECT_EQ(Others(StoredItems(h), "Body", &records, &pieces), others) << "the other items as they were";
        PcNoteClose(h);
        EXPECT_EQ(TextOfRecords(records), text) << "no piece lost, none twice";
        if (text.empty())
            EXPECT_EQ(pieces, 0u);
        else
            EXPECT_GT(pieces, 1u);
    }
};

/* A field of thousands of stored pieces among other items (one of them between its pieces, one of
 * its name but of text): read back whole, its first 64K also through the plain text; edited at both
 * ends and saved (once, or twice in one open), read again from a new open and from the engine;
 * then deleted from the note, in a later open after that save, in the open of an edit never saved,
 * or never read at all: the note saved and opened again holds no piece of it, and every other item
 * keeps its place and value. */
TEST_F(ItemBodyTest, AFieldOfThousandsOfPiecesRoundTripsAndGoesWithoutTouchingTheOtherItems)
{
    const NOTEID id = ManyPieceNote();
    std::vector<StoredItem> others;
    {
        NOTEHANDLE h = 0;
        ASSERT_EQ(0, PcNoteOpen(Handle(), id, 0, &h));
        std::string records;
        size_t pieces = 0;
        others = Others(StoredItems(h), "Body", &records, &pieces);
        PcNoteClose(h);
        ASSERT_EQ(pieces, (size_t)kPieces);
        ASSERT_GE(records.size(), 2u * 1000 * 1000);
        ASSERT_EQ(others.size(), 5u);
    }
    const std::string edited = Expected("at the start ", "at the end");

    struct Case {
        const char* what;
        bool edit, saveEdit, again;
    };
    const Case cases[] = {
        {"edited, saved, deleted in a later open", true, true, false},
        {"edited and saved, edited and saved again in one open, deleted in a later open", true, true, true},
        {"edited, deleted in the same open unsaved", true, false, false},
        {"deleted never read", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NOTEID note = c.edit ? ManyPieceNote() : id;
        const std::string saved = c.again ? edited + " and again" : edited;
        {
            QDNote open(Db(), note);
            ASSERT_EQ(open.Open(), 0u);
            EXPECT_TRUE(open.HasItem(QDString("Middle")));
            QDRichText field;
            ASSERT_EQ(open.GetItem(QDString("Body"), &field), 0u);
            if (c.edit) {
                EXPECT_EQ(field.GetRichTextBody()->GetBlockIDCount(), (DWORD)kPieces - 1);
                EXPECT_EQ(ReadWhole(field), Expected());
                QDString first;
                QDRTCursor stop;
                ASSERT_EQ(field.GetText(&first, &stop), QDWARN_RICH_TEXT_ITEM_MORE);
                ASSERT_GT(first.GetBufLength(), 60000u);
                EXPECT_EQ(std::string(first.GetBuf()), Expected().substr(0, first.GetBufLength()));

                QDRTCursor start;
                ASSERT_EQ(field.GetCursor(&start), 0u);
                ASSERT_EQ(field.Insert(QDString("at the start "), &start, 0), 0u);
                ASSERT_EQ(field.Append(QDString("at the end"), 0), 0u);
                EXPECT_EQ(ReadWhole(field), edited) << "the edit before the save";
                if (c.saveEdit) {
                    ASSERT_EQ(open.Save(), 0u);
                    EXPECT_EQ(ReadWhole(field), edited) << "the edit right after the save";
                    if (c.again) {
                        // The second save replaces the pieces the first one wrote in this open.
                        ASSERT_EQ(field.Append(QDString(" and again"), 0), 0u);
                        ASSERT_EQ(open.Save(), 0u);
                        EXPECT_EQ(ReadWhole(field), saved);
                    }
                }
            }
            if (!c.saveEdit) {
                ASSERT_EQ(open.DeleteItem(&field), 0u);
                QDRichText gone;
                EXPECT_EQ(open.GetItem(QDString("Body"), &gone), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED)
                    << "only the text of the name is left";
                ASSERT_EQ(open.Save(), 0u);
            }
            ASSERT_EQ(open.Close(), 0u);
        }
        if (c.saveEdit) {
            ExpectStored(note, saved, others, "the edit saved");
            QDNote again(Db(), note);
            ASSERT_EQ(again.Open(), 0u);
            // The saved field stands behind the items that were after it, so its name now finds the
            // text item of that name first; the field is found among the note's rich text.
            QDRichText byName;
            EXPECT_EQ(again.GetItem(QDString("Body"), &byName), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
            QDItemArray fields;
            ASSERT_EQ(again.GetItems(&fields, 1), 0u);
            ASSERT_EQ(fields.GetCount(), 1u);
            QDRichText field(fields[0]);
            EXPECT_STREQ(field.GetName().GetBuf(), "Body");
            EXPECT_EQ(ReadWhole(field), saved) << "read again from a new open";
            ASSERT_EQ(again.DeleteItem(&field), 0u);
            ASSERT_EQ(again.Save(), 0u);
            ASSERT_EQ(again.Close(), 0u);
        }
        ExpectStored(note, "", others, "the field deleted");

        // Read through the library, the other items keep their values; the field's name now finds
        // only the text item of that name.
        QDNote last(Db(), note);
        ASSERT_EQ(last.Open(), 0u);
        QDText text;
        ASSERT_EQ(last.GetItem(QDString("Body"), &text), 0u);
        ASSERT_EQ(text.GetCount(), 1u);
        EXPECT_STREQ(QDString(text[0]).GetBuf(), "a text of the field's name");
        QDNumbers count;
        ASSERT_EQ(last.GetItem(QDString("Count"), &count), 0u);
        EXPECT_EQ(double(count[0]), 42.5);
        EXPECT_EQ(last.GetItemCount(), 5u);
        ASSERT_EQ(last.Close(), 0u);
    }
}
