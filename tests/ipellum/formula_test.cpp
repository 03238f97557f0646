/*
 * formula_test.cpp: the formula language end to end (compile, code block, compute context, result
 * block) over an in-memory note: a table of formulas with their fields and expected values, compile
 * errors with their positions, code blocks (text, merge, item names, damage), and the limits that
 * keep a formula from exhausting the engine.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "datadir.h"
#include "formula.h"
#include "formula_code.h"
#include "formula_functions.h"
#include "formula_machine.h"
#include "formula_value.h"
#include "pcenv.h"
#include "pcformula.h"
#include "pcmem.h"
#include "pcnote.h"
#include "pctext.h"
#include "pctime.h"
#include "storage_fixture.h"
#include "timezone.h"

using namespace ipellum::formula;

namespace {

/* A note held in memory: items as stored values, and the facts a formula may ask for. */
class TestNote : public FormulaNote {
public:
    // Tells the engine there are fields to read and write. The plain FormulaNote used in other
    // tests has none, and there fields are unavailable and writes are dropped.
    bool IsNote() const override { return true; }
    // The name is upper-cased before the lookup, as in the calls that write, so a formula finds
    // Subject under any spelling. On a miss the output is left alone and false is returned.
    bool GetItem(std::string_view name, std::string* value) const override
    {
        auto found = items.find(UpperName(name));
        if (found == items.end())
            return false;
        *value = found->second;
        return true;
    }
    // Stores a copy of the bytes, replacing an earlier value, and never refuses. RefusingNote
    // overrides this to test refusals.
    STATUS SetItem(std::string_view name, std::string_view value) override
    {
        items[UpperName(name)] = std::string(value);
        return NOERROR;
    }
    // Deleting a name that is not held also succeeds, since erase does nothing then.
    STATUS DeleteItem(std::string_view name) override
    {
        items.erase(UpperName(name));
        return NOERROR;
    }
    // Appears in the table as NT0000ABCD, padded to eight hexadecimal digits.
    NOTEID NoteId() const override { return 0xABCD; }
    // Four different words show the order they are printed in: within each half the second word
    // comes first, giving 22222222 11111111 44444444 33333333.
    bool GetUnid(UNID* unid) const override
    {
        *unid = UNID{{0x11111111, 0x22222222}, {0x33333333, 0x44444444}};
        return true;
    }
    // The comma assigns the stamp first and then yields true as the return value.
    bool GetCreated(TIMEDATE* stamp) const override { return *stamp = created, true; }
    bool GetModified(TIMEDATE* stamp) const override { return *stamp = modified, true; }
    bool IsResponse() const override { return response; }
    // The two parts come back from @DbName as a list of two entries, server first.
    bool GetDbName(std::string* server, std::string* path) const override
    {
        *server = "Hub";
        *path = "sales/orders.vdx";
        return true;
    }
    std::string DocNumber() const override { return "2.1"; }
    std::string UserName() const override { return "CN=Ann Lee/OU=Sales/O=Acme"; }
    // Unlike item names, setting names are looked up exactly as passed. The engine passes them
    // with a leading $, so ENVIRONMENT After is held here as $After.
    bool GetEnvironment(std::string_view name, std::string* value) const override
    {
        auto found = environment.find(std::string(name));
        if (found == environment.end())
            return false;
        *value = found->second;
        return true;
    }
    STATUS SetEnvironment(std::string_view name, std::string_view value) override
    {
        environment[std::string(name)] = std::string(value);
        return NOERROR;
    }

    // Converts to the stored form, a type word followed by the data, which is what the engine
    // reads and writes. A test can therefore also put raw bytes into items to try values that Set
    // would not make.
    void Set(const std::string& name, const Value& value) { items[UpperName(name)] = ValueToStored(value); }
    bool Has(const std::string& name) const { return items.count(UpperName(name)) > 0; }
    // A missing item gives a default Value, which looks the same as a stored one to the caller.
    // Has tells the two apart. Bytes that do not decode fail the test.
    Value Get(const std::string& name) const
    {
        Value v;
        auto found = items.find(UpperName(name));
        if (found != items.end()) {
            EXPECT_TRUE(ValueFromStored(found->second.data(), found->second.size(), &v));
        }
        return v;
    }

    // Keys are upper case. Code that goes to the map directly has to follow that, as with RICH or
    // TAGS, or the formula will not see the item.
    std::map<std::string, std::string> items;
    std::map<std::string, std::string> environment;
    // Zero until NoteWith sets them, so a formula about times needs a note made there.
    TIMEDATE created{}, modified{};
    bool response = false;
};

/* Values as the table writes them: texts quoted, entries joined by ":", times as local fields. */
std::string Render(const Value& v)
{
    std::string out;
    // Adds the separator from the second entry on. Judging this by out being empty works because
    // even an empty text is joined as two quotes, so two empty texts render as "":"".
    auto join = [&](const std::string& entry) {
        if (!out.empty())
            out += ":";
        out += entry;
    };
    // Only entries are written. Ranges held beside them do not show, so tests about ranges count
    // elements or compare stored bytes. An error gives the bare word ERROR, whatever its message.
    switch (v.kind) {
    case Kind::Error:
        return "ERROR";
    case Kind::DeleteMarker:
        return "DELETE";
    case Kind::Text:
        for (const std::string& t : v.texts)
            join("\"" + t + "\"");
        return out;
    case Kind::Number:
        for (double n : v.numbers) {
            char buf[64];
            // Fifteen significant digits drop the last binary rounding, so 0.1 + 0.2 would print
            // as 0.3, while whole numbers print without a decimal point.
            std::snprintf(buf, sizeof buf, "%.15g", n);
            join(buf);
        }
        // A numeric value without entries is named, so that it cannot be mistaken for an empty
        // text.
        return out.empty() ? "(no numbers)" : out;
    case Kind::Time:
        for (const TIMEDATE& t : v.times) {
            TIME f{};
            f.stamp = t;
            char buf[64];
            // A nonzero return means the stamp could not be converted. The entry is marked and the
            // rest of the list still rendered.
            if (PcTimeStampToLocal(&f)) {
                join("(bad time)");
                continue;
            }
            // A stamp may lack its date or its time, and just the parts present are written: a
            // date alone gives [2024-02-29], a time alone [10:30:00]. The blank between them is
            // added when both are there.
            bool dated = t.date != ANYDAY, timed = t.time != ALLDAY;
            std::string s;
            if (dated) {
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", (int)f.year, (int)f.month, (int)f.day);
                s += buf;
            }
            if (timed) {
                std::snprintf(buf, sizeof buf, "%s%02d:%02d:%02d", dated ? " " : "", (int)f.hour, (int)f.minute,
                              (int)f.second);
                s += buf;
            }
            join("[" + s + "]");
        }
        return out;
    }
    return out;
}

// Holds the outcome of a run whether it failed in compiling or in evaluating. When status is not
// NOERROR, result and stored keep their defaults.
struct Evaluation {
    STATUS status = NOERROR;  // of compiling, starting or evaluating
    Value result;
    std::string stored;       // the result block
    BOOL match = FALSE, remove = FALSE, modified = FALSE;
};

/* Compiles, starts a compute context and evaluates against the note, through the real calls. */
Evaluation Evaluated(const std::string& formula, FormulaNote& note)
{
    // The formula's length is passed as a WORD, so the text has to stay below 65536 bytes.
    Evaluation e;
    MEMHANDLE code = NULLHANDLE;
    WORD length = 0, line = 0, column = 0, offset = 0, size = 0;
    STATUS compileStatus = 0;
    e.status = PcFormulaCompile(nullptr, 0, formula.data(), (WORD)formula.size(), &code, &length, &compileStatus,
                                &line, &column, &offset, &size);
    // The call itself reports that compilation failed; the particular reason comes back in
    // compileStatus, and that is the one a test wants to see.
    if (e.status != NOERROR) {
        e.status = compileStatus;
        return e;
    }
    // The lock is held until the context has been stopped, so the pointer given to PcComputeStart
    // stays valid for as long as the context exists.
    void* p = PcMemLock(code);
    HCOMPUTE compute = 0;
    e.status = PcComputeStart(0, p, &compute);
    if (e.status == NOERROR) {
        MEMHANDLE result = NULLHANDLE;
        WORD resultLength = 0;
        // Takes a FormulaNote where PcComputeEvaluate takes a note handle. This is how the
        // in-memory note gets in, with the rest of the path the same.
        e.status = ComputeEvaluateOn(compute, note, &result, &resultLength, &e.match, &e.remove, &e.modified);
        if (e.status == NOERROR) {
            // The reported length is the whole block, with nothing spare after the value.
            EXPECT_EQ(resultLength, PcMemSize(result));
            // Copied before the block is unlocked and freed. The copy is decoded into result and
            // also kept for tests that look at the bytes.
            e.stored.assign(static_cast<const char*>(PcMemLock(result)), resultLength);
            PcMemUnlock(result);
            PcMemFree(result);
            EXPECT_TRUE(ValueFromStored(e.stored.data(), e.stored.size(), &e.result));
        }
        // Reached after a failed evaluation too, so the context is given back on both paths.
        EXPECT_EQ(PcComputeStop(compute), NOERROR);
    }
    PcMemUnlock(code);
    PcMemFree(code);
    return e;
}

Value Texts(std::vector<std::string> t)
{
    return Value::TextList(std::move(t));
}

Value Numbers(std::vector<double> n)
{
    return Value::NumberList(std::move(n));
}

// An item to put on the note before the formula runs. NoteWith stores the list in its order, so a
// name given twice ends with the later value.
struct Field {
    std::string name;
    Value value;
};

// One run of a formula on a note of its own. Lists are worked entry by entry, the shorter one
// going on with its last entry: (1:2:3) + (10:20) is 1+10, 2+20, 3+20, so 11:22:23. The starred
// operators take all pairs instead, the left entry changing slowest: (1:2) *+ (10:20) gives
// 11:21:12:22.
struct Case {
    const char* formula;
    std::vector<Field> fields;
    // Compared letter for letter with Render's output, so texts need their quotes and times their
    // brackets. The colon binds tighter than the other operators: "a" : "b" + "x" is a list first
    // and gives "ax":"bx".
    const char* expected;  // Render of the result
};

// Shared by many cases, and not changed by them: a formula that writes Subject does so on the note
// NoteWith made for that case.
const std::vector<Field> Sample = {
    {"Subject", Value::Text("Hello World")},
    {"Names", Texts({"a", "b", "c"})},
    {"Form", Value::Text("Memo")},
    {"Prices", Numbers({1, 2, 3})},
    {"Count", Value::Number(3)},
};

