/*
 * session_test.cpp: the session's start and stop, its settings, names and servers, over a real
 * settings file in a fresh data directory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "framework.h"
#include "pellum.h"
#include "qdaddin.h"
#include "qddtime.h"
#include "qdinter.h"
#include "qdsession.h"
#include "qdtext.h"
#include "session.h"

namespace fs = std::filesystem;
using qdtest::SessionTest;
using qdtest::TempDataDir;
using qdtest::Thrown;
using Settings = std::map<std::string, std::string>;

namespace {

std::string Text(const QDString& text)
{
    return std::string((const char*)text.GetBuf(), text.GetBufLength());
}

QDRESULT Start(QDPellumSession& session, const TempDataDir& dir)
{
    return session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, dir.settingsFile().c_str());
}

using qdtest::ThrowAllErrors;

/* An add-in that counts its closes. */
struct CountingAddin : QDServerAddin {
    explicit CountingAddin(int* closes = nullptr) : closes(closes) {}
    QDRESULT Attach(const QDPellumSession& session) { return AttachSession(&session); }
    QDRESULT Close() override
    {
        if (closes)
            ++*closes;
        return QDServerAddin::Close();
    }
    int* closes;
};

}  // namespace

TEST(SessionLifecycleTest, StartsWithASettingsPath)
{
    TempDataDir dir(Settings{{"Colour", "blue"}});
    QDPellumSession session;
    EXPECT_FALSE(QDIsPellumInitialized());
    ASSERT_EQ(Start(session, dir), 0u);
    EXPECT_TRUE(QDIsPellumInitialized());
    EXPECT_TRUE(PcIsInitialized());
    EXPECT_EQ(Text(session.GetEnvironmentString("Colour")), "blue");
    EXPECT_EQ(Text(session.GetDataDirectory()), dir.path().lexically_normal().string());
    EXPECT_EQ(session.Term(), 0u);
    EXPECT_FALSE(QDIsPellumInitialized());
    EXPECT_FALSE(PcIsInitialized());
    EXPECT_EQ(QDMemoryLiveCount(), 0u);
}

TEST(SessionLifecycleTest, StartsWithAnArgumentNamingTheSettingsFile)
{
    TempDataDir dir(Settings{{"Colour", "green"}});
    std::string argument = "=" + dir.settingsFile();
    char* argv[] = {(char*)"program", argument.data(), nullptr};
    QDPellumSession session;
    ASSERT_EQ(session.Initialize(QDAPI_LIBRARY_VERSION, 2, argv), 0u);
    EXPECT_EQ(Text(session.GetEnvironmentString("Colour")), "green");
    EXPECT_EQ(session.Term(), 0u);
}

TEST(SessionLifecycleTest, FailedStartsLeaveNothingStarted)
{
    TempDataDir dir;
    std::string missing = (dir.path() / "MISSING.INI").string();
    QDPellumSession session;
    EXPECT_EQ(session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, missing.c_str()), (QDRESULT)ERR_ENV_NO_SETTINGS_FILE);
    EXPECT_FALSE(QDIsPellumInitialized());  // the library reference was taken back
    EXPECT_EQ(session.Initialize(200), QDERR_INCOMPATIBLE_VERSION);
    EXPECT_FALSE(QDIsPellumInitialized());
    EXPECT_EQ(session.Term(), QDERR_NOT_INITIALIZED);
    {
        ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] { return session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, missing.c_str()); }),
                  (QDRESULT)ERR_ENV_NO_SETTINGS_FILE);
        EXPECT_EQ(session.Term(), QDERR_NOT_INITIALIZED);  // returned, never thrown
    }
    // A settings path together with arguments fails the assertion, and takes the library back.
    char* argv[] = {(char*)"program", nullptr};
    EXPECT_EQ(Thrown([&] { return session.Initialize(QDAPI_LIBRARY_VERSION, 1, argv, dir.settingsFile().c_str()); }),
              QDERR_ASSERTION_FAILED);
    EXPECT_FALSE(QDIsPellumInitialized());
    EXPECT_FALSE(PcIsInitialized());
    // The session is still usable.
    ASSERT_EQ(Start(session, dir), 0u);
    EXPECT_EQ(Start(session, dir), QDERR_ALREADY_INITIALIZED);
    EXPECT_EQ(session.InitThread(), QDERR_ALREADY_INITIALIZED);
    EXPECT_EQ(session.Term(), 0u);
}

