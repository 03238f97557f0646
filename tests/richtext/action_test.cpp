/*
 * action_test.cpp: action hotspots and buttons that run formulas, simple actions or script code:
 * stored ones are read as their kind and written back byte for byte, created ones are saved and
 * read back with their action, and what cannot hold an action is refused before anything changes.
 */
#include <functional>

#include "pcrtext.h"
#include "qdrtactn.h"
#include "qdrtext.h"
#include "qdrtgrph.h"
#include "rtedit.h"

namespace qdtest {
namespace {

// The twelve bytes counted ahead of the data are the signature, record length, type and data
// length words and the flags dword. Four bytes of data thus give a record length of 16 and a data
// length of 4. The two lengths must move together when a field is added here.
std::string Begin(unsigned type, unsigned flags, const std::string& data, unsigned sig = 0xFFAD)
{
    return Le16(sig) + Le16(12 + (unsigned)data.size()) + Le16(type) + Le32(flags) + Le16((unsigned)data.size()) + data;
}
// An end record is just two bytes, the signature byte and its own length of 2, with no data behind
// them.
std::string End(unsigned sig = 0xAE) { return std::string{char(sig), char(2)}; }
// The header is two words and two zero dwords, 12 bytes, so the object code "OBJ" makes a record
// of 15 bytes. The size check in the replacement test counts on this layout: "CODE" gives 16.
std::string ScriptObject(const std::string& code) { return Le16(0xFFB1) + Le16(12 + (unsigned)code.size()) + Le32(0) + Le32(0) + code; }
// Adds the low bit, so 25 becomes 26 and 26 stays 26.
DWORD RoundedEven(DWORD n) { return n + (n & 1); }
// The filler byte goes behind the finished record and is not counted in the length word, which
// still tells the odd size.
std::string Padded(const std::string& record) { return record.size() & 1 ? record + '\0' : record; }
/* A stream of a generic action and a modify-field action of odd length (kept whole). */
std::string Stream()
{
    // The head record is 2 bytes and the generic action 6, its own two plus a dword. The
    // modify-field record is 12 fixed bytes, 5 of name and 2 of value, so it says 19 and takes 20
    // with its filler. The whole stream is 28 bytes, and a list read from it must give the same
    // size again.
    return std::string{char(0x81), 2} + std::string{char(0x88), 6} + Le32(7) +
           Padded(Le16(0xFF82) + Le16(19) + Le32(0) + Le16(5) + Le16(2) + std::string("field", 5) + "=x");
}

// The fixture adds only a helper for comparing lists; loading, saving and finding objects come
// from the base.
class ActionTest : public RichTextEditTest {
protected:
    // Reduces a list to the kinds of its actions in list order, so that one comparison checks
    // count, order and kind. A handle that may be null is tested with IsNull before it is passed
    // here, as the stored-hotspot test does.
    static std::vector<BYTE> Kinds(const QDSimpleActions& actions)
    {
        std::vector<BYTE> kinds;
        for (DWORD i = 0; i < actions.GetCount(); ++i)
            kinds.push_back(actions[i].GetSimpleActionType());
        return kinds;
    }
};

// Each case is loaded as raw records, read through the getter that fits its kind, and then written
// again without a change. The last step shows that reading alone does not normalise anything, odd
// arrangements included.
TEST_F(ActionTest, StoredActionHotspotsAreReadAsTheirKindAndWrittenBackByteForByte)
{
    // The expected code comes from compiling the same formula text, so no compiled bytes are
    // spelled out in the test.
    QDFormula formula(QDString("@Prompt([OK]; \"Saved\"; \"x\")"));
    // The length is given because compiled code is binary: a zero byte in it would end a plain C
    // string early.
    const std::string code(formula.GetCode(), formula.GetCodeLength());
    struct Case {
        const char* name;
        Records records;
        QDACTIONTYPE kind;
        // This default is what Stream() holds, in its order, and it is compared only for the
        // simple-action kind. A case with a different list has to give its own, as the one with
        // nothing behind the mark word does with an empty one.
        std::vector<BYTE> actions = {QDSIMPLEACTIONTYPE_GENERIC_88, QDSIMPLEACTIONTYPE_MODIFY_FIELD};
    };
    // The flags differ in the bits that pick the kind: 0x10 for a formula, 0x80 for simple
    // actions, 0x100 for a script. The value 0x10010095 has both 0x80 and 0x10 set and must be
    // read as simple actions, since its data is a list and not formula code.
    const Case cases[] = {
        {"formula", Records().Raw(Begin(2, 0x10010015, code)).Text("save").Raw(End()), QDACTIONTYPE_FORMULA},
        {"simple actions", Records().Raw(Begin(2, 0x10010085, Le16(0x10) + Stream())).Text("act").Raw(End()),
         QDACTIONTYPE_SIMPLE_ACTIONS},
        {"script", Records().Raw(Begin(2, 0x10010105, "Sub Click\nEnd Sub")).Raw(ScriptObject("OBJ")).Text("run")
                       .Raw(End()), QDACTIONTYPE_SCRIPT},
        {"both simple-action and formula bits", Records().Raw(Begin(2, 0x10010095, Le16(0x10) + Stream())).Raw(End()),
         QDACTIONTYPE_SIMPLE_ACTIONS},
        {"a second script object, kept where it stands",
         Records().Raw(Begin(2, 0x10010105, "Sub")).Raw(ScriptObject("ONE")).Raw(ScriptObject("TWO")).Raw(End()),
         QDACTIONTYPE_SCRIPT},
        {"a script object behind the contents, kept where it stands",
         Records().Raw(Begin(2, 0x10010105, "Sub")).Text("run").Raw(ScriptObject("LATE")).Raw(End()),
         QDACTIONTYPE_SCRIPT},
        {"nothing behind the mark word", Records().Raw(Begin(2, 0x10010085, Le16(0x10))).Raw(End()),
         QDACTIONTYPE_SIMPLE_ACTIONS, {}},
        {"older begin record", Records().Raw(Begin(2, 0x10010015, code, 0xFFA9)).Text("old").Raw(End(0xAA)),
         QDACTIONTYPE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.records);
        // The search returns a general object; building the typed handle from it also checks that
        // the body is an action hotspot.
        QDActionHotspot hotspot(First(QDRTTYPE_ACTION_HOTSPOT));
        // The class is the same for every case, the older begin record included; only the action
        // type tells them apart.
        EXPECT_EQ(hotspot.GetActionHotspotBody()->GetClassID(), QDCLASSID_QDACTIONHOTSPOTBODY);
        EXPECT_EQ(hotspot.GetActionType(), c.kind);
        if (c.kind == QDACTIONTYPE_FORMULA) {
            QDFormula read;
            ASSERT_EQ(hotspot.GetFormula(&read), 0u);
            EXPECT_EQ(std::string(read.GetCode(), read.GetCodeLength()), code);
        } else if (c.kind == QDACTIONTYPE_SIMPLE_ACTIONS) {
            QDSimpleActions read;
            ASSERT_EQ(hotspot.GetSimpleActions(&read), 0u);
            // The case with nothing behind the mark word may leave the handle null or give a list
            // without actions, and both count as empty. The null test must come first because
            // Kinds asks the list for its count.
            EXPECT_EQ(read.IsNull() ? std::vector<BYTE>{} : Kinds(read), c.actions);
        } else if (c.kind == QDACTIONTYPE_SCRIPT) {
            QDOrvaneScript read;
            ASSERT_EQ(hotspot.GetOrvaneScript(&read), 0u);
            // The expectations of the script cases hang on words in their names. Renaming a case
            // so that it loses "second" or "behind" silently changes what is expected of it, here
            // a source of "Sub" instead of the two-line one.
            const bool second = std::string(c.name).find("second") != std::string::npos;
            const bool late = std::string(c.name).find("behind") != std::string::npos;
            EXPECT_STREQ(read.GetSource().GetBuf(), second || late ? "Sub" : "Sub Click\nEnd Sub");
            // With two script objects the first one, "ONE", is the hotspot's object code. For the
            // object that stands behind the text no object code is asserted; that case only checks
            // the source and the bytes written back.
            if (!late) {
                EXPECT_EQ(std::string(read.GetObjectCode(), read.GetObjectCodeLength()), second ? "ONE" : "OBJ");
            }
        } else {
            // The record carries the same flags and formula code as the first case, so only its
            // signature 0xFFA9 makes the difference: the kind is none and the getter refuses.
            QDFormula untouched;
            EXPECT_EQ(hotspot.GetFormula(&untouched), QDERR_WRONG_TYPE) << "a 0xFFA9 begin runs nothing";
        }
        // This covers every record of the case, so a script object that is moved, merged or
        // dropped on writing shows up here even if the getters above were satisfied.
        EXPECT_EQ(Rewritten(), c.records.bytes);
    }
}

// Every overload is driven through the same steps: wrap a range, check the tree, save, reload,
// then check both the begin record and the action read from it.
TEST_F(ActionTest, CreatedActionHotspotsAreSavedAndReadBackWithTheirAction)
{
    QDFormula formula(QDString("@Prompt([OK]; \"Saved\"; \"x\")"));
    // Two different kinds are used so that a list stored in the wrong order is noticed.
    QDSimpleActions two;
    ASSERT_EQ(two.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)), 0u);
    ASSERT_EQ(two.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_91)), 0u);
    // The object code is passed with its length, as it is bytes and not text.
    QDOrvaneScript script(QDString("Sub Click\nEnd Sub"), "\x01\x02\x03", 3);
    struct Case {
        const char* name;
        // All overloads are brought to one signature so the loop can call them alike. The lambdas
        // hold references to the actions above, which therefore have to be declared before the
        // table and outlive it.
        std::function<QDRESULT(QDRichText&, QDRTCursor*, QDRTCursor*, QDActionHotspot*)> make;
        QDACTIONTYPE kind;
        DWORD flags;
    };
    // The flags expected of created hotspots are the same values the stored cases use for each
    // kind. A single simple action is expected to be stored as a list of one, with the flags of a
    // list.
    const Case cases[] = {
        {"formula", [&](QDRichText& t, QDRTCursor* s, QDRTCursor* e, QDActionHotspot* o) {
             return t.CreateActionHotspot(formula, s, e, o);
         }, QDACTIONTYPE_FORMULA, 0x10010015},
        {"simple actions", [&](QDRichText& t, QDRTCursor* s, QDRTCursor* e, QDActionHotspot* o) {
             return t.CreateActionHotspot(two, s, e, o);
         }, QDACTIONTYPE_SIMPLE_ACTIONS, 0x10010085},
        {"one simple action", [&](QDRichText& t, QDRTCursor* s, QDRTCursor* e, QDActionHotspot* o) {
             return t.CreateActionHotspot(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_8B), s, e, o);
         }, QDACTIONTYPE_SIMPLE_ACTIONS, 0x10010085},
        {"script", [&](QDRichText& t, QDRTCursor* s, QDRTCursor* e, QDActionHotspot* o) {
             return t.CreateActionHotspot(script, s, e, o);
         }, QDACTIONTYPE_SCRIPT, 0x10010105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(Records().Raw(RefRecord(1)).Text("press here"));
        // The two cursors enclose the first five characters, so "press" ends up inside the hotspot
        // and " here" stays behind it in a run of its own.
        QDRTCursor start = At(1, 1);
        QDRTCursor end = At(1, 5, 1);
        QDRichText text(body);
        QDActionHotspot made;
        // The cursors go in by pointer and are built anew for each case, so no case depends on
        // what an earlier call did to them.
        ASSERT_EQ(c.make(text, &start, &end, &made), 0u);
        EXPECT_FALSE(made.IsNull());
        EXPECT_EQ(Tree(), "r1 [] {[press]} [ here]");
        SaveAndReload();
        EXPECT_EQ(Tree(), "r1 [] {[press]} [ here]") << "the action is read back around its text";
        // The handle is fetched from the reloaded field; the one filled by the creating call
        // belongs to the tree from before the save and is not used for the remaining checks.
        QDActionHotspot read(First(QDRTTYPE_ACTION_HOTSPOT));
        EXPECT_EQ(read.GetActionType(), c.kind);
        CDHOTSPOTBEGIN begin{};
        // The fixed part is read straight from the record, so the stored signature, type and flags
        // are checked apart from the getters that interpret them.
        ASSERT_EQ(read.GetRTObjectBody()->ReadODS(ODS_CDHOTSPOTBEGIN, &begin, 0), 0u);
        EXPECT_EQ(begin.Signature, SIG_CDV4HOTSPOTBEGIN);
        EXPECT_EQ(begin.Type, 2);
        EXPECT_EQ(begin.Flags, c.flags);
        if (c.kind == QDACTIONTYPE_FORMULA) {
            QDFormula back;
            ASSERT_EQ(read.GetFormula(&back), 0u);
            EXPECT_EQ(std::string(back.GetCode(), back.GetCodeLength()),
                      std::string(formula.GetCode(), formula.GetCodeLength()));
            // Only a script needs a script object record; a formula lives wholly in the data of
            // the begin record.
            EXPECT_TRUE(read.GetActionHotspotBody()->GetQSObject().IsNull());
        } else if (c.kind == QDACTIONTYPE_SCRIPT) {
            QDOrvaneScript back;
            ASSERT_EQ(read.GetOrvaneScript(&back), 0u);
            EXPECT_STREQ(back.GetSource().GetBuf(), "Sub Click\nEnd Sub");
            EXPECT_EQ(std::string(back.GetObjectCode(), back.GetObjectCodeLength()), "\x01\x02\x03");
        } else {
            QDSimpleActions back;
            ASSERT_EQ(read.GetSimpleActions(&back), 0u);
            // The case name decides which list is expected: one entry for the single action,
            // otherwise the two kinds in the order they were appended.
            std::vector<BYTE> expected = c.flags && std::string(c.name) == "one simple action"
                                             ? std::vector<BYTE>{QDSIMPLEACTIONTYPE_GENERIC_8B}
                                             : std::vector<BYTE>{QDSIMPLEACTIONTYPE_GENERIC_88,
                                                                 QDSIMPLEACTIONTYPE_GENERIC_91};
            EXPECT_EQ(Kinds(back), expected);
            // Into a list that has a body already, the stored list takes its place.
            ASSERT_EQ(back.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_8A)), 0u);
            // The extra action makes the caller's list one longer than the stored one. If the
            // getter appended instead of replacing, the two-action case would now give five
            // entries and not two.
            ASSERT_EQ(read.GetSimpleActions(&back), 0u);
            EXPECT_EQ(Kinds(back), expected);
        }
    }
}

