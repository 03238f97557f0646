/*
 * net_test.cpp: network paths, hierarchical names, servers and directory handles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datadir.h"
#include "pellum.h"

namespace fs = std::filesystem;

namespace {

// Fill byte for the guard area of a Buffer. It stands for "not written", so a stray write shows up
// as long as it stores some other byte, such as a terminating zero.
const char Canary = '\x7f';

/* A buffer with room beyond its declared size, to see that nothing is written past it. */
struct Buffer {
    // Every byte starts as the canary, the declared part included, so a fresh buffer holds no
    // terminator. Call text() only after the function under test has stored one.
    explicit Buffer(size_t size) : size(size), bytes(size + 64, Canary) {}
    char* data() { return bytes.data(); }
    std::string text() const { return bytes.data(); }
    // Checks the 64 guard bytes from the declared size on. For Buffer(30) these are bytes 30 to
    // 93, so a terminator written at index 30 is caught.
    bool untouchedPastSize() const
    {
        for (size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != Canary)
                return false;
        return true;
    }
    size_t size;
    std::vector<char> bytes;
};

// Unpacks a server list: a WORD count, then that many WORD lengths, then the texts back to back
// without terminators. "Beta" and "Gone/Example" would take 2 + 4 + 4 + 12 = 22 bytes. The block
// is unlocked but not freed, so the caller still owns it.
std::vector<std::string> ReadList(MEMHANDLE handle)
{
    std::vector<std::string> names;
    const char* address = (const char*)PcMemLock(handle);
    // PcOdsRead moves this cursor past what it read, while `address` stays at the start of the
    // block for the size check at the end.
    const void* cursor = address;
    WORD count = 0;
    PcOdsRead(&cursor, ODS_WORD, &count, 1);
    std::vector<WORD> lengths(count);
    // An empty list ends after its count. The data pointer of an empty vector may be null, so the
    // read of the lengths is skipped.
    if (count)
        PcOdsRead(&cursor, ODS_WORD, lengths.data(), count);
    const char* text = (const char*)cursor;
    for (WORD length : lengths) {
        names.emplace_back(text, length);
        text += length;
    }
    // The last text must end exactly where the block ends: no padding, no terminator and no
    // missing bytes.
    EXPECT_EQ((DWORD)(text - address), PcMemSize(handle));
    PcMemUnlock(handle);
    return names;
}

// Copies the reply into a string before it unlocks and frees the block. The handle is dead
// afterwards, which is why callers can pass the same variable to the next command.
std::string ReadReply(MEMHANDLE handle)
{
    std::string reply = (const char*)PcMemLock(handle);
    PcMemUnlock(handle);
    PcMemFree(handle);
    return reply;
}

}  // namespace

TEST(NetPathTest, BuildAndParseRoundTrip)
{
    // 31 characters is the longest port accepted; the next test shows 32 refused.
    std::string port31(31, 'p');
    // A null `path` means that the built text is not compared and the case rests on parsing it
    // back. Null and empty ports or servers both mean "none" and add no separator.
    struct Case {
        const char* port;
        const char* server;
        const char* file;
        const char* path;
    } cases[] = {
        {nullptr, nullptr, "mail/user.vdx", "mail/user.vdx"},
        {"", "", "names.vdx", "names.vdx"},
        {nullptr, "CN=Alpha/O=Example", "names.vdx", "CN=Alpha/O=Example!!names.vdx"},
        {"TCPIP", "Alpha/Example", "x.vdx", "TCPIP!!Alpha/Example!!x.vdx"},
        {nullptr, "Alpha", "", "Alpha!!"},
        {nullptr, "Alpha", "!odd!name!", "Alpha!!!odd!name!"},
        {nullptr, "", "/abs/data", "/abs/data"},
        {port31.c_str(), "S", "f", nullptr},  // the longest port
    };
    for (const Case& c : cases) {
        char path[MAXPATH];
        ASSERT_EQ(PcNetPathBuild(c.port, c.server, c.file, path), NOERROR) << c.file;
        if (c.path) {
            EXPECT_STREQ(path, c.path);
        }
        char port[MAXPORTNAME], server[MAXPATH], file[MAXPATH];
        // The first "!!" that can split does so: "Alpha!!!odd!name!" gives the server "Alpha" and
        // the file "!odd!name!", since the third mark already belongs to the file.
        ASSERT_EQ(PcNetPathParse(path, port, server, file), NOERROR) << path;
        // Parsing reports an absent part as an empty string, so a null given to the build comes
        // back as "".
        EXPECT_STREQ(port, c.port ? c.port : "") << path;
        EXPECT_STREQ(server, c.server ? c.server : "") << path;
        EXPECT_STREQ(file, c.file) << path;
        // Without a port buffer the port is dropped.
        ASSERT_EQ(PcNetPathParse(path, nullptr, server, file), NOERROR);
        EXPECT_STREQ(file, c.file);
    }
}