/* A start the platform refuses leaves nothing started, yet the program can still read why. */
TEST(SessionLifecycleTest, RefusedSettingsFileKeepsItsErrorText)
{
    TempDataDir dir;
    fs::path nul = dir.path() / "NUL.INI";
    {
        std::ofstream out(nul, std::ios::binary);
        out << "Directory=.\n" << std::string("Colour=gr\0een\n", 15);
    }
    fs::path large = dir.path() / "LARGE.INI";
    {
        std::ofstream out(large, std::ios::binary);
        out << "Directory=.\n" << std::string(1 << 20, '#');
    }
    struct Case {
        fs::path file;
        STATUS status;
        const char* text;
    } cases[] = {
        {nul, ERR_ENV_SETTINGS_NUL, "A line of the settings file holds a NUL byte"},
        {large, ERR_ENV_FILE_TOO_LARGE, "The file named is too large to be read"},
    };
    for (const Case& c : cases) {
        QDPellumSession session;
        QDRESULT status = session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, c.file.c_str());
        EXPECT_EQ(status, (QDRESULT)c.status) << c.file;
        ASSERT_FALSE(QDIsPellumInitialized());
        char text[512];
        QDGetErrorMessageText(status, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.file;
        char cut[8];
        EXPECT_EQ(QDGetErrorMessageText(status, cut, sizeof cut), 7u);
        EXPECT_EQ(std::string(cut), std::string(c.text, 7));
        // Other platform statuses still have no text while nothing is started.
        QDGetErrorMessageText(546, text, sizeof text);
        EXPECT_STREQ(text, "(no error message available)");
    }
}

TEST(SessionLifecycleTest, TwoSessionsEachHoldTheLibrary)
{
    TempDataDir dir;
    QDPellumSession first, second;
    ASSERT_EQ(Start(first, dir), 0u);
    ASSERT_EQ(Start(second, dir), 0u);
    QDString kept("left behind");  // a body that a handle still holds at the last termination
    EXPECT_EQ(first.Term(1), 0u);  // not the last: no leak report yet
    EXPECT_TRUE(QDIsPellumInitialized());
    EXPECT_TRUE(PcIsInitialized());
    EXPECT_EQ(Text(second.GetEnvironmentString("Directory")), dir.path().string());
    EXPECT_EQ(second.Term(1), QDWARN_UNDELETED_OBJECTS);
    EXPECT_FALSE(QDIsPellumInitialized());
    EXPECT_FALSE(PcIsInitialized());
    EXPECT_EQ(Text(kept), "left behind");  // closed, yet alive until its handle goes
}

TEST(SessionLifecycleTest, LeakWarningOnlyWhenAskedFor)
{
    for (int report : {0, 1}) {
        TempDataDir dir;
        QDPellumSession session;
        ASSERT_EQ(Start(session, dir), 0u);
        QDString held("held");  // its body is still held by this handle at the last termination
        int destroyed = 0;
        new qdtest::PlainObject(&destroyed);  // never released
        EXPECT_EQ(session.Term(report), report ? QDWARN_UNDELETED_OBJECTS : 0u);
        EXPECT_EQ(destroyed, 1);           // destroyed by the last termination in either case
        EXPECT_EQ(Text(held), "held");     // closed, and alive until its handle goes
    }
}

TEST(SessionLifecycleTest, DestructorEndsWhatWasStarted)
{
    TempDataDir dir;
    {
        QDPellumSession session;
        ASSERT_EQ(Start(session, dir), 0u);
    }
    EXPECT_FALSE(QDIsPellumInitialized());
    EXPECT_FALSE(PcIsInitialized());
    // A session from new lives on the runtime heap: not a tracked object.
    DWORD live = QDMemoryLiveCount();
    QDPellumSession* session = new QDPellumSession;
    EXPECT_EQ(QDMemoryLiveCount(), live);
    EXPECT_FALSE(session->IsOnHeap());
    EXPECT_EQ(session->GetClassID(), QDCLASSID_QDPELLUMSESSION);
    EXPECT_EQ(session->GetSession(), nullptr);
    EXPECT_EQ(session->Close(), 0u);
    ASSERT_EQ(Start(*session, dir), 0u);
    delete session;
    EXPECT_FALSE(QDIsPellumInitialized());
}

