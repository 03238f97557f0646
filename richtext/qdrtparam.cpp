/*
 * qdrtparam.cpp: an active object's parameters and internal links, read from and written into
 * the object's begin record at the running offset the object hands them. Lengths are taken in
 * 32 bits (64 where they are summed) and checked against the 16-bit fields of the records before
 * the object writes anything, so that no record is ever written with a length that wrapped.
 */
#include "qdrtparam.h"

#include <cstring>
#include <string>
#include <utility>

#include "pcmem.h"
#include "qdrtapplt.h"

namespace {

// Offsets advance and sizes are summed by the stored length of the record type, not by sizeof, so
// the reading constructors, GetSize and Rewrite stay in step with one another.
DWORD ParamLength() { return ODSLength(ODS_CDACTIVEOBJECTPARAM); }
DWORD LinkLength() { return ODSLength(ODS_CDACTIVEOBJECTLINK); }

// A null string counts as no bytes, so callers can measure a text before knowing whether it holds
// anything.
DWORD BytesOf(const QDString& text) { return text.IsNull() ? 0 : text.GetBufLength(); }

// A string parameter is stored as name, '=' and value, and is split at the first '=' when read. A
// name holding one would come back changed: name "a=b" with value "c" is stored as "a=b=c" and
// read as name "a" with value "b=c".
bool HoldsEquals(const QDString& text)
{
    // The length is tested first, so memchr is not handed the buffer of a null or empty string.
    const DWORD n = BytesOf(text);
    return n && std::memchr(text.GetBuf(), '=', n) != nullptr;
}

/* Room for n elements, in steps of 10. */
DWORD RoomFor(DWORD n) { return (n / 10) * 10 + 10; }

/* The body a value handle holds: a copy of the given one, or a new empty one for none; a body of
 * another class throws 0xC0000021. */
template <class Body> Body* CopyOfBody(const Body* body, QDCLASSID bodyClass)
{
    if (body && body->GetClassID() != bodyClass)
        QDThrow(QDERR_CONVERSION);
    // The result is a fresh allocation in both cases: the caller owns it, and the body passed in
    // stays with whoever held it.
    return body ? new Body(*body) : new Body();
}

/* Whether a value handle assigned another takes a copy of its body: not when it is itself; a
 * null other throws 0xC000001E, one of another class 0xC0000021. */
template <class Handle> bool TakesCopyOf(const Handle& self, const Handle& other, QDCLASSID handleClass)
{
    // This test comes before the null test, so a null handle assigned to itself is left alone and
    // does not throw.
    if (&other == &self)
        return false;
    if (other.IsNull())
        QDThrow(QDERR_NO_BODY);
    if (other.GetClassID() != handleClass)
        QDThrow(QDERR_CONVERSION);
    return true;
}

}  // namespace

/* ---- one parameter ---- */

QDActiveObjectParameterBody::QDActiveObjectParameterBody()
    : Record{0, 0, 0}, Name(""), IsFormula(0), StringValue(""), FormulaValue()
{
}

// A null or empty name is accepted here and leaves Record.Length at 0, the mark of a parameter
// without a name; it needs a name before it can take a value, be copied or be written.
QDActiveObjectParameterBody::QDActiveObjectParameterBody(const QDString& name)
    : Record{0, 0, 0}, Name(""), IsFormula(0), StringValue(""), FormulaValue()
{
    SetParameterName(name);
}

// An unnamed parameter cannot be copied. The rule reaches the lists too, since Insert and list
// copies go through this constructor.
QDActiveObjectParameterBody::QDActiveObjectParameterBody(const QDActiveObjectParameterBody& other) : QDBody()
{
    if (!other.HasName())
        QDThrow(QDERR_UNINITIALIZED_ARGUMENT);
    Record = other.Record;
    Name = other.Name;
    IsFormula = other.IsFormula;
    StringValue = other.StringValue;
    FormulaValue = other.FormulaValue;
}

QDActiveObjectParameterBody& QDActiveObjectParameterBody::operator=(const QDActiveObjectParameterBody& other)
{
    // Self-assignment returns before the name is tested, so it does not throw even for an unnamed
    // parameter.
    if (&other == this)
        return *this;
    // The test stands before the first member is changed, so a refused assignment leaves this
    // parameter as it was.
    if (!other.HasName())
        QDThrow(QDERR_UNINITIALIZED_ARGUMENT);
    Record = other.Record;
    Name = other.Name;
    IsFormula = other.IsFormula;
    StringValue = other.StringValue;
    FormulaValue = other.FormulaValue;
    return *this;
}

