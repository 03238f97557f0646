/*
 * qdform.h: form design notes. QDForm is the handle on a note of design type form; QDFormBody the
 * body of an open one; QDFormArray a note array whose subscript yields forms.
 */
#ifndef QDFORM_H
#define QDFORM_H

#include <vector>

#include "qdnote.h"
#include "qdrtext.h"
#include "qdrtobj.h"
#include "qdrttype.h"

/* Replaces every "$TITLE" item of the open note with the name (aliases after "|"). */
QDAPI QDRESULT QDWriteDesignTitle(QDNoteBody* body, const QDString& name);

/* Field flags the rich text reads: the kind bits, and the mark of a reference to a shared field. */
#define QDFIELDFLAG_AUTHORS 0x0001u
#define QDFIELDFLAG_NAMES 0x0004u
#define QDFIELDFLAG_READERS 0x0010u
#define QDFIELDFLAG_KEYWORDS 0x0200u
#define QDFIELDFLAG_SHARED 0x0800u
/* The longest field name, in bytes. */
#define QDFIELD_MAX_NAME 32u

class QDSharedField;

/*
 * One form field in rich text: its field record (the older record form is upgraded when read),
 * the extended record that stands right before it when it has one, its font and, for a reference
 * to a shared field, the shared-field note of the database. A field made by name stands in no
 * rich text until it is inserted.
 */
class QDAPI QDFormFieldBody : public QDRTElementBody {
public:
    /* Over a stored field record; `extension` is the extended record met right before it (it may
     * be empty). A flagged field whose shared field the database lacks becomes a local field. */
    QDFormFieldBody(WORD signature, WORD pool, DWORD offset, DWORD length, const QDRichText& richText,
                    const QDFontTable& fonts, QDRTTYPE type, QDRTObject* extension);
    /* A new field: 0xC0000019 for a type that is no field type, 0xC0000025 for an empty name and
     * the status of ValidateFieldName, all thrown. */
    QDFormFieldBody(const QDString& name, QDRTTYPE type);
    /* A field of the type without a record, which a copy fills. */
    explicit QDFormFieldBody(QDRTTYPE type);
    ~QDFormFieldBody() override;

    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORMFIELDBODY; }
    QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    /* Leaves the form's field list and the container. */
    QDRESULT DeleteThis() override;
    QDRESULT SetFontStyle(const QDRTCursor& start, const QDRTCursor& end, const QDFontStyle& style,
                          DWORD mask) override;
    QDRESULT SetFontStyle(const QDRTCursor& cursor, const QDFontStyle& style) override;
    /* The extended record and the field record. */
    DWORD GetSize() const override;
    QDRESULT ResetFonts(const QDRichText& target) override;
    /* Writes the extended record, then the field record with the font's current id. */
    QDRESULT Update(DWORD offset, QDRichTextBody* item, DWORD* next) override;
    virtual QDRESULT SetFontStyle(const QDFontStyle& style);

    /* Read failures are thrown. */
    QDString GetName() const;
    WORD GetDataType() const;
    WORD GetFieldFlags() const;
    QDRESULT GetFontStyle(QDFontStyle* style) const;

    /* Bound to a shared field of the database. */
    int IsShared() const { return SharedMark != 0; }
    /* The shared-field note the field is bound to (empty when unbound or not yet resolved). */
    const QDNote& GetSharedFieldNote() const { return SharedField; }
    /* Binds the field to the shared field (0xC000001E for an empty handle). */
    QDRESULT SetSharedField(const QDSharedField& shared);
    /* A shared field becomes a local definition of its own: the shared field's definition is
     * copied in under this field's name and place. */
    QDRESULT Unshare();

    void SetExtendedField(QDRTObject* extension);
    const QDRTObject& GetExtendedField() const { return Extended; }

    /* At most 32 bytes (0xC000001A); a letter, then letters, digits, "$", "." or "_" (0xC0000081). */
    static QDRESULT ValidateFieldName(const QDString& name);

private:
    QDRESULT ReadFixed(CDFIELDHEADER* header) const;
    QDRESULT WriteFlags(WORD flags);
    /* The shared-field note named like this field in the database of the rich text's note. */
    void ResolveShared(const QDRichText& richText);

    LONG SharedMark;
    QDNote SharedField;
    QDFontStyle FontStyle;
    QDRTObject Extended;
};

/* The handle of a form field. */
class QDAPI QDFormField : public QDRTElement {
public:
    QDFormField() = default;
    /* A new free field of that name and field type (see QDFormFieldBody). */
    QDFormField(const QDString& name, QDRTTYPE type);
    QDFormField(QDFormFieldBody* body);
    QDFormField(const QDFormField& other) : QDRTElement(other) {}
    /* A handle on an existing field object (0xC0000021 for another kind, thrown). */
    QDFormField(const QDRTObject& object);
    QDFormField& operator=(const QDFormField& other);
    QDFormField& operator=(const QDRTObject& other);
    QDFormField& operator=(QDFormFieldBody* body);
    ~QDFormField();

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORMFIELD; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    QDFormFieldBody* GetFormFieldBody() const;
    /* These throw 0xC000001E without a body. */
    QDString GetName() const;
    QDRTTYPE GetRTType() const;
    int IsShared() const;
    /* 0xC000001E without a body. */
    QDRESULT Unshare();
    QDRESULT SetSharedField(const QDSharedField& shared);
};

class QDAPI QDFormBody : public QDNoteBody {
public:
    /* Over an open design note; 0xC000003D in *status when it is no form. */
    QDFormBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status);
    /* A new form (note type 0x00010004) named in memory; 0xC0000025 for an empty name. */
    QDFormBody(QDDatabaseBody* db, const QDString& name, QDRESULT* status);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORMBODY; }
    QDRESULT Close() override;

    /* The form's field objects, gathered from its "$Body" rich text when first needed; the list
     * refers to the bodies of the rich text and changes nothing in it. 0xC000007C for a form that
     * is not open, 0xC0000019 for a null field, 0xC000001E for a closed one. */
    QDRESULT AddFormField(QDFormFieldBody* field);
    QDRESULT RemoveFormField(QDFormFieldBody* field);
    DWORD GetFormFieldCount();
    QDFormFieldBody* GetFormFieldAt(DWORD index);
    /* Appends the name to "$SubForms" (made when missing): 0xC000007C, 0xC0000025 for an empty
     * name, 0xC0000041 for a name already listed. */
    QDRESULT AddSubform(const QDString& name);

private:
    QDRESULT BuildFieldList();
    /* The checks of adding or removing a field, then the list built: 0 when both may go on. */
    QDRESULT FieldListFor(const QDFormFieldBody* field);

    bool FieldListBuilt = false;
    std::vector<QDFormField> FieldList;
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
