/*
 * rtobject_test.cpp: the rich-text object tree over records loaded from a real note: records read
 * in place and copied on first change, written back into fresh blocks, siblings ordered by index
 * values, handles with character positions and island closing, and copying by type.
 */
#include <functional>
#include <vector>

#include "rttree.h"

namespace qdtest {
namespace {

using RecordBodyTest = RichTextTreeTest;

TEST_F(RecordBodyTest, ARecordIsReadWhereTheItemHoldsItUntilItsFirstChange)
{
    Load(Records().Text("ABC").Paragraph());
    // The text record is 8 bytes of header and 3 characters, so its length is 11; the body is
    // given the place and length in the item's memory and copies nothing yet.
    QDRTObject text(new QDRTObjectBody(SIG_CDTEXT, Pool(), Offset(0), 11));
    QDRTObjectBody* body = text.GetRTObjectBody();
    EXPECT_EQ(body->GetSize(), 12u) << "an odd record occupies an even number of bytes";
    EXPECT_TRUE(body->IsSizeValid());
    EXPECT_FALSE(body->UseValueBlock());
    DWORD length = 0;
    EXPECT_EQ(body->GetCDSignatureAndLength(&length), SIG_CDTEXT);
    EXPECT_EQ(length, 11u);

    // A change goes to a private copy; the note's item stays as it was.
    const std::string before = ItemBytes();
    // The write starts at 12, the rounded end of the record, so it lengthens the copy to 16 bytes.
    // That is why a write starting at 17 is refused below.
    ASSERT_EQ(body->Write(4, "WXYZ", 12, 0), 0u);
    EXPECT_TRUE(body->UseValueBlock());
    EXPECT_TRUE(body->IsDirty());
    EXPECT_EQ(ItemBytes(), before);
    char grown[4] = {};
    ASSERT_EQ(body->Read(4, grown, 12), 0u);
    EXPECT_EQ(std::string(grown, 4), "WXYZ");
    EXPECT_EQ(body->Write(1, "x", 17, 0), QDERR_INVALID_PARAMETER) << "a write never starts behind the end";
    EXPECT_EQ(body->Write(1, nullptr, 0, 0), QDERR_INVALID_PARAMETER);

    // A minimum size grows the copy to that size rounded up to even.
    CDTEXT header{SIG_CDTEXT, 11, QDFONTID_DEFAULT};
    ASSERT_EQ(body->WriteODS(ODS_CDTEXT, &header, 0, 21), 0u);
    // Asking for at least 21 bytes gave 22, so offset 21 is the last that can be read and offset
    // 22 lies outside.
    EXPECT_EQ(body->Read(1, grown, 21), 0u);
    EXPECT_NE(body->Read(1, grown, 22), 0u) << "the copy is 22 bytes";
    EXPECT_EQ(body->ShiftToRight(2, 0, 8), QDERR_OUT_OF_RANGE);

    // While the copy is newer than the item the body stays dirty.
    EXPECT_EQ(body->SetDirty(0), 0u);
    EXPECT_TRUE(body->IsDirty());
}

TEST_F(RecordBodyTest, SizesComeFromTheHeaderButNeverExceedTheBlock)
{
    Load(Records().Text("ABCDEF"));
    // The header states 8 + 6 = 14 bytes but the body is told that only 8 belong to it. The
    // smaller number wins for the size, which keeps reads inside the block, and the mismatch makes
    // the object invalid.
    QDRTObject cut(new QDRTObjectBody(SIG_CDTEXT, Pool(), Offset(0), 8));  // header claims 14
    EXPECT_FALSE(cut.GetRTObjectBody()->IsSizeValid());
    EXPECT_FALSE(cut.IsValid());
    EXPECT_EQ(cut.GetSize(), 8u);

    // A body without a record has signature 0 and size 0, and that counts as a valid size, so a
    // new object is not mistaken for a damaged one.
    QDRTObject empty(new QDRTObjectBody());
    EXPECT_EQ(empty.GetRTObjectBody()->GetCDSignature(), 0);
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_TRUE(empty.GetRTObjectBody()->IsSizeValid());
    EXPECT_EQ(empty.GetType(), QDRTTYPE_OBJECT);
}

TEST_F(RecordBodyTest, AClosedBodyRefusesEveryRead)
{
    Load(Records().Text("AB"));
    QDRTObject text(new QDRTObjectBody(SIG_CDTEXT, Pool(), Offset(0), 10));
    QDRTObjectBody* body = text.GetRTObjectBody();
    ASSERT_EQ(body->Close(), 0u);
    // Closing twice is harmless: the second call only warns.
    EXPECT_EQ(body->Close(), QDWARN_NOT_OPEN);
    char byte = 0;
    EXPECT_EQ(body->Read(1, &byte, 0), QDERR_ALREADY_CLOSED);
    // Lock and GetSize throw even outside a throwing scope, whereas Read returns the same code and
    // throws it only while ThrowAllErrors is in force.
    EXPECT_EQ(Thrown([&] { body->Lock(0); }), QDERR_ALREADY_CLOSED);
    EXPECT_EQ(Thrown([&] { body->GetSize(); }), QDERR_ALREADY_CLOSED);
    EXPECT_EQ(body->GetIndexValue(), QDRT_UNSET_INDEX_VALUE);
    {
        qdtest::ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] { return body->Read(1, &byte, 0); }), QDERR_ALREADY_CLOSED);
    }
}

