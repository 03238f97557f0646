/*
 * replicate.cpp: replication between local replicas (databases that share a replica id), and
 * finding a replica by its id. Each note travels by universal id: the version with the higher
 * sequence number (then the later sequence time) wins, and a deletion travels as a stub.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <strings.h>

#include "checksum.h"
#include "net.h"
#include "notedelete.h"
#include "pcenv.h"
#include "pcnet.h"
#include "pcrepl.h"
#include "settings.h"

namespace ipellum {

namespace {

struct Version {
    NOTEID id;
    ORIGINATORID oid;
    WORD noteClass;
    long long modified;
    bool deleted;
};

using UnidKey = std::pair<long long, long long>;

/* Every note's version, each header checked: a damaged one fails the pass (ERR_DB_DAMAGED) rather
 * than leave the note out or send it as other data. */
STATUS Versions(Database& db, std::map<UnidKey, Version>& versions)
{
    Statement get(db.sql, "SELECT " NOTE_ROW_COLUMNS " FROM notes n");
    while (get.Step()) {
        NoteRow row;
        if (STATUS status = CheckNoteRow(get, 0, &row))
            return status;
        Version v{};
        v.id = (NOTEID)row.id;
        v.oid.file = UnpackTimedate(row.unidFile);
        v.oid.note = UnpackTimedate(row.unidNote);
        v.oid.sequence = (DWORD)row.sequence;
        v.oid.sequenceTime = TicksToTimedate(row.sequenceTime);
        v.noteClass = (WORD)row.noteClass;
        v.modified = row.modified;
        v.deleted = row.deleted != 0;
        versions[{row.unidFile, row.unidNote}] = v;
    }
    return get.status();
}

bool Newer(const Version& a, const Version& b)
{
    if (a.oid.sequence != b.oid.sequence)
        return a.oid.sequence > b.oid.sequence;
    return TimedateToTicks(a.oid.sequenceTime) > TimedateToTicks(b.oid.sequenceTime);
}

struct Header {
    long long replicaId;
    WORD flags;
};

STATUS ReadHeader(Database& db, Header& header)
{
    Statement get(db.sql, "SELECT replica_id, replica_flags FROM database_info");
    if (!get.Step())
        return get.status() ? get.status() : ERR_DB_DAMAGED;
    header.replicaId = get.Int(0);
    header.flags = (WORD)get.Int(1);
    return NOERROR;
}

/* Brings what `from` has newer into `to`. */
STATUS OneWay(DBHANDLE from, DBHANDLE to, REPLFILESTATS& stats)
{
    Database& src = *FindDatabase(from);
    Database& dst = *FindDatabase(to);
    Header header{};
    if (STATUS status = ReadHeader(src, header))
        return status;
    bool sendDeletions = !(header.flags & REPLFLG_NO_SEND_DELETIONS);
    std::map<UnidKey, Version> have, want;
    if (STATUS status = Versions(src, have))
        return status;
    if (STATUS status = Versions(dst, want))
        return status;
    ++stats.TotalFiles;
    for (const auto& [key, version] : have) {
        auto there = want.find(key);
        if (there != want.end() && !Newer(version, there->second))
            continue;
        STATUS status;
        if (version.deleted) {
            if (!sendDeletions || there == want.end())
                continue;  // nothing there to delete
            // A deletion goes only where the user may delete the note it reaches (ApplyDeletion
            // judges the stored note, not the stub).
            status = ApplyDeletion(dst, version.oid, version.noteClass, version.modified);
            if (!status)
                ++stats.NotesDeleted;
        } else {
            // The copy reads as the user of the source (a document it may not read does not come)
            // and writes as the user of the target (replacing a version there is a change of it).
            status = PcNoteCopyToDb(from, nullptr, nullptr, version.id, to, nullptr, nullptr, 0, nullptr);
            if ((status == ERR_NOTE_NOT_FOUND || status == ERR_ACL_CANNOT_READ) && src.access.enforced)
                continue;  // a document the user may not read is not there to replicate
            if (!status)
                ++(there == want.end() ? stats.NotesAdded : stats.NotesUpdated);
        }
        if (status) {
            ++stats.Failed;
            ++stats.NumberErrors;
        } else {
            ++stats.Successful;
        }
    }
    ++stats.FilesCompleted;
    return NOERROR;
}

bool IsDatabaseFile(const std::filesystem::path& file)
{
    std::string name = file.filename().string(), ext = file.extension().string();
    return !name.empty() && name[0] != '.' && (strcasecmp(ext.c_str(), ".vdx") == 0 || strcasecmp(ext.c_str(), ".vtx") == 0);
}

std::vector<std::filesystem::path> DatabaseFiles(const std::filesystem::path& directory)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(directory, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error) && IsDatabaseFile(it->path()))
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::filesystem::path> FindReplica(const std::filesystem::path& directory, long long replicaId,
                                                 const std::filesystem::path& except = {})
{
    for (const auto& file : DatabaseFiles(directory)) {
        std::error_code error;
        if (!except.empty() && std::filesystem::equivalent(file, except, error))
            continue;
        Database db;
        db.file = file;
        Header header{};
        if (OpenFile(db) == NOERROR && ReadHeader(db, header) == NOERROR && header.replicaId == replicaId)
            return file;
    }
    return std::nullopt;
}

void Add(REPLFILESTATS& total, const REPLFILESTATS& part)
{
    DWORD* t = &total.TotalFiles;
    const DWORD* p = &part.TotalFiles;
    for (size_t i = 0; i < sizeof total / sizeof(DWORD); ++i)
        t[i] += p[i];
}

}  // namespace

}  // namespace ipellum

