/*
 * Drives the block allocator through QDNew and QDDelete and checks the bookkeeping around them.
 * Blocks carry a header just in front of the bytes handed out, and QDGlobalData.Head points at the
 * header of the newest one, so most checks compare Head and QDMemoryLiveCount with the pointers
 * received. Since this state is global, tests compare against a starting count or put changed
 * flags back. The last tests cover the heap mark of objects, the mutex around allocation, and a
 * termination held up by a live object.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "framework.h"
#include "os2.h"

using qdtest::CountingBody;
using qdtest::PlainObject;
using qdtest::Thrown;

TEST(MemoryTest, BlocksAreTrackedNewestFirst)
{
    DWORD before = QDMemoryLiveCount();
    void* a = QDNew(0);
    void* b = QDNew(16);
    ASSERT_NE(a, b);
    EXPECT_EQ(QDMemoryLiveCount(), before + 2);
    // Head addresses the header, so stepping over sizeof(QDBlockHeader) gives the caller's
    // pointer. The same step backwards from a gives the older header that Previous must name.
    EXPECT_EQ((char*)QDGlobalData.Head + sizeof(QDBlockHeader), b);
    EXPECT_EQ(QDGlobalData.Head->Previous, (QDBlockHeader*)((char*)a - sizeof(QDBlockHeader)));
    // The magic fills the four bytes directly below the block, which is why index -1 reads it.
    EXPECT_EQ(((const uint32_t*)b)[-1], QDBLOCK_MAGIC);
    EXPECT_EQ((uintptr_t)b % alignof(std::max_align_t), 0u);
    QDDelete(b);
    EXPECT_EQ((char*)QDGlobalData.Head + sizeof(QDBlockHeader), a);
    QDDelete(a);
    EXPECT_EQ(QDMemoryLiveCount(), before);
    QDDelete(nullptr);
}

TEST(MemoryTest, RefusesBlocksItDidNotHandOut)
{
    void* p = QDNew(8);
    QDDelete(p);
    // A second release of the same block is refused without touching the freed memory.
    EXPECT_EQ(Thrown([&] { QDDelete(p); }), QDERR_NOT_FROM_QDNEW);
    // fake[3] puts the magic right below &fake[4], just where a real block has it. The refusal
    // shows that a matching magic alone does not make a block acceptable.
    uint32_t fake[4] = {0, 0, 0, QDBLOCK_MAGIC};
    EXPECT_EQ(Thrown([&] { QDDelete(&fake[4]); }), QDERR_NOT_FROM_QDNEW);
}

/* Blocks given back serve the next blocks of about their size: each must again be a whole block
 * of the size asked for (ASan tells one too short), tracked, newest first, and released once. */
TEST(MemoryTest, BlocksGivenBackServeTheNextOnesAsNewBlocks)
{
    const DWORD before = QDMemoryLiveCount();
    for (size_t size : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(100), size_t(224), size_t(225),
                        size_t(991), size_t(992), size_t(993), size_t(5000)}) {
        SCOPED_TRACE(size);
        void* first = QDNew(size);
        std::memset(first, 0xCC, size);
        QDDelete(first);
        void* again = QDNew(size);
        std::memset(again, 0x33, size);
        EXPECT_EQ(QDMemoryLiveCount(), before + 1);
        EXPECT_EQ((char*)QDGlobalData.Head + sizeof(QDBlockHeader), again);
        EXPECT_EQ(((const uint32_t*)again)[-1], QDBLOCK_MAGIC);
        EXPECT_EQ((uintptr_t)again % alignof(std::max_align_t), 0u);
        QDDelete(again);
        EXPECT_EQ(Thrown([&] { QDDelete(again); }), QDERR_NOT_FROM_QDNEW);
        EXPECT_EQ(QDMemoryLiveCount(), before);
    }
    // More than wait of one size: all distinct while live, all given back.
    for (int round = 0; round < 2; ++round) {
        std::vector<void*> blocks;
        for (int i = 0; i < 1000; ++i) {
            blocks.push_back(QDNew(48));
            // Each block is filled with the low byte of its index, so block 300 holds 44. Reading
            // byte 47 back once all are filled reveals blocks that overlap.
            std::memset(blocks.back(), i & 0xFF, 48);
        }
        EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
        EXPECT_EQ(QDMemoryLiveCount(), before + 1000);
        for (int i = 0; i < 1000; ++i)
            EXPECT_EQ(static_cast<unsigned char*>(blocks[i])[47], i & 0xFF);
        for (void* block : blocks)
            QDDelete(block);
        EXPECT_EQ(QDMemoryLiveCount(), before);
    }
}

TEST(MemoryTest, TellsHeapObjectsFromOthers)
{
    PlainObject onStack;
    EXPECT_FALSE(onStack.IsOnHeap());
    PlainObject* onHeap = new PlainObject;
    EXPECT_TRUE(onHeap->IsOnHeap());
    struct Holder {
        PlainObject inner;
    };
    Holder* holder = new Holder;
    // The inner object lies within a heap allocation, but it was not allocated by itself, so it
    // does not count as a heap object.
    EXPECT_FALSE(holder->inner.IsOnHeap());
    delete holder;
    delete onHeap;
}

TEST(MemoryTest, NoAllocationWhileDeleteAllRuns)
{
    QDGlobalData.DeleteAll = 1;
    EXPECT_EQ(Thrown([] { QDNew(4); }), QDERR_ALLOC_DURING_DELETE_ALL);
    // The flag is global and must be cleared, or later QDNew calls would throw too.
    QDGlobalData.DeleteAll = 0;
}

TEST(MemoryTest, MutexRetriesBusyAndInterruptedWaits)
{
    ASSERT_EQ(QDMemoryInit(), 0u);
    // Two interrupted waits in a row are injected, and QDNew must still succeed. The invalid
    // handle further down is not retried but comes out as QDERR_MUTEX_REQUEST.
    DosInjectRequestResult(ERROR_INTERRUPT, 2);
    void* p = QDNew(4);
    DosInjectRequestResult(ERROR_TOO_MANY_SEM_REQUESTS, 1);
    QDDelete(p);
    DosInjectRequestResult(ERROR_INVALID_HANDLE, 1);
    EXPECT_EQ(Thrown([] { QDNew(4); }), QDERR_MUTEX_REQUEST);
}

TEST(MemoryTest, TerminationWaitsForSurvivors)
{
    ASSERT_EQ(QDInitializeAPI(201), 0u);
    int closes = 0, destroyed = 0;
    // The handle keeps the one reference that lets the body outlive QDTerminateAPI: it is closed
    // and taken off the block list, yet still counted as live.
    qdtest::CountingHandle held(new CountingBody(&closes, &destroyed));
    EXPECT_EQ(QDTerminateAPI(), QDWARN_UNDELETED_OBJECTS);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(QDGlobalData.Head, nullptr);
    EXPECT_EQ(QDMemoryLiveCount(), 1u);
    held = nullptr;  // the last release finishes the termination
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(QDMemoryLiveCount(), 0u);
    void* p = QDNew(4);  // and the allocator starts again on demand
    QDDelete(p);
}
