/*
 * formula_functions.cpp: the @functions, in one table by name and by number (the numbers are those of
 * the "@@N@@" form that stored designs use, and of the code), and their bodies. Text functions count
 * characters, not bytes (helpers in formula_text.cpp); time functions go through the engine's time
 * calls and read stamps in the current zone (helpers in formula_time.cpp).
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "formula_code.h"
#include "formula_functions.h"
#include "formula_machine.h"
#include "formula_value.h"
#include "pcintl.h"

namespace ipellum::formula {

namespace {

using Args = std::vector<Value>&;

Value WrongType()
{
    return Value::Error(errors::WrongType);
}

Value BadArgument()
{
    return Value::Error(errors::BadArgument);
}

Value BadTime()
{
    return Value::Error(errors::BadTime);
}

/* An empty list reads as the empty text, as the language shows it. */
Value ListOrEmpty(std::vector<std::string> texts)
{
    if (texts.empty())
        texts.emplace_back();
    return Value::TextList(std::move(texts));
}

// A delete marker passes as text, and TextsOf gives it one empty entry. After this test the bodies
// can read TextsOf(v)[0] without looking at the size.
bool IsText(const Value& v)
{
    return v.kind == Kind::Text || v.kind == Kind::DeleteMarker;
}

/* The entries of a text value; never an empty list, so that the first entry always exists. */
const EntryList<std::string>& TextsOf(const Value& v)
{
    static const auto& empty = *new EntryList<std::string>{std::string()};  // never destroyed
    // The result refers either to the shared empty list or into v itself, so v has to outlive
    // every use of it.
    return v.kind != Kind::Text || v.texts.empty() ? empty : v.texts;
}

/* The first entry of a number argument, truncated to an integer in a sane range. */
bool IntegerArg(const Value& v, double* out, double limit = 2147483647.0)
{
    if (v.kind != Kind::Number || v.numbers.empty())
        return false;
    // Only the first entry counts, cut toward zero: 2.9 gives 2 and -2.9 gives -2. With the
    // default limit the result fits a LONG, which @Adjust relies on when it casts. On failure the
    // output is left untouched.
    double n = std::trunc(v.numbers[0]);
    if (!std::isfinite(n) || std::fabs(n) > limit)
        return false;
    *out = n;
    return true;
}

/* Applies fn to every entry of a text argument. */
template <class Fn>
Value MapTexts(Machine& m, const Value& v, Fn fn)
{
    if (!IsText(v))
        return WrongType();
    Value out;
    for (const std::string& t : TextsOf(v)) {
        // The extra unit makes empty entries cost something too, so a long list of empty texts
        // still counts toward the limit.
        if (!m.Charge(t.size() + 1))
            return Value::Error(errors::TooMuchWork);
        out.texts.push_back(fn(t));
    }
    return out;
}

/* Applies fn (false: error) to every entry of a number argument. */
template <class Fn>
Value MapNumbers(const Value& v, Fn fn, const char* failure = errors::BadArgument)
{
    if (v.kind != Kind::Number)
        return WrongType();
    Value out = Value::NumberList({});
    for (double n : v.numbers) {
        double r;
        // r has no initial value, so a function that returns true must have set it. A result that
        // is not finite counts as a failure, and one failing entry turns the whole list into an
        // error.
        if (!fn(n, &r) || !std::isfinite(r))
            return Value::Error(failure);
        out.numbers.push_back(r);
    }
    return out;
}

/* True when any entry of the text satisfies test with any entry of the other. */
template <class Fn>
Value AnyTextPair(Machine& m, const Value& a, const Value& b, Fn test)
{
    if (!IsText(a) || !IsText(b))
        return WrongType();
    // The search stops at the first pair that passes. A delete marker or an empty list takes part
    // as one empty text, and an empty text begins, ends and is contained in every text.
    for (const std::string& s : TextsOf(a))
        for (const std::string& t : TextsOf(b)) {
            if (!m.Charge(s.size() + t.size() + 1))
                return Value::Error(errors::TooMuchWork);
            if (test(s, t))
                return Value::Bool(true);
        }
    return Value::Bool(false);
}

/* ---- Values compared as list entries (for @Member, @Unique, @Replace) ---- */

bool SameEntry(const Value& a, size_t i, const Value& b, size_t j)
{
    // The kind is taken from a alone, so callers must have made sure that both values have the
    // same kind. Texts are equal only when their bytes are, which makes the comparison sensitive
    // to case.
    switch (a.kind) {
    case Kind::Text: return a.texts[i] == b.texts[j];
    case Kind::Number: return a.numbers[i] == b.numbers[j];
    case Kind::Time: return PcTimeCompare(&a.times[i], &b.times[j]) == 0;
    default: return false;
    }
}

// Ranges are not counted, and a delete marker counts as 0. Callers that want the marker to act as
// one empty text have to convert it first, as Membership and @Subset do.
size_t SingleCount(const Value& v)
{
    switch (v.kind) {
    case Kind::Text: return v.texts.size();
    case Kind::Number: return v.numbers.size();
    case Kind::Time: return v.times.size();
    default: return 0;
    }
}

/* Position (1-based) of entry i of v in list, 0 when absent. */
size_t Position(Machine& m, const Value& v, size_t i, const Value& list)
{
    size_t n = SingleCount(list);
    // The search is linear and charges the length of the list. Calling it for each entry of
    // another list costs the product of the two lengths.
    m.Charge(n);
    for (size_t j = 0; j < n; ++j)
        if (SameEntry(v, i, list, j))
            return j + 1;
    return 0;
}

// The output must already have the kind of v, normally through EmptyOfKind, because only the entry
// is copied here and the kind is not set.
void Append(Value* out, const Value& v, size_t i)
{
    switch (v.kind) {
    case Kind::Text: out->texts.push_back(v.texts[i]); break;
    case Kind::Number: out->numbers.push_back(v.numbers[i]); break;
    default: out->times.push_back(v.times[i]); break;
    }
}

Value EmptyOfKind(Kind kind)
{
    Value v;
    v.kind = kind;
    return v;
}

/* ---- Time ---- */

/* The numbers of a 3- or 6-argument @Date or @Time. */
bool Integers(Args args, double* n)
{
    // The output needs room for as many numbers as there are arguments. Both callers have an array
    // of 6 and let only 3 or 6 arguments get this far.
    for (size_t i = 0; i < args.size(); ++i)
        if (!IntegerArg(args[i], &n[i]))
            return false;
    return true;
}

// The order matters twice in TimePart: the entries up to Weekday need a date and the rest a time,
// and the value is the index into the array of fields.
enum class Part { Year, Month, Day, Weekday, Hour, Minute, Second };

