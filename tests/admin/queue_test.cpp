/*
 * queue_test.cpp: message queues through the session, in one process and between two.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "childwait.h"
#include "qdmqb.h"
#include "session.h"
#include "thrown.h"

#include "pcqueue.h"

namespace {

using qdtest::SessionTest;
using qdtest::Thrown;

class MessageQueueTest : public SessionTest {};

TEST_F(MessageQueueTest, MessagesGoThroughInOrderAndAnEmptyQueueIsAWarning)
{
    QDMessageQueue queue;
    ASSERT_EQ(session.CreateMessageQueue(QDString("orders"), 10, &queue), 0u);
    char first[] = "first", second[] = "second";
    ASSERT_EQ(queue.PutMessage(first, 0), 0u);
    ASSERT_EQ(queue.PutMessage(second, 0), 0u);
    EXPECT_EQ(queue.GetMessageCount(), 2u);
    char buffer[32];
    unsigned long length = 0;
    ASSERT_EQ(queue.GetNextMessage(sizeof buffer, buffer, &length, 0), 0u);
    EXPECT_EQ(std::string(buffer, length), "first");
    ASSERT_EQ(queue.GetNextMessage(sizeof buffer, buffer, &length, 0), 0u);
    EXPECT_EQ(std::string(buffer, length), "second");
    length = 77;
    EXPECT_EQ(queue.GetNextMessage(sizeof buffer, buffer, &length, 0), QDWARN_MESSAGE_QUEUE_EMPTY);
    EXPECT_EQ(length, 0u) << "the length the platform reported";
    EXPECT_EQ(queue.GetNextMessage(sizeof buffer, buffer, &length, 100), QDWARN_MESSAGE_QUEUE_EMPTY)
        << "a wait that ends empty";
}

TEST_F(MessageQueueTest, ANullLengthIsRefusedAndAMessageLongerThanTheLimitIsNotSent)
{
    QDMessageQueue queue;
    ASSERT_EQ(session.CreateMessageQueue(QDString("limits"), &queue), 0u);
    char buffer[16];
    char hello[] = "hello";
    ASSERT_EQ(queue.PutMessage(hello, 0), 0u);
    // The length pointer was written through unchecked.
    EXPECT_EQ(queue.GetNextMessage(sizeof buffer, buffer, nullptr, 0), QDERR_NULL_POINTER);
    EXPECT_EQ(queue.GetMessageCount(), 1u) << "nothing was taken";
    unsigned long length = 0;
    EXPECT_EQ(queue.GetNextMessage(sizeof buffer, nullptr, &length, 0), QDERR_NULL_POINTER);
    ASSERT_EQ(queue.GetNextMessage(sizeof buffer, buffer, &length, 0), 0u);

    // A 16-bit length would have sent the first bytes of a longer message as a message of its own.
    std::string longest(QDMESSAGEQUEUE_MAX_MESSAGE, 'x');
    std::string tooLong(QDMESSAGEQUEUE_MAX_MESSAGE + 1, 'y');
    EXPECT_EQ(queue.PutMessage(tooLong.data(), 0), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(queue.GetMessageCount(), 0u) << "nothing was sent";
    ASSERT_EQ(queue.PutMessage(longest.data(), 0), 0u);
    std::string received(QDMESSAGEQUEUE_MAX_MESSAGE, '\0');
    ASSERT_EQ(queue.GetNextMessage(received.size(), received.data(), &length, 0), 0u);
    EXPECT_EQ(length, QDMESSAGEQUEUE_MAX_MESSAGE);
    EXPECT_EQ(received, longest);
    {
        qdtest::ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] { return queue.PutMessage(tooLong.data(), 0); }), QDERR_OUT_OF_RANGE);
    }
}

TEST_F(MessageQueueTest, OpenAndCloseStates)
{
    ASSERT_EQ(session.CreateMessageQueue(QDString("states"), nullptr), 0u) << "created, opened, closed again";
    QDMessageQueue queue;
    ASSERT_EQ(session.GetMessageQueue(QDString("states"), &queue), 0u);
    EXPECT_EQ(Thrown([&] { queue.GetMessageCount(); }), QDWARN_NOT_OPEN) << "unopened: thrown always";
    char text[] = "x";
    EXPECT_EQ(queue.PutMessage(text, 0), QDWARN_NOT_OPEN);
    ASSERT_EQ(queue.Open(), 0u);
    EXPECT_EQ(queue.Open(), QDWARN_ALREADY_OPEN);
    EXPECT_EQ(queue.Close(), 0u);
    EXPECT_EQ(queue.Close(), QDWARN_NOT_OPEN);
    EXPECT_EQ(queue.Open(), 0u) << "a closed body opens again";

    QDMessageQueue missing;
    ASSERT_EQ(session.GetMessageQueue(QDString("no such queue"), &missing), 0u) << "found by name only when opened";
    EXPECT_EQ(missing.Open(), QDPlatformStatus(ERR_QUEUE_NOT_FOUND));

    QDMessageQueue empty;
    EXPECT_EQ(empty.Open(), QDERR_NO_BODY);
    EXPECT_EQ(empty.Close(), QDWARN_NOT_OPEN);
    EXPECT_EQ(Thrown([&] { empty.Quit(); }), QDERR_NO_BODY);
    EXPECT_EQ(session.GetMessageQueue(QDString("states"), nullptr), QDERR_NULL_POINTER);
}

TEST_F(MessageQueueTest, ACreateRefusedByThePlatformLeavesNothingBehind)
{
    QDMessageQueue queue;
    ASSERT_EQ(session.CreateMessageQueue(QDString("busy"), &queue), 0u);
    DWORD live = QDMemoryLiveCount();
    QDMessageQueue second;
    EXPECT_EQ(session.CreateMessageQueue(QDString("busy"), &second), QDPlatformStatus(ERR_QUEUE_EXISTS));
    EXPECT_TRUE(second.IsNull());
    EXPECT_EQ(QDMemoryLiveCount(), live);
}

TEST_F(MessageQueueTest, EndingTheSessionClosesItsQueues)
{
    {
        QDMessageQueue queue;
        ASSERT_EQ(session.CreateMessageQueue(QDString("ending"), &queue), 0u);
        ASSERT_EQ(session.Term(), 0u);
    }
    // Still open somewhere, the queue could not be made anew.
    ASSERT_EQ(session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, temp.dir().settingsFile().c_str()), 0u);
    QDMessageQueue again;
    EXPECT_EQ(session.CreateMessageQueue(QDString("ending"), &again), 0u);
}

TEST_F(MessageQueueTest, AnotherProcessSendsAndItsQuitRequestWakesTheWaitingReader)
{
    QDMessageQueue queue;
    ASSERT_EQ(session.CreateMessageQueue(QDString("between"), &queue), 0u);
    pid_t sender = fork();
    ASSERT_GE(sender, 0);
    if (sender == 0) {
        int code = 0;
        {
            QDPellumSession own;
            QDMessageQueue mine;
            if (own.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, temp.dir().settingsFile().c_str()) ||
                own.GetMessageQueue(QDString("between"), &mine) || mine.Open())
                code = 2;
            for (int i = 0; i < 1000 && !code; ++i) {
                std::string text = "message " + std::to_string(i);
                if (mine.PutMessage(text.data(), 0))
                    code = 3;
            }
            usleep(200000);  // the reader waits for more by now
            if (!code)
                mine.Quit();
        }
        _exit(code);
    }
    qdtest::OwnedChild owned(sender);
    char buffer[64];
    unsigned long length = 0;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(queue.GetNextMessage(sizeof buffer, buffer, &length, 10000), 0u) << i;
        ASSERT_EQ(std::string(buffer, length), "message " + std::to_string(i));
    }
    EXPECT_EQ(queue.GetNextMessage(sizeof buffer, buffer, &length, 20000), QDPlatformStatus(ERR_QUEUE_QUIT));
    EXPECT_TRUE(queue.IsQuitPending());
    // A limit for a sender that never ends (a lock it was forked with held), not a speed check.
    qdtest::ChildEnd end = owned.WaitWithin(std::chrono::minutes(2));
    EXPECT_FALSE(end.killed) << "the sender never ended";
    EXPECT_TRUE(end.Succeeded()) << end.how;
}

}  // namespace
