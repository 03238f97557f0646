/*
 * qdtext.cpp: text lists over stored TEXT and TEXT_LIST values, their entries, and splitting a
 * string into a list. It does no list layout of its own: the platform's text-list calls read and
 * change the stored form. Its rule: a stand-alone value is changed in its own block; a note item's
 * value is copied, changed and handed back to its note as a new value, so a failed change leaves
 * the note's item as it was. The strings read from an entry share one body that the list keeps for
 * it, until the value's bytes change.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "qdtext.h"

#include "pclist.h"
#include "pcmem.h"
#include "sanitize.h"
#include "scoped.h"

namespace {

constexpr char kLineFeed = 0x0A;

/* A word of the stored form (little-endian). */
WORD ReadStoredWord(const BYTE* p)
{
    return (WORD)(p[0] | p[1] << 8);
}

void WriteStoredWord(BYTE* p, WORD word)
{
    p[0] = (BYTE)(word & 0xFF);
    p[1] = (BYTE)(word >> 8);
}

/* A text's platform bytes as stored: each line feed becomes a zero byte. A text without one (most
 * text) is its own stored form and is not copied; `converted` holds the bytes of one that is. */
std::string_view StoredForm(const QDString& text, std::string* converted)
{
    std::string_view bytes(text.GetBuf(), text.GetBufLength());
    if (bytes.find(kLineFeed) == std::string_view::npos)
        return bytes;
    converted->assign(bytes);
    for (char& c : *converted)
        if (c == kLineFeed)
            c = 0;
    return *converted;
}

/* Stored bytes as a string: each zero byte becomes a line feed (the string's constructor does it). */
QDString StringFromStored(const void* bytes, WORD length)
{
    return QDString(QDPlatformText(static_cast<const char*>(bytes)), (DWORD)length);
}

/* Stored bytes into a string: a body held by this string alone takes the text in place, so that
 * reading an entry into a fresh string costs one body, not a second one swapped for the first. */
void PutStored(QDString* out, const void* bytes, WORD length)
{
    QDStringBody* body = static_cast<QDStringBody*>(out->GetBodyPointer());
    if (body && body->RefCount == 1 && length <= QDSTRING_MAX_BYTES)
        body->SetupBody(QDPlatformText(static_cast<const char*>(bytes)), (DWORD)length);
    else
        *out = StringFromStored(bytes, length);
}

/* Entries are shared for lists of up to this many entries and values of up to this many bytes;
 * larger ones give each string its own body, as a value that large is rarely read entry by entry. */
constexpr DWORD kMostSharedEntries = 64;
constexpr DWORD kLargestSharedValue = 4096;

/* Where entry `index` lies in a value locked and checked (type word first); any index of a TEXT
 * gives its one text. */
[[nodiscard]] STATUS FindEntryBytes(const BYTE* value, WORD datatype, DWORD size, DWORD index, const char** text, WORD* length)
{
    if (datatype == TYPE_TEXT) {
        *text = reinterpret_cast<const char*>(value + 2);
        *length = (WORD)(size - 2);
        return NOERROR;
    }
    return PcListGetEntry(value, TRUE, (WORD)index, text, length);
}

/* The blocks of shared entries of small lists come in one size, and a thread keeps a few it let
 * go for the lists it reads next: a reader of many notes makes and drops some for each note, and
 * takes them from the heap only once. A kept block is poisoned; the thread's end frees them. */
constexpr size_t kKeptBlockSize = 1024;
constexpr int kMostKeptBlocks = 8;

struct KeptBlocks {
    void* blocks[kMostKeptBlocks];
    int count = 0;
    bool gone = false;  // the thread is ending: blocks go back to the heap
    ~KeptBlocks()
    {
        gone = true;
        while (count) {
            void* block = blocks[--count];
            QD_UNPOISON(block, kKeptBlockSize);
            std::free(block);
        }
    }
};
thread_local KeptBlocks Kept;

/* Room for a block of `size` bytes: a kept one when it is small. */
void* TakeBlock(size_t size)
{
    if (size > kKeptBlockSize)
        return std::malloc(size);
    KeptBlocks& kept = Kept;
    if (kept.count == 0)
        return std::malloc(kKeptBlockSize);
    void* block = kept.blocks[--kept.count];
    QD_UNPOISON(block, kKeptBlockSize);
    return block;
}

/* A block of `size` bytes let go (from any thread): kept by the calling thread when it has room. */
void GiveBlock(void* block, size_t size)
{
    KeptBlocks& kept = Kept;
    if (size > kKeptBlockSize || kept.gone || kept.count == kMostKeptBlocks) {
        std::free(block);
        return;
    }
    QD_POISON(block, kKeptBlockSize);
    kept.blocks[kept.count++] = block;
}

}  // namespace

/*
 * The string bodies a text body hands out for its entries: one block of slots, each holding the
 * body of one entry once it is read, followed by a copy of the value they were read from. The
 * text body keeps one reference to each body it made, and a string that reads the entry takes
 * another, so a string is never changed in place while the text body can hand its body out
 * again. The block lives while its text body keeps it or any of its bodies lives: a string read
 * from an entry stays valid after its list, and its note, are gone.
 */
