/*
 * objects.cpp: storage objects: byte arrays of a fixed size kept in a database (attachments and
 * the like), read and written by range through SQLite's incremental blob access, and copied
 * from one database file into another. The calls by id reach only what the handle's access lets
 * it reach through the notes that reference the object (the judge the notes area registers).
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "checksum.h"
#include "objects.h"
#include "storagehooks.h"
#include "pcmem.h"

namespace ipellum {

namespace {

// Keeps the low 14 bits of a class, so PcDbObjectSize compares classes without their top two bits:
// 0x8001 and 0x0001 count as the same class.
constexpr WORD kClassMask = 0x3FFF;

// sqlite3_blob_open answers a row that does not exist with plain SQLITE_ERROR. The low byte is the
// primary code, so extended forms of that error are caught too; other codes keep their own status.
STATUS ObjectMissing(int code)
{
    return (code & 0xFF) == SQLITE_ERROR ? ERR_OBJECT_NOT_FOUND : StatusFromSqlite(code);
}

// Low byte first, the order in which Finish stores a checksum: 78 56 34 12 gives 0x12345678. The
// cast keeps a top byte of 0x80 or more from being shifted into the sign of an int.
uint32_t Little32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

// The cache an object stream goes through (KiB), and the size from which a stream is held to it.
constexpr long long kStreamCacheKiB = 1024;
// 2 MiB; streams over smaller objects leave the connection's cache size alone.
constexpr uint64_t kStreamFrom = 2u << 20;

/* The connection's cache size as SQLite holds it. A cache_size pragma takes effect as it is
 * prepared, so the connection's kept statements would answer with what they found then. */
bool ReadCacheSize(sqlite3* db, long long* size)
{
    sqlite3_stmt* get = nullptr;
    bool read = sqlite3_prepare_v2(db, "PRAGMA main.cache_size", -1, &get, nullptr) == SQLITE_OK &&
                sqlite3_step(get) == SQLITE_ROW;
    if (read)
        *size = sqlite3_column_int64(get, 0);
    // Runs on the failing paths too; sqlite3_finalize accepts the null statement a failed prepare
    // leaves. The column has to be read before this.
    sqlite3_finalize(get);
    return read;
}

