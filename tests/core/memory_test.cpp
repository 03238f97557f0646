#include <gtest/gtest.h>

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
    EXPECT_EQ((char*)QDGlobalData.Head + sizeof(QDBlockHeader), b);
    EXPECT_EQ(QDGlobalData.Head->Previous, (QDBlockHeader*)((char*)a - sizeof(QDBlockHeader)));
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
    uint32_t fake[4] = {0, 0, 0, QDBLOCK_MAGIC};
    EXPECT_EQ(Thrown([&] { QDDelete(&fake[4]); }), QDERR_NOT_FROM_QDNEW);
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
    EXPECT_FALSE(holder->inner.IsOnHeap());
    delete holder;
    delete onHeap;
}

TEST(MemoryTest, NoAllocationWhileDeleteAllRuns)
{
    QDGlobalData.DeleteAll = 1;
    EXPECT_EQ(Thrown([] { QDNew(4); }), QDERR_ALLOC_DURING_DELETE_ALL);
    QDGlobalData.DeleteAll = 0;
}

TEST(MemoryTest, MutexRetriesBusyAndInterruptedWaits)
{
    ASSERT_EQ(QDMemoryInit(), 0u);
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
