/*
 * Walking the collections of views and folders: moves, entries and their values, positions,
 * subtrees, key lookups, full-text search, folder membership and the deletion of documents,
 * over real databases; one case reads a view while another process saves documents.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "childcase.h"
#include "qddoc.h"
#include "qdft.h"
#include "qdnum.h"
#include "viewfixture.h"

// The expression runs inside a lambda that captures by reference, and the status it throws is
// compared with the expected one. Thrown gives 0 when nothing is thrown, so a call that merely
// returns an error fails here. The cast to void lets expressions with an unused value through.
#define EXPECT_THROW_STATUS(expr, status) EXPECT_EQ((QDRESULT)(status), qdtest::Thrown([&] { (void)(expr); }))

namespace {

using qdtest::ViewTest;

// The texts are borrowed pointers, so a Doc is meant to be filled from string literals, as Fill
// and the tests do.
struct Doc {
    const char* topic;
    const char* subject;
    double amount;
};

/* One row as a test compares it: "C:" and the category, "D:" and the subject, "T" for a total. */
std::string Row(const QDVFEntry& entry)
{
    // A total is answered before any column is read, since its row is told apart by kind alone.
    if (entry.IsTotal())
        return "T";
    // Depends on the column order AddColumns makes: 0 is the topic, 1 the subject. The last
    // argument asks for hidden columns too, so a row keeps its label whatever the design hides.
    QDItem item = entry.GetColumnItem(entry.IsCategory() ? 0 : 1, 1);
    // A missing item becomes "?" instead of being converted, so a wrong row shows up as a readable
    // mismatch in the compared list.
    if (!item.GetItemBody())
        return entry.IsCategory() ? "C:?" : "D:?";
    QDText text;
    text = item;
    QDString first = text[0];
    // The buffer may be null for an empty text, and building a std::string from a null pointer is
    // undefined. Passing the length also spares any reliance on a terminator.
    std::string value = first.GetBuf() ? std::string(first.GetBuf(), first.GetBufLength()) : "";
    return (entry.IsCategory() ? "C:" : "D:") + value;
}

// Builders shared by the tests that follow: Fill stores documents, MakeView stores a design over
// them, Walk turns what a navigator reaches into rows that compare as strings. The databases, the
// session and the helpers for opening and creating designs come from ViewTest.
class NavigationTest : public ViewTest {
protected:
    /* Saves a document with the three items and gives its note id. */
    NOTEID Save(const Doc& d, QDDatabase* in = nullptr)
    {
        // Without a second argument the document goes to the fixture's own database.
        QDDatabase& target = in ? *in : db;
        QDDocument doc;
        // The checks here are EXPECT because gtest's ASSERT macros return without a value and
        // cannot stand in a function that returns an id. A failed step is reported and the helper
        // carries on.
        EXPECT_EQ(0u, target.CreateDocument(&doc));
        NOTEHANDLE note = doc.GetNoteBody()->GetNoteHandle();
        EXPECT_EQ(0, PcItemSetText(note, "Topic", d.topic, 0xFFFF));
        EXPECT_EQ(0, PcItemSetText(note, "Subject", d.subject, 0xFFFF));
        // The item is appended with the summary flag and its raw double; 6 is the length of the
        // name "Amount".
        EXPECT_EQ(0, PcItemAppend(note, ITEM_SUMMARY, "Amount", 6, TYPE_NUMBER, &d.amount, sizeof d.amount));
        EXPECT_EQ(0u, doc.Save());
        // The id is read between the save and the close: a new document gets its note when it is
        // saved, and the handle is given up right after.
        NOTEID id = doc.GetNoteID();
        doc.Close();
        return id;
    }

    /* A stored view: the topic categorized (or only sorted), the subject sorted, the amount
     * totalled when asked; closed again, so callers open it fresh. */
    NOTEID MakeView(const char* name, bool categorized, bool totals = false)
    {
        // The view is saved before its id is read and closed after that, so each caller gets an
        // independent handle through Reopen and no state of this one leaks into the test.
        QDViewFolder view = NewView(name);
        AddColumns(view, categorized, totals);
        EXPECT_EQ(0u, view.Save());
        NOTEID id = view.GetNoteID();
        view.Close();
        return id;
    }

    // Returns void so that it can use ASSERT. Such a failure leaves this helper only; the calling
    // test goes on with a half-built design and fails at a later check.
    void AddColumns(QDViewFolder& view, bool categorized, bool totals)
    {
        QDVFColumn topic, subject, amount;
        // A new design may already carry columns. They are removed first so that the topic lands
        // at 0, the subject at 1 and the amount at 2, the numbers on which Row and the tests rely.
        if (DWORD made = view.GetColumnCount()) {
            ASSERT_EQ(0u, view.DeleteColumns(0, made));
        }
        ASSERT_EQ(0u, view.AppendColumn(&topic));
        ASSERT_EQ(0u, topic.SetFieldName(QDString("Topic")));
        ASSERT_EQ(0u, topic.SetSortOption(QDVFSORTOPTION_ASCENDING));
        // Both modes sort by topic first. Categorized, the topics become rows of their own;
        // otherwise the order is still topic, then subject, so "Flat" views list Apple, Pear,
        // Leek.
        topic.SetIsCategorized(categorized ? 1 : 0);
        ASSERT_EQ(0u, view.AppendColumn(&subject));
        ASSERT_EQ(0u, subject.SetFieldName(QDString("Subject")));
        ASSERT_EQ(0u, subject.SetSortOption(QDVFSORTOPTION_ASCENDING));
        // The third column exists only when totals are asked for, and with it the walk ends in an
        // additional row "T".
        if (totals) {
            ASSERT_EQ(0u, view.AppendColumn(&amount));
            ASSERT_EQ(0u, amount.SetFieldName(QDString("Amount")));
            ASSERT_EQ(0u, amount.SetTotalsOption(QDVFTOTALSOPTION_1));
        }
    }

    // Begins with a move to the first entry, so the result does not depend on where the navigator
    // stood. Every nonzero status ends the loop, an error as well as the warning at the end, so a
    // failure appears as missing rows.
    std::vector<std::string> Walk(QDVFNavigator& nav)
    {
        std::vector<std::string> rows;
        QDVFEntry entry;
        for (QDRESULT s = nav.Goto(QDNAVIGATION_FIRST, &entry); s == 0; s = nav.Goto(QDNAVIGATION_NEXT, &entry))
            rows.push_back(Row(entry));
        return rows;
    }

    void Fill()
    {
        // Saved out of sorted order on purpose of the checks: ids[0] is Leek, ids[1] is Pear and
        // ids[2] is Apple, while a view sorted by topic and subject shows Apple, Pear, Leek.
        for (const Doc& d : std::vector<Doc>{{"Veg", "Leek", 3}, {"Fruit", "Pear", 2}, {"Fruit", "Apple", 1}})
            ids.push_back(Save(d));
    }

    // Note ids in the order Fill saves them, which the tests use by index. It is empty before
    // Fill, and documents added by a direct call of Save are not recorded here.
    std::vector<NOTEID> ids;
};

using Rows = std::vector<std::string>;

TEST_F(NavigationTest, ACategorizedViewIsWalkedInOrderWithItsCountsAndValues)
{
    Fill();
    QDViewFolder view = Reopen(MakeView("By topic", true));
    // Two category rows and three documents: categories count as entries.
    EXPECT_EQ(5u, view.GetEntryCount());
    QDVFNavigator all;
    ASSERT_EQ(0u, view.GetEntries(&all));
    EXPECT_TRUE(all.IsCategorized());
    EXPECT_FALSE(all.IsFTSearch());
    EXPECT_EQ((Rows{"C:Fruit", "D:Apple", "D:Pear", "C:Veg", "D:Leek"}), Walk(all));

    QDVFEntry fruit;
    // This moves the place held by the view itself, which is separate from that of the navigator
    // just walked to its end.
    ASSERT_EQ(0u, view.Goto(QDNAVIGATION_FIRST, &fruit));
    EXPECT_TRUE(fruit.IsCategory());
    EXPECT_TRUE(fruit.GetNoteID() & NOTEID_CATEGORY) << "a category keeps its high bit";
    EXPECT_EQ(2u, fruit.GetChildCount());
    EXPECT_EQ(2u, fruit.GetDescendantCount());
    // The count of siblings includes the entry itself: Fruit and Veg make 2. Children and
    // descendants agree here because nothing lies deeper than the documents.
    EXPECT_EQ(2u, fruit.GetSiblingCount());
    EXPECT_EQ(1u, fruit.GetDocLevel());
    EXPECT_FALSE(fruit.GetColumnItem(1).GetItemBody()) << "a category shows only categorized columns";
    QDDocument doc;
    // A category stands for no document, so the call is refused and the handle passed in stays
    // null.
    EXPECT_EQ(QDERR_CANNOT_GET_DOCUMENT_CATEGORY, fruit.GetDocument(&doc));
    EXPECT_TRUE(doc.IsNull());

    QDVFEntry apple;
    // Continues from the category the view stands on since the move to the first entry; the next
    // row is the first document below it.
    ASSERT_EQ(0u, view.Goto(QDNAVIGATION_NEXT, &apple));
    EXPECT_TRUE(apple.IsMainTopic());
    EXPECT_EQ(ids[2], apple.GetNoteID());
    EXPECT_EQ(2u, apple.GetDocLevel());
    EXPECT_FALSE(apple.GetColumnItem(0).GetItemBody()) << "a document shows no categorized column";
    // GetColumnItem returns an item and has no room for a status, so a bad index or title is
    // thrown even without throw-all-errors.
    EXPECT_THROW_STATUS(apple.GetColumnItem(7), QDERR_OUT_OF_RANGE);
    EXPECT_THROW_STATUS(apple.GetColumnItem(QDString("No such title")), QDERR_NOT_FOUND);
    ASSERT_EQ(0u, apple.GetDocument(&doc));
    EXPECT_EQ(ids[2], doc.GetNoteID());
    QDVFPosition at;
    ASSERT_EQ(0u, apple.GetPosition(&at));
    // The number names the path through the levels: first category, first document in it. Text
    // joins them with the separator given.
    EXPECT_EQ("1.1", Text(at.GetDocNumber(QDString("."))));

    ASSERT_EQ(0u, view.Goto(QDNAVIGATION_LAST));
    EXPECT_EQ(QDWARN_NOT_FOUND, view.Goto(QDNAVIGATION_NEXT)) << "the end of the collection";
    // The view was opened without the unread list, and the question is refused by a throw rather
    // than answered with a plain no.
    EXPECT_THROW_STATUS(apple.IsUnread(), QDERR_OPERATION_REQUIRES_QDVIEWFOLDER_OPEN);
}

