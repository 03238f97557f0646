/*
 * memory.cpp: the platform's memory handles.
 *
 * One process-wide table maps 16-bit handles to heap blocks, each with its size and a nested lock
 * count that locks and unlocks change without the table's lock (see Block). Handles are handed out in rising order and a freed handle goes to the back of a queue (a ring), so
 * a handle is reused only after every other free one has been, never straight after its free.
 * Blocks made together (a note's values as it is read) may share one heap buffer, each a slice of
 * it, or the pages a long note was read through, taken over as they lie: a block behaves as one of
 * its own in every call, and one that is resized gets its own bytes.
 * Small blocks live in cells that freed blocks of their size leave for the next (see Cells).
 * Blank blocks (made for a writer that fills them) come from buffers that, once all their blocks
 * are freed, wait in a bounded pool for the next such request of their size. A shared buffer of
 * megabytes is a mapping of its own, in huge pages where the system gives them.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>

#include "invariants.h"
#include "memory.h"
#include "pcmem.h"

#include "sanitize.h"

namespace ipellum {
namespace {

/* A buffer shared by the blocks made from it, freed with the last of them. The count is changed
 * under the table's lock only. */
struct SharedBytes {
    size_t users;
    /* The bytes of a heap buffer that goes back to the pool (0 for one that does not). */
    size_t reusable = 0;
    /* The buffer's bytes: behind this header on the heap, or a mapping of `mapped` bytes. */
    unsigned char* base = nullptr;
    size_t mapped = 0;
    unsigned char* bytes() { return base; }
};

/*
 * A buffer of megabytes (a long item's values as a note is read, the buffer a note is read
 * through, the blocks a rich-text save fills) is an anonymous mapping aligned to 2 MB and marked
 * for huge pages: touching it the first time costs a fault every 2 MB instead of every 4 KB, and
 * giving it back is one unmapping. Under the address sanitizer the pages past what was asked for
 * are poisoned (always at least one), so that a read past the buffer is still caught.
 */
constexpr size_t kHugePage = size_t(2) << 20;

size_t MappedLength(size_t bytes)
{
#ifdef QD_ASAN
    bytes += 4096;  // a poisoned page past the end
#endif
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

bool IsMapped(size_t bytes)
{
    return bytes >= kHugePage;
}

void PoisonPages(void* at, size_t size)
{
    QD_POISON(at, size);
}

void UnpoisonPages(void* at, size_t size)
{
    QD_UNPOISON(at, size);
}

void Unmap(unsigned char* base, size_t length)
{
    UnpoisonPages(base, length);
    munmap(base, length);
}

/* A fresh mapping of `length` bytes (a multiple of 2 MB) at a 2 MB boundary, or null. */
unsigned char* MapFresh(size_t length)
{
    // One huge page more, so that an aligned start lies inside; the ends are given back at once.
    void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t)(kHugePage - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (const size_t after = start + length + kHugePage - (aligned + length))
        munmap(reinterpret_cast<void*>(aligned + length), after);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<unsigned char*>(aligned);
}

/*
 * Memory given back waits here for the next request, so that one stage's pages serve the next
 * instead of being given to the system and faulted in again: the buffer a long note was read
 * through holds the blocks of the rich-text save that follows, and a writer that rewrites a long
 * item each time finds its memory ready. Mappings wait as stretches of pages that any later
 * mapped request of at most their length takes its part of; heap buffers of blank blocks wait
 * for a request of their exact size. The pool holds a bounded amount, the most recently given
 * back first; under the address sanitizer a waiting buffer is poisoned, so a block used after its
 * free is still caught.
 */
class BufferPool {
public:
    static constexpr size_t kMostBytes = size_t(128) << 20;

    SharedBytes* TakeHeap(size_t bytes)
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (size_t i = heap.size(); i-- > 0;) {
            if (heap[i]->reusable != bytes)
                continue;
            SharedBytes* shared = heap[i];
            heap.erase(heap.begin() + (ptrdiff_t)i);
            held -= bytes;
            Unpoison(shared->bytes(), bytes + 1);
            return shared;
        }
        return nullptr;
    }

    /* Whether the pool kept the buffer (else the caller frees it). */
    bool KeepHeap(SharedBytes* shared)
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (!MakeRoom(shared->reusable))
            return false;
        held += shared->reusable;
        Poison(shared->bytes(), shared->reusable + 1);
        heap.push_back(shared);
        return true;
    }

    /* `length` bytes (a multiple of 2 MB) of waiting pages, or null: the front of the shortest
     * stretch that is long enough, the rest waiting on. */
    unsigned char* TakeMapped(size_t length)
    {
        std::lock_guard<std::mutex> guard(mutex);
        size_t best = stretches.size();
        for (size_t i = 0; i < stretches.size(); ++i)
            if (stretches[i].length >= length && (best == stretches.size() || stretches[i].length < stretches[best].length))
                best = i;
        if (best == stretches.size())
            return nullptr;
        Stretch& found = stretches[best];
        unsigned char* base = found.base;
        found.base += length;
        found.length -= length;
        if (found.length == 0)
            stretches.erase(stretches.begin() + (ptrdiff_t)best);
        held -= length;
        UnpoisonPages(base, length);
        return base;
    }

    /* Takes a mapping back; what does not fit the pool goes to the system. */
    void KeepMapped(unsigned char* base, size_t length)
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (MakeRoom(length)) {
                held += length;
                PoisonPages(base, length);
                stretches.push_back(Stretch{base, length});
                return;
            }
        }
        Unmap(base, length);
    }

