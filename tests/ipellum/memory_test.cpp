/*
 * memory_test.cpp: the platform's memory handles: allocation, nested locks, resizing, freeing,
 * the size cap, handle reuse, blocks made and freed together, blank blocks and their pool, the pages
 * of megabyte buffers reused by the blocks made after them, and use from many threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "memory.h"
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
    DWORD size = 0;
    EXPECT_EQ(PcMemLockWithSize(handle, &size), first);  // a lock like the others, with the size
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(PcMemLockCount(handle), 3);
    EXPECT_TRUE(PcMemUnlock(handle));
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
        DWORD size = 1;
        EXPECT_EQ(PcMemLockWithSize(unknown, &size), nullptr);
        EXPECT_EQ(size, 0u);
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

/* Every handle there is, taken by empty blocks until none is left. */
std::vector<MEMHANDLE> TakeEveryHandle()
{
    std::vector<MEMHANDLE> handles;
    MEMHANDLE handle = NULLHANDLE;
    while (PcMemAlloc(0, 0, &handle) == NOERROR)
        handles.push_back(handle);
    return handles;
}

TEST(MemoryHandles, AfterEveryHandleIsTakenTheLongestFreedComesBackFirst)
{
    MEMHANDLE handle = NULLHANDLE;
    std::vector<MEMHANDLE> handles = TakeEveryHandle();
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

/* Blocks freed together go back in the order they were named, and blocks made together take the
 * longest-freed handles first, in that order, as one at a time would: through many rounds, so that
 * the freed handles' ring comes round its end again and again. */
TEST(MemoryHandles, BlocksMadeAndFreedTogetherKeepTheOrderOfTheFreedHandles)
{
    MEMHANDLE handle = NULLHANDLE;
    std::vector<MEMHANDLE> handles = TakeEveryHandle();
    ASSERT_EQ(handles.size(), 0xFFFFu);
    // Forty blocks a round, named backwards, then one freed alone behind them.
    std::vector<MEMHANDLE> run(handles.end() - 41, handles.end() - 1);
    MEMHANDLE alone = handles.back();
    handles.resize(handles.size() - 41);
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<MEMHANDLE> order(run.rbegin(), run.rend());
        ipellum::FreeBlocks(order.data(), order.size());
        ASSERT_EQ(PcMemFree(alone), NOERROR);
        EXPECT_EQ(PcMemAlloc(0, 1, &handle), NOERROR);
        EXPECT_EQ(handle, order.front()) << "the longest freed comes back first";
        std::vector<MEMHANDLE> made(order.size());
        ASSERT_EQ(PcMemAllocBlank(4, (DWORD)made.size(), made.data()), NOERROR);
        std::vector<MEMHANDLE> expected(order.begin() + 1, order.end());
        expected.push_back(alone);
        ASSERT_EQ(made, expected);
        EXPECT_EQ(PcMemAlloc(0, 1, &handle), ERR_MEM_NO_HANDLES);
        // The next round frees what this one made, the first one made alone last.
        alone = order.front();
        run = made;
    }
    ipellum::FreeBlocks(run.data(), run.size());
    EXPECT_EQ(PcMemFree(alone), NOERROR);
    for (MEMHANDLE h : handles)
        EXPECT_EQ(PcMemFree(h), NOERROR);
}

/* The count of handles in use follows every way a handle is made and freed (one at a time, blocks
 * made together), and a block whose free is refused (locked) still counts: the measure by which a
 * test tells that a call left a block behind. */
