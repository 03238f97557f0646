/*
 * The list enforced, as a program sees it through the library: on a database of a server, a user
 * at each level (by name, or through a group of the server's address book, with a role) opens,
 * lists, searches, reads, changes, creates and deletes documents, writes design and stores the
 * list exactly as far as the level, the entry's flags and the documents' names items allow; the
 * storage elements of documents are reached by object id only as far as the documents are.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../database/dbfixture.h"
#include "acllist.h"
#include "qdacl.h"
#include "qddoc.h"
#include "pcattach.h"
#include "qdformula.h"
#include "thrown.h"

namespace {

using qdtest::DatabaseTest;

std::string TextList(const std::vector<std::string>& entries)
{
    std::string value;
    auto word = [&](size_t w) {
        value.push_back((char)(w & 0xFF));
        value.push_back((char)(w >> 8));
    };
    word(entries.size());
    for (const std::string& e : entries)
        word(e.size());
    for (const std::string& e : entries)
        value += e;
    return value;
}

class EnforcedListTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(temp.dir().path() / "hub");
        ASSERT_EQ(0u, session.SetEnvironmentString("Server.Hub", "hub"));
        // Made on the server's side (its directory, where no list is enforced on this process).
        MakeFile("hub/guarded.vdx");
        MakeFile("hub/names.vdx");
        DBHANDLE db = 0;
        ASSERT_EQ(0, PcDbOpen("hub/guarded.vdx", &db));
        open = Save(db, "Subject", 0, {"alpha"});
        secret = Save(db, "Readers", ITEM_READERS | ITEM_NAMES, {"Reader/Example", "[Auditors]"});
        authored = Save(db, "Authors", ITEM_READWRITERS | ITEM_NAMES, {"Author/Example"});
        ORIGINATORID oid{};
        ASSERT_EQ(0, PcNoteLookupById(db, secret, &oid, nullptr, nullptr));
        secretUnid = {oid.file, oid.note};
        ASSERT_EQ(0, PcNoteLookupById(db, open, &oid, nullptr, nullptr));
        openUnid = {oid.file, oid.note};
        qdtest::StoreLevelsList(db, "CN=Clerk/O=Example");
        PcDbClose(db);
        ASSERT_EQ(0, PcDbOpen("hub/names.vdx", &db));
        NOTEHANDLE group = 0;
        ASSERT_EQ(0, PcNoteCreate(db, &group));
        ASSERT_EQ(0, PcItemSetText(group, "Type", "Group", 0xFFFF));
        ASSERT_EQ(0, PcItemSetText(group, "ListName", "Auditing Team", 0xFFFF));
        std::string members = TextList({"CN=Auditor/O=Example"});
        ASSERT_EQ(
            0, PcItemAppend(group, ITEM_SUMMARY, "Members", 7, TYPE_TEXT_LIST, members.data(), (DWORD)members.size()));
        ASSERT_EQ(0, PcNoteUpdate(group, 0));
        PcNoteClose(group);
        PcDbClose(db);
    }

    static NOTEID Save(DBHANDLE db, const char* item, WORD flags, const std::vector<std::string>& names)
    {
        NOTEHANDLE note = 0;
        EXPECT_EQ(0, PcNoteCreate(db, &note));
        EXPECT_EQ(0, PcItemSetText(note, "Form", "Memo", 0xFFFF));
        if (std::strcmp(item, "Subject")) {
            std::string value = TextList(names);
            EXPECT_EQ(0, PcItemAppend(note, (WORD)(flags | ITEM_SUMMARY), item, (WORD)std::strlen(item), TYPE_TEXT_LIST,
                                      value.data(), (DWORD)value.size()));
        }
        EXPECT_EQ(0, PcNoteUpdate(note, 0));
        NOTEID id = 0;
        EXPECT_EQ(0, PcNoteInfoGet(note, NOTE_ID, &id));
        PcNoteClose(note);
        return id;
    }

    /* The documents of the library's formula search. */
    static std::set<DWORD> Found(QDDatabase& db)
    {
        std::set<DWORD> ids;
        QDNoteArray found;
        if (db.Search(QDFormula(), &found, nullptr))
            return ids;
        for (DWORD i = 0; i < found.GetCount(); ++i)
            ids.insert(found.GetNoteID(i));
        return ids;
    }

    /* A new document, or a new note of another class. */
    static QDRESULT SaveNew(QDDatabase& db, DWORD notetype)
    {
        QDNote note;
        if (notetype == NOTE_CLASS_DOCUMENT) {
            QDDocument document;
            if (QDRESULT status = db.CreateDocument(&document))
                return status;
            note = document;
        } else if (QDRESULT status = db.CreateNote(notetype, &note)) {
            return status;
        }
        if (QDRESULT status = note.CreateItem(QDString("Subject"), TYPE_TEXT, "new", 3, 0, QDITEMOPTION_REPLACE, nullptr))
            return status;
        return note.Save();
    }

    /* A change through a handle bound by note id: binding to a document the user may not read
     * throws what opening it would return. */
    static QDRESULT Change(QDDatabase& db, DWORD id)
    {
        QDRESULT status = 0;
        QDRESULT thrown = qdtest::Thrown([&] {
            QDNote note(db.GetDatabaseBody(), id);
            if ((status = note.Open()))
                return;
            if ((status = note.CreateItem(QDString("Subject"), TYPE_TEXT, "changed", 7, 0, QDITEMOPTION_REPLACE, nullptr)))
                return;
            status = note.Save();
        });
        return thrown ? thrown : status;
    }

    /* Binds a document by note id, then by universal id: what the binding threw (the same both
     * ways, or the first that differs), whether a refused binding left the handle unbound, and
     * that a document bound opens. */
    static QDRESULT LookUp(QDDatabase& db, DWORD id, const UNID& unid, bool* unbound)
    {
        *unbound = true;
        QDRESULT thrown[2] = {0, 0};
        for (int byUnid = 0; byUnid < 2; ++byUnid) {
            QDDocument doc;
            thrown[byUnid] = qdtest::Thrown([&] {
                EXPECT_EQ(0u, byUnid ? db.GetDocument(&unid, &doc) : db.GetDocument(id, &doc));
            });
            if (thrown[byUnid])
                *unbound = *unbound && doc.IsNull() && doc.GetNoteID() == 0;
            else
                EXPECT_EQ(0u, doc.Open()) << "bound, but not to be opened";
        }
        EXPECT_EQ(thrown[0], thrown[1]) << "by note id and by universal id differ";
        return thrown[0] ? thrown[0] : thrown[1];
    }

    NOTEID open = 0, secret = 0, authored = 0;
    UNID secretUnid{}, openUnid{};
};

