/*
 * checksum.cpp: CRC-32C, with the processor's instruction where it has one (a few bytes per
 * cycle, so checking every read costs little beside SQLite's own work) and a table elsewhere, and
 * the checksums of stored item rows and object pieces built on it.
 */
#include "checksum.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>

#include "pcdb.h"
#include "pcnote.h"

namespace ipellum {

namespace {

constexpr uint32_t kPolynomial = 0x82F63B78;  // CRC-32C, reflected

constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1) ? kPolynomial : 0);
        table[i] = crc;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kTable = MakeTable();

uint32_t TableCrc(const unsigned char* p, size_t size, uint32_t crc)
{
    while (size--)
        crc = kTable[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)
/* The processor's instruction takes three cycles before its result can go into the next one,
 * but starts one every cycle: a long run is checked as three lanes side by side, each from a
 * register of its own, and the lanes' checksums are joined after. The register after a lane is
 * linear in the register before it, so joining moves the first lane's register past the two
 * lanes behind it (as if they were zero bytes) and the second's past one, by tables. A lane is
 * sized so that two rounds cover a 16 KB object piece but for a few words. */
constexpr size_t kLane = 2728;

/* The register after `bytes` zero bytes, from each single-bit register: by the table, once. */
uint32_t PastZeros(uint32_t crc, size_t bytes)
{
    while (bytes--)
        crc = kTable[crc & 0xFF] ^ (crc >> 8);
    return crc;
}

/* Moving a register past one lane, and past two, a byte of the register at a time. */
struct LaneShift {
    uint32_t one[4][256], two[4][256];
    LaneShift()
    {
        for (int byte = 0; byte < 4; ++byte) {
            uint32_t bitOne[8], bitTwo[8];
            for (int bit = 0; bit < 8; ++bit) {
                bitOne[bit] = PastZeros(1u << (8 * byte + bit), kLane);
                bitTwo[bit] = PastZeros(bitOne[bit], kLane);
            }
            for (int value = 0; value < 256; ++value) {
                uint32_t x = 0, y = 0;
                for (int bit = 0; bit < 8; ++bit)
                    if (value >> bit & 1) {
                        x ^= bitOne[bit];
                        y ^= bitTwo[bit];
                    }
                one[byte][value] = x;
                two[byte][value] = y;
            }
        }
    }
    static uint32_t Apply(const uint32_t (&table)[4][256], uint32_t crc)
    {
        return table[0][crc & 0xFF] ^ table[1][crc >> 8 & 0xFF] ^ table[2][crc >> 16 & 0xFF] ^ table[3][crc >> 24];
    }
};

__attribute__((target("sse4.2"))) uint32_t HardwareCrc(const unsigned char* p, size_t size, uint32_t crc)
{
    uint64_t wide = crc;
    if (size >= 3 * kLane) {
        static const LaneShift shift;
        for (; size >= 3 * kLane; size -= 3 * kLane, p += 3 * kLane) {
            uint64_t second = 0, third = 0;
            for (size_t at = 0; at < kLane; at += 8) {
                uint64_t a, b, c;
                std::memcpy(&a, p + at, 8);
                std::memcpy(&b, p + kLane + at, 8);
                std::memcpy(&c, p + 2 * kLane + at, 8);
                wide = __builtin_ia32_crc32di(wide, a);
                second = __builtin_ia32_crc32di(second, b);
                third = __builtin_ia32_crc32di(third, c);
            }
            wide = LaneShift::Apply(shift.two, (uint32_t)wide) ^ LaneShift::Apply(shift.one, (uint32_t)second) ^
                   (uint32_t)third;
        }
    }
    for (; size >= 8; size -= 8, p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        wide = __builtin_ia32_crc32di(wide, word);
    }
    crc = (uint32_t)wide;
    // The tail (most names and many values are short) in as few steps as its length allows.
    if (size >= 4) {
        uint32_t word;
        std::memcpy(&word, p, 4);
        crc = __builtin_ia32_crc32si(crc, word);
        p += 4;
        size -= 4;
    }
    if (size >= 2) {
        uint16_t half;
        std::memcpy(&half, p, 2);
        crc = __builtin_ia32_crc32hi(crc, half);
        p += 2;
        size -= 2;
    }
    if (size)
        crc = __builtin_ia32_crc32qi(crc, *p);
    return crc;
}
const bool kHardware = __builtin_cpu_supports("sse4.2");

/* The CRC (not yet inverted) of an item row's fixed part: note, position, flags and modified
 * time as eight little-endian bytes each, then the name's length as four. */
__attribute__((target("sse4.2"))) uint32_t FixedItemCrc(long long note, long long position, long long flags,
                                                        long long modified, size_t nameLength)
{
    uint64_t crc = 0xFFFFFFFFu;
    crc = __builtin_ia32_crc32di(crc, (uint64_t)note);
    crc = __builtin_ia32_crc32di(crc, (uint64_t)position);
    crc = __builtin_ia32_crc32di(crc, (uint64_t)flags);
    crc = __builtin_ia32_crc32di(crc, (uint64_t)modified);
    return __builtin_ia32_crc32si((uint32_t)crc, (uint32_t)nameLength);
}

/* A short run (a name, most values) continuing the register `crc`, in line: words, then a tail of
 * at most one each of four, two and one bytes. */
__attribute__((target("sse4.2"), always_inline)) inline uint32_t ShortCrc(const unsigned char* p, size_t size,
                                                                          uint32_t crc)
{
    uint64_t wide = crc;
    // Two words a turn: a value of a line of text is a dozen or two.
    for (; size >= 16; size -= 16, p += 16) {
        uint64_t first, second;
        std::memcpy(&first, p, 8);
        std::memcpy(&second, p + 8, 8);
        wide = __builtin_ia32_crc32di(__builtin_ia32_crc32di(wide, first), second);
    }
    if (size & 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        wide = __builtin_ia32_crc32di(wide, word);
        p += 8;
    }
    crc = (uint32_t)wide;
    if (size & 4) {
        uint32_t word;
        std::memcpy(&word, p, 4);
        crc = __builtin_ia32_crc32si(crc, word);
        p += 4;
    }
    if (size & 2) {
        uint16_t half;
        std::memcpy(&half, p, 2);
        crc = __builtin_ia32_crc32hi(crc, half);
        p += 2;
    }
    if (size & 1)
        crc = __builtin_ia32_crc32qi(crc, *p);
    return crc;
}

/* The whole checksum of an item row in one call: its fixed part as words, the name and a short
 * value in line, a long value through the lanes. */
__attribute__((target("sse4.2"))) uint32_t HardwareItemCrc(long long note, long long position, long long flags,
                                                           long long modified, const unsigned char* name,
                                                           size_t nameLength, const unsigned char* value,
                                                           size_t size)
{
    uint32_t crc = ShortCrc(name, nameLength, FixedItemCrc(note, position, flags, modified, nameLength));
    crc = size < 3 * kLane ? ShortCrc(value, size, crc) : HardwareCrc(value, size, crc);
    return ~crc;
}

/* The checksum of a note header's fifteen columns, each eight little-endian bytes, as words. */
__attribute__((target("sse4.2"))) uint32_t HardwareColumnsCrc(const long long* columns, size_t count)
{
    uint64_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i)
        crc = __builtin_ia32_crc32di(crc, (uint64_t)columns[i]);
    return ~(uint32_t)crc;
}
#endif

