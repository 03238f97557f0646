/*
 * Enforcement of access control lists: a user at each level, by name or through a group of the
 * server's address book with a role, opens, finds, reads, searches, changes, creates and deletes
 * exactly what the list allows in a database reached through a server; reader items hide their
 * document from every list and index of everyone they do not name; a local database is held to its
 * list once it has uniform access; the storage objects of documents (attachments) are read,
 * written and freed by object id only as far as their documents are. The list calls the library
 * needs (update, delete, enumeration, flags, administration server, role slots) come first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "acllist.h"
#include "attach_support.h"
#include "collection_support.h"
#include "storage_fixture.h"

namespace {

/* A text list value (type word first). */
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

TEST(AclListCalls, UpdateDeleteEnumerateFlagsAndRoles)
{
    qdtest::TempDataDir dir;
    ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);
    MEMHANDLE acl = NULLHANDLE;
    ASSERT_EQ(PcAclCreate(0, 0, 0, ACL_FORMAT, &acl), NOERROR);
    ASSERT_EQ(PcAclEntryAdd(acl, "CN=One/O=Example", 3, nullptr, 0), NOERROR);
    ASSERT_EQ(PcAclEntryAdd(acl, "CN=Two/O=Example", 2, nullptr, 0), NOERROR);

    // The default entry is made by the first change of it.
    ASSERT_EQ(PcAclEntryUpdate(acl, nullptr, ACL_UPDATE_LEVEL, nullptr, 4, nullptr, 0), NOERROR);
    EXPECT_EQ(PcAclEntryUpdate(acl, "CN=Nobody/O=Example", ACL_UPDATE_LEVEL, nullptr, 1, nullptr, 0), ERR_ACL_NO_ENTRY);
    EXPECT_EQ(PcAclEntryUpdate(acl, "CN=One/O=Example", ACL_UPDATE_NAME, "cn=two/o=example", 0, nullptr, 0),
              ERR_ACL_EXISTS);
    EXPECT_EQ(PcAclEntryUpdate(acl, "CN=One/O=Example", ACL_UPDATE_LEVEL, nullptr, 7, nullptr, 0), ERR_ACL_ARGUMENT);
    ASSERT_EQ(PcAclEntryUpdate(acl, "CN=One/O=Example", ACL_UPDATE_NAME | ACL_UPDATE_FLAGS, "CN=Uno/O=Example", 0,
                               nullptr, 0x0021),
              NOERROR);
    EXPECT_EQ(PcAclEntryDelete(acl, "CN=Two/O=Example"), NOERROR);
    EXPECT_EQ(PcAclEntryDelete(acl, "CN=Two/O=Example"), ERR_ACL_NO_ENTRY);

    // Role slots keep bracketed names; a bit set through the enumeration stays in the list.
    ASSERT_EQ(PcAclRoleNameSet(acl, 5, "Auditors"), NOERROR);
    char name[ACL_NAME_MAX + 1];
    ASSERT_EQ(PcAclRoleNameGet(acl, 5, name), NOERROR);
    EXPECT_STREQ("[Auditors]", name);
    EXPECT_EQ(PcAclRoleNameGet(acl, ACL_ROLE_SLOTS, name), ERR_ACL_NO_ENTRY);
    struct Seen {
        std::vector<std::string> names;
    } seen;
    ASSERT_EQ(PcAclEntryEnum(acl,
                             [](void* context, const char* entry, WORD, ACL_PRIVILEGES* privileges, WORD) {
                                 static_cast<Seen*>(context)->names.push_back(entry);
                                 privileges->BitMask[0] |= 0x20;  // slot 5
                             },
                             &seen),
              NOERROR);
    EXPECT_EQ((std::vector<std::string>{"-Default-", "CN=Uno/O=Example"}), seen.names);
    WORD level = 0, flags = 0;
    ACL_PRIVILEGES privileges{};
    ASSERT_EQ(PcAclEntryGet(acl, 1, name, sizeof name, &level, &privileges, &flags), NOERROR);
    EXPECT_STREQ("CN=Uno/O=Example", name);
    EXPECT_EQ(3, level);
    EXPECT_EQ(0x0021, flags);
    EXPECT_EQ(0x20, privileges.BitMask[0]);

    ASSERT_EQ(PcAclFlagsSet(acl, 0x80000001u), NOERROR);
    ASSERT_EQ(PcAclAdminServerSet(acl, "CN=Hub/O=Example"), NOERROR);

    // All of it is stored and read back.
    DBHANDLE db = NULLHANDLE;
    ASSERT_EQ(PcDbCreate("list.vdx", 0, FALSE, 0, 0, 0), NOERROR);
    ASSERT_EQ(PcDbOpen("list.vdx", &db), NOERROR);
    ASSERT_EQ(PcAclStore(db, acl, 0, ACL_STORE_REPLACE), NOERROR);
    PcMemFree(acl);
    PcDbClose(db);
    ASSERT_EQ(PcDbOpen("list.vdx", &db), NOERROR);
    ASSERT_EQ(PcAclRead(db, 0, &acl), NOERROR);
    DWORD listFlags = 0;
    ASSERT_EQ(PcAclFlagsGet(acl, &listFlags), NOERROR);
    EXPECT_EQ(0x80000001u, listFlags);
    ASSERT_EQ(PcAclAdminServerGet(acl, name), NOERROR);
    EXPECT_STREQ("CN=Hub/O=Example", name);
    ASSERT_EQ(PcAclRoleNameGet(acl, 5, name), NOERROR);
    EXPECT_STREQ("[Auditors]", name);
    WORD count = 0;
    ASSERT_EQ(PcAclEntryCount(acl, &count), NOERROR);
    EXPECT_EQ(2, count);
    PcMemFree(acl);
    PcDbClose(db);
    PcTerm();
}

/* The documents of the guarded database, by what they hold. */
struct Docs {
    NOTEID open = 0;      // no names items
    NOTEID secret = 0;    // readers: the reader by name, and the role [Auditors]
    NOTEID authored = 0;  // authors: the author
};

