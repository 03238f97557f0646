/*
 * rtpicture_test.cpp: pictures and named anchors as programs make them: graphics, bitmaps and
 * metafiles built from their record structures report their fields, find their parts by position
 * and kind and the picture they belong to, hide from the tree's searches and copy whole; named
 * anchors keep what follows their text and refuse damaged or oversized records; and each kind,
 * saved in a note, reads back in a second process byte for byte.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "childcase.h"
#include "parentnote.h"
#include "qdhotspt.h"
#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "qdrtext.h"
#include "qdrtgrph.h"
#include "rtrecords.h"

namespace qdtest {
namespace {

/* The records of the object and everything below it, in stored order. */
std::string Bytes(const QDRTObject& object)
{
    // The size asked for is the stored one, which includes the pad byte of a record of odd length.
    // An element's own record comes first, and its children follow by recursion, which is the
    // order in which they are stored.
    const QDRTObjectBody* own = object.GetRTObjectBody();
    std::string bytes(own->RecordSize(), '\0');
    EXPECT_EQ(own->Read((DWORD)bytes.size(), bytes.data(), 0), 0u);
    if (!object.IsType(QDRTTYPE_BASE_CONTAINER))
        return bytes;
    QDRTObject child;
    object.GetRTBaseContainerBody()->GetFirstChild(&child);
    while (!child.IsNull()) {
        bytes += Bytes(child);
        QDRTObject next;
        child.GetNextSibling(&next);
        child = next;
    }
    return bytes;
}

// Bytes are taken as unsigned so that a value such as 0x9F gives the digits 9 and F; a signed char
// would shift to a negative index. The text form also lets records with zero bytes travel in an
// environment variable.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// The factor alone repeats after 256 bytes. Adding i >> 8 moves each later block on by one, so
// byte 0 is the seed and byte 256 the seed plus 1, and data displaced by a whole block is noticed.
std::string Pattern(size_t n, unsigned seed)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = (char)((i * 31 + seed + (i >> 8)) & 0xFF);
    return bytes;
}

// The reserved fields get recognizable values instead of zeros, so that a test can see whether the
// body keeps what it does not interpret.
QDGraphic NewGraphic(WORD width, WORD height, BYTE flags = 0, BYTE format = 1, WORD resize = 0)
{
    CDGRAPHIC fixed{};
    fixed.Signature = 0x99;
    fixed.Length = 28;
    fixed.DestWidth = width;
    fixed.DestHeight = height;
    for (int i = 0; i < 12; ++i)
        fixed.Reserved[i] = (BYTE)(0xA0 + i);
    fixed.Resize = resize;
    fixed.Format = format;
    fixed.Flags = flags;
    fixed.Reserved2 = 0xBEEF;
    return QDGraphic(new QDGraphicBody(fixed));
}

// The child is taken by value because AppendChild wants a pointer it may write through. ASSERT
// returns only from this helper, so a caller that must stop on a failure has to wrap the call.
void AddChild(const QDRTObject& parent, QDRTObject child)
{
    ASSERT_EQ(parent.GetRTBaseContainerBody()->AppendChild(&child), 0u);
}

/* A bitmap of the depth and size, one segment of pixels per entry of `segments`, and a colour
 * table of `colours` entries and a pattern table of `patterns` patterns when those are not 0. */
QDBitmap NewBitmap(WORD width, WORD height, WORD depth, const std::vector<std::string>& segments, WORD colours = 0,
                   WORD patterns = 0)
{
    CDBITMAPHEADER fixed{};
    fixed.Signature = 0x95;
    fixed.Length = 38;
    fixed.DestWidth = width;
    fixed.DestHeight = height;
    fixed.Width = width;
    fixed.Height = height;
    fixed.BitsPerPixel = depth;
    fixed.SamplesPerPixel = 1;
    fixed.BitsPerSample = 8;
    // The count is taken from the segments actually added, so header and children agree. Width and
    // height are not checked against the amount of pixel data, which leaves the caller free to
    // choose any sizes.
    fixed.SegmentCount = (WORD)segments.size();
    fixed.ColorCount = colours;
    fixed.PatternCount = patterns;
    QDBitmap bitmap(new QDBitmapBody(fixed));
    for (size_t i = 0; i < segments.size(); ++i) {
        CDBITMAPSEGMENT segment{};
        segment.Signature = 0x96;
        // The length covers 18 bytes of fixed part and the pixels: ten bytes of data give 28.
        segment.Length = 18 + (DWORD)segments[i].size();
        // The scan line count is just the segment's position from 1, which lets a test tell the
        // segments apart. It need not match the pixels.
        segment.ScanlineCount = (WORD)(i + 1);
        segment.DataSize = (WORD)segments[i].size();
        auto* body = new QDBitmapSegmentBody(segment);
        // The handle is made before anything is written, so the new body already has a holder if a
        // later step fails.
        QDRTObject held(body);
        if (!segments[i].empty()) {
            // The data goes behind the fixed part, at offset 18. An empty segment is left with its
            // fixed part alone.
            EXPECT_EQ(body->Write((DWORD)segments[i].size(), segments[i].data(), 18, 0), 0u);
        }
        AddChild(bitmap, held);
    }
    if (colours) {
        // A colour takes 3 bytes, so a full table of 256 is 6 + 768 = 774 bytes long. The tables
        // are added behind the segments, which keeps subscripts on the bitmap independent of them.
        CDCOLORTABLE table{0x97, 6 + 3u * colours};
        auto* body = new QDBitmapColorTableBody(table);
        QDRTObject held(body);
        std::string entries = Pattern(3u * colours, 7);
        EXPECT_EQ(body->Write((DWORD)entries.size(), entries.data(), 6, 0), 0u);
        AddChild(bitmap, held);
    }
    if (patterns) {
        // A pattern takes 24 bytes, so four of them give a record of 6 + 96 = 102 bytes. The seed
        // differs from that of the colour table, so the two cannot be mistaken for each other.
        CDPATTERNTABLE table{0x98, 6 + 24u * patterns};
        auto* body = new QDBitmapPatternTableBody(table);
        QDRTObject held(body);
        std::string data = Pattern(24u * patterns, 11);
        EXPECT_EQ(body->Write((DWORD)data.size(), data.data(), 6, 0), 0u);
        AddChild(bitmap, held);
    }
    return bitmap;
}

// The metafile size is always 3750, whatever data the segments hold. Only a caller that passes
// that many bytes gets a header whose size is true.
CDWINMETAHEADER MetaHeader(WORD signature, WORD segments)
{
    return CDWINMETAHEADER{signature, 22, 8, 2910, 1640, 1650, 930, 3750, segments};
}

/* A metafile segment body of the class with the given bytes, not yet in any header. */
template <class Body> QDRTObject NewMetaSegment(WORD signature, const std::string& data)
{
    // The fixed part is 10 bytes, and both size fields get the plain data length, also when it is
    // odd. Three bytes of data give a length of 13 and sizes of 3, without the pad.
    CDWINMETASEG fixed{signature, 10 + (DWORD)data.size(), (WORD)data.size(), (WORD)data.size()};
    auto* body = new Body(fixed);
    QDRTObject held(body);
    if (!data.empty()) {
        EXPECT_EQ(body->Write((DWORD)data.size(), data.data(), 10, 0), 0u);
    }
    return held;
}

