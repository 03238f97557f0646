/*
 * qdhotspt.cpp: hotspots and the hotspot-like elements as the parser builds them from their
 * bracket of records. The kinds' own values are qdhotkind.cpp's and qdrtactn.cpp's; its rule:
 * their further records are children, so that they are written back in the order they were read.
 */
#include "qdhotspt.h"
#include "qdrtattach.h"
#include "qdrtsbf.h"
#include "qdrtactn.h"
#include "qdrtapplt.h"

#include <string>

#include "pcmem.h"
#include "pcrtext.h"
#include "qdrtcrsr.h"
#include "qdrtgrph.h"
#include "qdrtlink.h"
#include "qdrtkind.h"

// Builds, reads, writes and copies the bodies of hotspots, hotspot-like elements and buttons. Each
// has its own record, its contents as children and an end record: a hotspot body holds the end as
// a member, an element body adopts it as a child, and a button keeps the end and its further
// records as members. Hooks take the records in as they arrive, and Update writes them out again
// in a fixed order that GetSize has to match. For a copy, QDNewHotspotBody makes the target body
// and CopyRTObject fills it. QDButton and QDHotspotEnd are the checked handles over such bodies.
QDCLASSID QDHotspotClassID(QDRTTYPE type)
{
    switch (type) {
    case QDRTTYPE_ATTACHMENT: return QDCLASSID_QDRTATTACHMENTBODY;
    case QDRTTYPE_LINK_HOTSPOT: return QDCLASSID_QDLINKHOTSPOTBODY;
    case QDRTTYPE_URL_LINK: return QDCLASSID_QDURLLINKBODY;
    case QDRTTYPE_TEXT_POPUP: return QDCLASSID_QDTEXTPOPUPBODY;
    case QDRTTYPE_FORMULA_POPUP: return QDCLASSID_QDFORMULAPOPUPBODY;
    case QDRTTYPE_ACTION_HOTSPOT: return QDCLASSID_QDACTIONHOTSPOTBODY;
    case QDRTTYPE_BUTTON: return QDCLASSID_QDBUTTONBODY;
    // Three subform types share one class ID, so the ID alone does not tell them apart; the rich
    // text type does.
    case QDRTTYPE_SUBFORM:
    case QDRTTYPE_COMPUTED_SUBFORM:
    case QDRTTYPE_SUBFORM_REFERENCE: return QDCLASSID_QDRTSUBFORMBODY;
    case QDRTTYPE_JAVA_APPLET: return QDCLASSID_QDRTJAVAAPPLETBODY;
    case QDRTTYPE_ACTIVE_OBJECT: return QDCLASSID_QDACTIVEOBJECTBODY;
    // A type without a case of its own is answered as a plain hotspot, not as an error.
    default: return QDCLASSID_QDHOTSPOTBODY;
    }
}

