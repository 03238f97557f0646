/*
 * settings.cpp: platform start and stop, the settings file, the data directory and the current user.
 *
 * The settings are the file's lines, held in memory. A read first looks whether the file changed on
 * disk (another process, an editor) and then reads it again; a write rewrites the whole file
 * atomically (a new file beside it, renamed over it), keeping every other line as it was.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/unistr.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pellum.h"
#include "settings.h"

namespace fs = std::filesystem;

namespace ipellum {
namespace {

const char* const SettingsFileName = "PELLUM.INI";
/* A settings file is a page of lines; one far larger is not one. */
constexpr size_t SettingsFileLimit = 1 << 20;

/* What tells a changed file from the one we read. */
struct FileStamp {
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {};

    bool operator==(const FileStamp& other) const
    {
        return valid == other.valid && device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

struct SettingsState {
    std::mutex lock;
    DWORD starts = 0;
    fs::path file;  /* absolute, symbolic links resolved */
    std::vector<std::string> lines;
    FileStamp stamp;
    std::vector<void (*)()> termHooks;
};

SettingsState& State()
{
    static SettingsState* state = new SettingsState;  // never destroyed: a late PcTerm still finds it
    return *state;
}

thread_local DWORD threadStarts = 0;

std::string_view Trim(std::string_view text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && (text[first] == ' ' || text[first] == '\t'))
        ++first;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t'))
        --last;
    return text.substr(first, last - first);
}

/* A line "Name=Value" gives its name and value; section headers, comments and other lines give false. */
bool SplitLine(const std::string& line, std::string_view& name, std::string_view& value)
{
    std::string_view text(line);
    std::string_view start = Trim(text);
    if (start.empty() || start.front() == '[' || start.front() == ';')
        return false;
    size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return false;
    name = Trim(text.substr(0, equals));
    value = text.substr(equals + 1);
    return !name.empty();
}

FileStamp StampOf(const fs::path& file)
{
    FileStamp stamp;
    struct stat info;
    if (::stat(file.c_str(), &info) == 0) {
        stamp.valid = true;
        stamp.device = info.st_dev;
        stamp.inode = info.st_ino;
        stamp.size = info.st_size;
        stamp.modified = info.st_mtim;
    }
    return stamp;
}

STATUS ReadLines(const fs::path& file, std::vector<std::string>& lines)
{
    std::error_code error;
    if (!fs::exists(file, error))
        return ERR_ENV_NO_SETTINGS_FILE;
    std::string text;
    if (STATUS status = ReadBoundedFile(file.string(), SettingsFileLimit, ERR_ENV_SETTINGS_UNREADABLE, text))
        return status;
    // A NUL would end the value at the C interfaces without a word: the file is refused instead.
    if (text.find('\0') != std::string::npos)
        return ERR_ENV_SETTINGS_NUL;
    // Editors that save UTF-8 may put a byte-order mark first; it belongs to no line.
    std::string_view rest(text);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF")
        rest.remove_prefix(3);
    lines.clear();
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string line(rest.substr(0, end));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return NOERROR;
}

/* Reads the file again when it changed on disk; a file that vanished or cannot be read keeps the
 * settings we have. Called with the lock held. */
void Refresh(SettingsState& state)
{
    FileStamp now = StampOf(state.file);
    if (!now.valid || now == state.stamp)
        return;
    std::vector<std::string> lines;
    if (ReadLines(state.file, lines) == NOERROR) {
        state.lines = std::move(lines);
        state.stamp = now;
    }
}

/* The index of the first line that sets name, or -1. */
long FindLine(const SettingsState& state, std::string_view wanted)
{
    for (size_t index = 0; index < state.lines.size(); ++index) {
        std::string_view name, value;
        if (SplitLine(state.lines[index], name, value) && SameName(std::string(name), std::string(wanted)))
            return (long)index;
    }
    return -1;
}

bool LookupLocked(SettingsState& state, std::string_view name, std::string& value)
{
    value.clear();
    if (state.starts == 0)
        return false;
    Refresh(state);
    long index = FindLine(state, Trim(name));
    if (index < 0)
        return false;
    std::string_view found, text;
    SplitLine(state.lines[(size_t)index], found, text);
    value.assign(text);
    return true;
}

/* Writes the lines to a new file beside the settings file and renames it over the old one. A
 * file the next start would refuse as too large is never written: the set is refused instead, so
 * no number of sets (a formula on each document of a large database) can lock the program out. */
STATUS WriteLines(SettingsState& state, const std::vector<std::string>& lines)
{
    static std::atomic<unsigned> counter{0};
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
        if (text.size() > SettingsFileLimit)
            return ERR_ENV_FILE_TOO_LARGE;
    }
    struct stat info;
    mode_t mode = ::stat(state.file.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    std::string temporary = state.file.string() + ".new-" + std::to_string(::getpid()) + "-" +
                            std::to_string(counter.fetch_add(1));
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return ERR_ENV_SETTINGS_UNWRITABLE;
    bool written = true;
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t count = ::write(fd, data, left);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            written = false;
            break;
        }
        data += count;
        left -= (size_t)count;
    }
    if (written && ::fsync(fd) != 0)
        written = false;
    if (::close(fd) != 0)
        written = false;
    if (!written || ::rename(temporary.c_str(), state.file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return ERR_ENV_SETTINGS_UNWRITABLE;
    }
    state.lines = lines;
    state.stamp = StampOf(state.file);
    return NOERROR;
}

