/*
 * qdoleobj.cpp: OLE object information items. The body reads the record and its four strings once,
 * when it is built, and keeps changes in memory; it owns no object bytes. Its rule: the whole value
 * is written back when the note saves, never piece by piece.
 */
#include <cstring>
#include <new>
#include <vector>

#include "qdnote.h"
#include "qdnotekind.h"
#include "qdoleobj.h"

#include "pcmem.h"

namespace {

/* The stored length of the information record, as the platform gives it. */
DWORD RecordBytes()
{
    return ODSLength(ODS_CDOLEOBJ_INFO);
}

// Each length is a 16-bit word, so the sum is at most 4 * 65535 = 262140 and cannot wrap in a
// DWORD.
DWORD StringBytes(const CDOLEOBJ_INFO& record)
{
    return (DWORD)record.AttachmentNameLength + record.UserTypeLength + record.FieldNameLength +
           record.IndexObjectNameLength;
}

/* The stored byte count of a string: 0xC0000026 when a length word cannot hold it. */
[[nodiscard]] QDRESULT StoredLength(const QDString& text, WORD* out)
{
    // A null string counts as length 0, so it is stored just as an empty one is.
    DWORD length = text.IsNull() ? 0 : text.GetBufLength();
    if (length > 0xFFFF)
        return QDERR_STRING_TOO_LONG;
    *out = (WORD)length;
    return 0;
}

}  // namespace

// The data must point at the record itself, while the length also counts the 2 bytes of the type
// word. That is why 2 is taken off before the strings are measured.
BOOL IsOLEObjectData(WORD datatype, const void* data, DWORD length)
{
    // This bound has to be tested first: the subtraction in the return line is unsigned and would
    // wrap to a huge number for a shorter value.
    if (datatype != TYPE_COMPOSITE || !data || length < RecordBytes() + 2)
        return FALSE;
    CDOLEOBJ_INFO record{};
    // The address passed is that of the local parameter, so a pointer moved by the read does not
    // reach the caller.
    PcOdsRead(&data, ODS_CDOLEOBJ_INFO, &record, 1);
    // The strings may end before the value does, because Save can add a pad byte. Equality would
    // reject such values.
    return record.Signature == SIG_CDOLEOBJ_INFO && StringBytes(record) <= length - 2 - RecordBytes();
}

// Type and size are compared before the stored value is inspected, so one that cannot match costs
// no access to its bytes.
BOOL IsOLEObjectValue(WORD datatype, BLOCKID value, DWORD length)
{
    if (datatype != TYPE_COMPOSITE || length < RecordBytes() + 2)
        return FALSE;
    return QDInspectStoredValue(value, length,
                                [&](const void* p) { return IsOLEObjectData(datatype, p, length); });
}

/* ---- The body ---- */

QDOLEObjectBody::QDOLEObjectBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value,
                                 DWORD length)
    : QDItemBody(note, item, datatype, itemflags, value, length), Record{}, UserTypeMadeUnique(FALSE)
{
    QDAssert(datatype == TYPE_COMPOSITE && length >= RecordBytes() + 2,
             "(itemtype == TYPE_COMPOSITE) && (valuesize >= (QDINT) (ODSLength(_CDOLEOBJ_INFO) + 2))", "qdoleobj",
             __LINE__);
    // The record starts just after the type word. A failed read throws, so no body is built from a
    // half-read value.
    QDThrowIfError(ReadODS(ODSLength(ODS_WORD), ODS_CDOLEOBJ_INFO, &Record));
    // The lengths come from the stored value: strings that would run past its end are refused
    // before anything is read.
    if (StringBytes(Record) > length - 2 - RecordBytes())
        QDThrow(QDERR_CORRUPT);
    // This order is the order of the strings in the stored value. It must match the strings array
    // below and both arrays in Save, or texts would land in the wrong members.
    WORD lengths[] = {Record.AttachmentNameLength, Record.UserTypeLength, Record.FieldNameLength,
                      Record.IndexObjectNameLength};
    QDString* strings[] = {&AttachmentName, &UserType, &FieldName, &IndexObjectName};
    WORD longest = 0;
    for (WORD n : lengths)
        longest = n > longest ? n : longest;
    // One buffer serves all four reads, sized for the longest: lengths 10, 0, 25 and 5 need 25
    // bytes.
    std::vector<char> buffer;
    try {
        buffer.resize(longest);
    } catch (const std::bad_alloc&) {
        // The library's own error number is thrown here, so callers need not handle a standard
        // exception.
        QDThrow(QDERR_NO_MEMORY);
    }
    // The first string follows the type word and the record. With lengths 10, 0, 25 the third one
    // begins 10 bytes further on.
    DWORD position = 2 + RecordBytes();
    for (int i = 0; i < 4; ++i) {
        // An absent string keeps its member as constructed and takes no room, so the position
        // stays where it is.
        if (!lengths[i])
            continue;
        QDThrowIfError(Read(position, lengths[i], buffer.data()));
        *strings[i] = QDString(QDPlatformText(buffer.data()), lengths[i]);
        position += lengths[i];
    }
}

