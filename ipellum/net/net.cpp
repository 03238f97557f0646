/*
 * net.cpp: network paths, hierarchical names and servers.
 *
 * A server is a data directory of its own, named in the settings file ("Server.NAME=DIR"). Every
 * call that reaches a server first checks its name and resolves it; nothing goes to a server whose
 * name did not check out. Every output is bounded by its buffer: a result that does not fit is a
 * status and an empty output, never an overrun.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "net.h"
#include "pellum.h"
#include "settings.h"

namespace fs = std::filesystem;

namespace ipellum {
namespace {

// PcNetPathParse steps over this separator by a fixed two characters, so a separator of another
// length means changing that step too.
const char* const PathSeparator = "!!";
const char* const ServerSettingPrefix = "Server.";

// Strips spaces and tabs only; line ends stay. The result is a view into the caller's text and
// must not outlive it.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string Upper(std::string_view text)
{
    std::string result(text);
    // The cast to unsigned char matters: toupper is undefined for negative values, which bytes
    // above 0x7F are where char is signed.
    for (char& c : result)
        c = (char)std::toupper((unsigned char)c);
    return result;
}

/* Copies text with its terminator into a buffer of `size` bytes; false (buffer emptied) when it does not fit. */
bool CopyOut(const std::string& text, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return false;
    // The terminator needs a byte of its own, so a text of 5 characters fits a buffer of 6 but not
    // one of 5.
    if (text.size() >= size) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

struct NamePart {
    std::string key;  /* "CN", "OU", "O", or empty for a part written without one */
    std::string value;
};

/* Splits a hierarchical name into its parts and checks its shape: either every part carries its key
 * (CN first, O last, OU between) or none does. */
STATUS SplitName(const std::string& name, std::vector<NamePart>& parts)
{
    // On a failure parts may hold what was read so far, so callers go by the status and leave the
    // list alone.
    parts.clear();
    // This runs before the trimming, so a tab is refused even at the ends where Trim would have
    // dropped it. Reading the bytes as unsigned lets those from 0x80 up through; as negative
    // values they would fall below 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return ERR_NAME_INVALID;
    std::string_view rest = Trim(name);
    if (rest.empty())
        return ERR_NAME_INVALID;
    while (true) {
        size_t slash = rest.find('/');
        // Without a slash the position is npos and substr takes all that is left. An empty part is
        // refused, so "A//B" and "A/" are both malformed.
        std::string_view part = Trim(rest.substr(0, slash));
        if (part.empty())
            return ERR_NAME_INVALID;
        NamePart entry;
        size_t equals = part.find('=');
        if (equals == std::string_view::npos) {
            entry.value = part;
        } else {
            entry.key = Upper(Trim(part.substr(0, equals)));
            std::string_view value = Trim(part.substr(equals + 1));
            // A second '=' is refused, so "CN=a=b" is no name.
            if (value.empty() || value.find('=') != std::string_view::npos)
                return ERR_NAME_INVALID;
            // This also catches "=Ann": its empty key would otherwise be taken below for a part
            // written without one.
            if (entry.key != "CN" && entry.key != "OU" && entry.key != "O")
                return ERR_NAME_INVALID;
            entry.value = value;
        }
        parts.push_back(std::move(entry));
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    size_t keyed = (size_t)std::count_if(parts.begin(), parts.end(), [](const NamePart& p) { return !p.key.empty(); });
    if (keyed == 0) {
        /* Positions give the keys; a single part is a flat name and keeps none. */
        if (parts.size() > 1) {
            // All parts become OU first, then the ends are overwritten: "Ann/Sales/Acme" becomes
            // CN=Ann, OU=Sales, O=Acme, and "Ann/Acme" becomes CN=Ann, O=Acme.
            for (NamePart& part : parts)
                part.key = "OU";
            parts.front().key = "CN";
            parts.back().key = "O";
        }
        return NOERROR;
    }
    if (keyed != parts.size())
        return ERR_NAME_INVALID;
    for (size_t index = 0; index < parts.size(); ++index) {
        const std::string& key = parts[index].key;
        bool first = index == 0;
        bool last = index + 1 == parts.size();
        // CN may stand only first and O only last, and a name of several parts must end in O. CN
        // is not required, so "OU=Sales/O=Acme" passes, while "CN=Ann/OU=Sales" fails for want of
        // an O. A single part may carry any of the three keys.
        if ((key == "CN" && !first) || (key == "O" && !last) || (last && parts.size() > 1 && key != "O"))
            return ERR_NAME_INVALID;
    }
    return NOERROR;
}

// Rebuilds the name from its parts, so spaces around slashes and equals signs vanish and keys come
// out in capitals: "cn = Ann / o=Acme" gives "CN=Ann/O=Acme", or "Ann/Acme" when canonical is
// false. The case of the values is kept.
STATUS JoinName(const std::string& name, bool canonical, std::string& result)
{
    result.clear();
    std::vector<NamePart> parts;
    STATUS status = SplitName(name, parts);
    if (status != NOERROR)
        return status;
    for (const NamePart& part : parts) {
        // An empty result marks the first part reliably, because SplitName lets no empty value
        // through.
        if (!result.empty())
            result += '/';
        if (canonical && !part.key.empty())
            result += part.key + "=";
        result += part.value;
    }
    return NOERROR;
}

STATUS NameCall(bool canonical, const char* templatename, const char* name, char* retname, WORD size, WORD* retlength)
{
    // Both outputs are cleared before any argument is judged, so every error return leaves an
    // empty name and length 0 wherever the caller gave room for them.
    if (retlength)
        *retlength = 0;
    if (retname && size > 0)
        retname[0] = '\0';
    if (!retname || size == 0)
        return ERR_NAME_TOO_LONG;
    // A null or empty template is accepted; any other is refused rather than ignored.
    if (templatename && *templatename)
        return ERR_NET_BAD_ARGUMENT;
    if (!name)
        return ERR_NAME_INVALID;
    std::string result;
    STATUS status = JoinName(name, canonical, result);
    if (status != NOERROR)
        return status;
    if (!CopyOut(result, retname, size))
        return ERR_NAME_TOO_LONG;
    // The length leaves out the terminator. The cast loses nothing, since CopyOut succeeded and
    // the length is therefore below size, itself a WORD.
    if (retlength)
        *retlength = (WORD)result.size();
    return NOERROR;
}

/* A port or a server: no separator character inside. */
bool ValidPart(std::string_view part)
{
    // Even a single '!' is refused, since it could merge with the separator: server "A!" and file
    // "x" would build "A!!!x", which parses back as server "A" and file "!x". An empty part
    // passes.
    return part.find('!') == std::string_view::npos && part.find_first_of("\r\n") == std::string_view::npos;
}

/* A memory block holding `size` bytes written by fill. */
template <class Fill>
STATUS NewBlock(size_t size, MEMHANDLE* rethandle, Fill fill)
{
    // The caller's handle is set only once the block is filled and unlocked, so a failure never
    // hands out a half-made block. After success the caller owns the block. Callers bound size by
    // MEM_MAXSIZE before coming here, and fill must write no more than size bytes.
    MEMHANDLE handle = NULLHANDLE;
    STATUS status = PcMemAlloc(0, (DWORD)size, &handle);
    if (status != NOERROR)
        return status;
    char* address = (char*)PcMemLock(handle);
    if (!address) {
        PcMemFree(handle);
        return ERR_NET_BAD_ARGUMENT;
    }
    fill(address);
    PcMemUnlock(handle);
    *rethandle = handle;
    return NOERROR;
}

// Brings a command to one comparable form: "  Show   SERVER " becomes "show server". Tabs count as
// spaces, and letters go to lower case, names inside the command included.
std::string CollapseSpaces(std::string_view text)
{
    std::string result;
    for (char c : Trim(text)) {
        bool space = c == ' ' || c == '\t';
        if (space && (result.empty() || result.back() == ' '))
            continue;
        result += space ? ' ' : (char)std::tolower((unsigned char)c);
    }
    return result;
}

// Its members start as constant null pointers, so this object is set up before any dynamic
// initialisation runs, and a registration made from another file's static initialiser is not
// overwritten.
TaskCommands taskCommands;  // registered as the library loads, read without a lock

/* The reply of the console: what a server tells about itself. */
std::string ConsoleReply(const std::string& canonical, const std::string& directory, const char* command)
{
    std::string wanted = CollapseSpaces(command);
    if (wanted == "show server") {
        return "Server name: " + canonical + "\nData directory: " + directory +
               "\nPlatform version: " + std::to_string(PLATFORM_VERSION) + "\n";
    }
    if (wanted == "show time") {
        std::time_t now = std::time(nullptr);
        struct tm local;
        localtime_r(&now, &local);
        char text[64];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        return std::string("Server time: ") + text + "\n";
    }
    if (wanted == "show directory") {
        std::vector<std::string> entries;
        std::error_code error;
        // A directory that cannot be opened yields no entries here instead of an exception, and
        // the reply is then the heading alone.
        for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
            std::string name = entry.path().filename().string();
            entries.push_back(entry.is_directory(error) ? name + "/" : name);
        }
        // The file system returns entries in no fixed order; sorting makes the listing repeatable.
        std::sort(entries.begin(), entries.end());
        std::string reply = "Directory " + directory + "\n";
        for (const std::string& entry : entries) {
            /* The reply is one memory block: stop short of its limit. */
            if (reply.size() + entry.size() + 16 >= MEM_MAXSIZE) {
                reply += "(more)\n";
                break;
            }
            reply += "  " + entry + "\n";
        }
        return reply;
    }
    // Without a registered listing this falls through to the unknown command reply.
    if (wanted == "show tasks" && taskCommands.listing)
        return taskCommands.listing(directory);
    // "tell TASK quit": the task name may hold spaces.
    if (taskCommands.askToQuit && wanted.size() > 10 && wanted.compare(0, 5, "tell ") == 0 &&
        wanted.compare(wanted.size() - 5, 5, " quit") == 0)
        return taskCommands.askToQuit(directory, wanted.substr(5, wanted.size() - 10));
    return "Unknown command \"" + std::string(Trim(command)) +
           "\"; known commands: show server, show directory, show time, show tasks, tell TASK quit\n";
}

}  // namespace

