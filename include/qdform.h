/*
 * qdform.h: form design notes. QDForm is the handle on a note of design type form; QDFormBody the
 * body of an open one; QDFormArray a note array whose subscript yields forms.
 */
#ifndef QDFORM_H
#define QDFORM_H

#include "qdnote.h"
#include "qdrttype.h"

/* Replaces every "$TITLE" item of the open note with the name (aliases after "|"). */
QDAPI QDRESULT QDWriteDesignTitle(QDNoteBody* body, const QDString& name);

/* The definition of one field: its name and field type (QDRTTYPE_FORM_FIELD or a type below it). */
class QDAPI QDFormFieldBody : public QDBody {
public:
    QDFormFieldBody(const QDString& name, QDRTTYPE type);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORMFIELDBODY; }
    const QDString& GetName() const { return Name; }
    QDRTTYPE GetRTType() const { return Type.GetRTType(); }
    /* The item data type of the field's value: number, time, rich text or text. */
    WORD GetDataType() const;

private:
    QDString Name;
    QDRichTextType Type;
};

class QDAPI QDFormField : public QDHandle<QDFormFieldBody> {
public:
    QDFormField() = default;
    /* A new field of that name and field type, attached to no form. */
    QDFormField(const QDString& name, QDRTTYPE type);
    QDFormField(const QDFormField& other) : QDHandle<QDFormFieldBody>(other) {}
    QDFormField& operator=(const QDFormField& other);
    ~QDFormField();

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORMFIELD; }
    QDFormFieldBody* GetFormFieldBody() const { return body(); }
    /* Both throw 0xC000001E without a body. */
    QDString GetName() const;
    QDRTTYPE GetRTType() const;
};

class QDAPI QDFormBody : public QDNoteBody {
public:
    /* Over an open design note; 0xC000003D in *status when it is no form. */
    QDFormBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status);
    /* A new form (note type 0x00010004) named in memory; 0xC0000025 for an empty name. */
    QDFormBody(QDDatabaseBody* db, const QDString& name, QDRESULT* status);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORMBODY; }

    /* Adds the subform name to the form's text list "$SubForms" (made when missing): 0xC000007C
     * when the form is not open, 0xC0000025 for an empty name, 0xC0000041 for a listed one. */
    QDRESULT AddSubform(const QDString& name);
};

class QDAPI QDForm : public QDNote {
public:
    QDForm() = default;
    QDForm(const QDForm& other);
    QDForm& operator=(const QDForm& other);
    QDForm& operator=(const QDNote& other);
    /* Throws 0xC000003D (always) for a body of another class; a null body empties the handle. */
    QDForm& operator=(QDFormBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORM; }
    void ValidateNoteType(const QDNote& other) const override;
    void ValidateNoteType(const QDNoteBody* body) const override;
    void ValidateNoteType(DWORD notetype) const override;
};

class QDAPI QDFormArray : public QDNoteArray {
public:
    QDFormArray() = default;
    explicit QDFormArray(const QDDatabase& db) : QDNoteArray(db) {}

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORMARRAY; }
    /* The form at the position; 0xC000003D for a note that is no form. */
    QDForm operator[](DWORD index) const;
};

/*
 * The checks every design handle shares. A body must be of the handle's body class; a handle to
 * copy must be of the handle's own class or a plain note. The latter answers the note type to test
 * with the handle's own type check (0 when there is nothing to test: unbound, or closed database).
 */
QDAPI void QDCheckDesignBody(const QDNoteBody* body, QDCLASSID bodyclass);
QDAPI DWORD QDCheckDesignHandle(const QDNote& other, QDCLASSID own, QDCLASSID bodyclass);

#endif