// Reads the record, then Length bytes of text, then FormulaLength bytes of formula code, the order
// Rewrite writes them in. For a string parameter with Length 9 and text "Width=100", the name
// becomes "Width", the value "100", and *next ends up at offset + ParamLength() + 9.
QDActiveObjectParameterBody::QDActiveObjectParameterBody(DWORD offset, QDActiveObjectBody* object, DWORD* next)
    : Record{0, 0, 0}, Name(""), IsFormula(0), StringValue(""), FormulaValue()
{
    // A constructor has no status to return, so a missing object and failed reads are thrown.
    if (!object)
        QDThrow(QDERR_INVALID_PARAMETER);
    CDACTIVEOBJECTPARAM record{};
    QDThrowIfError(object->ReadStored(ODS_CDACTIVEOBJECTPARAM, &record, offset));
    offset += ParamLength();
    // A parameter is its name: one stored without it cannot be told from the bytes around it.
    if (record.Length == 0)
        QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
    std::string text(record.Length, '\0');
    QDThrowIfError(object->ReadStoredBytes(record.Length, text.data(), offset));
    offset += record.Length;
    // A non-zero FormulaLength marks a formula parameter: the whole text is then the name and is
    // not searched for '='.
    if (record.FormulaLength) {
        std::string code(record.FormulaLength, '\0');
        QDThrowIfError(object->ReadStoredBytes(record.FormulaLength, code.data(), offset));
        offset += record.FormulaLength;
        Name = QDString(text.data(), (DWORD)text.size());
        FormulaValue = QDFormula(code.data(), (DWORD)code.size(), 0);
        IsFormula = 1;
    } else {
        // Only the first '=' separates, so a value may hold more of them: "a=b=c" gives the value
        // "b=c". With nothing after the sign, as in "a=", the value is empty.
        const size_t equals = text.find('=');
        if (equals == std::string::npos)
            QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
        Name = QDString(text.data(), (DWORD)equals);
        StringValue = QDString(text.data() + equals + 1, (DWORD)(text.size() - equals - 1));
    }
    // For a string parameter Length now counts name, '=' and value together, whereas
    // SetParameterName stores the length of the name alone. Do not use it as the length of the
    // name; Rewrite works it out again from the texts.
    Record = record;
    if (next)
        *next = offset;
}

// A name holding '=' is not refused here, because a formula parameter may have one. SetValueString
// and CheckStored test for it where a string value is involved.
QDRESULT QDActiveObjectParameterBody::SetParameterName(const QDString& name)
{
    Name = name.IsNull() ? QDString("") : name;
    // The record's word says whether there is a name; a name too long for it is refused on write.
    const DWORD n = BytesOf(Name);
    // The length is held at 0xFFFF because a plain cast would wrap: a name of 65536 bytes would
    // give 0 and look like no name at all.
    Record.Length = n == 0 ? 0 : n > 0xFFFF ? 0xFFFF : (WORD)n;
    return 0;
}

// Makes this a string parameter and drops a formula held before, so that one kind of value is held
// at a time. A missing name throws, while a name with '=' is returned as an error; both leave the
// old value in place.
QDRESULT QDActiveObjectParameterBody::SetValueString(const QDString& value)
{
    if (!HasName())
        QDThrow(QDERR_UNINITIALIZED_ARGUMENT);
    if (HoldsEquals(Name))
        return QDReport(QDERR_INVALID_PARAMETER);
    StringValue = value.IsNull() ? QDString("") : value;
    IsFormula = 0;
    FormulaValue = QDFormula();
    return 0;
}

// The counterpart of SetValueString. It does not test the name for '=', since the text of a
// formula parameter is stored as the bare name and is not split.
QDRESULT QDActiveObjectParameterBody::SetValueFormula(const QDFormula& formula)
{
    if (!HasName())
        QDThrow(QDERR_UNINITIALIZED_ARGUMENT);
    FormulaValue = formula;
    IsFormula = 1;
    StringValue = QDString("");
    return 0;
}

// The string is the return value, so there is no status to give back and asking a formula
// parameter for its string throws. GetValueFormula returns an error in the opposite case.
QDString QDActiveObjectParameterBody::GetValueString() const
{
    if (!HasName())
        QDThrow(QDERR_UNINITIALIZED_ARGUMENT);
    if (IsFormula)
        QDThrow(QDERR_FIELD_CONTAINS_FORMULA);
    return StringValue;
}

