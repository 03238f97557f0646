/*
 * qdrtfield.cpp: form fields in rich text: creating them at a cursor, finding and deleting them by
 * name, shared fields inserted and unshared. The field records are design/'s; its rule: a form's
 * list of field objects is kept in step with every field its rich text gains or gives up.
 */
#include "qdrtcont.h"

#include <cstring>

#include "qdform.h"
#include "qdrtcrsr.h"
#include "qdrtext.h"
#include "qdsbform.h"
#include "qdrtitem.h"

namespace {

/* The field body an object of a field type holds; null for any other body. */
QDFormFieldBody* FieldOf(const QDRTObject& object)
{
    QDRTObjectBody* body = object.GetRTObjectBody();
    if (!body || !body->IsType(QDRTTYPE_FORM_FIELD) || body->GetClassID() != QDCLASSID_QDFORMFIELDBODY)
        return nullptr;
    return static_cast<QDFormFieldBody*>(body);
}

/* Calls `visit` on every field body of the object in document order: the object itself when it
 * is a field, else the fields below it. The first status other than 0 ends the walk. */
template <typename Visit>
[[nodiscard]] QDRESULT EachField(const QDRTObject& object, Visit visit)
{
    if (object.IsNull())
        return 0;
    if (object.IsType(QDRTTYPE_FORM_FIELD)) {
        QDFormFieldBody* field = FieldOf(object);
        return field ? visit(field) : 0;
    }
    if (!object.IsType(QDRTTYPE_BASE_CONTAINER))
        return 0;
    const QDRTBaseContainerBody* container = object.GetRTBaseContainerBody();
    QDRTObject found;
    QDRESULT status = container->FindFirst(QDRTTYPE_FORM_FIELD, found);
    while (status == 0) {
        if (QDFormFieldBody* field = FieldOf(found)) {
            if (QDRESULT visited = visit(field))
                return visited;
        }
        QDRTObject next;
        status = container->FindNext(found, QDRTTYPE_FORM_FIELD, next);
        found = next;
    }
    return status == QDWARN_NOT_FOUND ? 0 : status;
}

/* The note of the rich text the body lies in; null outside a note's item. */
[[nodiscard]] QDRESULT NoteOf(const QDRTObjectBody* body, QDNoteBody** note)
{
    *note = nullptr;
    QDRichText item;
    QDRESULT status = QDRTQuietItem(body, &item);
    if (status == QDWARN_NOT_FOUND)
        return 0;
    if (status)
        return status;
    *note = item.GetRichTextBody() ? item.GetRichTextBody()->GetNote() : nullptr;
    return 0;
}

}  // namespace

/* ---- the container ---- */

QDRESULT QDRTContainerBody::GetFormField(const QDString& name, QDFormField* field) const
{
    if (name.IsNull() || name.GetBufLength() == 0)
        return QDReport(QDERR_NULL_STRING);
    if (field)
        *field = QDFormField();
    QDFormFieldBody* match = nullptr;
    // Handles hold non-const bodies; this const query hands one out but changes nothing.
    QDRESULT status = EachField(QDRTObject(const_cast<QDRTContainerBody*>(this)), [&](QDFormFieldBody* candidate) {
        if (QDStringCompare(candidate->GetName(), name, 0) != 0)
            return (QDRESULT)0;
        match = candidate;
        return QDWARN_NOT_FOUND;  // ends the walk
    });
    if (match) {
        if (field)
            *field = match;
        return 0;
    }
    return status ? QDReport(status) : QDWARN_NOT_FOUND;
}

QDRESULT QDRTContainerBody::CreateFormField(const QDString& name, QDRTTYPE type, QDRTCursor* cursor,
                                            QDFormField* out)
{
    if (name.IsNull())
        return QDReport(QDERR_NULL_STRING);
    QDFormField field(name, type);
    return InsertObject(field, 1, 0, 1, cursor, out);
}

QDRESULT QDRTContainerBody::ConvertFieldsAndSubforms()
{
    // The search runs through every level below the container, the brackets of subform
    // references included, so the fields a named reference brings along are unshared with the
    // container's own.
    return QDReport(EachField(QDRTObject(this), [](QDFormFieldBody* field) {
        return field->IsShared() ? field->Unshare() : (QDRESULT)0;
    }));
}

QDRESULT QDRTContainerBody::InsertSharedField(const QDSharedField& shared, QDRTCursor* cursor, QDFormField* field)
{
    QDNoteBody* sharedNote = shared.GetNoteBody();
    QDDatabaseBody* from = sharedNote ? sharedNote->GetDatabaseBody() : nullptr;
    QDRichText item;
    if (QDRESULT status = GetRichTextItem(&item))
        return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    QDNoteBody* note = item.GetRichTextBody() ? item.GetRichTextBody()->GetNote() : nullptr;
    QDDatabaseBody* into = note ? note->GetDatabaseBody() : nullptr;
    if (!from || !into)
        QDThrow(QDERR_NO_BODY);
    if (!from->IsOpen() || !into->IsOpen())
        QDThrow(QDERR_DATABASE_NOT_OPEN);
    const TIMEDATE a = *from->GetDatabaseID(), b = *into->GetDatabaseID();
    if (std::memcmp(&a, &b, sizeof a) != 0)
        return QDReport(QDERR_ATTEMPT_INSERT_SHARED_FIELD);
    QDFormField definition;
    if (QDRESULT status = shared.GetField(&definition))
        return QDReport(status);
    QDFormField inserted;
    if (QDRESULT status = InsertObject(definition, 1, 1, 1, cursor, &inserted))
        return status;
    if (QDFormFieldBody* body = inserted.GetFormFieldBody()) {
        if (QDRESULT status = body->SetSharedField(shared))
            return status;
    }
    if (field)
        *field = inserted;
    return 0;
}

