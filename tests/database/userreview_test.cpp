/*
 * userreview_test.cpp: note arrays and the session's new memo as an application uses them: the
 * checks each change of an array makes and in which order, the notes an array hands out, an
 * array whose database was closed, and the memo the session starts in the mail database.
 */
#include <functional>
#include <string>

#include "dbfixture.h"
#include "qddoc.h"
#include "qdform.h"
#include "qdmail.h"
#include "qdrtext.h"

namespace {

using qdtest::DatabaseTest;
using qdtest::Thrown;

// Holds two open databases for each test, so that ids and notes of one can be offered to an array
// bound to the other.
class UserArrayTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        db = MakeOpen("arrays.vdx");
        other = MakeOpen("other.vdx");
    }
    // Writes a note with the platform calls alone and closes it again, so a test starts from an id
    // that no QDNote handle has open. The checks are EXPECT because gtest's ASSERT needs a
    // function returning void.
    NOTEID Saved(QDDatabase& in, WORD cls = NOTE_CLASS_DOCUMENT)
    {
        NOTEHANDLE note = 0;
        EXPECT_EQ(0, PcNoteCreate(in.GetDatabaseBody()->GetDbHandle(), &note));
        EXPECT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        EXPECT_EQ(0, PcItemSetText(note, "Subject", "saved", 0xFFFF));
        EXPECT_EQ(0, PcNoteUpdate(note, 0));
        NOTEID id = 0;
        EXPECT_EQ(0, PcNoteInfoGet(note, NOTE_ID, &id));
        PcNoteClose(note);
        return id;
    }
    QDDatabase db, other;
};

TEST_F(UserArrayTest, EachChangeMakesItsChecksInOrder)
{
    NOTEID doc = Saved(db);
    // Note ids are counted per database, so the first note of each file could get the same number.
    // The second save makes `elsewhere` differ from `doc`; with equal ids, removing `foreign`
    // would take `doc` out too and the expected count of 1 would fail.
    Saved(other);
    NOTEID elsewhere = Saved(other);  // an id the array of this database does not hold
    QDDocument unsaved;
    ASSERT_EQ(0u, db.CreateDocument(&unsaved));
    QDNote theirs(other.GetDatabaseBody(), elsewhere);
    QDNoteArray empty(db), full(db), foreign(other), unbound;
    ASSERT_EQ(0u, full.Add(doc));
    ASSERT_EQ(0u, foreign.Add(elsewhere));

    // Each change takes the array as a parameter, so the same call can run on a bound array and on
    // the unbound one.
    struct Case {
        const char* what;
        std::function<QDRESULT(QDNoteArray&)> change;
        QDRESULT status;
    } cases[] = {
        {"id 0", [](QDNoteArray& a) { return a.Add((DWORD)0); }, QDERR_INVALID_PARAMETER},
        {"remove id 0", [](QDNoteArray& a) { return a.Remove((DWORD)0); }, QDERR_INVALID_PARAMETER},
        {"a note never saved", [&](QDNoteArray& a) { return a.Add(unsaved); }, QDERR_CANNOT_ADD_NEW_NOTE},
        {"remove a note never saved", [&](QDNoteArray& a) { return a.Remove(unsaved); }, 0},
        {"a handle on no note", [](QDNoteArray& a) { return a.Add(QDNote()); }, QDERR_UNINITIALIZED_ARGUMENT},
        {"remove a handle on no note", [](QDNoteArray& a) { return a.Remove(QDNote()); },
         QDERR_UNINITIALIZED_ARGUMENT},
        {"a note of another database", [&](QDNoteArray& a) { return a.Add(theirs); }, QDERR_SPECIFIED_NOTE_S_NOTE},
        {"an empty array", [&](QDNoteArray& a) { return a.Add(empty); }, QDERR_EMPTY_ARRAY_VIEW_FOLDER},
        {"an unbound array", [&](QDNoteArray& a) { return a.Add(unbound); }, QDERR_UNINITIALIZED_ARGUMENT},
        {"an array of another database", [&](QDNoteArray& a) { return a.Add(foreign); },
         QDERR_SPECIFIED_NOTE_S_NOTE},
        {"remove an array of another database", [&](QDNoteArray& a) { return a.Remove(foreign); }, 0},
        {"no table", [](QDNoteArray& a) { return a.Add((IDTABLEHANDLE)0); }, QDERR_INVALID_PARAMETER},
        {"an empty table", [&](QDNoteArray& a) { return a.Add(empty.GetIDTable()); }, QDERR_EMPTY_ARRAY_VIEW_FOLDER},
    };
    for (const Case& c : cases) {
        // The target is rebuilt for every case with the single id of `full`. A count of 1
        // afterwards therefore shows that a refused add put nothing in and that a remove answering
        // 0 took nothing out.
        QDNoteArray target(db);
        ASSERT_EQ(0u, target.Add(full));
        EXPECT_EQ(c.status, c.change(target)) << c.what;
        EXPECT_EQ(1u, target.GetCount()) << c.what;
        // The array's own binding is checked before the argument: adding id 0 gives
        // QDERR_INVALID_PARAMETER on `target`, but QDERR_NO_BODY here.
        EXPECT_EQ(QDERR_NO_BODY, c.change(unbound)) << c.what << ": an unbound array is refused first";
    }
}

