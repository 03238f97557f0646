/*
 * userreview_test.cpp: views and folders as an application opens and walks them: the open flags
 * a view accepts, a view over the documents of another database and the note arrays made from
 * it, the runs of matches a lookup gives under every cache size, and the heading-sort view of a
 * column.
 */
#include <cstring>
#include <string>
#include <vector>

#include "qddoc.h"
#include "subjectview.h"
#include "viewfixture.h"

namespace {

using qdtest::ViewTest;

// Reads the subject through a document handle of its own and closes it again, so a walk leaves no
// documents open. An entry that gives no document, or one that will not open, yields "?", which no
// test expects.
std::string Subject(const QDVFEntry& entry)
{
    QDDocument doc;
    if (entry.GetDocument(&doc) != 0 || doc.Open() != 0)
        return "?";
    char buf[64] = {0};
    PcItemGetText(doc.GetNoteBody()->GetNoteHandle(), "Subject", buf, sizeof buf);
    doc.Close();
    return buf;
}

// The inherited constructor takes a map of session settings, which the cache fixtures below use to
// start their session with a limit already in place.
class UserViewTest : public ViewTest {
protected:
    using ViewTest::ViewTest;

    // Returns a value, so it checks with EXPECT: the ASSERT macros only compile in functions
    // returning void. A failed step is therefore reported, but the helper still runs on and
    // returns whatever ID it has.
    NOTEID SaveDoc(QDDatabase& in, const char* subject)
    {
        QDDocument doc;
        EXPECT_EQ(0u, in.CreateDocument(&doc));
        EXPECT_EQ(0, PcItemSetText(doc.GetNoteBody()->GetNoteHandle(), "Subject", subject, 0xFFFF));
        EXPECT_EQ(0u, doc.Save());
        NOTEID id = doc.GetNoteID();
        doc.Close();
        return id;
    }

    /* A stored view of every document sorted by subject; closed again. */
    NOTEID SortedView(const char* name) { return qdtest::SortedSubjectView(db, name); }

