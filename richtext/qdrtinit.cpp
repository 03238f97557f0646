/*
 * qdrtinit.cpp: the reader and writer of a rich-text item's record stream. The parser turns the
 * checked records of the value blocks into the object tree, keeping every record no class claims
 * as a raw record so that writing the tree back gives the same bytes; the output stream writes it.
 */
#include <cstring>

#include "qdrtcont.h"
#include "qdhotspt.h"
#include "qdrtactn.h"
#include "qdrtapplt.h"
#include "qdrtattach.h"
#include "qdrtsbf.h"
#include "qdpabdef.h"
#include "qdparstl.h"
#include "qdrtext.h"
#include "qdrtlink.h"
#include "qdrtole.h"
#include "qdrtparse.h"
#include "qdtable.h"
#include "qdsession.h"
#include "qdnote.h"
#include "qdform.h"
#include "pcmem.h"

namespace {

DWORD RoundEven(DWORD n) { return n + (n & 1); }

/* Signatures the parser tells apart (16-bit values: byte and long headers share the low byte). */
constexpr WORD SIG_PARAGRAPH = 0x81;
constexpr WORD SIG_PABDEFINITION = SIG_CDPABDEFINITION;
constexpr WORD SIG_PABREFERENCE = 0x83;
constexpr WORD SIG_PABFORMULAREF = 0xBC;
constexpr WORD SIG_PABHIDE = 0xFFBB;
constexpr WORD SIG_STYLENAME = SIG_CDSTYLENAME;
constexpr WORD SIG_TABLEBEGIN = 0xA3;
constexpr WORD SIG_TABLECELL = 0xA4;
constexpr WORD SIG_TABLEEND = 0xA5;
constexpr WORD SIG_ANCHOR = 0xFFCB;
constexpr WORD SIG_EXTFIELD = 0xFFB0;
constexpr WORD SIG_BUTTONRECORD = 0xFFAB;
constexpr WORD SIG_SCRIPTOBJECT = 0xFFB1;
constexpr WORD SIG_ALTERNATETEXT = 0xFFCA;
constexpr WORD SIG_FIELD = SIG_CDFIELD;
constexpr WORD SIG_OLDFIELD = SIG_CDFIELD_PRE36;
constexpr WORD SIG_BITMAPHEADER = 0x95;
constexpr WORD SIG_PMMETAHEADER = 0x9E;
constexpr WORD SIG_WINMETAHEADER = 0x9F;
constexpr WORD SIG_MACMETAHEADER = 0xA0;
constexpr WORD SIG_TRANSPARENCYTABLE = 0xC5;

/* The smallest length of a record of each kind the parser reads beyond its header: the header and
 * the fixed part that a reader of the record takes for granted. */
struct FixedPart {
    WORD signature;
    WORD structure; /* its stored structure, header included */
};
constexpr FixedPart FixedParts[] = {
    {SIG_CDTEXT, ODS_CDTEXT},
    {SIG_CDCOLOR, ODS_CDCOLOR},
    {SIG_CDLINK, ODS_CDLINK},
    {SIG_CDHOTSPOTBEGIN, ODS_CDHOTSPOTBEGIN},
    {SIG_CDV4HOTSPOTBEGIN, ODS_CDHOTSPOTBEGIN},
    {SIG_CDOLEBEGIN, ODS_CDOLEBEGIN},
    {SIG_PABREFERENCE, ODS_CDPABREFERENCE},
    {SIG_CDFIELD, ODS_CDFIELDHEADER},
    {SIG_CDFIELD_PRE36, ODS_CDFIELDHEADER},
    {SIG_TABLEBEGIN, ODS_CDTABLEBEGIN},
    {SIG_TABLECELL, ODS_CDTABLECELL},
    {SIG_TABLEEND, ODS_CDTABLEEND},
};

DWORD HeaderSize(WORD firstWord)
{
    switch (firstWord >> 8) {
    case 0x00:
        return 6;
    case 0xFF:
        return 4;
    default:
        return 2;
    }
}

}  // namespace

/* ---- raw records ---- */

QDRESULT QDRTElementBody::InsertSiblingRecords(int before, int after, QDRTCursor* cursor)
{
    if (GetType() == QDRTTYPE_COMPOSITE_DATA)
        return 0;
    return QDRTBaseContainerBody::InsertSiblingRecords(before, after, cursor);
}

static const WORD OtherClassSignatures[] = {SIG_PARAGRAPH, SIG_PABDEFINITION, SIG_PABREFERENCE, SIG_CDTEXT,
                                            SIG_TABLEBEGIN, SIG_TABLECELL, SIG_TABLEEND, SIG_STYLENAME,
                                            SIG_PABHIDE, SIG_PABFORMULAREF};
static const WORD OtherClassStructures[] = {109, 110, 111, 113, 176, 177, 178, 188, 358, 359};

QDCompositeData& QDCompositeData::operator=(const QDCompositeData& other)
{
    ValidateRTType(other);
    QDRTObject::operator=(other);
    return *this;
}

QDCompositeData& QDCompositeData::operator=(const QDRTObject& other)
{
    ValidateRTType(other);
    QDRTObject::operator=(other);
    return *this;
}

void QDCompositeData::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && !object.IsType(QDRTTYPE_COMPOSITE_DATA))
        QDThrow(QDERR_CONVERSION);
}

void QDCompositeData::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && !body->IsType(QDRTTYPE_COMPOSITE_DATA))
        QDThrow(QDERR_CONVERSION);
}

DWORD QDCompositeData::GetSize() const
{
    return IsNull() ? 0 : GetRTObjectBody()->RecordSize();
}

WORD QDCompositeData::GetCDSignature() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    return GetRTObjectBody()->GetCDSignature();
}

QDRESULT QDCompositeData::Read(DWORD length, void* dest, DWORD offset) const
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    return GetRTObjectBody()->Read(length, dest, offset);
}

QDRESULT QDCompositeData::ReadODS(WORD type, void* dest, DWORD offset) const
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    return GetRTObjectBody()->ReadODS(type, dest, offset);
}

/* The largest record length each header form can carry. */
static DWORD HeaderCapacity(WORD firstWord)
{
    switch (firstWord >> 8) {
    case 0x00:
        return 0xFFFFFFFFu;
    case 0xFF:
        return 0xFFFFu;
    default:
        return 0xFFu;
    }
}