TEST_F(EnforcedListTest, EachUserGetsWhatItsEntryAllows)
{
    const QDRESULT none = QDPlatformStatus(ERR_ACL_NO_ACCESS), noRead = QDPlatformStatus(ERR_ACL_CANNOT_READ),
                   noChange = QDPlatformStatus(ERR_ACL_CANNOT_CHANGE),
                   noCreate = QDPlatformStatus(ERR_ACL_CANNOT_CREATE),
                   noDelete = QDPlatformStatus(ERR_ACL_CANNOT_DELETE),
                   noDesign = QDPlatformStatus(ERR_ACL_CANNOT_DESIGN),
                   noManage = QDPlatformStatus(ERR_ACL_CANNOT_MANAGE), hidden = QDPlatformStatus(ERR_NOTE_NOT_FOUND);
    enum Sees { Nothing, Unnamed, All };
    struct Case {
        const char* user;
        QDRESULT open;
        Sees sees;
        QDRESULT readSecret, changeAuthored, create, remove, design, list;
    } cases[] = {
        {"CN=Stranger/O=Example", none, Nothing, 0, 0, 0, 0, 0, 0},
        {"CN=Depositor/O=Example", 0, Nothing, noRead, noRead, 0, hidden, noDesign, noManage},
        {"CN=Reader/O=Example", 0, All, 0, noChange, noCreate, noDelete, noDesign, noManage},
        {"CN=Author/O=Example", 0, Unnamed, hidden, 0, 0, noDelete, noDesign, noManage},
        {"CN=Clerk/O=Example", 0, Unnamed, hidden, noChange, noCreate, noDelete, noDesign, noManage},
        {"CN=Editor/O=Example", 0, Unnamed, hidden, 0, 0, noDelete, noDesign, noManage},
        {"CN=Designer/O=Example", 0, Unnamed, hidden, 0, 0, 0, 0, noManage},
        {"CN=Manager/O=Example", 0, Unnamed, hidden, 0, 0, 0, 0, 0},
        {"CN=Auditor/O=Example", 0, All, 0, noChange, noCreate, noDelete, noDesign, noManage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        ASSERT_EQ(0u, session.SetEnvironmentString("UserName", c.user));
        DBHANDLE own = 0;
        ASSERT_EQ(0, PcDbOpen("hub/guarded.vdx", &own));
        NOTEID victim = Save(own, "Subject", 0, {});
        PcDbClose(own);
        QDDatabase server = Bind("guarded.vdx", "Hub");
        QDDatabase local = Bind("hub/guarded.vdx");
        ASSERT_EQ(0u, local.Open(0));
        std::set<DWORD> expected = c.sees == Nothing ? std::set<DWORD>{} : Found(local);
        if (c.sees == Unnamed)
            expected.erase(secret);

        ASSERT_EQ(c.open, server.Open(0));
        if (c.open)
            continue;
        EXPECT_EQ(expected, Found(server));
        // Bound by note id or universal id, a document the user may not read is refused as its
        // read is, and gives away nothing of its header.
        bool unbound = false;
        EXPECT_EQ(c.readSecret, LookUp(server, secret, secretUnid, &unbound));
        EXPECT_TRUE(unbound);
        EXPECT_EQ(c.sees == Nothing ? noRead : 0u, LookUp(server, open, openUnid, &unbound));
        EXPECT_EQ(c.changeAuthored, Change(server, authored));
        EXPECT_EQ(c.create, SaveNew(server, NOTE_CLASS_DOCUMENT));
        EXPECT_EQ(c.remove, server.DeleteNote(victim));
        EXPECT_EQ(c.design, SaveNew(server, NOTE_CLASS_FIELD));  // a shared field: design
        QDACL acl;
        ASSERT_EQ(0u, server.GetACL(&acl));
        EXPECT_EQ(c.list, acl.Save());
    }
    // The refused calls wrote nothing: the list is the one stored, and only the allowed changes
    // reached the authored document.
    QDDatabase local = Bind("hub/guarded.vdx");
    ASSERT_EQ(0u, local.Open(0));
    QDACL acl;
    ASSERT_EQ(0u, local.GetACL(&acl));
    EXPECT_EQ(9, acl.GetEntryCount());
    EXPECT_EQ(QDACLLEVEL_NOACCESS, acl.GetDefaultAccessLevel());
}

/* The database as a whole through the library, on the server: deleting and compacting it, and
 * changing its title or replication settings, take a manager (every level below is refused and the
 * title stays); replicating with the server runs as the user, so no access replicates nothing and
 * the pull brings only the documents the user may read. */
TEST_F(EnforcedListTest, TheDatabaseAsAWholeAndItsReplicationKeepToTheList)
{
    const QDRESULT none = QDPlatformStatus(ERR_ACL_NO_ACCESS), admin = QDPlatformStatus(ERR_ACL_CANNOT_ADMINISTER);
    struct Case {
        const char* user;
        QDRESULT refused;
        size_t pulled;  // documents the pull brings
    } cases[] = {
        {"CN=Stranger/O=Example", none, 0},
        {"CN=Depositor/O=Example", admin, 0},
        {"CN=Reader/O=Example", admin, 3},
        {"CN=Author/O=Example", admin, 2},
        {"CN=Editor/O=Example", admin, 2},
        {"CN=Designer/O=Example", admin, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        // An empty local replica of the server's database, made on the server's side.
        std::filesystem::remove(temp.dir().path() / "mine.vdx");
        DBHANDLE made = 0;
        ASSERT_EQ(0, PcDbCreateCopy("hub/guarded.vdx", "mine.vdx", 0, 0, DBCOPY_REPLICA, &made));
        PcDbClose(made);
        ASSERT_EQ(0u, session.SetEnvironmentString("UserName", c.user));
        EXPECT_EQ(c.refused, session.DeleteDatabase("guarded.vdx", "Hub"));
        EXPECT_EQ(c.refused, session.CompactDatabase("Hub!!guarded.vdx", nullptr, nullptr));
        QDDatabase server = Bind("guarded.vdx", "Hub");
        if (!server.Open(0)) {
            EXPECT_EQ(admin, server.SetTitle("Taken over"));
            EXPECT_EQ(admin, server.SetDisableReplication(1));
            server.Close();
        }
        EXPECT_EQ(c.refused == none ? none : 0u, session.Replicate("Hub"));
        QDDatabase mine = Bind("mine.vdx");
        ASSERT_EQ(0u, mine.Open(0));
        EXPECT_EQ(c.pulled, Found(mine).size());
        mine.Close();
    }
    ASSERT_EQ(0u, session.SetEnvironmentString("UserName", "CN=Manager/O=Example"));
    QDDatabase server = Bind("guarded.vdx", "Hub");
    ASSERT_EQ(0u, server.Open(0));
    EXPECT_STRNE("Taken over", server.GetTitle().GetBuf());
    EXPECT_EQ(0, server.GetDisableReplication());
    EXPECT_EQ(0u, server.SetTitle("Renamed"));
    server.Close();
    EXPECT_EQ(0u, session.CompactDatabase("Hub!!guarded.vdx", nullptr, nullptr));
    EXPECT_EQ(0u, session.DeleteDatabase("guarded.vdx", "Hub"));
    EXPECT_FALSE(std::filesystem::exists(temp.dir().path() / "hub" / "guarded.vdx"));
}

/* A storage element bound by object id reads, writes and frees only what the document that holds
 * the object lets the user: the attachment of a document hidden by its reader items is as absent. */
TEST_F(EnforcedListTest, StorageElementsByIdReachWhatTheirDocumentsAllow)
{
    std::filesystem::path host = temp.dir().path() / "host.txt";
    std::ofstream(host) << "attached bytes";
    DBHANDLE own = 0;
    ASSERT_EQ(0, PcDbOpen("hub/guarded.vdx", &own));
    DWORD object[3] = {};
    NOTEID holder[3] = {open, secret, authored};
    for (int k = 0; k < 3; ++k) {
        NOTEHANDLE note = 0;
        ASSERT_EQ(0, PcNoteOpen(own, holder[k], 0, &note));
        ASSERT_EQ(0, PcNoteAttachFile(note, "$FILE", 5, host.c_str(), nullptr, 0));
        BLOCKID item{}, value{};
        WORD type = 0;
        DWORD length = 0;
        ASSERT_EQ(0, PcItemInfo(note, "$FILE", 5, &item, &type, &value, &length));
        const auto* p = (const unsigned char*)PcMemLock(value.pool) + value.offset;
        object[k] = p[4] | p[5] << 8 | p[6] << 16 | (DWORD)p[7] << 24;  // after the type and object type
        PcMemUnlock(value.pool);
        ASSERT_EQ(0, PcNoteUpdate(note, 0));
        PcNoteClose(note);
    }
    PcDbClose(own);

    const QDRESULT noRead = QDPlatformStatus(ERR_ACL_CANNOT_READ), noChange = QDPlatformStatus(ERR_ACL_CANNOT_CHANGE),
                   absent = QDPlatformStatus(ERR_OBJECT_NOT_FOUND);
    struct Case {
        const char* user;
        QDRESULT read[3], write[3];  // of the open, the secret and the authored document's object
    } cases[] = {
        {"CN=Depositor/O=Example", {noRead, noRead, noRead}, {noRead, noRead, noRead}},
        {"CN=Reader/O=Example", {0, 0, 0}, {noChange, noChange, noChange}},
        {"CN=Author/O=Example", {0, absent, 0}, {noChange, absent, 0}},
        {"CN=Clerk/O=Example", {0, absent, 0}, {noChange, absent, noChange}},
        {"CN=Editor/O=Example", {0, absent, 0}, {0, absent, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        ASSERT_EQ(0u, session.SetEnvironmentString("UserName", c.user));
        QDDatabase server = Bind("guarded.vdx", "Hub");
        ASSERT_EQ(0u, server.Open(0));
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            QDStorageElement element(server.GetDatabaseBody(), object[k]);
            char bytes[14] = {0};
            EXPECT_EQ(c.read[k], element.ReadData(0, sizeof bytes, bytes));
            if (!c.read[k]) {
                EXPECT_EQ(0, std::memcmp("attached bytes", bytes, sizeof bytes));
            }
            EXPECT_EQ(c.write[k], element.WriteData(0, 8, "attached"));
            if (c.write[k]) {
                EXPECT_EQ(c.write[k], element.Free());
            }
        }
    }
    // Nothing refused was taken away.
    ASSERT_EQ(0, PcDbOpen("hub/guarded.vdx", &own));
    for (DWORD id : object)
        EXPECT_EQ(0, PcDbObjectSize(own, id, 0xFFFF, nullptr, nullptr, nullptr));
    PcDbClose(own);
}

}  // namespace
