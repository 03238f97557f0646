/*
 * queue_test.cpp: message queues between processes of one data directory: order, capacity, waiting,
 * the quit request, a reader killed and restarted that loses nothing, and queue files whose lock or
 * messages were damaged on disk.
 */
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "childwait.h"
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
    /* The child's exit code, 128 and the signal when one ended it, -1 when it never ended and was
     * killed at the limit (one for a child that never ends, not a speed check). */
    static int Exit(qdtest::OwnedChild& child)
    {
        qdtest::ChildEnd end = child.WaitWithin(std::chrono::minutes(4));
        if (end.killed)
            return -1;
        return WIFEXITED(end.how) ? WEXITSTATUS(end.how) : 128 + WTERMSIG(end.how);
    }
    std::filesystem::path QueueFile(const char* name) const { return dir.path() / "queues" / (std::string(name) + ".queue"); }
    /* Writes bytes into a queue file at an offset, as damage on disk would (the file is mapped
     * shared, so every open handle sees them). */
    void Patch(const char* name, off_t offset, const std::string& bytes)
    {
        int fd = ::open(QueueFile(name).c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), (ssize_t)bytes.size());
        ::close(fd);
    }
    std::string Read(const char* name, off_t offset, size_t length)
    {
        std::string bytes(length, '\0');
        int fd = ::open(QueueFile(name).c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::pread(fd, bytes.data(), length, offset), (ssize_t)length);
        ::close(fd);
        return bytes;
    }
    /* The status of an open and a get without a wait made in a child process (the open's when it
     * fails), or nothing when the child has not returned long after any lock could have been
     * waited for (it is killed then). */
    std::optional<STATUS> GetInChild(const char* name)
    {
        qdtest::OwnedChild child(fork());
        EXPECT_GE(child.pid(), 0);
        if (child.pid() == 0) {
            if (PcInitWithSettings(dir.settingsFile().c_str()) != NOERROR)
                _exit(2);
            DWORD mine = 0;
            STATUS status = PcQueueOpen(name, 0, &mine);
            char buffer[64];
            WORD length = 0;
            if (status == NOERROR)
                status = PcQueueGet(mine, buffer, sizeof buffer, FALSE, 0, &length);
            _exit(status == NOERROR ? 100 : status == ERR_QUEUE_EMPTY ? 101 : status == ERR_QUEUE_DAMAGED ? 102 : 103);
        }
        qdtest::ChildEnd end = child.WaitWithin(std::chrono::minutes(1));
        if (end.killed)
            return std::nullopt;
        int code = end.ExitCode();
        return code == 100 ? NOERROR : code == 101 ? ERR_QUEUE_EMPTY : code == 102 ? ERR_QUEUE_DAMAGED : 0xFFFF;
    }
};

/* The queue file's stored form as the tests damage it: the lock word after the 64-byte head, the
 * version after the magic, the ring after the header page. */
constexpr off_t LockWordAt = 64, VersionAt = 8, RingAt = 4096;

std::string Word32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (8 * i));
    return bytes;
}

