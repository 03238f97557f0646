/*
 * qditem.h: items, the typed values of notes.
 *
 * QDItemBody holds one item value in stored form (type word first) in a platform memory block: a
 * stand-alone value that belongs to no note, or an item inside a note. The typed value classes
 * (text lists, number lists, date-time lists) derive from QDItem and QDItemBody.
 */
#ifndef QDITEM_H
#define QDITEM_H

#include "qdcommon.h"
#include "qddtime.h"
#include "qdobjlist.h"
#include "qdstring.h"

class QDNoteBody;
class QDItemBody;
class QDArena;

/* Flags of QDItemBody::ValueFlags. */
#define QDITEMBODY_CHANGED 0x0001
#define QDITEMBODY_EXPAND_ON_SAVE 0x0002
#define QDITEMBODY_OWNS_VALUE 0x0004
#define QDITEMBODY_OPEN 0x0008         /* made over a value or an open note's item, and not closed since */
#define QDITEMBODY_REFRESH_MARK 0x0010 /* not yet matched to an item by the note's refresh */
#define QDITEMBODY_DELETED 0x0020      /* the item was deleted from its note */
#define QDITEMBODY_INLINE_VALUE 0x0040 /* the stand-alone value lies in the body's own room (a block made for
                                        * it under a held lock is a copy until the last unlock) */

/* The longest item name the body keeps (the platform's limit is lower). */
#define QDITEM_NAME_SIZE 256

/* Item types: the data type with single and list forms merged, and the composite kinds. */
typedef DWORD QDITEMTYPE;
#define QDITEMTYPE_FONT_TABLE 0x80000001u
#define QDITEMTYPE_ACTION_BAR 0xA0000001u
#define QDITEMTYPE_OLE_OBJECT 0xC0000001u
#define QDITEMTYPE_NONE 0x80000000u /* a note without an item of the name */
QDAPI QDITEMTYPE QDMapItemType(WORD datatype, WORD itemflags, QDCLASSID bodyclass);
QDAPI void QDUnmapItemType(DWORD itemtype, WORD* datatype, WORD* itemflags);

/* The entry count before it was counted. */
#define QDITEM_COUNT_UNKNOWN 0xFFFFFFFFu

/* A value item as an open note listed it, for the body made from the list alone: its blocks, type,
 * flags and length, its name as listed, and where the listing placed its value for reads without a
 * lock (null for nowhere), valid while the note's item change stamp is `viewstamp`. */
struct QDListedValue {
    BLOCKID item;
    WORD datatype;
    WORD flags;
    BLOCKID value;
    DWORD length;
    const char* name;
    WORD namelength;
    const void* view;
    unsigned long long viewstamp;
    NOTEHANDLE note;
};

