/*
 * settings_test.cpp: platform start and stop, the settings file, the data directory and the user.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "datadir.h"
#include "pellum.h"

namespace fs = std::filesystem;
using Settings = std::map<std::string, std::string>;

namespace {

// Reads a setting as a string; the result of the call is dropped, so unset and empty both give "".
// The buffer holds size bytes, a terminator and one guard byte: for 255 that is 257 bytes, with
// the guard at index 256.
std::string Setting(const char* name, WORD size = 255)
{
    std::vector<char> buffer(size + 2u, '\x7f');
    PcEnvGetText(name, buffer.data(), size);
    EXPECT_EQ(buffer[size + 1u], '\x7f') << "wrote past size + 1";
    return buffer.data();
}

// Works on the text of the path without touching the disk, so it also serves for folders that may
// not exist.
std::string Normal(const fs::path& path)
{
    return path.lexically_normal().string();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the function returns.
    std::ofstream(path, std::ios::trunc) << text;
}

/* A started platform over a fresh data directory. */
class Started : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR); }
    void TearDown() override
    {
        // Starts are counted and the platform is shared by the whole process, so one stop might
        // not be enough. Looping keeps a start from leaking into the next test.
        while (PcIsInitialized())
            PcTerm();
    }
    // Constructed before SetUp and destroyed after TearDown, so the folder exists for as long as
    // the platform runs on it.
    qdtest::TempDataDir dir{{{"Colour", "blue"}, {"Count", "42"}}};
};

}  // namespace

TEST(StartTest, NamedSettingsFile)
{
    qdtest::TempDataDir dir;
    EXPECT_FALSE(PcIsInitialized());
    ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);
    EXPECT_TRUE(PcIsInitialized());
    char path[MAXPATH];
    // The length leaves out the terminator, as the string built from it shows.
    WORD length = PcDataDirectory(path);
    EXPECT_EQ(std::string(path, length), Normal(dir.path()));
    PcTerm();
    EXPECT_FALSE(PcIsInitialized());
    EXPECT_EQ(PcDataDirectory(path), 0);
    EXPECT_STREQ(path, "");
}

TEST(StartTest, MissingSettingsFileIs421)
{
    qdtest::TempDataDir dir;
    std::string missing = (dir.path() / "NOPE.INI").string();
    EXPECT_EQ(PcInitWithSettings(missing.c_str()), ERR_ENV_NO_SETTINGS_FILE);
    EXPECT_EQ(PcInitWithSettings(dir.path().c_str()), ERR_ENV_NO_SETTINGS_FILE);  // a folder is no file
    char* argv[] = {(char*)"prog", (char*)"=/no/such/PELLUM.INI"};
    EXPECT_EQ(PcInitWithArgs(2, argv), ERR_ENV_NO_SETTINGS_FILE);
    EXPECT_FALSE(PcIsInitialized());
}

TEST(StartTest, ArgumentNamesTheFile)
{
    qdtest::TempDataDir dir(Settings{{"Colour", "red"}});
    std::string argument = "=" + dir.settingsFile();
    // The "-x" in front shows that arguments without a leading "=" are passed over.
    char* argv[] = {(char*)"prog", (char*)"-x", argument.data(), nullptr};
    ASSERT_EQ(PcInitWithArgs(3, argv), NOERROR);
    EXPECT_EQ(Setting("Colour"), "red");
    PcTerm();
}

TEST(StartTest, SearchPathThenCurrentDirectory)
{
    qdtest::TempDataDir onPath(Settings{{"Where", "path"}});
    qdtest::TempDataDir current(Settings{{"Where", "current"}});
    qdtest::TempDataDir empty;
    // Leaves a folder without a settings file, so a PATH entry naming it must be skipped rather
    // than end the lookup.
    fs::remove(empty.settingsFile());
    fs::path saved = fs::current_path();

    // The current folder has a file of its own, so reading "path" proves that PATH is tried first.
    setenv("PATH", (empty.path().string() + ":" + onPath.path().string()).c_str(), 1);
    fs::current_path(current.path());
    ASSERT_EQ(PcInitWithArgs(0, nullptr), NOERROR);
    EXPECT_EQ(Setting("Where"), "path");
    PcTerm();

    // PATH now offers nothing, which leaves the current folder as the place to find a file.
    setenv("PATH", empty.path().c_str(), 1);
    char* argv[] = {(char*)"prog"};
    ASSERT_EQ(PcInitWithArgs(1, argv), NOERROR);
    EXPECT_EQ(Setting("Where"), "current");
    PcTerm();

    fs::current_path(empty.path());
    EXPECT_EQ(PcInitWithArgs(1, argv), ERR_ENV_NO_SETTINGS_FILE);
    // Must come before the temporary folders are destroyed, or the process would be left in a
    // folder that no longer exists.
    fs::current_path(saved);
}

