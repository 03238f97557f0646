/*
 * rtcontainer_test.cpp: the base container over trees of a real item: where a first child is
 * placed in its parent's range, searches by type in document order and step by step, copies of
 * containers and of selections cut down to the selected characters, runs kept around elements,
 * and closing of containers nothing else holds.
 */
#include "qdhotspt.h"
#include "qdpabdef.h"
#include "rttree.h"

namespace qdtest {
namespace {

// Gives each test a real loaded item whose tree has been emptied, so that what hangs under top is
// what the test put there. Tests build small subtrees with Run, Raw and Reference, append them
// with Add, and then search, copy or enclose them through Body(). The handles share bodies rather
// than copy them: an object passed to Add is the same one the test still holds, so its index
// values and closed state can be read after the tree changes.
class ContainerTest : public RichTextTreeTest {
protected:
    void SetUp() override
    {
        RichTextTreeTest::SetUp();
        // The text itself does not matter. Loading it gives top an item behind it, which the tests
        // of re-indexing and of the dirty mark depend on; a container made with new has none.
        Load(Records().Text("x"));
        top = Tree();
        // The loaded run is not needed: every test builds its own children.
        ASSERT_EQ(Body()->RemoveAllChildren(), 0u);
    }
    QDRTBaseContainerBody* Body() const { return top.GetRTBaseContainerBody(); }

    static QDStylizedText Run(const char* text) { return QDStylizedText(QDString(text)); }
    /* A raw record standing for an element that is not a run. */
    static QDRTObject Raw()
    {
        // The type is set by hand because the body is made with 0. An element body is used so that
        // a search for QDRTTYPE_ELEMENT finds this object. The last two bytes are a little-endian
        // 4, the size of the record.
        QDRTObject raw(new QDRTElementBody(0));
        raw.GetRTObjectBody()->SetRTType(QDRTTYPE_COMPOSITE_DATA);
        const char record[4] = {char(0x93), char(0xFF), 4, 0};
        EXPECT_EQ(raw.GetRTObjectBody()->Write(4, record, 0, 4), 0u);
        return raw;
    }
    static QDRTObject Reference(WORD id)
    {
        QDRTObject reference(new QDRTObjectBody(0));
        reference.GetRTObjectBody()->SetRTType(QDRTTYPE_PAB_REFERENCE);
        // The id goes in low byte first. Reference(3) writes 0x83, 4, 3, 0, the same bytes as
        // Le16(0x0483) + Le16(3) in the paragraph id test at the end, where the second byte is
        // again the record's size.
        const char record[4] = {char(0x83), 4, char(id & 0xFF), char(id >> 8)};
        EXPECT_EQ(reference.GetRTObjectBody()->Write(4, record, 0, 4), 0u);
        return reference;
    }
    // The handle is taken by value because AppendChild wants a pointer, and temporaries such as
    // Run("x") must be accepted. A failed ASSERT here leaves only this helper, not the calling
    // test.
    void Add(QDRTObject object) { ASSERT_EQ(Body()->AppendChild(&object), 0u); }
    static void Add(const QDRTObject& container, QDRTObject object)
    {
        ASSERT_EQ(container.GetRTBaseContainerBody()->AppendChild(&object), 0u);
    }
    static std::string TextOf(const QDRTObject& run)
    {
        QDString text;
        // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void. A
        // failed read is reported and the text gathered so far is still returned.
        EXPECT_EQ(run.GetRTObjectBody()->GetText(&text), 0u);
        return text.GetPlatformTextPtr();
    }

