/*
 * qdnoteatt.cpp: the note body's file attachments: finding and listing them, attaching host files,
 * writing items for storage objects, copying from other notes, deleting and extracting; and the
 * note handle's forwarders for them. The file's bytes are the database's; its rule: each
 * attachment keeps one body in the note's item cache, added and dropped with its item.
 */
#include <cstring>
#include <vector>

#include "qdattach.h"
#include "qditemar.h"
#include "qdnote.h"
#include "qdnotekind.h"
#include "qdoleobj.h"
#include "qdrtext.h"
#include "qdsession.h"

#include "pcdb.h"
#include "pcmem.h"
#include "pctime.h"

namespace {

constexpr char kFileItem[] = QDATTACHMENT_ITEM_NAME;
constexpr WORD kFileItemLength = sizeof kFileItem - 1;
/* The item flags of an attachment item the library writes. */
constexpr WORD kAttachmentItemFlags = 0x0007;

/* The attachment name of a path or name argument: its file-name part. */
QDString AttachmentNameOf(const QDString& name, const QDString& path)
{
    return QDExtractFilename(name.IsNull() ? path : name);
}

}  // namespace

QDAttachmentBody* QDNoteBody::FindAttachment(const QDString& name) const
{
    QDAssert(NoteHandle != 0, "NoteHandle", "qdnoteb", __LINE__);
    if (AttachmentCount == 0)
        return nullptr;
    QDString wanted = QDExtractFilename(name);
    if (wanted.IsNull())
        return nullptr;
    return QDFindCachedBody<QDAttachmentBody>(*this, QDCLASSID_QDATTACHMENTBODY, AttachmentCount,
                                              [&](QDAttachmentBody* attachment) {
                                                  QDString stored;
                                                  try {
                                                      stored = attachment->GetAttachmentName();
                                                  } catch (QDRESULT) {
                                                      return false;  // a damaged value has no name to match
                                                  }
                                                  return QDStringCompare(stored, wanted, 0) == 0;
                                              });
}

BOOL QDNoteBody::HasAttachment(const QDString& name) const
{
    ThrowIfNotOpen();
    if (name.IsNull())
        QDThrow(QDERR_NULL_STRING);
    return AttachmentCount != 0 && FindAttachment(name) != nullptr;
}

QDRESULT QDNoteBody::GetAttachments(QDAttachmentArray* out)
{
    return QDListCachedBodies(this, QDCLASSID_QDATTACHMENTBODY, AttachmentCount, out);
}

QDRESULT QDNoteBody::GetAttachment(const QDString& name, QDAttachment* out)
{
    return QDGetNamedBody(this, name, out, [this](const QDString& wanted) { return FindAttachment(wanted); });
}

