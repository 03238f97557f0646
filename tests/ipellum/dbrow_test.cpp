/*
 * The database's own row takes the modification stamps of a transaction in the same update as
 * its count of commits: what a transaction touched shows after it commits, what a rolled-back part
 * of it touched does not, and a touch outside a transaction writes the row at once.
 */
#include <functional>
#include <string>

#include "database.h"
#include "sqlite.h"
#include "storage_fixture.h"

using qdtest::StorageTest;

namespace {

// The members stand in the order of the columns that Read selects, since Read fills them by
// position. A new stamp has to be added at the same place in both.
struct Stamps {
    long long data = 0, design = 0, commits = 0;
};

// Reads the row afresh through the connection the transactions use. If the query gives no row, the
// result is all zeros rather than a failure.
Stamps Read(ipellum::Connection& sql)
{
    ipellum::Statement get(sql, "SELECT data_modified, design_modified, commits FROM database_info");
    Stamps stamps;
    if (get.Step())
        stamps = {get.Int(0), get.Int(1), get.Int(2)};
    return stamps;
}

}  // namespace

class DatabaseRowTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        handle = Create("row.vdx");
        // A fatal failure here keeps the test body from running, so db is not used without a
        // database behind it; TearDown still runs.
        ASSERT_NE(handle, NULLHANDLE);
        db = ipellum::FindDatabase(handle);
        before = Read(db->sql);
        // Above both stamps, so a touch at this time has to win over either. With data 5000 and
        // design 7000 it becomes 8000.
        later = std::max(before.data, before.design) + 1000;
    }
    void TearDown() override
    {
        PcDbClose(handle);
        StorageTest::TearDown();
    }

    DBHANDLE handle = NULLHANDLE;
    ipellum::Database* db = nullptr;
    Stamps before;
    long long later = 0;
};