TEST(MemoryHandles, TheHandlesInUseAreCountedAsTheyAreMadeAndFreed)
{
    const DWORD before = PcMemHandlesInUse();
    MEMHANDLE one = AllocOrFail(8);
    EXPECT_EQ(PcMemHandlesInUse(), before + 1);
    MEMHANDLE blank[3] = {};
    ASSERT_EQ(PcMemAllocBlank(16, 3, blank), NOERROR);
    EXPECT_EQ(PcMemHandlesInUse(), before + 4);
    ASSERT_NE(PcMemLock(one), nullptr);
    EXPECT_EQ(PcMemFree(one), ERR_MEM_LOCKED);
    EXPECT_EQ(PcMemHandlesInUse(), before + 4) << "a locked block is not freed";
    PcMemUnlock(one);
    EXPECT_EQ(PcMemFree(one), NOERROR);
    for (MEMHANDLE h : blank)
        EXPECT_EQ(PcMemFree(h), NOERROR);
    EXPECT_EQ(PcMemHandlesInUse(), before);
    EXPECT_NE(PcMemFree(one), NOERROR) << "a second free of the handle is refused";
    EXPECT_EQ(PcMemHandlesInUse(), before);
}

std::string Contents(MEMHANDLE handle)
{
    const char* bytes = static_cast<const char*>(PcMemLock(handle));
    std::string text = bytes ? std::string(bytes, PcMemSize(handle)) : std::string("<none>");
    PcMemUnlock(handle);
    return text;
}

/* Blocks made in one step share their bytes' buffer, yet each must behave as a block of its own:
 * its size, its bytes, a resize or a free of one never reach its neighbours, and the buffer lives
 * as long as any of them (ASan tells a buffer given back too early, or never). */
TEST(MemoryHandles, BlocksMadeTogetherEachBehaveAsTheirOwn)
{
    const DWORD sizes[] = {3, 0, 5, 2};
    MEMHANDLE handles[4];
    ASSERT_EQ(ipellum::AllocCopies("abcdefghij", sizes, 4, handles), NOERROR);
    EXPECT_EQ(std::set<MEMHANDLE>(handles, handles + 4).size(), 4u);
    EXPECT_EQ(Contents(handles[0]), "abc");
    EXPECT_EQ(Contents(handles[1]), "");
    EXPECT_NE(PcMemLock(handles[1]), nullptr) << "an empty block has an address";
    PcMemUnlock(handles[1]);
    EXPECT_EQ(Contents(handles[2]), "defgh");
    EXPECT_EQ(Contents(handles[3]), "ij");

    std::memset(PcMemLock(handles[2]), 'X', 5);
    PcMemUnlock(handles[2]);
    EXPECT_EQ(Contents(handles[0]), "abc");
    EXPECT_EQ(Contents(handles[3]), "ij");

    // Growing one gives it bytes of its own, zero-filled past the old ones; its neighbours stay.
    ASSERT_EQ(PcMemRealloc(handles[2], 8), NOERROR);
    EXPECT_EQ(Contents(handles[2]), std::string("XXXXX\0\0\0", 8));
    std::memset(PcMemLock(handles[2]), 'Y', 8);
    PcMemUnlock(handles[2]);
    EXPECT_EQ(Contents(handles[3]), "ij");

    // Freed together, a locked block stays with its holder, bytes and all, until it is freed.
    void* held = PcMemLock(handles[3]);
    ipellum::FreeBlocks(handles, 4);
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(PcMemSize(handles[i]), 0u) << i;
        EXPECT_EQ(PcMemFree(handles[i]), ERR_MEM_INVALID_HANDLE) << i;
    }
    EXPECT_EQ(std::memcmp(held, "ij", 2), 0);
    EXPECT_TRUE(PcMemUnlock(handles[3]));
    EXPECT_EQ(PcMemFree(handles[3]), NOERROR);

    // Unknown handles in the list change nothing.
    MEMHANDLE unknown[] = {NULLHANDLE, handles[0], 0xFFFF};
    ipellum::FreeBlocks(unknown, 3);
}

/* Small blocks are made from bytes that earlier blocks of about their size gave back: whatever
 * a freed block held, a new one must start zeroed (PcMemAlloc) or hold just its copy, at every
 * size around the steps of that reuse, and behave as any block when resized, freed together or
 * taken from another thread. */
