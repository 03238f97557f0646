/*
 * A guarded database tried from outside by users at every level, through the server and as a
 * local file with uniform access: what changes the database as a whole (its full-text index, the
 * members of its shared folders, copies of it) happens only for the
 * levels that may do it, and nothing a refused call touched has changed afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "acllist.h"
#include "collection_support.h"
#include "storage_fixture.h"

namespace {

using Ids = std::set<NOTEID>;

std::string TextList(const std::vector<std::string>& entries)
{
    std::string value;
    qdtest::coll::PutWord(value, (WORD)entries.size());
    for (const std::string& e : entries)
        qdtest::coll::PutWord(value, (WORD)e.size());
    for (const std::string& e : entries)
        value += e;
    return value;
}

/* The guarded database as each enforcement reaches it. */
struct Target {
    const char* name;
    const char* path;  // as the users open it
    const char* file;  // the file itself, relative to the data directory
};
const Target kTargets[] = {
    {"server", "Hub!!guarded.vdx", "hub/guarded.vdx"},
    {"uniform local", "uniform.vdx", "uniform.vdx"},
};

class HostileTest : public qdtest::StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        std::filesystem::create_directory(dir.path() / "hub");
        ASSERT_EQ(PcEnvSetText("Server.Hub", "hub"), NOERROR);
        DBHANDLE db = Create("hub/guarded.vdx");
        open = SaveDoc(db, "alpha open", {});
        secret = SaveDoc(db, "alpha secret", {"CN=Reader/O=Example", "CN=Manager/O=Example"});
        other = SaveDoc(db, "alpha other", {});
        shared = qdtest::coll::SaveView(
            db, qdtest::coll::ViewPlan("Kept", {qdtest::coll::ColumnPlan("Subject", 1)}, "", false, true));
        ASSERT_EQ(PcFolderCreate(db, 0, 0, NULLHANDLE, "Mine", 4, DESIGN_PRIVATE, 0, &personal), NOERROR);
        for (NOTEID folder : {shared, personal})
            ASSERT_EQ(Put(db, folder, {open, secret, other}, true), NOERROR);
        ASSERT_EQ(PcFtIndexUpdate(db, 0, nullptr, nullptr), NOERROR);
        qdtest::StoreLevelsList(db, "CN=Clerk/O=Example");
        PcDbClose(db);
        DBHANDLE book = Create("hub/names.vdx");
        PcDbClose(book);

        DBHANDLE made = NULLHANDLE;
        ASSERT_EQ(PcDbCreateCopy("hub/guarded.vdx", "uniform.vdx", NOTE_CLASS_ALL, 0, 0, &made), NOERROR);
        MEMHANDLE acl = NULLHANDLE;
        ASSERT_EQ(PcAclRead(made, 0, &acl), NOERROR);
        DWORD flags = 0;
        ASSERT_EQ(PcAclFlagsGet(acl, &flags), NOERROR);
        ASSERT_EQ(PcAclFlagsSet(acl, flags | ACL_UNIFORM_ACCESS), NOERROR);
        ASSERT_EQ(PcAclStore(made, acl, 0, ACL_STORE_REPLACE), NOERROR);
        PcMemFree(acl);
        // The copy has an index of its own (a copy carries none).
        ASSERT_EQ(PcFtIndexUpdate(made, 0, nullptr, nullptr), NOERROR);
        PcDbClose(made);
    }

    static void As(const char* user) { ASSERT_EQ(PcEnvSetText("UserName", user), NOERROR); }

    /* While one lives, the user is the manager the hidden document names, who sees and may change
     * everything (the local file with uniform access holds everyone to its list); then the user
     * before. */
    struct AsSeer {
        AsSeer()
        {
            EXPECT_EQ(PcUserNameCurrent(before), NOERROR);
            As("CN=Manager/O=Example");
        }
        ~AsSeer() { As(before); }
        char before[MAXUSERNAME + 1] = {0};
    };

    static NOTEID SaveDoc(DBHANDLE db, const char* subject, const std::vector<std::string>& readers)
    {
        NOTEHANDLE note;
        EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "Subject", subject, 0xFFFF), NOERROR);
        if (!readers.empty()) {
            std::string value = TextList(readers);
            EXPECT_EQ(PcItemAppend(note, ITEM_READERS | ITEM_NAMES | ITEM_SUMMARY, "Readers", 7, TYPE_TEXT_LIST,
                                   value.data(), (DWORD)value.size()),
                      NOERROR);
        }
        EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR);
        NOTEID id = 0;
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
        PcNoteClose(note);
        return id;
    }

    static STATUS Put(DBHANDLE db, NOTEID folder, const Ids& ids, bool add)
    {
        IDTABLEHANDLE table = NULLHANDLE;
        EXPECT_EQ(PcIdTableCreate(sizeof(NOTEID), &table), NOERROR);
        for (NOTEID id : ids)
            EXPECT_EQ(PcIdTableInsert(table, id, nullptr), NOERROR);
        STATUS status = add ? PcFolderAddDocs(db, 0, folder, table, 0) : PcFolderRemoveDocs(db, 0, folder, table, 0);
        PcIdTableDestroy(table);
        return status;
    }

    /* The members of a folder as the file holds them (read unguarded). */
    Ids Members(const Target& t, NOTEID folder)
    {
        AsSeer seer;
        Ids ids;
        DBHANDLE db = Open(t.file);
        IDTABLEHANDLE table = NULLHANDLE;
        EXPECT_EQ(PcFolderDocs(db, folder, &table), NOERROR);
        NOTEID id = 0;
        for (BOOL first = TRUE; table && PcIdTableScan(table, first, &id); first = FALSE)
            ids.insert(id);
        PcIdTableDestroy(table);
        PcDbClose(db);
        return ids;
    }

    /* The documents a full-text query finds in the file, read unguarded; empty when it has no
     * index. */
    Ids Found(const Target& t, const char* query = "alpha")
    {
        AsSeer seer;
        Ids ids;
        DBHANDLE db = Open(t.file);
        FTSEARCHHANDLE search = 0;
        EXPECT_EQ(PcFtSearchOpen(&search), NOERROR);
        MEMHANDLE block = NULLHANDLE;
        STATUS status = PcFtSearchRun(db, &search, 0, query, 0, 0, 0, nullptr, nullptr, &block);
        PcFtSearchClose(search);
        if (!status) {
            auto* bytes = (const unsigned char*)PcMemLock(block);
            DWORD n = 0;
            std::memcpy(&n, bytes, 4);
            for (DWORD i = 0; i < n; ++i) {
                NOTEID id;
                std::memcpy(&id, bytes + 8 + 4 * i, 4);
                ids.insert(id);
            }
            PcMemUnlock(block);
            PcMemFree(block);
        }
        PcDbClose(db);
        return ids;
    }

    NOTEID open = 0, secret = 0, other = 0, shared = 0, personal = 0;
};

