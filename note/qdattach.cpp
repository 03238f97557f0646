/*
 * qdattach.cpp: file attachments. The body reads the file object header and the name once, when it
 * is built over a "$FILE" item; it owns neither the item nor the bytes. Its rule: the file's bytes
 * are reached only through the note's database, never from the item's value.
 */
#include <cstring>
#include <vector>

#include "qdattach.h"
#include "qdnote.h"
#include "qdnotekind.h"

#include "pcdb.h"
#include "pcmem.h"
#include "../core/scoped.h"

namespace {

/* The stored length of the file object header, as the platform gives it. */
DWORD HeaderBytes()
{
    // Offsets into the stored value are built on this length rather than on sizeof, because the
    // struct in memory may be padded differently from its stored form.
    return ODSLength(ODS_FILEOBJECT);
}

}  // namespace

// The type and the length are tested first, so a value too short for the header is turned away
// before its bytes are looked at. The extra 2 are the bytes the constructor steps over ahead of
// the header.
BOOL IsAttachmentValue(WORD datatype, BLOCKID value, DWORD length)
{
    if (datatype != TYPE_OBJECT || length < HeaderBytes() + 2)
        return FALSE;
    return QDInspectStoredValue(value, length, [](const void* p) {
        // The pointer is decoded as it comes, without the two-byte step the constructor makes
        // after its own lock. Only the leading descriptor is read, which is enough to tell a file
        // from the other kinds of object.
        OBJECT_DESCRIPTOR descriptor{};
        PcOdsRead(&p, ODS_OBJECT_DESCRIPTOR, &descriptor, 1);
        return (descriptor.ObjectType & OBJECT_TYPE_MASK) == OBJECT_FILE;
    });
}

/* ---- The body ---- */

QDAttachmentBody::QDAttachmentBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value,
                                   DWORD length)
    : QDItemBody(note, item, datatype, itemflags, value, length), FileObject{}, Damaged(FALSE)
{
    // The same conditions IsAttachmentValue tests. The name check below relies on them: its
    // subtraction is unsigned and would wrap for a shorter value.
    QDAssert(datatype == TYPE_OBJECT && length >= HeaderBytes() + 2,
             "itemtype == TYPE_OBJECT && valuesize >= (QDINT) (ODSLength(_FILEOBJECT) + 2)", "qdattach", __LINE__);
    QDItemValueLock lock(this);
    const void* p = lock.get() + 2;
    // The read moves p past the header, so afterwards it points at the name. If the header took 60
    // bytes, a value of 70 would leave 70 - 2 - 60 = 8 for the name: a stored length of 8 is
    // accepted, 9 marks the body damaged.
    PcOdsRead(&p, ODS_FILEOBJECT, &FileObject, 1);
    // The name length comes from the stored value: a name that runs past the value's end marks the
    // body damaged rather than reading beyond it.
    if (FileObject.FileNameLength > length - 2 - HeaderBytes())
        Damaged = TRUE;
    else if (FileObject.FileNameLength)
        AttachmentName = QDString(QDPlatformText(static_cast<const char*>(p)), FileObject.FileNameLength);
    QDAssert((FileObject.Header.ObjectType & OBJECT_TYPE_MASK) == OBJECT_FILE,
             "(FileObject.Header.ObjectType & OBJECT_TYPE_MASK) == OBJECT_FILE", "qdattach", __LINE__);
}

// Runs after an explicit Close as well, so whatever is added to Close has to bear a second run.
QDAttachmentBody::~QDAttachmentBody()
{
    QDAttachmentBody::Close();
}

QDRESULT QDAttachmentBody::Close()
{
    // Let go, not replaced by empty texts: the close may run while the library gathers what a
    // program left at its end, when nothing can be allocated. A closed attachment reads neither.
    AttachmentName.DeleteBody();
    Filepath.DeleteBody();
    return QDItemBody::Close();
}

// For the getters, which have no status to return. The open test comes first, so a closed body
// answers QDERR_NO_BODY even when it is also damaged.
void QDAttachmentBody::ThrowIfUnusable() const
{
    if (!IsOpen())
        QDThrow(QDERR_NO_BODY);
    if (Damaged)
        QDThrow(QDERR_CORRUPT);
}