TEST(MemoryHandles, SmallBlocksMadeFromFreedBytesStartClean)
{
    for (DWORD size : {0u, 1u, 31u, 32u, 33u, 64u, 65u, 128u, 129u, 255u, 256u, 257u}) {
        SCOPED_TRACE(size);
        // Dirty bytes of this size (and the ones around it) are given back first.
        for (DWORD dirty : {size, size + 1, size ? size - 1 : 0}) {
            MEMHANDLE used = AllocOrFail(dirty);
            std::memset(PcMemLock(used), 0xA5, dirty ? dirty : 1);
            PcMemUnlock(used);
            ASSERT_EQ(PcMemFree(used), NOERROR);
        }
        MEMHANDLE zeroed = AllocOrFail(size);
        EXPECT_EQ(PcMemSize(zeroed), size);
        EXPECT_EQ(Contents(zeroed), std::string(size, '\0'));
        const std::string text(size, 'q');
        MEMHANDLE copied = NULLHANDLE;
        ASSERT_EQ(ipellum::AllocCopy(text.data(), size, &copied), NOERROR);
        EXPECT_EQ(Contents(copied), text);
        // Grown past its first bytes: the old ones kept, the new ones zero.
        ASSERT_EQ(PcMemRealloc(copied, size + 40), NOERROR);
        EXPECT_EQ(Contents(copied), text + std::string(40, '\0'));
        ASSERT_EQ(PcMemRealloc(copied, size), NOERROR);
        EXPECT_EQ(Contents(copied), text);
        STATUS freed = NOERROR;
        std::thread([&] { freed = PcMemFree(zeroed); }).join();
        EXPECT_EQ(freed, NOERROR);
        EXPECT_EQ(PcMemFree(copied), NOERROR);
        EXPECT_EQ(PcMemFree(copied), ERR_MEM_INVALID_HANDLE);
    }
    // A name and a value made in one call are two small blocks, freed with a note's others.
    const DWORD sizes[] = {4, 11};
    MEMHANDLE pair[2];
    DWORD before = PcMemHandlesInUse();
    ASSERT_EQ(ipellum::AllocCopies("NameValue of 11", sizes, 2, pair), NOERROR);
    EXPECT_EQ(PcMemHandlesInUse(), before + 2);
    EXPECT_EQ(Contents(pair[0]), "Name");
    EXPECT_EQ(Contents(pair[1]), "Value of 11");
    ipellum::FreeBlocks(pair, 2);
    EXPECT_EQ(PcMemHandlesInUse(), before);
    EXPECT_EQ(PcMemSize(pair[1]), 0u);
}

/* A value's type word and its data are made into one block in one call. */
TEST(MemoryHandles, ABlockIsMadeOfTwoPiecesCopiedIn)
{
    const unsigned char word[2] = {0x80, 0x05};
    MEMHANDLE handle = NULLHANDLE;
    ASSERT_EQ(PcMemAllocCopy(word, 2, "text", 4, &handle), NOERROR);
    EXPECT_EQ(Contents(handle), std::string("\x80\x05text", 6));
    EXPECT_EQ(PcMemFree(handle), NOERROR);
    ASSERT_EQ(PcMemAllocCopy(word, 2, nullptr, 0, &handle), NOERROR);
    EXPECT_EQ(Contents(handle), std::string("\x80\x05", 2));
    EXPECT_EQ(PcMemFree(handle), NOERROR);
    const std::string large(400, 'L');
    ASSERT_EQ(PcMemAllocCopy(large.data(), 400, large.data(), 300, &handle), NOERROR);
    EXPECT_EQ(Contents(handle), large + large.substr(0, 300));
    EXPECT_EQ(PcMemFree(handle), NOERROR);

    struct Refused {
        const void* head;
        DWORD headsize;
        const void* bytes;
        DWORD size;
        STATUS status;
    } refused[] = {
        {nullptr, 2, "x", 1, ERR_MEM_NULL_ARGUMENT},
        {word, 2, nullptr, 1, ERR_MEM_NULL_ARGUMENT},
        {word, 2, large.data(), MEM_MAXSIZE, ERR_MEM_TOO_LARGE},
    };
    const DWORD before = PcMemHandlesInUse();
    for (const Refused& r : refused) {
        handle = 0x1234;
        EXPECT_EQ(PcMemAllocCopy(r.head, r.headsize, r.bytes, r.size, &handle), r.status);
        EXPECT_EQ(handle, NULLHANDLE);
    }
    EXPECT_EQ(PcMemAllocCopy(word, 2, "x", 1, nullptr), ERR_MEM_NULL_ARGUMENT);
    EXPECT_EQ(PcMemHandlesInUse(), before);
}

