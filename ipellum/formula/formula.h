/*
 * formula.h: the engine's formula language inside: values, the note a formula works on, the code
 * block's decoded form, the compiler, the evaluator and the @function table.
 *
 * Text is lexed and parsed (formula_lex.cpp, formula_parse.cpp) straight into stack code for one
 * segment (formula_code.cpp, which also lays out, checks and reads code blocks); formula_eval.cpp
 * runs segments over values, formula_functions.cpp holds the @functions (with formula_text.cpp and
 * formula_time.cpp), formula_value.cpp the stored forms of values, formula_note.cpp the notes a
 * formula works on, formula_api.cpp the Pc calls.
 */
#ifndef IPELLUM_FORMULA_H
#define IPELLUM_FORMULA_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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
}  // namespace errors

/*
 * What a formula reads and writes: a note's items and facts, the session's user and the settings.
 * This base class is "no note": every item is unavailable and writes are refused; the user name and
 * the environment settings are the platform's own. The storage layer's open notes (NoteForHandle in
 * formula_note.cpp) derive from it, and so do the tests' in-memory notes.
 */
class FormulaNote {
public:
    virtual ~FormulaNote() = default;
    /* True for a real note: FIELD assignments and @SetField are dropped without one. */
    virtual bool IsNote() const { return false; }
    /* The stored form (type word first) of the first item of the name (names compare without case). */
    PC_NODISCARD virtual bool GetItem(std::string_view name, std::string* value) const;
    /* The same stored form as a view: of the note's own bytes where it keeps them (valid until the
     * note changes), else of `buffer`, which GetItem fills. */
    PC_NODISCARD virtual bool ReadItem(std::string_view name, std::string_view* value, std::string* buffer) const;
    /* Replaces every item of the name with one item of this stored value. */
    PC_NODISCARD virtual STATUS SetItem(std::string_view name, std::string_view value);
    PC_NODISCARD virtual STATUS DeleteItem(std::string_view name);
    virtual NOTEID NoteId() const { return 0; }
    PC_NODISCARD virtual bool GetUnid(UNID* unid) const;
    PC_NODISCARD virtual bool GetCreated(TIMEDATE* stamp) const;
    PC_NODISCARD virtual bool GetModified(TIMEDATE* stamp) const;
    virtual bool IsResponse() const { return false; }
    /* The note's database: its server ("" for local) and its file path; false without one. */
    PC_NODISCARD virtual bool GetDbName(std::string* server, std::string* path) const;
    /* The entry's number in the view being built, as "1.2.3"; "" outside a view. */
    virtual std::string DocNumber() const { return std::string(); }
    virtual std::string UserName() const;
    /* A setting of the settings file; false when unset. */
    PC_NODISCARD virtual bool GetEnvironment(std::string_view name, std::string* value) const;
    PC_NODISCARD virtual STATUS SetEnvironment(std::string_view name, std::string_view value);
};

/* The note behind a note handle, for PcComputeEvaluate; null when the handle is not one. */
std::unique_ptr<FormulaNote> NoteForHandle(NOTEHANDLE note);

/* PcComputeEvaluate against a given note (formula_api.cpp): what the Pc call does once it has the
 * note, for callers inside the engine (database search, collections) and for tests. */
PC_NODISCARD STATUS ComputeEvaluateOn(HCOMPUTE compute, FormulaNote& note, MEMHANDLE* retresult, WORD* retlength,
                         BOOL* retmatch, BOOL* retdelete, BOOL* retmodified);

/* Starts a compute context for stored code that the engine runs on its own account, once per
 * document: a view's selection and column formulas, the selection of a database search. The code
 * is `length` bytes (nothing past them is read; ERR_FORMULA_BAD_CODE when it is damaged or cut
 * short), and code that would change anything outside the note it runs on (the settings file) is
 * refused with ERR_FORMULA_SIDE_EFFECT: reading a view or searching changes nothing. */
PC_NODISCARD STATUS ComputeStartContained(const void* code, size_t length, HCOMPUTE* retcompute);

/* ---- Code ---- */

/* Operators of OP_BINARY; the permuted forms add Permuted. */
enum BinaryOperator : uint8_t {
    OperatorAdd = 1,
    OperatorSubtract,
    OperatorMultiply,
    OperatorDivide,
    OperatorEqual,
    OperatorNotEqual,
    OperatorLess,
    OperatorGreater,
    OperatorLessEqual,
    OperatorGreaterEqual,
    OperatorAnd,
    OperatorOr,
    OperatorConcatenate,
    OperatorLast = OperatorConcatenate,
    Permuted = 0x80,
};

