/*
 * formula_eval.cpp: the evaluator. Runs checked segments on a value stack, and holds the operators'
 * list semantics: pairwise operations where the shorter list repeats its last entry, permuted
 * operations over every pair, comparisons true when any pair compares true, errors passed on as values.
 */
#include <algorithm>
#include <cmath>

#include "formula.h"
#include "formula_code.h"
#include "formula_functions.h"
#include "formula_machine.h"
#include "formula_value.h"
#include "invariants.h"
#include "pcdb.h"
#include "pctext.h"

namespace ipellum::formula {

// Only the letters a to z are folded. Bytes outside that range, such as those of accented
// characters, pass through unchanged. The variable and default tables are keyed by this form and
// FindFunction compares in it, so a lookup or insert that skips this step would miss names that
// differ only in case.
std::string UpperName(std::string_view name)
{
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return upper;
}

// The units are added even when they pass the limit, so work stays above MaxWork and later calls
// return false as well. That is why many callers ignore the result: the overrun is noticed at the
// next checked charge, which RunSegment makes before every instruction.
bool Machine::Charge(uint64_t units)
{
    work += units;
    return work <= MaxWork;
}

Value Machine::Load(std::string_view name)
{
    Value value;
    LoadInto(name, &value);
    return value;
}

// The order of the lookups is the rule. A variable hides a field of the same name, a field hides a
// default, and a name found in none of them reads as the empty text, not as an error.
void Machine::LoadInto(std::string_view name, Value* value)
{
    // Both tables are tested for being empty before the name is folded, which spares building the
    // upper-case key in formulas that have no variables or defaults.
    if (!variables.empty()) {
        auto var = variables.find(UpperName(name));
        if (var != variables.end()) {
            *value = var->second;
            return;
        }
    }
    std::string buffer;
    std::string_view stored;
    // Once the note has the item, the lookup ends here. Stored bytes that cannot be turned into a
    // value give an error value, and the default is not tried, since the field does exist.
    if (note.ReadItem(name, &stored, &buffer)) {
        Charge(stored.size());
        if (!ValueFromStored(stored.data(), stored.size(), value))
            *value = Value::Error(errors::BadArgument);
        return;
    }
    if (!defaults.empty()) {
        auto fallback = defaults.find(UpperName(name));
        if (fallback != defaults.end()) {
            *value = fallback->second;
            return;
        }
    }
    *value = Value::EmptyText();
}

// The value is handed back so that OP_STORE_VAR and @Set can use it as the result of the
// assignment. When the table is full, the error takes its place there, and the run goes on with
// that error as an ordinary value.
Value Machine::StoreVariable(std::string_view name, const Value& value)
{
    std::string key = UpperName(name);
    // The limit applies to new names only. With MaxVariables names held, assigning to one of them
    // again still works, which is why the key is looked up before the assignment refuses.
    if (variables.size() >= MaxVariables && !variables.count(key))
        return Value::Error(errors::TooManyVariables);
    variables[key] = value;
    return value;
}

// Only the first failing status is kept. Later refusals leave it alone, so the outcome reports the
// failure that came first.
void Machine::Refuse(STATUS status)
{
    if (outcome.refused == NOERROR)
        outcome.refused = status;
}

STATUS Machine::StoreField(std::string_view name, const Value& value)
{
    // An error is never written into a note; the statement's value is the error.
    if (value.IsError() || !note.IsNote())
        return NOERROR;
    // AssignItem can report through this flag that the write changed nothing. DeleteItem has no
    // such output, so a successful delete keeps the initial true and counts as a change.
    bool changed = true;
    STATUS status = value.kind == Kind::DeleteMarker ? note.DeleteItem(name)
                                                     : note.AssignItem(name, ValueToStored(value), &changed);
    // Removing a field the note does not have is no failure: the note is as the formula asked.
    if (value.kind == Kind::DeleteMarker && ERR(status) == ERR_ITEM_NOT_FOUND)
        return NOERROR;
    if (status != NOERROR) {
        Refuse(status);
        return status;
    }
    // The two flags differ on purpose: assigned records that a field was written at all, modified
    // that a write made a difference. Evaluate later passes modified through FinishWrites, which
    // has the last word on it.
    outcome.assigned = true;
    if (changed)
        outcome.modified = true;
    return NOERROR;
}

// A list is true when at least one entry is not zero, so 0:0:3 is true and 0:0 is false. An empty
// number list, and a value of another kind, are false rather than an error. Ranges are not looked
// at.
bool IsTrue(const Value& value)
{
    if (value.kind != Kind::Number)
        return false;
    for (double n : value.numbers)
        if (n != 0)
            return true;
    return false;
}

int CompareText(std::string_view a, std::string_view b)
{
    // The engine's own collation (case and accent sensitive, ties broken by the bytes), so that
    // formulas order texts as views do. Values never pass 65535 bytes.
    return PcTextCompare(a.data(), (WORD)std::min<size_t>(a.size(), 0xFFFF), b.data(),
                         (WORD)std::min<size_t>(b.size(), 0xFFFF), COMPARE_EXACT);
}

int CompareTime(const TIMEDATE& a, const TIMEDATE& b)
{
    return PcTimeCompare(&a, &b);
}

namespace {

/* The number of entries of a list value that the operators see (ranges excluded). */
size_t Singles(const Value& v)
{
    // Kinds without single entries count as 0. ForPairs then visits no pair, which is what keeps
    // the callbacks below from indexing a list that the kind does not fill.
    switch (v.kind) {
    case Kind::Text:
        return v.texts.size();
    case Kind::Number:
        return v.numbers.size();
    case Kind::Time:
        return v.times.size();
    default:
        return 0;
    }
}

/* The value an operator sees: the delete marker reads as "" (the value itself otherwise, not a copy). */
const Value& AsOperand(const Value& v)
{
    static const Value& empty = *new Value(Value::EmptyText());  // never destroyed
    return v.kind == Kind::DeleteMarker ? empty : v;
}

/* Seconds (with hundredths) added to a time; false when the result is no valid stamp. */
bool AddSeconds(TIMEDATE* t, double seconds)
{
    // The bound is the largest LONG, because whole is cast to LONG below. The finite test is
    // needed as well, since a NaN would slip through the comparison.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 2147483647.0)
        return false;
    double whole = std::trunc(seconds);
    // The fraction keeps the sign of the seconds: -1.25 splits into -1 second and -25 hundredths,
    // so both adjustments move the same way.
    LONG hundredths = (LONG)std::lround((seconds - whole) * 100);
    // A stamp without a time part has nothing that seconds could move. Adding 172800 moves it by
    // 172800 / 86400 = 2 days, while 3600 is refused and reaches the formula as a BadTime error.
    if (PcTimeTimePart(t) == ALLDAY) {
        // A date-only value moves by whole days.
        if (std::fmod(whole, 86400.0) != 0 || hundredths != 0)
            return false;
        return !PcTimeAdjust(t, 0, 0, 0, (LONG)(whole / 86400), 0, 0);
    }
    if (PcTimeAdjust(t, (LONG)whole, 0, 0, 0, 0, 0))
        return false;
    return hundredths == 0 || !PcTimeAdjustHundredths(t, hundredths);
}

enum class Combine { Pairwise, Permuted };

/*
 * Runs fn(i, j) over the entry pairs of two lists: pairwise (the shorter list repeats its last entry)
 * or permuted (every left entry with every right one). fn returns false to stop.
 */
template <class Fn>
bool ForPairs(Machine& m, size_t n, size_t k, Combine how, Fn fn)
{
    // An empty list makes no pairs and counts as success. Arithmetic then returns an empty list,
    // and a comparison returns false, also for "not equal".
    if (n == 0 || k == 0)
        return true;
    if (how == Combine::Pairwise) {
        size_t count = std::max(n, k);
        if (!m.Charge(count))
            return false;
        // The index of the shorter list is held at its last entry. Lists of 3 and 2 entries give
        // the pairs (0,0), (1,1) and (2,1).
        for (size_t i = 0; i < count; ++i)
            if (!fn(std::min(i, n - 1), std::min(i, k - 1)))
                return false;
        return true;
    }
    // The product is limited to 65535 pairs and charged before the first call, so 300 by 300
    // entries (90000) are refused without any work. In that case fn has set no failure, and the
    // callers report TooLarge.
    if (n * k > 0xFFFF || !m.Charge(n * k))
        return false;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < k; ++j)
            if (!fn(i, j))
                return false;
    return true;
}

// The kinds of the operands choose the branch: numbers with numbers, text joined to text by add,
// time minus time giving a number, and time with seconds giving a time. Any other mix is
// WrongType. One failing pair turns the whole result into an error, so no partial list is
// returned.
Value Arithmetic(Machine& m, uint8_t base, Combine how, const Value& l, const Value& r)
{
    Value out;
    const char* failure = nullptr;
    bool ok = true;
    if (l.kind == Kind::Number && r.kind == Kind::Number) {
        out.kind = Kind::Number;
        ok = ForPairs(m, l.numbers.size(), r.numbers.size(), how, [&](size_t i, size_t j) {
            double a = l.numbers[i], b = r.numbers[j];
            switch (base) {
            case OperatorAdd: out.numbers.push_back(a + b); break;
            case OperatorSubtract: out.numbers.push_back(a - b); break;
            case OperatorMultiply: out.numbers.push_back(a * b); break;
            default:
                // A zero divisor in one pair is enough to fail the division: 10:20 divided by 2:0
                // is an error, not 5 followed by an error entry.
                if (b == 0) {
                    failure = errors::DivideByZero;
                    return false;
                }
                out.numbers.push_back(a / b);
            }
            return true;
        });
    } else if (l.kind == Kind::Text && r.kind == Kind::Text && base == OperatorAdd) {
        ok = ForPairs(m, l.texts.size(), r.texts.size(), how, [&](size_t i, size_t j) {
            if (l.texts[i].size() + r.texts[j].size() > MaxValueBytes) {
                failure = errors::TooLarge;
                return false;
            }
            out.texts.push_back(l.texts[i] + r.texts[j]);
            // The pair count was charged already; this adds the bytes copied. If the charge fails,
            // failure stays null and the error chosen below becomes TooMuchWork.
            return m.Charge(out.texts.back().size());
        });
    } else if (l.kind == Kind::Time && r.kind == Kind::Time && base == OperatorSubtract) {
        out.kind = Kind::Number;
        ok = ForPairs(m, l.times.size(), r.times.size(), how, [&](size_t i, size_t j) {
            out.numbers.push_back((double)PcTimeDifference(&l.times[i], &r.times[j]));
            return true;
        });
    } else if ((base == OperatorAdd || base == OperatorSubtract) &&
               ((l.kind == Kind::Time && r.kind == Kind::Number) ||
                (l.kind == Kind::Number && r.kind == Kind::Time && base == OperatorAdd))) {
        // The number may stand on either side for add, but a number minus a time was kept out by
        // the condition above. From here on, seconds is taken from whichever side holds the
        // number.
        bool timeLeft = l.kind == Kind::Time;
        out.kind = Kind::Time;
        ok = ForPairs(m, Singles(l), Singles(r), how, [&](size_t i, size_t j) {
            TIMEDATE t = timeLeft ? l.times[i] : r.times[j];
            double seconds = timeLeft ? r.numbers[j] : l.numbers[i];
            if (!AddSeconds(&t, base == OperatorSubtract ? -seconds : seconds)) {
                failure = errors::BadTime;
                return false;
            }
            out.times.push_back(t);
            return true;
        });
    } else {
        return Value::Error(errors::WrongType);
    }
    // The reasons are tried from the most specific: what a callback recorded, then the work limit,
    // and last the pair limit of ForPairs, which is the only cause left.
    if (!ok)
        return Value::Error(failure ? failure : m.OutOfWork() ? errors::TooMuchWork : errors::TooLarge);
    return Checked(std::move(out));
}

bool CompareOne(uint8_t base, int c)
{
    switch (base) {
    case OperatorEqual: return c == 0;
    case OperatorNotEqual: return c != 0;
    case OperatorLess: return c < 0;
    case OperatorGreater: return c > 0;
    case OperatorLessEqual: return c <= 0;
    default: return c >= 0;
    }
}

// Operands of different kinds are not converted but give WrongType. The result is true as soon as
// one pair compares true, so on the same lists both "equal" and "not equal" can hold: 1:2 against
// 5:2 differs in the first pair and agrees in the second.
Value Comparison(Machine& m, uint8_t base, Combine how, const Value& l, const Value& r)
{
    if (l.kind != r.kind)
        return Value::Error(errors::WrongType);
    bool any = false;
    bool finished = ForPairs(m, Singles(l), Singles(r), how, [&](size_t i, size_t j) {
        int c = 0;
        switch (l.kind) {
        case Kind::Text:
            m.Charge(std::min(l.texts[i].size(), r.texts[j].size()));
            // Ties in the collation are broken by the bytes, so texts are equal exactly when their
            // bytes are: equality needs no collation.
            if (base == OperatorEqual || base == OperatorNotEqual)
                c = l.texts[i] == r.texts[j] ? 0 : 1;
            else
                c = CompareText(l.texts[i], r.texts[j]);
            break;
        case Kind::Number:
            c = l.numbers[i] < r.numbers[j] ? -1 : l.numbers[i] > r.numbers[j] ? 1 : 0;
            break;
        default:
            c = CompareTime(l.times[i], r.times[j]);
            break;
        }
        any = CompareOne(base, c);
        // Returning false on the first true pair ends the walk early, and ForPairs then reports
        // false just as it does for a limit. That is why the test below needs any as well as
        // finished.
        return !any;
    });
    if (!finished && !any)
        return Value::Error(m.OutOfWork() ? errors::TooMuchWork : errors::TooLarge);
    return Value::Bool(any);
}

// The entries of the right operand follow those of the left, so "a":"b" joined with "c" is
// "a":"b":"c". Single entries and ranges sit in separate lists and are joined separately.
Value Concatenate(const Value& l, const Value& r)
{
    if (l.kind != r.kind)
        return Value::Error(errors::WrongType);
    Value out = l;
    out.texts.insert(out.texts.end(), r.texts.begin(), r.texts.end());
    out.numbers.insert(out.numbers.end(), r.numbers.begin(), r.numbers.end());
    out.times.insert(out.times.end(), r.times.begin(), r.times.end());
    out.numberRanges.insert(out.numberRanges.end(), r.numberRanges.begin(), r.numberRanges.end());
    out.timeRanges.insert(out.timeRanges.end(), r.timeRanges.begin(), r.timeRanges.end());
    return Checked(std::move(out));
}

}  // namespace