TEST(MemoryHandles, BlankBlocksAreMadeAtOnceAndTheirBuffersComeBackForTheNextWriter)
{
    // Blocks of one size made in one call, each its own, its bytes the writer's to fill.
    MEMHANDLE handles[3];
    ASSERT_EQ(PcMemAllocBlank(64, 3, handles), NOERROR);
    EXPECT_EQ(std::set<MEMHANDLE>(handles, handles + 3).size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(PcMemSize(handles[i]), 64u) << i;
        std::memset(PcMemLock(handles[i]), 'a' + i, 64);
        PcMemUnlock(handles[i]);
    }
    EXPECT_EQ(Contents(handles[0]), std::string(64, 'a'));
    EXPECT_EQ(Contents(handles[2]), std::string(64, 'c')) << "no block writes into its neighbour";

    // One freed or resized alone leaves the others as they are.
    ASSERT_EQ(PcMemFree(handles[1]), NOERROR);
    ASSERT_EQ(PcMemRealloc(handles[0], 80), NOERROR);
    EXPECT_EQ(Contents(handles[0]).substr(0, 64), std::string(64, 'a'));
    EXPECT_EQ(Contents(handles[2]), std::string(64, 'c'));
    EXPECT_EQ(PcMemFree(handles[0]), NOERROR);
    EXPECT_EQ(PcMemFree(handles[2]), NOERROR);

    // Once all its blocks are freed, the buffer serves the next request of its size.
    void* first = nullptr;
    MEMHANDLE again[3];
    ASSERT_EQ(PcMemAllocBlank(48, 3, again), NOERROR);
    first = PcMemLock(again[0]);
    PcMemUnlock(again[0]);
    ipellum::FreeBlocks(again, 3);
    ASSERT_EQ(PcMemAllocBlank(48, 3, again), NOERROR);
    EXPECT_EQ(PcMemLock(again[0]), first) << "the same buffer came back";
    PcMemUnlock(again[0]);
    ipellum::FreeBlocks(again, 3);

    EXPECT_EQ(PcMemAllocBlank(MEM_MAXSIZE + 1, 1, handles), ERR_MEM_TOO_LARGE);
    EXPECT_EQ(PcMemAllocBlank(16, 1, nullptr), ERR_MEM_NULL_ARGUMENT);
    EXPECT_EQ(PcMemAllocBlank(16, 0, handles), NOERROR);
}