// SQLite takes a negative size as KiB and a positive one as pages, so -1024 means 1 MiB, and a
// value from ReadCacheSize can be handed back unchanged whichever form it has.
void SetCacheSize(sqlite3* db, long long size)
{
    // A number of the engine's own: the pragma takes no parameter. Failing leaves the cache as it
    // is, which only costs speed.
    std::string set = "PRAGMA main.cache_size = " + std::to_string(size);
    sqlite3_exec(db, set.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace

ObjectStream::ObjectStream(Connection& sql, uint64_t size)
{
    if (size < kStreamFrom || !sql.handle() || !ReadCacheSize(sql.handle(), &kept))
        return;
    // Set only once the old size is in `kept`, because the destructor takes a set db as the sign
    // that there is a size to restore.
    db = sql.handle();
    SetCacheSize(db, -kStreamCacheKiB);
}

// Streams on one connection must end in the reverse order of their start: the inner one puts back
// the outer one's small cache, and the outer one the original size.
ObjectStream::~ObjectStream()
{
    if (db)
        SetCacheSize(db, kept);
}

// Opens the data and the checksums of one row as two blob handles. A constructor returns nothing,
// so an error stays in `failure`, which Read, Write and Finish hand back before they touch a
// handle.
ObjectBytes::ObjectBytes(Database& db, DWORD id, bool write)
{
    // Blob writes bypass the statements: outside a transaction they commit by themselves.
    if (write && (failure = db.sql.BeforeWrite()))
        return;
    int code = sqlite3_blob_open(db.sql.handle(), "main", "objects", "data", id, write ? 1 : 0, &data);
    if (code == SQLITE_OK)
        code = sqlite3_blob_open(db.sql.handle(), "main", "objects", "sums", id, write ? 1 : 0, &sums);
    if (code != SQLITE_OK) {
        failure = ObjectMissing(code);
        return;
    }
    size = (DWORD)sqlite3_blob_bytes(data);
    // One checksum of 4 bytes per piece: an object of 3 pieces needs exactly 12 bytes of sums.
    // Settling this here lets the other methods index the sums by piece without checking again.
    if ((uint64_t)sqlite3_blob_bytes(sums) != 4ull * ObjectPieces(size))
        failure = ERR_DB_DAMAGED;
}

ObjectBytes::~ObjectBytes()
{
    sqlite3_blob_close(sums);
    sqlite3_blob_close(data);
}

/* Reads the checksums of `count` pieces from piece `first` into `range`. */
STATUS ObjectBytes::Sums(DWORD first, DWORD count)
{
    range.resize(count);
    // After a Write the sums in memory are newer than the column until Finish stores them, so a
    // later Read through the same object must be checked against these.
    if (loaded) {
        std::copy(sum.begin() + first, sum.begin() + first + count, range.begin());
        return NOERROR;
    }
    std::vector<unsigned char> bytes(4 * (size_t)count);
    if (STATUS status = StatusFromSqlite(sqlite3_blob_read(sums, bytes.data(), (int)bytes.size(), (int)(4 * first))))
        return status;
    for (DWORD i = 0; i < count; ++i)
        range[i] = Little32(bytes.data() + 4 * i);
    return NOERROR;
}

// Gives out bytes only after the checksum of every piece they touch has matched, which is why
// partly covered pieces are still read whole. When it returns an error the buffer may already be
// partly filled and must not be used.
STATUS ObjectBytes::Read(void* buffer, DWORD length, DWORD offset)
{
    if (failure)
        return failure;
    // Added in 64 bits: offset 0xFFFFFFFF with length 2 would wrap to 1 in a DWORD and pass. An
    // empty range at offset == size is accepted, one beyond it is not.
    if ((uint64_t)offset + length > size)
        return ERR_OBJECT_RANGE;
    // Must come before the piece numbers are worked out, as `offset + length - 1` has no meaning
    // for an empty range.
    if (!length)
        return NOERROR;
    DWORD first = offset / kObjectPiece, last = (DWORD)(((uint64_t)offset + length - 1) / kObjectPiece);
    if (STATUS status = Sums(first, last - first + 1))
        return status;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    const uint64_t end = (uint64_t)offset + length;
    // The pieces the range covers whole are read in one go straight into the buffer and checked
    // there; a piece covered in part (at either end) is read whole on its own.
    auto covered = [&](DWORD p) {
        uint64_t start = (uint64_t)p * kObjectPiece;
        return start >= offset && std::min<uint64_t>(start + kObjectPiece, size) <= end;
    };
    // Say pieces had 100 bytes and the object 250. Offset 50, length 200 touches pieces 0 to 2;
    // piece 0 starts before the range, piece 2 ends with the object at 250 and counts as whole, so
    // pieces 1 and 2 are read together. Signed numbers let wholeLast become -1 when piece 0 is the
    // last and only partly covered.
    long long wholeFirst = covered(first) ? first : (long long)first + 1;
    long long wholeLast = covered(last) ? last : (long long)last - 1;
    if (wholeFirst <= wholeLast) {
        uint64_t from = (uint64_t)wholeFirst * kObjectPiece;
        uint64_t to = std::min<uint64_t>((uint64_t)(wholeLast + 1) * kObjectPiece, size);
        unsigned char* into = out + (from - offset);
        if (STATUS status = StatusFromSqlite(sqlite3_blob_read(data, into, (int)(to - from), (int)from)))
            return status;
        for (long long p = wholeFirst; p <= wholeLast; ++p) {
            uint64_t start = (uint64_t)p * kObjectPiece;
            // The object's last piece may be short, and its checksum covers just the bytes that
            // exist.
            size_t pieceLength = (size_t)(std::min<uint64_t>(start + kObjectPiece, size) - start);
            if (Crc32c(into + (start - from), pieceLength) != range[p - first])
                return ERR_DB_DAMAGED;
        }
    }
    for (DWORD p : {first, last}) {
        if (covered(p))
            continue;
        uint64_t start = (uint64_t)p * kObjectPiece;
        DWORD pieceLength = (DWORD)std::min<uint64_t>(kObjectPiece, size - start);
        piece.resize(kObjectPiece);
        if (STATUS status = StatusFromSqlite(sqlite3_blob_read(data, piece.data(), (int)pieceLength, (int)start)))
            return status;
        if (Crc32c(piece.data(), pieceLength) != range[p - first])
            return ERR_DB_DAMAGED;
        // The overlap of piece and range. In the example above, piece 0 gives from = 50 and to =
        // 100, so 50 bytes go from position 50 of the piece to the start of the buffer.
        uint64_t from = std::max<uint64_t>(start, offset);
        uint64_t to = std::min<uint64_t>(start + pieceLength, end);
        std::memcpy(out + (from - offset), piece.data() + (from - start), (size_t)(to - from));
        if (last == first)
            break;  // one piece, covered in part: done
    }
    return NOERROR;
}

// Writes the data at once but the new checksums only into memory. Finish must follow the last
// Write, or the stored sums no longer match the data and later reads report damage.
STATUS ObjectBytes::Write(const void* buffer, DWORD length, DWORD offset)
{
    if (failure)
        return failure;
    if ((uint64_t)offset + length > size)
        return ERR_OBJECT_RANGE;
    if (!length)
        return NOERROR;
    // The first Write loads the sums of the whole object, not just of its range, because Finish
    // stores the column in one go.
    if (!loaded) {
        if (STATUS status = Sums(0, ObjectPieces(size)))
            return status;
        sum = range;
        loaded = true;
    }
    DWORD first = offset / kObjectPiece, last = (DWORD)(((uint64_t)offset + length - 1) / kObjectPiece);
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    for (DWORD p = first; p <= last; ++p) {
        uint64_t start = (uint64_t)p * kObjectPiece;
        DWORD pieceLength = (DWORD)std::min<uint64_t>(kObjectPiece, size - start);
        // A piece replaced entirely needs nothing of its old content, so it is neither read nor
        // checked; overwriting a damaged piece whole therefore succeeds.
        if (start >= offset && start + pieceLength <= (uint64_t)offset + length) {
            sum[p] = Crc32c(in + (start - offset), pieceLength);
            continue;
        }
        // Changed in part: the bytes kept must be sound before a new checksum vouches for them.
        piece.resize(kObjectPiece);
        if (STATUS status = StatusFromSqlite(sqlite3_blob_read(data, piece.data(), (int)pieceLength, (int)start)))
            return status;
        if (Crc32c(piece.data(), pieceLength) != sum[p])
            return ERR_DB_DAMAGED;
        // With pieces of 100 bytes, offset 150 and length 100, piece 1 takes the first 50 input
        // bytes at its position 50, and piece 2 takes the other 50 at its start.
        uint64_t from = std::max<uint64_t>(start, offset);
        uint64_t to = std::min<uint64_t>(start + pieceLength, (uint64_t)offset + length);
        std::memcpy(piece.data() + (from - start), in + (from - offset), (size_t)(to - from));
        sum[p] = Crc32c(piece.data(), pieceLength);
    }
    dirty = true;
    // Only the caller's range is written; the merged copy in `piece` served for the checksum
    // alone.
    return StatusFromSqlite(sqlite3_blob_write(data, buffer, (int)length, (int)offset));
}

// Without a preceding Write there is nothing to store and the result is just the state of the
// constructor.
STATUS ObjectBytes::Finish()
{
    if (failure || !dirty)
        return failure;
    std::vector<unsigned char> bytes(4 * sum.size());
    for (size_t i = 0; i < sum.size(); ++i)
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = (unsigned char)(sum[i] >> (8 * b));
    dirty = false;
    return StatusFromSqlite(sqlite3_blob_write(sums, bytes.data(), (int)bytes.size(), 0));
}

// Reads the object from end to end and drops the bytes; the verdict comes from the checksum tests
// in Read.
STATUS CheckObject(Database& db, DWORD id)
{
    ObjectBytes object(db, id, false);
    if (object.status())
        return object.status();
    ObjectStream stream(db.sql, object.Size());
    std::vector<unsigned char> range(std::min<DWORD>(object.Size(), 0x10000));
    // Steps of at most 64 KiB: 150000 bytes are read as 65536, 65536 and 18928. An empty object
    // skips the loop, so the empty buffer is not used.
    for (DWORD offset = 0; offset < object.Size();) {
        DWORD length = std::min<DWORD>(object.Size() - offset, (DWORD)range.size());
        if (STATUS status = object.Read(range.data(), length, offset))
            return status;
        offset += length;
    }
    return NOERROR;
}

// The copy keeps the id `wanted` if that is not 0 and is free in the target; otherwise SQLite
// picks one. `*retid` stays 0 unless the whole copy succeeded. No transaction is opened here, so
// undoing the new row after a failure is up to the caller.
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
        // Step is false both for no row and for an error, hence the look at the status before
        // `keep` is relied on.
        keep = !taken.Bind(1, wanted).Step();
        if (taken.status())
            return taken.status();
    }
    Statement insert(to.sql, "INSERT INTO objects (object_id, class, privileges, sums, data) VALUES (?1, ?2, ?3, ?4, ?5)");
    if (keep)
        insert.Bind(1, wanted);
    else
        insert.BindNull(1);
    // Blob access cannot change a value's length, so the row is created at full size, filled with
    // zeros. The sums must fit those zeros, since Write checks the old bytes of a piece it changes
    // in part.
    std::string sums = ZeroObjectSums(size);
    if (STATUS status =
            insert.Bind(2, get.Int(0)).Bind(3, get.Int(1)).BindBlob(4, sums.data(), sums.size()).BindZeroBlob(5, size).Run())
        return status;
    DWORD copy = (DWORD)to.sql.LastRowId();
    ClaimObject(to, copy);
    // An empty object has no pieces and is complete with the insert.
    if (size) {
        ObjectBytes in(from, id, false), out(to, copy, true);
        if (in.status() || out.status())
            return in.status() ? in.status() : out.status();
        ObjectStream reading(from.sql, size), writing(to.sql, size);
        std::vector<unsigned char> range(std::min<DWORD>(size, 0x10000));
        for (DWORD offset = 0; offset < size;) {
            DWORD length = std::min<DWORD>(size - offset, (DWORD)range.size());
            if (STATUS status = in.Read(range.data(), length, offset))
                return status;
            if (STATUS status = out.Write(range.data(), length, offset))
                return status;
            offset += length;
        }
        // Once, after the last range: the sums gather in memory during the loop and are stored
        // together.
        if (STATUS status = out.Finish())
            return status;
    }
    *retid = copy;
    return NOERROR;
}

