/*
 * notes_bench.cpp: a hundred thousand notes of ten items each, and a 50 MB file attachment, through
 * the class library and the same bytes with the same commit pattern straight on a SQLite file. Each
 * pair reports library_ms, sqlite_ms and their ratio; the note saves and reads also a second
 * yardstick that keeps what the engine must keep for them (same_ms, same_ratio). One iteration of
 * the whole workload.
 * QDBENCH_NOTES in the environment sets a smaller note count for a quick look.
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "benchdb.h"
#include "qdattach.h"
#include "qdcreopt.h"
#include "qddb.h"
#include "qddoc.h"
#include "qddts.h"
#include "qdnote.h"
#include "qdnum.h"
#include "qdsession.h"
#include "qdtext.h"
#include "pcmem.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int NoteCount()
{
    const char* text = std::getenv("QDBENCH_NOTES");
    int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : 100000;
}

/* Ten items of every note: four texts, two text lists, two numbers, two date-times. */
enum Kind { Text, List, Number, Time };
struct ItemSpec {
    const char* name;
    Kind kind;
};
constexpr ItemSpec kItems[] = {
    {"Subject", Text}, {"Body", Text},     {"From", Text},     {"Status", Text},  {"Tags", List},
    {"Readers", List}, {"Amount", Number}, {"Priority", Number}, {"Created", Time}, {"Due", Time},
};
constexpr int kItemCount = sizeof kItems / sizeof kItems[0];
/* The names read back by name. */
constexpr int kByName[] = {0, 6, 9};

/* The values of note i, as plain data both sides start from. */
struct Values {
    std::vector<std::string> entries[kItemCount];
    double number[kItemCount] = {};
    TIMEDATE time[kItemCount] = {};
};

Values ValuesOf(int i)
{
    Values v;
    std::string n = std::to_string(i);
    v.entries[0] = {"Subject of note " + n};
    v.entries[1] = {"A body of some length that stands for a paragraph of plain text written into note " + n +
                    ", long enough that the value is not a handful of bytes but a real line of prose."};
    v.entries[2] = {"User " + std::to_string(i % 97) + "/Bench"};
    v.entries[3] = {i % 3 ? "Open" : "Closed"};
    v.entries[4] = {"alpha", "beta", "gamma" + n};
    v.entries[5] = {"Reader " + std::to_string(i % 13), "Editors"};
    v.number[6] = i * 1.25;
    v.number[7] = i % 5;
    v.time[8] = TIMEDATE{(DWORD)(i % 8640000), 0x00250000u + 2460000u + (DWORD)(i % 1000)};
    v.time[9] = TIMEDATE{(DWORD)((i * 7) % 8640000), 0x00250000u + 2461000u + (DWORD)(i % 1000)};
    return v;
}

/* The stored value of an item: the type word, then the value (little-endian, packed). */
void PutWord(std::string& out, WORD w)
{
    out.push_back((char)(w & 0xFF));
    out.push_back((char)(w >> 8));
}

std::string StoredValue(const Values& v, int k)
{
    std::string out;
    switch (kItems[k].kind) {
    case Text:
        PutWord(out, TYPE_TEXT);
        out += v.entries[k][0];
        break;
    case List:
        PutWord(out, TYPE_TEXT_LIST);
        PutWord(out, (WORD)v.entries[k].size());
        for (const auto& e : v.entries[k])
            PutWord(out, (WORD)e.size());
        for (const auto& e : v.entries[k])
            out += e;
        break;
    case Number:
        PutWord(out, TYPE_NUMBER);
        out.append(reinterpret_cast<const char*>(&v.number[k]), sizeof(double));
        break;
    case Time:
        PutWord(out, TYPE_TIME);
        out.append(reinterpret_cast<const char*>(&v.time[k].time), 4);
        out.append(reinterpret_cast<const char*>(&v.time[k].date), 4);
        break;
    }
    return out;
}

/* What a reader keeps of a value, so that neither side's reads can be dropped. */
struct Sink {
    size_t bytes = 0;
    double sum = 0;
    void Take(const char* text, size_t length) { bytes += length + (length ? (unsigned char)text[0] : 0); }
    void Take(double d) { sum += d; }
    void Take(const TIMEDATE& t) { sum += t.time + t.date; }
};

/* The process's data directory and session; the note workloads leave their files for the reads. */
struct World : qdbench::DataDirectory {
    World() : DataDirectory("UserName=Bench User/Bench\n")
    {
        status = session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, Settings().c_str());
    }
    // Every figure is taken: a session that fails to stop changes none of them.
    ~World() { (void)session.Term(); }
    QDPellumSession session;
    QDRESULT status = 0;
    /* Set once a note workload has run: the files and note ids the read benchmarks use. */
    std::string libraryFile;
    std::string sqliteFile;
    std::string sameFile;  // the same-work yardstick's
    std::vector<DWORD> ids;
    std::vector<sqlite3_int64> rows;
};

World& TheWorld()
{
    static World world;
    return world;
}

