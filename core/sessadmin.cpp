/*
 * sessadmin.cpp: the session's administration services: message queues, the server add-in,
 * certifiers and ID files. It owns none of those objects' work, only their making and binding;
 * its rule: every status from the objects it makes is passed on through QDReport.
 */
#include <memory>

#include "qdaddin.h"
#include "qdmqb.h"
#include "qdreg.h"
#include "qdsession.h"

#include "pcenv.h"
#include "pcreg.h"

namespace {

/* Clears a buffer that held a password, in a way the compiler keeps. */
void Wipe(void* bytes, size_t size)
{
    volatile BYTE* p = static_cast<volatile BYTE*>(bytes);
    while (size--)
        *p++ = 0;
}

}  // namespace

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
    auto body = std::make_unique<QDMessageQueueBody>(this, name, &status, 1, maxMessages);
    if (!status) {
        try {
            status = body->Open();
        } catch (QDRESULT thrown) {
            status = thrown;
        }
    }
    if (status)
        return QDReport(status);
    if (!queue) {
        body->Close();
        return 0;
    }
    QDRESULT added = 0;
    try {
        added = ObjectList.AddObject(body.get());
    } catch (QDRESULT thrown) {
        added = thrown;
    }
    if (added)
        return QDReport(added);  // the body's destructor closes the queue
    *queue = body.release();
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

QDRESULT QDPellumSession::GetCertifier(const QDString& path, const QDDatetime& expiration, QDCertifier* certifier,
                                       const QDString& password, const QDString& text)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (path.IsNull() || !expiration.IsDateValid() || !certifier)
        return QDReport(QDERR_INVALID_PARAMETER);
    // The converted password lives on this stack only until the platform has opened the file.
    char parsed[CERT_ARG_SIZE] = {0};
    if (!password.IsNull()) {
        STATUS status = PcCertArgParse(password.GetBuf(), parsed);
        if (status) {
            Wipe(parsed, sizeof parsed);
            return QDReport(QDPlatformStatus(status));
        }
    }
    TIMEDATE stamp = expiration.GetTIMEDATE();
    char name[MAXUSERNAME + 1] = {0};
    WORD context = 0, version = 0;
    DWORD hierarchical = 0;
    STATUS status = PcCertContextOpen(path.GetBuf(), password.IsNull() ? nullptr : parsed,
                                      text.IsNull() ? nullptr : text.GetBuf(), &stamp, name, &context, &hierarchical,
                                      &version);
    Wipe(parsed, sizeof parsed);
    if (status)
        return QDReport(QDPlatformStatus(status));
    certifier->Assign(this, context, &stamp, hierarchical, QDPlatformText(name), version);
    return 0;
}

QDRESULT QDPellumSession::GetCertifier(const QDIDFile& file, const QDDatetime& expiration, QDCertifier* certifier,
                                       const QDString& password, const QDString& text)
{
    QDString path = file.GetPath();
    return GetCertifier(path, expiration, certifier, password, text);
}

QDRESULT QDPellumSession::CreateCertifier(const QDString& path, const QDRegistrationOptions& o, const QDString& org,
                                          const QDDatetime& expiration, QDCertifier* certifier, const QDString& text)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (path.IsNull() || org.IsNull() || !expiration.IsDateValid() || !certifier)
        return QDReport(QDERR_INVALID_PARAMETER);
    auto optional = [](const QDString& value) { return value.IsNull() ? nullptr : value.GetBuf(); };
    STATUS status = PcRegCertifier(0, REG_KIND_TOP_CERTIFIER, o.Text13.GetBuf(), optional(o.Text3), org.GetBuf(),
                                   nullptr, optional(o.Text11), path.GetBuf(), optional(o.Text6), optional(o.Text2),
                                   optional(o.Text8), optional(o.Text7), optional(o.Text4), o.Flags, 0,
                                   o.MinPasswordLength, 0, 0);
    if (status)
        return QDReport(QDPlatformStatus(status));
    return GetCertifier(path, expiration, certifier, o.Text11, text);
}

QDRESULT QDPellumSession::CreateCertifier(const QDIDFile& file, const QDRegistrationOptions& options,
                                          const QDString& org, const QDDatetime& expiration, QDCertifier* certifier,
                                          const QDString& text)
{
    QDString path = file.GetPath();
    return CreateCertifier(path, options, org, expiration, certifier, text);
}

QDRESULT QDPellumSession::GetIDFile(const QDString& path, QDIDFile* file) const
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (path.IsNull())
        return QDReport(QDERR_NULL_STRING);
    if (!file)
        return QDReport(QDERR_NULL_POINTER);
    DWORD value = 0;
    if (STATUS status = PcIdFileProperty(path.GetBuf(), IDFILE_NORTH_AMERICAN, &value, sizeof value, nullptr))
        return QDReport(QDPlatformStatus(status));
    *file = QDIDFile(this, path);
    return 0;
}