Value TimePart(const Value& v, Part part)
{
    if (v.kind != Kind::Time)
        return WrongType();
    Value out = Value::NumberList({});
    for (const TIMEDATE& t : v.times) {
        bool dated = PcTimeDatePart(&t) != ANYDAY, timed = PcTimeTimePart(&t) != ALLDAY;
        bool wanted = part <= Part::Weekday ? dated : timed;
        TIME f;
        // A stamp that lacks the part asked for gives -1 instead of an error or a gap, so the
        // result keeps one number for each stamp: the hour of a date without a time is -1.
        if (!wanted) {
            out.numbers.push_back(-1);
            continue;
        }
        if (!LocalFields(t, &f))
            return BadTime();
        LONG fields[] = {f.year, f.month, f.day, f.weekday, f.hour, f.minute, f.second};
        out.numbers.push_back(fields[(int)part]);
    }
    return out;
}

/* ---- Text of numbers and times ---- */

/* The text form of a value, entry by entry; codes as @Text takes them ("" for the defaults). */
Value ToText(const Value& v, std::string_view codes)
{
    // Text comes back unchanged whatever the codes say. The result always has a first entry unless
    // it is an error, and @SetEnvironment depends on that when it reads texts[0].
    Value out;
    switch (v.kind) {
    case Kind::Text:
    case Kind::DeleteMarker:
        return Value::TextList(TextsOf(v));
    case Kind::Error:
        return v;
    case Kind::Number: {
        NFMT f;
        NumberFormat(codes, &f);
        for (double n : v.numbers) {
            std::string t;
            // Without codes a null format is passed, not the one filled in above, so the default
            // form applies. One number that cannot be written fails the whole list.
            if (!NumberText(n, codes.empty() ? nullptr : &f, &t))
                return BadArgument();
            out.texts.push_back(std::move(t));
        }
        break;
    }
    case Kind::Time: {
        TFMT f;
        TimeFormat(codes, &f);
        for (const TIMEDATE& time : v.times) {
            std::string t;
            if (!TimeText(time, codes.empty() ? nullptr : &f, &t))
                return BadTime();
            out.texts.push_back(std::move(t));
        }
        break;
    }
    }
    return ListOrEmpty(std::move(out.texts));
}

// Only the space character is removed, not tabs or line ends. The result is a view into s and is
// valid only as long as s is.
std::string_view TrimSpaces(std::string_view s)
{
    size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

/* ---- The bodies ---- */

Value FnAbs(Machine&, Args a)
{
    // The lambda stores the result and then, through the comma operator, returns true. The other
    // one-line number functions use the same form, some with a test in front that makes them fail.
    return MapNumbers(a[0], [](double n, double* r) { return *r = std::fabs(n), true; });
}

Value FnAdjust(Machine& m, Args a)
{
    if (a[0].kind != Kind::Time)
        return WrongType();
    double n[6];
    for (int i = 0; i < 6; ++i)
        if (!IntegerArg(a[i + 1], &n[i]))
            return BadArgument();
    // Days, months and years keep the clock time in the stamp's zone (so a day across a change of
    // daylight saving is 23 or 25 hours); hours, minutes and seconds are elapsed time. That is the
    // local-time adjustment [InLocalTime] asks for, so the keyword is accepted as it stands.
    if (a.size() == 8 && !(IsText(a[7]) && UpperName(TextsOf(a[7])[0]) == "INLOCALTIME"))
        return BadArgument();
    Value out = EmptyOfKind(Kind::Time);
    for (TIMEDATE t : a[0].times) {
        m.Charge(1);
        // The formula gives years first and seconds last, while PcTimeAdjust takes seconds first
        // and years last, so the six numbers are passed in reverse.
        if (PcTimeAdjust(&t, (LONG)n[5], (LONG)n[4], (LONG)n[3], (LONG)n[2], (LONG)n[1], (LONG)n[0]))
            return BadTime();
        out.times.push_back(t);
    }
    return out;
}

Value FnAll(Machine&, Args)
{
    return Value::Bool(true);
}

Value FnBegins(Machine& m, Args a)
{
    return AnyTextPair(m, a[0], a[1], [](const std::string& s, const std::string& t) {
        return s.compare(0, t.size(), t) == 0;
    });
}

Value FnContains(Machine& m, Args a)
{
    return AnyTextPair(m, a[0], a[1], [](const std::string& s, const std::string& t) {
        return s.find(t) != std::string::npos;
    });
}

Value FnEnds(Machine& m, Args a)
{
    return AnyTextPair(m, a[0], a[1], [](const std::string& s, const std::string& t) {
        // The size test must come first: with a shorter s the unsigned subtraction would wrap
        // round to a huge position. @Begins needs no such test, since compare clips the length and
        // then finds a difference.
        return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
    });
}

Value FnCreated(Machine& m, Args)
{
    TIMEDATE t;
    // A note that has no such time gives the empty text, so formulas see a text here and not an
    // error.
    return m.note.GetCreated(&t) ? Value::Time(t) : Value::EmptyText();
}

Value FnModified(Machine& m, Args)
{
    TIMEDATE t;
    return m.note.GetModified(&t) ? Value::Time(t) : Value::EmptyText();
}

Value FnDate(Machine&, Args a)
{
    TIMEDATE out;
    if (a.size() == 1) {
        if (a[0].kind != Kind::Time)
            return WrongType();
        Value v = EmptyOfKind(Kind::Time);
        // With a time list, each stamp is reduced to its local date. A stamp without a date fails
        // the whole call, unlike @Day and its relatives, which answer -1.
        for (const TIMEDATE& t : a[0].times) {
            TIME f;
            if (PcTimeDatePart(&t) == ANYDAY || !LocalFields(t, &f) || !DateOnly(f.year, f.month, f.day, &out))
                return BadTime();
            v.times.push_back(out);
        }
        return v;
    }
    // The table can only state a range of 1 to 6 arguments, so the counts 2, 4 and 5 are turned
    // away here, as they are in @Time.
    if (a.size() != 3 && a.size() != 6)
        return BadArgument();
    double n[6];
    if (!Integers(a, n))
        return WrongType();
    // With six arguments the last three must still be valid integers, but they do not enter the
    // result, which is a date without a time.
    return DateOnly(n[0], n[1], n[2], &out) ? Value::Time(out) : BadTime();
}

Value FnTime(Machine&, Args a)
{
    TIMEDATE out;
    if (a.size() == 1) {
        if (a[0].kind != Kind::Time)
            return WrongType();
        Value v = EmptyOfKind(Kind::Time);
        for (const TIMEDATE& t : a[0].times) {
            TIME f;
            // The hundredths travel as a fraction of the seconds, so 30 seconds and 25 hundredths
            // are passed on as 30.25.
            if (PcTimeTimePart(&t) == ALLDAY || !LocalFields(t, &f) ||
                !TimeOnly(f.hour, f.minute, f.second + f.hundredth / 100.0, &out))
                return BadTime();
            v.times.push_back(out);
        }
        return v;
    }
    if (a.size() != 3 && a.size() != 6)
        return BadArgument();
    double n[6];
    if (!Integers(a, n))
        return WrongType();
    // Three numbers are hour, minute and second and give a time without a date. Six are year,
    // month, day, hour, minute and second and give a full stamp.
    bool ok = a.size() == 3 ? TimeOnly(n[0], n[1], n[2], &out) : FullTime(n[0], n[1], n[2], n[3], n[4], n[5], &out);
    return ok ? Value::Time(out) : BadTime();
}

Value FnYear(Machine&, Args a) { return TimePart(a[0], Part::Year); }
Value FnMonth(Machine&, Args a) { return TimePart(a[0], Part::Month); }
Value FnDay(Machine&, Args a) { return TimePart(a[0], Part::Day); }
Value FnWeekday(Machine&, Args a) { return TimePart(a[0], Part::Weekday); }
Value FnHour(Machine&, Args a) { return TimePart(a[0], Part::Hour); }
Value FnMinute(Machine&, Args a) { return TimePart(a[0], Part::Minute); }
Value FnSecond(Machine&, Args a) { return TimePart(a[0], Part::Second); }

Value FnNow(Machine&, Args)
{
    TIMEDATE t;
    PcTimeNow(&t);
    return Value::Time(t);
}

Value DayFromToday(LONG days)
{
    TIMEDATE t;
    return Today(days, &t) ? Value::Time(t) : BadTime();
}

Value FnToday(Machine&, Args) { return DayFromToday(0); }
Value FnTomorrow(Machine&, Args) { return DayFromToday(1); }
Value FnYesterday(Machine&, Args) { return DayFromToday(-1); }

Value FnDbName(Machine& m, Args)
{
    // The result has two entries even when the database is unknown, so a formula can take the path
    // with a subscript in either case.
    std::string server, path;
    if (!m.note.GetDbName(&server, &path))
        return Value::TextList({std::string(), std::string()});
    return Value::TextList({server, path});
}

Value FnDeleteDocument(Machine& m, Args)
{
    // Nothing is deleted at this point. The call sets a flag in the outcome, and the rest of the
    // formula still runs against the note.
    m.outcome.deleteNote = true;
    return Value::Bool(true);
}

Value FnDeleteField(Machine&, Args)
{
    // The marker is a value like others until it reaches a field store, where it deletes the
    // field. Operators and most functions read it as the empty text.
    Value v;
    v.kind = Kind::DeleteMarker;
    return v;
}

Value FnDocumentUniqueID(Machine& m, Args)
{
    UNID unid;
    if (!m.note.GetUnid(&unid))
        return Value::EmptyText();
    char buf[40];
    // The four 32-bit parts are padded with zeros to 8 digits each, so the text always has 32
    // characters and fits the buffer with its end mark.
    std::snprintf(buf, sizeof buf, "%08X%08X%08X%08X", (unsigned)unid.file.date, (unsigned)unid.file.time,
                  (unsigned)unid.note.date, (unsigned)unid.note.time);
    return Value::Text(buf);
}

Value FnNoteID(Machine& m, Args)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "NT%08X", (unsigned)m.note.NoteId());
    return Value::Text(buf);
}

