/*
 * datetimes_test.cpp: date-time lists: the stored TYPE_TIME / TYPE_TIME_RANGE bytes after each
 * change, the placement rules that keep singles before ranges, elements, and damaged values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "qddts.h"
#include "qdnote.h"
#include "qdinter.h"
#include "qdstring.h"
#include "datadir.h"
#include "noteitem.h"
#include "thrown.h"
#include "pellum.h"

namespace {

using qdtest::Thrown;

constexpr DWORD FirstDay = 2451545;  // a plain day number; entry ids count on from it

/* Single entry `id` is the stamp of day FirstDay + id at id hours; range `id` runs from that stamp
 * to the one of id + 100. */
TIMEDATE Stamp(int id)
{
    TIMEDATE stamp;
    // The time part is in hundredths of a second, 360000 to the hour, and the id is taken modulo
    // 24 so that it stays within the day. Id 101 gives day FirstDay + 101 at 05:00, or 1800000.
    PcTimeCompose(FirstDay + (DWORD)id, 360000u * (DWORD)(id % 24), &stamp);
    return stamp;
}

QDDatetime Single(int id)
{
    return QDDatetime(Stamp(id));
}

QDDatetimeRange Range(int id)
{
    return QDDatetimeRange(TIMEDATE_PAIR{Stamp(id), Stamp(id + 100)});
}

/* An entry of a description such as "s1 s2 r1": s for a single, r for a range. */
struct Entry {
    bool range;
    int id;
};

// Splits on white space: "s1 r12" gives a single 1 and a range 12, and empty text gives no
// entries. A word not starting with r counts as a single, and its remainder must be a number, or
// std::stoi throws.
std::vector<Entry> Parse(const std::string& text)
{
    std::vector<Entry> entries;
    std::istringstream words(text);
    std::string word;
    while (words >> word)
        entries.push_back(Entry{word[0] == 'r', std::stoi(word.substr(1))});
    return entries;
}

/* A list built entry by entry (a single first entry gives the single form). */
QDDatetimes Make(const std::string& text)
{
    // Empty text leaves the list without a body. The stream operator puts an entry at the end of
    // its own group, so descriptions have to name singles before ranges to read back the same.
    QDDatetimes list;
    for (const Entry& entry : Parse(text)) {
        if (entry.range)
            list << Range(entry.id);
        else
            list << Single(entry.id);
    }
    return list;
}

/* The same, always in list form (an empty or one-single list as well). */
QDDatetimes MakeList(const std::string& text)
{
    QDDatetimes list = Make(text);
    // An empty description has produced no body. Storing a range forces the list form, and
    // deleting that range leaves a list-form value with both counts zero, since Delete does not
    // change the form.
    if (list.IsNull()) {
        EXPECT_EQ(list.SetValue(Range(99)), 0u);
        EXPECT_EQ(list.Delete(0, 1), 0u);
        return list;
    }
    // Inserting a single after the existing singles expands a one-single value to list form, and
    // deleting it again leaves the form and the original entries. Ids 98 and 99 are helpers that
    // do not stay in the result.
    DWORD at = list.GetDatetimeCount();
    EXPECT_EQ(list.Insert(at, Single(98)), 0u);
    EXPECT_EQ(list.Delete(at, 1), 0u);
    return list;
}

// Undoes Stamp by using the date part alone, so it is meaningful for stamps made by Stamp, not for
// wildcards or other special values.
int IdOf(const TIMEDATE& stamp)
{
    return (int)(PcTimeDatePart(&stamp) - FirstDay);
}

/* The entries as read back through the subscript operator, in the notation of Parse. */
std::string Describe(const QDDatetimes& list)
{
    std::string text;
    for (DWORD index = 0; index < list.GetCount(); ++index) {
        QDDatetimeRange range = list[index].GetDatetimeRange();
        const TIMEDATE_PAIR& pair = range.GetTIMEDATEPAIR();
        int id = IdOf(pair.lower);
        bool isrange = range.IsEndSet() != 0;
        // The end of a range must be the stamp day of id + 100. A wrong end puts a marker in the
        // text, so a comparison with any proper description fails and shows which entry was
        // damaged.
        if (isrange && IdOf(pair.upper) != id + 100)
            return text + " (bad end)";
        text += (text.empty() ? "" : " ") + std::string(isrange ? "r" : "s") + std::to_string(id);
    }
    return text;
}

// Returns a copy of the stored bytes, type word included, taken while the value is locked, so that
// later changes to the list cannot alter a snapshot. The list needs a body.
std::vector<BYTE> Stored(const QDDatetimes& list)
{
    QDDatetimesBody* body = list.GetDatetimesBody();
    const BYTE* value = static_cast<const BYTE*>(body->LockValuePtr());
    std::vector<BYTE> bytes(value, value + body->GetValueSize());
    body->UnlockValuePtr(0);
    return bytes;
}

// Low byte first: 0x1234 is stored as 34 12.
void PutWord(std::vector<BYTE>& out, DWORD word)
{
    out.push_back((BYTE)word);
    out.push_back((BYTE)(word >> 8));
}

void PutStamp(std::vector<BYTE>& out, const TIMEDATE& stamp)
{
    // The time half goes before the date half, each with its low word first, eight bytes in all.
    for (DWORD part : {stamp.time, stamp.date}) {
        PutWord(out, part & 0xFFFF);
        PutWord(out, part >> 16);
    }
}

/* The stored list form of a description: type word, n, m, the singles, then the ranges. */
std::vector<BYTE> ListForm(const std::string& text)
{
    // Builds the expected bytes independently of the class under test. Entries are written in the
    // order given, so the text must have its singles first. "s1 r1" takes 6 bytes of type word and
    // counts, 8 for the single and 16 for the range: 30.
    std::vector<Entry> entries = Parse(text);
    DWORD singles = 0, ranges = 0;
    for (const Entry& entry : entries)
        ++(entry.range ? ranges : singles);
    std::vector<BYTE> out;
    PutWord(out, TYPE_TIME_RANGE);
    PutWord(out, singles);
    PutWord(out, ranges);
    for (const Entry& entry : entries) {
        PutStamp(out, Stamp(entry.id));
        if (entry.range)
            PutStamp(out, Stamp(entry.id + 100));
    }
    return out;
}

// The compact form for exactly one single: type word and stamp, 10 bytes, with no counts.
std::vector<BYTE> SingleForm(int id)
{
    std::vector<BYTE> out;
    PutWord(out, TYPE_TIME);
    PutStamp(out, Stamp(id));
    return out;
}

// The single form with its entry deleted is the type word alone, two bytes. It differs from an
// empty list form, which still carries two zero counts.
std::vector<BYTE> EmptySingleForm()
{
    std::vector<BYTE> out;
    PutWord(out, TYPE_TIME);
    return out;
}

/* Overwrites the two header counts of a list-form value in place, as a damaged stored value would
 * hold them. */
