/*
 * list_test.cpp: the engine's text-list calls over real memory handles: the stored layout byte for
 * byte, inserting and deleting anywhere, the 65535-byte limit, and lists whose lengths lie.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <ostream>
#include <vector>

#include "pclist.h"
#include "pcmem.h"

namespace {

using Bytes = std::vector<BYTE>;

/* A list in a memory block of its own, freed at the end of the test. */
class ListBlock {
public:
    explicit ListBlock(BOOL prefix) : prefix(prefix)
    {
        // The list comes back locked, so the constructor unlocks it before any other call. `size`
        // receives the byte count that later inserts and deletes keep up to date: 4 with the
        // prefix, 2 without.
        void* addr = nullptr;
        EXPECT_EQ(PcListAlloc(0, 0, prefix, &handle, &addr, &size), NOERROR);
        PcMemUnlock(handle);
    }
    /* A block holding exactly these bytes, as if read from storage. */
    ListBlock(BOOL prefix, const Bytes& bytes) : prefix(prefix), size((WORD)bytes.size())
    {
        // The block gets exactly as many bytes as given. A call that trusts a count or length
        // inside them would therefore reach past the end of the block.
        EXPECT_EQ(PcMemAlloc(0, bytes.size(), &handle), NOERROR);
        std::memcpy(PcMemLock(handle), bytes.data(), bytes.size());
        PcMemUnlock(handle);
    }
    ~ListBlock()
    {
        if (handle)
            PcMemFree(handle);
    }

    // Passes the member `size` by address, so the engine both reads the caller's idea of the
    // list's length and writes back the new one. Tests compare it with the block's real size
    // afterwards.
    STATUS Insert(WORD index, const std::string& text)
    {
        return PcListInsertEntry(handle, prefix, &size, index, text.data(), (WORD)text.size());
    }
    STATUS Delete(WORD index) { return PcListDeleteEntry(handle, prefix, &size, index); }

    // Copies as many bytes as the block really has, not as many as `size` says, so that a test
    // comparing the two notices when they drift apart.
    Bytes Contents() const
    {
        const BYTE* p = static_cast<const BYTE*>(PcMemLock(handle));
        Bytes out(p, p + PcMemSize(handle));
        PcMemUnlock(handle);
        return out;
    }
    // Reads the list back through the public calls, count first and then entry by entry. The texts
    // are built from pointer and length, since entries carry no terminator and may hold zero
    // bytes.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> out;
        const void* p = PcMemLock(handle);
        for (WORD i = 0; i < PcListCount(p, prefix); ++i) {
            const char* text = nullptr;
            WORD length = 0;
            EXPECT_EQ(PcListGetEntry(p, prefix, i, &text, &length), NOERROR);
            out.emplace_back(text, length);
        }
        PcMemUnlock(handle);
        return out;
    }

    BOOL prefix;
    MEMHANDLE handle = NULLHANDLE;
    WORD size = 0;
};

// Turns the expected bytes of a bare list into those of a typed one by putting the two type bytes
// in front: {00 00} becomes {01 05 00 00}. One expectation thus serves both forms.
Bytes WithPrefix(BOOL prefix, Bytes body)
{
    if (prefix)
        body.insert(body.begin(), {0x01, 0x05});
    return body;
}

// The parameter says whether the list carries the two-byte type prefix. Each test of this suite
// runs once in either form.
class ListLayout : public testing::TestWithParam<BOOL> {};

TEST_P(ListLayout, StoredFormByteForByte)
{
    BOOL prefix = GetParam();
    ListBlock list(prefix);
    EXPECT_EQ(list.Contents(), WithPrefix(prefix, {0x00, 0x00}));
    EXPECT_EQ(list.size, prefix ? 4 : 2);

    ASSERT_EQ(list.Insert(0, "ab"), NOERROR);
    ASSERT_EQ(list.Insert(1, "c"), NOERROR);
    // Count 2, then the lengths 2 and 1, all as low byte first words, then the texts run together
    // without terminators. That is 9 bytes bare and 11 with the prefix.
    EXPECT_EQ(list.Contents(), WithPrefix(prefix, {0x02, 0x00, 0x02, 0x00, 0x01, 0x00, 'a', 'b', 'c'}));
    EXPECT_EQ(list.size, list.Contents().size());

    const void* p = PcMemLock(list.handle);
    EXPECT_EQ(PcListCount(p, prefix), 2);
    EXPECT_EQ(PcListSize(p, prefix), list.size);
    PcMemUnlock(list.handle);
}