/* Frames per commit of the write-ahead log's current round (the frames written since its last
 * checkpoint started it over): the pages each commit writes. A frame belongs to the round when it
 * carries the log header's salt; a frame that names the database size ends a commit. */
double FramesPerCommit(const std::string& log)
{
    std::error_code failed;
    auto size = fs::file_size(log, failed);
    std::vector<unsigned char> bytes(failed ? 0 : size);
    std::ifstream(log, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), (std::streamsize)bytes.size());
    auto be32 = [&](size_t at) {
        return (unsigned)bytes[at] << 24 | (unsigned)bytes[at + 1] << 16 | (unsigned)bytes[at + 2] << 8 | bytes[at + 3];
    };
    if (bytes.size() < 32)
        return 0;
    size_t frameSize = 24 + be32(8);
    size_t frames = 0, commits = 0;
    for (size_t at = 32; at + frameSize <= bytes.size(); at += frameSize) {
        if (be32(at + 8) != be32(16) || be32(at + 12) != be32(20))
            break;
        ++frames;
        if (be32(at + 4))
            ++commits;
    }
    return commits ? (double)frames / commits : 0;
}

/* The frames per commit of each side (the library and both yardsticks), from the last run. */
double libraryFrames = 0, sqliteFrames = 0, sameFrames = 0;

void Report(benchmark::State& state, double library, double sqlite)
{
    state.SetIterationTime((library + sqlite) / 1000.0);
    state.counters["library_ms"] = library;
    state.counters["sqlite_ms"] = sqlite;
    state.counters["ratio"] = sqlite > 0 ? library / sqlite : 0;
}

/* The same-work yardstick's time and ratio beside the minimal one's. */
void ReportSame(benchmark::State& state, double library, double same)
{
    state.counters["same_ms"] = same;
    state.counters["same_ratio"] = same > 0 ? library / same : 0;
}

/* ---- The library side. ---- */

struct LibraryNames {
    QDString name[kItemCount];
    LibraryNames()
    {
        for (int k = 0; k < kItemCount; ++k)
            name[k] = QDString(kItems[k].name);
    }
};

/* Creates the database and saves the notes, one save each; the note ids in `ids`. Kept out of line so
 * that an instruction profile can collect it by name. */
__attribute__((noinline)) QDRESULT LibrarySave(World& w, const std::string& file, bool delay, std::vector<DWORD>* ids, double* ms)
{
    QDDatabase db;
    QDRESULT status = w.session.CreateDatabase(QDString(file.c_str()), QDString(), QDCreateDatabaseOptions(), &db);
    if (status)
        return status;
    db.Close();
    if ((status = db.Open(delay ? QDDBOPEN_DELAY_COMMIT : 0)))
        return status;
    int count = NoteCount();
    std::vector<Values> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = ValuesOf(i);
    LibraryNames names;
    ids->assign(count, 0);

    Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const Values& v = values[i];
        QDDocument note;
        if ((status = db.CreateDocument(&note)))
            return status;
        for (int k = 0; k < kItemCount && !status; ++k) {
            switch (kItems[k].kind) {
            case Text:
            case List: {
                QDText text;
                for (const auto& e : v.entries[k])
                    text << QDString(e.c_str());
                status = note.CreateItem(names.name[k], text, 0, QDITEMOPTION_REPLACE, nullptr);
                break;
            }
            case Number: {
                QDNumbers numbers;
                numbers << v.number[k];
                status = note.CreateItem(names.name[k], numbers, 0, QDITEMOPTION_REPLACE, nullptr);
                break;
            }
            case Time: {
                QDDatetimes times;
                times << QDDatetime(v.time[k]);
                status = note.CreateItem(names.name[k], times, 0, QDITEMOPTION_REPLACE, nullptr);
                break;
            }
            }
        }
        if (status || (status = note.Save(0)))
            return status;
        (*ids)[i] = note.GetNoteID();
        note.Close();
    }
    *ms = MsSince(start);
    libraryFrames = FramesPerCommit((w.root / (file + "-wal")).string());
    return db.Close();
}

/* The item values of a saved note as the engine holds them, against the bytes the SQLite side
 * stores: both sides must keep the same bytes for the comparison to hold. */
bool SameBytesAsStored(World& w, const std::string& file, DWORD id, int i, std::string* why)
{
    QDDatabase db;
    if (QDIsError(w.session.GetDatabase(QDString(file.c_str()), &db, QDString())))
        return *why = "database failed", false;
    if (db.Open())
        return *why = "reopen failed", false;
    QDNote note(db.GetDatabaseBody(), id);
    if (note.Open())
        return *why = "note open failed", false;
    NOTEHANDLE handle = note.GetNoteBody()->GetNoteHandle();
    Values v = ValuesOf(i);
    bool same = note.GetItemCount() == (DWORD)kItemCount;
    if (!same)
        *why = "item count " + std::to_string(note.GetItemCount());
    for (int k = 0; k < kItemCount && same; ++k) {
        BLOCKID value{};
        DWORD length = 0;
        if (PcItemInfo(handle, kItems[k].name, (WORD)std::strlen(kItems[k].name), nullptr, nullptr, &value, &length))
            return *why = std::string("no item ") + kItems[k].name, false;
        const char* p = static_cast<const char*>(PcMemLock(value.pool)) + value.offset;
        same = std::string(p, length) == StoredValue(v, k);
        PcMemUnlock(value.pool);
        if (!same)
            *why = std::string("bytes of ") + kItems[k].name + " differ";
    }
    note.Close();
    db.Close();
    return same;
}