// An error operand is returned as it is, the left one first when both are errors. Only after that
// is a delete marker read as the empty text, so the code below sees neither kind.
Value Binary(Machine& m, uint8_t op, const Value& left, const Value& right)
{
    if (left.IsError())
        return left;
    if (right.IsError())
        return right;
    const Value& l = AsOperand(left);
    const Value& r = AsOperand(right);
    uint8_t base = op & ~Permuted;
    Combine how = (op & Permuted) ? Combine::Permuted : Combine::Pairwise;
    switch (base) {
    case OperatorConcatenate:
        m.Charge(l.Count() + r.Count());
        return Concatenate(l, r);
    case OperatorAnd:
    case OperatorOr:
        // And and or work on the truth of the whole lists, not on pairs, and give one number. The
        // permuted bit makes no difference to them. Both operands were evaluated before this call,
        // so nothing is skipped when the left one already decides.
        if (l.kind != Kind::Number || r.kind != Kind::Number)
            return Value::Error(errors::WrongType);
        return Value::Bool(base == OperatorAnd ? IsTrue(l) && IsTrue(r) : IsTrue(l) || IsTrue(r));
    case OperatorAdd:
    case OperatorSubtract:
    case OperatorMultiply:
    case OperatorDivide:
        return Arithmetic(m, base, how, l, r);
    default:
        return Comparison(m, base, how, l, r);
    }
}

