/*
 * objrefs_test.cpp: the storage objects notes reference, against the real engine: copies, moves
 * and replication bring them into the other file under its own ids, files of the older schema
 * are migrated with their references, and objects made for a note that is never saved go.
 */
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "attach_support.h"
#include "pcident.h"
#include "sqlite.h"
#include "storage_fixture.h"

using namespace qdtest::attach;

namespace {

using Files = std::vector<std::vector<char>>;

class ObjectRefsTest : public qdtest::StorageTest {
protected:
    void TearDown() override
    {
        for (DBHANDLE db : open)
            PcDbClose(db);
        StorageTest::TearDown();
    }
    DBHANDLE Database(const std::string& path)
    {
        open.push_back(Create(path));
        return open.back();
    }
    void Close(DBHANDLE db)
    {
        open.erase(std::find(open.begin(), open.end(), db));
        ASSERT_EQ(PcDbClose(db), NOERROR);
    }
    std::filesystem::path Host(const std::string& name) { return dir.path() / name; }

    /* Attaches each of the files to the open note. */
    void Attach(NOTEHANDLE note, const Files& files)
    {
        for (size_t i = 0; i < files.size(); ++i) {
            std::filesystem::path host = Host("file" + std::to_string(i) + ".bin");
            WriteHostFile(host, files[i]);
            ASSERT_EQ(PcNoteAttachFile(note, "$FILE", 5, host.c_str(), nullptr, 0), NOERROR);
        }
    }
    /* A new saved note with the files attached; its note id. */
    NOTEID SavedNote(DBHANDLE db, const Files& files)
    {
        NOTEHANDLE note = NULLHANDLE;
        EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        Attach(note, files);
        EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR);
        NOTEID id = 0;
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
        PcNoteClose(note);
        return id;
    }
    /* The "$FILE" items of an open note in order: object id and the bytes extracted. */
    std::vector<std::pair<DWORD, std::vector<char>>> Extract(NOTEHANDLE note)
    {
        std::vector<std::pair<DWORD, std::vector<char>>> found;
        BLOCKID item{}, value{};
        for (STATUS status = PcItemInfo(note, "$FILE", 5, &item, nullptr, &value, nullptr); status == NOERROR;
             status = PcItemInfoNext(note, item, "$FILE", 5, &item, nullptr, &value, nullptr)) {
            FILEOBJECT header{};
            const void* cursor = (const char*)PcMemLock(value.pool) + value.offset + 2;
            PcOdsRead(&cursor, ODS_FILEOBJECT, &header, 1);
            PcMemUnlock(value.pool);
            std::filesystem::path out = Host("extracted.bin");
            EXPECT_EQ(PcNoteExtractFile(note, item, out.c_str(), nullptr), NOERROR);
            found.emplace_back(header.Header.RRV, ReadHostFile(out));
            std::filesystem::remove(out);
        }
        return found;
    }
    std::vector<std::pair<DWORD, std::vector<char>>> Extract(DBHANDLE db, NOTEID id)
    {
        NOTEHANDLE note = NULLHANDLE;
        EXPECT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
        auto found = Extract(note);
        PcNoteClose(note);
        return found;
    }
    /* The bytes of the note's files, which must be these. */
    void ExpectFiles(DBHANDLE db, NOTEID id, const Files& files)
    {
        auto found = Extract(db, id);
        ASSERT_EQ(found.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_TRUE(found[i].second == files[i]) << "file " << i << " of note " << id;
    }
    std::vector<DWORD> Objects(DBHANDLE db, NOTEID id)
    {
        std::vector<DWORD> ids;
        for (const auto& [object, bytes] : Extract(db, id))
            ids.push_back(object);
        return ids;
    }
    static bool Exists(DBHANDLE db, DWORD object)
    {
        return PcDbObjectSize(db, object, 0xFFFF, nullptr, nullptr, nullptr) == NOERROR;
    }
    /* Runs engine SQL on a database file no handle has open. */
    void OnFile(const std::string& name, const char* sql)
    {
        ipellum::Connection connection;
        ASSERT_EQ(connection.Open(File(name).string(), false), NOERROR);
        ASSERT_EQ(connection.Exec(sql), NOERROR) << sql;
    }

    std::vector<DBHANDLE> open;
};

const Files kEdgeFiles = {Bytes(0, 1), Bytes(1, 2), Bytes(1024 * 1024, 3)};

// The target already has objects under the ids the source's objects have: the copy takes ids of
// its own and each note keeps its own bytes.
TEST_F(ObjectRefsTest, CopyToAnotherDatabaseCarriesTheBytesUnderItsIds)
{
    DBHANDLE source = Database("source.vdx"), target = Database("target.vdx");
    Files own = {Bytes(10, 7), Bytes(20, 8), Bytes(30, 9)};
    NOTEID resident = SavedNote(target, own);
    NOTEID id = SavedNote(source, kEdgeFiles);
    ASSERT_EQ(Objects(source, id), Objects(target, resident)) << "the ids collide";

    NOTEID copied = 0;
    ASSERT_EQ(PcNoteCopyToDb(source, nullptr, nullptr, id, target, nullptr, nullptr, 0, &copied), NOERROR);
    Close(source);
    ASSERT_EQ(PcDbDelete("source.vdx"), NOERROR);
    ExpectFiles(target, copied, kEdgeFiles);
    ExpectFiles(target, resident, own);

    // Copied again (a newer version replaces the copy), then deleted: each time the copy's old
    // objects go and the resident note's stay.
    std::vector<DWORD> first = Objects(target, copied);
    DBHANDLE again = Database("again.vdx");
    ASSERT_EQ(PcNoteCopyToDb(target, nullptr, nullptr, copied, again, nullptr, nullptr, 0, nullptr), NOERROR);
    ASSERT_EQ(PcNoteCopyToDb(again, nullptr, nullptr, 4, target, nullptr, nullptr, 0, nullptr), NOERROR);
    ExpectFiles(target, copied, kEdgeFiles);
    for (DWORD object : first)
        EXPECT_FALSE(Exists(target, object)) << object;
    std::vector<DWORD> second = Objects(target, copied);
    ASSERT_EQ(PcNoteDelete(target, copied, 0), NOERROR);
    for (DWORD object : second)
        EXPECT_FALSE(Exists(target, object)) << object;
    ExpectFiles(target, resident, own);
}

// The library's copy of a note: a duplicate whose database is set to another one, then saved.
TEST_F(ObjectRefsTest, NoteMovedToAnotherDatabaseTakesItsObjects)
{
    DBHANDLE source = Database("source.vdx"), target = Database("target.vdx");
    Files own = {Bytes(5, 4)};
    NOTEID resident = SavedNote(target, own);
    NOTEID id = SavedNote(source, {Bytes(3000, 5)});
    size_t before = Objects(source, id).size();
    ASSERT_EQ(before, 1u);

    for (bool save : {false, true}) {
        SCOPED_TRACE(save);
        NOTEHANDLE note = NULLHANDLE, copy = NULLHANDLE;
        ASSERT_EQ(PcNoteOpen(source, id, 0, &note), NOERROR);
        Attach(note, {Bytes(700, 6)});  // made in the source, never saved there
        DWORD unsaved = LastFile(note).header.Header.RRV;
        ASSERT_EQ(PcNoteDuplicate(note, &copy), NOERROR);
        PcNoteClose(note);
        EXPECT_TRUE(Exists(source, unsaved)) << "the duplicate still names it";
        ORIGINATORID oid{};
        ASSERT_EQ(PcDbNewOid(target, &oid), NOERROR);
        ASSERT_EQ(PcNoteInfoSet(copy, NOTE_OID, &oid), NOERROR);
        ASSERT_EQ(PcNoteInfoSet(copy, NOTE_ID, nullptr), NOERROR);
        ASSERT_EQ(PcNoteInfoSet(copy, NOTE_DB, &target), NOERROR);
        EXPECT_FALSE(Exists(source, unsaved)) << "nothing in the source names it any longer";
        auto carried = Extract(copy);
        ASSERT_EQ(carried.size(), 2u);
        EXPECT_TRUE(carried[0].second == Bytes(3000, 5));
        EXPECT_TRUE(carried[1].second == Bytes(700, 6));
        NOTEID made = 0;
        if (save) {
            ASSERT_EQ(PcNoteUpdate(copy, 0), NOERROR);
            ASSERT_EQ(PcNoteInfoGet(copy, NOTE_ID, &made), NOERROR);
        }
        PcNoteClose(copy);
        for (const auto& [object, bytes] : carried)
            EXPECT_EQ(Exists(target, object), save) << object;
        if (save)
            ExpectFiles(target, made, {Bytes(3000, 5), Bytes(700, 6)});
    }
    ExpectFiles(target, resident, own);
    ExpectFiles(source, id, {Bytes(3000, 5)});
}

class ReplicaObjectsTest : public ObjectRefsTest {
protected:
    void SetUp() override
    {
        ObjectRefsTest::SetUp();
        a = Database("a.vdx");
        ASSERT_EQ(PcDbCreateCopy("a.vdx", "b.vdx", NOTE_CLASS_ALL, 0, DBCOPY_REPLICA, &b), NOERROR);
        open.push_back(b);
    }
    void Replicate() { ASSERT_EQ(PcReplicateDatabases(a, b, 0, nullptr), NOERROR); }
    NOTEID Twin(DBHANDLE from, NOTEID id, DBHANDLE to)
    {
        ORIGINATORID oid{};
        EXPECT_EQ(PcNoteLookupById(from, id, &oid, nullptr, nullptr), NOERROR);
        UNID unid{oid.file, oid.note};
        NOTEID twin = 0;
        EXPECT_EQ(PcNoteLookupByUnid(to, &unid, &twin, nullptr, nullptr, nullptr), NOERROR);
        return twin;
    }
    /* Opens the note, detaches its files, attaches these instead and saves. */
    void Replace(DBHANDLE db, NOTEID id, const Files& files)
    {
        NOTEHANDLE note = NULLHANDLE;
        ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
        while (LastFile(note).item.pool)
            ASSERT_EQ(PcNoteDetachFile(note, LastFile(note).item), NOERROR);
        Attach(note, files);
        ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
        PcNoteClose(note);
    }
    DBHANDLE a = NULLHANDLE, b = NULLHANDLE;
};

TEST_F(ReplicaObjectsTest, AttachmentsAddedChangedAndRemovedTravelBothWays)
{
    // Both replicas number their objects from the same start: the ids collide.
    NOTEID inA = SavedNote(a, {Bytes(100, 1)});
    NOTEID inB = SavedNote(b, {Bytes(200, 2)});
    ASSERT_EQ(Objects(a, inA), Objects(b, inB));
    Replicate();
    NOTEID inAatB = Twin(a, inA, b), inBatA = Twin(b, inB, a);
    ExpectFiles(b, inAatB, {Bytes(100, 1)});
    ExpectFiles(a, inBatA, {Bytes(200, 2)});
    ExpectFiles(a, inA, {Bytes(100, 1)});
    ExpectFiles(b, inB, {Bytes(200, 2)});

    struct Step {
        const char* label;
        bool inFirst;  // the change is made in a (else in b)
        bool ofFirst;  // to the note made in a (else the one made in b)
        Files files;
    } steps[] = {
        {"changed in a", true, true, {Bytes(300, 3)}},
        {"added in b", false, false, {Bytes(200, 2), Bytes(400, 4)}},
        {"changed in b", false, true, {Bytes(500, 5), Bytes(0, 6)}},
        {"removed in a", true, false, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        DBHANDLE here = step.inFirst ? a : b, there = step.inFirst ? b : a;
        NOTEID id = step.ofFirst == step.inFirst ? (step.inFirst ? inA : inB) : (step.inFirst ? inBatA : inAatB);
        NOTEID twin = Twin(here, id, there);
        std::vector<DWORD> replaced = Objects(there, twin);
        Replace(here, id, step.files);
        Replicate();
        ExpectFiles(there, twin, step.files);
        ExpectFiles(here, id, step.files);
        std::vector<DWORD> now = Objects(there, twin);
        for (DWORD object : replaced)
            if (std::find(now.begin(), now.end(), object) == now.end()) {
                EXPECT_FALSE(Exists(there, object)) << "the replaced object " << object << " is gone";
            }
    }

    // A deletion travels as a stub and frees the other replica's objects.
    std::vector<DWORD> objects = Objects(b, inAatB);
    ASSERT_FALSE(objects.empty());
    ASSERT_EQ(PcNoteDelete(a, inA, 0), NOERROR);
    Replicate();
    for (DWORD object : objects)
        EXPECT_FALSE(Exists(b, object)) << object;
    ExpectFiles(a, inBatA, {});
    ExpectFiles(b, inB, {});
}

// A database copy keeps the objects of the notes it copies (under their ids), not those of notes
// its class mask leaves out; objects no note references stay with it.
TEST_F(ObjectRefsTest, DatabaseCopyTakesTheObjectsOfTheNotesItCopies)
{
    DBHANDLE source = Database("source.vdx");
    NOTEID document = SavedNote(source, {Bytes(1000, 1)});
    DWORD standalone = 0;
    ASSERT_EQ(PcDbObjectAlloc(source, 16, 1, 0, &standalone), NOERROR);
    DWORD object = Objects(source, document)[0];
    Close(source);
    for (WORD mask : {WORD(NOTE_CLASS_ALL), WORD(NOTE_CLASS_ALLNONDATA)}) {
        SCOPED_TRACE(mask);
        DBHANDLE copy = NULLHANDLE;
        // The first round finds no copy to remove.
        STATUS removed = PcDbDelete("copy.vdx");
        ASSERT_TRUE(removed == NOERROR || removed == ERR_DB_NOT_FOUND) << "status " << removed;
        ASSERT_EQ(PcDbCreateCopy("source.vdx", "copy.vdx", mask, 0, 0, &copy), NOERROR);
        EXPECT_EQ(Exists(copy, object), mask == NOTE_CLASS_ALL);
        EXPECT_TRUE(Exists(copy, standalone));
        if (mask == NOTE_CLASS_ALL) {
            ExpectFiles(copy, document, {Bytes(1000, 1)});
            ASSERT_EQ(PcNoteDelete(copy, document, 0), NOERROR);
            EXPECT_FALSE(Exists(copy, object)) << "the copy took the references along";
        }
        PcDbClose(copy);
    }
}

// A file of schema version 3 has no reference index: opening it builds one from the stored items.
// A sealed value cannot be read, so the objects no plain value names stay with the notes that hold
// sealed values.
TEST_F(ObjectRefsTest, OlderFileIsMigratedWithTheReferencesOfItsItems)
{
    DBHANDLE db = Database("old.vdx");
    NOTEID plain = SavedNote(db, {Bytes(5000, 1), Bytes(6000, 2)});
    NOTEHANDLE note = NULLHANDLE;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    std::string sealed = "\x01opaque sealed bytes";
    ASSERT_EQ(PcItemAppend(note, ITEM_SEAL, "$FILE", 5, TYPE_SEALED, sealed.data(), (DWORD)sealed.size()), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    NOTEID withSealed = 0;
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &withSealed), NOERROR);
    PcNoteClose(note);
    DWORD hidden = 0;  // as if named by the sealed value: no plain value names it
    ASSERT_EQ(PcDbObjectAlloc(db, 64, OBJECT_FILE, 0, &hidden), NOERROR);
    std::vector<DWORD> objects = Objects(db, plain);
    Close(db);
    OnFile("old.vdx", qdtest::kHeadersWithoutChecksums);
    OnFile("old.vdx", "DROP TABLE object_refs; PRAGMA user_version = 3");

    db = Database("other.vdx");
    DBHANDLE old = NULLHANDLE;
    ASSERT_EQ(PcDbOpen("old.vdx", &old), NOERROR);
    open.push_back(old);
    ExpectFiles(old, plain, {Bytes(5000, 1), Bytes(6000, 2)});

    // The sealed note's copy carries the object; deleting the note frees it.
    ASSERT_EQ(PcNoteCopyToDb(old, nullptr, nullptr, withSealed, db, nullptr, nullptr, 0, nullptr), NOERROR);
    ASSERT_EQ(PcNoteDelete(old, withSealed, 0), NOERROR);
    EXPECT_FALSE(Exists(old, hidden));

    // Detaching one attachment and saving frees its object; deleting the note the other.
    ASSERT_EQ(PcNoteOpen(old, plain, 0, &note), NOERROR);
    ASSERT_EQ(PcNoteDetachFile(note, LastFile(note).item), NOERROR);
    EXPECT_TRUE(Exists(old, objects[1])) << "the stored note still references it";
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    PcNoteClose(note);
    EXPECT_FALSE(Exists(old, objects[1]));
    EXPECT_TRUE(Exists(old, objects[0]));
    ASSERT_EQ(PcNoteDelete(old, plain, 0), NOERROR);
    EXPECT_FALSE(Exists(old, objects[0]));
}

// Attachments made for a note and never saved: each way of abandoning them frees the object, and
// saving hands it to the stored note.
TEST_F(ObjectRefsTest, ObjectsOfAttachmentsNeverSavedGo)
{
    enum Ending { CloseUnsaved, DeleteItemThenClose, DeleteItemThenSave, Save };
    struct Case {
        const char* label;
        Ending ending;
        bool kept;
    } cases[] = {
        {"closed unsaved", CloseUnsaved, false},
        {"item deleted, closed", DeleteItemThenClose, false},
        {"item deleted, saved", DeleteItemThenSave, false},
        {"saved", Save, true},
    };
    DBHANDLE db = Database("orphans.vdx");
    NOTEID saved = SavedNote(db, {Bytes(50, 9)});
    for (const Case& c : cases) {
        for (bool stored : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (stored ? ", stored note" : ", new note"));
            NOTEHANDLE note = NULLHANDLE;
            ASSERT_EQ(stored ? PcNoteOpen(db, saved, 0, &note) : PcNoteCreate(db, &note), NOERROR);
            Attach(note, {Bytes(80, 10)});
            Attachment made = LastFile(note);
            DWORD object = made.header.Header.RRV;
            if (c.ending == DeleteItemThenClose || c.ending == DeleteItemThenSave) {
                ASSERT_EQ(PcItemDeleteBlock(note, made.item), NOERROR);
            }
            EXPECT_TRUE(Exists(db, object));
            if (c.ending == DeleteItemThenSave || c.ending == Save) {
                ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
            }
            PcNoteClose(note);
            EXPECT_EQ(Exists(db, object), c.kept);
        }
    }
    ExpectFiles(db, saved, {Bytes(50, 9), Bytes(80, 10)});