/* The full-text index belongs to the design: a designer builds, rebuilds, resets and deletes it;
 * a reader, author or editor may only bring it up to date with the settings it has (what an
 * agent's search does before it runs); a depositor not even that. A refused call leaves the index
 * as it was: still there, with its words and settings. */
TEST_F(HostileTest, TheFullTextIndexIsChangedByADesignerAndCaughtUpByAReader)
{
    struct Case {
        const char* user;
        STATUS catchUp;  // an update that keeps the index's settings
        STATUS reset;    // a rebuild, other options, a stop-word file, a delete, a first build
    } cases[] = {
        {"CN=Depositor/O=Example", ERR_ACL_CANNOT_DESIGN, ERR_ACL_CANNOT_DESIGN},
        {"CN=Reader/O=Example", NOERROR, ERR_ACL_CANNOT_DESIGN},
        {"CN=Author/O=Example", NOERROR, ERR_ACL_CANNOT_DESIGN},
        {"CN=Clerk/O=Example", NOERROR, ERR_ACL_CANNOT_DESIGN},
        {"CN=Editor/O=Example", NOERROR, ERR_ACL_CANNOT_DESIGN},
        {"CN=Designer/O=Example", NOERROR, NOERROR},
        {"CN=Manager/O=Example", NOERROR, NOERROR},
    };
    {
        std::ofstream stop(dir.path() / "stop.txt");
        stop << "alpha\n";
    }
    const Ids all{open, secret, other};
    for (const Target& t : kTargets) {
        SCOPED_TRACE(t.name);
        As("CN=Stranger/O=Example");
        DBHANDLE db = NULLHANDLE;
        EXPECT_EQ(ERR_ACL_NO_ACCESS, PcDbOpen(t.path, &db));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.user);
            As(c.user);
            ASSERT_EQ(PcDbOpen(t.path, &db), NOERROR);
            EXPECT_EQ(c.catchUp, PcFtIndexUpdate(db, FT_INDEX_AUTOOPTIONS, nullptr, nullptr));
            EXPECT_EQ(c.catchUp, PcFtIndexUpdate(db, 0, nullptr, nullptr));  // the options it has
            EXPECT_EQ(c.reset, PcFtIndexUpdate(db, FT_INDEX_AUTOOPTIONS | FT_INDEX_REINDEX, nullptr, nullptr));
            EXPECT_EQ(c.reset, PcFtIndexUpdate(db, FT_INDEX_STEM, nullptr, nullptr));
            EXPECT_EQ(c.reset, PcFtIndexUpdate(db, 0, "stop.txt", nullptr));
            if (c.reset) {
                EXPECT_EQ(c.reset, PcFtIndexDelete(db));
                TIMEDATE when;
                EXPECT_EQ(NOERROR, PcFtIndexTime(db, &when));
            } else {
                // Put back as it was for the next case, then deleted and built again.
                ASSERT_EQ(NOERROR, PcFtIndexUpdate(db, 0, nullptr, nullptr));
                EXPECT_EQ(NOERROR, PcFtIndexDelete(db));
                TIMEDATE when;
                EXPECT_EQ(ERR_FT_NOT_INDEXED, PcFtIndexTime(db, &when));
                ASSERT_EQ(NOERROR, PcFtIndexUpdate(db, FT_INDEX_AUTOOPTIONS, nullptr, nullptr));
            }
            PcDbClose(db);
            EXPECT_EQ(all, Found(t)) << "the index lost its words or settings";
        }
        // With no index, a first build (even one that asks for the settings an index would keep)
        // is the designer's.
        As("CN=Manager/O=Example");
        ASSERT_EQ(PcDbOpen(t.path, &db), NOERROR);
        ASSERT_EQ(NOERROR, PcFtIndexDelete(db));
        PcDbClose(db);
        for (const char* user : {"CN=Reader/O=Example", "CN=Editor/O=Example"}) {
            As(user);
            ASSERT_EQ(PcDbOpen(t.path, &db), NOERROR);
            EXPECT_EQ(ERR_ACL_CANNOT_DESIGN, PcFtIndexUpdate(db, FT_INDEX_AUTOOPTIONS, nullptr, nullptr)) << user;
            PcDbClose(db);
        }
        EXPECT_TRUE(Found(t).empty());
    }
}

