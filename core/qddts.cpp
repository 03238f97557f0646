/*
 * qddts.cpp: date-time lists. The body edits the stored TYPE_TIME / TYPE_TIME_RANGE value itself,
 * resizing it through the item layer (never the note's item directly) and moving the entry bytes.
 * Its rules: every single stamp stays before every range, and counts read from a value are checked
 * against its size before any entry is touched, so a damaged value gives 0xC0000024, never a read
 * past its end.
 */
#include <cstring>
#include <new>
#include <vector>

#include "qddts.h"
#include "qdstring.h"
#include "qdinter.h"
#include "../note/qdlistform.h"
#include "pcmem.h"

namespace {

using qditemval::StoredSize;
using qditemval::ThrowIfNonZero;
using qditemval::TypeWordSize;
using qditemval::ValueLock;
using qditemval::WriteWord;
using qditemval::ListLayout;
using qditemval::ListStart;
using qditemval::PairSize;

/* A stamp is the list form's single and a stamp pair its pair; the two type words of a time value. */
constexpr DWORD StampSize = qditemval::SingleSize;
// The list helpers take both type words together. Below, a layout whose list flag is set is stored
// as TYPE_TIME_RANGE, and one without it as TYPE_TIME.
constexpr qditemval::ListTypes TimeTypes = {TYPE_TIME, TYPE_TIME_RANGE};

/* One stored-form field at p, written from its host structure. */
template <typename T>
void WriteOds(BYTE* p, WORD type, const T& value)
{
    // The call takes the address of a void pointer, so p is copied into one, and whatever the call
    // does to that pointer stays local.
    void* target = p;
    PcOdsWrite(&target, type, &value, 1);
}

TIMEDATE ReadStamp(const BYTE* p) { return qditemval::ReadStored<TIMEDATE>(p, ODS_TIMEDATE); }
void WriteStamp(BYTE* p, const TIMEDATE& stamp) { WriteOds(p, ODS_TIMEDATE, stamp); }
TIMEDATE_PAIR ReadPair(const BYTE* p) { return qditemval::ReadStored<TIMEDATE_PAIR>(p, ODS_TIMEDATE_PAIR); }
void WritePair(BYTE* p, const TIMEDATE_PAIR& pair) { WriteOds(p, ODS_TIMEDATE_PAIR, pair); }

/* Inserts stored entries (`singles` stamps, then `pairs` stamp pairs) at `index` of a list;
 * the entries from there on move up. */
[[nodiscard]] QDRESULT InsertStored(QDItemBody& body, const ListLayout& layout, DWORD index, DWORD singles, DWORD pairs,
                      const BYTE* bytes)
{
    // The bytes argument must hold exactly this much, stamps first: two singles and one pair make
    // 2 * StampSize + PairSize.
    DWORD size = StampSize * singles + PairSize * pairs;
    // Offsets come from the layout the callback receives, not from the one passed in. That layout
    // still counts the entries as they were before the insertion, so its End() is where the old
    // entries stop. The type word and the stored counts are not written here but left to
    // AddEntries.
    return qditemval::AddEntries(body, layout, singles, pairs, size, [&](BYTE* stored, const ListLayout& list) {
        // With three singles and one range, a stamp inserted at 1 moves singles 1 and 2 and the
        // range up by StampSize, then fills the gap. The two areas overlap, hence memmove. At the
        // end of the list the offset equals End() and no bytes move.
        DWORD at = list.Offset(index);
        std::memmove(stored + at + size, stored + at, list.End() - at);
        std::memcpy(stored + at, bytes, size);
    });
}

/* A change made with a range, once `checked` has passed: a range without an end stands for its
 * begin, a single entry, so `change` gets either a stamp or a pair. The status is reported. */
template <typename Change>
[[nodiscard]] QDRESULT WithRange(QDRESULT checked, const QDDatetimeRange& range, Change change)
{
    // This test must come first: GetTIMEDATEPAIR throws when neither end is set, and the callers'
    // check has already refused a range without a begin.
    if (checked)
        return QDReport(checked);
    const TIMEDATE_PAIR& pair = range.GetTIMEDATEPAIR();
    // Exactly one of the two pointers is non-null. StoreSingle, StoreRange, InsertEntry and
    // ReplaceEntry are reached on that footing and dereference whichever one is given.
    return QDReport(range.IsEndSet() ? change(nullptr, &pair) : change(&pair.lower, nullptr));
}

/* What a date-time or a range contributes: nothing when it is unset. */
bool HasStamp(const QDDatetime& datetime)
{
    // This accepts more than a range does: a minimum, maximum or wildcard is not unset, so it can
    // be stored as a single, while a range made from the same date-time has no begin and is
    // refused.
    return !datetime.IsUnset();
}

}  // namespace