TEST_F(RecordBodyTest, WritingBackCopiesEachRecordOnceAndPointsTheBodyThere)
{
    Load(Records().Text("ABC").Paragraph().Text("old"));
    QDRTContainer top = Tree();
    QDStylizedText changed = Child(top, 2);
    // Only the third record changes, yet writing back must carry all three: the two unchanged ones
    // are copied from the item they were read from, in their old order.
    ASSERT_EQ(changed.GetStylizedTextBody()->SetValue(QDString("changed"), 0), 0u);
    EXPECT_TRUE(top.IsDirty()) << "the dirty mark climbs to the top container";

    std::string written = WrittenBack(top);
    EXPECT_EQ(written, Records().Text("ABC").Paragraph().Text("changed").bytes);
    // After writing back no body is dirty and none keeps a private copy, the changed one included,
    // since its record now lies in the fresh block like the others.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(Child(top, i).IsDirty()) << i;
        EXPECT_FALSE(Child(top, i).GetRTObjectBody()->UseValueBlock()) << i;
    }
    EXPECT_FALSE(top.IsDirty());

    // The bodies now read their records from the new block, not from the note.
    CloseNote();
    EXPECT_EQ(RunText(Child(top, 0)), "ABC");
    EXPECT_EQ(RunText(changed), "changed");
}

TEST_F(RecordBodyTest, ABodyTakenOutOfTheTreeAndStillHeldKeepsItsRecordAfterTheItemGoes)
{
    Load(Records().Text("kept").Paragraph().Text("dropped"));
    QDRTContainer top = Tree();
    QDStylizedText kept = Child(top, 0);
    QDRTObject mark = Child(top, 1);
    // The handles kept and mark still hold these bodies, so leaving the tree does not close them.
    // Each must have its own copy of its record by the time the note is closed, because the item's
    // memory goes with the note.
    ASSERT_EQ(kept.RemoveThis(1), 0u);
    ASSERT_EQ(mark.RemoveThis(1), 0u);
    EXPECT_EQ(top.GetRTBaseContainerBody()->GetChildCount(), 1u);

    CloseNote();  // the memory the records were loaded into is gone
    EXPECT_EQ(RunText(kept), "kept");
    QDString text;
    ASSERT_EQ(mark.GetText(&text), 0u);
    EXPECT_EQ(Text(text), "\n");
}

/* ---- sibling order ---- */

using SiblingOrderTest = RichTextTreeTest;

TEST_F(SiblingOrderTest, ANewSiblingTakesItsValuesFromTheGapBesideIt)
{
    QDRTContainer top = Tree();
    QDRTObject first(new QDRTObjectBody());
    ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&first), 0u);
    // The gap for the new sibling starts at the end value of first, not at its start value, so
    // that an object with contents would keep them inside its own range.
    DWORD end = first.GetRTObjectBody()->GetEndIndexValue();

    // A wide gap after the last child: the step is capped at 100,000.
    QDRTObject next(new QDRTObjectBody());
    ASSERT_EQ(first.InsertNextSibling(&next), 0u);
    EXPECT_EQ(next.GetRTObjectBody()->GetIndexValue(), end + 100000);
    EXPECT_EQ(top.GetRTBaseContainerBody()->GetChildCount(), 2u);
    QDRTObject last;
    top.GetRTBaseContainerBody()->GetLastChild(&last);
    EXPECT_EQ(last, next);

    // A gap of 3000 before an object: k = 3, step 1000.
    DWORD index = next.GetRTObjectBody()->GetIndexValue();
    // Moves first up to make the gap exactly 3000. With next at 10000, first would stand at 7000
    // and the new object at 8000, one step of 1000 behind it.
    first.GetRTObjectBody()->SetIndexValue(index - 3000);
    QDRTObject between(new QDRTObjectBody());
    ASSERT_EQ(next.InsertPreviousSibling(&between), 0u);
    EXPECT_EQ(between.GetRTObjectBody()->GetIndexValue(), index - 2000);
    EXPECT_TRUE(first.IsLeftOf(between));
    EXPECT_TRUE(between.IsLeftOf(next));
}

TEST_F(SiblingOrderTest, TooNarrowAGapSpreadsTheNeighbourhoodWithRoomToSpare)
{
    QDRTContainer top = Tree();
    QDRTObject a(new QDRTObjectBody()), b(new QDRTObjectBody());
    ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&a), 0u);
    ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&b), 0u);
    DWORD index = b.GetRTObjectBody()->GetIndexValue();
    // A third of 2999 is 999, just below the least step of 1000, so the gap counts as too narrow
    // and values have to move before the object can go in.
    a.GetRTObjectBody()->SetIndexValue(index - 2999);  // step 999
    QDRTObject fresh(new QDRTObjectBody());
    ASSERT_EQ(b.InsertPreviousSibling(&fresh), 0u);
    // The object whose gap was too narrow moved into the room behind it; its neighbour kept its value.
    EXPECT_EQ(a.GetRTObjectBody()->GetIndexValue(), index - 2999);
    EXPECT_NE(b.GetRTObjectBody()->GetIndexValue(), index) << "the neighbourhood was spread again";
    EXPECT_TRUE(a.IsLeftOf(fresh));
    EXPECT_TRUE(fresh.IsLeftOf(b));
    // After the spreading, the distance behind the new object is again at least the least step.
    EXPECT_GE(b.GetRTObjectBody()->GetIndexValue() - fresh.GetRTObjectBody()->GetIndexValue(), 1000u);
}

