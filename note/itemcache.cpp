/*
 * itemcache.cpp: the item cache of a note body: joining and leaving the cache, the slots of the
 * open's list, and the list a thread keeps from one open to the next.
 */
#include "itemcache.h"

#include <cstring>
#include <strings.h>
#include <utility>

#include "qdcommon.h"

QDOpenItems::Slot* QDOpenItems::Find(BLOCKID item)
{
    for (Slot& slot : slots)
        if (slot.entry.item.pool == item.pool && slot.entry.item.offset == item.offset)
            return &slot;
    return nullptr;
}

namespace {

/* The list of items a thread keeps from its last close for its next open, so that notes opened
 * one after another list their items in the same storage. A list grown past a note of some
 * hundreds of items goes back to the heap instead, and the thread's end frees the kept one. The
 * kept list itself needs no set-up, so that each open and close reaches it in one step; the
 * thread's end is arranged by the first list the thread keeps. */
struct KeptItemList {
    static constexpr size_t kMostSlots = 512;
    static constexpr size_t kMostNameBytes = 16 * 1024;
    QDOpenItems* list;
    void* cache;  // the room of a cache that ended
    bool armed;   // the thread's end frees the kept list and room
    bool gone;    // the thread is ending: lists and rooms go back to the heap
};
thread_local KeptItemList KeptItems{nullptr, nullptr, false, false};

struct KeptItemListEnd {
    ~KeptItemListEnd()
    {
        KeptItems.gone = true;
        delete KeptItems.list;
        KeptItems.list = nullptr;
        ::operator delete(KeptItems.cache);
        KeptItems.cache = nullptr;
    }
};

[[gnu::noinline]] void ArmKeptItemList()
{
    // Made by the thread's first call: its end runs at the thread's end.
    thread_local KeptItemListEnd end;
    (void)end;
    KeptItems.armed = true;
}

/* Takes `list` (never null): the thread keeps it or the heap has it back. Callers skip the call
 * for no list, which every note's last close and its end are. */
void KeepItemList(std::unique_ptr<QDOpenItems>&& list)
{
    KeptItemList& kept = KeptItems;
    if (kept.gone || kept.list || list->slots.capacity() > KeptItemList::kMostSlots ||
        list->names.capacity() > KeptItemList::kMostNameBytes) {
        list.reset();
        return;
    }
    list->slots.clear();
    list->names.clear();
    list->making = SIZE_MAX;
    list->stamp = 0;
    list->viewStamp = 0;
    list->byName = false;
    if (!kept.armed)
        ArmKeptItemList();
    kept.list = list.release();
}

}  // namespace

QDItemCache::~QDItemCache()
{
    if (Open)
        KeepItemList(std::move(Open));
}

void* QDItemCache::operator new(size_t size)
{
    KeptItemList& kept = KeptItems;
    if (void* room = kept.cache) {
        kept.cache = nullptr;
        return room;
    }
    return ::operator new(size);
}

void QDItemCache::operator delete(void* room, size_t) noexcept
{
    KeptItemList& kept = KeptItems;
    if (kept.gone || kept.cache) {
        ::operator delete(room);
        return;
    }
    if (!kept.armed)
        ArmKeptItemList();
    kept.cache = room;
}

std::unique_ptr<QDOpenItems> QDItemCache::TakeList()
{
    KeptItemList& kept = KeptItems;
    if (QDOpenItems* list = kept.list) {
        kept.list = nullptr;
        return std::unique_ptr<QDOpenItems>(list);
    }
    return std::make_unique<QDOpenItems>();
}

void QDItemCache::SetList(std::unique_ptr<QDOpenItems> list, bool left)
{
    if (Open)
        KeepItemList(std::move(Open));
    Open = std::move(list);
    Pending = left ? Open.get() : nullptr;
}

void QDItemCache::EndOpen()
{
    ForgetAll();
    if (Open)
        KeepItemList(std::move(Open));
    Pending = nullptr;
    if (Chunks)
        Chunks.reset();
}

QDArena* QDItemCache::Arena()
{
    // A few bodies of a small note fit in the first chunk; a note of many items takes larger ones.
    if (!Chunks)
        Chunks.emplace(4 * 1024, 64 * 1024);
    return &*Chunks;
}

QDItemBody* QDItemCache::BodyOf(BLOCKID block) const
{
    // Straight along the cache's elements: every lookup by name comes here.
    QDPellumClass* first = List.GetFirst();
    for (const QDElement* e = first ? first->GetElement() : nullptr; e; e = e->Next)
        if (e->Object && static_cast<QDItemBody*>(e->Object)->IsBlockID(block))
            return static_cast<QDItemBody*>(e->Object);
    return nullptr;
}

bool QDItemCache::HasName(const char* name, WORD length) const
{
    // A body a deletion marked no longer stands for an item of the note.
    QDPellumClass* first = List.GetFirst();
    for (const QDElement* e = first ? first->GetElement() : nullptr; e; e = e->Next) {
        const auto* body = static_cast<const QDItemBody*>(e->Object);
        if (!body || body->GetNameLength() != length || body->IsDeleted())
            continue;
        // Names of one length mostly differ in their first byte already (a program filling a
        // note asks for each new item's name among those before it).
        const char* held = body->GetName();
        if ((!length || QDOpenItems::MayMatch(held[0], name[0])) && QDOpenItems::SameName(held, name, length))
            return true;
    }
    return false;
}

QDRESULT QDItemCache::AddItem(QDItemBody* body, bool fresh, QDNoteBody* note)
{
    QDRESULT status = 0;
    // A body fresh from the library's heap joins the cache at once, with the element it carries;
    // anything else takes the checked path, which reports what is wrong with it.
    if (body && !body->GetElement() && (fresh || body->IsOnHeap())) {
        List.AddElement(body->NewCacheElement());
    } else {
        try {
            QDThrowAllErrorsScope scope;
            status = List.AddObject(body);
        } catch (QDRESULT thrown) {
            status = thrown;
        }
    }
    if (status != 0)
        return status;
    // The cache owns the body: the note stays for handles that hold it beyond the cache.
    __atomic_store_n(&body->CacheNote, note, __ATOMIC_RELEASE);
    body->AddOwnerReference();
    // A value body made late takes the place the open kept for its item.
    if (QDOpenItems* waiting = Waiting()) {
        auto takes = [&](const QDOpenItems::Slot& slot) {
            return !slot.body && !slot.removed && body->IsBlockID(slot.entry.item);
        };
        size_t making = waiting->making;
        if (making < waiting->slots.size() && takes(waiting->slots[making])) {
            waiting->slots[making].body = body;
        } else {
            for (QDOpenItems::Slot& slot : waiting->slots)
                if (takes(slot)) {
                    slot.body = body;
                    break;
                }
        }
    }
    return 0;
}

void QDItemCache::ForgetSlot(const QDItemBody* body)
{
    if (QDOpenItems* waiting = Waiting())
        for (QDOpenItems::Slot& slot : waiting->slots)
            if (slot.body == body) {
                slot.body = nullptr;
                slot.removed = true;
            }
}
