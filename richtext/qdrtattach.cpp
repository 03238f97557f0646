/*
 * qdrtattach.cpp: embedded-object hotspots and attachment icons in rich text: the begin record
 * with its type, flags and data, the names an icon's data carries, its picture and the text beside
 * it, its copies into other notes and the search for a free attachment name. The file's bytes are
 * the note's attachment, not the icon's; its rule: an icon names an attachment of its own note.
 */
#include "qdrtattach.h"

#include <string>
#include <memory>

#include "qdnote.h"
#include "qdrtext.h"
#include "qdrtgrph.h"
#include "qdrtparse.h"
#include "pcmem.h"
#include "pcrtext.h"
#include "qdrtitem.h"
#include "qdrtkind.h"

namespace {

// Smallest size a begin record may have: the fixed structure as stored. The variable data starts
// at this offset, so it serves both as lower bound for length checks and as read and write
// position.
DWORD BeginFixed() { return ODSLength(ODS_CDHOTSPOTBEGIN); }
// The same for a text record: its characters start right behind the stored fixed part.
DWORD TextFixed() { return ODSLength(ODS_CDTEXT); }
/* The font new display text takes: face 1, no attributes, colour 0, 10 points. */
constexpr DWORD kDefaultFontID = 0x0A000001u;
constexpr DWORD kIconFlags = 9;
/* Free attachment names are sought with the counters 1 to this one. */
constexpr DWORD kLastAttachmentCounter = 999;

/* The data of an icon's begin record: attachment name, zero, file name, zero. */
std::string IconData(const QDString& name, const QDString& file)
{
    // Both names go in by byte length, not character count, so a multi-byte name is stored whole.
    // "A.TXT" with "B.TXT" gives 5 + 1 + 5 + 1 = 12 bytes.
    std::string data(name.GetBuf(), name.GetBufLength());
    data += '\0';
    data.append(file.GetBuf(), file.GetBufLength());
    data += '\0';
    return data;
}

/* The data bytes the record length counts, checked against the record before anything is
 * allocated for them. */
[[nodiscard]] QDRESULT RecordData(const QDRTObjectBody* body, std::string* out)
{
    // Cleared before the first check, so a caller that ignores the status, as AttachmentNameOf
    // does, sees no data instead of old data.
    out->clear();
    if (body->IsClosed())
        return QDERR_ALREADY_CLOSED;
    DWORD size = body->RecordSize();
    // A body with no record yet is not an error here: it has no data. ReadBegin differs and
    // reports the same state as corrupt.
    if (size == 0)
        return 0;
    DWORD length = 0;
    body->GetCDSignatureAndLength(&length);
    // The length field comes from the record itself, so it is held between the fixed part and the
    // bytes really present. Without the lower bound the subtraction below would wrap to a huge
    // size; without the upper one the read would run past the record.
    if (size < BeginFixed() || length < BeginFixed() || length > size)
        return QDERR_CORRUPT;
    // Sized by the length field, not by RecordSize, because the block may be one byte longer than
    // the record (SetNames rounds it up to an even size).
    out->assign(length - BeginFixed(), '\0');
    if (out->empty())
        return 0;
    return body->Read((DWORD)out->size(), out->data(), BeginFixed());
}

/* The two names of the record's data; empty strings when it holds fewer. */
[[nodiscard]] QDRESULT IconNames(const QDRTObjectBody* body, std::string* name, std::string* file)
{
    name->clear();
    file->clear();
    std::string data;
    if (QDRESULT status = RecordData(body, &data))
        return status;
    // For "A.TXT", zero, "B.TXT", zero the first zero is at 5 and the second at 11, so the file
    // name is the 11 - 5 - 1 = 5 bytes from offset 6. Data without any zero is taken whole as the
    // attachment name; without a second zero the file name runs to the end. Bytes behind the
    // second zero are ignored.
    size_t zero = data.find('\0');
    *name = data.substr(0, zero);
    if (zero != std::string::npos) {
        size_t second = data.find('\0', zero + 1);
        *file = data.substr(zero + 1, second == std::string::npos ? std::string::npos : second - zero - 1);
    }
    return 0;
}

// Turns stored bytes into a string by way of QDPlatformText, with the length given explicitly.
// Names and text read from a record go through here, since the record does not hold them in the
// host's character set.
QDString PlatformString(const std::string& bytes) { return QDString(QDPlatformText(bytes.c_str()), (DWORD)bytes.size()); }

/* A text record of the icon: the text beside the picture, read as a run (icons the library makes)
 * or as a plain record (icons read from storage). */
bool IsTextRecord(const QDRTObjectBody* child)
{
    // The signature alone is not enough: the body's type decides how callers read the record, as a
    // run through QDStylizedTextBody or as raw CDTEXT bytes, so other types with this signature
    // are passed over.
    return child->GetCDSignature() == SIG_CDTEXT &&
           (child->IsType(QDRTTYPE_STYLIZED_TEXT) || child->IsType(QDRTTYPE_COMPOSITE_DATA));
}

/* The icon's children by kind, each in their order: its pictures, its text records and its end
 * record. */
struct IconParts {
    // Handles, not raw pointers: the setters insert and remove children while they still work
    // through these lists.
    std::vector<QDRTObject> Pictures;
    std::vector<QDRTObject> Texts;
    QDRTObject End;
};

// Takes a snapshot of the children in one pass. A record inserted afterwards is not in it, which
// lets SetGraphic and SetDisplayText put the new child in first and then remove exactly the old
// ones.
IconParts PartsOf(const QDRTBaseContainerBody& icon)
{
    IconParts parts;
    QDRTObject child;
    icon.GetFirstChild(&child);
    for (QDRTObject next; !child.IsNull(); child = next) {
        // The next sibling is fetched before the child is looked at; the walk ends when this
        // leaves the handle null. The other walks over the icon's children in this code follow the
        // same pattern.
        child.GetRTObjectBody()->GetNextSibling(&next);
        if (child.IsType(QDRTTYPE_GRAPHIC))
            parts.Pictures.push_back(child);
        else if (IsTextRecord(child.GetRTObjectBody()))
            parts.Texts.push_back(child);
        else if (child.IsType(QDRTTYPE_HOTSPOT_END))
            parts.End = child;
    }
    return parts;
}

/* A plain text record's fixed part and text; 0xC0000024 when its length does not fit it. */
[[nodiscard]] QDRESULT ReadTextRecord(const QDRTObjectBody* record, CDTEXT* fixed, std::string* text)
{
    DWORD size = record->RecordSize();
    DWORD length = 0;
    record->GetCDSignatureAndLength(&length);
    // Same bounds as for a begin record: at least the fixed part, at most the bytes present, so
    // that the text size computed below cannot wrap or reach past the record.
    if (size < TextFixed() || length < TextFixed() || length > size)
        return QDERR_CORRUPT;
    if (QDRESULT status = record->ReadODS(ODS_CDTEXT, fixed, 0))
        return status;
    // A null text asks for the fixed part only, which is enough for callers that want the font or
    // are about to replace the text.
    if (!text)
        return 0;
    text->assign(length - TextFixed(), '\0');
    if (text->empty())
        return 0;
    return record->Read((DWORD)text->size(), text->data(), TextFixed());
}

}  // namespace

