/*
 * itemcache.h: the item cache of a note body (not public): the bodies of the note's items, the list
 * of items its open found (the slots that value bodies not made yet wait in), and the arena the
 * bodies are made in. Its rule: every item of the open note has at most one body in the cache, a
 * slot's body is the cached body of the slot's item, and a slot whose body left the cache gets none
 * again; the walk over the note's item list is the one way the note's items are listed.
 */
#ifndef NOTE_ITEMCACHE_H
#define NOTE_ITEMCACHE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include "qditem.h"
#include "qdobjlist.h"
#include "pcnoteread.h"
#include "../core/arena.h"

/* Every item the open found, in its order, as the open found it, with its name and the body made
 * for it: none for a value item not asked for yet, nor for a further piece of a rich-text field.
 * Items are found by name here while the note's stamp of item changes is the one read with it. */
struct QDOpenItems {
    struct Slot {
        ITEMLISTENTRY entry;  // its name an offset into names
        QDItemBody* body;
        const void* view;  // where the note placed the value for reads without a lock, or null
        bool removed;      // its body left the cache: none is made for it again
    };
    /* Slots grow without being cleared first: the open writes each one whole as it lists it. */
    template <class T>
    struct Unset : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = Unset<U>;
        };
        Unset() = default;
        template <class U>
        Unset(const Unset<U>&) noexcept
        {
        }
        template <class U>
        void construct(U* p) noexcept
        {
            ::new (static_cast<void*>(p)) U;
        }
        template <class U, class... Args>
        void construct(U* p, Args&&... args)
        {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };
    std::vector<Slot, Unset<Slot>> slots;
    std::string names;
    /* The slot whose body is being made, which the cache looks at first when the body joins it. */
    size_t making = SIZE_MAX;
    unsigned long long stamp = 0;  // the note's stamp of item changes when the list was read
    unsigned long long viewStamp = 0;  // the stamp the slots' views hold for, 0 for none
    bool byName = false;           // every name whole, so that items may be found by name here

    Slot* Find(BLOCKID item);
    /* The index of the first item of the name (matched as the note matches names), or SIZE_MAX.
     * (Inline: every item a program reads by name is found here.) */
    size_t Find(const char* name, WORD length) const
    {
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].entry.namelength == length && (!length || MayMatch(names[slots[i].entry.name], name[0])) &&
                SameName(names.data() + slots[i].entry.name, name, length))
                return i;
        return SIZE_MAX;
    }
    /* A name asked for is nearly always written as the note holds it: the same bytes answer
     * before the compare that folds case. */
    static bool SameName(const char* stored, const char* name, WORD length)
    {
        return std::memcmp(stored, name, length) == 0 || strncasecmp(stored, name, length) == 0;
    }
    /* False only for first bytes no case folding makes alike (two plain ASCII bytes that are not
     * one letter in two cases): most names of one length differ there, and skip the full compare. */
    static bool MayMatch(char a, char b)
    {
        unsigned x = (unsigned char)a, y = (unsigned char)b;
        return x == y || ((x | y) & 0x80) != 0 || ((x | 0x20) == (y | 0x20) && (x | 0x20) - 'a' < 26u);
    }
    size_t IndexOf(const Slot* slot) const { return (size_t)(slot - slots.data()); }
};

class QDItemCache {
public:
    QDItemCache() = default;
    ~QDItemCache();
    /* Every note body has a cache, and a program reading notes one after another makes and ends
     * one per note: a thread keeps the room of its last one for its next. */
    static void* operator new(size_t size);
    static void operator delete(void* room, size_t size) noexcept;
    QDItemCache(const QDItemCache&) = delete;
    QDItemCache& operator=(const QDItemCache&) = delete;

    /* The cached bodies as they stand, without making the ones an open left for later. */
    QDObjectList& Bodies() { return List; }
    const QDObjectList& Bodies() const { return List; }
    /* The cached body of an item block, or null. */
    QDItemBody* BodyOf(BLOCKID block) const;