TEST(StartTest, SettingsFilesWithAMarkANulOrNoEnd)
{
    struct Case {
        const char* what;
        std::string text;
        STATUS status;
        const char* colour;
    };
    // The mark is a separate literal because a hex escape takes in every hex digit after it, and
    // the C of "Colour" is one. The texts with a NUL need explicit lengths, 13 and 18 bytes, since
    // a plain literal would end at the NUL.
    const Case cases[] = {
        {"byte-order mark before the first line", "\xEF\xBB\xBF" "Colour=blue\nCount=3\n", NOERROR, "blue"},
        {"mark and line ends of two bytes", "\xEF\xBB\xBF" "Colour=red\r\n", NOERROR, "red"},
        {"NUL inside a value", std::string("Colour=bl\0ue\n", 13), ERR_ENV_SETTINGS_NUL, nullptr},
        {"NUL in a comment", std::string("; a\0b\nColour=blue\n", 18), ERR_ENV_SETTINGS_NUL, nullptr},
        {"a file far larger than settings", "Colour=blue\n" + std::string(2 << 20, ';'), ERR_ENV_FILE_TOO_LARGE, nullptr},
    };
    for (const Case& c : cases) {
        qdtest::TempDataDir dir;
        std::ofstream(dir.settingsFile(), std::ios::binary | std::ios::trunc) << c.text;
        ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), c.status) << c.what;
        // A refused start leaves nothing running, so there is no stop to match it.
        if (c.status != NOERROR) {
            EXPECT_FALSE(PcIsInitialized()) << c.what;
            continue;
        }
        EXPECT_EQ(Setting("Colour"), c.colour) << c.what;
        // A write keeps the other lines, and the mark does not become part of a name.
        ASSERT_EQ(PcEnvSetText("Colour", "green"), NOERROR) << c.what;
        EXPECT_EQ(Setting("Colour"), "green") << c.what;
        PcTerm();
    }
}

TEST(StartTest, FilesNamedBySettingsAreReadOnlyWhenRegularAndOfASaneSize)
{
    qdtest::TempDataDir dir;
    // huge has no file yet: a temporary stream inside the truncate call creates it, because
    // truncate resizes only what exists.
    const fs::path fifo = dir.path() / "pipe", huge = dir.path() / "huge";
    // A plain blocking open of a pipe waits for a writer and /dev/zero never ends, so reading
    // before checking the file type would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: a gigabyte that takes no room on disk.
    ASSERT_EQ(::truncate((std::ofstream(huge), huge.c_str()), 1LL << 30), 0);
    fs::create_directory(dir.path() / "folder");  // named absolute: PcIdFileGetName takes paths as given
    ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);
    DBHANDLE db = NULLHANDLE;
    ASSERT_EQ(PcDbCreate("words.vdx", 0, FALSE, 0, 0, 0), NOERROR);
    ASSERT_EQ(PcDbOpen("words.vdx", &db), NOERROR);
    struct Case {
        std::string file;
        STATUS status;
    };
    const Case cases[] = {
        {"/dev/zero", ERR_ENV_FILE_NOT_REGULAR},
        {fifo.string(), ERR_ENV_FILE_NOT_REGULAR},
        {(dir.path() / "folder").string(), ERR_ENV_FILE_NOT_REGULAR},
        {huge.string(), ERR_ENV_FILE_TOO_LARGE},
    };
    // Each path goes through three readers: the ID file named by a setting, the ID file passed
    // directly, and the stop word list. All must give the same status.
    for (const Case& c : cases) {
        ASSERT_EQ(PcEnvSetText("KeyFilename", c.file.c_str()), NOERROR);
        char name[MAXUSERNAME + 1];
        EXPECT_EQ(PcUserNameCurrent(name), c.status) << "ID file " << c.file;
        EXPECT_EQ(PcIdFileGetName(c.file.c_str(), name, nullptr), c.status) << c.file;
        EXPECT_EQ(PcFtIndexUpdate(db, 0, c.file.c_str(), nullptr), c.status) << "stop words " << c.file;
    }
    // A missing stop word file has a status of its own, apart from those for files that exist but
    // are unfit.
    EXPECT_EQ(PcFtIndexUpdate(db, 0, "missing.txt", nullptr), ERR_FT_STOPWORD_FILE);
    PcDbClose(db);
    PcTerm();
}

