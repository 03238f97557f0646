/*
 * Exercises the database-file layer through its C API: creating, opening, overwriting, copying,
 * compacting and deleting files, and the status that each refusal gives. Many tests make a file
 * with the fixture's Create, close the handle, and then judge the result from outside the engine,
 * by raw bytes, by the folder's contents or through a second connection. The race and leftover
 * tests fork real processes, because what they check depends on process ids and on file locks that
 * end with their holder. Overwriting and deleting are refused while this process has the file
 * open, so the order of PcDbClose and the next call matters throughout.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <sqlite3.h>

#include "childwait.h"
#include "storage_fixture.h"
#include "storagehooks.h"

using qdtest::StorageTest;

namespace {

// Takes the whole file untranslated. A file that can't be opened reads as an empty string rather
// than as an error, so a before-and-after comparison only tells something about a file that
// exists.
std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& file, const std::string& bytes)
{
    // Truncating lets a test replace a longer file without a tail of old bytes. The stream closes
    // at the end of the function, so the bytes are written out by the time the caller opens the
    // file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace

// Adds nothing to StorageTest; it only gives these tests a suite name of their own.
class DbFileTest : public StorageTest {};

TEST_F(DbFileTest, CreatesAFileInWalModeThatOpensAgain)
{
    DBHANDLE db = Create("first.vdx");
    ASSERT_NE(db, NULLHANDLE);
    WORD mode = 0, type = 0;
    EXPECT_EQ(PcDbGetMode(db, &mode), NOERROR);
    EXPECT_EQ(mode, DB_MODE_DATABASE);
    EXPECT_EQ(PcDbGetType(db, &type), NOERROR);
    EXPECT_EQ(type, DB_TYPE_DATABASE);
    TIMEDATE id1{}, id2{};
    EXPECT_EQ(PcDbGetId(db, &id1), NOERROR);
    EXPECT_NE(id1.date, 0u);
    EXPECT_EQ(PcDbClose(db), NOERROR);
    // The first close retires the handle, so a second one has to be reported as a bad handle
    // rather than acted on.
    EXPECT_EQ(PcDbClose(db), ERR_DB_BAD_HANDLE);

    std::string header = ReadBytes(File("first.vdx"));
    // An SQLite file starts with a 100-byte header, and this check keeps the two index reads below
    // inside the string. WAL mode is recorded in that header, which is why it can be checked with
    // the database closed.
    ASSERT_GT(header.size(), 100u);
    EXPECT_EQ(header[18], 2) << "write version: WAL";
    EXPECT_EQ(header[19], 2) << "read version: WAL";
    // No temporary file of the creation is left behind.
    for (auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();

    db = Open("first.vdx");
    EXPECT_EQ(PcDbGetId(db, &id2), NOERROR);
    // The id is stored in the file and not made up at each open, so both opens have to give the
    // same bytes.
    EXPECT_EQ(std::memcmp(&id1, &id2, sizeof id1), 0);
    char path[MAXPATH] = {}, expanded[MAXPATH] = {};
    EXPECT_EQ(PcDbGetPath(db, path, expanded), NOERROR);
    EXPECT_STREQ(path, "first.vdx");
    EXPECT_STREQ(expanded, "first.vdx");
    PcDbClose(db);
}

TEST_F(DbFileTest, CreateRefusesAnExistingFileUnlessToldToOverwrite)
{
    DBHANDLE db = Create("twice.vdx");
    TIMEDATE first{}, second{};
    ASSERT_EQ(PcDbGetId(db, &first), NOERROR);
    // The handle is open during both refusals. Without the overwrite flag the file's existence is
    // the reason given; with the flag, existence no longer matters and the open handle becomes the
    // reason.
    EXPECT_EQ(PcDbCreate("twice.vdx", 0, FALSE, 0, 0, 0), ERR_EXISTS);
    EXPECT_EQ(PcDbCreate("twice.vdx", 0, TRUE, 0, 0, 0), ERR_DB_IN_USE) << "open in this process";
    PcDbClose(db);
    EXPECT_EQ(PcDbCreate("twice.vdx", 0, TRUE, 0, 0, 0), NOERROR);
    db = Open("twice.vdx");
    ASSERT_EQ(PcDbGetId(db, &second), NOERROR);
    EXPECT_NE(std::memcmp(&first, &second, sizeof first), 0) << "a new database";
    PcDbClose(db);
}

TEST_F(DbFileTest, OverwriteReplacesOnlyADatabaseOfTheEngine)
{
    PcDbClose(Create("ours.vdx"));
    const std::string ours = ReadBytes(File("ours.vdx"));
    std::string foreign = ours;  // a storage file of some other program: another mark in its header
    // Bytes 68 to 71 hold the application id in an SQLite header. The rest of the file is still a
    // sound database, so the id alone can cause the refusal.
    foreign[68] = foreign[69] = foreign[70] = foreign[71] = 0;
    WriteBytes(File("foreign.vdx"), foreign);
    WriteBytes(File("notes.txt"), "a letter, not a database\n");
    // The link leads to a genuine database of the engine, so a refusal can only come from its
    // being a link. Following it would replace a file the caller did not name.
    std::filesystem::create_symlink(File("ours.vdx"), File("link.vdx"));
    struct Case {
        const char* path;
        STATUS status;
    };
    // ours.vdx comes last, so that link.vdx is tried while its target is still the first database.
    // ReadBytes follows the link, so the comparison in the loop also shows that the target was
    // left as it was.
    const Case cases[] = {
        {"PELLUM.INI", ERR_DB_REPLACE_NOT_DATABASE},
        {"notes.txt", ERR_DB_REPLACE_NOT_DATABASE},
        {"foreign.vdx", ERR_DB_REPLACE_NOT_DATABASE},
        {"link.vdx", ERR_DB_REPLACE_NOT_DATABASE},
        {"ours.vdx", NOERROR},
    };
    const std::string settings = ReadBytes(dir.settingsFile());
    for (const Case& c : cases) {
        const std::string before = ReadBytes(File(c.path));
        EXPECT_EQ(PcDbCreate(c.path, 0, TRUE, 0, 0, 0), c.status) << c.path;
        if (c.status) {
            EXPECT_EQ(ReadBytes(File(c.path)), before) << c.path << " is left as it was";
        }
    }
    EXPECT_EQ(ReadBytes(dir.settingsFile()), settings);
    EXPECT_TRUE(std::filesystem::is_symlink(File("link.vdx")));
    DBHANDLE db = Open("ours.vdx");
    PcDbClose(db);
}

namespace {

/* One process of a creation race: waits for the start (the end of `go`), creates `name`, and then
 * saves a note naming itself into whatever file won, winner or not; writes "CREATE SAVE\n" (the
 * two statuses) to `out`. Never returns. */