/* Instructions: one opcode byte, then the operands listed (little-endian). */
enum Opcode : uint8_t {
    OP_PUSH = 1,      // u16 constant: push it
    OP_LOAD,          // u16 name: push the variable, else the field, else the default, else ""
    OP_STORE_VAR,     // u16 name: the top value becomes the variable's (it stays on the stack)
    OP_STORE_FIELD,   // u16 name: FIELD name := top
    OP_STORE_DEFAULT, // u16 name: DEFAULT name := top
    OP_STORE_ENV,     // u16 name: ENVIRONMENT name := top
    OP_SELECT,        // the top value decides whether the note is selected (it stays)
    OP_NEGATE,        // unary minus
    OP_PLUS,          // unary plus: numbers and times only
    OP_NOT,           // logical not
    OP_BINARY,        // u8 operator: pops right, then left
    OP_SUBSCRIPT,     // pops index, then list
    OP_CALL,          // u16 function number, u8 argument count
    OP_JUMP_FALSE,    // u16 target, u16 end: pops a condition; jumps to target when it is false, or
                      // pushes it and jumps to end when it is an error (or no number); forward only
    OP_JUMP,          // u16 target (forward only)
    OP_POP,
    OP_RESULT,        // pops the statement's value into the formula's result
    OP_RETURN,        // pops the formula's result and ends the evaluation
    OP_LAST = OP_RETURN,
};

/* A constant of a segment. Names of fields and variables are text constants. */
struct Constant {
    enum Type : uint8_t { Text = 1, Number = 2, Time = 3 };
    Type type = Text;
    std::string text;
    double number = 0;
    TIMEDATE time{};
};

/* One compiled piece of text: its source, constants and instructions. */
struct Segment {
    std::string text;
    std::vector<Constant> constants;
    std::string code;
};

/* A code block, decoded. Merged code holds the segments of each formula, run in order. */
struct Program {
    uint8_t flags = 0;
    std::string name;
    std::vector<std::string> itemNames;
    std::vector<Segment> segments;
};

/* Program flags. */
constexpr uint8_t ProgramSelects = 0x01;   // has a SELECT
constexpr uint8_t ProgramWritesNote = 0x02; // has FIELD, @SetField or @DeleteDocument

/* The program a compute context runs, for engine callers that evaluate it again and again (a search,
 * once per note) without looking the context up each time; null for a bad handle. */
std::shared_ptr<const Program> ComputeProgram(HCOMPUTE compute);

/*
 * Code block layout (little-endian, packed; all lengths in bytes):
 *   header: u16 signature CodeSignature, u8 version 1, u8 flags, u16 total length, u16 name length,
 *           u16 item-name count, u16 segment count;
 *   the name; each item name as u16 length + bytes;
 *   each segment: u16 text length, u16 constant count, u16 code length, the text, the constants
 *           (u8 type, then text: u16 length + bytes; number: 8-byte IEEE double; time: 8-byte stamp),
 *           then the instructions.
 */
constexpr uint16_t CodeSignature = 0x4650;   // "PF"
constexpr uint8_t CodeVersion = 1;
constexpr size_t CodeHeaderSize = 12;

/* Lays out a program; false when it would exceed 65535 bytes. */
PC_NODISCARD bool EncodeProgram(const Program& program, std::string* code);
/* Reads and checks a code block: bounds, opcodes, operands, jump targets, function numbers and their
 * argument counts. `available` bounds the bytes that may be read. False when anything is amiss. */
PC_NODISCARD bool DecodeProgram(const void* code, size_t available, Program* program);
/* The total length from a code block's header; 0 when the header is not a code block's. */
size_t CodeLength(const void* code, size_t available);

/* Builds one segment's instructions and constants. */
class CodeBuilder {
public:
    explicit CodeBuilder(Segment* segment) : segment(segment) {}
    uint16_t TextConstant(std::string_view text);
    uint16_t NumberConstant(double number);
    uint16_t TimeConstant(const TIMEDATE& time);
    void Emit(Opcode op);
    void EmitWord(Opcode op, uint16_t operand);
    void EmitByte(Opcode op, uint8_t operand);
    void EmitCall(uint16_t function, uint8_t argc);
    /* A forward jump to be patched; Patch points its target (operand 0 or 1) at the current end. */
    size_t EmitJump(Opcode op);
    void Patch(size_t jump, int operand = 0);
    size_t Size() const { return segment->code.size(); }

private:
    uint16_t AddConstant(Constant constant);
    void Word(uint16_t value);
    Segment* segment;
};

struct CompileError {
    STATUS status = NOERROR;
    size_t offset = 0;
    size_t length = 0;
    WORD line = 0;
    WORD column = 0;
};

/* ---- Lexing (formula_lex.cpp) ---- */

/* A compile error found while lexing or parsing; caught by CompileText. */
struct CompileFailure {
    STATUS status;
    size_t offset;
    size_t length;
};