TEST(NetPathTest, BuildRefusesWhatWouldNotParseBack)
{
    std::string port32(32, 'p');
    // "Server" (6), the separator (2) and 250 more make 258 bytes, over the limit of 255, though
    // each part would fit alone.
    std::string longFile(250, 'f');
    struct Case {
        const char* port;
        const char* server;
        const char* file;
        STATUS status;
    } cases[] = {
        {port32.c_str(), "S", "f", ERR_NET_PORT_TOO_LONG},
        {"TCPIP", "", "f", ERR_NET_PATH_INVALID},       // a port leads to a server
        {nullptr, "Al!pha", "f", ERR_NET_PATH_INVALID},
        {"TC!P", "S", "f", ERR_NET_PATH_INVALID},
        {nullptr, "S", "a!!b", ERR_NET_PATH_INVALID},
        {nullptr, "Server", longFile.c_str(), ERR_NET_PATH_TOO_LONG},
    };
    for (const Case& c : cases) {
        // A new buffer for each case, so that the canaries are whole again and no earlier result
        // can pass for this one's.
        Buffer path(MAXPATH);
        EXPECT_EQ(PcNetPathBuild(c.port, c.server, c.file, path.data()), c.status) << c.file;
        // A refused build must still store a terminator at the start, so a caller that ignores the
        // status reads an empty path and not a partial one.
        EXPECT_EQ(path.text(), "");
        EXPECT_TRUE(path.untouchedPastSize());
    }
    EXPECT_EQ(PcNetPathBuild(nullptr, "S", "f", nullptr), ERR_NET_BAD_ARGUMENT);
    // Exactly 255 bytes fit.
    std::string fits(255 - 3, 'f');
    char path[MAXPATH];
    // "S!!" takes 3 bytes and the file 252, which gives 255 without the terminator.
    EXPECT_EQ(PcNetPathBuild(nullptr, "S", fits.c_str(), path), NOERROR);
    EXPECT_EQ(std::strlen(path), 255u);
}

TEST(NetPathTest, ParseRefusesAndLeavesEmptyOutputs)
{
    std::string longPort = std::string(32, 'p') + "!!S!!f";
    std::string longServer = std::string(256, 's') + "!!f";
    // With no separator in it the whole text is the file part, so this case tests the file's own
    // limit.
    std::string longFile = std::string(300, 'f');
    struct Case {
        const char* path;
        STATUS status;
    } cases[] = {
        {"a!!b!!c!!d", ERR_NET_PATH_INVALID},
        {"P!!!!f", ERR_NET_PATH_INVALID},  // a port without a server
        {longPort.c_str(), ERR_NET_PORT_TOO_LONG},
        {longServer.c_str(), ERR_NET_PATH_TOO_LONG},
        {longFile.c_str(), ERR_NET_PATH_TOO_LONG},
    };
    for (const Case& c : cases) {
        Buffer port(MAXPORTNAME), server(MAXPATH), file(MAXPATH);
        EXPECT_EQ(PcNetPathParse(c.path, port.data(), server.data(), file.data()), c.status) << c.path;
        // The joined text is empty only if all three outputs are. In the case with a long file,
        // for instance, nothing parsed before the refusal may stay behind.
        EXPECT_EQ(port.text() + server.text() + file.text(), "");
        EXPECT_TRUE(port.untouchedPastSize() && server.untouchedPastSize() && file.untouchedPastSize());
    }
    char server[MAXPATH], file[MAXPATH];
    // The path and the server buffer are required, unlike the port buffer, which callers may leave
    // null.
    EXPECT_EQ(PcNetPathParse(nullptr, nullptr, server, file), ERR_NET_BAD_ARGUMENT);
    EXPECT_EQ(PcNetPathParse("x", nullptr, nullptr, file), ERR_NET_BAD_ARGUMENT);
}