TEST(SessionLifecycleTest, ThreadSessionOnASecondThread)
{
    QDPellumSession early;
    EXPECT_EQ(early.InitThread(), QDERR_NOT_INITIALIZED);  // no library yet
    EXPECT_EQ(early.TermThread(), QDERR_NOT_INITIALIZED);

    TempDataDir dir;
    QDPellumSession process;
    ASSERT_EQ(Start(process, dir), 0u);
    QDRESULT started = 1, again = 1, ended = 1, endedAgain = 1, term = 1;
    std::string user;
    std::thread([&] {
        QDPellumSession thread;
        started = thread.InitThread();
        again = thread.InitThread();
        user = Text(thread.GetUserNameText());
        term = thread.Term();
        ended = thread.TermThread();
        endedAgain = thread.TermThread();
        QDPellumSession ownEnd;  // ended by its destructor
        EXPECT_EQ(ownEnd.InitThread(), 0u);
    }).join();
    EXPECT_EQ(started, 0u);
    EXPECT_EQ(again, QDERR_ALREADY_INITIALIZED);
    EXPECT_EQ(user, "Anonymous");
    EXPECT_EQ(term, QDERR_NOT_INITIALIZED);  // a thread session does not end the process start
    EXPECT_EQ(ended, 0u);
    EXPECT_EQ(endedAgain, QDERR_NOT_INITIALIZED);
    EXPECT_TRUE(QDIsPellumInitialized());
    EXPECT_EQ(process.Term(), 0u);
}

static QDRESULT FirstHandler(const QDRTPARSERERRORDATA&)
{
    return 1;
}

static QDRESULT SecondHandler(const QDRTPARSERERRORDATA&)
{
    return 2;
}