private:
    struct Stretch {
        unsigned char* base;
        size_t length;
    };

    /* Room for `bytes` more, made by giving the longest-waiting buffers back to the system; false
     * when the buffer alone is more than the pool holds. Under the mutex. */
    bool MakeRoom(size_t bytes)
    {
        if (bytes > kMostBytes)
            return false;
        while (held + bytes > kMostBytes) {
            if (!stretches.empty()) {
                held -= stretches.front().length;
                Unmap(stretches.front().base, stretches.front().length);
                stretches.erase(stretches.begin());
            } else {
                held -= heap.front()->reusable;
                Unpoison(heap.front()->bytes(), heap.front()->reusable + 1);
                heap.front()->~SharedBytes();
                ::operator delete(heap.front());
                heap.erase(heap.begin());
            }
        }
        return true;
    }

    static void Poison(void* at, size_t size) { QD_POISON(at, size); }
    static void Unpoison(void* at, size_t size) { QD_UNPOISON(at, size); }

    std::mutex mutex;
    std::vector<SharedBytes*> heap;
    std::vector<Stretch> stretches;
    size_t held = 0;
};

// Never destroyed, like the table: blocks may be freed at process exit.
BufferPool& Pool()
{
    static BufferPool* pool = new BufferPool;
    return *pool;
}

/* `length` bytes of mapped pages (a multiple of 2 MB): waiting ones first, else fresh. */
unsigned char* MapBytes(size_t length)
{
    if (unsigned char* waiting = Pool().TakeMapped(length))
        return waiting;
    return MapFresh(length);
}

/* A shared buffer of `bytes` bytes and one more (so that an empty last slice still has an address
 * inside it), for `users` blocks; `reusable` when its heap bytes may wait in the pool for a
 * request of the same size. Null when the memory is not there. */
SharedBytes* NewShared(size_t bytes, size_t users, size_t reusable)
{
    if (IsMapped(bytes + 1)) {
        SharedBytes* shared = new (std::nothrow) SharedBytes{users, 0};
        if (!shared)
            return nullptr;
        shared->mapped = MappedLength(bytes + 1);
        shared->base = MapBytes(shared->mapped);
        if (shared->base) {
            PoisonPages(shared->base + bytes + 1, shared->mapped - bytes - 1);
            return shared;
        }
        delete shared;
        // The heap may still have room where no mapping could be made.
    }
    if (reusable)
        if (SharedBytes* waiting = Pool().TakeHeap(bytes))
            return waiting->users = users, waiting;
    void* raw = ::operator new(sizeof(SharedBytes) + bytes + 1, std::nothrow);
    if (!raw)
        return nullptr;
    SharedBytes* shared = new (raw) SharedBytes{users, reusable};
    shared->base = reinterpret_cast<unsigned char*>(shared + 1);
    return shared;
}

/* Gives a shared buffer back once its last block is gone: its pages to the pool, or its heap
 * bytes to the pool when it is reusable and otherwise to the heap. */
void FreeShared(SharedBytes* shared)
{
    if (shared->mapped) {
        Pool().KeepMapped(shared->base, shared->mapped);
        delete shared;
        return;
    }
    if (shared->reusable && Pool().KeepHeap(shared))
        return;
    shared->~SharedBytes();
    ::operator delete(shared);
}

/*
 * A block's state is one word: its lock count while it is in use, kFreeBlock while its handle is
 * free, kChanging while a call under the table's lock takes it apart or gives it new bytes. Every
 * call that changes a block's bytes, size or use holds the table's lock, and takes a block in use
 * only from a lock count of 0 (to kChanging); locking and unlocking change the count alone, with
 * one compare-and-swap and no lock of the table: a block counted locked keeps its bytes and size
 * until it is unlocked, so a lock reads them after its count is in.
 */
constexpr uint32_t kFreeBlock = 0xFFFFFFFF;
constexpr uint32_t kChanging = 0xFFFFFFFE;

struct Block {
    unsigned char* data = nullptr;  // never null while in use (at least one byte)
    SharedBytes* shared = nullptr;  // the buffer data is a slice of; null when data is the block's own
    DWORD size = 0;
    std::atomic<uint32_t> state{kFreeBlock};
    uint8_t cell = 0;  // the class of the cell data is (1 on), 0 for bytes of the heap or a shared buffer
    bool InUse() const { return state.load(std::memory_order_relaxed) != kFreeBlock; }
    /* Under the table's lock: takes an unlocked block in use for a change (false when it is locked). */
    bool TakeForChange()
    {
        uint32_t unlocked = 0;
        return state.compare_exchange_strong(unlocked, kChanging, std::memory_order_acquire);
    }
};

