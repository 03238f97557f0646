/*
 * qdrtarena.h: the arena a rich-text field's parse builds its tree in. The bodies of one parse are
 * made side by side in large chunks of their own, without the library allocator's lock and its
 * table of live blocks; a chunk goes back to the heap when the last body in it is destroyed and
 * the field no longer fills it, so a body held after its field closes stays valid.
 */
#ifndef QDRTARENA_H
#define QDRTARENA_H

#include <cstddef>

struct QDRTArenaChunk;

class QDRTArena {
public:
    QDRTArena() = default;
    ~QDRTArena();
    QDRTArena(const QDRTArena&) = delete;
    QDRTArena& operator=(const QDRTArena&) = delete;

    /* Room for one body; freed by Release (through the body's operator delete). */
    void* Allocate(size_t size);
    /* Whether the block came from an arena, and its release. */
    static bool Owns(const void* object);
    static void Release(void* object);

    /* Makes the bodies that the calling thread creates in its lifetime come from the arena. */
    class Scope {
    public:
        explicit Scope(QDRTArena* arena);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        QDRTArena* Outer;
    };
    /* The arena of the calling thread's scope, or null. */
    static QDRTArena* Current();

private:
    QDRTArenaChunk* Filling = nullptr;
};

#endif
