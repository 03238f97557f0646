/*
 * creation_test.cpp: notes and documents created in a real database, plain and encrypted copies
 * between databases, the note-body factory, and deletion by handle, by id, by array and of agents
 * by name.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "dbfixture.h"
#include "faultfiles.h"
#include "pcattach.h"
#include "pcident.h"
#include "qddoc.h"
#include "qdnote.h"

namespace {

using qdtest::DatabaseTest;

/* A note handle that says it is of another handle class, for the class-fit rules. */
class ClassedNote : public QDNote {
public:
    explicit ClassedNote(QDCLASSID id) : Id(id) {}
    // Code that asks the handle for its class gets this value, while the object itself stays a
    // plain QDNote; that is enough to try the class checks without a real form or message handle.
    QDCLASSID GetClassID() const override { return Id; }

private:
    QDCLASSID Id;
};

/* A document handle that says it is a plain note handle. */
class NoteClassedDocument : public QDDocument {
public:
    QDCLASSID GetClassID() const override { return QDCLASSID_QDNOTE; }
};

class CreationTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        db = MakeOpen("create.vdx");
    }

    // A borrowed pointer that follows db, so it is fetched anew for each use.
    QDDatabaseBody* Db() const { return db.GetDatabaseBody(); }

    /* A saved document with one text item, made through the library. */
    DWORD SavedDocument(const char* text)
    {
        QDDocument doc;
        EXPECT_EQ(0u, db.CreateDocument(&doc));
        EXPECT_EQ(0, PcItemSetText(doc.GetNoteBody()->GetNoteHandle(), "Subject", text, 0xFFFF));
        EXPECT_EQ(0u, doc.Save());
        // The id is read after Save, because an unsaved note still reports 0.
        DWORD id = doc.GetNoteID();
        doc.Close();
        return id;
    }

    std::string StoredText(const QDDatabase& where, DWORD id, const char* item)
    {
        // Opens the note afresh by id through the platform calls, so the result is what the
        // database holds and not what some open handle has in memory. A note that cannot be opened
        // gives "<no note>", while a missing text leaves the zeroed buffer and gives "".
        NOTEHANDLE note = 0;
        if (PcNoteOpen(where.GetDatabaseBody()->GetDbHandle(), id, 0, &note))
            return "<no note>";
        char buf[256] = {0};
        PcItemGetText(note, item, buf, sizeof buf);
        PcNoteClose(note);
        return buf;
    }

    // As a member of the derived fixture it is destroyed before the members of the base fixture.
    QDDatabase db;
};

