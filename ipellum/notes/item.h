/*
 * item.h: the items of an open note. A note's items keep their values in memory blocks of the
 * PcMemAlloc handle space; each item also has a small block of its own whose handle is the item's
 * BLOCKID, so that an item block alone leads back to its note.
 */
#ifndef IPELLUM_ITEM_H
#define IPELLUM_ITEM_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    // Where the value lay when its note was read (type word first): the value's bytes while the
    // handle's item change stamp is the note's `viewStamp`, for reads that take no lock.
    const unsigned char* bytes = nullptr;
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

struct Note;

/* The item whose block this is, and its note's handle; null for an unknown block. */
Item* FindItem(MEMHANDLE block, NOTEHANDLE* retnote = nullptr);

/* Adds an item over a value block the note takes over. */
PC_NODISCARD STATUS AddItem(NOTEHANDLE handle, Note& note, WORD flags, const char* name, WORD namelength, MEMHANDLE value,
               WORD offset, DWORD length, BLOCKID* retitem);
/* Copies bytes into a new value block and adds the item. */
PC_NODISCARD STATUS AddItemCopy(NOTEHANDLE handle, Note& note, WORD flags, const std::string& name, const void* value,
                   DWORD length, BLOCKID* retitem);

/* Frees the item's blocks; ERR_MEM_LOCKED leaves everything as it was, unless closing, when the
 * item goes all the same and a block its holder still has locked is left to that holder. */
PC_NODISCARD STATUS RemoveItem(Note& note, size_t index, bool closing = false);
/* The items of one name as they stood at some moment: each one's place, flags, time and value
 * (type word first), in their order. What a run of writes (one formula evaluation) keeps of
 * a name before its first write changes it, to tell at the end whether the name came back to it. */
struct NamedItems {
    struct Entry {
        size_t index = 0;
        std::string name;  // as spelt: an item made again under another spelling is a change
        WORD flags = 0;
        long long modified = 0;
        std::string value;
    };
    std::vector<Entry> items;
};
/* Gives the one item of the name a new value (type word, then `length` bytes) where it stands,
 * keeping its place and its flags (all but the summary's, when the summary cannot take the value):
 * a save of the note then rewrites that item's row alone, where a removal and an append move every
 * item after it up a place. `*replaced` is false, and nothing changes, when the note holds no item
 * or several of the name, when the item is locked, or when the old or new value names a storage
 * object or is sealed: the caller removes and appends then. `*changed` is true when the value went
 * in; an item that holds that type and those bytes already, and would keep its flags, is left as
 * it is (`*replaced` true, `*changed` false): the note is not changed and the item keeps its time,
 * locked or not (reading a locked value is safe; only replacing it is not). */
PC_NODISCARD STATUS ReplaceItemValue(NOTEHANDLE handle, const char* name, WORD namelength, WORD type, const void* data,
                                     DWORD length, bool* replaced, bool* changed,
                                     NamedItems* before = nullptr);

/* The note's items of the name as they stand now. (ReplaceItemValue fills `*before` with them
 * when it is about to change the one item of the name, and only then.) */
PC_NODISCARD STATUS ReadNamedItems(NOTEHANDLE handle, const char* name, WORD namelength, NamedItems* out);
/* `*same` is true when the note's items of the name are those of `before` again: in the same
 * places among the note's items, with the same flags and values (an item removed and made again
 * as it was, where it was and spelt as it was, is the same to a save, though its BLOCKID is a new
 * one). They then get back the times they had: a note written and written back is as it was. */
PC_NODISCARD STATUS RestoreIfAsBefore(NOTEHANDLE handle, const char* name, WORD namelength, const NamedItems& before,
                                      bool* same);
/* One item of this value in place of all the note's items of the name (none: a new item at the
 * end), all or nothing. Without `flags` its flags are those of the first old item (the summary's
 * alone for a new name), less the summary's when the summary, without the old items, cannot take
 * the value; with `flags` they are those, and a summary that cannot take the value refuses it
 * (ERR_NOT_SUMMARY). The new item's blocks are made before any old item goes, so a failure to make
 * them (out of memory or handles), like a locked old item (ERR_MEM_LOCKED), leaves the note as it
 * was. The new item's block and its value's go to `retitem` and `retvalue` when given. */
PC_NODISCARD STATUS ReplaceAllItems(NOTEHANDLE handle, const char* name, WORD namelength, WORD type, const void* data,
                                    DWORD length, const WORD* flags = nullptr, BLOCKID* retitem = nullptr,
                                    BLOCKID* retvalue = nullptr);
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

}  // namespace ipellum

#endif