TEST(StartTest, StartsNest)
{
    qdtest::TempDataDir dir;
    qdtest::TempDataDir other;
    ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);
    // The same file spelled another way shares the start; another file is refused.
    std::string roundabout = (dir.path() / "." / "PELLUM.INI").string();
    EXPECT_EQ(PcInitWithSettings(roundabout.c_str()), NOERROR);
    EXPECT_EQ(PcInitWithSettings(other.settingsFile().c_str()), ERR_ENV_OTHER_SETTINGS_FILE);
    // Names no file, so it joins the running start. The count is now three, as the refused start
    // added nothing, and three stops are needed below.
    EXPECT_EQ(PcInitWithArgs(0, nullptr), NOERROR);
    PcTerm();
    PcTerm();
    EXPECT_TRUE(PcIsInitialized());
    PcTerm();
    EXPECT_FALSE(PcIsInitialized());
    PcTerm();  // one too many does nothing
    EXPECT_FALSE(PcIsInitialized());
    // Started again, with another file this time.
    ASSERT_EQ(PcInitWithSettings(other.settingsFile().c_str()), NOERROR);
    PcTerm();
}

TEST(StartTest, ThreadStartNeedsTheProcessStart)
{
    EXPECT_EQ(PcThreadInit(), ERR_ENV_NOT_STARTED);
    PcThreadTerm();  // unmatched: harmless
    qdtest::TempDataDir dir;
    ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);
    // Starts out non-zero, so the check after the join passes only if the thread stored its
    // result.
    STATUS onThread = 1;
    std::thread([&] {
        onThread = PcThreadInit();
        PcThreadTerm();
    }).join();
    EXPECT_EQ(onThread, NOERROR);
    PcTerm();
}

TEST(StartTest, NothingBeforeTheStart)
{
    // Relies on every earlier test in the process having stopped the platform.
    EXPECT_EQ(Setting("Directory"), "");
    EXPECT_EQ(PcEnvGetInt("Count"), 0);
    EXPECT_EQ(PcEnvSetText("Colour", "red"), ERR_ENV_NOT_STARTED);
    EXPECT_EQ(PcEnvSetInt("Count", 1), ERR_ENV_NOT_STARTED);
    // Starts non-empty to show that the failing call clears it.
    char name[MAXUSERNAME + 1] = "x";
    EXPECT_EQ(PcUserNameCurrent(name), ERR_ENV_NOT_STARTED);
    EXPECT_STREQ(name, "");
}

