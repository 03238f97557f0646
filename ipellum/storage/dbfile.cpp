/*
 * dbfile.cpp: database files: create, copy, delete, compact, and the database-wide header
 * (information string, replication record, ids, times, size, special notes). It opens no database
 * by path (db.cpp does); its rule: a new file appears whole, by a rename that never replaces one.
 */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "checksum.h"
#include "database.h"
#include "handles.h"
#include "pcdb.h"
#include "pcacl.h"
#include "pcenv.h"
#include "pcnet.h"
#include "pcnote.h"
#include "storagehooks.h"

namespace ipellum {

namespace {

bool HasExtension(const std::filesystem::path& file, const char* extension)
{
    std::string ext = file.extension().string();
    return ext.size() == std::strlen(extension) && strcasecmp(ext.c_str(), extension) == 0;
}

/* Removes a database file with its journals and commit record: false when the file itself stays
 * (a journal left behind belongs to no file and is cleared with the next one of the name). */
bool RemoveFiles(const std::filesystem::path& file)
{
    std::error_code error, ignored;
    std::filesystem::remove(file, error);
    std::filesystem::remove(file.string() + "-wal", ignored);
    std::filesystem::remove(file.string() + "-shm", ignored);
    std::filesystem::remove(file.string() + "-journal", ignored);
    std::filesystem::remove(CommitRecordPath(file), ignored);
    return !error;
}

const char* const TemporaryMark = ".new-";

/* A new database is made under ".NAME.new-PID" beside its place: hidden, and telling which process
 * is making it. */
std::filesystem::path TemporaryName(const std::filesystem::path& file)
{
    std::string name = ".";
    name.append(file.filename().string()).append(TemporaryMark).append(std::to_string(getpid()));
    return file.parent_path() / name;
}

/* The process id of an engine's temporary database name (or of one of its journals); 0 for any
 * other name. */
pid_t TemporaryOwner(const std::string& name, bool* journal)
{
    *journal = false;
    size_t mark = name.rfind(TemporaryMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2)
        return 0;
    std::string rest = name.substr(mark + std::strlen(TemporaryMark));
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        size_t length = std::strlen(suffix);
        if (rest.size() > length && rest.compare(rest.size() - length, length, suffix) == 0) {
            rest.resize(rest.size() - length);
            *journal = true;
            break;
        }
    }
    if (rest.empty() || rest.size() > 9 || rest.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return (pid_t)std::stol(rest);
}

bool ProcessAlive(pid_t pid)
{
    return pid == getpid() || ::kill(pid, 0) == 0 || errno == EPERM;
}

/* Holds an advisory lock on a temporary database while it is being made, so that a process that
 * sees a dead maker's id (another process namespace) still leaves a live one's file alone. */
struct TemporaryLock {
    int fd = -1;
    explicit TemporaryLock(const std::filesystem::path& file)
    {
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0)
            ::flock(fd, LOCK_EX);
    }
    ~TemporaryLock()
    {
        if (fd >= 0)
            ::close(fd);
    }
    TemporaryLock(const TemporaryLock&) = delete;
    TemporaryLock& operator=(const TemporaryLock&) = delete;
};

STATUS InsertDatabaseInfo(Connection& sql, long long replicaId)
{
    long long now = NewDatabaseId();
    Statement insert(sql,
                     "INSERT INTO database_info (id, created, replica_id, data_modified, design_modified, "
                     "next_note_id, engine_version, info) VALUES (1, ?1, ?2, ?1, ?1, 4, ?3, ?4)");
    insert.Bind(1, now).Bind(2, replicaId).Bind(3, kEngineVersion).BindBlob(4, "", 0);
    return insert.Run();
}

long long NewReplicaId()
{
    UNID unid = NewUnid();
    // The random part with the creation day keeps replica ids apart across machines.
    TIMEDATE id;
    id.time = unid.file.time;
    id.date = unid.note.date;
    return PackTimedate(id);
}

/* Puts a finished temporary file in place under its name unless something is there already: a
 * file another process made meanwhile is never replaced (nor are its log and commit record, which
 * belong to it). ERR_EXISTS when the name was taken. */
STATUS PublishFile(const std::filesystem::path& temporary, const std::filesystem::path& file)
{
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0)
        return NOERROR;
    if (errno == EEXIST)
        return ERR_EXISTS;
    if (errno != EINVAL && errno != ENOSYS)
        return ERR_DB_IO;
    // A file system without the no-replace rename: a hard link never replaces either.
    if (::link(temporary.c_str(), file.c_str()) != 0)
        return errno == EEXIST ? ERR_EXISTS : ERR_DB_IO;
    ::unlink(temporary.c_str());
    return NOERROR;
}

