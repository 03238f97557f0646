/*
 * sessmail.cpp: a new memo started in the user's mail database: form "Memo", an empty rich-text
 * "Body", not saved. It addresses and sends nothing; the program does. Its rule: a memo is handed
 * out only once its database and items are made.
 */
#include <memory>

#include "qddb.h"
#include "qddoc.h"
#include "qdmail.h"
#include "qdsession.h"

QDRESULT QDPellumSession::CreateMailMessage(QDMailMessage* message)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!message)
        return QDReport(QDERR_NULL_POINTER);
    QDDatabase mail;
    QDRESULT status = GetMailDatabase(&mail);
    if (status)
        return QDReport(status);
    if ((status = mail.Open()) != 0)
        return QDReport(status);
    // The memo's body holds the mail database open and closes it when the memo is closed.
    auto made = std::make_unique<QDDocumentBody>(mail.GetDatabaseBody(), &status, QDMAILMSGTYPE_MEMO);
    if (status) {
        made.reset();
        mail.Close();
        return QDReport(status);
    }
    *message = made.release();
    return 0;
}
