/*
 * qdrtgrph.h: pictures in rich text. A graphic is one element whose children are its picture
 * records: a bitmap header (itself the container of its segments and tables) or a metafile header
 * (the container of its segments), or one CGM record. These are the classes the record parser
 * builds a picture from; every body stands over its stored record and writes it back unchanged.
 */
#ifndef QDRTGRPH_H
#define QDRTGRPH_H

#include "pcmem.h"
#include "pcpict.h"
#include "qdrtobj.h"

class QDBitmap;
class QDBitmapSegment;
class QDMetafile;
class QDWinMetafile;
class QDPMMetafile;
class QDMacMetafile;
class QDWinMetafileSegment;
class QDPMMetafileSegment;
class QDMacMetafileSegment;

/* The metafile kinds a graphic may draw from. */
enum QDMETAFILETYPE : BYTE {
    QDMETAFILETYPE_CGM = 0,
    QDMETAFILETYPE_PM = 1,
    QDMETAFILETYPE_MAC = 2,
    QDMETAFILETYPE_WIN = 3,
};

/* The colour components a bitmap table entry has; the tables hand out raw entries, so their
 * function-call operators take a component only to answer 0. */
enum QDBITMAPCOLORVALUE : BYTE {
    QDBITMAPCOLORVALUE_RED = 0,
    QDBITMAPCOLORVALUE_GREEN = 1,
    QDBITMAPCOLORVALUE_BLUE = 2,
};

/*
 * The body of one picture record of the given type and class id over a body class that stores it.
 * Picture records are carried, never decoded: getters convert the fixed part anew on every call,
 * and the bytes behind it travel with the record as they are.
 */
template <QDRTTYPE Type, QDCLASSID ClassID, class Base> class QDRTPictureBody : public Base {
public:
    /* An empty body for a copy to fill (the signature argument is not used). */
    QDRTPictureBody() : Base((WORD)0) { this->SetRTType(Type); }
    explicit QDRTPictureBody(WORD signature) : Base(signature) { this->SetRTType(Type); }
    QDRTPictureBody(WORD signature, WORD pool, DWORD offset, DWORD length) : Base(signature, pool, offset, length)
    {
        this->SetRTType(Type);
    }
    QDCLASSID GetClassID() const override { return ClassID; }

    /* Only a body of the same kind is copied into this one; a container's copy with option 2
     * brings copies of every child in order. */
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override
    {
        if (!source)
            return QDReport(QDERR_INVALID_PARAMETER);
        if (source->IsClosed() || this->IsClosed())
            return QDReport(QDERR_ALREADY_CLOSED);
        if (source == this)
            return QDReport(QDERR_INVALID_PARAMETER);
        if (!source->IsType(Type))
            return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
        return Base::CopyRTObject(source, option);
    }

    /* A 16-bit field of the record, placed as in the long header form (a record stored with the
     * short header has every field 4 bytes nearer); 0 when the record is too short to hold it.
     * The parser counts a picture's parts with it, so a damaged header never throws there. */
    WORD Field(DWORD longOffset) const;

protected:
    /* The body over a new private record holding `fixed`, as long as its length field asks. */
    void Build(WORD structure, const void* fixed, DWORD length)
    {
        QDThrowIfError(this->WriteODS(structure, fixed, 0, length));
    }
    /* The fixed part in host form; a closed body or a record too short for it throws. */
    template <class S> S Fixed(WORD structure) const
    {
        S fixed{};
        QDThrowIfError(this->ReadODS(structure, &fixed, 0));
        return fixed;
    }
    /* `length` bytes of the data that lies `size` bytes long behind the fixed part, from `offset`
     * into it. The bound is taken in 64 bits so that no offset wraps past it. */
    QD_NODISCARD QDRESULT ReadData(DWORD length, void* buffer, DWORD offset, DWORD fixed, DWORD size) const
    {
        if (!buffer)
            return QDReport(QDERR_NULL_POINTER);
        if ((uint64_t)length + offset > size)
            return QDReport(QDERR_OUT_OF_RANGE);
        return this->Read(length, buffer, fixed + offset);
    }
    /* The bytes a record of `length` holds behind the fixed part of the structure. */
    DWORD DataBehind(DWORD length, WORD structure) const
    {
        DWORD fixed = ODSLength(structure);
        return length > fixed ? length - fixed : 0;
    }
};