/* Opens every note and reads the items at `which` (count of them). Out of line, as LibrarySave. */
__attribute__((noinline)) QDRESULT LibraryRead(World& w, const int* which, int count, Sink* sink, double* ms)
{
    QDDatabase db;
    QDRESULT status = w.session.GetDatabase(QDString(w.libraryFile.c_str()), &db, QDString());
    if (status || (status = db.Open()))
        return status;
    LibraryNames names;
    QDDatabaseBody* body = db.GetDatabaseBody();
    Clock::time_point start = Clock::now();
    for (DWORD id : w.ids) {
        QDNote note(body, id);
        if ((status = note.Open()))
            return status;
        for (int j = 0; j < count && !status; ++j) {
            int k = which[j];
            switch (kItems[k].kind) {
            case Text:
            case List: {
                QDText text;
                status = note.GetItem(names.name[k], &text);
                for (DWORD e = 0; e < text.GetCount(); ++e) {
                    QDString s = text[e];
                    sink->Take(s.GetPlatformTextPtr(), std::strlen(s.GetPlatformTextPtr()));
                }
                break;
            }
            case Number: {
                QDNumbers numbers;
                status = note.GetItem(names.name[k], &numbers);
                for (DWORD e = 0; e < numbers.GetCount(); ++e)
                    sink->Take(double(numbers[e]));
                break;
            }
            case Time: {
                QDDatetimes times;
                status = note.GetItem(names.name[k], &times);
                for (DWORD e = 0; e < times.GetCount(); ++e)
                    sink->Take(QDDatetime(times[e]).GetTIMEDATE());
                break;
            }
            }
        }
        if (status)
            return status;
        note.Close();
    }
    *ms = MsSince(start);
    return db.Close();
}

/* ---- The SQLite side: the engine's settings (WAL, synchronous FULL, BEGIN IMMEDIATE). ---- */

/* Two yardsticks of a save, both with the engine's commit pattern (one BEGIN IMMEDIATE ... COMMIT
 * a save) and prepared statements, values encoded in the timed loop.
 *
 * The minimal one (kSqliteSchema; ratio, sqlite_ms, sqlite_frames) holds only what the reads need:
 * a note row of id, universal id, class and modified time with no index on the universal id, and
 * the item rows (note, position, name, flags, value) clustered by (note, position). It is the floor
 * under any store of these notes, kept as it was so that its figures compare across runs.
 *
 * The same-work one (kSameSchema; same_ratio, same_ms, same_frames) holds what the engine must
 * keep for the same save, and nothing the engine may skip:
 * - the whole note header a note carries: its universal id (random file part, creation-time note
 *   part), sequence and sequence time, class, privileges, flags, added, modified, accessed and
 *   changed times, parent and the deletion mark (a deleted note stays as a stub that searches of
 *   changes report);
 * - the universal id unique and findable, since a note is opened by it, and notes findable by their
 *   changed stamp, for the searches of what changed since a time: both keys in one table, led by a
 *   time (the universal id's creation time, kind 0, or the changed stamp, kind 1). A new note's two
 *   keys both fall at about now, in the one last leaf, where a unique index on the universal id
 *   and an index on the changed stamp took a last leaf each (0.8 log frames more a commit). The
 *   universal id is unique by the table's key, which holds it whole;
 * - each item's modified time beside its name, flags and value, under one integer key (note id in
 *   the high 32 bits, position in the low ones): a table without rowids keyed by (note, position)
 *   split its last leaf into half-full pages, 1.5 frames more a commit and a seventh more
 *   instructions a save;
 * - the database's data-modified time in a one-row table, updated by every commit; the next note id
 *   is the notes table's rowid, as SQLite hands it out.
 * Left out as the engine's own choices: row checksums, the commit count of the lost-commit record,
 * the design-modified time (these saves change no design), and the partial indexes of parents,
 * titles and reader items, which no note or item of this workload falls in.
 *
 * Neither keeps an index of item names: the engine has none (a note's items are read together and
 * named in memory), and an index the engine lacks would make each commit write pages the engine's
 * do not. */
const char* const kSqliteSchema =
    "CREATE TABLE notes (id INTEGER PRIMARY KEY, unid BLOB, class INTEGER, modified INTEGER);"
    "CREATE TABLE items (note INTEGER, position INTEGER, name TEXT COLLATE NOCASE, flags INTEGER,"
    " value BLOB, PRIMARY KEY (note, position)) WITHOUT ROWID;";