void AnswerTaskCommands(const TaskCommands& commands) { taskCommands = commands; }

STATUS CanonicalName(const std::string& name, std::string& result)
{
    return JoinName(name, true, result);
}

// Only a name with a slash is put in canonical form, so "Ann/Acme" and "CN=Ann/O=Acme" share the
// key "cn=ann/o=acme". A flat name, or one that CanonicalName refuses, keeps its own trimmed text:
// "CN=Ann" and "Ann" have different keys.
std::string NameKey(const std::string& raw)
{
    size_t first = raw.find_first_not_of(" \t");
    std::string name = first == std::string::npos ? "" : raw.substr(first, raw.find_last_not_of(" \t") - first + 1);
    std::string canonical;
    if (name.find('/') != std::string::npos && CanonicalName(name, canonical) == NOERROR)
        name = canonical;
    // Folding by hand touches A to Z alone, whatever the locale, and leaves the bytes of other
    // characters as they are.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return name;
}

STATUS AbbreviatedName(const std::string& name, std::string& result)
{
    return JoinName(name, false, result);
}

// Compares abbreviated forms, so "CN=Hub/O=Acme" finds a server set up as "Hub/Acme". The first
// setting that matches decides: if its directory is empty or gone the call fails, and no later
// setting is tried.
STATUS ServerDirectory(const std::string& server, std::string& directory, std::string* canonical)
{
    directory.clear();
    if (canonical)
        canonical->clear();
    std::string wanted;
    // The name is judged before the platform state, so a malformed name gives ERR_SERVER_NAME even
    // when the platform has not started.
    if (AbbreviatedName(server, wanted) != NOERROR)
        return ERR_SERVER_NAME;
    if (!PlatformStarted())
        return ERR_ENV_NOT_STARTED;
    for (const auto& [setting, value] : SettingsWithPrefix(ServerSettingPrefix)) {
        std::string known;
        if (AbbreviatedName(setting.substr(std::strlen(ServerSettingPrefix)), known) != NOERROR ||
            !SameName(known, wanted))
            continue;
        std::string_view folder = Trim(value);
        if (folder.empty())
            return ERR_SERVER_NOT_RESPONDING;
        fs::path path(folder);
        // A relative directory counts from the data directory, not from the working directory of
        // the process.
        if (path.is_relative())
            path = fs::path(DataDirectory()) / path;
        // Normalising works on the text alone and follows no links: "/data/x/../hub/" becomes
        // "/data/hub/", and the loop then drops the last slash. The size test keeps the root "/"
        // from becoming empty.
        std::string text = path.lexically_normal().string();
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        std::error_code error;
        if (!fs::is_directory(text, error))
            return ERR_SERVER_NOT_RESPONDING;
        // The canonical name is built from the caller's spelling, not from the setting's.
        if (canonical)
            if (STATUS status = CanonicalName(server, *canonical))
                return status;
        // Set last, so that every failure leaves the directory empty.
        directory = text;
        return NOERROR;
    }
    return ERR_SERVER_NOT_RESPONDING;
}