TEST_P(ListLayout, InsertAnywhereAndAppendPastTheCount)
{
    ListBlock list(GetParam());
    // An index past the count appends instead of failing. The list then grows as one; one three;
    // one two three; zero one two three; and 0xFFFF puts four at the end.
    ASSERT_EQ(list.Insert(5, "one"), NOERROR);  // empty list: appends
    ASSERT_EQ(list.Insert(1, "three"), NOERROR);
    ASSERT_EQ(list.Insert(1, "two"), NOERROR);
    ASSERT_EQ(list.Insert(0, "zero"), NOERROR);
    ASSERT_EQ(list.Insert(0xFFFF, "four"), NOERROR);
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"zero", "one", "two", "three", "four"}));
}

TEST_P(ListLayout, EntriesAreDataZeroBytesAndMultiByteTextIncluded)
{
    ListBlock list(GetParam());
    // The length is given because a string built from the literal alone would stop at the zero
    // byte: 8 + 1 + 8 = 17.
    const std::string lines("line one\0line two", 17);
    ASSERT_EQ(list.Insert(0, lines), NOERROR);
    // An empty entry is legal and costs only its length word. It must still count as an entry and
    // keep its place between the other two.
    ASSERT_EQ(list.Insert(1, ""), NOERROR);
    ASSERT_EQ(list.Insert(2, "gr\xC3\xBC\xC3\x9F"), NOERROR);
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{lines, "", "gr\xC3\xBC\xC3\x9F"}));
}

TEST_P(ListLayout, DeleteKeepsTheRestInOrderAndShrinksTheBlock)
{
    ListBlock list(GetParam());
    for (const char* text : {"a", "bb", "ccc", "dddd"})
        ASSERT_EQ(list.Insert(0xFFFF, text), NOERROR);
    // Indexes close up after each delete. Removing 1 drops "bb", so index 2 is then "dddd" and
    // index 0 is "a", which leaves "ccc".
    ASSERT_EQ(list.Delete(1), NOERROR);
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"a", "ccc", "dddd"}));
    ASSERT_EQ(list.Delete(2), NOERROR);
    ASSERT_EQ(list.Delete(0), NOERROR);
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"ccc"}));
    // Header, one length word and three text bytes: 9 with the prefix, 7 without. The block itself
    // must have shrunk to the same size.
    EXPECT_EQ(list.size, (GetParam() ? 4 : 2) + 2 + 3);
    EXPECT_EQ(PcMemSize(list.handle), list.size);

    // Deleting differs from inserting here: an index equal to the count is an error, not a request
    // for the last entry.
    EXPECT_EQ(list.Delete(1), ERR_LIST_INDEX);
    ASSERT_EQ(list.Delete(0), NOERROR);
    EXPECT_EQ(list.Delete(0), ERR_LIST_INDEX);
    EXPECT_EQ(list.Contents(), WithPrefix(GetParam(), {0x00, 0x00}));
}

TEST_P(ListLayout, ClearEmptiesTheList)
{
    ListBlock list(GetParam());
    ASSERT_EQ(list.Insert(0, "x"), NOERROR);
    ASSERT_EQ(list.Insert(0, "y"), NOERROR);
    // Clearing drops the entries but keeps the block and its prefix, so the result is the same as
    // a freshly allocated empty list.
    ASSERT_EQ(PcListClear(list.handle, list.prefix, &list.size), NOERROR);
    EXPECT_EQ(list.Contents(), WithPrefix(GetParam(), {0x00, 0x00}));
    EXPECT_EQ(list.size, GetParam() ? 4 : 2);
}

TEST_P(ListLayout, GetEntryPastTheCountFails)
{
    ListBlock list(GetParam());
    const void* p = PcMemLock(list.handle);
    const char* text = nullptr;
    WORD length = 7;
    EXPECT_EQ(PcListGetEntry(p, list.prefix, 0, &text, &length), ERR_LIST_INDEX);
    PcMemUnlock(list.handle);
    ASSERT_EQ(list.Insert(0, "x"), NOERROR);
    // Locked anew after the insert, because growing the block may move it and the earlier address
    // may no longer hold.
    p = PcMemLock(list.handle);
    EXPECT_EQ(PcListGetEntry(p, list.prefix, 1, &text, &length), ERR_LIST_INDEX);
    PcMemUnlock(list.handle);
}