/* Builds a new database file at a temporary name, lets `fill` put its contents in, and moves it
 * into place, so that no half-made database is ever seen under the real name. Of several
 * processes making one name at once exactly one succeeds; the others get ERR_EXISTS (with
 * `overwrite`, each replaces what it found, and one made meanwhile is looked at again). */
template <class Fill>
STATUS BuildFile(const std::filesystem::path& file, bool overwrite, Fill fill)
{
    // What is there is looked at before and again after the new file is made: it may take long.
    auto checkExisting = [&]() -> STATUS {
        std::error_code error;
        std::filesystem::file_status existing = std::filesystem::symlink_status(file, error);
        if (!std::filesystem::exists(existing))
            return NOERROR;
        if (!overwrite)
            return ERR_EXISTS;
        // Overwriting replaces a database of ours, never the settings file or anything else.
        if (!std::filesystem::is_regular_file(existing) || !IsOwnDatabaseFile(file))
            return ERR_DB_REPLACE_NOT_DATABASE;
        if (IsFileOpen(file))
            return ERR_DB_IN_USE;
        return NOERROR;
    };
    if (STATUS status = checkExisting())
        return status;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    RemoveStaleTemporaries(file.parent_path());
    std::filesystem::path temporary = TemporaryName(file);
    RemoveFiles(temporary);
    TemporaryLock held(temporary);
    STATUS status;
    {
        Connection sql;
        status = sql.Open(temporary.string(), true);
        if (!status)
            status = MigrateSchema(sql, true);
        if (!status)
            status = fill(sql);
        if (!status)
            status = sql.Exec("PRAGMA journal_mode = WAL");
    }
    // A few rounds only when overwriting: each round replaces what another process just made.
    for (int round = 0; !status && round < 4; ++round) {
        status = checkExisting();
        if (status)
            break;
        if (overwrite)
            RemoveFiles(file);
        status = PublishFile(temporary, file);
        if (status != ERR_EXISTS || !overwrite)
            break;
    }
    if (status)
        RemoveFiles(temporary);
    return status;
}

void SplitInfo(const char* info, std::string fields[4])
{
    std::string text(info, strnlen(info, DB_INFO_SIZE));
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        size_t end = i < 3 ? text.find('\n', start) : std::string::npos;
        if (start <= text.size())
            fields[i] = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

/* The name of a database to be made may not end in a separator: it names a file, not a folder. */
bool NamesAFolder(const char* path)
{
    size_t length = path ? std::strlen(path) : 0;
    return length > 0 && (path[length - 1] == '/' || path[length - 1] == '\\');
}

}  // namespace

void RemoveStaleTemporaries(const std::filesystem::path& directory)
{
    std::error_code error;
    std::vector<std::filesystem::path> journals;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        std::string name = entry.path().filename().string();
        bool journal = false;
        pid_t owner = TemporaryOwner(name, &journal);
        std::error_code ignored;
        if (!owner || ProcessAlive(owner) || !entry.is_regular_file(ignored))
            continue;
        if (journal) {
            journals.push_back(entry.path());
            continue;
        }
        // Only what could be a database being made: empty, or with the storage's header.
        auto size = entry.file_size(ignored);
        if (ignored || (size > 0 && CheckFileHeader(entry.path()) == ERR_DB_NOT_DATABASE))
            continue;
        int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            RemoveFiles(entry.path());
        ::close(fd);
    }
    // The journals of a temporary that is gone (removed above, or never got further).
    for (const std::filesystem::path& journal : journals) {
        std::string main = journal.string();
        main.resize(main.rfind('-'));
        std::error_code ignored;
        if (!std::filesystem::exists(main, ignored))
            std::filesystem::remove(journal, ignored);
    }
}

STATUS TouchDatabase(Database& db, bool design, long long stamp)
{
    // Within a transaction that counts itself the commit writes the row anyway.
    if (db.sql.DeferTouch(design, stamp))
        return NOERROR;
    Statement touch(db.sql, design ? "UPDATE database_info SET design_modified = max(design_modified, ?1)"
                                   : "UPDATE database_info SET data_modified = max(data_modified, ?1)");
    return touch.Bind(1, stamp).Run();
}

}  // namespace ipellum

