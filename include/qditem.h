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
    /* A stand-alone value of `size` bytes (type word included), copied from value when not null. */
    QDItemBody(const void* value, WORD datatype, WORD size);
    /* An item inside a note. */
    QDItemBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD flags, BLOCKID value, DWORD length);
    ~QDItemBody() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDITEMBODY; }
    QDRESULT Close() override;

    /* The item's name (empty for a stand-alone value). */
    virtual const char* GetName() const;
    /* The value's size in bytes, type word included. */
    virtual DWORD GetValueSize() const { return ValueSize; }
    /* Writes a changed value into the note (stand-alone values have nothing to write). */
    virtual QDRESULT Save();
    /* Sets (non-zero) or clears the changed flag. */
    virtual void SetChanged(int changed);
    /* TRUE when closing the handle that holds the body must close the body first. */
    virtual BOOL MustCloseOnRelease() const { return FALSE; }

    BOOL IsChanged() const { return (ValueFlags & QDITEMBODY_CHANGED) != 0; }
    BOOL IsNoteItem() const { return Note != nullptr; }
    QDNoteBody* GetNote() const { return Note; }
    WORD GetDataType() const { return DataType; }
    WORD GetItemFlags() const { return ItemFlags; }
    void SetExpandOnSave(int expand);
    BOOL GetExpandOnSave() const { return (ValueFlags & QDITEMBODY_EXPAND_ON_SAVE) != 0; }

    BLOCKID GetValueBlockID() const;
    BOOL HasValue() const { return Value.pool != 0 || Value.offset != 0; }
    void* LockValuePtr();
    void UnlockValuePtr(int all = 0);
    QDRESULT ResizeValue(DWORD size);
    QDRESULT SetValue(const class QDItem& other);
    QDRESULT SetNoteItemValue(const BLOCKID& value, DWORD length);
    QDRESULT DeleteAll();
    DWORD GetCount() const;
    /* The counts of a list header: the first word returned, the second stored through rangecount. */
    WORD GetListEntryCount(const void* header, WORD* rangecount) const;
    void SetListEntryCount(void* header, DWORD listcount, DWORD rangecount) const;
    virtual QDRESULT ExpandToList();
    virtual QDRESULT CompactList();
    QDRESULT CompactOrExpand();

protected:
    /* Forget the counted entries after a change to the value. */
    void ResetCount() { EntryCount = QDITEM_COUNT_UNKNOWN; }
    void SetCount(DWORD count) { EntryCount = count; }
    void SetDataType(WORD datatype) { DataType = datatype; }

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

/* The handle of an item value. */
class QDAPI QDItem : public QDHandle<QDItemBody> {
public:
    QDItem() = default;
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
