/*
 * memory.cpp: the tracked allocator. Every library object comes from QDNew, which links a header
 * before it into one process-wide list of live blocks (newest first); the list tells heap objects
 * from others and lets the last termination close what a program left behind. The chunks of the
 * arenas (arena.h) are listed here too, so that the bodies in them count and are closed alike. It
 * frees no object on its own; the blocks given back wait, up to a bound, for the next of their size. Its rule: the list changes only under the manager's mutex, held for
 * one operation or for one thread's batch, never while waiting for another thread.
 */
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <pthread.h>
#include <vector>

#include "qdcommon.h"
#include "os2.h"
#include "memory.h"
#include "arena.h"
#include "sanitize.h"

namespace {

/* The addresses of the live blocks: an open-addressing table (linear probing, tombstones), so that
 * keeping it costs no allocation per block. */
class LiveBlocks {
public:
    void Insert(const void* block)
    {
        if ((used + removed + 1) * 4 >= slots.size() * 3)
            Rehash(used * 4 >= slots.size() ? slots.size() * 2 : slots.size());
        size_t i = Home(block);
        while (slots[i] != kEmpty && slots[i] != kRemoved)
            i = (i + 1) & (slots.size() - 1);
        if (slots[i] == kRemoved)
            --removed;
        slots[i] = block;
        ++used;
    }
    bool Contains(const void* block) const { return Find(block) != kNone; }
    /* Takes the block out; false when it was not in. */
    bool Remove(const void* block) { return RemoveAt(Find(block)); }
    /* The slot of a block (kNone when it is not in), to be taken out with RemoveAt once the block
     * was checked: a release looks it up once. */
    size_t Find(const void* block) const
    {
        if (slots.empty())
            return kNone;
        for (size_t i = Home(block);; i = (i + 1) & (slots.size() - 1)) {
            if (slots[i] == block)
                return i;
            if (slots[i] == kEmpty)
                return kNone;
        }
    }
    bool RemoveAt(size_t i)
    {
        if (i == kNone)
            return false;
        slots[i] = kRemoved;
        --used;
        ++removed;
        return true;
    }
    static constexpr size_t kNone = SIZE_MAX;

private:
    static constexpr const void* kEmpty = nullptr;
    static inline const void* const kRemoved = reinterpret_cast<const void*>(uintptr_t(1));

    size_t Home(const void* block) const
    {
        return (size_t)(((uintptr_t)block >> 4) * 0x9E3779B97F4A7C15ull >> 20) & (slots.size() - 1);
    }
    void Rehash(size_t capacity)
    {
        std::vector<const void*> old(std::max<size_t>(capacity, 64), kEmpty);
        old.swap(slots);
        used = removed = 0;
        for (const void* block : old)
            if (block != kEmpty && block != kRemoved)
                Insert(block);
    }

    std::vector<const void*> slots;
    size_t used = 0, removed = 0;
};

/*
 * Blocks given back wait here, by size, for the next QDNew of their size (under the manager's
 * mutex, which both calls hold anyway): the values, strings and handles a program makes by the
 * dozen for each note it saves are then made without a heap call, where the heap's own caches
 * hold too few of one size for a note's worth. A class is a multiple of 16 bytes (header
 * included); the block's class is kept in its header. Under the address sanitizer a waiting block
 * is poisoned but for its link to the next, and so are the bytes of a block past what QDNew was
 * asked for.
 */
class FreedBlocks {
public:
    /* The class of a block of `total` bytes (header included), 0 for one too large to wait. */
    static uint32_t ClassOf(size_t total) { return total <= kStep * kClasses ? (uint32_t)((total + kStep - 1) / kStep) : 0; }
    static size_t Room(uint32_t cls) { return cls * kStep; }

    /* A waiting block of the class, or null. */
    void* Take(uint32_t cls)
    {
        Waiting* block = lists[cls - 1];
        if (!block)
            return nullptr;
        QD_UNPOISON(block, Room(cls));
        lists[cls - 1] = block->next;
        --counts[cls - 1];
        held -= Room(cls);
        return block;
    }