[[noreturn]] void CreateAndSave(const std::string& settings, const std::string& name, int go, int out)
{
    char byte;
    // The engine is set up before the wait, so that the creations race and not the
    // initialisations. read gives 0 only at end of file, which comes once every copy of the pipe's
    // write end is closed; a byte or an error ends the child with status 2.
    if (PcInitWithSettings(settings.c_str()) != NOERROR || ::read(go, &byte, 1) != 0)
        ::_exit(2);
    // ERR_EXISTS is the normal result for a loser, so the status is only reported and the process
    // goes on to open whatever file now has the name.
    STATUS created = PcDbCreate(name.c_str(), 0, FALSE, 0, 0, 0);
    DBHANDLE db = NULLHANDLE;
    NOTEHANDLE note = NULLHANDLE;
    STATUS saved = PcDbOpen(name.c_str(), &db);
    // saved carries the first failure through the steps that follow. Each step runs only when all
    // before it passed, so no call is made with a handle that was never filled in.
    if (!saved)
        saved = PcNoteCreate(db, &note);
    std::string maker = std::to_string(::getpid());
    // 0xFFFF is not a length here, as the process id is a few digits long and the test reads back
    // exactly those digits.
    if (!saved)
        saved = PcItemSetText(note, "Maker", maker.c_str(), 0xFFFF);
    if (!saved)
        saved = PcNoteUpdate(note, 0);
    if (note)
        PcNoteClose(note);
    if (db)
        PcDbClose(db);
    // A winner with process id 4711 writes "0 0 4711". The line goes out in one write, and a pipe
    // keeps so short a write whole, so lines of several processes can't mix. Leaving by _exit
    // keeps the child from running the exit handlers and flushing the stream buffers it inherited
    // from the test runner.
    std::string line = std::to_string(created) + " " + std::to_string(saved) + " " + maker + "\n";
    ::_exit(::write(out, line.data(), line.size()) == (ssize_t)line.size() ? 0 : 3);
}

// Gathers the ids of the notes found, not the makers; the caller reads those afterwards. The
// context must point to a vector of NOTEID, since the cast can't check it. Returning NOERROR lets
// the search go on to the next match.
STATUS CollectMaker(void* context, const SEARCH_MATCH* match, const void*)
{
    static_cast<std::vector<NOTEID>*>(context)->push_back(match->NoteID);
    return NOERROR;
}

}  // namespace

TEST_F(DbFileTest, FourProcessesCreatingOneNameOneWinsAndNothingSavedIsLost)
{
    constexpr int kProcesses = 4;
    // Each round uses a new name, so that every race starts with no file of that name in place.
    for (int round = 0; round < 6; ++round) {
        const std::string name = "race-" + std::to_string(round) + ".vdx";
        int go[2], out[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(out), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kProcesses; ++i) {
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // A child has to close its own copy of go's write end, or its read would never see the
            // end of the pipe and the race would not start. CreateAndSave does not return, so a
            // child never reaches the push_back or forks children of its own.
            if (child == 0) {
                ::close(go[1]);
                ::close(out[0]);
                CreateAndSave(dir.settingsFile(), name, go[0], out[1]);
            }
            children.push_back(child);
        }
        ::close(go[0]);
        ::close(out[1]);
        ::close(go[1]);  // all start at once
        // A limit for a creator that never ends (a lock it was forked with held), not a speed check:
        // every child is waited for, so that none is left running when one failed.
        bool allEnded = true;
        for (pid_t child : children) {
            qdtest::ChildEnd end = qdtest::WaitForChildWithin(child, std::chrono::minutes(2));
            EXPECT_FALSE(end.killed) << "round " << round << ": a creator never ended";
            EXPECT_TRUE(end.Succeeded()) << "round " << round << ": " << end.how;
            allEnded = allEnded && end.Succeeded();
        }
        ASSERT_TRUE(allEnded);
        std::string lines;
        char buf[512];
        // The children have all ended by now, and their few short lines fit in the pipe's buffer,
        // so none of them had to wait for a reader. The parent closed its own write end earlier,
        // which makes this loop end with 0 once the lines are drained.
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
            lines.append(buf, (size_t)n);
        ::close(out[0]);
        int winners = 0;
        std::vector<std::string> makers;
        std::istringstream in(lines);
        for (int i = 0; i < kProcesses; ++i) {
            unsigned created = 0, saved = 0;
            std::string maker;
            // The lines come in the order the processes finished, not the order they were forked,
            // so nothing here ties a line to a child. Fewer than four complete lines fails the
            // extraction.
            ASSERT_TRUE(in >> created >> saved >> maker) << lines;
            winners += created == NOERROR;
            EXPECT_TRUE(created == NOERROR || created == ERR_EXISTS) << "round " << round << ": " << created;
            EXPECT_EQ(saved, NOERROR) << "round " << round << ": the file that won takes every save";
            makers.push_back(maker);
        }
        EXPECT_EQ(winners, 1) << "round " << round << ": exactly one create succeeds";
        // Every note saved is in the file that stands, which opens sound (its log and commit
        // record are its own).
        DBHANDLE db = NULLHANDLE;
        ASSERT_EQ(PcDbOpen(name.c_str(), &db), NOERROR) << "round " << round;
        // The search only collects ids, and the notes are opened after it has returned.
        std::vector<NOTEID> ids;
        ASSERT_EQ(PcDbSearch(db, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, CollectMaker, &ids, nullptr), NOERROR);
        std::vector<std::string> found;
        for (NOTEID id : ids) {
            NOTEHANDLE note;
            ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
            char maker[32];
            // PcItemGetText returns the length of the text, which sets the string's size, so the
            // unused rest of the buffer is not taken in.
            found.emplace_back(maker, PcItemGetText(note, "Maker", maker, sizeof maker));
            PcNoteClose(note);
        }
        PcDbClose(db);
        // Notes and report lines arrive in unrelated orders, so both lists are sorted first.
        // Comparing whole lists catches a note saved twice or by nobody as well as one that is
        // missing.
        std::sort(found.begin(), found.end());
        std::sort(makers.begin(), makers.end());
        EXPECT_EQ(found, makers) << "round " << round << ": notes saved into the first file vanished";
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos)
                << entry.path() << " was left behind";
    }
}