QDOLEObjectBody::~QDOLEObjectBody() = default;

// Only the text changes here; its length word in Record stays as it was until Save works it out. A
// text too long to store is therefore accepted now and refused at the save.
QDRESULT QDOLEObjectBody::SetOLEUserType(const QDString& usertype)
{
    UserType = usertype;
    SetDirty(1);
    return 0;
}

QDRESULT QDOLEObjectBody::SetFieldName(const QDString& fieldname)
{
    FieldName = fieldname;
    SetDirty(1);
    return 0;
}

QDRESULT QDOLEObjectBody::SetFullTextIndexObjectName(const QDString& name)
{
    IndexObjectName = name;
    SetDirty(1);
    return 0;
}

QDRESULT QDOLEObjectBody::SetOneFlag(int on, DWORD mask)
{
    // With Flags 0x5 and mask 0x4, turning off gives 0x1 and turning on gives 0x5 again. Bits
    // outside the mask are kept.
    Record.Flags = on ? (Record.Flags | mask) : (Record.Flags & ~mask);
    SetDirty(1);
    return 0;
}

QDRESULT QDOLEObjectBody::GetOLEClassID(QDOLEGUID* out) const
{
    if (!out)
        return QDReport(QDERR_NULL_POINTER);
    std::memcpy(out->Data, Record.ClassID, sizeof Record.ClassID);
    return 0;
}

QDRESULT QDOLEObjectBody::SetOLEClassID(const QDOLEGUID* id)
{
    if (!id)
        return QDReport(QDERR_NULL_POINTER);
    std::memcpy(Record.ClassID, id->Data, sizeof Record.ClassID);
    SetDirty(1);
    return 0;
}

