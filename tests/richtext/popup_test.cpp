/*
 * popup_test.cpp: text pop-ups, formula pop-ups and URL links keep their value in the data of
 * their begin record: it reads back as set, survives a save, and a value the record cannot hold
 * is refused before anything is written.
 */
#include <functional>

#include "pcrtext.h"
#include "qdhotspt.h"
#include "qdrtext.h"
#include "rtedit.h"

namespace qdtest {
namespace {

// Adds one helper to the shared edit fixture. Loading, saving and raw record access come from
// RichTextEditTest.
class PopupTest : public RichTextEditTest {
protected:
    // Takes the text of the first styled run inside the hotspot, so the displayed words can be
    // checked apart from the value in the begin record. A hotspot with no run gives "", which
    // makes a comparison with "shown" fail instead of reading through an empty handle.
    static std::string Contents(const QDHotspot& hotspot)
    {
        QDRTObject run;
        if (hotspot.GetRTBaseContainerBody()->FindFirst(QDRTTYPE_STYLIZED_TEXT, run) != 0)
            return "";
        QDString text("");
        EXPECT_EQ(run.GetRTObjectBody()->GetText(&text), 0u);
        return text.GetBuf();
    }
};

TEST_F(PopupTest, TextValuesReadBackAsSetAndTheirRecordsCarryThemWithAZero)
{
    struct Case {
        const char* name;
        QDHotspot made;
        // Both functions build a new typed handle from the plain QDHotspot on each call. A value
        // set through one handle and read through another therefore has to live in the shared
        // body, not in the handle.
        std::function<QDString(const QDHotspot&)> get;
        std::function<QDRESULT(QDHotspot&, const QDString&)> set;
        WORD type;
        DWORD flags;
    };
    Case cases[] = {
        {"text pop-up", QDTextPopup(QDString("first"), QDString("shown")),
         [](const QDHotspot& h) { return QDTextPopup(h).GetPopupText(); },
         [](QDHotspot& h, const QDString& v) { QDTextPopup p(h); return p.SetPopupText(v); }, 1, 0x00010005u},
        {"URL link", QDURLLink(QDString("first"), QDString("shown")),
         [](const QDHotspot& h) { return QDURLLink(h).GetURL(); },
         [](QDHotspot& h, const QDString& v) { QDURLLink l(h); return l.SetURL(v); }, HOTSPOTREC_TYPE_DOCLINK,
         0x10011009u},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.get(c.made).GetBuf(), "first");
        EXPECT_EQ(Contents(c.made), "shown");
        ASSERT_EQ(c.set(c.made, QDString("a longer value")), 0u);
        EXPECT_STREQ(c.get(c.made).GetBuf(), "a longer value");
        std::string record = Record(c.made.GetRTObjectBody());
        // The begin record is 12 bytes of fixed part followed by its data: 14 characters plus the
        // zero give 15, so 27 in total. The odd size shows that no padding byte is counted.
        ASSERT_EQ(record.size(), 12u + 15u);
        EXPECT_EQ(record.substr(12), std::string("a longer value", 15)) << "the zero is counted";
        CDHOTSPOTBEGIN begin{};
        ASSERT_EQ(c.made.GetRTObjectBody()->ReadODS(ODS_CDHOTSPOTBEGIN, &begin, 0), 0u);
        EXPECT_EQ(begin.Type, c.type);
        EXPECT_EQ(begin.Flags, c.flags);
        EXPECT_EQ(begin.DataLength, 15);
        // Going from 14 characters to 1 checks that the record shrinks too and leaves no tail of
        // the longer value.
        ASSERT_EQ(c.set(c.made, QDString("s")), 0u);
        EXPECT_STREQ(c.get(c.made).GetBuf(), "s");
        // Refusals leave the record as it was.
        record = Record(c.made.GetRTObjectBody());
        EXPECT_EQ(c.set(c.made, QDString()), QDERR_NULL_POINTER);
        const std::string huge(65523, 'u');  // 12 + 65523 + the zero passes 65535
        EXPECT_EQ(c.set(c.made, QDString(huge.data(), (DWORD)huge.size())), QDERR_OUT_OF_RANGE);
        EXPECT_TRUE(Record(c.made.GetRTObjectBody()) == record);
        // A record of 65535 bytes would take 65536 once padded to even: refused, never thrown.
        const std::string odd(65522, 'u');
        EXPECT_EQ(c.set(c.made, QDString(odd.data(), (DWORD)odd.size())), QDERR_OUT_OF_RANGE);
        EXPECT_TRUE(Record(c.made.GetRTObjectBody()) == record);
        const std::string fits(65521, 'u');
        // The largest value accepted: 12 + 65521 + 1 = 65534, which is even and needs no padding.
        EXPECT_EQ(c.set(c.made, QDString(fits.data(), (DWORD)fits.size())), 0u);
        EXPECT_EQ(Record(c.made.GetRTObjectBody()).size(), 65534u);
    }
}

TEST_F(PopupTest, AFormulaPopupGivesBackTheCompiledCodeItHolds)
{
    QDFormula first(QDString("@UserName"));
    QDFormulaPopup popup(first, QDString("who"));
    EXPECT_EQ(Contents(popup), "who");
    QDFormula back;
    ASSERT_EQ(popup.GetFormula(&back), 0u);
    // Compiled code is compared by pointer and length, so a zero byte inside it does not cut the
    // comparison short.
    EXPECT_EQ(std::string(back.GetCode(), back.GetCodeLength()), std::string(first.GetCode(), first.GetCodeLength()));
    QDFormula second(QDString("1 + 2 + 3"));
    ASSERT_EQ(popup.SetFormula(second), 0u);
    ASSERT_EQ(popup.GetFormula(&back), 0u);
    EXPECT_EQ(std::string(back.GetCode(), back.GetCodeLength()), std::string(second.GetCode(), second.GetCodeLength()));
    const std::string record = Record(popup.GetRTObjectBody());
    // A formula without a body and a null result pointer are both refused with the same code, and
    // the record stays byte for byte as it was.
    EXPECT_EQ(popup.SetFormula(QDFormula()), QDERR_NULL_POINTER);
    EXPECT_EQ(popup.GetFormula(nullptr), QDERR_NULL_POINTER);
    EXPECT_EQ(Record(popup.GetRTObjectBody()), record);
    // Here the pop-up itself has no body, which is told apart from a bad argument by its own code.
    QDFormulaPopup none;
    EXPECT_EQ(none.GetFormula(&back), QDERR_NO_BODY);
}

TEST_F(PopupTest, ValuesSetInRichTextAreSavedAndReadBack)
{
    Load(Records().Raw(RefRecord(1)).Text("abcdef"));
    QDRTCursor start = At(1, 1);
    QDRTCursor end = At(1, 3);
    QDTextPopup popup;
    ASSERT_EQ(Top()->CreateTextPopup(QDString("old"), &start, &end, &popup), 0u);
    // The value is replaced by a longer one after the pop-up is already in the tree, so the save
    // has to write the grown record and not the one first created.
    ASSERT_EQ(popup.SetPopupText(QDString("the new pop-up text")), 0u);
    SaveAndReload();
    // Looked up again by type, because the tree was rebuilt by the reload and the earlier handle
    // does not belong to it.
    QDTextPopup read(First(QDRTTYPE_TEXT_POPUP));
    EXPECT_STREQ(read.GetPopupText().GetBuf(), "the new pop-up text");
    // The pop-up's value sits in record data, not in a run, so it adds nothing to the item's plain
    // text.
    EXPECT_EQ(PlainText(), "abcdef");
}

}  // namespace
}  // namespace qdtest