// A type carries the note class in its low word and a design type in its high word, and the
// factory weighs both. For 0x00080200 the class is 0x0200 and the design type 0x0008, which gives
// an agent body.
TEST_F(CreationTest, NoteBodyFactoryPicksBodiesByClassAndDesignType)
{
    struct Case {
        DWORD type;
        QDCLASSID body;
    } cases[] = {
        {0x8001, QDCLASSID_QDDOCUMENTBODY},     {0x000E0001, QDCLASSID_QDDOCUMENTBODY},
        {0x0100, QDCLASSID_QDDOCUMENTBODY},     {0x0010, QDCLASSID_QDNOTEBODY},
        {0x00010004, QDCLASSID_QDFORMBODY},     {0x00080200, QDCLASSID_QDAGENTBODY},
        {0x000E0008, QDCLASSID_QDVIEWFOLDERBODY}, {0x0400, QDCLASSID_QDSHAREDFIELDBODY},
    };
    std::vector<QDNote> held;
    for (const Case& c : cases) {
        NOTEHANDLE note = 0;
        ASSERT_EQ(0, PcNoteCreate(Db()->GetDbHandle(), &note));
        // Only the class part goes into the note: 0x000E0008 is stored as 0x0008, and the high
        // word reaches the factory through the type argument alone.
        WORD cls = (WORD)(c.type & 0xFFFF);
        ASSERT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        // An agent body reads its agent at once, and an agent must have a name.
        if (c.body == QDCLASSID_QDAGENTBODY) {
            ASSERT_EQ(0, PcItemSetText(note, "$TITLE", "Nightly", 7));
        }
        // A shared field's body binds the field its "$Body" defines.
        if (c.body == QDCLASSID_QDSHAREDFIELDBODY)
            qdtest::AppendSharedFieldDefinition(note, "Total");
        // Starts as 1, so the 0 expected below must have been written by the factory.
        QDRESULT status = 1;
        QDNoteBody* made = Db()->CreateNoteBody(c.type, note, &status);
        ASSERT_NE(nullptr, made) << std::hex << c.type;
        EXPECT_EQ(0u, status);
        EXPECT_EQ(c.body, made->GetClassID()) << std::hex << c.type;
        // The new body must also be listed among the children of the database body; a status of 0
        // says that it was found there.
        QDElement* element = nullptr;
        EXPECT_EQ(0u, Db()->GetChildren().GetElement(made, &element));
        // Binds the body to a handle that lasts until the test ends, so the bodies of earlier
        // rounds stay in use while later ones are made.
        held.emplace_back();
        held.back() = made;
    }
    // A document body over a note that is no document fails and is destroyed.
    NOTEHANDLE form = 0;
    ASSERT_EQ(0, PcNoteCreate(Db()->GetDbHandle(), &form));
    WORD formClass = NOTE_CLASS_FORM;
    ASSERT_EQ(0, PcNoteInfoSet(form, NOTE_CLASS, &formClass));
    QDRESULT status = 0;
    EXPECT_EQ(nullptr, Db()->CreateNoteBody(0x0001, form, &status));
    EXPECT_EQ(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED, status);
    // A zero note handle is a broken precondition, so it comes back as an exception and not
    // through the status argument.
    EXPECT_EQ(QDERR_ASSERTION_FAILED, qdtest::Thrown([&] { Db()->CreateNoteBody(0x0001, 0, &status); }));
}

TEST_F(CreationTest, CreateNoteByClassChecksTypeAndHandleClass)
{
    // The first two types are refused as such, although a plain note handle is offered. The next
    // two are valid types whose handle class does not fit: 0x0002 fails with a form handle but
    // succeeds with a note handle further down. Created notes carry the extra bit 0x8000 in their
    // class, so 0x0002 is stored as 0x8002, except that 0x0400 stays as it is.
    struct Case {
        DWORD type;
        QDCLASSID handle;
        QDRESULT expected;
        WORD storedClass;
    } cases[] = {
        {0x0001, QDCLASSID_QDNOTE, QDERR_INVALID_PARAMETER, 0},
        {0x0004, QDCLASSID_QDNOTE, QDERR_INVALID_PARAMETER, 0},
        {0x0002, QDCLASSID_QDFORM, QDERR_INCORRECT_NOTE_TYPE_SPECIFIED, 0},
        {0x0010, QDCLASSID_QDDOCUMENT, QDERR_INCORRECT_NOTE_TYPE_SPECIFIED, 0},
        {0x0002, QDCLASSID_QDNOTE, 0, 0x8002},
        {0x0100, QDCLASSID_QDMAILMESSAGE, 0, 0x8100},
        {0x0010, QDCLASSID_QDNOTE, 0, 0x8010},
        {0x0400, QDCLASSID_QDNOTE, 0, 0x0400},
    };
    for (const Case& c : cases) {
        ClassedNote note(c.handle);
        EXPECT_EQ(c.expected, db.CreateNote(c.type, &note)) << std::hex << c.type;
        if (c.expected == 0) {
            ASSERT_TRUE(note.IsOpen());
            WORD cls = 0;
            ASSERT_EQ(0, PcNoteInfoGet(note.GetNoteBody()->GetNoteHandle(), NOTE_CLASS, &cls));
            EXPECT_EQ(c.storedClass, cls);
            EXPECT_EQ(0u, note.GetNoteID()) << "unsaved until Save";
        } else {
            EXPECT_TRUE(note.IsNull());
        }
    }
    EXPECT_EQ(QDERR_NULL_POINTER, db.CreateNote(0x0010, nullptr));
    // Both the database and the handle are missing here, and the missing body is reported first.
    EXPECT_EQ(QDERR_NO_BODY, QDDatabase().CreateNote(0x0010, nullptr));
}