namespace {

/* Builds the body of the last item of the name (the one just appended) into the cache. The
 * new item must be an attachment: anything else is refused with 0xC0000024. */
[[nodiscard]] QDRESULT BindNewAttachment(QDNoteBody* note, const char* name, WORD namelength, QDAttachmentBody** made)
{
    BLOCKID item{}, value{};
    WORD datatype = 0;
    DWORD length = 0;
    QDRESULT status = 0;
    try {
        QDThrowAllErrorsScope scope;
        QDThrowIfError(note->FindLastItem(name, namelength, &item, &datatype, &value, &length));
        WORD itemflags = 0;
        // The item was just found on this note, so querying its flags cannot fail.
        (void)PcItemQuery(note->GetNoteHandle(), item, nullptr, 0, nullptr, &itemflags, nullptr, nullptr, nullptr);
        if (!IsAttachmentValue(datatype, value, length))
            return QDERR_CORRUPT;
        *made = static_cast<QDAttachmentBody*>(note->CreateItemBody(item, datatype, itemflags, value, length));
    } catch (QDRESULT thrown) {
        status = thrown;
    }
    return status;
}

/* Attaches the host file at `path` under the file-name part of `name` (else of `path`), refusing a
 * name already attached; the platform takes the encoding word. */
[[nodiscard]] QDRESULT AttachFile(QDNoteBody* note, const QDString& path, const QDString& name, WORD encoding, QDAttachment* out)
{
    if (!note->IsOpen())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (path.IsNull())
        return QDReport(QDERR_NULL_STRING);
    QDString attachname = AttachmentNameOf(name, path);
    if (attachname.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    if (note->FindAttachment(attachname))
        return QDReport(QDERR_ITEM_ALREADY_EXISTS_NOTE);
    STATUS attached = PcNoteAttachFile(note->GetNoteHandle(), kFileItem, kFileItemLength, path.GetBuf(),
                                       attachname.GetBuf(), encoding);
    if (attached != NOERROR)
        return QDReport(QDPlatformStatus(attached));
    QDAttachmentBody* made = nullptr;
    if (QDRESULT status = BindNewAttachment(note, kFileItem, kFileItemLength, &made))
        return QDReport(status);
    made->SetFilepath(path);
    if (out)
        out->Assign(note, made);
    note->SetModified(TRUE);
    return 0;
}

/* The encoding word of an attachment for an applet. */
constexpr WORD kJavaAttachmentEncoding = 0x0900;

}  // namespace

QDRESULT QDNoteBody::CreateAttachment(const QDString& path, int forRichText, const QDString& name, int compress,
                                      QDAttachment* out)
{
    WORD encoding = (WORD)((forRichText ? ATTACH_INDOC : 0) | (compress ? ATTACH_COMPRESS : 0));
    return AttachFile(this, path, name, encoding, out);
}

QDRESULT QDNoteBody::CreateJavaAttachment(const QDString& path, const QDString& name, QDAttachment* out)
{
    return AttachFile(this, path, name, kJavaAttachmentEncoding, out);
}

QDRESULT QDNoteBody::CreateAttachmentItem(const QDString& name, DWORD objectid, DWORD size, QDATTACHMENTTYPE type,
                                          int inRichText, int readOnly, int isPrivate, QDAttachment* out)
{
    DWORD namelength = name.GetBufLength();
    if (namelength > 0xFFFF)
        return QDReport(QDERR_STRING_TOO_LONG);
    TIMEDATE now{};
    if (const QDPellumSession* session = GetSession())
        now = session->GetCurrentDatetime().GetTIMEDATE();
    else
        PcTimeNow(&now);
    FILEOBJECT header{};
    header.Header.ObjectType = OBJECT_FILE;
    header.Header.RRV = objectid;
    header.FileNameLength = (WORD)namelength;
    header.HostType = (WORD)type;
    header.CompressionType = COMPRESS_NONE;
    header.FileAttributes = (WORD)((readOnly ? ATTRIB_READONLY : 0) | (isPrivate ? ATTRIB_PRIVATE : 0));
    header.Flags = inRichText ? FILEFLAG_INDOC : 0;
    header.FileSize = size;
    header.FileCreated = now;
    header.FileModified = now;

    // Header, name and a rounding byte to an even length (never read); the item creation puts the
    // type word in front, checks the note and the handle, appends, builds the body and binds `out`.
    DWORD datalength = ODSLength(ODS_FILEOBJECT) + namelength;
    datalength += datalength & 1;
    std::vector<BYTE> data(datalength, 0);
    void* p = data.data();
    PcOdsWrite(&p, ODS_FILEOBJECT, &header, 1);
    if (namelength)
        std::memcpy(p, name.GetBuf(), namelength);
    return CreateItem(QDString(kFileItem), TYPE_OBJECT, data.data(), (DWORD)data.size(), kAttachmentItemFlags,
                      QDITEMOPTION_ADD, out);
}

QDRESULT QDNoteBody::CreateAttachment(const QDString& name, QDStorageElement& element, QDATTACHMENTTYPE type,
                                      int inRichText, int readOnly, int isPrivate, QDAttachment* out)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (name.IsNull())
        return QDReport(QDERR_NULL_STRING);
    QDString attachname = QDExtractFilename(name);
    if (attachname.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    return CreateAttachmentItem(attachname, element.GetStorageID(), element.GetElementSize(), type, inRichText,
                                readOnly, isPrivate, out);
}

QDRESULT QDNoteBody::CreateAttachment(const QDString& path, DWORD size, QDATTACHMENTTYPE type, QDAttachment* out,
                                      const QDString& name, int inRichText, int readOnly, int isPrivate,
                                      DWORD objectclass, DWORD privileges)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (path.IsNull())
        return QDReport(QDERR_NULL_STRING);
    QDString attachname = AttachmentNameOf(name, path);
    if (attachname.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    DBHANDLE db = DbHandleOrZero();
    DWORD objectid = 0;
    STATUS allocated = PcDbObjectAlloc(db, size, (WORD)objectclass, (WORD)privileges, &objectid);
    if (allocated != NOERROR)
        return QDReport(QDPlatformStatus(allocated));
    QDRESULT status = 0;
    try {
        QDThrowAllErrorsScope scope;
        // Throws in this scope.
        (void)CreateAttachmentItem(attachname, objectid, size, type, inRichText, readOnly, isPrivate, out);
    } catch (QDRESULT thrown) {
        status = thrown;
    }
    if (status != 0) {
        // Clean-up after a failure already reported: that first failure is what the caller gets.
        (void)PcDbObjectFree(db, objectid);
        return QDReport(status);
    }
    return 0;
}

QDRESULT QDNoteBody::CreateAttachment(const QDAttachment& source, const QDString* name, QDAttachment* out)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    QDAttachmentBody* from = source.GetAttachmentBody();
    if (!from)
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    QDString attachname;
    if (name) {
        attachname = QDExtractFilename(*name);
        if (attachname.IsNull())
            return QDReport(QDERR_INVALID_PARAMETER);
    } else {
        attachname = from->GetAttachmentName();
    }
    if (FindAttachment(attachname))
        return QDReport(QDERR_ITEM_ALREADY_EXISTS_NOTE);
    QDNoteBody* owner = from->GetNote();
    if (!owner || !owner->IsOpen() || from->IsDeleted())
        return QDReport(QDERR_INVALID_PARAMETER);