using namespace ipellum;

PCAPI STATUS PcDbCreate(const char* path, WORD, BOOL overwrite, WORD, BYTE, DWORD)
{
    std::filesystem::path file;
    std::string canonical, server;
    if (STATUS status = ResolvePath(path, &file, &canonical, &server))
        return status;
    std::error_code error;
    if (canonical.empty() || NamesAFolder(path) || std::filesystem::is_directory(file, error))
        return ERR_DB_BAD_PATH;
    std::lock_guard<std::recursive_mutex> files(FilesMutex());
    // Overwriting a database deletes it: that takes what deleting takes.
    if (overwrite && IsOwnDatabaseFile(file))
        if (STATUS status = MayAdministerFile(file, server))
            return status;
    return BuildFile(file, overwrite != FALSE, [](Connection& sql) { return InsertDatabaseInfo(sql, NewReplicaId()); });
}

PCAPI STATUS PcDbDelete(const char* path)
{
    std::filesystem::path file;
    std::string server;
    if (STATUS status = ResolvePath(path, &file, nullptr, &server))
        return status;
    std::lock_guard<std::recursive_mutex> files(FilesMutex());
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return ERR_DB_NOT_FOUND;
    if (IsFileOpen(file))
        return ERR_DB_IN_USE;
    if (STATUS status = CheckFileHeader(file))
        return status;  // never delete what is not a database
    // Deleting takes a manager of the database's list where the list is enforced.
    if (STATUS status = MayAdministerFile(file, server))
        return status;
    // A file that stays is not deleted, whatever went with it.
    return RemoveFiles(file) ? NOERROR : ERR_DB_IO;
}

PCAPI STATUS PcDbCreateCopy(const char* srcpath, const char* dstpath, WORD classmask, WORD, DWORD options,
                            DBHANDLE* rethandle)
{
    if (!rethandle)
        return ERR_DB_NULL_ARGUMENT;
    *rethandle = NULLHANDLE;
    std::filesystem::path file;
    std::string canonical;
    if (STATUS status = ResolvePath(dstpath, &file, &canonical))
        return status;
    std::error_code error;
    if (canonical.empty() || NamesAFolder(dstpath) || std::filesystem::is_directory(file, error))
        return ERR_DB_BAD_PATH;
    std::lock_guard<std::recursive_mutex> files(FilesMutex());
    DBHANDLE source;
    if (STATUS status = OpenDatabaseFile(srcpath, 0, &source))
        return status;
    StorageLock lock = LockDatabase(source);
    Database& src = *FindDatabase(source);
    // A copy holds every document: one of a source whose list keeps some of them from the user
    // (all of them below reader) is refused rather than made with them.
    if (src.access.enforced) {
        std::set<long long> hidden;
        bool none = false;
        STATUS status = HiddenDocuments(src, 0, 0xFFFFFFFFLL, hidden, &none);
        if (status || none || !hidden.empty()) {
            lock.Unlock();
            CloseHandle(source);
            return status ? status : ERR_ACL_CANNOT_READ;
        }
    }
    // Only shortens the log the copy reads through: one that cannot run now (a reader holds an old
    // snapshot, a write fails) leaves the log longer, and the copy reads the same notes.
    (void)src.sql.Exec("PRAGMA wal_checkpoint(PASSIVE)");
    bool replica = (options & DBCOPY_REPLICA) != 0;
    bool ownAcl = (options & DBCOPY_NO_ACL) != 0;
    STATUS status = BuildFile(file, false, [&](Connection& sql) {
        // The source is attached by a bound file name; everything is copied in one transaction.
        Statement attach(sql, "ATTACH DATABASE ?1 AS source");
        if (STATUS status = attach.Bind(1, src.file.string()).Run())
            return status;
        STATUS status;
        {
            Transaction transaction(sql);
            status = transaction.status();
            const char* const copies[] = {
                "INSERT INTO database_info SELECT * FROM source.database_info",
                "INSERT INTO notes SELECT * FROM source.notes WHERE deleted = 0 AND class_matches(class, ?1)",
                "INSERT INTO items (item_id, name, flags, modified, checksum, value) SELECT i.item_id, i.name, i.flags, "
                "i.modified, i.checksum, i.value FROM notes n JOIN source.items i ON i." ITEMS_OF_NOTE("n.note_id"),
                "INSERT INTO special_notes SELECT s.* FROM source.special_notes s JOIN notes n ON n.note_id = s.note_id",
                "INSERT INTO object_refs SELECT r.* FROM source.object_refs r JOIN notes n ON n.note_id = r.note_id",
                // The objects of the notes copied, and those no note references (kept by callers),
                // under the same ids: the copied values name them.
                "INSERT INTO objects SELECT * FROM source.objects WHERE object_id IN (SELECT object_id FROM object_refs) "
                "OR object_id NOT IN (SELECT object_id FROM source.object_refs)",
                ownAcl ? nullptr : "INSERT INTO acl SELECT * FROM source.acl",
                // A folder copied holds the documents copied that it held: membership is no note,
                // and a copy whose folders came empty would have lost what its users filed.
                "INSERT INTO folder_docs (folder_id, note_id, member, changed) SELECT f.folder_id, f.note_id, 1, "
                "f.changed FROM source.folder_docs f WHERE f.member IS 1 AND f.folder_id IN (SELECT note_id FROM notes) "
                "AND f.note_id IN (SELECT note_id FROM notes)",
            };
            sqlite3_create_function(
                sql.handle(), "class_matches", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                [](sqlite3_context* context, int, sqlite3_value** values) {
                    sqlite3_result_int(context, ClassMatches((WORD)sqlite3_value_int(values[0]),
                                                             (WORD)sqlite3_value_int(values[1])));
                },
                nullptr, nullptr);
            for (const char* copy : copies) {
                if (status)
                    break;
                if (!copy)
                    continue;
                Statement statement(sql, copy);
                if (std::strstr(copy, "?1"))
                    statement.Bind(1, classmask);
                status = statement.Run();
            }
            if (!status && ownAcl)
                status = InsertNewDatabaseAcl(sql);
            if (!status) {
                Statement fix(sql, "UPDATE database_info SET created = ?1, replica_id = "
                                   "CASE WHEN ?2 THEN replica_id ELSE ?3 END, engine_version = ?4");
                status = fix.Bind(1, NewDatabaseId()).Bind(2, replica).Bind(3, NewReplicaId()).Bind(4, kEngineVersion).Run();
            }
            if (!status)
                status = transaction.Commit();
        }
        // The connection closes with the copy made: a source it could not let go of goes then.
        Statement detach(sql, "DETACH DATABASE source");
        (void)detach.Run();
        return status;
    });
    lock.Unlock();
    CloseHandle(source);
    if (status)
        return status;
    return OpenDatabaseFile(dstpath, 0, rethandle);
}