TEST_F(SiblingOrderTest, InsertionsAtOnePlaceLeaveFarChildrenWhereTheyAre)
{
    // Many children, then a thousand insertions at one place: each narrow gap is widened around
    // it, never by re-indexing the whole container, and the order holds throughout.
    QDRTContainer top = Tree();
    std::vector<QDRTObject> children;
    for (int i = 0; i < 2000; ++i) {
        children.emplace_back(new QDRTObjectBody());
        ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&children.back()), 0u);
    }
    const DWORD far = children.front().GetRTObjectBody()->GetIndexValue();
    // Each new object becomes the place for the next insertion, so all thousand go between
    // children[1499] and the object inserted last, which squeezes the same gap again and again.
    QDRTObject at = children[1500];
    for (int i = 0; i < 1000; ++i) {
        QDRTObject fresh(new QDRTObjectBody());
        ASSERT_EQ(at.InsertPreviousSibling(&fresh), 0u) << i;
        at = fresh;
    }
    EXPECT_EQ(children.front().GetRTObjectBody()->GetIndexValue(), far);
    QDRTObject child, next;
    top.GetRTBaseContainerBody()->GetFirstChild(&child);
    // Starts at 1 for the first child, which the loop does not count itself. The loop stops at the
    // first status other than 0, and the total of 2000 + 1000 shows that no link was lost on the
    // way.
    DWORD count = 1;
    for (; child.GetNextSibling(&next) == 0; child = next, ++count)
        ASSERT_TRUE(child.IsLeftOf(next)) << count;
    EXPECT_EQ(count, 3000u);
}

TEST_F(SiblingOrderTest, InACrowdedContainerNarrowGapsAreWidenedWithoutReindexingItAll)
{
    // As in a long item: the whole range gives each gap room for a few insertions, not for the
    // many a spread leaves where it can. Narrow gaps still take in a window of neighbours only.
    QDRTContainer top = Tree();
    QDRTBaseContainerBody* container = top.GetRTBaseContainerBody();
    std::vector<QDRTObject> children;
    for (int i = 0; i < 2000; ++i) {
        children.emplace_back(new QDRTObjectBody());
        ASSERT_EQ(container->AppendChild(&children.back()), 0u);
    }
    // Leaves about 20,000 values to each interval. A hundred insertions at least 1000 apart would
    // need 100,000 at one place, so the neighbours have to give way. The children take values from
    // the new range only through the re-indexing that follows, and far and farEnd must be read
    // after it.
    container->SetEndIndexValue(container->GetIndexValue() + 20000u * container->GetIndexIntervalCount());
    ASSERT_EQ(container->IndexAllChildren(), 0u);
    const DWORD far = children.front().GetRTObjectBody()->GetIndexValue();
    const DWORD farEnd = children.back().GetRTObjectBody()->GetIndexValue();

    QDRTObject at = children[1000];
    for (int i = 0; i < 100; ++i) {
        QDRTObject fresh(new QDRTObjectBody());
        ASSERT_EQ(at.InsertPreviousSibling(&fresh), 0u) << i;
        at = fresh;
    }
    // The first and the last child both stand about a thousand places from the insertions. If
    // either value had changed, the spreading would have reached the whole container.
    EXPECT_EQ(children.front().GetRTObjectBody()->GetIndexValue(), far) << "the container was re-indexed";
    EXPECT_EQ(children.back().GetRTObjectBody()->GetIndexValue(), farEnd) << "the container was re-indexed";
    QDRTObject child, next;
    container->GetFirstChild(&child);
    DWORD count = 1;
    for (; child.GetNextSibling(&next) == 0; child = next, ++count)
        ASSERT_TRUE(child.IsLeftOf(next)) << count;
    EXPECT_EQ(count, 2100u);
}

