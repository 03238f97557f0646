/*
 * qdnum.cpp: number lists. The body edits the stored TYPE_NUMBER / TYPE_NUMBER_RANGE value itself,
 * resizing it through the item layer (never the note's item directly). Its rule: counts read from
 * a value are checked against its length before any number is touched, and number pairs stored
 * after the list are kept by every edit.
 */
#include <cstring>
#include <new>
#include <vector>

#include "qdnum.h"
#include "qdinter.h"
#include "qdlistform.h"
#include "qdnumber.h"
#include "qdstring.h"

#include "pcmem.h"

namespace {

using qditemval::StoredSize;
using qditemval::ThrowIfNonZero;
using qditemval::TypeWordSize;
using qditemval::ValueLock;
using qditemval::WriteWord;

/* A number is the list form's single; the two type words of a number value. */
constexpr DWORD NumberSize = qditemval::SingleSize;
constexpr qditemval::ListTypes NumberTypes = {TYPE_NUMBER, TYPE_NUMBER_RANGE};

// Numbers start right after a two-byte type word or a list header, so the address need not suit a
// double; the value is converted from its stored form rather than read through a cast.
double ReadNumber(const BYTE* p)
{
    return qditemval::ReadStored<NUMBER>(p, ODS_NUMBER);
}

// PcOdsWrite takes the address of the pointer, so it is given a local copy, and the number goes
// through a NUMBER variable because the source is passed by address too.
void WriteNumber(BYTE* p, double number)
{
    void* target = p;
    NUMBER stored = number;
    PcOdsWrite(&target, ODS_NUMBER, &stored, 1);
}

}  // namespace

/* The list's numbers are its singles. Positions count the numbers and then the pairs, each read
 * as the 8-byte slot at its place in stored order (Slot). */
struct QDNumbersBody::Layout : qditemval::ListLayout {
    Layout() = default;
    // Not explicit, so a layout filled in by the shared list code converts to this class's own
    // type without a cast.
    Layout(const qditemval::ListLayout& layout) : ListLayout(layout) {}
};

// Makes a body that belongs to no note. `value` starts at the data, without a type word, and
// `length` counts only those bytes: a single number is passed as 8 bytes. A zero length hands the
// base a null value.
QDNumbersBody::QDNumbersBody(const void* value, WORD datatype, WORD length)
    : QDItemBody(datatype, length ? value : nullptr, (DWORD)StoredSize(length) - TypeWordSize)
{
    QDAssert(datatype == TYPE_NUMBER || datatype == TYPE_NUMBER_RANGE,
             "vdxtype == TYPE_NUMBER || vdxtype == TYPE_NUMBER_RANGE", __FILE__, __LINE__);
    DWORD count = 0;
    // The single form can give its count without a parse. Otherwise the layout is read, and a
    // malformed value throws, so no body exists with a count its bytes do not support.
    if (!qditemval::SingleFormCount(NumberTypes, datatype, length, &count)) {
        Layout layout;
        QDThrowIfError(qditemval::WithStoredForm(this, datatype, value, length,
                                                 [&](const BYTE* stored) { return ReadLayout(stored, &layout); }));
        // Numbers and pairs both count: three numbers followed by one pair give 4.
        count = layout.Count();
    }
    SetCount(count);
}

// Binds to an item already in a note. Unlike the stand-alone constructor, it neither parses the
// value nor sets a count itself.
QDNumbersBody::QDNumbersBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD flags, BLOCKID value,
                             DWORD length)
    : QDItemBody(note, item, datatype, flags, value, length)
{
    QDAssert(datatype == TYPE_NUMBER || datatype == TYPE_NUMBER_RANGE,
             "vdxtype == TYPE_NUMBER || vdxtype == TYPE_NUMBER_RANGE", __FILE__, __LINE__);
}

QDNumbersBody::~QDNumbersBody() = default;

// `value` must point at the type word, as a lock's get() does. Use this while a lock is held;
// Inspect is for callers that hold none yet.
QDRESULT QDNumbersBody::ReadLayout(const void* value, Layout* layout) const
{
    return qditemval::ReadListLayout(*this, value, NumberTypes, layout);
}

