/*
 * item_test.cpp: stand-alone item values: the value block and its nested lock, resizing, copying,
 * the list and single forms of time and number values, the item handle's sharing rules, and a
 * short value written through a held pointer while its block is made (read, copied into a note,
 * saved to the file and opened again).
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "notefixture.h"
#include "qddts.h"
#include "qditem.h"
#include "qdlocked.h"
#include "qdnum.h"
#include "qdtext.h"

#include "pcmem.h"
#include "pcnote.h"
#include "thrown.h"

namespace {

using Bytes = std::vector<BYTE>;

using qdtest::Thrown;

class ItemTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QDInitializeAPI(QDAPI_LIBRARY_VERSION), 0u); }
    void TearDown() override { EXPECT_EQ(QDTerminateAPI(), 0u); }

    static Bytes Value(QDItemBody* body)
    {
        QDItemValueLock lock(body);
        return Bytes(lock.get(), lock.get() + body->GetValueSize());
    }
};

/* A date-time value body, as the date-time lists build on. */
struct TimeBody : QDItemBody {
    TimeBody(const Bytes& value) : QDItemBody(value.data(), (WORD)(value[0] | value[1] << 8), (WORD)value.size()) {}
    QDCLASSID GetClassID() const override { return QDCLASSID_QDDATETIMESBODY; }
};

/* A body that must be closed before its handle lets go of it. */
struct ClosingBody : QDItemBody {
    explicit ClosingBody(int* closes) : QDItemBody(nullptr, TYPE_TEXT, (WORD)2), closes(closes) {}
    BOOL IsIsland() const override { return TRUE; }
    QDRESULT Close() override
    {
        ++*closes;
        return QDItemBody::Close();
    }
    int* closes;
};