TEST(NameTest, CanonicalAndAbbreviatedForms)
{
    // Parts without keys get theirs by position: the first is CN, the last O, and those between
    // are OU, so "A/B/C/D" has two OU parts. A flat name has no position to go by and stays
    // without a key. Case of keys and blanks around parts do not matter on input.
    struct Case {
        const char* input;
        const char* canonical;
        const char* abbreviated;
    } cases[] = {
        {"User One/Sales/Example", "CN=User One/OU=Sales/O=Example", "User One/Sales/Example"},
        {"CN=User One/OU=Sales/O=Example", "CN=User One/OU=Sales/O=Example", "User One/Sales/Example"},
        {"cn=User One / ou=Sales / o=Example", "CN=User One/OU=Sales/O=Example", "User One/Sales/Example"},
        {"A/B/C/D", "CN=A/OU=B/OU=C/O=D", "A/B/C/D"},
        {"Alpha/Example", "CN=Alpha/O=Example", "Alpha/Example"},
        {"  Flat  ", "Flat", "Flat"},
        {"CN=Flat", "CN=Flat", "Flat"},
        {"OU=Sales/O=Example", "OU=Sales/O=Example", "Sales/Example"},
        {"Jürgen Groß/Zürich", "CN=Jürgen Groß/O=Zürich", "Jürgen Groß/Zürich"},
    };
    for (const Case& c : cases) {
        char result[MAXPATH];
        WORD length = 0;
        ASSERT_EQ(PcNameCanonicalize(nullptr, 0, c.input, result, MAXPATH, &length), NOERROR) << c.input;
        EXPECT_STREQ(result, c.canonical);
        // The length counts bytes without the terminator, so a letter of two bytes, as in the
        // umlaut case, counts as two.
        EXPECT_EQ(length, std::strlen(c.canonical));
        ASSERT_EQ(PcNameAbbreviate(nullptr, 0, c.input, result, MAXPATH, nullptr), NOERROR) << c.input;
        EXPECT_STREQ(result, c.abbreviated);
    }
}

TEST(NameTest, MalformedNamesGiveAStatusAndAnEmptyResult)
{
    const char* cases[] = {
        nullptr, "", "   ", "A//B", "/A", "A/", "CN=A/Sales",  // keys on some parts only
        "OU=Sales/CN=User/O=X", "CN=A/OU=B", "CN=/O=X", "CN=A=B/O=X", "X=A/O=B", "Tab\tName/O",
    };
    for (const char* name : cases) {
        // Both functions have the same signature, so one list of function pointers puts each bad
        // name through both.
        for (auto call : {PcNameCanonicalize, PcNameAbbreviate}) {
            Buffer result(MAXPATH);
            // Starts at a value that is not the expected one, so the 0 seen below must have been
            // stored by the call.
            WORD length = 99;
            EXPECT_EQ(call(nullptr, 0, name, result.data(), MAXPATH, &length), ERR_NAME_INVALID)
                << (name ? name : "(null)");
            EXPECT_EQ(result.text(), "");
            EXPECT_EQ(length, 0);
        }
    }
}

