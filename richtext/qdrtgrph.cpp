/*
 * qdrtgrph.cpp: pictures in rich text, and how the record parser assembles them. A graphic record
 * opens a picture; the header that follows announces how many parts belong to it, and the parser
 * checks the parts against those counts so that a damaged picture is reported, not misplaced.
 */
#include "qdrtgrph.h"

#include "qdrtcont.h"
#include "qdrtparse.h"
#include "qdrtole.h"

/* ---- the graphic ---- */

namespace {

/* The first direct child of the type: the base search, which the picture classes' own searches
 * hide from the tree, tried on the picture itself. */
[[nodiscard]] QDRESULT FirstOwnChild(const QDRTBaseContainerBody* picture, QDRTTYPE type, QDRTObject& out)
{
    return picture->QDRTBaseContainerBody::FindFirst(type, out);
}

// Bit 0 alone decides the result: Flags of 0x03 gives 1 and 0x02 gives 0, whatever the other bits
// hold.
int FlagBit(BYTE flags, int* flag)
{
    *flag = (flags & 0x01) != 0;
    return *flag;
}

}  // namespace

// The size handed to Build is the record's own Length field, so the caller must have filled it in
// beforehand. The bitmap, segment and table constructors below rely on the same rule.
QDGraphicBody::QDGraphicBody(const CDGRAPHIC& graphic)
{
    Build(ODS_CDGRAPHIC, &graphic, graphic.Length);
}

// The flag is a required output: a null pointer throws here, whereas the child getters below
// return a status for a null argument. The width comes back exactly as stored, with no conversion
// according to the flag.
int QDGraphicBody::GetDestinationWidth(int* flag) const
{
    if (!flag)
        QDThrow(QDERR_NULL_POINTER);
    CDGRAPHIC graphic = Fixed<CDGRAPHIC>(ODS_CDGRAPHIC);
    FlagBit(graphic.Flags, flag);
    return graphic.DestWidth;
}

int QDGraphicBody::GetDestinationHeight(int* flag) const
{
    if (!flag)
        QDThrow(QDERR_NULL_POINTER);
    CDGRAPHIC graphic = Fixed<CDGRAPHIC>(ODS_CDGRAPHIC);
    FlagBit(graphic.Flags, flag);
    return graphic.DestHeight;
}

// The caller's handle is assigned whatever the search returned, so an earlier value does not
// survive a failed call. Test the status before using the handle. GetMetafile behaves the same
// way.
QDRESULT QDGraphicBody::GetBitmap(QDBitmap* bitmap) const
{
    if (!bitmap)
        return QDReport(QDERR_NO_BODY);
    QDRTObject found;
    QDRESULT status = FirstOwnChild(this, QDRTTYPE_BITMAP, found);
    *bitmap = found;
    return status;
}

QDRESULT QDGraphicBody::GetMetafile(QDMetafile* metafile) const
{
    if (!metafile)
        return QDReport(QDERR_NO_BODY);
    QDRTObject found;
    QDRESULT status = FirstOwnChild(this, QDRTTYPE_METAFILE, found);
    *metafile = found;
    return status;
}

// A search through this override finds nothing, whatever type is asked for, and clears the output.
// The picture's parts are reached through GetBitmap and GetMetafile, which call the base search by
// its qualified name. Replacing that with a plain FindFirst call would end up here and find no
// part.
QDRESULT QDGraphicBody::FindFirst(QDRTTYPE, QDRTObject& out) const
{
    out = QDRTObject();
    return QDWARN_NOT_FOUND;
}

QDRESULT QDGraphicBody::FindLast(QDRTTYPE, QDRTObject& out) const
{
    out = QDRTObject();
    return QDWARN_NOT_FOUND;
}

QDRESULT QDGraphic::GetBitmap(QDBitmap* bitmap) const
{
    return Held<QDGraphicBody>()->GetBitmap(bitmap);
}

QDRESULT QDGraphic::GetMetafile(QDMetafile* metafile) const
{
    return Held<QDGraphicBody>()->GetMetafile(metafile);
}

/* ---- bitmaps ---- */

QDBitmapBody::QDBitmapBody(const CDBITMAPHEADER& header)
{
    Build(ODS_CDBITMAPHEADER, &header, header.Length);
}