// clang-format off
const Case Cases[] = {
    // Arithmetic, precedence, concatenation and unary operators.
    {"1 + 2", {}, "3"},
    {"7 - 10", {}, "-3"},
    {"2 * 3 + 4", {}, "10"},
    {"2 + 3 * 4", {}, "14"},
    {"(2 + 3) * 4", {}, "20"},
    {"7 / 2", {}, "3.5"},
    {"1 / 0", {}, "ERROR"},
    {"-(2 + 3)", {}, "-5"},
    {"+4", {}, "4"},
    {"-1 : 2", {}, "-1:-2"},
    {"1 : -2", {}, "1:-2"},
    {"2 * -3", {}, "-6"},
    {"1e3 + .5", {}, "1000.5"},
    {"\"a\" + \"b\"", {}, "\"ab\""},
    {"{braced \"text\"}", {}, "\"braced \"text\"\""},
    {"\"say \\\"hi\\\"\"", {}, "\"say \"hi\"\""},
    {"\"a\" : \"b\" + \"x\"", {}, "\"ax\":\"bx\""},
    {"(1:2:3) + (10:20)", {}, "11:22:23"},
    {"Prices * 2", Sample, "2:4:6"},
    {"(1:2) *+ (10:20)", {}, "11:21:12:22"},
    {"(1:2) *- (1:2)", {}, "0:-1:1:0"},
    {"(1:2) ** (3:4)", {}, "3:4:6:8"},
    {"(4:8) */ (2:4)", {}, "2:1:4:2"},
    {"\"a\" : \"b\" *+ \"1\" : \"2\"", {}, "\"a1\":\"a2\":\"b1\":\"b2\""},
    {"1 + \"a\"", {}, "ERROR"},
    {"-\"a\"", {}, "ERROR"},
    {"1 : \"a\"", {}, "ERROR"},
    // Comparisons: true when any pair compares true; permuted forms try every pair.
    {"1 = 1", {}, "1"},
    {"1 != 2", {}, "1"},
    {"1 <> 1", {}, "0"},
    {"2 < 3", {}, "1"},
    {"3 > 2", {}, "1"},
    {"2 <= 2", {}, "1"},
    {"2 >= 3", {}, "0"},
    {"\"abc\" < \"abd\"", {}, "1"},
    {"\"a\" < \"B\"", {}, "1"},
    {"\"a\" = \"A\"", {}, "0"},
    {"\"e\" = \"\xC3\xA9\"", {}, "0"},
    {"\"abc\" <= \"abc\"", {}, "1"},
    {"\"abc\" < \"abc\"", {}, "0"},
    {"\"A\" > \"a\"", {}, "1"},
    {"\"a\" *= (\"A\" : \"a\")", {}, "1"},
    {"(1:2) = (3:2)", {}, "1"},
    {"(1:2) = (2:1)", {}, "0"},
    {"(1:2) *= (2:3)", {}, "1"},
    {"(1:2) *< (0:1)", {}, "0"},
    {"(1:2) *> (0:5)", {}, "1"},
    {"(1:2) *>= (2:5)", {}, "1"},
    {"(1:2) *<= (0:1)", {}, "1"},
    {"\"a\" *<> \"a\"", {}, "0"},
    {"\"a\" *!= \"b\"", {}, "1"},
    {"Names = \"c\"", Sample, "1"},
    {"1 = \"1\"", {}, "ERROR"},
    // Logic.
    {"1 & 0", {}, "0"},
    {"1 | 0", {}, "1"},
    {"!1", {}, "0"},
    {"!(1 = 2)", {}, "1"},
    {"!1 = 2", {}, "1"},
    {"1 = 1 & 2 = 3", {}, "0"},
    {"1 = 1 | 2 = 3", {}, "1"},
    {"\"a\" & 1", {}, "ERROR"},
    // Variables, fields, subscripts, statements and keywords.
    {"x := 5; x * 2", {}, "10"},
    {"x := \"a\"; x := x : \"b\"; x", {}, "\"a\":\"b\""},
    {"Subject := \"shadow\"; Subject", Sample, "\"shadow\""},
    {"Missing", Sample, "\"\""},
    {"subject", Sample, "\"Hello World\""},
    {"Names[2]", Sample, "\"b\""},
    {"Names[4]", Sample, "ERROR"},
    {"Names[0]", Sample, "ERROR"},
    {"(10:20:30)[3]", {}, "30"},
    {"Names[\"1\"]", Sample, "ERROR"},
    {"REM \"a comment\"; 1", {}, "1"},
    {"REM {a comment}; 2;", {}, "2"},
    {";; 3 ;;", {}, "3"},
    {"DEFAULT Missing := \"d\"; Missing", Sample, "\"d\""},
    {"DEFAULT Form := \"d\"; Form", Sample, "\"Memo\""},
    {"FIELD Total := Count + 2; Total", Sample, "5"},
    {"select Form = \"Memo\"", Sample, "1"},
    {"@@SELECT@@ @@102@@", {}, "1"},
    {"@@146@@", {}, "\"2.1\""},
    {"ENVIRONMENT Size := 5; @Environment(\"Size\")", {}, "\"5\""},
    // Errors are values: they pass through operators and calls, and do not stop the formula.
    {"@Error", {}, "ERROR"},
    {"@Error + 1", {}, "ERROR"},
    {"@Error : 1", {}, "ERROR"},
    {"@Left(@Error; 1)", {}, "ERROR"},
    {"@IsError(@Error)", {}, "1"},
    {"@IsError(1 / 0)", {}, "1"},
    {"@IsError(1)", {}, "0"},
    {"@If(@Error; 1; 2)", {}, "ERROR"},
    {"@If(\"text\"; 1; 2)", {}, "ERROR"},
    {"x := @Error; 5", {}, "5"},
    {"FIELD Subject := @Error; Subject", Sample, "\"Hello World\""},
    // Control.
    {"@All", {}, "1"},
    {"@If(1; \"a\"; \"b\")", {}, "\"a\""},
    {"@If(0; \"a\"; \"b\")", {}, "\"b\""},
    {"@If(0; \"a\"; 0; \"b\"; \"c\")", {}, "\"c\""},
    {"@If(0; \"a\"; 1; \"b\"; \"c\")", {}, "\"b\""},
    {"@If(1; x := 1; x := 2); x", {}, "1"},
    {"@Do(x := 1; x + 1)", {}, "2"},
    {"@Set(\"y\"; 3); y * 2", {}, "6"},
    {"@Return(5); 6", {}, "5"},
    {"@If(1; @Return(\"early\"); 0); \"late\"", {}, "\"early\""},
    {"@Success", {}, "1"},
    {"@Failure(\"bad\")", {}, "\"bad\""},
    {"@Prompt([OkCancelEdit]; \"Title\"; \"Prompt\"; \"default\")", {}, "\"default\""},
    {"@Prompt([Ok]; \"Title\"; \"Prompt\")", {}, "\"\""},
    // Fields of the note.
    {"@SetField(\"Status\"; \"Done\"); Status", Sample, "\"Done\""},
    {"FIELD Subject := @DeleteField; @IsAvailable(Subject)", Sample, "0"},
    {"@SetField(\"Subject\"; @DeleteField); @IsUnavailable(Subject)", Sample, "1"},
    {"@IsAvailable(Subject)", Sample, "1"},
    {"@IsAvailable(\"Subject\")", Sample, "1"},
    {"@IsUnavailable(Nope)", Sample, "1"},
    {"@NoteID", {}, "\"NT0000ABCD\""},
    {"@DocumentUniqueID", {}, "\"22222222111111114444444433333333\""},
    {"@IsResponseDoc", {}, "0"},
    {"@DbName", {}, "\"Hub\":\"sales/orders.vdx\""},
    {"@DocNumber", {}, "\"2.1\""},
    {"@UserName", {}, "\"CN=Ann Lee/OU=Sales/O=Acme\""},
    {"@DeleteDocument", {}, "1"},
    {"@SetEnvironment(\"Color\"; \"red\"); @Environment(\"Color\")", {}, "\"red\""},
    {"@Environment(\"Unset\")", {}, "\"\""},
    // Text.
    {"@Contains(Subject; \"lo W\")", Sample, "1"},
    {"@Contains(Names; \"x\" : \"c\")", Sample, "1"},
    {"@Contains(\"abc\"; \"d\")", {}, "0"},
    {"@Contains(1; \"d\")", {}, "ERROR"},
    {"@Begins(\"Hello\"; \"He\")", {}, "1"},
    {"@Begins(\"Hello\"; \"he\")", {}, "0"},
    {"@Ends(\"Hello\"; \"lo\")", {}, "1"},
    {"@Left(\"Hello\"; 2)", {}, "\"He\""},
    {"@Left(\"Hello\"; 9)", {}, "\"Hello\""},
    {"@Left(Subject; \" \")", Sample, "\"Hello\""},
    {"@Left(\"Hello\"; \"x\")", {}, "\"\""},
    {"@Left(\"h\xC3\xA9llo\"; 2)", {}, "\"h\xC3\xA9\""},
    {"@Right(\"Hello\"; 3)", {}, "\"llo\""},
    {"@Right(Subject; \" \")", Sample, "\"World\""},
    {"@Middle(\"Hello World\"; 2; 3)", {}, "\"llo\""},
    {"@Middle(\"Hello World\"; \"H\"; \"o\")", {}, "\"ell\""},
    {"@Middle(\"abcdef\"; 4; -2)", {}, "\"cd\""},
    {"@Middle(\"abcdef\"; \"b\"; 2)", {}, "\"cd\""},
    {"@LeftBack(\"a/b/c\"; \"/\")", {}, "\"a/b\""},
    {"@LeftBack(\"Hello\"; 2)", {}, "\"Hel\""},
    {"@RightBack(\"a/b/c\"; \"/\")", {}, "\"c\""},
    {"@RightBack(\"Hello\"; 2)", {}, "\"llo\""},
    {"@Left(Names; 1)", Sample, "\"a\":\"b\":\"c\""},
    {"@Length(\"h\xC3\xA9llo\")", {}, "5"},
    {"@Length(\"ab\" : \"cde\")", {}, "2:3"},
    {"@Trim(\"  a   b  \")", {}, "\"a b\""},
    {"@Trim(\"x\" : \"  \" : \"y\")", {}, "\"x\":\"y\""},
    {"@UpperCase(\"stra\xC3\x9F" "e\")", {}, "\"STRASSE\""},
    {"@LowerCase(\"\xC3\x80" "B\")", {}, "\"\xC3\xA0" "b\""},
    {"@ProperCase(\"hello wORLD\")", {}, "\"Hello World\""},
    {"@Text(12.5)", {}, "\"12.5\""},
    {"@Text(1234.5; \"F2,\")", {}, "\"1,234.50\""},
    {"@Text(Prices)", Sample, "\"1\":\"2\":\"3\""},
    {"@Text(\"as is\")", {}, "\"as is\""},
    {"@TextToNumber(\"42.5\")", {}, "42.5"},
    {"@TextToNumber(\" 7 \" : \"8\")", {}, "7:8"},
    {"@TextToNumber(\"4x\")", {}, "ERROR"},
    {"@Elements(Names)", Sample, "3"},
    {"@Elements(\"\")", {}, "0"},
    {"@Elements(1 : 2)", {}, "2"},
    {"@Member(\"b\"; Names)", Sample, "2"},
    {"@Member(\"z\"; Names)", Sample, "0"},
    {"@IsMember(\"b\"; Names)", Sample, "1"},
    {"@IsMember(\"b\" : \"z\"; Names)", Sample, "0"},
    {"@IsMember(2; Prices)", Sample, "1"},
    {"@IsNotMember(\"z\"; Names)", Sample, "1"},
    {"@IsNotMember(\"a\" : \"z\"; Names)", Sample, "0"},
    {"@Subset(Names; 2)", Sample, "\"a\":\"b\""},
    {"@Subset(Names; -1)", Sample, "\"c\""},
    {"@Subset(Names; 9)", Sample, "\"a\":\"b\":\"c\""},
    {"@Subset(Names; 0)", Sample, "ERROR"},
    {"@Unique(\"a\" : \"b\" : \"a\")", {}, "\"a\":\"b\""},
    {"@Unique(1 : 1 : 2)", {}, "1:2"},
    {"@Length(@Unique)", {}, "17"},
    {"@Unique != @Unique", {}, "1"},
    {"@Explode(\"a b,c;d\")", {}, "\"a\":\"b\":\"c\":\"d\""},
    {"@Explode(\"a--b\"; \"-\")", {}, "\"a\":\"b\""},
    {"@Explode(\"a--b\"; \"-\"; 1)", {}, "\"a\":\"\":\"b\""},
    {"@Explode(\"\")", {}, "\"\""},
    {"@Implode(Names)", Sample, "\"a b c\""},
    {"@Implode(Names; \", \")", Sample, "\"a, b, c\""},
    {"@Replace(Names; \"b\"; \"B\")", Sample, "\"a\":\"B\":\"c\""},
    {"@Replace(\"a\" : \"b\"; \"a\" : \"b\"; \"x\")", {}, "\"x\":\"\""},
    {"@Replace(1 : 2; 2; 5)", {}, "1:5"},
    {"@ReplaceSubstring(\"a cat sat\"; \"at\"; \"og\")", {}, "\"a cog sog\""},
    {"@ReplaceSubstring(\"abc\"; \"a\" : \"b\"; \"1\" : \"2\")", {}, "\"12c\""},
    {"@ReplaceSubstring(\"aaa\"; \"a\"; \"aa\")", {}, "\"aaaaaa\""},
    {"@Word(\"a,b,c\"; \",\"; 2)", {}, "\"b\""},
    {"@Word(\"a,b,c\"; \",\"; -1)", {}, "\"c\""},
    {"@Word(\"a,b\"; \",\"; 5)", {}, "\"\""},
    {"@Like(\"Hello\"; \"H%o\")", {}, "1"},
    {"@Like(\"Hello\"; \"H_llo\")", {}, "1"},
    {"@Like(\"Hello\"; \"h%\")", {}, "0"},
    {"@Like(\"H%\"; \"H!%\"; \"!\")", {}, "1"},
    {"@Like(\"Hx\"; \"H!%\"; \"!\")", {}, "0"},
    {"@Matches(\"Hello\"; \"H*o\")", {}, "1"},
    {"@Matches(\"Hello\"; \"?ello\")", {}, "1"},
    {"@Matches(\"Hello\"; \"?ell\")", {}, "0"},
    {"@Matches(\"b7\"; \"{a-c}{0-9}\")", {}, "1"},
    {"@Matches(\"d7\"; \"{a-c}{0-9}\")", {}, "0"},
    {"@Matches(\"d7\"; \"{!a-c}7\")", {}, "1"},
    {"@Matches(\"aaab\"; \"+ab\")", {}, "1"},
    {"@Matches(\"abc\"; \"!x*\")", {}, "1"},
    {"@Matches(\"x1\"; \"a*|x*\")", {}, "1"},
    {"@Matches(\"x1\"; \"x*&*2\")", {}, "0"},
    {"@Matches(\"a*\"; \"a\\\\*\")", {}, "1"},
    {"@Name([CN]; \"CN=Ann Lee/OU=Sales/O=Acme\")", {}, "\"Ann Lee\""},
    {"@Name([Abbreviate]; \"CN=Ann Lee/OU=Sales/O=Acme\")", {}, "\"Ann Lee/Sales/Acme\""},
    {"@Name([Canonicalize]; \"Ann Lee/Sales/Acme\")", {}, "\"CN=Ann Lee/OU=Sales/O=Acme\""},
    {"@Name([O]; \"Ann Lee/Sales/Acme\")", {}, "\"Acme\""},
    {"@Name([OU1]; @UserName)", {}, "\"Sales\""},
    {"@Name([CN]; \"Flat\")", {}, "\"Flat\""},
    // Numbers.
    {"@Abs(-3 : 4)", {}, "3:4"},
    {"@Max(3; 5)", {}, "5"},
    {"@Max(1 : 7 : 3)", {}, "7"},
    {"@Min(3 : 8; 5)", {}, "3:5"},
    {"@Min(\"a\"; 1)", {}, "ERROR"},
    {"@Sum(1 : 2; 3)", {}, "6"},
    {"@Sum(Prices)", Sample, "6"},
    {"@Integer(3.7 : -3.7)", {}, "3:-3"},
    {"@Round(2.5)", {}, "3"},
    {"@Round(1234; 100)", {}, "1200"},
    {"@Modulo(7; 3)", {}, "1"},
    {"@Modulo(-7; 3)", {}, "-1"},
    {"@Modulo(1; 0)", {}, "ERROR"},
    {"@Power(2; 10)", {}, "1024"},
    {"@Sqrt(16)", {}, "4"},
    {"@Sqrt(-1)", {}, "ERROR"},
    {"@IsNumber(1)", {}, "1"},
    {"@IsNumber(\"1\")", {}, "0"},
    {"@IsText(\"a\")", {}, "1"},
    {"@IsTime(@Now)", {}, "1"},
    {"@IsTime(1)", {}, "0"},
    // Times (the table runs in Europe/Berlin).
    {"@Date(2024; 2; 29)", {}, "[2024-02-29]"},
    {"@Date(2023; 2; 29)", {}, "ERROR"},
    {"@Date(2026; 3; 28; 9; 15; 0)", {}, "[2026-03-28]"},
    {"@Date(@Time(2026; 3; 29; 0; 30; 0))", {}, "[2026-03-29]"},
    {"@Time(2026; 3; 28; 9; 15; 30)", {}, "[2026-03-28 09:15:30]"},
    {"@Time(10; 30; 0)", {}, "[10:30:00]"},
    {"@Time(25; 0; 0)", {}, "ERROR"},
    {"@Time(@Time(2026; 3; 28; 9; 15; 30))", {}, "[09:15:30]"},
    {"t := @Time(2026; 3; 28; 9; 15; 30); @Year(t) : @Month(t) : @Day(t) : @Weekday(t)", {}, "2026:3:28:7"},
    {"t := @Time(2026; 3; 28; 9; 15; 30); @Hour(t) : @Minute(t) : @Second(t)", {}, "9:15:30"},
    {"@Hour(@Date(2026; 1; 1)) : @Year(@Time(1; 2; 3))", {}, "-1:-1"},
    {"@Adjust(@Date(2024; 2; 28); 0; 0; 1; 0; 0; 0)", {}, "[2024-02-29]"},
    {"@Adjust(@Date(2024; 2; 29); 1; 0; 0; 0; 0; 0)", {}, "[2025-02-28]"},
    {"@Adjust(@Date(2024; 1; 31); 0; 1; 0; 0; 0; 0)", {}, "[2024-02-29]"},
    {"@Adjust(@Date(2024; 3; 1); 0; 0; -1; 0; 0; 0)", {}, "[2024-02-29]"},
    // A day across the change to summer time keeps the clock time and lasts 23 hours; 24 hours
    // of elapsed time land an hour later on the clock. In autumn the day lasts 25 hours.
    {"@Adjust(@Time(2026; 3; 28; 9; 0; 0); 0; 0; 1; 0; 0; 0)", {}, "[2026-03-29 09:00:00]"},
    {"t := @Time(2026; 3; 28; 9; 0; 0); (@Adjust(t; 0; 0; 1; 0; 0; 0) - t) / 3600", {}, "23"},
    {"@Adjust(@Time(2026; 3; 28; 9; 0; 0); 0; 0; 0; 24; 0; 0)", {}, "[2026-03-29 10:00:00]"},
    {"t := @Time(2026; 10; 24; 9; 0; 0); (@Adjust(t; 0; 0; 1; 0; 0; 0; [InLocalTime]) - t) / 3600", {}, "25"},
    {"@Adjust(@Time(2026; 3; 29; 1; 30; 0); 0; 0; 0; 1; 0; 0)", {}, "[2026-03-29 03:30:00]"},
    {"@Adjust(@Now; 0; 0; 1; 0; 0; 0; [Sideways])", {}, "ERROR"},
    {"@Adjust(\"x\"; 0; 0; 1; 0; 0; 0)", {}, "ERROR"},
    {"@Time(2026; 3; 28; 9; 0; 0) + 3600", {}, "[2026-03-28 10:00:00]"},
    {"@Time(2026; 3; 28; 9; 0; 0) - 60.5", {}, "[2026-03-28 08:58:59]"},
    {"@Date(2024; 2; 28) + 86400", {}, "[2024-02-29]"},
    {"@Time(2026; 3; 29; 12; 0; 0) - @Time(2026; 3; 28; 12; 0; 0)", {}, "82800"},
    {"@Time(2026; 3; 28; 9; 0; 0) < @Time(2026; 3; 28; 10; 0; 0)", {}, "1"},
    {"[03/28/2026]", {}, "[2026-03-28]"},
    {"@Month([03/28/2026 10:30 AM])", {}, "3"},
    {"@TextToTime(\"02/29/2024\")", {}, "[2024-02-29]"},
    {"@TextToTime(\"02/30/2024\")", {}, "ERROR"},
    {"@Text(@Date(2026; 3; 28))", {}, "\"03/28/2026\""},
    {"@Text(@Time(2026; 3; 28; 14; 5; 0); \"D0T1\")", {}, "\"03/28/2026 02:05 PM\""},
    {"@Today = @Date(@Now)", {}, "1"},
    {"@Yesterday < @Today & @Today < @Tomorrow", {}, "1"},
    {"@Adjust(@Today; 0; 0; 1; 0; 0; 0) = @Tomorrow", {}, "1"},
    {"@Created", {}, "[2026-03-28 09:15:30]"},
    {"@Modified > @Created", {}, "1"},
};
// clang-format on

