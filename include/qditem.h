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

class QDNoteBody;
class QDItemBody;

/* Flags of QDItemBody::ValueFlags. */
#define QDITEMBODY_CHANGED 0x0001
#define QDITEMBODY_EXPAND_ON_SAVE 0x0002
#define QDITEMBODY_OWNS_VALUE 0x0004

/* The entry count before it was counted. */
#define QDITEM_COUNT_UNKNOWN 0xFFFFFFFFu

class QDAPI QDItemBody : public QDBody {
public:
    /* A stand-alone value of `size` bytes (type word included), copied from value when not null;
     * with a null value the caller writes the contents. */
    QDItemBody(const void* value, WORD datatype, WORD size);
    /* An item inside a note. */
    QDItemBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD flags, BLOCKID value, DWORD length);
    ~QDItemBody() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDITEMBODY; }
    /* Lets go of the value: a stand-alone value is freed; later operations find no value. */
    QDRESULT Close() override;

    /* Empties a text, number or date-time value, leaving the single type with no entry. */
    virtual QDRESULT DeleteAll();
    /* The entry count, counted once and then kept. */
    virtual DWORD GetCount() const;
    /* The item's name (empty for a stand-alone value). */
    virtual const char* GetName() const;
    /* The value's size in bytes, type word included. */
    virtual DWORD GetValueSize() const { return ValueSize; }
    /* TRUE when closing the handle that holds the body must close the body first. */
    virtual BOOL MustCloseOnRelease() const { return FALSE; }
    /* The address of the value (type word first); nested locks are counted. */
    virtual void* LockValuePtr();
    /* Resizes the value keeping its leading bytes; every lock is dropped first (the value may move). */
    virtual QDRESULT ResizeValue(DWORD size);
    /* Writes a changed value into the note (stand-alone values have nothing to write). */
    virtual QDRESULT Save();
    /* Sets (non-zero) or clears the changed flag. */
    virtual void SetChanged(int changed);
    /* Drops one lock, or every lock when all is non-zero. */
    virtual void UnlockValuePtr(int all = 0);
    virtual QDRESULT CompactList();
    virtual QDRESULT ExpandToList();
    /* Copies the other item's whole value (type word and entry count included). */
    virtual QDRESULT SetValue(const class QDItem& other);

    BOOL IsChanged() const { return (ValueFlags & QDITEMBODY_CHANGED) != 0; }
    BOOL IsNoteItem() const { return Note != nullptr; }
    QDNoteBody* GetNote() const { return Note; }
    WORD GetDataType() const { return DataType; }
    WORD GetItemFlags() const { return ItemFlags; }
    void SetExpandOnSave(int expand);
    BOOL GetExpandOnSave() const { return (ValueFlags & QDITEMBODY_EXPAND_ON_SAVE) != 0; }

    BLOCKID GetValueBlockID() const;
    BOOL HasValue() const { return Value.pool != 0 || Value.offset != 0; }
    QDRESULT SetNoteItemValue(const BLOCKID& value, DWORD length);
    /* The counts of a list header: the first word returned, the second stored through rangecount. */
    WORD GetListEntryCount(const void* header, WORD* rangecount) const;
    void SetListEntryCount(void* header, DWORD listcount, DWORD rangecount) const;
    /* On a note's save: the list form when it is to stay expanded, else the single form. */
    QDRESULT CompactOrExpand();

protected:
    /* Forget the counted entries after a change to the value. */
    void ResetCount() { EntryCount = QDITEM_COUNT_UNKNOWN; }
    void SetCount(DWORD count) { EntryCount = count; }
    void SetDataType(WORD datatype) { DataType = datatype; }
    /* Writes the type word into the value and the data type field. */
    void WriteDataType(WORD datatype);
    /* Makes the block `handle` (offset 0, `size` bytes) the stand-alone value, freeing the old one. */
    void ReplaceStandAloneValue(MEMHANDLE handle, DWORD size);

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

/* The handle of an item value. */
class QDAPI QDItem : public QDHandle<QDItemBody> {
public:
    QDItem() = default;
    explicit QDItem(QDItemBody* body) : QDHandle<QDItemBody>(body) {}
    QDItem(const QDItem& other);
    QDItem& operator=(const QDItem& other);
    ~QDItem();

    QDCLASSID GetClassID() const override { return QDCLASSID_QDITEM; }
    QDItem& Assign(QDNoteBody* note, QDItemBody* body);
    void SetExpandOnSave(int expand);
    BOOL IsNoteItem() const;
    QDItemBody* GetItemBody() const { return body(); }

protected:
    /* Drops the body, closing it first when it says it must be. */
    void ReleaseItemBody();
};

#endif
