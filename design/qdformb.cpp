/*
 * qdformb.cpp: form design notes: the form body over an open note or for a new named form, its
 * list of the field objects of its rich text and its subform list, the form handle with its type
 * checks, form arrays, and the checks all design handles share.
 */
#include "qdform.h"

#include <algorithm>

#include "qdrtcont.h"
#include "qdrtcrsr.h"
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

QDRESULT QDFormBody::Close()
{
    FieldList.clear();
    FieldListBuilt = false;
    return QDNoteBody::Close();
}

/* ---- The form's field objects ---- */

QDRESULT QDFormBody::BuildFieldList()
{
    // Bodies of a tree that was closed (the item read again, say) stand for nothing any more:
    // the list is gathered afresh from the rich text as it is now.
    if (FieldListBuilt && std::none_of(FieldList.begin(), FieldList.end(), [](const QDFormField& held) {
            return held.GetFormFieldBody()->IsClosed() != 0;
        }))
        return 0;
    FieldList.clear();
    if (HasItem(QDString("$Body"))) {
        QDRichText body;
        if (QDRESULT status = GetItem(QDString("$Body"), &body))
            return status;
        QDRichTextBody* rich = body.GetRichTextBody();
        QDRTCursor cursor;
        QDRESULT status = rich ? rich->GetCursor(&cursor) : QDWARN_NOT_FOUND;
        if (status && status != QDWARN_NOT_FOUND)
            return status;
        const QDRTContainer* top = rich ? rich->GetRTContainer() : nullptr;
        if (top && !top->IsNull()) {
            const QDRTContainerBody* container = top->GetRTContainerBody();
            QDRTObject field;
            status = container->FindFirst(QDRTTYPE_FORM_FIELD, field);
            while (status == 0) {
                if (field.GetRTObjectBody()->GetClassID() == QDCLASSID_QDFORMFIELDBODY)
                    FieldList.emplace_back(static_cast<QDFormFieldBody*>(field.GetRTObjectBody()));
                QDRTObject next;
                status = container->FindNext(field, QDRTTYPE_FORM_FIELD, next);
                field = next;
            }
            if (status != QDWARN_NOT_FOUND)
                return QDReport(status);
        }
    }
    FieldListBuilt = true;
    return 0;
}

namespace {

/* The place of the field's own body in the form's list (the end when it is not there). */
std::vector<QDFormField>::iterator Held(std::vector<QDFormField>& list, const QDFormFieldBody* field)
{
    return std::find_if(list.begin(), list.end(),
                        [&](const QDFormField& held) { return held.GetFormFieldBody() == field; });
}

}  // namespace

QDRESULT QDFormBody::FieldListFor(const QDFormFieldBody* field)
{
    if (!IsOpen())
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (!field)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (field->IsClosed())
        return QDReport(QDERR_NO_BODY);
    return BuildFieldList();
}

QDRESULT QDFormBody::AddFormField(QDFormFieldBody* field)
{
    if (QDRESULT status = FieldListFor(field))
        return status;
    if (Held(FieldList, field) != FieldList.end())
        return 0;
    FieldList.emplace_back(field);
    return 0;
}

QDRESULT QDFormBody::RemoveFormField(QDFormFieldBody* field)
{
    if (QDRESULT status = FieldListFor(field))
        return status;
    auto at = Held(FieldList, field);
    if (at == FieldList.end())
        return QDWARN_NOT_FOUND;
    FieldList.erase(at);
    return 0;
}

DWORD QDFormBody::GetFormFieldCount()
{
    if (!IsOpen() || BuildFieldList())
        return 0;
    return (DWORD)FieldList.size();
}

QDFormFieldBody* QDFormBody::GetFormFieldAt(DWORD index)
{
    if (!IsOpen() || BuildFieldList() || index >= FieldList.size())
        return nullptr;
    return FieldList[index].GetFormFieldBody();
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