// The order matters: the user type is settled first, then the lengths are taken, then the block is
// sized and filled, and the members that record a finished save change last.
QDRESULT QDOLEObjectBody::Save(const char*)
{
    if (!IsChanged())
        return 0;
    if (!Note)
        return QDReport(QDERR_OPERATION_CANNOT_PERFORMED_ITEM);
    // This must come before the lengths are taken, since a suffix can make the text longer. Once
    // the flag is set, later saves skip the walk.
    if (!UserTypeMadeUnique)
        if (QDRESULT status = MakeUserTypeUnique(&UserType))
            return status;
    // The record changes only once the new value is in the note, so a refused save leaves the body
    // as it was (and still dirty).
    CDOLEOBJ_INFO record = Record;
    const QDString* strings[] = {&AttachmentName, &UserType, &FieldName, &IndexObjectName};
    WORD* lengths[] = {&record.AttachmentNameLength, &record.UserTypeLength, &record.FieldNameLength,
                       &record.IndexObjectNameLength};
    for (int i = 0; i < 4; ++i)
        if (QDRESULT status = StoredLength(*strings[i], lengths[i]))
            return QDReport(status);
    DWORD total = RecordBytes() + StringBytes(record);
    // The total is rounded up to an even count: 41 becomes 42, while 42 stays.
    total += total & 1;
    // Four strings that each fit a length word can still be too much together for one memory
    // block, so the whole size is tested as well.
    if (ODSLength(ODS_WORD) + total > MEM_MAXSIZE)
        return QDReport(QDERR_STRING_TOO_LONG);
    // The stored length covers the record, the strings and the pad byte, but not the type word in
    // front.
    record.RecordLength = (WORD)total;
    DWORD size = ODSLength(ODS_WORD) + total;
    MEMHANDLE block = NULLHANDLE;
    STATUS allocated = PcMemAlloc(0, size, &block);
    if (allocated != NOERROR)
        return QDReport(QDPlatformStatus(allocated));
    BYTE* base = static_cast<BYTE*>(PcMemLock(block));
    if (!base) {
        PcMemFree(block);
        return QDReport(QDERR_NO_MEMORY);
    }
    // Clearing the block gives the pad byte a fixed value of 0; no later step writes it.
    std::memset(base, 0, size);
    void* p = base;
    WORD type = TYPE_COMPOSITE;
    PcOdsWrite(&p, ODS_WORD, &type, 1);
    PcOdsWrite(&p, ODS_CDOLEOBJ_INFO, &record, 1);
    // The two writes have moved the pointer past the type word and the record, so the strings
    // follow directly, without terminators.
    BYTE* out = static_cast<BYTE*>(p);
    for (int i = 0; i < 4; ++i) {
        // Skipping a zero length keeps the buffer of a null string out of memcpy.
        if (*lengths[i])
            std::memcpy(out, strings[i]->GetBuf(), *lengths[i]);
        out += *lengths[i];
    }
    PcMemUnlock(block);
    if (QDRESULT status = SetNoteItemValue(BLOCKID{block, 0}, size))
        return status;
    Record = record;
    SetDirty(0);
    return 0;
}

// Compares the text with the user types of the other OLE object bodies in the note's item cache
// and adds a number on a clash. If others hold "Sheet" and "Sheet0", then "Sheet" is tried, then
// "Sheet0", and "Sheet1" is the result.
QDRESULT QDOLEObjectBody::MakeUserTypeUnique(QDString* usertype)
{
    if (!Note)
        return QDReport(QDERR_OPERATION_CANNOT_PERFORMED_ITEM);
    if (!usertype)
        return QDReport(QDERR_NULL_POINTER);
    QDRESULT status = 0;
    try {
        QDThrowAllErrorsScope scope;
        const QDString base = *usertype;
        QDString candidate = base;
        DWORD suffix = 0;
        const QDObjectList& cache = Note->GetItemCache();
        for (QDPellumClass* p = cache.GetFirst(); p;) {
            QDItemBody* item = static_cast<QDItemBody*>(p);
            // This body is left out, or its own user type would count as a clash. The class test
            // must precede the cast, because the cache can hold other kinds of item.
            if (item != this && item->GetClassID() == QDCLASSID_QDOLEOBJECTBODY &&
                QDStringCompare(static_cast<QDOLEObjectBody*>(item)->UserType, candidate, 0) == 0) {
                // The suffix always goes on the starting text, and the walk begins again.
                candidate = base;
                candidate += QDString(suffix++);
                // Starting over is needed because an item already passed may hold the new
                // candidate. Each clash uses up a number, so a finite cache ends the walk.
                p = cache.GetFirst();
                continue;
            }
            p = cache.GetNext(p);
        }
        *usertype = candidate;
        // The flag is set only after the walk has finished, so an error thrown during it leaves
        // both the flag and the caller's text unchanged.
        UserTypeMadeUnique = TRUE;
    } catch (QDRESULT thrown) {
        status = thrown;
    }
    return status ? QDReport(status) : 0;
}

