/*
 * rtparstyle_edit_test.cpp: whole paragraph styles through the editing engine: the style in force
 * read back as plain or named, hide-when and style-name records written beside their definitions,
 * a named style's font, matching and redefinition of named styles, and whole rich-text items
 * inserted at a cursor.
 */
#include <cstddef>
#include <string>

#include "qdformula.h"
#include "qdparstl.h"
#include "rtedit.h"

namespace qdtest {
namespace {

using ParagraphStyleEditTest = RichTextEditTest;

constexpr DWORD kBoldTen = 0x0A000101u;  // face 1, bold, 10 point

/* Three paragraphs, all under definition 1 (no margin). */
Records ThreeParagraphs()
{
    // Tests address these elements by child number: 0 definition, 1 reference, 2 "one", 3
    // paragraph break, 4 reference, 5 "two", 6 break, 7 reference, 8 "three". An element added
    // here shifts the cursors of most tests below.
    return Records().Raw(DefRecord(1)).Raw(RefRecord(1)).Text("one").Paragraph().Raw(RefRecord(1)).Text("two")
        .Paragraph().Raw(RefRecord(1)).Text("three");
}

// The margin is given in inches but read back from the record at 1440 to the inch, so 0.5 becomes
// 720 and 1.5 becomes 2160. The checks are EXPECTs because ASSERT cannot leave a function that
// returns a value.
QDParagraphStyle Indented(double inches)
{
    QDParagraphStyle style;
    EXPECT_EQ(style.SetUnits(QDUNITS_INCHES), 0u);
    EXPECT_EQ(style.SetLeftMargin(inches), 0u);
    return style;
}

// Every style made here carries the same name, whatever its margin. Two calls with different
// inches therefore give one name with two sets of attributes, which is what the redefinition test
// needs.
QDNamedStyle Heading(double inches, bool bold = false)
{
    if (!bold)
        return QDNamedStyle(QDString("Heading"), Indented(inches));
    // The cast gives the null pointer a type, so that the constructor taking a font table is
    // chosen.
    return QDNamedStyle(QDString("Heading"), Indented(inches), QDFontStyle(kBoldTen, (const QDFontTable*)nullptr));
}

// The cast of the body is unchecked, so the caller must pass a stylized text run. Where a test
// counts children, a wrong child number would end up here as a wrong type.
DWORD FontOf(const QDRTObject& run)
{
    DWORD id = 0;
    EXPECT_EQ(static_cast<QDStylizedTextBody*>(run.GetRTObjectBody())->GetFontID(&id), 0u);
    return id;
}

TEST_F(ParagraphStyleEditTest, StylesAreWrittenWithTheirRecordAndReadBackAfterAReload)
{
    enum Kind { Plain, Hidden, Named };
    struct Case {
        const char* name;
        Kind kind;
    };
    const Case cases[] = {{"a plain style", Plain}, {"a style hidden by a formula", Hidden}, {"a named style", Named}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(ThreeParagraphs());
        // The named style is passed on through the general handle type. The IsNamed check after
        // the reload shows that it is still a named style after that conversion.
        QDParagraphStyle style = c.kind == Named ? QDParagraphStyle(Heading(0.5)) : Indented(0.5);
        if (c.kind == Hidden) {
            ASSERT_EQ(style.SetHideIfFormula(QDFormula(QDString("Form = \"Memo\""))), 0u);
        }
        ASSERT_EQ(Top()->SetParagraphStyle(At(5, 2), style), 0u);
        // Tree prints the hide record and the name record both as "o", so the two kinds share one
        // expected text. The third paragraph still shows r1: only the paragraph with the cursor
        // changes.
        const std::string written =
            c.kind == Plain ? "d1 r1 [one] | d2 r2 [two] | r1 [three]" : "d1 r1 [one] | d2 o r2 [two] | r1 [three]";
        EXPECT_EQ(Tree(), written) << "the record stands right behind its definition";
        // The same style again finds its records in front of the paragraph and adds nothing.
        const int two = c.kind == Plain ? 6 : 7;
        // The new records stand in front of the text and push "two" along: d2 and r2 in place of
        // the old reference move it from child 5 to 6, and the extra record of a hidden or named
        // style moves it to 7.
        ASSERT_EQ(Top()->SetParagraphStyle(At(two, 1), style), 0u);
        EXPECT_EQ(Tree(), written);

        SaveAndReload();
        QDParagraphStyle found;
        ASSERT_EQ(Top()->FindParagraphStyle(Child(two), found), 0u);
        EXPECT_EQ(found.IsNamed(), c.kind == Named ? 1 : 0);
        QDPABDefinition definition;
        ASSERT_EQ(found.GetParagraphStyleBody()->GetPABDefinition(&definition), 0u);
        QDRTObject parent;
        definition.GetParentContainer(&parent);
        EXPECT_TRUE(parent.IsNull()) << "the style holds copies, not the tree's records";
        CDPABDEFINITION record{};
        ASSERT_EQ(found.GetCDPABDefinition(&record), 0u);
        EXPECT_EQ(record.LeftMargin, 720u);
        QDFormula formula;
        // The status is kept and judged only for the hidden style. For the other kinds it is
        // enough that the formula handle stays null.
        QDRESULT hidden = found.GetHideIfFormula(&formula);
        if (c.kind == Hidden) {
            ASSERT_EQ(hidden, 0u);
            EXPECT_STREQ(formula.GetText().GetBuf(), "Form = \"Memo\"");
        } else {
            EXPECT_TRUE(formula.IsNull());
        }
        if (c.kind == Named) {
            QDNamedStyle named;
            // The overload for named handles succeeds only if the style in force is a named one,
            // so this call also proves that the name record was saved beside the definition.
            ASSERT_EQ(Top()->FindParagraphStyle(Child(two), named), 0u);
            EXPECT_STREQ(named.GetName().GetBuf(), "Heading");
        }
        // The paragraphs around it keep the plain style of definition 1.
        QDParagraphStyle after;
        // Three children further on, past the paragraph break and the reference, lies "three":
        // child 9 after a plain style, child 10 after one with an extra record.
        ASSERT_EQ(top.FindParagraphStyle(Child(two + 3), after), 0u);
        EXPECT_EQ(after.IsNamed(), 0);
        EXPECT_EQ(after.GetHideIfFormula(&formula), QDWARN_NOT_FOUND);
        ASSERT_EQ(after.GetCDPABDefinition(&record), 0u);
        EXPECT_EQ(record.LeftMargin, 0u);
    }
}

TEST_F(ParagraphStyleEditTest, TheStyleInForceBeforeAnyParagraphIsTheDefaultOne)
{
    // The text at child 0 comes before the definition and its reference. The margin of 720 is
    // there to show up if the search ever ran forward instead of falling back on the default.
    Load(Records().Text("lead").Raw(DefRecord(1, 720)).Raw(RefRecord(1)).Text("body"));
    QDParagraphStyle plain;
    ASSERT_EQ(Top()->FindParagraphStyle(Child(0), plain), 0u);
    ASSERT_FALSE(plain.IsNull());
    CDPABDEFINITION record{};
    ASSERT_EQ(plain.GetCDPABDefinition(&record), 0u);
    QDParagraphStyle defaults;
    // The expected margin is taken from SetDefaults instead of a literal, so the test ties the two
    // ways to the default together and does not fix its value.
    ASSERT_EQ(defaults.SetDefaults(), 0u);
    CDPABDEFINITION expected{};
    ASSERT_EQ(defaults.GetCDPABDefinition(&expected), 0u);
    EXPECT_EQ(record.LeftMargin, expected.LeftMargin);
    EXPECT_NE(record.LeftMargin, 720u);
    // The container's own form asks for its first element: the same default here.
    QDParagraphStyle first;
    ASSERT_EQ(top.FindParagraphStyle(first), 0u);
    EXPECT_EQ(first == plain, 1);

    // A named handle takes only a named style: neither the default nor a plain one.
    QDNamedStyle named;
    EXPECT_EQ(Top()->FindParagraphStyle(Child(0), named), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Top()->FindParagraphStyle(Child(3), named), QDERR_INVALID_PARAMETER);
    EXPECT_TRUE(named.IsNull());

    // A reference stands for its own paragraph.
    ASSERT_EQ(Top()->FindParagraphStyle(Child(2), plain), 0u);
    ASSERT_EQ(plain.GetCDPABDefinition(&record), 0u);
    EXPECT_EQ(record.LeftMargin, 720u);

    Load(Records());
    // Without any child the form that asks for the first element has nothing to start from. It
    // returns an error here and does not fall back on the default style.
    EXPECT_EQ(Top()->FindParagraphStyle(first), QDERR_CORRUPT) << "no element to ask for";
}

TEST_F(ParagraphStyleEditTest, AHideFlagWithoutItsRecordReadsAsAPlainStyleWithoutTheFlag)
{
    // The record is patched as bytes because it must be inconsistent: its flag announces a formula
    // record, and none is written behind it.
    std::string definition = DefRecord(1, 720);
    const std::size_t at = offsetof(CDPABDEFINITION, Flags);
    // The flag word is stored low byte first, so it is merged in two halves. Or-ing leaves the
    // flags that DefRecord set as they were.
    definition[at] = char(definition[at] | (PABFLAG_HIDE_IF_FORMULA & 0xFF));
    definition[at + 1] = char(definition[at + 1] | (PABFLAG_HIDE_IF_FORMULA >> 8));
    Load(Records().Raw(definition).Raw(RefRecord(1)).Text("a"));
    QDParagraphStyle style;
    ASSERT_EQ(Top()->FindParagraphStyle(Child(2), style), 0u);
    // The flag is dropped from the style when no formula record backs it. A caller that trusts the
    // flag therefore never goes on to look for a missing formula.
    EXPECT_EQ(style.GetHideIfFormulaFlag(), 0);
    QDFormula formula;
    EXPECT_EQ(style.GetHideIfFormula(&formula), QDWARN_NOT_FOUND);
    CDPABDEFINITION record{};
    ASSERT_EQ(style.GetCDPABDefinition(&record), 0u);
    EXPECT_EQ(record.LeftMargin, 720u);
    // The tree's own record keeps its flag: the style is a copy.
    EXPECT_EQ(static_cast<QDPABDefinitionBody*>(Child(0).GetRTObjectBody())->GetHideIfFormulaFlag(), 1);
}

/* The stored bytes of a style-name record. */
std::string StyleNameRecord(WORD id, const char* name)
{
    // The record is built by the library and read back from offset 0 with the length it reports,
    // so the test data follows the library's own layout.
    QDPABStyleName record(id, QDString(name));
    DWORD length = 0;
    record.GetRTObjectBody()->GetCDSignatureAndLength(&length);
    std::string bytes(length, '\0');
    EXPECT_EQ(record.GetRTObjectBody()->Read(length, bytes.data(), 0), 0u);
    return bytes;
}

TEST_F(ParagraphStyleEditTest, AFormulaReferenceTakesItsDefinitionAndItsSourcesStyleName)
{
    Load(Records().Raw(DefRecord(3, 720)).Raw(DefRecord(8, 1440)).Raw(StyleNameRecord(8, "Quote"))
             .Raw(RefRecord(8)).Text("quoted").Paragraph().Raw(FormulaRefRecord(3, 8)).Text("mixed"));
    // The layout is asserted first because the cases below rely on it: child 4 is "quoted" under
    // r8, and child 7 is "mixed" under the formula reference f3/8.
    ASSERT_EQ(Tree(), "d3 d8 o r8 [quoted] | f3/8 [mixed]");
    struct Case {
        int child;
        WORD margin;
    };
    // Both runs are named "Quote", since that name belongs to id 8. "quoted" takes the margin 1440
    // of definition 8, while "mixed" takes 720 from definition 3 and only its name through the
    // source 8.
    for (const Case& c : {Case{4, 1440}, Case{7, 720}}) {
        SCOPED_TRACE(c.child);
        QDNamedStyle style;
        ASSERT_EQ(Top()->FindParagraphStyle(Child(c.child), style), 0u);
        EXPECT_STREQ(style.GetName().GetBuf(), "Quote");
        CDPABDEFINITION record{};
        ASSERT_EQ(style.GetCDPABDefinition(&record), 0u);
        EXPECT_EQ(record.LeftMargin, c.margin);
    }
}

TEST_F(ParagraphStyleEditTest, ANamedStylesFontGoesOntoTheTextOfItsParagraphsOnly)
{
    Load(ThreeParagraphs());
    const DWORD before = FontOf(Child(2));
    // If the loaded text already had this font, the labels "bold" and "plain" below would tell
    // nothing.
    ASSERT_NE(before, kBoldTen);
    // From the middle of "one" to the middle of "two": both paragraphs, all of their text.
    ASSERT_EQ(Top()->SetParagraphStyle(At(2, 2), At(5, 2), Heading(0.5, true)), 0u);
    SaveAndReload();
    EXPECT_EQ(PlainText(), "one\ntwo\nthree");
    // Each run with text adds its text and its font, so the result also fails if a run was split:
    // "one" in two pieces would read "o:bold ne:bold" and not "one:bold".
    std::string fonts;
    QDRTObject child;
    Top()->GetFirstChild(&child);
    while (!child.IsNull()) {
        if (child.IsType(QDRTTYPE_STYLIZED_TEXT) && !RunText(child.GetRTObjectBody()).empty())
            fonts += RunText(child.GetRTObjectBody()) + (FontOf(child) == kBoldTen ? ":bold " : ":plain ");
        // The sibling is fetched into a handle of its own and assigned afterwards, so the handle
        // being asked is never also the one being written.
        QDRTObject next;
        child.GetNextSibling(&next);
        child = next;
    }
    EXPECT_EQ(fonts, "one:bold two:bold three:plain ");
    QDNamedStyle named;
    // The last child is "three", outside the range. It still has the plain style, which a named
    // handle refuses.
    ASSERT_EQ(Top()->FindParagraphStyle(Child(Top()->GetChildCount() - 1), named), QDERR_INVALID_PARAMETER);

    // A range that runs to the end of the item: the font goes up to the end cursor.
    Load(ThreeParagraphs());
    QDRTCursor end;
    ASSERT_EQ(Top()->GetEndCursor(&end), 0u);
    ASSERT_EQ(Top()->SetParagraphStyle(At(5, 2), end, Heading(0.5, true)), 0u);
    SaveAndReload();
    // The named style puts d2, o and r2 in front of "two", so the three texts are now children 2,
    // 7 and 10. The range covers two paragraphs but needs only one definition, and both refer to
    // it as r2.
    EXPECT_EQ(FontOf(Child(2)), before) << "the paragraph before the range keeps its font";
    EXPECT_EQ(FontOf(Child(7)), kBoldTen);
    EXPECT_EQ(FontOf(Child(10)), kBoldTen);
    EXPECT_EQ(Tree(), "d1 r1 [one] | d2 o r2 [two] | r2 [three]");
}

TEST_F(ParagraphStyleEditTest, AnEqualStyleIsFoundAndANamedOneWithOtherAttributesRedefinedInPlace)
{
    Load(ThreeParagraphs());
    // Paragraphs one and three get the named style (records of their own each), two a plain one.
    ASSERT_EQ(Top()->SetParagraphStyle(At(2, 1), Heading(0.5)), 0u);
    // The cursors follow the growing tree: "two" is child 7 once the first style has added two
    // records, and "three" is child 11 once this one has added its definition.
    ASSERT_EQ(Top()->SetParagraphStyle(At(7, 1), Indented(1)), 0u);
    // The same style is set again, yet this paragraph gets d4 and does not share d2. The last
    // checks of this test depend on there being two sets of records under one name.
    ASSERT_EQ(Top()->SetParagraphStyle(At(11, 1), Heading(0.5)), 0u);
    ASSERT_EQ(Tree(), "d1 d2 o r2 [one] | d3 r3 [two] | d4 o r4 [three]");

    struct Case {
        const char* name;
        QDParagraphStyle style;
        QDRESULT status;
        int definition;  // child index of the definition found, -1 for none
    };
    const Case cases[] = {
        {"the plain style", Indented(1), 0, 6},
        {"the named style", Heading(0.5), 0, 1},
        {"a plain style nobody uses", Indented(2), QDWARN_NOT_FOUND, -1},
        {"no style", QDParagraphStyle(), QDWARN_NOT_FOUND, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two of the out-handles start out holding records of the tree. A search that finds
        // nothing has to clear them, which null handles could not show.
        QDPABDefinition definition(Child(0));
        QDPABStyleName name(Child(2));
        QDPABHide hide;
        EXPECT_EQ(Top()->FindSameParagraphStyle(c.style, &definition, &name, &hide), c.status);
        if (c.definition < 0) {
            EXPECT_TRUE(definition.IsNull()) << "the out-arguments are emptied";
            EXPECT_TRUE(name.IsNull());
        } else {
            EXPECT_EQ(definition.GetRTObjectBody(), Child(c.definition).GetRTObjectBody());
            // The name handle is filled for a named style only. For a plain match it must come
            // back null although it was set before the call.
            EXPECT_EQ(name.IsNull(), c.style.IsNamed() ? 0 : 1);
        }
    }
    // The definition handle is the one that cannot be left out. The next call passes a null hide
    // handle and still succeeds.
    EXPECT_EQ(Top()->FindSameParagraphStyle(Indented(1), nullptr, nullptr, nullptr), QDERR_INVALID_PARAMETER);

    // The name with other attributes: the first records of that name take them, ids kept.
    QDPABDefinition definition;
    QDPABStyleName name;
    // The lookup changes the tree here: no record named "Heading" has a 1.5 inch margin, so the
    // first definition of that name is rewritten. Its id stays 2, and paragraphs that refer to it
    // change with it.
    ASSERT_EQ(Top()->FindSameParagraphStyle(Heading(1.5), &definition, &name, nullptr), 0u);
    EXPECT_EQ(definition.GetRTObjectBody(), Child(1).GetRTObjectBody());
    EXPECT_EQ(Tree(), "d1 d2 o r2 [one] | d3 r3 [two] | d4 o r4 [three]");
    EXPECT_EQ(name.GetPABID(), 2u);
    SaveAndReload();
    QDNamedStyle first, third;
    ASSERT_EQ(Top()->FindParagraphStyle(Child(4), first), 0u);
    // Child 12 is the reference r4 in front of "three". Its definition d4 has the same name but
    // was not the first found, so it keeps 720 while d2 now has 2160.
    ASSERT_EQ(Top()->FindParagraphStyle(Child(12), third), 0u);
    CDPABDEFINITION record{};
    ASSERT_EQ(first.GetCDPABDefinition(&record), 0u);
    EXPECT_EQ(record.LeftMargin, 2160u);
    ASSERT_EQ(third.GetCDPABDefinition(&record), 0u);
    EXPECT_EQ(record.LeftMargin, 720u) << "records of their own keep their attributes";
}

TEST_F(ParagraphStyleEditTest, SettingAStyleRefusesBeforeAnythingChanges)
{
    Load(ThreeParagraphs());
    // The tree is remembered once and compared after each refused call. The cases share one loaded
    // item, so a change made by one would also disturb those after it.
    const std::string tree = Tree();
    struct Case {
        const char* name;
        QDRTCursor start, end;
        QDParagraphStyle style;
        QDRESULT status;
    };
    const Case cases[] = {
        {"no style", At(2, 1), At(2, 1), QDParagraphStyle(), QDERR_INVALID_PARAMETER},
        {"no cursor", QDRTCursor(), At(2, 1), Indented(1), QDERR_INVALID_PARAMETER},
        {"start after end", At(5, 1), At(2, 1), Heading(1), QDERR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Top()->SetParagraphStyle(c.start, c.end, c.style), c.status);
        EXPECT_EQ(Tree(), tree);
    }
    // A container handle without a body is refused for that reason, even though the cursor and the
    // style passed with it are good.
    QDRTContainer empty;
    EXPECT_EQ(empty.SetParagraphStyle(At(2, 1), Indented(1)), QDERR_NO_BODY);

    // Every paragraph id is taken: a named style with a font sets no font either.
    Load(Records().Raw(DefRecord(0xFFFF)).Raw(RefRecord(0xFFFF)).Text("ab"));
    // Id 65535 is the largest a WORD can hold, and a new definition would need a higher one. The
    // font is noted because the call has two things to write, and a failure over the records must
    // not leave the text already bold.
    const DWORD font = FontOf(Child(2));
    EXPECT_EQ(Top()->SetParagraphStyle(At(2, 1), Heading(1, true)), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(Tree(), "d65535 r65535 [ab]");
    EXPECT_EQ(FontOf(Child(2)), font);
}

TEST_F(ParagraphStyleEditTest, TheItemSetsAStyleThroughItsTopContainer)
{
    Load(ThreeParagraphs());
    QDRichText item(body);
    // The range runs from "two" at child 5 into "three" at child 8. Both paragraphs go under the
    // one new definition, and the first keeps r1.
    ASSERT_EQ(item.SetParagraphStyle(At(5, 1), At(8, 2), Heading(0.5)), 0u);
    EXPECT_EQ(Tree(), "d1 r1 [one] | d2 o r2 [two] | r2 [three]");
    EXPECT_EQ(QDRichText().SetParagraphStyle(At(7, 1), At(7, 1), Heading(0.5)), QDERR_NO_BODY);
}

TEST_F(ParagraphStyleEditTest, AWholeItemIsInsertedAsACopyAtTheCursor)
{
    // The other item also uses paragraph id 1, but for a margin of 360. Copied as it stands, its
    // reference would pick up this item's definition 1, whose margin is 0.
    NOTEID otherID = SavedComposite(
        {{"Other", Records().Raw(DefRecord(1, 360)).Raw(RefRecord(1)).Text("inserted").bytes}});
    QDNote otherNote = Opened(otherID);
    QDRichText other(Field(otherNote, "Other"));
    Load(Records().Raw(DefRecord(1)).Raw(RefRecord(1)).Text("head").Paragraph().Raw(RefRecord(1)).Text("tail"));

    // Offsets count from 1, so this cursor stands before the "t" of "tail". The insertion splits
    // the run there, which leaves an empty run under r1 and all of "tail" behind the copy.
    QDRTCursor cursor = At(5, 1);
    ASSERT_EQ(top.Insert(other, &cursor), 0u);
    // The copy's paragraph keeps its definition under an id of this item; the text behind the
    // cursor goes on in it.
    EXPECT_EQ(Tree(), "d1 r1 [head] | r1 [] d2 r2 [inserted] [tail]");
    SaveAndReload();
    EXPECT_EQ(PlainText(), "head\ninsertedtail");
    QDStylizedText run;
    DWORD offset = 0;
    // The run is looked up by its text, so the check does not depend on whether the empty run in
    // front of it survives the reload.
    ASSERT_EQ(Top()->FindFirstStr(QDString("inserted"), 0, run, offset), 0u);
    QDParagraphStyle style;
    ASSERT_EQ(Top()->FindParagraphStyle(QDRTObject(run.GetRTObjectBody()), style), 0u);
    CDPABDEFINITION record{};
    ASSERT_EQ(style.GetCDPABDefinition(&record), 0u);
    EXPECT_EQ(record.LeftMargin, 360u);
    ASSERT_EQ(Top()->FindParagraphStyle(Child(2), style), 0u);
    ASSERT_EQ(style.GetCDPABDefinition(&record), 0u);
    EXPECT_EQ(record.LeftMargin, 0u) << "the paragraph before keeps its own";
    // The other item is as it was.
    QDString text("");
    // Insert must copy and not move the elements, and renumbering the copy must not reach back
    // into its source. The source is also inserted again below.
    ASSERT_EQ(other.GetRichTextBody()->GetRTContainer()->GetText(&text), 0u);
    EXPECT_STREQ(text.GetBuf(), "inserted");

    // Without a cursor it goes to the end.
    ASSERT_EQ(Top()->Insert(other, nullptr), 0u);
    EXPECT_EQ(PlainText(), "head\ninsertedtailinserted");

    // An item without elements inserts nothing and succeeds.
    NOTEID blankID = SavedComposite({{"Other", Records().bytes}});
    QDNote blankNote = Opened(blankID);
    QDRichText blank(Field(blankNote, "Other"));
    const std::string tree = Tree();
    QDRTCursor start;
    ASSERT_EQ(Top()->GetCursor(&start), 0u);
    EXPECT_EQ(Top()->Insert(blank, &start), 0u);
    EXPECT_EQ(Tree(), tree);

    // A handle without an item is an error, while an item that merely has no elements was accepted
    // above. In neither case may the tree change.
    EXPECT_EQ(Top()->Insert(QDRichText(), &start), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Tree(), tree);
    // A container without elements has no end to insert at.
    EXPECT_EQ(blank.GetRichTextBody()->GetRTContainer()->GetRTContainerBody()->Insert(other, nullptr),
              QDWARN_NOT_FOUND);
}

}  // namespace
}  // namespace qdtest