/* What a block held, to be given back to the heap outside the table's lock. */
struct Released {
    unsigned char* own = nullptr;
    SharedBytes* shared = nullptr;  // set only when its last user went
    Released() = default;
    Released(Released&& other) noexcept : own(other.own), shared(other.shared)
    {
        other.own = nullptr;
        other.shared = nullptr;
    }
    Released& operator=(Released&& other) noexcept
    {
        std::swap(own, other.own);
        std::swap(shared, other.shared);
        return *this;
    }
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    ~Released()
    {
        delete[] own;
        if (shared)
            FreeShared(shared);
    }
};


/*
 * Small blocks (an item's name, a value of a few words: most of what a note's save makes and its
 * close frees, a dozen or two a note) live in cells of a few sizes that wait, once freed, on a
 * list of their size for the next block, under the table's lock the call holds anyway: a block
 * costs no heap call to make or free, where the heap's own caches hold too few of one size for a
 * note's worth. Each cell is a heap block of its own, so the lists give memory back to the heap
 * past a bound. Under the address sanitizer a waiting cell is poisoned, and so are the bytes of a
 * cell past its block's size, so that a use after free or a read past the block is still caught.
 */
class Cells {
public:
    static constexpr DWORD kLargest = 256;

    /* The class of a block of `size` bytes (1 on), or 0 when it is too large for a cell. */
    static uint8_t ClassOf(DWORD size)
    {
        if (size > kLargest)
            return 0;
        if (size <= kSmallest)
            return 1;
        return (uint8_t)(std::bit_width(size - 1) - 4);  // 33..64 bytes: 2, up to 256: 4
    }

    /* A cell of the class for a block of `size` bytes, its first `size` bytes (at least one)
     * usable; null when the heap has no room. Under the table's lock. */
    unsigned char* Take(uint8_t cls, DWORD size)
    {
        std::vector<unsigned char*>& list = lists[cls - 1];
        unsigned char* cell;
        if (!list.empty()) {
            cell = list.back();
            list.pop_back();
        } else {
            cell = static_cast<unsigned char*>(std::malloc(Room(cls)));
            if (!cell)
                return nullptr;
        }
        Mark(cell, cls, size);
        return cell;
    }

    /* Gives a cell back (under the table's lock). */
    void Give(unsigned char* cell, uint8_t cls)
    {
        std::vector<unsigned char*>& list = lists[cls - 1];
        if (list.size() < kKept) {
            try {
                list.push_back(cell);
                QD_POISON(cell, Room(cls));
                return;
            } catch (const std::bad_alloc&) {
            }
        }
        QD_UNPOISON(cell, Room(cls));
        std::free(cell);
    }

    /* The cell's bytes past a block's size marked unusable (when the sanitizer watches). */
    static void Mark(unsigned char* cell, uint8_t cls, DWORD size)
    {
        const DWORD used = size ? size : 1;
        QD_UNPOISON(cell, used);
        QD_POISON(cell + used, Room(cls) - used);
        (void)cell, (void)cls, (void)used;
    }

    static DWORD Room(uint8_t cls) { return kSmallest << (cls - 1); }

private:
    static constexpr DWORD kSmallest = 32;
    static constexpr size_t kClasses = 4;  // 32, 64, 128, 256 bytes
    static_assert(kSmallest << (kClasses - 1) == kLargest, "the classes end at the largest cell");
    // Cells kept of each size: dozens of notes' worth, under a megabyte of all sizes together.
    static constexpr size_t kKept = 2048;
    std::array<std::vector<unsigned char*>, kClasses> lists;
};

constexpr DWORD kLastHandle = 0xFFFF;

/* The freed handles, oldest first: a ring with room for every handle there is, since a handle is
 * in it at most once (it is freed only while in use, and leaves the ring to be used again). Two
 * stores a push or a pop, where a queue of growing pieces checks its piece at each; a close and
 * the next read free and hand out a few dozen a note. Under the table's lock. */
class FreedHandles {
public:
    bool empty() const { return count == 0; }
    size_t size() const { return count; }
    void push_back(MEMHANDLE handle)
    {
        ENGINE_ASSERT(count < kRoom);
        ring[(first + count++) & (kRoom - 1)] = handle;
    }
    MEMHANDLE pop_front()
    {
        ENGINE_ASSERT(count > 0);
        MEMHANDLE handle = ring[first];
        first = (first + 1) & (kRoom - 1);
        --count;
        return handle;
    }
    /* The `n` oldest handles into `out`, for a note's worth of blocks: the ring's place is moved
     * once for all of them. */
    void pop_front(MEMHANDLE* out, size_t n)
    {
        ENGINE_ASSERT(n <= count);
        const size_t at = first;
        for (size_t i = 0; i < n; ++i)
            out[i] = ring[(at + i) & (kRoom - 1)];
        first = (at + n) & (kRoom - 1);
        count -= n;
    }