Value FnDocNumber(Machine& m, Args)
{
    return Value::Text(m.note.DocNumber());
}

Value FnElements(Machine&, Args a)
{
    const Value& v = a[0];
    // One empty text is how an empty list looks in the language, so it counts as 0 entries. A list
    // of two empty texts still counts as 2.
    if (v.kind == Kind::Text && v.texts.size() == 1 && v.texts[0].empty())
        return Value::Number(0);
    if (v.kind == Kind::DeleteMarker)
        return Value::Number(0);
    return Value::Number((double)v.Count());
}

Value FnEnvironment(Machine& m, Args a)
{
    if (!IsText(a[0]))
        return WrongType();
    std::string value;
    // The name is stored with a "$" in front. @SetEnvironment adds the same prefix, and the two
    // have to stay alike or values written by one would not be found by the other. A missing
    // setting gives the second argument unconverted, so the default can be of any kind.
    if (!m.note.GetEnvironment("$" + TextsOf(a[0])[0], &value))
        return a.size() > 1 ? a[1] : Value::EmptyText();
    return Value::Text(std::move(value));
}

Value FnSetEnvironment(Machine& m, Args a)
{
    if (!IsText(a[0]))
        return WrongType();
    // Only the first entry is written, in its default text form. The call still returns the whole
    // second argument in its own kind.
    Value text = ToText(a[1], "");
    if (text.IsError())
        return text;
    // The settings' own refusal is the evaluation's failure, not a value the formula could ignore.
    if (STATUS status = m.note.SetEnvironment("$" + TextsOf(a[0])[0], text.texts[0])) {
        // The status has to be recorded before the return: RunSegment looks at it right after the
        // call and ends the run, so the formula does not go on with the BadArgument value.
        m.Refuse(status);
        return BadArgument();
    }
    return a[1];
}

Value FnError(Machine&, Args)
{
    return Value::Error(errors::UserError);
}

Value FnExplode(Machine& m, Args a)
{
    if (!IsText(a[0]) || (a.size() > 1 && !IsText(a[1])))
        return WrongType();
    // Each character of the separator text separates by itself, so " ,;" means a space, a comma or
    // a semicolon, not the three in a row. Only the first entry of the argument is used.
    std::string separators = a.size() > 1 ? TextsOf(a[1])[0] : std::string(" ,;");
    bool keepEmpty = a.size() > 2 && IsTrue(a[2]);
    std::vector<char32_t> set = CodePoints(separators);
    std::vector<std::string> out;
    for (const std::string& s : TextsOf(a[0])) {
        m.Charge(s.size() * (set.size() + 1));
        std::vector<size_t> starts = CharStarts(s);
        size_t begin = 0;
        // CharStarts gives one offset more than there are characters, the end of the text, so the
        // pair i and i + 1 encloses each character, including the last.
        for (size_t i = 0; i + 1 < starts.size(); ++i) {
            std::vector<char32_t> c = CodePoints(std::string_view(s).substr(starts[i], starts[i + 1] - starts[i]));
            if (c.size() == 1 && std::find(set.begin(), set.end(), c[0]) != set.end()) {
                // Two separators in a row leave an empty piece, which is dropped unless the third
                // argument is true: "a,,b" splits into a and b, or into a, an empty text and b.
                if (starts[i] > begin || keepEmpty)
                    out.push_back(s.substr(begin, starts[i] - begin));
                begin = starts[i + 1];
            }
        }
        // What follows the last separator is added here. With empty pieces kept, a text that ends
        // in a separator gives one more empty entry.
        if (s.size() > begin || keepEmpty)
            out.push_back(s.substr(begin));
        if (out.size() > 0x7FFF)
            return Value::Error(errors::TooLarge);
    }
    return ListOrEmpty(std::move(out));
}