TEST_F(CreationTest, DocumentIsSavedFoundByIdAndDiscardedUnsaved)
{
    DWORD id = SavedDocument("kept");
    ASSERT_NE(0u, id);
    QDDocument found;
    // Assign only ties the handle to the database and the id; the note is not open until Open is
    // called.
    found.Assign(Db(), id);
    ASSERT_EQ(0u, found.Open());
    EXPECT_EQ(QDCLASSID_QDDOCUMENT, found.GetClassID());
    EXPECT_EQ("kept", StoredText(db, id, "Subject"));

    // Closed without a save, a new document leaves the database unchanged.
    QDNoteArray before;
    // The document saved above also keeps this call at status 0, since GetNotes answers an empty
    // database with a warning.
    ASSERT_EQ(0u, db.GetNotes(&before));
    {
        // The block ends the scratch handle as well, so nothing of the unsaved document is left
        // when the notes are counted again.
        QDDocument scratch;
        ASSERT_EQ(0u, db.CreateDocument(&scratch));
        scratch.Close();
    }
    QDNoteArray after;
    ASSERT_EQ(0u, db.GetNotes(&after));
    EXPECT_EQ(before.GetCount(), after.GetCount());
}

TEST_F(CreationTest, DocumentWithFormNamesItAndRefusesPlainNoteHandle)
{
    QDDocument doc;
    ASSERT_EQ(0u, db.CreateDocument(&doc, QDString("Memo")));
    ASSERT_EQ(0u, doc.Save());
    EXPECT_EQ("Memo", StoredText(db, doc.GetNoteID(), "Form"));

    NoteClassedDocument asDocument;
    // Only the form that takes a form name checks for a document handle. The refusal leaves the
    // handle unbound, so the same one serves for the next call.
    EXPECT_EQ(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED, db.CreateDocument(&asDocument, QDString("Memo")));
    EXPECT_EQ(0u, db.CreateDocument(&asDocument)) << "the plain form accepts a note handle";
    QDDocument other;
    EXPECT_EQ(QDERR_NULL_STRING, db.CreateDocument(&other, QDString()));
    EXPECT_TRUE(other.IsNull());
}

TEST_F(CreationTest, CopyGetsNewIdentityAndLeavesSourceAsFound)
{
    DWORD id = SavedDocument("original");
    QDDatabase target = MakeOpen("target.vdx");

    // A closed source: copied and closed again; the copy is unsaved until Save.
    QDDocument source;
    source.Assign(Db(), id);
    QDDocument copy;
    ASSERT_EQ(0u, target.CreateNote(source, &copy));
    EXPECT_FALSE(source.IsOpen());
    ASSERT_TRUE(copy.IsOpen());
    EXPECT_EQ(0u, copy.GetNoteID());
    EXPECT_EQ(target.GetDatabaseBody(), copy.GetDatabase().GetDatabaseBody());
    ASSERT_EQ(0u, copy.Save());
    EXPECT_EQ("original", StoredText(target, copy.GetNoteID(), "Subject"));
    // The copy is a new note and not a replica of its source, so their universal ids must differ.
    EXPECT_NE(0, memcmp(copy.GetUniversalID(), source.GetUniversalID(), sizeof(UNIVERSALNOTEID)));

    // A handle class that does not fit the source: refused, the source closed again.
    ClassedNote form(QDCLASSID_QDFORM);
    EXPECT_EQ(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED, target.CreateNote(source, &form));
    EXPECT_FALSE(source.IsOpen());
    EXPECT_TRUE(form.IsNull());

    // Without a handle the copy is saved at once.
    QDNoteArray before;
    ASSERT_EQ(0u, target.GetNotes(&before));
    // The target already holds the copy saved above, so the count goes from 1 to 2.
    ASSERT_EQ(0u, target.CreateNote(source, nullptr));
    QDNoteArray after;
    ASSERT_EQ(0u, target.GetNotes(&after));
    EXPECT_EQ(before.GetCount() + 1, after.GetCount());

    QDNote unbound;
    EXPECT_EQ(QDERR_UNINITIALIZED_ARGUMENT, target.CreateNote(unbound, nullptr));
}