TEST_P(ListLayout, CopyToBlockGivesAnIndependentCopy)
{
    ListBlock list(GetParam());
    ASSERT_EQ(list.Insert(0, "alpha"), NOERROR);
    ASSERT_EQ(list.Insert(1, "beta"), NOERROR);
    BLOCKID copy{};
    const void* p = PcMemLock(list.handle);
    // The copy is a block of its own, starting at offset 0 of its pool and sized to the list. The
    // caller owns it and frees it.
    ASSERT_EQ(PcListCopyToBlock(p, list.prefix, &copy), NOERROR);
    PcMemUnlock(list.handle);
    EXPECT_EQ(copy.offset, 0);
    ASSERT_EQ(PcMemSize(copy.pool), list.size);
    const BYTE* c = static_cast<const BYTE*>(PcMemLock(copy.pool));
    EXPECT_EQ(Bytes(c, c + list.size), list.Contents());
    PcMemUnlock(copy.pool);

    // Changing the original must not show in the copy, which still counts two entries.
    ASSERT_EQ(list.Delete(0), NOERROR);
    c = static_cast<const BYTE*>(PcMemLock(copy.pool));
    EXPECT_EQ(PcListCount(c, list.prefix), 2);
    PcMemUnlock(copy.pool);
    EXPECT_EQ(PcMemFree(copy.pool), NOERROR);
}

TEST_P(ListLayout, InsertingAnEntryOfTheSameBlockCopiesItFirst)
{
    ListBlock list(GetParam());
    // Growing by 302 bytes (300 of text and a length word) may move the block, and `text` points
    // into it. The insert has to save the text before it resizes or shifts anything.
    ASSERT_EQ(list.Insert(0, std::string(300, 'q')), NOERROR);
    const char* text = nullptr;
    WORD length = 0;
    const void* p = PcMemLock(list.handle);
    ASSERT_EQ(PcListGetEntry(p, list.prefix, 0, &text, &length), NOERROR);
    PcMemUnlock(list.handle);  // still addressed: the block stays where it is until it grows
    ASSERT_EQ(PcListInsertEntry(list.handle, list.prefix, &list.size, 0, text, length), NOERROR);
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{std::string(300, 'q'), std::string(300, 'q')}));
}

INSTANTIATE_TEST_SUITE_P(Prefix, ListLayout, testing::Values(TRUE, FALSE),
                         [](const testing::TestParamInfo<BOOL>& info) { return info.param ? "Typed" : "Bare"; });

// Allocating with a count and a text total gives a list with empty slots and room for the texts.
// Filling slot 2 before 0 and 1 means the later texts must be placed in front of those already
// there.
TEST(ListAlloc, SlotsFilledInAnyOrderLieInIndexOrder)
{
    MEMHANDLE handle = NULLHANDLE;
    void* addr = nullptr;
    WORD size = 0;
    ASSERT_EQ(PcListAlloc(3, 6, TRUE, &handle, &addr, &size), NOERROR);
    // Prefix, count word, three length words and six bytes of text: 16 in all.
    EXPECT_EQ(size, 2 + 2 + 6 + 6);
    EXPECT_EQ(PcMemLockCount(handle), 1);
    EXPECT_EQ(PcListPutEntry(addr, TRUE, 2, "ccc", 3), NOERROR);
    EXPECT_EQ(PcListPutEntry(addr, TRUE, 0, "a", 1), NOERROR);
    EXPECT_EQ(PcListPutEntry(addr, TRUE, 1, "bb", 2), NOERROR);
    const BYTE* p = static_cast<const BYTE*>(addr);
    EXPECT_EQ(Bytes(p, p + size),
              (Bytes{0x01, 0x05, 0x03, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 'a', 'b', 'b', 'c', 'c', 'c'}));
    EXPECT_EQ(PcListPutEntry(addr, TRUE, 3, "d", 1), ERR_LIST_INDEX);
    // Slot 0 would need 7 bytes beside the 5 of the other two, while the list was allocated with
    // room for 6.
    EXPECT_EQ(PcListPutEntry(addr, TRUE, 0, "toolong", 7), ERR_LIST_NO_ROOM);
    EXPECT_EQ(PcListSize(addr, TRUE), size);  // the refused entry changed nothing
    PcMemUnlock(handle);
    EXPECT_EQ(PcListPutEntry(addr, TRUE, 0, "a", 1), ERR_LIST_UNKNOWN_BLOCK);  // no longer locked
    PcMemFree(handle);
}

