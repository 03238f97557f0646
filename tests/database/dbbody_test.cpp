/*
 * Database handle and body: binding, opening with every kind of flags, closing, taking the
 * platform handle away, the children list, and databases that cannot be opened (missing, damaged,
 * a directory, outside the data directory, unknown server).
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <type_traits>
#include <vector>

#include "dbfixture.h"
#include "qdacl.h"
#include "qdagent.h"
#include "qddoc.h"
#include "qdform.h"
#include "qdformula.h"
#include "qdft.h"
#include "qdsbform.h"
#include "qdview.h"

namespace {

using qdtest::DatabaseTest;
using qdtest::Thrown;

TEST_F(DatabaseTest, HandleWithoutBody)
{
    QDDatabase db;
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(QDWARN_NOT_OPEN, db.Close());
    EXPECT_EQ(QDERR_NO_BODY, db.Open());
    EXPECT_EQ(QDERR_NO_BODY, db.SetTitle(QDString("x")));
    /* Value getters throw whatever the flag says; status operations throw only with it on. */
    EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { db.GetTitle(); }));
    EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { db.IsRemote(); }));
    EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { db.GetDatabaseHandle(TRUE); }));
    QDThrowAllErrorsScope on;
    EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { return db.Open(); }));
    EXPECT_EQ(QDWARN_NOT_OPEN, db.Close());
}

/* Every setting in the handle's lists, read and set without a body: each getter throws
 * 0xC000001E and each setter reports it (thrown only with throw-all-errors on), and none reaches
 * for the missing body. */
TEST_F(DatabaseTest, EverySettingOfAHandleWithoutBody)
{
    QDDatabase db;
    std::vector<std::pair<const char*, std::function<void()>>> getters;
    std::vector<std::pair<const char*, std::function<QDRESULT()>>> setters;
#define GETTER(Type, Name) getters.push_back({#Name, [&] { db.Name(); }});
#define SETTER(Name, Arg) setters.push_back({#Name, [&] { return db.Name(std::decay_t<Arg>{}); }});
    QDDATABASE_PROPERTIES(GETTER, GETTER, SETTER)
    QDDATABASE_REPLICATION_SETTINGS(GETTER, SETTER)
#undef GETTER
#undef SETTER
    ASSERT_GT(getters.size(), 20u);
    ASSERT_GT(setters.size(), 15u);
    for (const auto& [name, get] : getters)
        EXPECT_EQ(QDERR_NO_BODY, Thrown(get)) << name;
    for (const auto& [name, set] : setters) {
        EXPECT_EQ(QDERR_NO_BODY, set()) << name;
        QDThrowAllErrorsScope on;
        EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { set(); })) << name << " with throw-all-errors";
    }
}

TEST_F(DatabaseTest, EmptyPathKeepsEarlierBody)
{
    QDDatabase db = Bind("first.vdx");
    QDDatabaseBody* earlier = db.GetDatabaseBody();
    EXPECT_EQ(QDERR_INVALID_PATHNAME, db.CreateDatabaseBody(&session, QDString(), QDString()));
    EXPECT_EQ(earlier, db.GetDatabaseBody());
    EXPECT_EQ("first.vdx", Text(db.GetFilepath()));
    EXPECT_FALSE(db.IsRemote());
}