/* A hotspot made with a label or a graphic holds it (the graphic copied, the source staying in
 * its own rich text) before its end record, and so still holds it once saved and read back. */
TEST_F(ActionTest, AHotspotMadeWithALabelOrAGraphicHoldsItInsideItsEnd)
{
    // The record has a signature word and a length dword, 6 bytes, then 22 bytes of filling, so
    // its length says 28.
    const std::string graphic = Le16(0x99) + Le32(6 + 22) + std::string(22, 'g');
    QDFormula formula(QDString("1"));
    QDOrvaneScript script(QDString("Sub Click\nEnd Sub"));
    QDSimpleActions list;
    ASSERT_EQ(list.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)), 0u);
    struct Case {
        const char* name;
        // The graphic is handed in by the loop because it only exists after the case has been
        // loaded. The label case takes it too and ignores it, which keeps one signature for all.
        std::function<QDActionHotspot(const QDGraphic&)> make;
        QDACTIONTYPE kind;
        // The type expected of the hotspot's single child: a label becomes a stylized text, a
        // graphic stays a graphic.
        QDRTTYPE content;
    };
    const Case cases[] = {
        {"formula and label", [&](const QDGraphic&) { return QDActionHotspot(formula, QDString("label")); },
         QDACTIONTYPE_FORMULA, QDRTTYPE_STYLIZED_TEXT},
        {"formula and graphic", [&](const QDGraphic& g) { return QDActionHotspot(formula, g); },
         QDACTIONTYPE_FORMULA, QDRTTYPE_GRAPHIC},
        {"script and graphic", [&](const QDGraphic& g) { return QDActionHotspot(script, g); },
         QDACTIONTYPE_SCRIPT, QDRTTYPE_GRAPHIC},
        {"list and graphic", [&](const QDGraphic& g) { return QDActionHotspot(list, g); },
         QDACTIONTYPE_SIMPLE_ACTIONS, QDRTTYPE_GRAPHIC},
        {"one action and graphic",
         [&](const QDGraphic& g) { return QDActionHotspot(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_91), g); },
         QDACTIONTYPE_SIMPLE_ACTIONS, QDRTTYPE_GRAPHIC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The graphic is loaded as a plain object of the field, so it has a parent before the
        // hotspot is made from it.
        Load(Records().Raw(RefRecord(1)).Text("x").Raw(graphic));
        QDGraphic source(First(QDRTTYPE_GRAPHIC));
        QDActionHotspot hotspot = c.make(source);
        EXPECT_EQ(hotspot.GetActionType(), c.kind);
        QDRTObject parent;
        ASSERT_EQ(source.GetParentContainer(&parent), 0u) << "the source graphic stays where it was";
        // A constructor that moved the graphic instead of copying it would change this parent.
        EXPECT_EQ(parent.GetRTObjectBody(), Top());
        QDRTObject content, end;
        ASSERT_EQ(hotspot.GetActionHotspotBody()->GetFirstChild(&content), 0u);
        EXPECT_EQ(content.GetType(), c.content);
        // A different body proves the copy; a hotspot sharing the source's body would tie two
        // places of the tree to one object.
        EXPECT_NE(content.GetRTObjectBody(), source.GetRTObjectBody());
        // A non-zero status means there is no next sibling. The end record must not turn up among
        // the children, or walking the contents would run into it.
        EXPECT_NE(content.GetNextSibling(&end), 0u) << "the content is the hotspot's only child";
        EXPECT_EQ(hotspot.GetActionHotspotBody()->GetHotspotEnd().GetType(), QDRTTYPE_HOTSPOT_END)
            << "the end record is a member beside it";

        QDRTCursor at = At(1, 1);
        // Until now the hotspot stood alone, in no rich text. It has to be inserted into the
        // loaded field before a save can write it.
        ASSERT_EQ(Top()->InsertObject(hotspot, 1, 0, 1, &at, nullptr), 0u);
        SaveAndReload();
        QDRTObject read = First(QDRTTYPE_ACTION_HOTSPOT);
        QDRTObject first;
        // The content is found again as the first child, which shows that it was written between
        // the begin and end records and not behind them.
        ASSERT_EQ(read.GetRTBaseContainerBody()->GetFirstChild(&first), 0u);
        EXPECT_EQ(first.GetType(), c.content);
    }

    // The handle binds to an action hotspot's body and refuses another kind.
    QDActionHotspot bound;
    // The body is given to the handle as a plain pointer and is not deleted here; the test goes on
    // to use it through the handle.
    QDActionHotspotBody* made = new QDActionHotspotBody(formula);
    bound = made;
    EXPECT_EQ(bound.GetActionHotspotBody(), made);
    EXPECT_EQ(bound.GetActionType(), QDACTIONTYPE_FORMULA);
    QDRTObject other(new QDRTObjectBody(0));
    // The check is made by the handle's validation, which throws a status instead of returning
    // one, hence the wrapper.
    EXPECT_EQ(Thrown([&] { bound.ValidateRTType(other.GetRTObjectBody()); }), QDERR_CONVERSION);
}