const Bytes kStamp{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

Bytes Typed(WORD type, Bytes rest)
{
    rest.insert(rest.begin(), {(BYTE)(type & 0xFF), (BYTE)(type >> 8)});
    return rest;
}

/* A stand-alone number or time is counted as it is made: the single form by its size (none behind
 * a bare type word, one for eight bytes), the list form from its header; a single of any other
 * size is damaged and refused, as a read of its layout refuses it. */
TEST_F(ItemTest, StandAloneNumbersAndTimesAreCountedAsTheyAreMade)
{
    const BYTE eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A list's stored form: its type word (skipped below), one single and one pair counted, the
    // single's eight bytes and the pair's sixteen.
    const BYTE list[6 + 8 + 16] = {0, 0, 1, 0, 1, 0};
    const struct {
        const char* what;
        WORD length;
        const void* bytes;
        DWORD count;       // the entries counted
        QDRESULT refused;  // or the status the making throws
    } cases[] = {
        {"bare single", 0, nullptr, 0, 0},
        {"one single", 8, eight, 1, 0},
        {"a single too short", 4, eight, 0, QDERR_CORRUPT},
        {"a single too long", 9, list, 0, QDERR_CORRUPT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (WORD type : {(WORD)TYPE_NUMBER, (WORD)TYPE_TIME}) {
            SCOPED_TRACE(type);
            QDItemBody* made = nullptr;
            QDRESULT thrown = Thrown([&] {
                if (type == TYPE_NUMBER)
                    made = new QDNumbersBody(c.bytes, type, c.length);
                else
                    made = new QDDatetimesBody(c.bytes, type, c.length);
            });
            EXPECT_EQ(thrown, c.refused);
            if (!made)
                continue;
            QDItem item;
            item.Assign(nullptr, made);
            if (type == TYPE_NUMBER)
                EXPECT_EQ(QDNumbers(item).GetCount(), c.count);
            else
                EXPECT_EQ(QDDatetimes(item).GetCount(), c.count);
        }
    }
    // The list form is still read from its header: one single and one pair.
    for (WORD type : {(WORD)TYPE_NUMBER_RANGE, (WORD)TYPE_TIME_RANGE}) {
        SCOPED_TRACE(type);
        QDItem item;
        if (type == TYPE_NUMBER_RANGE)
            item.Assign(nullptr, new QDNumbersBody(list + 2, type, (WORD)(sizeof list - 2)));
        else
            item.Assign(nullptr, new QDDatetimesBody(list + 2, type, (WORD)(sizeof list - 2)));
        EXPECT_EQ(item.GetItemBody()->GetCount(), 2u);
    }
}

TEST(ItemBeforeStart, ConstructorNeedsTheLibrary)
{
    EXPECT_EQ(Thrown([] { QDItemBody body(nullptr, TYPE_TEXT, (WORD)2); }), QDERR_NOT_INITIALIZED);
}

TEST_F(ItemTest, StandAloneValueOwnsACopy)
{
    Bytes value = Typed(TYPE_TEXT, {'h', 'i'});
    QDItemBody body(value.data(), TYPE_TEXT, (WORD)value.size());
    value[2] = 'X';
    EXPECT_EQ(Value(&body), Typed(TYPE_TEXT, {'h', 'i'}));
    EXPECT_EQ(body.GetValueSize(), 4u);
    EXPECT_EQ(body.GetDataType(), TYPE_TEXT);
    EXPECT_FALSE(body.IsNoteItem());
    EXPECT_FALSE(body.IsChanged());
    EXPECT_STREQ(body.GetName(), "");
    EXPECT_EQ(body.GetValueBlockID().offset, 0);
    EXPECT_EQ(PcMemSize(body.GetValueBlockID().pool), 4u);

    EXPECT_EQ(Thrown([] { QDItemBody tooSmall(nullptr, TYPE_TEXT, (WORD)1); }), QDERR_INVALID_PARAMETER);
}

TEST_F(ItemTest, LocksNestOnOnePlatformLock)
{
    QDItemBody body(nullptr, TYPE_TEXT, (WORD)8);
    MEMHANDLE pool = body.GetValueBlockID().pool;
    void* first = body.LockValuePtr();
    EXPECT_EQ(body.LockValuePtr(), first);
    EXPECT_EQ(PcMemLockCount(pool), 1);
    body.UnlockValuePtr();
    EXPECT_EQ(PcMemLockCount(pool), 1);
    body.UnlockValuePtr();
    EXPECT_EQ(PcMemLockCount(pool), 0);
    body.UnlockValuePtr();  // not locked: nothing happens
    body.LockValuePtr();
    body.LockValuePtr();
    body.UnlockValuePtr(1);
    EXPECT_EQ(PcMemLockCount(pool), 0);
}

TEST_F(ItemTest, ResizeKeepsTheLeadingBytesAndDropsLocks)
{
    Bytes value = Typed(TYPE_TEXT, {'a', 'b', 'c'});
    QDItemBody body(value.data(), TYPE_TEXT, (WORD)value.size());
    body.LockValuePtr();
    ASSERT_EQ(body.ResizeValue(4), 0u);
    EXPECT_EQ(PcMemLockCount(body.GetValueBlockID().pool), 0);
    EXPECT_EQ(Value(&body), Typed(TYPE_TEXT, {'a', 'b'}));
    EXPECT_TRUE(body.IsChanged());

    body.SetDirty(0);
    EXPECT_EQ(body.ResizeValue(4), 0u);  // the same size only marks the change
    EXPECT_TRUE(body.IsChanged());
    EXPECT_EQ(body.ResizeValue(1), QDERR_INVALID_PARAMETER);

    // Item sizes are 16-bit: the platform refuses a larger value and the old one stays.
    EXPECT_NE(body.ResizeValue(0x10000), 0u);
    EXPECT_EQ(Value(&body), Typed(TYPE_TEXT, {'a', 'b'}));
    ASSERT_EQ(body.ResizeValue(0xFFFF), 0u);
    EXPECT_EQ(body.GetValueSize(), 0xFFFFu);
}

TEST_F(ItemTest, AClosedBodyHasNoValue)
{
    QDItemBody body(nullptr, TYPE_TEXT, (WORD)2);
    EXPECT_EQ(body.Close(), 0u);
    EXPECT_FALSE(body.HasValue());
    EXPECT_EQ(Thrown([&] { body.LockValuePtr(); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    EXPECT_EQ(Thrown([&] { body.GetValueBlockID(); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    EXPECT_EQ(body.ResizeValue(4), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    EXPECT_EQ(body.GetCount(), 0u);
}

/* Every stand-alone form is made open; its close frees what it owns and resets it whole (no type,
 * value or name), and a second close is the warning "Object is not open" and changes nothing. A
 * closed body given a value of its own again is an open value, freed with the body. */
TEST_F(ItemTest, EachFormIsMadeOpenAndClosesOnce)
{
    MEMHANDLE lent = 0;
    ASSERT_EQ(0, PcMemAlloc(0, 6, &lent));
    const Bytes text = Typed(TYPE_TEXT, {'a', 'b', 'c', 'd'});
    struct Case {
        const char* what;
        std::function<QDItemBody*()> make;
    };
    const std::vector<Case> cases = {
        {"empty", [] { return new QDItemBody(); }},
        {"a copied value", [&] { return new QDItemBody(text.data(), TYPE_TEXT, (WORD)text.size()); }},
        {"a caller's block", [&] { return new QDItemBody(BLOCKID{lent, 0}, TYPE_TEXT, 6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDItem item(c.make());
        QDItemBody* body = item.GetItemBody();
        ASSERT_TRUE(body->IsOpen());
        ASSERT_EQ(body->SetName(QDString("Named")), 0u);
        EXPECT_EQ(body->Close(), 0u);
        EXPECT_FALSE(body->IsOpen());
        EXPECT_EQ(body->GetDataType(), 0u);
        EXPECT_EQ(item.GetType(), 0u);
        EXPECT_FALSE(body->HasValue());
        EXPECT_EQ(body->GetValueSize(), 0u);
        EXPECT_STREQ(body->GetName(), "");
        EXPECT_EQ(body->Close(), QDWARN_NOT_OPEN);
        EXPECT_FALSE(body->IsOpen());
        ASSERT_EQ(body->Assign(text.data(), TYPE_TEXT, (DWORD)text.size()), 0u);
        EXPECT_TRUE(body->IsOpen());
        EXPECT_EQ(Value(body), text);
    }
    EXPECT_EQ(0, PcMemFree(lent)) << "the lent block was never the bodies' to free";
}

TEST_F(ItemTest, ErrorsAreThrownWithThrowAllErrors)
{
    QDItemBody body(nullptr, TYPE_TEXT, (WORD)2);
    QDThrowAllErrorsScope scope;
    EXPECT_EQ(Thrown([&] { (void)body.ResizeValue(1); }), QDERR_INVALID_PARAMETER);
}

/* The single and list forms of a time value, byte for byte. */
struct FormCase {
    const char* name;
    Bytes single;  // TYPE_TIME or TYPE_NUMBER
    Bytes list;    // its list form
    DWORD count;
};

void PrintTo(const FormCase& c, std::ostream* os)
{
    *os << c.name;
}

const FormCase kForms[] = {
    {"OneStamp", Typed(TYPE_TIME, kStamp), Typed(TYPE_TIME_RANGE, {1, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}), 1},
    {"EmptyTime", Typed(TYPE_TIME, {}), Typed(TYPE_TIME_RANGE, {0, 0, 0, 0}), 0},
    {"OneNumber", Typed(TYPE_NUMBER, kStamp), Typed(TYPE_NUMBER_RANGE, {1, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}), 1},
};

class ItemForms : public ItemTest, public testing::WithParamInterface<FormCase> {};

TEST_P(ItemForms, ExpandAndCompactRoundTrip)
{
    const FormCase& c = GetParam();
    TimeBody body(c.single);
    EXPECT_EQ(body.GetCount(), c.count);
    ASSERT_EQ(body.ExpandToList(), 0u);
    EXPECT_EQ(Value(&body), c.list);
    EXPECT_EQ(body.GetDataType(), (WORD)(c.list[0] | c.list[1] << 8));
    EXPECT_EQ(body.GetCount(), c.count);
    ASSERT_EQ(body.ExpandToList(), 0u);  // already a list: left alone
    EXPECT_EQ(Value(&body), c.list);

    ASSERT_EQ(body.CompactList(), 0u);
    EXPECT_EQ(Value(&body), c.count == 1 ? c.single : c.list);  // an empty list stays a list
}

INSTANTIATE_TEST_SUITE_P(Cases, ItemForms, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<FormCase>& info) { return info.param.name; });

TEST_F(ItemTest, CompactOrExpandFollowsTheExpandOnSaveFlag)
{
    TimeBody body(Typed(TYPE_TIME, kStamp));
    body.SetExpandOnSave(1);
    EXPECT_TRUE(body.IsChanged());
    ASSERT_EQ(body.CompactOrExpand(), 0u);
    EXPECT_EQ(body.GetDataType(), TYPE_TIME_RANGE);
    EXPECT_FALSE(body.IsChanged());
    body.SetExpandOnSave(0);
    ASSERT_EQ(body.CompactOrExpand(), 0u);
    EXPECT_EQ(Value(&body), Typed(TYPE_TIME, kStamp));

    TimeBody empty(Typed(TYPE_TIME, {}));  // an empty single value is saved as an empty list
    ASSERT_EQ(empty.CompactOrExpand(), 0u);
    EXPECT_EQ(Value(&empty), Typed(TYPE_TIME_RANGE, {0, 0, 0, 0}));
}

TEST_F(ItemTest, ListsOfSeveralEntriesStayLists)
{
    Bytes two = Typed(TYPE_TIME_RANGE, {2, 0, 0, 0});
    two.insert(two.end(), kStamp.begin(), kStamp.end());
    two.insert(two.end(), kStamp.begin(), kStamp.end());
    TimeBody body(two);
    EXPECT_EQ(body.GetCount(), 2u);
    ASSERT_EQ(body.CompactList(), 0u);
    EXPECT_EQ(Value(&body), two);
    ASSERT_EQ(body.DeleteAll(), 0u);
    EXPECT_EQ(Value(&body), Typed(TYPE_TIME, {}));
    EXPECT_EQ(body.GetCount(), 0u);
}

TEST_F(ItemTest, MalformedTimeValuesAreReportedNotRead)
{
    TimeBody shortStamp(Typed(TYPE_TIME, {1, 2, 3}));
    EXPECT_EQ(shortStamp.ExpandToList(), QDERR_CORRUPT);
    EXPECT_EQ(Value(&shortStamp), Typed(TYPE_TIME, {1, 2, 3}));

    TimeBody noHeader(Typed(TYPE_TIME_RANGE, {1, 0}));
    EXPECT_EQ(Thrown([&] { noHeader.GetCount(); }), QDERR_CORRUPT);
    EXPECT_EQ(noHeader.CompactList(), QDERR_CORRUPT);

    TimeBody noStamp(Typed(TYPE_TIME_RANGE, {1, 0, 0, 0, 9}));  // one entry claimed, 1 byte there
    EXPECT_EQ(noStamp.CompactList(), QDERR_CORRUPT);
}

TEST_F(ItemTest, SetValueCopiesTheWholeValue)
{
    TimeBody* source = new TimeBody(Typed(TYPE_TIME_RANGE, {1, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    QDItem other(source);
    TimeBody target(Typed(TYPE_TIME, {}));
    ASSERT_EQ(target.SetValue(other), 0u);
    EXPECT_EQ(Value(&target), Value(source));
    EXPECT_EQ(target.GetDataType(), TYPE_TIME_RANGE);
    EXPECT_EQ(target.GetCount(), 1u);
    EXPECT_TRUE(target.IsChanged());

    EXPECT_EQ(target.SetValue(QDItem()), QDERR_INVALID_PARAMETER);
    QDItem text(new QDItemBody(nullptr, TYPE_TEXT, (WORD)2));
    EXPECT_EQ(Thrown([&] { (void)target.SetValue(text); }), QDERR_ASSERTION_FAILED);  // another class of body
    source->Close();
    EXPECT_EQ(target.SetValue(other), QDERR_INVALID_PARAMETER);
}

TEST_F(ItemTest, NoteItemCallsOnAStandAloneValue)
{
    QDItemBody body(nullptr, TYPE_TEXT, (WORD)2);
    EXPECT_EQ(body.SetNoteItemValue(BLOCKID{1, 0}, 2), QDERR_OPERATION_CANNOT_PERFORMED_ITEM);
    EXPECT_EQ(body.Save(), 0u);  // nothing to write
}

TEST_F(ItemTest, ListHeaderCounts)
{
    QDItemBody body(nullptr, TYPE_TEXT, (WORD)2);
    BYTE header[4] = {};
    body.SetListEntryCount(header, 0x1234, 0xABCD);
    EXPECT_EQ(Bytes(header, header + 4), (Bytes{0x34, 0x12, 0xCD, 0xAB}));
    WORD ranges = 0;
    EXPECT_EQ(body.GetListEntryCount(header, &ranges), 0x1234);
    EXPECT_EQ(ranges, 0xABCD);
    EXPECT_EQ(body.GetListEntryCount(header, nullptr), 0x1234);
    EXPECT_EQ(Thrown([&] { body.SetListEntryCount(header, 0x10000, 0); }), QDERR_ASSERTION_FAILED);
}

TEST_F(ItemTest, HandlesShareOneBody)
{
    DWORD live = QDMemoryLiveCount();
    QDItemBody* body = new QDItemBody(nullptr, TYPE_TEXT, (WORD)2);
    QDItem first(body);
    {
        QDItem second(first);
        QDItem third;
        third = second;
        EXPECT_EQ(third.GetItemBody(), body);
        EXPECT_EQ(body->RefCount, 3u);
        third = third;
        EXPECT_EQ(body->RefCount, 3u);
    }
    EXPECT_EQ(body->RefCount, 1u);
    first.Assign(nullptr, nullptr);
    EXPECT_TRUE(first.IsNull());
    EXPECT_FALSE(first.IsNoteItem());
    EXPECT_EQ(QDMemoryLiveCount(), live);  // the body went with its last handle
}

TEST_F(ItemTest, BodiesThatMustCloseAreClosedOnRelease)
{
    int closes = 0;
    {
        QDItem item(new ClosingBody(&closes));
        item.Assign(nullptr, new ClosingBody(&closes));
        EXPECT_EQ(closes, 1);
        QDItemBody* same = item.GetItemBody();
        item = same;
        EXPECT_EQ(closes, 1) << "its own body again: nothing is closed";
        item = new ClosingBody(&closes);
        EXPECT_EQ(closes, 2);
    }
    EXPECT_EQ(closes, 3);
}

TEST_F(ItemTest, ExpandOnSaveThroughTheHandle)
{
    QDItem empty;
    EXPECT_EQ(Thrown([&] { empty.SetExpandOnSave(1); }), QDERR_NO_BODY);
    QDItem item(new QDItemBody(nullptr, TYPE_TEXT, (WORD)2));
    item.SetExpandOnSave(1);
    EXPECT_TRUE(item.GetItemBody()->GetExpandOnSave());
    EXPECT_TRUE(item.GetItemBody()->IsChanged());
}

}  // namespace

namespace {

TEST_F(ItemTest, ValueOverACallersBlockIsReadButNeverFreed)
{
    MEMHANDLE handle = 0;
    ASSERT_EQ(0, PcMemAlloc(0, 6, &handle));
    BYTE* p = static_cast<BYTE*>(PcMemLock(handle));
    const Bytes value = Typed(TYPE_TEXT, {'a', 'b', 'c', 'd'});
    std::copy(value.begin(), value.end(), p);
    PcMemUnlock(handle);
    {
        QDItemBody* body = new QDItemBody(BLOCKID{handle, 0}, QDITEMTYPE_OLE_OBJECT, 6);
        QDItem item;
        item = body;
        EXPECT_EQ(1u, body->GetDataType()) << "the low half of the item type";
        EXPECT_EQ(0u, body->GetFlags());
        EXPECT_EQ(value, Value(body));
        EXPECT_EQ(0u, body->SetName(QDString("Named")));
        EXPECT_STREQ("Named", body->GetName());
        EXPECT_EQ(QDERR_INVALID_PARAMETER, Thrown([&] { QDItemBody(BLOCKID{handle, 0}, TYPE_TEXT, 1); }));
    }
    // The body has gone; the block is still the caller's, whole.
    p = static_cast<BYTE*>(PcMemLock(handle));
    EXPECT_EQ(value, Bytes(p, p + 6));
    PcMemUnlock(handle);
    EXPECT_EQ(0, PcMemFree(handle));
}

TEST(ItemTypes, SingleAndListFormsMapToOneTypeAndUnmapToTheLowHalf)
{
    struct Case {
        WORD datatype;
        QDCLASSID body;
        QDITEMTYPE mapped;
    } cases[] = {
        {TYPE_TEXT, QDCLASSID_QDTEXTBODY, TYPE_TEXT_LIST},     {TYPE_TEXT_LIST, QDCLASSID_QDITEMBODY, TYPE_TEXT_LIST},
        {TYPE_NUMBER, QDCLASSID_QDITEMBODY, TYPE_NUMBER_RANGE}, {TYPE_TIME, QDCLASSID_QDITEMBODY, TYPE_TIME_RANGE},
        {TYPE_COMPOSITE, QDCLASSID_QDRICHTEXTBODY, 1},          {TYPE_COMPOSITE, QDCLASSID_QDOLEOBJECTBODY, QDITEMTYPE_OLE_OBJECT},
        {TYPE_COMPOSITE, QDCLASSID_QDFONTTABLEBODY, QDITEMTYPE_FONT_TABLE},
        {TYPE_COMPOSITE, QDCLASSID_QDACTIONSBODY, QDITEMTYPE_ACTION_BAR},
        {TYPE_OBJECT, QDCLASSID_QDATTACHMENTBODY, TYPE_OBJECT}, {7, QDCLASSID_QDITEMBODY, 7},
        {22, QDCLASSID_QDITEMBODY, 22},                         {23, QDCLASSID_QDITEMBODY, 0},
        {24, QDCLASSID_QDITEMBODY, 24},                         {25, QDCLASSID_QDITEMBODY, 0},
        {0x0200, QDCLASSID_QDITEMBODY, 0x0200},                 {0x0700, QDCLASSID_QDITEMBODY, 0x0700},
        {0x0800, QDCLASSID_QDITEMBODY, 0},                      {0, QDCLASSID_QDITEMBODY, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.mapped, QDMapItemType(c.datatype, 0xFFFF, c.body)) << c.datatype << " " << c.body;
        WORD datatype = 0xAAAA, flags = 0xAAAA;
        QDUnmapItemType(c.mapped, &datatype, &flags);
        EXPECT_EQ((WORD)(c.mapped & 0xFFFF), datatype);
        EXPECT_EQ(0u, flags);
    }
}

/* ---- Short stand-alone values kept in the body's own room ---- */

/* A value made from a type word and its data in one step, as the text, number and time lists make
 * theirs. */
struct MadeBody : QDItemBody {
    MadeBody(WORD type, const Bytes& data) : QDItemBody(type, data.data(), (DWORD)data.size()) {}
};

Bytes Filled(size_t count, BYTE first = 'a')
{
    Bytes out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = (BYTE)(first + i % 26);
    return out;
}

/* Either side of the room's end: a block is made only for a value too long for it, or when one is
 * asked for; the bytes are the same whichever way they are held. */
TEST_F(ItemTest, ShortValuesNeedNoBlockUntilOneIsAskedFor)
{
    const size_t room = 192 - 2;
    for (size_t length : {size_t(0), size_t(1), room - 1, room, room + 1, size_t(700)}) {
        SCOPED_TRACE(length);
        Bytes data = Filled(length);
        DWORD before = PcMemHandlesInUse();
        MadeBody body(TYPE_TEXT, data);
        EXPECT_EQ(PcMemHandlesInUse() - before, length <= room ? 0u : 1u);
        EXPECT_EQ(Value(&body), Typed(TYPE_TEXT, data));
        BLOCKID block = body.GetValueBlockID();
        EXPECT_EQ(PcMemHandlesInUse() - before, 1u);
        ASSERT_NE(block.pool, NULLHANDLE);
        {
            QDLockedBlock locked(block.pool);
            EXPECT_EQ(Bytes(locked.As<BYTE>(), locked.As<BYTE>() + body.GetValueSize()), Typed(TYPE_TEXT, data));
        }
        // From here the block is the value: what is written through the body is found in it.
        if (length) {
            BYTE z = 'Z';
            ASSERT_EQ(body.Write(2, 1, &z), 0u);
            QDLockedBlock locked(block.pool);
            EXPECT_EQ(locked.As<BYTE>()[2], 'Z');
        }
        EXPECT_EQ(body.GetValueBlockID().pool, block.pool);
    }
}

/* A lock held while the value gets its block keeps its pointer: the room stays the value until the
 * last unlock, and no lock is left on the block, nor taken from one that was never locked. */
TEST_F(ItemTest, LocksHeldAcrossTheMoveToABlockAreGivenBack)
{
    MadeBody body(TYPE_TEXT, Filled(10));
    BYTE* before = static_cast<BYTE*>(body.LockValuePtr());
    body.LockValuePtr();
    BLOCKID block = body.GetValueBlockID();
    EXPECT_EQ(PcMemLockCount(block.pool), 0u);
    BYTE* after = static_cast<BYTE*>(body.LockValuePtr());
    EXPECT_EQ(after, before);
    body.UnlockValuePtr();
    body.UnlockValuePtr();
    EXPECT_EQ(PcMemLockCount(block.pool), 0u);
    body.UnlockValuePtr();
    EXPECT_EQ(PcMemLockCount(block.pool), 0u);
    // Unlocked, the block is the value, and a lock is a lock of it.
    EXPECT_EQ(body.GetValueBlockID().pool, block.pool);
    body.LockValuePtr();
    EXPECT_EQ(PcMemLockCount(block.pool), 1u);
    body.UnlockValuePtr();
    EXPECT_EQ(PcMemLockCount(block.pool), 0u);
}

/* Expands the value at `offset` by `count` bytes of 'Q'. */
QDRESULT Filling(QDItemBody& body, DWORD offset, DWORD count)
{
    if (QDRESULT status = body.Expand(offset, count))
        return status;
    Bytes fill(count, 'Q');
    return body.Write(offset, count, fill.data());
}

/* Growing and shrinking inside the room and out of it: the leading bytes stay, the grown ones
 * are zero, and a value that outgrows the room carries its bytes into the block. */
TEST_F(ItemTest, ShortValuesGrowAndShrinkAcrossTheRoom)
{
    Bytes data = Filled(20);
    struct Step {
        const char* what;
        std::function<QDRESULT(QDItemBody&)> change;
        std::function<Bytes(const Bytes&)> expected;
    } steps[] = {
        {"resize within", [](QDItemBody& b) { return b.ResizeValue(40); },
         [](const Bytes& v) { Bytes out = v; out.resize(40, 0); return out; }},
        {"resize past", [](QDItemBody& b) { return b.ResizeValue(400); },
         [](const Bytes& v) { Bytes out = v; out.resize(400, 0); return out; }},
        // The inserted bytes are the caller's to write: these write them.
        {"expand past", [](QDItemBody& b) { return Filling(b, 2, 300); },
         [](const Bytes& v) { Bytes out = v; out.insert(out.begin() + 2, 300, 'Q'); return out; }},
        {"expand within", [](QDItemBody& b) { return Filling(b, 4, 10); },
         [](const Bytes& v) { Bytes out = v; out.insert(out.begin() + 4, 10, 'Q'); return out; }},
        {"shorten", [](QDItemBody& b) { return b.Shorten(3, 5); },
         [](const Bytes& v) { Bytes out = v; out.erase(out.begin() + 3, out.begin() + 8); return out; }},
        {"assign past", [](QDItemBody& b) { Bytes big = Typed(TYPE_TEXT, Filled(500, 'A'));
                                            return b.Assign(big.data(), TYPE_TEXT, (DWORD)big.size()); },
         [](const Bytes&) { return Typed(TYPE_TEXT, Filled(500, 'A')); }},
        {"assign within", [](QDItemBody& b) { Bytes small = Typed(TYPE_TEXT, Filled(7, 'K'));
                                              return b.Assign(small.data(), TYPE_TEXT, (DWORD)small.size()); },
         [](const Bytes&) { return Typed(TYPE_TEXT, Filled(7, 'K')); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        MadeBody body(TYPE_TEXT, data);
        Bytes before = Value(&body);
        ASSERT_EQ(step.change(body), 0u);
        EXPECT_EQ(Value(&body), step.expected(before));
        // The block asked for afterwards holds the same bytes.
        BLOCKID block = body.GetValueBlockID();
        QDLockedBlock locked(block.pool);
        Bytes held(locked.As<BYTE>() + block.offset, locked.As<BYTE>() + block.offset + body.GetValueSize());
        EXPECT_EQ(held, step.expected(before));
    }
}

/* A change that needs the value moved (grown past its block or out of the body's room, or dropped)
 * while its pointer is held is refused as the platform refuses to move a locked block: the value,
 * the lock and the pointer stay as they were, and what the holder writes on is the value. Growth
 * the value's place can take, in the room or in the block, goes through under the lock. */
TEST_F(ItemTest, GrowthThatWouldMoveAHeldValueIsRefused)
{
    struct Case {
        const char* what;
        size_t length;  // of the data behind the type word
        bool askBlock;  // the block asked for under the lock first
        std::function<QDRESULT(QDItemBody&)> change;
        bool moves;
    } cases[] = {
        {"short, expand within the room", 10, false, [](QDItemBody& b) { return b.Expand(2, 20); }, false},
        {"short, expand past the room", 10, false, [](QDItemBody& b) { return b.Expand(2, 300); }, true},
        {"short with its block, expand past the room", 10, true, [](QDItemBody& b) { return b.Expand(2, 300); }, true},
        {"short, assign past the room", 10, false,
         [](QDItemBody& b) { Bytes big = Typed(TYPE_TEXT, Filled(500, 'A'));
                             return b.Assign(big.data(), TYPE_TEXT, (DWORD)big.size()); }, true},
        {"short, assign nothing", 10, false, [](QDItemBody& b) { return b.Assign(nullptr, TYPE_TEXT, 0); }, true},
        {"long, expand past its block", 400, false, [](QDItemBody& b) { return b.Expand(2, 300); }, true},
        {"long, assign past its block", 400, false,
         [](QDItemBody& b) { Bytes big = Typed(TYPE_TEXT, Filled(900, 'A'));
                             return b.Assign(big.data(), TYPE_TEXT, (DWORD)big.size()); }, true},
        {"long, assign nothing", 400, false, [](QDItemBody& b) { return b.Assign(nullptr, TYPE_TEXT, 0); }, true},
        {"long, assign within its block", 400, false,
         [](QDItemBody& b) { Bytes small = Typed(TYPE_TEXT, Filled(50, 'K'));
                             return b.Assign(small.data(), TYPE_TEXT, (DWORD)small.size()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MadeBody body(TYPE_TEXT, Filled(c.length));
        BYTE* held = static_cast<BYTE*>(body.LockValuePtr());
        if (c.askBlock)
            (void)body.GetValueBlockID();
        Bytes before = Value(&body);
        QDRESULT status = c.change(body);
        if (!c.moves) {
            EXPECT_EQ(status, 0u);
        } else {
            EXPECT_EQ(status, QDPlatformStatus(ERR_MEM_LOCKED));
            EXPECT_EQ(Value(&body), before);
        }
        // The pointer is still the value's, under the lock still held.
        EXPECT_EQ(body.LockValuePtr(), held);
        body.UnlockValuePtr();
        held[2] = '#';
        Bytes now = Value(&body);
        ASSERT_GT(now.size(), 2u);
        EXPECT_EQ(now[2], '#');
        body.UnlockValuePtr();
        if (!body.HoldsValueInside()) {
            EXPECT_EQ(PcMemLockCount(body.GetValueBlockID().pool), 0u);
        }
        // Let go, the change goes through.
        if (c.moves) {
            EXPECT_EQ(c.change(body), 0u);
        }
    }
}

/* ---- A short value written through a held pointer while its block is asked for ---- */

/* One kind of short stand-alone value: how it is made, the data (behind the type word) that a
 * holder writes through its pointer, and its first entry as its handle reads it. */
struct HeldKind {
    const char* name;
    WORD type;
    std::function<QDItemBody*()> make;
    Bytes written;
    std::string reads;
    std::function<std::string(const QDItem&)> read;
};

template <class T>
Bytes BytesOf(const T& value)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&value);
    return Bytes(p, p + sizeof value);
}

std::string StampText(const TIMEDATE& t)
{
    return std::to_string(t.time) + "/" + std::to_string(t.date);
}

const double kFirstNumber = 1.5, kWrittenNumber = 2.75;
const TIMEDATE kFirstStamp{123456, 2460000}, kWrittenStamp{654321, 2460001};

const HeldKind kHeldKinds[] = {
    {"text", TYPE_TEXT, [] { return new QDTextBody("draft", TYPE_TEXT, 5); }, Bytes{'f', 'i', 'n', 'a', 'l'}, "final",
     [](const QDItem& item) {
         QDText text(item);
         return text.GetCount() ? std::string(QDString(text[0]).GetBuf()) : std::string("<none>");
     }},
    {"number", TYPE_NUMBER, [] { return new QDNumbersBody(&kFirstNumber, TYPE_NUMBER, 8); }, BytesOf(kWrittenNumber),
     std::to_string(kWrittenNumber),
     [](const QDItem& item) {
         QDNumbers numbers(item);
         return numbers.GetCount() ? std::to_string(double(numbers[0])) : std::string("<none>");
     }},
    {"time", TYPE_TIME, [] { return new QDDatetimesBody(&kFirstStamp, TYPE_TIME, 8); }, BytesOf(kWrittenStamp),
     StampText(kWrittenStamp),
     [](const QDItem& item) {
         QDDatetimes times(item);
         return times.GetCount() ? StampText(QDDatetime(times[0]).GetTIMEDATE()) : std::string("<none>");
     }},
};

/* A note in a database file, into which the values are copied and saved. */
class HeldValueTest : public qdtest::NoteTest {
protected:
    static Bytes BlockBytes(BLOCKID block, DWORD size)
    {
        QDLockedBlock locked(block.pool);
        if (!locked)
            return Bytes{};
        return Bytes(locked.As<BYTE>() + block.offset, locked.As<BYTE>() + block.offset + size);
    }
    static Bytes ValueBytes(QDItemBody* body)
    {
        Bytes out(body->GetValueSize());
        EXPECT_EQ(body->Read(0, (DWORD)out.size(), out.data()), 0u);
        return out;
    }
    /* What the note, saved and opened again from its file, holds under the name. */
    std::string SavedRead(QDNote& note, const HeldKind& kind)
    {
        QDNote again = SaveAndReopen(note);
        QDItem stored;
        if (again.GetItem(QDString("Held"), &stored) != 0)
            return "<no item>";
        return kind.read(stored);
    }
};

/* Written through the pointer after the block was asked for: the item reads the written bytes at
 * once, the block holds them once the holder lets go, and so does a save of the value's copy. */
TEST_F(HeldValueTest, WritesThroughAHeldPointerOutliveTheBlocksMaking)
{
    for (const HeldKind& kind : kHeldKinds) {
        SCOPED_TRACE(kind.name);
        QDItem item(kind.make());
        QDItemBody* body = item.GetItemBody();
        const Bytes expected = Typed(kind.type, kind.written);
        BYTE* held = static_cast<BYTE*>(body->LockValuePtr());
        BLOCKID block = body->GetValueBlockID();
        std::memcpy(held + 2, kind.written.data(), kind.written.size());
        // While the pointer is held, it is the value: every read through the item sees it, and a
        // block asked for again is brought up to it.
        EXPECT_EQ(kind.read(item), kind.reads);
        EXPECT_EQ(ValueBytes(body), expected);
        EXPECT_EQ(body->GetValueBlockID().pool, block.pool);
        EXPECT_EQ(BlockBytes(block, body->GetValueSize()), expected);
        body->UnlockValuePtr();
        EXPECT_EQ(PcMemLockCount(block.pool), 0u);
        EXPECT_EQ(kind.read(item), kind.reads);
        EXPECT_EQ(body->GetValueBlockID().pool, block.pool);
        EXPECT_EQ(BlockBytes(block, body->GetValueSize()), expected);
        QDNote note = NewNote();
        QDItem copy;
        ASSERT_EQ(note.CreateItem(QDString("Held"), item, 0, QDITEMOPTION_ADD, &copy), 0u);
        EXPECT_EQ(SavedRead(note, kind), kind.reads);
    }
}

/* The value copied into a note while the pointer is still held: the copy, saved, holds what was
 * written before it; what is written after it stays the held value's own. */
TEST_F(HeldValueTest, ACopyIntoANoteTakesWhatTheHeldPointerWrote)
{
    for (const HeldKind& kind : kHeldKinds) {
        SCOPED_TRACE(kind.name);
        QDItem item(kind.make());
        QDItemBody* body = item.GetItemBody();
        BYTE* held = static_cast<BYTE*>(body->LockValuePtr());
        (void)body->GetValueBlockID();
        std::memcpy(held + 2, kind.written.data(), kind.written.size());
        QDNote note = NewNote();
        QDItem copy;
        ASSERT_EQ(note.CreateItem(QDString("Held"), item, 0, QDITEMOPTION_ADD, &copy), 0u);
        EXPECT_EQ(kind.read(copy), kind.reads);
        // Written back as it was made: the copy keeps the first write.
        Bytes first = ValueBytes(body);
        Bytes flipped = first;
        flipped[2] ^= 0x01;
        held[2] = flipped[2];
        body->UnlockValuePtr();
        EXPECT_EQ(ValueBytes(body), flipped);
        EXPECT_EQ(BlockBytes(body->GetValueBlockID(), body->GetValueSize()), flipped);
        EXPECT_EQ(SavedRead(note, kind), kind.reads);
    }
}

/* A short composite value copied into a note under a held lock is copied from where it lies: the
 * held pointer goes on being the value. */
TEST_F(HeldValueTest, ACompositeCopiedUnderAHeldLockStaysWhereItsPointerIs)
{
    QDItem item(new MadeBody(TYPE_COMPOSITE, Bytes{0x01, 0x02, 0x03, 0x04}));
    QDItemBody* body = item.GetItemBody();
    BYTE* held = static_cast<BYTE*>(body->LockValuePtr());
    QDNote note = NewNote();
    QDItem copy;
    ASSERT_EQ(note.CreateItem(QDString("Body"), item, 0, QDITEMOPTION_ADD, &copy), 0u);
    held[2] = 0x7F;
    body->UnlockValuePtr();
    EXPECT_EQ(ValueBytes(body), Typed(TYPE_COMPOSITE, Bytes{0x7F, 0x02, 0x03, 0x04}));
    BYTE bytes[4] = {};
    ASSERT_EQ(copy.Read(0, 4, bytes), 0u);
    EXPECT_EQ(Bytes(bytes, bytes + 4), (Bytes{0x01, 0x02, 0x03, 0x04}));
}

/* A value grown and shrunk in its room under the lock, after its block was asked for: the held
 * pointer stays the value through both, and the block, grown to it, takes it at the last unlock. */
TEST_F(HeldValueTest, TheBlockFollowsARoomThatGrowsUnderTheLock)
{
    MadeBody body(TYPE_TEXT, Bytes{'d', 'r', 'a', 'f', 't'});
    BYTE* held = static_cast<BYTE*>(body.LockValuePtr());
    BLOCKID block = body.GetValueBlockID();
    held[2] = 'c';
    ASSERT_EQ(body.Expand(7, 100), 0u);
    Bytes tail(100, 'Q');
    ASSERT_EQ(body.Write(7, 100, tail.data()), 0u);
    EXPECT_EQ(body.LockValuePtr(), held);
    body.UnlockValuePtr();
    Bytes grown = Typed(TYPE_TEXT, Bytes{'c', 'r', 'a', 'f', 't'});
    grown.insert(grown.end(), tail.begin(), tail.end());
    EXPECT_EQ(BlockBytes(body.GetValueBlockID(), body.GetValueSize()), grown);
    ASSERT_EQ(body.Shorten(7, 100), 0u);
    held[3] = 'l';
    body.UnlockValuePtr();
    EXPECT_EQ(PcMemLockCount(block.pool), 0u);
    EXPECT_EQ(body.GetValueBlockID().pool, block.pool);
    EXPECT_EQ(BlockBytes(block, body.GetValueSize()), Typed(TYPE_TEXT, Bytes{'c', 'l', 'a', 'f', 't'}));
    EXPECT_EQ(ValueBytes(&body), Typed(TYPE_TEXT, Bytes{'c', 'l', 'a', 'f', 't'}));
}

/* A change that may move the value drops every lock, as a resize does; what the held pointer
 * wrote before it (after the block was asked for) is in the changed value, and the holder's
 * unlock after it changes nothing. */
TEST_F(HeldValueTest, ChangesUnderAHeldLockKeepWhatItWrote)
{
    struct Change {
        const char* what;
        bool textOnly;
        std::function<QDRESULT(QDItem&)> apply;
        DWORD size;  // the value's size after the change, 0 where it is the list's
    } changes[] = {
        {"resize within the room", false, [](QDItem& i) { return i.GetItemBody()->ResizeValue(60); }, 60},
        {"resize past the room", false, [](QDItem& i) { return i.GetItemBody()->ResizeValue(400); }, 400},
        {"insert into the list", true, [](QDItem& i) { QDText t(i); return t.Insert(1, QDString("more")); }, 0},
    };
    for (const HeldKind& kind : kHeldKinds) {
        for (const Change& change : changes) {
            if (change.textOnly && kind.type != TYPE_TEXT)
                continue;
            SCOPED_TRACE(std::string(kind.name) + ": " + change.what);
            QDItem item(kind.make());
            QDItemBody* body = item.GetItemBody();
            BYTE* held = static_cast<BYTE*>(body->LockValuePtr());
            BLOCKID block = body->GetValueBlockID();
            std::memcpy(held + 2, kind.written.data(), kind.written.size());
            ASSERT_EQ(change.apply(item), 0u);
            EXPECT_EQ(PcMemLockCount(block.pool), 0u);
            body->UnlockValuePtr();
            if (change.size) {
                Bytes value = ValueBytes(body);
                ASSERT_EQ(value.size(), change.size);
                EXPECT_EQ(Bytes(value.begin(), value.begin() + 2 + kind.written.size()),
                          Typed(kind.type, kind.written));
                EXPECT_EQ(BlockBytes(body->GetValueBlockID(), body->GetValueSize()), value);
            } else {
                QDText text(item);
                ASSERT_EQ(text.GetCount(), 2u);
                EXPECT_EQ(kind.read(item), kind.reads);
                EXPECT_STREQ(QDString(text[1]).GetBuf(), "more");
            }
            // No lock was left behind: a new one is the only one, and its unlock the last.
            BLOCKID now = body->GetValueBlockID();
            body->LockValuePtr();
            EXPECT_EQ(PcMemLockCount(now.pool), 1u);
            body->UnlockValuePtr();
            EXPECT_EQ(PcMemLockCount(now.pool), 0u);
        }
    }
}


/* A long value of a note's item held by its pointer: what the holder writes is what a save of the
 * note stores, the save leaves the pointer held, and the item cannot be deleted from under it (the
 * note keeps it as it was) until the holder lets go. */
TEST_F(HeldValueTest, ANoteItemHeldByItsPointerIsSavedAsWrittenAndStaysUntilLetGo)
{
    QDNote note = NewNote();
    Bytes big = Typed(TYPE_TEXT, Filled(400));
    QDItem item;
    ASSERT_EQ(note.CreateItem(QDString("Held"), TYPE_TEXT, big.data(), (DWORD)big.size(), 0, QDITEMOPTION_ADD, &item),
              0u);
    QDItemBody* body = item.GetItemBody();
    BLOCKID value = body->GetValueBlockID();
    BYTE* held = static_cast<BYTE*>(body->LockValuePtr());
    held[2] = 'Z';
    ASSERT_EQ(note.Save(), 0u);
    EXPECT_EQ(PcMemLockCount(value.pool), 1u);
    QDItem other = item;
    EXPECT_EQ(note.DeleteItem(&other), (QDRESULT)QDPlatformStatus(ERR_MEM_LOCKED));
    EXPECT_EQ(held, body->LockValuePtr());
    body->UnlockValuePtr();
    EXPECT_EQ(ValueBytes(body)[2], 'Z');
    {
        QDNote again(Db(), note.GetNoteBody()->GetNoteID());
        ASSERT_EQ(again.Open(), 0u);
        QDItem stored;
        ASSERT_EQ(again.GetItem(QDString("Held"), &stored), 0u);
        EXPECT_EQ(QDString(QDText(stored)[0]).GetBuf()[0], 'Z');
    }
    body->UnlockValuePtr();
    EXPECT_EQ(PcMemLockCount(value.pool), 0u);
    ASSERT_EQ(note.DeleteItem(&other), 0u);
    QDNote again = SaveAndReopen(note);
    QDItem gone;
    EXPECT_NE(again.GetItem(QDString("Held"), &gone), 0u);
}

/* A short text list whose pointer is held, twice, after its block was asked for: a copy of the
 * value takes what the pointer wrote, an insert and a delete of the list drop the locks and keep
 * it, the list copied into a note and saved holds it, and a close lets go of everything. */
TEST_F(HeldValueTest, AShortListEditedUnderHeldLocksKeepsWhatThePointerWrote)
{
    QDItem item(new QDTextBody("draft", TYPE_TEXT, 5));
    QDItemBody* body = item.GetItemBody();
    BYTE* held = static_cast<BYTE*>(body->LockValuePtr());
    body->LockValuePtr();
    BLOCKID block = body->GetValueBlockID();
    held[2] = 'X';
    BLOCKID copied{};
    ASSERT_EQ(body->CopyValue(&copied), 0u);
    EXPECT_EQ(BlockBytes(copied, body->GetValueSize()), Typed(TYPE_TEXT, Bytes{'X', 'r', 'a', 'f', 't'}));
    PcMemFree(copied.pool);
    QDText text(item);
    ASSERT_EQ(text.Insert(0, QDString("first")), 0u);
    EXPECT_EQ(PcMemLockCount(block.pool), 0u);
    ASSERT_EQ(text.Insert(2, QDString("last")), 0u);
    ASSERT_EQ(text.Delete(0, 1), 0u);
    body->UnlockValuePtr();
    body->UnlockValuePtr();
    ASSERT_EQ(text.GetCount(), 2u);
    EXPECT_STREQ(QDString(text[0]).GetBuf(), "Xraft");
    EXPECT_STREQ(QDString(text[1]).GetBuf(), "last");
    QDNote note = NewNote();
    QDItem copy;
    ASSERT_EQ(note.CreateItem(QDString("Held"), item, 0, QDITEMOPTION_ADD, &copy), 0u);
    QDNote again = SaveAndReopen(note);
    QDItem stored;
    ASSERT_EQ(again.GetItem(QDString("Held"), &stored), 0u);
    QDText saved(stored);
    ASSERT_EQ(saved.GetCount(), 2u);
    EXPECT_STREQ(QDString(saved[0]).GetBuf(), "Xraft");
    EXPECT_STREQ(QDString(saved[1]).GetBuf(), "last");
    body->LockValuePtr();
    EXPECT_EQ(body->Close(), 0u);
    EXPECT_FALSE(body->HasValue());
    body->UnlockValuePtr();
}

/* A value of a note read from its file is read without a lock while the note's items are as
 * read, and through the lock in every other case: a lock asked for still locks the block, and a
 * value changed or freed behind the body is never read from where it lay. */
class ReadViewTest : public HeldValueTest {
protected:
    /* A note holding the kind's first value under "Held", saved and opened again from its file. */
    QDNote Stored(const HeldKind& kind, std::string* reads)
    {
        QDItem made(kind.make());
        *reads = kind.read(made);
        QDNote note = NewNote();
        QDItem copy;
        EXPECT_EQ(note.CreateItem(QDString("Held"), made, 0, QDITEMOPTION_ADD, &copy), 0u);
        return SaveAndReopen(note);
    }
};

TEST_F(ReadViewTest, ALockAskedForStillLocksAndAWriteUnderItIsRead)
{
    for (const HeldKind& kind : kHeldKinds) {
        SCOPED_TRACE(kind.name);
        std::string first;
        QDItem item, other;
        {
            QDNote note = Stored(kind, &first);
            ASSERT_EQ(note.GetItem(QDString("Held"), &item), 0u);
            ASSERT_EQ(note.GetItem(QDString("Held"), &other), 0u);
            QDItemBody* body = item.GetItemBody();
            // Read as the open found it: no lock taken or left.
            EXPECT_NE(body->ViewValue(), nullptr);
            EXPECT_EQ(kind.read(item), first);
            const BLOCKID block = body->GetValueBlockID();
            EXPECT_EQ(PcMemLockCount(block.pool), 0u);
            // A program's lock is a lock of the block, and what it writes is what every read sees.
            BYTE* held = static_cast<BYTE*>(body->LockValuePtr());
            EXPECT_EQ(PcMemLockCount(block.pool), 1u);
            EXPECT_EQ(body->ViewValue(), nullptr);
            std::memcpy(held + 2, kind.written.data(), kind.written.size());
            EXPECT_EQ(kind.read(item), kind.reads);
            EXPECT_EQ(PcMemLockCount(block.pool), 1u);
            body->UnlockValuePtr();
            EXPECT_EQ(PcMemLockCount(block.pool), 0u);
            EXPECT_EQ(kind.read(item), kind.reads);
        }
        // Kept past the note's last handle, the value reads as it was left, through either handle.
        EXPECT_EQ(kind.read(item), kind.reads);
        EXPECT_EQ(kind.read(other), kind.reads);
    }
}

TEST_F(ReadViewTest, AValueChangedOrFreedBehindTheBodyIsNotReadWhereItLay)
{
    for (const HeldKind& kind : kHeldKinds) {
        SCOPED_TRACE(kind.name);
        std::string first;
        // The item deleted through the platform: its value is gone, and the read says so rather
        // than giving the bytes it had.
        {
            QDNote note = Stored(kind, &first);
            QDItem item;
            ASSERT_EQ(note.GetItem(QDString("Held"), &item), 0u);
            QDItemBody* body = item.GetItemBody();
            ASSERT_NE(body->ViewValue(), nullptr);
            ASSERT_EQ(PcItemDeleteBlock(note.GetNoteBody()->GetNoteHandle(), body->GetItemBlockID()), NOERROR);
            EXPECT_EQ(body->ViewValue(), nullptr);
            EXPECT_ANY_THROW(kind.read(item));
        }
        // The value written anew by the library (another length, so it moves): the new value.
        {
            QDNote note = Stored(kind, &first);
            QDItem item;
            ASSERT_EQ(note.GetItem(QDString("Held"), &item), 0u);
            QDItemBody* body = item.GetItemBody();
            ASSERT_NE(body->ViewValue(), nullptr);
            ASSERT_EQ(body->ResizeValue(body->GetValueSize() + 512), 0u);
            EXPECT_EQ(body->ViewValue(), nullptr);
            ASSERT_EQ(body->ResizeValue(body->GetValueSize() - 512), 0u);
            EXPECT_EQ(body->ViewValue(), nullptr);
            EXPECT_EQ(kind.read(item), first);
        }
        // The block asked for and grown by the program through the platform, so that it moves: the
        // read takes the moved block, not where the value lay.
        {
            QDNote note = Stored(kind, &first);
            QDItem item;
            ASSERT_EQ(note.GetItem(QDString("Held"), &item), 0u);
            QDItemBody* body = item.GetItemBody();
            ASSERT_NE(body->ViewValue(), nullptr);
            const BLOCKID block = body->GetValueBlockID();
            EXPECT_EQ(body->ViewValue(), nullptr);
            ASSERT_EQ(PcMemRealloc(block.pool, block.offset + body->GetValueSize() + 4096), NOERROR);
            EXPECT_EQ(kind.read(item), first);
        }
        // Another item added: the value has not moved, but every read goes through the lock.
        {
            QDNote note = Stored(kind, &first);
            QDItem item;
            ASSERT_EQ(note.GetItem(QDString("Held"), &item), 0u);
            QDItemBody* body = item.GetItemBody();
            ASSERT_NE(body->ViewValue(), nullptr);
            Append(note.GetNoteBody()->GetNoteHandle(), "Other", TYPE_TEXT, "x");
            EXPECT_EQ(body->ViewValue(), nullptr);
            EXPECT_EQ(kind.read(item), first);
        }
    }
}

}  // namespace
