/*
 * qdrtgrph.h: pictures in rich text. A graphic is one element whose children are its picture
 * records: a bitmap header (itself the container of its segments and tables) or a metafile header
 * (the container of its segments), or one CGM record. These are the classes the record parser
 * builds a picture from; every body stands over its stored record and writes it back unchanged.
 */
#ifndef QDRTGRPH_H
#define QDRTGRPH_H

#include "qdrtobj.h"

class QDBitmap;

/* The body of one picture record of the given type and class id over a body class that stores it. */
template <QDRTTYPE Type, QDCLASSID ClassID, class Base> class QDRTPictureBody : public Base {
public:
    explicit QDRTPictureBody(WORD signature) : Base(signature) { this->SetRTType(Type); }
    QDRTPictureBody(WORD signature, WORD pool, DWORD offset, DWORD length) : Base(signature, pool, offset, length)
    {
        this->SetRTType(Type);
    }
    QDCLASSID GetClassID() const override { return ClassID; }

protected:
    /* A 16-bit field of the record, placed as in the long header form (a record stored with the
     * short header has every field 4 bytes nearer); 0 when the record is too short to hold it. */
    WORD Field(DWORD longOffset) const;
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
        QDRTObject::operator=(other);
        return *this;
    }
    QDRTPictureHandle& operator=(const QDRTObject& other)
    {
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
};

/* ---- the graphic ---- */

class QDAPI QDGraphicBody : public QDRTPictureBody<QDRTTYPE_GRAPHIC, QDCLASSID_QDGRAPHICBODY, QDRTElementBody> {
public:
    using QDRTPictureBody::QDRTPictureBody;
    /* The first bitmap of the graphic; 0xD00000FD when it has none. */
    QDRESULT GetBitmap(QDBitmap* bitmap) const;
};

class QDAPI QDGraphic : public QDRTPictureHandle<QDRTTYPE_GRAPHIC, QDCLASSID_QDGRAPHIC, QDRTElement> {
public:
    using QDRTPictureHandle::QDRTPictureHandle;
    using QDRTPictureHandle::operator=;
    /* The first bitmap inside the graphic; a null out-parameter gives 0xC000001E, a graphic
     * without a bitmap the warning 0xD00000FD. */
    QDRESULT GetBitmap(QDBitmap* bitmap) const;
    QDGraphicBody* GetGraphicBody() const { return static_cast<QDGraphicBody*>(GetRTObjectBody()); }
};

/* ---- bitmaps ---- */

class QDAPI QDBitmapBody
    : public QDRTPictureBody<QDRTTYPE_BITMAP, QDCLASSID_QDBITMAPBODY, QDRTBaseContainerBody> {
public:
    using QDRTPictureBody::QDRTPictureBody;
    /* The counts the header announces: the segments that follow it, and whether a colour table
     * and a pattern table follow (not 0). */
    WORD GetSegmentCount() const { return Field(32); }
    WORD GetColorCount() const { return Field(34); }
    WORD GetPatternCount() const { return Field(36); }
};

class QDAPI QDBitmapSegmentBody
    : public QDRTPictureBody<QDRTTYPE_BITMAP_SEGMENT, QDCLASSID_QDBITMAPSEGMENTBODY, QDRTObjectBody> {
public:
    using QDRTPictureBody::QDRTPictureBody;
};
class QDAPI QDBitmapColorTableBody
    : public QDRTPictureBody<QDRTTYPE_BITMAP_COLOR_TABLE, QDCLASSID_QDBITMAPCOLORTABLEBODY, QDRTObjectBody> {
public:
    using QDRTPictureBody::QDRTPictureBody;
};
class QDAPI QDBitmapPatternTableBody
    : public QDRTPictureBody<QDRTTYPE_BITMAP_PATTERN_TABLE, QDCLASSID_QDBITMAPPATTERNTABLEBODY, QDRTObjectBody> {
public:
    using QDRTPictureBody::QDRTPictureBody;
};
class QDAPI QDBitmapTransparencyTableBody
    : public QDRTPictureBody<QDRTTYPE_BITMAP_TRANSPARENCY_TABLE, QDCLASSID_QDBITMAPTRANSPARENCYTABLEBODY,
                             QDRTObjectBody> {
public:
    using QDRTPictureBody::QDRTPictureBody;
};