class FormulaTest : public testing::Test {
protected:
    // A member, so the zone is in force before the test body starts and until the fixture goes.
    // The table needs it: the day from 28 to 29 March 2026 has 23 hours in this zone, and the day
    // from 24 to 25 October has 25.
    qdtest::ScopedTimeZone berlin{"Europe/Berlin"};

    // Turns clock fields of the current zone into a stamp. It is static but still depends on the
    // zone that berlin sets, so it gives the intended stamps just inside tests of this fixture.
    static TIMEDATE Stamp(int y, int mo, int d, int h, int mi, int s)
    {
        TIME f{};
        f.year = y;
        f.month = mo;
        f.day = d;
        f.hour = h;
        f.minute = mi;
        f.second = s;
        // Zone and summer-time fields have to be filled before the conversion, which reads the
        // fields above as local time by them.
        PcTimeZoneCurrent(&f.zone, &f.dst);
        EXPECT_FALSE(PcTimeFieldsToStamp(&f));
        return f.stamp;
    }

    // Returns a new note each time, so writes of one case cannot reach the next.
    TestNote NoteWith(const std::vector<Field>& fields)
    {
        TestNote note;
        for (const Field& f : fields)
            note.Set(f.name, f.value);
        // The table expects exactly this time from @Created. The modified stamp has to stay later,
        // since another case expects @Modified > @Created.
        note.created = Stamp(2026, 3, 28, 9, 15, 30);
        note.modified = Stamp(2026, 4, 1, 8, 0, 0);
        return note;
    }
};

// Runs the whole table. A case that expects ERROR still has status NOERROR, because an error is a
// value of the language and not a failed evaluation.
TEST_F(FormulaTest, TableOfFormulas)
{
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.formula);
        TestNote note = NoteWith(c.fields);
        Evaluation e = Evaluated(c.formula, note);
        // Fatal, so the first formula that does not compile or run ends the table. A wrong value
        // further down is reported and the loop goes on.
        ASSERT_EQ(e.status, NOERROR);
        EXPECT_EQ(Render(e.result), c.expected);
    }
}

// Takes the platform's text comparison as the reference and checks that the six operators say the
// same for the ordered pairs of 23 texts, 529 in all, a text against itself included.
TEST_F(FormulaTest, TextComparisonsAgreeWithTheCollation)
{
    // Texts the collation puts close together or calls equal before its byte tie-break: case,
    // accents composed and not, ignorable controls, punctuation, digits, empty, other scripts.
    const char* const texts[] = {"",        "a",       "A",         "b",       "ab",      "Ab",        "a b",
                                 "a-b",     "a\x01" "b",  "\xC3\xA9", "e\xCC\x81", "e",      "E",         "1",
                                 "10",      "9",       "red",       "Red",     "r\xC3\xA9" "d", "\xD0\x96",   "\xE4\xB8\xAD",
                                 "\xFF",   "red "};
    for (const char* a : texts)
        for (const char* b : texts) {
            SCOPED_TRACE(testing::Message() << "\"" << a << "\" against \"" << b << "\"");
            TestNote note;
            // The texts go in as fields and not as literals in the formula, so control characters
            // and broken UTF-8 reach the operators without passing the compiler.
            note.Set("A", Value::Text(a));
            note.Set("B", Value::Text(b));
            // The parentheses are needed: the colon binds before the comparisons, so without them
            // B : A would be taken as a list.
            Evaluation e = Evaluated("(A = B) : (A != B) : (A < B) : (A <= B) : (A > B) : (A >= B)", note);
            ASSERT_EQ(e.status, NOERROR);
            int c = PcTextCompare(a, (WORD)strlen(a), b, (WORD)strlen(b), COMPARE_EXACT);
            std::string expected;
            // The order matches the six comparisons in the formula. For a against A the reference
            // is below zero, which gives 0:1:1:1:0:0.
            for (bool holds : {c == 0, c != 0, c < 0, c <= 0, c > 0, c >= 0})
                expected += std::string(expected.empty() ? "" : ":") + (holds ? "1" : "0");
            EXPECT_EQ(Render(e.result), expected);
            // The exact comparison may call two texts equal only when their bytes are equal, so é
            // composed and é as e with an accent remain different.
            EXPECT_EQ(c == 0, std::strcmp(a, b) == 0);
        }
}

// Guards against a function being added without a case in the table.
TEST_F(FormulaTest, EveryFunctionAppearsInTheTable)
{
    // The function table is walked by number; each one is exercised by at least one case.
    int checked = 0;
    // Numbers without a function are skipped, so the numbering may have gaps within 100 to 199. A
    // function numbered outside that span would not be seen here.
    for (uint16_t n = 100; n < 200; ++n) {
        const FunctionInfo* info = FindFunctionNumber(n);
        if (!info)
            continue;
        ++checked;
        // Looking the name up has to lead back to the same table entry, compared by address. Two
        // functions of one name would fail here.
        EXPECT_EQ(FindFunction(info->name), info);
        bool used = false;
        std::string upper = UpperName(info->name);
        for (const Case& c : Cases) {
            std::string text = UpperName(c.formula);
            // Steps through the places where the name occurs until one counts, since the first may
            // be the start of a longer name.
            for (size_t at = text.find(upper); at != std::string::npos && !used; at = text.find(upper, at + 1)) {
                // The end of the text counts as a blank, so a formula that is just the name is
                // found.
                char next = at + upper.size() < text.size() ? text[at + upper.size()] : ' ';
                // A letter or digit after the name means another function: @Left inside @LeftBack
                // is followed by B and does not count. The cast is needed because isalnum is
                // undefined for negative values, and the table holds bytes above 0x7F.
                used = !std::isalnum((unsigned char)next);
            }
        }
        EXPECT_TRUE(used) << info->name;
    }
    // Has to be raised with each function added, which also catches one that drops out of the
    // numbering unnoticed.
    EXPECT_EQ(checked, 81);
    // These two numbers are written out in formulas as @@102@@ and @@146@@, so they have to keep
    // their meaning.
    EXPECT_EQ(FindFunctionNumber(102), FindFunction("@all"));
    EXPECT_EQ(FindFunctionNumber(146), FindFunction("@DocNumber"));
}