// The old content is not carried over: the object holds only zeros afterwards. Data and sums
// change in one UPDATE, so their lengths keep agreeing as ObjectBytes demands.
STATUS ResizeStoredObject(Database& db, DWORD id, DWORD size)
{
    Statement resize(db.sql, "UPDATE objects SET sums = ?2, data = ?3 WHERE object_id = ?1");
    std::string sums = ZeroObjectSums(size);
    if (STATUS status = resize.Bind(1, id).BindBlob(2, sums.data(), sums.size()).BindZeroBlob(3, size).Run())
        return status;
    // An UPDATE that matches no row is no error to SQLite; the count of changed rows tells a
    // missing object apart.
    return db.sql.Changes() ? NOERROR : ERR_OBJECT_NOT_FOUND;
}

}  // namespace ipellum

using namespace ipellum;

// The new object reads as zeros until it is written, with checksums that already match.
STATUS PcDbObjectAlloc(DBHANDLE handle, DWORD size, WORD objclass, WORD privileges, DWORD* retid)
{
    if (!retid)
        return ERR_DB_NULL_ARGUMENT;
    *retid = 0;
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        Statement insert(db.sql, "INSERT INTO objects (class, privileges, sums, data) VALUES (?1, ?2, ?3, ?4)");
        std::string sums = ZeroObjectSums(size);
        if (STATUS status =
                insert.Bind(1, objclass).Bind(2, privileges).BindBlob(3, sums.data(), sums.size()).BindZeroBlob(4, size).Run())
            return status;
        *retid = (DWORD)db.sql.LastRowId();
        ClaimObject(db, *retid);
        return NOERROR;
    });
}