namespace {

// With negate false this is the unary plus, which also lets a time through unchanged. A minus sign
// before a time is WrongType.
Value Negate(const Value& v, bool negate)
{
    if (v.IsError())
        return v;
    if (v.kind == Kind::Time && !negate)
        return v;
    if (v.kind != Kind::Number)
        return Value::Error(errors::WrongType);
    Value out = v;
    if (negate) {
        for (double& n : out.numbers)
            n = -n;
        for (NumberPair& p : out.numberRanges)
            p = NumberPair{-p.lower, -p.upper};
    }
    return out;
}

// Each entry is turned over by itself, so 1:0 becomes 0:1 and the length of the list stays the
// same.
Value Not(const Value& v)
{
    if (v.IsError())
        return v;
    if (v.kind != Kind::Number)
        return Value::Error(errors::WrongType);
    Value out;
    out.kind = Kind::Number;
    for (double n : v.numbers)
        out.numbers.push_back(n == 0 ? 1 : 0);
    return out;
}

Value Subscript(const Value& list, const Value& index)
{
    if (list.IsError())
        return list;
    if (index.IsError())
        return index;
    if (index.kind != Kind::Number || index.numbers.empty())
        return Value::Error(errors::WrongType);
    // Positions start at 1, and only the first entry of the index counts, cut to a whole number:
    // 2.9 selects entry 2. The test is written as !(n >= 1) so that a NaN fails it too, and the
    // upper bound is compared as a double before the cast to size_t.
    double n = std::trunc(index.numbers[0]);
    const Value& l = AsOperand(list);
    if (!(n >= 1) || n > (double)Singles(l))
        return Value::Error(errors::Subscript);
    size_t i = (size_t)n - 1;
    switch (l.kind) {
    case Kind::Text: return Value::Text(l.texts[i]);
    case Kind::Number: return Value::Number(l.numbers[i]);
    default: return Value::Time(l.times[i]);
    }
}

/* A constant into a fresh stack slot, in place. */
void PutConstant(const Constant& c, Value* slot)
{
    switch (c.type) {
    case Constant::Number:
        slot->kind = Kind::Number;
        slot->numbers.push_back(c.number);
        break;
    case Constant::Time:
        slot->kind = Kind::Time;
        slot->times.push_back(c.time);
        break;
    default:
        slot->texts.push_back(c.text);
        break;
    }
}

// The low byte comes first: the bytes 34 12 (hex) give 0x1234. The casts to uint8_t keep a byte
// above 0x7F from being sign-extended into the result. The caller checks that both bytes exist.
uint16_t Word(const std::string& code, size_t at)
{
    return (uint16_t)((uint8_t)code[at] | ((uint8_t)code[at + 1] << 8));
}

// Finished lets Evaluate go on to the next segment. Returned and Failed both end the whole
// evaluation, but only Failed forces the note not to match.
enum class End { Finished, Returned, Failed };

/* Runs one checked segment. The stack never under- or overflows: both are checked, since merged or
 * stored code is only as sound as its bytes. */
End RunSegment(Machine& m, const Segment& segment, std::vector<Value>& stack, Value* result, bool* selected,
               bool* sawSelect)
{
    const std::string& code = segment.code;
    // Only the stack starts afresh. The result and the two selection flags belong to the caller
    // and carry over from the segments before.
    stack.clear();
    size_t pc = 0;
    auto fail = [&](const char* message) {
        *result = Value::Error(message);
        return End::Failed;
    };
    // The checks below keep the stack within MaxStack and every instruction's operands, constants,
    // functions and forward jumps are those CheckInstructions accepted (or the compiler made).
    while (pc < code.size()) {
        ENGINE_ASSERT(stack.size() <= MaxStack);
        // Each instruction costs at least one unit, and this check also catches work that an
        // earlier operation charged without looking at the result.
        if (!m.Charge(1))
            return fail(errors::TooMuchWork);
        uint8_t op = (uint8_t)code[pc];
        size_t at = pc + 1;
        auto need = [&](size_t n) { return stack.size() >= n; };
        switch (op) {
        case OP_PUSH:
        case OP_LOAD: {
            if (stack.size() >= MaxStack)
                return fail(errors::TooLarge);
            ENGINE_ASSERT(at + 2 <= code.size() && Word(code, at) < segment.constants.size());
            const Constant& c = segment.constants[Word(code, at)];
            Value& pushed = stack.emplace_back();
            if (op == OP_PUSH)
                PutConstant(c, &pushed);
            else
                m.LoadInto(c.text, &pushed);
            pc = at + 2;
            break;
        }
        case OP_STORE_VAR:
        case OP_STORE_FIELD:
        case OP_STORE_DEFAULT:
        case OP_STORE_ENV: {
            // None of the four stores pops its operand. The assigned value, or the error that
            // replaced it, stays on the stack as the value of the assignment.
            if (!need(1))
                return fail(errors::BadCode);
            ENGINE_ASSERT(at + 2 <= code.size() && Word(code, at) < segment.constants.size());
            const std::string& name = segment.constants[Word(code, at)].text;
            Value& top = stack.back();
            if (op == OP_STORE_VAR) {
                top = m.StoreVariable(name, top);
            } else if (op == OP_STORE_FIELD) {
                (void)m.StoreField(name, top);  // a refusal is recorded, and ends the run below
            } else if (op == OP_STORE_DEFAULT) {
                if (!top.IsError())
                    m.defaults[UpperName(name)] = top;
            } else if (!top.IsError()) {
                // The environment store runs the body of @SetEnvironment, so both ways of writing
                // a setting share its conversion and its refusal. The lookup result is used
                // unchecked, so that name has to stay in the function table.
                std::vector<Value> args{Value::Text(name), top};
                top = FindFunction("@SetEnvironment")->body(m, args);
            }
            if (m.Refused())
                return fail(errors::WriteRefused);
            pc = at + 2;
            break;
        }
        // The selected value stays on the stack. A later SELECT, in this segment or a following
        // one, overwrites the flag, so the last one executed decides.
        case OP_SELECT:
            if (!need(1))
                return fail(errors::BadCode);
            *selected = IsTrue(stack.back());
            *sawSelect = true;
            pc = at;
            break;
        case OP_NEGATE:
        case OP_PLUS:
        case OP_NOT:
            if (!need(1))
                return fail(errors::BadCode);
            stack.back() = op == OP_NOT ? Not(stack.back()) : Negate(stack.back(), op == OP_NEGATE);
            pc = at;
            break;
        case OP_BINARY:
        case OP_SUBSCRIPT: {
            if (!need(2))
                return fail(errors::BadCode);
            // Both operands are references into the stack. The result therefore goes into the left
            // slot first, and the right one is popped afterwards.
            const Value& right = stack.back();
            Value& left = stack[stack.size() - 2];
            left = op == OP_SUBSCRIPT ? Subscript(left, right) : Binary(m, (uint8_t)code[at], left, right);
            stack.pop_back();
            pc = op == OP_SUBSCRIPT ? at : at + 1;
            break;
        }
        case OP_CALL: {
            ENGINE_ASSERT(at + 3 <= code.size());
            const FunctionInfo* info = FindFunctionNumber(Word(code, at));
            ENGINE_ASSERT(info);
            size_t argc = (uint8_t)code[at + 2];
            // A call with arguments replaces them by one value and cannot grow the stack. Without
            // arguments it adds a slot, so only then is the room tested.
            if (!need(argc) || (argc == 0 && stack.size() >= MaxStack))
                return fail(errors::BadCode);
            std::vector<Value> args(std::make_move_iterator(stack.end() - (ptrdiff_t)argc),
                                    std::make_move_iterator(stack.end()));
            stack.resize(stack.size() - argc);
            Value value;
            bool passed = false;
            // The first error among the arguments, from left to right, becomes the result and the
            // body is not run. Bodies can therefore assume arguments without errors unless their
            // table row sets takesErrors.
            if (!info->takesErrors) {
                for (const Value& a : args)
                    if (a.IsError()) {
                        value = a;
                        passed = true;
                        break;
                    }
            }
            if (!passed)
                value = Checked(info->body(m, args));
            if (m.OutOfWork())
                return fail(errors::TooMuchWork);
            if (m.Refused())
                return fail(errors::WriteRefused);  // @SetField, @SetEnvironment
            stack.push_back(std::move(value));
            pc = at + 3;
            break;
        }
        // The instruction holds two targets: the first for a false condition, the second for one
        // that is an error or no number. In the second case an error is put back on the stack, so
        // it stands as the value of the construct. A true condition falls through past the four
        // bytes.
        case OP_JUMP_FALSE: {
            if (!need(1))
                return fail(errors::BadCode);
            ENGINE_ASSERT(at + 4 <= code.size() && Word(code, at) > pc && Word(code, at + 2) > pc);
            Value condition = std::move(stack.back());
            stack.pop_back();
            if (condition.IsError() || condition.kind != Kind::Number) {
                stack.push_back(condition.IsError() ? std::move(condition) : Value::Error(errors::WrongType));
                pc = Word(code, at + 2);
            } else {
                pc = IsTrue(condition) ? at + 4 : Word(code, at);
            }
            break;
        }
        case OP_JUMP:
            ENGINE_ASSERT(at + 2 <= code.size() && Word(code, at) > pc && Word(code, at) <= code.size());
            pc = Word(code, at);
            break;
        case OP_POP:
            if (!need(1))
                return fail(errors::BadCode);
            stack.pop_back();
            pc = at;
            break;
        // A result replaces the one before, so the last one executed is the value of the formula.
        // A return stores its value the same way but also ends the segments that follow.
        case OP_RESULT:
        case OP_RETURN:
            if (!need(1))
                return fail(errors::BadCode);
            *result = std::move(stack.back());
            stack.pop_back();
            if (op == OP_RETURN)
                return End::Returned;
            pc = at;
            break;
        default:
            return fail(errors::BadCode);
        }
    }
    ENGINE_ASSERT(pc == code.size());
    return End::Finished;
}

}  // namespace