TEST(NameTest, ResultIsBoundedByItsBuffer)
{
    const char* name = "User One/Sales/Example";  // canonical form: 30 bytes
    // The 30 bytes of the name would fit but the terminator would not. The next buffer, one byte
    // larger, is the smallest that works.
    Buffer small(30);
    EXPECT_EQ(PcNameCanonicalize(nullptr, 0, name, small.data(), 30, nullptr), ERR_NAME_TOO_LONG);
    EXPECT_EQ(small.text(), "");
    EXPECT_TRUE(small.untouchedPastSize());
    Buffer exact(31);
    EXPECT_EQ(PcNameCanonicalize(nullptr, 0, name, exact.data(), 31, nullptr), NOERROR);
    EXPECT_EQ(exact.text(), "CN=User One/OU=Sales/O=Example");
    EXPECT_TRUE(exact.untouchedPastSize());
    // With a size of 0 there is no room even for the terminator, so this one refusal must leave
    // the buffer alone instead of emptying it.
    char none[1] = {Canary};
    EXPECT_EQ(PcNameAbbreviate(nullptr, 0, name, none, 0, nullptr), ERR_NAME_TOO_LONG);
    EXPECT_EQ(none[0], Canary);
    EXPECT_EQ(PcNameAbbreviate(nullptr, 0, name, nullptr, 256, nullptr), ERR_NAME_TOO_LONG);
    char result[MAXPATH];
    // A template name is refused even with a valid name and enough room, and the result is emptied
    // as for other refusals.
    EXPECT_EQ(PcNameAbbreviate("CN=Template/O=X", 0, name, result, MAXPATH, nullptr), ERR_NET_BAD_ARGUMENT);
    EXPECT_STREQ(result, "");
}

/* A started platform that knows two servers: one with a data directory, one whose directory is gone. */
class Servers : public ::testing::Test {
protected:
    // The directories and the settings must exist before the platform is started from them.
    // "Gone/Example" points at a directory that is never made, and "Broken//Name" is malformed
    // because of its empty part.
    void SetUp() override
    {
        fs::create_directories(alpha.path() / "mail");
        std::ofstream(local.settingsFile(), std::ios::trunc)
            << "[Pellum]\nDirectory=" << local.path().string() << "\n"
            << "Server.Alpha/Example=" << alpha.path().string() << "\n"
            << "Server.Gone/Example=" << (local.path() / "missing").string() << "\n"
            << "server.Beta=beta\n"
            << "SERVER.ALPHA / EXAMPLE=/elsewhere\n"  // another spelling of the same server: the first wins
            << "Server.Broken//Name=/tmp\n";
        fs::create_directories(local.path() / "beta");
        ASSERT_EQ(PcInitWithSettings(local.settingsFile().c_str()), NOERROR);
    }
    void TearDown() override
    {
        // Starts are counted, and a test that fails early may leave more than one. Ending until
        // nothing is left keeps a started platform from reaching the next test, which matters to
        // NothingBeforeTheStart.
        while (PcIsInitialized())
            PcTerm();
    }
    // TearDown runs before these members are destroyed, so the platform has stopped by the time
    // the directories' objects go.
    qdtest::TempDataDir local;
    qdtest::TempDataDir alpha;
};

TEST_F(Servers, ListHoldsEveryWellFormedServerOnce)
{
    // A port does not narrow the list: no port and a named one must give the same servers.
    for (const char* port : {(const char*)nullptr, "TCPIP"}) {
        MEMHANDLE list = NULLHANDLE;
        ASSERT_EQ(PcServerList(port, &list), NOERROR);
        ASSERT_NE(list, NULLHANDLE);
        std::vector<std::string> names = ReadList(list);
        std::sort(names.begin(), names.end());
        // Six server lines give three names: the second spelling of Alpha and the malformed name
        // are left out. Gone is listed although its directory is missing, because being listed
        // says nothing about answering.
        EXPECT_EQ(names, (std::vector<std::string>{"Alpha/Example", "Beta", "Gone/Example"}));
        EXPECT_EQ(PcMemFree(list), NOERROR);
    }
    // A value other than null, to see that a refused call resets the output.
    MEMHANDLE list = 7;
    EXPECT_EQ(PcServerList(std::string(32, 'p').c_str(), &list), ERR_NET_PORT_TOO_LONG);
    EXPECT_EQ(list, NULLHANDLE);
    EXPECT_EQ(PcServerList(nullptr, nullptr), ERR_NET_BAD_ARGUMENT);
}

