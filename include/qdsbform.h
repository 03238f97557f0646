/*
 * qdsbform.h: subforms and shared fields, the design notes forms pull in. Each has its handle, its
 * body and a note array whose subscript yields handles of its kind.
 */
#ifndef QDSBFORM_H
#define QDSBFORM_H

#include "qdform.h"

class QDAPI QDSubformBody : public QDNoteBody {
public:
    /* Over an open design note; 0xC000003D in *status when it is no subform. */
    QDSubformBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status);
    /* A new subform (note type 0x00020004): named, its design flags, an empty rich-text "$Body". */
    QDSubformBody(QDDatabaseBody* db, const QDString& name, QDRESULT* status);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSUBFORMBODY; }
    BOOL IsModified() override;
    QDRESULT Save(WORD flags) override;

    /* Set on a copy: the subform counts as modified until it is saved. */
    void SetModifiedMark(DWORD on) { ModifiedMark = on; }
    /* A field placed in the subform's rich text: its name joins "$Fields" and an empty item of
     * its data type stands for its value; 0xC0000025 for an empty name, 0xC0000041 when an item
     * of the name exists. */
    QDRESULT AddSubformField(const QDString& name, WORD datatype);

private:
    DWORD ModifiedMark = 0;
};

class QDAPI QDSubform : public QDNote {
public:
    QDSubform() = default;
    QDSubform(const QDSubform& other) : QDNote(other) {}
    QDSubform& operator=(const QDSubform& other);
    QDSubform& operator=(const QDNote& other);
    /* Throws 0xC000003D (always) for a body of another class; a null body empties the handle. */
    QDSubform& operator=(QDSubformBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSUBFORM; }
    void ValidateNoteType(const QDNote& other) const override;
    void ValidateNoteType(const QDNoteBody* body) const override;
    void ValidateNoteType(DWORD notetype) const override;
};

class QDAPI QDSubformArray : public QDNoteArray {
public:
    QDSubformArray() = default;
    explicit QDSubformArray(const QDDatabase& db) : QDNoteArray(db) {}

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSUBFORMARRAY; }
    QDSubform operator[](DWORD index) const;
};

class QDAPI QDSharedFieldBody : public QDNoteBody {
public:
    /* Over an open note of class 0x0400; 0xC000003D in *status for another class. */
    QDSharedFieldBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status);
    /* A new shared field (note type 0x00000400) from the field's definition: "$TITLE" and "$Fields"
     * the field's name, empty design flags and a rich-text "$Body" that holds the definition's
     * records; 0xC000001E for a field without a body. */
    QDSharedFieldBody(QDDatabaseBody* db, const QDFormField& field, QDRESULT* status);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSHAREDFIELDBODY; }
    /* While the new mark is set, a name another shared field of the database has is refused. */
    QDRESULT Save(WORD flags) override;

    void SetNewMark(DWORD on) { NewMark = on; }
    DWORD GetNewMark() const { return NewMark; }

private:
    DWORD NewMark = 0;
};

class QDAPI QDSharedField : public QDNote {
public:
    QDSharedField() = default;
    QDSharedField(const QDSharedField& other) : QDNote(other) {}
    QDSharedField& operator=(const QDSharedField& other);
    QDSharedField& operator=(const QDNote& other);
    /* Throws 0xC000003D (always) for a body of another class; a null body empties the handle. */
    QDSharedField& operator=(QDSharedFieldBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSHAREDFIELD; }
    /* The field definition the note holds in its "$Body": 0xC000001E for a handle without note,
     * 0xC000003B for a note that is not open, 0xD00000FD when the note holds no field. */
    QDRESULT GetField(QDFormField* field) const;
    void ValidateNoteType(const QDNote& other) const override;
    void ValidateNoteType(const QDNoteBody* body) const override;
    void ValidateNoteType(DWORD notetype) const override;
};

class QDAPI QDSharedFieldArray : public QDNoteArray {
public:
    QDSharedFieldArray() = default;
    explicit QDSharedFieldArray(const QDDatabase& db) : QDNoteArray(db) {}

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSHAREDFIELDARRAY; }
    QDSharedField operator[](DWORD index) const;
};

#endif