void WriteHeader(const QDDatetimes& list, WORD singles, WORD ranges)
{
    QDDatetimesBody* body = list.GetDatetimesBody();
    BYTE* value = static_cast<BYTE*>(body->LockValuePtr());
    // Bytes 0 and 1 are the type word, so n lies at 2 and m at 4, low byte first. Writing through
    // the locked pointer goes around the class's checks and leaves the value size as it was, which
    // produces the mismatch the tests need.
    value[2] = (BYTE)singles;
    value[3] = (BYTE)(singles >> 8);
    value[4] = (BYTE)ranges;
    value[5] = (BYTE)(ranges >> 8);
    body->UnlockValuePtr(0);
}

// Starts the library for each test and checks for leaks at its end. The test's own lists are gone
// when TearDown runs, so any body still counted was left behind by a reference that was not
// released.
class DatetimesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QDInitializeAPI(QDAPI_LIBRARY_VERSION), 0u); }
    void TearDown() override
    {
        // Throwing is switched off first so that a test that ended early cannot pass the setting
        // on. The live count is read before the library is terminated.
        QDSetThrowAllErrors(0);
        EXPECT_EQ(QDMemoryLiveCount(), 0u) << "bodies left behind";
        EXPECT_EQ(QDTerminateAPI(), 0u);
    }
};

/* Checks the entries read back and the exact stored list form. */
#define EXPECT_LIST(list, text)                          \
    do {                                                 \
        EXPECT_EQ(Describe(list), text);                 \
        EXPECT_EQ(Stored(list), ListForm(text));         \
    } while (0)

// The arguments are empty too, which a started library reports as an uninitialised argument.
// Getting the other code here proves that the library check comes first.
TEST(DatetimesWithoutLibrary, ChangesReportNotInitialisedFirst)
{
    QDDatetimes list;
    EXPECT_EQ(list.SetValue(QDDatetime()), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(list.SetValue(QDDatetimeRange()), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(list.SetValue(QDDatetimes()), QDERR_NOT_INITIALIZED);
    EXPECT_TRUE(list.IsNull());
}

TEST_F(DatetimesTest, ListWithoutBody)
{
    QDDatetimes list;
    EXPECT_TRUE(list.IsNull());
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetDatetimeCount(), 0u);
    EXPECT_EQ(list.GetDatetimeRangeCount(), 0u);
    // Clearing a list with no body succeeds as there is nothing to do, but deleting a given entry
    // needs a body.
    EXPECT_EQ(list.DeleteAll(), 0u);
    EXPECT_EQ(list.Delete(0, 1), QDERR_NO_BODY);
    QDString text;
    EXPECT_EQ(list.GetText(&text, QDString(", ")), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { list[0]; }), QDERR_NO_BODY);
    // Without a body, 0 is the one valid position, and others give the subscript code. A list that
    // has a body reports QDERR_OUT_OF_RANGE for a position past its end.
    EXPECT_EQ(list.Insert(1, Single(1)), QDERR_SUBSCRIPT_RANGE);
    EXPECT_EQ(list.Insert(1, Range(1)), QDERR_SUBSCRIPT_RANGE);
    EXPECT_EQ(list.Insert(1, Make("s1 r1")), QDERR_SUBSCRIPT_RANGE);
    EXPECT_TRUE(list.IsNull());
    EXPECT_STREQ(list.GetClassName(), "QDDatetimes");

    // Insert at 0 and Append are SetValue.
    ASSERT_EQ(list.Insert(0, Single(1)), 0u);
    EXPECT_EQ(Stored(list), SingleForm(1));
    QDDatetimes other;
    ASSERT_EQ(other.Append(Range(2)), 0u);
    EXPECT_LIST(other, "r2");
}

// SetValue chooses the form from the argument: one date-time gives the short TYPE_TIME value, a
// complete range gives a TYPE_TIME_RANGE value with counts 0 and 1. The data type of the body has
// to follow the bytes each time.
TEST_F(DatetimesTest, SetValueWritesTheSingleOrTheOneRangeForm)
{
    QDDatetimes list;
    ASSERT_EQ(list.SetValue(Single(1)), 0u);
    EXPECT_EQ(Stored(list), SingleForm(1));
    EXPECT_EQ(list.GetDatetimesBody()->GetDataType(), TYPE_TIME);
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetDatetimeCount(), 1u);
    EXPECT_EQ(list.GetDatetimeRangeCount(), 0u);

    // With a body: each form replaces the whole value.
    ASSERT_EQ(list.SetValue(Range(2)), 0u);
    EXPECT_LIST(list, "r2");
    EXPECT_EQ(list.GetDatetimesBody()->GetDataType(), TYPE_TIME_RANGE);
    EXPECT_EQ(list.GetDatetimeCount(), 0u);
    EXPECT_EQ(list.GetDatetimeRangeCount(), 1u);

    // A range without an end is its begin, a single.
    QDDatetimeRange open(Stamp(3));
    ASSERT_EQ(list.SetValue(open), 0u);
    EXPECT_EQ(Stored(list), SingleForm(3));
    EXPECT_EQ(list.GetDatetimesBody()->GetDataType(), TYPE_TIME);
    QDDatetimes fresh;
    ASSERT_EQ(fresh.SetValue(open), 0u);
    EXPECT_EQ(Stored(fresh), SingleForm(3));

    // Nothing to store.
    EXPECT_EQ(list.SetValue(QDDatetime()), QDERR_UNINITIALIZED_ARGUMENT);
    EXPECT_EQ(list.SetValue(QDDatetimeRange()), QDERR_UNINITIALIZED_ARGUMENT);
    EXPECT_EQ(fresh.Insert(0, QDDatetime()), QDERR_UNINITIALIZED_ARGUMENT);
    QDDatetimes none;
    EXPECT_EQ(none.SetValue(QDDatetime()), QDERR_UNINITIALIZED_ARGUMENT);
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(Stored(list), SingleForm(3));

    // Special values are stored as their stamps.
    ASSERT_EQ(list.SetValue(QDDatetime(QDDATETIMESPECIAL_WILDCARD)), 0u);
    TIMEDATE wildcard;
    PcTimeConstant(TIMEDATE_WILDCARD, &wildcard);
    std::vector<BYTE> expected;
    PutWord(expected, TYPE_TIME);
    PutStamp(expected, wildcard);
    EXPECT_EQ(Stored(list), expected);
}

// Insert and SetValue treat the empty single form differently. Insert expands it to list form even
// for one single, while SetValue writes the single form again.
TEST_F(DatetimesTest, InsertIntoTheEmptySingleFormExpandsIt)
{
    QDDatetimes list = Make("s1");
    ASSERT_EQ(list.Delete(0, 1), 0u);
    ASSERT_EQ(Stored(list), EmptySingleForm());
    EXPECT_EQ(list.GetCount(), 0u);

    QDDatetimes copy;
    // The copy is taken while the value is still empty, so that both routes start from the same
    // bytes.
    ASSERT_EQ(copy.SetValue(list), 0u);
    ASSERT_EQ(list.Insert(0, Single(2)), 0u);
    EXPECT_LIST(list, "s2");
    // Type word and two counts take 6 bytes and the one stamp 8, where the single form would take
    // 10.
    EXPECT_EQ(Stored(list).size(), 14u);
    EXPECT_EQ(list.GetDatetimesBody()->GetDataType(), TYPE_TIME_RANGE);

    ASSERT_EQ(copy.SetValue(Single(3)), 0u);
    EXPECT_EQ(Stored(copy), SingleForm(3));

    // A range into the empty single form.
    QDDatetimes ranges = Make("s1");
    ASSERT_EQ(ranges.DeleteAll(), 0u);
    ASSERT_EQ(ranges.Insert(0, Range(4)), 0u);
    EXPECT_LIST(ranges, "r4");
}

