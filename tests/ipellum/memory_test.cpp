/*
 * memory_test.cpp: the platform's memory handles: allocation, nested locks, resizing, freeing,
 * the size cap, handle reuse and use from many threads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "pcmem.h"

namespace {

MEMHANDLE AllocOrFail(DWORD size)
{
    MEMHANDLE handle = NULLHANDLE;
    EXPECT_EQ(PcMemAlloc(0, size, &handle), NOERROR);
    EXPECT_NE(handle, NULLHANDLE);
    return handle;
}

TEST(MemoryHandles, AllocatedBlockIsZeroedAndKeepsWhatIsWritten)
{
    MEMHANDLE handle = AllocOrFail(100);
    EXPECT_EQ(PcMemSize(handle), 100u);
    auto* bytes = static_cast<unsigned char*>(PcMemLock(handle));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    std::memset(bytes, 0x5A, 100);
    EXPECT_TRUE(PcMemUnlock(handle));
    bytes = static_cast<unsigned char*>(PcMemLock(handle));
    EXPECT_EQ(bytes[0], 0x5A);
    EXPECT_EQ(bytes[99], 0x5A);
    EXPECT_TRUE(PcMemUnlock(handle));
    EXPECT_EQ(PcMemFree(handle), NOERROR);
    EXPECT_EQ(PcMemSize(handle), 0u);
    EXPECT_EQ(PcMemLock(handle), nullptr);
}

TEST(MemoryHandles, ShareFlagAndEmptyBlocksAreAccepted)
{
    MEMHANDLE handle = NULLHANDLE;
    ASSERT_EQ(PcMemAlloc(MEM_SHARE, 0, &handle), NOERROR);
    EXPECT_NE(handle, NULLHANDLE);
    EXPECT_EQ(PcMemSize(handle), 0u);
    EXPECT_NE(PcMemLock(handle), nullptr);
    EXPECT_TRUE(PcMemUnlock(handle));
    EXPECT_EQ(PcMemFree(handle), NOERROR);
}

TEST(MemoryHandles, LocksNestAndALockedBlockCannotBeFreedOrMoved)
{
    MEMHANDLE handle = AllocOrFail(8);
    void* first = PcMemLock(handle);
    void* second = PcMemLock(handle);
    EXPECT_EQ(first, second);
    EXPECT_EQ(PcMemLockCount(handle), 2);
    EXPECT_EQ(PcMemFree(handle), ERR_MEM_LOCKED);
    EXPECT_EQ(PcMemRealloc(handle, 16), ERR_MEM_LOCKED);
    EXPECT_EQ(PcMemSize(handle), 8u);

    EXPECT_TRUE(PcMemUnlock(handle));
    EXPECT_EQ(PcMemLockCount(handle), 1);
    EXPECT_EQ(PcMemFree(handle), ERR_MEM_LOCKED);
    EXPECT_TRUE(PcMemUnlock(handle));
    EXPECT_EQ(PcMemLockCount(handle), 0);
    EXPECT_FALSE(PcMemUnlock(handle));
    EXPECT_EQ(PcMemFree(handle), NOERROR);
}

TEST(MemoryHandles, UnknownHandlesGiveStatusesNeverCrashes)
{
    MEMHANDLE handle = AllocOrFail(4);
    ASSERT_EQ(PcMemFree(handle), NOERROR);
    for (MEMHANDLE unknown : {(MEMHANDLE)NULLHANDLE, handle, (MEMHANDLE)0xFFFF}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(PcMemFree(unknown), ERR_MEM_INVALID_HANDLE);
        EXPECT_EQ(PcMemRealloc(unknown, 4), ERR_MEM_INVALID_HANDLE);
        EXPECT_EQ(PcMemLock(unknown), nullptr);
        EXPECT_FALSE(PcMemUnlock(unknown));
        EXPECT_EQ(PcMemLockCount(unknown), 0);
        EXPECT_EQ(PcMemSize(unknown), 0u);
    }
    EXPECT_EQ(PcMemAlloc(0, 4, nullptr), ERR_MEM_NULL_ARGUMENT);
}

TEST(MemoryHandles, SizesAboveTheCapAreRefused)
{
    MEMHANDLE handle = 0x1234;
    EXPECT_EQ(PcMemAlloc(0, MEM_MAXSIZE + 1, &handle), ERR_MEM_TOO_LARGE);
    EXPECT_EQ(handle, NULLHANDLE);
    EXPECT_EQ(PcMemAlloc(0, 0xFFFFFFFFu, &handle), ERR_MEM_TOO_LARGE);

    handle = AllocOrFail(MEM_MAXSIZE);
    EXPECT_EQ(PcMemSize(handle), MEM_MAXSIZE);
    EXPECT_EQ(PcMemRealloc(handle, MEM_MAXSIZE + 1), ERR_MEM_TOO_LARGE);
    EXPECT_EQ(PcMemSize(handle), MEM_MAXSIZE);
    EXPECT_EQ(PcMemFree(handle), NOERROR);
}

TEST(MemoryHandles, ReallocKeepsTheLeadingBytes)
{
    MEMHANDLE handle = AllocOrFail(4);
    std::memcpy(PcMemLock(handle), "\x01\x02\x03\x04", 4);
    PcMemUnlock(handle);

    ASSERT_EQ(PcMemRealloc(handle, 1000), NOERROR);
    EXPECT_EQ(PcMemSize(handle), 1000u);
    auto* bytes = static_cast<unsigned char*>(PcMemLock(handle));
    EXPECT_EQ(std::memcmp(bytes, "\x01\x02\x03\x04", 4), 0);
    EXPECT_EQ(bytes[4], 0);
    EXPECT_EQ(bytes[999], 0);
    PcMemUnlock(handle);

    ASSERT_EQ(PcMemRealloc(handle, 2), NOERROR);
    EXPECT_EQ(PcMemSize(handle), 2u);
    bytes = static_cast<unsigned char*>(PcMemLock(handle));
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 2);
    PcMemUnlock(handle);
    EXPECT_EQ(PcMemFree(handle), NOERROR);
}

TEST(MemoryHandles, AFreedHandleIsNotHandedBackAtOnce)
{
    MEMHANDLE first = AllocOrFail(1);
    ASSERT_EQ(PcMemFree(first), NOERROR);
    MEMHANDLE second = AllocOrFail(1);
    EXPECT_NE(second, first);
    EXPECT_EQ(PcMemFree(second), NOERROR);
}

TEST(MemoryHandles, AfterEveryHandleIsTakenTheLongestFreedComesBackFirst)
{
    std::vector<MEMHANDLE> handles;
    MEMHANDLE handle = NULLHANDLE;
    while (PcMemAlloc(0, 0, &handle) == NOERROR)
        handles.push_back(handle);
    EXPECT_EQ(handles.size(), 0xFFFFu);
    EXPECT_EQ(std::set<MEMHANDLE>(handles.begin(), handles.end()).size(), handles.size());
    EXPECT_EQ(PcMemAlloc(0, 1, &handle), ERR_MEM_NO_HANDLES);
    EXPECT_EQ(handle, NULLHANDLE);

    MEMHANDLE older = handles[10], newer = handles[5];
    ASSERT_EQ(PcMemFree(older), NOERROR);
    ASSERT_EQ(PcMemFree(newer), NOERROR);
    EXPECT_EQ(AllocOrFail(1), older);
    EXPECT_EQ(AllocOrFail(1), newer);
    for (MEMHANDLE h : handles)
        EXPECT_EQ(PcMemFree(h), NOERROR);
}

TEST(MemoryHandles, ManyThreadsGetDistinctBlocks)
{
    constexpr int kThreads = 8, kRounds = 500;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < kRounds; ++round) {
                MEMHANDLE handle = NULLHANDLE;
                if (PcMemAlloc(0, 16, &handle) != NOERROR) {
                    ++failures[t];
                    continue;
                }
                auto* bytes = static_cast<unsigned char*>(PcMemLock(handle));
                std::memset(bytes, t + 1, 16);
                PcMemUnlock(handle);
                PcMemRealloc(handle, 32);
                bytes = static_cast<unsigned char*>(PcMemLock(handle));
                if (bytes[0] != t + 1 || bytes[15] != t + 1 || bytes[16] != 0)
                    ++failures[t];
                PcMemUnlock(handle);
                if (PcMemFree(handle) != NOERROR)
                    ++failures[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