// Resolves each configured server in turn and takes the first whose directory matches. Finding
// none is no error: the status is NOERROR and the caller must test canonical for empty.
STATUS ServerOfDirectory(const std::string& directory, std::string& canonical)
{
    canonical.clear();
    if (!PlatformStarted())
        return ERR_ENV_NOT_STARTED;
    for (const auto& [setting, value] : SettingsWithPrefix(ServerSettingPrefix)) {
        std::string name(Trim(std::string_view(setting).substr(std::strlen(ServerSettingPrefix))));
        std::string known, found;
        if (ServerDirectory(name, known, &found) != NOERROR)
            continue;  // a malformed or unreachable server is no server of a directory
        std::error_code error;
        // Compares the file system objects, not the texts, so a path through a symbolic link or
        // spelled otherwise still matches. A directory that does not exist counts as no match.
        if (fs::equivalent(known, directory, error)) {
            canonical = found;
            return NOERROR;
        }
    }
    return NOERROR;
}

}  // namespace ipellum

using namespace ipellum;

// Joins the parts as "P!!Hub!!a.x", "Hub!!a.x" or plain "a.x"; a null part counts as an empty one.
// No size is passed, so retpath must have room for MAXPATH bytes.
STATUS PcNetPathBuild(const char* port, const char* server, const char* file, char* retpath)
{
    if (!retpath)
        return ERR_NET_BAD_ARGUMENT;
    retpath[0] = '\0';
    std::string_view portText = port ? port : "";
    std::string_view serverText = server ? server : "";
    std::string_view fileText = file ? file : "";
    if (portText.size() >= MAXPORTNAME)
        return ERR_NET_PORT_TOO_LONG;
    /* A port leads to a server; the separators may not appear inside the parts. */
    if (!ValidPart(portText) || !ValidPart(serverText) || fileText.find(PathSeparator) != std::string_view::npos ||
        (!portText.empty() && serverText.empty()))
        return ERR_NET_PATH_INVALID;
    std::string path;
    if (!portText.empty())
        path.append(portText).append(PathSeparator);
    if (!serverText.empty())
        path.append(serverText).append(PathSeparator);
    path.append(fileText);
    if (!CopyOut(path, retpath, MAXPATH))
        return ERR_NET_PATH_TOO_LONG;
    return NOERROR;
}