class AccessTest : public qdtest::StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        std::filesystem::create_directory(dir.path() / "hub");
        ASSERT_EQ(PcEnvSetText("Server.Hub", "hub"), NOERROR);
        // The database as the server holds it, made and filled in its directory (no list is
        // enforced on a local path without uniform access).
        DBHANDLE db = Create("hub/guarded.vdx");
        docs.open = SaveDoc(db, {});
        docs.secret = SaveDoc(db, {{"Readers", ITEM_READERS, {"CN=Reader/O=Example", "[Auditors]"}}});
        docs.authored = SaveDoc(db, {{"Authors", ITEM_READWRITERS, {"Author/Example"}}});
        view = qdtest::coll::SaveView(db, qdtest::coll::ViewPlan("All", {qdtest::coll::ColumnPlan("Subject", 1)}));
        ASSERT_EQ(PcFtIndexUpdate(db, 0, nullptr, nullptr), NOERROR);
        folder = qdtest::coll::SaveView(
            db, qdtest::coll::ViewPlan("Kept", {qdtest::coll::ColumnPlan("Subject", 1)}, "", false, true));
        IDTABLEHANDLE kept = NULLHANDLE;
        ASSERT_EQ(PcIdTableCreate(sizeof(NOTEID), &kept), NOERROR);
        for (NOTEID id : {docs.open, docs.secret, docs.authored})
            ASSERT_EQ(PcIdTableInsert(kept, id, nullptr), NOERROR);
        ASSERT_EQ(PcFolderAddDocs(db, 0, folder, kept, 0), NOERROR);
        PcIdTableDestroy(kept);
        qdtest::StoreLevelsList(db, "CN=Other Author/O=Example");
        PcDbClose(db);

        DBHANDLE book = Create("hub/names.vdx");
        NOTEHANDLE group;
        ASSERT_EQ(PcNoteCreate(book, &group), NOERROR);
        ASSERT_EQ(PcItemSetText(group, "Form", "Group", 0xFFFF), NOERROR);
        ASSERT_EQ(PcItemSetText(group, "Type", "Group", 0xFFFF), NOERROR);
        ASSERT_EQ(PcItemSetText(group, "ListName", "Auditing Team", 0xFFFF), NOERROR);
        std::string members = TextList({"Auditor/Example"});
        ASSERT_EQ(
            PcItemAppend(group, ITEM_SUMMARY, "Members", 7, TYPE_TEXT_LIST, members.data(), (DWORD)members.size()),
            NOERROR);
        ASSERT_EQ(PcNoteUpdate(group, 0), NOERROR);
        PcNoteClose(group);
        PcDbClose(book);
    }

    struct NamesItem {
        const char* name;
        WORD kind;
        std::vector<std::string> names;
    };
    static NOTEID SaveDoc(DBHANDLE db, const std::vector<NamesItem>& items)
    {
        NOTEHANDLE note;
        EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "Subject", "alpha", 0xFFFF), NOERROR);
        for (const NamesItem& item : items) {
            std::string value = TextList(item.names);
            EXPECT_EQ(PcItemAppend(note, (WORD)(item.kind | ITEM_NAMES | ITEM_SUMMARY), item.name,
                                   (WORD)std::strlen(item.name), TYPE_TEXT_LIST, value.data(), (DWORD)value.size()),
                      NOERROR);
        }
        EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR);
        NOTEID id = 0;
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
        PcNoteClose(note);
        return id;
    }

    static std::set<NOTEID> Searched(DBHANDLE db)
    {
        std::set<NOTEID> ids;
        EXPECT_EQ(PcDbSearch(db, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr,
                             [](void* context, const SEARCH_MATCH* match, const void*) -> STATUS {
                                 static_cast<std::set<NOTEID>*>(context)->insert(match->NoteID);
                                 return NOERROR;
                             },
                             &ids, nullptr),
                  NOERROR);
        return ids;
    }

    std::set<NOTEID> InView(DBHANDLE db)
    {
        std::set<NOTEID> ids;
        HCOLLECTION c = 0;
        EXPECT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        COLLECTIONPOSITION at{};
        at.MaxLevel = 31;
        MEMHANDLE buffer = NULLHANDLE;
        WORD length = 0, signal = 0;
        DWORD returned = 0;
        // An empty view has no first entry to read.
        STATUS status = VCXReadEntries(c, &at, NAVIGATE_NEXT, 1, NAVIGATE_NEXT, 0xFFFFFFFF, 0x0001, &buffer, &length,
                                       nullptr, &returned, &signal);
        EXPECT_TRUE(status == NOERROR || status == ERR_NOT_FOUND) << status;
        if (buffer) {
            auto* p = (const NOTEID*)PcMemLock(buffer);
            for (DWORD i = 0; i < returned; ++i)
                ids.insert(p[i]);
            PcMemUnlock(buffer);
            PcMemFree(buffer);
        }
        PcCollectionClose(c);
        return ids;
    }

    static std::set<NOTEID> FullText(DBHANDLE db)
    {
        std::set<NOTEID> ids;
        FTSEARCHHANDLE search = 0;
        EXPECT_EQ(PcFtSearchOpen(&search), NOERROR);
        MEMHANDLE block = NULLHANDLE;
        STATUS status = PcFtSearchRun(db, &search, 0, "alpha", 0, 0, 0, nullptr, nullptr, &block);
        PcFtSearchClose(search);
        if (status)
            return ids;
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
        return ids;
    }

    /* The documents among the notes the changed-note table lists (every change since the start). */
    static std::set<NOTEID> Changed(DBHANDLE db, const std::set<NOTEID>& documents)
    {
        std::set<NOTEID> ids;
        TIMEDATE any;
        any.date = any.time = 0xFFFFFFFF;
        IDTABLEHANDLE table = NULLHANDLE;
        EXPECT_EQ(PcDbChangedNoteTable(db, NOTE_CLASS_ALL, any, nullptr, &table), NOERROR);
        NOTEID id = 0;
        for (BOOL first = TRUE; PcIdTableScan(table, first, &id); first = FALSE)
            if (documents.count(id))
                ids.insert(id);
        PcIdTableDestroy(table);
        return ids;
    }

    static STATUS Change(DBHANDLE db, NOTEID id)
    {
        NOTEHANDLE note;
        if (STATUS status = PcNoteOpen(db, id, 0, &note))
            return status;
        EXPECT_EQ(PcItemSetText(note, "Subject", "alpha changed", 0xFFFF), NOERROR);
        STATUS status = PcNoteUpdate(note, 0);
        PcNoteClose(note);
        return status;
    }

    static STATUS Make(DBHANDLE db, WORD noteclass)
    {
        NOTEHANDLE note;
        EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        EXPECT_EQ(PcNoteInfoSet(note, NOTE_CLASS, &noteclass), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "Subject", "new", 0xFFFF), NOERROR);
        STATUS status = PcNoteUpdate(note, 0);
        PcNoteClose(note);
        return status;
    }

    /* The members of the folder. */
    std::set<NOTEID> InFolder(DBHANDLE db)
    {
        std::set<NOTEID> ids;
        IDTABLEHANDLE table = NULLHANDLE;
        EXPECT_EQ(PcFolderDocs(db, folder, &table), NOERROR);
        NOTEID id = 0;
        for (BOOL first = TRUE; PcIdTableScan(table, first, &id); first = FALSE)
            ids.insert(id);
        PcIdTableDestroy(table);
        return ids;
    }

    Docs docs;
    NOTEID view = 0, folder = 0;
};