// Takes format, flags, class and index name from the source, but the field and attachment names
// from the caller. Everything is gathered in locals first, so a refused length leaves the strings
// and Record as they were.
QDRESULT QDOLEObjectBody::CopyOleObjectBody(QDOLEObjectBody* source, const QDString& fieldname,
                                            const QDString& attachmentname)
{
    if (!source)
        return QDReport(QDERR_NULL_POINTER);
    QDString usertype = source->UserType;
    QDString indexname = source->IndexObjectName;
    // Without a note there is no item cache to compare with, so the user type is taken over as it
    // is.
    if (Note)
        if (QDRESULT status = MakeUserTypeUnique(&usertype))
            return status;
    CDOLEOBJ_INFO record{};
    if (QDRESULT status = StoredLength(attachmentname, &record.AttachmentNameLength))
        return QDReport(status);
    if (QDRESULT status = StoredLength(usertype, &record.UserTypeLength))
        return QDReport(status);
    if (QDRESULT status = StoredLength(fieldname, &record.FieldNameLength))
        return QDReport(status);
    const CDOLEOBJ_INFO& from = source->Record;
    record.Signature = from.Signature;
    // This length and the index name's are the source's values as they stand. Save computes both
    // again from the strings before anything is written.
    record.RecordLength = from.RecordLength;
    std::memcpy(record.ClassID, from.ClassID, sizeof record.ClassID);
    record.Format = from.Format;
    record.ClipboardFormat = from.ClipboardFormat;
    record.Flags = from.Flags;
    record.SecondFormat = from.SecondFormat;
    record.IndexObjectNameLength = from.IndexObjectNameLength;
    Record = record;
    AttachmentName = attachmentname;
    UserType = usertype;
    FieldName = fieldname;
    IndexObjectName = indexname;
    SetDirty(1);
    return 0;
}

// This body gives no access to object storage: the call is refused whatever the arguments, and the
// output pointer is not written.
QDRESULT QDOLEObjectBody::GetOLEIStorage(DWORD, void**)
{
    return QDReport(QDERR_WRONG_SITUATION);
}

QDRESULT QDOLEObjectBody::GetOLEILockBytes(void**)
{
    return QDReport(QDERR_WRONG_SITUATION);
}

QDRESULT QDOLEObjectBody::CopyIStorage(QDOLEObjectBody*)
{
    return QDReport(QDERR_WRONG_SITUATION);
}

QDRESULT QDOLEObjectBody::Detach(const QDString&, int)
{
    return QDReport(QDERR_WRONG_SITUATION);
}

QDRESULT QDOLEObjectBody::GetExtendableFile(QDExtendableFile*)
{
    return QDReport(QDERR_NOT_IMPLEMENTED);
}

/* ---- The handle ---- */

