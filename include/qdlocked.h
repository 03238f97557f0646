/*
 * qdlocked.h: owners of a platform memory block for the library's bodies: a lock on the block, and
 * the block itself, each given back when its owner goes, so that a body that keeps a block (locked)
 * for its life cannot forget it in its destructor, and a call cannot leak one on an early return.
 */
#ifndef QDLOCKED_H
#define QDLOCKED_H

#include <utility>

#include "qdcommon.h"
#include "pcmem.h"

/* A platform memory block locked while the owner lives. A handle the platform does not know gives
 * a null address and nothing to unlock; Unlock gives the lock back early. An owner moves (into a
 * body that keeps a block locked for its life), and an empty one holds nothing. */
class QDLockedBlock {
public:
    QDLockedBlock() = default;
    explicit QDLockedBlock(MEMHANDLE handle) : Handle(handle), Address(PcMemLock(handle)) {}
    /* Also reads the block's size (0 with a null address). */
    QDLockedBlock(MEMHANDLE handle, DWORD* size) : Handle(handle), Address(PcMemLockWithSize(handle, size)) {}
    ~QDLockedBlock() { Unlock(); }
    /* Takes over a lock a call already holds on the block (a list made locked). */
    static QDLockedBlock Adopt(MEMHANDLE handle, void* address)
    {
        QDLockedBlock adopted;
        adopted.Handle = handle;
        adopted.Address = address;
        return adopted;
    }
    QDLockedBlock(const QDLockedBlock&) = delete;
    QDLockedBlock& operator=(const QDLockedBlock&) = delete;
    QDLockedBlock(QDLockedBlock&& other) noexcept
        : Handle(other.Handle), Address(std::exchange(other.Address, nullptr))
    {
    }
    QDLockedBlock& operator=(QDLockedBlock&& other) noexcept
    {
        if (this != &other) {
            Unlock();
            Handle = other.Handle;
            Address = std::exchange(other.Address, nullptr);
        }
        return *this;
    }

    void* Get() const { return Address; }
    template <class T>
    T* As() const
    {
        return static_cast<T*>(Address);
    }
    explicit operator bool() const { return Address != nullptr; }
    /* Hands the lock on to a holder that keeps the block locked for its own life and unlocks it. */
    void* Release() { return std::exchange(Address, nullptr); }
    void Unlock()
    {
        if (Address)
            PcMemUnlock(Handle);
        Address = nullptr;
    }

private:
    MEMHANDLE Handle = NULLHANDLE;
    void* Address = nullptr;
};

/* A platform memory block the library must free on every way out, unless it is handed on
 * (Release: to an item, a note, the caller). Declared before any QDLockedBlock on the same block,
 * so that the lock goes first: a locked block is not freed. */
class QDOwnedBlock {
public:
    QDOwnedBlock() = default;
    explicit QDOwnedBlock(MEMHANDLE handle) : Handle(handle) {}
    ~QDOwnedBlock() { Reset(); }
    QDOwnedBlock(const QDOwnedBlock&) = delete;
    QDOwnedBlock& operator=(const QDOwnedBlock&) = delete;
    QDOwnedBlock(QDOwnedBlock&& other) noexcept : Handle(other.Release()) {}
    QDOwnedBlock& operator=(QDOwnedBlock&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }

    /* A new block of its own, the one it held freed first. */
    PC_NODISCARD STATUS Alloc(WORD flags, DWORD size)
    {
        Reset();
        return PcMemAlloc(flags, size, &Handle);
    }
    MEMHANDLE Get() const { return Handle; }
    explicit operator bool() const { return Handle != NULLHANDLE; }
    /* Where a call that makes a block hands it back; the one held is freed first. */
    MEMHANDLE* Out()
    {
        Reset();
        return &Handle;
    }
    /* Hands the block on: the owner no longer frees it. */
    MEMHANDLE Release() { return std::exchange(Handle, NULLHANDLE); }
    /* Frees the block held (its status is of no use to a caller on its way out) and takes another. */
    void Reset(MEMHANDLE handle = NULLHANDLE)
    {
        if (Handle)
            PcMemFree(Handle);
        Handle = handle;
    }
    /* Frees the block now, with the platform's word on it. */
    STATUS Free()
    {
        STATUS status = Handle ? PcMemFree(Handle) : NOERROR;
        Handle = NULLHANDLE;
        return status;
    }

private:
    MEMHANDLE Handle = NULLHANDLE;
};

#endif
