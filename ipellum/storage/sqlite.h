/*
 * sqlite.h: the engine's one way into SQLite. A Connection owns one sqlite3 handle and caches
 * every statement it prepares; a Statement borrows a cached statement and resets it when done.
 * All caller values reach SQL as bound parameters; the SQL texts are the engine's own literals.
 */
#ifndef IPELLUM_SQLITE_H
#define IPELLUM_SQLITE_H

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pctypes.h"

namespace ipellum {

/* The platform status for an SQLite result code (0 for SQLITE_OK, SQLITE_ROW and SQLITE_DONE). */
PC_NODISCARD STATUS StatusFromSqlite(int code);

class Connection;

/* The hot statements: each kept in a place of its own on the connection, so that finding it costs
 * no look-up among the cached texts (one statement per text all the same: a place holds the
 * cached one). The reads of every note open; then (from FirstWrite on) the writes of every save
 * of a stored note (its changed key moved, its header's stamps and sums), of a new note's header
 * row, and of every save's transaction (its control, a nested one's savepoint, and the commit's
 * update of the database row); then (from FirstWithText on) the inserts of a note's item rows, one place per number of
 * rows, which bind text and held bytes as well. */
constexpr size_t kHotItemRows = 32;
enum class HotStatement : size_t {
    NoteHeader,
    NoteItems,
    FirstWrite,
    ChangedKeyGone = FirstWrite,
    ChangedKeyMade,
    NoteStamps,
    NoteStampsGuarded,
    NoteInsert,
    NoteInsertPlain,  // a new note's row with no privileges, flags or parent, stamped once
    // The commit's update of the database row, one place per set of the columns it moves past the
    // count (CommitCount + CommitTouches(...)).
    CommitCount,
    CommitCountLast = CommitCount + 7,
    Begin,
    Commit,
    Savepoint,
    ReleaseSavepoint,
    FirstWithText,
    ItemRows = FirstWithText,  // the insert of 1 row; ItemRows + n - 1 that of n rows
    // The same of rows at consecutive positions that share one modified time (a new note's
    // rows, nearly always): the first key and the time bound once for all of them.
    SharedItemRows = ItemRows + kHotItemRows,
    Count = SharedItemRows + kHotItemRows
};

/* The place of the insert of `rows` item rows (1 to kHotItemRows). */
inline HotStatement HotItemRows(size_t rows)
{
    return HotStatement((size_t)HotStatement::ItemRows + rows - 1);
}

/* The same of the insert of `rows` rows that share their first key and modified time. */
inline HotStatement HotSharedItemRows(size_t rows)
{
    return HotStatement((size_t)HotStatement::SharedItemRows + rows - 1);
}

/* A version of a database file as a connection sees it from outside a transaction (FileVersion):
 * two equal versions mean that no commit came in between. */
using FileVersion = std::array<uint32_t, 12>;

class Statement {
public:
    Statement(Connection& connection, const char* sql);
    /* The same for one of the hot statements, whose text is always `sql`. Those before
     * FirstWithText bind numbers alone, every one of their parameters at each use. */
    Statement(Connection& connection, HotStatement which, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    /* Parameters are numbered from 1. A number and held bytes are bound in line: a save binds
     * dozens. */
    Statement& Bind(int index, long long value)
    {
        if (statement && !failure)
            if (int code = sqlite3_bind_int64(statement, index, value); code != SQLITE_OK)
                failure = StatusFromSqlite(code);
        return *this;
    }
    Statement& Bind(int index, std::string_view text);
    Statement& BindBlob(int index, const void* data, size_t size);
    Statement& BindZeroBlob(int index, size_t size);
    Statement& BindNull(int index);
    /* The same without a copy: the bytes must stay where they are, unchanged, until the statement
     * has run (or is destroyed). For a caller that already holds them for that long. */
    Statement& BindHeld(int index, std::string_view text)
    {
        if (statement && !failure)
            if (int code = sqlite3_bind_text(statement, index, text.data() ? text.data() : "", (int)text.size(),
                                             SQLITE_STATIC);
                code != SQLITE_OK)
                failure = StatusFromSqlite(code);
        return *this;
    }
    Statement& BindHeldBlob(int index, const void* data, size_t size)
    {
        static const unsigned char empty = 0;
        if (statement && !failure)
            if (int code = sqlite3_bind_blob64(statement, index, data ? data : &empty, (sqlite3_uint64)size,
                                               SQLITE_STATIC);
                code != SQLITE_OK)
                failure = StatusFromSqlite(code);
        return *this;
    }

    /* For a statement whose every use binds every one of its parameters (its text is used
     * nowhere else): its bindings are not cleared as it ends, since the next use replaces each,
     * and a held one is never read again before that. Costs a walk over every parameter else. */
    Statement& BindsEveryParameter()
    {
        rebound = true;
        return *this;
    }

    /* True while a row is there; false at the end or on failure (see status()). */
    PC_NODISCARD bool Step();
    /* Runs the statement to its end; the status of the run. */
    PC_NODISCARD STATUS Run();
    PC_NODISCARD STATUS status() const { return failure; }

    long long Int(int column) const;
    double Real(int column) const;
    std::string Text(int column) const;
    const void* Blob(int column) const;
    size_t Size(int column) const;
    /* Blob and Size of one column from one look-up of it in the row (a column call costs more
     * than the bytes it hands out on a small value); the pointer is null for an empty value. */
    const void* Blob(int column, size_t* size) const;
    std::vector<unsigned char> Bytes(int column) const;
    bool IsNull(int column) const;

private:
    Connection& connection;
    sqlite3_stmt* statement = nullptr;
    STATUS failure = 0;
    bool hot = false;  // a hot statement that binds nothing but numbers
    bool reads = false;  // a hot statement that only reads: no write of it to look out for
    bool rebound = false;  // every use binds every parameter (BindsEveryParameter)
};

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /* Opens (or, with create, makes) the file, in WAL mode with a busy timeout. */
    PC_NODISCARD STATUS Open(const std::string& path, bool create);
    void Close();
    /* The SQLite connection, for a caller that works it directly: a kept note-read snapshot
     * goes first (LetGoOfSnapshot), since what the caller runs must see the file as it is now. */
    sqlite3* handle() const
    {
        LetGoOfSnapshot();
        return db;
    }

