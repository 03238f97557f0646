/*
 * qdmqb.cpp: message queue bodies and their handles. The queue and its messages are the
 * platform's; the body owns only the open queue's handle. Its rule: a handle without a body reports
 * 0xC000001E, and a queue is closed once, by its body.
 */
#include "qdmqb.h"

#include <cstring>
#include <memory>

#include "qdsession.h"

#include "pcqueue.h"

QDMessageQueueBody::QDMessageQueueBody() : QueueHandle(0), OwnSession(nullptr)
{
}

QDMessageQueueBody::QDMessageQueueBody(QDPellumSession* session, const QDString& name, unsigned long* status,
                                       int create, unsigned long maxMessages)
    : QueueHandle(0), OwnSession(nullptr)
{
    if (create) {
        if (STATUS made = PcQueueCreate(name.GetBuf(), (WORD)maxMessages, 0)) {
            if (status)
                *status = QDPlatformStatus(made);
            return;
        }
    }
    SetSession(session);
    OwnSession = session;
    Name = name;
    if (status)
        *status = 0;
}

QDMessageQueueBody::~QDMessageQueueBody()
{
    if (QueueHandle) {
        try {
            QDThrowAllErrorsScope quiet(0);
            Close();
        } catch (...) {
            /* A destructor has nobody to report to. */
        }
    }
}

QDRESULT QDMessageQueueBody::Open()
{
    QDASSERT(OwnSession);
    if (QueueHandle)
        return QDWARN_ALREADY_OPEN;
    DWORD handle = 0;
    if (STATUS status = PcQueueOpen(Name.GetBuf(), 0, &handle))
        return QDReport(QDPlatformStatus(status));
    QueueHandle = handle;
    return 0;
}

QDRESULT QDMessageQueueBody::Close()
{
    if (!QueueHandle)
        return QDWARN_NOT_OPEN;
    if (STATUS status = PcQueueClose(QueueHandle, 0))
        return QDReport(QDPlatformStatus(status));
    QueueHandle = 0;
    return 0;
}

QDRESULT QDMessageQueueBody::PutMessage(char* message, unsigned long putValue)
{
    if (!QueueHandle)
        return QDWARN_NOT_OPEN;
    if (!message)
        return QDReport(QDERR_NULL_POINTER);
    // The platform takes a 16-bit length: a longer message would go out cut short.
    size_t length = std::strlen(message);
    if (length > QDMESSAGEQUEUE_MAX_MESSAGE)
        return QDReport(QDERR_OUT_OF_RANGE);
    if (STATUS status = PcQueuePut(QueueHandle, (WORD)putValue, message, (WORD)length, 0))
        return QDReport(QDPlatformStatus(status));
    return 0;
}

QDRESULT QDMessageQueueBody::GetNextMessage(unsigned long bufferSize, char* buffer, unsigned long* messageLength,
                                            unsigned long timeout)
{
    if (!QueueHandle)
        return QDWARN_NOT_OPEN;
    if (!buffer || !messageLength)
        return QDReport(QDERR_NULL_POINTER);
    WORD length = 0;
    STATUS status = PcQueueGet(QueueHandle, buffer, (WORD)bufferSize, timeout != 0, (DWORD)timeout, &length);
    *messageLength = length;
    if (status == 0)
        return 0;
    if (ERR(status) == ERR_QUEUE_EMPTY)
        return QDWARN_MESSAGE_QUEUE_EMPTY;
    return QDReport(QDPlatformStatus(status));
}

void QDMessageQueueBody::ThrowIfNotOpen() const
{
    if (!QueueHandle)
        QDThrow(QDWARN_NOT_OPEN);
}

void QDMessageQueueBody::Quit()
{
    ThrowIfNotOpen();
    // Quit has no result to give: a request that did not land shows as IsQuitPending false.
    (void)PcQueueQuit(QueueHandle);
}

BOOL QDMessageQueueBody::IsQuitPending() const
{
    ThrowIfNotOpen();
    return PcQueueIsQuitPending(QueueHandle);
}

unsigned long QDMessageQueueBody::GetMessageCount() const
{
    ThrowIfNotOpen();
    return PcQueueCount(QueueHandle);
}

QDRESULT QDMessageQueue::CreateMessageQueueBody(QDPellumSession* session, const QDString& name)
{
    if (!session)
        return QDReport(QDERR_NOT_INITIALIZED);
    unsigned long status = 0;
    auto made = std::make_unique<QDMessageQueueBody>(session, name, &status, 0, 0);
    if (status)
        return QDReport(status);
    *this = made.release();
    return 0;
}

QDRESULT QDMessageQueue::Open()
{
    return ForwardResult([](QDMessageQueueBody* b) { return b->Open(); });
}

QDRESULT QDMessageQueue::Close()
{
    QDMessageQueueBody* target = body();
    return target ? target->Close() : QDWARN_NOT_OPEN;
}

QDRESULT QDMessageQueue::PutMessage(char* message, unsigned long putValue)
{
    return ForwardResult([&](QDMessageQueueBody* b) { return b->PutMessage(message, putValue); });
}

QDRESULT QDMessageQueue::GetNextMessage(unsigned long bufferSize, char* buffer, unsigned long* messageLength,
                                        unsigned long timeout)
{
    return ForwardResult(
        [&](QDMessageQueueBody* b) { return b->GetNextMessage(bufferSize, buffer, messageLength, timeout); });
}

void QDMessageQueue::Quit()
{
    BodyOrThrow()->Quit();
}

BOOL QDMessageQueue::IsQuitPending() const
{
    return BodyOrThrow()->IsQuitPending();
}

unsigned long QDMessageQueue::GetMessageCount() const
{
    return BodyOrThrow()->GetMessageCount();
}
