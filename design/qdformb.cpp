/*
 * qdformb.cpp: form design notes: the form body over an open note or for a new named form, the
 * form handle with its type checks, form arrays, and the checks all design handles share.
 */
#include "qdform.h"

#include "pcnote.h"

QDRESULT QDWriteDesignTitle(QDNoteBody* body, const QDString& name)
{
    NOTEHANDLE note = body->GetNoteHandle();
    // Cached changes go into the note first so that the rebuilt cache loses none of them.
    if (QDRESULT status = body->Sync())
        return status;
    while (PcItemDelete(note, "$TITLE", 6) == NOERROR) {
    }
    STATUS status = PcItemSetText(note, "$TITLE", name.GetBuf(), (WORD)name.GetBufLength());
    body->SetModified(TRUE);
    QDRESULT refreshed = body->RefreshItems();
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    return refreshed;
}

void QDCheckDesignBody(const QDNoteBody* body, QDCLASSID bodyclass)
{
    if (body && body->GetClassID() != bodyclass)
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
}

DWORD QDCheckDesignHandle(const QDNote& other, QDCLASSID own, QDCLASSID bodyclass)
{
    QDCLASSID cls = other.GetClassID();
    if (cls != own && cls != QDCLASSID_QDNOTE)
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
    QDCheckDesignBody(other.GetNoteBody(), bodyclass);
    return other.IsNull() ? 0 : other.GetNoteType();
}

/* ---- The form body ---- */

QDFormBody::QDFormBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status)
    : QDNoteBody(notehandle, db, status)
{
    if (*status == 0 && (!(NoteClass & NOTE_CLASS_FORM) || NoteTypeExt != QDNOTETYPEEXT_FORM))
        *status = QDERR_INCORRECT_NOTE_TYPE_SPECIFIED;
}

QDFormBody::QDFormBody(QDDatabaseBody* db, const QDString& name, QDRESULT* status)
    : QDNoteBody(db, ((DWORD)QDNOTETYPEEXT_FORM << 16) | NOTE_CLASS_FORM, status)
{
    if (*status == 0 && (name.IsNull() || name.GetBufLength() == 0))
        *status = QDERR_NULL_STRING;
    if (*status == 0)
        *status = QDWriteDesignTitle(this, name);
}

/* ---- The form handle ---- */

QDForm::QDForm(const QDForm& other) : QDNote(other) {}

QDForm& QDForm::operator=(const QDForm& other)
{
    QDNote::operator=(other);
    return *this;
}

QDForm& QDForm::operator=(const QDNote& other)
{
    QDNote::operator=(other);
    return *this;
}

QDForm& QDForm::operator=(QDFormBody* newBody)
{
    QDNote::operator=(static_cast<QDNoteBody*>(newBody));
    return *this;
}

void QDForm::ValidateNoteType(DWORD notetype) const
{
    if (!(notetype & NOTE_CLASS_FORM) || ((notetype >> 16) & 0xFF) != QDNOTETYPEEXT_FORM)
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
}

void QDForm::ValidateNoteType(const QDNoteBody* note) const
{
    QDCheckDesignBody(note, QDCLASSID_QDFORMBODY);
}

void QDForm::ValidateNoteType(const QDNote& other) const
{
    if (DWORD type = QDCheckDesignHandle(other, QDCLASSID_QDFORM, QDCLASSID_QDFORMBODY))
        ValidateNoteType(type);
}

QDForm QDFormArray::operator[](DWORD index) const
{
    QDForm form;
    GetNote(index, &form);
    return form;
}