STATUS PcDbObjectFree(DBHANDLE handle, DWORD id)
{
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        // The check and the removal are one transaction, so no reference can come in between.
        Transaction transaction(db.sql);
        if (transaction.status())
            return transaction.status();
        if (STATUS status = MayReachStoredObject(db, id, true))
            return status;
        Statement remove(db.sql, "DELETE FROM objects WHERE object_id = ?1");
        if (STATUS status = remove.Bind(1, id).Run())
            return status;
        if (!db.sql.Changes())
            return ERR_OBJECT_NOT_FOUND;
        if (STATUS status = transaction.Commit())
            return status;
        // Only after the commit: if that fails, the object still exists and its entry has to stay.
        db.madeObjects.erase(id);
        return NOERROR;
    });
}

// On success the caller owns the returned block and has to free it; on any error `*retblock` is
// NULLHANDLE.
STATUS PcDbObjectRead(DBHANDLE handle, DWORD id, DWORD offset, DWORD length, MEMHANDLE* retblock)
{
    if (!retblock)
        return ERR_DB_NULL_ARGUMENT;
    *retblock = NULLHANDLE;
    if (length > MEM_MAXSIZE)
        return ERR_OBJECT_TOO_LARGE;
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        if (STATUS status = MayReachStoredObject(db, id, false))
            return status;
        ObjectBytes object(db, id, false);
        if (object.status())
            return object.status();
        // Read would refuse this range as well; testing it first avoids allocating a block for
        // nothing.
        if ((uint64_t)offset + length > object.Size())
            return ERR_OBJECT_RANGE;
        MEMHANDLE block;
        STATUS status = PcMemAlloc(0, length, &block);
        if (!status) {
            status = object.Read(PcMemLock(block), length, offset);
            PcMemUnlock(block);
            // Freed only after the unlock above, and never handed out when the read failed.
            if (status)
                PcMemFree(block);
            else
                *retblock = block;
        }
        return status;
    });
}