/* ---- embedded objects ---- */

QDRESULT QDRTEmbeddedObjectBody::ReadBegin(CDHOTSPOTBEGIN* begin) const
{
    *begin = CDHOTSPOTBEGIN{};
    if (IsClosed())
        return QDERR_ALREADY_CLOSED;
    DWORD length = 0;
    GetCDSignatureAndLength(&length);
    // Callers subtract the fixed size from the Length they get here, so a record shorter than
    // that, or one claiming more bytes than it has, must be refused at this point. On failure the
    // caller's structure is left zeroed.
    if (RecordSize() < BeginFixed() || length < BeginFixed() || length > RecordSize())
        return QDERR_CORRUPT;
    return ReadODS(ODS_CDHOTSPOTBEGIN, begin, 0);
}

// Writes a whole begin record: fixed part first, which also sets the record's new length, then the
// data behind it. Errors are thrown, not returned; the only value returned is 0. Null data is
// accepted when its length is 0.
QDRESULT QDRTEmbeddedObjectBody::CreateHotspotBegin(WORD type, DWORD flags, const void* data, WORD dataLength)
{
    if (!data && dataLength)
        QDThrow(QDERR_INVALID_PARAMETER);
    const DWORD length = BeginFixed() + dataLength;
    // The record's length field is a WORD, and it counts the fixed part too, so the data can be at
    // most 0xFFFF less the fixed size. Without this check the cast below would cut the length
    // silently.
    if (length > 0xFFFF)
        QDThrow(QDERR_INVALID_PARAMETER);
    CDHOTSPOTBEGIN begin{SIG_CDHOTSPOTBEGIN, (WORD)length, type, flags, dataLength};
    QDThrowIfError(WriteODS(ODS_CDHOTSPOTBEGIN, &begin, 0, length));
    if (dataLength)
        QDThrowIfError(Write(dataLength, data, BeginFixed(), 0));
    return 0;
}

// Appends the record that closes the hotspot. It must be the last child made, because SetGraphic
// and SetDisplayText use it as the anchor to insert before when the icon has no picture or text
// left.
void QDRTEmbeddedObjectBody::CreateHotspotEnd()
{
    QDRTObject end(new QDRTObjectBody(0));
    end.GetRTObjectBody()->SetRTType(QDRTTYPE_HOTSPOT_END);
    // This record has a signature byte and a length byte and nothing else; the 2 counts both
    // bytes.
    const BYTE record[2] = {(BYTE)SIG_CDHOTSPOTEND, 2};
    QDThrowIfError(end.GetRTObjectBody()->Write(2, record, 0, 2));
    QDThrowIfError(AppendChild(&end));
}

// Reads the record anew on each call and throws on a closed or damaged one, since the return value
// has no room for a status.
WORD QDRTEmbeddedObjectBody::GetHotspotType() const
{
    CDHOTSPOTBEGIN begin;
    if (QDRESULT status = ReadBegin(&begin))
        QDThrow(status);
    return begin.Type;
}

DWORD QDRTEmbeddedObjectBody::GetHotspotFlags() const
{
    CDHOTSPOTBEGIN begin;
    if (QDRESULT status = ReadBegin(&begin))
        QDThrow(status);
    return begin.Flags;
}

// Read, change one field, write back: the length passed is 0, and the data behind the fixed part
// is not written.
QDRESULT QDRTEmbeddedObjectBody::SetHotspotType(WORD type)
{
    CDHOTSPOTBEGIN begin;
    if (QDRESULT status = ReadBegin(&begin))
        return QDReport(status);
    begin.Type = type;
    return QDReport(WriteODS(ODS_CDHOTSPOTBEGIN, &begin, 0, 0));
}

QDRESULT QDRTEmbeddedObjectBody::SetHotspotFlags(DWORD flags)
{
    CDHOTSPOTBEGIN begin;
    if (QDRESULT status = ReadBegin(&begin))
        return QDReport(status);
    // Equal flags cause no write, so setting the present value leaves the record untouched.
    if (begin.Flags == flags)
        return 0;
    begin.Flags = flags;
    return QDReport(WriteODS(ODS_CDHOTSPOTBEGIN, &begin, 0, 0));
}