// On the error returns *formula is left untouched. A missing name throws instead of returning a
// status.
QDRESULT QDActiveObjectParameterBody::GetValueFormula(QDFormula* formula) const
{
    if (!HasName())
        QDThrow(QDERR_UNINITIALIZED_ARGUMENT);
    if (!IsFormula)
        return QDReport(QDERR_FIELD_CONTAINS_STRING);
    if (!formula)
        return QDReport(QDERR_NULL_POINTER);
    *formula = FormulaValue;
    return 0;
}

// The length of the text as stored: "Width" with "100" takes 5 + 1 + 3 = 9 bytes, the 1 being the
// '='. A formula parameter of the same name takes 5. The sum is in 32 bits, so the limit is tested
// in CheckStored and not here.
DWORD QDActiveObjectParameterBody::TextLength() const
{
    return BytesOf(Name) + (IsFormula ? 0 : 1 + BytesOf(StringValue));
}

DWORD QDActiveObjectParameterBody::FormulaLength() const
{
    return IsFormula && !FormulaValue.IsNull() ? FormulaValue.GetCodeLength() : 0;
}

// This must equal the distance Rewrite moves the offset: record, text and formula code, with no
// padding between them.
DWORD QDActiveObjectParameterBody::GetSize() const { return ParamLength() + TextLength() + FormulaLength(); }

// Tells whether the parameter can be written, without changing or reporting anything; Rewrite
// reports the status. It is separate so that a whole list can be checked before its first byte is
// written.
QDRESULT QDActiveObjectParameterBody::CheckStored() const
{
    if (!HasName())
        return QDERR_UNINITIALIZED_ARGUMENT;
    // This catches a name that was given its '=' after the string value had been set, which
    // SetValueString could not see.
    if (!IsFormula && HoldsEquals(Name))
        return QDERR_INVALID_PARAMETER;
    // Each part is measured on its own, in 64 bits, so that no sum wraps below the limit.
    const uint64_t text = (uint64_t)BytesOf(Name) + (IsFormula ? 0 : 1 + (uint64_t)BytesOf(StringValue));
    // Text and formula have a 16-bit length field each, so each may reach 65535 bytes by itself.
    // With a name of 5 bytes the longest string value is 65535 - 6 = 65529 bytes.
    if (text > 0xFFFF || FormulaLength() > 0xFFFF)
        return QDERR_OUT_OF_RANGE;
    return 0;
}

// Writes the layout the reading constructor expects and passes back the offset behind it. The
// first failing write ends the call with its status, and *next is then not set.
QDRESULT QDActiveObjectParameterBody::Rewrite(DWORD offset, QDActiveObjectBody* object, DWORD* next)
{
    if (!HasName())
        QDThrow(QDERR_UNINITIALIZED_ARGUMENT);
    if (!object)
        return QDReport(QDERR_NULL_POINTER);
    if (QDRESULT status = CheckStored())
        return QDReport(status);
    // The casts lose nothing because CheckStored has passed; they must stay behind it. The words
    // are worked out afresh, since the values may have changed since the record was read or named.
    Record.Length = (WORD)TextLength();
    Record.FormulaLength = (WORD)FormulaLength();
    Record.Reserved = 0;
    if (QDRESULT status = object->WriteODS(ODS_CDACTIVEOBJECTPARAM, &Record, offset, 0))
        return status;
    offset += ParamLength();
    // Writes one part and moves the offset past it. Empty parts are skipped, so a null formula or
    // an empty value makes no write call.
    auto put = [&](const void* bytes, DWORD n) -> QDRESULT {
        if (n == 0)
            return 0;
        if (QDRESULT status = object->Write(n, bytes, offset, 0))
            return status;
        offset += n;
        return 0;
    };
    if (QDRESULT status = put(Name.GetBuf(), BytesOf(Name)))
        return status;
    if (IsFormula) {
        if (QDRESULT status = put(FormulaValue.IsNull() ? nullptr : FormulaValue.GetCode(), FormulaLength()))
            return status;
    } else {
        if (QDRESULT status = put("=", 1))
            return status;
        if (QDRESULT status = put(StringValue.GetBuf(), BytesOf(StringValue)))
            return status;
    }
    if (next)
        *next = offset;
    return 0;
}

/* ---- the parameter handle ---- */

QDActiveObjectParameter::QDActiveObjectParameter(const QDString& name)
    : QDHandle<QDActiveObjectParameterBody>(new QDActiveObjectParameterBody(name))
{
}

// The handle copies the body it is given and does not take it over, so the caller still owns the
// original. A null body gives an empty parameter.
QDActiveObjectParameter::QDActiveObjectParameter(QDActiveObjectParameterBody* body) { CreateBody(body); }