const char* const kSameSchema =
    "CREATE TABLE database_info (id INTEGER PRIMARY KEY, data_modified INTEGER NOT NULL);"
    "INSERT INTO database_info VALUES (1, 0);"
    "CREATE TABLE notes (id INTEGER PRIMARY KEY, unid_file INTEGER NOT NULL, unid_note INTEGER NOT NULL,"
    " sequence INTEGER NOT NULL, sequence_time INTEGER NOT NULL, class INTEGER NOT NULL,"
    " privileges INTEGER NOT NULL, flags INTEGER NOT NULL, added INTEGER NOT NULL, modified INTEGER NOT NULL,"
    " accessed INTEGER NOT NULL, changed INTEGER NOT NULL, parent INTEGER NOT NULL, deleted INTEGER NOT NULL);"
    "CREATE TABLE note_keys (at INTEGER NOT NULL, kind INTEGER NOT NULL, part INTEGER NOT NULL,"
    " rest INTEGER NOT NULL, note INTEGER NOT NULL, PRIMARY KEY (at, kind, part, rest)) WITHOUT ROWID;"
    "CREATE TABLE items (item_id INTEGER PRIMARY KEY, name TEXT NOT NULL COLLATE NOCASE,"
    " flags INTEGER NOT NULL, modified INTEGER NOT NULL, value BLOB NOT NULL);";

/* How each yardstick stores a note: its schema, its statements and its reads. */
struct Yardstick {
    bool same;
    const char* schema;
    const char* note;
    const char* keys;    // the note's keys in their own table, or null
    const char* item;
    const char* header;  // ?1 the note's row id
    const char* all;     // a note's items in order: ?1 the row id
    const char* some;    // a note's item by name: ?1 the row id, ?2 the name
};
// The minimal one binds the universal id as one blob (?1) and the modified time (?2). The same-work
// one binds the universal id's random part (?1), its creation-time part (?2), the save's stamp (?3),
// the stamp as a time (?4) and, for the keys, the note's row id (?5); an item its note's row id (?1),
// position (?2), name (?3), value (?4) and modified time (?5) in both.
constexpr Yardstick kMinimal = {
    false, kSqliteSchema, "INSERT INTO notes (unid, class, modified) VALUES (?, 1, ?)", nullptr,
    "INSERT INTO items VALUES (?, ?, ?, 0, ?)", "SELECT unid, class, modified FROM notes WHERE id = ?",
    "SELECT name, value FROM items WHERE note = ? ORDER BY position",
    "SELECT value FROM items WHERE note = ?1 AND name = ?2"};
constexpr Yardstick kSameWork = {
    true, kSameSchema,
    "INSERT INTO notes (unid_file, unid_note, sequence, sequence_time, class, privileges, flags, added,"
    " modified, accessed, changed, parent, deleted) VALUES (?1, ?2, 1, ?4, 1, 0, 0, ?3, ?3, ?3, ?3, 0, 0)",
    "INSERT INTO note_keys VALUES (?3, 0, ?1, ?2, ?5), (?3, 1, ?5, 0, ?5)",
    "INSERT INTO items VALUES (?1 << 32 | ?2, ?3, 0, ?5, ?4)",
    "SELECT unid_file, unid_note, sequence, sequence_time, class, privileges, flags, added, modified, accessed,"
    " changed, parent, deleted FROM notes WHERE id = ?",
    "SELECT name, value FROM items WHERE item_id BETWEEN ?1 << 32 AND (?1 << 32) + 4294967295 ORDER BY item_id",
    "SELECT value FROM items WHERE item_id BETWEEN ?1 << 32 AND (?1 << 32) + 4294967295 AND name = ?2"};

/* The first stamp of the same-work saves (hundredths of a second since the Julian day count began,
 * as the engine's): one a save, as a run of saves on a clock takes them. */
constexpr long long kFirstStamp = 2460000LL * 8640000;
constexpr long long kHundredthsADay = 8640000;

struct Sql {
    explicit Sql(const std::string& path)
    {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
            return;
        sqlite3_busy_timeout(db, 30000);
        Exec("PRAGMA journal_mode = WAL");
        Exec("PRAGMA synchronous = FULL");
    }
    ~Sql()
    {
        for (sqlite3_stmt* s : statements)
            sqlite3_finalize(s);
        sqlite3_close(db);
    }
    bool Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    sqlite3_stmt* Prepare(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        statements.push_back(s);
        return s;
    }
    std::string Error() const { return sqlite3_errmsg(db); }
    sqlite3* db = nullptr;
    std::vector<sqlite3_stmt*> statements;
};

/* Stores the same notes with the engine's commit pattern: one transaction each, delayed ones
 * committed without waiting for the disk. The row ids in `rows`, the frames per commit in `frames`. */
