/*
 * rtcursor_test.cpp: cursors walking trees of text runs, paragraph marks and elements: the gaps a
 * step visits, the two forms of one gap, comparison, several steps, the distance between two
 * cursors, and cursors that lost their place.
 */
#include <cstdlib>
#include <functional>
#include <vector>

#include "rttree.h"

namespace qdtest {
namespace {

class CursorTest : public RichTextTreeTest {
protected:
    /* A top container holding, for each part: "|" a paragraph mark, "@" an attachment, anything
     * else a text run with that text (an empty run for ""). */
    QDRTContainer Build(const std::vector<std::string>& parts)
    {
        QDRTContainer top = Tree();
        for (const std::string& part : parts) {
            QDRTObject object;
            if (part == "|") {
                object = new QDRTObjectBody(SIG_CDPARAGRAPH & 0xFF);
                object.GetRTObjectBody()->SetRTType(QDRTTYPE_NEW_PARAGRAPH);
            } else if (part == "@") {
                object = new QDRTElementBody(0xFFA9);
                object.GetRTObjectBody()->SetRTType(QDRTTYPE_ATTACHMENT);
            } else {
                object = QDStylizedText(QDString(part.c_str()));
            }
            EXPECT_EQ(top.GetRTBaseContainerBody()->AppendChild(&object), 0u);
            objects.push_back(object);
        }
        return top;
    }
    QDStylizedTextBody* Run(size_t part) const
    {
        return static_cast<QDStylizedTextBody*>(objects[part].GetRTObjectBody());
    }
    /* Before (after 0) or after character `offset` of the run that is part `part`. */
    QDRTCursor At(size_t part, DWORD offset, int after) const
    {
        QDRTCursor cursor;
        EXPECT_EQ(cursor.Assign(Run(part), offset, after), 0u);
        return cursor;
    }
    QDRTCursor AtElement(size_t part, int after) const
    {
        QDRTCursor cursor;
        cursor = new QDRTCursorBody(objects[part], after);
        return cursor;
    }