QDActiveObjectParameter::QDActiveObjectParameter(const QDActiveObjectParameter& other)
    : QDHandle<QDActiveObjectParameterBody>()
{
    // A null handle is refused here, because CreateBody would take its null body as a request for
    // a new empty parameter.
    if (other.IsNull())
        QDThrow(QDERR_NO_BODY);
    CreateBody(other.body());
}

QDActiveObjectParameter& QDActiveObjectParameter::operator=(QDActiveObjectParameterBody* newBody)
{
    // Assigning the body already held does nothing. Null is let through even when the handle is
    // null itself and the two pointers compare equal, so assigning null always gives a new empty
    // body.
    if (newBody != body() || newBody == nullptr)
        CreateBody(newBody);
    return *this;
}

QDActiveObjectParameter& QDActiveObjectParameter::operator=(const QDActiveObjectParameter& other)
{
    if (TakesCopyOf(*this, other, QDCLASSID_QDACTIVEOBJECTPARAMETER))
        CreateBody(other.body());
    return *this;
}

// The copy is finished before the handle lets go of its present body. The argument may therefore
// be that very body, and a copy that throws leaves the handle as it was.
QDActiveObjectParameterBody* QDActiveObjectParameter::CreateBody(QDActiveObjectParameterBody* body)
{
    QDActiveObjectParameterBody* made = CopyOfBody(body, QDCLASSID_QDACTIVEOBJECTPARAMETERBODY);
    // The base operator is named explicitly: this class's own operator= for a body pointer calls
    // CreateBody, and using it here would recurse without end.
    QDHandle<QDActiveObjectParameterBody>::operator=(made);
    return made;
}

QDActiveObjectParameterBody* QDActiveObjectParameter::GetActiveObjectParameterBody() const
{
    return BodyOrThrow();
}

QDRESULT QDActiveObjectParameter::SetParameterName(const QDString& name)
{
    return ForwardResult([&](QDActiveObjectParameterBody* held) { return held->SetParameterName(name); });
}

QDRESULT QDActiveObjectParameter::SetValueString(const QDString& value)
{
    return ForwardResult([&](QDActiveObjectParameterBody* held) { return held->SetValueString(value); });
}

QDRESULT QDActiveObjectParameter::SetValueFormula(const QDFormula& formula)
{
    return ForwardResult([&](QDActiveObjectParameterBody* held) { return held->SetValueFormula(formula); });
}

QDRESULT QDActiveObjectParameter::GetValueFormula(QDFormula* formula) const
{
    return ForwardResult([&](QDActiveObjectParameterBody* held) { return held->GetValueFormula(formula); });
}

// Moves the body across by pointer and leaves the other handle null. Nothing is copied, so it also
// works on parameters whose copy would throw for want of a name; the list uses it to shift its
// elements.
void QDActiveObjectParameter::TakeFrom(QDActiveObjectParameter& other)
{
    // Without this test DeleteBody would drop the very body that is to be moved. Delete with a
    // count of 0 relies on it, as it moves each slot onto itself.
    if (&other == this)
        return;
    DeleteBody();
    Body = other.Body;
    other.Body = nullptr;
}

/* ---- the parameter list ---- */

QDActiveObjectParametersBody::QDActiveObjectParametersBody()
    : Count(0), Capacity(10), Array(new QDActiveObjectParameter[10])
{
}

QDActiveObjectParametersBody::QDActiveObjectParametersBody(const QDActiveObjectParametersBody& other)
    : QDBody(), Count(0), Capacity(0)
{
    // Array is still null here, so ReallocateArray takes its copying branch and the other list
    // keeps its parameters.
    QDThrowIfError(ReallocateArray(other.Count, other.Count, other.Array.get()));
}

QDActiveObjectParametersBody& QDActiveObjectParametersBody::operator=(const QDActiveObjectParametersBody& other)
{
    if (&other != this)
        QDThrowIfError(ReallocateArray(other.Count, other.Count, other.Array.get()));
    return *this;
}

// The number of parameters comes from the object's header, which must be filled in before this
// runs. The offset runs on from one parameter to the next, as the records have no fixed length.
QDActiveObjectParametersBody::QDActiveObjectParametersBody(DWORD offset, QDActiveObjectBody* object, DWORD* next)
    : Count(0), Capacity(0)
{
    if (!object)
        QDThrow(QDERR_INVALID_PARAMETER);
    const DWORD count = object->GetActiveObjectHeader().ParamCount;
    QDThrowIfError(ReallocateArray(count, 0, nullptr));
    for (DWORD i = 0; i < count; ++i) {
        QDActiveObjectParameter read;
        // The assignment goes through the base handle so that it adopts the new body. The handle's
        // own operator= would copy it and leave the first one without an owner.
        static_cast<QDHandle<QDActiveObjectParameterBody>&>(read) =
            new QDActiveObjectParameterBody(offset, object, &offset);
        Array[Count++].TakeFrom(read);
    }
    if (next)
        *next = offset;
}