TEST(SessionLifecycleTest, ParserErrorHandler)
{
    QDPellumSession session;
    EXPECT_EQ(Thrown([&] { session.GetRTParserErrorHandler(); }), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(Thrown([&] { session.SetRTParserErrorHandler(FirstHandler); }), QDERR_NOT_INITIALIZED);
    TempDataDir dir;
    ASSERT_EQ(Start(session, dir), 0u);
    EXPECT_EQ(session.SetRTParserErrorHandler(FirstHandler), nullptr);
    EXPECT_EQ(session.SetRTParserErrorHandler(SecondHandler), FirstHandler);
    EXPECT_EQ(session.GetRTParserErrorHandler(), SecondHandler);
    EXPECT_EQ(session.SetRTParserErrorHandler(nullptr), SecondHandler);
    session.SetRTParserErrorHandler(FirstHandler);
    ASSERT_EQ(session.Term(), 0u);
    ASSERT_EQ(Start(session, dir), 0u);  // a session may start again after Term
    EXPECT_EQ(session.GetRTParserErrorHandler(), nullptr);
    EXPECT_EQ(session.Term(), 0u);
}

TEST(SessionLifecycleTest, TermResetsWhatTheSessionKept)
{
    TempDataDir dir(Settings{{"MailSystem", "1"}});
    QDPellumSession session;
    ASSERT_EQ(Start(session, dir), 0u);
    ASSERT_EQ(session.SetDatabaseOpenFlags(0x20), 0u);
    EXPECT_EQ(session.GetMailProgram(), 1);
    std::string first = Text(session.GetDataDirectory());
    fs::create_directories(dir.path() / "other");
    std::ofstream(dir.settingsFile(), std::ios::trunc) << "MailSystem=2\nDirectory=other\n";
    EXPECT_EQ(session.GetMailProgram(), 1);                 // read once
    EXPECT_EQ(Text(session.GetDataDirectory()), first);     // read once
    ASSERT_EQ(session.Term(), 0u);
    EXPECT_EQ(Thrown([&] { session.GetDatabaseOpenFlags(); }), QDERR_NOT_INITIALIZED);
    ASSERT_EQ(Start(session, dir), 0u);
    EXPECT_EQ(session.GetDatabaseOpenFlags(), 0u);
    EXPECT_EQ(session.GetMailProgram(), 2);
    EXPECT_EQ(Text(session.GetDataDirectory()), (dir.path() / "other").lexically_normal().string());
    EXPECT_EQ(session.Term(), 0u);
}

TEST(SessionAddinTest, ClosedAddinLeavesTheSession)
{
    TempDataDir dir;
    QDPellumSession session;
    int closes = 0;
    CountingAddin addin(&closes);
    EXPECT_EQ(addin.Attach(session), QDERR_NOT_INITIALIZED);
    ASSERT_EQ(Start(session, dir), 0u);
    ASSERT_EQ(addin.Attach(session), 0u);
    EXPECT_EQ(addin.GetSession(), &session);
    CountingAddin second;
    EXPECT_EQ(second.Attach(session), QDERR_PELLUM_ADDIN_ALREADY_INITIALIZED);
    EXPECT_EQ(addin.Close(), 0u);
    EXPECT_EQ(addin.GetSession(), nullptr);
    EXPECT_EQ(second.Attach(session), 0u);  // the place is free again
    EXPECT_EQ(session.Term(), 0u);
    EXPECT_EQ(closes, 1);  // Term closed the second add-in, not the first again
    EXPECT_EQ(second.GetSession(), nullptr);
}

TEST(SessionAddinTest, TermReturnsTheFailureOfTheAddinsCloseAndStillEnds)
{
    struct FailingAddin : CountingAddin {
        QDRESULT Close() override
        {
            CountingAddin::Close();
            return QDERR_INVALID_PARAMETER;
        }
    };
    TempDataDir dir;
    QDPellumSession session;
    FailingAddin addin;
    ASSERT_EQ(Start(session, dir), 0u);
    ASSERT_EQ(addin.Attach(session), 0u);
    EXPECT_EQ(session.Term(), QDERR_INVALID_PARAMETER) << "returned, never thrown away";
    EXPECT_EQ(addin.GetSession(), nullptr);
    EXPECT_EQ(session.Term(), QDERR_NOT_INITIALIZED);
}

TEST(SessionAddinTest, EitherMayGoFirst)
{
    TempDataDir dir;
    int closes = 0;
    {
        // The add-in goes first: Term must not reach it.
        QDPellumSession session;
        ASSERT_EQ(Start(session, dir), 0u);
        {
            CountingAddin addin(&closes);
            ASSERT_EQ(addin.Attach(session), 0u);
        }
        EXPECT_EQ(session.Term(), 0u);
    }
    EXPECT_EQ(closes, 0);
    {
        // The session goes first, destroyed without Term: the add-in is closed and forgets it.
        CountingAddin* addin = new CountingAddin(&closes);
        QDPellumSession* session = new QDPellumSession;
        ASSERT_EQ(Start(*session, dir), 0u);
        QDPellumSession other;
        ASSERT_EQ(Start(other, dir), 0u);  // keeps the library up past the first session
        ASSERT_EQ(addin->Attach(*session), 0u);
        delete session;
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(addin->GetSession(), nullptr);
        delete addin;
        EXPECT_EQ(other.Term(), 0u);
    }
    {
        // A thread session that holds an add-in and is destroyed: nothing dangles.
        QDPellumSession process;
        ASSERT_EQ(Start(process, dir), 0u);
        CountingAddin addin(&closes);
        {
            QDPellumSession thread;
            ASSERT_EQ(thread.InitThread(), 0u);
            ASSERT_EQ(addin.Attach(thread), 0u);
        }
        EXPECT_EQ(addin.GetSession(), nullptr);
        EXPECT_EQ(process.Term(), 0u);
    }
}

/* A started session over a data directory that knows one server with a second data directory. */
class SessionServers : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(alpha.path() / "mail");
        std::ofstream(temp.dir().settingsFile(), std::ios::app)
            << "Server.Alpha/Example=" << alpha.path().string() << "\n"
            << "Server.Gone/Example=" << (temp.dir().path() / "missing").string() << "\n"
            << "UserName=User One/Sales/Example\n";
    }
    TempDataDir alpha;
    qdtest::TempSession temp;
    QDPellumSession& session = temp.session();
};

TEST_F(SessionServers, ServerNamesThroughTheSettings)
{
    QDText names;
    ASSERT_EQ(session.GetServerNames(&names), 0u);
    ASSERT_EQ(names.GetCount(), 2u);
    EXPECT_EQ(Text(names[0]), "Alpha/Example");
    EXPECT_EQ(Text(names[1]), "Gone/Example");
    EXPECT_FALSE(names.IsNoteItem());
    EXPECT_EQ(session.GetServerNames(nullptr), QDERR_NULL_POINTER);
    std::ofstream(temp.dir().settingsFile(), std::ios::trunc) << "[Pellum]\n";
    ASSERT_EQ(session.GetServerNames(&names), 0u);
    EXPECT_EQ(names.GetCount(), 0u);
}