TEST_F(UserArrayTest, ReadingAnArrayThrowsWhatItCannotAnswer)
{
    NOTEID doc = Saved(db);
    QDNoteArray array(db);
    ASSERT_EQ(0u, array.Add(doc));
    QDDocument unsaved;
    ASSERT_EQ(0u, db.CreateDocument(&unsaved));

    // With one id in the array, position 0 is the last valid one and 1 is the first beyond it.
    EXPECT_EQ(QDERR_SUBSCRIPT_RANGE, Thrown([&] { array.GetNoteID(1); }));
    EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { QDNoteArray().GetNoteID(0); }));
    EXPECT_EQ(QDERR_NULL_POINTER, Thrown([&] { array.GetNote(0, nullptr); }));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, Thrown([&] { array.Contains((DWORD)0); }));
    EXPECT_EQ(QDERR_UNINITIALIZED_ARGUMENT, Thrown([&] { array.Contains(QDNote()); }));
    // A note never saved is a valid question with the answer no, while id 0 and a handle on no
    // note are thrown as bad arguments.
    EXPECT_FALSE(array.Contains(unsaved));
    // Counting an unbound array answers 0 and does not throw, unlike reading a position from it.
    EXPECT_EQ(0u, QDNoteArray().GetCount());
    EXPECT_EQ(QDERR_NULL_POINTER, array.Copy(nullptr));
}

TEST_F(UserArrayTest, NotesTakenFromOnePositionShareTheOpenedNote)
{
    NOTEID doc = Saved(db);
    NOTEID form = Saved(db, NOTE_CLASS_FORM);
    QDDocumentArray docs(db);
    ASSERT_EQ(0u, docs.Add(doc));
    QDDocument first = docs[0];
    ASSERT_EQ(0u, first.Open());
    // Taken after `first` was opened: the array has to hand out the same body again, not a new one
    // for the same id.
    QDDocument second = docs[0];
    EXPECT_EQ(first.GetNoteBody(), second.GetNoteBody());

    QDFormArray forms(db);
    ASSERT_EQ(0u, forms.Add(doc));
    ASSERT_EQ(0u, forms.Add(form));
    // The order of the two ids is not assumed. If the document sits at position 1, `forms[1]` must
    // throw and `forms[0]` must not. Adding the document's id was accepted, so the class is
    // checked only when the note is taken out.
    DWORD at = forms.GetNoteID(0) == doc ? 0 : 1;
    EXPECT_EQ(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED, Thrown([&] { (void)forms[at]; }));
    EXPECT_EQ(0u, Thrown([&] { (void)forms[1 - at]; }));
    first.Close();
}

TEST_F(UserArrayTest, ACopyIntoItselfKeepsItsIds)
{
    NOTEID a = Saved(db), b = Saved(db);
    QDNoteArray array(db);
    ASSERT_EQ(0u, array.Add(a));
    ASSERT_EQ(0u, array.Add(b));
    // Made before the self-copy and the removal, so that it can show afterwards whether either of
    // them reached a second array.
    QDNoteArray shared(array);
    // Source and target are one array here. A copy that emptied the target before reading the
    // source would end with 0 ids, not 2.
    ASSERT_EQ(0u, array.Copy(&array));
    EXPECT_EQ(2u, array.GetCount());
    EXPECT_TRUE(array.Contains(a) && array.Contains(b));
    ASSERT_EQ(0u, array.Remove(a));
    EXPECT_TRUE(shared.Contains(a)) << "the copy is a table of its own";
}