// The hotspot goes from script to formula and back to a script. A step that left records of the
// previous action behind would be seen in the size, the script object or the begin record.
TEST_F(ActionTest, ReplacingTheActionRewritesTheBeginRecordAndTheScriptObject)
{
    QDOrvaneScript script(QDString("Sub A\nEnd Sub"), "CODE", 4);
    QDActionHotspot hotspot(script, QDString("go"));
    QDActionHotspotBody* body = hotspot.GetActionHotspotBody();
    ASSERT_FALSE(body->GetQSObject().IsNull());
    // The source "Sub A\nEnd Sub" is 13 bytes. With the 12-byte fixed part that makes 25, rounded
    // to 26; the script object adds 12 + 4 and the end record 2, in all 44. The label is a child
    // and is not part of this size.
    EXPECT_EQ(body->GetSize(), RoundedEven(ODSLength(ODS_CDHOTSPOTBEGIN) + 13) + 16 + 2)
        << "begin record with the source, script object, end record";

    // A formula in place of the script: the script object goes, and the record shrinks to the code.
    QDFormula formula(QDString("1"));
    ASSERT_EQ(hotspot.SetFormula(formula), 0u);
    EXPECT_EQ(hotspot.GetActionType(), QDACTIONTYPE_FORMULA);
    // If the old script object stayed, the saved formula hotspot would still carry a script's
    // record.
    EXPECT_TRUE(body->GetQSObject().IsNull());
    DWORD fixed = ODSLength(ODS_CDHOTSPOTBEGIN);
    // The same sum without the 16 bytes of the script object: the begin record with its code, a
    // filler byte if that is odd, and the end record.
    EXPECT_EQ(body->GetSize(), fixed + formula.GetCodeLength() + ((fixed + formula.GetCodeLength()) & 1) + 2);
    QDOrvaneScript untouched(QDString("kept"));
    // A getter of the wrong kind must report that and leave the caller's object alone, so it is
    // given one with a value that can be seen to survive.
    EXPECT_EQ(hotspot.GetOrvaneScript(&untouched), QDERR_WRONG_TYPE);
    EXPECT_STREQ(untouched.GetSource().GetBuf(), "kept");

    // Object code only: no source in the begin record, the code in a new script object.
    ASSERT_EQ(hotspot.SetOrvaneScript(QDOrvaneScript("XY", 2)), 0u);
    CDHOTSPOTBEGIN begin{};
    ASSERT_EQ(body->ReadODS(ODS_CDHOTSPOTBEGIN, &begin, 0), 0u);
    // With no source there is nothing to put behind the fixed part, yet the flags below still have
    // to mark the hotspot as a script.
    EXPECT_EQ(begin.DataLength, 0);
    EXPECT_EQ(begin.Flags, 0x10010105u);
    // The record is compared whole: 12 header bytes and the 2 of "XY".
    EXPECT_EQ(Record(body->GetQSObject().GetRTObjectBody()), ScriptObject("XY"));
    QDOrvaneScript back;
    ASSERT_EQ(hotspot.GetOrvaneScript(&back), 0u);
    EXPECT_FALSE(back.HasSource());
    EXPECT_EQ(std::string(back.GetObjectCode(), back.GetObjectCodeLength()), "XY");

    // A copy of a script hotspot takes its script object along.
    QDRTObject copy;
    ASSERT_EQ(copy.CopyRTObject(hotspot, QDRTCOPYOPTIONS_DEEP), 0u);
    auto* copied = static_cast<QDActionHotspotBody*>(copy.GetRTObjectBody());
    ASSERT_FALSE(copied->GetQSObject().IsNull());
    // The copy needs its own script object body, or changing the action of one hotspot would reach
    // into the other.
    EXPECT_NE(copied->GetQSObject().GetRTObjectBody(), body->GetQSObject().GetRTObjectBody());
    EXPECT_EQ(Record(copied->GetQSObject().GetRTObjectBody()), ScriptObject("XY"));
}