template <QDRTTYPE Type, QDCLASSID ClassID, class Base>
WORD QDRTPictureBody<Type, ClassID, Base>::Field(DWORD longOffset) const
{
    DWORD length = 0;
    BYTE head[2] = {};
    if (this->RecordSize() < 2 || this->Read(2, head, 0) != 0)
        return 0;
    this->GetCDSignatureAndLength(&length);
    DWORD at = head[1] == 0x00 ? longOffset : head[1] == 0xFF ? longOffset - 2 : longOffset - 4;
    BYTE field[2] = {};
    if (length < at + 2 || this->Read(2, field, at) != 0)
        return 0;
    return QDODSReadWORD(field);
}

/* The handle of one picture record kind: it refuses an object of another type (0xC0000021). */
template <QDRTTYPE Type, QDCLASSID ClassID, class Base = QDRTObject> class QDRTPictureHandle : public Base {
public:
    QDRTPictureHandle() = default;
    QDRTPictureHandle(QDRTObjectBody* body) { QDRTObject::operator=(body); }
    QDRTPictureHandle(const QDRTPictureHandle& other) : Base() { QDRTObject::operator=(other); }
    QDRTPictureHandle(const QDRTObject& object) { QDRTObject::operator=(object); }
    QDRTPictureHandle& operator=(const QDRTPictureHandle& other)
    {
        if (&other != this)
            QDRTObject::operator=(other);
        return *this;
    }
    QDRTPictureHandle& operator=(const QDRTObject& other)
    {
        if (&other != this)
            QDRTObject::operator=(other);
        return *this;
    }
    QDCLASSID GetClassID() const override { return ClassID; }
    void ValidateRTType(const QDRTObject& object) const override
    {
        if (!object.IsNull() && (object.HasOffset() || !object.IsType(Type)))
            QDThrow(QDERR_CONVERSION);
    }
    void ValidateRTType(const QDRTObjectBody* body) const override
    {
        if (body && !body->IsType(Type))
            QDThrow(QDERR_CONVERSION);
    }

protected:
    /* The body as its own class; a handle without one throws 0xC000001E. */
    template <class B> B* Held() const
    {
        if (this->IsNull())
            QDThrow(QDERR_NO_BODY);
        return static_cast<B*>(this->GetRTObjectBody());
    }
};

/* Handle classes of one picture kind take every constructor and assignment of their template. */
#define QDRT_PICTURE_HANDLE_MEMBERS(Name)                                                          \
    using QDRTPictureHandle::QDRTPictureHandle;                                                    \
    using QDRTPictureHandle::operator=;                                                            \
    Name() = default;                                                                              \
    Name(const Name& other) : QDRTPictureHandle(other) {}                                          \
    Name& operator=(const Name& other)                                                             \
    {                                                                                              \
        QDRTPictureHandle::operator=(other);                                                       \
        return *this;                                                                              \
    }

/* ---- the graphic ---- */

/* A picture placed in rich text; its children are its picture headers in stored order. */
class QDAPI QDGraphicBody : public QDRTPictureBody<QDRTTYPE_GRAPHIC, QDCLASSID_QDGRAPHICBODY, QDRTElementBody> {
public:
    using QDRTPictureBody::QDRTPictureBody;
    /* A new private record from the structure, whose signature and length the caller sets. */
    QDGraphicBody() = default;
    explicit QDGraphicBody(const CDGRAPHIC& graphic);
    int IsResized() const { return Fixed<CDGRAPHIC>(ODS_CDGRAPHIC).Resize; }
    BYTE GetGraphicFormat() const { return Fixed<CDGRAPHIC>(ODS_CDGRAPHIC).Format; }
    /* The destination size; `flag` receives bit 0 of the flags byte (null throws 0xC0000017). */
    int GetDestinationWidth(int* flag) const;
    int GetDestinationHeight(int* flag) const;
    /* The first bitmap (metafile of any kind) among the graphic's own children; 0xD00000FD when
     * there is none, a null out-parameter 0xC000001E. */
    QD_NODISCARD QDRESULT GetBitmap(QDBitmap* bitmap) const;
    QD_NODISCARD QDRESULT GetMetafile(QDMetafile* metafile) const;
    /* The tree's searches see a graphic as one element and never enter its picture. */
    QD_NODISCARD QDRESULT FindFirst(QDRTTYPE type, QDRTObject& out) const override;
    QD_NODISCARD QDRESULT FindLast(QDRTTYPE type, QDRTObject& out) const override;
};

