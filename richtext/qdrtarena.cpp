/*
 * qdrtarena.cpp: the arena of a parse. Each body carries a small head before it that names its
 * chunk and, in the word right before the body, a mark that tells it from a block of the library
 * allocator (whose header ends in a mark of its own at that place). Under the address sanitizer
 * every byte of a chunk that no live body covers stays poisoned, and a guard follows each body,
 * so overruns and uses after destruction are still caught inside the arena.
 */
#include "qdrtarena.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "qdcommon.h"
#include "qdstatus.h"

#if defined(__SANITIZE_ADDRESS__)
#define QDRT_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QDRT_ARENA_ASAN 1
#endif
#endif

#ifdef QDRT_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#define QDRT_POISON(at, size) ASAN_POISON_MEMORY_REGION((at), (size))
#define QDRT_UNPOISON(at, size) ASAN_UNPOISON_MEMORY_REGION((at), (size))
#else
#define QDRT_POISON(at, size) ((void)(at), (void)(size))
#define QDRT_UNPOISON(at, size) ((void)(at), (void)(size))
#endif

/* A chunk counts its live bodies, and one more while its arena still fills it. */
struct alignas(16) QDRTArenaChunk {
    std::atomic<size_t> Users;
    size_t Used;
    size_t Capacity;
    unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(this + 1); }
};

namespace {

constexpr size_t kAlign = 16;
constexpr size_t kChunkBytes = 256 * 1024;
constexpr uint32_t kArenaMark = 0x41525451u;  // never the library allocator's mark
#ifdef QDRT_ARENA_ASAN
constexpr size_t kGuard = 16;
#else
constexpr size_t kGuard = 0;
#endif

static_assert(sizeof(QDRTArenaChunk) % kAlign == 0, "chunk header keeps bodies aligned");

/* The head right before a body: its chunk, and the mark in the word next to the body. */
struct Head {
    QDRTArenaChunk* Chunk;
    uint32_t Size;
    uint32_t Mark;
};
static_assert(sizeof(Head) == kAlign, "the head keeps bodies aligned");

size_t Rounded(size_t size)
{
    return (size + kAlign - 1) / kAlign * kAlign;
}

Head* HeadOf(const void* object)
{
    return reinterpret_cast<Head*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(object)) - sizeof(Head));
}

void Drop(QDRTArenaChunk* chunk)
{
    if (chunk->Users.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    QDRT_UNPOISON(chunk->Bytes(), chunk->Capacity);
    chunk->~QDRTArenaChunk();
    std::free(chunk);
}

thread_local QDRTArena* ThreadArena = nullptr;

}  // namespace

QDRTArena::~QDRTArena()
{
    if (Filling)
        Drop(Filling);
}

void* QDRTArena::Allocate(size_t size)
{
    if (size > UINT32_MAX)
        QDThrow(QDERR_NO_MEMORY);
    const size_t need = sizeof(Head) + Rounded(size) + kGuard;
    if (!Filling || Filling->Capacity - Filling->Used < need) {
        const size_t capacity = need > kChunkBytes ? need : kChunkBytes;
        void* raw = std::malloc(sizeof(QDRTArenaChunk) + capacity);
        if (!raw)
            QDThrow(QDERR_NO_MEMORY);
        auto* chunk = new (raw) QDRTArenaChunk{{1}, 0, capacity};
        QDRT_POISON(chunk->Bytes(), capacity);
        if (Filling)
            Drop(Filling);
        Filling = chunk;
    }
    unsigned char* at = Filling->Bytes() + Filling->Used;
    Filling->Used += need;
    Filling->Users.fetch_add(1, std::memory_order_relaxed);
    QDRT_UNPOISON(at, sizeof(Head) + size);
    auto* head = reinterpret_cast<Head*>(at);
    head->Chunk = Filling;
    head->Size = (uint32_t)size;
    head->Mark = kArenaMark;
    return at + sizeof(Head);
}

bool QDRTArena::Owns(const void* object)
{
    return object && HeadOf(object)->Mark == kArenaMark;
}

void QDRTArena::Release(void* object)
{
    Head* head = HeadOf(object);
    QDRTArenaChunk* chunk = head->Chunk;
    head->Mark = 0;
    // The body's bytes are poisoned from here on; its head stays readable, so that a second
    // release finds no mark and is refused as a block the library never made.
    QDRT_POISON(object, head->Size);
    Drop(chunk);
}

QDRTArena::Scope::Scope(QDRTArena* arena) : Outer(ThreadArena)
{
    ThreadArena = arena;
}

QDRTArena::Scope::~Scope()
{
    ThreadArena = Outer;
}

QDRTArena* QDRTArena::Current()
{
    return ThreadArena;
}