// A script is spread over two records, the begin record with the source and the script object.
// Each refused call must leave both as they were, so the test looks at both after the failures.
TEST_F(ActionTest, AFailedSetOnAScriptHotspotKeepsTheScript)
{
    QDActionHotspot hotspot(QDOrvaneScript(QDString("Sub A"), "CODE", 4), QDString("go"));
    QDActionHotspotBody* body = hotspot.GetActionHotspotBody();
    // Taken before the first failing call; every later comparison is against these bytes.
    const std::string before = Record(body);
    // A list too long for the begin record's 16-bit length.
    std::string value(0x8000, 'v');
    QDSimpleActions list;
    // Each value has 0x8000 bytes and fits a 16-bit length by itself. The two together are already
    // 65536 bytes, one more than the largest such length, before any record header is counted.
    for (int i = 0; i < 2; ++i) {
        QDSimpleModifyFieldAction big;
        ASSERT_EQ(big.SetValueString(QDString(QDPlatformText(value.c_str()), (DWORD)value.size())), 0u);
        ASSERT_EQ(list.Append(big), 0u);
    }
    EXPECT_EQ(hotspot.SetSimpleActions(list), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(hotspot.GetActionType(), QDACTIONTYPE_SCRIPT);
    EXPECT_TRUE(Record(body) == before);
    // Taking the script object away before the new list is known to fit would fail here.
    ASSERT_FALSE(body->GetQSObject().IsNull());
    QDOrvaneScript back;
    ASSERT_EQ(hotspot.GetOrvaneScript(&back), 0u);
    EXPECT_EQ(std::string(back.GetObjectCode(), back.GetObjectCodeLength()), "CODE");
    // Script source and object code that pass their records' 16-bit lengths: refused the same way.
    const std::string longer(65524, 's');
    // The source alone would fit a data length word, but with the 12 fixed bytes the record comes
    // to 65536, one past 65535.
    EXPECT_EQ(hotspot.SetOrvaneScript(QDOrvaneScript(QDString(longer.data(), (DWORD)longer.size()))),
              QDERR_OUT_OF_RANGE);
    // Here the source is short and only the script object is too long: 12 + 65524 is again 65536.
    // Its size must be known before the begin record is rewritten, or "Sub B" would stand beside
    // the old object code.
    EXPECT_EQ(hotspot.SetOrvaneScript(QDOrvaneScript(QDString("Sub B"), longer.data(), (DWORD)longer.size())),
              QDERR_OUT_OF_RANGE);
    EXPECT_TRUE(Record(body) == before);
    ASSERT_EQ(hotspot.GetOrvaneScript(&back), 0u);
    EXPECT_EQ(std::string(back.GetObjectCode(), back.GetObjectCodeLength()), "CODE");
}

// The refusals are grouped by where they arise: constructors and conversions throw, while the
// setters and creating calls return a status.
TEST_F(ActionTest, WhatCannotHoldAnActionIsRefusedBeforeAnythingChanges)
{
    // Empty actions: thrown by the constructors.
    EXPECT_EQ(Thrown([] { QDActionHotspot h{QDSimpleActions()}; }), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Thrown([] { QDActionHotspot h{QDSimpleAction()}; }), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Thrown([] { QDActionHotspot h{QDFormula()}; }), QDERR_INVALID_PARAMETER);
    // A script with an empty source and no object code has its own status, unlike the other empty
    // actions.
    EXPECT_EQ(Thrown([] { QDActionHotspot h{QDOrvaneScript(QDString(""))}; }), QDERR_NULL_POINTER);
    // The general action class does not take the modify-field kind; such an action is built as
    // QDSimpleModifyFieldAction, as in the test of a failed set.
    EXPECT_EQ(Thrown([] { QDSimpleAction a(QDSIMPLEACTIONTYPE_MODIFY_FIELD); }), QDERR_INVALID_PARAMETER);

    // Conversions: an empty object, another kind of hotspot.
    EXPECT_EQ(Thrown([] { QDActionHotspot h{QDRTObject()}; }), QDERR_NO_BODY);
    // A popup is a hotspot too, but with a body of another class, so the conversion has to look at
    // the class and not just at the presence of a hotspot.
    QDTextPopup popup(QDString("tip"));
    EXPECT_EQ(Thrown([&] { QDActionHotspot h{popup}; }), QDERR_CONVERSION);

    // A hotspot read over an older begin record: its record stays as it was.
    Load(Records().Raw(Begin(2, 0x10010015, "code", 0xFFA9)).Text("old").Raw(End(0xAA)));
    QDActionHotspot old(First(QDRTTYPE_ACTION_HOTSPOT));
    const std::string before = Record(old.GetRTObjectBody());
    QDSimpleActions list;
    ASSERT_EQ(list.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)), 0u);
    // The setters do not agree on the status for such a hotspot: the list gives one, the formula
    // and the script another. Callers that compare statuses depend on this.
    EXPECT_EQ(old.SetSimpleActions(list), QDERR_NO_BODY);
    EXPECT_EQ(old.SetFormula(QDFormula(QDString("1"))), QDERR_CONVERSION);
    EXPECT_EQ(old.SetOrvaneScript(QDOrvaneScript(QDString("x"))), QDERR_CONVERSION);
    EXPECT_EQ(Record(old.GetRTObjectBody()), before);

    // A range no hotspot may hold leaves the output handle as it was, and nothing is wrapped.
    Load(Records().Raw(RefRecord(1)).Text("abc"));
    const std::string tree = Tree();
    // The start lies behind the end, so the range is reversed. The same start is then used with no
    // end at all, which must give the same status.
    QDRTCursor start = At(1, 3);
    QDRTCursor earlier = At(1, 1);
    // Stays null through both refusals; a handle filled before the range is checked would hold a
    // hotspot that is in no tree.
    QDActionHotspot untouched;
    QDRichText text(body);
    EXPECT_EQ(text.CreateActionHotspot(QDFormula(QDString("1")), &start, &earlier, &untouched),
              QDERR_SELECTION_RICH_TEXT_INVALID);
    EXPECT_TRUE(untouched.IsNull());
    EXPECT_EQ(text.CreateActionHotspot(list, &start, nullptr, &untouched), QDERR_SELECTION_RICH_TEXT_INVALID);
    EXPECT_TRUE(untouched.IsNull());
    EXPECT_EQ(Tree(), tree);
    QDRTContainer none;
    // The cursors are still the reversed pair, so this status also shows that the missing body is
    // noticed before the range is looked at.
    EXPECT_EQ(none.CreateActionHotspot(list, &start, &earlier, nullptr), QDERR_NO_BODY);

    // A null script object for the reader's hook.
    EXPECT_EQ(old.GetActionHotspotBody()->SetQSObject(nullptr), QDERR_NULL_POINTER);
}

