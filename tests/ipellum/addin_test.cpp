/*
 * addin_test.cpp: add-in status lines seen by another process through the server console, stop
 * requests, the task loop's clock answers, and log entries written and read back.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "childwait.h"
#include "datadir.h"
#include "pellum.h"

#include <gtest/gtest.h>

namespace {

using qdtest::TempDataDir;

/* A data directory that is also the server "Alpha/Example" (its console reads the same table). */
class AddinTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body but still call TearDown, so PcTerm runs
    // whether or not the start succeeded.
    void SetUp() override { ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR); }
    void TearDown() override { PcTerm(); }

    // Runs one console command and copies its reply into a string before the block is unlocked and
    // freed, so callers hold no handle. When no reply block comes back the text is empty, and a
    // search in it gives npos.
    std::string Console(const char* command)
    {
        MEMHANDLE reply = NULLHANDLE;
        EXPECT_EQ(PcServerCommand("Alpha/Example", command, &reply), NOERROR);
        std::string text = reply ? (const char*)PcMemLock(reply) : "";
        if (reply) {
            PcMemUnlock(reply);
            PcMemFree(reply);
        }
        return text;
    }
    /* The child's exit code, 128 and the signal when one ended it, -1 when it never ended and was
     * killed at the limit (one for a child that never ends, not a speed check). */
    static int Exit(qdtest::OwnedChild& child)
    {
        qdtest::ChildEnd end = child.WaitWithin(std::chrono::minutes(2));
        if (end.killed)
            return -1;
        return WIFEXITED(end.how) ? WEXITSTATUS(end.how) : 128 + WTERMSIG(end.how);
    }

    TempDataDir dir{{{"Server.Alpha/Example", "."}}};
};

// The child creates three status lines, deletes one, reports over the pipe and then polls for a
// stop request, while the parent looks at it only through the console. The child's exit codes 2 to
// 6 each name the step that failed, so the final check for 0 also tells where it stopped.
TEST_F(AddinTest, AnotherProcessSeesTheStatusLinesAndItsStopRequestEndsTheTask)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    qdtest::OwnedChild task(fork());
    ASSERT_GE(task.pid(), 0);
    // The child leaves through _exit on every path, so it runs neither the fixture's teardown nor
    // gtest's own reporting, of which it holds copies since the fork.
    if (task.pid() == 0) {
        close(ready[0]);
        if (PcInitWithSettings(dir.settingsFile().c_str()) != NOERROR)
            _exit(2);
        DWORD module = 0;
        WORD none = 1;
        PcAddinDefaultsGet(&module, &none);
        WORD main = PcAddinStatusCreate("Indexer");
        WORD extra = PcAddinStatusCreate("Indexer worker");
        WORD gone = PcAddinStatusCreate("Short-lived");
        if (none != 0 || !main || !extra || !gone || module != (DWORD)getpid())
            _exit(3);
        // The default text call takes no line number, so the line must be made the default first;
        // the parent then finds that text beside "Indexer".
        PcAddinDefaultsSet(module, main);
        PcAddinDefaultStatusSetText("%s", "Idle: 100% done");  // a "%" in the text stays text
        PcAddinStatusSetText(extra, "%s", "Scanning names.vdx");
        PcAddinStatusDelete(gone);
        // The byte goes out only after the texts are set and the third line is deleted, so the
        // parent's first look at the console finds the finished state.
        if (write(ready[1], "r", 1) != 1)
            _exit(4);
        auto start = std::chrono::steady_clock::now();
        // Waits in slices of 50 ms until one reports a stop request. The 20 second limit lies well
        // inside the parent's two minutes, so a request that never arrives ends as exit code 5 and
        // not as a kill.
        while (!PcAddinIdleWait(50))
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20))
                _exit(5);
        _exit(PcAddinShouldTerminate() ? 0 : 6);
    }
    // The write end is the child's alone, so that a child that ends before it is ready ends this
    // read; the limit is for one that never gets there nor ends, not a speed check.
    close(ready[1]);
    char byte;
    // The result is 1 once the child is ready and 0 at end of file, when the child ended first and
    // its copy of the write end closed with it.
    ssize_t got = qdtest::ReadWithin(ready[0], &byte, 1, std::chrono::minutes(2));
    close(ready[0]);
    ASSERT_EQ(got, 1) << "the task never came up";

    std::string tasks = Console("show tasks");
    // Both names are padded to one width, so these two searches also check that the texts start in
    // the same column.
    EXPECT_NE(tasks.find("Indexer                   Idle: 100% done"), std::string::npos) << tasks;
    EXPECT_NE(tasks.find("Indexer worker            Scanning names.vdx"), std::string::npos) << tasks;
    EXPECT_EQ(tasks.find("Short-lived"), std::string::npos) << tasks;
    EXPECT_LT(tasks.find("Idle: 100%"), tasks.find("Scanning")) << "the default line first";

    EXPECT_NE(Console("tell other task quit").find("Asked other task to quit"), std::string::npos);
    // Three of the child's 50 ms polls fit in this pause, so a child that took the other task's
    // request for its own would have ended before the next look.
    usleep(150000);
    EXPECT_NE(Console("show tasks").find("Indexer"), std::string::npos) << "another task's request";
    // The doubled spaces and the capitals are deliberate: the command has to reach the task
    // "Indexer" all the same.
    Console("tell  INDEXER  quit");
    EXPECT_EQ(Exit(task), 0);
    // The child has been waited for by now and never deleted its two remaining lines, so it is the
    // end of the process that must clear them.
    tasks = Console("show tasks");
    EXPECT_EQ(tasks.find("Indexer"), std::string::npos) << "a task that ended shows nothing: " << tasks;
    EXPECT_NE(tasks.find("(no add-in is running)"), std::string::npos) << tasks;
}

