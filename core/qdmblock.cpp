/*
 * qdmblock.cpp: memory blocks: the local buffer or a platform handle (own or referenced), the
 * one-level lock, bounds-checked raw and stored-form reads and writes. A referenced handle is
 * never freed here; its rule: no read or write reaches past the block's size, and a stored-form
 * access goes through the stored-form table, never byte shuffling of its own.
 */
#include "qdmblock.h"

#include <cstring>
#include <utility>

#include "pcmem.h"

namespace {

// The block's data, locked for the scope of one copy.
class LockedData {
public:
    LockedData(const QDMemoryBlock& block, DWORD offset) : block(block), address(static_cast<BYTE*>(block.Lock(offset))) {}
    ~LockedData()
    {
        if (address)
            block.Unlock();
    }
    LockedData(const LockedData&) = delete;
    LockedData& operator=(const LockedData&) = delete;
    BYTE* get() const { return address; }

private:
    const QDMemoryBlock& block;
    BYTE* address;
};

}  // namespace

QDMemoryBlock::QDMemoryBlock() : Handle(NULLHANDLE), Offset(0), LocalBuffer{}, Size(0), Locked(0), AllocatedByThisClass(0)
{
}

QDMemoryBlock::~QDMemoryBlock()
{
    Close();
}

int QDMemoryBlock::UseLocalBuffer() const
{
    if (Handle != NULLHANDLE)
        return 0;
    QDASSERT(!AllocatedByThisClass);
    return 1;
}

void* QDMemoryBlock::Lock(DWORD offset) const
{
    QDASSERT(!IsLocked());
    if (Handle == NULLHANDLE) {
        Locked = 1;
        // Lock is const so readers of a const block can take it; writing is left to the block's owner.
        return const_cast<BYTE*>(LocalBuffer) + offset;
    }
    auto* base = static_cast<BYTE*>(PcMemLock(Handle));
    if (!base)
        return nullptr;
    Locked = 1;
    return base + Offset + offset;
}

void QDMemoryBlock::Unlock() const
{
    QDASSERT(IsLocked());
    Locked = 0;
    if (Handle != NULLHANDLE)
        PcMemUnlock(Handle);
}

// A platform allocation of the block's own, replacing whatever location the block had.
STATUS QDMemoryBlock::AllocHandle(DWORD size)
{
    MEMHANDLE handle = NULLHANDLE;
    if (STATUS status = PcMemAlloc(0, size, &handle))
        return status;
    if (handle == NULLHANDLE)
        QDThrow(QDERR_NO_MEMORY);
    AllocatedByThisClass = 1;
    Handle = handle;
    Offset = 0;
    Size = size;
    return NOERROR;
}

QDRESULT QDMemoryBlock::Alloc(DWORD size, int forceHandle)
{
    if (AllocatedByThisClass)
        return QDReport(QDERR_MEMORY_OBJECT_ALREADY_ALLOCATED);
    QDASSERT(IsEmpty());
    QDASSERT(!IsLocked());
    QDASSERT(size > 0);
    if (!forceHandle && size <= QDMEMORYBLOCK_LOCAL_SIZE) {
        Handle = NULLHANDLE;
        Offset = 0;
        Size = size;
        return 0;
    }
    return QDReport(QDPlatformStatus(AllocHandle(size)));
}

QDRESULT QDMemoryBlock::Assign(WORD handle, DWORD offset, DWORD size)
{
    // Local data has only the block's own 24 bytes: a larger local size would reach past them.
    if (handle == NULLHANDLE && (offset != 0 || size > QDMEMORYBLOCK_LOCAL_SIZE))
        return QDReport(QDERR_INVALID_PARAMETER);
    Handle = handle;
    Offset = offset;
    Size = size;
    return 0;
}

// Set may re-point a block only when it owns no allocation and is not locked.
QDRESULT QDMemoryBlock::CheckRepointable() const
{
    if (AllocatedByThisClass) {
        if (Size > 0)
            QDASSERT(!AllocatedByThisClass);
        return QDERR_CORRUPT;
    }
    QDASSERT(!IsLocked());
    return 0;
}