enum class TokenType : uint8_t {
    End,
    Number,      // number
    Text,        // text (a quoted or braced constant, escapes resolved)
    Name,        // text: a field or variable name
    Function,    // text: "@Name"; or number when written "@@N@@" (text empty)
    Keyword,     // keyword
    Operator,    // op: a BinaryOperator (Permuted included), or one of the others below
    Assign,      // :=
    Not,         // !
    LeftParen,
    RightParen,
    LeftBracket,
    RightBracket,
    Semicolon,
};

enum class Keyword : uint8_t { None, Select, Field, Default, Environment, Rem };

struct Token {
    TokenType type = TokenType::End;
    size_t offset = 0;
    size_t length = 0;
    std::string text;
    double number = 0;
    uint8_t op = 0;
    uint16_t functionNumber = 0;
    Keyword keyword = Keyword::None;
};

class Lexer {
public:
    explicit Lexer(std::string_view text) : text(text) {}
    /* The next token; throws CompileFailure on text that is no token. */
    Token Next();
    /* Right after a "[" in operand position: the raw text up to the matching "]" (which is
     * consumed), for time constants and keywords such as [CN]. */
    std::string BracketContent(size_t open);
    size_t Position() const { return at; }

private:
    void SkipSpace();
    Token Quoted(char close, size_t start);
    Token NumberToken(size_t start);
    std::string_view text;
    size_t at = 0;
};

/* Compiles text into a program of one segment (formula_parse.cpp); false with the error filled in. */
PC_NODISCARD bool CompileText(std::string_view text, std::string_view name, Program* program, CompileError* error);

/* ---- Evaluation ---- */

struct Outcome {
    Value result;
    bool match = false;
    bool deleteNote = false;
    bool modified = false;
};

/* Runs every segment of a checked program against a note. Never throws; errors are values. */
Outcome Evaluate(const Program& program, FormulaNote& note);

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

/* The state of one evaluation, as the @functions see it. */
class Machine {
public:
    explicit Machine(FormulaNote& note) : note(note) {}
    FormulaNote& note;
    Outcome outcome;
    std::map<std::string, Value> variables;  // keys in upper case
    std::map<std::string, Value> defaults;   // DEFAULT values, keys in upper case
    uint64_t work = 0;

    /* Counts work; false (and the evaluation ends with an error) once the budget is spent. Left
     * unmarked: a step whose work its inputs bound counts it and goes on, since the next
     * instruction, and the end of every call, stop a run that is over its budget. */
    bool Charge(uint64_t units);
    bool OutOfWork() const { return work > MaxWork; }
    /* The value of a name: variable, then field, then default, then "". */
    Value Load(std::string_view name);
    /* The same into a value of the caller's (the evaluator's stack). */
    void LoadInto(std::string_view name, Value* value);
    /* Field writes: the note gets the stored value; modified is set when the note took it. */
    Value StoreField(std::string_view name, const Value& value);
    Value StoreVariable(std::string_view name, const Value& value);
};

/* ---- Operations shared by the evaluator and the @functions (formula_eval.cpp) ---- */

bool IsTrue(const Value& value);
/* Text ordering: the engine's collation, exact bytes breaking ties, so only identical texts are equal. */
int CompareText(std::string_view a, std::string_view b);
int CompareTime(const TIMEDATE& a, const TIMEDATE& b);
Value Binary(Machine& machine, uint8_t op, const Value& left, const Value& right);
/* The value when it fits MaxValueBytes, else the "too large" error. */
Value Checked(Value value);
std::string UpperName(std::string_view name);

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

/* The groups an address book lists (addrgroups.cpp), each group's name key and its members'
 * keys, found by a search of its documents: what access control in storage reads through its
 * hook (storagehooks.h, AddressGroups). */
PC_NODISCARD STATUS ReadBookGroups(DBHANDLE book, std::vector<std::pair<std::string, std::vector<std::string>>>& groups);

/* Called with each note OpenEachNote opens: `opened` is the status of its open (the note, when it
 * opened, is the callee's to close); a status other than NOERROR ends the walk with that status. */
using OpenedNoteProc = STATUS (*)(void* context, NOTEID id, STATUS opened, NOTEHANDLE note);
/* Opens every note of the class mask in the handle's database that its user may read (those
 * changed after `since`, when it is given and no wildcard), one after another in note-id order,
 * as the notes PcDbSearch would find: read in batches of headers and item rows, each opened from
 * the rows read, with the image of its stored version that a save of it compares with, so that
 * a walk that opens and saves every note reads each once. Notes made during the walk are not
 * visited. The file's lock is let go around each visit. */
PC_NODISCARD STATUS OpenEachNote(DBHANDLE handle, WORD mask, const TIMEDATE* since, OpenedNoteProc visit, void* context);

}  // namespace ipellum::formula

#endif
