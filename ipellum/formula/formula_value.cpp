/*
 * formula_value.cpp: formula values and their stored forms (type word first, then the value), read
 * from items and written to items and result blocks. It evaluates nothing; its rule: every stored
 * form goes through the stored-form table, never byte shuffling of its own.
 */
#include <cstring>

#include "formula_machine.h"
#include "formula_value.h"
#include "pcmem.h"

namespace ipellum::formula {

namespace errors {
// An evaluation error travels as a value: Checked, for one, wraps TooLarge in Value::Error, so
// these texts end up as the value's message.
const char* const WrongType = "Incorrect data type for operator or @function";
const char* const Subscript = "Array index out of bounds";
const char* const TooLarge = "The value is too large";
const char* const TooMuchWork = "The formula takes too long to evaluate";
const char* const DivideByZero = "Division by zero";
const char* const BadArgument = "Invalid argument for an @function";
const char* const BadTime = "Invalid date or time";
const char* const BadNumber = "The text is not a number";
const char* const BadCode = "The compiled formula is damaged";
const char* const TooManyVariables = "Too many temporary variables";
const char* const UserError = "An error was raised by @Error";
const char* const WriteRefused = "The document or the settings refused a write";
}  // namespace errors

// No kind is set here or in TextList; both rely on Text being the kind of a new Value.
Value Value::Text(std::string text)
{
    Value v;
    v.texts.push_back(std::move(text));
    return v;
}

Value Value::TextList(std::vector<std::string> texts)
{
    Value v;
    v.texts = std::move(texts);
    return v;
}

// A single value is a list of one entry. Only the stored forms tell the two apart, by the entry
// count.
Value Value::Number(double number)
{
    return NumberList({number});
}

Value Value::NumberList(std::vector<double> numbers)
{
    Value v;
    v.kind = Kind::Number;
    v.numbers = std::move(numbers);
    return v;
}

Value Value::Time(const TIMEDATE& time)
{
    return TimeList({time});
}

Value Value::TimeList(std::vector<TIMEDATE> times)
{
    Value v;
    v.kind = Kind::Time;
    v.times = std::move(times);
    return v;
}

// The message takes the place of the first text, so code that reads texts must look at the kind
// first.
Value Value::Error(std::string message)
{
    Value v;
    v.kind = Kind::Error;
    v.texts.push_back(std::move(message));
    return v;
}

// A range counts as one entry: two numbers and one range give 3. An error or a delete marker
// counts as 1, and a number or time value without entries as 0.
size_t Value::Count() const
{
    switch (kind) {
    case Kind::Number:
        return numbers.size() + numberRanges.size();
    case Kind::Time:
        return times.size() + timeRanges.size();
    case Kind::Text:
        return texts.size();
    default:
        return 1;
    }
}

// Computed without building the bytes, for Checked's limit and for the reserve in ValueToStored.
// The texts "ab" and "c" take 2 for the type, 2 for the count, 2 * 2 for the lengths and 3 for the
// characters: 11.
size_t Value::StoredSize() const
{
    switch (kind) {
    case Kind::Text:
    case Kind::Error: {
        if (texts.size() == 1 || kind == Kind::Error)
            return 2 + (texts.empty() ? 0 : texts[0].size());
        size_t size = 4 + 2 * texts.size();
        for (const std::string& t : texts)
            size += t.size();
        return size;
    }
    case Kind::Number:
        if (numbers.size() == 1 && numberRanges.empty())
            return 10;
        // Type word 2, range header 4, then 8 for each number and 16 for each pair: two numbers
        // and one range take 38.
        return 6 + 8 * numbers.size() + 16 * numberRanges.size();
    case Kind::Time:
        if (times.size() == 1 && timeRanges.empty())
            return 10;
        return 6 + 8 * times.size() + 16 * timeRanges.size();
    case Kind::DeleteMarker:
        return 2;
    }
    return 2;
}

namespace {

/* Bounded reads of stored structures. */
class Reader {
public:
    Reader(const void* data, size_t length) : at(static_cast<const char*>(data)), end(at + length) {}
    // The room for all count entries is checked before the first is read, so a failed read moves
    // nothing. The source advances by the stored size and the destination by the host size, which
    // need not be equal. A count of 0 succeeds.
    bool Read(WORD type, void* host, size_t count = 1)
    {
        size_t bytes = (size_t)ODSLength(type) * count;
        if ((size_t)(end - at) < bytes)
            return false;
        const void* p = at;
        for (size_t i = 0; i < count; ++i)
            PcOdsRead(&p, type, static_cast<char*>(host) + i * HostSize(type), 1);
        at += bytes;
        return true;
    }
    bool Bytes(size_t length, std::string* out)
    {
        if ((size_t)(end - at) < length)
            return false;
        out->assign(at, length);
        at += length;
        return true;
    }
    size_t Left() const { return (size_t)(end - at); }

private:
    // A type read through Read needs its case here: with 0, all entries of an array would be
    // written over the first one.
    static size_t HostSize(WORD type)
    {
        switch (type) {
        case ODS_WORD: return sizeof(WORD);
        case ODS_NUMBER: return sizeof(NUMBER);
        case ODS_TIMEDATE: return sizeof(TIMEDATE);
        case ODS_TIMEDATE_PAIR: return sizeof(TIMEDATE_PAIR);
        case ODS_RANGE: return sizeof(RANGE);
        case ODS_LIST: return sizeof(LIST);
        }
        return 0;
    }
    // Must stay declared before end, because members are initialized in this order and the
    // constructor computes end from at.
    const char* at;
    const char* end;
};

class Writer {
public:
    explicit Writer(std::string* out) : out(out) {}
    template <class T>
    void Write(WORD type, const T& host)
    {
        size_t at = out->size();
        out->resize(at + ODSLength(type));
        // The address is taken after the resize, which may move the string's buffer.
        void* p = &(*out)[at];
        PcOdsWrite(&p, type, &host, 1);
    }
    void Bytes(std::string_view bytes) { out->append(bytes.data(), bytes.size()); }

private:
    std::string* out;
};

// The header gives both counts; the single entries follow, then the pairs. Number pairs are read
// as two numbers each, time pairs as one stored structure. On false the value may be partly filled
// and is not to be used.
bool ReadRange(Reader& in, Value* value, bool numbers)
{
    RANGE range;
    if (!in.Read(ODS_RANGE, &range))
        return false;
    if (numbers) {
        value->numbers.resize(range.listEntries);
        value->numberRanges.resize(range.rangeEntries);
        if (!in.Read(ODS_NUMBER, value->numbers.data(), range.listEntries))
            return false;
        for (NumberPair& pair : value->numberRanges)
            if (!in.Read(ODS_NUMBER, &pair.lower) || !in.Read(ODS_NUMBER, &pair.upper))
                return false;
        return true;
    }
    value->times.resize(range.listEntries);
    value->timeRanges.resize(range.rangeEntries);
    return in.Read(ODS_TIMEDATE, value->times.data(), range.listEntries) &&
           in.Read(ODS_TIMEDATE_PAIR, value->timeRanges.data(), range.rangeEntries);
}

}  // namespace

// Returns false when the type word or a counted part runs past the data; the value may then be
// half filled. A type without a case below is no failure and reads as "".
bool ValueFromStored(const void* data, size_t length, Value* value)
{
    // Emptied in place: a value read for every note keeps its entries' room.
    value->kind = Kind::Text;
    value->texts.clear();
    value->numbers.clear();
    value->times.clear();
    value->numberRanges.clear();
    value->timeRanges.clear();
    Reader in(data, length);
    WORD type = 0;
    if (!in.Read(ODS_WORD, &type))
        return false;
    switch (type) {
    case TYPE_TEXT: {
        std::string text;
        in.Bytes(in.Left(), &text);
        value->texts.push_back(std::move(text));
        return true;
    }
    case TYPE_TEXT_LIST: {
        LIST list;
        if (!in.Read(ODS_LIST, &list))
            return false;
        // All lengths come first, then the characters of all entries without separators: lengths 2
        // and 1 before "abc" give "ab" and "c".
        std::vector<WORD> lengths(list.listEntries);
        if (!in.Read(ODS_WORD, lengths.data(), lengths.size()))
            return false;
        value->texts.resize(lengths.size());
        for (size_t i = 0; i < lengths.size(); ++i)
            if (!in.Bytes(lengths[i], &value->texts[i]))
                return false;
        if (value->texts.empty())
            value->texts.emplace_back();  // the language has no empty list: it reads as ""
        return true;
    }
    case TYPE_NUMBER:
        value->kind = Kind::Number;
        // Unlike an empty text, which reads as one "" entry, this gives a number value with no
        // entries, so Count returns 0.
        if (in.Left() == 0)
            return true;  // an empty single value
        value->numbers.resize(1);
        return in.Read(ODS_NUMBER, value->numbers.data());
    case TYPE_TIME:
        value->kind = Kind::Time;
        if (in.Left() == 0)
            return true;
        value->times.resize(1);
        return in.Read(ODS_TIMEDATE, value->times.data());
    case TYPE_NUMBER_RANGE:
        value->kind = Kind::Number;
        return ReadRange(in, value, true);
    case TYPE_TIME_RANGE:
        value->kind = Kind::Time;
        return ReadRange(in, value, false);
    case TYPE_ERROR: {
        std::string text;
        in.Bytes(in.Left(), &text);
        *value = Value::Error(std::move(text));
        return true;
    }
    default:
        // Rich text, attachments and the rest have no formula value of their own.
        value->texts.emplace_back();
        return true;
    }
}

// Writes the layouts that ValueFromStored reads, so the order of the parts must change in both
// together.
std::string ValueToStored(const Value& value)
{
    std::string out;
    out.reserve(value.StoredSize());
    Writer w(&out);
    switch (value.kind) {
    case Kind::DeleteMarker:
        // The marker has no stored type of its own: it is written as empty text and would read
        // back as "".
        w.Write(ODS_WORD, (WORD)TYPE_TEXT);
        break;
    case Kind::Error:
        w.Write(ODS_WORD, (WORD)TYPE_ERROR);
        if (!value.texts.empty())
            w.Bytes(value.texts[0]);
        break;
    case Kind::Text:
        // No entries and one entry share the single form, so an empty list is stored as "".
        if (value.texts.size() <= 1) {
            w.Write(ODS_WORD, (WORD)TYPE_TEXT);
            if (!value.texts.empty())
                w.Bytes(value.texts[0]);
            break;
        }
        w.Write(ODS_WORD, (WORD)TYPE_TEXT_LIST);
        w.Write(ODS_LIST, LIST{(WORD)value.texts.size()});
        // All lengths go before any characters, hence two loops over the same texts.
        for (const std::string& t : value.texts)
            w.Write(ODS_WORD, (WORD)t.size());
        for (const std::string& t : value.texts)
            w.Bytes(t);
        break;
    case Kind::Number:
        // A lone range or no entries at all does not fit the single form. An empty number value
        // becomes a range with both counts 0, 6 bytes in total.
        if (value.numbers.size() == 1 && value.numberRanges.empty()) {
            w.Write(ODS_WORD, (WORD)TYPE_NUMBER);
            w.Write(ODS_NUMBER, value.numbers[0]);
            break;
        }
        w.Write(ODS_WORD, (WORD)TYPE_NUMBER_RANGE);
        w.Write(ODS_RANGE, RANGE{(WORD)value.numbers.size(), (WORD)value.numberRanges.size()});
        for (double n : value.numbers)
            w.Write(ODS_NUMBER, n);
        for (const NumberPair& pair : value.numberRanges) {
            w.Write(ODS_NUMBER, pair.lower);
            w.Write(ODS_NUMBER, pair.upper);
        }
        break;
    case Kind::Time:
        if (value.times.size() == 1 && value.timeRanges.empty()) {
            w.Write(ODS_WORD, (WORD)TYPE_TIME);
            w.Write(ODS_TIMEDATE, value.times[0]);
            break;
        }
        w.Write(ODS_WORD, (WORD)TYPE_TIME_RANGE);
        w.Write(ODS_RANGE, RANGE{(WORD)value.times.size(), (WORD)value.timeRanges.size()});
        for (const TIMEDATE& t : value.times)
            w.Write(ODS_TIMEDATE, t);
        for (const TIMEDATE_PAIR& pair : value.timeRanges)
            w.Write(ODS_TIMEDATE_PAIR, pair);
        break;
    }
    return out;
}

// Too large a value is replaced by an error value, not reported by a status, so callers see it in
// the kind. A value of exactly MaxValueBytes passes.
Value Checked(Value value)
{
    if (value.StoredSize() > MaxValueBytes)
        return Value::Error(errors::TooLarge);
    return value;
}

}  // namespace ipellum::formula
