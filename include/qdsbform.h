/*
 * qdsbform.h: subforms and shared fields, the design notes forms pull in. Each has its handle, its
 * body and a note array whose subscript yields handles of its kind.
 */
#ifndef QDSBFORM_H
#define QDSBFORM_H

#include "qdform.h"

/*
 * The body of an open subform. Its name, alias, "$Info" record and design flags are held here and
 * written back by Save; its fields' items, "$Fields" and "$Body" live in the note.
 */
class QDAPI QDSubformBody : public QDNoteBody {
public:
    /* Over an open design note; 0xC000003D in *status when it is no subform. */
    QDSubformBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status);
    /* A new subform (note type 0x00020004): named, its design flags, an empty rich-text "$Body";
     * "$TITLE" and "$Info" are written by the first Save. */
    QDSubformBody(QDDatabaseBody* db, const QDString& name, QDRESULT* status);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSUBFORMBODY; }
    QDRESULT Close() override;
    /* Throw 0xC000003B when the note is not open. */
    QDString GetAlias() override;
    QDString GetName() override;
    BOOL IsModified() override;
    /* 0xD0000100 (never thrown) when the body is open already. */
    QD_NODISCARD QDRESULT Open(DWORD flags) override;
    /* "$TITLE" every time, "$Flags" and "$Info" when changed, then the note; 0xC0000088 without a
     * usable name. */
    QD_NODISCARD QDRESULT Save(WORD flags) override;
    QD_NODISCARD QDRESULT InitSubformBody();

    /* 0xC000003B, 0xC0000025 for an empty name, 0xC000008D when name and alias reach 130 bytes,
     * 0xC0000019 for a name that splits into nothing. Pieces after the first become aliases. */
    QD_NODISCARD QDRESULT SetName(const QDString& name);
    QD_NODISCARD QDRESULT SetAlias(const QDString& alias);

    void SetIncludeInSubformDialog(int on) { Flags.SetFormFlag(0x0001, on); }
    void SetIncludeInNewFormDialog(int on) { Flags.SetFormFlag(0x0010, on); }
    void SetHideFromR3Users(int on) { Flags.SetFormFlag(0x0040, on); }
    int GetIncludeInSubformDialog() const { return (Flags.FormFlags & 0x0001) ? 1 : 0; }
    int GetIncludeInNewFormDialog() const { return (Flags.FormFlags & 0x0010) ? 1 : 0; }
    int GetHideFromR3Users() const { return (Flags.FormFlags & 0x0040) ? 1 : 0; }

    /* Set on a copy: the subform counts as modified until it is saved. */
    void SetModifiedMark(DWORD on) { ModifiedMark = on; }
    /* A field placed in the subform's rich text: its name joins "$Fields" and an empty item of
     * its data type stands for its value; 0xC0000025 for an empty name, 0xC0000041 when an item
     * of the name exists. */
    QD_NODISCARD QDRESULT AddSubformField(const QDString& name, WORD datatype);
    /* Takes the name out of "$Fields" and deletes its items; 0xD00000FD when it is not listed. */
    QD_NODISCARD QDRESULT RemoveSubformField(const QDString& name);
    /* The first field of the name in "$Body" (0xD00000FD, the handle emptied, when none). */
    QD_NODISCARD QDRESULT GetSubformField(const QDString& name, QDFormField* field);
    /* The "$Body" rich text, made empty when the note has none. */
    QD_NODISCARD QDRESULT GetSubformBody(QDRichText* body);

private:
    QDString Alias;
    QDString Name;
    CDFORMINFO Info{};
    QDDesignFlags Flags;
    BOOL TitleChanged = FALSE;
    BOOL InfoChanged = FALSE;
    BOOL Opened = FALSE;
    DWORD ModifiedMark = 0;
};

/*
 * The handle of a subform: value accessors throw 0xC000001E (unbound) or 0xC000003B (not open),
 * status operations return them.
 */
class QDAPI QDSubform : public QDNote {
public:
    QDSubform() = default;
    QDSubform(const QDSubform& other) : QDNote(other) {}
    /* Throws 0xC000003D for a handle of another design class or a body that is no subform body. */
    QDSubform(const QDNote& other);
    /* Bound to the note, not opened; a note that is no subform throws 0xC000003D. */
    QDSubform(QDDatabaseBody* db, DWORD noteid);
    QDSubform& operator=(const QDSubform& other);
    QDSubform& operator=(const QDNote& other);
    /* Throws 0xC000003D (always) for a body of another class; a null body empties the handle. */
    QDSubform& operator=(QDSubformBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSUBFORM; }
    void ValidateNoteType(const QDNote& other) const override;
    void ValidateNoteType(const QDNoteBody* body) const override;
    void ValidateNoteType(DWORD notetype) const override;

