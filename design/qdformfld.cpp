/*
 * qdformfld.cpp: the fields and subforms of a form: its list of the field objects of its rich text
 * (built on first use, kept in step as fields come and go), the "$Fields" list and the placeholder
 * items written from it at save, lookups by name, and the "$SubForms" list. It edits no field
 * record (qdfield.cpp does); its rule: "$Fields" is written from the list, never kept by hand.
 */
#include "qdform.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "qdformfa.h"
#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "pcmem.h"
#include "pcnote.h"

namespace {

/* The item flag of a placeholder that holds no value. */
constexpr WORD kItemPlaceholder = 0x0100;

/* The place of the field's own body in the form's list (the end when it is not there). */
std::vector<QDFormField>::iterator Held(std::vector<QDFormField>& list, const QDFormFieldBody* field)
{
    return std::find_if(list.begin(), list.end(),
                        [&](const QDFormField& held) { return held.GetFormFieldBody() == field; });
}

/* The stored values of the placeholders of number and time fields. */
std::string NumberPlaceholder()
{
    const NUMBER zero = 0;
    std::string value(ODSLength(ODS_NUMBER), '\0');
    void* at = value.data();
    PcOdsWrite(&at, ODS_NUMBER, &zero, 1);
    return value;
}

std::string TimePlaceholder()
{
    const TIMEDATE minimum = QDDatetime(QDDATETIMESPECIAL_MINIMUM).GetTIMEDATE();
    std::string value(ODSLength(ODS_TIMEDATE), '\0');
    void* at = value.data();
    PcOdsWrite(&at, ODS_TIMEDATE, &minimum, 1);
    return value;
}

/* Whether the item is one a save wrote for a field: a valid field name (never a design item's
 * "$" name) whose value is that of a placeholder. */
bool IsPlaceholder(const QDNoteBody& note, const QDString& name)
{
    if (QDFormFieldBody::ValidateFieldName(name) != 0)
        return false;
    QDItemBody* item = note.GetItemBody(name.GetBuf(), name.GetBufLength());
    if (!item)
        return false;
    const DWORD size = item->GetValueSize();
    std::string expected;
    switch (item->GetDataType()) {
    case 0:
        return size <= 2;
    case TYPE_NUMBER:
        expected = NumberPlaceholder();
        break;
    case TYPE_TIME:
        expected = TimePlaceholder();
        break;
    default:
        return false;
    }
    if (size != 2 + expected.size())
        return false;
    std::string value(expected.size(), '\0');
    if (item->Read(2, (DWORD)value.size(), value.data()) != 0)
        return false;
    // Placeholders written before the minimum was stored held zero bytes.
    return value == expected || (item->GetDataType() == TYPE_TIME && value == std::string(value.size(), '\0'));
}

}  // namespace

/* ---- The field-object list ---- */

QDRESULT QDFormBody::InitFormFieldObjectList()
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    // Bodies of a tree that was closed (the item read again, say) stand for nothing any more:
    // the list is gathered afresh from the rich text as it is now.
    if (FieldListBuilt && std::none_of(FieldList.begin(), FieldList.end(), [](const QDFormField& held) {
            return held.GetFormFieldBody()->IsClosed() != 0;
        }))
        return 0;
    const QDString fields("$Fields");
    if (HasItem(fields)) {
        // The items that describe the fields go until the next save writes them from the list.
        QDText names;
        if (QDRESULT status = GetItem(fields, &names))
            return status;
        std::vector<QDString> remove;
        try {
            // The list's count and entries can only throw: a damaged "$Fields" is the form's
            // status, never an exception out of the save.
            QDText listed = names;
            for (DWORD i = 0; i < listed.GetCount(); ++i)
                remove.emplace_back(listed[i]);
        } catch (QDRESULT thrown) {
            return QDReport(thrown);
        }
        names = QDText();
        for (const QDString& name : remove)
            if (IsPlaceholder(*this, name))
                if (QDRESULT status = DeleteItem(name, 1))
                    return status;
        if (QDRESULT status = DeleteItem(fields, 1))
            return status;
    }
    FieldList.clear();
    FieldListBuilt = false;
    return CollectFields();
}

QDRESULT QDFormBody::CollectFields()
{
    QDRichText body;
    if (QDRESULT status = GetFormBody(&body))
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
    FieldListBuilt = true;
    return 0;
}

QDRESULT QDWritePlaceholder(QDNoteBody* note, const QDString& name, WORD datatype, WORD flags)
{
    switch (datatype) {
    case TYPE_NUMBER:
    case TYPE_NUMBER_RANGE: {
        const std::string value = NumberPlaceholder();
        return note->CreateItem(name, TYPE_NUMBER, value.data(), (DWORD)value.size(), flags, QDITEMOPTION_REPLACE,
                                nullptr);
    }
    case TYPE_TIME:
    case TYPE_TIME_RANGE: {
        const std::string value = TimePlaceholder();
        return note->CreateItem(name, TYPE_TIME, value.data(), (DWORD)value.size(), flags, QDITEMOPTION_REPLACE,
                                nullptr);
    }
    default:
        return note->CreateItem(name, 0, nullptr, 0, kItemPlaceholder, QDITEMOPTION_REPLACE, nullptr);
    }
}

