/*
 * noteread.h: stored notes read into memory: the header and item rows as every read selects and
 * checks them, the batch that gives a note its items in one step, and the loads of a saved note
 * under a new handle.
 */
#ifndef IPELLUM_NOTEREAD_H
#define IPELLUM_NOTEREAD_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "checksum.h"
#include "database.h"
#include "memory.h"
#include "note.h"  // the image's entries, which the batch's rows are
#include "pcident.h"
#include "pcnote.h"

namespace ipellum {

/* The items of a note as they are read from storage, gathered row by row and given to the note in
 * one step: one buffer for every name and value (one block each, sharing it), and one hold of
 * the note table's lock for the block map. Rows are copied as they are added, so a statement may
 * step on at once. */
class ItemBatch {
public:
    void Add(WORD flags, const void* name, size_t namelength, const void* value, size_t length, long long modified);
    /* Appends the items to the note: all of them, or none and a status. */
    PC_NODISCARD STATUS AddTo(NOTEHANDLE handle, Note& note);
    bool HasSealed() const { return sealed; }
    /* Whether a value added is a plain object value. */
    bool HasObjects() const { return objects; }
    /* Copies the rows into the image's entries and bytes (its other members stay); false, and
     * the image left without rows, when their bytes come to more than kStoredImageLimit. */
    PC_NODISCARD bool CopyInto(StoredImage& image) const;
    void Clear();

private:
    // One entry a row, in the form of the image's entries, so that an image is two copies.
    std::vector<StoredImage::Entry> rows;
    // The names and values as read, through pages that the blocks made after the read reuse.
    GrowingBuffer bytes;
    bool sealed = false;
    bool objects = false;
    bool tooLarge = false;
};

/* In line: a read adds every row it reads, and the call cost a fifth of the adding. */
inline void ItemBatch::Add(WORD flags, const void* name, size_t namelength, const void* value, size_t length,
                           long long modified)
{
    if (namelength > MAXITEMNAME || length > MAXVALUELENGTH) {
        tooLarge = true;
        return;
    }
    rows.push_back(StoredImage::Entry{(DWORD)namelength, (DWORD)length, flags, modified});
    const unsigned char* n = static_cast<const unsigned char*>(name);
    const unsigned char* v = static_cast<const unsigned char*>(value);
    if (namelength)
        bytes.Append(n, namelength);
    if (length >= 2) {
        bytes.Append(v, length);
        // The type word alone (IsSealedValue's test, and ObjectOfValue's first), on every row read.
        WORD type = (WORD)(v[0] | v[1] << 8);
        sealed = sealed || type == TYPE_SEALED;
        objects = objects || (type == TYPE_OBJECT && length >= 2 + 6);
    } else if (length) {
        bytes.Append(v, length);
    }
}

/* The header columns of a saved note, as every read of notes into memory selects them, from the
 * notes row `n` (NOTE_ROW_COLUMNS, with its checksum) and its special_notes row `s`
 * (NOTE_HEADER_FROM). */
#define NOTE_HEADER_COLUMNS NOTE_ROW_COLUMNS ", s.note_id IS NOT NULL"
#define NOTE_HEADER_FROM "notes n LEFT JOIN special_notes s ON s.class = n.class AND s.note_id = n.note_id"
constexpr int kNoteHeaderColumns = kNoteRowColumns + 1;
/* Checks the NOTE_HEADER_COLUMNS, column `first` on, and fills the header members of a note from
 * them; `stored` (when given) gets the row as stored (its deleted mark, the sum of its items).
 * ERR_DB_DAMAGED when the row fails its checksum. */
PC_NODISCARD STATUS ReadNoteHeader(DBHANDLE dbhandle, const Statement& row, int first, Note& note, NoteRow* stored = nullptr);

/* One stored item row of a note, checked, as a batch of notes is read before the notes are made. */
struct StoredItemRow {
    WORD flags = 0;
    std::string name;
    long long modified = 0;
    std::vector<unsigned char> value;
};
/* Reads the ITEM_ROW_COLUMNS (column `first` on) of the item at `position` of note `note` and adds
 * its checksum to `itemsSum` (ItemsSumAdd): ERR_DB_DAMAGED when the row is not that position or
 * fails its checksum. With `keyBase` (ItemKey(note, 0)) the first column is the row's key, as
 * ITEM_KEY_COLUMNS have it, rather than its position. */
PC_NODISCARD STATUS ReadItemRow(long long note, long long position, const Statement& row, int first, StoredItemRow* item,
                   uint32_t* itemsSum, long long keyBase = 0);
/* Puts a note read with ReadNoteHeader and its item rows (in position order) under a new handle.
 * With its header row `stored` (read in the same snapshot as the rows), the note keeps the image
 * of that stored version, as an open does, for its first save to compare with. */
PC_NODISCARD STATUS OpenStoredNote(Database& db, std::unique_ptr<Note> note, const StoredItemRow* items, size_t count,
                                   NOTEHANDLE* retnote, const NoteRow* stored = nullptr);

/* Reads a saved note into a new handle; ERR_NOTE_NOT_FOUND when the id names no live note. */
PC_NODISCARD STATUS LoadNote(DBHANDLE dbhandle, Database& db, NOTEID id, NOTEHANDLE* retnote);
/* What PcNoteLookupById answers of the note, and, when it is a live note that opens, the note read
 * in the same snapshot under a new handle in *retnote (NULLHANDLE otherwise: a note too large to
 * be read on the chance that it is opened, or one whose open would fail, which an open reports). */
PC_NODISCARD STATUS LookupAndLoadNote(DBHANDLE dbhandle, Database& db, NOTEID id, ORIGINATORID* retoid, TIMEDATE* retmodified,
                         WORD* retclass, NOTEHANDLE* retnote);

/* The live note id behind an id (the icon note's alias resolved), or 0. */
NOTEID ResolveNoteId(Database& db, NOTEID id);

}  // namespace ipellum

#endif
