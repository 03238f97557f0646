/*
 * button_test.cpp: buttons made by the library: the label, its font, the width in each unit and
 * the wrapping live in the button record; the kind of action can be switched and the member
 * records follow it; what a record cannot hold is refused before anything changes; a copy takes
 * exactly its source's records; and another process writes made buttons back byte for byte.
 */
#include <functional>

#include "pcrtext.h"
#include "qdrtactn.h"
#include "qdrtext.h"
#include "qdsession.h"
#include "parentnote.h"
#include "rtedit.h"

namespace qdtest {
namespace {

// Helpers that read a button back from its parts: the button record as raw bytes, the begin record
// as a structure and the types of the member records. Comparing whole byte strings makes a stray
// change to any field of a record show up, not only to the one under test.
class ButtonTest : public RichTextEditTest {
protected:
    // Label, width, wrapping and font sit in a member of the button's body, not in the button's
    // own record, which Own reads. A button without that member fails the test and yields an empty
    // string, which must not go on to WidthOf: that needs at least 8 bytes.
    static std::string ButtonRecord(const QDButton& button)
    {
        QDRTObject record = button.GetButtonBody()->GetMember(QDRTTYPE_BUTTON_RECORD);
        EXPECT_FALSE(record.IsNull());
        return record.IsNull() ? std::string() : Record(record.GetRTObjectBody());
    }
    // The width is in bytes 6 and 7, low byte first: 40 0B in a new record gives 0x0B40, 2880
    // twips. The casts to BYTE keep a char above 0x7F from being extended as a negative number
    // into the upper bits.
    static WORD WidthOf(const std::string& record) { return (WORD)((BYTE)record[6] | ((BYTE)record[7] << 8)); }
    // The types come in stored order, so comparing the list checks the order of the members too,
    // and one left over or added twice makes the lists differ.
    static std::vector<int> Members(const QDButton& button)
    {
        std::vector<int> types;
        for (const QDRTObject& member : button.GetButtonBody()->GetMembers())
            types.push_back(member.GetType());
        return types;
    }
    static CDHOTSPOTBEGIN Own(const QDButton& button)
    {
        // Zeroed first, so a failed read leaves no stray values to compare. The tests read both
        // kinds of begin record through this one structure and tell them apart by Signature.
        CDHOTSPOTBEGIN begin{};
        EXPECT_EQ(button.GetRTObjectBody()->ReadODS(ODS_CDHOTSPOTBEGIN, &begin, 0), 0u);
        return begin;
    }
    /* Every button of the field, in order. */
    std::vector<QDButton> Buttons() const
    {
        std::vector<QDButton> found;
        QDRTObject child;
        // Only the direct children of the field are walked; a button inside another container
        // would not be found.
        Top()->GetFirstChild(&child);
        while (!child.IsNull()) {
            if (child.IsType(QDRTTYPE_BUTTON))
                found.emplace_back(child);
            // A fresh null handle each round: the walk ends when there is no further sibling to
            // put into it.
            QDRTObject next;
            child.GetNextSibling(&next);
            child = next;
        }
        return found;
    }
};

TEST_F(ButtonTest, ANewButtonRecordHoldsTheLabelAndTheWidthReadsInEachUnit)
{
    QDButton button(QDString("OK"), QDFormula(QDString("1 + 1")));
    // The length is given because the zero bytes would otherwise end the string. It is also the
    // value of the length field: 16 fixed bytes and 2 of label make 18, 0x12.
    const std::string expected{"\xAB\xFF\x12\x00\x00\x00\x40\x0B\x00\x00\x05\x00\x01\x00\x00\x0A" "OK", 18};
    EXPECT_EQ(ButtonRecord(button), expected);
    CDHOTSPOTBEGIN own = Own(button);
    EXPECT_EQ(own.Signature, SIG_CDHOTSPOTBEGIN);
    EXPECT_EQ(own.Flags, 0x10010009u);
    EXPECT_EQ(Members(button), std::vector<int>{QDRTTYPE_BUTTON_RECORD}) << "a formula button has no fallback";
    EXPECT_STREQ(button.GetLabel().GetBuf(), "OK");
    EXPECT_TRUE(button.GetWrapText());
    EXPECT_EQ(button.GetLabelFontStyle().GetFontID(), QDFONTID_DEFAULT);
    // One stored width, 2880 twips, read three ways: 2880 / 1440 is 2 inches, and 2 * 2.54 is 5.08
    // centimeters.
    const struct {
        QDUNITS units;
        double width;
    } cases[] = {{QDUNITS_INCHES, 2.0}, {QDUNITS_CENTIMETERS, 5.08}, {QDUNITS_TWIPS, 2880.0}};
    for (const auto& c : cases) {
        // No width is set in this loop, so choosing a unit changes only the number GetWidth gives,
        // not the width itself.
        ASSERT_EQ(button.SetUnits(c.units), 0u);
        EXPECT_EQ(button.GetUnits(), c.units);
        EXPECT_DOUBLE_EQ(button.GetWidth(), c.width) << int(c.units);
    }
    EXPECT_EQ(button.SetUnits(QDUNITS_TWIPS), 0u) << "the units it has";
    ASSERT_EQ(button.SetUnits(QDUNITS_DEFAULT), 0u);
    EXPECT_NE(button.GetUnits(), QDUNITS_DEFAULT) << "the default is resolved when set";
}

TEST_F(ButtonTest, WidthsAreTruncatedToTwipsAndOnesTheFieldCannotHoldAreRefused)
{
    // The fraction of a twip is cut off, not rounded: 0.7 has no exact binary form, so 0.7 * 1440
    // comes out just below 1008 and is stored as 1007. At the upper end 46 inches would be 66240
    // twips, more than the 65535 the field can hold.
    const struct {
        QDUNITS units;
        double width;
        QDRESULT status;
        WORD twips;  // what the record holds afterwards
    } cases[] = {
        {QDUNITS_INCHES, 0.7, 0, 1007},
        {QDUNITS_CENTIMETERS, 2.54, 0, 1440},
        {QDUNITS_TWIPS, 1.0, 0, 1},
        {QDUNITS_TWIPS, 65535.0, 0, 65535},
        {QDUNITS_TWIPS, -1.0, QDERR_INVALID_PARAMETER, 2880},
        // Above the 16-bit field: refused, never stored modulo 65536.
        {QDUNITS_TWIPS, 65536.0, QDERR_INVALID_PARAMETER, 2880},
        {QDUNITS_INCHES, 46.0, QDERR_INVALID_PARAMETER, 2880},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // A new button for each row, so a refused width must leave the 2880 twips that the
        // constructor put there, and no row sees the width of the one before.
        QDButton button(QDString("Go"), QDFormula(QDString("1")));
        // The unit has to be set before the width, since SetWidth takes its number in the button's
        // current unit.
        ASSERT_EQ(button.SetUnits(c.units), 0u);
        const std::string before = ButtonRecord(button);
        EXPECT_EQ(button.SetWidth(c.width), c.status);
        EXPECT_EQ(WidthOf(ButtonRecord(button)), c.twips);
        if (c.status) {
            EXPECT_EQ(ButtonRecord(button), before) << "nothing changes";
        }
    }
}

TEST_F(ButtonTest, WrappingIsOnOnlyForOne)
{
    QDButton button(QDString("Go"), QDFormula(QDString("1")));
    // A new button wraps, and the values alternate between on and off, so each row has to change
    // the state the previous one left. 2 and -1 turn wrapping off: the argument is compared with 1
    // and not taken as a truth value.
    const struct {
        int wrap;
        int expected;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {1, 1}, {-1, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(button.SetWrapText(c.wrap), 0u);
        EXPECT_EQ(button.GetWrapText() != 0, c.expected != 0) << c.wrap;
        // The bit with value 2 in byte 4 has the inverse meaning: it is set when the label does
        // not wrap. That is why a new record can have zero flags and still wrap.
        EXPECT_EQ(((BYTE)ButtonRecord(button)[4] & 2) == 0, c.expected != 0) << c.wrap;
    }
}

TEST_F(ButtonTest, LabelsAreCheckedAgainstTheRecordBeforeAnythingIsWritten)
{
    QDButton button(QDString("Go"), QDFormula(QDString("1")));
    const std::string before = ButtonRecord(button);
    // An empty label is refused like a missing one, with the status for a null pointer.
    EXPECT_EQ(button.SetLabel(QDString("")), QDERR_NULL_POINTER);
    // 16 + 65520 bytes passes the 16-bit length: the label would wrap to a short record.
    const std::string huge(65520, 'x');
    // 16 + 65520 is 65536, one more than a 16-bit length can count, so it would be stored as 0.
    EXPECT_EQ(button.SetLabel(QDString(huge.data(), (DWORD)huge.size())), QDERR_OUT_OF_RANGE);
    EXPECT_TRUE(ButtonRecord(button) == before);
    // 16 + 65519 bytes fits the length field, but the record would take 65536 bytes padded to even.
    const std::string odd(65519, 'x');
    // One byte less gives 65535, which the length field could hold. The limit therefore lies in
    // the even storage size, and a check of the length field alone would let this label through.
    EXPECT_EQ(button.SetLabel(QDString(odd.data(), (DWORD)odd.size())), QDERR_OUT_OF_RANGE);
    EXPECT_TRUE(ButtonRecord(button) == before);
    // A constructor has no status to return, so it throws the one the setter gives. The formula
    // and the script constructor are both tried, as each takes a label.
    EXPECT_EQ(Thrown([&] { QDButton b(QDString(huge.data(), (DWORD)huge.size()), QDFormula(QDString("1"))); }),
              QDERR_OUT_OF_RANGE);
    QDOrvaneScript script(QDString("Sub Click\nEnd Sub"));
    EXPECT_EQ(Thrown([&] { QDButton b(QDString(huge.data(), (DWORD)huge.size()), script); }), QDERR_OUT_OF_RANGE);
    // An odd label gives an odd length field; the label reads back exactly.
    ASSERT_EQ(button.SetLabel(QDString("Odd")), 0u);
    // Of the 16 fixed bytes only the length changes, to 16 + 3 = 19 or 0x13; bytes 4 to 15, with
    // flags, width and font, are taken over from the earlier record.
    EXPECT_EQ(ButtonRecord(button), std::string("\xAB\xFF\x13\x00", 4) + before.substr(4, 12) + "Odd");
    EXPECT_STREQ(button.GetLabel().GetBuf(), "Odd");
    ASSERT_EQ(button.SetLabel(QDString("A longer label")), 0u);
    EXPECT_STREQ(button.GetLabel().GetBuf(), "A longer label");
    // Script source and object code that pass their records are refused before the kind changes.
    const std::string before2 = Record(button.GetRTObjectBody());
    // 65524 bytes would still fit a 16-bit count by themselves. The same bytes serve first as
    // script source and then as object code, so both limits are tried.
    const std::string longer(65524, 's');
    QDOrvaneScript longSource(QDString(longer.data(), (DWORD)longer.size()));
    EXPECT_EQ(button.SetOrvaneScript(longSource), QDERR_OUT_OF_RANGE);
    QDOrvaneScript longCode(QDString("Sub Click\nEnd Sub"), longer.data(), (DWORD)longer.size());
    EXPECT_EQ(button.SetOrvaneScript(longCode), QDERR_OUT_OF_RANGE);
    // The button must still be a formula button in full: kind, own record and member list. A
    // setter that dropped or added members before checking the sizes would fail here.
    EXPECT_EQ(button.GetActionType(), QDACTIONTYPE_FORMULA);
    EXPECT_TRUE(Record(button.GetRTObjectBody()) == before2);
    EXPECT_EQ(Members(button), std::vector<int>{QDRTTYPE_BUTTON_RECORD});
}

TEST_F(ButtonTest, LabelAndFontAreSavedAndReadBack)
{
    Load(Records().Raw(RefRecord(1)).Text("x"));
    QDRichText text(body);
    QDButton made;
    // The handle returned in made refers to the button in the field, so the setters below change
    // what SaveAndReload writes.
    ASSERT_EQ(text.CreateButton(QDString("Press me"), QDFormula(QDString("1")), nullptr, &made), 0u);
    QDFontStyle style = made.GetLabelFontStyle();
    ASSERT_EQ(style.SetPointSize(14), 0u);
    ASSERT_EQ(style.SetFaceID(4), 0u);
    // The changed style has to be handed back to the button; only this call is a request to store
    // it in the button's record.
    ASSERT_EQ(made.SetLabelFontStyle(style), 0u);
    ASSERT_EQ(made.SetLabel(QDString("Pressed")), 0u);
    // Twips must be chosen first. Taken as inches, 1000 would be 1440000 twips and SetWidth would
    // refuse it.
    ASSERT_EQ(made.SetUnits(QDUNITS_TWIPS), 0u);
    ASSERT_EQ(made.SetWidth(1000), 0u);
    ASSERT_EQ(made.SetWrapText(0), 0u);
    SaveAndReload();
    // The buttons are searched for again in the reloaded field, so the checks below read what was
    // parsed and not what the old handle holds.
    std::vector<QDButton> buttons = Buttons();
    ASSERT_EQ(buttons.size(), 1u);
    QDButton& button = buttons[0];
    EXPECT_STREQ(button.GetLabel().GetBuf(), "Pressed");
    EXPECT_EQ(button.GetLabelFontStyle().GetPointSize(), 14u);
    EXPECT_EQ(button.GetLabelFontStyle().GetFaceID(), 4);
    EXPECT_EQ(WidthOf(ButtonRecord(button)), 1000);
    EXPECT_FALSE(button.GetWrapText());
    QDFormula formula;
    ASSERT_EQ(button.GetFormula(&formula), 0u);
    QDFormula one(QDString("1"));
    // Compares compiled code with that of a freshly compiled "1". The lengths are passed because
    // code is binary and may contain zero bytes.
    EXPECT_EQ(std::string(formula.GetCode(), formula.GetCodeLength()), std::string(one.GetCode(), one.GetCodeLength()));
}

TEST_F(ButtonTest, SwitchingTheKindAddsAndDropsTheMemberRecords)
{
    QDButton button(QDString("Go"), QDFormula(QDString("1")));
    QDSimpleActions actions;
    ASSERT_EQ(actions.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)), 0u);
    // The script carries 4 bytes of object code besides its source, so a script object is expected
    // among the members.
    QDOrvaneScript script(QDString("Sub Click\nEnd Sub"), "CODE", 4);
    const struct {
        const char* name;
        // The setters capture the one button by reference and run in table order, each starting
        // from the state the row before left. The order is therefore part of the test: a script
        // set twice must not double its members, and a formula after a script must drop them.
        std::function<QDRESULT()> set;
        QDACTIONTYPE kind;
        WORD signature;
        DWORD flags;
        // A formula button has the button record alone, simple actions put a hotspot begin in
        // front of it, and a script puts a script object in front of both. The begin's signature
        // goes along: SIG_CDHOTSPOTBEGIN for a formula, SIG_CDV4HOTSPOTBEGIN for the other kinds.
        std::vector<int> members;
    } cases[] = {
        {"script", [&] { return button.SetOrvaneScript(script); }, QDACTIONTYPE_SCRIPT, SIG_CDV4HOTSPOTBEGIN,
         0x10010108u, {QDRTTYPE_SCRIPT_OBJECT, QDRTTYPE_HOTSPOT_BEGIN, QDRTTYPE_BUTTON_RECORD}},
        {"script again", [&] { return button.SetOrvaneScript(script); }, QDACTIONTYPE_SCRIPT, SIG_CDV4HOTSPOTBEGIN,
         0x10010108u, {QDRTTYPE_SCRIPT_OBJECT, QDRTTYPE_HOTSPOT_BEGIN, QDRTTYPE_BUTTON_RECORD}},
        {"simple actions", [&] { return button.SetSimpleActions(actions); }, QDACTIONTYPE_SIMPLE_ACTIONS,
         SIG_CDV4HOTSPOTBEGIN, 0x10010088u, {QDRTTYPE_HOTSPOT_BEGIN, QDRTTYPE_BUTTON_RECORD}},
        {"one action", [&] { return button.SetSimpleAction(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_8A)); },
         QDACTIONTYPE_SIMPLE_ACTIONS, SIG_CDV4HOTSPOTBEGIN, 0x10010088u,
         {QDRTTYPE_HOTSPOT_BEGIN, QDRTTYPE_BUTTON_RECORD}},
        {"formula", [&] { return button.SetFormula(QDFormula(QDString("2"))); }, QDACTIONTYPE_FORMULA,
         SIG_CDHOTSPOTBEGIN, 0x10010009u, {QDRTTYPE_BUTTON_RECORD}},
        {"script from formula", [&] { return button.SetOrvaneScript(script); }, QDACTIONTYPE_SCRIPT,
         SIG_CDV4HOTSPOTBEGIN, 0x10010108u, {QDRTTYPE_SCRIPT_OBJECT, QDRTTYPE_HOTSPOT_BEGIN, QDRTTYPE_BUTTON_RECORD}},
        {"formula from script", [&] { return button.SetFormula(QDFormula(QDString("3"))); }, QDACTIONTYPE_FORMULA,
         SIG_CDHOTSPOTBEGIN, 0x10010009u, {QDRTTYPE_BUTTON_RECORD}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.set(), 0u);
        EXPECT_EQ(button.GetActionType(), c.kind);
        CDHOTSPOTBEGIN own = Own(button);
        EXPECT_EQ(own.Signature, c.signature);
        EXPECT_EQ(own.Flags, c.flags);
        EXPECT_EQ(own.Type, 3);
        EXPECT_EQ(Members(button), c.members);
        // The label must survive each switch, as the button record stays while the members around
        // it come and go.
        EXPECT_STREQ(button.GetLabel().GetBuf(), "Go");
    }
    QDOrvaneScript back;
    // The last row left a formula, so the script is set once more before its object code can be
    // read back.
    ASSERT_EQ(button.SetOrvaneScript(script), 0u);
    ASSERT_EQ(button.GetOrvaneScript(&back), 0u);
    EXPECT_EQ(std::string(back.GetObjectCode(), back.GetObjectCodeLength()), "CODE");
    // The refusals of the setters, each before anything changes.
    const std::string before = Record(button.GetRTObjectBody());
    EXPECT_EQ(button.SetSimpleActions(QDSimpleActions()), QDERR_NULL_POINTER);
    EXPECT_EQ(button.SetSimpleAction(QDSimpleAction()), QDERR_NULL_POINTER);
    EXPECT_EQ(button.SetOrvaneScript(QDOrvaneScript()), QDERR_NULL_POINTER);
    QDFormula formula;
    // The button runs a script at this point, so asking for a formula gives the wrong type,
    // whereas a null argument is reported as such.
    EXPECT_EQ(button.GetFormula(&formula), QDERR_WRONG_TYPE);
    EXPECT_EQ(button.GetFormula(nullptr), QDERR_NULL_POINTER);
    EXPECT_EQ(Record(button.GetRTObjectBody()), before);
    QDButton none;
    // On an empty handle the setters return QDERR_NO_BODY, while the getters, whose return value
    // is the result itself, throw it.
    EXPECT_EQ(none.SetFormula(QDFormula(QDString("1"))), QDERR_NO_BODY);
    EXPECT_EQ(none.SetWidth(1), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { none.GetLabel(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { none.GetWidth(); }), QDERR_NO_BODY);
}

TEST_F(ButtonTest, ACopyOntoAnotherButtonTakesExactlyTheSourcesRecords)
{
    QDOrvaneScript script(QDString("Sub Click\nEnd Sub"), "CODE", 4);
    // The target is the kind with the most member records and the source the one with the fewest,
    // so the copy has to remove members and not only overwrite them.
    QDButton target(QDString("Script"), script);
    QDButton source(QDString("Formula"), QDFormula(QDString("1 + 2")));
    ASSERT_EQ(target.GetRTObjectBody()->CopyRTObject(source.GetRTObjectBody(), (QDRTCOPYOPTIONS)0), 0u);
    // No script object or fallback record of the target is left to start a second button.
    EXPECT_EQ(Members(target), std::vector<int>{QDRTTYPE_BUTTON_RECORD});
    EXPECT_EQ(target.GetActionType(), QDACTIONTYPE_FORMULA);
    EXPECT_STREQ(target.GetLabel().GetBuf(), "Formula");
    EXPECT_EQ(Record(target.GetRTObjectBody()), Record(source.GetRTObjectBody()));
    EXPECT_EQ(ButtonRecord(target), ButtonRecord(source));
    // The total size must follow the copied records; a size still counting the dropped ones would
    // not match the source.
    EXPECT_EQ(target.GetRTObjectBody()->GetSize(), source.GetRTObjectBody()->GetSize());
    // The copy's records are its own.
    ASSERT_EQ(target.SetLabel(QDString("Changed")), 0u);
    EXPECT_STREQ(source.GetLabel().GetBuf(), "Formula");
}

/* A copy onto a button of a field keeps the button's place among its siblings: the field is saved
 * with the copied records, closes and reads back with both buttons in their order. */
TEST_F(ButtonTest, ACopyOntoAButtonOfAFieldKeepsItsPlaceAndIsSaved)
{
    Load(Records().Raw(RefRecord(1)).Text("x"));
    QDRichText text(body);
    QDButton target;
    QDButton source;
    ASSERT_EQ(text.CreateButton(QDString("Script"), QDOrvaneScript(QDString("Sub Click\nEnd Sub"), "CODE", 4),
                                nullptr, &target),
              0u);
    ASSERT_EQ(text.CreateButton(QDString("Formula"), QDFormula(QDString("1 + 2")), nullptr, &source), 0u);
    // Kept as bytes, since both handles are emptied before the field is read back.
    const std::string sourceRecord = ButtonRecord(source);
    ASSERT_EQ(target.GetRTObjectBody()->CopyRTObject(source.GetRTObjectBody(), (QDRTCOPYOPTIONS)0), 0u);
    EXPECT_EQ(Buttons().size(), 2u) << "the target is still in the field";
    ASSERT_EQ(text.Save("Body"), 0u);
    // The handles on the buttons and the text are released before the note is saved and reloaded.
    target = QDButton();
    source = QDButton();
    text = QDRichText();
    SaveAndReload();
    std::vector<QDButton> buttons = Buttons();
    ASSERT_EQ(buttons.size(), 2u);
    for (const QDButton& button : buttons) {
        EXPECT_EQ(Members(button), std::vector<int>{QDRTTYPE_BUTTON_RECORD});
        EXPECT_EQ(button.GetActionType(), QDACTIONTYPE_FORMULA);
        EXPECT_STREQ(button.GetLabel().GetBuf(), "Formula");
        EXPECT_EQ(ButtonRecord(button), sourceRecord);
    }
    // The members were compared in the loop; this compares the buttons' own begin records, which
    // the copy must have made equal too.
    EXPECT_EQ(Record(buttons[0].GetRTObjectBody()), Record(buttons[1].GetRTObjectBody()));
}

TEST_F(ButtonTest, SimpleActionsWhoseDataPassesTheRecordAreNotParsed)
{
    // Signature, length, type, flags and data length take 2 + 2 + 2 + 4 + 2 = 12 bytes, and the 4
    // bytes of data bring the record to 16. The two lengths are separate arguments so that they
    // can contradict each other.
    auto begin = [](unsigned length, unsigned dataLength, const std::string& data) {
        return Le16(0xFFAD) + Le16(length) + Le16(3) + Le32(0x10010088) + Le16(dataLength) + data;
    };
    // The simple-action mark and a generic action: 4 bytes of data.
    const std::string data = Le16(16) + std::string{char(0x81), 2};
    const struct {
        const char* name;
        // The record length stays 16 in each row and only the data length varies: 12 + 4 just
        // fits, 12 + 5 is one byte too many and 12 + 40 reaches far into the records behind.
        unsigned dataLength;
        QDRESULT status;
    } cases[] = {
        {"fits", 4, 0},
        {"past the record", 40, QDERR_RICH_TEXT_OBJECT_INVALID},
        {"one past the record", 5, QDERR_RICH_TEXT_OBJECT_INVALID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes behind the short record are a text run that must not be read as actions.
        Load(Records()
                 .Raw(begin(16, c.dataLength, data))
                 .Raw(Le16(0xFFAB) + Le16(18) + Le16(0) + Le16(2880) + Le16(0) + Le16(5) + Le32(0x0A000001) + "Go")
                 .Raw(std::string{char(0xAA), 2})
                 .Text("behind"));
        std::vector<QDButton> buttons = Buttons();
        // Bad action data must not cost the button: it is still parsed and its label can be read.
        // The refusal comes only when the actions are asked for.
        ASSERT_EQ(buttons.size(), 1u);
        QDSimpleActions actions;
        EXPECT_EQ(buttons[0].GetSimpleActions(&actions), c.status);
        EXPECT_STREQ(buttons[0].GetLabel().GetBuf(), "Go");
    }
}

TEST_F(ButtonTest, EndRecordsAreMadeOnlyWithAnEndSignature)
{
    // 0xAD belongs to a begin record and is refused although it is a hotspot signature. 0 is
    // refused as well; there is no default kind of end record.
    const struct {
        WORD signature;
        QDRESULT thrown;
    } cases[] = {{0xAE, 0}, {0xAA, 0}, {0xAD, QDERR_INVALID_PARAMETER}, {0, QDERR_INVALID_PARAMETER}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signature);
        QDHotspotEnd end;
        EXPECT_EQ(Thrown([&] { end = QDHotspotEnd(c.signature); }), c.thrown);
        // Nothing was made, so there is no record to look at.
        if (c.thrown)
            continue;
        EXPECT_EQ(end.GetClassID(), QDCLASSID_QDHOTSPOTEND);
        // The whole record is two bytes: the signature and the length 2, which counts both.
        EXPECT_EQ(Record(end.GetRTObjectBody()), (std::string{char(c.signature), 2}));
        EXPECT_TRUE(end.IsType(QDRTTYPE_HOTSPOT_END));
    }
    QDStylizedText run(QDString("x"));
    EXPECT_EQ(Thrown([&] { QDHotspotEnd wrong(run); }), QDERR_CONVERSION);
    QDButton button(QDString("Go"), QDFormula(QDString("1")));
    QDHotspotEnd end(0xAA);
    ASSERT_EQ(button.GetButtonBody()->SetHotspotEnd(&end), 0u);
    // The same body and not an equal copy: the button holds the very end record it was given.
    EXPECT_EQ(button.GetButtonBody()->GetHotspotEnd().GetRTObjectBody(), end.GetRTObjectBody());
    EXPECT_EQ(button.GetButtonBody()->SetHotspotEnd(static_cast<QDHotspotEnd*>(nullptr)), QDERR_NULL_POINTER);
}

/* Every new button closes with the older end record, whatever it runs and whatever its own
 * record's signature; a new action hotspot closes with the end that matches its begin. */
TEST_F(ButtonTest, NewGroupsCloseWithTheEndRecordOfTheirKind)
{
    QDSimpleActions actions;
    ASSERT_EQ(actions.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)), 0u);
    struct Case {
        const char* name;
        // A function and not a finished button, so that each is made inside the loop under its own
        // trace.
        std::function<QDButton()> make;
    };
    const Case buttons[] = {
        {"formula", [] { return QDButton(QDString("Go"), QDFormula(QDString("1"))); }},
        {"simple actions", [&] { return QDButton(QDString("Go"), actions); }},
        {"one simple action", [] { return QDButton(QDString("Go"), QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)); }},
        {"script", [] { return QDButton(QDString("Go"), QDOrvaneScript(QDString("Sub Click\nEnd Sub"))); }},
    };
    for (const Case& c : buttons) {
        SCOPED_TRACE(c.name);
        QDButton button = c.make();
        const QDHotspotEnd& end = button.GetButtonBody()->GetHotspotEnd();
        ASSERT_FALSE(end.IsNull());
        EXPECT_EQ(Record(end.GetRTObjectBody()), (std::string{char(0xAA), 2}));
    }
    const struct {
        // A begin signature of 0 is accepted here, unlike for an end record, and closes as
        // SIG_CDV4HOTSPOTBEGIN does, with 0xAE.
        WORD begin;
        char end;
    } hotspots[] = {{SIG_CDHOTSPOTBEGIN, char(0xAA)}, {SIG_CDV4HOTSPOTBEGIN, char(0xAE)}, {0, char(0xAE)}};
    for (const auto& h : hotspots) {
        SCOPED_TRACE(h.begin);
        QDRTObject hotspot(new QDActionHotspotBody(h.begin));
        const QDHotspotEnd& end = static_cast<QDActionHotspotBody*>(hotspot.GetRTObjectBody())->GetHotspotEnd();
        ASSERT_FALSE(end.IsNull());
        EXPECT_EQ(Record(end.GetRTObjectBody()), (std::string{h.end, 2}));
    }
}

