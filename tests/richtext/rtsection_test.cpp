/*
 * rtsection_test.cpp: a range of saved rich text wrapped in a new hotspot (pop-ups, URL links,
 * link hotspots) or made a collapsible section: what the tree and the stored records hold after a
 * save and a reload, and the ranges that cannot be wrapped.
 */
#include <functional>

#include "pcrtext.h"
#include "qdhotspt.h"
#include "qdrtlink.h"
#include "qdrtparse.h"
#include "rtedit.h"

namespace qdtest {
namespace {

class WrapTest : public RichTextEditTest {
protected:
    /* A record's stored bytes. */
    static std::string Bytes(const QDRTObject& object)
    {
        DWORD length = 0;
        object.GetRTObjectBody()->GetCDSignatureAndLength(&length);
        std::string bytes(length, '\0');
        EXPECT_EQ(object.GetRTObjectBody()->Read(length, bytes.data(), 0), 0u);
        return bytes;
    }
    /* The data of a hotspot's begin record. */
    static std::string BeginData(const QDRTObject& hotspot)
    {
        std::string bytes = Bytes(hotspot);
        return bytes.substr(ODSLength(ODS_CDHOTSPOTBEGIN));
    }
    /* The raw records of the top container, by signature, in order. */
    std::vector<WORD> RawSignatures() const
    {
        std::vector<WORD> signatures;
        QDRTObject child;
        Top()->GetFirstChild(&child);
        while (!child.IsNull()) {
            if (child.GetType() == QDRTTYPE_COMPOSITE_DATA)
                signatures.push_back(child.GetRTObjectBody()->GetCDSignature());
            QDRTObject next;
            child.GetRTObjectBody()->GetNextSibling(&next);
            child = next;
        }
        return signatures;
    }
};

TEST_F(WrapTest, ARangeInsideOneRunBecomesTheOnlyContentOfANewPopup)
{
    Load(Records().Raw(RefRecord(1)).Text("abcdef"));
    QDRTCursor start = At(1, 3);
    QDRTCursor end = At(1, 4, 1);
    QDTextPopup popup;
    ASSERT_EQ(top.CreateTextPopup(QDString("note"), &start, &end, &popup), 0u);
    ASSERT_FALSE(popup.IsNull());
    EXPECT_EQ(Tree(), "r1 [ab] {[cd]} [ef]") << "runs stand on both sides";
    SaveAndReload();
    QDRTObject read = First(QDRTTYPE_TEXT_POPUP);
    EXPECT_EQ(Tree(), "r1 [ab] {[cd]} [ef]");
    EXPECT_EQ(BeginData(read), std::string("note\0", 5));
    EXPECT_EQ(PlainText(), "abcdef");
}

TEST_F(WrapTest, EachKindOfHotspotIsReadBackAsItsKind)
{
    QDFormula formula(QDString("\"shown\""));
    struct Case {
        const char* name;
        std::function<QDRESULT(QDRTContainer&, QDRTCursor*, QDRTCursor*)> make;
        QDRTTYPE type;
    };
    const Case cases[] = {
        {"text pop-up", [](QDRTContainer& c, QDRTCursor* s, QDRTCursor* e) {
             return c.CreateTextPopup(QDString("t"), s, e, nullptr);
         }, QDRTTYPE_TEXT_POPUP},
        {"formula pop-up", [&](QDRTContainer& c, QDRTCursor* s, QDRTCursor* e) {
             return c.CreateFormulaPopup(formula, s, e, nullptr);
         }, QDRTTYPE_FORMULA_POPUP},
        {"URL link", [](QDRTContainer& c, QDRTCursor* s, QDRTCursor* e) {
             return c.CreateURLLink(QDString("http://example.invalid/"), s, e, nullptr);
         }, QDRTTYPE_URL_LINK},
        {"link hotspot", [&](QDRTContainer& c, QDRTCursor* s, QDRTCursor* e) {
             TIMEDATE replica{7, 8};
             QDDatabaseLink link(replica, QDString("the database"), &session);
             return c.CreateLinkHotspot(link, s, e, nullptr);
         }, QDRTTYPE_LINK_HOTSPOT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(Records().Raw(RefRecord(1)).Text("before").Text("inside").Text("after"));
        QDRTCursor start = At(2, 1);
        QDRTCursor end = At(2, 6, 1);
        ASSERT_EQ(c.make(top, &start, &end), 0u);
        SaveAndReload();
        QDRTObject read = First(c.type);
        ASSERT_FALSE(read.IsNull());
        EXPECT_EQ(read.GetType(), c.type);
        EXPECT_EQ(PlainText(), "beforeinsideafter");
    }
}

TEST_F(WrapTest, AURLLinkMarksItsTextAndKeepsEachRunsFont)
{
    const DWORD first = 0x0C020001u, second = 0x0A010204u;  // size, colour, attributes, face
    Load(Records().Raw(RefRecord(1)).Text("ab", first).Text("cd", second));
    QDRTCursor start = At(1, 1);
    QDRTCursor end = At(2, 2, 1);
    QDURLLink link;
    ASSERT_EQ(Top()->CreateURLLink(QDString("http://example.invalid/"), &start, &end, &link), 0u);
    ASSERT_FALSE(link.IsNull());
    std::vector<DWORD> fonts;
    QDRTObject run;
    QDRESULT status = link.GetRTBaseContainerBody()->FindFirst(QDRTTYPE_STYLIZED_TEXT, run);
    while (status == 0) {
        QDFontStyle font;
        EXPECT_EQ(static_cast<QDStylizedTextBody*>(run.GetRTObjectBody())->GetFontStyle(&font), 0u);
        if (static_cast<QDStylizedTextBody*>(run.GetRTObjectBody())->GetByteCount())
            fonts.push_back(font.GetFontID());
        QDRTObject next;
        status = link.GetRTBaseContainerBody()->FindNext(run, QDRTTYPE_STYLIZED_TEXT, next);
        run = next;
    }
    EXPECT_EQ(fonts, (std::vector<DWORD>{first | 0x0500u, second | 0x0500u}));
    EXPECT_EQ(BeginData(link), std::string("http://example.invalid/\0", 24));
}

TEST_F(WrapTest, RangesNoHotspotMayHoldAreRefusedAndTheResultStaysUnset)
{
    Load(Records().Raw(RefRecord(1)).Text("ab").Hotspot(1, std::string("p\0", 2)).Text("in").HotspotEnd().Text("cd"));
    QDTextPopup untouched;
    QDRTCursor start = At(1, 1);
    QDRTCursor end = At(3, 2, 1);
    EXPECT_EQ(Top()->CreateTextPopup(QDString("x"), &start, &end, &untouched), QDERR_RICH_TEXT_HOTSPOT_CANNOT);
    EXPECT_TRUE(untouched.IsNull());
    QDRTCursor later = At(3, 2);
    QDRTCursor earlier = At(1, 1);
    EXPECT_EQ(Top()->CreateTextPopup(QDString("x"), &later, &earlier, &untouched), QDERR_SELECTION_RICH_TEXT_INVALID);
    EXPECT_TRUE(untouched.IsNull());
    QDRTContainer empty;
    EXPECT_EQ(empty.CreateURLLink(QDString("u"), &start, &end, nullptr), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([] { QDTextPopup made{QDString()}; }), QDERR_NULL_POINTER);
    EXPECT_EQ(Thrown([] { QDHotspot converted(QDStylizedText(QDString("run"))); }), QDERR_CONVERSION);
}

/* ---- sections ---- */

TEST_F(WrapTest, AStringSectionEnclosesTheRangeWithItsRecordsAndIndentsIt)
{
    Load(Records().Raw(RefRecord(1)).Text("intro").Paragraph().Raw(RefRecord(1)).Text("hidden").Paragraph().Raw(
        RefRecord(1)).Text("outro"));
    QDRTCursor start = At(4, 1);
    QDRTCursor end = At(4, 6, 1);
    ASSERT_EQ(top.CreateStringSection(QDString("Top"), &start, &end), 0u);
    EXPECT_EQ(RawSignatures(), (std::vector<WORD>{SIG_CDV4HOTSPOTBEGIN, SIG_CDSECTIONTITLE, SIG_CDV4HOTSPOTEND}));

    QDRTObject title;
    QDRTObject child;
    Top()->GetFirstChild(&child);
    while (!child.IsNull() && !(child.GetType() == QDRTTYPE_COMPOSITE_DATA &&
                                child.GetRTObjectBody()->GetCDSignature() == SIG_CDSECTIONTITLE)) {
        QDRTObject next;
        child.GetRTObjectBody()->GetNextSibling(&next);
        child = next;
    }
    title = child;
    ASSERT_FALSE(title.IsNull());
    const DWORD fixed = ODSLength(ODS_CDSECTIONTITLE);
    std::string bytes = Bytes(title);
    ASSERT_EQ(bytes.size(), fixed + 7);
    EXPECT_EQ(bytes.substr(fixed), std::string("\x0D\x00Top\x00\x00", 7));
    EXPECT_EQ(bytes.substr(4, 8), Le32(SECTIONTITLE_FLAGS_TEXT) + Le32(QDFONTID_DEFAULT));
    EXPECT_EQ(title.GetSize() % 2, 0u) << "stored at an even size";

    SaveAndReload();
    EXPECT_EQ(RawSignatures(), (std::vector<WORD>{SIG_CDV4HOTSPOTBEGIN, SIG_CDSECTIONTITLE, SIG_CDV4HOTSPOTEND}));
    EXPECT_NE(PlainText().find("hidden"), std::string::npos);
    // The paragraph that opens the section, the one holding its title, is indented.
    Top()->GetFirstChild(&title);
    while (!title.IsNull() && !(title.GetType() == QDRTTYPE_COMPOSITE_DATA &&
                                title.GetRTObjectBody()->GetCDSignature() == SIG_CDSECTIONTITLE)) {
        QDRTObject next;
        title.GetRTObjectBody()->GetNextSibling(&next);
        title = next;
    }
    ASSERT_FALSE(title.IsNull());
    CDPABDEFINITION in{};
    ASSERT_EQ(Top()->GetParagraphDefinition(title, &in), 0u);
    EXPECT_EQ(in.LeftMargin, 1080u);
}

TEST_F(WrapTest, AFormulaSectionStoresTheCompiledTitleWithoutAClosingWord)
{
    Load(Records().Raw(RefRecord(1)).Text("abc"));
    QDFormula formula(QDString("\"Title\""));
    ASSERT_GT(formula.GetCodeLength(), 0u);
    QDRTCursor start = At(1, 1);
    QDRTCursor end = At(1, 3, 1);
    ASSERT_EQ(Top()->CreateFormulaSection(formula, &start, &end), 0u);
    QDRTObject title;
    QDRTObject child;
    Top()->GetFirstChild(&child);
    while (!child.IsNull()) {
        if (child.GetType() == QDRTTYPE_COMPOSITE_DATA && child.GetRTObjectBody()->GetCDSignature() == SIG_CDSECTIONTITLE)
            title = child;
        QDRTObject next;
        child.GetRTObjectBody()->GetNextSibling(&next);
        child = next;
    }
    ASSERT_FALSE(title.IsNull());
    const DWORD fixed = ODSLength(ODS_CDSECTIONTITLE);
    std::string bytes = Bytes(title);
    ASSERT_EQ(bytes.size(), fixed + 2 + formula.GetCodeLength());
    EXPECT_EQ(bytes.substr(4, 4), Le32(SECTIONTITLE_FLAGS_FORMULA));
    EXPECT_EQ(bytes.substr(fixed + 2), std::string(formula.GetCode(), formula.GetCodeLength()));
    SaveAndReload();
    EXPECT_EQ(RawSignatures().size(), 3u);
}

TEST_F(WrapTest, ATitleTheRecordsLengthCannotHoldIsRefusedBeforeAnythingChanges)
{
    Load(Records().Raw(RefRecord(1)).Text("abc"));
    const std::string before = Tree();
    QDRTCursor start = At(1, 1);
    QDRTCursor end = At(1, 3, 1);
    QDString longest(std::string(65530, 'x').c_str());
    ASSERT_EQ(longest.GetBufLength(), 65530u);
    EXPECT_EQ(Top()->CreateStringSection(longest, &start, &end), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(Top()->CreateStringSection(QDString(), &start, &end), QDERR_NULL_STRING);
}

TEST_F(WrapTest, NoSectionInsideAHotspot)
{
    Load(Records().Raw(RefRecord(1)).Text("ab").Hotspot(1, std::string("p\0", 2)).Text("inside").HotspotEnd().Text("cd"));
    QDRTObject popup = First(QDRTTYPE_TEXT_POPUP);
    QDRTObject run;
    ASSERT_EQ(popup.GetRTBaseContainerBody()->FindFirst(QDRTTYPE_STYLIZED_TEXT, run), 0u);
    QDRTCursor start, end;
    ASSERT_EQ(start.Assign(static_cast<QDStylizedTextBody*>(run.GetRTObjectBody()), 2, 0), 0u);
    ASSERT_EQ(end.Assign(static_cast<QDStylizedTextBody*>(run.GetRTObjectBody()), 4, 1), 0u);
    std::string before = Tree();
    EXPECT_EQ(Top()->CreateStringSection(QDString("T"), &start, &end), QDERR_SELECTION_RICH_TEXT_INVALID);
    EXPECT_EQ(Tree(), before) << "nothing changes";
}

TEST_F(WrapTest, TheItemWrapsThroughItsTopContainer)
{
    Load(Records().Raw(RefRecord(1)).Text("abcdef"));
    QDRichText item(body);
    QDRTCursor start = At(1, 2);
    QDRTCursor end = At(1, 3, 1);
    QDTextPopup popup;
    ASSERT_EQ(item.CreateTextPopup(QDString("tip"), &start, &end, &popup), 0u);
    EXPECT_EQ(Tree(), "r1 [a] {[bc]} [def]");
    QDRTCursor from = At(3, 1);
    QDRTCursor to = At(3, 3, 1);
    ASSERT_EQ(item.CreateStringSection(QDString("S"), &from, &to), 0u);
    SaveAndReload();
    EXPECT_EQ(First(QDRTTYPE_TEXT_POPUP).GetType(), QDRTTYPE_TEXT_POPUP);
    EXPECT_EQ(RawSignatures().size(), 3u);
    EXPECT_EQ(QDRichText().CreateURLLink(QDString("u"), &from, &to, nullptr), QDERR_NO_BODY);
}

}  // namespace
}  // namespace qdtest
