/*
 * noteitem_test.cpp: creating, deleting and renaming the items of an open note, item handles'
 * byte access to stand-alone values, and the design type read from a text-list "$Flags".
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "notefixture.h"
#include "qdattach.h"
#include "qditemar.h"
#include "qdnote.h"
#include "qdtext.h"
#include "qdnum.h"
#include "qddts.h"
#include "qdoleobj.h"
#include "qdrtext.h"
#include "pcattach.h"

using qdtest::Thrown;

namespace {

class NoteItemTest : public qdtest::NoteTest {
protected:
    void SetUp() override
    {
        NoteTest::SetUp();
        note = NewNote();
        Append(note.GetNoteHandle(1), "Subject", TYPE_TEXT, "hello");
        ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
    }

    NOTEHANDLE H() { return note.GetNoteHandle(1); }

    /* The texts of every item of the name, in note order. */
    std::string Texts(const char* name)
    {
        std::string all;
        BLOCKID item{}, value{};
        WORD type = 0;
        DWORD length = 0;
        STATUS status = PcItemInfo(H(), name, (WORD)std::strlen(name), &item, &type, &value, &length);
        while (status == NOERROR) {
            const char* base = static_cast<const char*>(PcMemLock(value.pool)) + value.offset;
            all += "[" + std::string(base + 2, length - 2) + "]";
            PcMemUnlock(value.pool);
            status = PcItemInfoNext(H(), item, name, (WORD)std::strlen(name), &item, &type, &value, &length);
        }
        return all;
    }

    QDRESULT AddText(const char* name, const std::string& text, QDITEMOPTION option, QDItem* item = nullptr,
                     WORD flags = 0)
    {
        return note.CreateItem(QDString(name), TYPE_TEXT, text.data(), (DWORD)text.size(), flags, option, item);
    }

    QDNote note;
};