TEST_F(DatabaseRowTest, TouchesShowAfterTheCommitAndNotAfterARollback)
{
    using ipellum::Transaction;
    struct Case {
        const char* what;
        // The lambdas return nothing because ASSERT_EQ needs a void function. A failed assertion
        // leaves just the lambda, and the loop still compares the row afterwards.
        std::function<void(ipellum::Database&, long long)> run;
        bool data, design;  // which stamp ends at `later`
        int commits;        // counted commits
    };
    const Case cases[] = {
        {"data in a committed transaction",
         [](ipellum::Database& db, long long at) {
             Transaction t(db.sql);
             ASSERT_EQ(ipellum::TouchDatabase(db, false, at), NOERROR);
             ASSERT_EQ(t.Commit(), NOERROR);
         },
         true, false, 1},
        {"both, the highest stamp kept",
         [](ipellum::Database& db, long long at) {
             Transaction t(db.sql);
             ASSERT_EQ(ipellum::TouchDatabase(db, true, at), NOERROR);
             // Lower than the touch before it but still above the stored stamp, which is at most
             // at - 1000. Were the last touch kept instead of the highest, design would end at at
             // - 500.
             ASSERT_EQ(ipellum::TouchDatabase(db, true, at - 500), NOERROR);
             ASSERT_EQ(ipellum::TouchDatabase(db, false, at), NOERROR);
             ASSERT_EQ(t.Commit(), NOERROR);
         },
         true, true, 1},
        {"a transaction rolled back",
         [](ipellum::Database& db, long long at) {
             // The scope ends without Commit, which rolls the transaction back: neither the stamp
             // nor the count of commits may move.
             Transaction t(db.sql);
             ASSERT_EQ(ipellum::TouchDatabase(db, false, at), NOERROR);
         },
         false, false, 0},
        {"a nested part rolled back, the rest committed",
         [](ipellum::Database& db, long long at) {
             Transaction t(db.sql);
             ASSERT_EQ(ipellum::TouchDatabase(db, true, at), NOERROR);
             {
                 // The data touch is lost with the inner part, while the design touch made before
                 // it in the outer transaction survives.
                 Transaction inner(db.sql);
                 ASSERT_EQ(ipellum::TouchDatabase(db, false, at), NOERROR);
             }
             ASSERT_EQ(t.Commit(), NOERROR);
         },
         false, true, 1},
        {"a nested part committed",
         [](ipellum::Database& db, long long at) {
             Transaction t(db.sql);
             {
                 Transaction inner(db.sql);
                 ASSERT_EQ(ipellum::TouchDatabase(db, false, at), NOERROR);
                 // The inner commit hands its touch to the outer transaction and is not counted
                 // itself, so the case expects one commit, not two.
                 ASSERT_EQ(inner.Commit(), NOERROR);
             }
             ASSERT_EQ(t.Commit(), NOERROR);
         },
         true, false, 1},
        {"a data stamp older than the row's, the design left alone",
         [](ipellum::Database& db, long long) {
             Transaction t(db.sql);
             ASSERT_EQ(ipellum::TouchDatabase(db, false, 1), NOERROR);
             ASSERT_EQ(t.Commit(), NOERROR);
         },
         false, false, 1},
        {"both older than the row's",
         [](ipellum::Database& db, long long) {
             Transaction t(db.sql);
             ASSERT_EQ(ipellum::TouchDatabase(db, true, 1), NOERROR);
             ASSERT_EQ(ipellum::TouchDatabase(db, false, 1), NOERROR);
             ASSERT_EQ(t.Commit(), NOERROR);
         },
         false, false, 1},
        {"the design alone",
         [](ipellum::Database& db, long long at) {
             Transaction t(db.sql);
             ASSERT_EQ(ipellum::TouchDatabase(db, true, at), NOERROR);
             ASSERT_EQ(t.Commit(), NOERROR);
         },
         false, true, 1},
        {"nothing touched",
         [](ipellum::Database& db, long long) {
             // A commit with no touch is still counted.
             Transaction t(db.sql);
             ASSERT_EQ(t.Commit(), NOERROR);
         },
         false, false, 1},
        {"outside a transaction", [](ipellum::Database& db, long long at) { ASSERT_EQ(ipellum::TouchDatabase(db, false, at), NOERROR); },
         true, false, 0},
        {"after the commit, before the transaction ends",
         [](ipellum::Database& db, long long at) {
             Transaction t(db.sql);
             ASSERT_EQ(t.Commit(), NOERROR);
             // The commit has already taken its stamps, so this touch has to reach the row by
             // itself, without a second counted commit.
             ASSERT_EQ(ipellum::TouchDatabase(db, true, at), NOERROR);
         },
         false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one database, so each is measured against what the one before it left.
        Stamps start = Read(db->sql);
        c.run(*db, later);
        Stamps end = Read(db->sql);
        EXPECT_EQ(end.data, c.data ? later : start.data);
        EXPECT_EQ(end.design, c.design ? later : start.design);
        EXPECT_EQ(end.commits, start.commits + c.commits);
        // Keeps the next stamp above those just written. Without it a later case could pass on a
        // value stored earlier.
        later += 1000;
    }
}

/* Note ids taken in a transaction wait for its commit too: each one is new, a rolled-back part
 * gives its ids back, and the row holds the next one after the commit. */
TEST_F(DatabaseRowTest, NoteIdsTakenInATransactionAreStoredAtItsCommit)
{
    auto stored = [&] {
        ipellum::Statement get(db->sql, "SELECT next_note_id FROM database_info");
        return get.Step() ? get.Int(0) : -1;
    };
    long long first = stored();
    {
        ipellum::Transaction t(db->sql);
        // All three start from the stored id. With 10 stored and a step of 4, a stays 10, b
        // becomes 14 and is given back, and c becomes 14 again.
        long long a = first, b = first, c = first;
        ASSERT_TRUE(db->sql.DeferNoteId(&a, 4));
        {
            ipellum::Transaction inner(db->sql);
            ASSERT_TRUE(db->sql.DeferNoteId(&b, 4));
            EXPECT_EQ(b, first + 4);
        }  // rolled back: its id is free again
        ASSERT_TRUE(db->sql.DeferNoteId(&c, 4));
        EXPECT_EQ(a, first);
        EXPECT_EQ(c, first + 4);
        // Read on the connection that holds the transaction, so even there the row has not changed
        // yet.
        EXPECT_EQ(stored(), first) << "written at the commit, not before";
        ASSERT_EQ(t.Commit(), NOERROR);
    }
    // Two ids were kept, a and c, each moving the next id on by 4. The rolled-back b adds nothing.
    EXPECT_EQ(stored(), first + 8);
    long long outside = stored();
    EXPECT_FALSE(db->sql.DeferNoteId(&outside, 4)) << "outside a transaction the caller writes the row";
}