struct alignas(16) QDSharedEntries {
    struct alignas(16) Head {
        QDSharedEntries* Owner;
        QDStringBody* Body;  // null until the entry is read, and again once its body is gone
    };
    /* An entry's string body, in its slot right after the slot's head. */
    class EntryBody final : public QDStringBody {
    public:
        /* Made with its first references already counted (the text body's, and the caller's when
         * `counted`): no other thread can see the body before it is handed out, so the count is
         * set rather than stepped. */
        EntryBody(const char* text, WORD length, bool counted) : QDStringBody(QDPlatformText(text), length)
        {
            RefCount = counted ? 2u : 1u;
        }
        static void* operator new(size_t, void* where) { return where; }
        static void operator delete(void*, void*) {}
        /* The last reference is gone: the slot is free, and the block may go. */
        static void operator delete(void* body)
        {
            Head* head = reinterpret_cast<Head*>(static_cast<unsigned char*>(body) - sizeof(Head));
            head->Body = nullptr;
            head->Owner->Release();
        }
    };
    static constexpr size_t kSlotSize = sizeof(Head) + (sizeof(EntryBody) + 15) / 16 * 16;

    // One for each slot whose body has not gone (a slot is counted from the start, so making its
    // body changes nothing here), and 1 while the text body keeps the block. A slot's body is made
    // at most once: the text body's reference keeps it until the text body lets the block go.
    std::atomic<size_t> Users;
    DWORD Count;
    DWORD ValueSize;

    static QDSharedEntries* Make(const BYTE* value, DWORD size, DWORD count)
    {
        void* raw = TakeBlock(BlockSize(count, size));
        if (!raw)
            QDThrow(QDERR_NO_MEMORY);
        auto* entries = new (raw) QDSharedEntries{1 + (size_t)count, count, size};
        for (DWORD i = 0; i < count; ++i)
            *entries->HeadOf(i) = Head{entries, nullptr};
        std::memcpy(entries->Value(), value, size);
        return entries;
    }
    static size_t BlockSize(DWORD count, DWORD size) { return sizeof(QDSharedEntries) + count * kSlotSize + size; }
    Head* HeadOf(DWORD index)
    {
        return reinterpret_cast<Head*>(reinterpret_cast<unsigned char*>(this + 1) + index * kSlotSize);
    }
    BYTE* Value() { return reinterpret_cast<BYTE*>(this + 1) + Count * kSlotSize; }
    bool ReadFrom(const BYTE* value, DWORD size) { return size == ValueSize && std::memcmp(Value(), value, size) == 0; }
    /* The body of entry index (made on its first read), with a reference for the caller when
     * `counted`. */
    QDRESULT Share(WORD datatype, DWORD index, QDStringBody** out, bool counted)
    {
        DWORD slot = datatype == TYPE_TEXT ? 0 : index;
        Head* head = slot < Count ? HeadOf(slot) : nullptr;
        if (!head || !head->Body) {
            const char* text = nullptr;
            WORD length = 0;
            STATUS status = FindEntryBytes(Value(), datatype, ValueSize, index, &text, &length);
            if (status != NOERROR)
                return QDPlatformStatus(status);
            if (!head)
                return QDERR_OUT_OF_RANGE;
            head->Body = new (head + 1) EntryBody(text, length, counted);
            *out = head->Body;
            return 0;
        }
        if (counted)
            head->Body->AddReference();
        *out = head->Body;
        return 0;
    }
    /* The text body lets go: of each body it made, then of the block and the slots left unmade
     * (in one step). */
    void Drop()
    {
        size_t gone = 1;  // the text body's own
        for (DWORD i = 0; i < Count; ++i) {
            Head* head = HeadOf(i);
            QDStringBody* body = head->Body;
            if (!body) {
                ++gone;
                continue;
            }
            // A body the text body alone holds: no other thread can take a reference to it (that
            // needs one held), so it goes here, and its slot with the others in one step.
            if (__atomic_load_n(&body->RefCount, __ATOMIC_ACQUIRE) == 1) {
                __atomic_store_n(&body->RefCount, 0, __ATOMIC_RELAXED);
                static_cast<EntryBody*>(body)->~EntryBody();
                head->Body = nullptr;
                ++gone;
            } else {
                QDBody::ReleaseReference(body);
            }
        }
        Release(gone);
    }
    void Release(size_t users = 1)
    {
        if (Users.fetch_sub(users, std::memory_order_acq_rel) == users) {
            const size_t size = BlockSize(Count, ValueSize);
            this->~QDSharedEntries();
            GiveBlock(this, size);
        }
    }
};

// ---------------------------------------------------------------------------------------------
// The body

QDTextBody::QDTextBody(const void* value, WORD datatype, WORD length)
    : QDItemBody(datatype, Checked(value, datatype, length), length)
{
    SetCount(length == 0 ? 0 : datatype == TYPE_TEXT_LIST ? PcListCount(value, FALSE) : 1);
}

