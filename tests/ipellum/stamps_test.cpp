/*
 * stamps_test.cpp: the time stamps the engine gives changes follow the clock: a burst of saves and
 * deletions leaves no stamp of a note, of its database or of a new database ahead of it, and
 * database ids, the creation times of the files, stay unique across the processes of a data
 * directory.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "checksum.h"
#include "childwait.h"
#include "sqlite.h"
#include "storage_fixture.h"

using qdtest::StorageTest;

namespace {

constexpr long long kTicksPerDay = 8640000;
constexpr long long kSecond = 100;  // ticks are hundredths

long long Ticks(const TIMEDATE& stamp)
{
    return (long long)(stamp.date & 0xFFFFFF) * kTicksPerDay + stamp.time;
}

long long Now()
{
    TIMEDATE now;
    PcTimeNow(&now);
    return Ticks(now);
}

/* The stamps a search reports of every live note. */
struct NoteStamps {
    long long modified, created, sequenceTime;
};

std::vector<NoteStamps> LiveNoteStamps(DBHANDLE db)
{
    std::vector<NoteStamps> stamps;
    EXPECT_EQ(PcDbSearch(
                  db, NULLHANDLE, nullptr, 0, NOTE_CLASS_ALL, nullptr,
                  [](void* context, const SEARCH_MATCH* match, const void*) -> STATUS {
                      static_cast<std::vector<NoteStamps>*>(context)->push_back(
                          {Ticks(match->Modified), Ticks(match->OriginatorID.note),
                           Ticks(match->OriginatorID.sequenceTime)});
                      return NOERROR;
                  },
                  &stamps, nullptr),
              NOERROR);
    return stamps;
}

NOTEID SaveNew(DBHANDLE db, int n)
{
    NOTEHANDLE note;
    EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
    std::string text = "note " + std::to_string(n);
    EXPECT_EQ(PcItemSetText(note, "Subject", text.c_str(), 0xFFFF), NOERROR);
    EXPECT_EQ(PcNoteUpdate(note, UPDATE_NOCOMMIT), NOERROR);
    NOTEID id = 0;
    EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
    PcNoteClose(note);
    return id;
}

void SaveAgain(DBHANDLE db, NOTEID id, int n)
{
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
    std::string text = "version " + std::to_string(n);
    EXPECT_EQ(PcItemSetText(note, "Subject", text.c_str(), 0xFFFF), NOERROR);
    EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR);
    PcNoteClose(note);
}

TIMEDATE DatabaseId(const std::string& path)
{
    DBHANDLE db;
    EXPECT_EQ(PcDbOpen(path.c_str(), &db), NOERROR) << path;
    TIMEDATE id{};
    EXPECT_EQ(PcDbGetId(db, &id), NOERROR);
    PcDbClose(db);
    return id;
}

}  // namespace

class StampTest : public StorageTest {};

namespace {

/* Gives note `id` of the file the changed stamp `stamp` through a connection of its own, as
 * another process's save would (its key moved with it, its checksum made anew). */
void StampFromOutside(const std::filesystem::path& file, NOTEID id, long long stamp)
{
    ipellum::Connection sql;
    ASSERT_EQ(sql.Open(file.string(), false), NOERROR);
    ipellum::Transaction transaction(sql);
    ASSERT_EQ(transaction.status(), NOERROR);
    ipellum::NoteRow row;
    {
        ipellum::Statement get(sql, "SELECT " NOTE_ROW_COLUMNS " FROM notes n WHERE n.note_id = ?1");
        ASSERT_TRUE(get.Bind(1, id).Step());
        ASSERT_EQ(ipellum::CheckNoteRow(get, 0, &row), NOERROR);
    }
    row.changed = stamp;
    ASSERT_EQ(ipellum::WriteNoteRow(sql, row, false), NOERROR);
    ASSERT_EQ(transaction.Commit(), NOERROR);
}

/* The notes changed after `after` (ticks), stubs marked. */
std::set<NOTEID> ChangedAfter(DBHANDLE db, long long after)
{
    TIMEDATE since{};
    since.date = (DWORD)(after / kTicksPerDay);
    since.time = (DWORD)(after % kTicksPerDay);
    IDTABLEHANDLE table = NULLHANDLE;
    TIMEDATE until{};
    std::set<NOTEID> ids;
    EXPECT_EQ(PcDbChangedNoteTable(db, NOTE_CLASS_ALL, since, &until, &table), NOERROR);
    NOTEID id = 0;
    for (BOOL more = PcIdTableScan(table, TRUE, &id); more; more = PcIdTableScan(table, FALSE, &id))
        ids.insert(id);
    PcIdTableDestroy(table);
    return ids;
}

}  // namespace

