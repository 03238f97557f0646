/*
 * A damaged write-ahead log: a frame that fails its checksum ends the log's replay, and every
 * commit after it is gone. A file that lost commits that had reached the disk is refused at open
 * with ERR_DB_DAMAGED instead of opening without them; losing only delayed commits, as a power
 * loss may, is no damage.
 */
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "childwait.h"
#include "pipeopen.h"
#include "sqlite.h"
#include "storage_fixture.h"

using qdtest::StorageTest;

namespace {

/* The log as bytes, and where its frames and commits are. */
struct Log {
    std::vector<unsigned char> bytes;
    size_t pageSize = 0;

    size_t FrameSize() const { return 24 + pageSize; }
    size_t Frames() const { return (bytes.size() - 32) / FrameSize(); }
    size_t FrameAt(size_t frame) const { return 32 + frame * FrameSize(); }
    /* The frames that end a transaction (their header names the database size after it). */
    std::vector<size_t> CommitFrames() const
    {
        std::vector<size_t> commits;
        for (size_t frame = 0; frame < Frames(); ++frame) {
            const unsigned char* header = bytes.data() + FrameAt(frame);
            if (header[4] | header[5] | header[6] | header[7])
                commits.push_back(frame);
        }
        return commits;
    }
};

Log ReadLog(const std::filesystem::path& file)
{
    Log log;
    std::ifstream in(file, std::ios::binary);
    log.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (log.bytes.size() >= 32)
        log.pageSize = (size_t)log.bytes[8] << 24 | (size_t)log.bytes[9] << 16 | (size_t)log.bytes[10] << 8 | log.bytes[11];
    return log;
}

void WriteLog(const std::filesystem::path& file, const Log& log)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write((const char*)log.bytes.data(), (std::streamsize)log.bytes.size());
}

STATUS SaveNote(DBHANDLE db, int number, WORD flags)
{
    NOTEHANDLE note;
    if (STATUS status = PcNoteCreate(db, &note))
        return status;
    std::string text = "note " + std::to_string(number);
    STATUS status = PcItemSetText(note, "Subject", text.c_str(), (WORD)text.size());
    if (!status)
        status = PcNoteUpdate(note, flags);
    PcNoteClose(note);
    return status;
}

DWORD CountNotes(DBHANDLE db)
{
    IDTABLEHANDLE all;
    TIMEDATE until;
    if (PcDbChangedNoteTable(db, NOTE_CLASS_DOCUMENT, TIMEDATE{0xFFFFFFFF, 0xFFFFFFFF}, &until, &all))
        return 0;
    DWORD count = IDEntries(all);
    PcIdTableDestroy(all);
    return count;
}

constexpr int kDurable = 12;
constexpr int kDelayed = 5;

}  // namespace

class LogDamageTest : public StorageTest {
protected:
    /* A process saves kDurable notes, each committed to the disk, then kDelayed with delayed
     * commits, and dies without closing the database: its log keeps every frame. */
    void CommitAndDie(const std::string& path)
    {
        PcDbClose(Create(path));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            DBHANDLE db;
            if (PcInitWithSettings(dir.settingsFile().c_str()) || PcDbOpen(path.c_str(), &db))
                _exit(2);
            for (int i = 0; i < kDurable + kDelayed; ++i)
                if (SaveNote(db, i, i < kDurable ? 0 : UPDATE_NOCOMMIT))
                    _exit(3);
            _exit(0);
        }
        // A limit for a child that never ends (a lock it was forked with held), not a speed check.
        qdtest::ChildEnd end = qdtest::WaitForChildWithin(child, std::chrono::minutes(2));
        ASSERT_FALSE(end.killed) << "the committing child never ended";
        ASSERT_TRUE(end.Succeeded()) << end.how;
    }
    std::filesystem::path LogOf(const std::string& path) const { return File(path + "-wal"); }
};

