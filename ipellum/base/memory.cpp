/*
 * memory.cpp: the platform's memory handles.
 *
 * One process-wide table maps 16-bit handles to heap blocks, each with its size and a nested lock
 * count. Handles are handed out in rising order and a freed handle goes to the back of a queue, so
 * a handle is reused only after every other free one has been, never straight after its free.
 */
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "memory.h"
#include "pcmem.h"

namespace ipellum {
namespace {

struct Block {
    std::unique_ptr<unsigned char[]> data;  // never null while in use (at least one byte)
    DWORD size = 0;
    DWORD locks = 0;
    bool inUse = false;
};

constexpr DWORD kLastHandle = 0xFFFF;

class HandleTable {
public:
    STATUS Alloc(DWORD size, MEMHANDLE* rethandle, DWORD limit = MEM_MAXSIZE, const void* copy = nullptr)
    {
        if (!rethandle)
            return ERR_MEM_NULL_ARGUMENT;
        *rethandle = NULLHANDLE;
        if (size > limit)
            return ERR_MEM_TOO_LARGE;
        std::unique_ptr<unsigned char[]> data = copy ? CopyBytes(copy, size) : NewBytes(size);
        if (!data)
            return ERR_MEM_INSUFFICIENT;
        std::lock_guard<std::mutex> guard(mutex);
        MEMHANDLE handle = NextHandle();
        if (handle == NULLHANDLE)
            return ERR_MEM_NO_HANDLES;
        Block& block = blocks[handle];
        block.data = std::move(data);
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
        std::memcpy(data.get(), block->data.get(), size < block->size ? size : block->size);
        block->data = std::move(data);
        block->size = size;
        return NOERROR;
    }

    DWORD Size(MEMHANDLE handle)
    {
        std::lock_guard<std::mutex> guard(mutex);
        Block* block = Find(handle);
        return block ? block->size : 0;
    }

    STATUS Free(MEMHANDLE handle)
    {
        std::unique_ptr<unsigned char[]> released;
        {
            std::lock_guard<std::mutex> guard(mutex);
            Block* block = Find(handle);
            if (!block)
                return ERR_MEM_INVALID_HANDLE;
            if (block->locks > 0)
                return ERR_MEM_LOCKED;
            released = std::move(block->data);
            block->size = 0;
            block->inUse = false;
            freed.push_back(handle);
        }
        return NOERROR;
    }

    void* Lock(MEMHANDLE handle)
    {
        std::lock_guard<std::mutex> guard(mutex);
        Block* block = Find(handle);
        if (!block)
            return nullptr;
        ++block->locks;
        return block->data.get();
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

    static std::unique_ptr<unsigned char[]> CopyBytes(const void* bytes, DWORD size)
    {
        std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[size ? size : 1]);
        if (data && size)
            std::memcpy(data.get(), bytes, size);
        else if (data)
            data[0] = 0;
        return data;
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

}  // namespace ipellum

using ipellum::Table;

PCAPI STATUS PcMemAlloc(WORD /*flags*/, DWORD size, MEMHANDLE* rethandle)
{
    return Table().Alloc(size, rethandle);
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

PCAPI BOOL PcMemUnlock(MEMHANDLE handle)
{
    return Table().Unlock(handle);
}

PCAPI WORD PcMemLockCount(MEMHANDLE handle)
{
    return Table().LockCount(handle);
}
