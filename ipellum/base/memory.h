/*
 * memory.h: what other engine areas may ask of the memory handles beyond the Pc calls (internal to
 * the engine): large blocks, blocks made as copies in one step, and reads without a lock. The
 * handle table stays memory.cpp's; its rule: every block made here behaves as one of PcMemAlloc.
 */
#ifndef IPELLUM_MEMORY_H
#define IPELLUM_MEMORY_H

#include <cstddef>
#include <cstring>

#include "pctypes.h"

namespace ipellum {

/* A block that may pass MEM_MAXSIZE, for results read through their own 32-bit counts (full-text
 * hits) and never through a 16-bit size. It is freed, locked and sized like any other;
 * PcMemRealloc keeps refusing sizes above MEM_MAXSIZE. */
PC_NODISCARD STATUS AllocLargeBlock(DWORD size, MEMHANDLE* rethandle);
/* A block holding a copy of `size` bytes: PcMemAlloc and a copy in one step (the bytes are not
 * zero-filled first, and the table is locked once). */
PC_NODISCARD STATUS AllocCopy(const void* bytes, DWORD size, MEMHANDLE* rethandle);
/* The same of two pieces: `headSize` bytes of `head`, then `size` of `bytes` (none when size is 0),
 * copied straight into the one block, as a value is built from its type word and its data. */
PC_NODISCARD STATUS AllocCopy(const void* head, DWORD headSize, const void* bytes, DWORD size, MEMHANDLE* rethandle);
/* Blocks holding copies of consecutive pieces of `bytes` (sizes[i] bytes each, in order), made in
 * one step: one lock of the table and one heap buffer for all of them, given back with the last
 * block of it. Each block is sized, locked, resized and freed as one of its own (resizing gives it
 * bytes of its own). All are made or none (ERR_MEM_NO_HANDLES when too few handles are free). */
PC_NODISCARD STATUS AllocCopies(const void* bytes, const DWORD* sizes, size_t count, MEMHANDLE* rethandles);
class GrowingBuffer;
/* AllocCopies of the bytes of `buffer` (sizes[i] bytes each, in order, from its start). A buffer of
 * pages (2 MB or more) is not copied: the blocks are pieces of its memory itself, which goes to
 * them and is given back with the last of them, and the buffer is left empty, to grow anew. A
 * smaller one is copied into one buffer that fits the blocks (cheaper than a fresh buffer for the
 * next rows) and kept. Each block behaves as one of its own, and all are made or none. *retbytes
 * (when given) gets where the pieces now lie, for the caller to read before it hands the blocks
 * out. */
PC_NODISCARD STATUS AdoptSlices(GrowingBuffer& buffer, const DWORD* sizes, size_t count, MEMHANDLE* rethandles,
                   const unsigned char** retbytes = nullptr);
/*
 * A buffer that grows at its end, as the rows of a note are read into it: on the heap while
 * small, from 2 MB on a mapping of the pages that blocks are made of, grown in place (the system
 * moves its pages, not their bytes) and given back to them with Release, so that the pages a long
 * note was read through serve the blocks made after it instead of being faulted in again.
 */
class GrowingBuffer {
public:
    GrowingBuffer() = default;
    ~GrowingBuffer() { Release(); }
    GrowingBuffer(const GrowingBuffer&) = delete;
    GrowingBuffer& operator=(const GrowingBuffer&) = delete;

    /* Appends `size` bytes; throws std::bad_alloc when the memory is not there. */
    void Append(const void* bytes, size_t size)
    {
        // Most rows fit the room there is: a copy, with no call.
        if (size > capacity - used)
            return Grow(bytes, size);
        if (size)
            std::memcpy(base + used, bytes, size);
        used += size;
    }
    unsigned char* Data() { return base; }
    const unsigned char* Data() const { return base; }
    size_t Size() const { return used; }
    size_t Capacity() const { return capacity; }
    /* Empties the buffer and keeps its memory. */
    void Clear() { used = 0; }
    /* Empties the buffer and gives its memory back. */
    void Release();

private:
    /* Append of bytes that do not fit the room there is. */
    void Grow(const void* bytes, size_t size);
    friend STATUS AdoptSlices(GrowingBuffer&, const DWORD*, size_t, MEMHANDLE*, const unsigned char**);
    unsigned char* base = nullptr;
    size_t used = 0;
    size_t capacity = 0;
    bool mapped = false;
};

/* Copies `size` bytes at `offset` of a block out, in one step (no lock count taken and given
 * back); false for an unknown handle or a range past the block's end. */
PC_NODISCARD bool ReadBlock(MEMHANDLE handle, DWORD offset, void* out, DWORD size);
/* ReadBlock of `size` bytes at offsets[i] of handles[i] into out + i * size, for `count` blocks
 * under one lock of the table; found[i] tells whether block i could be read (out untouched when
 * not). */
void ReadBlocks(const MEMHANDLE* handles, const DWORD* offsets, size_t count, DWORD size, void* out, bool* found);
/* PcMemFree of every handle in one step (one lock of the table); a locked or unknown handle is
 * left as PcMemFree leaves it. */
void FreeBlocks(const MEMHANDLE* handles, size_t count);

}  // namespace ipellum

#endif