    // The platform's copy carries the storage object along, so the copy owns bytes of its own.
    STATUS copied = PcItemCopy(NoteHandle, from->GetItemBlockID());
    if (copied != NOERROR)
        return QDReport(QDPlatformStatus(copied));
    QDAttachmentBody* made = nullptr;
    if (QDRESULT status = BindNewAttachment(this, from->GetName(), from->GetNameLength(), &made))
        return QDReport(status);
    Modified = TRUE;
    QDAttachment copy;
    copy.Assign(this, made);
    if (name) {
        QDRESULT renamed = made->SetAttachmentName(attachname);
        if (renamed != 0) {
            (void)DeleteAttachment(&copy, 0);  // clean-up: the rename's failure is reported
            return QDReport(renamed);
        }
    }
    if (out)
        out->Assign(this, made);
    return 0;
}

QDRESULT QDNoteBody::DeleteAttachment(QDAttachment* attachment, int alsoRichText)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (!attachment)
        return QDReport(QDERR_NULL_POINTER);
    QDAttachmentBody* body = attachment->GetAttachmentBody();
    if (!body)
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (attachment->GetClassID() != QDCLASSID_QDATTACHMENT || body->GetNote() != this || body->IsDeleted())
        return QDReport(QDERR_INVALID_PARAMETER);
    if (alsoRichText && body->IsInRichText())
        if (QDRESULT status = QDDeleteFromRichText(*this, body->GetAttachmentName(), &QDRichTextBody::DeleteAttachment))
            return status;
    // As any item: it goes with its stored file, the given handle is unbound and other handles
    // of the body see it deleted.
    return DeleteItem(attachment);
}

QDRESULT QDNoteBody::DeleteAttachment(const QDString& name, int alsoRichText)
{
    QDAttachment handle;
    QDRESULT status = GetAttachment(name, &handle);
    if (status != 0)
        return status;
    return DeleteAttachment(&handle, alsoRichText);
}

QDRESULT QDNoteBody::Detach(const QDString& name, const QDString& path)
{
    if (path.IsNull())
        return QDReport(QDERR_NULL_STRING);
    QDAttachment attachment;
    QDRESULT status = GetAttachment(name, &attachment);
    if (status == 0)
        return attachment.Detach(path);
    if (status != QDERR_NOT_FOUND)
        return status;
    // A name no attachment has may be an OLE object's, whose data cannot be written out this way.
    QDOLEObject object;
    if (QDRESULT found = GetOLEObject(name, &object))
        return found;
    return object.Detach(path);
}

/* ---- The note handle's forwarders ---- */

BOOL QDNote::HasAttachment(const QDString& name)
{
    return ForwardValueUnless(NoteStatus(), [&](QDNoteBody* note) { return note->HasAttachment(name); });
}

QDRESULT QDNote::GetAttachments(QDAttachmentArray* out)
{
    return ForwardResultUnless(NoteStatus(), [&](QDNoteBody* note) { return note->GetAttachments(out); });
}

QDRESULT QDNote::GetAttachment(const QDString& name, QDAttachment* out)
{
    return ForwardResultUnless(NoteStatus(), [&](QDNoteBody* note) { return note->GetAttachment(name, out); });
}

QDRESULT QDNote::Detach(const QDString& name, const QDString& path)
{
    return ForwardResultUnless(NoteStatus(), [&](QDNoteBody* note) { return note->Detach(name, path); });
}

QDRESULT QDNote::DeleteAttachment(const QDString& name, int alsoRichText)
{
    return ForwardResultUnless(NoteStatus(), [&](QDNoteBody* note) {
        return note->DeleteAttachment(name, alsoRichText);
    });
}

QDRESULT QDNote::DeleteAttachment(QDAttachment* attachment, int alsoRichText)
{
    return ForwardResultUnless(NoteStatus(), [&](QDNoteBody* note) {
        return note->DeleteAttachment(attachment, alsoRichText);
    });
}

QDRESULT QDNote::CreateAttachment(const QDAttachment& source, const QDString& name, QDAttachment* out)
{
    return ForwardResultUnless(NoteStatus(), [&](QDNoteBody* note) {
        return note->CreateAttachment(source, &name, out);
    });
}

QDRESULT QDNote::CreateAttachment(const QDAttachment& source, QDAttachment* out)
{
    return ForwardResultUnless(NoteStatus(), [&](QDNoteBody* note) {
        return note->CreateAttachment(source, nullptr, out);
    });
}

QDRESULT QDNote::CreateAttachment(const QDString& path, const QDString& name, int compress, QDAttachment* out)
{
    return ForwardResultUnless(NoteStatus(), [&](QDNoteBody* note) {
        return note->CreateAttachment(path, 0, name, compress, out);
    });
}

QDRESULT QDNote::CreateJavaAttachment(const QDString& path, const QDString& name, QDAttachment* out)
{
    return ForwardResultUnless(NoteStatus(), [&](QDNoteBody* note) {
        return note->CreateJavaAttachment(path, name, out);
    });
}
