/*
 * qdnotetype.h: the design type of the note whose body is being made, when the handle that opened
 * the note has just read it: the body's constructor takes it from here instead of reading the
 * note's flags again. It owns no type past the making; its rule: one per thread, set only around
 * the making.
 */
#pragma once

#include "qdnote.h"

struct QDNoteTypeHint {
    QDNoteTypeHint(NOTEHANDLE note, WORD noteclass, QDNOTETYPEEXT ext)
        : Note(note), NoteClass(noteclass), Ext(ext), Previous(Current())
    {
        Current() = this;
    }
    ~QDNoteTypeHint() { Current() = Previous; }
    QDNoteTypeHint(const QDNoteTypeHint&) = delete;
    QDNoteTypeHint& operator=(const QDNoteTypeHint&) = delete;

    /* The hint for this note read as this class, or null. */
    static const QDNoteTypeHint* For(NOTEHANDLE note, WORD noteclass)
    {
        const QDNoteTypeHint* hint = Current();
        return hint && hint->Note == note && hint->NoteClass == noteclass ? hint : nullptr;
    }

    NOTEHANDLE Note;
    WORD NoteClass;
    QDNOTETYPEEXT Ext;

private:
    static const QDNoteTypeHint*& Current()
    {
        static thread_local const QDNoteTypeHint* current = nullptr;
        return current;
    }
    const QDNoteTypeHint* Previous;
};

/* The header of the note whose body is being made, when the handle that opened it has just read
 * it along with the note (the bind's read, still current): the body's constructor takes it from
 * here instead of asking the note again. One per thread, set only around the making. */
struct QDNoteIdentityHint {
    QDNoteIdentityHint(NOTEHANDLE note, NOTEID id, const ORIGINATORID& oid, WORD noteclass, const TIMEDATE& modified)
        : Note(note), NoteID(id), OriginatorID(oid), NoteClass(noteclass), Modified(modified), Previous(Current())
    {
        Current() = this;
    }
    ~QDNoteIdentityHint() { Current() = Previous; }
    QDNoteIdentityHint(const QDNoteIdentityHint&) = delete;
    QDNoteIdentityHint& operator=(const QDNoteIdentityHint&) = delete;

    /* The hint for this note, or null. */
    static const QDNoteIdentityHint* For(NOTEHANDLE note)
    {
        const QDNoteIdentityHint* hint = Current();
        return hint && hint->Note == note ? hint : nullptr;
    }

    NOTEHANDLE Note;
    NOTEID NoteID;
    ORIGINATORID OriginatorID;
    WORD NoteClass;
    TIMEDATE Modified;

private:
    static const QDNoteIdentityHint*& Current()
    {
        static thread_local const QDNoteIdentityHint* current = nullptr;
        return current;
    }
    const QDNoteIdentityHint* Previous;
};

/* The note whose body the database's factory is making, on the library's heap (the factory makes
 * every body with new): the body joins the database's children without asking the allocator
 * whether it is on the heap. One per thread, set only around the making. */
struct QDNoteBodyOnHeap {
    explicit QDNoteBodyOnHeap(NOTEHANDLE note) : Note(note), Previous(Current()) { Current() = this; }
    ~QDNoteBodyOnHeap() { Current() = Previous; }
    QDNoteBodyOnHeap(const QDNoteBodyOnHeap&) = delete;
    QDNoteBodyOnHeap& operator=(const QDNoteBodyOnHeap&) = delete;

    static bool Is(NOTEHANDLE note)
    {
        const QDNoteBodyOnHeap* making = Current();
        return making && making->Note == note;
    }

private:
    static const QDNoteBodyOnHeap*& Current()
    {
        static thread_local const QDNoteBodyOnHeap* current = nullptr;
        return current;
    }
    NOTEHANDLE Note;
    const QDNoteBodyOnHeap* Previous;
};
