/*
 * os2.cpp: the operating-system services the library asks for by their OS/2 names: mutex
 * semaphores behind handles (a state word taken by compare-and-swap, with an owning thread, a
 * request count, and a mutex and condition variable for waiters) and sleeping, with OS/2 return
 * codes. It knows no other engine area. Its rule: a semaphore is released only by the thread that
 * owns it. Tests can inject request results.
 */
#include <chrono>
#include <cstdint>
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

/* The state word of a semaphore: free, held by its owner, or closed for good. */
enum : uint32_t { kFree = 0, kHeld = 1, kClosed = 2 };

/*
 * A request that finds the semaphore free takes it with one compare-and-swap of the state word,
 * and a release that no thread waits for gives it back with one store: the library takes its
 * allocator's semaphore for every object it makes or frees, so that path must cost no lock. A
 * request that finds it held waits under the semaphore's own mutex, counted in `waiters`; a
 * releaser that sees a waiter wakes one under that mutex. The waiter counts itself before it
 * tries the word again and the releaser frees the word before it reads the count (both in one
 * total order), so a release never slips between a waiter's last try and its wait unseen.
 */
struct MutexSem {
    std::mutex mutex;  // for waiting and closing only
    std::condition_variable released;
    std::atomic<uint32_t> word{kFree};
    std::atomic<std::thread::id> owner{};  // stored only by the thread that holds the word
    DWORD requests = 0;                    // nested requests, read and written by the owner only
    std::atomic<DWORD> waiters{0};         // changed under the mutex
    bool Closed() const { return word.load(std::memory_order_acquire) == kClosed; }
};

/* Handles below this are found by a plain read of a table, with no lock and no thread-local. */
constexpr HMTX kDirectHandles = 1024;

/*
 * A semaphore's memory is never given back while the process lives (a closed one is only marked
 * closed) and handles are never handed out twice before the counter wraps: a pointer read from
 * the direct table or the per-thread cache names either its own semaphore or a closed one, which
 * sends the caller back to the table.
 */
class SemTable {
public:
    APIRET Create(HMTX* rethandle, BOOL initiallyOwned)
    {
        if (!rethandle)
            return ERROR_INVALID_PARAMETER;
        auto sem = std::make_unique<MutexSem>();
        if (initiallyOwned) {
            sem->word.store(kHeld, std::memory_order_relaxed);
            sem->owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
            sem->requests = 1;
        }
        std::lock_guard<std::mutex> guard(mutex);
        HMTX handle = nextHandle++;
        while (handle == 0 || open.count(handle))  // wrapped after four billion creations
            handle = nextHandle++;
        open[handle] = sem.get();
        if (handle < kDirectHandles)
            direct[handle].store(sem.get(), std::memory_order_release);
        kept.push_back(std::move(sem));
        *rethandle = handle;
        return 0;
    }

    [[gnu::always_inline]] MutexSem* Find(HMTX handle)
    {
        if (handle < kDirectHandles) {
            MutexSem* sem = direct[handle].load(std::memory_order_acquire);
            return sem && !sem->Closed() ? sem : nullptr;
        }
        return FindListed(handle);
    }

    [[gnu::noinline]] MutexSem* FindListed(HMTX handle)
    {
        thread_local HMTX cachedHandle = 0;
        thread_local MutexSem* cachedSem = nullptr;
        if (handle == cachedHandle && !cachedSem->Closed())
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
            MutexSem& sem = *found->second;
            std::lock_guard<std::mutex> semGuard(sem.mutex);
            uint32_t expected = kFree;
            // A free word is closed in one step, so no request can take it half-way.
            if (sem.waiters.load() > 0 || !sem.word.compare_exchange_strong(expected, kClosed))
                return ERROR_SEM_BUSY;
        }
        open.erase(found);
        if (handle < kDirectHandles)
            direct[handle].store(nullptr, std::memory_order_release);
        return 0;
    }

    // The next injected result, or 0 when none is pending.
    [[gnu::always_inline]] APIRET TakeInjected()
    {
        return injectCount.load(std::memory_order_relaxed) == 0 ? 0 : TakeInjectedNow();
    }

    [[gnu::noinline]] APIRET TakeInjectedNow()
    {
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
    std::atomic<MutexSem*> direct[kDirectHandles] = {};
    std::vector<std::unique_ptr<MutexSem>> kept;  // every semaphore ever made, open or closed
    HMTX nextHandle = 1;
    APIRET injectResult = 0;
    std::atomic<DWORD> injectCount{0};
};