bool SqliteSave(const Yardstick& form, const std::string& path, bool delay, std::vector<sqlite3_int64>* rows,
                double* ms, double* frames, std::string* why)
{
    Sql sql(path);
    if (!sql.Exec(form.schema))
        return *why = sql.Error(), false;
    if (delay)
        sql.Exec("PRAGMA synchronous = NORMAL");
    int count = NoteCount();
    sqlite3_stmt* note = sql.Prepare(form.note);
    sqlite3_stmt* keys = form.keys ? sql.Prepare(form.keys) : nullptr;
    sqlite3_stmt* item = sql.Prepare(form.item);
    // The database's data-modified time, moved by every commit as the engine's commit moves it.
    sqlite3_stmt* touch = form.same ? sql.Prepare("UPDATE database_info SET data_modified = ?1 WHERE id = 1") : nullptr;
    sqlite3_stmt* begin = sql.Prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* commit = sql.Prepare("COMMIT");
    if (!note || (form.keys && !keys) || !item || (form.same && !touch) || !begin || !commit)
        return *why = sql.Error(), false;
    auto run = [](sqlite3_stmt* s) {
        bool done = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
        return done;
    };
    rows->assign(count, 0);
    std::mt19937_64 random(7);

    // Values are encoded inside the timed loop, as the library converts its own.
    Clock::time_point start = Clock::now();
    std::string stored[kItemCount];
    for (int i = 0; i < count; ++i) {
        Values v = ValuesOf(i);
        for (int k = 0; k < kItemCount; ++k)
            stored[k] = StoredValue(v, k);
        if (!run(begin))
            return *why = sql.Error(), false;
        sqlite3_int64 unid[2] = {(sqlite3_int64)random(), (sqlite3_int64)i};
        // The stamp, and the same moment as a time (day << 32 | hundredths of the day): the new
        // note's creation time in its universal id and its sequence time.
        long long stamp = kFirstStamp + i, time = (stamp / kHundredthsADay) << 32 | stamp % kHundredthsADay;
        if (form.same) {
            sqlite3_bind_int64(note, 1, unid[0]);
            sqlite3_bind_int64(note, 2, time);
            sqlite3_bind_int64(note, 3, stamp);
            sqlite3_bind_int64(note, 4, time);
        } else {
            sqlite3_bind_blob(note, 1, unid, sizeof unid, SQLITE_STATIC);
            sqlite3_bind_int64(note, 2, i);
        }
        if (sqlite3_step(note) != SQLITE_DONE)
            return *why = sql.Error(), false;
        sqlite3_reset(note);
        sqlite3_int64 row = sqlite3_last_insert_rowid(sql.db);
        if (keys) {
            sqlite3_bind_int64(keys, 1, unid[0]);
            sqlite3_bind_int64(keys, 2, time);
            sqlite3_bind_int64(keys, 3, stamp);
            sqlite3_bind_int64(keys, 5, row);
            if (!run(keys))
                return *why = sql.Error(), false;
        }
        for (int k = 0; k < kItemCount; ++k) {
            const std::string& value = stored[k];
            sqlite3_bind_int64(item, 1, row);
            sqlite3_bind_int(item, 2, k);
            sqlite3_bind_text(item, 3, kItems[k].name, -1, SQLITE_STATIC);
            sqlite3_bind_blob(item, 4, value.data(), (int)value.size(), SQLITE_STATIC);
            if (form.same)
                sqlite3_bind_int64(item, 5, stamp);
            if (sqlite3_step(item) != SQLITE_DONE)
                return *why = sql.Error(), false;
            sqlite3_reset(item);
        }
        (*rows)[i] = row;
        if (touch) {
            sqlite3_bind_int64(touch, 1, stamp);
            if (!run(touch))
                return *why = sql.Error(), false;
        }
        if (!run(commit))
            return *why = sql.Error(), false;
    }
    *ms = MsSince(start);
    *frames = FramesPerCommit(path + "-wal");
    return true;
}

/* Decodes a stored value into the sink, as a reader of the values would. */
void TakeStored(const unsigned char* p, int length, Sink* sink)
{
    if (length < 2)
        return;
    WORD type = (WORD)(p[0] | p[1] << 8);
    if (type == TYPE_TEXT) {
        std::string s(reinterpret_cast<const char*>(p + 2), length - 2);
        sink->Take(s.c_str(), s.size());
    } else if (type == TYPE_TEXT_LIST && length >= 4) {
        WORD n = (WORD)(p[2] | p[3] << 8);
        const unsigned char* text = p + 4 + 2 * n;
        for (WORD e = 0; e < n; ++e) {
            WORD l = (WORD)(p[4 + 2 * e] | p[5 + 2 * e] << 8);
            std::string s(reinterpret_cast<const char*>(text), l);
            sink->Take(s.c_str(), s.size());
            text += l;
        }
    } else if (type == TYPE_NUMBER && length >= 10) {
        double d;
        std::memcpy(&d, p + 2, sizeof d);
        sink->Take(d);
    } else if (type == TYPE_TIME && length >= 10) {
        TIMEDATE t;
        std::memcpy(&t.time, p + 2, 4);
        std::memcpy(&t.date, p + 6, 4);
        sink->Take(t);
    }
}

/* Reads every note's header row from the yardstick's file, then all its items or the three by name.
 * Both files have the same row ids. In one read transaction for the whole run, or (perStatement)
 * with each statement in its own, as a reader that takes the log's read lock every time would. */