TEST_F(Servers, EmptyListIsACountOfZero)
{
    // The platform was started with servers in its settings, so an empty list here shows that the
    // settings are looked at again after the start.
    local.writeSettings({});
    MEMHANDLE list = NULLHANDLE;
    ASSERT_EQ(PcServerList(nullptr, &list), NOERROR);
    EXPECT_TRUE(ReadList(list).empty());
    // The count alone, one WORD of 2 bytes. Having no servers still gives a block that the caller
    // must free.
    EXPECT_EQ(PcMemSize(list), 2u);
    PcMemFree(list);
}

TEST_F(Servers, CheckFindsServersInAnyForm)
{
    // Two kinds of failure are kept apart: a well-formed name that is unknown or whose directory
    // is gone does not respond, while an empty, null or malformed one is a bad name.
    struct Case {
        const char* server;
        STATUS status;
    } cases[] = {
        {"CN=Alpha/O=Example", NOERROR},
        {"alpha/example", NOERROR},
        {"Beta", NOERROR},  // relative to the local data directory
        {"CN=Gone/O=Example", ERR_SERVER_NOT_RESPONDING},
        {"Nobody/Example", ERR_SERVER_NOT_RESPONDING},
        {"", ERR_SERVER_NAME},
        {"Broken//Name", ERR_SERVER_NAME},
        {nullptr, ERR_SERVER_NAME},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PcServerCheck(c.server, 0, 0), c.status) << (c.server ? c.server : "(null)");
}

TEST_F(Servers, ConsoleAnswers)
{
    MEMHANDLE reply = NULLHANDLE;
    ASSERT_EQ(PcServerCommand("CN=Alpha/O=Example", "show server", &reply), NOERROR);
    ASSERT_NE(reply, NULLHANDLE);
    std::string text = ReadReply(reply);
    EXPECT_NE(text.find("CN=Alpha/O=Example"), std::string::npos) << text;
    // Compared in normal form, since the reply gives the path that way and the fixture's own
    // spelling might differ.
    EXPECT_NE(text.find(alpha.path().lexically_normal().string()), std::string::npos) << text;

    // Case, leading and trailing blanks and runs of blanks in a command make no difference.
    ASSERT_EQ(PcServerCommand("Alpha/Example", "  SHOW   Directory ", &reply), NOERROR);
    text = ReadReply(reply);
    EXPECT_NE(text.find("mail/"), std::string::npos) << text;
    EXPECT_NE(text.find("PELLUM.INI"), std::string::npos) << text;

    ASSERT_EQ(PcServerCommand("Alpha/Example", "show time", &reply), NOERROR);
    text = ReadReply(reply);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // reply begins with the text, up to the first two digits of the year.
    EXPECT_EQ(text.rfind("Server time: 20", 0), 0u) << text;

    // An unknown command is still a successful call: the console's complaint comes back as the
    // reply, which has to be freed like any other.
    ASSERT_EQ(PcServerCommand("Alpha/Example", "drop all", &reply), NOERROR);
    text = ReadReply(reply);
    EXPECT_NE(text.find("Unknown command \"drop all\""), std::string::npos) << text;
}

TEST_F(Servers, ConsoleRefusesBeforeSendingAnything)
{
    struct Case {
        const char* server;
        const char* command;
        STATUS status;
    } cases[] = {
        {"Nobody", "show server", ERR_SERVER_NOT_RESPONDING},
        {"Gone/Example", "show server", ERR_SERVER_NOT_RESPONDING},
        {"", "show server", ERR_SERVER_NAME},
        {nullptr, "show server", ERR_SERVER_NAME},
        {"Alpha/Example", "", ERR_SERVER_COMMAND},
        {"Alpha/Example", nullptr, ERR_SERVER_COMMAND},
    };
    for (const Case& c : cases) {
        // Not null beforehand, so each refusal must be seen to clear it; a caller may then test
        // the handle without looking at the status.
        MEMHANDLE reply = 5;
        EXPECT_EQ(PcServerCommand(c.server, c.command, &reply), c.status);
        EXPECT_EQ(reply, NULLHANDLE);
    }
    EXPECT_EQ(PcServerCommand("Alpha/Example", "show server", nullptr), ERR_NET_BAD_ARGUMENT);
}

