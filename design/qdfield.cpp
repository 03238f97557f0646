/*
 * qdfield.cpp: form fields as definitions in memory: a name and a field type, with the item data
 * type the field's value takes.
 */
#include "qdform.h"

#include "pcnote.h"

QDFormFieldBody::QDFormFieldBody(const QDString& name, QDRTTYPE type) : Name(name), Type(type) {}

WORD QDFormFieldBody::GetDataType() const
{
    switch (Type.GetRTType()) {
    case QDRTTYPE_NUMBER_FIELD:
        return TYPE_NUMBER;
    case QDRTTYPE_DATETIME_FIELD:
        return TYPE_TIME;
    case QDRTTYPE_RICH_TEXT_FIELD:
        return TYPE_COMPOSITE;
    default:
        return TYPE_TEXT;
    }
}

QDFormField::QDFormField(const QDString& name, QDRTTYPE type) : QDHandle<QDFormFieldBody>(new QDFormFieldBody(name, type))
{
}

QDFormField& QDFormField::operator=(const QDFormField& other)
{
    QDHandle<QDFormFieldBody>::operator=(other);
    return *this;
}

QDFormField::~QDFormField() = default;

QDString QDFormField::GetName() const
{
    return BodyOrThrow()->GetName();
}

QDRTTYPE QDFormField::GetRTType() const
{
    return BodyOrThrow()->GetRTType();
}
