/*
 * qdnoteole.cpp: the note body's OLE objects: finding, listing, fetching and deleting the
 * "$OLEOBJINFO" items of the note, each held in the item cache by a QDOLEObjectBody.
 */
#include "qditemar.h"
#include "qdnote.h"
#include "qdoleobj.h"

QDOLEObjectBody* QDNoteBody::FindOLEObject(const QDString& name) const
{
    QDAssert(NoteHandle != 0, "NoteHandle", "qdnoteb", __LINE__);
    if (OLEObjectCount == 0 || name.IsNull())
        return nullptr;
    DWORD seen = 0;
    for (QDPellumClass* p = ItemCache.GetFirst(); p && seen < OLEObjectCount; p = ItemCache.GetNext(p)) {
        if (static_cast<QDItemBody*>(p)->GetClassID() != QDCLASSID_QDOLEOBJECTBODY)
            continue;
        ++seen;
        QDOLEObjectBody* object = static_cast<QDOLEObjectBody*>(p);
        if (QDStringCompare(object->GetAttachmentName(), name, 0) == 0)
            return object;
    }
    return nullptr;
}

QDRESULT QDNoteBody::GetOLEObjects(QDOLEObjectArray* out)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (!out)
        return QDReport(QDERR_NULL_POINTER);
    QDItemArrayBody* array = new QDItemArrayBody(this, QDCLASSID_QDOLEOBJECTBODY);
    QDRESULT status = ArrayList.AddObject(array);
    if (status != 0) {
        delete array;
        return QDReport(status);
    }
    out->Assign(this, array);
    return OLEObjectCount ? 0 : QDWARN_NOT_FOUND;
}

QDRESULT QDNoteBody::GetOLEObject(const QDString& name, QDOLEObject* out)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (name.IsNull())
        return QDReport(QDERR_NULL_STRING);
    if (!out)
        return QDReport(QDERR_NULL_POINTER);
    QDOLEObjectBody* found = FindOLEObject(name);
    if (!found)
        return QDReport(QDERR_NOT_FOUND);
    out->Assign(this, found);
    return 0;
}

QDRESULT QDNoteBody::DeleteOLEObject(QDOLEObject* object, int)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (!object)
        return QDReport(QDERR_NULL_POINTER);
    if (!object->GetOLEObjectBody())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (object->GetClassID() != QDCLASSID_QDOLEOBJECT)
        return QDReport(QDERR_INVALID_PARAMETER);
    // No cached body holds rich text with embedded objects, so there is nothing to remove from
    // rich text first: only the information item goes (the attachment with the data stays).
    return DeleteItem(object);
}

QDRESULT QDNoteBody::DeleteOLEObject(const QDString& name, int alsoRichText)
{
    QDOLEObject handle;
    if (QDRESULT status = GetOLEObject(name, &handle))
        return status;
    return DeleteOLEObject(&handle, alsoRichText);
}

QDRESULT QDNoteBody::CreateOLEObject(const QDOLEObject&, const QDString&, const QDString&, QDOLEObject*)
{
    return QDReport(QDERR_WRONG_SITUATION);
}

QDRESULT QDNoteBody::CreateOLEObject(const QDString&, const QDOLEGUID&, QDOLECLIPBOARDFORMAT, const QDString&,
                                     const QDString&, int, const QDString&, QDOLEObject*)
{
    return QDReport(QDERR_WRONG_SITUATION);
}
