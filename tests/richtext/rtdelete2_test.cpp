/*
 * rtdelete2_test.cpp: deleting the rich text between two cursors or a count of positions after
 * one, in a saved note: what stays of the paragraphs, where the cursors end, the definitions that
 * later paragraphs still need, the link entries of the range, and subform references by name.
 */
#include "qdlinks.h"
#include "qdrtlink.h"
#include "rtedit.h"

namespace qdtest {
namespace {

class RangeDeleteTest : public RichTextEditTest {
protected:
    DWORD TableCount() const
    {
        QDLinks links;
        return body->GetLinkArray(&links) == 0 ? links.GetCount() : 0;
    }
};

TEST_F(RangeDeleteTest, TheRangeGoesAndBothCursorsStandWhereItWas)
{
    struct Case {
        const char* name;
        Records records;
        int startRun;
        DWORD startChar;
        int endRun;
        DWORD endChar;
        const char* tree;
        const char* cursor;
    };
    const Case cases[] = {
        {"inside one run", Records().Raw(RefRecord(1)).Text("hello world"), 1, 1, 1, 6, "r1 [world]", "[world]@1"},
        {"across runs", Records().Raw(RefRecord(1)).Text("abc").Text("def"), 1, 2, 2, 2, "r1 [a] [f]", "[f]@1"},
        {"the whole text of a paragraph",
         Records().Raw(RefRecord(1)).Text("one").Paragraph().Raw(RefRecord(1)).Text("two"), 1, 1, 1, 3,
         "r1 [] | r1 [two]", "[]@1"},
        {"into the next paragraph",
         Records().Raw(RefRecord(1)).Text("one").Paragraph().Raw(RefRecord(1)).Text("two"), 1, 2, 4, 1,
         "r1 [o] [wo]", "[wo]@1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.records);
        QDRTCursor start = At(c.startRun, c.startChar);
        QDRTCursor end = At(c.endRun, c.endChar, 1);
        ASSERT_EQ(top.Delete(&start, &end), 0u);
        EXPECT_EQ(Squeezed(Tree()), Squeezed(c.tree));
        EXPECT_EQ(Where(start), c.cursor);
        EXPECT_TRUE(start == end) << "both cursors stand at one place";
        std::string text = PlainText();
        SaveAndReload();
        EXPECT_EQ(PlainText(), text) << "the stored records parse to what was left";
    }
}

TEST_F(RangeDeleteTest, EverythingGoneLeavesOneEmptyParagraphWithANewId)
{
    // Nothing stands before the first run: the whole item goes.
    Load(Records().Text("one").Paragraph().Raw(RefRecord(1)).Text("two"));
    QDRTCursor start = At(0, 1);
    QDRTCursor end = At(3, 3, 1);
    ASSERT_EQ(Top()->Delete(&start, &end), 0u);
    EXPECT_EQ(Tree(), "r2 []") << "a reference with an id above those read, and an empty run";
    EXPECT_EQ(Where(start), "[]@1");
    EXPECT_TRUE(start == end);
    SaveAndReload();
    EXPECT_EQ(Tree(), "r2 []");

    // A paragraph reference before the range stays, and its paragraph keeps an empty run.
    Load(Records().Raw(RefRecord(1)).Text("one").Paragraph().Raw(RefRecord(1)).Text("two"));
    start = At(1, 1);
    end = At(4, 3, 1);
    ASSERT_EQ(Top()->Delete(&start, &end), 0u);
    EXPECT_EQ(Tree(), "r1 []");
    EXPECT_TRUE(start == end);
}

TEST_F(RangeDeleteTest, ACountOfPositionsIsCheckedAgainstWhatIsLeft)
{
    Load(Records().Raw(RefRecord(1)).Text("abcdef"));
    QDRTCursor cursor = At(1, 2);
    DWORD tooMany = 6, none = 0, three = 3;
    EXPECT_EQ(Top()->Delete(&cursor, tooMany), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(PlainText(), "abcdef") << "a refused count changes nothing";
    EXPECT_EQ(Top()->Delete(&cursor, none), QDERR_SELECTION_RICH_TEXT_INVALID);
    ASSERT_EQ(top.Delete(&cursor, three), 0u);
    EXPECT_EQ(PlainText(), "aef");
    DWORD rest = 2;
    ASSERT_EQ(Top()->Delete(&cursor, rest), 0u) << "exactly the positions left";
    EXPECT_EQ(PlainText(), "a");
}

TEST_F(RangeDeleteTest, CursorsAndHandlesThatCannotDeleteAreRefused)
{
    Load(Records().Raw(RefRecord(1)).Text("abc"));
    QDRTContainer other(new QDRTContainerBody(0));
    ASSERT_EQ(other.Append(QDString("elsewhere"), 0), 0u);
    QDRTCursor foreign;
    ASSERT_EQ(other.GetCursor(&foreign), 0u);
    QDRTCursor mine = At(1, 1);
    DWORD one = 1;
    EXPECT_EQ(Top()->Delete(&foreign, one), QDERR_RICH_TEXT_CURSOR_INVALID);
    EXPECT_EQ(Top()->Delete(&mine, &foreign), QDERR_RICH_TEXT_CURSOR_INVALID);
    EXPECT_EQ(Top()->Delete(static_cast<QDRTCursor*>(nullptr), one), QDERR_RICH_TEXT_CURSOR_INVALID);
    QDRTCursor end = At(1, 1);
    EXPECT_EQ(Top()->Delete(&end, &mine), QDERR_SELECTION_RICH_TEXT_INVALID) << "two equal cursors select nothing";

    QDRTContainer empty;
    EXPECT_EQ(empty.Delete(&mine, one), QDERR_NO_BODY);
    EXPECT_EQ(empty.Delete(&mine, &end), QDERR_NO_BODY);
    EXPECT_EQ(empty.DeleteRTSubform(QDString("x")), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] {
                  QDThrowAllErrorsScope loud;
                  empty.Delete(&mine, &end);
              }),
              QDERR_NO_BODY);
}

TEST_F(RangeDeleteTest, ADefinitionLaterParagraphsUseOutlivesTheRange)
{
    // 0 d2, 1 r2, 2 [a], 3 |, 4 d1, 5 r1, 6 [bc], 7 |, 8 r1, 9 [d]
    Load(Records()
             .Raw(DefRecord(2))
             .Raw(RefRecord(2))
             .Text("a")
             .Paragraph()
             .Raw(DefRecord(1, 720))
             .Raw(RefRecord(1))
             .Text("bc")
             .Paragraph()
             .Raw(RefRecord(1))
             .Text("d"));
    QDRTCursor start = At(2, 1);
    QDRTCursor end = At(6, 2, 1);
    ASSERT_EQ(Top()->Delete(&start, &end), 0u);
    SaveAndReload();
    EXPECT_EQ(PlainText(), "\nd") << Tree();
    QDRTObject last;
    ASSERT_EQ(Top()->GetLastChild(&last), 0u);
    CDPABDEFINITION in{};
    ASSERT_EQ(Top()->GetParagraphDefinition(last, &in), 0u);
    EXPECT_EQ(in.LeftMargin, 720u) << "the last paragraph keeps its own definition";
}

TEST_F(RangeDeleteTest, TheLinksOfTheRangeLeaveTheNotesTable)
{
    Load(Records().Raw(RefRecord(1)).Text("a").Link(2).Text("b").Link(5).Text("c"));
    ASSERT_EQ(TableCount(), 8u);
    QDRTCursor start = At(1, 1);
    QDRTCursor end = At(3, 1, 1);
    ASSERT_EQ(Top()->Delete(&start, &end), 0u);
    EXPECT_EQ(TableCount(), 7u);
    EXPECT_EQ(LinkIDs(), (std::vector<DWORD>{4})) << "the link behind the range follows its entry down";
    SaveAndReload();
    EXPECT_EQ(TableCount(), 7u);
    EXPECT_EQ(LinkIDs(), (std::vector<DWORD>{4}));

    // Deleting the link object itself takes its entry too.
    QDRTObject link;
    ASSERT_EQ(Top()->FindFirst(QDRTTYPE_LINK, link), 0u);
    ASSERT_EQ(top.Delete(&link), 0u);
    EXPECT_TRUE(link.IsNull());
    EXPECT_EQ(TableCount(), 6u);
    EXPECT_TRUE(LinkIDs().empty());
}

TEST_F(RangeDeleteTest, SubformReferencesGoByNameOrAlias)
{
    Load(Records()
             .Raw(RefRecord(1))
             .Text("a")
             .Hotspot(14, std::string("Address|Addr", 12) + '\0')
             .HotspotEnd()
             .Text("b"));
    QDRTObject reference;
    ASSERT_EQ(Top()->FindFirst(QDRTTYPE_SUBFORM, reference), 0u);
    {
        QDThrowAllErrorsScope loud;
        EXPECT_EQ(top.DeleteRTSubform(QDString("Missing")), QDWARN_NOT_FOUND) << "a warning, never thrown";
        EXPECT_EQ(top.DeleteFormField(QDString("Missing")), QDWARN_NOT_FOUND);
    }
    EXPECT_EQ(Top()->DeleteRTSubform(QDString("")), QDERR_NULL_STRING);
    EXPECT_EQ(Top()->DeleteFormField(QDString("")), QDERR_NULL_STRING);
    ASSERT_EQ(top.DeleteRTSubform(QDString("Addr")), 0u);
    EXPECT_NE(Top()->FindFirst(QDRTTYPE_SUBFORM, reference), 0u);
    SaveAndReload();
    EXPECT_NE(Top()->FindFirst(QDRTTYPE_SUBFORM, reference), 0u) << "its records are gone from the item";
    EXPECT_EQ(PlainText(), "ab");
}

}  // namespace
}  // namespace qdtest