DWORD QDActiveObjectParametersBody::GetSize() const
{
    DWORD size = 0;
    for (DWORD i = 0; i < Count; ++i)
        size += Array[i].GetSize();
    return size;
}

// The bound is Count and not Capacity, so the spare slots at the end of the array cannot be
// reached from outside.
QDActiveObjectParameter& QDActiveObjectParametersBody::operator[](DWORD index)
{
    if (index >= Count)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    return Array[index];
}

const QDActiveObjectParameter& QDActiveObjectParametersBody::operator[](DWORD index) const
{
    if (index >= Count)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    return Array[index];
}

// Replaces the array by one with room for more than n elements and carries over the first `count`
// elements of `from`, or none if it is null. For n = 10 and count = 9 the room is 20 and Count
// stays 9.
QDRESULT QDActiveObjectParametersBody::ReallocateArray(DWORD n, DWORD count, QDActiveObjectParameter* from)
{
    const DWORD room = RoomFor(n);
    std::unique_ptr<QDActiveObjectParameter[]> made(new (std::nothrow) QDActiveObjectParameter[room]);
    if (!made)
        return QDReport(QDERR_NO_MEMORY);
    const DWORD kept = from ? (count < room ? count : room) : 0;
    // If the source is this list's own array, its bodies are moved, as the old array is about to
    // go. Those of another list must be copied, since moving them would empty that list.
    if (from == Array.get() && from) {
        for (DWORD i = 0; i < kept; ++i)
            made[i].TakeFrom(from[i]);
    } else {
        // Copies of another list's parameters; a copy that throws leaves this list as it was.
        for (DWORD i = 0; i < kept; ++i)
            if (!from[i].IsNull())
                made[i].CreateBody(from[i].body());
    }
    // Nothing in this object's own fields changes before this line, so running out of memory
    // leaves the list as it was.
    Array = std::move(made);
    Capacity = room;
    Count = kept;
    return 0;
}

// Makes sure there is a slot for one more element and keeps a spare one behind it. With Capacity
// 10, going from 8 to 9 elements needs nothing (9 < 10), but going from 9 to 10 reallocates to 20.
QDRESULT QDActiveObjectParametersBody::Grow()
{
    if (Count + 1 < Capacity)
        return 0;
    return ReallocateArray(Count + 1, Count, Array.get());
}

QDRESULT QDActiveObjectParametersBody::Append(const QDActiveObjectParameter& parameter)
{
    return Insert(Count, parameter);
}

QDRESULT QDActiveObjectParametersBody::Insert(DWORD index, const QDActiveObjectParameter& parameter)
{
    if (parameter.IsNull())
        QDThrow(QDERR_NO_BODY);
    if (index > Count)
        return QDReport(QDERR_SUBSCRIPT_RANGE);
    // The copy is taken before the list is touched. The parameter may be one of this list's own,
    // and Grow and the shifting below would empty it; a copy that throws also leaves the list
    // unchanged.
    QDActiveObjectParameter copy(parameter);
    if (QDRESULT status = Grow())
        return status;
    // The shift runs from the end downwards, so each move lands in a slot already vacated. With
    // Count 3 and index 1, slot 2 goes to 3 and slot 1 to 2, which leaves slot 1 free for the
    // copy.
    for (DWORD i = Count; i > index; --i)
        Array[i].TakeFrom(Array[i - 1]);
    Array[index].TakeFrom(copy);
    ++Count;
    return 0;
}

// Removes `count` elements from index on and closes the gap; the capacity stays. A count of 0
// succeeds without effect, but index must name an existing element even then.
QDRESULT QDActiveObjectParametersBody::Delete(DWORD index, DWORD count)
{
    if (index >= Count)
        return QDReport(QDERR_SUBSCRIPT_RANGE);
    // The sum is taken in 64 bits: in 32 bits, index 1 with count 0xFFFFFFFF would wrap to 0 and
    // pass.
    if ((uint64_t)index + count > Count)
        return QDReport(QDERR_OUT_OF_RANGE);
    for (DWORD i = index; i + count < Count; ++i)
        Array[i].TakeFrom(Array[i + count]);
    // The moves do not empty the whole tail. With Count 5, index 1 and count 3, slot 4 moves to 1,
    // while slots 2 and 3 still hold removed parameters that are dropped here.
    for (DWORD i = Count - count; i < Count; ++i)
        Array[i].DeleteBody();
    Count -= count;
    return 0;
}