QDRESULT QDNumbersBody::Inspect(Layout* layout) const
{
    return qditemval::InspectList(*this, NumberTypes, layout);
}

// The public edits call this once, before anything else. InsertNumbers, InsertList, DeleteNumbers
// and ReplaceNumber do not repeat it and return plain statuses for the public method to report, so
// a new edit must keep both steps.
QDRESULT QDNumbersBody::CheckChange() const
{
    return qditemval::CheckListChange(*this);
}

// The layout is read again on each call, so the index is checked against the bytes now stored and
// not against the remembered count. A throw here still releases the lock as the stack unwinds.
double QDNumbersBody::GetNumber(DWORD index) const
{
    QDItemValueRead lock(this);
    Layout layout;
    QDThrowIfError(ReadLayout(lock.get(), &layout));
    if (index >= layout.Count())
        QDThrow(QDERR_OUT_OF_RANGE);
    return ReadNumber(lock.get() + layout.Slot(index));
}

// Whatever was stored, a list with its pairs included, becomes one number: a 2-byte type word and
// 8 bytes, 10 in all. If the resize fails, nothing has been written and the type and count stand.
QDRESULT QDNumbersBody::SetValue(const double& number)
{
    QDRESULT status = CheckChange();
    if (!status)
        status = ResizeValue(TypeWordSize + NumberSize);
    if (status)
        return QDReport(status);
    {
        // Locked only after the resize, which may move the value; an address taken earlier could
        // be stale.
        ValueLock lock(this);
        WriteWord(lock.get(), TYPE_NUMBER);
        WriteNumber(lock.get() + TypeWordSize, number);
    }
    // The type is kept both in the value's first word and in the body, and the two must agree.
    SetDataType(TYPE_NUMBER);
    SetCount(1);
    return 0;
}

/* Inserts `count` stored-form numbers at `index` among the list's numbers; pairs stored after the
 * list stay where they are, so an index among the pairs is refused. */
QDRESULT QDNumbersBody::InsertNumbers(DWORD index, const BYTE* numbers, DWORD count)
{
    Layout layout;
    QDRESULT status = Inspect(&layout);
    if (status)
        return status;
    DWORD entries = layout.Count();
    // With three numbers and two pairs there are 5 entries: index 6 is out of range, 4 falls among
    // the pairs and is an invalid parameter, and 3 is accepted, placing the new numbers after the
    // last number and before the first pair.
    if (index > entries)
        return QDERR_OUT_OF_RANGE;
    if (index > layout.singles)
        return QDERR_INVALID_PARAMETER;
    DWORD added = NumberSize * count;
    // Runs once the value has grown, which is why `added` is taken off GetValueSize() below. The
    // place comes from the layout passed in, not the one inspected earlier, because that one
    // describes the value before it grew.
    auto place = [&](BYTE* stored, const qditemval::ListLayout& list) {
        /* Everything after the place moves, pairs and any bytes behind them included. */
        DWORD at = list.Slot(index);
        // The ranges can overlap, hence memmove. Inserting two numbers at index 1 of three shifts
        // the last two numbers, and whatever follows them, up by 16 bytes.
        std::memmove(stored + at + added, stored + at, GetValueSize() - added - at);
        std::memcpy(stored + at, numbers, added);
    };
    if ((status = qditemval::AddEntries(*this, layout, count, 0, added, place)) != 0)
        return status;
    SetCount(entries + count);
    return 0;
}

QDRESULT QDNumbersBody::Insert(DWORD index, const double& number)
{
    QDRESULT status = CheckChange();
    if (status)
        return QDReport(status);
    // The number is put in stored form in a local buffer, which resizing the value cannot disturb.
    BYTE stored[NumberSize];
    WriteNumber(stored, number);
    return QDReport(InsertNumbers(index, stored, 1));
}