// Hands out a copy of the data. Both out parameters are written only after the read has succeeded,
// so on failure the caller has nothing to free.
QDRESULT QDRTEmbeddedObjectBody::GetData(WORD* length, char** data) const
{
    if (!length || !data)
        return QDReport(QDERR_NULL_ARGUMENT);
    CDHOTSPOTBEGIN begin;
    if (QDRESULT status = ReadBegin(&begin))
        return QDReport(status);
    // The count comes from the record's length, not from DataLength, which SetData lets a caller
    // set to another value. ReadBegin has already checked that the length is not below the fixed
    // size. For no data a one-byte array is still made, so the caller can free the result in the
    // same way.
    const WORD count = (WORD)(begin.Length - BeginFixed());
    // The caller frees the copy with delete[]; until it has it, a failed or thrown read frees it here.
    std::unique_ptr<char[]> bytes(new char[count ? count : 1]);
    if (count)
        if (QDRESULT status = Read(count, bytes.get(), BeginFixed()))
            return QDReport(status);
    *length = count;
    *data = bytes.release();
    return 0;
}

// The two sizes have different jobs: byteCount is how many bytes are written and sets the record's
// length, while dataLength is only stored in the DataLength field. Type and flags are kept. Null
// data is refused even for a byteCount of 0.
QDRESULT QDRTEmbeddedObjectBody::SetData(WORD byteCount, WORD dataLength, const char* data)
{
    if (!data)
        return QDReport(QDERR_INVALID_PARAMETER);
    CDHOTSPOTBEGIN begin;
    if (QDRESULT status = ReadBegin(&begin))
        return QDReport(status);
    const DWORD length = BeginFixed() + byteCount;
    if (length > 0xFFFF)
        return QDReport(QDERR_INVALID_PARAMETER);
    begin.Length = (WORD)length;
    begin.DataLength = dataLength;
    // The fixed part goes first because this write carries the new record length; the data is then
    // written into the room behind it.
    if (QDRESULT status = WriteODS(ODS_CDHOTSPOTBEGIN, &begin, 0, length))
        return QDReport(status);
    if (!byteCount)
        return 0;
    return QDReport(Write(byteCount, data, BeginFixed(), 0));
}

QDRESULT QDRTEmbeddedObjectBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    // Checks the kind before the closed state, then leaves the copying to the hotspot base class.
    // A null source counts as a wrong type.
    if (!source || !source->IsType(QDRTTYPE_EMBEDDED_OBJECT))
        return QDReport(QDERR_WRONG_TYPE);
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    return QDHotspotElementBody::CopyRTObject(source, option);
}

/* ---- attachment icons: names and the note's attachment ---- */

QDRTAttachmentBody::QDRTAttachmentBody(const QDString& path, const QDString& name)
    : QDRTEmbeddedObjectBody(QDRTTYPE_ATTACHMENT)
{
    // Any failure on the way is thrown by CreateBody, so a body made by this constructor has all
    // four records.
    CreateBody(path, name);
}

void QDRTAttachmentBody::CreateBody(const QDString& path, const QDString& attachmentName)
{
    // The records a stored icon is read from, in their order: begin, picture, text, end.
    QDThrowIfError(SetNames(attachmentName, QDExtractFilename(path)));
    QDThrowIfError(CreateIcon());
    QDThrowIfError(CreateAttachText(path));
    CreateHotspotEnd();
}

// Builds the icon from an existing attachment. If that has no file path, its attachment name
// stands in, so that the stored file name and the shown text are not empty for lack of a path.
void QDRTAttachmentBody::CreateAttachmentBody(const QDAttachment& attachment)
{
    QDString name = attachment.GetAttachmentName();
    QDString path = attachment.GetFilepath();
    CreateBody(path.GetLength() ? path : name, name);
}

QDRESULT QDRTAttachmentBody::CreateAttachText(const QDString& path)
{
    // The path is cut to its file name, so "dir/REPORT.TXT" is shown beside the picture as " -
    // REPORT.TXT", assuming the platform's separator is a slash.
    QDString shown(" - ");
    shown += QDExtractFilename(path);
    QDCompositeData record;
    if (QDRESULT status = CreateDisplayText(shown, &record))
        return status;
    QDRTObject placed(record);
    return QDReport(AppendChild(&placed));
}