bool SqliteRead(World& w, const Yardstick& form, bool byName, Sink* sink, double* ms, std::string* why,
                bool perStatement = false)
{
    Sql sql(form.same ? w.sameFile : w.sqliteFile);
    sqlite3_stmt* header = sql.Prepare(form.header);
    sqlite3_stmt* all = sql.Prepare(form.all);
    sqlite3_stmt* some = sql.Prepare(form.some);
    // The engine's page cache (16 MB) on this connection as on its own.
    if (!header || !all || !some || !sql.Exec("PRAGMA cache_size = -16384"))
        return *why = sql.Error(), false;
    Clock::time_point start = Clock::now();
    // One read transaction for the whole run: the engine's reads one after another share one
    // snapshot while no commit comes in between, so neither side takes the log's read lock at
    // each statement.
    if (!perStatement && !sql.Exec("BEGIN"))
        return *why = sql.Error(), false;
    for (sqlite3_int64 row : w.rows) {
        sqlite3_bind_int64(header, 1, row);
        if (sqlite3_step(header) != SQLITE_ROW)
            return *why = "note row missing", false;
        if (form.same)
            // The whole header, as the engine's open reads it.
            for (int c = 0; c < sqlite3_column_count(header); ++c)
                benchmark::DoNotOptimize(sqlite3_column_int64(header, c));
        else
            benchmark::DoNotOptimize(sqlite3_column_int64(header, 2));
        sqlite3_reset(header);
        if (byName) {
            // Each item through the prepared lookup of the note's items by name: the key's note part
            // finds them, the name picks one, as the engine names a note's items in memory.
            sqlite3_bind_int64(some, 1, row);
            for (int k = 0; k < 3; ++k) {
                sqlite3_bind_text(some, 2, kItems[kByName[k]].name, -1, SQLITE_STATIC);
                if (sqlite3_step(some) == SQLITE_ROW)
                    TakeStored(static_cast<const unsigned char*>(sqlite3_column_blob(some, 0)),
                               sqlite3_column_bytes(some, 0), sink);
                sqlite3_reset(some);
            }
        } else {
            sqlite3_bind_int64(all, 1, row);
            while (sqlite3_step(all) == SQLITE_ROW)
                TakeStored(static_cast<const unsigned char*>(sqlite3_column_blob(all, 1)),
                           sqlite3_column_bytes(all, 1), sink);
            sqlite3_reset(all);
        }
    }
    if (!perStatement && !sql.Exec("COMMIT"))
        return *why = sql.Error(), false;
    *ms = MsSince(start);
    return true;
}

/* ---- The benchmarks. ---- */

/* Runs the note workloads (the library and both yardsticks) in the commit pattern into files of
 * their own (new ones for every repetition); the first run's files become the read benchmarks'
 * data, the others are removed. */
bool SaveBoth(World& w, bool delay, double* library, double* sqlite, double* same, std::string* why)
{
    static int runs[2];
    int run = runs[delay]++;
    std::string tag = std::string(delay ? "delay" : "durable") + (run ? "-" + std::to_string(run) : "");
    std::string file = "notes-" + tag + ".vdx", sqliteFile = (w.root / ("notes-" + tag + "-direct.vdx")).string();
    std::string sameFile = (w.root / ("notes-" + tag + "-same.vdx")).string();
    std::vector<DWORD> ids;
    std::vector<sqlite3_int64> rows, sameRows;
    if (QDRESULT status = LibrarySave(w, file, delay, &ids, library)) {
        char text[256];
        QDGetErrorMessageText(status, text, sizeof text);
        return *why = std::string("library: ") + text, false;
    }
    if (!SameBytesAsStored(w, file, ids.back(), (int)ids.size() - 1, why))
        return false;
    if (!SqliteSave(kMinimal, sqliteFile, delay, &rows, sqlite, &sqliteFrames, why))
        return false;
    if (!SqliteSave(kSameWork, sameFile, delay, &sameRows, same, &sameFrames, why))
        return false;
    if (sameRows != rows)
        return *why = "the two yardsticks gave the notes different row ids", false;
    if (w.libraryFile.empty()) {
        w.libraryFile = file;
        w.sqliteFile = sqliteFile;
        w.sameFile = sameFile;
        w.ids = std::move(ids);
        w.rows = std::move(rows);
        return true;
    }
    for (const std::string& made : {(w.root / file).string(), sqliteFile, sameFile})
        for (const char* suffix : {"", "-wal", "-shm", "-journal", "-commits"})
            fs::remove(made + suffix);
    return true;
}

