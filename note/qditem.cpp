/*
 * qditem.cpp: item values in stored form, the common ground of text, number and date-time lists.
 * A body holds its value in a platform memory block: its own block for a stand-alone value, a place
 * in a note's value pool for a note item. It knows no list layout (the list bodies do). Its rule:
 * locks nest, the block is locked once for all of them, and a resize drops every lock first.
 */
#include <algorithm>
#include <cstring>

#include "qditem.h"
#include "qditemname.h"
#include "qdnote.h"

#include "../core/arena.h"

#include "pcmem.h"
#include "../core/scoped.h"
#include "pcnote.h"

namespace {

void StoreTypeWord(void* value, WORD datatype)
{
    void* p = value;
    PcOdsWrite(&p, ODS_WORD, &datatype, 1);
}

/* The single type of a list type, or the type itself. */
WORD SingleType(WORD datatype)
{
    switch (datatype) {
    case TYPE_TEXT_LIST:
        return TYPE_TEXT;
    case TYPE_TIME_RANGE:
        return TYPE_TIME;
    case TYPE_NUMBER_RANGE:
        return TYPE_NUMBER;
    default:
        return datatype;
    }
}

/* A single time or number value: the type word and one 8-byte stamp or number. */
constexpr DWORD kSingleValueBytes = 8;
/* The range header of a time or number list: count of singles, count of pairs. */
constexpr DWORD kRangeHeaderBytes = 4;

}  // namespace

void* QDItemBody::operator new(size_t size)
{
    return QDArena::New(size);
}

void QDItemBody::operator delete(void* p)
{
    QDArena::Delete(p);
}

void* QDItemBody::operator new(size_t size, QDArena* arena)
{
    return QDArena::NewIn(arena, size);
}

void QDItemBody::operator delete(void* p, QDArena*)
{
    QDArena::Delete(p);
}

namespace {

/* Copies bytes into a body's room by the library call. Inlined where the room's bound is known,
 * the copy becomes a string instruction that costs more than the call at these sizes. */
[[gnu::noinline]] void CopyIntoRoom(void* to, const void* from, size_t size)
{
    std::memcpy(to, from, size);
}

}  // namespace

QDItemBody::QDItemBody()
    : Note(nullptr), ItemBlock{0, 0}, EntryCount(QDITEM_COUNT_UNKNOWN), ValueFlags(QDITEMBODY_OPEN), ItemFlags(0), DataType(0),
      Value{0, 0}, ValueSize(0), LockedAddress(nullptr), LockCount(0), NameLength(0)
{
    Name[0] = 0;  // read up to its terminator only, as a note's item bodies are
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
}

QDItemBody::QDItemBody(const void* value, WORD datatype, WORD size)
    : Note(nullptr), ItemBlock{0, 0}, EntryCount(QDITEM_COUNT_UNKNOWN), ValueFlags(QDITEMBODY_OPEN), ItemFlags(0),
      DataType(datatype), Value{0, 0}, ValueSize(0), LockedAddress(nullptr), LockCount(0), NameLength(0)
{
    Name[0] = 0;  // read up to its terminator only, as a note's item bodies are
    CopyIn(value, size);
}

QDItemBody::QDItemBody(const void* value, DWORD itemtype, DWORD length)
    : Note(nullptr), ItemBlock{0, 0}, EntryCount(QDITEM_COUNT_UNKNOWN), ValueFlags(QDITEMBODY_OPEN), ItemFlags(0),
      DataType(0), Value{0, 0}, ValueSize(0), LockedAddress(nullptr), LockCount(0), NameLength(0)
{
    Name[0] = 0;  // read up to its terminator only, as a note's item bodies are
    QDUnmapItemType(itemtype, &DataType, &ItemFlags);
    CopyIn(value, length);
}

QDItemBody::QDItemBody(WORD datatype, const void* data, DWORD length)
    : Note(nullptr), ItemBlock{0, 0}, EntryCount(QDITEM_COUNT_UNKNOWN), ValueFlags(QDITEMBODY_OPEN), ItemFlags(0),
      DataType(datatype), Value{0, 0}, ValueSize(0), LockedAddress(nullptr), LockCount(0), NameLength(0)
{
    Name[0] = 0;  // read up to its terminator only, as a note's item bodies are
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (length > MAXVALUELENGTH - 2 || (length && !data))
        QDThrow(QDERR_INVALID_PARAMETER);
    // The stored form's type word is little-endian. A short value is written into the body's own
    // room; a longer one's block is made with the word and the data in place, where a zeroed block
    // locked twice to be filled costs a value three calls more.
    const BYTE word[2] = {(BYTE)(datatype & 0xFF), (BYTE)(datatype >> 8)};
    if (length + 2 <= InsideRoom) {
        std::memcpy(InsideValue, word, sizeof word);
        if (length)
            CopyIntoRoom(InsideValue + 2, data, length);
        ValueSize = length + 2;
        ValueFlags |= QDITEMBODY_INLINE_VALUE;
        return;
    }
    MEMHANDLE block = NULLHANDLE;
    STATUS status = PcMemAllocCopy(word, sizeof word, data, length, &block);
    if (status != NOERROR)
        QDThrow(QDPlatformStatus(status));
    Value = BLOCKID{block, 0};
    ValueSize = length + 2;
    ValueFlags |= QDITEMBODY_OWNS_VALUE;
}

