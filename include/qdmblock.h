/*
 * qdmblock.h: memory blocks, the container of stored records.
 *
 * A QDMemoryBlock holds a run of bytes either in a 24-byte buffer of its own or in platform memory
 * behind a 16-bit handle, which it may own or merely point into (a reference). Access is through a
 * one-level lock; every read and write is checked against the block's size.
 */
#ifndef QDMBLOCK_H
#define QDMBLOCK_H

#include "qdcommon.h"

/* Data of at most this many bytes stays inside the block unless a handle is asked for. */
#define QDMEMORYBLOCK_LOCAL_SIZE 24u

class QDAPI QDMemoryBlock {
public:
    QDMemoryBlock();
    virtual ~QDMemoryBlock();
    QDMemoryBlock(const QDMemoryBlock&) = delete;
    QDMemoryBlock& operator=(const QDMemoryBlock&) = delete;

    /* Releases the lock, frees an allocation of the block's own and empties the block. */
    virtual QDRESULT Close();

    int IsLocked() const { return Locked; }
    int IsEmpty() const { return Handle == NULLHANDLE && Size == 0; }
    int UseLocalBuffer() const;

    /* The address of byte offset of the data (not checked against Size). Null when the handle
     * names no platform block, and the block then stays unlocked. */
    void* Lock(DWORD offset) const;
    void Unlock() const;
    /* The data itself when the block holds it in place (no platform allocation), else null: a
     * small record changed a field at a time needs no lock then. */
    BYTE* LocalData() { return Handle == NULLHANDLE && Size != 0 && !Locked ? LocalBuffer : nullptr; }

    QD_NODISCARD QDRESULT Alloc(DWORD size, int forceHandle);
    /* Stores the location as given; the caller manages ownership. */
    QD_NODISCARD QDRESULT Assign(WORD handle, DWORD offset, DWORD size);
    /* Makes the block a reference to size bytes at offset in the memory of handle. */
    QD_NODISCARD QDRESULT Set(WORD handle, DWORD offset, DWORD size);
    /* Makes the block a reference to size bytes at offset inside src (size before offset). */
    QD_NODISCARD QDRESULT Set(const QDMemoryBlock& src, DWORD size, DWORD offset);
    QD_NODISCARD QDRESULT SetEmpty();
    QD_NODISCARD QDRESULT Delete();
    QD_NODISCARD QDRESULT Swap(QDMemoryBlock* other);
    /* Shrinks the data to newSize bytes. */
    QD_NODISCARD QDRESULT ResizeValue(DWORD newSize, int forceHandle);

    QD_NODISCARD QDRESULT Write(DWORD length, const void* data, DWORD offset);
    QD_NODISCARD QDRESULT Read(DWORD length, void* dest, DWORD offset) const;
    QD_NODISCARD QDRESULT WriteODS(WORD type, const void* src, DWORD offset);
    QD_NODISCARD QDRESULT ReadODS(WORD type, void* dest, DWORD offset) const;
    /* Copies the first length bytes of src (all of it for 0) to offset in this block. */
    QD_NODISCARD QDRESULT WriteMemoryBlock(const QDMemoryBlock& src, DWORD offset, DWORD length);
    /* Moves bufsize bytes at thisoffset by shift bytes (negative: towards the start). */
    QD_NODISCARD QDRESULT ShiftToRight(DWORD bufsize, LONG shift, DWORD thisoffset);
    QD_NODISCARD QDRESULT GetBlockID(BLOCKID* blockid) const;

private:
    STATUS AllocHandle(DWORD size);
    QD_NODISCARD QDRESULT CheckRepointable() const;
    /* True when length bytes at offset lie inside the data. */
    bool Holds(DWORD offset, DWORD length) const { return length <= Size && offset <= Size - length; }

    WORD Handle;
    DWORD Offset;
    BYTE LocalBuffer[QDMEMORYBLOCK_LOCAL_SIZE];

public:
    /* Read them; the operations set them. */
    DWORD Size;

private:
    mutable int Locked;

public:
    int AllocatedByThisClass;
};

/* A stored (little-endian, possibly unaligned) 16-bit or 32-bit value at p, in host form. */
QDAPI WORD QDODSReadWORD(const void* p);
QDAPI DWORD QDODSReadDWORD(const void* p);

#endif
