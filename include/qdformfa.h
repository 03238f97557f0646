/*
 * qdformfa.h: form-field arrays, a snapshot in document order of the fields of one open form whose
 * rich-text type is a given field type or lies below it.
 */
#ifndef QDFORMFA_H
#define QDFORMFA_H

#include <memory>

#include "qdform.h"

class QDAPI QDFormFieldArrayBody : public QDBody {
public:
    /* Takes the snapshot at once. */
    QDFormFieldArrayBody(QDFormBody* form, QDRTTYPE type);
    ~QDFormFieldArrayBody() override;
    QDFormFieldArrayBody(const QDFormFieldArrayBody&) = delete;
    QDFormFieldArrayBody& operator=(const QDFormFieldArrayBody&) = delete;

    /* The warning 0xD00000FF when closed already; the count keeps its value. */
    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORMFIELDARRAYBODY; }

    /* A new snapshot of the form's fields (0xC000001E once closed). Each field in it holds one
     * reference for the array. */
    QD_NODISCARD QDRESULT Refresh();
    /* Gives back the references the snapshot holds. */
    void Purge();
    void ReallocArrayBuffer(DWORD n);

    /* Both throw 0xC000001E once closed, whatever throw-all-errors says: a count cannot carry a
     * status. The subscript throws 0xC000001B beyond the count. */
    DWORD GetCount() const;
    QDFormField operator[](DWORD index) const;

private:
    std::unique_ptr<QDFormFieldBody*[]> Fields;
    DWORD Count = 0;
    QDRTTYPE FieldType;
    QDForm Form;
    /* The form body the snapshot is taken from; null once closed. */
    QDFormBody* FieldList;
};

class QDAPI QDFormFieldArray : public QDHandle<QDFormFieldArrayBody> {
public:
    QDFormFieldArray() = default;
    QDFormFieldArray(const QDFormFieldArray& other);
    QDFormFieldArray& operator=(const QDFormFieldArray& other);
    ~QDFormFieldArray();

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORMFIELDARRAY; }
    /* Binds the body and keeps the form alive while the handle holds it. */
    void Assign(QDFormBody* form, QDFormFieldArrayBody* body);
    /* Both throw 0xC000001E without a body. */
    DWORD GetCount() const;
    QDFormField operator[](DWORD index) const;

private:
    QDForm Form;
};

#endif