    std::vector<QDRTObject> objects;
};

TEST_F(CursorTest, StepsVisitEveryGapOnceAndStopAtTheEnds)
{
    struct Case {
        const char* name;
        std::vector<std::string> parts;
        /* The gaps from the start, as (part, character, after). */
        std::vector<std::tuple<size_t, DWORD, int>> gaps;
    };
    const Case cases[] = {
        {"one run", {"abc"}, {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 3, 1}}},
        {"two paragraphs", {"ab", "|", "cd"}, {{0, 1, 0}, {0, 2, 0}, {0, 2, 1}, {2, 1, 0}, {2, 2, 0}, {2, 2, 1}}},
        {"two runs of one paragraph", {"a", "b"}, {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}}},
        {"an empty run before text", {"", "x"}, {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}}},
        {"only an empty run", {""}, {{0, 1, 0}}},
        {"text after an empty paragraph", {"", "|", "x"}, {{0, 1, 0}, {2, 1, 0}, {2, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        objects.clear();
        QDRTContainer top = Build(c.parts);
        std::vector<QDRTCursor> gaps;
        for (auto [part, offset, after] : c.gaps)
            gaps.push_back(At(part, offset, after));

        QDRTCursor cursor = gaps.front();
        EXPECT_TRUE(cursor.IsAtStart());
        for (size_t i = 0; i < gaps.size(); ++i) {
            EXPECT_TRUE(cursor == gaps[i]) << "forward " << i;
            EXPECT_EQ(cursor.IsAtEnd(), i + 1 == gaps.size()) << i;
            EXPECT_EQ(cursor - gaps.front(), (LONG)i);
            EXPECT_EQ(gaps.front() - cursor, -(LONG)i);
            if (i + 1 < gaps.size()) {
                EXPECT_TRUE(cursor < gaps[i + 1]) << i;
                EXPECT_FALSE(gaps[i + 1] <= cursor) << i;
            }
            ++cursor;
        }
        EXPECT_TRUE(cursor == gaps.back()) << "a step at the end changes nothing";
        for (size_t i = gaps.size(); i-- > 0;) {
            EXPECT_TRUE(cursor == gaps[i]) << "back " << i;
            --cursor;
        }
        EXPECT_TRUE(cursor == gaps.front()) << "a step at the start changes nothing";
        EXPECT_TRUE(cursor.IsAtStart());
    }
}

TEST_F(CursorTest, OneGapHasOneFormUnlessAParagraphOrContainerSeparatesIt)
{
    QDRTContainer top = Build({"ab", "|", "cd"});
    QDRTCursor afterA = At(0, 1, 1), beforeB = At(0, 2, 0);
    EXPECT_TRUE(afterA == beforeB);
    EXPECT_EQ(afterA.GetOffset(), 2u);
    EXPECT_EQ(beforeB.GetOffset(), 2u);

    QDRTCursor afterB = At(0, 2, 1), beforeC = At(2, 1, 0);
    EXPECT_TRUE(afterB != beforeC);
    EXPECT_TRUE(afterB < beforeC);
    EXPECT_TRUE(beforeC > afterB);
    EXPECT_EQ(afterB.GetOffset(), 3u) << "after the last character: the count plus one";
    EXPECT_EQ(beforeC - afterB, 1);

    // Runs of one paragraph join: after the last character of one is before the next.
    objects.clear();
    QDRTContainer other = Build({"a", "b"});
    EXPECT_TRUE(At(0, 1, 1) == At(1, 1, 0));
}

TEST_F(CursorTest, AnAttachmentIsPassedInOneStep)
{
    QDRTContainer top = Build({"@", "|", "x"});
    QDRTCursor cursor = AtElement(0, 0);
    EXPECT_TRUE(cursor.IsAtStart());
    ++cursor;
    EXPECT_TRUE(cursor == At(2, 1, 0)) << "from before the attachment straight to before x";
    --cursor;
    EXPECT_TRUE(cursor == AtElement(0, 1)) << "back over the paragraph end: after the attachment";
    EXPECT_EQ(cursor.GetOffset(), 0u);
    --cursor;
    EXPECT_TRUE(cursor == AtElement(0, 0));
}

TEST_F(CursorTest, SeveralStepsStopAtTheEndsAndReturnNewCursors)
{
    QDRTContainer top = Build({"abc", "|", "de"});
    QDRTCursor start = At(0, 1, 0);
    QDRTCursor same = start + 0;
    EXPECT_TRUE(same == start);
    QDRTCursor two = start + 2;
    EXPECT_TRUE(two == At(0, 3, 0));
    EXPECT_TRUE(start == At(0, 1, 0)) << "the cursor added to stays";
    QDRTCursor nearEnd = At(2, 1, 0);  // two steps before the end
    QDRTCursor end = nearEnd + 5;
    EXPECT_TRUE(end.IsAtEnd());
    EXPECT_TRUE(end == At(2, 2, 1));
    QDRTCursor back = end - 100;
    EXPECT_TRUE(back == start);

    QDRTCursor moved = start;
    (moved += 3) -= 1;
    EXPECT_TRUE(moved == At(0, 3, 0));
    QDRTCursor& self = moved++;
    EXPECT_EQ(&self, &moved) << "the postfix forms return the moved cursor itself";
    EXPECT_TRUE(moved == At(0, 3, 1));
    EXPECT_EQ(end - start, 6);
}

TEST_F(CursorTest, TheDistanceEndsWhereStepsCannotReachTheOtherCursor)
{
    // A cursor in another tree, and a gap that forward steps pass over (after an attachment that
    // ends a paragraph), are never reached: the count must still end.
    QDRTContainer top = Build({"ab"});
    std::vector<QDRTObject> first = objects;
    objects.clear();
    QDRTContainer other = Build({"@", "|", "x"});
    QDRTCursor here = QDRTCursor();
    ASSERT_EQ(here.Assign(static_cast<QDStylizedTextBody*>(first[0].GetRTObjectBody()), 1, 0), 0u);
    QDRTCursor there = At(2, 1, 0);
    EXPECT_LE(std::labs(here - there), 2) << "no more than the steps to an end of its own tree";
    EXPECT_LE(std::labs(there - here), 3);

    QDRTCursor beforeAttachment = AtElement(0, 0), afterAttachment = AtElement(0, 1);
    EXPECT_TRUE(beforeAttachment < afterAttachment);
    EXPECT_EQ(afterAttachment - beforeAttachment, 1);
    EXPECT_EQ(beforeAttachment - afterAttachment, -2) << "passes over it to the end";
}

TEST_F(CursorTest, CopiesOwnTheirPlace)
{
    QDRTContainer top = Build({"abc"});
    QDRTCursor a = At(0, 1, 0);
    QDRTCursor b(a);
    ++b;
    EXPECT_EQ(a.GetOffset(), 1u) << "moving a copy never moves the original";
    QDRTCursor c;
    c = b;
    ++c;
    EXPECT_EQ(b.GetOffset(), 2u);
    EXPECT_EQ(c.GetOffset(), 3u);
    EXPECT_EQ(c.Copy(c), QDERR_INVALID_PARAMETER);
    QDRTCursor& same = (c = c);
    EXPECT_EQ(&same, &c);
    EXPECT_EQ(c.GetOffset(), 3u);
    EXPECT_EQ(a.Copy(QDRTCursor()), QDERR_NO_BODY);
    EXPECT_EQ(a.GetOffset(), 1u);
    ASSERT_EQ(a.Copy(c), 0u);
    EXPECT_TRUE(a == c);
}

/* An element hands out a cursor standing before itself; a handle on one character of a run, a
 * cursor before that character. Whatever the caller's cursor held before is replaced. */
TEST_F(CursorTest, AnElementGivesACursorBeforeItself)
{
    QDRTContainer top = Build({"abc", "@", "de"});
    struct Case {
        const char* name;
        QDRTElement element;
        QDRTCursor expected;
    };
    const Case cases[] = {
        {"a character in the middle of a run", QDRTElement(QDRTObject(Run(0), 2)), At(0, 2, 0)},
        {"the last character of a run", QDRTElement(QDRTObject(Run(2), 2)), At(2, 2, 0)},
        {"an element body", QDRTElement(objects[1]), AtElement(1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDRTCursor cursor = At(2, 1, 1);
        ASSERT_EQ(c.element.GetCursor(&cursor), 0u);
        EXPECT_TRUE(cursor == c.expected);
        EXPECT_FALSE(cursor.IsAfter());
        QDRTCursor fresh;
        ASSERT_EQ(c.element.GetCursor(&fresh), 0u) << "a cursor without a body gets one";
        EXPECT_TRUE(fresh == c.expected);
        EXPECT_EQ(c.element.GetCursor(nullptr), QDERR_INVALID_PARAMETER);
    }
    auto* body = static_cast<QDRTElementBody*>(objects[1].GetRTObjectBody());
    QDRTCursor direct;
    ASSERT_EQ(body->GetCursor(&direct), 0u);
    EXPECT_TRUE(direct == AtElement(1, 0));
    EXPECT_EQ(body->GetCursor(nullptr), QDERR_INVALID_PARAMETER);
    QDRTCursor untouched;
    EXPECT_EQ(Thrown([&] { return QDRTElement().GetCursor(&untouched); }), QDERR_NO_BODY);
    EXPECT_TRUE(untouched.IsNull());
}

TEST_F(CursorTest, ACursorThatLostItsPlaceRefusesToMove)
{
    QDRTContainer top = Build({"ab", "|", "cd"});
    QDRTCursor lost = At(2, 2, 0);
    QDRTCursor kept = At(0, 1, 0);
    ASSERT_EQ(objects[2].RemoveThis(1), 0u);
    ASSERT_EQ(objects[2].GetRTObjectBody()->Close(), 0u);
    EXPECT_FALSE(lost.IsValid());
    EXPECT_EQ(Thrown([&] { ++lost; }), QDERR_RICH_TEXT_CURSOR_INVALID);
    EXPECT_EQ(Thrown([&] { --lost; }), QDERR_RICH_TEXT_CURSOR_INVALID);
    EXPECT_EQ(Thrown([&] { lost += 1; }), QDERR_RICH_TEXT_CURSOR_INVALID);
    EXPECT_EQ(Thrown([&] { (void)(lost == kept); }), QDERR_RICH_TEXT_CURSOR_INVALID);
    EXPECT_EQ(Thrown([&] { (void)(kept - lost); }), QDERR_RICH_TEXT_CURSOR_INVALID);
    EXPECT_EQ(Thrown([&] { (void)lost.GetOffset(); }), 0u);
    EXPECT_TRUE(kept + 10 == At(0, 2, 1)) << "the rest of the tree still walks";

    QDRTCursor none;
    EXPECT_FALSE(none.IsValid());
    struct Case {
        const char* name;
        std::function<void()> call;
        QDRESULT status;
    };
    const Case cases[] = {
        {"++", [&] { ++none; }, QDERR_NO_BODY},
        {"--", [&] { --none; }, QDERR_NO_BODY},
        {"GetOffset", [&] { (void)none.GetOffset(); }, QDERR_NO_BODY},
        {"==", [&] { (void)(none == kept); }, QDERR_NO_BODY},
        {"IsAtStart", [&] { (void)none.IsAtStart(); }, QDERR_RICH_TEXT_CURSOR_INVALID},
        {"IsAtEnd", [&] { (void)none.IsAtEnd(); }, QDERR_RICH_TEXT_CURSOR_INVALID},
        {"+", [&] { (void)(none + 1); }, QDERR_RICH_TEXT_CURSOR_INVALID},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Thrown([&] { c.call(); }), c.status) << c.name;
    }
}

}  // namespace
}  // namespace qdtest