const void* QDTextBody::Checked(const void* value, WORD datatype, WORD length)
{
    QDAssert(datatype == TYPE_TEXT || datatype == TYPE_TEXT_LIST, "vdxtype == TYPE_TEXT || vdxtype == TYPE_TEXT_LIST",
             __FILE__, __LINE__);
    if (length == 0)
        return nullptr;
    QDASSERT(value);
    // A list that arrives from elsewhere must hold what its count and lengths say before anyone
    // reads an entry of it.
    if (datatype == TYPE_TEXT_LIST && PcListValidate(value, FALSE, length, nullptr) != NOERROR)
        QDThrow(QDERR_CORRUPT);
    return value;
}

QDTextBody::QDTextBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD flags, BLOCKID value, DWORD length)
    : QDItemBody(note, item, datatype, flags, value, length)
{
}

QDTextBody::~QDTextBody()
{
    DropSharedEntries();
}

void QDTextBody::DropSharedEntries()
{
    QDSharedEntries* entries = Shared;
    Shared = nullptr;
    if (entries)
        entries->Drop();
}

QDSharedEntries* QDTextBody::CurrentEntries(const BYTE* value)
{
    if (Shared && Shared->ReadFrom(value, ValueSize))
        return Shared;
    DropSharedEntries();
    if (ValueSize > kLargestSharedValue)
        return nullptr;
    DWORD count = DataType == TYPE_TEXT_LIST ? PcListCount(value, TRUE) : 1;
    if (count > kMostSharedEntries)
        return nullptr;
    Shared = QDSharedEntries::Make(value, ValueSize, count);
    return Shared;
}

QDRESULT QDTextBody::ShareEntry(DWORD index, QDStringBody** out)
{
    return LendEntry(index, out, true);
}

QDRESULT QDTextBody::LendEntry(DWORD index, QDStringBody** out, bool counted)
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    // A read: the note's bytes without a lock while they are as the open found them.
    QDItemValueRead read(this);
    const BYTE* value = read.get();
    // Bytes equal to those the shared bodies were read from were checked when they were read.
    QDSharedEntries* entries = Shared && Shared->ReadFrom(value, ValueSize) ? Shared : nullptr;
    if (!entries) {
        if (DataType == TYPE_TEXT_LIST && PcListValidate(value, TRUE, ValueSize, nullptr) != NOERROR)
            return QDReport(QDERR_CORRUPT);
        entries = CurrentEntries(value);
    }
    if (entries) {
        QDRESULT shared = entries->Share(DataType, index, out, counted);
        return shared == 0 ? 0 : QDReport(shared);
    }
    const char* text = nullptr;
    WORD length = 0;
    STATUS status = FindEntryBytes(value, DataType, ValueSize, index, &text, &length);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    QDStringBody* body = new QDStringBody(QDPlatformText(text), length);
    if (counted)
        body->AddReference();
    *out = body;
    return 0;
}

QDRESULT QDTextBody::CheckChangeable() const
{
    if (!QDIsPellumInitialized())
        return QDERR_NOT_INITIALIZED;
    if (!HasValue())
        return QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE;
    return 0;
}

QDRESULT QDTextBody::CheckChangeAt(DWORD index, bool orEnd, DWORD* count)
{
    QDRESULT status = CheckChangeable();
    if (status == 0)
        status = CountEntries(count);
    if (status == 0 && (orEnd ? index > *count : index >= *count))
        status = QDERR_OUT_OF_RANGE;
    return status;
}

QDRESULT QDTextBody::CountEntries(DWORD* count)
{
    // Counting a list reads its header: a damaged one is reported here rather than thrown.
    if (EntryCount == QDITEM_COUNT_UNKNOWN && DataType == TYPE_TEXT_LIST && HasValue() && ValueSize > 2) {
        const BYTE* value = nullptr;
        QDRESULT status = LockChecked(&value);
        if (status != 0)
            return status;
        // Checked just now: counted from here, not checked a second time by GetCount.
        EntryCount = PcListCount(value, TRUE);
        UnlockValuePtr();
    }
    *count = GetCount();
    return 0;
}

QDRESULT QDTextBody::LockChecked(const BYTE** value)
{
    const BYTE* p = static_cast<const BYTE*>(LockValuePtr());
    if (DataType == TYPE_TEXT_LIST && PcListValidate(p, TRUE, ValueSize, nullptr) != NOERROR) {
        UnlockValuePtr();
        return QDERR_CORRUPT;
    }
    *value = p;
    return 0;
}

DWORD QDTextBody::GetCount() const
{
    if (EntryCount != QDITEM_COUNT_UNKNOWN)
        return EntryCount;
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    DWORD count = 0;
    if (HasValue() && ValueSize > 2) {
        if (DataType == TYPE_TEXT_LIST) {
            // Only read: the note's bytes without a lock while they are as the open found them.
            QDItemValueRead read(this);
            const BYTE* value = read.get();
            if (PcListValidate(value, TRUE, ValueSize, nullptr) != NOERROR)
                QDThrow(QDERR_CORRUPT);
            count = PcListCount(value, TRUE);
        } else {
            count = 1;
        }
    }
    EntryCount = count;
    return count;
}

