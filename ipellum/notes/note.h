/*
 * note.h: open notes as the engine holds them. A note's items keep their values in memory blocks
 * of the PcMemAlloc handle space; each item also has a small block of its own whose handle is the
 * item's BLOCKID, so that an item block alone leads back to its note.
 */
#ifndef IPELLUM_NOTE_H
#define IPELLUM_NOTE_H

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "checksum.h"
#include "database.h"
#include "memory.h"
#include "objects.h"
#include "pcnote.h"

namespace ipellum {

struct Item {
    MEMHANDLE block = NULLHANDLE;  // the item's BLOCKID (holds its name)
    MEMHANDLE value = NULLHANDLE;  // the value: type word first
    WORD valueOffset = 0;
    DWORD valueLength = 0;
    WORD flags = 0;
    std::string name;
    long long modified = 0;        // ticks
    bool pooled = false;           // made in its note's ItemPool, which gives its memory back
};

/* An item lives on the heap, or in the pool of the note it was read into. */
struct ItemDelete {
    void operator()(Item* item) const noexcept
    {
        if (item->pooled)
            item->~Item();
        else
            delete item;
    }
};
using ItemPtr = std::unique_ptr<Item, ItemDelete>;

/* The memory of the items a note was read with, taken in one piece and given back with the note
 * (each item itself ends when it leaves the note). */
struct ItemPool {
    Item* items = nullptr;
    size_t count = 0;
    ItemPool() = default;
    ItemPool(const ItemPool&) = delete;
    ItemPool& operator=(const ItemPool&) = delete;
    ~ItemPool()
    {
        if (items)
            std::allocator<Item>().deallocate(items, count);
    }
};

/* The memory of a stored image. The buffer an image gives back is kept (one, of up to
 * kSpareImageBytes) for the next image taken, by any thread: notes opened and closed one after
 * another (a walk, a read of every note) then allocate none. */
class ImageBytes {
public:
    ImageBytes() = default;
    ImageBytes(ImageBytes&& other) noexcept : data(other.data) { other.data = nullptr; }
    ImageBytes& operator=(ImageBytes&& other) noexcept
    {
        if (this != &other) {
            Release();
            data = other.data;
            other.data = nullptr;
        }
        return *this;
    }
    ImageBytes(const ImageBytes&) = delete;
    ImageBytes& operator=(const ImageBytes&) = delete;
    ~ImageBytes() { Release(); }
    /* Room for `size` bytes, what it held before gone. */
    unsigned char* Take(size_t size);
    void Release();
    unsigned char* get() const { return data; }

private:
    unsigned char* data = nullptr;  // past a header that holds the room it has
};
constexpr size_t kSpareImageBytes = 16 * 1024;

/* The stored version a handle was read as: its header row and its item rows (names, flags, times
 * and values) as the open read them, so that the save that replaces it compares the items with
 * these and tells a conflict by the header's stamp in its own update, instead of reading the note
 * again. Held for notes of up to kStoredImageLimit bytes of names and values, from the open to the
 * first save; a save trusts it only while it is of the handle's database, id and stamp. */
struct StoredImage {
    struct Entry {
        DWORD nameLength;
        DWORD valueLength;
        WORD flags;
        long long modified;
    };
    bool held = false;
    DBHANDLE db = NULLHANDLE;
    NoteRow row;
    bool special = true;      // may be one of the special notes
    bool referencing = true;  // may reference storage objects (holds an object or sealed value)
    size_t count = 0;
    // `count` entries, then each item's name and value in order.
    ImageBytes data;
    const Entry* Entries() const { return reinterpret_cast<const Entry*>(data.get()); }
    const unsigned char* Bytes() const { return data.get() + count * sizeof(Entry); }
    void Drop()
    {
        held = false;
        data.Release();
        count = 0;
    }
};
constexpr size_t kStoredImageLimit = 64 * 1024;

struct Note {
    DBHANDLE db = NULLHANDLE;
    // The lock of db's file, kept with the note (set with db) so that finding it costs no look-up
    // in the database table; it outlives a close of db, which leaves the note under the same lock.
    std::shared_ptr<FileLock> fileLock;
    NOTEID id = 0;
    ORIGINATORID oid{};
    // The universal id is still the new one PcNoteCreate drew, which nothing has seen (not read
    // out, copied, set or saved): no stored note can carry it, so the first save looks for none.
    bool unidUnseen = false;
    WORD noteClass = NOTE_CLASS_DOCUMENT;
    WORD privileges = 0;
    WORD flags = 0;
    long long added = 0, modified = 0, accessed = 0;  // ticks; 0 for never
    NOTEID parent = 0;
    // The stored version this handle was read from or last saved as: the note's id and the stamp
    // of the file's last change of it. An update of that note fails with ERR_NOTE_CONFLICT when
    // the stored note has changed since (another handle or process saved it), unless forced.
    NOTEID baseId = 0;
    long long baseChanged = 0;
    StoredImage image;  // that stored version as read, while it is held
    // The version of the file a read from it started from (PcNoteLookupOpen): while the file is
    // still at that version, the note is the stored one as it is now.
    FileVersion readVersion{};
    bool versioned = false;
    ItemPool itemPool;  // before items, so that it outlives them
    std::vector<ItemPtr> items;
    // Where the last item found by its block lies: items are mostly asked for in their order (a
    // walk, the rewrite of a field's pieces), so the next one is looked for there first.
    size_t itemHint = 0;
    // The items' value blocks as of the handle's item change stamp `valuesStamp`, for the
    // adoption check of a note of many items (a rich-text field saved in thousands of pieces):
    // kept up by the adoptions themselves, made again after any other change of the items.
    std::unique_ptr<std::unordered_set<MEMHANDLE>> values;
    unsigned long long valuesStamp = 0;
    IDTABLEHANDLE responses = NULLHANDLE;  // made when asked for, freed with the note
    std::string sealKey;  // the note key while sealed items are held opened: an update seals them again
    // Storage objects of the note's file that may have to go when the note is closed unsaved or
    // saved without them: the objects made for it since its last save (attachments, copies) and
    // those a save of another handle dropped while this one still named them.
    std::set<DWORD> objects;
    // The objects named by sealed values, which the engine cannot read: the id the value names
    // and the object in this file (another one when the note came from another file).
    std::map<DWORD, DWORD> sealedObjects;
};

/* The open-note table's own lock, which also guards the map of item blocks and which database a
 * note belongs to: held only to find, add or remove an entry. Taken before the database table's
 * lock when both are needed. Never taken twice by one thread (a plain mutex, cheaper than a
 * recursive one on the hundred or so calls a read of one note makes). */
std::mutex& NotesMutex();
using TableLock = std::lock_guard<std::mutex>;

/* An open note is read and changed under the lock of its database's file (notes whose database
 * handle was closed share one lock of their own); a pointer from FindNote is good while it is
 * held. LockNotes also takes the file of a second note, LockNoteAndDatabase that of a database,
 * for calls that bring something from one file into another. No lock for an unknown note. */
StorageLock LockNote(NOTEHANDLE handle);
/* The same, with the open note found under the lock (null for an unknown note), so that a call
 * on a note looks it up once. */
StorageLock LockNote(NOTEHANDLE handle, Note** found);
StorageLock LockNotes(NOTEHANDLE handle, NOTEHANDLE other);
StorageLock LockNoteAndDatabase(NOTEHANDLE handle, DBHANDLE db);
/* The lock of the note that owns an item block. */
StorageLock LockItemBlock(MEMHANDLE block);
/* Makes an open note one of another database handle (under the note table's lock, which the
 * searches of other files for open notes read it under). */
void SetNoteDatabase(Note& note, DBHANDLE db);

Note* FindNote(NOTEHANDLE handle);

/* The lock of an open note's file for one call on that note (LockOpenNote). Nearly every call finds
 * the lock free: then it is held by address, with no count of references taken and given back,
 * since the note keeps its lock alive while the call runs (only a holder of the file's lock
 * closes a note or moves it to another file, and a call that does so to its own note holds the
 * lock through a StorageLock of its own). A lock that was waited for is held as a StorageLock. */
class NoteLock {
public:
    NoteLock() = default;
    NoteLock(NoteLock&& other) noexcept : held(other.held), waited(std::move(other.waited)) { other.held = nullptr; }
    NoteLock& operator=(NoteLock&&) = delete;
    NoteLock(const NoteLock&) = delete;
    NoteLock& operator=(const NoteLock&) = delete;
    ~NoteLock()
    {
        if (held)
            held->mutex.unlock();
    }

private:
    friend NoteLock LockOpenNote(NOTEHANDLE handle, Note** found);
    FileLock* held = nullptr;
    StorageLock waited;
};
/* LockNote for a call on one note, found under the lock (null for an unknown note). */
NoteLock LockOpenNote(NOTEHANDLE handle, Note** found);

/* Runs `use` on the open note of a handle under its file's lock; ERR_NOTE_INVALID_HANDLE for
 * none. `use` closes its own note or moves it to another file only under a StorageLock of that
 * file taken before (see NoteLock). */
template <class Use>
PC_NODISCARD STATUS WithNote(NOTEHANDLE handle, Use use)
{
    Note* note = nullptr;
    NoteLock lock = LockOpenNote(handle, &note);
    if (!note)
        return ERR_NOTE_INVALID_HANDLE;
    return use(*note);
}
/* The item whose block this is, and its note's handle; null for an unknown block. */
Item* FindItem(MEMHANDLE block, NOTEHANDLE* retnote = nullptr);

/* Frees a storage object unless a note stored in the file references it or an open note of the
 * file names it (attach.cpp's detach; updates free what they drop as they commit). */
PC_NODISCARD STATUS ReleaseObject(Database& db, DWORD id);
/* Whether the handle's user may reach the storage object: read it (and its size) or, when
 * `change`, write or free it. Read: a note that references it may be read by the user (a design
 * note by anyone, a document as its open judges it); write and free: such a note may also be
 * changed by the user (a document as its save judges it, a design note as its class and script
 * code require). An object no note references yet is reached only by the handle that made it
 * (ClaimObject), and changed only by a user who may write some note. Refused as the note would be:
 * ERR_OBJECT_NOT_FOUND where the user may read documents but none that references the object (so
 * an object of a document hidden by reader items, or of another handle's note in the making, is as
 * absent), ERR_ACL_CANNOT_READ below reader, and for a note read but not to be changed the refusal
 * its change gets (ERR_ACL_CANNOT_CHANGE, or a design note's refusal). NOERROR at once for a
 * handle whose access is not enforced. */
PC_NODISCARD STATUS MayReachObject(Database& db, DWORD id, bool change);

/* The storage object a value names when it is a plain object value (type word, then the object
 * descriptor: WORD object type, DWORD object id). */
PC_NODISCARD bool ObjectOfValue(const unsigned char* value, size_t length, DWORD* id);
bool IsSealedValue(const unsigned char* value, size_t length);

/* Brings into `to` the objects a note read from `from` names, under ids of `to`: plain object
 * values are rewritten to name the copies; a sealed value keeps the id it names, which maps to the
 * copy. The copies join the note's objects, so closing it unsaved frees them again. Inside the
 * caller's transaction of `to`. */
PC_NODISCARD STATUS CarryObjects(Database& from, Database& to, Note& note);

/* Adds an item over a value block the note takes over. */
PC_NODISCARD STATUS AddItem(NOTEHANDLE handle, Note& note, WORD flags, const char* name, WORD namelength, MEMHANDLE value,
               WORD offset, DWORD length, BLOCKID* retitem);
/* Copies bytes into a new value block and adds the item. */
PC_NODISCARD STATUS AddItemCopy(NOTEHANDLE handle, Note& note, WORD flags, const std::string& name, const void* value,
                   DWORD length, BLOCKID* retitem);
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

/* Frees the item's blocks; ERR_MEM_LOCKED leaves everything as it was, unless closing, when the
 * item goes all the same and a block its holder still has locked is left to that holder. */
PC_NODISCARD STATUS RemoveItem(Note& note, size_t index, bool closing = false);
/* The items of these blocks, in one pass: none goes when one is no item of the note, is named
 * twice (ERR_ITEM_INVALID_BLOCK) or is locked (ERR_MEM_LOCKED). */
PC_NODISCARD STATUS RemoveItems(Note& note, const BLOCKID* blocks, DWORD count);
/* Every item's blocks, as a note is closed (RemoveItem with closing for each). */
void RemoveAllItems(Note& note);
/* RemoveAllItems's first half, under the note table's lock the caller holds: the block map forgets
 * every item of the note, and the handles of their blocks (value, then item block, of each) go to
 * `blocks` (room for two per item), for FreeBlocks once the lock is released. */
void ForgetItemBlocks(const Note& note, MEMHANDLE* blocks);
/* The value's bytes while it is locked by the caller of this helper (null for an empty value). */
const unsigned char* LockValue(const Item& item);
void UnlockValue(const Item& item);

/* The text entries of a TEXT or TEXT_LIST value: (pointer, length) pairs into the value; none for
 * other types. */
std::vector<std::pair<const char*, WORD>> TextEntries(const unsigned char* value, DWORD length);

/* The sealed form to store of an opened sealed item (replace set), when the note holds its key: the
 * identity area seals, through the sealer it registers as the library loads (notehooks.h).
 * ERR_ID_CRYPTO when sealing fails or no sealer is there, so nothing is stored in the clear. */
PC_NODISCARD STATUS SealForStore(const Note& note, const Item& item, const unsigned char* value, std::string& sealed,
                    bool& replace);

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
 * fails its checksum. */
PC_NODISCARD STATUS ReadItemRow(long long note, long long position, const Statement& row, int first, StoredItemRow* item,
                   uint32_t* itemsSum);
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
/* Whether the handle's user may delete the stored note of that id and stored class: a document it
 * may read (ERR_NOTE_NOT_FOUND otherwise) as an editor or an author its author items name, unless
 * the entry forbids deleting (ERR_ACL_CANNOT_DELETE); design as its change. NOERROR when the list
 * is not enforced. */
PC_NODISCARD STATUS MayDeleteStored(Database& db, NOTEID id, WORD storedclass);
/* Makes the note of that universal id a deletion stub in db, at the given version (creating the
 * stub when db has no such note), as replication brings a deletion across: a live note there is
 * deleted only where MayDeleteStored allows. */
PC_NODISCARD STATUS ApplyDeletion(Database& db, const ORIGINATORID& oid, WORD noteclass, long long modified);

/* The live note id behind an id (the icon note's alias resolved), or 0. */
NOTEID ResolveNoteId(Database& db, NOTEID id);

}  // namespace ipellum

#endif
