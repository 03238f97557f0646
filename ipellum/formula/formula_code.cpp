/*
 * formula_code.cpp: code blocks. Builds a segment's instructions and constants, lays a program out
 * as a code block (layout in formula.h), and reads one back, checking every byte: code read from
 * storage may be damaged, and nothing in it may lead the evaluator astray.
 */
#include <cstring>
#include <set>

#include "formula_code.h"
#include "formula_compile.h"
#include "formula_functions.h"
#include "pcmem.h"

namespace ipellum::formula {

namespace {

// Thrown rather than returned, so the builder's methods can hand back plain indexes and offsets.
[[noreturn]] void TooLong()
{
    throw CompileFailure{ERR_FORMULA_TOO_LONG, 0, 0};
}

/* Operand bytes of each opcode. */
size_t OperandBytes(uint8_t op)
{
    // CheckInstructions, FieldWrites and WritesOutside all step through code by 1 plus this count,
    // so OP_JUMP_FALSE takes 5 bytes. A new opcode with operands must be added here, or they would
    // read its operands as opcodes.
    switch (op) {
    case OP_PUSH:
    case OP_LOAD:
    case OP_STORE_VAR:
    case OP_STORE_FIELD:
    case OP_STORE_DEFAULT:
    case OP_STORE_ENV:
    case OP_JUMP:
        return 2;
    case OP_JUMP_FALSE:
        return 4;
    case OP_BINARY:
        return 1;
    case OP_CALL:
        return 3;
    default:
        return 0;
    }
}

// Accepts an operator with or without the Permuted bit, except that and, or and concatenation have
// no permuted form. 0x81 is a permuted add and passes; 0x8D, a permuted concatenation, fails, and
// so does 0x80, whose base is 0.
bool ValidOperator(uint8_t op)
{
    uint8_t base = op & ~Permuted;
    if (base < OperatorAdd || base > OperatorLast)
        return false;
    return !(op & Permuted) || (base != OperatorAnd && base != OperatorOr && base != OperatorConcatenate);
}

// Reads a stored word into host form. The caller must have made sure that two bytes are there.
uint16_t ReadWord(const char* p)
{
    const void* at = p;
    WORD value;
    PcOdsRead(&at, ODS_WORD, &value, 1);
    return value;
}

// Appends values in stored form to a string it does not own; the string must outlive it.
class Out {
public:
    explicit Out(std::string* code) : code(code) {}
    void Word(size_t value)
    {
        // Keeps the low 16 bits only, so callers have to check the range of a length or count
        // themselves.
        WORD w = (WORD)value;
        size_t at = code->size();
        code->resize(at + 2);
        // The pointer is taken after the resize, which may have moved the string's buffer.
        void* p = &(*code)[at];
        PcOdsWrite(&p, ODS_WORD, &w, 1);
    }
    void Byte(uint8_t value) { code->push_back((char)value); }
    void Bytes(std::string_view bytes) { code->append(bytes.data(), bytes.size()); }
    template <class T>
    void Stored(WORD type, const T& host)
    {
        size_t at = code->size();
        code->resize(at + ODSLength(type));
        void* p = &(*code)[at];
        PcOdsWrite(&p, type, &host, 1);
    }

private:
    std::string* code;
};

// A bounded cursor over stored bytes. A read that does not fit returns false and leaves the cursor
// where it was, so it can't pass the end.
class In {
public:
    In(const char* data, size_t length) : at(data), end(data + length) {}
    bool Word(uint16_t* value)
    {
        if (end - at < 2)
            return false;
        *value = ReadWord(at);
        at += 2;
        return true;
    }
    bool Byte(uint8_t* value)
    {
        if (end == at)
            return false;
        *value = (uint8_t)*at++;
        return true;
    }
    bool Bytes(size_t length, std::string* out)
    {
        // Compares with the bytes left instead of forming at + length, which could point beyond
        // the buffer.
        if ((size_t)(end - at) < length)
            return false;
        out->assign(at, length);
        at += length;
        return true;
    }
    template <class T>
    bool Stored(WORD type, T* host)
    {
        size_t length = ODSLength(type);
        if ((size_t)(end - at) < length)
            return false;
        const void* p = at;
        PcOdsRead(&p, type, host, 1);
        at += length;
        return true;
    }
    bool AtEnd() const { return at == end; }

private:
    const char* at;
    const char* end;
};

// Walks the instructions once, checking each opcode and its operands, then checks that every jump
// lands on the start of an instruction. Targets lie ahead of their jump, so they can be judged
// only after the walk has found all the starts. Empty code passes.
bool CheckInstructions(const Segment& segment)
{
    const std::string& code = segment.code;
    std::set<size_t> starts, targets;
    size_t at = 0;
    while (at < code.size()) {
        starts.insert(at);
        uint8_t op = (uint8_t)code[at];
        if (op < OP_PUSH || op > OP_LAST)
            return false;
        size_t operands = OperandBytes(op);
        // Cannot wrap, because at is below the size here.
        if (code.size() - at - 1 < operands)
            return false;
        const char* p = code.data() + at + 1;
        switch (op) {
        case OP_PUSH:
            if (ReadWord(p) >= segment.constants.size())
                return false;
            break;
        case OP_LOAD:
        case OP_STORE_VAR:
        case OP_STORE_FIELD:
        case OP_STORE_DEFAULT:
        case OP_STORE_ENV: {
            uint16_t index = ReadWord(p);
            // These operands are names, so the constant must exist and also be a text.
            if (index >= segment.constants.size() || segment.constants[index].type != Constant::Text)
                return false;
            break;
        }
        case OP_BINARY:
            if (!ValidOperator((uint8_t)p[0]))
                return false;
            break;
        case OP_CALL: {
            // Only functions of the Plain and FieldName forms may appear as calls, and the
            // argument count must lie in the function's own range.
            const FunctionInfo* info = FindFunctionNumber(ReadWord(p));
            uint8_t argc = (uint8_t)p[2];
            if (!info || (info->form != Form::Plain && info->form != Form::FieldName) || argc < info->minArgs ||
                argc > info->maxArgs)
                return false;
            break;
        }
        case OP_JUMP_FALSE:
        case OP_JUMP:
            // Forward only: every evaluation runs each instruction at most once.
            for (size_t i = 0; i < operands; i += 2) {
                size_t target = ReadWord(p + i);
                // For an OP_JUMP at 0 in code of 3 bytes, target 0 is refused here; target 1
                // passes here but falls inside the operand and fails the check after the walk;
                // target 3, the end, is accepted.
                if (target <= at || target > code.size())
                    return false;
                targets.insert(target);
            }
            break;
        }
        at += 1 + operands;
    }
    // Jumping to the very end is allowed, so the end counts as a start.
    starts.insert(code.size());
    for (size_t target : targets)
        if (!starts.count(target))
            return false;
    return true;
}

}  // namespace

/* ---- CodeBuilder ---- */

uint16_t CodeBuilder::AddConstant(Constant constant)
{
    // The count is stored in 16 bits, so a segment holds at most 65535 constants and the highest
    // index is 65534.
    if (segment->constants.size() >= 0xFFFF)
        TooLong();
    segment->constants.push_back(std::move(constant));
    return (uint16_t)(segment->constants.size() - 1);
}

uint16_t CodeBuilder::TextConstant(std::string_view text)
{
    // Names repeat often; each distinct text is kept once.
    for (size_t i = segment->constants.size(); i-- > 0 && segment->constants.size() - i <= 64;)
        if (segment->constants[i].type == Constant::Text && segment->constants[i].text == text)
            return (uint16_t)i;
    // A new Constant is a Text by default, so the type needs no setting.
    Constant c;
    c.text.assign(text);
    return AddConstant(std::move(c));
}

uint16_t CodeBuilder::NumberConstant(double number)
{
    Constant c;
    c.type = Constant::Number;
    c.number = number;
    return AddConstant(std::move(c));
}

uint16_t CodeBuilder::TimeConstant(const TIMEDATE& time)
{
    Constant c;
    c.type = Constant::Time;
    c.time = time;
    return AddConstant(std::move(c));
}

void CodeBuilder::Word(uint16_t value)
{
    Out(&segment->code).Word(value);
}

void CodeBuilder::Emit(Opcode op)
{
    // Tested before the opcode only. Operands can still carry the code a few bytes past 65535, and
    // EncodeProgram then refuses the segment.
    if (segment->code.size() >= 0xFFFF)
        TooLong();
    segment->code.push_back((char)op);
}

void CodeBuilder::EmitWord(Opcode op, uint16_t operand)
{
    Emit(op);
    Word(operand);
}

void CodeBuilder::EmitByte(Opcode op, uint8_t operand)
{
    Emit(op);
    segment->code.push_back((char)operand);
}

void CodeBuilder::EmitCall(uint16_t function, uint8_t argc)
{
    Emit(OP_CALL);
    Word(function);
    segment->code.push_back((char)argc);
}

// Returns the offset of the opcode, which Patch needs. Both operands of OP_JUMP_FALSE must be
// patched: a target left at 0 never lies ahead of its jump, so DecodeProgram would refuse the
// code.
size_t CodeBuilder::EmitJump(Opcode op)
{
    size_t at = segment->code.size();
    EmitWord(op, 0);
    if (op == OP_JUMP_FALSE)
        Word(0);
    return at;
}

void CodeBuilder::Patch(size_t jump, int operand)
{
    // The jump will land on whatever is emitted next, so call this just before emitting the
    // instruction to be reached.
    size_t target = segment->code.size();
    if (target > 0xFFFF)
        TooLong();
    std::string patched;
    Out(&patched).Word(target);
    // Operand 0 sits 1 byte after the opcode and operand 1 sits 3 bytes after it. For a jump at
    // 10, operand 1 and a current size of 25, bytes 13 and 14 become 25 and 0.
    segment->code[jump + 1 + 2 * operand] = patched[0];
    segment->code[jump + 2 + 2 * operand] = patched[1];
}

/* ---- Code blocks ---- */

bool EncodeProgram(const Program& program, std::string* code)
{
    // A false return can leave part of a block in code, which the caller must not use.
    code->clear();
    Out out(code);
    // Out::Word would silently cut larger values, so each length and count is tested before it is
    // written.
    if (program.name.size() > 0xFFFF || program.itemNames.size() > 0xFFFF || program.segments.size() > 0xFFFF)
        return false;
    out.Word(CodeSignature);
    out.Byte(CodeVersion);
    out.Byte(program.flags);
    out.Word(0);  // total length, filled in below
    out.Word(program.name.size());
    out.Word(program.itemNames.size());
    out.Word(program.segments.size());
    out.Bytes(program.name);
    for (const std::string& name : program.itemNames) {
        if (name.size() > 0xFFFF)
            return false;
        out.Word(name.size());
        out.Bytes(name);
    }
    for (const Segment& segment : program.segments) {
        if (segment.text.size() > 0xFFFF || segment.constants.size() > 0xFFFF || segment.code.size() > 0xFFFF)
            return false;
        out.Word(segment.text.size());
        out.Word(segment.constants.size());
        out.Word(segment.code.size());
        out.Bytes(segment.text);
        for (const Constant& c : segment.constants) {
            out.Byte(c.type);
            switch (c.type) {
            case Constant::Text:
                if (c.text.size() > 0xFFFF)
                    return false;
                out.Word(c.text.size());
                out.Bytes(c.text);
                break;
            case Constant::Number:
                out.Stored(ODS_NUMBER, c.number);
                break;
            case Constant::Time:
                out.Stored(ODS_TIMEDATE, c.time);
                break;
            }
        }
        out.Bytes(segment.code);
        // Testing after each segment stops a program of many large segments early, before the
        // string grows far beyond the limit.
        if (code->size() > 0xFFFF)
            return false;
    }
    if (code->size() > 0xFFFF)
        return false;
    // The total is known only now. It goes to bytes 4 and 5, after the signature (2 bytes), the
    // version and the flags.
    std::string length;
    Out(&length).Word(code->size());
    (*code)[4] = length[0];
    (*code)[5] = length[1];
    return true;
}

size_t CodeLength(const void* code, size_t available)
{
    if (!code || available < CodeHeaderSize)
        return 0;
    const char* p = static_cast<const char*>(code);
    if (ReadWord(p) != CodeSignature || (uint8_t)p[2] != CodeVersion)
        return 0;
    // This is what the header claims and may exceed available; callers compare the two before they
    // rely on it.
    size_t length = ReadWord(p + 4);
    return length >= CodeHeaderSize ? length : 0;
}

// Fills the program as it reads, so after a false return it may be half filled and has to be
// dropped.
bool DecodeProgram(const void* code, size_t available, Program* program)
{
    *program = Program();
    size_t length = CodeLength(code, available);
    if (length == 0 || length > available)
        return false;
    // The reader ends at the header's length, not at available, so bytes after the code in a
    // larger block are ignored.
    In in(static_cast<const char*>(code), length);
    uint16_t signature, total, nameLength, nameCount, segmentCount;
    uint8_t version;
    // The signature, version and total were already checked by CodeLength; they are read again
    // only to move past them.
    if (!in.Word(&signature) || !in.Byte(&version) || !in.Byte(&program->flags) || !in.Word(&total) ||
        !in.Word(&nameLength) || !in.Word(&nameCount) || !in.Word(&segmentCount) ||
        !in.Bytes(nameLength, &program->name))
        return false;
    for (uint16_t i = 0; i < nameCount; ++i) {
        uint16_t n;
        std::string name;
        if (!in.Word(&n) || !in.Bytes(n, &name))
            return false;
        program->itemNames.push_back(std::move(name));
    }
    for (uint16_t s = 0; s < segmentCount; ++s) {
        Segment segment;
        uint16_t textLength, constantCount, codeLength;
        if (!in.Word(&textLength) || !in.Word(&constantCount) || !in.Word(&codeLength) ||
            !in.Bytes(textLength, &segment.text))
            return false;
        // The count comes from 16 bits, so damaged code can ask for at most 65535 constants here.
        segment.constants.resize(constantCount);
        for (Constant& c : segment.constants) {
            uint8_t type;
            if (!in.Byte(&type))
                return false;
            // Stored before it is known to be valid; the default case below refuses the unknown
            // types.
            c.type = (Constant::Type)type;
            switch (type) {
            case Constant::Text: {
                uint16_t n;
                if (!in.Word(&n) || !in.Bytes(n, &c.text))
                    return false;
                break;
            }
            case Constant::Number:
                if (!in.Stored(ODS_NUMBER, &c.number))
                    return false;
                break;
            case Constant::Time:
                if (!in.Stored(ODS_TIMEDATE, &c.time))
                    return false;
                break;
            default:
                return false;
            }
        }
        // The instructions are checked last because their operands are tested against the
        // constants, which must be complete by then.
        if (!in.Bytes(codeLength, &segment.code) || !CheckInstructions(segment))
            return false;
        program->segments.push_back(std::move(segment));
    }
    // Bytes left over within the stated length mean that the counts and the length disagree, so
    // the code is refused.
    return in.AtEnd();
}

// Counts the instructions that write a field, not the writes of a run: two FIELD statements in
// opposite branches count 2. The program must have passed DecodeProgram, so that the steps stay on
// instruction starts.
size_t FieldWrites(const Program& program)
{
    // Looked up once for the process; if the function is not found, only OP_STORE_FIELD is
    // counted.
    static const FunctionInfo* const setField = FindFunction("@SetField");
    size_t writes = 0;
    for (const Segment& segment : program.segments) {
        const std::string& code = segment.code;
        for (size_t at = 0; at < code.size(); at += 1 + OperandBytes((uint8_t)code[at])) {
            uint8_t op = (uint8_t)code[at];
            if (op == OP_STORE_FIELD)
                ++writes;
            else if (op == OP_CALL && at + 3 <= code.size() && setField &&
                     ReadWord(code.data() + at + 1) == setField->number)
                ++writes;
        }
    }
    return writes;
}

// True when an ENVIRONMENT store, or a call that ChangesOutside reports, appears anywhere in any
// segment, whether or not a run would reach it. Field writes do not count by themselves.
bool WritesOutside(const Program& program)
{
    for (const Segment& segment : program.segments) {
        const std::string& code = segment.code;
        for (size_t at = 0; at < code.size(); at += 1 + OperandBytes((uint8_t)code[at])) {
            uint8_t op = (uint8_t)code[at];
            if (op == OP_STORE_ENV)
                return true;
            if (op == OP_CALL && at + 3 <= code.size()) {
                const FunctionInfo* info = FindFunctionNumber(ReadWord(code.data() + at + 1));
                if (info && ChangesOutside(*info))
                    return true;
            }
        }
    }
    return false;
}

}  // namespace ipellum::formula
