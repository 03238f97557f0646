/*
 * hotspot_kind_test.cpp: the records a new hotspot of each kind writes, the value each keeps in
 * its begin record, the border, the contents replaced or handed out as rich text, a link
 * hotspot's own text record and link, copies, and what a begin record of signature 0xFFA9 allows.
 */
#include <string>
#include <vector>

#include "pcrtext.h"
#include "qdhotspt.h"
#include "qdrtext.h"
#include "qdrtgrph.h"
#include "qdrtlink.h"
#include "parentfield.h"
#include "rtedit.h"

namespace qdtest {
namespace {

// Lays out the fixed part of 12 bytes (signature, length, type, flags, data length) and then the
// data. The length covers both and the data length only the data, without a padding byte: "abc"
// with its zero gives 16 and 4.
std::string Begin(unsigned type, unsigned flags, const std::string& data, unsigned sig)
{
    return Le16(sig) + Le16(12 + (unsigned)data.size()) + Le16(type) + Le32(flags) + Le16((unsigned)data.size()) + data;
}
std::string End(unsigned sig = 0xAE) { return std::string{char(sig), char(2)}; }
// Rounds an odd size up, as records are padded to an even length: 13 becomes 14 and 12 stays.
DWORD RoundedEven(DWORD n) { return n + (n & 1); }

QDGraphic NewGraphic()
{
    CDGRAPHIC fixed{};
    fixed.Signature = 0x99;
    fixed.Length = 28;
    fixed.DestWidth = 40;
    fixed.DestHeight = 30;
    return QDGraphic(new QDGraphicBody(fixed));
}

class HotspotKindTest : public RichTextEditTest {
protected:
    // Reads only the fixed part, from the start of the record. The check is an EXPECT because a
    // function that returns a value cannot use ASSERT.
    static CDHOTSPOTBEGIN Fixed(const QDRTObject& hotspot)
    {
        CDHOTSPOTBEGIN begin{};
        EXPECT_EQ(hotspot.GetRTObjectBody()->ReadODS(ODS_CDHOTSPOTBEGIN, &begin, 0), 0u);
        return begin;
    }
    static std::string RunIn(const QDRTObject& container)
    {
        QDRTObject run;
        if (container.GetRTBaseContainerBody()->FindFirst(QDRTTYPE_STYLIZED_TEXT, run) != 0)
            return "<none>";
        return RunText(run.GetRTObjectBody());
    }
    /* A link of the note's link table, copied out of the tree: its description is "d". */
    QDDatabaseLink LoadLink()
    {
        Load(Records().Raw(RefRecord(1)).Text("x").Link(1));
        QDDatabaseLink link;
        EXPECT_EQ(link.Copy(First(QDRTTYPE_LINK)), 0u);
        return link;
    }
};

TEST_F(HotspotKindTest, NewHotspotsWriteTheirKindsBeginRecordAndTheMatchingEnd)
{
    const QDDatabaseLink link = LoadLink();
    QDDatabaseLink five;
    ASSERT_EQ(five.Copy(link), 0u);
    ASSERT_EQ(five.SetDescription(QDString("fiver")), 0u);
    QDDatabaseLink blank;
    ASSERT_EQ(blank.Copy(link), 0u);
    ASSERT_EQ(blank.SetDescription(QDString("")), 0u);
    struct Case {
        const char* name;
        QDHotspot made;
        std::string begin;
    };
    // The expected data is built with an explicit size because a plain literal would end at its
    // zero. The zero is part of the data, so "abc" counts 4 and "fiver" 6; a link without a
    // description has no data at all, not even a zero, and a length of 12.
    const Case cases[] = {
        {"text pop-up", QDTextPopup(QDString("abc")), Begin(1, 0x00010005, std::string("abc\0", 4), 0xFFAD)},
        {"URL link", QDURLLink(QDString("abc")), Begin(11, 0x10011009, std::string("abc\0", 4), 0xFFAD)},
        {"link hotspot", QDLinkHotspot(five), Begin(11, 5, std::string("fiver\0", 6), 0xFFAD)},
        {"link without description", QDLinkHotspot(blank), Begin(11, 5, "", 0xFFAD)},
        {"bare hotspot", QDHotspot(new QDHotspotBody(0xFFA9, 7, 0x12345678)), Begin(7, 0x12345678, "", 0xFFA9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Record(c.made.GetRTObjectBody()), c.begin);
        const QDHotspotEnd& end = c.made.GetHotspotBody()->GetHotspotEnd();
        ASSERT_FALSE(end.IsNull());
        // The signature is stored low byte first, so the first byte of the expected record tells
        // the pair: 0xFFA9 closes with 0xAA and 0xFFAD with 0xAE. The constant is cast to char so
        // that the comparison also holds where char is signed.
        EXPECT_EQ(Record(end.GetRTObjectBody()), End(c.begin[0] == char(0xA9) ? 0xAA : 0xAE));
        EXPECT_TRUE(ChildTypes(c.made).empty()) << "the end record is no child";
    }
    EXPECT_EQ(Thrown([] { QDHotspotBody wrong(0xFF85, 1, 5); }), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Thrown([] { QDHotspotEnd wrong(0xAB); }), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Thrown([] { QDTextPopup made{QDString("")}; }), QDERR_NULL_POINTER);

    // A formula pop-up holds the compiled code with no terminator, and a shorter code shortens
    // the stored record.
    QDFormula longer(QDString("@UserName + \"and a longer text\""));
    QDFormula shorter(QDString("1"));
    QDFormulaPopup popup(longer);
    const CDHOTSPOTBEGIN fixed = Fixed(popup);
    EXPECT_EQ(fixed.Flags, 0x00010015u);
    EXPECT_EQ(fixed.DataLength, longer.GetCodeLength());
    EXPECT_EQ(fixed.Length, 12 + longer.GetCodeLength());
    ASSERT_EQ(popup.SetFormula(shorter), 0u);
    EXPECT_EQ(Record(popup.GetRTObjectBody()).substr(12), std::string(shorter.GetCode(), shorter.GetCodeLength()));
    // The size is the begin record rounded up to even plus the two bytes of the end record, so the
    // shorter code must give back the space of the longer one.
    EXPECT_EQ(popup.GetRTObjectBody()->GetSize(), RoundedEven(12 + shorter.GetCodeLength()) + 2);
    QDFormula back;
    ASSERT_EQ(popup.GetFormula(&back), 0u);
    EXPECT_EQ(std::string(back.GetCode(), back.GetCodeLength()), std::string(shorter.GetCode(), shorter.GetCodeLength()));
}

TEST_F(HotspotKindTest, TheTwoPartConstructorsPutTheirContentsInside)
{
    const QDDatabaseLink link = LoadLink();
    QDURLLink url(QDString("http://example.invalid/"), QDString("go"));
    EXPECT_EQ(RunIn(url), "go");
    QDStylizedText run;
    {
        QDRTObject found;
        ASSERT_EQ(url.GetRTBaseContainerBody()->FindFirst(QDRTTYPE_STYLIZED_TEXT, found), 0u);
        run = found;
    }
    QDFontStyle style;
    ASSERT_EQ(run.GetFontStyle(&style), 0u);
    EXPECT_EQ(style.GetAttributes(), 5);
    EXPECT_EQ(style.GetFaceID(), QDFontStyle(QDFONTID_DEFAULT, (const QDFontTable*)nullptr).GetFaceID());
    EXPECT_EQ(style.GetPointSize(), QDFontStyle(QDFONTID_DEFAULT, (const QDFontTable*)nullptr).GetPointSize());

    QDTextPopup popup(QDString("tip"), NewGraphic());
    EXPECT_EQ(ChildTypes(popup), std::vector<int>{QDRTTYPE_GRAPHIC});
    QDFormulaPopup formula(QDFormula(QDString("1")), QDString("one"));
    EXPECT_EQ(RunIn(formula), "one");
    QDLinkHotspot withText(link, QDString("follow"));
    EXPECT_EQ(RunIn(withText), "follow");
    QDLinkHotspot withPicture(link, NewGraphic());
    EXPECT_EQ(ChildTypes(withPicture), std::vector<int>{QDRTTYPE_GRAPHIC});

    // An empty handle takes a new hotspot around the link, showing a text of its own.
    QDLinkHotspot empty;
    ASSERT_EQ(empty.SetLink(link), 0u);
    EXPECT_EQ(RunIn(empty), "link hotspot");
    QDDatabaseLink got;
    ASSERT_EQ(empty.GetLink(&got), 0u);
    EXPECT_STREQ(got.GetDescription().GetBuf(), "d");
    // The hotspot's own link is not among its children and is reached through the body of the link
    // kind, hence the cast. The test on the body keeps a missing one from being dereferenced while
    // the two links are compared.
    EXPECT_NE(got.GetRTObjectBody(), empty.GetHotspotBody() ? static_cast<QDLinkHotspotBody*>(empty.GetHotspotBody())
                                                                    ->GetLinkRecord()
                                                                    .GetRTObjectBody()
                                                              : nullptr)
        << "a copy is handed out";
}

// A plain TEST, so the fixture's setup does not run. The expected status holds only while the
// library is not initialized in this process.
TEST(HotspotWithoutLibrary, TheConstructorsThatBuildContentsNeedTheLibraryFirst)
{
    // Texts need the library too: empty ones show which check comes first.
    EXPECT_EQ(Thrown([] { QDTextPopup made{QDString(), QDString()}; }), QDERR_NOT_INITIALIZED);
    // Braces are needed: with parentheses the line would declare a function taking two functions
    // instead of building a hotspot.
    EXPECT_EQ(Thrown([] { QDURLLink made{QDString(), QDString()}; }), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(Thrown([] { QDLinkHotspot made{QDDatabaseLink(), QDString()}; }), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(Thrown([] { QDLinkHotspot made{QDDatabaseLink()}; }), QDERR_NOT_INITIALIZED);
}

TEST_F(HotspotKindTest, TheBorderLivesInTwoFlagBits)
{
    const QDDatabaseLink link = LoadLink();
    QDLinkHotspot hotspot(link);
    ASSERT_EQ(hotspot.SetShowBorder(1), 0u);
    // The two bits are 4 for a border and 8 for none, and setting one clears the other: 5 is 1 + 4
    // and 9 is 1 + 8.
    EXPECT_EQ(Fixed(hotspot).Flags, 5u);
    EXPECT_EQ(hotspot.GetShowBorder(), 1);
    ASSERT_EQ(hotspot.SetShowBorder(0), 0u);
    EXPECT_EQ(Fixed(hotspot).Flags, 9u);
    EXPECT_EQ(hotspot.GetShowBorder(), 0);
    QDURLLink url(QDString("u"));
    EXPECT_EQ(url.GetShowBorder(), 0);
    ASSERT_EQ(url.SetShowBorder(1), 0u);
    // Only the low digit moves from 9 to 5; the other flags of a URL link are kept.
    EXPECT_EQ(Fixed(url).Flags, 0x10011005u);
    EXPECT_EQ(Fixed(url).Length, 14) << "the lengths stay";

    // Without a body the border always throws; the other operations return.
    ASSERT_FALSE(QDGetThrowAllErrors());
    QDHotspot none;
    EXPECT_EQ(Thrown([&] { none.GetShowBorder(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { return none.SetShowBorder(1); }), QDERR_NO_BODY);
    EXPECT_EQ(none.SetValue(QDString("x"), 0), QDERR_NO_BODY);
    QDRichText out;
    EXPECT_EQ(none.GetRichText(&out), QDERR_NO_BODY);
    EXPECT_EQ(QDTextPopup().SetPopupText(QDString("x")), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([] { QDTextPopup().GetPopupText(); }), QDERR_NO_BODY);
    EXPECT_EQ(QDLinkHotspot().GetLink(nullptr), QDERR_NO_BODY);
}

TEST_F(HotspotKindTest, TheContentsAreReplacedAndHandedOutWithoutTheBracket)
{
    Load(Records().Raw(RefRecord(1)).Text("abcdef"));
    QDTextPopup popup(QDString("tip"), NewGraphic());
    ASSERT_EQ(popup.SetValue(QDString("words"), 0), 0u);
    EXPECT_EQ(ChildTypes(popup), std::vector<int>{QDRTTYPE_STYLIZED_TEXT}) << "the graphic went";
    EXPECT_EQ(RunIn(popup), "words");
    EXPECT_EQ(popup.SetValue(QDString(), 0), QDERR_NULL_POINTER);
    ASSERT_EQ(popup.SetValue(NewGraphic()), 0u);
    EXPECT_EQ(ChildTypes(popup), std::vector<int>{QDRTTYPE_GRAPHIC});

    QDTextPopup bare(QDString("tip"));
    QDRichText out;
    EXPECT_EQ(bare.GetRichText(&out), QDERR_CORRUPT);
    // The pointer is checked before the contents, as this hotspot would otherwise give
    // QDERR_CORRUPT again.
    EXPECT_EQ(bare.GetRichText(static_cast<QDRichText*>(nullptr)), QDERR_NULL_POINTER);
    ASSERT_EQ(bare.SetValue(QDString("only"), 0), 0u);
    EXPECT_EQ(RunIn(bare), "only");

    // A pop-up made around part of the rich text gives that part back, not the pop-up.
    QDRTCursor start = At(1, 2), end = At(1, 4, 1);
    // The cursors span characters 2 to 4 of "abcdef", counted from 1, with the last one included
    // by the 1 in the end cursor; that is the "bcd" expected below.
    QDTextPopup wrapped;
    ASSERT_EQ(Top()->CreateTextPopup(QDString("tip"), &start, &end, &wrapped), 0u);
    QDRichText contents;
    ASSERT_EQ(wrapped.GetRichText(&contents), 0u);
    QDRTObject inside;
    QDRTContainerBody* copyTop = contents.GetRichTextBody()->GetRTContainer()->GetRTContainerBody();
    EXPECT_EQ(copyTop->FindFirst(QDRTTYPE_HOTSPOT, inside), QDWARN_NOT_FOUND);
    QDString text("");
    ASSERT_EQ(copyTop->GetText(&text), 0u);
    EXPECT_STREQ(text.GetBuf(), "bcd");
}

TEST_F(HotspotKindTest, AStoredBeginOfTheOlderSignatureIsKeptButItsValueIsRefused)
{
    // The three hotspots are a pop-up, a formula pop-up and a URL link, each opened with 0xFFA9.
    // The first is closed by 0xAE, which is not the usual partner, and must not be corrected when
    // the field is written.
    const std::string records = Records().Raw(RefRecord(1)).Text("a")
                                    .Raw(Begin(1, 0x00010005, std::string("tip\0", 4), 0xFFA9)).Text("b").Raw(End(0xAE))
                                    .Raw(Begin(1, 0x00010015, "\x01\x02", 0xFFA9)).Text("c").Raw(End(0xAA))
                                    .Raw(Begin(11, 0x10011009, std::string("u\0", 2), 0xFFA9)).Text("d").Raw(End(0xAA))
                                    .bytes;
    Records stored;
    stored.Raw(records);
    Load(stored);
    // The kind is still recognized under this signature, so the typed handles can be made; only
    // the stored value is out of reach. Reading the text throws because it returns the string,
    // while setting it returns the status.
    QDTextPopup popup(First(QDRTTYPE_TEXT_POPUP));
    EXPECT_EQ(Thrown([&] { popup.GetPopupText(); }), QDERR_CONVERSION);
    EXPECT_EQ(popup.SetPopupText(QDString("new")), QDERR_CONVERSION);
    QDFormulaPopup formula(First(QDRTTYPE_FORMULA_POPUP));
    QDFormula out;
    EXPECT_EQ(formula.GetFormula(&out), QDERR_CONVERSION);
    EXPECT_EQ(formula.SetFormula(QDFormula(QDString("1"))), QDERR_CONVERSION);
    QDURLLink url(First(QDRTTYPE_URL_LINK));
    EXPECT_EQ(url.SetURL(QDString("v")), QDERR_CONVERSION);
    EXPECT_EQ(Rewritten(), records) << "both signatures of each pair are written back as read";
}

TEST_F(HotspotKindTest, AValueWithoutAZeroIsReadWhole)
{
    // The data is first "all" with no zero, then nothing, then two bytes whose data length, at
    // offset 10, is overwritten with 9. That last record is 14 bytes long, so 12 + 9 = 21 reaches
    // past its end.
    Load(Records().Raw(RefRecord(1)).Raw(Begin(1, 0x00010005, "all", 0xFFAD)).Text("a").Raw(End())
             .Raw(Begin(1, 0x00010005, "", 0xFFAD)).Text("b").Raw(End())
             .Raw(Begin(1, 0x00010005, Le16(0), 0xFFAD).replace(10, 2, Le16(9))).Text("c").Raw(End()));
    QDRTObject first = First(QDRTTYPE_TEXT_POPUP), second, third;
    ASSERT_EQ(Top()->FindNext(first, QDRTTYPE_TEXT_POPUP, second), 0u);
    ASSERT_EQ(Top()->FindNext(second, QDRTTYPE_TEXT_POPUP, third), 0u);
    EXPECT_STREQ(QDTextPopup(first).GetPopupText().GetBuf(), "all");
    EXPECT_STREQ(QDTextPopup(second).GetPopupText().GetBuf(), "");
    EXPECT_EQ(Thrown([&] { QDTextPopup(third).GetPopupText(); }), QDERR_RICH_TEXT_OBJECT_INVALID)
        << "a data length past the record";
}

TEST_F(HotspotKindTest, AStoredLinkHotspotTakesItsOwnTextRecordAndLinkAsMembers)
{
    // ownText tells whether a run in front of the link is taken as the hotspot's own text, and
    // children lists only what is left as contents.
    struct Case {
        const char* name;
        Records records;
        bool ownText;
        std::vector<int> children;
    };
    // The description and the flag 0x00010000 stored here both differ from what the loaded hotspot
    // holds, so the test can see that the begin record takes its text from the link.
    const std::string begin = Begin(11, 0x00010005, std::string("old description\0", 16), 0xFFAD);
    // A text run that opens the hotspot becomes its own text. If the link comes first there is
    // none, and the text after it is contents. Of two links the first is taken as the member and
    // the second stays a child.
    const Case cases[] = {
        {"text, link, text", Records().Raw(RefRecord(1)).Raw(begin).Text("own").Link(1).Text("shown").Raw(End()), true,
         {QDRTTYPE_STYLIZED_TEXT}},
        {"link, text", Records().Raw(RefRecord(1)).Raw(begin).Link(1).Text("shown").Raw(End()), false,
         {QDRTTYPE_STYLIZED_TEXT}},
        {"link, link, text", Records().Raw(RefRecord(1)).Raw(begin).Link(1).Link(2).Text("shown").Raw(End()), false,
         {QDRTTYPE_DATABASE_LINK, QDRTTYPE_STYLIZED_TEXT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.records);
        QDLinkHotspot hotspot(First(QDRTTYPE_LINK_HOTSPOT));
        auto* body = static_cast<QDLinkHotspotBody*>(hotspot.GetHotspotBody());
        EXPECT_EQ(body->GetTextRecord().IsNull(), !c.ownText);
        ASSERT_FALSE(body->GetLinkRecord().IsNull());
        EXPECT_EQ(ChildTypes(hotspot), c.children);
        EXPECT_EQ(RunIn(hotspot), "shown");
        QDRTObject found;
        EXPECT_EQ(body->FindFirst(QDRTTYPE_LINK, found), c.children.size() > 1 ? 0u : QDWARN_NOT_FOUND)
            << "no search meets the hotspot's own link";
        // The begin record now repeats the link's description, and its unused flag is gone.
        const std::string expectedBegin = Begin(11, 5, std::string("d\0", 2), 0xFFAD);
        EXPECT_EQ(Record(body), expectedBegin);
        // Written back: begin, own text, link, contents, end.
        std::string expected = c.records.bytes;
        // Only the begin record changes; the bytes after it must come back in their stored order,
        // although the own text and the link are members and not children.
        expected.replace(expected.find(begin), begin.size(), expectedBegin);
        EXPECT_EQ(Rewritten(), expected);
        SaveAndReload();
        EXPECT_EQ(Rewritten(), expected);
    }
}

TEST_F(HotspotKindTest, ADescriptionTheBeginRecordCannotHoldIsRefusedBeforeAnythingIsWritten)
{
    const QDDatabaseLink link = LoadLink();
    QDLinkHotspot hotspot(link);
    auto* body = static_cast<QDLinkHotspotBody*>(hotspot.GetHotspotBody());
    const std::string before = Record(body);
    // 12 + 65523 + the zero passes 65535; 12 + 65522 + the zero is 65535, which padded to even
    // passes what the record's memory can hold.
    for (DWORD n : {65523u, 65522u}) {
        const std::string huge(n, 'd');
        EXPECT_EQ(body->SetLinkDescription(QDString(huge.data(), n)), QDERR_OUT_OF_RANGE) << n;
        EXPECT_EQ(Record(body), before);
    }
    const std::string fits(65521, 'd');
    ASSERT_EQ(body->SetLinkDescription(QDString(fits.data(), (DWORD)fits.size())), 0u);
    // 12 + 65521 + the zero is 65534, or 0xFFFE, the largest even length that fits in 16 bits, so
    // no padding byte is needed.
    EXPECT_EQ(Fixed(hotspot).Length, 0xFFFE);
    EXPECT_EQ(Fixed(hotspot).DataLength, 65522);
}

TEST_F(HotspotKindTest, ACopyOwnsExactlyTheSourcesMembers)
{
    const QDDatabaseLink link = LoadLink();
    Load(Records().Raw(RefRecord(1)).Raw(Begin(11, 5, "", 0xFFAD)).Text("shown").Raw(End()).Text("x").Link(2));
    // A stored hotspot with neither its own text nor a link (this one's text is its own) copied
    // into one that has both: the copy ends with neither.
    QDRTObject stored = First(QDRTTYPE_LINK_HOTSPOT);
    auto* storedBody = static_cast<QDLinkHotspotBody*>(stored.GetRTObjectBody());
    // With no link in it, the hotspot takes its opening run as its own text, so that run must be
    // released before the source has neither member.
    ASSERT_FALSE(storedBody->GetTextRecord().IsNull());
    QDStylizedText dropped = storedBody->ReleaseTextRecord();
    ASSERT_TRUE(storedBody->GetLinkRecord().IsNull());
    QDLinkHotspot target(link, QDString("target"));
    auto* targetBody = static_cast<QDLinkHotspotBody*>(target.GetHotspotBody());
    ASSERT_EQ(targetBody->CopyRTObject(storedBody, QDRTCOPYOPTIONS_DEEP), 0u);
    // The target had a link of its own before the copy. If copying only added the source's
    // members, that link would stay and be written out with the target.
    EXPECT_TRUE(targetBody->GetTextRecord().IsNull());
    EXPECT_TRUE(targetBody->GetLinkRecord().IsNull());
    EXPECT_EQ(Record(targetBody), Record(storedBody));
    EXPECT_EQ(ChildTypes(target), ChildTypes(stored));

    // A deep copy: changing the copy's link leaves the source's alone.
    QDLinkHotspot source(link, QDString("source"));
    QDLinkHotspot copy;
    ASSERT_EQ(copy.Copy(source), 0u);
    auto* copied = static_cast<QDLinkHotspotBody*>(copy.GetHotspotBody());
    auto* original = static_cast<QDLinkHotspotBody*>(source.GetHotspotBody());
    ASSERT_FALSE(copied->GetLinkRecord().IsNull());
    // Each member needs a body of its own, the end record too. With a shared body, a change made
    // through one hotspot would show in the other.
    EXPECT_NE(copied->GetLinkRecord().GetRTObjectBody(), original->GetLinkRecord().GetRTObjectBody());
    EXPECT_NE(copied->GetTextRecord().GetRTObjectBody(), original->GetTextRecord().GetRTObjectBody());
    EXPECT_NE(copied->GetHotspotEnd().GetRTObjectBody(), original->GetHotspotEnd().GetRTObjectBody());
    QDDatabaseLink changed(copied->GetLinkRecord());
    ASSERT_EQ(changed.SetDescription(QDString("changed")), 0u);
    EXPECT_STREQ(QDDatabaseLink(original->GetLinkRecord()).GetDescription().GetBuf(), "d");

    // Kinds do not mix, and the usual refusals come first.
    QDTextPopup popup(QDString("tip"));
    QDURLLink url(QDString("u"));
    EXPECT_EQ(url.GetHotspotBody()->CopyRTObject(popup.GetRTObjectBody(), QDRTCOPYOPTIONS_DEEP),
              QDERR_INAPPROPRIATE_FUNCTION);
    EXPECT_EQ(url.GetHotspotBody()->CopyRTObject(nullptr, QDRTCOPYOPTIONS_DEEP), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(url.GetHotspotBody()->CopyRTObject(url.GetRTObjectBody(), QDRTCOPYOPTIONS_DEEP), QDERR_INVALID_PARAMETER);
    QDURLLink copiedURL;
    ASSERT_EQ(copiedURL.Copy(url), 0u);
    EXPECT_STREQ(copiedURL.GetURL().GetBuf(), "u");
    // The typed constructor checks the kind, so a pop-up cannot be wrapped as a URL link and have
    // its text read as a URL.
    EXPECT_EQ(Thrown([&] { QDURLLink wrong(popup); }), QDERR_CONVERSION);
}

/* The child: open the note the parent saved, read every hotspot's value and save the field again
 * in full. */
TEST(HotspotProcess, ParsesAndRewritesTheHotspotsOfTheParent)
{
    // The two names are the parent's prefix QD_HOTSPOT_CHILD with _DIR and _ID added, so they must
    // change together with the call at the end of the next test.
    InParentField("QD_HOTSPOT_CHILD_DIR", "QD_HOTSPOT_CHILD_ID", [](QDNote& note, QDRichText& text) {
        QDRTCursor cursor;
        ASSERT_EQ(text.GetCursor(&cursor), 0u);
        QDRTContainerBody* top = text.GetRichTextBody()->GetRTContainer()->GetRTContainerBody();
        QDRTObject found;
        // The field also holds a pop-up of the older signature, whose text cannot be read. The new
        // one stands before it, and the search must meet it first.
        ASSERT_EQ(top->FindFirst(QDRTTYPE_TEXT_POPUP, found), 0u);
        EXPECT_STREQ(QDTextPopup(found).GetPopupText().GetBuf(), "a longer pop-up text");
        ASSERT_EQ(top->FindFirst(QDRTTYPE_URL_LINK, found), 0u);
        EXPECT_STREQ(QDURLLink(found).GetURL().GetBuf(), "http://example.invalid/page");
        ASSERT_EQ(top->FindFirst(QDRTTYPE_FORMULA_POPUP, found), 0u);
        QDFormula formula;
        ASSERT_EQ(QDFormulaPopup(found).GetFormula(&formula), 0u);
        // The expected code is compiled again in this process and compared byte by byte, with the
        // length given because compiled code may contain zeros.
        EXPECT_EQ(std::string(formula.GetCode(), formula.GetCodeLength()),
                  std::string(QDFormula(QDString("@UserName")).GetCode(), QDFormula(QDString("@UserName")).GetCodeLength()));
        ASSERT_EQ(top->FindFirst(QDRTTYPE_LINK_HOTSPOT, found), 0u);
        QDDatabaseLink link;
        ASSERT_EQ(QDLinkHotspot(found).GetLink(&link), 0u);
        EXPECT_STREQ(link.GetDescription().GetBuf(), "d");
        EXPECT_EQ(QDLinkHotspot(found).GetShowBorder(), 0);
        // The rich text goes into the Body field before the note is saved, so that the note is
        // stored with the rewritten field.
        ASSERT_EQ(text.Save("Body"), 0u);
        ASSERT_EQ(note.Save(), 0u);
    });
}

TEST_F(HotspotKindTest, AnotherProcessWritesEveryKindBackByteForByte)
{
    // Made here: a pop-up, a URL link, a formula pop-up and a link hotspot, each around text; kept
    // as stored: a pop-up of the older signature closed by the newer end.
    Load(Records().Raw(RefRecord(1)).Text("one two three four five").Link(1)
             .Raw(Begin(1, 0x00010005, std::string("old\0", 4), 0xFFA9)).Text("kept").Raw(End(0xAE)));
    QDDatabaseLink link;
    ASSERT_EQ(link.Copy(First(QDRTTYPE_LINK)), 0u);
    QDRichText text(body);
    // Each new hotspot goes around characters of the field's first run.
    auto range = [&](DWORD from, DWORD to) {
        // The first run is looked up again for each hotspot, because putting one around part of
        // the text changes the tree and an earlier run or offset may no longer fit. The start
        // cursor has 0 and the end cursor 1, which includes the last character, so 1 and 3 cover
        // three characters.
        QDRTObject first;
        EXPECT_EQ(Top()->FindFirst(QDRTTYPE_STYLIZED_TEXT, first), 0u);
        auto* run = static_cast<QDStylizedTextBody*>(first.GetRTObjectBody());
        return std::make_pair(QDRTCursor(run, from, 0), QDRTCursor(run, to, 1));
    };
    {
        auto [start, end] = range(1, 3);
        QDTextPopup popup;
        ASSERT_EQ(text.CreateTextPopup(QDString("tip"), &start, &end, &popup), 0u);
        // The text is made longer after the pop-up is in the field, so its record has to grow
        // there and the child must read the new length.
        ASSERT_EQ(popup.SetPopupText(QDString("a longer pop-up text")), 0u);
    }
    {
        auto [start, end] = range(1, 3);
        QDURLLink url;
        ASSERT_EQ(text.CreateURLLink(QDString("http://example.invalid/page"), &start, &end, &url), 0u);
    }
    {
        auto [start, end] = range(1, 4);
        QDFormulaPopup formula;
        ASSERT_EQ(text.CreateFormulaPopup(QDFormula(QDString("@UserName")), &start, &end, &formula), 0u);
    }
    {
        auto [start, end] = range(1, 4);
        QDLinkHotspot hotspot;
        ASSERT_EQ(text.CreateLinkHotspot(link, &start, &end, &hotspot), 0u);
        ASSERT_EQ(hotspot.SetShowBorder(0), 0u);
    }
    // The child runs the test named in this string, so renaming HotspotProcess or its test means
    // changing it here too.
    RewrittenByChild(text, "HotspotProcess.ParsesAndRewritesTheHotspotsOfTheParent", "QD_HOTSPOT_CHILD");
}

}  // namespace
}  // namespace qdtest