    /* Ends the read snapshot that note reads keep between them (KeptRead), unless a note read
     * is using it just now. Everything else that uses the connection calls this first. */
    void LetGoOfSnapshot() const
    {
        if (holder && !holdInUse)
            EndHold();
    }
    /* How long (ms) a snapshot that a note read left may stay kept with no read taking it over:
     * the sweeper (SweepKeptSnapshots, db.cpp) lets go of it within that time even if the
     * connection is never used again, so that the log can start over and other processes'
     * checkpoints and compactions are kept waiting no longer. 0 keeps none. Set as the file
     * opens, before the handle is reachable by other threads. */
    void KeepSnapshotsFor(unsigned ms) { keepFor.store(ms, std::memory_order_relaxed); }
    unsigned SnapshotBound() const { return keepFor.load(std::memory_order_relaxed); }
    /* While a note read runs in the kept snapshot (KeptRead), a number that no other snapshot
     * this connection keeps has, so that what a read learned in that snapshot may serve the reads
     * after it in the same one; 0 when the read runs in none (inside a transaction, kept for no
     * time, or no version to tell the snapshot by). */
    unsigned long long KeptSnapshot() const { return holder && holdInUse ? heldSnapshot : 0; }
    /* Whether a kept snapshot waits for the sweeper: read by it from any thread, without the
     * file's lock, to pick the connections worth taking that lock for. */
    bool KeepsSnapshot() const { return keptMark.load() != kNotKept; }
    /* One tick of the sweeper, under the file's lock: a snapshot that a read took over (or left)
     * since the last tick is marked for the next one; one marked at the last tick, with no read
     * since, is let go of. True while one is still kept. */
    bool SweepSnapshot();

    /* Runs engine SQL without parameters (schema, pragmas, transactions). */
    PC_NODISCARD STATUS Exec(const char* sql);
    /* Runs one engine statement without parameters, prepared once and kept (transaction control). */
    PC_NODISCARD STATUS Run(const char* sql);
    sqlite3_stmt* Prepare(const char* sql);
    /* Prepare of a hot statement, whose text is always `sql`. */
    sqlite3_stmt* Prepare(HotStatement which, const char* sql)
    {
        sqlite3_stmt*& kept = hot[(size_t)which];
        return kept ? kept : (kept = Prepare(sql));
    }
    long long LastRowId() const { return sqlite3_last_insert_rowid(db); }
    int Changes() const { return sqlite3_changes(db); }