void QDItemBody::CopyIn(const void* value, DWORD size)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (size < 2 || size > MAXVALUELENGTH)
        QDThrow(QDERR_INVALID_PARAMETER);
    MEMHANDLE block = NULLHANDLE;
    // A copy is made with its bytes in one call; a value its caller writes starts zeroed.
    STATUS status = value ? PcMemAllocCopy(value, size, nullptr, 0, &block) : PcMemAlloc(MEM_SHARE, size, &block);
    if (status != NOERROR)
        QDThrow(QDPlatformStatus(status));
    Value = BLOCKID{block, 0};
    ValueSize = size;
    ValueFlags |= QDITEMBODY_OWNS_VALUE;
}

QDItemBody::QDItemBody(BLOCKID value, DWORD itemtype, DWORD length)
    : Note(nullptr), ItemBlock{0, 0}, EntryCount(QDITEM_COUNT_UNKNOWN), ValueFlags(QDITEMBODY_OPEN), ItemFlags(0), DataType(0),
      Value{0, 0}, ValueSize(0), LockedAddress(nullptr), LockCount(0), NameLength(0)
{
    Name[0] = 0;  // read up to its terminator only, as a note's item bodies are
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (length < 2)
        QDThrow(QDERR_INVALID_PARAMETER);
    QDUnmapItemType(itemtype, &DataType, &ItemFlags);
    Value = value;
    ValueSize = length;
}

QDItemBody::QDItemBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD flags, BLOCKID value, DWORD length)
    : Note(note), ItemBlock(item), EntryCount(QDITEM_COUNT_UNKNOWN), ValueFlags(0), ItemFlags(flags),
      DataType(datatype), Value(value), ValueSize(length), LockedAddress(nullptr), LockCount(0), NameLength(0)
{
    // The name is read up to its terminator only: a note's every item body is made here, and
    // clearing the whole field for each costs more than the name it holds.
    Name[0] = 0;
    QDAssert(note != nullptr, "note", __FILE__, __LINE__);
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (length < 2 || length > MAXVALUELENGTH)
        QDThrow(QDERR_INVALID_PARAMETER);
    // The item of a note that is not open gives a body that is not open either.
    if (note->IsOpen())
        ValueFlags = QDITEMBODY_OPEN;
    // The name its maker has just read: from the open's list, or from the thread's hint.
    const char* listed = nullptr;
    WORD listedlength = 0;
    const QDItemNameHint* hint = nullptr;
    if (!(note && note->NameOfBodyMaking(item, &listed, &listedlength)) &&
        (hint = QDItemNameHint::For(item)) != nullptr) {
        listed = hint->Name;
        listedlength = hint->Length;
    }
    if (listed) {
        NameLength = std::min<WORD>(listedlength, (WORD)QDITEM_NAME_SIZE);
        std::memcpy(Name, listed, NameLength);
        Name[NameLength] = 0;
    } else if (note->IsOpen()) {
        // A block that no longer answers leaves the length 0: the item has no name to show.
        WORD namelength = 0;
        (void)PcItemQuery(note->GetNoteHandle(), item, Name, QDITEM_NAME_SIZE, &namelength, nullptr, nullptr, nullptr,
                          nullptr);
        NameLength = namelength <= QDITEM_NAME_SIZE ? namelength : (WORD)QDITEM_NAME_SIZE;
        Name[NameLength] = 0;
    }
}

QDItemBody::QDItemBody(QDNoteBody* note, const QDListedValue& listed)
    : Note(note), ItemBlock(listed.item), EntryCount(QDITEM_COUNT_UNKNOWN), ValueFlags(QDITEMBODY_OPEN),
      ItemFlags(listed.flags), DataType(listed.datatype), Value(listed.value), ValueSize(listed.length),
      LockedAddress(nullptr), LockCount(0), NameLength(std::min<WORD>(listed.namelength, (WORD)QDITEM_NAME_SIZE))
{
    // The note is open and the list names the item: nothing is asked of the note or of the hints.
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (listed.length < 2 || listed.length > MAXVALUELENGTH)
        QDThrow(QDERR_INVALID_PARAMETER);
    std::memcpy(Name, listed.name, NameLength);
    Name[NameLength] = 0;
    // A single text, number or time is one entry by its type and size alone (as GetCount counts
    // it): counted here, the value handles' loops over the entries ask nothing more.
    if (DataType == TYPE_TEXT || DataType == TYPE_NUMBER || DataType == TYPE_TIME)
        EntryCount = HasValue() && ValueSize > 2 ? 1 : 0;
    if (listed.view && listed.viewstamp && listed.note) {
        View = static_cast<const BYTE*>(listed.view);
        ViewStamp = listed.viewstamp;
        ViewBlock = Value;
        ViewSize = ValueSize;
        ViewNote = listed.note;
    }
}

QDItemBody::~QDItemBody()
{
    // A body with no lock held, no value of its own and no owner left (as a note's cache lets go
    // of its bodies) has nothing for Close to give back: its fields go with it.
    if (IsOpen() && (LockCount != 0 || (ValueFlags & QDITEMBODY_OWNS_VALUE) || HasOwners()))
        Close();
    // A value given to a body after its close is freed with it all the same.
    if ((ValueFlags & QDITEMBODY_OWNS_VALUE) && Value.pool) {
        UnlockValuePtr(1);
        PcMemFree(Value.pool);
    }
    // Destroyed while still in its note's cache: its element goes with it, so it leaves the list.
    if (ListedInPlace()) {
        QDElement* element = GetElement();
        if (element->ObjectList)
            element->ObjectList->DeleteElement(element);
        else
            delete element;
    }
}