TEST_F(AccessTest, EachLevelSeesAndChangesWhatItMay)
{
    enum Sees { None, Unnamed, All };
    struct Case {
        const char* user;
        STATUS open;
        Sees sees;
        STATUS changeAuthored, create, remove, design, list;
    } cases[] = {
        {"CN=Stranger/O=Example", ERR_ACL_NO_ACCESS, None, 0, 0, 0, 0, 0},
        {"CN=Depositor/O=Example", 0, None, ERR_ACL_CANNOT_READ, 0, ERR_NOTE_NOT_FOUND, ERR_ACL_CANNOT_DESIGN,
         ERR_ACL_CANNOT_MANAGE},
        {"CN=Reader/O=Example", 0, All, ERR_ACL_CANNOT_CHANGE, ERR_ACL_CANNOT_CREATE, ERR_ACL_CANNOT_DELETE,
         ERR_ACL_CANNOT_DESIGN, ERR_ACL_CANNOT_MANAGE},
        {"CN=Author/O=Example", 0, Unnamed, 0, 0, ERR_ACL_CANNOT_DELETE, ERR_ACL_CANNOT_DESIGN, ERR_ACL_CANNOT_MANAGE},
        {"CN=Other Author/O=Example", 0, Unnamed, ERR_ACL_CANNOT_CHANGE, ERR_ACL_CANNOT_CREATE, ERR_ACL_CANNOT_DELETE,
         ERR_ACL_CANNOT_DESIGN, ERR_ACL_CANNOT_MANAGE},
        {"CN=Editor/O=Example", 0, Unnamed, 0, 0, ERR_ACL_CANNOT_DELETE, ERR_ACL_CANNOT_DESIGN, ERR_ACL_CANNOT_MANAGE},
        {"CN=Designer/O=Example", 0, Unnamed, 0, 0, 0, 0, ERR_ACL_CANNOT_MANAGE},
        {"CN=Manager/O=Example", 0, Unnamed, 0, 0, 0, 0, 0},
        // Through the group, with its role: a reader whom the secret document's role names.
        {"CN=Auditor/O=Example", 0, All, ERR_ACL_CANNOT_CHANGE, ERR_ACL_CANNOT_CREATE, ERR_ACL_CANNOT_DELETE,
         ERR_ACL_CANNOT_DESIGN, ERR_ACL_CANNOT_MANAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        ASSERT_EQ(PcEnvSetText("UserName", c.user), NOERROR);
        // A document to delete, made on the server's side.
        DBHANDLE own = Open("hub/guarded.vdx");
        NOTEID victim = SaveDoc(own, {});
        std::set<NOTEID> everything = Searched(own);  // every document the server holds
        PcDbClose(own);

        DBHANDLE db = NULLHANDLE;
        ASSERT_EQ(PcDbOpen("Hub!!guarded.vdx", &db), c.open);
        if (c.open)
            continue;
        std::set<NOTEID> expected;
        if (c.sees != None)
            expected = everything;
        if (c.sees == Unnamed)
            expected.erase(docs.secret);
        std::set<NOTEID> found = Searched(db);
        EXPECT_EQ(expected, found);
        EXPECT_EQ(expected, InView(db));
        EXPECT_EQ(expected, Changed(db, everything));
        // The index knows the documents of its last update: the first three.
        std::set<NOTEID> indexed;
        for (NOTEID id : {docs.open, docs.secret, docs.authored})
            if (expected.count(id))
                indexed.insert(id);
        EXPECT_EQ(indexed, FullText(db));
        EXPECT_EQ(indexed, InFolder(db));  // the folder holds the same three

        NOTEHANDLE note;
        STATUS read = PcNoteOpen(db, docs.secret, 0, &note);
        EXPECT_EQ(c.sees == All ? NOERROR : c.sees == None ? ERR_ACL_CANNOT_READ : ERR_NOTE_NOT_FOUND, read);
        if (!read)
            PcNoteClose(note);
        EXPECT_EQ(c.changeAuthored, Change(db, docs.authored));
        EXPECT_EQ(c.create, Make(db, NOTE_CLASS_DOCUMENT));
        EXPECT_EQ(c.remove, PcNoteDelete(db, victim, 0));
        EXPECT_EQ(c.design, Make(db, NOTE_CLASS_FORM));
        MEMHANDLE acl = NULLHANDLE;
        ASSERT_EQ(PcAclRead(db, 0, &acl), NOERROR);
        EXPECT_EQ(c.list, PcAclStore(db, acl, 0, ACL_STORE_REPLACE));
        PcMemFree(acl);
        PcDbClose(db);
        // A copy would hold every document: it is made only for a user who may see them all.
        DBHANDLE copy = NULLHANDLE;
        STATUS copied = PcDbCreateCopy("Hub!!guarded.vdx", "copy.vdx", NOTE_CLASS_ALL, 0, 0, &copy);
        EXPECT_EQ(c.sees == All ? NOERROR : ERR_ACL_CANNOT_READ, copied);
        if (!copied) {
            PcDbClose(copy);
            std::filesystem::remove(File("copy.vdx"));
        }
    }
    // What was refused left nothing behind: the authored document holds the changes of those
    // allowed to make them only, and the list is as stored.
    DBHANDLE db = Open("hub/guarded.vdx");
    MEMHANDLE acl = NULLHANDLE;
    ASSERT_EQ(PcAclRead(db, 0, &acl), NOERROR);
    WORD count = 0;
    ASSERT_EQ(PcAclEntryCount(acl, &count), NOERROR);
    EXPECT_EQ(9, count);
    PcMemFree(acl);
    PcDbClose(db);
}

/* Design below designer: personal agents and folders, shared folders and script code each take
 * the entry's flag for them. */
TEST_F(AccessTest, DesignFlagsOfAnEntry)
{
    struct Case {
        WORD level;
        WORD flags;
        WORD noteclass;
        bool script;
        STATUS expected;
    } cases[] = {
        {ACL_LEVEL_READER, 0, NOTE_CLASS_VIEW | NOTE_CLASS_PRIVATE, false, ERR_ACL_CANNOT_FOLDER},
        {ACL_LEVEL_READER, ACL_FLAG_CREATE_PRIVATE_FOLDERS, NOTE_CLASS_VIEW | NOTE_CLASS_PRIVATE, false, NOERROR},
        {ACL_LEVEL_READER, 0, NOTE_CLASS_FILTER | NOTE_CLASS_PRIVATE, false, ERR_ACL_CANNOT_AGENT},
        {ACL_LEVEL_READER, ACL_FLAG_CREATE_PRIVATE_AGENTS, NOTE_CLASS_FILTER | NOTE_CLASS_PRIVATE, false, NOERROR},
        {ACL_LEVEL_READER, ACL_FLAG_CREATE_PRIVATE_AGENTS, NOTE_CLASS_FILTER | NOTE_CLASS_PRIVATE, true,
         ERR_ACL_CANNOT_SCRIPT},
        {ACL_LEVEL_READER, ACL_FLAG_CREATE_PRIVATE_AGENTS | ACL_FLAG_CREATE_SCRIPT,
         NOTE_CLASS_FILTER | NOTE_CLASS_PRIVATE, true, NOERROR},
        {ACL_LEVEL_EDITOR, 0, NOTE_CLASS_VIEW, false, ERR_ACL_CANNOT_SHARED},
        {ACL_LEVEL_EDITOR, ACL_FLAG_CREATE_SHARED_FOLDERS, NOTE_CLASS_VIEW, false, NOERROR},
        {ACL_LEVEL_EDITOR, ACL_FLAG_CREATE_SHARED_FOLDERS, NOTE_CLASS_FILTER, false, ERR_ACL_CANNOT_DESIGN},
        {ACL_LEVEL_DESIGNER, 0, NOTE_CLASS_FILTER, true, NOERROR},
    };
    ASSERT_EQ(PcEnvSetText("UserName", "CN=Designing/O=Example"), NOERROR);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.flags) + "/" + std::to_string(c.noteclass) +
                     (c.script ? " with script" : ""));
        DBHANDLE own = Open("hub/guarded.vdx");
        MEMHANDLE acl = NULLHANDLE;
        ASSERT_EQ(PcAclRead(own, 0, &acl), NOERROR);
        // The first case finds no entry of the user to replace.
        STATUS gone = PcAclEntryDelete(acl, "CN=Designing/O=Example");
        ASSERT_TRUE(gone == NOERROR || gone == ERR_ACL_NO_ENTRY) << "status " << gone;
        ASSERT_EQ(PcAclEntryAdd(acl, "CN=Designing/O=Example", c.level, nullptr, c.flags), NOERROR);
        ASSERT_EQ(PcAclStore(own, acl, 0, ACL_STORE_REPLACE), NOERROR);
        PcMemFree(acl);
        PcDbClose(own);
        DBHANDLE db = NULLHANDLE;
        ASSERT_EQ(PcDbOpen("Hub!!guarded.vdx", &db), NOERROR);
        NOTEHANDLE note;
        ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
        WORD noteclass = c.noteclass;
        ASSERT_EQ(PcNoteInfoSet(note, NOTE_CLASS, &noteclass), NOERROR);
        ASSERT_EQ(PcItemSetText(note, "$TITLE", "Mine", 0xFFFF), NOERROR);
        if (c.script) {
            ASSERT_EQ(PcItemAppend(note, 0, "$AssistAction_Ex", 16, TYPE_TEXT, "code", 4), NOERROR);
        }
        EXPECT_EQ(c.expected, PcNoteUpdate(note, 0));
        PcNoteClose(note);
        PcDbClose(db);
    }
}

/* Replication through the list: a pull brings none of the documents the user may not read, and a
 * deletion an author pushes does not reach the server. */
TEST_F(AccessTest, ReplicationKeepsToTheList)
{
    DBHANDLE replica = NULLHANDLE;
    ASSERT_EQ(PcDbCreateCopy("hub/guarded.vdx", "replica.vdx", 0, 0, DBCOPY_REPLICA, &replica), NOERROR);
    ASSERT_EQ(PcEnvSetText("UserName", "CN=Author/O=Example"), NOERROR);
    DBHANDLE server = NULLHANDLE;
    ASSERT_EQ(PcDbOpen("Hub!!guarded.vdx", &server), NOERROR);
    REPLSERVSTATS stats{};
    ASSERT_EQ(PcReplicateDatabases(replica, server, REPL_OPTION_RCV_NOTES, &stats), NOERROR);
    EXPECT_EQ(2u, Searched(replica).size());  // the open and the authored document
    std::set<NOTEID> pulled = Searched(replica);
    for (NOTEID id : pulled) {
        NOTEHANDLE note;
        ASSERT_EQ(PcNoteOpen(replica, id, 0, &note), NOERROR);
        char readers[16] = {0};
        EXPECT_EQ(0, PcItemGetText(note, "Readers", readers, sizeof readers)) << "the secret document came along";
        PcNoteClose(note);
    }
    // The author deletes in its replica a document its author items do not name; the server keeps it.
    ORIGINATORID open{};
    DBHANDLE side = Open("hub/guarded.vdx");
    ASSERT_EQ(PcNoteLookupById(side, docs.open, &open, nullptr, nullptr), NOERROR);
    PcDbClose(side);
    UNID unid{open.file, open.note};
    NOTEID local = 0;
    ASSERT_EQ(PcNoteLookupByUnid(replica, &unid, &local, nullptr, nullptr, nullptr), NOERROR);
    ASSERT_EQ(PcNoteDelete(replica, local, 0), NOERROR);
    REPLSERVSTATS push{};
    ASSERT_EQ(PcReplicateDatabases(replica, server, REPL_OPTION_SEND_NOTES, &push), NOERROR);
    EXPECT_GE(push.Push.Failed, 1u);
    PcDbClose(server);
    PcDbClose(replica);
    DBHANDLE own = Open("hub/guarded.vdx");
    EXPECT_EQ(3u, Searched(own).size());
    PcDbClose(own);
}