// A save stamps after the latest change in the file even when another connection made it, ahead
// of the clock, since this handle's last save: each save of the handle after such a change is
// found among the changes after it, never stamped behind it.
TEST_F(StampTest, ASaveStampsAfterTheLatestChangeAnotherConnectionMade)
{
    DBHANDLE db = Create("ahead.vdx");
    NOTEID first = SaveNew(db, 1);
    SaveAgain(db, first, 2);  // the handle has saved, and looked at the latest change, by now
    const long long ahead = Now() + 10 * kTicksPerDay;
    StampFromOutside(File("ahead.vdx"), first, ahead);
    NOTEID second = SaveNew(db, 3);
    EXPECT_EQ(ChangedAfter(db, ahead - 1), (std::set<NOTEID>{first, second}));
    StampFromOutside(File("ahead.vdx"), first, ahead + 1000);
    NOTEID third = SaveNew(db, 4);
    SaveAgain(db, second, 5);
    EXPECT_EQ(ChangedAfter(db, ahead + 999), (std::set<NOTEID>{first, second, third}));
    PcDbClose(db);
}

TEST_F(StampTest, ABurstOfSavesLeavesNoStampAheadOfTheClock)
{
    DBHANDLE db = Create("burst.vdx");
    // New notes (delayed commits, the fastest saves), a note saved again now and then, and
    // deletions of notes saved a little earlier: ten thousand changes in all.
    NOTEID resaved = SaveNew(db, 0);
    std::vector<NOTEID> made = {resaved};
    size_t changes = 1, live = 1, stubs = 0;
    for (int i = 1; changes < 10000; ++i) {
        made.push_back(SaveNew(db, i));
        ++changes, ++live;
        if (i % 40 == 0) {
            SaveAgain(db, resaved, i);
            ++changes;
        }
        if (i % 50 == 0) {
            ASSERT_EQ(PcNoteDelete(db, made[(size_t)i - 25], 0), NOERROR);
            ++changes, --live, ++stubs;
        }
    }
    // One note saved again and again: each version is later than the one before.
    long long previous = 0;
    for (int i = 0; i < 30; ++i) {
        SaveAgain(db, resaved, -i);
        ++changes;
        TIMEDATE modified{};
        ASSERT_EQ(PcNoteLookupById(db, resaved, nullptr, &modified, nullptr), NOERROR);
        ASSERT_GT(Ticks(modified), previous) << "version " << i;
        ASSERT_LE(Ticks(modified), Now()) << "version " << i;
        previous = Ticks(modified);
    }
    DBHANDLE after;
    ASSERT_EQ(PcDbCreate("after.vdx", 0, FALSE, 0, 0, 0), NOERROR);
    ASSERT_EQ(PcDbOpen("after.vdx", &after), NOERROR);
    long long now = Now();

    std::vector<NoteStamps> stamps = LiveNoteStamps(db);
    ASSERT_EQ(stamps.size(), live);
    for (const NoteStamps& s : stamps) {
        ASSERT_LE(s.modified, now + kSecond) << "modified " << (s.modified - now) << " ticks ahead";
        ASSERT_LE(s.created, now + kSecond) << "created " << (s.created - now) << " ticks ahead";
        ASSERT_LE(s.sequenceTime, now + kSecond) << "sequence time " << (s.sequenceTime - now) << " ticks ahead";
    }
    TIMEDATE data{}, design{}, until{};
    ASSERT_EQ(PcDbModifiedTimes(db, &data, &design), NOERROR);
    EXPECT_LE(Ticks(data), now + kSecond);
    EXPECT_LE(Ticks(design), now + kSecond);
    IDTABLEHANDLE all = NULLHANDLE;
    ASSERT_EQ(PcDbChangedNoteTable(db, NOTE_CLASS_ALL, TIMEDATE{0xFFFFFFFF, 0xFFFFFFFF}, &until, &all), NOERROR);
    EXPECT_EQ(IDEntries(all), (DWORD)(live + stubs)) << "every live note and every stub";
    PcIdTableDestroy(all);
    EXPECT_LE(Ticks(until), now + kSecond);
    TIMEDATE id{};
    ASSERT_EQ(PcDbGetId(after, &id), NOERROR);
    EXPECT_LE(Ticks(id), now + kSecond);
    PcDbClose(after);
    PcDbClose(db);
}