QDRESULT QDMemoryBlock::Set(WORD handle, DWORD offset, DWORD size)
{
    if (QDRESULT status = CheckRepointable())
        return QDReport(status);
    if (size == 0) {
        Handle = NULLHANDLE;
        Offset = 0;
        Size = 0;
        return 0;
    }
    // A reference must lie inside the platform block it names: sizes can come from stored records.
    if (handle == NULLHANDLE)
        return QDReport(QDERR_INVALID_PARAMETER);
    if ((uint64_t)offset + size > PcMemSize(handle))
        return QDReport(QDERR_CORRUPT);
    Handle = handle;
    Offset = offset;
    Size = size;
    return 0;
}

QDRESULT QDMemoryBlock::Set(const QDMemoryBlock& src, DWORD size, DWORD offset)
{
    if (!src.Holds(offset, size))
        return QDReport(QDERR_CORRUPT);
    if (src.Handle != NULLHANDLE)
        return Set(src.Handle, src.Offset + offset, size);
    // Local data has no platform address: the block takes a local copy of the bytes.
    if (QDRESULT status = CheckRepointable())
        return QDReport(status);
    std::memmove(LocalBuffer, src.LocalBuffer + offset, size);
    Handle = NULLHANDLE;
    Offset = 0;
    Size = size;
    return 0;
}

QDRESULT QDMemoryBlock::SetEmpty()
{
    if (IsLocked())
        Unlock();
    return Set(NULLHANDLE, 0, 0);
}

QDRESULT QDMemoryBlock::Delete()
{
    QDASSERT(!IsEmpty());
    QDASSERT(!IsLocked());
    if (Handle != NULLHANDLE)
        if (STATUS status = PcMemFree(Handle))
            return QDReport(QDPlatformStatus(status));
    AllocatedByThisClass = 0;
    Handle = NULLHANDLE;
    Offset = 0;
    Size = 0;
    return 0;
}

QDRESULT QDMemoryBlock::Close()
{
    if (IsLocked())
        Unlock();
    // Close runs from the destructor: a handle the platform will not free (another holder has it
    // locked) is left to that holder rather than thrown about.
    if (AllocatedByThisClass && !IsEmpty() && Handle != NULLHANDLE)
        PcMemFree(Handle);
    AllocatedByThisClass = 0;
    Handle = NULLHANDLE;
    Offset = 0;
    Size = 0;
    std::memset(LocalBuffer, 0, sizeof LocalBuffer);
    return 0;
}

QDRESULT QDMemoryBlock::Swap(QDMemoryBlock* other)
{
    QDASSERT(other != nullptr);
    std::swap(Handle, other->Handle);
    std::swap(Offset, other->Offset);
    std::swap(Size, other->Size);
    std::swap(Locked, other->Locked);
    std::swap(AllocatedByThisClass, other->AllocatedByThisClass);
    BYTE saved[QDMEMORYBLOCK_LOCAL_SIZE];
    std::memcpy(saved, LocalBuffer, sizeof saved);
    std::memcpy(LocalBuffer, other->LocalBuffer, sizeof saved);
    std::memcpy(other->LocalBuffer, saved, sizeof saved);
    return 0;
}

QDRESULT QDMemoryBlock::ResizeValue(DWORD newSize, int forceHandle)
{
    QDASSERT(!IsEmpty());
    QDASSERT(newSize > 0);
    QDASSERT(newSize <= Size);
    if (newSize == Size)
        return 0;
    if (IsLocked())
        Unlock();

    if (Handle != NULLHANDLE && !AllocatedByThisClass) {
        // A reference: the memory belongs to someone else, so only the view onto it shrinks.
    } else if (Handle == NULLHANDLE) {
        if (forceHandle) {
            BYTE saved[QDMEMORYBLOCK_LOCAL_SIZE];
            std::memcpy(saved, LocalBuffer, newSize);
            if (STATUS status = AllocHandle(newSize))
                return QDReport(QDPlatformStatus(status));
            LockedData lock(*this, 0);
            if (lock.get())
                std::memcpy(lock.get(), saved, newSize);
        }
    } else if (forceHandle || newSize > QDMEMORYBLOCK_LOCAL_SIZE) {
        if (STATUS status = PcMemRealloc(Handle, newSize))
            return QDReport(QDPlatformStatus(status));
    } else {
        {
            LockedData lock(*this, 0);
            if (!lock.get())
                return QDReport(QDERR_CORRUPT);
            std::memcpy(LocalBuffer, lock.get(), newSize);
        }
        if (STATUS status = PcMemFree(Handle))
            return QDReport(QDPlatformStatus(status));
        AllocatedByThisClass = 0;
        Handle = NULLHANDLE;
        Offset = 0;
    }
    Size = newSize;
    return 0;
}