    /* Whether the block waits now (else the caller frees it). */
    bool Keep(void* bytes, uint32_t cls)
    {
        if (counts[cls - 1] >= kKept || held + Room(cls) > kMostBytes)
            return false;
        held += Room(cls);
        Waiting* block = static_cast<Waiting*>(bytes);
        block->next = lists[cls - 1];
        lists[cls - 1] = block;
        ++counts[cls - 1];
        // The link stays readable: the leak checker follows no pointer kept in poisoned bytes.
        QD_POISON(reinterpret_cast<char*>(block) + sizeof(Waiting), Room(cls) - sizeof(Waiting));
        return true;
    }

    /* Gives every waiting block back to the heap. */
    void Drain()
    {
        for (uint32_t cls = 1; cls <= kClasses; ++cls)
            while (void* block = Take(cls))
                std::free(block);
    }

private:
    struct Waiting {
        Waiting* next;
    };
    static constexpr size_t kStep = 16;
    static constexpr uint32_t kClasses = 64;  // up to 1 KB: an item value body holds its name
    static constexpr uint32_t kKept = 256;    // of each class: a few notes' worth
    static constexpr size_t kMostBytes = size_t(1) << 20;  // of all classes together
    Waiting* lists[kClasses] = {};
    uint32_t counts[kClasses] = {};
    size_t held = 0;
};

struct MemoryManager {
    bool initialised = false;
    bool terminationPending = false;
    DWORD liveCount = 0;
    HMTX mutex = 0;
    /* Every block handed out and not yet released. QDDelete consults it before it touches a
     * block, so a block released twice (or a pointer that never came from QDNew) is refused
     * without reading freed or foreign memory. */
    LiveBlocks* live = nullptr;
    /* The thread that holds the mutex for a run of allocations (QDMemoryBatch), or none. Only
     * that thread stores its own id, and clears it before it lets the mutex go, so a thread that
     * reads its own id here really holds the mutex. */
    std::atomic<pthread_t> batchOwner{pthread_t()};
    bool termAfterBatch = false;
    /* The arenas' chunks, newest first: each keeps the manager up as a live block does. */
    QDArenaChunk* chunks = nullptr;
    FreedBlocks freed;
};

MemoryManager Manager;

/* No block and no chunk is left: a pending termination may close the mutex. */
bool Idle()
{
    return Manager.liveCount == 0 && !Manager.chunks;
}

/* Blocks live in the runtime heap; the header sits right before the object. */
QDBlockHeader* HeaderOf(const void* object)
{
    return (QDBlockHeader*)((char*)object - sizeof(QDBlockHeader));
}

}  // namespace

/* Takes the manager's mutex; retried without limit on a busy or interrupted wait. */
void Lock()
{
    for (;;) {
        APIRET result = DosRequestMutexSem(Manager.mutex, SEM_INDEFINITE_WAIT);
        if (result == 0)
            return;
        if (result == ERROR_TOO_MANY_SEM_REQUESTS) {
            DosSleep(100);
            continue;
        }
        if (result == ERROR_INTERRUPT)
            continue;
        QDThrow(QDERR_MUTEX_REQUEST);
    }
}

void Unlock()
{
    APIRET DosReleaseMutexSemError = DosReleaseMutexSem(Manager.mutex);
    QDASSERT(DosReleaseMutexSemError == 0);
}

namespace {

/* Takes a block out of the live list; a block already out of it is left as it is. Under the mutex. */
void UnlinkBlock(QDBlockHeader* header)
{
    QDBlockHeader* next = header->Next;
    if (next) {
        next->Previous = header->Previous;
        header->Next = nullptr;
    } else if (QDGlobalData.Head == header) {
        QDGlobalData.Head = header->Previous;
    } else {
        QDASSERT(header->Previous == 0);
        return;
    }
    if (header->Previous) {
        header->Previous->Next = next;
        header->Previous = nullptr;
    }
}

bool HeldByThisThread()
{
    // Mostly no batch runs at all: then no thread need be asked who it is.
    const pthread_t owner = Manager.batchOwner.load(std::memory_order_relaxed);
    return !pthread_equal(owner, pthread_t()) && pthread_equal(owner, pthread_self());
}

/* The mutex for one operation; inside a batch of this thread it is held already. */
struct LockGuard {
    LockGuard() : held(HeldByThisThread())
    {
        if (!held)
            Lock();
    }
    ~LockGuard() noexcept(false)
    {
        if (!held)
            Unlock();
    }
    const bool held;
};

}  // namespace