class QDAPI QDItemBody : public QDBody {
public:
    /* An empty stand-alone value: no value block until Assign gives it one. */
    QDItemBody();
    /* A stand-alone value of `size` bytes (type word included), copied from value when not null;
     * with a null value the caller writes the contents. */
    QDItemBody(const void* value, WORD datatype, WORD size);
    /* The same with an item type (its data type taken with QDUnmapItemType) and a longer length. */
    QDItemBody(const void* value, DWORD itemtype, DWORD length);
    /* A stand-alone value of the type word `datatype` and `length` bytes of data behind it, made
     * and filled in one step (data may be null only when length is 0). */
    QDItemBody(WORD datatype, const void* data, DWORD length);
    /* A stand-alone value over a block the caller keeps and frees: the body never frees it. */
    QDItemBody(BLOCKID value, DWORD itemtype, DWORD length);
    /* An item inside a note. */
    QDItemBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD flags, BLOCKID value, DWORD length);
    /* An item of an open note, made from what the note's open listed of it (no call to the note). */
    QDItemBody(QDNoteBody* note, const QDListedValue& listed);
    ~QDItemBody() override;

    /* The bodies a note makes for its items come from the note's arena, the others from the
     * library allocator; either kind is destroyed the same way, whenever its last handle goes. */
    static void* operator new(size_t size);
    static void operator delete(void* p);
    /* Made in the given arena whatever the thread's scope (from QDNew without one); the second
     * form gives the room back when the constructor throws. */
    static void* operator new(size_t size, QDArena* arena);
    static void operator delete(void* p, QDArena* arena);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDITEMBODY; }
    /* Lets go of the value (an owned one is freed) and resets the body: no type, value, note or
     * name; only the deleted mark stays. A body that is not open gives the warning 0xD00000FF. */
    QDRESULT Close() override;
    BOOL IsOpen() const { return (ValueFlags & QDITEMBODY_OPEN) != 0; }

    /* Empties a text, number or date-time value, leaving the single type with no entry. */
    QD_NODISCARD virtual QDRESULT DeleteAll();
    /* The entry count, counted once and then kept. */
    virtual DWORD GetCount() const;
    /* GetCount, read inline once counted: the value handles ask for it at every turn of a loop
     * over the entries. */
    DWORD CountQuickly() const { return EntryCount != QDITEM_COUNT_UNKNOWN ? EntryCount : GetCount(); }
    /* The item's name (empty for a stand-alone value). */
    virtual const char* GetName() const;
    WORD GetNameLength() const { return NameLength; }
    /* Stores the name; a name longer than the name field is refused with 0xC0000019. */
    QD_NODISCARD QDRESULT SetName(const char* name, WORD length);
    QD_NODISCARD QDRESULT SetName(const QDString& name);
    /* The item flags of a note item; 0 for a stand-alone value. */
    virtual WORD GetFlags() const { return Note ? ItemFlags : 0; }
    /* TRUE when the argument is the item's location. */
    virtual BOOL IsBlockID(BLOCKID item) const { return ItemBlock.pool == item.pool && ItemBlock.offset == item.offset; }
    BLOCKID GetItemBlockID() const { return ItemBlock; }
    virtual BOOL IsDirty() const { return IsChanged(); }
    /* Re-points the body after the platform rewrote the note. */
    virtual void UpdateItemBody(BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value, DWORD length);
    BOOL IsDeleted() const { return (ValueFlags & QDITEMBODY_DELETED) != 0; }
    void SetStateBits(WORD bits, BOOL on)
    {
        ValueFlags = on ? (WORD)(ValueFlags | bits) : (WORD)(ValueFlags & ~bits);
    }
    BOOL HasStateBits(WORD bits) const { return (ValueFlags & bits) != 0; }
    /* The value's size in bytes, type word included. */
    virtual DWORD GetValueSize() const { return ValueSize; }
    /* TRUE when the handle that lets go of the body must close it first. */
    virtual BOOL IsIsland() const { return FALSE; }
    /* The address of the value (type word first); nested locks are counted. The address is the
     * value's until the last unlock, also when the value's block is asked for meanwhile; only a
     * change that may move the value (a resize, a list's insert or delete) drops every lock, and
     * the byte changes that would move or drop it (Expand, Assign) are refused while it is held. */
    virtual void* LockValuePtr();
    /* Resizes the value keeping its leading bytes; every lock is dropped first (the value may move). */
    QD_NODISCARD virtual QDRESULT ResizeValue(DWORD size);
    /* Writes a changed value into the note under its own name (null) and clears the changed flag;
     * the plain body's value already lies in the note. */
    QD_NODISCARD virtual QDRESULT Save(const char* name = nullptr);
    /* Sets (non-zero) or clears the changed flag. */
    virtual void SetDirty(BOOL changed);
    /* Drops one lock, or every lock when all is non-zero. At the last, a short value whose block
     * was asked for under the lock is written into that block, which is the value from then on. */
    virtual void UnlockValuePtr(int all = 0);
    QD_NODISCARD virtual QDRESULT CompactList();
    QD_NODISCARD virtual QDRESULT ExpandToList();
    /* Copies the other item's whole value (type word and entry count included). */
    QD_NODISCARD virtual QDRESULT SetValue(const class QDItem& other);

    BOOL IsChanged() const { return (ValueFlags & QDITEMBODY_CHANGED) != 0; }
    BOOL IsNoteItem() const { return Note != nullptr; }
    QDNoteBody* GetNote() const { return Note; }
    WORD GetDataType() const { return DataType; }
    WORD GetItemFlags() const { return ItemFlags; }
    void SetExpandOnSave(int expand);
    BOOL GetExpandOnSave() const { return (ValueFlags & QDITEMBODY_EXPAND_ON_SAVE) != 0; }

    BLOCKID GetValueBlockID() const;
    BOOL HasValue() const { return Value.pool != 0 || Value.offset != 0 || (ValueFlags & QDITEMBODY_INLINE_VALUE); }
    /* Whether the body's value is this one, at this place and of this length (type word included). */
    bool HoldsValue(BLOCKID value, DWORD length) const
    {
        return !(ValueFlags & QDITEMBODY_INLINE_VALUE) && Value.pool == value.pool && Value.offset == value.offset &&
               ValueSize == length;
    }
    /* Whether the stand-alone value lies in the body's own room (it gets a block when one is asked for). */
    bool HoldsValueInside() const { return (ValueFlags & QDITEMBODY_INLINE_VALUE) != 0; }
    /* Replaces the note item by a new item of the same name and flags holding the block, which the
     * body takes over whatever the outcome (on failure it is freed). */
    QD_NODISCARD QDRESULT SetNoteItemValue(const BLOCKID& value, DWORD length);
    /* The counts of a list header: the first word returned, the second stored through rangecount. */
    WORD GetListEntryCount(const void* header, WORD* rangecount) const;
    void SetListEntryCount(void* header, DWORD listcount, DWORD rangecount) const;
    /* On a note's save: the list form when it is to stay expanded, else the single form. */
    QD_NODISCARD QDRESULT CompactOrExpand();

    /* Byte access to the value. Reads work on both kinds; writes, insertions and removals only on a
     * stand-alone value (0xC000003F for a note item). Offsets beyond the value give 0xC0000043. */
    QD_NODISCARD virtual QDRESULT Read(DWORD offset, DWORD length, void* out);
    QD_NODISCARD virtual QDRESULT ReadODS(DWORD offset, WORD type, void* out);
    QD_NODISCARD virtual QDRESULT Write(DWORD offset, DWORD length, const void* data);
    QD_NODISCARD virtual QDRESULT WriteODS(DWORD offset, WORD type, const void* data);
    /* Inserts `count` bytes at `offset` (their contents are left to the caller). */
    QD_NODISCARD virtual QDRESULT Expand(DWORD offset, DWORD count);
    /* Removes `count` bytes at `offset`. */
    QD_NODISCARD virtual QDRESULT Shorten(DWORD offset, DWORD count);
    /* Gives a stand-alone value a new type, length and (when value is not null) content. */
    QD_NODISCARD QDRESULT Assign(const void* value, DWORD itemtype, DWORD length);
    /* Copies the whole value into a new block that the caller owns. */
    QD_NODISCARD QDRESULT CopyValue(BLOCKID* out);
    /* When the platform last changed the item (note items only). */
    QDDatetime GetLastModified() const;

    /* The value's bytes for a read that changes nothing and is done before anything changes the
     * body or its note: the note's own bytes, without a lock, while they lie where the note's read
     * put them (its items unchanged since, the body's value the one it was made with, and no lock
     * taken of it since); else null, and the reader locks (QDItemValueRead does either). */
    const BYTE* ViewValue() const;
    /* Gives a body made over an open note's item the bytes the note's listing placed its value at,
     * valid while the note's item change stamp is `stamp`. */
    void SetValueView(const void* bytes, unsigned long long stamp, NOTEHANDLE note);