TEST_F(CreationTest, CopyThatCannotMoveIntoTheTargetFailsAndTouchesNeitherFile)
{
    qdtest::FaultFiles::Install();  // before the target is opened
    QDDatabase target = MakeOpen("target.vdx");
    // An attachment: moving the copy into the target copies its object into that file.
    const std::string host = (temp.dir().path() / "report.txt").string();
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // written and closed before it is attached.
    std::ofstream(host) << std::string(5000, 'r');
    QDDocument source;
    ASSERT_EQ(0u, db.CreateDocument(&source));
    ASSERT_EQ(0, PcNoteAttachFile(source.GetNoteBody()->GetNoteHandle(), "$FILE", 5, host.c_str(), nullptr, 0));
    ASSERT_EQ(0u, source.Save());
    auto notes = [](QDDatabase& in) {
        QDNoteArray all;
        // An empty database gives "not found" and an empty array.
        QDRESULT status = in.GetNotes(&all);
        EXPECT_TRUE(status == 0 || (status == QDWARN_NOT_FOUND && all.GetCount() == 0)) << std::hex << status;
        return all.GetCount();
    };
    // Counted after the source is saved and before any write is made to fail, so that both rounds
    // compare with the same undisturbed state.
    const DWORD sourceBefore = notes(db), targetBefore = notes(target);

    // Both rounds use the same source and target, so the second also shows that the first failure
    // left them usable.
    for (bool bound : {false, true}) {
        SCOPED_TRACE(bound ? "bound to a handle" : "saved at once");
        qdtest::FaultFiles::FailWrites("target.vdx-wal", 1 << 20);
        QDDocument copy;
        EXPECT_NE(0u, target.CreateNote(source, bound ? &copy : nullptr));
        // Proves that the copy really ran into a failed write, since some other error would also
        // have given a nonzero status.
        EXPECT_GT(qdtest::FaultFiles::FailedWrites(), 0);
        // Writes work again before the notes are counted, and the next round sets its own failure.
        qdtest::FaultFiles::Clear();
        EXPECT_TRUE(copy.IsNull()) << "no handle over a copy still of the source";
        EXPECT_EQ(sourceBefore, notes(db)) << "the copy was not saved into its source";
        EXPECT_EQ(targetBefore, notes(target));
    }
}

/* Encrypted copies for the session's user ("One") and a second identity ("Two") whose ID file
 * lies in the data directory. */
class EncryptedCreationTest : public CreationTest {
protected:
    static constexpr const char* kSecret = "Quarterly figures: 4711 widgets";

    void SetUp() override
    {
        CreationTest::SetUp();
        // A value inherited from the environment that starts the tests must not play into the ID
        // files used here.
        unsetenv(ID_PASSWORD_VARIABLE);
        ASSERT_EQ(0, PcIdFileCreate(IdPath("one.id").c_str(), "CN=One/O=Example", nullptr));
        ASSERT_EQ(0, PcIdFileCreate(IdPath("two.id").c_str(), "CN=Two/O=Example", nullptr));
        // KeyFilename decides who the current user is. Both ID files exist by now, so a test can
        // change identity in mid-run with BecomeUser("two.id").
        BecomeUser("one.id");
    }
    std::string IdPath(const char* file) { return (temp.dir().path() / file).string(); }
    // A failed ASSERT leaves only this function and the calling test runs on; the function returns
    // void because such an ASSERT requires it.
    static void BecomeUser(const char* file) { ASSERT_EQ(0, PcEnvSetText("KeyFilename", file)); }

