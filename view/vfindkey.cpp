/*
 * vfindkey.cpp: the keys of a lookup by sorted columns: typed keys in the platform's form, the
 * list that packs them into one item table, and the options word handed to the platform. It
 * performs no lookup itself (vnavbody.cpp does); its rule: the packed table never passes its
 * limit, and a key that would take it past is refused before any lookup starts.
 */
#include "qdview.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr DWORD kMaxKeys = 0xFFFF;

}  // namespace

QDVFFindKey::QDVFFindKey(const QDString& text, QDRESULT* status)
{
    QDAssert(status != nullptr, "error", "vfindkey", __LINE__);
    DWORD length = text.GetBufLength();
    if (length >= 0xFFFE) {
        *status = QDERR_STRING_TOO_LONG;
        return;
    }
    static const char empty = 0;
    *status = Assign(length ? text.GetBuf() : &empty, (WORD)length, TYPE_TEXT);
}

QDVFFindKey::QDVFFindKey(const double& number, QDRESULT* status)
{
    QDAssert(status != nullptr, "error", "vfindkey", __LINE__);
    *status = Assign(&number, sizeof number, TYPE_NUMBER);
}

QDVFFindKey::QDVFFindKey(const QDDatetime& stamp, QDRESULT* status)
{
    QDAssert(status != nullptr, "error", "vfindkey", __LINE__);
    const TIMEDATE& value = stamp.GetTIMEDATE();
    *status = Assign(&value, sizeof value, TYPE_TIME);
}

QDVFFindKey::QDVFFindKey(const QDVFFindKey& other) : QDPellumClass(other)
{
    if (!other.Value)
        return;
    Value = static_cast<BYTE*>(std::malloc(other.ValueLength));
    if (!Value)
        QDThrow(QDERR_NO_MEMORY);
    std::memcpy(Value, other.Value, other.ValueLength);
    ValueLength = other.ValueLength;
}

QDVFFindKey::~QDVFFindKey()
{
    std::free(Value);
}

QDRESULT QDVFFindKey::Assign(const void* data, WORD length, WORD type)
{
    QDAssert(data != nullptr, "value", "vfindkey", __LINE__);
    std::free(Value);
    Value = nullptr;
    ValueLength = 0;
    if (length == 0)
        return QDERR_OUT_OF_RANGE;
    Value = static_cast<BYTE*>(std::malloc((size_t)length + 2));
    if (!Value)
        QDThrow(QDERR_NO_MEMORY);
    std::memcpy(Value, &type, 2);
    std::memcpy(Value + 2, data, length);
    ValueLength = (WORD)(length + 2);
    return 0;
}

const BYTE* QDVFFindKey::Data(WORD type) const
{
    if (!Value)
        QDThrow(QDERR_NO_BODY);
    WORD stored;
    std::memcpy(&stored, Value, 2);
    if (stored != type)
        QDThrow(QDERR_CONVERSION);
    return Value + 2;
}

QDVFFindKey::operator QDString() const
{
    const BYTE* data = Data(TYPE_TEXT);
    return QDString(std::string(reinterpret_cast<const char*>(data), ValueLength - 2).c_str());
}

QDVFFindKey::operator double() const
{
    double number;
    std::memcpy(&number, Data(TYPE_NUMBER), sizeof number);
    return number;
}

QDVFFindKey::operator QDDatetime() const
{
    TIMEDATE stamp;
    std::memcpy(&stamp, Data(TYPE_TIME), sizeof stamp);
    return QDDatetime(stamp);
}

/* ---- The list ---- */

QDVFFindKeys::~QDVFFindKeys()
{
    Free();
}

QDVFFindKeys& QDVFFindKeys::operator=(const QDVFFindKeys& other)
{
    if (this != &other)
        Copy(other);
    return *this;
}

void QDVFFindKeys::DropTable() const
{
    std::free(ItemTable);
    ItemTable = nullptr;
}

