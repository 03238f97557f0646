/*
 * scoped.h: owners of what the library takes for a while and must give back on every way out of a
 * call (not public): a note it opened for a while and a reference a body takes on itself, with the
 * block and lock owners of qdlocked.h. Each gives its hold back when it goes, so an early return or
 * a throw can no longer leak one.
 */
#ifndef CORE_SCOPED_H
#define CORE_SCOPED_H

#include "qdcommon.h"
#include "qdlocked.h"
#include "pcnote.h"

/* A platform note the library opens for a while (to read what another writer stored) and closes on
 * every way out; the close's status is of no use to a caller already on its way out. */
class QDOpenNote {
public:
    QDOpenNote() = default;
    ~QDOpenNote()
    {
        if (Handle)
            PcNoteClose(Handle);
    }
    QDOpenNote(const QDOpenNote&) = delete;
    QDOpenNote& operator=(const QDOpenNote&) = delete;

    NOTEHANDLE Get() const { return Handle; }
    /* Where the open hands the note back. */
    NOTEHANDLE* Out() { return &Handle; }

private:
    NOTEHANDLE Handle = NULLHANDLE;
};

/* A reference a body holds on itself while it runs code that may make and let go of handles on
 * it (building or emptying its caches): the body cannot go under its own feet, and hears nothing
 * when the reference is given back, since its caller's reference outlives this one. */
class QDOwnReference {
public:
    explicit QDOwnReference(QDBody* body) : Body(body) { Body->TakeOwnReference(); }
    ~QDOwnReference() { Body->DropOwnReference(); }
    QDOwnReference(const QDOwnReference&) = delete;
    QDOwnReference& operator=(const QDOwnReference&) = delete;

private:
    QDBody* Body;
};

#endif