    // A duplicate that names the unsaved object keeps it until it too is closed.
    NOTEHANDLE note = NULLHANDLE, copy = NULLHANDLE;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    Attach(note, {Bytes(90, 11)});
    DWORD object = LastFile(note).header.Header.RRV;
    ASSERT_EQ(PcNoteDuplicate(note, &copy), NOERROR);
    PcNoteClose(note);
    EXPECT_TRUE(Exists(db, object));
    PcNoteClose(copy);
    EXPECT_FALSE(Exists(db, object));
}

// A sealed attachment item copied into another note (with the note key's seal): which object the
// sealed value names cannot be read, so the other note references its note's sealed objects, and
// deleting the original leaves the copy its bytes.
TEST_F(ObjectRefsTest, SealedItemCopiedToAnotherNoteKeepsItsObject)
{
    ASSERT_EQ(PcIdFileCreate(File("one.id").c_str(), "User One/Example", nullptr), NOERROR);
    ASSERT_EQ(PcEnvSetText("KeyFilename", "one.id"), NOERROR);
    unsetenv(ID_PASSWORD_VARIABLE);
    DBHANDLE db = Database("sealed.vdx");
    NOTEHANDLE note = NULLHANDLE, sealed = NULLHANDLE, other = NULLHANDLE;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    Attach(note, {Bytes(2500, 3)});
    ASSERT_EQ(PcNoteEncrypt(note, ENCRYPT_WITH_KEYS, &sealed), NOERROR);
    PcNoteClose(note);
    ASSERT_EQ(PcNoteUpdate(sealed, 0), NOERROR);
    NOTEID id = 0;
    ASSERT_EQ(PcNoteInfoGet(sealed, NOTE_ID, &id), NOERROR);
    PcNoteClose(sealed);

    ASSERT_EQ(PcNoteOpen(db, id, 0, &sealed), NOERROR);
    ASSERT_EQ(PcNoteCreate(db, &other), NOERROR);
    for (const char* name : {"$FILE", ITEM_NAME_SEAL}) {
        BLOCKID item{};
        ASSERT_EQ(PcItemInfo(sealed, name, (WORD)std::strlen(name), &item, nullptr, nullptr, nullptr), NOERROR);
        ASSERT_EQ(PcItemCopy(other, item), NOERROR);
    }
    PcNoteClose(sealed);
    ASSERT_EQ(PcNoteUpdate(other, 0), NOERROR);
    NOTEID copy = 0;
    ASSERT_EQ(PcNoteInfoGet(other, NOTE_ID, &copy), NOERROR);
    PcNoteClose(other);
    ASSERT_EQ(PcNoteDelete(db, id, 0), NOERROR);

    ASSERT_EQ(PcNoteOpen(db, copy, 0, &other), NOERROR);
    ASSERT_EQ(PcNoteDecrypt(other, 0, nullptr), NOERROR);
    auto found = Extract(other);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].second == Bytes(2500, 3));
    PcNoteClose(other);
}

