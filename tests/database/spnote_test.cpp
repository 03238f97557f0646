/*
 * spnote_test.cpp: the icon note and the about and using documents of a real database (found,
 * made empty, copied from another database, refused while one exists), and the database handle's
 * getters that bind note and document handles by note handle, universal id and note id.
 */
#include <gtest/gtest.h>

#include "dbfixture.h"
#include "qddoc.h"
#include "qdnote.h"

namespace {

using qdtest::DatabaseTest;
using qdtest::Thrown;

/* The three kinds of special note, through the database handle's operations. */
template <class Handle>
struct SpecialKind {
    const char* name;
    WORD noteclass;
    QDRESULT (QDDatabase::*get)(Handle*);
    QDRESULT (QDDatabase::*create)(Handle*);
    QDRESULT (QDDatabase::*copy)(Handle&, Handle*);
};

const SpecialKind<QDNote> IconKind = {"icon", NOTE_CLASS_ICON, &QDDatabase::GetIcon, &QDDatabase::CreateIcon,
                                      &QDDatabase::CreateIcon};
const SpecialKind<QDDocument> DocumentKinds[] = {
    {"about", NOTE_CLASS_INFO, &QDDatabase::GetAboutDatabaseDocument, &QDDatabase::CreateAboutDatabaseDocument,
     &QDDatabase::CreateAboutDatabaseDocument},
    {"using", NOTE_CLASS_HELP, &QDDatabase::GetUsingDatabaseDocument, &QDDatabase::CreateUsingDatabaseDocument,
     &QDDatabase::CreateUsingDatabaseDocument},
};

class SpecialNoteTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        db = MakeOpen("special.vdx");
        other = MakeOpen("other.vdx");
    }

    /* Makes, marks and saves the special note of the kind in the database: its note id. */
    template <class Handle>
    DWORD MakeSaved(QDDatabase& where, const SpecialKind<Handle>& kind, const char* mark)
    {
        Handle made;
        EXPECT_EQ(0u, (where.*kind.create)(&made)) << kind.name;
        EXPECT_EQ((DWORD)kind.noteclass, made.GetNoteType() & 0x7FFFu) << kind.name;
        EXPECT_EQ(0, PcItemSetText(made.GetNoteBody()->GetNoteHandle(), "Mark", mark, 0xFFFF));
        EXPECT_EQ(0u, made.Save());
        return made.GetNoteID();
    }

    static std::string Mark(QDNote& note)
    {
        char buf[64] = {0};
        if (note.Open(0))
            return "<not opened>";
        PcItemGetText(note.GetNoteBody()->GetNoteHandle(), "Mark", buf, sizeof buf);
        note.Close();
        return buf;
    }

    /* One kind from nothing to a found note, a refused second one and a copy elsewhere. */
    template <class Handle>
    void Lifecycle(const SpecialKind<Handle>& kind)
    {
        SCOPED_TRACE(kind.name);
        Handle found;
        EXPECT_EQ(QDWARN_NOT_FOUND, (db.*kind.get)(&found));
        {
            QDThrowAllErrorsScope throwing;
            EXPECT_EQ(QDWARN_NOT_FOUND, (db.*kind.get)(&found)); /* a warning, never thrown */
        }
        EXPECT_TRUE(found.IsNull());

        DWORD id = MakeSaved(db, kind, "first");
        ASSERT_NE(0u, id);
        ASSERT_EQ(0u, (db.*kind.get)(&found));
        EXPECT_EQ(id, found.GetNoteID());
        EXPECT_FALSE(found.IsOpen());
        EXPECT_EQ("first", Mark(found));

        /* One of each: a second is refused and the handle is left as it was. */
        Handle second;
        EXPECT_EQ(QDERR_NOTE_ALREADY_EXISTS_DATABASE, (db.*kind.create)(&second));
        EXPECT_TRUE(second.IsNull());
        {
            QDThrowAllErrorsScope throwing;
            EXPECT_EQ(QDERR_NOTE_ALREADY_EXISTS_DATABASE, Thrown([&] { (db.*kind.create)(&second); }));
        }
        Handle again;
        ASSERT_EQ(0u, (db.*kind.get)(&again));
        EXPECT_EQ(id, again.GetNoteID());

        /* Copied into another database it becomes that database's special note. */
        EXPECT_EQ(QDERR_INVALID_PARAMETER, (db.*kind.copy)(found, &second)); /* from this very database */
        Handle copy;
        ASSERT_EQ(0u, (other.*kind.copy)(found, &copy));
        EXPECT_EQ(0u, copy.Save());
        Handle there;
        ASSERT_EQ(0u, (other.*kind.get)(&there));
        EXPECT_EQ(copy.GetNoteID(), there.GetNoteID());
        EXPECT_EQ("first", Mark(there));
        EXPECT_EQ(QDERR_NOTE_ALREADY_EXISTS_DATABASE, (other.*kind.copy)(found, &second));
    }

    QDDatabase db, other;
};

TEST_F(SpecialNoteTest, EachKindIsFoundMadeOnceAndCopied)
{
    Lifecycle(IconKind);
    for (const auto& kind : DocumentKinds)
        Lifecycle(kind);
}

TEST_F(SpecialNoteTest, HandlesAreChecked)
{
    QDNote note;
    QDDocument document;
    /* The icon takes exactly a plain note handle; the documents any document handle but null. */
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.GetIcon(nullptr));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.GetIcon(&document));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.CreateIcon(nullptr));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.CreateIcon(&document));
    for (const auto& kind : DocumentKinds) {
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(QDERR_NULL_POINTER, (db.*kind.get)(nullptr));
        EXPECT_EQ(QDERR_NULL_POINTER, (db.*kind.create)(nullptr));
    }
    /* The special note of the platform's icon id is the one GetIcon finds. */
    MakeIconNote(db.GetDatabaseHandle(TRUE), true);
    ASSERT_EQ(0u, db.GetIcon(&note));
    EXPECT_TRUE(note.GetNoteID() != 0);
    EXPECT_EQ(QDERR_NOTE_ALREADY_EXISTS_DATABASE, db.CreateIcon(&note));
}

