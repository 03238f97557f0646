/*
 * qdlinks.cpp: note-link lists. Links are copied as whole 40-byte records; the count read from a
 * value is checked against its length before any link is read. Its rule: a change builds the
 * complete new value, and a note item gets it as a new item of the same name and flags, so a
 * failed change leaves the item as it was.
 */
#include <cstring>
#include <new>

#include "qditemval.h"
#include "qdlinks.h"

#include "pcmem.h"
#include "../core/scoped.h"

namespace {

using qditemval::ReadWord;
using qditemval::ThrowIfNonZero;
using qditemval::WriteWord;

constexpr DWORD HeaderSize = 4; /* the type word and the link count */
constexpr DWORD LinkSize = 40;

void WriteLink(BYTE* p, const NOTELINK& link)
{
    void* target = p;
    PcOdsWrite(&target, ODS_TIMEDATE, &link.file, 1);
    PcOdsWrite(&target, ODS_UNID, &link.view, 1);
    PcOdsWrite(&target, ODS_UNID, &link.note, 1);
}

NOTELINK ReadLink(const BYTE* p)
{
    NOTELINK link{};
    const void* source = p;
    PcOdsRead(&source, ODS_TIMEDATE, &link.file, 1);
    PcOdsRead(&source, ODS_UNID, &link.view, 1);
    PcOdsRead(&source, ODS_UNID, &link.note, 1);
    return link;
}

std::vector<BYTE> StoredLink(const NOTELINK& link)
{
    std::vector<BYTE> bytes(LinkSize);
    WriteLink(bytes.data(), link);
    return bytes;
}

bool IsLinksBody(const QDItemBody* body)
{
    return QDMapItemType(body->GetDataType(), body->GetItemFlags(), body->GetClassID()) == TYPE_NOTELINK_LIST;
}

/* The body a handle may bind to: null stays null; anything else needs the library and type 7. */
QDItemBody* LinksBody(QDItemBody* body)
{
    if (!body)
        return nullptr;
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (!IsLinksBody(body))
        QDThrow(QDERR_CONVERSION);
    return body;
}

DWORD Count(const std::vector<BYTE>& links)
{
    return (DWORD)(links.size() / LinkSize);
}

/* Links [from, to) of a stored list, appended to out. */
void CopyLinks(const std::vector<BYTE>& links, DWORD from, DWORD to, std::vector<BYTE>* out)
{
    out->insert(out->end(), links.begin() + from * LinkSize, links.begin() + to * LinkSize);
}

}  // namespace

QDLinks::QDLinks(const QDLinks& other) : QDItem(other) {}

QDLinks::QDLinks(const QDItem& item)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (!item.GetItemBody())
        QDThrow(QDERR_NO_BODY);
    Assign(nullptr, LinksBody(item.GetItemBody()));
}

QDLinks::QDLinks(QDItemBody* body)
{
    Assign(nullptr, LinksBody(body));
}

QDLinks::~QDLinks() = default;

QDLinks& QDLinks::operator=(const QDLinks& other)
{
    QDItem::operator=(other);
    return *this;
}

QDLinks& QDLinks::operator=(QDItemBody* body)
{
    return static_cast<QDLinks&>(Assign(nullptr, LinksBody(body)));
}

QDLinks& QDLinks::operator=(const QDItem& item)
{
    if (&item != this)
        Assign(nullptr, LinksBody(item.GetItemBody()));
    return *this;
}

QDRESULT QDLinks::ReadLinks(std::vector<BYTE>* links) const
{
    links->clear();
    QDItemBody* list = body();
    if (!list || !list->HasValue())
        return QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE;
    QDItemValueLock lock(list);
    DWORD size = list->GetValueSize();
    if (size < HeaderSize)
        return QDERR_CORRUPT;
    DWORD count = ReadWord(lock.get() + 2);
    if (HeaderSize + LinkSize * count > size)
        return QDERR_CORRUPT;
    try {
        links->assign(lock.get() + HeaderSize, lock.get() + HeaderSize + LinkSize * count);
    } catch (const std::bad_alloc&) {
        return QDERR_NO_MEMORY;
    }
    return 0;
}

QDRESULT QDLinks::Install(const std::vector<BYTE>& links)
{
    DWORD size = HeaderSize + (DWORD)links.size();
    /* The largest value an item holds bounds the list well below its 16-bit count. */
    if (size > MAXVALUELENGTH)
        return QDReport(QDERR_OUT_OF_RANGE);
    std::vector<BYTE> value(size);
    WriteWord(value.data(), TYPE_NOTELINK_LIST);
    WriteWord(value.data() + 2, (WORD)Count(links));
    if (!links.empty())
        std::memcpy(value.data() + HeaderSize, links.data(), links.size());

    QDItemBody* list = body();
    if (!list) {
        QDItemBody* created = nullptr;
        try {
            created = new QDItemBody(value.data(), TYPE_NOTELINK_LIST, (WORD)size);
        } catch (QDRESULT status) {
            return QDReport(status);
        }
        Assign(nullptr, created);
        return 0;
    }
    if (list->IsNoteItem()) {
        QDOwnedBlock block;
        STATUS status = block.Alloc(0, size);
        if (status != NOERROR)
            return QDReport(QDPlatformStatus(status));
        {
            QDLockedBlock to(block.Get());
            if (!to)
                return QDReport(QDERR_NO_MEMORY);
            std::memcpy(to.Get(), value.data(), size);
        }
        // The item takes the block over, also when the change fails.
        return list->SetNoteItemValue(BLOCKID{block.Release(), 0}, size);
    }
    QDRESULT status = list->ResizeValue(size);
    if (status)
        return status;
    QDItemValueLock lock(list);
    std::memcpy(lock.get(), value.data(), size);
    return 0;
}