void BM_NotesSave(benchmark::State& state)
{
    World& w = TheWorld();
    if (w.status)
        return state.SkipWithError("session");
    for (auto _ : state) {
        double library = 0, sqlite = 0, same = 0;
        std::string why;
        if (!SaveBoth(w, state.range(0) != 0, &library, &sqlite, &same, &why))
            return state.SkipWithError(why.c_str());
        Report(state, library, sqlite);
        ReportSame(state, library, same);
        // The pages a commit writes on each side (log frames per commit), and their ratio.
        state.counters["library_frames"] = libraryFrames;
        state.counters["sqlite_frames"] = sqliteFrames;
        state.counters["same_frames"] = sameFrames;
        state.counters["frames_ratio"] = sqliteFrames > 0 ? libraryFrames / sqliteFrames : 0;
    }
    state.SetItemsProcessed(state.iterations() * NoteCount());
}
BENCHMARK(BM_NotesSave)->ArgName("delay")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

/* The reads: every note opened, then all ten items or three by name read. */
void BM_NotesRead(benchmark::State& state)
{
    World& w = TheWorld();
    if (w.status)
        return state.SkipWithError("session");
    std::string why;
    double unused = 0;
    if (w.libraryFile.empty() && !SaveBoth(w, true, &unused, &unused, &unused, &why))
        return state.SkipWithError(why.c_str());
    bool byName = state.range(0) != 0;
    int all[kItemCount];
    for (int k = 0; k < kItemCount; ++k)
        all[k] = k;
    for (auto _ : state) {
        double library = 0, sqlite = 0;
        Sink a, b;
        QDRESULT status = byName ? LibraryRead(w, kByName, 3, &a, &library) : LibraryRead(w, all, kItemCount, &a, &library);
        if (status)
            return state.SkipWithError("library read");
        double same = 0;
        Sink d;
        if (!SqliteRead(w, kMinimal, byName, &b, &sqlite, &why) || !SqliteRead(w, kSameWork, byName, &d, &same, &why))
            return state.SkipWithError(why.c_str());
        if (a.bytes != b.bytes || a.sum != b.sum || a.bytes != d.bytes || a.sum != d.sum)
            return state.SkipWithError("the sides read different values");
        Report(state, library, sqlite);
        ReportSame(state, library, same);
        // Beside it, the same-work read with a read transaction per statement, the form this
        // yardstick had before: the gap between the two is what sharing one snapshot saves.
        double perStatement = 0;
        Sink e;
        if (!SqliteRead(w, kSameWork, byName, &e, &perStatement, &why, true))
            return state.SkipWithError(why.c_str());
        if (e.bytes != a.bytes || e.sum != a.sum)
            return state.SkipWithError("the sides read different values");
        state.counters["same_per_statement_ms"] = perStatement;
        state.counters["same_ratio_per_statement"] = perStatement > 0 ? library / perStatement : 0;
        if (byName) {
            // The second yardstick: the raw read of all ten items, which three by name should not
            // cost more than.
            double allItems = 0;
            Sink c;
            if (!SqliteRead(w, kMinimal, false, &c, &allItems, &why))
                return state.SkipWithError(why.c_str());
            state.counters["sqlite_all_items_ms"] = allItems;
            state.counters["ratio_all_items"] = allItems > 0 ? library / allItems : 0;
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)w.ids.size());
}
BENCHMARK(BM_NotesRead)->ArgName("byname")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

/* ---- A 50 MB file attached and extracted, and the same bytes as a SQLite blob. ---- */

constexpr size_t kFileSize = 50u << 20;
constexpr size_t kChunk = 1u << 20;

struct AttachFiles {
    fs::path source, libraryOut, sqliteOut;
    std::string libraryDb = "attach.vdx", sqliteDb;
};

AttachFiles& Files(World& w)
{
    static AttachFiles files = [&] {
        AttachFiles f;
        f.source = w.root / "payload.bin";
        f.libraryOut = w.root / "out-library.bin";
        f.sqliteOut = w.root / "out-sqlite.bin";
        f.sqliteDb = (w.root / "attach-direct.vdx").string();
        std::mt19937_64 random(11);
        std::vector<uint64_t> bytes(kFileSize / 8);
        for (auto& b : bytes)
            b = random();
        std::ofstream(f.source, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), kFileSize);
        return f;
    }();
    return files;
}

bool SameFile(const fs::path& a, const fs::path& b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::string p((std::istreambuf_iterator<char>(x)), {}), q((std::istreambuf_iterator<char>(y)), {});
    return p == q;
}

/* Attaches the file to a new note and saves it; its note id. */
QDRESULT LibraryAttach(World& w, const AttachFiles& f, DWORD* id, double* ms)
{
    QDDatabase db;
    QDRESULT status = w.session.CreateDatabase(QDString(f.libraryDb.c_str()), QDString(), QDCreateDatabaseOptions(), &db);
    if (status)
        return status;
    Clock::time_point start = Clock::now();
    QDDocument note;
    if ((status = db.CreateDocument(&note)))
        return status;
    if ((status = note.GetNoteBody()->CreateAttachment(QDString(f.source.string().c_str()), 0, QDString(), 0, nullptr)))
        return status;
    if ((status = note.Save(0)))
        return status;
    *ms = MsSince(start);
    *id = note.GetNoteID();
    note.Close();
    return db.Close();
}