    /* The status of the last failed call on this connection. */
    PC_NODISCARD STATUS LastStatus() const;

    /* From now on the file is known to be in WAL mode with its index in shared memory (once the
     * connection has read it), so that ReadVersion may look at it. */
    void UseVersions();
    /* The file's version now, read without a transaction: the header of the write-ahead log's
     * index in shared memory, which every commit of any connection in any process changes (a
     * change counter, the log's last frame and its salts). Taken before a read starts, a
     * version equal to a later one means that the read saw the file as it is then. False when
     * there is none to read: no index mapped, or a commit writing the header just then. */
    PC_NODISCARD bool ReadVersion(FileVersion* out) const;

    /* From now on every write transaction of this connection counts itself in the file (column
     * commits of database_info, which must exist), and each durable commit writes the count it reached into
     * the commit record at recordPath, for the database of that id (see ReadCommitRecord). */
    void KeepCommitRecord(const std::string& recordPath, long long databaseId);
    /* Closes without moving the write-ahead log into the file, so a damaged log stays as found. */
    void CloseKeepingLog();
    /* Takes the write lock (BEGIN IMMEDIATE) only when no other connection holds it, without
     * waiting: *taken tells whether it did; a status for any other failure. */
    PC_NODISCARD STATUS TryBeginImmediate(bool* taken);
    /* Ends what TryBeginImmediate took, writing nothing. Its status matters: a connection whose
     * ROLLBACK failed may still hold the write lock. */
    PC_NODISCARD STATUS Rollback() { return Control("ROLLBACK"); }

    /* How long a commit waits for the disk. The connection keeps the level it last set and stays
     * there: a delayed Transaction lowers it and leaves it low, so that a run of delayed commits
     * switches nothing; whatever else writes raises it again first (a durable Transaction, any
     * other transaction the connection begins, and a write outside a transaction), so every
     * write that is not a delayed commit still reaches the disk before it returns. */
    enum class Sync { Unknown, Normal, Full };
    Sync sync() const { return level; }
    /* Sets the level (outside a transaction only: SQLite refuses it within one). */
    PC_NODISCARD STATUS SetSync(Sync wanted);
    /* Called before anything writes: outside a transaction, a lowered level goes back to FULL,
     * so that the write commits durably by itself. */
    PC_NODISCARD STATUS BeforeWrite()
    {
        return level == Sync::Full ? NOERROR : RaiseOutsideTransaction();
    }

    /* Inside a Transaction that counts itself, marks the database's data (or design) as modified
     * at `stamp` in the commit's own update of the database row, so that the row is written once
     * a commit: true when it did; false outside such a transaction (the caller writes the row). */
    PC_NODISCARD bool DeferTouch(bool design, long long stamp)
    {
        if (!touches)
            return false;
        long long& pending = design ? touchedDesign : touchedData;
        pending = pending > stamp ? pending : stamp;
        return true;
    }
    /* The same for the next note id: `*id` comes as the row holds it and leaves as the id to use,
     * the one after it going into the commit's update. False outside such a transaction. */
    PC_NODISCARD bool DeferNoteId(long long* id, long long step)
    {
        if (!touches)
            return false;
        if (*id < nextNoteId)
            *id = nextNoteId;
        nextNoteId = *id + step;
        return true;
    }

    /* The file's next note id as this connection's last commit left it, kept so that each new
     * note does not read the database row for it: true with it in `*id` inside a Transaction that
     * counts itself (whose commit writes the id on, see DeferNoteId) and whose snapshot is the one
     * that commit left (no other connection has committed since). */
    bool KnownNextNoteId(long long* id) const
    {
        if (!touches || knownNoteId <= 0 || !db || DataVersion() != knownNoteIdVersion)
            return false;
        *id = knownNoteId;
        return true;
    }

