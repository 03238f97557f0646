/*
 * queue_test.cpp: message queues between processes of one data directory: order, capacity, waiting,
 * the quit request, and what a killed reader leaves.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "storage_fixture.h"

namespace {

using qdtest::StorageTest;

class QueueTest : public StorageTest {
protected:
    DWORD CreateAndOpen(const char* name, WORD capacity = 0)
    {
        EXPECT_EQ(PcQueueCreate(name, capacity, 0), NOERROR);
        DWORD handle = 0;
        EXPECT_EQ(PcQueueOpen(name, 0, &handle), NOERROR);
        return handle;
    }
    /* Starts the platform in a forked child and opens the queue; exits the child on failure. */
    DWORD ChildOpen(const char* name)
    {
        if (PcInitWithSettings(dir.settingsFile().c_str()) != NOERROR)
            _exit(2);
        DWORD handle = 0;
        if (PcQueueOpen(name, 0, &handle) != NOERROR)
            _exit(3);
        return handle;
    }
    /* Puts the numbers from first to last as messages, waiting while the queue is full. */
    [[noreturn]] void Writer(const char* name, int first, int last)
    {
        DWORD queue = ChildOpen(name);
        for (int i = first; i <= last; ++i) {
            std::string text = std::to_string(i);
            STATUS status;
            while ((status = PcQueuePut(queue, 0, text.c_str(), (WORD)text.size(), 0)) == ERR_QUEUE_FULL)
                std::this_thread::yield();
            if (status)
                _exit(4);
        }
        _exit(0);
    }
    static int Exit(pid_t child)
    {
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

TEST_F(QueueTest, TwoProcessesPassAHundredThousandMessagesInOrder)
{
    constexpr int kMessages = 100000;
    DWORD queue = CreateAndOpen("orders", 500);  // small: the writer meets a full queue often
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0)
        Writer("orders", 0, kMessages - 1);
    char buffer[64];
    int expected = 0;
    for (; expected < kMessages; ++expected) {
        WORD length = 0;
        STATUS status = PcQueueGet(queue, buffer, sizeof buffer, TRUE, 5000, &length);
        ASSERT_EQ(status, NOERROR) << "at message " << expected;
        ASSERT_EQ(std::string(buffer, length), std::to_string(expected));
    }
    EXPECT_EQ(Exit(writer), 0);
    WORD length = 99;
    EXPECT_EQ(PcQueueGet(queue, buffer, sizeof buffer, FALSE, 0, &length), ERR_QUEUE_EMPTY) << "nothing doubled";
    EXPECT_EQ(length, 0);
    EXPECT_EQ(PcQueueClose(queue, 0), NOERROR);
}