/* The list's single date-times, then its ranges (the pairs). */
struct QDDatetimesBody::Layout : qditemval::ListLayout {
    Layout() = default;
    Layout(const qditemval::ListLayout& layout) : ListLayout(layout) {}
};

/* A copy of another list's entries (singles, then ranges), taken before this value changes, so a
 * list inserted into itself is read whole. */
struct QDDatetimesBody::Entries {
    Layout layout;
    // The entry bytes alone, from Start() to End() of the source, without type word or counts. It
    // stays empty when the source has no entries.
    std::vector<BYTE> bytes;
};

// Builds a list that belongs to no note. The value comes without its type word, which is given as
// datatype, and length counts the bytes behind that word. With length 0 the pointer is not used
// and the entry count is 0.
QDDatetimesBody::QDDatetimesBody(const void* value, WORD datatype, WORD length)
    : QDItemBody(datatype, length ? value : nullptr, (DWORD)StoredSize(length) - TypeWordSize)
{
    QDAssert(datatype == TYPE_TIME || datatype == TYPE_TIME_RANGE, "vdxtype == TYPE_TIME || vdxtype == TYPE_TIME_RANGE",
             __FILE__, __LINE__);
    DWORD count = 0;
    // SingleFormCount works from type and length alone; when it cannot settle the count, the
    // list's own counts have to be read and checked.
    if (length != 0 && !qditemval::SingleFormCount(TimeTypes, datatype, length, &count)) {
        Layout layout;
        // ReadLayout expects the type word in front of the entries, which value lacks, so it is
        // run on the stored form. Counts that do not fit the size make the constructor throw;
        // BindStandAlone turns that into a status.
        QDThrowIfError(qditemval::WithStoredForm(this, datatype, value, length,
                                                 [&](const BYTE* stored) { return ReadLayout(stored, &layout); }));
        count = layout.Count();
    }
    SetCount(count);
}

// Attaches to a value held by a note item. Unlike the constructor above, its body neither reads
// the entries nor sets a count.
QDDatetimesBody::QDDatetimesBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD flags, BLOCKID value,
                                 DWORD length)
    : QDItemBody(note, item, datatype, flags, value, length)
{
    QDAssert(datatype == TYPE_TIME || datatype == TYPE_TIME_RANGE, "vdxtype == TYPE_TIME || vdxtype == TYPE_TIME_RANGE",
             __FILE__, __LINE__);
}

QDDatetimesBody::~QDDatetimesBody() = default;

// For callers that already hold the value locked: value points at the type word, and the counts
// found there are checked against this body's size.
QDRESULT QDDatetimesBody::ReadLayout(const void* value, Layout* layout) const
{
    return qditemval::ReadListLayout(*this, value, TimeTypes, layout);
}

// The methods here call this before they take a ValueLock; code that already has the locked bytes
// uses ReadLayout on them instead.
QDRESULT QDDatetimesBody::Inspect(Layout* layout) const
{
    return qditemval::InspectList(*this, TimeTypes, layout);
}

// The list's own state is tested before the argument, so its status wins when both are bad. The
// result is not reported here, because the public methods report it once on their way out. Callers
// with no date-time or range to test pass true.
QDRESULT QDDatetimesBody::CheckChange(bool argumentSet) const
{
    QDRESULT status = qditemval::CheckListChange(*this);
    if (!status && !argumentSet)
        return QDERR_UNINITIALIZED_ARGUMENT;
    return status;
}

// value must be the locked value, and the returned pointer is good only while that lock lasts. The
// layout is read again on each call, and failures are thrown. With three singles and two ranges,
// index 2 is a stamp, index 3 the first range, and index 5 throws.
void* QDDatetimesBody::GetEntry(void* value, DWORD index, int* isrange) const
{
    QDAssert(value != nullptr, "value", __FILE__, __LINE__);
    Layout layout;
    QDThrowIfError(ReadLayout(value, &layout));
    if (index >= layout.Count())
        QDThrow(QDERR_OUT_OF_RANGE);
    if (isrange)
        *isrange = layout.list && index >= layout.singles;
    return static_cast<BYTE*>(value) + layout.Offset(index);
}

