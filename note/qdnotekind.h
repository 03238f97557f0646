/*
 * qdnotekind.h: items of one kind in a note (attachments, OLE objects): telling a stored value of
 * the kind, and finding, listing and fetching the cached bodies of the kind. It makes no body; its
 * rule: it finds bodies only in the note's item cache.
 */
#pragma once

#include "qditemar.h"
#include "qdnote.h"

#include "pcmem.h"

/* What `inspect` says of the bytes after the type word of the `length`-byte value at `value`;
 * FALSE when the value cannot be locked or does not lie whole within its memory. */
template <typename Inspect>
BOOL QDInspectStoredValue(BLOCKID value, DWORD length, Inspect inspect)
{
    if (!value.pool)
        return FALSE;
    const BYTE* base = static_cast<const BYTE*>(PcMemLock(value.pool));
    if (!base)
        return FALSE;
    BOOL result = FALSE;
    if ((DWORD)value.offset + length <= PcMemSize(value.pool))
        result = inspect(static_cast<const void*>(base + value.offset + 2));
    PcMemUnlock(value.pool);
    return result;
}

/* The first of the note's `count` cached bodies of class `kind` that `matches` accepts. */
template <typename Body, typename Match>
Body* QDFindCachedBody(const QDNoteBody& note, QDCLASSID kind, DWORD count, Match matches)
{
    const QDObjectList& cache = note.GetItemCache();
    DWORD seen = 0;
    for (QDPellumClass* p = cache.GetFirst(); p && seen < count; p = cache.GetNext(p)) {
        if (static_cast<QDItemBody*>(p)->GetClassID() != kind)
            continue;
        ++seen;
        Body* body = static_cast<Body*>(p);
        if (matches(body))
            return body;
    }
    return nullptr;
}

/* Gives `out` an array of the note's items of class `kind`; a warning when there are none. */
template <typename Array>
[[nodiscard]] QDRESULT QDListCachedBodies(QDNoteBody* note, QDCLASSID kind, DWORD count, Array* out)
{
    if (!note->IsOpen())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (!out)
        return QDReport(QDERR_NULL_POINTER);
    QDItemArrayBody* array = new QDItemArrayBody(note, kind);
    QDRESULT status = note->GetArrayList().AddObject(array);
    if (status != 0) {
        delete array;
        return QDReport(status);
    }
    out->Assign(note, array);
    return count ? 0 : QDWARN_NOT_FOUND;
}

/* Gives `out` the handle of the body `find(name)` gives; not found when there is none. */
template <typename Handle, typename Find>
[[nodiscard]] QDRESULT QDGetNamedBody(QDNoteBody* note, const QDString& name, Handle* out, Find find)
{
    if (!note->IsOpen())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (name.IsNull())
        return QDReport(QDERR_NULL_STRING);
    if (!out)
        return QDReport(QDERR_NULL_POINTER);
    auto* found = find(name);
    if (!found)
        return QDReport(QDERR_NOT_FOUND);
    out->Assign(note, found);
    return 0;
}