QDRESULT QDVFFindKeys::Append(QDVFFindKey* key)
{
    QDAssert(key != nullptr, "key", "vfindkey", __LINE__);
    std::unique_ptr<QDVFFindKey> owned(key);  // the keys take it, or it goes
    if (Keys.GetCount() >= kMaxKeys)
        return QDReport(QDERR_QDVFFINDKEYS_OBJECT_ALREADY_MAXIMUM);
    if (QDRESULT status = Keys.AddObject(owned.get()))
        return QDReport(status);
    owned.release();
    DropTable();
    return 0;
}

/* The typed appends build their key on the tracked heap; a key that failed is not added. */
#define QDVF_TYPED_APPEND(KeyType)                               \
    QDRESULT QDVFFindKeys::Append(const KeyType& value)          \
    {                                                            \
        QDRESULT status = 0;                                     \
        auto key = std::make_unique<QDVFFindKey>(value, &status); \
        if (status)                                              \
            return QDReport(status);                             \
        return Append(key.release());                            \
    }
QDVF_TYPED_APPEND(QDString)
QDVF_TYPED_APPEND(double)
QDVF_TYPED_APPEND(QDDatetime)
#undef QDVF_TYPED_APPEND

QDVFFindKey& QDVFFindKeys::operator[](DWORD index) const
{
    if (index >= Keys.GetCount())
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    QDPellumClass* at = Keys.GetFirst();
    for (DWORD i = 0; i < index; ++i)
        at = Keys.GetNext(at);
    return *static_cast<QDVFFindKey*>(at);
}

const void* QDVFFindKeys::GetItemTable() const
{
    if (ItemTable)
        return ItemTable;
    DWORD n = Keys.GetCount();
    DWORD total = 4;
    for (QDPellumClass* at = Keys.GetFirst(); at; at = Keys.GetNext(at))
        total += static_cast<QDVFFindKey*>(at)->GetValueLength() + 4;
    if (total > 0xFFFF)
        QDThrow(QDERR_QDVFFINDKEYS_ITEM_TABLE_EXCEEDS);
    auto* table = static_cast<BYTE*>(std::malloc(total));
    if (!table)
        QDThrow(QDERR_NO_MEMORY);
    WORD words[2] = {(WORD)total, (WORD)n};
    std::memcpy(table, words, 4);
    DWORD i = 0, value = 4 + 4 * n;
    for (QDPellumClass* at = Keys.GetFirst(); at; at = Keys.GetNext(at), ++i) {
        auto* key = static_cast<QDVFFindKey*>(at);
        WORD descriptor[2] = {0, key->GetValueLength()};
        std::memcpy(table + 4 + 4 * i, descriptor, 4);
        std::memcpy(table + value, key->GetValue(), key->GetValueLength());
        value += key->GetValueLength();
    }
    ItemTable = table;
    return ItemTable;
}

void QDVFFindKeys::Copy(const QDVFFindKeys& other)
{
    Free();
    for (QDPellumClass* at = other.Keys.GetFirst(); at; at = other.Keys.GetNext(at)) {
        auto key = std::make_unique<QDVFFindKey>(*static_cast<QDVFFindKey*>(at));
        if (QDRESULT status = Keys.AddObject(key.get())) {
            key.reset();
            Free();
            QDThrow(status);
        }
        key.release();  // the keys hold it now
    }
    if (other.ItemTable) {
        WORD total;
        std::memcpy(&total, other.ItemTable, 2);
        ItemTable = static_cast<BYTE*>(std::malloc(total));
        if (ItemTable)
            std::memcpy(ItemTable, other.ItemTable, total);
    }
}

void QDVFFindKeys::Free()
{
    DropTable();
    Keys.DeleteAllObjects();
}

/* ---- Options ---- */

QDRESULT QDVFFindOptions::SetComparison(QDVFCOMPARISON comparison)
{
    if (comparison & ~FIND_COMPARE_MASK)
        return QDReport(QDERR_INVALID_PARAMETER);
    Flags = (WORD)((Flags & ~FIND_COMPARE_MASK) | comparison);
    return 0;
}