// Checks the three outputs beside the value. SELECT decides the match where there is one, even if
// the last value is a text. Without it the result decides: a nonzero number matches, a text does
// not.
TEST_F(FormulaTest, SelectionAndFlags)
{
    struct {
        const char* formula;
        std::vector<Field> fields;
        // In the order in which the evaluation returns them. The modified flag is about writes
        // that took place: assigning @Error writes nothing and leaves it FALSE, and deleting the
        // document sets remove but not modified.
        BOOL match, remove, modified;
    } cases[] = {
        {"SELECT Form = \"Memo\"", Sample, TRUE, FALSE, FALSE},
        {"SELECT Form = \"Other\"", Sample, FALSE, FALSE, FALSE},
        {"SELECT @All; \"not a number\"", {}, TRUE, FALSE, FALSE},
        {"SELECT 0; 1", {}, FALSE, FALSE, FALSE},
        {"Form = \"Memo\"", Sample, TRUE, FALSE, FALSE},  // no SELECT: the result decides
        {"\"text\"", {}, FALSE, FALSE, FALSE},
        {"SELECT @Error", {}, FALSE, FALSE, FALSE},
        {"FIELD Seen := 1; SELECT @All", {}, TRUE, FALSE, TRUE},
        {"@SetField(\"Seen\"; 1)", {}, TRUE, FALSE, TRUE},
        {"FIELD Seen := @Error", {}, FALSE, FALSE, FALSE},
        {"SELECT @All; @DeleteDocument", {}, TRUE, TRUE, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        TestNote note = NoteWith(c.fields);
        Evaluation e = Evaluated(c.formula, note);
        ASSERT_EQ(e.status, NOERROR);
        EXPECT_EQ(e.match, c.match);
        EXPECT_EQ(e.remove, c.remove);
        EXPECT_EQ(e.modified, c.modified);
    }
}

// Looks at the note after the evaluation and not at the formula's value: one field made from a
// sum, one deleted, one given a list.
TEST_F(FormulaTest, FieldAssignmentsChangeTheNote)
{
    TestNote note = NoteWith(Sample);
    Evaluation e = Evaluated("FIELD Total := @Sum(Prices); FIELD Subject := @DeleteField; FIELD Tags := \"x\" : \"y\"",
                       note);
    ASSERT_EQ(e.status, NOERROR);
    EXPECT_TRUE(e.modified);
    EXPECT_EQ(Render(note.Get("Total")), "6");
    EXPECT_FALSE(note.Has("Subject"));
    // Reads the raw item, so the key is upper case. The two bytes are the type word, low byte
    // first. The length is passed so that exactly those two bytes are compared.
    EXPECT_EQ(note.items.at("TAGS").substr(0, 2), std::string("\x01\x05", 2));  // TYPE_TEXT_LIST
    EXPECT_EQ(Render(note.Get("Tags")), "\"x\":\"y\"");
}

// The plain FormulaNote stands for an evaluation with no note. Writes are then not an error: they
// have no effect, and the formula runs to its end.
TEST_F(FormulaTest, WithoutANoteFieldsAreUnavailableAndWritesAreDropped)
{
    FormulaNote none;
    Evaluation e = Evaluated("FIELD A := 1; @SetField(\"B\"; 2); @IsAvailable(A) : @IsAvailable(B) : @Elements(A)", none);
    ASSERT_EQ(e.status, NOERROR);
    // Neither write can be seen afterwards. A reads as an empty text like other missing fields,
    // and that has no elements.
    EXPECT_EQ(Render(e.result), "0:0:0");
    EXPECT_FALSE(e.modified);
    // Without a note the id is rendered as zero with its usual eight digits, while the other two
    // give empty texts.
    EXPECT_EQ(Render(Evaluated("@NoteID : @DocumentUniqueID : @DocNumber", none).result), "\"NT00000000\":\"\":\"\"");
    EXPECT_EQ(Render(Evaluated("@DbName", none).result), "\"\":\"\"");
}

// Pins the layout of the result block, which is the same as that of a stored item.
TEST_F(FormulaTest, ResultBlocksAreStoredValues)
{
    struct {
        const char* formula;
        WORD type;
        // The size counts the two-byte type word. A number is 2 + 8 = 10. A list of two numbers
        // has a head of 6 and then 16 bytes. The text list is 2 for the type, 2 for the count, 4
        // for the two entry lengths and 3 for the letters, so 11.
        size_t size;
    } cases[] = {
        {"1", TYPE_NUMBER, 10},
        {"1 : 2", TYPE_NUMBER_RANGE, 6 + 16},
        {"\"abc\"", TYPE_TEXT, 5},
        {"\"\"", TYPE_TEXT, 2},
        {"\"a\" : \"bc\"", TYPE_TEXT_LIST, 2 + 2 + 4 + 3},
        {"@Now", TYPE_TIME, 10},
        {"@Now : @Now", TYPE_TIME_RANGE, 6 + 16},
        {"@Error", TYPE_ERROR, 2 + std::strlen(errors::UserError)},
        {"@DeleteField", TYPE_TEXT, 2},
        {"REM \"nothing\"", TYPE_TEXT, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        FormulaNote none;
        Evaluation e = Evaluated(c.formula, none);
        ASSERT_EQ(e.status, NOERROR);
        ASSERT_GE(e.stored.size(), 2u);
        // Puts the type word together from its bytes, low byte first. Going through uint8_t keeps
        // a byte above 0x7F from being extended by its sign.
        EXPECT_EQ((WORD)((uint8_t)e.stored[0] | ((uint8_t)e.stored[1] << 8)), c.type);
        EXPECT_EQ(e.stored.size(), c.size);
    }
}

// Reads items that hold ranges beside entries, items a formula has no value for, and items whose
// bytes do not fit together.
TEST_F(FormulaTest, StoredValuesOfEveryTypeReadBack)
{
    TestNote note = NoteWith({});
    Value times = Value::TimeList({Stamp(2026, 1, 2, 3, 4, 5)});
    // One entry and one range, so the count of elements shows whether ranges are taken in.
    times.timeRanges.push_back({Stamp(2026, 1, 1, 0, 0, 0), Stamp(2026, 1, 3, 0, 0, 0)});
    note.Set("Window", times);
    Value numbers = Numbers({1, 2});
    numbers.numberRanges.push_back({5, 9});
    note.Set("Span", numbers);
    // The length is given because the bytes include zeros, at which a plain string constructor
    // would stop.
    note.items["RICH"] = std::string("\x01\x00\xAA\xBB", 4);  // composite: no formula value
    note.items["EMPTYLIST"] = std::string("\x01\x05\x00\x00", 4);
    // A list that claims five entries and ends there. It has to read as an error and not as an
    // empty list.
    note.items["BROKEN"] = std::string("\x01\x05\x05\x00", 4);
    // Window has one entry and one range, so 2 elements. Span has two entries and one range, so 3.
    // The sum is 1 + 2 = 3: the range 5 to 9 counts as an element but adds nothing.
    EXPECT_EQ(Render(Evaluated("@Elements(Window) : @Elements(Span) : @Sum(Span)", note).result), "2:3:3");
    EXPECT_EQ(Render(Evaluated("Rich", note).result), "\"\"");
    EXPECT_EQ(Render(Evaluated("EmptyList", note).result), "\"\"");
    EXPECT_EQ(Render(Evaluated("Broken", note).result), "ERROR");
    // Ranges travel through assignments unchanged.
    Evaluation e = Evaluated("FIELD Copy := Window; Copy", note);
    // Compared as bytes, because Render would not show a lost range.
    EXPECT_EQ(note.items.at("COPY"), note.items.at("WINDOW"));
    EXPECT_EQ(e.stored, note.items.at("WINDOW"));
}

/* ---- Compile errors ---- */

struct CompileCase {
    // A std::string and not a pointer, since the two nesting cases are put together from repeated
    // characters.
    std::string text;
    STATUS status;
    // Offset and length are counted in bytes from 0, line and column from 1. The order differs
    // from that of the compile call, which returns line and column first.
    WORD offset, length, line, column;
};

TEST(FormulaCompile, ErrorsCarryTheirStatusAndPosition)
{
    const CompileCase cases[] = {
        {"1 +", ERR_FORMULA_OPERAND_EXPECTED, 3, 0, 1, 4},
        {"@Foo(1)", ERR_FORMULA_UNKNOWN_FUNCTION, 0, 4, 1, 1},
        {"x := \"abc", ERR_FORMULA_UNTERMINATED_TEXT, 5, 4, 1, 6},
        {"{abc", ERR_FORMULA_UNTERMINATED_TEXT, 0, 4, 1, 1},
        {"(1 + 2", ERR_FORMULA_PARENTHESIS, 0, 6, 1, 1},
        {"Names[1", ERR_FORMULA_PARENTHESIS, 5, 2, 1, 6},
        {"(1 + 2]", ERR_FORMULA_UNEXPECTED, 6, 1, 1, 7},
        {"1 2", ERR_FORMULA_UNEXPECTED, 2, 1, 1, 3},
        {"1 := 2", ERR_FORMULA_UNEXPECTED, 2, 2, 1, 3},
        {"@Left(\"a\")", ERR_FORMULA_ARGUMENT_COUNT, 0, 10, 1, 1},
        {"@If(1; 2)", ERR_FORMULA_ARGUMENT_COUNT, 0, 9, 1, 1},
        {"@All(1)", ERR_FORMULA_ARGUMENT_COUNT, 0, 7, 1, 1},
        {"x := 1;\ny := #", ERR_FORMULA_BAD_CHARACTER, 13, 1, 2, 6},
        {"x := 1;\r\n  ~", ERR_FORMULA_BAD_CHARACTER, 11, 1, 2, 3},
        {"12abc", ERR_FORMULA_BAD_NUMBER, 0, 5, 1, 1},
        {"1.2.3", ERR_FORMULA_BAD_NUMBER, 0, 5, 1, 1},
        {"[not a date]", ERR_FORMULA_BAD_TIME, 0, 12, 1, 1},
        {"[03/28/2026", ERR_FORMULA_PARENTHESIS, 0, 11, 1, 1},
        {"FIELD := 1", ERR_FORMULA_ASSIGNMENT, 6, 2, 1, 7},
        {"FIELD x 1", ERR_FORMULA_KEYWORD, 0, 5, 1, 1},
        {"@IsAvailable(1)", ERR_FORMULA_FIELD_NAME, 13, 1, 1, 14},
        {"@@999@@", ERR_FORMULA_UNKNOWN_FUNCTION, 0, 7, 1, 1},
        {"@@BOGUS@@", ERR_FORMULA_KEYWORD, 0, 9, 1, 1},
        {"@", ERR_FORMULA_BAD_CHARACTER, 0, 1, 1, 1},
        {"SELECT", ERR_FORMULA_OPERAND_EXPECTED, 6, 0, 1, 7},
        {"1 + SELECT 2", ERR_FORMULA_KEYWORD, 4, 6, 1, 5},
        {"@Do(REM \"x\")", ERR_FORMULA_KEYWORD, 4, 3, 1, 5},
        {"REM 1", ERR_FORMULA_OPERAND_EXPECTED, 4, 1, 1, 5},
        {std::string(200, '(') + "1" + std::string(200, ')'), ERR_FORMULA_TOO_DEEP, 24, 1, 1, 25},
        {std::string(300, '-') + "1", ERR_FORMULA_TOO_DEEP, 97, 1, 1, 98},
    };
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The outputs start with values a failed call must not leave behind, so the checks for
        // NULLHANDLE and 0 show that it cleared them.
        MEMHANDLE code = 77;
        WORD length = 9, line = 0, column = 0, offset = 0, size = 0;
        STATUS status = 0;
        EXPECT_EQ(ERR(PcFormulaCompile(nullptr, 0, c.text.data(), (WORD)c.text.size(), &code, &length, &status,
                                       &line, &column, &offset, &size)),
                  ERR_FORMULA_COMPILATION);
        EXPECT_EQ(code, NULLHANDLE);
        EXPECT_EQ(length, 0);
        // The return value is the same for all faulty formulas. What went wrong is told by this
        // second status.
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(size, c.length);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(column, c.column);
    }
}

// Separates two kinds of refusal: an empty formula is a compile error with a status of its own,
// while missing pointers are refused as bad arguments.
TEST(FormulaCompile, EmptyTextAndMissingArguments)
{
    MEMHANDLE code = NULLHANDLE;
    STATUS status = 0;
    // Set to 5 so that the offset of 0 is known to come from the call.
    WORD offset = 5, size = 5;
    EXPECT_EQ(PcFormulaCompile(nullptr, 0, "", 0, &code, nullptr, &status, nullptr, nullptr, &offset, &size),
              ERR_FORMULA_COMPILATION);
    EXPECT_EQ(status, ERR_FORMULA_EMPTY);
    EXPECT_EQ(offset, 0);
    // The handle is where the code would be returned, so the call cannot do without it.
    EXPECT_EQ(PcFormulaCompile(nullptr, 0, "1", 1, nullptr, nullptr, &status, nullptr, nullptr, nullptr, nullptr),
              ERR_FORMULA_ARGUMENT);
    // A null text is refused when a length comes with it. The empty formula above passes a real
    // pointer and length 0.
    EXPECT_EQ(PcFormulaCompile(nullptr, 0, nullptr, 3, &code, nullptr, &status, nullptr, nullptr, nullptr, nullptr),
              ERR_FORMULA_ARGUMENT);
    // Only the code handle is required among the outputs; whitespace alone is a formula giving "".
    ASSERT_EQ(PcFormulaCompile(nullptr, 0, "  ", 2, &code, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              NOERROR);
    // Two blanks are a formula, unlike the empty text, so there is a block to free.
    EXPECT_NE(code, NULLHANDLE);
    PcMemFree(code);
}

TEST(FormulaCompile, CodeTooLargeIsACompileError)
{
    // Text and code together pass 65535 bytes: the text alone fits a 16-bit length.
    std::string text;
    // Adds 11 bytes at a time and stops at 60005. The text has to fit the WORD it is passed in, so
    // that the refusal comes from the size of the code and not from the length of the text.
    while (text.size() < 60000)
        text += "x := x + 1;";
    MEMHANDLE code = NULLHANDLE;
    STATUS status = 0;
    WORD offset = 1, size = 0;
    EXPECT_EQ(PcFormulaCompile(nullptr, 0, text.data(), (WORD)text.size(), &code, nullptr, &status, nullptr, nullptr,
                               &offset, &size),
              ERR_FORMULA_COMPILATION);
    // No single place is to blame, so the position covers the whole formula: offset 0 and its full
    // length.
    EXPECT_EQ(status, ERR_FORMULA_TOO_LONG);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(size, text.size());
    EXPECT_EQ(code, NULLHANDLE);
}

/* ---- Code blocks ---- */

MEMHANDLE Compile(const std::string& text, const std::string& name = std::string())
{
    // Returns the block unlocked, and the caller has to free it. An empty name is passed as a null
    // pointer, which gives code without an item name.
    MEMHANDLE code = NULLHANDLE;
    WORD length = 0;
    STATUS status = 0;
    EXPECT_EQ(PcFormulaCompile(name.empty() ? nullptr : name.data(), (WORD)name.size(), text.data(),
                               (WORD)text.size(), &code, &length, &status, nullptr, nullptr, nullptr, nullptr),
              NOERROR)
        << text;
    // The length reported by the compiler is the size of the block, so later calls can rely on
    // either.
    EXPECT_EQ(length, PcMemSize(code));
    return code;
}

// Gives back the source text kept in the code. A failure also returns an empty string, so a caller
// that has to tell the two apart passes a status pointer. The block is locked just for the call,
// and PcFormulaMerge can still be used on it afterwards.
std::string TextOf(MEMHANDLE code, STATUS* status = nullptr)
{
    MEMHANDLE text = NULLHANDLE;
    WORD length = 0;
    STATUS s = PcFormulaCodeToText(PcMemLock(code), TRUE, &text, &length);
    PcMemUnlock(code);
    if (status)
        *status = s;
    if (s != NOERROR)
        return std::string();
    std::string out(static_cast<const char*>(PcMemLock(text)), length);
    PcMemUnlock(text);
    PcMemFree(text);
    return out;
}

// Gives the program behind a block, for checks on segments, item names and flags that the Pc calls
// do not return.
Program Decoded(MEMHANDLE code)
{
    Program program;
    EXPECT_TRUE(DecodeProgram(PcMemLock(code), PcMemSize(code), &program));
    PcMemUnlock(code);
    return program;
}

// Runs code that already exists, such as a merged block, without a note. It differs from Evaluated
// in that it goes through PcComputeEvaluate with NULLHANDLE and takes no text.
std::string EvaluateCode(MEMHANDLE code)
{
    HCOMPUTE compute = 0;
    EXPECT_EQ(PcComputeStart(0, PcMemLock(code), &compute), NOERROR);
    MEMHANDLE result = NULLHANDLE;
    WORD length = 0;
    EXPECT_EQ(PcComputeEvaluate(compute, NULLHANDLE, &result, &length, nullptr, nullptr, nullptr), NOERROR);
    Value v;
    EXPECT_TRUE(ValueFromStored(PcMemLock(result), length, &v));
    PcMemUnlock(result);
    PcMemFree(result);
    EXPECT_EQ(PcComputeStop(compute), NOERROR);
    // After the context is stopped, as in Evaluated.
    PcMemUnlock(code);
    return Render(v);
}

// The code carries its source letter for letter: line breaks, indents and remarks come back, and
// functions written by number are not turned into names.
TEST(FormulaCode, TextComesBackAsWritten)
{
    for (const char* text : {"SELECT @All", "@@146@@", "@@SELECT@@ @@102@@", "x := 1;\n  REM {note}; x + 1"}) {
        MEMHANDLE code = Compile(text);
        EXPECT_EQ(TextOf(code), text);
        PcMemFree(code);
    }
    // The number form has to run as well as come back. Without a note the document number is an
    // empty text.
    MEMHANDLE code = Compile("@@146@@");
    EXPECT_EQ(EvaluateCode(code), "\"\"");
    PcMemFree(code);
}

// Code can exist without its source, so it is put together here by hand: one segment that pushes
// the number 4 and takes it as the result. It has no text to give but runs like other code.
TEST(FormulaCode, CodeWithoutTextGivesNoText)
{
    Program program;
    program.segments.emplace_back();
    // NumberConstant puts the 4 among the constants and returns its index, which becomes the
    // operand of the push.
    CodeBuilder(&program.segments[0]).EmitWord(OP_PUSH, CodeBuilder(&program.segments[0]).NumberConstant(4));
    program.segments[0].code.push_back((char)OP_RESULT);
    std::string code;
    ASSERT_TRUE(EncodeProgram(program, &code));
    // Not NULLHANDLE at first, so the check below shows that the refusal cleared it.
    MEMHANDLE text = 1;
    EXPECT_EQ(PcFormulaCodeToText(code.data(), FALSE, &text, nullptr), ERR_FORMULA_NO_TEXT);
    EXPECT_EQ(text, NULLHANDLE);
    HCOMPUTE compute = 0;
    // The string holding the code stays alive until the context is stopped at the end of the test.
    ASSERT_EQ(PcComputeStart(0, code.data(), &compute), NOERROR);
    MEMHANDLE result = NULLHANDLE;
    WORD length = 0;
    ASSERT_EQ(PcComputeEvaluate(compute, NULLHANDLE, &result, &length, nullptr, nullptr, nullptr), NOERROR);
    Value v;
    EXPECT_TRUE(ValueFromStored(PcMemLock(result), length, &v));
    PcMemUnlock(result);
    PcMemFree(result);
    EXPECT_EQ(Render(v), "4");
    ASSERT_EQ(PcComputeStop(compute), NOERROR);
}

// The source is added behind the target. Its x + 1 gives 2 only if the target's x := 1 ran first
// and both share their variables, so the value checks the order too.
TEST(FormulaCode, MergeRunsBothFormulasInOrder)
{
    MEMHANDLE target = Compile("x := 1; SELECT @All", "Col");
    MEMHANDLE source = Compile("x + 1", "Other");
    void* sourceLocked = PcMemLock(source);  // the other formula's body keeps its code locked
    ASSERT_NE(sourceLocked, nullptr);
    ASSERT_EQ(PcFormulaMerge(source, target), NOERROR);
    PcMemUnlock(source);
    WORD size = 0;
    // The target has grown in the merge, and the size recorded in the code has to have grown with
    // the block.
    ASSERT_EQ(PcFormulaGetSize(target, &size), NOERROR);
    EXPECT_EQ(size, PcMemSize(target));
    EXPECT_EQ(EvaluateCode(target), "2");
    // The two texts are joined by a semicolon and a line break, so together they are again a valid
    // formula.
    EXPECT_EQ(TextOf(target), "x := 1; SELECT @All;\nx + 1");
    Program merged = Decoded(target);
    // The formulas stay separate segments, each with its own code, rather than being fused into
    // one.
    EXPECT_EQ(merged.segments.size(), 2u);
    // Both names are kept, the target's first, and the selection made in the target still marks
    // the whole.
    EXPECT_EQ(merged.itemNames, (std::vector<std::string>{"Col", "Other"}));
    EXPECT_TRUE(merged.flags & ProgramSelects);
    // The merged text compiles to the same behaviour.
    MEMHANDLE again = Compile(TextOf(target));
    // The joined text is compiled from the start and has to behave like the merged code, since
    // either may be used later.
    EXPECT_EQ(EvaluateCode(again), "2");
    PcMemFree(again);
    PcMemFree(source);
    PcMemFree(target);
}

TEST(FormulaCode, MergeAndItemNamesRefuseLockedOrBadBlocks)
{
    MEMHANDLE target = Compile("1");
    MEMHANDLE source = Compile("2");
    // Merging and adding a name change the size of the target, so a target that somebody holds
    // locked is refused. A locked source is fine, as the test above shows.
    PcMemLock(target);
    EXPECT_EQ(PcFormulaMerge(source, target), ERR_MEM_LOCKED);
    EXPECT_EQ(PcFormulaAddItemName(target, "A", 1), ERR_MEM_LOCKED);
    PcMemUnlock(target);
    MEMHANDLE junk = NULLHANDLE;
    // A real memory block that holds no code. It is tried as source, as target and in the calls
    // that take one block.
    ASSERT_EQ(PcMemAlloc(0, 40, &junk), NOERROR);
    EXPECT_EQ(PcFormulaMerge(junk, target), ERR_FORMULA_BAD_CODE);
    EXPECT_EQ(PcFormulaMerge(source, junk), ERR_FORMULA_BAD_CODE);
    EXPECT_EQ(PcFormulaAddItemName(junk, "A", 1), ERR_FORMULA_BAD_CODE);
    WORD size = 1;
    EXPECT_EQ(PcFormulaGetSize(junk, &size), ERR_FORMULA_BAD_CODE);
    // A handle that was never given out. Any failure will do here, so the status is not pinned.
    EXPECT_NE(PcFormulaGetSize(0xFFF0, &size), NOERROR);
    EXPECT_EQ(PcFormulaAddItemName(target, nullptr, 1), ERR_FORMULA_ARGUMENT);
    EXPECT_EQ(EvaluateCode(target), "1");  // unchanged by the refusals
    PcMemFree(junk);
    PcMemFree(source);
    PcMemFree(target);
}

// A name is added once, whatever its case: $ref finds $REF already there and changes nothing, and
// the first spelling stays.
TEST(FormulaCode, ItemNamesAreKeptOnce)
{
    MEMHANDLE code = Compile("@@146@@", "$0");
    WORD before = 0, after = 0;
    ASSERT_EQ(PcFormulaGetSize(code, &before), NOERROR);
    for (const char* name : {"$Conflict", "$REF", "$$$$", "$ref"})
        ASSERT_EQ(PcFormulaAddItemName(code, name, (WORD)std::strlen(name)), NOERROR);
    ASSERT_EQ(PcFormulaGetSize(code, &after), NOERROR);
    // Each new name costs two bytes for its length and then its letters: three names make 6 + 9 +
    // 4 + 4 = 23 bytes more. The fourth call adds none.
    EXPECT_EQ(after, before + 3 * 2 + 9 + 4 + 4);
    EXPECT_EQ(Decoded(code).itemNames, (std::vector<std::string>{"$0", "$Conflict", "$REF", "$$$$"}));
    // The names are changed within the block, and neither the text nor the instructions may suffer
    // by it.
    EXPECT_EQ(TextOf(code), "@@146@@");
    EXPECT_EQ(EvaluateCode(code), "\"\"");
    PcMemFree(code);
}

// Decoding is the gate: what it lets through has to be fit to run, whatever it computes.
TEST(FormulaCode, DamagedCodeIsRefusedNeverRun)
{
    MEMHANDLE handle = Compile("x := @If(Subject = \"a\"; 1 : 2; @Left(\"abc\"; 2)); SELECT x = 1; FIELD y := x");
    // A copy, so the block can be freed and each round can start from unharmed bytes.
    std::string good(static_cast<const char*>(PcMemLock(handle)), PcMemSize(handle));
    PcMemUnlock(handle);
    PcMemFree(handle);
    // Every byte flipped in turn, and every truncation: either refused or run safely.
    int refused = 0;
    for (size_t i = 0; i < good.size(); ++i) {
        // The lowest bit, the highest bit and all bits together: small shifts in a number, large
        // ones, and quite different opcodes.
        for (int bits : {0x01, 0x80, 0xFF}) {
            std::string bad = good;
            bad[i] = (char)(bad[i] ^ bits);
            Program program;
            // Some changes leave a valid program, for instance another letter in a text. Those are
            // run and not counted.
            if (!DecodeProgram(bad.data(), bad.size(), &program)) {
                ++refused;
                continue;
            }
            TestNote note;
            // The outcome is not compared. What counts is that the evaluation returns.
            Outcome outcome = Evaluate(program, note);
            (void)outcome;
        }
    }
    // Makes sure that the loop has met the checks at all and did not just run harmless variants.
    EXPECT_GT(refused, 0);
    for (size_t n = 0; n < good.size(); ++n) {
        Program program;
        // Goes from length 0 to one byte short of the whole. A program cut anywhere may not
        // decode.
        EXPECT_FALSE(DecodeProgram(good.data(), n, &program));
    }
    // Through the Pc calls too: a block that is no code.
    std::string junk(64, '\x55');
    HCOMPUTE compute = 9;
    // This call is given no length and has to recognise the block by its contents. The handle
    // starts at 9 to show that it is cleared.
    EXPECT_EQ(PcComputeStart(0, junk.data(), &compute), ERR_FORMULA_BAD_CODE);
    EXPECT_EQ(compute, 0u);
    MEMHANDLE text = NULLHANDLE;
    EXPECT_EQ(PcFormulaCodeToText(junk.data(), FALSE, &text, nullptr), ERR_FORMULA_BAD_CODE);
    EXPECT_EQ(PcFormulaCodeToText(nullptr, FALSE, &text, nullptr), ERR_FORMULA_ARGUMENT);
}

// The calls with a length are for code in a buffer the caller does not vouch for: the size written
// in the code may be larger than what is there.
TEST(FormulaCode, CodeCutShortIsReadOnlyWithinTheLengthGiven)
{
    MEMHANDLE handle = Compile("x := @Left(\"abcdef\"; 3); SELECT x = \"abc\"");
    std::string good(static_cast<const char*>(PcMemLock(handle)), PcMemSize(handle));
    PcMemUnlock(handle);
    PcMemFree(handle);
    // Each cut lands in a heap block of exactly that size, so that a read past it is caught.
    for (size_t n = 1; n < good.size(); ++n) {
        std::unique_ptr<char[]> cut(new char[n]);
        std::memcpy(cut.get(), good.data(), n);
        HCOMPUTE compute = 9;
        // A cut block gives the same refusal as one that was never code, with the output handle
        // cleared in both calls.
        EXPECT_EQ(PcComputeStartLength(0, cut.get(), (DWORD)n, &compute), ERR_FORMULA_BAD_CODE) << n;
        EXPECT_EQ(compute, 0u);
        MEMHANDLE text = NULLHANDLE;
        EXPECT_EQ(PcFormulaCodeToTextLength(cut.get(), (DWORD)n, FALSE, &text, nullptr), ERR_FORMULA_BAD_CODE) << n;
        EXPECT_EQ(text, NULLHANDLE);
    }
    // Whole code, also with bytes after it, starts and keeps its text.
    for (size_t extra : {0u, 7u}) {
        // Bytes after the code are passed over, so the length given may be more than the code
        // needs.
        std::string longer = good + std::string(extra, '\0');
        HCOMPUTE compute = 0;
        ASSERT_EQ(PcComputeStartLength(0, longer.data(), (DWORD)longer.size(), &compute), NOERROR);
        BOOL match = FALSE;
        EXPECT_EQ(PcComputeEvaluate(compute, NULLHANDLE, nullptr, nullptr, &match, nullptr, nullptr), NOERROR);
        // @Left("abcdef"; 3) is "abc", so the selection matches. The result pointer is null, which
        // asks for the flags alone.
        EXPECT_TRUE(match);
        ASSERT_EQ(PcComputeStop(compute), NOERROR);
        MEMHANDLE text = NULLHANDLE;
        ASSERT_EQ(PcFormulaCodeToTextLength(longer.data(), (DWORD)longer.size(), FALSE, &text, nullptr), NOERROR);
        PcMemFree(text);
    }
    HCOMPUTE compute = 0;
    EXPECT_EQ(PcComputeStartLength(0, nullptr, 10, &compute), ERR_FORMULA_ARGUMENT);
    // A null pointer is a bad argument, whereas a length of 0 with a real pointer is bad code.
    EXPECT_EQ(PcComputeStartLength(0, good.data(), 0, &compute), ERR_FORMULA_BAD_CODE);
}

TEST(FormulaCode, HandCraftedCodeCannotUnderflowOrLoop)
{
    // Wraps raw instructions in a valid program, so that nothing but the instructions can be
    // refused. Encoding accepts them as they are; decoding then either refuses them or lets them
    // run, and the returned text tells which.
    auto run = [](const std::string& instructions) {
        Program program;
        program.segments.emplace_back();
        Segment& s = program.segments[0];
        // A single constant, so index 0 exists and the index 5 used below does not.
        s.constants.push_back(Constant{});
        s.code = instructions;
        std::string code;
        EXPECT_TRUE(EncodeProgram(program, &code));
        Program decoded;
        if (!DecodeProgram(code.data(), code.size(), &decoded))
            return std::string("refused");
        TestNote note;
        return Render(Evaluate(decoded, note).result);
    };
    // Two kinds of outcome follow. Too few values on the stack are noticed while running and give
    // the value ERROR. Bad jumps, constants and calls are noticed while decoding and give refused.
    EXPECT_EQ(run(std::string(1, (char)OP_POP)), "ERROR");
    EXPECT_EQ(run(std::string(1, (char)OP_RESULT)), "ERROR");
    EXPECT_EQ(run(std::string("\x0B\x01", 2)), "ERROR");                 // a binary operator on nothing
    // This and the next lines pass their length, because their bytes include zeros.
    EXPECT_EQ(run(std::string("\x0F\x00\x00", 3)), "refused");           // a jump back to itself
    EXPECT_EQ(run(std::string("\x0F\x09\x00", 3)), "refused");           // a jump past the end
    EXPECT_EQ(run(std::string("\x01\x05\x00", 3)), "refused");           // no such constant
    EXPECT_EQ(run(std::string("\x0D\x78\x00\x03", 4)), "refused");      // @If is no callable function
    // The number of arguments is checked against the function table while decoding, so a function
    // is not run with fewer than it needs.
    EXPECT_EQ(run(std::string("\x0D\x64\x00\x00", 4)), "refused");      // @Abs without its argument
    EXPECT_EQ(run(std::string("\x0B\x8B", 2)), "refused");               // permuted "&"
    EXPECT_EQ(run(std::string("\x0D\x7B\x00\x00\x01\x00\x00\x12", 8)), "refused");  // field name missing
}

// Handles are given out per start, not per code: two contexts over one block are independent, and
// stopping the first leaves the second usable.
TEST(FormulaCode, ComputeHandles)
{
    MEMHANDLE code = Compile("1");
    void* p = PcMemLock(code);
    HCOMPUTE a = 0, b = 0;
    ASSERT_EQ(PcComputeStart(0, p, &a), NOERROR);
    ASSERT_EQ(PcComputeStart(0, p, &b), NOERROR);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    HCOMPUTE refused = 7;
    // The first argument has to be 0, as in the other calls here. The handle preset to 7 is
    // cleared by the refusal.
    EXPECT_EQ(PcComputeStart(1, p, &refused), ERR_FORMULA_ARGUMENT);
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(PcComputeStop(a), NOERROR);
    // A stopped handle is dead at once. Stopping it again is reported and does no harm to the
    // other context.
    EXPECT_EQ(PcComputeStop(a), ERR_FORMULA_BAD_HANDLE);
    MEMHANDLE result = 5;
    BOOL match = TRUE;
    EXPECT_EQ(PcComputeEvaluate(a, NULLHANDLE, &result, nullptr, &match, nullptr, nullptr), ERR_FORMULA_BAD_HANDLE);
    // The outputs are cleared even when the handle is bad, so a caller cannot take an old match
    // for a new one.
    EXPECT_EQ(result, NULLHANDLE);
    EXPECT_FALSE(match);
    // A note handle the formula layer cannot read is refused with a status.
    EXPECT_EQ(PcComputeEvaluate(b, 42, &result, nullptr, &match, nullptr, nullptr), ERR_FORMULA_NO_NOTE);
    // Evaluating again and again reuses one context; a null result pointer is allowed.
    for (int i = 0; i < 3; ++i) {
        // The context has to start clean each time. A result left by one run would show in the
        // next.
        ASSERT_EQ(PcComputeEvaluate(b, NULLHANDLE, nullptr, nullptr, &match, nullptr, nullptr), NOERROR);
        EXPECT_TRUE(match);
    }
    EXPECT_EQ(PcComputeStop(b), NOERROR);
    PcMemUnlock(code);
    PcMemFree(code);
}

/* ---- Limits ---- */

TEST(FormulaLimits, ValuesNeverPassTheStoredSize)
{
    // Stored values have to fit 65535 bytes, and an operation that would pass this gives an error
    // value while the evaluation itself succeeds.
    FormulaNote none;
    // Ten letters doubled 13 times would be 81920 bytes. Twelve times, 40960, still fits, so the
    // last doubling is the one that fails. The error then passes through @Length.
    std::string doubling = "x := \"0123456789\"";
    for (int i = 0; i < 13; ++i)
        doubling += "; x := x + x";
    EXPECT_EQ(Render(Evaluated(doubling + "; @Length(x)", none).result), "ERROR");
    // Doubled 14 times this would be 16384 numbers of 8 bytes, 131072 in all, well over the limit.
    std::string list = "x := 1";
    for (int i = 0; i < 14; ++i)
        list += "; x := x : x";
    EXPECT_EQ(Render(Evaluated(list + "; @Elements(x)", none).result), "ERROR");
    // Twelve doublings give 4096 numbers, 32768 bytes, which fit. The three checks below use this
    // list, so that their errors come from the operation under test.
    std::string ok = "x := 1";
    for (int i = 0; i < 12; ++i)
        ok += "; x := x : x";
    EXPECT_EQ(Render(Evaluated(ok + "; @Elements(x)", none).result), "4096");
    // The permuted sum would have 4096 times 4096 entries, over 16 million.
    EXPECT_EQ(Render(Evaluated(ok + "; @Elements(x *+ x)", none).result), "ERROR");
    // Both arguments fit by themselves. Joined, the 4095 separators alone take 65520 bytes and the
    // 4096 digits go beyond the limit.
    EXPECT_EQ(Render(Evaluated(ok + "; @Implode(@Text(x); \"----------------\")", none).result), "ERROR");
}

// The values here all stay within the stored size. What has to be limited is the work: a formula
// may not keep the engine busy for very long with small inputs.
TEST(FormulaLimits, ExpensiveWorkEndsWithAnError)
{
    FormulaNote none;
    std::string setup = "x := \"a\"; l := \"b\"";
    for (int i = 0; i < 15; ++i)
        setup += "; x := x + x";
    for (int i = 0; i < 13; ++i)
        setup += "; l := l : l";
    // Shows that the preparation itself succeeds: 2 to the 15th letters and 2 to the 13th entries.
    // Without it the errors below could come from there.
    EXPECT_EQ(Render(Evaluated(setup + "; @Length(x) : @Elements(l)", none).result), "32768:8192");
    // None of the entries occurs in the text, so 32768 places times 8192 entries would have to be
    // tried, about 268 million.
    EXPECT_EQ(Render(Evaluated(setup + "; @ReplaceSubstring(x; l; \"c\")", none).result), "ERROR");
    // Eight thousand wildcards against 32768 letters give a matcher very many ways to split the
    // text.
    std::string matches = setup + "; @Matches(x; \"" + std::string(8000, '*') + "\")";
    EXPECT_EQ(Render(Evaluated(matches, none).result), "ERROR");
}

// With 1024 variables in use a further one gives an error value, but assigning to one that exists
// still works. The result 1:0:1023 says it in that order, the last part showing that the values
// before are kept.
TEST(FormulaLimits, TemporaryVariablesAreBounded)
{
    FormulaNote none;
    std::string text;
    for (int i = 0; i < 1024; ++i)
        text += "v" + std::to_string(i) + " := " + std::to_string(i) + ";";
    EXPECT_EQ(Render(Evaluated(text + "@IsError(extra := 1) : @IsError(v5 := 2) : v1023", none).result), "1:0:1023");
}

/* ---- The platform's own user and settings (no note) ---- */

TEST(FormulaEnvironment, SettingsAndUserOfThePlatform)
{
    // A settings file of its own for this test, holding the user and a setting before the formula
    // starts.
    qdtest::TempDataDir dir({{"UserName", "CN=Test User/O=Org"}, {"$Existing", "kept"}});
    ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);
    // A note without overrides, so names and settings come from the platform and not from
    // TestNote's maps.
    FormulaNote none;
    EXPECT_EQ(Render(Evaluated("@UserName", none).result), "\"CN=Test User/O=Org\"");
    // Formulas name a setting without the $ it is stored with. The value written to the file as
    // $Existing is found as Existing.
    EXPECT_EQ(Render(Evaluated("@Environment(\"Existing\")", none).result), "\"kept\"");
    EXPECT_EQ(Render(Evaluated("@SetEnvironment(\"Color\"; \"red\"); ENVIRONMENT Size := 2 * 3; 1", none).result), "1");
    char buf[64];
    // Read back through the platform's own call, which wants the full name. The size passed leaves
    // room for the terminator.
    ASSERT_TRUE(PcEnvGetText("$Color", buf, sizeof buf - 1));
    EXPECT_STREQ(buf, "red");
    ASSERT_TRUE(PcEnvGetText("$Size", buf, sizeof buf - 1));
    // The number 6 was turned into text when it was stored. That is why the sum below joins texts
    // and gives red6.
    EXPECT_STREQ(buf, "6");
    EXPECT_EQ(Render(Evaluated("@Environment(\"Color\") + @Environment(\"Size\")", none).result), "\"red6\"");
    // Ends what PcInitWithSettings began, so that the next test can start the platform with its
    // own settings.
    PcTerm();
}

/* A note whose writes the engine refuses with a status of its own. */
class RefusingNote : public TestNote {
public:
    // The engine has to pass this on unchanged. It is a status the formula layer also has a name
    // for, but here it comes from the note.
    STATUS refusal = ERR_FORMULA_SIDE_EFFECT;
    // Items and settings are refused separately, so a test can block one kind and watch through
    // the other whether the formula went on.
    bool refuseItems = false, refuseSettings = false;
    // When not refusing it behaves as TestNote does, so writes made before or beside a refusal can
    // be read back.
    STATUS SetItem(std::string_view name, std::string_view value) override
    {
        return refuseItems ? refusal : TestNote::SetItem(name, value);
    }
    STATUS DeleteItem(std::string_view name) override
    {
        return refuseItems ? refusal : TestNote::DeleteItem(name);
    }
    STATUS SetEnvironment(std::string_view name, std::string_view value) override
    {
        return refuseSettings ? refusal : TestNote::SetEnvironment(name, value);
    }
};

/* Every kind of write a formula makes passes the engine's refusal on as the evaluation's status,
 * and stops the formula there; DEFAULT writes nothing to the note, so it has no refusal to pass. */
TEST(FormulaWrites, ARefusedWriteFailsTheEvaluationWithTheEnginesStatus)
{
    struct Case {
        const char* formula;
        // Which kind of write the note refuses. Cases with the other kind refused show that a
        // refusal affects no more than its own kind.
        bool items, settings;
        STATUS status;
    } cases[] = {
        {"FIELD Subject := \"x\"", true, false, ERR_FORMULA_SIDE_EFFECT},
        {"FIELD Subject := @DeleteField", true, false, ERR_FORMULA_SIDE_EFFECT},
        {"@SetField(\"Subject\"; \"x\")", true, false, ERR_FORMULA_SIDE_EFFECT},
        {"ENVIRONMENT Color := \"red\"", false, true, ERR_FORMULA_SIDE_EFFECT},
        {"@SetEnvironment(\"Color\"; \"red\")", false, true, ERR_FORMULA_SIDE_EFFECT},
        {"DEFAULT Subject := \"x\"", true, false, NOERROR},
        {"FIELD Subject := 1 / 0", true, false, NOERROR},  // an error value is never written
        {"@SetEnvironment(\"Color\"; \"red\")", true, false, NOERROR},
        {"FIELD Subject := \"x\"", false, true, NOERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        RefusingNote note;
        note.refuseItems = c.items;
        note.refuseSettings = c.settings;
        // The statement after the write goes where writes are not refused.
        const char* after = c.items ? "; ENVIRONMENT After := 1; 1" : "; FIELD After := 1; 1";
        // A second statement is added behind the one under test, as a sign of how far the formula
        // got.
        Evaluation e = Evaluated(std::string(c.formula) + after, note);
        EXPECT_EQ(e.status, c.status);
        // The sign is looked for where it was written: as the setting $After when items are
        // refused, as the field After when settings are.
        const bool ran = c.items ? note.environment.count("$After") > 0 : note.Has("After");
        EXPECT_EQ(ran, c.status == NOERROR) << "the formula stopped at the refusal";
        // On failure both flags are FALSE, even though the write was tried.
        if (c.status != NOERROR) {
            EXPECT_FALSE(e.match);
            EXPECT_FALSE(e.modified);
        }
    }
}

/* ---- A note of the storage layer, through PcComputeEvaluate's note handle ---- */

class FormulaOnStoredNote : public qdtest::StorageTest {
protected:
    // Compiles and runs a formula on an open note through the public calls, expecting success. The
    // note is changed in memory and not saved. Callers that care about side effects end the
    // formula in 0 to have a fixed result to compare.
    std::string EvaluateOn(NOTEHANDLE note, const std::string& formula, BOOL* modified = nullptr)
    {
        MEMHANDLE code = Compile(formula);
        HCOMPUTE compute = 0;
        EXPECT_EQ(PcComputeStart(0, PcMemLock(code), &compute), NOERROR);
        MEMHANDLE result = NULLHANDLE;
        WORD length = 0;
        EXPECT_EQ(PcComputeEvaluate(compute, note, &result, &length, nullptr, nullptr, modified), NOERROR);
        Value v;
        // Decoded while the block is locked; Render then works on the decoded value, after the
        // block is gone.
        EXPECT_TRUE(ValueFromStored(PcMemLock(result), length, &v));
        PcMemUnlock(result);
        PcMemFree(result);
        EXPECT_EQ(PcComputeStop(compute), NOERROR);
        PcMemUnlock(code);
        PcMemFree(code);
        return Render(v);
    }
    /* The status of PcComputeEvaluate itself, the result block freed. */
    STATUS EvaluateStatus(NOTEHANDLE note, const std::string& formula, BOOL* modified)
    {
        // For formulas that may fail. EvaluateOn cannot be used there, since it expects NOERROR
        // and decodes a result that a failed call does not give.
        MEMHANDLE code = Compile(formula);
        HCOMPUTE compute = 0;
        EXPECT_EQ(PcComputeStart(0, PcMemLock(code), &compute), NOERROR);
        MEMHANDLE result = NULLHANDLE;
        WORD length = 0;
        STATUS status = PcComputeEvaluate(compute, note, &result, &length, nullptr, nullptr, modified);
        // A result block exists only on success, and then it belongs to the caller. After a
        // failure the handle has to be null, so there is nothing to free.
        if (status == NOERROR)
            PcMemFree(result);
        else
            EXPECT_EQ(result, (MEMHANDLE)NULLHANDLE);
        EXPECT_EQ(PcComputeStop(compute), NOERROR);
        PcMemUnlock(code);
        PcMemFree(code);
        return status;
    }
    /* A new note of the database holding these items in this order ("Subject" by PcItemSetText,
     * the others appended with their flags). */
    struct Stored {
        // The value is the bare data without a type word, because PcItemAppend takes the type
        // separately.
        WORD flags;
        const char* name;
        WORD type;
        std::string value;
    };
    // The bytes of the number as they lie in memory, put into a string so that numbers and texts
    // can share one list of items.
    static std::string Number(NUMBER n) { return std::string(reinterpret_cast<const char*>(&n), sizeof n); }
    // The note is neither saved nor closed here, so a caller can go on changing it and has to
    // close it. Subject always comes first. A name listed twice makes two items, which several
    // tests depend on.
    static NOTEHANDLE NoteOf(DBHANDLE db, std::initializer_list<Stored> items)
    {
        NOTEHANDLE note = NULLHANDLE;
        EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "Subject", "Report", 0xFFFF), NOERROR);
        for (const Stored& item : items)
            EXPECT_EQ(PcItemAppend(note, item.flags, item.name, (WORD)std::strlen(item.name), item.type,
                                   item.value.data(), (DWORD)item.value.size()),
                      NOERROR);
        return note;
    }
    /* Saves the note and closes it: the id it was saved under. */
    static NOTEID SaveAndClose(NOTEHANDLE note)
    {
        // The id is read after the save and before the close, while the handle is still valid.
        EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR);
        NOTEID id = 0;
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
        EXPECT_EQ(PcNoteClose(note), NOERROR);
        return id;
    }
};

