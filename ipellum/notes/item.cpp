/*
 * item.cpp: the items of open notes: lookup by name and walks, append (copying, or adopting the
 * caller's block), delete, value resizing, and text access. Values stay in their memory blocks
 * byte for byte, type word first; an item's BLOCKID is a block of its own, mapped back to it here.
 */
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <strings.h>
#include <bit>
#include <vector>

#include "invariants.h"
#include "item.h"
#include "memory.h"
#include "note.h"
#include "noteobjects.h"
#include "noteread.h"
#include "objects.h"
#include "pcident.h"
#include "pcmem.h"
#include "shortlist.h"

namespace ipellum {

namespace {

struct ItemOwner {
    NOTEHANDLE note;
    Item* item;
};

/* The owner of every item block, indexed by the block's handle: handles are small numbers, so a
 * flat table (grown to the largest handle seen) maps a block with no hashing and no allocation per
 * item, where every item of every note opened passes through here twice. Under NotesMutex. */
class ItemBlockTable {
public:
    void Set(MEMHANDLE block, ItemOwner owner)
    {
        if (block >= owners.size())
            owners.resize(std::max<size_t>(256, std::bit_ceil((size_t)block + 1)));
        owners[block] = owner;
    }
    void Erase(MEMHANDLE block)
    {
        if (block < owners.size())
            owners[block] = ItemOwner{NULLHANDLE, nullptr};
    }
    const ItemOwner* Find(MEMHANDLE block) const
    {
        return block < owners.size() && owners[block].item ? &owners[block] : nullptr;
    }

private:
    std::vector<ItemOwner> owners;
};

/* Made before anything runs and never destroyed (a thread may still close a note as the process
 * ends), so that finding it, on every look-up of an item block, checks nothing first. */
union KeptItemBlocks {
    ItemBlockTable table;
    constexpr KeptItemBlocks() : table() {}
    ~KeptItemBlocks() {}
};
constinit KeptItemBlocks itemBlocks;

ItemBlockTable& ItemBlocks()
{
    return itemBlocks.table;
}

/* The stamp of the last change of the items under each note handle, from one count for the
 * process: a change, under whatever handle and whichever note the handle holds, never gives a
 * stamp an earlier one had (the 64-bit count does not come round). A handle is a word: the table
 * covers every one, so that reading a stamp takes no lock and no look-up. */
std::atomic<uint64_t> changeStamps[size_t(1) << 16];

/* Zero from the start, with nothing to make or destroy: a read of a stamp (a few dozen a note
 * read, by the class library) is a load, with no check that the table was made first. */
std::atomic<uint64_t>* ChangeStamps()
{
    return changeStamps;
}

void ItemsChanged(NOTEHANDLE handle)
{
    static std::atomic<uint64_t> last{0};
    ChangeStamps()[handle].store(last.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

bool SameName(const std::string& a, const char* name, WORD length)
{
    return a.size() == length && strncasecmp(a.data(), name, length) == 0;
}

STATUS CheckName(const char* name, WORD length)
{
    if (!name || length == 0 || length > MAXITEMNAME)
        return ERR_ITEM_NAME;
    return NOERROR;
}

/* The checks of an item's name and of a value given as its data alone (the type word is added). */
STATUS CheckNewValue(const char* name, WORD namelength, const void* data, DWORD length)
{
    if (STATUS status = CheckName(name, namelength))
        return status;
    if (length > MAXVALUELENGTH - 2)
        return ERR_ITEM_TOO_LARGE;
    if (length && !data)
        return ERR_NOTE_NULL_ARGUMENT;
    return NOERROR;
}

/* The checks of an item's name and of a value given in its stored form (type word first). */
STATUS CheckStoredValue(const char* name, WORD namelength, DWORD length)
{
    if (STATUS status = CheckName(name, namelength))
        return status;
    if (length > MAXVALUELENGTH)
        return ERR_ITEM_TOO_LARGE;
    if (length < 2)
        return ERR_ITEM_VALUE;
    return NOERROR;
}

/* A value's block, built straight as the item keeps it: its type word, then the data. */
STATUS AllocValue(WORD type, const void* data, DWORD length, MEMHANDLE* block)
{
    unsigned char word[2];
    void* cursor = word;
    PcOdsWrite(&cursor, ODS_WORD, &type, 1);
    return AllocCopy(word, sizeof word, data, length, block);
}

/* The index of the item of a block in its note, or npos: the last found and the one after it are
 * tried before the scan, so that a walk or a rewrite in order costs no scan per item. */
size_t IndexOf(Note& note, MEMHANDLE block)
{
    const size_t count = note.items.size();
    for (size_t i = note.itemHint; i < count && i <= note.itemHint + 1; ++i)
        if (note.items[i]->block == block)
            return note.itemHint = i;
    for (size_t i = 0; i < count; ++i)
        if (note.items[i]->block == block)
            return note.itemHint = i;
    return std::string::npos;
}

/* Whether an item of the note holds the block as its value. A note of few items is scanned; one of
 * many keeps the set of its value blocks, right while the handle's item change stamp is `stamp`. */
bool HoldsValue(Note& note, unsigned long long stamp, MEMHANDLE block)
{
    constexpr size_t kSetFrom = 64;
    if (note.items.size() < kSetFrom) {
        for (const auto& item : note.items)
            if (item->value == block)
                return true;
        return false;
    }
    if (!note.values || note.valuesStamp != stamp) {
        if (!note.values)
            note.values = std::make_unique<std::unordered_set<MEMHANDLE>>();
        note.values->clear();
        note.values->reserve(note.items.size() * 2);
        for (const auto& item : note.items)
            note.values->insert(item->value);
        note.valuesStamp = stamp;
    }
    return note.values->count(block) != 0;
}

size_t FindFrom(const Note& note, size_t start, const char* name, WORD length)
{
    for (size_t i = start; i < note.items.size(); ++i)
        if (!name || SameName(note.items[i]->name, name, length))
            return i;
    return std::string::npos;
}

void Describe(const Item& item, BLOCKID* retitem, WORD* rettype, BLOCKID* retvalue, DWORD* retlength)
{
    if (retitem)
        *retitem = BLOCKID{item.block, 0};
    if (retvalue)
        *retvalue = BLOCKID{item.value, item.valueOffset};
    if (retlength)
        *retlength = item.valueLength;
    if (rettype) {
        // The stored type word, little-endian, read without locking the value.
        unsigned char word[2] = {0, 0};
        if (item.valueLength >= 2)
            (void)ReadBlock(item.value, item.valueOffset, word, 2);  // the note's own block: unread, the type is 0
        *rettype = WORD(word[0] | word[1] << 8);
    }
}

/* Whether the summary can take one more value of this type and length. */
bool SummaryTakes(const Note& note, WORD type, DWORD length)
{
    if (type == TYPE_COMPOSITE)
        return false;
    DWORD total = length;
    for (const auto& item : note.items)
        if (item->flags & ITEM_SUMMARY)
            total += item->valueLength;
    return total <= MAXSUMMARYLENGTH;
}

WORD ValueType(const void* value, DWORD length)
{
    WORD type = 0;
    if (length >= 2) {
        const void* cursor = value;
        PcOdsRead(&cursor, ODS_WORD, &type, 1);
    }
    return type;
}

WORD CopyText(const char* text, WORD length, char* buf, WORD size)
{
    if (!buf || size == 0)
        return 0;
    WORD n = length < size ? length : (WORD)(size - 1);
    std::memcpy(buf, text, n);
    buf[n] = 0;
    return n;
}

/* The entries of the first text item of the name, read under the caller's storage lock. */
template <class Use>
WORD WithText(NOTEHANDLE handle, const char* name, Use use)
{
    Note* note = nullptr;
    NoteLock lock = LockOpenNote(handle, &note);
    if (!note || !name)
        return 0;
    size_t index = FindFrom(*note, 0, name, (WORD)strnlen(name, MAXITEMNAME + 1));
    if (index == std::string::npos)
        return 0;
    const Item& item = *note->items[index];
    const unsigned char* value = LockValue(item);
    WORD result = use(TextEntries(value, item.valueLength));
    UnlockValue(item);
    return result;
}

}  // namespace

std::vector<std::pair<const char*, WORD>> TextEntries(const unsigned char* value, DWORD length)
{
    std::vector<std::pair<const char*, WORD>> entries;
    WORD type = ValueType(value, length);
    if (type == TYPE_TEXT) {
        entries.push_back({(const char*)value + 2, (WORD)(length - 2)});
    } else if (type == TYPE_TEXT_LIST && length >= 4) {
        const void* cursor = value + 2;
        WORD count = 0;
        PcOdsRead(&cursor, ODS_WORD, &count, 1);
        DWORD text = 4 + 2u * count;
        for (WORD i = 0; i < count && text <= length; ++i) {
            WORD entry = 0;
            PcOdsRead(&cursor, ODS_WORD, &entry, 1);
            if (text + entry > length)
                break;  // a damaged list ends where its bytes end
            entries.push_back({(const char*)value + text, entry});
            text += entry;
        }
    }
    return entries;
}

StorageLock LockItemBlock(MEMHANDLE block)
{
    NOTEHANDLE owner = NULLHANDLE;
    FindItem(block, &owner);
    return LockNote(owner);
}

Item* FindItem(MEMHANDLE block, NOTEHANDLE* retnote)
{
    TableLock table(NotesMutex());
    const ItemOwner* found = ItemBlocks().Find(block);
    if (!found)
        return nullptr;
    if (retnote)
        *retnote = found->note;
    return found->item;
}

const unsigned char* LockValue(const Item& item)
{
    unsigned char* base = (unsigned char*)PcMemLock(item.value);
    return base ? base + item.valueOffset : nullptr;
}

void UnlockValue(const Item& item)
{
    PcMemUnlock(item.value);
}

namespace {

/* A value opened from a sealed one that came from another file names its object by the id it had
 * there: from now on it names the copy in this file. */
void NameCarriedObject(const Note& note, unsigned char* bytes, DWORD length)
{
    DWORD object = 0;
    auto mapped = ObjectOfValue(bytes, length, &object) ? note.sealedObjects.find(object) : note.sealedObjects.end();
    if (mapped != note.sealedObjects.end() && mapped->second != object) {
        void* out = bytes + 4;
        PcOdsWrite(&out, ODS_DWORD, &mapped->second, 1);
    }
}

}  // namespace

namespace {

/* AddItem with the item's block made already (holding the name); the item owns it from here. */
void AddNamedItem(NOTEHANDLE handle, Note& note, MEMHANDLE block, WORD flags, const char* name, WORD namelength,
                  MEMHANDLE value, WORD offset, DWORD length, BLOCKID* retitem)
{
    if (!note.sealedObjects.empty() && length >= 2 + 6) {
        NameCarriedObject(note, static_cast<unsigned char*>(PcMemLock(value)) + offset, length);
        PcMemUnlock(value);
    }
    // A note's first appended items share one allocation, given back with the note: a new note
    // built item by item then costs no heap call per item.
    constexpr size_t kAppendRoom = 16;
    if (!note.appendPool.items && note.items.empty()) {
        note.appendPool.items = std::allocator<Item>().allocate(kAppendRoom);
        note.appendPool.count = kAppendRoom;
    }
    const bool pooled = note.appended < note.appendPool.count;
    ItemPtr item(pooled ? ::new (static_cast<void*>(note.appendPool.items + note.appended++)) Item : new Item);
    item->pooled = pooled;
    item->block = block;
    item->value = value;
    item->valueOffset = offset;
    item->valueLength = length;
    item->flags = flags;
    item->name.assign(name, namelength);
    item->modified = NowTicks();
    {
        TableLock table(NotesMutex());
        ItemBlocks().Set(block, ItemOwner{handle, item.get()});
    }
    if (retitem)
        *retitem = BLOCKID{block, 0};
    // A note built item by item grows its list once for the common sizes, not at every doubling.
    if (note.items.capacity() < 16)
        note.items.reserve(16);
    note.items.push_back(std::move(item));
    ItemsChanged(handle);
}

}  // namespace

STATUS AddItem(NOTEHANDLE handle, Note& note, WORD flags, const char* name, WORD namelength, MEMHANDLE value,
               WORD offset, DWORD length, BLOCKID* retitem)
{
    MEMHANDLE block;
    if (STATUS status = AllocCopy(name, namelength, &block))
        return status;
    AddNamedItem(handle, note, block, flags, name, namelength, value, offset, length, retitem);
    return NOERROR;
}

namespace {

// The header before an image's bytes: the room they have (a size_t, the Entry alignment kept).
constexpr size_t kImageHeader = 16;
// Images of small notes all fit in a buffer of this much, so one kept buffer serves them all.
constexpr size_t kImageRoom = 2048;
// The one buffer kept for the next image (null: none kept).
std::atomic<unsigned char*> spareImage{nullptr};

size_t RoomOf(const unsigned char* data)
{
    size_t room;
    std::memcpy(&room, data - kImageHeader, sizeof room);
    return room;
}

}  // namespace

unsigned char* ImageBytes::Take(size_t size)
{
    if (data && RoomOf(data) >= size)
        return data;
    Release();
    if (size <= kSpareImageBytes) {
        if (unsigned char* kept = spareImage.exchange(nullptr, std::memory_order_acquire)) {
            if (RoomOf(kept) >= size)
                return data = kept;
            delete[] (kept - kImageHeader);
        }
    }
    size_t room = std::max(size, kImageRoom);
    unsigned char* block = new unsigned char[kImageHeader + room];
    std::memcpy(block, &room, sizeof room);
    return data = block + kImageHeader;
}

void ImageBytes::Release()
{
    if (!data)
        return;
    unsigned char* given = data;
    data = nullptr;
    unsigned char* none = nullptr;
    if (RoomOf(given) <= kSpareImageBytes &&
        spareImage.compare_exchange_strong(none, given, std::memory_order_release, std::memory_order_relaxed))
        return;
    delete[] (given - kImageHeader);
}

bool ItemBatch::CopyInto(StoredImage& image) const
{
    image.held = false;
    image.count = 0;
    size_t size = bytes.Size();
    if (size > kStoredImageLimit || tooLarge) {
        image.data.Release();
        return false;
    }
    size_t count = rows.size();
    unsigned char* data = image.data.Take(count * sizeof(StoredImage::Entry) + size);
    image.count = count;
    if (count)
        std::memcpy(data, rows.data(), count * sizeof(StoredImage::Entry));
    if (size)
        std::memcpy(data + count * sizeof(StoredImage::Entry), bytes.Data(), size);
    image.held = true;
    return true;
}

void ItemBatch::Clear()
{
    rows.clear();
    bytes.Clear();
    sealed = objects = tooLarge = false;
    // A note of large values leaves no large buffer behind in a batch that is kept for reuse.
    constexpr size_t kKept = 256 * 1024;
    if (bytes.Capacity() > kKept)
        bytes.Release();
}

STATUS ItemBatch::AddTo(NOTEHANDLE handle, Note& note)
{
    if (tooLarge)
        return ERR_ITEM_TOO_LARGE;
    size_t count = rows.size();
    // Every row added a name and a value size, each within the item limits Add keeps, and their
    // bytes one after another in the buffer.
    if (!count)
        return NOERROR;
    // The sizes the blocks are cut by: name, value, name, value, ... (most notes' on the stack).
    ShortList<DWORD, 64> sizes;
    sizes.Resize(2 * count);
    for (size_t i = 0; i < count; ++i) {
        sizes[2 * i] = rows[i].nameLength;
        sizes[2 * i + 1] = rows[i].valueLength;
    }
    ENGINE_ASSERT(std::accumulate(sizes.data(), sizes.data() + 2 * count, size_t(0)) == bytes.Size());
    if (!note.sealedObjects.empty()) {
        unsigned char* at = bytes.Data();
        for (size_t i = 0; i < count; ++i) {
            at += sizes[2 * i];
            NameCarriedObject(note, at, sizes[2 * i + 1]);
            at += sizes[2 * i + 1];
        }
    }
    // The item blocks (each holding its name) and the values, every one a block of its own.
    // Most notes' handles fit on the stack.
    ShortList<MEMHANDLE, 64> handles;
    handles.Resize(2 * count);
    // The blocks are the pieces of the buffer the rows were read into, taken over as they lie.
    const unsigned char* at = nullptr;
    if (STATUS status = AdoptSlices(bytes, sizes.data(), 2 * count, handles.data(), &at))
        return status;
    size_t first = note.items.size();
    ItemsChanged(handle);
    note.items.reserve(first + count);
    // A note is read once: its items share one allocation.
    bool pool = !note.itemPool.items;
    if (pool) {
        note.itemPool.items = std::allocator<Item>().allocate(count);
        note.itemPool.count = count;
    }
    [[maybe_unused]] const unsigned char* start = at;
    for (size_t i = 0; i < count; ++i) {
        ENGINE_ASSERT(sizes[2 * i] <= MAXITEMNAME && sizes[2 * i + 1] <= MAXVALUELENGTH);
        // Each item made whole in its place (no copy of the prvalue), its name built there
        // rather than assigned.
        auto made = [&] {
            return Item{handles[2 * i], handles[2 * i + 1], 0, sizes[2 * i + 1], rows[i].flags,
                        std::string(reinterpret_cast<const char*>(at), sizes[2 * i]), rows[i].modified, pool};
        };
        ItemPtr item(pool ? ::new (static_cast<void*>(note.itemPool.items + i)) Item(made()) : new Item(made()));
        item->bytes = at + sizes[2 * i];
        at += sizes[2 * i] + sizes[2 * i + 1];
        note.items.push_back(std::move(item));
    }
    ENGINE_ASSERT(note.items.size() == first + count);
    ENGINE_ASSERT(!count || (size_t)(at - start) == std::accumulate(sizes.data(), sizes.data() + 2 * count, size_t(0)));
    // Items the note held before these were not read here: their bytes are not known.
    for (size_t i = 0; i < first; ++i)
        note.items[i]->bytes = nullptr;
    note.viewStamp = PcItemChangeStamp(handle);
    TableLock table(NotesMutex());
    ItemBlockTable& blocks = ItemBlocks();
    for (size_t i = 0; i < count; ++i)
        blocks.Set(handles[2 * i], ItemOwner{handle, note.items[first + i].get()});
    return NOERROR;
}

STATUS AddItemCopy(NOTEHANDLE handle, Note& note, WORD flags, const std::string& name, const void* value, DWORD length,
                   BLOCKID* retitem)
{
    if (length > MAXVALUELENGTH)
        return ERR_ITEM_TOO_LARGE;
    MEMHANDLE block;
    if (STATUS status = AllocCopy(value, length, &block))
        return status;
    STATUS status = AddItem(handle, note, flags, name.data(), (WORD)name.size(), block, 0, length, retitem);
    if (status)
        PcMemFree(block);
    return status;
}

namespace {

bool ItemLocked(const Item& item)
{
    return PcMemLockCount(item.value) || PcMemLockCount(item.block);
}

/* Everything a removal does but taking the item out of the list: its blocks go, and the sealed
 * objects its value names are remembered. Items marked in `gone` (when given) have already been
 * let go of and are passed over. */
void ReleaseItem(Note& note, Item& item, bool closing, const std::vector<bool>* gone = nullptr)
{
    if (!closing) {
        // Sealing replaces a value by its sealed form under the same name: while the note holds a
        // sealed item of that name, the object the plain value named may be the sealed one's.
        const unsigned char* bytes = LockValue(item);
        DWORD object = 0;
        if (ObjectOfValue(bytes, item.valueLength, &object))
            for (size_t i = 0; i < note.items.size(); ++i) {
                const ItemPtr& other = note.items[i];
                if ((gone && (*gone)[i]) || other.get() == &item ||
                    strcasecmp(other->name.c_str(), item.name.c_str()) != 0)
                    continue;
                const unsigned char* sealed = LockValue(*other);
                bool isSealed = IsSealedValue(sealed, other->valueLength);
                UnlockValue(*other);
                if (isSealed) {
                    note.sealedObjects.emplace(object, object);
                    break;
                }
            }
        UnlockValue(item);
    }
    // Out of the map before the block goes: once freed, its handle may be given to an item of
    // another note at once, whose entry must not be erased in its place.
    {
        TableLock table(NotesMutex());
        if (const ItemOwner* owner = ItemBlocks().Find(item.block))
            ItemsChanged(owner->note);
        ItemBlocks().Erase(item.block);
    }
    PcMemFree(item.value);
    PcMemFree(item.block);
}

}  // namespace

STATUS RemoveItem(Note& note, size_t index, bool closing)
{
    Item& item = *note.items[index];
    if (!closing && ItemLocked(item))
        return ERR_MEM_LOCKED;
    ReleaseItem(note, item, closing);
    note.items.erase(note.items.begin() + (ptrdiff_t)index);
    return NOERROR;
}

namespace {

NamedItems::Entry EntryOf(const Note& note, size_t index)
{
    const Item& item = *note.items[index];
    NamedItems::Entry entry;
    entry.index = index;
    entry.name = item.name;
    entry.flags = item.flags;
    entry.modified = item.modified;
    if (const unsigned char* bytes = LockValue(item))
        entry.value.assign(reinterpret_cast<const char*>(bytes), item.valueLength);
    UnlockValue(item);
    return entry;
}

void ReadNamed(const Note& note, const char* name, WORD namelength, NamedItems* out)
{
    out->items.clear();
    for (size_t i = FindFrom(note, 0, name, namelength); i != std::string::npos; i = FindFrom(note, i + 1, name, namelength))
        out->items.push_back(EntryOf(note, i));
}

}  // namespace

STATUS ReadNamedItems(NOTEHANDLE handle, const char* name, WORD namelength, NamedItems* out)
{
    out->items.clear();
    if (STATUS status = CheckName(name, namelength))
        return status;
    return WithNote(handle, [&](Note& n) -> STATUS {
        ReadNamed(n, name, namelength, out);
        return NOERROR;
    });
}

STATUS RestoreIfAsBefore(NOTEHANDLE handle, const char* name, WORD namelength, const NamedItems& before, bool* same)
{
    *same = false;
    if (STATUS status = CheckName(name, namelength))
        return status;
    return WithNote(handle, [&](Note& n) -> STATUS {
        size_t at = 0;
        for (size_t i = FindFrom(n, 0, name, namelength); i != std::string::npos;
             i = FindFrom(n, i + 1, name, namelength), ++at) {
            if (at == before.items.size())
                return NOERROR;
            const NamedItems::Entry& was = before.items[at];
            const Item& item = *n.items[i];
            if (i != was.index || item.name != was.name || item.flags != was.flags ||
                item.valueLength != was.value.size())
                return NOERROR;
            const unsigned char* bytes = LockValue(item);
            const bool equal = was.value.empty() || std::memcmp(bytes, was.value.data(), was.value.size()) == 0;
            UnlockValue(item);
            if (!equal)
                return NOERROR;
        }
        if (at != before.items.size())
            return NOERROR;
        for (const NamedItems::Entry& was : before.items)
            n.items[was.index]->modified = was.modified;
        *same = true;
        return NOERROR;
    });
}

STATUS ReplaceAllItems(NOTEHANDLE handle, const char* name, WORD namelength, WORD type, const void* data,
                       DWORD length, const WORD* given, BLOCKID* retitem, BLOCKID* retvalue)
{
    if (STATUS status = CheckNewValue(name, namelength, data, length))
        return status;
    return WithNote(handle, [&](Note& n) -> STATUS {
        // Everything that could refuse is looked at, and the new blocks made, before an old item goes.
        std::vector<BLOCKID> old;
        WORD flags = given ? *given : ITEM_SUMMARY;
        DWORD summary = length + 2;  // the summary as it will be: the other items' and the new value
        for (const auto& item : n.items) {
            if (SameName(item->name, name, namelength)) {
                if (old.empty() && !given)
                    flags = item->flags;
                if (ItemLocked(*item))
                    return ERR_MEM_LOCKED;
                old.push_back(BLOCKID{item->block, 0});
            } else if (item->flags & ITEM_SUMMARY) {
                summary += item->valueLength;
            }
        }
        if ((flags & ITEM_SUMMARY) && (type == TYPE_COMPOSITE || summary > MAXSUMMARYLENGTH)) {
            if (given)
                return ERR_NOT_SUMMARY;
            flags = (WORD)(flags & ~ITEM_SUMMARY);
        }
        MEMHANDLE value = NULLHANDLE, block = NULLHANDLE;
        if (STATUS status = AllocValue(type, data, length, &value))
            return status;
        if (STATUS status = AllocCopy(name, namelength, &block)) {
            PcMemFree(value);
            return status;
        }
        if (!old.empty()) {
            // Cannot fail now: every block is an item of the note, once, and none is locked.
            if (STATUS status = RemoveItems(n, old.data(), (DWORD)old.size())) {
                PcMemFree(block);
                PcMemFree(value);
                return status;
            }
        }
        AddNamedItem(handle, n, block, flags, name, namelength, value, 0, length + 2, retitem);
        if (retvalue)
            *retvalue = BLOCKID{value, 0};
        return NOERROR;
    });
}

STATUS ReplaceItemValue(NOTEHANDLE handle, const char* name, WORD namelength, WORD type, const void* data,
                        DWORD length, bool* replaced, bool* changed, NamedItems* before)
{
    *replaced = false;
    *changed = false;
    if (STATUS status = CheckNewValue(name, namelength, data, length))
        return status;
    // A value that names a storage object, or is sealed, has its objects looked after by a removal
    // (ReleaseItem) and an append: such values keep that way.
    if (type == TYPE_OBJECT || type == TYPE_SEALED)
        return NOERROR;
    return WithNote(handle, [&](Note& n) -> STATUS {
        size_t index = FindFrom(n, 0, name, namelength);
        if (index == std::string::npos || FindFrom(n, index + 1, name, namelength) != std::string::npos)
            return NOERROR;
        Item& item = *n.items[index];
        bool same = false;
        {
            const unsigned char* old = LockValue(item);
            DWORD object = 0;
            const bool plain = !ObjectOfValue(old, item.valueLength, &object) && !IsSealedValue(old, item.valueLength);
            same = plain && old && item.valueLength == length + 2 && (WORD)(old[0] | old[1] << 8) == type &&
                   (length == 0 || std::memcmp(old + 2, data, length) == 0);
            UnlockValue(item);
            if (!plain)
                return NOERROR;
        }
        WORD flags = item.flags;
        if (flags & ITEM_SUMMARY) {
            // The summary as it will be: without the value replaced, with the new one.
            DWORD total = length + 2;
            for (const auto& other : n.items)
                if (other.get() != &item && (other->flags & ITEM_SUMMARY))
                    total += other->valueLength;
            if (type == TYPE_COMPOSITE || total > MAXSUMMARYLENGTH)
                flags = (WORD)(flags & ~ITEM_SUMMARY);
        }
        // The value it holds already, under the flags it keeps: nothing to write, and the item
        // keeps its time, so neither the note nor a save of it (nor a replication) sees a change.
        if (same && flags == item.flags) {
            *replaced = true;
            return NOERROR;
        }
        // A value a reader holds locked is not swapped under it: the caller's removal refuses it.
        if (ItemLocked(item))
            return NOERROR;
        MEMHANDLE block;
        if (STATUS status = AllocValue(type, data, length, &block))
            return status;
        if (before) {
            before->items.clear();
            before->items.push_back(EntryOf(n, index));
        }
        PcMemFree(item.value);
        item.value = block;
        item.valueOffset = 0;
        item.valueLength = length + 2;
        item.flags = flags;
        item.modified = NowTicks();
        ItemsChanged(handle);
        *replaced = true;
        *changed = true;
        return NOERROR;
    });
}

STATUS RemoveItems(Note& note, const BLOCKID* blocks, DWORD count)
{
    // Every item is found and looked at before any goes: all go, or none.
    std::vector<bool> going(note.items.size());
    std::vector<size_t> order;
    order.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        size_t index = IndexOf(note, blocks[i].pool);
        if (index == std::string::npos || going[index])
            return ERR_ITEM_INVALID_BLOCK;
        if (ItemLocked(*note.items[index]))
            return ERR_MEM_LOCKED;
        going[index] = true;
        order.push_back(index);
    }
    // The storage objects the going values name (an attachment's file): once their items are
    // out, each goes as a detach's does, so that a replace or a removal of several items at once
    // takes an attachment's file with its item and never before it.
    std::vector<DWORD> objects;  // allocates only for such values
    for (size_t index : order) {
        const Item& item = *note.items[index];
        DWORD object = 0;
        if (ObjectOfValue(LockValue(item), item.valueLength, &object))
            objects.push_back(object);
        UnlockValue(item);
    }
    // In the order asked, as one removal after another would; the list is closed up once, not
    // once per item (a field's pieces are thousands of items ahead of the new ones).
    std::vector<bool> gone(note.items.size());
    for (size_t index : order) {
        ReleaseItem(note, *note.items[index], false, &gone);
        gone[index] = true;
    }
    size_t kept = 0;
    for (size_t i = 0; i < note.items.size(); ++i)
        if (!going[i]) {
            if (kept != i)
                note.items[kept] = std::move(note.items[i]);
            ++kept;
        }
    note.items.resize(kept);
    note.itemHint = 0;
    // An object a stored note references goes with the save that drops it, one another item or
    // open note names stays; failing to free one leaves it behind, never the items.
    if (!objects.empty())
        if (Database* db = FindDatabase(note.db))
            for (DWORD object : objects)
                (void)ReleaseObject(*db, object);
    return NOERROR;
}

void ForgetItemBlocks(const Note& note, MEMHANDLE* blocks)
{
    // The handle's items all go: a stamp read before no longer holds.
    ItemBlockTable& table = ItemBlocks();
    if (const ItemOwner* owner = note.items.empty() ? nullptr : table.Find(note.items[0]->block))
        ItemsChanged(owner->note);
    for (const auto& item : note.items) {
        table.Erase(item->block);
        *blocks++ = item->value;
        *blocks++ = item->block;
    }
}

void RemoveAllItems(Note& note)
{
    // As RemoveItem does when closing, for every item at once: the block map is changed under one
    // hold of the table's lock, and a value its holder still has locked is left to that holder.
    // Most notes' handles fit on the stack.
    ShortList<MEMHANDLE, 64> blocks;
    blocks.Resize(2 * note.items.size());
    {
        TableLock table(NotesMutex());
        ForgetItemBlocks(note, blocks.data());
    }
    FreeBlocks(blocks.data(), blocks.size());
    note.items.clear();
}

}  // namespace ipellum

using namespace ipellum;

STATUS PcItemInfo(NOTEHANDLE note, const char* name, WORD namelength, BLOCKID* retitem, WORD* rettype,
                  BLOCKID* retvalue, DWORD* retlength)
{
    return WithNote(note, [&](Note& n) -> STATUS {
        size_t index = FindFrom(n, 0, name, namelength);
        if (index == std::string::npos)
            return ERR_ITEM_NOT_FOUND;
        n.itemHint = index;
        Describe(*n.items[index], retitem, rettype, retvalue, retlength);
        return NOERROR;
    });
}

unsigned long long PcItemChangeStamp(NOTEHANDLE note)
{
    return ChangeStamps()[note].load(std::memory_order_relaxed);
}

STATUS PcItemInfoNext(NOTEHANDLE note, BLOCKID previtem, const char* name, WORD namelength, BLOCKID* retitem,
                      WORD* rettype, BLOCKID* retvalue, DWORD* retlength)
{
    return WithNote(note, [&](Note& n) -> STATUS {
        size_t previous = IndexOf(n, previtem.pool);
        if (previous == std::string::npos)
            return ERR_ITEM_INVALID_BLOCK;
        size_t index = FindFrom(n, previous + 1, name, namelength);
        if (index == std::string::npos)
            return ERR_ITEM_NOT_FOUND;
        n.itemHint = index;  // where the next call of a walk starts from
        Describe(*n.items[index], retitem, rettype, retvalue, retlength);
        return NOERROR;
    });
}

STATUS PcItemQuery(NOTEHANDLE note, BLOCKID item, char* retname, WORD namesize, WORD* retnamelength, WORD* retflags,
                   WORD* rettype, BLOCKID* retvalue, DWORD* retlength)
{
    return WithNote(note, [&](Note& n) -> STATUS {
        size_t index = IndexOf(n, item.pool);
        if (index == std::string::npos)
            return ERR_ITEM_INVALID_BLOCK;
        const Item& found = *n.items[index];
        WORD length = (WORD)std::min<size_t>(found.name.size(), retname ? namesize : found.name.size());
        if (retname)
            std::memcpy(retname, found.name.data(), length);
        if (retnamelength)
            *retnamelength = length;
        if (retflags)
            *retflags = found.flags;
        Describe(found, nullptr, rettype, retvalue, retlength);
        return NOERROR;
    });
}

STATUS PcItemAppend(NOTEHANDLE note, WORD flags, const char* name, WORD namelength, WORD type, const void* data,
                    DWORD length)
{
    if (STATUS status = CheckNewValue(name, namelength, data, length))
        return status;
    return WithNote(note, [&](Note& n) -> STATUS {
        if ((flags & ITEM_SUMMARY) && !SummaryTakes(n, type, length + 2))
            return ERR_NOT_SUMMARY;
        MEMHANDLE block;
        if (STATUS status = AllocValue(type, data, length, &block))
            return status;
        STATUS status = AddItem(note, n, flags, name, namelength, block, 0, length + 2, nullptr);
        if (status)
            PcMemFree(block);
        return status;
    });
}

STATUS PcItemAppendBlock(NOTEHANDLE note, WORD flags, const char* name, WORD namelength, BLOCKID value, DWORD length,
                         BLOCKID* retitem)
{
    if (STATUS status = CheckStoredValue(name, namelength, length))
        return status;
    return WithNote(note, [&](Note& n) -> STATUS {
        DWORD size = PcMemSize(value.pool);
        if (!size || FindItem(value.pool) || (DWORD)value.offset + length > size)
            return ERR_ITEM_INVALID_BLOCK;
        // A block that already holds another item's value cannot be adopted twice.
        const unsigned long long before = PcItemChangeStamp(note);
        if (HoldsValue(n, before, value.pool))
            return ERR_ITEM_INVALID_BLOCK;
        // Only the summary's limits look at the value's type.
        if (flags & ITEM_SUMMARY) {
            const unsigned char* bytes = (const unsigned char*)PcMemLock(value.pool) + value.offset;
            WORD type = ValueType(bytes, length);
            PcMemUnlock(value.pool);
            if (!SummaryTakes(n, type, length))
                return ERR_NOT_SUMMARY;
        }
        STATUS status = AddItem(note, n, flags, name, namelength, value.pool, value.offset, length, retitem);
        // This adoption was the only change since the set was right: it stays right with the block.
        if (!status && n.values && n.valuesStamp == before) {
            n.values->insert(value.pool);
            n.valuesStamp = PcItemChangeStamp(note);
        }
        return status;
    });
}

STATUS PcItemAppendCopy(NOTEHANDLE note, WORD flags, const char* name, WORD namelength, const void* value,
                        DWORD length, BLOCKID* retitem, BLOCKID* retvalue)
{
    if (STATUS status = CheckStoredValue(name, namelength, length))
        return status;
    if (!value)
        return ERR_NOTE_NULL_ARGUMENT;
    return WithNote(note, [&](Note& n) -> STATUS {
        if ((flags & ITEM_SUMMARY) && !SummaryTakes(n, ValueType(value, length), length))
            return ERR_NOT_SUMMARY;
        // The copy is a block no one else knows yet: nothing to check of it, unlike an adopted one.
        // A value of common size and the item's name go into one buffer, made and given back
        // once for both (the blocks stay blocks of their own: a resized value gets its own bytes).
        constexpr size_t kTogether = 1024;
        MEMHANDLE blocks[2];  // the item's (its name), the value's
        if ((size_t)namelength + length <= kTogether) {
            unsigned char both[kTogether];
            std::memcpy(both, name, namelength);
            std::memcpy(both + namelength, value, length);
            const DWORD sizes[2] = {namelength, length};
            if (STATUS status = AllocCopies(both, sizes, 2, blocks))
                return status;
        } else {
            if (STATUS status = AllocCopy(name, namelength, &blocks[0]))
                return status;
            if (STATUS status = AllocCopy(value, length, &blocks[1])) {
                PcMemFree(blocks[0]);
                return status;
            }
        }
        AddNamedItem(note, n, blocks[0], flags, name, namelength, blocks[1], 0, length, retitem);
        if (retvalue)
            *retvalue = BLOCKID{blocks[1], 0};
        return NOERROR;
    });
}

STATUS PcItemReplaceAll(NOTEHANDLE note, WORD flags, const char* name, WORD namelength, const void* value,
                        DWORD length, BLOCKID* retitem, BLOCKID* retvalue)
{
    if (STATUS status = CheckStoredValue(name, namelength, length))
        return status;
    if (!value)
        return ERR_NOTE_NULL_ARGUMENT;
    const unsigned char* bytes = static_cast<const unsigned char*>(value);
    return ReplaceAllItems(note, name, namelength, ValueType(value, length), bytes + 2, length - 2, &flags, retitem,
                           retvalue);
}

STATUS PcItemDelete(NOTEHANDLE note, const char* name, WORD namelength)
{
    if (STATUS status = CheckName(name, namelength))
        return status;
    return WithNote(note, [&](Note& n) -> STATUS {
        // Every item of the name goes in one removal, or none: one whose value a reader holds
        // locked keeps the others too, and an attachment's object goes with its item.
        std::vector<BLOCKID> blocks;
        for (size_t index = FindFrom(n, 0, name, namelength); index != std::string::npos;
             index = FindFrom(n, index + 1, name, namelength))
            blocks.push_back(BLOCKID{n.items[index]->block, 0});
        if (blocks.empty())
            return ERR_ITEM_NOT_FOUND;
        return RemoveItems(n, blocks.data(), (DWORD)blocks.size());
    });
}

STATUS PcItemDeleteBlock(NOTEHANDLE note, BLOCKID item)
{
    return WithNote(note, [&](Note& n) -> STATUS {
        size_t index = IndexOf(n, item.pool);
        if (index == std::string::npos)
            return ERR_ITEM_INVALID_BLOCK;
        return RemoveItem(n, index);
    });
}

STATUS PcItemDeleteBlocks(NOTEHANDLE note, const BLOCKID* items, DWORD count)
{
    if (!count)
        return NOERROR;
    if (!items)
        return ERR_NOTE_NULL_ARGUMENT;
    return WithNote(note, [&](Note& n) -> STATUS { return RemoveItems(n, items, count); });
}

STATUS PcItemSetText(NOTEHANDLE note, const char* name, const char* text, WORD length)
{
    if (!name)
        return ERR_ITEM_NAME;
    if (!text)
        return ERR_NOTE_NULL_ARGUMENT;
    size_t textLength = length == 0xFFFF ? std::strlen(text) : length;
    WORD nameLength = (WORD)strnlen(name, MAXITEMNAME + 1);
    if (STATUS status = CheckName(name, nameLength))
        return status;
    if (textLength > MAXVALUELENGTH - 2)
        return ERR_ITEM_TOO_LARGE;
    // All or nothing: a text that cannot be made leaves the items of the name as they were.
    const WORD flags = ITEM_SUMMARY;
    return ReplaceAllItems(note, name, nameLength, TYPE_TEXT, text, (DWORD)textLength, &flags);
}

WORD PcItemGetText(NOTEHANDLE note, const char* name, char* buf, WORD size)
{
    if (buf && size)
        buf[0] = 0;
    return WithText(note, name, [&](const std::vector<std::pair<const char*, WORD>>& entries) -> WORD {
        return entries.empty() ? 0 : CopyText(entries[0].first, entries[0].second, buf, size);
    });
}

WORD PcItemTextCount(NOTEHANDLE note, const char* name)
{
    return WithText(note, name, [](const std::vector<std::pair<const char*, WORD>>& entries) {
        return (WORD)entries.size();
    });
}

WORD PcItemTextEntry(NOTEHANDLE note, const char* name, WORD index, char* buf, WORD size)
{
    if (buf && size)
        buf[0] = 0;
    return WithText(note, name, [&](const std::vector<std::pair<const char*, WORD>>& entries) -> WORD {
        return index < entries.size() ? CopyText(entries[index].first, entries[index].second, buf, size) : 0;
    });
}

STATUS PcItemValueRealloc(BLOCKID itemblock, BLOCKID* value, DWORD length)
{
    if (!value)
        return ERR_NOTE_NULL_ARGUMENT;
    if (length > MAXVALUELENGTH)
        return ERR_ITEM_TOO_LARGE;
    if (length < 2)
        return ERR_ITEM_VALUE;
    StorageLock lock = LockItemBlock(itemblock.pool);
    NOTEHANDLE owner = NULLHANDLE;
    Item* item = FindItem(itemblock.pool, &owner);
    if (!item)
        return ERR_ITEM_INVALID_BLOCK;
    if (item->valueOffset == 0) {
        if (STATUS status = PcMemRealloc(item->value, length))
            return status;
    } else {
        // A value inside a larger adopted block moves into a block of its own.
        if (PcMemLockCount(item->value))
            return ERR_MEM_LOCKED;
        MEMHANDLE block;
        if (STATUS status = PcMemAlloc(MEM_SHARE, length, &block))
            return status;
        std::memcpy(PcMemLock(block), LockValue(*item), std::min(length, item->valueLength));
        UnlockValue(*item);
        PcMemUnlock(block);
        PcMemFree(item->value);
        item->value = block;
        item->valueOffset = 0;
    }
    item->valueLength = length;
    item->modified = NowTicks();
    ItemsChanged(owner);
    *value = BLOCKID{item->value, item->valueOffset};
    return NOERROR;
}

STATUS PcItemModifiedTime(NOTEHANDLE note, BLOCKID item, DWORD, TIMEDATE* retmodified)
{
    if (!retmodified)
        return ERR_NOTE_NULL_ARGUMENT;
    return WithNote(note, [&](Note& n) -> STATUS {
        size_t index = IndexOf(n, item.pool);
        if (index == std::string::npos)
            return ERR_ITEM_INVALID_BLOCK;
        *retmodified = TicksToTimedate(n.items[index]->modified);
        return NOERROR;
    });
}

namespace {

/* An object item (type word, then the object descriptor: WORD object type, DWORD object id)
 * takes a copy of its storage object along, also within one database, so that each item owns its
 * object and detaching one never takes another's bytes; the copy's value names the new object,
 * which the note frees again if it is closed unsaved. */
STATUS CopyObject(DBHANDLE from, Note& to, std::vector<unsigned char>& value)
{
    constexpr WORD kObjectTypeMask = 0x3FFF;
    DWORD id = 0;
    Database* source = FindDatabase(from);
    Database* target = FindDatabase(to.db);
    if (!ObjectOfValue(value.data(), value.size(), &id) || !source || !target)
        return NOERROR;
    WORD objectType = WORD(value[2] | value[3] << 8);
    if (STATUS status = PcDbObjectSize(from, id, objectType & kObjectTypeMask, nullptr, nullptr, nullptr))
        return status;
    Transaction transaction(target->sql);
    DWORD copy = 0;
    STATUS status = transaction.status();
    if (!status)
        status = CopyStoredObject(*source, id, *target, 0, &copy);
    if (!status)
        status = transaction.Commit();
    if (status)
        return status;
    void* out = value.data() + 4;
    PcOdsWrite(&out, ODS_DWORD, &copy, 1);
    to.objects.insert(copy);
    return NOERROR;
}

/* A copied sealed item may name any object of its note's sealed values (which one cannot be read):
 * the copy's note references them all, copied along when it is of another file. */
STATUS ShareSealedObjects(const Note& from, Note& to)
{
    Database* source = FindDatabase(from.db);
    Database* target = FindDatabase(to.db);
    if (!source || !target || from.sealedObjects.empty() || &from == &to)
        return NOERROR;
    if (source->file == target->file) {
        to.sealedObjects.insert(from.sealedObjects.begin(), from.sealedObjects.end());
        return NOERROR;
    }
    Transaction transaction(target->sql);
    if (transaction.status())
        return transaction.status();
    std::map<DWORD, DWORD> copies;
    for (const auto& [named, object] : from.sealedObjects) {
        DWORD copy = 0;
        STATUS status = CopyStoredObject(*source, object, *target, named, &copy);
        if (status == ERR_OBJECT_NOT_FOUND)
            continue;
        if (status)
            return status;
        copies[named] = copy;
    }
    if (STATUS status = transaction.Commit())
        return status;
    for (const auto& [named, copy] : copies) {
        to.sealedObjects.emplace(named, copy);
        to.objects.insert(copy);
    }
    return NOERROR;
}

}  // namespace

STATUS PcItemCopy(NOTEHANDLE note, BLOCKID itemblock)
{
    // The item may come from a note of another file.
    NOTEHANDLE owner = NULLHANDLE;
    FindItem(itemblock.pool, &owner);
    StorageLock lock = LockNotes(note, owner);
    return WithNote(note, [&](Note& n) -> STATUS {
        NOTEHANDLE owner = NULLHANDLE;
        Item* source = FindItem(itemblock.pool, &owner);
        if (!source)
            return ERR_ITEM_INVALID_BLOCK;
        const unsigned char* bytes = LockValue(*source);
        std::vector<unsigned char> value(bytes, bytes + source->valueLength);
        UnlockValue(*source);
        Note* from = FindNote(owner);
        if (STATUS status = CopyObject(from ? from->db : NULLHANDLE, n, value))
            return status;
        if (from && IsSealedValue(value.data(), value.size()))
            if (STATUS status = ShareSealedObjects(*from, n))
                return status;
        return AddItemCopy(note, n, source->flags, source->name, value.data(), (DWORD)value.size(), nullptr);
    });
}
