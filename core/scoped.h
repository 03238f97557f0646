/*
 * scoped.h: owners of what the library takes for a while and must give back on every way out of a
 * call (not public): a lock on a platform memory block, and a reference a body takes on itself.
 * Each gives its hold back when it goes, so an early return or a throw can no longer leak one.
 */
#ifndef CORE_SCOPED_H
#define CORE_SCOPED_H

#include "qdcommon.h"
#include "pcmem.h"

/* A platform memory block locked while the owner lives. A handle the platform does not know gives
 * a null address and nothing to unlock; Unlock gives the lock back early. */
class QDLockedBlock {
public:
    explicit QDLockedBlock(MEMHANDLE handle) : Handle(handle), Address(PcMemLock(handle)) {}
    /* Also reads the block's size (0 with a null address). */
    QDLockedBlock(MEMHANDLE handle, DWORD* size) : Handle(handle), Address(PcMemLockWithSize(handle, size)) {}
    ~QDLockedBlock() { Unlock(); }
    QDLockedBlock(const QDLockedBlock&) = delete;
    QDLockedBlock& operator=(const QDLockedBlock&) = delete;

    void* Get() const { return Address; }
    template <class T>
    T* As() const
    {
        return static_cast<T*>(Address);
    }
    explicit operator bool() const { return Address != nullptr; }
    void Unlock()
    {
        if (Address)
            PcMemUnlock(Handle);
        Address = nullptr;
    }

private:
    MEMHANDLE Handle;
    void* Address;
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
