/*
 * checksum.h: the checksums that let a read tell damaged bytes from stored ones. Every stored note
 * header, every item row and every piece of a storage object carries a CRC-32C computed here; a
 * mismatch on a read is ERR_DB_DAMAGED, never different data.
 */
#ifndef IPELLUM_CHECKSUM_H
#define IPELLUM_CHECKSUM_H

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pctypes.h"
#include "sqlite.h"

namespace ipellum {

/* CRC-32C (Castagnoli), continuing from `crc` (0 to start). */
uint32_t Crc32c(const void* data, size_t size, uint32_t crc = 0);

/* The checksum of one stored item row: its key (note id, position), name, flags, modified time and
 * value, so that bytes moved to another row are caught as surely as changed ones. */
uint32_t ItemChecksum(long long note, long long position, std::string_view name, long long flags,
                      long long modified, const void* value, size_t size);

/* ItemChecksum, with ItemsSumAdd of it to *itemsSum in the same call, for a reader that checks
 * and sums every row it takes (the sum is of no use once a row fails its checksum). */
uint32_t ItemChecksumSummed(long long note, long long position, std::string_view name, long long flags,
                            long long modified, const void* value, size_t size, uint32_t* itemsSum);

/* The columns every read of stored item rows selects, in this order, so that each row read can be
 * checked (spliced into the engine's own SQL literals). */
#define ITEM_ROW_COLUMNS "position, name, flags, modified, checksum, value"
/* The same with the row's key (ItemKey) in place of its position. */
#define ITEM_KEY_COLUMNS "item_id, name, flags, modified, checksum, value"
/* The item rows of one note, a range of the items table's key (note id << 32 | position), for a
 * WHERE or ON clause: `note` is the SQL term of the note id (a parameter or a column), and the
 * rows come in position order by item_id. */
#define ITEMS_OF_NOTE(note) "item_id BETWEEN (" note ") * 4294967296 AND (" note ") * 4294967296 + 4294967295"
#define ITEMS_OF_NOTES(from, to) "item_id BETWEEN (" from ") * 4294967296 AND (" to ") * 4294967296 + 4294967295"
/* The key of the item row at `position` of note `note`. */
inline long long ItemKey(long long note, long long position)
{
    return note * 4294967296LL + position;
}
/* NOERROR when the row's ITEM_ROW_COLUMNS, from column `first` on, match their checksum (the item
 * of `note`); ERR_DB_DAMAGED when they do not. */
PC_NODISCARD STATUS CheckItemRow(long long note, const Statement& row, int first);

/* The sum a note header keeps of its item rows: the CRC-32C of their checksums in position order
 * (0 for a note without items), so that a read of the items can tell that none went missing. Each
 * row is added with ItemsSumAdd, starting from 0. */
uint32_t ItemsSumAdd(uint32_t sum, uint32_t itemChecksum);

/* One stored note header row, every column of it but its checksum. */
struct NoteRow {
    long long id = 0;
    long long unidFile = 0, unidNote = 0;
    long long sequence = 0, sequenceTime = 0;
    long long noteClass = 0, privileges = 0, flags = 0;
    long long added = 0, modified = 0, accessed = 0, parent = 0, changed = 0;
    long long deleted = 0;
    long long itemsSum = 0;
};

/* The checksum of a note header row: every column that says what the note is, its key included. */
uint32_t NoteChecksum(const NoteRow& row);

/* The columns every read of stored note headers selects, in this order, from the notes row `n`, so
 * that each row read can be checked (spliced into the engine's own SQL literals). */
#define NOTE_ROW_COLUMNS                                                                                       \
    "n.note_id, n.unid_file, n.unid_note, n.sequence, n.sequence_time, n.class, n.privileges, n.flags, n.added, " \
    "n.modified, n.accessed, n.parent_id, n.changed, n.deleted, n.items_sum, n.checksum"
constexpr int kNoteRowColumns = 16;
/* The hundredths of the creation time a universal id's note part (packed, an SQL term) gives,
 * the time that leads its key in `note_keys`, on the scale of the changed stamps. Part of the
 * stored layout: the file's triggers hold it as written. */
#define UNID_TIME(note) "(((" note ") >> 32) & 16777215) * 8640000 + ((" note ") & 4294967295)"
/* The notes rows `n` changed after `stamp` (an SQL term), for a FROM clause: led by the changed
 * keys of `note_keys` in stamp order, each joined to its row. A note has one such key, moved by
 * the writer of its stamp, so a row comes once; a stamp changed behind the engine's back leaves
 * the key where it was and the row failing its checksum, which the reader reports. */
#define NOTES_CHANGED_AFTER(stamp) \
    "note_keys k CROSS JOIN notes n ON n.note_id = k.note_id WHERE k.at > " stamp " AND k.kind = 1"
/* The notes row `n` of universal id (?1 = random part, ?2 = note part), for a FROM clause. */
#define NOTE_OF_UNID                                                                                    \
    "note_keys k CROSS JOIN notes n ON n.note_id = k.note_id WHERE k.at = " UNID_TIME("?2") " AND k.kind = 0" \
    " AND k.part = ?1 AND k.rest = ?2 AND n.unid_file = ?1 AND n.unid_note = ?2"
/* Reads the NOTE_ROW_COLUMNS from column `first` on into `out` (when given): NOERROR when they
 * match their checksum, ERR_DB_DAMAGED when they do not. */
PC_NODISCARD STATUS CheckNoteRow(const Statement& row, int first, NoteRow* out = nullptr);
/* Writes the whole header row (every column, its checksum computed here): a new row when `fresh`,
 * else over the stored one of that note id, moving its changed-stamp key with it (unless not
 * `keys`: a file of a layout before the key table). */
PC_NODISCARD STATUS WriteNoteRow(Connection& sql, const NoteRow& row, bool fresh, bool keys = true);
/* The same over the stored row `stored` (read and checked in this transaction), writing only the
 * columns a new version may change when its key and universal id stay. `guarded`: `stored` is the
 * row as a handle read it earlier, and the update writes only a live row still of its changed
 * stamp, else writes nothing and gives ERR_NOTE_CONFLICT. */
PC_NODISCARD STATUS WriteNoteRowOver(Connection& sql, const NoteRow& row, const NoteRow& stored, bool guarded = false);

/* Storage objects are checksummed in pieces of this many bytes (the last one may be shorter): a
 * read of a range checks only the pieces it touches, and a write recomputes only those. The
 * object's `sums` column holds one little-endian 32-bit CRC-32C per piece. */
constexpr uint32_t kObjectPiece = 0x4000;
inline uint32_t ObjectPieces(uint64_t size)
{
    return (uint32_t)((size + kObjectPiece - 1) / kObjectPiece);
}
/* The `sums` column of an object of `size` bytes that are all zero (a new object). */
std::string ZeroObjectSums(uint64_t size);

/* Registers item_checksum(note, position, name, flags, modified, value) and object_sums(data) on a
 * connection, for the migration that gives older files their checksums and for copies. */
int RegisterChecksumFunctions(sqlite3* db);

}  // namespace ipellum

#endif