void QDOLEObject::CheckClass(const QDItem& item)
{
    // A plain item handle is accepted too, provided its body, if it has one, is an OLE object
    // body. A handle with no body passes here and is caught by Body() at first use.
    QDCLASSID id = item.GetClassID();
    QDItemBody* other = item.GetItemBody();
    if ((id != QDCLASSID_QDOLEOBJECT && id != QDCLASSID_QDITEM) ||
        (other && other->GetClassID() != QDCLASSID_QDOLEOBJECTBODY))
        QDThrow(QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
}

QDOLEObject::QDOLEObject(const QDItem& item) : QDItem()
{
    // The base starts out empty and is assigned only after the check, so a wrong item throws
    // before this handle refers to it.
    CheckClass(item);
    QDItem::operator=(item);
}

QDOLEObject& QDOLEObject::operator=(const QDItem& item)
{
    if (this != &item) {
        CheckClass(item);
        QDItem::operator=(item);
    }
    return *this;
}

QDOLEObject& QDOLEObject::operator=(const QDOLEObject& other)
{
    // The source already has this handle's type, so the class check is left out.
    QDItem::operator=(other);
    return *this;
}

// The forwarding methods below go through here, so a handle without a body throws QDERR_NO_BODY
// instead of using a null pointer.
QDOLEObjectBody* QDOLEObject::Body() const
{
    QDOLEObjectBody* body = GetOLEObjectBody();
    if (!body)
        QDThrow(QDERR_NO_BODY);
    return body;
}

QDRESULT QDOLEObject::SetFlag(int on, DWORD mask)
{
    return Body()->SetOneFlag(on, mask);
}

BOOL QDOLEObject::HasFlag(DWORD mask) const
{
    // The comparison turns the masked bit into 0 or 1, so callers get a plain truth value and not
    // the bit itself.
    return (Body()->GetOleObjectFlags() & mask) != 0;
}

QDString QDOLEObject::GetAttachmentName() const { return Body()->GetAttachmentName(); }
QDString QDOLEObject::GetOLEUserType() const { return Body()->GetOLEUserType(); }
QDRESULT QDOLEObject::SetOLEUserType(const QDString& usertype) { return Body()->SetOLEUserType(usertype); }
QDString QDOLEObject::GetFieldName() const { return Body()->GetFieldName(); }
QDRESULT QDOLEObject::SetFieldName(const QDString& fieldname) { return Body()->SetFieldName(fieldname); }
QDOLECLIPBOARDFORMAT QDOLEObject::GetOLEClipboardFormat() const { return Body()->GetOLEClipboardFormat(); }
QDRESULT QDOLEObject::GetOLEClassID(QDOLEGUID* out) const { return Body()->GetOLEClassID(out); }
QDRESULT QDOLEObject::SetOLEClassID(const QDOLEGUID* id) { return Body()->SetOLEClassID(id); }
BOOL QDOLEObject::IsInRichText() const { return Body()->IsInRichText(); }
// The flag setters change only the record in memory and mark the body dirty; the note gets the new
// bits at the next Save.
QDRESULT QDOLEObject::SetScriptedFlag(int on) { return SetFlag(on, OLEREC_FLAG_SCRIPTED); }
BOOL QDOLEObject::GetScriptedFlag() const { return HasFlag(OLEREC_FLAG_SCRIPTED); }
QDRESULT QDOLEObject::SetRunReadOnlyFlag(int on) { return SetFlag(on, OLEREC_FLAG_RUNREADONLY); }
BOOL QDOLEObject::GetRunReadOnlyFlag() const { return HasFlag(OLEREC_FLAG_RUNREADONLY); }
QDRESULT QDOLEObject::SetIsOLEControlFlag(int on) { return SetFlag(on, OLEREC_FLAG_CONTROL); }
BOOL QDOLEObject::GetIsOLEControlFlag() const { return HasFlag(OLEREC_FLAG_CONTROL); }
QDRESULT QDOLEObject::SetFitToWindowFlag(int on) { return SetFlag(on, OLEREC_FLAG_FITTOWINDOW); }
BOOL QDOLEObject::GetFitToWindowFlag() const { return HasFlag(OLEREC_FLAG_FITTOWINDOW); }
QDRESULT QDOLEObject::SetFitBelowFieldsFlag(int on) { return SetFlag(on, OLEREC_FLAG_FITBELOWFIELDS); }
BOOL QDOLEObject::GetFitBelowFieldsFlag() const { return HasFlag(OLEREC_FLAG_FITBELOWFIELDS); }
QDRESULT QDOLEObject::SetUpdateFromDocumentFlag(int on) { return SetFlag(on, OLEREC_FLAG_UPDATEFROMDOC); }
BOOL QDOLEObject::GetUpdateFromDocumentFlag() const { return HasFlag(OLEREC_FLAG_UPDATEFROMDOC); }
QDRESULT QDOLEObject::SetIncludeRichTextFlag(int on) { return SetFlag(on, OLEREC_FLAG_INCLUDERICHTEXT); }
BOOL QDOLEObject::GetIncludeRichTextFlag() const { return HasFlag(OLEREC_FLAG_INCLUDERICHTEXT); }
QDRESULT QDOLEObject::GetOLEIStorage(DWORD mode, void** out) { return Body()->GetOLEIStorage(mode, out); }
QDRESULT QDOLEObject::GetOLEILockBytes(void** out) { return Body()->GetOLEILockBytes(out); }
QDRESULT QDOLEObject::Detach(const QDString& path) { return Body()->Detach(path, 1); }