// Cuts the path at each separator and assigns the pieces from the end: the last is the file, the
// one before it the server, and the first of three the port. retserver and retfile need MAXPATH
// bytes each, retport MAXPORTNAME. The outputs are cleared before path is read, so path must not
// overlap them.
STATUS PcNetPathParse(const char* path, char* retport, char* retserver, char* retfile)
{
    if (retport)
        retport[0] = '\0';
    if (retserver)
        retserver[0] = '\0';
    if (retfile)
        retfile[0] = '\0';
    if (!path || !retserver || !retfile)
        return ERR_NET_BAD_ARGUMENT;
    std::vector<std::string> parts;
    std::string_view rest(path);
    while (true) {
        size_t separator = rest.find(PathSeparator);
        parts.emplace_back(rest.substr(0, separator));
        if (separator == std::string_view::npos)
            break;
        rest.remove_prefix(separator + 2);
    }
    if (parts.size() > 3)
        return ERR_NET_PATH_INVALID;
    // There is at least one part, even for an empty path, so back() is valid. "Hub!!" gives server
    // "Hub" and an empty file.
    std::string file = parts.back();
    std::string server = parts.size() >= 2 ? parts[parts.size() - 2] : std::string();
    std::string port = parts.size() == 3 ? parts[0] : std::string();
    if (!ValidPart(port) || !ValidPart(server) || (!port.empty() && server.empty()))
        return ERR_NET_PATH_INVALID;
    // All lengths are tested before anything is copied, so the copies below cannot fail and a
    // refused path leaves every output empty. The port is checked even when the caller passes no
    // retport.
    if (port.size() >= MAXPORTNAME)
        return ERR_NET_PORT_TOO_LONG;
    if (server.size() >= MAXPATH || file.size() >= MAXPATH)
        return ERR_NET_PATH_TOO_LONG;
    if (retport)
        CopyOut(port, retport, MAXPORTNAME);
    CopyOut(server, retserver, MAXPATH);
    CopyOut(file, retfile, MAXPATH);
    return NOERROR;
}