    /* Pushes a run of handles with the ring's count kept aside until the run ends, so that the
     * stores of the blocks freed between the pushes do not make each push read and write it. */
    class Run {
    public:
        explicit Run(FreedHandles& freed) : freed(freed), end(freed.first + freed.count) {}
        ~Run() { freed.count = end - freed.first; }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
        void push_back(MEMHANDLE handle)
        {
            ENGINE_ASSERT(end - freed.first < kRoom);
            freed.ring[end++ & (kRoom - 1)] = handle;
        }

    private:
        FreedHandles& freed;
        size_t end;
    };

private:
    static constexpr size_t kRoom = size_t(kLastHandle) + 1;
    static_assert((kRoom & (kRoom - 1)) == 0, "the ring wraps by a mask");
    std::array<MEMHANDLE, kRoom> ring{};
    size_t first = 0;
    size_t count = 0;
};

class HandleTable {
public:
    STATUS Alloc(DWORD size, MEMHANDLE* rethandle, DWORD limit = MEM_MAXSIZE, const void* copy = nullptr,
                 const void* tail = nullptr, DWORD tailSize = 0)
    {
        if (!rethandle)
            return ERR_MEM_NULL_ARGUMENT;
        *rethandle = NULLHANDLE;
        if (size > limit || tailSize > limit - size)
            return ERR_MEM_TOO_LARGE;
        const DWORD total = size + tailSize;
        if (const uint8_t cls = Cells::ClassOf(total)) {
            std::lock_guard<std::mutex> guard(mutex);
            if (Available() == 0)
                return ERR_MEM_NO_HANDLES;
            unsigned char* data = cells.Take(cls, total);
            if (!data)
                return ERR_MEM_INSUFFICIENT;
            if (copy) {
                if (size)
                    std::memcpy(data, copy, size);
                if (tailSize)
                    std::memcpy(data + size, tail, tailSize);
                if (!total)
                    data[0] = 0;
            } else {
                std::memset(data, 0, total ? total : 1);
            }
            *rethandle = Place(data, nullptr, total, cls);
            return NOERROR;
        }
        std::unique_ptr<unsigned char[]> data = copy ? CopyBytes(copy, size, tail, tailSize) : NewBytes(size);
        if (!data)
            return ERR_MEM_INSUFFICIENT;
        std::lock_guard<std::mutex> guard(mutex);
        if (Available() == 0)
            return ERR_MEM_NO_HANDLES;
        *rethandle = Place(data.release(), nullptr, total, 0);
        return NOERROR;
    }

    STATUS Realloc(MEMHANDLE handle, DWORD size)
    {
        if (size > MEM_MAXSIZE)
            return ERR_MEM_TOO_LARGE;
        std::lock_guard<std::mutex> guard(mutex);
        Block* block = Find(handle);
        if (!block)
            return ERR_MEM_INVALID_HANDLE;
        // A locked block's address is in use; moving it would leave the holder pointing at freed memory.
        if (!block->TakeForChange())
            return ERR_MEM_LOCKED;
        struct Unchanging {
            Block* block;
            ~Unchanging() { block->state.store(0, std::memory_order_release); }
        } done{block};
        if (size == block->size)
            return NOERROR;
        std::unique_ptr<unsigned char[]> data = NewBytes(size);
        if (!data)
            return ERR_MEM_INSUFFICIENT;
        std::memcpy(data.get(), block->data, size < block->size ? size : block->size);
        Released old = Release(*block);
        block->data = data.release();
        block->cell = 0;
        block->size = size;
        return NOERROR;
    }

    /* One block per piece of `bytes`, all slices of one new buffer: all are made or none. */
    STATUS AllocSlices(const void* bytes, const DWORD* sizes, size_t count, MEMHANDLE* rethandles,
                       const unsigned char** retbytes = nullptr, size_t available = SIZE_MAX)
    {
        if (!rethandles || (count && (!sizes || !bytes)))
            return ERR_MEM_NULL_ARGUMENT;
        size_t total = 0;
        for (size_t i = 0; i < count; ++i) {
            rethandles[i] = NULLHANDLE;
            if (sizes[i] > MEM_MAXSIZE)
                return ERR_MEM_TOO_LARGE;
            total += sizes[i];
        }
        if (total > available)
            return ERR_MEM_TOO_LARGE;  // pieces past the bytes there are
        if (!count)
            return NOERROR;
        // A few small pieces (an item's name and value) go into cells: where the pieces lie
        // together is asked only of a note's worth of them.
        if (!retbytes && count <= kCellPieces && total <= Cells::kLargest * count) {
            bool fit = true;
            for (size_t i = 0; i < count && fit; ++i)
                fit = sizes[i] <= Cells::kLargest;
            if (fit)
                return CopyToCells(static_cast<const unsigned char*>(bytes), sizes, count, rethandles);
        }
        SharedBytes* shared = NewShared(total, count, 0);
        if (!shared)
            return ERR_MEM_INSUFFICIENT;
        std::memcpy(shared->bytes(), bytes, total);
        shared->bytes()[total] = 0;
        const unsigned char* copied = shared->bytes();
        STATUS status = HandOutSlices(shared, count, [sizes](size_t i) { return sizes[i]; }, rethandles);
        if (!status && retbytes)
            *retbytes = copied;
        return status;
    }