/* The names of a note's items in their order, each with its flags. */
std::vector<std::pair<std::string, WORD>> ItemsInOrder(NOTEHANDLE note)
{
    // Gives what the tests mean by the place of an item: its position in the list. Items of the
    // same name appear as often as the note holds them.
    std::vector<std::pair<std::string, WORD>> out;
    BLOCKID item{};
    // A null name asks for all items. The block id found last is passed in to get the one after
    // it, and any status but NOERROR ends the walk.
    for (STATUS status = PcItemInfo(note, nullptr, 0, &item, nullptr, nullptr, nullptr); status == NOERROR;
         status = PcItemInfoNext(note, item, nullptr, 0, &item, nullptr, nullptr, nullptr)) {
        char name[MAXITEMNAME + 1] = {0};
        WORD length = 0, flags = 0;
        EXPECT_EQ(PcItemQuery(note, item, name, sizeof name, &length, &flags, nullptr, nullptr, nullptr), NOERROR);
        // Built with the length returned, so the name does not depend on a terminator in the
        // buffer.
        out.emplace_back(std::string(name, length), flags);
    }
    return out;
}

TIMEDATE ModifiedAt(NOTEHANDLE note, const char* name)
{
    // Finds the first item of the name. For a name held twice the second one's time cannot be had
    // this way, so the tests leave such names out.
    BLOCKID item{};
    TIMEDATE when{};
    EXPECT_EQ(PcItemInfo(note, name, (WORD)std::strlen(name), &item, nullptr, nullptr, nullptr), NOERROR);
    EXPECT_EQ(PcItemModifiedTime(note, item, 0, &when), NOERROR);
    return when;
}

