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

QDRESULT QDGraphicBody::GetBitmap(QDBitmap* bitmap) const
{
    QDRTObject child;
    GetFirstChild(&child);
    while (!child.IsNull()) {
        if (child.IsType(QDRTTYPE_BITMAP)) {
            *bitmap = child;
            return 0;
        }
        QDRTObject next;
        child.GetNextSibling(&next);
        child = next;
    }
    return QDWARN_NOT_FOUND;
}

QDRESULT QDGraphic::GetBitmap(QDBitmap* bitmap) const
{
    if (!bitmap || IsNull())
        return QDReport(QDERR_NO_BODY);
    return GetGraphicBody()->GetBitmap(bitmap);
}

namespace {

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

QDRTObjectBody* QDNewPictureBody(QDRTTYPE type)
{
    for (const PictureMaker& maker : kPictureMakers)
        if (maker.type == type)
            return maker.make();
    return nullptr;
}

/* ---- picture records in the parser ---- */

namespace {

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
constexpr MetafileKind kMetafiles[] = {
    {SIG_MACMETAHEADER, SIG_MACMETASEGMENT, QDRTTYPE_MAC_METAFILE},
    {SIG_PMMETAHEADER, SIG_PMMETASEGMENT, QDRTTYPE_PM_METAFILE},
    {SIG_WINMETAHEADER, SIG_WINMETASEGMENT, QDRTTYPE_WIN_METAFILE},
};

QDRTObjectBody* MetafileHeader(QDRTTYPE type, WORD signature, WORD pool, DWORD at, DWORD length, WORD* segments)
{
    switch (type) {
    case QDRTTYPE_MAC_METAFILE: {
        auto* body = new QDMacMetafileBody(signature, pool, at, length);
        *segments = body->GetSegmentCount();
        return body;
    }
    case QDRTTYPE_PM_METAFILE: {
        auto* body = new QDPMMetafileBody(signature, pool, at, length);
        *segments = body->GetSegmentCount();
        return body;
    }
    default: {
        auto* body = new QDWinMetafileBody(signature, pool, at, length);
        *segments = body->GetSegmentCount();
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

int QDRTInputParser::CollectionInProgress() const
{
    return SegmentsExpected != 0 || !BitmapComplete || !MetafileComplete;
}

QDRTTYPE QDRTInputParser::TopType() const
{
    return StackPointer > 0 ? Stack[StackPointer - 1].GetType() : QDRTTYPE_TOP_CONTAINER;
}

void QDRTInputParser::RepairGraphicStack()
{
    while (StackPointer > 0 && !TopIs(QDRTTYPE_GRAPHIC))
        Pop();
    SegmentsExpected = 0;
    BitmapComplete = 1;
    MetafileComplete = 1;
}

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
            if (QDRESULT status = GraphicErrorHandler(position, signature, length, QDRTTYPE_METAFILE))
                return status;
            /* The handler only accepts while the unfinished metafile is on top. */
            Pop();
            SegmentsExpected = 0;
            BitmapComplete = 1;
            MetafileComplete = 1;
        }
        const QDBitmapBody* body = bitmap.GetBitmapBody();
        SegmentsExpected = body->GetSegmentCount();
        ColorTableExpected = body->GetColorCount() != 0;
        PatternTableExpected = body->GetPatternCount() != 0;
        if (QDRESULT status = AddObject(&bitmap))
            return status;
        if (SegmentsExpected || ColorTableExpected || PatternTableExpected) {
            BitmapComplete = 0;
            Push(bitmap);
        }
        return 0;
    }
    case SIG_BITMAPSEGMENT: {
        if (QDRESULT status = append(new QDBitmapSegmentBody(signature, Pool, at, length)))
            return status;
        if (SegmentsExpected <= 0) {
            if (QDRESULT status = GraphicErrorHandler(position, signature, length, QDRTTYPE_BITMAP))
                return status;
            /* An accepted surplus segment does not count against a later header's parts. */
            SegmentsExpected = 1;
        }
        --SegmentsExpected;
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
        QDRESULT status = QDERR_RICH_TEXT_PARSER_ENCOUNTERED;
        if (TopIs(QDRTTYPE_BITMAP)) {
            if ((status = AddObject(&table)) != 0)
                return status;
        } else if (TopIs(QDRTTYPE_GRAPHIC)) {
            QDBitmap bitmap;
            status = QDGraphic(Stack[StackPointer - 1]).GetBitmap(&bitmap);
            if (status == 0) {
                status = bitmap.GetRTBaseContainerBody()->AppendChild(&table);
                if (status != 0 && !QDIsError(status))
                    status = QDERR_CORRUPT;
            }
        }
        if (status == 0)
            return 0;
        /* Not placed: kept where it stands, so that writing back loses no record. */
        if (QDIsError(status) && status != QDERR_RICH_TEXT_PARSER_ENCOUNTERED)
            return status;
        if (QDRESULT added = AddObject(&table))
            return added;
        if (QDRESULT shown = GraphicErrorHandler(position, signature, length, TopType()))
            return shown;
        RepairGraphicStack();
        return 0;
    }
    case SIG_CGMMETA: {
        QDCGMMetafile metafile(new QDCGMMetafileBody(signature, Pool, at, length));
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
                if (TopIs(QDRTTYPE_METAFILE))
                    Pop();
            }
            return 0;
        }
    }
    return AddCompositeData(signature, Pool, at, length);
}
