/*
 * objects.h: storage objects, byte arrays of a fixed size kept in a database file beside its notes
 * (attachments and the like): read and written by range, checked, copied and resized. Which user
 * may reach one is the notes' judgement (storagehooks.h).
 */
#ifndef IPELLUM_OBJECTS_H
#define IPELLUM_OBJECTS_H

#include <sqlite3.h>

#include <cstdint>
#include <vector>

#include "database.h"
#include "pctypes.h"

namespace ipellum {

/* A storage object's bytes, opened once for any number of ranges (one blob handle keeps SQLite's
 * map of the object's pages; a handle per range would walk them from the start each time). Every
 * read checks the checksums of the pieces it touches (ERR_DB_DAMAGED when one fails); a write
 * keeps the checksums of the pieces it changes, after checking the bytes of a piece it changes
 * only in part. */
class ObjectBytes {
public:
    ObjectBytes(Database& db, DWORD id, bool write);
    ~ObjectBytes();
    ObjectBytes(const ObjectBytes&) = delete;
    ObjectBytes& operator=(const ObjectBytes&) = delete;

    /* ERR_OBJECT_NOT_FOUND when there is no such object. */
    PC_NODISCARD STATUS status() const { return failure; }
    DWORD Size() const { return size; }
    /* ERR_OBJECT_RANGE when the range goes past the end. */
    PC_NODISCARD STATUS Read(void* buffer, DWORD length, DWORD offset);
    /* Writes take effect with Finish, which stores the checksums of every write at once. */
    PC_NODISCARD STATUS Write(const void* buffer, DWORD length, DWORD offset);
    PC_NODISCARD STATUS Finish();

private:
    PC_NODISCARD STATUS Sums(DWORD first, DWORD count);
    sqlite3_blob* data = nullptr;
    sqlite3_blob* sums = nullptr;
    DWORD size = 0;
    STATUS failure = NOERROR;
    // A write through one blob handle makes SQLite's other cursors on the table seek again and
    // forget their map of the overflow pages: the checksums of writes are kept here and stored
    // once, or every range of a large object would walk its pages from the start.
    std::vector<uint32_t> sum;         // the checksums of all pieces once a write loaded them
    bool loaded = false, dirty = false;
    std::vector<uint32_t> range;       // the checksums a read loaded for its range
    std::vector<unsigned char> piece;  // a piece read in full for a range that covers part of it
};

/* Holds a connection's page cache small while a large object streams through it, and gives the
 * cache its size back at the end. Every page of an object read or written whole passes through
 * the cache once and is not wanted again: in the 16 MB the file's notes are kept in, the stream
 * spreads itself over memory the processor's caches miss (and that a fresh connection first has
 * to fault in), where a small cache keeps reusing the same few pages; the notes' pages would be
 * pushed out by the stream either way. An object too small to push much out changes nothing.
 * Scopes nest (an object copied within one file): each gives back the size it found. */
class ObjectStream {
public:
    ObjectStream(Connection& sql, uint64_t size);
    ~ObjectStream();
    ObjectStream(const ObjectStream&) = delete;
    ObjectStream& operator=(const ObjectStream&) = delete;

private:
    sqlite3* db = nullptr;  // null when the cache was left as it was
    long long kept = 0;     // the size found, in SQLite's units (pages, or KiB when negative)
};

/* Checks every piece of a stored object: NOERROR, ERR_DB_DAMAGED, or the failure of the read. */
PC_NODISCARD STATUS CheckObject(Database& db, DWORD id);

/* Copies a storage object of one file into another (objects.cpp), under the id `wanted` when the
 * target has no object of that id (0: any new id); the copy's id. Inside the caller's transaction
 * of the target. */
PC_NODISCARD STATUS CopyStoredObject(Database& from, DWORD id, Database& to, DWORD wanted, DWORD* retid);

/* Gives an existing storage object a new size, every byte zero again (objects.cpp); its id, class
 * and privileges stay. Inside the caller's transaction. */
PC_NODISCARD STATUS ResizeStoredObject(Database& db, DWORD id, DWORD size);

}  // namespace ipellum

#endif