// A button of these kinds carries a second begin record beside its own. The test reads the
// button's records in the order they are stored, checks both begin records, and then checks the
// action.
TEST_F(ActionTest, ButtonsOfEachActionAreSavedWithTheRecordsTheirKindNeeds)
{
    QDSimpleActions two;
    ASSERT_EQ(two.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)), 0u);
    ASSERT_EQ(two.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_8A)), 0u);
    QDOrvaneScript script(QDString("Sub Click\nEnd Sub"), "OBJECT", 6);
    struct Case {
        const char* name;
        std::function<QDRESULT(QDRichText&, QDButton*)> make;
        QDACTIONTYPE kind;
        // The low digit is 8 where a hotspot of the same kind has 5: 0x10010088 against
        // 0x10010085, and 0x10010108 against 0x10010105. The bits for the kind are the same.
        DWORD flags;
        std::vector<int> members;  // the button's records behind its own, in stored order
    };
    // The label lives in the button record, which stands last of the members.
    const std::vector<int> simple{QDRTTYPE_HOTSPOT_BEGIN, QDRTTYPE_BUTTON_RECORD, QDRTTYPE_HOTSPOT_END};
    const Case cases[] = {
        {"simple actions", [&](QDRichText& t, QDButton* o) { return t.CreateButton(QDString("Go"), two, nullptr, o); },
         QDACTIONTYPE_SIMPLE_ACTIONS, 0x10010088, simple},
        {"one simple action", [&](QDRichText& t, QDButton* o) {
             // This overload takes one action directly; the button is expected to have the flags
             // and records of a list.
             return t.CreateButton(QDString("Go"), QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_91), nullptr, o);
         }, QDACTIONTYPE_SIMPLE_ACTIONS, 0x10010088, simple},
        {"script", [&](QDRichText& t, QDButton* o) { return t.CreateButton(QDString("Go"), script, nullptr, o); },
         QDACTIONTYPE_SCRIPT, 0x10010108,
         {QDRTTYPE_SCRIPT_OBJECT, QDRTTYPE_HOTSPOT_BEGIN, QDRTTYPE_BUTTON_RECORD, QDRTTYPE_HOTSPOT_END}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(Records().Raw(RefRecord(1)).Text("x"));
        QDRichText text(body);
        QDButton made;
        ASSERT_EQ(c.make(text, &made), 0u);
        ASSERT_FALSE(made.IsNull());
        SaveAndReload();
        QDButton button(First(QDRTTYPE_BUTTON));
        EXPECT_EQ(button.GetActionType(), c.kind);
        EXPECT_STREQ(button.GetLabel().GetBuf(), "Go");
        // This is the button's own begin record, read through its body. The fallback begin record
        // is a separate member found further down.
        CDHOTSPOTBEGIN own{};
        ASSERT_EQ(button.GetRTObjectBody()->ReadODS(ODS_CDHOTSPOTBEGIN, &own, 0), 0u);
        EXPECT_EQ(own.Signature, SIG_CDV4HOTSPOTBEGIN);
        EXPECT_EQ(own.Flags, c.flags);
        // The records in stored order: the members, the label, the end.
        std::vector<int> members;
        auto* buttonBody = static_cast<QDButtonBody*>(button.GetRTObjectBody());
        QDRTObject fallback;
        for (const QDRTObject& member : buttonBody->GetMembers()) {
            members.push_back(member.GetType());
            // The member that is a begin record is remembered for the checks below. An order
            // comparison alone would not show what the record holds.
            if (member.GetType() == QDRTTYPE_HOTSPOT_BEGIN)
                fallback = member;
        }
        QDRTObject child;
        button.GetRTBaseContainerBody()->GetFirstChild(&child);
        // A new null handle is made on each turn, so when there is no further sibling the child
        // becomes null and the loop ends. The same test covers a button without children.
        while (!child.IsNull()) {
            members.push_back(child.GetType());
            QDRTObject next;
            child.GetRTObjectBody()->GetNextSibling(&next);
            child = next;
        }
        // The end record is kept apart from members and children, so it is added last by hand to
        // complete the stored order.
        if (!buttonBody->GetHotspotEnd().IsNull())
            members.push_back(buttonBody->GetHotspotEnd().GetType());
        EXPECT_EQ(members, c.members);
        // The fallback record runs a formula that readers which cannot run the kind evaluate.
        ASSERT_FALSE(fallback.IsNull());
        CDHOTSPOTBEGIN second{};
        ASSERT_EQ(fallback.GetRTObjectBody()->ReadODS(ODS_CDHOTSPOTBEGIN, &second, 0), 0u);
        // The fallback uses the older signature while the button's own record uses the newer one.
        // Its flags have the formula bit 0x10 and the button digit 8, whatever kind the button
        // itself is.
        EXPECT_EQ(second.Signature, SIG_CDHOTSPOTBEGIN);
        EXPECT_EQ(second.Flags, 0x10010018u);
        EXPECT_GT(second.DataLength, 0);
        if (c.kind == QDACTIONTYPE_SCRIPT) {
            QDOrvaneScript back;
            ASSERT_EQ(button.GetOrvaneScript(&back), 0u);
            EXPECT_STREQ(back.GetSource().GetBuf(), "Sub Click\nEnd Sub");
            EXPECT_EQ(std::string(back.GetObjectCode(), back.GetObjectCodeLength()), "OBJECT");
            QDSimpleActions none;
            // The fallback formula must not blur the kind: a script button still refuses to give a
            // list.
            EXPECT_EQ(button.GetSimpleActions(&none), QDERR_WRONG_TYPE);
        } else {
            QDSimpleActions back;
            ASSERT_EQ(button.GetSimpleActions(&back), 0u);
            EXPECT_EQ(back.GetCount(), std::string(c.name) == "one simple action" ? 1u : 2u);
        }
        // Read and written again, the button's records are what was saved.
        const std::vector<std::string> saved = StoredValues(id, "Body");
        EXPECT_EQ(Rewritten(), saved.at(0));
    }
    // A button needs a label as well as an action; here the action is valid and the empty label
    // alone causes the refusal.
    EXPECT_EQ(Thrown([] { QDButton b{QDString(), QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)}; }),
              QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Thrown([] { QDButton b{QDString("Go"), QDSimpleActions()}; }), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Thrown([] { QDButton b{QDString("Go"), QDOrvaneScript()}; }), QDERR_NULL_POINTER);
}

