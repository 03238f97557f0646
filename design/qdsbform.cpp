/*
 * qdsbform.cpp: subforms and shared fields: their bodies (the subform's modified mark, the shared
 * field's new mark and the name test its save makes), handles and arrays, and the list of the
 * subforms a form shows.
 */
#include "qdsbform.h"
#include "qdtext.h"

#include <string>

#include "qddesflg.h"
#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "pcnote.h"

/* ---- The subforms a form shows ---- */

QDRESULT QDFormBody::AddSubform(const QDString& name)
{
    if (!IsOpen())
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (name.IsNull() || name.GetBufLength() == 0)
        return QDReport(QDERR_NULL_STRING);
    const QDString item("$SubForms");
    // The list is written again whole, with the new name last.
    QDText list;
    if (HasItem(item)) {
        QDText stored;
        if (QDRESULT status = GetItem(item, &stored))
            return status;
        DWORD index = 0;
        if (stored.FindEntry(name, &index) == 0)
            return QDReport(QDERR_ITEM_ALREADY_EXISTS_NOTE);
        for (DWORD i = 0; i < stored.GetCount(); ++i)
            list << QDString(stored[i]);
    }
    list << name;
    return CreateItem(item, list, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr);
}

/* ---- Subforms ---- */

QDSubformBody::QDSubformBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status)
    : QDNoteBody(notehandle, db, status)
{
    if (*status == 0 && (!(NoteClass & NOTE_CLASS_FORM) || NoteTypeExt != QDNOTETYPEEXT_SUBFORM))
        *status = QDERR_INCORRECT_NOTE_TYPE_SPECIFIED;
}

QDSubformBody::QDSubformBody(QDDatabaseBody* db, const QDString& name, QDRESULT* status)
    : QDNoteBody(db, ((DWORD)QDNOTETYPEEXT_SUBFORM << 16) | NOTE_CLASS_FORM, status)
{
    if (*status == 0 && (name.IsNull() || name.GetBufLength() == 0))
        *status = QDERR_NULL_STRING;
    if (*status == 0)
        *status = QDWriteDesignTitle(this, name);
    if (*status == 0) {
        // "A", "C", "U" and "3": the flags that make a form note a subform.
        QDDesignFlags flags;
        flags.SetFormFlag(0x0001 | 0x0002 | 0x0020, TRUE);
        flags.SetOtherFlag(0x0400, TRUE);
        *status = flags.Save(this);
    }
    if (*status == 0)
        *status = CreateNullItem(QDString("$Body"), TYPE_COMPOSITE, 0);
}

BOOL QDSubformBody::IsModified()
{
    return ModifiedMark || QDNoteBody::IsModified();
}

QDRESULT QDSubformBody::Save(WORD flags)
{
    QDRESULT status = QDNoteBody::Save(flags);
    if (status == 0)
        ModifiedMark = 0;
    return status;
}

QDSubform& QDSubform::operator=(const QDSubform& other)
{
    QDNote::operator=(other);
    return *this;
}

QDSubform& QDSubform::operator=(const QDNote& other)
{
    QDNote::operator=(other);
    return *this;
}

QDSubform& QDSubform::operator=(QDSubformBody* newBody)
{
    QDNote::operator=(static_cast<QDNoteBody*>(newBody));
    return *this;
}

void QDSubform::ValidateNoteType(DWORD notetype) const
{
    if (!(notetype & NOTE_CLASS_FORM) || ((notetype >> 16) & 0xFF) != QDNOTETYPEEXT_SUBFORM)
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
}

void QDSubform::ValidateNoteType(const QDNoteBody* note) const
{
    QDCheckDesignBody(note, QDCLASSID_QDSUBFORMBODY);
}

void QDSubform::ValidateNoteType(const QDNote& other) const
{
    if (DWORD type = QDCheckDesignHandle(other, QDCLASSID_QDSUBFORM, QDCLASSID_QDSUBFORMBODY))
        ValidateNoteType(type);
}

QDSubform QDSubformArray::operator[](DWORD index) const
{
    QDSubform subform;
    GetNote(index, &subform);
    return subform;
}