/* A storage object is reached by its id only as far as the documents that reference it are: read
 * (and sized) where one of them may be read, written and freed where one may be changed; an object
 * no note references yet only through the handle that made it. A document hidden by its reader
 * items hides its attachment as absent, also from a note that names its object in a value. */
TEST_F(AccessTest, ObjectsByIdReachWhatTheirDocumentsAllow)
{
    // On the server's side: an attachment on each document, one more document that names the
    // editor alone as its reader, and an object no note references.
    std::filesystem::path host = File("host.bin");
    qdtest::attach::WriteHostFile(host, qdtest::attach::Bytes(100, 7));
    DBHANDLE own = Open("hub/guarded.vdx");
    NOTEID editors = SaveDoc(own, {{"Readers", ITEM_READERS, {"CN=Editor/O=Example"}}});
    enum Kind { Plain, Secret, Editors, Authored, Orphan, Kinds };
    DWORD object[Kinds] = {};
    NOTEID holder[] = {docs.open, docs.secret, editors, docs.authored};
    for (int k = Plain; k < Orphan; ++k) {
        NOTEHANDLE note;
        ASSERT_EQ(PcNoteOpen(own, holder[k], 0, &note), NOERROR);
        ASSERT_EQ(PcNoteAttachFile(note, "$FILE", 5, host.c_str(), nullptr, 0), NOERROR);
        object[k] = qdtest::attach::LastFile(note).header.Header.RRV;
        ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
        PcNoteClose(note);
    }
    ASSERT_EQ(PcDbObjectAlloc(own, 16, OBJECT_FILE, 0, &object[Orphan]), NOERROR);
    PcDbClose(own);

    const STATUS absent = ERR_OBJECT_NOT_FOUND, noRead = ERR_ACL_CANNOT_READ, noChange = ERR_ACL_CANNOT_CHANGE;
    struct Reach {
        STATUS read, change;
    };
    struct Case {
        const char* user;
        Reach of[Kinds];
        Reach made;  // an object the user's handle allocates itself
    } cases[] = {
        {"CN=Depositor/O=Example", {{noRead, noRead}, {noRead, noRead}, {noRead, noRead}, {noRead, noRead},
                                    {noRead, noRead}}, {0, 0}},
        {"CN=Reader/O=Example", {{0, noChange}, {0, noChange}, {absent, absent}, {0, noChange}, {absent, absent}},
         {0, noChange}},
        {"CN=Author/O=Example", {{0, noChange}, {absent, absent}, {absent, absent}, {0, 0}, {absent, absent}},
         {0, 0}},
        // An author the authored document does not name, who may not create documents either.
        {"CN=Other Author/O=Example", {{0, noChange}, {absent, absent}, {absent, absent}, {0, noChange},
                                       {absent, absent}}, {0, 0}},
        {"CN=Editor/O=Example", {{0, 0}, {absent, absent}, {0, 0}, {0, 0}, {absent, absent}}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        ASSERT_EQ(PcEnvSetText("UserName", c.user), NOERROR);
        DBHANDLE db = NULLHANDLE;
        ASSERT_EQ(PcDbOpen("Hub!!guarded.vdx", &db), NOERROR);
        for (int k = Plain; k < Kinds; ++k) {
            SCOPED_TRACE(k);
            DWORD size = 0;
            EXPECT_EQ(c.of[k].read, PcDbObjectSize(db, object[k], 0xFFFF, &size, nullptr, nullptr));
            MEMHANDLE block = NULLHANDLE;
            STATUS read = PcDbObjectRead(db, object[k], 0, 16, &block);
            EXPECT_EQ(c.of[k].read, read);
            if (read) {
                ASSERT_EQ(PcMemAlloc(0, 16, &block), NOERROR);  // bytes to write all the same
            }
            // Writing back what is there keeps the bytes for the next user.
            EXPECT_EQ(c.of[k].change, PcDbObjectWrite(db, object[k], block, 0, 16));
            PcMemFree(block);
            if (c.of[k].change) {  // an allowed free would take the object from the next users
                EXPECT_EQ(c.of[k].change, PcDbObjectFree(db, object[k]));
            }
        }
        // What the handle makes (as for a note it builds) is its own until a note references it:
        // another handle, of the same user too, does not reach it.
        DWORD made = 0;
        ASSERT_EQ(PcDbObjectAlloc(db, 16, OBJECT_FILE, 0, &made), NOERROR);
        MEMHANDLE block = NULLHANDLE;
        ASSERT_EQ(PcMemAlloc(0, 16, &block), NOERROR);
        std::memset(PcMemLock(block), 'm', 16);
        PcMemUnlock(block);
        EXPECT_EQ(c.made.change, PcDbObjectWrite(db, made, block, 0, 16));
        PcMemFree(block);
        EXPECT_EQ(c.made.read, PcDbObjectSize(db, made, 0xFFFF, nullptr, nullptr, nullptr));
        DBHANDLE other = NULLHANDLE;
        ASSERT_EQ(PcDbOpen("Hub!!guarded.vdx", &other), NOERROR);
        EXPECT_EQ(c.of[Orphan].read, PcDbObjectRead(other, made, 0, 16, &block));
        EXPECT_EQ(c.of[Orphan].change, PcDbObjectFree(other, made));
        PcDbClose(other);
        EXPECT_EQ(c.made.change, PcDbObjectFree(db, made));
        PcDbClose(db);
    }

    // A value may not name into a note an object its user could not reach: the author's new
    // document naming the secret document's attachment is refused, and nothing of it is stored.
    ASSERT_EQ(PcEnvSetText("UserName", "CN=Author/O=Example"), NOERROR);
    DBHANDLE db = NULLHANDLE;
    ASSERT_EQ(PcDbOpen("Hub!!guarded.vdx", &db), NOERROR);
    std::set<NOTEID> before = Searched(db);
    for (int k : {Secret, Plain}) {
        NOTEHANDLE note;
        ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
        unsigned char value[6] = {(unsigned char)OBJECT_FILE, 0};
        std::memcpy(value + 2, &object[k], 4);
        ASSERT_EQ(PcItemAppend(note, 0, "Stolen", 6, TYPE_OBJECT, value, sizeof value), NOERROR);
        EXPECT_EQ(k == Secret ? absent : NOERROR, PcNoteUpdate(note, 0));
        PcNoteClose(note);
    }
    EXPECT_EQ(before.size() + 1, Searched(db).size());

    // Nor does a note in memory reach it unsaved: its attachment item naming the secret object is
    // not written out, and moved into another file it carries no copy of the bytes.
    NOTEHANDLE plain;
    ASSERT_EQ(PcNoteOpen(db, docs.open, 0, &plain), NOERROR);
    qdtest::attach::Attachment file = qdtest::attach::LastFile(plain);
    std::string forged((const char*)PcMemLock(file.value.pool) + file.value.offset + 2, file.length - 2);
    PcMemUnlock(file.value.pool);
    PcNoteClose(plain);
    std::memcpy(forged.data() + 2, &object[Secret], 4);  // the object id after the object type
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    ASSERT_EQ(PcItemAppend(note, 0, "$FILE", 5, TYPE_OBJECT, forged.data(), (DWORD)forged.size()), NOERROR);
    EXPECT_EQ(absent, PcNoteExtractFile(note, qdtest::attach::LastFile(note).item, File("out.bin").c_str(), nullptr));
    EXPECT_FALSE(std::filesystem::exists(File("out.bin")));
    DBHANDLE local = Create("local.vdx");
    ASSERT_EQ(PcNoteInfoSet(note, NOTE_DB, &local), NOERROR);
    EXPECT_EQ(0u, qdtest::attach::LastFile(note).header.Header.RRV) << "the bytes came along";
    EXPECT_NE(NOERROR, PcNoteExtractFile(note, qdtest::attach::LastFile(note).item, File("out.bin").c_str(), nullptr));
    PcNoteClose(note);
    PcDbClose(local);
    PcDbClose(db);

    // The server's own handle is not held to the list: every object is there, with its bytes.
    own = Open("hub/guarded.vdx");
    std::vector<char> bytes = qdtest::attach::Bytes(100, 7);
    for (int k = Plain; k < Orphan; ++k) {
        MEMHANDLE block = NULLHANDLE;
        ASSERT_EQ(PcDbObjectRead(own, object[k], 0, 100, &block), NOERROR);
        EXPECT_EQ(0, std::memcmp(bytes.data(), PcMemLock(block), 100)) << k;
        PcMemUnlock(block);
        PcMemFree(block);
    }
    EXPECT_EQ(NOERROR, PcDbObjectFree(own, object[Orphan]));
    PcDbClose(own);
}

/* A local database is held to its list once it has uniform access, and not before. */
TEST_F(AccessTest, UniformAccessHoldsALocalDatabaseToItsList)
{
    ASSERT_EQ(PcEnvSetText("UserName", "CN=Stranger/O=Example"), NOERROR);
    DBHANDLE db = Open("hub/guarded.vdx");
    EXPECT_EQ(3u, Searched(db).size());  // not enforced: every document
    MEMHANDLE acl = NULLHANDLE;
    ASSERT_EQ(PcAclRead(db, 0, &acl), NOERROR);
    ASSERT_EQ(PcAclFlagsSet(acl, ACL_UNIFORM_ACCESS), NOERROR);
    ASSERT_EQ(PcAclStore(db, acl, 0, ACL_STORE_REPLACE), NOERROR);
    PcMemFree(acl);
    PcDbClose(db);
    DBHANDLE again = NULLHANDLE;
    EXPECT_EQ(ERR_ACL_NO_ACCESS, PcDbOpen("hub/guarded.vdx", &again));
    ASSERT_EQ(PcEnvSetText("UserName", "CN=Reader/O=Example"), NOERROR);
    ASSERT_EQ(PcDbOpen("hub/guarded.vdx", &again), NOERROR);
    NOTEHANDLE note;
    EXPECT_EQ(PcNoteOpen(again, docs.secret, 0, &note), NOERROR);
    PcNoteClose(note);
    EXPECT_EQ(ERR_ACL_CANNOT_CHANGE, Change(again, docs.open));
    PcDbClose(again);
}

/* Looked up by note id or universal id, a document the user may not read answers as opening it
 * does (below reader: not to be read; left out by its reader items: not found), and the look-up
 * fills none of its outputs. Design notes and readable documents answer as before. */
TEST_F(AccessTest, LookUpsByIdAndUniversalIdAnswerAsTheReadDoes)
{
    DBHANDLE own = Open("hub/guarded.vdx");
    auto unidOf = [&](NOTEID id) {
        ORIGINATORID oid{};
        EXPECT_EQ(PcNoteLookupById(own, id, &oid, nullptr, nullptr), NOERROR);
        return UNID{oid.file, oid.note};
    };
    const UNID open = unidOf(docs.open), secret = unidOf(docs.secret), design = unidOf(view);
    PcDbClose(own);
    struct Case {
        const char* user;
        STATUS open, secret;
    } cases[] = {
        {"CN=Depositor/O=Example", ERR_ACL_CANNOT_READ, ERR_ACL_CANNOT_READ},
        {"CN=Reader/O=Example", NOERROR, NOERROR},
        {"CN=Author/O=Example", NOERROR, ERR_NOTE_NOT_FOUND},
        {"CN=Manager/O=Example", NOERROR, ERR_NOTE_NOT_FOUND},
        {"CN=Auditor/O=Example", NOERROR, NOERROR},  // named through the role of its group
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        ASSERT_EQ(PcEnvSetText("UserName", c.user), NOERROR);
        DBHANDLE db = NULLHANDLE;
        ASSERT_EQ(PcDbOpen("Hub!!guarded.vdx", &db), NOERROR);
        struct Asked {
            NOTEID id;
            UNID unid;
            STATUS expected;
            WORD noteclass;
        } asked[] = {{docs.open, open, c.open, NOTE_CLASS_DOCUMENT},
                     {docs.secret, secret, c.secret, NOTE_CLASS_DOCUMENT},
                     {view, design, NOERROR, NOTE_CLASS_VIEW}};
        for (const Asked& a : asked) {
            ORIGINATORID oid{};
            TIMEDATE modified{};
            WORD noteclass = 0;
            EXPECT_EQ(a.expected, PcNoteLookupById(db, a.id, &oid, &modified, &noteclass)) << a.id;
            EXPECT_EQ(a.expected ? 0 : a.noteclass, noteclass & (WORD)~NOTE_CLASS_DEFAULT) << a.id;
            EXPECT_EQ(a.expected == NOERROR, oid.note.date != 0 || oid.note.time != 0) << a.id;
            NOTEID found = 0;
            oid = ORIGINATORID{};
            noteclass = 0;
            EXPECT_EQ(a.expected, PcNoteLookupByUnid(db, &a.unid, &found, &oid, &modified, &noteclass)) << a.id;
            EXPECT_EQ(a.expected ? 0 : a.id, found) << "a refused look-up gives the id away";
            EXPECT_EQ(a.expected ? 0 : a.noteclass, noteclass & (WORD)~NOTE_CLASS_DEFAULT) << a.id;
            EXPECT_EQ(a.expected == NOERROR, oid.file.date != 0 || oid.file.time != 0) << a.id;
        }
        PcDbClose(db);
    }
}

/* The public-documents flags below reader: no access or depositor with the read-public flag read,
 * find, list, count and search exactly the documents that "$PublicAccess" "1" marks (their reader
 * items still hold); the write-public flag reads them too, creates them and changes them while
 * they stay public; a reader with it creates and changes public documents beyond its level. */
TEST_F(AccessTest, PublicDocumentsFlagsBelowReader)
{
    const WORD R = ACL_FLAG_READ_PUBLIC, W = ACL_FLAG_WRITE_PUBLIC;
    DBHANDLE own = Open("hub/guarded.vdx");
    auto markPublic = [&](NOTEID id, const char* value) {
        NOTEHANDLE note;
        ASSERT_EQ(PcNoteOpen(own, id, 0, &note), NOERROR);
        ASSERT_EQ(PcItemSetText(note, "$PublicAccess", value, 0xFFFF), NOERROR);
        ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
        PcNoteClose(note);
    };
    const NOTEID shown = SaveDoc(own, {});
    markPublic(shown, "1");
    // Public, but its reader items name nobody in the table.
    const NOTEID withheld = SaveDoc(own, {{"Readers", ITEM_READERS, {"CN=Reader/O=Example"}}});
    markPublic(withheld, "1");
    const NOTEID notQuite = SaveDoc(own, {});
    markPublic(notQuite, "0");  // the item, but not the mark
    ASSERT_EQ(PcFtIndexUpdate(own, 0, nullptr, nullptr), NOERROR);
    std::set<NOTEID> everything = Searched(own);
    PcDbClose(own);

    auto makeDoc = [](DBHANDLE db, bool isPublic) {
        NOTEHANDLE note;
        EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "Subject", "new", 0xFFFF), NOERROR);
        if (isPublic) {
            EXPECT_EQ(PcItemSetText(note, "$PublicAccess", "1", 0xFFFF), NOERROR);
        }
        STATUS status = PcNoteUpdate(note, 0);
        PcNoteClose(note);
        return status;
    };
    // Changes the public document; `unmark` takes its mark away in the same save.
    auto changeShown = [&](DBHANDLE db, bool unmark) {
        NOTEHANDLE note;
        if (STATUS status = PcNoteOpen(db, shown, 0, &note))
            return status;
        EXPECT_EQ(PcItemSetText(note, "Subject", "alpha changed", 0xFFFF), NOERROR);
        if (unmark) {
            EXPECT_EQ(PcItemDelete(note, "$PublicAccess", 13), NOERROR);
        }
        STATUS status = PcNoteUpdate(note, 0);
        PcNoteClose(note);
        return status;
    };
    // Of what a list gives, the documents that were there before the cases made theirs.
    auto before = [&](std::set<NOTEID> ids) {
        std::erase_if(ids, [&](NOTEID id) { return !everything.count(id); });
        return ids;
    };
    enum Sees { None, Public, All };
    struct Case {
        WORD level, flags;
        STATUS open;
        Sees sees;
        STATUS readPlain, createPlain, createPublic, change, unmark, remove;
    } cases[] = {
        {ACL_LEVEL_NOACCESS, 0, ERR_ACL_NO_ACCESS, None, 0, 0, 0, 0, 0, 0},
        {ACL_LEVEL_NOACCESS, R, NOERROR, Public, ERR_ACL_CANNOT_READ, ERR_ACL_CANNOT_CREATE, ERR_ACL_CANNOT_CREATE,
         ERR_ACL_CANNOT_CHANGE, ERR_ACL_CANNOT_CHANGE, ERR_ACL_CANNOT_DELETE},
        {ACL_LEVEL_NOACCESS, W, NOERROR, Public, ERR_ACL_CANNOT_READ, ERR_ACL_CANNOT_CREATE, NOERROR, NOERROR,
         ERR_ACL_CANNOT_CHANGE, ERR_ACL_CANNOT_DELETE},
        {ACL_LEVEL_NOACCESS, R | W, NOERROR, Public, ERR_ACL_CANNOT_READ, ERR_ACL_CANNOT_CREATE, NOERROR, NOERROR,
         ERR_ACL_CANNOT_CHANGE, ERR_ACL_CANNOT_DELETE},
        {ACL_LEVEL_DEPOSITOR, 0, NOERROR, None, ERR_ACL_CANNOT_READ, NOERROR, NOERROR, ERR_ACL_CANNOT_READ,
         ERR_ACL_CANNOT_READ, ERR_NOTE_NOT_FOUND},
        {ACL_LEVEL_DEPOSITOR, R, NOERROR, Public, ERR_ACL_CANNOT_READ, NOERROR, NOERROR, ERR_ACL_CANNOT_CHANGE,
         ERR_ACL_CANNOT_CHANGE, ERR_ACL_CANNOT_DELETE},
        {ACL_LEVEL_DEPOSITOR, W, NOERROR, Public, ERR_ACL_CANNOT_READ, NOERROR, NOERROR, NOERROR,
         ERR_ACL_CANNOT_CHANGE, ERR_ACL_CANNOT_DELETE},
        {ACL_LEVEL_DEPOSITOR, R | W, NOERROR, Public, ERR_ACL_CANNOT_READ, NOERROR, NOERROR, NOERROR,
         ERR_ACL_CANNOT_CHANGE, ERR_ACL_CANNOT_DELETE},
        // At reader the read flag adds nothing; the write flag creates and changes public ones.
        {ACL_LEVEL_READER, R, NOERROR, All, NOERROR, ERR_ACL_CANNOT_CREATE, ERR_ACL_CANNOT_CREATE,
         ERR_ACL_CANNOT_CHANGE, ERR_ACL_CANNOT_CHANGE, ERR_ACL_CANNOT_DELETE},
        {ACL_LEVEL_READER, W, NOERROR, All, NOERROR, ERR_ACL_CANNOT_CREATE, NOERROR, NOERROR, ERR_ACL_CANNOT_CHANGE,
         ERR_ACL_CANNOT_DELETE},
    };
    const char* const user = "CN=Public Reader/O=Example";
    ASSERT_EQ(PcEnvSetText("UserName", user), NOERROR);
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " flags " + std::to_string(c.flags));
        own = Open("hub/guarded.vdx");
        MEMHANDLE acl = NULLHANDLE;
        ASSERT_EQ(PcAclRead(own, 0, &acl), NOERROR);
        // The first case finds no entry of the user to replace.
        STATUS gone = PcAclEntryDelete(acl, user);
        ASSERT_TRUE(gone == NOERROR || gone == ERR_ACL_NO_ENTRY) << "status " << gone;
        ASSERT_EQ(PcAclEntryAdd(acl, user, c.level, nullptr, c.flags), NOERROR);
        ASSERT_EQ(PcAclStore(own, acl, 0, ACL_STORE_REPLACE), NOERROR);
        PcMemFree(acl);
        PcDbClose(own);

        DBHANDLE db = NULLHANDLE;
        ASSERT_EQ(c.open, PcDbOpen("Hub!!guarded.vdx", &db));
        if (c.open)
            continue;
        std::set<NOTEID> expected;
        if (c.sees == Public)
            expected = {shown};
        if (c.sees == All)
            expected = everything;
        expected.erase(withheld);
        expected.erase(docs.secret);
        EXPECT_EQ(expected, before(Searched(db)));
        EXPECT_EQ(expected, before(InView(db)));
        EXPECT_EQ(expected, Changed(db, everything));
        EXPECT_EQ(expected, before(FullText(db)));

        NOTEHANDLE note;
        STATUS read = PcNoteOpen(db, shown, 0, &note);
        EXPECT_EQ(c.sees == None ? ERR_ACL_CANNOT_READ : NOERROR, read);
        if (!read)
            PcNoteClose(note);
        EXPECT_EQ(c.sees == None ? ERR_ACL_CANNOT_READ : NOERROR, PcNoteLookupById(db, shown, nullptr, nullptr, nullptr));
        EXPECT_EQ(c.sees == None ? ERR_ACL_CANNOT_READ : ERR_NOTE_NOT_FOUND, PcNoteOpen(db, withheld, 0, &note));
        EXPECT_EQ(c.readPlain, PcNoteOpen(db, notQuite, 0, &note));
        if (!c.readPlain)
            PcNoteClose(note);
        EXPECT_EQ(c.readPlain, PcNoteLookupById(db, docs.open, nullptr, nullptr, nullptr));
        EXPECT_EQ(c.createPlain, makeDoc(db, false));
        EXPECT_EQ(c.createPublic, makeDoc(db, true));
        EXPECT_EQ(c.change, changeShown(db, false));
        EXPECT_EQ(c.unmark, changeShown(db, true));
        EXPECT_EQ(c.remove, PcNoteDelete(db, shown, 0));
        PcDbClose(db);
    }
    // No refused change reached the public document: it is still there, still public.
    own = Open("hub/guarded.vdx");
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteOpen(own, shown, 0, &note), NOERROR);
    char mark[4] = {0};
    PcItemGetText(note, "$PublicAccess", mark, sizeof mark);
    EXPECT_STREQ("1", mark);
    PcNoteClose(note);
    PcDbClose(own);
}

}  // namespace