// An encrypted attachment copied into a file where its object id is taken: the sealed value still
// names the source's id, and the note opened in the target reaches the copy's bytes.
TEST_F(ObjectRefsTest, SealedAttachmentCopiesStayReachable)
{
    ASSERT_EQ(PcIdFileCreate(File("one.id").c_str(), "User One/Example", nullptr), NOERROR);
    ASSERT_EQ(PcEnvSetText("KeyFilename", "one.id"), NOERROR);
    unsetenv(ID_PASSWORD_VARIABLE);
    DBHANDLE source = Database("source.vdx"), target = Database("target.vdx");
    Files own = {Bytes(10, 1)};
    NOTEID resident = SavedNote(target, own);

    NOTEHANDLE note = NULLHANDLE, sealed = NULLHANDLE;
    ASSERT_EQ(PcNoteCreate(source, &note), NOERROR);
    Attach(note, {Bytes(4000, 2)});
    DWORD object = LastFile(note).header.Header.RRV;
    ASSERT_EQ(PcNoteEncrypt(note, ENCRYPT_WITH_KEYS, &sealed), NOERROR);
    PcNoteClose(note);
    ASSERT_EQ(PcNoteUpdate(sealed, 0), NOERROR);
    NOTEID id = 0;
    ASSERT_EQ(PcNoteInfoGet(sealed, NOTE_ID, &id), NOERROR);
    PcNoteClose(sealed);
    EXPECT_TRUE(Exists(source, object)) << "the sealed note references it";
    ASSERT_EQ(Objects(target, resident)[0], object) << "the id is taken in the target";

    NOTEID copied = 0;
    ASSERT_EQ(PcNoteCopyToDb(source, nullptr, nullptr, id, target, nullptr, nullptr, 0, &copied), NOERROR);
    Close(source);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        bool saveOpened = round == 1;
        ASSERT_EQ(PcNoteOpen(target, copied, 0, &note), NOERROR);
        WORD type = 0;
        ASSERT_EQ(PcItemInfo(note, "$FILE", 5, nullptr, &type, nullptr, nullptr), NOERROR);
        EXPECT_EQ(type, TYPE_SEALED) << "the engine never opens it to copy it";
        ASSERT_EQ(PcNoteDecrypt(note, 0, nullptr), NOERROR);
        auto found = Extract(note);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_NE(found[0].first, object);
        EXPECT_TRUE(found[0].second == Bytes(4000, 2));
        if (saveOpened) {
            ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);  // sealed again, naming the copy's id
        }
        PcNoteClose(note);
        ExpectFiles(target, resident, own);
    }
    ASSERT_EQ(PcNoteDelete(target, copied, 0), NOERROR);
    ExpectFiles(target, resident, own);
}

}  // namespace