QDMemoryBatch::QDMemoryBatch() : outer(Manager.initialised && !HeldByThisThread())
{
    if (!outer)
        return;
    Lock();
    Manager.batchOwner.store(pthread_self(), std::memory_order_relaxed);
}

QDMemoryBatch::~QDMemoryBatch() noexcept(false)
{
    if (!outer)
        return;
    Manager.batchOwner.store(pthread_t(), std::memory_order_relaxed);
    bool term = Manager.termAfterBatch && Idle();  // read while the mutex is still held
    Manager.termAfterBatch = false;
    Unlock();
    if (term && Manager.terminationPending)
        QDMemoryTerm();
}

/* Unlinks the block of a surviving body from the live list (the body stays allocated). */
void QDUnlinkBlock(void* object)
{
    LockGuard guard;
    if (QDArena::Owns(object))
        QDArena::Unlist(object);
    else
        UnlinkBlock(HeaderOf(object));
}

namespace {

/* Throws when nothing may be allocated now (the closing walk is deleting every object); makes the
 * manager ready on the first allocation. */
void ReadyToAllocate()
{
    if (QDGlobalData.DeleteAll)
        QDThrow(QDERR_ALLOC_DURING_DELETE_ALL);
    if (!Manager.initialised) {
        QDRESULT status = QDMemoryInit();
        if (status)
            QDThrow(status);
    }
}

}  // namespace

void QDEnterArenaChunk(QDArenaChunk* chunk)
{
    ReadyToAllocate();
    LockGuard guard;
    chunk->Newer = nullptr;
    chunk->Older = Manager.chunks;
    if (Manager.chunks)
        Manager.chunks->Newer = chunk;
    Manager.chunks = chunk;
}

void QDLeaveArenaChunk(QDArenaChunk* chunk)
{
    bool batched, last;
    {
        LockGuard guard;
        batched = guard.held;
        if (chunk->Newer)
            chunk->Newer->Older = chunk->Older;
        else
            Manager.chunks = chunk->Older;
        if (chunk->Older)
            chunk->Older->Newer = chunk->Newer;
        chunk->Newer = chunk->Older = nullptr;
        last = Idle();  // the counts change under the mutex only: read them there
    }
    if (last && Manager.terminationPending) {
        if (batched)
            Manager.termAfterBatch = true;
        else
            QDMemoryTerm();
    }
}

QDRESULT QDMemoryInit()
{
    Manager.terminationPending = false;
    if (Manager.initialised)
        return 0;
    HMTX mutex = 0;
    if (DosCreateMutexSem(nullptr, &mutex, 0, FALSE) != 0)
        return QDERR_MUTEX_CREATE;
    Manager.mutex = mutex;
    if (!Manager.live)
        Manager.live = new (std::nothrow) LiveBlocks();
    if (!Manager.live) {
        DosCloseMutexSem(mutex);
        return QDERR_MUTEX_CREATE;
    }
    Manager.initialised = true;
    return 0;
}

QDRESULT QDMemoryTerm()
{
    if (!Manager.initialised)
        return 0;
    Manager.terminationPending = true;
    if (!Idle())
        return 0;
    Manager.freed.Drain();
    DosCloseMutexSem(Manager.mutex);
    Manager.mutex = 0;
    Manager.initialised = false;
    Manager.terminationPending = false;
    return 0;
}