// Reads the count from the stored value instead of the body's recorded count, which does not tell
// singles from ranges. No value gives 0; a damaged one throws.
DWORD QDDatetimesBody::GetDatetimeCount() const
{
    if (!HasValue())
        return 0;
    Layout layout;
    QDThrowIfError(Inspect(&layout));
    return layout.singles;
}

DWORD QDDatetimesBody::GetDatetimeRangeCount() const
{
    if (!HasValue())
        return 0;
    Layout layout;
    QDThrowIfError(Inspect(&layout));
    return layout.pairs;
}

// Replaces the whole value with the single form. The resize comes before the lock, since a pointer
// taken earlier might not outlive it, and a failed resize returns before a byte, the type or the
// count is changed here.
QDRESULT QDDatetimesBody::StoreSingle(const TIMEDATE& stamp)
{
    QDRESULT status = ResizeValue(TypeWordSize + StampSize);
    if (status)
        return status;
    {
        ValueLock lock(this);
        WriteWord(lock.get(), TYPE_TIME);
        WriteStamp(lock.get() + TypeWordSize, stamp);
    }
    SetDataType(TYPE_TIME);
    SetCount(1);
    return 0;
}

// Replaces the whole value with the list form, in the same order as StoreSingle. Even one range
// needs the counts behind the type word.
QDRESULT QDDatetimesBody::StoreRange(const TIMEDATE_PAIR& pair)
{
    QDRESULT status = ResizeValue(ListStart + PairSize);
    if (status)
        return status;
    {
        ValueLock lock(this);
        WriteWord(lock.get(), TYPE_TIME_RANGE);
        // The singles count is given first, the ranges count second: no singles, one range.
        SetListEntryCount(lock.get() + TypeWordSize, 0, 1);
        WritePair(lock.get() + ListStart, pair);
    }
    SetDataType(TYPE_TIME_RANGE);
    SetCount(1);
    return 0;
}

QDRESULT QDDatetimesBody::SetValue(const QDDatetime& datetime)
{
    QDRESULT status = CheckChange(HasStamp(datetime));
    if (status)
        return QDReport(status);
    return QDReport(StoreSingle(datetime.GetTIMEDATE()));
}

QDRESULT QDDatetimesBody::SetValue(const QDDatetimeRange& range)
{
    // A range without an end is stored in the single form, so the list's type becomes TYPE_TIME
    // although the caller passed a range.
    return WithRange(CheckChange(range.IsBeginSet()), range, [&](const TIMEDATE* stamp, const TIMEDATE_PAIR* pair) {
        return pair ? StoreRange(*pair) : StoreSingle(*stamp);
    });
}

/* Inserts one entry at `index`: a stamp (a single, which must stand among the singles) or a pair
 * (a range, among the ranges). */
QDRESULT QDDatetimesBody::InsertEntry(DWORD index, const TIMEDATE* stamp, const TIMEDATE_PAIR* pair)
{
    Layout layout;
    QDRESULT status = Inspect(&layout);
    if (status)
        return status;
    DWORD count = layout.Count();
    if (index > count)
        return QDERR_OUT_OF_RANGE;
    // With three singles and two ranges, a stamp may go at 0 to 3 and a range at 3 to 5. Index 3
    // takes either, because both placements keep the singles in front.
    if (stamp && index > layout.singles)
        return QDERR_QDDATETIMES_ENTRY_AT_SPECIFIED_2;
    if (pair && index < layout.singles)
        return QDERR_QDDATETIMES_ENTRY_AT_SPECIFIED;
    // Sized for the larger of the two kinds; a stamp uses just the first StampSize bytes, and
    // InsertStored copies no more than that.
    BYTE entry[PairSize];
    if (stamp)
        WriteStamp(entry, *stamp);
    else
        WritePair(entry, *pair);
    // The recorded count follows only after the bytes are in place, so a failed insertion leaves
    // it as it was.
    if ((status = InsertStored(*this, layout, index, stamp ? 1 : 0, stamp ? 0 : 1, entry)) != 0)
        return status;
    SetCount(count + 1);
    return 0;
}

QDRESULT QDDatetimesBody::Insert(DWORD index, const QDDatetime& datetime)
{
    QDRESULT status = CheckChange(HasStamp(datetime));
    if (status)
        return QDReport(status);
    return QDReport(InsertEntry(index, &datetime.GetTIMEDATE(), nullptr));
}

