/*
 * list.cpp: text lists in the stored TEXT_LIST layout, over platform memory handles.
 *
 * Every call first reads the list's shape (count, where the lengths and texts start, the size) with
 * bounds it can trust; nothing is read or written outside that shape or the block that holds it.
 */
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "pclist.h"
#include "pcmem.h"

namespace ipellum {
namespace {

constexpr DWORD kMaxListSize = MEM_MAXSIZE;
constexpr WORD kTypeTextList = TYPE_TEXT_LIST;

WORD LoadWord(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

void StoreWord(BYTE* p, WORD value)
{
    p[0] = (BYTE)(value & 0xFF);
    p[1] = (BYTE)(value >> 8);
}

/* Where the parts of one list lie, as offsets from its first byte. */
struct ListShape {
    DWORD countOffset;    /* the count word (after the type word when prefixed) */
    DWORD lengthsOffset;  /* the first length word */
    DWORD textOffset;     /* the first text byte */
    DWORD size;           /* the whole list */
    WORD count;

    DWORD LengthAt(WORD index) const { return lengthsOffset + 2u * index; }
};

DWORD HeaderSize(BOOL prefix)
{
    return (prefix ? 2u : 0u) + 2u;
}

/* Reads the shape of the list at base, which may hold at most `limit` bytes. */
STATUS ReadShape(const BYTE* base, BOOL prefix, DWORD limit, ListShape* shape)
{
    limit = std::min(limit, kMaxListSize);
    shape->countOffset = prefix ? 2u : 0u;
    shape->lengthsOffset = shape->countOffset + 2u;
    if (shape->lengthsOffset > limit)
        return ERR_LIST_CORRUPT;
    shape->count = LoadWord(base + shape->countOffset);
    shape->textOffset = shape->lengthsOffset + 2u * shape->count;
    if (shape->textOffset > limit)
        return ERR_LIST_CORRUPT;
    DWORD size = shape->textOffset;
    for (WORD i = 0; i < shape->count; ++i) {
        size += LoadWord(base + shape->LengthAt(i));
        if (size > limit)
            return ERR_LIST_CORRUPT;
    }
    shape->size = size;
    return NOERROR;
}

/* The offset of entry `index`'s text (index may equal the count: the end of the texts). */
DWORD TextOffsetOf(const BYTE* base, const ListShape& shape, WORD index)
{
    DWORD offset = shape.textOffset;
    for (WORD i = 0; i < index; ++i)
        offset += LoadWord(base + shape.LengthAt(i));
    return offset;
}

/*
 * The lists PcListAlloc handed out, so that PcListPutEntry, which gets only an address, can find the
 * block and its size. An entry is trusted only while its handle is locked at that very address.
 */
class AllocatedLists {
public:
    void Add(MEMHANDLE handle)
    {
        std::lock_guard<std::mutex> guard(mutex);
        Prune();
        handles.push_back(handle);
    }

    /* The handle of the locked list block that starts at addr, or NULLHANDLE. */
    MEMHANDLE Find(const void* addr)
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (MEMHANDLE handle : handles) {
            if (PcMemLockCount(handle) == 0)
                continue;
            void* current = PcMemLock(handle);
            PcMemUnlock(handle);
            if (current == addr)
                return handle;
        }
        return NULLHANDLE;
    }

private:
    /* Forget blocks that are no longer locked: their addresses mean nothing now. */
    void Prune()
    {
        handles.erase(std::remove_if(handles.begin(), handles.end(),
                                     [](MEMHANDLE handle) { return PcMemLockCount(handle) == 0; }),
                      handles.end());
    }

    std::mutex mutex;
    std::vector<MEMHANDLE> handles;
};

AllocatedLists& Allocated()
{
    static AllocatedLists* lists = new AllocatedLists;  // never destroyed: used until the process ends
    return *lists;
}

/* A locked list block for the calls that take a handle; unlocks on every way out. */
class LockedList {
public:
    explicit LockedList(MEMHANDLE handle) : handle(handle), base(static_cast<BYTE*>(PcMemLock(handle))) {}
    ~LockedList() { Unlock(); }
    LockedList(const LockedList&) = delete;
    LockedList& operator=(const LockedList&) = delete;