void QDItemBody::Init()
{
    Note = nullptr;
    ItemBlock = BLOCKID{0, 0};
    EntryCount = QDITEM_COUNT_UNKNOWN;
    ValueFlags = QDITEMBODY_OPEN;
    ItemFlags = 0;
    DataType = 0;
    Value = BLOCKID{0, 0};
    ValueSize = 0;
    LockedAddress = nullptr;
    LockCount = 0;
    View = nullptr;
    NameLength = 0;
    Name[0] = 0;
}

QDRESULT QDItemBody::Close()
{
    if (!IsOpen())
        return QDWARN_NOT_OPEN;
    UnlockValuePtr(1);
    if ((ValueFlags & QDITEMBODY_OWNS_VALUE) && Value.pool)
        PcMemFree(Value.pool);
    // A closed note item no longer reaches its note, which may go before the body does; a body
    // deleted from its note keeps saying so.
    WORD deleted = (WORD)(ValueFlags & QDITEMBODY_DELETED);
    Init();
    ValueFlags = deleted;
    // Closed by the program while only values keep its note: this one keeps it no more, and the
    // note may go now (the last step: the body itself lives on in its handles).
    if (HasOwners())
        OwnersAlone();
    return 0;
}

void QDItemBody::OwnersAlone()
{
    QDNoteBody* note = __atomic_load_n(&CacheNote, __ATOMIC_ACQUIRE);
    if (__atomic_load_n(&note->Abandoned, __ATOMIC_ACQUIRE))
        note->GoIfAbandoned();  // the last step: the note may take this body with it
}

const char* QDItemBody::GetName() const
{
    return Name;
}

QDRESULT QDItemBody::SetName(const char* name, WORD length)
{
    if (length > QDITEM_NAME_SIZE || (length && !name))
        return QDReport(QDERR_INVALID_PARAMETER);
    if (length)
        std::memcpy(Name, name, length);
    Name[length] = 0;
    NameLength = length;
    return 0;
}

QDRESULT QDItemBody::SetName(const QDString& name)
{
    return SetName(name.GetBuf(), (WORD)std::min<DWORD>(name.GetBufLength(), 0xFFFF));
}

void QDItemBody::UpdateItemBody(BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value, DWORD length)
{
    UnlockValuePtr(1);
    if ((ValueFlags & QDITEMBODY_OWNS_VALUE) && Value.pool)
        PcMemFree(Value.pool);
    ValueFlags &= (WORD)~(QDITEMBODY_OWNS_VALUE | QDITEMBODY_INLINE_VALUE);
    ItemBlock = item;
    DataType = datatype;
    ItemFlags = itemflags;
    Value = value;
    ValueSize = length;
    // What was counted of the old value says nothing of the new one.
    ResetCount();
}

QDITEMTYPE QDMapItemType(WORD datatype, WORD, QDCLASSID bodyclass)
{
    switch (datatype) {
    case TYPE_COMPOSITE:
        if (bodyclass == QDCLASSID_QDOLEOBJECTBODY)
            return QDITEMTYPE_OLE_OBJECT;
        if (bodyclass == QDCLASSID_QDFONTTABLEBODY)
            return QDITEMTYPE_FONT_TABLE;
        if (bodyclass == QDCLASSID_QDACTIONSBODY)
            return QDITEMTYPE_ACTION_BAR;
        return 1;
    case TYPE_NUMBER:
    case TYPE_NUMBER_RANGE:
        return TYPE_NUMBER_RANGE;
    case TYPE_TIME:
    case TYPE_TIME_RANGE:
        return TYPE_TIME_RANGE;
    case TYPE_TEXT:
    case TYPE_TEXT_LIST:
        return TYPE_TEXT_LIST;
    case 0x0100:
    case 0x0200:
    case 0x0600:
    case 0x0700:
    case 24:
        return datatype;
    default:
        return datatype >= 2 && datatype <= 22 ? datatype : 0;
    }
}

void QDUnmapItemType(DWORD itemtype, WORD* datatype, WORD* itemflags)
{
    if (datatype)
        *datatype = (WORD)(itemtype & 0xFFFFu);
    if (itemflags)
        *itemflags = 0;
}

QDRESULT QDItemBody::Save(const char*)
{
    // A note item's value is changed inside the note itself: nothing is left to write.
    SetDirty(0);
    return 0;
}

void QDItemBody::SetDirty(BOOL changed)
{
    if (changed)
        ValueFlags |= QDITEMBODY_CHANGED;
    else
        ValueFlags &= (WORD)~QDITEMBODY_CHANGED;
}

void QDItemBody::SetExpandOnSave(int expand)
{
    if (expand)
        ValueFlags |= QDITEMBODY_EXPAND_ON_SAVE;
    else
        ValueFlags &= (WORD)~QDITEMBODY_EXPAND_ON_SAVE;
    SetDirty(1);
}