TEST_F(QueueTest, TwoProcessesPassAHundredThousandMessagesInOrder)
{
    constexpr int kMessages = 100000;
    DWORD queue = CreateAndOpen("orders", 500);  // small: the writer meets a full queue often
    qdtest::OwnedChild writer(fork());
    ASSERT_GE(writer.pid(), 0);
    if (writer.pid() == 0)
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
    qdtest::OwnedChild writer(fork());
    ASSERT_GE(writer.pid(), 0);
    if (writer.pid() == 0) {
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
        qdtest::OwnedChild reader(fork());
        ASSERT_GE(reader.pid(), 0);
        if (reader.pid() == 0) {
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
            kill(reader.pid(), SIGKILL);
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
    qdtest::OwnedChild writer(fork());
    ASSERT_GE(writer.pid(), 0);
    if (writer.pid() == 0)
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
    qdtest::OwnedChild reader(fork());
    ASSERT_GE(reader.pid(), 0);
    if (reader.pid() == 0) {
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

namespace {

/* A lock that names a holder which is not taking part: any byte of its word set, a live process
 * that never took it, a process that ended. A get never waits for it without end: the lock of a
 * holder that no longer runs is taken over and the queue works on; one that a live process seems
 * to hold is reported as damage. */
TEST_F(QueueTest, ADamagedOrStaleLockGivesAStatusInsteadOfAWaitWithoutEnd)
{
    pid_t sleeper = fork();
    ASSERT_GE(sleeper, 0);
    if (sleeper == 0) {
        pause();
        _exit(0);
    }
    qdtest::OwnedChild reaped(sleeper);  // killed and reaped as the test ends
    qdtest::OwnedChild ended(fork());
    ASSERT_GE(ended.pid(), 0);
    if (ended.pid() == 0)
        _exit(0);
    ASSERT_EQ(Exit(ended), 0);

    struct Case {
        std::string name;
        std::string word;
        std::vector<STATUS> allowed;  // a single byte names a thread that may or may not run here
    };
    std::vector<Case> cases;
    for (int byte = 0; byte < 4; ++byte) {
        std::string word(4, '\0');
        word[byte] = 1;
        cases.push_back({"byte " + std::to_string(byte) + " set to 1", word, {ERR_QUEUE_EMPTY, ERR_QUEUE_DAMAGED}});
    }
    cases.push_back({"held by a live process", Word32((uint32_t)sleeper), {ERR_QUEUE_DAMAGED}});
    cases.push_back({"held by a process that ended", Word32((uint32_t)ended.pid()), {ERR_QUEUE_EMPTY}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD queue = CreateAndOpen("locked");
        Patch("locked", LockWordAt, c.word);
        std::optional<STATUS> status = GetInChild("locked");
        ASSERT_TRUE(status.has_value()) << "the get never returned";
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), *status), c.allowed.end()) << *status;
        if (status == ERR_QUEUE_EMPTY) {
            // Taken over: the queue works on, in this process as in the child.
            char buffer[16];
            WORD length = 0;
            EXPECT_EQ(PcQueuePut(queue, 0, "after", 5, 0), NOERROR);
            EXPECT_EQ(PcQueueGet(queue, buffer, sizeof buffer, FALSE, 0, &length), NOERROR);
            EXPECT_EQ(std::string(buffer, length), "after");
        } else {
            EXPECT_EQ(PcQueuePut(queue, 0, "x", 1, 0), ERR_QUEUE_DAMAGED) << "a put does not wait either";
        }
        PcQueueClose(queue, 0);
        std::filesystem::remove(QueueFile("locked"));
    }
}

/* Any changed byte of a waiting message, its head or its text, is reported and the message is not
 * handed out; nor is any message made up from the damaged bytes. Bytes between records (the
 * padding) may change without harm. */
TEST_F(QueueTest, AChangedByteOfAWaitingMessageIsReportedAndNothingMadeUpIsHandedOut)
{
    // Where the records lie, found from the messages' texts.
    DWORD queue = CreateAndOpen("ledger");
    ASSERT_EQ(PcQueuePut(queue, 7, "PAY 100", 7, 0), NOERROR);
    ASSERT_EQ(PcQueuePut(queue, 7, "PAY 200", 7, 0), NOERROR);
    PcQueueClose(queue, 0);
    const std::string ring = Read("ledger", RingAt, 256);
    const size_t first = ring.find("PAY 100"), second = ring.find("PAY 200");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    const size_t record = second - first, used = first + 7;  // a record's bytes; its head and text

    struct Change {
        const char* name;
        char (*apply)(char);
    } changes[] = {
        {"low bit flipped", [](char c) { return char(c ^ 0x01); }},
        {"high bit flipped", [](char c) { return char(c ^ 0x80); }},
        {"set to '9'", [](char c) { return c == '9' ? '8' : '9'; }},
    };
    for (const Change& change : changes)
        for (size_t at = 0; at < record; ++at) {
            SCOPED_TRACE(std::string(change.name) + " at byte " + std::to_string(at));
            std::filesystem::remove(QueueFile("ledger"));
            queue = CreateAndOpen("ledger");
            ASSERT_EQ(PcQueuePut(queue, 7, "PAY 100", 7, 0), NOERROR);
            ASSERT_EQ(PcQueuePut(queue, 7, "PAY 200", 7, 0), NOERROR);
            std::string byte = Read("ledger", RingAt + (off_t)at, 1);
            byte[0] = change.apply(byte[0]);
            Patch("ledger", RingAt + (off_t)at, byte);
            char buffer[64] = {};
            WORD length = 99;
            STATUS status = PcQueueGet(queue, buffer, sizeof buffer, FALSE, 0, &length);
            if (at < used) {
                EXPECT_EQ(status, ERR_QUEUE_DAMAGED) << "handed out: " << std::string(buffer, length);
                EXPECT_EQ(length, 0);
                EXPECT_EQ(PcQueueCount(queue), 2) << "the damaged message is not taken";
            } else {
                ASSERT_EQ(status, NOERROR);
                EXPECT_EQ(std::string(buffer, length), "PAY 100");
                ASSERT_EQ(PcQueueGet(queue, buffer, sizeof buffer, FALSE, 0, &length), NOERROR);
                EXPECT_EQ(std::string(buffer, length), "PAY 200");
            }
            PcQueueClose(queue, 0);
        }
}

/* The header's state words are read from a file that may have changed since it was mapped: one
 * that picks no state, or a state whose span is not one, gives a status (and no crash). */
TEST_F(QueueTest, ADamagedStateOfTheHeaderGivesAStatus)
{
    const off_t current = LockWordAt + (off_t)sizeof(pthread_mutex_t), states = current + 8;
    auto both = [&](const std::string& state) { return state + state; };
    auto state = [](uint64_t head, uint64_t tail, uint32_t count) {
        return Word32((uint32_t)head) + Word32((uint32_t)(head >> 32)) + Word32((uint32_t)tail) +
               Word32((uint32_t)(tail >> 32)) + Word32(count) + Word32(0);
    };
    struct Case {
        const char* what;
        off_t at;
        std::string bytes;
    } cases[] = {
        {"a selector that picks no state", current, Word32(0x40000000)},
        {"a tail before the head", states, both(state(4096, 0, 1))},
        {"more than the ring between head and tail", states, both(state(0, 64u << 20, 1))},
        {"no message counted between distinct head and tail", states, both(state(0, 24, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD queue = CreateAndOpen("stated");
        ASSERT_EQ(PcQueuePut(queue, 0, "PAY 100", 7, 0), NOERROR);
        Patch("stated", c.at, c.bytes);
        std::optional<STATUS> status = GetInChild("stated");
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, ERR_QUEUE_DAMAGED);
        EXPECT_EQ(PcQueuePut(queue, 0, "PAY 200", 7, 0), ERR_QUEUE_DAMAGED);
        PcQueueClose(queue, 0);
        std::filesystem::remove(QueueFile("stated"));
    }
}

/* A queue file of the earlier form (version 1: records without a checksum, a head of 8 bytes) is
 * read as it stands; once it is empty it takes checked records, and damage is caught from then. */
TEST_F(QueueTest, AQueueFileOfTheEarlierFormIsReadAndChecksItsMessagesOnceEmpty)
{
    ASSERT_EQ(PcQueueCreate("older", 0, 0), NOERROR);
    // Its messages as the earlier form stored them: u32 length, u16 put value, u16 zero, the text,
    // each record rounded up to 8 bytes; then the state that holds them.
    std::string records;
    const std::vector<std::string> texts = {"PAY 100", "", "a message of twenty-four"};
    for (const std::string& text : texts) {
        std::string head = Word32((uint32_t)text.size()) + std::string("\x07\0\0\0", 4);
        records += head + text;
        records.resize((records.size() + 7) & ~size_t(7), '\0');
    }
    const off_t current = LockWordAt + (off_t)sizeof(pthread_mutex_t), states = current + 8;
    std::string state = Word32(0) + Word32(0) + Word32((uint32_t)records.size()) + Word32(0) +
                        Word32((uint32_t)texts.size()) + Word32(0);
    Patch("older", VersionAt, Word32(1));
    Patch("older", RingAt, records);
    Patch("older", current, Word32(0));
    Patch("older", states, state);

    DWORD queue = 0;
    ASSERT_EQ(PcQueueOpen("older", 0, &queue), NOERROR);
    EXPECT_EQ(PcQueueCount(queue), 3);
    char buffer[64];
    WORD length = 0;
    for (const std::string& text : texts) {
        ASSERT_EQ(PcQueueGet(queue, buffer, sizeof buffer, FALSE, 0, &length), NOERROR) << text;
        EXPECT_EQ(std::string(buffer, length), text);
    }
    EXPECT_EQ(Read("older", VersionAt, 4), Word32(2)) << "empty, it takes the current form";
    ASSERT_EQ(PcQueuePut(queue, 0, "PAY 100", 7, 0), NOERROR);
    const std::string ring = Read("older", RingAt, 4096);
    size_t text = ring.find("PAY 100", records.size());
    ASSERT_NE(text, std::string::npos);
    Patch("older", RingAt + (off_t)text + 4, "9");
    EXPECT_EQ(PcQueueGet(queue, buffer, sizeof buffer, FALSE, 0, &length), ERR_QUEUE_DAMAGED);
    // A header that claims the earlier form for checked records is caught too.
    Patch("older", VersionAt, Word32(1));
    EXPECT_EQ(PcQueueGet(queue, buffer, sizeof buffer, FALSE, 0, &length), ERR_QUEUE_DAMAGED);
    PcQueueClose(queue, 0);
}

}  // namespace