TEST_F(DatabaseTest, OpenFlags)
{
    MakeFile("flags.vdx");
    struct Case {
        DWORD sessionDefault;
        DWORD flags;
        QDRESULT result;
        DWORD stored;
        BOOL delay;
    } cases[] = {
        {0, QDDBOPEN_SESSION_DEFAULT, 0, 0, FALSE},
        {0x10001, QDDBOPEN_SESSION_DEFAULT, 0, 0x10001, TRUE},
        {0x80000001, QDDBOPEN_SESSION_DEFAULT, 0, 0x80000001, FALSE},
        {0, 0x10000, 0, 0x10000, TRUE},
        {0, 0x1, 0, 0x1, FALSE},
        {0, 0x40, QDERR_INVALID_PARAMETER, 0, FALSE},
        {0, 0x30000, QDERR_INVALID_PARAMETER, 0, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ASSERT_EQ(0u, session.SetDatabaseOpenFlags(c.sessionDefault));
        QDDatabase db = Bind("flags.vdx");
        EXPECT_EQ(c.result, db.Open(c.flags));
        EXPECT_EQ(c.result == 0, db.IsOpen() != 0);
        if (c.result)
            continue;
        EXPECT_EQ(c.stored, db.GetDatabaseOpenFlags());
        EXPECT_EQ(c.delay, db.GetDatabaseBody()->GetDelayCommit());
        EXPECT_EQ(c.delay ? UPDATE_NOCOMMIT : 0, db.GetDatabaseBody()->GetUpdateFlags());
        /* A second open keeps the first opening's flags. */
        EXPECT_EQ(QDWARN_ALREADY_OPEN, db.Open(0));
        EXPECT_EQ(c.stored, db.GetDatabaseOpenFlags());
        EXPECT_EQ(0u, db.Close());
    }
}

TEST_F(DatabaseTest, CloseAndReopenThroughSharedHandles)
{
    MakeFile("shared.vdx");
    QDDatabase one = Bind("shared.vdx");
    QDDatabase two = one;
    ASSERT_EQ(0u, one.Open());
    EXPECT_TRUE(two.IsOpen());
    EXPECT_EQ(0u, two.Close());
    EXPECT_FALSE(one.IsOpen());
    EXPECT_EQ(QDWARN_NOT_OPEN, one.Close());
    /* Closed: the open-only accessors always throw. */
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] { one.GetDatabaseHandle(TRUE); }));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] { one.GetDatabaseOpenFlags(); }));
    EXPECT_EQ(0u, two.Open());
    EXPECT_TRUE(one.IsOpen());
    EXPECT_EQ("shared.vdx", Text(one.GetFilepath()));
}

TEST_F(DatabaseTest, TakingThePlatformHandle)
{
    QDDatabase db = MakeOpen("taken.vdx");
    QDDatabase other = db;
    DBHANDLE kept = db.GetDatabaseHandle(TRUE);
    EXPECT_TRUE(db.IsOpen());
    DBHANDLE taken = db.GetDatabaseHandle(FALSE);
    EXPECT_EQ(kept, taken);
    EXPECT_TRUE(db.IsNull());
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ("", Text(other.GetFilepath()));
    /* The platform database is the caller's now, and still open. */
    WORD mode = 0;
    EXPECT_EQ(0, PcDbGetMode(taken, &mode));
    EXPECT_EQ(0, PcDbClose(taken));
}

TEST_F(DatabaseTest, BodyOverAnOpenHandle)
{
    MakeFile("wrapped.vdx");
    DBHANDLE handle = 0;
    ASSERT_EQ(0, PcDbOpen("wrapped.vdx", &handle));
    QDRESULT status = 1;
    QDDatabase db;
    db = new QDDatabaseBody(&session, "wrapped.vdx", handle, &status);
    ASSERT_EQ(0u, status);
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(0u, db.GetDatabaseOpenFlags());
    EXPECT_FALSE(db.GetDatabaseBody()->GetDelayCommit());
    EXPECT_EQ(handle, db.GetDatabaseHandle(TRUE));
    EXPECT_EQ(0u, db.Close());
    EXPECT_NE(0, PcDbClose(handle)); /* the body closed it */
}