TEST_F(SiblingOrderTest, AFailedInsertionLeavesTheContainerAsItWas)
{
    QDRTContainer top = Tree();
    QDRTBaseContainerBody* container = top.GetRTBaseContainerBody();
    QDRTObject a(new QDRTObjectBody()), b(new QDRTObjectBody());
    ASSERT_EQ(container->AppendChild(&a), 0u);
    ASSERT_EQ(container->AppendChild(&b), 0u);
    // A range with no room left for another object, even after re-indexing the whole item.
    container->SetEndIndexValue(12);
    // Two children still fit into the small range, so this succeeds and only the third object
    // fails.
    ASSERT_EQ(container->IndexAllChildren(), 0u);

    QDRTObject fresh(new QDRTObjectBody());
    EXPECT_EQ(b.InsertPreviousSibling(&fresh), QDERR_CORRUPT);
    // The same object is offered again from the other side. Had the first failure left it linked,
    // the answer would be QDERR_RICH_TEXT_OBJECT_ALREADY, as it is for b further down, and not
    // QDERR_CORRUPT.
    EXPECT_EQ(a.InsertNextSibling(&fresh), QDERR_CORRUPT);
    EXPECT_EQ(container->GetChildCount(), 2u);
    QDRTObject first, last, parent;
    container->GetFirstChild(&first);
    container->GetLastChild(&last);
    EXPECT_EQ(first, a);
    EXPECT_EQ(last, b);
    // A refused object has no parent, and the children still link to each other directly, so no
    // half-finished insertion stays behind.
    EXPECT_EQ(fresh.GetParentContainer(&parent), QDWARN_NOT_FOUND);
    QDRTObject after;
    ASSERT_EQ(a.GetNextSibling(&after), 0u);
    EXPECT_EQ(after, b);

    EXPECT_EQ(a.InsertNextSibling(nullptr), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(a.InsertNextSibling(&b), QDERR_RICH_TEXT_OBJECT_ALREADY);
}

TEST_F(SiblingOrderTest, RemovingAndAncestorsFollowTheLinks)
{
    QDRTContainer top = Tree();
    QDRTContainer inner(new QDRTContainerBody(0));
    ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&inner), 0u);
    QDRTObject leaf(new QDRTObjectBody());
    ASSERT_EQ(inner.GetRTBaseContainerBody()->AppendChild(&leaf), 0u);
    // An object counts as left of an empty handle, so a null right side acts as the end of the
    // tree and is no error.
    EXPECT_TRUE(top.IsLeftOf(QDRTObject()));

    QDRTObject ancestor;
    // The search begins at the parent of the object asked, so the answer depends on which side
    // asks: inner asked about its own leaf gives top, while leaf asked about inner gives inner.
    ASSERT_EQ(inner.GetRTObjectBody()->GetClosestCommonAncestor(leaf, &ancestor), 0u);
    EXPECT_EQ(ancestor, top);
    ASSERT_EQ(leaf.GetRTObjectBody()->GetClosestCommonAncestor(inner, &ancestor), 0u);
    EXPECT_EQ(ancestor, inner);
    QDRTObject stranger(new QDRTObjectBody());
    EXPECT_FALSE(leaf.GetRTObjectBody()->HasCommonAncestor(stranger));
    EXPECT_EQ(leaf.GetRTObjectBody()->GetClosestCommonAncestor(stranger, &ancestor), QDWARN_NOT_FOUND);

    QDRTContainer found;
    // Climbs by type: the parent of leaf is inner, but it is no top container, so the search goes
    // on to the next one up.
    ASSERT_EQ(leaf.GetParentContainer(QDRTTYPE_TOP_CONTAINER, &found), 0u);
    EXPECT_EQ(found, top);

    ASSERT_EQ(leaf.RemoveThis(1), 0u);
    QDRTObject none;
    // With its only child gone, the container must have let go of both its first and its last
    // link.
    EXPECT_EQ(inner.GetRTBaseContainerBody()->GetFirstChild(&none), QDWARN_NOT_FOUND);
    EXPECT_EQ(inner.GetRTBaseContainerBody()->GetLastChild(&none), QDWARN_NOT_FOUND);
    EXPECT_EQ(inner.GetRTBaseContainerBody()->GetChildCount(), 0u);
}

// A child closed on its own leaves its container, so the container's list and count stay true and
// closing the container afterwards ends (it used to wait for the closed child to leave forever).
TEST_F(SiblingOrderTest, AChildClosedOnItsOwnLeavesItsContainer)
{
    QDRTContainer top = Tree();
    QDRTContainer inner(new QDRTContainerBody(0));
    ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&inner), 0u);
    QDRTObject first(new QDRTObjectBody()), middle(new QDRTObjectBody()), last(new QDRTObjectBody());
    for (QDRTObject* child : {&first, &middle, &last})
        ASSERT_EQ(inner.GetRTBaseContainerBody()->AppendChild(child), 0u);

    // The order matters: closing middle has to join first to last, and closing last then has to
    // make first the end of the list. A wrong link from the first step would show in the checks
    // that follow.
    for (QDRTObject* child : {&middle, &last}) {
        child->GetRTObjectBody()->Close();
        EXPECT_TRUE(child->GetRTObjectBody()->IsClosed());
    }
    EXPECT_EQ(inner.GetRTBaseContainerBody()->GetChildCount(), 1u);
    QDRTObject end;
    ASSERT_EQ(inner.GetRTBaseContainerBody()->GetLastChild(&end), 0u);
    EXPECT_EQ(end, first);
    QDRTObject after;
    EXPECT_EQ(first.GetRTObjectBody()->GetNextSibling(&after), QDWARN_NOT_FOUND);

    EXPECT_EQ(inner.GetRTBaseContainerBody()->Close(), 0u);
    EXPECT_EQ(inner.GetRTBaseContainerBody()->GetChildCount(), 0u);
}

