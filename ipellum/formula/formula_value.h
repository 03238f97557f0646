/*
 * formula_value.h: formula values, lists of one kind, with their stored forms and the texts of the
 * errors formulas meet as values; and the limits that bound any evaluation.
 */
#ifndef IPELLUM_FORMULA_VALUE_H
#define IPELLUM_FORMULA_VALUE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formula_list.h"
#include "pcformula.h"
#include "pctime.h"

namespace ipellum::formula {

/* Limits that keep any formula, however written or however damaged its code, from crashing or hanging
 * the engine. */
constexpr size_t MaxValueBytes = 0xFFFF;     // stored form of any value
constexpr size_t MaxNesting = 100;           // nesting of expressions and calls in the text
constexpr size_t MaxArguments = 255;         // arguments of one call
constexpr size_t MaxStack = 1024;            // values on the evaluation stack
constexpr size_t MaxVariables = 1024;        // temporary variables of one evaluation
constexpr uint64_t MaxWork = 200'000'000;    // work units (steps, characters, list entries) per evaluation

/*
 * A formula value: a list of one kind. A single value is a list of one entry. Number and time values
 * may also carry ranges read from stored values; they travel through assignments and results, and the
 * operators work on the single entries.
 */
enum class Kind : uint8_t { Text, Number, Time, Error, DeleteMarker };

struct NumberPair {
    double lower = 0, upper = 0;
};

struct Value {
    Kind kind = Kind::Text;
    EntryList<std::string> texts;           // Text entries; an Error's message is texts[0]
    EntryList<double> numbers;
    EntryList<TIMEDATE> times;
    std::vector<NumberPair> numberRanges;
    std::vector<TIMEDATE_PAIR> timeRanges;

    static Value Text(std::string text);
    static Value TextList(std::vector<std::string> texts);
    static Value Number(double number);
    static Value NumberList(std::vector<double> numbers);
    static Value Time(const TIMEDATE& time);
    static Value TimeList(std::vector<TIMEDATE> times);
    static Value Bool(bool value) { return Number(value ? 1 : 0); }
    static Value Error(std::string message);
    static Value EmptyText() { return Text(std::string()); }

    bool IsError() const { return kind == Kind::Error; }
    /* Entries, singles and ranges together. */
    size_t Count() const;
    /* Bytes of the stored form (type word included). */
    size_t StoredSize() const;
};

/* Reads a stored value (type word first); other types read as empty text. False when damaged. */
PC_NODISCARD bool ValueFromStored(const void* data, size_t length, Value* value);
/* The stored form, type word first: single texts, numbers and times in their single forms, lists in
 * list forms, errors as TYPE_ERROR with their text; the delete marker as empty text. */
std::string ValueToStored(const Value& value);

/* Texts of the errors that formulas meet as values. */
namespace errors {
extern const char* const WrongType;        // "Incorrect data type for operator or @function"
extern const char* const Subscript;        // "Array index out of bounds"
extern const char* const TooLarge;         // "The value is too large"
extern const char* const TooMuchWork;      // "The formula takes too long to evaluate"
extern const char* const DivideByZero;     // "Division by zero"
extern const char* const BadArgument;      // "Invalid argument for an @function"
extern const char* const BadTime;          // "Invalid date or time"
extern const char* const BadNumber;        // "The text is not a number"
extern const char* const BadCode;          // "The compiled formula is damaged"
extern const char* const TooManyVariables; // "Too many temporary variables"
extern const char* const UserError;        // "An error was raised by @Error"
extern const char* const WriteRefused;     // "The document or the settings refused a write"
}  // namespace errors

}  // namespace ipellum::formula

#endif