bool ValidName(std::string_view name)
{
    name = Trim(name);
    if (name.empty() || name.front() == '[' || name.front() == ';')
        return false;
    return name.find_first_of("=\r\n") == std::string_view::npos;
}

/* The settings file named by a path: absolute, links resolved. */
STATUS ResolveNamedFile(const char* path, fs::path& file)
{
    std::error_code error;
    fs::path candidate = fs::absolute(fs::path(path), error);
    if (error || !fs::is_regular_file(candidate, error))
        return ERR_ENV_NO_SETTINGS_FILE;
    fs::path resolved = fs::weakly_canonical(candidate, error);
    file = error ? candidate.lexically_normal() : resolved;
    return NOERROR;
}

/* PELLUM.INI on the search path (PATH), then in the current directory. */
STATUS SearchSettingsFile(fs::path& file)
{
    std::vector<std::string> folders;
    if (const char* search = std::getenv("PATH")) {
        std::string_view rest(search);
        while (true) {
            size_t colon = rest.find(':');
            std::string_view folder = rest.substr(0, colon);
            folders.emplace_back(folder.empty() ? "." : folder);
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    folders.emplace_back(".");
    for (const std::string& folder : folders) {
        std::string candidate = (fs::path(folder) / SettingsFileName).string();
        if (ResolveNamedFile(candidate.c_str(), file) == NOERROR)
            return NOERROR;
    }
    return ERR_ENV_NO_SETTINGS_FILE;
}

/* Starts the platform with a named settings file, or with the one found on the search path. */
STATUS Start(const char* named)
{
    SettingsState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    fs::path file;
    STATUS status = named ? ResolveNamedFile(named, file) : NOERROR;
    if (status != NOERROR)
        return status;
    if (state.starts > 0) {
        /* A nested start shares the settings of the first; it may not name another file. */
        if (named && file != state.file)
            return ERR_ENV_OTHER_SETTINGS_FILE;
        ++state.starts;
        return NOERROR;
    }
    if (!named && (status = SearchSettingsFile(file)) != NOERROR)
        return status;
    std::vector<std::string> lines;
    if ((status = ReadLines(file, lines)) != NOERROR)
        return status;
    state.file = file;
    state.lines = std::move(lines);
    state.stamp = StampOf(file);
    state.starts = 1;
    return NOERROR;
}

}  // namespace

STATUS ReadBoundedFile(const std::string& path, size_t limit, STATUS missing, std::string& bytes)
{
    bytes.clear();
    // Looked at before opening (opening some devices acts on them), and again on what was opened.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return missing;
    if (!S_ISREG(info.st_mode))
        return ERR_ENV_FILE_NOT_REGULAR;
    if ((unsigned long long)info.st_size > limit)
        return ERR_ENV_FILE_TOO_LARGE;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return missing;
    STATUS status = NOERROR;
    if (::fstat(fd, &info) != 0)
        status = missing;
    else if (!S_ISREG(info.st_mode))
        status = ERR_ENV_FILE_NOT_REGULAR;
    // The file may grow while it is read: never more than the limit and one byte.
    char buffer[8192];
    while (status == NOERROR) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            status = missing;
        else if (count == 0)
            break;
        else if (bytes.size() + (size_t)count > limit)
            status = ERR_ENV_FILE_TOO_LARGE;
        else
            bytes.append(buffer, (size_t)count);
    }
    ::close(fd);
    if (status != NOERROR)
        bytes.clear();
    return status;
}

bool SameName(const std::string& a, const std::string& b)
{
    bool ascii = true;
    for (unsigned char c : a)
        ascii = ascii && c < 0x80;
    for (unsigned char c : b)
        ascii = ascii && c < 0x80;
    if (ascii)
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
               });
    return icu::UnicodeString::fromUTF8(a).caseCompare(icu::UnicodeString::fromUTF8(b), U_FOLD_CASE_DEFAULT) == 0;
}

bool SettingText(const char* name, std::string& value)
{
    value.clear();
    if (!name)
        return false;
    SettingsState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return LookupLocked(state, name, value);
}

std::vector<std::pair<std::string, std::string>> SettingsWithPrefix(const std::string& prefix)
{
    std::vector<std::pair<std::string, std::string>> found;
    SettingsState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.starts == 0)
        return found;
    Refresh(state);
    for (const std::string& line : state.lines) {
        std::string_view name, value;
        if (!SplitLine(line, name, value) || name.size() < prefix.size() ||
            !SameName(std::string(name.substr(0, prefix.size())), prefix))
            continue;
        bool seen = std::any_of(found.begin(), found.end(),
                                [&](const auto& entry) { return SameName(entry.first, std::string(name)); });
        if (!seen)
            found.emplace_back(std::string(name), std::string(value));
    }
    return found;
}

