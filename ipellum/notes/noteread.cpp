/*
 * noteread.cpp: the identity and the items of an open note, for readers of a whole note, and the
 * look-up that opens the note in the same read. It changes nothing stored; its rule: each is told
 * in one call under one hold of the note's lock, or from one snapshot of the file.
 */
#include <algorithm>
#include <cstring>

#include "invariants.h"
#include "memory.h"
#include "note.h"
#include "item.h"
#include "noteread.h"
#include "pcnoteread.h"
#include "pcmem.h"

using namespace ipellum;

STATUS PcNoteIdentity(NOTEHANDLE note, NOTEID* retid, ORIGINATORID* retoid, WORD* retclass, TIMEDATE* retmodified)
{
    return WithNote(note, [&](Note& n) -> STATUS {
        if (retid)
            *retid = n.id;
        if (retoid)
            *retoid = n.oid;
        if (retclass)
            *retclass = n.noteClass;
        if (retmodified)
            *retmodified = TicksToTimedate(n.modified);
        return NOERROR;
    });
}

STATUS PcNoteLookupOpen(DBHANDLE db, NOTEID noteid, ORIGINATORID* retoid, TIMEDATE* retmodified, WORD* retclass,
                        NOTEHANDLE* retnote)
{
    if (!retnote)
        return ERR_NOTE_NULL_ARGUMENT;
    *retnote = NULLHANDLE;
    return WithDatabase(db, [&](Database& database) {
        return LookupAndLoadNote(db, database, noteid, retoid, retmodified, retclass, retnote);
    });
}

namespace {

/* Whether the note, held under its lock, is the one stored (PcNoteIsCurrent). */
bool NoteIsCurrent(DBHANDLE db, const Note& n)
{
    // The note's own file lock is the database's when the note is of that handle.
    Database* database = n.versioned && n.db == db ? FindDatabase(db) : nullptr;
    FileVersion now;
    return database && database->sql.ReadVersion(&now) && now == n.readVersion;
}

}  // namespace

STATUS PcNoteIsCurrent(DBHANDLE db, NOTEHANDLE note, BOOL* retcurrent)
{
    if (!retcurrent)
        return ERR_NOTE_NULL_ARGUMENT;
    *retcurrent = FALSE;
    return WithNote(note, [&](Note& n) -> STATUS {
        *retcurrent = NoteIsCurrent(db, n) ? TRUE : FALSE;
        return NOERROR;
    });
}