    BYTE* Base() const { return base; }
    DWORD BlockSize() const { return PcMemSize(handle); }
    void Unlock()
    {
        if (base)
            PcMemUnlock(handle);
        base = nullptr;
    }
    STATUS Relock()
    {
        base = static_cast<BYTE*>(PcMemLock(handle));
        return base ? NOERROR : ERR_LIST_ARGUMENT;
    }

private:
    MEMHANDLE handle;
    BYTE* base;
};

/* Locks the list of a handle call and reads its shape within both the given size and the block. */
STATUS OpenList(LockedList& list, BOOL prefix, const WORD* size, ListShape* shape)
{
    if (!size || !list.Base())
        return ERR_LIST_ARGUMENT;
    return ReadShape(list.Base(), prefix, std::min<DWORD>(*size, list.BlockSize()), shape);
}

/* The text to write, copied aside when it lies in the block about to be rearranged or moved. */
const char* StableText(const BYTE* base, DWORD blocksize, const char* text, WORD length, std::string& copy)
{
    const BYTE* start = reinterpret_cast<const BYTE*>(text);
    if (length && start >= base && start < base + blocksize) {
        copy.assign(text, length);
        return copy.data();
    }
    return text;
}

/* Gives a block back the bytes a list no longer uses; a block that cannot shrink keeps its spare
 * bytes, which harms nothing since the list size says where the list ends. */
void ShrinkTo(MEMHANDLE handle, DWORD size)
{
    if (PcMemSize(handle) > size)
        (void)PcMemRealloc(handle, size);
}

}  // namespace
}  // namespace ipellum

using namespace ipellum;

STATUS PcListAlloc(WORD count, WORD textsize, BOOL prefix, MEMHANDLE* rethandle, void** retaddr, WORD* retsize)
{
    if (!rethandle || !retaddr || !retsize)
        return ERR_LIST_ARGUMENT;
    DWORD size = HeaderSize(prefix) + 2u * count + textsize;
    if (size > kMaxListSize)
        return ERR_LIST_TOO_BIG;
    MEMHANDLE handle = NULLHANDLE;
    STATUS status = PcMemAlloc(0, size, &handle);
    if (status != NOERROR)
        return status;
    BYTE* base = static_cast<BYTE*>(PcMemLock(handle));
    if (!base) {
        PcMemFree(handle);
        return ERR_LIST_ARGUMENT;
    }
    std::memset(base, 0, size);
    if (prefix)
        StoreWord(base, kTypeTextList);
    StoreWord(base + (prefix ? 2 : 0), count);
    Allocated().Add(handle);
    *rethandle = handle;
    *retaddr = base;
    *retsize = (WORD)size;
    return NOERROR;
}

STATUS PcListPutEntry(void* addr, BOOL prefix, WORD index, const char* text, WORD length)
{
    if (!addr || (length && !text))
        return ERR_LIST_ARGUMENT;
    MEMHANDLE handle = Allocated().Find(addr);
    if (handle == NULLHANDLE)
        return ERR_LIST_UNKNOWN_BLOCK;
    BYTE* base = static_cast<BYTE*>(addr);
    DWORD blocksize = PcMemSize(handle);
    ListShape shape;
    STATUS status = ReadShape(base, prefix, blocksize, &shape);
    if (status != NOERROR)
        return status;
    if (index >= shape.count)
        return ERR_LIST_INDEX;
    DWORD offset = TextOffsetOf(base, shape, index);
    DWORD oldlength = LoadWord(base + shape.LengthAt(index));
    DWORD tail = shape.size - offset - oldlength;
    if (shape.size - oldlength + length > blocksize)
        return ERR_LIST_NO_ROOM;
    std::string copy;
    text = StableText(base, blocksize, text, length, copy);
    std::memmove(base + offset + length, base + offset + oldlength, tail);
    if (length)
        std::memmove(base + offset, text, length);
    StoreWord(base + shape.LengthAt(index), length);
    return NOERROR;
}

STATUS PcListInsertEntry(MEMHANDLE handle, BOOL prefix, WORD* size, WORD index, const char* text, WORD length)
{
    if (length && !text)
        return ERR_LIST_ARGUMENT;
    LockedList list(handle);
    ListShape shape;
    STATUS status = OpenList(list, prefix, size, &shape);
    if (status != NOERROR)
        return status;
    DWORD newsize = shape.size + 2u + length;
    if (newsize > kMaxListSize)
        return ERR_LIST_TOO_BIG;
    index = std::min(index, shape.count);
    DWORD lengthAt = shape.LengthAt(index);
    DWORD offset = TextOffsetOf(list.Base(), shape, index);

    std::string copy;
    text = StableText(list.Base(), list.BlockSize(), text, length, copy);
    if (list.BlockSize() < newsize) {
        list.Unlock();
        status = PcMemRealloc(handle, newsize);
        if (status != NOERROR)
            return status;
        if ((status = list.Relock()) != NOERROR)
            return status;
    }
    BYTE* p = list.Base();
    /* Texts from the entry on move by the new length word and text; the lengths from index on and the
     * texts before the entry move by the new length word. */
    std::memmove(p + offset + 2u + length, p + offset, shape.size - offset);
    std::memmove(p + lengthAt + 2u, p + lengthAt, offset - lengthAt);
    StoreWord(p + lengthAt, length);
    if (length)
        std::memcpy(p + offset + 2u, text, length);
    StoreWord(p + shape.countOffset, (WORD)(shape.count + 1));
    *size = (WORD)newsize;
    return NOERROR;
}