template <class Header, class Body, class SegmentBody>
Header NewMetafile(WORD signature, WORD segmentSignature, WORD announced, const std::vector<std::string>& segments)
{
    // The announced count is a separate argument and is not derived from the segments, so that a
    // header can claim more or fewer than it has. Windows and PM metafiles both come from here and
    // differ in signatures and classes.
    Header header(new Body(MetaHeader(signature, announced)));
    for (const std::string& data : segments)
        AddChild(header, NewMetaSegment<SegmentBody>(segmentSignature, data));
    return header;
}

QDMacMetafile NewMacMetafile(const std::vector<std::string>& segments)
{
    // This header has its own structure of 16 bytes, without mapping mode and drawing size, so it
    // cannot come from the template above. Its count always matches the segments.
    CDMACMETAHEADER fixed{0xA0, 16, 640, 480, 123456, (WORD)segments.size()};
    QDMacMetafile header(new QDMacMetafileBody(fixed));
    for (const std::string& data : segments)
        AddChild(header, NewMetaSegment<QDMacMetafileSegmentBody>(0x9C, data));
    return header;
}

QDCGMMetafile NewCGM(const std::string& trailing)
{
    // The mapping mode and the width are negative so that a getter that loses the sign is caught.
    // The trailing bytes count towards the record's length, as this kind has no segments to hold
    // them.
    CDCGMMETA fixed{0x9D, 16 + (DWORD)trailing.size(), -3, -200, 300, 400, 500};
    auto* body = new QDCGMMetafileBody(fixed);
    QDCGMMetafile cgm(body);
    if (!trailing.empty()) {
        EXPECT_EQ(body->Write((DWORD)trailing.size(), trailing.data(), 16, 0), 0u);
    }
    return cgm;
}

/* An anchor element over exactly these record bytes, as the reader makes one. */
QDAnchorLocation StoredAnchor(const std::string& record)
{
    // The body starts with a signature only, gets its type by hand and is then overwritten from
    // offset 0. The structure constructor is not used, so the record may also be a damaged one.
    auto* body = new QDRTElementBody((WORD)0xFFCB);
    body->SetRTType(QDRTTYPE_ANCHOR_LOCATION);
    QDAnchorLocation anchor{QDRTObject(body)};
    EXPECT_EQ(body->Write((DWORD)record.size(), record.data(), 0, 0), 0u);
    return anchor;
}

std::string AnchorRecord(unsigned length, unsigned textLength, const std::string& data)
{
    // Both lengths are the caller's and are not derived from the data, which allows records that
    // contradict themselves. The fixed part is 2 + 2 + 2 + 4 = 10 bytes, and its last field is not
    // zero, so that a rename which clears it shows.
    return Le16(0xFFCB) + Le16(length) + Le16(textLength) + Le32(0x01020304) + data;
}

// The length comes from the string object and not from a search for a zero byte, so stray bytes
// behind the text would show in a comparison.
std::string Text(const QDString& text) { return std::string(text.GetBuf(), text.GetBufLength()); }

// The class adds nothing to its base. It gives these tests a suite name of their own.
class PictureTest : public RichTextTest {};

/* ---- graphics ---- */

TEST_F(PictureTest, AGraphicBuiltFromItsStructureReportsItsFieldsAndKeepsTheRest)
{
    QDGraphic graphic = NewGraphic(1650, 930, 0x03, 1, 2);
    std::string bytes = Bytes(graphic);
    ASSERT_EQ(bytes.size(), 28u);
    EXPECT_EQ(bytes.substr(0, 6), Le16(0x99) + Le32(28));
    // Offset 10 follows the signature (2), the length (4) and two sizes of 2 bytes each. The 12
    // reserved bytes end at 22, and the resize, format and flag fields fill the space up to 26.
    EXPECT_EQ(bytes.substr(10, 12), "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB") << "carried as given";
    EXPECT_EQ(bytes.substr(26, 2), Le16(0xBEEF));
    // The value -1 is neither of the expected results, so a getter that forgets to set the flag is
    // noticed.
    int flag = -1;
    EXPECT_EQ(graphic.GetDestinationWidth(&flag), 1650);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(graphic.GetDestinationHeight(&flag), 930);
    // The method hands back the stored number, here 2, and does not reduce it to 0 or 1.
    EXPECT_EQ(graphic.IsResized(), 2);
    EXPECT_EQ(graphic.GetGraphicFormat(), 1);

    struct FlagCase {
        BYTE flags;
        WORD width;
        int flag;
    };
    // Only the lowest bit counts: 0x02 and 0xFE give 0 although other bits are set. The widths
    // 0xFFFF and 0x8000 must come back as 65535 and 32768, not as negative numbers.
    for (const FlagCase& c : {FlagCase{0x02, 0xFFFF, 0}, FlagCase{0x01, 0x8000, 1}, FlagCase{0xFE, 0, 0}}) {
        QDGraphic other = NewGraphic(c.width, 1, c.flags);
        flag = -1;
        EXPECT_EQ(other.GetDestinationWidth(&flag), (int)c.width) << "zero-extended";
        EXPECT_EQ(flag, c.flag) << int(c.flags);
    }

    try {
        graphic.GetDestinationWidth(nullptr);
        ADD_FAILURE() << "a null flag throws";
    } catch (QDRESULT status) {
        EXPECT_EQ(status, QDERR_NULL_POINTER);
    }
    QDGraphic none;
    EXPECT_THROW(none.IsResized(), QDRESULT);
    EXPECT_THROW(none.GetGraphicBody(), QDRESULT);
    QDBitmap bitmap;
    try {
        // On a graphic without a body this method throws, although it otherwise returns a status.
        // The call therefore stands inside the try, and any return at all counts as a failure.
        ASSERT_EQ(none.GetBitmap(&bitmap), 0u);
        ADD_FAILURE();
    } catch (QDRESULT status) {
        EXPECT_EQ(status, QDERR_NO_BODY);
    }
}