TEST_F(LogDamageTest, ALogThatLostDurableCommitsIsReportedAtOpen)
{
    // Each case changes the log the dead process left: one commit frame per saved note, the
    // durable ones first.
    struct Case {
        const char* name;
        std::function<void(Log&)> change;
        STATUS open;
        DWORD notes;  // when it opens
    } cases[] = {
        {"the log as it was left", [](Log&) {}, NOERROR, kDurable + kDelayed},
        {"a byte of an early page flipped",
         [](Log& log) { log.bytes[log.FrameAt(2) + 24 + 100] ^= 0x01; }, ERR_DB_DAMAGED, 0},
        {"a byte of the first frame flipped",
         [](Log& log) { log.bytes[log.FrameAt(0) + 24 + 7] ^= 0x80; }, ERR_DB_DAMAGED, 0},
        {"a frame header's salt flipped",
         [](Log& log) { log.bytes[log.FrameAt(log.CommitFrames()[kDurable / 2]) + 9] ^= 0x10; }, ERR_DB_DAMAGED, 0},
        {"the last durable commit's frame flipped",
         [](Log& log) { log.bytes[log.FrameAt(log.CommitFrames()[kDurable - 1]) + 24 + 3000] ^= 0x40; },
         ERR_DB_DAMAGED, 0},
        {"the last durable commit cut off",
         [](Log& log) { log.bytes.resize(log.FrameAt(log.CommitFrames()[kDurable - 1]) + 100); }, ERR_DB_DAMAGED, 0},
        // Delayed commits never waited for the disk: a power loss may take them back.
        {"only the delayed commits lost",
         [](Log& log) { log.bytes.resize(log.FrameAt(log.CommitFrames()[kDurable - 1] + 1)); }, NOERROR, kDurable},
        {"a byte of a delayed commit flipped",
         [](Log& log) { log.bytes[log.FrameAt(log.CommitFrames()[kDurable - 1] + 1) + 24 + 50] ^= 0x02; }, NOERROR,
         kDurable},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "log" + std::to_string(number++) + ".vdx";
        CommitAndDie(path);
        Log log = ReadLog(LogOf(path));
        ASSERT_GT(log.pageSize, 0u);
        ASSERT_EQ(log.CommitFrames().size(), (size_t)(kDurable + kDelayed));
        c.change(log);
        WriteLog(LogOf(path), log);
        DBHANDLE db = NULLHANDLE;
        ASSERT_EQ(PcDbOpen(path.c_str(), &db), c.open);
        if (c.open == NOERROR) {
            EXPECT_EQ(CountNotes(db), c.notes);
            PcDbClose(db);
            continue;
        }
        // The refusal keeps the log as it was found and stays: no open takes the loss for sound.
        EXPECT_EQ(ReadLog(LogOf(path)).bytes, log.bytes);
        EXPECT_EQ(PcDbOpen(path.c_str(), &db), ERR_DB_DAMAGED);
        std::vector<char> text(256);
        EXPECT_GT(PcStringLoad(0, ERR_DB_DAMAGED, text.data(), (WORD)text.size()), 0);
    }
}