/* ---- Shared fields ---- */

namespace {

constexpr WORD kItemPlaceholder = 0x0100;

/* The item that stands for the field's value in the shared-field note, replacing one of the name:
 * an empty number or time, else a placeholder without a value. */
STATUS AddPlaceHolder(NOTEHANDLE note, const QDString& name, WORD datatype)
{
    const char* bytes = name.GetBuf();
    WORD length = (WORD)name.GetBufLength();
    PcItemDelete(note, bytes, length);
    const BYTE zero[8] = {0};
    switch (datatype) {
    case TYPE_NUMBER:
    case TYPE_NUMBER_RANGE:
        return PcItemAppend(note, 0, bytes, length, TYPE_NUMBER, zero, sizeof(NUMBER));
    case TYPE_TIME:
    case TYPE_TIME_RANGE:
        return PcItemAppend(note, 0, bytes, length, TYPE_TIME, zero, sizeof(TIMEDATE));
    default:
        return PcItemAppend(note, kItemPlaceholder, bytes, length, 0, nullptr, 0);
    }
}

/* The stored records of a field: the extended record, when it has one, then the field record. */
QDRESULT DefinitionRecords(const QDFormFieldBody& field, std::string* records)
{
    records->clear();
    const QDRTObjectBody* parts[] = {field.GetExtendedField().GetRTObjectBody(), &field};
    for (const QDRTObjectBody* body : parts) {
        if (!body)
            continue;
        DWORD size = body->RecordSize();
        std::string bytes(size, '\0');
        if (QDRESULT status = body->Read(size, bytes.data(), 0))
            return status;
        *records += bytes;
    }
    return 0;
}

}  // namespace

QDRESULT QDSubformBody::AddSubformField(const QDString& name, WORD datatype)
{
    if (name.IsNull() || name.GetBufLength() == 0)
        return QDReport(QDERR_NULL_STRING);
    if (!IsOpen())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (HasItem(name))
        return QDReport(QDERR_ITEM_ALREADY_EXISTS_NOTE);
    if (QDRESULT status = Sync())
        return status;
    const bool listed = HasItem(QDString("$Fields"));
    const BYTE zero[8] = {0};
    DWORD size = datatype == TYPE_NUMBER ? sizeof(NUMBER) : datatype == TYPE_TIME ? sizeof(TIMEDATE) : 0;
    STATUS made = PcItemAppend(NoteHandle, 0, name.GetBuf(), (WORD)name.GetBufLength(), datatype,
                               size ? zero : nullptr, size);
    if (made == NOERROR && !listed)
        made = PcItemAppend(NoteHandle, ITEM_SUMMARY, "$Fields", 7, TYPE_TEXT, name.GetBuf(), name.GetBufLength());
    SetModified(TRUE);
    QDRESULT refreshed = RefreshItems();
    if (made != NOERROR)
        return QDReport(QDPlatformStatus(made));
    if (refreshed || !listed)
        return refreshed;
    QDText fields;
    QDRESULT status = GetItem(QDString("$Fields"), &fields);
    return status ? status : fields.Insert(fields.GetCount(), name);
}

QDSharedFieldBody::QDSharedFieldBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status)
    : QDNoteBody(notehandle, db, status)
{
    if (*status == 0 && !(NoteClass & NOTE_CLASS_FIELD))
        *status = QDERR_INCORRECT_NOTE_TYPE_SPECIFIED;
}