void PutLittle(unsigned char* out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = (unsigned char)(value >> (8 * i));
}

}  // namespace

uint32_t Crc32c(const void* data, size_t size, uint32_t crc)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    crc = ~crc;
#if defined(__x86_64__)
    if (kHardware)
        return ~HardwareCrc(p, size, crc);
#endif
    return ~TableCrc(p, size, crc);
}

#if defined(__x86_64__)
namespace {
/* One step of the items sum: the checksum's four little-endian bytes are the word as it lies. */
__attribute__((target("sse4.2"))) uint32_t HardwareWordCrc(uint32_t crc, uint32_t word)
{
    return __builtin_ia32_crc32si(crc, word);
}
}  // namespace
#endif

uint32_t ItemsSumAdd(uint32_t sum, uint32_t itemChecksum)
{
#if defined(__x86_64__)
    // Every item row read adds one: a word in one instruction, not a run of bytes.
    if (kHardware)
        return ~HardwareWordCrc(~sum, itemChecksum);
#endif
    const unsigned char bytes[4] = {(unsigned char)itemChecksum, (unsigned char)(itemChecksum >> 8),
                                    (unsigned char)(itemChecksum >> 16), (unsigned char)(itemChecksum >> 24)};
    return Crc32c(bytes, sizeof bytes, sum);
}

