/*
 * The engine's assertions of its own invariants, in a build that checks them (Debug, sanitizers):
 * a broken one names its file, line and expression and ends the process, and those of storage stop
 * what would otherwise end another transaction's savepoint or reset a statement still being read,
 * on a real database file.
 */
#include <gtest/gtest.h>

#include <memory>

#include "database.h"
#include "invariants.h"
#include "sqlite.h"
#include "storage_fixture.h"

namespace {

#if IPELLUM_ASSERTS
constexpr bool kChecked = true;
#else
constexpr bool kChecked = false;
#endif

class EngineInvariantsTest : public qdtest::StorageTest {
protected:
    void SetUp() override
    {
        if (!kChecked)
            GTEST_SKIP() << "this build does not check the engine's invariants";
        // The engine may have threads of its own: the child process runs the test anew.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        StorageTest::SetUp();
        started = true;
        db = Create("invariants.vdx");
        ASSERT_NE(db, NULLHANDLE);
        sql = &ipellum::FindDatabase(db)->sql;
        ASSERT_EQ(sql->Exec("CREATE TABLE t (x); INSERT INTO t VALUES (1), (2)"), NOERROR);
    }
    void TearDown() override
    {
        if (db)
            PcDbClose(db);
        if (started)
            StorageTest::TearDown();
    }

    bool started = false;
    DBHANDLE db = NULLHANDLE;
    ipellum::Connection* sql = nullptr;
};

TEST_F(EngineInvariantsTest, ABrokenOneNamesWhereAndWhatAndAborts)
{
    EXPECT_DEATH(ENGINE_ASSERT(1 + 1 == 3), "invariants_test\\.cpp:[0-9]+: engine invariant broken: 1 \\+ 1 == 3");
    int evaluated = 0;
    ENGINE_ASSERT(++evaluated == 1);
    EXPECT_EQ(evaluated, 1) << "a condition that holds is evaluated once, and nothing happens";
}

/* Savepoints share one name: the outer transaction ended while a nested one is open would roll
 * back or release the nested one's savepoint in its place. */
TEST_F(EngineInvariantsTest, ATransactionEndsOnlyAfterThoseNestedInIt)
{
    EXPECT_DEATH(
        {
            auto outer = std::make_unique<ipellum::Transaction>(*sql);
            ipellum::Transaction inner(*sql);
            outer.reset();
        },
        "engine invariant broken: connection.transactions == depth");
    EXPECT_DEATH(
        {
            ipellum::Transaction outer(*sql);
            ipellum::Transaction inner(*sql);
            (void)outer.Commit();
        },
        "engine invariant broken: connection.transactions == depth");

    // In order, both commit and the row is there.
    {
        ipellum::Transaction outer(*sql);
        {
            ipellum::Transaction inner(*sql);
            ASSERT_EQ(ipellum::Statement(*sql, "INSERT INTO t VALUES (3)").Run(), NOERROR);
            ASSERT_EQ(inner.Commit(), NOERROR);
        }
        ASSERT_EQ(outer.Commit(), NOERROR);
    }
    ipellum::Statement count(*sql, "SELECT count(*) FROM t");
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(count.Int(0), 3);
}

/* A connection keeps one prepared statement per text: a second Statement of the text while the
 * first is still on a row would reset the first under its reader. */
TEST_F(EngineInvariantsTest, AStatementIsTakenAgainOnlyOnceReset)
{
    const char* text = "SELECT x FROM t ORDER BY x";
    EXPECT_DEATH(
        {
            ipellum::Statement first(*sql, text);
            (void)first.Step();
            ipellum::Statement second(*sql, text);
        },
        "engine invariant broken: !statement \\|\\| !sqlite3_stmt_busy\\(statement\\)");

    // One after another, each reads from the start.
    for (int round = 0; round < 2; ++round) {
        ipellum::Statement get(*sql, text);
        ASSERT_TRUE(get.Step());
        EXPECT_EQ(get.Int(0), 1);
    }
}

}  // namespace