Value FnImplode(Machine& m, Args a)
{
    if (!IsText(a[0]) || (a.size() > 1 && !IsText(a[1])))
        return WrongType();
    std::string separator = a.size() > 1 ? TextsOf(a[1])[0] : std::string(" ");
    std::string out;
    const EntryList<std::string>& texts = TextsOf(a[0]);
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += texts[i];
        // The size is tested after each entry, so a long list stops soon after the joined text
        // passes the limit and is not built to the end first.
        if (out.size() > MaxValueBytes)
            return Value::Error(errors::TooLarge);
    }
    m.Charge(out.size());
    return Value::Text(std::move(out));
}

Value FnFailure(Machine&, Args a)
{
    return a[0];
}

Value FnSuccess(Machine&, Args)
{
    return Value::Bool(true);
}

Value FnInteger(Machine&, Args a)
{
    return MapNumbers(a[0], [](double n, double* r) { return *r = std::trunc(n), true; });
}

Value FnIsAvailable(Machine& m, Args a)
{
    // Only the note itself is asked. A variable or a default of the same name does not make the
    // field available, although reading the name would return its value.
    std::string stored;
    return IsText(a[0]) ? Value::Bool(m.note.GetItem(TextsOf(a[0])[0], &stored)) : WrongType();
}

Value FnIsUnavailable(Machine& m, Args a)
{
    std::string stored;
    return IsText(a[0]) ? Value::Bool(!m.note.GetItem(TextsOf(a[0])[0], &stored)) : WrongType();
}

// An error can arrive here because the table row for this function sets takesErrors. Without that
// flag, RunSegment would return the error instead of calling the body.
Value FnIsError(Machine&, Args a)
{
    return Value::Bool(a[0].IsError());
}

Value FnIsNumber(Machine&, Args a)
{
    return Value::Bool(a[0].kind == Kind::Number);
}

Value FnIsText(Machine&, Args a)
{
    return Value::Bool(IsText(a[0]));
}

Value FnIsTime(Machine&, Args a)
{
    return Value::Bool(a[0].kind == Kind::Time);
}

Value FnIsResponseDoc(Machine& m, Args)
{
    return Value::Bool(m.note.IsResponse());
}

/* How many entries of v are in list: all of them (@IsMember) or none (@IsNotMember). */
Value Membership(Machine& m, Args a, bool all)
{
    // A delete marker has no entries to count, so both sides turn it into one empty text before
    // they are compared.
    Value v = a[0].kind == Kind::DeleteMarker ? Value::EmptyText() : a[0];
    Value list = a[1].kind == Kind::DeleteMarker ? Value::EmptyText() : a[1];
    // Values of different kinds share no entries, so this is a plain answer and not a type error:
    // false for @IsMember, true for @IsNotMember.
    if (v.kind != list.kind)
        return all ? Value::Bool(false) : Value::Bool(true);
    size_t n = SingleCount(v), found = 0;
    for (size_t i = 0; i < n; ++i)
        if (Position(m, v, i, list))
            ++found;
    // An empty list on the left has n = 0 and found = 0, so both functions answer true for it.
    return Value::Bool(all ? found == n : found == 0);
}

Value FnIsMember(Machine& m, Args a) { return Membership(m, a, true); }
Value FnIsNotMember(Machine& m, Args a) { return Membership(m, a, false); }

Value FnMember(Machine& m, Args a)
{
    // Only the first entry of the left value is looked up; further entries are ignored. Different
    // kinds give 0, the same answer as for an entry that is absent.
    if (a[0].kind != a[1].kind || SingleCount(a[0]) == 0)
        return Value::Number(0);
    return Value::Number((double)Position(m, a[0], 0, a[1]));
}

/* @Left, @Right, @LeftBack, @RightBack: by a character count or around a text found in each entry. */
enum class Side { Left, Right, LeftBack, RightBack };

Value Cut(Machine& m, Args a, Side side)
{
    const Value& by = a[1];
    if (by.kind != Kind::Number && !IsText(by))
        return WrongType();
    return MapTexts(m, a[0], [&](const std::string& s) -> std::string {
        if (by.kind == Kind::Number) {
            // By count, Left and Right keep n characters at their end, while LeftBack and
            // RightBack drop n at the other end. For "abcde" and 2 they give "ab", "de", "abc" and
            // "cde".
            double n = by.numbers.empty() ? 0 : std::trunc(by.numbers[0]);
            std::vector<size_t> starts = CharStarts(s);
            double count = (double)(starts.size() - 1);
            switch (side) {
            case Side::Left: return s.substr(0, BytesOfChars(starts, n));
            case Side::Right: return s.substr(BytesOfChars(starts, count - n));
            case Side::LeftBack: return s.substr(0, BytesOfChars(starts, count - n));
            case Side::RightBack: return s.substr(BytesOfChars(starts, n));
            }
        }
        const std::string& t = TextsOf(by)[0];
        // By text, Left and Right look for the first occurrence and the Back forms for the last.
        // Around "." in "a.b.c", Left gives "a", Right "b.c", LeftBack "a.b" and RightBack "c".
        // The text itself belongs to neither side, and an entry without it gives the empty text,
        // not the whole entry.
        size_t at = side == Side::Left || side == Side::Right ? s.find(t) : s.rfind(t);
        if (at == std::string::npos)
            return std::string();
        return side == Side::Left || side == Side::LeftBack ? s.substr(0, at) : s.substr(at + t.size());
    });
}

Value FnLeft(Machine& m, Args a) { return Cut(m, a, Side::Left); }
Value FnRight(Machine& m, Args a) { return Cut(m, a, Side::Right); }
Value FnLeftBack(Machine& m, Args a) { return Cut(m, a, Side::LeftBack); }
Value FnRightBack(Machine& m, Args a) { return Cut(m, a, Side::RightBack); }

