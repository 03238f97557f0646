/*
 * memory.cpp: the platform's memory handles.
 *
 * One process-wide table maps 16-bit handles to heap blocks, each with its size and a nested lock
 * count. Handles are handed out in rising order and a freed handle goes to the back of a queue, so
 * a handle is reused only after every other free one has been, never straight after its free.
 * Blocks made together (a note's values as it is read) may share one heap buffer, each a slice of
 * it: a block behaves as one of its own in every call, and one that is resized gets its own bytes.
 * Blank blocks (made for a writer that fills them) come from buffers that, once all their blocks
 * are freed, wait in a bounded pool for the next such request of their size.
 */
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "memory.h"
#include "pcmem.h"

#if defined(__SANITIZE_ADDRESS__)
#define QD_MEMORY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QD_MEMORY_ASAN 1
#endif
#endif
#ifdef QD_MEMORY_ASAN
#include <sanitizer/asan_interface.h>
#define QD_POISON(at, size) ASAN_POISON_MEMORY_REGION((at), (size))
#define QD_UNPOISON(at, size) ASAN_UNPOISON_MEMORY_REGION((at), (size))
#else
#define QD_POISON(at, size) ((void)(at), (void)(size))
#define QD_UNPOISON(at, size) ((void)(at), (void)(size))
#endif

namespace ipellum {
namespace {

/* A heap buffer shared by the blocks made from it, freed with the last of them. Its bytes follow
 * the count. The count is changed under the table's lock only. */
struct SharedBytes {
    size_t users;
    /* The bytes behind the count (0 for a buffer that does not go back to the pool). */
    size_t reusable = 0;
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this + 1); }
};

/*
 * Buffers of blank blocks (PcMemAllocBlank) whose blocks are all freed wait here for the next
 * blank allocation of their size: a writer that rewrites a long item each time then finds its
 * memory ready instead of new pages from the system. The pool holds a bounded amount; under the
 * address sanitizer a waiting buffer is poisoned, so a block used after its free is still caught.
 */
class BlankPool {
public:
    static constexpr size_t kMostBytes = size_t(128) << 20;

    SharedBytes* Take(size_t bytes)
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (size_t i = waiting.size(); i-- > 0;) {
            if (waiting[i]->reusable != bytes)
                continue;
            SharedBytes* shared = waiting[i];
            waiting.erase(waiting.begin() + (ptrdiff_t)i);
            held -= bytes;
            Unpoison(shared->bytes(), bytes + 1);
            return shared;
        }
        return nullptr;
    }

    /* Whether the pool kept the buffer (else the caller frees it). */
    bool Keep(SharedBytes* shared)
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (held + shared->reusable > kMostBytes)
            return false;
        held += shared->reusable;
        Poison(shared->bytes(), shared->reusable + 1);
        waiting.push_back(shared);
        return true;
    }

private:
    static void Poison(void* at, size_t size) { QD_POISON(at, size); }
    static void Unpoison(void* at, size_t size) { QD_UNPOISON(at, size); }

    std::mutex mutex;
    std::vector<SharedBytes*> waiting;
    size_t held = 0;
};

// Never destroyed, like the table: blocks may be freed at process exit.
BlankPool& Pool()
{
    static BlankPool* pool = new BlankPool;
    return *pool;
}

void FreeShared(SharedBytes* shared)
{
    if (shared->reusable && Pool().Keep(shared))
        return;
    ::operator delete(shared);
}