TEST_F(Started, SettingsRoundTripThroughTheFile)
{
    // The first equals sign ends the name, so "a=b=c" stays whole as a value, and blanks inside
    // and after a value are kept. Matching "Grüße" to "GRÜSSE" needs ß folded to ss, which a
    // comparison letter by letter would miss.
    struct Case {
        const char* name;
        const char* value;
        const char* readAs;  // another spelling of the name
    } cases[] = {
        {"Colour", "green", "COLOUR"},               // replaces the existing line
        {"NewSetting", "a value with  spaces ", "newsetting"},
        {"Equation", "a=b=c", "equation"},
        {"Empty", "", "EMPTY"},
        {"Grüße", "Zürich", "GRÜSSE"},               // full case folding
        {"Path.Like/Name", "x", "path.like/name"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(PcEnvSetText(c.name, c.value), NOERROR) << c.name;
        EXPECT_EQ(Setting(c.readAs), c.value) << c.name;
    }
    // A second start reads what the first wrote.
    PcTerm();
    // After a full stop the values must come from the file, not from memory.
    ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);
    for (const Case& c : cases) {
        char buffer[256];
        // True even for "Empty": a setting with an empty value still counts as set.
        EXPECT_TRUE(PcEnvGetText(c.name, buffer, 255)) << c.name;
        EXPECT_STREQ(buffer, c.value) << c.name;
    }
    std::string text = dir.readSettings();
    // rfind from position 0 can match only at the start, so this says the file begins with the
    // section line.
    EXPECT_EQ(text.rfind("[Pellum]\n", 0), 0u) << text;
    EXPECT_NE(text.find("Colour=green\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("blue"), std::string::npos) << text;
    EXPECT_NE(text.find("Count=42\n"), std::string::npos) << text;
}

TEST_F(Started, WriteKeepsOtherLinesAndSpelling)
{
    WriteFile(dir.settingsFile(), "[Pellum]\r\n; a comment\r\n  MiXed = old\r\nOther=1\r\nnot a setting\r\n");
    ASSERT_EQ(PcEnvSetText("mixed", "new"), NOERROR);
    // The name keeps its indent, spelling and the blank before "="; what follows "=" is replaced
    // whole, giving "  MiXed =new". Line ends of two bytes come out as one, and lines that are not
    // settings survive.
    EXPECT_EQ(dir.readSettings(), "[Pellum]\n; a comment\n  MiXed =new\nOther=1\nnot a setting\n");
    // No temporary file is left beside it.
    int files = 0;
    for (auto& entry : fs::directory_iterator(dir.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(Started, ReadsSeeChangesMadeByOthers)
{
    EXPECT_EQ(Setting("Colour"), "blue");
    // Rewrites the file behind the running platform; the next read must notice without a restart.
    dir.writeSettings({{"Colour", "violet"}, {"Count", "-7"}});
    EXPECT_EQ(Setting("Colour"), "violet");
    EXPECT_EQ(PcEnvGetInt("Count"), -7);
    // A vanished file keeps the settings read last.
    fs::remove(dir.settingsFile());
    EXPECT_EQ(Setting("Colour"), "violet");
}

TEST_F(Started, UnsetAndLongValues)
{
    // The size passed leaves out the terminator: 7 for a buffer of 8.
    char buffer[8] = "junk";
    EXPECT_FALSE(PcEnvGetText("NotThere", buffer, 7));
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(PcEnvGetText(nullptr, buffer, 7));
    EXPECT_FALSE(PcEnvGetText("Colour", nullptr, 7));

    std::string longValue(300, 'x');
    ASSERT_EQ(PcEnvSetText("Long", longValue.c_str()), NOERROR);
    // The stored value is 300 bytes and the read is cut at the limit without an error.
    EXPECT_EQ(Setting("Long"), std::string(255, 'x'));
    EXPECT_EQ(Setting("Long", 0), "");
    // The limit never cuts a character in two: "é" is two bytes.
    ASSERT_EQ(PcEnvSetText("Accent", "aé"), NOERROR);
    // The value is three bytes. A limit of 2 would split the é, so it is dropped; a limit of 3
    // fits it all.
    EXPECT_EQ(Setting("Accent", 2), "a");
    EXPECT_EQ(Setting("Accent", 3), "aé");
}

TEST_F(Started, IntegerSettings)
{
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 12xyz" gives 12 and "abc" gives 0. Numbers out of range are clamped to the nearest LONG
    // instead of wrapping.
    struct Case {
        const char* value;
        LONG number;
    } cases[] = {
        {"42", 42}, {"-7", -7}, {" 12xyz", 12}, {"abc", 0}, {"", 0},
        {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(PcEnvSetText("Number", c.value), NOERROR);
        EXPECT_EQ(PcEnvGetInt("Number"), c.number) << c.value;
    }
    EXPECT_EQ(PcEnvGetInt("NotThere"), 0);
    EXPECT_EQ(PcEnvGetInt(nullptr), 0);
    ASSERT_EQ(PcEnvSetInt("Number", -123456), NOERROR);
    EXPECT_EQ(Setting("Number"), "-123456");
}

TEST_F(Started, BadNamesAndValuesLeaveTheFileAlone)
{
    std::string before = dir.readSettings();
    // Each bad name would read back as something else: "=" ends a name early, a line break starts
    // a new line, and "[" or ";" opens a section or comment. A line break in a value would add a
    // setting, which the "Injected" check looks for.
    struct Case {
        const char* name;
        const char* value;
        STATUS status;
    } cases[] = {
        {nullptr, "x", ERR_ENV_BAD_NAME},   {"", "x", ERR_ENV_BAD_NAME},
        {"  ", "x", ERR_ENV_BAD_NAME},      {"A=B", "x", ERR_ENV_BAD_NAME},
        {"A\nB", "x", ERR_ENV_BAD_NAME},    {"[Section]", "x", ERR_ENV_BAD_NAME},
        {";Comment", "x", ERR_ENV_BAD_NAME}, {"Colour", nullptr, ERR_ENV_BAD_VALUE},
        {"Colour", "red\nInjected=1", ERR_ENV_BAD_VALUE}, {"Colour", "red\r", ERR_ENV_BAD_VALUE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PcEnvSetText(c.name, c.value), c.status) << (c.name ? c.name : "(null)");
    EXPECT_EQ(dir.readSettings(), before);
    EXPECT_EQ(Setting("Injected"), "");
}

/* The file never grows past what a start reads: sets of one setting replace its line, and a set
 * that would make the file too large for the next start is refused with the file as it was. */
TEST_F(Started, TheFileNeverGrowsPastWhatAStartReads)
{
    // Values here and in the loop are one digit long, so the size stays equal only if each set
    // replaces the line. "$Last" and "$LAST " must count as one name, whatever the case or
    // trailing blank.
    ASSERT_EQ(PcEnvSetText("$Last", "0"), NOERROR);
    const size_t once = dir.readSettings().size();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(PcEnvSetText(i % 2 ? "$Last" : "$LAST ", std::to_string(i % 10).c_str()), NOERROR);
    EXPECT_EQ(dir.readSettings().size(), once);

    // In the second case two parts make 800000 bytes and are accepted; the third would bring
    // 1200000, past 1 << 20 (1048576). In the last, replacing 600000 bytes with 1100000 crosses
    // it.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, size_t>> sets;  // name, value length
    } cases[] = {
        {"one value past the limit", {{"Huge", (1u << 20) + 1}}},
        {"many settings adding up", {{"Part1", 400000}, {"Part2", 400000}, {"Part3", 400000}}},
        {"one value grown past it", {{"Grows", 600000}, {"Grows", 1100000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        STATUS last = NOERROR;
        std::string before;
        for (const auto& [name, length] : c.sets) {
            // Taken again before each set, so after the break it holds the file as it was just
            // before the refused one.
            before = dir.readSettings();
            last = PcEnvSetText(name.c_str(), std::string(length, 'v').c_str());
            if (last)
                break;
        }
        EXPECT_EQ(last, ERR_ENV_FILE_TOO_LARGE);
        EXPECT_EQ(dir.readSettings(), before);
        // The next start still reads the file.
        PcTerm();
        ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);
        EXPECT_EQ(Setting("Colour"), "blue");
        // Shrinks the values to nothing so that the next case starts from a small file.
        for (const auto& set : c.sets)
            EXPECT_EQ(PcEnvSetText(set.first.c_str(), ""), NOERROR) << set.first;
    }
}

TEST_F(Started, UnwritableFileGivesAStatus)
{
    // The folder is gone: no new file can be made beside the old one. The settings read last stay.
    fs::path moved = dir.path().string() + "-moved";
    // The folder must get its name back below, because the later steps and the fixture's restart
    // path rely on it.
    fs::rename(dir.path(), moved);
    EXPECT_EQ(PcEnvSetText("Colour", "red"), ERR_ENV_SETTINGS_UNWRITABLE);
    EXPECT_EQ(Setting("Colour"), "blue");
    fs::rename(moved, dir.path());
    if (geteuid() != 0) {  // permissions do not bind the superuser
        // Mode 0500 bars making new files in the folder, though the settings file itself is
        // unchanged. The check after it is not fatal, so the mode is put back even if it fails.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
        EXPECT_EQ(PcEnvSetText("Colour", "red"), ERR_ENV_SETTINGS_UNWRITABLE);
        ::chmod(dir.path().c_str(), 0700);
    }
    EXPECT_EQ(Setting("Colour"), "blue");
    EXPECT_EQ(dir.readSettings().find("red"), std::string::npos);
}

TEST_F(Started, ConcurrentWritersLoseNothing)
{
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 25; ++i) {
                std::string name = "T" + std::to_string(t) + "N" + std::to_string(i);
                EXPECT_EQ(PcEnvSetInt(name.c_str(), t * 100 + i), NOERROR);
                char buffer[32];
                // Reads run among the writes: Colour must be found at every moment, even while
                // another thread is replacing the file.
                EXPECT_TRUE(PcEnvGetText("Colour", buffer, 31));
            }
        });
    // All writers must finish before the stop below, which would otherwise make their calls fail.
    for (std::thread& writer : writers)
        writer.join();
    PcTerm();
    // Starting again makes the 100 values come from the file, where a lost update would show as 0.
    // Names are read back in lower case, and t * 100 + i is distinct for each since i stays below
    // 25.
    ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(PcEnvGetInt(("t" + std::to_string(t) + "n" + std::to_string(i)).c_str()), t * 100 + i);
}

TEST(DataDirectoryTest, SettingOrTheSettingsFolder)
{
    qdtest::TempDataDir dir;
    fs::create_directories(dir.path() / "sub");
    // A relative setting is taken from the settings file's folder and an absolute one as it
    // stands. "./sub/" must come out without the dot or the trailing slash.
    struct Case {
        std::string setting;  // empty: no "Directory" line
        fs::path expected;
    } cases[] = {
        {"", dir.path()},
        {"sub", dir.path() / "sub"},
        {"./sub/", dir.path() / "sub"},
        {"/opt/pellum/data", "/opt/pellum/data"},
    };
    for (const Case& c : cases) {
        WriteFile(dir.settingsFile(), c.setting.empty() ? "[Pellum]\n" : "Directory=" + c.setting + "\n");
        ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);
        char path[MAXPATH];
        WORD length = PcDataDirectory(path);
        EXPECT_EQ(std::string(path, length), Normal(c.expected)) << c.setting;
        EXPECT_EQ(length, std::strlen(path));
        PcTerm();
    }
    EXPECT_EQ(PcDataDirectory(nullptr), 0);
}

TEST(DataDirectoryTest, TooLongForTheBufferIsNone)
{
    qdtest::TempDataDir dir;
    WriteFile(dir.settingsFile(), "Directory=/" + std::string(300, 'd') + "\n");
    ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);
    char path[MAXPATH + 8];
    // No byte is zero beforehand, so the empty string expected below must have been written by the
    // call.
    std::memset(path, 0x7f, sizeof path);
    // The start succeeds and the path is refused whole; a shortened one would name a different
    // folder.
    EXPECT_EQ(PcDataDirectory(path), 0);
    EXPECT_STREQ(path, "");
    PcTerm();
}

TEST(UserNameTest, SettingOrAnonymous)
{
    // One character over the limit. The table keeps a pointer into this string, so it must live as
    // long as the cases.
    std::string longName(MAXUSERNAME + 1, 'n');
    struct Case {
        const char* setting;  // null: not set
        STATUS status;
        const char* name;
    } cases[] = {
        {nullptr, NOERROR, "Anonymous"},
        {"  ", NOERROR, "Anonymous"},
        {"User One/Sales/Example", NOERROR, "CN=User One/OU=Sales/O=Example"},
        {"CN=Admin/O=Example", NOERROR, "CN=Admin/O=Example"},
        {"Solo", NOERROR, "Solo"},
        {"Broken//Name", ERR_NAME_INVALID, ""},
        {longName.c_str(), ERR_ENV_USERNAME_TOO_LONG, ""},
    };
    for (const Case& c : cases) {
        // A fresh folder per case, so the null case really has no UserName line.
        qdtest::TempDataDir dir;
        if (c.setting)
            dir.writeSettings({{"UserName", c.setting}});
        ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);
        char name[MAXUSERNAME + 1] = "junk";
        EXPECT_EQ(PcUserNameCurrent(name), c.status) << (c.setting ? c.setting : "(unset)");
        EXPECT_STREQ(name, c.name);
        PcTerm();
    }
    // The platform is stopped here, yet the null argument is what gets reported, so it is checked
    // before the start is.
    EXPECT_EQ(PcUserNameCurrent(nullptr), ERR_ENV_NULL_ARGUMENT);
}