namespace {

/* The guarded database as each enforcement reaches it: through the server, and a local copy whose
 * list has uniform access. */
struct Target {
    const char* name;
    const char* path;      // as the user opens it
    const char* replica;   // a local replica of it, made empty before the list held
};
const Target kTargets[] = {
    {"server", "Hub!!guarded.vdx", "server-replica.vdx"},
    {"uniform local", "uniform.vdx", "uniform-replica.vdx"},
};

class WholeAccessTest : public AccessTest {
protected:
    void SetUp() override
    {
        AccessTest::SetUp();
        DBHANDLE made = NULLHANDLE;
        ASSERT_EQ(PcDbCreateCopy("hub/guarded.vdx", "server-replica.vdx", 0, 0, DBCOPY_REPLICA, &made), NOERROR);
        PcDbClose(made);
        ASSERT_EQ(PcDbCreateCopy("hub/guarded.vdx", "uniform.vdx", NOTE_CLASS_ALL, 0, 0, &made), NOERROR);
        PcDbClose(made);
        ASSERT_EQ(PcDbCreateCopy("uniform.vdx", "uniform-replica.vdx", 0, 0, DBCOPY_REPLICA, &made), NOERROR);
        PcDbClose(made);
        DBHANDLE db = Open("uniform.vdx");
        MEMHANDLE acl = NULLHANDLE;
        ASSERT_EQ(PcAclRead(db, 0, &acl), NOERROR);
        DWORD flags = 0;
        ASSERT_EQ(PcAclFlagsGet(acl, &flags), NOERROR);
        ASSERT_EQ(PcAclFlagsSet(acl, flags | ACL_UNIFORM_ACCESS), NOERROR);
        ASSERT_EQ(PcAclStore(db, acl, 0, ACL_STORE_REPLACE), NOERROR);
        PcMemFree(acl);
        PcDbClose(db);
        DBHANDLE own = Open("hub/guarded.vdx");
        ASSERT_EQ(PcNoteLookupById(own, docs.secret, &secretOid, nullptr, nullptr), NOERROR);
        ASSERT_EQ(PcNoteLookupById(own, docs.open, &openOid, nullptr, nullptr), NOERROR);
        ASSERT_EQ(PcNoteLookupById(own, docs.authored, &authoredOid, nullptr, nullptr), NOERROR);
        PcDbClose(own);
    }