uint32_t ItemChecksumSummed(long long note, long long position, std::string_view name, long long flags,
                            long long modified, const void* value, size_t size, uint32_t* itemsSum)
{
#if defined(__x86_64__)
    // A read's every row: the row and the step of the sum in one call.
    if (kHardware) {
        uint32_t checksum = HardwareItemCrc(note, position, flags, modified,
                                            reinterpret_cast<const unsigned char*>(name.data()), name.size(),
                                            static_cast<const unsigned char*>(value), size);
        *itemsSum = ~HardwareWordCrc(~*itemsSum, checksum);
        return checksum;
    }
#endif
    uint32_t checksum = ItemChecksum(note, position, name, flags, modified, value, size);
    *itemsSum = ItemsSumAdd(*itemsSum, checksum);
    return checksum;
}

uint32_t ItemChecksum(long long note, long long position, std::string_view name, long long flags,
                      long long modified, const void* value, size_t size)
{
#if defined(__x86_64__)
    // The same bytes as below, the fixed ones fed as words (the instruction takes a word's bytes
    // in little-endian order, as they are laid out), and the name and value straight after.
    if (kHardware)
        return HardwareItemCrc(note, position, flags, modified, reinterpret_cast<const unsigned char*>(name.data()),
                               name.size(), static_cast<const unsigned char*>(value), size);
#endif
    unsigned char fixed[36];
    PutLittle(fixed, (uint64_t)note, 8);
    PutLittle(fixed + 8, (uint64_t)position, 8);
    PutLittle(fixed + 16, (uint64_t)flags, 8);
    PutLittle(fixed + 24, (uint64_t)modified, 8);
    PutLittle(fixed + 32, name.size(), 4);
    uint32_t crc = Crc32c(fixed, sizeof fixed);
    crc = Crc32c(name.data(), name.size(), crc);
    return Crc32c(value, size, crc);
}

STATUS CheckItemRow(long long note, const Statement& row, int first)
{
    size_t nameLength = 0, length = 0;
    const char* name = (const char*)row.Blob(first + 1, &nameLength);
    const void* value = row.Blob(first + 5, &length);
    uint32_t sum = ItemChecksum(note, row.Int(first), std::string_view(name ? name : "", nameLength), row.Int(first + 2),
                                row.Int(first + 3), value ? value : "", length);
    return (long long)sum == row.Int(first + 4) ? NOERROR : ERR_DB_DAMAGED;
}

namespace {

constexpr size_t kNoteColumns = 15;  // NoteRow's columns, as NOTE_ROW_COLUMNS has them before the checksum

/* The checksum of a header's columns in order, each as eight little-endian bytes. */
uint32_t ColumnsChecksum(const long long (&columns)[kNoteColumns])
{
#if defined(__x86_64__)
    // Every header read and written: the columns as they lie, a word an instruction.
    if (kHardware)
        return HardwareColumnsCrc(columns, kNoteColumns);
#endif
    unsigned char fixed[8 * kNoteColumns];
    for (size_t i = 0; i < kNoteColumns; ++i)
        PutLittle(fixed + 8 * i, (uint64_t)columns[i], 8);
    return Crc32c(fixed, sizeof fixed);
}

}  // namespace

uint32_t NoteChecksum(const NoteRow& row)
{
    const long long columns[kNoteColumns] = {row.id,        row.unidFile,   row.unidNote, row.sequence, row.sequenceTime,
                                             row.noteClass, row.privileges, row.flags,    row.added,    row.modified,
                                             row.accessed,  row.parent,     row.changed,  row.deleted,  row.itemsSum};
    return ColumnsChecksum(columns);
}