QDRESULT QDTextBody::ReadEntry(const BYTE* value, DWORD index, QDString* out) const
{
    if (DataType == TYPE_TEXT) {
        PutStored(out, value + 2, (WORD)(ValueSize - 2));
        return 0;
    }
    QDAssert(DataType == TYPE_TEXT_LIST, "vdxtype==TYPE_TEXT_LIST", __FILE__, __LINE__);
    const char* text = nullptr;
    WORD length = 0;
    STATUS status = PcListGetEntry(value, TRUE, (WORD)index, &text, &length);
    if (status != NOERROR)
        return QDPlatformStatus(status);
    PutStored(out, text, length);
    return 0;
}

QDRESULT QDTextBody::GetEntry(DWORD index, QDString* out)
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDStringBody* entry = nullptr;
    QDRESULT status = ShareEntry(index, &entry);
    if (status == 0) {
        *out = entry;
        QDBody::ReleaseReference(entry);
    }
    return status;
}

QDRESULT QDTextBody::ExpandToList()
{
    if (DataType != TYPE_TEXT)
        return 0;
    WORD size = (WORD)ValueSize;
    QDAssert(size >= sizeof(WORD), "value_size >= sizeof(WORD)", __FILE__, __LINE__);
    WORD textsize = (WORD)(size - 2);
    WORD entries = textsize ? 1 : 0;
    QDOwnedBlock owned;
    void* list = nullptr;
    WORD listsize = 0;
    STATUS status = PcListAlloc(entries, textsize, TRUE, owned.Out(), &list, &listsize);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    {
        // The list comes locked: filled, then let go of before the body takes it.
        QDLockedBlock filling = QDLockedBlock::Adopt(owned.Get(), list);
        if (textsize) {
            const BYTE* value = static_cast<const BYTE*>(LockValuePtr());
            status = PcListPutEntry(list, TRUE, 0, reinterpret_cast<const char*>(value + 2), textsize);
            UnlockValuePtr();
            if (status != NOERROR)
                return QDReport(QDPlatformStatus(status));
        }
    }
    UnlockValuePtr(1);
    if (IsNoteItem()) {
        // The body takes the block over, also when the change fails.
        QDRESULT result = SetNoteItemValue(BLOCKID{owned.Release(), 0}, listsize);
        if (result != 0)
            return result;
        SetCount(entries);
        return 0;
    }
    ReplaceStandAloneValue(owned.Release(), listsize);
    SetDataType(TYPE_TEXT_LIST);
    SetCount(entries);
    SetDirty(1);
    return 0;
}

QDRESULT QDTextBody::CompactList()
{
    if (DataType != TYPE_TEXT_LIST)
        return 0;
    DWORD count = 0;
    const BYTE* checked = nullptr;
    if (EntryCount == QDITEM_COUNT_UNKNOWN && HasValue() && ValueSize > 2) {
        // Not counted yet (a value just made, as every save compacts): counted from the value as
        // checked for the narrowing, one check of it rather than one for each.
        if (QDRESULT status = LockChecked(&checked))
            return QDReport(status);
        count = EntryCount = PcListCount(checked, TRUE);
        if (count >= 2) {
            UnlockValuePtr();
            return 0;
        }
    } else {
        if (QDRESULT status = CountEntries(&count))
            return QDReport(status);
        if (count >= 2)
            return 0;
        if (QDRESULT status = LockChecked(&checked))
            return QDReport(status);
    }
    // LockChecked gives a read view of the checked value; the body owns it and narrows it in place.
    BYTE* value = const_cast<BYTE*>(checked);
    WORD length = 0;
    if (count != 0) {
        const char* text = nullptr;
        STATUS platform = PcListGetEntry(value, TRUE, 0, &text, &length);
        if (platform != NOERROR) {
            UnlockValuePtr();
            return QDReport(QDPlatformStatus(platform));
        }
        std::memmove(value + 2, text, length);
    }
    WORD type = TYPE_TEXT;
    void* p = value;
    PcOdsWrite(&p, ODS_WORD, &type, 1);
    UnlockValuePtr();
    SetDataType(TYPE_TEXT);
    ResetCount();  // an empty entry leaves an empty TEXT, which counts none
    return ResizeValue(2u + length);
}

QDRESULT QDTextBody::SetValue(const QDString& text)
{
    QDRESULT status = CheckChangeable();
    if (status != 0)
        return QDReport(status);
    std::string converted;
    std::string_view stored = StoredForm(text, &converted);
    if ((status = ResizeValue(2u + stored.size())) != 0)
        return status;
    {
        QDItemValueLock lock(this);
        void* p = lock.get();
        WORD type = TYPE_TEXT;
        PcOdsWrite(&p, ODS_WORD, &type, 1);
        if (!stored.empty())
            std::memcpy(lock.get() + 2, stored.data(), stored.size());
    }
    SetDataType(TYPE_TEXT);
    SetCount(stored.empty() ? 0 : 1);
    // An empty TEXT counts no entry, yet an empty text set as the value is one entry: it becomes
    // a list holding one text of no bytes.
    if (stored.empty())
        return Insert(0, text);
    return 0;
}