QDRESULT QDRTAttachmentBody::SetDisplayTextValue(const QDString& text, QDCompositeData* record) const
{
    if (!record || record->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    QDRTObjectBody* body = record->GetRTObjectBody();
    CDTEXT fixed{};
    // Reading the fixed part first keeps the record's font: only the length changes before it is
    // written back. It also refuses a body that is not a well-formed text record.
    if (QDRESULT status = ReadTextRecord(body, &fixed, nullptr))
        return QDReport(status);
    const DWORD n = text.IsNull() ? 0 : text.GetBufLength();
    // The size is counted in bytes and includes the fixed part, as the record's WORD length field
    // does. The check comes before the first write, so an oversized text leaves the record as it
    // was.
    if (TextFixed() + n > 0xFFFF)
        return QDReport(QDERR_INVALID_PARAMETER);
    fixed.Length = (WORD)(TextFixed() + n);
    if (QDRESULT status = body->WriteODS(ODS_CDTEXT, &fixed, 0, fixed.Length))
        return QDReport(status);
    if (!n)
        return 0;
    return QDReport(body->Write(n, text.GetBuf(), TextFixed(), 0));
}

// Passing an empty attachment lets go of the one held, together with the adopted state kept beside
// it. Close does the same, so an icon that is closed but still referenced no longer holds its
// attachment.
QDRTAttachmentBody::~QDRTAttachmentBody() { QDKeepWithinNote(Attachment, AttachmentAdopted, QDAttachment()); }

QDRESULT QDRTAttachmentBody::Close()
{
    QDKeepWithinNote(Attachment, AttachmentAdopted, QDAttachment());
    return QDRTEmbeddedObjectBody::Close();
}

// The lenient form for searches: a closed or damaged record gives an empty name instead of the
// error that GetAttachmentName throws.
QDString QDRTAttachmentBody::AttachmentNameOf(const QDRTObjectBody* icon)
{
    std::string name, file;
    // A damaged record names nothing: searches by name pass over it.
    (void)IconNames(icon, &name, &file);
    // The record holds the names as the platform stores text, not in the host's character set.
    return PlatformString(name);
}

QDString QDRTAttachmentBody::GetAttachmentName() const
{
    std::string name, file;
    if (QDRESULT status = IconNames(this, &name, &file))
        QDThrow(status);
    return PlatformString(name);
}

QDString QDRTAttachmentBody::GetFilename() const
{
    std::string name, file;
    if (QDRESULT status = IconNames(this, &name, &file))
        QDThrow(status);
    return PlatformString(file);
}

// Writes the begin record from scratch: type, flags and both names. Whatever the old record held
// beyond that, such as other flags or bytes behind the two names, is lost, which is why Rename
// avoids this call when it can.
QDRESULT QDRTAttachmentBody::SetNames(const QDString& name, const QDString& file)
{
    std::string data = IconData(name, file);
    DWORD fixed = BeginFixed();
    if (fixed + data.size() > 0xFFFF)
        return QDReport(QDERR_INVALID_PARAMETER);
    CDHOTSPOTBEGIN begin{SIG_CDHOTSPOTBEGIN, (WORD)(fixed + data.size()), HOTSPOTREC_TYPE_FILE, kIconFlags,
                         (WORD)data.size()};
    // The record is rebuilt whole: a shorter name must not leave the old tail behind.
    DWORD size = fixed + (DWORD)data.size();
    try {
        // The block gets an even size while the Length field keeps the exact one: a record of 33
        // bytes gets a block of 34. The writes below then pass 0 as new length, because the room
        // is already there. A thrown status is turned into a returned one here.
        SwitchToValueBlock(size + (size & 1));
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    if (QDRESULT status = WriteODS(ODS_CDHOTSPOTBEGIN, &begin, 0, 0))
        return status;
    return Write((DWORD)data.size(), data.data(), fixed, 0);
}

// Points the icon at another attachment: the record first, the held attachment after it. If the
// record cannot be changed, the icon goes on holding the old one, so the two do not drift apart.
QDRESULT QDRTAttachmentBody::SetAttachment(const QDAttachment& attachment)
{
    if (attachment.IsNull())
        return QDReport(QDERR_CANNOT_CREATE_NEW_ATTACHMENT_2);
    const QDString name = attachment.GetAttachmentName();
    QDRTObject first;
    GetFirstChild(&first);
    // An icon in place shows the file it was made for (a copy under a new name is still that
    // file): only the name changes. Without it the data is made anew from the attachment.
    const bool shown = !first.IsNull() && first.IsType(QDRTTYPE_GRAPHIC);
    if (QDRESULT status = shown ? Rename(name) : SetNames(name, QDExtractFilename(attachment.GetFilepath())))
        return status;
    QDKeepWithinNote(Attachment, AttachmentAdopted, attachment);
    return 0;
}

// Changes the attachment name in the record and leaves the stored file name as it is. Lengths are
// compared in bytes: "A.TXT" to "B.TXT" is 5 against 5 and is overwritten in place; "AB.TXT" has 6
// and takes the rebuilding path, which also resets type and flags.
QDRESULT QDRTAttachmentBody::Rename(const QDString& name)
{
    CDHOTSPOTBEGIN begin;
    if (QDRESULT status = ReadBegin(&begin))
        QDThrow(status);
    std::string data;
    if (QDRESULT status = RecordData(this, &data))
        return QDReport(status);
    const std::string bytes(name.GetBuf(), name.GetBufLength());
    const size_t stored = data.find('\0');
    if (stored == std::string::npos || stored != bytes.size()) {
        // A name of another length would run into the file name or leave a piece of the old one:
        // the data is made anew around the stored file name.
        std::string storedName, file;
        if (QDRESULT status = IconNames(this, &storedName, &file))
            return QDReport(status);
        return SetNames(name, PlatformString(file));
    }
    // Same length: the name is written over the old one and every byte behind it stays.
    data.replace(0, bytes.size(), bytes);
    // The old DataLength is passed on unchanged, so that the in-place path alters nothing in the
    // record but the name's bytes.
    return SetData((WORD)data.size(), begin.DataLength, data.data());
}

QDRESULT QDRTAttachmentBody::GetAttachment(QDAttachment* out) { return GetAttachment(nullptr, out); }

// Finds the attachment in three steps: the one already held, else by name in the given note, else
// by name in the note of the item the icon stands in. Once an attachment is held, the note
// argument is not looked at. No note, an empty name or no such attachment gives the warning
// QDWARN_NOT_FOUND, not an error.
QDRESULT QDRTAttachmentBody::GetAttachment(QDNoteBody* note, QDAttachment* out)
{
    if (!out)
        return QDReport(QDERR_NULL_ARGUMENT);
    if (!Attachment.IsNull()) {
        *out = Attachment;
        return 0;
    }
    if (!note) {
        QDRichText item;
        QDRESULT status = QDRTQuietItem(this, &item);
        // An icon that stands in no item yet is an ordinary case and falls through to the
        // missing-note answer below; other failures are reported.
        if (status != 0 && status != QDWARN_NOT_FOUND)
            return QDReport(status);
        if (status == 0 && item.GetRichTextBody())
            note = item.GetRichTextBody()->GetNote();
    }
    if (!note)
        return QDWARN_NOT_FOUND;
    QDString name = GetAttachmentName();
    // HasAttachment is asked first so that a missing attachment ends as a plain warning. A status
    // it throws is turned into a returned one.
    try {
        if (name.GetLength() == 0 || !note->HasAttachment(name))
            return QDWARN_NOT_FOUND;
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    QDAttachment found;
    if (QDRESULT status = note->GetAttachment(name, &found))
        return QDReport(status);
    // Held from here on, so later calls skip the search.
    QDKeepWithinNote(Attachment, AttachmentAdopted, found);
    *out = found;
    return 0;
}

// Order matters: the attachment is found and deleted while the icon still stands in its item,
// since its own note is reached through that item. Only then is the icon removed and closed. If
// deleting the attachment fails, the icon stays in place.
QDRESULT QDRTAttachmentBody::DeleteThis()
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    QDAttachment attachment;
    QDRESULT status = GetAttachment(&attachment);
    if (status != 0 && status != QDWARN_NOT_FOUND)
        return status;
    if (status == 0) {
        // Only an attachment of the note the icon stands in goes with it: one the icon still
        // holds from the object it was copied from belongs to that other note.
        QDRichText item;
        QDNoteBody* own = QDRTQuietItem(this, &item) == 0 && item.GetRichTextBody() ? item.GetRichTextBody()->GetNote()
                                                                                    : nullptr;
        QDAttachmentBody* held = attachment.GetAttachmentBody();
        // The attachment is deleted only if it belongs to this very note and is not deleted yet.
        // With no note, or an attachment of another one, only the icon goes.
        if (own && held && held->GetNote() == own && !held->IsDeleted())
            if (QDRESULT deleted = own->DeleteAttachment(&attachment, 0))
                return QDReport(deleted);
    }
    // Held here while it leaves its container, whose reference may have been the last.
    QDRTObject hold(this);
    if (QDRESULT removed = RemoveThis(1))
        return removed;
    return Close();
}

QDString QDRTAttachmentBody::GetFilepath()
{
    QDAttachment attachment;
    QDRESULT status;
    {
        // Throw-all-errors is off just for the lookup, so its status comes back here. The block
        // ends before the throw below, which therefore runs under the caller's setting and also
        // throws the not-found warning.
        QDThrowAllErrorsScope quiet(0);
        status = GetAttachment(&attachment);
    }
    if (status)
        QDThrow(status);
    return attachment.GetFilepath();
}

QDRESULT QDRTAttachmentBody::Detach(const QDString& path)
{
    QDAttachment attachment;
    if (QDRESULT status = GetAttachment(&attachment))
        return status;
    return QDReport(attachment.Detach(path));
}

QDRESULT QDRTAttachmentBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (!source || !source->IsType(QDRTTYPE_ATTACHMENT))
        return QDReport(QDERR_WRONG_TYPE);
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (source != this) {
        // The source's attachment goes along, for a copy into another note to take with it.
        QDThrowAllErrorsScope quiet(0);
        QDAttachment found;
        // A source without an attachment does not stop the copy: the icon is copied anyway and the
        // lookup's status is dropped.
        if (static_cast<QDRTAttachmentBody*>(source)->GetAttachment(&found) == 0)
            QDKeepWithinNote(Attachment, AttachmentAdopted, found);
    }
    return QDRTEmbeddedObjectBody::CopyRTObject(source, option);
}

// Brings the attachment along after the icon was copied into another note: looks it up, makes a
// copy in the target note under a free name, then points the icon at that copy. An icon whose
// attachment cannot be found is left as it is and counts as success.
QDRESULT QDRTAttachmentBody::CopyEmbeddedObjects(QDNoteBody* sourceNote, const QDRichText& destination)
{
    QDAttachment attachment;
    QDRESULT status = GetAttachment(sourceNote, &attachment);
    if (status == QDWARN_NOT_FOUND)
        return 0;
    if (status)
        return status;
    QDRichTextBody* rich = destination.GetRichTextBody();
    QDNoteBody* target = rich ? rich->GetNote() : nullptr;
    if (!target)
        return QDReport(QDERR_CANNOT_CREATE_ATTACHMENT_EMBEDDED);
    // Already the note's own: nothing to copy.
    if (attachment.GetAttachmentBody() && attachment.GetAttachmentBody()->GetNote() == target)
        return 0;
    QDString name = GetAttachmentName();
    // The name is changed only when the target note already has an attachment under it; an unused
    // name is kept.
    if (target->FindAttachment(name))
        if (QDRESULT named = GetNewAttachmentName(target, &name))
            return QDReport(named);
    QDAttachment made;
    if (QDRESULT created = target->CreateAttachment(attachment, &name, &made))
        return QDReport(created);
    // The new attachment may have another name than the record, so the record has to follow it. An
    // icon with its picture in first place gets a rename only and goes on showing the old file
    // name.
    return SetAttachment(made);
}

QDRESULT QDRTAttachmentBody::GetNewAttachmentName(const QDNoteBody* note, QDString* name)
{
    if (!note || !name)
        return QDReport(QDERR_INVALID_PARAMETER);
    // The counter takes the place of the name's last characters, so that the new name keeps the
    // old one's length: "REPORT.TXT" gives "REPORT.TX1", ... "REPORT.T10". Positions count
    // characters, so that digits never land inside a character of a multi-byte name.
    QDString candidate = *name;
    const DWORD length = candidate.GetLength();
    for (DWORD counter = 1; counter <= kLastAttachmentCounter; ++counter) {
        QDString digits;
        ConvertToString(counter, digits);
        const DWORD width = digits.GetLength();
        // A name shorter than the digits has no room for them: the replacement refuses it.
        const DWORD at = length >= width ? length - width : length;
        // The candidate is carried from one turn to the next. That works because the digits never
        // get shorter: at 10 the two digits replace both the "9" of the last try and the letter
        // before it, and at 100 three characters are replaced.
        if (QDRESULT status = candidate.Replace(at, width, digits))
            return QDReport(status);
        if (!note->FindAttachment(candidate)) {
            *name = candidate;
            return 0;
        }
    }
    // All counters are taken. The caller's name was not touched; it is written only when a free
    // one is found.
    return QDWARN_NOT_FOUND;
}

// Starts from the icon's own name and works on a copy, so neither the record nor the out parameter
// changes unless a free name was found.
QDRESULT QDRTAttachmentBody::GetNewAttachmentName(const QDNote& note, QDString& out) const
{
    QDString name = GetAttachmentName();
    QDRESULT status = GetNewAttachmentName(note.GetNoteBody(), &name);
    if (status == 0)
        out = name;
    return status;
}

void QDRTAttachmentBody::ConvertToString(DWORD value, QDString& out)
{
    out = QDString(std::to_string(value).c_str());
}

// An icon answers searches for a kind with nothing found, whatever the type asked for; its picture
// and text are reached through GetGraphic and GetDisplayText instead. The out handle is emptied,
// so no earlier result stays in it.
QDRESULT QDRTAttachmentBody::FindFirst(QDRTTYPE, QDRTObject& out) const
{
    out = QDRTObject();
    return QDWARN_NOT_FOUND;
}

QDRESULT QDRTAttachmentBody::FindLast(QDRTTYPE, QDRTObject& out) const
{
    out = QDRTObject();
    return QDWARN_NOT_FOUND;
}

/* ---- the picture and the text beside it ---- */

QDRESULT QDRTAttachmentBody::GetGraphic(QDGraphic* out) const
{
    if (!out)
        return QDReport(QDERR_NULL_POINTER);
    QDRTObject child;
    GetFirstChild(&child);
    // The first picture wins, as in SetGraphic, which keeps or replaces pictures[0]. Without one
    // the caller gets an empty graphic along with the warning.
    for (QDRTObject next; !child.IsNull(); child = next) {
        child.GetRTObjectBody()->GetNextSibling(&next);
        if (child.IsType(QDRTTYPE_GRAPHIC)) {
            *out = QDGraphic(child);
            return 0;
        }
    }
    *out = QDGraphic();
    return QDWARN_NOT_FOUND;
}

// Leaves the icon with one picture, or with none when the graphic is null. The new picture goes in
// before the old ones are removed: the first old one is the anchor for its place, and a failed
// copy or insertion leaves the icon as it was.
QDRESULT QDRTAttachmentBody::SetGraphic(const QDGraphic& graphic)
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    const IconParts parts = PartsOf(*this);
    const std::vector<QDRTObject>& pictures = parts.Pictures;
    const QDRTObject firstText = parts.Texts.empty() ? QDRTObject() : parts.Texts[0];
    const QDRTObject& end = parts.End;
    // A caller may pass back the graphic it got from GetGraphic. That body already stands in the
    // icon, so it is kept without copying and the removal starts at the second picture.
    const bool own = !graphic.IsNull() && !pictures.empty() && graphic.GetRTObjectBody() == pictures[0].GetRTObjectBody();
    size_t firstRemoved = own ? 1 : 0;
    if (!graphic.IsNull() && !own) {
        QDGraphic copy;
        if (QDRESULT status = copy.Copy(graphic))
            return QDReport(status);
        QDRTObject placed(copy);
        // The place is chosen to keep the order picture, text, end: before the old picture, else
        // before the first text, else before the end record. With none of these there is no place
        // to insert at.
        QDRTObject before = !pictures.empty() ? pictures[0] : !firstText.IsNull() ? firstText : end;
        if (before.IsNull())
            return QDReport(QDERR_CORRUPT);
        if (QDRESULT status = before.GetRTObjectBody()->InsertPreviousSibling(&placed))
            return QDReport(status);
    }
    for (size_t i = firstRemoved; i < pictures.size(); ++i)
        if (QDRESULT status = pictures[i].GetRTObjectBody()->RemoveThis(0))
            return QDReport(status);
    return 0;
}