// The same two tests in the same order for methods that return a status; a new reason for refusal
// belongs in both.
QDRESULT QDAttachmentBody::Usable() const
{
    if (!IsOpen())
        return QDERR_NO_BODY;
    return Damaged ? QDERR_CORRUPT : 0;
}

// Looked up at each call rather than kept; 0 when the body has no note or the note has no
// database.
DBHANDLE QDAttachmentBody::DbHandle() const
{
    QDDatabaseBody* db = Note ? Note->GetDatabaseBody() : nullptr;
    return db ? db->GetDbHandle() : 0;
}

// Like the other header getters, this answers from the copy decoded in the constructor and takes
// no lock on the item's value.
BOOL QDAttachmentBody::IsSigned() const
{
    ThrowIfUnusable();
    return (FileObject.Flags & FILEFLAG_SIGN) != 0;
}

BOOL QDAttachmentBody::IsInRichText() const
{
    ThrowIfUnusable();
    return (FileObject.Flags & FILEFLAG_INDOC) != 0;
}

BOOL QDAttachmentBody::IsFileReadOnly() const
{
    ThrowIfUnusable();
    return (FileObject.FileAttributes & ATTRIB_READONLY) != 0;
}

BOOL QDAttachmentBody::IsFilePrivate() const
{
    ThrowIfUnusable();
    return (FileObject.FileAttributes & ATTRIB_PRIVATE) != 0;
}

// The masked bits are compared as one value, not tested as a flag, so every scheme but
// COMPRESS_HUFF answers FALSE.
BOOL QDAttachmentBody::IsCompressed() const
{
    ThrowIfUnusable();
    return (FileObject.CompressionType & COMPRESS_MASK) == COMPRESS_HUFF;
}

DWORD QDAttachmentBody::GetFileSize() const
{
    ThrowIfUnusable();
    return FileObject.FileSize;
}

QDATTACHMENTTYPE QDAttachmentBody::GetAttachmentType() const
{
    ThrowIfUnusable();
    return (QDATTACHMENTTYPE)(FileObject.HostType & HOST_MASK);
}

QDString QDAttachmentBody::GetAttachmentName() const
{
    ThrowIfUnusable();
    return AttachmentName;
}

QDString QDAttachmentBody::GetFilepath() const
{
    ThrowIfUnusable();
    return Filepath;
}

QDDatetime QDAttachmentBody::GetAttachmentCreated() const
{
    ThrowIfUnusable();
    return QDDatetime(FileObject.FileCreated);
}

QDDatetime QDAttachmentBody::GetFileLastModified() const
{
    ThrowIfUnusable();
    return QDDatetime(FileObject.FileModified);
}

QDStorageElement QDAttachmentBody::GetStorageElement() const
{
    return QDStorageElement(Note ? Note->GetDatabaseBody() : nullptr, FileObject.Header.RRV);
}

// The caller's buffer must have room for length bytes. The data arrives in a block of the
// platform's and is copied out from there.
QDRESULT QDAttachmentBody::ReadData(DWORD offset, DWORD length, char* buffer)
{
    if (QDRESULT status = Usable())
        return QDReport(status);
    // Declared ahead of the lock on it, so that on return the lock ends before the block does.
    QDOwnedBlock block;
    STATUS status = PcDbObjectRead(DbHandle(), FileObject.Header.RRV, offset, length, block.Out());
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    QDLockedBlock from(block.Get());
    if (from && length)
        std::memcpy(buffer, from.Get(), length);
    return 0;
}

// Spares the copy: the caller receives the platform's block itself and has to free it. A closed or
// damaged body is refused before the handle is touched.
QDRESULT QDAttachmentBody::ReadData(DWORD offset, DWORD length, MEMHANDLE* handle)
{
    if (QDRESULT status = Usable())
        return QDReport(status);
    if (!handle)
        return QDReport(QDERR_NULL_POINTER);
    *handle = NULLHANDLE;
    STATUS status = PcDbObjectRead(DbHandle(), FileObject.Header.RRV, offset, length, handle);
    return status == NOERROR ? 0 : QDReport(QDPlatformStatus(status));
}