    /* A saved document with a sealed body item. */
    DWORD SecretDocument()
    {
        QDDocument doc;
        EXPECT_EQ(0u, db.CreateDocument(&doc));
        NOTEHANDLE note = doc.GetNoteBody()->GetNoteHandle();
        EXPECT_EQ(0, PcItemSetText(note, "Subject", "Plans", 0xFFFF));
        // Only the item flagged ITEM_SEAL is encrypted in a copy. "Subject" has no such flag and
        // stays readable without decrypting, which the tests use to tell the two apart.
        EXPECT_EQ(0, PcItemAppend(note, ITEM_SEAL, "Body", 4, TYPE_TEXT, kSecret, std::strlen(kSecret)));
        EXPECT_EQ(0u, doc.Save());
        DWORD id = doc.GetNoteID();
        doc.Close();
        return id;
    }
    /* The stored note's "Body" as the current user reads it after decrypting ("" when refused). */
    std::string DecryptedBody(const QDDatabase& where, DWORD id)
    {
        NOTEHANDLE note = 0;
        if (PcNoteOpen(where.GetDatabaseBody()->GetDbHandle(), id, 0, &note))
            return "<no note>";
        char buf[256] = {0};
        // Decrypting affects only the note opened here. It is closed without a save, so the stored
        // note stays sealed for the next reader. When decrypting is refused, the body is not read
        // and the buffer stays empty.
        if (PcNoteDecrypt(note, 0, nullptr) == NOERROR)
            PcItemGetText(note, "Body", buf, sizeof buf);
        PcNoteClose(note);
        return buf;
    }
    /* The id of the note saved last in the database (0 in an empty one). */
    static DWORD LastNoteId(QDDatabase& where)
    {
        // Takes the last element, so it relies on GetNotes listing the notes in the order in which
        // they were saved. The index count - 1 exists only when the array has elements, hence the
        // test of the count.
        QDNoteArray notes;
        EXPECT_EQ(0u, where.GetNotes(&notes));
        return notes.GetCount() ? notes.GetNoteID(notes.GetCount() - 1) : 0;
    }
};

TEST_F(EncryptedCreationTest, EncryptedCopyIsNewAndSealedAndLeavesSourceAsFound)
{
    DWORD id = SecretDocument();
    QDDatabase other = MakeOpen("other.vdx");
    // Pairs both places for the copy with both states of the source, because the call must leave a
    // closed source closed and an open one open.
    struct Case {
        const char* what;
        QDDatabase* target;
        bool sourceOpen;
    } cases[] = {{"same database, closed source", &db, false},
                 {"same database, open source", &db, true},
                 {"other database, closed source", &other, false},
                 {"other database, open source", &other, true}};
    for (const Case& c : cases) {
        QDDocument source;
        // The source is bound anew by its id in each round, so copies saved into the same database
        // by earlier rounds do not get in the way.
        source.Assign(Db(), id);
        if (c.sourceOpen) {
            ASSERT_EQ(0u, source.Open(0)) << c.what;
        }
        QDDocument copy;
        ASSERT_EQ(0u, c.target->CreateEncryptedNote(source, QDENCRYPTOPTION_1, &copy)) << c.what;
        EXPECT_EQ(c.sourceOpen, (bool)source.IsOpen()) << c.what;
        if (c.sourceOpen) {
            // Encryption has to work on the copy. An open source left encrypted or marked modified
            // could be written back sealed by a later save.
            EXPECT_FALSE(source.IsEncrypted()) << c.what;
            EXPECT_FALSE(source.IsModified()) << c.what;
        }
        ASSERT_TRUE(copy.IsOpen()) << c.what;
        EXPECT_TRUE(copy.IsEncrypted()) << c.what;
        EXPECT_EQ(0u, copy.GetNoteID()) << c.what;
        EXPECT_EQ(c.target->GetDatabaseBody(), copy.GetDatabase().GetDatabaseBody()) << c.what;
        ASSERT_EQ(0u, copy.Save()) << c.what;
        EXPECT_NE(0, memcmp(copy.GetUniversalID(), source.GetUniversalID(), sizeof(UNIVERSALNOTEID))) << c.what;
        // The current user is still One, the author of the copy, so decrypting must succeed.
        EXPECT_EQ(kSecret, DecryptedBody(*c.target, copy.GetNoteID())) << c.what;
        EXPECT_EQ("Plans", StoredText(*c.target, copy.GetNoteID(), "Subject")) << c.what;
    }
    // StoredText never decrypts, so finding the text here shows that the source is stored in the
    // clear.
    EXPECT_EQ(kSecret, StoredText(db, id, "Body")) << "the source itself is never encrypted";

    // Without a handle the encrypted copy is saved at once; option 1 seals it for its author only.
    QDDocument source;
    source.Assign(Db(), id);
    ASSERT_EQ(0u, other.CreateEncryptedNote(source, QDENCRYPTOPTION_1, nullptr));
    // The two rounds with the other database each saved a copy there, so this is its third note
    // and the last in the array.
    DWORD saved = LastNoteId(other);
    EXPECT_EQ(kSecret, DecryptedBody(other, saved));
    BecomeUser("two.id");
    // An empty result means that the note was found but decrypting was refused; a missing note
    // would give "<no note>".
    EXPECT_EQ("", DecryptedBody(other, saved));
}