// Three outcomes follow the checks: an empty source changes nothing, an empty target takes over
// the source's value whole, and otherwise only plain numbers are spliced in.
QDRESULT QDNumbersBody::InsertList(DWORD index, const QDNumbers& other)
{
    Layout layout;
    QDRESULT status = Inspect(&layout);
    if (status)
        return status;
    if (index > layout.Count())
        return QDERR_OUT_OF_RANGE;
    const QDNumbersBody* source = other.GetNumbersBody();
    if (!source)
        return QDERR_UNINITIALIZED_ARGUMENT;
    if (!source->HasValue())
        return QDERR_INVALID_PARAMETER;
    /* A copy taken before this value changes, so a list inserted into itself is read whole. */
    Layout from;
    std::vector<BYTE> bytes;
    {
        // The layout is read under the same lock as the copy, so its offsets still fit `bytes`
        // after the lock is gone.
        ValueLock lock(source);
        if ((status = source->ReadLayout(lock.get(), &from)) != 0)
            return status;
        try {
            bytes.assign(lock.get(), lock.get() + source->GetValueSize());
        } catch (const std::bad_alloc&) {
            return QDERR_NO_MEMORY;
        }
    }
    // Returns before any resize, so inserting an empty list leaves this value untouched.
    if (from.Count() == 0)
        return 0;
    // The earlier range check means `index` is 0 here. This is the one insertion that brings pairs
    // in, since the data type and the count, pairs included, come from the source too.
    if (layout.Count() == 0) {
        /* An empty value takes the other's whole value and form. */
        if ((status = ResizeValue((DWORD)bytes.size())) != 0)
            return status;
        {
            ValueLock lock(this);
            std::memcpy(lock.get(), bytes.data(), bytes.size());
        }
        SetDataType(source->GetDataType());
        SetCount(from.Count());
        return 0;
    }
    /* Pairs cannot stand among numbers: they are never inserted as numbers. */
    if (from.pairs)
        return QDERR_INVALID_PARAMETER;
    // The copied bytes are already in stored form and need no conversion. InsertNumbers checks the
    // index again, now against this list's own pairs.
    return InsertNumbers(index, bytes.data() + from.Start(), from.singles);
}

QDRESULT QDNumbersBody::Insert(DWORD index, const QDNumbers& other)
{
    QDRESULT status = CheckChange();
    return QDReport(status ? status : InsertList(index, other));
}

QDRESULT QDNumbersBody::DeleteNumbers(DWORD index, DWORD count)
{
    if (count == 0)
        return QDERR_INVALID_PARAMETER;
    Layout layout;
    QDRESULT status = Inspect(&layout);
    if (status)
        return status;
    DWORD entries = layout.Count();
    // Written as a subtraction so that a huge count cannot wrap: with 5 entries, index 3 and count
    // 0xFFFFFFFF, the sum would wrap to 2 and seem to fit, while here the count is compared with 2
    // and refused.
    if (index >= entries || count > entries - index)
        return QDERR_OUT_OF_RANGE;
    /* Only the list's numbers are deleted; the pairs after them are kept whole. */
    if (index + count > layout.singles)
        return QDERR_INVALID_PARAMETER;
    // A lone number has no entry count to rewrite and nothing behind it to move; for it the resize
    // below does all the work.
    if (layout.list) {
        ValueLock lock(this);
        BYTE* stored = lock.get();
        DWORD from = layout.Slot(index + count);
        // Closes the gap. Deleting index 1 of four numbers moves the last two, and any pairs after
        // them, down by 8 bytes.
        std::memmove(stored + layout.Slot(index), stored + from, GetValueSize() - from);
        SetListEntryCount(stored + TypeWordSize, layout.singles - count, layout.pairs);
    }
    SetCount(entries - count);
    // The cut takes bytes off the end, so it must come after the move, or it would remove the tail
    // instead of the deleted numbers.
    return ResizeValue(GetValueSize() - NumberSize * count);
}

QDRESULT QDNumbersBody::Delete(DWORD index, DWORD count)
{
    QDRESULT status = CheckChange();
    return QDReport(status ? status : DeleteNumbers(index, count));
}

