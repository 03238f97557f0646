/*
 * qdrticon.cpp: the picture every attachment icon the library makes shows: a graphic holding a
 * 32 by 32 bitmap of 8 bits per pixel, kept as the lengths of its parts and the stored records
 * they are written as. The buffer is built at compile time, so the library needs no start-up code
 * for it.
 */
#include <array>

#include "qdrtattach.h"
#include "qdrtgrph.h"
#include "qdrtstored.h"

namespace {

constexpr WORD kPartLengths[8] = {28, 38, 18, 508, 6, 768, 6, 96};

using IconWriter = QDRTStoredBytes<sizeof(QDRTAttachmentIconData::Bytes)>;

/* The colour of a pixel of the 32 by 32 picture (row 0 at the top): a sheet with a folded corner,
 * drawn in entries of the colour table (0 black, 7 grey, 8 light grey, 15 white). */
constexpr BYTE IconPixel(int x, int y)
{
    const bool page = x >= 7 && x <= 24 && y >= 3 && y <= 28 && !(x > 18 && y < 9 && (x - 18) > (y - 3));
    if (!page)
        return 15;
    const bool edge = x == 7 || x == 24 || y == 3 || y == 28 || (x > 18 && y < 9 && (x - 18) == (y - 3));
    if (edge)
        return 0;
    return (y % 4 == 0 && x > 9 && x < 22) ? 7 : 8;
}

constexpr QDRTAttachmentIconData MakeIcon()
{
    IconWriter out;
    for (WORD length : kPartLengths)
        out.Word(length);
    // The graphic.
    out.Header(0x0099, 28);
    out.Zeros(18);
    out.Byte(1);
    out.Zeros(3);
    // The bitmap header.
    out.Header(0x0095, 38);
    out.Word(13272);
    out.Word(4);
    for (BYTE b : {0x49, 0x1E, 0x97, 0xCE})
        out.Byte(b);
    out.Zeros(8);
    for (WORD v : {32, 32, 8, 1, 8, 1, 256, 4})
        out.Word(v);
    // The segment: its header, then the 32 scan lines in the stored encoding, a run of up to 16
    // equal pixels per byte pair (count, colour), filled out with zero pairs.
    out.Header(0x0096, 18 + 508);
    for (BYTE b : {0xF8, 0x0A, 0x67, 0xA6, 0x04, 0x00, 0x6F, 0xA6})
        out.Byte(b);
    out.Word(32);
    out.Word(508);
    const size_t data = out.At;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32;) {
            const BYTE colour = IconPixel(x, y);
            int run = 1;
            while (x + run < 32 && run < 16 && IconPixel(x + run, y) == colour)
                ++run;
            if (out.At + 2 > data + 508)
                throw "the icon's scan lines do not fit their segment";
            out.Byte((BYTE)run);
            out.Byte(colour);
            x += run;
        }
    }
    while (out.At < data + 508)
        out.Byte(0);
    // The colour table.
    out.Header(0x0097, 774);
    constexpr BYTE first[16][3] = {{0x00, 0x00, 0x00}, {0x00, 0x00, 0x80}, {0x00, 0x80, 0x00}, {0x00, 0x80, 0x80},
                                   {0x80, 0x00, 0x00}, {0x80, 0x00, 0x80}, {0x80, 0x80, 0x00}, {0x80, 0x80, 0x80},
                                   {0xCC, 0xCC, 0xCC}, {0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00}, {0x00, 0xFF, 0xFF},
                                   {0xFF, 0x00, 0x00}, {0xFF, 0x00, 0xFF}, {0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF}};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            out.Byte(i < 16 ? first[i][c] : 0);
    QDRTWritePatternTable(out);
    if (out.At != out.Bytes.size())
        throw "the icon does not fill its buffer";
    QDRTAttachmentIconData icon{};
    out.CopyTo(icon.Bytes);
    return icon;
}

/* A picture body over a copy of `length` bytes of the buffer from `at`. */
template <class Body>
[[nodiscard]] QDRESULT IconRecord(size_t at, DWORD length, QDRTObject* out)
{
    const BYTE* bytes = QDRTAttachmentIconBuffer.Bytes + at;
    auto* body = new Body((WORD)(bytes[0] | (bytes[1] << 8)));
    *out = QDRTObject(static_cast<QDRTObjectBody*>(body));
    return body->Write(length, bytes, 0, length + (length & 1));
}

}  // namespace

extern "C" QDAPI constinit const QDRTAttachmentIconData QDRTAttachmentIconBuffer = MakeIcon();

QDRESULT QDRTAttachmentBody::CreateIcon()
{
    // The parts, from the lengths at the buffer's start: graphic, bitmap header, segment header
    // and its data, colour table header and its colours, pattern table header and its patterns.
    const BYTE* lengths = QDRTAttachmentIconBuffer.Bytes;
    DWORD part[8];
    for (int i = 0; i < 8; ++i)
        part[i] = (DWORD)(lengths[2 * i] | (lengths[2 * i + 1] << 8));
    size_t at = 16;
    QDRTObject graphic, bitmap, segment, colours, patterns;
    QDThrowIfError(IconRecord<QDGraphicBody>(at, part[0], &graphic));
    at += part[0];
    QDThrowIfError(IconRecord<QDBitmapBody>(at, part[1], &bitmap));
    at += part[1];
    QDThrowIfError(IconRecord<QDBitmapSegmentBody>(at, part[2] + part[3], &segment));
    at += part[2] + part[3];
    QDThrowIfError(IconRecord<QDBitmapColorTableBody>(at, part[4] + part[5], &colours));
    at += part[4] + part[5];
    QDThrowIfError(IconRecord<QDBitmapPatternTableBody>(at, part[6] + part[7], &patterns));
    auto* bits = static_cast<QDRTBaseContainerBody*>(bitmap.GetRTObjectBody());
    QDThrowIfError(bits->AppendChild(&segment));
    QDThrowIfError(bits->AppendChild(&colours));
    QDThrowIfError(bits->AppendChild(&patterns));
    QDThrowIfError(static_cast<QDRTBaseContainerBody*>(graphic.GetRTObjectBody())->AppendChild(&bitmap));
    QDThrowIfError(AppendChild(&graphic));
    return 0;
}