STATUS CheckNoteRow(const Statement& row, int first, NoteRow* out)
{
    // The columns are checked as they lie in order, and given out whatever the verdict (a file
    // before the checksums reads its rows so).
    long long c[kNoteColumns];
    for (size_t i = 0; i < kNoteColumns; ++i)
        c[i] = row.Int(first + (int)i);
    if (out) {
        NoteRow& n = *out;
        n.id = c[0], n.unidFile = c[1], n.unidNote = c[2], n.sequence = c[3], n.sequenceTime = c[4];
        n.noteClass = c[5], n.privileges = c[6], n.flags = c[7], n.added = c[8], n.modified = c[9];
        n.accessed = c[10], n.parent = c[11], n.changed = c[12], n.deleted = c[13], n.itemsSum = c[14];
    }
    return (long long)ColumnsChecksum(c) == row.Int(first + (int)kNoteColumns) ? NOERROR : ERR_DB_DAMAGED;
}

namespace {

/* Moves note `id`'s changed-stamp key from stamp `from` to `to`, in the transaction that writes
 * the stamp into its row: the old key goes and the new one comes, each by its whole key (an update
 * of the key's own columns costs SQLite a pass over a temporary table of the rows it moves). A key
 * not found where the row said (a file damaged before) is simply made anew, so that a rewrite of
 * the note puts it back among the changes. */
STATUS MoveChangedKey(Connection& sql, long long id, long long from, long long to)
{
    sql.StampWritten(to);
    if (from == to)
        return NOERROR;
    Statement gone(sql, HotStatement::ChangedKeyGone,
                   "DELETE FROM note_keys WHERE at = ?2 AND kind = 1 AND part = ?1 AND rest = 0");
    if (STATUS status = gone.Bind(1, id).Bind(2, from).Run())
        return status;
    Statement make(sql, HotStatement::ChangedKeyMade,
                   "INSERT OR IGNORE INTO note_keys (at, kind, part, rest, note_id) VALUES (?2, 1, ?1, 0, ?1)");
    return make.Bind(1, id).Bind(2, to).Run();
}

}  // namespace

STATUS WriteNoteRow(Connection& sql, const NoteRow& row, bool fresh, bool keys)
{
    // A stored row is updated in place, so that its universal-id key stays where it is. Its
    // changed key moves first, while the row still holds the stamp it is found by.
    if (!fresh && keys) {
        Statement gone(sql, "DELETE FROM note_keys WHERE at = (SELECT changed FROM notes WHERE note_id = ?1) "
                            "AND kind = 1 AND part = ?1 AND rest = 0");
        if (STATUS status = gone.Bind(1, row.id).Run())
            return status;
        Statement make(sql, "INSERT OR IGNORE INTO note_keys (at, kind, part, rest, note_id) "
                            "SELECT ?2, 1, ?1, 0, ?1 FROM notes WHERE note_id = ?1");
        if (STATUS status = make.Bind(1, row.id).Bind(2, row.changed).Run())
            return status;
    }
    // A new note's row (every new note's, all numbers) is a hot statement.
    static const char* const kInsert = "INSERT INTO notes (note_id, unid_file, unid_note, sequence, sequence_time, "
                                       "class, privileges, flags, added, modified, accessed, parent_id, changed, "
                                       "deleted, items_sum, checksum) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                                       "?10, ?11, ?12, ?13, ?14, ?15, ?16)";
    // Most new notes are plain: no privileges, flags or parent, live, and added, modified and
    // changed at the save's stamp. Their row binds six numbers fewer (a bound number costs SQLite
    // more than a constant or a parameter used again).
    static const char* const kInsertPlain = "INSERT INTO notes (note_id, unid_file, unid_note, sequence, "
                                            "sequence_time, class, privileges, flags, added, modified, accessed, "
                                            "parent_id, changed, deleted, items_sum, checksum) VALUES (?1, ?2, ?3, "
                                            "?4, ?5, ?6, 0, 0, ?13, ?13, ?11, 0, ?13, 0, ?15, ?16)";
    bool plain = fresh && !row.privileges && !row.flags && !row.parent && !row.deleted && row.added == row.changed &&
                 row.modified == row.changed;
    Statement put = plain   ? Statement(sql, HotStatement::NoteInsertPlain, kInsertPlain)
                    : fresh ? Statement(sql, HotStatement::NoteInsert, kInsert)
                            : Statement(sql, "UPDATE notes SET unid_file = ?2, unid_note = ?3, sequence = ?4, "
                                             "sequence_time = ?5, class = ?6, privileges = ?7, flags = ?8, added = ?9, "
                                             "modified = ?10, accessed = ?11, parent_id = ?12, changed = ?13, "
                                             "deleted = ?14, items_sum = ?15, checksum = ?16 WHERE note_id = ?1");
    put.Bind(1, row.id).Bind(2, row.unidFile).Bind(3, row.unidNote).Bind(4, row.sequence).Bind(5, row.sequenceTime)
        .Bind(6, row.noteClass).Bind(11, row.accessed).Bind(13, row.changed).Bind(15, row.itemsSum)
        .Bind(16, NoteChecksum(row));
    if (!plain)
        put.Bind(7, row.privileges).Bind(8, row.flags).Bind(9, row.added).Bind(10, row.modified)
            .Bind(12, row.parent).Bind(14, row.deleted);
    if (STATUS status = put.Run())
        return status;
    sql.StampWritten(row.changed);
    return NOERROR;
}