/* A field assignment gives an existing item its new value where it stands: the note's items keep
 * their order and flags, stored and read back, and the items it did not assign keep their
 * modified times through the save (a removal and an append moved every later item up a place,
 * which stamped those as changed too). A new field goes at the end, in the summary. */
TEST_F(FormulaOnStoredNote, AssignmentKeepsTheItemInItsPlace)
{
    DBHANDLE db = Create("places.vdx");
    NOTEHANDLE note = NULLHANDLE;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    ASSERT_EQ(PcItemSetText(note, "Subject", "Report", 0xFFFF), NOERROR);
    // Outside the summary, so that an assignment that put the item into it would show. It also
    // stands between two others, so a move would show as well.
    ASSERT_EQ(PcItemAppend(note, 0, "Status", 6, TYPE_TEXT, "open", 4), NOERROR);
    NUMBER number = 7;
    ASSERT_EQ(PcItemAppend(note, ITEM_SUMMARY, "Number", 6, TYPE_NUMBER, &number, sizeof number), NOERROR);
    const NOTEID id = SaveAndClose(note);

    ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
    // Taken from the stored note, after the first save, for comparison with the times after the
    // second.
    const TIMEDATE subject = ModifiedAt(note, "Subject"), numbered = ModifiedAt(note, "Number");
    BOOL modified = FALSE;
    // The old value was a single text and the new one is a list: even a change of type and size
    // has to leave the item where it is.
    EXPECT_EQ(EvaluateOn(note, "FIELD Status := \"closed\" : \"filed\"; FIELD Added := 1; 0", &modified), "0");
    EXPECT_TRUE(modified);
    const std::vector<std::pair<std::string, WORD>> expected = {
        {"Subject", ITEM_SUMMARY}, {"Status", 0}, {"Number", ITEM_SUMMARY}, {"Added", ITEM_SUMMARY}};
    EXPECT_EQ(ItemsInOrder(note), expected);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    ASSERT_EQ(PcNoteClose(note), NOERROR);

    // Opened anew, so that the order and flags are those written to the database and not just
    // those in memory.
    ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
    EXPECT_EQ(ItemsInOrder(note), expected);
    EXPECT_EQ(EvaluateOn(note, "Status"), "\"closed\":\"filed\"");
    TIMEDATE now = ModifiedAt(note, "Subject");
    // Zero means equal: the item was not assigned, so the save may not give it a new time.
    EXPECT_EQ(PcTimeCompare(&now, &subject), 0);
    now = ModifiedAt(note, "Number");
    EXPECT_EQ(PcTimeCompare(&now, &numbered), 0);
    now = ModifiedAt(note, "Status");
    // The counterpart of the checks above. Without it, times that never change would pass too.
    EXPECT_GT(PcTimeCompare(&now, &numbered), 0);
    ASSERT_EQ(PcNoteClose(note), NOERROR);
    PcDbClose(db);
}