QDBitmapSegmentBody::QDBitmapSegmentBody(const CDBITMAPSEGMENT& segment)
{
    Build(ODS_CDBITMAPSEGMENT, &segment, segment.Length);
}

QDBitmapColorTableBody::QDBitmapColorTableBody(const CDCOLORTABLE& table)
{
    Build(ODS_CDCOLORTABLE, &table, table.Length);
}

QDBitmapPatternTableBody::QDBitmapPatternTableBody(const CDPATTERNTABLE& table)
{
    Build(ODS_CDPATTERNTABLE, &table, table.Length);
}

// Positions count from 0 up to the announced number less one: with 3 segments announced, 0 to 2
// pass and 3 throws QDERR_SUBSCRIPT_RANGE. The segment is then found by walking the children, so
// the cost grows with the index.
QDBitmapSegment QDBitmapBody::operator[](DWORD index) const
{
    /* With no segment announced the bound wraps and passes every position: the children decide. */
    if (index > GetSegmentCount() - 1)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    QDRTObject segment;
    QDRESULT status = FirstOwnChild(this, QDRTTYPE_BITMAP_SEGMENT, segment);
    // FindFirst has already delivered position 0, so index 2 takes two further steps. The loop
    // stops early once a search fails.
    for (DWORD step = 0; status == 0 && step < index; ++step) {
        QDRTObject next;
        status = FindNext(segment, QDRTTYPE_BITMAP_SEGMENT, next);
        segment = next;
    }
    // The index passed the announced bound but the children ran out before it, so header and
    // contents disagree. That is reported as corruption, distinct from a position out of range.
    if (status != 0 || segment.IsNull())
        QDThrow(QDERR_CORRUPT);
    return QDBitmapSegment(segment);
}

namespace {

// Shared by the three table getters. It returns the first child of the type, and like GetBitmap it
// overwrites the output even when nothing is found.
template <class Table> QDRESULT FirstTable(const QDBitmapBody* bitmap, QDRTTYPE type, Table* table)
{
    if (!table)
        return QDReport(QDERR_NULL_POINTER);
    QDRTObject found;
    QDRESULT status = FirstOwnChild(bitmap, type, found);
    *table = found;
    return status;
}

}  // namespace

QDRESULT QDBitmapBody::GetColorTable(QDBitmapColorTable* table) const
{
    return FirstTable(this, QDRTTYPE_BITMAP_COLOR_TABLE, table);
}

QDRESULT QDBitmapBody::GetPatternTable(QDBitmapPatternTable* table) const
{
    return FirstTable(this, QDRTTYPE_BITMAP_PATTERN_TABLE, table);
}

QDRESULT QDBitmapBody::GetTransparencyTable(QDBitmapTransparencyTable* table) const
{
    return FirstTable(this, QDRTTYPE_BITMAP_TRANSPARENCY_TABLE, table);
}

QDRESULT QDBitmapBody::FindFirst(QDRTTYPE, QDRTObject& out) const
{
    out = QDRTObject();
    return QDWARN_NOT_FOUND;
}

QDRESULT QDBitmapBody::FindLast(QDRTTYPE, QDRTObject& out) const
{
    out = QDRTObject();
    return QDWARN_NOT_FOUND;
}

QDBitmapSegment QDBitmap::operator[](DWORD index) const
{
    return (*Held<QDBitmapBody>())[index];
}

// An empty handle is reported as QDERR_NO_BODY before the table pointer is looked at, so a null
// pointer yields QDERR_NULL_POINTER only when there is a bitmap.
QDRESULT QDBitmap::GetColorTable(QDBitmapColorTable* table) const
{
    return IsNull() ? QDReport(QDERR_NO_BODY) : GetBitmapBody()->GetColorTable(table);
}

QDRESULT QDBitmap::GetPatternTable(QDBitmapPatternTable* table) const
{
    return IsNull() ? QDReport(QDERR_NO_BODY) : GetBitmapBody()->GetPatternTable(table);
}

QDRESULT QDBitmap::GetTransparencyTable(QDBitmapTransparencyTable* table) const
{
    return IsNull() ? QDReport(QDERR_NO_BODY) : GetBitmapBody()->GetTransparencyTable(table);
}