namespace {

/* Clears what a listing gives back, and the sizes of the buffers it has not got. */
void StartListing(ITEMLISTENTRY* entries, WORD& capacity, char* names, DWORD& namessize, WORD* retcount,
                  DWORD* rettotal, unsigned long long* retstamp)
{
    if (retcount)
        *retcount = 0;
    if (rettotal)
        *rettotal = 0;
    if (!entries)
        capacity = 0;
    if (!names)
        namessize = 0;
    if (retstamp)
        *retstamp = 0;
}

/* PcItemList, and with `views` PcItemListViews, of a note held under its lock (`note` its handle). */
STATUS ListHeldItems(NOTEHANDLE note, Note& n, DWORD first, ITEMLISTENTRY* entries, const void** views, WORD capacity,
                     char* names, DWORD namessize, WORD* retcount, DWORD* rettotal, unsigned long long* retstamp)
{
    size_t total = n.items.size();
    if (rettotal)
        *rettotal = (DWORD)total;
    // Under the note's lock the stamp is the one of the items described here. While it is the
    // one of the read, every value read lies where the read put it: its type word is read
    // there, without asking the memory table.
    const unsigned long long stamp = PcItemChangeStamp(note);
    if (retstamp)
        *retstamp = stamp;
    const bool placed = n.viewStamp != 0 && n.viewStamp == stamp;
    WORD count = 0;
    DWORD used = 0;
    // The type words of the values described come from one read of the memory table, not a
    // lock and an unlock of each value.
    MEMHANDLE values[64];
    DWORD offsets[64];
    WORD listed[64];
    WORD pending = 0;
    auto readTypes = [&] {
        unsigned char words[2 * 64];
        bool found[64];
        ReadBlocks(values, offsets, pending, 2, words, found);
        // The stored type word is little-endian.
        for (WORD k = 0; k < pending; ++k)
            if (found[k])
                entries[listed[k]].type = WORD(words[2 * k] | words[2 * k + 1] << 8);
        pending = 0;
    };
    for (size_t i = first; i < total && count < capacity; ++i) {
        const Item& item = *n.items[i];
        size_t length = item.name.size();
        if (length > namessize - used)
            break;
        std::memcpy(names + used, item.name.data(), length);
        ITEMLISTENTRY& entry = entries[count++];
        entry.item = BLOCKID{item.block, 0};
        entry.value = BLOCKID{item.value, item.valueOffset};
        entry.length = item.valueLength;
        entry.flags = item.flags;
        entry.namelength = (WORD)length;
        entry.name = used;
        entry.type = 0;
        const unsigned char* bytes = placed ? item.bytes : nullptr;
        if (views)
            views[count - 1] = bytes;
        if (bytes && item.valueLength >= 2) {
            entry.type = WORD(bytes[0] | bytes[1] << 8);
        } else if (item.valueLength >= 2) {
            ENGINE_ASSERT(pending < 64);  // read out as the 64th is listed
            values[pending] = item.value;
            offsets[pending] = item.valueOffset;
            listed[pending++] = (WORD)(count - 1);
            if (pending == 64)
                readTypes();
        }
        used += (DWORD)length;
    }
    if (pending)
        readTypes();
    // The names copied fit the caller's buffer, the entries its array, and came from the note.
    ENGINE_ASSERT(used <= namessize && count <= capacity);
    ENGINE_ASSERT(!count || first + count <= total);
    if (retcount)
        *retcount = count;
    return NOERROR;
}

/* PcItemList, and with `views` PcItemListViews. */
STATUS ListItems(NOTEHANDLE note, DWORD first, ITEMLISTENTRY* entries, const void** views, WORD capacity, char* names,
                 DWORD namessize, WORD* retcount, DWORD* rettotal, unsigned long long* retstamp)
{
    StartListing(entries, capacity, names, namessize, retcount, rettotal, retstamp);
    return WithNote(note, [&](Note& n) {
        return ListHeldItems(note, n, first, entries, views, capacity, names, namessize, retcount, rettotal, retstamp);
    });
}

}  // namespace

STATUS PcItemList(NOTEHANDLE note, DWORD first, ITEMLISTENTRY* entries, WORD capacity, char* names, DWORD namessize,
                  WORD* retcount, DWORD* rettotal)
{
    return ListItems(note, first, entries, nullptr, capacity, names, namessize, retcount, rettotal, nullptr);
}

STATUS PcItemListViews(NOTEHANDLE note, DWORD first, ITEMLISTENTRY* entries, const void** views, WORD capacity,
                       char* names, DWORD namessize, WORD* retcount, DWORD* rettotal, unsigned long long* retstamp)
{
    if (!entries)
        views = nullptr;
    return ListItems(note, first, entries, views, capacity, names, namessize, retcount, rettotal, retstamp);
}

STATUS PcItemListIfCurrent(DBHANDLE db, NOTEHANDLE note, ITEMLISTENTRY* entries, const void** views, WORD capacity,
                           char* names, DWORD namessize, WORD* retcount, DWORD* rettotal, unsigned long long* retstamp,
                           BOOL* retcurrent)
{
    if (!retcurrent)
        return ERR_NOTE_NULL_ARGUMENT;
    *retcurrent = FALSE;
    if (!entries)
        views = nullptr;
    StartListing(entries, capacity, names, namessize, retcount, rettotal, retstamp);
    // The currency and the list under one hold of the note's lock: no change of its items can
    // come between them.
    return WithNote(note, [&](Note& n) -> STATUS {
        if (!NoteIsCurrent(db, n))
            return NOERROR;
        *retcurrent = TRUE;
        return ListHeldItems(note, n, 0, entries, views, capacity, names, namessize, retcount, rettotal, retstamp);
    });
}