TEST(MemoryHandles, PagesOfAMegabyteBufferServeTheBlocksMadeAfterIt)
{
    // The buffer a long note is read through, given back, holds the blocks made after it: blank
    // blocks take the front of its pages, copies the part behind them.
    const size_t bytes = size_t(8) << 20;
    ipellum::GrowingBuffer read;
    const std::string row(40000, 'r');
    while (read.Size() + row.size() <= bytes)
        read.Append(row.data(), row.size());
    ASSERT_GE(read.Capacity(), read.Size());
    ASSERT_EQ(read.Capacity() % (size_t(2) << 20), 0u) << "grown to whole huge pages";
    for (size_t at = 0; at < read.Size(); at += 4096)
        ASSERT_EQ(read.Data()[at], 'r') << "growing kept what was read, at " << at;
    unsigned char* buffer = read.Data();
    read.Release();

    const DWORD blocks = 60;  // 2.4 MB of blocks: pages of their own
    std::vector<MEMHANDLE> blank(blocks);
    ASSERT_EQ(PcMemAllocBlank(40960, blocks, blank.data()), NOERROR);
    EXPECT_EQ(PcMemLock(blank[0]), buffer) << "the freed pages came back";
    PcMemUnlock(blank[0]);
    for (DWORD i = 0; i < blocks; ++i) {
        std::memset(PcMemLock(blank[i]), 'a' + (int)(i % 26), 40960);
        PcMemUnlock(blank[i]);
    }

    // A note's values of 3 MB.
    const DWORD pieces = 75, piece = 40000;
    std::string values;
    for (DWORD i = 0; i < pieces; ++i)
        values += std::string(piece, char('A' + i % 26));
    std::vector<DWORD> sizes(pieces, piece);
    std::vector<MEMHANDLE> copies(pieces);
    ASSERT_EQ(ipellum::AllocCopies(values.data(), sizes.data(), pieces, copies.data()), NOERROR);
    auto* copied = static_cast<unsigned char*>(PcMemLock(copies[0]));
    EXPECT_TRUE(copied > buffer && copied < buffer + bytes) << "the rest of the pages served the copies";
    PcMemUnlock(copies[0]);
    for (DWORD i = 0; i < pieces; ++i)
        EXPECT_EQ(Contents(copies[i]), values.substr(i * piece, piece)) << i;
    for (DWORD i = 0; i < blocks; ++i)
        EXPECT_EQ(Contents(blank[i]), std::string(40960, char('a' + i % 26))) << "the copies wrote into no block";

    // Given back again, the same pages serve the next writer of the whole.
    ipellum::FreeBlocks(blank.data(), blank.size());
    ipellum::FreeBlocks(copies.data(), copies.size());
    std::vector<MEMHANDLE> again(blocks);
    ASSERT_EQ(PcMemAllocBlank(40960, blocks, again.data()), NOERROR);
    auto* reused = static_cast<unsigned char*>(PcMemLock(again[0]));
    EXPECT_TRUE(reused >= buffer && reused < buffer + bytes);
    PcMemUnlock(again[0]);
    ipellum::FreeBlocks(again.data(), again.size());
}

/* The pieces of a buffer a note was read through become its blocks: a buffer of pages is taken
 * over where it lies (a long note's values are not copied again), a small one is copied into a
 * fitted buffer and stays with its reader. Either way each block behaves as one of its own and the
 * memory lives as long as any of them (ASan tells a buffer given back too early, or never). */
