/*
 * qdaddin.cpp: the server add-in's tie to its session.
 */
#include "qdaddin.h"
#include "qdsession.h"

QDServerAddin::~QDServerAddin()
{
    DetachSession();
}

QDRESULT QDServerAddin::Close()
{
    DetachSession();
    return 0;
}

QDRESULT QDServerAddin::AttachSession(const QDPellumSession* session)
{
    if (!session)
        return QDReport(QDERR_NULL_POINTER);
    QDRESULT status = session->AttachServerAddin(this);
    if (status)
        return QDReport(status);
    SetSession(session);
    return 0;
}

void QDServerAddin::DetachSession()
{
    if (const QDPellumSession* session = GetSession())
        session->ForgetServerAddin(this);
    SetSession(nullptr);
}