namespace {

/* Writes a file as a creating process would, from a child that then ends without cleaning up, and
 * gives the child's id. The bytes are ready before the fork: the child only writes them. */
pid_t LeaveFileFromDeadProcess(const std::filesystem::path& folder, const std::string& base, const std::string& bytes,
                               std::vector<std::string> suffixes = {""})
{
    int ready[2];
    // 0 stands for failure, as it is never a child's process id in the parent. Callers can
    // therefore test the result as a condition.
    if (::pipe(ready) != 0)
        return 0;
    pid_t child = ::fork();
    if (child == 0) {
        // The name carries the child's own process id. Because the parent waits for the child
        // before returning, that id belongs to no running process when the caller uses it, unless
        // the system has handed it out again.
        std::string pid = std::to_string(::getpid());
        for (const std::string& suffix : suffixes) {
            std::string name = (folder / ("." + base + ".new-" + pid + suffix)).string();
            int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size())
                ::close(fd);
        }
        ::_exit(0);
    }
    ::close(ready[0]);
    ::close(ready[1]);
    // A child that never ends (an allocator lock it was forked with held) is killed and gives no id.
    return child > 0 && qdtest::WaitForChildWithin(child, std::chrono::minutes(1)).Succeeded() ? child : 0;
}

}  // namespace