// Joins the icon's text records in their order. With no text record the result is an empty string,
// not a null one.
QDString QDRTAttachmentBody::GetDisplayText() const
{
    QDString result("");
    QDRTObject child;
    GetFirstChild(&child);
    for (QDRTObject next; !child.IsNull(); child = next) {
        QDRTObjectBody* body = child.GetRTObjectBody();
        body->GetNextSibling(&next);
        if (!IsTextRecord(body))
            continue;
        // Runs give their text themselves; plain records are read as bytes and converted. A
        // damaged plain record throws, so no partial text is returned.
        if (body->IsType(QDRTTYPE_STYLIZED_TEXT)) {
            QDString run;
            QDThrowIfError(body->GetText(&run));
            result += run;
            continue;
        }
        CDTEXT fixed{};
        std::string text;
        if (QDRESULT status = ReadTextRecord(body, &fixed, &text))
            QDThrow(status);
        result += PlatformString(text);
    }
    return result;
}

// Makes a free-standing text record in the default font; the caller places it and may change its
// font. The handle owns the new body from the start, so an early return frees it.
QDRESULT QDRTAttachmentBody::CreateDisplayText(const QDString& text, QDCompositeData* out) const
{
    if (!out)
        return QDReport(QDERR_NULL_ARGUMENT);
    const DWORD n = text.IsNull() ? 0 : text.GetBufLength();
    const DWORD length = TextFixed() + n;
    if (length > 0xFFFF)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDRTObject record(new QDRTElementBody(0));
    QDRTObjectBody* body = record.GetRTObjectBody();
    body->SetRTType(QDRTTYPE_COMPOSITE_DATA);
    CDTEXT fixed{SIG_CDTEXT, (WORD)length, kDefaultFontID};
    if (QDRESULT status = body->WriteODS(ODS_CDTEXT, &fixed, 0, length))
        return QDReport(status);
    if (n)
        if (QDRESULT status = body->Write(n, text.GetBuf(), TextFixed(), 0))
            return QDReport(status);
    *out = QDCompositeData(record);
    return 0;
}