protected:
    /* Forget the counted entries after a change to the value. */
    void ResetCount() { EntryCount = QDITEM_COUNT_UNKNOWN; }
    void SetCount(DWORD count) { EntryCount = count; }
    void SetDataType(WORD datatype) { DataType = datatype; }
    /* Every field as a new body has it, open and of no note. */
    void Init();
    /* Writes the type word into the value and the data type field. */
    void WriteDataType(WORD datatype);
    /* A private copy of `size` bytes of value (the caller writes them when value is null). */
    void CopyIn(const void* value, DWORD size);
    /* Makes the block `handle` (offset 0, `size` bytes) the stand-alone value, freeing the old one. */
    void ReplaceStandAloneValue(MEMHANDLE handle, DWORD size);
    /* Makes the `size` bytes at `bytes` the stand-alone value: in the body's own room when they fit
     * (no block to make, lock and free for the short values a program builds by the dozen), else in
     * a new block. The old value goes; `bytes` must not lie in it. */
    QD_NODISCARD QDRESULT PlaceStandAloneValue(const void* bytes, DWORD size);
    /* Gives a value held in the body's room a block of its own, for the calls that need a handle.
     * With no lock held the block is the value from here on. Under a held lock the room stays the
     * value, since the holders' pointers point into it, and the block is a copy of it: each later
     * call brings the block up to the room again, and the last unlock hands the value over to it.
     * A caller that works on the block itself (through the platform) drops every lock first. */
    QD_NODISCARD QDRESULT MoveValueToBlock();
    /* Copies the room into the block behind it (making the block first when there is none). */
    QD_NODISCARD QDRESULT WriteRoomIntoBlock();
    /* ERR_MEM_LOCKED (reported) while a pointer from LockValuePtr is held, else 0: a byte change
     * that would move or drop the value would leave the holder's pointer on memory it no longer has. */
    QD_NODISCARD QDRESULT RefuseWhileLocked() const;
    /* The room's bytes when the value lies there, else null. */
    BYTE* InsideBytes() { return (ValueFlags & QDITEMBODY_INLINE_VALUE) ? InsideValue : nullptr; }
    /* The longest value kept in the body's room: a line of text, a few list entries, numbers, times. */
    static constexpr DWORD InsideRoom = 192;

    QDNoteBody* Note;
    BLOCKID ItemBlock;
    mutable DWORD EntryCount;
    WORD ValueFlags;
    WORD ItemFlags;
    WORD DataType;
    BLOCKID Value;
    DWORD ValueSize;
    void* LockedAddress;
    DWORD LockCount;
    WORD NameLength;
    char Name[QDITEM_NAME_SIZE + 1];
    /* The room of a short stand-alone value (QDITEMBODY_INLINE_VALUE); never cleared, only written. */
    alignas(8) BYTE InsideValue[InsideRoom];
    /* ViewValue's bytes and what they hold for: the value (block, size) and the stamp of the
     * note's items they were listed under. Any lock of the value drops them: a writer locks. */
    const BYTE* View = nullptr;
    unsigned long long ViewStamp = 0;
    BLOCKID ViewBlock{};
    DWORD ViewSize = 0;
    NOTEHANDLE ViewNote = 0;

