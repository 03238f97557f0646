/*
 * rtstyle_test.cpp: paragraph records found by id, and paragraph definitions set on the paragraphs
 * of a range, reusing an equal definition only where no other paragraph changes with it.
 */
#include <cctype>
#include <cstdio>
#include <string>

#include "rtedit.h"

namespace qdtest {
namespace {

using RichTextStyleTest = RichTextEditTest;

// Fields other than the left margin stay zero, so two of these definitions are equal exactly when
// their margins are, and Margin(0) is the all-zero definition.
CDPABDEFINITION Margin(WORD left)
{
    CDPABDEFINITION definition{};
    definition.LeftMargin = left;
    return definition;
}

// Each case searches backwards from the last child, the text run "z". With id 5 and source 9, a
// plain reference matches when its single id is either 5 or 9. The formula reference (3, 9)
// matches through its second id, but (9, 4) does not: a 9 in first place is not taken for the
// source.
TEST_F(RichTextStyleTest, RecordsOfAnIdAreFoundByTheirKindAndBothIds)
{
    struct Case {
        const char* name;
        Records records;
        QDRTTYPE type;
        WORD id, source;
        int found;  // child index, or -1 for none
    };
    const Case cases[] = {
        {"a plain reference by its id", Records().Raw(RefRecord(5)).Text("a").Raw(RefRecord(7)).Text("z"),
         QDRTTYPE_PAB_REFERENCE, 5, 9, 0},
        {"a plain reference by the second id", Records().Raw(RefRecord(9)).Text("a").Raw(RefRecord(7)).Text("z"),
         QDRTTYPE_PAB_REFERENCE, 5, 9, 0},
        {"a formula reference by its source", Records().Raw(FormulaRefRecord(3, 9)).Raw(RefRecord(7)).Text("z"),
         QDRTTYPE_PAB_REFERENCE, 5, 9, 0},
        {"a formula reference with other ids", Records().Raw(FormulaRefRecord(9, 4)).Raw(RefRecord(7)).Text("z"),
         QDRTTYPE_PAB_REFERENCE, 5, 9, -1},
        {"the nearer of two definitions", Records().Raw(DefRecord(2)).Raw(DefRecord(2, 720)).Text("z"),
         QDRTTYPE_PAB_DEFINITION, 2, 0, 1},
        {"any record kind", Records().Raw(DefRecord(4)).Raw(RefRecord(3)).Text("z"), QDRTTYPE_PAB, 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.records);
        QDRTObject last = Child((int)Top()->GetChildCount() - 1);
        // Starts out as the run the search begins at, so the failing case can tell an untouched
        // result from one that was cleared or overwritten.
        QDRTObject found = last;
        QDRESULT status = Top()->FindPreviousPAB(last, c.type, c.id, found, c.source);
        if (c.found < 0) {
            EXPECT_EQ(status, QDWARN_NOT_FOUND);
            EXPECT_EQ(found.GetRTObjectBody(), last.GetRTObjectBody()) << "a failed search writes nothing";
        } else {
            ASSERT_EQ(status, 0u);
            EXPECT_EQ(found.GetRTObjectBody(), Child(c.found).GetRTObjectBody());
            // The same record forwards from the start, when it is not the start itself.
            if (c.found > 0) {
                // Of the cases above, only the one with two definitions gets here. Child 0 carries
                // id 2 as well, so the expected answer, child 1, also shows that the forward
                // search begins behind its start object.
                QDRTObject forward;
                ASSERT_EQ(Top()->FindNextPAB(Child(0), c.type, c.id, forward, c.source), 0u);
                EXPECT_EQ(forward.GetRTObjectBody(), Child(c.found).GetRTObjectBody());
            }
        }
    }
    QDRTObject out;
    // A kind that is no paragraph record is refused as a bad argument, which callers can tell
    // apart from the warning for a search without a match.
    EXPECT_EQ(Top()->FindNextPAB(Child(0), QDRTTYPE_STYLIZED_TEXT, 1, out, 0), QDERR_INVALID_PARAMETER);
}

// The three paragraphs share d1 at first. The tree strings show definitions as dN, references as
// rN, runs in brackets and paragraph marks as bars, so an inserted or renumbered record shows up
// directly.
TEST_F(RichTextStyleTest, AParagraphGetsANewDefinitionOrReusesItsEqual)
{
    Load(Records().Raw(DefRecord(1)).Raw(RefRecord(1)).Text("one").Paragraph().Raw(RefRecord(1)).Text("two")
             .Paragraph().Raw(RefRecord(1)).Text("three"));
    // Child 5 is the run "two": d1, r1, "one", the mark and r1 come before it. The cursor is used
    // again after the first call has put a record in front of its run, so it must stay with the
    // run and not with the index.
    QDRTCursor two = At(5, 2);
    ASSERT_EQ(Top()->SetParagraphStyle(two, Margin(720)), 0u);
    // The new definition gets id 2, one above the highest in use, and stands right before the
    // reference that now names it. The third paragraph keeps r1 and so still resolves to d1.
    EXPECT_EQ(Tree(), "d1 r1 [one] | d2 r2 [two] | r1 [three]");
    ASSERT_EQ(Top()->SetParagraphStyle(two, Margin(720)), 0u);
    EXPECT_EQ(Tree(), "d1 r1 [one] | d2 r2 [two] | r1 [three]") << "the second time the definition is found";
    SaveAndReload();
    CDPABDEFINITION in{};
    // The inserted d2 moved the later children up by one: "two" is now child 6 and "three" is
    // child 9.
    ASSERT_EQ(Top()->GetParagraphDefinition(Child(6), &in), 0u);
    EXPECT_EQ(in.LeftMargin, 720u);
    ASSERT_EQ(Top()->GetParagraphDefinition(Child(9), &in), 0u);
    EXPECT_EQ(in.LeftMargin, 0u);

    // A range over two paragraphs: one definition for both, in front of the first one's reference;
    // an equal definition elsewhere is not looked for.
    QDRTCursor start = At(6, 1), end = At(9, 3, 1);
    // d1 has a zero margin too, yet d3 is made, and both references change to 3. d2 stays where it
    // was although no reference names it any more.
    ASSERT_EQ(Top()->SetParagraphStyle(start, end, Margin(0)), 0u);
    EXPECT_EQ(Tree(), "d1 r1 [one] | d2 d3 r3 [two] | r3 [three]");
    // d2 stands inside paragraph two, ahead of its reference, so it can serve again without being
    // moved. Now d3 is the one left without a reference.
    ASSERT_EQ(Top()->SetParagraphStyle(start, end, Margin(720)), 0u);
    EXPECT_EQ(Tree(), "d1 r1 [one] | d2 d3 r2 [two] | r2 [three]") << "the paragraph's own earlier one is taken";
}

// An equal definition that stands behind the paragraph cannot serve it in place. Changing or
// moving shared records instead could restyle paragraphs that resolve to them, so the paragraph
// gets a definition of its own.
TEST_F(RichTextStyleTest, AnEqualDefinitionElsewhereIsNotMovedUnderOtherParagraphs)
{
    // Paragraph two uses id 1 too, but resolves to the later definition of that id.
    Load(Records().Raw(DefRecord(1)).Raw(RefRecord(1)).Text("one").Paragraph().Raw(DefRecord(1, 720))
             .Raw(RefRecord(1)).Text("two").Paragraph().Raw(DefRecord(5, 360)).Raw(RefRecord(5)).Text("three"));
    // d5 already holds a margin of 360 but comes after paragraph one. The new definition is
    // numbered 6, one above the highest id, although 2 to 4 are free.
    ASSERT_EQ(Top()->SetParagraphStyle(At(2, 1), Margin(360)), 0u);
    EXPECT_EQ(Tree(), "d1 d6 r6 [one] | d1 r1 [two] | d5 r5 [three]");
    CDPABDEFINITION in{};
    // With d6 inserted, the run "two" has gone from child 6 to child 7.
    ASSERT_EQ(Top()->GetParagraphDefinition(Child(7), &in), 0u);
    EXPECT_EQ(in.LeftMargin, 720u) << "paragraph two keeps its style";
}

// Each refusal has its own status, and the tree is compared afterwards where a half-done change
// would show: a definition inserted before the failure would appear in it.
TEST_F(RichTextStyleTest, SettingAStyleRefusesBeforeAnythingChanges)
{
    Load(Records().Text("no reference"));
    // The style is attached through the paragraph's reference, so a paragraph without one is
    // refused and no reference is created for it.
    EXPECT_EQ(Top()->SetParagraphStyle(At(0, 2), Margin(1)), QDERR_RICH_TEXT_OBJECT_NOT);
    EXPECT_EQ(Tree(), "[no reference]");

    Load(Records().Raw(RefRecord(1)).Text("ab").Paragraph().Raw(RefRecord(1)).Text("cd"));
    // The start lies in "cd" and the end in "ab"; a reversed range is refused, not swapped.
    EXPECT_EQ(Top()->SetParagraphStyle(At(4, 1), At(1, 1), Margin(1)), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Top()->SetParagraphStyle(QDRTCursor(), Margin(1)), QDERR_INVALID_PARAMETER);

    // Every paragraph id is taken: no new definition can be numbered.
    Load(Records().Raw(DefRecord(0xFFFF)).Raw(RefRecord(0xFFFF)).Text("ab"));
    // New ids go one above the highest in use, and 65535 is the largest a WORD holds. The margin
    // of 1 differs from the stored definition's, so reuse offers no way out.
    EXPECT_EQ(Top()->SetParagraphStyle(At(2, 1), Margin(1)), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(Tree(), "d65535 r65535 [ab]");
}

}  // namespace
}  // namespace qdtest

namespace qdtest {
namespace {

using RichTextParagraphTest = RichTextEditTest;

// Merging removes the mark and the later paragraph's reference, while the runs stay separate
// objects. The removed paragraph's definition goes too, unless a later reference still needs it:
// with three(2), d2 moves in front of the r2 of "P3".
TEST_F(RichTextParagraphTest, MergingJoinsParagraphsUnderTheEarlierStyle)
{
    enum Kind { Previous, Next, Range };
    struct Case {
        const char* name;
        Records records;
        Kind kind;
        // A child2 of 0 means that the case has no second run; the end cursor is then put in the
        // first run and is not used.
        int child, child2;  // the runs the cursors stand in
        QDRESULT status;
        std::string tree;
    };
    // Builds children 0 to 9, with "P1" at 2, "P2" at 6 and "P3" at 9. The argument is the id that
    // the third paragraph refers to, which decides whether d2 is still needed after a merge.
    auto three = [](unsigned third) {
        return Records().Raw(DefRecord(1)).Raw(RefRecord(1)).Text("P1").Paragraph().Raw(DefRecord(2, 720))
            .Raw(RefRecord(2)).Text("P2").Paragraph().Raw(RefRecord(third)).Text("P3");
    };
    const Case cases[] = {
        {"into the previous, its definition unused later", three(1), Previous, 6, 0, 0,
         "d1 r1 [P1] [P2] | r1 [P3]"},
        {"into the previous, its definition used later", three(2), Previous, 6, 0, 0,
         "d1 r1 [P1] [P2] | d2 r2 [P3]"},
        {"the next into this one", three(1), Next, 2, 0, 0, "d1 r1 [P1] [P2] | r1 [P3]"},
        {"the first paragraph has none before it", three(1), Previous, 2, 0, QDWARN_NOT_FOUND,
         "d1 r1 [P1] | d2 r2 [P2] | r1 [P3]"},
        {"the last paragraph has none after it", three(1), Next, 9, 0, QDWARN_NOT_FOUND,
         "d1 r1 [P1] | d2 r2 [P2] | r1 [P3]"},
        {"a range from the second to the third", three(1).Paragraph().Raw(RefRecord(1)).Text("P4"), Range, 6, 9, 0,
         "d1 r1 [P1] [P2] [P3] | r1 [P4]"},
        {"a range from the first: its opening stays", three(1), Range, 2, 6, 0, "d1 r1 [P1] [P2] | r1 [P3]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.records);
        QDRTCursor cursor = At(c.child, 1), end = At(c.child2 ? c.child2 : c.child, 2, 1);
        // A range also joins its first paragraph to the one before it, as the range from child 6
        // shows: "P2" and "P3" both end up under r1. When the range starts in the first paragraph
        // there is nothing to join it to, so its records stay.
        QDRESULT status = c.kind == Previous ? Top()->MergePreviousParagraph(&cursor)
                          : c.kind == Next   ? Top()->MergeNextParagraph(&cursor)
                                             : Top()->MergeParagraphs(&cursor, &end);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(Tree(), c.tree);
        SaveAndReload();
        EXPECT_EQ(Tree(), c.tree);
    }
    QDRTCursor cursor = At(2, 1);
    // Start and end are the same position here, and such an empty range is an error, unlike in
    // SetFontStyle below, which answers 0.
    EXPECT_EQ(Top()->MergeParagraphs(&cursor, &cursor), QDERR_INVALID_PARAMETER);
}

// The range runs from the end of "a" to the end of "b" and so covers d5. The definition moves out
// only if a reference behind the range would otherwise lose it; one defined again there, or used
// only inside, stays to go with the range.
TEST_F(RichTextParagraphTest, DefinitionsStillNeededLeaveARangeBeforeItIsDeleted)
{
    struct Case {
        const char* name;
        Records records;
        std::string tree;
    };
    const Case cases[] = {
        {"used behind the range", Records().Raw(RefRecord(1)).Text("a").Paragraph().Raw(DefRecord(5, 720))
                                      .Raw(RefRecord(5)).Text("b").Paragraph().Raw(RefRecord(5)).Text("c"),
         "r1 [a] | r5 [b] | d5 r5 [c]"},
        {"defined again behind the range", Records().Raw(RefRecord(1)).Text("a").Paragraph().Raw(DefRecord(5, 720))
                                               .Raw(RefRecord(5)).Text("b").Paragraph().Raw(DefRecord(5))
                                               .Raw(RefRecord(5)).Text("c"),
         "r1 [a] | d5 r5 [b] | d5 r5 [c]"},
        {"used only inside the range", Records().Raw(RefRecord(1)).Text("a").Paragraph().Raw(DefRecord(5, 720))
                                           .Raw(RefRecord(5)).Text("b").Paragraph().Raw(RefRecord(1)).Text("c"),
         "r1 [a] | d5 r5 [b] | r1 [c]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.records);
        QDRTSelection selection;
        ASSERT_EQ(Top()->IsSelectionValid(At(1, 1), At(5, 1, 1), 0, &selection), 1);
        ASSERT_EQ(Top()->MovePABsOver(&selection), 0u);
        EXPECT_EQ(Tree(), c.tree);
        // Moving a record must not disturb the selection, because the caller goes on to use it. It
        // still begins at the run "a".
        EXPECT_EQ(selection.FirstSelected.GetRTObjectBody(), Child(1).GetRTObjectBody());
    }
    QDRTSelection one;
    // Child 4 of the last case's tree is the reference r5, selected as a single object.
    ASSERT_EQ(Top()->IsSelectionValid(Child(4), &one), 1);
    EXPECT_EQ(Top()->MovePABsOver(&one), QDERR_WRONG_SITUATION) << "a lone paragraph record";
}

// In the tree the links come as 7, 2, 7; the result is 2, 7, 7. The array belongs to the caller,
// who frees it with delete[].
TEST_F(RichTextParagraphTest, LinkIdsOfASelectionAreSortedWithRepeatsKept)
{
    Load(Records().Raw(RefRecord(1)).Text("a").Link(7).Text("b").Link(2).Text("c").Link(7).Text("d"));
    QDRTSelection all, none, link;
    ASSERT_EQ(Top()->IsSelectionValid(At(1, 1), At(7, 1, 1), 0, &all), 1);
    // The count starts at a wrong value so that a call that fails to set it is noticed.
    DWORD count = 9, *ids = nullptr;
    ASSERT_EQ(Top()->GetLinksInSelection(all, &count, &ids), 0u);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(std::vector<DWORD>(ids, ids + count), (std::vector<DWORD>{2, 7, 7}));
    delete[] ids;
    ASSERT_EQ(Top()->IsSelectionValid(At(1, 1), At(1, 1, 1), 0, &none), 1);
    ASSERT_EQ(Top()->GetLinksInSelection(none, &count, &ids), 0u);
    EXPECT_EQ(count, 0u);
    // The pointer still held the freed array before this call, so an empty result has to overwrite
    // it with null.
    EXPECT_EQ(ids, nullptr);
    ASSERT_EQ(Top()->IsSelectionValid(Child(4), &link), 1);
    ASSERT_EQ(Top()->GetLinksInSelection(link, &count, &ids), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(ids[0], 2u);
    delete[] ids;
}

}  // namespace
}  // namespace qdtest

namespace qdtest {
namespace {

using RichTextFontTest = RichTextEditTest;

/* Each run's text and font id, in order. */
std::string Fonts(const QDRTContainerBody* top)
{
    std::string out;
    QDRTObject child;
    top->GetFirstChild(&child);
    while (!child.IsNull()) {
        // Other children are passed over, so a link between two runs leaves no trace in the
        // result.
        if (child.IsType(QDRTTYPE_STYLIZED_TEXT)) {
            QDFontStyle style;
            static_cast<QDStylizedTextBody*>(child.GetRTObjectBody())->GetFontStyle(&style);
            DWORD font = style.GetFontID();
            char hex[16];
            std::snprintf(hex, sizeof hex, "%08X", (unsigned)font);
            QDString text("");
            child.GetRTObjectBody()->GetText(&text);
            out += std::string(out.empty() ? "" : " ") + text.GetBuf() + ":" + hex;
        }
        // Declared anew on each turn, so it is null behind the last child and the loop ends.
        QDRTObject next;
        child.GetRTObjectBody()->GetNextSibling(&next);
        child = next;
    }
    return out;
}

// Runs are split where the range begins or ends inside them, and only the part within gets the new
// style. Links inside the range stay between the runs.
TEST_F(RichTextFontTest, ARangeTakesThePartsOfTheStyleTheMaskNames)
{
    const QDFontStyle style(0x0C020304u, (const QDFontTable*)nullptr);
    struct Case {
        const char* name;
        int startChild;
        DWORD startOffset;
        int endChild;
        DWORD endOffset;
        // Chooses which parts of the font id are taken over. With 0x00010000, the run's 0A000001
        // takes only the 02 from 0C020304 and becomes 0A020001.
        DWORD mask;
        std::string fonts;
    };
    const Case cases[] = {
        {"inside one run, the colour only", 1, 3, 1, 6, 0x00010000u,
         "ab:0A000001 cdef:0A020001 gh:0A000001 xyz:0A000001"},
        {"across a link into the next run, everything", 1, 7, 3, 2, 0xFFFFFFFFu,
         "abcdef:0A000001 gh:0C020304 xy:0C020304 z:0A000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(Records().Raw(RefRecord(1)).Text("abcdefgh").Link(1).Text("xyz"));
        // Offsets count characters from 1. The start stands before its character and the end, with
        // the third argument 1, behind its own: 3 to 6 in "abcdefgh" covers "cdef".
        QDRTCursor start = At(c.startChild, c.startOffset), end = At(c.endChild, c.endOffset, 1);
        ASSERT_EQ(Top()->SetFontStyle(start, end, style, c.mask), 0u);
        EXPECT_EQ(Fonts(Top()), c.fonts);
        SaveAndReload();
        EXPECT_EQ(Fonts(Top()), c.fonts);
    }
    Load(Records().Raw(RefRecord(1)).Text("abc").Link(1));
    QDRTCursor here = At(1, 2);
    EXPECT_EQ(Top()->SetFontStyle(here, here, style, 0xFFFFFFFFu), 0u) << "an empty range changes nothing";
    // The start is behind the "c" and the end before the "a", so this range is reversed, not
    // empty.
    EXPECT_EQ(Top()->SetFontStyle(At(1, 3, 1), At(1, 1), style, 0xFFFFFFFFu), QDERR_INVALID_PARAMETER);
    ASSERT_EQ(Top()->SetFontStyle(here, style), 0u);
    EXPECT_EQ(Fonts(Top()), "a:0A000001 bc:0C020304") << "from the cursor to the end of its run";
    QDRTCursor onLink;
    // Setting the font split "abc" in two, so the link is found from the end of the child list,
    // not by a fixed index.
    onLink = new QDRTCursorBody(Child(Top()->GetChildCount() - 1), 0);
    EXPECT_EQ(Top()->SetFontStyle(onLink, style), QDERR_RICH_TEXT_CURSOR_INVALID);
}

}  // namespace
}  // namespace qdtest

namespace qdtest {
namespace {

using RichTextCopyTest = RichTextEditTest;

// Makes a paragraph mark that lies in no note: the body starts empty and gets its record bytes by
// Write. The second byte is the record's length.
QDRTObject Mark()
{
    QDRTObject mark(new QDRTObjectBody(0));
    const BYTE record[2] = {0x81, 2};
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and is allowed only
    // in void functions.
    EXPECT_EQ(mark.GetRTObjectBody()->Write(2, record, 0, 2), 0u);
    mark.GetRTObjectBody()->SetRTType(QDRTTYPE_NEW_PARAGRAPH);
    return mark;
}

// The id is stored low byte first: 0x0102 becomes the bytes 02 01.
QDRTObject Reference(WORD id)
{
    QDRTObject reference(new QDRTObjectBody(0));
    const BYTE record[4] = {0x83, 4, (BYTE)(id & 0xFF), (BYTE)(id >> 8)};
    EXPECT_EQ(reference.GetRTObjectBody()->Write(4, record, 0, 4), 0u);
    reference.GetRTObjectBody()->SetRTType(QDRTTYPE_PAB_REFERENCE);
    return reference;
}

// A copy is put together piece by piece, then IncludeMissingPABs fills in what its opening
// paragraph lacks, looking from the first selected object into the source. A copy starting at "aa"
// gets d1 and r1 from there, while d2, which was copied along, is not added again.
TEST_F(RichTextCopyTest, ACopyGetsTheParagraphRecordsItsParagraphsUse)
{
    struct Case {
        const char* name;
        Records source;
        int first;                           // the source child the selection starts with
        std::vector<std::string> copied;     // the copy's records: text runs, "|" marks, or "rN"/"dN"
        QDRESULT status;
        std::string tree;
    };
    const Records three = Records().Raw(DefRecord(1, 720)).Raw(RefRecord(1)).Text("aa").Paragraph()
                              .Raw(DefRecord(2)).Raw(RefRecord(2)).Text("bb").Paragraph().Raw(RefRecord(1)).Text("cc");
    const Case cases[] = {
        {"starting inside a paragraph", three, 2, {"a", "|", "d2", "r2", "bb", "|", "r1", "cc"}, 0,
         "d1 r1 r1 [a] | d2 r2 [bb] | r1 [cc]"},
        {"ending behind a mark", three, 6, {"bb", "|"}, 0, "d2 r2 r2 [bb] | []"},
        {"a source without references", Records().Text("x").Text("y"), 1, {"y"}, 0, "r1 [y]"},
        // A bare paragraph break: runs on both sides of it, so that a cursor can stand there.
        {"records only", three, 0, {"|", "r2"}, 0, "[] | r2 []"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.source);
        // The copy stands as the top container of an item of its own would.
        QDRTContainer copy(new QDRTContainerBody(0));
        ASSERT_EQ(copy.GetRTContainerBody()->SetTopContainer(body), 0u);
        for (const std::string& piece : c.copied) {
            // A piece counts as a record only when a digit follows its r or d, so ordinary text
            // may begin with these letters. For a one-letter piece, index 1 reads the terminating
            // null, which is no digit.
            QDRTObject object;
            if (piece == "|")
                object = Mark();
            else if (piece[0] == 'r' && std::isdigit((unsigned char)piece[1]))
                object = Reference((WORD)std::stoi(piece.substr(1)));
            else if (piece[0] == 'd' && std::isdigit((unsigned char)piece[1]))
                object = new QDPABDefinitionBody((WORD)std::stoi(piece.substr(1)), QDUNITS_TWIPS, 0);
            else
                object = new QDStylizedTextBody(QDString(piece.c_str()));
            ASSERT_EQ(copy.GetRTContainerBody()->AppendChild(&object), 0u);
        }
        QDRTSelection selection;
        // The selection is filled in by hand with just the first object and the container that
        // holds it; no end is set.
        selection.FirstSelected = Child(c.first);
        selection.CommonContainer = top;
        EXPECT_EQ(copy.GetRTContainerBody()->IncludeMissingPABs(selection), c.status);
        EXPECT_EQ(Describe(copy.GetRTContainerBody()), c.tree);
        EXPECT_EQ(Tree(), Describe(Top())) << "the source is only read";
    }
}

}  // namespace
}  // namespace qdtest
