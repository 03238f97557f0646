/*
 * rthotspot_test.cpp: hotspot brackets in stored rich text read into objects: the kind chosen by
 * the begin record, the further records of buttons, action hotspots and active objects taken by
 * the object open on top, the end closing it, what nothing takes kept raw, and every record
 * written back as it was read.
 */
#include <memory>

#include "qdhotspt.h"
#include "qdrtactn.h"
#include "qdrtparse.h"
#include "rtrecords.h"

namespace qdtest {
namespace {

std::string Word(unsigned sig, const std::string& body) { return Le16(sig) + Le16(4 + (unsigned)body.size()) + body; }
/* A hotspot begin record of either signature. */
std::string Begin(unsigned type, unsigned flags, const std::string& data = "", unsigned sig = 0xFFA9)
{
    return Le16(sig) + Le16(12 + (unsigned)data.size()) + Le16(type) + Le32(flags) + Le16((unsigned)data.size()) + data;
}
std::string End(unsigned sig = 0xAA) { return std::string{char(sig), char(2)}; }
std::string ButtonRecord() { return Word(0xFFAB, Le32(0) + Le16(100) + Le16(0) + Le32(0x0A000001)); }
std::string ScriptObject() { return Word(0xFFB1, Le32(7) + "code"); }
std::string AlternateText() { return Word(0xFFCA, Le16(3) + "alt" + '\0'); }
/* The header an active object's begin record starts its data with, of the object type, with no
 * strings, parameters or links. */
std::string ActiveHeader(unsigned objectType)
{
    return Le16(0) + Le16(objectType) + Le32(0) + std::string(2, '\0') + Le32(0) + Le32(0) + std::string(18, '\0') +
           std::string(16, '\0');
}

class HotspotParseTest : public RichTextTest {
protected:
    void TearDown() override
    {
        if (lockedPool)
            PcMemUnlock(lockedPool);
        if (open)
            PcNoteClose(open);
    }
    /* Saves the records as the note's "Body", parses them into a fresh tree. */
    QDRESULT Parse(const Records& records)
    {
        stored = records.bytes;
        NOTEID id = SavedComposite({{"Body", stored}});
        EXPECT_EQ(0, PcNoteOpen(Handle(), id, 0, &open));
        BLOCKID item{}, value{};
        DWORD length = 0;
        EXPECT_EQ(0, PcItemInfo(open, "Body", 4, &item, nullptr, &value, &length));
        const char* base = static_cast<const char*>(PcMemLock(value.pool));
        lockedPool = value.pool;
        QDRTValueBlock block{value, base + value.offset, length};
        top = QDRTContainer(new QDRTContainerBody(0));
        EXPECT_EQ(top.SetTopContainer(item_.GetRichTextBody()), 0u);
        parser = std::make_unique<QDRTInputParser>(item_.GetRichTextBody());
        parser->SetTopContainer(top);
        return parser->Parse(&block, 1, QDFontTable(), nullptr);
    }
    /* The records of the tree as the writer lays them out. */
    std::string WrittenBack()
    {
        QDRTOutputStream out(item_.GetRichTextBody());
        out.SetTopContainer(top);
        EXPECT_EQ(out.UpdateCDRECORDS(), 0u);
        std::string all;
        for (DWORD i = 0; i < item_.GetRichTextBody()->GetMemoryBlockCount(); ++i) {
            DWORD used = 0;
            const QDMemoryBlock* block = item_.GetRichTextBody()->GetMemoryBlock(i, &used);
            std::string bytes(used, '\0');
            EXPECT_EQ(block->Read(used, bytes.data(), 0), 0u);
            all += bytes.substr(2);
        }
        return all;
    }
    static QDRTObject First(const QDRTObject& container, int n = 0)
    {
        QDRTObject child;
        container.GetRTBaseContainerBody()->GetFirstChild(&child);
        while (n-- > 0 && !child.IsNull()) {
            QDRTObject next;
            child.GetNextSibling(&next);
            child = next;
        }
        return child;
    }