    /* The latest changed stamp of the file, as this connection last read or wrote it, kept so
     * that each save does not look it up again: true with it in `*stamp` inside a transaction
     * whose snapshot is the one it was known for (no other connection has committed since). */
    PC_NODISCARD bool KnownLatestStamp(long long* stamp) const
    {
        if (latestStamp < 0 || !db || sqlite3_get_autocommit(db) || DataVersion() != latestVersion)
            return false;
        *stamp = latestStamp;
        return true;
    }
    /* The latest stamp as a read inside a transaction found it. */
    void KnowLatestStamp(long long stamp)
    {
        latestStamp = stamp;
        latestVersion = DataVersion();
    }
    /* A changed stamp written in this transaction (every writer of a note's stamp says so). */
    void StampWritten(long long stamp)
    {
        if (latestStamp >= 0 && stamp > latestStamp)
            latestStamp = stamp;
    }

private:
    friend class Transaction;
    friend class KeptRead;
    void EndHold() const;
    /* A read left the snapshot kept: marks it read since the sweeper's last tick and, the first
     * time since that tick, tells the sweeper (out of line: once a tick at most in a run of reads). */
    void SnapshotLeft()
    {
        if (keptMark.load(std::memory_order_relaxed) != kReadSinceTick)
            MarkKept();
    }
    void MarkKept();
    unsigned DataVersion() const
    {
        unsigned version = 0;
        sqlite3_file_control(db, nullptr, SQLITE_FCNTL_DATA_VERSION, &version);
        return version;
    }
    PC_NODISCARD STATUS RaiseOutsideTransaction();
    /* Runs a transaction control statement, prepared once, as it stands: a BEGIN IMMEDIATE
     * counts as a write to SQLite, and must not raise the level its Transaction just set. */
    PC_NODISCARD STATUS Control(const char* sql);
    /* The same for the control statements every transaction runs, found in their places. */
    PC_NODISCARD STATUS Control(HotStatement which, const char* sql);
    PC_NODISCARD STATUS StepControl(sqlite3_stmt* statement);
    sqlite3* db = nullptr;
    Sync level = Sync::Unknown;
    std::map<std::string, sqlite3_stmt*, std::less<>> cache;
    // The same statements by the address of the text they were last asked for by: nearly every
    // text is a literal, so one comparison with the remembered text finds it, where the map
    // compares several long texts that share their openings. The map's keys stay put.
    std::unordered_map<const char*, std::pair<const std::string*, sqlite3_stmt*>> byAddress;
    // The hot statements (also in the cache, which finalizes them).
    std::array<sqlite3_stmt*, (size_t)HotStatement::Count> hot{};
    bool countsCommits = false;
    // The statement kept on its row between note reads, so that its read snapshot stays open,
    // and the file's version read just before that snapshot began (KeptRead); null: none kept.
    // Mutable: letting go of it changes nothing a caller can see but the cost of the next read.
    mutable sqlite3_stmt* holder = nullptr;
    mutable bool holdInUse = false;
    FileVersion heldVersion{};
    unsigned long long heldSnapshot = 0;  // counts the snapshots kept (KeptSnapshot)
    // Where the kept snapshot stands for the sweeper: written under the file's lock, read by the
    // sweeper also without it (atomic). Sequentially consistent where it is set to kReadSinceTick
    // and where the sweeper reads it, against the sweeper's own flag of being due (db.cpp), so
    // that a snapshot kept just as the sweeper finds nothing more to do is never missed.
    static constexpr unsigned char kNotKept = 0, kReadSinceTick = 1, kIdleSinceTick = 2;
    mutable std::atomic<unsigned char> keptMark{kNotKept};
    std::atomic<unsigned> keepFor{10};
    sqlite3_file* versions = nullptr;  // the file whose index ReadVersion reads, once it may
    // Its index's first region once mapped: the mapping stays while the connection is open.
    mutable const volatile uint32_t* versionIndex = nullptr;
    bool touches = false;  // an outer Transaction that counts itself is open
    int transactions = 0;  // the Transactions open on it, the outer one and its savepoints
    long long touchedData = 0, touchedDesign = 0;
    long long nextNoteId = 0;  // 0: no note id taken
    long long latestStamp = -1;  // -1: not known (a rollback forgets it)
    unsigned latestVersion = 0;  // the file's data version it is known for
    long long knownNoteId = 0;  // 0: not known
    unsigned knownNoteIdVersion = 0;  // the file's data version it is known for
    int recordFile = -1;
    long long recordedDatabase = 0;
    // The count of write transactions this connection's last commit left in the file, and the
    // file's data version just after it (0: not known). While the version is still that one no
    // other connection has committed since, and the next commit's count is one more: a durable
    // commit need not read it back for the record.
    long long knownCommits = 0;
    unsigned knownCommitsVersion = 0;
    // A Transaction that covers those nested in it (CoverNested): its depth, 0 for none; and the
    // count of covered ones that ended without committing, which its holder compares.
    int coverDepth = 0;
    unsigned long long coveredFailures = 0;
};

/* The commit record of a database file: the id of the database it was written for and the count
 * of write transactions the file held when a durable commit had reached the disk. It lives beside
 * the file, out of reach of the write-ahead log, so a log that lost committed frames cannot take
 * it back. False when there is none or it is not whole. */
PC_NODISCARD bool ReadCommitRecord(const std::string& recordPath, long long* databaseId, long long* count);

/* A write transaction (BEGIN IMMEDIATE, so that a second writer waits at the start, never midway).
 * Rolled back unless Commit succeeds. With durable false the commit does not wait for the disk: it
 * is as atomic as any other, and reaches the disk with the next durable commit or checkpoint. */
class Transaction {
public:
    explicit Transaction(Connection& connection, bool durable = true);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    PC_NODISCARD STATUS status() const { return failure; }
    PC_NODISCARD STATUS Commit();