/* @Middle(text; offset or start text; count or end text). */
Value FnMiddle(Machine& m, Args a)
{
    const Value& from = a[1];
    const Value& to = a[2];
    if ((from.kind != Kind::Number && !IsText(from)) || (to.kind != Kind::Number && !IsText(to)))
        return WrongType();
    return MapTexts(m, a[0], [&](const std::string& s) -> std::string {
        std::vector<size_t> starts = CharStarts(s);
        size_t begin;
        if (from.kind == Kind::Number) {
            begin = BytesOfChars(starts, from.numbers.empty() ? 0 : std::trunc(from.numbers[0]));
        } else {
            const std::string& t = TextsOf(from)[0];
            size_t at = s.find(t);
            if (at == std::string::npos)
                return std::string();
            // The middle begins after the start text, not at it. An entry that lacks the start
            // text gives the empty text.
            begin = at + t.size();
        }
        if (to.kind != Kind::Number) {
            // The end text is searched only from the start of the middle, so an earlier occurrence
            // does not count. If it is not found, the rest of the entry is taken.
            size_t end = s.find(TextsOf(to)[0], begin);
            return s.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        }
        double n = to.numbers.empty() ? 0 : std::trunc(to.numbers[0]);
        // begin is a byte offset, while the count is in characters. Since the offsets in starts
        // ascend, a binary search gives the index of the character that begins there.
        size_t index = (size_t)(std::lower_bound(starts.begin(), starts.end(), begin) - starts.begin());
        if (n >= 0)
            return s.substr(begin, BytesOfChars(starts, (double)index + n) - begin);
        // A negative count takes the characters before the start. In "abcdef" with offset 4, a
        // count of 2 gives "ef" and a count of -2 gives "cd".
        size_t first = BytesOfChars(starts, (double)index + n);
        return s.substr(first, begin - first);
    });
}

Value FnLength(Machine& m, Args a)
{
    if (!IsText(a[0]))
        return WrongType();
    Value out = Value::NumberList({});
    for (const std::string& s : TextsOf(a[0])) {
        m.Charge(s.size());
        out.numbers.push_back((double)CharCount(s));
    }
    return out;
}

Value FnTrim(Machine& m, Args a)
{
    if (!IsText(a[0]))
        return WrongType();
    std::vector<std::string> out;
    for (const std::string& s : TextsOf(a[0])) {
        m.Charge(s.size());
        std::string t;
        // The outer spaces are gone already, and a space is kept only if the character before it
        // was not one, so "  a   b " becomes "a b". The test for an empty t comes before t.back(),
        // which needs at least one character.
        for (char c : TrimSpaces(s))
            if (c != ' ' || t.empty() || t.back() != ' ')
                t.push_back(c);
        // Entries with nothing left are dropped, so the list can get shorter. If all of them go,
        // the result is one empty text.
        if (!t.empty())
            out.push_back(std::move(t));
    }
    return ListOrEmpty(std::move(out));
}

Value FnUpperCase(Machine& m, Args a)
{
    return MapTexts(m, a[0], [](const std::string& s) { return ChangeCase(s, Case::Upper); });
}

Value FnLowerCase(Machine& m, Args a)
{
    return MapTexts(m, a[0], [](const std::string& s) { return ChangeCase(s, Case::Lower); });
}

Value FnProperCase(Machine& m, Args a)
{
    return MapTexts(m, a[0], [](const std::string& s) { return ChangeCase(s, Case::Proper); });
}

Value FnText(Machine&, Args a)
{
    if (a.size() > 1 && !IsText(a[1]))
        return WrongType();
    return ToText(a[0], a.size() > 1 ? std::string_view(TextsOf(a[1])[0]) : std::string_view());
}

Value FnTextToNumber(Machine& m, Args a)
{
    if (a[0].kind == Kind::Number)
        return a[0];
    if (!IsText(a[0]))
        return WrongType();
    Value out = Value::NumberList({});
    for (const std::string& s : TextsOf(a[0])) {
        m.Charge(s.size());
        std::string_view t = TrimSpaces(s);
        // PcTextToNumber moves p past what it has read. Comparing p with the end makes sure the
        // whole entry was a number, so "12abc" is an error and not 12. The size test comes before
        // the cast to WORD, which would otherwise cut the length.
        const char* p = t.data();
        NUMBER n = 0;
        if (t.empty() || t.size() > 0xFFFF || PcTextToNumber(nullptr, nullptr, &p, (WORD)t.size(), &n) != NOERROR ||
            p != t.data() + t.size())
            return Value::Error(errors::BadNumber);
        out.numbers.push_back(n);
    }
    return out;
}

Value FnTextToTime(Machine& m, Args a)
{
    if (a[0].kind == Kind::Time)
        return a[0];
    if (!IsText(a[0]))
        return WrongType();
    Value out = EmptyOfKind(Kind::Time);
    for (const std::string& s : TextsOf(a[0])) {
        m.Charge(s.size());
        std::string_view t = TrimSpaces(s);
        const char* p = t.data();
        TIMEDATE stamp;
        // What the parser leaves unread may consist of spaces only; other text after the stamp
        // makes the entry, and with it the whole call, an error.
        if (t.empty() || t.size() > 0xFFFF || PcTextToTime(nullptr, nullptr, &p, (WORD)t.size(), &stamp) != NOERROR ||
            !TrimSpaces(std::string_view(p, (size_t)(t.data() + t.size() - p))).empty())
            return BadTime();
        out.times.push_back(stamp);
    }
    return out;
}

Value FnLike(Machine& m, Args a)
{
    if (!IsText(a[0]) || !IsText(a[1]) || (a.size() > 2 && !IsText(a[2])))
        return WrongType();
    // 0 means that there is no escape character. If the argument is given, it has to be exactly
    // one character, so an empty text is refused as well.
    char32_t escape = 0;
    if (a.size() > 2) {
        std::vector<char32_t> e = CodePoints(TextsOf(a[2])[0]);
        if (e.size() != 1)
            return BadArgument();
        escape = e[0];
    }
    for (const std::string& p : TextsOf(a[1])) {
        std::vector<char32_t> pattern = CodePoints(p);
        for (const std::string& s : TextsOf(a[0])) {
            if (LikeMatches(m, CodePoints(s), pattern, escape))
                return Value::Bool(true);
            // The match can also come back false because the work ran out. Without this test, an
            // unfinished search would be reported as "no match".
            if (m.OutOfWork())
                return Value::Error(errors::TooMuchWork);
        }
    }
    return Value::Bool(false);
}

Value FnMatches(Machine& m, Args a)
{
    if (!IsText(a[0]) || !IsText(a[1]))
        return WrongType();
    // Any entry that matches any pattern is enough. The pattern is decoded once in the outer loop
    // and then used for all entries of the text.
    for (const std::string& p : TextsOf(a[1])) {
        std::vector<char32_t> pattern = CodePoints(p);
        for (const std::string& s : TextsOf(a[0])) {
            if (PatternMatches(m, CodePoints(s), pattern))
                return Value::Bool(true);
            if (m.OutOfWork())
                return Value::Error(errors::TooMuchWork);
        }
    }
    return Value::Bool(false);
}