class QDAPI QDGraphic : public QDRTPictureHandle<QDRTTYPE_GRAPHIC, QDCLASSID_QDGRAPHIC, QDRTElement> {
public:
    QDRT_PICTURE_HANDLE_MEMBERS(QDGraphic)
    int IsResized() const { return Held<QDGraphicBody>()->IsResized(); }
    BYTE GetGraphicFormat() const { return Held<QDGraphicBody>()->GetGraphicFormat(); }
    int GetDestinationWidth(int* flag) const { return Held<QDGraphicBody>()->GetDestinationWidth(flag); }
    int GetDestinationHeight(int* flag) const { return Held<QDGraphicBody>()->GetDestinationHeight(flag); }
    /* The first bitmap (metafile) inside the graphic; a null out-parameter gives 0xC000001E, a
     * graphic without one the warning 0xD00000FD. */
    QD_NODISCARD QDRESULT GetBitmap(QDBitmap* bitmap) const;
    QD_NODISCARD QDRESULT GetMetafile(QDMetafile* metafile) const;
    QDGraphicBody* GetGraphicBody() const { return Held<QDGraphicBody>(); }
};

/* ---- bitmaps ---- */

class QDAPI QDBitmapBody
    : public QDRTPictureBody<QDRTTYPE_BITMAP, QDCLASSID_QDBITMAPBODY, QDRTBaseContainerBody> {
public:
    using QDRTPictureBody::QDRTPictureBody;
    QDBitmapBody() = default;
    explicit QDBitmapBody(const CDBITMAPHEADER& header);
    DWORD GetWidth() const { return Header().Width; }
    DWORD GetHeight() const { return Header().Height; }
    DWORD GetBitsPerPixel() const { return Header().BitsPerPixel; }
    DWORD GetDestinationWidth() const { return Header().DestWidth; }
    DWORD GetDestinationHeight() const { return Header().DestHeight; }
    /* The counts the header announces: the segments that follow it, and whether a colour table
     * and a pattern table follow (not 0). */
    DWORD GetSegmentCount() const { return Header().SegmentCount; }
    DWORD GetColorCount() const { return Header().ColorCount; }
    DWORD GetPatternCount() const { return Header().PatternCount; }
    /* The segment at a position among the bitmap's segments: 0xC000001B beyond the stored count,
     * 0xC0000024 when the children do not reach it; both thrown. */
    QDBitmapSegment operator[](DWORD index) const;
    /* The bitmap's first table of the kind: 0xC0000017 for a null argument, 0xD00000FD (the
     * handle empty) when it has none. */
    QD_NODISCARD QDRESULT GetColorTable(class QDBitmapColorTable* table) const;
    QD_NODISCARD QDRESULT GetPatternTable(class QDBitmapPatternTable* table) const;
    QD_NODISCARD QDRESULT GetTransparencyTable(class QDBitmapTransparencyTable* table) const;
    /* Searches of the tree never enter a bitmap. */
    QD_NODISCARD QDRESULT FindFirst(QDRTTYPE type, QDRTObject& out) const override;
    QD_NODISCARD QDRESULT FindLast(QDRTTYPE type, QDRTObject& out) const override;

private:
    CDBITMAPHEADER Header() const { return Fixed<CDBITMAPHEADER>(ODS_CDBITMAPHEADER); }
};

/* A segment or table of a bitmap: a record without children whose data follows its fixed part. */
template <QDRTTYPE Type, QDCLASSID ClassID> class QDBitmapPartBody : public QDRTPictureBody<Type, ClassID, QDRTObjectBody> {
public:
    using QDRTPictureBody<Type, ClassID, QDRTObjectBody>::QDRTPictureBody;
    /* The bitmap that holds this record: 0xC0000017 for a null argument, 0xD00000FD (the handle
     * left as it was) without a parent, 0xC0000024 for a parent that is no bitmap. */
    QD_NODISCARD QDRESULT GetBitmap(QDBitmap* bitmap) const;
};

class QDAPI QDBitmapSegmentBody : public QDBitmapPartBody<QDRTTYPE_BITMAP_SEGMENT, QDCLASSID_QDBITMAPSEGMENTBODY> {
public:
    using QDBitmapPartBody::QDBitmapPartBody;
    /* The caller writes the pixel data behind the fixed part and appends the segment. */
    QDBitmapSegmentBody() = default;
    explicit QDBitmapSegmentBody(const CDBITMAPSEGMENT& segment);
    DWORD GetScanlineCount() const { return Segment().ScanlineCount; }
    DWORD GetDataSize() const { return Segment().DataSize; }
    /* Bytes of the pixel data: 0xC0000017 for a null buffer, 0xC000001A past the data size. */
    QD_NODISCARD QDRESULT Read(DWORD length, void* buffer, DWORD offset) const
    {
        return ReadData(length, buffer, offset, ODSLength(ODS_CDBITMAPSEGMENT), GetDataSize());
    }
    using QDRTObjectBody::Read;

private:
    CDBITMAPSEGMENT Segment() const { return Fixed<CDBITMAPSEGMENT>(ODS_CDBITMAPSEGMENT); }
};