namespace {

/* What every hook refuses: no record to take. */
[[nodiscard]] QDRESULT Adopt(QDRTBaseContainerBody* owner, QDRTObject* record)
{
    if (!record || record->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    // The record becomes the last child, so the order of the hook calls is the order in which
    // Update later writes the records.
    return owner->AppendChild(record);
}

}  // namespace

// Sets only the type: no begin record is written and HotspotEnd stays empty. QDNewHotspotBody uses
// this form for a body that a copy is to fill.
QDHotspotBody::QDHotspotBody(QDRTTYPE type) : QDRTContainerBody(SIG_CDV4HOTSPOTBEGIN)
{
    SetRTType(type);
}

// Makes a new hotspot that is complete from the start, with a begin record without data and the
// end record that matches its signature.
QDHotspotBody::QDHotspotBody(WORD signature, WORD hotspotType, DWORD flags) : QDRTContainerBody(signature)
{
    // Only these two signatures have an end record that WriteNewBegin can pair them with, so
    // others throw before anything is written.
    if (signature != SIG_CDV4HOTSPOTBEGIN && signature != SIG_CDHOTSPOTBEGIN)
        QDThrow(QDERR_INVALID_PARAMETER);
    SetRTType(QDRTTYPE_HOTSPOT);
    WriteNewBegin(signature, hotspotType, flags);
}

QDHotspotBody::QDHotspotBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDRTContainerBody(signature, pool, offset, length)
{
    SetRTType(QDRTTYPE_HOTSPOT);
}

// Same as the constructor above for a stored record, but the caller names the kind instead of
// getting the general hotspot type.
QDHotspotBody::QDHotspotBody(WORD signature, WORD pool, DWORD offset, DWORD length, QDRTTYPE type)
    : QDRTContainerBody(signature, pool, offset, length)
{
    SetRTType(type);
}

QDHotspotBody::~QDHotspotBody()
{
    HotspotEnd = QDHotspotEnd();
}

// Writes a begin record whose length is the fixed part alone and whose data length is 0; WriteData
// grows it once there is a value. The errors throw, as the calling constructor has no status to
// return.
void QDHotspotBody::WriteNewBegin(WORD signature, WORD hotspotType, DWORD flags)
{
    const DWORD fixed = ODSLength(ODS_CDHOTSPOTBEGIN);
    CDHOTSPOTBEGIN begin{signature, (WORD)fixed, hotspotType, flags, 0};
    QDThrowIfError(WriteODS(ODS_CDHOTSPOTBEGIN, &begin, 0, fixed));
    // Begin and end have to be of the same generation: SIG_CDHOTSPOTBEGIN closes with
    // SIG_CDHOTSPOTEND, the V4 begin with the V4 end.
    HotspotEnd = QDHotspotEnd(signature == SIG_CDHOTSPOTBEGIN ? SIG_CDHOTSPOTEND : SIG_CDV4HOTSPOTEND);
}

QDRESULT QDHotspotBody::SetHotspotEnd(QDHotspotEnd* end)
{
    if (!end || end->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    HotspotEnd = *end;
    return SetDirty(1);
}

// Takes an untyped record. Building the QDHotspotEnd runs its kind check, so a record of another
// type never gets as far as HotspotEnd.
QDRESULT QDHotspotBody::SetHotspotEnd(QDRTObject* end)
{
    if (!end || end->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    QDHotspotEnd taken(*end);
    return SetHotspotEnd(&taken);
}

QDRESULT QDHotspotBody::SetOwnRecord(QDRTObject* record)
{
    return Adopt(this, record);
}

QDRESULT QDHotspotBody::Close()
{
    // A second Close changes nothing and answers with a warning code, so callers must not read
    // every nonzero status as a failure.
    if (Closed)
        return QDWARN_NOT_OPEN;
    HotspotEnd = QDHotspotEnd();
    return QDRTContainerBody::Close();
}

// The shared refusals of the copy methods, returned without QDReport so that the caller reports
// them once. The null test has to come first, because the next ones already call into the source.
QDRESULT QDHotspotBody::CheckCopySource(QDRTObjectBody* source, QDRTTYPE type) const
{
    if (!source)
        return QDERR_INVALID_PARAMETER;
    if (Closed || source->IsClosed())
        return QDERR_ALREADY_CLOSED;
    // Copying a hotspot onto itself would replace its end and contents while they are being read.
    if (source == this)
        return QDERR_INVALID_PARAMETER;
    if (!source->IsType(type))
        return QDERR_INAPPROPRIATE_FUNCTION;
    return 0;
}

QDRESULT QDHotspotBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (QDRESULT status = CheckCopySource(source, QDRTTYPE_HOTSPOT))
        return QDReport(status);
    // The target's end goes first, so that it ends up with exactly the source's (or none).
    QDHotspotEnd end;
    // The cast rests on the type check above, which lets only hotspots through.
    const QDHotspotEnd& from = static_cast<QDHotspotBody*>(source)->HotspotEnd;
    // The end is copied into a local first: if that fails, the target still has its old end.
    if (!from.IsNull())
        if (QDRESULT status = end.Copy(from))
            return QDReport(status);
    HotspotEnd = end;
    return QDRTContainerBody::CopyRTObject(source, option);
}

// Must count the same records that Update writes. Both get the members from GetMemberRecords, so a
// record missing there is missing from size and output alike.
DWORD QDHotspotBody::GetSize() const
{
    DWORD size = QDRTBaseContainerBody::GetSize();
    std::vector<const QDRTObjectBody*> leads;
    const QDRTObjectBody* trail = nullptr;
    GetMemberRecords(&leads, &trail);
    for (const QDRTObjectBody* lead : leads)
        size += lead->GetSize();
    return size + (trail ? trail->GetSize() : 0);
}

// Writes the hotspot from offset on: own record, lead members, children in sibling order, then the
// end record. Each call moves position past what it wrote, so the order of the calls is the order
// in the item. On success next receives the position behind the last record.
QDRESULT QDHotspotBody::Update(DWORD offset, QDRichTextBody* item, DWORD* next)
{
    DWORD position = offset;
    // The call goes to QDRTObjectBody by name, for the own record alone; members and children
    // follow below in an order this method decides.
    if (QDRESULT status = QDRTObjectBody::Update(position, item, &position))
        return QDReport(status);
    std::vector<const QDRTObjectBody*> leads;
    const QDRTObjectBody* trail = nullptr;
    GetMemberRecords(&leads, &trail);
    for (const QDRTObjectBody* lead : leads)
        // The members are this hotspot's own records; they are handed out as const only for readers.
        if (QDRESULT status = const_cast<QDRTObjectBody*>(lead)->Update(position, item, &position))
            return QDReport(status);
    QDRTObject child = FirstChild;
    while (!child.IsNull()) {
        if (QDRESULT status = child.GetRTObjectBody()->Update(position, item, &position))
            return QDReport(status);
        QDRTObject after;
        child.GetRTObjectBody()->GetNextSibling(&after);
        child = after;
    }
    // A hotspot whose end never came (one a table cell closed) is written back as it was read.
    if (trail)
        // The members are this hotspot's own records; they are handed out as const only for readers.
        if (QDRESULT status = const_cast<QDRTObjectBody*>(trail)->Update(position, item, &position))
            return QDReport(status);
    // Cleared only after every record went through: an early return above leaves the body marked
    // as changed.
    RTObjectBodyFlags &= ~QDRTOBJECTBODY_DIRTY;
    if (next)
        *next = position;
    return 0;
}

// Tells which records belong to the hotspot without being children: leads go in front of the
// children, trail behind them. Here the leads are just emptied and the trail is the end record, or
// null if there is none. GetSize, Update and KeepMemberRecords rely on this one answer.
void QDHotspotBody::GetMemberRecords(std::vector<const QDRTObjectBody*>* leads, const QDRTObjectBody** trail) const
{
    leads->clear();
    *trail = HotspotEnd.IsNull() ? nullptr : HotspotEnd.GetRTObjectBody();
}

// Passes the call on to each member record, with the trail put behind the leads so that one loop
// serves both.
void QDHotspotBody::KeepMemberRecords()
{
    std::vector<const QDRTObjectBody*> leads;
    const QDRTObjectBody* trail = nullptr;
    GetMemberRecords(&leads, &trail);
    if (trail)
        leads.push_back(trail);
    for (const QDRTObjectBody* member : leads)
        // The members are this hotspot's own records; they are handed out as const only for readers.
        const_cast<QDRTObjectBody*>(member)->KeepOwnRecords();
}

// Copies the contents without the hotspot around them: takes the range from the start cursor to
// the end cursor, then looks in the result for a hotspot and clears it. A hotspot without children
// is refused, as it has no range to copy.
QDRESULT QDHotspotBody::GetRichText(QDRichText* result) const
{
    if (!result)
        return QDReport(QDERR_NULL_POINTER);
    if (FirstChild.IsNull())
        return QDReport(QDERR_CORRUPT);
    QDRTCursor start, end;
    if (QDRESULT status = GetCursor(&start))
        return QDReport(status);
    if (QDRESULT status = GetEndCursor(&end))
        return QDReport(status);
    if (QDRESULT status = QDRTContainerBody::GetRichText(start, end, result))
        return QDReport(status);
    // A range that starts at the contents' first element may bring the bracket along: the copy
    // is to hold the contents alone.
    QDRTCursor cursor;
    if (QDRESULT status = result->GetCursor(&cursor))
        return QDReport(status);
    QDRTObject hotspot;
    // Finding no hotspot is the good case here: the bracket did not come along and the result is
    // already the bare contents.
    if (cursor.GotoFirst(QDRTTYPE_HOTSPOT, &hotspot) != 0 || hotspot.IsNull())
        return 0;
    return QDReport(result->ClearHotspot(&hotspot));
}

// This and the next overloads only pass on to the base. They are needed because the GetRichText
// declared in this class hides the base's overloads of the same name.
QDRESULT QDHotspotBody::GetRichText(QDRTSelection& selection, QDRichText* richText) const
{
    return QDRTContainerBody::GetRichText(selection, richText);
}

QDRESULT QDHotspotBody::GetRichText(const QDRTObject& object, QDRichText* richText) const
{
    return QDRTContainerBody::GetRichText(object, richText);
}

QDRESULT QDHotspotBody::GetRichText(const QDRTCursor& cursor, QDRTTYPE type, QDRichText* richText) const
{
    return QDRTContainerBody::GetRichText(cursor, type, richText);
}

QDRESULT QDHotspotBody::GetRichText(const QDRTCursor& start, const QDRTCursor& end, QDRichText* richText) const
{
    return QDRTContainerBody::GetRichText(start, end, richText);
}

QDRESULT QDHotspotBody::GetRichText(const QDRTCursor& cursor, unsigned long count, QDRichText* richText) const
{
    return QDRTContainerBody::GetRichText(cursor, count, richText);
}

// Replaces the contents by appending the new text and then removing what stood in front of it. If
// Append fails, the old contents have not been deleted.
QDRESULT QDHotspotBody::SetValue(const QDString& text, int newParagraphs)
{
    if (text.IsNull())
        return QDReport(QDERR_NULL_POINTER);
    // The old contents go once the new text stands behind them.
    const bool had = !FirstChild.IsNull();
    // Has to be taken before Append, which moves LastChild on to the new text; it marks where the
    // old children stop.
    QDRTObject lastOld = LastChild;
    QDRTCursor start, end;
    // An end index above the maximum means the hotspot has no position in a rich text, so cursors
    // cannot be used and the old children are removed one at a time.
    const bool placed = GetEndIndexValue() <= QDRT_MAX_INDEX_VALUE;
    if (had && placed) {
        if (QDRESULT status = GetCursor(&start))
            return QDReport(status);
        if (QDRESULT status = GetEndCursor(&end))
            return QDReport(status);
    }
    if (QDRESULT status = Append(text, newParagraphs))
        return QDReport(status);
    if (!had)
        return 0;
    // Equal cursors mean the old contents covered no range, so there is nothing to delete.
    if (placed)
        return start == end ? 0 : QDReport(Delete(&start, &end));
    // A hotspot in no rich text yet has no positions to range over: its old children go one by one.
    for (;;) {
        QDRTObject first = FirstChild;
        // Compared before the removal, while the first child is still in place. With old children
        // A and B and new text C, A goes, then B is recognised as the last old one, goes too, and
        // C stays.
        const bool last = first.GetRTObjectBody() == lastOld.GetRTObjectBody();
        if (QDRESULT status = first.GetRTObjectBody()->RemoveThis(0))
            return QDReport(status);
        if (last)
            return 0;
    }
}

QDRESULT QDHotspotBody::SetValue(const QDGraphic& graphic)
{
    if (QDRESULT status = RemoveAllChildren())
        return QDReport(status);
    // The hotspot takes a copy as its child, so the caller's graphic is not itself put into this
    // tree.
    QDGraphic copy;
    if (QDRESULT status = copy.Copy(graphic))
        return QDReport(status);
    return QDReport(AppendChild(&copy));
}

int QDHotspotBody::GetShowBorder() const
{
    if (Closed)
        QDThrow(QDERR_ALREADY_CLOSED);
    CDHOTSPOTBEGIN begin{};
    QDThrowIfError(ReadODS(ODS_CDHOTSPOTBEGIN, &begin, 0));
    // The border shows unless bit 0x08 is set, so a begin record with neither border bit counts as
    // having one.
    return (begin.Flags & 0x00000008u) ? 0 : 1;
}

QDRESULT QDHotspotBody::SetShowBorder(int show)
{
    if (Closed)
        QDThrow(QDERR_ALREADY_CLOSED);
    CDHOTSPOTBEGIN begin{};
    QDThrowIfError(ReadODS(ODS_CDHOTSPOTBEGIN, &begin, 0));
    // The two bits are kept opposite: showing sets 0x04 and clears 0x08, hiding does the reverse.
    // Flags of 0x04 become 0x08 on hiding, and the other bits stay as they were.
    if (show)
        begin.Flags = (begin.Flags & ~0x00000008u) | 0x00000004u;
    else
        begin.Flags = (begin.Flags & ~0x00000004u) | 0x00000008u;
    // The size passed is the record's present length rounded up to even, so that the data behind
    // the fixed part keeps its room.
    QDThrowIfError(WriteODS(ODS_CDHOTSPOTBEGIN, &begin, 0, begin.Length + (begin.Length & 1u)));
    QDThrowIfError(SetDirty(1));
    return 0;
}

// Reads the bytes behind the fixed part, as many as DataLength says. For a value written as text
// this includes the closing zero byte. Errors come back without being reported, and data is of use
// only when the status is 0.
QDRESULT QDHotspotBody::ReadData(std::string* data) const
{
    CDHOTSPOTBEGIN begin{};
    if (QDRESULT status = ReadODS(ODS_CDHOTSPOTBEGIN, &begin, 0))
        return status;
    const DWORD fixed = ODSLength(ODS_CDHOTSPOTBEGIN);
    // Sized first because Read fills the string's own buffer; with no data there is no read at
    // all.
    data->assign(begin.DataLength, '\0');
    if (data->empty())
        return 0;
    return Read((DWORD)data->size(), data->data(), fixed);
}

// Replaces the data behind the begin record. With text set, a zero byte is added and counted: 5
// bytes of text give a DataLength of 6 and a Length of the fixed part plus 6. clearFlags names the
// bits to take out of Flags; the rest are kept. throwRead makes a failed read of the begin record
// throw, while the other failures are still returned.
QDRESULT QDHotspotBody::WriteData(const char* bytes, DWORD n, bool text, DWORD clearFlags, bool throwRead)
{
    const DWORD fixed = ODSLength(ODS_CDHOTSPOTBEGIN);
    // Counted wide: the record's length and data length are 16 bits, and a value they cannot
    // describe is refused before anything changes.
    const unsigned long long data = (unsigned long long)n + (text ? 1 : 0);
    if (!QDRTRecordFits(fixed + data))
        return QDERR_OUT_OF_RANGE;
    CDHOTSPOTBEGIN begin{};
    if (QDRESULT status = ReadODS(ODS_CDHOTSPOTBEGIN, &begin, 0)) {
        if (throwRead)
            QDThrow(status);
        return status;
    }
    const DWORD size = fixed + (DWORD)data;
    begin.Length = (WORD)size;
    begin.DataLength = (WORD)data;
    begin.Flags &= ~clearFlags;
    // The fixed part goes first with the new total size, rounded up to even, and the data is then
    // written into that space. Length itself keeps the unrounded value.
    if (QDRESULT status = WriteODS(ODS_CDHOTSPOTBEGIN, &begin, 0, size + (size & 1)))
        return status;
    if (n)
        if (QDRESULT status = Write(n, bytes, fixed, 0))
            return status;
    if (text) {
        const char zero = 0;
        if (QDRESULT status = Write(1, &zero, fixed + n, 0))
            return status;
    }
    return SetDirty(1);
}

QDHotspotElementBody::QDHotspotElementBody(QDRTTYPE type) : QDRTElementBody(SIG_CDV4HOTSPOTBEGIN)
{
    SetRTType(type);
}

QDHotspotElementBody::QDHotspotElementBody(WORD signature, WORD pool, DWORD offset, DWORD length, QDRTTYPE type)
    : QDRTElementBody(signature, pool, offset, length)
{
    SetRTType(type);
}

// Unlike a hotspot body, an element has no member for its end: the record becomes its last child,
// so the end has to arrive after the contents.
QDRESULT QDHotspotElementBody::SetHotspotEnd(QDRTObject* end)
{
    return Adopt(this, end);
}

QDRESULT QDHotspotElementBody::SetOwnRecord(QDRTObject* record)
{
    return Adopt(this, record);
}

/* ---- the button body ---- */

namespace {

// The units follow the international settings at the time of the call. A button asks once, when it
// is made, and keeps the answer in Units.
QDUNITS LocalUnits() { return QDInternational().GetUseMetricMeasurements() ? QDUNITS_CENTIMETERS : QDUNITS_INCHES; }

/* The button record: signature, length, flags, width, height, lines, font id; the label follows. */
constexpr DWORD kButtonFixed = 16;
// The bit says what is not done: a record with flags of 0 wraps its label.
constexpr WORD kButtonNoWrap = 0x0002;
constexpr WORD kButtonSignature = 0xFFAB;

// Reads two bytes, low byte first, whatever the byte order of the machine. The fields start at
// byte 0 signature, 2 length, 4 flags, 6 width, 10 lines and 12 font id.
WORD FixedWord(const BYTE* fixed, int at) { return (WORD)(fixed[at] | (fixed[at + 1] << 8)); }
// The counterpart of FixedWord: 2880 is 0x0B40, so 0x40 goes to at and 0x0B to at + 1.
void PutWord(BYTE* fixed, int at, WORD value)
{
    fixed[at] = (BYTE)(value & 0xFF);
    fixed[at + 1] = (BYTE)(value >> 8);
}
// Low word first: the bytes 34 12 78 56 give 0x56781234.
DWORD FixedDword(const BYTE* fixed, int at) { return FixedWord(fixed, at) | ((DWORD)FixedWord(fixed, at + 2) << 16); }
void PutDword(BYTE* fixed, int at, DWORD value)
{
    PutWord(fixed, at, (WORD)(value & 0xFFFF));
    PutWord(fixed, at + 2, (WORD)(value >> 16));
}

}  // namespace

// Units is no part of the stored record, which holds its width in twips; it only decides how
// GetWidth and SetWidth convert.
QDButtonBody::QDButtonBody() : QDHotspotElementBody(QDRTTYPE_BUTTON), Units(LocalUnits()) {}

QDButtonBody::QDButtonBody(WORD signature) : QDHotspotElementBody(QDRTTYPE_BUTTON), Units(LocalUnits())
{
    (void)signature;  // the copy writes the own record whole
}

QDButtonBody::QDButtonBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDHotspotElementBody(signature, pool, offset, length, QDRTTYPE_BUTTON), Units(LocalUnits())
{
}

// Appends at the end, so records taken in by the parser's hooks keep the order in which they came,
// and Update writes them in that order.
QDRESULT QDButtonBody::AddMember(QDRTObject* record)
{
    if (!record || record->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    Members.push_back(*record);
    return SetDirty(1);
}

QDRESULT QDButtonBody::SetButtonRecord(QDRTObject* record) { return AddMember(record); }

QDRESULT QDButtonBody::SetButtonRecord(QDRTObject* record, const QDFontTable& fonts)
{
    // The font id is kept in the record; the table resolves its face when the style is asked for.
    (void)fonts;
    return AddMember(record);
}

// Removes the first member of the type and deletes its body; with none there, nothing happens and
// the button is not marked as changed.
void QDButtonBody::DropMember(QDRTTYPE type)
{
    for (auto it = Members.begin(); it != Members.end(); ++it)
        if (it->GetRTObjectBody()->GetType() == type) {
            it->DeleteBody();
            Members.erase(it);
            (void)SetDirty(1);  // marking a change only sets flags up the tree: it cannot fail
            // The erase has invalidated the iterator, so the loop must not go on.
            return;
        }
}

// Builds a whole new button record with default values around the label and puts it in place of
// the old one. A null label counts as empty.
QDRESULT QDButtonBody::AddCDButtonRecord(const QDString& label)
{
    std::string bytes(label.GetBuf() ? label.GetBuf() : "", label.GetBuf() ? label.GetBufLength() : 0);
    // Checked on a wide sum, because the length field has only 16 bits and the cast below would
    // wrap.
    if (!QDRTRecordFits(kButtonFixed + (unsigned long long)bytes.size()))
        return QDReport(QDERR_OUT_OF_RANGE);
    BYTE fixed[kButtonFixed] = {};
    PutWord(fixed, 0, kButtonSignature);
    PutWord(fixed, 2, (WORD)(kButtonFixed + bytes.size()));
    // A width of 2880 twips is 2 inches, or 5.08 centimeters.
    PutWord(fixed, 6, 2880);
    PutWord(fixed, 10, 5);
    PutDword(fixed, 12, QDFONTID_DEFAULT);
    QDRTObject record(new QDRTObjectBody(kButtonSignature));
    QDRTObjectBody* body = record.GetRTObjectBody();
    body->SetRTType(QDRTTYPE_BUTTON_RECORD);
    DWORD size = kButtonFixed + (DWORD)bytes.size();
    // Room for the label is asked for here, rounded up to even. A label of 5 bytes gives a stored
    // length of 21 and a size of 22.
    if (QDRESULT status = body->Write(kButtonFixed, fixed, 0, size + (size & 1)))
        return QDReport(status);
    if (!bytes.empty())
        if (QDRESULT status = body->Write((DWORD)bytes.size(), bytes.data(), kButtonFixed, 0))
            return QDReport(status);
    // The old record goes only now that the new one is complete, so a failed write above leaves
    // the button as it was. The new record lands at the end of Members, behind a script object or
    // hotspot begin.
    DropMember(QDRTTYPE_BUTTON_RECORD);
    return AddMember(&record);
}

// Fetches the 16 fixed bytes that the getters and setters work on. A missing record or one shorter
// than 16 bytes is refused, so callers may use every field after a status of 0.
QDRESULT QDButtonBody::ReadButtonFixed(BYTE* fixed) const
{
    QDRTObject record = GetMember(QDRTTYPE_BUTTON_RECORD);
    if (record.IsNull())
        return QDERR_RICH_TEXT_OBJECT_INVALID;
    DWORD length = 0;
    record.GetRTObjectBody()->GetCDSignatureAndLength(&length);
    if (length < kButtonFixed)
        return QDERR_RICH_TEXT_OBJECT_INVALID;
    return record.GetRTObjectBody()->Read(kButtonFixed, fixed, 0);
}

// Writes the fixed bytes back and sizes the record by the length field inside them, so a caller
// that changes the label's length must put it there first. It does not test for a missing record:
// call it only after ReadButtonFixed has succeeded.
QDRESULT QDButtonBody::WriteButtonFixed(const BYTE* fixed)
{
    // GetMember returns a handle to the member's own body, so writing through it changes the
    // record held in Members.
    QDRTObject record = GetMember(QDRTTYPE_BUTTON_RECORD);
    DWORD size = FixedWord(fixed, 2);
    if (QDRESULT status = record.GetRTObjectBody()->Write(kButtonFixed, fixed, 0, size + (size & 1)))
        return status;
    return SetDirty(1);
}

namespace {

/* A button stored before the label moved into its record: an 18-byte record of width 0 with the
 * label as a run among the children. */
bool LabelIsRun(const BYTE* fixed) { return FixedWord(fixed, 2) == 18 && FixedWord(fixed, 6) == 0; }

}  // namespace

// Returns the label from behind the fixed bytes, or from the first text run for a button in the
// older form. If such a button has no run, the bytes in its record are used after all.
QDString QDButtonBody::GetLabel() const
{
    BYTE fixed[kButtonFixed];
    QDThrowIfError(ReadButtonFixed(fixed));
    QDRTObject run;
    // Handles hold non-const bodies; this const query hands one out but changes nothing.
    if (LabelIsRun(fixed) && const_cast<QDButtonBody*>(this)->FindFirst(QDRTTYPE_STYLIZED_TEXT, run) == 0) {
        QDString label;
        QDThrowIfError(run.GetRTObjectBody()->GetText(&label));
        return label;
    }
    // The length includes the fixed part: 21 stands for a label of 5 bytes and 16 for an empty
    // one.
    DWORD n = FixedWord(fixed, 2) > kButtonFixed ? FixedWord(fixed, 2) - kButtonFixed : 0;
    if (n == 0)
        return QDString("");
    std::string bytes(n, '\0');
    QDThrowIfError(GetMember(QDRTTYPE_BUTTON_RECORD).GetRTObjectBody()->Read(n, bytes.data(), kButtonFixed));
    return QDString(bytes.data(), n);
}

QDRESULT QDButtonBody::SetLabel(const QDString& label)
{
    if (label.IsNull())
        return QDReport(QDERR_NULL_POINTER);
    std::string bytes(label.GetBuf(), label.GetBufLength());
    if (!QDRTRecordFits(kButtonFixed + (unsigned long long)bytes.size()))
        return QDReport(QDERR_OUT_OF_RANGE);
    BYTE fixed[kButtonFixed];
    if (QDRESULT status = ReadButtonFixed(fixed))
        return QDReport(status);
    PutWord(fixed, 2, (WORD)(kButtonFixed + bytes.size()));
    // The new length has to be in the record before the label bytes, since this write is what
    // sizes the record for them.
    if (QDRESULT status = WriteButtonFixed(fixed))
        return QDReport(status);
    if (QDRESULT status = GetMember(QDRTTYPE_BUTTON_RECORD).GetRTObjectBody()->Write((DWORD)bytes.size(), bytes.data(),
                                                                                      kButtonFixed, 0))
        return QDReport(status);
    return QDReport(SetDirty(1));
}

QDFontStyle QDButtonBody::GetLabelFontStyle() const
{
    BYTE fixed[kButtonFixed];
    QDThrowIfError(ReadButtonFixed(fixed));
    // The style is made from the font id alone. The cast gives the null pointer a type, so that
    // the constructor taking a font table is chosen.
    return QDFontStyle(FixedDword(fixed, 12), static_cast<const QDFontTable*>(nullptr));
}

QDRESULT QDButtonBody::SetLabelFontStyle(const QDFontStyle& style)
{
    BYTE fixed[kButtonFixed];
    if (QDRESULT status = ReadButtonFixed(fixed))
        return QDReport(status);
    // Starts from the font the record has now and applies the given style to it; only the
    // resulting font id is stored.
    QDFontStyle font(FixedDword(fixed, 12), static_cast<const QDFontTable*>(nullptr));
    if (QDRESULT status = font.SetFontStyle(style, 0xFFFFFFFFu))
        return QDReport(status);
    PutDword(fixed, 12, font.GetFontID());
    return QDReport(WriteButtonFixed(fixed));
}

double QDButtonBody::GetWidth() const
{
    BYTE fixed[kButtonFixed];
    QDThrowIfError(ReadButtonFixed(fixed));
    // The record holds twips, 1440 to the inch. A stored 2880 is returned as 2880, 2.0 or 5.08,
    // depending on Units.
    double twips = FixedWord(fixed, 6);
    if (Units == QDUNITS_TWIPS)
        return twips;
    if (Units == QDUNITS_INCHES)
        return twips / 1440.0;
    return twips * 2.54 / 1440.0;
}

QDRESULT QDButtonBody::SetWidth(double width)
{
    BYTE fixed[kButtonFixed];
    if (QDRESULT status = ReadButtonFixed(fixed))
        return QDReport(status);
    // Turns the width from the button's units into twips: 2.0 in inches becomes 2880. The fraction
    // of a twip is cut off when the value is stored.
    double twips = Units == QDUNITS_TWIPS ? width : Units == QDUNITS_INCHES ? width * 1440.0 : width * 1440.0 / 2.54;
    // The field holds 16 bits: a width it cannot hold is refused rather than wrapped.
    if (!(twips >= 0.0) || twips >= 65536.0)
        return QDReport(QDERR_INVALID_PARAMETER);
    PutWord(fixed, 6, (WORD)twips);
    return QDReport(WriteButtonFixed(fixed));
}

// Changes how widths are read and given from now on; the stored width stays the same. A 2880 twip
// button that returned 2.0 in inches returns 5.08 in centimeters.
QDRESULT QDButtonBody::SetUnits(QDUNITS units)
{
    if (units == QDUNITS_DEFAULT)
        units = LocalUnits();
    if (units == Units)
        return 0;
    Units = units;
    return QDReport(SetDirty(1));
}

int QDButtonBody::GetWrapText() const
{
    BYTE fixed[kButtonFixed];
    QDThrowIfError(ReadButtonFixed(fixed));
    return (FixedWord(fixed, 4) & kButtonNoWrap) == 0;
}

QDRESULT QDButtonBody::SetWrapText(int wrap)
{
    BYTE fixed[kButtonFixed];
    if (QDRESULT status = ReadButtonFixed(fixed))
        return QDReport(status);
    WORD flags = FixedWord(fixed, 4);
    // Only 1 turns wrapping on; other values set the no-wrap bit. The remaining flag bits are
    // kept.
    PutWord(fixed, 4, wrap == 1 ? (WORD)(flags & ~kButtonNoWrap) : (WORD)(flags | kButtonNoWrap));
    return QDReport(WriteButtonFixed(fixed));
}

QDRESULT QDButtonBody::AddQSObjectRecord()
{
    DropMember(QDRTTYPE_SCRIPT_OBJECT);
    QDRTObject record(new QDRTObjectBody(SIG_CDQSOBJECT));
    QDRTObjectBody* body = record.GetRTObjectBody();
    body->SetRTType(QDRTTYPE_SCRIPT_OBJECT);
    CDQSOBJECT fixed{SIG_CDQSOBJECT, (WORD)ODSLength(ODS_CDQSOBJECT), 0, 0};
    if (QDRESULT status = body->WriteODS(ODS_CDQSOBJECT, &fixed, 0, ODSLength(ODS_CDQSOBJECT)))
        return status;
    // The script object belongs in front of all other members, hence the insert at the beginning
    // instead of AddMember.
    Members.insert(Members.begin(), record);
    return SetDirty(1);
}

// Gives the button a hotspot begin record that carries a compiled fallback formula, which shows a
// prompt. An existing begin record is replaced, but only after the formula is compiled and found
// to fit.
QDRESULT QDButtonBody::AddHotspotRecord()
{
    static const char* const kFallback =
        "@Prompt([OK];\"New Button\";\"Need a newer version of Pellum to execute this button.\")";
    QDFormula prompt{QDString(kFallback)};
    // Taken by pointer and length, because compiled code may contain zero bytes that would end a
    // plain C string.
    std::string code(prompt.GetCode(), prompt.GetCodeLength());
    DWORD fixedLength = ODSLength(ODS_CDHOTSPOTBEGIN);
    if (!QDRTRecordFits(fixedLength + (unsigned long long)code.size()))
        return QDERR_OUT_OF_RANGE;
    DropMember(QDRTTYPE_HOTSPOT_BEGIN);
    QDRTObject record(new QDRTObjectBody(SIG_CDHOTSPOTBEGIN));
    QDRTObjectBody* body = record.GetRTObjectBody();
    body->SetRTType(QDRTTYPE_HOTSPOT_BEGIN);
    DWORD size = fixedLength + (DWORD)code.size();
    CDHOTSPOTBEGIN begin{SIG_CDHOTSPOTBEGIN, (WORD)size, 3, 0x10010018u, (WORD)code.size()};
    if (QDRESULT status = body->WriteODS(ODS_CDHOTSPOTBEGIN, &begin, 0, size + (size & 1)))
        return status;
    if (!code.empty())
        if (QDRESULT status = body->Write((DWORD)code.size(), code.data(), fixedLength, 0))
            return status;
    // Behind the script object, in front of the button record.
    auto at = Members.begin();
    if (at != Members.end() && at->GetRTObjectBody()->GetType() == QDRTTYPE_SCRIPT_OBJECT)
        ++at;
    Members.insert(at, record);
    return SetDirty(1);
}

// Makes the members fit the wanted action type. A formula needs neither record, simple actions
// need the fallback, and a script needs both the script object and the fallback. Going from
// formula to script leaves script object, hotspot begin, button record, in that order.
QDRESULT QDButtonBody::SortRecords(QDACTIONTYPE current, QDACTIONTYPE wanted)
{
    if (current != QDACTIONTYPE_FORMULA && current != QDACTIONTYPE_SCRIPT && current != QDACTIONTYPE_SIMPLE_ACTIONS)
        return QDERR_CONVERSION;
    if (current == wanted)
        return 0;
    bool script = wanted == QDACTIONTYPE_SCRIPT;
    bool fallback = wanted != QDACTIONTYPE_FORMULA;
    if (!fallback)
        DropMember(QDRTTYPE_HOTSPOT_BEGIN);
    if (!script)
        DropMember(QDRTTYPE_SCRIPT_OBJECT);
    // Records already there are kept, so a script object or fallback that was read in is not
    // overwritten with a fresh one.
    if (script && GetMember(QDRTTYPE_SCRIPT_OBJECT).IsNull())
        if (QDRESULT status = AddQSObjectRecord())
            return status;
    if (fallback && GetMember(QDRTTYPE_HOTSPOT_BEGIN).IsNull())
        if (QDRESULT status = AddHotspotRecord())
            return status;
    return 0;
}

QDRESULT QDButtonBody::SetQSObject(QDRTObject* record) { return AddMember(record); }

QDRESULT QDButtonBody::SetHotspotBegin(QDRTObject* record) { return AddMember(record); }

// The end stays out of Members, as Update has to write it behind the children while the members go
// in front of them.
QDRESULT QDButtonBody::SetHotspotEnd(QDRTObject* end)
{
    if (!end || end->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    HotspotEnd = *end;
    return SetDirty(1);
}

// Returns the first member of the type or an empty handle, so callers test IsNull before using the
// body.
QDRTObject QDButtonBody::GetMember(QDRTTYPE type) const
{
    for (const QDRTObject& member : Members)
        if (member.GetRTObjectBody()->GetType() == type)
            return member;
    return QDRTObject();
}

void QDButtonBody::KeepMemberRecords()
{
    auto keep = [](const QDRTObject& member) {
        QDRTObjectBody* body = member.GetRTObjectBody();
        // Skips bodies that have nothing to move: those closed, those already in a value block and
        // those with an empty record. The null test also covers a button without an end.
        if (body && !body->IsClosed() && !body->UseValueBlock() && body->RecordSize() != 0)
            body->SwitchToValueBlock(0);
    };
    for (const QDRTObject& member : Members)
        keep(member);
    keep(HotspotEnd);
}

QDRESULT QDButtonBody::Close()
{
    if (Closed)
        return QDWARN_NOT_OPEN;
    // The members are not children, so they are released here, before the base closes the button
    // itself.
    for (QDRTObject& member : Members)
        member.DeleteBody();
    Members.clear();
    HotspotEnd.DeleteBody();
    Units = QDUNITS_DEFAULT;
    return QDHotspotElementBody::Close();
}

DWORD QDButtonBody::GetSize() const
{
    DWORD size = QDHotspotElementBody::GetSize();
    for (const QDRTObject& member : Members)
        size += member.GetRTObjectBody()->GetSize();
    if (!HotspotEnd.IsNull())
        size += HotspotEnd.GetRTObjectBody()->GetSize();
    return size;
}

// Writes the button's own record, the members, the children and then the end record. The members'
// order in the vector is therefore the stored order, which is why script object and fallback are
// inserted in front.
QDRESULT QDButtonBody::Update(DWORD offset, QDRichTextBody* item, DWORD* next)
{
    DWORD position = offset;
    if (QDRESULT status = QDRTObjectBody::Update(position, item, &position))
        return status;
    for (const QDRTObject& member : Members)
        if (QDRESULT status = member.GetRTObjectBody()->Update(position, item, &position))
            return status;
    QDRTObject child = FirstChild;
    while (!child.IsNull()) {
        if (QDRESULT status = child.GetRTObjectBody()->Update(position, item, &position))
            return status;
        // This next hides the parameter of the same name, but only inside the loop; the test
        // behind it sees the caller's pointer again.
        QDRTObject next;
        child.GetRTObjectBody()->GetNextSibling(&next);
        child = next;
    }
    if (!HotspotEnd.IsNull())
        if (QDRESULT status = HotspotEnd.GetRTObjectBody()->Update(position, item, &position))
            return status;
    RTObjectBodyFlags &= ~QDRTOBJECTBODY_DIRTY;
    if (next)
        *next = position;
    return 0;
}

// Copies members, end and units here and leaves the rest to the base. The new records are
// collected in locals first, so if one cannot be copied the target still has all of its own.
QDRESULT QDButtonBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (!source || source == this)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (Closed || source->IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    // Asks for the exact type, because the cast below reads fields that only a button body has.
    if (source->GetType() != QDRTTYPE_BUTTON)
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    // The members are part of the button, whatever the copy takes of its label.
    auto* from = static_cast<QDButtonBody*>(source);
    std::vector<QDRTObject> members;
    for (const QDRTObject& member : from->Members) {
        QDRTObject copy;
        if (QDRESULT status = copy.Copy(member))
            return status;
        members.push_back(copy);
    }
    QDRTObject end;
    if (!from->HotspotEnd.IsNull())
        if (QDRESULT status = end.Copy(from->HotspotEnd))
            return status;
    // The target's own members go first, so that it ends up with exactly the source's.
    for (QDRTObject& member : Members)
        member.DeleteBody();
    Members = members;
    HotspotEnd.DeleteBody();
    HotspotEnd = end;
    Units = from->Units;
    if (QDRESULT status = SetDirty(1))
        return QDReport(status);
    return QDHotspotElementBody::CopyRTObject(source, option);
}

// Picks the body class a copy of the type needs; the caller gets a new body to be filled by
// CopyRTObject. The particular kinds are tested before the general hotspot test, which would
// otherwise turn those it covers into plain hotspot bodies and lose what their classes add.
QDRTObjectBody* QDNewHotspotBody(QDRTTYPE type)
{
    // Action hotspots, applets and other active objects are copied into bodies of their class.
    if (type == QDRTTYPE_ACTION_HOTSPOT)
        return new QDActionHotspotBody(SIG_CDV4HOTSPOTBEGIN);
    if (type == QDRTTYPE_JAVA_APPLET)
        return new QDRTJavaAppletBody(SIG_CDV4HOTSPOTBEGIN);
    if (type == QDRTTYPE_ACTIVE_OBJECT)
        return new QDActiveObjectBody(SIG_CDV4HOTSPOTBEGIN);
    // The kinds' own bodies write a fresh begin record that the copy then replaces.
    if (type == QDRTTYPE_TEXT_POPUP)
        return new QDTextPopupBody(SIG_CDV4HOTSPOTBEGIN);
    if (type == QDRTTYPE_URL_LINK)
        return new QDURLLinkBody(SIG_CDV4HOTSPOTBEGIN);
    if (type == QDRTTYPE_FORMULA_POPUP)
        return new QDFormulaPopupBody(SIG_CDV4HOTSPOTBEGIN);
    if (type == QDRTTYPE_LINK_HOTSPOT)
        return new QDLinkHotspotBody(SIG_CDV4HOTSPOTBEGIN);
    if (ISRTTYPE(type, QDRTTYPE_HOTSPOT))
        return new QDHotspotBody(type);
    // Icons are of their own class, which knows their names.
    if (type == QDRTTYPE_ATTACHMENT)
        return new QDRTAttachmentBody();
    // Subform references keep the runs beside them, which their copies must keep too.
    if (ISRTTYPE(type, QDRTTYPE_SUBFORM_REFERENCE))
        return new QDRTSubformBody(SIG_CDV4HOTSPOTBEGIN);
    // Buttons keep their further records as members.
    if (type == QDRTTYPE_BUTTON)
        return new QDButtonBody();
    // What is left has no further records of its own to keep, so the plain element body will do.
    return new QDHotspotElementBody(type);
}

/* ---- buttons ---- */

namespace {

/* A plain record body of the type holding the bytes. */
QDRTObject PlainRecord(QDRTTYPE type, const std::string& bytes)
{
    // The body starts with signature 0 because the bytes written into it bring their own
    // signature; the type is therefore set by hand.
    QDRTObject record(new QDRTObjectBody(0));
    record.GetRTObjectBody()->SetRTType(type);
    QDThrowIfError(record.GetRTObjectBody()->Write((DWORD)bytes.size(), bytes.data(), 0, (DWORD)bytes.size()));
    return record;
}

/* A hotspot begin record and its data into the body's own record. */
void WriteBegin(QDRTObjectBody* body, WORD signature, WORD type, const std::string& data, DWORD flags = 0)
{
    DWORD fixed = ODSLength(ODS_CDHOTSPOTBEGIN);
    // Both lengths are cut to 16 bits without a test, so the caller has to make sure that the data
    // fits, as the QDButton constructor does with QDRTRecordFits.
    CDHOTSPOTBEGIN begin{signature, (WORD)(fixed + data.size()), type, flags, (WORD)data.size()};
    DWORD size = fixed + (DWORD)data.size();
    QDThrowIfError(body->WriteODS(ODS_CDHOTSPOTBEGIN, &begin, 0, size + (size & 1)));
    if (!data.empty())
        QDThrowIfError(body->Write((DWORD)data.size(), data.data(), fixed, 0));
}

}  // namespace

// Builds a complete formula button: the code in the button's own begin record, the label in a
// button record among the members, and the end record. Arguments are checked before the body is
// made, and failures throw.
QDButton::QDButton(const QDString& label, const QDFormula& formula)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    // The same refusal as the buttons of the other kinds: no label, or no formula to run.
    if (label.IsNull() || formula.IsNull())
        QDThrow(QDERR_INVALID_PARAMETER);
    std::string code(formula.GetCode(), formula.GetCodeLength());
    if (!QDRTRecordFits(ODSLength(ODS_CDHOTSPOTBEGIN) + (unsigned long long)code.size()))
        QDThrow(QDERR_OUT_OF_RANGE);
    auto* body = new QDButtonBody();
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
    // A formula button has no fallback: its own record (0xFFA9) runs everywhere.
    WriteBegin(body, SIG_CDHOTSPOTBEGIN, 3, code, 0x10010009u);
    QDThrowIfError(body->AddCDButtonRecord(label));
    // Every new button closes with the older end record, whatever its own record's signature.
    QDRTObject end = PlainRecord(QDRTTYPE_HOTSPOT_END, std::string{char(SIG_CDHOTSPOTEND), 2});
    QDThrowIfError(body->SetHotspotEnd(&end));
}

/* Taking an object as a button needs a button there: an empty object is refused here (the
 * assignment accepts it and empties the handle). */
QDButton::QDButton(const QDRTObject& object)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (object.IsNull())
        QDThrow(QDERR_NO_BODY);
    ValidateRTType(object);
    QDRTObject::operator=(object);
}

QDButton& QDButton::operator=(const QDRTObject& other)
{
    // Checked before the assignment, so an object of another kind does not replace what the handle
    // holds.
    ValidateRTType(other);
    QDRTObject::operator=(other);
    return *this;
}

void QDButton::ValidateRTType(const QDRTObject& object) const { QDRTCheckKind(object, QDRTTYPE_BUTTON); }
void QDButton::ValidateRTType(const QDRTObjectBody* body) const { QDRTCheckKind(body, QDRTTYPE_BUTTON); }

// The gate for the getters: an empty handle throws. The cast relies on the constructors and the
// assignment having let only buttons in.
QDButtonBody* QDButton::GetButtonBody() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    return static_cast<QDButtonBody*>(GetRTObjectBody());
}

// The setters return a status, so with an empty handle they report QDERR_NO_BODY instead of
// letting GetButtonBody throw. The macro holds whole statements, the return included, so it is
// used without a semicolon.
#define QDBUTTON_FORWARD(call)                                                                              \
    if (IsNull())                                                                                           \
        return QDReport(QDERR_NO_BODY);                                                                     \
    return GetButtonBody()->call;

QDString QDButton::GetLabel() const { return GetButtonBody()->GetLabel(); }
QDFontStyle QDButton::GetLabelFontStyle() const { return GetButtonBody()->GetLabelFontStyle(); }
// Goes through GetButtonBody directly, so unlike the setters below it throws on an empty handle.
QDRESULT QDButton::SetLabelFontStyle(const QDFontStyle& style) { return GetButtonBody()->SetLabelFontStyle(style); }
double QDButton::GetWidth() const { return GetButtonBody()->GetWidth(); }
QDUNITS QDButton::GetUnits() const { return GetButtonBody()->GetUnits(); }
int QDButton::GetWrapText() const { return GetButtonBody()->GetWrapText(); }
QDRESULT QDButton::SetLabel(const QDString& label) { QDBUTTON_FORWARD(SetLabel(label)) }
QDRESULT QDButton::SetWidth(double width) { QDBUTTON_FORWARD(SetWidth(width)) }
QDRESULT QDButton::SetUnits(QDUNITS units) { QDBUTTON_FORWARD(SetUnits(units)) }
QDRESULT QDButton::SetWrapText(int wrap) { QDBUTTON_FORWARD(SetWrapText(wrap)) }

#undef QDBUTTON_FORWARD

/* ---- end records ---- */

QDHotspotEnd::QDHotspotEnd(WORD signature)
{
    if (signature != SIG_CDV4HOTSPOTEND && signature != SIG_CDHOTSPOTEND)
        QDThrow(QDERR_INVALID_PARAMETER);
    // Builds the two-byte end record from the signature's low byte and the length 2, then takes it
    // through the base assignment.
    QDRTObject::operator=(PlainRecord(QDRTTYPE_HOTSPOT_END, std::string{char(signature), 2}));
}

// The kind is checked before the object is taken; QDHotspotBody's untyped SetHotspotEnd depends on
// this.
QDHotspotEnd::QDHotspotEnd(const QDRTObject& object)
{
    ValidateRTType(object);
    QDRTObject::operator=(object);
}

QDHotspotEnd& QDHotspotEnd::operator=(const QDRTObject& other)
{
    QDRTObject::operator=(other);
    return *this;
}

void QDHotspotEnd::ValidateRTType(const QDRTObject& object) const { QDRTCheckKind(object, QDRTTYPE_HOTSPOT_END); }

void QDHotspotEnd::ValidateRTType(const QDRTObjectBody* body) const { QDRTCheckKind(body, QDRTTYPE_HOTSPOT_END); }