TEST_F(PictureTest, AGraphicFindsItsOwnBitmapAndMetafileAndTheTreeNeverLooksInside)
{
    QDGraphic both = NewGraphic(10, 10);
    QDWinMetafile win = NewMetafile<QDWinMetafile, QDWinMetafileBody, QDWinMetafileSegmentBody>(0x9F, 0x9B, 1, {"abc"});
    QDBitmap pixels = NewBitmap(2, 2, 8, {"1234"}, 4);
    // The metafile goes in first, so the search for the bitmap has to pass a child of another
    // kind.
    AddChild(both, win);
    AddChild(both, pixels);
    QDBitmap bitmap;
    QDMetafile metafile;
    ASSERT_EQ(both.GetBitmap(&bitmap), 0u);
    EXPECT_TRUE(bitmap == pixels) << "the bitmap after the metafile";
    ASSERT_EQ(both.GetMetafile(&metafile), 0u);
    EXPECT_TRUE(metafile == win);
    EXPECT_EQ(metafile.GetMetafileType(), QDMETAFILETYPE_WIN);
    // A null pointer passed to a graphic is answered with QDERR_NO_BODY. The table getters of a
    // bitmap answer QDERR_NULL_POINTER in the same case.
    EXPECT_EQ(both.GetBitmap(nullptr), QDERR_NO_BODY);
    EXPECT_EQ(both.GetMetafile(nullptr), QDERR_NO_BODY);

    QDGraphic drawn = NewGraphic(10, 10);
    AddChild(drawn, NewCGM(""));
    // The handle is given a bitmap before the search, since a null handle could not show that the
    // call clears it.
    bitmap = pixels;
    EXPECT_EQ(drawn.GetBitmap(&bitmap), QDWARN_NOT_FOUND);
    EXPECT_TRUE(bitmap.IsNull()) << "the out-handle is emptied";
    ASSERT_EQ(drawn.GetMetafile(&metafile), 0u);
    EXPECT_EQ(metafile.GetMetafileType(), QDMETAFILETYPE_CGM);

    // In a container, depth-first searches see the graphic and nothing of its picture.
    QDRTContainer top(new QDRTContainerBody(0));
    AddChild(top, both);
    QDRTObject found;
    for (QDRTTYPE hidden : {QDRTTYPE_BITMAP, QDRTTYPE_BITMAP_SEGMENT, QDRTTYPE_BITMAP_COLOR_TABLE, QDRTTYPE_METAFILE,
                            QDRTTYPE_WIN_METAFILE_SEGMENT}) {
        // Both directions are tried, because a search from the end has to respect the same border
        // as one from the start.
        EXPECT_EQ(top.GetRTBaseContainerBody()->FindFirst(hidden, found), QDWARN_NOT_FOUND) << hidden;
        EXPECT_EQ(top.GetRTBaseContainerBody()->FindLast(hidden, found), QDWARN_NOT_FOUND) << hidden;
    }
    ASSERT_EQ(top.GetRTBaseContainerBody()->FindFirst(QDRTTYPE_GRAPHIC, found), 0u);
    EXPECT_TRUE(found == both);
    // A bitmap hides its own parts as well.
    EXPECT_EQ(pixels.GetBitmapBody()->FindFirst(QDRTTYPE_BITMAP_SEGMENT, found), QDWARN_NOT_FOUND);
}

TEST_F(PictureTest, APictureCopiesOnlyFromItsOwnKindAndThenWhole)
{
    QDGraphic source = NewGraphic(5, 6);
    AddChild(source, NewBitmap(3, 3, 8, {"aaa", "bbbb", "c"}, 2, 1));
    // The table below holds bare body pointers. The handles source, other and win keep those
    // bodies alive and have to outlive the loop.
    QDGraphicBody* body = source.GetGraphicBody();
    QDGraphic other = NewGraphic(1, 1);
    QDWinMetafile win = NewMetafile<QDWinMetafile, QDWinMetafileBody, QDWinMetafileSegmentBody>(0x9F, 0x9B, 0, {});

    struct CopyCase {
        const char* name;
        QDRTObjectBody* target;
        QDRTObjectBody* source;
        QDRESULT status;
    };
    const CopyCase cases[] = {
        {"null source", other.GetRTObjectBody(), nullptr, QDERR_INVALID_PARAMETER},
        {"itself", body, body, QDERR_INVALID_PARAMETER},
        {"a metafile into a graphic", body, win.GetRTObjectBody(), QDERR_INAPPROPRIATE_FUNCTION},
        {"a graphic into a metafile", win.GetRTObjectBody(), body, QDERR_INAPPROPRIATE_FUNCTION},
    };
    for (const CopyCase& c : cases)
        EXPECT_EQ(c.target->CopyRTObject(c.source, QDRTCOPYOPTIONS_DEEP), c.status) << c.name;

    // A copy into a graphic that already holds a picture replaces it with exactly the source's.
    AddChild(other, NewCGM("old"));
    ASSERT_EQ(other.GetRTObjectBody()->CopyRTObject(body, QDRTCOPYOPTIONS_DEEP), 0u);
    // The old picture must be gone and not merely joined by the new one: an appending copy would
    // leave two children.
    EXPECT_EQ(other.GetRTBaseContainerBody()->GetChildCount(), 1u);
    EXPECT_EQ(Bytes(other), Bytes(source));
    QDRTObject copy;
    ASSERT_EQ(copy.Copy(source), 0u);
    EXPECT_EQ(Bytes(copy), Bytes(source));
    QDBitmap copied;
    ASSERT_EQ(QDGraphic(copy).GetBitmap(&copied), 0u);
    EXPECT_EQ(copied.GetSegmentCount(), 3u);
    // The third segment holds the single byte "c", so a size of 1 shows that the segments kept
    // their order.
    EXPECT_EQ(copied[2].GetDataSize(), 1u);
    QDBitmap original;
    ASSERT_EQ(source.GetBitmap(&original), 0u);
    // Equal bytes could also come from a shared body. Different body pointers show that the
    // children were copied as well.
    EXPECT_NE(copied.GetRTObjectBody(), original.GetRTObjectBody());

    // A closed source or target is refused.
    QDGraphic closed = NewGraphic(1, 1);
    ASSERT_EQ(closed.GetRTObjectBody()->Close(), 0u);
    EXPECT_EQ(closed.GetRTObjectBody()->CopyRTObject(body, QDRTCOPYOPTIONS_DEEP), QDERR_ALREADY_CLOSED);
    EXPECT_EQ(other.GetRTObjectBody()->CopyRTObject(closed.GetRTObjectBody(), QDRTCOPYOPTIONS_DEEP),
              QDERR_ALREADY_CLOSED);
    try {
        // After Close the body is still there, so the error names the closed state and not a
        // missing body.
        closed.IsResized();
        ADD_FAILURE();
    } catch (QDRESULT status) {
        EXPECT_EQ(status, QDERR_ALREADY_CLOSED);
    }
}

/* ---- bitmaps ---- */