    QDRTContainer top;
};

/* ---- where a first child goes ---- */

TEST_F(ContainerTest, TheFirstChildTakesOneStepOfTheRangePerInterval)
{
    // For a leaf the step is the range divided by three, rounded down. From 1000 to 3001000 that
    // is 3000000 / 3 = 1000000, which is kept, so the child stands at 1001000. From 1000 to
    // 3001003 it is 1000001, over the limit, so a step of 100000 is used and the child stands at
    // 101000. From 1 to 3 it is 2 / 3 = 0, which leaves no value between the ends.
    struct Case {
        const char* name;
        DWORD index, end;
        bool container;  // the child is an empty container (two intervals) rather than a leaf
        QDRESULT status;
        DWORD childIndex, childEnd;
    };
    const Case cases[] = {
        {"a wide range caps the step", 1, 4000000000u, false, 0, 100001, 100001},
        {"an empty container spans two steps", 1, 4000000000u, true, 0, 100001, 200001},
        {"a step of exactly 1,000,000 stays", 1000, 3001000, false, 0, 1001000, 1001000},
        {"a step of 1,000,001 is capped", 1000, 3001003, false, 0, 101000, 101000},
        {"a step of 1 is still taken", 1, 4, false, 0, 2, 2},
        {"no step at all is refused", 1, 3, false, QDERR_CORRUPT, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A free container of its own: it is the top its re-indexing falls back on.
        QDRTContainer holder(new QDRTContainerBody(0));
        // Both ends must be set before the append, because the child's place is worked out from
        // them at that moment.
        holder.GetRTObjectBody()->SetIndexValue(c.index);
        holder.GetRTBaseContainerBody()->SetEndIndexValue(c.end);
        QDRTObject child = c.container ? QDRTObject(new QDRTContainerBody(0)) : QDRTObject(new QDRTObjectBody(0));
        EXPECT_EQ(holder.GetRTBaseContainerBody()->AppendChild(&child), c.status);
        // A refused child was given no place, so there are no values to compare.
        if (c.status)
            continue;
        // A leaf begins and ends on the same value. An empty container ends one step after it
        // begins, which is why its row expects 100001 and 200001.
        EXPECT_EQ(child.GetRTObjectBody()->GetIndexValue(), c.childIndex);
        EXPECT_EQ(child.GetRTObjectBody()->GetEndIndexValue(), c.childEnd);
        EXPECT_EQ(holder.GetRTBaseContainerBody()->GetChildCount(), 1u);
    }
}

TEST_F(ContainerTest, AStepBelowOneThousandReindexesTheItemFirst)
{
    // A leaf divides the range by three, so 2997 gives a step of 999 and 3000 gives exactly 1000.
    // The two rounds stand on either side of the limit.
    for (DWORD range : {2997u, 3000u}) {
        SCOPED_TRACE(range);
        ASSERT_EQ(Body()->RemoveAllChildren(), 0u);
        QDRTContainer inner(new QDRTContainerBody(0));
        Add(inner);
        Add(Run("after"));
        // Narrow the inner range to a step of 999 or of 1000 for a leaf (three steps).
        DWORD index = inner.GetRTObjectBody()->GetIndexValue();
        // This has to follow Add(inner), since being appended gives inner index values of its own.
        // The sibling "after" is already in place too, so the order of the two can be checked once
        // the leaf is in.
        inner.GetRTBaseContainerBody()->SetEndIndexValue(index + range);
        QDRTObject leaf(new QDRTObjectBody(0));
        ASSERT_EQ(inner.GetRTBaseContainerBody()->AppendChild(&leaf), 0u);
        if (range == 3000u) {
            EXPECT_EQ(inner.GetRTObjectBody()->GetIndexValue(), index) << "no re-indexing";
            EXPECT_EQ(leaf.GetRTObjectBody()->GetIndexValue(), index + 1000);
        } else {
            // The exact values after the new spacing are left open. What matters is that the
            // range, 2997 before the append, is now far wider than the leaf needs.
            EXPECT_GT(inner.GetRTObjectBody()->GetEndIndexValue() - inner.GetRTObjectBody()->GetIndexValue(),
                      1000000u)
                << "the item was spaced again before the child was placed";
        }
        QDRTObject after = Child(top, 1);
        // Document order has to hold in both rounds, whether or not the values were handed out
        // again, because IsLeftOf is what callers rely on to compare positions.
        EXPECT_TRUE(leaf.IsLeftOf(after));
        EXPECT_TRUE(QDRTObject(inner).IsLeftOf(after));
    }
}

TEST_F(ContainerTest, IntervalCountsAndEmptyingTheChildren)
{
    QDRTContainer inner(new QDRTContainerBody(0));
    Add(inner);
    Add(Run("leaf"));
    // The container counts one for itself, and each of the two children adds two, whether it is an
    // empty container or a leaf.
    EXPECT_EQ(Body()->GetIndexIntervalCount(), 5u) << "1 + (1 + 1) + (1 + 1)";

    QDRTContainer empty(new QDRTContainerBody(0));
    // Emptying a container that has no children succeeds and leaves the dirty mark alone, unlike
    // the removal at the end of this test, which sets it.
    EXPECT_EQ(empty.GetRTBaseContainerBody()->RemoveAllChildren(), 0u);
    EXPECT_FALSE(empty.IsDirty()) << "nothing was removed";

    // Clearing the mark clears it below too; a child with a private copy the item lacks stays.
    QDRTObject plain(new QDRTObjectBody(SIG_CDPARAGRAPH & 0xFF));
    // The object goes into inner and not directly under the top, so clearing the mark on Body()
    // has to travel down two levels to reach it.
    Add(inner, plain);
    // Set on purpose, so that the check after the clearing shows a real change and not a mark that
    // was never there.
    ASSERT_EQ(plain.SetDirty(1), 0u);
    ASSERT_EQ(Body()->SetDirty(0), 0u);
    EXPECT_FALSE(plain.IsDirty());
    EXPECT_TRUE(Child(top, 1).IsDirty()) << "the new run's record is not in the item yet";
    // Cleared again right before the removal, so that the dirty mark found on top afterwards comes
    // from removing the children.
    ASSERT_EQ(Body()->SetDirty(0), 0u);
    ASSERT_EQ(Body()->RemoveAllChildren(), 0u);
    EXPECT_EQ(Body()->GetChildCount(), 0u);
    EXPECT_FALSE(Body()->HasChildren());
    EXPECT_TRUE(top.IsDirty());
    EXPECT_TRUE(inner.GetRTObjectBody()->IsClosed()) << "removed children are closed";
}

TEST_F(ContainerTest, AContainerOnlyItsChildrenHoldIsClosedWithThemWhenItsHandleGoes)
{
    // These handles are declared outside the inner block so that the children can still be asked
    // for their state after the container's own handles are gone.
    QDRTObject children[3] = {Run("a"), Run("b"), Run("c")};
    {
        QDRTContainer island(new QDRTContainerBody(0));
        for (QDRTObject& child : children)
            Add(island, child);
        EXPECT_TRUE(island.GetRTObjectBody()->IsIsland()) << "one handle and three parent links";
        // A second handle is one holder more than the children's links and a single handle account
        // for. At the end of the block C++ destroys second before island, so when the last handle
        // goes the children are again the only other holders, and the container closes together
        // with them.
        QDRTContainer second = island;
        EXPECT_FALSE(island.GetRTObjectBody()->IsIsland()) << "a second handle holds it";
    }
    // Closing does not wait for other holders: the test's own handles still refer to these
    // children, yet they are closed.
    for (QDRTObject& child : children)
        EXPECT_TRUE(child.GetRTObjectBody()->IsClosed());

    QDRTContainer twice(new QDRTContainerBody(0));
    EXPECT_EQ(twice.GetRTObjectBody()->Close(), 0u);
    // Closing twice is answered with a warning code rather than an error, and the body can still
    // be called after the first close.
    EXPECT_EQ(twice.GetRTObjectBody()->Close(), QDWARN_NOT_OPEN);
}

TEST_F(ContainerTest, ElementsGetRunsBesideThemUnlessRunsAlreadyStandThere)
{
    QDRTObject element(new QDRTContainerBody(0));
    Add(element);
    QDRTCursor cursor;
    // The element is the only child, so a run is made on each side of it. That gives three
    // children, with the element in the middle at index 1.
    ASSERT_EQ(element.GetRTObjectBody()->InsertSiblingRecords(1, 1, &cursor), 0u);
    ASSERT_EQ(Body()->GetChildCount(), 3u);
    QDRTObject before = Child(top, 0), after = Child(top, 2);
    EXPECT_TRUE(before.IsType(QDRTTYPE_STYLIZED_TEXT));
    EXPECT_TRUE(after.IsType(QDRTTYPE_STYLIZED_TEXT));
    QDRTCursor end;
    ASSERT_EQ(QDStylizedText(after).GetEndCursor(&end), 0u);
    EXPECT_TRUE(cursor == end) << "the cursor stands at the end of the new run after the element";

    // Between two runs nothing changes and the cursor is left alone.
    QDRTCursor untouched;
    // The runs made by the first call now stand on both sides, so repeating the call adds nothing.
    // A fresh null cursor is passed because a reused one would not show whether it had been
    // written to.
    ASSERT_EQ(element.GetRTObjectBody()->InsertSiblingRecords(1, 1, &untouched), 0u);
    EXPECT_EQ(Body()->GetChildCount(), 3u);
    EXPECT_TRUE(untouched.IsNull());
}

/* ---- searching ---- */

TEST_F(ContainerTest, DepthFirstSearchesAnswerByTypeInDocumentOrder)
{
    // raw record, cell-like container holding a reference, a reference, a run
    QDRTObject raw = Raw();
    Add(raw);
    QDRTContainer cell(new QDRTContainerBody(0));
    Add(cell);
    QDRTObject inner = Reference(3);
    Add(cell, inner);
    QDRTObject outer = Reference(4);
    Add(outer);
    QDStylizedText run = Run("text");
    Add(run);

    // Offsets tell a whole object from a character inside a run. Characters count from 1, so in
    // "text" the first is at offset 1 and the last at offset 4.
    struct Case {
        QDRTTYPE type;
        QDRTObject first, last;
    };
    const Case cases[] = {
        {QDRTTYPE_OBJECT, raw, run},                 // any object, never the container itself
        {QDRTTYPE_PAB_REFERENCE, inner, outer},      // found inside the nested container first
        {QDRTTYPE_COMPOSITE_DATA, raw, raw},         // the raw record's own type
        {QDRTTYPE_ELEMENT, raw, QDRTObject(run.GetStylizedTextBody(), 4)},  // a run's characters are elements
        {QDRTTYPE_CHAR, QDRTObject(run.GetStylizedTextBody(), 1), QDRTObject(run.GetStylizedTextBody(), 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.type);
        QDRTObject first, last;
        ASSERT_EQ(Body()->FindFirst(c.type, first), 0u);
        ASSERT_EQ(Body()->FindLast(c.type, last), 0u);
        EXPECT_TRUE(first == c.first);
        // The offset is compared on its own, because two of the rows expect a character of the run
        // and differ from the run itself just by that number.
        EXPECT_EQ(first.GetOffset(), c.first.GetOffset());
        EXPECT_TRUE(last == c.last);
        EXPECT_EQ(last.GetOffset(), c.last.GetOffset());
    }
    QDRTObject found;
    EXPECT_EQ(Body()->FindFirst(QDRTTYPE_TOP_CONTAINER, found), 0u);
    EXPECT_EQ(found.GetRTObjectBody(), Body()) << "the container's own type answers with itself";
    EXPECT_EQ(Body()->FindFirst(QDRTTYPE_BASE_CONTAINER, found), 0u);
    EXPECT_EQ(found.GetRTObjectBody(), Body()) << "so does a type above it, though children have it too";
    EXPECT_EQ(Body()->FindFirst(QDRTTYPE_LINK, found), QDWARN_NOT_FOUND);
    // found still referred to the container from the search before, so this shows that a search
    // without a result clears its output instead of leaving the old answer there.
    EXPECT_TRUE(found.IsNull());
    QDRTContainer empty(new QDRTContainerBody(0));
    EXPECT_EQ(empty.GetRTBaseContainerBody()->FindFirst(QDRTTYPE_OBJECT, found), QDWARN_NOT_FOUND);
}

TEST_F(ContainerTest, SteppingSearchesMoveByCharacterThenOutwardAndUp)
{
    QDStylizedText first = Run("ABCDE");
    Add(first);
    QDRTContainer cell(new QDRTContainerBody(0));
    Add(cell);
    QDRTObject inCell = Reference(1);
    Add(cell, inCell);
    QDStylizedText second = Run("FG");
    Add(second);
    // Plain pointers are enough here, since the handles first and second and the tree itself keep
    // both bodies alive throughout the test.
    QDStylizedTextBody* a = first.GetStylizedTextBody();
    QDStylizedTextBody* b = second.GetStylizedTextBody();

    struct Case {
        const char* name;
        QDRTObject start;
        bool forward;
        QDRTTYPE type;
        QDRESULT status;
        QDStylizedTextBody* run;
        DWORD offset;
    };
    // The rows walk over the text "ABCDE", a cell without characters, and "FG". Offset 5 in the
    // first run is E, so the next character is F at offset 1 of the second run, and the cell in
    // between is passed over. Going back from F gives E again. A search for a whole run answers
    // with offset 0.
    const Case cases[] = {
        {"next character", QDRTObject(a, 3), true, QDRTTYPE_CHAR, 0, a, 4},
        {"past the run's end into the next run", QDRTObject(a, 5), true, QDRTTYPE_CHAR, 0, b, 1},
        {"previous character", QDRTObject(b, 2), false, QDRTTYPE_CHAR, 0, b, 1},
        {"before the run's start into an earlier run", QDRTObject(b, 1), false, QDRTTYPE_CHAR, 0, a, 5},
        {"out of a container to the objects after it", inCell, true, QDRTTYPE_STYLIZED_TEXT, 0, b, 0},
        {"nothing after the last object", QDRTObject(b, 2), true, QDRTTYPE_STYLIZED_TEXT, QDWARN_NOT_FOUND, nullptr,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDRTObject found;
        QDRESULT status =
            c.forward ? Body()->FindNext(c.start, c.type, found) : Body()->FindPrevious(c.start, c.type, found);
        ASSERT_EQ(status, c.status);
        EXPECT_EQ(found.GetRTObjectBody(), c.run);
        EXPECT_EQ(found.GetOffset(), c.offset);
    }
    // A search from inside a container stops at that container's end.
    QDRTObject found;
    // The start and the type are those of the row that leaves the cell and finds the second run.
    // The difference is the container that is asked: the search is bounded by the one it is called
    // on, here cell instead of Body().
    EXPECT_EQ(cell.GetRTBaseContainerBody()->FindNext(inCell, QDRTTYPE_STYLIZED_TEXT, found), QDWARN_NOT_FOUND);
}

/* ---- copies ---- */

TEST_F(ContainerTest, ACopyRefusesInThisOrderThenTakesRecordsAndChildrenAsAsked)
{
    QDRTContainer source(new QDRTContainerBody(0));
    Add(source);
    Add(source, Run("one"));
    Add(source, Run("two"));
    Add(source, QDRTObject(new QDRTContainerBody(0)));

    QDRTContainer target(new QDRTContainerBody(0));
    QDRTBaseContainerBody* body = target.GetRTBaseContainerBody();
    // A missing source and the target itself are both invalid parameters. After them come a source
    // that is not a container, a closed source and a closed target, each with a code of its own or
    // shared between the last two.
    EXPECT_EQ(body->CopyRTObject(nullptr, QDRTCOPYOPTIONS_DEEP), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(body->CopyRTObject(body, QDRTCOPYOPTIONS_DEEP), QDERR_INVALID_PARAMETER);
    QDRTObject leaf(new QDRTObjectBody(0));
    EXPECT_EQ(body->CopyRTObject(leaf.GetRTObjectBody(), QDRTCOPYOPTIONS_DEEP), QDERR_INAPPROPRIATE_FUNCTION);
    QDRTContainer closed(new QDRTContainerBody(0));
    ASSERT_EQ(closed.GetRTObjectBody()->Close(), 0u);
    EXPECT_EQ(body->CopyRTObject(closed.GetRTObjectBody(), QDRTCOPYOPTIONS_DEEP), QDERR_ALREADY_CLOSED);
    EXPECT_EQ(closed.GetRTBaseContainerBody()->CopyRTObject(body, QDRTCOPYOPTIONS_DEEP), QDERR_ALREADY_CLOSED);

    // The whole subtree, in order, with values inside the copy's range.
    body->SetIndexValue(10);
    // The target stands alone and has no range from a parent, so both ends are set by hand before
    // the copy. The copied children must find room strictly between 10 and 10000000.
    body->SetEndIndexValue(10000000);
    ASSERT_EQ(body->CopyRTObject(source.GetRTObjectBody(), QDRTCOPYOPTIONS_DEEP), 0u);
    ASSERT_EQ(body->GetChildCount(), 3u);
    EXPECT_EQ(TextOf(Child(target, 0)), "one");
    EXPECT_EQ(TextOf(Child(target, 1)), "two");
    EXPECT_TRUE(Child(target, 2).IsType(QDRTTYPE_CONTAINER));
    for (int i = 0; i < 3; ++i) {
        QDRTObjectBody* copy = Child(target, i).GetRTObjectBody();
        // A deep copy makes new bodies, so changing the copy's children later does not touch those
        // of the source.
        EXPECT_NE(copy, Child(source, i).GetRTObjectBody());
        EXPECT_GT(copy->GetIndexValue(), 10u);
        EXPECT_LT(copy->GetEndIndexValue(), 10000000u);
    }
    EXPECT_TRUE(Child(target, 0).IsLeftOf(Child(target, 1)));

    // In place: the target keeps its children and its links.
    ASSERT_EQ(body->CopyRTObject(source.GetRTObjectBody(), QDRTCOPYOPTIONS_IN_PLACE), 0u);
    // Three and not six: the source's children are not added to the ones the deep copy already
    // left here.
    EXPECT_EQ(body->GetChildCount(), 3u);
    // Record only: the children go.
    ASSERT_EQ(body->CopyRTObject(source.GetRTObjectBody(), QDRTCOPYOPTIONS_SHALLOW), 0u);
    EXPECT_EQ(body->GetChildCount(), 0u);
}

TEST_F(ContainerTest, APastedSelectionKeepsOnlyTheSelectedCharactersOfItsEndRuns)
{
    Add(Reference(1));
    QDStylizedText first = Run("ABCDE");
    Add(first);
    QDRTObject middle = Raw();
    Add(middle);
    QDStylizedText second = Run("FGH");
    Add(second);
    QDRTSelection selection;
    // Offsets count from 1 and both ends are included. Offset 3 in "ABCDE" is C, so "CDE" is kept
    // from the first run. Offset 2 in "FGH" is G, so "FG" is kept from the last.
    selection.FirstSelected = QDRTObject(first.GetStylizedTextBody(), 3);
    selection.LastSelected = QDRTObject(second.GetStylizedTextBody(), 2);
    selection.CommonContainer = top;

    QDRTContainer pasted(new QDRTContainerBody(0));
    pasted.GetRTObjectBody()->SetIndexValue(1);
    pasted.GetRTBaseContainerBody()->SetEndIndexValue(QDRT_MAX_INDEX_VALUE);
    // A null last argument appends the copies at the end of the target.
    ASSERT_EQ(pasted.GetRTBaseContainerBody()->CopyAndPasteSelection(selection, top, nullptr), 0u);
    ASSERT_EQ(pasted.GetRTBaseContainerBody()->GetChildCount(), 3u) << "the reference before the selection stays out";
    EXPECT_EQ(TextOf(Child(pasted, 0)), "CDE");
    EXPECT_TRUE(Child(pasted, 1).IsType(QDRTTYPE_COMPOSITE_DATA));
    EXPECT_NE(Child(pasted, 1).GetRTObjectBody(), middle.GetRTObjectBody());
    EXPECT_EQ(TextOf(Child(pasted, 2)), "FG");
    EXPECT_EQ(TextOf(first), "ABCDE") << "the source is untouched";

    // Ahead of an object: the copies come in order directly before it.
    QDRTObject mark = Raw();
    Add(pasted, mark);
    ASSERT_EQ(pasted.GetRTBaseContainerBody()->CopyAndPasteSelection(selection, top, &mark), 0u);
    // Three copies from the first paste, three from the second and the mark make seven. The new
    // ones take indexes 3 to 5 and push the mark from 3 to 6.
    ASSERT_EQ(pasted.GetRTBaseContainerBody()->GetChildCount(), 7u);
    EXPECT_EQ(TextOf(Child(pasted, 3)), "CDE");
    EXPECT_EQ(TextOf(Child(pasted, 5)), "FG");
    EXPECT_TRUE(Child(pasted, 6) == mark);

    // An object outside the target is refused, unless there is nothing to copy.
    QDRTObject outside = Raw();
    EXPECT_EQ(pasted.GetRTBaseContainerBody()->CopyAndPasteSelection(selection, top, &outside),
              QDERR_INVALID_PARAMETER);
    QDRTContainer empty(new QDRTContainerBody(0));
    // The same outside object that was just refused is accepted here, because a source container
    // without children leaves nothing to place. A run used as the source counts as an empty
    // container too, while a plain object that is no container at all is reported as corrupt.
    EXPECT_EQ(pasted.GetRTBaseContainerBody()->CopyAndPasteSelection(selection, empty, &outside), 0u);
    EXPECT_EQ(pasted.GetRTBaseContainerBody()->CopyAndPasteSelection(selection, Run("x"), nullptr), 0u);
    EXPECT_EQ(pasted.GetRTBaseContainerBody()->CopyAndPasteSelection(selection, QDRTObject(new QDRTObjectBody(0)),
                                                                     nullptr),
              QDERR_CORRUPT);
}

TEST_F(ContainerTest, AnAppendedSelectionArrivesWrappedUnlessItStoodInATopContainer)
{
    Add(Run("top level"));
    QDRTContainer hotspot(new QDHotspotBody(QDRTTYPE_TEXT_POPUP));
    Add(hotspot);
    QDStylizedText inner = Run("inside");
    Add(hotspot, inner);

    QDRTContainer target(new QDRTContainerBody(0));
    target.GetRTObjectBody()->SetIndexValue(1);
    target.GetRTBaseContainerBody()->SetEndIndexValue(QDRT_MAX_INDEX_VALUE);
    QDRTSelection direct;
    // Offset 5 of "top level" is the l after the space. With the same object as first and last,
    // exactly one character is selected.
    direct.FirstSelected = QDRTObject(QDStylizedText(Child(top, 0)).GetStylizedTextBody(), 5);
    direct.LastSelected = direct.FirstSelected;
    direct.CommonContainer = top;
    ASSERT_EQ(target.GetRTContainerBody()->AppendSelection(&direct), 0u);
    ASSERT_EQ(target.GetRTBaseContainerBody()->GetChildCount(), 1u);
    EXPECT_EQ(TextOf(Child(target, 0)), "l") << "the top container's selection comes unwrapped";

    QDRTSelection nested;
    // Offsets 2 and 3 of "inside" are n and s. Naming the hotspot as the common container is what
    // makes this selection arrive wrapped, unlike the one before.
    nested.FirstSelected = QDRTObject(inner.GetStylizedTextBody(), 2);
    nested.LastSelected = QDRTObject(inner.GetStylizedTextBody(), 3);
    nested.CommonContainer = hotspot;
    ASSERT_EQ(target.GetRTContainerBody()->AppendSelection(&nested), 0u);
    ASSERT_EQ(target.GetRTBaseContainerBody()->GetChildCount(), 2u);
    QDRTObject wrapper = Child(target, 1);
    EXPECT_EQ(wrapper.GetType(), QDRTTYPE_TEXT_POPUP) << "a copy of the hotspot's record holds it";
    EXPECT_NE(wrapper.GetRTObjectBody(), hotspot.GetRTObjectBody());
    ASSERT_EQ(wrapper.GetRTBaseContainerBody()->GetChildCount(), 1u);
    EXPECT_EQ(TextOf(Child(wrapper, 0)), "ns");
    EXPECT_EQ(target.GetRTContainerBody()->AppendSelection(nullptr), QDERR_INVALID_PARAMETER);
}

TEST_F(ContainerTest, AppendingAnotherItemAppendsCopiesOfItsContents)
{
    Add(Run("mine"));
    QDRichText other{new QDRichTextBody()};
    ASSERT_EQ(other.Append(QDString("theirs"), 0), 0u);
    ASSERT_EQ(top.GetRTContainerBody()->Append(other), 0u);
    QDRTObject last;
    ASSERT_EQ(Body()->GetLastChild(&last), 0u);
    EXPECT_EQ(TextOf(last), "theirs");
    QDRTObject theirs;
    other.GetRichTextBody()->GetRTContainer()->GetRTBaseContainerBody()->GetLastChild(&theirs);
    // The two bodies must differ, otherwise one run would hang in the trees of two items.
    EXPECT_NE(theirs.GetRTObjectBody(), last.GetRTObjectBody()) << "a copy, not the other item's run";
    EXPECT_EQ(top.GetRTContainerBody()->Append(QDRichText()), QDERR_INVALID_PARAMETER);
}

TEST_F(ContainerTest, AnEnclosedSelectionMovesIntoTheHotspotWhichTakesItsPlace)
{
    for (const char* text : {"A", "B", "C", "D"})
        Add(Run(text));
    Add(Raw());
    QDRTSelection selection;
    selection.FirstSelected = Child(top, 1);
    selection.LastSelected = Child(top, 2);
    selection.CommonContainer = top;
    QDRTContainer popup(new QDHotspotBody(QDRTTYPE_TEXT_POPUP));
    ASSERT_EQ(top.GetRTContainerBody()->EncloseSelection(popup.GetRTBaseContainerBody(), selection), 0u);
    // Five children less the two that move, plus the hotspot that takes their place, make four.
    // The runs are moved and not copied, so B and C no longer stand directly under top.
    ASSERT_EQ(Body()->GetChildCount(), 4u) << "A, the pop-up, D, the raw record";
    EXPECT_TRUE(Child(top, 1) == popup);
    ASSERT_EQ(popup.GetRTBaseContainerBody()->GetChildCount(), 2u);
    EXPECT_EQ(TextOf(Child(popup, 0)), "B");
    EXPECT_EQ(TextOf(Child(popup, 1)), "C");
    // The index values have to stay in order across the levels: A comes before B inside the
    // pop-up, and C inside it comes before D, which follows the pop-up at index 2.
    EXPECT_TRUE(Child(top, 0).IsLeftOf(Child(popup, 0)));
    EXPECT_TRUE(Child(popup, 1).IsLeftOf(Child(top, 2)));

    // Around the raw record at the end: runs are made to stand on both sides of the hotspot.
    QDRTSelection last;
    last.FirstSelected = Child(top, 3);
    last.LastSelected = last.FirstSelected;
    last.CommonContainer = top;
    QDRTContainer link(new QDHotspotBody(QDRTTYPE_LINK_HOTSPOT));
    ASSERT_EQ(top.GetRTContainerBody()->EncloseSelection(link.GetRTBaseContainerBody(), last), 0u);
    // The hotspot replaces the raw record, and one run is added behind it. In front, D already
    // stands as a run, so none is made there.
    ASSERT_EQ(Body()->GetChildCount(), 5u);
    EXPECT_TRUE(Child(top, 3) == link);
    EXPECT_TRUE(Child(top, 4).IsType(QDRTTYPE_STYLIZED_TEXT));

    QDRTSelection stranger;
    // This run was never put into the tree, although the selection names top as its common
    // container. The ends have to belong to the container that is asked.
    stranger.FirstSelected = Run("free");
    stranger.LastSelected = stranger.FirstSelected;
    stranger.CommonContainer = top;
    QDRTContainer unused(new QDHotspotBody(QDRTTYPE_TEXT_POPUP));
    EXPECT_EQ(top.GetRTContainerBody()->EncloseSelection(unused.GetRTBaseContainerBody(), stranger),
              QDERR_DIFFERENT_RICH_TEXT_TYPE);
}

/* ---- the container body's paragraph ids ---- */

TEST_F(ContainerTest, EveryKindOfParagraphRecordRaisesTheHighestIdNeverLowersIt)
{
    auto record = [](QDRTTYPE type, std::string bytes) {
        QDRTObject object(new QDRTObjectBody(0));
        object.GetRTObjectBody()->SetRTType(type);
        EXPECT_EQ(object.GetRTObjectBody()->Write((DWORD)bytes.size(), bytes.data(), 0, 0), 0u);
        return object;
    };
    struct Case {
        const char* name;
        std::vector<QDRTObject> records;
        WORD next;
    };
    // The next id is one above the highest seen, whatever the order: after 3, 7 and 5 it is 8. For
    // a formula reference both ids count, so 12 and 4 give 13. An id is a 16-bit WORD, so after
    // 0xFFFF the next one wraps to 0.
    const Case cases[] = {
        {"references 3, 7, 5", {record(QDRTTYPE_PAB_REFERENCE, Le16(0x0483) + Le16(3)),
                                record(QDRTTYPE_PAB_REFERENCE, Le16(0x0483) + Le16(7)),
                                record(QDRTTYPE_PAB_REFERENCE, Le16(0x0483) + Le16(5))}, 8},
        {"a formula reference's source id above its id",
         {record(QDRTTYPE_PAB_FORMULA_REFERENCE, Le16(0x06BC) + Le16(12) + Le16(4))}, 13},
        {"a definition read after a higher one", {record(QDRTTYPE_PAB_REFERENCE, Le16(0x0483) + Le16(9)),
                                                  QDRTObject(new QDPABDefinitionBody(2, QDUNITS_TWIPS, 0))}, 10},
        {"the top of the id range", {record(QDRTTYPE_PAB_REFERENCE, Le16(0x0483) + Le16(0xFFFF))}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDRTContainer fresh(new QDRTContainerBody(0));
        // Copied by value because the list of cases is const and AddParagraphsToList takes a
        // pointer to a handle it may change.
        for (QDRTObject object : c.records)
            EXPECT_EQ(fresh.GetRTContainerBody()->AddParagraphsToList(&object), 0u);
        EXPECT_EQ(fresh.GetRTContainerBody()->GetNewPABID(), c.next);
    }
    QDRTContainer fresh(new QDRTContainerBody(0));
    QDRTObject run = Run("t");
    EXPECT_EQ(fresh.GetRTContainerBody()->AddParagraphsToList(&run), QDERR_DIFFERENT_RICH_TEXT_TYPE);
    // A container that has seen no paragraph record starts at 1, and the refused run must leave it
    // there.
    EXPECT_EQ(fresh.GetRTContainerBody()->GetNewPABID(), 1) << "unchanged by a record of another kind";
}

}  // namespace
}  // namespace qdtest