TEST(MemoryHandles, TheBufferANoteWasReadThroughBecomesItsBlocks)
{
    struct Case {
        size_t piece;
        bool takenOver;
    };
    for (const Case& c : {Case{40000, true}, Case{40, false}}) {
        SCOPED_TRACE(c.piece);
        const DWORD pieces = 75;  // 3 MB of pages, or 3 KB on the heap
        ipellum::GrowingBuffer read;
        std::vector<DWORD> sizes;
        for (DWORD i = 0; i < pieces; ++i) {
            const std::string bytes(c.piece, char('A' + i % 26));
            read.Append(bytes.data(), bytes.size());
            sizes.push_back((DWORD)c.piece);
        }
        sizes.push_back(0);  // an empty last piece still has an address
        const unsigned char* before = read.Data();
        const size_t capacity = read.Capacity();
        std::vector<MEMHANDLE> blocks(sizes.size());
        const unsigned char* lying = nullptr;
        ASSERT_EQ(ipellum::AdoptSlices(read, sizes.data(), sizes.size(), blocks.data(), &lying), NOERROR);
        ASSERT_NE(lying, nullptr);
        EXPECT_EQ(lying == before, c.takenOver) << "taken over where it lies, or copied";
        EXPECT_EQ(read.Capacity(), c.takenOver ? 0 : capacity) << "left to grow anew, or kept";
        read.Clear();
        const std::string other(100, 'z');
        read.Append(other.data(), other.size());  // the reader goes on with its next rows
        for (DWORD i = 0; i < pieces; ++i)
            ASSERT_EQ(Contents(blocks[i]), std::string(c.piece, char('A' + i % 26))) << i;
        EXPECT_EQ(Contents(blocks[pieces]), "");
        EXPECT_NE(PcMemLock(blocks[pieces]), nullptr);
        PcMemUnlock(blocks[pieces]);

        // One resized gets bytes of its own; its neighbours stay.
        ASSERT_EQ(PcMemRealloc(blocks[1], (DWORD)c.piece + 8), NOERROR);
        EXPECT_EQ(Contents(blocks[1]).substr(0, c.piece), std::string(c.piece, 'B'));
        EXPECT_EQ(Contents(blocks[2]), std::string(c.piece, 'C'));

        // Freed all but one, the last still holds its bytes until it goes too.
        const MEMHANDLE last = blocks[pieces - 1];
        blocks.erase(blocks.end() - 2);
        ipellum::FreeBlocks(blocks.data(), blocks.size());
        EXPECT_EQ(PcMemSize(blocks[0]), 0u);
        EXPECT_EQ(Contents(last), std::string(c.piece, char('A' + (pieces - 1) % 26)));
        EXPECT_EQ(PcMemFree(last), NOERROR);
    }

    // Pieces past what the buffer holds, or a piece too large for a block, make no block.
    ipellum::GrowingBuffer small;
    small.Append("abc", 3);
    MEMHANDLE out[2] = {7, 7};
    const DWORD past[] = {2, 2};
    EXPECT_EQ(ipellum::AdoptSlices(small, past, 2, out), ERR_MEM_TOO_LARGE);
    EXPECT_EQ(out[0] | out[1], NULLHANDLE);
    ipellum::GrowingBuffer large;
    const std::string page(size_t(3) << 20, 'p');
    large.Append(page.data(), page.size());
    const DWORD tooLarge[] = {MEM_MAXSIZE + 1, 4};
    EXPECT_EQ(ipellum::AdoptSlices(large, tooLarge, 2, out), ERR_MEM_TOO_LARGE);
    EXPECT_EQ(out[0] | out[1], NULLHANDLE);
    EXPECT_EQ(large.Size(), page.size()) << "a refused buffer stays its reader's";
}

TEST(MemoryHandles, ReadingOutTakesNoLockAndStaysInsideTheBlock)
{
    const DWORD sizes[] = {4};
    MEMHANDLE handle;
    ASSERT_EQ(ipellum::AllocCopies("wxyz", sizes, 1, &handle), NOERROR);
    char out[4] = {};
    EXPECT_TRUE(ipellum::ReadBlock(handle, 2, out, 2));
    EXPECT_EQ(std::string(out, 2), "yz");
    EXPECT_EQ(PcMemLockCount(handle), 0);
    EXPECT_TRUE(ipellum::ReadBlock(handle, 4, out, 0));
    EXPECT_FALSE(ipellum::ReadBlock(handle, 3, out, 2)) << "past the end";
    EXPECT_FALSE(ipellum::ReadBlock(handle, 0xFFFFFFFFu, out, 2)) << "an offset that would wrap";
    ASSERT_EQ(PcMemFree(handle), NOERROR);
    EXPECT_FALSE(ipellum::ReadBlock(handle, 0, out, 1)) << "a freed handle";
}

