/*
 * rtstyle_test.cpp: paragraph records found by id, and paragraph definitions set on the paragraphs
 * of a range, reusing an equal definition only where no other paragraph changes with it.
 */
#include <string>

#include "rtedit.h"

namespace qdtest {
namespace {

using RichTextStyleTest = RichTextEditTest;

CDPABDEFINITION Margin(WORD left)
{
    CDPABDEFINITION definition{};
    definition.LeftMargin = left;
    return definition;
}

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
                QDRTObject forward;
                ASSERT_EQ(Top()->FindNextPAB(Child(0), c.type, c.id, forward, c.source), 0u);
                EXPECT_EQ(forward.GetRTObjectBody(), Child(c.found).GetRTObjectBody());
            }
        }
    }
    QDRTObject out;
    EXPECT_EQ(Top()->FindNextPAB(Child(0), QDRTTYPE_STYLIZED_TEXT, 1, out, 0), QDERR_INVALID_PARAMETER);
}

TEST_F(RichTextStyleTest, AParagraphGetsANewDefinitionOrReusesItsEqual)
{
    Load(Records().Raw(DefRecord(1)).Raw(RefRecord(1)).Text("one").Paragraph().Raw(RefRecord(1)).Text("two")
             .Paragraph().Raw(RefRecord(1)).Text("three"));
    QDRTCursor two = At(5, 2);
    ASSERT_EQ(Top()->SetParagraphStyle(two, Margin(720)), 0u);
    EXPECT_EQ(Tree(), "d1 r1 [one] | d2 r2 [two] | r1 [three]");
    ASSERT_EQ(Top()->SetParagraphStyle(two, Margin(720)), 0u);
    EXPECT_EQ(Tree(), "d1 r1 [one] | d2 r2 [two] | r1 [three]") << "the second time the definition is found";
    SaveAndReload();
    CDPABDEFINITION in{};
    ASSERT_EQ(Top()->GetParagraphDefinition(Child(6), &in), 0u);
    EXPECT_EQ(in.LeftMargin, 720u);
    ASSERT_EQ(Top()->GetParagraphDefinition(Child(9), &in), 0u);
    EXPECT_EQ(in.LeftMargin, 0u);

    // A range over two paragraphs, back to the first definition, which lies before both.
    QDRTCursor start = At(6, 1), end = At(9, 3, 1);
    ASSERT_EQ(Top()->SetParagraphStyle(start, end, Margin(0)), 0u);
    EXPECT_EQ(Tree(), "d1 r1 [one] | d2 r1 [two] | r1 [three]");
}

TEST_F(RichTextStyleTest, AnEqualDefinitionElsewhereIsNotMovedUnderOtherParagraphs)
{
    // Paragraph two uses id 1 too, but resolves to the later definition of that id.
    Load(Records().Raw(DefRecord(1)).Raw(RefRecord(1)).Text("one").Paragraph().Raw(DefRecord(1, 720))
             .Raw(RefRecord(1)).Text("two").Paragraph().Raw(DefRecord(5, 360)).Raw(RefRecord(5)).Text("three"));
    ASSERT_EQ(Top()->SetParagraphStyle(At(2, 1), Margin(360)), 0u);
    EXPECT_EQ(Tree(), "d1 d6 r6 [one] | d1 r1 [two] | d5 r5 [three]");
    CDPABDEFINITION in{};
    ASSERT_EQ(Top()->GetParagraphDefinition(Child(7), &in), 0u);
    EXPECT_EQ(in.LeftMargin, 720u) << "paragraph two keeps its style";
}

TEST_F(RichTextStyleTest, SettingAStyleRefusesBeforeAnythingChanges)
{
    Load(Records().Text("no reference"));
    EXPECT_EQ(Top()->SetParagraphStyle(At(0, 2), Margin(1)), QDERR_RICH_TEXT_OBJECT_NOT);
    EXPECT_EQ(Tree(), "[no reference]");

    Load(Records().Raw(RefRecord(1)).Text("ab").Paragraph().Raw(RefRecord(1)).Text("cd"));
    EXPECT_EQ(Top()->SetParagraphStyle(At(4, 1), At(1, 1), Margin(1)), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Top()->SetParagraphStyle(QDRTCursor(), Margin(1)), QDERR_INVALID_PARAMETER);

    // Every paragraph id is taken: no new definition can be numbered.
    Load(Records().Raw(DefRecord(0xFFFF)).Raw(RefRecord(0xFFFF)).Text("ab"));
    EXPECT_EQ(Top()->SetParagraphStyle(At(2, 1), Margin(1)), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(Tree(), "d65535 r65535 [ab]");
}

}  // namespace
}  // namespace qdtest
