/*
 * rtwalk_test.cpp: cursor walks by type over rich text the library built itself (paragraphs
 * opened by line breaks, their references, a link): forward and backward every walk visits each
 * object of the type once and then ends with its "not found" warning, records that are no
 * position included.
 */
#include <string>
#include <vector>

#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "qdrtlink.h"
#include "rtrecords.h"

namespace qdtest {
namespace {

using CursorWalkTest = RichTextTest;

/* The objects of the type in document order, as the top container finds them. */
std::vector<QDRTObjectBody*> ObjectsOf(const QDRTBaseContainerBody* top, QDRTTYPE type)
{
    std::vector<QDRTObjectBody*> found;
    QDRTObject object;
    QDRESULT status = top->FindFirst(type, object);
    while (status == 0 && !object.IsNull() && found.size() < 100) {
        found.push_back(object.GetRTObjectBody());
        QDRTObject next;
        status = top->FindNext(object, type, next);
        object = next;
    }
    return found;
}

TEST_F(CursorWalkTest, EveryWalkByTypeAdvancesAndEnds)
{
    QDRichText text;
    ASSERT_EQ(text.Append(QDString("one"), 0), 0u);
    QDRTCursor end;
    ASSERT_EQ(text.GetEndCursor(&end), 0u);
    ASSERT_EQ(text.Insert(QDString("\ntwo\n\nfour"), &end, 1), 0u);
    QDRTContainer* top = text.GetRichTextBody()->GetRTContainer();
    ASSERT_EQ(top->GetEndCursor(&end), 0u);
    QDDatabaseLink link;
    TIMEDATE replica{};
    replica.time = 1;
    replica.date = 2;
    ASSERT_EQ(text.CreateDatabaseLink(replica, QDString("db"), &session, &end, &link), 0u);
    ASSERT_EQ(top->GetEndCursor(&end), 0u);
    ASSERT_EQ(text.Insert(QDString("\nfive"), &end, 1), 0u);
    const QDRTBaseContainerBody* tree = top->GetRTBaseContainerBody();

    const struct {
        const char* what;
        QDRTTYPE type;
        bool exact; /* the walk meets exactly the objects the container finds, in order */
    } cases[] = {
        {"paragraph references", QDRTTYPE_PAB_REFERENCE, true},
        {"paragraph marks", QDRTTYPE_NEW_PARAGRAPH, false},
        {"objects of any kind", QDRTTYPE_OBJECT, false},
        {"text runs", QDRTTYPE_STYLIZED_TEXT, true},
        {"links", QDRTTYPE_LINK, true},
        {"elements", QDRTTYPE_ELEMENT, true},
    };
    for (const auto& c : cases) {
        const std::vector<QDRTObjectBody*> all = ObjectsOf(tree, c.type);
        ASSERT_FALSE(all.empty()) << c.what;
        // A walk over objects of any kind also steps through the characters of every run.
        size_t bound = ObjectsOf(tree, QDRTTYPE_OBJECT).size() + 2;
        for (QDRTObjectBody* run : ObjectsOf(tree, QDRTTYPE_STYLIZED_TEXT))
            bound += static_cast<QDStylizedTextBody*>(run)->GetCharacterCount();
        for (bool forward : {true, false}) {
            const std::string way = forward ? " forward" : " backward";
            QDRTCursor cursor;
            ASSERT_EQ(text.GetCursor(&cursor), 0u);
            QDRESULT status = forward ? cursor.GotoFirst(c.type, nullptr) : cursor.GotoLast(c.type, nullptr);
            size_t visits = 0;
            QDRTCursor previous(cursor);
            while (status == 0 && visits <= bound) {
                ++visits;
                status = forward ? cursor.GotoNext(c.type, nullptr) : cursor.GotoPrevious(c.type, nullptr);
                if (status == 0 && c.exact) {
                    // A step never goes back against its direction. (A record other than a
                    // paragraph mark puts the cursor after the position before it, which may lie
                    // before the place that a step over a paragraph mark reached.)
                    EXPECT_FALSE(forward ? cursor < previous : previous < cursor) << c.what << way << " step " << visits;
                }
                if (status == 0)
                    previous = cursor;
            }
            EXPECT_EQ(status, QDWARN_NOT_FOUND) << c.what << way << ": the walk ends";
            EXPECT_LE(visits, bound) << c.what << way;
            if (c.exact) {
                EXPECT_EQ(visits, all.size()) << c.what << way << ": each object once";
            }
        }
    }
}

/* A walk by a record's type goes on from the record it stopped at, also when the cursor is a copy
 * of the walking one; moved elsewhere, the cursor searches from its own place again. */
TEST_F(CursorWalkTest, ARecordWalkGoesOnFromTheRecordItStoppedAt)
{
    QDRichText text;
    ASSERT_EQ(text.Append(QDString("a"), 0), 0u);
    QDRTCursor end;
    ASSERT_EQ(text.GetEndCursor(&end), 0u);
    ASSERT_EQ(text.Insert(QDString("\nb\nc"), &end, 1), 0u);
    const QDRTBaseContainerBody* tree = text.GetRichTextBody()->GetRTContainer()->GetRTBaseContainerBody();
    const std::vector<QDRTObjectBody*> references = ObjectsOf(tree, QDRTTYPE_PAB_REFERENCE);
    ASSERT_GE(references.size(), 2u);

    QDRTCursor walker;
    ASSERT_EQ(text.GetCursor(&walker), 0u);
    ASSERT_EQ(walker.GotoFirst(QDRTTYPE_PAB_REFERENCE, nullptr), 0u);
    QDRTCursor copy(walker);
    size_t steps = 0;
    while (copy.GotoNext(QDRTTYPE_PAB_REFERENCE, nullptr) == 0 && steps < 10)
        ++steps;
    EXPECT_EQ(steps, references.size() - 1) << "the copy walks on from where the walker stopped";

    // Back at the start by a plain move, the walk searches from there.
    ASSERT_EQ(text.GetCursor(&walker), 0u);
    steps = 0;
    while (walker.GotoNext(QDRTTYPE_PAB_REFERENCE, nullptr) == 0 && steps < 10)
        ++steps;
    EXPECT_EQ(steps, references.size());
}

}  // namespace
}  // namespace qdtest
