/*
 * qdrtapplt.cpp: active objects and applets in rich text. The begin record is read into the
 * object's header, strings and lists when the object is made, and written again from them after
 * every change, so the stored form always matches what the object says; the records that follow
 * it (alternate text, text runs, end) are kept and written back as they were read.
 */
#include "qdrtapplt.h"

#include <cstring>
#include <string>

#include "qdattach.h"
#include "qdrtext.h"
#include "qdrtactn.h"
#include "pcmem.h"
#include "qdrtitem.h"
#include "qdrtkind.h"

// Keeps active objects and Java applets in two forms at once: the stored begin record, and the
// header, strings and lists parsed from it. ParseODSData goes from record to members,
// RewriteHotspotRecord goes back, and the setters of the begin record's fields run through
// Changed, which undoes the members when the rewrite is refused. Applet bodies also keep a list of
// file names matched by attachments of the note the applet stands in, so file operations touch
// both note and record. The handle classes check type and null before passing calls on, and the
// creators at the end insert an applet before importing its files.
extern "C" QDAPI const char DefaultCodeBaseString[] = "pellum:///./$FILE";

namespace {

// Adds one byte to an odd length and leaves an even one alone: 301 gives 302, 302 stays 302. It
// sizes the memory block; the length stored in the record stays the unrounded one.
DWORD RoundEven(DWORD n) { return n + (n & 1); }
DWORD BeginLength() { return ODSLength(ODS_CDHOTSPOTBEGIN); }
DWORD HeaderLength() { return ODSLength(ODS_CDACTIVEOBJECT); }
DWORD AltLength() { return ODSLength(ODS_CDALTTEXT); }

constexpr WORD kActiveObjectHotspotType = 15;
constexpr DWORD kActiveObjectFlags = 9;

// A null string gives no bytes, so null and empty measure the same wherever lengths are added up
// or written.
std::string Bytes(const QDString& text) { return text.IsNull() ? std::string() : std::string(text.GetBuf(), text.GetBufLength()); }
QDString Text(const std::string& bytes) { return QDString(bytes.data(), (DWORD)bytes.size()); }

/* The full path of a file of the directory: one separator between them. */
QDString FullPath(const QDString& directory, const QDString& name)
{
    // "dir" and "a.class" give "dir/a.class"; "dir/" or "dir\" gets no second separator. An empty
    // directory gives the bare name, so callers refuse an empty directory beforehand.
    std::string path = Bytes(directory);
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += Bytes(name);
    return Text(path);
}

/* A copy of a record an object keeps beside its children, byte for byte, of the same type. */
[[nodiscard]] QDRESULT CopyMember(const QDRTObject& from, QDRTObject* to)
{
    // A null source leaves the target as it is and counts as success, so a caller that wants the
    // target empty in that case must clear it first, as CopyRTObject does.
    if (from.IsNull())
        return 0;
    const QDRTObjectBody* source = from.GetRTObjectBody();
    DWORD size = source->RecordSize();
    // The copy is built apart and handed over at the end, so a failed read or write leaves the
    // target untouched. A source of size 0 gives a record with signature and type but no bytes.
    QDRTObject copy(new QDRTObjectBody(source->GetCDSignature()));
    copy.GetRTObjectBody()->SetRTType(source->GetType());
    if (size) {
        std::string bytes(size, '\0');
        if (QDRESULT status = source->Read(size, bytes.data(), 0))
            return status;
        if (QDRESULT status = copy.GetRTObjectBody()->Write(size, bytes.data(), 0, size))
            return status;
    }
    *to = copy;
    return 0;
}

/* A name for a new attachment of the note while the old one it replaces still holds the name: one
 * no attachment has, of the same length as the name it is to take, so that taking it later needs
 * no room the note might not give. Null when every one tried is in use. */
QDString StandInName(const QDNoteBody* note, const QDString& name)
{
    // The number sits at the end and tildes fill the rest: for a name of 5 bytes the tries are
    // "~~~~0", then "~~~~1", and "~~~12" for 12. A name of 1 byte has ten candidates, since at 10
    // the digits no longer fit and the loop ends; an empty name has none.
    const size_t length = name.GetBufLength();
    for (unsigned k = 0; k < 1000; ++k) {
        std::string digits = std::to_string(k);
        if (digits.size() > length)
            break;
        QDString standIn = Text(std::string(length - digits.size(), '~') + digits);
        if (!note->FindAttachment(standIn))
            return standIn;
    }
    return QDString();
}

/* Puts the attachment that attach(name, out) makes in the place of the note's attachment of that
 * name, when there is one. The new one is made first under a stand-in name, then the old one is
 * deleted (with its hotspots in the note's rich text when alsoRichText is set) and the new one
 * takes the name: a file that cannot be attached leaves the old attachment as it was. */
template <class Attach>
[[nodiscard]] QDRESULT ReplaceAttachment(QDNoteBody* note, const QDString& name, bool present, int alsoRichText, Attach attach)
{
    // With nothing to replace, the file is attached under its final name. The callable must accept
    // a null second argument, which means that the caller has no use for the new attachment.
    if (!present)
        return attach(name, nullptr);
    QDString attachName = QDExtractFilename(name);
    QDString standIn = attachName.IsNull() ? QDString() : StandInName(note, attachName);
    if (standIn.IsNull()) {
        // No name to stand in: the old attachment has to free its name first.
        if (QDRESULT status = note->DeleteAttachment(name, alsoRichText))
            return status;
        return attach(name, nullptr);
    }
    QDAttachment made;
    if (QDRESULT status = attach(standIn, &made))
        return status;
    // The old attachment must be gone before the rename, as it still holds the name. If it cannot
    // be deleted, the new one is removed again and the first failure is returned, whatever the
    // removal answers.
    if (QDRESULT status = note->DeleteAttachment(name, alsoRichText)) {
        note->DeleteAttachment(&made, 0);
        return status;
    }
    return made.GetAttachmentBody()->SetAttachmentName(attachName);
}

/* 0 when the note holds the file `name`; else 0xC00000F7 (the code is missing) or the failure of
 * the look-up, reported. */
[[nodiscard]] QDRESULT CheckAttached(QDNoteBody* note, const QDString& name)
{
    // The look-up can fail by throwing a QDRESULT. It is caught here so that the file operations
    // can hand back a status.
    try {
        if (!note->HasAttachment(name))
            return QDReport(QDERR_JAVA_CODE_MISSING);
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    return 0;
}

}  // namespace

/* ---- active objects ---- */

QDActiveObjectBody::QDActiveObjectBody(WORD signature)
    : QDRTElementBody(signature), Begin{SIG_CDV4HOTSPOTBEGIN, 0, kActiveObjectHotspotType, kActiveObjectFlags, 0},
      Header{}, URL(""), CodeBase(""), ClassName(""), ObjectName("")
{
    // Sets up an empty object with a ready end record, but writes no begin record; a derived
    // constructor has to do that once its own fields are set, as the applet's does.
    SetRTType(QDRTTYPE_ACTIVE_OBJECT);
    HotspotEnd = QDRTObject(new QDRTObjectBody(0));
    HotspotEnd.GetRTObjectBody()->SetRTType(QDRTTYPE_HOTSPOT_END);
    // The end record is just two bytes: its signature and its own total length, 2.
    const BYTE end[2] = {(BYTE)SIG_CDV4HOTSPOTEND, 2};
    QDThrowIfError(HotspotEnd.GetRTObjectBody()->Write(2, end, 0, 2));
}

// Opens an object from a stored record. The members are filled from it at once, and a record that
// cannot be parsed makes the constructor throw, so no half-read object comes into being.
QDActiveObjectBody::QDActiveObjectBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDRTElementBody(signature, pool, offset, length), Begin{}, Header{}, URL(""), CodeBase(""), ClassName(""),
      ObjectName("")
{
    SetRTType(QDRTTYPE_ACTIVE_OBJECT);
    QDThrowIfError(ParseODSData());
}

// Reads a fixed structure after checking that it lies inside the record. Two limits apply: the
// length the record claims may not exceed the bytes really there, and the structure must end
// within that claimed length. The failure is returned unreported, which leaves reporting to the
// caller.
QDRESULT QDActiveObjectBody::ReadStored(WORD structure, void* dest, DWORD offset) const
{
    DWORD length = 0;
    GetCDSignatureAndLength(&length);
    const DWORD size = ODSLength(structure);
    // The sum is taken in 64 bits, because in 32 bits an offset near the top would wrap to a small
    // number and pass the comparison.
    if (length > RecordSize() || (uint64_t)offset + size > length)
        return QDERR_RICH_TEXT_OBJECT_INVALID;
    return ReadODS(structure, dest, offset);
}

// The counterpart of ReadStored for runs of bytes whose size comes from the record itself. A size
// of 0 is still checked for its offset, but then succeeds without a read.
QDRESULT QDActiveObjectBody::ReadStoredBytes(DWORD size, void* dest, DWORD offset) const
{
    DWORD length = 0;
    GetCDSignatureAndLength(&length);
    if (length > RecordSize() || (uint64_t)offset + size > length)
        return QDERR_RICH_TEXT_OBJECT_INVALID;
    return size == 0 ? 0 : Read(size, dest, offset);
}

// Takes the record apart in the order RewriteHotspotRecord writes it: begin part, header, four
// strings, parameters, links. The two must change together. Reading goes into locals first, so a
// damaged record leaves the members as they were and returns a status that has not been reported
// here.
QDRESULT QDActiveObjectBody::ParseODSData()
{
    CDHOTSPOTBEGIN begin{};
    if (QDRESULT status = ReadStored(ODS_CDHOTSPOTBEGIN, &begin, 0))
        return status;
    CDACTIVEOBJECT header{};
    if (QDRESULT status = ReadStored(ODS_CDACTIVEOBJECT, &header, BeginLength()))
        return status;
    // The strings stand back to back without terminators, so each start follows from the lengths
    // before it. With lengths 20, 5, 10 and 0 they start 0, 20, 25 and 35 bytes behind the header,
    // and the lists start at 35.
    DWORD at = BeginLength() + HeaderLength();
    std::string strings[4];
    const WORD lengths[4] = {header.DocURLNameLength, header.CodebaseLength, header.CodeLength,
                             header.ObjectNameLength};
    for (int i = 0; i < 4; ++i) {
        strings[i].assign(lengths[i], '\0');
        if (QDRESULT status = ReadStoredBytes(lengths[i], strings[i].data(), at))
            return status;
        at += lengths[i];
    }
    // The lists read themselves by the header's counts; nothing is taken over until the whole
    // record has been read.
    const CDACTIVEOBJECT held = Header;
    // The lists take their counts from this body while they read, so the new header has to be in
    // place before they are made. It is the one member changed early, and the catch below puts the
    // old one back.
    Header = header;
    QDActiveObjectParameters parameters;
    QDActiveObjectInternalLinks links;
    try {
        // Each list moves the position on past its own data, so the parameters have to be read
        // before the links. A count of 0 skips the list and leaves the position where it was.
        if (header.ParamCount) {
            QDActiveObjectParametersBody read(at, this, &at);
            parameters = &read;
        }
        if (header.StorageLinkCount)
            links = QDActiveObjectInternalLinks(at, this, &at);
    } catch (QDRESULT status) {
        Header = held;
        return status;
    }
    // From here on nothing can be refused by the record any more, so the members take over the
    // locals together.
    Begin = begin;
    URL = Text(strings[0]);
    CodeBase = Text(strings[1]);
    ClassName = Text(strings[2]);
    ObjectName = Text(strings[3]);
    // A record without parameters or links has empty lists, whatever the body held before.
    Parameters = header.ParamCount ? parameters : QDActiveObjectParameters();
    if (header.StorageLinkCount)
        Links = links;
    else
        Links.Close();
    return 0;
}

// Works out both lengths of the begin part from the current strings and lists. DataLength counts
// the header and what follows it; Length adds the begin part itself. Neither counts the byte that
// may pad the block to an even size. On refusal Begin is left as it was.
QDRESULT QDActiveObjectBody::ComputeHeaderLengths()
{
    // The sum is kept in 64 bits so that many long strings, parameters or links cannot wrap it
    // below the limit tested at the end.
    uint64_t data = HeaderLength();
    for (const QDString* text : {&URL, &CodeBase, &ClassName, &ObjectName})
        data += Bytes(*text).size();
    const QDActiveObjectParametersBody* list = Parameters.GetActiveObjectParametersBody();
    for (DWORD i = 0; i < list->GetCount(); ++i)
        data += (*list)[i].GetSize();
    for (DWORD i = 0; i < Links.GetCount(); ++i)
        data += Links[i].GetSize();
    // The 16-bit lengths cannot describe more: such a change is refused.
    if (BeginLength() + data > 0xFFFF)
        return QDERR_OUT_OF_RANGE;
    Begin.DataLength = (WORD)data;
    Begin.Length = (WORD)(BeginLength() + data);
    return 0;
}

// Writes the whole begin record anew from the members. It can be called directly when no member
// changed; a change to members goes through Changed, which puts them back if this fails.
QDRESULT QDActiveObjectBody::RewriteHotspotRecord()
{
    // The header's counts are not derived here, they must already agree with the lists. Whoever
    // adds or removes a parameter or link has to set the matching count in the same change, or the
    // rewrite is refused.
    if (Header.ParamCount != Parameters.GetCount() || Header.StorageLinkCount != Links.GetCount())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    // Everything is measured first: a string, parameter or link that does not fit its field, or
    // a record past 65535 bytes, is refused before a byte is written.
    const QDString* strings[4] = {&URL, &CodeBase, &ClassName, &ObjectName};
    // Each string length goes into a 16-bit field; 65536 bytes would otherwise be stored as length
    // 0.
    for (const QDString* text : strings)
        if (Bytes(*text).size() > 0xFFFF)
            return QDReport(QDERR_OUT_OF_RANGE);
    if (QDRESULT status = Parameters.GetActiveObjectParametersBody()->CheckStored())
        return QDReport(status);
    if (QDRESULT status = Links.CheckStored())
        return QDReport(status);
    // Changed keeps no copy of Begin, so it is remembered here and put back when the memory block
    // cannot be had.
    const CDHOTSPOTBEGIN held = Begin;
    if (QDRESULT status = ComputeHeaderLengths())
        return QDReport(status);
    // The string lengths go into a copy of the header. The member takes them over at the end,
    // after the writes have succeeded.
    CDACTIVEOBJECT header = Header;
    WORD* fields[4] = {&header.DocURLNameLength, &header.CodebaseLength, &header.CodeLength, &header.ObjectNameLength};
    for (int i = 0; i < 4; ++i)
        *fields[i] = (WORD)Bytes(*strings[i]).size();
    try {
        // Gives the record a memory block of its own of the new size, made even: a Length of 301
        // asks for 302 bytes, while the stored Length remains 301. Failure is thrown by this call
        // and turned into a status here.
        SwitchToValueBlock(RoundEven(Begin.Length));
    } catch (QDRESULT status) {
        Begin = held;
        return QDReport(status);
    }
    QDRESULT status = WriteODS(ODS_CDHOTSPOTBEGIN, &Begin, 0, 0);
    if (status == 0)
        status = WriteODS(ODS_CDACTIVEOBJECT, &header, BeginLength(), 0);
    // Same layout as in ParseODSData: the position moves by the byte length of each string, and an
    // empty string takes no room and causes no write. The two lists then advance it by what they
    // write.
    DWORD at = BeginLength() + HeaderLength();
    for (int i = 0; i < 4 && status == 0; ++i) {
        const std::string bytes = Bytes(*strings[i]);
        if (!bytes.empty())
            status = Write((DWORD)bytes.size(), bytes.data(), at, 0);
        at += (DWORD)bytes.size();
    }
    if (status == 0)
        status = Parameters.GetActiveObjectParametersBody()->Rewrite(at, this, &at);
    if (status == 0)
        status = Links.Rewrite(at, this, &at);
    if (status)
        return status;
    Header = header;
    return 0;
}

// Runs one edit as a unit: it remembers the members, lets the callable alter them, rewrites the
// record, and puts the members back if either step fails. The callable edits members directly and
// must not write the record itself. As the template is defined here and is called with lambdas,
// new setters that use it belong beside it.
template <class Change> QDRESULT QDActiveObjectBody::Changed(Change change)
{
    const CDACTIVEOBJECT header = Header;
    const QDString strings[4] = {URL, CodeBase, ClassName, ObjectName};
    const QDActiveObjectParameters parameters = Parameters;
    const QDActiveObjectInternalLinks links = Links;
    QDRESULT status = change();
    if (status == 0)
        status = RewriteHotspotRecord();
    if (status != 0) {
        Header = header;
        URL = strings[0];
        CodeBase = strings[1];
        ClassName = strings[2];
        ObjectName = strings[3];
        Parameters = parameters;
        Links = links;
    }
    return status;
}

// The stored type is not checked while the record is parsed, so a value outside 1 to 3 surfaces
// here, as a throw.
QDACTIVEOBJECTTYPE QDActiveObjectBody::GetActiveObjectType() const
{
    if (Header.ObjectType < 1 || Header.ObjectType > 3)
        QDThrow(QDERR_TYPE_ACTIVE_OBJECT_UNKNOWN);
    return (QDACTIVEOBJECTTYPE)Header.ObjectType;
}

// Stored 0 means primary units and stored 3 secondary ones, the same pair SetWidthUnits writes.
// Other stored values throw rather than pass for one of the two.
QDACTIVEOBJECTUNITTYPE QDActiveObjectBody::GetWidthUnits() const
{
    if (Header.WidthUnitType == 0)
        return QDACTIVEOBJECTUNITTYPE_PRIMARY;
    if (Header.WidthUnitType == 3)
        return QDACTIVEOBJECTUNITTYPE_SECONDARY;
    QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
}

QDRESULT QDActiveObjectBody::GetActiveObjectParameters(QDActiveObjectParameters* list) const
{
    if (!list)
        return QDReport(QDERR_NULL_POINTER);
    *list = Parameters;
    return 0;
}

QDRESULT QDActiveObjectBody::SetWidth(DWORD width)
{
    return Changed([&] {
        Header.Width = width;
        return 0;
    });
}

QDRESULT QDActiveObjectBody::SetHeight(DWORD height)
{
    return Changed([&] {
        Header.Height = height;
        return 0;
    });
}

QDRESULT QDActiveObjectBody::SetWidthUnits(QDACTIVEOBJECTUNITTYPE units)
{
    // The check comes first because the mapping below turns whatever is not primary into 3.
    if (units != QDACTIVEOBJECTUNITTYPE_PRIMARY && units != QDACTIVEOBJECTUNITTYPE_SECONDARY)
        return QDReport(QDERR_INVALID_PARAMETER);
    return Changed([&] {
        Header.WidthUnitType = units == QDACTIVEOBJECTUNITTYPE_PRIMARY ? 0 : 3;
        return 0;
    });
}

// Height has no choice of units: asking for primary succeeds without touching the record, and
// anything else is refused.
QDRESULT QDActiveObjectBody::SetHeightUnits(QDACTIVEOBJECTUNITTYPE units)
{
    return units == QDACTIVEOBJECTUNITTYPE_PRIMARY ? 0 : QDReport(QDERR_INVALID_PARAMETER);
}

// A null string is taken as an empty one, so passing null clears the URL instead of failing.
QDRESULT QDActiveObjectBody::SetURL(const QDString& url)
{
    return Changed([&] {
        URL = url.IsNull() ? QDString("") : url;
        return 0;
    });
}

QDRESULT QDActiveObjectBody::SetCodeBase(const QDString& codeBase)
{
    return Changed([&] {
        CodeBase = codeBase.IsNull() ? QDString("") : codeBase;
        return 0;
    });
}

// Replaces the whole parameter list and sets its count in the header along with it, since the
// rewrite compares the two. A null list is refused; to remove the parameters, pass an empty one.
QDRESULT QDActiveObjectBody::SetActiveObjectParameters(const QDActiveObjectParameters& list)
{
    if (list.IsNull())
        return QDReport(QDERR_NO_BODY);
    return Changed([&] {
        Parameters = list;
        // Tested before the count is narrowed to 16 bits, where 65536 would become 0. The list has
        // been replaced by then, but returning an error makes Changed put the old one back.
        if (Parameters.GetCount() > 0xFFFF)
            return QDERR_OUT_OF_RANGE;
        Header.ParamCount = (WORD)Parameters.GetCount();
        // The lambda's return type is deduced, so its return statements must agree on one type;
        // the cast keeps the plain 0 from being an int.
        return (QDRESULT)0;
    });
}

// Reads the text from the alternate text record each time it is asked for, as no parsed copy is
// kept. No record, or a text length of 0, gives an empty string; a damaged record throws.
QDString QDActiveObjectBody::GetAlternateText() const
{
    if (AlternateText.IsNull())
        return QDString("");
    QDRTObjectBody* record = AlternateText.GetRTObjectBody();
    DWORD length = 0;
    record->GetCDSignatureAndLength(&length);
    CDALTTEXT fixed{};
    // Has to precede the subtraction further down, which would wrap for a record shorter than its
    // fixed part.
    if (length < AltLength())
        QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
    QDThrowIfError(record->ReadODS(ODS_CDALTTEXT, &fixed, 0));
    if (fixed.TextLength == 0)
        return QDString("");
    // The text must end inside the record: with 5 bytes behind the fixed part, a stored text
    // length of 6 throws.
    if (fixed.TextLength > length - AltLength())
        QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
    std::string text(fixed.TextLength, '\0');
    QDThrowIfError(record->Read(fixed.TextLength, text.data(), AltLength()));
    return Text(text);
}

// Works on the alternate text record alone. The begin record holds nothing of this text, so
// Changed is not involved, and the object is marked as changed at the end instead. A null or empty
// text leaves a record with just the fixed part, which GetAlternateText reads back as empty.
QDRESULT QDActiveObjectBody::SetAlternateText(const QDString& text)
{
    std::string bytes = Bytes(text);
    if (AltLength() + bytes.size() > 0xFFFF)
        return QDReport(QDERR_OUT_OF_RANGE);
    CDALTTEXT fixed{SIG_CDALTTEXT, (WORD)AltLength(), 0, 0, 0};
    QDRTObject record = AlternateText;
    if (record.IsNull()) {
        record = QDRTObject(new QDRTObjectBody(SIG_CDALTTEXT));
    } else {
        // An existing record is read first so that its other fixed fields survive; just the two
        // lengths are replaced below.
        DWORD length = 0;
        record.GetRTObjectBody()->GetCDSignatureAndLength(&length);
        // A stored record too short for its fixed part is rebuilt from a clean one.
        if (length >= AltLength())
            if (QDRESULT status = record.GetRTObjectBody()->ReadODS(ODS_CDALTTEXT, &fixed, 0))
                return status;
    }
    fixed.TextLength = (WORD)bytes.size();
    fixed.Length = (WORD)(AltLength() + bytes.size());
    QDRTObjectBody* body = record.GetRTObjectBody();
    try {
        // The block is resized for the new text before anything is written, rounded up to an even
        // size as for the begin record.
        body->SwitchToValueBlock(RoundEven(fixed.Length));
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    if (QDRESULT status = body->WriteODS(ODS_CDALTTEXT, &fixed, 0, 0))
        return status;
    if (!bytes.empty())
        if (QDRESULT status = body->Write((DWORD)bytes.size(), bytes.data(), AltLength(), 0))
            return status;
    AlternateText = record;
    return QDReport(SetDirty(1));
}

// Adds a run behind those already there rather than replacing one, and so is refused once there
// are two. The local handle is needed because AppendChild takes a pointer to a changeable object.
QDRESULT QDActiveObjectBody::SetTextRecord(const QDStylizedText& text)
{
    QDRTObject run = text;
    return AppendChild(&run);
}

// Holds the object to two stylized text runs. The children are counted anew on each call, so with
// one run present a second is accepted, and with two a third is refused. Null and other kinds of
// children go straight to the base class, which decides about them.
QDRESULT QDActiveObjectBody::AppendChild(QDRTObject* child)
{
    if (child && !child->IsNull() && child->IsType(QDRTTYPE_STYLIZED_TEXT)) {
        DWORD runs = 0;
        QDRTObject at = FirstChild;
        while (!at.IsNull()) {
            runs += at.IsType(QDRTTYPE_STYLIZED_TEXT) ? 1 : 0;
            // A fresh null handle for each step: with no further sibling it stays null and ends
            // the walk.
            QDRTObject next;
            at.GetRTObjectBody()->GetNextSibling(&next);
            at = next;
        }
        if (runs >= 2)
            return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    }
    return QDRTElementBody::AppendChild(child);
}

QDRESULT QDActiveObjectBody::SetHotspotEnd(QDRTObject* end)
{
    if (!end || end->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    HotspotEnd = *end;
    return 0;
}

QDRESULT QDActiveObjectBody::SetAlternateTextRecord(QDRTObject* record)
{
    if (!record || record->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    AlternateText = *record;
    return 0;
}

// Moves the alternate text and end records into memory blocks of their own. Records that are
// missing, closed, empty or already in such a block are passed over, so calling it again does no
// harm.
void QDActiveObjectBody::KeepMemberRecords()
{
    for (QDRTObject* member : {&AlternateText, &HotspotEnd}) {
        QDRTObjectBody* body = member->GetRTObjectBody();
        if (body && !body->IsClosed() && !body->UseValueBlock() && body->RecordSize() != 0)
            body->SwitchToValueBlock(0);
    }
}

QDRESULT QDActiveObjectBody::Close()
{
    // A second call gets a warning and does not release the member records again.
    if (Closed)
        return QDWARN_NOT_OPEN;
    // The texts and parameters are the object's own values and hold nothing of the platform. When
    // the library gathers what a program left at its end nothing can be allocated: they stay
    // and go with the body.
    if (!QDGlobalData.DeleteAll) {
        URL = CodeBase = ClassName = ObjectName = QDString("");
        Parameters = QDActiveObjectParameters();
    }
    // The links and the two side records are released on both paths, also while the library is
    // gathering what is left, and before the base class closes the body itself.
    Links.Close();
    AlternateText.DeleteBody();
    HotspotEnd.DeleteBody();
    return QDRTElementBody::Close();
}

// The alternate text and end records are not among the children, so their sizes are added here.
// This is the size of the whole object, unlike the Length in Begin, which covers the begin record
// alone.
DWORD QDActiveObjectBody::GetSize() const
{
    DWORD size = QDRTElementBody::GetSize();
    if (!AlternateText.IsNull())
        size += AlternateText.GetRTObjectBody()->GetSize();
    if (!HotspotEnd.IsNull())
        size += HotspotEnd.GetRTObjectBody()->GetSize();
    return size;
}

QDRESULT QDActiveObjectBody::Update(DWORD offset, QDRichTextBody* item, DWORD* next)
{
    // The two side records have to be handed over explicitly, since a walk over the children would
    // not meet them.
    return UpdateAround(AlternateText, HotspotEnd, offset, item, next);
}

/*
 * Only a copy remembers a note, its source's, until its files have been copied: an object that
 * held the note of the rich text it stands in would keep that note alive through its own tree.
 */
QDRESULT QDActiveObjectBody::GetOriginalNote(QDNote& note)
{
    // A remembered note wins over the one the object stands in: for a copy whose files have not
    // been copied yet, that is where they still are.
    if (!OriginalNote.IsNull()) {
        note = OriginalNote;
        return 0;
    }
    QDRichText item;
    QDRESULT status = QDRTQuietItem(this, &item);
    // An object in no rich text is an ordinary case and ends as the warning below. Other failures
    // of the look-up are reported as errors.
    if (status != 0 && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    if (status != 0 || !item.GetRichTextBody() || !item.GetRichTextBody()->GetNote())
        return QDWARN_NOT_FOUND;
    note = item.GetRichTextBody()->GetNote();
    return 0;
}

// Turns this object into a copy of the source. It empties the members, notes where the files are,
// copies the side records, lets the base class copy the record, and at last parses that record to
// fill the members again. A failure on the way leaves the target partly changed; nothing is put
// back.
QDRESULT QDActiveObjectBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (!source || source == this)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (Closed || source->IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    // The source must be an active object and also of the target's own type, so an applet does not
    // accept an active object that is no applet. The cast below relies on this check.
    if (!source->IsType(QDRTTYPE_ACTIVE_OBJECT) || !source->IsType(GetType()))
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    auto* from = static_cast<QDActiveObjectBody*>(source);
    // The target becomes its source: nothing it held before survives to disagree with the copied
    // record (lists whose counts the record no longer gives would refuse every rewrite).
    URL = CodeBase = ClassName = ObjectName = QDString("");
    Parameters = QDActiveObjectParameters();
    Links.Close();
    OriginalNote = QDNote();
    HotspotEnd.DeleteBody();
    // The copy remembers the note its source came from: that is where an applet's files are.
    // A target that stands in that very note reaches it through its own rich text; holding it
    // as well would keep the note alive through its own tree.
    QDNote origin;
    if (from->GetOriginalNote(origin) == 0) {
        QDRichText own;
        QDRESULT placed = QDRTQuietItem(this, &own);
        // The note bodies are compared, not the handles, as two handles can refer to the same
        // note.
        const bool sameNote = placed == 0 && own.GetRichTextBody() && own.GetRichTextBody()->GetNote() &&
                              own.GetRichTextBody()->GetNote() == origin.GetNoteBody();
        if (!sameNote)
            OriginalNote = origin;
    }
    // Emptied first because CopyMember leaves its target alone when the source has no such record;
    // the old text would otherwise stay with the new object.
    AlternateText.DeleteBody();
    if (QDRESULT status = CopyMember(from->AlternateText, &AlternateText))
        return QDReport(status);
    if (QDRESULT status = CopyMember(from->HotspotEnd, &HotspotEnd))
        return QDReport(status);
    if (QDRESULT status = QDRTElementBody::CopyRTObject(source, option))
        return status;
    // The text records are part of the object, whatever the copy takes of other children.
    if (option != QDRTCOPYOPTIONS_IN_PLACE && option != QDRTCOPYOPTIONS_DEEP) {
        // The other two options are left to the base copy. For the rest, the stylized text
        // children are copied here one by one and children of other kinds are passed over.
        QDRTObject child = from->FirstChild;
        while (!child.IsNull()) {
            if (child.IsType(QDRTTYPE_STYLIZED_TEXT)) {
                QDRTObject copy;
                if (QDRESULT status = copy.CopyRTObject(child, QDRTCOPYOPTIONS_DEEP))
                    return status;
                // Calls the base append directly, so the limit of two runs is not applied to what
                // the source already holds.
                if (QDRESULT status = QDRTElementBody::AppendChild(&copy))
                    return status;
            }
            QDRTObject following;
            child.GetRTObjectBody()->GetNextSibling(&following);
            child = following;
        }
    }
    if (QDRESULT status = SetDirty(1))
        return status;
    // Has to come after the base copy: the header, strings and lists were emptied or are still the
    // old ones, and the copied record is what they are read from.
    return QDReport(ParseODSData());
}

/* ---- applets ---- */

QDRTJavaAppletBody::QDRTJavaAppletBody(WORD signature) : QDActiveObjectBody(signature ? signature : SIG_CDV4HOTSPOTBEGIN)
{
    // A new applet starts with the default code base, type 1 and a size of 200 by 200, and writes
    // its record straight away so that it has a stored form before any setter runs. A signature of
    // 0 is replaced by the usual begin signature. The constructor throws if the record cannot be
    // written.
    SetRTType(QDRTTYPE_JAVA_APPLET);
    CodeBase = QDString(DefaultCodeBaseString);
    Header = CDACTIVEOBJECT{};
    Header.ObjectType = 1;
    Header.Width = 200;
    Header.Height = 200;
    Header.CodebaseLength = (WORD)CodeBase.GetBufLength();
    QDThrowIfError(RewriteHotspotRecord());
}

QDRTJavaAppletBody::QDRTJavaAppletBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDActiveObjectBody(signature, pool, offset, length)
{
    // The base constructor has already parsed the record and marked the body as a plain active
    // object; this narrows the type, which the applet handles check.
    SetRTType(QDRTTYPE_JAVA_APPLET);
}

// The name is kept in ClassName, whose length the rewrite stores in the header's CodeLength field.
// Null clears it.
QDRESULT QDRTJavaAppletBody::SetBaseClassName(const QDString& name)
{
    return Changed([&] {
        ClassName = name.IsNull() ? QDString("") : name;
        return 0;
    });
}

QDRESULT QDRTJavaAppletBody::SetObjectName(const QDString& name)
{
    return Changed([&] {
        ObjectName = name.IsNull() ? QDString("") : name;
        return 0;
    });
}

// Gives a list of its own, so loops over the names do not depend on the link list staying as it
// is.
QDText QDRTJavaAppletBody::GetFilenames() const
{
    QDText names;
    for (DWORD i = 0; i < Links.GetCount(); ++i)
        names << Links[i].GetLinkString();
    return names;
}

// Finds the note that holds the applet's files through the rich text the applet stands in. Without
// one the result is null and an error status, not yet reported. An applet has to be inserted in
// rich text before this can succeed.
QDRESULT QDRTJavaAppletBody::ItemNote(QDNoteBody** note) const
{
    *note = nullptr;
    QDRichText item;
    QDRESULT status = QDRTQuietItem(this, &item);
    if (status != 0)
        return status;
    *note = item.GetRichTextBody() ? item.GetRichTextBody()->GetNote() : nullptr;
    return *note ? 0 : QDERR_OPERATION_CANNOT_PERFORMED_ITEM;
}

// Adds a new file: everything that can be refused is checked first, then the file is attached to
// the note, and last its name is listed in the record. A name already listed is refused here, as
// renewing such a file is left to ReimportFile.
QDRESULT QDRTJavaAppletBody::ImportFile(const QDString& name, const QDString& directory)
{
    if (name.IsNull() || name.GetBufLength() == 0 || directory.IsNull() || directory.GetBufLength() == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    const std::string wanted = Bytes(name);
    for (DWORD i = 0; i < Links.GetCount(); ++i)
        if (Bytes(Links[i].GetLinkString()) == wanted)
            return QDReport(QDERR_ALREADY_IN_LIST);
    // The file is read from the directory and nowhere else.
    if (!IsPlainFileName(name))
        return QDReport(QDERR_INVALID_PARAMETER);
    // Checked before the note is touched. The count in the header has 16 bits, so a list of 65535
    // names is full: one more would be stored as 0.
    if (Links.GetCount() >= 0xFFFF || wanted.size() > 0xFFFF)
        return QDReport(QDERR_OUT_OF_RANGE);
    QDString path = FullPath(directory, name);
    QDNoteBody* note = nullptr;
    if (QDRESULT status = ItemNote(&note))
        return QDReport(status);
    // An attachment of the name goes only once the file is attached in its place.
    if (QDRESULT status = ReplaceAttachment(note, name, note->HasAttachment(name), 1,
                                            [&](const QDString& as, QDAttachment* out) {
                                                return note->CreateJavaAttachment(path, as, out);
                                            }))
        return QDReport(status);
    // A file the record cannot list is taken off the list again; the note keeps it.
    return Changed([&] {
        if (QDRESULT status = Links.Append(QDActiveObjectInternalLink(name)))
            return status;
        // The count follows the list within the same change, as the rewrite refuses a record where
        // they differ.
        Header.StorageLinkCount = (WORD)Links.GetCount();
        return (QDRESULT)0;
    });
}

// Tells whether the name stays within a directory it is joined to. "a.class" and "..a" pass;
// "sub/a.class", "c:a", "." and ".." do not, nor does an empty or null name. The file operations
// that build a path from a directory and a name ask this first.
bool QDRTJavaAppletBody::IsPlainFileName(const QDString& name)
{
    if (name.IsNull() || name.GetLength() == 0)
        return false;
    for (DWORD i = 0; i < name.GetLength(); ++i) {
        const char c = name[i].GetChar(1);
        if (c == '/' || c == '\\' || c == ':')
            return false;
    }
    const std::string bytes = Bytes(name);
    return bytes != "." && bytes != "..";
}

// Translates the list's own mark for "not found" into the count. With three files, 0 to 2 are
// positions and 3 means not found, so callers compare the result with the count before using it as
// an index.
DWORD QDRTJavaAppletBody::FindName(const QDString& name) const
{
    const DWORD at = Links.FindName(name);
    return at == 0xFFFFFFFFu ? Links.GetCount() : at;
}

QDRESULT QDRTJavaAppletBody::ReimportFile(const QDString& name, const QDString& directory)
{
    if (name.IsNull() || name.GetBufLength() == 0 || directory.IsNull() || directory.GetBufLength() == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    // Just names already in the list are accepted; a new file goes through ImportFile.
    if (FindName(name) == Links.GetCount())
        return QDReport(QDERR_JAVA_CODE_MISSING);
    // A stored list may name anything: only a file name is looked for in the directory.
    if (!IsPlainFileName(name))
        return QDReport(QDERR_INVALID_PARAMETER);
    QDString path = FullPath(directory, name);
    QDNoteBody* note = nullptr;
    if (QDRESULT status = ItemNote(&note))
        return QDReport(status);
    if (note->HasAttachment(name))
        if (QDRESULT status = note->DeleteAttachment(name, 1))
            return QDReport(status);
    QDAttachment attached;
    if (QDRESULT status = note->CreateJavaAttachment(path, name, &attached))
        return QDReport(status);
    // The list and its count are unchanged, so there are no members to put back and the record is
    // rewritten without Changed.
    return RewriteHotspotRecord();
}

// Stops at the first failure; files renewed before it stay renewed.
QDRESULT QDRTJavaAppletBody::ReimportAllFiles(const QDString& directory)
{
    QDText names = GetFilenames();
    for (DWORD i = 0; i < names.GetCount(); ++i)
        if (QDRESULT status = ReimportFile(QDString(names[i]), directory))
            return status;
    return 0;
}

// Needs the file both in the applet's list and attached to the note; lacking either gives the same
// error. The path names the file to write, not a directory.
QDRESULT QDRTJavaAppletBody::ExportFile(const QDString& name, const QDString& path) const
{
    if (name.IsNull() || FindName(name) == Links.GetCount())
        return QDReport(QDERR_JAVA_CODE_MISSING);
    QDNoteBody* note = nullptr;
    if (QDRESULT status = ItemNote(&note))
        return QDReport(status);
    if (QDRESULT status = CheckAttached(note, name))
        return status;
    return QDReport(note->Detach(name, path));
}

// With no files there is nothing to do, and the directory is not even looked at. Otherwise a
// missing directory is thrown, while the other failures tested here come back as a status. Files
// written before a failure remain.
QDRESULT QDRTJavaAppletBody::ExportAllFiles(const QDString& directory) const
{
    if (Links.GetCount() == 0)
        return 0;
    if (directory.IsNull() || directory.GetBufLength() == 0)
        QDThrow(QDERR_INVALID_PARAMETER);
    QDText names = GetFilenames();
    for (DWORD i = 0; i < names.GetCount(); ++i) {
        QDString name(names[i]);
        // Whatever the stored list names, nothing is written outside the directory.
        if (!IsPlainFileName(name))
            return QDReport(QDERR_INVALID_PARAMETER);
        if (QDRESULT status = ExportFile(name, FullPath(directory, name)))
            return status;
    }
    return 0;
}

// The checks come first, then the attachment goes, then the list entry. A name whose attachment is
// missing is refused and stays listed. The position found at the start still holds at the end, as
// nothing in between alters the list.
QDRESULT QDRTJavaAppletBody::RemoveFile(const QDString& name)
{
    if (name.IsNull() || name.GetBufLength() == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    const DWORD at = FindName(name);
    if (at == Links.GetCount())
        return QDReport(QDERR_JAVA_CODE_MISSING);
    QDNoteBody* note = nullptr;
    if (QDRESULT status = ItemNote(&note))
        return QDReport(status);
    if (QDRESULT status = CheckAttached(note, name))
        return status;
    if (QDRESULT status = note->DeleteAttachment(name, 1))
        return QDReport(status);
    return Changed([&] {
        if (QDRESULT status = Links.Delete(at, 1))
            return status;
        Header.StorageLinkCount = (WORD)Links.GetCount();
        return (QDRESULT)0;
    });
}

QDRESULT QDRTJavaAppletBody::RemoveAllFiles()
{
    // Takes the first entry each time, since the rest move up after a removal. Each success
    // shortens the list and a failure leaves the loop, so it ends.
    while (Links.GetCount() != 0)
        if (QDRESULT status = RemoveFile(Links[0].GetLinkString()))
            return status;
    return 0;
}

// The position is the index the name has afterwards. With A, B, C, D, moving A to 2 first leaves
// B, C, D and then gives B, C, A, D. The last valid position, 3, puts it behind the others.
QDRESULT QDRTJavaAppletBody::ReorderFilename(const QDString& name, DWORD position)
{
    const DWORD count = Links.GetCount();
    // An empty list lets position 0 through, so the caller gets "not found" there rather than a
    // range error.
    if (position >= count && !(count == 0 && position == 0))
        return QDReport(QDERR_SUBSCRIPT_RANGE);
    const DWORD at = FindName(name);
    if (at == count)
        return QDReport(QDERR_NOT_FOUND);
    return Changed([&] {
        // Copied before the deletion, which removes the entry it comes from. The count is the same
        // again after the insert, so the header needs no change.
        const QDActiveObjectInternalLink moved = Links[at];
        if (QDRESULT status = Links.Delete(at, 1))
            return status;
        return Links.Insert(position, moved);
    });
}

// Imports in the order given and stops at the first failure; files imported before it stay
// attached and listed.
QDRESULT QDRTJavaAppletBody::ImportFiles(const QDText& names, const QDString& directory)
{
    for (DWORD i = 0; i < names.GetCount(); ++i)
        if (QDRESULT status = ImportFile(QDString(names[i]), directory))
            return status;
    return 0;
}

// Looks in the given note or, when none is given, in the one GetOriginalNote finds. A missing note
// or attachment is a warning, which lets the caller tell "nothing there" from a real failure.
QDRESULT QDRTJavaAppletBody::GetOriginalAttachment(QDNoteBody* source, const QDString& name, QDAttachment* out)
{
    if (!out)
        return QDReport(QDERR_NULL_ARGUMENT);
    // Declared outside the block below so that the handle lasts as long as the note body taken
    // from it is used.
    QDNote origin;
    QDNoteBody* note = source;
    if (!note) {
        if (QDRESULT status = GetOriginalNote(origin))
            return status;
        note = origin.GetNoteBody();
    }
    if (!note || !note->HasAttachment(name))
        return QDWARN_NOT_FOUND;
    return note->GetAttachment(name, out);
}

QDRESULT QDRTJavaAppletBody::CopyOneEmbeddedObject(QDNoteBody* source, const QDString& name,
                                                   const QDRichText& destination)
{
    QDAttachment attachment;
    QDRESULT status = GetOriginalAttachment(source, name, &attachment);
    if (status != 0 && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    // A listed file that the source note does not have is skipped as a success, so one missing
    // attachment does not stop the copying of the others.
    if (status == QDWARN_NOT_FOUND || attachment.IsNull())
        return 0;
    QDNoteBody* target = destination.GetRichTextBody() ? destination.GetRichTextBody()->GetNote() : nullptr;
    if (!target)
        return QDReport(QDERR_CANNOT_CREATE_ATTACHMENT_EMBEDDED);
    // Within one note the source attachment is the very one the copy names: nothing to copy, and
    // deleting the "old" one would lose the file.
    if (attachment.GetAttachmentBody()->GetNote() == target)
        return 0;
    // Unlike in ImportFile, the flag is 0 here: replacing an attachment of the same name leaves
    // the hotspots in the target note's rich text alone.
    return QDReport(ReplaceAttachment(target, name, target->FindAttachment(name) != nullptr, 0,
                                      [&](const QDString& as, QDAttachment* out) {
                                          return target->CreateAttachment(attachment, &as, out);
                                      }));
}

// Copies the files one after another and stops at the first failure. The original note is then
// still remembered, so the call can be repeated; files that had already arrived are replaced by
// the second run.
QDRESULT QDRTJavaAppletBody::CopyEmbeddedObjects(QDNoteBody* source, const QDRichText& destination)
{
    for (DWORD i = 0; i < Links.GetCount(); ++i) {
        QDString name = Links[i].GetLinkString();
        if (QDRESULT status = CopyOneEmbeddedObject(source, name, destination))
            return status;
    }
    // The files are where the applet now stands: the source's note is needed no longer.
    OriginalNote = QDNote();
    return 0;
}

// Collects the records that belong to an object but are not among its children, for the three
// kinds that have such records. The pointers still belong to the body and must not be kept beyond
// its life. For other kinds both results come back empty.
void QDRTMemberRecords(const QDRTObjectBody* body, std::vector<const QDRTObjectBody*>* leads,
                       const QDRTObjectBody** trail)
{
    leads->clear();
    *trail = nullptr;
    const QDRTObjectBody* lead = nullptr;
    // The type alone does not settle it: a body that counts as a hotspot but is not a
    // QDHotspotBody falls through to the next tests.
    if (auto* hotspot = body->IsType(QDRTTYPE_HOTSPOT) ? dynamic_cast<const QDHotspotBody*>(body) : nullptr) {
        hotspot->GetMemberRecords(leads, trail);
    } else if (body->IsType(QDRTTYPE_ACTIVE_OBJECT)) {
        auto* active = static_cast<const QDActiveObjectBody*>(body);
        lead = active->GetAlternateTextRecord().GetRTObjectBody();
        *trail = active->GetHotspotEnd().GetRTObjectBody();
    } else if (body->GetType() == QDRTTYPE_BUTTON) {
        auto* button = static_cast<const QDButtonBody*>(body);
        for (const QDRTObject& member : button->GetMembers())
            leads->push_back(member.GetRTObjectBody());
        *trail = button->GetHotspotEnd().GetRTObjectBody();
    }
    // Set by the active object branch alone, and null when that object has no alternate text, in
    // which case nothing is added.
    if (lead)
        leads->push_back(lead);
}

/* ---- handles ---- */

QDActiveObject::QDActiveObject(const QDActiveObject& other) : QDRTElement()
{
    // An active object handle cannot be copied from a null one; assignment from another handle
    // keeps the same rule.
    if (other.IsNull())
        QDThrow(QDERR_NO_BODY);
    QDRTObject::operator=(other);
}

QDActiveObject& QDActiveObject::operator=(QDActiveObjectBody* body)
{
    // A bare body is taken as it is, without the null check the assignments from handles make.
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
    return *this;
}

QDActiveObject& QDActiveObject::operator=(const QDActiveObject& other)
{
    // Comes before the null test, so assigning a null handle to itself passes quietly instead of
    // throwing.
    if (&other == this)
        return *this;
    if (other.IsNull())
        QDThrow(QDERR_NO_BODY);
    QDRTObject::operator=(other);
    return *this;
}

QDActiveObject::QDActiveObject(const QDRTObject& object)
{
    if (object.IsNull())
        QDThrow(QDERR_NO_BODY);
    // A call made from a constructor runs this class's own check, even while a derived handle is
    // being built. That is why the applet handle checks again in its own constructor.
    ValidateRTType(object);
    QDRTObject::operator=(object);
}

QDActiveObject& QDActiveObject::operator=(const QDRTObject& other)
{
    if (&other == this)
        return *this;
    if (other.IsNull())
        QDThrow(QDERR_NO_BODY);
    ValidateRTType(other);
    QDRTObject::operator=(other);
    return *this;
}

void QDActiveObject::ValidateRTType(const QDRTObject& object) const
{
    QDRTCheckKind(object, QDRTTYPE_ACTIVE_OBJECT);
}

void QDActiveObject::ValidateRTType(const QDRTObjectBody* body) const
{
    QDRTCheckKind(body, QDRTTYPE_ACTIVE_OBJECT);
}

QDActiveObjectBody* QDActiveObject::GetActiveObjectBody() const
{
    return QDRTKindBody<QDActiveObjectBody>(*this);
}

// Forms the whole body of a forwarding method: a null handle gives a status, otherwise the body's
// answer is returned. It contains return statements, so nothing placed after it would run.
#define QDACTIVEOBJECT_FORWARD(call)                                                               \
    if (IsNull())                                                                                  \
        return QDReport(QDERR_NO_BODY);                                                            \
    return GetActiveObjectBody()->call;

QDRESULT QDActiveObject::GetActiveObjectParameters(QDActiveObjectParameters* list) const
{
    QDACTIVEOBJECT_FORWARD(GetActiveObjectParameters(list))
}
QDRESULT QDActiveObject::SetWidth(DWORD width) { QDACTIVEOBJECT_FORWARD(SetWidth(width)) }
QDRESULT QDActiveObject::SetHeight(DWORD height) { QDACTIVEOBJECT_FORWARD(SetHeight(height)) }
QDRESULT QDActiveObject::SetWidthUnits(QDACTIVEOBJECTUNITTYPE units) { QDACTIVEOBJECT_FORWARD(SetWidthUnits(units)) }
QDRESULT QDActiveObject::SetHeightUnits(QDACTIVEOBJECTUNITTYPE units) { QDACTIVEOBJECT_FORWARD(SetHeightUnits(units)) }
QDRESULT QDActiveObject::SetURL(const QDString& url) { QDACTIVEOBJECT_FORWARD(SetURL(url)) }
QDRESULT QDActiveObject::SetCodeBase(const QDString& codeBase) { QDACTIVEOBJECT_FORWARD(SetCodeBase(codeBase)) }
QDRESULT QDActiveObject::SetAlternateText(const QDString& text) { QDACTIVEOBJECT_FORWARD(SetAlternateText(text)) }
QDRESULT QDActiveObject::SetActiveObjectParameters(const QDActiveObjectParameters& list)
{
    QDACTIVEOBJECT_FORWARD(SetActiveObjectParameters(list))
}

#undef QDACTIVEOBJECT_FORWARD

QDRTJavaApplet::QDRTJavaApplet(const QDRTObject& object)
{
    if (object.IsNull())
        QDThrow(QDERR_NO_BODY);
    ValidateRTType(object);
    QDRTObject::operator=(object);
}

QDRTJavaApplet& QDRTJavaApplet::operator=(const QDRTObject& other)
{
    ValidateRTType(other);
    QDRTObject::operator=(other);
    return *this;
}

void QDRTJavaApplet::ValidateRTType(const QDRTObject& object) const
{
    // Narrower than the check of the base handle: an active object that is not an applet is
    // refused.
    QDRTCheckKind(object, QDRTTYPE_JAVA_APPLET);
}

void QDRTJavaApplet::ValidateRTType(const QDRTObjectBody* body) const
{
    QDRTCheckKind(body, QDRTTYPE_JAVA_APPLET);
}

QDRTJavaAppletBody* QDRTJavaApplet::GetRTJavaAppletBody() const
{
    return QDRTKindBody<QDRTJavaAppletBody>(*this);
}

// Makes the applet on first use, so a setter can be called on an empty handle. Making one can
// throw, as the constructor writes the record.
QDRTJavaAppletBody* QDRTJavaApplet::MadeBody()
{
    if (IsNull())
        QDRTObject::operator=(static_cast<QDRTObjectBody*>(new QDRTJavaAppletBody(SIG_CDV4HOTSPOTBEGIN)));
    return GetRTJavaAppletBody();
}

QDRESULT QDRTJavaApplet::SetBaseClassName(const QDString& name) { return MadeBody()->SetBaseClassName(name); }
QDRESULT QDRTJavaApplet::SetObjectName(const QDString& name) { return MadeBody()->SetObjectName(name); }
// An empty handle gets an applet that stands in no rich text. With no note to attach to, the
// import is refused, which is why the creators below insert the applet first.
QDRESULT QDRTJavaApplet::ImportFile(const QDString& name, const QDString& directory)
{
    return MadeBody()->ImportFile(name, directory);
}
QDRESULT QDRTJavaApplet::ImportFiles(const QDText& names, const QDString& directory)
{
    return MadeBody()->ImportFiles(names, directory);
}
QDRESULT QDRTJavaApplet::ReimportFile(const QDString& name, const QDString& directory)
{
    return MadeBody()->ReimportFile(name, directory);
}
QDRESULT QDRTJavaApplet::ReimportAllFiles(const QDString& directory) { return MadeBody()->ReimportAllFiles(directory); }
/* The file operations that need files already listed have nothing to work on without a body:
 * they answer that, as a status, rather than make an empty applet. */
#define QDRTJAVAAPPLET_FORWARD(call)                                                               \
    if (IsNull())                                                                                  \
        return QDReport(QDERR_NO_BODY);                                                            \
    return GetRTJavaAppletBody()->call;

QDRESULT QDRTJavaApplet::ExportFile(const QDString& name, const QDString& path) const
{
    QDRTJAVAAPPLET_FORWARD(ExportFile(name, path))
}
QDRESULT QDRTJavaApplet::ExportAllFiles(const QDString& directory) const
{
    QDRTJAVAAPPLET_FORWARD(ExportAllFiles(directory))
}
QDRESULT QDRTJavaApplet::RemoveFile(const QDString& name) { QDRTJAVAAPPLET_FORWARD(RemoveFile(name)) }
QDRESULT QDRTJavaApplet::RemoveAllFiles() { QDRTJAVAAPPLET_FORWARD(RemoveAllFiles()) }
QDRESULT QDRTJavaApplet::ReorderFilename(const QDString& name, DWORD position)
{
    QDRTJAVAAPPLET_FORWARD(ReorderFilename(name, position))
}

#undef QDRTJAVAAPPLET_FORWARD

/* ---- creating applets in rich text ---- */

QDRESULT QDRTContainerBody::CreateJavaApplet(const QDString& baseClass, QDRTCursor* cursor, QDRTJavaApplet* out)
{
    QDRTJavaApplet applet;
    // The handle is empty until this call, which makes the body; the applet is then inserted
    // without files.
    if (QDRESULT status = applet.SetBaseClassName(baseClass))
        return status;
    return InsertObject(applet, 1, 0, 1, cursor, out);
}

namespace {

/* The applet is inserted first, so that its files have a note to go to; it stays when an import
 * fails. `out` refers to the inserted applet in either case. */
template <class Import>
[[nodiscard]] QDRESULT CreateWithFiles(QDRTContainerBody* container, const QDString& baseClass, const QDString& alternateText,
                         QDRTCursor* cursor, QDRTJavaApplet* out, Import import)
{
    QDRTJavaApplet applet;
    if (QDRESULT status = applet.SetBaseClassName(baseClass))
        return status;
    // Has to follow SetBaseClassName: this setter comes from the active object handle, which does
    // not make a body but answers an empty handle with an error.
    if (QDRESULT status = applet.SetAlternateText(alternateText))
        return status;
    QDRTObject placed;
    // A warning from the insertion does not stop the work; just an error does.
    if (QDRESULT status = container->InsertObject(applet, 1, 0, 1, cursor, &placed); QDIsError(status))
        return status;
    // The files are imported through the handle of the inserted object, not the local one, because
    // that is the object known to stand in the note's rich text. It is handed to the caller before
    // the import so that a failed import still leaves them a way to reach it.
    QDRTJavaApplet inserted(placed);
    if (out)
        *out = inserted;
    return import(inserted);
}

}  // namespace

QDRESULT QDRTContainerBody::CreateJavaApplet(const QDString& baseClass, const QDString& alternateText,
                                             const QDText& files, const QDString& directory, QDRTCursor* cursor,
                                             QDRTJavaApplet* out)
{
    return CreateWithFiles(this, baseClass, alternateText, cursor, out,
                           [&](QDRTJavaApplet& applet) { return applet.ImportFiles(files, directory); });
}

QDRESULT QDRTContainerBody::CreateJavaApplet(const QDString& baseClass, const QDString& alternateText,
                                             const QDString& file, const QDString& directory, QDRTCursor* cursor,
                                             QDRTJavaApplet* out)
{
    return CreateWithFiles(this, baseClass, alternateText, cursor, out,
                           [&](QDRTJavaApplet& applet) { return applet.ImportFile(file, directory); });
}

QDRT_ITEM_FORWARD(CreateJavaApplet, true, (const QDString& baseClass, QDRTCursor* cursor, QDRTJavaApplet* out),
                  (baseClass, cursor, out))
QDRT_ITEM_FORWARD(CreateJavaApplet, true,
                  (const QDString& baseClass, const QDString& alternateText, const QDText& files,
                   const QDString& directory, QDRTCursor* cursor, QDRTJavaApplet* out),
                  (baseClass, alternateText, files, directory, cursor, out))
QDRT_ITEM_FORWARD(CreateJavaApplet, true,
                  (const QDString& baseClass, const QDString& alternateText, const QDString& file,
                   const QDString& directory, QDRTCursor* cursor, QDRTJavaApplet* out),
                  (baseClass, alternateText, file, directory, cursor, out))