namespace {

/* Enters a block in the live list (under the mutex); throws std::bad_alloc when the table cannot grow. */
void* Register(QDBlockHeader* header, uint32_t cls, size_t total)
{
    header->Magic = QDBLOCK_MAGIC;
    header->Reserved[0] = cls;
    header->Reserved[1] = header->Reserved[2] = 0;
    header->Next = nullptr;
    void* object = (char*)header + sizeof(QDBlockHeader);
    if (cls)
        QD_POISON((char*)header + total, FreedBlocks::Room(cls) - total);
    Manager.live->Insert(object);
    ++Manager.liveCount;
    header->Previous = QDGlobalData.Head;
    if (QDGlobalData.Head)
        QDGlobalData.Head->Next = header;
    QDGlobalData.Head = header;
    return object;
}

}  // namespace

void* QDNew(size_t size)
{
    ReadyToAllocate();
    if (size > SIZE_MAX - sizeof(QDBlockHeader))
        QDThrow(QDERR_NO_MEMORY);
    const size_t total = size + sizeof(QDBlockHeader);
    const uint32_t cls = FreedBlocks::ClassOf(total);
    QDBlockHeader* header = nullptr;
    try {
        // A block of its size that waits is taken under the one hold of the mutex; the heap is
        // asked outside it.
        if (cls) {
            LockGuard guard;
            if ((header = (QDBlockHeader*)Manager.freed.Take(cls)) != nullptr)
                return Register(header, cls, total);
        }
        header = (QDBlockHeader*)std::malloc(cls ? FreedBlocks::Room(cls) : total);
        if (!header)
            QDThrow(QDERR_NO_MEMORY);
        LockGuard guard;
        return Register(header, cls, total);
    } catch (const std::bad_alloc&) {
        std::free(header);
        QDThrow(QDERR_NO_MEMORY);
    } catch (...) {
        std::free(header);
        throw;
    }
}

void QDDelete(void* p)
{
    if (!p)
        return;
    if (!Manager.initialised)
        QDThrow(QDERR_NOT_FROM_QDNEW);
    QDBlockHeader* header = HeaderOf(p);
    bool last;
    bool batched;
    bool kept = false;
    {
        LockGuard guard;
        batched = guard.held;
        // The table is asked before the header is read: a pointer it lacks may lie anywhere.
        const size_t slot = Manager.live->Find(p);
        if (slot == LiveBlocks::kNone || header->Magic != QDBLOCK_MAGIC)
            QDThrow(QDERR_NOT_FROM_QDNEW);
        UnlinkBlock(header);
        Manager.live->RemoveAt(slot);
        --Manager.liveCount;
        last = Idle();
        header->Magic = 0;
        const uint32_t cls = header->Reserved[0];
        if (cls)
            kept = Manager.freed.Keep(header, cls);
    }
    if (!kept)
        std::free(header);
    if (last && Manager.terminationPending) {
        // The mutex cannot be closed while a batch holds it: the batch finishes the termination.
        if (batched)
            Manager.termAfterBatch = true;
        else
            QDMemoryTerm();
    }
}

int QDIsObjectOnHeap(const QDPellumClass* object)
{
    if (!object || !Manager.initialised)
        return 0;
    LockGuard guard;
    if (Manager.live->Contains(object) && HeaderOf(object)->Magic == QDBLOCK_MAGIC)
        return 1;
    return QDArena::Contains(Manager.chunks, object) ? 1 : 0;
}

DWORD QDMemoryLiveCount()
{
    if (!Manager.chunks)
        return Manager.liveCount;
    LockGuard guard;
    return Manager.liveCount + (DWORD)QDArena::LiveBodies(Manager.chunks);
}

BOOL QDPellumClass::IsOnHeap() const
{
    return QDIsObjectOnHeap(this);
}

QDPellumClass* QDNewestObject()
{
    LockGuard guard;
    QDBlockHeader* head = QDGlobalData.Head;
    if (head)
        return (QDPellumClass*)((char*)head + sizeof(QDBlockHeader));
    // The library's own blocks go first: the bodies in the arenas' chunks are mostly theirs.
    return QDArena::FirstListed(Manager.chunks);
}
