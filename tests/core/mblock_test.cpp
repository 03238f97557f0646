/*
 * mblock_test.cpp: memory blocks over the real engine: the 24-byte local threshold, own
 * allocations and references, bounds (also with huge lengths), stored-form access, resizing,
 * shifting, block ids, swapping and the lock.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework.h"
#include "pcmem.h"
#include "qdmblock.h"

using qdtest::Thrown;

namespace {

using Bytes = std::vector<BYTE>;

// Drives a memory block through its three states: data held inside it, a handle it owns, and a
// reference to memory that another block owns. Most cases fill a block with the counting pattern
// built here, act on it, then compare the whole content with the pattern, which wraps after 255.
// PcMemSize gives 0 for a freed handle, and PcMemLockCount shows locks from outside, so ownership
// can be checked after a block is gone. Refusals arrive as a returned status or, for broken
// preconditions, as a throw caught by Thrown, and must leave the bytes unchanged.
Bytes Sequence(DWORD size, BYTE first = 1)
{
    Bytes bytes(size);
    for (DWORD i = 0; i < size; ++i)
        bytes[i] = (BYTE)(first + i);
    return bytes;
}

// Read refuses a length of 0, so an empty block is answered without calling it.
Bytes Contents(const QDMemoryBlock& block)
{
    Bytes bytes(block.Size);
    if (block.Size) {
        EXPECT_EQ(block.Read(block.Size, bytes.data(), 0), 0u);
    }
    return bytes;
}

// Works for blocks backed by a handle; GetBlockID refuses a block with local data, and an empty
// one yields a zero pool.
MEMHANDLE PoolOf(const QDMemoryBlock& block)
{
    BLOCKID id{};
    EXPECT_EQ(block.GetBlockID(&id), 0u);
    return id.pool;
}

// A block filled with 1, 2, 3, ... of the given size.
void Fill(QDMemoryBlock& block, DWORD size, int forceHandle)
{
    ASSERT_EQ(block.Alloc(size, forceHandle), 0u);
    Bytes bytes = Sequence(size);
    ASSERT_EQ(block.Write(size, bytes.data(), 0), 0u);
}

// The id starts as {7, 7} so that the zeros afterwards prove that GetBlockID wrote both fields.
TEST(MemoryBlock, StartsEmptyAndUnlocked)
{
    QDMemoryBlock block;
    EXPECT_TRUE(block.IsEmpty());
    EXPECT_FALSE(block.IsLocked());
    EXPECT_TRUE(block.UseLocalBuffer());
    EXPECT_EQ(block.Size, 0u);
    EXPECT_EQ(block.AllocatedByThisClass, 0);
    BLOCKID id{7, 7};
    EXPECT_EQ(block.GetBlockID(&id), 0u);
    EXPECT_EQ(id.pool, 0);
    EXPECT_EQ(id.offset, 0);
    EXPECT_EQ(block.Close(), 0u);
}

TEST(MemoryBlock, TwentyFourBytesStayLocalAndMoreTakeAHandle)
{
    // The limit is tested from both sides: 24 bytes stay local and 25 take a handle. Forcing gives
    // even one byte a handle.
    struct Case {
        DWORD size;
        int force;
        bool handle;
    } cases[] = {{1, 0, false}, {24, 0, false}, {25, 0, true}, {1, 1, true}, {24, 1, true}, {MEM_MAXSIZE, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " forced " << c.force);
        // Declared outside the inner braces so that the handle can be checked after the block's
        // destructor has run.
        MEMHANDLE pool = NULLHANDLE;
        {
            QDMemoryBlock block;
            Fill(block, c.size, c.force);
            EXPECT_EQ(block.Size, c.size);
            EXPECT_EQ(Contents(block), Sequence(c.size));
            EXPECT_EQ(block.UseLocalBuffer(), c.handle ? 0 : 1);
            EXPECT_EQ(block.AllocatedByThisClass, c.handle ? 1 : 0);
            BLOCKID id{};
            if (c.handle) {
                ASSERT_EQ(block.GetBlockID(&id), 0u);
                pool = id.pool;
                EXPECT_EQ(PcMemSize(pool), c.size);
                EXPECT_EQ(id.offset, 0);
            } else {
                EXPECT_EQ(block.GetBlockID(&id), QDERR_WRONG_SITUATION);
            }
        }
        if (pool) {
            EXPECT_EQ(PcMemSize(pool), 0u) << "the destructor frees the block's own handle";
        }
    }
}

// The same misuse is reported in two ways: a block that owns a handle returns a status, which the
// scope turns into a throw, while a block with local data throws even without the scope. A size of
// 0 also throws.
TEST(MemoryBlock, AllocRefusesABlockThatHasData)
{
    QDMemoryBlock owner;
    Fill(owner, 40, 0);
    EXPECT_EQ(owner.Alloc(10, 0), QDERR_MEMORY_OBJECT_ALREADY_ALLOCATED);
    {
        QDThrowAllErrorsScope scope;
        EXPECT_EQ(Thrown([&] { return owner.Alloc(10, 0); }), QDERR_MEMORY_OBJECT_ALREADY_ALLOCATED);
    }
    QDMemoryBlock local;
    Fill(local, 4, 0);
    EXPECT_EQ(Thrown([&] { return local.Alloc(4, 0); }), QDERR_ASSERTION_FAILED);
    QDMemoryBlock empty;
    EXPECT_EQ(Thrown([&] { return empty.Alloc(0, 0); }), QDERR_ASSERTION_FAILED);
}

// One byte above the platform limit. After the refusal the block must still be empty and own
// nothing, so that it does not try to free a handle it never got.
TEST(MemoryBlock, AllocPassesThePlatformRefusalOn)
{
    QDMemoryBlock block;
    EXPECT_EQ(block.Alloc(MEM_MAXSIZE + 1, 0), QDPlatformStatus(ERR_MEM_TOO_LARGE));
    EXPECT_TRUE(block.IsEmpty());
    EXPECT_EQ(block.AllocatedByThisClass, 0);
}

// Reads and writes of (length, offset) against a block of 10 bytes, local and in a handle.
TEST(MemoryBlock, ReadsAndWritesAreBoundedWithoutOverflow)
{
    // The huge values are chosen so that a 32-bit sum wraps: 2 + 0xFFFFFFFF gives 1, which a plain
    // comparison of offset + length with 10 would accept. Writes and reads report the same bad
    // range with different statuses.
    struct Case {
        DWORD length, offset;
        QDRESULT write, read;
    } cases[] = {
        {10, 0, 0, 0},
        {4, 6, 0, 0},
        {1, 9, 0, 0},
        {1, 10, QDERR_CORRUPT, QDERR_RICH_TEXT_OBJECT_INVALID},
        {11, 0, QDERR_CORRUPT, QDERR_RICH_TEXT_OBJECT_INVALID},
        {5, 6, QDERR_CORRUPT, QDERR_RICH_TEXT_OBJECT_INVALID},
        {2, 0xFFFFFFFFu, QDERR_CORRUPT, QDERR_RICH_TEXT_OBJECT_INVALID},
        {0xFFFFFFFFu, 2, QDERR_CORRUPT, QDERR_RICH_TEXT_OBJECT_INVALID},
        {0xFFFFFFF8u, 9, QDERR_CORRUPT, QDERR_RICH_TEXT_OBJECT_INVALID},
        {0, 0, QDERR_INVALID_PARAMETER, QDERR_INVALID_PARAMETER},
    };
    for (int force : {0, 1}) {
        QDMemoryBlock block;
        Fill(block, 10, force);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "forced " << force << " length " << c.length << " offset " << c.offset);
            // Refused rows pass a buffer of one byte, so the range must be rejected before any
            // byte is copied.
            Bytes data(c.write == 0 ? c.length : 1, 0xEE);
            EXPECT_EQ(block.Write(c.length, data.data(), c.offset), c.write);
            Bytes expected = Sequence(10);
            if (c.write == 0)
                std::memset(expected.data() + c.offset, 0xEE, c.length);
            EXPECT_EQ(Contents(block), expected);
            Bytes out(c.read == 0 ? c.length : 1, 0);
            EXPECT_EQ(block.Read(c.length, out.data(), c.offset), c.read);
            // Restores the pattern, because the rows share one block.
            ASSERT_EQ(block.Write(10, Sequence(10).data(), 0), 0u);
            EXPECT_FALSE(block.IsLocked());
        }
        EXPECT_EQ(block.Write(1, nullptr, 0), QDERR_INVALID_PARAMETER);
        EXPECT_EQ(block.Read(1, nullptr, 0), QDERR_INVALID_PARAMETER);
    }
}

// In 7 bytes a four-byte value fits at offset 3 at the latest. Offset 4 would need 8 bytes, and
// 0xFFFFFFFE + 4 wraps to 2, so it tests the bound against overflow.
TEST(MemoryBlock, StoredFormAccessIsBoundedByTheStoredLength)
{
    QDMemoryBlock block;
    ASSERT_EQ(block.Alloc(7, 0), 0u);
    Bytes zeros(7, 0);
    ASSERT_EQ(block.Write(7, zeros.data(), 0), 0u);
    DWORD value = 0x11223344u;
    EXPECT_EQ(block.WriteODS(ODS_DWORD, &value, 3), 0u);  // unaligned, at the exact end
    // The stored form puts the low byte first, so 0x11223344 is stored as 44 33 22 11.
    EXPECT_EQ(Contents(block), (Bytes{0, 0, 0, 0x44, 0x33, 0x22, 0x11}));
    DWORD back = 0;
    EXPECT_EQ(block.ReadODS(ODS_DWORD, &back, 3), 0u);
    EXPECT_EQ(back, value);

    EXPECT_EQ(block.WriteODS(ODS_DWORD, &value, 4), QDERR_CORRUPT);
    EXPECT_EQ(block.ReadODS(ODS_DWORD, &back, 4), QDERR_RICH_TEXT_OBJECT_INVALID);
    EXPECT_EQ(block.WriteODS(ODS_DWORD, &value, 0xFFFFFFFEu), QDERR_CORRUPT);
    EXPECT_EQ(block.ReadODS(ODS_DWORD, &back, 0xFFFFFFFEu), QDERR_RICH_TEXT_OBJECT_INVALID);
    EXPECT_EQ(block.WriteODS(ODS_DWORD, nullptr, 0), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(block.ReadODS(ODS_DWORD, nullptr, 0), QDERR_INVALID_PARAMETER);
    TIMEDATE td{1, 2};
    EXPECT_EQ(block.WriteODS(ODS_TIMEDATE, &td, 0), QDERR_CORRUPT) << "8 stored bytes do not fit in 7";
    EXPECT_FALSE(block.IsLocked());
}

TEST(MemoryBlock, SingleStoredValuesAreReadUnaligned)
{
    // Reading starts at the odd offset 1. The bytes 34 12 give 0x1234, and 34 12 78 56 give
    // 0x56781234; a 0xFF in a result would betray a wrong offset.
    const BYTE stored[] = {0xFF, 0x34, 0x12, 0x78, 0x56, 0xFF};
    EXPECT_EQ(QDODSReadWORD(stored + 1), 0x1234);
    EXPECT_EQ(QDODSReadDWORD(stored + 1), 0x56781234u);
}

TEST(MemoryBlock, AReferenceSeesAndChangesTheOwnersBytesAndNeverFreesThem)
{
    QDMemoryBlock owner;
    Fill(owner, 40, 0);
    MEMHANDLE pool = PoolOf(owner);
    {
        QDMemoryBlock ref;
        // Size comes before offset here: 5 bytes from offset 10, whose first value is 11.
        ASSERT_EQ(ref.Set(owner, 5, 10), 0u);
        EXPECT_EQ(ref.AllocatedByThisClass, 0);
        EXPECT_EQ(Contents(ref), Sequence(5, 11));
        BLOCKID id{};
        ASSERT_EQ(ref.GetBlockID(&id), 0u);
        EXPECT_EQ(id.pool, pool);
        EXPECT_EQ(id.offset, 10);
        BYTE mark = 0xAA;
        ASSERT_EQ(ref.Write(1, &mark, 4), 0u);
        // Offset 5 of the reference is byte 15 of the owner, which exists, yet the write is
        // refused.
        EXPECT_EQ(ref.Write(1, &mark, 5), QDERR_CORRUPT) << "a reference is bounded by its own size";
        EXPECT_EQ(ref.Close(), 0u);
        EXPECT_TRUE(ref.IsEmpty());
    }
    // The handle must survive both the explicit Close and the destructor of the reference.
    EXPECT_EQ(PcMemSize(pool), 40u);
    Bytes expected = Sequence(40);
    // Offset 4 in the reference plus its start at 10 is byte 14 of the owner.
    expected[14] = 0xAA;
    EXPECT_EQ(Contents(owner), expected);
}

// The two overloads take their numbers in opposite order: with a block it is size then offset,
// with a handle offset then size. 30 + 11 is one byte past the 40, while 30 + 10 ends exactly
// there and is accepted.
TEST(MemoryBlock, AReferenceMustLieInsideWhatItNames)
{
    QDMemoryBlock owner;
    Fill(owner, 40, 0);
    MEMHANDLE pool = PoolOf(owner);
    QDMemoryBlock ref;
    EXPECT_EQ(ref.Set(owner, 41, 0), QDERR_CORRUPT);
    EXPECT_EQ(ref.Set(owner, 30, 11), QDERR_CORRUPT);
    // 0xFFFFFFF0 + 0x20 wraps to 0x10, which would look like a valid end.
    EXPECT_EQ(ref.Set(owner, 0xFFFFFFF0u, 0x20), QDERR_CORRUPT) << "offset + size wraps";
    EXPECT_EQ(ref.Set(pool, 30, 11), QDERR_CORRUPT);
    EXPECT_EQ(ref.Set(pool, 0xFFFFFFFFu, 2), QDERR_CORRUPT);
    EXPECT_EQ(ref.Set(NULLHANDLE, 0, 5), QDERR_INVALID_PARAMETER);
    EXPECT_TRUE(ref.IsEmpty());
    EXPECT_EQ(ref.Set(pool, 30, 10), 0u);
    EXPECT_EQ(Contents(ref), Sequence(10, 31));
    EXPECT_EQ(ref.Assign(NULLHANDLE, 0, 25), QDERR_INVALID_PARAMETER) << "local data is 24 bytes at most";
}

// Repointing an owning block would lose the only record of the handle it has to free. A locked
// block is refused as well, even when it is empty.
TEST(MemoryBlock, OwnersCannotBeRepointed)
{
    QDMemoryBlock owner;
    Fill(owner, 40, 0);
    EXPECT_EQ(Thrown([&] { return owner.Set(PoolOf(owner), 0, 4); }), QDERR_ASSERTION_FAILED);
    EXPECT_EQ(owner.Size, 40u);
    QDMemoryBlock locked;
    locked.Lock(0);
    EXPECT_EQ(Thrown([&] { return locked.Set(PoolOf(owner), 0, 4); }), QDERR_ASSERTION_FAILED);
    locked.Unlock();
}

// Local data has no handle to refer to, so the bytes are copied. The bound is still the source's
// size: 11 + 10 exceeds 20, and 0xFFFFFFFF + 10 wraps to 9.
TEST(MemoryBlock, AReferenceToLocalDataTakesALocalCopy)
{
    QDMemoryBlock local;
    Fill(local, 20, 0);
    QDMemoryBlock copy;
    ASSERT_EQ(copy.Set(local, 6, 10), 0u);
    EXPECT_TRUE(copy.UseLocalBuffer());
    EXPECT_EQ(Contents(copy), Sequence(6, 11));
    EXPECT_EQ(copy.Set(local, 11, 10), QDERR_CORRUPT);
    EXPECT_EQ(copy.Set(local, 0xFFFFFFFFu, 10), QDERR_CORRUPT);
}

TEST(MemoryBlock, SetEmptyReleasesTheLockAndForgetsTheReference)
{
    QDMemoryBlock owner;
    Fill(owner, 40, 0);
    MEMHANDLE pool = PoolOf(owner);
    QDMemoryBlock ref;
    ASSERT_EQ(ref.Set(pool, 0, 40), 0u);
    // The lock count belongs to the owner's handle, so a reference that forgot its lock would
    // leave that memory locked.
    ASSERT_NE(ref.Lock(0), nullptr);
    EXPECT_EQ(PcMemLockCount(pool), 1);
    EXPECT_EQ(ref.SetEmpty(), 0u);
    EXPECT_FALSE(ref.IsLocked());
    EXPECT_TRUE(ref.IsEmpty());
    EXPECT_EQ(PcMemLockCount(pool), 0);
    EXPECT_EQ(PcMemSize(pool), 40u);
}

TEST(MemoryBlock, ShrinkingMovesSmallOwnDataIntoTheBlock)
{
    // Without force, 40 to 24 moves the data into the block, while 40 to 30 keeps the handle and
    // shrinks it. With force, 40 to 10 also keeps its handle, but 20 to 10 starts from local data
    // and so must take a new one.
    struct Case {
        DWORD from, to;
        int force;
        bool handleAfter, sameHandle;
    } cases[] = {
        {40, 10, 0, false, false}, {40, 24, 0, false, false}, {40, 10, 1, true, true},
        {40, 30, 0, true, true},   {20, 10, 0, false, false}, {20, 10, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " forced " << c.force);
        QDMemoryBlock block;
        Fill(block, c.from, 0);
        // Local data has no handle, so NULLHANDLE stands for "nothing to compare or free" in the
        // checks below.
        MEMHANDLE before = block.UseLocalBuffer() ? NULLHANDLE : PoolOf(block);
        // Locked on purpose: the resize has to work on a locked block and drop the lock itself.
        block.Lock(0);
        ASSERT_EQ(block.ResizeValue(c.to, c.force), 0u);
        EXPECT_FALSE(block.IsLocked()) << "resizing releases the lock";
        EXPECT_EQ(block.Size, c.to);
        EXPECT_EQ(Contents(block), Sequence(c.to));
        EXPECT_EQ(block.UseLocalBuffer(), c.handleAfter ? 0 : 1);
        EXPECT_EQ(block.AllocatedByThisClass, c.handleAfter ? 1 : 0);
        if (c.handleAfter) {
            MEMHANDLE after = PoolOf(block);
            EXPECT_EQ(after == before, c.sameHandle);
            EXPECT_EQ(PcMemSize(after), c.to);
        }
        // A handle given up for local data must be freed, otherwise it would leak.
        if (before && !c.sameHandle) {
            EXPECT_EQ(PcMemSize(before), 0u) << "the old handle is freed";
        }
    }
}

// Five bytes would fit in the block, but a reference stays a reference with or without force: only
// its own size changes. It starts at offset 8, so its first value is 9.
TEST(MemoryBlock, ShrinkingAReferenceLeavesTheOwnersMemoryAlone)
{
    for (int force : {0, 1}) {
        SCOPED_TRACE(force);
        QDMemoryBlock owner;
        Fill(owner, 40, 0);
        MEMHANDLE pool = PoolOf(owner);
        QDMemoryBlock ref;
        ASSERT_EQ(ref.Set(owner, 30, 8), 0u);
        ASSERT_EQ(ref.ResizeValue(5, force), 0u);
        EXPECT_EQ(ref.Size, 5u);
        EXPECT_EQ(ref.AllocatedByThisClass, 0);
        EXPECT_EQ(PoolOf(ref), pool);
        EXPECT_EQ(Contents(ref), Sequence(5, 9));
        EXPECT_EQ(PcMemSize(pool), 40u);
        EXPECT_EQ(Contents(owner), Sequence(40));
    }
}

// Growing, a new size of 0 and an empty block are broken preconditions and throw.
TEST(MemoryBlock, ResizeValueOnlyShrinks)
{
    QDMemoryBlock block;
    EXPECT_EQ(Thrown([&] { return block.ResizeValue(1, 0); }), QDERR_ASSERTION_FAILED);
    Fill(block, 10, 0);
    EXPECT_EQ(Thrown([&] { return block.ResizeValue(0, 0); }), QDERR_ASSERTION_FAILED);
    EXPECT_EQ(Thrown([&] { return block.ResizeValue(11, 0); }), QDERR_ASSERTION_FAILED);
    // Force with an unchanged size does not turn local data into a handle.
    EXPECT_EQ(block.ResizeValue(10, 1), 0u);
    EXPECT_TRUE(block.UseLocalBuffer()) << "the same size changes nothing";
}

// The arguments are the target offset and then a length, where 0 means the whole source.
TEST(MemoryBlock, WriteMemoryBlockCopiesAllOrAPrefix)
{
    QDMemoryBlock source;
    Fill(source, 30, 0);
    QDMemoryBlock target;
    ASSERT_EQ(target.Alloc(40, 0), 0u);
    EXPECT_EQ(target.WriteMemoryBlock(source, 10, 0), 0u);
    // The bytes before offset 10 are compared before anything is written there, so the case also
    // expects fresh memory to be zeroed.
    Bytes expected(40, 0);
    std::memcpy(expected.data() + 10, Sequence(30).data(), 30);
    EXPECT_EQ(Contents(target), expected);

    EXPECT_EQ(target.WriteMemoryBlock(source, 0, 3), 0u);
    std::memcpy(expected.data(), Sequence(3).data(), 3);
    EXPECT_EQ(Contents(target), expected);

    // 11 + 30 is one byte past the 40, and 0xFFFFFFF0 + 30 wraps to 14.
    EXPECT_EQ(target.WriteMemoryBlock(source, 11, 0), QDERR_CORRUPT);
    EXPECT_EQ(target.WriteMemoryBlock(source, 0xFFFFFFF0u, 0), QDERR_CORRUPT);
    // 31 bytes would fit in the target, but the source has only 30, hence a parameter error rather
    // than a range error.
    EXPECT_EQ(target.WriteMemoryBlock(source, 0, 31), QDERR_INVALID_PARAMETER);
    QDMemoryBlock empty;
    EXPECT_EQ(target.WriteMemoryBlock(empty, 0, 0), 0u);
    // With nothing to copy, an offset equal to the target's size is still valid.
    EXPECT_EQ(target.WriteMemoryBlock(empty, 40, 0), 0u);
    EXPECT_EQ(Contents(target), expected);
    EXPECT_FALSE(target.IsLocked());
    EXPECT_FALSE(source.IsLocked());
}

TEST(MemoryBlock, ShiftToRightMovesOverlappingBytes)
{
    // A range of bufsize bytes at offset is copied shift bytes further on; bytes it leaves behind
    // keep their values. {4, 2, 0} turns 1 2 3 4 5 6 into 1 2 1 2 3 4, whereas a plain copy from
    // low to high would reread moved bytes and give 1 2 1 2 1 2. The bad rows cover both ends: 0 +
    // 3 + 4 is 7, past the 6 bytes, and 2 - 3 lies before the start. The lowest LONG matters
    // because it has no positive counterpart.
    struct Case {
        DWORD bufsize;
        LONG shift;
        DWORD offset;
        QDRESULT status;
        Bytes after;
    } cases[] = {
        {4, 2, 0, 0, {1, 2, 1, 2, 3, 4}},
        {4, -2, 2, 0, {3, 4, 5, 6, 5, 6}},
        {2, 4, 0, 0, {1, 2, 3, 4, 1, 2}},
        {2, -4, 4, 0, {5, 6, 3, 4, 5, 6}},
        {1, 1, 4, 0, {1, 2, 3, 4, 5, 5}},
        {0, 1, 0, QDERR_OUT_OF_RANGE, {}},
        {1, 0, 0, QDERR_OUT_OF_RANGE, {}},
        {4, 3, 0, QDERR_CORRUPT, {}},
        {4, -3, 2, QDERR_CORRUPT, {}},
        {7, 1, 0, QDERR_CORRUPT, {}},
        {1, 1, 6, QDERR_CORRUPT, {}},
        {0xFFFFFFFFu, 1, 2, QDERR_CORRUPT, {}},
        {2, 0x7FFFFFFF, 0, QDERR_CORRUPT, {}},
        {2, (LONG)0x80000000, 4, QDERR_CORRUPT, {}},
        {2, 1, 0xFFFFFFFFu, QDERR_CORRUPT, {}},
    };
    for (int force : {0, 1})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "forced " << force << ": " << c.bufsize << ", " << c.shift << ", " << c.offset);
            QDMemoryBlock block;
            Fill(block, 6, force);
            EXPECT_EQ(block.ShiftToRight(c.bufsize, c.shift, c.offset), c.status);
            // A refused shift must not have moved part of the range.
            EXPECT_EQ(Contents(block), c.status ? Sequence(6) : c.after);
            EXPECT_FALSE(block.IsLocked());
        }
}

// A block id stores the offset in 16 bits, so 0xFFFF is the highest it can name and 0x10000 must
// be refused rather than cut to 0.
TEST(MemoryBlock, BlockIdsNeedPlatformMemoryWithASixteenBitOffset)
{
    QDMemoryBlock block;
    Fill(block, 4, 1);
    BLOCKID id{};
    ASSERT_EQ(block.GetBlockID(&id), 0u);
    EXPECT_NE(id.pool, 0);
    EXPECT_EQ(Thrown([&] { return block.GetBlockID(nullptr); }), QDERR_ASSERTION_FAILED);
    QDMemoryBlock far;
    // Assign accepts an offset far beyond the four bytes of the handle, where Set would refuse it;
    // this makes the large offset possible without a large allocation.
    ASSERT_EQ(far.Assign(id.pool, 0x10000, 1), 0u);
    EXPECT_EQ(far.GetBlockID(&id), QDERR_OUT_OF_RANGE);
    // Drops the made-up reference; no data is read through it.
    ASSERT_EQ(far.Assign(NULLHANDLE, 0, 0), 0u);
}

// The ownership mark has to travel with the handle. If it stayed behind, one block would free
// memory that the other still uses, or nobody would free it.
TEST(MemoryBlock, SwapMovesOwnershipSoEachHandleIsFreedOnce)
{
    QDMemoryBlock local, owner;
    Fill(local, 5, 0);
    Fill(owner, 30, 0);
    MEMHANDLE pool = PoolOf(owner);
    EXPECT_EQ(local.Swap(&owner), 0u);
    EXPECT_EQ(local.AllocatedByThisClass, 1);
    EXPECT_EQ(PoolOf(local), pool);
    EXPECT_EQ(Contents(local), Sequence(30));
    EXPECT_TRUE(owner.UseLocalBuffer());
    EXPECT_EQ(Contents(owner), Sequence(5));

    // Closing the former owner must not touch the handle, which now belongs to the other block.
    owner.Close();
    EXPECT_EQ(PcMemSize(pool), 30u);
    local.Close();
    EXPECT_EQ(PcMemSize(pool), 0u);
    // A second Close finds nothing to free. The platform call after it confirms that the handle is
    // already invalid.
    local.Close();
    EXPECT_EQ(PcMemFree(pool), ERR_MEM_INVALID_HANDLE);
}

TEST(MemoryBlock, TheLockIsOneLevelAndCloseReleasesIt)
{
    QDMemoryBlock block;
    Fill(block, 30, 0);
    MEMHANDLE pool = PoolOf(block);
    // Lock takes an offset: with the pattern starting at 1, the byte at offset 3 is 4.
    auto* address = static_cast<BYTE*>(block.Lock(3));
    ASSERT_NE(address, nullptr);
    EXPECT_TRUE(block.IsLocked());
    EXPECT_EQ(*address, 4);
    EXPECT_EQ(PcMemLockCount(pool), 1);
    EXPECT_EQ(Thrown([&] { block.Lock(0); }), QDERR_ASSERTION_FAILED) << "thrown with throw-all-errors off";
    // The refused second lock must not have raised the platform's count, since a single release
    // has to bring it back to 0.
    EXPECT_EQ(PcMemLockCount(pool), 1);
    EXPECT_EQ(block.Close(), 0u);
    EXPECT_FALSE(block.IsLocked());
    EXPECT_EQ(PcMemSize(pool), 0u);
    // Close has already released the lock, so an Unlock after it has no lock to match.
    EXPECT_EQ(Thrown([&] { block.Unlock(); }), QDERR_ASSERTION_FAILED);
}

// Delete is stricter than Close: it throws on an empty or a locked block, where Close succeeds.
// The lock must therefore be released first, and the refused call must leave the block intact for
// the second try.
TEST(MemoryBlock, DeleteFreesWhatTheBlockHolds)
{
    QDMemoryBlock block;
    EXPECT_EQ(Thrown([&] { return block.Delete(); }), QDERR_ASSERTION_FAILED);
    Fill(block, 30, 0);
    MEMHANDLE pool = PoolOf(block);
    block.Lock(0);
    EXPECT_EQ(Thrown([&] { return block.Delete(); }), QDERR_ASSERTION_FAILED);
    block.Unlock();
    EXPECT_EQ(block.Delete(), 0u);
    EXPECT_TRUE(block.IsEmpty());
    EXPECT_EQ(block.AllocatedByThisClass, 0);
    EXPECT_EQ(PcMemSize(pool), 0u);
}

}  // namespace
