/*
 * Checks the ID table calls from two sides: the ids PcIdTableScan hands out, and the ids decoded
 * straight from the table's locked memory. Make builds a table, Scan and ReadMemory read it back,
 * and the tests compare both with what went in. The memory holds a header followed by runs of
 * evenly spaced ids; once the header's IDTABLE_SCAN flag is set, the ids are had through the scan
 * alone. Within the second and third test each step builds on the table state left by the one
 * before, so their order matters.
 */
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "pellum.h"

namespace {

struct Layout {
    IDTABLE header;
    // Stays empty when the header has IDTABLE_SCAN set, so look at the flag before comparing.
    std::vector<NOTEID> ids;  // read from the runs
};

/* Reads the table's memory as a caller holding the lock does. */
Layout ReadMemory(IDTABLEHANDLE table)
{
    Layout layout{};
    const void* cursor = PcMemLock(table);
    // Each read moves the cursor on, so the header, then each run's byte and DWORD, must be read
    // in exactly this order.
    PcOdsRead(&cursor, ODS_IDTABLE, &layout.header, 1);
    if (!(layout.header.Flags & IDTABLE_SCAN)) {
        for (WORD run = 0; run < layout.header.Runs; ++run) {
            BYTE n = 0;
            DWORD first = 0;
            PcOdsRead(&cursor, ODS_BYTE, &n, 1);
            PcOdsRead(&cursor, ODS_DWORD, &first, 1);
            // The byte holds the run's length less one: n = 2, first = 20 and Step = 4 give 20,
            // 24, 28. k is a DWORD because a BYTE could never pass n = 255, and the loop would not
            // end.
            for (DWORD k = 0; k <= n; ++k)
                layout.ids.push_back(first + k * layout.header.Step);
        }
    }
    PcMemUnlock(table);
    return layout;
}

std::vector<NOTEID> Scan(IDTABLEHANDLE table)
{
    std::vector<NOTEID> ids;
    NOTEID id = 0;
    for (BOOL more = PcIdTableScan(table, TRUE, &id); more; more = PcIdTableScan(table, FALSE, &id))
        ids.push_back(id);
    return ids;
}

IDTABLEHANDLE Make(const std::vector<NOTEID>& ids)
{
    IDTABLEHANDLE table = NULLHANDLE;
    // EXPECT and not ASSERT, since a failing ASSERT returns without a value, which a function with
    // a result cannot do.
    EXPECT_EQ(PcIdTableCreate(4, &table), NOERROR);
    for (NOTEID id : ids)
        EXPECT_EQ(PcIdTableInsert(table, id, nullptr), NOERROR);
    return table;
}

}  // namespace