TEST_F(SessionServers, Reachability)
{
    EXPECT_TRUE(session.IsServerAvailable("Alpha/Example"));
    EXPECT_TRUE(session.IsServerAvailable("CN=Alpha/O=Example"));
    EXPECT_FALSE(session.IsServerAvailable("Gone/Example"));
    EXPECT_FALSE(session.IsServerAvailable("Nobody"));
    EXPECT_EQ(Thrown([&] { session.IsServerAvailable(""); }), QDERR_INVALID_PARAMETER);
    // A name that does not convert is a clear status, and nothing is checked with it.
    EXPECT_EQ(Thrown([&] { session.IsServerAvailable("Alpha//Example"); }), (QDRESULT)ERR_NAME_INVALID);
}

TEST_F(SessionServers, ConsoleCommands)
{
    QDString reply("stale");
    ASSERT_EQ(session.ExecuteServer("Alpha/Example", "show server", &reply), 0u);
    EXPECT_NE(Text(reply).find("CN=Alpha/O=Example"), std::string::npos) << Text(reply);
    ASSERT_EQ(session.ExecuteServer("CN=Alpha/O=Example", "show directory", &reply), 0u);
    EXPECT_NE(Text(reply).find("mail/"), std::string::npos) << Text(reply);
    ASSERT_EQ(session.ExecuteServer("Alpha/Example", "reboot now", &reply), 0u);
    EXPECT_NE(Text(reply).find("Unknown command"), std::string::npos) << Text(reply);

    struct Case {
        const char* server;
        const char* command;
        QDRESULT status;
    } cases[] = {
        {"Nobody", "show server", ERR_SERVER_NOT_RESPONDING},
        {"Gone/Example", "show server", ERR_SERVER_NOT_RESPONDING},
        {"Alpha//Example", "show server", ERR_NAME_INVALID},  // never sent on an unchecked name
        {"", "show server", QDERR_INVALID_PARAMETER},
        {"Alpha/Example", "", QDERR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        reply = QDString("stale");
        EXPECT_EQ(session.ExecuteServer(c.server, c.command, &reply), c.status) << c.server;
        if (c.status != QDERR_INVALID_PARAMETER) {
            EXPECT_EQ(Text(reply), "") << c.server;
        }
    }
    EXPECT_EQ(session.ExecuteServer("Alpha/Example", "show server", nullptr), QDERR_NULL_POINTER);
    ThrowAllErrors on;
    EXPECT_EQ(Thrown([&] { return session.ExecuteServer("Nobody", "show time", &reply); }),
              (QDRESULT)ERR_SERVER_NOT_RESPONDING);
}

TEST_F(SessionServers, PlatformVersions)
{
    WORD version = 0;
    ASSERT_EQ(session.GetPellumVersion(&version, ""), 0u);
    EXPECT_EQ(version, PLATFORM_VERSION);
    version = 0;
    ASSERT_EQ(session.GetPellumVersion(&version, "Alpha/Example"), 0u);
    EXPECT_EQ(version, PLATFORM_VERSION);
    EXPECT_EQ(session.GetPellumVersion(&version, "Gone/Example"), (QDRESULT)ERR_SERVER_NOT_RESPONDING);
    EXPECT_EQ(session.GetPellumVersion(nullptr, ""), QDERR_NULL_POINTER);
    // The local version is kept: asked again with the data directory gone, it still answers.
    fs::path moved = temp.dir().path().string() + "-moved";
    fs::rename(temp.dir().path(), moved);
    version = 0;
    EXPECT_EQ(session.GetPellumVersion(&version, ""), 0u);
    EXPECT_EQ(version, PLATFORM_VERSION);
    fs::rename(moved, temp.dir().path());
}

TEST_F(SessionServers, NetworkPaths)
{
    char buffer[MAXPATH];
    EXPECT_EQ(session.ConstructNetPathname("x.vdx", "Alpha/Example", buffer), 0u);
    EXPECT_STREQ(buffer, "Alpha/Example!!x.vdx");
    EXPECT_EQ(session.ConstructNetPathname("x.vdx", "", buffer), 0u);
    EXPECT_STREQ(buffer, "x.vdx");
    EXPECT_EQ(session.ConstructNetPathname("", "Alpha", buffer), QDERR_INVALID_PATHNAME);
    EXPECT_EQ(Thrown([&] { return session.ConstructNetPathname("x.vdx", "", nullptr); }), QDERR_ASSERTION_FAILED);
    ThrowAllErrors on;
    std::string longPath(300, 'p');
    EXPECT_EQ(session.ConstructNetPathname(longPath.c_str(), "", buffer), (QDRESULT)ERR_NET_PATH_TOO_LONG);
    EXPECT_STREQ(buffer, "");
}

TEST_F(SessionServers, Names)
{
    struct Case {
        const char* name;
        const char* canonical;
        const char* abbreviated;
    } cases[] = {
        {"User One/Sales/Example", "CN=User One/OU=Sales/O=Example", "User One/Sales/Example"},
        {"CN=Alpha/O=Example", "CN=Alpha/O=Example", "Alpha/Example"},
        {"Flat", "Flat", "Flat"},
    };
    for (const Case& c : cases) {
        QDString result;
        ASSERT_EQ(session.CanonicalizeName(c.name, &result), 0u) << c.name;
        EXPECT_EQ(Text(result), c.canonical);
        ASSERT_EQ(session.AbbreviateName(c.name, &result), 0u) << c.name;
        EXPECT_EQ(Text(result), c.abbreviated);
    }
    QDString result("unchanged");
    EXPECT_EQ(session.CanonicalizeName("", nullptr), QDERR_NULL_STRING);  // the name is checked first
    EXPECT_EQ(session.CanonicalizeName("A/B", nullptr), QDERR_NULL_POINTER);
    EXPECT_EQ(session.AbbreviateName("", &result), QDERR_NULL_STRING);
    EXPECT_EQ(session.AbbreviateName("CN=A/Sales", &result), (QDRESULT)ERR_NAME_INVALID);
    EXPECT_EQ(Text(result), "unchanged");
    EXPECT_EQ(Text(session.GetUserNameText()), "CN=User One/OU=Sales/O=Example");
}

TEST(SessionSettingsTest, RoundTripsThroughTheFile)
{
    TempDataDir dir;
    {
        QDPellumSession session;
        ASSERT_EQ(Start(session, dir), 0u);
        ASSERT_EQ(session.SetEnvironmentString("Greeting", "Grüß Gott"), 0u);
        ASSERT_EQ(session.SetEnvironmentValue("Answer", -42), 0u);
        ASSERT_EQ(session.SetEnvironmentString("Cleared", ""), 0u);
        EXPECT_EQ(Text(session.GetEnvironmentString("GREETING")), "Grüß Gott");
        EXPECT_EQ(session.GetEnvironmentValue("answer"), -42);
        EXPECT_EQ(session.Term(), 0u);
    }
    std::string text = dir.readSettings();
    EXPECT_NE(text.find("Greeting=Grüß Gott\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Answer=-42\n"), std::string::npos) << text;
    QDPellumSession session;
    ASSERT_EQ(Start(session, dir), 0u);
    EXPECT_EQ(Text(session.GetEnvironmentString("Greeting")), "Grüß Gott");
    EXPECT_EQ(session.GetEnvironmentValue("Answer"), -42);
    EXPECT_EQ(Text(session.GetEnvironmentString("Cleared")), "");
    EXPECT_EQ(Text(session.GetEnvironmentString("NeverSet")), "");
    EXPECT_EQ(session.GetEnvironmentValue("NeverSet"), 0);
    std::string longValue(300, 'v');
    ASSERT_EQ(session.SetEnvironmentString("Long", longValue.c_str()), 0u);
    EXPECT_EQ(Text(session.GetEnvironmentString("Long")), std::string(255, 'v'));
    EXPECT_EQ(session.Term(), 0u);
}

TEST(SessionSettingsTest, BadInputGetsAStatus)
{
    TempDataDir dir;
    QDPellumSession session;
    ASSERT_EQ(Start(session, dir), 0u);
    std::string before = dir.readSettings();
    EXPECT_EQ(session.SetEnvironmentString("", "x"), QDERR_NULL_STRING);
    EXPECT_EQ(session.SetEnvironmentValue("", 1), QDERR_NULL_STRING);
    // What the platform refuses is reported, not passed off as success.
    EXPECT_EQ(session.SetEnvironmentString("A=B", "x"), (QDRESULT)ERR_ENV_BAD_NAME);
    EXPECT_EQ(session.SetEnvironmentString("Name", "two\nlines"), (QDRESULT)ERR_ENV_BAD_VALUE);
    EXPECT_EQ(session.SetEnvironmentValue("Bad\nName", 1), (QDRESULT)ERR_ENV_BAD_NAME);
    EXPECT_EQ(dir.readSettings(), before);
    ThrowAllErrors on;
    EXPECT_EQ(Thrown([&] { return session.SetEnvironmentString("", "x"); }), QDERR_NULL_STRING);
    EXPECT_EQ(session.Term(), 0u);
}

TEST(SessionSettingsTest, UninitialisedSessionRefuses)
{
    TempDataDir dir;
    QDPellumSession other;  // strings need the library, started here by another session
    ASSERT_EQ(Start(other, dir), 0u);
    QDPellumSession session;
    QDString text;
    QDText names;
    WORD version;
    char buffer[MAXPATH];
    // Operations that return a value throw; the others report.
    EXPECT_EQ(Thrown([&] { session.GetEnvironmentValue("x"); }), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(Thrown([&] { session.GetEnvironmentString("x"); }), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(Thrown([&] { session.GetDatabaseOpenFlags(); }), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(Thrown([&] { session.GetInternational(); }), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(Thrown([&] { session.GetCurrentDatetime(); }), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(Thrown([&] { session.GetUserNameText(); }), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(Thrown([&] { session.GetDataDirectory(); }), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(Thrown([&] { session.GetMailProgram(); }), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(Thrown([&] { session.IsServerAvailable("x"); }), QDERR_NOT_INITIALIZED);
    struct Case {
        const char* what;
        QDRESULT status;
    } cases[] = {
        {"SetEnvironmentValue", session.SetEnvironmentValue("x", 1)},
        {"SetEnvironmentString", session.SetEnvironmentString("x", "y")},
        {"SetDatabaseOpenFlags", session.SetDatabaseOpenFlags(1)},
        {"GetPellumVersion", session.GetPellumVersion(&version, "")},
        {"GetServerNames", session.GetServerNames(&names)},
        {"CanonicalizeName", session.CanonicalizeName("x", &text)},
        {"AbbreviateName", session.AbbreviateName("x", &text)},
        {"ConstructNetPathname", session.ConstructNetPathname("x", "", buffer)},
        {"ExecuteServer", session.ExecuteServer("x", "show time", &text)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, QDERR_NOT_INITIALIZED) << c.what;
    EXPECT_EQ(other.Term(), 0u);
}

TEST_F(SessionTest, DefaultOpenFlags)
{
    struct Case {
        DWORD flags;
        QDRESULT status;
        DWORD stored;
    } cases[] = {
        {0x80000001u, 0, 0x80000001u},
        {0x00040000u, QDERR_INVALID_PARAMETER, 0x80000001u},  // no valid bit: the old value stays
        {0x00010000u, 0, 0x00010000u},
        {0, 0, 0},
        {0xFFFC0000u | 0x0040u, QDERR_INVALID_PARAMETER, 0},  // 0x40 is not among the valid bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(session.SetDatabaseOpenFlags(c.flags), c.status) << std::hex << c.flags;
        EXPECT_EQ(session.GetDatabaseOpenFlags(), c.stored) << std::hex << c.flags;
    }
}

TEST(SessionSettingsTest, UserNameIsAskedForUntilThereIsOne)
{
    TempDataDir dir(Settings{{"UserName", "Broken//Name"}});
    QDPellumSession session;
    ASSERT_EQ(Start(session, dir), 0u);
    EXPECT_EQ(Text(session.GetUserNameText()), "");
    dir.writeSettings({{"UserName", "Admin/Example"}});
    EXPECT_EQ(Text(session.GetUserNameText()), "CN=Admin/O=Example");
    dir.writeSettings({{"UserName", "Someone Else"}});
    EXPECT_EQ(Text(session.GetUserNameText()), "CN=Admin/O=Example");  // kept once known
    EXPECT_EQ(session.Term(), 0u);
}

TEST_F(SessionTest, InternationalAndTime)
{
    QDInternational intl = session.GetInternational();
    EXPECT_EQ(intl.GetSession(), &session);
    QDDatetime now = session.GetCurrentDatetime();
    EXPECT_GE(now.GetYear(), 2024u);
    EXPECT_TRUE(now.IsDateValid() && now.IsTimeValid());
}