TEST_F(EncryptedCreationTest, KeyListEncryptsForTheNamedKeysAndPutsTheSourceBack)
{
    DWORD id = SecretDocument();
    QDDocument source;
    source.Assign(Db(), id);
    ASSERT_EQ(0u, source.Open(0));
    const QDString keysName(ITEM_NAME_ENCRYPTION_KEYS);

    // A source without the item: it has none afterwards and is not marked modified.
    ASSERT_EQ(0u, db.CreateEncryptedNote(source, QDString("CN=Two/O=Example"), nullptr));
    EXPECT_FALSE(source.HasItem(keysName));
    EXPECT_FALSE(source.IsModified());
    DWORD forTwo = LastNoteId(db);
    // The list names only Two, yet One can read the copy as well, being the user who made it.
    EXPECT_EQ(kSecret, DecryptedBody(db, forTwo));

    // A source with its own (changed, unsaved) list gets that list back, and stays modified.
    QDText own;
    // This name has no known key. If the source's own list were used in place of the one passed
    // in, the copy would fail with an unknown reader.
    own << QDString("CN=Nobody/O=Example");
    ASSERT_EQ(0u, source.GetNoteBody()->CreateItem(keysName, own, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
    // Set by hand, so the source is certain to count as modified before the call.
    source.GetNoteBody()->SetModified(TRUE);
    QDText one;
    one << QDString("CN=One/O=Example");
    QDDocument copy;
    ASSERT_EQ(0u, db.CreateEncryptedNote(source, one, &copy));
    ASSERT_EQ(0u, copy.Save());
    EXPECT_TRUE(source.IsModified());
    QDItem back;
    ASSERT_EQ(0u, source.GetItem(keysName, &back));
    // The entry must be Nobody again and not One, the key that was passed in for the copy.
    EXPECT_EQ("CN=Nobody/O=Example", Text(QDString(QDText(back)[0])));
    // Closed without a save, so the list naming Nobody never reaches the stored source.
    source.Close();

    BecomeUser("two.id");
    EXPECT_EQ(kSecret, DecryptedBody(db, forTwo));
    EXPECT_EQ("", DecryptedBody(db, copy.GetNoteID())) << "sealed for One only";
}

TEST_F(EncryptedCreationTest, RefusalsAndPlatformFailuresPutEverythingBack)
{
    DWORD id = SecretDocument();
    QDDocument source;
    source.Assign(Db(), id);
    QDNote unbound;
    QDText none, emptyFirst, unknown;
    emptyFirst << QDString("CN=Two/O=Example");
    // The list is now "" followed by CN=Two/O=Example: a good second key does not make up for an
    // empty first one.
    ASSERT_EQ(0u, emptyFirst.Insert(0, QDString("")));
    unknown << QDString("CN=Nobody/O=Example");
    ClassedNote form(QDCLASSID_QDFORM);
    QDNoteArray before;
    ASSERT_EQ(0u, db.GetNotes(&before));
    // All but the last case fail on their arguments. The unknown reader gets as far as the
    // platform, whose error code comes back wrapped by QDPlatformStatus.
    struct Case {
        const char* what;
        std::function<QDRESULT()> call;
        QDRESULT expected;
    } cases[] = {
        {"option 2", [&] { return db.CreateEncryptedNote(source, (QDENCRYPTOPTION)2, nullptr); },
         QDERR_INVALID_PARAMETER},
        {"unbound source", [&] { return db.CreateEncryptedNote(unbound, QDENCRYPTOPTION_0, nullptr); },
         QDERR_UNINITIALIZED_ARGUMENT},
        {"no keys", [&] { return db.CreateEncryptedNote(source, none, nullptr); }, QDERR_UNINITIALIZED_ARGUMENT},
        {"unbound source with keys", [&] { return db.CreateEncryptedNote(unbound, unknown, nullptr); },
         QDERR_UNINITIALIZED_ARGUMENT},
        {"empty first key", [&] { return db.CreateEncryptedNote(source, emptyFirst, nullptr); }, QDERR_NULL_STRING},
        {"empty key", [&] { return db.CreateEncryptedNote(source, QDString(""), nullptr); }, QDERR_NULL_STRING},
        {"handle class that does not fit", [&] { return db.CreateEncryptedNote(source, QDENCRYPTOPTION_1, &form); },
         QDERR_INCORRECT_NOTE_TYPE_SPECIFIED},
        {"unknown reader", [&] { return db.CreateEncryptedNote(source, unknown, nullptr); },
         QDPlatformStatus(ERR_ID_UNKNOWN_READER)},
    };
    // The source is closed before each call, so a call that opens it for copying has to close it
    // again when it fails.
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, c.call()) << c.what;
        EXPECT_FALSE(source.IsOpen()) << c.what;
        EXPECT_TRUE(form.IsNull()) << c.what;
    }
    QDNoteArray after;
    ASSERT_EQ(0u, db.GetNotes(&after));
    EXPECT_EQ(before.GetCount(), after.GetCount()) << "nothing was written";

    // With throw-all-errors off a failure inside the key-list form is returned; with it on, thrown;
    // either way the caller's setting and the source's items are as they were.
    ASSERT_EQ(0u, source.Open(0));
    EXPECT_EQ(QDPlatformStatus(ERR_ID_UNKNOWN_READER), db.CreateEncryptedNote(source, unknown, nullptr));
    EXPECT_EQ(0, QDGetThrowAllErrors());
    {
        qdtest::ThrowAllErrors on;
        EXPECT_EQ(QDPlatformStatus(ERR_ID_UNKNOWN_READER),
                  qdtest::Thrown([&] { return db.CreateEncryptedNote(source, unknown, nullptr); }));
        // Still 1 after the exception: the call must put back the setting it found, not simply
        // switch it off.
        EXPECT_EQ(1, QDGetThrowAllErrors());
    }
    EXPECT_FALSE(source.HasItem(QDString(ITEM_NAME_ENCRYPTION_KEYS)));
    EXPECT_FALSE(source.IsModified());

    // No identity: the platform refuses, and the closed database is refused first.
    ASSERT_EQ(0, PcEnvSetText("KeyFilename", ""));
    EXPECT_EQ(QDPlatformStatus(ERR_ID_NO_ID_FILE), db.CreateEncryptedNote(source, QDENCRYPTOPTION_1, nullptr));
    source.Close();
    // Bound to the same file but never opened. The identity is still missing, so the status shows
    // which of the two conditions is tested first.
    QDDatabase closed = Bind("create.vdx");
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, closed.CreateEncryptedNote(source, QDENCRYPTOPTION_1, nullptr));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, closed.CreateEncryptedNote(source, QDString("CN=Two/O=Example"), nullptr));
}