STATUS WriteNoteRowOver(Connection& sql, const NoteRow& row, const NoteRow& stored, bool guarded)
{
    if (row.id != stored.id || row.unidFile != stored.unidFile || row.unidNote != stored.unidNote ||
        row.added != stored.added) {
        if (!guarded)
            return WriteNoteRow(sql, row, false);
        Statement put(sql, "UPDATE notes SET unid_file = ?2, unid_note = ?3, sequence = ?4, sequence_time = ?5, "
                           "class = ?6, privileges = ?7, flags = ?8, added = ?9, modified = ?10, accessed = ?11, "
                           "parent_id = ?12, changed = ?13, deleted = ?14, items_sum = ?15, checksum = ?16 "
                           "WHERE note_id = ?1 AND changed = ?17 AND deleted = 0");
        put.Bind(1, row.id).Bind(2, row.unidFile).Bind(3, row.unidNote).Bind(4, row.sequence)
            .Bind(5, row.sequenceTime).Bind(6, row.noteClass).Bind(7, row.privileges).Bind(8, row.flags)
            .Bind(9, row.added).Bind(10, row.modified).Bind(11, row.accessed).Bind(12, row.parent)
            .Bind(13, row.changed).Bind(14, row.deleted).Bind(15, row.itemsSum).Bind(16, NoteChecksum(row))
            .Bind(17, stored.changed);
        if (STATUS status = put.Run())
            return status;
        if (sql.Changes() != 1)
            return ERR_NOTE_CONFLICT;
        return MoveChangedKey(sql, row.id, stored.changed, row.changed);
    }
    // The columns a new version changes, and not the universal id: its key stays as it is, and
    // the trigger that keeps it is not even looked at. Guarded, the row must still be the live
    // one of the stamp read: the conflict check and the write are one statement. Either way the
    // row held `stored.changed` until now, which is where its changed key is. A save that keeps
    // the class, privileges, flags, access time, parent and live mark (nearly every one) sets
    // only its stamps, sequence and sums: each column set costs SQLite a value to bind and move.
    const bool kept = row.noteClass == stored.noteClass && row.privileges == stored.privileges &&
                      row.flags == stored.flags && row.accessed == stored.accessed && row.parent == stored.parent &&
                      row.deleted == stored.deleted;
    static const char* const kForms[2][2] = {
        {"UPDATE notes SET sequence = ?4, sequence_time = ?5, class = ?6, privileges = ?7, flags = ?8, "
         "modified = ?10, accessed = ?11, parent_id = ?12, changed = ?13, deleted = ?14, items_sum = ?15, "
         "checksum = ?16 WHERE note_id = ?1",
         "UPDATE notes SET sequence = ?4, sequence_time = ?5, class = ?6, privileges = ?7, flags = ?8, "
         "modified = ?10, accessed = ?11, parent_id = ?12, changed = ?13, deleted = ?14, items_sum = ?15, "
         "checksum = ?16 WHERE note_id = ?1 AND changed = ?17 AND deleted = 0"},
        {"UPDATE notes SET sequence = ?4, sequence_time = ?5, modified = ?10, changed = ?13, items_sum = ?15, "
         "checksum = ?16 WHERE note_id = ?1",
         "UPDATE notes SET sequence = ?4, sequence_time = ?5, modified = ?10, changed = ?13, items_sum = ?15, "
         "checksum = ?16 WHERE note_id = ?1 AND changed = ?17 AND deleted = 0"}};
    // The forms of a save that keeps those columns are hot: every one of their parameters is bound.
    Statement put = kept ? Statement(sql, guarded ? HotStatement::NoteStampsGuarded : HotStatement::NoteStamps,
                                     kForms[kept][guarded])
                         : Statement(sql, kForms[kept][guarded]);
    put.Bind(1, row.id).Bind(4, row.sequence).Bind(5, row.sequenceTime).Bind(10, row.modified)
        .Bind(13, row.changed).Bind(15, row.itemsSum).Bind(16, NoteChecksum(row));
    if (!kept)
        put.Bind(6, row.noteClass).Bind(7, row.privileges).Bind(8, row.flags).Bind(11, row.accessed)
            .Bind(12, row.parent).Bind(14, row.deleted);
    if (guarded)
        put.Bind(17, stored.changed);
    if (STATUS status = put.Run())
        return status;
    if (guarded && sql.Changes() != 1)
        return ERR_NOTE_CONFLICT;
    return MoveChangedKey(sql, row.id, stored.changed, row.changed);
}