QDSharedFieldBody::QDSharedFieldBody(QDDatabaseBody* db, const QDFormField& field, QDRESULT* status)
    : QDNoteBody(db, NOTE_CLASS_FIELD, status)
{
    if (*status == 0 && field.IsNull())
        *status = QDERR_NO_BODY;
    if (*status != 0)
        return;
    const QDString& name = field.GetFormFieldBody()->GetName();
    *status = QDWriteDesignTitle(this, name);
    if (*status == 0) {
        QDDesignFlags flags;
        flags.Init();
        *status = flags.Save(this);
    }
    if (*status == 0)
        *status = Sync();
    if (*status == 0) {
        STATUS made = AddPlaceHolder(NoteHandle, name, field.GetFormFieldBody()->GetDataType());
        if (made == NOERROR)
            made = PcItemAppend(NoteHandle, ITEM_SUMMARY, "$Fields", 7, TYPE_TEXT, name.GetBuf(),
                                name.GetBufLength());
        if (made == NOERROR) {
            // The definition itself: the field's records, its extended record first.
            std::string records;
            *status = DefinitionRecords(*field.GetFormFieldBody(), &records);
            if (*status != 0)
                return;
            made = PcItemAppend(NoteHandle, ITEM_SIGN, "$Body", 5, TYPE_COMPOSITE, records.data(),
                                (DWORD)records.size());
        }
        QDRESULT refreshed = RefreshItems();
        *status = made != NOERROR ? QDPlatformStatus(made) : refreshed;
    }
}

QDRESULT QDSharedFieldBody::Save(WORD flags)
{
    if (NewMark) {
        QDDatabaseBody* db = GetDatabaseBody();
        if (!db)
            return QDReport(QDERR_NO_BODY);
        if (!db->IsOpen())
            return QDReport(QDERR_DATABASE_NOT_OPEN);
        QDString name = GetName();
        if (!name.IsNull() && name.GetBufLength() && db->SharedFieldExists(name))
            return QDReport(QDERR_SHARED_FIELD_NAME_ALREADY);
    }
    QDRESULT status = QDNoteBody::Save(flags);
    if (status == 0)
        NewMark = 0;
    return status;
}

QDSharedField& QDSharedField::operator=(const QDSharedField& other)
{
    QDNote::operator=(other);
    return *this;
}

QDSharedField& QDSharedField::operator=(const QDNote& other)
{
    QDNote::operator=(other);
    return *this;
}

QDSharedField& QDSharedField::operator=(QDSharedFieldBody* newBody)
{
    QDNote::operator=(static_cast<QDNoteBody*>(newBody));
    return *this;
}

void QDSharedField::ValidateNoteType(DWORD notetype) const
{
    if (!(notetype & NOTE_CLASS_FIELD))
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
}

void QDSharedField::ValidateNoteType(const QDNoteBody* note) const
{
    QDCheckDesignBody(note, QDCLASSID_QDSHAREDFIELDBODY);
}

void QDSharedField::ValidateNoteType(const QDNote& other) const
{
    if (DWORD type = QDCheckDesignHandle(other, QDCLASSID_QDSHAREDFIELD, QDCLASSID_QDSHAREDFIELDBODY))
        ValidateNoteType(type);
}

QDRESULT QDSharedField::GetField(QDFormField* field) const
{
    if (!field)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDNoteBody* note = GetNoteBody();
    if (!note)
        return QDReport(QDERR_NO_BODY);
    if (!note->IsOpen())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (!note->HasItem(QDString("$Body")))
        return QDWARN_NOT_FOUND;
    QDRichText body;
    if (QDRESULT status = note->GetItem(QDString("$Body"), &body))
        return status;
    if (body.IsNull())
        return QDWARN_NOT_FOUND;
    QDRESULT status;
    QDRTCursor cursor;
    QDRichTextBody* rich = body.GetRichTextBody();
    status = rich->GetCursor(&cursor);
    if (status)
        return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    QDRTContainer* top = rich->GetRTContainer();
    QDRTObject found;
    status = top->GetRTContainerBody()->FindFirst(QDRTTYPE_FORM_FIELD, found);
    if (status)
        return status == QDWARN_NOT_FOUND ? status : QDReport(status);
    if (found.GetRTObjectBody()->GetClassID() != QDCLASSID_QDFORMFIELDBODY)
        return QDWARN_NOT_FOUND;
    *field = static_cast<QDFormFieldBody*>(found.GetRTObjectBody());
    return 0;
}

QDSharedField QDSharedFieldArray::operator[](DWORD index) const
{
    QDSharedField field;
    GetNote(index, &field);
    return field;
}