TEST_F(DbFileTest, WhatKilledCreationsLeftIsRemovedOnceTheirProcessIsGone)
{
    PcDbClose(Create("model.vdx"));
    const std::string database = ReadBytes(File("model.vdx"));
    // Must build names just as LeaveFileFromDeadProcess does: "killed.vdx", 4711 and "-wal" give
    // ".killed.vdx.new-4711-wal". If the two drifted apart, the checks that a file is gone would
    // pass without proving anything.
    auto temporary = [&](const std::string& base, pid_t pid, const char* suffix = "") {
        return File("." + base + ".new-" + std::to_string(pid) + suffix);
    };
    // A dead creator's file with its journals, a dead creator's empty start, and a file of that
    // name that is no database.
    pid_t dead = LeaveFileFromDeadProcess(dir.path(), "killed.vdx", database, {"", "-wal", "-journal"});
    pid_t early = LeaveFileFromDeadProcess(dir.path(), "early.vdx", "");
    pid_t text = LeaveFileFromDeadProcess(dir.path(), "mine.txt", "someone's own notes\n");
    // Only the journal is left here, with no main file beside it, so its removal can't depend on
    // finding a database first.
    pid_t orphan = LeaveFileFromDeadProcess(dir.path(), "orphan.vdx", "journal", {"-journal"});
    ASSERT_TRUE(dead && early && text && orphan);
    // Shows that the leftovers were really there, so that their absence later is the work of the
    // next creation.
    ASSERT_TRUE(std::filesystem::exists(temporary("killed.vdx", dead)));
    // A dead id whose file is still locked (its maker lives in another process namespace).
    pid_t locked = LeaveFileFromDeadProcess(dir.path(), "locked.vdx", database);
    // flock locks belong to one opening of a file, so a lock taken here also holds off another
    // opening made by this same process. A descriptor opened read-only is enough to take an
    // exclusive one.
    int lockfd = ::open(temporary("locked.vdx", locked).c_str(), O_RDONLY);
    ASSERT_GE(lockfd, 0);
    ASSERT_EQ(::flock(lockfd, LOCK_EX), 0);

    // A live creator: a process that holds its temporary file as creation does, until killed.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t live = ::fork();
    if (live == 0) {
        // This runs in the child, so getpid gives the same id that fork returned to the parent as
        // live, and both sides build the same name.
        std::string name = temporary("live.vdx", ::getpid()).string();
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT, 0644);
        ::flock(fd, LOCK_EX);
        // The byte goes out only after the lock is taken and the content written. The parent waits
        // for it, so its next creation can't look at the folder while the file is still unlocked.
        if (::write(fd, database.data(), database.size()) < 0 || ::write(ready[1], "x", 1) < 0)
            ::_exit(1);
        // pause returns after any signal that has a handler, so the loop keeps the process, and
        // with it the lock, alive until the SIGKILL.
        for (;;)
            ::pause();
    }
    ASSERT_GT(live, 0);
    // The write end is the child's alone, so that a child that ends before it is ready (or never
    // starts) ends this read rather than leaving it waiting.
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    // This creation, of an unrelated name, is what clears the folder; the checks after it look at
    // what it removed and what it spared.
    ASSERT_EQ(PcDbCreate("next.vdx", 0, FALSE, 0, 0, 0), NOERROR);
    EXPECT_FALSE(std::filesystem::exists(temporary("killed.vdx", dead)));
    EXPECT_FALSE(std::filesystem::exists(temporary("killed.vdx", dead, "-wal")));
    EXPECT_FALSE(std::filesystem::exists(temporary("killed.vdx", dead, "-journal")));
    EXPECT_FALSE(std::filesystem::exists(temporary("early.vdx", early)));
    EXPECT_FALSE(std::filesystem::exists(temporary("orphan.vdx", orphan, "-journal")));
    EXPECT_TRUE(std::filesystem::exists(temporary("mine.txt", text))) << "not a database: not ours to remove";
    EXPECT_TRUE(std::filesystem::exists(temporary("locked.vdx", locked))) << "held by a live maker";
    EXPECT_TRUE(std::filesystem::exists(temporary("live.vdx", live))) << "its creator is still at work";

    ::kill(live, SIGKILL);
    // The child inherited lockfd when it was forked, and a flock lasts until every copy of its
    // descriptor is closed. Both the child's end and the close of lockfd below are therefore
    // needed before locked.vdx counts as free.
    EXPECT_FALSE(qdtest::WaitForChildWithin(live, std::chrono::minutes(1)).killed) << "the live creator outlived its kill";
    ::close(ready[0]);
    ::close(lockfd);
    // Opening a database in a folder not looked at before cleans that folder too.
    std::filesystem::create_directory(File("sub"));
    pid_t below = LeaveFileFromDeadProcess(File("sub"), "inner.vdx", database);
    // With both locks gone, another creation in the same folder takes the two files it had to
    // spare before, so a folder is looked at more than once. It does not go down into sub, where
    // the file of another dead process remains.
    ASSERT_EQ(PcDbCreate("third.vdx", 0, FALSE, 0, 0, 0), NOERROR);
    EXPECT_FALSE(std::filesystem::exists(temporary("live.vdx", live)));
    EXPECT_FALSE(std::filesystem::exists(temporary("locked.vdx", locked)));
    EXPECT_TRUE(std::filesystem::exists(File("sub/.inner.vdx.new-" + std::to_string(below))));
    // The copy is made by the standard library and not by the engine, so the open on the next line
    // is the engine's first use of sub and the only thing that can have cleaned it.
    std::filesystem::copy_file(File("model.vdx"), File("sub/copied.vdx"));
    PcDbClose(Open("sub/copied.vdx"));
    EXPECT_FALSE(std::filesystem::exists(File("sub/.inner.vdx.new-" + std::to_string(below))));
    // The databases themselves are all there.
    for (const char* name : {"model.vdx", "next.vdx", "third.vdx", "sub/copied.vdx"})
        EXPECT_TRUE(std::filesystem::exists(File(name))) << name;
}