STATUS PcListDeleteEntry(MEMHANDLE handle, BOOL prefix, WORD* size, WORD index)
{
    DWORD newsize;
    {
        LockedList list(handle);
        ListShape shape;
        STATUS status = OpenList(list, prefix, size, &shape);
        if (status != NOERROR)
            return status;
        if (index >= shape.count)
            return ERR_LIST_INDEX;
        BYTE* p = list.Base();
        DWORD lengthAt = shape.LengthAt(index);
        DWORD length = LoadWord(p + lengthAt);
        DWORD offset = TextOffsetOf(p, shape, index);
        std::memmove(p + lengthAt, p + lengthAt + 2u, offset - lengthAt - 2u);
        std::memmove(p + offset - 2u, p + offset + length, shape.size - offset - length);
        StoreWord(p + shape.countOffset, (WORD)(shape.count - 1));
        newsize = shape.size - 2u - length;
    }
    ShrinkTo(handle, newsize);
    *size = (WORD)newsize;
    return NOERROR;
}

STATUS PcListClear(MEMHANDLE handle, BOOL prefix, WORD* size)
{
    DWORD newsize = HeaderSize(prefix);
    {
        LockedList list(handle);
        if (!size || !list.Base())
            return ERR_LIST_ARGUMENT;
        /* Only the count is rewritten, so a list whose lengths do not add up can still be emptied. */
        if (std::min<DWORD>(*size, list.BlockSize()) < newsize)
            return ERR_LIST_CORRUPT;
        StoreWord(list.Base() + (prefix ? 2 : 0), 0);
    }
    ShrinkTo(handle, newsize);
    *size = (WORD)newsize;
    return NOERROR;
}

STATUS PcListGetEntry(const void* addr, BOOL prefix, WORD index, const char** rettext, WORD* retlength)
{
    if (!addr || !rettext || !retlength)
        return ERR_LIST_ARGUMENT;
    const BYTE* base = static_cast<const BYTE*>(addr);
    ListShape shape;
    STATUS status = ReadShape(base, prefix, kMaxListSize, &shape);
    if (status != NOERROR)
        return status;
    if (index >= shape.count)
        return ERR_LIST_INDEX;
    *rettext = reinterpret_cast<const char*>(base + TextOffsetOf(base, shape, index));
    *retlength = LoadWord(base + shape.LengthAt(index));
    return NOERROR;
}

WORD PcListCount(const void* addr, BOOL prefix)
{
    if (!addr)
        return 0;
    return LoadWord(static_cast<const BYTE*>(addr) + (prefix ? 2 : 0));
}

WORD PcListSize(const void* addr, BOOL prefix)
{
    if (!addr)
        return 0;
    ListShape shape;
    if (ReadShape(static_cast<const BYTE*>(addr), prefix, kMaxListSize, &shape) != NOERROR)
        return 0;
    return (WORD)shape.size;
}

STATUS PcListCopyToBlock(const void* addr, BOOL prefix, BLOCKID* retblock)
{
    if (!addr || !retblock)
        return ERR_LIST_ARGUMENT;
    ListShape shape;
    STATUS status = ReadShape(static_cast<const BYTE*>(addr), prefix, kMaxListSize, &shape);
    if (status != NOERROR)
        return status;
    MEMHANDLE handle = NULLHANDLE;
    if ((status = PcMemAlloc(0, shape.size, &handle)) != NOERROR)
        return status;
    void* copy = PcMemLock(handle);
    if (!copy) {
        PcMemFree(handle);
        return ERR_LIST_ARGUMENT;
    }
    std::memcpy(copy, addr, shape.size);
    PcMemUnlock(handle);
    retblock->pool = handle;
    retblock->offset = 0;
    return NOERROR;
}

STATUS PcListValidate(const void* addr, BOOL prefix, DWORD size, WORD* retsize)
{
    if (!addr)
        return ERR_LIST_ARGUMENT;
    ListShape shape;
    STATUS status = ReadShape(static_cast<const BYTE*>(addr), prefix, size, &shape);
    if (status == NOERROR && retsize)
        *retsize = (WORD)shape.size;
    return status;
}
