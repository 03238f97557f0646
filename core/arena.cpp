/*
 * arena.cpp: the arenas. Each body carries a small head before it that names its chunk and, in the
 * word right before the body, a mark that tells it from a block of the library allocator (whose
 * header ends in a mark of its own at that place). Under the address sanitizer every byte of a
 * chunk that no live body covers stays poisoned, and a guard follows each body, so overruns and
 * uses after destruction are still caught inside the arena. A head stays readable after its body
 * goes, so the allocator can step from body to body through a chunk.
 */
#include "arena.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "qdcommon.h"
#include "qdstatus.h"

#include "sanitize.h"

namespace {

constexpr size_t kAlign = 16;
constexpr uint32_t kListedMark = 0x41525451u;    // never the library allocator's mark
constexpr uint32_t kUnlistedMark = 0x41525455u;  // a body that outlived the last termination
#ifdef QD_ASAN
constexpr size_t kGuard = 16;
#else
constexpr size_t kGuard = 0;
#endif

static_assert(sizeof(QDArenaChunk) % kAlign == 0, "chunk header keeps bodies aligned");

/* The head right before a body: its chunk, and the mark in the word next to the body. */
struct Head {
    QDArenaChunk* Chunk;
    uint32_t Size;
    uint32_t Mark;
};
static_assert(sizeof(Head) == kAlign, "the head keeps bodies aligned");

size_t Rounded(size_t size)
{
    return (size + kAlign - 1) / kAlign * kAlign;
}

/* The room a body of this size takes in its chunk, head and guard included. */
size_t Footprint(size_t size)
{
    return sizeof(Head) + Rounded(size) + kGuard;
}

Head* HeadOf(const void* object)
{
    return reinterpret_cast<Head*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(object)) - sizeof(Head));
}

void Drop(QDArenaChunk* chunk, size_t count = 1)
{
    if (chunk->Users.fetch_sub(count, std::memory_order_acq_rel) != count)
        return;
    QDLeaveArenaChunk(chunk);
    QD_UNPOISON(chunk->Bytes(), chunk->Capacity);
    chunk->~QDArenaChunk();
    std::free(chunk);
}

/* The arena stops filling its chunk. */
void LetGo(QDArenaChunk* chunk)
{
    chunk->Filled.store(0, std::memory_order_relaxed);
    Drop(chunk);
}

/* Calls visit with the head of every body a chunk handed out, live or gone, until it says stop. */
template <typename Visit>
bool EachHead(const QDArenaChunk* chunk, Visit visit)
{
    for (size_t at = 0; at < chunk->Used;) {
        const Head* head = reinterpret_cast<const Head*>(chunk->Bytes() + at);
        if (!visit(head))
            return false;
        at += Footprint(head->Size);
    }
    return true;
}

thread_local QDArena* ThreadArena = nullptr;

/* The chunk a thread keeps from an arena that ended with no body left in it, for the next arena
 * the thread fills: a run of notes opened and closed one after another makes its bodies in one
 * chunk. A kept chunk is out of the allocator's list (nothing in it is live, and it keeps no
 * termination waiting); its bytes are poisoned. The thread's end frees it. */
struct KeptChunk {
    QDArenaChunk* chunk = nullptr;
    bool gone = false;  // the thread is ending: chunks go back to the heap
    ~KeptChunk()
    {
        gone = true;
        if (chunk) {
            QD_UNPOISON(chunk->Bytes(), chunk->Capacity);
            chunk->~QDArenaChunk();
            std::free(chunk);
            chunk = nullptr;
        }
    }
};
thread_local KeptChunk Kept;

/* The arena is done with its chunk: kept for the thread's next arena when no body in it is live
 * and the thread keeps none yet, otherwise left to the bodies still in it. */
void Retire(QDArenaChunk* chunk)
{
    if (Kept.chunk || Kept.gone || chunk->Users.load(std::memory_order_acquire) != 1) {
        LetGo(chunk);
        return;
    }
    QDLeaveArenaChunk(chunk);
    chunk->Used = 0;
    QD_POISON(chunk->Bytes(), chunk->Capacity);
    Kept.chunk = chunk;
}

/* The thread's kept chunk when it has room for need bytes, entered in the allocator's list again. */
QDArenaChunk* TakeKept(size_t need)
{
    QDArenaChunk* chunk = Kept.chunk;
    if (!chunk || chunk->Capacity < need)
        return nullptr;
    QDEnterArenaChunk(chunk);  // throws before the chunk is taken: it stays kept
    Kept.chunk = nullptr;
    return chunk;
}

}  // namespace

QDArena::QDArena(size_t firstChunk, size_t largestChunk) : Next(firstChunk), Largest(largestChunk) {}

QDArena::~QDArena()
{
    if (Filling)
        Retire(Filling);
}

