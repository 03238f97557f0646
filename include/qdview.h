/*
 * qdview.h: view and folder design notes. QDViewFolder is the handle, QDViewFolderBody the body of
 * an open view or folder design, QDViewFolderArray a note array whose subscript yields them.
 */
#ifndef QDVIEW_H
#define QDVIEW_H

#include <string>

#include "qdnote.h"

/* Open the design without its collection. */
#define QDVFOPENFLAGS_DESIGN_ONLY 0x00020000u
/* Body flag: do not read the design when the body is made. */
#define QDVFBODY_NO_DESIGN_READ 0x00040000u

/* Who sees a new view or folder: everyone, or its creator alone. */
enum QDVFSHARINGOPTION : BYTE { QDVFSHARINGOPTION_SHARED = 0, QDVFSHARINGOPTION_PRIVATE = 1 };

class QDAPI QDViewFolderBody : public QDNoteBody {
public:
    /* Over an open note of class 8 and design type 14 (else 0xC000003D in *status); the design
     * kind is read from the note unless it is given or flags hold QDVFBODY_NO_DESIGN_READ. */
    QDViewFolderBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status, QDVFTYPE type, DWORD flags);
    ~QDViewFolderBody() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDVIEWFOLDERBODY; }
    /* A folder marked for deletion goes with the folder deletion of the platform. */
    QDRESULT Close() override;

    /* Turns a folder design in memory into a view (flags "F" and "3" off, "$Name" gone). */
    QDRESULT ChangeFolderToView();
    /* Sets "$TITLE" (aliases after "|"). */
    QDRESULT SetName(const QDString& name);
    /* Reads the design kind from the note's "$Flags". */
    QDRESULT ReadDesign();
    QDVFTYPE GetVFType() const { return VFType; }

private:
    /* The first entry of "$Flags" ("" without the item). */
    QDRESULT ReadFlags(std::string* flags);

    QDVFTYPE VFType;
};

class QDAPI QDViewFolder : public QDNote {
public:
    QDViewFolder() = default;
    QDViewFolder(const QDViewFolder& other) : QDNote(other) {}
    QDViewFolder& operator=(const QDViewFolder& other);
    QDViewFolder& operator=(const QDNote& other);
    QDViewFolder& operator=(QDViewFolderBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDVIEWFOLDER; }
    /* 0 opens with the defaults; QDVFOPENFLAGS_DESIGN_ONLY the design without the collection. */
    QDRESULT Open(DWORD flags = 0) override;
    void ValidateNoteType(const QDNote& other) const override;
    void ValidateNoteType(const QDNoteBody* body) const override;
    void ValidateNoteType(DWORD notetype) const override;

    /* Each opens the design first when the handle has no body; throws its failure. */
    BOOL IsView();
    BOOL IsFolder();
    QDRESULT SetName(const QDString& name);
    /* The view body, or 0xC000001E / 0xC000003B thrown. */
    QDViewFolderBody* GetViewFolderBody() const;

private:
    QDVFTYPE DesignKind();
};

class QDAPI QDViewFolderArray : public QDNoteArray {
public:
    QDViewFolderArray() = default;
    explicit QDViewFolderArray(const QDDatabase& db) : QDNoteArray(db) {}

    QDCLASSID GetClassID() const override { return QDCLASSID_QDVIEWFOLDERARRAY; }
    QDViewFolder operator[](DWORD index) const;
};

#endif
