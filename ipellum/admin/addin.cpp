/*
 * addin.cpp: server add-ins: status lines kept in the data directory's table "tasks.db" so that
 * other processes (the console's "show tasks") see them, stop requests, and the task loop's
 * answers from the clock.
 *
 * A line belongs to a process, known by its process id together with the time it started (so that
 * a reused id never adopts a dead process's lines). Lines of processes that are gone are left out of
 * every listing and swept away when a process first opens the table.
 */
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "admin.h"
#include "pcaddin.h"
#include "settings.h"

namespace ipellum {
namespace {

// Keeps one Addin object per process and one SQLite connection, and the Pc functions work through
// both under a single mutex. Table opens the connection on first need and fixes the process's
// identity, which the status line statements use as their key. A stop request travels as a row:
// AskTaskToQuit inserts it from any process, and AskedToEnd finds it when the add-in next polls.
// Console calls open a connection of their own and leave the shared state alone. EndAddin closes
// the connection and clears the identity, so a later call starts afresh.
constexpr const char* TableFile = "/tasks.db";
constexpr int BusyTimeoutMs = 5000;

const char* const Schema =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE IF NOT EXISTS status_lines(pid INTEGER NOT NULL, started INTEGER NOT NULL,"
    " handle INTEGER NOT NULL, task TEXT NOT NULL, text TEXT NOT NULL, is_default INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY(pid, started, handle));"
    "CREATE TABLE IF NOT EXISTS stop_requests(task TEXT NOT NULL, made INTEGER NOT NULL);";

/* The start of a process in clock ticks since the machine started; 0 when it is not running. */
long long ProcessStart(long long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return 0;
    // The command name stands in parentheses and may itself hold spaces or parentheses, so
    // counting starts after the last closing one.
    size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Skipping the parenthesis and the space after it makes the first word read the third field,
    // which is why the loop starts at 3.
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    // Fields from the third on: the start time is the 22nd.
    for (int index = 3; index <= 22 && fields >> field; ++index)
        if (index == 22)
            return std::atoll(field.c_str());
    return 0;
}

bool Running(long long pid, long long started)
{
    // A reused id has another start time, so the comparison fails for a line left by its former
    // owner.
    return pid > 0 && ProcessStart(pid) == started;
}

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Owns one prepared statement for its scope. With a null connection or SQL that does not prepare,
// the pointer stays null, Bind does nothing and Step and Run return false, so callers may pass
// Table's result unchecked.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (db)
            sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& Bind(int index, long long value)
    {
        if (statement)
            sqlite3_bind_int64(statement, index, value);
        return *this;
    }
    Statement& Bind(int index, const std::string& value)
    {
        if (statement)
            sqlite3_bind_text(statement, index, value.data(), (int)value.size(), SQLITE_TRANSIENT);
        return *this;
    }
    bool Step() { return statement && sqlite3_step(statement) == SQLITE_ROW; }
    // True means the statement ran to its end, not that it changed a row: an UPDATE that matches
    // nothing also succeeds.
    bool Run() { return statement && sqlite3_step(statement) == SQLITE_DONE; }
    // Integer and Text may be called only after Step has returned true.
    long long Integer(int column) const { return sqlite3_column_int64(statement, column); }
    std::string Text(int column) const
    {
        const unsigned char* text = sqlite3_column_text(statement, column);
        return text ? std::string((const char*)text, (size_t)sqlite3_column_bytes(statement, column)) : "";
    }

private:
    sqlite3_stmt* statement = nullptr;
};

sqlite3* OpenTable(const std::string& directory)
{
    sqlite3* db = nullptr;
    std::string path = directory + TableFile;
    // NOMUTEX leaves the connection without a lock of its own, so its users must take turns; for
    // the shared one a.mutex sees to that.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must still be closed.
        sqlite3_close(db);
        return nullptr;
    }
    // Set before the schema runs, so that creating the tables also waits for another process's
    // lock.
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    if (sqlite3_exec(db, Schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

/* Removes the lines of processes that have ended. */
void SweepDead(sqlite3* db)
{
    std::vector<std::pair<long long, long long>> dead;
    {
        // The owners are collected first and the query finalized at the end of this block, so no
        // read is open on the table while rows are deleted.
        Statement owners(db, "SELECT DISTINCT pid, started FROM status_lines");
        while (owners.Step())
            if (!Running(owners.Integer(0), owners.Integer(1)))
                dead.emplace_back(owners.Integer(0), owners.Integer(1));
    }
    for (const auto& [pid, started] : dead)
        Statement(db, "DELETE FROM status_lines WHERE pid = ? AND started = ?").Bind(1, pid).Bind(2, started).Run();
}

/* This process's add-in state. */
struct Addin {
    // Guards the fields below. It is not recursive, so a function that takes it must not be called
    // with it held.
    std::mutex mutex;
    sqlite3* db = nullptr;
    std::string directory;
    // Zero pid means no identity yet. The field since is wall-clock milliseconds, comparable with
    // the made column that other processes write.
    long long pid = 0, started = 0, since = 0;
    // Handles start at 1, because 0 stands for no line.
    WORD nextLine = 1;
    WORD defaultLine = 0;
    bool terminate = false;
    long long day = -1;
    // Keyed by interval length, so callers asking for the same number of seconds share one timer.
    std::map<DWORD, std::chrono::steady_clock::time_point> timers;
};
/* The add-in's life is that of the platform's start in the process: the last PcTerm ends it. */
void EndAddin();

Addin& State()
{
    static Addin* addin = [] {
        AtPlatformTerm(EndAddin);
        return new Addin;  // used until the process ends
    }();
    return *addin;
}

void EndAddin()
{
    // The next Table call takes a new since, so requests made before it no longer count. nextLine
    // is not reset, so new handles carry on from the old ones.
    Addin& a = State();
    std::lock_guard<std::mutex> lock(a.mutex);
    sqlite3_close(a.db);
    a.db = nullptr;
    a.directory.clear();
    a.pid = a.started = a.since = 0;
    a.defaultLine = 0;
    a.terminate = false;
    a.day = -1;
    a.timers.clear();
}

/* The table of the current data directory, opened once (a.mutex held). */
sqlite3* Table(Addin& a)
{
    // Asked anew on each call: if the data directory changes, the old connection is closed and
    // another opened, while pid, started and since stay as they were.
    std::string directory = DataDirectory();
    if (directory.empty())
        return nullptr;
    if (a.db && a.directory == directory)
        return a.db;
    sqlite3_close(a.db);
    a.db = OpenTable(directory);
    a.directory = a.db ? directory : "";
    if (a.db) {
        if (!a.pid) {
            a.pid = ::getpid();
            a.started = ProcessStart(a.pid);
            a.since = NowMs();
        }
        SweepDead(a.db);
    }
    return a.db;
}

std::string Format(const char* format, va_list arguments)
{
    if (!format)
        return "";
    char text[ADDIN_MAX_STATUS + 1];
    // The return value is the length the whole text would have had, so a value above
    // ADDIN_MAX_STATUS shows that it was cut.
    int length = std::vsnprintf(text, sizeof text, format, arguments);
    if (length < 0)
        return "";
    std::string result(text, std::min((size_t)length, (size_t)ADDIN_MAX_STATUS));
    // Never half a character: a cut inside a UTF-8 sequence drops the sequence.
    if ((size_t)length > ADDIN_MAX_STATUS) {
        // Steps back over continuation bytes to the lead byte and cuts there. If only the first
        // byte of a two-byte character fitted, the loop does not move and that byte is dropped.
        size_t end = result.size();
        while (end > 0 && ((unsigned char)result[end - 1] & 0xC0) == 0x80)
            --end;
        if (end > 0 && ((unsigned char)result[end - 1] & 0x80))
            result.resize(end - 1);
    }
    return result;
}

void SetLineText(WORD line, const std::string& text)
{
    Addin& a = State();
    std::lock_guard<std::mutex> lock(a.mutex);
    // Table must run before a.pid and a.started are read, since the first open fills them; the
    // chained calls keep that order. An unknown handle changes no row.
    Statement(Table(a), "UPDATE status_lines SET text = ? WHERE pid = ? AND started = ? AND handle = ?")
        .Bind(1, text)
        .Bind(2, a.pid)
        .Bind(3, a.started)
        .Bind(4, line)
        .Run();
}

std::string DefaultTask(Addin& a)
{
    // Called with a.mutex held. With no default line the handle is 0, which matches no row, and
    // the name comes back empty.
    Statement task(Table(a), "SELECT task FROM status_lines WHERE pid = ? AND started = ? AND handle = ?");
    task.Bind(1, a.pid).Bind(2, a.started).Bind(3, a.defaultLine);
    return task.Step() ? task.Text(0) : "";
}

bool AskedToEnd()
{
    Addin& a = State();
    std::lock_guard<std::mutex> lock(a.mutex);
    // Once seen, a request sticks until EndAddin, and later polls skip the query.
    if (a.terminate)
        return true;
    sqlite3* db = Table(a);
    if (!db)
        return false;
    // A request made since this process began, for "*" or a task name one of its lines shows.
    Statement asked(db,
                    "SELECT 1 FROM stop_requests r WHERE r.made >= ? AND (r.task = '*' OR EXISTS ("
                    "SELECT 1 FROM status_lines l WHERE l.pid = ? AND l.started = ? AND l.task = r.task COLLATE NOCASE))");
    // With since at 1000, a request made at 900 is ignored and one at 1000 counts. The row is left
    // in place, so other processes showing the same task name find it too.
    asked.Bind(1, a.since).Bind(2, a.pid).Bind(3, a.started);
    a.terminate = asked.Step();
    return a.terminate;
}

}  // namespace

std::string TaskListing(const std::string& directory)
{
    sqlite3* db = OpenTable(directory);
    if (!db)
        return "The task table cannot be read\n";
    std::string reply = "Task                      Status\n";
    bool any = false;
    {
        // Within a process the default line comes first, then the others by handle.
        Statement lines(db, "SELECT pid, started, task, text FROM status_lines ORDER BY pid, is_default DESC, handle");
        while (lines.Step()) {
            if (!Running(lines.Integer(0), lines.Integer(1)))
                continue;
            std::string task = lines.Text(2);
            // Only short names are padded: 10 bytes get 14 spaces, while a name over 24 stays
            // whole and pushes its text to the right.
            if (task.size() < 24)
                task.resize(24, ' ');
            reply += task + "  " + lines.Text(3) + "\n";
            any = true;
        }
    }
    // The block above has finalized its statement by now; sqlite3_close refuses a connection that
    // still has one.
    sqlite3_close(db);
    if (!any)
        reply += "(no add-in is running)\n";
    return reply;
}

std::string AskTaskToQuit(const std::string& directory, const std::string& task)
{
    sqlite3* db = OpenTable(directory);
    bool done = db && Statement(db, "INSERT INTO stop_requests(task, made) VALUES(?, ?)")
                          .Bind(1, task)
                          .Bind(2, NowMs())
                          .Run();
    sqlite3_close(db);
    return done ? "Asked " + task + " to quit\n" : "The task table cannot be written\n";
}

}  // namespace ipellum

using namespace ipellum;

WORD PcAddinStatusCreate(const char* taskname)
{
    Addin& a = State();
    std::lock_guard<std::mutex> lock(a.mutex);
    sqlite3* db = Table(a);
    if (!db)
        return 0;
    // After 65535 the counter wraps to 0 and is moved on to 1, so 0 is never handed out and can
    // mean failure.
    WORD line = a.nextLine++;
    if (a.nextLine == 0)
        a.nextLine = 1;
    std::string task = taskname ? taskname : "";
    if (task.size() > ADDIN_MAX_STATUS)
        task.resize(ADDIN_MAX_STATUS);
    // After a wrap the handle may still have a row; OR REPLACE gives it to the new line, with
    // empty text and no default mark.
    bool made = Statement(db, "INSERT OR REPLACE INTO status_lines(pid, started, handle, task, text) VALUES(?, ?, ?, ?, '')")
                    .Bind(1, a.pid)
                    .Bind(2, a.started)
                    .Bind(3, line)
                    .Bind(4, task)
                    .Run();
    return made ? line : 0;
}

void PcAddinStatusSetText(WORD line, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = Format(format, arguments);
    va_end(arguments);
    SetLineText(line, text);
}

void PcAddinStatusDelete(WORD line)
{
    Addin& a = State();
    std::lock_guard<std::mutex> lock(a.mutex);
    Statement(Table(a), "DELETE FROM status_lines WHERE pid = ? AND started = ? AND handle = ?")
        .Bind(1, a.pid)
        .Bind(2, a.started)
        .Bind(3, line)
        .Run();
    // Otherwise the default text and the logged task name would go on using a handle that has no
    // line.
    if (a.defaultLine == line)
        a.defaultLine = 0;
}

void PcAddinDefaultStatusSetText(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = Format(format, arguments);
    va_end(arguments);
    WORD line;
    {
        // The handle is copied and the lock released first, because SetLineText takes the same
        // mutex and would deadlock.
        Addin& a = State();
        std::lock_guard<std::mutex> lock(a.mutex);
        line = a.defaultLine;
    }
    if (line)
        SetLineText(line, text);
}

void PcAddinDefaultsGet(DWORD* retmodule, WORD* retdefaultline)
{
    Addin& a = State();
    std::lock_guard<std::mutex> lock(a.mutex);
    // Either pointer may be null when the caller wants only the other value.
    if (retmodule)
        *retmodule = (DWORD)::getpid();
    if (retdefaultline)
        *retdefaultline = a.defaultLine;
}

void PcAddinDefaultsSet(DWORD, WORD defaultline)
{
    Addin& a = State();
    std::lock_guard<std::mutex> lock(a.mutex);
    a.defaultLine = defaultline;
    // One statement marks the chosen line and unmarks the rest of this process's lines, so at most
    // one is default; 0 clears them all.
    Statement(Table(a), "UPDATE status_lines SET is_default = (handle = ?) WHERE pid = ? AND started = ?")
        .Bind(1, defaultline)
        .Bind(2, a.pid)
        .Bind(3, a.started)
        .Run();
}

void PcAddinLogMessage(const char* format, DWORD reserved, ...)
{
    va_list arguments;
    va_start(arguments, reserved);
    char text[1024];
    int length = format ? std::vsnprintf(text, sizeof text, format, arguments) : 0;
    va_end(arguments);
    // Text beyond 1023 bytes is cut. A null format gives length 0, so the unfilled buffer is not
    // read.
    std::string message(text, length < 0 ? 0 : std::min((size_t)length, sizeof text - 1));
    std::string task;
    {
        Addin& a = State();
        std::lock_guard<std::mutex> lock(a.mutex);
        task = DefaultTask(a);
    }
    // The message is the task's own note to the log: a log that cannot take it has nowhere to say so.
    (void)WriteLogText("Add-in message", {{"Task", task}, {"Text", message}});
}

BOOL PcAddinShouldTerminate(void)
{
    return AskedToEnd() ? TRUE : FALSE;
}

BOOL PcAddinNewDay(void)
{
    std::time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // Year, month and day go into separate decimal places, so month 7 and day 9 end in 0709 and
    // different days give different numbers.
    long long today = (local.tm_year + 1900LL) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    Addin& a = State();
    std::lock_guard<std::mutex> lock(a.mutex);
    // The first call only records the day and returns FALSE; after a change of day, one call
    // returns TRUE and the following ones FALSE.
    bool changed = a.day >= 0 && a.day != today;
    a.day = today;
    return changed ? TRUE : FALSE;
}

BOOL PcAddinYield(void)
{
    std::this_thread::yield();
    return PcAddinShouldTerminate();
}

BOOL PcAddinIdleWait(DWORD delay)
{
    // The steady clock keeps the wait right when the system time is changed.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
    while (!AskedToEnd()) {
        auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return FALSE;
        // Short naps let a stop request end the wait early. A delay of 120 sleeps about 50, 50 and
        // 20 ms, polling before each; a delay of 0 polls once.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
    }
    return TRUE;
}

BOOL PcAddinSecondsElapsed(DWORD seconds)
{
    auto now = std::chrono::steady_clock::now();
    Addin& a = State();
    std::lock_guard<std::mutex> lock(a.mutex);
    auto found = a.timers.find(seconds);
    // The first call for an interval starts its timer and reports FALSE, except for 0 seconds,
    // which has always elapsed.
    if (found == a.timers.end()) {
        a.timers[seconds] = now;
        return seconds == 0 ? TRUE : FALSE;
    }
    if (now - found->second < std::chrono::seconds(seconds))
        return FALSE;
    // The next interval counts from this call, not from when the last fell due: with 60 seconds, a
    // TRUE at second 65 makes the next due at 125.
    found->second = now;
    return TRUE;
}