STATUS PcDbObjectWrite(DBHANDLE handle, DWORD id, MEMHANDLE block, DWORD offset, DWORD length)
{
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        if (PcMemSize(block) < length)
            return ERR_OBJECT_RANGE;
        // The bytes and their checksums change together, after the check of the access.
        Transaction transaction(db.sql);
        if (transaction.status())
            return transaction.status();
        if (STATUS status = MayReachStoredObject(db, id, true))
            return status;
        // The inner block ends the life of `object`, so both blob handles are closed before Commit
        // runs.
        STATUS status;
        {
            ObjectBytes object(db, id, true);
            status = object.Write(PcMemLock(block), length, offset);
            PcMemUnlock(block);
            if (!status)
                status = object.Finish();
        }
        // Commit is reached only when the bytes and their checksums have both been written.
        return status ? status : transaction.Commit();
    });
}

STATUS PcDbObjectSize(DBHANDLE handle, DWORD id, WORD objclass, DWORD* retsize, WORD* retclass, WORD* retprivileges)
{
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        if (STATUS status = MayReachStoredObject(db, id, false))
            return status;
        Statement get(db.sql, "SELECT length(data), class, privileges FROM objects WHERE object_id = ?1");
        if (!get.Bind(1, id).Step())
            return get.status() ? get.status() : ERR_OBJECT_NOT_FOUND;
        WORD stored = (WORD)get.Int(1);
        // 0xFFFF asks for any class. Another class is reported as a missing object, before any of
        // the results is filled in.
        if (objclass != 0xFFFF && (stored & kClassMask) != (objclass & kClassMask))
            return ERR_OBJECT_NOT_FOUND;
        if (retsize)
            *retsize = (DWORD)get.Int(0);
        // The class as stored, including the two top bits the comparison left out.
        if (retclass)
            *retclass = stored;
        if (retprivileges)
            *retprivileges = (WORD)get.Int(2);
        return NOERROR;
    });
}