QDRESULT QDTextBody::BeginEdit(ListEdit* edit)
{
    const BYTE* value = nullptr;
    QDRESULT status = LockChecked(&value);
    if (status != 0)
        return status;
    if (IsNoteItem()) {
        BLOCKID copy{};
        STATUS platform = PcListCopyToBlock(value, TRUE, &copy);
        WORD size = PcListSize(value, TRUE);
        UnlockValuePtr();
        if (platform != NOERROR)
            return QDPlatformStatus(platform);
        *edit = ListEdit{copy.pool, size};
        return 0;
    }
    // The list calls work on the unlocked handle: every lock of the value goes first.
    UnlockValuePtr(1);
    if (QDRESULT moved = MoveValueToBlock())
        return moved;
    QDASSERT(Value.offset == 0);
    *edit = ListEdit{Value.pool, (WORD)ValueSize};
    return 0;
}

QDRESULT QDTextBody::EndEdit(const ListEdit& edit, STATUS status, DWORD count, BOOL changedSome)
{
    if (IsNoteItem()) {
        if (status != NOERROR) {
            PcMemFree(edit.handle);
            return QDReport(QDPlatformStatus(status));
        }
        QDRESULT result = SetNoteItemValue(BLOCKID{edit.handle, 0}, edit.size);
        if (result != 0)
            return result;
    } else {
        if (status != NOERROR && !changedSome)
            return QDReport(QDPlatformStatus(status));
        // Entries already inserted or deleted stay, and are recorded.
        ValueSize = edit.size;
    }
    SetCount(count);
    SetDirty(1);
    return QDReport(QDPlatformStatus(status));
}

/* The stand-alone value as a list with `stored` as entry `index` (at most the count), written into a
 * block made with its bytes; false (nothing changed, *result untouched) when the list would be
 * too long. */
bool QDTextBody::InsertByCopy(DWORD index, std::string_view stored, QDRESULT* result)
{
    const BYTE* value = nullptr;
    if (QDRESULT status = LockChecked(&value)) {
        *result = QDReport(status);
        return true;
    }
    // The entries as they are stored: a TEXT is one entry of all its bytes.
    const bool single = DataType == TYPE_TEXT;
    const DWORD count = single ? 1u : ReadStoredWord(value + 2);
    const BYTE* lengths = value + 4;
    const BYTE* texts = single ? value + 2 : lengths + 2 * count;
    auto lengthOf = [&](DWORD i) -> DWORD { return single ? ValueSize - 2 : ReadStoredWord(lengths + 2 * i); };
    DWORD textbytes = 0;
    for (DWORD i = 0; i < count; ++i)
        textbytes += lengthOf(i);
    const DWORD at = std::min<DWORD>(index, count);
    const size_t total = 4 + 2 * (size_t)(count + 1) + textbytes + stored.size();
    if (count >= 0xFFFF || total > MAXVALUELENGTH) {
        UnlockValuePtr();
        return false;
    }
    // Type word, count, the lengths, then the texts: the entry goes in at its place in both.
    // A list of common size is written on the stack, the block made from it.
    BYTE onstack[512];
    std::string longer;
    if (total > sizeof onstack)
        longer.resize(total);
    BYTE* out = total > sizeof onstack ? reinterpret_cast<BYTE*>(longer.data()) : onstack;
    WriteStoredWord(out, TYPE_TEXT_LIST);
    WriteStoredWord(out + 2, (WORD)(count + 1));
    BYTE* outlength = out + 4;
    BYTE* outtext = outlength + 2 * (count + 1);
    auto put = [&](const void* bytes, DWORD length) {
        WriteStoredWord(outlength, (WORD)length);
        outlength += 2;
        if (length)
            std::memcpy(outtext, bytes, length);
        outtext += length;
    };
    const BYTE* from = texts;
    for (DWORD i = 0; i < count; ++i) {
        if (i == at)
            put(stored.data(), (DWORD)stored.size());
        put(from, lengthOf(i));
        from += lengthOf(i);
    }
    if (at == count)
        put(stored.data(), (DWORD)stored.size());
    UnlockValuePtr();
    if (QDRESULT status = PlaceStandAloneValue(out, (DWORD)total)) {
        *result = status;
        return true;
    }
    SetDataType(TYPE_TEXT_LIST);
    SetCount(count + 1);
    SetDirty(1);
    *result = 0;
    return true;
}

