/*
 * userreview_ole_test.cpp: OLE objects as an application copies and extracts them: the built-in
 * picture records an application can read, a copy of an object whose note has lost its
 * information item, and rich text taken out of a note that shows such an object.
 */
#include <string>

#include "qdoleobj.h"
#include "qdrtcrsr.h"
#include "qdrtole.h"
#include "rtrecords.h"
#include "thrown.h"

namespace qdtest {
namespace {

std::string Begin(const std::string& name, const std::string& cls)
{
    std::string strings = name + cls;
    return Le16(0xFFA7) + Le16(18 + (unsigned)strings.size()) + Le16(2) + Le32(1) + Le16(9) +
           Le16((unsigned)name.size()) + Le16((unsigned)cls.size()) + Le16(0) + strings;
}
std::string End() { return Le16(0xFFA8) + Le16(8) + Le32(0); }

unsigned Word(const BYTE* at) { return at[0] | at[1] << 8; }
unsigned Long(const BYTE* at) { return Word(at) | Word(at + 2) << 16; }

class UserOLETest : public RichTextTest {
protected:
    QDRichTextBody* Parsed(QDNote& note)
    {
        QDRichTextBody* body = Field(note, "Body");
        EXPECT_NE(body, nullptr);
        QDRTCursor cursor;
        EXPECT_EQ(body->GetCursor(&cursor), 0u);
        return body;
    }
    static QDRTContainerBody* Top(QDRichTextBody* body) { return body->GetRTContainer()->GetRTContainerBody(); }
    static QDRTOLEObject FirstObject(QDRichTextBody* body)
    {
        QDRTObject found;
        EXPECT_EQ(Top(body)->FindFirst(QDRTTYPE_OLE_OBJECT, found), 0u);
        return QDRTOLEObject(found);
    }
};

/* The eight exported records lie one behind the other, each with the signature and length that
 * its kind has, the odd bitmap segment followed by its pad byte. */
TEST(UserOLEPicture, TheExportedRecordsLieOneBehindTheOther)
{
    struct Case {
        const char* name;
        const BYTE* record;
        std::size_t size;
        unsigned signature;
        unsigned length;
    } cases[] = {
        {"graphic", QDRTOLEObjectGraphic, sizeof QDRTOLEObjectGraphic, 0x0099, 28},
        {"metafile header", QDRTOLEObjectWinMetaHeader, sizeof QDRTOLEObjectWinMetaHeader, 0x009F, 22},
        {"metafile segment", QDRTOLEObjectWinMetaSegment, sizeof QDRTOLEObjectWinMetaSegment, 0x009B, 3760},
        {"bitmap header", QDRTOLEObjectBitmapHeader, sizeof QDRTOLEObjectBitmapHeader, 0x0095, 38},
        {"bitmap segment 1", QDRTOLEObjectBitmapSegment1, sizeof QDRTOLEObjectBitmapSegment1, 0x0096, 1125},
        {"bitmap segment 2", QDRTOLEObjectBitmapSegment2, sizeof QDRTOLEObjectBitmapSegment2, 0x0096, 78},
        {"colour table", QDRTOLEObjectColorTable, sizeof QDRTOLEObjectColorTable, 0x0097, 774},
        {"pattern table", QDRTOLEObjectPatternTable, sizeof QDRTOLEObjectPatternTable, 0x0098, 102},
    };
    const BYTE* expected = QDRTOLEObjectGraphic;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.record, expected) << "right behind the record before it";
        EXPECT_EQ(Word(c.record), c.signature);
        EXPECT_EQ(Long(c.record + 2), c.length);
        EXPECT_EQ(c.size, c.length + (c.length & 1));
        expected = c.record + c.size;
    }
    EXPECT_EQ(Word(QDRTOLEObjectGraphic + 6), 1650u);
    EXPECT_EQ(Word(QDRTOLEObjectGraphic + 8), 930u);
    EXPECT_EQ(Word(QDRTOLEObjectBitmapHeader + 22), 110u);
    EXPECT_EQ(Word(QDRTOLEObjectBitmapHeader + 24), 62u);
    EXPECT_EQ(Word(QDRTOLEObjectBitmapSegment1 + 14) + Word(QDRTOLEObjectBitmapSegment2 + 14), 62u)
        << "the two segments hold every scanline";
    EXPECT_EQ(QDRTOLEObjectBitmapSegment1[1125], 0u) << "the pad byte";
}

/* An object whose note lacks its information item cannot take its data along: the copy answers
 * the lookup's status and copies nothing; rich text taken out of the note, which leaves every OLE
 * object behind anyway, still comes out whole without it. */
TEST_F(UserOLETest, AnObjectWhoseNoteLacksItsItemIsNotCopiedButTextAroundItIsTakenOut)
{
    NOTEID id = SavedComposite({{"Body", Records().Text("before ").Raw(Begin("EXT7", "Lost")).Raw(End()).Text("after").bytes}});
    QDNote note = Opened(id);
    QDRichTextBody* body = Parsed(note);
    QDRTOLEObject lost = FirstObject(body);
    ASSERT_FALSE(lost.IsNull());

    QDRTOLEObject copy(new QDRTOLEObjectBody());
    EXPECT_EQ(copy.GetRTOLEObjectBody()->CopyRTObject(lost.GetRTOLEObjectBody(), QDRTCOPYOPTIONS_DEEP), QDERR_NOT_FOUND);
    EXPECT_EQ(copy.GetRTOLEObjectBody()->RecordSize(), 0u) << "no begin record copied";
    QDRTObject viaHandle;
    EXPECT_EQ(viaHandle.CopyRTObject(lost, QDRTCOPYOPTIONS_DEEP), QDERR_NOT_FOUND);
    {
        QDThrowAllErrorsScope loud;
        EXPECT_EQ(Thrown([&] { return QDRTObject().CopyRTObject(lost, QDRTCOPYOPTIONS_DEEP); }), QDERR_NOT_FOUND);
    }

    // The whole body taken out: the text stays, the object goes, the source keeps it.
    QDRTCursor start, end;
    ASSERT_EQ(body->GetCursor(&start), 0u);
    ASSERT_EQ(body->GetEndCursor(&end), 0u);
    QDRichText out;
    ASSERT_EQ(Top(body)->GetRichText(start, end, &out), 0u);
    QDString text;
    ASSERT_EQ(out.GetText(&text, nullptr), 0u);
    EXPECT_EQ(Text(text), "before after");
    QDRTObject none;
    EXPECT_EQ(out.GetRichTextBody()->GetRTContainer()->GetRTContainerBody()->FindFirst(QDRTTYPE_OLE_OBJECT, none),
              QDWARN_NOT_FOUND);
    EXPECT_FALSE(FirstObject(body).IsNull()) << "the source keeps its object";
}

}  // namespace
}  // namespace qdtest