/* The places and flags a field assignment leaves in cases that cannot keep the item as it was:
 * a summary item whose new value the summary cannot take stays in its place out of the summary,
 * and an item of a name the note holds twice goes with its twin, the new one at the end. */
TEST_F(FormulaOnStoredNote, AssignmentOutsideTheSimpleCase)
{
    DBHANDLE db = Create("cases.vdx");
    // "Long" (outside the summary) twice over is a value the summary cannot take beside the rest.
    const std::string half(MAXSUMMARYLENGTH / 2, 'x');
    struct Case {
        const char* what;
        // When set, the new item has no single place to take over: both items of the name go and
        // the new one is appended.
        bool twin;  // a second "Status" item at the end
        const char* formula;
        std::vector<std::pair<std::string, WORD>> expected;
    } cases[] = {
        {"too large for the summary", false, "FIELD Status := Long + Long",
         {{"Subject", ITEM_SUMMARY}, {"Status", 0}, {"Number", ITEM_SUMMARY}, {"Long", 0}}},
        {"a name held twice", true, "FIELD Status := \"closed\"",
         {{"Subject", ITEM_SUMMARY}, {"Number", ITEM_SUMMARY}, {"Long", 0}, {"Status", ITEM_SUMMARY}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Order before the formula: Subject, Status, Number, Long. In the first case Status keeps
        // the second place but loses its summary flag, since twice half the limit is the whole of
        // it and the other summary items need room too.
        NOTEHANDLE note = NoteOf(db, {{ITEM_SUMMARY, "Status", TYPE_TEXT, "open"},
                                      {ITEM_SUMMARY, "Number", TYPE_NUMBER, Number(7)},
                                      {0, "Long", TYPE_TEXT, half}});
        if (c.twin) {
            // Added after Long. Were the first Status replaced where it stands, the expected order
            // would not come out.
            ASSERT_EQ(PcItemAppend(note, ITEM_SUMMARY, "Status", 6, TYPE_TEXT, "again", 5), NOERROR);
        }
        EXPECT_EQ(EvaluateOn(note, std::string(c.formula) + "; 0"), "0");
        EXPECT_EQ(ItemsInOrder(note), c.expected);
        ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
        ASSERT_EQ(PcNoteClose(note), NOERROR);
    }
    PcDbClose(db);
}

/* A field assignment of the value an item already holds (same type, same bytes, same flags
 * afterwards) leaves the note as it was: not reported modified, the item keeping its time, so an
 * agent does not save the document as a new version. Anything else that writes is a change. Each
 * case runs on the stored note opened afresh; "Marked" carries flags beyond the summary's. */
TEST_F(FormulaOnStoredNote, AssigningTheHeldValueLeavesTheNoteUnmodified)
{
    DBHANDLE db = Create("same.vdx");
    // Holds one item for each kind of comparison: a number, a text that looks like a number, an
    // item with further flags, and a name held twice.
    NOTEHANDLE note = NoteOf(db, {{ITEM_SUMMARY, "Count", TYPE_NUMBER, Number(7)},
                                  {ITEM_SUMMARY, "One", TYPE_TEXT, "1"},
                                  {ITEM_SUMMARY | ITEM_SIGN | ITEM_NAMES, "Marked", TYPE_TEXT, "Ann"},
                                  {0, "Twice", TYPE_TEXT, "same"},
                                  {0, "Twice", TYPE_TEXT, "same"}});
    // Written by a formula and not by PcItemAppend, so the stored bytes are those an assignment
    // makes and the same assignment later can find them equal.
    EXPECT_EQ(EvaluateOn(note, "FIELD Due := @Date(2026; 12; 25); FIELD Tags := \"a\" : \"b\"; "
                               "FIELD Amounts := 1 : 2.5; 0"),
              "0");
    const NOTEID id = SaveAndClose(note);

    struct Case {
        const char* formula;
        // Expected value of the modified output. False stands for an assignment that found the
        // same type, bytes and flags. FIELD One := 1 is a change, because the item holds the text
        // and not the number.
        bool modified;
    } cases[] = {
        {"FIELD Subject := \"Report\"", false},
        {"FIELD Count := 7", false},
        {"FIELD Count := Count", false},
        {"FIELD Due := @Date(2026; 12; 25)", false},
        {"FIELD Tags := \"a\" : \"b\"", false},
        {"FIELD Amounts := 1 : 2.5", false},
        {"FIELD subject := \"Report\"", false},  // names compare without case
        {"FIELD Marked := \"Ann\"", false},      // its other flags stay, so it is as it was
        {"@SetField(\"Subject\"; \"Report\")", false},
        {"@SetField(\"Tags\"; Tags)", false},
        {"FIELD Subject := \"Report\"; @SetField(\"Count\"; 7); FIELD Tags := Tags", false},
        {"FIELD Nothing := @DeleteField", false},
        {"FIELD One := 1", true},        // number 1 where text "1" is held
        {"FIELD Count := \"7\"", true},  // and text where a number is
        {"FIELD Tags := \"a\"", true},   // text where a one-longer list is
        {"FIELD Tags := \"b\" : \"a\"", true},
        {"FIELD Subject := \"report\"", true},
        {"FIELD Count := 7.5", true},
        {"FIELD Due := @Date(2026; 12; 26)", true},
        {"FIELD Fresh := \"Report\"", true},  // an item the note did not hold
        {"FIELD Twice := \"same\"", true},    // two items become one
        {"FIELD Subject := @DeleteField", true},
        {"FIELD Subject := \"Report\"; FIELD Count := 8; FIELD Tags := Tags", true},
        {"@SetField(\"Count\"; 8)", true},
        {"@SetField(\"Subject\"; \"Report\"); @SetField(\"Fresh\"; \"x\")", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        // The note is closed below without a save, so each case starts from the stored note and
        // cannot see the writes of another.
        ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
        const std::vector<std::pair<std::string, WORD>> items = ItemsInOrder(note);
        std::vector<TIMEDATE> times;
        // Twice is left out, since ModifiedAt would return the first item's time for both.
        for (const auto& [name, flags] : items)
            if (name != "Twice")
                times.push_back(ModifiedAt(note, name.c_str()));
        // Starts at the opposite of what is expected, so a call that left it untouched would fail.
        BOOL modified = !c.modified;
        EXPECT_EQ(EvaluateOn(note, std::string(c.formula) + "; 0", &modified), "0");
        EXPECT_EQ(modified != FALSE, c.modified);
        if (!c.modified) {
            // Nothing about the note moved: its items, their flags and their times.
            EXPECT_EQ(ItemsInOrder(note), items);
            // Moves on just for the names that were recorded, in the same order as above. This
            // works because the check before has shown the items to be unchanged.
            size_t at = 0;
            for (const auto& [name, flags] : items)
                if (name != "Twice") {
                    TIMEDATE now = ModifiedAt(note, name.c_str());
                    EXPECT_EQ(PcTimeCompare(&now, &times[at++]), 0) << name;
                }
        }
        ASSERT_EQ(PcNoteClose(note), NOERROR);
    }
    PcDbClose(db);
}

/* A formula that writes a field and, later in the same evaluation, writes it back to what it held
 * (or makes a field and removes it again) leaves the note as it was: it is not reported modified
 * and every item keeps its time, so an agent does not save the document as a new version. A field
 * set back beside a real change keeps its time too. Whatever does not end as it began is a change:
 * a field removed and made again moves to the end, two items of a name become one. */
TEST_F(FormulaOnStoredNote, AFieldWrittenAndWrittenBackLeavesTheNoteUnmodified)
{
    DBHANDLE db = Create("setback.vdx");
    // Two items named Twice make the case of a name whose items cannot be restored: writing x
    // merges them, and writing same again leaves one.
    NOTEHANDLE note = NoteOf(db, {{ITEM_SUMMARY, "Count", TYPE_NUMBER, Number(7)},
                                  {0, "Twice", TYPE_TEXT, "same"},
                                  {0, "Twice", TYPE_TEXT, "same"}});
    // Last is the final item on purpose. Removed and made again it lands in the same place, which
    // an item from the middle would not.
    EXPECT_EQ(EvaluateOn(note, "FIELD Tags := \"a\" : \"b\"; FIELD Last := \"z\"; 0"), "0");
    const NOTEID id = SaveAndClose(note);
    // The times a write gives differ from those of the save.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));

    struct Case {
        // The end is compared with the state before the formula. FIELD Count := 8; FIELD Count :=
        // Count is a change, because the second statement reads 8 and not the 7 stored at first.
        const char* formula;
        bool modified;
        const char* kept;  // an item whose time stays whether the note changed or not
    } cases[] = {
        {"FIELD Subject := \"new\"; FIELD Subject := \"Report\"", false, nullptr},
        {"@SetField(\"Subject\"; \"new\"); @SetField(\"Subject\"; \"Report\")", false, nullptr},
        {"FIELD Subject := \"new\"; @SetField(\"subject\"; \"Report\")", false, nullptr},
        {"FIELD Tags := \"x\"; FIELD Tags := \"a\" : \"b\"", false, nullptr},
        {"FIELD Count := 8; FIELD Count := 9; FIELD Count := 7", false, nullptr},
        {"FIELD Count := \"7\"; FIELD Count := 7", false, nullptr},
        {"FIELD Fresh := \"x\"; FIELD Fresh := @DeleteField", false, nullptr},
        {"@SetField(\"Fresh\"; 1); @SetField(\"Fresh\"; @DeleteField)", false, nullptr},
        {"FIELD Fresh := @DeleteField; FIELD Fresh := 1; FIELD Fresh := @DeleteField", false, nullptr},
        // The last item removed and made again, as it was, stands where it stood.
        {"FIELD Last := @DeleteField; FIELD Last := \"z\"", false, nullptr},
        {"FIELD Subject := \"new\"; FIELD Subject := \"Report\"; FIELD Count := 8", true, "Subject"},
        {"FIELD Count := 8; FIELD Subject := \"new\"; FIELD Subject := \"Report\"", true, "Subject"},
        {"FIELD Subject := \"new\"; FIELD Subject := \"other\"", true, "Count"},
        {"FIELD Subject := \"new\"; FIELD Subject := \"report\"", true, "Count"},
        {"FIELD Count := 8; FIELD Count := Count", true, "Subject"},
        {"FIELD Subject := @DeleteField; FIELD Subject := \"Report\"", true, "Count"},  // now at the end
        {"FIELD Twice := \"x\"; FIELD Twice := \"same\"", true, "Subject"},            // one item of two
        {"FIELD Fresh := \"x\"; FIELD Fresh := @DeleteField; FIELD Fresh := \"y\"", true, "Subject"},
        // Made again as it was but spelt otherwise: the item's name is not the one stored.
        {"FIELD last := @DeleteField; FIELD last := \"z\"", true, "Subject"},
        {"FIELD LAST := @DeleteField; @SetField(\"LAST\"; \"z\")", true, "Count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
        const std::vector<std::pair<std::string, WORD>> items = ItemsInOrder(note);
        // Kept by name here, since in the cases that change the note the order of the items may
        // differ afterwards.
        std::map<std::string, TIMEDATE> times;
        for (const auto& [name, flags] : items)
            if (name != "Twice")
                times[name] = ModifiedAt(note, name.c_str());
        // Preset to the wrong answer, as in the test before.
        BOOL modified = !c.modified;
        EXPECT_EQ(EvaluateOn(note, std::string(c.formula) + "; 0", &modified), "0");
        EXPECT_EQ(modified != FALSE, c.modified);
        if (!c.modified) {
            EXPECT_EQ(ItemsInOrder(note), items);
            for (const auto& [name, when] : times) {
                const TIMEDATE now = ModifiedAt(note, name.c_str());
                EXPECT_EQ(PcTimeCompare(&now, &when), 0) << name;
            }
        } else {
            // Where the note has changed, just one item is checked: one that was not written or
            // was set back, and whose time has to be the old one although the note counts as
            // modified.
            const TIMEDATE now = ModifiedAt(note, c.kept);
            EXPECT_EQ(PcTimeCompare(&now, &times[c.kept]), 0) << c.kept;
        }
        ASSERT_EQ(PcNoteClose(note), NOERROR);
    }
    PcDbClose(db);
}

/* An item whose value a reader holds locked is not replaced in place. An assignment of the value it
 * holds already is no change: the item stays where it is, with its time, and the note is not
 * modified, once or twice in one formula. */
TEST_F(FormulaOnStoredNote, AssigningTheHeldValueToALockedItemLeavesTheNoteUnmodified)
{
    DBHANDLE db = Create("locked.vdx");
    NOTEHANDLE note = NULLHANDLE;
    // This note is never saved. The rule about equal values holds for a note in memory as well as
    // for a stored one.
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    ASSERT_EQ(PcItemSetText(note, "Subject", "Report", 0xFFFF), NOERROR);
    ASSERT_EQ(PcItemAppend(note, ITEM_SUMMARY, "Status", 6, TYPE_TEXT, "open", 4), NOERROR);
    struct Case {
        const char* formula;
        bool modified;
    } cases[] = {
        {"FIELD Subject := \"Report\"", false},
        {"FIELD Subject := \"Report\"; @SetField(\"Subject\"; \"Report\")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const std::vector<std::pair<std::string, WORD>> items = ItemsInOrder(note);
        const TIMEDATE before = ModifiedAt(note, "Subject");
        BLOCKID value{};
        // Asks for the block that holds the value. Locking its pool is what a reader of the item
        // would do.
        ASSERT_EQ(PcItemInfo(note, "Subject", 7, nullptr, nullptr, &value, nullptr), NOERROR);
        ASSERT_NE(PcMemLock(value.pool), nullptr);
        BOOL modified = !c.modified;
        EXPECT_EQ(EvaluateOn(note, std::string(c.formula) + "; 0", &modified), "0");
        // Unlocked before the note is read again, so the following checks are made on a note
        // nobody holds.
        PcMemUnlock(value.pool);
        EXPECT_EQ(modified != FALSE, c.modified);
        // Shows that the value is still there, for an item removed and not replaced would also
        // come without an error.
        EXPECT_EQ(EvaluateOn(note, "Subject"), "\"Report\"");
        if (!c.modified) {
            EXPECT_EQ(ItemsInOrder(note), items);
            const TIMEDATE now = ModifiedAt(note, "Subject");
            EXPECT_EQ(PcTimeCompare(&now, &before), 0);
        }
    }
    ASSERT_EQ(PcNoteClose(note), NOERROR);
    PcDbClose(db);
}

/* A write the engine refuses (here: an item whose value a reader holds locked, so it can be neither
 * replaced nor removed) fails the evaluation with the engine's status: no result, nothing reported
 * modified, the rest of the formula not run, and the note as it was before the refused write (the
 * writes before it stay, the items of the name all stay, none is removed halfway). */
TEST_F(FormulaOnStoredNote, AWriteTheNoteRefusesFailsTheEvaluationAndLeavesTheNote)
{
    DBHANDLE db = Create("refused.vdx");
    struct Case {
        const char* formula;
        const char* locked;  // the item of this name whose value is held locked
        // Counted from 0 in the order of the note. With Tag both positions are tried: either one
        // locked has to protect the pair.
        int which;           // which item of that name (0 the first)
        STATUS status;
        // What the field holds at the end, written as Render gives it. After a refusal this is the
        // old value.
        const char* subject; // Subject afterwards, rendered
        const char* status_; // Status afterwards, rendered
        // The note starts with two. After FIELD Tag := "one" succeeds, one is left; after a
        // refusal both are there.
        int tags;            // items named Tag afterwards
    } cases[] = {
        {"FIELD Subject := \"Changed\"", "Subject", 0, ERR_MEM_LOCKED, "\"Report\"", "\"open\"", 2},
        {"FIELD Subject := @DeleteField", "Subject", 0, ERR_MEM_LOCKED, "\"Report\"", "\"open\"", 2},
        {"@SetField(\"Subject\"; \"Changed\")", "Subject", 0, ERR_MEM_LOCKED, "\"Report\"", "\"open\"", 2},
        {"@SetField(\"Subject\"; @DeleteField)", "Subject", 0, ERR_MEM_LOCKED, "\"Report\"", "\"open\"", 2},
        {"FIELD Subject := 12", "Subject", 0, ERR_MEM_LOCKED, "\"Report\"", "\"open\"", 2},
        // The writes before the refused one took; the statements after it never ran.
        {"FIELD Status := \"closed\"; FIELD Subject := \"Changed\"; FIELD Status := \"filed\"", "Subject", 0,
         ERR_MEM_LOCKED, "\"Report\"", "\"closed\"", 2},
        {"@If(@SetField(\"Subject\"; \"Changed\") = \"Changed\"; @SetField(\"Status\"; \"filed\"); 0)", "Subject",
         0, ERR_MEM_LOCKED, "\"Report\"", "\"open\"", 2},
        // Two items of the name, the second locked: neither goes.
        {"FIELD Tag := @DeleteField", "Tag", 1, ERR_MEM_LOCKED, "\"Report\"", "\"open\"", 2},
        {"FIELD Tag := \"one\"", "Tag", 1, ERR_MEM_LOCKED, "\"Report\"", "\"open\"", 2},
        {"FIELD Tag := \"one\"", "Tag", 0, ERR_MEM_LOCKED, "\"Report\"", "\"open\"", 2},
        // Writes a locked item does not stand in the way of.
        {"FIELD Subject := \"Report\"", "Subject", 0, NOERROR, "\"Report\"", "\"open\"", 2},
        {"FIELD Missing := @DeleteField", "Subject", 0, NOERROR, "\"Report\"", "\"open\"", 2},
        {"FIELD Status := \"closed\"", "Subject", 0, NOERROR, "\"Report\"", "\"closed\"", 2},
        {"FIELD Tag := \"one\"", "Subject", 0, NOERROR, "\"Report\"", "\"open\"", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        // A new note for each case, in the order Subject, Tag, Status, Tag. The two Tag items are
        // apart, so one removed and put back elsewhere would be seen.
        NOTEHANDLE note = NoteOf(db, {{ITEM_SUMMARY, "Tag", TYPE_TEXT, "red"},
                                      {ITEM_SUMMARY, "Status", TYPE_TEXT, "open"},
                                      {ITEM_SUMMARY, "Tag", TYPE_TEXT, "blue"}});
        BLOCKID item{}, value{};
        const WORD length = (WORD)std::strlen(c.locked);
        ASSERT_EQ(PcItemInfo(note, c.locked, length, &item, nullptr, &value, nullptr), NOERROR);
        // Goes on from the first item of the name to the one wanted, taking its value block along.
        for (int i = 0; i < c.which; ++i)
            ASSERT_EQ(PcItemInfoNext(note, item, c.locked, length, &item, nullptr, &value, nullptr), NOERROR);
        const std::vector<std::pair<std::string, WORD>> items = ItemsInOrder(note);
        // Held during the evaluation alone. It makes the write to this one item fail and leaves
        // the others free to be written.
        ASSERT_NE(PcMemLock(value.pool), nullptr);
        BOOL modified = FALSE;
        // The added statement is the sign of whether the formula went on: After exists only if
        // nothing before it was refused.
        EXPECT_EQ(EvaluateStatus(note, std::string(c.formula) + "; FIELD After := 1", &modified), c.status);
        PcMemUnlock(value.pool);
        if (c.status != NOERROR) {
            EXPECT_FALSE(modified) << "outputs of a failed evaluation are cleared";
            EXPECT_EQ(EvaluateOn(note, "@IsAvailable(After)"), "0") << "the formula stopped at the refusal";
        }
        EXPECT_EQ(EvaluateOn(note, "Subject"), c.subject);
        EXPECT_EQ(EvaluateOn(note, "Status"), c.status_);
        int tags = 0;
        for (const auto& [name, flags] : ItemsInOrder(note))
            tags += name == "Tag";
        EXPECT_EQ(tags, c.tags);
        // The order is compared when no write came before the refused one. Where Status was
        // already changed to closed, that write stays, and the case is judged by its values.
        if (c.status != NOERROR && std::string(c.status_) == "\"open\"") {
            EXPECT_EQ(ItemsInOrder(note), items);
        }
        ASSERT_EQ(PcNoteClose(note), NOERROR);
    }
    PcDbClose(db);
}

/* A field write that replaces several items of a name, or makes a new one, is all or nothing: when
 * the new item cannot be made (here every memory handle is taken, so not one block can be had)
 * the evaluation fails with that status and the items of the name are all still there, as they
 * were, rather than removed with nothing in their place. Once handles are to be had, the same
 * write goes in. */
TEST_F(FormulaOnStoredNote, AFieldWriteThatCannotBeMadeLeavesTheItemsOfItsName)
{
    // The file is opened once, and each case makes its own unsaved note in it.
    DBHANDLE db = Create("nohandles.vdx");
    const struct Case {
        const char* formula;
        const char* rendered;  // the field afterwards, once the write could be made
    } cases[] = {
        {"FIELD Tag := \"one\"", "\"one\""},
        {"@SetField(\"Tag\"; 12)", "12"},
        {"FIELD Fresh := \"new\"", "\"new\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        NOTEHANDLE note = NoteOf(db, {{ITEM_SUMMARY, "Tag", TYPE_TEXT, "red"},
                                      {0, "Status", TYPE_TEXT, "open"},
                                      {ITEM_SUMMARY, "Tag", TYPE_TEXT, "blue"}});
        const std::vector<std::pair<std::string, WORD>> items = ItemsInOrder(note);
        // Compiled and started while there are still handles, for the code itself needs one. Later
        // on nothing but the write can run short.
        MEMHANDLE code = Compile(c.formula);
        HCOMPUTE compute = 0;
        ASSERT_EQ(PcComputeStart(0, PcMemLock(code), &compute), NOERROR);
        std::vector<MEMHANDLE> taken;
        MEMHANDLE handle = NULLHANDLE;
        // Blocks of size 0 use up handles and not memory. The loop ends when the next one is
        // refused.
        while (PcMemAlloc(0, 0, &handle) == NOERROR)
            taken.push_back(handle);
        BOOL modified = TRUE;
        // Null pointers for the result and most outputs, so the call needs no block for them, and
        // the status can be laid to the field write.
        const STATUS status = ipellum::formula::ComputeEvaluateNote(compute, note, nullptr, nullptr, nullptr, nullptr,
                                                                    &modified, nullptr);
        // Given back before the results are checked, since the checks evaluate formulas and need
        // handles themselves.
        for (MEMHANDLE h : taken)
            ASSERT_EQ(PcMemFree(h), NOERROR);
        EXPECT_EQ(status, ERR_MEM_NO_HANDLES);
        EXPECT_FALSE(modified);
        EXPECT_EQ(ItemsInOrder(note), items);
        // A name held twice reads as its first item, here red. The two calls after this show that
        // the second is also still there.
        EXPECT_EQ(EvaluateOn(note, "Tag"), "\"red\"");
        BLOCKID item{};
        ASSERT_EQ(PcItemInfo(note, "Tag", 3, &item, nullptr, nullptr, nullptr), NOERROR);
        ASSERT_EQ(PcItemInfoNext(note, item, "Tag", 3, &item, nullptr, nullptr, nullptr), NOERROR);

        // The same context and the same code, used again after the failure. It may not have kept
        // anything from the first attempt.
        EXPECT_EQ(PcComputeEvaluate(compute, note, nullptr, nullptr, nullptr, nullptr, &modified), NOERROR);
        EXPECT_TRUE(modified);
        // Cases that write Fresh make a new item, the others replace the two named Tag by one. In
        // both the count at the end is 1.
        const std::string field = std::strstr(c.formula, "Fresh") ? "Fresh" : "Tag";
        EXPECT_EQ(EvaluateOn(note, field), c.rendered);
        int named = 0;
        for (const auto& [name, flags] : ItemsInOrder(note))
            named += name == field;
        EXPECT_EQ(named, 1);
        EXPECT_EQ(PcComputeStop(compute), NOERROR);
        PcMemUnlock(code);
        PcMemFree(code);
        ASSERT_EQ(PcNoteClose(note), NOERROR);
    }
    PcDbClose(db);
}

// Goes once through what the earlier tests look at singly: reading, the facts about the note,
// writing, and a handle that is no longer valid.
TEST_F(FormulaOnStoredNote, ReadsAndWritesTheOpenNote)
{
    DBHANDLE db = Create("orders.vdx");
    NOTEHANDLE note = NULLHANDLE;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    const char subject[] = "Quarterly figures";
    // One less than the array, since the terminator is not part of an item's text.
    ASSERT_EQ(PcItemAppend(note, ITEM_SUMMARY, "Subject", 7, TYPE_TEXT, subject, sizeof subject - 1), NOERROR);
    NUMBER amount = 12.5;
    ASSERT_EQ(PcItemAppend(note, 0, "Amount", 6, TYPE_NUMBER, &amount, sizeof amount), NOERROR);
    // Saved first, so that the note has an id and times for the functions asked below.
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    NOTEID id = 0;
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);

    // The first 9 letters of the subject are Quarterly, and 12.5 times 2 is 25, which @Text writes
    // without a decimal point.
    EXPECT_EQ(EvaluateOn(note, "@Left(Subject; 9) : @Text(Amount * 2)"), "\"Quarterly\":\"25\"");
    char noteId[16];
    std::snprintf(noteId, sizeof noteId, "\"NT%08X\"", (unsigned)id);
    EXPECT_EQ(EvaluateOn(note, "@NoteID"), noteId);
    // The server part is empty, because the database was opened by its path alone.
    EXPECT_EQ(EvaluateOn(note, "@DbName"), "\"\":\"orders.vdx\"");
    EXPECT_EQ(EvaluateOn(note, "@IsResponseDoc : @IsTime(@Created) : @IsTime(@Modified)"), "0:1:1");
    EXPECT_EQ(EvaluateOn(note, "@Length(@DocumentUniqueID)"), "32");

    BOOL modified = FALSE;
    // One write of each kind: Amount is replaced, Tags is new, Subject goes.
    EXPECT_EQ(EvaluateOn(note, "FIELD Amount := Amount + 1; FIELD Tags := \"a\" : \"b\"; FIELD Subject := @DeleteField; 0",
                         &modified),
              "0");
    EXPECT_TRUE(modified);
    // The note itself holds the changes: the item calls see them, and the item kept its flags.
    WORD type = 0, flags = 0xFFFF;
    BLOCKID item{}, value{};
    DWORD length = 0;
    ASSERT_EQ(PcItemInfo(note, "Amount", 6, &item, &type, &value, &length), NOERROR);
    EXPECT_EQ(type, TYPE_NUMBER);
    NUMBER stored = 0;
    // The value starts with its type word, so the number is two bytes further on. It is copied out
    // because that address need not be aligned for a double.
    std::memcpy(&stored, static_cast<char*>(PcMemLock(value.pool)) + value.offset + 2, sizeof stored);
    PcMemUnlock(value.pool);
    EXPECT_EQ(stored, 13.5);
    ASSERT_EQ(PcItemQuery(note, item, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr), NOERROR);
    // Amount was appended without the summary flag and has to stay without it, while the new Tags
    // gets it.
    EXPECT_EQ(flags & ITEM_SUMMARY, 0);
    ASSERT_EQ(PcItemInfo(note, "Tags", 4, &item, &type, nullptr, nullptr), NOERROR);
    EXPECT_EQ(type, TYPE_TEXT_LIST);
    ASSERT_EQ(PcItemQuery(note, item, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr), NOERROR);
    EXPECT_EQ(flags & ITEM_SUMMARY, ITEM_SUMMARY);
    EXPECT_EQ(ERR(PcItemInfo(note, "Subject", 7, nullptr, nullptr, nullptr, nullptr)), ERR_ITEM_NOT_FOUND);

    // A formula that writes nothing leaves the note unmodified; deleting a missing item changes nothing.
    EXPECT_EQ(EvaluateOn(note, "FIELD Nothing := @DeleteField; Amount", &modified), "13.5");
    EXPECT_FALSE(modified);

    // The handle is closed here but its value is used once more below: a formula on a closed note
    // has to be refused with a status.
    EXPECT_EQ(PcNoteClose(note), NOERROR);
    MEMHANDLE code = Compile("1");
    HCOMPUTE compute = 0;
    ASSERT_EQ(PcComputeStart(0, PcMemLock(code), &compute), NOERROR);
    EXPECT_EQ(PcComputeEvaluate(compute, note, nullptr, nullptr, nullptr, nullptr, nullptr), ERR_FORMULA_NO_NOTE);
    ASSERT_EQ(PcComputeStop(compute), NOERROR);
    PcMemUnlock(code);
    PcMemFree(code);
    PcDbClose(db);
}

}  // namespace