QDRESULT QDDatetimesBody::Insert(DWORD index, const QDDatetimeRange& range)
{
    return WithRange(CheckChange(range.IsBeginSet()), range, [&](const TIMEDATE* stamp, const TIMEDATE_PAIR* pair) {
        return InsertEntry(index, stamp, pair);
    });
}

// Copies the other list's entries out under its own lock, which is gone when this returns. The
// caller can then resize its value even if both are the same body. An empty list is a success with
// a layout count of 0, while a handle without a body and a body without a value are errors.
QDRESULT QDDatetimesBody::TakeEntries(const QDDatetimes& other, Entries* entries) const
{
    const QDDatetimesBody* source = other.GetDatetimesBody();
    if (!source)
        return QDERR_UNINITIALIZED_ARGUMENT;
    if (!source->HasValue())
        return QDERR_INVALID_PARAMETER;
    ValueLock lock(source);
    QDRESULT status = source->ReadLayout(lock.get(), &entries->layout);
    if (status || entries->layout.Count() == 0)
        return status;
    const BYTE* stored = lock.get();
    // A failed allocation becomes a status, as the callers hand back statuses and do not catch.
    try {
        entries->bytes.assign(stored + entries->layout.Start(), stored + entries->layout.End());
    } catch (const std::bad_alloc&) {
        return QDERR_NO_MEMORY;
    }
    return 0;
}

/* This value had no entries: it becomes a copy of the other's value, in the other's form. */
QDRESULT QDDatetimesBody::CopyWhole(const Entries& entries)
{
    const Layout& layout = entries.layout;
    // Layout offsets count from the type word, so the source's End() is also the full size needed
    // here, and its Start() is the right place for the entries.
    QDRESULT status = ResizeValue(layout.End());
    if (status)
        return status;
    // The source's form is kept: a list form holding one single stays a list form, and the bytes
    // are laid out for it.
    WORD type = layout.list ? TYPE_TIME_RANGE : TYPE_TIME;
    {
        ValueLock lock(this);
        BYTE* stored = lock.get();
        WriteWord(stored, type);
        if (layout.list)
            SetListEntryCount(stored + TypeWordSize, layout.singles, layout.pairs);
        std::memcpy(stored + layout.Start(), entries.bytes.data(), entries.bytes.size());
    }
    SetDataType(type);
    SetCount(layout.Count());
    return 0;
}

QDRESULT QDDatetimesBody::InsertList(DWORD index, const QDDatetimes& other)
{
    Layout layout;
    QDRESULT status = Inspect(&layout);
    if (status)
        return status;
    DWORD count = layout.Count();
    if (index > count)
        return QDERR_OUT_OF_RANGE;
    Entries entries;
    if ((status = TakeEntries(other, &entries)) != 0)
        return status;
    DWORD singles = entries.layout.singles, ranges = entries.layout.pairs;
    // Inserting an empty list succeeds and changes nothing, but a bad index has been refused
    // before this.
    if (singles + ranges == 0)
        return 0;
    // The index is 0 here, since it was found to be no greater than the count.
    if (count == 0)
        return CopyWhole(entries);
    /* Singles may go only among the singles, ranges only among the ranges. */
    bool fits = singles && ranges ? index == layout.singles : singles ? index <= layout.singles : index >= layout.singles;
    // With three singles and two ranges here, a list of both kinds fits only at 3, singles alone
    // at 0 to 3, ranges alone at 3 to 5. One block is inserted as it stands, so a mixed one has to
    // straddle the boundary.
    if (!fits)
        return QDERR_CANNOT_INSERT_SPECIFIED_QDDATETIMES;
    if ((status = InsertStored(*this, layout, index, singles, ranges, entries.bytes.data())) != 0)
        return status;
    SetCount(count + singles + ranges);
    return 0;
}

QDRESULT QDDatetimesBody::Insert(DWORD index, const QDDatetimes& other)
{
    QDRESULT status = CheckChange(true);
    return QDReport(status ? status : InsertList(index, other));
}

QDRESULT QDDatetimesBody::Append(const QDDatetimeRange& range)
{
    return WithRange(CheckChange(range.IsBeginSet()), range, [&](const TIMEDATE* stamp, const TIMEDATE_PAIR* pair) {
        // The layout is read inside the callback, so it is not looked at until the change and the
        // argument have passed their check.
        Layout layout;
        if (QDRESULT status = Inspect(&layout))
            return status;
        /* A range goes after the last range, a single after the last single. */
        return InsertEntry(pair ? layout.Count() : layout.singles, stamp, pair);
    });
}

