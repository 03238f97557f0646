/*
 * qdnoteole.cpp: the note body's OLE objects: finding, listing, fetching and deleting the
 * "$OLEOBJINFO" items of the note, each held in the item cache by a QDOLEObjectBody.
 */
#include "qditemar.h"
#include "qdnote.h"
#include "qdnotekind.h"
#include "qdoleobj.h"
#include "qdrtext.h"

QDOLEObjectBody* QDNoteBody::FindOLEObject(const QDString& name) const
{
    QDAssert(NoteHandle != 0, "NoteHandle", "qdnoteb", __LINE__);
    if (OLEObjectCount == 0 || name.IsNull())
        return nullptr;
    return QDFindCachedBody<QDOLEObjectBody>(*this, QDCLASSID_QDOLEOBJECTBODY, OLEObjectCount,
                                             [&](QDOLEObjectBody* object) {
                                                 return QDStringCompare(object->GetAttachmentName(), name, 0) == 0;
                                             });
}

QDRESULT QDNoteBody::GetOLEObjects(QDOLEObjectArray* out)
{
    return QDListCachedBodies(this, QDCLASSID_QDOLEOBJECTBODY, OLEObjectCount, out);
}

QDRESULT QDNoteBody::GetOLEObject(const QDString& name, QDOLEObject* out)
{
    return QDGetNamedBody(this, name, out, [this](const QDString& wanted) { return FindOLEObject(wanted); });
}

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
    if (alsoRichText && body->IsInRichText())
        if (QDRESULT status = QDDeleteFromRichText(*this, body->GetAttachmentName(), &QDRichTextBody::DeleteOLEObject))
            return status;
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
