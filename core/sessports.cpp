/*
 * sessports.cpp: the session's ports and mail server: the enabled ports of the settings, the port
 * that server operations pass to the platform, and the user's mail server.
 */
#include <cstdio>
#include <cstring>

#include "qdsession.h"
#include "qdtext.h"

#include "pcenv.h"
#include "pcnet.h"

namespace {

const char* const NextPortsLine = "*NEXTPORTSLINE*";

}  // namespace

QDText QDPellumSession::GetPorts()
{
    ThrowIfNotInitialized();
    QDThrowAllErrorsScope scope;
    QDText result;
    QDString value = GetEnvironmentString(QDString("Ports"));
    for (DWORD counter = 1; !value.IsNull() && value.GetLength() != 0; ++counter) {
        QDText line;
        QDRESULT status = value.Parse(QDString(","), &line, QDPARSE_TRIM);
        if (QDIsError(status))
            QDThrow(status);
        DWORD count = line.GetCount();
        bool more = count && std::strcmp(((QDString)line[count - 1]).GetBuf(), NextPortsLine) == 0;
        if (more)
            line.Delete(count - 1, 1);
        if (line.GetCount())
            result << line;
        if (!more)
            break;
        char name[32];
        std::snprintf(name, sizeof name, "Ports%u", (unsigned)counter);
        value = GetEnvironmentString(QDString(name));
    }
    return result;
}

QDRESULT QDPellumSession::SetPortName(const QDString& port)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!port.IsNull() && port.GetLength() != 0) {
        QDText ports;
        try {
            ports = GetPorts();
        } catch (QDRESULT thrown) {
            return QDReport(thrown);
        }
        bool enabled = false;
        for (DWORD i = 0; i < ports.GetCount() && !enabled; ++i)
            enabled = QDStringCompare((QDString)ports[i], port, 0) == 0;
        if (!enabled)
            return QDReport(QDPlatformStatus(ERR_PORT_DISABLED));
        if (port.GetBufLength() >= 32)
            return QDReport(QDPlatformStatus(ERR_PORT_DISABLED));
    }
    PortName = port;
    return 0;
}

QDString QDPellumSession::GetMailServer()
{
    ThrowIfNotInitialized();
    char server[256] = {0};
    PcEnvGetText("MailServer", server, sizeof server - 1);
    return QDString(QDPlatformText(server));
}