Outcome Evaluate(const Program& program, FormulaNote& note)
{
    Machine m(note);
    note.BeginWrites(program.writesFieldOnce);
    // A program that never stores a result evaluates to the empty text.
    Value result = Value::EmptyText();
    bool selected = false, sawSelect = false;
    End end = End::Finished;
    // The value stack keeps its block from one evaluation to the next on this thread (a search runs
    // the formula once per note); an evaluation inside another finds it taken and makes its own.
    thread_local std::vector<Value> spare;
    std::vector<Value> stack;
    stack.swap(spare);
    for (const Segment& segment : program.segments) {
        end = RunSegment(m, segment, stack, &result, &selected, &sawSelect);
        if (end != End::Finished)
            break;
    }
    // Clearing destroys the values but keeps the block. It goes back to the thread only if it is
    // larger than the one there, which a nested evaluation may have left in the meantime.
    stack.clear();
    if (stack.capacity() > spare.capacity())
        spare.swap(stack);
    Outcome outcome = std::move(m.outcome);
    // Writes that came back to what the note held are no change (a refused run reports none anyway).
    outcome.modified = note.FinishWrites(outcome.modified);
    // A delete marker has a meaning only when it is stored in a field, so as the final value it
    // leaves as the empty text.
    if (result.kind == Kind::DeleteMarker)
        result = Value::EmptyText();
    outcome.result = std::move(result);
    // A failed run never matches, even if a SELECT had already been true. Otherwise an executed
    // SELECT decides alone. Without one, the note matches if the program selects all or its result
    // is true, for example a formula that ends in 1.
    if (end == End::Failed)
        outcome.match = false;
    else
        outcome.match = sawSelect ? selected : program.selectsAll || IsTrue(outcome.result);
    return outcome;
}

}  // namespace ipellum::formula