// Unlike InsertList, this has no placement to refuse: it splits the other's bytes into singles and
// ranges and puts each part behind its own kind.
QDRESULT QDDatetimesBody::AppendList(const QDDatetimes& other)
{
    Layout layout;
    QDRESULT status = Inspect(&layout);
    if (status)
        return status;
    Entries entries;
    if ((status = TakeEntries(other, &entries)) != 0)
        return status;
    DWORD singles = entries.layout.singles, ranges = entries.layout.pairs;
    if (singles + ranges == 0)
        return 0;
    DWORD count = layout.Count();
    if (count == 0)
        return CopyWhole(entries);
    DWORD added = (DWORD)entries.bytes.size();
    status = qditemval::AddEntries(*this, layout, singles, ranges, added, [&](BYTE* stored, const ListLayout& list) {
        /* The other's singles follow this list's singles, its ranges this list's ranges. */
        DWORD singlesEnd = list.Offset(list.singles);
        // Say this list has two singles and one range, and the other one single and two ranges.
        // The range moves up by one stamp, the new single takes its place, and the two new ranges
        // follow it: three singles, then three ranges.
        DWORD singleBytes = StampSize * singles;
        // This list's ranges must move before the new singles are copied in, or their first bytes
        // would be overwritten.
        if (list.pairs && singles)
            std::memmove(stored + singlesEnd + singleBytes, stored + singlesEnd, PairSize * list.pairs);
        std::memcpy(stored + singlesEnd, entries.bytes.data(), singleBytes);
        // End() is still the old end, so the room taken by the new singles is added to it. Without
        // ranges in the other list this copies zero bytes.
        std::memcpy(stored + list.End() + singleBytes, entries.bytes.data() + singleBytes, added - singleBytes);
    });
    if (status)
        return status;
    SetCount(count + singles + ranges);
    return 0;
}

QDRESULT QDDatetimesBody::Append(const QDDatetimes& other)
{
    QDRESULT status = CheckChange(true);
    return QDReport(status ? status : AppendList(other));
}

QDRESULT QDDatetimesBody::DeleteEntries(DWORD index, DWORD count)
{
    if (count == 0)
        return QDERR_INVALID_PARAMETER;
    Layout layout;
    QDRESULT status = Inspect(&layout);
    if (status)
        return status;
    DWORD entries = layout.Count();
    // The second test subtracts because index + count could wrap: with five entries, index 2 and
    // count 0xFFFFFFFF would add up to 1 and pass. The first test keeps the subtraction from going
    // below zero.
    if (index >= entries || count > entries - index)
        return QDERR_OUT_OF_RANGE;
    // The single form has no stored counts to lower, so deleting its entry cuts the value back to
    // the type word.
    if (!layout.list) {
        SetCount(0);
        return ResizeValue(TypeWordSize);
    }
    // The deleted run may cross from singles into ranges. With three singles and two ranges, index
    // 2 and count 2 take one single and one range; index 3 and count 2 take no single and two
    // ranges.
    DWORD singles = index < layout.singles ? (layout.singles - index < count ? layout.singles - index : count) : 0;
    DWORD ranges = count - singles;
    {
        ValueLock lock(this);
        BYTE* stored = lock.get();
        // Entries behind the deleted run close the gap. When the run reaches the end there is
        // nothing to move, and Offset is not asked for a place past the last entry.
        if (index + count < entries) {
            DWORD from = layout.Offset(index + count);
            std::memmove(stored + layout.Offset(index), stored + from, layout.End() - from);
        }
        // Lowered while the value is still locked and at its old size. Deleting everything leaves
        // a list form with both counts 0, not the single form.
        SetListEntryCount(stored + TypeWordSize, layout.singles - singles, layout.pairs - ranges);
    }
    SetCount(entries - count);
    // Shrinking comes last, as it cuts bytes off the end: done before the move, it would lose the
    // entries that are to be kept.
    return ResizeValue(GetValueSize() - StampSize * singles - PairSize * ranges);
}

QDRESULT QDDatetimesBody::Delete(DWORD index, DWORD count)
{
    QDRESULT status = CheckChange(true);
    return QDReport(status ? status : DeleteEntries(index, count));
}

