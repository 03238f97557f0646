/*
 * os2.cpp: the operating-system mutex and sleep services over the C++ standard library.
 */
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "os2.h"

namespace {

// A std::mutex does not tell who holds it, so the holder's thread id is kept beside it; a
// default-constructed id means nobody.
struct Semaphore {
    std::mutex mutex;
    std::thread::id owner;
};

// Guards the table, the handle counter and the injected result; it is not held while a caller
// waits for a semaphore.
std::mutex TableLock;
std::map<HMTX, std::unique_ptr<Semaphore>> Table;
HMTX NextHandle = 1;
APIRET InjectedResult = 0;
DWORD InjectedCount = 0;

Semaphore* Find(HMTX handle)
{
    std::lock_guard<std::mutex> guard(TableLock);
    auto it = Table.find(handle);
    return it == Table.end() ? nullptr : it->second.get();
}

}  // namespace

extern "C" APIRET DosCreateMutexSem(const char*, HMTX* rethandle, DWORD, BOOL initiallyowned)
{
    if (!rethandle)
        return ERROR_INVALID_HANDLE;
    auto semaphore = std::make_unique<Semaphore>();
    if (initiallyowned) {
        // Locked before the table holds it, so no other thread can take it first.
        semaphore->mutex.lock();
        semaphore->owner = std::this_thread::get_id();
    }
    std::lock_guard<std::mutex> guard(TableLock);
    HMTX handle = NextHandle++;
    Table[handle] = std::move(semaphore);
    *rethandle = handle;
    return 0;
}

extern "C" APIRET DosRequestMutexSem(HMTX handle, DWORD)
{
    {
        std::lock_guard<std::mutex> guard(TableLock);
        // A pending injection is used up before the handle is looked up: with a count of 2, the
        // next two requests return the injected result and lock nothing, whatever their handle.
        if (InjectedCount) {
            --InjectedCount;
            return InjectedResult;
        }
    }
    // Find takes TableLock itself and std::mutex is not recursive, so the block above must have
    // released it.
    Semaphore* semaphore = Find(handle);
    if (!semaphore)
        return ERROR_INVALID_HANDLE;
    semaphore->mutex.lock();
    semaphore->owner = std::this_thread::get_id();
    return 0;
}

extern "C" APIRET DosReleaseMutexSem(HMTX handle)
{
    Semaphore* semaphore = Find(handle);
    if (!semaphore)
        return ERROR_INVALID_HANDLE;
    if (semaphore->owner != std::this_thread::get_id())
        return ERROR_NOT_OWNER;
    // Cleared while the mutex is still held; after the unlock this could wipe out the id of the
    // next holder.
    semaphore->owner = std::thread::id();
    semaphore->mutex.unlock();
    return 0;
}

extern "C" APIRET DosCloseMutexSem(HMTX handle)
{
    std::lock_guard<std::mutex> guard(TableLock);
    auto it = Table.find(handle);
    if (it == Table.end())
        return ERROR_INVALID_HANDLE;
    Table.erase(it);
    return 0;
}

extern "C" APIRET DosSleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return 0;
}

extern "C" void DosInjectRequestResult(APIRET result, DWORD count)
{
    std::lock_guard<std::mutex> guard(TableLock);
    InjectedResult = result;
    InjectedCount = count;
}
