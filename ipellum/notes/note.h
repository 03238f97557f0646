/*
 * note.h: open notes as the engine holds them: the open note, the table of note handles and the
 * locks a call on a note takes. Its items are in item.h, the reading of stored notes into memory in
 * noteread.h, the storage objects and sealed values a note names in noteobjects.h, deletion in
 * notedelete.h.
 */
#ifndef IPELLUM_NOTE_H
#define IPELLUM_NOTE_H

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "checksum.h"
#include "database.h"
#include "item.h"
#include "pcnote.h"

namespace ipellum {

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
    // The room of the first items appended one by one (a new note's), taken in one piece when the
    // first is appended; `appended` of them are used. Before items, as itemPool.
    ItemPool appendPool;
    size_t appended = 0;
    std::vector<ItemPtr> items;
    // Where the last item found by its block lies: items are mostly asked for in their order (a
    // walk, the rewrite of a field's pieces), so the next one is looked for there first.
    size_t itemHint = 0;
    // The items' value blocks as of the handle's item change stamp `valuesStamp`, for the
    // adoption check of a note of many items (a rich-text field saved in thousands of pieces):
    // kept up by the adoptions themselves, made again after any other change of the items.
    std::unique_ptr<std::unordered_set<MEMHANDLE>> values;
    unsigned long long valuesStamp = 0;
    // The item change stamp right after the note's items were read in: while the handle's stamp is
    // still this one, no value has moved, been resized or freed, and each item's `bytes` is its value.
    unsigned long long viewStamp = 0;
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
 * lock through a StorageLock of its own, or, as PcNoteClose, keeps the note it took from the table
 * until the lock is let go of). A lock that was waited for is held as a StorageLock. */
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

}  // namespace ipellum

#endif