class QDAPI QDBitmapColorTableBody
    : public QDBitmapPartBody<QDRTTYPE_BITMAP_COLOR_TABLE, QDCLASSID_QDBITMAPCOLORTABLEBODY> {
public:
    using QDBitmapPartBody::QDBitmapPartBody;
    QDBitmapColorTableBody() = default;
    explicit QDBitmapColorTableBody(const CDCOLORTABLE& table);
    /* 3-byte entries behind the fixed part. */
    DWORD GetCount() const { return DataSize() / 3; }
    QD_NODISCARD QDRESULT Read(DWORD length, void* buffer, DWORD offset) const
    {
        return ReadData(length, buffer, offset, ODSLength(ODS_CDCOLORTABLE), DataSize());
    }
    using QDRTObjectBody::Read;
    DWORD operator()(DWORD, QDBITMAPCOLORVALUE) const { return 0; }

private:
    DWORD DataSize() const { return DataBehind(Fixed<CDCOLORTABLE>(ODS_CDCOLORTABLE).Length, ODS_CDCOLORTABLE); }
};

class QDAPI QDBitmapPatternTableBody
    : public QDBitmapPartBody<QDRTTYPE_BITMAP_PATTERN_TABLE, QDCLASSID_QDBITMAPPATTERNTABLEBODY> {
public:
    using QDBitmapPartBody::QDBitmapPartBody;
    QDBitmapPatternTableBody() = default;
    explicit QDBitmapPatternTableBody(const CDPATTERNTABLE& table);
    /* Patterns of 24 bytes (8 rows of 3-byte colours), which is what the header's pattern count
     * counts: the built-in pictures hold 4 patterns in 96 bytes. */
    DWORD GetCount() const { return DataSize() / 24; }
    QD_NODISCARD QDRESULT Read(DWORD length, void* buffer, DWORD offset) const
    {
        return ReadData(length, buffer, offset, ODSLength(ODS_CDPATTERNTABLE), DataSize());
    }
    using QDRTObjectBody::Read;
    DWORD operator()(DWORD, QDBITMAPCOLORVALUE) const { return 0; }

private:
    DWORD DataSize() const
    {
        return DataBehind(Fixed<CDPATTERNTABLE>(ODS_CDPATTERNTABLE).Length, ODS_CDPATTERNTABLE);
    }
};

class QDAPI QDBitmapTransparencyTableBody
    : public QDBitmapPartBody<QDRTTYPE_BITMAP_TRANSPARENCY_TABLE, QDCLASSID_QDBITMAPTRANSPARENCYTABLEBODY> {
public:
    using QDBitmapPartBody::QDBitmapPartBody;
    /* The stored entry count, whatever the record's length. */
    DWORD GetCount() const { return Table().Count; }
    QD_NODISCARD QDRESULT Read(DWORD length, void* buffer, DWORD offset) const
    {
        return ReadData(length, buffer, offset, ODSLength(ODS_CDTRANSPARENTTABLE),
                        DataBehind(Table().Length, ODS_CDTRANSPARENTTABLE));
    }
    using QDRTObjectBody::Read;
    DWORD operator()(DWORD, QDBITMAPCOLORVALUE) const { return 0; }

private:
    CDTRANSPARENTTABLE Table() const { return Fixed<CDTRANSPARENTTABLE>(ODS_CDTRANSPARENTTABLE); }
};

class QDAPI QDBitmap : public QDRTPictureHandle<QDRTTYPE_BITMAP, QDCLASSID_QDBITMAP> {
public:
    QDRT_PICTURE_HANDLE_MEMBERS(QDBitmap)
    DWORD GetWidth() const { return Held<QDBitmapBody>()->GetWidth(); }
    DWORD GetHeight() const { return Held<QDBitmapBody>()->GetHeight(); }
    DWORD GetBitsPerPixel() const { return Held<QDBitmapBody>()->GetBitsPerPixel(); }
    DWORD GetDestinationWidth() const { return Held<QDBitmapBody>()->GetDestinationWidth(); }
    DWORD GetDestinationHeight() const { return Held<QDBitmapBody>()->GetDestinationHeight(); }
    DWORD GetSegmentCount() const { return Held<QDBitmapBody>()->GetSegmentCount(); }
    QDBitmapSegment operator[](DWORD index) const;
    QD_NODISCARD QDRESULT GetColorTable(class QDBitmapColorTable* table) const;
    QD_NODISCARD QDRESULT GetPatternTable(class QDBitmapPatternTable* table) const;
    QD_NODISCARD QDRESULT GetTransparencyTable(class QDBitmapTransparencyTable* table) const;
    QDBitmapBody* GetBitmapBody() const { return Held<QDBitmapBody>(); }
};

