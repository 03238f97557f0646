/*
 * qdlistform.h: the stored form that number and date-time values share. A value is one 8-byte
 * single behind its type word, or a list: two counts (singles, then pairs) behind the list type
 * word, the 8-byte singles and then the 16-byte pairs. It edits nothing; its rule: both bodies read
 * that shape through it, so a damaged value is refused by one set of checks.
 */
#pragma once

#include "qditemval.h"

namespace qditemval {

/* Stored sizes: the start of a list's entries (type word and two counts), a single and a pair. */
constexpr DWORD ListStart = 6;
constexpr DWORD SingleSize = 8;
constexpr DWORD PairSize = 16;

/* The shape of a value as read from its type word and header. */
struct ListLayout {
    bool list = false;  /* the list type word */
    bool bare = false;  /* a list type word with no header (a 2-byte value): empty */
    DWORD singles = 0;  /* the first count; 0 or 1 for the single form */
    DWORD pairs = 0;    /* the second count; 0 for the single form */

    DWORD Count() const { return singles + pairs; }
    DWORD Start() const { return list ? ListStart : TypeWordSize; }
    DWORD End() const { return Start() + SingleSize * singles + PairSize * pairs; }
    /* Offset of entry `index` (index == Count() gives the end of the entries). */
    DWORD Offset(DWORD index) const
    {
        DWORD before = index < singles ? index : singles;
        return Start() + SingleSize * before + PairSize * (index - before);
    }
    /* The 8-byte slot at a position counted in singles from the start of the entries. */
    DWORD Slot(DWORD index) const { return Start() + SingleSize * index; }
    /* The same entries once the value is in list form. */
    ListLayout AsList() const
    {
        ListLayout list = *this;
        list.list = true;
        list.bare = false;
        return list;
    }
};

/* The two type words of one kind of value: its single form and its list form. */
struct ListTypes {
    WORD single;
    WORD list;
};

/* Reads the layout of `body`'s locked value at `value`; a value whose type word is not the body's,
 * or whose counts do not fit its size, gives 0xC0000024 and an empty layout. */
[[nodiscard]] inline QDRESULT ReadListLayout(const QDItemBody& body, const void* value, ListTypes types, ListLayout* layout)
{
    const BYTE* stored = static_cast<const BYTE*>(value);
    DWORD size = body.GetValueSize();
    *layout = ListLayout();
    if (size < TypeWordSize)
        return QDERR_CORRUPT;
    WORD type = ReadWord(stored);
    if (type != body.GetDataType())
        return QDERR_CORRUPT;
    if (type == types.single) {
        if (size == TypeWordSize)
            return 0;
        if (size != TypeWordSize + SingleSize)
            return QDERR_CORRUPT;
        layout->singles = 1;
        return 0;
    }
    if (type != types.list)
        return QDERR_CORRUPT;
    layout->list = true;
    if (size == TypeWordSize) {
        layout->bare = true;
        return 0;
    }
    if (size < ListStart)
        return QDERR_CORRUPT;
    WORD pairs = 0;
    layout->singles = body.GetListEntryCount(stored + TypeWordSize, &pairs);
    layout->pairs = pairs;
    /* At most 6 + 24 * 65535: no overflow in 32 bits. */
    if (layout->End() > size) {
        *layout = ListLayout();
        return QDERR_CORRUPT;
    }
    return 0;
}

/* The entry count of a stand-alone value given as the `length` bytes behind its type word, when
 * it is in the single form: told by its size alone, by ReadListLayout's rule (0 behind a bare type
 * word, 1 for one single; a single of another size is damaged, 0xC0000024 thrown). False for the
 * list form, whose header must be read. */
inline bool SingleFormCount(ListTypes types, WORD datatype, WORD length, DWORD* count)
{
    if (datatype != types.single)
        return false;
    if (length != 0 && length != SingleSize)
        QDThrow(QDERR_CORRUPT);
    *count = length ? 1 : 0;
    return true;
}

/* The layout of `body`'s value, which must have one. */
[[nodiscard]] inline QDRESULT InspectList(const QDItemBody& body, ListTypes types, ListLayout* layout)
{
    if (!body.HasValue())
        return QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE;
    ValueLock lock(&body);
    return ReadListLayout(body, lock.get(), types, layout);
}

/* What every change to a list body needs: the library started and a value to change. */
[[nodiscard]] inline QDRESULT CheckListChange(const QDItemBody& body)
{
    if (!QDIsPellumInitialized())
        return QDERR_NOT_INITIALIZED;
    if (!body.HasValue())
        return QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE;
    return 0;
}

/* Brings the value into list form before entries are added to it. */
[[nodiscard]] inline QDRESULT MakeList(QDItemBody& body, const ListLayout& layout)
{
    if (!layout.bare)
        return body.ExpandToList();
    QDRESULT status = body.ResizeValue(ListStart);
    if (status)
        return status;
    ValueLock lock(&body);
    body.SetListEntryCount(lock.get() + TypeWordSize, 0, 0);
    return 0;
}

/* Adds `singles` and `pairs` entries, `bytes` long, to a value: it is
 * brought into list form and grown, then `place(stored, list)` moves the entries there were (as
 * `list` lays them out) and copies the new ones in, under one lock, and the counts are set. The
 * caller sets the body's entry count. */
template <typename Place>
[[nodiscard]] QDRESULT AddEntries(QDItemBody& body, const ListLayout& layout, DWORD singles, DWORD pairs, DWORD bytes, Place place)
{
    if (layout.singles + singles > MAXWORD || layout.pairs + pairs > MAXWORD)
        return QDERR_OUT_OF_RANGE;
    QDRESULT status = MakeList(body, layout);
    if (!status)
        status = body.ResizeValue(body.GetValueSize() + bytes);
    if (status)
        return status;
    ListLayout list = layout.AsList();
    ValueLock lock(&body);
    BYTE* stored = lock.get();
    place(stored, list);
    body.SetListEntryCount(stored + TypeWordSize, list.singles + singles, list.pairs + pairs);
    return 0;
}

/* What a list handle's SetValue(other) does: the other's value is checked (a damaged one is not
 * passed on); the handle's own body takes it, or else a new stand-alone copy, marked changed, is
 * handed to `bind` (null when the other has no body). */
template <typename Body, typename Bind>
[[nodiscard]] QDRESULT TakeListValue(Body* list, Body* source, const QDItem& other, ListTypes types, Bind bind)
{
    if (!QDIsPellumInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!source) {
        bind(nullptr);
        return 0;
    }
    if (!source->HasValue())
        return QDReport(QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    ListLayout layout;
    if (QDRESULT status = InspectList(*source, types, &layout))
        return QDReport(status);
    if (list == source)
        return 0;
    if (list)
        return QDReport(list->QDItemBody::SetValue(other));
    DWORD size = source->GetValueSize();
    if (size < TypeWordSize)
        return QDReport(QDERR_CORRUPT);
    if (size > MAXWORD)
        return QDReport(QDERR_INVALID_PARAMETER);
    Body* created = nullptr;
    try {
        ValueLock lock(source);
        created = new Body(lock.get() + TypeWordSize, source->GetDataType(), (WORD)(size - TypeWordSize));
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    created->SetDirty(1);
    bind(created);
    return 0;
}

}  // namespace qditemval