private:
    friend class QDNoteBody;
    friend class QDItemCache;
    /* While the body lies in a note's cache, the note stays for the handles that hold the body
     * beyond the cache: a program's value handles keep their note open after its last QDNote, and
     * the last of them to go takes the note with it. */
    void OwnersAlone() override;
    /* The note whose cache owns the body (set when it joins the cache; read only while it is there). */
    QDNoteBody* CacheNote = nullptr;
    /* The element of the note's cache, built in place when the body joins it. */
    QDElement* NewCacheElement() { return new (CacheElement) QDInPlaceElement(this); }
    bool ListedInPlace() const { return GetElement() == reinterpret_cast<const QDElement*>(CacheElement); }
    alignas(QDInPlaceElement) unsigned char CacheElement[sizeof(QDInPlaceElement)];
};

/* Holds one lock of an item's value for a scope (the lock throws 0xC0000040 without a value). */
class QDItemValueLock {
public:
    explicit QDItemValueLock(QDItemBody* body) : item(body), address(static_cast<BYTE*>(body->LockValuePtr())) {}
    ~QDItemValueLock() { item->UnlockValuePtr(); }
    QDItemValueLock(const QDItemValueLock&) = delete;
    QDItemValueLock& operator=(const QDItemValueLock&) = delete;
    BYTE* get() const { return address; }

private:
    QDItemBody* item;
    BYTE* address;
};