TEST(ListAlloc, PutEntryRefusesAnAddressThatIsNotAnAllocatedList)
{
    // The bytes form a sound typed list with one empty entry, so the refusal rests on the address
    // and not on the contents.
    BYTE foreign[16] = {0x01, 0x05, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(PcListPutEntry(foreign, TRUE, 0, "a", 1), ERR_LIST_UNKNOWN_BLOCK);
}

TEST(ListLimits, NoListGrowsPast65535Bytes)
{
    MEMHANDLE handle = NULLHANDLE;
    void* addr = nullptr;
    WORD size = 0;
    // Prefix, count and one length word take 6 bytes, so 65530 bytes of text make 65536, one too
    // many. With 65529 the list is exactly 65535 and is accepted below.
    EXPECT_EQ(PcListAlloc(1, 0xFFFF - 5, TRUE, &handle, &addr, &size), ERR_LIST_TOO_BIG);
    // The length words alone take 65536 bytes, and with the count word 65538. Computed in 16 bits
    // that would wrap to 2 and look small.
    EXPECT_EQ(PcListAlloc(0x8000, 0, FALSE, &handle, &addr, &size), ERR_LIST_TOO_BIG);
    ASSERT_EQ(PcListAlloc(1, 0xFFFF - 6, TRUE, &handle, &addr, &size), NOERROR);
    EXPECT_EQ(size, 0xFFFF);
    PcMemUnlock(handle);
    PcMemFree(handle);

    ListBlock list(TRUE);
    // 65535 - 9 = 65526 bytes of text. With header and length word the list is 65532 long, so 3
    // bytes remain: "yz" needs 4 and "y" needs 3.
    const std::string big(0xFFFF - 4 - 2 - 2 - 1, 'x');  // leaves room for one more 1-byte entry
    ASSERT_EQ(list.Insert(0, big), NOERROR);
    EXPECT_EQ(list.Insert(1, "yz"), ERR_LIST_TOO_BIG);
    EXPECT_EQ(list.Entries().size(), 1u);  // the refused insert changed nothing
    ASSERT_EQ(list.Insert(1, "y"), NOERROR);
    EXPECT_EQ(list.size, 0xFFFF);
    // Even an empty entry needs two bytes for its length, and none are left.
    EXPECT_EQ(list.Insert(2, ""), ERR_LIST_TOO_BIG);
}

/* Lists as they might arrive from a damaged file: the bytes on hand and what each call must say. */
struct MalformedCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    Bytes bytes;  // typed lists
};

// GoogleTest finds this by argument type and prints the case's name in a failure instead of its
// raw bytes.
void PrintTo(const MalformedCase& c, std::ostream* os)
{
    *os << c.name;
}