// Uses no fixture, so nothing has started the platform. The calls must report that before they
// judge their other arguments.
TEST(ServerTest, NothingBeforeTheStart)
{
    MEMHANDLE handle = 3;
    EXPECT_EQ(PcServerList(nullptr, &handle), ERR_ENV_NOT_STARTED);
    EXPECT_EQ(PcServerCheck("Alpha", 0, 0), ERR_ENV_NOT_STARTED);
    EXPECT_EQ(PcServerCommand("Alpha", "show time", &handle), ERR_ENV_NOT_STARTED);
    EXPECT_EQ(handle, NULLHANDLE);
}

TEST_F(Servers, OpenDirectoriesByNetworkPath)
{
    fs::create_directories(local.path() / "sub");
    char datadir[MAXPATH];
    ASSERT_GT(PcDataDirectory(datadir), 0);
    // An empty file part names the server's directory itself, or the session's own when the server
    // is empty too. Dots are resolved before the check: "sub/../" ends at the root and is allowed,
    // while "sub/../../x" climbs one level above it. That is reported as outside even though x
    // does not exist.
    struct Case {
        const char* server;
        const char* file;
        STATUS status;
    } cases[] = {
        {"", "", NOERROR},
        {"", datadir, NOERROR},           // the local data directory by its absolute path
        {"", "sub", NOERROR},
        {"", "sub/../", NOERROR},
        {"", "./sub/.", NOERROR},
        {"Alpha/Example", "", NOERROR},
        {"CN=Alpha/O=Example", "mail", NOERROR},
        {"", "../", ERR_DB_OUTSIDE},
        {"", "sub/../../x", ERR_DB_OUTSIDE},
        {"Alpha/Example", "../", ERR_DB_OUTSIDE},
        {"Alpha/Example", datadir, ERR_DB_OUTSIDE},  // an absolute path outside the server's directory
        {"", "missing", ERR_DB_NOT_FOUND},
        {"", "PELLUM.INI", ERR_DB_NOT_DATABASE},
        {"Nobody", "", ERR_SERVER_NOT_RESPONDING},
        {"Gone/Example", "", ERR_SERVER_NOT_RESPONDING},
    };
    for (const Case& c : cases) {
        char path[MAXPATH];
        ASSERT_EQ(PcNetPathBuild(nullptr, c.server, c.file, path), NOERROR);
        DBHANDLE handle = 77;
        ASSERT_EQ(PcDbOpen(path, &handle), c.status) << path;
        if (c.status != NOERROR) {
            EXPECT_EQ(handle, NULLHANDLE);
            continue;
        }
        ASSERT_NE(handle, NULLHANDLE);
        WORD version = 0;
        EXPECT_EQ(PcDbGetVersion(handle, &version), NOERROR);
        EXPECT_EQ(version, PLATFORM_VERSION);
        EXPECT_EQ(PcDbClose(handle), NOERROR);
        // A closed handle stays dead: a second close and any later use are refused.
        EXPECT_EQ(PcDbClose(handle), ERR_DB_BAD_HANDLE);
        EXPECT_EQ(PcDbGetVersion(handle, &version), ERR_DB_BAD_HANDLE);
        // The successful call above had left the platform's version here, so the 0 shows that a
        // failed call clears its output.
        EXPECT_EQ(version, 0);
    }
}