QDRESULT QDTextBody::Insert(DWORD index, const QDString& text)
{
    DWORD count = 0;
    QDRESULT status = CheckChangeAt(index, true, &count);
    if (status != 0)
        return QDReport(status);
    std::string converted;
    std::string_view stored = StoredForm(text, &converted);
    // An entry for a value of its own (a list being built): the list with it is written out at once
    // into a block made with its bytes, where the list calls would make a block, lock it and find it
    // again for each entry. A list that cannot be made so (too long) goes the general way, which
    // tells why.
    if (!IsNoteItem() && stored.size() <= 0xFFFF &&
        ((DataType == TYPE_TEXT && count == 1 && ValueSize > 2) || (DataType == TYPE_TEXT_LIST && ValueSize >= 4))) {
        if (InsertByCopy(index, stored, &status))
            return status;
    }
    if ((status = ExpandToList()) != 0)
        return status;
    ListEdit edit{};
    if ((status = BeginEdit(&edit)) != 0)
        return QDReport(status);
    WORD size = edit.size;
    STATUS platform =
        PcListInsertEntry(edit.handle, TRUE, &size, (WORD)index, stored.data(), (WORD)stored.size());
    edit.size = size;
    return EndEdit(edit, platform, platform == NOERROR ? count + 1 : count, platform == NOERROR);
}

QDRESULT QDTextBody::Insert(DWORD index, const QDText& other)
{
    DWORD count = 0;
    QDRESULT status = CheckChangeAt(index, true, &count);
    if (status != 0)
        return QDReport(status);
    QDTextBody* source = other.GetTextBody();
    if (!source)
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (!source->HasValue())
        return QDReport(QDERR_INVALID_PARAMETER);
    DWORD othercount = 0;
    if ((status = source->CountEntries(&othercount)) != 0)
        return QDReport(status);
    if (othercount == 0)
        return 0;
    if (source == this) {
        // Its own entries move while they are inserted: insert them from a copy.
        QDText copy;
        if ((status = copy.SetValue(other)) != 0)
            return status;
        return Insert(index, copy);
    }
    if (count == 0) {
        if ((status = ResizeValue(source->ValueSize)) != 0)
            return status;
        QDItemValueLock target(this);
        QDItemValueLock from(source);
        std::memcpy(target.get(), from.get(), ValueSize);
        const void* p = target.get();
        WORD type = 0;
        PcOdsRead(&p, ODS_WORD, &type, 1);
        SetDataType(type);
        SetCount(othercount);
        return 0;
    }
    if ((status = ExpandToList()) != 0)
        return status;
    const BYTE* from = nullptr;
    if ((status = source->LockChecked(&from)) != 0)
        return QDReport(status);
    ListEdit edit{};
    if ((status = BeginEdit(&edit)) != 0) {
        source->UnlockValuePtr();
        return QDReport(status);
    }
    STATUS platform = NOERROR;
    DWORD inserted = 0;
    WORD size = edit.size;
    if (source->DataType == TYPE_TEXT) {
        platform = PcListInsertEntry(edit.handle, TRUE, &size, (WORD)index, reinterpret_cast<const char*>(from + 2),
                                     (WORD)(source->ValueSize - 2));
        inserted = platform == NOERROR ? 1 : 0;
    } else {
        for (DWORD i = 0; i < othercount && platform == NOERROR; ++i) {
            const char* text = nullptr;
            WORD length = 0;
            platform = PcListGetEntry(from, TRUE, (WORD)i, &text, &length);
            if (platform == NOERROR)
                platform = PcListInsertEntry(edit.handle, TRUE, &size, (WORD)(index + i), text, length);
            if (platform == NOERROR)
                ++inserted;
        }
    }
    source->UnlockValuePtr();
    edit.size = size;
    return EndEdit(edit, platform, count + inserted, inserted != 0);
}

