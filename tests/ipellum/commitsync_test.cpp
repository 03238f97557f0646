/*
 * How long commits wait for the disk. A connection keeps the level its last transaction set, so
 * that a run of delayed commits switches nothing; these tests watch the disk syncs themselves
 * (through a file layer under SQLite that counts them) to show that every write that is not a
 * delayed commit still reaches the disk before it returns, whatever ran before it.
 */
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "database.h"
#include "note.h"
#include "sqlite.h"
#include "storage_fixture.h"

using qdtest::StorageTest;

namespace {

/* A file layer over SQLite's own that counts the syncs of log files and of database files. */
struct SyncCounts {
    std::atomic<int> log{0};
    std::atomic<int> file{0};
};
SyncCounts syncs;

struct CountingFile {
    sqlite3_file base;
    bool log;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_vfs* lower = nullptr;
sqlite3_vfs counting;
sqlite3_io_methods methods;

sqlite3_file* Real(sqlite3_file* file)
{
    return reinterpret_cast<CountingFile*>(file)->real();
}

int Sync(sqlite3_file* file, int flags)
{
    (reinterpret_cast<CountingFile*>(file)->log ? syncs.log : syncs.file)++;
    return Real(file)->pMethods->xSync(Real(file), flags);
}

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    CountingFile* counted = reinterpret_cast<CountingFile*>(file);
    counted->base.pMethods = nullptr;
    counted->log = (flags & SQLITE_OPEN_WAL) != 0;
    int code = lower->xOpen(lower, name, counted->real(), flags, outFlags);
    if (counted->real()->pMethods) {
        const sqlite3_io_methods* below = counted->real()->pMethods;
        methods.iVersion = below->iVersion;
        counted->base.pMethods = &methods;
    }
    return code;
}

void InstallCountingFiles()
{
    if (lower)
        return;
    lower = sqlite3_vfs_find(nullptr);
    counting = *lower;
    counting.zName = "counting";
    counting.szOsFile = (int)sizeof(CountingFile) + lower->szOsFile;
    counting.xOpen = Open;
    counting.pNext = nullptr;
    // Everything but the sync goes straight to the file below.
    methods.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
    methods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), b, n, o); };
    methods.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
        return Real(f)->pMethods->xWrite(Real(f), b, n, o);
    };
    methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) { return Real(f)->pMethods->xTruncate(Real(f), s); };
    methods.xSync = Sync;
    methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) { return Real(f)->pMethods->xFileSize(Real(f), s); };
    methods.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
    methods.xUnlock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
    methods.xCheckReservedLock = [](sqlite3_file* f, int* r) { return Real(f)->pMethods->xCheckReservedLock(Real(f), r); };
    methods.xFileControl = [](sqlite3_file* f, int op, void* a) { return Real(f)->pMethods->xFileControl(Real(f), op, a); };
    methods.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
    methods.xDeviceCharacteristics = [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); };
    methods.xShmMap = [](sqlite3_file* f, int p, int s, int e, void volatile** m) {
        return Real(f)->pMethods->xShmMap(Real(f), p, s, e, m);
    };
    methods.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return Real(f)->pMethods->xShmLock(Real(f), o, n, fl); };
    methods.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
    methods.xShmUnmap = [](sqlite3_file* f, int d) { return Real(f)->pMethods->xShmUnmap(Real(f), d); };
    methods.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return Real(f)->pMethods->xFetch(Real(f), o, n, p); };
    methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); };
    sqlite3_vfs_register(&counting, 1);  // the default from now on: the engine opens through it
}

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
        InstallCountingFiles();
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
