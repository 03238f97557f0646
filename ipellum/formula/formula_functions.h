/*
 * formula_functions.h: the @function table, looked up by name and by number, and the helpers the
 * @functions share for text (formula_text.cpp) and time (formula_time.cpp).
 */
#ifndef IPELLUM_FORMULA_FUNCTIONS_H
#define IPELLUM_FORMULA_FUNCTIONS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formula_code.h"
#include "formula_value.h"
#include "pctime.h"

namespace ipellum::formula {

class Machine;

/* The @functions. */
enum class Form : uint8_t {
    Plain,     // arguments evaluated, the function called with them
    If,        // @If: conditions and branches evaluated lazily (compiled as jumps)
    Do,        // @Do: each argument in turn, the last one's value
    Return,    // @Return: ends the evaluation
    FieldName, // @IsAvailable and friends: the argument is a field name
};

using FunctionBody = Value (*)(Machine& machine, std::vector<Value>& args);

struct FunctionInfo {
    const char* name;   // with its "@"
    uint16_t number;    // for "@@N@@" and in the code
    uint8_t minArgs;
    uint8_t maxArgs;    // 255: any number
    Form form;
    bool takesErrors;   // sees error arguments instead of passing the first one on
    FunctionBody body;
};

const FunctionInfo* FindFunction(std::string_view name);
const FunctionInfo* FindFunctionNumber(uint16_t number);
/* True for a function that changes something outside the note it runs on (@SetEnvironment writes
 * the settings file). */
bool ChangesOutside(const FunctionInfo& function);
/* True when a statement of a checked program may change something outside its note: a call of
 * such a function, or an ENVIRONMENT assignment, whether or not a branch reaches it. */
bool WritesOutside(const Program& program);
/* The field writes in a checked program's code (FIELD assignments and @SetField calls), reached
 * or not. */
size_t FieldWrites(const Program& program);

/* ---- Helpers of the @functions: text (formula_text.cpp) ---- */

/* Byte offsets of every character start, then the text's size. */
std::vector<size_t> CharStarts(std::string_view s);
size_t CharCount(std::string_view s);
/* Bytes of the first n characters (n clamped to the text), given the character starts. */
size_t BytesOfChars(const std::vector<size_t>& starts, double n);
std::vector<char32_t> CodePoints(std::string_view s);
enum class Case { Upper, Lower, Proper };
std::string ChangeCase(std::string_view s, Case how);
/* @Like: "%" any run, "_" one character, escape (0 for none) takes the next character as it is. */
bool LikeMatches(Machine& m, const std::vector<char32_t>& text, const std::vector<char32_t>& pattern,
                 char32_t escape);
bool PatternMatches(Machine& m, const std::vector<char32_t>& text, const std::vector<char32_t>& pattern);
/* Hierarchical names: both forms, and one part ("CN", "O", "C", "OU1" to "OU4", or any label). */
std::string CanonicalName(const std::string& name);
std::string AbbreviatedName(const std::string& name);
std::string NamePart(const std::string& name, std::string label);

/* ---- Helpers of the @functions: time (formula_time.cpp) ---- */

/* Fields of a stamp in the current zone. */
PC_NODISCARD bool LocalFields(const TIMEDATE& stamp, TIME* fields);
/* A date-only value (time part the wildcard) for a local date. */
PC_NODISCARD bool DateOnly(double year, double month, double day, TIMEDATE* out);
/* A time-only value (date part the wildcard): the clock time with no zone. */
PC_NODISCARD bool TimeOnly(double hour, double minute, double second, TIMEDATE* out);
/* A date and time in the current zone. */
PC_NODISCARD bool FullTime(double y, double mo, double d, double h, double mi, double s, TIMEDATE* out);
/* Today's date, moved by a number of days. */
PC_NODISCARD bool Today(LONG days, TIMEDATE* out);
/* @Text's format codes: numbers "G", "F", "S", "C" with digits, ",", "%", "()"; times "D0"-"D3",
 * "T0"-"T1", "Z0"-"Z2", "S0"-"S3". */
void NumberFormat(std::string_view codes, NFMT* format);
void TimeFormat(std::string_view codes, TFMT* format);
PC_NODISCARD bool NumberText(double n, const NFMT* format, std::string* out);
PC_NODISCARD bool TimeText(const TIMEDATE& t, const TFMT* format, std::string* out);

}  // namespace ipellum::formula

#endif