/* Overwrites one entry in place with a stamp (a single) or a pair (a range). */
QDRESULT QDDatetimesBody::ReplaceEntry(DWORD index, const TIMEDATE* stamp, const TIMEDATE_PAIR* pair)
{
    Layout layout;
    QDRESULT status = Inspect(&layout);
    if (status)
        return status;
    if (index >= layout.Count())
        return QDERR_OUT_OF_RANGE;
    // Replacing does not change the size, so one lock covers finding the entry and writing it.
    // Type and counts stay as they are.
    ValueLock lock(this);
    int isrange = FALSE;
    BYTE* entry = static_cast<BYTE*>(GetEntry(lock.get(), index, &isrange));
    // An entry keeps its kind. A range without an end arrives here as a stamp, so it can replace a
    // single but not a stored range.
    if (pair && !isrange)
        return QDERR_QDDATETIMES_ENTRY_AT_SPECIFIED;
    if (!pair && isrange)
        return QDERR_QDDATETIMES_ENTRY_AT_SPECIFIED_2;
    if (pair)
        WritePair(entry, *pair);
    else
        WriteStamp(entry, *stamp);
    return 0;
}

QDRESULT QDDatetimesBody::Replace(DWORD index, const QDDatetime& datetime)
{
    QDRESULT status = CheckChange(HasStamp(datetime));
    if (status)
        return QDReport(status);
    return QDReport(ReplaceEntry(index, &datetime.GetTIMEDATE(), nullptr));
}

QDRESULT QDDatetimesBody::Replace(DWORD index, const QDDatetimeRange& range)
{
    return WithRange(CheckChange(range.IsBeginSet()), range, [&](const TIMEDATE* stamp, const TIMEDATE_PAIR* pair) {
        return ReplaceEntry(index, stamp, pair);
    });
}

QDRESULT QDDatetimesBody::BuildText(QDString* text, QDDatetimeFormat* format, QDInternational* intl,
                                    const QDString& separator)
{
    DWORD count = 0;
    if (HasValue()) {
        Layout layout;
        QDRESULT status = Inspect(&layout);
        if (status)
            return status;
        count = layout.Count();
    }
    // With no value the count is 0 and no entry is formatted. Otherwise each entry is read as a
    // range; a single becomes a range with just a begin, which GetText formats as one stamp.
    return qditemval::JoinTexts(count, separator, text, [&](DWORD index, QDString* entry) {
        return QDDatetimesElement(this, index).GetDatetimeRange().GetText(entry, format, intl);
    });
}

QDRESULT QDDatetimesBody::GetText(QDString* text, QDDatetimeFormat* format, QDInternational* intl,
                                  const QDString& separator)
{
    if (!text)
        return QDReport(QDERR_NULL_POINTER);
    return QDReport(BuildText(text, format, intl, separator));
}

/* ---- Elements ---- */

QDDatetimesElement::QDDatetimesElement(QDDatetimesBody* body, DWORD index) : Body(body), Index(index)
{
    QDAssert(body != nullptr, "datetimesb", __FILE__, __LINE__);
    QDAssert(index < body->GetCount(), "index < datetimesb->GetCount()", __FILE__, __LINE__);
    // The reference keeps the body alive as long as the element. What is kept is a position, not
    // an entry: after an insertion or deletion in front of it, the same element reads a different
    // entry, or throws if the index is now past the end.
    Body->AddReference();
}

QDDatetimesElement::QDDatetimesElement(const QDDatetimesElement& other)
    : QDPellumClass(other), Body(other.Body), Index(other.Index)
{
    Body->AddReference();
}

QDDatetimesElement::~QDDatetimesElement()
{
    QDBody::ReleaseReference(Body);
}

// Does not ask which kind the entry is: for a range it gives the stamp at the start of the pair.
// GetDatetimeRange gives both.
QDDatetimesElement::operator QDDatetime() const
{
    TIMEDATE stamp;
    {
        // The stamp is copied out within this block, because the entry pointer is of no use once
        // the lock ends.
        QDItemValueRead lock(Body);
        stamp = ReadStamp(static_cast<const BYTE*>(Body->GetEntry(const_cast<BYTE*>(lock.get()), Index, nullptr)));
    }
    return QDDatetime(stamp);
}