// Replaces all text records by one, or just removes them for a null or empty text. The new record
// is finished and inserted before the first old one is removed, so an error up to the insertion
// leaves the old text in place.
QDRESULT QDRTAttachmentBody::SetDisplayText(const QDString& text)
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    IconParts parts = PartsOf(*this);
    std::vector<QDRTObject>& records = parts.Texts;
    const QDRTObject picture = parts.Pictures.empty() ? QDRTObject() : parts.Pictures[0];
    const QDRTObject& end = parts.End;
    const bool empty = text.IsNull() || text.GetLength() == 0;
    if (!empty) {
        // The new record keeps the font of the first one and takes its place (after the picture,
        // or before the end record when there is neither).
        DWORD font = kDefaultFontID;
        if (!records.empty()) {
            QDRTObjectBody* first = records[0].GetRTObjectBody();
            if (first->IsType(QDRTTYPE_STYLIZED_TEXT)) {
                (void)static_cast<QDStylizedTextBody*>(first)->GetFontID(&font);  // the default font stays on failure
            } else {
                CDTEXT fixed{};
                if (ReadTextRecord(first, &fixed, nullptr) == 0)
                    font = fixed.FontID;
            }
        }
        QDCompositeData made;
        if (QDRESULT status = CreateDisplayText(text, &made))
            return status;
        CDTEXT fixed{};
        if (QDRESULT status = made.GetRTObjectBody()->ReadODS(ODS_CDTEXT, &fixed, 0))
            return status;
        // CreateDisplayText knows only the default font, so the font carried over is patched into
        // the finished record; the write passes 0 as length and leaves the text behind the fixed
        // part alone.
        fixed.FontID = font;
        if (QDRESULT status = made.GetRTObjectBody()->WriteODS(ODS_CDTEXT, &fixed, 0, 0))
            return status;
        QDRTObject placed(made);
        QDRESULT status;
        if (!picture.IsNull())
            status = picture.GetRTObjectBody()->InsertNextSibling(&placed);
        else if (!records.empty())
            status = records[0].GetRTObjectBody()->InsertPreviousSibling(&placed);
        else if (!end.IsNull())
            status = end.GetRTObjectBody()->InsertPreviousSibling(&placed);
        else
            status = QDERR_CORRUPT;
        if (status)
            return QDReport(status);
    }
    // This list was taken before the insertion, so the new record is not in it and stays.
    for (QDRTObject& record : records)
        if (QDRESULT status = record.GetRTObjectBody()->RemoveThis(0))
            return QDReport(status);
    return 0;
}