DWORD QDLinks::GetCount() const
{
    if (!body())
        return 0;
    std::vector<BYTE> links;
    QDThrowIfError(ReadLinks(&links));
    return Count(links);
}

NOTELINK QDLinks::operator[](DWORD index) const
{
    if (!body())
        QDThrow(QDERR_NO_BODY);
    std::vector<BYTE> links;
    QDRESULT status = ReadLinks(&links);
    if (status)
        QDThrow(status);
    if (index >= Count(links))
        QDThrow(QDERR_INVALID_PARAMETER);
    return ReadLink(links.data() + index * LinkSize);
}

QDRESULT QDLinks::SetValue(const NOTELINK& link)
{
    return Install(StoredLink(link));
}

QDRESULT QDLinks::SetValue(const QDLinks& other)
{
    if (!other.body())
        return QDReport(QDERR_INVALID_PARAMETER);
    std::vector<BYTE> links;
    QDRESULT status = other.ReadLinks(&links);
    return status ? QDReport(status) : Install(links);
}

QDRESULT QDLinks::Insert(DWORD index, const NOTELINK& link)
{
    if (!body())
        return index == 0 ? SetValue(link) : QDReport(QDERR_INVALID_PARAMETER);
    std::vector<BYTE> links, result;
    QDRESULT status = ReadLinks(&links);
    if (status)
        return QDReport(status);
    DWORD count = Count(links);
    if (index > count)
        return QDReport(QDERR_INVALID_PARAMETER);
    CopyLinks(links, 0, index, &result);
    std::vector<BYTE> stored = StoredLink(link);
    result.insert(result.end(), stored.begin(), stored.end());
    CopyLinks(links, index, count, &result);
    return Install(result);
}

QDRESULT QDLinks::Insert(DWORD index, const QDLinks& other)
{
    if (!other.body())
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!body())
        return index == 0 ? SetValue(other) : QDReport(QDERR_INVALID_PARAMETER);
    std::vector<BYTE> links, inserted, result;
    QDRESULT status = ReadLinks(&links);
    if (!status)
        status = other.ReadLinks(&inserted);
    if (status)
        return QDReport(status);
    DWORD count = Count(links);
    if (index > count)
        return QDReport(QDERR_INVALID_PARAMETER);
    CopyLinks(links, 0, index, &result);
    result.insert(result.end(), inserted.begin(), inserted.end());
    CopyLinks(links, index, count, &result);
    return Install(result);
}

QDRESULT QDLinks::Append(const NOTELINK& link)
{
    if (!body())
        return SetValue(link);
    std::vector<BYTE> links;
    QDRESULT status = ReadLinks(&links);
    return status ? QDReport(status) : Insert(Count(links), link);
}

QDRESULT QDLinks::Append(const QDLinks& other)
{
    if (!other.body())
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!body())
        return SetValue(other);
    std::vector<BYTE> links;
    QDRESULT status = ReadLinks(&links);
    return status ? QDReport(status) : Insert(Count(links), other);
}

QDRESULT QDLinks::Delete(DWORD index, DWORD count)
{
    return ForwardResult([&] {
        std::vector<BYTE> links, result;
        QDRESULT status = ReadLinks(&links);
        if (status)
            return QDReport(status);
        DWORD n = Count(links);
        if (index > n || count > n - index || count == n)
            return QDReport(QDERR_INVALID_PARAMETER);
        CopyLinks(links, 0, index, &result);
        CopyLinks(links, index + count, n, &result);
        return Install(result);
    });
}

QDRESULT QDLinks::Delete(DWORD count, const DWORD* positions)
{
    if (count && !positions)
        return QDReport(QDERR_NULL_POINTER);
    for (DWORD i = 1; i < count; ++i)
        if (positions[i] <= positions[i - 1])
            return QDReport(QDERR_INVALID_PARAMETER);
    return ForwardResult([&] {
        std::vector<BYTE> links, result;
        QDRESULT status = ReadLinks(&links);
        if (status)
            return QDReport(status);
        DWORD n = Count(links);
        if (count >= n)
            return QDReport(QDERR_INVALID_PARAMETER);
        if (count && positions[count - 1] >= n)
            return QDReport(QDERR_INVALID_PARAMETER);
        DWORD next = 0;
        for (DWORD i = 0; i < n; ++i) {
            if (next < count && positions[next] == i)
                ++next;
            else
                CopyLinks(links, i, i + 1, &result);
        }
        return Install(result);
    });
}

QDLinks& QDLinks::operator<<(const NOTELINK& link)
{
    ThrowIfNonZero(Append(link));
    return *this;
}

QDLinks& QDLinks::operator<<(const QDLinks& other)
{
    ThrowIfNonZero(Append(other));
    return *this;
}