// A single comes back as a range without an end, which the list methods store as a single again,
// so an entry copied this way keeps its kind.
QDDatetimeRange QDDatetimesElement::GetDatetimeRange() const
{
    QDItemValueRead lock(Body);
    int isrange = FALSE;
    const BYTE* entry = static_cast<const BYTE*>(Body->GetEntry(const_cast<BYTE*>(lock.get()), Index, &isrange));
    if (isrange)
        return QDDatetimeRange(ReadPair(entry));
    return QDDatetimeRange(ReadStamp(entry));
}

// Writes into the list's stored entry and does not point the element elsewhere. A refused change,
// such as a date-time over a range, is thrown.
QDDatetimesElement& QDDatetimesElement::operator=(const QDDatetime& datetime)
{
    ThrowIfNonZero(Body->Replace(Index, datetime));
    return *this;
}

QDDatetimesElement& QDDatetimesElement::operator=(const QDDatetimeRange& range)
{
    ThrowIfNonZero(Body->Replace(Index, range));
    return *this;
}

/* ---- The handle ---- */

QDDatetimes::QDDatetimes(const QDItem& item) : QDItem(qditemval::ItemOfClass(item, QDCLASSID_QDDATETIMESBODY)) {}

QDDatetimes::QDDatetimes(const QDDatetimes& other) : QDItem(other) {}

QDDatetimes::~QDDatetimes() = default;

QDDatetimes& QDDatetimes::operator=(const QDItem& item)
{
    if (&item != this)
        QDItem::operator=(qditemval::ItemOfClass(item, QDCLASSID_QDDATETIMESBODY));
    return *this;
}

QDDatetimes& QDDatetimes::operator=(const QDDatetimes& other)
{
    QDItem::operator=(other);
    return *this;
}

DWORD QDDatetimes::GetDatetimeCount() const
{
    QDDatetimesBody* list = GetDatetimesBody();
    return list ? list->GetDatetimeCount() : 0;
}

DWORD QDDatetimes::GetDatetimeRangeCount() const
{
    QDDatetimesBody* list = GetDatetimesBody();
    return list ? list->GetDatetimeRangeCount() : 0;
}

// A handle without a body throws here, whereas the two count methods above return 0 for it.
QDDatetimesElement QDDatetimes::operator[](DWORD index) const
{
    QDDatetimesBody* list = GetDatetimesBody();
    if (!list)
        QDThrow(QDERR_NO_BODY);
    if (index >= GetCount())
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    return QDDatetimesElement(list, index);
}