    /* Makes this open nested Transaction the mark of the ones nested in it from now on, until it
     * ends: they set no savepoint of their own (which costs SQLite a copy of every page they are
     * the first to touch), so one that fails may leave part of its work behind. The holder asks
     * NestedFailed after each piece of work and, when one did, rolls back to this mark and does
     * the work again without the cover. For a run of many small saves whose failures are rare. */
    void CoverNested();
    /* Whether a Transaction nested under the cover ended without committing. */
    bool NestedFailed() const { return connection.coveredFailures != failuresAtCover; }

private:
    void EndCover();

    Connection& connection;
    STATUS failure = 0;
    bool open = false;
    bool nested = false;
    bool covered = false;  // nested under a cover: no savepoint of its own
    int coverBefore = -1;  // the cover this one replaced, while it is one (-1: it is none)
    unsigned long long failuresAtCover = 0;
    bool durable = true;
    int depth = 0;  // its place among the connection's open Transactions, 1 for the outer one
    long long touchedData = 0, touchedDesign = 0, nextNoteId = 0;  // a savepoint's: what a rollback goes back to
};

/* The snapshot one read of a note runs in, outside any transaction of the connection. It is kept
 * open when the read ends, for the next read, which takes it over only while the file's version
 * (ReadVersion, read by the caller just before) is still the one read before the snapshot began:
 * no commit of any connection or process has come since, so it is the latest, as a fresh one would
 * be, and starting it again is spared (the log's read lock taken and given back, its index header
 * checked, the first page fetched). Otherwise, or without a version, the read starts a fresh one.
 * Every other use of the connection (any other statement, a transaction, the handle itself) lets
 * it go first, as does compacting the file; while kept it holds the log's frames from being
 * reused, so the engine's sweeper lets go of it once no read took it over for the connection's
 * bound (KeepSnapshotsFor), even on a connection that is never used again. */
class KeptRead {
public:
    KeptRead(Connection& connection, const FileVersion* version);
    ~KeptRead()
    {
        if (marked) {
            connection.holdInUse = false;
            connection.SnapshotLeft();
        }
    }
    KeptRead(const KeptRead&) = delete;
    KeptRead& operator=(const KeptRead&) = delete;

private:
    Connection& connection;
    bool marked = false;  // this one marked the snapshot in use (a read nested in it did not)
};

/* Tells the engine's sweeper (db.cpp) that a connection keeps a snapshot to let go of within
 * `ms` once no read takes it over: the sweeper starts at the first, ticks at half the shortest
 * bound while any snapshot is kept and sleeps once none is. False when there is no sweeper to do
 * it (no thread could start): the caller lets go of the snapshot at once. */
PC_NODISCARD bool SweepKeptSnapshotsWithin(unsigned ms);

/* A read transaction: a consistent snapshot over several statements. */
class ReadTransaction {
public:
    explicit ReadTransaction(Connection& connection);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    PC_NODISCARD STATUS status() const { return failure; }

private:
    Connection& connection;
    STATUS failure = 0;
    bool open = false;
};

}  // namespace ipellum

#endif