/* ---- metafiles ---- */

QDMETAFILETYPE QDMetafile::GetMetafileType() const
{
    const QDRTObjectBody* body = Held<QDRTObjectBody>();
    if (body->IsType(QDRTTYPE_WIN_METAFILE))
        return QDMETAFILETYPE_WIN;
    if (body->IsType(QDRTTYPE_PM_METAFILE))
        return QDMETAFILETYPE_PM;
    if (body->IsType(QDRTTYPE_MAC_METAFILE))
        return QDMETAFILETYPE_MAC;
    // CGM is the fallback for a body that matches none of the three tests above, not the result of
    // a test of its own.
    return QDMETAFILETYPE_CGM;
}

namespace {

// Pairs a type with the function that creates an empty body for it, so QDNewPictureBody needs no
// switch.
struct PictureMaker {
    QDRTTYPE type;
    QDRTObjectBody* (*make)();
};

template <class Body> QDRTObjectBody* Make() { return new Body((WORD)0); }

/* Most specific kinds first: a CGM record is a metafile too. */
const PictureMaker kPictureMakers[] = {
    {QDRTTYPE_GRAPHIC, Make<QDGraphicBody>},
    {QDRTTYPE_BITMAP, Make<QDBitmapBody>},
    {QDRTTYPE_BITMAP_SEGMENT, Make<QDBitmapSegmentBody>},
    {QDRTTYPE_BITMAP_COLOR_TABLE, Make<QDBitmapColorTableBody>},
    {QDRTTYPE_BITMAP_PATTERN_TABLE, Make<QDBitmapPatternTableBody>},
    {QDRTTYPE_BITMAP_TRANSPARENCY_TABLE, Make<QDBitmapTransparencyTableBody>},
    {QDRTTYPE_PM_METAFILE, Make<QDPMMetafileBody>},
    {QDRTTYPE_WIN_METAFILE, Make<QDWinMetafileBody>},
    {QDRTTYPE_MAC_METAFILE, Make<QDMacMetafileBody>},
    {QDRTTYPE_CGM_METAFILE, Make<QDCGMMetafileBody>},
    {QDRTTYPE_PM_METAFILE_SEGMENT, Make<QDPMMetafileSegmentBody>},
    {QDRTTYPE_WIN_METAFILE_SEGMENT, Make<QDWinMetafileSegmentBody>},
    {QDRTTYPE_MAC_METAFILE_SEGMENT, Make<QDMacMetafileSegmentBody>},
};

}  // namespace

// Types are compared for equality, not with IsType, so a type that has no entry of its own gives
// null and the caller has to expect that. Each match creates a new body.
QDRTObjectBody* QDNewPictureBody(QDRTTYPE type)
{
    for (const PictureMaker& maker : kPictureMakers)
        if (maker.type == type)
            return maker.make();
    return nullptr;
}

/* ---- picture records in the parser ---- */