// One insertion into a list-form value, with the status and the contents expected afterwards. For
// a refused insertion, result repeats the starting list, so the same check proves that nothing was
// changed.
struct InsertCase {
    const char* list;
    DWORD index;
    const char* value;  // "s<id>" or "r<id>"
    QDRESULT status;
    const char* result;  // the list afterwards (unchanged on a failure)
};

// googletest calls this to describe the parameter in a failure message; without it a struct is
// shown as raw bytes.
void PrintTo(const InsertCase& c, std::ostream* os)
{
    *os << "[" << c.list << "] insert " << c.value << " at " << c.index;
}

class InsertTest : public DatetimesTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(InsertTest, KeepsSinglesBeforeRanges)
{
    const InsertCase& c = GetParam();
    // MakeList fixes the form in advance, so the comparison with ListForm holds even for empty
    // lists and lists of one single.
    QDDatetimes list = MakeList(c.list);
    ASSERT_EQ(Describe(list), c.list);
    Entry value = Parse(c.value)[0];
    QDRESULT status = value.range ? list.Insert(c.index, Range(value.id)) : list.Insert(c.index, Single(value.id));
    EXPECT_EQ(status, c.status);
    EXPECT_LIST(list, c.result);
    EXPECT_EQ(list.GetCount(), Parse(c.result).size());
}

// Positions count the singles first, then the ranges. In "s1 s2 r1" a single may go to 0, 1 or 2
// and a range to 2 or 3, so 2, the border, suits both. A position inside the other group gives the
// code for the kind found there. A position past the count of 3 is out of range whichever kind is
// inserted, and 0xFFFFFFFF must not wrap to a valid one.
INSTANTIATE_TEST_SUITE_P(
    Placements, InsertTest,
    ::testing::Values(InsertCase{"s1 s2 r1", 2, "s7", 0, "s1 s2 s7 r1"},
                      InsertCase{"s1 s2 r1", 0, "s7", 0, "s7 s1 s2 r1"},
                      InsertCase{"s1 s2 r1", 3, "s7", QDERR_QDDATETIMES_ENTRY_AT_SPECIFIED_2, "s1 s2 r1"},
                      InsertCase{"s1 s2 r1", 1, "r7", QDERR_QDDATETIMES_ENTRY_AT_SPECIFIED, "s1 s2 r1"},
                      InsertCase{"s1 s2 r1", 2, "r7", 0, "s1 s2 r7 r1"},
                      InsertCase{"s1 s2 r1", 3, "r7", 0, "s1 s2 r1 r7"},
                      InsertCase{"s1 s2 r1", 4, "r7", QDERR_OUT_OF_RANGE, "s1 s2 r1"},
                      InsertCase{"s1 s2 r1", 4, "s7", QDERR_OUT_OF_RANGE, "s1 s2 r1"},
                      InsertCase{"s1 s2 r1", 0xFFFFFFFFu, "s7", QDERR_OUT_OF_RANGE, "s1 s2 r1"},
                      InsertCase{"r1 r2", 1, "r7", 0, "r1 r7 r2"},
                      InsertCase{"r1 r2", 0, "s7", 0, "s7 r1 r2"},
                      InsertCase{"s1 s2", 2, "s7", 0, "s1 s2 s7"},
                      InsertCase{"s1 s2", 2, "r7", 0, "s1 s2 r7"},
                      InsertCase{"", 0, "s7", 0, "s7"}));

// Shared by the insert and append tests for whole lists; other is the list added.
struct ListCase {
    const char* list;
    DWORD index;  // for Append: unused
    const char* other;
    QDRESULT status;
    const char* result;
};

void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << "[" << c.list << "] with [" << c.other << "] at " << c.index;
}

class InsertListTest : public DatetimesTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(InsertListTest, PlacesTheOtherListWhereTheOrderHolds)
{
    const ListCase& c = GetParam();
    QDDatetimes list = MakeList(c.list);
    QDDatetimes other = MakeList(c.other);
    // The source is compared byte for byte after the call, because placing its entries must not
    // consume or reorder them.
    std::vector<BYTE> otherBefore = Stored(other);
    EXPECT_EQ(list.Insert(c.index, other), c.status);
    EXPECT_LIST(list, c.result);
    EXPECT_EQ(list.GetCount(), Parse(c.result).size());
    EXPECT_EQ(Stored(other), otherBefore);
}

// The other list goes in as one block. A mixed block fits only at the border between singles and
// ranges: "s7 r7" at 2 in "s1 s2 r1" gives "s1 s2 s7 r7 r1", while 1 and 3 are refused. Singles
// alone fit from 0 up to the border, ranges alone from the border to the end, and an empty list is
// accepted without effect.
INSTANTIATE_TEST_SUITE_P(
    Placements, InsertListTest,
    ::testing::Values(ListCase{"s1 s2 r1", 2, "s7 r7", 0, "s1 s2 s7 r7 r1"},
                      ListCase{"s1 s2 r1", 1, "s7 r7", QDERR_CANNOT_INSERT_SPECIFIED_QDDATETIMES, "s1 s2 r1"},
                      ListCase{"s1 s2 r1", 3, "s7 r7", QDERR_CANNOT_INSERT_SPECIFIED_QDDATETIMES, "s1 s2 r1"},
                      ListCase{"s1 s2", 2, "s7 s8", 0, "s1 s2 s7 s8"},
                      ListCase{"s1 s2", 3, "s7 s8", QDERR_OUT_OF_RANGE, "s1 s2"},
                      ListCase{"s1 s2 r1", 0, "s7 s8", 0, "s7 s8 s1 s2 r1"},
                      ListCase{"s1 s2 r1", 3, "s7", QDERR_CANNOT_INSERT_SPECIFIED_QDDATETIMES, "s1 s2 r1"},
                      ListCase{"s1 s2 r1", 1, "r7 r8", QDERR_CANNOT_INSERT_SPECIFIED_QDDATETIMES, "s1 s2 r1"},
                      ListCase{"s1 s2 r1", 2, "r7 r8", 0, "s1 s2 r7 r8 r1"},
                      ListCase{"s1 r1 r2", 2, "r7", 0, "s1 r1 r7 r2"},
                      ListCase{"s1 r1", 1, "", 0, "s1 r1"},
                      ListCase{"", 0, "s7 r7", 0, "s7 r7"}));