QDRESULT QDTextBody::Delete(DWORD index, DWORD count)
{
    QDRESULT status = CheckChangeable();
    if (status != 0)
        return QDReport(status);
    if (count == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    DWORD total = 0;
    if ((status = CountEntries(&total)) != 0)
        return QDReport(status);
    if (index >= total || count > total - index)
        return QDReport(QDERR_OUT_OF_RANGE);
    if (DataType == TYPE_TEXT) {
        if ((status = ResizeValue(2)) != 0)
            return status;
        SetCount(0);
        SetDirty(1);
        return 0;
    }
    ListEdit edit{};
    if ((status = BeginEdit(&edit)) != 0)
        return QDReport(status);
    WORD size = edit.size;
    STATUS platform = NOERROR;
    DWORD deleted = 0;
    if (count == total) {
        platform = PcListClear(edit.handle, TRUE, &size);
        deleted = platform == NOERROR ? total : 0;
    } else {
        for (; deleted < count; ++deleted)
            if ((platform = PcListDeleteEntry(edit.handle, TRUE, &size, (WORD)index)) != NOERROR)
                break;
    }
    edit.size = size;
    return EndEdit(edit, platform, total - deleted, deleted != 0);
}

QDRESULT QDTextBody::Replace(DWORD index, const QDString& text)
{
    DWORD count = 0;
    QDRESULT status = CheckChangeAt(index, false, &count);
    if (status != 0)
        return QDReport(status);
    if (DataType == TYPE_TEXT_LIST) {
        if ((status = Insert(index, text)) != 0)
            return status;
        return Delete(index + 1, 1);
    }
    return SetValue(text);
}

QDRESULT QDTextBody::FindEntry(const QDString& text, DWORD* index)
{
    if (text.IsNull() || !index)
        return QDReport(QDERR_INVALID_PARAMETER);
    DWORD count = 0;
    QDRESULT status = CountEntries(&count);
    if (status != 0)
        return QDReport(status);
    if (count == 0)
        return QDWARN_NOT_FOUND;
    const BYTE* value = nullptr;
    status = LockChecked(&value);
    if (status != 0)
        return QDReport(status);
    QDString entry;
    for (DWORD i = 0; i < count; ++i) {
        if ((status = ReadEntry(value, i, &entry)) != 0)
            break;
        if (QDStringCompare(text, entry, 0) == 0) {
            UnlockValuePtr();
            *index = i;
            return 0;
        }
    }
    UnlockValuePtr();
    return status != 0 ? QDReport(status) : QDWARN_NOT_FOUND;
}

// ---------------------------------------------------------------------------------------------
// The handle

QDText::QDText(const QDItem& item) : QDItem()
{
    *this = item;
}

QDText::QDText(const QDText& other) : QDItem(other) {}

QDText& QDText::operator=(const QDItem& item)
{
    QDItemBody* other = item.GetItemBody();
    if (other && other->GetClassID() != QDCLASSID_QDTEXTBODY)
        QDThrow(QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    QDItem::operator=(item);
    return *this;
}

QDText& QDText::operator=(const QDText& other)
{
    QDItem::operator=(other);
    return *this;
}

QDText::~QDText() = default;

QDTextElement QDText::operator[](DWORD index) const
{
    QDTextBody* text = GetTextBody();
    if (!text) {
        if (index != 0)
            QDThrow(QDERR_SUBSCRIPT_RANGE);
        // An element over an empty value of its own: it reads as empty and cannot be assigned.
        return QDTextElement(new QDTextBody(nullptr, TYPE_TEXT, 0), 0);
    }
    if (index != 0 && index >= text->CountQuickly())
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    return QDTextElement(text, index);
}

QDRESULT QDText::GetText(QDString* out, const QDString& separator) const
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDString result;
    QDTextBody* text = GetTextBody();
    DWORD count = GetCount();
    if (count != 0) {
        // One lock and one check of the list for all the entries.
        const BYTE* value = nullptr;
        QDRESULT status = text->LockChecked(&value);
        if (status != 0)
            return QDReport(status);
        QDString entry;
        try {
            for (DWORD i = 0; i < count && status == 0; ++i) {
                if ((status = text->ReadEntry(value, i, &entry)) != 0)
                    break;
                QDThrowIfError(result.Append(entry));
                if (i + 1 < count)
                    QDThrowIfError(result.Append(separator));
            }
        } catch (...) {
            text->UnlockValuePtr();
            throw;
        }
        text->UnlockValuePtr();
        if (status != 0)
            return QDReport(status);
    }
    *out = result;
    return 0;
}

QDRESULT QDText::FindEntry(const QDString& text, DWORD* index)
{
    return ForwardResultAs<QDTextBody>([&](QDTextBody* list) { return list->FindEntry(text, index); });
}

QDRESULT QDText::SetValue(const QDString& text)
{
    if (body())
        return GetTextBody()->SetValue(text);
    if (!QDIsPellumInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    QDTextBody* made = new QDTextBody(text.GetBuf(), TYPE_TEXT, (WORD)text.GetBufLength());
    Assign(nullptr, made);
    if (text.GetBufLength() == 0)
        return made->SetValue(text);  // one empty entry, as the body makes it
    if (!std::memchr(text.GetBuf(), kLineFeed, text.GetBufLength()))
        return 0;  // the bytes copied are the stored form already
    QDItemValueLock lock(made);
    BYTE* bytes = lock.get() + 2;
    BYTE* end = bytes + (made->GetValueSize() - 2);
    // The size is read once and the line feeds are looked for a block at a time: a long text
    // has few or none.
    while ((bytes = static_cast<BYTE*>(std::memchr(bytes, kLineFeed, (size_t)(end - bytes)))) != nullptr)
        *bytes++ = 0;
    return 0;
}

QDRESULT QDText::SetValue(const QDText& other)
{
    if (!QDIsPellumInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    QDTextBody* source = other.GetTextBody();
    if (!source) {
        Assign(nullptr, nullptr);
        return 0;
    }
    if (!source->HasValue())
        return QDReport(QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    if (body())
        return GetTextBody()->QDItemBody::SetValue(other);
    QDTextBody* made = nullptr;
    {
        QDItemValueLock lock(source);
        made = new QDTextBody(lock.get() + 2, source->GetDataType(), (WORD)(source->GetValueSize() - 2));
    }
    Assign(nullptr, made);
    made->SetDirty(1);
    return 0;
}

QDRESULT QDText::Insert(DWORD index, const QDString& text)
{
    if (body())
        return GetTextBody()->Insert(index, text);
    return index == 0 ? SetValue(text) : QDReport(QDERR_OUT_OF_RANGE);
}

QDRESULT QDText::Insert(DWORD index, const QDText& other)
{
    if (body())
        return GetTextBody()->Insert(index, other);
    return index == 0 ? SetValue(other) : QDReport(QDERR_OUT_OF_RANGE);
}

QDText& QDText::operator<<(const QDString& text)
{
    QDRESULT status = Insert(GetCount(), text);
    if (status != 0)
        QDThrow(status);
    return *this;
}

QDText& QDText::operator<<(const QDText& other)
{
    QDRESULT status = Insert(GetCount(), other);
    if (status != 0)
        QDThrow(status);
    return *this;
}

QDText& QDText::operator<<(const QDTextElement& element)
{
    return *this << static_cast<QDString>(element);
}

QDRESULT QDText::Delete(DWORD index, DWORD count)
{
    return ForwardResultAs<QDTextBody>([&](QDTextBody* list) { return list->Delete(index, count); });
}

QDRESULT QDText::DeleteAll()
{
    return body() ? GetTextBody()->DeleteAll() : 0;
}

// ---------------------------------------------------------------------------------------------
// The element

QDTextElement::QDTextElement(QDTextBody* body, DWORD index) : TextBody(body), Index(index)
{
    QDAssert(body != nullptr, "textb", __FILE__, __LINE__);
    QDAssert(index == 0 || index < body->CountQuickly(), "index == 0 || index < textb->GetCount()", __FILE__, __LINE__);
    TextBody->AddReference();
}

QDTextElement::QDTextElement(const QDTextElement& other)
    : QDPellumClass(other), TextBody(other.TextBody), Index(other.Index)
{
    TextBody->AddReference();
}

QDTextElement::~QDTextElement()
{
    QDBody::ReleaseReference(TextBody);
}

QDTextElement::operator QDString() const
{
    // The string takes the entry's body as the first reference of its own: the text body keeps
    // its shared entries as they are until it reads again.
    QDStringBody* entry = nullptr;
    QDThrowIfError(TextBody->LendEntry(Index, &entry, false));
    return QDString(entry);
}

QDTextElement& QDTextElement::operator=(const QDString& text)
{
    QDRESULT status = TextBody->Replace(Index, text);
    if (status != 0)
        QDThrow(status);
    return *this;
}

QDTextElement& QDTextElement::operator=(const QDTextElement& other)
{
    if (this != &other)
        *this = static_cast<QDString>(other);
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Splitting a string

QDRESULT QDString::Parse(const QDString& delimiters, QDText* out, WORD flags) const
{
    if (delimiters.IsNull())
        return QDReport(QDERR_NULL_STRING);
    if (!out)
        return QDReport(QDERR_NULL_POINTER);
    if (flags & ~(WORD)(QDPARSE_TRIM | QDPARSE_FIRST_ONLY))
        return QDReport(QDERR_INVALID_PARAMETER);

    QDText list;
    QDString part;
    DWORD length = GetLength();
    DWORD start = 0;
    BOOL foundAny = FALSE;
    QDRESULT status = 0;
    while (start < length) {
        DWORD pos = 0;
        if ((status = FindChar(delimiters, start, &pos)) != 0)
            break;
        if (pos > start) {
            QDRESULT got = GetSubString(start, pos - start, &part);
            if (got == 0)
                got = list.Insert(list.GetCount(), part);
            if (got != 0)
                return got;
        }
        start = pos + 1;
        foundAny = TRUE;
        if (flags & QDPARSE_FIRST_ONLY)
            break;
    }
    if (status != 0 && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    if (start < length) {
        QDRESULT got = GetSubString(start, length - start, &part);
        if (got == 0)
            got = list.Insert(list.GetCount(), part);
        if (got != 0)
            return got;
    }
    if (flags & QDPARSE_TRIM) {
        QDString trimmed;
        for (DWORD i = 0; i < list.GetCount(); ++i) {
            part = list[i];
            DWORD n = part.GetLength();
            DWORD first = 0;
            while (first < n && part[first].IsSpace())
                ++first;
            if (first == n) {
                if (n != 0)
                    list[i] = QDString();
                continue;
            }
            DWORD last = n - 1;
            while (last > first && part[last].IsSpace())
                --last;
            if (first == 0 && last == n - 1)
                continue;
            QDRESULT got = part.GetSubString(first, last - first + 1, &trimmed);
            if (got != 0)
                return got;
            list[i] = trimmed;
        }
    }
    if (list.GetCount() == 0) {
        QDRESULT got = list.SetValue(QDString());  // one empty entry
        if (got != 0)
            return got;
    }
    *out = list;
    return foundAny ? 0 : QDWARN_NOT_FOUND;
}
