/*
 * Tests of pictures in stored rich text: the parser builds a graphic with its bitmap or metafile
 * inside it from the counts the headers announce, writes the records back unchanged, and shows a
 * damaged picture to the session's parse error handler, dropping it from the tree when accepted.
 */
#include <gtest/gtest.h>

#include <memory>

#include "qdrtcont.h"
#include "qdrtgrph.h"
#include "qdrtparse.h"
#include "rtrecords.h"

namespace qdtest {
namespace {

std::string Long(unsigned sig, const std::string& body) { return Le16(sig) + Le32(6 + (unsigned)body.size()) + body; }
/* The same record with the short header: every field 4 bytes nearer its start. */
std::string Short(unsigned sig, const std::string& body) { return std::string{char(sig), char(2 + body.size())} + body; }

std::string Graphic() { return Long(0x99, std::string(22, 'g')); }
std::string BitmapBody(unsigned segments, unsigned colours, unsigned patterns)
{
    return std::string(26, 'h') + Le16(segments) + Le16(colours) + Le16(patterns);
}
std::string Bitmap(unsigned segments, unsigned colours = 0, unsigned patterns = 0)
{
    return Long(0x95, BitmapBody(segments, colours, patterns));
}
std::string Segment(char fill = 'S') { return Long(0x96, std::string(12, '\0') + std::string(33, fill)); }
std::string Colours() { return Long(0x97, std::string(12, 'c')); }
std::string Patterns() { return Long(0x98, std::string(8, 'p')); }
std::string Transparency() { return Long(0xC5, Le16(0) + Le16(1) + "tt"); }
std::string Cgm() { return Long(0x9D, std::string(10, 'm') + "data"); }
/* PM (0x9E) and Windows (0x9F) headers carry the count at 20, the Macintosh one (0xA0) at 14. */
std::string MetaHeader(unsigned sig, unsigned segments)
{
    return Long(sig, std::string(sig == 0xA0 ? 8 : 14, 'w') + Le16(segments));
}
std::string MetaSegment(unsigned sig) { return Long(sig, "segment-bytes"); }

/* What the handler was shown first. */
int shown = 0;
DWORD shownOffset = 0, shownLength = 0;
WORD shownSignature = 0;
QDRESULT Count(const QDRTPARSERERRORDATA& data)
{
    if (shown++ == 0) {
        shownOffset = data.Offset; /* the record is packed: values, no references into it */
        shownLength = data.Length;
        shownSignature = data.Signature;
    }
    QDRESULT error = data.Error;
    EXPECT_EQ(error, QDERR_RICH_TEXT_PARSER_ENCOUNTERED);
    return 0;
}

class RTGraphicTest : public RichTextTest {
protected:
    void TearDown() override
    {
        session.SetRTParserErrorHandler(nullptr);
        if (locked.Value)
            PcMemUnlock(locked.ID.pool);
    }

    /* Parses the records as the "Body" of a saved note, with the session's handler. */
    QDRESULT Parse(const Records& records, QDRTPARSERERRORHANDLER handler = nullptr)
    {
        stored = records.bytes;
        session.SetRTParserErrorHandler(handler);
        note = Opened(SavedComposite({{"Body", records.bytes}}));
        body = RichTextTest::Field(note, "Body");
        locked.ID = body->GetValueBlockID();
        locked.Value = static_cast<const char*>(PcMemLock(locked.ID.pool)) + locked.ID.offset;
        locked.Length = body->QDItemBody::GetValueSize();
        top = QDRTContainer(new QDRTContainerBody(0));
        EXPECT_EQ(top.SetTopContainer(body), 0u);
        parser = std::make_unique<QDRTInputParser>(body);
        parser->SetTopContainer(top);
        shown = 0;
        return parser->Parse(&locked, 1, QDFontTable(), nullptr);
    }

