/*
 * picture_fuzz.cpp: libFuzzer target for the pictures of rich text: a graphic record, the header of
 * a bitmap or of one of the four metafile kinds, and the parts that follow it. The first byte says
 * whether the session's handler accepts damage (bit 0) and the kind (bits 1 to 3); the next bytes
 * are the header's fields (the counts among them), then each part is a byte choosing its kind, a
 * byte of length and that many bytes of body. Every picture that parses is read through each of
 * its getters, by position, its tables and segment data at the offsets the input gives, copied
 * whole and read again; a field that parsed without damage is written back and must parse again
 * without damage.
 */
#include "rtfuzz.h"

namespace {

std::string Le16(unsigned v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string Le32(unsigned v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Long(unsigned sig, const std::string& body)
{
    std::string record = Le16(sig) + Le32(6 + (unsigned)body.size()) + body;
    return record.size() & 1 ? record + '\0' : record;
}

/* The input read from the front; bytes past its end are 0. */
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::string Bytes(size_t n)
    {
        std::string out;
        while (n-- && at < size)
            out += char(data[at++]);
        return out;
    }
};

/* The header of the kind with its fixed part taken from the input, and the part signatures it
 * may be followed by. */
std::string Header(unsigned kind, Input& in, std::vector<unsigned>* parts)
{
    switch (kind) {
    case 0:
        *parts = {0x96, 0x97, 0x98, 0xC5};
        return Long(0x95, in.Bytes(32));
    case 1:
        *parts = {0x9B};
        return Long(0x9F, in.Bytes(16));
    case 2:
        *parts = {0x9A};
        return Long(0x9E, in.Bytes(16));
    case 3:
        *parts = {0x9C};
        return Long(0xA0, in.Bytes(10));
    default:
        *parts = {};
        return Long(0x9D, in.Bytes(10 + in.Byte() % 32));
    }
}

template <class Part> void ReadPart(Part& part, Input& in)
{
    std::string buffer(256, '\0');
    const DWORD length = in.Byte(), offset = in.Byte();
    qdfuzz::Try([&] { return part.Read(length, buffer.data(), offset); });
}

void ReadBitmap(QDBitmap& bitmap, Input& in)
{
    qdfuzz::Try([&] {
        volatile DWORD seen = bitmap.GetWidth() + bitmap.GetHeight() + bitmap.GetBitsPerPixel() +
                              bitmap.GetDestinationWidth() + bitmap.GetDestinationHeight() +
                              bitmap.GetBitmapBody()->GetColorCount() + bitmap.GetBitmapBody()->GetPatternCount();
        (void)seen;
    });
    const DWORD count = qdfuzz::Try([&] { bitmap.GetSegmentCount(); }) == 0 ? bitmap.GetSegmentCount() : 0;
    for (DWORD i = 0; i < count + 2 && i < 64; ++i)
        qdfuzz::Try([&] {
            QDBitmapSegment segment = bitmap[i];
            volatile DWORD n = segment.GetScanlineCount() + segment.GetDataSize();
            (void)n;
            ReadPart(segment, in);
            QDBitmap back;
            (void)segment.GetBitmap(&back);
        });
    qdfuzz::Try([&] {
        QDBitmapColorTable colors;
        if (bitmap.GetColorTable(&colors) == 0) {
            volatile DWORD n = colors.GetCount() + colors(0, QDBITMAPCOLORVALUE_RED);
            (void)n;
            ReadPart(colors, in);
        }
        QDBitmapPatternTable patterns;
        if (bitmap.GetPatternTable(&patterns) == 0) {
            volatile DWORD n = patterns.GetCount();
            (void)n;
            ReadPart(patterns, in);
        }
        QDBitmapTransparencyTable transparency;
        if (bitmap.GetTransparencyTable(&transparency) == 0) {
            volatile DWORD n = transparency.GetCount();
            (void)n;
            ReadPart(transparency, in);
        }
    });
}

template <class Header, class Segment> void ReadSegmented(const QDMetafile& metafile, Input& in)
{
    qdfuzz::Try([&] {
        Header header(metafile);
        volatile DWORD seen = header.GetOriginalWidth() + header.GetOriginalHeight() + header.GetMetafileSize();
        (void)seen;
        const DWORD count = header.GetSegmentCount();
        for (DWORD i = 0; i < count + 2 && i < 64; ++i)
            qdfuzz::Try([&] {
                Segment segment = header[i];
                volatile DWORD n = segment.GetDataSize() + segment.GetSegmentSize();
                (void)n;
                ReadPart(segment, in);
                Header back;
                (void)segment.GetMetafile(&back);
            });
    });
}

void ReadMetafile(const QDMetafile& metafile, Input& in)
{
    switch (metafile.GetMetafileType()) {
    case QDMETAFILETYPE_WIN: ReadSegmented<QDWinMetafile, QDWinMetafileSegment>(metafile, in); break;
    case QDMETAFILETYPE_PM: ReadSegmented<QDPMMetafile, QDPMMetafileSegment>(metafile, in); break;
    case QDMETAFILETYPE_MAC: ReadSegmented<QDMacMetafile, QDMacMetafileSegment>(metafile, in); break;
    default:
        qdfuzz::Try([&] {
            QDCGMMetafile cgm(metafile);
            volatile LONG seen = cgm.GetMappingMode() + cgm.GetDrawingWidth() + cgm.GetDrawingHeight() +
                                 cgm.GetOriginalWidth() + cgm.GetOriginalHeight();
            (void)seen;
        });
    }
}

void ReadGraphic(const QDGraphic& graphic, Input& in)
{
    qdfuzz::Try([&] {
        int flag = 0;
        volatile int seen = graphic.IsResized() + graphic.GetGraphicFormat() + graphic.GetDestinationWidth(&flag) +
                            graphic.GetDestinationHeight(&flag);
        (void)seen;
    });
    QDBitmap bitmap;
    if (qdfuzz::Try([&] { return graphic.GetBitmap(&bitmap); }) == 0 && !bitmap.IsNull())
        ReadBitmap(bitmap, in);
    QDMetafile metafile;
    if (qdfuzz::Try([&] { return graphic.GetMetafile(&metafile); }) == 0 && !metafile.IsNull())
        qdfuzz::Try([&] { ReadMetafile(metafile, in); });
}

void ReadPictures(QDRTContainerBody* top, Input in)
{
    // Graphics stand at the top of the field here; the tree's searches do not enter them.
    QDRTObject child;
    top->GetFirstChild(&child);
    while (!child.IsNull()) {
        if (child.IsType(QDRTTYPE_GRAPHIC)) {
            QDGraphic graphic(child);
            ReadGraphic(graphic, in);
            QDRTObject copy;
            if (qdfuzz::Try([&] { return copy.CopyRTObject(child, QDRTCOPYOPTIONS_DEEP); }) == 0 && !copy.IsNull()) {
                ReadGraphic(QDGraphic(copy), in);
                copy.GetRTObjectBody()->Close();
            }
        }
        QDRTObject next;
        child.GetNextSibling(&next);
        child = next;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 0x8000)
        return 0;
    Input in{data, size};
    const uint8_t options = in.Byte();
    const bool accept = options & 1;
    std::vector<unsigned> parts;
    std::string value = Long(0x99, in.Bytes(22));
    value += Header((options >> 1) % 5, in, &parts);
    const unsigned count = in.Byte() % 16;
    for (unsigned i = 0; i < count && !parts.empty(); ++i) {
        const unsigned sig = parts[in.Byte() % parts.size()];
        value += Long(sig, in.Bytes(in.Byte()));
    }
    value += Le16(0xFF85) + Le16(10) + Le32(0x0A000001) + "ok";
    // What is left of the input is where the reads look.
    Input reads{data + in.at, size - in.at};
    std::string written;
    auto read = [&](QDRTContainerBody* top) { ReadPictures(top, reads); };
    if (qdfuzz::ParseEdited(value, accept, read, &written) && !written.empty() &&
        !qdfuzz::ParseEdited(written.substr(2), false, nullptr, nullptr))
        std::abort();
    return 0;
}
