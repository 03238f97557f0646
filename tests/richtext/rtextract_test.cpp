/*
 * rtextract_test.cpp: copies of part of a container as rich text of their own: ranges, objects and
 * counts of positions, their paragraph records and framing runs, attachments and OLE objects left
 * behind, and the styles and attachment icons a container answers for at a cursor.
 */
#include <string>

#include "qdparstl.h"
#include "qdrtattach.h"
#include "qdrtext.h"
#include "rtedit.h"

namespace qdtest {
namespace {

// Loads short record sequences into a container, copies parts of it with GetRichText and compares
// each copy as a tree or as text. TreeOf and TextOf read a copy through its own top container,
// while Tree, Child and PlainText look at the source. Positions come from At(child, offset), with
// offsets counted from 1 and a third argument of 1 for the place behind the character. Where a
// copy is pasted back, SaveAndReload follows, so that the stored form is checked as well as the
// one in memory.
class RichTextExtractTest : public RichTextEditTest {
protected:
    /* The tree of a copy's top container. */
    static std::string TreeOf(const QDRichText& copy)
    {
        QDRTContainer* top = copy.GetRichTextBody()->GetRTContainer();
        return Describe(top->GetRTContainerBody());
    }
    static std::string TextOf(const QDRichText& copy)
    {
        QDString text("");
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function that
        // answers a string cannot do. After a failure the caller still gets whatever the text
        // holds.
        EXPECT_EQ(copy.GetRichTextBody()->GetRTContainer()->GetRTContainerBody()->GetText(&text), 0u);
        return text.GetBuf();
    }
    /* The OLE begin and end records below the container (an object holds its end record). */
    static int OLERecords(const QDRTBaseContainerBody* container)
    {
        // Walks the siblings and goes down into containers, so a begin record and the end record
        // its object holds both count: one OLE object gives 2. An empty container leaves child
        // null and the answer is 0.
        int n = 0;
        QDRTObject child;
        for (container->GetFirstChild(&child); !child.IsNull();) {
            const QDRTObjectBody* b = child.GetRTObjectBody();
            // A body of size 0 has no signature to read; it is given 0 and counts as neither
            // record.
            WORD sig = b->GetSize() ? b->GetCDSignature() : 0;
            n += sig == SIG_CDOLEBEGIN || sig == SIG_CDOLEEND;
            if (b->IsType(QDRTTYPE_BASE_CONTAINER) && !b->IsType(QDRTTYPE_COMPOSITE_DATA))
                n += OLERecords(static_cast<const QDRTBaseContainerBody*>(b));
            QDRTObject next;
            // The sibling goes into a handle of its own, so that child still refers to b while b
            // is asked for what follows it. A null sibling ends the loop.
            b->GetNextSibling(&next);
            child = next;
        }
        return n;
    }
    /* A cursor before the first character of the top-level run of the text. */
    QDRTCursor AtRun(const std::string& text) const
    {
        // Runs are compared whole and the first equal one wins, so "t" does not find "third".
        // Looking up by text keeps a test free of child numbers, which shift when a paste or a
        // split adds records. Runs inside a hotspot are not reached, since the walk stays at the
        // top level.
        for (int n = 0; !Child(n).IsNull(); ++n) {
            if (Child(n).IsType(QDRTTYPE_STYLIZED_TEXT) && RunText(Child(n).GetRTObjectBody()) == text)
                return At(n, 1);
        }
        // ADD_FAILURE marks the test as failed without leaving it, so the caller goes on with an
        // empty cursor.
        ADD_FAILURE() << "no run " << text << " in " << Tree();
        return QDRTCursor();
    }
};

/* Two paragraphs of definition 2 (margin 720) behind one of definition 1. */
Records TwoStyles()
{
    // The tests address these records by child number: 0 and 1 are the definition and reference of
    // style 1, 2 is "first", 3 a break, 4 and 5 definition and reference 2, 6 "second part", 7 a
    // break, 8 the second reference 2 and 9 "third". A record added in front moves all of them.
    return Records()
        .Raw(DefRecord(1))
        .Raw(RefRecord(1))
        .Text("first")
        .Paragraph()
        .Raw(DefRecord(2, 720))
        .Raw(RefRecord(2))
        .Text("second part")
        .Paragraph()
        .Raw(RefRecord(2))
        .Text("third", 0x0C020304u);
}

TEST_F(RichTextExtractTest, ARangeCopiesItsTextAndTheParagraphRecordsItUses)
{
    Load(TwoStyles());
    // From "part" in the second paragraph to "thi" of the third.
    const std::string before = Tree();
    QDRichText copy;
    // Character 8 of "second part" is its "p", and the end cursor stands behind character 3 of
    // "third", so the range is "part", the break and "thi".
    ASSERT_EQ(Top()->GetRichText(At(6, 8), At(9, 3, 1), &copy), 0u);
    EXPECT_EQ(TextOf(copy), "part\nthi");
    EXPECT_EQ(copy.GetRichTextBody()->GetNote(), nullptr) << "the copy belongs to no note";
    EXPECT_EQ(Tree(), before) << "the runs at the ends stay whole in the source";
    const std::string tree = TreeOf(copy);
    EXPECT_NE(tree.find("d2"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("d1"), std::string::npos) << "only the definitions the copy uses: " << tree;

    // Pasted at the start of the first paragraph, the pasted paragraph keeps its margin.
    QDRTCursor start = At(2, 1);
    // The copy does not end in a break, so its last run joins the paragraph it is pasted into:
    // "thi" and "first" become one line.
    ASSERT_EQ(Top()->Insert(copy, &start), 0u);
    SaveAndReload();
    EXPECT_EQ(PlainText(), "part\nthifirst\nsecond part\nthird");
    for (const char* text : {"part", "thi"}) {
        QDParagraphStyle style;
        CDPABDEFINITION record{};
        ASSERT_EQ(Top()->GetParagraphStyle(AtRun(text), &style), 0u);
        ASSERT_EQ(style.GetCDPABDefinition(&record), 0u);
        EXPECT_EQ(record.LeftMargin, 720u) << text;
    }
}

TEST_F(RichTextExtractTest, ABareParagraphBreakCopiesAndPastesAsOne)
{
    Load(TwoStyles());
    // From behind "first" to the start of "second part": nothing but the break between them.
    QDRichText copy;
    // The start is behind the "t" of "first" and the end before the "s" of "second part", so no
    // character lies between them, just the break and the paragraph records.
    ASSERT_EQ(Top()->GetRichText(At(2, 5, 1), At(6, 1), &copy), 0u) << Tree();
    EXPECT_EQ(TextOf(copy), "\n") << TreeOf(copy);
    EXPECT_EQ(TreeOf(copy), "[] | d2 r2 []") << "a run on either side of the break, the second paragraph's style";
    QDRTCursor into = At(9, 3);
    ASSERT_EQ(Top()->Insert(copy, &into), 0u) << TreeOf(copy);
    // Offset 3 of "third" is the place before its "i", so the pasted break leaves "th" on one line
    // and "ird" on the next.
    EXPECT_EQ(PlainText(), "first\nsecond part\nth\nird");
    SaveAndReload();
    EXPECT_EQ(PlainText(), "first\nsecond part\nth\nird");
}

TEST_F(RichTextExtractTest, TheContainerHandleForwardsCopiesStylesAndSelections)
{
    Load(TwoStyles());
    QDRichText copy;
    ASSERT_EQ(top.GetRichText(At(6, 8), At(9, 3, 1), &copy), 0u);
    EXPECT_EQ(TextOf(copy), "part\nthi");
    // Three positions from the "i" of "first" give "irs". The same handle is filled again each
    // time, and what it held before does not show in the new text.
    ASSERT_EQ(top.GetRichText(At(2, 2), 3ul, &copy), 0u);
    EXPECT_EQ(TextOf(copy), "irs");
    ASSERT_EQ(top.GetRichText(Child(6), &copy), 0u);
    EXPECT_EQ(TextOf(copy), "second part");
    QDRTSelection selection;
    EXPECT_EQ(top.IsSelectionValid(At(2, 1), 3, 0, &selection), 1);
    EXPECT_EQ(top.IsSelectionValid(Child(2), &selection), 1);

    const QDFontStyle red(0x0A020001u, (const QDFontTable*)nullptr);
    // The range ends behind character 6, so it covers "second" and leaves " part" out. The check
    // below takes the second highest byte of the font id: 0x0A020001 shifted by 16 is 0x0A02, and
    // its low byte is 0x02.
    ASSERT_EQ(top.SetFontStyle(At(6, 1), At(6, 6, 1), red, 0x00010000u), 0u);
    QDFontStyle font;
    ASSERT_EQ(top.GetFontStyle(At(6, 1), &font), 0u);
    EXPECT_EQ((font.GetFontID() >> 16) & 0xFFu, 0x02u) << "the colour the range took";
    QDParagraphStyle style;
    ASSERT_EQ(top.GetParagraphStyle(At(6, 1), &style), 0u);

    // Without a body each answers 0xC000001E; the selection checks, which answer no status, throw it.
    QDRTContainer empty;
    QDRTCursor cursor = At(2, 1);
    // The cursor and the object come from the loaded container and are good, so the missing body
    // is what each call must answer for. The list is built before the loop starts: all eight calls
    // have been made by the first check.
    for (QDRESULT status : {empty.GetRichText(cursor, cursor, &copy), empty.GetRichText(Child(2), &copy),
                            empty.GetRichText(cursor, 1ul, &copy), empty.GetRichText(cursor, QDRTTYPE_CONTAINER, &copy),
                            empty.SetFontStyle(cursor, red), empty.GetFontStyle(cursor, &font),
                            empty.GetParagraphStyle(cursor, &style),
                            empty.CreateAnchorLocation(QDString("a"), nullptr, nullptr)})
        EXPECT_EQ(status, QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { empty.IsSelectionValid(cursor, QDRTTYPE_CONTAINER, &selection); }), QDERR_NO_BODY);
}

TEST_F(RichTextExtractTest, TheFrontFormsCheckTheirArgumentsInOrder)
{
    Load(TwoStyles());
    QDRichText copy;
    QDRTCursor start = At(2, 1), end = At(2, 3);
    EXPECT_EQ(Top()->GetRichText(start, end, nullptr), QDERR_INVALID_PARAMETER);
    EXPECT_TRUE(copy.IsNull());

    // A run outside the container gives a cursor that has a body but belongs elsewhere. It is
    // tried as end and as start, with a count and with a type, since each form has to check it.
    QDStylizedText loose(QDString("loose"));
    QDRTCursor foreign;
    ASSERT_EQ(loose.GetEndCursor(&foreign), 0u);
    EXPECT_EQ(Top()->GetRichText(start, foreign, &copy), QDERR_RICH_TEXT_CURSOR_INVALID);
    EXPECT_EQ(Top()->GetRichText(foreign, end, &copy), QDERR_RICH_TEXT_CURSOR_INVALID);
    EXPECT_EQ(Top()->GetRichText(foreign, 2ul, &copy), QDERR_RICH_TEXT_CURSOR_INVALID);
    EXPECT_EQ(Top()->GetRichText(foreign, QDRTTYPE_CONTAINER, &copy), QDERR_RICH_TEXT_CURSOR_INVALID);
    EXPECT_EQ(Top()->GetRichText(QDRTObject(), &copy), QDERR_RICH_TEXT_OBJECT_INVALID);
    EXPECT_TRUE(copy.IsNull()) << "a refusal leaves the handle alone";

    // Equal cursors: an empty item, nothing validated.
    ASSERT_EQ(Top()->GetRichText(start, start, &copy), 0u);
    ASSERT_FALSE(copy.IsNull());
    EXPECT_EQ(TextOf(copy), "");
    ASSERT_EQ(Top()->GetRichText(start, 0ul, &copy), 0u);
    EXPECT_EQ(TextOf(copy), "");

    // A count of positions is the range up to the cursor that many positions on.
    ASSERT_EQ(Top()->GetRichText(start, 3ul, &copy), 0u);
    EXPECT_EQ(TextOf(copy), "fir");
}

TEST_F(RichTextExtractTest, AnObjectAtEitherEndOfTheCopyGetsARunBesideIt)
{
    Load(Records().Raw(RefRecord(1)).Text("ab").Link(1).Text("cd"));
    QDRichText copy;
    // Child 2 is the link, with "ab" before it and "cd" behind it, so the copy consists of one
    // object and no text.
    ASSERT_EQ(Top()->GetRichText(Child(2), &copy), 0u);
    // The copy opens with the reference in force, so only its end needs a run.
    EXPECT_EQ(TreeOf(copy), "r1 L []");

    // Runs at both ends get nothing more.
    ASSERT_EQ(Top()->GetRichText(At(1, 2), At(3, 1, 1), &copy), 0u);
    // The range runs from before "b" to behind "c". Both ends are cut runs, which already give a
    // cursor a place to stand, so no empty run is added.
    EXPECT_EQ(TreeOf(copy), "r1 [b] L [c]");
    EXPECT_EQ(TextOf(copy), "bc");
}

TEST_F(RichTextExtractTest, APastedReferenceTakesTheStyleOfItsParagraph)
{
    Load(TwoStyles());
    // A piece of the first paragraph pasted back into it brings a reference of its own.
    QDRichText copy;
    // Both cursors stand before their character, so offsets 2 to 4 take characters 2 and 3, "ir".
    // Pasted before the "t", it cuts the run, and the paragraph then holds "firs", "ir" and "t".
    ASSERT_EQ(Top()->GetRichText(At(2, 2), At(2, 4), &copy), 0u);
    QDRTCursor into = At(2, 5);
    ASSERT_EQ(Top()->Insert(copy, &into), 0u);
    EXPECT_EQ(PlainText(), "firsirt\nsecond part\nthird");

    CDPABDEFINITION indented{};
    indented.LeftMargin = 1440;
    // The style is set after the paste so that it has to reach the pasted reference too. If that
    // one still led to the old definition, "t" would come out of the split with margin 0 instead
    // of 1440.
    ASSERT_EQ(Top()->SetParagraphStyle(At(2, 1), indented), 0u);
    // Split behind the pasted piece: both halves keep the style just set.
    QDRTCursor split = AtRun("t");
    ASSERT_EQ(Top()->StartNewParagraph(&split), 0u);
    SaveAndReload();
    EXPECT_EQ(PlainText(), "firsir\nt\nsecond part\nthird");
    for (const char* text : {"firs", "t"}) {
        QDParagraphStyle style;
        CDPABDEFINITION record{};
        ASSERT_EQ(Top()->GetParagraphStyle(AtRun(text), &style), 0u);
        ASSERT_EQ(style.GetCDPABDefinition(&record), 0u);
        EXPECT_EQ(record.LeftMargin, 1440u) << text << " in " << Tree();
    }
}

TEST_F(RichTextExtractTest, TheContainerAroundACursorIsCopiedWhole)
{
    Load(Records().Raw(RefRecord(1)).Text("before ").Hotspot(1, "tip").Text("inside").HotspotEnd().Text(" after"));
    QDRTObject hotspot = Child(2);
    ASSERT_TRUE(hotspot.IsType(QDRTTYPE_HOTSPOT)) << Tree();
    QDRTObject run;
    ASSERT_EQ(hotspot.GetRTBaseContainerBody()->FindFirst(QDRTTYPE_STYLIZED_TEXT, run), 0u);
    QDRTCursor inside;
    // The cursor stands in the run inside the hotspot, yet the top container is asked: the hotspot
    // has to be found outwards from the cursor.
    ASSERT_EQ(inside.Assign(static_cast<QDStylizedTextBody*>(run.GetRTObjectBody()), 3, 0), 0u);
    QDRichText copy;
    ASSERT_EQ(Top()->GetRichText(inside, QDRTTYPE_HOTSPOT, &copy), 0u);
    EXPECT_EQ(TextOf(copy), "inside");
    // The hotspot stands between runs, so that a cursor can stand on either side of it.
    EXPECT_EQ(TreeOf(copy), "[] {r1 [inside]} []");
    // No table encloses the run, so there is nothing of that type to copy and the request is
    // refused.
    EXPECT_EQ(Top()->GetRichText(inside, QDRTTYPE_TABLE, &copy), QDERR_SELECTION_RICH_TEXT_INVALID);
}

TEST_F(RichTextExtractTest, AttachmentsAndOLEObjectsStayBehind)
{
    Load(Records()
             .Raw(RefRecord(1))
             .Text("see ")
             .Icon("a.txt")
             .Text("icon")
             .HotspotEnd()
             .Text(" and ")
             .Icon("a.txt")
             .Text("again")
             .HotspotEnd()
             .OLEBegin("EXT1")
             .Text("pic")
             .OLEEnd()
             .Text(" end"));
    ASSERT_TRUE(body->HasAttachments());
    ASSERT_EQ(OLERecords(Top()), 2);
    QDRTCursor start, end;
    ASSERT_EQ(body->GetCursor(&start), 0u);
    ASSERT_EQ(body->GetEndCursor(&end), 0u);
    QDRichText copy;
    ASSERT_EQ(Top()->GetRichText(start, end, &copy), 0u);
    EXPECT_FALSE(copy.GetRichTextBody()->HasAttachments()) << "both icons of the same name go: " << TreeOf(copy);
    EXPECT_EQ(OLERecords(copy.GetRichTextBody()->GetRTContainer()->GetRTContainerBody()), 0) << TreeOf(copy);
    // What is left is "see ", " and " and " end" put together, hence the double blanks. "icon",
    // "again" and "pic" went with the objects around them.
    EXPECT_EQ(TextOf(copy), "see  and  end");
    EXPECT_TRUE(body->HasAttachments()) << "the source keeps them";
    EXPECT_EQ(OLERecords(Top()), 2);

    // A copy pasted back and saved parses as it was.
    ASSERT_EQ(Top()->Insert(copy, &end), 0u);
    SaveAndReload();
    EXPECT_TRUE(body->HasAttachments());
    QDString text("");
    ASSERT_EQ(body->GetText(&text), 0u);
    // The source's " end" meets the copy's "see " without a break, which shows that the copy was
    // added to the last paragraph.
    EXPECT_NE(std::string(text.GetBuf()).find(" endsee  and  end"), std::string::npos) << text.GetBuf();
}

TEST_F(RichTextExtractTest, AttachmentIconsAreFoundByTheirNameInDocumentOrder)
{
    Load(Records()
             .Raw(RefRecord(1))
             .Text("x")
             .Icon("b.txt")
             .Text("first b")
             .HotspotEnd()
             .Icon("a.txt")
             .Text("a")
             .HotspotEnd()
             .Icon("b.txt")
             .Text("second b")
             .HotspotEnd());
    // Fixes the child numbers used below: the icons are children 2, 3 and 4, and "b.txt" is the
    // name of both 2 and 4.
    ASSERT_EQ(Tree(), "r1 [x] o o o");
    QDRTAttachment found;
    ASSERT_EQ(Top()->GetAttachment(QDString("b.txt"), &found), 0u);
    EXPECT_EQ(found.GetRTObjectBody(), Child(2).GetRTObjectBody()) << "the first of the two";
    ASSERT_EQ(Top()->GetAttachment(QDString("a.txt"), &found), 0u);
    EXPECT_EQ(found.GetRTObjectBody(), Child(3).GetRTObjectBody());
    EXPECT_STREQ(QDRTAttachmentBody::AttachmentNameOf(found.GetRTObjectBody()).GetBuf(), "a.txt");

    // The "a.txt" icon from the search before; a handle cleared by the failed search would no
    // longer match it.
    const QDRTObjectBody* held = found.GetRTObjectBody();
    EXPECT_EQ(Top()->GetAttachment(QDString("c.txt"), &found), QDWARN_NOT_FOUND);
    EXPECT_EQ(found.GetRTObjectBody(), held) << "no match leaves the handle as it was";
    EXPECT_EQ(Top()->GetAttachment(QDString(""), &found), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Top()->GetAttachment(QDString("a.txt"), nullptr), QDERR_INVALID_PARAMETER);
}

TEST_F(RichTextExtractTest, TheStylesAtACursorAreThoseOfItsParagraphAndRun)
{
    Load(TwoStyles());
    // First and last character of the first paragraph, then one position in each paragraph of
    // definition 2. Child 9 has a reference of its own but shares the definition of child 6, so
    // both give 720.
    struct Case {
        int child;
        DWORD offset;
        WORD margin;
    } cases[] = {{2, 1, 0}, {2, 5, 0}, {6, 1, 720}, {9, 5, 720}};
    for (const Case& c : cases) {
        SCOPED_TRACE("child " + std::to_string(c.child));
        QDRTCursor cursor = At(c.child, c.offset);
        QDParagraphStyle style;
        ASSERT_EQ(cursor.GetParagraphStyle(&style), 0u);
        CDPABDEFINITION record{};
        ASSERT_EQ(style.GetCDPABDefinition(&record), 0u);
        EXPECT_EQ(record.LeftMargin, c.margin);
        QDParagraphStyle viaContainer;
        ASSERT_EQ(Top()->GetParagraphStyle(cursor, &viaContainer), 0u);
        ASSERT_EQ(viaContainer.GetCDPABDefinition(&record), 0u);
        EXPECT_EQ(record.LeftMargin, c.margin);
        QDFontStyle font, runFont;
        ASSERT_EQ(Top()->GetFontStyle(cursor, &font), 0u);
        ASSERT_EQ(static_cast<QDStylizedTextBody*>(Child(c.child).GetRTObjectBody())->GetFontStyle(&runFont), 0u);
        EXPECT_EQ(font.GetFontID(), runFont.GetFontID());
        // Compares two truth values: children 2 and 6 must have the default font and child 9,
        // loaded with a font id of its own, must not.
        EXPECT_EQ(font.GetFontID() == QDFONTID_DEFAULT, c.child != 9);
    }
    EXPECT_EQ(Top()->GetParagraphStyle(At(2, 1), nullptr), QDERR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace qdtest