    static void As(const char* user) { ASSERT_EQ(PcEnvSetText("UserName", user), NOERROR); }

    /* What a forged note holds: a subject, the author items of the authored document (so that
     * the author still may change what it replaced) and no reader items. */
    static void Fill(NOTEHANDLE note, const char* subject)
    {
        ASSERT_EQ(PcItemSetText(note, "Subject", subject, 0xFFFF), NOERROR);
        std::string authors = TextList({"Author/Example"});
        ASSERT_EQ(PcItemAppend(note, ITEM_READWRITERS | ITEM_NAMES | ITEM_SUMMARY, "Authors", 7, TYPE_TEXT_LIST,
                               authors.data(), (DWORD)authors.size()),
                  NOERROR);
    }

    /* Saves into db a new note that carries the universal id of another, saved `saves` times (so
     * that its sequence makes it the newer version to replication). */
    static STATUS SaveForged(DBHANDLE db, const ORIGINATORID& oid, const char* subject, int saves = 1)
    {
        NOTEHANDLE note = NULLHANDLE;
        if (STATUS status = PcNoteCreate(db, &note))
            return status;
        EXPECT_EQ(PcNoteInfoSet(note, NOTE_OID, &oid), NOERROR);
        Fill(note, subject);
        STATUS status = NOERROR;
        for (int i = 0; i < saves && !status; ++i)
            status = PcNoteUpdate(note, 0);
        PcNoteClose(note);
        return status;
    }

