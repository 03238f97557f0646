/*
 * ports_test.cpp: the session's ports and mail server over a real settings file: port lists
 * continued over numbered settings, the port the session uses, and the mail server setting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework.h"
#include "pellum.h"
#include "qdsession.h"
#include "qdtext.h"
#include "session.h"

namespace {

using qdtest::TempSession;
using qdtest::Thrown;
using Settings = std::map<std::string, std::string>;

std::vector<std::string> Entries(const QDText& list)
{
    std::vector<std::string> out;
    for (DWORD i = 0; i < list.GetCount(); ++i)
        out.emplace_back(((QDString)list[i]).GetBuf());
    return out;
}

TEST(SessionPortsTest, PortListsFollowTheirContinuationLines)
{
    struct Case {
        const char* what;
        Settings settings;
        std::vector<std::string> ports;
    } cases[] = {
        {"continued", {{"Ports", "TCPIP,LAN0,*NEXTPORTSLINE*"}, {"Ports1", "COM1"}}, {"TCPIP", "LAN0", "COM1"}},
        {"twice continued",
         {{"Ports", "A,*NEXTPORTSLINE*"}, {"Ports1", "B, *NEXTPORTSLINE*"}, {"Ports2", "C"}, {"Ports3", "D"}},
         {"A", "B", "C"}},
        {"marker not last", {{"Ports", "A,*NEXTPORTSLINE*,B"}, {"Ports1", "C"}}, {"A", "*NEXTPORTSLINE*", "B"}},
        {"trimmed", {{"Ports", " TCPIP , LAN0 "}}, {"TCPIP", "LAN0"}},
        {"continued into nothing", {{"Ports", "A,*NEXTPORTSLINE*"}}, {"A"}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        TempSession temp(c.settings);
        EXPECT_EQ(c.ports, Entries(temp.session().GetPorts())) << c.what;
    }
}

/* The network path the session builds for a server file: it names the chosen port. */
std::string PathOnServer(QDPellumSession& session)
{
    char path[MAXPATH] = {0};
    EXPECT_EQ(0u, session.ConstructNetPathname(QDString("db.vdx"), QDString("Hub"), path));
    return path;
}

TEST(SessionPortsTest, OnlyAnEnabledPortCanBeChosen)
{
    TempSession temp({{"Ports", "TCPIP,*NEXTPORTSLINE*"}, {"Ports1", "COM1"}});
    QDPellumSession& session = temp.session();
    std::string plain = PathOnServer(session);
    EXPECT_EQ(std::string::npos, plain.find("COM1"));
    EXPECT_EQ(0u, session.SetPortName(QDString("COM1")));
    std::string viaPort = PathOnServer(session);
    EXPECT_NE(std::string::npos, viaPort.find("COM1")) << viaPort;
    EXPECT_EQ(QDPlatformStatus(ERR_PORT_DISABLED), session.SetPortName(QDString("X25")));
    EXPECT_EQ(viaPort, PathOnServer(session)) << "a refused port leaves the one chosen";
    EXPECT_EQ(0u, session.SetPortName(QDString("")));
    EXPECT_EQ(plain, PathOnServer(session)) << "empty: the platform's default";
    char text[256];
    EXPECT_NE(0, PcStringLoad(0, ERR_PORT_DISABLED, text, sizeof text));
}

TEST(SessionPortsTest, TheMailServerComesFromTheSettings)
{
    {
        TempSession temp(Settings{{"MailServer", "CN=Hub/O=Example"}});
        EXPECT_STREQ("CN=Hub/O=Example", temp.session().GetMailServer().GetBuf());
    }
    TempSession temp;
    EXPECT_STREQ("", temp.session().GetMailServer().GetBuf());
    // A second session object, never initialised, refuses all three.
    QDPellumSession idle;
    EXPECT_EQ(QDERR_NOT_INITIALIZED, Thrown([&] { idle.GetMailServer(); }));
    EXPECT_EQ(QDERR_NOT_INITIALIZED, Thrown([&] { idle.GetPorts(); }));
    EXPECT_EQ(QDERR_NOT_INITIALIZED, idle.SetPortName(QDString("")));
}

}  // namespace