// Gives the style of the first text record, even if later ones differ. An icon without text
// answers with the default font and needs no item; with text it must stand in an item, because the
// font ID is looked up in that item's font table.
QDFontStyle QDRTAttachmentBody::GetDisplayTextFontStyle() const
{
    QDRTObjectBody* first = nullptr;
    QDRTObject child;
    GetFirstChild(&child);
    for (QDRTObject next; !child.IsNull() && !first; child = next) {
        child.GetRTObjectBody()->GetNextSibling(&next);
        if (IsTextRecord(child.GetRTObjectBody()))
            first = child.GetRTObjectBody();
    }
    if (!first) {
        QDFontStyle style(kDefaultFontID, static_cast<const QDFontTable*>(nullptr));
        return style;
    }
    DWORD font = kDefaultFontID;
    if (first->IsType(QDRTTYPE_STYLIZED_TEXT)) {
        QDThrowIfError(static_cast<QDStylizedTextBody*>(first)->GetFontID(&font));
    } else {
        CDTEXT fixed{};
        if (QDRESULT status = ReadTextRecord(first, &fixed, nullptr))
            QDThrow(status);
        font = fixed.FontID;
    }
    QDRichText item;
    if (QDRTQuietItem(this, &item) != 0 || !item.GetRichTextBody())
        QDThrow(QDERR_CORRUPT);
    QDFontTable table;
    QDRESULT status = item.GetRichTextBody()->GetFontTable(&table);
    // An item without a font table is accepted: the style is then made with the table still empty.
    if (status != 0 && status != QDWARN_NOT_FOUND)
        QDThrow(status);
    return QDFontStyle(font, &table);
}

