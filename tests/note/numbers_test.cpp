/*
 * numbers_test.cpp: number lists as stand-alone values and as number items of a note: the stored
 * bytes every edit leaves (also after the note is saved and reopened), pairs stored after a list,
 * and values whose counts do not fit their length.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "notefixture.h"
#include "qdnum.h"

using qdtest::NoteTest;
using qdtest::Thrown;

namespace {

// The bytes are copied as they lie in memory, so each expected value built from this has the byte
// order of the machine that runs the tests.
std::string Word(WORD w)
{
    return std::string(reinterpret_cast<const char*>(&w), 2);
}

// Raw bytes make the comparisons stricter than == on doubles: 0.0 and -0.0 would differ here.
std::string Num(double d)
{
    return std::string(reinterpret_cast<const char*>(&d), 8);
}

/* The data of a number list (after the type word): header, numbers, then pairs of numbers. */
std::string ListData(std::initializer_list<double> numbers, std::initializer_list<double> pairs = {})
{
    // The second count is of pairs, not of doubles, so pair values must be given two at a time.
    // ListData({1, 2}, {10, 11}) has the counts 2 and 1 and is 4 + 4 * 8 = 36 bytes long.
    std::string data = Word((WORD)numbers.size()) + Word((WORD)(pairs.size() / 2));
    for (double d : numbers)
        data += Num(d);
    for (double d : pairs)
        data += Num(d);
    return data;
}

std::string List(std::initializer_list<double> numbers, std::initializer_list<double> pairs = {})
{
    // With no numbers this is still six bytes, the type word and two zero counts, which differs
    // from the bare two-byte Word(TYPE_NUMBER) that an emptied single number leaves.
    return Word(TYPE_NUMBER_RANGE) + ListData(numbers, pairs);
}

std::string Single(double d)
{
    // The single form has no counts: two bytes of type and eight of number.
    return Word(TYPE_NUMBER) + Num(d);
}

std::string Bytes(const QDItem& item)
{
    // The string is copied out before the lock goes out of scope, so the pointer is used only
    // while the value is locked. The size includes the type word.
    QDItemValueLock lock(item.GetItemBody());
    return std::string(reinterpret_cast<const char*>(lock.get()), item.GetItemBody()->GetValueSize());
}

class NumbersTest : public NoteTest {
protected:
    /* A stand-alone list of the numbers. */
    static QDNumbers Make(std::initializer_list<double> numbers)
    {
        // No numbers give a handle without a body. One number gives the single form, and two or
        // more give the list form.
        QDNumbers list;
        for (double d : numbers)
            list << d;
        return list;
    }

    /* A new note holding one item "N" with the raw data, and the item bound to a handle. */
    void NoteWith(WORD type, const std::string& data, QDNumbers* numbers)
    {
        // The ASSERT macros need a function returning void, and a failure leaves only this helper,
        // not the calling test.
        note = NewNote();
        Append(note.GetNoteHandle(1), "N", type, data);
        // The item was appended through the platform handle, behind the back of the note object,
        // so the object is brought up to date before it is asked for the item.
        ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
        ASSERT_EQ(note.GetItem(QDString("N"), numbers), 0u);
        // Malformed values must pass this check too: they still bind to a numbers body, and the
        // errors come when the body is used.
        ASSERT_EQ(numbers->GetItemBody()->GetClassID(), QDCLASSID_QDNUMBERSBODY);
    }

    /* The stored value of "N" in a fresh platform handle of the saved note. */
    std::string StoredBytes(NOTEID id)
    {
        // Reading through a separate handle shows what was saved rather than what the library
        // holds in memory. The marker texts for a failure equal no expected value, so a failed
        // comparison prints the reason.
        NOTEHANDLE h = 0;
        if (PcNoteOpen(Handle(), id, 0, &h))
            return "<no note>";
        BLOCKID value{};
        DWORD length = 0;
        std::string bytes = "<no item>";
        if (PcItemInfo(h, "N", 1, nullptr, nullptr, &value, &length) == 0) {
            const char* base = static_cast<const char*>(PcMemLock(value.pool));
            // The length covers the type word, so the result compares directly with List() and
            // Single(). The bytes are copied before the pool is unlocked.
            bytes.assign(base + value.offset, length);
            PcMemUnlock(value.pool);
        }
        PcNoteClose(h);
        return bytes;
    }