TEST_F(NavigationTest, MovesReachTheirEntries)
{
    Fill();
    // A second vegetable gives both categories two documents, so peer moves and moves across a
    // category border lead to different rows.
    Save({"Veg", "Bean", 4});
    QDViewFolder view = Reopen(MakeView("By topic", true));
    // Rows: C:Fruit, D:Apple, D:Pear, C:Veg, D:Bean, D:Leek.
    struct Case {
        const char* name;
        std::vector<QDNAVIGATION> from;  /* moves from the first entry to the start */
        QDNAVIGATION move;
        QDRESULT status;
        const char* row;  /* the row reached; "" when the position stays unread */
    };
    // A row is read as start, move and result. "previous non-category" starts at C:Fruit, steps to
    // its next peer C:Veg, and must then land on D:Pear, the last document before it. The number
    // 23 is the first one behind the moves, which run from 0 to 22.
    std::vector<Case> cases = {
        {"first", {}, QDNAVIGATION_FIRST, 0, "C:Fruit"},
        {"child of a category", {}, QDNAVIGATION_CHILD, 0, "D:Apple"},
        {"child of a document", {QDNAVIGATION_CHILD}, QDNAVIGATION_CHILD, QDWARN_NOT_FOUND, ""},
        {"next peer of a category", {}, QDNAVIGATION_NEXT_PEER, 0, "C:Veg"},
        {"last peer", {QDNAVIGATION_CHILD}, QDNAVIGATION_LAST_PEER, 0, "D:Pear"},
        {"first peer stays", {QDNAVIGATION_CHILD}, QDNAVIGATION_FIRST_PEER, 0, "D:Apple"},
        {"parent", {QDNAVIGATION_CHILD}, QDNAVIGATION_PARENT, 0, "C:Fruit"},
        {"next category", {QDNAVIGATION_CHILD}, QDNAVIGATION_NEXT_CATEGORY, 0, "C:Veg"},
        {"previous category", {QDNAVIGATION_LAST}, QDNAVIGATION_PREV_CATEGORY, 0, "C:Veg"},
        {"next non-category", {}, QDNAVIGATION_NEXT_NONCATEGORY, 0, "D:Apple"},
        {"next main from a category", {}, QDNAVIGATION_NEXT_MAIN, 0, "D:Apple"},
        {"main of a category ends", {}, QDNAVIGATION_MAIN, QDWARN_NOT_FOUND, ""},
        {"previous from the first", {}, QDNAVIGATION_PREV, QDWARN_NOT_FOUND, ""},
        {"previous", {QDNAVIGATION_LAST}, QDNAVIGATION_PREV, 0, "D:Bean"},
        {"last", {}, QDNAVIGATION_LAST, 0, "D:Leek"},
        {"previous non-category", {QDNAVIGATION_NEXT_PEER}, QDNAVIGATION_PREV_NONCATEGORY, 0, "D:Pear"},
        {"a move past the table", {}, (QDNAVIGATION)23, QDERR_INVALID_PARAMETER, ""},
        {"unread without the unread list", {}, QDNAVIGATION_NEXT_UNREAD, QDERR_OPERATION_REQUIRES_QDVIEWFOLDER_OPEN,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDVFNavigator nav;
        // Each case gets a navigator of its own, so the place left by one move, or by a failed
        // one, cannot influence the next case.
        ASSERT_EQ(0u, view.GetEntries(&nav));
        ASSERT_EQ(0u, nav.Goto(QDNAVIGATION_FIRST));
        // The preparing moves are asserted: if one failed, the tested move would start from the
        // wrong row and its result would mean nothing.
        for (QDNAVIGATION step : c.from)
            ASSERT_EQ(0u, nav.Goto(step));
        QDVFEntry entry;
        EXPECT_EQ(c.status, nav.Goto(c.move, &entry));
        // A failed move must leave the entry handle unbound, which is what the empty row text in
        // the table stands for.
        if (*c.row)
            EXPECT_EQ(c.row, Row(entry));
        else
            EXPECT_TRUE(entry.IsNull());
    }
}

TEST_F(NavigationTest, IndexesStepFromTheLastIndexOrTheStart)
{
    Fill();
    QDViewFolder view = Reopen(MakeView("Flat", false));
    QDVFNavigator nav;
    ASSERT_EQ(0u, view.GetEntries(&nav));
    // Indexes are zero-based and follow the sorted order Apple, Pear, Leek. The jumps 0, 2, 1 make
    // the navigator step forwards by two and then backwards by one.
    EXPECT_EQ("D:Apple", Row(nav[0]));
    EXPECT_EQ("D:Leek", Row(nav[2]));
    EXPECT_EQ("D:Pear", Row(nav[1])) << "one step back";
    // With three entries the last valid index is 2, so the index equal to the count already fails.
    EXPECT_THROW_STATUS(nav[3], QDERR_SUBSCRIPT_RANGE);
    EXPECT_EQ("D:Apple", Row(nav[0])) << "a failed index starts again from the start";
    // Shows that the remembered index is dropped by a move. The place is now Pear while the last
    // index was 0; one step on from there would give Leek, whereas counting from the start gives
    // Pear.
    ASSERT_EQ(0u, nav.Goto(QDNAVIGATION_NEXT));
    EXPECT_EQ("D:Pear", Row(nav[1])) << "after a move the index counts from the start";
    // The copy has a place of its own but shares the body. Moving it to the last row leaves the
    // first navigator on Pear, while closing it takes the collection away from both.
    QDVFNavigator copy(nav);
    ASSERT_EQ(0u, copy.Goto(QDNAVIGATION_LAST));
    QDVFEntry here;
    ASSERT_EQ(0u, nav.GetEntry(&here));
    EXPECT_EQ("D:Pear", Row(here)) << "copies move independently";
    ASSERT_EQ(0u, copy.Close());
    EXPECT_EQ(QDERR_NO_COLLECTION_OPEN_VIEW, nav.Goto(QDNAVIGATION_NEXT)) << "closing one closes the shared body";
}

TEST_F(NavigationTest, SubtreesKeepToTheirDepth)
{
    Fill();
    QDViewFolder view = Reopen(MakeView("By topic", true));
    // The subtree is taken from the entry on which the view stands, so this move decides that
    // Fruit is its root. The root itself is not part of the result.
    ASSERT_EQ(0u, view.Goto(QDNAVIGATION_FIRST));
    QDVFNavigator fruit;
    ASSERT_EQ(0u, view.GetDescendants(&fruit));
    EXPECT_EQ(2u, fruit.GetEntryCount());
    EXPECT_EQ((Rows{"D:Apple", "D:Pear"}), Walk(fruit));
    QDVFEntry last;
    // The walk before has left the navigator on Pear, the last row of the subtree. A move to the
    // last entry must work from there too and must not run on to C:Veg.
    ASSERT_EQ(0u, fruit.Goto(QDNAVIGATION_LAST, &last)) << "from the last entry itself";
    EXPECT_EQ("D:Pear", Row(last));
    QDVFNavigator one;
    // A depth of 1 keeps the direct children, which here are all the descendants; a depth of 0
    // would hold nothing and is refused.
    ASSERT_EQ(0u, view.GetDescendants(&one, 1));
    EXPECT_EQ(2u, one.GetEntryCount());
    EXPECT_EQ(QDERR_OUT_OF_RANGE, view.GetDescendants(&one, 0));
    // The view still stands on Fruit, because taking subtrees does not move it, so the child
    // reached is Apple, a document with nothing below it.
    ASSERT_EQ(0u, view.Goto(QDNAVIGATION_CHILD));
    QDVFNavigator none;
    EXPECT_EQ(QDERR_NOT_FOUND, view.GetDescendants(&none)) << "a document without responses has no subtree";
    // The failed call has left the navigator without a body, and a later move reports that instead
    // of an empty collection.
    EXPECT_EQ(QDERR_NO_BODY, none.Goto(QDNAVIGATION_FIRST));
}

TEST_F(NavigationTest, HandlesAndBodiesReportWhyThereIsNoCollection)
{
    Fill();
    NOTEID id = MakeView("Flat", false);
    // Three states are told apart here: a handle bound to nothing, a handle bound to a note but
    // not opened, and a design opened without its collection. Each has its own error, returned by
    // moves and thrown by the counts.
    QDViewFolder unbound;
    EXPECT_EQ(QDERR_NO_BODY, unbound.Goto(QDNAVIGATION_FIRST));
    EXPECT_THROW_STATUS(unbound.GetEntryCount(), QDERR_NO_BODY);
    QDViewFolder bound(db.GetDatabaseBody(), id);
    EXPECT_EQ(QDERR_VIEW_FOLDER_OPEN_ORDER, bound.Goto(QDNAVIGATION_FIRST));
    EXPECT_EQ(QDERR_VIEW_FOLDER_OPEN_ORDER, bound.DeleteAllEntries());
    EXPECT_THROW_STATUS(bound.GetEntryCount(), QDERR_VIEW_FOLDER_OPEN_ORDER);
    // Opening the design alone takes no documents, so naming a database for them contradicts the
    // flag. The refusal leaves the handle unopened, which is why the next open still succeeds with
    // 0.
    EXPECT_EQ(QDERR_INVALID_PARAMETER, bound.Open(QDVFOPENFLAGS_DESIGN_ONLY, db));
    ASSERT_EQ(0u, bound.Open(QDVFOPENFLAGS_DESIGN_ONLY));
    EXPECT_EQ(QDERR_OPERATION_NOT_SUPPORTED_QDVFOPENFLAGS, bound.Goto(QDNAVIGATION_FIRST));
    QDVFNavigator nav;
    EXPECT_EQ(QDERR_OPERATION_NOT_SUPPORTED_QDVFOPENFLAGS, bound.GetEntries(&nav));
    // The second open adds the collection to the design already in memory; with that done, a third
    // one has nothing left to do and only warns.
    ASSERT_EQ(0u, bound.Open(0)) << "a design opened alone takes its collection";
    EXPECT_EQ(3u, bound.GetEntryCount());
    EXPECT_EQ(QDWARN_ALREADY_OPEN, bound.Open(0));
    bound.Close();
    QDVFNavigator fresh;
    EXPECT_EQ(QDERR_NO_BODY, fresh.Goto(QDNAVIGATION_FIRST));
    EXPECT_THROW_STATUS(fresh.GetEntryCount(), QDERR_NO_BODY);
    {
        // While this object lives, errors are thrown instead of returned. The block bounds it, so
        // the checks outside keep the usual behaviour.
        QDThrowAllErrorsScope on;
        EXPECT_THROW_STATUS(fresh.Goto(QDNAVIGATION_FIRST), QDERR_NO_BODY);
        EXPECT_EQ(QDWARN_NOT_FOUND, Reopen(id).Goto(QDNAVIGATION_PREV)) << "a warning is never thrown";
    }
}

/* The table of the notes a view or navigator reaches is a status like the others: a handle that
 * cannot reach its collection returns why (thrown only under throw-all-errors), never throws it
 * regardless. */
TEST_F(NavigationTest, TheIDTableOfAHandleWithoutACollectionIsAStatusLikeEveryOther)
{
    Fill();
    NOTEID id = MakeView("Flat", false);
    // One handle for each way of having no collection, each kept alive for the whole test because
    // the calls in the table capture them by reference.
    QDViewFolder unbound;
    QDViewFolder bound(db.GetDatabaseBody(), id);
    QDViewFolder designOnly(db.GetDatabaseBody(), id);
    ASSERT_EQ(0u, designOnly.Open(QDVFOPENFLAGS_DESIGN_ONLY));
    QDVFNavigator fresh;
    QDVFNavigator zeroCode;
    // With its closed code set to 0 the navigator would have success as its reason. The expected
    // result shows that a real error is reported all the same.
    zeroCode.SetClosedErrorCode(0);
    QDViewFolder open = Reopen(id);
    QDVFNavigator entries;
    ASSERT_EQ(0u, open.GetEntries(&entries));
    struct Case {
        const char* name;
        // The place for the table is passed in by the loop. The two cases without a place ignore
        // it and hand over null themselves, on handles that do reach a collection.
        std::function<QDRESULT(IDTABLEHANDLE*)> call;
        QDRESULT expected;
    };
    const std::vector<Case> cases = {
        {"view bound to no note", [&](IDTABLEHANDLE* t) { return unbound.GetIDTable(t); }, QDERR_NO_BODY},
        {"view not opened", [&](IDTABLEHANDLE* t) { return bound.GetIDTable(t); }, QDERR_VIEW_FOLDER_OPEN_ORDER},
        {"view opened without its collection", [&](IDTABLEHANDLE* t) { return designOnly.GetIDTable(t); },
         QDERR_OPERATION_NOT_SUPPORTED_QDVFOPENFLAGS},
        {"navigator without body", [&](IDTABLEHANDLE* t) { return fresh.GetIDTable(t); }, QDERR_NO_BODY},
        {"navigator whose closed code was set to 0", [&](IDTABLEHANDLE* t) { return zeroCode.GetIDTable(t); },
         QDERR_NO_BODY},
        {"open view, no place for the table", [&](IDTABLEHANDLE*) { return open.GetIDTable(nullptr); },
         QDERR_NULL_POINTER},
        {"open navigator, no place for the table", [&](IDTABLEHANDLE*) { return entries.GetIDTable(nullptr); },
         QDERR_NULL_POINTER},
    };
    for (const Case& c : cases) {
        IDTABLEHANDLE table = 0;
        QDRESULT returned = 0;
        // The first call runs with throwing switched off: nothing may be thrown, and the status
        // must come back as the result. It is stored outside the lambda so that both can be
        // checked.
        EXPECT_EQ(0u, qdtest::Thrown([&] { returned = c.call(&table); })) << c.name << ": thrown with the flag off";
        EXPECT_EQ(c.expected, returned) << c.name;
        // A failed call must not write to the place for the table, which still holds its starting
        // 0.
        EXPECT_EQ(0u, table) << c.name;
        // Declared after the first call and destroyed at the end of each round, so the same call
        // is made once with throwing off and once with it on, and the next case starts with it off
        // again.
        QDThrowAllErrorsScope on;
        EXPECT_EQ(c.expected, qdtest::Thrown([&] { c.call(&table); })) << c.name << ": under throw-all-errors";
    }
    // The same calls on handles that reach their collection give one table, the navigator's own.
    IDTABLEHANDLE viewTable = 0, navigatorTable = 0, again = 0;
    ASSERT_EQ(0u, open.GetIDTable(&viewTable));
    ASSERT_EQ(0u, entries.GetIDTable(&navigatorTable));
    ASSERT_EQ(0u, entries.GetIDTable(&again));
    EXPECT_NE(0u, viewTable);
    // Asking twice gives the same handle, so the navigator keeps its table rather than building a
    // new one for each call.
    EXPECT_EQ(navigatorTable, again);
    for (IDTABLEHANDLE table : {viewTable, navigatorTable}) {
        // The size together with the loop below proves equality: three entries, and each of the
        // three ids among them, leave no room for a foreign one.
        EXPECT_EQ(ids.size(), IDEntries(table));
        for (NOTEID note : ids)
            EXPECT_TRUE(PcIdTableContains(table, note));
    }
}

TEST_F(NavigationTest, AnEmptyViewOpensAndEndsAtOnce)
{
    // No document is saved first, so the view has its design and nothing to show; the design note
    // is not listed in its own view.
    QDViewFolder view = Reopen(MakeView("Empty", false));
    EXPECT_EQ(0u, view.GetEntryCount());
    QDVFEntry entry;
    // Moving in an empty collection is the ordinary warning for an end, while asking for the
    // current entry is an error, since there is no place to stand on.
    EXPECT_EQ(QDWARN_NOT_FOUND, view.Goto(QDNAVIGATION_FIRST, &entry));
    EXPECT_EQ(QDERR_NO_ENTRIES_VIEW_FOLDER, view.GetEntry(&entry));
}

TEST_F(NavigationTest, AnEntryDatabaseByPathIsDroppedWhenTheViewCannotOpenOverIt)
{
    NOTEID id = MakeView("Flat", false);
    QDViewFolder view(db.GetDatabaseBody(), id);
    // A database handle without a body is refused as an argument, before the question of opening
    // anything arises.
    EXPECT_EQ(QDERR_UNINITIALIZED_ARGUMENT, view.Open(0, QDDatabase()));
    // The file does not exist, so the open has to fail after a database object was made for the
    // path. The code is the platform's, hence only a nonzero status is asked for.
    EXPECT_NE(0u, view.Open(0, QDString("absent.vdx"), QDString("")));
    EXPECT_EQ(db.GetDatabaseBody(), view.GetEntryDatabase().GetDatabaseBody())
        << "the database made for the open is not kept";
    EXPECT_EQ(QDERR_INVALID_PARAMETER, view.Open(QDVFOPENFLAGS_DESIGN_ONLY, QDString("other.vdx"), QDString("")));
}

TEST_F(NavigationTest, AViewShowsTheDocumentsOfAnotherDatabaseAndFollowsTheirChanges)
{
    // Made before any document is saved, so that its note id can be the same as that of the first
    // view stored in the other design database; the check further down insists on it.
    NOTEID id = MakeView("Flat", false);
    Save({"Here", "Not shown", 9});  // a document of the design's own database
    // The new file holds documents only. The view's design stays in the fixture's database, and
    // the two are joined when the view is opened.
    ASSERT_EQ(0, PcDbCreate("other.vdx", 0, FALSE, 0, 0, 0));
    QDDatabase other;
    ASSERT_EQ(0u, other.CreateDatabaseBody(&session, QDString("other.vdx"), QDString("")));
    ASSERT_EQ(0u, other.Open(0));
    for (const Doc& d : std::vector<Doc>{{"Veg", "Leek", 3}, {"Fruit", "Pear", 2}})
        Save(d, &other);
    // A second design database whose view has the same note id and keeps only vegetables.
    ASSERT_EQ(0, PcDbCreate("more.vdx", 0, FALSE, 0, 0, 0));
    QDDatabase more;
    ASSERT_EQ(0u, more.CreateDatabaseBody(&session, QDString("more.vdx"), QDString("")));
    ASSERT_EQ(0u, more.Open(0));
    NOTEID vegId = 0;
    {
        QDViewFolder veg;
        ASSERT_EQ(0u, more.CreateView(QDString("Veg"), &veg));
        AddColumns(veg, false, false);
        // The selection makes the two designs tell themselves apart by their rows: over the same
        // documents this one shows Leek alone, the flat one Pear and Leek.
        ASSERT_EQ(0u, veg.SetSelectionFormula(QDFormula(QDString("SELECT Topic = \"Veg\""))));
        ASSERT_EQ(0u, veg.Save());
        vegId = veg.GetNoteID();
        veg.Close();
    }
    ASSERT_EQ(id, vegId) << "the case this test is for: two designs, one note id";

    QDViewFolder view(db.GetDatabaseBody(), id);
    // From here on, columns and sorting come from one database and the documents from another;
    // GetEntryDatabase names the second.
    ASSERT_EQ(0u, view.Open(0, other));
    EXPECT_EQ(other.GetDatabaseBody(), view.GetEntryDatabase().GetDatabaseBody());
    QDVFNavigator all;
    ASSERT_EQ(0u, view.GetEntries(&all));
    // Pear precedes Leek because Fruit sorts before Veg. The document saved next to the design
    // does not appear.
    EXPECT_EQ((Rows{"D:Pear", "D:Leek"}), Walk(all)) << "the other database's documents, by the design's columns";
    QDVFEntry first;
    ASSERT_EQ(0u, all.Goto(QDNAVIGATION_FIRST, &first));
    QDDocument pear;
    ASSERT_EQ(0u, first.GetDocument(&pear));
    // The document an entry hands out must belong to the database that holds it. Its id alone
    // would not show this, as the same id may name a note in the design's database; opening it and
    // reading the subject does.
    EXPECT_EQ(other.GetDatabaseBody(), pear.GetDatabase().GetDatabaseBody());
    ASSERT_EQ(0u, pear.Open());
    char subject[32] = {0};
    PcItemGetText(pear.GetNoteBody()->GetNoteHandle(), "Subject", subject, sizeof subject);
    EXPECT_STREQ("Pear", subject);
    pear.Close();

    // Opened by path this time, over the same documents and with a design of the same note id. If
    // indexes were told apart by that id alone, Pear would appear here as well.
    QDViewFolder veg(more.GetDatabaseBody(), vegId);
    ASSERT_EQ(0u, veg.Open(0, QDString("other.vdx"), QDString("")));
    QDVFNavigator vegetables;
    ASSERT_EQ(0u, veg.GetEntries(&vegetables));
    EXPECT_EQ((Rows{"D:Leek"}), Walk(vegetables)) << "each design keeps an index of its own there";

    // The index lives with the documents: a change there is taken in at the next refresh.
    Save({"Veg", "Kale", 1}, &other);
    // The new vegetable sorts between Pear and Leek. A navigator is taken anew after the refresh
    // to read the changed order.
    ASSERT_EQ(0u, view.Refresh());
    QDVFNavigator again;
    ASSERT_EQ(0u, view.GetEntries(&again));
    EXPECT_EQ((Rows{"D:Pear", "D:Kale", "D:Leek"}), Walk(again));
    view.Close();
    veg.Close();
    QDViewFolder reopened(db.GetDatabaseBody(), id);
    ASSERT_EQ(0u, reopened.Open(0, other));
    EXPECT_EQ(3u, reopened.GetEntryCount());
    // An array built from a view takes over the database of the entries, not that of the design,
    // because its ids are only meaningful there.
    QDNoteArray shown(reopened);
    EXPECT_EQ(3u, shown.GetCount());
    EXPECT_EQ(other.GetDatabaseBody(), shown.GetDatabase().GetDatabaseBody()) << "ids of the other database";
}

/* ---- Positions ---- */

TEST(VFPositionTest, PositionsOrderParentsBeforeTheirDescendants)
{
    qdtest::TempSession temp;
    // Builds a position from its ordinals. Level is zero-based, so {2, 1} has level 1. The list
    // needs at least one ordinal, since the level is the size less one, and at most 32, the number
    // a position holds.
    auto make = [](std::vector<DWORD> ordinals) {
        COLLECTIONPOSITION p{};
        p.Level = (WORD)(ordinals.size() - 1);
        p.MaxLevel = 31;
        for (size_t i = 0; i < ordinals.size(); ++i)
            p.Ordinal[i] = ordinals[i];
        return QDVFPosition(&p);
    };
    // Positions compare ordinal by ordinal, and when one is the beginning of the other the shorter
    // comes first: 2 stands before 2.1, but 3 after it, and 1.5 before 2. The case with 0xFFFFFFFF
    // requires an unsigned comparison; read as signed it would be -1 and sort before 1.
    struct Case {
        std::vector<DWORD> a, b;
        int compare;
    } cases[] = {
        {{2}, {2, 1}, -1}, {{3}, {2, 1}, 1}, {{2, 1}, {2, 1}, 0}, {{1, 5}, {2}, -1}, {{0xFFFFFFFFu}, {1}, 1},
    };
    for (const Case& c : cases) {
        QDVFPosition a = make(c.a), b = make(c.b);
        EXPECT_EQ(c.compare, a.Compare(b.GetCollectionPosition()));
    }
    QDVFPosition seven = make({7});
    EXPECT_EQ("7", std::string(seven.GetDocNumber(QDString(".")).GetBuf()));
    EXPECT_EQ(1u, seven.GetDocLevel());
    EXPECT_EQ("2-1-3", std::string(make({2, 1, 3}).GetDocNumber(QDString("-")).GetBuf()));
    QDVFPosition other = make({7});
    // Changes the level range of one of two otherwise equal positions through the pointer to its
    // own data, so the following comparison sees the difference.
    other.GetCollectionPosition()->MinLevel = 3;
    EXPECT_TRUE(seven == other) << "the level range is no part of the place";
    EXPECT_THROW_STATUS(seven.Compare(nullptr), QDERR_NULL_POINTER);
    QDVFPosition none;
    // The cast picks the assignment from a position structure; a null one takes the body away, and
    // the calls after it throw. A default-made position differs: it has a body at level 1.
    none = static_cast<const COLLECTIONPOSITION*>(nullptr);
    EXPECT_THROW_STATUS(none.GetDocLevel(), QDERR_NO_BODY);
    EXPECT_THROW_STATUS(none.Reset(), QDERR_NO_BODY);
}

TEST(VFPositionTest, ALevelBeyondTheOrdinalsIsRefusedBeforeItIsCopied)
{
    COLLECTIONPOSITION deep{};
    // Level 40 would need 41 ordinals where the structure has 32, so copying by the level would
    // read beyond its end. Both the constructor and the assignment have to refuse it first.
    deep.Level = 40;
    EXPECT_THROW_STATUS(QDVFPosition{&deep}, QDERR_INVALID_PARAMETER);
    QDVFPosition p;
    EXPECT_THROW_STATUS(p = &deep, QDERR_INVALID_PARAMETER);
    EXPECT_EQ(1u, p.GetDocLevel()) << "the position keeps its value";
    // Level 31 means 32 ordinals, which uses the array to its end and is the largest value
    // accepted.
    deep.Level = 31;
    p = &deep;
    EXPECT_EQ(32u, p.GetDocLevel()) << "the deepest level fits";
}

/* ---- Key lookup ---- */

TEST(VFFindKeysTest, KeysPackIntoOneItemTable)
{
    qdtest::TempSession temp;
    QDVFFindKeys keys;
    // The table has 4 bytes in front, then 4 for each key's descriptor, then the values, each led
    // by a type word. For "ab" and 1.5 that is 4 + 8 + (2 + 2) + (2 + 8) = 26 bytes.
    ASSERT_EQ(0u, keys.Append(QDString("ab")));
    ASSERT_EQ(0u, keys.Append(1.5));
    // The first word is the total length and the second the number of keys, both low byte first.
    // With two descriptors the values start at 4 + 2 * 4 = 12.
    const BYTE* table = static_cast<const BYTE*>(keys.GetItemTable());
    EXPECT_EQ(26, table[0] | table[1] << 8);
    EXPECT_EQ(2, table[2]);
    EXPECT_EQ(0x0500, table[12] | table[13] << 8) << "the first value starts behind the descriptors";
    ASSERT_EQ(0u, keys.Append(QDString("c")));
    // The pointer is fetched again because the table is rebuilt after a change, and the earlier
    // one may no longer be valid. The new key adds 4 bytes of descriptor and 3 of value.
    table = static_cast<const BYTE*>(keys.GetItemTable());
    EXPECT_EQ(26 + 4 + 3, table[0] | table[1] << 8) << "a change of the list rebuilds the table";
    EXPECT_EQ(QDERR_OUT_OF_RANGE, keys.Append(QDString("")));
    EXPECT_EQ(3u, keys.GetCount());
    // A key gives its value back only as the type it was added with: the text cannot be read as a
    // number. The refused empty key above has left the count at 3.
    EXPECT_THROW_STATUS((void)(double)keys[0], QDERR_CONVERSION);
    EXPECT_EQ(1.5, (double)keys[1]);
    EXPECT_EQ("ab", std::string(((QDString)keys[0]).GetBuf()));
    EXPECT_THROW_STATUS(keys[3], QDERR_SUBSCRIPT_RANGE);
    QDVFFindKeys copy;
    copy = keys;
    EXPECT_EQ(3u, copy.GetCount());

    QDVFFindOptions options;
    // The flags can be followed bit by bit: 0x000B without 0x0008 is 0x0003, and the comparison
    // adds 0x0040, giving 0x0043. The refused comparison afterwards must leave that value
    // untouched.
    EXPECT_EQ(0x000B, options.GetFlags());
    options.SetFlag(0x0008, 0);
    ASSERT_EQ(0u, options.SetComparison(QDVFCOMPARISON_LESS));
    EXPECT_EQ(0x0043, options.GetFlags());
    EXPECT_EQ(QDERR_INVALID_PARAMETER, options.SetComparison((QDVFCOMPARISON)0x41));
    EXPECT_EQ(0x0043, options.GetFlags());
}

TEST_F(NavigationTest, LookupsFindEntriesCategoriesAndRunsOfMatches)
{
    Fill();
    // A second Pear under Fruit makes a run of two equal rows, so a lookup can match more than one
    // entry.
    Save({"Fruit", "Pear", 5});
    QDViewFolder byTopic = Reopen(MakeView("By topic", true));
    QDVFEntry entry;
    // Starts at a value that is not the expected count, so the check proves that the lookup wrote
    // it.
    DWORD count = 9;
    ASSERT_EQ(0u, byTopic.Find(QDString("Veg"), &entry, &count));
    EXPECT_TRUE(entry.IsCategory()) << "one key naming a category finds the category";
    EXPECT_EQ("C:Veg", Row(entry));
    EXPECT_EQ(1u, count);
    QDVFEntry here;
    ASSERT_EQ(0u, byTopic.GetEntry(&here));
    EXPECT_EQ("C:Veg", Row(here)) << "the view's own place moves to the match";

    QDViewFolder flat = Reopen(MakeView("Flat", false));
    // Keys are matched with the sorted columns from the left: the first with the topic, the second
    // with the subject.
    QDVFFindKeys two;
    ASSERT_EQ(0u, two.Append(QDString("Fruit")));
    ASSERT_EQ(0u, two.Append(QDString("Pear")));
    QDVFNavigator pears;
    ASSERT_EQ(0u, flat.Find(two, &entry, &count, &pears));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(2u, pears.GetEntryCount());
    EXPECT_EQ((Rows{"D:Pear", "D:Pear"}), Walk(pears));
    // The navigator is confined to the run of matches. In the view, Leek follows the second Pear,
    // yet the next move from the last match ends here.
    EXPECT_EQ(0u, pears.Goto(QDNAVIGATION_LAST));
    EXPECT_EQ(QDWARN_NOT_FOUND, pears.Goto(QDNAVIGATION_NEXT));
    EXPECT_EQ(QDWARN_NOT_FOUND, pears.Goto(QDNAVIGATION_CHILD));
    // A run of matches is the result of one lookup; it can be walked but neither refreshed nor
    // searched again.
    EXPECT_EQ(QDERR_OPERATION_CANNOT_PERFORMED_NAVIGATOR, pears.Refresh());
    EXPECT_EQ(QDERR_OPERATION_CANNOT_PERFORMED_NAVIGATOR, pears.Find(QDString("Fruit")));

    // Each lookup is wrapped so that it runs inside the loop under its own trace. The view has two
    // sorted columns, which is why a third key is one too many.
    struct Case {
        const char* name;
        std::function<QDRESULT()> find;
        QDRESULT status;
    } cases[] = {
        {"no keys", [&] { return flat.Find(QDVFFindKeys()); }, QDERR_UNINITIALIZED_ARGUMENT},
        {"more keys than sorted columns",
         [&] {
             // Assigned from the pair of keys and then extended, so the list shared by the other
             // cases keeps its two keys.
             QDVFFindKeys three;
             three = two;
             EXPECT_EQ(0u, three.Append(QDString("x")));
             return flat.Find(three);
         },
         QDERR_FIND_NUMBER_SEARCH_KEYS},
        {"nothing matches", [&] { return flat.Find(QDString("Nuts")); }, QDWARN_NOT_FOUND},
        {"unopened view", [&] { return QDViewFolder(db.GetDatabaseBody(), flat.GetNoteID()).Find(1.0); },
         QDERR_VIEW_FOLDER_OPEN_ORDER},
        {"no view", [&] { return QDViewFolder().Find(1.0); }, QDERR_NO_BODY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.status, c.find());
    }
    // A lookup without a match must overwrite the count with 0, also when no entry is asked for; a
    // value left from before would pass for a result.
    count = 7;
    EXPECT_EQ(QDWARN_NOT_FOUND, flat.Find(QDString("Nuts"), nullptr, &count));
    EXPECT_EQ(0u, count);

    // Puts the view on Fruit so that the navigator covers that category alone. Veg exists in the
    // view, but a lookup through the subtree has to treat it as not found.
    ASSERT_EQ(0u, byTopic.Goto(QDNAVIGATION_FIRST));
    QDVFNavigator fruit;
    ASSERT_EQ(0u, byTopic.GetDescendants(&fruit));
    count = 7;
    EXPECT_EQ(QDWARN_NOT_FOUND, fruit.Find(QDString("Veg"), nullptr, &count)) << "a match outside the subtree";
    EXPECT_EQ(0u, count);
}

/* ---- Full-text search ---- */

TEST_F(NavigationTest, FullTextSearchGivesANavigatorOverTheHits)
{
    Fill();
    Save({"Fruit", "Pear tart", 6});
    // The index is made after the documents are saved, so all four are in it when the search runs.
    ASSERT_EQ(0u, db.CreateFTIndex(0, QDString(), nullptr));
    QDViewFolder view = Reopen(MakeView("By topic", true));
    QDVFNavigator hits;
    ASSERT_EQ(0u, view.FTSearch(QDString("pear"), &hits));
    EXPECT_TRUE(hits.IsFTSearch());
    EXPECT_FALSE(hits.IsCategorized()) << "hits of a categorized view are plain rows";
    EXPECT_EQ(2u, hits.GetEntryCount());
    // The hits are sorted before the comparison because this check is about which documents are
    // found, not about their order.
    Rows rows = Walk(hits);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ((Rows{"D:Pear", "D:Pear tart"}), rows);
    QDVFEntry first;
    ASSERT_EQ(0u, hits.Goto(QDNAVIGATION_FIRST, &first));
    // The hits form a flat list: they are siblings of one another, without parents or children,
    // although the view they come from has categories.
    EXPECT_EQ(2u, first.GetSiblingCount());
    EXPECT_EQ(0u, first.GetChildCount());
    EXPECT_EQ(QDWARN_NOT_FOUND, hits.Goto(QDNAVIGATION_PREV));
    EXPECT_EQ(QDWARN_NOT_FOUND, hits.Goto(QDNAVIGATION_PARENT));
    EXPECT_EQ(QDERR_OPERATION_CANNOT_PERFORMED_NAVIGATOR, hits.Refresh());

    QDFTSearchOptions relevance;
    ASSERT_EQ(0u, relevance.SetSortOrder(8));
    QDVFNavigator scored;
    ASSERT_EQ(0u, view.FTSearch(QDString("tart"), &scored, relevance));
    QDVFEntry tart;
    // No move comes first: a navigator made by a search already stands on its first hit.
    ASSERT_EQ(0u, scored.GetEntry(&tart));
    EXPECT_GT(tart.GetFTSearchScore(), 0u) << "a relevance order gives each entry its score";

    ASSERT_EQ(0u, view.Goto(QDNAVIGATION_FIRST));
    QDVFNavigator fruit;
    ASSERT_EQ(0u, view.GetDescendants(&fruit));
    // The copy serves as the limit of the search and as the place for its result at once, so the
    // limit has to be used before the result replaces it. Of Pear, Pear tart and Leek, the two
    // under Fruit remain.
    QDVFNavigator within = fruit;
    ASSERT_EQ(0u, view.FTSearch(QDString("pear OR leek"), &within, QDFTSearchOptions(), within))
        << "the result may be the navigator the search keeps to";
    EXPECT_EQ(2u, within.GetEntryCount()) << "the leek is outside the fruit";

    // A search without hits still gives a usable navigator: its count is 0 and a move warns, where
    // a handle without a body would report an error.
    QDVFNavigator none;
    EXPECT_EQ(QDWARN_NOT_FOUND, view.FTSearch(QDString("nothing"), &none));
    EXPECT_EQ(0u, none.GetEntryCount());
    EXPECT_EQ(QDWARN_NOT_FOUND, none.Goto(QDNAVIGATION_FIRST));
    EXPECT_EQ(QDERR_NULL_STRING, view.FTSearch(QDString(""), &none));
    EXPECT_EQ(QDERR_NULL_POINTER, view.FTSearch(QDString("pear"), nullptr));
    // A navigator that was closed and one that never had a body are different mistakes as a limit,
    // and each has its own status.
    QDVFNavigator closed;
    ASSERT_EQ(0u, view.GetEntries(&closed));
    closed.Close();
    EXPECT_EQ(QDERR_MUST_BE_OPEN, view.FTSearch(QDString("pear"), &none, QDFTSearchOptions(), closed));
    EXPECT_EQ(QDERR_UNINITIALIZED_ARGUMENT, view.FTSearch(QDString("pear"), &none, QDFTSearchOptions(), QDVFNavigator()));
}

/* ---- Folders ---- */

TEST_F(NavigationTest, FoldersGainAndLoseDocuments)
{
    Fill();
    QDViewFolder folder = NewFolder("Basket");
    AddColumns(folder, false, false);
    ASSERT_EQ(0u, folder.Save());
    // The folder is saved first, then reopened by its id, so the test works on the stored design
    // with an empty collection.
    NOTEID folderId = folder.GetNoteID();
    folder.Close();
    folder = Reopen(folderId);
    EXPECT_EQ(0u, folder.GetEntryCount());

    // The document is only bound to its id, not opened; its identity is enough for the folder.
    QDDocument pear(db.GetDatabaseBody(), ids[1], 0);
    ASSERT_EQ(0u, folder.FolderAddDocument(pear));
    // The same operation by bare note id. The two additions go in as Pear, then Leek.
    ASSERT_EQ(0u, folder.FolderAddDocument(ids[0]));
    EXPECT_EQ(0u, folder.GetEntryCount()) << "open navigators see changes after a refresh";
    ASSERT_EQ(0u, folder.Refresh());
    EXPECT_EQ(2u, folder.GetEntryCount());
    QDVFNavigator in;
    ASSERT_EQ(0u, folder.GetEntries(&in));
    EXPECT_EQ((Rows{"D:Pear", "D:Leek"}), Walk(in)) << "sorted by topic first";

    ASSERT_EQ(0u, folder.FolderRemoveDocument(pear));
    ASSERT_EQ(0u, folder.Refresh());
    EXPECT_EQ(1u, folder.GetEntryCount());

    QDViewFolder flat = Reopen(MakeView("Flat", false));
    // Passing a view adds the documents it shows. Leek is in the folder already and is not entered
    // twice: one member plus Apple and Pear gives 3.
    ASSERT_EQ(0u, folder.FolderAddDocuments(flat));
    ASSERT_EQ(0u, folder.Refresh());
    EXPECT_EQ(3u, folder.GetEntryCount());
    ASSERT_EQ(0u, folder.FolderRemoveAllDocuments());
    ASSERT_EQ(0u, folder.Refresh());
    EXPECT_EQ(0u, folder.GetEntryCount());

    // Created but not saved, so it has no id under which a folder could hold it. Adding it is an
    // error, while removing it succeeds, as it cannot be a member.
    QDDocument unsaved;
    ASSERT_EQ(0u, db.CreateDocument(&unsaved));
    // The casts of 0 in this table choose between the overloads that take a note id and a table.
    // The folder has just been emptied, on which the case of the empty navigator depends.
    struct Case {
        const char* name;
        std::function<QDRESULT()> change;
        QDRESULT status;
    } cases[] = {
        {"a view is no folder", [&] { return flat.FolderAddDocument(ids[0]); }, QDERR_OPERATION_CAN_ONLY_PERFORMED},
        {"note id 0", [&] { return folder.FolderAddDocument((DWORD)0); }, QDERR_INVALID_PARAMETER},
        {"table 0", [&] { return folder.FolderRemoveDocuments((IDTABLEHANDLE)0); }, QDERR_INVALID_PARAMETER},
        {"null note", [&] { return folder.FolderAddDocument(QDDocument()); }, QDERR_UNINITIALIZED_ARGUMENT},
        {"unsaved note added", [&] { return folder.FolderAddDocument(unsaved); }, QDERR_CANNOT_ADD_NEW_NOTE},
        {"unsaved note removed", [&] { return folder.FolderRemoveDocument(unsaved); }, 0},
        {"empty navigator", [&] {
             QDVFNavigator empty;
             EXPECT_EQ(0u, folder.GetEntries(&empty));
             return folder.FolderAddDocuments(empty);
         },
         QDERR_EMPTY_ARRAY_VIEW_FOLDER},
        {"null navigator", [&] { return folder.FolderAddDocuments(QDVFNavigator()); }, QDERR_UNINITIALIZED_ARGUMENT},
        {"unbound handle", [&] { return QDViewFolder().FolderAddDocument(ids[0]); }, QDERR_NO_BODY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.status, c.change());
    }
    // Membership is changed in the folder's note, so a handle bound to the database and the id
    // will do.
    QDViewFolder unopened(db.GetDatabaseBody(), folderId);
    EXPECT_EQ(0u, unopened.FolderAddDocument(ids[2])) << "the folder need not be open";
}

TEST_F(NavigationTest, NoteArraysTakeTheDocumentsAViewOrNavigatorReaches)
{
    Fill();
    QDViewFolder flat = Reopen(MakeView("Flat", false));
    QDViewFolder folder = NewFolder("Basket");
    AddColumns(folder, false, false);
    ASSERT_EQ(0u, folder.Save());
    ASSERT_EQ(0u, folder.FolderAddDocument(ids[1]));
    // Opened again after the addition, so that the navigator taken next includes the new member.
    folder = Reopen(folder.GetNoteID());
    QDVFNavigator basket;
    ASSERT_EQ(0u, folder.GetEntries(&basket));
    // Sorts the ids, so arrays compare as sets and do not depend on the order in which the view
    // showed its rows. The expected ids are sorted the same way.
    auto members = [](const QDNoteArray& a) {
        std::vector<NOTEID> out;
        for (DWORD i = 0; i < a.GetCount(); ++i)
            out.push_back(a.GetNoteID(i));
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<NOTEID> all = ids;
    std::sort(all.begin(), all.end());

    QDNoteArray ofView(flat);
    EXPECT_EQ(all, members(ofView));
    EXPECT_EQ(1u, ofView.GetNoteType());
    EXPECT_EQ(db.GetDatabaseBody(), ofView.GetDatabase().GetDatabaseBody());
    QDNoteArray ofNavigator(basket);
    EXPECT_EQ(std::vector<NOTEID>{ids[1]}, members(ofNavigator));
    // A handle without a body yields an array without a body rather than an exception.
    EXPECT_TRUE(QDNoteArray(QDViewFolder()).IsNull());
    EXPECT_TRUE(QDNoteArray(QDVFNavigator()).IsNull());

    // A view handed to Add adds what it shows, not its own design note.
    QDNoteArray array(db);
    ASSERT_EQ(0u, array.Add(flat));
    EXPECT_EQ(all, members(array));
    EXPECT_FALSE(array.Contains(flat.GetNoteID()));
    // The navigator covers the folder's only member, Pear, so that one id leaves the array. The
    // array works on ids of its own: the view it was filled from still counts three.
    ASSERT_EQ(0u, array.Remove(basket));
    EXPECT_EQ(3u, flat.GetEntryCount()) << "the view's own table is not changed";
    EXPECT_FALSE(array.Contains(ids[1]));
    // Removing ids that are no longer there is no error: Pear has gone already, and the call still
    // succeeds and leaves the array empty.
    ASSERT_EQ(0u, array.Remove(flat));
    EXPECT_EQ(0u, array.GetCount());
    ASSERT_EQ(0u, array.Add(basket));
    EXPECT_EQ(std::vector<NOTEID>{ids[1]}, members(array));

    ASSERT_EQ(0, PcDbCreate("other.vdx", 0, FALSE, 0, 0, 0));
    QDDatabase other;
    ASSERT_EQ(0u, other.CreateDatabaseBody(&session, QDString("other.vdx"), QDString("")));
    ASSERT_EQ(0u, other.Open(0));
    // An array tied to a second database. Adding has to refuse ids from the first, because the
    // same numbers would name other notes there.
    QDNoteArray foreign(other);
    QDViewFolder empty = NewFolder("Empty");
    AddColumns(empty, false, false);
    ASSERT_EQ(0u, empty.Save());
    empty = Reopen(empty.GetNoteID());
    QDNoteArray unbound;
    // None of these calls may change the array, which goes in holding Pear alone and is compared
    // again after the loop.
    struct Case {
        const char* what;
        std::function<QDRESULT()> change;
        QDRESULT status;
    } cases[] = {
        {"no body", [&] { return unbound.Add(flat); }, QDERR_NO_BODY},
        {"no body, navigator", [&] { return unbound.Remove(basket); }, QDERR_NO_BODY},
        {"null view", [&] { return array.Add(QDViewFolder()); }, QDERR_UNINITIALIZED_ARGUMENT},
        {"null navigator", [&] { return array.Remove(QDVFNavigator()); }, QDERR_UNINITIALIZED_ARGUMENT},
        {"another database", [&] { return foreign.Add(flat); }, QDERR_SPECIFIED_NOTE_S_NOTE},
        {"another database, navigator", [&] { return foreign.Add(basket); }, QDERR_SPECIFIED_NOTE_S_NOTE},
        {"removing compares no databases", [&] { return foreign.Remove(flat); }, 0},
        {"a view that shows nothing", [&] { return array.Add(empty); }, QDERR_EMPTY_ARRAY_VIEW_FOLDER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, c.change()) << c.what;
    EXPECT_EQ(std::vector<NOTEID>{ids[1]}, members(array)) << "failures leave the array as it was";
}

TEST_F(NavigationTest, NotesOfAnotherDatabaseNeitherJoinNorLeaveAFolder)
{
    Fill();
    QDViewFolder folder = NewFolder("Basket");
    // Fill comes before the folder is created, so ids[0] is the first note saved and can coincide
    // with the first note of the second database.
    ASSERT_EQ(0u, folder.FolderAddDocument(ids[0]));
    ASSERT_EQ(0, PcDbCreate("other.vdx", 0, FALSE, 0, 0, 0));
    QDDatabase other;
    ASSERT_EQ(0u, other.CreateDatabaseBody(&session, QDString("other.vdx"), QDString("")));
    ASSERT_EQ(0u, other.Open(0));
    NOTEID foreign = Save({"Veg", "Leek", 1}, &other);
    ASSERT_EQ(ids[0], foreign) << "the same id names another note there";
    // Id and class of handle say nothing about where the note lives; only its database
    // distinguishes it from the folder's member. Without comparing databases, the removal below
    // would take out the wrong document.
    QDDocument stranger(other.GetDatabaseBody(), foreign, 0);
    EXPECT_EQ(QDERR_SPECIFIED_NOTE_S_NOTE, folder.FolderAddDocument(stranger));
    EXPECT_EQ(QDERR_SPECIFIED_NOTE_S_NOTE, folder.FolderRemoveDocument(stranger));
    // The members are read through the platform rather than through the folder object. The table
    // belongs to the caller and is destroyed at the end.
    IDTABLEHANDLE members = 0;
    ASSERT_EQ(0, PcFolderDocs(handle, folder.GetNoteID(), &members));
    EXPECT_TRUE(PcIdTableContains(members, ids[0])) << "the folder's own document stays";
    PcIdTableDestroy(members);
}

TEST_F(NavigationTest, AFolderOverAnotherEntryDatabaseRefusesChanges)
{
    Fill();
    QDViewFolder made = NewFolder("Basket");
    ASSERT_EQ(0u, made.Save());
    NOTEID id = made.GetNoteID();
    made.Close();
    ASSERT_EQ(0, PcDbCreate("other.vdx", 0, FALSE, 0, 0, 0));
    QDDatabase other;
    ASSERT_EQ(0u, other.CreateDatabaseBody(&session, QDString("other.vdx"), QDString("")));
    ASSERT_EQ(0u, other.Open(0));
    // Bound in its own database by id; the second database comes in only as the place for the
    // entries.
    QDViewFolder folder(db.GetDatabaseBody(), id);
    // Whether or not the engine shows documents of another database, the ids given would name
    // notes there while the folder lives here.
    // A folder keeps its members with itself: it shows documents of its own database only.
    EXPECT_EQ(QDPlatformStatus(ERR_COLL_DATABASE), folder.Open(0, other));
    EXPECT_EQ(QDERR_SPECIFIED_NOTE_S_NOTE, folder.FolderAddDocument(ids[0]));
    EXPECT_EQ(0u, folder.FolderRemoveAllDocuments()) << "emptying names no ids and stays allowed";
    // Checked at the platform as well: the refused addition has left no trace in the folder.
    IDTABLEHANDLE members = 0;
    ASSERT_EQ(0, PcFolderDocs(handle, id, &members));
    EXPECT_FALSE(PcIdTableContains(members, ids[0]));
    PcIdTableDestroy(members);
}

TEST_F(NavigationTest, AFolderDeletedWhenClosedReportsAFailedDeletion)
{
    QDViewFolder folder = NewFolder("Gone");
    NOTEID id = folder.GetNoteID();
    // Marks the note for deletion at close. Deleting it directly beforehand makes that later
    // deletion fail, which is the situation being tested.
    folder.GetNoteBody()->SetDeleteOnClose(TRUE);
    ASSERT_EQ(0, PcNoteDelete(handle, id, 0)) << "someone else deleted it first";
    // The body is closed directly to get its status. Only the fact of an error is checked, not
    // which code the platform chose.
    EXPECT_TRUE(QDIsError(folder.GetNoteBody()->Close())) << "the platform's refusal is reported";

    // The counterpart without interference: the close returns 0, and the note can no longer be
    // opened afterwards.
    QDViewFolder kept = NewFolder("Kept");
    NOTEID keptId = kept.GetNoteID();
    kept.GetNoteBody()->SetDeleteOnClose(TRUE);
    EXPECT_EQ(0u, kept.GetNoteBody()->Close());
    NOTEHANDLE note = 0;
    EXPECT_NE(0, PcNoteOpen(handle, keptId, 0, &note)) << "the folder is gone";
}

/* ---- Deletion ---- */

TEST_F(NavigationTest, DeletingEntriesDeletesTheirDocuments)
{
    Fill();
    // With categories and totals the rows are C:Fruit, D:Apple, D:Pear, C:Veg, D:Leek, T.
    QDViewFolder view = Reopen(MakeView("By topic", true, true));
    QDVFNavigator nav;
    ASSERT_EQ(0u, view.GetEntries(&nav));
    QDVFEntry fruit;
    ASSERT_EQ(0u, nav.Goto(QDNAVIGATION_FIRST, &fruit));
    // The second argument decides whether the documents below an entry go too. With 0 a category
    // is refused, since it has no document itself; with 1, further down, Apple and Pear are
    // deleted.
    EXPECT_EQ(QDERR_CANNOT_DELETE_CATEGORY_TOTAL, nav.DeleteEntries(&fruit, 0));
    QDVFEntry mine;
    // Same row, but taken from the view's own navigator. An entry can only be deleted through the
    // navigator that gave it.
    ASSERT_EQ(0u, view.Goto(QDNAVIGATION_FIRST, &mine));
    EXPECT_EQ(QDERR_CANNOT_DELETE_ENTRIES_DO, nav.DeleteEntries(&mine, 1)) << "an entry of another navigator";
    QDVFEntry total;
    ASSERT_EQ(0u, nav.Goto(QDNAVIGATION_LAST, &total));
    ASSERT_TRUE(total.IsTotal());
    EXPECT_EQ(QDERR_CANNOT_DELETE_CATEGORY_TOTAL, nav.DeleteEntries(&total, 1))
        << "a total without children names no document";
    // After the deletion the entry handle is emptied, so it cannot be used for a row that is gone.
    // The navigator shows the change only after its refresh.
    ASSERT_EQ(0u, nav.DeleteEntries(&fruit, 1));
    EXPECT_TRUE(fruit.IsNull());
    ASSERT_EQ(0u, nav.Refresh());
    EXPECT_EQ((Rows{"C:Veg", "D:Leek", "T"}), Walk(nav));
    QDVFEntry leek;
    ASSERT_EQ(0u, nav.Goto(QDNAVIGATION_FIRST));
    // From C:Veg, the first remaining row, this steps over the category to Leek.
    ASSERT_EQ(0u, nav.Goto(QDNAVIGATION_NEXT_NONCATEGORY, &leek));
    QDVFPosition at;
    ASSERT_EQ(0u, leek.GetPosition(&at));
    // Deletes by position instead of by entry. The position is used before the refresh, while it
    // still refers to the rows as they were read.
    ASSERT_EQ(0u, nav.DeleteEntries(at, 0));
    ASSERT_EQ(0u, nav.Refresh());
    // With the last document both its category and the total disappear.
    EXPECT_EQ(0u, nav.GetEntryCount());
    QDDocumentArray docs;
    EXPECT_EQ(QDWARN_NOT_FOUND, db.GetDocuments(&docs)) << "no document is left";
}

TEST_F(NavigationTest, DeletingAllEntriesForgetsTheTable)
{
    Fill();
    QDViewFolder view = Reopen(MakeView("Flat", false));
    IDTABLEHANDLE first = 0, again = 0;
    ASSERT_EQ(0u, view.GetIDTable(&first));
    ASSERT_EQ(0u, view.GetIDTable(&again));
    EXPECT_EQ(first, again) << "the table is built once";
    // The table was built before the deletion. If it were kept, it would go on naming deleted
    // notes.
    ASSERT_EQ(0u, view.DeleteAllEntries());
    ASSERT_EQ(0u, view.Refresh());
    EXPECT_EQ(0u, view.GetEntryCount());
}

/* ---- Two processes ---- */

TEST(ViewProcess, SavesDocumentsForTheParent)
{
    // This case is the child half of a pair. Without the variable it was started in an ordinary
    // run and skips itself; with it, it works in the parent's directory.
    const char* dir = std::getenv("QD_VIEW_CHILD_DIR");
    if (!dir)
        GTEST_SKIP() << "run by another test";
    QDPellumSession session;
    // Starts from the parent's own settings file, so both processes work with the same database
    // files.
    ASSERT_EQ(session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, (std::string(dir) + "/PELLUM.INI").c_str()), 0u);
    QDDatabase db;
    ASSERT_EQ(db.CreateDatabaseBody(&session, QDString("views.vdx"), QDString("")), 0u);
    ASSERT_EQ(db.Open(0), 0u);
    // Saved in reverse alphabetical order, so the sorted result in the parent comes from the view
    // and not from the order of saving.
    for (const char* subject : {"Cherry", "Banana"}) {
        QDDocument doc;
        ASSERT_EQ(0u, db.CreateDocument(&doc));
        ASSERT_EQ(0, PcItemSetText(doc.GetNoteBody()->GetNoteHandle(), "Topic", "Fruit", 0xFFFF));
        ASSERT_EQ(0, PcItemSetText(doc.GetNoteBody()->GetNoteHandle(), "Subject", subject, 0xFFFF));
        ASSERT_EQ(0u, doc.Save());
        doc.Close();
    }
    db.Close();
}

TEST_F(NavigationTest, AViewSeesWhatAnotherProcessSavedAfterARefresh)
{
    Fill();
    QDViewFolder view = Reopen(MakeView("By topic", true));
    EXPECT_EQ(5u, view.GetEntryCount());
    // The child is named by its test name and gets the directory in its environment. Its documents
    // have to be stored before the parent refreshes.
    qdtest::RunChildCase("ViewProcess.SavesDocumentsForTheParent", {"QD_VIEW_CHILD_DIR=" + temp.dir().path().string()});
    EXPECT_EQ(5u, view.GetEntryCount()) << "the count is kept until a refresh";
    ASSERT_EQ(0u, view.Refresh());
    // Two new documents under the existing Fruit category: 5 + 2 rows and no new category.
    EXPECT_EQ(7u, view.GetEntryCount());
    QDVFNavigator all;
    ASSERT_EQ(0u, view.GetEntries(&all));
    EXPECT_EQ((Rows{"C:Fruit", "D:Apple", "D:Banana", "D:Cherry", "D:Pear", "C:Veg", "D:Leek"}), Walk(all));
}

}  // namespace

/* ---- The entry cache ---- */

namespace {

TEST(VFCacheTest, TheSettingGivesTheRowsOfOneFill)
{
    // Fractions are cut off, so "10.9" gives 10. Values beyond 32 bits, negative ones and an empty
    // setting give the largest number: 4294967295 still fits, 4294967296 does not. Only "0" gives
    // no rows.
    struct Case {
        const char* text;
        DWORD rows;
    } cases[] = {
        {"", 0xFFFFFFFFu}, {"0", 0}, {"10.9", 10}, {"25", 25}, {"4294967295", 0xFFFFFFFFu},
        {"4294967296", 0xFFFFFFFFu}, {"1e12", 0xFFFFFFFFu}, {"-1", 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rows, QDVFCache::ParseMaxEntries(c.text)) << c.text;
    // Text that is no number is thrown as a conversion error instead of being taken as a default.
    EXPECT_EQ(QDERR_CONVERSION, qdtest::Thrown([] { QDVFCache::ParseMaxEntries("many"); }));
}

// Compares what a walk shows under different cache limits. Everything collects the rows and notes
// how many of them the cache held; the tests set the limit before they call it.
class CacheTest : public NavigationTest {
protected:
    /* Everything a program can see of a walk: forwards, backwards, by index and by position. */
    Rows Everything(QDViewFolder& view)
    {
        // Each kind of access marks its rows with a prefix of its own, so a difference between two
        // runs tells which one went wrong. The calls expect the five rows of the categorized view
        // filled by Fill.
        QDVFNavigator nav;
        EXPECT_EQ(0u, view.GetEntries(&nav));
        Rows seen = Walk(nav);
        QDVFEntry entry;
        for (QDRESULT s = nav.Goto(QDNAVIGATION_LAST, &entry); s == 0; s = nav.Goto(QDNAVIGATION_PREV, &entry))
            seen.push_back("<" + Row(entry));
        // The indexes jump forwards and backwards, so a small cache has to be refilled in both
        // directions.
        for (DWORD i : {3u, 0u, 4u, 1u, 2u})
            seen.push_back("[" + Row(nav[i]));
        QDVFPosition at;
        // Goes from C:Fruit to its peer C:Veg, keeps that position and reads the entry back by it.
        // The previous category from there is C:Fruit, and before that one there is none.
        EXPECT_EQ(0u, nav.Goto(QDNAVIGATION_FIRST));
        EXPECT_EQ(0u, nav.Goto(QDNAVIGATION_NEXT_PEER));
        EXPECT_EQ(0u, nav.GetPosition(&at));
        EXPECT_EQ(0u, nav.GetEntry(&entry, at));
        seen.push_back("@" + Row(entry));
        EXPECT_EQ(0u, nav.Goto(QDNAVIGATION_PREV_CATEGORY, &entry));
        seen.push_back("c" + Row(entry));
        EXPECT_EQ(QDWARN_NOT_FOUND, nav.Goto(QDNAVIGATION_PREV_CATEGORY, &entry));
        // Taken before the subtree is walked, so it describes the navigator over the whole view.
        lastCacheRows = nav.GetVFNavigatorBody()->GetCache().GetCount();
        QDVFNavigator fruit;
        // The subtree hangs on the view's own place, hence the move to Fruit first. It holds two
        // rows, so index 1 is Pear and index 2 is out of range.
        EXPECT_EQ(0u, view.Goto(QDNAVIGATION_FIRST));
        EXPECT_EQ(0u, view.GetDescendants(&fruit));
        for (const std::string& row : Walk(fruit))
            seen.push_back("s" + row);
        for (QDRESULT s = fruit.Goto(QDNAVIGATION_LAST, &entry); s == 0; s = fruit.Goto(QDNAVIGATION_PREV, &entry))
            seen.push_back("s<" + Row(entry));
        seen.push_back("s[" + Row(fruit[1]));
        EXPECT_THROW_STATUS(fruit[2], QDERR_SUBSCRIPT_RANGE);
        return seen;
    }
    // Set by each call of Everything and read by the test right after it.
    DWORD lastCacheRows = 0;
};

TEST_F(CacheTest, EveryLimitGivesTheSameAnswers)
{
    Fill();
    QDViewFolder plain = Reopen(MakeView("By topic", true));
    // The limit is in place before Everything makes its navigator. The run without a cache
    // supplies the expected rows for all the others.
    ASSERT_EQ(0, PcEnvSetText("$QDOBJKIT_MAX_CACHE_ENTRIES", "0"));
    Rows expected = Everything(plain);
    EXPECT_EQ(0u, lastCacheRows) << "0 turns the cache off";
    EXPECT_EQ((Rows{"C:Fruit", "D:Apple", "D:Pear", "C:Veg", "D:Leek", "<D:Leek", "<C:Veg", "<D:Pear", "<D:Apple",
                    "<C:Fruit", "[C:Veg", "[C:Fruit", "[D:Leek", "[D:Apple", "[D:Pear", "@C:Veg", "cC:Fruit", "sD:Apple", "sD:Pear", "s<D:Pear",
                    "s<D:Apple", "s[D:Pear"}),
              expected);
    // The bound is the smaller of the limit and the five rows of the view: "3.7" allows 3, while
    // an empty setting and "100" end at 5.
    struct Case {
        const char* setting;
        DWORD mostRows;
    } cases[] = {{"1", 1}, {"2", 2}, {"3.7", 3}, {"", 5}, {"100", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        ASSERT_EQ(0, PcEnvSetText("$QDOBJKIT_MAX_CACHE_ENTRIES", c.setting));
        QDViewFolder view = Reopen(plain.GetNoteID());
        EXPECT_EQ(expected, Everything(view));
        // The count of cached rows must stay within the limit but above 0; otherwise the run would
        // not have used the cache, and equal rows would prove nothing.
        EXPECT_GE(c.mostRows, lastCacheRows);
        EXPECT_LT(0u, lastCacheRows);
    }
    // The loop ends with a limit of 100, so the setting is put back to empty.
    EXPECT_EQ(0, PcEnvSetText("$QDOBJKIT_MAX_CACHE_ENTRIES", ""));
}

TEST_F(CacheTest, EveryMoveFromEveryRowIsAnsweredAsTheNavigatorAnswersIt)
{
    Fill();
    Save({"Fruit", "Quince", 4});
    QDViewFolder plain = Reopen(MakeView("By topic", true, true));
    // Runs every move from every row under one setting and records each outcome as text. The view
    // is opened anew for each setting.
    auto moves = [&](const char* setting) {
        EXPECT_EQ(0, PcEnvSetText("$QDOBJKIT_MAX_CACHE_ENTRIES", setting));
        QDViewFolder view = Reopen(plain.GetNoteID());
        QDVFNavigator nav;
        EXPECT_EQ(0u, view.GetEntries(&nav));
        Rows seen;
        DWORD count = nav.GetEntryCount();
        // The index sets the navigator on its starting row again before each move, because the
        // move before it may have left it elsewhere.
        for (DWORD from = 0; from < count; ++from)
            for (int move = 0; move < QDNAVIGATION_COUNT; ++move) {
                (void)nav[from];
                QDVFEntry entry;
                QDRESULT status = 0;
                // A move may throw as well as return a status. Both are recorded, in different
                // words, so the two runs have to agree on the manner of failure too.
                QDRESULT thrown = qdtest::Thrown([&] { status = nav.Goto((QDNAVIGATION)move, &entry); });
                // The label holds the starting row and the number of the move, so a mismatch names
                // the exact step.
                seen.push_back(std::to_string(from) + "/" + std::to_string(move) + ": " +
                               (thrown ? "thrown " + std::to_string(thrown)
                                       : status ? std::to_string(status) : Row(entry)));
            }
        return seen;
    };
    Rows uncached = moves("0");
    Rows cached = moves("");
    EXPECT_EQ(0, PcEnvSetText("$QDOBJKIT_MAX_CACHE_ENTRIES", ""));
    // Asserted because the loop indexes both lists by the length of the first.
    ASSERT_EQ(uncached.size(), cached.size());
    for (size_t i = 0; i < uncached.size(); ++i)
        EXPECT_EQ(uncached[i], cached[i]);
}

TEST_F(CacheTest, RowsAreReadInPlaceAndFoundByPosition)
{
    Fill();
    QDViewFolder view = Reopen(MakeView("By topic", true));
    QDVFNavigator nav;
    ASSERT_EQ(0u, view.GetEntries(&nav));
    QDVFEntry entry;
    // The first read fills the cache, and five rows fit in one fill. The loop below relies on all
    // of them being there.
    ASSERT_EQ(0u, nav.Goto(QDNAVIGATION_FIRST, &entry));
    const QDVFCache& cache = nav.GetVFNavigatorBody()->GetCache();
    ASSERT_EQ(5u, cache.GetCount()) << "C:Fruit D:Apple D:Pear C:Veg D:Leek";
    const bool categories[] = {true, false, false, true, false};
    for (DWORD slot = 0; slot < cache.GetCount(); ++slot) {
        SCOPED_TRACE(slot);
        // A pointer into the cache's own buffer. It stays in use after nav[slot] is read, which
        // works because every row is already cached and no new fill is needed.
        const char* row = cache.GetRow(slot);
        EXPECT_EQ(categories[slot], (bool)cache.IsCategory(row));
        EXPECT_EQ(!categories[slot], (bool)cache.IsMainTopic(row));
        EXPECT_EQ(0, cache.IsUnread(row)) << "no unread list";
        COLLECTIONPOSITION at;
        cache.GetCollectionPosition(row, &at);
        EXPECT_EQ(categories[slot] ? 0 : 1, at.Level);
        // The lookup by position gives the slot, so reading a position out of a row and searching
        // for it must lead back to the same row.
        EXPECT_EQ((long)slot, cache.FindEntry(QDVFPosition(&at)));
        // The entry is built from the cached bytes and compared with the one the navigator gives
        // for the same index.
        QDVFEntry made;
        ASSERT_EQ(0u, cache.GetEntry(row, &made));
        QDVFEntry read = nav[slot];
        EXPECT_EQ(Row(read), Row(made));
        EXPECT_EQ(read.GetNoteID(), made.GetNoteID());
        // The fixed part, the position, the summary: the size walks from row to row.
        DWORD positionBytes = ((DWORD)at.Level + 2) * 4;
        // A category at level 0 has 8 bytes of position, a document at level 1 has 12. The summary
        // follows and starts with its own length, copied by memcpy since a row may begin at an odd
        // address.
        WORD summary;
        std::memcpy(&summary, row + VFENTRYDATA_SIZE + positionBytes, 2);
        EXPECT_EQ(VFENTRYDATA_SIZE + positionBytes + summary, cache.GetEntrySize(row));
    }
    // Starts from Apple's position 1.1 and becomes 1.7, which lies behind Pear at 1.2 and before
    // Veg at 2, so the place is within the cached rows without being one of them.
    COLLECTIONPOSITION between;
    cache.GetCollectionPosition(cache.GetRow(1), &between);
    between.Ordinal[1] = 7;  // after Apple, Pear and every other document of the category
    EXPECT_EQ(-3, cache.FindEntry(QDVFPosition(&between))) << "inside the run, but no row";
}

TEST_F(CacheTest, CachedRowsStayAsReadUntilARefresh)
{
    Fill();
    QDViewFolder view = Reopen(MakeView("Flat", false));
    QDVFNavigator nav;
    ASSERT_EQ(0u, view.GetEntries(&nav));
    QDVFEntry apple;
    ASSERT_EQ(0u, nav.Goto(QDNAVIGATION_FIRST, &apple));
    EXPECT_EQ(3u, nav.GetVFNavigatorBody()->GetCache().GetCount()) << "one fill reads the whole view";
    // Deleted through the database, behind the navigator's back; nothing tells the cache about it.
    ASSERT_EQ(0u, db.DeleteNote(ids[1]));
    EXPECT_EQ((Rows{"D:Apple", "D:Pear", "D:Leek"}), Walk(nav)) << "the deleted pear is still served";
    ASSERT_EQ(0u, nav.Refresh());
    EXPECT_EQ(0u, nav.GetVFNavigatorBody()->GetCache().GetCount()) << "a refresh empties the cache";
    EXPECT_EQ((Rows{"D:Apple", "D:Leek"}), Walk(nav));
}

}  // namespace

/* ---- Unread marks and the states of a design ---- */

namespace {

TEST_F(NavigationTest, TheUnreadListMarksEntriesAndGuidesUnreadMoves)
{
    Fill();
    NOTEID id = MakeView("Flat", false);
    char user[257] = {0};
    ASSERT_EQ(0, PcUserNameCurrent(user));
    IDTABLEHANDLE unread = 0;
    // The table lists what the current user has not read. It is copied before the change because
    // the call that stores it takes the state before and the state after.
    ASSERT_EQ(0, PcUnreadTableGet(handle, user, (WORD)std::strlen(user), TRUE, &unread));
    IDTABLEHANDLE before = 0;
    ASSERT_EQ(0, PcIdTableCopy(unread, &before));
    ASSERT_EQ(0, PcIdTableDelete(unread, ids[1], nullptr)) << "the pear is read";
    ASSERT_EQ(0, PcUnreadTableSet(handle, user, (WORD)std::strlen(user), TRUE, before, unread));
    // Both tables belong to the test and are released once the new state is stored.
    PcIdTableDestroy(before);
    PcIdTableDestroy(unread);

    QDViewFolder view(db.GetDatabaseBody(), id);
    // The flag loads the unread list, without which questions and moves about unread entries are
    // refused.
    ASSERT_EQ(0u, view.Open(QDVFOPENFLAGS_USE_UNREAD_LIST));
    // Rows: Apple, Pear (read), Leek.
    QDVFEntry entry;
    ASSERT_EQ(0u, view.Goto(QDNAVIGATION_FIRST, &entry));
    EXPECT_TRUE(entry.IsUnread());
    ASSERT_EQ(0u, view.Goto(QDNAVIGATION_NEXT_UNREAD, &entry));
    EXPECT_EQ("D:Leek", Row(entry)) << "the read pear is passed over";
    // One step back from Leek leads to the pear, which is read. From there the next unread entry
    // backwards is Apple, and before Apple there is none.
    ASSERT_EQ(0u, view.Goto(QDNAVIGATION_PREV, &entry));
    EXPECT_FALSE(entry.IsUnread());
    ASSERT_EQ(0u, view.Goto(QDNAVIGATION_PREV_UNREAD_MAIN, &entry));
    EXPECT_EQ("D:Apple", Row(entry));
    EXPECT_EQ(QDWARN_NOT_FOUND, view.Goto(QDNAVIGATION_PREV_UNREAD));
}

TEST_F(NavigationTest, ANewDesignTakesItsCollectionWhenFirstSaved)
{
    Fill();
    // The note is put together with platform calls and never saved, so the view starts as a design
    // that has no stored note yet.
    NOTEHANDLE note = 0;
    ASSERT_EQ(0, PcNoteCreate(handle, &note));
    WORD cls = NOTE_CLASS_VIEW;
    ASSERT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
    ASSERT_EQ(0, PcItemSetText(note, "$TITLE", "Fresh", 0xFFFF));
    ASSERT_EQ(0, PcItemSetText(note, "$Flags", "", 0xFFFF));
    QDRESULT made = 0;
    QDViewFolder view;
    // A constructor has no result, so it reports through the status passed by address, which is
    // checked before the body is used. The flag keeps it from opening at once.
    view = new QDViewFolderBody(db.GetDatabaseBody(), note, &made, QDVFTYPE_UNKNOWN, QDVFOPENFLAGS_NO_OPEN);
    ASSERT_EQ(0u, made);
    ASSERT_EQ(0u, view.GetViewFolderBody()->Open(0, db.GetDatabaseBody()));
    QDVFNavigator nav;
    // Opening has succeeded, yet there is no collection: an index needs a stored design. Moves and
    // navigators say so until the save.
    EXPECT_EQ(QDERR_VIEW_FOLDER_SAVED_BEFORE, view.GetEntries(&nav));
    EXPECT_EQ(QDERR_VIEW_FOLDER_SAVED_BEFORE, view.Goto(QDNAVIGATION_FIRST));
    AddColumns(view, false, false);
    ASSERT_EQ(0u, view.Save());
    EXPECT_EQ(3u, view.GetEntryCount()) << "the first save opens the collection";
    // The navigator that was refused before can now be taken without a further open.
    EXPECT_EQ(0u, view.GetEntries(&nav));
}

TEST_F(NavigationTest, AChangedDesignIsNotIndexedBeforeItIsSaved)
{
    Fill();
    NOTEID id = MakeView("Flat", false);
    QDViewFolder view(db.GetDatabaseBody(), id);
    ASSERT_EQ(0u, view.Open(QDVFOPENFLAGS_DESIGN_ONLY));
    // Any unsaved change will do here; it makes the design in memory differ from the stored one.
    ASSERT_EQ(0u, view.SetComment(QDString("changed")));
    // Without an index stored the platform is not asked to build one from an unsaved design.
    EXPECT_EQ(QDERR_VIEW_FOLDER_SAVED_BEFORE, view.Open(0));
    EXPECT_EQ(QDERR_VIEW_FOLDER_SAVED_BEFORE, view.Goto(QDNAVIGATION_FIRST));
    // A second view, equally without an index, to show that the flag against creating one is
    // answered with its own error.
    QDViewFolder strict(db.GetDatabaseBody(), MakeView("Never indexed", false));
    ASSERT_EQ(0u, strict.Open(QDVFOPENFLAGS_DESIGN_ONLY));
    ASSERT_EQ(0u, strict.SetComment(QDString("changed")));
    EXPECT_EQ(QDERR_CANNOT_CREATE_VIEW_FOLDER_2, strict.Open(QDVFOPENFLAGS_NO_CREATE));
    ASSERT_EQ(0u, view.Save());
    // The save has taken the collection on its own, as with a new design, so a further open finds
    // nothing to do.
    EXPECT_EQ(QDWARN_ALREADY_OPEN, view.Open(0));
    view.Close();
    EXPECT_EQ(3u, Reopen(id).GetEntryCount()) << "once saved the design is indexed";
}

}  // namespace

namespace {

TEST(NavigateCodesTest, EachMoveHasThePlatformsCode)
{
    // Most moves map to the code of the same name. The first and last entry are the exceptions:
    // they map to NAVIGATE_CURRENT and NAVIGATE_NEXT, the codes used once a place has been chosen.
    struct Case {
        QDNAVIGATION move;
        BYTE code;
    } cases[] = {
        {QDNAVIGATION_CHILD, NAVIGATE_CHILD},
        {QDNAVIGATION_FIRST, NAVIGATE_CURRENT},
        {QDNAVIGATION_FIRST_PEER, NAVIGATE_FIRST_PEER},
        {QDNAVIGATION_LAST, NAVIGATE_NEXT},
        {QDNAVIGATION_LAST_PEER, NAVIGATE_LAST_PEER},
        {QDNAVIGATION_MAIN, NAVIGATE_MAIN},
        {QDNAVIGATION_NEXT, NAVIGATE_NEXT},
        {QDNAVIGATION_NEXT_CATEGORY, NAVIGATE_NEXT_CATEGORY},
        {QDNAVIGATION_NEXT_MAIN, NAVIGATE_NEXT_MAIN},
        {QDNAVIGATION_NEXT_NONCATEGORY, NAVIGATE_NEXT_NONCATEGORY},
        {QDNAVIGATION_NEXT_PARENT, NAVIGATE_NEXT_PARENT},
        {QDNAVIGATION_NEXT_PEER, NAVIGATE_NEXT_PEER},
        {QDNAVIGATION_NEXT_UNREAD, NAVIGATE_NEXT_UNREAD},
        {QDNAVIGATION_NEXT_UNREAD_MAIN, NAVIGATE_NEXT_UNREAD_MAIN},
        {QDNAVIGATION_PARENT, NAVIGATE_PARENT},
        {QDNAVIGATION_PREV, NAVIGATE_PREV},
        {QDNAVIGATION_PREV_CATEGORY, NAVIGATE_PREV_CATEGORY},
        {QDNAVIGATION_PREV_MAIN, NAVIGATE_PREV_MAIN},
        {QDNAVIGATION_PREV_NONCATEGORY, NAVIGATE_PREV_NONCATEGORY},
        {QDNAVIGATION_PREV_PARENT, NAVIGATE_PREV_PARENT},
        {QDNAVIGATION_PREV_PEER, NAVIGATE_PREV_PEER},
        {QDNAVIGATION_PREV_UNREAD, NAVIGATE_PREV_UNREAD},
        {QDNAVIGATION_PREV_UNREAD_MAIN, NAVIGATE_PREV_UNREAD_MAIN},
    };
    // A move added to the enumeration without a line here makes the counts differ, so the table
    // cannot fall behind unnoticed.
    ASSERT_EQ(sizeof cases / sizeof cases[0], (size_t)QDNAVIGATION_COUNT);
    for (const Case& c : cases)
        EXPECT_EQ(c.code, NavigateCodes[c.move]) << (int)c.move;
}

}  // namespace

namespace {

TEST_F(NavigationTest, ColumnsGiveTheirValuesByIndexAndTitle)
{
    Fill();
    QDViewFolder made = NewView("Titled");
    // Columns are numbered from 0: topic, subject, amount.
    AddColumns(made, false, true);
    QDVFColumn subject, amount;
    ASSERT_EQ(0u, made.GetColumn(1, &subject));
    // The title differs from the item name "Subject", so finding the value by "What" proves that
    // titles are searched, not item names.
    ASSERT_EQ(0u, subject.SetTitle(QDString("What")));
    ASSERT_EQ(0u, made.GetColumn(2, &amount));
    amount.SetHideColumn(1);
    ASSERT_EQ(0u, made.Save());
    NOTEID id = made.GetNoteID();
    made.Close();
    QDViewFolder view = Reopen(id);
    QDVFEntry apple;
    ASSERT_EQ(0u, view.Goto(QDNAVIGATION_FIRST, &apple));
    QDText what;
    what = apple.GetColumnItem(QDString("What"));
    EXPECT_EQ("Apple", Text((QDString)what[0]));
    EXPECT_FALSE(apple.GetColumnItem(2).GetItemBody()) << "a hidden column is empty unless asked for";
    QDNumbers number;
    // The second argument asks for hidden columns as well, and the value is there again: hiding
    // affects what is shown, not what is read.
    number = apple.GetColumnItem(2, 1);
    EXPECT_EQ(1.0, (double)number[0]);
    EXPECT_THROW_STATUS(apple.GetColumnItem(QDString("")), QDERR_NULL_STRING);
    QDVFEntry empty;
    EXPECT_THROW_STATUS(empty.GetNoteID(), QDERR_NO_BODY);
    // The missing body is reported before the null pointer is looked at.
    EXPECT_EQ(QDERR_NO_BODY, empty.GetDocument(nullptr));
}

}  // namespace

namespace {

TEST_F(NavigationTest, TheSummaryIndexMatchesItemsToColumnsInOrder)
{
    QDViewFolder view = Reopen(MakeView("Flat", false, true));
    QDViewFolderBody* body = view.GetViewFolderBody();
    // Items "Subject" and "Amount": the topic column has none, the next two take them in turn.
    qdtest::Bytes summary;
    // Room for the total length, filled in once the size is known. After it come the number of
    // items, a pair of lengths for each, and then names and values.
    qdtest::Put16(summary, 0);
    qdtest::Put16(summary, 2);
    // Length of the name and length of the value: "Subject" has 7 letters, and its value is a type
    // word of 2 bytes plus "ab", so 4.
    qdtest::Put16(summary, 7);
    qdtest::Put16(summary, 4);
    qdtest::Put16(summary, 6);
    qdtest::Put16(summary, 4);
    qdtest::PutText(summary, "Subject");
    qdtest::Put16(summary, TYPE_TEXT);
    qdtest::PutText(summary, "ab");
    qdtest::PutText(summary, "Amount");
    qdtest::Put16(summary, TYPE_TEXT);
    qdtest::PutText(summary, "cd");
    // The whole is 4 + 2 * 4 + 11 + 10 = 33 bytes, so writing the low byte of the length is
    // enough.
    summary[0] = (BYTE)summary.size();
    body->InitializeSummaryIndex(summary.data(), 0);
    // 0xFFFF marks a column without an item. The other two get the numbers of the items, not of
    // the columns.
    EXPECT_EQ(0xFFFF, body->GetSummaryIndex(0));
    EXPECT_EQ(0, body->GetSummaryIndex(1));
    EXPECT_EQ(1, body->GetSummaryIndex(2));
    EXPECT_FALSE(body->IsSummaryIndexed()) << "a mapping not asked to be kept is built again";

    // Two items need 4 + 2 * 4 = 12 bytes before the first name, more than the 8 now claimed.
    // Nothing may be read from them, and every column ends without an item.
    summary[0] = 8;  // descriptors that do not fit in the summary
    body->InitializeSummaryIndex(summary.data(), 1);
    for (DWORD c = 0; c < 3; ++c)
        EXPECT_EQ(0xFFFF, body->GetSummaryIndex(c)) << c;
    EXPECT_TRUE(body->IsSummaryIndexed());
}

}  // namespace

namespace {

/* Gives the last column of a stored view the constant value (type word first), in place in its
 * "$ViewFormat": the length in its column record, the bytes after its packed data. */
void GiveLastColumnConstant(DBHANDLE db, NOTEID view, const qdtest::Bytes& constant)
{
    qdtest::Bytes format = qdtest::StoredValue(db, view, "$ViewFormat");
    ASSERT_GT(format.size(), 2u);
    // Dropped because the append below is given the type as a separate argument and would
    // otherwise store it twice.
    format.erase(format.begin(), format.begin() + 2);  // the type word
    // The sizes of the records as stored, which need not equal those of the structures in memory.
    size_t header = ODSLength(ODS_VIEW_TABLE_RECORD), record = ODSLength(ODS_VIEW_COLUMN_RECORD);
    WORD columns;
    std::memcpy(&columns, format.data() + 2, 2);
    // The records of all columns stand together behind the table record, and their variable data
    // follow behind the last one. There must be at least one column, as the offset of the last is
    // counted from the number less one.
    size_t packed = header + columns * record, last = header + (columns - 1u) * record;
    for (WORD c = 0; c < columns; ++c)
        for (size_t field = 2; field <= 5; ++field) {
            // The words at offsets 4, 6, 8 and 10 of a column record are lengths of its variable
            // data. Adding them up over all columns moves the offset to the end of that data.
            WORD length;
            std::memcpy(&length, format.data() + header + c * record + 2 * field, 2);
            packed += length;
        }
    WORD length = (WORD)constant.size();
    // Offset 10 is the last of those lengths, that of the constant. The constant of the last
    // column lies at the very end, so inserting it there shifts nothing else.
    std::memcpy(format.data() + last + 10, &length, 2);
    format.insert(format.begin() + (long)packed, constant.begin(), constant.end());
    NOTEHANDLE note;
    ASSERT_EQ(NOERROR, PcNoteOpen(db, view, 0, &note));
    // Deleted first, because an append adds another item of the same name instead of replacing it;
    // 11 is the length of "$ViewFormat".
    ASSERT_EQ(NOERROR, PcItemDelete(note, "$ViewFormat", 11));
    ASSERT_EQ(NOERROR, PcItemAppend(note, 0, "$ViewFormat", 11, TYPE_VIEW_FORMAT, format.data(), (DWORD)format.size()));
    ASSERT_EQ(NOERROR, PcNoteUpdate(note, 0));
    PcNoteClose(note);
}

// Gives one string for each entry of a text or text list, with its length respected, so empty
// entries stay visible in the comparison.
std::vector<std::string> Texts(const QDItem& item)
{
    std::vector<std::string> out;
    QDText text;
    text = item;
    for (DWORD i = 0; i < text.GetCount(); ++i) {
        QDString entry = text[i];
        out.emplace_back(entry.GetBuf(), entry.GetBufLength());
    }
    return out;
}

TEST_F(NavigationTest, ConstantColumnsShowTheirSpecialValuesForEachEntry)
{
    Fill();
    struct Case {
        const char* name;
        qdtest::Bytes constant;
        std::vector<std::string> pear;  // what the second document under Fruit shows
    };
    // A constant as stored: the type word, then the bytes of the text without a terminator.
    auto text = [](const std::string& t) {
        qdtest::Bytes v;
        qdtest::Put16(v, TYPE_TEXT);
        qdtest::PutText(v, t);
        return v;
    };
    // In a list all the lengths come first and the texts after them, which takes two loops over
    // the entries.
    auto list = [](const std::vector<std::string>& entries) {
        qdtest::Bytes v;
        qdtest::Put16(v, TYPE_TEXT_LIST);
        qdtest::Put16(v, (WORD)entries.size());
        for (const std::string& e : entries)
            qdtest::Put16(v, (WORD)e.size());
        for (const std::string& e : entries)
            qdtest::PutText(v, e);
        return v;
    };
    // For Pear, the second document under the first category, N gives 1.2, S gives 2 and C gives
    // 0. The literal is split before "C below" because C is a hexadecimal digit and would be read
    // into the escape.
    const Case cases[] = {
        {"number and counts", text("No. \x7FN, \x7FS here, \x7F" "C below"), {"No. 1.2, 2 here, 0 below"}},
        {"view and unknown mark", text("\x7FV \x7FQ \x7F"), {"Marked \x7FQ \x7F"}},
        {"each list entry on its own", list({"#\x7FN", "", "of \x7FV"}), {"#1.2", "", "of Marked"}},
        {"no mark", text("plain"), {"plain"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds the view under the same name, which the V mark has to show, and deletes
        // it at the end of the round.
        QDViewFolder made = NewView("Marked");
        AddColumns(made, true, false);
        QDVFColumn mark;
        ASSERT_EQ(0u, made.AppendColumn(&mark));
        // No document has an item of this name, so whatever the column shows comes from the
        // constant.
        ASSERT_EQ(0u, mark.SetFieldName(QDString("Mark")));
        ASSERT_EQ(0u, made.Save());
        NOTEID id = made.GetNoteID();
        made.Close();
        // Done between closing the design and opening it again, so that the open handle neither
        // overwrites the change nor works with the older format.
        GiveLastColumnConstant(handle, id, c.constant);
        QDViewFolder view = Reopen(id);
        QDVFNavigator all;
        ASSERT_EQ(0u, view.GetEntries(&all));
        QDVFEntry entry;
        ASSERT_EQ(0u, all.Goto(QDNAVIGATION_FIRST, &entry));
        EXPECT_FALSE(entry.GetColumnItem(2).GetItemBody()) << "a category shows no plain column";
        // Two steps from the category: the first reaches Apple, the second Pear, as the next check
        // confirms.
        ASSERT_EQ(0u, all.Goto(QDNAVIGATION_NEXT, &entry));
        ASSERT_EQ(0u, all.Goto(QDNAVIGATION_NEXT, &entry));
        ASSERT_EQ("D:Pear", Row(entry));
        EXPECT_EQ(c.pear, Texts(entry.GetColumnItem(2)));
        view.Close();
        ASSERT_EQ(NOERROR, PcNoteDelete(handle, id, 0));
    }
}

TEST(SummaryTranslateTest, AValueThatOutgrowsItsRoomIsRefused)
{
    // Level 1 means two ordinals, so the place reads 12.345, six characters.
    COLLECTIONPOSITION at{};
    at.Level = 1;
    at.Ordinal[0] = 12, at.Ordinal[1] = 345;
    // Two marks of two bytes each, hence the input length of 4. The translated text is 12
    // characters long and outgrows the input threefold.
    const char in[] = "\x7FN\x7FN";
    char out[16];
    WORD length = 99;
    EXPECT_EQ(NOERROR, PcSummaryTranslateSpecial(in, 4, out, sizeof out, 4, &at, nullptr, 0, 0, nullptr, nullptr,
                                                 &length));
    EXPECT_EQ("12.34512.345", std::string(out, length));
    // One byte less than the 12 needed. The value is refused as a whole and the length is set to
    // 0, so no half-written number can be taken for a result.
    EXPECT_EQ(ERR_COLL_SPECIAL_ROOM, PcSummaryTranslateSpecial(in, 4, out, 11, 4, &at, nullptr, 0, 0, nullptr,
                                                               nullptr, &length));
    EXPECT_EQ(0, length);
    at.Level = 200;  // more levels than a position holds: only its ordinals are read
    char wide[256];
    ASSERT_EQ(NOERROR, PcSummaryTranslateSpecial(in, 2, wide, sizeof wide, 4, &at, nullptr, 0, 0, nullptr, nullptr,
                                                 &length));
    // Built with the returned length, since the text is not assumed to end in a zero. The 32
    // ordinals of a position are joined by 31 dots, however high the level claims to be.
    std::string number(wide, length);
    EXPECT_EQ(31, std::count(number.begin(), number.end(), '.'));
}

}  // namespace