// Append takes no position and, unlike Insert, may split the other list: "s7 r7" added to "s1 r1"
// lands in two places and gives "s1 s7 r1 r7". No arrangement of the two groups is therefore
// refused for its order.
class AppendListTest : public DatetimesTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(AppendListTest, SinglesFollowSinglesAndRangesFollowRanges)
{
    const ListCase& c = GetParam();
    QDDatetimes list = MakeList(c.list);
    EXPECT_EQ(list.Append(MakeList(c.other)), c.status);
    EXPECT_LIST(list, c.result);
}

INSTANTIATE_TEST_SUITE_P(Groups, AppendListTest,
                         ::testing::Values(ListCase{"s1 r1", 0, "s7 r7", 0, "s1 s7 r1 r7"},
                                           ListCase{"s1 s2 r1 r2", 0, "s7 s8 r7", 0, "s1 s2 s7 s8 r1 r2 r7"},
                                           ListCase{"s1 r1", 0, "r7", 0, "s1 r1 r7"},
                                           ListCase{"r1", 0, "s7", 0, "s7 r1"},
                                           ListCase{"s1", 0, "s7 r7", 0, "s1 s7 r7"},
                                           ListCase{"s1 r1", 0, "", 0, "s1 r1"}));

// When a whole list is added to an empty value, the form of the source decides. An empty list-form
// value thus shrinks to the single form here, whereas inserting one date-time into the same value
// keeps the list form.
TEST_F(DatetimesTest, InsertingIntoAnEmptyValueTakesTheOthersForm)
{
    QDDatetimes list = Make("s1");
    ASSERT_EQ(list.DeleteAll(), 0u);
    ASSERT_EQ(list.Append(Make("s7")), 0u);  // a single-form value stays in single form
    EXPECT_EQ(Stored(list), SingleForm(7));
    EXPECT_EQ(list.GetDatetimesBody()->GetDataType(), TYPE_TIME);

    QDDatetimes empty = MakeList("");
    ASSERT_EQ(empty.Insert(0, Make("s7")), 0u);
    EXPECT_EQ(Stored(empty), SingleForm(7));
    EXPECT_EQ(empty.GetCount(), 1u);
}

// Source and target are the same value, so the entries to be copied move while room is being made
// for them. The expected lists show each original entry exactly twice.
TEST_F(DatetimesTest, InsertingOrAppendingAListIntoItself)
{
    QDDatetimes list = MakeList("s1 s2 r1");
    ASSERT_EQ(list.Append(list), 0u);
    EXPECT_LIST(list, "s1 s2 s1 s2 r1 r1");

    QDDatetimes other = MakeList("s1 r1");
    QDDatetimes same(other);
    // One single precedes the border, so the mixed block fits at 1. Afterwards the border is at 2,
    // and position 0 is refused.
    ASSERT_EQ(other.Insert(1, same), 0u);
    EXPECT_LIST(other, "s1 s1 r1 r1");
    EXPECT_EQ(other.Insert(0, same), QDERR_CANNOT_INSERT_SPECIFIED_QDDATETIMES);

    QDDatetimes singles = MakeList("s1 s2");
    // The insertion point lies inside the source: s1 stays in front and s2 is pushed behind the
    // new block, yet the block must still be "s1 s2" as it stood before.
    ASSERT_EQ(singles.Insert(1, singles), 0u);
    EXPECT_LIST(singles, "s1 s1 s2 s2");
}

// A source with no body is an error, unlike a source that has a body with no entries, which adds
// nothing.
TEST_F(DatetimesTest, InsertingOrAppendingAListWithoutABody)
{
    QDDatetimes list = MakeList("s1 r1");
    QDDatetimes none;
    EXPECT_EQ(list.Insert(0, none), QDERR_UNINITIALIZED_ARGUMENT);
    EXPECT_EQ(list.Append(none), QDERR_UNINITIALIZED_ARGUMENT);
    EXPECT_LIST(list, "s1 r1");
}