TEST_F(SiblingOrderTest, AParagraphReferenceIsNeverLeftAtTheEndOfItsContainer)
{
    QDRTContainer top = Tree();
    QDRTObject reference(new QDRTObjectBody());
    reference.GetRTObjectBody()->SetRTType(QDRTTYPE_PAB_REFERENCE);
    ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&reference), 0u);
    QDRTCursor cursor;
    // The reference was the last child. After this call a text run follows it and the cursor
    // stands in that run, so there is a place to go on writing behind the reference.
    ASSERT_EQ(reference.GetRTObjectBody()->InsertSiblingRecords(0, 1, &cursor), 0u);
    QDRTObject run;
    ASSERT_EQ(reference.GetNextSibling(&run), 0u);
    EXPECT_TRUE(run.IsType(QDRTTYPE_STYLIZED_TEXT));
    QDRTObject position;
    ASSERT_EQ(cursor.GetRTElement(&position), 0u);
    // The bodies are compared, not the handles, because a handle that carries a character position
    // is not equal to a plain handle on the same run.
    EXPECT_EQ(position.GetRTObjectBody(), run.GetRTObjectBody());
}

TEST_F(SiblingOrderTest, APlainRecordGivesItsTextOnlyInsideTheRange)
{
    Load(Records().Text("ab").Paragraph().Text("cd"));
    QDRTContainer top = Tree();
    // The cast is unchecked, so n must name a text run; here that is 0 or 2, since child 1 is the
    // paragraph mark.
    auto run = [&](int n) { return static_cast<QDStylizedTextBody*>(Child(top, n).GetRTObjectBody()); };
    QDRTObject paragraph = Child(top, 1);
    QDRTCursor inFirst, inLast, endOfFirst;
    ASSERT_EQ(inFirst.Assign(run(0), 1, 0), 0u);
    ASSERT_EQ(inLast.Assign(run(2), 2, 0), 0u);
    // The last argument puts this cursor behind character 2, the "b". A range ending there reaches
    // the end of the first run but does not take in the paragraph mark after it.
    ASSERT_EQ(endOfFirst.Assign(run(0), 2, 1), 0u);
    QDString text;
    ASSERT_EQ(paragraph.GetText(inFirst, inLast, &text), 0u);
    EXPECT_EQ(Text(text), "\n");
    // The text still holds the line break from the call before, so the empty result shows that it
    // is overwritten also when the range holds nothing of the object.
    ASSERT_EQ(paragraph.GetText(inFirst, endOfFirst, &text), 0u);
    EXPECT_EQ(Text(text), "") << "the range ends before the paragraph mark";
    EXPECT_EQ(paragraph.GetText(inLast, inFirst, &text), QDERR_INVALID_PARAMETER);
    ASSERT_EQ(paragraph.GetText(&text), 0u);
    EXPECT_EQ(Text(text), "\n");
    ASSERT_EQ(Child(top, 0).GetText(&text), 0u);
    EXPECT_EQ(Text(text), "ab");
}

/* ---- handles ---- */

using ObjectHandleTest = RichTextTreeTest;