using namespace ipellum;

STATUS PcReplicateDatabases(DBHANDLE first, DBHANDLE second, WORD options, REPLSERVSTATS* stats)
{
    StorageLock lock = LockDatabases(first, second);
    Database* a = FindDatabase(first);
    Database* b = FindDatabase(second);
    if (!a || !b)
        return ERR_DB_BAD_HANDLE;
    Header ha{}, hb{};
    if (STATUS status = ReadHeader(*a, ha))
        return status;
    if (STATUS status = ReadHeader(*b, hb))
        return status;
    if (ha.replicaId != hb.replicaId)
        return ERR_REPL_NOT_REPLICAS;
    if ((ha.flags | hb.flags) & (REPLFLG_DISABLE | REPLFLG_NEVER_REPLICATE))
        return ERR_REPL_DISABLED;
    REPLSERVSTATS local{};
    REPLSERVSTATS& out = stats ? *stats : local;
    bool both = !(options & (REPL_OPTION_RCV_NOTES | REPL_OPTION_SEND_NOTES));
    STATUS status = NOERROR;
    if (both || (options & REPL_OPTION_RCV_NOTES))
        status = OneWay(second, first, out.Pull);
    if (!status && (both || (options & REPL_OPTION_SEND_NOTES)))
        status = OneWay(first, second, out.Push);
    out.NumberErrors = out.Pull.NumberErrors + out.Push.NumberErrors;
    return status;
}

STATUS PcReplicate(const char*, const char* server, WORD options, WORD filecount, const char* files, void*,
                   REPLSERVSTATS* stats)
{
    if (stats)
        std::memset(stats, 0, sizeof *stats);
    if (!server || !*server)
        return ERR_DB_NULL_ARGUMENT;
    if (!PlatformStarted())
        return ERR_ENV_NOT_STARTED;
    std::string remote, serverName;
    if (server[0] == '/') {
        // A data directory named by its path is the server whose directory it is, if any.
        remote = server;
        if (STATUS status = ServerOfDirectory(remote, serverName))
            return status;
    } else if (STATUS status = ServerDirectory(server, remote, &serverName)) {
        return status;
    }
    std::filesystem::path local = DataDirectory();
    std::vector<std::filesystem::path> mine;
    if (filecount) {
        if (!files)
            return ERR_DB_NULL_ARGUMENT;
        const char* name = files;
        for (WORD i = 0; i < filecount; ++i, name += std::strlen(name) + 1) {
            std::filesystem::path file;
            if (STATUS status = ResolvePath(name, &file, nullptr))
                return status;
            mine.push_back(file);
        }
    } else {
        for (const auto& file : DatabaseFiles(local))
            if (file.lexically_relative(remote).empty() || *file.lexically_relative(remote).begin() == "..")
                mine.push_back(file);  // the server's own files may lie inside the data directory
    }
    REPLSERVSTATS total{};
    STATUS result = NOERROR;
    for (const auto& file : mine) {
        DBHANDLE here;
        if (STATUS status = OpenDatabaseFile(file.string().c_str(), 0, &here)) {
            ++total.NumberErrors;
            result = result ? result : status;
            continue;
        }
        Header header{};
        {
            StorageLock lock = LockDatabase(here);
            ReadHeader(*FindDatabase(here), header);
        }
        auto replica = FindReplica(remote, header.replicaId, file);
        if (replica) {
            // The server's replica opens through the server, so that its list holds for the user
            // both ways: by its bare path it would be a local file, open to everyone.
            char path[MAXPATH];
            DBHANDLE there = NULLHANDLE;
            STATUS opened = serverName.empty()
                                ? OpenDatabaseFile(replica->string().c_str(), 0, &there)
                                : PcNetPathBuild(nullptr, serverName.c_str(), replica->string().c_str(), path);
            if (!opened && !serverName.empty())
                opened = OpenDatabaseFile(path, 0, &there);
            if (STATUS status = opened) {
                ++total.NumberErrors;
                result = result ? result : status;
            } else {
                REPLSERVSTATS part{};
                STATUS replicated = PcReplicateDatabases(here, there, options, &part);
                if (replicated && replicated != ERR_REPL_DISABLED)
                    result = result ? result : replicated;
                Add(total.Pull, part.Pull);
                Add(total.Push, part.Push);
                CloseHandle(there);
            }
        }
        CloseHandle(here);
    }
    total.NumberErrors += total.Pull.NumberErrors + total.Push.NumberErrors;
    if (stats)
        *stats = total;
    return result;
}

STATUS PcDbFindByReplicaId(DBHANDLE directory, const TIMEDATE* replicaid, char* retpath, WORD size)
{
    if (!replicaid || !retpath || size == 0)
        return ERR_DB_NULL_ARGUMENT;
    retpath[0] = 0;
    StorageLock lock = LockDatabase(directory);
    Database* dir = FindHandle(directory);
    if (!dir)
        return ERR_DB_BAD_HANDLE;
    if (dir->mode != DB_MODE_DIRECTORY)
        return ERR_DB_NOT_FOUND;
    auto found = FindReplica(dir->file, PackTimedate(*replicaid));
    if (!found)
        return ERR_DB_NOT_FOUND;
    std::string relative = found->lexically_relative(dir->file).generic_string();
    std::string path = dir->canonical.empty() ? relative : dir->canonical + "/" + relative;
    if (path.size() >= size)
        return ERR_DB_BAD_PATH;
    std::memcpy(retpath, path.c_str(), path.size() + 1);
    return NOERROR;
}