std::string DataDirectory()
{
    SettingsState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.starts == 0)
        return std::string();
    std::string value;
    LookupLocked(state, "Directory", value);
    fs::path base = state.file.parent_path();
    std::string_view setting = Trim(value);
    fs::path directory = setting.empty() ? base : fs::path(setting);
    if (directory.is_relative())
        directory = base / directory;
    std::string text = directory.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool PlatformStarted()
{
    SettingsState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.starts > 0;
}

void AtPlatformTerm(void (*hook)())
{
    SettingsState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (std::find(state.termHooks.begin(), state.termHooks.end(), hook) == state.termHooks.end())
        state.termHooks.push_back(hook);
}

}  // namespace ipellum

using namespace ipellum;

STATUS PcInitWithSettings(const char* settingspath)
{
    return Start(settingspath && *settingspath ? settingspath : nullptr);
}

STATUS PcInitWithArgs(int argc, char** argv)
{
    for (int index = 0; argv && index < argc; ++index)
        if (argv[index] && argv[index][0] == '=' && argv[index][1] != '\0')
            return Start(argv[index] + 1);
    return Start(nullptr);
}

void PcTerm(void)
{
    SettingsState& state = State();
    std::vector<void (*)()> hooks;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.starts == 0 || --state.starts > 0)
            return;
        hooks = state.termHooks;
        /* The hooks run with the settings still readable. */
        state.starts = 1;
    }
    for (void (*hook)() : hooks)
        hook();
    std::lock_guard<std::mutex> guard(state.lock);
    state.starts = 0;
    state.file.clear();
    state.lines.clear();
    state.stamp = FileStamp();
}

STATUS PcThreadInit(void)
{
    if (!PlatformStarted())
        return ERR_ENV_NOT_STARTED;
    ++threadStarts;
    return NOERROR;
}

void PcThreadTerm(void)
{
    if (threadStarts > 0)
        --threadStarts;
}

BOOL PcIsInitialized(void)
{
    return PlatformStarted() ? TRUE : FALSE;
}

BOOL PcEnvGetText(const char* name, char* buf, WORD size)
{
    if (!buf)
        return FALSE;
    buf[0] = '\0';
    std::string value;
    if (!SettingText(name, value))
        return FALSE;
    size_t length = std::min<size_t>(size, value.size());
    /* Never cut a character of the platform's multi-byte text in two. */
    while (length > 0 && length < value.size() && ((unsigned char)value[length] & 0xC0) == 0x80)
        --length;
    std::memcpy(buf, value.data(), length);
    buf[length] = '\0';
    return TRUE;
}

LONG PcEnvGetInt(const char* name)
{
    std::string value;
    if (!SettingText(name, value))
        return 0;
    const char* start = value.c_str();
    char* end = nullptr;
    errno = 0;
    long long number = std::strtoll(start, &end, 10);
    if (end == start)
        return 0;
    return (LONG)std::clamp<long long>(number, INT32_MIN, INT32_MAX);
}

STATUS PcEnvSetText(const char* name, const char* value)
{
    if (!name || !ValidName(name))
        return ERR_ENV_BAD_NAME;
    if (!value || std::strpbrk(value, "\r\n"))
        return ERR_ENV_BAD_VALUE;
    SettingsState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.starts == 0)
        return ERR_ENV_NOT_STARTED;
    Refresh(state);
    std::string_view wanted = Trim(name);
    std::vector<std::string> lines = state.lines;
    long index = FindLine(state, wanted);
    if (index >= 0) {
        /* Keep the line up to its "=" as the file spells it. */
        std::string& line = lines[(size_t)index];
        line = line.substr(0, line.find('=') + 1) + value;
    } else {
        lines.push_back(std::string(wanted) + "=" + value);
    }
    return WriteLines(state, lines);
}

STATUS PcEnvSetInt(const char* name, LONG value)
{
    return PcEnvSetText(name, std::to_string(value).c_str());
}

WORD PcDataDirectory(char* retpath)
{
    if (!retpath)
        return 0;
    retpath[0] = '\0';
    std::string directory = DataDirectory();
    if (directory.empty() || directory.size() >= MAXPATH)
        return 0;
    std::memcpy(retpath, directory.c_str(), directory.size() + 1);
    return (WORD)directory.size();
}

namespace ipellum {
namespace {
UserNameSource userNameSource = nullptr;  // registered as the library loads, read without a lock
}  // namespace
void TakeUserNameFrom(UserNameSource source) { userNameSource = source; }
}  // namespace ipellum

STATUS PcUserNameCurrent(char* retname)
{
    if (!retname)
        return ERR_ENV_NULL_ARGUMENT;
    retname[0] = '\0';
    if (!PlatformStarted())
        return ERR_ENV_NOT_STARTED;
    std::string canonical;
    STATUS status = userNameSource ? userNameSource(canonical) : ERR_ENV_NOT_STARTED;
    if (status != NOERROR)
        return status;
    if (canonical.size() > MAXUSERNAME)
        return ERR_ENV_USERNAME_TOO_LONG;
    std::memcpy(retname, canonical.c_str(), canonical.size() + 1);
    return NOERROR;
}