QDRESULT QDAttachmentBody::WriteData(DWORD offset, DWORD length, const char* buffer)
{
    if (QDRESULT status = Usable())
        return QDReport(status);
    QDOwnedBlock block;
    STATUS status = block.Alloc(0, length);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    {
        // The inner scope ends the lock before the block's handle goes to the write.
        QDLockedBlock to(block.Get());
        if (to && length)
            std::memcpy(to.Get(), buffer, length);
    }
    status = PcDbObjectWrite(DbHandle(), FileObject.Header.RRV, block.Get(), offset, length);
    block.Reset();
    return status == NOERROR ? 0 : QDReport(QDPlatformStatus(status));
}

// The block stays the caller's: nothing here frees it.
QDRESULT QDAttachmentBody::WriteData(DWORD offset, DWORD length, MEMHANDLE handle)
{
    if (QDRESULT status = Usable())
        return QDReport(status);
    STATUS status = PcDbObjectWrite(DbHandle(), FileObject.Header.RRV, handle, offset, length);
    return status == NOERROR ? 0 : QDReport(QDPlatformStatus(status));
}

// The value is laid out as two bytes, the header, the name, then any tail. If the header took 60
// bytes, a 68-byte value with a 5-byte name would have front 62 and tail 1; a new name of 8 bytes
// makes the size 71 and puts the tail at 70.
QDRESULT QDAttachmentBody::SetAttachmentName(const QDString& name)
{
    if (QDRESULT status = Usable())
        return QDReport(status);
    DWORD newlength = name.GetBufLength();
    DWORD oldlength = FileObject.FileNameLength;
    // The header keeps the name's length in a WORD, so 0xFFFF is the longest that the cast below
    // stores unchanged.
    if (newlength > 0xFFFF)
        return QDReport(QDERR_STRING_TOO_LONG);
    DWORD front = 2 + HeaderBytes();
    // The constructor checked that the old name fits the value, so the tail count is never negative.
    QDAssert(ValueSize >= front + oldlength, "bytes_to_move >= 0", "qdattach", __LINE__);
    DWORD tail = ValueSize - front - oldlength;
    if (newlength != oldlength) {
        // Bytes behind the old name (a rounding byte) follow the new one; they are kept aside so a
        // failed resize leaves the value as it was.
        std::vector<BYTE> kept(tail);
        if (tail) {
            // This lock lasts only for the copy, as the value must not be held when it is resized.
            QDItemValueLock lock(this);
            std::memcpy(kept.data(), lock.get() + front + oldlength, tail);
        }
        // The resize may give the value another block, so a pointer still held would go stale. It
        // works on a local copy of the block id.
        UnlockValuePtr(1);
        BLOCKID value = Value;
        DWORD size = ValueSize + newlength - oldlength;
        STATUS status = PcItemValueRealloc(ItemBlock, &value, size);
        if (status != NOERROR)
            return QDPlatformStatus(status);
        // The members change only once the resize has succeeded; until then they still describe
        // the old value.
        Value = value;
        ValueSize = size;
        FileObject.FileNameLength = (WORD)newlength;
        // Locked afresh, since the bytes may have moved. The whole header is written back to store
        // the new length. PcOdsWrite gets its own pointer p, and the tail's place is counted from
        // the start of the value.
        QDItemValueLock lock(this);
        void* p = lock.get() + 2;
        PcOdsWrite(&p, ODS_FILEOBJECT, &FileObject, 1);
        if (tail)
            std::memcpy(lock.get() + front + newlength, kept.data(), tail);
    }
    // Also runs for a new name of the old length, where size and header stay as they are. An empty
    // name has no bytes to write: the resize has already dropped the old ones.
    if (newlength) {
        QDItemValueLock lock(this);
        std::memcpy(lock.get() + front, name.GetBuf(), newlength);
    }
    AttachmentName = name;
    // The value changed inside the note: the note has something to save.
    SetDirty(1);
    return 0;
}

