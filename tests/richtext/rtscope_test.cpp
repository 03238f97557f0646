/*
 * rtscope_test.cpp: cursors placed at objects and containers, object and text searches, scopes
 * that bound a cursor, and what a cursor reports of the place it stands at.
 */
#include <string>
#include <vector>

#include "qdrtext.h"
#include "rttree.h"

namespace qdtest {
namespace {

// Builds small rich-text trees from a list of part strings and checks where cursors land in them.
// Build records each object under the index of its part, At, AtElement and Run turn such an index
// back into a cursor or run, and Where turns a cursor into "part:offset", so expectations read in
// the same numbers as the list. The tests then cover text and object searches, starts and ends of
// containers, scopes, placing at objects, neighbouring objects, the font in force and insertable
// positions. Each Build replaces the index, so cursors made through the helpers belong to the tree
// built last.
class CursorSearchTest : public RichTextTreeTest {
protected:
    /* A top container holding, for each part: "|" a paragraph mark, "@" an attachment, "G" a
     * graphic, "S" a subform reference, "~" a paragraph-attribute record, "[H" / "[T" / "[C" the
     * start of a hotspot, table or cell and "]" its end; anything else a text run with that text.
     * Every object lands in `objects` by its part's index (a "]" gets an empty handle). */
    QDRTContainer Build(const std::vector<std::string>& parts)
    {
        objects.clear();
        QDRTContainer top = Tree();
        // A stack of the containers still being filled, with the top container at the bottom. New
        // objects go into the one at the back, so each "]" needs an earlier "[" part to close.
        std::vector<QDRTObject> open{top};
        for (const std::string& part : parts) {
            QDRTObject object;
            // A container joins its parent only here, when its children are complete. For "[T",
            // "[C", "xy", "]", "]" the run enters the cell first, then the cell the table, then
            // the table the top container. A container left without its "]" would not get into the
            // tree.
            if (part == "]") {
                QDRTObject done = open.back();
                open.pop_back();
                EXPECT_EQ(open.back().GetRTBaseContainerBody()->AppendChild(&done), 0u);
                // The empty handle keeps the later indexes in step with the parts.
                objects.push_back(QDRTObject());
                continue;
            }
            if (part == "|") {
                object = new QDRTObjectBody(SIG_CDPARAGRAPH & 0xFF);
                object.GetRTObjectBody()->SetRTType(QDRTTYPE_NEW_PARAGRAPH);
            } else if (part == "~") {
                object = new QDRTObjectBody(SIG_CDPABREFERENCE & 0xFF);
                object.GetRTObjectBody()->SetRTType(QDRTTYPE_PAB_REFERENCE);
            } else if (part == "@" || part == "G" || part == "S") {
                // The three kinds share one record signature and differ only in the type set on
                // them, which is what the searches below ask for.
                object = new QDRTElementBody(0xFFA9);
                object.GetRTObjectBody()->SetRTType(part == "@"   ? QDRTTYPE_ATTACHMENT
                                                    : part == "G" ? QDRTTYPE_GRAPHIC
                                                                  : QDRTTYPE_SUBFORM);
            } else if (part.size() == 2 && part[0] == '[') {
                object = new QDRTContainerBody(0);
                object.GetRTObjectBody()->SetRTType(part[1] == 'H'   ? QDRTTYPE_HOTSPOT
                                                    : part[1] == 'T' ? QDRTTYPE_TABLE
                                                                     : QDRTTYPE_TABLE_CELL);
                // Recorded at its opening part, so "[T" as the third part is objects[2]. The jump
                // to the next part skips the append below, which the matching "]" does instead.
                objects.push_back(object);
                open.push_back(object);
                continue;
            } else {
                // An empty string ends up here too and makes a run without characters.
                object = QDStylizedText(QDString(part.c_str()));
            }
            EXPECT_EQ(open.back().GetRTBaseContainerBody()->AppendChild(&object), 0u);
            objects.push_back(object);
        }
        return top;
    }
    QDStylizedTextBody* Run(size_t part) const
    {
        // The cast is unchecked: the part must be a text run, not a mark, an element or a
        // container.
        return static_cast<QDStylizedTextBody*>(objects[part].GetRTObjectBody());
    }
    // Offsets count from 1 and the cursor stands before that character, or behind it when after is
    // set.
    QDRTCursor At(size_t part, DWORD offset, int after = 0) const { return QDRTCursor(Run(part), offset, after); }
    QDRTCursor AtElement(size_t part, int after = 0) const { return QDRTCursor(QDRTElement(objects[part]), after); }
    /* The run and character the cursor stands before (after) as "part:offset". */
    std::string Where(const QDRTCursor& cursor) const
    {
        QDRTObject position;
        if (cursor.GetRTElement(&position) != 0 || position.IsNull())
            return "nowhere";
        for (size_t i = 0; i < objects.size(); ++i) {
            // Compares bodies, not contents, so two runs with equal text are told apart. The
            // position's offset is the character number in a run and 0 at an element such as a
            // graphic, which gives "1:0"; "+" marks a cursor standing after its position.
            if (!objects[i].IsNull() && objects[i].GetRTObjectBody() == position.GetRTObjectBody())
                return std::to_string(i) + ":" + std::to_string(position.GetOffset()) +
                       (cursor.IsAfter() ? "+" : "");
        }
        // The position exists but belongs to none of the recorded objects, as with a cursor into a
        // tree from an earlier Build.
        return "elsewhere";
    }