// In turn: half a count word; a count of 3 with only one length word; a count of 65535 with
// nothing behind it; a length of 5 with two text bytes; and two lengths of 65535, whose sum of
// 131070 would wrap in 16 bits.
const MalformedCase kMalformed[] = {
    {"CountWordMissing", {0x01, 0x05, 0x02}},
    {"CountPastTheLengths", {0x01, 0x05, 0x03, 0x00, 0x01, 0x00}},
    {"HugeCount", {0x01, 0x05, 0xFF, 0xFF}},
    {"LengthPastTheTexts", {0x01, 0x05, 0x01, 0x00, 0x05, 0x00, 'a', 'b'}},
    {"LengthsSumPast65535", {0x01, 0x05, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
};

class MalformedList : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedList, EveryCallRefusesWithoutReadingPastTheBytes)
{
    const Bytes& bytes = GetParam().bytes;
    EXPECT_EQ(PcListValidate(bytes.data(), TRUE, bytes.size(), nullptr), ERR_LIST_CORRUPT);

    ListBlock list(TRUE, bytes);
    EXPECT_EQ(list.Insert(0, "new"), ERR_LIST_CORRUPT);
    EXPECT_EQ(list.Delete(0), ERR_LIST_CORRUPT);
    EXPECT_EQ(list.Contents(), bytes);  // left as it was
    EXPECT_EQ(list.size, bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedList, testing::ValuesIn(kMalformed),
                         [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(MalformedList, AddressCallsNeverComputePast65535Bytes)
{
    // Lengths that sum past 65535: the address calls refuse rather than reach that far.
    const Bytes bytes{0x01, 0x05, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    // This call is given no byte count, so the 65535 limit is its only bound. It returns a size
    // rather than a status, and 0 stands for a list it refuses.
    EXPECT_EQ(PcListSize(bytes.data(), TRUE), 0);
    const char* text = nullptr;
    WORD length = 0;
    // The text of entry 1 would start at 8 + 65535 = 65543, beyond any legal list.
    EXPECT_EQ(PcListGetEntry(bytes.data(), TRUE, 1, &text, &length), ERR_LIST_CORRUPT);
    BLOCKID copy{};
    EXPECT_EQ(PcListCopyToBlock(bytes.data(), TRUE, &copy), ERR_LIST_CORRUPT);
}

TEST(MalformedList, SizeGivenByTheCallerBoundsTheList)
{
    // A sound list, but the caller says it has fewer bytes: the list does not fit them.
    ListBlock list(TRUE);
    ASSERT_EQ(list.Insert(0, "abcdef"), NOERROR);
    // The real list takes 4 + 2 + 6 = 12 bytes. Saying 11 leaves the last text byte outside, and
    // the insert must believe the caller's figure over the larger block.
    WORD shortsize = (WORD)(list.size - 1);
    EXPECT_EQ(PcListInsertEntry(list.handle, TRUE, &shortsize, 0, "x", 1), ERR_LIST_CORRUPT);
    const void* p = PcMemLock(list.handle);
    WORD listsize = 0;
    EXPECT_EQ(PcListValidate(p, TRUE, list.size, &listsize), NOERROR);
    EXPECT_EQ(listsize, list.size);
    EXPECT_EQ(PcListValidate(p, TRUE, list.size - 1u, nullptr), ERR_LIST_CORRUPT);
    PcMemUnlock(list.handle);
    // A damaged list can still be emptied.
    ListBlock damaged(TRUE, {0x01, 0x05, 0x09, 0x00, 0x05});
    // The count of 9 asks for 18 bytes of lengths where one byte is left. Clearing works because
    // it needs no sound count or lengths, and it keeps the type bytes.
    EXPECT_EQ(PcListClear(damaged.handle, TRUE, &damaged.size), NOERROR);
    EXPECT_EQ(damaged.Contents(), (Bytes{0x01, 0x05, 0x00, 0x00}));
}

TEST(ListArguments, NullPointersAndUnknownHandlesGiveAStatus)
{
    // The size of an empty typed list, a plausible value, so that the unknown handle is what gets
    // refused.
    WORD size = 4;
    const char* text = nullptr;
    WORD length = 0;
    EXPECT_EQ(PcListInsertEntry(0x7777, TRUE, &size, 0, "a", 1), ERR_LIST_ARGUMENT);
    EXPECT_EQ(PcListDeleteEntry(0x7777, TRUE, &size, 0), ERR_LIST_ARGUMENT);
    EXPECT_EQ(PcListClear(0x7777, TRUE, &size), ERR_LIST_ARGUMENT);
    EXPECT_EQ(PcListGetEntry(nullptr, TRUE, 0, &text, &length), ERR_LIST_ARGUMENT);
    // Count and size return a number and have no way to give a status, so a null list reads as 0.
    EXPECT_EQ(PcListCount(nullptr, TRUE), 0);
    EXPECT_EQ(PcListSize(nullptr, TRUE), 0);
    ListBlock list(TRUE);
    EXPECT_EQ(PcListInsertEntry(list.handle, TRUE, nullptr, 0, "a", 1), ERR_LIST_ARGUMENT);
    EXPECT_EQ(PcListInsertEntry(list.handle, TRUE, &list.size, 0, nullptr, 1), ERR_LIST_ARGUMENT);
}

}  // namespace
