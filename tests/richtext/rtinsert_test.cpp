/*
 * rtinsert_test.cpp: the cursors at a container's ends, text and objects inserted at a cursor,
 * new paragraphs, and paragraph ids renumbered on the way in; every result is saved and read back
 * through the engine, so the stored records are checked as well as the tree.
 */
#include <string>

#include "rtedit.h"

namespace qdtest {
namespace {

using RichTextInsertTest = RichTextEditTest;

// A place prints as the run and a one-based position in it, so the end of "abc" is 4, one past its
// last character, while an empty run has the single position 1 for both ends. Definitions and
// references are no elements: a container with only those has neither a first nor a last place.
TEST_F(RichTextInsertTest, CursorsAtTheEndsStandOnTheFirstAndLastElement)
{
    struct Case {
        const char* name;
        Records records;
        QDRESULT status;
        std::string first, last;
    };
    const Case cases[] = {
        {"only paragraph records", Records().Raw(DefRecord(1)).Raw(RefRecord(1)), QDWARN_NOT_FOUND, "none", "none"},
        {"one empty run", Records().Raw(RefRecord(1)).Text(""), 0, "[]@1", "[]@1"},
        {"a run of three", Records().Raw(RefRecord(1)).Text("abc"), 0, "[abc]@1", "[abc]@4"},
        {"a link last", Records().Raw(RefRecord(1)).Text("ab").Link(1), 0, "[ab]@1", "after L"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.records);
        QDRTCursor first, last;
        // The cursor is first put on a run of its own, so that the failing case shows GetCursor
        // clearing it. On a fresh cursor the IsNull check below would pass even if the failed
        // search had left the cursor alone.
        ASSERT_EQ(first.Assign(new QDStylizedTextBody(QDString("x")), 1, 0), 0u);
        EXPECT_EQ(Top()->GetCursor(&first), c.status);
        EXPECT_EQ(Top()->GetEndCursor(&last), c.status);
        EXPECT_EQ(Where(first), c.first);
        EXPECT_EQ(Where(last), c.last);
        EXPECT_EQ(first.IsNull(), c.status != 0) << "a failed search leaves no place behind";
    }
}

// In the printed trees r4 is a reference to paragraph id 4, d7 a definition, f2/5 a formula
// reference with its source id, [..] a run, L a link and | a paragraph mark. At each break the
// reference in force is repeated behind the new mark, so both halves keep their paragraph's id.
TEST_F(RichTextInsertTest, TextGoesIntoTheRunsBesideTheCursorAndLineFeedsOpenParagraphs)
{
    struct Case {
        const char* name;
        Records records;
        // Children count from 0 and records count too: with one reference in front, the first run
        // is child 1.
        int child;     // the run the cursor stands in
        DWORD offset;  // the character it stands on
        // 0 puts the cursor in front of the character at offset, 1 behind it; offset 1 with after
        // 1 in "X" is the end of the run.
        int after;
        const char* text;
        // 1 turns each line feed into a paragraph break, 0 leaves it in the run as a character.
        int convert;
        std::string tree, cursor, plain;
    };
    // Traced for "xy" with the cursor before y and the text "ab\ncd": "ab" joins x, the mark and a
    // second r1 follow, and "cd" goes in front of y. The cursor ends behind d, position 3 of
    // [cdy]. Between two runs the first piece joins the run before the cursor and the last piece
    // the run after it, so no extra runs appear.
    const Case cases[] = {
        {"inside a run", Records().Raw(RefRecord(1)).Text("xy"), 1, 2, 0, "abc", 0, "r1 [xabcy]", "[xabcy]@5",
         "xabcy"},
        {"a line feed splits the run", Records().Raw(RefRecord(1)).Text("xy"), 1, 2, 0, "ab\ncd", 1,
         "r1 [xab] | r1 [cdy]", "[cdy]@3", "xab\ncdy"},
        {"split before the last character", Records().Raw(RefRecord(1)).Text("xyz"), 1, 3, 0, "ab\ncd", 1,
         "r1 [xyab] | r1 [cdz]", "[cdz]@3", "xyab\ncdz"},
        {"between two runs", Records().Raw(RefRecord(4)).Text("X").Text("Y"), 2, 1, 0, "ab\ncd", 1,
         "r4 [Xab] | r4 [cdY]", "[cdY]@3", "Xab\ncdY"},
        {"a run between two breaks", Records().Raw(RefRecord(1)).Text("X").Text("Y"), 2, 1, 0, "p\nq\nr", 1,
         "r1 [Xp] | r1 [q] | r1 [rY]", "[rY]@2", "Xp\nq\nrY"},
        {"a line feed at the end", Records().Raw(RefRecord(1)).Text("X"), 1, 1, 1, "abc\n", 1,
         "r1 [Xabc] | r1 []", "[]@1", "Xabc\n"},
        {"carriage return stays text", Records().Raw(RefRecord(1)).Text("X"), 1, 1, 1, "a\r\nb", 1,
         "r1 [Xa\r] | r1 [b]", "[b]@2", "Xa\r\nb"},
        {"the flag without a line feed", Records().Raw(RefRecord(1)).Text("xy"), 1, 2, 0, "abc", 1, "r1 [xabcy]",
         "[xabcy]@5", "xabcy"},
        {"line feeds kept as characters", Records().Raw(RefRecord(1)).Text("xy"), 1, 2, 0, "a\nb", 0,
         "r1 [xa\nby]", "[xa\nby]@5", "xa\nby"},
        {"a formula reference is copied", Records().Raw(FormulaRefRecord(2, 5)).Text("xy"), 1, 2, 0, "a\nb", 1,
         "f2/5 [xa] | f2/5 [by]", "[by]@2", "xa\nby"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.records);
        QDRTCursor cursor = At(c.child, c.offset, c.after);
        ASSERT_EQ(Top()->Insert(QDString(c.text), &cursor, c.convert), 0u);
        EXPECT_EQ(Tree(), c.tree);
        EXPECT_EQ(Where(cursor), c.cursor);
        SaveAndReload();
        EXPECT_EQ(Tree(), c.tree) << "the stored records read back as written";
        EXPECT_EQ(PlainText(), c.plain);
    }
}

// The id for a break normally comes from the reference in force. Here there is none, so one new id
// is taken, the highest plus one, and both breaks use it: 7 gives r8 twice, not r8 and r9. The
// first paragraph stays without a reference.
TEST_F(RichTextInsertTest, WithoutAReferenceTheBreaksShareOneNewId)
{
    Load(Records().Raw(DefRecord(7)).Text("X"));
    // The definition alone raises the highest id to 7, though no reference uses it.
    WORD before = Top()->GetHighestPABID();
    ASSERT_EQ(before, 7u);
    QDRTCursor cursor = At(1, 1, 1);
    ASSERT_EQ(Top()->Insert(QDString("a\nb\nc"), &cursor, 1), 0u);
    EXPECT_EQ(Tree(), "d7 [Xa] | r8 [b] | r8 [c]") << "no definition is made for the new id";
    EXPECT_EQ(Top()->GetHighestPABID(), 8u);
}

// A link cannot take the text as a run does, so the paragraph it ends gets an empty run behind it,
// and the new paragraph an empty run of its own for the cursor.
TEST_F(RichTextInsertTest, ALineFeedAfterAnObjectOpensAParagraphWithRunsOnBothSides)
{
    Load(Records().Raw(RefRecord(2)).Text("X").Link(1));
    QDRTCursor cursor;
    cursor = new QDRTCursorBody(Child(2), 1);
    ASSERT_EQ(Top()->Insert(QDString("\n"), &cursor, 1), 0u);
    EXPECT_EQ(Tree(), "r2 [X] L [] | r2 []");
    EXPECT_EQ(Where(cursor), "[]@1");
    // Both empty runs print as "[]@1", so the text of the place cannot tell them apart; the bodies
    // are compared instead. Counting r2, [X], L, [], the mark and r2 as children 0 to 5, the run
    // of the new paragraph is child 6.
    EXPECT_EQ(cursor.GetCursorBody()->Position.GetRTObjectBody(), Child(6).GetRTObjectBody()) << "in the last run";
    SaveAndReload();
    EXPECT_EQ(Tree(), "r2 [X] L [] | r2 []");
}

TEST_F(RichTextInsertTest, TextInsertionRefusesWhatCannotGoIn)
{
    Load(Records().Raw(RefRecord(1)).Text("abc"));
    QDRTCursor elsewhere;
    // This run belongs to no container, so the cursor is a valid place, but not one in the item.
    ASSERT_EQ(elsewhere.Assign(new QDStylizedTextBody(QDString("x")), 1, 0), 0u);
    EXPECT_EQ(Top()->Insert(QDString("a"), &elsewhere, 0), QDERR_RICH_TEXT_CURSOR_INVALID);

    // No cursor means the end; a container without any element has no end to take.
    Load(Records().Raw(DefRecord(1)).Raw(RefRecord(1)));
    // The missing cursor is not an error in itself: the status is the one GetEndCursor gives for a
    // container with only paragraph records.
    EXPECT_EQ(Top()->Insert(QDString("a"), nullptr, 0), QDWARN_NOT_FOUND);
    EXPECT_EQ(Tree(), "d1 r1");

    // A piece too long for the run it joins is refused; the pieces before it stay.
    Load(Records().Raw(RefRecord(1)).Text("X").Text(std::string(40900, 'y')));
    // The cursor stands behind X, so "ab" joins X and the 200 characters after the line feed would
    // join the run of y, making 41100. By then the mark and the reference are already in, and a
    // caller that gets this error has a changed tree.
    QDRTCursor cursor = At(1, 1, 1);
    std::string big = "ab\n" + std::string(200, 'z');
    EXPECT_EQ(Top()->Insert(QDString(big.c_str()), &cursor, 1), QDERR_QDSTYLIZEDTEXT_OBJECT_CANNOT_EXCEED);
    // Sixteen characters reach just to the first y; the run behind it is too long to spell out.
    EXPECT_EQ(Tree().substr(0, 16), "r1 [Xab] | r1 [y");
}

// The first piece brings the run to 20600 characters. The warning it raises must neither stop the
// pieces after it nor be lost when they succeed: "end" still gets its own paragraph, and the call
// still returns the warning. Callers therefore cannot treat every nonzero status as a refusal.
TEST_F(RichTextInsertTest, ARunPastTwentyKilobytesWarnsButTakesTheText)
{
    Load(Records().Raw(RefRecord(1)).Text(std::string(20000, 'x')));
    QDRTCursor cursor;
    ASSERT_EQ(Top()->GetEndCursor(&cursor), 0u);
    std::string more(600, 'y');
    EXPECT_EQ(Top()->Insert(QDString((more + "\nend").c_str()), &cursor, 1), QDWARN_QDSTYLIZEDTEXT_OBJECT_EXCEEDS_20);
    EXPECT_EQ(Where(cursor), "[end]@4");
}

TEST_F(RichTextInsertTest, AnObjectSplitsTheRunAtTheCursor)
{
    struct Case {
        const char* name;
        DWORD offset;
        int after;
        std::string tree, cursor;
    };
    // The side of the character decides where the cursor ends up, although both middle cuts give
    // the same tree. Before the third character it goes with "cdef" and stands behind the object;
    // after the second it stays at the end of "ab", in front of it. At either end of the run
    // nothing is split and no empty run is left over.
    const Case cases[] = {
        {"before the third character", 3, 0, "r1 [ab] L [cdef] [z] L", "[cdef]@1"},
        {"after the second character", 2, 1, "r1 [ab] L [cdef] [z] L", "[ab]@3"},
        {"before the first character", 1, 0, "r1 L [abcdef] [z] L", "[abcdef]@1"},
        {"after the last character", 6, 1, "r1 [abcdef] L [z] L", "[abcdef]@7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(Records().Raw(RefRecord(1)).Text("abcdef").Text("z").Link(3));
        // Fetched before the insertion, which shifts the child numbers behind the cursor.
        QDRTObject link = Child(3);
        ASSERT_TRUE(link.IsType(QDRTTYPE_LINK));
        QDRTCursor cursor = At(1, c.offset, c.after);
        QDRTObject placed;
        ASSERT_EQ(Top()->Insert(link, &cursor, &placed), 0u);
        EXPECT_NE(placed.GetRTObjectBody(), link.GetRTObjectBody()) << "a copy goes in";
        EXPECT_EQ(Squeezed(Tree()), c.tree);
        EXPECT_EQ(Where(cursor), c.cursor);
        SaveAndReload();
        EXPECT_EQ(Squeezed(Tree()), c.tree);
    }
}

// The object inserted is the very run the cursor splits. The copy has to be taken before the
// split: afterwards the run would hold only a part of "start", and the middle of the result would
// be cut short.
TEST_F(RichTextInsertTest, ARunPastedIntoItselfKeepsAllItsText)
{
    Load(Records().Raw(RefRecord(1)).Text("start"));
    QDRTCursor cursor = At(1, 3);
    ASSERT_EQ(Top()->Insert(Child(1), &cursor, nullptr), 0u);
    EXPECT_EQ(Tree(), "r1 [st] [start] [art]") << "the copy is of the run as it was";
    SaveAndReload();
    EXPECT_EQ(PlainText(), "ststartart");
}

TEST_F(RichTextInsertTest, AnObjectEndingAParagraphLeavesTheCursorBeforeTheMark)
{
    Load(Records().Raw(RefRecord(1)).Text("ab").Paragraph().Raw(RefRecord(1)).Text("c").Link(2));
    // Behind b, with the mark as the next sibling. The link inserted is child 5, the last element
    // of the second paragraph.
    QDRTCursor cursor = At(1, 2, 1);
    ASSERT_EQ(Top()->Insert(Child(5), &cursor, nullptr), 0u);
    EXPECT_EQ(Squeezed(Tree()), "r1 [ab] L | r1 [c] L");
    // Right in front of the mark: before the object, or in the run its kind puts behind it.
    std::string where = Where(cursor);
    EXPECT_TRUE(where == "before L" || where == "[]@1") << where;
}

// With no cursor InsertObject appends. A top container that is still empty first gets a reference,
// with id 1 as none is in use, and a link also gets an empty run in front of it. A text run needs
// no such run and follows the reference directly.
TEST_F(RichTextInsertTest, AppendingToAnEmptyItemOpensItsFirstParagraph)
{
    Load(Records().Raw(RefRecord(1)).Link(4));
    QDRTObject link = Child(1);
    QDRTContainer empty(new QDRTContainerBody(0));
    // This call makes the container a top one. The container named plain below goes without it and
    // gets no reference.
    ASSERT_EQ(empty.GetRTContainerBody()->SetTopContainer(body), 0u);
    ASSERT_EQ(empty.GetRTContainerBody()->InsertObject(link, 1, 1, 1, nullptr, nullptr), 0u);
    EXPECT_EQ(Describe(empty.GetRTContainerBody()).substr(0, 7), "r1 [] L");
    QDRTContainer runs(new QDRTContainerBody(0));
    ASSERT_EQ(runs.GetRTContainerBody()->SetTopContainer(body), 0u);
    QDRTObject run(new QDStylizedTextBody(QDString("text")));
    ASSERT_EQ(runs.GetRTContainerBody()->InsertObject(run, 1, 1, 1, nullptr, nullptr), 0u);
    EXPECT_EQ(Describe(runs.GetRTContainerBody()), "r1 [text]");

    QDRTContainer plain(new QDRTContainerBody(0));
    ASSERT_EQ(plain.GetRTContainerBody()->InsertObject(link, 1, 1, 1, nullptr, nullptr), 0u);
    EXPECT_EQ(Squeezed(Describe(plain.GetRTContainerBody())), "L") << "only a top container is opened";
    QDRTContainer bare(new QDRTContainerBody(0));
    // With the last flag 0 the link goes in alone, which is why this tree is compared exactly.
    ASSERT_EQ(bare.GetRTContainerBody()->InsertObject(link, 1, 1, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(Describe(bare.GetRTContainerBody()), "L");
}

TEST_F(RichTextInsertTest, ObjectInsertionRefusals)
{
    Load(Records().Raw(RefRecord(1)).Text("abc").Link(1));
    QDRTObject link = Child(2);
    QDRTCursor cursor = At(1, 2);
    // Unlike the insertion of text, this overload does not read a missing cursor as the end.
    EXPECT_EQ(Top()->Insert(link, nullptr, nullptr), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Top()->InsertObject(QDRTObject(), 1, 1, 1, &cursor, nullptr), QDERR_INVALID_PARAMETER);
    // The second flag asks for a copy. Without it the object itself would go in, and this link
    // already has a place in the item.
    EXPECT_EQ(Top()->InsertObject(link, 1, 0, 1, &cursor, nullptr), QDERR_RICH_TEXT_OBJECT_ALREADY)
        << "an object already in a container is not moved without a copy";
    // A run takes only text runs.
    QDStylizedTextBody* run = static_cast<QDStylizedTextBody*>(Child(1).GetRTObjectBody());
    EXPECT_EQ(run->InsertObject(link, 1, 1, 1, nullptr, nullptr), QDERR_CANNOT_INSERT_TYPE);
    QDRTCursor stray;
    ASSERT_EQ(stray.Assign(new QDStylizedTextBody(QDString("x")), 1, 0), 0u);
    EXPECT_EQ(Top()->Insert(link, &stray, nullptr), QDERR_RICH_TEXT_CURSOR_INVALID);
    // A refusal does not restore the tree: the cursor before b has cut "abc" into [a] and [bc],
    // though nothing was put between them.
    EXPECT_EQ(Tree(), "r1 [a] [bc] L") << "the split made before the refusal stays";
}

TEST_F(RichTextInsertTest, AnInsertedContainerTakesIdsAboveTheItemsOwn)
{
    Load(Records().Raw(DefRecord(7)).Raw(RefRecord(7)).Text("abc"));
    ASSERT_EQ(Top()->GetHighestPABID(), 7u);
    // Rich text from elsewhere: its ids 1 and 2 collide with nothing here but must still move up.
    QDRTContainer other(new QDRTContainerBody(0));
    QDRTContainerBody* from = other.GetRTContainerBody();
    QDRTObject def1(new QDPABDefinitionBody(1, QDUNITS_TWIPS, 0)), def2(new QDPABDefinitionBody(2, QDUNITS_TWIPS, 0));
    QDRTObject run1(new QDStylizedTextBody(QDString("one"))), run2(new QDStylizedTextBody(QDString("two")));
    QDRTObject ref1, ref2, mark;
    // The item is loaded again with two references and a mark behind its text, only to have such
    // records to copy from, as children 3 to 5. They stay in the item, which is why the expected
    // tree ends in "r1 f2/1 |".
    Load(Records().Raw(DefRecord(7)).Raw(RefRecord(7)).Text("abc").Raw(RefRecord(1)).Raw(FormulaRefRecord(2, 1))
             .Paragraph());
    ASSERT_EQ(ref1.Copy(Child(3)), 0u);
    ASSERT_EQ(ref2.Copy(Child(4)), 0u);
    ASSERT_EQ(mark.Copy(Child(5)), 0u);
    for (QDRTObject* o : {&def1, &ref1, &run1, &mark, &def2, &ref2, &run2})
        ASSERT_EQ(from->AppendChild(o), 0u);
    ASSERT_EQ(Top()->GetHighestPABID(), 7u);
    QDRTCursor cursor = At(2, 3, 1);
    // The first flag 0 puts in the container's children, not the container itself. Ids move up
    // past the highest, 7: 1 becomes 8 and 2 becomes 9. The source id inside the formula reference
    // must move as well, f2/1 to f9/8, or it would point at an unrelated paragraph id. The item's
    // own r1 and f2/1 keep their numbers.
    ASSERT_EQ(Top()->InsertObject(other, 0, 1, 1, &cursor, nullptr), 0u);
    EXPECT_EQ(Tree(), "d7 r7 [abc] d8 r8 [one] | d9 f9/8 [two] r1 f2/1 |");
    EXPECT_EQ(Top()->GetHighestPABID(), 9u);
    EXPECT_EQ(Describe(from), "d1 r1 [one] | d2 f2/1 [two]") << "the source is not changed";
    SaveAndReload();
    EXPECT_EQ(Top()->GetHighestPABID(), 9u);
}

// Ids are 16 bits wide, so above 65535 there is no next one; counting on would wrap to 0. The
// check has to come before the split at the cursor, unlike other refusals, which can leave the run
// cut in two.
TEST_F(RichTextInsertTest, EveryIdTakenRefusesBeforeAnythingChanges)
{
    // The item's highest id is the last one: nothing that needs a new id can go in.
    const Records full = Records().Raw(DefRecord(0xFFFF)).Text("ab");
    const std::string tree = "d65535 [ab]";

    Load(full);
    QDRTCursor cursor = At(1, 2);
    EXPECT_EQ(Top()->Insert(QDString("x\ny"), &cursor, 1), QDERR_OUT_OF_RANGE) << "a break without a reference";
    EXPECT_EQ(Tree(), tree) << "the run is not split either";

    Load(full);
    QDRTContainer other(new QDRTContainerBody(0));
    QDRTObject definition(new QDPABDefinitionBody(1, QDUNITS_TWIPS, 0));
    QDRTObject run(new QDStylizedTextBody(QDString("in")));
    ASSERT_EQ(other.GetRTContainerBody()->AppendChild(&definition), 0u);
    ASSERT_EQ(other.GetRTContainerBody()->AppendChild(&run), 0u);
    cursor = At(1, 2);
    // The definition with id 1 would have to move above 65535.
    EXPECT_EQ(Top()->InsertObject(other, 0, 1, 1, &cursor, nullptr), QDERR_OUT_OF_RANGE)
        << "rich text whose ids cannot move up";
    EXPECT_EQ(Tree(), tree);
    EXPECT_EQ(Describe(other.GetRTContainerBody()), "d1 [in]");
}

TEST_F(RichTextInsertTest, AHotspotTakesNoOtherHotspot)
{
    Load(Records().Raw(RefRecord(1)).Text("ab"));
    // Builds a hotspot by hand: a plain container given the hotspot type, holding one run and no
    // bracket records.
    auto hotspotOf = [](const char* text) {
        QDRTObject hotspot(new QDRTContainerBody(0));
        hotspot.GetRTObjectBody()->SetRTType(QDRTTYPE_HOTSPOT);
        QDRTObject run(new QDStylizedTextBody(QDString(text)));
        EXPECT_EQ(hotspot.GetRTBaseContainerBody()->AppendChild(&run), 0u);
        return hotspot;
    };
    QDRTObject outer = hotspotOf("in");
    QDRTCursor cursor = At(1, 2);
    // The flags put the container in whole and without a copy, so outer still names the object in
    // the tree. The steps below depend on that when they reach its run through outer.
    ASSERT_EQ(Top()->InsertObject(outer, 1, 0, 0, &cursor, nullptr), 0u);
    ASSERT_EQ(Tree(), "r1 [a] {[in]} [b]");
    QDRTObject inner;
    outer.GetRTBaseContainerBody()->GetFirstChild(&inner);
    QDRTCursor inside;
    // In front of n, so the refused insertion splits "in" into [i] and [n], and the text put in
    // afterwards lands between them.
    ASSERT_EQ(inside.Assign(static_cast<QDStylizedTextBody*>(inner.GetRTObjectBody()), 2, 0), 0u);
    EXPECT_EQ(Top()->InsertObject(hotspotOf("x"), 1, 0, 0, &inside, nullptr), QDERR_RICH_TEXT_HOTSPOT_CANNOT);
    EXPECT_EQ(Tree(), "r1 [a] {[i] [n]} [b]") << "the split at the cursor stays";
    // Text goes in there, and the plain text and the searches reach into the hotspot.
    ASSERT_EQ(Top()->Insert(QDString("XY"), &inside, 0), 0u);
    EXPECT_EQ(PlainText(), "aiXYnb");
    QDStylizedText run;
    DWORD offset = 0;
    // The plain text is "aiXYnb". The match starts in the run outside the hotspot and continues
    // into it, and "aix" finds "aiX" whatever the case. The place reported is where the match
    // starts: the run [a], offset 1.
    ASSERT_EQ(Top()->FindFirstStr(QDString("aix"), 0, run, offset), 0u);
    EXPECT_EQ(run.GetRTObjectBody(), Child(1).GetRTObjectBody());
    EXPECT_EQ(offset, 1u);
}

// The reference in force is the nearest one ahead of the cursor, and it is repeated behind the new
// mark. References between the cursor and the next element move behind the break with what
// follows. A side left without a run at the break gets an empty one.
TEST_F(RichTextInsertTest, ANewParagraphKeepsTheReferenceInForce)
{
    struct Case {
        const char* name;
        Records records;
        int child;
        DWORD offset;
        int after;
        std::string tree, cursor;
    };
    // At the very start r3 stands behind the text, so nothing is in force yet. The new paragraph
    // then takes id 1 and not 4, the next free one, which leaves the highest id at 3.
    const Case cases[] = {
        {"inside a run", Records().Raw(RefRecord(3)).Text("abcdef"), 1, 4, 0, "r3 [abc] | r3 [def]", "[def]@1"},
        {"at the end after a run", Records().Raw(RefRecord(3)).Text("abc"), 1, 3, 1, "r3 [abc] | r3 []", "[]@1"},
        {"at the very start", Records().Text("abc").Raw(RefRecord(3)), 0, 1, 0, "[] | r1 [abc] r3", "[abc]@1"},
        {"after a link", Records().Raw(RefRecord(3)).Text("ab").Link(1).Text("cd"), 3, 1, 0,
         "r3 [ab] L [] | r3 [cd]", "[cd]@1"},
        {"at the end before a link", Records().Raw(RefRecord(3)).Text("ab").Link(1), 1, 2, 1, "r3 [ab] | r3 [] L",
         "[]@1"},
        // The references closing a paragraph behind its last run stand behind a cursor after that
        // run, also when an element follows them.
        {"before the references closing the paragraph",
         Records().Raw(RefRecord(3)).Text("ab").Raw(RefRecord(4)).Link(1), 1, 2, 1, "r3 [ab] | r3 [] r4 L", "[]@1"},
        {"before them at the end", Records().Raw(RefRecord(3)).Text("ab").Raw(RefRecord(4)), 1, 2, 1,
         "r3 [ab] | r3 [] r4", "[]@1"},
        {"a formula reference in force", Records().Raw(FormulaRefRecord(2, 9)).Text("abcd"), 1, 3, 0,
         "f2/9 [ab] | f2/9 [cd]", "[cd]@1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.records);
        WORD highest = Top()->GetHighestPABID();
        QDRTCursor cursor = At(c.child, c.offset, c.after);
        ASSERT_EQ(Top()->StartNewParagraph(&cursor), 0u);
        EXPECT_EQ(Tree(), c.tree);
        // In each case the cursor ends at position 1 of the new paragraph's first run.
        EXPECT_EQ(Where(cursor), c.cursor);
        EXPECT_EQ(Top()->GetHighestPABID(), highest) << "no id is handed out";
        SaveAndReload();
        EXPECT_EQ(Tree(), c.tree);
    }
    EXPECT_EQ(Top()->StartNewParagraph(nullptr), QDERR_INVALID_PARAMETER);
}

TEST_F(RichTextInsertTest, SelectionsBetweenCursorsSplitRunsOnlyWhenAsked)
{
    Load(Records().Raw(RefRecord(1)).Text("0123456789").Text("tail"));
    QDRTSelection selection;
    // From before the third character to behind the seventh: "23456" out of the ten digits.
    QDRTCursor start = At(1, 3), end = At(1, 7, 1);
    ASSERT_EQ(Top()->IsSelectionValid(start, end, 0, &selection), 1);
    EXPECT_EQ(selection.FirstSelected.GetOffset(), 3u);
    EXPECT_EQ(selection.LastSelected.GetOffset(), 7u);
    EXPECT_EQ(selection.AfterSelection.GetOffset(), 8u);
    EXPECT_EQ(selection.CommonContainer.GetRTObjectBody(), Child(1).GetRTObjectBody());
    EXPECT_EQ(Tree(), "r1 [0123456789] [tail]");

    // The flag cuts the run at both ends, so the selection is now a whole run. Offsets count from
    // its own start, 3 to 7 becoming 1 to 5, and what follows the selection is the run [789]
    // instead of offset 8 in the same run.
    ASSERT_EQ(Top()->IsSelectionValid(start, end, 1, &selection), 1);
    EXPECT_EQ(Tree(), "r1 [01] [23456] [789] [tail]");
    EXPECT_EQ(selection.FirstSelected.GetOffset(), 1u);
    EXPECT_EQ(selection.LastSelected.GetOffset(), 5u);
    EXPECT_EQ(selection.CommonContainer.GetRTObjectBody(), Child(2).GetRTObjectBody());
    EXPECT_EQ(selection.AfterSelection.GetRTObjectBody(), Child(3).GetRTObjectBody());

    QDRTSelection untouched;
    // A refused range returns 0 and must leave the selection object as it was, which the last
    // check of this group confirms.
    EXPECT_EQ(Top()->IsSelectionValid(end, start, 1, &untouched), 0) << "start after end";
    EXPECT_EQ(Top()->IsSelectionValid(start, start, 1, &untouched), 0) << "an empty range";
    EXPECT_EQ(Top()->IsSelectionValid(start, (DWORD)0, 1, &untouched), 0);
    EXPECT_TRUE(untouched.FirstSelected.IsNull());

    // A record kept as read may go only with the whole item.
    const std::string raw = Le16(0xFFB9) + Le16(6) + Le16(0);
    Load(Records().Raw(RefRecord(1)).Text("ab").Raw(raw).Text("cd").Text("ef"));
    ASSERT_TRUE(Child(2).IsType(QDRTTYPE_COMPOSITE_DATA));
    // From b to c, which would take the raw record between the two runs but not the whole item.
    EXPECT_EQ(Top()->IsSelectionValid(At(1, 2), At(3, 1, 1), 0, &untouched), 0);
    QDRTCursor itemStart, itemEnd;
    ASSERT_EQ(Top()->GetCursor(&itemStart), 0u);
    ASSERT_EQ(Top()->GetEndCursor(&itemEnd), 0u);
    EXPECT_EQ(Top()->IsSelectionValid(itemStart, itemEnd, 0, &selection), 1);
    EXPECT_EQ(Top()->IsSelectionValid(At(3, 1), At(4, 1, 1), 0, &selection), 1) << "beside it";

    // One object: a run is its characters.
    ASSERT_EQ(Top()->IsSelectionValid(Child(4), &selection), 1);
    EXPECT_EQ(selection.FirstSelected.GetOffset(), 1u);
    EXPECT_EQ(selection.LastSelected.GetOffset(), 2u);
    EXPECT_TRUE(selection.AfterSelection.IsNull());
}

}  // namespace
}  // namespace qdtest
