/*
 * rtappend_test.cpp: text appended to rich text, with and without line feeds turned into
 * paragraphs, through the item's handle and its top container; what a handle without a body
 * answers; and the item's plain text around paragraph marks.
 */
#include <string>
#include <vector>

#include "qdrtattach.h"
#include "rtedit.h"

namespace qdtest {
namespace {

using RichTextAppendTest = RichTextEditTest;

/* Every paragraph mark of the tree is followed by the reference that names its definition. */
void ExpectMarksWithReferences(const QDRTBaseContainerBody* top, size_t marks, const char* what)
{
    size_t seen = 0;
    QDRTObject child;
    top->GetFirstChild(&child);
    while (!child.IsNull()) {
        QDRTObject next;
        child.GetRTObjectBody()->GetNextSibling(&next);
        if (child.IsType(QDRTTYPE_NEW_PARAGRAPH)) {
            ++seen;
            EXPECT_TRUE(!next.IsNull() && next.IsType(QDRTTYPE_PAB_REFERENCE)) << what << ": mark " << seen;
        }
        child = next;
    }
    EXPECT_EQ(seen, marks) << what;
}

TEST_F(RichTextAppendTest, AHandleWithoutABodyAnswersAsItsRulesSay)
{
    NOTEID stored = SavedComposite({{"Body", Records().Icon("a.txt").Text("x").HotspotEnd().bytes}});
    QDNote opened = Opened(stored);
    QDRichText field(Field(opened, "Body"));
    QDRTAttachment icon;
    ASSERT_EQ(field.GetAttachment(QDString("a.txt"), &icon), 0u);
    ASSERT_FALSE(icon.IsNull());

    QDRichText empty;
    EXPECT_EQ(empty.GetAttachment(QDString("a.txt"), &icon), QDWARN_NOT_FOUND);
    EXPECT_TRUE(icon.IsNull()) << "the result handle is emptied";
    EXPECT_EQ(empty.GetAttachment(QDString("a.txt"), nullptr), QDWARN_NOT_FOUND);

    EXPECT_EQ(empty.Append(QDString("x"), 0, nullptr), QDERR_WRONG_SITUATION) << "no note";
    EXPECT_TRUE(empty.IsNull());

    QDRichText valued;
    EXPECT_EQ(valued.SetValue(QDString("one\ntwo"), 1), 0u) << "a new body takes the text";
    ASSERT_FALSE(valued.IsNull());
    EXPECT_EQ(Text(valued.GetText()), "one\ntwo");
    ExpectMarksWithReferences(valued.GetRichTextBody()->GetRTContainer()->GetRTBaseContainerBody(), 1, "SetValue");

    QDRichText made;
    ASSERT_EQ(made.Append(QDString("x"), 0, opened.GetNoteBody()), 0u);
    EXPECT_EQ(made.Append(QDString("y"), 0, opened.GetNoteBody()), QDERR_INAPPROPRIATE_FUNCTION)
        << "the handle has its body already";
    EXPECT_EQ(Text(made.GetText()), "x");
}

TEST_F(RichTextAppendTest, LineFeedsStartParagraphsOnlyWithTheFlag)
{
    const struct {
        const char* what;
        const char* text;
        int flag;
        size_t marks;
    } cases[] = {
        {"lines", "one\ntwo\n\nfour", 1, 3},
        {"a break first", "\nafter", 1, 1},
        {"a break last", "before\n", 1, 1},
        {"no break", "plain", 1, 0},
        {"breaks kept in the run", "one\ntwo", 0, 0},
    };
    for (const auto& c : cases) {
        QDRichText text;
        ASSERT_EQ(text.Append(QDString(c.text), c.flag), 0u) << c.what;
        EXPECT_EQ(Text(text.GetText()), c.text) << c.what;
        ExpectMarksWithReferences(text.GetRichTextBody()->GetRTContainer()->GetRTBaseContainerBody(), c.marks,
                                  c.what);

        // The paragraphs are stored with the item.
        QDNote fresh = Opened(SavedComposite({}));
        QDRichText item;
        ASSERT_EQ(fresh.CreateItem(QDString("Body"), text, 0, QDITEMOPTION_REPLACE, &item), 0u) << c.what;
        QDNote again = SaveAndReopen(fresh);
        QDRichTextBody* reloaded = Field(again, "Body");
        ASSERT_NE(reloaded, nullptr) << c.what;
        QDString read;
        ASSERT_EQ(reloaded->GetText(&read), 0u) << c.what;
        EXPECT_EQ(Text(read), c.text) << c.what;
        ExpectMarksWithReferences(reloaded->GetRTContainer()->GetRTBaseContainerBody(), c.marks, c.what);
    }
}

/* The top container of a stored field that ends in a run takes lines at its end. */
TEST_F(RichTextAppendTest, TheTopContainerTakesLinesAfterItsLastRun)
{
    Load(Records().Text("ab"));
    ASSERT_EQ(top.Append(QDString("x\ny\n"), 1), 0u);
    EXPECT_EQ(Describe(Top()), "[abx] | r1 [y] | r1 []");
    ExpectMarksWithReferences(Top(), 2, "after a run");
    SaveAndReload();
    QDString text;
    ASSERT_EQ(body->GetText(&text), 0u);
    EXPECT_EQ(Text(text), "abx\ny\n");
    ExpectMarksWithReferences(Top(), 2, "stored");
}

/* Every paragraph mark is a line feed of the item's text, also one with no text before it. */
TEST_F(RichTextAppendTest, EveryParagraphMarkIsALineFeedOfTheText)
{
    const struct {
        const char* what;
        Records records;
        std::string text;
    } cases[] = {
        {"a mark first", Records().Paragraph().Text("a"), "\na"},
        {"two marks first", Records().Paragraph().Paragraph().Text("b"), "\n\nb"},
        {"a mark between runs", Records().Text("a").Paragraph().Text("b"), "a\nb"},
        {"a mark alone", Records().Paragraph(), "\n"},
    };
    for (const auto& c : cases) {
        QDNote opened = Opened(SavedComposite({{"Body", c.records.bytes}}));
        QDRichTextBody* field = Field(opened, "Body");
        ASSERT_NE(field, nullptr) << c.what;
        QDString text;
        ASSERT_EQ(field->GetText(&text), 0u) << c.what;
        EXPECT_EQ(Text(text), c.text) << c.what;
    }
}

}  // namespace
}  // namespace qdtest