TEST_F(CreationTest, DeleteByHandleEmptiesItAndLeavesAStub)
{
    DWORD id = SavedDocument("gone");
    QDDocument doc;
    doc.Assign(Db(), id);
    ASSERT_EQ(0u, doc.Open());
    ASSERT_EQ(0u, db.DeleteDocument(&doc));
    EXPECT_TRUE(doc.IsNull());
    EXPECT_EQ(0u, doc.GetNoteID());
    WORD cls = 0;
    // Deletion clears the handle, so the lookup needs the id kept from before. ERR_NOTE_DELETED
    // says that a stub still holds the id, which differs from an id that was never used.
    EXPECT_EQ(ERR_NOTE_DELETED, ERR(PcNoteLookupById(Db()->GetDbHandle(), id, nullptr, nullptr, &cls)));

    // A new, never saved note: refused, the handle untouched.
    QDDocument fresh;
    ASSERT_EQ(0u, db.CreateDocument(&fresh));
    // A note that was never saved has the id 0, so there is nothing stored to delete.
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.DeleteNote(&fresh));
    EXPECT_TRUE(fresh.IsOpen());

    // A note of another database: refused, nothing deleted in either.
    QDDatabase other = MakeOpen("other.vdx");
    DWORD kept = SavedDocument("kept");
    QDNote note;
    note.Assign(Db(), kept);
    // A note id has meaning only within its own database, so the call has to compare databases
    // before it deletes by id.
    EXPECT_EQ(QDERR_SPECIFIED_NOTE_S_NOTE, other.DeleteNote(&note));
    EXPECT_EQ("kept", StoredText(db, kept, "Subject"));
    EXPECT_EQ(QDERR_NULL_POINTER, db.DeleteNote((QDNote*)nullptr));
}