    QDRichText item_{new QDRichTextBody()};
    NOTEHANDLE open = 0;
    WORD lockedPool = 0;
    std::string stored;
    QDRTContainer top;
    std::unique_ptr<QDRTInputParser> parser;
};

TEST_F(HotspotParseTest, TheBeginRecordChoosesWhatTheBracketBecomes)
{
    struct Case {
        const char* name;
        std::string begin;
        QDRTTYPE type;  // QDRTTYPE_COMPOSITE_DATA: kept raw, nothing opened
    };
    const Case cases[] = {
        {"text pop-up", Begin(1, 0, "tip"), QDRTTYPE_TEXT_POPUP},
        {"formula pop-up", Begin(1, 0x10, "f"), QDRTTYPE_FORMULA_POPUP},
        {"action hotspot", Begin(2, 0), QDRTTYPE_ACTION_HOTSPOT},
        {"button", Begin(3, 0), QDRTTYPE_BUTTON},
        {"attachment", Begin(4, 9, std::string("a\0a\0", 4)), QDRTTYPE_ATTACHMENT},
        {"link hotspot", Begin(11, 0, "d"), QDRTTYPE_LINK_HOTSPOT},
        {"URL link", Begin(11, 0x1000, "http://x/"), QDRTTYPE_URL_LINK},
        {"subform reference", Begin(14, 0, "Sub"), QDRTTYPE_SUBFORM},
        {"computed subform reference", Begin(14, 0x10, "f"), QDRTTYPE_COMPUTED_SUBFORM},
        {"applet", Begin(15, 0, ActiveHeader(1)), QDRTTYPE_JAVA_APPLET},
        {"other active object", Begin(15, 0, ActiveHeader(2)), QDRTTYPE_ACTIVE_OBJECT},
        {"a type outside the table", Begin(5, 0), QDRTTYPE_COMPOSITE_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Records records;
        records.Raw(c.begin).Text("inside").Raw(End());
        ASSERT_EQ(Parse(records), 0u);
        QDRTObject first = First(top);
        EXPECT_EQ(first.GetType(), c.type);
        if (c.type == QDRTTYPE_COMPOSITE_DATA) {
            // Nothing was open: the text and the end stand beside the raw begin.
            EXPECT_EQ(ChildTypes(top).size(), 3u);
        } else {
            EXPECT_EQ(ChildTypes(top).size(), 1u) << "the text and the end went inside";
            // Hotspots, active objects and buttons keep their end record beside their text; a
            // link hotspot takes a text record ahead of its link as its own.
            if (c.type == QDRTTYPE_LINK_HOTSPOT) {
                EXPECT_TRUE(ChildTypes(first).empty());
                EXPECT_FALSE(static_cast<QDLinkHotspotBody*>(first.GetRTObjectBody())->GetTextRecord().IsNull());
            } else if (ISRTTYPE(c.type, QDRTTYPE_ACTIVE_OBJECT) || c.type == QDRTTYPE_BUTTON ||
                       ISRTTYPE(c.type, QDRTTYPE_HOTSPOT)) {
                EXPECT_EQ(ChildTypes(first), std::vector<int>{QDRTTYPE_STYLIZED_TEXT});
            } else {
                ASSERT_FALSE(ChildTypes(first).empty());
                EXPECT_EQ(ChildTypes(first).back(), QDRTTYPE_HOTSPOT_END);
            }
            if (ISRTTYPE(c.type, QDRTTYPE_HOTSPOT)) {
                EXPECT_FALSE(static_cast<QDHotspotBody*>(first.GetRTObjectBody())->GetHotspotEnd().IsNull());
            }
            EXPECT_EQ(first.GetRTObjectBody()->GetClassID(), QDHotspotClassID(c.type));
        }
        EXPECT_EQ(WrittenBack(), records.bytes);
        PcMemUnlock(lockedPool);
        lockedPool = 0;
        PcNoteClose(open);
        open = 0;
    }
}

TEST_F(HotspotParseTest, AButtonStoredWithTwoBeginsIsOneButtonHoldingItsRecords)
{
    Records records;
    records.Raw(Begin(3, 0, "", 0xFFAD))
        .Raw(ButtonRecord())
        .Raw(ScriptObject())
        .Raw(Begin(3, 0))
        .Text("Press")
        .Raw(End())
        .Raw(End());  // a second end with nothing open
    ASSERT_EQ(Parse(records), 0u);
    EXPECT_EQ(ChildTypes(top), (std::vector<int>{QDRTTYPE_BUTTON, QDRTTYPE_COMPOSITE_DATA}));
    QDRTObject button = First(top);
    // The label is the button's child; its further records and its end are its members.
    EXPECT_EQ(ChildTypes(button), std::vector<int>{QDRTTYPE_STYLIZED_TEXT});
    auto* body = static_cast<QDButtonBody*>(button.GetRTObjectBody());
    std::vector<int> members;
    for (const QDRTObject& member : body->GetMembers())
        members.push_back(member.GetType());
    EXPECT_EQ(members, (std::vector<int>{QDRTTYPE_BUTTON_RECORD, QDRTTYPE_SCRIPT_OBJECT, QDRTTYPE_HOTSPOT_BEGIN}));
    ASSERT_FALSE(body->GetHotspotEnd().IsNull());
    EXPECT_EQ(body->GetHotspotEnd().GetType(), QDRTTYPE_HOTSPOT_END);
    QDRTObject found;
    EXPECT_EQ(body->FindFirst(QDRTTYPE_BUTTON_RECORD, found), QDWARN_NOT_FOUND) << "a search meets no member";
    EXPECT_EQ(parser->NewButton, 1);
    EXPECT_EQ(WrittenBack(), records.bytes);
}

TEST_F(HotspotParseTest, RecordsOfAnObjectThatIsNotOpenStayRaw)
{
    Records records;
    records.Raw(ScriptObject())                       // at the top level
        .Raw(AlternateText())                         // outside an active object
        .Raw(ButtonRecord())                          // outside a button
        .Raw(Begin(1, 0, "tip")).Raw(ScriptObject())  // inside a pop-up
        .Raw(End())
        .Raw(Begin(2, 0)).Raw(ScriptObject()).Text("act").Raw(End())
        .Raw(Begin(15, 0, ActiveHeader(1))).Raw(AlternateText()).Raw(End());
    ASSERT_EQ(Parse(records), 0u);
    EXPECT_EQ(ChildTypes(top), (std::vector<int>{QDRTTYPE_COMPOSITE_DATA, QDRTTYPE_COMPOSITE_DATA, QDRTTYPE_COMPOSITE_DATA,
                                            QDRTTYPE_TEXT_POPUP, QDRTTYPE_ACTION_HOTSPOT, QDRTTYPE_JAVA_APPLET}));
    EXPECT_EQ(ChildTypes(First(top, 3)), (std::vector<int>{QDRTTYPE_COMPOSITE_DATA}));
    // The action hotspot keeps its script object, the applet its alternate text, and both their
    // end, beside what they hold.
    EXPECT_EQ(ChildTypes(First(top, 4)), (std::vector<int>{QDRTTYPE_STYLIZED_TEXT}));
    EXPECT_FALSE(QDActionHotspot(First(top, 4)).GetActionHotspotBody()->GetQSObject().IsNull());
    EXPECT_TRUE(ChildTypes(First(top, 5)).empty());
    EXPECT_EQ(WrittenBack(), records.bytes);
}

TEST_F(HotspotParseTest, HotspotsNestAndAnEmptyRunBeforeASubformReferenceGoesWithIt)
{
    Records records;
    records.Text("")
        .Raw(Begin(14, 0, "Sub"))
        .Raw(End())
        .Raw(Begin(11, 0, "d"))
        .Text("before")
        .Raw(Begin(1, 0, "tip"))
        .Text("inner")
        .Raw(End())
        .Raw(End(0xAE));
    ASSERT_EQ(Parse(records), 0u);
    // The run is the reference's own, no longer a child of the container; it is still written
    // in front of the reference.
    EXPECT_EQ(ChildTypes(top), (std::vector<int>{QDRTTYPE_SUBFORM, QDRTTYPE_LINK_HOTSPOT}));
    EXPECT_EQ(ChildTypes(First(top)), (std::vector<int>{QDRTTYPE_STYLIZED_TEXT, QDRTTYPE_HOTSPOT_END}));
    QDRTObject link = First(top, 1);
    // Its first run, ahead of any link, is the link hotspot's own text record.
    EXPECT_EQ(ChildTypes(link), (std::vector<int>{QDRTTYPE_TEXT_POPUP}));
    EXPECT_EQ(WrittenBack(), records.bytes);

    // Dissolving the link hotspot keeps what it covered, its own text in front, and drops its
    // brackets.
    ASSERT_EQ(top.GetRTContainerBody()->ClearHotspotContainer(link.GetRTBaseContainerBody()), 0u);
    EXPECT_EQ(ChildTypes(top), (std::vector<int>{QDRTTYPE_SUBFORM, QDRTTYPE_STYLIZED_TEXT, QDRTTYPE_TEXT_POPUP}));
}

TEST_F(HotspotParseTest, NewParagraphIdsStayAboveEveryIdTheRecordsRead)
{
    struct Case {
        const char* name;
        Records records;
        WORD next;
    };
    const Case cases[] = {
        {"references 3, 7, 5", Records().Raw(std::string{char(0x83), 4} + Le16(3)).Raw(std::string{char(0x83), 4} + Le16(7))
                                   .Raw(std::string{char(0x83), 4} + Le16(5)), 8},
        {"a formula reference's source id", Records().Raw(std::string{char(0xBC), 6} + Le16(12) + Le16(4)), 13},
        {"a hide-when record", Records().Raw(Word(0xFFBB, Le16(9) + std::string(8, '\0'))), 10},
        {"a formula reference too short for its ids", Records().Raw(std::string{char(0xBC), 2}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Parse(c.records), 0u);
        EXPECT_EQ(top.GetNewPABID(), c.next);
        EXPECT_EQ(WrittenBack(), c.records.bytes);
        PcMemUnlock(lockedPool);
        lockedPool = 0;
        PcNoteClose(open);
        open = 0;
    }
}

}  // namespace
}  // namespace qdtest
