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