TEST_F(QueueTest, AKilledReaderLeavesEveryMessageItDidNotTakeInOrder)
{
    // The reader reports each message it took on a pipe. A kill can fall between taking a message
    // and reporting it: that one message is gone with the reader (the queue keeps no copy of what
    // it handed out). Nothing else may be missing, nothing may come twice or out of order.
    constexpr int kMessages = 20000;
    DWORD queue = CreateAndOpen("work", 200);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0)
        Writer("work", 0, kMessages - 1);
    std::mt19937 random(4242);
    std::vector<int> received;
    int kills = 0, lostInHand = 0;
    for (int round = 0; received.empty() || received.back() != kMessages - 1; ++round) {
        ASSERT_LT(round, 200);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t reader = fork();
        ASSERT_GE(reader, 0);
        if (reader == 0) {
            close(fds[0]);
            DWORD mine = ChildOpen("work");
            char buffer[64];
            for (;;) {
                WORD length = 0;
                STATUS status = PcQueueGet(mine, buffer, sizeof buffer - 1, TRUE, 5000, &length);
                if (status)
                    _exit(5);
                buffer[length] = '\n';
                if (write(fds[1], buffer, length + 1) != length + 1)
                    _exit(6);
                if (std::string(buffer, length) == std::to_string(kMessages - 1))
                    _exit(0);
            }
        }
        close(fds[1]);
        bool killed = round < 12;
        if (killed) {
            usleep(2000 + random() % 30000);
            kill(reader, SIGKILL);
        }
        std::string lines;
        char chunk[4096];
        for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
            lines.append(chunk, (size_t)n);
        close(fds[0]);
        int exit = Exit(reader);
        if (!(killed && exit == 128 + SIGKILL)) {
            ASSERT_EQ(exit, 0);
        }
        size_t start = 0;
        for (size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
            received.push_back(std::stoi(lines.substr(start, end - start)));
        if (exit == 128 + SIGKILL) {
            ++kills;
            // What the next reader finds first tells whether this one died with a message in hand.
            WORD length = 0;
            char buffer[64];
            int last = received.empty() ? -1 : received.back();
            if (last == kMessages - 1)
                break;
            STATUS status = PcQueueGet(queue, buffer, sizeof buffer, TRUE, 5000, &length);
            ASSERT_EQ(status, NOERROR);
            int next = std::stoi(std::string(buffer, length));
            ASSERT_TRUE(next == last + 1 || next == last + 2) << "after " << last << " came " << next;
            if (next == last + 2)
                ++lostInHand;
            received.push_back(next);
        }
    }
    EXPECT_EQ(Exit(writer), 0);
    EXPECT_GT(kills, 0);
    EXPECT_LE(lostInHand, kills);
    for (size_t i = 1; i < received.size(); ++i)
        ASSERT_GT(received[i], received[i - 1]) << "in order, none twice, at " << i;
    EXPECT_EQ((int)received.size() + lostInHand, kMessages) << "none lost but one in a killed reader's hand";
    EXPECT_EQ(PcQueueCount(queue), 0);
    PcQueueClose(queue, 0);
}

TEST_F(QueueTest, MessagesPutWhileNoReaderRunsWaitForTheNextOne)
{
    DWORD queue = CreateAndOpen("mailbag");
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0)
        Writer("mailbag", 1, 300);
    ASSERT_EQ(Exit(writer), 0);  // the writer is gone; its messages are not
    EXPECT_EQ(PcQueueCount(queue), 300);
    EXPECT_EQ(PcQueueCreate("mailbag", 0, 0), ERR_QUEUE_EXISTS) << "a queue in use is not made anew";
    PcQueueClose(queue, 0);
    EXPECT_EQ(PcQueueCreate("mailbag", 0, 0), ERR_QUEUE_EXISTS) << "nor one that holds messages";
    ASSERT_EQ(PcQueueOpen("MailBag", 0, &queue), NOERROR) << "names compare without case";
    char buffer[16];
    WORD length = 0;
    for (int i = 1; i <= 300; ++i) {
        ASSERT_EQ(PcQueueGet(queue, buffer, sizeof buffer, FALSE, 0, &length), NOERROR);
        ASSERT_EQ(std::string(buffer, length), std::to_string(i));
    }
    PcQueueClose(queue, 0);
    EXPECT_EQ(PcQueueCreate("mailbag", 7, 0), NOERROR) << "an unused empty queue is made anew";
}

TEST_F(QueueTest, TheQuitRequestReachesAReaderWaitingInAnotherProcess)
{
    DWORD queue = CreateAndOpen("stop");
    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        DWORD mine = ChildOpen("stop");
        char buffer[16];
        WORD length = 0;
        auto start = std::chrono::steady_clock::now();
        STATUS status = PcQueueGet(mine, buffer, sizeof buffer, TRUE, 20000, &length);
        bool soon = std::chrono::steady_clock::now() - start < std::chrono::seconds(10);
        _exit(status == ERR_QUEUE_QUIT && soon && PcQueueIsQuitPending(mine) ? 0 : 7);
    }
    usleep(100000);  // the reader is waiting by now (if not, it sees the request at once)
    EXPECT_FALSE(PcQueueIsQuitPending(queue));
    ASSERT_EQ(PcQueueQuit(queue), NOERROR);
    EXPECT_EQ(Exit(reader), 0);
    EXPECT_TRUE(PcQueueIsQuitPending(queue));
    EXPECT_EQ(PcQueuePut(queue, 0, "late", 4, 0), ERR_QUEUE_QUIT);
    PcQueueClose(queue, 0);
}