TEST_F(SpecialNoteTest, ClosedDatabasesAndEmptyHandles)
{
    QDDocument about;
    ASSERT_EQ(0u, other.CreateAboutDatabaseDocument(&about));
    ASSERT_EQ(0u, about.Save());
    other.Close();
    /* The source's database is closed: thrown whatever the setting. */
    QDDocument copy;
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] { return db.CreateAboutDatabaseDocument(about, &copy); }));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] { return db.CreateUsingDatabaseDocument(about, &copy); }));

    QDNote note;
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, other.GetIcon(&note));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, other.CreateIcon(&note));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, other.GetAboutDatabaseDocument(&copy));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, other.CreateUsingDatabaseDocument(&copy));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, other.CreateUsingDatabaseDocument(about, &copy));
    {
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] { return other.GetUsingDatabaseDocument(&copy); }));
    }

    QDDatabase none;
    EXPECT_EQ(QDERR_NO_BODY, none.GetIcon(&note));
    EXPECT_EQ(QDERR_NO_BODY, none.CreateIcon(note, &note));
    EXPECT_EQ(QDERR_NO_BODY, none.GetAboutDatabaseDocument(&copy));
    EXPECT_EQ(QDERR_NO_BODY, none.CreateUsingDatabaseDocument(&copy));
    /* A source without a database is refused. */
    QDDocument unbound;
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.CreateAboutDatabaseDocument(unbound, &copy));
}

class NoteGetterTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        db = MakeOpen("getters.vdx");
        QDDocument doc;
        ASSERT_EQ(0u, db.CreateDocument(&doc));
        ASSERT_EQ(0u, doc.Save());
        id = doc.GetNoteID();
        unid = *doc.GetUniversalID();
    }

    QDDatabase db;
    DWORD id = 0;
    UNIVERSALNOTEID unid{};
};

TEST_F(NoteGetterTest, BindWithoutOpening)
{
    QDNote note;
    QDDocument byId, byUnid;
    ASSERT_EQ(0u, db.GetDocument(id, &byId));
    ASSERT_EQ(0u, db.GetDocument(&unid, &byUnid));
    ASSERT_EQ(0u, db.GetNote(id, &note));
    for (QDNote* bound : {static_cast<QDNote*>(&byId), static_cast<QDNote*>(&byUnid), &note}) {
        EXPECT_EQ(id, bound->GetNoteID());
        EXPECT_FALSE(bound->IsOpen());
        EXPECT_EQ(db.GetDatabaseBody(), bound->GetDatabase().GetDatabaseBody());
    }
    /* Rebinding lets the previous note go. */
    ASSERT_EQ(0u, db.GetNote(&unid, &note));
    EXPECT_EQ(id, note.GetNoteID());

    /* By open platform note: the handle wraps it, open. */
    NOTEHANDLE handle = 0;
    ASSERT_EQ(0, PcNoteOpen(db.GetDatabaseHandle(TRUE), id, 0, &handle));
    QDNote open;
    ASSERT_EQ(0u, db.GetNote(handle, &open));
    EXPECT_TRUE(open.IsOpen());
    EXPECT_EQ(id, open.GetNoteID());
}

TEST_F(NoteGetterTest, ArgumentsAndBindingFailures)
{
    QDNote note;
    QDDocument doc;
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.GetNote((NOTEHANDLE)0, &note));
    EXPECT_EQ(QDERR_NULL_POINTER, db.GetNote((NOTEHANDLE)1, nullptr));
    EXPECT_EQ(QDERR_NULL_POINTER, db.GetNote((const UNIVERSALNOTEID*)nullptr, &note));
    EXPECT_EQ(QDERR_NULL_POINTER, db.GetNote(&unid, nullptr));
    EXPECT_EQ(QDERR_NULL_POINTER, db.GetNote(id, nullptr));
    EXPECT_EQ(QDERR_NULL_POINTER, db.GetDocument(id, nullptr));
    EXPECT_EQ(QDERR_NULL_POINTER, db.GetDocument((const UNIVERSALNOTEID*)nullptr, &doc));

    QDDatabase none;
    EXPECT_EQ(QDERR_NO_BODY, none.GetNote((NOTEHANDLE)0, &note));
    EXPECT_EQ(QDERR_NO_BODY, none.GetNote(&unid, nullptr));
    EXPECT_EQ(QDERR_NO_BODY, none.GetDocument(id, &doc));
    {
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { return none.GetDocument(&unid, &doc); }));
    }

    /* A note that is no document does not bind to a document handle. */
    QDNote icon;
    ASSERT_EQ(0u, db.CreateIcon(&icon));
    ASSERT_EQ(0u, icon.Save());
    EXPECT_NE(0u, Thrown([&] { return db.GetDocument(icon.GetNoteID(), &doc); }));
    EXPECT_EQ(0u, db.GetNote(icon.GetNoteID(), &note));

    /* A deleted note binds with the deleted bit in its id. */
    ASSERT_EQ(0u, db.DeleteNote(id));
    ASSERT_EQ(0u, db.GetDocument(id, &doc));
    EXPECT_EQ(id | 0x80000000u, doc.GetNoteID());

    /* A closed database throws whatever the setting. */
    db.Close();
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] { return db.GetDocument(id, &doc); }));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] { return db.GetNote(&unid, &note); }));
}

}  // namespace