TEST_F(Servers, LinksInsideADirectoryDoNotLeadDatabasesOutOfIt)
{
    // Beside both directories: somewhere neither a server nor the session may put a database.
    const fs::path outside = local.path().parent_path() / ("outside-" + local.path().filename().string());
    // Made as a sibling of the session's directory, so a link to it leaves both roots.
    fs::create_directories(outside);
    fs::create_directories(local.path() / "inner");
    fs::create_directory_symlink(outside, alpha.path() / "escape");
    fs::create_directory_symlink(outside, local.path() / "escape");
    fs::create_symlink(outside / "ghost.vdx", alpha.path() / "ghost.vdx");  // leads nowhere yet
    fs::create_symlink(outside / "ghost.vdx", local.path() / "ghost.vdx");
    // The counterpart to the escaping links: its target lies inside the same root, so links as
    // such are not what is refused.
    fs::create_directory_symlink(local.path() / "inner", local.path() / "shortcut");
    char datadir[MAXPATH];
    ASSERT_GT(PcDataDirectory(datadir), 0);
    struct Case {
        const char* server;
        // Owns its text, as one case is put together at run time from the server's directory.
        std::string file;
        STATUS status;
    };
    const Case cases[] = {
        {"Alpha/Example", "escape/new.vdx", ERR_DB_OUTSIDE},
        {"Alpha/Example", (alpha.path() / "escape" / "abs.vdx").string(), ERR_DB_OUTSIDE},
        {"Alpha/Example", "ghost.vdx", ERR_DB_OUTSIDE},
        {"", "escape/new.vdx", ERR_DB_OUTSIDE},
        {"", "escape/deeper/new.vdx", ERR_DB_OUTSIDE},
        {"", "ghost.vdx", ERR_DB_OUTSIDE},
        {"", "shortcut/kept.vdx", NOERROR},  // a link that stays inside is fine
        {"Alpha/Example", "mail/fine.vdx", NOERROR},
    };
    for (const Case& c : cases) {
        char path[MAXPATH];
        ASSERT_EQ(PcNetPathBuild(nullptr, c.server, c.file.c_str(), path), NOERROR);
        // Creating and opening must agree on each path. Creating matters most, since a check of
        // the spelling alone would pass "escape/new.vdx" and the file would land behind the link.
        EXPECT_EQ(PcDbCreate(path, 0, FALSE, 0, 0, 0), c.status) << path;
        DBHANDLE handle = NULLHANDLE;
        if (c.status == NOERROR) {
            ASSERT_EQ(PcDbOpen(path, &handle), NOERROR) << path;
            PcDbClose(handle);
        } else {
            EXPECT_EQ(PcDbOpen(path, &handle), c.status) << path;
        }
    }
    EXPECT_TRUE(fs::is_empty(outside)) << "nothing was made outside";
    // The allowed link was really followed: the database made as "shortcut/kept.vdx" lies in the
    // link's target.
    EXPECT_TRUE(fs::exists(local.path() / "inner" / "kept.vdx"));
    // This directory belongs to neither fixture member, so the test removes it itself.
    fs::remove_all(outside);
}

TEST_F(Servers, DatabaseNamesWithLineBreaksOrEndingInASeparatorAreRefused)
{
    const char* const names[] = {"two\nlines.vdx", "carriage\r.vdx", "sub/\nname.vdx", "folder.vdx/", "sub/db.vdx/"};
    // Makes the source and closes it at once, so that the copies below can fail only for their
    // target's name. The lambda uses EXPECT because ASSERT needs a function that returns nothing,
    // and this one returns the handle.
    PcDbClose([] {
        DBHANDLE db = NULLHANDLE;
        EXPECT_EQ(PcDbCreate("source.vdx", 0, FALSE, 0, 0, 0), NOERROR);
        EXPECT_EQ(PcDbOpen("source.vdx", &db), NOERROR);
        return db;
    }());
    for (const char* name : names) {
        EXPECT_EQ(PcDbCreate(name, 0, FALSE, 0, 0, 0), ERR_DB_BAD_PATH) << name;
        DBHANDLE copy = 5;
        EXPECT_EQ(PcDbCreateCopy("source.vdx", name, 0xFFFF, 0, 0, &copy), ERR_DB_BAD_PATH) << name;
        EXPECT_EQ(copy, NULLHANDLE);
    }
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(local.path())) {
        std::string name = entry.path().filename().string();
        // "-commits" has 8 characters, so "source.vdx-commits" is passed over and "source.vdx" is
        // counted. A file made from part of a refused name, such as "lines.vdx", would raise the
        // count.
        bool commitRecord = name.size() > 8 && name.compare(name.size() - 8, 8, "-commits") == 0;
        files += !commitRecord && name.find("vdx") != std::string::npos;
    }
    EXPECT_EQ(files, 1) << "only the source (beside its commit record)";
}