BLOCKID QDItemBody::GetValueBlockID() const
{
    if (!HasValue())
        QDThrow(QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    // A caller that asks for the block works on it through the platform: the value gets one, and
    // since the platform may move it (a realloc of the block), the bytes the open listed no longer
    // stand for it.
    const_cast<QDItemBody*>(this)->View = nullptr;
    if (HoldsValueInside())
        QDThrowIfError(const_cast<QDItemBody*>(this)->MoveValueToBlock());
    return Value;
}

QDRESULT QDItemBody::MoveValueToBlock()
{
    if (!HoldsValueInside())
        return 0;
    if (QDRESULT status = WriteRoomIntoBlock())
        return QDReport(status);
    // A held pointer points into the room, and the holder writes on through it: the room stays
    // the value until the last unlock hands it over to the block.
    if (LockCount == 0)
        ValueFlags = (WORD)(ValueFlags & ~QDITEMBODY_INLINE_VALUE);
    return 0;
}

QDRESULT QDItemBody::WriteRoomIntoBlock()
{
    if (!Value.pool) {
        MEMHANDLE block = NULLHANDLE;
        STATUS status = PcMemAllocCopy(InsideValue, ValueSize, nullptr, 0, &block);
        if (status != NOERROR)
            return QDPlatformStatus(status);
        Value = BLOCKID{block, 0};
        ValueFlags |= QDITEMBODY_OWNS_VALUE;
        return 0;
    }
    // The room may have grown since the block was made from it.
    if (PcMemSize(Value.pool) < ValueSize) {
        STATUS status = PcMemRealloc(Value.pool, ValueSize);
        if (status != NOERROR)
            return QDPlatformStatus(status);
    }
    QDLockedBlock to(Value.pool);
    if (!to)
        return QDERR_CORRUPT;
    std::memcpy(to.Get(), InsideValue, ValueSize);
    return 0;
}

QDRESULT QDItemBody::RefuseWhileLocked() const
{
    return LockCount ? QDReport(QDPlatformStatus(ERR_MEM_LOCKED)) : 0;
}

QDRESULT QDItemBody::PlaceStandAloneValue(const void* bytes, DWORD size)
{
    if (size <= InsideRoom) {
        UnlockValuePtr(1);
        if ((ValueFlags & QDITEMBODY_OWNS_VALUE) && Value.pool)
            PcMemFree(Value.pool);
        CopyIntoRoom(InsideValue, bytes, size);
        Value = BLOCKID{0, 0};
        ValueSize = size;
        ValueFlags = (WORD)((ValueFlags & ~QDITEMBODY_OWNS_VALUE) | QDITEMBODY_INLINE_VALUE);
        return 0;
    }
    MEMHANDLE handle = NULLHANDLE;
    STATUS status = PcMemAllocCopy(bytes, size, nullptr, 0, &handle);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    ReplaceStandAloneValue(handle, size);
    return 0;
}

const BYTE* QDItemBody::ViewValue() const
{
    // The body's value must still be the note's bytes it was listed with: not moved into the
    // body or a block of its own, not another block or size, and the note's items unchanged.
    if (!View || (ValueFlags & (QDITEMBODY_OWNS_VALUE | QDITEMBODY_INLINE_VALUE)) || Value.pool != ViewBlock.pool ||
        Value.offset != ViewBlock.offset || ValueSize != ViewSize)
        return nullptr;
    return PcItemChangeStamp(ViewNote) == ViewStamp ? View : nullptr;
}

void QDItemBody::SetValueView(const void* bytes, unsigned long long stamp, NOTEHANDLE note)
{
    if (!bytes || !stamp || !note || ValueSize < 2 || (ValueFlags & (QDITEMBODY_OWNS_VALUE | QDITEMBODY_INLINE_VALUE)))
        return;
    View = static_cast<const BYTE*>(bytes);
    ViewStamp = stamp;
    ViewBlock = Value;
    ViewSize = ValueSize;
    ViewNote = note;
}

void* QDItemBody::LockValuePtr()
{
    if (!HasValue())
        QDThrow(QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    // A lock may be a writer's, which may move or resize the block through the platform itself:
    // reads go through the lock from here on.
    View = nullptr;
    if (LockCount == 0 && HoldsValueInside()) {
        LockedAddress = InsideValue;
    } else if (LockCount == 0) {
        DWORD blocksize = 0;
        // The body is the owner of its value's lock: it counts its own locks, and UnlockValuePtr
        // gives the last one back (a scoped owner here costs every value read).
        BYTE* base = static_cast<BYTE*>(PcMemLockWithSize(Value.pool, &blocksize));
        if (!base)
            QDThrow(QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        // The value must lie wholly inside its block: everything that reads it trusts ValueSize.
        if (ValueSize < 2 || ValueSize > blocksize || Value.offset > blocksize - ValueSize) {
            PcMemUnlock(Value.pool);
            QDThrow(QDERR_CORRUPT);
        }
        LockedAddress = base + Value.offset;
    }
    ++LockCount;
    return LockedAddress;
}

void QDItemBody::UnlockValuePtr(int all)
{
    if (LockCount == 0)
        return;
    LockCount = all ? 0 : LockCount - 1;
    if (LockCount == 0) {
        if (!HoldsValueInside())
            PcMemUnlock(Value.pool);
        else if (Value.pool && WriteRoomIntoBlock() == 0)
            // The block asked for under the lock takes the held bytes, and is the value from here
            // on. Should it fail, the room stays the value and the next ask for the block tries again.
            ValueFlags = (WORD)(ValueFlags & ~QDITEMBODY_INLINE_VALUE);
        LockedAddress = nullptr;
    }
}

QDRESULT QDItemBody::ResizeValue(DWORD size)
{
    if (!HasValue())
        return QDReport(QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    if (size < 2)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (size == ValueSize) {
        SetDirty(1);
        return 0;
    }
    // Every lock goes first, as the value may move: a room with a block made behind it under the
    // locks hands its bytes over to the block here, and the block is resized.
    UnlockValuePtr(1);
    if (HoldsValueInside() && !Value.pool && size <= InsideRoom) {
        // Grown in the room as a block grows: the leading bytes stay, the new ones are zero.
        if (size > ValueSize)
            std::memset(InsideValue + ValueSize, 0, size - ValueSize);
        ValueSize = size;
    } else {
        if (QDRESULT moved = MoveValueToBlock())
            return moved;
        BLOCKID value = Value;
        STATUS status = Note ? PcItemValueRealloc(ItemBlock, &value, size) : PcMemRealloc(Value.pool, size);
        if (status != NOERROR)
            return QDReport(QDPlatformStatus(status));
        Value = value;
        ValueSize = size;
    }
    SetDirty(1);
    return 0;
}

QDRESULT QDItemBody::SetValue(const QDItem& other)
{
    QDItemBody* source = other.GetItemBody();
    if (!HasValue())
        return QDReport(QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    if (!source || !source->HasValue())
        return QDReport(QDERR_INVALID_PARAMETER);
    if (source == this)
        return 0;
    QDASSERT(source->GetClassID() == GetClassID());
    DWORD count = source->GetCount();
    QDRESULT status = ResizeValue(source->ValueSize);
    if (status != 0)
        return status;
    {
        QDItemValueLock target(this);
        QDItemValueLock from(source);
        std::memcpy(target.get(), from.get(), ValueSize);
    }
    DataType = source->DataType;
    SetCount(count);
    SetDirty(1);
    return 0;
}

QDRESULT QDItemBody::SetNoteItemValue(const BLOCKID& value, DWORD length)
{
    // The block is the body's from here on: whatever fails, it is freed, never left to the caller.
    auto fail = [&](QDRESULT status) {
        PcMemFree(value.pool);
        return QDReport(status);
    };
    if (!Note)
        return fail(QDERR_OPERATION_CANNOT_PERFORMED_ITEM);
    if (!HasValue())
        return fail(QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    if (!Note->IsOpen())
        return fail(QDERR_NOTE_NOT_OPEN);
    NOTEHANDLE note = Note->GetNoteHandle();
    UnlockValuePtr(1);
    // The new item comes first, so that a refused append leaves the note as it was.
    BLOCKID newitem{};
    STATUS status =
        QDNoteBody::VDXItemAppendByBLOCKID(note, ItemFlags, Name, NameLength, value, length, &newitem);
    if (status != NOERROR)
        return fail(QDPlatformStatus(status));
    // The note owns the block now.
    status = PcItemDeleteBlock(note, ItemBlock);
    if (status != NOERROR) {
        // Clean-up after a failure already reported: that first failure is what the caller gets.
        (void)PcItemDeleteBlock(note, newitem);
        return QDReport(QDPlatformStatus(status));
    }
    WORD datatype = 0;
    BLOCKID newvalue{};
    DWORD newlength = 0;
    status = PcItemQuery(note, newitem, nullptr, 0, nullptr, nullptr, &datatype, &newvalue, &newlength);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    ItemBlock = newitem;
    DataType = datatype;
    Value = newvalue;
    ValueSize = newlength;
    ResetCount();
    SetDirty(1);
    return 0;
}

QDRESULT QDItemBody::DeleteAll()
{
    QDCLASSID id = GetClassID();
    QDASSERT(id == QDCLASSID_QDTEXTBODY || id == QDCLASSID_QDNUMBERSBODY || id == QDCLASSID_QDDATETIMESBODY);
    if (!QDIsPellumInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!HasValue())
        return QDReport(QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    if (GetCount() == 0)
        return 0;
    QDRESULT status = ResizeValue(2);
    if (status != 0)
        return status;
    WriteDataType(SingleType(DataType));
    SetCount(0);
    return 0;
}

DWORD QDItemBody::GetCount() const
{
    if (EntryCount != QDITEM_COUNT_UNKNOWN)
        return EntryCount;
    DWORD count = 0;
    if (HasValue() && ValueSize > 2 && DataType != TYPE_TEXT_LIST && DataType != TYPE_TIME_RANGE &&
        DataType != TYPE_NUMBER_RANGE) {
        // A single value is one entry: only a list's header says more, so only a list is looked at
        // (as a text body counts its single text).
        count = 1;
    } else if (HasValue() && ValueSize > 2) {
        // Locking changes only the lock count; the count is read, the value left as it was.
        QDItemBody* self = const_cast<QDItemBody*>(this);
        const BYTE* value = static_cast<const BYTE*>(self->LockValuePtr());
        WORD ranges = 0;
        switch (DataType) {
        case TYPE_TEXT_LIST:
            count = ValueSize >= 4 ? GetListEntryCount(value + 2, nullptr) : QDITEM_COUNT_UNKNOWN;
            break;
        case TYPE_TIME_RANGE:
        case TYPE_NUMBER_RANGE:
            count = ValueSize >= 2 + kRangeHeaderBytes ? GetListEntryCount(value + 2, &ranges) + (DWORD)ranges
                                                       : QDITEM_COUNT_UNKNOWN;
            break;
        default:
            count = 1;
            break;
        }
        self->UnlockValuePtr();
        if (count == QDITEM_COUNT_UNKNOWN)
            QDThrow(QDERR_CORRUPT);  // a list type too short to hold its own header
    }
    EntryCount = count;
    return count;
}

WORD QDItemBody::GetListEntryCount(const void* header, WORD* rangecount) const
{
    WORD counts[2] = {0, 0};
    const void* p = header;
    PcOdsRead(&p, ODS_WORD, counts, rangecount ? 2 : 1);
    if (rangecount)
        *rangecount = counts[1];
    return counts[0];
}

void QDItemBody::SetListEntryCount(void* header, DWORD listcount, DWORD rangecount) const
{
    QDAssert(header && listcount <= MAXWORD && rangecount <= MAXWORD,
             "prange && list_count <= MAXWORD && range_count <= MAXWORD", __FILE__, __LINE__);
    WORD counts[2] = {(WORD)listcount, (WORD)rangecount};
    void* p = header;
    PcOdsWrite(&p, ODS_WORD, counts, 2);
}

void QDItemBody::WriteDataType(WORD datatype)
{
    StoreTypeWord(LockValuePtr(), datatype);
    UnlockValuePtr();
    DataType = datatype;
}

void QDItemBody::ReplaceStandAloneValue(MEMHANDLE handle, DWORD size)
{
    UnlockValuePtr(1);
    if ((ValueFlags & QDITEMBODY_OWNS_VALUE) && Value.pool)
        PcMemFree(Value.pool);
    Value = BLOCKID{handle, 0};
    ValueSize = size;
    ValueFlags = (WORD)((ValueFlags & ~QDITEMBODY_INLINE_VALUE) | QDITEMBODY_OWNS_VALUE);
}

QDRESULT QDItemBody::ExpandToList()
{
    WORD listtype = DataType == TYPE_TIME ? TYPE_TIME_RANGE : DataType == TYPE_NUMBER ? TYPE_NUMBER_RANGE : 0;
    if (!listtype)
        return 0;
    DWORD oldsize = ValueSize;
    if (oldsize != 2 && oldsize != 2 + kSingleValueBytes)
        return QDReport(QDERR_CORRUPT);
    QDRESULT status = ResizeValue(oldsize + kRangeHeaderBytes);
    if (status != 0)
        return status;
    BYTE* value = static_cast<BYTE*>(LockValuePtr());
    std::memmove(value + 2 + kRangeHeaderBytes, value + 2, oldsize - 2);
    StoreTypeWord(value, listtype);
    DWORD entries = oldsize > 2 ? 1 : 0;
    SetListEntryCount(value + 2, entries, 0);
    UnlockValuePtr();
    DataType = listtype;
    SetCount(entries);
    return 0;
}

QDRESULT QDItemBody::CompactList()
{
    if (DataType != TYPE_TIME_RANGE && DataType != TYPE_NUMBER_RANGE)
        return 0;
    BYTE* value = static_cast<BYTE*>(LockValuePtr());
    if (ValueSize < 2 + kRangeHeaderBytes) {
        UnlockValuePtr();
        return QDReport(QDERR_CORRUPT);
    }
    WORD ranges = 0;
    WORD singles = GetListEntryCount(value + 2, &ranges);
    if (singles != 1 || ranges != 0) {
        UnlockValuePtr();
        return 0;
    }
    if (ValueSize < 2 + kRangeHeaderBytes + kSingleValueBytes) {
        UnlockValuePtr();
        return QDReport(QDERR_CORRUPT);
    }
    std::memmove(value + 2, value + 2 + kRangeHeaderBytes, kSingleValueBytes);
    WORD single = SingleType(DataType);
    StoreTypeWord(value, single);
    UnlockValuePtr();
    DataType = single;
    SetCount(1);
    return ResizeValue(2 + kSingleValueBytes);
}

QDRESULT QDItemBody::CompactOrExpand()
{
    BOOL emptySingle = (DataType == TYPE_TIME || DataType == TYPE_NUMBER) && ValueSize == 2;
    QDRESULT status = GetExpandOnSave() || emptySingle ? ExpandToList() : CompactList();
    if (!QDIsError(status))
        SetDirty(0);
    return status;
}

/* ---- Byte access ---- */

namespace {

/* Copies between a value and caller memory with the value's block locked for the copy alone. */
template <class F>
[[nodiscard]] QDRESULT WithValueBytes(BYTE* inside, BLOCKID value, F&& f)
{
    if (inside) {
        f(inside);
        return 0;
    }
    QDLockedBlock locked(value.pool);
    if (!locked)
        return QDReport(QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    f(locked.As<BYTE>() + value.offset);
    return 0;
}

/* offset + length lies within size, without overflow. */
bool Fits(DWORD offset, DWORD length, DWORD size)
{
    return offset <= size && length <= size - offset;
}

}  // namespace

QDRESULT QDItemBody::Read(DWORD offset, DWORD length, void* out)
{
    if ((Note && ItemBlock.pool == 0 && ItemBlock.offset == 0) || !HasValue())
        return QDReport(QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    if (!Fits(offset, length, ValueSize))
        return QDReport(QDERR_OFFSET_BEYOND_RANGE_ITEM);
    if (!length)
        return 0;
    QDASSERT(out != nullptr);
    return WithValueBytes(InsideBytes(), Value, [&](BYTE* p) { std::memcpy(out, p + offset, length); });
}

QDRESULT QDItemBody::ReadODS(DWORD offset, WORD type, void* out)
{
    if ((Note && ItemBlock.pool == 0 && ItemBlock.offset == 0) || !HasValue())
        return QDReport(QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    WORD length = ODSLength(type);
    if (!length)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!Fits(offset, length, ValueSize))
        return QDReport(QDERR_OFFSET_BEYOND_RANGE_ITEM);
    QDASSERT(out != nullptr);
    return WithValueBytes(InsideBytes(), Value, [&](BYTE* p) {
        const void* from = p + offset;
        PcOdsRead(&from, type, out, 1);
    });
}

QDRESULT QDItemBody::Write(DWORD offset, DWORD length, const void* data)
{
    if (Note)
        return QDReport(QDERR_FUNCTION_INVALID_ITEMS_NOTE);
    if (!HasValue())
        return QDReport(QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    if (!Fits(offset, length, ValueSize))
        return QDReport(QDERR_OFFSET_BEYOND_RANGE_ITEM);
    if (length) {
        QDASSERT(data != nullptr);
        QDRESULT status = WithValueBytes(InsideBytes(), Value, [&](BYTE* p) { std::memmove(p + offset, data, length); });
        if (status)
            return status;
    }
    ResetCount();
    SetDirty(1);
    return 0;
}

QDRESULT QDItemBody::WriteODS(DWORD offset, WORD type, const void* data)
{
    if (Note)
        return QDReport(QDERR_FUNCTION_INVALID_ITEMS_NOTE);
    if (!HasValue())
        return QDReport(QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    WORD length = ODSLength(type);
    if (!length)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!Fits(offset, length, ValueSize))
        return QDReport(QDERR_OFFSET_BEYOND_RANGE_ITEM);
    QDASSERT(data != nullptr);
    QDRESULT status = WithValueBytes(InsideBytes(), Value, [&](BYTE* p) {
        void* to = p + offset;
        PcOdsWrite(&to, type, data, 1);
    });
    if (status)
        return status;
    ResetCount();
    SetDirty(1);
    return 0;
}

QDRESULT QDItemBody::Shorten(DWORD offset, DWORD count)
{
    if (Note)
        return QDReport(QDERR_FUNCTION_INVALID_ITEMS_NOTE);
    if (!HasValue())
        return QDReport(QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    if (!Fits(offset, count, ValueSize))
        return QDReport(QDERR_OFFSET_BEYOND_RANGE_ITEM);
    if (!count)
        return 0;
    QDRESULT status = WithValueBytes(
        InsideBytes(), Value, [&](BYTE* p) { std::memmove(p + offset, p + offset + count, ValueSize - offset - count); });
    if (status)
        return status;
    ValueSize -= count;
    ResetCount();
    SetDirty(1);
    return 0;
}

QDRESULT QDItemBody::Expand(DWORD offset, DWORD count)
{
    if (Note)
        return QDReport(QDERR_FUNCTION_INVALID_ITEMS_NOTE);
    if (!HasValue())
        return QDReport(QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    if (offset > ValueSize)
        return QDReport(QDERR_OFFSET_BEYOND_RANGE_ITEM);
    if (!count)
        return 0;
    if (count > MAXVALUELENGTH || ValueSize + count > MAXVALUELENGTH)
        return QDReport(QDERR_INVALID_PARAMETER);
    DWORD needed = Value.offset + ValueSize + count;
    if (HoldsValueInside() ? ValueSize + count > InsideRoom : PcMemSize(Value.pool) < needed)
        // The value would move, out of the room or to a larger block: a holder's pointer would be
        // left on the old place, so a held value is refused as the platform refuses a locked block.
        if (QDRESULT held = RefuseWhileLocked())
            return held;
    if (HoldsValueInside() && ValueSize + count > InsideRoom)
        if (QDRESULT moved = MoveValueToBlock())
            return moved;
    if (!HoldsValueInside() && PcMemSize(Value.pool) < needed) {
        STATUS status = PcMemRealloc(Value.pool, needed);
        if (status != NOERROR)
            return QDReport(QDPlatformStatus(status));
    }
    QDRESULT status = WithValueBytes(
        InsideBytes(), Value, [&](BYTE* p) { std::memmove(p + offset + count, p + offset, ValueSize - offset); });
    if (status)
        return status;
    ValueSize += count;
    ResetCount();
    SetDirty(1);
    return 0;
}

QDRESULT QDItemBody::Assign(const void* value, DWORD itemtype, DWORD length)
{
    if (Note)
        return QDReport(QDERR_FUNCTION_INVALID_ITEMS_NOTE);
    if (length > MAXVALUELENGTH)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (length) {
        if (!HasValue()) {
            MEMHANDLE handle = NULLHANDLE;
            STATUS status = PcMemAlloc(MEM_SHARE, length, &handle);
            if (status != NOERROR)
                return QDReport(QDPlatformStatus(status));
            Value = BLOCKID{handle, 0};
            // A closed body given a value of its own is an open stand-alone value again.
            ValueFlags |= QDITEMBODY_OWNS_VALUE | QDITEMBODY_OPEN;
        } else if (HoldsValueInside() && length > InsideRoom) {
            // The value leaves the room: not from under a holder's pointer.
            if (QDRESULT held = RefuseWhileLocked())
                return held;
            if (QDRESULT moved = MoveValueToBlock())
                return moved;
            STATUS status = PcMemRealloc(Value.pool, length);
            if (status != NOERROR)
                return QDReport(QDPlatformStatus(status));
        } else if (!HoldsValueInside() && PcMemSize(Value.pool) < Value.offset + length) {
            if (QDRESULT held = RefuseWhileLocked())
                return held;
            STATUS status = PcMemRealloc(Value.pool, Value.offset + length);
            if (status != NOERROR)
                return QDReport(QDPlatformStatus(status));
        }
        if (value) {
            QDRESULT status = WithValueBytes(InsideBytes(), Value, [&](BYTE* p) { std::memmove(p, value, length); });
            if (status)
                return status;
        }
    } else {
        if (value)
            return QDReport(QDERR_INVALID_PARAMETER);
        // The value goes: not from under a holder's pointer.
        if (QDRESULT held = RefuseWhileLocked())
            return held;
        if ((ValueFlags & QDITEMBODY_OWNS_VALUE) && Value.pool)
            PcMemFree(Value.pool);
        Value = BLOCKID{0, 0};
        ValueFlags &= (WORD)~(QDITEMBODY_OWNS_VALUE | QDITEMBODY_INLINE_VALUE);
    }
    ValueSize = length;
    QDUnmapItemType(itemtype, &DataType, &ItemFlags);
    ResetCount();
    SetDirty(1);
    return 0;
}

QDRESULT QDItemBody::CopyValue(BLOCKID* out)
{
    QDASSERT(out != nullptr);
    QDItemValueLock from(this);
    QDOwnedBlock block;
    STATUS status = block.Alloc(MEM_SHARE, ValueSize);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    {
        QDLockedBlock to(block.Get());
        if (!to)
            return QDReport(QDERR_NO_MEMORY);
        std::memcpy(to.Get(), from.get(), ValueSize);
    }
    *out = BLOCKID{block.Release(), 0};
    return 0;
}

QDDatetime QDItemBody::GetLastModified() const
{
    if (!Note)
        QDThrow(QDERR_OPERATION_CANNOT_PERFORMED_ITEM);
    if (!HasValue())
        QDThrow(QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    TIMEDATE when{};
    STATUS status = PcItemModifiedTime(Note->GetNoteHandle(), ItemBlock, 0, &when);
    if (status != NOERROR)
        QDThrow(QDPlatformStatus(status));
    return QDDatetime(when);
}

QDItem::QDItem(const QDItem& other) : QDHandle<QDItemBody>(other) {}

QDItem& QDItem::operator=(const QDItem& other)
{
    if (this != &other)
        Assign(nullptr, other.body());
    return *this;
}

QDItem& QDItem::operator=(QDItemBody* newBody)
{
    return Assign(nullptr, newBody);
}

QDItem::~QDItem()
{
    ReleaseItemBody();
}

QDItem& QDItem::Assign(QDNoteBody*, QDItemBody* newBody)
{
    QDItemBody* old = body();
    if (old == newBody)
        return *this;
    if (old && old->IsIsland())
        old->Close();
    QDHandle<QDItemBody>::operator=(newBody);
    return *this;
}

QDItem& QDItem::AssignCounted(QDNoteBody*, QDItemBody* newBody)
{
    QDItemBody* old = body();
    if (old == newBody) {
        QDBody::ReleaseReference(newBody);  // held already: the counted one is not needed
        return *this;
    }
    if (old && old->IsIsland())
        old->Close();
    Body = newBody;
    QDBody::ReleaseReference(old);
    return *this;
}

void QDItem::SetExpandOnSave(int expand)
{
    BodyOrThrow()->SetExpandOnSave(expand);
}

BOOL QDItem::IsNoteItem() const
{
    return body() && body()->IsNoteItem();
}

void QDItem::ReleaseItemBody()
{
    QDItemBody* old = body();
    if (old && old->IsIsland())
        old->Close();
    DeleteBody();
}

/* ---- Handle forwarders ---- */

QDString QDItem::GetName() const
{
    QDItemBody* b = BodyOrThrow();
    if (!b->IsNoteItem())
        return QDString("");
    if (!b->GetNote()->IsOpen())
        QDThrow(QDERR_NOTE_NOT_OPEN);
    return QDString(QDPlatformText(b->GetName()), b->GetNameLength());
}

WORD QDItem::GetFlags() const
{
    QDItemBody* b = BodyOrThrow();
    return b->IsNoteItem() ? b->GetItemFlags() : (WORD)0;
}

DWORD QDItem::GetValueSize() const
{
    return BodyOrThrow()->GetValueSize();
}

BOOL QDItem::IsDirty() const
{
    return BodyOrThrow()->IsDirty();
}

QDDatetime QDItem::GetLastModified() const
{
    return BodyOrThrow()->GetLastModified();
}

QDITEMTYPE QDItem::GetType() const
{
    QDItemBody* b = BodyOrThrow();
    return QDMapItemType(b->GetDataType(), b->GetItemFlags(), b->GetClassID());
}

BOOL QDItem::IsType(DWORD itemtype) const
{
    QDITEMTYPE type = GetType();
    return itemtype == 0xFFFFFFFFu || itemtype == type;
}

BOOL QDItem::IsDeleted() const
{
    return BodyOrThrow()->IsDeleted();
}

BOOL QDItem::GetExpandOnSave() const
{
    return BodyOrThrow()->GetExpandOnSave();
}

QDNote QDItem::GetNote() const
{
    QDNote note;
    if (body() && body()->GetNote())
        note = body()->GetNote();
    return note;
}

QDRESULT QDItem::Read(DWORD offset, DWORD length, void* out) const
{
    return ForwardResult([&](QDItemBody* item) { return item->Read(offset, length, out); });
}

QDRESULT QDItem::ReadODS(DWORD offset, WORD type, void* out) const
{
    return ForwardResult([&](QDItemBody* item) { return item->ReadODS(offset, type, out); });
}

QDRESULT QDItem::Write(DWORD offset, DWORD length, const void* data)
{
    return ForwardResult([&](QDItemBody* item) { return item->Write(offset, length, data); });
}

QDRESULT QDItem::WriteODS(DWORD offset, WORD type, const void* data)
{
    return ForwardResult([&](QDItemBody* item) { return item->WriteODS(offset, type, data); });
}

QDRESULT QDItem::Expand(DWORD offset, DWORD count)
{
    return ForwardResult([&](QDItemBody* item) { return item->Expand(offset, count); });
}

QDRESULT QDItem::Shorten(DWORD offset, DWORD count)
{
    return ForwardResult([&](QDItemBody* item) { return item->Shorten(offset, count); });
}

QDRESULT QDItem::Alloc(DWORD length, DWORD itemtype)
{
    if (!body())
        Assign(nullptr, new QDItemBody());
    return body()->Assign(nullptr, itemtype, length);
}