// A copy taken while the database is open (file, log and commit record together) is a sound
// database; the same copy with one byte of its log flipped is reported, and the original is
// untouched by either.
TEST_F(LogDamageTest, ACopyTakenWhileOpenTellsADamagedLog)
{
    DBHANDLE db = Create("live.vdx");
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(SaveNote(db, i, 0), NOERROR);
    for (const char* suffix : {"", "-wal", "-commits"}) {
        for (const char* copy : {"intact.vdx", "flipped.vdx"})
            std::filesystem::copy_file(File(std::string("live.vdx") + suffix), File(std::string(copy) + suffix),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    Log log = ReadLog(LogOf("flipped.vdx"));
    ASSERT_GE(log.Frames(), 4u);
    log.bytes[log.FrameAt(log.Frames() - 3) + 24 + 200] ^= 0x08;
    WriteLog(LogOf("flipped.vdx"), log);
    PcDbClose(db);

    DBHANDLE intact = NULLHANDLE, flipped = NULLHANDLE;
    ASSERT_EQ(PcDbOpen("intact.vdx", &intact), NOERROR);
    EXPECT_EQ(CountNotes(intact), 8u);
    PcDbClose(intact);
    EXPECT_EQ(PcDbOpen("flipped.vdx", &flipped), ERR_DB_DAMAGED);
    db = Open("live.vdx");
    EXPECT_EQ(CountNotes(db), 8u);
    PcDbClose(db);
}

// The record belongs to one database: a new database made under the name of one deleted by hand
// opens as it is, and so does a database whose record is torn.
TEST_F(LogDamageTest, ARecordOfAnotherDatabaseIsNoDamage)
{
    DBHANDLE db = Create("reused.vdx");
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(SaveNote(db, i, 0), NOERROR);
    PcDbClose(db);
    std::filesystem::path record = File("reused.vdx-commits");
    ASSERT_TRUE(std::filesystem::exists(record));
    // The file goes by hand, the record stays; a new database takes the name.
    std::filesystem::remove(File("reused.vdx"));
    db = Create("reused.vdx");
    EXPECT_EQ(CountNotes(db), 0u);
    ASSERT_EQ(SaveNote(db, 0, 0), NOERROR);
    PcDbClose(db);
    // A record of the same database that is torn reads as none.
    std::vector<char> torn(20, 'x');
    std::ofstream(record, std::ios::binary | std::ios::trunc).write(torn.data(), (std::streamsize)torn.size());
    db = Open("reused.vdx");
    EXPECT_EQ(CountNotes(db), 1u);
    PcDbClose(db);
}

// Anything put at the record's name but a regular file is no record: a pipe does not hold the
// open of the database, and a link does not carry the record's write onto the file it names.
TEST_F(LogDamageTest, ARecordThatIsNoRegularFileIsNeitherWaitedOnNorWrittenThrough)
{
    DBHANDLE db = Create("odd.vdx");
    ASSERT_EQ(SaveNote(db, 0, 0), NOERROR);
    PcDbClose(db);
    const std::filesystem::path record = File("odd.vdx-commits");
    const std::filesystem::path elsewhere = File("elsewhere.bin");
    std::ofstream(elsewhere, std::ios::binary) << "not a record, and to stay so";
    const std::string kept = "not a record, and to stay so";
    const struct {
        const char* what;
        std::function<void()> make;
        std::function<bool()> same;
    } cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0); },
         [&] { return std::filesystem::is_fifo(std::filesystem::symlink_status(record)); }},
        {"a link", [&] { std::filesystem::create_symlink(elsewhere, record); },
         [&] {
             std::ifstream in(elsewhere, std::ios::binary);
             return std::filesystem::is_symlink(record) &&
                    std::string(std::istreambuf_iterator<char>(in), {}) == kept;
         }},
    };
    int notes = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(record);
        c.make();
        // Should the open wait on the pipe, its other end is opened after a few seconds to let it
        // go: the open must never have needed that.
        DBHANDLE opened = NULLHANDLE;
        STATUS status = NOERROR;
        const bool released =
            qdtest::NeededThePipesOtherEnd(record.string(), O_RDWR, [&] { status = PcDbOpen("odd.vdx", &opened); });
        ASSERT_EQ(status, NOERROR);
        EXPECT_FALSE(released);
        ASSERT_EQ(SaveNote(opened, notes, 0), NOERROR);  // a durable commit, which writes the record
        ++notes;
        EXPECT_EQ(CountNotes(opened), (DWORD)notes);
        PcDbClose(opened);
        EXPECT_TRUE(c.same()) << "what stands at the name is as it was";
    }
}

