/*
 * os2.cpp: the operating-system services the library asks for by their OS/2 names: mutex
 * semaphores behind handles (a std::mutex and condition variable each, with an owning thread and
 * a request count) and sleeping, with OS/2 return codes. It knows no other engine area. Its rule:
 * a semaphore is released only by the thread that owns it. Tests can inject request results.
 */
#include <chrono>
#include <condition_variable>
#include <atomic>
#include <unordered_map>
#include <vector>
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
    std::atomic<bool> closed{false};  // set under the mutex; a closed semaphore refuses every request
};

/*
 * The library takes its allocator's semaphore for every object it makes or frees, so a request
 * and a release cost one uncontended lock of the semaphore itself: the handle is found through a
 * per-thread cache of the last one looked up, and a pending injected result is seen through an
 * atomic count. That is sound because a semaphore's memory is never given back while the process
 * lives (a closed one is only marked closed) and handles are never handed out twice before the
 * counter wraps: a cached pointer names either its own semaphore or a closed one, which sends the
 * caller back to the table.
 */
class SemTable {
public:
    APIRET Create(HMTX* rethandle, BOOL initiallyOwned)
    {
        if (!rethandle)
            return ERROR_INVALID_PARAMETER;
        auto sem = std::make_unique<MutexSem>();
        if (initiallyOwned) {
            sem->owner = std::this_thread::get_id();
            sem->requests = 1;
        }
        std::lock_guard<std::mutex> guard(mutex);
        HMTX handle = nextHandle++;
        while (handle == 0 || open.count(handle))  // wrapped after four billion creations
            handle = nextHandle++;
        open[handle] = sem.get();
        kept.push_back(std::move(sem));
        *rethandle = handle;
        return 0;
    }

    MutexSem* Find(HMTX handle)
    {
        thread_local HMTX cachedHandle = 0;
        thread_local MutexSem* cachedSem = nullptr;
        if (handle != 0 && handle == cachedHandle && !cachedSem->closed.load(std::memory_order_acquire))
            return cachedSem;
        std::lock_guard<std::mutex> guard(mutex);
        auto found = open.find(handle);
        if (found == open.end())
            return nullptr;
        cachedHandle = handle;
        cachedSem = found->second;
        return cachedSem;
    }

    APIRET Close(HMTX handle)
    {
        std::lock_guard<std::mutex> guard(mutex);
        auto found = open.find(handle);
        if (found == open.end())
            return ERROR_INVALID_HANDLE;
        {
            std::lock_guard<std::mutex> semGuard(found->second->mutex);
            if (found->second->requests > 0 || found->second->waiters > 0)
                return ERROR_SEM_BUSY;
            found->second->closed.store(true, std::memory_order_release);
        }
        open.erase(found);
        return 0;
    }

    // The next injected result, or 0 when none is pending.
    APIRET TakeInjected()
    {
        if (injectCount.load(std::memory_order_relaxed) == 0)
            return 0;
        std::lock_guard<std::mutex> guard(mutex);
        DWORD count = injectCount.load(std::memory_order_relaxed);
        if (count == 0)
            return 0;
        injectCount.store(count - 1, std::memory_order_relaxed);
        return injectResult;
    }

    void Inject(APIRET result, DWORD count)
    {
        std::lock_guard<std::mutex> guard(mutex);
        injectResult = result;
        injectCount.store(result ? count : 0, std::memory_order_relaxed);
    }

private:
    std::mutex mutex;
    std::unordered_map<HMTX, MutexSem*> open;
    std::vector<std::unique_ptr<MutexSem>> kept;  // every semaphore ever made, open or closed
    HMTX nextHandle = 1;
    APIRET injectResult = 0;
    std::atomic<DWORD> injectCount{0};
};

SemTable& Sems()
{
    static SemTable* table = new SemTable;  // never destroyed: used until the process ends
    return *table;
}

APIRET Request(MutexSem& sem, DWORD timeout)
{
    std::unique_lock<std::mutex> lock(sem.mutex);
    if (sem.closed)
        return ERROR_INVALID_HANDLE;
    std::thread::id self = std::this_thread::get_id();
    if (sem.requests > 0 && sem.owner == self) {
        if (sem.requests >= kMaxRequests)
            return ERROR_TOO_MANY_SEM_REQUESTS;
        ++sem.requests;
        return 0;
    }
    if (sem.requests == 0) {  // free: the common case, taken without the waiting machinery
        sem.owner = self;
        sem.requests = 1;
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
    if (sem.closed)
        return ERROR_INVALID_HANDLE;
    if (sem.requests == 0 || sem.owner != std::this_thread::get_id())
        return ERROR_NOT_OWNER;
    if (--sem.requests == 0) {
        sem.owner = std::thread::id();
        // Waiters count themselves under the mutex before they wait, so none is missed.
        if (sem.waiters > 0)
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

/* Tokens only: each call gives a fresh non-zero value, so a caller can tell two apart. */
namespace {
std::atomic<DWORD> NextPresentationToken{1};
}

PCAPI HAB WinInitialize(DWORD)
{
    return NextPresentationToken++;
}

PCAPI HMQ WinCreateMsgQueue(HAB anchor, LONG)
{
    return anchor ? NextPresentationToken++ : 0;
}

PCAPI BOOL WinDestroyMsgQueue(HMQ queue)
{
    return queue != 0;
}

PCAPI BOOL WinTerminate(HAB anchor)
{
    return anchor != 0;
}