// A creating call on a field whose records have not been read yet has to read them first, or the
// new object would be placed in an empty tree. After a close the same call must refuse.
TEST_F(ActionTest, TheItemParsesItsRecordsFirstAndAClosedOneCreatesNothing)
{
    QDSimpleAction action(QDSIMPLEACTIONTYPE_GENERIC_88);
    QDOrvaneScript script(QDString("Sub X\nEnd Sub"));
    // The creators pass null for their optional outputs, so this also shows that a caller need not
    // ask for the new object.
    const std::vector<std::pair<const char*, std::function<QDRESULT(QDRichText&)>>> creators = {
        {"button", [&](QDRichText& t) { return t.CreateButton(QDString("b"), action, nullptr, nullptr); }},
        {"script button", [&](QDRichText& t) { return t.CreateButton(QDString("b"), script, nullptr, nullptr); }},
        {"applet", [&](QDRichText& t) { return t.CreateJavaApplet(QDString("A.class"), nullptr, nullptr); }},
    };
    Load(Records().Raw(RefRecord(1)).Text("x"));
    for (const auto& [name, create] : creators) {
        SCOPED_TRACE(name);
        // The note is opened again on each turn because the call under test parses the field and
        // the test closes it; a reused field would fail the check that nothing has been parsed
        // yet.
        QDNote fresh = Opened(id);
        QDRichText text(Field(fresh, "Body"));
        ASSERT_FALSE(text.GetRichTextBody()->IsInitialized());
        EXPECT_EQ(create(text), 0u);
        EXPECT_TRUE(text.GetRichTextBody()->IsInitialized()) << "the records were parsed first";
        ASSERT_EQ(text.GetRichTextBody()->Close(), 0u);
        EXPECT_EQ(create(text), QDERR_ALREADY_CLOSED);
        // The cursors are not placed anywhere. The status is nevertheless that of the closed item,
        // so this check comes before the one on the range.
        QDRTCursor start, end;
        EXPECT_EQ(text.CreateActionHotspot(action, &start, &end, nullptr), QDERR_ALREADY_CLOSED);
    }
    QDRichText none;
    EXPECT_EQ(none.CreateJavaApplet(QDString("A.class"), nullptr, nullptr), QDERR_NO_BODY);
}