// Expects the bytes behind the type word. The handle is given the new body only once it is built,
// so after a failure it still has what it had before.
QDRESULT QDDatetimes::BindStandAlone(const void* value, WORD datatype, WORD length)
{
    QDDatetimesBody* created = nullptr;
    try {
        created = new QDDatetimesBody(value, datatype, length);
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    Assign(nullptr, created);
    return 0;
}

// With a body the change is made in place and CheckChange does the tests; without one the argument
// is tested here and a new list outside any note is bound.
QDRESULT QDDatetimes::SetValue(const QDDatetime& datetime)
{
    if (QDDatetimesBody* list = GetDatetimesBody())
        return list->SetValue(datetime);
    if (!QDIsPellumInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!HasStamp(datetime))
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    BYTE value[StampSize];
    WriteStamp(value, datetime.GetTIMEDATE());
    return BindStandAlone(value, TYPE_TIME, sizeof value);
}

QDRESULT QDDatetimes::SetValue(const QDDatetimeRange& range)
{
    if (QDDatetimesBody* list = GetDatetimesBody())
        return list->SetValue(range);
    if (!QDIsPellumInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!range.IsBeginSet())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    const TIMEDATE_PAIR& pair = range.GetTIMEDATEPAIR();
    if (!range.IsEndSet()) {
        BYTE value[StampSize];
        WriteStamp(value, pair.lower);
        return BindStandAlone(value, TYPE_TIME, sizeof value);
    }
    /* The list form behind the type word: n = 0, m = 1, then the pair. */
    BYTE value[ListStart - TypeWordSize + PairSize];
    // The buffer begins at the counts, not at the type word, which is why the pair's place is
    // ListStart less TypeWordSize.
    void* target = value;
    RANGE header = {0, 1};
    PcOdsWrite(&target, ODS_RANGE, &header, 1);
    WritePair(value + ListStart - TypeWordSize, pair);
    return BindStandAlone(value, TYPE_TIME_RANGE, sizeof value);
}

QDRESULT QDDatetimes::SetValue(const QDDatetimes& other)
{
    return qditemval::TakeListValue(GetDatetimesBody(), other.GetDatetimesBody(), other, TimeTypes,
                                    [this](QDDatetimesBody* body) { Assign(nullptr, body); });
}

QDRESULT QDDatetimes::Insert(DWORD index, const QDDatetime& datetime)
{
    if (QDDatetimesBody* list = GetDatetimesBody())
        return list->Insert(index, datetime);
    // Without a body the list counts as empty, so index 0 is the one valid place and creates the
    // value. Another index gives QDERR_SUBSCRIPT_RANGE, where a body would answer
    // QDERR_OUT_OF_RANGE.
    return index == 0 ? SetValue(datetime) : QDReport(QDERR_SUBSCRIPT_RANGE);
}

QDRESULT QDDatetimes::Insert(DWORD index, const QDDatetimeRange& range)
{
    if (QDDatetimesBody* list = GetDatetimesBody())
        return list->Insert(index, range);
    return index == 0 ? SetValue(range) : QDReport(QDERR_SUBSCRIPT_RANGE);
}

QDRESULT QDDatetimes::Insert(DWORD index, const QDDatetimes& other)
{
    if (QDDatetimesBody* list = GetDatetimesBody())
        return list->Insert(index, other);
    return index == 0 ? SetValue(other) : QDReport(QDERR_SUBSCRIPT_RANGE);
}

QDRESULT QDDatetimes::Append(const QDDatetimeRange& range)
{
    if (QDDatetimesBody* list = GetDatetimesBody())
        return list->Append(range);
    return SetValue(range);
}

QDRESULT QDDatetimes::Append(const QDDatetimes& other)
{
    if (QDDatetimesBody* list = GetDatetimesBody())
        return list->Append(other);
    return SetValue(other);
}

QDRESULT QDDatetimes::Delete(DWORD index, DWORD count)
{
    return ForwardResultAs<QDDatetimesBody>([&](QDDatetimesBody* list) { return list->Delete(index, count); });
}

QDRESULT QDDatetimes::DeleteAll()
{
    if (QDDatetimesBody* list = GetDatetimesBody())
        return QDReport(list->DeleteAll());
    // Without a body there is nothing to delete, and that counts as success.
    return 0;
}

QDRESULT QDDatetimes::GetText(QDString* text, const QDString& separator) const
{
    return ForwardResultAs<QDDatetimesBody>([&](QDDatetimesBody* list) { return list->GetText(text, nullptr, nullptr, separator); });
}

QDRESULT QDDatetimes::GetText(const QDDatetimeFormat& format, const QDInternational& intl, QDString* text,
                              const QDString& separator) const
{
    return ForwardResultAs<QDDatetimesBody>([&](QDDatetimesBody* list) {
        // The body takes the records by pointer, as its older callers give them; it only reads them.
        return list->GetText(text, const_cast<QDDatetimeFormat*>(&format), const_cast<QDInternational*>(&intl), separator);
    });
}

QDDatetimes& QDDatetimes::operator<<(const QDDatetime& datetime)
{
    // The count of singles is the index just behind the last one, so ranges move up: with two
    // singles and one range the new stamp goes in at 2. Going through Insert instead of a range
    // also lets a wildcard date-time in. Without a body the count is 0, which creates the list.
    ThrowIfNonZero(Insert(GetDatetimeCount(), datetime));
    return *this;
}

QDDatetimes& QDDatetimes::operator<<(const QDDatetimeRange& range)
{
    ThrowIfNonZero(Append(range));
    return *this;
}

QDDatetimes& QDDatetimes::operator<<(const QDDatetimes& other)
{
    ThrowIfNonZero(Append(other));
    return *this;
}

QDDatetimes& QDDatetimes::operator<<(const QDDatetimesElement& element)
{
    // The entry is read out as a value before the append starts, so an element of this same list
    // can be appended to it.
    ThrowIfNonZero(Append(element.GetDatetimeRange()));
    return *this;
}

/* ---- Ranges from elements ---- */

QDDatetimeRange::QDDatetimeRange(const QDDatetimesElement& element) : QDDatetimeRange(element.GetDatetimeRange()) {}

QDDatetimeRange& QDDatetimeRange::operator=(const QDDatetimesElement& element)
{
    // The temporary range selects the plain copy assignment, so this does not call itself. An
    // element that is a single leaves the end unset.
    return *this = element.GetDatetimeRange();
}