// Applies one style to every text record of the icon. Records are changed one by one, so an error
// in the middle leaves the earlier ones in the new style.
QDRESULT QDRTAttachmentBody::SetDisplayTextFontStyle(const QDFontStyle& style)
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    QDRichText item;
    if (QDRTQuietItem(this, &item) != 0 || !item.GetRichTextBody())
        return QDReport(QDERR_CORRUPT);
    QDFontStyle entered;
    // The style is entered in the item's font table first, because a text record stores only a
    // font ID. The entered style, not the caller's, is used from here on, since its ID fits this
    // table.
    if (QDRESULT status = item.GetRichTextBody()->AddCDFaceToFontTable(style, &entered, 0xFFFFFFFFu))
        return QDReport(status);
    const DWORD font = entered.GetFontID();
    QDRTObject child;
    GetFirstChild(&child);
    for (QDRTObject next; !child.IsNull(); child = next) {
        QDRTObjectBody* body = child.GetRTObjectBody();
        body->GetNextSibling(&next);
        if (!IsTextRecord(body))
            continue;
        if (body->IsType(QDRTTYPE_STYLIZED_TEXT)) {
            if (QDRESULT status = static_cast<QDStylizedTextBody*>(body)->SetFontStyle(entered))
                return QDReport(status);
            continue;
        }
        CDTEXT fixed{};
        if (QDRESULT status = ReadTextRecord(body, &fixed, nullptr))
            return QDReport(status);
        // Only the font changes: the fixed part was read from the same record, so its length and
        // the text behind it stay valid.
        fixed.FontID = font;
        if (QDRESULT status = body->WriteODS(ODS_CDTEXT, &fixed, 0, 0))
            return QDReport(status);
    }
    return 0;
}

/* ---- handles ---- */

QDRTEmbeddedObjectBody* QDRTEmbeddedObject::GetEmbeddedObjectBody() const
{
    // The handle's methods below go through this typed access and add no checks of their own;
    // argument and state checks are in the body.
    return QDRTKindBody<QDRTEmbeddedObjectBody>(*this);
}

WORD QDRTEmbeddedObject::GetHotspotType() const { return GetEmbeddedObjectBody()->GetHotspotType(); }
DWORD QDRTEmbeddedObject::GetHotspotFlags() const { return GetEmbeddedObjectBody()->GetHotspotFlags(); }
QDRESULT QDRTEmbeddedObject::SetHotspotType(WORD type) { return GetEmbeddedObjectBody()->SetHotspotType(type); }
QDRESULT QDRTEmbeddedObject::SetHotspotFlags(DWORD flags) { return GetEmbeddedObjectBody()->SetHotspotFlags(flags); }
QDRESULT QDRTEmbeddedObject::GetData(WORD* length, char** data) const
{
    return GetEmbeddedObjectBody()->GetData(length, data);
}
QDRESULT QDRTEmbeddedObject::SetData(WORD byteCount, WORD dataLength, const char* data)
{
    return GetEmbeddedObjectBody()->SetData(byteCount, dataLength, data);
}

QDRTAttachment::QDRTAttachment(const QDString& path, const QDString& name)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    // The name is what ties the icon to its attachment: with an empty one GetAttachment could not
    // search the note for it.
    if (name.IsNull() || name.GetBufLength() == 0)
        QDThrow(QDERR_INVALID_PARAMETER);
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(new QDRTAttachmentBody(path, name)));
}

QDRTAttachment::QDRTAttachment(const QDAttachment& attachment)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (attachment.IsNull())
        QDThrow(QDERR_NULL_POINTER);
    auto* body = new QDRTAttachmentBody();
    // The handle takes the body before it is filled. If building it throws, the handle's base part
    // is destroyed and gives up its reference, so the body is not left behind.
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
    body->CreateAttachmentBody(attachment);
}

QDRT_KIND_HANDLE(QDRTAttachment, QDRTTYPE_ATTACHMENT)

QDRTAttachmentBody* QDRTAttachment::GetAttachmentBody() const { return QDRTKindBody<QDRTAttachmentBody>(*this); }
QDString QDRTAttachment::GetAttachmentName() const { return GetAttachmentBody()->GetAttachmentName(); }
QDString QDRTAttachment::GetFilename() const { return GetAttachmentBody()->GetFilename(); }
QDString QDRTAttachment::GetFilepath() const { return GetAttachmentBody()->GetFilepath(); }
QDRESULT QDRTAttachment::GetAttachment(QDAttachment* out) const { return GetAttachmentBody()->GetAttachment(out); }
// Reports by throw-all-errors.
void QDRTAttachment::SetAttachment(const QDAttachment& attachment) { (void)GetAttachmentBody()->SetAttachment(attachment); }
QDRESULT QDRTAttachment::Detach(const QDString& path) { return GetAttachmentBody()->Detach(path); }
QDRESULT QDRTAttachment::GetGraphic(QDGraphic* out) const
{
    // Checked here so that a null handle gives a reported status before the body is asked for.
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    return GetAttachmentBody()->GetGraphic(out);
}
QDRESULT QDRTAttachment::SetGraphic(const QDGraphic& graphic) { return GetAttachmentBody()->SetGraphic(graphic); }
QDString QDRTAttachment::GetDisplayText() const { return GetAttachmentBody()->GetDisplayText(); }
QDRESULT QDRTAttachment::SetDisplayText(const QDString& text) { return GetAttachmentBody()->SetDisplayText(text); }
QDFontStyle QDRTAttachment::GetDisplayTextFontStyle() const { return GetAttachmentBody()->GetDisplayTextFontStyle(); }
QDRESULT QDRTAttachment::SetDisplayTextFontStyle(const QDFontStyle& style)
{
    return GetAttachmentBody()->SetDisplayTextFontStyle(style);
}
