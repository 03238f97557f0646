/*
 * How long commits wait for the disk. A connection keeps the level its last transaction set, so
 * that a run of delayed commits switches nothing; these tests watch the disk syncs themselves
 * (through the tests' file layer under SQLite, which counts them) to show that every write that is not a
 * delayed commit still reaches the disk before it returns, whatever ran before it.
 */
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "database.h"
#include "faultfiles.h"
#include "objects.h"
#include "sqlite.h"
#include "storage_fixture.h"

using qdtest::StorageTest;

namespace {

/* The syncs the disk saw, counted by the tests' file layer. */
struct SyncCounts {
    std::atomic<int>& log = qdtest::FaultFiles::LogSyncs();
    std::atomic<int>& file = qdtest::FaultFiles::FileSyncs();
};
SyncCounts syncs;

/* Counts the level switches a connection runs. */
int TraceSwitches(unsigned, void* context, void*, void* sql)
{
    if (std::strstr(static_cast<const char*>(sql), "PRAGMA synchronous"))
        ++*static_cast<int*>(context);
    return 0;
}

STATUS SaveNote(DBHANDLE db, WORD flags)
{
    NOTEHANDLE note;
    if (STATUS status = PcNoteCreate(db, &note))
        return status;
    STATUS status = PcItemSetText(note, "Subject", "saved", 5);
    if (!status)
        status = PcNoteUpdate(note, flags);
    PcNoteClose(note);
    return status;
}

/* The level SQLite itself holds (asked past the engine, which might otherwise set it first). */
long long Level(ipellum::Connection& sql)
{
    sqlite3_stmt* get = nullptr;
    long long level = -1;
    if (sqlite3_prepare_v2(sql.handle(), "PRAGMA synchronous", -1, &get, nullptr) == SQLITE_OK &&
        sqlite3_step(get) == SQLITE_ROW)
        level = sqlite3_column_int64(get, 0);
    sqlite3_finalize(get);
    return level;
}

}  // namespace

class CommitSyncTest : public StorageTest {
protected:
    void SetUp() override
    {
        qdtest::FaultFiles::Install();
        StorageTest::SetUp();
        db = Create("sync.vdx");
        ASSERT_NE(db, NULLHANDLE);
        sql = &ipellum::FindDatabase(db)->sql;
        ASSERT_EQ(sql->Exec("CREATE TABLE t (x)"), NOERROR);
        sqlite3_trace_v2(sql->handle(), SQLITE_TRACE_STMT, TraceSwitches, &switches);
    }
    void TearDown() override
    {
        sqlite3_trace_v2(sql->handle(), 0, nullptr, nullptr);
        PcDbClose(db);
        StorageTest::TearDown();
    }

    STATUS Commit(bool durable)
    {
        ipellum::Transaction transaction(*sql, durable);
        ipellum::Statement insert(*sql, "INSERT INTO t VALUES (1)");
        if (STATUS status = insert.Run())
            return status;
        return transaction.Commit();
    }

    /* Delayed commits, then nothing counted yet. */
    void DelayedCommits(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(Commit(false), NOERROR);
        syncs.log = 0;
        syncs.file = 0;
        switches = 0;
    }

    DBHANDLE db = NULLHANDLE;
    ipellum::Connection* sql = nullptr;
    int switches = 0;
};

TEST_F(CommitSyncTest, CommitsOfOneKindInARowSwitchNothingAndOnlyDurableOnesSync)
{
    ASSERT_EQ(Commit(true), NOERROR);
    switches = 0;
    syncs.log = 0;
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(Commit(true), NOERROR);
    EXPECT_EQ(switches, 0);
    EXPECT_GE(syncs.log.load(), 5);

    ASSERT_EQ(Commit(false), NOERROR);
    EXPECT_EQ(switches, 1);  // lowered once, and left there
    switches = 0;
    syncs.log = 0;
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(Commit(false), NOERROR);
    EXPECT_EQ(switches, 0);
    EXPECT_EQ(syncs.log.load(), 0) << "delayed commits waited for the disk";
    EXPECT_EQ(Level(*sql), 1);
}

/* After delayed commits every other kind of write reaches the disk before it returns. */
TEST_F(CommitSyncTest, EveryWriteButADelayedCommitSyncsAfterDelayedCommits)
{
    struct Case {
        const char* what;
        std::function<STATUS(ipellum::Connection&)> write;
    };
    const Case cases[] = {
        {"durable transaction", [&](ipellum::Connection&) { return Commit(true); }},
        {"statement outside a transaction",
         [](ipellum::Connection& c) { return ipellum::Statement(c, "INSERT INTO t VALUES (2)").Run(); }},
        {"returning statement outside a transaction",
         [](ipellum::Connection& c) {
             ipellum::Statement bump(c, "UPDATE t SET x = x + 1 RETURNING x");
             while (bump.Step()) {
             }
             return bump.status();
         }},
        {"engine SQL outside a transaction", [](ipellum::Connection& c) { return c.Exec("INSERT INTO t VALUES (3)"); }},
        {"compaction", [](ipellum::Connection& c) { return c.Exec("VACUUM"); }},
        {"write in a read snapshot",
         [](ipellum::Connection& c) {
             ipellum::ReadTransaction snapshot(c);
             return ipellum::Statement(c, "INSERT INTO t VALUES (4)").Run();
         }},
        {"write under a lock taken without waiting",
         [](ipellum::Connection& c) {
             bool taken = false;
             if (STATUS status = c.TryBeginImmediate(&taken))
                 return status;
             STATUS status = ipellum::Statement(c, "INSERT INTO t VALUES (5)").Run();
             return status ? status : c.Exec("COMMIT");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DelayedCommits(3);
        ASSERT_EQ(c.write(*sql), NOERROR);
        EXPECT_GE(syncs.log + syncs.file, 1) << "the write did not reach the disk";
        EXPECT_EQ(Level(*sql), 2);
    }
}

TEST_F(CommitSyncTest, ABlobWrittenOutsideATransactionSyncsAfterDelayedCommits)
{
    DWORD id = 0;
    ASSERT_EQ(PcDbObjectAlloc(db, 100, 0, 0, &id), NOERROR);
    DelayedCommits(2);
    {
        ipellum::ObjectBytes object(*ipellum::FindDatabase(db), id, true);
        ASSERT_EQ(object.status(), NOERROR);
        const char bytes[] = "written by a handle of its own";
        ASSERT_EQ(object.Write(bytes, sizeof bytes, 0), NOERROR);
        ASSERT_EQ(object.Finish(), NOERROR);
    }
    EXPECT_GE(syncs.log.load(), 1);
}

/* Through the platform calls: a durable save after delayed ones reaches the disk, and the commit
 * record, written only once a commit is there, counts every commit made so far. */
TEST_F(CommitSyncTest, ADurableSaveAfterDelayedSavesReachesTheDiskAndIsRecorded)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(SaveNote(db, UPDATE_NOCOMMIT), NOERROR);
    EXPECT_EQ(Level(*sql), 1);
    syncs.log = 0;
    ASSERT_EQ(SaveNote(db, 0), NOERROR);
    EXPECT_GE(syncs.log.load(), 1);
    EXPECT_EQ(Level(*sql), 2);

    long long id = 0, recorded = 0;
    ASSERT_TRUE(ipellum::ReadCommitRecord(File("sync.vdx-commits").string(), &id, &recorded));
    ipellum::Statement count(*sql, "SELECT commits, created FROM database_info");
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(recorded, count.Int(0));
    EXPECT_EQ(id, count.Int(1));
}