QDRESULT LibraryExtract(World& w, const AttachFiles& f, DWORD id, double* ms)
{
    QDDatabase db;
    QDRESULT status = w.session.GetDatabase(QDString(f.libraryDb.c_str()), &db, QDString());
    if (status || (status = db.Open()))
        return status;
    fs::remove(f.libraryOut);
    Clock::time_point start = Clock::now();
    QDNote note(db.GetDatabaseBody(), id);
    if ((status = note.Open()))
        return status;
    if ((status = note.GetNoteBody()->Detach(QDString("payload.bin"), QDString(f.libraryOut.string().c_str()))))
        return status;
    note.Close();
    *ms = MsSince(start);
    return db.Close();
}

/* The file streamed into a blob in one transaction, beside a note row. */
bool SqliteAttach(const AttachFiles& f, double* ms, std::string* why)
{
    Sql sql(f.sqliteDb);
    if (!sql.Exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, modified INTEGER);"
                  "CREATE TABLE objects (id INTEGER PRIMARY KEY, note INTEGER, name TEXT, data BLOB);"))
        return *why = sql.Error(), false;
    std::vector<char> chunk(kChunk);
    Clock::time_point start = Clock::now();
    std::ifstream in(f.source, std::ios::binary);
    size_t size = fs::file_size(f.source);
    sql.Exec("BEGIN IMMEDIATE");
    sql.Exec("INSERT INTO notes (modified) VALUES (1)");
    sqlite3_stmt* insert = sql.Prepare("INSERT INTO objects (note, name, data) VALUES (?, 'payload.bin', ?)");
    sqlite3_bind_int64(insert, 1, sqlite3_last_insert_rowid(sql.db));
    sqlite3_bind_zeroblob64(insert, 2, size);
    if (sqlite3_step(insert) != SQLITE_DONE)
        return *why = sql.Error(), false;
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(sql.db, "main", "objects", "data", sqlite3_last_insert_rowid(sql.db), 1, &blob) != SQLITE_OK)
        return *why = sql.Error(), false;
    for (size_t offset = 0; offset < size; offset += kChunk) {
        int n = (int)std::min(kChunk, size - offset);
        in.read(chunk.data(), n);
        if (sqlite3_blob_write(blob, chunk.data(), n, (int)offset) != SQLITE_OK)
            return *why = sql.Error(), false;
    }
    sqlite3_blob_close(blob);
    if (!sql.Exec("COMMIT"))
        return *why = sql.Error(), false;
    *ms = MsSince(start);
    return true;
}

/* The blob written out to a file beside the target and renamed over it, as extraction does. */
bool SqliteExtract(const AttachFiles& f, double* ms, std::string* why)
{
    Sql sql(f.sqliteDb);
    fs::remove(f.sqliteOut);
    std::vector<char> chunk(kChunk);
    Clock::time_point start = Clock::now();
    sqlite3_stmt* find = sql.Prepare("SELECT id FROM objects WHERE note = 1 AND name = 'payload.bin'");
    if (sqlite3_step(find) != SQLITE_ROW)
        return *why = "no object row", false;
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(sql.db, "main", "objects", "data", sqlite3_column_int64(find, 0), 0, &blob) != SQLITE_OK)
        return *why = sql.Error(), false;
    fs::path temporary = f.sqliteOut.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary);
        int size = sqlite3_blob_bytes(blob);
        for (int offset = 0; offset < size; offset += (int)kChunk) {
            int n = std::min((int)kChunk, size - offset);
            if (sqlite3_blob_read(blob, chunk.data(), n, offset) != SQLITE_OK)
                return *why = sql.Error(), false;
            out.write(chunk.data(), n);
        }
    }
    sqlite3_blob_close(blob);
    fs::rename(temporary, f.sqliteOut);
    *ms = MsSince(start);
    return true;
}

void BM_Attachment(benchmark::State& state)
{
    World& w = TheWorld();
    if (w.status)
        return state.SkipWithError("session");
    AttachFiles& f = Files(w);
    bool extract = state.range(0) != 0;
    static DWORD attachedId = 0;
    static double attachTimes[2] = {};
    for (auto _ : state) {
        std::string why;
        if (!attachedId) {
            if (LibraryAttach(w, f, &attachedId, &attachTimes[0]))
                return state.SkipWithError("library attach");
            if (!SqliteAttach(f, &attachTimes[1], &why))
                return state.SkipWithError(why.c_str());
        }
        if (!extract) {
            Report(state, attachTimes[0], attachTimes[1]);
            continue;
        }
        double library = 0, sqlite = 0;
        if (LibraryExtract(w, f, attachedId, &library))
            return state.SkipWithError("library extract");
        if (!SqliteExtract(f, &sqlite, &why))
            return state.SkipWithError(why.c_str());
        if (!SameFile(f.source, f.libraryOut) || !SameFile(f.source, f.sqliteOut))
            return state.SkipWithError("an extracted file differs from the source");
        Report(state, library, sqlite);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)kFileSize);
}
BENCHMARK(BM_Attachment)->ArgName("extract")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