class QDAPI QDBitmap : public QDRTPictureHandle<QDRTTYPE_BITMAP, QDCLASSID_QDBITMAP> {
public:
    using QDRTPictureHandle::QDRTPictureHandle;
    using QDRTPictureHandle::operator=;
    QDBitmapBody* GetBitmapBody() const { return static_cast<QDBitmapBody*>(GetRTObjectBody()); }
};
using QDBitmapSegment = QDRTPictureHandle<QDRTTYPE_BITMAP_SEGMENT, QDCLASSID_QDBITMAPSEGMENT>;
using QDBitmapColorTable = QDRTPictureHandle<QDRTTYPE_BITMAP_COLOR_TABLE, QDCLASSID_QDBITMAPCOLORTABLE>;
using QDBitmapPatternTable = QDRTPictureHandle<QDRTTYPE_BITMAP_PATTERN_TABLE, QDCLASSID_QDBITMAPPATTERNTABLE>;
using QDBitmapTransparencyTable =
    QDRTPictureHandle<QDRTTYPE_BITMAP_TRANSPARENCY_TABLE, QDCLASSID_QDBITMAPTRANSPARENCYTABLE>;

/* ---- metafiles ---- */

class QDAPI QDPMMetafileBody
    : public QDRTPictureBody<QDRTTYPE_PM_METAFILE, QDCLASSID_QDPMMETAFILEBODY, QDRTBaseContainerBody> {
public:
    using QDRTPictureBody::QDRTPictureBody;
    WORD GetSegmentCount() const { return Field(20); }
};
class QDAPI QDWinMetafileBody
    : public QDRTPictureBody<QDRTTYPE_WIN_METAFILE, QDCLASSID_QDWINMETAFILEBODY, QDRTBaseContainerBody> {
public:
    using QDRTPictureBody::QDRTPictureBody;
    WORD GetSegmentCount() const { return Field(20); }
};
class QDAPI QDMacMetafileBody
    : public QDRTPictureBody<QDRTTYPE_MAC_METAFILE, QDCLASSID_QDMACMETAFILEBODY, QDRTBaseContainerBody> {
public:
    using QDRTPictureBody::QDRTPictureBody;
    WORD GetSegmentCount() const { return Field(14); }
};
class QDAPI QDCGMMetafileBody
    : public QDRTPictureBody<QDRTTYPE_CGM_METAFILE, QDCLASSID_QDCGMMETAFILEBODY, QDRTBaseContainerBody> {
public:
    using QDRTPictureBody::QDRTPictureBody;
};
class QDAPI QDPMMetafileSegmentBody
    : public QDRTPictureBody<QDRTTYPE_PM_METAFILE_SEGMENT, QDCLASSID_QDPMMETAFILESEGMENTBODY, QDRTObjectBody> {
public:
    using QDRTPictureBody::QDRTPictureBody;
};
class QDAPI QDWinMetafileSegmentBody
    : public QDRTPictureBody<QDRTTYPE_WIN_METAFILE_SEGMENT, QDCLASSID_QDWINMETAFILESEGMENTBODY, QDRTObjectBody> {
public:
    using QDRTPictureBody::QDRTPictureBody;
};
class QDAPI QDMacMetafileSegmentBody
    : public QDRTPictureBody<QDRTTYPE_MAC_METAFILE_SEGMENT, QDCLASSID_QDMACMETAFILESEGMENTBODY, QDRTObjectBody> {
public:
    using QDRTPictureBody::QDRTPictureBody;
};

using QDPMMetafile = QDRTPictureHandle<QDRTTYPE_PM_METAFILE, QDCLASSID_QDPMMETAFILE>;
using QDWinMetafile = QDRTPictureHandle<QDRTTYPE_WIN_METAFILE, QDCLASSID_QDWINMETAFILE>;
using QDMacMetafile = QDRTPictureHandle<QDRTTYPE_MAC_METAFILE, QDCLASSID_QDMACMETAFILE>;
using QDCGMMetafile = QDRTPictureHandle<QDRTTYPE_CGM_METAFILE, QDCLASSID_QDCGMMETAFILE>;
using QDPMMetafileSegment = QDRTPictureHandle<QDRTTYPE_PM_METAFILE_SEGMENT, QDCLASSID_QDPMMETAFILESEGMENT>;
using QDWinMetafileSegment = QDRTPictureHandle<QDRTTYPE_WIN_METAFILE_SEGMENT, QDCLASSID_QDWINMETAFILESEGMENT>;
using QDMacMetafileSegment = QDRTPictureHandle<QDRTTYPE_MAC_METAFILE_SEGMENT, QDCLASSID_QDMACMETAFILESEGMENT>;

/* An empty body of the picture class for the type, for a copy to fill; null for another type. */
QDAPI QDRTObjectBody* QDNewPictureBody(QDRTTYPE type);

#endif