TEST_F(DatetimesTest, AValueThatWasLetGo)
{
    // Closing the body lets go of its value, as closing a note does for its items.
    QDDatetimes closed = MakeList("s1 r1");
    // The element is taken before the body is closed, as it has to refer to an entry that exists.
    QDDatetimesElement element = closed[0];
    ASSERT_EQ(closed.GetDatetimesBody()->Close(), 0u);
    EXPECT_EQ(closed.GetCount(), 0u);
    EXPECT_EQ(closed.GetDatetimeCount(), 0u);
    // The braces run all nine calls in order before the loop looks at the first status, so each
    // call meets a body that has already lost its value.
    for (QDRESULT status : {closed.SetValue(Single(2)), closed.SetValue(Range(2)), closed.Insert(0, Single(2)),
                            closed.Insert(0, Range(2)), closed.Insert(0, MakeList("s2")), closed.Append(Range(2)),
                            closed.Append(MakeList("s2")), closed.Delete(0, 1),
                            closed.GetDatetimesBody()->Replace(0, Single(2))})
        EXPECT_EQ(status, QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    EXPECT_EQ(Thrown([&] { QDDatetime value = element; }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    QDString text("unchanged");
    // Text of a closed list is a success with an empty result, and the earlier contents of the
    // string are cleared. A list with no body returns an error instead.
    ASSERT_EQ(closed.GetText(&text, QDString(", ")), 0u);
    EXPECT_EQ(text.GetLength(), 0u);

    // As the other list.
    QDDatetimes list = MakeList("s1 r1");
    // Used as a source, a closed list is reported as a bad parameter by Insert and Append, but
    // SetValue passes on the item's own status. In each case the target keeps its entries.
    EXPECT_EQ(list.Insert(0, closed), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(list.Append(closed), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(list.SetValue(closed), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    EXPECT_LIST(list, "s1 r1");
}

TEST_F(DatetimesTest, AppendOfARangeWithoutAnEndAddsALastSingle)
{
    QDDatetimes list = MakeList("s1 r1");
    // Without an end the range counts as a single, so it goes behind s1 and in front of the
    // ranges, not to the end of the list.
    ASSERT_EQ(list.Append(QDDatetimeRange(Stamp(7))), 0u);
    EXPECT_LIST(list, "s1 s7 r1");
    ASSERT_EQ(list.Append(Range(8)), 0u);
    EXPECT_LIST(list, "s1 s7 r1 r8");
    EXPECT_EQ(list.Append(QDDatetimeRange()), QDERR_UNINITIALIZED_ARGUMENT);
}

TEST_F(DatetimesTest, StreamOperatorsPlaceEachKindAtTheEndOfItsGroup)
{
    QDDatetimes list = MakeList("s1 r1");
    list << Single(2) << Range(2);
    EXPECT_LIST(list, "s1 s2 r1 r2");
    list << MakeList("s3 r3");
    EXPECT_LIST(list, "s1 s2 s3 r1 r2 r3");

    QDDatetimes source = MakeList("s4 r4");
    // An element keeps the kind of its entry: source[1] joins the ranges although it is streamed
    // first, and source[0] joins the singles.
    list << source[1] << source[0];
    EXPECT_LIST(list, "s1 s2 s3 s4 r1 r2 r3 r4");

    // Every failure is thrown, also with throw-all-errors off.
    EXPECT_EQ(Thrown([&] { list << QDDatetime(); }), QDERR_UNINITIALIZED_ARGUMENT);
    EXPECT_EQ(Thrown([&] { list << QDDatetimes(); }), QDERR_UNINITIALIZED_ARGUMENT);

    QDDatetimes fresh;
    fresh << Single(5);
    EXPECT_EQ(Stored(fresh), SingleForm(5));
}

// One deletion of count entries starting at index, with the status and the contents expected
// afterwards; a refused deletion repeats the starting list.
struct DeleteCase {
    const char* list;
    DWORD index;
    DWORD count;
    QDRESULT status;
    const char* result;
};

void PrintTo(const DeleteCase& c, std::ostream* os)
{
    *os << "[" << c.list << "] delete " << c.count << " at " << c.index;
}

class DeleteTest : public DatetimesTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, RemovesSinglesAndRangesAndKeepsTheListForm)
{
    const DeleteCase& c = GetParam();
    QDDatetimes list = MakeList(c.list);
    EXPECT_EQ(list.Delete(c.index, c.count), c.status);
    EXPECT_LIST(list, c.result);
    EXPECT_EQ(list.GetCount(), Parse(c.result).size());
}

// A span may cross the border between the groups: two entries from 1 in "s1 s2 r1 r2" are s2 and
// r1, leaving "s1 r2". A span that runs past the end is refused whole, not shortened. With index 1
// and count 0xFFFFFFFF a 32-bit sum would wrap to 0, so that case catches a check that simply adds
// the two. A count of zero is an invalid parameter.
INSTANTIATE_TEST_SUITE_P(
    Spans, DeleteTest,
    ::testing::Values(DeleteCase{"s1 s2 r1 r2", 1, 2, 0, "s1 r2"},
                      DeleteCase{"s1 s2 r1 r2", 0, 2, 0, "r1 r2"},
                      DeleteCase{"s1 s2 r1 r2", 2, 2, 0, "s1 s2"},
                      DeleteCase{"s1 s2 r1 r2", 0, 4, 0, ""},
                      DeleteCase{"s1 s2 r1 r2", 3, 1, 0, "s1 s2 r1"},
                      DeleteCase{"s1 s2 r1 r2", 3, 2, QDERR_OUT_OF_RANGE, "s1 s2 r1 r2"},
                      DeleteCase{"s1 s2 r1 r2", 4, 1, QDERR_OUT_OF_RANGE, "s1 s2 r1 r2"},
                      DeleteCase{"s1 s2 r1 r2", 1, 0xFFFFFFFFu, QDERR_OUT_OF_RANGE, "s1 s2 r1 r2"},
                      DeleteCase{"s1 s2 r1 r2", 1, 0, QDERR_INVALID_PARAMETER, "s1 s2 r1 r2"},
                      DeleteCase{"", 0, 1, QDERR_OUT_OF_RANGE, ""}));

TEST_F(DatetimesTest, DeleteShortensTheValueAndTheSingleFormBecomesEmpty)
{
    QDDatetimes list = MakeList("s1 s2 r1 r2");
    size_t before = Stored(list).size();
    ASSERT_EQ(list.Delete(1, 2), 0u);
    // The span holds one single of 8 bytes and one range of 16.
    EXPECT_EQ(Stored(list).size(), before - 24);
    EXPECT_EQ(list.GetDatetimeCount(), 1u);
    EXPECT_EQ(list.GetDatetimeRangeCount(), 1u);

    QDDatetimes single = Make("s1");
    ASSERT_EQ(single.Delete(0, 1), 0u);
    // The single form has no counts to set to zero, so removing its entry cuts the value down to
    // the type word.
    EXPECT_EQ(Stored(single), EmptySingleForm());
    EXPECT_EQ(single.GetCount(), 0u);
    EXPECT_EQ(single.Delete(0, 1), QDERR_OUT_OF_RANGE);
}

// DeleteAll resets the value to the single form, while deleting all entries through Delete keeps
// the list form with zero counts.
TEST_F(DatetimesTest, DeleteAllLeavesTheEmptySingleForm)
{
    QDDatetimes list = MakeList("s1 r1");
    ASSERT_EQ(list.DeleteAll(), 0u);
    EXPECT_EQ(Stored(list), EmptySingleForm());
    EXPECT_EQ(list.GetDatetimesBody()->GetDataType(), TYPE_TIME);
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST_F(DatetimesTest, ElementsReadAndReplaceEntriesOfTheirKind)
{
    QDDatetimes list = MakeList("s1 s2 r1");
    EXPECT_EQ(list.GetDatetimeCount(), 2u);
    EXPECT_EQ(list.GetDatetimeRangeCount(), 1u);

    // A single reads as a range with no end set, which is how a caller can tell the kinds apart
    // through one type.
    QDDatetimeRange single = list[0].GetDatetimeRange();
    EXPECT_TRUE(single.IsBeginSet());
    EXPECT_FALSE(single.IsEndSet());
    QDDatetimeRange range = list[2];
    EXPECT_TRUE(range.IsBeginSet());
    EXPECT_TRUE(range.IsEndSet());
    EXPECT_EQ(IdOf(range.GetTIMEDATEPAIR().upper), 101);
    QDDatetime begin = list[2];  // a range reads as its begin
    EXPECT_EQ(IdOf(begin.GetTIMEDATE()), 1);
    // Reading a single into a range that already had an end must clear that end.
    range = list[1];
    EXPECT_FALSE(range.IsEndSet());

    list[1] = Single(7);
    list[2] = Range(8);
    list[0] = QDDatetimeRange(Stamp(9));  // a range without an end replaces a single
    EXPECT_LIST(list, "s9 s7 r8");

    // An entry never changes its kind.
    EXPECT_EQ(Thrown([&] { list[0] = Range(5); }), QDERR_QDDATETIMES_ENTRY_AT_SPECIFIED);
    EXPECT_EQ(Thrown([&] { list[2] = Single(5); }), QDERR_QDDATETIMES_ENTRY_AT_SPECIFIED_2);
    EXPECT_EQ(Thrown([&] { list[2] = QDDatetimeRange(Stamp(5)); }), QDERR_QDDATETIMES_ENTRY_AT_SPECIFIED_2);
    EXPECT_EQ(Thrown([&] { list[0] = QDDatetime(); }), QDERR_UNINITIALIZED_ARGUMENT);
    EXPECT_LIST(list, "s9 s7 r8");

    QDDatetimesBody* body = list.GetDatetimesBody();
    // The body's Replace checks its index on its own and uses a different code from the list's
    // subscript operator.
    EXPECT_EQ(body->Replace(3, Single(5)), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(body->Replace(3, Range(5)), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(Thrown([&] { list[3]; }), QDERR_SUBSCRIPT_RANGE);
    EXPECT_EQ(Thrown([&] { list[0xFFFFFFFFu]; }), QDERR_SUBSCRIPT_RANGE);
}

TEST_F(DatetimesTest, ElementsOutliveTheirHandleAndSeeLaterDeletes)
{
    QDDatetimes list = MakeList("s1 r1");
    QDDatetimesBody* body = list.GetDatetimesBody();
    QDDatetimesElement last = list[1];
    QDDatetimesElement copy(last);
    // The list handle and the two elements hold one reference each.
    EXPECT_EQ(body->RefCount, 3u);
    // This drops the list's own reference. The raw pointer `body` stays usable below because the
    // two elements still hold theirs.
    list.DeleteBody();
    EXPECT_EQ(body->RefCount, 2u);
    EXPECT_TRUE(QDDatetimeRange(copy).IsEndSet());

    // The index is checked only when the element is made.
    ASSERT_EQ(body->Delete(0, 1), 0u);
    EXPECT_EQ(Thrown([&] { QDDatetime value = last; }), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(Thrown([&] { last.GetDatetimeRange(); }), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(Thrown([&] { last = Single(2); }), QDERR_OUT_OF_RANGE);
    // Direct construction treats an index past the end or a null body as a failed assertion.
    EXPECT_EQ(Thrown([&] { QDDatetimesElement(body, 1); }), QDERR_ASSERTION_FAILED);
    EXPECT_EQ(Thrown([&] { QDDatetimesElement(nullptr, 0); }), QDERR_ASSERTION_FAILED);
}

TEST_F(DatetimesTest, HandlesShareOnlyDatetimeBodies)
{
    QDDatetimes list = MakeList("s1 r1");
    QDItem item(list);
    QDDatetimes shared(item);
    EXPECT_EQ(shared.GetDatetimesBody(), list.GetDatetimesBody());
    // The list, the plain item and the second list each hold a reference to the one body.
    EXPECT_EQ(list.GetDatetimesBody()->RefCount, 3u);

    static const BYTE text[] = {0x00, 0x05, 'a', 'b'};
    QDItem other;
    other.Assign(nullptr, new QDItemBody(text, TYPE_TEXT, (WORD)sizeof text));
    EXPECT_EQ(Thrown([&] { QDDatetimes wrong(other); }), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    // The type is checked before the old body is given up, so the refused assignment leaves the
    // handle bound as before.
    EXPECT_EQ(Thrown([&] { shared = other; }), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    EXPECT_EQ(shared.GetDatetimesBody(), list.GetDatetimesBody());

    QDItem empty;
    // An item with no body has no type to object to: assigning it unbinds the handle.
    shared = empty;
    EXPECT_TRUE(shared.IsNull());
    QDDatetimes fromEmpty(empty);
    EXPECT_TRUE(fromEmpty.IsNull());
    shared = list;
    // Self-assignment must not release the body before taking it again.
    shared = shared;
    EXPECT_EQ(shared.GetDatetimesBody(), list.GetDatetimesBody());
}

// SetValue copies the entries, where assignment with = shares the body.
TEST_F(DatetimesTest, SetValueFromAnotherList)
{
    QDDatetimes source = MakeList("s1 r1");

    // Without a body of its own: an independent stand-alone copy, marked changed.
    QDDatetimes copy;
    ASSERT_EQ(copy.SetValue(source), 0u);
    EXPECT_NE(copy.GetDatetimesBody(), source.GetDatetimesBody());
    EXPECT_TRUE(copy.GetDatetimesBody()->IsChanged());
    EXPECT_LIST(copy, "s1 r1");
    // A change to the copy must not show up in the source.
    copy << Single(2);
    EXPECT_LIST(source, "s1 r1");

    // With one: the value is copied into it.
    QDDatetimes target = MakeList("s5");
    QDDatetimesBody* body = target.GetDatetimesBody();
    ASSERT_EQ(target.SetValue(source), 0u);
    // The body stays the same object and takes on the new bytes, so other handles on it see the
    // new value. That differs from SetValue on a list with no body, which makes a new one.
    EXPECT_EQ(target.GetDatetimesBody(), body);
    EXPECT_LIST(target, "s1 r1");
    EXPECT_EQ(target.GetCount(), 2u);
    ASSERT_EQ(target.SetValue(target), 0u);
    EXPECT_LIST(target, "s1 r1");

    // An empty other unbinds this handle and leaves the value it showed alone.
    QDDatetimes viewer(target);
    ASSERT_EQ(target.SetValue(QDDatetimes()), 0u);
    EXPECT_TRUE(target.IsNull());
    EXPECT_LIST(viewer, "s1 r1");
}

TEST_F(DatetimesTest, GetTextJoinsTheEntriesWithTheSeparator)
{
    QDDatetimes list = MakeList("s1 r1");
    QDString single, range;
    ASSERT_EQ(QDDatetimeRange(Stamp(1)).GetText(&single, nullptr, nullptr), 0u);
    ASSERT_EQ(Range(1).GetText(&range, nullptr, nullptr), 0u);
    ASSERT_GT(single.GetLength(), 0u);
    ASSERT_GT(range.GetLength(), single.GetLength());
    // The expected text is put together from the separately formatted entries, so the test does
    // not depend on the date format in force.
    QDString expected = single;
    expected += QDString(", ");
    expected += range;

    // The earlier contents show that GetText replaces the string and does not append to it.
    QDString text("unchanged");
    ASSERT_EQ(list.GetText(&text, QDString(", ")), 0u);
    EXPECT_STREQ(text.GetBuf(), expected.GetBuf());

    QDDatetimeFormat format;
    ASSERT_EQ(format.SetTimeFormat(QDTIMEFORMAT_HOUR), 0u);
    QDString formatted, first;
    ASSERT_EQ(QDDatetimeRange(Stamp(1)).GetText(&first, &format, nullptr), 0u);
    ASSERT_EQ(list.GetDatetimesBody()->GetText(&formatted, &format, nullptr, QDString("; ")), 0u);
    // rfind with position 0 can match only at the start, so this checks that the text begins with
    // the first entry in the chosen format.
    EXPECT_EQ(std::string(formatted.GetBuf()).rfind(first.GetBuf(), 0), 0u);

    // International settings that belong to no session are refused by the entries' formatting.
    QDInternational sessionless;
    text = QDString("unchanged");
    EXPECT_EQ(list.GetText(format, sessionless, &text, QDString(", ")), QDERR_UNINITIALIZED_ARGUMENT);
    // The refusal comes from formatting an entry, and the caller's string must not have been
    // touched by then.
    EXPECT_STREQ(text.GetBuf(), "unchanged");

    QDDatetimes empty = MakeList("");
    ASSERT_EQ(empty.GetText(&text, QDString(", ")), 0u);
    EXPECT_EQ(text.GetLength(), 0u);

    EXPECT_EQ(list.GetText(nullptr, QDString(", ")), QDERR_NULL_POINTER);
}

/* A damaged stored value: counts that claim more entries than the value holds. */
struct DamageCase {
    WORD singles;
    WORD ranges;
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << "header n " << c.singles << " m " << c.ranges;
}

class DamagedValueTest : public DatetimesTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedValueTest, CountsBeyondTheValueAreReportedNeverRead)
{
    QDDatetimes list = MakeList("s1 r1");
    // The element is taken while the counts are still right, so that the checks below exercise its
    // own reading and writing, not the subscript's check.
    QDDatetimesElement range = list[1];
    WriteHeader(list, GetParam().singles, GetParam().ranges);
    // The snapshot is compared again after the refused calls, which must not have written to the
    // value, not even to its counts.
    std::vector<BYTE> damaged = Stored(list);

    EXPECT_EQ(Thrown([&] { list.GetDatetimeCount(); }), QDERR_CORRUPT);
    EXPECT_EQ(Thrown([&] { list.GetDatetimeRangeCount(); }), QDERR_CORRUPT);
    EXPECT_EQ(Thrown([&] { range.GetDatetimeRange(); }), QDERR_CORRUPT);
    EXPECT_EQ(Thrown([&] { QDDatetime value = range; }), QDERR_CORRUPT);
    EXPECT_EQ(Thrown([&] { range = Range(3); }), QDERR_CORRUPT);
    EXPECT_EQ(list.Insert(0, Single(3)), QDERR_CORRUPT);
    EXPECT_EQ(list.Insert(1, Range(3)), QDERR_CORRUPT);
    EXPECT_EQ(list.Insert(0, MakeList("s3")), QDERR_CORRUPT);
    EXPECT_EQ(list.Append(Range(3)), QDERR_CORRUPT);
    EXPECT_EQ(list.Append(MakeList("s3 r3")), QDERR_CORRUPT);
    EXPECT_EQ(list.Delete(0, 1), QDERR_CORRUPT);
    QDString text;
    EXPECT_EQ(list.GetText(&text, QDString(", ")), QDERR_CORRUPT);
    EXPECT_EQ(Stored(list), damaged);

    // As the other list of a copy, an insertion or an append.
    QDDatetimes target = MakeList("s5 r5");
    EXPECT_EQ(target.Insert(1, list), QDERR_CORRUPT);
    EXPECT_EQ(target.Append(list), QDERR_CORRUPT);
    EXPECT_LIST(target, "s5 r5");
    EXPECT_EQ(target.SetValue(list), QDERR_CORRUPT);
    EXPECT_LIST(target, "s5 r5");
    QDDatetimes copy;
    EXPECT_EQ(copy.SetValue(list), QDERR_CORRUPT);
    EXPECT_TRUE(copy.IsNull());

    // Whole-value replacement needs no entry and mends it.
    ASSERT_EQ(list.SetValue(Range(4)), 0u);
    EXPECT_LIST(list, "r4");
}

// "s1 r1" stores 30 bytes, and each pair asks for more: {4, 0} needs 6 + 4 * 8 = 38. A pair such
// as {3, 0} would fit the 30 bytes exactly and could not be told from a good value. Two counts of
// 0xFFFF need 1572846 bytes, which would pass a check done in 16 bits only by losing the high
// part.
INSTANTIATE_TEST_SUITE_P(Headers, DamagedValueTest,
                         ::testing::Values(DamageCase{2, 1}, DamageCase{1, 2}, DamageCase{4, 0}, DamageCase{0, 2},
                                           DamageCase{0xFFFF, 0xFFFF}, DamageCase{0, 0xFFFF}));

TEST_F(DatetimesTest, DamagedValuesOfEveryShape)
{
    // A single-form value too short for its stamp.
    QDDatetimes truncated = Make("s1");
    // Six bytes are the type word and half a stamp.
    ASSERT_EQ(truncated.GetDatetimesBody()->ResizeValue(6), 0u);
    EXPECT_EQ(Thrown([&] { truncated.GetDatetimeCount(); }), QDERR_CORRUPT);
    EXPECT_EQ(truncated.Insert(0, Single(2)), QDERR_CORRUPT);
    EXPECT_EQ(truncated.Delete(0, 1), QDERR_CORRUPT);

    // A list-form value too short for its header.
    QDDatetimes header = MakeList("s1");
    // Four bytes hold the type word and the count of singles, but not the count of ranges.
    ASSERT_EQ(header.GetDatetimesBody()->ResizeValue(4), 0u);
    EXPECT_EQ(header.Append(Range(2)), QDERR_CORRUPT);

    // A stand-alone value built from damaged bytes is refused.
    static const BYTE counts[] = {0x02, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};  // n = 2, one stamp
    // The constructor takes the bytes without the type word, which is passed separately. The
    // counts ask for 4 + 2 * 8 = 20 bytes and 12 are given.
    EXPECT_EQ(Thrown([] { QDDatetimesBody body(counts, TYPE_TIME_RANGE, sizeof counts); }), QDERR_CORRUPT);
    EXPECT_EQ(Thrown([] { QDDatetimesBody body(counts, TYPE_TIME_RANGE, 3); }), QDERR_CORRUPT);
    EXPECT_EQ(Thrown([] { QDDatetimesBody body(counts, TYPE_TIME, 4); }), QDERR_CORRUPT);
    // A type that is not a date-time type is a failed assertion, while wrong contents under a
    // proper type are reported as corrupt.
    EXPECT_EQ(Thrown([] { QDDatetimesBody body(counts, TYPE_TEXT, 4); }), QDERR_ASSERTION_FAILED);
    EXPECT_EQ(Thrown([] { QDDatetimesBody body(nullptr, TYPE_TIME, 0xFFFF); }), QDERR_INVALID_PARAMETER);
    // Skipping the four bytes of counts leaves exactly one stamp, the right size for the single
    // form.
    QDDatetimesBody ok(counts + 4, TYPE_TIME, 8);
    EXPECT_EQ(ok.GetCount(), 1u);
}

// CompactOrExpand rewrites two cases: a list form with one single becomes the single form, and an
// empty single form becomes an empty list. The change flag is clear after the first.
TEST_F(DatetimesTest, SaveCompactsOneSingleAndExpandsTheEmptySingleForm)
{
    QDDatetimes one = MakeList("s1");
    ASSERT_EQ(one.GetDatetimesBody()->CompactOrExpand(), 0u);
    EXPECT_EQ(Stored(one), SingleForm(1));
    EXPECT_EQ(one.GetDatetimesBody()->GetDataType(), TYPE_TIME);
    EXPECT_EQ(one.GetCount(), 1u);
    EXPECT_FALSE(one.GetDatetimesBody()->IsChanged());

    QDDatetimes kept = MakeList("s1");
    // This setting keeps a list of one single in list form.
    kept.SetExpandOnSave(1);
    ASSERT_EQ(kept.GetDatetimesBody()->CompactOrExpand(), 0u);
    EXPECT_LIST(kept, "s1");

    QDDatetimes empty = Make("s1");
    ASSERT_EQ(empty.Delete(0, 1), 0u);
    ASSERT_EQ(empty.GetDatetimesBody()->CompactOrExpand(), 0u);
    EXPECT_LIST(empty, "");
    EXPECT_EQ(empty.GetDatetimesBody()->GetDataType(), TYPE_TIME_RANGE);

    // A lone range, two singles, or a single with a range have no single form, so these values
    // stay as they are.
    for (const char* text : {"r1", "s1 s2", "s1 r1"}) {
        QDDatetimes list = MakeList(text);
        ASSERT_EQ(list.GetDatetimesBody()->CompactOrExpand(), 0u);
        EXPECT_LIST(list, text);
    }
}

TEST_F(DatetimesTest, AFullValueRefusesMoreAndStaysAsItWas)
{
    // 8191 singles fill a value of 65534 bytes, the largest the platform holds.
    QDDatetimes list = MakeList("s1");
    // Appending the list to itself doubles it from 1 up to 4096, where another doubling would give
    // 8192 and overshoot. The remaining 4095 entries go in one at a time.
    while (list.GetCount() * 2 <= 8191)
        ASSERT_EQ(list.Append(list), 0u);
    while (list.GetCount() < 8191)
        ASSERT_EQ(list.Insert(0, Single(2)), 0u);
    std::vector<BYTE> full = Stored(list);
    ASSERT_EQ(full.size(), 6u + 8u * 8191u);

    QDRESULT status = list.Insert(0, Single(3));
    EXPECT_NE(status, 0u);
    EXPECT_LT(status, 0x10000u);  // the platform's own status
    // A range and a whole list are refused as well, and the final comparison shows that no call
    // left half its entries behind.
    EXPECT_NE(list.Append(Range(3)), 0u);
    EXPECT_NE(list.Append(list), 0u);
    EXPECT_EQ(list.GetCount(), 8191u);
    EXPECT_EQ(list.GetDatetimeCount(), 8191u);
    EXPECT_EQ(Stored(list), full);
}

TEST_F(DatetimesTest, ThrowAllErrorsThrowsReportedStatuses)
{
    QDDatetimes list = MakeList("s1 r1");
    {
        qdtest::ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] { return list.Delete(0, 0); }), QDERR_INVALID_PARAMETER);
        EXPECT_EQ(Thrown([&] { return list.Insert(2, Single(2)); }), QDERR_QDDATETIMES_ENTRY_AT_SPECIFIED_2);
        // The setting also covers a list that has no body.
        EXPECT_EQ(Thrown([&] { return QDDatetimes().Delete(0, 1); }), QDERR_NO_BODY);
    }
    EXPECT_LIST(list, "s1 r1");
}

/* A time item of a real note: the body works on the value where the note keeps it. */
class NoteItemDatetimes : public DatetimesTest, protected qdtest::NoteItems {
protected:
    void SetUp() override
    {
        // The platform is started first, then the library on top of it, then the note is opened.
        // TearDown runs the reverse way, closing the note before the base class counts the bodies
        // still alive.
        ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);
        DatetimesTest::SetUp();
        Open("times.vdx");
    }
    void TearDown() override
    {
        Close();
        DatetimesTest::TearDown();
        PcTerm();
    }
    /* Appends the item "When" with a stored value (type word first), and an item after it. */
    void Append(const std::vector<BYTE>& value)
    {
        // The platform call takes the type separately from the data, so the first two bytes are
        // turned back into a number, low byte first, and the rest is passed from offset 2.
        WORD type = (WORD)(value[0] | value[1] << 8);
        ASSERT_EQ(PcItemAppend(note, 0, "When", 4, type, value.data() + 2, value.size() - 2), NOERROR);
        // The second item serves as a witness: a write past the end of "When" in the note could
        // show up as a change in its entries.
        std::vector<BYTE> after = ListForm("s50 s51 r50");
        ASSERT_EQ(PcItemAppend(note, 0, "After", 5, TYPE_TIME_RANGE, after.data() + 2, after.size() - 2), NOERROR);
    }
    QDDatetimes Item() { return NoteItems::Item<QDDatetimes, QDDatetimesBody>("When"); }
    std::vector<BYTE> InNote(const char* name = "When") { return NoteItems::InNote(name); }

    qdtest::TempDataDir dir;
};

TEST_F(NoteItemDatetimes, ChangesLandInTheNotesValue)
{
    Append(ListForm("s1 s2 r1"));
    QDDatetimes item = Item();
    EXPECT_TRUE(item.IsNoteItem());
    EXPECT_EQ(Describe(item), "s1 s2 r1");
    EXPECT_EQ(item.GetDatetimeCount(), 2u);

    ASSERT_EQ(item.Insert(2, Single(7)), 0u);
    // The split append puts s8 behind s7 and r8 behind r1.
    ASSERT_EQ(item.Append(MakeList("s8 r8")), 0u);
    EXPECT_EQ(InNote(), ListForm("s1 s2 s7 s8 r1 r8"));
    // Four entries from 1 are s2, s7, s8 and r1, so the span crosses from singles into ranges.
    ASSERT_EQ(item.Delete(1, 4), 0u);
    EXPECT_EQ(InNote(), ListForm("s1 r8"));
    EXPECT_TRUE(item.GetDatetimesBody()->IsChanged());
    // The value has grown and shrunk inside the note, and the item stored after it must still have
    // its bytes.
    EXPECT_EQ(InNote("After"), ListForm("s50 s51 r50"));
}

TEST_F(NoteItemDatetimes, ASingleTimeItemIsExpandedAndCompactedInTheNote)
{
    Append(SingleForm(1));
    QDDatetimes item = Item();
    // The single form has no room for a range, so the stored item changes to list form first.
    // Deleting the range does not change it back; CompactOrExpand does.
    ASSERT_EQ(item.Insert(1, Range(2)), 0u);
    EXPECT_EQ(InNote(), ListForm("s1 r2"));
    ASSERT_EQ(item.Delete(1, 1), 0u);
    EXPECT_EQ(InNote(), ListForm("s1"));
    ASSERT_EQ(item.GetDatetimesBody()->CompactOrExpand(), 0u);
    EXPECT_EQ(InNote(), SingleForm(1));
    EXPECT_EQ(Describe(item), "s1");
}

TEST_F(NoteItemDatetimes, CountsBeyondTheStoredValueAreNeverRead)
{
    // The header claims five singles and two ranges; the value holds one single. The note keeps
    // another item right behind it, which a read past the value would take for entries.
    std::vector<BYTE> damaged = ListForm("s1");
    // These are the low bytes of the two counts, n and m, in the stored form.
    damaged[2] = 5;
    damaged[4] = 2;
    Append(damaged);
    QDDatetimes item = Item();
    EXPECT_EQ(Thrown([&] { item.GetDatetimeCount(); }), QDERR_CORRUPT);
    // Index 3 lies within the seven entries the counts claim but beyond the one that is stored, so
    // trusting the counts would read bytes outside the value.
    EXPECT_EQ(Thrown([&] { item[3].GetDatetimeRange(); }), QDERR_CORRUPT);
    EXPECT_EQ(item.Insert(0, Single(2)), QDERR_CORRUPT);
    EXPECT_EQ(item.Delete(0, 1), QDERR_CORRUPT);
    QDString text;
    EXPECT_EQ(item.GetText(&text, QDString(", ")), QDERR_CORRUPT);
    QDDatetimes copy;
    EXPECT_EQ(copy.SetValue(item), QDERR_CORRUPT);
    EXPECT_EQ(InNote(), damaged);
}

}  // namespace