TEST_F(AddinTest, AStopRequestMadeBeforeATaskStartedDoesNotEndIt)
{
    Console("tell * quit");
    // Puts a gap between the request and the creation of the line, so that the request is clearly
    // the older of the two.
    usleep(5000);
    WORD line = PcAddinStatusCreate("Late starter");
    EXPECT_NE(line, 0);
    EXPECT_FALSE(PcAddinShouldTerminate()) << "an old request is not this task's";
    EXPECT_FALSE(PcAddinYield());
    Console("tell * quit");
    EXPECT_TRUE(PcAddinShouldTerminate()) << "\"*\" asks every task";
    EXPECT_TRUE(PcAddinYield());
    EXPECT_TRUE(PcAddinIdleWait(10000)) << "at once";
    PcAddinStatusDelete(line);
}

TEST_F(AddinTest, ElapsedSecondsAndNewDayAnswerFromTheClock)
{
    EXPECT_FALSE(PcAddinSecondsElapsed(1)) << "the first question starts the count";
    EXPECT_FALSE(PcAddinSecondsElapsed(1));
    // Sleeps 1.1 seconds, just past the span of 1 second, so the next question must answer true;
    // the two questions before it came with no pause between them.
    usleep(1100000);
    EXPECT_TRUE(PcAddinSecondsElapsed(1));
    EXPECT_FALSE(PcAddinSecondsElapsed(1)) << "a true answer starts the count again";
    EXPECT_FALSE(PcAddinSecondsElapsed(120)) << "each span counts on its own";
    EXPECT_FALSE(PcAddinNewDay()) << "the first question notes the day";
    EXPECT_FALSE(PcAddinNewDay());
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(PcAddinIdleWait(120));
    // A false answer means the full 120 ms went by without a request. The steady clock is used
    // because a change of the system time does not move it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
}

/* The documents of the log, each as its items' texts by name. */
std::vector<NOTEID> LogDocuments(DBHANDLE db)
{
    IDTABLEHANDLE all = NULLHANDLE;
    TIMEDATE until;
    std::vector<NOTEID> ids;
    // Yields the ids of the document notes in the order of the id table. On an error the list
    // stays empty, which the caller's check for two documents turns into a failure.
    if (PcDbChangedNoteTable(db, NOTE_CLASS_DOCUMENT, TIMEDATE{0xFFFFFFFF, 0xFFFFFFFF}, &until, &all) != NOERROR)
        return ids;
    NOTEID id;
    for (BOOL more = PcIdTableScan(all, TRUE, &id); more; more = PcIdTableScan(all, FALSE, &id))
        ids.push_back(id);
    PcIdTableDestroy(all);
    return ids;
}