QDRESULT QDFormBody::AddPlaceHolder(QDFormFieldBody* field)
{
    if (!field)
        return QDReport(QDERR_INVALID_PARAMETER);
    return QDWritePlaceholder(this, field->GetName(), field->GetDataType(), ITEM_SIGN);
}

QDRESULT QDFormBody::SyncFormFields()
{
    QDRESULT status = InitFormFieldObjectList();
    if (status != 0 && status != QDWARN_NOT_FOUND)
        return status;
    QDText names;
    for (const QDFormField& held : FieldList) {
        QDFormFieldBody* field = held.GetFormFieldBody();
        // A field is written as the platform must read it, its shared definition brought in,
        // before its name and placeholder describe it.
        if ((status = field->Validate()) != 0)
            return status;
        names << field->GetName();
        if ((status = AddPlaceHolder(field)) != 0)
            return status;
    }
    if (names.GetCount() == 0)
        return 0;
    return CreateItem(QDString("$Fields"), names, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr);
}

QDRESULT QDFormBody::FieldListFor(const QDFormFieldBody* field)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (!field)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (field->IsClosed())
        return QDReport(QDERR_NO_BODY);
    QDRESULT status = InitFormFieldObjectList();
    return status == QDWARN_NOT_FOUND ? 0 : status;
}

QDRESULT QDFormBody::AddFormField(QDFormFieldBody* field)
{
    if (QDRESULT status = FieldListFor(field))
        return status;
    // The field inserted into the rich text is found by the first build of the list already.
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
    if (!Opened || InitFormFieldObjectList())
        return 0;
    return (DWORD)FieldList.size();
}

QDFormFieldBody* QDFormBody::GetFormFieldAt(DWORD index)
{
    if (!Opened || InitFormFieldObjectList() || index >= FieldList.size())
        return nullptr;
    return FieldList[index].GetFormFieldBody();
}

QDRESULT QDFormBody::FindFormField(const QDString& name, QDFormFieldBody** found)
{
    *found = nullptr;
    QDRESULT status = InitFormFieldObjectList();
    if (status != 0)
        return status;
    for (const QDFormField& held : FieldList) {
        if (QDStringCompare(held.GetFormFieldBody()->GetName(), name, 2) == 0) {
            *found = held.GetFormFieldBody();
            return 0;
        }
    }
    return 0;
}

QDRESULT QDFormBody::GetFormFields(QDFormFieldArray* array, QDRTTYPE type)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (!array || !ISRTTYPE(type, QDRTTYPE_FORM_FIELD))
        return QDReport(QDERR_INVALID_PARAMETER);
    QDRESULT status = InitFormFieldObjectList();
    if (status != 0 && status != QDWARN_NOT_FOUND)
        return status;
    // The form owns the snapshot, so closing the form closes it.
    auto made = std::make_unique<QDFormFieldArrayBody>(this, type);
    if ((status = GetArrayList().AddObject(made.get())) != 0)
        return QDReport(status);
    QDFormFieldArrayBody* body = made.release();
    array->Assign(this, body);
    return body->GetCount() ? 0 : QDWARN_NOT_FOUND;
}

QDRESULT QDFormBody::GetFormField(const QDString& name, QDFormField* field)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (name.IsNull() || name.GetBufLength() == 0)
        return QDReport(QDERR_NULL_STRING);
    if (!field)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDFormFieldBody* found = nullptr;
    QDRESULT status = FindFormField(name, &found);
    if (status != 0)
        return QDReport(status == QDWARN_NOT_FOUND ? QDERR_NOT_FOUND : status);
    if (!found)
        return QDReport(QDERR_NOT_FOUND);
    *field = found;
    return 0;
}

int QDFormBody::HasFormField(const QDString& name)
{
    if (!Opened)
        QDThrow(QDERR_FORM_NOT_OPEN);
    QDFormFieldBody* found = nullptr;
    QDRESULT status = 0;
    {
        QDThrowAllErrorsScope quiet(0);
        status = FindFormField(name, &found);
    }
    if (status == QDWARN_NOT_FOUND)
        return FALSE;
    if (status != 0)
        QDThrow(status);
    return found != nullptr;
}

/* ---- The subforms a form shows ---- */

QDRESULT QDFormBody::AddSubform(const QDString& name)
{
    if (!Opened)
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

QDRESULT QDFormBody::RemoveSubform(const QDString& name)
{
    if (!Opened)
        return QDReport(QDERR_FORM_NOT_OPEN);
    if (name.IsNull() || name.GetBufLength() == 0)
        return QDReport(QDERR_NULL_STRING);
    const QDString item("$SubForms");
    QDText stored;
    if (QDRESULT status = GetItem(item, &stored))
        return status;
    DWORD index = 0;
    if (stored.FindEntry(name, &index) != 0)
        return QDWARN_NOT_FOUND;
    QDText list;
    for (DWORD i = 0; i < stored.GetCount(); ++i)
        if (i != index)
            list << QDString(stored[i]);
    stored = QDText();
    if (list.GetCount() == 0)
        return DeleteItem(item, 1);
    return CreateItem(item, list, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr);
}