// The parameter is completed before it is appended, so a name with '=' returns an error and an
// empty name throws, both without changing the list.
QDRESULT QDActiveObjectParametersBody::CreateStringParameter(const QDString& name, const QDString& value)
{
    QDActiveObjectParameter parameter(name);
    if (QDRESULT status = parameter.SetValueString(value))
        return status;
    return Append(parameter);
}

QDRESULT QDActiveObjectParametersBody::CreateFormulaParameter(const QDString& name, const QDFormula& formula)
{
    QDActiveObjectParameter parameter(name);
    if (QDRESULT status = parameter.SetValueFormula(formula))
        return status;
    return Append(parameter);
}

// Stops at the first parameter that cannot be stored. Running it over the list before Rewrite
// avoids finding an overlong one after earlier ones have been written.
QDRESULT QDActiveObjectParametersBody::CheckStored() const
{
    for (DWORD i = 0; i < Count; ++i)
        if (QDRESULT status = Array[i].body()->CheckStored())
            return status;
    return 0;
}

// Each parameter starts where the one before it ended. Parameters written before a failure are not
// undone, and *next is set only when the whole list has been written.
QDRESULT QDActiveObjectParametersBody::Rewrite(DWORD offset, QDActiveObjectBody* object, DWORD* next)
{
    for (DWORD i = 0; i < Count; ++i)
        if (QDRESULT status = Array[i].body()->Rewrite(offset, object, &offset))
            return status;
    if (next)
        *next = offset;
    return 0;
}

/* ---- the list handle ---- */

QDActiveObjectParameters::QDActiveObjectParameters()
    : QDHandle<QDActiveObjectParametersBody>(new QDActiveObjectParametersBody())
{
}

QDActiveObjectParameters::QDActiveObjectParameters(QDActiveObjectParametersBody* body) { CreateBody(body); }

QDActiveObjectParameters::QDActiveObjectParameters(const QDActiveObjectParameters& other)
    : QDHandle<QDActiveObjectParametersBody>()
{
    if (other.IsNull())
        QDThrow(QDERR_NO_BODY);
    CreateBody(other.body());
}

QDActiveObjectParameters& QDActiveObjectParameters::operator=(QDActiveObjectParametersBody* newBody)
{
    // As with the parameter handle, the list body already held is left alone, but null always
    // makes a new empty list.
    if (newBody != body() || newBody == nullptr)
        CreateBody(newBody);
    return *this;
}

QDActiveObjectParameters& QDActiveObjectParameters::operator=(const QDActiveObjectParameters& other)
{
    if (TakesCopyOf(*this, other, QDCLASSID_QDACTIVEOBJECTPARAMETERS))
        CreateBody(other.body());
    return *this;
}

QDActiveObjectParametersBody* QDActiveObjectParameters::CreateBody(QDActiveObjectParametersBody* body)
{
    QDActiveObjectParametersBody* made = CopyOfBody(body, QDCLASSID_QDACTIVEOBJECTPARAMETERSBODY);
    QDHandle<QDActiveObjectParametersBody>::operator=(made);
    return made;
}

QDActiveObjectParametersBody* QDActiveObjectParameters::GetActiveObjectParametersBody() const
{
    return BodyOrThrow();
}

// Gives a null handle an empty list on first use, so callers get a body to work on without testing
// for null themselves.
QDActiveObjectParametersBody* QDActiveObjectParameters::Made()
{
    return IsNull() ? CreateBody(nullptr) : body();
}

QDRESULT QDActiveObjectParameters::Delete(DWORD index, DWORD count)
{
    return ForwardResult([&](QDActiveObjectParametersBody* held) { return held->Delete(index, count); });
}

/* ---- internal links ---- */

QDActiveObjectInternalLink::QDActiveObjectInternalLink() : Record{0, 0, 0}, Text("") {}

QDActiveObjectInternalLink::QDActiveObjectInternalLink(const QDString& text) : Record{0, 0, 0}, Text("")
{
    SetLinkString(text);
}

QDActiveObjectInternalLink::QDActiveObjectInternalLink(const QDActiveObjectInternalLink& other)
    : QDPellumClass(other), Record(other.Record), Text(other.Text)
{
}