TEST_F(DatabaseTest, DatabasesThatDoNotOpen)
{
    std::filesystem::create_directory(temp.dir().path() / "folder");
    std::ofstream(temp.dir().path() / "damaged.vdx") << std::string(5000, 'x');
    ASSERT_EQ(0, PcDbCreate("folder/inner.vdx", 0, FALSE, 0, 0, 0));
    struct Case {
        const char* path;
        const char* server;
        QDRESULT result;
    } cases[] = {
        {"missing.vdx", "", ERR_DB_NOT_FOUND},
        {"damaged.vdx", "", ERR_DB_NOT_DATABASE},
        {"folder", "", QDERR_DATABASE_PATHNAME_DIRECTORY},
        {"../outside.vdx", "", ERR_DB_OUTSIDE},
        {"folder/../../outside.vdx", "", ERR_DB_OUTSIDE},
        {"a.vdx", "NoSuchServer", ERR_SERVER_NOT_RESPONDING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QDDatabase db = Bind(c.path, c.server);
        ASSERT_FALSE(db.IsNull());
        QDRESULT result = db.Open(0);
        EXPECT_EQ(c.result, result < 0x10000 ? (QDRESULT)ERR((STATUS)result) : result);
        EXPECT_FALSE(db.IsOpen());
        EXPECT_EQ(std::string(c.server).size() > 0, db.IsRemote() != 0);
    }
    QDDatabase inner = Bind("folder/inner.vdx");
    EXPECT_EQ(0u, inner.Open(0));
    EXPECT_EQ("inner.vdx", Text(inner.GetFilename()));
}

TEST_F(DatabaseTest, FailedOpenThrowsOnlyWithThrowAllErrors)
{
    QDDatabase db = Bind("missing.vdx");
    QDThrowAllErrorsScope on;
    EXPECT_NE(0u, Thrown([&] { return db.Open(0); }));
    EXPECT_FALSE(db.IsOpen());
}

/* A child body that counts its closes. */
class Child : public QDBody {
public:
    explicit Child(int* closes) : closes(closes) {}
    QDCLASSID GetClassID() const override { return QDCLASSID_QDNOTEBODY; }
    QDRESULT Close() override
    {
        ++*closes;
        return 0;
    }
    int* closes;
};

class ChildHandle : public QDHandle<Child> {
public:
    explicit ChildHandle(Child* child) : QDHandle<Child>(child) {}
    ~ChildHandle() { DeleteBody(); }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDNOTE; }
};

TEST_F(DatabaseTest, CloseEmptiesChildrenAndLeavesHeldBodiesAlive)
{
    QDDatabase db = MakeOpen("children.vdx");
    int heldCloses = 0, looseCloses = 0;
    Child* held = new Child(&heldCloses);
    ChildHandle handle(held);
    ASSERT_EQ(0u, db.GetDatabaseBody()->GetChildren().AddObject(held));
    ASSERT_EQ(0u, db.GetDatabaseBody()->GetChildren().AddObject(new Child(&looseCloses)));
    EXPECT_EQ(0u, db.Close());
    EXPECT_EQ(1, heldCloses);
    EXPECT_EQ(0u, db.GetDatabaseBody()->GetChildren().GetCount());
    /* A second opening and closing leaves the held body alone. */
    ASSERT_EQ(0u, db.Open(0));
    EXPECT_EQ(0u, db.Close());
    EXPECT_EQ(1, heldCloses);
    EXPECT_EQ(1u, held->RefCount);
}

TEST_F(DatabaseTest, FileNameWithoutDirectories)
{
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"plain.vdx", "plain.vdx"},
        {"dir\\file.vdx", "file.vdx"},
        {"c:file.vdx", "file.vdx"},
        {"dir/sub/f.vdx", "f.vdx"},
        {"dir/\xC3\xA9t\xC3\xA9.vdx", "\xC3\xA9t\xC3\xA9.vdx"},
        {"dir/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QDDatabase db = Bind(c.path);
        EXPECT_EQ(c.name, Text(db.GetFilename()));
        EXPECT_EQ(c.name, Text(db.GetFilename())); /* from the remembered position */
    }
}

}  // namespace