/* The handles of a bitmap's segment and tables: value getters throw 0xC000001E without a body,
 * Read and GetBitmap return it. */
#define QDRT_BITMAP_PART_HANDLE(Name, Type, ClassID, Body, Accessor)                               \
    class QDAPI Name : public QDRTPictureHandle<Type, ClassID> {                                   \
    public:                                                                                        \
        QDRT_PICTURE_HANDLE_MEMBERS(Name)                                                          \
        QD_NODISCARD QDRESULT Read(DWORD length, void* buffer, DWORD offset)                                    \
        {                                                                                          \
            return IsNull() ? QDReport(QDERR_NO_BODY) : Accessor()->Read(length, buffer, offset);  \
        }                                                                                          \
        QD_NODISCARD QDRESULT GetBitmap(QDBitmap* bitmap) const                                                 \
        {                                                                                          \
            return IsNull() ? QDReport(QDERR_NO_BODY) : Accessor()->GetBitmap(bitmap);             \
        }                                                                                          \
        Body* Accessor() const { return Held<Body>(); }                                            \
        QDRT_BITMAP_PART_EXTRA_##Name                                                              \
    }

#define QDRT_BITMAP_PART_EXTRA_QDBitmapSegment                                                     \
    DWORD GetScanlineCount() const { return Held<QDBitmapSegmentBody>()->GetScanlineCount(); }     \
    DWORD GetDataSize() const { return Held<QDBitmapSegmentBody>()->GetDataSize(); }
#define QDRT_BITMAP_TABLE_EXTRA(Body)                                                              \
    DWORD GetCount() const { return Held<Body>()->GetCount(); }                                    \
    DWORD operator()(DWORD index, QDBITMAPCOLORVALUE component) const                              \
    {                                                                                              \
        return (*Held<Body>())(index, component);                                                  \
    }
#define QDRT_BITMAP_PART_EXTRA_QDBitmapColorTable QDRT_BITMAP_TABLE_EXTRA(QDBitmapColorTableBody)
#define QDRT_BITMAP_PART_EXTRA_QDBitmapPatternTable QDRT_BITMAP_TABLE_EXTRA(QDBitmapPatternTableBody)
#define QDRT_BITMAP_PART_EXTRA_QDBitmapTransparencyTable QDRT_BITMAP_TABLE_EXTRA(QDBitmapTransparencyTableBody)

QDRT_BITMAP_PART_HANDLE(QDBitmapSegment, QDRTTYPE_BITMAP_SEGMENT, QDCLASSID_QDBITMAPSEGMENT, QDBitmapSegmentBody,
                        GetBitmapSegmentBody);
QDRT_BITMAP_PART_HANDLE(QDBitmapColorTable, QDRTTYPE_BITMAP_COLOR_TABLE, QDCLASSID_QDBITMAPCOLORTABLE,
                        QDBitmapColorTableBody, GetBitmapColorTableBody);
QDRT_BITMAP_PART_HANDLE(QDBitmapPatternTable, QDRTTYPE_BITMAP_PATTERN_TABLE, QDCLASSID_QDBITMAPPATTERNTABLE,
                        QDBitmapPatternTableBody, GetBitmapPatternTableBody);
QDRT_BITMAP_PART_HANDLE(QDBitmapTransparencyTable, QDRTTYPE_BITMAP_TRANSPARENCY_TABLE,
                        QDCLASSID_QDBITMAPTRANSPARENCYTABLE, QDBitmapTransparencyTableBody,
                        GetBitmapTransparencyTableBody);

template <QDRTTYPE Type, QDCLASSID ClassID>
QDRESULT QDBitmapPartBody<Type, ClassID>::GetBitmap(QDBitmap* bitmap) const
{
    if (!bitmap)
        return QDReport(QDERR_NULL_POINTER);
    QDRTObject parent;
    if (this->GetParentContainer(&parent) != 0 || parent.IsNull())
        return QDWARN_NOT_FOUND;
    if (!parent.IsType(QDRTTYPE_BITMAP))
        return QDReport(QDERR_CORRUPT);
    *bitmap = parent;
    return 0;
}

/* ---- metafiles ---- */

