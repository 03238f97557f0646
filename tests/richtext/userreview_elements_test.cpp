/*
 * userreview_elements_test.cpp: what an application meets at the edges of the single-record
 * elements: cursors from element handles, handles made from nothing, applet file operations on a
 * handle without an applet, the end record of a formula button, and the stored lengths of the
 * structures the elements are sized by.
 */
#include <functional>
#include <string>

#include "pcmem.h"
#include "pcview.h"
#include "qdhotspt.h"
#include "qdrtapplt.h"
#include "qdrtcrsr.h"
#include "qdtext.h"
#include "rtedit.h"
#include "thrown.h"

namespace qdtest {
namespace {

class UserElementTest : public RichTextEditTest {};

/* A handle stands for a character once it is bound to one (SetRTChar, or the constructor from a
 * run and an offset); SetOffset only moves a handle that already stands for one, so a whole-run
 * handle is refused there instead of being made a character. */
TEST_F(UserElementTest, ElementCursorsStandAtTheElementOrItsCharacter)
{
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("abc"));
    QDRTObject run = First(QDRTTYPE_STYLIZED_TEXT);
    auto* text = static_cast<QDStylizedTextBody*>(run.GetRTObjectBody());
    QDRTElement at(run);
    EXPECT_EQ(Thrown([&] { at.SetOffset(2); }), QDERR_CORRUPT) << "a whole run is not moved onto a character";
    EXPECT_FALSE(at.HasOffset());

    at.SetRTChar(text, 2);
    QDRTCursor cursor;
    ASSERT_EQ(at.GetCursor(&cursor), 0u);
    QDRTObject element;
    ASSERT_EQ(cursor.GetRTElement(&element), 0u);
    EXPECT_EQ(element.GetRTObjectBody(), run.GetRTObjectBody());
    EXPECT_EQ(cursor.GetOffset(), 2u) << "at the character the handle stands for";
    EXPECT_FALSE(cursor.IsAfter());

    at.SetOffset(3);
    ASSERT_EQ(at.GetCursor(&cursor), 0u);
    EXPECT_EQ(cursor.GetOffset(), 3u) << "a character handle moves within its run";
    EXPECT_EQ(Thrown([&] { at.SetRTChar(text, 0); }), QDERR_CORRUPT);
    EXPECT_EQ(Thrown([&] { at.SetOffset(0); }), QDERR_CORRUPT);
    EXPECT_EQ(at.GetOffset(), 3u) << "offset 0 leaves the character as it was";

    EXPECT_EQ(at.GetCursor(nullptr), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Thrown([] {
                  QDRTCursor c;
                  return QDRTElement().GetCursor(&c);
              }),
              QDERR_NO_BODY);
}

/* Every element handle that stands somewhere gives a cursor there, from which steps reach the end
 * and the start; one beyond a run's last character stands nowhere and is refused. */
TEST_F(UserElementTest, ElementCursorsWalkToBothEndsOrAreRefused)
{
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("abc").Link(1).Text(""));
    QDRTObject first = First(QDRTTYPE_STYLIZED_TEXT);
    QDRTObject link = First(QDRTTYPE_LINK);
    QDRTObject last;
    ASSERT_EQ(link.GetNextSibling(&last), 0u);
    ASSERT_TRUE(last.IsType(QDRTTYPE_STYLIZED_TEXT));
    auto* abc = static_cast<QDStylizedTextBody*>(first.GetRTObjectBody());
    auto* empty = static_cast<QDStylizedTextBody*>(last.GetRTObjectBody());
    QDRTCursor start;
    ASSERT_EQ(Top()->GetCursor(&start), 0u);