TEST_F(ObjectHandleTest, AnEmptyHandleAnswersWithoutABody)
{
    QDRTObject empty;
    EXPECT_TRUE(empty.IsNull());
    EXPECT_FALSE(empty.HasOffset());
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.GetRTBaseContainerBody(), nullptr);
    QDRTObject out;
    QDString text;
    struct Case {
        // Each call is kept as a function so that it can be made twice: once for the status it
        // returns and once, with errors set to throw, for the code it throws. Both must agree. The
        // row with the null pointer shows that a bad argument is reported before the missing body.
        const char* name;
        std::function<QDRESULT()> call;
        QDRESULT status;
    };
    const Case cases[] = {
        {"GetNextSibling", [&] { return empty.GetNextSibling(&out); }, QDERR_NO_BODY},
        {"GetNextSibling(null)", [&] { return empty.GetNextSibling(nullptr); }, QDERR_INVALID_PARAMETER},
        {"GetParentContainer", [&] { return empty.GetParentContainer(&out); }, QDERR_NO_BODY},
        {"RemoveThis", [&] { return empty.RemoveThis(1); }, QDERR_NO_BODY},
        {"GetText", [&] { return empty.GetText(&text); }, QDERR_NO_BODY},
        {"SetDirty", [&] { return empty.SetDirty(1); }, QDERR_NO_BODY},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.status) << c.name;
        {
            qdtest::ThrowAllErrors on;
            EXPECT_EQ(Thrown([&] { c.call(); }), c.status) << c.name;
        }
    }
    // These calls return a value and not a status, so they throw with or without the throwing
    // scope.
    EXPECT_EQ(Thrown([&] { empty.GetType(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { empty.GetSize(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { empty.IsLeftOf(QDRTObject(new QDRTObjectBody())); }), QDERR_NO_BODY);
}

TEST_F(ObjectHandleTest, ACharacterHandleStandsForOneCharacterOfItsRun)
{
    QDStylizedText run(QDString("ABCDEF"));
    QDStylizedTextBody* body = run.GetStylizedTextBody();
    // Positions count from 1, so these are "C" and "E". Making such a handle enters it in the
    // run's list, which is how the run can move or release it later.
    QDRTObject third(body, 3), fifth(body, 5);
    EXPECT_EQ(body->GetRTCharArray().GetCount(), 2u);
    // The handle reports the type of a character although its body is the text run; for the type
    // of the run a handle without a position is needed.
    EXPECT_EQ(third.GetType(), QDRTTYPE_CHAR);
    EXPECT_TRUE(third.IsType(QDRTTYPE_ELEMENT));
    EXPECT_FALSE(third.IsType(QDRTTYPE_STYLIZED_TEXT));
    EXPECT_EQ(third.GetSize(), 0u);
    EXPECT_TRUE(third.IsLeftOf(fifth));
    EXPECT_FALSE(fifth.IsLeftOf(third));
    // The cast picks the constructor for a plain handle. Both handles have the same body, but one
    // has a position and the other none, so they are not equal.
    EXPECT_FALSE(third == QDRTObject(static_cast<QDRTObjectBody*>(body)));
    QDString text;
    EXPECT_EQ(third.GetText(&text), QDERR_WRONG_SITUATION);
    // Functions that act on a whole element are refused, as they would otherwise remove or update
    // the entire run for the sake of one character.
    EXPECT_EQ(third.RemoveThis(1), QDERR_INAPPROPRIATE_FUNCTION);
    EXPECT_EQ(third.Update(0, nullptr, nullptr), QDERR_INAPPROPRIATE_FUNCTION);

    third.SetOffset(4);
    EXPECT_EQ(third.GetOffset(), 4u);
    // Position 0 does not exist, and the refused call must leave the old position in place. A
    // handle that stands for the whole run cannot be turned into a character by an offset either.
    EXPECT_EQ(Thrown([&] { third.SetOffset(0); }), QDERR_CORRUPT);
    EXPECT_EQ(third.GetOffset(), 4u);
    EXPECT_EQ(Thrown([&] { run.SetOffset(1); }), QDERR_CORRUPT);
    EXPECT_EQ(Thrown([&] { third.SetRTChar(body, 0); }), QDERR_CORRUPT);

    // Copies and assignments keep the run's list of positions in step.
    {
        QDRTObject copy(third);
        EXPECT_EQ(body->GetRTCharArray().GetCount(), 3u);
        // The assignment takes the copy out of the list for one position and enters it for
        // another, so the count stays at 3; it falls to 2 when the copy goes out of scope.
        copy = fifth;
        EXPECT_EQ(body->GetRTCharArray().GetCount(), 3u);
        EXPECT_EQ(copy, fifth);
    }
    EXPECT_EQ(body->GetRTCharArray().GetCount(), 2u);
    QDRTChar character;
    // A QDRTChar takes only handles that carry a position, so the handle on the whole run is
    // refused while the one on a character is accepted.
    EXPECT_EQ(Thrown([&] { character = run; }), QDERR_CONVERSION);
    character = third;
    EXPECT_EQ(character.CopyRTObject(run, QDRTCOPYOPTIONS_DEEP), QDERR_NOT_IMPLEMENTED);
    EXPECT_EQ(Thrown([&] { character = new QDRTElementBody(0); }), QDERR_CORRUPT);
    character = static_cast<QDRTElementBody*>(nullptr);
    EXPECT_TRUE(character.IsNull());
    // Holding a copy of third had made the count 3; the empty assignment took that entry out
    // again.
    EXPECT_EQ(body->GetRTCharArray().GetCount(), 2u);
}

/* Every way a character handle lets go of its run takes it out of the run's list: a handle left
 * in the list could not take itself out again, and closing the run would wait for it for ever. */
TEST_F(ObjectHandleTest, ACharacterHandleThatLetsGoOfItsRunLeavesItsList)
{
    struct Case {
        const char* name;
        std::function<void(QDRTObject&)> letGo;
    } cases[] = {
        {"DeleteBody", [](QDRTObject& h) { h.DeleteBody(); }},
        {"an empty assignment", [](QDRTObject& h) { h = static_cast<QDRTObjectBody*>(nullptr); }},
        {"an empty SetRTChar", [](QDRTObject& h) { h.SetRTChar(nullptr, 0); }},
        {"the assignment of an empty handle", [](QDRTObject& h) { h = QDRTObject(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the inner block so that it outlives the run: its destructor runs when
        // the run is gone and must find nothing left to take out of a list.
        QDRTObject kept;
        {
            QDStylizedText run(QDString("abc"));
            QDStylizedTextBody* body = run.GetStylizedTextBody();
            kept.SetRTChar(body, 2);
            // Stays in the list on purpose while kept leaves it, so the count of 1 shows that only
            // the right entry went, and closing the run has one handle left to release by itself.
            QDRTObject other(body, 3);
            ASSERT_EQ(body->GetRTCharArray().GetCount(), 2u);
            c.letGo(kept);
            EXPECT_TRUE(kept.IsNull());
            EXPECT_FALSE(kept.HasOffset());
            EXPECT_EQ(body->GetRTCharArray().GetCount(), 1u);
            ASSERT_EQ(body->Close(), 0u) << "closing the run ends";
            EXPECT_TRUE(other.IsNull()) << "the handle still in the list was let go";
        }
        EXPECT_FALSE(kept.HasOffset());
    }
}

/* Only a text run keeps a list of character handles: a character of anything else is refused
 * before the handle changes, instead of being written into a list the body does not have. */
TEST_F(ObjectHandleTest, OnlyATextRunHasCharacters)
{
    QDRTObject element(new QDRTElementBody(0));
    // The cast changes only the type of the pointer; the body is still a plain element. The handle
    // therefore has to look at the object itself before it touches any list of characters.
    auto* notARun = reinterpret_cast<QDStylizedTextBody*>(element.GetRTObjectBody());
    EXPECT_EQ(Thrown([&] { QDRTObject character(notARun, 2); }), QDERR_CORRUPT);
    QDStylizedText run(QDString("ab"));
    QDRTObject character(run.GetStylizedTextBody(), 2);
    EXPECT_EQ(Thrown([&] { character.SetRTChar(notARun, 1); }), QDERR_CORRUPT);
    EXPECT_EQ(character.GetRTObjectBody(), run.GetRTObjectBody()) << "the handle keeps its character";
    EXPECT_EQ(character.GetOffset(), 2u);
    EXPECT_EQ(run.GetStylizedTextBody()->GetRTCharArray().GetCount(), 1u);
}

/* A handle that lost its run behind the list's back (through its plain handle base) cannot take
 * itself out of the list; the run still splits and closes instead of keeping or waiting on it. */
TEST_F(ObjectHandleTest, ARunSplitsAndClosesPastAHandleThatLostIt)
{
    QDRTContainer top = Tree();
    QDRTObject run = QDStylizedText(QDString("abcdef"));
    ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&run), 0u);
    auto* body = static_cast<QDStylizedTextBody*>(run.GetRTObjectBody());
    QDRTObject lost(body, 5), moved(body, 6);
    // Assigning through the base class skips the code that takes the handle out of the list, so
    // the run still counts 2 entries although one of them no longer holds it.
    static_cast<QDSmartPtr&>(lost) = static_cast<QDBody*>(nullptr);
    ASSERT_EQ(body->GetRTCharArray().GetCount(), 2u);

    // The split leaves "abc" in the first run and puts "def" in the second. The handle on
    // character 6 moves along and becomes 6 - 3 = 3; the entry of the handle that lost its run is
    // dropped from the list.
    ASSERT_EQ(body->SplitText(4), 0u);
    EXPECT_EQ(body->GetRTCharArray().GetCount(), 0u) << "nothing beyond the split stays with the first part";
    QDRTObject rest;
    ASSERT_EQ(run.GetNextSibling(&rest), 0u);
    auto* second = static_cast<QDStylizedTextBody*>(rest.GetRTObjectBody());
    EXPECT_EQ(moved.GetRTObjectBody(), second);
    EXPECT_EQ(moved.GetOffset(), 3u);

    QDRTObject gone(second, 1);
    static_cast<QDSmartPtr&>(gone) = static_cast<QDBody*>(nullptr);
    ASSERT_EQ(second->Close(), 0u) << "closing the run ends";
    EXPECT_EQ(second->GetRTCharArray().GetCount(), 0u);
    EXPECT_TRUE(moved.IsNull());
}

TEST_F(ObjectHandleTest, TheLastHandleOfABodyInNoTreeClosesIt)
{
    QDRTObject colour(new QDRTObjectBody(SIG_CDCOLOR));
    colour.GetRTObjectBody()->SetRTType(QDRTTYPE_COLOR_RECORD);
    {
        QDStylizedText run(QDString("x"));
        // The colour record belongs to the run as its child, so whether it is closed tells from
        // outside if the run itself has been closed.
        ASSERT_EQ(run.GetStylizedTextBody()->AppendChild(&colour), 0u);
        QDRTObject position(run.GetStylizedTextBody(), 1);
        // The run loses its plain handle but not its last one: position, a handle on one of its
        // characters, keeps it open until the block ends.
        run = QDStylizedText();
        EXPECT_FALSE(colour.GetRTObjectBody()->IsClosed()) << "the character still holds the run";
        EXPECT_EQ(position.GetType(), QDRTTYPE_CHAR);
    }
    EXPECT_TRUE(colour.GetRTObjectBody()->IsClosed()) << "closing the run closed its child";

    // A body in a container stays open when a handle on it goes.
    QDRTContainer top = Tree();
    {
        QDRTObject child(new QDRTObjectBody());
        ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&child), 0u);
    }
    // The container still holds the child after its last outside handle has gone, so a body in a
    // tree can be fetched again and is open.
    EXPECT_FALSE(Child(top, 0).GetRTObjectBody()->IsClosed());
}

/* ---- copying ---- */

using CopyObjectTest = RichTextTreeTest;

// Sets the type by hand without changing the class of the body, so the cases can pair a class with
// a type of their choice. The handle takes hold of the new body first and is what the caller gets.
QDRTObject BodyOfType(QDRTObjectBody* body, QDRTTYPE type)
{
    QDRTObject object(body);
    body->SetRTType(type);
    return object;
}

TEST_F(CopyObjectTest, TheSourceTypePicksTheBodyClassOfTheCopy)
{
    Load(Records().Text("run").Paragraph());
    struct Case {
        const char* name;
        QDRTObject source;
        QDRESULT status;
        QDCLASSID classID;
        QDRTTYPE type;
    };
    QDRTContainer tree = Tree();
    // Types are not always carried over: the top container and the plain hotspot both give an
    // ordinary container. The base types and the embedded object on a plain element are refused,
    // and a character is refused with a code of its own.
    const Case cases[] = {
        {"text run", Child(tree, 0), 0, QDCLASSID_QDSTYLIZEDTEXTBODY, QDRTTYPE_STYLIZED_TEXT},
        {"paragraph", Child(tree, 1), 0, QDCLASSID_QDRTOBJECTBODY, QDRTTYPE_NEW_PARAGRAPH},
        {"formula reference", BodyOfType(new QDRTObjectBody(), QDRTTYPE_PAB_FORMULA_REFERENCE), 0,
         QDCLASSID_QDRTOBJECTBODY, QDRTTYPE_PAB_FORMULA_REFERENCE},
        {"reference", BodyOfType(new QDRTObjectBody(), QDRTTYPE_PAB_REFERENCE), 0, QDCLASSID_QDRTOBJECTBODY,
         QDRTTYPE_PAB_REFERENCE},
        {"colour record", BodyOfType(new QDRTObjectBody(), QDRTTYPE_COLOR_RECORD), 0, QDCLASSID_QDRTOBJECTBODY,
         QDRTTYPE_COLOR_RECORD},
        {"composite data", BodyOfType(new QDRTElementBody(0), QDRTTYPE_COMPOSITE_DATA), 0,
         QDCLASSID_QDRTELEMENTBODY, QDRTTYPE_COMPOSITE_DATA},
        {"top container", tree, 0, QDCLASSID_QDRTCONTAINERBODY, QDRTTYPE_CONTAINER},
        {"plain hotspot", BodyOfType(new QDRTContainerBody(0), QDRTTYPE_HOTSPOT), 0, QDCLASSID_QDRTCONTAINERBODY,
         QDRTTYPE_CONTAINER},
        {"plain object", BodyOfType(new QDRTObjectBody(), QDRTTYPE_OBJECT), QDERR_WRONG_SITUATION, QDCLASSID(0),
         QDRTTYPE_NONE},
        {"plain element", BodyOfType(new QDRTElementBody(0), QDRTTYPE_ELEMENT), QDERR_WRONG_SITUATION, QDCLASSID(0),
         QDRTTYPE_NONE},
        {"embedded object", BodyOfType(new QDRTElementBody(0), QDRTTYPE_EMBEDDED_OBJECT), QDERR_WRONG_SITUATION, QDCLASSID(0),
         QDRTTYPE_NONE},
        {"base container", BodyOfType(new QDRTBaseContainerBody(), QDRTTYPE_BASE_CONTAINER),
         QDERR_WRONG_SITUATION, QDCLASSID(0), QDRTTYPE_NONE},
        {"character", QDRTObject(static_cast<QDStylizedTextBody*>(Child(tree, 0).GetRTObjectBody()), 2),
         QDERR_INAPPROPRIATE_FUNCTION, QDCLASSID(0), QDRTTYPE_NONE},
    };
    for (const Case& c : cases) {
        QDRTObject copy;
        EXPECT_EQ(copy.CopyRTObject(c.source, QDRTCOPYOPTIONS_SHALLOW), c.status) << c.name;
        if (c.status)
            continue;
        ASSERT_FALSE(copy.IsNull()) << c.name;
        EXPECT_EQ(copy.GetRTObjectBody()->GetClassID(), c.classID) << c.name;
        EXPECT_EQ(copy.GetType(), c.type) << c.name;
        EXPECT_EQ(copy.GetRTObjectBody()->RecordSize(), c.source.GetRTObjectBody()->RecordSize()) << c.name;
    }
    QDRTObject held(new QDRTObjectBody());
    // Copying from an empty handle succeeds and empties the target, so the object it held before
    // is let go.
    EXPECT_EQ(held.CopyRTObject(QDRTObject(), QDRTCOPYOPTIONS_SHALLOW), 0u);
    EXPECT_TRUE(held.IsNull());
}

TEST_F(CopyObjectTest, ADeepCopyTakesEveryChildAndOnlyAFreeHandleTakesOne)
{
    Load(Records().Text("one").Paragraph().Text("two"));
    QDRTContainer tree = Tree();
    QDRTObject copy;
    // Copy takes the children along: all three are there, in the same order, and they keep their
    // text after the note is closed.
    ASSERT_EQ(copy.Copy(tree), 0u);
    EXPECT_EQ(copy.GetRTBaseContainerBody()->GetChildCount(), 3u);
    EXPECT_EQ(RunText(Child(copy, 2)), "two");

    QDRTObject placed = Child(tree, 0);
    // A handle whose body already stands in a tree cannot take a copy, as that would leave the
    // tree holding one object and the handle another; the refused handle keeps "one".
    EXPECT_EQ(placed.Copy(Child(tree, 2)), QDERR_RICH_TEXT_OBJECT_ALREADY);
    EXPECT_EQ(RunText(placed), "one");
    CloseNote();
    EXPECT_EQ(RunText(Child(copy, 0)), "one") << "the copy owns its records";
    QDStylizedText run;
    // A handle for text runs cannot hold a copy of a paragraph mark. Outside a throwing scope the
    // mismatch comes back as a status and nothing is thrown, and the handle stays empty.
    EXPECT_EQ(Thrown([&] { run.CopyRTObject(Child(tree, 1), QDRTCOPYOPTIONS_DEEP); }), 0u);
    EXPECT_EQ(run.CopyRTObject(Child(tree, 1), QDRTCOPYOPTIONS_DEEP), QDERR_CONVERSION);
    EXPECT_TRUE(run.IsNull());
}

}  // namespace
}  // namespace qdtest
