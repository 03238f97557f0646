/*
 * sqlite.cpp: connections, cached statements and transactions over SQLite, and the mapping of
 * SQLite's result codes to platform statuses. It holds no schema (schema.cpp does); its rule: every
 * statement, transaction control included, is prepared once per connection, and every SQLite
 * failure leaves here as a platform status.
 */
#include "sqlite.h"

#include <array>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "checksum.h"
#include "invariants.h"
#include "pcdb.h"

namespace ipellum {

namespace {

// A writer that finds the file locked waits this long before the call gives up with a status.
constexpr int kBusyTimeoutMs = 30000;

/* The commit record: marker, database id, count, and a checksum of the three, little-endian. A
 * record torn or garbled reads as none, so it can only ever miss a loss, never invent one. */
constexpr char kRecordMarker[8] = {'P', 'L', 'C', 'O', 'M', 'M', 'I', 'T'};
constexpr size_t kRecordSize = 32;

unsigned long long RecordChecksum(const unsigned char* bytes, size_t length)
{
    unsigned long long hash = 0xcbf29ce484222325ull;  // FNV-1a
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

void PutLittle(unsigned char* at, unsigned long long value)
{
    for (int i = 0; i < 8; ++i)
        at[i] = (unsigned char)(value >> (8 * i));
}

unsigned long long GetLittle(const unsigned char* at)
{
    unsigned long long value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

/* The commit record's file, when it is a regular file and no link: anything else put at its
 * name is no record. Opening never waits on a pipe, and a link cannot turn the record's writes
 * onto another file. -1 otherwise. */
int OpenRecordFile(const std::string& recordPath, int flags)
{
    struct stat info {};
    if (::lstat(recordPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return -1;
    int fd = ::open(recordPath.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

}  // namespace

bool ReadCommitRecord(const std::string& recordPath, long long* databaseId, long long* count)
{
    int fd = OpenRecordFile(recordPath, O_RDONLY);
    if (fd < 0)
        return false;
    unsigned char record[kRecordSize];
    ssize_t got = ::pread(fd, record, sizeof record, 0);
    ::close(fd);
    if (got != (ssize_t)sizeof record || std::memcmp(record, kRecordMarker, sizeof kRecordMarker) != 0 ||
        GetLittle(record + 24) != RecordChecksum(record, 24))
        return false;
    *databaseId = (long long)GetLittle(record + 8);
    *count = (long long)GetLittle(record + 16);
    return true;
}

STATUS StatusFromSqlite(int code)
{
    switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return NOERROR;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERR_DB_BUSY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
        return ERR_DB_DAMAGED;
    case SQLITE_FULL:
        return ERR_DB_FULL;
    case SQLITE_NOMEM:
        return ERR_DB_NO_MEMORY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERR_DB_READ_ONLY;
    case SQLITE_CANTOPEN:
        return ERR_DB_CANNOT_OPEN;
    case SQLITE_IOERR:
        return ERR_DB_IO;
    case SQLITE_TOOBIG:
        return ERR_DB_TOO_BIG;
    default:
        return ERR_DB_STORAGE;
    }
}

// A connection keeps one prepared statement per text: the Statement that had it last reset it as it
// ended, so no two live Statements ever step the same one.
Statement::Statement(Connection& connection, const char* sql) : connection(connection), statement(connection.Prepare(sql))
{
    if (!statement)
        failure = connection.LastStatus();
    ENGINE_ASSERT(!statement || !sqlite3_stmt_busy(statement));
}

Statement::Statement(Connection& connection, HotStatement which, const char* sql)
    : connection(connection), statement(connection.Prepare(which, sql)), hot(which < HotStatement::FirstWithText),
      reads(which < HotStatement::FirstWrite)
{
    // A hot read of a note outside KeptRead sees the file as it is now.
    connection.LetGoOfSnapshot();
    if (!statement)
        failure = connection.LastStatus();
    ENGINE_ASSERT(!statement || !sqlite3_stmt_busy(statement));
}

Statement::~Statement()
{
    if (statement) {
        sqlite3_reset(statement);
        // A number bound holds on to nothing, and every use binds its parameters again.
        if (!hot && !rebound)
            sqlite3_clear_bindings(statement);
    }
}

Statement& Statement::Bind(int index, std::string_view text)
{
    if (statement && !failure)
        failure = StatusFromSqlite(
            sqlite3_bind_text(statement, index, text.data() ? text.data() : "", (int)text.size(), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::BindBlob(int index, const void* data, size_t size)
{
    static const unsigned char empty = 0;
    if (statement && !failure)
        failure = StatusFromSqlite(
            sqlite3_bind_blob64(statement, index, data ? data : &empty, (sqlite3_uint64)size, SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::BindZeroBlob(int index, size_t size)
{
    if (statement && !failure)
        failure = StatusFromSqlite(sqlite3_bind_zeroblob64(statement, index, (sqlite3_uint64)size));
    return *this;
}

Statement& Statement::BindNull(int index)
{
    if (statement && !failure)
        failure = StatusFromSqlite(sqlite3_bind_null(statement, index));
    return *this;
}

bool Statement::Step()
{
    if (!statement || failure)
        return false;
    // A write outside a transaction commits by itself: at the level a delayed commit left, it
    // would not wait for the disk.
    if (!reads && connection.sync() != Connection::Sync::Full && !sqlite3_stmt_readonly(statement))
        if ((failure = connection.BeforeWrite()))
            return false;
    int code = sqlite3_step(statement);
    if (code == SQLITE_ROW)
        return true;
    if (code != SQLITE_DONE)
        failure = StatusFromSqlite(code);
    return false;
}

STATUS Statement::Run()
{
    while (Step()) {
    }
    return failure;
}

long long Statement::Int(int column) const
{
    return sqlite3_column_int64(statement, column);
}

double Statement::Real(int column) const
{
    return sqlite3_column_double(statement, column);
}

std::string Statement::Text(int column) const
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? std::string((const char*)text, (size_t)sqlite3_column_bytes(statement, column)) : std::string();
}

const void* Statement::Blob(int column) const
{
    return sqlite3_column_blob(statement, column);
}

size_t Statement::Size(int column) const
{
    return (size_t)sqlite3_column_bytes(statement, column);
}

const void* Statement::Blob(int column, size_t* size) const
{
    // The column's value stays the row's until the statement steps on; blob first, then its
    // size, as for the column calls.
    sqlite3_value* value = sqlite3_column_value(statement, column);
    const void* data = sqlite3_value_blob(value);
    *size = (size_t)sqlite3_value_bytes(value);
    return data;
}

std::vector<unsigned char> Statement::Bytes(int column) const
{
    const unsigned char* data = (const unsigned char*)sqlite3_column_blob(statement, column);
    size_t size = (size_t)sqlite3_column_bytes(statement, column);
    return data ? std::vector<unsigned char>(data, data + size) : std::vector<unsigned char>();
}

bool Statement::IsNull(int column) const
{
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

Connection::~Connection()
{
    Close();
}

STATUS Connection::Open(const std::string& path, bool create)
{
    // SQLite's memory statistics take one process-wide mutex on every allocation, which threads
    // working on different files would otherwise queue on. Only possible before SQLite starts
    // (refused, and harmless, when someone in the process started it first).
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)configured;
    Close();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (code != SQLITE_OK) {
        STATUS status = StatusFromSqlite(code);
        Close();
        return status;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (int failed = RegisterChecksumFunctions(db)) {
        Close();
        return StatusFromSqlite(failed);
    }
    return NOERROR;
}

void Connection::UseVersions()
{
    // The file stays the connection's until it closes.
    sqlite3_file* file = nullptr;
    if (db && sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
        file->pMethods && file->pMethods->iVersion >= 2 && file->pMethods->xShmMap && file->pMethods->xShmBarrier) {
        versions = file;
        versionIndex = nullptr;
    }
}

bool Connection::ReadVersion(FileVersion* out) const
{
    if (!db || !versions)
        return false;
    // The index header is two copies of 48 bytes at the start of the first region of shared
    // memory (the write-ahead log's documented index format, shared by every process of the
    // file). A commit writes the second copy, then the first; a reader that finds both the same
    // reads a whole header. Reached through the file's own methods, so the region is the one
    // this connection's reads use, mapped for as long as the connection is open.
    // The region is asked for until it is mapped, then kept: a connection's index stays mapped
    // until the connection closes (the file never leaves write-ahead logging while open), and
    // every read of a note asks for the version twice.
    const volatile uint32_t* header = versionIndex;
    if (!header) {
        sqlite3_file* file = versions;
        volatile void* region = nullptr;
        if (file->pMethods->xShmMap(file, 0, 32768, 0, &region) != SQLITE_OK || !region)
            return false;
        header = versionIndex = static_cast<const volatile uint32_t*>(region);
    }
    FileVersion first, second;
    // The two copies are read in this order, as the file's own barrier between them orders them:
    // reading the first copy with acquire loads keeps every read of the second after it (plain
    // loads on this processor; and seen by the thread checker, which a bare fence is not).
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = __atomic_load_n(&header[i], __ATOMIC_ACQUIRE);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = header[first.size() + i];
    if (first != second)
        return false;
    *out = first;
    return true;
}

void Connection::EndHold() const
{
    // Resetting the holder ends the snapshot (no other statement of the connection is active
    // between note reads).
    sqlite3_stmt* kept = holder;
    holder = nullptr;
    keptMark.store(kNotKept, std::memory_order_relaxed);
    sqlite3_reset(kept);
}

void Connection::MarkKept()
{
    keptMark.store(kReadSinceTick);
    if (!SweepKeptSnapshotsWithin(SnapshotBound()))
        EndHold();
}

bool Connection::SweepSnapshot()
{
    // A read in progress holds the file's lock, which the sweeper holds now; were one to have
    // let go of it midway, its snapshot stays for it.
    if (holdInUse)
        return true;
    if (!holder) {
        keptMark.store(kNotKept, std::memory_order_relaxed);
        return false;
    }
    if (keptMark.load(std::memory_order_relaxed) == kReadSinceTick) {
        keptMark.store(kIdleSinceTick, std::memory_order_relaxed);
        return true;
    }
    EndHold();
    return false;
}

KeptRead::KeptRead(Connection& connection, const FileVersion* version) : connection(connection)
{
    Connection& c = connection;
    // A read within a read goes on in the snapshot the outer one took.
    if (!c.db || c.holdInUse)
        return;
    // Kept for no time: the read runs in the snapshot of its own statements, as any other.
    if (!c.SnapshotBound()) {
        c.LetGoOfSnapshot();
        return;
    }
    // Inside a transaction the read is that transaction's; a kept snapshot has no place there.
    if (c.transactions || !sqlite3_get_autocommit(c.db)) {
        c.LetGoOfSnapshot();
        return;
    }
    if (c.holder && version && *version == c.heldVersion) {
        c.holdInUse = marked = true;
        return;
    }
    c.LetGoOfSnapshot();
    if (!version)
        return;  // a commit writing the index just then: the read starts its own
    // The holder begins the snapshot after the version was read, so the snapshot is at least as
    // new as that version; while the file stays at it, the two are the same.
    sqlite3_stmt* hold = c.Prepare("SELECT 1 FROM database_info");
    if (!hold)
        return;
    if (sqlite3_step(hold) != SQLITE_ROW) {
        sqlite3_reset(hold);
        return;
    }
    c.holder = hold;
    c.heldVersion = *version;
    ++c.heldSnapshot;
    c.holdInUse = marked = true;
}

void Connection::Close()
{
    // The holder is finalized with the cache below.
    holder = nullptr;
    holdInUse = false;
    keptMark.store(kNotKept, std::memory_order_relaxed);
    for (auto& [sql, statement] : cache)
        sqlite3_finalize(statement);
    cache.clear();
    byAddress.clear();
    hot.fill(nullptr);
    if (db) {
        sqlite3_close_v2(db);
        db = nullptr;
    }
    if (recordFile >= 0)
        ::close(recordFile);
    recordFile = -1;
    countsCommits = false;
    knownCommits = 0;
    versions = nullptr;
    versionIndex = nullptr;
    level = Sync::Unknown;
    knownNoteId = 0;
}

void Connection::CloseKeepingLog()
{
    if (db)
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    Close();
}

void Connection::KeepCommitRecord(const std::string& recordPath, long long databaseId)
{
    countsCommits = true;
    recordedDatabase = databaseId;
    if (recordFile < 0)
        recordFile = OpenRecordFile(recordPath, O_RDWR | O_CREAT);
    // A record that cannot be made only means a loss would go unnoticed; the file works as ever.
}

STATUS Connection::Exec(const char* sql)
{
    if (!db)
        return ERR_DB_BAD_HANDLE;
    LetGoOfSnapshot();
    // Schema changes, checkpoints and compaction run here, most of them outside a transaction.
    if (STATUS status = BeforeWrite())
        return status;
    return StatusFromSqlite(sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

sqlite3_stmt* Connection::Prepare(const char* sql)
{
    if (!db)
        return nullptr;
    // Whatever runs next must see the file as it is now, not as a kept note read last saw it.
    LetGoOfSnapshot();
    auto quick = byAddress.find(sql);
    if (quick != byAddress.end() && *quick->second.first == sql)
        return quick->second.second;
    auto found = cache.find(std::string_view(sql));
    if (found == cache.end()) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            return nullptr;
        found = cache.emplace(sql, statement).first;
    }
    if (byAddress.size() >= 4096)  // texts built at run time come from ever new addresses
        byAddress.clear();
    byAddress[sql] = {&found->first, found->second};
    return found->second;
}

STATUS Connection::Run(const char* sql)
{
    Statement statement(*this, sql);
    return statement.Run();
}

STATUS Connection::SetSync(Sync wanted)
{
    if (level == wanted)
        return NOERROR;
    if (!db)
        return ERR_DB_BAD_HANDLE;
    LetGoOfSnapshot();
    // Prepared once like every other statement; stepped directly, as a pragma is no write.
    sqlite3_stmt* statement = Prepare(wanted == Sync::Full ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
    int code = statement ? sqlite3_step(statement) : sqlite3_errcode(db);
    if (statement)
        sqlite3_reset(statement);
    if (StatusFromSqlite(code)) {
        level = Sync::Unknown;  // raised again before the next write
        return StatusFromSqlite(code);
    }
    level = wanted;
    return NOERROR;
}

STATUS Connection::Control(const char* sql)
{
    LetGoOfSnapshot();
    return StepControl(Prepare(sql));
}

STATUS Connection::Control(HotStatement which, const char* sql)
{
    LetGoOfSnapshot();
    return StepControl(Prepare(which, sql));
}

STATUS Connection::StepControl(sqlite3_stmt* statement)
{
    if (!statement)
        return LastStatus();
    ENGINE_ASSERT(!sqlite3_stmt_busy(statement));
    int code = sqlite3_step(statement);
    sqlite3_reset(statement);
    return StatusFromSqlite(code);
}

STATUS Connection::RaiseOutsideTransaction()
{
    // Within a transaction the level cannot change and need not: the transactions this
    // connection begins set theirs at the start.
    if (!db || !sqlite3_get_autocommit(db))
        return NOERROR;
    return SetSync(Sync::Full);
}

STATUS Connection::LastStatus() const
{
    if (!db)
        return ERR_DB_BAD_HANDLE;
    STATUS status = StatusFromSqlite(sqlite3_errcode(db));
    return status ? status : ERR_DB_STORAGE;
}

STATUS Connection::TryBeginImmediate(bool* taken)
{
    *taken = false;
    if (!db)
        return ERR_DB_BAD_HANDLE;
    if (STATUS status = BeforeWrite())
        return status;
    sqlite3_stmt* begin = Prepare("BEGIN IMMEDIATE");  // the one Transaction control also steps
    if (!begin)
        return LastStatus();
    sqlite3_busy_timeout(db, 0);
    int code = sqlite3_step(begin);
    sqlite3_reset(begin);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if ((code & 0xFF) == SQLITE_BUSY)
        return NOERROR;
    if (code != SQLITE_DONE)
        return StatusFromSqlite(code);
    *taken = true;
    return NOERROR;
}

// Transaction control runs on every note update: its statements are prepared once per connection
// like any other, not parsed again by each call.
Transaction::Transaction(Connection& connection, bool durable) : connection(connection), durable(durable)
{
    // Inside an enclosing transaction (a copy that saves many notes) a savepoint nests instead.
    nested = connection.handle() && !sqlite3_get_autocommit(connection.handle());
    if (!nested) {
        // The level stays where the last transaction left it, so a run of commits of one kind
        // switches nothing. A durable commit that cannot have its level does not start; a delayed
        // one that keeps FULL only waits for the disk.
        STATUS level = connection.SetSync(durable ? Connection::Sync::Full : Connection::Sync::Normal);
        if (level && durable) {
            failure = level;
            return;
        }
    }
    // Under a cover the holder of the mark takes back what a failure leaves (CoverNested).
    covered = nested && connection.coverDepth > 0;
    failure = covered  ? NOERROR
              : nested ? connection.Control(HotStatement::Savepoint, "SAVEPOINT nested")
                       : connection.Control(HotStatement::Begin, "BEGIN IMMEDIATE");
    open = failure == NOERROR;
    if (open) {
        // Only the outer transaction begins one; every other nests as a savepoint inside it.
        depth = ++connection.transactions;
        ENGINE_ASSERT(nested || depth == 1);
    }
    if (nested) {
        touchedData = connection.touchedData;
        touchedDesign = connection.touchedDesign;
        nextNoteId = connection.nextNoteId;
    } else if (open && connection.countsCommits) {
        connection.touches = true;
        connection.touchedData = connection.touchedDesign = connection.nextNoteId = 0;
    }
}

Transaction::~Transaction()
{
    if (open) {
        connection.latestStamp = -1;  // a stamp written and rolled back may be the one it holds
        connection.knownNoteId = 0;
        // Savepoints share one name: only the innermost may end, or it would end another's.
        ENGINE_ASSERT(connection.transactions == depth);
        --connection.transactions;
        EndCover();
        if (covered) {
            ++connection.coveredFailures;  // the cover's holder rolls back to its mark
        } else if (nested) {
            // As below: an error that ended the transaction is the caller's status already.
            (void)connection.Control("ROLLBACK TO nested");
            (void)connection.Control("RELEASE nested");
            connection.touchedData = touchedData;
            connection.touchedDesign = touchedDesign;
            connection.nextNoteId = nextNoteId;
        } else {
            // A destructor has no status to give. ROLLBACK fails when an error has already ended
            // the transaction (SQLite rolls back by itself after an I/O error or a full disk), and
            // the caller has that error's status from the statement or commit that met it.
            (void)connection.Control("ROLLBACK");
        }
    }
    if (!nested) {
        connection.touches = false;
        connection.touchedData = connection.touchedDesign = connection.nextNoteId = 0;
    }
}

namespace {

/* The commit's update of the database row for a set of touched columns (1 data_modified as ?1,
 * 2 design_modified as ?2, 4 next_note_id as ?3): the count always. Made once for each set. */
const char* CommitUpdate(unsigned touched)
{
    // Never destroyed: commits run until the process ends (a late PcTerm included).
    static const auto& texts = *[] {
        auto* made = new std::array<std::string, 8>;
        for (unsigned set = 0; set < 8; ++set) {
            std::string& text = (*made)[set] = "UPDATE database_info SET commits = commits + 1";
            if (set & 1u)
                text += ", data_modified = CASE WHEN ?1 > data_modified THEN ?1 ELSE data_modified END";
            if (set & 2u)
                text += ", design_modified = CASE WHEN ?2 > design_modified THEN ?2 ELSE design_modified END";
            if (set & 4u)
                text += ", next_note_id = CASE WHEN ?3 > next_note_id THEN ?3 ELSE next_note_id END";
        }
        return made;
    }();
    return texts[touched].c_str();
}

}  // namespace

STATUS Transaction::Commit()
{
    if (!open)
        return failure ? failure : ERR_DB_STORAGE;
    long long count = 0;
    if (!nested && connection.countsCommits) {
        // The count rides in the transaction itself: it commits with the change or not at all.
        // The modification stamps and the next note id the transaction deferred go into the same
        // update of the row. No RETURNING: SQLite gathers returned rows in a temporary table each
        // time, which costs more than the update; only a durable commit reads the count back.
        // The larger of each pair by comparison rather than by max(): a function call per column
        // costs more than the comparison (every value here is a bound or stored integer). A
        // column the transaction left alone (its value 0: stamps and ids are positive) is left
        // out, and with it its comparison: most saves touch no design.
        const unsigned touched = (connection.touchedData > 0 ? 1u : 0u) | (connection.touchedDesign > 0 ? 2u : 0u) |
                                 (connection.nextNoteId > 0 ? 4u : 0u);
        Statement bump(connection, HotStatement((size_t)HotStatement::CommitCount + touched), CommitUpdate(touched));
        if (touched & 1u)
            bump.Bind(1, connection.touchedData);
        if (touched & 2u)
            bump.Bind(2, connection.touchedDesign);
        if (touched & 4u)
            bump.Bind(3, connection.nextNoteId);
        connection.touches = false;  // anything touched from here on writes the row itself
        if (STATUS status = bump.Run())
            return failure = status;
        if (connection.Changes() != 1)
            return failure = ERR_DB_DAMAGED;
        // One more than this connection's last commit left, while no other connection has
        // committed since; else read back, by a durable commit only (the record wants it).
        if (connection.knownCommits > 0 && connection.DataVersion() == connection.knownCommitsVersion) {
            count = connection.knownCommits + 1;
        } else if (durable && connection.recordFile >= 0) {
            Statement get(connection, "SELECT commits FROM database_info");
            if (!get.Step())
                return failure = get.status() ? get.status() : ERR_DB_DAMAGED;
            count = get.Int(0);
        }
        connection.knownCommits = 0;  // known again only once this commit is in
    }
    ENGINE_ASSERT(connection.transactions == depth);
    failure = covered  ? NOERROR
              : nested ? connection.Control(HotStatement::ReleaseSavepoint, "RELEASE nested")
                       : connection.Control(HotStatement::Commit, "COMMIT");
    if (failure == NOERROR) {
        open = false;
        --connection.transactions;
        EndCover();
        // The commit moved the file's data version: the latest stamp, which every writer of a
        // stamp kept, is the file's at the version the commit left, and so is the next note id
        // the commit's update wrote (the row held no larger one: the id taken came from it).
        if (!nested && (connection.latestStamp >= 0 || connection.nextNoteId > 0 || count > 0)) {
            unsigned version = connection.DataVersion();
            if (connection.latestStamp >= 0)
                connection.latestVersion = version;
            if (connection.nextNoteId > 0) {
                connection.knownNoteId = connection.nextNoteId;
                connection.knownNoteIdVersion = version;
            }
            if (count > 0) {
                connection.knownCommits = count;
                connection.knownCommitsVersion = version;
            }
        }
    }
    // Only once the commit is on the disk may the record say so: a record ahead of the file is
    // what a lost commit looks like. The record itself needs no sync of its own: one that falls
    // behind after a power loss only misses a loss.
    if (failure == NOERROR && durable && count && connection.recordFile >= 0) {
        unsigned char record[kRecordSize];
        std::memcpy(record, kRecordMarker, sizeof kRecordMarker);
        PutLittle(record + 8, (unsigned long long)connection.recordedDatabase);
        PutLittle(record + 16, (unsigned long long)count);
        PutLittle(record + 24, RecordChecksum(record, 24));
        if (::pwrite(connection.recordFile, record, sizeof record, 0) != (ssize_t)sizeof record) {
            // A short write leaves a record that reads as none.
        }
    }
    return failure;
}

void Transaction::CoverNested()
{
    ENGINE_ASSERT(open && nested && !covered && connection.transactions == depth);
    if (coverBefore < 0)
        coverBefore = connection.coverDepth;
    connection.coverDepth = depth;
    failuresAtCover = connection.coveredFailures;
}

void Transaction::EndCover()
{
    if (coverBefore >= 0)
        connection.coverDepth = coverBefore;
    coverBefore = -1;
}

ReadTransaction::ReadTransaction(Connection& connection) : connection(connection)
{
    if (connection.handle() && !sqlite3_get_autocommit(connection.handle()))
        return;  // already inside a transaction: its snapshot holds
    // Nothing here is meant to write, but should a write slip in, it commits durably.
    if ((failure = connection.BeforeWrite()))
        return;
    failure = connection.Run("BEGIN");
    open = failure == NOERROR;
}

ReadTransaction::~ReadTransaction()
{
    if (open)
        (void)connection.Run("COMMIT");  // ends a read: nothing written, nothing to lose
}

}  // namespace ipellum