TEST_F(DbFileTest, PathsStayInsideTheDataDirectoryUnlessAbsolute)
{
    struct Case {
        std::string path;
        STATUS status;
        const char* canonical;
    };
    // The name includes that of the test's own folder, so that runs with different data
    // directories don't meet in the shared parent.
    std::filesystem::path outside = dir.path().parent_path() / ("outside-" + dir.path().filename().string() + ".vdx");
    // canonical is the path the engine reports afterwards; null means the path comes back as it
    // was given. An absolute path inside the data directory is shortened to a relative one.
    // "sub/../back.vdx" goes down and up again and stays inside, while "sub/../../escape.vdx" goes
    // up once more than down and is refused.
    const Case cases[] = {
        {"sub/dir/inner.vdx", NOERROR, "sub/dir/inner.vdx"},
        {"sub/../back.vdx", NOERROR, "back.vdx"},
        
        {(dir.path() / "abs.vdx").string(), NOERROR, "abs.vdx"},
        {"../escape.vdx", ERR_DB_OUTSIDE, nullptr},
        {"sub/../../escape.vdx", ERR_DB_OUTSIDE, nullptr},
        {"", ERR_DB_BAD_PATH, nullptr},
        {std::string(300, 'a'), ERR_NET_PATH_TOO_LONG, nullptr},
        {outside.string(), NOERROR, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(PcDbCreate(c.path.c_str(), 0, FALSE, 0, 0, 0), c.status);
        // A refused path has no database to open, so only the status is checked for it.
        if (c.status)
            continue;
        DBHANDLE db = Open(c.path);
        char path[MAXPATH] = {};
        EXPECT_EQ(PcDbGetPath(db, path, nullptr), NOERROR);
        EXPECT_EQ(std::string(path), c.canonical ? c.canonical : c.path);
        PcDbClose(db);
    }
    EXPECT_TRUE(std::filesystem::exists(File("sub/dir/inner.vdx")));
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.vdx"));
    // The file lies beside the data directory and not in it, so the test removes it itself. That
    // also shows that deletion accepts an absolute path outside.
    EXPECT_EQ(PcDbDelete(outside.string().c_str()), NOERROR);
}

TEST_F(DbFileTest, DamagedFilesGiveAClearStatusAtOpen)
{
    DBHANDLE db = Create("good.vdx");
    // Write enough that the file has many pages, then settle it into the main file.
    char info[DB_INFO_SIZE] = "title";
    ASSERT_EQ(PcDbInfoSet(db, info), NOERROR);
    PcDbClose(db);
    DWORD sizes[2] = {};
    // ReadBytes sees the main file only, while recent writes may still be in the log beside it.
    // Compacting first gives an image that is complete by itself, so the damage done below is the
    // only thing wrong with each copy.
    ASSERT_EQ(PcDbCompact("good.vdx", 0, sizes), NOERROR);
    std::string good = ReadBytes(File("good.vdx"));
    ASSERT_GE(good.size(), 4096u);

    struct Case {
        const char* name;
        std::string bytes;
        STATUS status;
    };
    std::string garbage(8192, '\x5A');
    std::string wrongApp = good;
    // Flipping one bit is certain to change the id, whatever value the engine uses.
    wrongApp[68] ^= 0x01;  // the application id: an SQLite file that is not ours
    // Two statuses are told apart here. Half of the file still has the header with the engine's
    // mark, but fewer pages than it should, and counts as damaged. The first 100 bytes carry the
    // mark too, yet hold no complete page, and count as no database, like the files without the
    // mark.
    const Case cases[] = {
        {"empty.vdx", "", ERR_DB_NOT_DATABASE},
        {"text.vdx", "this is a text file, not a database\n", ERR_DB_NOT_DATABASE},
        {"garbage.vdx", garbage, ERR_DB_NOT_DATABASE},
        {"truncated.vdx", good.substr(0, good.size() / 2), ERR_DB_DAMAGED},
        {"header-only.vdx", good.substr(0, 100), ERR_DB_NOT_DATABASE},
        {"foreign.vdx", wrongApp, ERR_DB_NOT_DATABASE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(File(c.name), c.bytes);
        DBHANDLE handle = NULLHANDLE;
        EXPECT_EQ(PcDbOpen(c.name, &handle), c.status);
        // A failed open must leave no handle behind, or a caller could go on to use or close
        // something that was never opened.
        EXPECT_EQ(handle, NULLHANDLE);
        EXPECT_EQ(ReadBytes(File(c.name)), c.bytes) << "a failed open leaves the file alone";
    }
    DBHANDLE missing = NULLHANDLE;
    EXPECT_EQ(PcDbOpen("missing.vdx", &missing), ERR_DB_NOT_FOUND);
    EXPECT_EQ(PcDbDelete("garbage.vdx"), ERR_DB_NOT_DATABASE) << "never deletes what is not a database";
}

TEST_F(DbFileTest, InformationFieldsRoundTripAndStayBounded)
{
    DBHANDLE db = Create("info.vdx");
    char info[DB_INFO_SIZE] = {};
    ASSERT_EQ(PcDbInfoGet(db, info), NOERROR);
    EXPECT_STREQ(info, "");
    ASSERT_EQ(PcDbInfoFieldSet(info, INFOPARSE_CLASS, "StdTemplate"), NOERROR);
    ASSERT_EQ(PcDbInfoFieldSet(info, INFOPARSE_TITLE, "My Title"), NOERROR);
    ASSERT_EQ(PcDbInfoFieldSet(info, INFOPARSE_CATEGORIES, "a,b"), NOERROR);
    ASSERT_EQ(PcDbInfoSet(db, info), NOERROR);
    PcDbClose(db);

    db = Open("info.vdx");
    char again[DB_INFO_SIZE] = {};
    ASSERT_EQ(PcDbInfoGet(db, again), NOERROR);
    struct Field {
        WORD which;
        const char* text;
    };
    for (Field f : {Field{INFOPARSE_TITLE, "My Title"}, Field{INFOPARSE_CATEGORIES, "a,b"},
                    Field{INFOPARSE_CLASS, "StdTemplate"}, Field{INFOPARSE_DESIGN_CLASS, ""}}) {
        // The buffer starts with other text, so the field that was never set passes only if the
        // call really writes an empty string.
        char buf[128] = "junk";
        EXPECT_EQ(PcDbInfoField(again, f.which, buf, 127), NOERROR);
        EXPECT_STREQ(buf, f.text) << f.which;
    }
    char small[4];
    // Four bytes hold three characters and the terminator. "My Title" is therefore cut to "My ",
    // and the cut is not reported as an error.
    EXPECT_EQ(PcDbInfoField(again, INFOPARSE_TITLE, small, sizeof small), NOERROR);
    EXPECT_STREQ(small, "My ");

    // A field that would push the string past 127 bytes is refused and leaves the buffer alone.
    std::string before = again;
    // The three texts already present take 22 characters, so 120 more exceed 127 however the
    // fields are separated.
    EXPECT_EQ(PcDbInfoFieldSet(again, INFOPARSE_DESIGN_CLASS, std::string(120, 'x').c_str()), ERR_DB_INFO_TOO_LONG);
    EXPECT_EQ(before, again);
    EXPECT_EQ(PcDbInfoFieldSet(again, 4, "x"), ERR_DB_INFO_FIELD);
    EXPECT_EQ(PcDbInfoFieldSet(again, INFOPARSE_TITLE, "two\nlines"), ERR_DB_INFO_FIELD);
    // The new title replaces the old one of 8 characters, and the length is chosen to fill the
    // string to exactly 127. If the string were 30 characters long, 22 would remain without the
    // title, and 127 - 30 + 8 = 105 more make 127. This is the longest title accepted beside the
    // other fields.
    std::string longest(127 - before.size() + std::strlen("My Title"), 't');
    EXPECT_EQ(PcDbInfoFieldSet(again, INFOPARSE_TITLE, longest.c_str()), NOERROR);
    EXPECT_EQ(std::strlen(again), 127u);
    EXPECT_EQ(PcDbInfoSet(db, again), NOERROR);
    PcDbClose(db);
}

TEST_F(DbFileTest, ReplicationRecordRoundTripsAndCopiesKeepOrRenewTheReplicaId)
{
    DBHANDLE db = Create("repl.vdx");
    DBREPLICAINFO info{};
    ASSERT_EQ(PcDbReplInfoGet(db, &info), NOERROR);
    // Joining the two halves with OR asks only that the id is not all zero; either half alone may
    // be.
    EXPECT_NE(info.ID.date | info.ID.time, 0u);
    info.Flags = REPLFLG_DISABLE | REPLFLG_PRIORITY_HIGH | REPLFLG_NO_SEND_DELETIONS;
    info.CutoffInterval = 90;
    info.Cutoff = TIMEDATE{12345, 67890};
    ASSERT_EQ(PcDbReplInfoSet(db, &info), NOERROR);
    PcDbClose(db);
    db = Open("repl.vdx");
    DBREPLICAINFO read{};
    ASSERT_EQ(PcDbReplInfoGet(db, &read), NOERROR);
    // info came from the engine before its settings were changed, so comparing the whole record
    // also proves that storing it kept the replica id.
    EXPECT_EQ(std::memcmp(&read, &info, sizeof info), 0);
    PcDbClose(db);

    DBHANDLE replica = NULLHANDLE, copy = NULLHANDLE;
    ASSERT_EQ(PcDbCreateCopy("repl.vdx", "replica.vdx", NOTE_CLASS_ALL, 0, DBCOPY_REPLICA, &replica), NOERROR);
    ASSERT_EQ(PcDbCreateCopy("repl.vdx", "copy.vdx", NOTE_CLASS_ALL, 0, 0, &copy), NOERROR);
    DBHANDLE other = NULLHANDLE;
    EXPECT_EQ(PcDbCreateCopy("repl.vdx", "copy.vdx", NOTE_CLASS_ALL, 0, 0, &other), ERR_EXISTS);
    EXPECT_EQ(other, NULLHANDLE);
    DBREPLICAINFO r{}, c{};
    ASSERT_EQ(PcDbReplInfoGet(replica, &r), NOERROR);
    ASSERT_EQ(PcDbReplInfoGet(copy, &c), NOERROR);
    // DBCOPY_REPLICA is the only difference between the two copies that matters here. With it the
    // replica id is kept, and without it a new one is made, while the flags are carried over even
    // to the plain copy.
    EXPECT_EQ(std::memcmp(&r.ID, &info.ID, sizeof info.ID), 0);
    EXPECT_NE(std::memcmp(&c.ID, &info.ID, sizeof info.ID), 0);
    EXPECT_EQ(c.Flags, info.Flags);
    TIMEDATE srcId{}, copyId{};
    db = Open("repl.vdx");
    ASSERT_EQ(PcDbGetId(db, &srcId), NOERROR);
    ASSERT_EQ(PcDbGetId(copy, &copyId), NOERROR);
    // The database id is separate from the replica id compared above, and it has to differ for the
    // copy as well.
    EXPECT_NE(std::memcmp(&srcId, &copyId, sizeof srcId), 0) << "a copy is a database of its own";
    for (DBHANDLE h : {db, replica, copy})
        PcDbClose(h);
}

TEST_F(DbFileTest, DeleteRefusesOpenDatabasesAndCompactReportsSizes)
{
    DBHANDLE db = Create("gone.vdx");
    EXPECT_EQ(PcDbDelete("gone.vdx"), ERR_DB_IN_USE);
    DWORD used = 0, free = 0;
    EXPECT_EQ(PcDbSize(db, &used, &free), NOERROR);
    EXPECT_GT(used, 0u);
    PcDbClose(db);
    DWORD sizes[2] = {};
    EXPECT_EQ(PcDbCompact("gone.vdx", 0, sizes), NOERROR);
    EXPECT_GT(sizes[0], 0u);
    EXPECT_GT(sizes[1], 0u);
    // The two sizes may be equal, since a new file may have nothing to give up, but compaction
    // must not make the file larger.
    EXPECT_LE(sizes[1], sizes[0]);
    EXPECT_EQ(PcDbDelete("gone.vdx"), NOERROR);
    EXPECT_FALSE(std::filesystem::exists(File("gone.vdx")));
    EXPECT_EQ(PcDbDelete("gone.vdx"), ERR_DB_NOT_FOUND);
    EXPECT_EQ(PcDbCompact("gone.vdx", 0, sizes), ERR_DB_NOT_FOUND);
}

// A reader of another connection that holds its snapshot through a compaction keeps the last
// checkpoint from moving the compacted file out of the log: once the compaction's wait for readers
// ends it says so, rather than success; with the reader gone it succeeds and leaves the log empty.
TEST_F(DbFileTest, ACompactionWhoseLastCheckpointAReaderKeepsWaitingFails)
{
    PcDbClose(Create("held.vdx"));
    sqlite3* reader = nullptr;
    // The reader goes to SQLite directly, so it stands for a connection that the engine holds no
    // handle for and can't ask to let go.
    ASSERT_EQ(sqlite3_open_v2(File("held.vdx").c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // BEGIN alone takes no snapshot; SQLite takes it at the first read. Without the SELECT there
    // would be nothing to hold the checkpoint back. The transaction stays open until the COMMIT
    // below.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM notes;", nullptr, nullptr, nullptr), SQLITE_OK);
    DWORD sizes[2] = {};
    EXPECT_EQ(PcDbCompact("held.vdx", 0, sizes), ERR_DB_BUSY);
    EXPECT_EQ(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(reader);
    EXPECT_EQ(PcDbCompact("held.vdx", 0, sizes), NOERROR);
    // The log may have been removed altogether or cut to nothing, and both count as empty. The
    // error code overload reports a missing file in none instead of throwing.
    std::error_code none;
    auto log = std::filesystem::file_size(File("held.vdx-wal"), none);
    EXPECT_TRUE(none || log == 0) << log;
}

namespace {

// Counts calls for the life of the process and is never reset, so a test has to compare with the
// values from before its own compaction.
int rewritesHeard[4];
// A listener is told the path and nothing about itself, so its number goes in as a template
// argument. Each N makes a separate function with its own counter, which gives four distinct
// listeners.
template <int N>
void HearRewrite(const std::filesystem::path&)
{
    ++rewritesHeard[N];
}

}  // namespace

/* Whoever reads a file through a snapshot must let go of it before the file is rewritten whole, or
 * the rewrite waits on it: every listener hears of a compaction, however many registered besides
 * the engine's own. */
TEST_F(DbFileTest, EveryRewriteListenerHearsOfACompaction)
{
    // A static initialiser runs once in a process. If the test is repeated in the same run, the
    // listeners are not registered again, which could otherwise count one compaction twice.
    static const bool registered = [] {
        ipellum::ListenToFileRewrites(HearRewrite<0>);
        ipellum::ListenToFileRewrites(HearRewrite<1>);
        ipellum::ListenToFileRewrites(HearRewrite<2>);
        ipellum::ListenToFileRewrites(HearRewrite<3>);
        return true;
    }();
    ASSERT_TRUE(registered);
    PcDbClose(Create("told.vdx"));
    int before[4];
    std::copy(std::begin(rewritesHeard), std::end(rewritesHeard), before);
    DWORD sizes[2] = {};
    ASSERT_EQ(PcDbCompact("told.vdx", 0, sizes), NOERROR);
    // The count must rise by exactly one, so a listener that is told twice fails just like one
    // that is left out.
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(rewritesHeard[n], before[n] + 1) << "listener " << n;
}

TEST_F(DbFileTest, DirectoriesAndFilesShareOneHandleTable)
{
    std::filesystem::create_directories(File("folder"));
    DBHANDLE db = Create("folder/inside.vdx");
    // The empty path stands for the data directory itself. db stays open through the loop, so the
    // comparison of handles shows that directories and files never share a number while both are
    // open.
    for (const char* path : {"folder", ""}) {
        SCOPED_TRACE(path);
        DBHANDLE folder = NULLHANDLE;
        ASSERT_EQ(PcDbOpen(path, &folder), NOERROR);
        EXPECT_NE(folder, db);
        WORD mode = 0, version = 0;
        EXPECT_EQ(PcDbGetMode(folder, &mode), NOERROR);
        EXPECT_EQ(mode, DB_MODE_DIRECTORY);
        EXPECT_EQ(PcDbGetVersion(folder, &version), NOERROR);
        EXPECT_EQ(version, PLATFORM_VERSION);
        char info[DB_INFO_SIZE];
        EXPECT_EQ(PcDbInfoGet(folder, info), ERR_DB_IS_DIRECTORY);
        EXPECT_EQ(PcDbClose(folder), NOERROR);
    }
    WORD version = 0;
    EXPECT_EQ(PcDbGetVersion(db, &version), NOERROR);
    EXPECT_EQ(version, PLATFORM_VERSION);
    // The overwrite flag is set, so it is the path being a directory, and not its existence, that
    // decides the status.
    EXPECT_EQ(PcDbCreate("folder", 0, TRUE, 0, 0, 0), ERR_DB_BAD_PATH) << "a directory is not a database";
    EXPECT_TRUE(std::filesystem::is_directory(File("folder")));
    PcDbClose(db);
}

TEST_F(DbFileTest, TemplatesAreTemplates)
{
    // The name's .vtx ending is all that marks this database as a template; the same call with a
    // .vdx name gives DB_TYPE_DATABASE in the first test.
    DBHANDLE db = Create("design.vtx");
    WORD type = 0;
    EXPECT_EQ(PcDbGetType(db, &type), NOERROR);
    EXPECT_EQ(type, DB_TYPE_TEMPLATE);
    // Starts at a value other than zero, so that the check below shows the failed lookup clearing
    // the id and not merely leaving it alone.
    NOTEID id = 1;
    EXPECT_EQ(PcDbSpecialNoteId(db, SPECIAL_ID_NOTE | NOTE_CLASS_ICON, &id), ERR_SPECIAL_ID);
    EXPECT_EQ(id, 0u);
    ORIGINATORID a{}, b{};
    EXPECT_EQ(PcDbNewOid(db, &a), NOERROR);
    EXPECT_EQ(PcDbNewOid(db, &b), NOERROR);
    EXPECT_NE(std::memcmp(&a, &b, 16), 0);
    PcDbClose(db);
}

TEST(StorageErrorsTest, EveryStorageErrorHasAText)
{
    const STATUS numbers[] = {ERR_EXISTS, ERR_ITEM_NOT_FOUND, ERR_NOTE_DELETED, ERR_NOT_SUMMARY, ERR_NO_MODIFIED_NOTES,
                              ERR_SPECIAL_ID, ERR_NOTE_NOT_FOUND, ERR_DESIGN_NOT_FOUND, ERR_NOTE_INVALID_HANDLE,
                              ERR_NOTE_NULL_ARGUMENT, ERR_NOTE_MEMBER, ERR_ITEM_INVALID_BLOCK,
                              ERR_ITEM_NAME, ERR_ITEM_TOO_LARGE, ERR_ITEM_VALUE, ERR_IDTABLE_INVALID_HANDLE,
                              ERR_IDTABLE_ID_SIZE, ERR_IDTABLE_NULL_ARGUMENT, ERR_FOLDER_NOT_FOLDER,
                              ERR_FOLDER_NAME, ERR_FOLDER_INTO_ITSELF,
                              ERR_REPL_NOT_REPLICAS, ERR_REPL_DISABLED};
    std::vector<STATUS> all(std::begin(numbers), std::end(numbers));
    // Walks every number between the two ends, so the range can't have gaps: each value in it
    // needs a text, even one that no call returns. Errors outside the range are covered only if
    // they are listed above.
    for (STATUS n = ERR_DB_STORAGE; n <= ERR_OBJECT_TOO_LARGE; ++n)
        all.push_back(n);
    for (STATUS n : all) {
        char text[128];
        EXPECT_GT(PcStringLoad(0, n, text, sizeof text), 10) << n;
    }
}

TEST_F(DbFileTest, CopiesTakeTheNotesOfTheMaskAndPrivateDesignOnlyWhenAskedFor)
{
    DBHANDLE db = Create("source.vdx");
    // Saves one note of the given class in db and returns its id, which is read after the update
    // and before the note is closed. Failures inside are recorded as expectations and do not stop
    // the test.
    auto save = [&](WORD noteclass) {
        NOTEHANDLE note;
        EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        EXPECT_EQ(PcNoteInfoSet(note, NOTE_CLASS, &noteclass), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "$TITLE", "x", 1), NOERROR);
        EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR);
        NOTEID id;
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
        PcNoteClose(note);
        return id;
    };
    NOTEID doc = save(NOTE_CLASS_DOCUMENT);
    NOTEID form = save(NOTE_CLASS_DEFAULT | NOTE_CLASS_FORM);
    NOTEID mine = save(NOTE_CLASS_PRIVATE | NOTE_CLASS_VIEW);
    NOTEID gone = save(NOTE_CLASS_DOCUMENT);
    ASSERT_EQ(PcNoteDelete(db, gone, 0), NOERROR);
    PcDbClose(db);
    struct Case {
        const char* path;
        WORD mask;
        std::vector<NOTEID> present;
        std::vector<NOTEID> absent;
    };
    // The last two masks differ only in their lowest bit, and that bit decides whether the
    // document comes along. The private view is taken only under NOTE_CLASS_ALL, and the deleted
    // note under no mask.
    const Case cases[] = {
        {"all.vdx", NOTE_CLASS_ALL, {doc, form, mine}, {gone}},
        {"shared.vdx", 0x6FFF, {doc, form}, {mine, gone}},
        {"design.vdx", 0x6FFE, {form}, {doc, mine, gone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        DBHANDLE copy = NULLHANDLE;
        ASSERT_EQ(PcDbCreateCopy("source.vdx", c.path, c.mask, 0, 0, &copy), NOERROR);
        // A copied note keeps the id it had in the source, which is why ids collected there can be
        // looked up in each copy.
        for (NOTEID id : c.present)
            EXPECT_EQ(PcNoteLookupById(copy, id, nullptr, nullptr, nullptr), NOERROR) << id;
        for (NOTEID id : c.absent)
            EXPECT_EQ(PcNoteLookupById(copy, id, nullptr, nullptr, nullptr), ERR_NOTE_NOT_FOUND) << id;
        NOTEID special = 0;
        // All three masks take the default form, so every copy must find it as its special note
        // and under its old id.
        EXPECT_EQ(PcDbSpecialNoteId(copy, SPECIAL_ID_NOTE | NOTE_CLASS_FORM, &special), NOERROR);
        EXPECT_EQ(special, form);
        // New notes of the copy never take an id the source used.
        NOTEHANDLE note;
        ASSERT_EQ(PcNoteCreate(copy, &note), NOERROR);
        ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
        NOTEID fresh = 0;
        ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &fresh), NOERROR);
        PcNoteClose(note);
        // gone was the last note saved in the source and is in none of the copies. A copy that
        // numbered on from the notes it received could give that id out again, so the numbering
        // has to be carried over from the source.
        EXPECT_GT(fresh, gone);
        PcDbClose(copy);
    }
}

/* Every open option the library may pass is accepted and leaves the handle an ordinary one: it
 * reads and writes, and a second handle writes beside it (a scan lock holds nobody up). */
TEST_F(DbFileTest, OpenOptionsAreAcceptedWithoutEffect)
{
    PcDbClose(Create("options.vdx"));
    // The values run from single bits to 0xFFFF, which sets every bit of the WORD, so even a
    // combination with no name of its own has to be accepted.
    const WORD options[] = {DBOPEN_WITH_SCAN_LOCK, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0080,
                            0x0100, 0x0200, 0x03BF, 0xFFFF};
    for (WORD option : options) {
        SCOPED_TRACE(option);
        DBHANDLE db = NULLHANDLE, other = NULLHANDLE;
        ASSERT_EQ(PcDbOpenWithOptions("options.vdx", option, 0, nullptr, &db, nullptr, nullptr), NOERROR);
        WORD mode = 0;
        EXPECT_EQ(PcDbGetMode(db, &mode), NOERROR);
        EXPECT_EQ(mode, DB_MODE_DATABASE);
        other = Open("options.vdx");
        // Both handles stay open while each in turn saves a note, so a lock held by the first for
        // as long as it is open would make the second writer fail.
        for (DBHANDLE writer : {db, other}) {
            NOTEHANDLE note = NULLHANDLE;
            ASSERT_EQ(PcNoteCreate(writer, &note), NOERROR);
            ASSERT_EQ(PcItemSetText(note, "Form", "Memo", 0xFFFF), NOERROR);
            EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR);
            PcNoteClose(note);
        }
        char info[DB_INFO_SIZE];
        EXPECT_EQ(PcDbInfoGet(db, info), NOERROR);
        EXPECT_EQ(PcDbClose(other), NOERROR);
        EXPECT_EQ(PcDbClose(db), NOERROR);
        DBHANDLE directory = NULLHANDLE;
        // The empty path opens the data directory, so the options have to be accepted for
        // directories as well as files.
        EXPECT_EQ(PcDbOpenWithOptions("", option, 0, nullptr, &directory, nullptr, nullptr), NOERROR);
        EXPECT_EQ(PcDbClose(directory), NOERROR);
    }
}
