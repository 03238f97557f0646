/*
 * qdmqb.h: named message queues through which programs, in one process or several, pass text.
 *
 * The queue, its messages and its waiting are the platform's. A body names a queue and holds the
 * platform's handle while the queue is open here; the session makes bodies (GetMessageQueue,
 * CreateMessageQueue) and keeps them in its object list, so that ending the session closes them.
 */
#ifndef QDMQB_H
#define QDMQB_H

#include "qdcommon.h"
#include "qdstring.h"

/* The longest message a queue takes, in bytes without the terminating zero. */
#define QDMESSAGEQUEUE_MAX_MESSAGE 65535u

class QDAPI QDMessageQueueBody : public QDBody {
public:
    QDMessageQueueBody();
    /* With create, the platform makes the queue (capacity maxMessages, cut to 16 bits) first; its
     * refusal goes to *status and the body keeps no session and no name. The queue is not opened. */
    QDMessageQueueBody(QDPellumSession* session, const QDString& name, unsigned long* status, int create,
                       unsigned long maxMessages);
    ~QDMessageQueueBody() override;
    QDMessageQueueBody(const QDMessageQueueBody&) = delete;
    QDMessageQueueBody& operator=(const QDMessageQueueBody&) = delete;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDMESSAGEQUEUEBODY; }
    /* 0xD00000FF when not open; a failed close keeps the handle, so that it can be tried again. */
    QDRESULT Close() override;

    /* 0xD0000100 when open already. */
    QD_NODISCARD QDRESULT Open();
    /* A NUL-terminated message; 0xC000001A, and nothing sent, when it is longer than 65535 bytes. */
    QD_NODISCARD QDRESULT PutMessage(char* message, unsigned long putValue);
    /* The next message into the buffer; with a time-out (the platform's milliseconds) it waits that
     * long for one. 0xD000010A when the queue stays empty. *messageLength gets the length the
     * platform reported, whatever the result; a null buffer or length is refused (0xC0000017). */
    QD_NODISCARD QDRESULT GetNextMessage(unsigned long bufferSize, char* buffer, unsigned long* messageLength,
                            unsigned long timeout);
    /* These three throw 0xD00000FF when the queue is not open. */
    void Quit();
    BOOL IsQuitPending() const;
    unsigned long GetMessageCount() const;

    int IsOpen() const { return QueueHandle != 0; }
    const QDString& GetName() const { return Name; }

private:
    void ThrowIfNotOpen() const;

    DWORD QueueHandle;
    QDString Name;
    QDPellumSession* OwnSession;
};

class QDAPI QDMessageQueue : public QDHandle<QDMessageQueueBody> {
public:
    QDMessageQueue() = default;
    QDMessageQueue(const QDMessageQueue& other) : QDHandle<QDMessageQueueBody>(other) {}
    ~QDMessageQueue() {}
    QDMessageQueue& operator=(const QDMessageQueue& other)
    {
        QDHandle<QDMessageQueueBody>::operator=(other);
        return *this;
    }
    QDMessageQueue& operator=(QDMessageQueueBody* newBody)
    {
        QDHandle<QDMessageQueueBody>::operator=(newBody);
        return *this;
    }

    QDCLASSID GetClassID() const override { return QDCLASSID_QDMESSAGEQUEUE; }

    /* Binds the handle to a new body for the named queue, neither created nor opened. */
    QD_NODISCARD QDRESULT CreateMessageQueueBody(QDPellumSession* session, const QDString& name);
    QDMessageQueueBody* GetMessageQueueBody() const { return body(); }

    QD_NODISCARD QDRESULT Open();
    QDRESULT Close();
    QD_NODISCARD QDRESULT PutMessage(char* message, unsigned long putValue);
    QD_NODISCARD QDRESULT GetNextMessage(unsigned long bufferSize, char* buffer, unsigned long* messageLength,
                            unsigned long timeout);
    void Quit();
    BOOL IsQuitPending() const;
    unsigned long GetMessageCount() const;
};

#endif
