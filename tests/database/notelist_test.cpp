/*
 * notelist_test.cpp: note arrays the database fills over a real file: all notes, documents, notes
 * changed since a time with the "until" time, and unread lists per user.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "dbfixture.h"
#include "qddoc.h"
#include "qdnote.h"

namespace {

using qdtest::DatabaseTest;

// googletest builds a new fixture object for each test, so db starts unbound and SetUp opens
// lists.vdx before the body runs. The first test relies on that file holding no documents.
class NoteListTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        db = MakeOpen("lists.vdx");
    }

    // Creates a note of the class given, saves it and returns its note id; the handle is closed by
    // the time the id comes back. The checks are EXPECT because an ASSERT returns without a value,
    // which a function returning DWORD cannot do.
    DWORD Saved(WORD cls)
    {
        NOTEHANDLE note = 0;
        EXPECT_EQ(0, PcNoteCreate(db.GetDatabaseBody()->GetDbHandle(), &note));
        EXPECT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        return qdtest::SaveAndClose(note);
    }

    QDDatabase db;
};

TEST_F(NoteListTest, DocumentsOfAnEmptyDatabaseAreAnEmptyArrayWithAWarning)
{
    QDDocumentArray docs;
    {
        // "Nothing found" is a warning, so it must come back as a return value even while errors
        // throw; an exception here would fail the test.
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(QDWARN_NOT_FOUND, db.GetDocuments(&docs));
    }
    // Empty is not the same as null: the array is bound to the database and typed, although it
    // lists no ids.
    EXPECT_FALSE(docs.IsNull());
    EXPECT_EQ(0u, docs.GetCount());
    EXPECT_EQ(db.GetDatabaseBody(), docs.GetDatabase().GetDatabaseBody());
    EXPECT_EQ(1u, docs.GetNoteType());
}

TEST_F(NoteListTest, NotesAndDocumentsByClass)
{
    DWORD doc = Saved(NOTE_CLASS_DOCUMENT), form = Saved(NOTE_CLASS_FORM);
    QDNoteArray all;
    ASSERT_EQ(0u, db.GetNotes(&all));
    // The full list carries type 0, while GetDocuments gives type 1, as the test above checks.
    EXPECT_EQ(0u, all.GetNoteType());
    EXPECT_TRUE(all.Contains(doc));
    EXPECT_TRUE(all.Contains(form));
    QDDocumentArray docs;
    ASSERT_EQ(0u, db.GetDocuments(&docs));
    EXPECT_EQ(1u, docs.GetCount());
    EXPECT_TRUE(docs.Contains(doc));
    EXPECT_EQ(QDERR_NULL_POINTER, db.GetNotes(nullptr));
    // A database without a body is refused with its own status, distinct from the one for a
    // missing array.
    EXPECT_EQ(QDERR_NO_BODY, QDDatabase().GetNotes(&all));
}

TEST_F(NoteListTest, NotesAndDocumentsListLiveNotesOnlyWhileChangesKeepTheDeletions)
{
    // Each case deletes some of two documents and a form; the full lists hold what is left and
    // answer "nothing" once nothing of theirs is left, while the changes keep the deletion stubs.
    struct Case {
        const char* what;
        bool deleteFirst, deleteSecond, deleteForm;
    } cases[] = {
        {"nothing deleted", false, false, false},
        {"one document deleted", true, false, false},
        {"every document deleted", true, true, false},
        {"everything deleted", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD first = Saved(NOTE_CLASS_DOCUMENT), second = Saved(NOTE_CLASS_DOCUMENT), form = Saved(NOTE_CLASS_FORM);
        QDDatetime start;
        QDNoteArray before;
        // Run for its last argument: start is taken after the three saves and before the
        // deletions, so the later query from start sees the deletions but not the new notes.
        ASSERT_EQ(0u, db.GetModifiedNotes(QDDatetime(QDDATETIMESPECIAL_MINIMUM), &before, NOTE_CLASS_ALL, &start));
        std::set<DWORD> deleted;
        // Only the first element names std::pair; that fixes the element type which the other two
        // braced pairs take.
        for (auto [id, gone] : {std::pair{first, c.deleteFirst}, {second, c.deleteSecond}, {form, c.deleteForm}})
            if (gone) {
                ASSERT_EQ(0, PcNoteDelete(db.GetDatabaseBody()->GetDbHandle(), id, 0));
                deleted.insert(id);
            }
        // The expected sets come from the ids alone. With one document deleted, liveDocs is
        // {second} and liveNotes is {second, form}. With both deleted, GetDocuments must warn
        // while GetNotes still lists the form.
        std::set<DWORD> liveDocs, liveNotes;
        for (DWORD id : {first, second})
            if (!deleted.count(id))
                liveDocs.insert(id);
        liveNotes = liveDocs;
        if (!deleted.count(form))
            liveNotes.insert(form);

        QDDocumentArray docs;
        EXPECT_EQ(liveDocs.empty() ? QDWARN_NOT_FOUND : 0u, db.GetDocuments(&docs));
        EXPECT_EQ(liveDocs, NoteIds<std::set<DWORD>>(docs));
        EXPECT_EQ(1u, docs.GetNoteType());
        for (DWORD i = 0; i < docs.GetCount(); ++i) {
            QDDocument doc = docs[i];
            EXPECT_EQ(0u, doc.Open()) << "every listed document opens";
            doc.Close();
        }
        QDNoteArray notes;
        EXPECT_EQ(liveNotes.empty() ? QDWARN_NOT_FOUND : 0u, db.GetNotes(&notes));
        EXPECT_EQ(liveNotes, NoteIds<std::set<DWORD>>(notes));
        EXPECT_FALSE(notes.IsNull());

        // The changes since before the deletions report exactly the deleted notes, marked.
        QDNoteArray changed;
        std::set<DWORD> stubs;
        // A deletion is reported as the note's id with the NOTEID_DELETED bit set, so plain ids
        // would not compare equal.
        for (DWORD id : deleted)
            stubs.insert(id | NOTEID_DELETED);
        EXPECT_EQ(stubs.empty() ? QDWARN_NOT_FOUND : 0u, db.GetModifiedNotes(start, &changed, NOTE_CLASS_ALL, nullptr));
        EXPECT_EQ(stubs, NoteIds<std::set<DWORD>>(changed));

        // Every note is gone before the next case, so that each starts from an empty database.
        for (DWORD id : {first, second, form}) {
            if (!deleted.count(id)) {
                ASSERT_EQ(0, PcNoteDelete(db.GetDatabaseBody()->GetDbHandle(), id, 0));
            }
        }
    }
}

TEST_F(NoteListTest, ModifiedNotesSinceTheUntilTimeMissNothing)
{
    QDNoteArray notes;
    QDDatetime unset, until;
    EXPECT_EQ(QDERR_UNINITIALIZED_ARGUMENT, db.GetModifiedNotes(unset, &notes, 1, &until));
    DWORD first = Saved(NOTE_CLASS_DOCUMENT);
    // The type may have bits above the 16-bit class word: 0x00010001 still finds a document and
    // comes back unchanged from GetNoteType.
    ASSERT_EQ(0u, db.GetModifiedNotes(QDDatetime(QDDATETIMESPECIAL_MINIMUM), &notes, 0x00010001, &until));
    EXPECT_EQ(0x00010001u, notes.GetNoteType());
    EXPECT_TRUE(notes.Contains(first));

    // Nothing changed since: a warning, an empty array, and the until time still set.
    QDDatetime again;
    EXPECT_EQ(QDWARN_NOT_FOUND, db.GetModifiedNotes(until, &notes, 1, &again));
    EXPECT_EQ(0u, notes.GetCount());
    EXPECT_FALSE(again.IsUnset());

    DWORD second = Saved(NOTE_CLASS_DOCUMENT);
    // The window opens at until, which the query in between left alone by writing to again. It
    // therefore covers second but not first, which was saved before until was taken. The time
    // argument may be null.
    ASSERT_EQ(0u, db.GetModifiedNotes(until, &notes, 1, nullptr));
    EXPECT_TRUE(notes.Contains(second));
    EXPECT_FALSE(notes.Contains(first));
}

TEST_F(NoteListTest, UnreadListsPerUser)
{
    DWORD doc = Saved(NOTE_CLASS_DOCUMENT);
    QDNoteArray unread;
    // A null user name is refused, whereas the overload without a name is a valid call that finds
    // nothing here.
    EXPECT_EQ(QDERR_NULL_STRING, db.GetUnreadList(&unread, QDString(), TRUE));
    EXPECT_EQ(QDWARN_NOT_FOUND, db.GetUnreadList(&unread, FALSE));
    EXPECT_EQ(0u, unread.GetCount());

    ASSERT_EQ(0u, db.GetUnreadList(&unread, QDString("Ann Reader/Acme"), TRUE));
    EXPECT_TRUE(unread.Contains(doc));
    ASSERT_EQ(0u, unread.Remove(doc));
    // Remove changes only the array in memory; SetUnreadList stores it. Reading into a separate
    // array below shows that the change reached the stored list.
    ASSERT_EQ(0u, db.SetUnreadList(&unread, nullptr, QDString("Ann Reader/Acme"), FALSE));

    QDNoteArray reread;
    ASSERT_EQ(0u, db.GetUnreadList(&reread, QDString("Ann Reader/Acme"), FALSE));
    EXPECT_FALSE(reread.Contains(doc));
    // Another user's list is their own.
    QDNoteArray other;
    ASSERT_EQ(0u, db.GetUnreadList(&other, QDString("Bob Other/Acme"), TRUE));
    EXPECT_TRUE(other.Contains(doc));

    // A new document reaches the list through an update.
    DWORD later = Saved(NOTE_CLASS_DOCUMENT);
    ASSERT_EQ(0u, db.UpdateUnreadList(&reread));
    EXPECT_TRUE(reread.Contains(later));
    // With doc removed earlier, the new document is the first entry, at index 0.
    EXPECT_EQ(later, reread.GetNoteID(0));

    QDNoteArray none;
    // An array that was never filled cannot be stored.
    EXPECT_EQ(QDERR_UNINITIALIZED_ARGUMENT, db.SetUnreadList(&none, nullptr, FALSE));
    EXPECT_EQ(QDERR_NULL_POINTER, db.UpdateUnreadList(nullptr));
}

}  // namespace