/* A button is taken only from a button: an empty object is refused by the constructor, while the
 * assignment accepts it and empties the handle. */
TEST_F(ButtonTest, TakingAnObjectAsAButtonNeedsAButton)
{
    QDButton made(QDString("Go"), QDFormula(QDString("1")));
    // Braces are needed: with parentheses, QDButton none(QDRTObject()) would declare a function
    // and construct nothing.
    EXPECT_EQ(Thrown([] { QDButton none{QDRTObject()}; }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([] { QDButton wrong{QDRTObject(QDStylizedText(QDString("x")))}; }), QDERR_CONVERSION);
    QDButton taken{QDRTObject(made)};
    // Both handles refer to one body, so a change made through either is seen through the other.
    EXPECT_EQ(taken.GetRTObjectBody(), made.GetRTObjectBody());
    taken = QDRTObject();
    EXPECT_TRUE(taken.IsNull());
}

/* The child: open the note the parent saved, parse its field and save it again in full. */
TEST(ButtonProcess, ParsesAndRewritesTheButtonsOfTheParent)
{
    std::string dir;
    DWORD id = 0;
    // Without the two settings in the environment the test skips itself, as in an ordinary run.
    // Their names start with the prefix that the parent test passes to RewrittenByChild, so the
    // two places must change together.
    if (!ChildSettings("QD_BUTTON_CHILD_DIR", "QD_BUTTON_CHILD_ID", &dir, &id))
        GTEST_SKIP() << "run by another test";
    QDPellumSession session;
    {
        QDDatabase db;
        QDNote note;
        // A fatal failure inside the helper leaves only the helper; without this check the test
        // would go on with a note that was not opened.
        ASSERT_NO_FATAL_FAILURE(OpenParentNote(session, dir, id, db, note));
        QDRichText text;
        ASSERT_EQ(note.GetItem(QDString("Body"), &text), 0u);
        QDRTCursor cursor;
        ASSERT_EQ(text.GetCursor(&cursor), 0u);
        QDRTContainerBody* top = text.GetRichTextBody()->GetRTContainer()->GetRTContainerBody();
        std::vector<QDACTIONTYPE> kinds;
        QDRTObject child;
        top->GetFirstChild(&child);
        while (!child.IsNull()) {
            if (child.IsType(QDRTTYPE_BUTTON)) {
                QDButton button(child);
                kinds.push_back(button.GetActionType());
                EXPECT_STREQ(button.GetLabel().GetBuf(), "Label");
            }
            QDRTObject next;
            child.GetNextSibling(&next);
            child = next;
        }
        // The order in which the parent made the buttons. The last one was a script for a while
        // and must come back as a plain formula.
        EXPECT_EQ(kinds, (std::vector<QDACTIONTYPE>{QDACTIONTYPE_FORMULA, QDACTIONTYPE_SIMPLE_ACTIONS,
                                                    QDACTIONTYPE_SCRIPT, QDACTIONTYPE_FORMULA}));
        // The text is written into the note first and the note saved after it; then the text
        // handle is dropped before note and database are closed.
        ASSERT_EQ(text.Save("Body"), 0u);
        ASSERT_EQ(note.Save(), 0u);
        text = QDRichText();
        note.Close();
        db.Close();
    }
    EXPECT_EQ(session.Term(), 0u);
}

TEST_F(ButtonTest, AnotherProcessWritesMadeButtonsBackByteForByte)
{
    Load(Records().Raw(RefRecord(1)).Text("x"));
    QDRichText text(body);
    QDSimpleActions actions;
    ASSERT_EQ(actions.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)), 0u);
    QDButton made;
    // A formula button right in front of another: its own record (0xFFA9) takes no fallback.
    ASSERT_EQ(text.CreateButton(QDString("Label"), QDFormula(QDString("1")), nullptr, &made), 0u);
    // A width other than the default, so the rewritten bytes also show that this field survives
    // parsing and saving.
    ASSERT_EQ(made.SetWidth(3.5), 0u);
    ASSERT_EQ(text.CreateButton(QDString("Label"), actions, nullptr, &made), 0u);
    ASSERT_EQ(text.CreateButton(QDString("Label"), QDOrvaneScript(QDString("Sub Click\nEnd Sub"), "OBJ", 3), nullptr,
                                &made),
              0u);
    ASSERT_EQ(text.CreateButton(QDString("Label"), QDFormula(QDString("2")), nullptr, &made), 0u);
    // Switched to a script and back, so that any member left behind by the change would be written
    // to the field and parsed by the child.
    ASSERT_EQ(made.SetOrvaneScript(QDOrvaneScript(QDString("Sub Click\nEnd Sub"))), 0u);
    ASSERT_EQ(made.SetFormula(QDFormula(QDString("3"))), 0u);
    // The test is named by a string, which must match the suite and test name above exactly; a
    // rename on one side only would leave the child without its test.
    RewrittenByChild(text, "ButtonProcess.ParsesAndRewritesTheButtonsOfTheParent", "QD_BUTTON_CHILD");
}

}  // namespace
}  // namespace qdtest