    struct Case {
        const char* name;
        QDRTElement element;
        const QDRTObjectBody* body;
        DWORD offset;
        LONG fromStart;
    };
    const Case cases[] = {
        {"the first character", QDRTElement(QDRTObject(abc, 1)), abc, 1, 0},
        {"the last character", QDRTElement(QDRTObject(abc, 3)), abc, 3, 2},
        {"a whole run", QDRTElement(first), abc, 1, 0},
        {"an element that is not a run", QDRTElement(link), link.GetRTObjectBody(), 0, 3},
        {"the one position of an empty run", QDRTElement(QDRTObject(empty, 1)), empty, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDRTCursor cursor;
        ASSERT_EQ(c.element.GetCursor(&cursor), 0u);
        QDRTObject at;
        ASSERT_EQ(cursor.GetRTElement(&at), 0u);
        EXPECT_EQ(at.GetRTObjectBody(), c.body);
        EXPECT_EQ(cursor.GetOffset(), c.offset);
        EXPECT_EQ(cursor - start, c.fromStart);

        QDRTCursor forward(cursor), back(cursor);
        for (int steps = 0; !forward.IsAtEnd() && steps < 10; ++steps)
            ++forward;
        EXPECT_TRUE(forward.IsAtEnd());
        for (int steps = 0; !back.IsAtStart() && steps < 10; ++steps)
            --back;
        EXPECT_TRUE(back == start);
    }

    struct Nowhere {
        const char* name;
        QDStylizedTextBody* run;
        DWORD offset;
    } nowhere[] = {{"past the last character", abc, 4}, {"past an empty run's position", empty, 2}};
    for (const Nowhere& n : nowhere) {
        SCOPED_TRACE(n.name);
        QDRTElement element(QDRTObject(n.run, n.offset));
        QDRTCursor cursor(start);
        EXPECT_EQ(element.GetCursor(&cursor), QDERR_INVALID_PARAMETER);
        EXPECT_TRUE(cursor == start) << "the cursor stays where it was";
        QDThrowAllErrorsScope loud;
        EXPECT_EQ(Thrown([&] { return element.GetCursor(&cursor); }), QDERR_INVALID_PARAMETER);
    }

    QDRTElement paragraph(First(QDRTTYPE_NEW_PARAGRAPH));
    QDRTCursor cursor;
    EXPECT_EQ(Thrown([&] { return paragraph.GetCursor(&cursor); }), QDERR_CONVERSION)
        << "a record that holds no position gives no cursor";
    EXPECT_TRUE(cursor.IsNull());
}

TEST_F(UserElementTest, HandlesWithoutAnObjectRefuseAsTheirKindSays)
{
    EXPECT_EQ(Thrown([] { QDButton button{QDRTObject()}; }), QDERR_NO_BODY);

    QDRTJavaApplet none;
    struct Case {
        const char* what;
        std::function<QDRESULT()> call;
    } cases[] = {
        {"ExportFile", [&] { return none.ExportFile(QDString("a.class"), QDString("/tmp/a.class")); }},
        {"ExportAllFiles", [&] { return none.ExportAllFiles(QDString("/tmp")); }},
        {"RemoveFile", [&] { return none.RemoveFile(QDString("a.class")); }},
        {"RemoveAllFiles", [&] { return none.RemoveAllFiles(); }},
        {"ReorderFilename", [&] { return none.ReorderFilename(QDString("a.class"), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), QDERR_NO_BODY);
        EXPECT_TRUE(none.IsNull()) << "no applet is made for it";
        QDThrowAllErrorsScope loud;
        EXPECT_EQ(Thrown([&] { c.call(); }), QDERR_NO_BODY);
    }
    EXPECT_EQ(Thrown([&] { none.GetFilenames(); }), QDERR_NO_BODY);
    ASSERT_EQ(none.SetBaseClassName(QDString("Face")), 0u) << "a name setter makes an applet";
    EXPECT_STREQ(none.GetBaseClassName().GetBuf(), "Face");
}

TEST(UserStoredLengths, StructuresHaveTheStoredLengthsTheElementsSizeBy)
{
    struct Case {
        WORD type;
        WORD length;
    } cases[] = {{13, 2}, {112, 34}, {118, 36}, {219, 8}, {237, 16}, {342, 20}, {230, 12}, {218, 18}};
    for (const Case& c : cases)
        EXPECT_EQ(ODSLength(c.type), c.length) << "structure " << c.type;
}

}  // namespace
}  // namespace qdtest