TEST_F(AddinTest, CompletedLogEntriesAreDocumentsOfTheLogAndDiscardedOnesLeaveNothing)
{
    WORD entry = 0;
    ASSERT_EQ(PcLogCreate("Backup finished", &entry), NOERROR);
    NUMBER files = 42.5;
    TIMEDATE when;
    PcTimeNow(&when);
    ASSERT_EQ(PcLogAppendText(entry, 0, "Volume", "nightly"), NOERROR);
    ASSERT_EQ(PcLogAppendNumber(entry, 1, "Files", &files), NOERROR);
    ASSERT_EQ(PcLogAppendTime(entry, 0, "Started", &when), NOERROR);
    // A refused field leaves the entry usable: after these three refusals it is still completed
    // and read back with its good fields.
    EXPECT_EQ(PcLogAppendText(entry, 0, "EventName", "forged"), ERR_LOG_BAD_FIELD) << "the log's own";
    EXPECT_EQ(PcLogAppendText(entry, 0, "two words", "x"), ERR_LOG_BAD_FIELD);
    EXPECT_EQ(PcLogAppendText(entry, 0, "", "x"), ERR_LOG_BAD_FIELD);
    ASSERT_EQ(PcLogComplete(entry), NOERROR);
    EXPECT_EQ(PcLogComplete(entry), ERR_LOG_BAD_HANDLE) << "written once";

    WORD dropped = 0;
    ASSERT_EQ(PcLogCreate("Never written", &dropped), NOERROR);
    ASSERT_EQ(PcLogAppendText(dropped, 0, "Volume", "weekly"), NOERROR);
    ASSERT_EQ(PcLogDiscard(dropped), NOERROR);
    EXPECT_EQ(PcLogAppendText(dropped, 0, "Volume", "x"), ERR_LOG_BAD_HANDLE);
    EXPECT_EQ(PcLogDiscard(dropped), ERR_LOG_BAD_HANDLE);
    // The message goes in as the argument of "%s", so its own "%" must come back unchanged from
    // the "Text" item below.
    PcAddinLogMessage("%s", 0, "disk 90% full");

    DBHANDLE db = NULLHANDLE;
    ASSERT_EQ(PcDbOpen(LOG_DATABASE, &db), NOERROR);
    std::vector<NOTEID> ids = LogDocuments(db);
    ASSERT_EQ(ids.size(), 2u) << "the completed entry and the add-in message; nothing of the discarded one";
    NOTEHANDLE note = NULLHANDLE;
    ASSERT_EQ(PcNoteOpen(db, ids[0], 0, &note), NOERROR);
    char text[256];
    PcItemGetText(note, "EventName", text, sizeof text);
    EXPECT_STREQ(text, "Backup finished");
    PcItemGetText(note, "Volume", text, sizeof text);
    EXPECT_STREQ(text, "nightly");
    PcItemGetText(note, "Program", text, sizeof text);
    EXPECT_STRNE(text, "");
    WORD type = 0;
    BLOCKID value;
    DWORD length = 0;
    ASSERT_EQ(PcItemInfo(note, "Files", 5, nullptr, &type, &value, &length), NOERROR);
    EXPECT_EQ(type, TYPE_NUMBER);
    NUMBER read = 0;
    // A stored value begins with its two-byte type word, so the number starts 2 bytes in. It is
    // copied out with memcpy because that address need not be aligned for a double, and 42.5 has
    // an exact binary form, so comparing with == holds.
    std::memcpy(&read, (char*)PcMemLock(value.pool) + value.offset + 2, sizeof read);
    PcMemUnlock(value.pool);
    EXPECT_EQ(read, 42.5);
    ASSERT_EQ(PcItemInfo(note, "Started", 7, nullptr, &type, &value, &length), NOERROR);
    EXPECT_EQ(type, TYPE_TIME);
    TIMEDATE stamp;
    std::memcpy(&stamp, (char*)PcMemLock(value.pool) + value.offset + 2, sizeof stamp);
    PcMemUnlock(value.pool);
    EXPECT_EQ(PcTimeCompare(&stamp, &when), 0);
    ASSERT_EQ(PcItemInfo(note, "EventTime", 9, nullptr, &type, &value, &length), NOERROR);
    EXPECT_EQ(type, TYPE_TIME);
    PcNoteClose(note);

    ASSERT_EQ(PcNoteOpen(db, ids[1], 0, &note), NOERROR);
    PcItemGetText(note, "Text", text, sizeof text);
    EXPECT_STREQ(text, "disk 90% full");
    PcNoteClose(note);
    PcDbClose(db);

    EXPECT_EQ(PcLogCreate("", &entry), ERR_LOG_BAD_NAME);
    EXPECT_EQ(PcLogCreate("x", nullptr), ERR_LOG_NULL_ARGUMENT);
}

}  // namespace