// Never destroyed: used until the process ends. Made by the first call of a semaphore service
// (the library creates its allocator's semaphore before it requests it), then read by a plain load
// in the requests and releases, which the library makes for every object it makes or frees.
std::atomic<SemTable*> madeTable{nullptr};

[[gnu::noinline]] SemTable& MakeSems()
{
    static SemTable* table = new SemTable;
    madeTable.store(table, std::memory_order_release);
    return *table;
}

[[gnu::always_inline]] inline SemTable& Sems()
{
    SemTable* table = madeTable.load(std::memory_order_acquire);
    return table ? *table : MakeSems();
}

/* A request that found the word held (or closed): waits for it under the semaphore's mutex. */
[[gnu::noinline]] APIRET RequestHeld(MutexSem& sem, DWORD timeout, std::thread::id self, uint32_t expected)
{
    if (expected == kClosed)
        return ERROR_INVALID_HANDLE;
    bool closed = false;
    auto take = [&sem, &closed] {
        uint32_t seen = kFree;
        if (sem.word.compare_exchange_strong(seen, kHeld))
            return true;
        closed = seen == kClosed;
        return closed;
    };
    std::unique_lock<std::mutex> lock(sem.mutex);
    sem.waiters.fetch_add(1);
    bool got = true;
    if (timeout == SEM_INDEFINITE_WAIT)
        sem.released.wait(lock, take);
    else
        got = sem.released.wait_for(lock, std::chrono::milliseconds(timeout), take);
    sem.waiters.fetch_sub(1);
    if (closed)
        return ERROR_INVALID_HANDLE;
    if (!got)
        return ERROR_TIMEOUT;
    sem.owner.store(self, std::memory_order_relaxed);
    sem.requests = 1;
    return 0;
}

/* The request of a free word is taken in line; a held one waits out of line (RequestHeld). */
[[gnu::always_inline]] inline APIRET Request(MutexSem& sem, DWORD timeout)
{
    std::thread::id self = std::this_thread::get_id();
    if (sem.owner.load(std::memory_order_relaxed) == self) {  // only this thread stores its own id
        if (sem.requests >= kMaxRequests)
            return ERROR_TOO_MANY_SEM_REQUESTS;
        ++sem.requests;
        return 0;
    }
    uint32_t expected = kFree;
    if (!sem.word.compare_exchange_strong(expected, kHeld))
        return RequestHeld(sem, timeout, self, expected);
    sem.owner.store(self, std::memory_order_relaxed);
    sem.requests = 1;
    return 0;
}

/* Wakes one waiter of a word just freed. */
[[gnu::noinline]] void WakeWaiter(MutexSem& sem)
{
    std::lock_guard<std::mutex> lock(sem.mutex);
    sem.released.notify_one();
}

[[gnu::always_inline]] inline APIRET Release(MutexSem& sem)
{
    if (sem.owner.load(std::memory_order_relaxed) != std::this_thread::get_id())
        return sem.Closed() ? ERROR_INVALID_HANDLE : ERROR_NOT_OWNER;
    if (--sem.requests > 0)
        return 0;
    sem.owner.store(std::thread::id(), std::memory_order_relaxed);
    sem.word.store(kFree);
    if (sem.waiters.load() > 0)
        WakeWaiter(sem);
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
    // The table is reached once: the library's allocator asks here for every object it makes.
    ipellum::SemTable& sems = Sems();
    auto sem = sems.Find(handle);
    if (!sem)
        return ERROR_INVALID_HANDLE;
    if (APIRET injected = sems.TakeInjected())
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