    /* A fresh empty replica of the target's, under a name of its own. */
    DBHANDLE FreshReplica(const Target& t, const std::string& name)
    {
        DBHANDLE made = NULLHANDLE;
        EXPECT_EQ(PcDbCreateCopy(t.replica, name.c_str(), 0, 0, DBCOPY_REPLICA, &made), NOERROR);
        return made;
    }

    /* The subject of a document and whether it still has reader items, as the user its reader
     * items name reads them; and that the database holds its three documents still. */
    struct Seen {
        std::string subject;
        bool readers = false;
    };
    static Seen Read(const char* path, NOTEID id)
    {
        Seen seen;
        As("CN=Reader/O=Example");
        DBHANDLE db = NULLHANDLE;
        EXPECT_EQ(PcDbOpen(path, &db), NOERROR);
        EXPECT_EQ(3u, Searched(db).size()) << "a document was added or taken";
        NOTEHANDLE note = NULLHANDLE;
        EXPECT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
        if (note) {
            char subject[64] = {0};
            PcItemGetText(note, "Subject", subject, sizeof subject);
            seen.subject = subject;
            seen.readers = PcItemInfo(note, "Readers", 7, nullptr, nullptr, nullptr, nullptr) == NOERROR;
            PcNoteClose(note);
        }
        PcDbClose(db);
        return seen;
    }
    void ExpectSecretKept(const char* path)
    {
        SCOPED_TRACE(path);
        Seen secret = Read(path, docs.secret);
        EXPECT_EQ("alpha", secret.subject);
        EXPECT_TRUE(secret.readers) << "the hidden document lost its reader items";
    }

    ORIGINATORID secretOid{}, openOid{}, authoredOid{};
};

/* A save, copy or replication that would replace a stored document is judged as a change of it,
 * by the stored version's readers and authors: a note given the identity of a document its reader
 * items hide (by universal id or by note id) replaces it for no level, while one that names a
 * document the user may change is the update it says it is. */
TEST_F(WholeAccessTest, AStoredDocumentIsReplacedByIdentityOnlyWhereItMayBeChanged)
{
    enum Doc { SecretDoc, OpenDoc, AuthoredDoc };
    struct Case {
        const char* user;
        Doc doc;
        STATUS expected;
    } cases[] = {
        {"CN=Depositor/O=Example", SecretDoc, ERR_ACL_CANNOT_CHANGE},
        {"CN=Depositor/O=Example", OpenDoc, ERR_ACL_CANNOT_CHANGE},
        {"CN=Reader/O=Example", SecretDoc, ERR_ACL_CANNOT_CHANGE},  // named by the readers, but a reader
        {"CN=Author/O=Example", SecretDoc, ERR_ACL_CANNOT_CHANGE},
        {"CN=Author/O=Example", AuthoredDoc, NOERROR},
        {"CN=Editor/O=Example", SecretDoc, ERR_ACL_CANNOT_CHANGE},
        {"CN=Editor/O=Example", OpenDoc, NOERROR},
        {"CN=Designer/O=Example", SecretDoc, ERR_ACL_CANNOT_CHANGE},
        {"CN=Manager/O=Example", SecretDoc, ERR_ACL_CANNOT_CHANGE},
    };
    for (const Target& t : kTargets) {
        SCOPED_TRACE(t.name);
        // A local file the user copies from: not enforced, it holds what the user makes it hold.
        DBHANDLE forge = Create(std::string("forge-") + (t.path[0] == 'H' ? "server" : "uniform") + ".vdx");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.user) + (c.doc == SecretDoc ? " on the hidden document" : ""));
            const ORIGINATORID& oid = c.doc == SecretDoc ? secretOid : c.doc == OpenDoc ? openOid : authoredOid;
            NOTEID id = c.doc == SecretDoc ? docs.secret : c.doc == OpenDoc ? docs.open : docs.authored;
            As(c.user);
            DBHANDLE db = NULLHANDLE;
            ASSERT_EQ(PcDbOpen(t.path, &db), NOERROR);
            // A new note given the stored one's universal id.
            EXPECT_EQ(c.expected, SaveForged(db, oid, "forged by identity"));
            // A copy of a note of that identity from another database.
            ASSERT_EQ(SaveForged(forge, oid, "forged and copied"), NOERROR);
            NOTEID forged = 0;
            UNID unid{oid.file, oid.note};
            ASSERT_EQ(PcNoteLookupByUnid(forge, &unid, &forged, nullptr, nullptr, nullptr), NOERROR);
            EXPECT_EQ(c.expected, PcNoteCopyToDb(forge, nullptr, nullptr, forged, db, nullptr, nullptr, 0, nullptr));
            // A newer version in a replica, pushed.
            DBHANDLE replica = FreshReplica(t, "forged-" + std::to_string(&c - cases) + t.replica);
            ASSERT_EQ(SaveForged(replica, oid, "forged and replicated", 10), NOERROR);
            REPLSERVSTATS stats{};
            EXPECT_EQ(NOERROR, PcReplicateDatabases(replica, db, REPL_OPTION_SEND_NOTES, &stats));
            EXPECT_EQ(c.expected ? 0u : 1u, stats.Push.NotesUpdated);
            EXPECT_EQ(c.expected ? 1u : 0u, stats.Push.Failed);
            PcDbClose(replica);
            // A new note given the stored one's note id (last: a save by note id gives the stored
            // note the new one's universal id).
            NOTEHANDLE note = NULLHANDLE;
            ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
            ASSERT_EQ(PcNoteInfoSet(note, NOTE_ID, &id), NOERROR);
            Fill(note, "forged by note id");
            EXPECT_EQ(c.expected, PcNoteUpdate(note, 0));
            PcNoteClose(note);
            PcDbClose(db);
        }
        PcDbClose(forge);
        ExpectSecretKept(t.path);
    }
}

/* Deletions judged by the note they reach: a stub pushed from a replica deletes a stored document
 * only where deleting it would be allowed there (an author its author items name may), never one
 * its reader items hide. */
TEST_F(WholeAccessTest, APushedDeletionDeletesOnlyWhatTheUserMayDelete)
{
    struct Case {
        const char* user;
        bool secret;  // the hidden document, else the authored one
        bool deletes;
    } cases[] = {
        {"CN=Depositor/O=Example", false, false},
        {"CN=Reader/O=Example", false, false},
        {"CN=Other Author/O=Example", false, false},
        {"CN=Designer/O=Example", true, false},
        {"CN=Manager/O=Example", true, false},
        {"CN=Author/O=Example", false, true},
    };
    for (const Target& t : kTargets) {
        SCOPED_TRACE(t.name);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.user);
            NOTEID id = c.secret ? docs.secret : docs.authored;
            // The replica has the document (brought from the database's own side), then deletes it.
            As("CN=Reader/O=Example");
            DBHANDLE replica = FreshReplica(t, "del-" + std::to_string(&c - cases) + t.replica);
            DBHANDLE source = NULLHANDLE;
            ASSERT_EQ(PcDbOpen(t.path, &source), NOERROR);  // the reader sees all three
            REPLSERVSTATS pulled{};
            ASSERT_EQ(PcReplicateDatabases(replica, source, REPL_OPTION_RCV_NOTES, &pulled), NOERROR);
            PcDbClose(source);
            NOTEID local = 0;
            UNID unid{(c.secret ? secretOid : authoredOid).file, (c.secret ? secretOid : authoredOid).note};
            ASSERT_EQ(PcNoteLookupByUnid(replica, &unid, &local, nullptr, nullptr, nullptr), NOERROR);
            ASSERT_EQ(PcNoteDelete(replica, local, 0), NOERROR);

            As(c.user);
            DBHANDLE db = NULLHANDLE;
            ASSERT_EQ(PcDbOpen(t.path, &db), NOERROR);
            REPLSERVSTATS stats{};
            EXPECT_EQ(NOERROR, PcReplicateDatabases(replica, db, REPL_OPTION_SEND_NOTES, &stats));
            EXPECT_EQ(c.deletes ? 1u : 0u, stats.Push.NotesDeleted);
            PcDbClose(db);
            PcDbClose(replica);
            if (c.deletes) {
                As("CN=Reader/O=Example");
                ASSERT_EQ(PcDbOpen(t.path, &db), NOERROR);
                NOTEHANDLE note = NULLHANDLE;
                EXPECT_EQ(ERR_NOTE_NOT_FOUND, PcNoteOpen(db, id, 0, &note));
                PcDbClose(db);
                break;  // the document is gone: the cases after it would have nothing to delete
            }
            ExpectSecretKept(t.path);
        }
    }
}