/* @Max and @Min: of one list's entries, or pairwise over two. */
Value Extreme(Machine& m, Args a, bool max)
{
    auto pick = [max](double x, double y) { return max ? std::max(x, y) : std::min(x, y); };
    if (a.size() == 1) {
        // An empty list has no largest or smallest entry, so the form with one argument refuses
        // it. The form with two arguments returns an empty list instead.
        if (a[0].kind != Kind::Number || a[0].numbers.empty())
            return WrongType();
        double r = a[0].numbers[0];
        for (double n : a[0].numbers)
            r = pick(r, n);
        return Value::Number(r);
    }
    Value diff = Binary(m, OperatorSubtract, a[0], a[1]);  // checks kinds and pairs the lists
    if (diff.IsError())
        return diff;
    Value out = Value::NumberList({});
    size_t n = a[0].numbers.size(), k = a[1].numbers.size();
    if (n == 0 || k == 0)
        return out;
    // The shorter list repeats its last entry, as in the pairwise operators: the maximum of 1:5:3
    // and 4 is 4:5:4.
    for (size_t i = 0; i < std::max(n, k); ++i)
        out.numbers.push_back(pick(a[0].numbers[std::min(i, n - 1)], a[1].numbers[std::min(i, k - 1)]));
    return out;
}

Value FnMax(Machine& m, Args a) { return Extreme(m, a, true); }
Value FnMin(Machine& m, Args a) { return Extreme(m, a, false); }

Value FnSum(Machine& m, Args a)
{
    // The entries of all arguments go into one sum. An empty list adds nothing, but a single
    // argument of another kind fails the call.
    double sum = 0;
    for (const Value& v : a) {
        if (v.kind != Kind::Number)
            return WrongType();
        m.Charge(v.numbers.size());
        for (double n : v.numbers)
            sum += n;
    }
    return Value::Number(sum);
}

/* Pairwise over two number lists with a function that may fail. */
template <class Fn>
Value PairNumbers(Machine& m, const Value& x, const Value& y, Fn fn, const char* failure)
{
    if (x.kind != Kind::Number || y.kind != Kind::Number)
        return WrongType();
    size_t n = x.numbers.size(), k = y.numbers.size();
    Value out = Value::NumberList({});
    if (n == 0 || k == 0)
        return out;
    m.Charge(std::max(n, k));
    // This follows the pairing of the pairwise operators. A result that overflows or is not a
    // number is reported with the failure of the caller, for the whole list.
    for (size_t i = 0; i < std::max(n, k); ++i) {
        double r;
        if (!fn(x.numbers[std::min(i, n - 1)], y.numbers[std::min(i, k - 1)], &r) || !std::isfinite(r))
            return Value::Error(failure);
        out.numbers.push_back(r);
    }
    return out;
}

Value FnModulo(Machine& m, Args a)
{
    // The remainder takes the sign of the first operand, as fmod defines it: -7 and 3 give -1, not
    // 2. The zero test stands first, so a zero divisor becomes the DivideByZero error.
    return PairNumbers(
        m, a[0], a[1], [](double x, double y, double* r) { return y != 0 && (*r = std::fmod(x, y), true); },
        errors::DivideByZero);
}

Value FnPower(Machine& m, Args a)
{
    // A negative base with a fractional exponent gives NaN in pow, which PairNumbers turns into a
    // BadArgument error.
    return PairNumbers(
        m, a[0], a[1], [](double x, double y, double* r) { return *r = std::pow(x, y), true; }, errors::BadArgument);
}

Value FnRound(Machine& m, Args a)
{
    // Without a factor the value is rounded to whole numbers. With factor 5, 8 gives round(1.6) *
    // 5 = 10 and 7 gives round(1.4) * 5 = 5. Halves go away from zero, so -2.5 becomes -3.
    Value factor = a.size() > 1 ? a[1] : Value::Number(1);
    return PairNumbers(
        m, a[0], factor,
        [](double x, double f, double* r) { return f != 0 && (*r = std::round(x / f) * f, true); },
        errors::BadArgument);
}

Value FnSqrt(Machine&, Args a)
{
    return MapNumbers(a[0], [](double n, double* r) { return n >= 0 && (*r = std::sqrt(n), true); });
}

Value FnName(Machine& m, Args a)
{
    if (!IsText(a[0]) || !IsText(a[1]))
        return WrongType();
    // The action is folded once, before the loop over the names, so it can be written in either
    // case. Only its first entry is used, and whatever is not one of the two whole-name forms is
    // passed on to NamePart.
    std::string action = UpperName(TextsOf(a[0])[0]);
    return MapTexts(m, a[1], [&](const std::string& name) {
        if (action == "ABBREVIATE")
            return AbbreviatedName(name);
        if (action == "CANONICALIZE")
            return CanonicalName(name);
        return NamePart(name, action);
    });
}

Value FnUserName(Machine& m, Args)
{
    return Value::Text(m.note.UserName());
}

/* @Prompt shows no dialog here: it gives its default text (the fourth argument), or "". */
Value FnPrompt(Machine&, Args a)
{
    if (a.size() >= 4)
        return a[3];
    return Value::EmptyText();
}

Value FnReplace(Machine& m, Args a)
{
    const Value& source = a[0];
    const Value& from = a[1];
    const Value& to = a[2];
    if (source.kind != from.kind || source.kind == Kind::Error || source.kind == Kind::DeleteMarker)
        return WrongType();
    if (to.kind != source.kind)
        return WrongType();
    Value out = EmptyOfKind(source.kind);
    size_t n = SingleCount(source);
    for (size_t i = 0; i < n; ++i) {
        // Position is 1-based, with 0 for an entry that is to stay as it is. If the list of new
        // values is too short, a text becomes empty while a number or time is left out: a:b:c with
        // b:c replaced by x gives a, x and an empty text, but 1:2:3 with 2:3 replaced by 9 gives
        // 1:9.
        size_t at = Position(m, source, i, from);
        if (at == 0)
            Append(&out, source, i);
        else if (at <= SingleCount(to))
            Append(&out, to, at - 1);
        else if (source.kind == Kind::Text)
            out.texts.emplace_back();
    }
    if (source.kind == Kind::Text)
        return ListOrEmpty(std::move(out.texts));
    return Checked(std::move(out));
}