    // The database comes back open. A test that needs it closed has to close it first.
    QDDatabase Other()
    {
        EXPECT_EQ(0, PcDbCreate("other.vdx", 0, FALSE, 0, 0, 0));
        QDDatabase other;
        EXPECT_EQ(0u, other.CreateDatabaseBody(&session, QDString("other.vdx"), QDString("")));
        EXPECT_EQ(0u, other.Open(0));
        return other;
    }
};

TEST_F(UserViewTest, OpenTakesOnlyItsFlagsAndAnEntryDatabase)
{
    NOTEID id = SortedView("Sorted");
    struct Case {
        const char* what;
        DWORD flags;
        bool entryDb;
        QDRESULT status;
    } cases[] = {
        {"design only is no open over an entry database", QDVFOPENFLAGS_DESIGN_ONLY, true, QDERR_INVALID_PARAMETER},
        {"no-open is for constructors", QDVFOPENFLAGS_NO_OPEN, true, QDERR_INVALID_PARAMETER},
        {"a bit outside the flags", 0x00000008u, true, QDERR_INVALID_PARAMETER},
        {"no entry database", 0, false, QDERR_UNINITIALIZED_ARGUMENT},
        {"the unread list", QDVFOPENFLAGS_USE_UNREAD_LIST, true, 0},
    };
    // Each row gets a fresh handle, so the outcome of one open cannot turn the next into an
    // already-open warning.
    for (const Case& c : cases) {
        QDViewFolder view(db.GetDatabaseBody(), id);
        // The null database must be refused rather than quietly replaced by the view's own.
        EXPECT_EQ(c.status, view.Open(c.flags, c.entryDb ? db : QDDatabase())) << c.what;
        view.Close();
    }

    QDViewFolder view(db.GetDatabaseBody(), id);
    // One handle goes through the stages in order: design only, where entries are refused, then
    // the same open again, which only warns, then an open with a database, which succeeds and
    // makes entries available. Reordering the calls changes the expected statuses.
    ASSERT_EQ(0u, view.Open(QDVFOPENFLAGS_DESIGN_ONLY));
    QDVFNavigator nav;
    EXPECT_EQ(QDERR_OPERATION_NOT_SUPPORTED_QDVFOPENFLAGS, view.GetEntries(&nav));
    EXPECT_EQ(QDWARN_ALREADY_OPEN, view.Open(QDVFOPENFLAGS_DESIGN_ONLY)) << "design only again";
    EXPECT_EQ(0u, view.Open(0, db)) << "a design-only view takes its collection";
    EXPECT_EQ(0u, view.GetEntries(&nav));
    EXPECT_EQ(QDWARN_ALREADY_OPEN, view.Open(0, db));
}

TEST_F(UserViewTest, AViewOverAnotherDatabaseGivesNoteArraysOfThatDatabase)
{
    QDDatabase other = Other();
    // This document lies in the database that stores the design. If the view wrongly read its own
    // database, the count and the first subject below would give it away.
    NOTEID mine = SaveDoc(db, "mine");
    NOTEID a = SaveDoc(other, "b-theirs");
    // Saved second but sorted first, so finding "a-theirs" at the top shows the view's order and
    // not the order of saving.
    NOTEID b = SaveDoc(other, "a-theirs");
    NOTEID id = SortedView("Sorted");

    QDViewFolder view(db.GetDatabaseBody(), id);
    ASSERT_EQ(0u, view.Open(0, other));
    EXPECT_EQ(other.GetDatabaseBody(), view.GetEntryDatabase().GetDatabaseBody());
    ASSERT_EQ(2u, view.GetEntryCount());
    QDVFEntry entry;
    ASSERT_EQ(0u, view.Goto(QDNAVIGATION_FIRST, &entry));
    EXPECT_EQ("a-theirs", Subject(entry));

    // The array takes its database from the view's entry database, not from the one holding the
    // design.
    QDNoteArray reached(view);
    EXPECT_EQ(2u, reached.GetCount());
    EXPECT_EQ(other.GetDatabaseBody(), reached.GetDatabase().GetDatabaseBody());
    EXPECT_EQ(1u, reached.GetNoteType());
    EXPECT_TRUE(reached.Contains(a));
    EXPECT_TRUE(reached.Contains(b));

    QDNoteArray own(db);
    ASSERT_EQ(0u, own.Add(mine));
    // The refused call must leave the array as it was, still holding its one note.
    EXPECT_EQ(QDERR_SPECIFIED_NOTE_S_NOTE, own.Add(view)) << "the view reaches another database";
    EXPECT_EQ(1u, own.GetCount());
    // Only the status is checked. Whether an ID from the other file that happens to equal this one
    // takes it out is left open.
    EXPECT_EQ(0u, own.Remove(view)) << "removing does not compare databases";

    QDNoteArray theirs(other);
    ASSERT_EQ(0u, theirs.Add(view));
    EXPECT_EQ(2u, theirs.GetCount());
    ASSERT_EQ(0u, theirs.Remove(view));
    EXPECT_EQ(0u, theirs.GetCount());

    // Braces are needed: with parentheses this line would declare a function instead of an array.
    QDNoteArray none{QDViewFolder()};
    EXPECT_TRUE(none.IsNull());
}

TEST_F(UserViewTest, AnEntryDatabaseTheViewOpenedIsClosedWithTheView)
{
    QDDatabase other = Other();
    SaveDoc(other, "theirs");
    // Every row expects to start with this database closed, and sets it open only if it asks for
    // that.
    ASSERT_EQ(0u, other.Close());
    NOTEID id = SortedView("Sorted");

    struct Case {
        const char* what;
        bool openFirst;
        bool byPath;
        bool openAfter;
    } cases[] = {
        {"an open database stays open", true, false, true},
        {"a closed database is opened for the view and closed with it", false, false, false},
        {"a database named by path is the view's own", false, true, false},
    };
    for (const Case& c : cases) {
        if (c.openFirst) {
            ASSERT_EQ(0u, other.Open(0)) << c.what;
        }
        QDViewFolder view(db.GetDatabaseBody(), id);
        ASSERT_EQ(0u, c.byPath ? view.Open(0, QDString("other.vdx"), QDString("")) : view.Open(0, other)) << c.what;
        EXPECT_EQ(1u, view.GetEntryCount()) << c.what;
        // Taken before the view closes, because this handle is what shows afterwards whether the
        // database was closed too.
        QDDatabase entry = view.GetEntryDatabase();
        EXPECT_TRUE(entry.IsOpen()) << c.what;
        view.Close();
        EXPECT_EQ(c.openAfter, (bool)entry.IsOpen()) << c.what;
        // Only the first row gets here with the database open. Without this close the second row
        // would no longer test a closed database.
        if (other.IsOpen()) {
            ASSERT_EQ(0u, other.Close()) << c.what;
        }
    }
}

TEST_F(UserViewTest, AnIndexOverAnotherDatabaseIsOneOfItsOwn)
{
    QDDatabase other = Other();
    SaveDoc(db, "mine");
    SaveDoc(other, "theirs");
    NOTEID id = SortedView("Sorted");
    {
        // Builds the index over the view's own database first, so the refusal below cannot be put
        // down to there being no index at all. The scope ends this handle before the next one
        // opens.
        QDViewFolder own(db.GetDatabaseBody(), id);
        ASSERT_EQ(0u, own.Open(0));
    }
    QDViewFolder view(db.GetDatabaseBody(), id);
    EXPECT_EQ(QDERR_CANNOT_CREATE_VIEW_FOLDER_2, view.Open(QDVFOPENFLAGS_NO_CREATE, other))
        << "the index of the view's own database does not serve another";
    view.Close();
    // Opening without the no-create flag builds the missing index. It must outlast this handle,
    // since the next open forbids creation and still has to succeed.
    QDViewFolder built(db.GetDatabaseBody(), id);
    ASSERT_EQ(0u, built.Open(0, other));
    built.Close();
    QDViewFolder again(db.GetDatabaseBody(), id);
    ASSERT_EQ(0u, again.Open(QDVFOPENFLAGS_NO_CREATE, other));
    QDVFEntry entry;
    ASSERT_EQ(0u, again.Goto(QDNAVIGATION_FIRST, &entry));
    EXPECT_EQ("theirs", Subject(entry));
}

TEST_F(UserViewTest, AnEmptyViewCannotBeAddedToAnArray)
{
    NOTEID id = SortedView("Sorted");
    QDViewFolder view(db.GetDatabaseBody(), id);
    ASSERT_EQ(0u, view.Open());
    QDNoteArray array(db);
    EXPECT_EQ(QDERR_EMPTY_ARRAY_VIEW_FOLDER, array.Add(view));
    EXPECT_EQ(QDERR_UNINITIALIZED_ARGUMENT, array.Add(QDViewFolder()));
    // The view is empty here as well, yet the missing database of the array is what gets reported,
    // so that check comes first.
    EXPECT_EQ(QDERR_NO_BODY, QDNoteArray().Add(view));
    EXPECT_EQ(0u, array.GetCount());
}

TEST_F(UserViewTest, AnArrayOfASubtreeHoldsItsDocumentsOnly)
{
    for (const char* s : {"a1", "a2", "b1"}) {
        QDDocument doc;
        ASSERT_EQ(0u, db.CreateDocument(&doc));
        NOTEHANDLE note = doc.GetNoteBody()->GetNoteHandle();
        // The first letter picks the category: "a1" and "a2" go under A, "b1" under B.
        ASSERT_EQ(0, PcItemSetText(note, "Topic", s[0] == 'a' ? "A" : "B", 0xFFFF));
        ASSERT_EQ(0, PcItemSetText(note, "Subject", s, 0xFFFF));
        ASSERT_EQ(0u, doc.Save());
        doc.Close();
    }
    QDViewFolder view = NewView("ByTopic");
    // Clears the columns a new view comes with, so that the category column added next is the
    // first one and forms the top level.
    ASSERT_EQ(0u, view.DeleteColumns(0, view.GetColumnCount()));
    QDVFColumn topic, subject;
    ASSERT_EQ(0u, view.AppendColumn(&topic));
    ASSERT_EQ(0u, topic.SetFieldName(QDString("Topic")));
    ASSERT_EQ(0u, topic.SetSortOption(QDVFSORTOPTION_ASCENDING));
    topic.SetIsCategorized(1);
    ASSERT_EQ(0u, view.AppendColumn(&subject));
    ASSERT_EQ(0u, subject.SetFieldName(QDString("Subject")));
    ASSERT_EQ(0u, view.SetSelectionFormula(QDFormula(QDString("SELECT @All"))));
    ASSERT_EQ(0u, view.Save());
    NOTEID id = view.GetNoteID();
    view.Close();

    QDViewFolder opened(db.GetDatabaseBody(), id);
    ASSERT_EQ(0u, opened.Open());
    QDVFEntry category;
    ASSERT_EQ(0u, opened.Goto(QDNAVIGATION_FIRST, &category));
    ASSERT_TRUE(category.IsCategory());
    QDVFNavigator under;
    // No entry is passed, so the subtree is that of the current position. The Goto above must come
    // first to put it on category A.
    ASSERT_EQ(0u, opened.GetDescendants(&under));
    QDNoteArray array(under);
    EXPECT_EQ(2u, array.GetCount());
    // The view shows five rows, two categories and three documents, but only the documents enter
    // the array.
    QDNoteArray whole(opened);
    EXPECT_EQ(3u, whole.GetCount());
}

class UserCacheTest : public UserViewTest, public ::testing::WithParamInterface<const char*> {
protected:
    UserCacheTest() : UserViewTest(Limit(GetParam())) {}
    // Static because it runs while the base class is still being constructed, when no member of
    // this object may be used yet. An empty parameter leaves the setting out altogether instead of
    // setting it to nothing.
    static std::map<std::string, std::string> Limit(const char* limit)
    {
        if (!*limit)
            return {};
        return {{"$QDOBJKIT_MAX_CACHE_ENTRIES", limit}};
    }
};

TEST_P(UserCacheTest, ARunOfMatchesIsWalkedAsTheLookupFoundIt)
{
    // Six subjects sort before the run and two after it, so a walk that overran its matches would
    // land on "f" or "x" instead of stopping.
    for (const char* s : {"a", "b", "c", "d", "e", "f", "m1", "m2", "m3", "x", "y"})
        SaveDoc(db, s);
    NOTEID id = SortedView("Sorted");
    QDViewFolder view(db.GetDatabaseBody(), id);
    ASSERT_EQ(0u, view.Open());

    QDVFFindKeys keys;
    ASSERT_EQ(0u, keys.Append(QDString("m")));
    QDVFFindOptions options;
    // With partial matching the key "m" finds "m1", "m2" and "m3"; no subject equals "m" itself.
    options.SetFlag(FIND_PARTIAL, 1);
    QDVFEntry first;
    DWORD count = 0;
    QDVFNavigator run;
    ASSERT_EQ(0u, view.Find(keys, options, &first, &count, &run));
    ASSERT_EQ(3u, count);
    EXPECT_EQ("m1", Subject(first));

    QDVFEntry entry;
    ASSERT_EQ(0u, run.Goto(QDNAVIGATION_LAST, &entry));
    EXPECT_EQ("m3", Subject(entry));
    EXPECT_EQ(QDWARN_NOT_FOUND, run.Goto(QDNAVIGATION_NEXT, &entry)) << "the run ends at its last match";
    ASSERT_EQ(0u, run.Goto(QDNAVIGATION_FIRST, &entry));
    EXPECT_EQ("m1", Subject(entry));
    EXPECT_EQ(QDWARN_NOT_FOUND, run.Goto(QDNAVIGATION_PREV, &entry));
    std::vector<std::string> walked;
    // Starts again from the first match after walking off both ends, which shows that a failed
    // step does not spoil the navigator.
    for (QDRESULT status = run.Goto(QDNAVIGATION_FIRST, &entry); status == 0;
         status = run.Goto(QDNAVIGATION_NEXT, &entry))
        walked.push_back(Subject(entry));
    EXPECT_EQ((std::vector<std::string>{"m1", "m2", "m3"}), walked);
    ASSERT_EQ(3u, run.GetEntryCount());
    // The index counts from zero within the run, not within the view, where "m2" is the eighth
    // row.
    EXPECT_EQ("m2", Subject(run[1]));

    QDNoteArray matches(run);
    EXPECT_EQ(3u, matches.GetCount()) << "an array of a run holds its matches only";
    // Adding a run to an existing array is checked apart from constructing an array from it; both
    // must keep to the three matches.
    QDNoteArray added(db);
    ASSERT_EQ(0u, added.Add(run));
    EXPECT_EQ(3u, added.GetCount());
}

// 0, 1 and 2 are smaller than the run of three. 10.9 has a fraction, and 4294967296 is 2^32, one
// more than a DWORD can hold. All of them must be accepted and give the same walk, unlike the text
// in the next fixture.
INSTANTIATE_TEST_SUITE_P(Limits, UserCacheTest, ::testing::Values("", "0", "1", "2", "10.9", "4294967296"));

class UserBadCacheTest : public UserViewTest {
protected:
    UserBadCacheTest() : UserViewTest({{"$QDOBJKIT_MAX_CACHE_ENTRIES", "many"}}) {}
};

TEST_F(UserBadCacheTest, ASettingThatIsNoNumberKeepsEveryNavigatorFromBeingMade)
{
    SaveDoc(db, "a");
    NOTEID id = SortedView("Sorted");
    QDViewFolder view(db.GetDatabaseBody(), id);
    EXPECT_EQ(QDERR_CONVERSION, view.Open());
    // A second handle keeps the failed open above out of the result. The bad setting stops the
    // view's entries, not access to its design.
    QDViewFolder designOnly(db.GetDatabaseBody(), id);
    ASSERT_EQ(0u, designOnly.Open(QDVFOPENFLAGS_DESIGN_ONLY)) << "the design needs no navigator";
}

TEST_F(UserViewTest, AColumnSortsItsHeadingByAnotherViewOnly)
{
    NOTEID otherId = SortedView("Other");
    NOTEID id = SortedView("Sorted");
    QDViewFolder other(db.GetDatabaseBody(), otherId);
    ASSERT_EQ(0u, other.Open());
    QDViewFolder view(db.GetDatabaseBody(), id);
    ASSERT_EQ(0u, view.Open());
    QDVFColumn column;
    ASSERT_EQ(0u, view.GetColumn(0, &column));

    QDViewFolder none;
    // These refusals run before any heading-sort view is set, and the output handle must stay null
    // when nothing is found.
    EXPECT_EQ(QDWARN_NOT_FOUND, column.GetHeadingSortViewFolder(&none)) << "no resort view yet";
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(QDERR_NULL_POINTER, column.GetHeadingSortViewFolder(nullptr));
    EXPECT_EQ(QDERR_UNINITIALIZED_ARGUMENT, column.SetHeadingSortViewFolder(QDViewFolder()));
    EXPECT_EQ(QDERR_QDVFCOLUMN_SETHEADINGSORTVIEWFOLDER_CANNOT_SPECIFY, column.SetHeadingSortViewFolder(view));

    // The option is set before the view so that the check after it can show that choosing a view
    // does not reset it.
    ASSERT_EQ(0u, column.SetHeadingSortOption(QDVFHEADINGSORTOPTION_ASCENDING));
    ASSERT_EQ(0u, column.SetHeadingSortViewFolder(other));
    EXPECT_EQ(QDVFHEADINGSORTOPTION_ASCENDING, column.GetHeadingSortOption()) << "the option stays";
    ASSERT_EQ(0u, view.Save());
    view.Close();

    // Read through a new handle after the save, so the target must come from the stored design and
    // not from the column object changed above.
    QDViewFolder reread(db.GetDatabaseBody(), id);
    ASSERT_EQ(0u, reread.Open());
    ASSERT_EQ(0u, reread.GetColumn(0, &column));
    QDViewFolder target;
    ASSERT_EQ(0u, column.GetHeadingSortViewFolder(&target));
    EXPECT_EQ(otherId, target.GetNoteID());
    // Success and not an already-open warning is expected, so the column hands the target back
    // unopened.
    ASSERT_EQ(0u, target.Open());
    EXPECT_EQ("Other", std::string(target.GetName().GetBuf()));

    // The column now belongs to this handle, so the style change applies to it at once, without a
    // save. The same call with the same view succeeded before; the calendar style alone makes it
    // fail.
    ASSERT_EQ(0u, reread.SetStyle(QDVFSTYLE_CALENDAR));
    EXPECT_EQ(QDERR_OPERATION_CANNOT_PERFORMED_CALENDAR, column.SetHeadingSortViewFolder(other));
}

}  // namespace