void* QDArena::Allocate(size_t size)
{
    if (size > UINT32_MAX)
        QDThrow(QDERR_NO_MEMORY);
    const size_t need = Footprint(size);
    if (!Filling || Filling->Capacity - Filling->Used < need) {
        const size_t capacity = need > Next ? need : Next;
        // An arena's first chunk may be the one its thread kept from the arena before.
        QDArenaChunk* chunk = Filling ? nullptr : TakeKept(need);
        if (!chunk) {
            void* raw = std::malloc(sizeof(QDArenaChunk) + capacity);
            if (!raw)
                QDThrow(QDERR_NO_MEMORY);
            chunk = new (raw) QDArenaChunk{{1}, {1}, 0, capacity, nullptr, nullptr};
            try {
                QDEnterArenaChunk(chunk);
            } catch (...) {
                std::free(raw);
                throw;
            }
            QD_POISON(chunk->Bytes(), capacity);
        }
        if (Filling)
            LetGo(Filling);
        Filling = chunk;
        Next = Next * 2 < Largest ? Next * 2 : Largest;
    }
    unsigned char* at = Filling->Bytes() + Filling->Used;
    QD_UNPOISON(at, sizeof(Head) + size);
    auto* head = reinterpret_cast<Head*>(at);
    head->Chunk = Filling;
    head->Size = (uint32_t)size;
    head->Mark = kListedMark;
    Filling->Users.fetch_add(1, std::memory_order_relaxed);
    Filling->Used += need;
    return at + sizeof(Head);
}

bool QDArena::Owns(const void* object)
{
    if (!object)
        return false;
    uint32_t mark = HeadOf(object)->Mark;
    return mark == kListedMark || mark == kUnlistedMark;
}

void QDArena::Release(void* object)
{
    Head* head = HeadOf(object);
    QDArenaChunk* chunk = head->Chunk;
    head->Mark = 0;
    // The body's bytes are poisoned from here on; its head stays readable, so that a second
    // release finds no mark and is refused as a block the library never made.
    QD_POISON(object, head->Size);
    if (ReleaseRun* run = ReleaseRun::Current()) {
        if (run->Chunk != chunk) {
            run->Flush();
            run->Chunk = chunk;
        }
        ++run->Count;
        return;
    }
    Drop(chunk);
}

namespace {
thread_local QDArena::ReleaseRun* ThreadRun = nullptr;
}  // namespace

QDArena::ReleaseRun::ReleaseRun() : Outer(ThreadRun)
{
    ThreadRun = this;
}

QDArena::ReleaseRun::~ReleaseRun()
{
    Flush();
    ThreadRun = Outer;
}

void QDArena::ReleaseRun::Flush()
{
    QDArenaChunk* chunk = Chunk;
    size_t count = Count;
    Chunk = nullptr;
    Count = 0;
    if (chunk && count)
        Drop(chunk, count);
}

QDArena::ReleaseRun* QDArena::ReleaseRun::Current()
{
    return ThreadRun;
}

void* QDArena::New(size_t size)
{
    QDArena* arena = ThreadArena;
    if (!arena || QDGlobalData.DeleteAll)
        return QDNew(size);
    return arena->Allocate(size);
}

void* QDArena::NewIn(QDArena* arena, size_t size)
{
    if (!arena || QDGlobalData.DeleteAll)
        return QDNew(size);
    return arena->Allocate(size);
}

void QDArena::Delete(void* object)
{
    if (Owns(object))
        Release(object);
    else
        QDDelete(object);
}

QDArena::Scope::Scope(QDArena* arena) : Outer(ThreadArena)
{
    ThreadArena = arena;
}

QDArena::Scope::~Scope()
{
    ThreadArena = Outer;
}

QDArena* QDArena::Current()
{
    return ThreadArena;
}

unsigned long QDArena::LiveBodies(const QDArenaChunk* newest)
{
    unsigned long count = 0;
    for (const QDArenaChunk* chunk = newest; chunk; chunk = chunk->Older)
        count += chunk->Users.load(std::memory_order_relaxed) - chunk->Filled.load(std::memory_order_relaxed);
    return count;
}

bool QDArena::Contains(const QDArenaChunk* newest, const void* object)
{
    auto* byte = static_cast<const unsigned char*>(object);
    for (const QDArenaChunk* chunk = newest; chunk; chunk = chunk->Older) {
        if (byte < chunk->Bytes() || byte >= chunk->Bytes() + chunk->Used)
            continue;
        return !EachHead(chunk, [&](const Head* head) {
            return !(reinterpret_cast<const unsigned char*>(head + 1) == byte && head->Mark != 0);
        });
    }
    return false;
}

QDPellumClass* QDArena::FirstListed(const QDArenaChunk* newest)
{
    const Head* found = nullptr;
    for (const QDArenaChunk* chunk = newest; chunk && !found; chunk = chunk->Older)
        EachHead(chunk, [&](const Head* head) {
            if (head->Mark == kListedMark)
                found = head;
            return !found;
        });
    return found ? reinterpret_cast<QDPellumClass*>(const_cast<Head*>(found + 1)) : nullptr;
}

void QDArena::Unlist(void* object)
{
    HeadOf(object)->Mark = kUnlistedMark;
}