/* Replication with a server runs as the user against the server's list, both ways: no access
 * replicates nothing, the pull brings only the documents the user may read, and the push changes
 * only what the user may change; a server named by its data directory is still that server. */
TEST_F(WholeAccessTest, ReplicationWithAServerRunsAsTheUserBothWays)
{
    enum Sees { None, Unnamed, All };
    struct Case {
        const char* user;
        STATUS result;
        Sees sees;
        bool changes;  // a change of the open document travels
    } cases[] = {
        {"CN=Stranger/O=Example", ERR_ACL_NO_ACCESS, None, false},
        {"CN=Depositor/O=Example", NOERROR, None, false},
        {"CN=Reader/O=Example", NOERROR, All, false},
        {"CN=Author/O=Example", NOERROR, Unnamed, false},
        {"CN=Editor/O=Example", NOERROR, Unnamed, true},
        {"CN=Manager/O=Example", NOERROR, Unnamed, true},
    };
    std::string hub = (dir.path() / "hub").string();
    for (bool byDirectory : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.user) + (byDirectory ? " (server by its directory)" : ""));
            std::string name = std::string("pull-") + std::to_string(&c - cases) + (byDirectory ? "d" : "n") + ".vdx";
            DBHANDLE made = NULLHANDLE;
            ASSERT_EQ(PcDbCreateCopy("server-replica.vdx", name.c_str(), 0, 0, DBCOPY_REPLICA, &made), NOERROR);
            PcDbClose(made);
            std::string files = name + '\0';
            const char* server = byDirectory ? hub.c_str() : "Hub";
            As(c.user);
            REPLSERVSTATS stats{};
            EXPECT_EQ(c.result, PcReplicate(nullptr, server, REPL_OPTION_RCV_NOTES, 1, files.c_str(), nullptr, &stats));
            DBHANDLE local = Open(name);
            std::set<NOTEID> pulled;
            for (NOTEID id : Searched(local)) {
                ORIGINATORID oid{};
                ASSERT_EQ(PcNoteLookupById(local, id, &oid, nullptr, nullptr), NOERROR);
                UNID unid{oid.file, oid.note};
                for (const auto& [known, doc] : {std::pair{secretOid, docs.secret}, std::pair{openOid, docs.open},
                                                 std::pair{authoredOid, docs.authored}})
                    if (known.file.date == unid.file.date && known.file.time == unid.file.time &&
                        known.note.date == unid.note.date && known.note.time == unid.note.time)
                        pulled.insert(doc);
            }
            std::set<NOTEID> expected;
            if (c.sees != None)
                expected = {docs.open, docs.authored};
            if (c.sees == All)
                expected.insert(docs.secret);
            EXPECT_EQ(expected, pulled);

            // The push: a forged version of the hidden document, and a change of the open one.
            ASSERT_EQ(SaveForged(local, secretOid, "pushed over"), NOERROR);
            if (pulled.count(docs.open)) {
                NOTEID here = 0;
                UNID unid{openOid.file, openOid.note};
                ASSERT_EQ(PcNoteLookupByUnid(local, &unid, &here, nullptr, nullptr, nullptr), NOERROR);
                NOTEHANDLE note = NULLHANDLE;
                ASSERT_EQ(PcNoteOpen(local, here, 0, &note), NOERROR);
                ASSERT_EQ(PcItemSetText(note, "Subject", c.user, 0xFFFF), NOERROR);
                ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
                PcNoteClose(note);
            }
            PcDbClose(local);
            As(c.user);
            EXPECT_EQ(c.result, PcReplicate(nullptr, server, REPL_OPTION_SEND_NOTES, 1, files.c_str(), nullptr, &stats));
            ExpectSecretKept("Hub!!guarded.vdx");
            Seen open = Read("Hub!!guarded.vdx", docs.open);
            if (c.changes)
                EXPECT_EQ(c.user, open.subject);
            else
                EXPECT_NE(c.user, open.subject);
        }
    }
}

/* Deleting, compacting or overwriting a database, and changing its information and replication
 * settings, take a manager where its list is enforced: every level below is refused and nothing
 * changes; the manager's replication still runs afterwards, and the manager may do each. */
TEST_F(WholeAccessTest, TheDatabaseAsAWholeTakesAManager)
{
    struct Case {
        const char* user;
        STATUS refused;
    } cases[] = {
        {"CN=Stranger/O=Example", ERR_ACL_NO_ACCESS},
        {"CN=Depositor/O=Example", ERR_ACL_CANNOT_ADMINISTER},
        {"CN=Reader/O=Example", ERR_ACL_CANNOT_ADMINISTER},
        {"CN=Author/O=Example", ERR_ACL_CANNOT_ADMINISTER},
        {"CN=Editor/O=Example", ERR_ACL_CANNOT_ADMINISTER},
        {"CN=Designer/O=Example", ERR_ACL_CANNOT_ADMINISTER},
        {"CN=Auditor/O=Example", ERR_ACL_CANNOT_ADMINISTER},  // a reader through the server's group
    };
    for (const Target& t : kTargets) {
        SCOPED_TRACE(t.name);
        As("CN=Manager/O=Example");
        DBHANDLE db = NULLHANDLE;
        ASSERT_EQ(PcDbOpen(t.path, &db), NOERROR);
        char title[DB_INFO_SIZE] = "Guarded";
        ASSERT_EQ(PcDbInfoSet(db, title), NOERROR);
        DBREPLICAINFO before{};
        ASSERT_EQ(PcDbReplInfoGet(db, &before), NOERROR);
        PcDbClose(db);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.user);
            if (t.path[0] != 'H' && std::strcmp(c.user, "CN=Auditor/O=Example") == 0)
                continue;  // the group is in the server's address book, not the local one
            As(c.user);
            DWORD sizes[2] = {0, 0};
            EXPECT_EQ(c.refused, PcDbCompact(t.path, 0, sizes));
            EXPECT_EQ(c.refused, PcDbDelete(t.path));
            EXPECT_EQ(c.refused, PcDbCreate(t.path, 0, TRUE, 0, 0, 0));
            if (c.refused == ERR_ACL_NO_ACCESS)
                continue;  // no handle to change settings through
            ASSERT_EQ(PcDbOpen(t.path, &db), NOERROR);
            EXPECT_EQ(c.refused, PcDbInfoSet(db, "Taken over"));
            DBREPLICAINFO info = before;
            info.Flags |= REPLFLG_DISABLE;
            EXPECT_EQ(c.refused, PcDbReplInfoSet(db, &info));
            PcDbClose(db);
        }
        As("CN=Manager/O=Example");
        ASSERT_EQ(PcDbOpen(t.path, &db), NOERROR);
        char info[DB_INFO_SIZE] = {0};
        ASSERT_EQ(PcDbInfoGet(db, info), NOERROR);
        EXPECT_STREQ("Guarded", info);
        DBREPLICAINFO after{};
        ASSERT_EQ(PcDbReplInfoGet(db, &after), NOERROR);
        EXPECT_EQ(before.Flags, after.Flags);
        DBHANDLE replica = Open(t.replica);
        EXPECT_EQ(NOERROR, PcReplicateDatabases(replica, db, 0, nullptr));
        PcDbClose(replica);
        EXPECT_EQ(NOERROR, PcDbInfoSet(db, "Renamed"));
        after.Flags |= REPLFLG_DISABLE;
        EXPECT_EQ(NOERROR, PcDbReplInfoSet(db, &after));
        PcDbClose(db);
        EXPECT_EQ(NOERROR, PcDbCompact(t.path, 0, nullptr));
        EXPECT_EQ(NOERROR, PcDbDelete(t.path));
        std::filesystem::path gone = t.path[0] == 'H' ? File("hub/guarded.vdx") : File(t.path);
        EXPECT_FALSE(std::filesystem::exists(gone));
    }
}

}  // namespace