/* A shared folder is what every user sees through it: its members change for an editor and up.
 * Below, adding, removing and emptying are refused and the folder keeps every member; an editor
 * who empties it takes out what it sees and leaves the document its reader items hide from it,
 * and the id of a hidden document neither files it nor takes it out. A private folder's members
 * change for its reader. */
TEST_F(HostileTest, SharedFolderMembersChangeForAnEditorAndNeverForWhatIsHidden)
{
    const Ids all{open, secret, other};
    for (const Target& t : kTargets) {
        SCOPED_TRACE(t.name);
        for (const char* user : {"CN=Depositor/O=Example", "CN=Reader/O=Example", "CN=Author/O=Example"}) {
            SCOPED_TRACE(user);
            As(user);
            DBHANDLE db = NULLHANDLE;
            ASSERT_EQ(PcDbOpen(t.path, &db), NOERROR);
            EXPECT_EQ(ERR_ACL_CANNOT_CHANGE, PcFolderRemoveAll(db, 0, shared, 0));
            EXPECT_EQ(ERR_ACL_CANNOT_CHANGE, Put(db, shared, {open, secret}, false));
            EXPECT_EQ(ERR_ACL_CANNOT_CHANGE, Put(db, shared, {open}, true));
            // Nor is the folder itself renamed or deleted (the saves of its note are judged).
            EXPECT_NE(NOERROR, PcFolderRename(db, 0, shared, "Taken", 5, 0));
            EXPECT_NE(NOERROR, PcFolderDelete(db, 0, shared, 0));
            PcDbClose(db);
            EXPECT_EQ(all, Members(t, shared));
        }

        As("CN=Editor/O=Example");
        DBHANDLE db = NULLHANDLE;
        ASSERT_EQ(PcDbOpen(t.path, &db), NOERROR);
        EXPECT_EQ(NOERROR, Put(db, shared, {secret}, false));
        EXPECT_EQ(all, Members(t, shared)) << "a hidden document was taken out by its id";
        EXPECT_EQ(NOERROR, PcFolderRemoveAll(db, 0, shared, 0));
        EXPECT_EQ(Ids{secret}, Members(t, shared));
        EXPECT_EQ(NOERROR, Put(db, shared, {open}, true));
        EXPECT_EQ((Ids{open, secret}), Members(t, shared));
        PcDbClose(db);

        // The hidden document is filed by no one it is hidden from.
        {
            AsSeer seer;
            DBHANDLE own = Open(t.file);
            ASSERT_EQ(Put(own, shared, {secret}, false), NOERROR);
            PcDbClose(own);
        }
        ASSERT_EQ(PcDbOpen(t.path, &db), NOERROR);
        EXPECT_EQ(NOERROR, Put(db, shared, {secret, other}, true));
        PcDbClose(db);
        EXPECT_EQ((Ids{open, other}), Members(t, shared));

        As("CN=Reader/O=Example");
        ASSERT_EQ(PcDbOpen(t.path, &db), NOERROR);
        EXPECT_EQ(NOERROR, Put(db, personal, {open}, false));
        PcDbClose(db);
        EXPECT_EQ((Ids{secret, other}), Members(t, personal));
    }
}

}  // namespace