TEST_F(NoteItemTest, ExistingItemRuleByOption)
{
    struct {
        QDITEMOPTION option;
        QDRESULT result;
        const char* after;
    } cases[] = {
        {QDITEMOPTION_ADD, 0, "[hello][new]"},
        {QDITEMOPTION_REPLACE, 0, "[new]"},
        {QDITEMOPTION_NO_REPLACE, QDERR_ITEM_ALREADY_EXISTS_NOTE, "[hello]"},
        {(QDITEMOPTION)0, QDERR_INVALID_PARAMETER, "[hello]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        ASSERT_EQ(note.GetNoteBody()->DeleteItem(QDString("Subject"), 1), 0u);
        ASSERT_EQ(AddText("Subject", "hello", QDITEMOPTION_ADD), 0u);
        QDItem item;
        EXPECT_EQ(AddText("Subject", "new", c.option, &item), c.result);
        EXPECT_EQ(Texts("Subject"), c.after);
        if (c.result == 0) {
            // The handle is bound to the new, last item, whose body sits in the cache.
            char buf[8] = {};
            ASSERT_EQ(item.Read(2, 3, buf), 0u);
            EXPECT_STREQ(buf, "new");
            EXPECT_EQ(Text(item.GetName()), "Subject");
            EXPECT_EQ(note.GetItemCount(), c.option == QDITEMOPTION_ADD ? 2u : 1u);
        }
    }
}

TEST_F(NoteItemTest, EmptyItemsOfEachKindAndRefusedKinds)
{
    QDText text;
    ASSERT_EQ(note.CreateItem(QDString("List"), &text, 0, QDITEMOPTION_ADD), 0u);
    EXPECT_EQ(text.GetType(), (QDITEMTYPE)TYPE_TEXT_LIST);
    EXPECT_EQ(text.GetCount(), 0u);
    EXPECT_TRUE(text.IsNoteItem());
    QDItem plain;
    EXPECT_EQ(note.CreateItem(QDString("Plain"), &plain, 0, QDITEMOPTION_ADD), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(note.CreateItem(QDString(), &text, 0, QDITEMOPTION_ADD), QDERR_NULL_STRING);
    EXPECT_EQ(note.CreateItem(QDString("X"), (QDItem*)nullptr, 0, QDITEMOPTION_ADD), QDERR_NULL_POINTER);
    EXPECT_FALSE(note.HasItem(QDString("Plain")));
}

TEST_F(NoteItemTest, TooLongNamesAreRefusedBeforeAnythingChanges)
{
    QDString longname(std::string(MAXITEMNAME + 1, 'n').c_str());
    QDItem subject;
    ASSERT_EQ(note.GetItem(QDString("Subject"), &subject), 0u);
    EXPECT_EQ(AddText(longname.GetBuf(), "x", QDITEMOPTION_REPLACE), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(note.RenameItem(subject, longname), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(note.RenameItem(QDString("Subject"), longname), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Texts("Subject"), "[hello]");
    EXPECT_EQ(note.GetItemCount(), 1u);
    EXPECT_FALSE(subject.IsDeleted());
}

TEST_F(NoteItemTest, ACopiedValueIsTheNotesOwnBlock)
{
    QDNote other = NewNote();
    Append(other.GetNoteHandle(1), "Body", TYPE_COMPOSITE, std::string("\x01\x02\x03\x04", 4));
    ASSERT_EQ(other.RefreshObjectFromNoteHandle(), 0u);
    QDItem source, copy;
    ASSERT_EQ(other.GetItem(QDString("Body"), &source), 0u);
    ASSERT_EQ(note.CreateItem(QDString("Body"), source, 0, QDITEMOPTION_ADD, &copy), 0u);
    EXPECT_NE(copy.GetItemBody()->GetValueBlockID().pool, source.GetItemBody()->GetValueBlockID().pool);
    EXPECT_EQ(copy.GetType(), 1u);
    other.Close();
    // A rich-text value reads as its record bytes, behind the type word.
    BYTE bytes[4] = {};
    ASSERT_EQ(copy.Read(0, 4, bytes), 0u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
    // An item cannot replace itself.
    EXPECT_EQ(note.CreateItem(QDString("body"), copy, 0, QDITEMOPTION_REPLACE, nullptr), QDERR_INVALID_PARAMETER);
    EXPECT_TRUE(note.HasItem(QDString("Body")));
}

TEST_F(NoteItemTest, DeletingUnbindsTheHandleAndMarksTheBody)
{
    QDItem item, kept;
    ASSERT_EQ(note.GetItem(QDString("Subject"), &item), 0u);
    kept = item;
    ASSERT_EQ(note.DeleteItem(&item), 0u);
    EXPECT_TRUE(item.IsNull());
    EXPECT_TRUE(kept.IsDeleted());
    char buf[4];
    EXPECT_EQ(kept.Read(0, 2, buf), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    EXPECT_FALSE(note.HasItem(QDString("Subject")));
    EXPECT_EQ(note.DeleteItem(&kept), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(ERR(note.DeleteItem(QDString("Subject")) & 0xFFFF), ERR_ITEM_NOT_FOUND);
    EXPECT_EQ(note.GetNoteBody()->DeleteItem(QDString("Subject"), 1), 0u);
}

TEST_F(NoteItemTest, DeletingEveryItem)
{
    ASSERT_EQ(AddText("Other", "o", QDITEMOPTION_ADD), 0u);
    QDItem held;
    ASSERT_EQ(note.GetItem(QDString("Other"), &held), 0u);
    ASSERT_EQ(note.DeleteAllItems(), 0u);
    EXPECT_EQ(note.GetItemCount(), 0u);
    EXPECT_EQ(Texts("Subject"), "");
    EXPECT_FALSE(held.GetItemBody()->HasValue());
}

TEST_F(NoteItemTest, Renaming)
{
    QDItem item;
    ASSERT_EQ(AddText("Other", "o", QDITEMOPTION_ADD), 0u);
    ASSERT_EQ(note.GetItem(QDString("Subject"), &item), 0u);
    EXPECT_EQ(note.RenameItem(item, QDString("Other")), QDERR_ITEM_ALREADY_EXISTS_NOTE);
    EXPECT_EQ(Texts("Subject"), "[hello]");
    ASSERT_EQ(note.RenameItem(item, QDString("Title")), 0u);
    EXPECT_EQ(Text(item.GetName()), "Title");
    EXPECT_EQ(Texts("Title"), "[hello]");
    EXPECT_EQ(Texts("Subject"), "");
    EXPECT_EQ(note.GetItemCount(), 2u);
    {
        QDThrowAllErrorsScope scope;
        EXPECT_EQ(note.RenameItem(QDString("Subject"), QDString("Topic")), QDWARN_NOT_FOUND);
    }
    ASSERT_EQ(note.RenameItem(QDString("Other"), QDString("Topic")), 0u);
    EXPECT_EQ(Texts("Topic"), "[o]");
    char buf[4] = {};
    ASSERT_EQ(item.Read(2, 3, buf), 0u);
    EXPECT_STREQ(buf, "hel");
}

TEST_F(NoteItemTest, ItemArraysOfTheNote)
{
    QDItemArray array;
    EXPECT_EQ(note.GetItems(&array, TYPE_TEXT_LIST), 0u);
    EXPECT_EQ(array.GetCount(), 1u);
    EXPECT_EQ(note.GetItems(&array, TYPE_TIME_RANGE), QDWARN_NOT_FOUND);
    EXPECT_EQ(array.GetCount(), 0u);
    EXPECT_EQ(note.GetItems(nullptr, 0), QDERR_INVALID_PARAMETER);
}

TEST_F(NoteItemTest, ItemHandleOperations)
{
    QDItem item;
    ASSERT_EQ(note.GetItem(QDString("Subject"), &item), 0u);
    EXPECT_TRUE(item.IsType(0xFFFFFFFFu));
    EXPECT_TRUE(item.IsType(TYPE_TEXT_LIST));
    EXPECT_EQ(item.GetValueSize(), 7u);
    EXPECT_EQ(item.GetNote().GetNoteBody(), note.GetNoteBody());
    EXPECT_EQ(item.Write(2, 1, "j"), QDERR_FUNCTION_INVALID_ITEMS_NOTE);
    EXPECT_EQ(item.Alloc(4, TYPE_TEXT), QDERR_FUNCTION_INVALID_ITEMS_NOTE);
    EXPECT_NO_THROW((void)item.GetLastModified());
    QDItem none;
    EXPECT_EQ(Thrown([&] { (void)none.GetName(); }), QDERR_NO_BODY);
    EXPECT_EQ(none.Read(0, 0, nullptr), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { (void)none.GetType(); }), QDERR_NO_BODY);
}

TEST_F(NoteItemTest, StandAloneValueBytes)
{
    QDItem value;
    ASSERT_EQ(value.Alloc(10, TYPE_NUMBER), 0u);
    EXPECT_EQ(Text(value.GetName()), "");
    EXPECT_EQ(Thrown([&] { (void)value.GetLastModified(); }), QDERR_OPERATION_CANNOT_PERFORMED_ITEM);
    const BYTE bytes[10] = {0, 3, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(value.Write(0, 10, bytes), 0u);
    EXPECT_EQ(value.Write(9, 2, bytes), QDERR_OFFSET_BEYOND_RANGE_ITEM);
    BYTE out[16] = {};
    EXPECT_EQ(value.Read(10, 0, out), 0u);
    EXPECT_EQ(value.Read(11, 0, out), QDERR_OFFSET_BEYOND_RANGE_ITEM);
    ASSERT_EQ(value.Expand(2, 4), 0u);
    ASSERT_EQ(value.GetValueSize(), 14u);
    ASSERT_EQ(value.Read(6, 8, out), 0u);
    EXPECT_EQ(std::memcmp(out, bytes + 2, 8), 0);
    EXPECT_EQ(value.Expand(15, 1), QDERR_OFFSET_BEYOND_RANGE_ITEM);
    ASSERT_EQ(value.Expand(14, 2), 0u);
    EXPECT_EQ(value.GetValueSize(), 16u);
    ASSERT_EQ(value.Shorten(2, 6), 0u);
    EXPECT_EQ(value.GetValueSize(), 10u);
    ASSERT_EQ(value.Read(2, 8, out), 0u);
    EXPECT_EQ(std::memcmp(out, bytes + 4, 6), 0);
    EXPECT_EQ(value.Shorten(5, 6), QDERR_OFFSET_BEYOND_RANGE_ITEM);
    WORD word = 0x1234;
    ASSERT_EQ(value.WriteODS(0, ODS_WORD, &word), 0u);
    WORD back = 0;
    ASSERT_EQ(value.ReadODS(0, ODS_WORD, &back), 0u);
    EXPECT_EQ(back, 0x1234);
    EXPECT_EQ(value.ReadODS(9, ODS_WORD, &back), QDERR_OFFSET_BEYOND_RANGE_ITEM);
}

/* The design type of a form comes from the text of the first "$Flags" entry, not its header. */
TEST_F(NoteItemTest, StringsReadFromItemsOutliveTheirNote)
{
    QDText list;
    list << QDString("first") << QDString("an entry long enough to need more than a short string's room");
    ASSERT_EQ(note.CreateItem(QDString("Names"), list, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    QDNote again = SaveAndReopen(note);
    QDString subject, name, longer;
    {
        QDText item, names;
        ASSERT_EQ(again.GetItem(QDString("Subject"), &item), 0u);
        subject = item[0];
        ASSERT_EQ(again.GetItem(QDString("Names"), &names), 0u);
        name = names[0];
        longer = names[1];
    }
    ASSERT_EQ(again.Close(), 0u);
    ASSERT_EQ(db.Close(), 0u);
    EXPECT_STREQ(subject.GetPlatformTextPtr(), "hello");
    EXPECT_STREQ(name.GetPlatformTextPtr(), "first");
    EXPECT_STREQ(longer.GetPlatformTextPtr(), "an entry long enough to need more than a short string's room");
    ASSERT_EQ(name.Append(QDString("!")), 0u);
    EXPECT_STREQ(name.GetPlatformTextPtr(), "first!");
}

TEST_F(NoteItemTest, ItemsOfAReopenedNoteByNameAfterReadsAndRenames)
{
    ASSERT_EQ(AddText("Other", "o", QDITEMOPTION_ADD), 0u);
    ASSERT_EQ(AddText("Third", "t", QDITEMOPTION_ADD), 0u);
    QDNote again = SaveAndReopen(note);
    QDText first, second;
    ASSERT_EQ(again.GetItem(QDString("Subject"), &first), 0u);
    ASSERT_EQ(again.GetItem(QDString("Subject"), &second), 0u);
    EXPECT_EQ(first.GetItemBody(), second.GetItemBody());  // one body for the item
    // A body moved to a new block by a rename is found under its new name, and only there.
    ASSERT_EQ(again.RenameItem(first, QDString("Title")), 0u);
    QDText renamed, gone;
    ASSERT_EQ(again.GetItem(QDString("Title"), &renamed), 0u);
    EXPECT_EQ(renamed.GetItemBody(), first.GetItemBody());
    EXPECT_EQ(Text(renamed[0]), "hello");
    EXPECT_EQ(ERR((WORD)again.GetItem(QDString("Subject"), &gone)), ERR_ITEM_NOT_FOUND);
    // Items not read before the rename are made as the open found them.
    QDText other, third;
    ASSERT_EQ(again.GetItem(QDString("Third"), &third), 0u);
    ASSERT_EQ(again.GetItem(QDString("Other"), &other), 0u);
    EXPECT_EQ(Text(third[0]), "t");
    EXPECT_EQ(Text(other[0]), "o");
    EXPECT_EQ(again.GetItemCount(), 3u);
}

TEST_F(NoteItemTest, ItemsByNameFollowTheNoteWhateverChangedItSinceTheOpen)
{
    NOTEID id = SavedNote({{"Subject", "hello"}, {"Dup", "one"}, {"dup", "two"}, {"Body", "b"}});
    QDNote again(Db(), id);
    ASSERT_EQ(again.Open(), 0u);
    NOTEHANDLE h = again.GetNoteHandle(1);
    auto text = [&](const char* name) -> std::string {
        QDText item;
        QDRESULT status = again.GetItem(QDString(name), &item);
        if (status)
            return ERR((WORD)status) == ERR_ITEM_NOT_FOUND ? "<none>" : "<error>";
        return Text(item[0]);
    };
    // Names match without regard to case; of two items of a name the first is found.
    EXPECT_EQ(text("SUBJECT"), "hello");
    EXPECT_EQ(text("DUP"), "one");
    EXPECT_EQ(text("Nothing"), "<none>");
    EXPECT_EQ(text("Subjec"), "<none>");
    // Changes made on the note's handle behind the library's back: the first of the two deleted,
    // one appended, one replaced by a longer value of the same name.
    BLOCKID first{};
    ASSERT_EQ(PcItemInfo(h, "Dup", 3, &first, nullptr, nullptr, nullptr), NOERROR);
    ASSERT_EQ(PcItemDeleteBlock(h, first), NOERROR);
    Append(h, "Added", TYPE_TEXT, "new");
    ASSERT_EQ(PcItemSetText(h, "Body", "a longer body", 0xFFFF), NOERROR);
    EXPECT_EQ(text("dup"), "two");
    EXPECT_EQ(text("added"), "new");
    EXPECT_EQ(text("Body"), "a longer body");
    ASSERT_EQ(PcItemDelete(h, "Dup", 3), NOERROR);
    EXPECT_EQ(text("Dup"), "<none>");
    // A change the library made itself through the item's body.
    QDText subject;
    ASSERT_EQ(again.GetItem(QDString("Subject"), &subject), 0u);
    ASSERT_EQ(subject.SetValue(QDString("a different and longer subject")), 0u);
    EXPECT_EQ(text("subject"), "a different and longer subject");
}

TEST_F(NoteItemTest, AValueMovedSinceItsBodyLastReadItIsReadWhereItNowLies)
{
    NOTEID id = SavedNote({{"Subject", "hello"}, {"Other", "o"}});
    QDNote again(Db(), id);
    ASSERT_EQ(again.Open(), 0u);
    QDText subject;
    ASSERT_EQ(again.GetItem(QDString("Subject"), &subject), 0u);
    EXPECT_EQ(Text(subject[0]), "hello");
    // The note moves the value into a larger block behind the body's back, where it changes.
    NOTEHANDLE h = again.GetNoteHandle(1);
    BLOCKID item{}, value{};
    ASSERT_EQ(PcItemInfo(h, "Subject", 7, &item, nullptr, nullptr, nullptr), NOERROR);
    ASSERT_EQ(PcItemValueRealloc(item, &value, 64), NOERROR);
    std::memcpy(static_cast<char*>(PcMemLock(value.pool)) + value.offset + 2, "HELLO", 5);
    PcMemUnlock(value.pool);
    EXPECT_EQ(Text(subject[0]), "HELLO");
    EXPECT_EQ(PcMemLockCount(value.pool), 0);
}

TEST_F(NoteItemTest, TextListFlagsAreReadAsText)
{
    struct {
        std::string list;
        QDNOTETYPEEXT ext;
    } cases[] = {
        // One entry of 35 ('#') letters: the header's length byte is no flag.
        {std::string("\x01\x00\x23\x00", 4) + std::string(35, 'a'), 1},
        // "W" then "U": only the first entry counts.
        {std::string("\x02\x00\x01\x00\x01\x00", 6) + "WU", 3},
    };
    for (const auto& c : cases) {
        NOTEHANDLE form = 0;
        ASSERT_EQ(PcNoteCreate(Handle(), &form), 0);
        Append(form, "$Flags", TYPE_TEXT_LIST, c.list);
        QDRESULT status = 1;
        EXPECT_EQ(QDGetNoteTypeExt(form, NOTE_CLASS_FORM, &status), c.ext);
        EXPECT_EQ(status, 0u);
        PcNoteClose(form);
    }
}

}  // namespace

namespace {

/* A typed handle reads its body as its own class: it is bound only to a body of that class. */
TEST_F(NoteItemTest, TypedHandlesAreBoundOnlyToBodiesOfTheirKind)
{
    QDNote note = NewNote();
    QDFontTable fonts;
    ASSERT_EQ(note.CreateItem(QDString("$Fonts"), &fonts, 0, QDITEMOPTION_ADD), 0u);
    ASSERT_NE(fonts.GetFontTableBody(), nullptr);
    EXPECT_EQ(fonts.GetItemBody()->GetClassID(), QDCLASSID_QDFONTTABLEBODY);
    EXPECT_EQ(fonts.GetCount(), 0u);
    QDFontTable table;
    EXPECT_EQ(note.GetNoteBody()->GetFontTable(&table), 0u) << "the new table is the note's";
    EXPECT_EQ(table.GetItemBody(), fonts.GetItemBody());

    // An empty value is no OLE object information: refused before the note changes.
    QDOLEObject ole;
    EXPECT_EQ(note.CreateItem(QDString("$OLEOBJINFO"), &ole, 0, QDITEMOPTION_ADD), QDERR_INVALID_PARAMETER);
    EXPECT_FALSE(note.HasItem(QDString("$OLEOBJINFO")));
    EXPECT_EQ(note.CreateItem(QDString("$OLEOBJINFO"), QDITEMTYPE_OLE_OBJECT, "\x01\x02\x03\x04", 4, 0,
                              QDITEMOPTION_ADD, &ole),
              QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    EXPECT_FALSE(note.HasItem(QDString("$OLEOBJINFO")));
    EXPECT_EQ(ole.GetItemBody(), nullptr);

    // A copy of the font table under another name reads back as rich text: no font-table handle.
    QDFontTable copy;
    EXPECT_EQ(note.CreateItem(QDString("Other"), fonts, 0, QDITEMOPTION_ADD, &copy),
              QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    EXPECT_FALSE(note.HasItem(QDString("Other")));
    EXPECT_EQ(copy.GetItemBody(), nullptr);
    QDItem plain;
    ASSERT_EQ(note.CreateItem(QDString("Other"), fonts, 0, QDITEMOPTION_ADD, &plain), 0u);
    EXPECT_EQ(plain.GetItemBody()->GetClassID(), QDCLASSID_QDRICHTEXTBODY);
}

/* A single text, number or time written as a raw value reads at once through the handle of its
 * kind, in the same open, as it reads after the note is opened again. */
TEST_F(NoteItemTest, RawSingleValuesReadThroughTheirTypedHandlesAtOnce)
{
    const double amount = 4711.5;
    TIMEDATE when{123456, 2460000};
    struct Case {
        const char* name;
        DWORD itemtype;
        std::string value;
        std::function<void(QDNote&)> read;
    } cases[] = {
        {"Title", TYPE_TEXT, "Sales by region",
         [](QDNote& n) {
             QDText text;
             ASSERT_EQ(n.GetItem(QDString("Title"), &text), 0u);
             EXPECT_EQ(text.GetItemBody()->GetClassID(), QDCLASSID_QDTEXTBODY);
             ASSERT_EQ(text.GetCount(), 1u);
             EXPECT_STREQ(QDString(text[0]).GetBuf(), "Sales by region");
         }},
        {"Amount", TYPE_NUMBER, std::string(reinterpret_cast<const char*>(&amount), sizeof amount),
         [&](QDNote& n) {
             QDNumbers numbers;
             ASSERT_EQ(n.GetItem(QDString("Amount"), &numbers), 0u);
             EXPECT_EQ(numbers.GetItemBody()->GetClassID(), QDCLASSID_QDNUMBERSBODY);
             ASSERT_EQ(numbers.GetCount(), 1u);
             EXPECT_EQ(double(numbers[0]), amount);
         }},
        {"When", TYPE_TIME, std::string(reinterpret_cast<const char*>(&when), sizeof when),
         [&](QDNote& n) {
             QDDatetimes times;
             ASSERT_EQ(n.GetItem(QDString("When"), &times), 0u);
             EXPECT_EQ(times.GetItemBody()->GetClassID(), QDCLASSID_QDDATETIMESBODY);
             ASSERT_EQ(times.GetCount(), 1u);
             const TIMEDATE read = QDDatetime(times[0]).GetTIMEDATE();
             EXPECT_EQ(read.time, when.time);
             EXPECT_EQ(read.date, when.date);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDItem made;
        ASSERT_EQ(note.CreateItem(QDString(c.name), c.itemtype, c.value.data(), (DWORD)c.value.size(), 0,
                                  QDITEMOPTION_REPLACE, &made),
                  0u);
        c.read(note);
        // The item handle bound at creation shares the one body of the item.
        QDItem again;
        ASSERT_EQ(note.GetItem(QDString(c.name), &again), 0u);
        EXPECT_EQ(again.GetItemBody(), made.GetItemBody());
    }
    ASSERT_EQ(note.Save(), 0u);
    QDNote reopened(Db(), note.GetNoteID());
    ASSERT_EQ(reopened.Open(), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " after a new open");
        c.read(reopened);
    }
}

/* An item the note's encryption wrote has its body in the cache even when the encryption is
 * refused, so that it can be deleted and replaced like any other. */
TEST_F(NoteItemTest, TheReadersOfARefusedEncryptionAreAnItemLikeAnyOther)
{
    EXPECT_NE(note.Encrypt(QDString("CN=Nobody/O=Nowhere")), 0u);
    ASSERT_TRUE(note.HasItem(QDString("SecretEncryptionKeys")));
    EXPECT_EQ(note.GetNoteBody()->GetItemBody("SecretEncryptionKeys", 20) != nullptr, true);
    EXPECT_EQ(note.DeleteItem(QDString("SecretEncryptionKeys")), 0u);
    EXPECT_FALSE(note.HasItem(QDString("SecretEncryptionKeys")));
}

/* Lists built entry by entry grow out of a short value's room into a block of their own on the
 * way; every entry reaches the note in order, whichever side of the room's end the list stopped. */
TEST_F(NoteItemTest, ListsBuiltPastAShortValuesRoomKeepEveryEntry)
{
    for (int count : {1, 15, 16, 17, 40}) {
        SCOPED_TRACE(count);
        QDText texts;
        QDNumbers numbers;
        for (int i = 0; i < count; ++i) {
            texts << QDString(("entry-" + std::to_string(i)).c_str());
            numbers << i * 1.5;
        }
        ASSERT_EQ(note.CreateItem(QDString("Texts"), texts, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        ASSERT_EQ(note.CreateItem(QDString("Numbers"), numbers, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        QDNote again = SaveAndReopen(note);
        QDText readTexts;
        QDNumbers readNumbers;
        ASSERT_EQ(again.GetItem(QDString("Texts"), &readTexts), 0u);
        ASSERT_EQ(again.GetItem(QDString("Numbers"), &readNumbers), 0u);
        ASSERT_EQ(readTexts.GetCount(), (DWORD)count);
        ASSERT_EQ(readNumbers.GetCount(), (DWORD)count);
        for (int i = 0; i < count; ++i) {
            QDString entry;
            ASSERT_EQ(readTexts.GetTextBody()->GetEntry((DWORD)i, &entry), 0u);
            EXPECT_EQ(Text(entry), "entry-" + std::to_string(i));
            EXPECT_EQ(readNumbers.GetNumbersBody()->GetNumber((DWORD)i), i * 1.5);
        }
        note = again;
    }
}

/* ---- Replacing every item of a name ---- */

/* A note holding two items of a name with another item between them, and the ways of the library
 * to put one value in place of every item of a name: each either fully happens or leaves every
 * item of the note, values and order, as it was, and the cached bodies with it. */
class ReplaceAllItemsTest : public NoteItemTest {
protected:
    struct Replacer {
        const char* what;
        const char* name;
        // Replaces the items of `name` by a value holding `text`; `summary`: as a summary item.
        std::function<QDRESULT(QDNote&, const char* name, const std::string& text)> replace;
        bool summary = true;
    };

    void SetUp() override
    {
        NoteItemTest::SetUp();
        source = NewNote();
    }

    void TwoItemsOf(const char* name)
    {
        ASSERT_EQ(note.GetNoteBody()->DeleteAllItems(), 0u);
        Append(H(), name, TYPE_TEXT, "one");
        Append(H(), "Between", TYPE_TEXT, "between");
        Append(H(), name, TYPE_TEXT, "two");
        ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
    }

    /* Every item of the note in order: its name, flags and whole value. */
    std::vector<std::string> Items()
    {
        std::vector<std::string> all;
        BLOCKID item{}, value{};
        DWORD length = 0;
        for (STATUS found = PcItemInfo(H(), nullptr, 0, &item, nullptr, &value, &length); found == NOERROR;
             found = PcItemInfoNext(H(), item, nullptr, 0, &item, nullptr, &value, &length)) {
            char name[MAXITEMNAME + 1] = {};
            WORD namelength = 0, flags = 0;
            EXPECT_EQ(PcItemQuery(H(), item, name, MAXITEMNAME, &namelength, &flags, nullptr, nullptr, nullptr), 0);
            const char* base = static_cast<const char*>(PcMemLock(value.pool)) + value.offset;
            all.push_back(std::string(name, namelength) + "/" + std::to_string(flags) + "/" + std::string(base, length));
            PcMemUnlock(value.pool);
        }
        return all;
    }

    int Count(const char* name)
    {
        int count = 0;
        BLOCKID at{};
        for (STATUS found = PcItemInfo(H(), name, (WORD)std::strlen(name), &at, nullptr, nullptr, nullptr);
             found == NOERROR; found = PcItemInfoNext(H(), at, name, (WORD)std::strlen(name), &at, nullptr, nullptr, nullptr))
            ++count;
        return count;
    }

    /* The second item of the name. */
    BLOCKID SecondValue(const char* name)
    {
        BLOCKID item{}, value{};
        EXPECT_EQ(PcItemInfo(H(), name, (WORD)std::strlen(name), &item, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(PcItemInfoNext(H(), item, name, (WORD)std::strlen(name), &item, nullptr, &value, nullptr), 0);
        return value;
    }

    std::vector<Replacer> Replacers()
    {
        return {
            {"the readers of an encryption", "SecretEncryptionKeys",
             [](QDNote& n, const char*, const std::string& text) { return n.Encrypt(QDString(text.c_str())); }},
            {"a raw value made with the replace option", "Field",
             [](QDNote& n, const char* name, const std::string& text) {
                 return n.CreateItem(QDString(name), TYPE_TEXT, text.data(), (DWORD)text.size(), ITEM_SUMMARY,
                                     QDITEMOPTION_REPLACE, nullptr);
             }},
            {"a value copied from another note with the replace option", "Field",
             [this](QDNote& n, const char* name, const std::string& text) {
                 EXPECT_EQ(source.GetNoteBody()->DeleteItem(QDString("Source"), 1), 0u);
                 Append(source.GetNoteHandle(1), "Source", TYPE_TEXT, text);
                 EXPECT_EQ(source.RefreshObjectFromNoteHandle(), 0u);
                 QDItem value;
                 EXPECT_EQ(source.GetItem(QDString("Source"), &value), 0u);
                 return n.CreateItem(QDString(name), value, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr);
             }},
            {"an empty list made with the replace option", "Field",
             [](QDNote& n, const char* name, const std::string&) {
                 QDText made;
                 return n.CreateItem(QDString(name), &made, 0, QDITEMOPTION_REPLACE);
             },
             false},
            {"a rich-text field of two pieces copied with the replace option", "Field",
             [this](QDNote& n, const char* name, const std::string& text) {
                 EXPECT_EQ(source.GetNoteBody()->DeleteItem(QDString("Source"), 1), 0u);
                 Append(source.GetNoteHandle(1), "Source", TYPE_COMPOSITE, text);
                 Append(source.GetNoteHandle(1), "Source", TYPE_COMPOSITE, text);
                 EXPECT_EQ(source.RefreshObjectFromNoteHandle(), 0u);
                 QDItem value;
                 EXPECT_EQ(source.GetItem(QDString("Source"), &value), 0u);
                 return n.CreateItem(QDString(name), value, 0, QDITEMOPTION_REPLACE, nullptr);
             },
             false},
        };
    }

    QDNote source;
};

TEST_F(ReplaceAllItemsTest, AnOldItemThatCannotGoLeavesEveryItemAsItWas)
{
    for (const Replacer& r : Replacers()) {
        SCOPED_TRACE(r.what);
        TwoItemsOf(r.name);
        QDText first;
        ASSERT_EQ(note.GetItem(QDString(r.name), &first), 0u);
        const std::vector<std::string> before = Items();
        BLOCKID locked = SecondValue(r.name);
        ASSERT_NE(PcMemLock(locked.pool), nullptr);  // a reader of the second old value holds it
        EXPECT_EQ(r.replace(note, r.name, "CN=New"), QDPlatformStatus(ERR_MEM_LOCKED));
        PcMemUnlock(locked.pool);
        EXPECT_EQ(Items(), before) << "no old item gone, no new one beside them";
        // The cache still stands for the old items.
        EXPECT_FALSE(first.IsDeleted());
        if (!first.IsDeleted()) {
            EXPECT_EQ(Text(QDString(first[0])), "one");
        }
        QDItem again;
        ASSERT_EQ(note.GetItem(QDString(r.name), &again), 0u);
        EXPECT_EQ(again.GetItemBody(), first.GetItemBody());
        EXPECT_EQ(note.GetItemCount(), 3u);
    }
}

TEST_F(ReplaceAllItemsTest, ReplacingTheUnlockedItemsLeavesExactlyOneNewItem)
{
    for (const Replacer& r : Replacers()) {
        SCOPED_TRACE(r.what);
        TwoItemsOf(r.name);
        QDItem first;
        ASSERT_EQ(note.GetItem(QDString(r.name), &first), 0u);
        QDRESULT status = r.replace(note, r.name, "CN=New");
        // The encryption for a reader the session does not know may be refused after the readers
        // are written: the replace itself has gone through.
        EXPECT_NE(status, QDPlatformStatus(ERR_MEM_LOCKED));
        const int pieces = std::string(r.what).find("two pieces") != std::string::npos ? 2 : 1;
        EXPECT_EQ(Count(r.name), pieces);
        const std::vector<std::string> now = Items();
        EXPECT_EQ(now.front().rfind("Between/", 0), 0u) << "the new item is the last";
        EXPECT_EQ(now.back().rfind(std::string(r.name) + "/", 0), 0u);
        EXPECT_TRUE(first.IsDeleted()) << "the old item's body has left the cache";
        // The cache holds the new item's body, and nothing of the old ones.
        EXPECT_EQ(note.GetItemCount(), 2u);
        if (r.summary) {
            char text[32] = {};
            PcItemGetText(H(), r.name, text, sizeof text);
            EXPECT_STREQ(text, "CN=New");
            QDText read;
            ASSERT_EQ(note.GetItem(QDString(r.name), &read), 0u);
            EXPECT_EQ(Text(QDString(read[0])), "CN=New");
        }
    }
}

TEST_F(ReplaceAllItemsTest, ANewValueTheSummaryRefusesLeavesTheOldItems)
{
    for (const Replacer& r : Replacers()) {
        if (!r.summary)
            continue;
        SCOPED_TRACE(r.what);
        TwoItemsOf(r.name);
        // The summary holds little room beside this one, and the old items are not in it.
        Append(H(), "Filler", TYPE_TEXT, std::string(60000, 'f'), ITEM_SUMMARY);
        ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
        const std::vector<std::string> before = Items();
        EXPECT_EQ(r.replace(note, r.name, "CN=" + std::string(5000, 'n')), QDPlatformStatus(ERR_NOT_SUMMARY));
        EXPECT_EQ(Items(), before);
        // A value the summary takes once the old items are gone goes in.
        EXPECT_NE(r.replace(note, r.name, "CN=" + std::string(3000, 'n')), QDPlatformStatus(ERR_NOT_SUMMARY));
        EXPECT_EQ(Count(r.name), 1);
    }
}

/* An old rich-text field is taken out whole, every piece, or not at all: a locked piece keeps the
 * field as it was, with its body. */
TEST_F(ReplaceAllItemsTest, AnOldRichTextFieldGoesWholeOrStays)
{
    ASSERT_EQ(note.GetNoteBody()->DeleteAllItems(), 0u);
    Append(H(), "Body", TYPE_COMPOSITE, std::string("\x01\x02\x03\x04", 4));
    Append(H(), "Body", TYPE_COMPOSITE, std::string("\x05\x06\x07\x08", 4));
    ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
    QDItem field;
    ASSERT_EQ(note.GetItem(QDString("Body"), &field), 0u);
    const std::vector<std::string> before = Items();
    BLOCKID piece = SecondValue("Body");
    ASSERT_NE(PcMemLock(piece.pool), nullptr);
    EXPECT_EQ(AddText("Body", "plain", QDITEMOPTION_REPLACE), QDPlatformStatus(ERR_MEM_LOCKED));
    PcMemUnlock(piece.pool);
    EXPECT_EQ(Items(), before);
    EXPECT_FALSE(field.IsDeleted());
    ASSERT_EQ(AddText("Body", "plain", QDITEMOPTION_REPLACE), 0u);
    EXPECT_EQ(Texts("Body"), "[plain]");
    EXPECT_TRUE(field.IsDeleted());
    EXPECT_EQ(note.GetItemCount(), 1u);
}

/* Old items of the name that are summary items themselves: a new value as large as they are goes
 * in beside a summary that holds little else, since they count no more once it stands; an empty
 * list made as a summary item with the replace option goes in beside a summary they fill. */
TEST_F(ReplaceAllItemsTest, TheOldItemsRoomInTheSummaryIsTheNewItemsToTake)
{
    auto oldSummaryItems = [&](const char* name, size_t each) {
        ASSERT_EQ(note.GetNoteBody()->DeleteAllItems(), 0u);
        Append(H(), name, TYPE_TEXT, std::string(each, 'o'), ITEM_SUMMARY);
        Append(H(), "Between", TYPE_TEXT, "between");
        Append(H(), name, TYPE_TEXT, std::string(each, 't'), ITEM_SUMMARY);
        ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
    };
    for (const Replacer& r : Replacers()) {
        if (!r.summary)
            continue;
        SCOPED_TRACE(r.what);
        // 2 x 25000 old bytes and 10000 of another: 25000 new ones fit only in the old ones' place.
        oldSummaryItems(r.name, 25000);
        Append(H(), "Filler", TYPE_TEXT, std::string(10000, 'f'), ITEM_SUMMARY);
        ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
        QDRESULT status = r.replace(note, r.name, "CN=" + std::string(25000, 'n'));
        EXPECT_NE(status, QDPlatformStatus(ERR_NOT_SUMMARY));
        EXPECT_EQ(Count(r.name), 1);
    }
    SCOPED_TRACE("an empty summary list made with the replace option");
    oldSummaryItems("Field", 31998);  // the summary full to its last byte
    QDItem first;
    ASSERT_EQ(note.GetItem(QDString("Field"), &first), 0u);
    QDText made;
    ASSERT_EQ(note.CreateItem(QDString("Field"), &made, ITEM_SUMMARY, QDITEMOPTION_REPLACE), 0u);
    EXPECT_EQ(Count("Field"), 1);
    EXPECT_EQ(made.GetCount(), 0u);
    EXPECT_TRUE(first.IsDeleted());
    EXPECT_EQ(note.GetItemCount(), 2u);
    QDNote again = SaveAndReopen(note);
    QDText stored;
    ASSERT_EQ(again.GetItem(QDString("Field"), &stored), 0u);
    EXPECT_EQ(stored.GetCount(), 0u);
    EXPECT_NE(stored.GetFlags() & ITEM_SUMMARY, 0u);
}

}  // namespace

namespace {

/* Deleting and renaming every item of a name: a later item that cannot go (its value locked by a
 * reader) leaves every item of the note, names, values and order, as it was, and the cached bodies
 * with it; unlocked, every item of the name goes or takes the new name. */
class WholeNameTest : public ReplaceAllItemsTest {
protected:
    struct Kind {
        const char* what;
        // Adds the items of "Field", with an item "Between" among them; the last item of the name
        // is the one a reader locks.
        std::function<void(WholeNameTest&)> make;
    };
    struct Operation {
        const char* what;
        std::function<QDRESULT(QDNote&)> run;
        bool renames;
    };

    static std::string Numbers(std::initializer_list<double> values)
    {
        RANGE header{(WORD)values.size(), 0};
        std::string data(sizeof header, '\0');
        void* p = data.data();
        PcOdsWrite(&p, ODS_RANGE, &header, 1);
        for (double v : values)
            data.append(reinterpret_cast<const char*>(&v), sizeof v);
        return data;
    }

    /* A rich-text value of one text record in the default font, padded to an even length. */
    static std::string TextRecord(const std::string& text)
    {
        auto le16 = [](unsigned v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
        std::string record = le16(0xFF85) + le16(8 + (unsigned)text.size()) + le16(QDFONTID_DEFAULT & 0xFFFF) +
                             le16(QDFONTID_DEFAULT >> 16) + text;
        if (record.size() & 1)
            record += '\0';
        return record;
    }

    std::string FilePath(const std::string& name)
    {
        std::string path = (temp.dir().path() / name).string();
        std::ofstream(path, std::ios::binary) << "the bytes of " << name;
        return path;
    }

    std::vector<Kind> Kinds()
    {
        return {
            {"text", [](WholeNameTest& t) {
                 Append(t.H(), "Field", TYPE_TEXT, "one");
                 Append(t.H(), "Between", TYPE_TEXT, "between");
                 Append(t.H(), "Field", TYPE_TEXT, "two");
                 Append(t.H(), "Field", TYPE_TEXT, "three");
             }},
            {"a number list", [](WholeNameTest& t) {
                 Append(t.H(), "Field", TYPE_NUMBER_RANGE, Numbers({1.5, 2.5}));
                 Append(t.H(), "Between", TYPE_TEXT, "between");
                 Append(t.H(), "Field", TYPE_NUMBER_RANGE, Numbers({3.5}));
             }},
            {"rich text of two pieces", [](WholeNameTest& t) {
                 Append(t.H(), "Between", TYPE_TEXT, "between");
                 Append(t.H(), "Field", TYPE_COMPOSITE, TextRecord("first piece"));
                 Append(t.H(), "Field", TYPE_COMPOSITE, TextRecord("second piece"));
             }},
            {"attachments", [](WholeNameTest& t) {
                 ASSERT_EQ(PcNoteAttachFile(t.H(), "Field", 5, t.FilePath("a.txt").c_str(), "a.txt", 0), 0);
                 Append(t.H(), "Between", TYPE_TEXT, "between");
                 ASSERT_EQ(PcNoteAttachFile(t.H(), "Field", 5, t.FilePath("b.txt").c_str(), "b.txt", 0), 0);
             }},
        };
    }

    static std::vector<Operation> Operations()
    {
        return {
            {"delete", [](QDNote& n) { return n.DeleteItem(QDString("Field")); }, false},
            {"rename", [](QDNote& n) { return n.RenameItem(QDString("Field"), QDString("Renamed")); }, true},
        };
    }

    /* A saved, reopened note holding only the kind's items. */
    void Make(const Kind& kind)
    {
        note = NewNote();
        kind.make(*this);
        ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
        note = SaveAndReopen(note);
    }

    /* The items of the note the test made (not those a save adds), in note order. */
    std::vector<std::string> Ours()
    {
        std::vector<std::string> ours;
        for (const std::string& item : Items())
            if (item.rfind("Field/", 0) == 0 || item.rfind("Between/", 0) == 0 || item.rfind("Renamed/", 0) == 0)
                ours.push_back(item);
        return ours;
    }

    BLOCKID LastValue(const char* name)
    {
        BLOCKID item{}, value{};
        STATUS found = PcItemInfo(H(), name, (WORD)std::strlen(name), &item, nullptr, &value, nullptr);
        EXPECT_EQ(found, NOERROR);
        for (BLOCKID next{}, v{}; found == NOERROR; item = next, value = v)
            if ((found = PcItemInfoNext(H(), item, name, (WORD)std::strlen(name), &next, nullptr, &v, nullptr)))
                break;
        return value;
    }
};

TEST_F(WholeNameTest, ALockedLaterItemLeavesTheNoteAsItWas)
{
    for (const Kind& kind : Kinds())
        for (const Operation& op : Operations()) {
            SCOPED_TRACE(std::string(kind.what) + ", " + op.what);
            ASSERT_NO_FATAL_FAILURE(Make(kind));
            const std::vector<std::string> before = Ours();
            const DWORD cached = note.GetItemCount();
            QDItem first;
            ASSERT_EQ(note.GetItem(QDString("Field"), &first), 0u);
            QDItemBody* body = first.GetItemBody();
            BLOCKID locked = LastValue("Field");
            ASSERT_NE(PcMemLock(locked.pool), nullptr);
            EXPECT_EQ(op.run(note), QDPlatformStatus(ERR_MEM_LOCKED));
            PcMemUnlock(locked.pool);
            EXPECT_EQ(Ours(), before);
            EXPECT_FALSE(first.IsDeleted());
            EXPECT_EQ(Text(first.GetName()), "Field");
            EXPECT_EQ(note.GetItemCount(), cached);
            QDItem again;
            ASSERT_EQ(note.GetItem(QDString("Field"), &again), 0u);
            EXPECT_EQ(again.GetItemBody(), body) << "the cache still stands for the items";
            QDNote reopened = SaveAndReopen(note);
            note = reopened;
            EXPECT_EQ(Ours(), before) << "as saved";
        }
}

TEST_F(WholeNameTest, UnlockedEveryItemOfTheNameGoesOrIsRenamed)
{
    for (const Kind& kind : Kinds())
        for (const Operation& op : Operations()) {
            SCOPED_TRACE(std::string(kind.what) + ", " + op.what);
            ASSERT_NO_FATAL_FAILURE(Make(kind));
            const std::vector<std::string> before = Ours();
            std::vector<std::string> expected, renamed;
            for (const std::string& item : before)
                if (item.rfind("Field/", 0) != 0)
                    expected.push_back(item);
                else if (op.renames)
                    renamed.push_back("Renamed" + item.substr(5));
            // A renamed item is appended under its new name: the items of the name follow the others.
            expected.insert(expected.end(), renamed.begin(), renamed.end());
            QDItem first;
            ASSERT_EQ(note.GetItem(QDString("Field"), &first), 0u);
            ASSERT_EQ(op.run(note), 0u);
            EXPECT_EQ(Ours(), expected);
            EXPECT_FALSE(note.HasItem(QDString("Field")));
            if (op.renames) {
                EXPECT_FALSE(first.IsDeleted());
                EXPECT_EQ(Text(first.GetName()), "Renamed");
                QDItem again;
                ASSERT_EQ(note.GetItem(QDString("Renamed"), &again), 0u);
                EXPECT_EQ(again.GetItemBody(), first.GetItemBody()) << "the body follows its item";
            } else {
                EXPECT_TRUE(first.IsDeleted());
            }
            QDNote reopened = SaveAndReopen(note);
            note = reopened;
            EXPECT_EQ(Ours(), expected) << "as saved";
        }
}

/* A rich-text field that is not deleted keeps what it shows: the delete of a later item of its
 * name that is refused does not empty it. */
TEST_F(WholeNameTest, ARefusedDeleteLeavesARichTextFieldReadable)
{
    note = NewNote();
    QDRichText field;
    ASSERT_EQ(note.CreateItem(QDString("Field"), &field, 0, QDITEMOPTION_ADD), 0u);
    ASSERT_EQ(field.Append(QDString("kept words"), 0), 0u);
    ASSERT_EQ(AddText("Field", "after", QDITEMOPTION_ADD), 0u);
    EXPECT_EQ(Text(field.GetText()), "kept words");
    BLOCKID locked = LastValue("Field");
    ASSERT_NE(PcMemLock(locked.pool), nullptr);
    EXPECT_EQ(note.DeleteItem(QDString("Field")), QDPlatformStatus(ERR_MEM_LOCKED));
    PcMemUnlock(locked.pool);
    EXPECT_FALSE(field.IsDeleted());
    EXPECT_EQ(Text(field.GetText()), "kept words") << "the field is neither emptied nor deleted";
    note = SaveAndReopen(note);
    QDItemArray fields;
    ASSERT_EQ(note.GetItems(&fields, 1), 0u);
    ASSERT_EQ(fields.GetCount(), 1u);
    QDRichText stored(fields[0]);
    EXPECT_EQ(Text(stored.GetText()), "kept words") << "as saved";
    EXPECT_EQ(Texts("Field").rfind("[after]", 0), 0u) << "the text item stays beside it";
    ASSERT_EQ(note.DeleteItem(QDString("Field")), 0u);
    EXPECT_FALSE(note.HasItem(QDString("Field")));
    EXPECT_TRUE(stored.IsDeleted());
}

/* A field with edits not yet in the note is renamed with them, or, when an item of its name is
 * locked, left as it was, edits and all. */
TEST_F(WholeNameTest, ARenamedRichTextFieldKeepsItsEdits)
{
    for (bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "a later item locked" : "unlocked");
        note = NewNote();
        QDRichText field;
        ASSERT_EQ(note.CreateItem(QDString("Field"), &field, 0, QDITEMOPTION_ADD), 0u);
        ASSERT_EQ(field.Append(QDString("edited words"), 0), 0u);
        ASSERT_EQ(AddText("Field", "after", QDITEMOPTION_ADD), 0u);
        const std::vector<std::string> before = Ours();
        BLOCKID value = LastValue("Field");
        if (locked) {
            ASSERT_NE(PcMemLock(value.pool), nullptr);
        }
        QDRESULT status = note.RenameItem(QDString("Field"), QDString("Renamed"));
        if (locked) {
            PcMemUnlock(value.pool);
            EXPECT_EQ(status, QDPlatformStatus(ERR_MEM_LOCKED));
            EXPECT_EQ(Ours(), before);
            EXPECT_EQ(Text(field.GetName()), "Field");
        } else {
            ASSERT_EQ(status, 0u);
            EXPECT_FALSE(note.HasItem(QDString("Field")));
            EXPECT_EQ(Text(field.GetName()), "Renamed");
            EXPECT_NE(Texts("Renamed").find("[after]"), std::string::npos) << "the text item is renamed too";
        }
        EXPECT_EQ(Text(field.GetText()), "edited words");
        note = SaveAndReopen(note);
        QDItemArray fields;
        ASSERT_EQ(note.GetItems(&fields, 1), 0u);
        ASSERT_EQ(fields.GetCount(), 1u);
        QDRichText stored(fields[0]);
        EXPECT_EQ(Text(stored.GetText()), "edited words") << "as saved";
        EXPECT_EQ(Text(stored.GetName()), locked ? "Field" : "Renamed");
    }
}

/* A rich-text field deleted through a handle goes whole or stays: a locked piece keeps every
 * piece and what the field shows. */
TEST_F(WholeNameTest, AFieldDeletedByItsHandleGoesWholeOrStays)
{
    note = NewNote();
    Append(H(), "Field", TYPE_COMPOSITE, TextRecord("first piece"));
    Append(H(), "Field", TYPE_COMPOSITE, TextRecord("second piece"));
    ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
    QDRichText field;
    ASSERT_EQ(note.GetItem(QDString("Field"), &field), 0u);
    EXPECT_EQ(Text(field.GetText()), "first piecesecond piece");
    const std::vector<std::string> before = Ours();
    BLOCKID locked = LastValue("Field");
    ASSERT_NE(PcMemLock(locked.pool), nullptr);
    EXPECT_EQ(note.DeleteItem(&field), QDPlatformStatus(ERR_MEM_LOCKED));
    PcMemUnlock(locked.pool);
    EXPECT_EQ(Ours(), before);
    ASSERT_FALSE(field.IsNull());
    EXPECT_EQ(Text(field.GetText()), "first piecesecond piece") << "neither emptied nor deleted";
    QDRichText other(field);
    ASSERT_EQ(note.DeleteItem(&field), 0u);
    EXPECT_TRUE(Ours().empty());
    EXPECT_TRUE(other.IsDeleted());
}

/* A replace of every item of a name whose old items are an attachment and a text item: all or
 * nothing. A refusal (a later old item locked, a new value the summary refuses) leaves the
 * attachment, its stored file and the other item as they were, bodies and all; unlocked, the new
 * item is all that is left of the name, and the attachment's file goes with its item. */
class ReplaceAttachmentTest : public WholeNameTest {
protected:
    /* "Field": the attachment a.txt, then "Between", then a text "two"; saved and reopened first
     * when `saved`. */
    void MakeWithAttachment(bool saved)
    {
        source = NewNote();  // the replaces that copy start from a note of their own
        note = NewNote();
        ASSERT_EQ(PcNoteAttachFile(H(), "Field", 5, FilePath("a.txt").c_str(), "a.txt", 0), 0);
        Append(H(), "Between", TYPE_TEXT, "between");
        Append(H(), "Field", TYPE_TEXT, "two");
        ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
        if (saved)
            note = SaveAndReopen(note);
        ASSERT_EQ(note.GetAttachment(QDString("a.txt"), &attachment), 0u);
        object = attachment.GetAttachmentBody()->GetObjectID();
        ASSERT_NE(object, 0u);
    }
    bool ObjectExists() const
    {
        return PcDbObjectSize(Handle(), object, 0xFFFF, nullptr, nullptr, nullptr) == NOERROR;
    }
    /* What the attachment that is still there gives when written out. */
    std::string Extracted(QDAttachment& from)
    {
        const std::string out = (temp.dir().path() / "out.txt").string();
        std::filesystem::remove(out);
        if (from.Detach(QDString(out.c_str())) != 0)
            return "(not written)";
        std::ifstream in(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    /* Every way of replacing "Field" but the encryption's (whose items have a name of their own),
     * and the replaces that append the new item before the old ones go: an empty rich-text field,
     * an attachment copied from another note. */
    std::vector<Replacer> AttachmentReplacers()
    {
        std::vector<Replacer> all;
        for (Replacer& r : Replacers())
            if (std::string(r.name) == "Field")
                all.push_back(std::move(r));
        all.push_back({"an empty rich-text field made with the replace option", "Field",
                       [](QDNote& n, const char* name, const std::string&) {
                           QDRichText made;
                           return n.CreateItem(QDString(name), &made, 0, QDITEMOPTION_REPLACE);
                       },
                       false});
        all.push_back({"an attachment copied from another note with the replace option", "Field",
                       [this](QDNote& n, const char* name, const std::string&) {
                           QDNote from = NewNote();
                           EXPECT_EQ(PcNoteAttachFile(from.GetNoteHandle(1), "Source", 6,
                                                      FilePath("c.txt").c_str(), "c.txt", 0),
                                     0);
                           EXPECT_EQ(from.RefreshObjectFromNoteHandle(), 0u);
                           QDItem value;
                           EXPECT_EQ(from.GetItem(QDString("Source"), &value), 0u);
                           return n.CreateItem(QDString(name), value, 0, QDITEMOPTION_REPLACE, nullptr);
                       },
                       false});
        return all;
    }

    /* The note, its items and the attachment are as MakeWithAttachment left them. */
    void ExpectAsMade(const std::vector<std::string>& before, DWORD cached)
    {
        EXPECT_EQ(Ours(), before) << "no old item gone, no new one beside them";
        EXPECT_FALSE(attachment.IsDeleted());
        EXPECT_EQ(note.GetItemCount(), cached);
        QDAttachment again;
        ASSERT_EQ(note.GetAttachment(QDString("a.txt"), &again), 0u);
        EXPECT_EQ(again.GetItemBody(), attachment.GetItemBody()) << "the cache still stands for it";
        EXPECT_TRUE(ObjectExists()) << "its stored file stays";
        EXPECT_EQ(Extracted(again), "the bytes of a.txt");
        EXPECT_EQ(Texts("Field").find("[two]") != std::string::npos, true) << "the other item stays";
    }

    QDAttachment attachment;
    DWORD object = 0;
};

TEST_F(ReplaceAttachmentTest, ALockedLaterItemKeepsTheAttachmentItsFileAndTheOtherItem)
{
    for (bool saved : {false, true})
        for (const Replacer& r : AttachmentReplacers()) {
            SCOPED_TRACE(std::string(r.what) + (saved ? ", saved first" : ", attached since the last save"));
            ASSERT_NO_FATAL_FAILURE(MakeWithAttachment(saved));
            const std::vector<std::string> before = Ours();
            const DWORD cached = note.GetItemCount();
            BLOCKID locked = LastValue("Field");
            ASSERT_NE(PcMemLock(locked.pool), nullptr);  // a reader holds the text item's value
            EXPECT_EQ(r.replace(note, "Field", "CN=New"), QDPlatformStatus(ERR_MEM_LOCKED));
            PcMemUnlock(locked.pool);
            ExpectAsMade(before, cached);
            note = SaveAndReopen(note);
            EXPECT_EQ(Ours(), before) << "as saved";
            EXPECT_TRUE(ObjectExists()) << "as saved";
        }
}

TEST_F(ReplaceAttachmentTest, ANewValueTheSummaryRefusesKeepsTheAttachmentAndItsFile)
{
    for (bool saved : {false, true})
        for (const Replacer& r : AttachmentReplacers()) {
            if (!r.summary)
                continue;
            SCOPED_TRACE(std::string(r.what) + (saved ? ", saved first" : ", attached since the last save"));
            ASSERT_NO_FATAL_FAILURE(MakeWithAttachment(saved));
            // The summary holds little room beside this one.
            Append(H(), "Filler", TYPE_TEXT, std::string(60000, 'f'), ITEM_SUMMARY);
            ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
            const std::vector<std::string> before = Ours();
            const DWORD cached = note.GetItemCount();
            EXPECT_EQ(r.replace(note, "Field", "CN=" + std::string(5000, 'n')), QDPlatformStatus(ERR_NOT_SUMMARY));
            ExpectAsMade(before, cached);
        }
}

TEST_F(ReplaceAttachmentTest, UnlockedTheNewItemIsAllThatIsLeftOfTheName)
{
    for (bool saved : {false, true})
        for (const Replacer& r : AttachmentReplacers()) {
            SCOPED_TRACE(std::string(r.what) + (saved ? ", saved first" : ", attached since the last save"));
            ASSERT_NO_FATAL_FAILURE(MakeWithAttachment(saved));
            ASSERT_EQ(r.replace(note, "Field", "CN=New"), 0u);
            const bool pieces = std::string(r.what).find("two pieces") != std::string::npos;
            EXPECT_EQ(Count("Field"), pieces ? 2 : 1);
            EXPECT_TRUE(attachment.IsDeleted());
            QDAttachment gone;
            EXPECT_NE(note.GetAttachment(QDString("a.txt"), &gone), 0u);
            EXPECT_EQ(Texts("Field").find("[two]"), std::string::npos);
            // A file nothing stored names goes at once; one the stored note names, with the save.
            if (!saved) {
                EXPECT_FALSE(ObjectExists());
            }
            note = SaveAndReopen(note);
            EXPECT_FALSE(ObjectExists()) << "as saved";
            EXPECT_EQ(Count("Field"), pieces ? 2 : 1) << "as saved";
            if (std::string(r.what).find("an attachment copied") == 0) {
                QDAttachment copy;
                ASSERT_EQ(note.GetAttachment(QDString("c.txt"), &copy), 0u);
                EXPECT_EQ(Extracted(copy), "the bytes of c.txt");
            }
        }
}

/* Deleting every item of the note is all or nothing too: a reader holding the last item's value
 * keeps every item, the attachment and its stored file included (it comes first); unlocked, no
 * item is left and the attachment's file goes with its item (with the save, when stored). */
TEST_F(ReplaceAttachmentTest, DeletingEveryItemGoesWholeOrKeepsTheAttachmentAndItsFile)
{
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "saved first" : "attached since the last save");
        ASSERT_NO_FATAL_FAILURE(MakeWithAttachment(saved));
        const std::vector<std::string> before = Ours();
        const DWORD cached = note.GetItemCount();
        BLOCKID locked = LastValue("Field");
        ASSERT_NE(PcMemLock(locked.pool), nullptr);
        EXPECT_EQ(note.DeleteAllItems(), QDPlatformStatus(ERR_MEM_LOCKED));
        PcMemUnlock(locked.pool);
        ExpectAsMade(before, cached);
        ASSERT_EQ(note.DeleteAllItems(), 0u);
        EXPECT_EQ(note.GetItemCount(), 0u);
        EXPECT_TRUE(Ours().empty());
        EXPECT_FALSE(attachment.GetItemBody()->HasValue());
        EXPECT_EQ(ObjectExists(), saved) << "the stored note names it until the save";
        note = SaveAndReopen(note);
        EXPECT_FALSE(ObjectExists()) << "as saved";
        EXPECT_TRUE(Ours().empty()) << "as saved";
    }
}

}  // namespace