/* The value's bytes for a read within a scope that changes nothing: the note's bytes without a
 * lock while ViewValue gives them, else one lock of the value (which throws 0xC0000040 without a
 * value). */
class QDItemValueRead {
public:
    explicit QDItemValueRead(const QDItemBody* body) : item(const_cast<QDItemBody*>(body)), address(body->ViewValue())
    {
        if (!address) {
            address = static_cast<const BYTE*>(item->LockValuePtr());
            locked = true;
        }
    }
    ~QDItemValueRead()
    {
        if (locked)
            item->UnlockValuePtr();
    }
    QDItemValueRead(const QDItemValueRead&) = delete;
    QDItemValueRead& operator=(const QDItemValueRead&) = delete;
    const BYTE* get() const { return address; }

private:
    QDItemBody* item;
    const BYTE* address;
    bool locked = false;
};

/* The handle of an item value. */
class QDAPI QDItem : public QDHandle<QDItemBody> {
public:
    QDItem() = default;
    explicit QDItem(QDItemBody* body) : QDHandle<QDItemBody>(body) {}
    QDItem(const QDItem& other);
    QDItem& operator=(const QDItem& other);
    /* Takes the body (sharing it), closing an island body it held first unless it is this one. */
    QDItem& operator=(QDItemBody* body);
    ~QDItem();

    QDCLASSID GetClassID() const override { return QDCLASSID_QDITEM; }
    QDItem& Assign(QDNoteBody* note, QDItemBody* body);
    /* As Assign, taking over a reference to the body the caller counted for this handle. */
    QDItem& AssignCounted(QDNoteBody* note, QDItemBody* body);
    void SetExpandOnSave(int expand);
    BOOL IsNoteItem() const;
    QDItemBody* GetItemBody() const { return body(); }

    /* Each throws 0xC000001E without a body. */
    QDString GetName() const;
    WORD GetFlags() const;
    DWORD GetValueSize() const;
    BOOL IsDirty() const;
    QDDatetime GetLastModified() const;
    QDITEMTYPE GetType() const;
    /* TRUE for 0xFFFFFFFF or the item's own type. */
    BOOL IsType(DWORD itemtype) const;
    BOOL IsDeleted() const;
    BOOL GetExpandOnSave() const;
    /* The note the item lies in (unbound for a stand-alone value). */
    class QDNote GetNote() const;

    /* Forwarded to the body; 0xC000001E without one. */
    QD_NODISCARD QDRESULT Read(DWORD offset, DWORD length, void* out) const;
    QD_NODISCARD QDRESULT ReadODS(DWORD offset, WORD type, void* out) const;
    QD_NODISCARD QDRESULT Write(DWORD offset, DWORD length, const void* data);
    QD_NODISCARD QDRESULT WriteODS(DWORD offset, WORD type, const void* data);
    QD_NODISCARD QDRESULT Expand(DWORD offset, DWORD count);
    QD_NODISCARD QDRESULT Shorten(DWORD offset, DWORD count);
    /* Gives the handle a stand-alone value of the type and length (a new body when it has none). */
    QD_NODISCARD QDRESULT Alloc(DWORD length, DWORD itemtype);

protected:
    /* Drops the body, closing it first when it says it must be. */
    void ReleaseItemBody();
};

/* Binds a handle that an object of a note keeps (a rich-text object of one of its fields) to the
 * value's body. A reference so kept on a body that a note's cache owns counts as the note's own:
 * it never keeps the note open by itself, which nobody could then reach. `adopted` is the
 * handle's companion, FALSE at first; an empty value lets go. */
template <class Handle>
void QDKeepWithinNote(Handle& kept, BOOL& adopted, const Handle& value)
{
    if (adopted && kept.GetItemBody())
        kept.GetItemBody()->DisownReference();
    adopted = FALSE;
    kept = value;
    if (QDItemBody* body = kept.GetItemBody())
        adopted = body->AdoptReference();
}

#endif