/* A metafile header of any kind: the handle a graphic gives for its metafile. */
class QDAPI QDMetafile : public QDRTPictureHandle<QDRTTYPE_METAFILE, QDCLASSID_QDMETAFILE> {
public:
    QDRT_PICTURE_HANDLE_MEMBERS(QDMetafile)
    /* The kind of the header held; throws 0xC000001E without a body. A body of none of the four
     * header kinds (only a generic handle can carry one here) answers the CGM kind. */
    QDMETAFILETYPE GetMetafileType() const;
};

/* A segment of a segmented metafile: its data size bounds Read. */
template <QDRTTYPE Type, QDCLASSID ClassID, WORD Structure, class Header>
class QDMetafileSegmentBody : public QDRTPictureBody<Type, ClassID, QDRTObjectBody> {
public:
    using QDRTPictureBody<Type, ClassID, QDRTObjectBody>::QDRTPictureBody;
    /* The caller writes the metafile bytes behind the fixed part and appends the segment. */
    QDMetafileSegmentBody() = default;
    explicit QDMetafileSegmentBody(const CDWINMETASEG& segment) { this->Build(Structure, &segment, segment.Length); }
    WORD GetDataSize() const { return Segment().DataSize; }
    WORD GetSegmentSize() const { return Segment().SegSize; }
    QD_NODISCARD QDRESULT Read(DWORD length, void* buffer, DWORD offset) const
    {
        return this->ReadData(length, buffer, offset, ODSLength(Structure), GetDataSize());
    }
    using QDRTObjectBody::Read;
    /* The header that holds this segment: 0xC0000017 for a null pointer, 0xD00000FD (the handle
     * left as it was) without a parent; a parent of another kind throws 0xC0000021. */
    QD_NODISCARD QDRESULT GetMetafile(Header* metafile) const
    {
        if (!metafile)
            return QDReport(QDERR_NULL_POINTER);
        QDRTObject parent;
        if (this->GetParentContainer(&parent) != 0 || parent.IsNull())
            return QDWARN_NOT_FOUND;
        *metafile = parent;
        return 0;
    }

private:
    CDWINMETASEG Segment() const { return this->template Fixed<CDWINMETASEG>(Structure); }
};

/* The header of a segmented metafile; the Macintosh header has no mapping mode nor extents. */
template <QDRTTYPE Type, QDCLASSID ClassID, WORD Structure, class Record, class SegmentHandle>
class QDMetafileHeaderBody : public QDRTPictureBody<Type, ClassID, QDRTBaseContainerBody> {
public:
    using QDRTPictureBody<Type, ClassID, QDRTBaseContainerBody>::QDRTPictureBody;
    QDMetafileHeaderBody() = default;
    explicit QDMetafileHeaderBody(const Record& header) { this->Build(Structure, &header, header.Length); }
    WORD GetSegmentCount() const { return Header().SegmentCount; }
    WORD GetOriginalWidth() const { return Header().OriginalWidth; }
    WORD GetOriginalHeight() const { return Header().OriginalHeight; }
    DWORD GetMetafileSize() const { return Header().MetafileSize; }
    /* The segment at a position among the header's segment children: 0xC000001B for a position
     * not below the stored count, 0xC0000024 when the children do not reach it; both thrown. */
    SegmentHandle operator[](DWORD index) const;

protected:
    Record Header() const { return this->template Fixed<Record>(Structure); }
};

template <QDRTTYPE Type, QDCLASSID ClassID, WORD Structure, class Record, class SegmentHandle>
SegmentHandle QDMetafileHeaderBody<Type, ClassID, Structure, Record, SegmentHandle>::operator[](DWORD index) const
{
    DWORD count = GetSegmentCount();
    if (count == 0 || index > count - 1)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    SegmentHandle segment;
    const QDRTBaseContainerBody* self = this;
    QDRESULT status = self->QDRTBaseContainerBody::FindFirst(SegmentHandle::SegmentType, segment);
    for (DWORD step = 0; status == 0 && step < index; ++step) {
        SegmentHandle next;
        status = self->QDRTBaseContainerBody::FindNext(segment, SegmentHandle::SegmentType, next);
        segment = next;
    }
    if (status != 0)
        QDThrow(status == QDWARN_NOT_FOUND ? QDERR_CORRUPT : status);
    return segment;
}

/* The mapping mode and the extents, signed as stored, of the headers that have them. */
template <class HeaderBody> class QDMetafileExtentsBody : public HeaderBody {
public:
    using HeaderBody::HeaderBody;
    int16_t GetMappingMode() const { return this->Header().MappingMode; }
    LONG GetDrawingWidth() const { return this->Header().DrawingWidth; }
    LONG GetDrawingHeight() const { return this->Header().DrawingHeight; }
};