    /* A body joins the cache of `note`: `fresh` when the factory has just made it (on the library's
     * heap and in no list). The cache takes its owner reference and the body takes the open's slot
     * of its item; the status of a refused join (the body is not the cache's then). */
    [[nodiscard]] QDRESULT AddItem(QDItemBody* body, bool fresh, QDNoteBody* note);
    /* A value body made for the open's slot at `index`: it joins without any check, with the
     * cache's owner reference and `handles` plain ones more (for handles the caller hands it to).
     * (Inline: it runs for each value item a program reads.) */
    void AddSlotBody(QDItemBody* body, size_t index, QDNoteBody* note, unsigned handles = 0)
    {
        // A value list fresh from the arena: it is in no list, and no other body has the slot.
        List.AddElement(body->NewCacheElement());
        __atomic_store_n(&body->CacheNote, note, __ATOMIC_RELEASE);
        // No other thread can reach a body nobody holds yet: its count is set, not stepped (a
        // locked step right after the body's making waits for every store of it).
        if (__atomic_load_n(&body->RefCount, __ATOMIC_RELAXED) == 0) {
            __atomic_store_n(&body->RefCount, QDBODY_OWNER_ONE + 1u + handles, __ATOMIC_RELAXED);
        } else {
            body->AddOwnerReference();
            for (unsigned i = 0; i < handles; ++i)
                body->AddReference();
        }
        Pending->slots[index].body = body;
    }
    /* The body leaves the open's slots before it leaves the cache (DeleteObject on Bodies()). */
    void ForgetSlot(const QDItemBody* body);

    /* The open's list (null while the note is not open), and the same only while value bodies
     * are left to be made. */
    QDOpenItems* Listed() const { return Open.get(); }
    QDOpenItems* Waiting() const { return Pending; }
    /* A list to fill for an open: the thread's kept one, or a new one. */
    static std::unique_ptr<QDOpenItems> TakeList();
    /* The open's list, once filled; `left` when value bodies wait in its slots. */
    void SetList(std::unique_ptr<QDOpenItems> list, bool left);
    /* Whether value bodies still wait in the open's slots. */
    void SetLeft(bool left) { Pending = left ? Open.get() : nullptr; }
    /* Ends the open: the list goes back to its thread and the arena goes (bodies still held keep
     * their chunks). The bodies must have left the cache before. */
    void EndOpen();

    /* The arena of this open's bodies, made when the open makes its first body. */
    QDArena* Arena();

    /* Whether the cached bodies are every item of the note under `handle`, so that a name is
     * looked for among them rather than asked of the note: true from MarkAll while the note's
     * items are as they were then (their change stamp is the one read by MarkAll), and for an
     * open whose bodies are all made while the items are as the open listed them (further pieces
     * of a rich-text field have none, but the name of their first). A new note holds all from its
     * start; each item the library adds keeps that. (Inline: every item a program creates asks.) */
    bool HoldsAll(NOTEHANDLE handle) const
    {
        if (!handle)
            return false;
        const unsigned long long now = PcItemChangeStamp(handle);
        if (AllHandle == handle && now == AllStamp)
            return true;
        return Open && !Pending && Open->byName && now == Open->stamp;
    }
    void MarkAll(NOTEHANDLE handle)
    {
        AllHandle = handle;
        AllStamp = PcItemChangeStamp(handle);
    }
    void ForgetAll() { AllHandle = 0; }
    /* Whether a cached body's item has the name, matched as the note matches names. */
    bool HasName(const char* name, WORD length) const;

    /* The walk over the note's item list, in replies of a few dozen items each: `reply(entries,
     * count, names, first, total)` for each, with the names as the reply holds them, until it
     * answers false. */
    template <class Reply>
    [[gnu::always_inline]] static inline STATUS WalkItems(NOTEHANDLE note, Reply&& reply);
    /* WalkItems whose replies also give where the note placed each value for reads without a lock
     * (`views`, null entries for none) and the item change stamp they hold for: `reply(entries,
     * views, count, names, first, total, stamp)`. */
    template <class Reply>
    [[gnu::always_inline]] static inline STATUS WalkItemViews(NOTEHANDLE note, Reply&& reply);

private:
    QDObjectList List;
    std::unique_ptr<QDOpenItems> Open;
    QDOpenItems* Pending = nullptr;  // the open's list while value bodies wait in it, else null
    std::optional<QDArena> Chunks;
    NOTEHANDLE AllHandle = 0;  // the handle HoldsAll holds for, 0 for none
    unsigned long long AllStamp = 0;
};