TEST_F(PictureTest, ABitmapOfEachColourDepthAndSizeToItsLimitsCarriesItsPixels)
{
    // The limit is the largest even record, 65534, less the fixed part of 18: 65516 bytes of
    // pixels, which still fit the 16-bit size field.
    constexpr size_t kMostData = 0xFFFE - 18;
    struct BitmapCase {
        WORD width, height, depth;
        std::vector<size_t> segments;  /* data sizes */
        WORD colours;
    };
    const BitmapCase cases[] = {
        {1, 1, 1, {1}, 2},
        {16, 3, 4, {8, 8, 9}, 16},
        {110, 62, 8, {6820}, 256},
        // A segment record fills at most one memory block (65534 bytes with its even pad).
        {0xFFFF, 1, 8, {kMostData}, 256},
        {1, 0xFFFF, 16, {kMostData, kMostData, 3}, 0},
        {0x7FFF, 2, 24, {kMostData - 1, 1}, 0},
        {0xFFFF, 0xFFFF, 32, {0}, 0},  // a segment without data
    };
    for (const BitmapCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.depth));
        std::vector<std::string> data;
        for (size_t i = 0; i < c.segments.size(); ++i)
            data.push_back(Pattern(c.segments[i], (unsigned)i));
        QDBitmap bitmap;
        try {
            // Constructors and getters report by throwing a status. The outer try turns that into
            // a failure of this one case, so the remaining cases still run.
            bitmap = NewBitmap(c.width, c.height, c.depth, data, c.colours);
            EXPECT_EQ(bitmap.GetWidth(), c.width);
            EXPECT_EQ(bitmap.GetHeight(), c.height);
            EXPECT_EQ(bitmap.GetBitsPerPixel(), c.depth);
            EXPECT_EQ(bitmap.GetDestinationWidth(), c.width);
            EXPECT_EQ(bitmap.GetDestinationHeight(), c.height);
            EXPECT_EQ(bitmap.GetSegmentCount(), c.segments.size());
            for (size_t i = 0; i < c.segments.size(); ++i) {
                QDBitmapSegment segment = bitmap[(DWORD)i];
                EXPECT_EQ(segment.GetDataSize(), c.segments[i]);
                EXPECT_EQ(segment.GetScanlineCount(), i + 1);
                std::string read(c.segments[i], '\0');
                if (!read.empty()) {
                    ASSERT_EQ(segment.Read((DWORD)read.size(), read.data(), 0), 0u);
                    EXPECT_TRUE(read == data[i]) << "segment " << i;
                    char last = 0;
                    // A single byte at the last valid offset must still be readable. Together with
                    // the refused read one byte further on it pins down the exact end.
                    ASSERT_EQ(segment.Read(1, &last, (DWORD)read.size() - 1), 0u);
                    EXPECT_EQ(last, data[i].back());
                }
                char byte = 0;
                EXPECT_EQ(segment.Read(1, &byte, (DWORD)c.segments[i]), QDERR_OUT_OF_RANGE);
                // Added in 32 bits, this offset and the length 2 come to 1, which would pass a
                // simple comparison with the data size.
                EXPECT_EQ(segment.Read(2, &byte, 0xFFFFFFFFu), QDERR_OUT_OF_RANGE) << "no offset wraps past the end";
                QDBitmap holder;
                ASSERT_EQ(segment.GetBitmap(&holder), 0u);
                EXPECT_TRUE(holder == bitmap);
            }
            try {
                // Each case has at least one segment, so the subscript equal to the count is
                // refused as out of range. A bitmap that counts no segments answers differently,
                // as the next test shows.
                bitmap[(DWORD)c.segments.size()];
                ADD_FAILURE() << "one past the last segment";
        } catch (QDRESULT status) {
            EXPECT_EQ(status, QDERR_SUBSCRIPT_RANGE);
        }
        QDBitmapColorTable colours;
        if (c.colours) {
            ASSERT_EQ(bitmap.GetColorTable(&colours), 0u);
            EXPECT_EQ(colours.GetCount(), c.colours);
            // The longest table here is 256 colours of 3 bytes, 768 in all. Reading exactly that
            // much succeeds, and one byte at offset 768 is refused.
            std::string entries(3u * c.colours, '\0');
            ASSERT_EQ(colours.Read((DWORD)entries.size(), entries.data(), 0), 0u);
            EXPECT_TRUE(entries == Pattern(entries.size(), 7));
            EXPECT_EQ(colours.Read(1, entries.data(), (DWORD)entries.size()), QDERR_OUT_OF_RANGE);
            EXPECT_EQ(colours(0, QDBITMAPCOLORVALUE_RED), 0u);
        } else {
            EXPECT_EQ(bitmap.GetColorTable(&colours), QDWARN_NOT_FOUND);
        }
        // Made by the library, the picture reads back as the same records through the parser.
        QDRTObject copy;
        ASSERT_EQ(copy.Copy(bitmap), 0u);
        EXPECT_TRUE(Bytes(copy) == Bytes(bitmap));
        } catch (QDRESULT status) {
            ADD_FAILURE() << std::hex << status;
        }
    }
    // One byte more and the segment's record cannot be made: its constructor says so.
    CDBITMAPSEGMENT tooLong{0x96, 18 + (DWORD)kMostData + 1, {}, 1, (WORD)(kMostData + 1)};
    // With 65517 bytes of data the record would be 65535 long. That is odd, and its pad byte would
    // make it 65536, more than one block holds.
    EXPECT_THROW(QDBitmapSegmentBody{tooLong}, QDRESULT);
}