    // EXPECT is used because the ASSERT macros cannot return from a function with a result.
    NOTEID SaveAndClose()
    {
        EXPECT_EQ(note.Save(), 0u);
        NOTEID id = note.GetNoteID();
        note.Close();
        return id;
    }

    // Kept in the fixture so that the note outlives NoteWith and the item a test edits still
    // belongs to an open note at the save.
    QDNote note;
};

}  // namespace

TEST_F(NumbersTest, InsertsBuildTheSingleThenTheListForm)
{
    QDNumbers list;
    // A handle without a body counts as empty, so index 0 is the only place for a first number.
    EXPECT_EQ(list.Insert(2, 1.0), QDERR_OUT_OF_RANGE);
    ASSERT_EQ(list.Insert(0, 5.0), 0u);
    EXPECT_EQ(Bytes(list), Single(5.0));
    // The value made by a first insert starts out clean.
    EXPECT_FALSE(list.GetItemBody()->IsDirty());
    ASSERT_EQ(list.Insert(1, 6.0), 0u);
    EXPECT_EQ(Bytes(list), List({5.0, 6.0}));
    ASSERT_EQ(list.Insert(0, 4.0), 0u);
    // The list is 4, 5, 6 at this point, so index 2 puts 4.5 before the 6.
    ASSERT_EQ(list.Insert(2, 4.5), 0u);
    EXPECT_EQ(Bytes(list), List({4.0, 5.0, 4.5, 6.0}));
    // Index 4, the count, would append; 5 is the first index refused.
    EXPECT_EQ(list.Insert(5, 1.0), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(list.GetCount(), 4u);
    EXPECT_DOUBLE_EQ(double(list[2]), 4.5);
}

TEST_F(NumbersTest, DeletingTheOnlyNumberLeavesTheEmptyForm)
{
    QDNumbers list = Make({7.0});
    ASSERT_EQ(list.Delete(0, 1), 0u);
    // Only the type word is left: the body still exists, but holds no number.
    EXPECT_EQ(Bytes(list), Word(TYPE_NUMBER));
    EXPECT_EQ(list.GetCount(), 0u);
    QDString text("unchanged");
    ASSERT_EQ(list.GetText(&text, QDString(", ")), 0u);
    // An empty list succeeds and clears the old text, instead of leaving it as it was.
    EXPECT_EQ(text.GetBufLength(), 0u);
    ASSERT_EQ(list.Insert(0, 3.0), 0u);
    // Refilling an emptied value gives a list of one, whereas the first insert into a handle
    // without a body gives the single form.
    EXPECT_EQ(Bytes(list), List({3.0}));
}

TEST_F(NumbersTest, DeleteChecksItsRange)
{
    // The count 0xFFFFFFFF guards the range check against overflow: 1 + 0xFFFFFFFF wraps to 0 in
    // 32 bits, and a test of that sum against the count would let it pass.
    struct Case {
        DWORD index, count;
        QDRESULT status;
        std::string after;
    } cases[] = {
        {1, 0, QDERR_INVALID_PARAMETER, List({1, 2, 3})},
        {2, 2, QDERR_OUT_OF_RANGE, List({1, 2, 3})},
        {3, 1, QDERR_OUT_OF_RANGE, List({1, 2, 3})},
        {1, 0xFFFFFFFFu, QDERR_OUT_OF_RANGE, List({1, 2, 3})},
        {1, 1, 0, List({1, 3})},
        {0, 2, 0, List({3})},
        {0, 3, 0, List({})},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, so that one delete cannot affect the next.
        QDNumbers list = Make({1, 2, 3});
        EXPECT_EQ(list.Delete(c.index, c.count), c.status) << c.index << "," << c.count;
        // The refused cases must leave all three numbers. Deleting all of them keeps the list form
        // with zero counts.
        EXPECT_EQ(Bytes(list), c.after) << c.index << "," << c.count;
    }
    EXPECT_EQ(QDNumbers().Delete(0, 1), QDERR_NO_BODY);
}

TEST_F(NumbersTest, TextSeparatesTheNumbers)
{
    QDNumbers list = Make({1, 2, 3});
    QDString text;
    ASSERT_EQ(list.GetText(&text, QDString("; ")), 0u);
    EXPECT_EQ(Text(text), "1; 2; 3");
    EXPECT_EQ(list.GetText(nullptr, QDString(",")), QDERR_NULL_POINTER);
    EXPECT_EQ(QDNumbers().GetText(&text, QDString(",")), QDERR_NO_BODY);
}

TEST_F(NumbersTest, ElementsReadAndReplaceInPlace)
{
    QDNumbers list = Make({1, 2, 3});
    // Reading needs an index below the count; index 3 is valid for Insert but not here.
    EXPECT_EQ(Thrown([&] { (void)list[3]; }), QDERR_SUBSCRIPT_RANGE);
    EXPECT_EQ(Thrown([] { (void)QDNumbers()[0]; }), QDERR_NO_BODY);
    // Clears the mark left by building the list, so that the later check can only be met by the
    // assignment.
    list.GetItemBody()->SetDirty(0);
    QDNumbersElement second = list[1];
    // The element stands for a place in the list, so assigning to it writes through to the body.
    second = 9.5;
    EXPECT_EQ(Bytes(list), List({1, 9.5, 3}));
    // Changed in place, and known to be changed: the note will save it.
    EXPECT_TRUE(list.GetItemBody()->IsDirty());
    // Copies the number from one place to the other; it does not rebind an element.
    list[0] = list[2];
    EXPECT_DOUBLE_EQ(double(list[0]), 3.0);
    // An element keeps the body alive after the handle has gone.
    QDNumbersElement kept = list[2];
    list = QDNumbers();
    EXPECT_DOUBLE_EQ(double(kept), 3.0);
}

TEST_F(NumbersTest, InsertingAnotherList)
{
    QDNumbers list = Make({1, 2});
    // A source without a body is an error, not an insert of nothing.
    EXPECT_EQ(list.Insert(1, QDNumbers()), QDERR_UNINITIALIZED_ARGUMENT);
    EXPECT_EQ(list.Insert(3, Make({5})), QDERR_OUT_OF_RANGE);
    ASSERT_EQ(list.Insert(1, Make({5})), 0u);
    EXPECT_EQ(Bytes(list), List({1, 5, 2}));
    ASSERT_EQ(list.Insert(3, Make({6, 7})), 0u);
    EXPECT_EQ(Bytes(list), List({1, 5, 2, 6, 7}));
    // The list is both source and target: five numbers become ten.
    ASSERT_EQ(list.Insert(0, list), 0u);  // read whole before it changes
    EXPECT_EQ(Bytes(list), List({1, 5, 2, 6, 7, 1, 5, 2, 6, 7}));
    // An empty value takes the other's form.
    QDNumbers empty = Make({1});
    ASSERT_EQ(empty.Delete(0, 1), 0u);
    ASSERT_EQ(empty.Insert(0, Make({8})), 0u);
    // Compare an emptied value that gets a plain number, which becomes a list of one.
    EXPECT_EQ(Bytes(empty), Single(8));
    // Ten numbers and three more make 13. The last is a copy of list[0], which is 1 whenever it is
    // read, because appending does not move the first number.
    list << Make({9}) << 10.0 << list[0];
    EXPECT_EQ(list.GetCount(), 13u);
    EXPECT_DOUBLE_EQ(double(list[12]), 1.0);
}

TEST_F(NumbersTest, SetValueAndDirtiness)
{
    QDNumbers list;
    ASSERT_EQ(list.SetValue(5.0), 0u);
    EXPECT_FALSE(list.GetItemBody()->IsDirty());
    QDNumbers copy;
    ASSERT_EQ(copy.SetValue(Make({1, 2})), 0u);
    // Setting from another list marks the new value dirty, while setting a plain number on an
    // empty handle does not.
    EXPECT_TRUE(copy.GetItemBody()->IsDirty());
    EXPECT_EQ(Bytes(copy), List({1, 2}));
    ASSERT_EQ(list.SetValue(copy), 0u);
    EXPECT_EQ(Bytes(list), List({1, 2}));
    // The numbers are copied into a body of the handle's own; the two handles do not share one.
    EXPECT_NE(list.GetItemBody(), copy.GetItemBody());
    ASSERT_EQ(list.SetValue(4.0), 0u);
    EXPECT_EQ(Bytes(list), Single(4.0));
    // A source without a body is accepted here, unlike in Insert, and leaves the target without
    // one.
    ASSERT_EQ(list.SetValue(QDNumbers()), 0u);
    EXPECT_TRUE(list.IsNull());
    ASSERT_EQ(copy.DeleteAll(), 0u);
    // DeleteAll goes back to the bare type word even from the list form, where Delete of the whole
    // range keeps the two zero counts.
    EXPECT_EQ(Bytes(copy), Word(TYPE_NUMBER));
}

TEST_F(NumbersTest, OnlyNumberItemsBind)
{
    NOTEID id = SavedNote({{"Subject", "text"}});
    QDNote other(Db(), id);
    ASSERT_EQ(other.Open(), 0u);
    QDItem item;
    ASSERT_EQ(other.GetItem(QDString("Subject"), &item), 0u);
    // Construction and assignment have no status to return and so throw; GetItem returns the same
    // error.
    EXPECT_EQ(Thrown([&] { QDNumbers bound(item); }), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    QDNumbers numbers;
    EXPECT_EQ(Thrown([&] { numbers = item; }), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    EXPECT_EQ(other.GetItem(QDString("Subject"), &numbers), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    // A null item has no type to refuse and gives a null list.
    EXPECT_TRUE(QDNumbers(QDItem()).IsNull());
}

TEST_F(NumbersTest, NoteItemEditsReadBackAfterSaveAndReopen)
{
    QDNumbers numbers;
    NoteWith(TYPE_NUMBER_RANGE, ListData({1, 2, 3}), &numbers);
    // The edits go 1, 2, 3, 4, then 2, 3, 4, then 20, 3, 4, covering an append, a delete and a
    // replacement before a single save.
    numbers << 4.0;
    ASSERT_EQ(numbers.Delete(0, 1), 0u);
    numbers[0] = 20.0;
    EXPECT_TRUE(note.IsModified());
    EXPECT_EQ(Bytes(numbers), List({20, 3, 4}));
    NOTEID id = SaveAndClose();
    EXPECT_EQ(StoredBytes(id), List({20, 3, 4}));

    QDNote reopened(Db(), id);
    ASSERT_EQ(reopened.Open(), 0u);
    QDNumbers again;
    ASSERT_EQ(reopened.GetItem(QDString("N"), &again), 0u);
    EXPECT_EQ(Bytes(again), List({20, 3, 4}));
    // A stand-alone list cut down to one number stays in list form, as DeleteChecksItsRange shows;
    // the single form is checked here in the saved bytes.
    ASSERT_EQ(again.Delete(1, 2), 0u);
    ASSERT_EQ(reopened.Save(), 0u);
    // One number is stored as a single number.
    EXPECT_EQ(StoredBytes(id), Single(20));
}

TEST_F(NumbersTest, ReplacingAnElementOfASavedNoteIsSaved)
{
    QDNumbers numbers;
    NoteWith(TYPE_NUMBER, Num(1.5), &numbers);
    // Saving and reopening first gives an unmodified note, so the later change of IsModified can
    // come only from the element.
    NOTEID id = SaveAndClose();
    QDNote reopened(Db(), id);
    ASSERT_EQ(reopened.Open(), 0u);
    // Rebinds the handle from the item of the closed note to that of the reopened one.
    ASSERT_EQ(reopened.GetItem(QDString("N"), &numbers), 0u);
    EXPECT_FALSE(reopened.IsModified());
    numbers[0] = 2.5;
    EXPECT_TRUE(reopened.IsModified());
    ASSERT_EQ(reopened.Save(), 0u);
    EXPECT_EQ(StoredBytes(id), Single(2.5));
}

TEST_F(NumbersTest, PairsStoredAfterTheListAreKept)
{
    QDNumbers numbers;
    NoteWith(TYPE_NUMBER_RANGE, ListData({1, 2}, {10, 11}), &numbers);
    // Two numbers and one pair: a pair counts as one entry.
    EXPECT_EQ(numbers.GetCount(), 3u);
    // Inserts and deletes work among the numbers; the pair stays whole behind them.
    ASSERT_EQ(numbers.Insert(2, 3.0), 0u);
    ASSERT_EQ(numbers.Insert(0, 0.5), 0u);
    // The numbers go 1, 2, 3, then 0.5, 1, 2, 3, then 0.5, 2, 3.
    ASSERT_EQ(numbers.Delete(1, 1), 0u);
    EXPECT_EQ(Bytes(numbers), List({0.5, 2, 3}, {10, 11}));
    // What would split a pair or turn it into numbers is refused, and changes nothing.
    EXPECT_EQ(numbers.Insert(4, 9.0), QDERR_INVALID_PARAMETER);
    // Appending means inserting at the count, 4, which lies behind the pair at index 3. The
    // operator reports the refusal by throwing.
    EXPECT_EQ(Thrown([&] { numbers << 9.0; }), QDERR_INVALID_PARAMETER);
    // The range would take the number at index 2 together with the pair at index 3.
    EXPECT_EQ(numbers.Delete(2, 2), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(numbers.Delete(3, 1), QDERR_INVALID_PARAMETER);
    QDNumbers plain = Make({7, 8});
    // A source that holds pairs is refused as well, even though the target has none.
    EXPECT_EQ(plain.Insert(1, numbers), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Bytes(plain), List({7, 8}));
    // Index 3 is the border between numbers and pairs, the last place where an insert is allowed.
    ASSERT_EQ(numbers.Insert(3, plain), 0u);
    EXPECT_EQ(Bytes(numbers), List({0.5, 2, 3, 7, 8}, {10, 11}));
    NOTEID id = SaveAndClose();
    EXPECT_EQ(StoredBytes(id), List({0.5, 2, 3, 7, 8}, {10, 11}));
}

TEST_F(NumbersTest, MalformedValuesAreReportedNotRead)
{
    // Each value breaks one rule. The replace calls overwrite the first word, the number count, or
    // the second, the pair count. The largest counts would need 4 + 65535 * 8 + 65535 * 16 =
    // 1572844 bytes where 12 are present.
    struct Case {
        const char* what;
        WORD type;
        std::string data;
    } cases[] = {
        {"count beyond the numbers", TYPE_NUMBER_RANGE, ListData({1, 2}).replace(0, 2, Word(3))},
        {"pairs beyond the value", TYPE_NUMBER_RANGE, ListData({1}, {2, 3}).replace(2, 2, Word(2))},
        {"header cut short", TYPE_NUMBER_RANGE, Word(1) + "x"},
        {"largest counts", TYPE_NUMBER_RANGE, Word(0xFFFF) + Word(0xFFFF) + Num(1)},
        {"single of odd length", TYPE_NUMBER, Num(1) + "xy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A body built from the data alone refuses it at once, whereas the same data in a note
        // binds and reports the error on each use.
        EXPECT_EQ(Thrown([&] { QDNumbersBody body(c.data.data(), c.type, (WORD)c.data.size()); }), QDERR_CORRUPT);

        QDNumbers numbers;
        NoteWith(c.type, c.data, &numbers);
        std::string before = Bytes(numbers);
        QDString text;
        EXPECT_EQ(numbers.GetText(&text, QDString(",")), QDERR_CORRUPT);
        EXPECT_EQ(numbers.Insert(0, 1.0), QDERR_CORRUPT);
        EXPECT_EQ(numbers.Delete(0, 1), QDERR_CORRUPT);
        EXPECT_EQ(numbers.GetNumbersBody()->Replace(0, 1.0), QDERR_CORRUPT);
        // The malformed value is refused as a source too, so its bytes do not spread to another
        // list.
        EXPECT_EQ(QDNumbers(Make({1})).Insert(0, numbers), QDERR_CORRUPT);
        EXPECT_EQ(QDNumbers().SetValue(numbers), QDERR_CORRUPT);
        EXPECT_EQ(Thrown([&] { (void)double(numbers[0]); }), QDERR_CORRUPT);
        // None of the refused calls may have altered the stored bytes.
        EXPECT_EQ(Bytes(numbers), before);
        // The next case puts a new note into the same member.
        note.Close();
    }
}