Value FnReplaceSubstring(Machine& m, Args a)
{
    if (!IsText(a[0]) || !IsText(a[1]) || !IsText(a[2]))
        return WrongType();
    const EntryList<std::string>& from = TextsOf(a[1]);
    const EntryList<std::string>& to = TextsOf(a[2]);
    std::vector<std::string> out;
    for (const std::string& s : TextsOf(a[0])) {
        // Every position may be compared with every search text, so the product of the two is
        // charged before the scan begins.
        if (!m.Charge((s.size() + 1) * from.size()))
            return Value::Error(errors::TooMuchWork);
        std::string r;
        size_t i = 0;
        while (i < s.size()) {
            // The size of the list stands for "nothing matches here". The search texts are tried
            // in list order and the first that fits wins, even if a later one is longer. Empty
            // ones are skipped, since they would match without moving i forward.
            size_t which = from.size();
            for (size_t k = 0; k < from.size(); ++k)
                if (!from[k].empty() && s.compare(i, from[k].size(), from[k]) == 0) {
                    which = k;
                    break;
                }
            if (which == from.size()) {
                r.push_back(s[i++]);
                continue;
            }
            // A list of new texts that is too short repeats its last entry, which differs from
            // @Replace. The scan goes on behind the replaced text in s and never reads r again, so
            // replacing "a" by "aa" comes to an end.
            r += to[std::min(which, to.size() - 1)];
            i += from[which].size();
            if (r.size() > MaxValueBytes)
                return Value::Error(errors::TooLarge);
        }
        out.push_back(std::move(r));
    }
    return Value::TextList(std::move(out));
}

Value FnSet(Machine& m, Args a)
{
    if (!IsText(a[0]) || TextsOf(a[0])[0].empty())
        return WrongType();
    // The name is computed at run time but stored under the same folded key as an ordinary
    // assignment, so both forms reach the same variable.
    return m.StoreVariable(TextsOf(a[0])[0], a[1]);
}

Value FnSetField(Machine& m, Args a)
{
    if (!IsText(a[0]) || TextsOf(a[0])[0].empty())
        return WrongType();
    (void)m.StoreField(TextsOf(a[0])[0], a[1]);  // a refusal is recorded: the run ends after the call
    // The assigned value is returned even when StoreField wrote nothing, for example because the
    // formula is not running on a note.
    return a[1];
}

Value FnSubset(Machine&, Args a)
{
    double n;
    if (!IntegerArg(a[1], &n) || n == 0)
        return BadArgument();
    const Value& v = a[0].kind == Kind::DeleteMarker ? Value::EmptyText() : a[0];
    size_t count = SingleCount(v);
    // The count is capped at the length of the list, so asking for 10 of 3 entries gives all 3.
    // The cap is applied to the double, before the cast.
    size_t take = (size_t)std::min(std::fabs(n), (double)count);
    Value out = EmptyOfKind(v.kind);
    // A negative count takes entries from the end but keeps their order: for 1:2:3:4 and -2, take
    // is 2 and the indexes are 4 - 2 + 0 = 2 and 3, which gives 3:4.
    for (size_t i = 0; i < take; ++i)
        Append(&out, v, n > 0 ? i : count - take + i);
    return out;
}

Value FnUnique(Machine& m, Args a)
{
    if (a.empty()) {
        // A new unique text: random, uppercase letters and digits.
        static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::random_device device;
        std::string out;
        // The result has 17 characters: 4 random ones, a dash and 12 more.
        for (int i = 0; i < 16; ++i) {
            if (i == 4)
                out.push_back('-');
            out.push_back(digits[device() % 36]);
        }
        return Value::Text(out);
    }
    const Value& v = a[0];
    if (v.kind == Kind::DeleteMarker)
        return Value::EmptyText();
    Value out = EmptyOfKind(v.kind);
    size_t n = SingleCount(v);
    // Each entry is looked up in the output built so far, so the first of several equal entries
    // stays and the order is kept. For a list without repeats the cost grows with the square of
    // its length.
    for (size_t i = 0; i < n; ++i)
        if (!Position(m, v, i, out))
            Append(&out, v, i);
    return out;
}

/* @Word(text; separator; n): the nth part between separators; from the end when n is negative. */
Value FnWord(Machine& m, Args a)
{
    double n;
    if (!IsText(a[1]) || !IntegerArg(a[2], &n))
        return WrongType();
    const std::string& separator = TextsOf(a[1])[0];
    return MapTexts(m, a[0], [&](const std::string& s) {
        std::vector<std::string> words;
        // An empty separator would be found at every position without moving start forward, and
        // the loop below would not end. The entry is taken as a single word instead.
        if (separator.empty()) {
            words.push_back(s);
        } else {
            size_t start = 0;
            for (;;) {
                size_t at = s.find(separator, start);
                // Neighbouring separators give an empty word between them, so positions stay
                // fixed: in "a,,b" the second word is empty and the third is "b".
                words.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
                if (at == std::string::npos)
                    break;
                start = at + separator.size();
            }
        }
        double count = (double)words.size();
        // Positive numbers count from 1 and negative ones back from the end. In "a-b-c", 2 gives
        // index 1 and so "b", and -1 gives 3 - 1 = 2 and so "c". Zero and numbers outside the
        // words give the empty text.
        double index = n > 0 ? n - 1 : count + n;
        if (n == 0 || index < 0 || index >= count)
            return std::string();
        return words[(size_t)index];
    });
}

/* The compiled forms (@If, @Do, @Return) have no body of their own. */
Value NoBody(Machine&, Args)
{
    // This is reached only if code calls one of these numbers as an ordinary function, which then
    // yields an error value.
    return Value::Error(errors::BadCode);
}

// The call instruction keeps its argument count in one byte, so 255 is the largest count it can
// hold.
constexpr uint8_t Any = 255;