PCAPI STATUS PcDbCompact(const char* path, DWORD, DWORD* retsizes)
{
    std::filesystem::path file;
    std::string server;
    if (STATUS status = ResolvePath(path, &file, nullptr, &server))
        return status;
    // Compacting works on a connection of its own, under the file's lock so that no handle of
    // this process uses the file meanwhile.
    std::lock_guard<std::recursive_mutex> files(FilesMutex());
    std::error_code missing;
    if (!std::filesystem::exists(file, missing))
        return ERR_DB_NOT_FOUND;
    // Compacting rewrites the whole file: a manager's, as deleting is. Judged before the file's
    // lock is taken, since the access may read the address books.
    if (STATUS status = MayAdministerFile(file, server))
        return status;
    StorageLock lock(FileLockForPath(file));
    // Collections of this process reading the file page by page let go of their snapshots, which
    // would keep the checkpoints below waiting, and so do the handles' kept note reads.
    TellFileRewrite(file);
    LetGoOfNoteSnapshots(file);
    Database db;
    db.file = file;
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return ERR_DB_NOT_FOUND;
    if (STATUS status = OpenFile(db))
        return status;
    auto fileSize = [&] {
        std::error_code ignored;
        auto main = std::filesystem::file_size(file, ignored);
        auto wal = std::filesystem::file_size(file.string() + "-wal", ignored);
        return (DWORD)std::min<unsigned long long>(0xFFFFFFFFu, (ignored ? 0 : wal) + main);
    };
    DWORD before = fileSize();
    // The first checkpoint only makes the log short before the copy: VACUUM reads through the log
    // either way. The last one moves the compacted file out of the log into the file itself; until
    // it has, the file is not compacted on the disk, and its failure is the call's.
    (void)db.sql.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    STATUS status = db.sql.Exec("VACUUM");
    if (!status) {
        // A checkpoint that readers kept waiting past its wait comes back as a row that says so,
        // not as a failure of the statement.
        Statement checkpoint(db.sql, "PRAGMA wal_checkpoint(TRUNCATE)");
        status = checkpoint.Step() && checkpoint.Int(0) ? ERR_DB_BUSY : checkpoint.status();
    }
    db.sql.Close();
    if (retsizes) {
        retsizes[0] = before;
        retsizes[1] = fileSize();
    }
    return status;
}