namespace {

using qdtest::DatabaseTest;
using qdtest::Thrown;

/* Every forwarder of a handle without a body: the status operations report 0xC000001E (thrown only
 * with throw-all-errors on), the value operations always throw it. */
TEST_F(DatabaseTest, EveryForwarderWithoutBodyRefusesTheSameWay)
{
    QDDatabase db;
    QDNote note;
    QDDocument doc;
    QDForm form;
    QDSubform subform;
    QDSharedField field;
    QDAgent agent;
    QDViewFolder view;
    QDNoteArray notes;
    QDDocumentArray docs;
    QDACL acl;
    QDText text;
    QDDatetime when;
    QDFormula formula;
    QDString name("x");
    UNIVERSALNOTEID unid{};
    const std::function<QDRESULT()> statusOps[] = {
        [&] { return db.GetNote((NOTEHANDLE)1, &note); }, [&] { return db.GetNote(&unid, &note); },
        [&] { return db.GetNote((DWORD)1, &note); }, [&] { return db.GetDocument((DWORD)1, &doc); },
        [&] { return db.GetViewFolder((DWORD)1, &view); }, [&] { return db.GetFormXYZ((DWORD)1, &form); },
        [&] { return db.GetAgent((DWORD)1, &agent); }, [&] { return db.GetACL(&acl); },
        [&] { return db.SetTitle(name); }, [&] { return db.SetOwnerName(name); },
        [&] { return db.SetDatabaseCatalogCategories(text); }, [&] { return db.SetRemoveOldDocumentsDays(1); },
        [&] { return db.SetReplicationPriority(QDREPLICATIONPRIORITY_LOW); },
        [&] { return db.SetDisableBackgroundAgents(1); }, [&] { return db.CreateNote(0x0010, &note); },
        [&] { return db.CreateNote(note, &note); }, [&] { return db.CreateDocument(&doc); },
        [&] { return db.CreateDocument(&doc, name); }, [&] { return db.CreateDocument(doc, &doc); },
        [&] { return db.CreateEncryptedNote(note, QDENCRYPTOPTION_0, &note); },
        [&] { return db.CreateEncryptedNote(note, text, &note); },
        [&] { return db.CreateEncryptedNote(note, name, &note); }, [&] { return db.DeleteNote(&note); },
        [&] { return db.DeleteNote((DWORD)1); }, [&] { return db.DeleteNotes(notes); },
        [&] { return db.DeleteDocument(&doc); }, [&] { return db.DeleteAgent(name); },
        [&] { return db.GetNotes(&notes); }, [&] { return db.GetDocuments(&docs); },
        [&] { return db.GetModifiedNotes(when, &notes, 1, nullptr); },
        [&] { return db.UpdateUnreadList(&notes); }, [&] { return db.SetUnreadList(&notes, nullptr, name, 0); },
        [&] { return db.SetUnreadList(&notes, nullptr, 0); }, [&] { return db.GetUnreadList(&notes, name, 0); },
        [&] { return db.GetUnreadList(&notes, 0); }, [&] { return db.Search(formula, &notes); },
        [&] { return db.CreateFTIndex(0, QDString(), nullptr); }, [&] { return db.UpdateFTIndex(nullptr); },
        [&] { return db.DeleteFTIndex(); }, [&] { return db.GetLastFTIndexed(&when); },
        [&] { return db.FTSearch(name, &notes); }, [&] { return db.GetIcon(&note); },
        [&] { return db.CreateIcon(&note); }, [&] { return db.CreateIcon(note, &note); },
        [&] { return db.GetAboutDatabaseDocument(&doc); }, [&] { return db.CreateAboutDatabaseDocument(&doc); },
        [&] { return db.CreateAboutDatabaseDocument(doc, &doc); }, [&] { return db.GetUsingDatabaseDocument(&doc); },
        [&] { return db.CreateUsingDatabaseDocument(&doc); }, [&] { return db.CreateUsingDatabaseDocument(doc, &doc); },
        [&] { return db.GetFormXYZ(name, &form); }, [&] { return db.GetSubform(name, &subform); },
        [&] { return db.GetSharedField(name, &field); }, [&] { return db.GetDefaultForm(&form); },
        [&] { return db.GetDefaultViewFolder(&view); }, [&] { return db.GetViewFolders(&notes); },
        [&] { return db.GetViews(&notes); }, [&] { return db.GetFolders(&notes); },
        [&] { return db.GetForms(&notes); }, [&] { return db.GetSubforms(&notes); },
        [&] { return db.GetSharedFields(&notes); }, [&] { return db.GetAgents(&notes); },
        [&] { return db.GetAgent(name, &agent); }, [&] { return db.CreateForm(name, &form); },
        [&] { return db.CreateForm(form, &form); }, [&] { return db.CreateSubform(name, &subform); },
        [&] { return db.CreateSubform(subform, &subform); },
        [&] { return db.CreateSharedField(QDFormField(), &field); },
        [&] { return db.CreateSharedField(field, &field); }, [&] { return db.CreateAgent(name, 0, &agent); },
        [&] { return db.CreateAgent(agent, &agent); }, [&] { return db.DeleteFormXYZ(&form); },
        [&] { return db.DeleteFormXYZ(name); }, [&] { return db.DeleteSubform(&subform); },
        [&] { return db.DeleteSubform(name); }, [&] { return db.DeleteSharedField(&field); },
        [&] { return db.DeleteSharedField(name); }, [&] { return db.DeleteAgent(&agent); },
        [&] { return db.GetViewFolder(name, &view); }, [&] { return db.CreateView(name, &view); },
        [&] { return db.CreateView(name, QDVFSHARINGOPTION_SHARED, view, &view); },
        [&] { return db.CreateFolder(name, &view); }, [&] { return db.CreateViewFolder(name, view, &view); },
        [&] { return db.MoveFolder(view, view); }, [&] { return db.MoveFolder(name, name); },
        [&] { return db.DeleteViewFolder(&view); }, [&] { return db.DeleteViewFolder(name); },
    };
    const std::function<void()> valueOps[] = {
        [&] { db.GetType(); }, [&] { db.GetTitle(); }, [&] { db.GetTemplateName(); }, [&] { db.GetSize(); },
        [&] { db.GetServer(); }, [&] { db.GetFilename(); }, [&] { db.GetFilepath(); }, [&] { db.GetPort(); },
        [&] { db.GetOwnerName(); }, [&] { db.IsRemote(); }, [&] { db.GetPercentageUsed(); },
        [&] { db.GetLastModified(); }, [&] { db.GetCreated(); }, [&] { db.GetDatabaseID(); },
        [&] { db.GetReplicaID(); }, [&] { db.GetReplicationPriority(); }, [&] { db.GetHideDesign(); },
        [&] { db.GetDatabaseCatalogCategories(); }, [&] { db.GetDatabaseOpenFlags(); },
        [&] { db.GetDatabaseHandle(TRUE); }, [&] { db.IsFTIndexed(); }, [&] { db.FormExists(name); },
        [&] { db.SubformExists(name); }, [&] { db.SharedFieldExists(name); }, [&] { db.ViewFolderExists(name); },
        [&] { db.AgentExists(name); },
    };
    for (int throwing = 0; throwing < 2; ++throwing) {
        qdtest::ThrowAllErrors setting(throwing);
        int i = 0;
        for (const auto& op : statusOps) {
            SCOPED_TRACE(i++);
            if (throwing) {
                EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { op(); }));
            } else {
                EXPECT_EQ(QDERR_NO_BODY, op());
            }
        }
        for (const auto& op : valueOps) {
            SCOPED_TRACE(i++);
            EXPECT_EQ(QDERR_NO_BODY, Thrown(op));
        }
    }
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(QDWARN_NOT_OPEN, db.Close());
}

}  // namespace
