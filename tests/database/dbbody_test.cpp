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

#include "dbfixture.h"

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
    EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { db.Open(); }));
    EXPECT_EQ(QDWARN_NOT_OPEN, db.Close());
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
    EXPECT_NE(0u, Thrown([&] { db.Open(0); }));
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