    QDString GetName() const;
    QDString GetAlias() const;
    int GetIncludeInSubformDialog() const;
    int GetIncludeInNewFormDialog() const;
    int GetHideFromR3Users() const;
    void SetIncludeInSubformDialog(int on) const;
    void SetIncludeInNewFormDialog(int on) const;
    void SetHideFromR3Users(int on) const;
    QD_NODISCARD QDRESULT SetName(const QDString& name) const;
    QD_NODISCARD QDRESULT SetAlias(const QDString& alias) const;
    QD_NODISCARD QDRESULT GetSubformField(const QDString& name, QDFormField* field) const;
    QD_NODISCARD QDRESULT GetSubformBody(QDRichText* body) const;

private:
    QDSubformBody* Checked() const;
    QD_NODISCARD QDRESULT Status() const;
};

class QDAPI QDSubformArray : public QDNoteArray {
public:
    QDSubformArray() = default;
    explicit QDSubformArray(const QDDatabase& db) : QDNoteArray(db) {}

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSUBFORMARRAY; }
    QDSubform operator[](DWORD index) const;
};

/*
 * The body of an open shared-field note: the definition is the first form field of its "$Body",
 * bound (and marked shared, pointing back to this note) whenever the note is open.
 */
class QDAPI QDSharedFieldBody : public QDNoteBody {
public:
    /* Over an open note of class 0x0400: 0xC000003D for another class, else the status of
     * InitializeField. */
    QDSharedFieldBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status);
    /* A new shared field (note type 0x00000400) from the field's definition: "$TITLE", "$Info",
     * empty design flags, the placeholder item, "$Fields" the field's name and a rich-text "$Body"
     * that holds the definition's records; 0xC000001E for a field without a body, before any note
     * is made. */
    QDSharedFieldBody(QDDatabaseBody* db, const QDFormField& field, QDRESULT* status);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSHAREDFIELDBODY; }
    QDRESULT Close() override;
    /* The definition bound again; 0xD0000100 when the note was open already. */
    QD_NODISCARD QDRESULT Open(DWORD flags) override;
    /* While the new mark is set, a name another shared field of the database has is refused. */
    QD_NODISCARD QDRESULT Save(WORD flags) override;

    void InitBody();
    /* Binds the definition: 0xC000003B, 0xC000001E when "$Body" holds no field. */
    QD_NODISCARD QDRESULT InitializeField();
    /* The item that stands for the field's value, replacing one of its name. */
    QD_NODISCARD QDRESULT AddPlaceHolder(QDFormFieldBody* field);
    /* "$TITLE", "$Fields" and the placeholder follow the definition's name (nothing written while
     * they agree). */
    QD_NODISCARD QDRESULT SyncName();
    /* 0xC000003B, 0xC000001E without a definition; else the handle shares it. */
    QD_NODISCARD QDRESULT GetField(QDFormField* field) const;

    void SetNewMark(DWORD on) { NewMark = on; }
    DWORD GetNewMark() const { return NewMark; }

private:
    DWORD NewMark = 0;
    QDFormField Definition;
};

class QDAPI QDSharedField : public QDNote {
public:
    QDSharedField() = default;
    QDSharedField(const QDSharedField& other) : QDNote(other) {}
    /* Bound to the note, not opened; a note that is no shared field throws 0xC000003D. */
    QDSharedField(QDDatabaseBody* db, DWORD noteid);
    QDSharedField& operator=(const QDSharedField& other);
    QDSharedField& operator=(const QDNote& other);
    /* Throws 0xC000003D (always) for a body of another class; a null body empties the handle. */
    QDSharedField& operator=(QDSharedFieldBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSHAREDFIELD; }
    /* The body's Open, or the note opened with its definition bound. */
    QD_NODISCARD QDRESULT Open(DWORD flags = 0) override;
    QD_NODISCARD QDRESULT CreateSharedFieldNoteBody(DWORD flags);
    /* The field definition the note holds in its "$Body": 0xC000001E for a handle without note,
     * 0xC000003B for a note that is not open, 0xC000001E when the note holds no field. */
    QD_NODISCARD QDRESULT GetField(QDFormField* field) const;
    /* 0xC000001E, 0xC000003B, else the body's SyncName. */
    QD_NODISCARD QDRESULT SyncName() const;
    /* Renames the definition as a field of the form would be renamed (0xC000008F for a name
     * another shared field of the database has); the note's title, "$Fields" and placeholder
     * follow. 0xC000003B for a note that is not open. */
    QD_NODISCARD QDRESULT SetName(const QDString& name) const;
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
