/*
 * queue_test.cpp: message queues between processes of one data directory: order, capacity, waiting,
 * the quit request, and a reader killed and restarted that loses nothing.
 */
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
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

TEST_F(QueueTest, AReaderKilledAndRestartedRecordsEveryMessageOnceInOrder)
{
    // A get copies its message into the caller's buffer before the message leaves the queue, so
    // a reader whose buffer is its record (here a shared mapping that outlives it) loses nothing
    // to a kill: a get cut short after its copy leaves the message in the queue as well, and the
    // restarted reader drops that repeat by its number. The record must end up holding every
    // message exactly once, in order, whatever instruction the kills fall on.
    constexpr int kMessages = 100000, kWidth = 8, kSlot = 16;
    struct Record {
        std::atomic<int> taken;    // slots holding a message the reader has kept
        std::atomic<int> repeats;  // messages handed out again after a kill
        char slots[kMessages][kSlot];
    };
    void* mapping = mmap(nullptr, sizeof(Record), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    Record* record = new (mapping) Record{};
    // A slot is whole when all its digits arrived; a copy cut short leaves fewer (the slot was zero).
    auto number = [](const char* slot) {
        for (int i = 0; i < kWidth; ++i)
            if (slot[i] < '0' || slot[i] > '9')
                return -1;
        return std::atoi(std::string(slot, kWidth).c_str());
    };
    DWORD queue = CreateAndOpen("work", 200);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        DWORD mine = ChildOpen("work");
        char text[kSlot];
        for (int i = 0; i < kMessages; ++i) {
            std::snprintf(text, sizeof text, "%0*d", kWidth, i);
            STATUS status;
            while ((status = PcQueuePut(mine, 0, text, kWidth, 0)) == ERR_QUEUE_FULL)
                std::this_thread::yield();
            if (status)
                _exit(4);
        }
        _exit(0);
    }
    std::mt19937 random(4242);
    int kills = 0;
    for (int round = 0; record->taken.load() < kMessages; ++round) {
        ASSERT_LT(round, 200);
        pid_t reader = fork();
        ASSERT_GE(reader, 0);
        if (reader == 0) {
            DWORD mine = ChildOpen("work");
            int k = record->taken.load();
            auto previous = [&](int at) { return at == 0 ? -1 : number(record->slots[at - 1]); };
            // The slot a killed reader was filling: kept when its copy was whole and new.
            if (k < kMessages) {
                int n = number(record->slots[k]);
                if (n >= 0 && n > previous(k))
                    record->taken.store(++k);
                else
                    std::memset(record->slots[k], 0, kSlot);
            }
            while (k < kMessages) {
                WORD length = 0;
                if (PcQueueGet(mine, record->slots[k], kSlot - 1, TRUE, 5000, &length) != NOERROR || length != kWidth)
                    _exit(5);
                int n = number(record->slots[k]);
                if (n <= previous(k)) {
                    if (n != previous(k))
                        _exit(6);  // only the message last kept may come again
                    record->repeats.fetch_add(1);
                    std::memset(record->slots[k], 0, kSlot);
                    continue;
                }
                record->taken.store(++k);
            }
            _exit(0);
        }
        bool killed = round < 12;
        if (killed) {
            usleep(2000 + random() % 30000);
            kill(reader, SIGKILL);
        }
        int exit = Exit(reader);
        if (exit == 128 + SIGKILL)
            ++kills;
        else
            ASSERT_EQ(exit, 0);
    }
    EXPECT_EQ(Exit(writer), 0);
    EXPECT_GT(kills, 0);
    EXPECT_LE(record->repeats.load(), kills) << "a message comes again only after a get a kill cut short";
    for (int i = 0; i < kMessages; ++i)
        ASSERT_EQ(number(record->slots[i]), i) << "every message once, in order, at slot " << i;
    EXPECT_EQ(PcQueueCount(queue), 0);
    WORD length = 99;
    char buffer[kSlot];
    EXPECT_EQ(PcQueueGet(queue, buffer, sizeof buffer, FALSE, 0, &length), ERR_QUEUE_EMPTY) << "nothing left over";
    PcQueueClose(queue, 0);
    record->~Record();
    munmap(mapping, sizeof(Record));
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