TEST_F(QueueTest, CapacityTimeOutsBuffersAndHandles)
{
    DWORD queue = CreateAndOpen("small", 2);
    EXPECT_EQ(PcQueuePut(queue, 0, "one", 3, 0), NOERROR);
    EXPECT_EQ(PcQueuePut(queue, 0, "", 0, 0), NOERROR) << "an empty message is a message";
    EXPECT_EQ(PcQueuePut(queue, 0, "three", 5, 0), ERR_QUEUE_FULL);
    EXPECT_EQ(PcQueueCount(queue), 2);
    char tiny[2];
    WORD length = 0;
    EXPECT_EQ(PcQueueGet(queue, tiny, sizeof tiny, FALSE, 0, &length), ERR_QUEUE_BUFFER);
    EXPECT_EQ(length, 3) << "the length needed";
    EXPECT_EQ(PcQueueCount(queue), 2) << "the message stays";
    char buffer[8];
    EXPECT_EQ(PcQueueGet(queue, buffer, sizeof buffer, FALSE, 0, &length), NOERROR);
    EXPECT_STREQ(buffer, "one");
    EXPECT_EQ(PcQueueGet(queue, buffer, sizeof buffer, FALSE, 0, &length), NOERROR);
    EXPECT_EQ(length, 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PcQueueGet(queue, buffer, sizeof buffer, TRUE, 150, &length), ERR_QUEUE_EMPTY);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_EQ(PcQueueGet(queue, nullptr, 8, FALSE, 0, &length), ERR_QUEUE_NULL_ARGUMENT);
    EXPECT_EQ(PcQueueClose(queue, 0), NOERROR);
    EXPECT_EQ(PcQueueClose(queue, 0), ERR_QUEUE_BAD_HANDLE);
    EXPECT_EQ(PcQueuePut(queue, 0, "x", 1, 0), ERR_QUEUE_BAD_HANDLE);
    EXPECT_EQ(PcQueueCount(queue), 0);
    DWORD other = 0;
    EXPECT_EQ(PcQueueOpen("nothing-here", 0, &other), ERR_QUEUE_NOT_FOUND);
    EXPECT_EQ(PcQueueOpen("", 0, &other), ERR_QUEUE_BAD_NAME);
    EXPECT_EQ(PcQueueCreate(std::string(QUEUE_MAX_NAME + 1, 'q').c_str(), 0, 0), ERR_QUEUE_BAD_NAME);
    // Names that are not plain words stay inside the queue folder.
    EXPECT_EQ(PcQueueCreate("../../escape/ ..", 0, 0), NOERROR);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".." / "escape"));
    EXPECT_EQ(PcQueueOpen("../../escape/ ..", 0, &other), NOERROR);
    PcQueueClose(other, 0);
}

TEST_F(QueueTest, AQueueFileOfAnEarlierStartOfTheMachineIsTakenAsAbsent)
{
    ASSERT_EQ(PcQueueCreate("old", 0, 0), NOERROR);
    std::filesystem::path file = dir.path() / "queues" / "old.queue";
    ASSERT_TRUE(std::filesystem::exists(file));
    {
        // Another machine start: the boot id the file records differs.
        FILE* f = std::fopen(file.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 24, SEEK_SET);
        std::fputc('#', f);
        std::fclose(f);
    }
    DWORD handle = 0;
    EXPECT_EQ(PcQueueOpen("old", 0, &handle), ERR_QUEUE_NOT_FOUND);
    EXPECT_EQ(PcQueueCreate("old", 0, 0), NOERROR);
    EXPECT_EQ(PcQueueOpen("old", 0, &handle), NOERROR);
    PcQueueClose(handle, 0);
}

}  // namespace