/* The segment handles; a handle without a body throws 0xC000001E from its getters and returns
 * it from Read and GetMetafile. */
template <QDRTTYPE Type, QDCLASSID ClassID, class Body, class Header>
class QDMetafileSegmentHandle : public QDRTPictureHandle<Type, ClassID> {
public:
    static constexpr QDRTTYPE SegmentType = Type;
    using QDRTPictureHandle<Type, ClassID>::QDRTPictureHandle;
    using QDRTPictureHandle<Type, ClassID>::operator=;
    WORD GetDataSize() const { return this->template Held<Body>()->GetDataSize(); }
    WORD GetSegmentSize() const { return this->template Held<Body>()->GetSegmentSize(); }
    QD_NODISCARD QDRESULT Read(DWORD length, void* buffer, DWORD offset)
    {
        return this->IsNull() ? QDReport(QDERR_NO_BODY) : Body_()->Read(length, buffer, offset);
    }
    QD_NODISCARD QDRESULT GetMetafile(Header* metafile) const
    {
        return this->IsNull() ? QDReport(QDERR_NO_BODY) : Body_()->GetMetafile(metafile);
    }

protected:
    Body* Body_() const { return this->template Held<Body>(); }
};

#define QDRT_METAFILE_SEGMENT(Name, Type, ClassID, BodyClassID, Structure, Header, Accessor)       \
    class Header;                                                                                  \
    class QDAPI Name##Body : public QDMetafileSegmentBody<Type, BodyClassID, Structure, Header> {   \
    public:                                                                                        \
        using QDMetafileSegmentBody::QDMetafileSegmentBody;                                        \
    };                                                                                             \
    class QDAPI Name : public QDMetafileSegmentHandle<Type, ClassID, Name##Body, Header> {         \
    public:                                                                                        \
        using QDMetafileSegmentHandle::QDMetafileSegmentHandle;                                    \
        using QDMetafileSegmentHandle::operator=;                                                  \
        Name() = default;                                                                          \
        Name(const Name& other) : QDMetafileSegmentHandle(other) {}                                \
        Name& operator=(const Name& other)                                                         \
        {                                                                                          \
            QDRTPictureHandle<Type, ClassID>::operator=(other);                                    \
            return *this;                                                                          \
        }                                                                                          \
        Name##Body* Accessor() const { return Body_(); }                                           \
    }

QDRT_METAFILE_SEGMENT(QDWinMetafileSegment, QDRTTYPE_WIN_METAFILE_SEGMENT, QDCLASSID_QDWINMETAFILESEGMENT,
                      QDCLASSID_QDWINMETAFILESEGMENTBODY, ODS_CDWINMETASEG, QDWinMetafile,
                      GetWinMetafileSegmentBody);
QDRT_METAFILE_SEGMENT(QDPMMetafileSegment, QDRTTYPE_PM_METAFILE_SEGMENT, QDCLASSID_QDPMMETAFILESEGMENT,
                      QDCLASSID_QDPMMETAFILESEGMENTBODY, ODS_CDPMMETASEG, QDPMMetafile, GetPMMetafileSegmentBody);
QDRT_METAFILE_SEGMENT(QDMacMetafileSegment, QDRTTYPE_MAC_METAFILE_SEGMENT, QDCLASSID_QDMACMETAFILESEGMENT,
                      QDCLASSID_QDMACMETAFILESEGMENTBODY, ODS_CDMACMETASEG, QDMacMetafile,
                      GetMacMetafileSegmentBody);

class QDAPI QDWinMetafileBody
    : public QDMetafileExtentsBody<QDMetafileHeaderBody<QDRTTYPE_WIN_METAFILE, QDCLASSID_QDWINMETAFILEBODY,
                                                        ODS_CDWINMETAHEADER, CDWINMETAHEADER, QDWinMetafileSegment>> {
public:
    using QDMetafileExtentsBody::QDMetafileExtentsBody;
};
class QDAPI QDPMMetafileBody
    : public QDMetafileExtentsBody<QDMetafileHeaderBody<QDRTTYPE_PM_METAFILE, QDCLASSID_QDPMMETAFILEBODY,
                                                        ODS_CDPMMETAHEADER, CDPMMETAHEADER, QDPMMetafileSegment>> {
public:
    using QDMetafileExtentsBody::QDMetafileExtentsBody;
};
class QDAPI QDMacMetafileBody
    : public QDMetafileHeaderBody<QDRTTYPE_MAC_METAFILE, QDCLASSID_QDMACMETAFILEBODY, ODS_CDMACMETAHEADER,
                                  CDMACMETAHEADER, QDMacMetafileSegment> {
public:
    using QDMetafileHeaderBody::QDMetafileHeaderBody;
};

