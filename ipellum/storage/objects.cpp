/*
 * objects.cpp: storage objects: byte arrays of a fixed size kept in a database (attachments and
 * the like), read and written by range through SQLite's incremental blob access, and copied
 * from one database file into another.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "note.h"
#include "pcmem.h"

namespace ipellum {

namespace {

constexpr WORD kClassMask = 0x3FFF;

/* Opens the object's bytes for a range; ERR_OBJECT_RANGE when the range goes past the end. */
STATUS OpenRange(Database& db, DWORD id, DWORD offset, DWORD length, bool write, sqlite3_blob** retblob)
{
    *retblob = nullptr;
    int code = sqlite3_blob_open(db.sql.handle(), "main", "objects", "data", id, write ? 1 : 0, retblob);
    if (code != SQLITE_OK) {
        if (*retblob)
            sqlite3_blob_close(*retblob);
        *retblob = nullptr;
        return (code & 0xFF) == SQLITE_ERROR ? ERR_OBJECT_NOT_FOUND : StatusFromSqlite(code);
    }
    if ((unsigned long long)offset + length > (unsigned long long)sqlite3_blob_bytes(*retblob)) {
        sqlite3_blob_close(*retblob);
        *retblob = nullptr;
        return ERR_OBJECT_RANGE;
    }
    return NOERROR;
}

/* Closes a blob handle when it goes out of scope. */
struct Blob {
    sqlite3_blob* blob = nullptr;
    ~Blob() { sqlite3_blob_close(blob); }
};

}  // namespace

STATUS CopyStoredObject(Database& from, DWORD id, Database& to, DWORD wanted, DWORD* retid)
{
    *retid = 0;
    Statement get(from.sql, "SELECT class, privileges, length(data) FROM objects WHERE object_id = ?1");
    if (!get.Bind(1, id).Step())
        return get.status() ? get.status() : ERR_OBJECT_NOT_FOUND;
    DWORD size = (DWORD)get.Int(2);
    bool keep = false;
    if (wanted) {
        Statement taken(to.sql, "SELECT 1 FROM objects WHERE object_id = ?1");
        keep = !taken.Bind(1, wanted).Step();
        if (taken.status())
            return taken.status();
    }
    Statement insert(to.sql, "INSERT INTO objects (object_id, class, privileges, data) VALUES (?1, ?2, ?3, ?4)");
    if (keep)
        insert.Bind(1, wanted);
    else
        insert.BindNull(1);
    if (STATUS status = insert.Bind(2, get.Int(0)).Bind(3, get.Int(1)).BindZeroBlob(4, size).Run())
        return status;
    DWORD copy = (DWORD)to.sql.LastRowId();
    if (size) {
        // One blob handle on each side for the whole copy: a handle per range would walk the
        // object's pages from the start each time.
        Blob in, out;
        if (STATUS status = OpenRange(from, id, 0, size, false, &in.blob))
            return status;
        if (STATUS status = OpenRange(to, copy, 0, size, true, &out.blob))
            return status;
        std::vector<unsigned char> range(std::min<DWORD>(size, 0x10000));
        for (DWORD offset = 0; offset < size;) {
            int length = (int)std::min<DWORD>(size - offset, (DWORD)range.size());
            if (STATUS status = StatusFromSqlite(sqlite3_blob_read(in.blob, range.data(), length, (int)offset)))
                return status;
            if (STATUS status = StatusFromSqlite(sqlite3_blob_write(out.blob, range.data(), length, (int)offset)))
                return status;
            offset += (DWORD)length;
        }
    }
    *retid = copy;
    return NOERROR;
}

}  // namespace ipellum

using namespace ipellum;

STATUS PcDbObjectAlloc(DBHANDLE handle, DWORD size, WORD objclass, WORD privileges, DWORD* retid)
{
    if (!retid)
        return ERR_DB_NULL_ARGUMENT;
    *retid = 0;
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        Statement insert(db.sql, "INSERT INTO objects (class, privileges, data) VALUES (?1, ?2, ?3)");
        if (STATUS status = insert.Bind(1, objclass).Bind(2, privileges).BindZeroBlob(3, size).Run())
            return status;
        *retid = (DWORD)db.sql.LastRowId();
        return NOERROR;
    });
}

STATUS PcDbObjectFree(DBHANDLE handle, DWORD id)
{
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        Statement remove(db.sql, "DELETE FROM objects WHERE object_id = ?1");
        if (STATUS status = remove.Bind(1, id).Run())
            return status;
        return db.sql.Changes() ? NOERROR : ERR_OBJECT_NOT_FOUND;
    });
}

STATUS PcDbObjectRead(DBHANDLE handle, DWORD id, DWORD offset, DWORD length, MEMHANDLE* retblock)
{
    if (!retblock)
        return ERR_DB_NULL_ARGUMENT;
    *retblock = NULLHANDLE;
    if (length > MEM_MAXSIZE)
        return ERR_OBJECT_TOO_LARGE;
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        sqlite3_blob* blob;
        if (STATUS status = OpenRange(db, id, offset, length, false, &blob))
            return status;
        MEMHANDLE block;
        STATUS status = PcMemAlloc(0, length, &block);
        if (!status) {
            status = StatusFromSqlite(sqlite3_blob_read(blob, PcMemLock(block), (int)length, (int)offset));
            PcMemUnlock(block);
            if (status)
                PcMemFree(block);
            else
                *retblock = block;
        }
        sqlite3_blob_close(blob);
        return status;
    });
}

STATUS PcDbObjectWrite(DBHANDLE handle, DWORD id, MEMHANDLE block, DWORD offset, DWORD length)
{
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        if (PcMemSize(block) < length)
            return ERR_OBJECT_RANGE;
        sqlite3_blob* blob;
        if (STATUS status = OpenRange(db, id, offset, length, true, &blob))
            return status;
        STATUS status = StatusFromSqlite(sqlite3_blob_write(blob, PcMemLock(block), (int)length, (int)offset));
        PcMemUnlock(block);
        sqlite3_blob_close(blob);
        return status;
    });
}

STATUS PcDbObjectSize(DBHANDLE handle, DWORD id, WORD objclass, DWORD* retsize, WORD* retclass, WORD* retprivileges)
{
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        Statement get(db.sql, "SELECT length(data), class, privileges FROM objects WHERE object_id = ?1");
        if (!get.Bind(1, id).Step())
            return get.status() ? get.status() : ERR_OBJECT_NOT_FOUND;
        WORD stored = (WORD)get.Int(1);
        if (objclass != 0xFFFF && (stored & kClassMask) != (objclass & kClassMask))
            return ERR_OBJECT_NOT_FOUND;
        if (retsize)
            *retsize = (DWORD)get.Int(0);
        if (retclass)
            *retclass = stored;
        if (retprivileges)
            *retprivileges = (WORD)get.Int(2);
        return NOERROR;
    });
}