/* Inlined into each caller, so that the reply's captures are the caller's own locals again: the
 * open's walk makes a body for most items, and a reply reached through its closure reloads every
 * captured variable for each one. */
template <class Reply>
inline STATUS QDItemCache::WalkItems(NOTEHANDLE note, Reply&& reply)
{
    constexpr WORD kChunk = 32;
    ITEMLISTENTRY entries[kChunk];
    char names[kChunk * (MAXITEMNAME + 1)];
    DWORD first = 0, total = 0;
    WORD count = 0;
    do {
        STATUS status = PcItemList(note, first, entries, kChunk, names, sizeof names, &count, &total);
        if (status != NOERROR)
            return status;
        if (!reply(static_cast<const ITEMLISTENTRY*>(entries), count, static_cast<const char*>(names), first, total))
            return NOERROR;
        first += count;
    } while (count != 0 && first < total);
    return NOERROR;
}

/* The first reply of a note's listing, made by the call that found a note read earlier still
 * current (PcItemListIfCurrent), for the walk of the open that takes the note to start from rather
 * than ask the note again. Set for the calling thread around the making of the note's body; it
 * serves one walk, while the note's items are as it lists them. */
struct QDFirstListing {
    static constexpr WORD kChunk = 32;
    QDFirstListing() : Previous(Current()) { Current() = this; }
    ~QDFirstListing() { Current() = Previous; }
    QDFirstListing(const QDFirstListing&) = delete;
    QDFirstListing& operator=(const QDFirstListing&) = delete;

    /* The listing of this note, taken (it serves once), or null. */
    static QDFirstListing* Take(NOTEHANDLE note)
    {
        QDFirstListing* listing = Current();
        if (!listing || listing->Note != note || !note)
            return nullptr;
        listing->Note = 0;
        return PcItemChangeStamp(note) == listing->Stamp ? listing : nullptr;
    }

    NOTEHANDLE Note = 0;  // set once the listing is made
    WORD Count = 0;
    DWORD Total = 0;
    unsigned long long Stamp = 0;
    ITEMLISTENTRY Entries[kChunk];
    const void* Views[kChunk];
    char Names[kChunk * (MAXITEMNAME + 1)];

private:
    static QDFirstListing*& Current()
    {
        static thread_local QDFirstListing* current = nullptr;
        return current;
    }
    QDFirstListing* Previous;
};

template <class Reply>
inline STATUS QDItemCache::WalkItemViews(NOTEHANDLE note, Reply&& reply)
{
    constexpr WORD kChunk = QDFirstListing::kChunk;
    ITEMLISTENTRY entries[kChunk];
    const void* views[kChunk];
    char names[kChunk * (MAXITEMNAME + 1)];
    DWORD first = 0, total = 0;
    WORD count = 0;
    unsigned long long stamp = 0;
    // The listing the open's currency check made is the first reply, while the items stand so
    // (one call of the reply, so that it stays inlined).
    const QDFirstListing* listed = QDFirstListing::Take(note);
    do {
        const ITEMLISTENTRY* replied = entries;
        const void* const* placed = views;
        const char* named = names;
        if (listed) {
            replied = listed->Entries;
            placed = listed->Views;
            named = listed->Names;
            count = listed->Count;
            total = listed->Total;
            stamp = listed->Stamp;
            listed = nullptr;
        } else if (STATUS status = PcItemListViews(note, first, entries, views, kChunk, names, sizeof names, &count,
                                                   &total, &stamp)) {
            return status;
        }
        if (!reply(replied, placed, count, named, first, total, stamp))
            return NOERROR;
        first += count;
    } while (count != 0 && first < total);
    return NOERROR;
}

#endif
