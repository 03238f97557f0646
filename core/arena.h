/*
 * arena.h: arenas the library's bodies are made in side by side (not public). A rich-text field's
 * parse builds its tree in one, and an open note makes its item bodies in one: the bodies of a run
 * come from large chunks of their own, without the library allocator's lock and its table of live
 * blocks. The allocator's lock is taken once a chunk, to enter it in the allocator's list of
 * chunks, and once more when it goes. Each body stays freeable on its own; a chunk goes back to
 * the heap when the last body in it is destroyed and its arena no longer fills it, so a body held
 * after the field or the note that made it closes stays valid. The one exception: an arena that ends
 * with no body left in its chunk hands the chunk to its thread, whose next arena starts in it (one
 * kept a thread, freed when the thread ends), so a run of opens makes its bodies in one chunk.
 *
 * The bodies in the chunks are still the library's live objects: the allocator counts them among
 * its live blocks, and the last termination closes or destroys those a program left behind and
 * reports them, as it does its own blocks.
 */
#ifndef CORE_ARENA_H
#define CORE_ARENA_H

#include <atomic>
#include <cstddef>

class QDPellumClass;

/* A chunk counts its live bodies, and one more while its arena still fills it; the allocator
 * links it into its list of chunks (newest first). */
struct alignas(16) QDArenaChunk {
    std::atomic<size_t> Users;
    std::atomic<size_t> Filled;  // 1 while its arena fills it
    size_t Used;
    size_t Capacity;
    QDArenaChunk* Newer;
    QDArenaChunk* Older;
    unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(this + 1); }
    const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(this + 1); }
};

class QDArena {
public:
    /* Chunks start at firstChunk bytes and double, up to largestChunk, as the arena fills them. */
    explicit QDArena(size_t firstChunk = 256 * 1024, size_t largestChunk = 256 * 1024);
    ~QDArena();
    QDArena(const QDArena&) = delete;
    QDArena& operator=(const QDArena&) = delete;

    /* Room for one body; freed by Release (through the body's operator delete). */
    void* Allocate(size_t size);
    /* Whether a block known to come from the library (an arena or QDNew) came from an arena, and
     * its release. */
    static bool Owns(const void* object);
    static void Release(void* object);

    /* The operator new and delete of a class whose bodies may come from an arena: from the
     * arena of the calling thread's scope if there is one, otherwise from QDNew. */
    static void* New(size_t size);
    /* The same from the given arena (or QDNew when it is null), whatever the thread's scope. */
    static void* NewIn(QDArena* arena, size_t size);
    static void Delete(void* object);

    /* Makes the bodies that the calling thread creates in its lifetime come from the arena. */
    class Scope {
    public:
        explicit Scope(QDArena* arena);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        QDArena* Outer;
    };
    /* The arena of the calling thread's scope, or null. */
    static QDArena* Current();

    /* While one lives, the bodies the calling thread releases give their chunk's count back in one
     * step for each run of them in one chunk, at the latest when it ends (a note's close frees a
     * note's worth of bodies of one chunk). A chunk may only go later than it would, never
     * sooner. */
    class ReleaseRun {
    public:
        ReleaseRun();
        ~ReleaseRun();
        ReleaseRun(const ReleaseRun&) = delete;
        ReleaseRun& operator=(const ReleaseRun&) = delete;
        /* Gives back what the run holds of a chunk: its count drops by `count` at once. */
        void Flush();
        /* The run of the calling thread, or null. */
        static ReleaseRun* Current();

        QDArenaChunk* Chunk = nullptr;
        size_t Count = 0;

    private:
        ReleaseRun* Outer;
    };

    /* For the allocator, under its mutex, over its list of chunks: the number of bodies live in
     * them; whether a pointer is the start of a live body in one (reading nothing at the pointer
     * itself, which may be anything); the first body not yet handed to the last termination (null
     * when none is left); and the mark of a body that survives it, so that it is handed over once. */
    static unsigned long LiveBodies(const QDArenaChunk* newest);
    static bool Contains(const QDArenaChunk* newest, const void* object);
    static QDPellumClass* FirstListed(const QDArenaChunk* newest);
    static void Unlist(void* object);

private:
    QDArenaChunk* Filling = nullptr;
    size_t Next;
    const size_t Largest;
};

/* The allocator's list of chunks (memory.cpp): entered when a chunk is made, left when it goes. */
void QDEnterArenaChunk(QDArenaChunk* chunk);
void QDLeaveArenaChunk(QDArenaChunk* chunk);

#endif