std::string ZeroObjectSums(uint64_t size)
{
    static const std::string& zeros = *new std::string(kObjectPiece, '\0');  // never destroyed
    static const uint32_t whole = Crc32c(zeros.data(), zeros.size());
    uint32_t pieces = ObjectPieces(size);
    std::string sums(4 * (size_t)pieces, '\0');
    for (uint32_t i = 0; i < pieces; ++i) {
        uint64_t length = std::min<uint64_t>(kObjectPiece, size - (uint64_t)i * kObjectPiece);
        uint32_t crc = length == kObjectPiece ? whole : Crc32c(zeros.data(), (size_t)length);
        PutLittle(reinterpret_cast<unsigned char*>(sums.data()) + 4 * i, crc, 4);
    }
    return sums;
}

namespace {

void ItemChecksumFunction(sqlite3_context* context, int, sqlite3_value** values)
{
    const char* name = (const char*)sqlite3_value_text(values[2]);
    size_t nameLength = (size_t)sqlite3_value_bytes(values[2]);
    const void* value = sqlite3_value_blob(values[5]);
    size_t valueLength = (size_t)sqlite3_value_bytes(values[5]);
    sqlite3_result_int64(context, ItemChecksum(sqlite3_value_int64(values[0]), sqlite3_value_int64(values[1]),
                                               std::string_view(name ? name : "", nameLength),
                                               sqlite3_value_int64(values[3]), sqlite3_value_int64(values[4]),
                                               value ? value : "", valueLength));
}

void ObjectSumsFunction(sqlite3_context* context, int, sqlite3_value** values)
{
    const unsigned char* data = (const unsigned char*)sqlite3_value_blob(values[0]);
    uint64_t size = (uint64_t)sqlite3_value_bytes(values[0]);
    std::string sums(4 * (size_t)ObjectPieces(size), '\0');
    for (uint64_t offset = 0, i = 0; offset < size; offset += kObjectPiece, ++i) {
        size_t length = (size_t)std::min<uint64_t>(kObjectPiece, size - offset);
        PutLittle(reinterpret_cast<unsigned char*>(sums.data()) + 4 * i, Crc32c(data + offset, length), 4);
    }
    sqlite3_result_blob64(context, sums.data(), sums.size(), SQLITE_TRANSIENT);
}

}  // namespace

int RegisterChecksumFunctions(sqlite3* db)
{
    int code = sqlite3_create_function_v2(db, "item_checksum", 6, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                          ItemChecksumFunction, nullptr, nullptr, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_create_function_v2(db, "object_sums", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                          ObjectSumsFunction, nullptr, nullptr, nullptr);
    return code;
}

}  // namespace ipellum
