/*
 * scoped.h: owners of what the library takes for a while and must give back on every way out of a
 * call (not public): a lock on a platform memory block, a block the library made or was handed and
 * must free, a note it opened for a while, and a reference a body takes on itself. Each gives its hold back when it goes, so an
 * early return or a throw can no longer leak one.
 */
#ifndef CORE_SCOPED_H
#define CORE_SCOPED_H

#include <utility>

#include "qdcommon.h"
#include "pcmem.h"
#include "pcnote.h"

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

/* A platform note the library opens for a while (to read what another writer stored) and closes on
 * every way out; the close's status is of no use to a caller already on its way out. */
class QDOpenNote {
public:
    QDOpenNote() = default;
    ~QDOpenNote()
    {
        if (Handle)
            PcNoteClose(Handle);
    }
    QDOpenNote(const QDOpenNote&) = delete;
    QDOpenNote& operator=(const QDOpenNote&) = delete;

    NOTEHANDLE Get() const { return Handle; }
    /* Where the open hands the note back. */
    NOTEHANDLE* Out() { return &Handle; }

private:
    NOTEHANDLE Handle = NULLHANDLE;
};

/* A reference a body holds on itself while it runs code that may make and let go of handles on
 * it (building or emptying its caches): the body cannot go under its own feet, and hears nothing
 * when the reference is given back, since its caller's reference outlives this one. */
class QDOwnReference {
public:
    explicit QDOwnReference(QDBody* body) : Body(body) { Body->TakeOwnReference(); }
    ~QDOwnReference() { Body->DropOwnReference(); }
    QDOwnReference(const QDOwnReference&) = delete;
    QDOwnReference& operator=(const QDOwnReference&) = delete;

private:
    QDBody* Body;
};

#endif
