/*
 * qditemar.cpp: item arrays, filled once from a note body's item cache. The array owns no item: its
 * entries are the cache's bodies. Its rule: a closed array keeps neither item bodies nor the note.
 */
#include <new>
#include <vector>

#include "qditemar.h"

QDItemArrayBody::QDItemArrayBody(QDNoteBody* notebody, QDCLASSID classid)
    : QDBody(notebody ? notebody->GetSession() : nullptr), Count(0), ItemType(0), ClassID(classid),
      ItemCache(nullptr)
{
    Init(notebody);
}

QDItemArrayBody::QDItemArrayBody(QDNoteBody* notebody, DWORD itemtype)
    : QDBody(notebody ? notebody->GetSession() : nullptr), Count(0), ItemType(itemtype), ClassID((QDCLASSID)0),
      ItemCache(nullptr)
{
    Init(notebody);
}

void QDItemArrayBody::Init(QDNoteBody* notebody)
{
    QDAssert(notebody != nullptr, "notebody", __FILE__, __LINE__);
    Note = notebody;
    ItemCache = &notebody->GetItemCache();
    (void)Refresh();  // a constructor has no status: an array that could not read stays empty
}

QDItemArrayBody::~QDItemArrayBody()
{
    Close();
}

void QDItemArrayBody::Purge()
{
    for (DWORD i = 0; i < Count; ++i)
        if (Items[i])
            QDBody::ReleaseReference(Items[i]);
}

void QDItemArrayBody::ReallocArrayBuffer(DWORD n)
{
    if (n == Count)
        return;
    std::vector<QDItemBody*>().swap(Items);
    Count = 0;
    if (n) {
        try {
            Items.assign(n, nullptr);
        } catch (const std::bad_alloc&) {
            QDThrow(QDERR_NO_MEMORY);
        }
    }
    Count = n;
}

QDRESULT QDItemArrayBody::Refresh()
{
    if (!ItemCache)
        return QDReport(QDERR_NO_BODY);
    Purge();
    // Every match is in the cache, so the cache's size bounds their number.
    DWORD capacity = ItemCache->GetCount();
    ReallocArrayBuffer(capacity);
    DWORD matches = 0;
    for (QDPellumClass* p = ItemCache->GetFirst(); p && matches < capacity; p = ItemCache->GetNext(p)) {
        QDItemBody* item = static_cast<QDItemBody*>(p);
        bool match = ClassID ? item->GetClassID() == ClassID
                             : ItemType == 0xFFFFFFFFu ||
                                   QDMapItemType(item->GetDataType(), item->GetItemFlags(), item->GetClassID()) ==
                                       ItemType;
        if (match) {
            item->AddReference();
            Items[matches++] = item;
        }
    }
    if (matches != capacity) {
        // The array keeps no more room than its matches.
        std::vector<QDItemBody*> exact;
        try {
            exact.assign(Items.begin(), Items.begin() + matches);
        } catch (const std::bad_alloc&) {
            Count = matches;
            QDThrow(QDERR_NO_MEMORY);
        }
        Items.swap(exact);
        Count = matches;
    }
    return 0;
}

DWORD QDItemArrayBody::GetCount() const
{
    if (!ItemCache) {
        (void)QDReport(QDERR_NO_BODY);  // thrown when all errors are; else the count is 0
        return 0;
    }
    return Count;
}

QDItem QDItemArrayBody::operator[](DWORD index) const
{
    if (!ItemCache)
        QDThrow(QDERR_NO_BODY);
    if (index >= Count || index >= Items.size())
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    return QDItem(Items[index]);
}

QDRESULT QDItemArrayBody::Close()
{
    if (!ItemCache)
        return QDWARN_NOT_OPEN;
    Purge();
    std::vector<QDItemBody*>().swap(Items);
    ItemCache = nullptr;
    Note = nullptr;
    return 0;
}

DWORD QDItemArray::GetCount() const
{
    return BodyOrThrow()->GetCount();
}

QDItem QDItemArray::operator[](DWORD index) const
{
    return (*BodyOrThrow())[index];
}

QDNote QDItemArray::GetNote() const
{
    return BodyOrThrow()->GetNote();
}

void QDItemArray::Assign(QDNoteBody*, QDItemArrayBody* newBody)
{
    QDAssert(newBody != nullptr, "itemb", __FILE__, __LINE__);
    QDHandle<QDItemArrayBody>::operator=(newBody);
}