QDRESULT QDRTContainerBody::RemoveFieldsFromForm()
{
    QDNoteBody* note = nullptr;
    if (QDRESULT status = NoteOf(this, &note))
        return QDReport(status);
    if (!note)
        return 0;
    if (!(note->GetNoteType() & NOTE_CLASS_FORM))
        return QDReport(QDERR_OPERATION_CAN_ONLY_PERFORMED_3);
    // A subform keeps no list of field objects: there is nothing to take its fields out of.
    if (note->GetClassID() != QDCLASSID_QDFORMBODY)
        return 0;
    auto* form = static_cast<QDFormBody*>(note);
    return QDReport(EachField(QDRTObject(this), [&](QDFormFieldBody* field) {
        QDRESULT status = form->RemoveFormField(field);
        return status == QDWARN_NOT_FOUND ? (QDRESULT)0 : status;
    }));
}

QDRESULT QDRTContainerBody::CheckFieldNames(const QDRTObject& object) const
{
    QDRTObject top;
    if (QDRESULT status = GetTopParentContainer(&top, 0))
        return QDReport(status);
    auto* root = static_cast<QDRTContainerBody*>(top.GetRTObjectBody());
    return EachField(object, [&](QDFormFieldBody* field) {
        QDRESULT status = root->GetFormField(field->GetName(), nullptr);
        if (status == 0)
            return QDERR_FORM_FIELD_NAME_ALREADY;
        return status == QDWARN_NOT_FOUND ? (QDRESULT)0 : status;
    });
}

QDRESULT QDRTContainerBody::RegisterFields(QDNoteBody* destination, int otherDatabase, const QDRTObject& object)
{
    if (!destination)
        return 0;
    QDDatabaseBody* into = destination->GetDatabaseBody();
    return EachField(object, [&](QDFormFieldBody* field) {
        QDString name = field->GetName();
        // A copy no longer tells where it came from; the shared field it is bound to does.
        QDDatabaseBody* bound = field->GetSharedFieldNote().IsNull() ? nullptr
                                                                      : field->GetSharedFieldNote().GetNoteBody()->GetDatabaseBody();
        bool elsewhere = bound && into && bound != into && bound->IsOpen() && into->IsOpen() &&
                         std::memcmp(bound->GetDatabaseID(), into->GetDatabaseID(), sizeof(TIMEDATE)) != 0;
        if ((otherDatabase || elsewhere) && field->IsShared()) {
            if (QDRESULT status = field->Unshare())
                return status;
        }
        if (destination->GetNoteType() == 0x20004u && destination->GetClassID() == QDCLASSID_QDSUBFORMBODY)
            return static_cast<QDSubformBody*>(destination)->AddSubformField(name, field->GetDataType());
        if (destination->GetClassID() == QDCLASSID_QDFORMBODY)
            return static_cast<QDFormBody*>(destination)->AddFormField(field);
        return (QDRESULT)0;
    });
}

/* ---- the container handle ---- */

QDRESULT QDRTContainer::GetFormField(const QDString& name, QDFormField* field) const
{
    QDRTContainerBody* body = GetRTContainerBody();
    return body ? body->GetFormField(name, field) : QDReport(QDERR_NO_BODY);
}

QDRESULT QDRTContainer::CreateFormField(const QDString& name, QDRTTYPE type, QDRTCursor* cursor, QDFormField* out)
{
    QDRTContainerBody* body = GetRTContainerBody();
    return body ? body->CreateFormField(name, type, cursor, out) : QDReport(QDERR_NO_BODY);
}

QDRESULT QDRTContainer::InsertSharedField(const QDSharedField& shared, QDRTCursor* cursor, QDFormField* field)
{
    QDRTContainerBody* body = GetRTContainerBody();
    return body ? body->InsertSharedField(shared, cursor, field) : QDReport(QDERR_NO_BODY);
}

/* ---- the rich-text item ---- */

/* Reading and deleting a field work whatever the tree's state; a new field needs a sound tree. */
QDRT_ITEM_FORWARD(GetFormField, false, (const QDString& name, QDFormField* field) const, (name, field))
QDRT_ITEM_FORWARD(DeleteFormField, false, (const QDString& name), (name))
QDRT_ITEM_FORWARD(CreateFormField, true, (const QDString& name, QDRTTYPE type, QDRTCursor* cursor, QDFormField* out),
                  (name, type, cursor, out))
QDRT_ITEM_FORWARD(RemoveFieldsFromForm, false, (), ())