    /* One block in a cell of its own per piece, under one hold of the lock: all or none. */
    STATUS CopyToCells(const unsigned char* bytes, const DWORD* sizes, size_t count, MEMHANDLE* rethandles)
    {
        unsigned char* taken[kCellPieces];
        std::lock_guard<std::mutex> guard(mutex);
        if (Available() < count)
            return ERR_MEM_NO_HANDLES;
        uint8_t classes[kCellPieces];
        for (size_t i = 0; i < count; ++i) {
            classes[i] = Cells::ClassOf(sizes[i]);
            taken[i] = cells.Take(classes[i], sizes[i]);
            if (!taken[i]) {
                while (i-- > 0)
                    cells.Give(taken[i], classes[i]);
                return ERR_MEM_INSUFFICIENT;
            }
        }
        for (size_t i = 0; i < count; ++i) {
            if (sizes[i])
                std::memcpy(taken[i], bytes, sizes[i]);
            else
                taken[i][0] = 0;
            bytes += sizes[i];
            rethandles[i] = Place(taken[i], nullptr, sizes[i], classes[i]);
        }
        return NOERROR;
    }

    /* One block per piece of a buffer taken over as it is (its bytes and one more). */
    STATUS AdoptSlices(SharedBytes* shared, const DWORD* sizes, size_t count, MEMHANDLE* rethandles)
    {
        return HandOutSlices(shared, count, [sizes](size_t i) { return sizes[i]; }, rethandles);
    }

    /* `count` blocks of `size` bytes, slices of one new buffer whose bytes are not cleared: for a
     * caller that writes every byte before anything reads it. All are made or none. */
    STATUS AllocBlank(DWORD size, size_t count, MEMHANDLE* rethandles)
    {
        if (!rethandles)
            return ERR_MEM_NULL_ARGUMENT;
        for (size_t i = 0; i < count; ++i)
            rethandles[i] = NULLHANDLE;
        if (size > MEM_MAXSIZE)
            return ERR_MEM_TOO_LARGE;
        if (!count)
            return NOERROR;
        const size_t total = (size_t)size * count;
        SharedBytes* shared = NewShared(total, count, total);
        if (!shared)
            return ERR_MEM_INSUFFICIENT;
        shared->bytes()[total] = 0;
        return HandOutSlices(shared, count, [size](size_t) { return size; }, rethandles);
    }