TEST(IdTableTest, MemoryRunsAndScanAgreeInAscendingOrder)
{
    struct Case {
        const char* what;
        std::vector<NOTEID> ids;
        DWORD step;
        WORD runs;
    };
    std::vector<NOTEID> long_run;
    // 600 ids without a gap: runs of 256, 256 and 88, hence the three expected below.
    for (NOTEID id = 4; id <= 4 * 600; id += 4)
        long_run.push_back(id);
    // A run ends where the next id is not one step on: 4 8, then 20 24 28, then 100 makes three.
    // Odd ids bring the step down to 1, so 3 4 5 and 9 make two. In the fifth case the late 12
    // closes the gap between 8 and 16, leaving 4 to 16 and 24 28.
    const Case cases[] = {
        {"empty", {}, 4, 0},
        {"one run", {12, 4, 8}, 4, 1},
        {"gaps", {4, 8, 20, 24, 28, 100}, 4, 3},
        {"odd ids", {3, 4, 5, 9}, 1, 2},
        {"ascending, then one below", {4, 8, 16, 24, 28, 12}, 4, 2},
        {"runs of at most 256", long_run, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IDTABLEHANDLE table = Make(c.ids);
        std::set<NOTEID> sorted(c.ids.begin(), c.ids.end());
        std::vector<NOTEID> expected(sorted.begin(), sorted.end());
        EXPECT_EQ(IDEntries(table), expected.size());
        EXPECT_EQ(Scan(table), expected);
        Layout layout = ReadMemory(table);
        EXPECT_EQ(layout.header.Flags & IDTABLE_SCAN, 0);
        EXPECT_EQ(layout.header.Step, c.step);
        EXPECT_EQ(layout.header.Runs, c.runs);
        EXPECT_EQ(layout.header.Count, expected.size());
        EXPECT_EQ(layout.ids, expected);
        // A lower bound only: the block may have room for more runs than it holds.
        EXPECT_GE(PcMemSize(table), ODSLength(ODS_IDTABLE) + c.runs * IDTABLE_RUN_SIZE);
        EXPECT_EQ(PcIdTableDestroy(table), NOERROR);
    }
}

TEST(IdTableTest, InsertDeleteContainsAndSetOperations)
{
    IDTABLEHANDLE a = Make({4, 8, 12, 16});
    BOOL changed = FALSE;
    // Inserting an id already there, or deleting an absent one, is no error; only the changed flag
    // tells the difference.
    EXPECT_EQ(PcIdTableInsert(a, 8, &changed), NOERROR);
    EXPECT_FALSE(changed);
    EXPECT_EQ(PcIdTableDelete(a, 12, &changed), NOERROR);
    EXPECT_TRUE(changed);
    EXPECT_EQ(PcIdTableDelete(a, 12, &changed), NOERROR);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(PcIdTableContains(a, 16));
    EXPECT_FALSE(PcIdTableContains(a, 12));

    IDTABLEHANDLE b = Make({16, 20});
    ASSERT_EQ(PcIdTableInsertAll(a, b), NOERROR);
    EXPECT_EQ(Scan(a), (std::vector<NOTEID>{4, 8, 16, 20}));
    EXPECT_EQ(Scan(b), (std::vector<NOTEID>{16, 20})) << "the other table is left alone";
    IDTABLEHANDLE both = NULLHANDLE;
    ASSERT_EQ(PcIdTableIntersect(a, b, &both), NOERROR);
    EXPECT_EQ(Scan(both), (std::vector<NOTEID>{16, 20}));
    ASSERT_EQ(PcIdTableDeleteAll(a, b), NOERROR);
    EXPECT_EQ(Scan(a), (std::vector<NOTEID>{4, 8}));
    IDTABLEHANDLE copy = NULLHANDLE;
    ASSERT_EQ(PcIdTableCopy(a, &copy), NOERROR);
    ASSERT_EQ(PcIdTableClear(a), NOERROR);
    EXPECT_EQ(IDEntries(a), 0u);
    EXPECT_EQ(Scan(copy), (std::vector<NOTEID>{4, 8}));
    NOTEID id;
    EXPECT_FALSE(PcIdTableScan(a, TRUE, &id));

    for (IDTABLEHANDLE t : {a, b, both, copy})
        EXPECT_EQ(PcIdTableDestroy(t), NOERROR);
    EXPECT_EQ(PcIdTableDestroy(a), ERR_IDTABLE_INVALID_HANDLE);
    EXPECT_EQ(IDEntries(a), 0u);
    EXPECT_EQ(PcIdTableInsert(a, 4, nullptr), ERR_IDTABLE_INVALID_HANDLE);
    // Starts as something other than NULLHANDLE, so that the reset by the failed call shows.
    IDTABLEHANDLE bad = 1;
    EXPECT_EQ(PcIdTableCreate(2, &bad), ERR_IDTABLE_ID_SIZE);
    EXPECT_EQ(bad, NULLHANDLE);
    MEMHANDLE plain;
    ASSERT_EQ(PcMemAlloc(0, 64, &plain), NOERROR);
    EXPECT_EQ(IDEntries(plain), 0u) << "a memory block is no ID table";
    EXPECT_EQ(PcIdTableInsert(plain, 4, nullptr), ERR_IDTABLE_INVALID_HANDLE);
    PcMemFree(plain);
}

TEST(IdTableTest, TheAddressHoldsWhileUnchangedAndScanModeTakesOverWhenRunsDoNotFit)
{
    IDTABLEHANDLE table = Make({4, 8, 40});
    void* first = PcMemLock(table);
    PcMemUnlock(table);
    EXPECT_TRUE(PcIdTableContains(table, 8));
    EXPECT_EQ(IDEntries(table), 3u);
    NOTEID id;
    PcIdTableScan(table, TRUE, &id);
    // This lock stays held through the inserts below, which is what keeps the block from growing.
    EXPECT_EQ(PcMemLock(table), first) << "reading moves nothing";
    // Changes while the caller holds the lock never move the block; once it is full the header
    // turns to scan mode.
    std::vector<NOTEID> expected = {4, 8, 40};
    // These ids lie 20 apart, so none extends a run and each needs one of its own.
    for (NOTEID id = 100; id <= 200; id += 20) {
        EXPECT_EQ(PcIdTableInsert(table, id, nullptr), NOERROR);
        expected.push_back(id);
    }
    EXPECT_EQ(PcMemLock(table), first);
    PcMemUnlock(table);
    PcMemUnlock(table);
    // Unlocking alone does not bring the runs back; the next insert made without a lock does.
    Layout locked = ReadMemory(table);
    EXPECT_TRUE(locked.header.Flags & IDTABLE_SCAN);
    EXPECT_EQ(locked.header.Count, expected.size());
    EXPECT_EQ(Scan(table), expected);
    EXPECT_EQ(PcIdTableInsert(table, 2, nullptr), NOERROR);
    expected.insert(expected.begin(), 2);
    Layout unlocked = ReadMemory(table);
    EXPECT_FALSE(unlocked.header.Flags & IDTABLE_SCAN) << "unlocked, runs again";
    EXPECT_EQ(unlocked.ids, expected);
    EXPECT_EQ(PcMemLockCount(table), 0);
    PcMemLock(table);
    EXPECT_NE(PcIdTableDestroy(table), NOERROR) << "a locked table stays";
    PcMemUnlock(table);
    // More runs than one block holds: every id still there through the scan.
    for (NOTEID n = 0; n < 14000; ++n)
        ASSERT_EQ(PcIdTableInsert(table, 1000 + n * 8, nullptr), NOERROR);
    // 14,000 ids lying 8 apart share no run, and at five bytes a run they would take 70,000 bytes.
    // The ten ids from before are all below 1000, so none is counted twice and Count is 14,010.
    Layout big = ReadMemory(table);
    EXPECT_TRUE(big.header.Flags & IDTABLE_SCAN);
    EXPECT_EQ(big.header.Count, 14000u + expected.size());
    EXPECT_EQ(Scan(table).size(), 14000u + expected.size());
    EXPECT_EQ(PcIdTableDelete(table, 1000, nullptr), NOERROR);
    EXPECT_EQ(ReadMemory(table).header.Count, 13999u + expected.size());
    EXPECT_EQ(PcIdTableDestroy(table), NOERROR);
}