/* A raw record's header length and its bytes are kept in step: the record is written back by its
 * bytes and read again by its header, so a header that says less than was written, or more than
 * the record holds, would shift every record behind it. The header's length grows to cover what
 * was written and never says more than the record's bytes. */
[[nodiscard]] static QDRESULT KeepInStep(QDRTObjectBody* body, DWORD sizeBefore, DWORD extent)
{
    DWORD size = sizeBefore > RoundEven(extent) ? sizeBefore : RoundEven(extent);
    BYTE head[6] = {};
    if (size < 2)
        return 0;
    if (QDRESULT status = body->Read(size < 6 ? size : 6, head, 0))
        return status;
    WORD first = (WORD)(head[0] | (head[1] << 8));
    DWORD header = HeaderSize(first);
    if (size < header)
        return QDERR_INVALID_PARAMETER;
    DWORD length = 0;
    QDGetCDSignatureAndLength(head, &length);
    DWORD wanted = length < extent ? extent : length;
    if (wanted > size)
        wanted = size;
    if (wanted == length)
        return 0;
    BYTE field[4] = {BYTE(wanted), BYTE(wanted >> 8), BYTE(wanted >> 16), BYTE(wanted >> 24)};
    if (header == 2)
        return body->Write(1, field, 1, 0);
    return body->Write(header - 2, field, 2, 0);
}

