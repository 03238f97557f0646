/*
 * qdoleobj.h: OLE object information items. An "$OLEOBJINFO" item of type TYPE_COMPOSITE describes
 * one embedded object of a note: an information record and four strings, the first of them the
 * name of the attachment that holds the object's data.
 */
#ifndef QDOLEOBJ_H
#define QDOLEOBJ_H

#include "qditem.h"
#include "qditemar.h"
#include "qdstring.h"
#include "pcole.h"

class QDExtendableFile;

/* The item name of OLE object information items. */
#define QDOLEOBJECT_ITEM_NAME "$OLEOBJINFO"

/* A 16-byte OLE class id, copied as bytes. */
struct QDOLEGUID {
    BYTE Data[16];
};

/* The object's presentation format: one byte, whose values the rich-text layer checks. */
enum QDOLECLIPBOARDFORMAT : BYTE { QDOLECLIPBOARDFORMAT_NONE = 0 };

/* Whether an item value can be read as OLE object information: composite, the signature of the
 * record, and room in the value for the record and every string length it counts. */
QDAPI BOOL IsOLEObjectValue(WORD datatype, BLOCKID value, DWORD length);
/* The same test on a value in memory: `data` holds the bytes behind the type word of a value
 * `length` bytes long (type word included). */
QDAPI BOOL IsOLEObjectData(WORD datatype, const void* data, DWORD length);

class QDAPI QDOLEObjectBody : public QDItemBody {
public:
    /* Reads the record and the strings; throws 0xC0000024 when the stored lengths run past the value. */
    QDOLEObjectBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value, DWORD length);
    ~QDOLEObjectBody() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDOLEOBJECTBODY; }
    const char* GetClassName() const override { return "QDOLEObjectBody"; }
    /* Writes the record and strings back as the item's new value when changed; the name is not used.
     * The first save makes the user type unique within the note. */
    QD_NODISCARD QDRESULT Save(const char* name = nullptr) override;

    QDString GetAttachmentName() const { return AttachmentName; }
    QDString GetOLEUserType() const { return UserType; }
    QDString GetFieldName() const { return FieldName; }
    QDString GetFullTextIndexObjectName() const { return IndexObjectName; }
    QD_NODISCARD QDRESULT SetOLEUserType(const QDString& usertype);
    QD_NODISCARD QDRESULT SetFieldName(const QDString& fieldname);
    QD_NODISCARD QDRESULT SetFullTextIndexObjectName(const QDString& name);
    QDOLECLIPBOARDFORMAT GetOLEClipboardFormat() const { return (QDOLECLIPBOARDFORMAT)(Record.ClipboardFormat & 0xFF); }
    DWORD GetOleObjectFlags() const { return Record.Flags; }
    QD_NODISCARD QDRESULT SetOneFlag(int on, DWORD mask);
    QD_NODISCARD QDRESULT GetOLEClassID(QDOLEGUID* out) const;
    QD_NODISCARD QDRESULT SetOLEClassID(const QDOLEGUID* id);
    /* From the record: a field name set since the last save counts from the next one. */
    BOOL IsInRichText() const { return Record.FieldNameLength != 0; }
    /* Gives *usertype a value no other OLE object of the note has: the text, or the text with the
     * lowest free decimal suffix. 0xC0000048 when the item is in no note. */
    QD_NODISCARD QDRESULT MakeUserTypeUnique(QDString* usertype);
    /* Makes this body a copy of the source's for another field and attachment. */
    QD_NODISCARD QDRESULT CopyOleObjectBody(QDOLEObjectBody* source, const QDString& fieldname, const QDString& attachmentname);
    const CDOLEOBJ_INFO& GetRecord() const { return Record; }

    /* The object's stored data is not reached by this library: 0xC0000007, and 0xC0000004 for the
     * extendable file (thrown under throw-all-errors). */
    QD_NODISCARD QDRESULT GetOLEIStorage(DWORD mode, void** out);
    QD_NODISCARD QDRESULT GetOLEILockBytes(void** out);
    QD_NODISCARD QDRESULT CopyIStorage(QDOLEObjectBody* source);
    QD_NODISCARD QDRESULT Detach(const QDString& path, int flags);
    QD_NODISCARD QDRESULT GetExtendableFile(QDExtendableFile* out);