namespace {

// FeedGraphicRecord and IsGraphicRecord both choose by these values. A new record kind needs a
// place in each, since a signature FeedGraphicRecord does not know goes to AddCompositeData.
constexpr WORD SIG_GRAPHIC = 0x99;
constexpr WORD SIG_BITMAPHEADER = 0x95;
constexpr WORD SIG_BITMAPSEGMENT = 0x96;
constexpr WORD SIG_COLORTABLE = 0x97;
constexpr WORD SIG_PATTERNTABLE = 0x98;
constexpr WORD SIG_TRANSPARENCYTABLE = 0xC5;
constexpr WORD SIG_CGMMETA = 0x9D;
constexpr WORD SIG_MACMETAHEADER = 0xA0;
constexpr WORD SIG_PMMETAHEADER = 0x9E;
constexpr WORD SIG_WINMETAHEADER = 0x9F;
constexpr WORD SIG_MACMETASEGMENT = 0x9C;
constexpr WORD SIG_PMMETASEGMENT = 0x9A;
constexpr WORD SIG_WINMETASEGMENT = 0x9B;

/* The metafile kinds: header and segment signatures, the type a damaged segment is shown under. */
struct MetafileKind {
    WORD header;
    WORD segment;
    QDRTTYPE type;
};
// CGM has no row because its single record is a whole picture with no segments to count. A further
// row also needs its own case in MetafileHeader and MetafileSegment, whose default branches build
// the Windows bodies.
constexpr MetafileKind kMetafiles[] = {
    {SIG_MACMETAHEADER, SIG_MACMETASEGMENT, QDRTTYPE_MAC_METAFILE},
    {SIG_PMMETAHEADER, SIG_PMMETASEGMENT, QDRTTYPE_PM_METAFILE},
    {SIG_WINMETAHEADER, SIG_WINMETASEGMENT, QDRTTYPE_WIN_METAFILE},
};

// Builds the header body and reads the announced segment count from it. The count sits at offset
// 14 in the Mac record and at 20 in the other two, so the offset must stay paired with the type.
QDRTObjectBody* MetafileHeader(QDRTTYPE type, WORD signature, WORD pool, DWORD at, DWORD length, WORD* segments)
{
    switch (type) {
    case QDRTTYPE_MAC_METAFILE: {
        auto* body = new QDMacMetafileBody(signature, pool, at, length);
        *segments = body->Field(14);
        return body;
    }
    case QDRTTYPE_PM_METAFILE: {
        auto* body = new QDPMMetafileBody(signature, pool, at, length);
        *segments = body->Field(20);
        return body;
    }
    default: {
        auto* body = new QDWinMetafileBody(signature, pool, at, length);
        *segments = body->Field(20);
        return body;
    }
    }
}

QDRTObjectBody* MetafileSegment(QDRTTYPE type, WORD signature, WORD pool, DWORD at, DWORD length)
{
    switch (type) {
    case QDRTTYPE_MAC_METAFILE:
        return new QDMacMetafileSegmentBody(signature, pool, at, length);
    case QDRTTYPE_PM_METAFILE:
        return new QDPMMetafileSegmentBody(signature, pool, at, length);
    default:
        return new QDWinMetafileSegmentBody(signature, pool, at, length);
    }
}

}  // namespace

int QDRTInputParser::IsGraphicRecord(WORD signature)
{
    switch (signature) {
    case SIG_GRAPHIC:
    case SIG_BITMAPHEADER:
    case SIG_BITMAPSEGMENT:
    case SIG_COLORTABLE:
    case SIG_PATTERNTABLE:
    case SIG_TRANSPARENCYTABLE:
    case SIG_CGMMETA:
        return 1;
    default:
        for (const MetafileKind& kind : kMetafiles)
            if (signature == kind.header || signature == kind.segment)
                return 1;
        return 0;
    }
}

// The segment count alone is not enough: a bitmap whose segments have all arrived but whose tables
// are still due has a count of 0 and is held open by BitmapComplete.
int QDRTInputParser::CollectionInProgress() const
{
    return SegmentsExpected != 0 || !BitmapComplete || !MetafileComplete;
}

// An empty stack counts as the top container, so callers need not check the depth first.
QDRTTYPE QDRTInputParser::TopType() const
{
    return StackPointer > 0 ? Stack[StackPointer - 1].GetType() : QDRTTYPE_TOP_CONTAINER;
}

// Closes everything above the nearest open graphic and leaves that graphic on top, so the next
// picture is placed in it. With no graphic open, the stack is emptied.
void QDRTInputParser::RepairGraphicStack()
{
    while (StackPointer > 0 && !TopIs(QDRTTYPE_GRAPHIC))
        Pop();
    SegmentsExpected = 0;
    BitmapComplete = 1;
    MetafileComplete = 1;
}