/* By number; the numbers are fixed (stored designs and code keep them). */
const FunctionInfo Functions[] = {
    {"@Abs", 100, 1, 1, Form::Plain, false, FnAbs},
    {"@Adjust", 101, 7, 8, Form::Plain, false, FnAdjust},
    {"@All", 102, 0, 0, Form::Plain, false, FnAll},
    {"@Begins", 103, 2, 2, Form::Plain, false, FnBegins},
    {"@Contains", 104, 2, 2, Form::Plain, false, FnContains},
    {"@Created", 105, 0, 0, Form::Plain, false, FnCreated},
    {"@Date", 106, 1, 6, Form::Plain, false, FnDate},
    {"@Day", 107, 1, 1, Form::Plain, false, FnDay},
    {"@DbName", 108, 0, 0, Form::Plain, false, FnDbName},
    {"@DeleteDocument", 109, 0, 0, Form::Plain, false, FnDeleteDocument},
    {"@DeleteField", 110, 0, 0, Form::Plain, false, FnDeleteField},
    {"@Do", 111, 1, Any, Form::Do, false, NoBody},
    {"@DocumentUniqueID", 112, 0, 0, Form::Plain, false, FnDocumentUniqueID},
    {"@Elements", 113, 1, 1, Form::Plain, false, FnElements},
    {"@Ends", 114, 2, 2, Form::Plain, false, FnEnds},
    {"@Environment", 115, 1, 2, Form::Plain, false, FnEnvironment},
    {"@Error", 116, 0, 0, Form::Plain, false, FnError},
    {"@Explode", 117, 1, 3, Form::Plain, false, FnExplode},
    {"@Failure", 118, 1, 1, Form::Plain, false, FnFailure},
    {"@Hour", 119, 1, 1, Form::Plain, false, FnHour},
    {"@If", 120, 3, Any, Form::If, false, NoBody},
    {"@Implode", 121, 1, 2, Form::Plain, false, FnImplode},
    {"@Integer", 122, 1, 1, Form::Plain, false, FnInteger},
    {"@IsAvailable", 123, 1, 1, Form::FieldName, false, FnIsAvailable},
    {"@IsError", 124, 1, 1, Form::Plain, true, FnIsError},
    {"@IsMember", 125, 2, 2, Form::Plain, false, FnIsMember},
    {"@IsNotMember", 126, 2, 2, Form::Plain, false, FnIsNotMember},
    {"@IsNumber", 127, 1, 1, Form::Plain, false, FnIsNumber},
    {"@IsResponseDoc", 128, 0, 0, Form::Plain, false, FnIsResponseDoc},
    {"@IsText", 129, 1, 1, Form::Plain, false, FnIsText},
    {"@IsTime", 130, 1, 1, Form::Plain, false, FnIsTime},
    {"@IsUnavailable", 131, 1, 1, Form::FieldName, false, FnIsUnavailable},
    {"@Left", 132, 2, 2, Form::Plain, false, FnLeft},
    {"@LeftBack", 133, 2, 2, Form::Plain, false, FnLeftBack},
    {"@Length", 134, 1, 1, Form::Plain, false, FnLength},
    {"@Like", 135, 2, 3, Form::Plain, false, FnLike},
    {"@LowerCase", 136, 1, 1, Form::Plain, false, FnLowerCase},
    {"@Matches", 137, 2, 2, Form::Plain, false, FnMatches},
    {"@Max", 138, 1, 2, Form::Plain, false, FnMax},
    {"@Member", 139, 2, 2, Form::Plain, false, FnMember},
    {"@Middle", 140, 3, 3, Form::Plain, false, FnMiddle},
    {"@Min", 141, 1, 2, Form::Plain, false, FnMin},
    {"@Minute", 142, 1, 1, Form::Plain, false, FnMinute},
    {"@Modified", 143, 0, 0, Form::Plain, false, FnModified},
    {"@Modulo", 144, 2, 2, Form::Plain, false, FnModulo},
    {"@Month", 145, 1, 1, Form::Plain, false, FnMonth},
    {"@DocNumber", 146, 0, 0, Form::Plain, false, FnDocNumber},
    {"@Name", 147, 2, 2, Form::Plain, false, FnName},
    {"@Now", 148, 0, 0, Form::Plain, false, FnNow},
    {"@NoteID", 149, 0, 0, Form::Plain, false, FnNoteID},
    {"@Power", 150, 2, 2, Form::Plain, false, FnPower},
    {"@ProperCase", 151, 1, 1, Form::Plain, false, FnProperCase},
    {"@Prompt", 152, 3, Any, Form::Plain, false, FnPrompt},
    {"@Replace", 153, 3, 3, Form::Plain, false, FnReplace},
    {"@ReplaceSubstring", 154, 3, 3, Form::Plain, false, FnReplaceSubstring},
    {"@Return", 155, 1, 1, Form::Return, false, NoBody},
    {"@Right", 156, 2, 2, Form::Plain, false, FnRight},
    {"@RightBack", 157, 2, 2, Form::Plain, false, FnRightBack},
    {"@Round", 158, 1, 2, Form::Plain, false, FnRound},
    {"@Second", 159, 1, 1, Form::Plain, false, FnSecond},
    {"@Set", 160, 2, 2, Form::Plain, false, FnSet},
    {"@SetEnvironment", 161, 2, 2, Form::Plain, false, FnSetEnvironment},
    {"@SetField", 162, 2, 2, Form::Plain, false, FnSetField},
    {"@Sqrt", 163, 1, 1, Form::Plain, false, FnSqrt},
    {"@Subset", 164, 2, 2, Form::Plain, false, FnSubset},
    {"@Success", 165, 0, 0, Form::Plain, false, FnSuccess},
    {"@Sum", 166, 1, Any, Form::Plain, false, FnSum},
    {"@Text", 167, 1, 2, Form::Plain, false, FnText},
    {"@TextToNumber", 168, 1, 1, Form::Plain, false, FnTextToNumber},
    {"@TextToTime", 169, 1, 1, Form::Plain, false, FnTextToTime},
    {"@Time", 170, 1, 6, Form::Plain, false, FnTime},
    {"@Today", 171, 0, 0, Form::Plain, false, FnToday},
    {"@Tomorrow", 172, 0, 0, Form::Plain, false, FnTomorrow},
    {"@Trim", 173, 1, 1, Form::Plain, false, FnTrim},
    {"@Unique", 174, 0, 1, Form::Plain, false, FnUnique},
    {"@UpperCase", 175, 1, 1, Form::Plain, false, FnUpperCase},
    {"@UserName", 176, 0, 0, Form::Plain, false, FnUserName},
    {"@Weekday", 177, 1, 1, Form::Plain, false, FnWeekday},
    {"@Word", 178, 3, 3, Form::Plain, false, FnWord},
    {"@Year", 179, 1, 1, Form::Plain, false, FnYear},
    {"@Yesterday", 180, 0, 0, Form::Plain, false, FnYesterday},
};

// This must be the number of the first row. Lookup by number uses number - FirstNumber as the row
// index, so the rows have to stay in ascending order without gaps: 120 is row 20, @If.
constexpr uint16_t FirstNumber = 100;
// The count follows from the table, so a row added at the end extends the range of valid numbers
// by itself.
constexpr size_t FunctionCount = sizeof Functions / sizeof Functions[0];

}  // namespace

// The search ignores case and goes through the table row by row, folding each name as it goes. A
// name that is not in the table gives null, which callers have to expect.
const FunctionInfo* FindFunction(std::string_view name)
{
    std::string wanted = UpperName(name);
    for (const FunctionInfo& f : Functions)
        if (UpperName(f.name) == wanted)
            return &f;
    return nullptr;
}

// The test is on the body, not on the name or number. A new function that writes beyond the note
// and the outcome of the run has to be added here by hand.
bool ChangesOutside(const FunctionInfo& function)
{
    return function.body == FnSetEnvironment;
}

const FunctionInfo* FindFunctionNumber(uint16_t number)
{
    if (number < FirstNumber || number >= FirstNumber + FunctionCount)
        return nullptr;
    const FunctionInfo* f = &Functions[number - FirstNumber];
    // The comparison guards against a row out of place: a lookup then gives null instead of
    // running a different function. Numbers outside 100 to 180 were turned away above.
    return f->number == number ? f : nullptr;
}

}  // namespace ipellum::formula
