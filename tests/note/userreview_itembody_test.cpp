/*
 * userreview_itembody_test.cpp: item bodies as a caller of the library meets them: a rich-text
 * field of thousands of stored pieces among other items, read back whole, edited, saved and
 * deleted, the other items of the note as they were through it all.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "notefixture.h"
#include "qdattach.h"
#include "qddts.h"
#include "qditemar.h"
#include "qdnum.h"
#include "qdrtattach.h"
#include "qdrtcrsr.h"
#include "qdrtext.h"

using qdtest::NoteTest;
using qdtest::Thrown;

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

    /* A saved note of a text list, two numbers, two date-times, a plain text and a rich text. */
    NOTEID ValueNote()
    {
        QDNote made = NewNote();
        QDText list, plain;
        list << QDString("first") << QDString("second");
        plain << QDString("plain");
        QDNumbers numbers;
        numbers << 1.5 << -2.25;
        QDDatetimes times;
        times << QDDatetime(QDString("03/04/2001 10:00:00"), nullptr)
              << QDDatetime(QDString("12/31/1999 23:59:59"), nullptr);
        EXPECT_EQ(made.CreateItem(QDString("List"), list, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        EXPECT_EQ(made.CreateItem(QDString("Numbers"), numbers, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        EXPECT_EQ(made.CreateItem(QDString("Times"), times, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        EXPECT_EQ(made.CreateItem(QDString("Plain"), plain, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        QDRichText body;
        EXPECT_EQ(made.CreateItem(QDString("Body"), &body, 0, QDITEMOPTION_NO_REPLACE), 0u);
        EXPECT_EQ(body.Append(QDString("rich words"), 0), 0u);
        EXPECT_EQ(made.Save(), 0u);
        NOTEID id = made.GetNoteBody()->GetNoteID();
        made.Close();
        return id;
    }

    /* The objects the database holds: its open notes among them. */
    DWORD Children() const { return Db()->GetChildren().GetCount(); }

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
        if (text.empty()) {
            EXPECT_EQ(pieces, 0u);
        } else {
            EXPECT_GT(pieces, 1u);
        }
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

namespace {

std::vector<std::string> Texts(const QDText& text)
{
    std::vector<std::string> all;
    for (DWORD i = 0; i < text.GetCount(); ++i)
        all.emplace_back(QDString(text[i]).GetBuf());
    return all;
}

/* The program's own values of each kind, not taken from a note. */
struct OwnValue {
    const char* what;
    std::function<QDItem()> make;
    DWORD type;
};

}  // namespace

/* Closing a value body: once it is 0 and the value goes, every further close is the warning
 * "Object is not open" and changes nothing. A closed body has no type, no name and no note, and
 * every value operation says "Item is uninitialized ..." whatever the body was: the program's own
 * value of each kind, an item of an open note (the note itself keeps the item: a new look-up reads
 * it, and the note saves as it was), or an item deleted from its note, which stays deleted. */
TEST_F(ItemBodyTest, AClosedValueBodyIsClosedOnceAndRefusesItsValue)
{
    const OwnValue own[] = {
        {"the program's text", [] { QDText t; t << QDString("mine"); return QDItem(t); }, 0x501},
        {"the program's numbers", [] { QDNumbers n; n << 7.0; return QDItem(n); }, 0x301},
        {"the program's date-times",
         [] { QDDatetimes d; d << QDDatetime(QDString("01/02/2003 04:05:06"), nullptr); return QDItem(d); }, 0x401},
        {"the program's raw value",
         [] {
             QDItem raw;
             EXPECT_EQ(raw.Alloc(6, 0x0700), 0u);
             return raw;
         },
         0x700},
    };
    for (const OwnValue& c : own) {
        SCOPED_TRACE(c.what);
        QDItem value = c.make();
        ASSERT_NE(value.GetItemBody(), nullptr);
        EXPECT_EQ(value.GetType(), c.type);
        EXPECT_FALSE(value.IsNoteItem());
        QDItem sharer = value;
        EXPECT_EQ(value.GetItemBody()->Close(), 0u);
        EXPECT_EQ(value.GetItemBody()->Close(), QDWARN_NOT_OPEN);
        EXPECT_EQ(sharer.GetItemBody()->Close(), QDWARN_NOT_OPEN) << "one body, closed for every handle";
        EXPECT_EQ(value.GetType(), 0u);
        EXPECT_STREQ(value.GetName().GetBuf(), "");
        EXPECT_EQ(value.GetValueSize(), 0u);
        EXPECT_FALSE(value.IsDeleted());
        char byte = 0;
        EXPECT_EQ(sharer.Read(0, 1, &byte), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        EXPECT_EQ(sharer.Write(0, 1, &byte), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    }
    {
        SCOPED_TRACE("the program's text, its list operations");
        QDText mine;
        mine << QDString("one") << QDString("two");
        ASSERT_EQ(mine.GetItemBody()->Close(), 0u);
        EXPECT_EQ(mine.GetCount(), 0u);
        EXPECT_EQ(Thrown([&] { (void)QDString(mine[0]); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        EXPECT_EQ(mine.SetValue(QDString("other")), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        EXPECT_EQ(Thrown([&] { mine << QDString("more"); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        EXPECT_EQ(mine.GetItemBody()->Close(), QDWARN_NOT_OPEN);
    }

    const NOTEID id = ValueNote();
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    {
        SCOPED_TRACE("an item of the open note");
        QDText list;
        ASSERT_EQ(note.GetItem(QDString("List"), &list), 0u);
        EXPECT_EQ(list.GetType(), 0x501u);
        EXPECT_EQ(list.GetItemBody()->Close(), 0u);
        EXPECT_EQ(list.GetItemBody()->Close(), QDWARN_NOT_OPEN);
        EXPECT_EQ(list.GetType(), 0u);
        EXPECT_STREQ(list.GetName().GetBuf(), "");
        EXPECT_FALSE(list.IsNoteItem());
        EXPECT_FALSE(list.IsDeleted());
        EXPECT_EQ(list.GetCount(), 0u);
        EXPECT_EQ(Thrown([&] { (void)QDString(list[0]); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        EXPECT_EQ(list.SetValue(QDString("changed")), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        EXPECT_EQ(Thrown([&] { (void)list.GetLastModified(); }), QDERR_OPERATION_CANNOT_PERFORMED_ITEM);
        // The note still has the item.
        QDText again;
        ASSERT_EQ(note.GetItem(QDString("List"), &again), 0u);
        EXPECT_EQ(Texts(again), (std::vector<std::string>{"first", "second"}));
        EXPECT_NE(again.GetItemBody(), list.GetItemBody());
    }
    {
        SCOPED_TRACE("an item deleted from the open note");
        QDNumbers numbers, kept;
        ASSERT_EQ(note.GetItem(QDString("Numbers"), &numbers), 0u);
        kept = numbers;
        ASSERT_EQ(note.DeleteItem(&numbers), 0u);
        EXPECT_TRUE(kept.IsDeleted());
        EXPECT_EQ(kept.GetItemBody()->Close(), QDWARN_NOT_OPEN) << "the note closed it as it deleted it";
        EXPECT_TRUE(kept.IsDeleted()) << "a close does not undo the deletion";
        EXPECT_EQ(kept.GetType(), 0u);
        EXPECT_STREQ(kept.GetName().GetBuf(), "");
        EXPECT_EQ(kept.GetCount(), 0u);
        char byte = 0;
        EXPECT_EQ(kept.Read(0, 1, &byte), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        EXPECT_FALSE(note.HasItem(QDString("Numbers")));
    }
    {
        SCOPED_TRACE("the rich text of the open note");
        QDRichText body;
        ASSERT_EQ(note.GetItem(QDString("Body"), &body), 0u);
        EXPECT_EQ(body.GetItemBody()->Close(), 0u);
        EXPECT_NE(body.GetItemBody()->Close(), 0u) << "a second close is no success";
        QDRichText again;
        ASSERT_EQ(note.GetItem(QDString("Body"), &again), 0u);
        EXPECT_EQ(std::string(again.GetText().GetBuf()), "rich words");
    }
    // The note saves with the closed bodies in its cache: what was not deleted is as it was.
    ASSERT_EQ(note.Save(), 0u);
    ASSERT_EQ(note.Close(), 0u);
    QDNote last(Db(), id);
    ASSERT_EQ(last.Open(), 0u);
    QDText list;
    ASSERT_EQ(last.GetItem(QDString("List"), &list), 0u);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(last.HasItem(QDString("Numbers")));
    QDRichText body;
    ASSERT_EQ(last.GetItem(QDString("Body"), &body), 0u);
    EXPECT_EQ(std::string(body.GetText().GetBuf()), "rich words");
    EXPECT_EQ(last.GetItemCount(), 4u);
    last.Close();
}

namespace {

/* What a program keeps of a note it let go of without a close: value handles of each kind and an
 * entry of the list, each of which alone keeps the note open. */
struct Kept {
    QDText list;
    QDNumbers numbers;
    QDDatetimes times;
    QDItem raw;
    QDRichText body;
    std::unique_ptr<QDTextElement> entry;

    void Take(QDNote& note)
    {
        ASSERT_EQ(note.GetItem(QDString("List"), &list), 0u);
        ASSERT_EQ(note.GetItem(QDString("Numbers"), &numbers), 0u);
        ASSERT_EQ(note.GetItem(QDString("Times"), &times), 0u);
        ASSERT_EQ(note.GetItem(QDString("Plain"), &raw), 0u);
        ASSERT_EQ(note.GetItem(QDString("Body"), &body), 0u);
        entry = std::make_unique<QDTextElement>(list[1]);
    }
    /* Releases the kept part of the number. */
    void Release(int which)
    {
        switch (which) {
        case 0: list = QDText(); break;
        case 1: numbers = QDNumbers(); break;
        case 2: times = QDDatetimes(); break;
        case 3: raw = QDItem(); break;
        case 4: body = QDRichText(); break;
        case 5: entry.reset(); break;
        }
    }
    /* Reads what is still kept, as it was stored. */
    void ExpectReads(const std::vector<bool>& released, const char* when) const
    {
        SCOPED_TRACE(when);
        if (!released[0]) {
            EXPECT_TRUE(list.IsNoteItem());
            EXPECT_EQ(Texts(list), (std::vector<std::string>{"first", "second"}));
            EXPECT_STREQ(list.GetName().GetBuf(), "List");
        }
        if (!released[1]) {
            ASSERT_EQ(numbers.GetCount(), 2u);
            EXPECT_EQ(double(numbers[1]), -2.25);
        }
        if (!released[2]) {
            ASSERT_EQ(times.GetCount(), 2u);
            EXPECT_EQ(times.GetType(), 0x401u);
        }
        if (!released[3]) {
            char bytes[2] = {0, 0};
            EXPECT_EQ(raw.Read(0, 2, bytes), 0u);
            EXPECT_EQ((unsigned char)bytes[0] | (unsigned char)bytes[1] << 8, TYPE_TEXT);
            EXPECT_TRUE(raw.GetNote().IsOpen());
        }
        if (!released[4]) {
            EXPECT_EQ(std::string(body.GetText().GetBuf()), "rich words");
        }
        if (!released[5]) {
            EXPECT_EQ(Thrown([&] { EXPECT_STREQ(QDString(*entry).GetBuf(), "second"); }), 0u);
        }
    }
};

}  // namespace

/* A note let go of without a close while value handles of several kinds (and an entry of a list)
 * are kept: each still reads its value, whichever others have gone; the note stays open exactly
 * while one of them is kept, and goes with the last, in whatever order they are let go of. */
TEST_F(ItemBodyTest, ANoteDroppedWithoutACloseStaysOpenUntilTheLastValueHandleGoes)
{
    const NOTEID id = ValueNote();
    const DWORD before = Children();
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {0, 5, 4, 1, 3, 2}, {4, 2, 0, 3, 5, 1},
    };
    for (const auto& order : orders) {
        std::string what = "released in the order";
        for (int i : order)
            what += " " + std::to_string(i);
        SCOPED_TRACE(what);
        Kept kept;
        {
            QDNote note(Db(), id);
            ASSERT_EQ(note.Open(), 0u);
            ASSERT_NO_FATAL_FAILURE(kept.Take(note));
        }
        std::vector<bool> released(6, false);
        kept.ExpectReads(released, "the note's handle gone");
        EXPECT_EQ(Children(), before + 1) << "the note is still open";
        for (size_t i = 0; i < order.size(); ++i) {
            kept.Release(order[i]);
            released[order[i]] = true;
            if (i + 1 < order.size()) {
                kept.ExpectReads(released, "after a release");
                EXPECT_EQ(Children(), before + 1);
            }
        }
        EXPECT_EQ(Children(), before) << "nobody reaches the note: it is closed";
    }
}

/* A kept value handle gives its note back as a handle, through which the program changes, saves
 * and closes the note; a second open of the note through a new handle, while a kept handle holds
 * the first, reads and changes its own copy; the database closed under a kept handle closes the
 * note: the handle refuses its value as a closed one, and letting go of it is clean. */
TEST_F(ItemBodyTest, AKeptValueHandleGivesItsNoteBackAndTheDatabasesCloseEndsIt)
{
    const NOTEID id = ValueNote();
    const DWORD before = Children();
    {
        SCOPED_TRACE("changed and saved through the note the handle gives back");
        QDText list;
        {
            QDNote note(Db(), id);
            ASSERT_EQ(note.Open(), 0u);
            ASSERT_EQ(note.GetItem(QDString("List"), &list), 0u);
        }
        ASSERT_EQ(list.SetValue(QDString("changed")), 0u);
        {
            QDNote back = list.GetNote();
            ASSERT_TRUE(back.IsOpen());
            ASSERT_EQ(back.Save(), 0u);
        }
        EXPECT_EQ(Texts(list), std::vector<std::string>{"changed"}) << "the note still open for the handle";
        QDNote back = list.GetNote();
        ASSERT_EQ(back.Close(), 0u);
        EXPECT_EQ(list.GetCount(), 0u);
        EXPECT_EQ(Thrown([&] { (void)QDString(list[0]); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        EXPECT_EQ(StoredText(id, "List"), "changed");
    }
    EXPECT_EQ(Children(), before);
    {
        SCOPED_TRACE("opened again while a kept handle holds the first open");
        QDText old;
        {
            QDNote note(Db(), id);
            ASSERT_EQ(note.Open(), 0u);
            ASSERT_EQ(note.GetItem(QDString("List"), &old), 0u);
        }
        QDNote second(Db(), id);
        ASSERT_EQ(second.Open(), 0u);
        QDText fresh;
        ASSERT_EQ(second.GetItem(QDString("List"), &fresh), 0u);
        EXPECT_NE(fresh.GetItemBody(), old.GetItemBody());
        EXPECT_EQ(Texts(fresh), std::vector<std::string>{"changed"});
        ASSERT_EQ(fresh.SetValue(QDString("in the second open")), 0u);
        EXPECT_EQ(Texts(old), std::vector<std::string>{"changed"}) << "the first open's copy";
        ASSERT_EQ(second.Close(), 0u);
        EXPECT_EQ(fresh.GetCount(), 0u);
        EXPECT_EQ(Texts(old), std::vector<std::string>{"changed"}) << "the second's close is not the first's";
        EXPECT_EQ(Children(), before + 1) << "the second went with its close; the first open is kept";
        old = QDText();
        EXPECT_EQ(Children(), before);
    }
    {
        SCOPED_TRACE("the database closed under kept handles");
        const NOTEID other = ValueNote();
        Kept kept;
        {
            QDNote note(Db(), other);
            ASSERT_EQ(note.Open(), 0u);
            ASSERT_NO_FATAL_FAILURE(kept.Take(note));
        }
        ASSERT_EQ(db.Close(), 0u);
        EXPECT_EQ(kept.list.GetCount(), 0u);
        EXPECT_FALSE(kept.list.IsNoteItem());
        EXPECT_EQ(Thrown([&] { (void)QDString(kept.list[0]); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        EXPECT_EQ(Thrown([&] { (void)QDString(*kept.entry); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        EXPECT_EQ(kept.numbers.GetCount(), 0u);
        char byte = 0;
        EXPECT_EQ(kept.raw.Read(0, 1, &byte), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        EXPECT_EQ(kept.raw.GetItemBody()->Close(), QDWARN_NOT_OPEN);
        EXPECT_TRUE(kept.raw.GetNote().IsNull() || !kept.raw.GetNote().IsOpen());
        kept.Release(3);
        kept.Release(0);
        EXPECT_EQ(Thrown([&] { (void)QDString(*kept.entry); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    }
}

/* A value body the program closed in an open note stays in the note's cache as a closed body: a
 * refresh of the note passes it over, the item is read through a new body, and the note closes. */
TEST_F(ItemBodyTest, ANoteRefreshedWithABodyTheProgramClosedReadsItsItems)
{
    const NOTEID id = ValueNote();
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    QDText closed;
    ASSERT_EQ(note.GetItem(QDString("List"), &closed), 0u);
    ASSERT_EQ(closed.GetItemBody()->Close(), 0u);
    ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
    QDText again;
    ASSERT_EQ(note.GetItem(QDString("List"), &again), 0u);
    EXPECT_EQ(Texts(again), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(closed.GetCount(), 0u);
    EXPECT_EQ(closed.GetItemBody()->Close(), QDWARN_NOT_OPEN);
    ASSERT_EQ(note.Close(), 0u);
    EXPECT_EQ(again.GetCount(), 0u);
}

/* A value body the program closed reaches no note (its note handle is unbound): kept alone after
 * the note's last handle went, it does not keep the note open, whether it was closed before the
 * note's handle went or after. */
TEST_F(ItemBodyTest, AValueBodyTheProgramClosedKeepsNoNoteOpen)
{
    const NOTEID id = ValueNote();
    const DWORD before = Children();
    for (bool closedFirst : {true, false}) {
        SCOPED_TRACE(closedFirst ? "closed, then the note's handle gone" : "the note's handle gone, then closed");
        QDText closed;
        {
            QDNote note(Db(), id);
            ASSERT_EQ(note.Open(), 0u);
            ASSERT_EQ(note.GetItem(QDString("List"), &closed), 0u);
            if (closedFirst) {
                ASSERT_EQ(closed.GetItemBody()->Close(), 0u);
            }
        }
        if (!closedFirst) {
            EXPECT_EQ(Children(), before + 1) << "the open value keeps its note";
            ASSERT_EQ(closed.GetItemBody()->Close(), 0u);
        }
        EXPECT_TRUE(closed.GetNote().IsNull()) << "the closed body reaches no note";
        EXPECT_EQ(Children(), before) << "nobody can reach the note: it is not kept open";
        closed = QDText();
        EXPECT_EQ(Children(), before);
    }
}

/* The session ends while a note let go of without a close is kept open by value handles: the
 * handles are closed values afterwards, and letting go of them is clean. (An entry of a list is
 * no shared body: the end destroys it.) */
TEST_F(ItemBodyTest, TheSessionEndsUnderValuesThatKeepTheirNoteOpen)
{
    const NOTEID id = ValueNote();
    Kept kept;
    {
        QDNote note(Db(), id);
        ASSERT_EQ(note.Open(), 0u);
        ASSERT_NO_FATAL_FAILURE(kept.Take(note));
    }
    EXPECT_EQ(Texts(kept.list), (std::vector<std::string>{"first", "second"}));
    ASSERT_EQ(session.Term(), 0u);
    // The session's end destroyed the entry with every other object of the library that is no
    // shared body: the program only forgets it.
    (void)kept.entry.release();
    EXPECT_EQ(Thrown([&] { (void)kept.list.GetCount(); }), QDERR_NOT_INITIALIZED);
    kept.Release(0);
    kept.Release(4);
    kept.Release(1);
    kept.Release(3);
    kept.Release(2);
}

/* A rich-text attachment icon the program keeps after the note's handle, the field's and the
 * attachment's went: the icon's own hold on the attachment keeps no note open; the icon is closed
 * with the note and let go of cleanly afterwards. */
TEST_F(ItemBodyTest, AnIconKeptPastItsNoteKeepsNoNoteOpen)
{
    const std::string path = (temp.dir().path() / "attached.txt").string();
    std::ofstream(path) << "attached bytes";
    const DWORD before = Children();
    QDRTAttachment icon;
    {
        QDNote note = NewNote();
        QDAttachment attachment;
        ASSERT_EQ(note.GetNoteBody()->CreateAttachment(QDString(path.c_str()), 1, QDString(), 0, &attachment), 0u);
        QDRichText body;
        ASSERT_EQ(note.CreateItem(QDString("Body"), &body, 0, QDITEMOPTION_NO_REPLACE), 0u);
        ASSERT_EQ(body.Append(QDString("see "), 0), 0u);
        QDRTCursor end;
        ASSERT_EQ(body.GetEndCursor(&end), 0u);
        ASSERT_EQ(body.CreateAttachment(attachment, &end, &icon), 0u);
        ASSERT_EQ(note.Save(), 0u);
        EXPECT_EQ(Children(), before + 1);
    }
    EXPECT_EQ(Children(), before) << "only the icon is kept: the note goes";
    EXPECT_EQ(Thrown([&] { (void)icon.GetAttachmentName(); }), QDERR_ALREADY_CLOSED) << "closed with its note";
    icon = QDRTAttachment();
    EXPECT_EQ(Children(), before);
}