TEST_F(UserArrayTest, AnArrayOfAClosedDatabaseReportsItsTableGone)
{
    NOTEID a = Saved(db);
    QDNoteArray array(db);
    ASSERT_EQ(0u, array.Add(a));
    ASSERT_EQ(0u, db.Close());
    // After the close the array answers as one that was never bound, with QDERR_NO_BODY and not a
    // status about a closed database.
    EXPECT_EQ(QDERR_NO_BODY, array.Add(a));
    EXPECT_EQ(QDERR_NO_BODY, array.RemoveAll());
}

// Names the mail database in the settings only; each test makes the file itself before it asks the
// session for mail.
class UserMemoTest : public DatabaseTest {
protected:
    UserMemoTest() : DatabaseTest({{"MailFile", "mail/me.vdx"}}) {}
};

TEST_F(UserMemoTest, TheMemoHasAnEmptyBodyAndIsStoredWhereTheMailIs)
{
    MakeFile("mail/me.vdx");
    QDMailMessage memo;
    ASSERT_EQ(0u, session.CreateMailMessage(&memo));
    ASSERT_TRUE(memo.HasItem(QDString("Body")));
    QDRichText body;
    ASSERT_EQ(0u, memo.GetBody(&body));
    EXPECT_TRUE(body.IsEmpty());
    ASSERT_EQ(0u, memo.SetSubject(QDString("kept")));
    ASSERT_EQ(0u, memo.Save());
    // The id and the database are taken while the memo is open, because the stored note is reached
    // through these two alone after the close.
    NOTEID id = memo.GetNoteID();
    QDDatabase mail = memo.GetDatabase();
    memo.Close();

    // Either state of the database is accepted after the memo closes; this test only needs it open
    // for reading.
    if (!mail.IsOpen()) {
        ASSERT_EQ(0u, mail.Open());
    }
    // A new message built from the id, so the items below come from the stored note and not from
    // the memo that wrote them.
    QDMailMessage stored(QDDocument(mail.GetDatabaseBody(), id, 0));
    ASSERT_EQ(0u, stored.Open());
    QDText form;
    ASSERT_EQ(0u, stored.GetItem(QDString("Form"), &form));
    EXPECT_EQ("Memo", std::string(((QDString)form[0]).GetBuf()));
    EXPECT_TRUE(stored.HasItem(QDString("Body")));
    stored.Close();
}

TEST_F(UserMemoTest, AMailDatabaseTheProgramHoldsOpenStaysOpenAfterTheMemo)
{
    MakeFile("mail/me.vdx");
    QDDatabase mine;
    ASSERT_EQ(0u, session.GetMailDatabase(&mine));
    // Opened before the memo is made, so the memo meets a database that is already in use and must
    // leave it open.
    ASSERT_EQ(0u, mine.Open());
    QDMailMessage memo;
    ASSERT_EQ(0u, session.CreateMailMessage(&memo));
    memo.Close();
    EXPECT_TRUE(mine.IsOpen());
    QDDocument doc;
    EXPECT_EQ(0u, mine.CreateDocument(&doc)) << "the program's database is still usable";
}

TEST(UserMemoWithoutMail, NoMailDatabaseIsThrownWhenFailuresThrow)
{
    // A session of its own in place of the fixture, whose settings name a mail file.
    qdtest::TempSession temp;
    QDMailMessage memo;
    QDRESULT thrown;
    {
        // The scope limits throwing to this one call; `thrown` is declared outside so the status
        // outlives it.
        qdtest::ThrowAllErrors on;
        thrown = Thrown([&] { return temp.session().CreateMailMessage(&memo); });
    }
    EXPECT_EQ(QDERR_CANNOT_LOCATE_MAIL_DATABASE, thrown);
    EXPECT_TRUE(memo.IsNull());
}

}  // namespace