TEST_F(CreationTest, DeleteByIdLeavesOpenHandlesAlone)
{
    DWORD id = SavedDocument("by id");
    QDDocument open;
    open.Assign(Db(), id);
    ASSERT_EQ(0u, open.Open());
    // Unlike deletion through a handle, this form knows nothing of other handles: the open one
    // keeps its note and id, while a fresh open by the same id fails.
    ASSERT_EQ(0u, db.DeleteNote(id));
    EXPECT_TRUE(open.IsOpen());
    EXPECT_EQ(id, open.GetNoteID());
    EXPECT_EQ("<no note>", StoredText(db, id, "Subject"));
    EXPECT_NE(0u, db.DeleteNote((DWORD)0x7FF0));
    db.Close();
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.DeleteNote(id));
}

TEST_F(CreationTest, DeleteNotesChecksTheArray)
{
    DWORD a = SavedDocument("a"), b = SavedDocument("b");
    QDNoteArray none;
    // An array tied to no database is told apart from one that is tied to a database but has no
    // elements, and each has its own status.
    EXPECT_EQ(QDERR_UNINITIALIZED_ARGUMENT, db.DeleteNotes(none));
    QDNoteArray empty(db);
    EXPECT_EQ(QDERR_EMPTY_ARRAY_VIEW_FOLDER, db.DeleteNotes(empty));
    QDNoteArray both;
    ASSERT_EQ(0u, db.GetDocuments(reinterpret_cast<QDDocumentArray*>(&both)));
    ASSERT_EQ(2u, both.GetCount());
    QDDatabase other = MakeOpen("other.vdx");
    EXPECT_EQ(QDERR_SPECIFIED_NOTE_S_NOTE, other.DeleteNotes(both));
    // Succeeds on the same array that the other database refused, so the refusal took nothing away
    // from the array or its notes.
    ASSERT_EQ(0u, db.DeleteNotes(both));
    EXPECT_EQ("<no note>", StoredText(db, a, "Subject"));
    EXPECT_EQ("<no note>", StoredText(db, b, "Subject"));
}

TEST_F(CreationTest, DeleteAgentFindsPrivateAgents)
{
    // Builds the agent with platform calls, because the class, including the private bit, has to
    // be set directly. "$TITLE" holds the name that DeleteAgent looks for.
    auto makeAgent = [&](WORD cls) {
        NOTEHANDLE note = 0;
        EXPECT_EQ(0, PcNoteCreate(Db()->GetDbHandle(), &note));
        EXPECT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        EXPECT_EQ(0, PcItemSetText(note, "$TITLE", "Nightly", 0xFFFF));
        return qdtest::SaveAndClose(note);
    };
    NOTEID id = makeAgent(NOTE_CLASS_FILTER | NOTE_CLASS_PRIVATE);
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.DeleteAgent(QDString()));
    ASSERT_EQ(0u, db.DeleteAgent(QDString("Nightly")));
    WORD cls = 0;
    EXPECT_EQ(ERR_NOTE_DELETED, ERR(PcNoteLookupById(Db()->GetDbHandle(), id, nullptr, nullptr, &cls)));
    // The stub left by the first deletion is not found by name. The mask 0x3FFF keeps the low 14
    // bits of the status, which hold the platform's error code, and drops what the library adds
    // above them.
    EXPECT_EQ((QDRESULT)(ERR_DESIGN_NOT_FOUND | 0), db.DeleteAgent(QDString("Nightly")) & 0x3FFF);
}

}  // namespace