// Each record becomes a body that is added under whatever is open. Containers still waiting for
// parts are then pushed, so that later records land in them, and popped when the last part
// arrives. Any status other than 0, from adding or from GraphicErrorHandler, ends the call at
// once.
QDRESULT QDRTInputParser::FeedGraphicRecord(DWORD offset, WORD signature, DWORD length, DWORD position)
{
    const DWORD at = Block + offset;
    /* A failed constructor or append ends the call with its status. */
    auto append = [&](QDRTObjectBody* body) -> QDRESULT {
        QDRTObject object(body);
        return AddObject(&object);
    };

    switch (signature) {
    case SIG_GRAPHIC: {
        /* Inside an OLE object the graphic is the object's presentation picture. */
        QDGraphic graphic(new QDGraphicBody(signature, Pool, at, length));
        // In an OLE object the graphic is handed over through SetGraphic instead of being added as
        // a child. It is pushed in both cases, so the records that follow find it on top.
        auto* ole = TopIs(QDRTTYPE_OLE_OBJECT) ? static_cast<QDRTOLEObjectBody*>(Stack[StackPointer - 1].GetRTObjectBody())
                                               : nullptr;
        QDRESULT added = ole ? ole->SetGraphic(graphic) : AddObject(&graphic);
        if (added)
            return QDReport(added);
        Push(graphic);
        return 0;
    }
    case SIG_BITMAPHEADER: {
        QDBitmap bitmap(new QDBitmapBody(signature, Pool, at, length));
        if (CollectionInProgress()) {
            // The new bitmap is not in the tree yet, so a refusal by the handler leaves it out.
            if (QDRESULT status = GraphicErrorHandler(position, signature, length, QDRTTYPE_METAFILE))
                return status;
            /* The handler only accepts while the unfinished metafile is on top. */
            Pop();
            SegmentsExpected = 0;
            BitmapComplete = 1;
            MetafileComplete = 1;
        }
        const QDBitmapBody* body = bitmap.GetBitmapBody();
        // The icon's header in qdrticon.cpp holds 1, 256 and 4 at offsets 32, 34 and 36: one
        // segment and both tables are due, so such a bitmap is pushed. Its segment brings the
        // count to 0, its colour table clears one flag, and its pattern table pops it.
        SegmentsExpected = body->Field(32);
        ColorTableExpected = body->Field(34) != 0;
        PatternTableExpected = body->Field(36) != 0;
        // Adding has to come before pushing, because AddObject places an object under the top of
        // the stack.
        if (QDRESULT status = AddObject(&bitmap))
            return status;
        if (SegmentsExpected || ColorTableExpected || PatternTableExpected) {
            BitmapComplete = 0;
            Push(bitmap);
        }
        return 0;
    }
    case SIG_BITMAPSEGMENT: {
        // The segment joins the tree before the count is checked, so a surplus one is already
        // placed when the handler is asked.
        if (QDRESULT status = append(new QDBitmapSegmentBody(signature, Pool, at, length)))
            return status;
        if (SegmentsExpected <= 0) {
            if (QDRESULT status = GraphicErrorHandler(position, signature, length, QDRTTYPE_BITMAP))
                return status;
            /* An accepted surplus segment does not count against a later header's parts. */
            SegmentsExpected = 1;
        }
        // A surplus segment goes from 1 to 0 here. Counting down from 0 instead would leave a
        // nonzero value, and CollectionInProgress would report an unfinished picture.
        --SegmentsExpected;
        // Covers tables that came before the last segment. If a table is still due, the bitmap
        // stays open and the table's own case closes it.
        if (SegmentsExpected == 0 && !ColorTableExpected && !PatternTableExpected && TopIs(QDRTTYPE_BITMAP)) {
            Pop();
            BitmapComplete = 1;
        }
        return 0;
    }
    case SIG_COLORTABLE:
    case SIG_PATTERNTABLE: {
        bool colours = signature == SIG_COLORTABLE;
        QDRTObjectBody* body = colours ? static_cast<QDRTObjectBody*>(new QDBitmapColorTableBody(signature, Pool, at, length))
                                       : new QDBitmapPatternTableBody(signature, Pool, at, length);
        /* A table outside an open bitmap is a damaged picture: it is placed where it stands and
         * closes nothing, since what is open is not its bitmap. */
        bool inBitmap = TopIs(QDRTTYPE_BITMAP);
        if (QDRESULT status = append(body))
            return status;
        if (!inBitmap)
            return GraphicErrorHandler(position, signature, length, TopType());
        if (colours)
            ColorTableExpected = 0;
        else
            PatternTableExpected = 0;
        // A colour table closes the bitmap only when no pattern table is due and all segments are
        // in; otherwise a later part does so. A pattern table is taken as the last part and closes
        // the bitmap even if segments or the colour table have not come, which is why their
        // counters are cleared.
        if (!PatternTableExpected && (!colours || SegmentsExpected <= 0)) {
            Pop();
            SegmentsExpected = 0;
            ColorTableExpected = 0;
            BitmapComplete = 1;
        }
        return 0;
    }
    case SIG_TRANSPARENCYTABLE: {
        QDBitmapTransparencyTable table(new QDBitmapTransparencyTableBody(signature, Pool, at, length));
        // This value doubles as the mark for "neither a bitmap nor a graphic is open" and leads to
        // the fallback below.
        QDRESULT status = QDERR_RICH_TEXT_PARSER_ENCOUNTERED;
        if (TopIs(QDRTTYPE_BITMAP)) {
            if ((status = AddObject(&table)) != 0)
                return status;
        } else if (TopIs(QDRTTYPE_GRAPHIC)) {
            // The header's counts do not include this table, so the bitmap may already have been
            // popped when it arrives. It is then attached afterwards to the first bitmap of the
            // open graphic.
            QDBitmap bitmap;
            status = QDGraphic(Stack[StackPointer - 1]).GetBitmap(&bitmap);
            if (status == 0) {
                status = bitmap.GetRTBaseContainerBody()->AppendChild(&table);
                // A mere warning from AppendChild becomes an error, so that the call returns below
                // and does not add the table a second time.
                if (status != 0 && !QDIsError(status))
                    status = QDERR_CORRUPT;
            }
        }
        if (status == 0)
            return 0;
        /* Not placed: kept where it stands, so that writing back loses no record. */
        if (QDIsError(status) && status != QDERR_RICH_TEXT_PARSER_ENCOUNTERED)
            return status;
        // Also reached when the open graphic has no bitmap. The table is added before the stack is
        // repaired, because the repair changes what is on top and so where the table would land.
        if (QDRESULT added = AddObject(&table))
            return added;
        if (QDRESULT shown = GraphicErrorHandler(position, signature, length, TopType()))
            return shown;
        RepairGraphicStack();
        return 0;
    }
    case SIG_CGMMETA: {
        QDCGMMetafile metafile(new QDCGMMetafileBody(signature, Pool, at, length));
        // An unfinished picture is closed first, so the metafile lands in the graphic and not
        // inside that picture. Nothing is pushed, as no parts follow.
        if (CollectionInProgress()) {
            if (QDRESULT status = GraphicErrorHandler(position, signature, length, TopType()))
                return status;
            RepairGraphicStack();
        }
        return AddObject(&metafile);
    }
    default:
        break;
    }

    for (const MetafileKind& kind : kMetafiles) {
        if (signature == kind.header) {
            WORD segments = 0;
            // The count goes into a local because RepairGraphicStack sets SegmentsExpected to 0.
            // Storing it there straight away would lose it, and would also make
            // CollectionInProgress see the new picture as an unfinished old one.
            QDRTObject metafile(MetafileHeader(kind.type, signature, Pool, at, length, &segments));
            if (CollectionInProgress()) {
                if (QDRESULT status = GraphicErrorHandler(position, signature, length, TopType()))
                    return status;
                RepairGraphicStack();
            }
            SegmentsExpected = segments;
            /* A header that announces no segments is complete as it stands. */
            MetafileComplete = segments == 0;
            if (QDRESULT status = AddObject(&metafile))
                return status;
            // A header announcing 3 segments stays open while the count runs 3, 2, 1, 0; the last
            // segment pops it.
            if (segments)
                Push(metafile);
            return 0;
        }
        if (signature == kind.segment) {
            if (QDRESULT status = append(MetafileSegment(kind.type, signature, Pool, at, length)))
                return status;
            if (SegmentsExpected <= 0) {
                if (QDRESULT status = GraphicErrorHandler(position, signature, length, kind.type))
                    return status;
                SegmentsExpected = 1;
            }
            if (--SegmentsExpected == 0) {
                MetafileComplete = 1;
                // After an accepted surplus segment the top may be the graphic or something else,
                // which must stay open, so only a metafile is popped.
                if (TopIs(QDRTTYPE_METAFILE))
                    Pop();
            }
            return 0;
        }
    }
    // A signature matched by neither the switch nor the table is passed on as general composite
    // data instead of being dropped.
    return AddCompositeData(signature, Pool, at, length);
}
