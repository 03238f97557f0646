/*
 * itemcache.cpp: the item cache of a note body: joining and leaving the cache, the slots of the
 * open's list, and the list a thread keeps from one open to the next.
 */
#include "itemcache.h"

#include <cstring>
#include <strings.h>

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
 * hundreds of items goes back to the heap instead, and the thread's end frees the kept one. */
struct KeptItemList {
    static constexpr size_t kMostSlots = 512;
    static constexpr size_t kMostNameBytes = 16 * 1024;
    std::unique_ptr<QDOpenItems> list;
    bool gone = false;  // the thread is ending: lists go back to the heap
    ~KeptItemList()
    {
        gone = true;
        list.reset();
    }
};
thread_local KeptItemList KeptItems;

/* Takes `done` (never null): the thread keeps it or the heap has it back. Callers skip the call
 * for no list, which every note's last close and its end are. */
void KeepItemList(QDOpenItems* done)
{
    std::unique_ptr<QDOpenItems> list(done);
    if (KeptItems.gone || KeptItems.list || list->slots.capacity() > KeptItemList::kMostSlots ||
        list->names.capacity() > KeptItemList::kMostNameBytes)
        return;
    list->slots.clear();
    list->names.clear();
    list->making = SIZE_MAX;
    list->stamp = 0;
    list->byName = false;
    KeptItems.list = std::move(list);
}

}  // namespace

QDItemCache::~QDItemCache()
{
    if (Open)
        KeepItemList(Open.release());
}

std::unique_ptr<QDOpenItems> QDItemCache::TakeList()
{
    if (KeptItems.list)
        return std::move(KeptItems.list);
    return std::make_unique<QDOpenItems>();
}

void QDItemCache::SetList(std::unique_ptr<QDOpenItems> list, bool left)
{
    if (Open)
        KeepItemList(Open.release());
    Open = std::move(list);
    Left = left && Open;
}

void QDItemCache::EndOpen()
{
    if (Open)
        KeepItemList(Open.release());
    Left = false;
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
