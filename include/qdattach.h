/*
 * qdattach.h: file attachments. A "$FILE" item of type TYPE_OBJECT describes a file (name, size,
 * dates, attributes) whose bytes live in a storage object of the note's database.
 */
#ifndef QDATTACH_H
#define QDATTACH_H

#include "qddb.h"
#include "qddtime.h"
#include "qditem.h"
#include "qditemar.h"
#include "qdstring.h"
#include "pcattach.h"

/* The kind of host a file came from: the host-type bits of the file object header, passed through
 * unchanged. */
enum QDATTACHMENTTYPE : WORD { QDATTACHMENTTYPE_UNKNOWN = 0x0000 };

/* The item name of file attachments. */
#define QDATTACHMENT_ITEM_NAME "$FILE"

/* Whether an item value is a file attachment: type TYPE_OBJECT, long enough for the type word and a
 * file object header, and an object descriptor of the file kind. */
QDAPI BOOL IsAttachmentValue(WORD datatype, BLOCKID value, DWORD length);

class QDAPI QDAttachmentBody : public QDItemBody {
public:
    QDAttachmentBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value, DWORD length);
    ~QDAttachmentBody() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDATTACHMENTBODY; }
    /* Empties the name and path, then closes the item body. */
    QDRESULT Close() override;

    /* These throw 0xC000001E when the body is not open and 0xC0000024 when its value is damaged. */
    BOOL IsSigned() const;
    BOOL IsInRichText() const;
    BOOL IsFileReadOnly() const;
    BOOL IsFilePrivate() const;
    BOOL IsCompressed() const;
    DWORD GetFileSize() const;
    QDATTACHMENTTYPE GetAttachmentType() const;
    QDString GetAttachmentName() const;
    QDString GetFilepath() const;
    QDDatetime GetAttachmentCreated() const;
    QDDatetime GetFileLastModified() const;

    QDStorageElement GetStorageElement() const;
    QD_NODISCARD QDRESULT ReadData(DWORD offset, DWORD length, char* buffer);
    /* A new platform block holding the range; the caller frees it with PcMemFree. */
    QD_NODISCARD QDRESULT ReadData(DWORD offset, DWORD length, MEMHANDLE* handle);
    QD_NODISCARD QDRESULT WriteData(DWORD offset, DWORD length, const char* buffer);
    /* From the caller's block, which stays the caller's. */
    QD_NODISCARD QDRESULT WriteData(DWORD offset, DWORD length, MEMHANDLE handle);
    /* Rewrites the name inside the note's copy of the value (stored with the note's next save). */
    QD_NODISCARD QDRESULT SetAttachmentName(const QDString& name);
    /* Writes the attached file out to the host path. */
    QD_NODISCARD QDRESULT Detach(const QDString& path);

    /* Set by the attaching operations of the note body. */
    void SetFilepath(const QDString& path) { Filepath = path; }
    DWORD GetObjectID() const { return FileObject.Header.RRV; }

private:
    BOOL IsOpen() const { return Note != nullptr && HasValue() && !IsDeleted(); }
    /* The getters' test: throws when not open or damaged. */
    void ThrowIfUnusable() const;
    /* The operations' test: 0, or the status to report. */
    QD_NODISCARD QDRESULT Usable() const;
    /* The note's database handle (0 when it is not open). */
    DBHANDLE DbHandle() const;

    QDString AttachmentName;
    QDString Filepath;
    FILEOBJECT FileObject;
    /* The value does not hold the name its header counts. */
    BOOL Damaged;
};

class QDAPI QDAttachment : public QDItem {
public:
    QDAttachment() = default;
    /* Shares the item's body; throws 0xC000000B before initialisation and 0xC0000042 unless the item
     * is an attachment (or a plain item handle without a body). */
    QDAttachment(const QDItem& item);
    QDAttachment(const QDAttachment& other);
    QDAttachment& operator=(const QDItem& item);
    QDAttachment& operator=(const QDAttachment& other);
    ~QDAttachment();

    QDCLASSID GetClassID() const override { return QDCLASSID_QDATTACHMENT; }

    /* These throw 0xC000001E without a body. */
    BOOL IsSigned() const;
    BOOL IsInRichText() const;
    BOOL IsFileReadOnly() const;
    BOOL IsFilePrivate() const;
    BOOL IsCompressed() const;
    DWORD GetFileSize() const;
    QDString GetFilepath() const;
    QDDatetime GetFileLastModified() const;
    QDATTACHMENTTYPE GetAttachmentType() const;
    QDString GetAttachmentName() const;
    /* 0xC000001E without a body (thrown under throw-all-errors). */
    QD_NODISCARD QDRESULT Detach(const QDString& path);

    QDAttachmentBody* GetAttachmentBody() const { return static_cast<QDAttachmentBody*>(body()); }

private:
    /* Throws 0xC0000042 unless the item may be held by an attachment handle. */
    static void CheckClass(const QDItem& item);
};

/* The item array that lists a note's attachments. */
class QDAPI QDAttachmentArray : public QDItemArray {
public:
    QDAttachmentArray() = default;
    QDAttachmentArray(const QDAttachmentArray& other) : QDItemArray(other) {}
    QDAttachmentArray& operator=(const QDAttachmentArray& other)
    {
        QDItemArray::operator=(other);
        return *this;
    }

    QDCLASSID GetClassID() const override { return QDCLASSID_QDATTACHMENTARRAY; }
    /* The attachment at the position; throws as the item array does. */
    QDAttachment operator[](DWORD index) const { return QDAttachment(QDItemArray::operator[](index)); }
};

#endif
