/*
 * formula_code.h: compiled formulas: the instructions and constants of a segment, the decoded code
 * block (Program), its stored layout, and the builder the compiler emits through.
 */
#ifndef IPELLUM_FORMULA_CODE_H
#define IPELLUM_FORMULA_CODE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pcformula.h"
#include "pctime.h"

namespace ipellum::formula {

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
    // At most one field write (FIELD or @SetField) in all its code, as found when it was started
    // (never laid out in the block): jumps go forward only and segments run once, so no evaluation
    // of it writes a field twice, and none can write one back. False when not looked at.
    bool writesFieldOnce = false;
    // Started for a run over documents that its code selects unless a SELECT says otherwise (an
    // agent's): an evaluation that meets no SELECT matches whatever its result. Never laid out.
    bool selectsAll = false;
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

}  // namespace ipellum::formula

#endif