TEST_F(StampTest, DatabaseIdsStayUniqueAcrossTheProcessesOfADataDirectory)
{
    constexpr int kProcesses = 3, kEach = 25;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<qdtest::OwnedChild> children;  // a test that fails before waiting kills them
    for (int p = 0; p < kProcesses; ++p) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(go[1]);
            char start;
            if (read(go[0], &start, 1) != 0)  // every child starts when the parent closes the pipe
                _exit(2);
            if (PcInitWithSettings(dir.settingsFile().c_str()) != NOERROR)
                _exit(3);
            for (int i = 0; i < kEach; ++i) {
                std::string path = "p" + std::to_string(p) + "-" + std::to_string(i) + ".vdx";
                if (PcDbCreate(path.c_str(), 0, FALSE, 0, 0, 0) != NOERROR)
                    _exit(4);
            }
            PcTerm();
            _exit(0);
        }
        children.emplace_back(child);
    }
    close(go[0]);
    close(go[1]);
    // This process makes its own meanwhile, copies among them.
    ASSERT_EQ(PcDbCreate("own-0.vdx", 0, FALSE, 0, 0, 0), NOERROR);
    std::vector<std::string> paths = {"own-0.vdx"};
    for (int i = 1; i < kEach; ++i) {
        std::string path = "own-" + std::to_string(i) + ".vdx";
        if (i % 2) {
            ASSERT_EQ(PcDbCreate(path.c_str(), 0, FALSE, 0, 0, 0), NOERROR);
        } else {
            DBHANDLE copy;
            ASSERT_EQ(PcDbCreateCopy("own-0.vdx", path.c_str(), NOTE_CLASS_ALL, 0, 0, &copy), NOERROR);
            PcDbClose(copy);
        }
        paths.push_back(path);
    }
    // A limit for a child that never ends (a lock it was forked with held), not a speed check.
    for (qdtest::OwnedChild& child : children) {
        qdtest::ChildEnd end = child.WaitWithin(std::chrono::minutes(2));
        EXPECT_FALSE(end.killed) << "a child never ended";
        ASSERT_TRUE(end.Succeeded()) << "a child failed: " << end.how;
    }
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kEach; ++i)
            paths.push_back("p" + std::to_string(p) + "-" + std::to_string(i) + ".vdx");
    long long now = Now();
    std::set<std::pair<DWORD, DWORD>> ids;
    for (const std::string& path : paths) {
        TIMEDATE id = DatabaseId(path);
        EXPECT_TRUE(ids.insert({id.date, id.time}).second) << path << " has the id of another database";
        EXPECT_LE(Ticks(id), now + kSecond) << path;
    }
}