QDRESULT QDCompositeData::Write(DWORD length, const void* data, DWORD offset)
{
    if (!data || offset > GetSize())
        return QDReport(QDERR_INVALID_PARAMETER);
    if (IsNull()) {
        QDRTElementBody* body = new QDRTElementBody(0);
        body->SetRTType(QDRTTYPE_COMPOSITE_DATA);
        QDRTObject::operator=(body);
    }
    if (length == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDRTObjectBody* body = GetRTObjectBody();
    /* The header form (the written one, when the write covers the first word) must hold the length. */
    BYTE first[2] = {};
    if (offset == 0 && length >= 2)
        std::memcpy(first, data, 2);
    else if (body->RecordSize() >= 2)
        if (QDRESULT status = body->Read(2, first, 0))
            return status;
    WORD firstWord = (WORD)(first[0] | (first[1] << 8));
    if ((offset != 0 || length >= 2) && (DWORD)offset + length > HeaderCapacity(firstWord))
        return QDReport(QDERR_INVALID_PARAMETER);
    DWORD before = body->RecordSize();
    if (QDRESULT status = body->Write(length, data, offset, 0))
        return status;
    if (QDRESULT status = KeepInStep(body, before, offset + length))
        return QDReport(status);
    if (offset != 0)
        return 0;
    WORD signature = GetCDSignature();
    for (WORD other : OtherClassSignatures)
        if (signature == other)
            return QDWARN_CD_RECORD_PART_ANOTHER;
    return 0;
}

QDRESULT QDCompositeData::WriteODS(WORD type, const void* data, DWORD offset)
{
    if (!data)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (IsNull()) {
        QDRTElementBody* body = new QDRTElementBody(0);
        body->SetRTType(QDRTTYPE_COMPOSITE_DATA);
        QDRTObject::operator=(body);
    }
    DWORD before = GetRTObjectBody()->RecordSize();
    if (QDRESULT status = GetRTObjectBody()->WriteODS(type, data, offset, 0))
        return status;
    if (QDRESULT status = KeepInStep(GetRTObjectBody(), before, offset + ODSLength(type)))
        return QDReport(status);
    for (WORD other : OtherClassStructures)
        if (type == other)
            return QDWARN_CD_RECORD_PART_ANOTHER;
    return 0;
}

/* ---- the parser ---- */

QDRTInputParser::QDRTInputParser(QDRichTextBody* body)
    : RichTextBody(body), StackPointer(0), Pool(0), Block(0), NewButton(1), SegmentsExpected(0),
      ColorTableExpected(0), PatternTableExpected(0), BitmapComplete(1), MetafileComplete(1), GraphicValid(1),
      RefusedFlag(0)
{
}

QDRTInputParser::~QDRTInputParser()
{
    RichTextBody = nullptr;
}

QDRESULT QDRTInputParser::FeedBLOCKID(BLOCKID blockID)
{
    Pool = blockID.pool;
    Block = blockID.offset;
    return 0;
}

void QDRTInputParser::Push(QDRTObject& object)
{
    if (!IsStackOK())
        QDThrow(QDERR_RICH_TEXT_PARSER_STACK);
    Stack[StackPointer++] = object;
}

QDRTObject* QDRTInputParser::Pop()
{
    QDASSERT(StackPointer > 0);
    QDRTObject* top = &Stack[--StackPointer];
    if (top->IsType(QDRTTYPE_GRAPHIC) && !GraphicValid) {
        // A picture left half-read would be written back as it stands: the parse stops instead
        // (it turns what a stack step throws into its status).
        QDThrowIfError(top->GetRTObjectBody()->DeleteThis());
        GraphicValid = 1;
    }
    return top;
}

QDRESULT QDRTInputParser::GetPreviousObject(QDRTObject* out)
{
    const QDRTObject& current = StackPointer == 0 ? TopContainer : Stack[StackPointer - 1];
    QDRTBaseContainerBody* container = current.GetRTBaseContainerBody();
    if (!container)
        return QDReport(QDERR_CONVERSION);
    return container->GetLastChild(out);
}

QDRESULT QDRTInputParser::AddObject(QDRTObject* object)
{
    if (StackPointer > 10)
        return QDReport(QDERR_RICH_TEXT_PARSER_STACK);
    const QDRTObject& current = StackPointer == 0 ? TopContainer : Stack[StackPointer - 1];
    QDRTBaseContainerBody* container = current.GetRTBaseContainerBody();
    if (!container)
        return QDReport(QDERR_CONVERSION);
    QDRESULT status = container->AppendChild(object);
    /* A child that did not go in leaves a hole in the tree, and the record would vanish from the
     * item when it is written back: that is a failure of the parse, never a warning to go past. */
    if (status != 0 && !QDIsError(status))
        status = QDERR_CORRUPT;
    return QDReport(status);
}

QDRESULT QDRTInputParser::AddCompositeData(WORD signature, WORD pool, DWORD offset, DWORD length)
{
    QDRTElementBody* body = new QDRTElementBody(signature, pool, offset, length);
    body->SetRTType(QDRTTYPE_COMPOSITE_DATA);
    QDCompositeData raw;
    static_cast<QDRTObject&>(raw) = body;
    return AddObject(&raw);
}

QDRTPARSERERRORHANDLER QDRTInputParser::FindHandler() const
{
    if (!RichTextBody || !RichTextBody->GetNote())
        return nullptr;
    const QDPellumSession* session = RichTextBody->GetNote()->GetSession();
    return session ? session->GetRTParserErrorHandler() : nullptr;
}

QDRESULT QDRTInputParser::CallHandler(DWORD offset, WORD signature, DWORD length, QDRESULT status)
{
    QDRTPARSERERRORHANDLER handler = FindHandler();
    if (!handler)
        return status;
    QDRTPARSERERRORDATA data;
    std::memset(&data, 0, sizeof data);
    QDRichText text(RichTextBody);
    data.RichText = &text;
    data.Offset = offset;
    data.Signature = signature;
    data.Length = length;
    data.Error = status;
    return handler(data);
}

QDRESULT QDRTInputParser::GraphicErrorHandler(DWORD offset, WORD signature, DWORD length, QDRTTYPE type)
{
    QDRESULT status = QDERR_RICH_TEXT_PARSER_ENCOUNTERED;
    GraphicValid = 0;
    bool ole = false, graphic = false;
    for (WORD i = 0; i < StackPointer; ++i) {
        ole = ole || Stack[i].IsType(QDRTTYPE_OLE_OBJECT);
        graphic = graphic || Stack[i].IsType(QDRTTYPE_GRAPHIC);
    }
    if (!ole && graphic && TopIs(type))
        status = CallHandler(offset, signature, length, status);
    return QDReport(status);
}

QDRESULT QDRTInputParser::Term(DWORD totalLength)
{
    if (TopIs(QDRTTYPE_GRAPHIC))
        Pop();
    /* A pending record whose taker never came (the parse ended early) is kept as it was read. */
    while (TopIs(QDRTTYPE_COLOR_RECORD) || TopIs(QDRTTYPE_FIELD_EXTENSION))
        if (QDRESULT status = KeepPendingRaw())
            return status;
    if (StackPointer == 0)
        return 0;
    QDRESULT status = CallHandler(totalLength, 0, 0, QDERR_CANNOT_INITIALIZE_RICH_TEXT);
    if (status != 0)
        return QDReport(status);
    // The repair drops the records of the open group, never the note's data they refer to: an
    // attachment icon or OLE object deleting itself would take the note's item along.
    QDRTObjectBody* open = Stack[0].GetRTObjectBody();
    const bool keepData = open->IsType(QDRTTYPE_ATTACHMENT) || open->IsType(QDRTTYPE_OLE_OBJECT);
    if (QDRESULT status = keepData ? open->QDRTObjectBody::DeleteThis() : open->DeleteThis())
        return QDReport(status);
    StackPointer = 0;
    return 0;
}

QDRESULT QDRTInputParser::KeepPendingRaw()
{
    Pop();
    const PendingRecord& record = Pending[StackPointer];
    return AddCompositeData(record.Signature, record.Pool, record.Offset, record.Length);
}

QDRTObject QDRTInputParser::PlainObject(WORD signature, DWORD offset, DWORD length, QDRTTYPE type) const
{
    QDRTObjectBody* body = new QDRTObjectBody(signature, Pool, Block + offset, length);
    body->SetRTType(type);
    return QDRTObject(body);
}

QDRESULT QDRTInputParser::TextRecord(DWORD offset, WORD signature, DWORD length, const QDFontTable& fonts)
{
    if (TopIs(QDRTTYPE_GRAPHIC) && StackPointer >= 2 && Stack[StackPointer - 2].IsType(QDRTTYPE_OLE_OBJECT))
        Pop();
    if (TopIs(QDRTTYPE_ATTACHMENT))
        return AddCompositeData(signature, Pool, Block + offset, length);
    QDRTObject colour;
    if (TopIs(QDRTTYPE_COLOR_RECORD))
        colour = *Pop();
    QDRTObject run(new QDStylizedTextBody(signature, Pool, Block + offset, length, fonts, &colour));
    /* Inside an OLE object the runs are its texts around the picture; an empty run right after a
     * subform reference is the reference's own. */
    QDRESULT added = 0;
    if (TopIs(QDRTTYPE_OLE_OBJECT)) {
        added = static_cast<QDRTOLEObjectBody*>(Stack[StackPointer - 1].GetRTObjectBody())
                    ->StoreMemberText(QDStylizedText(run));
    } else if (QDLinkHotspotBody* hotspot = OpenLinkHotspot(); hotspot && hotspot->GetTextRecord().IsNull() &&
                                                               hotspot->GetLinkRecord().IsNull()) {
        // A link hotspot's own text record comes before its link.
        QDStylizedText text(run);
        added = hotspot->SetTextRecord(&text);
    } else if (QDRTSubformBody* reference = SubformBefore(run)) {
        QDStylizedText after(run);
        added = reference->SetTextAfter(&after);
    } else {
        added = AddObject(&run);
    }
    if (added)
        return QDReport(added);
    if (!colour.IsNull()) {
        QDRESULT status = run.GetRTBaseContainerBody()->AppendChild(&colour);
        if (status != 0 && !QDIsError(status))
            status = QDERR_CORRUPT;
        return QDReport(status);
    }
    return 0;
}

QDRESULT QDRTInputParser::FeedCDRECORD(char* block, DWORD offset, WORD signature, DWORD length, char*, DWORD,
                                       WORD nextSignature, DWORD, DWORD position, const QDFontTable& fonts,
                                       QDLinks* links)
{
    /* A finished picture ends before the first record that is not one of its headers, or the
     * transparency table that goes with its bitmap. */
    if (TopIs(QDRTTYPE_GRAPHIC) && BitmapComplete && MetafileComplete && signature != SIG_BITMAPHEADER &&
        signature != SIG_WINMETAHEADER && signature != SIG_PMMETAHEADER && signature != SIG_MACMETAHEADER &&
        signature != SIG_TRANSPARENCYTABLE)
        Pop();

    const DWORD at = Block + offset;
    switch (signature) {
    case SIG_PARAGRAPH: {
        QDRTObject object = PlainObject(signature, offset, length, QDRTTYPE_NEW_PARAGRAPH);
        return AddObject(&object);
    }
    case SIG_PABREFERENCE:
    case SIG_PABFORMULAREF:
    case SIG_PABHIDE: {
        QDRTTYPE type = signature == SIG_PABREFERENCE     ? QDRTTYPE_PAB_REFERENCE
                        : signature == SIG_PABFORMULAREF ? QDRTTYPE_PAB_FORMULA_REFERENCE
                                                          : QDRTTYPE_PAB_HIDE;
        QDRTObject object = PlainObject(signature, offset, length, type);
        if (QDRESULT status = AddObject(&object))
            return status;
        return ReportParagraph(&object);
    }
    case SIG_PABDEFINITION: {
        /* One too short for its fixed part is kept as read rather than filled in. */
        if (length < ODSLength(ODS_CDPABDEFINITION))
            return AddCompositeData(signature, Pool, at, length);
        QDRTObject object(new QDPABDefinitionBody(signature, Pool, at, length));
        if (QDRESULT status = AddObject(&object))
            return status;
        return ReportParagraph(&object);
    }
    case SIG_STYLENAME: {
        if (!StyleNameFits(block, offset, length))
            return AddCompositeData(signature, Pool, at, length);
        QDRTObject object(new QDPABStyleNameBody(signature, Pool, at, length, fonts));
        if (QDRESULT status = AddObject(&object))
            return status;
        return ReportParagraph(&object);
    }
    case SIG_CDCOLOR: {
        /* Only a text record right behind it takes a colour record; anything else keeps it raw.
         * A run writes a colour record only for a font with a text effect, so one without is
         * kept raw too, or writing the item back would drop it. */
        CDCOLOR colour{};
        if (block && length >= ODSLength(ODS_CDCOLOR)) {
            const void* record = block + offset;
            PcOdsRead(&record, ODS_CDCOLOR, &colour, 1);
        }
        if (TopIs(QDRTTYPE_ATTACHMENT) || nextSignature != SIG_CDTEXT || !IsStackOK() || !(colour.FontID & 0x8000u))
            return AddCompositeData(signature, Pool, at, length);
        QDRTObject object = PlainObject(signature, offset, length, QDRTTYPE_COLOR_RECORD);
        Pending[StackPointer] = {signature, Pool, at, length};
        Push(object);
        return 0;
    }
    case SIG_CDTEXT:
        return TextRecord(offset, signature, length, fonts);
    case SIG_ANCHOR: {
        QDRTElementBody* body = new QDRTElementBody(signature, Pool, at, length);
        body->SetRTType(QDRTTYPE_ANCHOR_LOCATION);
        QDRTObject object(body);
        return AddObject(&object);
    }
    case SIG_CDLINK:
    case SIG_CDLINKEXPORT: {
        /* A link needs its note's session and, in link form, the link table; without them it
         * stays raw. The link form's target comes from the table, so an entry the table lacks is
         * damage of the item; the export form carries its target itself. */
        const QDPellumSession* session = RichTextBody && RichTextBody->GetNote() ? RichTextBody->GetNote()->GetSession() : nullptr;
        if (!session || (!links && signature == SIG_CDLINK))
            return AddCompositeData(signature, Pool, at, length);
        // An export form too short to carry its target was always kept as read.
        if (signature == SIG_CDLINKEXPORT && length < ODSLength(ODS_CDLINKEXPORT))
            return AddCompositeData(signature, Pool, at, length);
        try {
            QDRTObject object(new QDRTLinkBody(signature, Pool, at, length, links, session));
            // A link hotspot's first link is its own, and its begin record takes the description.
            if (QDLinkHotspotBody* hotspot = OpenLinkHotspot(); hotspot && hotspot->GetLinkRecord().IsNull()) {
                QDDatabaseLink link(object);
                return hotspot->SetLinkRecord(&link);
            }
            return AddObject(&object);
        } catch (QDRESULT status) {
            return QDIsError(status) ? status : QDERR_CORRUPT;
        }
    }
    case SIG_CDHOTSPOTBEGIN:
    case SIG_CDV4HOTSPOTBEGIN:
    case SIG_CDHOTSPOTEND:
    case SIG_CDV4HOTSPOTEND:
    case SIG_BUTTONRECORD:
    case SIG_SCRIPTOBJECT:
    case SIG_ALTERNATETEXT:
        return HotspotRecord(block, offset, signature, length);
    case SIG_EXTFIELD: {
        /* Pending until the field record it extends; one that no field follows stays raw, so it
         * can neither stand on the stack at the end nor take children. */
        if ((nextSignature != SIG_FIELD && nextSignature != SIG_OLDFIELD) || !IsStackOK())
            return AddCompositeData(signature, Pool, at, length);
        QDRTObject object = PlainObject(signature, offset, length, QDRTTYPE_FIELD_EXTENSION);
        Pending[StackPointer] = {signature, Pool, at, length};
        Push(object);
        return 0;
    }
    case SIG_FIELD:
    case SIG_OLDFIELD:
        return FieldRecord(block, offset, signature, length, fonts);
    /* ---- tables ---- */
    case SIG_TABLEBEGIN: {
        QDTable table(new QDTableBody(signature, Pool, at, length));
        if (QDRESULT status = AddObject(&table))
            return status;
        Push(table);
        return 0;
    }
    case SIG_TABLECELL:
    case SIG_TABLEEND:
        return TableRecord(offset, signature, length);
    case SIG_CDOLEBEGIN: {
        QDRTOLEObject object(new QDRTOLEObjectBody(signature, Pool, at, length));
        if (QDRESULT status = AddObject(&object))
            return status;
        Push(object);
        return 0;
    }
    case SIG_CDOLEEND: {
        /* With no object open it is a stray end: kept, so that writing back loses no record. */
        if (!TopIs(QDRTTYPE_OLE_OBJECT))
            return AddCompositeData(signature, Pool, at, length);
        QDRTOLEObjectEnd end(QDRTObject(new QDRTOLEObjectEndBody(signature, Pool, at, length)));
        QDRESULT status =
            static_cast<QDRTOLEObjectBody*>(Stack[StackPointer - 1].GetRTObjectBody())->SetRTOLEObjectEnd(end);
        if (status)
            return QDReport(status);
        Pop();
        return 0;
    }
    default:
        if (IsGraphicRecord(signature))
            return FeedGraphicRecord(offset, signature, length, position);
        /* Export-form links and every kind the library does not know: kept as read,
         * written back unchanged. */
        return AddCompositeData(signature, Pool, at, length);
    }
}

/* ---- form fields ---- */

namespace {

WORD StoredWord(const char* p) { return (WORD)((BYTE)p[0] | (BYTE)p[1] << 8); }

/* The rich-text type of a field record by its data type and flags; QDRTTYPE_NONE for a data type
 * no field body takes. */
QDRTTYPE FieldKind(WORD datatype, WORD flags)
{
    switch (datatype) {
    case TYPE_TEXT:
    case TYPE_TEXT_LIST:
        if (flags & QDFIELDFLAG_NAMES) {
            if (flags & QDFIELDFLAG_READERS)
                return QDRTTYPE_READERS_FIELD;
            return flags & QDFIELDFLAG_AUTHORS ? QDRTTYPE_AUTHORS_FIELD : QDRTTYPE_NAMES_FIELD;
        }
        return flags & QDFIELDFLAG_KEYWORDS ? QDRTTYPE_KEYWORDS_FIELD : QDRTTYPE_TEXT_FIELD;
    case TYPE_NUMBER:
    case TYPE_NUMBER_RANGE:
        return QDRTTYPE_NUMBER_FIELD;
    case TYPE_TIME:
    case TYPE_TIME_RANGE:
        return QDRTTYPE_DATETIME_FIELD;
    case 0x0700:
        return QDRTTYPE_AUTHORS_FIELD;
    case TYPE_COMPOSITE:
        return QDRTTYPE_RICH_TEXT_FIELD;
    default:
        return QDRTTYPE_NONE;
    }
}

/* Whether the record holds its fixed part and the areas up to the end of the name, which the
 * field body reads: a field record that does not stays raw. */
bool FieldFits(const char* record, WORD signature, DWORD length)
{
    const DWORD fixed = signature == SIG_CDFIELD ? 36 : 34;
    if (!record || length < fixed)
        return false;
    DWORD end = fixed;
    for (DWORD at : {22u, 24u, 28u, 30u})
        end += StoredWord(record + at);
    return end <= length;
}

}  // namespace

QDRESULT QDRTInputParser::FieldRecord(char* block, DWORD offset, WORD signature, DWORD length,
                                      const QDFontTable& fonts)
{
    const DWORD at = Block + offset;
    const char* record = block ? block + offset : nullptr;
    QDRTObject extension;
    if (TopIs(QDRTTYPE_FIELD_EXTENSION))
        extension = *Pop();
    QDRTTYPE kind = FieldFits(record, signature, length)
                        ? FieldKind(StoredWord(record + 6), StoredWord(record + 4))
                        : QDRTTYPE_NONE;
    /* A field no body takes is kept as it was read, its extended record first. */
    auto keepRaw = [&]() -> QDRESULT {
        if (!extension.IsNull()) {
            extension.GetRTObjectBody()->SetRTType(QDRTTYPE_COMPOSITE_DATA);
            if (QDRESULT status = AddCompositeData(SIG_EXTFIELD, Pool, Pending[StackPointer].Offset,
                                                   Pending[StackPointer].Length))
                return status;
        }
        return AddCompositeData(signature, Pool, at, length);
    };
    if (kind == QDRTTYPE_NONE)
        return keepRaw();
    QDRTObject field;
    try {
        QDRichText item = RichTextBody ? QDRichText(RichTextBody) : QDRichText();
        field = QDRTObject(static_cast<QDRTObjectBody*>(
            new QDFormFieldBody(signature, Pool, at, length, item, fonts, kind, &extension)));
    } catch (QDRESULT status) {
        // What could not be read as a field is written back as it was read.
        QDRESULT kept = keepRaw();
        return kept ? kept : (QDIsError(status) ? status : QDERR_CORRUPT);
    }
    return AddObject(&field);
}

/* ---- hotspots, buttons and active objects ---- */

namespace {

bool IsSubformBody(const QDRTObject& object)
{
    return !object.IsNull() && dynamic_cast<const QDRTSubformBody*>(object.GetRTObjectBody()) != nullptr;
}

/* What a hotspot begin record opens, by its hotspot type and flags (an active object also by the
 * object type of the header behind the fixed part); QDRTTYPE_NONE for a kind that stays raw. */
QDRTTYPE HotspotKind(const CDHOTSPOTBEGIN& begin, const char* header, DWORD length)
{
    switch (begin.Type) {
    case 1: return begin.Flags & 0x10 ? QDRTTYPE_FORMULA_POPUP : QDRTTYPE_TEXT_POPUP;
    case 2: return QDRTTYPE_ACTION_HOTSPOT;
    case 3: return QDRTTYPE_BUTTON;
    case HOTSPOTREC_TYPE_FILE: return QDRTTYPE_ATTACHMENT;
    case HOTSPOTREC_TYPE_DOCLINK: return begin.Flags & 0x1000 ? QDRTTYPE_URL_LINK : QDRTTYPE_LINK_HOTSPOT;
    case 14: return begin.Flags & 0x10 ? QDRTTYPE_COMPUTED_SUBFORM : QDRTTYPE_SUBFORM;
    case 15: {
        // The object type is the second word of the header that follows the fixed part.
        WORD objectType = 0;
        DWORD fixed = ODSLength(ODS_CDHOTSPOTBEGIN);
        if (length >= fixed + 4) {
            const void* at = header + fixed + 2;
            PcOdsRead(&at, 0, &objectType, 1);
        }
        return objectType == 1 ? QDRTTYPE_JAVA_APPLET : QDRTTYPE_ACTIVE_OBJECT;
    }
    default: return QDRTTYPE_NONE;
    }
}

/* The kinds an end record closes. */
bool ClosesAtEnd(const QDRTObject& top)
{
    static const QDRTTYPE kinds[] = {QDRTTYPE_HOTSPOT, QDRTTYPE_BUTTON, QDRTTYPE_SUBFORM_REFERENCE,
                                     QDRTTYPE_ATTACHMENT, QDRTTYPE_ACTIVE_OBJECT};
    for (QDRTTYPE kind : kinds)
        if (top.IsType(kind))
            return true;
    return false;
}

/* The hook of whichever hotspot-like body is open. */
[[nodiscard]] QDRESULT Hand(const QDRTObject& owner, QDRTObject* record, bool end)
{
    QDRTObjectBody* body = owner.GetRTObjectBody();
    /* Action hotspots keep their script object, active objects their alternate text and end,
     * beside their contents, and write them right behind their own record. One that does not
     * stand there (a second one, or one behind some of the contents) stays among the contents
     * where it was read, so that writing back keeps every record in its place. */
    if (body->GetType() == QDRTTYPE_ACTION_HOTSPOT && !end) {
        auto* hotspot = static_cast<QDActionHotspotBody*>(body);
        bool first = hotspot->GetQSObject().IsNull() && hotspot->GetChildCount() == 0;
        return first ? hotspot->SetQSObject(record) : hotspot->AppendChild(record);
    }
    if (body->IsType(QDRTTYPE_ACTIVE_OBJECT)) {
        auto* active = static_cast<QDActiveObjectBody*>(body);
        if (end)
            return active->SetHotspotEnd(record);
        bool first = active->GetAlternateTextRecord().IsNull() && active->GetChildCount() == 0;
        return first ? active->SetAlternateTextRecord(record) : active->AppendChild(record);
    }
    if (body->IsType(QDRTTYPE_HOTSPOT)) {
        auto* hotspot = static_cast<QDHotspotBody*>(body);
        return end ? hotspot->SetHotspotEnd(record) : hotspot->SetOwnRecord(record);
    }
    /* A button's further records are its members, not its children. */
    if (body->GetType() == QDRTTYPE_BUTTON) {
        auto* button = static_cast<QDButtonBody*>(body);
        if (end)
            return button->SetHotspotEnd(record);
        switch (record->GetRTObjectBody()->GetType()) {
        case QDRTTYPE_BUTTON_RECORD: return button->SetButtonRecord(record);
        case QDRTTYPE_SCRIPT_OBJECT: return button->SetQSObject(record);
        default: return button->SetHotspotBegin(record);
        }
    }
    auto* element = static_cast<QDHotspotElementBody*>(body);
    return end ? element->SetHotspotEnd(record) : element->SetOwnRecord(record);
}

}  // namespace

/*
 * A hotspot in stored form is a bracket: its begin record opens an object of the kind the record
 * names, the records up to its end record go into it (or to its hooks), and the end closes it.
 * A button is stored with two begin records; the second belongs to the button the first opened.
 */
QDRESULT QDRTInputParser::HotspotRecord(char* block, DWORD offset, WORD signature, DWORD length)
{
    const DWORD at = Block + offset;
    switch (signature) {
    case SIG_CDHOTSPOTBEGIN:
    case SIG_CDV4HOTSPOTBEGIN: {
        if (!block || length < ODSLength(ODS_CDHOTSPOTBEGIN))
            return AddCompositeData(signature, Pool, at, length);
        CDHOTSPOTBEGIN begin{};
        const void* source = block + offset;
        PcOdsRead(&source, ODS_CDHOTSPOTBEGIN, &begin, 1);
        QDRTTYPE kind = HotspotKind(begin, block + offset, length);
        if (kind == QDRTTYPE_NONE)
            return AddCompositeData(signature, Pool, at, length);
        QDRESULT status = 0;
        if (kind == QDRTTYPE_BUTTON && !NewButton && TopIs(QDRTTYPE_BUTTON)) {
            QDRTObject second = PlainObject(signature, offset, length, QDRTTYPE_HOTSPOT_BEGIN);
            status = Hand(Stack[StackPointer - 1], &second, false);
        } else if (kind == QDRTTYPE_BUTTON && !NewButton) {
            // A second begin with no button open: kept as read.
            status = AddCompositeData(signature, Pool, at, length);
        } else if (ISRTTYPE(kind, QDRTTYPE_SUBFORM_REFERENCE)) {
            status = SubformBegin(offset, signature, length);
        } else {
            QDRTObjectBody* body;
            if (kind == QDRTTYPE_ACTION_HOTSPOT)
                body = new QDActionHotspotBody(signature, Pool, at, length);
            else if (kind == QDRTTYPE_JAVA_APPLET)
                body = new QDRTJavaAppletBody(signature, Pool, at, length);
            else if (kind == QDRTTYPE_ACTIVE_OBJECT)
                body = new QDActiveObjectBody(signature, Pool, at, length);
            else if (kind == QDRTTYPE_TEXT_POPUP)
                body = new QDTextPopupBody(signature, Pool, at, length);
            else if (kind == QDRTTYPE_URL_LINK)
                body = new QDURLLinkBody(signature, Pool, at, length);
            else if (kind == QDRTTYPE_FORMULA_POPUP)
                body = new QDFormulaPopupBody(signature, Pool, at, length);
            else if (kind == QDRTTYPE_LINK_HOTSPOT)
                body = new QDLinkHotspotBody(signature, Pool, at, length);
            else if (ISRTTYPE(kind, QDRTTYPE_HOTSPOT))
                body = new QDHotspotBody(signature, Pool, at, length, kind);
            else if (kind == QDRTTYPE_ATTACHMENT)
                body = new QDRTAttachmentBody(signature, Pool, at, length);
            else if (kind == QDRTTYPE_BUTTON)
                body = new QDButtonBody(signature, Pool, at, length);
            else
                body = new QDHotspotElementBody(signature, Pool, at, length, kind);
            QDRTObject object(body);
            status = AddObject(&object);
            if (status == 0)
                Push(object);
        }
        if (kind == QDRTTYPE_BUTTON)
            NewButton = signature == SIG_CDV4HOTSPOTBEGIN ? 0 : 1;
        return status;
    }
    case SIG_CDHOTSPOTEND:
    case SIG_CDV4HOTSPOTEND: {
        NewButton = 1;
        if (TopIs(QDRTTYPE_GRAPHIC))
            Pop();
        if (StackPointer == 0 || !ClosesAtEnd(Stack[StackPointer - 1]))
            return AddCompositeData(signature, Pool, at, length);
        QDRTObject end = PlainObject(signature, offset, length, QDRTTYPE_HOTSPOT_END);
        QDRTObject owner = Stack[StackPointer - 1];
        QDRESULT status = owner.IsType(QDRTTYPE_ATTACHMENT) ? AddObject(&end)
                          : IsSubformBody(owner)
                              ? static_cast<QDRTSubformBody*>(owner.GetRTObjectBody())->SetHotspotEnd(&end)
                              : Hand(owner, &end, true);
        Pop();
        return status;
    }
    case SIG_BUTTONRECORD: {
        if (!TopIs(QDRTTYPE_BUTTON))
            return AddCompositeData(signature, Pool, at, length);
        QDRTObject record = PlainObject(signature, offset, length, QDRTTYPE_BUTTON_RECORD);
        return Hand(Stack[StackPointer - 1], &record, false);
    }
    case SIG_SCRIPTOBJECT: {
        bool owner = StackPointer > 0 && (Stack[StackPointer - 1].GetType() == QDRTTYPE_ACTION_HOTSPOT ||
                                          Stack[StackPointer - 1].GetType() == QDRTTYPE_BUTTON);
        if (!owner)
            return AddCompositeData(signature, Pool, at, length);
        QDRTObject record = PlainObject(signature, offset, length, QDRTTYPE_SCRIPT_OBJECT);
        return Hand(Stack[StackPointer - 1], &record, false);
    }
    default: {  // alternate text
        if (!TopIs(QDRTTYPE_ACTIVE_OBJECT))
            return AddCompositeData(signature, Pool, at, length);
        QDRTObject record = PlainObject(signature, offset, length, QDRTTYPE_OBJECT);
        return Hand(Stack[StackPointer - 1], &record, false);
    }
    }
}

/* ---- subform references ---- */

/*
 * A subform reference is stored between an empty run before it and an empty run after it. The
 * reference takes both, so that they stay with it wherever it goes; a run with text stays a
 * child of the container.
 */
QDRESULT QDRTInputParser::SubformBegin(DWORD offset, WORD signature, DWORD length)
{
    QDRTObject previous;
    QDRESULT status = GetPreviousObject(&previous);
    if (status != 0 && status != QDWARN_NOT_FOUND)
        return status;
    // Inside another reference, the run it holds before itself stays its own.
    const QDRTObject& open = StackPointer == 0 ? TopContainer : Stack[StackPointer - 1];
    const bool held = IsSubformBody(open) &&
                      static_cast<QDRTSubformBody*>(open.GetRTObjectBody())->HoldsRun(previous.GetRTObjectBody());
    QDStylizedText before;
    if (status == 0 && !held && !previous.IsNull() && !previous.HasOffset() &&
        previous.IsType(QDRTTYPE_STYLIZED_TEXT) &&
        static_cast<QDStylizedTextBody*>(previous.GetRTObjectBody())->GetByteCount() == 0) {
        before = previous;
        previous = QDRTObject();
        if ((status = before.RemoveThis(1)))
            return status;
    }
    QDRTObject object(new QDRTSubformBody(signature, Pool, Block + offset, length));
    auto* reference = static_cast<QDRTSubformBody*>(object.GetRTObjectBody());
    if (!before.IsNull() && (status = reference->SetTextBefore(&before)))
        return status;
    if ((status = AddObject(&object)))
        return status;
    Push(object);
    return 0;
}

/* The reference right before a new run when that run is empty and the reference has no run after
 * it yet: it takes the run. Null otherwise. */
QDRTSubformBody* QDRTInputParser::SubformBefore(const QDRTObject& run)
{
    if (static_cast<QDStylizedTextBody*>(run.GetRTObjectBody())->GetByteCount() != 0)
        return nullptr;
    QDRTObject previous;
    if (GetPreviousObject(&previous) != 0 || !IsSubformBody(previous))
        return nullptr;
    auto* reference = static_cast<QDRTSubformBody*>(previous.GetRTObjectBody());
    return reference->HasTextAfter() ? nullptr : reference;
}

QDLinkHotspotBody* QDRTInputParser::OpenLinkHotspot() const
{
    if (StackPointer == 0 || Stack[StackPointer - 1].GetType() != QDRTTYPE_LINK_HOTSPOT)
        return nullptr;
    return static_cast<QDLinkHotspotBody*>(Stack[StackPointer - 1].GetRTObjectBody());
}

/* ---- tables ---- */

/*
 * A cell record ends the cell before it and opens the next; the end record ends the last cell and
 * the table. Either record belongs to an open table: with none around it the table's records are
 * damaged. A link hotspot still open at the boundary ends with its cell: the records behind the
 * boundary belong to the next cell (its end record stays there as read), so that writing the
 * tree back keeps every record in the cell it was read in.
 */
QDRESULT QDRTInputParser::TableRecord(DWORD offset, WORD signature, DWORD length)
{
    if (StackPointer == 0)
        return QDReport(QDERR_RICH_TEXT_PARSER_ENCOUNTERED_2);
    if (TopIs(QDRTTYPE_LINK_HOTSPOT) && StackPointer >= 2 && Stack[StackPointer - 2].IsType(QDRTTYPE_TABLE_CELL))
        Pop();
    if (TopIs(QDRTTYPE_TABLE_CELL))
        Pop();
    if (!TopIs(QDRTTYPE_TABLE))
        return QDReport(QDERR_RICH_TEXT_PARSER_ENCOUNTERED_2);
    if (signature == SIG_TABLECELL) {
        QDTableCell cell(new QDTableCellBody(signature, Pool, Block + offset, length));
        if (QDRESULT status = AddObject(&cell))
            return status;
        Push(cell);
    } else {
        QDRTObject end = PlainObject(signature, offset, length, QDRTTYPE_TABLE_END);
        if (QDRESULT status = AddObject(&end))
            return status;
        // The counts come from the last cell; a table without cells keeps none.
        if (auto* table = dynamic_cast<QDTableBody*>(Pop()->GetRTObjectBody()))
            if (QDRESULT status = table->SetTableInfo())
                return status;
    }
    return 0;
}

QDRESULT QDRTInputParser::ReportParagraph(QDRTObject* object)
{
    QDRTObjectBody* top = TopContainer.GetRTObjectBody();
    if (!top || !top->IsType(QDRTTYPE_CONTAINER))
        return 0;
    return static_cast<QDRTContainerBody*>(top)->AddParagraphsToList(object);
}

/* A style-name record is read as one only in its byte-header form, with its fixed part and the
 * optional parts its flags claim inside its length (a claimed font with no room at all is given
 * the default font by the body); any other is kept as read. */
int QDRTInputParser::StyleNameFits(const char* block, DWORD offset, DWORD length)
{
    const DWORD fixed = ODSLength(ODS_CDSTYLENAME);
    if (!block || length < fixed || (BYTE)block[offset + 1] != length)
        return 0;
    const BYTE* p = reinterpret_cast<const BYTE*>(block + offset);
    DWORD flags = (DWORD)p[2] | (DWORD)p[3] << 8 | (DWORD)p[4] << 16 | (DWORD)p[5] << 24;
    if (!(flags & STYLE_FLAG_FONTID))
        return !(flags & STYLE_FLAG_PERMANENT) || (length >= fixed + 2 && length >= fixed + 2 + (p[fixed] | p[fixed + 1] << 8));
    if (length == fixed)
        return 1;
    if (length < fixed + 4)
        return 0;
    DWORD at = fixed + 4;
    return !(flags & STYLE_FLAG_PERMANENT) || (length >= at + 2 && length >= at + 2 + (p[at] | p[at + 1] << 8));
}

/* ---- checked records and the whole parse ---- */

QDRESULT QDRTInputParser::CheckCDRecord(const char* value, DWORD size, DWORD offset, WORD* signature,
                                        DWORD* length)
{
    *signature = 0;
    *length = 0;
    if (!value || offset > size || size - offset < 2)
        return QDERR_CORRUPT;
    WORD first = (WORD)((BYTE)value[offset] | ((BYTE)value[offset + 1] << 8));
    DWORD header = HeaderSize(first);
    if (size - offset < header)
        return QDERR_CORRUPT;
    /* The length as stored: a length of 0 is damage here, not the header's own size. */
    const BYTE* p = reinterpret_cast<const BYTE*>(value + offset);
    DWORD recordLength = header == 6   ? (DWORD)p[2] | (DWORD)p[3] << 8 | (DWORD)p[4] << 16 | (DWORD)p[5] << 24
                         : header == 4 ? (DWORD)p[2] | (DWORD)p[3] << 8
                                       : (DWORD)p[1];
    WORD sig = header == 2 ? (WORD)p[0] : first;
    DWORD fixed = header;
    for (const FixedPart& part : FixedParts)
        if (part.signature == sig && ODSLength(part.structure) > fixed)
            fixed = ODSLength(part.structure);
    /* The body over the record reads its length rounded up to even, so the filler byte of an odd
     * record must lie inside the value too. */
    *signature = sig;
    *length = recordLength;
    if (recordLength < fixed || recordLength > size - offset || (recordLength & 1 && recordLength == size - offset))
        return QDERR_CORRUPT;
    return 0;
}

QDRESULT QDRTInputParser::Parse(const QDRTValueBlock* blocks, DWORD count, const QDFontTable& fonts,
                                QDLinks* links)
{
    DWORD position = 0;
    /* The record being fed, for the handler. */
    WORD signature = 0;
    DWORD length = 0;
    QDRESULT failure = 0;
    {
        QDThrowAllErrorsScope scope(1);
        try {
            for (DWORD b = 0; b < count && failure == 0; ++b) {
                const QDRTValueBlock& value = blocks[b];
                (void)FeedBLOCKID(value.ID);  // throws in this scope
                DWORD at = 2;
                if (value.Length < 2)
                    failure = QDERR_CORRUPT;
                while (failure == 0 && at < value.Length) {
                    failure = CheckCDRecord(value.Value, value.Length, at, &signature, &length);
                    if (failure)
                        break;
                    DWORD next = at + length + (length & 1);
                    /* The look-ahead: the next record of this block, else the first of the next
                     * blocks that holds one; 0 after the last record or before a damaged one. */
                    WORD nextSignature = 0;
                    DWORD nextLength = 0;
                    auto peek = [&](const QDRTValueBlock& in, DWORD where) {
                        if (CheckCDRecord(in.Value, in.Length, where, &nextSignature, &nextLength))
                            nextSignature = 0, nextLength = 0;
                    };
                    if (next < value.Length)
                        peek(value, next);
                    else
                        for (DWORD n = b + 1; n < count; ++n)
                            if (blocks[n].Length > 2) {
                                peek(blocks[n], 2);
                                break;
                            }
                    // Parsed bodies point into the loaded value as char*; each copies its record before a change.
                    failure = FeedCDRECORD(const_cast<char*>(value.Value), at, signature, length, nullptr, 0,
                                           nextSignature, nextLength, position, fonts, links);
                    if (failure == 0 || !QDIsError(failure)) {
                        failure = 0;
                        position += length;
                        at = next;
                    }
                }
            }
        } catch (QDRESULT thrown) {
            failure = thrown;
        }
    }
    if (failure) {
        QDRESULT answer = CallHandler(position, signature, length, failure);
        if (answer != 0) {
            RefusedFlag = 1;
            return QDReport(answer);
        }
    }
    QDRESULT status = 0;
    {
        QDThrowAllErrorsScope scope(0);
        try {
            status = Term(position);
        } catch (QDRESULT thrown) {
            status = thrown;
        }
    }
    if (status) {
        RefusedFlag = 1;
        return QDReport(status);
    }
    return 0;
}

/* ---- the output stream ---- */

/* A body's own record and those of everything below it. */
static DWORD TreeSize(const QDRTObjectBody* body)
{
    DWORD size = body->GetSize();
    if (body->IsType(QDRTTYPE_BASE_CONTAINER)) {
        QDRTObject child;
        static_cast<const QDRTBaseContainerBody*>(body)->GetFirstChild(&child);
        while (!child.IsNull()) {
            size += TreeSize(child.GetRTObjectBody());
            QDRTObject next;
            child.GetNextSibling(&next);
            child = next;
        }
    }
    return size;
}

DWORD QDRTOutputStream::GetSize() const
{
    return TopContainer.IsNull() ? 0 : TreeSize(TopContainer.GetRTObjectBody());
}

QDRESULT QDRTOutputStream::UpdateCDRECORDS()
{
    if (!RichTextBody)
        return QDReport(QDERR_NO_BODY);
    if (RichTextBody->IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (TopContainer.IsNull())
        return QDReport(QDERR_NO_BODY);
    /* Every pass starts on a fresh first block, behind its type word. */
    RichTextBody->ResetSaveInstanceData();
    DWORD next = 0;
    if (QDRESULT status = TopContainer.Update(2, RichTextBody, &next))
        return QDReport(status);
    return QDReport(TopContainer.SetDirty(0));
}