    /* Hands out `count` blocks as the consecutive slices of `shared`, the i-th sizeOf(i) bytes
     * long, under one hold of the lock: all or, when the handles run out, none (the buffer is
     * then freed). */
    template <class SizeOf>
    STATUS HandOutSlices(SharedBytes* shared, size_t count, SizeOf sizeOf, MEMHANDLE* rethandles)
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (Available() < count) {
            FreeShared(shared);
            return ERR_MEM_NO_HANDLES;
        }
        unsigned char* at = shared->bytes();
        TakeHandles(rethandles, count);
        for (size_t i = 0; i < count; ++i) {
            MEMHANDLE handle = rethandles[i];
            Block& block = At(handle);
            block.data = at;
            block.shared = shared;
            block.cell = 0;
            block.size = sizeOf(i);
            block.state.store(0, std::memory_order_release);
            at += block.size;
        }
        return NOERROR;
    }

    /* Frees every block that PcMemFree would free, under one hold of the lock. A note's blocks
     * are slices of one buffer, freed together: the buffer's count of users drops once for each
     * run of its blocks, and the buffer goes with its last one, rather than each block giving
     * its bytes back on its own. */
    void FreeAll(const MEMHANDLE* handles, size_t count)
    {
        // A note's worth of buffers goes back to the heap after the lock is released; a longer
        // list gives the rest back as it goes.
        constexpr size_t kHeld = 64;
        unsigned char* own[kHeld];
        SharedBytes* shared[kHeld];
        size_t owned = 0, sharedCount = 0;
        {
            std::lock_guard<std::mutex> guard(mutex);
            FreedHandles::Run handed(freed);
            SharedBytes* run = nullptr;  // the buffer of the blocks just freed, and how many of them
            size_t runLength = 0;
            auto endRun = [&] {
                if (run && (run->users -= runLength) == 0) {
                    if (sharedCount < kHeld)
                        shared[sharedCount++] = run;
                    else
                        FreeShared(run);
                }
                run = nullptr;
                runLength = 0;
            };
            for (size_t i = 0; i < count; ++i) {
                Block* block = Find(handles[i]);
                if (!block || !block->TakeForChange())
                    continue;
                // A slice of a shared buffer first: every block of a note read is one.
                if (block->shared) {
                    if (block->shared != run) {
                        endRun();
                        run = block->shared;
                    }
                    ++runLength;
                } else if (block->cell) {
                    cells.Give(block->data, block->cell);
                    block->cell = 0;
                } else if (owned < kHeld) {
                    own[owned++] = block->data;
                } else {
                    delete[] block->data;
                }
                block->data = nullptr;
                block->shared = nullptr;
                block->size = 0;
                block->state.store(kFreeBlock, std::memory_order_release);
                handed.push_back(handles[i]);
            }
            endRun();
        }
        for (size_t i = 0; i < owned; ++i)
            delete[] own[i];
        for (size_t i = 0; i < sharedCount; ++i)
            FreeShared(shared[i]);
    }

    DWORD Size(MEMHANDLE handle)
    {
        std::lock_guard<std::mutex> guard(mutex);
        Block* block = Find(handle);
        return block ? block->size : 0;
    }

    /* The handles given out and not freed. */
    size_t InUse()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return kLastHandle - Available();
    }

    STATUS Free(MEMHANDLE handle)
    {
        Released released;
        {
            std::lock_guard<std::mutex> guard(mutex);
            Block* block = Find(handle);
            if (!block)
                return ERR_MEM_INVALID_HANDLE;
            if (!block->TakeForChange())
                return ERR_MEM_LOCKED;
            released = Release(*block);
            block->size = 0;
            block->state.store(kFreeBlock, std::memory_order_release);
            freed.push_back(handle);
        }
        return NOERROR;
    }

    /* Counted locked while it is copied from, as a lock counts it: no lock of the table. */
    bool Read(MEMHANDLE handle, DWORD offset, void* out, DWORD size)
    {
        DWORD length = 0;
        auto* data = static_cast<const unsigned char*>(Lock(handle, &length));
        if (!data)
            return false;
        bool inside = offset <= length && size <= length - offset;
        if (inside)
            std::memcpy(out, data + offset, size);
        Unlock(handle);
        return inside;
    }

    void ReadEach(const MEMHANDLE* handles, const DWORD* offsets, size_t count, DWORD size, unsigned char* out,
                  bool* found)
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (size_t i = 0; i < count; ++i) {
            Block* block = Find(handles[i]);
            found[i] = block && offsets[i] <= block->size && size <= block->size - offsets[i];
            if (found[i])
                std::memcpy(out + i * size, block->data + offsets[i], size);
        }
    }

    /* Counts the block locked without the table's lock (see Block); null for a free handle. */
    void* Lock(MEMHANDLE handle, DWORD* size = nullptr)
    {
        Block* block = Slot(handle);
        uint32_t state = block ? block->state.load(std::memory_order_relaxed) : kFreeBlock;
        for (;;) {
            if (state == kFreeBlock || state == kChanging - 1) {
                if (size)
                    *size = 0;
                return nullptr;
            }
            if (state == kChanging) {
                // A change holds the table's lock for as long as it lasts.
                { std::lock_guard<std::mutex> guard(mutex); }
                state = block->state.load(std::memory_order_relaxed);
                continue;
            }
            if (block->state.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                                   std::memory_order_relaxed))
                break;
        }
        if (size)
            *size = block->size;
        return block->data;
    }

    BOOL Unlock(MEMHANDLE handle)
    {
        Block* block = Slot(handle);
        uint32_t state = block ? block->state.load(std::memory_order_relaxed) : kFreeBlock;
        // A block being changed was taken from a count of 0: it is not locked either.
        while (state != 0 && state < kChanging)
            if (block->state.compare_exchange_weak(state, state - 1, std::memory_order_release,
                                                   std::memory_order_relaxed))
                return TRUE;
        return FALSE;
    }

    WORD LockCount(MEMHANDLE handle)
    {
        Block* block = Slot(handle);
        uint32_t state = block ? block->state.load(std::memory_order_acquire) : kFreeBlock;
        if (state >= kChanging)
            return 0;
        return state > 0xFFFF ? (WORD)0xFFFF : (WORD)state;
    }