namespace {

/* What an engine of schema version 5 left on disk: the count of write transactions in a table of
 * its own, rebuilt from a current file. */
const char* const kVersion5Count =
    "CREATE TABLE commit_count (id INTEGER PRIMARY KEY CHECK (id = 1), commits INTEGER NOT NULL);"
    "INSERT INTO commit_count SELECT 1, commits FROM database_info;"
    "ALTER TABLE database_info DROP COLUMN commits;"
    "PRAGMA user_version = 5";

long long QueryInt(const std::filesystem::path& file, const char* sql)
{
    ipellum::Connection connection;
    if (connection.Open(file.string(), false))
        return -1;
    ipellum::Statement get(connection, sql);
    return get.Step() ? get.Int(0) : -1;
}

}  // namespace

// A file that keeps its count in the table of old is checked against its record by that count
// before anything is written, then takes the count over into its own row: counting goes on from
// there, and a later loss is still found.
TEST_F(LogDamageTest, ACountInTheTableOfOldIsCheckedThenMovedAtOpen)
{
    constexpr int kSaved = 6;
    DBHANDLE db = Create("sound.vdx");
    for (int i = 0; i < kSaved; ++i)
        ASSERT_EQ(SaveNote(db, i, 0), NOERROR);
    PcDbClose(db);
    // The same database one durable commit short of its record: a copy of the file taken before
    // the last save, the record kept from after it.
    db = Create("short.vdx");
    for (int i = 0; i < kSaved - 1; ++i)
        ASSERT_EQ(SaveNote(db, i, 0), NOERROR);
    PcDbClose(db);
    std::filesystem::copy_file(File("short.vdx"), File("short.vdx.before"));
    db = Open("short.vdx");
    ASSERT_EQ(SaveNote(db, kSaved - 1, 0), NOERROR);
    PcDbClose(db);
    std::filesystem::copy_file(File("short.vdx.before"), File("short.vdx"),
                               std::filesystem::copy_options::overwrite_existing);

    long long counted = QueryInt(File("sound.vdx"), "SELECT commits FROM database_info");
    ASSERT_GE(counted, kSaved);
    for (const char* file : {"sound.vdx", "short.vdx"}) {
        ipellum::Connection sql;
        ASSERT_EQ(sql.Open(File(file).string(), false), NOERROR);
        ASSERT_EQ(sql.Exec(qdtest::kHeadersWithoutChecksums), NOERROR) << file;
        ASSERT_EQ(sql.Exec(kVersion5Count), NOERROR) << file;
    }

    // The short file is refused by the old table's count and left as it was.
    EXPECT_EQ(PcDbOpen("short.vdx", &db), ERR_DB_DAMAGED);
    EXPECT_EQ(QueryInt(File("short.vdx"), "PRAGMA user_version"), 5);
    EXPECT_EQ(QueryInt(File("short.vdx"), "SELECT count(*) FROM commit_count"), 1);

    // The sound one opens with every note, and its count moves into its row.
    db = Open("sound.vdx");
    EXPECT_EQ(CountNotes(db), (DWORD)kSaved);
    ASSERT_EQ(SaveNote(db, kSaved, 0), NOERROR);
    PcDbClose(db);
    EXPECT_EQ(QueryInt(File("sound.vdx"), "PRAGMA user_version"), 16);
    EXPECT_EQ(QueryInt(File("sound.vdx"), "SELECT count(*) FROM sqlite_master WHERE name = 'commit_count'"), 0);
    EXPECT_GT(QueryInt(File("sound.vdx"), "SELECT commits FROM database_info"), counted);

    // Counting goes on from the moved count: the file losing its last durable commit is found.
    std::filesystem::copy_file(File("sound.vdx"), File("sound.vdx.before"));
    db = Open("sound.vdx");
    ASSERT_EQ(SaveNote(db, kSaved + 1, 0), NOERROR);
    PcDbClose(db);
    std::filesystem::copy_file(File("sound.vdx.before"), File("sound.vdx"),
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(PcDbOpen("sound.vdx", &db), ERR_DB_DAMAGED);
}