    std::string WrittenBack()
    {
        QDRTOutputStream out(body);
        out.SetTopContainer(top);
        EXPECT_EQ(out.UpdateCDRECORDS(), 0u);
        std::string all;
        for (DWORD i = 0; i < body->GetMemoryBlockCount(); ++i) {
            DWORD used = 0;
            const QDMemoryBlock* block = body->GetMemoryBlock(i, &used);
            std::string bytes(used, '\0');
            EXPECT_EQ(block->Read(used, bytes.data(), 0), 0u);
            all += bytes.substr(2);
        }
        return all;
    }

    /* The tree below the object as types, children in brackets: "7[16[17,18]],6". */
    static std::string Shape(const QDRTObject& container)
    {
        std::string shape;
        QDRTObject child;
        container.GetRTBaseContainerBody()->GetFirstChild(&child);
        while (!child.IsNull()) {
            if (!shape.empty())
                shape += ',';
            shape += std::to_string(child.GetType());
            if (child.IsType(QDRTTYPE_BASE_CONTAINER) && !child.IsType(QDRTTYPE_STYLIZED_TEXT) &&
                child.GetRTBaseContainerBody()->GetChildCount())
                shape += "[" + Shape(child) + "]";
            QDRTObject next;
            child.GetNextSibling(&next);
            child = next;
        }
        return shape;
    }