private:
    static std::unique_ptr<unsigned char[]> NewBytes(DWORD size)
    {
        // Zero-filled, and at least one byte so that a locked empty block has an address.
        return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size ? size : 1]());
    }

    /* The bytes, then the tail's (when there is one) after them. */
    static std::unique_ptr<unsigned char[]> CopyBytes(const void* bytes, DWORD size, const void* tail = nullptr,
                                                      DWORD tailSize = 0)
    {
        DWORD total = size + tailSize;
        std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[total ? total : 1]);
        if (data && size)
            std::memcpy(data.get(), bytes, size);
        if (data && tailSize)
            std::memcpy(data.get() + size, tail, tailSize);
        if (data && !total)
            data[0] = 0;
        return data;
    }

    /* Takes the bytes away from a block (under the lock): what the heap gets back once the
     * result goes, nothing of a shared buffer that other blocks still use. */
    Released Release(Block& block)
    {
        Released released;
        if (block.cell) {
            cells.Give(block.data, block.cell);
            block.cell = 0;
        } else if (block.shared) {
            if (--block.shared->users == 0)
                released.shared = block.shared;
        } else {
            released.own = block.data;
        }
        block.data = nullptr;
        block.shared = nullptr;
        return released;
    }

    size_t Available() const
    {
        return (nextFresh <= kLastHandle ? kLastHandle - nextFresh + 1 : 0) + freed.size();
    }

    /* The block of a handle in use, under the table's lock; null otherwise. */
    Block* Find(MEMHANDLE handle)
    {
        Block* block = Slot(handle);
        return block && block->InUse() ? block : nullptr;
    }

    /* The place of a handle's block, whether or not it is in use: null for NULLHANDLE or a handle
     * never given out. Safe without the table's lock: the blocks are kept in chunks that, once
     * made, stay where they are for the life of the process. */
    Block* Slot(MEMHANDLE handle) const
    {
        Block* chunk = handle ? chunks[handle / kChunkBlocks].load(std::memory_order_acquire) : nullptr;
        return chunk ? chunk + handle % kChunkBlocks : nullptr;
    }

    /* The place of a handle about to be given out, its chunk made first (under the table's lock). */
    [[gnu::always_inline]] Block& At(MEMHANDLE handle)
    {
        std::atomic<Block*>& chunk = chunks[handle / kChunkBlocks];
        Block* blocks = chunk.load(std::memory_order_relaxed);
        if (!blocks) {
            blocks = new Block[kChunkBlocks];
            chunk.store(blocks, std::memory_order_release);
        }
        return blocks[handle % kChunkBlocks];
    }

    /* Gives out a handle for the bytes (under the table's lock, a handle known to be free). */
    MEMHANDLE Place(unsigned char* data, SharedBytes* shared, DWORD size, uint8_t cls)
    {
        MEMHANDLE handle = NextHandle();
        Block& block = At(handle);
        block.data = data;
        block.shared = shared;
        block.cell = cls;
        block.size = size;
        block.state.store(0, std::memory_order_release);
        return handle;
    }

    // Fresh handles first; once all 65535 have been handed out, the longest-freed one.
    MEMHANDLE NextHandle()
    {
        if (nextFresh <= kLastHandle)
            return (MEMHANDLE)nextFresh++;
        return freed.empty() ? NULLHANDLE : freed.pop_front();
    }
    /* `count` handles as NextHandle gives them one by one, when Available() has that many. */
    void TakeHandles(MEMHANDLE* out, size_t count)
    {
        size_t i = 0;
        for (; i < count && nextFresh <= kLastHandle; ++i)
            out[i] = (MEMHANDLE)nextFresh++;
        if (i < count)
            freed.pop_front(out + i, count - i);
    }

    static constexpr size_t kChunkBlocks = 1024;
    static constexpr size_t kCellPieces = 4;
    std::mutex mutex;
    // The blocks by handle, in chunks made as the handles are first given out (never freed, as
    // the table is not); slot 0 is never used.
    std::array<std::atomic<Block*>, (kLastHandle + 1) / kChunkBlocks> chunks{};
    FreedHandles freed;
    DWORD nextFresh = 1;
    Cells cells;  // under the table's lock
};

// Never destroyed: blocks may be freed by other objects' destructors at process exit. Inlined
// into every call, the lock and unlock of a value among them, which a read makes dozens of times
// a note: the look-up is then one load and test in place.
[[gnu::always_inline]] inline HandleTable& Table()
{
    static HandleTable* table = new HandleTable;
    return *table;
}

}  // namespace

STATUS AllocLargeBlock(DWORD size, MEMHANDLE* rethandle)
{
    // Past this a result is a runaway, not a list anyone reads.
    constexpr DWORD kLargeLimit = 256u << 20;
    return Table().Alloc(size, rethandle, kLargeLimit);
}

STATUS AllocCopy(const void* bytes, DWORD size, MEMHANDLE* rethandle)
{
    static const unsigned char none = 0;
    return Table().Alloc(size, rethandle, MEM_MAXSIZE, bytes ? bytes : &none);
}

STATUS AllocCopy(const void* head, DWORD headSize, const void* bytes, DWORD size, MEMHANDLE* rethandle)
{
    static const unsigned char none = 0;
    return Table().Alloc(headSize, rethandle, MEM_MAXSIZE, head ? head : &none, bytes, size);
}

STATUS AllocCopies(const void* bytes, const DWORD* sizes, size_t count, MEMHANDLE* rethandles)
{
    return Table().AllocSlices(bytes, sizes, count, rethandles);
}

STATUS AdoptSlices(GrowingBuffer& buffer, const DWORD* sizes, size_t count, MEMHANDLE* rethandles,
                   const unsigned char** retbytes)
{
    if (retbytes)
        *retbytes = nullptr;
    if (!buffer.mapped)
        return Table().AllocSlices(buffer.base, sizes, count, rethandles, retbytes, buffer.used);
    if (!rethandles || (count && !sizes))
        return ERR_MEM_NULL_ARGUMENT;
    size_t total = 0;
    STATUS refused = NOERROR;
    for (size_t i = 0; i < count; ++i) {
        rethandles[i] = NULLHANDLE;
        if (sizes[i] > MEM_MAXSIZE)
            refused = ERR_MEM_TOO_LARGE;
        total += sizes[i];
    }
    if (total > buffer.used)
        refused = ERR_MEM_TOO_LARGE;  // pieces past the bytes there are
    if (refused || !count)
        return refused;
    // One byte past the pieces, so that an empty last slice still has an address inside them.
    SharedBytes* shared = new (std::nothrow) SharedBytes{count, 0};
    if (!shared)
        return ERR_MEM_INSUFFICIENT;
    if (buffer.capacity == total) {
        try {
            static const unsigned char zero = 0;
            buffer.used = total;
            buffer.Append(&zero, 1);
        } catch (const std::bad_alloc&) {
            delete shared;
            return ERR_MEM_INSUFFICIENT;
        }
    }
    buffer.base[total] = 0;
    shared->base = buffer.base;
    shared->mapped = buffer.capacity;
    PoisonPages(buffer.base + total + 1, buffer.capacity - total - 1);
    buffer.base = nullptr;
    buffer.used = buffer.capacity = 0;
    buffer.mapped = false;
    if (retbytes)
        *retbytes = shared->base;
    STATUS status = Table().AdoptSlices(shared, sizes, count, rethandles);
    if (status && retbytes)
        *retbytes = nullptr;
    return status;
}