// Overwrites one 8-byte slot, so size, type and count stay as they are. Any position below Count()
// is accepted, those of the pairs included, unlike in insertion and deletion.
QDRESULT QDNumbersBody::ReplaceNumber(DWORD index, const double& number)
{
    Layout layout;
    QDRESULT status = Inspect(&layout);
    if (status)
        return status;
    if (index >= layout.Count())
        return QDERR_OUT_OF_RANGE;
    {
        ValueLock lock(this);
        WriteNumber(lock.get() + layout.Slot(index), number);
    }
    /* The value changed in place: the note must know it has something to save. */
    SetDirty(1);
    return 0;
}

QDRESULT QDNumbersBody::Replace(DWORD index, const double& number)
{
    QDRESULT status = CheckChange();
    return QDReport(status ? status : ReplaceNumber(index, number));
}

QDRESULT QDNumbersBody::BuildText(QDString* text, QDNumberFormat* format, QDInternational* intl,
                                  const QDString& separator)
{
    DWORD count = 0;
    // A body without a value is treated as zero entries rather than as an error.
    if (HasValue()) {
        Layout layout;
        QDRESULT status = Inspect(&layout);
        if (status)
            return status;
        count = layout.Count();
    }
    // Each entry is fetched by GetNumber, which takes its own lock, so none is held while the
    // number is formatted.
    return qditemval::JoinTexts(count, separator, text, [&](DWORD index, QDString* entry) {
        return QDNumber(GetNumber(index)).GetText(entry, format, intl);
    });
}

QDRESULT QDNumbersBody::GetText(QDString* text, QDNumberFormat* format, QDInternational* intl,
                                const QDString& separator)
{
    if (!text)
        return QDReport(QDERR_NULL_POINTER);
    return QDReport(BuildText(text, format, intl, separator));
}

/* ---- Elements ---- */

QDNumbersElement::QDNumbersElement(QDNumbersBody* body, DWORD index) : Body(body), Index(index)
{
    QDAssert(body != nullptr, "numbersb", __FILE__, __LINE__);
    // The range is only asserted here; QDNumbers::operator[] makes the real check before it builds
    // an element.
    QDAssert(index < body->GetCount(), "index < numbersb->GetCount()", __FILE__, __LINE__);
    // The element holds its own reference, so it stays usable after the handle it came from is
    // gone.
    Body->AddReference();
}

QDNumbersElement::QDNumbersElement(const QDNumbersElement& other)
    : QDPellumClass(other), Body(other.Body), Index(other.Index)
{
    // The copy needs a reference of its own, since each element's destructor releases one.
    Body->AddReference();
}

QDNumbersElement::~QDNumbersElement()
{
    QDBody::ReleaseReference(Body);
}

// An element remembers a position, not a number. After an insertion at 0, an element made for
// index 2 reads what used to be at index 1.
QDNumbersElement::operator double() const
{
    return Body->GetNumber(Index);
}

// Writes through to the shared body, so `list[0] = 5.0` edits the list itself. A refusal is thrown
// because the operator has no status to return.
QDNumbersElement& QDNumbersElement::operator=(const double& number)
{
    ThrowIfNonZero(Body->Replace(Index, number));
    return *this;
}

/* ---- The handle ---- */

QDNumbers::QDNumbers(const QDItem& item) : QDItem(qditemval::ItemOfClass(item, QDCLASSID_QDNUMBERSBODY)) {}

QDNumbers::QDNumbers(const QDNumbers& other) : QDItem(other) {}

QDNumbers::~QDNumbers() = default;

QDNumbers& QDNumbers::operator=(const QDItem& item)
{
    if (&item != this)
        QDItem::operator=(qditemval::ItemOfClass(item, QDCLASSID_QDNUMBERSBODY));
    return *this;
}

QDNumbers& QDNumbers::operator=(const QDNumbers& other)
{
    QDItem::operator=(other);
    return *this;
}

// Callable on a const handle, yet the element it returns can change the list. A handle with no
// body throws QDERR_NO_BODY, which keeps that case apart from a bad subscript.
QDNumbersElement QDNumbers::operator[](DWORD index) const
{
    QDNumbersBody* list = GetNumbersBody();
    if (!list)
        QDThrow(QDERR_NO_BODY);
    if (index >= GetCount())
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    return QDNumbersElement(list, index);
}