// Typed records are read into texts: the library must be started.
class SimpleActionStream : public SessionTest {};

// First a whole stream makes the round trip, then a table of inputs shows what is refused and how
// many of the actions read before the fault are kept.
TEST_F(SimpleActionStream, IsReadIntoItsRecordsAndRefusesWhatNoListHolds)
{
    // Written back, a stream is the bytes it was read from.
    const std::string stream = Stream();
    QDSimpleActions list;
    ASSERT_EQ(list.ParseSimpleActions(stream.data(), (DWORD)stream.size()), 0u);
    ASSERT_EQ(list.GetCount(), 2u);
    // The size counts the filler byte of the odd record as well: 2 + 6 + 20 is 28.
    ASSERT_EQ(list.GetSize(), stream.size());
    // The buffer is made of words so that its start is aligned for them. For 28 bytes it has 15
    // words, 30 bytes, two more than needed.
    std::vector<WORD> out(stream.size() / 2 + 1);
    void* next = nullptr;
    ASSERT_EQ(list.Update(out.data(), &next), 0u);
    // The pointer handed back has to stand right behind the last byte written, filler included, so
    // that a caller can go on writing from there.
    EXPECT_EQ(static_cast<char*>(next) - reinterpret_cast<char*>(out.data()), (long)stream.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), stream.size()), stream);

    // A copy of a list has actions of its own.
    QDSimpleActions copy(list);
    // Shared bodies would let a change made through one list show up in the other.
    EXPECT_NE(copy[0].GetSimpleActionBody(), list[0].GetSimpleActionBody());

    struct Case {
        const char* name;
        // Decides whether the target starts as a list with a head or as a null handle. Action
        // records are accepted only in the first case, a head record only in the second.
        bool withBody;
        std::string input;
        QDRESULT status;
        DWORD count;  // actions in the list afterwards
    };
    // One complete action of 6 bytes: its two-byte header and a dword.
    const std::string generic = std::string{char(0x88), 6} + Le32(0);
    // Actions read before the fault stay in the list: the script record comes after one good
    // action and leaves a count of 1, and so does the last record with only 4 of its 6 bytes. A
    // short last record gives a warning, while a head that claims 9 bytes in an input of 2 is an
    // error and yields no list.
    const Case cases[] = {
        {"a head record into a list that has one", true, stream, QDERR_DIFFERENT_RICH_TEXT_TYPE, 0},
        {"action records into a list that has a head", true, generic + generic, 0, 2},
        {"action records with no head", false, generic, QDERR_DIFFERENT_RICH_TEXT_TYPE, 0},
        {"a script record, which no list holds", false, std::string{char(0x81), 2} + generic + Le16(0xFF85) + Le16(4),
         QDERR_DIFFERENT_RICH_TEXT_TYPE, 1},
        {"a last record cut short", false, std::string{char(0x81), 2} + generic + generic.substr(0, 4),
         QDWARN_INPUT_LENGTH_DOES_NOT, 1},
        {"a head longer than the input", false, std::string{char(0x81), 9}, QDERR_RICH_TEXT_OBJECT_INVALID, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDSimpleActions target;
        if (c.withBody)
            target = QDSimpleActions(new QDSimpleActionsBody());
        EXPECT_EQ(target.ParseSimpleActions(c.input.data(), (DWORD)c.input.size()), c.status);
        // A refused head leaves the target null, and a null list has no count to ask for, so it is
        // counted as zero here.
        EXPECT_EQ(target.IsNull() ? 0u : target.GetCount(), c.count);
    }
}

}  // namespace
}  // namespace qdtest