/* One record without children; the bytes behind its fixed part travel with it unread. */
class QDAPI QDCGMMetafileBody
    : public QDRTPictureBody<QDRTTYPE_CGM_METAFILE, QDCLASSID_QDCGMMETAFILEBODY, QDRTBaseContainerBody> {
public:
    using QDRTPictureBody::QDRTPictureBody;
    QDCGMMetafileBody() = default;
    explicit QDCGMMetafileBody(const CDCGMMETA& record) { Build(ODS_CDCGMMETA, &record, record.Length); }
    int16_t GetMappingMode() const { return Record().MappingMode; }
    LONG GetDrawingWidth() const { return Record().DrawingWidth; }
    LONG GetDrawingHeight() const { return Record().DrawingHeight; }
    WORD GetOriginalWidth() const { return Record().OriginalWidth; }
    WORD GetOriginalHeight() const { return Record().OriginalHeight; }

private:
    CDCGMMETA Record() const { return Fixed<CDCGMMETA>(ODS_CDCGMMETA); }
};

/* The header handles: every getter and operator[] throws 0xC000001E without a body. */
#define QDRT_METAFILE_COMMON(Name, Body, Accessor)                                                 \
    QDRT_PICTURE_HANDLE_MEMBERS(Name)                                                              \
    WORD GetOriginalWidth() const { return Held<Body>()->GetOriginalWidth(); }                     \
    WORD GetOriginalHeight() const { return Held<Body>()->GetOriginalHeight(); }                   \
    Body* Accessor() const { return Held<Body>(); }
#define QDRT_METAFILE_SEGMENTED(Body, Segment)                                                     \
    WORD GetSegmentCount() const { return Held<Body>()->GetSegmentCount(); }                       \
    DWORD GetMetafileSize() const { return Held<Body>()->GetMetafileSize(); }                      \
    Segment operator[](DWORD index) const { return (*Held<Body>())[index]; }
#define QDRT_METAFILE_EXTENTS(Body)                                                                \
    LONG GetMappingMode() const { return Held<Body>()->GetMappingMode(); }                         \
    LONG GetDrawingWidth() const { return Held<Body>()->GetDrawingWidth(); }                       \
    LONG GetDrawingHeight() const { return Held<Body>()->GetDrawingHeight(); }

class QDAPI QDWinMetafile : public QDRTPictureHandle<QDRTTYPE_WIN_METAFILE, QDCLASSID_QDWINMETAFILE, QDMetafile> {
public:
    QDRT_METAFILE_COMMON(QDWinMetafile, QDWinMetafileBody, GetWinMetafileBody)
    QDRT_METAFILE_SEGMENTED(QDWinMetafileBody, QDWinMetafileSegment)
    QDRT_METAFILE_EXTENTS(QDWinMetafileBody)
};
class QDAPI QDPMMetafile : public QDRTPictureHandle<QDRTTYPE_PM_METAFILE, QDCLASSID_QDPMMETAFILE, QDMetafile> {
public:
    QDRT_METAFILE_COMMON(QDPMMetafile, QDPMMetafileBody, GetPMMetafileBody)
    QDRT_METAFILE_SEGMENTED(QDPMMetafileBody, QDPMMetafileSegment)
    QDRT_METAFILE_EXTENTS(QDPMMetafileBody)
};
class QDAPI QDMacMetafile : public QDRTPictureHandle<QDRTTYPE_MAC_METAFILE, QDCLASSID_QDMACMETAFILE, QDMetafile> {
public:
    QDRT_METAFILE_COMMON(QDMacMetafile, QDMacMetafileBody, GetMacMetafileBody)
    QDRT_METAFILE_SEGMENTED(QDMacMetafileBody, QDMacMetafileSegment)
};
class QDAPI QDCGMMetafile : public QDRTPictureHandle<QDRTTYPE_CGM_METAFILE, QDCLASSID_QDCGMMETAFILE, QDMetafile> {
public:
    QDRT_METAFILE_COMMON(QDCGMMetafile, QDCGMMetafileBody, GetCGMMetafileBody)
    QDRT_METAFILE_EXTENTS(QDCGMMetafileBody)
};

/* An empty body of the picture class for the type, for a copy to fill; null for another type. */
QDAPI QDRTObjectBody* QDNewPictureBody(QDRTTYPE type);

#endif