void GrowingBuffer::Grow(const void* bytes, size_t size)
{
    {
        const size_t wanted = std::max({used + size, capacity * 2, size_t(4096)});
        if (!IsMapped(wanted)) {
            void* grown = std::realloc(base, wanted);
            if (!grown)
                throw std::bad_alloc();
            base = static_cast<unsigned char*>(grown);
            capacity = wanted;
        } else if (mapped) {
            const size_t length = MappedLength(wanted);
            // Waiting pages are cheaper to copy into than new ones to fault in, and a buffer
            // grown past them while they wait would hold both.
            if (unsigned char* waiting = Pool().TakeMapped(length)) {
                std::memcpy(waiting, base, used);
                Pool().KeepMapped(base, capacity);
                base = waiting;
                capacity = length;
                std::memcpy(base + used, bytes, size);
                used += size;
                return;
            }
            void* grown = mremap(base, capacity, length, MREMAP_MAYMOVE);
            if (grown == MAP_FAILED)
                throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
            madvise(grown, length, MADV_HUGEPAGE);
#endif
            UnpoisonPages(grown, length);
            base = static_cast<unsigned char*>(grown);
            capacity = length;
        } else {
            const size_t length = MappedLength(wanted);
            unsigned char* pages = MapBytes(length);
            if (!pages)
                throw std::bad_alloc();
            if (used)
                std::memcpy(pages, base, used);
            std::free(base);
            base = pages;
            capacity = length;
            mapped = true;
        }
    }
    std::memcpy(base + used, bytes, size);
    used += size;
}

void GrowingBuffer::Release()
{
    if (mapped)
        Pool().KeepMapped(base, capacity);
    else
        std::free(base);
    base = nullptr;
    used = capacity = 0;
    mapped = false;
}

bool ReadBlock(MEMHANDLE handle, DWORD offset, void* out, DWORD size)
{
    return Table().Read(handle, offset, out, size);
}

void ReadBlocks(const MEMHANDLE* handles, const DWORD* offsets, size_t count, DWORD size, void* out, bool* found)
{
    Table().ReadEach(handles, offsets, count, size, static_cast<unsigned char*>(out), found);
}

void FreeBlocks(const MEMHANDLE* handles, size_t count)
{
    Table().FreeAll(handles, count);
}

}  // namespace ipellum

using ipellum::Table;

PCAPI STATUS PcMemAlloc(WORD /*flags*/, DWORD size, MEMHANDLE* rethandle)
{
    return Table().Alloc(size, rethandle);
}

PCAPI STATUS PcMemAllocCopy(const void* head, DWORD headsize, const void* bytes, DWORD size, MEMHANDLE* rethandle)
{
    if ((headsize && !head) || (size && !bytes)) {
        if (rethandle)
            *rethandle = NULLHANDLE;
        return ERR_MEM_NULL_ARGUMENT;
    }
    return ipellum::AllocCopy(head, headsize, bytes, size, rethandle);
}

PCAPI STATUS PcMemAllocBlank(DWORD size, DWORD count, MEMHANDLE* rethandles)
{
    return Table().AllocBlank(size, count, rethandles);
}

PCAPI STATUS PcMemRealloc(MEMHANDLE handle, DWORD size)
{
    return Table().Realloc(handle, size);
}

PCAPI DWORD PcMemSize(MEMHANDLE handle)
{
    return Table().Size(handle);
}

PCAPI STATUS PcMemFree(MEMHANDLE handle)
{
    return Table().Free(handle);
}

PCAPI void* PcMemLock(MEMHANDLE handle)
{
    return Table().Lock(handle);
}

PCAPI void* PcMemLockWithSize(MEMHANDLE handle, DWORD* retsize)
{
    DWORD size = 0;
    void* address = Table().Lock(handle, &size);
    if (retsize)
        *retsize = size;
    return address;
}

PCAPI BOOL PcMemUnlock(MEMHANDLE handle)
{
    return Table().Unlock(handle);
}

PCAPI WORD PcMemLockCount(MEMHANDLE handle)
{
    return Table().LockCount(handle);
}

PCAPI DWORD PcMemHandlesInUse(void)
{
    return (DWORD)Table().InUse();
}