private:
    CDOLEOBJ_INFO Record;
    QDString AttachmentName;
    QDString UserType;
    QDString FieldName;
    QDString IndexObjectName;
    BOOL UserTypeMadeUnique;
};

class QDAPI QDOLEObject : public QDItem {
public:
    QDOLEObject() = default;
    /* Shares the item's body; throws 0xC0000042 unless the item is an OLE object (or a plain item
     * handle over no body or an OLE object body). */
    QDOLEObject(const QDItem& item);
    QDOLEObject(const QDOLEObject& other) : QDItem(other) {}
    QDOLEObject& operator=(const QDItem& item);
    QDOLEObject& operator=(const QDOLEObject& other);
    ~QDOLEObject() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDOLEOBJECT; }

    /* Each throws 0xC000001E without a body. */
    QDString GetAttachmentName() const;
    QDString GetOLEUserType() const;
    QD_NODISCARD QDRESULT SetOLEUserType(const QDString& usertype);
    QDString GetFieldName() const;
    QD_NODISCARD QDRESULT SetFieldName(const QDString& fieldname);
    QDOLECLIPBOARDFORMAT GetOLEClipboardFormat() const;
    QD_NODISCARD QDRESULT GetOLEClassID(QDOLEGUID* out) const;
    QD_NODISCARD QDRESULT SetOLEClassID(const QDOLEGUID* id);
    BOOL IsInRichText() const;
    QD_NODISCARD QDRESULT SetScriptedFlag(int on);
    BOOL GetScriptedFlag() const;
    QD_NODISCARD QDRESULT SetRunReadOnlyFlag(int on);
    BOOL GetRunReadOnlyFlag() const;
    QD_NODISCARD QDRESULT SetIsOLEControlFlag(int on);
    BOOL GetIsOLEControlFlag() const;
    QD_NODISCARD QDRESULT SetFitToWindowFlag(int on);
    BOOL GetFitToWindowFlag() const;
    QD_NODISCARD QDRESULT SetFitBelowFieldsFlag(int on);
    BOOL GetFitBelowFieldsFlag() const;
    QD_NODISCARD QDRESULT SetUpdateFromDocumentFlag(int on);
    BOOL GetUpdateFromDocumentFlag() const;
    QD_NODISCARD QDRESULT SetIncludeRichTextFlag(int on);
    BOOL GetIncludeRichTextFlag() const;
    QD_NODISCARD QDRESULT GetOLEIStorage(DWORD mode, void** out);
    QD_NODISCARD QDRESULT GetOLEILockBytes(void** out);
    QD_NODISCARD QDRESULT Detach(const QDString& path);

    QDOLEObjectBody* GetOLEObjectBody() const { return static_cast<QDOLEObjectBody*>(body()); }

private:
    static void CheckClass(const QDItem& item);
    QDOLEObjectBody* Body() const;
    QD_NODISCARD QDRESULT SetFlag(int on, DWORD mask);
    BOOL HasFlag(DWORD mask) const;
};

/* The item array that lists a note's OLE objects. */
class QDAPI QDOLEObjectArray : public QDItemArray {
public:
    QDOLEObjectArray() = default;
    QDOLEObjectArray(const QDOLEObjectArray& other) : QDItemArray(other) {}
    QDOLEObjectArray& operator=(const QDOLEObjectArray& other)
    {
        QDItemArray::operator=(other);
        return *this;
    }

    QDCLASSID GetClassID() const override { return QDCLASSID_QDOLEOBJECTARRAY; }
    /* The OLE object at the position; throws as the item array does. */
    QDOLEObject operator[](DWORD index) const { return QDOLEObject(QDItemArray::operator[](index)); }
};

#endif
