/*
 * os2.cpp: the operating-system services the library asks for by their OS/2 names: mutex
 * semaphores behind handles (a std::mutex and condition variable each, with an owning thread and
 * a request count) and sleeping, with OS/2 return codes. Tests can inject request results.
 */
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "os2.h"

namespace ipellum {
namespace {

constexpr DWORD kMaxRequests = 0xFFFF;

struct MutexSem {
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;  // default id: unowned
    DWORD requests = 0;     // nested requests of the owner
    DWORD waiters = 0;
};

class SemTable {
public:
    APIRET Create(HMTX* rethandle, BOOL initiallyOwned)
    {
        if (!rethandle)
            return ERROR_INVALID_PARAMETER;
        auto sem = std::make_shared<MutexSem>();
        if (initiallyOwned) {
            sem->owner = std::this_thread::get_id();
            sem->requests = 1;
        }
        std::lock_guard<std::mutex> guard(mutex);
        HMTX handle = nextHandle++;
        if (handle == 0)  // wrapped after four billion creations
            handle = nextHandle++;
        sems[handle] = std::move(sem);
        *rethandle = handle;
        return 0;
    }

    // Kept alive by the caller while it waits, even if another thread closes the handle.
    std::shared_ptr<MutexSem> Find(HMTX handle)
    {
        std::lock_guard<std::mutex> guard(mutex);
        auto found = sems.find(handle);
        return found == sems.end() ? nullptr : found->second;
    }

    APIRET Close(HMTX handle)
    {
        std::lock_guard<std::mutex> guard(mutex);
        auto found = sems.find(handle);
        if (found == sems.end())
            return ERROR_INVALID_HANDLE;
        {
            std::lock_guard<std::mutex> semGuard(found->second->mutex);
            if (found->second->requests > 0 || found->second->waiters > 0)
                return ERROR_SEM_BUSY;
        }
        sems.erase(found);
        return 0;
    }

    // The next injected result, or 0 when none is pending.
    APIRET TakeInjected()
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (injectCount == 0)
            return 0;
        --injectCount;
        return injectResult;
    }

    void Inject(APIRET result, DWORD count)
    {
        std::lock_guard<std::mutex> guard(mutex);
        injectResult = result;
        injectCount = result ? count : 0;
    }

private:
    std::mutex mutex;
    std::map<HMTX, std::shared_ptr<MutexSem>> sems;
    HMTX nextHandle = 1;
    APIRET injectResult = 0;
    DWORD injectCount = 0;
};

SemTable& Sems()
{
    static SemTable* table = new SemTable;  // never destroyed: used until the process ends
    return *table;
}

APIRET Request(MutexSem& sem, DWORD timeout)
{
    std::unique_lock<std::mutex> lock(sem.mutex);
    std::thread::id self = std::this_thread::get_id();
    if (sem.requests > 0 && sem.owner == self) {
        if (sem.requests >= kMaxRequests)
            return ERROR_TOO_MANY_SEM_REQUESTS;
        ++sem.requests;
        return 0;
    }
    auto free = [&sem] { return sem.requests == 0; };
    ++sem.waiters;
    bool got = true;
    if (timeout == SEM_INDEFINITE_WAIT)
        sem.released.wait(lock, free);
    else
        got = sem.released.wait_for(lock, std::chrono::milliseconds(timeout), free);
    --sem.waiters;
    if (!got)
        return ERROR_TIMEOUT;
    sem.owner = self;
    sem.requests = 1;
    return 0;
}

APIRET Release(MutexSem& sem)
{
    std::lock_guard<std::mutex> lock(sem.mutex);
    if (sem.requests == 0 || sem.owner != std::this_thread::get_id())
        return ERROR_NOT_OWNER;
    if (--sem.requests == 0) {
        sem.owner = std::thread::id();
        sem.released.notify_one();
    }
    return 0;
}

}  // namespace
}  // namespace ipellum

using ipellum::Sems;

PCAPI APIRET DosCreateMutexSem(const char* /*name*/, HMTX* rethandle, DWORD /*attributes*/, BOOL initiallyowned)
{
    return Sems().Create(rethandle, initiallyowned);
}

PCAPI APIRET DosRequestMutexSem(HMTX handle, DWORD timeout)
{
    auto sem = Sems().Find(handle);
    if (!sem)
        return ERROR_INVALID_HANDLE;
    if (APIRET injected = Sems().TakeInjected())
        return injected;
    return ipellum::Request(*sem, timeout);
}

PCAPI APIRET DosReleaseMutexSem(HMTX handle)
{
    auto sem = Sems().Find(handle);
    return sem ? ipellum::Release(*sem) : ERROR_INVALID_HANDLE;
}

PCAPI APIRET DosCloseMutexSem(HMTX handle)
{
    return Sems().Close(handle);
}

PCAPI APIRET DosSleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return 0;
}

PCAPI void DosInjectRequestResult(APIRET result, DWORD count)
{
    Sems().Inject(result, count);
}