PCAPI STATUS PcDbGetPath(DBHANDLE handle, char* retcanonical, char* retexpanded)
{
    StorageLock lock = LockDatabase(handle);
    Database* db = FindHandle(handle);
    if (!db)
        return ERR_DB_BAD_HANDLE;
    if (retcanonical) {
        size_t length = std::min<size_t>(db->canonical.size(), MAXPATH - 1);
        std::memcpy(retcanonical, db->canonical.data(), length);
        retcanonical[length] = 0;
    }
    if (retexpanded)
        return PcNetPathBuild(nullptr, db->server.c_str(), db->canonical.c_str(), retexpanded);
    return NOERROR;
}

PCAPI STATUS PcDbGetMode(DBHANDLE handle, WORD* retmode)
{
    StorageLock lock = LockDatabase(handle);
    Database* db = FindHandle(handle);
    if (!db)
        return ERR_DB_BAD_HANDLE;
    if (!retmode)
        return ERR_DB_NULL_ARGUMENT;
    *retmode = db->mode;
    return NOERROR;
}

PCAPI STATUS PcDbGetType(DBHANDLE handle, WORD* rettype)
{
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        if (!rettype)
            return ERR_DB_NULL_ARGUMENT;
        *rettype = HasExtension(db.file, ".vtx") ? DB_TYPE_TEMPLATE : DB_TYPE_DATABASE;
        return NOERROR;
    });
}

PCAPI STATUS PcDbInfoGet(DBHANDLE handle, char* retinfo)
{
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        if (!retinfo)
            return ERR_DB_NULL_ARGUMENT;
        Statement get(db.sql, "SELECT info FROM database_info");
        if (!get.Step())
            return get.status() ? get.status() : ERR_DB_DAMAGED;
        size_t length = std::min<size_t>(get.Size(0), DB_INFO_SIZE - 1);
        if (length)
            std::memcpy(retinfo, get.Blob(0), length);
        retinfo[length] = 0;
        return NOERROR;
    });
}

PCAPI STATUS PcDbInfoSet(DBHANDLE handle, const char* info)
{
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        if (!info)
            return ERR_DB_NULL_ARGUMENT;
        // The title, categories and template names are the database's own settings: a manager's.
        if (!db.access.MayManage())
            return ERR_ACL_CANNOT_ADMINISTER;
        size_t length = strnlen(info, DB_INFO_SIZE);
        if (length >= DB_INFO_SIZE)
            return ERR_DB_INFO_TOO_LONG;
        Transaction transaction(db.sql);
        Statement set(db.sql, "UPDATE database_info SET info = ?1");
        if (STATUS status = set.BindBlob(1, info, length).Run())
            return status;
        if (STATUS status = TouchDatabase(db, true, NowTicks()))
            return status;
        return transaction.Commit();
    });
}

PCAPI STATUS PcDbInfoField(const char* info, WORD which, char* buf, WORD size)
{
    if (!info || !buf)
        return ERR_DB_NULL_ARGUMENT;
    if (size == 0)
        return ERR_DB_INFO_TOO_LONG;
    buf[0] = 0;
    if (which > INFOPARSE_DESIGN_CLASS)
        return ERR_DB_INFO_FIELD;
    std::string fields[4];
    SplitInfo(info, fields);
    size_t length = std::min<size_t>(fields[which].size(), size - 1u);
    std::memcpy(buf, fields[which].data(), length);
    buf[length] = 0;
    return NOERROR;
}

PCAPI STATUS PcDbInfoFieldSet(char* info, WORD which, const char* text)
{
    if (!info || !text)
        return ERR_DB_NULL_ARGUMENT;
    // A line break would split the field in two.
    if (which > INFOPARSE_DESIGN_CLASS || std::strchr(text, '\n'))
        return ERR_DB_INFO_FIELD;
    std::string fields[4];
    SplitInfo(info, fields);
    fields[which] = text;
    int last = 3;
    while (last > 0 && fields[last].empty())
        --last;
    std::string joined;
    for (int i = 0; i <= last; ++i)
        joined += (i ? "\n" : "") + fields[i];
    if (joined.size() >= DB_INFO_SIZE)
        return ERR_DB_INFO_TOO_LONG;
    std::memcpy(info, joined.c_str(), joined.size() + 1);
    return NOERROR;
}