// The port is only checked for its form and does not narrow the list. Directories are not looked
// at either, so a listed server may still fail PcServerCheck. With no servers the caller gets a
// block holding just a zero count.
STATUS PcServerList(const char* port, MEMHANDLE* retlist)
{
    if (!retlist)
        return ERR_NET_BAD_ARGUMENT;
    *retlist = NULLHANDLE;
    if (port && std::strlen(port) >= MAXPORTNAME)
        return ERR_NET_PORT_TOO_LONG;
    if (port && !ValidPart(port))
        return ERR_NET_PATH_INVALID;
    if (!PlatformStarted())
        return ERR_ENV_NOT_STARTED;
    std::vector<std::string> names;
    for (const auto& [setting, value] : SettingsWithPrefix(ServerSettingPrefix)) {
        std::string name(Trim(std::string_view(setting).substr(std::strlen(ServerSettingPrefix))));
        std::string abbreviated, seen;
        if (AbbreviatedName(name, abbreviated) != NOERROR)
            continue;
        // Two settings that abbreviate to the same name are one server; the spelling met first is
        // listed.
        bool duplicate = std::any_of(names.begin(), names.end(), [&](const std::string& other) {
            return AbbreviatedName(other, seen) == NOERROR && SameName(seen, abbreviated);
        });
        if (!duplicate)
            names.push_back(name);
    }
    // Two bytes for the count and two for each length, then the texts: "Hub" and "Lab1" take 2 + 4
    // + 7 = 13 bytes.
    size_t size = 2 + 2 * names.size();
    for (const std::string& name : names)
        size += name.size();
    if (size > MEM_MAXSIZE)
        return ERR_SERVER_LIST_TOO_LONG;
    return NewBlock(size, retlist, [&](char* address) {
        /* A text list without prefix: count, lengths, texts (little-endian words). */
        void* cursor = address;
        WORD count = (WORD)names.size();
        PcOdsWrite(&cursor, ODS_WORD, &count, 1);
        for (const std::string& name : names) {
            WORD length = (WORD)name.size();
            PcOdsWrite(&cursor, ODS_WORD, &length, 1);
        }
        // Each PcOdsWrite has moved the cursor on, so it now stands just past the last length,
        // where the texts begin. They carry no terminators; a reader separates them by the
        // lengths.
        char* text = (char*)cursor;
        for (const std::string& name : names) {
            std::memcpy(text, name.data(), name.size());
            text += name.size();
        }
    });
}

// Resolves the name and drops the directory: the status alone is the answer, and the two numbers
// are ignored.
STATUS PcServerCheck(const char* server, DWORD, DWORD)
{
    if (!server)
        return ERR_SERVER_NAME;
    std::string directory;
    return ServerDirectory(server, directory);
}

STATUS PcServerCommand(const char* server, const char* command, MEMHANDLE* retreply)
{
    if (!retreply)
        return ERR_NET_BAD_ARGUMENT;
    *retreply = NULLHANDLE;
    if (!server)
        return ERR_SERVER_NAME;
    std::string directory, canonical;
    // The server is resolved before the command is looked at, so an unknown server is reported
    // even when the command is empty too.
    STATUS status = ServerDirectory(server, directory, &canonical);
    if (status != NOERROR)
        return status;
    if (!command || Trim(command).empty())
        return ERR_SERVER_COMMAND;
    std::string reply = ConsoleReply(canonical, directory, command);
    // Cuts the reply so that it and its terminator fill at most MEM_MAXSIZE bytes.
    if (reply.size() >= MEM_MAXSIZE)
        reply.resize(MEM_MAXSIZE - 1);
    return NewBlock(reply.size() + 1, retreply,
                    [&](char* address) { std::memcpy(address, reply.c_str(), reply.size() + 1); });
}

STATUS PcNameCanonicalize(const char* templatename, DWORD, const char* name, char* retname, WORD size,
                          WORD* retlength)
{
    return NameCall(true, templatename, name, retname, size, retlength);
}

STATUS PcNameAbbreviate(const char* templatename, DWORD, const char* name, char* retname, WORD size,
                        WORD* retlength)
{
    return NameCall(false, templatename, name, retname, size, retlength);
}