// The body's constructor reports a bad value by throwing, which is turned into a status here.
// Assign is reached only on success, so a failure leaves the handle's old binding in place.
QDRESULT QDNumbers::BindStandAlone(const void* value, WORD datatype, WORD length, BOOL changed)
{
    QDNumbersBody* created = nullptr;
    try {
        created = new QDNumbersBody(value, datatype, length);
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    if (changed)
        created->SetDirty(1);
    Assign(nullptr, created);
    return 0;
}

QDRESULT QDNumbers::SetValue(const double& number)
{
    if (!QDIsPellumInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    // A bound body is edited in place; only an unbound handle gets a new stand-alone one.
    if (QDNumbersBody* list = GetNumbersBody())
        return list->SetValue(number);
    // No type word goes in the buffer, because BindStandAlone takes the type separately.
    BYTE value[NumberSize];
    WriteNumber(value, number);
    return BindStandAlone(value, TYPE_NUMBER, sizeof value, FALSE);
}

QDRESULT QDNumbers::SetValue(const QDNumbers& other)
{
    return qditemval::TakeListValue(GetNumbersBody(), other.GetNumbersBody(), other, NumberTypes,
                                    [this](QDNumbersBody* body) { Assign(nullptr, body); });
}

// An unbound handle acts as an empty list: index 0 creates the value and any other index is out of
// range.
QDRESULT QDNumbers::Insert(DWORD index, const double& number)
{
    if (QDNumbersBody* list = GetNumbersBody())
        return list->Insert(index, number);
    return index == 0 ? SetValue(number) : QDReport(QDERR_OUT_OF_RANGE);
}

QDRESULT QDNumbers::Insert(DWORD index, const QDNumbers& other)
{
    if (QDNumbersBody* list = GetNumbersBody())
        return list->Insert(index, other);
    return index == 0 ? SetValue(other) : QDReport(QDERR_OUT_OF_RANGE);
}

QDRESULT QDNumbers::Delete(DWORD index, DWORD count)
{
    return ForwardResultAs<QDNumbersBody>([&](QDNumbersBody* list) { return list->Delete(index, count); });
}

// With no body there is nothing to delete, and that counts as success.
QDRESULT QDNumbers::DeleteAll()
{
    if (QDNumbersBody* list = GetNumbersBody())
        return QDReport(list->DeleteAll());
    return 0;
}

QDRESULT QDNumbers::GetText(QDString* text, const QDString& separator) const
{
    return ForwardResultAs<QDNumbersBody>([&](QDNumbersBody* list) { return list->GetText(text, nullptr, nullptr, separator); });
}

QDRESULT QDNumbers::GetText(const QDNumberFormat& format, const QDInternational& intl, QDString* text,
                            const QDString& separator) const
{
    return ForwardResultAs<QDNumbersBody>([&](QDNumbersBody* list) {
        // The body takes the records by pointer, as its older callers give them; it only reads them.
        return list->GetText(text, const_cast<QDNumberFormat*>(&format), const_cast<QDInternational*>(&intl), separator);
    });
}

// Appends at GetCount(), which includes pairs. On a list of two numbers and one pair that is index
// 3, beyond the two numbers, so InsertNumbers refuses it and this throws.
QDNumbers& QDNumbers::operator<<(const double& number)
{
    ThrowIfNonZero(Insert(GetCount(), number));
    return *this;
}

QDNumbers& QDNumbers::operator<<(const QDNumbersElement& element)
{
    // The element is read into a plain double before the insertion starts, so it may belong to
    // this same list.
    ThrowIfNonZero(Insert(GetCount(), double(element)));
    return *this;
}

// Appending a list to itself works because InsertList copies the source first: 1, 2 becomes 1, 2,
// 1, 2.
QDNumbers& QDNumbers::operator<<(const QDNumbers& other)
{
    ThrowIfNonZero(Insert(GetCount(), other));
    return *this;
}