QDActiveObjectInternalLink& QDActiveObjectInternalLink::operator=(const QDActiveObjectInternalLink& other)
{
    if (&other != this) {
        QDPellumClass::operator=(other);
        Record = other.Record;
        Text = other.Text;
    }
    return *this;
}

// Reads one link record and the text behind it, and passes back the offset of what follows.
QDActiveObjectInternalLink::QDActiveObjectInternalLink(DWORD offset, QDActiveObjectBody* object, DWORD* next)
    : Record{0, 0, 0}, Text("")
{
    if (!object)
        QDThrow(QDERR_INVALID_PARAMETER);
    CDACTIVEOBJECTLINK record{};
    QDThrowIfError(object->ReadStored(ODS_CDACTIVEOBJECTLINK, &record, offset));
    offset += LinkLength();
    // Unlike a parameter, a link may be empty: with Length 0 no text follows, and Text keeps the
    // empty string it was constructed with.
    if (record.Length) {
        std::string text(record.Length, '\0');
        QDThrowIfError(object->ReadStoredBytes(record.Length, text.data(), offset));
        offset += record.Length;
        Text = QDString(text.data(), (DWORD)text.size());
    }
    Record = record;
    if (next)
        *next = offset;
}

QDRESULT QDActiveObjectInternalLink::SetLinkString(const QDString& text)
{
    Text = text.IsNull() ? QDString("") : text;
    const DWORD n = BytesOf(Text);
    // The word stops at 0xFFFF instead of wrapping. It does not make an overlong text storable:
    // CheckStored measures Text itself and refuses it.
    Record.Length = n > 0xFFFF ? 0xFFFF : (WORD)n;
    return 0;
}

DWORD QDActiveObjectInternalLink::GetSize() const { return LinkLength() + BytesOf(Text); }

QDRESULT QDActiveObjectInternalLink::CheckStored() const { return BytesOf(Text) > 0xFFFF ? QDERR_OUT_OF_RANGE : 0; }

// The length word is set from Text only after CheckStored has passed, so the cast keeps its full
// value. An empty text writes the record alone, which is what the reading constructor expects for
// Length 0.
QDRESULT QDActiveObjectInternalLink::Rewrite(DWORD offset, QDActiveObjectBody* object, DWORD* next)
{
    if (!object)
        return QDReport(QDERR_NULL_POINTER);
    if (QDRESULT status = CheckStored())
        return QDReport(status);
    Record.Length = (WORD)BytesOf(Text);
    if (QDRESULT status = object->WriteODS(ODS_CDACTIVEOBJECTLINK, &Record, offset, 0))
        return status;
    offset += LinkLength();
    if (Record.Length) {
        if (QDRESULT status = object->Write(Record.Length, Text.GetBuf(), offset, 0))
            return status;
        offset += Record.Length;
    }
    if (next)
        *next = offset;
    return 0;
}

QDActiveObjectInternalLinks::QDActiveObjectInternalLinks()
    : Count(0), Capacity(10), Array(new QDActiveObjectInternalLink[10])
{
}

QDActiveObjectInternalLinks::QDActiveObjectInternalLinks(const QDActiveObjectInternalLinks& other)
    : QDPellumClass(other), Count(0), Capacity(0)
{
    QDThrowIfError(ReallocateArray(other.Count, other.Count, other.Array.get()));
}

QDActiveObjectInternalLinks& QDActiveObjectInternalLinks::operator=(const QDActiveObjectInternalLinks& other)
{
    if (&other != this)
        QDThrowIfError(ReallocateArray(other.Count, other.Count, other.Array.get()));
    return *this;
}

// Works like the reading of the parameter list, with the count taken from the header's
// StorageLinkCount. The offset must already stand at the first link record.
QDActiveObjectInternalLinks::QDActiveObjectInternalLinks(DWORD offset, QDActiveObjectBody* object, DWORD* next)
    : Count(0), Capacity(0)
{
    if (!object)
        QDThrow(QDERR_INVALID_PARAMETER);
    const DWORD count = object->GetActiveObjectHeader().StorageLinkCount;
    QDThrowIfError(ReallocateArray(count, 0, nullptr));
    for (DWORD i = 0; i < count; ++i)
        Array[Count++] = QDActiveObjectInternalLink(offset, object, &offset);
    if (next)
        *next = offset;
}

// Frees the array but leaves the list usable: with Count and Capacity at 0, the next Append finds
// no room and Grow allocates 10 slots.
QDRESULT QDActiveObjectInternalLinks::Close()
{
    Array.reset();
    Count = Capacity = 0;
    return 0;
}

