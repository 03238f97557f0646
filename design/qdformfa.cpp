/*
 * qdformfa.cpp: form-field arrays. The array walks the form body's list of field objects, which
 * the form keeps in document order; it does not read rich text itself and owns none of the fields.
 * Its rule: a position past the list is refused, never clamped.
 */
#include "qdformfa.h"

#include <new>

QDFormFieldArrayBody::QDFormFieldArrayBody(QDFormBody* form, QDRTTYPE type) : FieldType(type), FieldList(form)
{
    QDAssert(form != nullptr, "formbody", "qdformfa", __LINE__);
    Form = form;
    QDThrowIfError(Refresh());
}

QDFormFieldArrayBody::~QDFormFieldArrayBody()
{
    QDFormFieldArrayBody::Close();
}

QDRESULT QDFormFieldArrayBody::Close()
{
    if (!FieldList)
        return QDWARN_NOT_OPEN;
    Purge();
    Fields.reset();
    FieldList = nullptr;
    return 0;
}

void QDFormFieldArrayBody::Purge()
{
    if (!Fields)
        return;
    for (DWORD i = 0; i < Count; ++i) {
        QDBody::ReleaseReference(Fields[i]);
        Fields[i] = nullptr;
    }
    // The entries are given back: none may be handed out or released again.
    Count = 0;
}

void QDFormFieldArrayBody::ReallocArrayBuffer(DWORD n)
{
    if (n == Count && (n == 0) == !Fields)
        return;
    Fields.reset();
    if (n) {
        Fields.reset(new (std::nothrow) QDFormFieldBody*[n]());
        if (!Fields) {
            Count = 0;
            QDThrow(QDERR_NO_MEMORY);
        }
    }
    Count = n;
}

QDRESULT QDFormFieldArrayBody::Refresh()
{
    if (!FieldList)
        return QDReport(QDERR_NO_BODY);
    Purge();
    const DWORD n = FieldList->GetFormFieldCount();
    ReallocArrayBuffer(n);
    if (n == 0)
        return 0;
    DWORD k = 0;
    for (DWORD i = 0; i < n; ++i) {
        QDFormFieldBody* field = FieldList->GetFormFieldAt(i);
        if (field && field->IsType(FieldType)) {
            field->AddReference();
            Fields[k++] = field;
        }
    }
    if (k < Count) {
        std::unique_ptr<QDFormFieldBody*[]> kept;
        if (k) {
            kept.reset(new (std::nothrow) QDFormFieldBody*[k]);
            if (!kept) {
                for (DWORD i = 0; i < k; ++i)
                    QDBody::ReleaseReference(Fields[i]);
                Fields.reset();
                Count = 0;
                QDThrow(QDERR_NO_MEMORY);
            }
            std::copy(Fields.get(), Fields.get() + k, kept.get());
        }
        Fields = std::move(kept);
        Count = k;
    }
    return 0;
}

DWORD QDFormFieldArrayBody::GetCount() const
{
    if (!FieldList)
        QDThrow(QDERR_NO_BODY);
    return Count;
}

QDFormField QDFormFieldArrayBody::operator[](DWORD index) const
{
    if (!FieldList)
        QDThrow(QDERR_NO_BODY);
    if (!Fields || index >= Count)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    return QDFormField(Fields[index]);
}

/* ---- the handle ---- */

QDFormFieldArray::QDFormFieldArray(const QDFormFieldArray& other)
    : QDHandle<QDFormFieldArrayBody>(other), Form(other.Form)
{
}

QDFormFieldArray& QDFormFieldArray::operator=(const QDFormFieldArray& other)
{
    if (this != &other) {
        QDHandle<QDFormFieldArrayBody>::operator=(other);
        Form = other.Form;
    }
    return *this;
}

QDFormFieldArray::~QDFormFieldArray()
{
    Form = QDForm();
}

void QDFormFieldArray::Assign(QDFormBody* form, QDFormFieldArrayBody* body)
{
    QDAssert(form != nullptr && body != nullptr, "formb && fieldb", "qdformfa", __LINE__);
    QDHandle<QDFormFieldArrayBody>::operator=(body);
    Form = form;
}

DWORD QDFormFieldArray::GetCount() const
{
    return ForwardValue([](QDFormFieldArrayBody* array) { return array->GetCount(); });
}

QDFormField QDFormFieldArray::operator[](DWORD index) const
{
    return ForwardValue([&](QDFormFieldArrayBody* array) { return (*array)[index]; });
}
