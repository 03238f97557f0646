/*
 * sessports.cpp: the session's ports and mail server: the enabled ports of the settings, the port
 * that server operations pass to the platform, and the user's mail server. It changes no setting;
 * its rule: a failure caught inside a lookup comes back through QDReport, as the call's status.
 */
#include <cstdio>
#include <cstring>

#include "qddoc.h"
#include "qdsession.h"
#include "qdtext.h"

#include "pcenv.h"
#include "pcnet.h"
#include "pcnote.h"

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
            (void)line.Delete(count - 1, 1);  // the last entry, which exists
        if (line.GetCount())
            result << line;
        if (!more)
            break;
        char name[32];
        std::snprintf(name, sizeof name, "Ports%u", (unsigned)counter);
        value = GetEnvironmentString(QDString(name));
    }
    if (result.GetCount()) {
        /* A location that cannot be read disables nothing. */
        QDThrowAllErrorsScope quiet(0);
        QDDocument location;
        if (GetLocationDocument(&location) == 0) {
            (void)location.Open(0);  // an unread location has no note handle below
            NOTEHANDLE note = location.GetNoteHandle(TRUE);
            WORD disabled = note ? PcItemTextCount(note, "DisabledPorts") : 0;
            for (WORD i = 0; i < disabled; ++i) {
                char port[256];
                WORD length = PcItemTextEntry(note, "DisabledPorts", i, port, sizeof port - 1);
                port[length] = 0;
                DWORD index = 0;
                if (result.FindEntry(QDString(QDPlatformText(port)), &index) == 0)
                    (void)result.Delete(index, 1);  // an index just found
            }
            location.Close();
        }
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
    bool found = false;
    {
        QDThrowAllErrorsScope scope;
        try {
            QDDocument location;
            if (GetLocationDocument(&location) == 0) {
                QDThrowIfError(location.Open(1));
                NOTEHANDLE note = location.GetNoteHandle(TRUE);
                char type[256] = {0};
                // A location that does not say how it reaches mail leaves the server to the settings.
                bool typed = note && PcItemInfo(note, "MailType", 8, nullptr, nullptr, nullptr, nullptr) == NOERROR;
                if (typed && PcItemTextCount(note, "MailType")) {
                    WORD length = PcItemTextEntry(note, "MailType", 0, type, sizeof type - 1);
                    type[length] = 0;
                }
                if (!typed) {
                    found = false;
                } else if (QDStringCompare(QDString(QDPlatformText(type)), QDString("1"), 0) == 0) {
                    found = true;  // a local mail file: no server
                } else if (note && PcItemTextCount(note, "MailServer")) {
                    char entry[1024];
                    WORD length = PcItemTextEntry(note, "MailServer", 0, entry, sizeof entry);
                    if (length >= 1 && length <= 255) {
                        std::memcpy(server, entry, length);
                        server[length] = 0;
                        found = true;
                    }
                }
                location.Close();
            }
        } catch (QDRESULT) {
            found = false;
            server[0] = 0;
        }
    }
    if (!found)
        PcEnvGetText("MailServer", server, sizeof server - 1);
    return QDString(QDPlatformText(server));
}