QDActiveObjectInternalLink& QDActiveObjectInternalLinks::operator[](int index)
{
    if (index < 0)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    // The cast selects the DWORD overload, which checks the upper bound; without it this operator
    // would call itself.
    return (*this)[(DWORD)index];
}

QDActiveObjectInternalLink& QDActiveObjectInternalLinks::operator[](DWORD index)
{
    if (index >= Count)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    return Array[index];
}

const QDActiveObjectInternalLink& QDActiveObjectInternalLinks::operator[](DWORD index) const
{
    if (index >= Count)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    return Array[index];
}

// Searches from the front, so of several equal links the lowest index is returned. The value for
// "not found" is not a usable index and must be tested before the result is used as one.
DWORD QDActiveObjectInternalLinks::FindName(const QDString& name) const
{
    for (DWORD i = 0; i < Count; ++i)
        if (QDStringCompare(Array[i].GetLinkString(), name, 0) == 0)
            return i;
    return 0xFFFFFFFFu;
}

// Follows the same sizing rule as the parameter list, but copies the elements even when they come
// from this list's own array. The old array therefore stays whole until the new one takes its
// place.
QDRESULT QDActiveObjectInternalLinks::ReallocateArray(DWORD n, DWORD count, const QDActiveObjectInternalLink* from)
{
    const DWORD room = RoomFor(n);
    std::unique_ptr<QDActiveObjectInternalLink[]> made(new (std::nothrow) QDActiveObjectInternalLink[room]);
    if (!made)
        return QDReport(QDERR_NO_MEMORY);
    const DWORD kept = from ? (count < room ? count : room) : 0;
    for (DWORD i = 0; i < kept; ++i)
        made[i] = from[i];
    Array = std::move(made);
    Capacity = room;
    Count = kept;
    return 0;
}

QDRESULT QDActiveObjectInternalLinks::Grow()
{
    if (Count + 1 < Capacity)
        return 0;
    return ReallocateArray(Count + 1, Count, Array.get());
}

QDRESULT QDActiveObjectInternalLinks::Append(const QDActiveObjectInternalLink& link) { return Insert(Count, link); }

QDRESULT QDActiveObjectInternalLinks::Insert(DWORD index, const QDActiveObjectInternalLink& link)
{
    if (index > Count)
        return QDReport(QDERR_SUBSCRIPT_RANGE);
    QDActiveObjectInternalLink copy(link);  // the link may be one of this list's own
    // Grow comes before the shift because the shift writes to slot Count, which has to exist.
    if (QDRESULT status = Grow())
        return status;
    // Copying from the end downwards keeps each link from being overwritten before it has been
    // moved up.
    for (DWORD i = Count; i > index; --i)
        Array[i] = Array[i - 1];
    Array[index] = copy;
    ++Count;
    return 0;
}

QDRESULT QDActiveObjectInternalLinks::Delete(DWORD index, DWORD count)
{
    if (index >= Count)
        return QDReport(QDERR_SUBSCRIPT_RANGE);
    // As in the parameter list, the 64-bit sum keeps a huge count from wrapping past the test.
    if ((uint64_t)index + count > Count)
        return QDReport(QDERR_OUT_OF_RANGE);
    for (DWORD i = index; i + count < Count; ++i)
        Array[i] = Array[i + count];
    // The slots stay allocated after the removal, so they are reset to empty links and do not hold
    // on to old texts beyond Count.
    for (DWORD i = Count - count; i < Count; ++i)
        Array[i] = QDActiveObjectInternalLink();
    Count -= count;
    return 0;
}

// The total matches how far Rewrite moves the offset for the same links.
DWORD QDActiveObjectInternalLinks::GetSize() const
{
    DWORD size = 0;
    for (DWORD i = 0; i < Count; ++i)
        size += Array[i].GetSize();
    return size;
}

QDRESULT QDActiveObjectInternalLinks::CheckStored() const
{
    for (DWORD i = 0; i < Count; ++i)
        if (QDRESULT status = Array[i].CheckStored())
            return status;
    return 0;
}

// The links are written back to back in list order. The first failure ends the loop with its
// status and leaves *next unset, so the caller should use *next only after a return of 0.
QDRESULT QDActiveObjectInternalLinks::Rewrite(DWORD offset, QDActiveObjectBody* object, DWORD* next)
{
    for (DWORD i = 0; i < Count; ++i)
        if (QDRESULT status = Array[i].Rewrite(offset, object, &offset))
            return status;
    if (next)
        *next = offset;
    return 0;
}