struct Block {
    unsigned char* data = nullptr;  // never null while in use (at least one byte)
    SharedBytes* shared = nullptr;  // the buffer data is a slice of; null when data is the block's own
    DWORD size = 0;
    DWORD locks = 0;
    bool inUse = false;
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

constexpr DWORD kLastHandle = 0xFFFF;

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
        std::unique_ptr<unsigned char[]> data = copy ? CopyBytes(copy, size, tail, tailSize) : NewBytes(size);
        if (!data)
            return ERR_MEM_INSUFFICIENT;
        size += tailSize;
        std::lock_guard<std::mutex> guard(mutex);
        MEMHANDLE handle = NextHandle();
        if (handle == NULLHANDLE)
            return ERR_MEM_NO_HANDLES;
        Block& block = blocks[handle];
        block.data = data.release();
        block.shared = nullptr;
        block.size = size;
        block.locks = 0;
        block.inUse = true;
        *rethandle = handle;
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
        if (block->locks > 0)
            return ERR_MEM_LOCKED;
        if (size == block->size)
            return NOERROR;
        std::unique_ptr<unsigned char[]> data = NewBytes(size);
        if (!data)
            return ERR_MEM_INSUFFICIENT;
        std::memcpy(data.get(), block->data, size < block->size ? size : block->size);
        Released old = Release(*block);
        block->data = data.release();
        block->size = size;
        return NOERROR;
    }

    /* One block per piece of `bytes`, all slices of one new buffer: all are made or none. */
    STATUS AllocSlices(const void* bytes, const DWORD* sizes, size_t count, MEMHANDLE* rethandles)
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
        if (!count)
            return NOERROR;
        // One byte more, so that an empty last slice still has an address inside the buffer.
        void* raw = ::operator new(sizeof(SharedBytes) + total + 1, std::nothrow);
        if (!raw)
            return ERR_MEM_INSUFFICIENT;
        SharedBytes* shared = new (raw) SharedBytes{count};
        std::memcpy(shared->bytes(), bytes, total);
        shared->bytes()[total] = 0;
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
        SharedBytes* shared = Pool().Take(total);
        if (!shared) {
            void* raw = ::operator new(sizeof(SharedBytes) + total + 1, std::nothrow);
            if (!raw)
                return ERR_MEM_INSUFFICIENT;
            shared = new (raw) SharedBytes{count, total};
        }
        shared->users = count;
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
            ::operator delete(shared);
            return ERR_MEM_NO_HANDLES;
        }
        unsigned char* at = shared->bytes();
        for (size_t i = 0; i < count; ++i) {
            MEMHANDLE handle = NextHandle();
            Block& block = blocks[handle];
            block.data = at;
            block.shared = shared;
            block.size = sizeOf(i);
            block.locks = 0;
            block.inUse = true;
            rethandles[i] = handle;
            at += block.size;
        }
        return NOERROR;
    }

    /* Frees every block that PcMemFree would free, under one hold of the lock. */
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
            for (size_t i = 0; i < count; ++i) {
                Block* block = Find(handles[i]);
                if (!block || block->locks > 0)
                    continue;
                Released released = Release(*block);
                if (released.own && owned < kHeld)
                    own[owned++] = std::exchange(released.own, nullptr);
                if (released.shared && sharedCount < kHeld)
                    shared[sharedCount++] = std::exchange(released.shared, nullptr);
                block->size = 0;
                block->inUse = false;
                freed.push_back(handles[i]);
            }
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

    STATUS Free(MEMHANDLE handle)
    {
        Released released;
        {
            std::lock_guard<std::mutex> guard(mutex);
            Block* block = Find(handle);
            if (!block)
                return ERR_MEM_INVALID_HANDLE;
            if (block->locks > 0)
                return ERR_MEM_LOCKED;
            released = Release(*block);
            block->size = 0;
            block->inUse = false;
            freed.push_back(handle);
        }
        return NOERROR;
    }

    bool Read(MEMHANDLE handle, DWORD offset, void* out, DWORD size)
    {
        std::lock_guard<std::mutex> guard(mutex);
        Block* block = Find(handle);
        if (!block || offset > block->size || size > block->size - offset)
            return false;
        std::memcpy(out, block->data + offset, size);
        return true;
    }

    void* Lock(MEMHANDLE handle, DWORD* size = nullptr)
    {
        std::lock_guard<std::mutex> guard(mutex);
        Block* block = Find(handle);
        if (size)
            *size = block ? block->size : 0;
        if (!block)
            return nullptr;
        ++block->locks;
        return block->data;
    }

    BOOL Unlock(MEMHANDLE handle)
    {
        std::lock_guard<std::mutex> guard(mutex);
        Block* block = Find(handle);
        if (!block || block->locks == 0)
            return FALSE;
        --block->locks;
        return TRUE;
    }

    WORD LockCount(MEMHANDLE handle)
    {
        std::lock_guard<std::mutex> guard(mutex);
        Block* block = Find(handle);
        if (!block)
            return 0;
        return block->locks > 0xFFFF ? (WORD)0xFFFF : (WORD)block->locks;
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
    static Released Release(Block& block)
    {
        Released released;
        if (block.shared) {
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

    Block* Find(MEMHANDLE handle)
    {
        if (handle == NULLHANDLE || handle >= blocks.size() || !blocks[handle].inUse)
            return nullptr;
        return &blocks[handle];
    }

    // Fresh handles first; once all 65535 have been handed out, the longest-freed one.
    MEMHANDLE NextHandle()
    {
        if (nextFresh <= kLastHandle) {
            if (blocks.size() <= nextFresh)
                blocks.resize(std::min<size_t>(std::max<size_t>(1024, blocks.size() * 2), kLastHandle + 1));
            return (MEMHANDLE)nextFresh++;
        }
        if (freed.empty())
            return NULLHANDLE;
        MEMHANDLE handle = freed.front();
        freed.pop_front();
        return handle;
    }

    std::mutex mutex;
    std::vector<Block> blocks;  // indexed by handle; slot 0 is never used
    std::deque<MEMHANDLE> freed;
    DWORD nextFresh = 1;
};

// Never destroyed: blocks may be freed by other objects' destructors at process exit.
HandleTable& Table()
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

bool ReadBlock(MEMHANDLE handle, DWORD offset, void* out, DWORD size)
{
    return Table().Read(handle, offset, out, size);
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