QDRESULT QDAttachmentBody::Detach(const QDString& path)
{
    if (QDRESULT status = Usable())
        return QDReport(status);
    // The key and the note handle used below both come from the note, so it must be open.
    if (!Note || !Note->IsOpen())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (path.IsNull())
        return QDReport(QDERR_NULL_STRING);
    // The note body keeps a key only after it decrypted the note; an all-zero record is no key.
    const BYTE* key = Note->GetDecryptionKey();
    bool haskey = false;
    for (int i = 0; i < QDNOTE_DECRYPTION_KEY_SIZE && !haskey; ++i)
        haskey = key[i] != 0;
    STATUS status = PcNoteExtractFile(Note->GetNoteHandle(), ItemBlock, path.GetBuf(), haskey ? key : nullptr);
    return status == NOERROR ? 0 : QDReport(QDPlatformStatus(status));
}

/* ---- The handle ---- */

void QDAttachment::CheckClass(const QDItem& item)
{
    // A handle without a body passes; its use then ends in QDERR_NO_BODY. A plain item handle
    // passes too, provided its body is an attachment's.
    QDCLASSID id = item.GetClassID();
    QDItemBody* other = item.GetItemBody();
    if ((id != QDCLASSID_QDATTACHMENT && id != QDCLASSID_QDITEM) ||
        (other && other->GetClassID() != QDCLASSID_QDATTACHMENTBODY))
        QDThrow(QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
}

// The handle starts empty and is assigned only after both checks, so a refused item is never
// taken.
QDAttachment::QDAttachment(const QDItem& item) : QDItem()
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    CheckClass(item);
    QDItem::operator=(item);
}

QDAttachment::QDAttachment(const QDAttachment& other) : QDItem(other) {}

QDAttachment& QDAttachment::operator=(const QDItem& item)
{
    if (this != &item) {
        // Checked before the assignment, so that a refused item leaves this handle as it was.
        CheckClass(item);
        QDItem::operator=(item);
    }
    return *this;
}

// Needs no class check: the other handle is already an attachment.
QDAttachment& QDAttachment::operator=(const QDAttachment& other)
{
    QDItem::operator=(other);
    return *this;
}

QDAttachment::~QDAttachment() = default;

namespace {

// Stops an empty handle before the getters below go through its body. The body's own test for
// closed or damaged follows in the getter it forwards to.
QDAttachmentBody* AttachmentBodyOrThrow(const QDAttachment& handle)
{
    QDAttachmentBody* body = handle.GetAttachmentBody();
    if (!body)
        QDThrow(QDERR_NO_BODY);
    return body;
}

}  // namespace

BOOL QDAttachment::IsSigned() const { return AttachmentBodyOrThrow(*this)->IsSigned(); }
BOOL QDAttachment::IsInRichText() const { return AttachmentBodyOrThrow(*this)->IsInRichText(); }
BOOL QDAttachment::IsFileReadOnly() const { return AttachmentBodyOrThrow(*this)->IsFileReadOnly(); }
BOOL QDAttachment::IsFilePrivate() const { return AttachmentBodyOrThrow(*this)->IsFilePrivate(); }
BOOL QDAttachment::IsCompressed() const { return AttachmentBodyOrThrow(*this)->IsCompressed(); }
DWORD QDAttachment::GetFileSize() const { return AttachmentBodyOrThrow(*this)->GetFileSize(); }
QDString QDAttachment::GetFilepath() const { return AttachmentBodyOrThrow(*this)->GetFilepath(); }
QDDatetime QDAttachment::GetFileLastModified() const { return AttachmentBodyOrThrow(*this)->GetFileLastModified(); }
QDATTACHMENTTYPE QDAttachment::GetAttachmentType() const { return AttachmentBodyOrThrow(*this)->GetAttachmentType(); }
QDString QDAttachment::GetAttachmentName() const { return AttachmentBodyOrThrow(*this)->GetAttachmentName(); }

QDRESULT QDAttachment::Detach(const QDString& path)
{
    // Returns a status, so an empty handle is reported here rather than thrown as in the getters.
    QDAttachmentBody* attachment = GetAttachmentBody();
    return attachment ? attachment->Detach(path) : QDReport(QDERR_NO_BODY);
}