PCAPI STATUS PcDbReplInfoGet(DBHANDLE handle, DBREPLICAINFO* retinfo)
{
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        if (!retinfo)
            return ERR_DB_NULL_ARGUMENT;
        Statement get(db.sql, "SELECT replica_id, replica_flags, cutoff_days, cutoff FROM database_info");
        if (!get.Step())
            return get.status() ? get.status() : ERR_DB_DAMAGED;
        retinfo->ID = UnpackTimedate(get.Int(0));
        retinfo->Flags = (WORD)get.Int(1);
        retinfo->CutoffInterval = (WORD)get.Int(2);
        retinfo->Cutoff = UnpackTimedate(get.Int(3));
        return NOERROR;
    });
}

PCAPI STATUS PcDbReplInfoSet(DBHANDLE handle, const DBREPLICAINFO* info)
{
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        if (!info)
            return ERR_DB_NULL_ARGUMENT;
        // The replication settings (the replica id, disabling, the cutoff) decide what every
        // replica gets: a manager's.
        if (!db.access.MayManage())
            return ERR_ACL_CANNOT_ADMINISTER;
        Statement set(db.sql, "UPDATE database_info SET replica_id = ?1, replica_flags = ?2, cutoff_days = ?3, cutoff = ?4");
        return set.Bind(1, PackTimedate(info->ID)).Bind(2, info->Flags).Bind(3, info->CutoffInterval)
            .Bind(4, PackTimedate(info->Cutoff)).Run();
    });
}

PCAPI STATUS PcDbGetId(DBHANDLE handle, TIMEDATE* retid)
{
    if (retid)
        *retid = TIMEDATE{0, 0};
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        if (!retid)
            return ERR_DB_NULL_ARGUMENT;
        Statement get(db.sql, "SELECT created FROM database_info");
        if (!get.Step())
            return get.status() ? get.status() : ERR_DB_DAMAGED;
        *retid = TicksToTimedate(get.Int(0));
        return NOERROR;
    });
}

PCAPI STATUS PcDbModifiedTimes(DBHANDLE handle, TIMEDATE* retdata, TIMEDATE* retdesign)
{
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        Statement get(db.sql, "SELECT data_modified, design_modified FROM database_info");
        if (!get.Step())
            return get.status() ? get.status() : ERR_DB_DAMAGED;
        if (retdata)
            *retdata = TicksToTimedate(get.Int(0));
        if (retdesign)
            *retdesign = TicksToTimedate(get.Int(1));
        return NOERROR;
    });
}

PCAPI STATUS PcDbSize(DBHANDLE handle, DWORD* retused, DWORD* retfree)
{
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        Statement get(db.sql, "SELECT page_count * page_size, freelist_count * page_size "
                              "FROM pragma_page_count, pragma_freelist_count, pragma_page_size");
        if (!get.Step())
            return get.status() ? get.status() : ERR_DB_DAMAGED;
        long long total = get.Int(0), free = get.Int(1);
        if (retused)
            *retused = (DWORD)std::min<long long>(0xFFFFFFFF, total - free);
        if (retfree)
            *retfree = (DWORD)std::min<long long>(0xFFFFFFFF, free);
        return NOERROR;
    });
}

PCAPI STATUS PcDbSpecialNoteId(DBHANDLE handle, WORD specialclass, NOTEID* retid)
{
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        if (!retid)
            return ERR_DB_NULL_ARGUMENT;
        *retid = 0;
        Statement get(db.sql, "SELECT note_id FROM special_notes WHERE class = ?1");
        if (!get.Bind(1, specialclass & ~NOTE_CLASS_DEFAULT).Step())
            return get.status() ? get.status() : ERR_SPECIAL_ID;
        *retid = (NOTEID)get.Int(0);
        return NOERROR;
    });
}

PCAPI STATUS PcDbNewOid(DBHANDLE handle, ORIGINATORID* retoid)
{
    return WithDatabase(handle, [&](Database&) -> STATUS {
        if (!retoid)
            return ERR_DB_NULL_ARGUMENT;
        UNID unid = NewUnid();
        retoid->file = unid.file;
        retoid->note = unid.note;
        retoid->sequence = 0;
        retoid->sequenceTime = unid.note;
        return NOERROR;
    });
}
