/*
 * addin_test.cpp: the server add-in through the session: its status lines by id, the default line,
 * what another process sees of them, and how add-in and session let go of each other.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "childwait.h"
#include "qdaddin.h"
#include "session.h"
#include "thrown.h"

namespace {

using qdtest::SessionTest;

// Registers server add-ins with a session and checks their status lines from two sides: through
// the add-in's own getters, and in the reply of "show tasks" sent to the server. GetServerAddin
// comes first in each test, since further lines, renames and Close work on the add-in it
// registers. One test runs the add-in in a forked process, where a byte through a pipe tells the
// parent that the lines exist before it asks for them.
class AddinTest : public SessionTest {
protected:
    // The server name here must match the one passed to ExecuteServer, both in Tasks and in the
    // test that sends "tell Archiver quit".
    AddinTest() : SessionTest({{"Server.Alpha/Example", "."}}) {}

    // A failed command is recorded by the EXPECT and the reply is returned anyway. Callers that
    // check for the absence of a name would accept an empty reply, so that EXPECT is what fails
    // the test then.
    std::string Tasks()
    {
        QDString reply;
        EXPECT_EQ(session.ExecuteServer(QDString("Alpha/Example"), QDString("show tasks"), &reply), 0u);
        return reply.GetBuf();
    }
};

TEST_F(AddinTest, FurtherLinesTakeProcessWideIdsAndAreFoundByThem)
{
    QDServerAddin addin;
    ASSERT_EQ(session.GetServerAddin(QDString("Replicator"), QDString("Starting"), &addin), 0u);
    unsigned long first = 0, second = 0, third = 0;
    ASSERT_EQ(addin.CreateStatusLine(QDString("Replicator"), QDString("Pulling"), &first), 0u);
    ASSERT_EQ(addin.CreateStatusLine(QDString("Replicator"), QDString("Pushing"), &second), 0u);
    // Holds only while nothing else in this process creates a line between the two calls.
    EXPECT_EQ(second, first + 1);
    {
        // Another session's add-in takes the next id of the same counter.
        QDPellumSession other;
        ASSERT_EQ(other.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, temp.dir().settingsFile().c_str()), 0u);
        QDServerAddin elsewhere;
        ASSERT_EQ(other.GetServerAddin(QDString("Other"), QDString(""), &elsewhere), 0u);
        ASSERT_EQ(elsewhere.CreateStatusLine(QDString("Other"), QDString("x"), &third), 0u);
        EXPECT_EQ(third, second + 1);
    }

    QDString text;
    ASSERT_EQ(addin.GetStatusLineText(first, &text), 0u);
    EXPECT_STREQ(text.GetBuf(), "Pulling");
    EXPECT_EQ(addin.SetStatusLineText(QDADDIN_DEFAULT_STATUS_LINE_ID, QDString("x")), QDERR_INVALID_ADDIN_STATUS_LINE)
        << "the default line only through its own operations";
    // The id was issued by the same counter but never to this add-in, so being a number already
    // given out is not enough to be accepted.
    EXPECT_EQ(addin.SetStatusLineText(third, QDString("x")), QDERR_INVALID_ADDIN_STATUS_LINE) << "another add-in's";

    ASSERT_EQ(addin.SetStatusLineTaskName(first, QDString("Puller")), 0u);
    ASSERT_EQ(addin.GetStatusLineText(first, &text), 0u);
    EXPECT_STREQ(text.GetBuf(), "Pulling") << "the id and the text stay";
    ASSERT_EQ(addin.GetStatusLineTaskName(first, &text), 0u);
    EXPECT_STREQ(text.GetBuf(), "Puller");

    EXPECT_EQ(addin.DeleteStatusLine(second), 0u);
    EXPECT_EQ(addin.DeleteStatusLine(second), QDERR_INVALID_ADDIN_STATUS_LINE);
    {
        // The same refused delete must now arrive as an exception with the same code. The guard
        // has a block of its own so that the checks after it work with returned codes again.
        qdtest::ThrowAllErrors on;
        EXPECT_EQ(qdtest::Thrown([&] { return addin.DeleteStatusLine(second); }), QDERR_INVALID_ADDIN_STATUS_LINE);
    }
    // The search looks only at the list it is given: first is still a valid line of addin, yet it
    // is not found in an empty list.
    QDObjectList none;
    QDAddinStatusLine* found = nullptr;
    EXPECT_TRUE(QDServerAddin::FindStatusLine(none, first, &found)) << "TRUE means not found";
}

TEST_F(AddinTest, AFurtherLineBecomesTheDefaultLineAndTheOldOneGoes)
{
    QDServerAddin addin;
    ASSERT_EQ(session.GetServerAddin(QDString("Router"), QDString("Idle"), &addin), 0u);
    unsigned long id = 0;
    ASSERT_EQ(addin.CreateStatusLine(QDString("Router worker"), QDString("Delivering"), &id), 0u);
    // SetDefaultStatusLine overwrites id with the default line's id, so the old number is kept to
    // show that it no longer names a line.
    unsigned long old = id;
    ASSERT_EQ(addin.SetDefaultStatusLine(&id), 0u);
    EXPECT_EQ(id, QDADDIN_DEFAULT_STATUS_LINE_ID);
    QDString text;
    EXPECT_EQ(addin.GetStatusLineText(old, &text), QDERR_INVALID_ADDIN_STATUS_LINE);
    EXPECT_STREQ(addin.GetDefaultStatusLineText().GetBuf(), "Delivering");
    EXPECT_STREQ(addin.GetDefaultStatusLineTaskName().GetBuf(), "Router worker");
    std::string tasks = Tasks();
    EXPECT_EQ(tasks.find("Idle"), std::string::npos) << "the old default line is gone: " << tasks;
    addin.SetDefaultStatusLineText(QDString("Waiting for mail"));
    addin.SetDefaultStatusLineTaskName(QDString("Router"));
    tasks = Tasks();
    // The task name is padded to 26 columns: "Router" has 6 letters and is followed by 20 spaces.
    // A change of that width breaks this check and the two in the forked test.
    EXPECT_NE(tasks.find("Router                    Waiting for mail"), std::string::npos) << tasks;
    EXPECT_EQ(tasks.find("Router worker"), std::string::npos) << tasks;
    // id now holds the default line's id, which is not a further line and cannot be promoted
    // again.
    EXPECT_EQ(addin.SetDefaultStatusLine(&id), QDERR_INVALID_ADDIN_STATUS_LINE);
    EXPECT_EQ(addin.SetDefaultStatusLine(nullptr), QDERR_NULL_POINTER);

    addin.Close();
    EXPECT_NE(Tasks().find("(no add-in is running)"), std::string::npos) << "Close deletes every platform line";
    EXPECT_STREQ(addin.GetDefaultStatusLineText().GetBuf(), "") << "no default line after Close";
    // Nothing is checked afterwards; the call only has to return although there is no default line
    // to write to.
    addin.SetDefaultStatusLineText(QDString("ignored"));
}

TEST_F(AddinTest, ReplacingTheDefaultLineLeaksNothingWhenThePlatformHasNoLineForIt)
{
    // A table that cannot be made: the platform gives status line 0 and reports no default line.
    std::filesystem::create_directory(temp.dir().path() / "tasks.db");
    QDServerAddin addin;
    ASSERT_EQ(session.GetServerAddin(QDString("Broken"), QDString("one"), &addin), 0u);
    // Counted after registration, so that only the two renames below can move it. A default line
    // left behind by either would raise the count.
    DWORD live = QDMemoryLiveCount();
    addin.SetDefaultStatusLineTaskName(QDString("Broken again"));
    addin.SetDefaultStatusLineTaskName(QDString("Broken once more"));
    EXPECT_EQ(QDMemoryLiveCount(), live) << "each replaced default line is destroyed";
    unsigned long id = 0;
    ASSERT_EQ(addin.CreateStatusLine(QDString("Broken"), QDString("two"), &id), 0u);
    // Counted anew because the further line has added objects of its own. Promoting it creates no
    // lasting extra object, so losing the old default line must bring the count down.
    live = QDMemoryLiveCount();
    ASSERT_EQ(addin.SetDefaultStatusLine(&id), 0u);
    EXPECT_LT(QDMemoryLiveCount(), live) << "the previous default line went";
    EXPECT_STREQ(addin.GetDefaultStatusLineText().GetBuf(), "two");
}

TEST_F(AddinTest, OneAddinASessionAndEitherMayGoFirst)
{
    {
        QDServerAddin addin;
        ASSERT_EQ(session.GetServerAddin(QDString("First"), QDString(""), &addin), 0u);
        EXPECT_EQ(addin.GetSession(), &session);
        QDServerAddin second;
        EXPECT_EQ(session.GetServerAddin(QDString("Second"), QDString(""), &second), QDERR_PELLUM_ADDIN_ALREADY_INITIALIZED);
        // Even the add-in that is already registered, under its own name, is refused a second
        // registration.
        EXPECT_EQ(session.GetServerAddin(QDString("First"), QDString(""), &addin), QDERR_PELLUM_ADDIN_ALREADY_INITIALIZED);
        EXPECT_STREQ(addin.GetDefaultStatusLineTaskName().GetBuf(), "First") << "the first stays in place";
        ASSERT_EQ(addin.Close(), 0u);
        EXPECT_EQ(session.GetServerAddin(QDString("Second"), QDString(""), &second), 0u) << "free again after Close";
        // second is destroyed here, still registered: it must leave the session as it goes.
    }
    QDServerAddin third, late;
    // Both strings are made before Term, so that the last call is tested without building a string
    // after the session has ended.
    QDString name("Late"), empty("");
    EXPECT_EQ(session.GetServerAddin(QDString("Third"), QDString(""), &third), 0u);
    EXPECT_EQ(session.Term(), 0u) << "Term closes the add-in it holds";
    // third is destroyed only at the end of the test, after Term, so it must no longer point to
    // the session by then.
    EXPECT_EQ(third.GetSession(), nullptr);
    EXPECT_EQ(session.GetServerAddin(name, empty, &late), QDERR_NOT_INITIALIZED);
}

TEST_F(AddinTest, AnAddinInAnotherProcessShowsItsLinesLogsAndEndsWhenAsked)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t task = fork();
    ASSERT_GE(task, 0);
    if (task == 0) {
        close(ready[0]);
        // Assertions in the child would not reach the parent's results, so each failure gets its
        // own exit code: 2 for setup, 3 for the pipe, 4 for a loop that never ends, 5 for an end
        // without a request to terminate.
        int code = 0;
        {
            // The inner block destroys the add-in and then its session before _exit, which runs no
            // destructors.
            QDPellumSession own;
            QDServerAddin addin;
            unsigned long id = 0;
            // The chain stops at the first nonzero status. The "%s" in the last text must reach
            // the task list unformatted.
            if (own.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, temp.dir().settingsFile().c_str()) ||
                own.GetServerAddin(QDString("Archiver"), QDString("Archiving 3 of 10"), &addin) ||
                addin.CreateStatusLine(QDString("Archiver scan"), QDString("Reading %s literally"), &id))
                code = 2;
            addin.AppendLogMessage(QDString("started"));
            if (!code && write(ready[1], "r", 1) != 1)
                code = 3;
            int turns = 0;
            // Setting code to 4 on turn 401 also ends the loop, because the condition tests code
            // before it idles again.
            while (!code && !addin.Idle(50))
                if (++turns > 400)
                    code = 4;
            if (!code && !addin.ShouldAddinTerminate())
                code = 5;
        }
        // Leaves without returning into the test framework, which would otherwise carry on in this
        // process as a second copy of the parent.
        _exit(code);
    }
    // Takes charge of the child before the next ASSERT, which could return from the test early.
    qdtest::OwnedChild owned(task);
    // The write end is the child's alone, so that a child that ends before it is ready ends this
    // read; the limit is for one that never gets there nor ends, not a speed check.
    close(ready[1]);
    char byte = 0;
    ssize_t got = qdtest::ReadWithin(ready[0], &byte, 1, std::chrono::minutes(2));
    close(ready[0]);
    ASSERT_EQ(got, 1) << "the add-in never came up";
    std::string tasks = Tasks();
    EXPECT_NE(tasks.find("Archiver                  Archiving 3 of 10"), std::string::npos) << tasks;
    EXPECT_NE(tasks.find("Archiver scan             Reading %s literally"), std::string::npos) << tasks;
    QDString reply;
    ASSERT_EQ(session.ExecuteServer(QDString("Alpha/Example"), QDString("tell Archiver quit"), &reply), 0u);
    qdtest::ChildEnd end = owned.WaitWithin(std::chrono::minutes(2));
    EXPECT_FALSE(end.killed) << "the add-in never ended";
    EXPECT_TRUE(end.Succeeded()) << end.how;
    // Searching for the bare name covers "Archiver scan" as well, so both lines must be gone.
    EXPECT_EQ(Tasks().find("Archiver"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(temp.dir().path() / "log.vdx")) << "the message went to the log";
}

TEST_F(AddinTest, TheLoopAsksTheClock)
{
    QDServerAddin addin;
    ASSERT_EQ(session.GetServerAddin(QDString("Clock"), QDString(""), &addin), 0u);
    EXPECT_FALSE(addin.HaveMinutesElapsed(2));
    EXPECT_FALSE(addin.HaveSecondsElapsed(120)) << "two minutes are the same span of 120 seconds, just begun";
    EXPECT_FALSE(addin.IsNewDay());
    // Nobody has sent a quit, so a loop of the form while (!addin.Idle()) would go on.
    EXPECT_FALSE(addin.ShouldAddinTerminate());
    EXPECT_FALSE(addin.Idle());
}

}  // namespace