QDRESULT QDMemoryBlock::Write(DWORD length, const void* data, DWORD offset)
{
    if (length == 0 || !data)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!Holds(offset, length))
        return QDReport(QDERR_CORRUPT);
    LockedData lock(*this, offset);
    if (!lock.get())
        return QDReport(QDERR_CORRUPT);
    std::memmove(lock.get(), data, length);
    return 0;
}

QDRESULT QDMemoryBlock::Read(DWORD length, void* dest, DWORD offset) const
{
    if (length == 0 || !dest)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!Holds(offset, length))
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    LockedData lock(*this, offset);
    if (!lock.get())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    std::memmove(dest, lock.get(), length);
    return 0;
}

QDRESULT QDMemoryBlock::WriteODS(WORD type, const void* src, DWORD offset)
{
    if (!src)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!Holds(offset, ODSLength(type)))
        return QDReport(QDERR_CORRUPT);
    LockedData lock(*this, offset);
    if (!lock.get())
        return QDReport(QDERR_CORRUPT);
    void* stored = lock.get();
    PcOdsWrite(&stored, type, src, 1);
    return 0;
}

QDRESULT QDMemoryBlock::ReadODS(WORD type, void* dest, DWORD offset) const
{
    if (!dest)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!Holds(offset, ODSLength(type)))
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    LockedData lock(*this, offset);
    if (!lock.get())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    const void* stored = lock.get();
    PcOdsRead(&stored, type, dest, 1);
    return 0;
}

QDRESULT QDMemoryBlock::WriteMemoryBlock(const QDMemoryBlock& src, DWORD offset, DWORD length)
{
    if (length > src.Size)
        return QDReport(QDERR_INVALID_PARAMETER);
    DWORD count = length ? length : src.Size;
    if (!Holds(offset, count))
        return QDReport(QDERR_CORRUPT);
    if (count == 0)
        return 0;
    LockedData to(*this, offset);
    LockedData from(src, 0);
    if (!to.get() || !from.get())
        return QDReport(QDERR_CORRUPT);
    std::memmove(to.get(), from.get(), count);  // both may lie in one platform block
    return 0;
}

QDRESULT QDMemoryBlock::ShiftToRight(DWORD bufsize, LONG shift, DWORD thisoffset)
{
    if (bufsize == 0 || shift == 0)
        return QDReport(QDERR_OUT_OF_RANGE);
    int64_t target = (int64_t)thisoffset + shift;
    if (!Holds(thisoffset, bufsize) || target < 0 || target > (int64_t)Size - bufsize)
        return QDReport(QDERR_CORRUPT);
    LockedData lock(*this, 0);
    if (!lock.get())
        return QDReport(QDERR_CORRUPT);
    // memmove copies overlapping ranges as if through a temporary: the bytes come out as moved.
    std::memmove(lock.get() + target, lock.get() + thisoffset, bufsize);
    return 0;
}

QDRESULT QDMemoryBlock::GetBlockID(BLOCKID* blockid) const
{
    QDASSERT(blockid != nullptr);
    if (Size > 0 && Handle == NULLHANDLE)
        return QDReport(QDERR_WRONG_SITUATION);
    if (Offset > 0xFFFF)
        return QDReport(QDERR_OUT_OF_RANGE);
    blockid->pool = Handle;
    blockid->offset = (WORD)Offset;
    return 0;
}

WORD QDODSReadWORD(const void* p)
{
    WORD value = 0;
    PcOdsRead(&p, ODS_WORD, &value, 1);
    return value;
}

DWORD QDODSReadDWORD(const void* p)
{
    DWORD value = 0;
    PcOdsRead(&p, ODS_DWORD, &value, 1);
    return value;
}