TEST_F(Servers, DatabaseNamesWithControlCharactersAreRefusedAndMakeNoFile)
{
    // Covers control characters below the blank, DEL, and U+0085, which takes two bytes in UTF-8.
    // The last name goes to a server, so the rule must hold there too. Line breaks have a status
    // of their own in the test before.
    const char* const names[] = {"tab\tname.vdx", "escape\x1b[2J.vdx", "bell\a.vdx", "sub/del\x7f.vdx",
                                 "next-line\xc2\x85.vdx", "Alpha/Example!!mail/start\x01.vdx"};
    for (const char* name : names) {
        EXPECT_EQ(PcDbCreate(name, 0, FALSE, 0, 0, 0), ERR_DB_NAME_CONTROL) << name;
        DBHANDLE db = 5;
        EXPECT_EQ(PcDbOpen(name, &db), ERR_DB_NAME_CONTROL) << name;
        EXPECT_EQ(db, NULLHANDLE);
    }
    char text[256];
    EXPECT_GT(PcStringLoad(0, ERR_DB_NAME_CONTROL, text, sizeof text), 0);
    EXPECT_STREQ(text, "The database name holds a control character");
    // Both roots are searched because one of the names leads to the server's directory. This has
    // to come before the valid name below, which does make a file.
    for (const fs::path& root : {local.path(), alpha.path()})
        for (const auto& entry : fs::recursive_directory_iterator(root))
            EXPECT_EQ(entry.path().filename().string().find(".vdx"), std::string::npos) << entry.path();
    // Text beyond ASCII that is no control character names a file as before.
    EXPECT_EQ(PcDbCreate("caf\xc3\xa9-\xc2\xa0.vdx", 0, FALSE, 0, 0, 0), NOERROR);
}

TEST_F(Servers, BadDatabaseArguments)
{
    DBHANDLE handle = 9;
    EXPECT_EQ(PcDbOpen(nullptr, &handle), ERR_DB_BAD_PATH);
    EXPECT_EQ(handle, NULLHANDLE);
    EXPECT_EQ(PcDbOpen("", nullptr), ERR_DB_NULL_ARGUMENT);
    EXPECT_EQ(PcDbOpen("a!!b!!c!!d", &handle), ERR_NET_PATH_INVALID);
    // Both arguments are bad here, and the missing output is reported ahead of the bad handle.
    EXPECT_EQ(PcDbGetVersion(NULLHANDLE, nullptr), ERR_DB_NULL_ARGUMENT);
    WORD version;
    EXPECT_EQ(PcDbGetVersion(NULLHANDLE, &version), ERR_DB_BAD_HANDLE);
    EXPECT_EQ(PcDbClose(NULLHANDLE), ERR_DB_BAD_HANDLE);
    EXPECT_EQ(PcDbClose(12345), ERR_DB_BAD_HANDLE);
}

TEST_F(Servers, LastTermClosesWhatIsOpen)
{
    DBHANDLE first = NULLHANDLE, second = NULLHANDLE;
    ASSERT_EQ(PcDbOpen("", &first), NOERROR);
    ASSERT_EQ(PcDbOpen("", &second), NOERROR);
    // Opening the same directory twice gives two handles, each to be closed on its own.
    EXPECT_NE(first, second);
    // Raises the count of starts to two. The first PcTerm brings it back to one and leaves the
    // handles usable; the second ends the platform and closes both databases without a PcDbClose.
    ASSERT_EQ(PcInitWithSettings(local.settingsFile().c_str()), NOERROR);
    PcTerm();  // not the last
    WORD version;
    EXPECT_EQ(PcDbGetVersion(first, &version), NOERROR);
    PcTerm();
    EXPECT_EQ(PcDbGetVersion(first, &version), ERR_DB_BAD_HANDLE);
    // After the last end an open reports the stopped platform, not a bad path or handle. TearDown
    // then finds nothing left to end.
    EXPECT_EQ(PcDbOpen("", &first), ERR_ENV_NOT_STARTED);
}
