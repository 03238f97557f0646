/*
 * qdnoteole.cpp: the note body's OLE objects: finding, listing, fetching and deleting the
 * "$OLEOBJINFO" items of the note, and the note handle's forwarders for them. It reads no record
 * (qdoleobj.cpp does); its rule: each item is held in the item cache by a QDOLEObjectBody.
 */
#include "qditemar.h"
#include "qdnote.h"
#include "qdnotekind.h"
#include "qdoleobj.h"
#include "qdrtext.h"

// The search is bounded by OLEObjectCount as well as by the cache: QDFindCachedBody stops once it
// has seen that many bodies of the class, so a count lower than the real number would hide the
// later objects. The result is the cached body itself, with no reference added here.
QDOLEObjectBody* QDNoteBody::FindOLEObject(const QDString& name) const
{
    QDAssert(NoteHandle != 0, "NoteHandle", "qdnoteb", __LINE__);
    // A null name simply finds nothing here. Callers that must tell it from a missing object test
    // it first: HasOLEObject throws, and GetOLEObject returns QDERR_NULL_STRING.
    if (OLEObjectCount == 0 || name.IsNull())
        return nullptr;
    return QDFindCachedBody<QDOLEObjectBody>(*this, QDCLASSID_QDOLEOBJECTBODY, OLEObjectCount,
                                             [&](QDOLEObjectBody* object) {
                                                 // The match is on the attachment name the body
                                                 // holds. When two objects share a name, the first in
                                                 // cache order wins.
                                                 return QDStringCompare(object->GetAttachmentName(), name, 0) == 0;
                                             });
}

// The BOOL result has no room for a status, so a closed note or a null name is thrown.
BOOL QDNoteBody::HasOLEObject(const QDString& name) const
{
    ThrowIfNotOpen();
    if (name.IsNull())
        QDThrow(QDERR_NULL_STRING);
    return OLEObjectCount != 0 && FindOLEObject(name) != nullptr;
}

// With no objects, `out` is still bound to a new, empty array and the result is QDWARN_NOT_FOUND,
// so a nonzero status does not mean `out` was left alone.
QDRESULT QDNoteBody::GetOLEObjects(QDOLEObjectArray* out)
{
    return QDListCachedBodies(this, QDCLASSID_QDOLEOBJECTBODY, OLEObjectCount, out);
}

// `out` is assigned only after a body is found; on each error path it keeps what it held.
QDRESULT QDNoteBody::GetOLEObject(const QDString& name, QDOLEObject* out)
{
    return QDGetNamedBody(this, name, out, [this](const QDString& wanted) { return FindOLEObject(wanted); });
}

// The checks run from the note to the pointer to the body to the class, so an unbound handle is
// reported as uninitialized before its class is looked at.
QDRESULT QDNoteBody::DeleteOLEObject(QDOLEObject* object, int alsoRichText)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (!object)
        return QDReport(QDERR_NULL_POINTER);
    if (!object->GetOLEObjectBody())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (object->GetClassID() != QDCLASSID_QDOLEOBJECT)
        return QDReport(QDERR_INVALID_PARAMETER);
    // Only the information item goes (the attachment with the data stays).
    QDOLEObjectBody* body = object->GetOLEObjectBody();
    // The rich text goes first, while the body can still supply the name to look for. Any nonzero
    // status stops here and leaves the item in place.
    if (alsoRichText && body->IsInRichText())
        if (QDRESULT status = QDDeleteFromRichText(*this, body->GetAttachmentName(), &QDRichTextBody::DeleteOLEObject))
            return status;
    return DeleteItem(object);
}

// The local handle stays bound until the other overload returns. Only the first object of that
// name is deleted.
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

/* ---- The note handle's forwarders ---- */

BOOL QDNote::HasOLEObject(const QDString& name)
{
    // The call is wrapped in a lambda so that the helper receives the note's status before
    // anything is asked of the body.
    return ForwardValueUnless(NoteStatus(), [&](QDNoteBody* note) { return note->HasOLEObject(name); });
}

QDRESULT QDNote::GetOLEObjects(QDOLEObjectArray* out)
{
    return ForwardResultUnless(NoteStatus(), [&](QDNoteBody* note) { return note->GetOLEObjects(out); });
}

QDRESULT QDNote::GetOLEObject(const QDString& name, QDOLEObject* out)
{
    return ForwardResultUnless(NoteStatus(), [&](QDNoteBody* note) { return note->GetOLEObject(name, out); });
}

QDRESULT QDNote::DeleteOLEObject(const QDString& name, int alsoRichText)
{
    return ForwardResultUnless(NoteStatus(), [&](QDNoteBody* note) {
        return note->DeleteOLEObject(name, alsoRichText);
    });
}

QDRESULT QDNote::DeleteOLEObject(QDOLEObject* object, int alsoRichText)
{
    return ForwardResultUnless(NoteStatus(), [&](QDNoteBody* note) {
        return note->DeleteOLEObject(object, alsoRichText);
    });
}

QDRESULT QDNote::CreateOLEObject(const QDOLEObject& source, const QDString& fieldname,
                                 const QDString& attachmentname, QDOLEObject* out)
{
    return ForwardResultUnless(NoteStatus(), [&](QDNoteBody* note) {
        return note->CreateOLEObject(source, fieldname, attachmentname, out);
    });
}

QDRESULT QDNote::CreateOLEObject(const QDString& path, const QDOLEGUID& classid, QDOLECLIPBOARDFORMAT format,
                                 const QDString& usertype, const QDString& fieldname, int flags,
                                 const QDString& attachmentname, QDOLEObject* out)
{
    return ForwardResultUnless(NoteStatus(), [&](QDNoteBody* note) {
        return note->CreateOLEObject(path, classid, format, usertype, fieldname, flags, attachmentname, out);
    });
}