TEST_F(PictureTest, TheSegmentsAndTablesOfABitmapAnswerForTheirBounds)
{
    QDBitmap bitmap = NewBitmap(4, 4, 8, {"0123456789"}, 1, 4);
    QDBitmapPatternTable patterns;
    ASSERT_EQ(bitmap.GetPatternTable(&patterns), 0u);
    EXPECT_EQ(patterns.GetCount(), 4u) << "the count the header announces";
    // Four patterns of 24 bytes are 96, so the whole table can be read and offset 96 is the first
    // one outside.
    std::string data(96, '\0');
    ASSERT_EQ(patterns.Read(96, data.data(), 0), 0u);
    EXPECT_EQ(patterns.Read(1, data.data(), 96), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(bitmap.GetPatternTable(nullptr), QDERR_NULL_POINTER);
    QDBitmapTransparencyTable transparency;
    EXPECT_EQ(bitmap.GetTransparencyTable(&transparency), QDWARN_NOT_FOUND);
    EXPECT_TRUE(transparency.IsNull());

    // Tables of every length, and a transparency count whatever the record holds.
    auto table = [](WORD signature, const std::string& rest) {
        // Signature 0x97 makes a colour table, and anything else passed in makes a transparency
        // table. The record is then written over the new body from offset 0, so its length and
        // count are the caller's.
        auto* body = signature == 0x97 ? (QDRTObjectBody*)new QDBitmapColorTableBody((WORD)0)
                                       : (QDRTObjectBody*)new QDBitmapTransparencyTableBody((WORD)0);
        std::string record = Le16(signature) + Le32(6 + (DWORD)rest.size()) + rest;
        EXPECT_EQ(body->Write((DWORD)record.size(), record.data(), 0, 0), 0u);
        return QDRTObject(body);
    };
    // The colour table stores no count of its own: 768 bytes at 3 to an entry give 256, and no
    // bytes give 0.
    EXPECT_EQ(QDBitmapColorTable(table(0x97, std::string(768, 'c'))).GetCount(), 256u);
    EXPECT_EQ(QDBitmapColorTable(table(0x97, "")).GetCount(), 0u);
    // The record says 3 but carries only one byte behind its count. GetCount reports the stored
    // number, while Read is bounded by the bytes that are there, so a loop up to the count can run
    // into QDERR_OUT_OF_RANGE.
    QDBitmapTransparencyTable three(table(0xC5, Le16(0) + Le16(3) + "x"));
    EXPECT_EQ(three.GetCount(), 3u);
    char byte = 0;
    ASSERT_EQ(three.Read(1, &byte, 0), 0u);
    EXPECT_EQ(byte, 'x');
    EXPECT_EQ(three.Read(2, &byte, 0), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(three.Read(1, nullptr, 0), QDERR_NULL_POINTER);
    EXPECT_EQ(three.Read(0, &byte, 0), QDERR_INVALID_PARAMETER);
    // The handle is set beforehand. Here a search without result leaves it alone, unlike GetBitmap
    // on a graphic, which clears its out-handle.
    QDBitmap holder = bitmap;
    EXPECT_EQ(three.GetBitmap(&holder), QDWARN_NOT_FOUND) << "no parent";
    EXPECT_TRUE(holder == bitmap) << "left as it was";
    QDGraphic graphic = NewGraphic(1, 1);
    AddChild(graphic, three);
    EXPECT_EQ(three.GetBitmap(&holder), QDERR_CORRUPT) << "a parent that is no bitmap";
    EXPECT_EQ(three.GetBitmap(nullptr), QDERR_NULL_POINTER);

    // Positions the stored count allows but the children do not reach.
    QDBitmap empty = NewBitmap(1, 1, 1, {});
    try {
        empty[0];
        ADD_FAILURE();
    } catch (QDRESULT status) {
        EXPECT_EQ(status, QDERR_CORRUPT) << "with a count of 0 the bound passes every position";
    }

    // A handle of one kind refuses another kind; without a body, getters throw and Read returns.
    QDRTObject segment = bitmap[0];
    EXPECT_THROW(QDBitmap{segment}, QDRESULT);
    QDBitmap other;
    try {
        // The refused assignment must leave the handle as it was, without a body. The checks on it
        // below rely on that.
        other = segment;
        ADD_FAILURE();
    } catch (QDRESULT status) {
        EXPECT_EQ(status, QDERR_CONVERSION);
    }
    QDBitmapSegment none;
    EXPECT_THROW(none.GetDataSize(), QDRESULT);
    EXPECT_THROW(other.GetWidth(), QDRESULT);
    EXPECT_EQ(none.Read(1, &byte, 0), QDERR_NO_BODY);
    EXPECT_EQ(none.GetBitmap(&holder), QDERR_NO_BODY);
    // The missing body is tested before the null pointer. With a body the same null argument gives
    // QDERR_NULL_POINTER, as checked further up for the pattern table.
    EXPECT_EQ(other.GetColorTable(nullptr), QDERR_NO_BODY);
}

/* ---- metafiles ---- */

TEST_F(PictureTest, MetafileHeadersAndSegmentsAreStoredAsTheirStructuresSay)
{
    // The data is 3750 bytes long to agree with the size that MetaHeader always writes, so this
    // header describes its contents correctly.
    std::string data = Pattern(3750, 5);
    QDWinMetafile win =
        NewMetafile<QDWinMetafile, QDWinMetafileBody, QDWinMetafileSegmentBody>(0x9F, 0x9B, 1, {data});
    const std::string header("\x9F\x00\x16\x00\x00\x00\x08\x00\x5E\x0B\x68\x06\x72\x06\xA2\x03\xA6\x0E\x00\x00\x01\x00",
                             22);
    // The length is given because the literal contains zero bytes, at which the string would
    // otherwise end. Numbers are stored low byte first: 3750 is A6 0E, and the record length 3760
    // is B0 0E.
    const std::string segment("\x9B\x00\xB0\x0E\x00\x00\xA6\x0E\xA6\x0E", 10);
    EXPECT_EQ(Hex(Bytes(win)), Hex(header + segment + data));
    EXPECT_EQ(win.GetMappingMode(), 8);
    EXPECT_EQ(win.GetDrawingWidth(), 2910);
    EXPECT_EQ(win.GetDrawingHeight(), 1640);
    EXPECT_EQ(win.GetOriginalWidth(), 1650);
    EXPECT_EQ(win.GetOriginalHeight(), 930);
    EXPECT_EQ(win.GetMetafileSize(), 3750u);
    EXPECT_EQ(win.GetSegmentCount(), 1);
    QDWinMetafileSegment first = win[0];
    EXPECT_EQ(first.GetDataSize(), 3750);
    EXPECT_EQ(first.GetSegmentSize(), 3750);
    EXPECT_EQ(first.GetWinMetafileSegmentBody()->RecordSize(), 3760u);

    // The same fields on a PM header; signed fields widen with their sign.
    CDPMMETAHEADER pmFixed{0x9E, 22, -1, -2910, -32768, 0xFFFF, 0x8000, 0xFFFFFFFFu, 0};
    // The drawing sizes are signed and the original sizes are not. The bits 0x8000 therefore read
    // as -32768 for the drawing height and as 32768 for the original height.
    QDPMMetafile pm(new QDPMMetafileBody(pmFixed));
    EXPECT_EQ(pm.GetMappingMode(), -1);
    EXPECT_EQ(pm.GetDrawingWidth(), -2910);
    EXPECT_EQ(pm.GetDrawingHeight(), -32768);
    EXPECT_EQ(pm.GetOriginalWidth(), 0xFFFF);
    EXPECT_EQ(pm.GetOriginalHeight(), 0x8000);
    EXPECT_EQ(pm.GetMetafileSize(), 0xFFFFFFFFu);
    EXPECT_EQ(pm.GetPMMetafileBody()->GetMappingMode(), -1);

    QDMacMetafile mac = NewMacMetafile({"m1", "m22"});
    EXPECT_EQ(Bytes(mac).substr(0, 16), Le16(0xA0) + Le32(16) + Le16(640) + Le16(480) + Le32(123456) + Le16(2));
    EXPECT_EQ(mac.GetOriginalWidth(), 640);
    EXPECT_EQ(mac.GetOriginalHeight(), 480);
    EXPECT_EQ(mac.GetMetafileSize(), 123456u);
    // The second segment is "m22", so the size 3 shows that subscripts start at 0 and follow the
    // order of insertion.
    EXPECT_EQ(mac[1].GetDataSize(), 3);

    // A CGM record travels whole, the bytes behind its fixed part included.
    QDCGMMetafile cgm = NewCGM("trailing-bytes");
    EXPECT_EQ(cgm.GetMappingMode(), -3);
    EXPECT_EQ(cgm.GetDrawingWidth(), -200);
    EXPECT_EQ(cgm.GetDrawingHeight(), 300);
    EXPECT_EQ(cgm.GetOriginalWidth(), 400);
    EXPECT_EQ(cgm.GetOriginalHeight(), 500);
    QDRTObject copy;
    ASSERT_EQ(copy.Copy(cgm), 0u);
    EXPECT_EQ(Bytes(copy), Bytes(cgm));
    // The fixed part ends at offset 16. The 14 bytes behind it make an even record of 30, so no
    // pad byte gets into the comparison.
    EXPECT_EQ(Bytes(copy).substr(16), "trailing-bytes");
}

TEST_F(PictureTest, AMetafileHeaderFindsItsSegmentsByPositionWithinItsCount)
{
    struct PositionCase {
        const char* name;
        WORD announced;
        int children;
        DWORD index;
        QDRESULT thrown;  /* 0: the segment at the position */
    };
    // The announced count is checked first and the children after it. Position 2 of an announced 3
    // passes the count, but with two children it finds nothing and is reported as corrupt;
    // position 3 fails on the count itself.
    const PositionCase cases[] = {
        {"the first of three", 3, 3, 0, 0},
        {"the third of three", 3, 3, 2, 0},
        {"past the count", 3, 3, 3, QDERR_SUBSCRIPT_RANGE},
        {"counted but missing", 3, 2, 2, QDERR_CORRUPT},
        {"a count of 0", 0, 1, 0, QDERR_SUBSCRIPT_RANGE},
        {"a count of 0, a large position", 0, 0, 0xFFFFFFFFu, QDERR_SUBSCRIPT_RANGE},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> segments;
        // The segments are "a", "bb" and "ccc". The size of the one found is its position plus 1,
        // which identifies it without comparing contents.
        for (int i = 0; i < c.children; ++i)
            segments.push_back(std::string((size_t)i + 1, char('a' + i)));
        QDPMMetafile pm = NewMetafile<QDPMMetafile, QDPMMetafileBody, QDPMMetafileSegmentBody>(0x9E, 0x9A, c.announced,
                                                                                              segments);
        try {
            QDPMMetafileSegment segment = pm[c.index];
            // This line is reached only if the subscript did not throw, so it fails for the cases
            // that ought to have thrown.
            EXPECT_EQ(c.thrown, 0u);
            EXPECT_EQ(segment.GetDataSize(), c.index + 1);
            QDPMMetafile header;
            ASSERT_EQ(segment.GetMetafile(&header), 0u);
            EXPECT_TRUE(header == pm);
        } catch (QDRESULT status) {
            EXPECT_EQ(status, c.thrown);
        }
    }
}

TEST_F(PictureTest, AMetafileSegmentReadsWithinItsDataAndKnowsItsHeader)
{
    std::string data = Pattern(60, 3);
    QDWinMetafile win = NewMetafile<QDWinMetafile, QDWinMetafileBody, QDWinMetafileSegmentBody>(0x9F, 0x9B, 1, {data});
    QDWinMetafileSegment segment = win[0];
    char buffer[8] = {};
    // The data is 60 bytes, so four bytes from offset 56 end exactly at its end, and a fifth is
    // one too many.
    ASSERT_EQ(segment.Read(4, buffer, 56), 0u);
    EXPECT_EQ(std::string(buffer, 4), data.substr(56));
    EXPECT_EQ(segment.Read(5, buffer, 56), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(segment.Read(0, buffer, 0), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(segment.Read(1, nullptr, 0), QDERR_NULL_POINTER);
    EXPECT_EQ(segment.GetMetafile(nullptr), QDERR_NULL_POINTER);

    // The segment has never been put under a header, so there is no parent to return. The handle
    // passed in keeps its value, which is why it holds a metafile beforehand.
    QDWinMetafileSegment loose(NewMetaSegment<QDWinMetafileSegmentBody>(0x9B, "xy"));
    QDWinMetafile kept = win;
    EXPECT_EQ(loose.GetMetafile(&kept), QDWARN_NOT_FOUND);
    EXPECT_TRUE(kept == win) << "left as it was";
    QDWinMetafileSegment none;
    EXPECT_EQ(none.Read(1, buffer, 0), QDERR_NO_BODY);
    EXPECT_EQ(none.GetMetafile(&kept), QDERR_NO_BODY);
    EXPECT_THROW(none.GetSegmentSize(), QDRESULT);

    // A segment of one kind placed under a header of another is refused as that header's.
    QDMacMetafile mac = NewMacMetafile({});
    // AppendChild does not check the kind of the segment, so a mismatch comes to light only when
    // the segment asks for its header.
    QDRTObject stray = NewMetaSegment<QDWinMetafileSegmentBody>(0x9B, "zz");
    AddChild(mac, stray);
    try {
        // The parent exists but cannot be held by a handle of the expected kind. That refusal
        // arrives as an exception and not as a returned status.
        ASSERT_EQ(QDWinMetafileSegment(stray).GetMetafile(&kept), 0u);
        ADD_FAILURE();
    } catch (QDRESULT status) {
        EXPECT_EQ(status, QDERR_CONVERSION);
    }
}

TEST_F(PictureTest, MetafileHandlesConvertOnlyBetweenMatchingKinds)
{
    QDPMMetafile pm = NewMetafile<QDPMMetafile, QDPMMetafileBody, QDPMMetafileSegmentBody>(0x9E, 0x9A, 1, {"p"});
    QDWinMetafile win = NewMetafile<QDWinMetafile, QDWinMetafileBody, QDWinMetafileSegmentBody>(0x9F, 0x9B, 1, {"w"});
    QDWinMetafile target;
    EXPECT_THROW(target = pm, QDRESULT);
    EXPECT_THROW(QDWinMetafile{pm}, QDRESULT);
    QDMetafile any;
    any = pm;
    EXPECT_EQ(any.GetMetafileType(), QDMETAFILETYPE_PM);
    any = win;
    EXPECT_EQ(any.GetMetafileType(), QDMETAFILETYPE_WIN);
    any = NewMacMetafile({});
    EXPECT_EQ(any.GetMetafileType(), QDMETAFILETYPE_MAC);
    // The assignment runs from right to left: the general handle takes the Windows metafile first
    // and then passes it on to the specific one. The conversion is judged by the object held, not
    // by the declared type of the handle.
    target = any = win;
    EXPECT_TRUE(target == win) << "a generic metafile handle converts back to its kind";
    QDRTObject segment = win[0];
    try {
        any = segment;
        ADD_FAILURE();
    } catch (QDRESULT status) {
        EXPECT_EQ(status, QDERR_CONVERSION) << "segments are no metafiles";
    }
    QDMetafile none;
    EXPECT_THROW(none.GetMetafileType(), QDRESULT);
    EXPECT_THROW(QDWinMetafile().GetMappingMode(), QDRESULT);
    // A subscript on a handle without a body throws as the getters do, before any position is
    // looked at.
    EXPECT_THROW(QDWinMetafile()[0], QDRESULT);

    QDRTObject copy;
    ASSERT_EQ(copy.Copy(win), 0u);
    EXPECT_EQ(Bytes(copy), Bytes(win));
    EXPECT_EQ(QDWinMetafile(copy)[0].GetDataSize(), 1);
}

/* ---- named anchors ---- */

TEST_F(PictureTest, ANamedAnchorCountsItsTextAndKeepsWhatFollowsIt)
{
    QDAnchorLocation anchor(QDString("Intro"));
    CDANCHOR fixed{};
    ASSERT_EQ(anchor.GetCDAnchor(&fixed), 0u);
    // The plus sign turns the field into a plain value. EXPECT_EQ takes its arguments by
    // reference, which a field of a packed structure does not allow.
    EXPECT_EQ(+fixed.Signature, 0xFFCB);
    EXPECT_EQ(+fixed.Length, 15);
    EXPECT_EQ(+fixed.TextLength, 5);
    EXPECT_EQ(+fixed.Reserved, 0u);
    // The record length is 10 + 5 = 15, but the stored size is rounded up to an even 16. The
    // length field keeps the odd number.
    EXPECT_EQ(anchor.GetRTObjectBody()->RecordSize(), 16u);
    // The helper writes a nonzero reserved field at offset 6. A new anchor has zero there, so
    // those four bytes are replaced before the comparison.
    EXPECT_EQ(Bytes(anchor).substr(0, 15), AnchorRecord(15, 5, "Intro").replace(6, 4, Le32(0)));
    EXPECT_EQ(Text(anchor.GetAnchorText()), "Intro");
    EXPECT_EQ(Text(anchor.GetText()), "Intro");
    ASSERT_EQ(anchor.SetAnchorText(QDString("Chapters")), 0u);
    ASSERT_EQ(anchor.GetCDAnchor(&fixed), 0u);
    EXPECT_EQ(+fixed.Length, 18);
    EXPECT_EQ(+fixed.TextLength, 8);
    EXPECT_EQ(Text(anchor.GetAnchorText()), "Chapters");
    EXPECT_EQ(anchor.GetCDAnchor(nullptr), QDERR_NULL_POINTER);

    struct RenameCase {
        const char* name;
        const char* text;
        std::string record; /* the record afterwards */
    };
    const RenameCase cases[] = {
        {"shorter", "Ab", AnchorRecord(16, 2, "Ab" + std::string("\x01\x02\x03\x04", 4))},
        {"longer", "Abcdefgh", AnchorRecord(22, 8, "Abcdefgh" + std::string("\x01\x02\x03\x04", 4))},
        {"as long", "Wxyzw", AnchorRecord(19, 5, "Wxyzw" + std::string("\x01\x02\x03\x04", 4))},
    };
    for (const RenameCase& c : cases) {
        // Each case starts from a fresh record of 10 + 5 + 4 = 19 bytes, whose last four lie
        // behind the text. A rename has to move them with the end of the text: "Ab" gives 10 + 2 +
        // 4 = 16.
        QDAnchorLocation stored = StoredAnchor(AnchorRecord(19, 5, "Named" + std::string("\x01\x02\x03\x04", 4)));
        ASSERT_EQ(stored.SetAnchorText(QDString(c.text)), 0u) << c.name;
        // Only the bytes within the record's length are compared, which leaves the pad byte out.
        EXPECT_EQ(Hex(Bytes(stored).substr(0, c.record.size())), Hex(c.record)) << c.name << ": offset 6 kept too";
        // Adding 1 and clearing the lowest bit rounds up to even, so a length of 19 is stored in
        // 20 bytes and 16 stays 16.
        EXPECT_EQ(stored.GetRTObjectBody()->RecordSize(), (c.record.size() + 1) & ~1u) << c.name;
        EXPECT_EQ(Text(stored.GetAnchorText()), c.text) << c.name;
    }

    QDAnchorLocation stored = StoredAnchor(AnchorRecord(12, 2, "Ok"));
    EXPECT_EQ(stored.SetAnchorText(QDString("")), QDERR_NULL_STRING);
    EXPECT_EQ(Bytes(stored), AnchorRecord(12, 2, "Ok"));
    // A constructor has no status to return, so the empty text that SetAnchorText refuses with a
    // code is thrown here.
    EXPECT_THROW(QDAnchorLocation(QDString("")), QDRESULT);
    QDAnchorLocation none;
    EXPECT_THROW(none.GetAnchorText(), QDRESULT);
    EXPECT_EQ(none.SetAnchorText(QDString("x")), QDERR_NO_BODY);
    EXPECT_EQ(none.GetCDAnchor(&fixed), QDERR_NO_BODY);
}

TEST_F(PictureTest, ADamagedOrOversizedAnchorRecordIsRefusedBeforeAnythingIsWritten)
{
    // A text length that runs past the data area, or a record length below the fixed part.
    struct DamageCase {
        const char* name;
        std::string record;
    };
    // In each record the numbers contradict each other: a length of 12 leaves 2 bytes for a text
    // of 3, a length of 8 is less than the fixed 10, and a length of 10 leaves nothing for 65535.
    const DamageCase damaged[] = {
        {"text longer than the data area", AnchorRecord(12, 3, "abc")},
        {"record length below the fixed part", AnchorRecord(8, 0, "ab")},
        {"text length wrapping the data area", AnchorRecord(10, 0xFFFF, "ab")},
    };
    for (const DamageCase& c : damaged) {
        QDAnchorLocation anchor = StoredAnchor(c.record);
        try {
            anchor.GetAnchorText();
            ADD_FAILURE() << c.name;
        } catch (QDRESULT status) {
            EXPECT_EQ(status, QDERR_RICH_TEXT_OBJECT_INVALID) << c.name;
        }
        // Renaming needs the old text length to find the bytes behind the text, so it must refuse
        // a damaged record even though the new text itself would fit.
        EXPECT_EQ(anchor.SetAnchorText(QDString("x")), QDERR_RICH_TEXT_OBJECT_INVALID) << c.name;
        std::string now(c.record.size(), '\0');
        ASSERT_EQ(anchor.GetRTObjectBody()->Read((DWORD)now.size(), now.data(), 0), 0u);
        EXPECT_EQ(Hex(now), Hex(c.record)) << c.name << ": unchanged";
    }

    // A record holds 10 bytes of fixed part and at most 65524 more: its length is 16 bits, and an odd
    // length takes one byte more in a memory block of at most 65535 bytes.
    EXPECT_EQ(Text(QDAnchorLocation(QDString(std::string(65524, 'a').c_str())).GetAnchorText()).size(), 65524u);
    // With 65525 characters the record comes to 65535 bytes, and its pad byte makes 65536. One
    // character fewer gives 65534, which needs no pad.
    try {
        QDAnchorLocation(QDString(std::string(65525, 'a').c_str()));
        ADD_FAILURE() << "a text its record cannot hold";
    } catch (QDRESULT status) {
        EXPECT_EQ(status, QDERR_OUT_OF_RANGE);
    }
    const std::string record = AnchorRecord(14, 2, "Ab" + std::string("\x01\x02", 2));
    QDAnchorLocation anchor = StoredAnchor(record);
    // The sum is 10 + 65523 + 2 = 65535, which is odd and therefore one byte too much once padded.
    // With 65522 characters it is 65534, or 0xFFFE, the largest length that fits.
    EXPECT_EQ(anchor.SetAnchorText(QDString(std::string(65523, 'b').c_str())), QDERR_OUT_OF_RANGE)
        << "the two bytes behind the text count";
    EXPECT_EQ(Bytes(anchor), record) << "nothing written";
    ASSERT_EQ(anchor.SetAnchorText(QDString(std::string(65522, 'b').c_str())), 0u);
    CDANCHOR fixed{};
    ASSERT_EQ(anchor.GetCDAnchor(&fixed), 0u);
    EXPECT_EQ(+fixed.Length, 0xFFFE);
    EXPECT_EQ(Bytes(anchor).substr(10 + 65522, 2), "\x01\x02");
}

/* ---- a second process ---- */

/* The kinds made by the library, each the next element of "Body", in this order. */
std::vector<QDRTObject> MadeElements()
{
    // The reading test picks elements by number, so a change of this order or of the sizes has to
    // be made there too.
    std::vector<QDRTObject> made;
    QDGraphic bitmap = NewGraphic(1650, 930, 1);
    // The two segments hold 3301 + 3519 = 6820 bytes, which is one byte for each of the 110 by 62
    // pixels. Both lengths are odd, so the padding between records is covered as well.
    AddChild(bitmap, NewBitmap(110, 62, 8, {Pattern(3301, 1), Pattern(3519, 2)}, 256, 4));
    made.push_back(bitmap);
    QDGraphic win = NewGraphic(2910, 1640);
    AddChild(win, NewMetafile<QDWinMetafile, QDWinMetafileBody, QDWinMetafileSegmentBody>(0x9F, 0x9B, 2,
                                                                                         {Pattern(3750, 3), "odd"}));
    made.push_back(win);
    QDGraphic pm = NewGraphic(7, 7);
    AddChild(pm, NewMetafile<QDPMMetafile, QDPMMetafileBody, QDPMMetafileSegmentBody>(0x9E, 0x9A, 1, {Pattern(99, 4)}));
    made.push_back(pm);
    QDGraphic mac = NewGraphic(8, 8);
    AddChild(mac, NewMacMetafile({Pattern(100, 5)}));
    made.push_back(mac);
    QDGraphic cgm = NewGraphic(9, 9);
    AddChild(cgm, NewCGM("cgm-body"));
    made.push_back(cgm);
    made.push_back(QDAnchorLocation(QDString("Anchor text")));
    return made;
}

/* The elements of "Body" that are pictures or anchors, in stored order. A CGM record right after
 * its graphic reads back as the graphic's next sibling, as stored files have always had it. */
std::vector<QDRTObject> ReadElements(QDNote& note)
{
    QDRichText rich;
    EXPECT_EQ(note.GetItem(QDString("Body"), &rich), 0u);
    QDRTCursor cursor;
    EXPECT_EQ(rich.GetCursor(&cursor), 0u);
    std::vector<QDRTObject> read;
    QDRTObject child;
    // The walk covers direct children only. Bitmaps and the other metafiles stay inside their
    // graphics and are not listed, and the filter drops the text that the item had from the start.
    rich.GetRichTextBody()->GetRTContainer()->GetRTBaseContainerBody()->GetFirstChild(&child);
    while (!child.IsNull()) {
        if (child.IsType(QDRTTYPE_GRAPHIC) || child.IsType(QDRTTYPE_CGM_METAFILE) ||
            child.IsType(QDRTTYPE_ANCHOR_LOCATION))
            read.push_back(child);
        QDRTObject next;
        child.GetNextSibling(&next);
        child = next;
    }
    return read;
}

// This case is started in a process of its own by the last test of the file, with its settings in
// the environment. In an ordinary run they are absent, and it skips itself.
TEST(PictureProcess, ReadsWhatTheParentWrote)
{
    std::string dir;
    DWORD id = 0;
    if (!ChildSettings("QD_PICTURE_DIR", "QD_PICTURE_ID", &dir, &id))
        GTEST_SKIP() << "run by another test";
    QDPellumSession session;
    QDDatabase db;
    QDNote note;
    // The helper's assertions leave only the helper. Without the wrapper the test would go on with
    // a note that was never opened.
    ASSERT_NO_FATAL_FAILURE(OpenParentNote(session, dir, id, db, note));
    {
        std::vector<QDRTObject> read = ReadElements(note);
        // Six elements were made, but seven are read: the CGM record comes back as a sibling of
        // its graphic. Numbers 0 to 4 are the graphics, 5 is the CGM record and 6 the anchor.
        ASSERT_EQ(read.size(), 7u);
        std::string all;
        // The joined bytes are the same whether the CGM record is a child or the next sibling,
        // because it follows its graphic directly either way. The comparison with the writer's
        // bytes therefore holds.
        for (const QDRTObject& element : read)
            all += Bytes(element);
        // The variable is checked for null before it is compared, since the comparison would
        // otherwise build a string from a null pointer.
        const char* expected = std::getenv("QD_PICTURE_RECORDS");
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(Hex(all), expected);
        QDBitmap bitmap;
        ASSERT_EQ(QDGraphic(read[0]).GetBitmap(&bitmap), 0u);
        EXPECT_EQ(bitmap[1].GetDataSize(), 3519u);
        QDBitmapColorTable colours;
        ASSERT_EQ(bitmap.GetColorTable(&colours), 0u);
        EXPECT_EQ(colours.GetCount(), 256u);
        const QDMETAFILETYPE kinds[] = {QDMETAFILETYPE_WIN, QDMETAFILETYPE_PM, QDMETAFILETYPE_MAC};
        for (size_t i = 0; i < 3; ++i) {
            QDMetafile metafile;
            // The graphic with the bitmap is number 0, so the Windows, PM and Mac metafiles are in
            // numbers 1 to 3.
            ASSERT_EQ(QDGraphic(read[i + 1]).GetMetafile(&metafile), 0u);
            EXPECT_EQ(metafile.GetMetafileType(), kinds[i]);
        }
        QDWinMetafile win;
        ASSERT_EQ(QDGraphic(read[1]).GetMetafile(&win), 0u);
        // The segment "odd" was stored with a pad byte. Its size must still be 3, or the pad would
        // count as data.
        EXPECT_EQ(win[1].GetDataSize(), 3);
        EXPECT_EQ(QDCGMMetafile(read[5]).GetDrawingWidth(), -200);
        EXPECT_EQ(Text(QDAnchorLocation(read[6]).GetAnchorText()), "Anchor text");
    }
    // The inner block has ended by now, so the handles on elements of the note are gone before the
    // note and the database are closed.
    note.Close();
    db.Close();
}

TEST_F(PictureTest, EachKindMadeByTheLibraryReadsBackInAnotherProcessByteForByte)
{
    // The item is saved with some text first, so that the pictures are added to an item that
    // already exists in the file.
    NOTEID id = SavedComposite({{"Body", Records().Text("pictures").bytes}});
    std::vector<std::string> env = {"QD_PICTURE_DIR=" + temp.dir().path().string(),
                                    "QD_PICTURE_ID=" + std::to_string(id)};
    std::string all;
    {
        QDNote note = Opened(id);
        QDRichText rich;
        ASSERT_EQ(note.GetItem(QDString("Body"), &rich), 0u);
        QDRTCursor cursor;
        ASSERT_EQ(rich.GetCursor(&cursor), 0u);
        QDRTContainer* top = rich.GetRichTextBody()->GetRTContainer();
        std::vector<QDRTObject> made = MadeElements();
        for (size_t i = 0; i < made.size(); ++i) {
            // The bytes are collected before the element goes into the item, so they describe what
            // was made and not what adding or saving may have turned it into.
            std::string bytes = Bytes(made[i]);
            all += bytes;
            ASSERT_NO_FATAL_FAILURE(AddChild(*top, made[i]));
        }
        ASSERT_EQ(note.Save(), 0u);
    }
    // The expected records can only be added to the settings now, after the elements have been
    // made. They are passed on as hex digits because raw records contain zero bytes.
    env.push_back("QD_PICTURE_RECORDS=" + Hex(all));
    std::vector<std::string> stored = StoredValues(id, "Body");
    // One value is required because the search below looks only there. If the item were split over
    // several values, the unbroken run of records could not be found in the first.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NE(stored[0].find(all), std::string::npos) << "every record stored as made, in order";
    // The inner block has released the note by this point, so the other process reads what was
    // saved and depends on nothing held in memory here.
    RunChildCase("PictureProcess.ReadsWhatTheParentWrote", env);
}

}  // namespace
}  // namespace qdtest