    /* The records of the object and everything below it, in document order. */
    static std::string Bytes(const QDRTObject& object)
    {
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

    QDNote note;
    QDRichTextBody* body = nullptr;
    QDRTValueBlock locked{};
    std::string stored;
    QDRTContainer top;
    std::unique_ptr<QDRTInputParser> parser;
};

/* ---- sound pictures ---- */

struct ShapeCase {
    const char* name;
    Records records;
    const char* shape;
};

TEST_F(RTGraphicTest, PicturesBecomeContainersOfTheirPartsAndWriteBackUnchanged)
{
    const ShapeCase cases[] = {
        {"bitmap closes at its colour table, text lands beside the graphic",
         Records().Raw(Graphic()).Raw(Bitmap(2, 256)).Raw(Segment()).Raw(Segment('T')).Raw(Colours()).Text("after"),
         "7[16[17,17,18]],6"},
        {"every part announced: segments, colours, patterns",
         Records().Raw(Graphic()).Raw(Bitmap(1, 2, 4)).Raw(Segment()).Raw(Colours()).Raw(Patterns()).Text("x"),
         "7[16[17,18,19]],6"},
        {"a header announcing nothing is not opened",
         Records().Raw(Graphic()).Raw(Bitmap(0)).Text("x"), "7[16],6"},
        {"a second picture header joins the same graphic",
         Records().Raw(Graphic()).Raw(MetaHeader(0x9F, 1)).Raw(MetaSegment(0x9B)).Raw(Bitmap(1)).Raw(Segment()).Text("x"),
         "7[11[12],16[17]],6"},
        {"transparency table inside the open bitmap",
         Records().Raw(Graphic()).Raw(Bitmap(1, 1)).Raw(Segment()).Raw(Transparency()).Raw(Colours()).Text("x"),
         "7[16[17,20,18]],6"},
        {"transparency table after the bitmap's last part goes to the graphic's bitmap",
         Records().Raw(Graphic()).Raw(Bitmap(1)).Raw(Segment()).Raw(Transparency()).Text("x"),
         "7[16[17,20]],6"},
        {"a CGM record right after the graphic is its sibling",
         Records().Raw(Graphic()).Raw(Cgm()).Text("x"), "7,15,6"},
        {"PM metafile", Records().Raw(Graphic()).Raw(MetaHeader(0x9E, 2)).Raw(MetaSegment(0x9A)).Raw(MetaSegment(0x9A)).Paragraph(),
         "7[9[10,10]],30"},
        {"Macintosh metafile", Records().Raw(Graphic()).Raw(MetaHeader(0xA0, 1)).Raw(MetaSegment(0x9C)),
         "7[13[14]]"},
        {"a metafile header announcing no segments is complete",
         Records().Raw(Graphic()).Raw(MetaHeader(0x9F, 0)).Text("x"), "7[11],6"},
        {"short header form: counts read 4 bytes nearer",
         Records().Raw(Short(0x99, std::string(22, 'g'))).Raw(Short(0x95, BitmapBody(1, 0, 0))).Raw(Segment()).Text("x"),
         "7[16[17]],6"},
        {"a header too short for its counts announces nothing",
         Records().Raw(Graphic()).Raw(Long(0x95, "hh")).Text("x"), "7[16],6"},
        {"the graphic open at the end closes there",
         Records().Text("x").Raw(Graphic()).Raw(Bitmap(1)).Raw(Segment()), "6,7[16[17]]"},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Parse(c.records, Count), 0u);
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(Shape(top), c.shape);
        EXPECT_EQ(WrittenBack(), stored);
        TearDown();
    }
}

TEST_F(RTGraphicTest, HeadersAnnounceTheirCountsAndTheGraphicFindsItsBitmap)
{
    ASSERT_EQ(Parse(Records().Raw(Graphic()).Raw(MetaHeader(0x9F, 1)).Raw(MetaSegment(0x9B)).Raw(Bitmap(1, 3, 5)).Raw(Segment()).Raw(Colours()).Raw(Patterns())), 0u);
    QDRTObject first;
    top.GetRTBaseContainerBody()->GetFirstChild(&first);
    QDGraphic graphic(first);
    QDBitmap bitmap;
    ASSERT_EQ(graphic.GetBitmap(&bitmap), 0u);
    EXPECT_EQ(bitmap.GetBitmapBody()->GetSegmentCount(), 1u);
    EXPECT_EQ(bitmap.GetBitmapBody()->GetColorCount(), 3u);
    EXPECT_EQ(bitmap.GetBitmapBody()->GetPatternCount(), 5u);
    QDRTObject metafile;
    graphic.GetRTBaseContainerBody()->GetFirstChild(&metafile);
    EXPECT_EQ(static_cast<QDWinMetafileBody*>(metafile.GetRTObjectBody())->GetSegmentCount(), 1u);
    EXPECT_EQ(graphic.GetBitmap(nullptr), QDERR_NO_BODY);
    // Handles refuse objects of another kind, and a graphic without a bitmap says so.
    EXPECT_THROW(QDBitmap{first}, QDRESULT);
    EXPECT_THROW(QDGraphic{metafile}, QDRESULT);
    QDGraphic lone(new QDGraphicBody(0x99));
    EXPECT_EQ(lone.GetBitmap(&bitmap), QDWARN_NOT_FOUND);
}

TEST_F(RTGraphicTest, AParsedPictureCopiesDeeplyWithItsRecords)
{
    Records records = Records().Raw(Graphic()).Raw(Bitmap(1, 1)).Raw(Segment()).Raw(Colours());
    ASSERT_EQ(Parse(records), 0u);
    QDRTObject first;
    top.GetRTBaseContainerBody()->GetFirstChild(&first);
    QDRTObject copy;
    ASSERT_EQ(copy.Copy(first), 0u);
    EXPECT_EQ(copy.GetType(), QDRTTYPE_GRAPHIC);
    EXPECT_NE(copy.GetRTObjectBody(), first.GetRTObjectBody());
    QDRTContainer holder(new QDRTContainerBody(0));
    ASSERT_EQ(holder.GetRTBaseContainerBody()->AppendChild(&copy), 0u);
    EXPECT_EQ(Shape(holder), "7[16[17,18]]");
    EXPECT_EQ(Bytes(copy), records.bytes);
}

/* ---- damaged pictures ---- */

struct DamageCase {
    const char* name;
    Records records;
    int damaged;          /* the record shown to the handler, counted from 0 */
    const char* accepted; /* the tree when the handler accepts */
};

/* The stream position (the lengths of the records before it), signature and length of record i. */
void RecordAt(const std::string& stored, int i, DWORD* offset, WORD* signature, DWORD* length)
{
    *offset = 0;
    for (DWORD at = 0; at < stored.size(); --i) {
        *signature = QDGetCDSignatureAndLength(stored.data() + at, length);
        if (i == 0)
            return;
        *offset += *length;
        at += *length + (*length & 1);
    }
}

TEST_F(RTGraphicTest, ADamagedPictureFailsTheParseOrIsDroppedWhenTheHandlerAccepts)
{
    const DamageCase cases[] = {
        // With a graphic open the handler is asked at the damage; on 0 the parse goes on and the
        // damaged graphic leaves the tree when it closes.
        {"a third segment where two were announced, colours still to come",
         Records().Text("a").Raw(Graphic()).Raw(Bitmap(2, 1)).Raw(Segment()).Raw(Segment()).Raw(Segment()).Raw(Colours()).Text("b"),
         5, "6,6"},
        {"a bitmap header inside an unfinished PM metafile",
         Records().Text("a").Raw(Graphic()).Raw(MetaHeader(0x9E, 3)).Raw(MetaSegment(0x9A)).Raw(Bitmap(1)).Raw(Segment()).Text("b"),
         4, "6,6"},
        {"a metafile header inside an unfinished bitmap",
         Records().Text("a").Raw(Graphic()).Raw(Bitmap(2)).Raw(Segment()).Raw(MetaHeader(0x9F, 1)).Raw(MetaSegment(0x9B)).Text("b"),
         4, "6,6"},
        {"a CGM record inside an unfinished bitmap",
         Records().Text("a").Raw(Graphic()).Raw(Bitmap(2)).Raw(Segment()).Raw(Cgm()).Text("b"), 4, "6,6"},
        {"a colour table in an unfinished metafile",
         Records().Text("a").Raw(Graphic()).Raw(MetaHeader(0x9F, 2)).Raw(MetaSegment(0x9B)).Raw(Colours()).Raw(MetaSegment(0x9B)).Text("b"),
         4, "6,6"},
        // With no graphic open the damage is a failure of the parse: the handler can only end it
        // early with what was read, the record included.
        {"a transparency table with no picture open", Records().Text("a").Raw(Transparency()).Text("b"), 1, "6,20"},
        {"a bitmap segment with no bitmap", Records().Text("a").Raw(Segment()).Text("b"), 1, "6,17"},
        {"a metafile segment after its metafile closed",
         Records().Raw(Graphic()).Raw(MetaHeader(0x9F, 1)).Raw(MetaSegment(0x9B)).Raw(MetaSegment(0x9B)).Text("b"),
         3, "7[11[12]],12"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.records), QDERR_RICH_TEXT_PARSER_ENCOUNTERED);
        EXPECT_EQ(parser->Refused(), 1);
        TearDown();
        ASSERT_EQ(Parse(c.records, Count), 0u);
        EXPECT_EQ(shown, 1);
        DWORD offset = 0, length = 0;
        WORD signature = 0;
        RecordAt(stored, c.damaged, &offset, &signature, &length);
        EXPECT_EQ(shownOffset, offset);
        EXPECT_EQ(shownSignature, signature);
        EXPECT_EQ(shownLength, length);
        EXPECT_EQ(Shape(top), c.accepted);
        // The dropped graphic took the damage mark with it.
        if (std::string(c.accepted) == "6,6") {
            EXPECT_EQ(parser->GraphicValid, 1);
        }
        TearDown();
    }
}

TEST_F(RTGraphicTest, TheHandlersStatusEndsTheParse)
{
    auto refuse = [](const QDRTPARSERERRORDATA&) -> QDRESULT { return 0xC0000100u; };
    Records damaged = Records().Raw(Graphic()).Raw(Bitmap(2)).Raw(Segment()).Raw(MetaHeader(0x9F, 1));
    EXPECT_EQ(Parse(damaged, refuse), 0xC0000100u);
    EXPECT_EQ(parser->Refused(), 1);
}

}  // namespace
}  // namespace qdtest
