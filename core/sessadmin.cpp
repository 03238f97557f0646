/*
 * sessadmin.cpp: the session's administration services: message queues, the server add-in,
 * certifiers and ID files.
 */
#include "qdaddin.h"
#include "qdmqb.h"
#include "qdsession.h"

QDRESULT QDPellumSession::GetMessageQueue(const QDString& name, QDMessageQueue* queue)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!queue)
        return QDReport(QDERR_NULL_POINTER);
    if (QDRESULT status = queue->CreateMessageQueueBody(this, name))
        return status;
    QDRESULT added = ObjectList.AddObject(queue->GetMessageQueueBody());
    QDASSERT(added == 0);
    return 0;
}

QDRESULT QDPellumSession::CreateMessageQueue(const QDString& name, unsigned long maxMessages, QDMessageQueue* queue)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    unsigned long status = 0;
    auto* body = new QDMessageQueueBody(this, name, &status, 1, maxMessages);
    if (!status) {
        try {
            status = body->Open();
        } catch (QDRESULT thrown) {
            status = thrown;
        }
    }
    if (status) {
        delete body;
        return QDReport(status);
    }
    if (!queue) {
        body->Close();
        delete body;
        return 0;
    }
    QDRESULT added = 0;
    try {
        added = ObjectList.AddObject(body);
    } catch (QDRESULT thrown) {
        added = thrown;
    }
    if (added) {
        delete body;  // its destructor closes the queue
        return QDReport(added);
    }
    *queue = body;
    return 0;
}

QDRESULT QDPellumSession::CreateMessageQueue(const QDString& name, QDMessageQueue* queue)
{
    return CreateMessageQueue(name, 0, queue);
}

QDRESULT QDPellumSession::GetServerAddin(const QDString& taskName, const QDString& defaultStatusText,
                                         QDServerAddin* addin)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!addin)
        return QDReport(QDERR_NULL_POINTER);
    if (ServerAddin)
        return QDReport(QDERR_PELLUM_ADDIN_ALREADY_INITIALIZED);
    addin->ServerAddinInit(taskName, defaultStatusText, this);
    ServerAddin = addin;
    return 0;
}
