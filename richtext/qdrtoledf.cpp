/*
 * qdrtoledf.cpp: the presentation picture every OLE object the library makes starts with: a
 * graphic holding a metafile (an icon with the caption "OLE Object") and a bitmap of the same
 * 110 by 62 picture, kept as the stored records they are written as. The records are built at
 * compile time, so the library needs no start-up code for them.
 */
#include <array>
#include <cstddef>

#include "qdrtgrph.h"
#include "qdrtole.h"
#include "qdrtstored.h"

namespace {

template <size_t N>
using Stored = QDRTStoredBytes<N>;

constexpr DWORD kMetafileBytes = 3750;

/* One metafile record: its size in words and its function. */
template <size_t N>
constexpr void MetaRecord(Stored<N>& out, DWORD words, WORD function)
{
    out.Dword(words);
    out.Word(function);
}

/* A comment escape carrying `n` bytes (even) of the text. */
template <size_t N>
constexpr void Comment(Stored<N>& out, const char* text, WORD n)
{
    MetaRecord(out, 5 + n / 2, 0x0626);
    out.Word(15);
    out.Word(n);
    out.Text(text, n);
}

/* A device-independent bitmap's header. */
template <size_t N>
constexpr void DibHeader(Stored<N>& out, LONG width, LONG height, WORD bits, DWORD imageSize)
{
    out.Dword(40);
    out.Dword((DWORD)width);
    out.Dword((DWORD)height);
    out.Word(1);
    out.Word(bits);
    out.Dword(0);
    out.Dword(imageSize);
    out.Zeros(16);
}

/* Whether a pixel of the 32 by 32 icon (row 0 at the top) belongs to the drawn page: a sheet
 * with a folded corner. */
constexpr bool OnPage(int x, int y)
{
    if (x < 6 || x > 25 || y < 2 || y > 29)
        return false;
    return !(x > 19 && y < 8 && (x - 19) > (y - 2));
}
constexpr bool OnEdge(int x, int y)
{
    return OnPage(x, y) && (!OnPage(x - 1, y) || !OnPage(x + 1, y) || !OnPage(x, y - 1) || !OnPage(x, y + 1));
}

constexpr std::array<BYTE, kMetafileBytes> MakeMetafile()
{
    Stored<kMetafileBytes> out;
    // Header: a memory metafile of version 0x300, its size in words, one object.
    out.Word(1);
    out.Word(9);
    out.Word(0x0300);
    out.Dword(kMetafileBytes / 2);
    out.Word(1);
    out.Dword(1570);
    out.Word(0);
    MetaRecord(out, 4, 0x0103);  // mapping mode 8
    out.Word(8);
    MetaRecord(out, 5, 0x020B);  // window origin 0, 0
    out.Word(0);
    out.Word(0);
    MetaRecord(out, 5, 0x020C);  // window extent 110 by 62
    out.Word(62);
    out.Word(110);
    MetaRecord(out, 5, 0x0209);  // text colour black
    out.Dword(0);
    MetaRecord(out, 5, 0x0201);  // background white
    out.Dword(0x00FFFFFF);
    // The icon's mask (AND): 32 by 64 pixels of one bit, the page opaque.
    MetaRecord(out, 166, 0x0F43);
    out.Dword(0x008800C6);
    out.Word(0);
    for (WORD v : {32, 32, 0, 0, 32, 32, 0, 39})
        out.Word(v);
    DibHeader(out, 32, 64, 1, 256);
    out.Dword(0);
    out.Dword(0x00FFFFFF);
    for (int row = 0; row < 64; ++row) {
        const int y = 31 - (row % 32);
        DWORD bits = 0;
        for (int x = 0; x < 32; ++x)
            if (!OnPage(x, y))
                bits |= 1u << (31 - x);
        for (int b = 3; b >= 0; --b)
            out.Byte((BYTE)(bits >> (8 * b)));
    }
    // The icon's colours (XOR): 32 by 32 pixels of 24 bits, bottom row first.
    MetaRecord(out, 1570, 0x0F43);
    out.Dword(0x00660046);
    out.Word(0);
    for (WORD v : {32, 32, 0, 0, 32, 32, 0, 39})
        out.Word(v);
    DibHeader(out, 32, 32, 24, 3072);
    for (int row = 0; row < 32; ++row) {
        const int y = 31 - row;
        for (int x = 0; x < 32; ++x) {
            const BYTE c = OnEdge(x, y) ? 0x00 : OnPage(x, y) ? 0xFF : 0x00;
            out.Byte(c);
            out.Byte(c);
            out.Byte(c);
        }
    }
    Comment(out, "IconOnly", 8);
    MetaRecord(out, 5, 0x0209);  // text colour black
    out.Dword(0);
    MetaRecord(out, 4, 0x0102);  // transparent background
    out.Word(1);
    MetaRecord(out, 28, 0x02FB);  // the caption's font
    out.Word((WORD)-8);
    out.Word(0);
    out.Word(0);
    out.Word(0);
    out.Word(400);
    out.Zeros(8);
    out.Text("MS Sans Serif", 13);
    out.Zeros(32 - 13);
    MetaRecord(out, 4, 0x012D);  // select it
    out.Word(0);
    MetaRecord(out, 4, 0x012E);  // centred text
    out.Word(6);
    MetaRecord(out, 16, 0x0A32);  // the caption, clipped to the picture
    out.Word(36);
    out.Word(55);
    out.Word(10);
    out.Word(4);
    for (WORD v : {0, 0, 110, 62})
        out.Word(v);
    out.Text("OLE Object", 10);
    MetaRecord(out, 4, 0x012E);
    out.Word(1);
    Comment(out, "IconCaption\0\0\0\0\0\0\0", 18);
    Comment(out, "IconEnd\0\0\0\0\0\0\0\0\0\0\0\0\0", 20);
    MetaRecord(out, 3, 0x0000);
    if (out.At != kMetafileBytes)
        throw "the metafile does not fill its record";
    return out.Bytes;
}

constexpr QDRTOLEObjectPictureRecords MakePicture()
{
    QDRTOLEObjectPictureRecords picture{};
    {
        Stored<28> r;
        r.Header(0x0099, 28);
        r.Word(1650);
        r.Word(930);
        r.Zeros(12);
        r.Word(0);
        r.Byte(1);
        r.Byte(0);
        r.Word(0);
        r.CopyTo(picture.Graphic);
    }
    {
        Stored<22> r;
        r.Header(0x009F, 22);
        r.Word(8);
        r.Word(2910);
        r.Word(1640);
        r.Word(1650);
        r.Word(930);
        r.Dword(kMetafileBytes);
        r.Word(1);
        r.CopyTo(picture.WinMetaHeader);
    }
    {
        Stored<10> r;
        r.Header(0x009B, 10 + kMetafileBytes);
        r.Word((WORD)kMetafileBytes);
        r.Word((WORD)kMetafileBytes);
        const std::array<BYTE, kMetafileBytes> data = MakeMetafile();
        r.CopyTo(picture.WinMetaSegment);
        for (size_t i = 0; i < data.size(); ++i)
            picture.WinMetaSegment[10 + i] = data[i];
    }
    {
        Stored<38> r;
        r.Header(0x0095, 38);
        r.Word(0);
        r.Word(0);
        r.Zeros(12);
        for (WORD v : {110, 62, 8, 1, 8, 2, 256, 4})
            r.Word(v);
        r.CopyTo(picture.BitmapHeader);
    }
    // The scanlines in the stored encoding: runs of the background colour, so that the bitmap
    // shows a plain white field where a reader draws it in place of the metafile.
    auto segment = [](BYTE* out, WORD length, WORD lines, WORD size) {
        Stored<18> r;
        r.Header(0x0096, length);
        r.Zeros(8);
        r.Word(lines);
        r.Word(size);
        r.CopyTo(out);
        for (WORD i = 0; i < size; ++i)
            out[18 + i] = 0xFF;
    };
    segment(picture.BitmapSegment1, 1125, 50, 1107);
    segment(picture.BitmapSegment2, 78, 12, 60);
    {
        Stored<774> r;
        r.Header(0x0097, 774);
        constexpr BYTE first[10][3] = {{0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
                                       {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
                                       {0xC0, 0xDC, 0xC0}, {0xA6, 0xCA, 0xF0}};
        constexpr BYTE last[10][3] = {{0xFF, 0xFB, 0xF0}, {0xA0, 0xA0, 0xA4}, {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00},
                                      {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF},
                                      {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}};
        for (int i = 0; i < 256; ++i) {
            if (i < 10 || i >= 246) {
                const BYTE* rgb = i < 10 ? first[i] : last[i - 246];
                for (int c = 0; c < 3; ++c)
                    r.Byte(rgb[c]);
            } else {
                r.Byte((BYTE)((i % 8) * 32));
                r.Byte((BYTE)(((i / 8) % 8) * 32));
                r.Byte((BYTE)((i / 64) * 64));
            }
        }
        r.CopyTo(picture.ColorTable);
    }
    {
        Stored<102> r;
        QDRTWritePatternTable(r);
        r.CopyTo(picture.PatternTable);
    }
    return picture;
}

}  // namespace

extern "C" QDAPI __attribute__((used)) constinit const QDRTOLEObjectPictureRecords QDRTOLEObjectPicture = MakePicture();

/* Each record's own name is a symbol at its offset in the run: separate objects would leave their
 * order and the gaps between them to the compiler and linker. The offsets are checked against the
 * structure, the assembler only names them. */
#define QDRT_PICTURE_RECORD(Member, Offset, Size)                                                    \
    static_assert(offsetof(QDRTOLEObjectPictureRecords, Member) == Offset &&                        \
                  sizeof(QDRTOLEObjectPictureRecords::Member) == Size);                             \
    asm(".globl QDRTOLEObject" #Member "\n\t.type QDRTOLEObject" #Member ", @object\n\t.set QDRTOLEObject" #Member \
        ", QDRTOLEObjectPicture + " #Offset "\n\t.size QDRTOLEObject" #Member ", " #Size "\n");
QDRT_PICTURE_RECORD(Graphic, 0, 28)
QDRT_PICTURE_RECORD(WinMetaHeader, 28, 22)
QDRT_PICTURE_RECORD(WinMetaSegment, 50, 3760)
QDRT_PICTURE_RECORD(BitmapHeader, 3810, 38)
QDRT_PICTURE_RECORD(BitmapSegment1, 3848, 1126)
QDRT_PICTURE_RECORD(BitmapSegment2, 4974, 78)
QDRT_PICTURE_RECORD(ColorTable, 5052, 774)
QDRT_PICTURE_RECORD(PatternTable, 5826, 102)
#undef QDRT_PICTURE_RECORD

namespace {

/* A picture body over a copy of the template record. */
template <class Body, size_t N>
[[nodiscard]] QDRESULT PictureRecord(const BYTE (&record)[N], DWORD length, QDRTObject* out)
{
    auto* body = new Body((WORD)(record[0] | (record[1] << 8)));
    *out = QDRTObject(static_cast<QDRTObjectBody*>(body));
    return body->Write(length, record, 0, length + (length & 1));
}

}  // namespace

QDRESULT QDRTOLEObjectBody::CreateDefaultGraphic()
{
    const QDRTOLEObjectPictureRecords& p = QDRTOLEObjectPicture;
    QDRTObject graphic, metafile, metaSegment, bitmap, segment1, segment2, colours, patterns;
    QDRESULT status = 0;
    // Built whole before it is shown: a failure leaves the object's picture as it was.
    try {
        if ((status = PictureRecord<QDGraphicBody>(p.Graphic, 28, &graphic)) ||
            (status = PictureRecord<QDWinMetafileBody>(p.WinMetaHeader, 22, &metafile)) ||
            (status = PictureRecord<QDWinMetafileSegmentBody>(p.WinMetaSegment, 10 + kMetafileBytes, &metaSegment)) ||
            (status = PictureRecord<QDBitmapBody>(p.BitmapHeader, 38, &bitmap)) ||
            (status = PictureRecord<QDBitmapSegmentBody>(p.BitmapSegment1, 1125, &segment1)) ||
            (status = PictureRecord<QDBitmapSegmentBody>(p.BitmapSegment2, 78, &segment2)) ||
            (status = PictureRecord<QDBitmapColorTableBody>(p.ColorTable, 774, &colours)) ||
            (status = PictureRecord<QDBitmapPatternTableBody>(p.PatternTable, 102, &patterns)))
            return QDReport(status);
        auto* meta = static_cast<QDRTBaseContainerBody*>(metafile.GetRTObjectBody());
        auto* bits = static_cast<QDRTBaseContainerBody*>(bitmap.GetRTObjectBody());
        auto* top = static_cast<QDRTBaseContainerBody*>(graphic.GetRTObjectBody());
        if ((status = meta->AppendChild(&metaSegment)) || (status = top->AppendChild(&metafile)) ||
            (status = bits->AppendChild(&segment1)) || (status = bits->AppendChild(&segment2)) ||
            (status = bits->AppendChild(&colours)) || (status = bits->AppendChild(&patterns)) ||
            (status = top->AppendChild(&bitmap)))
            return QDReport(status);
    } catch (QDRESULT thrown) {
        return QDReport(thrown);
    }
    return SetGraphic(QDGraphic(graphic));
}