    // Handles by part index, refilled by each Build; closing parts hold a null handle, which Where
    // has to step over.
    std::vector<QDRTObject> objects;
};

TEST_F(CursorSearchTest, TextSearchesVisitSuccessiveMatchesAndSpanRuns)
{
    QDRTContainer top = Build({"abcabc"});
    // "bc" starts at characters 2 and 5. Each search goes on from the match before it, so the
    // third finds nothing.
    QDRTCursor cursor = At(0, 1);
    EXPECT_EQ(cursor.GotoNext(QDString("bc")), 0u);
    EXPECT_EQ(Where(cursor), "0:2");
    EXPECT_EQ(cursor.GotoNext(QDString("bc")), 0u);
    EXPECT_EQ(Where(cursor), "0:5");
    EXPECT_EQ(cursor.GotoNext(QDString("bc")), QDWARN_NOT_FOUND);
    EXPECT_EQ(Where(cursor), "0:5") << "a failed search leaves the cursor";

    cursor = At(0, 1);
    EXPECT_EQ(cursor.GotoNext(QDString("ab")), 0u);
    EXPECT_EQ(Where(cursor), "0:4") << "the match at the cursor is not taken";

    // The cursor stands before the last "c", in the middle of the match at 5. That match still
    // counts as previous because it begins before the cursor.
    cursor = At(0, 6);
    EXPECT_EQ(cursor.GotoPrevious(QDString("bc")), 0u);
    EXPECT_EQ(Where(cursor), "0:5");
    EXPECT_EQ(cursor.GotoPrevious(QDString("bc")), 0u);
    EXPECT_EQ(Where(cursor), "0:2");
    EXPECT_EQ(cursor.GotoPrevious(QDString("bc")), QDWARN_NOT_FOUND);

    EXPECT_EQ(cursor.GotoLast(QDString("ABC")), 0u) << "case folds by default";
    EXPECT_EQ(Where(cursor), "0:4");
    EXPECT_EQ(cursor.GotoFirst('c'), 0u);
    EXPECT_EQ(Where(cursor), "0:3");
    EXPECT_EQ(cursor.GotoFirst('\0'), QDWARN_NOT_FOUND) << "a zero byte is the empty text";

    // Two runs of one paragraph read as one text; a paragraph mark ends the text.
    QDRTContainer spans = Build({"Ab", "cd", "|", "ef"});
    // An empty where means that nothing may be found. "bC" is found by default but not with option
    // 0x2, while "bc" is found with it, so 0x2 makes case count. "de" would have to join the "d"
    // of the first paragraph to the "e" of the second across the mark.
    struct Case {
        const char* text;
        DWORD options;
        const char* where;
    } cases[] = {
        {"bC", 0, "0:2"},
        {"bC", 0x2, ""},
        {"bc", 0x2, "0:2"},
        {"de", 0, ""},
        {"EF", 0x1, "3:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh cursor for each row, so neither the options nor the position of one case reaches
        // the next.
        QDRTCursor from = At(0, 1);
        EXPECT_EQ(from.SetSearchOptions(c.options), 0u);
        QDRESULT status = from.GotoNext(QDString(c.text));
        if (*c.where) {
            EXPECT_EQ(status, 0u);
            EXPECT_EQ(Where(from), c.where);
        } else {
            EXPECT_EQ(status, QDWARN_NOT_FOUND);
        }
    }
    QDRTCursor copy = At(0, 1);
    ASSERT_EQ(copy.SetSearchOptions(0x2), 0u);
    QDRTCursor copied(copy);
    EXPECT_EQ(copied.GotoNext(QDString("bC")), QDWARN_NOT_FOUND) << "a copy keeps the search options";
}

TEST_F(CursorSearchTest, TextSearchesFromAnElementStartInTheNeighbouringRun)
{
    // Both matches touch the graphic: "ab" ends the run before it and begins the run after it. A
    // search from a character passes over a match at the cursor, but from an element the
    // neighbouring run has to be searched in full.
    QDRTContainer top = Build({"xab", "G", "abx"});
    QDRTCursor cursor = AtElement(1);
    EXPECT_EQ(cursor.GotoNext(QDString("ab")), 0u);
    EXPECT_EQ(Where(cursor), "2:1") << "the first character of the next run is searched";
    cursor = AtElement(1);
    EXPECT_EQ(cursor.GotoPrevious(QDString("ab")), 0u);
    EXPECT_EQ(Where(cursor), "0:2") << "the whole run before the element is searched";
}

TEST_F(CursorSearchTest, ParagraphSearchesStartAtTheFirstPositionOrTheParagraphStart)
{
    // The paragraphs start at 0:1, 2:1 and 5:1. Searches for the paragraph type land on these
    // starts, not on the marks at parts 1 and 4.
    QDRTContainer top = Build({"ab", "|", "cd", "ef", "|", "gh"});
    QDRTCursor cursor = At(5, 2);
    EXPECT_EQ(cursor.GotoFirst(QDRTTYPE_NEW_PARAGRAPH), 0u);
    EXPECT_EQ(Where(cursor), "0:1") << "the first paragraph starts at the first position";

    // What counts is the run the cursor is in, not how far it stands from the paragraph's start:
    // 2:2 is one character past the start at 2:1, yet the search goes back to 0:1.
    struct Case {
        size_t part;
        DWORD offset;
        QDRESULT status;
        const char* where;
    } cases[] = {
        {3, 2, 0, "2:1"},  // in the second run of a paragraph: its start
        {2, 2, 0, "0:1"},  // in its first run, with no mark before: the start of the bound
        {5, 1, 0, "2:1"},  // in its first run: the start of the paragraph before
        {0, 2, QDWARN_NOT_FOUND, "0:2"},  // no mark before it at all: nothing found, no move
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.part) + ":" + std::to_string(c.offset));
        QDRTCursor from = At(c.part, c.offset);
        EXPECT_EQ(from.GotoPrevious(QDRTTYPE_NEW_PARAGRAPH), c.status);
        EXPECT_EQ(Where(from), c.where);
    }
    cursor = At(0, 1);
    EXPECT_EQ(cursor.GotoNext(QDRTTYPE_NEW_PARAGRAPH), 0u);
    EXPECT_EQ(Where(cursor), "2:1");
    EXPECT_EQ(cursor.GotoLast(QDRTTYPE_NEW_PARAGRAPH), 0u);
    EXPECT_EQ(Where(cursor), "5:1");
    EXPECT_EQ(cursor.GotoNext(QDRTTYPE_NEW_PARAGRAPH), QDWARN_NOT_FOUND);
}

TEST_F(CursorSearchTest, ObjectSearchesAnswerRunsAndContainersNotCharacters)
{
    QDRTContainer top = Build({"ab", "G", "[T", "[C", "xy", "]", "]", "z"});
    // Starts in the last run to show that GotoFirst does not depend on where the cursor stands.
    QDRTCursor cursor = At(7, 1);
    QDRTObject found;
    EXPECT_EQ(cursor.GotoFirst(QDRTTYPE_CHAR, &found), 0u);
    EXPECT_EQ(Where(cursor), "0:1");
    EXPECT_TRUE(found == objects[0]) << "the run, not its character";
    EXPECT_FALSE(found.HasOffset());

    EXPECT_EQ(cursor.GotoFirst(QDRTTYPE_TABLE, &found), 0u);
    EXPECT_TRUE(found == objects[2]);
    EXPECT_EQ(Where(cursor), "4:1") << "inside the table, in its first cell";

    // Runs backwards from 4:1 inside the table, out of both containers, to the graphic before
    // them.
    EXPECT_EQ(cursor.GotoPrevious(QDRTTYPE_GRAPHIC, &found), 0u);
    EXPECT_TRUE(found == objects[1]);
    EXPECT_EQ(Where(cursor), "1:0");
    EXPECT_EQ(cursor.GotoNext(QDRTTYPE_STYLIZED_TEXT, &found), 0u);
    EXPECT_TRUE(found == objects[4]) << "runs inside containers are found";
    // The only graphic is the one already left behind, so the cursor stays in the cell.
    EXPECT_EQ(cursor.GotoNext(QDRTTYPE_GRAPHIC), QDWARN_NOT_FOUND);
    EXPECT_EQ(Where(cursor), "4:1");
    // The general element type is met by text as well, so the last hit is at "z" and not at the
    // graphic.
    EXPECT_EQ(cursor.GotoLast(QDRTTYPE_ELEMENT), 0u);
    EXPECT_EQ(Where(cursor), "7:1");
}

TEST_F(CursorSearchTest, StartAndEndOfEnclosingObjects)
{
    QDRTContainer top = Build({"ab", "[H", "wxyz", "", "]", "c"});
    // "wxyz" has four characters, so its end is gap 5 and its start gap 1, wherever in the run the
    // cursor stood.
    QDRTCursor cursor = At(2, 2);
    EXPECT_EQ(cursor.GotoEnd(QDRTTYPE_STYLIZED_TEXT), 0u);
    EXPECT_EQ(cursor.GetOffset(), 5u);
    EXPECT_EQ(cursor.GotoStart(QDRTTYPE_STYLIZED_TEXT), 0u);
    EXPECT_EQ(cursor.GetOffset(), 1u);
    cursor = At(3, 1);
    EXPECT_EQ(cursor.GotoEnd(QDRTTYPE_STYLIZED_TEXT), 0u);
    EXPECT_EQ(cursor.GetOffset(), 1u) << "an empty run has one gap";

    // The hotspot ends at 3:1 and not behind the "z" because the empty run is its last child and
    // brings a gap of its own.
    cursor = At(2, 3);
    EXPECT_EQ(cursor.GotoStart(QDRTTYPE_HOTSPOT), 0u);
    EXPECT_EQ(Where(cursor), "2:1");
    EXPECT_EQ(cursor.GotoEnd(QDRTTYPE_HOTSPOT), 0u);
    EXPECT_EQ(Where(cursor), "3:1");
    EXPECT_EQ(cursor.GotoStart(QDRTTYPE_TABLE), QDWARN_NOT_FOUND);

    // Nothing follows "c" in the top container, so its end can only be given as the place after
    // that character.
    EXPECT_EQ(cursor.GotoEnd(top), 0u);
    EXPECT_EQ(Where(cursor), "5:1+");
    EXPECT_EQ(cursor.GotoStart(QDRTContainer(objects[1])), 0u);
    EXPECT_EQ(Where(cursor), "2:1");

    // A container outside the bound, and one that holds no position.
    QDRTContainer elsewhere = Build({"q"});
    // The cursor still stands in the first tree although objects now describes the second. A
    // container from another tree and a null container give different errors.
    EXPECT_EQ(cursor.GotoStart(elsewhere), QDERR_RICH_TEXT_OBJECT_NOT);
    EXPECT_EQ(cursor.GotoStart(QDRTContainer()), QDERR_RICH_TEXT_OBJECT_INVALID);
    QDRTCursor lost;
    EXPECT_EQ(lost.GotoNext(QDRTTYPE_ELEMENT), QDERR_NO_BODY);
}

TEST_F(CursorSearchTest, AScopeBoundsStepsAndSearches)
{
    QDRTContainer top = Build({"ab", "[H", "xy", "]", "cd"});
    QDRTContainer hotspot(objects[1]);
    // The cursor stands in "ab", outside the hotspot. A scope has to enclose the cursor when it is
    // set, otherwise it is refused and the cursor stays unbounded, which reaching "cd" proves.
    QDRTCursor cursor = At(0, 1);
    EXPECT_EQ(cursor.SetScope(hotspot), QDERR_RICH_TEXT_OBJECT_NOT);
    EXPECT_EQ(cursor.GotoNext(QDString("cd")), 0u) << "the failed scope left none";

    cursor = At(2, 1);
    EXPECT_EQ(cursor.SetScope(hotspot), 0u);
    EXPECT_TRUE(cursor.IsAtStart());
    // Five steps are more than the two characters of "xy" allow; the surplus is dropped and the
    // cursor rests behind the "y".
    cursor += 5;
    EXPECT_TRUE(cursor.IsAtEnd()) << "the steps stop after the hotspot's last position";
    EXPECT_EQ(Where(cursor), "2:2+");
    EXPECT_EQ(cursor.GotoNext(QDString("cd")), QDWARN_NOT_FOUND);
    EXPECT_EQ(cursor.GotoFirst(QDRTTYPE_ELEMENT), 0u);
    EXPECT_EQ(Where(cursor), "2:1");
    QDRTCursor scoped(cursor);
    EXPECT_EQ(scoped.GotoStart(top), QDERR_RICH_TEXT_OBJECT_NOT) << "a copy keeps the scope";

    EXPECT_EQ(cursor.RemoveScope(), 0u);
    // Three steps lead from 2:1 to 4:1 although "xy" has only two characters, so leaving the
    // hotspot takes a step of its own.
    cursor += 3;
    EXPECT_EQ(Where(cursor), "4:1") << "without the scope the steps go on past the hotspot";

    // Placing the cursor outside its scope leaves it invalid until the scope goes.
    EXPECT_EQ(cursor.SetScope(top), 0u);
    // The cursor is at 4:1 now, so the hotspot is refused as a scope just as it was at the start.
    EXPECT_EQ(cursor.SetScope(hotspot), QDERR_RICH_TEXT_OBJECT_NOT);
    QDRTCursor inside = At(2, 1);
    EXPECT_EQ(inside.SetScope(hotspot), 0u);
    // GotoObject reports success although "cd" lies outside the hotspot, so the status alone does
    // not tell whether the cursor can still be used. IsValid does, and searches refuse to run
    // until the scope is removed.
    EXPECT_EQ(inside.GotoObject(objects[4]), 0u);
    EXPECT_FALSE(inside.IsValid());
    EXPECT_EQ(inside.GotoNext(QDRTTYPE_ELEMENT), QDERR_RICH_TEXT_CURSOR_INVALID);
    EXPECT_EQ(inside.RemoveScope(), 0u);
    EXPECT_TRUE(inside.IsValid());
}

TEST_F(CursorSearchTest, PlacingAtObjectsAndRecords)
{
    QDRTContainer top = Build({"ab", "~", "|", "cd", "[H", "]", "G"});
    // Starts without a body, so the first placement has to create one.
    QDRTCursor cursor;
    EXPECT_EQ(cursor.GotoObject(objects[6]), 0u) << "a handle without a body gets one";
    EXPECT_EQ(Where(cursor), "6:0");

    struct Case {
        size_t part;
        QDRESULT status;
        const char* where;
    } cases[] = {
        {2, 0, "3:1"},   // a paragraph mark: before the first position after it
        {1, 0, "0:2+"},  // another record: after the last position before it
        {3, 0, "3:0"},   // a run: before its first position (the run itself stands there)
        {0, 0, "0:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(cursor.GotoObject(objects[c.part]), c.status);
        // At a run the object reported is the run itself and not its first character, so these
        // rows are judged by GetRTObject and the offset. The where text is compared for the mark
        // and the other record.
        if (c.part == 3 || c.part == 0) {
            EXPECT_EQ(cursor.GetOffset(), 1u);
            QDRTObject at;
            EXPECT_EQ(cursor.GetRTObject(&at), 0u);
            EXPECT_TRUE(at == objects[c.part]);
        } else {
            EXPECT_EQ(Where(cursor), c.where);
        }
    }
    // Failure differs with the state of the handle: a cursor that has a body keeps it but becomes
    // invalid, while one without a body throws and stays null.
    EXPECT_EQ(cursor.GotoObject(objects[4]), QDWARN_NOT_FOUND) << "an empty hotspot holds no position";
    EXPECT_FALSE(cursor.IsValid());
    QDRTCursor fresh;
    EXPECT_THROW(ASSERT_EQ(fresh.GotoObject(objects[4]), 0u), QDRESULT) << "a new body must have a place";
    EXPECT_TRUE(fresh.IsNull());
    EXPECT_EQ(fresh.GotoEnd(top), 0u) << "a handle without a body gets one in the container";
    EXPECT_EQ(Where(fresh), "6:0+");

    QDRTContainer other = Build({"zz"});
    QDRTContainer first = Build({"ab"});
    // At uses the tree built last, "ab", so the object looked for belongs to the other one. The
    // offset of 2 afterwards shows that the failed call did not move the cursor.
    QDRTCursor there = At(0, 2);
    EXPECT_EQ(there.GotoObject(QDRTObject(other.GetRTObjectBody())), QDWARN_NOT_FOUND)
        << "an object of another tree is out of reach";
    EXPECT_EQ(there.GetOffset(), 2u);
    EXPECT_EQ(there.GotoObject(QDRTObject()), QDERR_RICH_TEXT_OBJECT_INVALID);
}

TEST_F(CursorSearchTest, TheObjectsAroundTheGap)
{
    QDRTContainer top = Build({"abc", "|", "G"});
    QDRTObject at;
    QDRTCursor cursor = At(0, 3);
    EXPECT_EQ(cursor.GetRTObject(&at), 0u);
    EXPECT_TRUE(at == objects[0]) << "the run, not the character";
    // Behind the "c" the two lookups part ways. GetRTObject asks for the next place a cursor can
    // stand at and so passes over the mark to the graphic, while GetNextObject takes the next
    // object in the tree, which is the mark.
    cursor = At(0, 3, 1);
    EXPECT_EQ(cursor.GetRTObject(&at), 0u);
    EXPECT_TRUE(at == objects[2]) << "after the paragraph's end: the next position";
    EXPECT_EQ(cursor.GetNextObject(&at), 0u);
    EXPECT_TRUE(at == objects[1]) << "the next object of any kind: the paragraph mark";
    EXPECT_EQ(cursor.GetPreviousObject(&at), 0u);
    EXPECT_TRUE(at == objects[0]);

    // Behind the last element there is no further position, and the handle, which held the run
    // until now, is cleared.
    cursor = AtElement(2, 1);
    EXPECT_EQ(cursor.GetRTObject(&at), QDWARN_NOT_FOUND);
    EXPECT_TRUE(at.IsNull());
    cursor = At(0, 1);
    EXPECT_EQ(cursor.GetPreviousObject(&at), QDWARN_NOT_FOUND);
    EXPECT_EQ(cursor.GetRTObject(nullptr), QDERR_INVALID_PARAMETER);

    QDRTContainer found;
    EXPECT_EQ(cursor.GetParentContainer(QDRTTYPE_TABLE, &found), QDWARN_NOT_FOUND);
    // The parent chain begins at the character, so its own run answers the general container type
    // before the top container is reached.
    EXPECT_EQ(cursor.GetParentContainer(QDRTTYPE_CONTAINER, &found), 0u);
    EXPECT_TRUE(found == objects[0]) << "a character's run is the first container asked";
}

TEST_F(CursorSearchTest, TheFontStyleInForce)
{
    QDRTContainer top = Build({"G", "bold", "G"});
    const DWORD bold = 0x0A000101u;
    // The style is made from a bare font ID with no font table, so the checks below can compare
    // that ID directly.
    ASSERT_EQ(QDStylizedText(objects[1]).SetFontStyle(QDFontStyle(bold, (const QDFontTable*)nullptr)), 0u);
    QDFontStyle style;
    EXPECT_EQ(AtElement(2).GetFontStyle(&style), 0u);
    EXPECT_EQ(style.GetFontID(), bold) << "at a graphic: the run before it";
    EXPECT_EQ(At(1, 2).GetFontStyle(&style), 0u);
    EXPECT_EQ(style.GetFontID(), bold);
    // Only text before the cursor counts: the bold run directly after this graphic does not lend
    // it its style.
    EXPECT_EQ(AtElement(0).GetFontStyle(&style), 0u);
    EXPECT_EQ(style.GetFontID(), QDFONTID_DEFAULT) << "no text before it: the default";
    EXPECT_EQ(AtElement(0).GetFontStyle(nullptr), QDERR_INVALID_PARAMETER);
}

TEST_F(CursorSearchTest, WhereObjectsMayBeInserted)
{
    QDRTContainer top = Build({"a", "[T", "[C", "xyz", "]", "]", "S", "b", "c"});
    // The same spot inside the cell refuses a table but takes a graphic, so the answer depends on
    // the type asked for as well as on the place.
    EXPECT_EQ(At(3, 2).IsInsertablePosition(QDRTTYPE_TABLE), 0) << "tables do not nest";
    EXPECT_EQ(At(3, 2).IsInsertablePosition(QDRTTYPE_GRAPHIC), 1);
    // The gap before "b" touches the subform reference. One run further on, before "c", the
    // restriction no longer applies.
    EXPECT_EQ(At(7, 1).IsInsertablePosition(QDRTTYPE_GRAPHIC), 0) << "right after a subform reference";
    EXPECT_EQ(At(8, 1).IsInsertablePosition(QDRTTYPE_TABLE), 1);
    EXPECT_EQ(At(0, 1).IsInsertablePosition(QDRTTYPE_TABLE), 1) << "at the start";
    // With the cell as scope, 3:1 is the start of the bound, and a table is allowed there although
    // the cell itself lies in a table. Without a scope, 3:2 was refused above.
    QDRTCursor scoped = At(3, 1);
    EXPECT_EQ(scoped.SetScope(QDRTContainer(objects[2])), 0u);
    EXPECT_EQ(scoped.IsInsertablePosition(QDRTTYPE_TABLE), 1) << "at the start of its bound";
    QDRTCursor none;
    // The answer is a plain 0 or 1 with no room for a status, so a cursor without a body is
    // reported by throwing.
    EXPECT_THROW(none.IsInsertablePosition(QDRTTYPE_TABLE), QDRESULT);
}

}  // namespace
}  // namespace qdtest