namespace {

/* A copy of a database, or a new replica of it, keeps in each folder it copies the documents it
 * copies that the folder held: what users filed is not lost with the copy. */
TEST_F(HostileTest, ACopyKeepsWhatItsFoldersHold)
{
    DBHANDLE own = Open("hub/guarded.vdx");
    ASSERT_EQ(Put(own, shared, {other}, false), NOERROR);  // taken out: stays out in the copy
    PcDbClose(own);
    struct Case {
        const char* name;
        WORD classmask;
        DWORD options;
        Ids shared, personal;
    } cases[] = {
        {"copy.vdx", NOTE_CLASS_ALL, 0, {open, secret}, {open, secret, other}},
        {"replica.vdx", NOTE_CLASS_ALL, DBCOPY_REPLICA, {open, secret}, {open, secret, other}},
        {"design.vdx", (WORD)(NOTE_CLASS_ALL & ~NOTE_CLASS_DOCUMENT), 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DBHANDLE made = NULLHANDLE;
        ASSERT_EQ(PcDbCreateCopy("hub/guarded.vdx", c.name, c.classmask, 0, c.options, &made), NOERROR);
        PcDbClose(made);
        const Target copy{c.name, c.name, c.name};
        EXPECT_EQ(c.shared, Members(copy, shared));
        EXPECT_EQ(c.personal, Members(copy, personal));
    }
}

}  // namespace

namespace {

/* The ids of an unread table, and the table freed. */
Ids Drained(IDTABLEHANDLE table)
{
    Ids ids;
    NOTEID id = 0;
    for (BOOL first = TRUE; table && PcIdTableScan(table, first, &id); first = FALSE)
        ids.insert(id);
    PcIdTableDestroy(table);
    return ids;
}

/* Where the list is enforced, a user reaches only its own unread marks, at every level and by
 * any spelling of another user's name: another's are neither read nor overwritten, while its own
 * are made, stored and read back as before. */
TEST_F(HostileTest, UnreadMarksOfAnotherUserAreNeitherReadNorChanged)
{
    const char* manager = "CN=Manager/O=Example";
    for (const Target& t : kTargets) {
        SCOPED_TRACE(t.name);
        As(manager);
        DBHANDLE db = NULLHANDLE;
        ASSERT_EQ(PcDbOpen(t.path, &db), NOERROR);
        IDTABLEHANDLE table = NULLHANDLE;
        ASSERT_EQ(PcUnreadTableGet(db, manager, (WORD)std::strlen(manager), TRUE, &table), NOERROR);
        ASSERT_EQ(PcIdTableDelete(table, open, nullptr), NOERROR);  // read
        ASSERT_EQ(PcUnreadTableSet(db, manager, (WORD)std::strlen(manager), TRUE, NULLHANDLE, table), NOERROR);
        PcIdTableDestroy(table);
        PcDbClose(db);

        for (const char* user : {"CN=Reader/O=Example", "CN=Editor/O=Example", "CN=Designer/O=Example"}) {
            SCOPED_TRACE(user);
            As(user);
            ASSERT_EQ(PcDbOpen(t.path, &db), NOERROR);
            for (const char* spelling : {manager, "cn=manager/o=example", "Manager/Example", " CN=Manager/O=Example "}) {
                SCOPED_TRACE(spelling);
                table = NULLHANDLE;
                EXPECT_EQ(ERR_ACL_CANNOT_READ, PcUnreadTableGet(db, spelling, (WORD)std::strlen(spelling), TRUE, &table));
                EXPECT_EQ(NULLHANDLE, table);
                IDTABLEHANDLE none = NULLHANDLE;
                ASSERT_EQ(PcIdTableCreate(sizeof(NOTEID), &none), NOERROR);
                EXPECT_EQ(ERR_ACL_CANNOT_CHANGE,
                          PcUnreadTableSet(db, spelling, (WORD)std::strlen(spelling), TRUE, NULLHANDLE, none));
                PcIdTableDestroy(none);
            }
            // Its own marks work as ever.
            ASSERT_EQ(PcUnreadTableGet(db, user, (WORD)std::strlen(user), TRUE, &table), NOERROR);
            ASSERT_EQ(PcIdTableDelete(table, other, nullptr), NOERROR);
            EXPECT_EQ(NOERROR, PcUnreadTableSet(db, user, (WORD)std::strlen(user), TRUE, NULLHANDLE, table));
            PcIdTableDestroy(table);
            ASSERT_EQ(PcUnreadTableGet(db, user, (WORD)std::strlen(user), FALSE, &table), NOERROR);
            EXPECT_EQ(0u, Drained(table).count(other));
            PcDbClose(db);
        }

        As(manager);
        ASSERT_EQ(PcDbOpen(t.path, &db), NOERROR);
        ASSERT_EQ(PcUnreadTableGet(db, manager, (WORD)std::strlen(manager), FALSE, &table), NOERROR);
        EXPECT_EQ((Ids{secret, other}), Drained(table)) << "the manager's marks were changed";
        PcDbClose(db);
    }
}

}  // namespace

namespace {

/* The hidden document through the other calls that take a note id or copy a database: deleting a
 * table of ids that holds it, copying it by id into a file of one's own, and copying the whole
 * database all pass it over or refuse, at every level it is hidden from, and it stays as it was. */
TEST_F(HostileTest, NoOtherEntryPointReachesTheHiddenDocument)
{
    for (const Target& t : kTargets) {
        SCOPED_TRACE(t.name);
        for (const char* user : {"CN=Author/O=Example", "CN=Editor/O=Example", "CN=Designer/O=Example"}) {
            SCOPED_TRACE(user);
            As(user);
            DBHANDLE db = NULLHANDLE;
            ASSERT_EQ(PcDbOpen(t.path, &db), NOERROR);
            IDTABLEHANDLE table = NULLHANDLE;
            ASSERT_EQ(PcIdTableCreate(sizeof(NOTEID), &table), NOERROR);
            ASSERT_EQ(PcIdTableInsert(table, secret, nullptr), NOERROR);
            EXPECT_NE(NOERROR, PcDbDeleteNoteTable(db, table, 0));
            PcIdTableDestroy(table);

            std::string mine = std::string("mine-") + (t.path[0] == 'H' ? "s" : "u") + user[3] + ".vdx";
            DBHANDLE own = Create(mine);
            EXPECT_EQ(ERR_NOTE_NOT_FOUND, PcNoteCopyToDb(db, nullptr, nullptr, secret, own, nullptr, nullptr, 0, nullptr));
            NOTEHANDLE note = NULLHANDLE;
            EXPECT_EQ(ERR_NOTE_NOT_FOUND, PcNoteOpen(db, secret, 0, &note));
            PcDbClose(own);
            PcDbClose(db);

            DBHANDLE copy = NULLHANDLE;
            std::string whole = "whole-" + mine;
            EXPECT_EQ(ERR_ACL_CANNOT_READ, PcDbCreateCopy(t.path, whole.c_str(), NOTE_CLASS_ALL, 0, 0, &copy));
            EXPECT_EQ(NULLHANDLE, copy);
            EXPECT_FALSE(std::filesystem::exists(File(whole))) << "a refused copy left a file";
        }
        AsSeer seer;
        DBHANDLE db = Open(t.file);
        NOTEHANDLE note = NULLHANDLE;
        ASSERT_EQ(PcNoteOpen(db, secret, 0, &note), NOERROR);
        char subject[32] = {0};
        PcItemGetText(note, "Subject", subject, sizeof subject);
        EXPECT_STREQ("alpha secret", subject);
        PcNoteClose(note);
        PcDbClose(db);
    }
}

}  // namespace