TEST(MemoryHandles, BlocksMadeTogetherAreAllMadeOrNone)
{
    MEMHANDLE out[3] = {7, 7, 7};
    const DWORD tooLarge[] = {1, MEM_MAXSIZE + 1};
    EXPECT_EQ(ipellum::AllocCopies("x", tooLarge, 2, out), ERR_MEM_TOO_LARGE);
    EXPECT_EQ(out[0], NULLHANDLE);

    // With two handles left, three blocks are refused and the two stay to be had.
    std::vector<MEMHANDLE> taken;
    MEMHANDLE handle = NULLHANDLE;
    while (PcMemAlloc(0, 0, &handle) == NOERROR)
        taken.push_back(handle);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(PcMemFree(taken.back()), NOERROR);
        taken.pop_back();
    }
    const DWORD sizes[] = {1, 1, 1};
    EXPECT_EQ(ipellum::AllocCopies("abc", sizes, 3, out), ERR_MEM_NO_HANDLES);
    EXPECT_EQ(out[0] | out[1] | out[2], NULLHANDLE);
    ASSERT_EQ(ipellum::AllocCopies("ab", sizes, 2, out), NOERROR);
    EXPECT_EQ(Contents(out[0]) + Contents(out[1]), "ab");
    taken.insert(taken.end(), out, out + 2);
    ipellum::FreeBlocks(taken.data(), taken.size());
    EXPECT_EQ(PcMemSize(out[1]), 0u);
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
                if (PcMemRealloc(handle, 32) != NOERROR) {
                    ++failures[t];
                    PcMemFree(handle);
                    continue;
                }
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

/* Locks are counted without the table's lock: while any thread holds a block locked, a resize or
 * a free of it from another thread is refused, so the bytes a holder reads never move or go
 * (ASan tells a read of bytes given back), and every count taken is given back. */
TEST(MemoryHandles, ABlockLockedInOneThreadIsNeverMovedOrFreedByAnother)
{
    constexpr int kReaders = 4, kRounds = 3000;
    MEMHANDLE handle = AllocOrFail(64);
    std::memset(PcMemLock(handle), 'k', 64);
    PcMemUnlock(handle);
    std::atomic<bool> done{false};
    std::atomic<int> started{0};
    std::vector<int> wrong(kReaders, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < kReaders; ++t)
        readers.emplace_back([&, t] {
            ++started;
            while (!done.load()) {
                DWORD size = 0;
                auto* bytes = static_cast<const unsigned char*>(PcMemLockWithSize(handle, &size));
                if (!bytes || size < 64 || bytes[0] != 'k' || bytes[63] != 'k')
                    ++wrong[t];
                if (!PcMemUnlock(handle))
                    ++wrong[t];
            }
        });
    while (started.load() < kReaders)
        std::this_thread::yield();
    // At least kRounds, and on until a resize met a reader's lock (bounded all the same).
    int refused = 0;
    for (int round = 0; round < kRounds || (refused == 0 && round < 100 * kRounds); ++round) {
        // Grown and shrunk again, its first 64 bytes stay.
        STATUS status = PcMemRealloc(handle, round % 2 ? 64 : 96);
        refused += status == ERR_MEM_LOCKED;
        EXPECT_TRUE(status == NOERROR || status == ERR_MEM_LOCKED) << status;
    }
    done = true;
    for (auto& reader : readers)
        reader.join();
    for (int t = 0; t < kReaders; ++t)
        EXPECT_EQ(wrong[t], 0) << "reader " << t;
    EXPECT_GT(refused, 0) << "the readers held it locked at times";
    EXPECT_EQ(PcMemLockCount(handle), 0);
    // Held by this thread, another's free is refused too.
    ASSERT_NE(PcMemLock(handle), nullptr);
    STATUS freed = NOERROR;
    std::thread([&] { freed = PcMemFree(handle); }).join();
    EXPECT_EQ(freed, ERR_MEM_LOCKED);
    EXPECT_TRUE(PcMemUnlock(handle));
    EXPECT_EQ(PcMemFree(handle), NOERROR);
    EXPECT_EQ(PcMemUnlock(handle), FALSE);
    EXPECT_EQ(PcMemLock(handle), nullptr);
}

}  // namespace
