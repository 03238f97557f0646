/*
 * formula_parse.cpp: the formula language's grammar, parsed by recursive descent straight into stack
 * code. From loosest to tightest binding: statements separated by ";" (SELECT, FIELD, DEFAULT,
 * ENVIRONMENT, REM, name := ...); & and |; !; comparisons; + and -; * and /; unary - and +; list
 * concatenation ":"; subscripts [n]; then constants, names, @functions, ( ) and [time or keyword].
 */
#include <algorithm>

#include "formula_code.h"
#include "formula_compile.h"
#include "formula_functions.h"
#include "formula_value.h"

namespace ipellum::formula {

namespace {

// Every syntax error leaves the parser through this throw, and CompileText turns it into the
// caller's CompileError. Being noreturn, it also ends the branches of Primary that have no break.
[[noreturn]] void Fail(STATUS status, size_t offset, size_t length)
{
    throw CompileFailure{status, offset, length};
}

// An ASCII letter, then letters, digits or "_": "OU1" passes, while "12:30" fails at its first
// character. A single bare word in brackets is therefore taken as a keyword and never tried as a
// time.
bool IsKeywordText(std::string_view content)
{
    if (content.empty())
        return false;
    for (size_t i = 0; i < content.size(); ++i) {
        unsigned char c = (unsigned char)content[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '_')))
            return false;
    }
    return true;
}

// The result points into the argument's bytes, so the argument must outlive it. Text of blanks
// alone gives an empty view.
std::string_view Trimmed(std::string_view s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

class Parser {
public:
    Parser(std::string_view text, Program* program, Segment* segment)
        : text(text), lexer(text), out(segment), program(program)
    {
    }

    // Leading, doubled and trailing ";" are skipped. "a := 1;; a + 1" becomes push 1, store a,
    // result, then load a, push 1, add, result.
    void Formula()
    {
        Advance();
        for (;;) {
            if (token.type == TokenType::Semicolon) {
                Advance();
                continue;
            }
            if (token.type == TokenType::End)
                return;
            if (Statement(true))
                out.Emit(OP_RESULT);
            if (token.type == TokenType::End)
                return;
            if (token.type != TokenType::Semicolon)
                Fail(ERR_FORMULA_UNEXPECTED, token.offset, token.length);
        }
    }

private:
    /* RAII count of nesting, so that no text can exhaust the parser's stack. */
    struct Nest {
        explicit Nest(Parser& p) : p(p)
        {
            // When this throws, the destructor does not run and depth stays raised; that has no
            // effect, as the failure ends the whole parse.
            if (++p.depth > MaxNesting)
                Fail(ERR_FORMULA_TOO_DEEP, p.token.offset, std::max<size_t>(p.token.length, 1));
        }
        ~Nest() { --p.depth; }
        Parser& p;
    };

    void Advance()
    {
        // Must be taken before token is replaced: Call uses it to end the span of an
        // argument-count error at the closing parenthesis.
        previousEnd = token.offset + token.length;
        token = lexer.Next();
    }

    // open is the offset of the opening bracket. If the text runs out, the error spans from there
    // to the end; a wrong token before the end is blamed itself.
    void Expect(TokenType type, STATUS status, size_t open)
    {
        if (token.type != type) {
            if (token.type == TokenType::End)
                Fail(status, open, text.size() - open);
            Fail(ERR_FORMULA_UNEXPECTED, token.offset, token.length);
        }
        Advance();
    }

    /* A statement; true when it left a value on the stack (REM leaves none). */
    bool Statement(bool topLevel)
    {
        Nest nest(*this);
        if (token.type == TokenType::Keyword) {
            // A copy, because Advance overwrites token while the error position and the choice of
            // opcode below still need the keyword.
            Token keyword = token;
            switch (keyword.keyword) {
            case Keyword::Select:
                Advance();
                Expression();
                out.Emit(OP_SELECT);
                program->flags |= ProgramSelects;
                return true;
            case Keyword::Field:
            case Keyword::Default:
            case Keyword::Environment: {
                Advance();
                if (token.type != TokenType::Name)
                    Fail(ERR_FORMULA_ASSIGNMENT, token.offset, token.length);
                std::string name = token.text;
                Advance();
                if (token.type != TokenType::Assign)
                    Fail(ERR_FORMULA_KEYWORD, keyword.offset, keyword.length);
                Advance();
                // The right side is an expression, not a statement, so assignments do not chain:
                // in FIELD a := b := 1 the expression ends after b and the second ":=" is reported
                // as unexpected.
                Expression();
                Opcode op = keyword.keyword == Keyword::Field     ? OP_STORE_FIELD
                            : keyword.keyword == Keyword::Default ? OP_STORE_DEFAULT
                                                                  : OP_STORE_ENV;
                if (op == OP_STORE_FIELD)
                    program->flags |= ProgramWritesNote;
                out.EmitWord(op, out.TextConstant(name));
                return true;
            }
            case Keyword::Rem:
                // Call counts one value for each argument and REM leaves none, so REM is accepted
                // only as a top-level statement.
                if (!topLevel)
                    Fail(ERR_FORMULA_KEYWORD, keyword.offset, keyword.length);
                Advance();
                if (token.type != TokenType::Text)
                    Fail(ERR_FORMULA_OPERAND_EXPECTED, token.offset, token.length);
                Advance();
                return false;
            case Keyword::None:
                break;
            }
        }
        if (token.type == TokenType::Name) {
            // Only the token after the name tells an assignment from a use of the variable. The
            // look ahead runs on a copy of the lexer, so without ":=" Expression still starts at
            // the name.
            Lexer ahead = lexer;
            Token after = ahead.Next();
            if (after.type == TokenType::Assign) {
                std::string name = token.text;
                Advance();
                Advance();
                Expression();
                out.EmitWord(OP_STORE_VAR, out.TextConstant(name));
                return true;
            }
        }
        Expression();
        return true;
    }

    // "&" and "|" share one level and group from the left: a | b & c is (a | b) & c. No jump is
    // emitted, so the right side's code runs even when the left side already decides the result.
    void Expression()
    {
        Nest nest(*this);
        NotExpression();
        while (token.type == TokenType::Operator && (token.op == OperatorAnd || token.op == OperatorOr)) {
            uint8_t op = token.op;
            Advance();
            NotExpression();
            out.EmitByte(OP_BINARY, op);
        }
    }

    // "!" covers a whole comparison: !a = b means !(a = b). It cannot open the right side of one,
    // so a = !b fails with an operand expected. "!!a" recurses here without passing through
    // Expression, hence the nesting count of its own.
    void NotExpression()
    {
        Nest nest(*this);
        if (token.type == TokenType::Not) {
            Advance();
            NotExpression();
            out.Emit(OP_NOT);
            return;
        }
        Comparison();
    }

    static bool IsComparison(uint8_t op)
    {
        // The Permuted flag is masked off for the test only; the emitted operator keeps it. The
        // range test needs the comparison operators to hold consecutive codes.
        uint8_t base = op & ~Permuted;
        return base >= OperatorEqual && base <= OperatorGreaterEqual;
    }

    void Comparison()
    {
        Additive();
        while (token.type == TokenType::Operator && IsComparison(token.op)) {
            uint8_t op = token.op;
            Advance();
            Additive();
            out.EmitByte(OP_BINARY, op);
        }
    }

    // Looping instead of recursing on the right side groups from the left: 10 - 4 - 3 pushes 10
    // and 4, subtracts, pushes 3 and subtracts again, giving 3.
    void Additive()
    {
        Multiplicative();
        for (;;) {
            uint8_t base = token.op & ~Permuted;
            if (token.type != TokenType::Operator || (base != OperatorAdd && base != OperatorSubtract))
                return;
            uint8_t op = token.op;
            Advance();
            Multiplicative();
            out.EmitByte(OP_BINARY, op);
        }
    }

    void Multiplicative()
    {
        Unary();
        for (;;) {
            uint8_t base = token.op & ~Permuted;
            if (token.type != TokenType::Operator || (base != OperatorMultiply && base != OperatorDivide))
                return;
            uint8_t op = token.op;
            Advance();
            Unary();
            out.EmitByte(OP_BINARY, op);
        }
    }

    /* Unary minus and plus bind looser than ":" (so -1:2 negates both entries). */
    void Unary()
    {
        Nest nest(*this);
        if (token.type == TokenType::Operator && (token.op == OperatorSubtract || token.op == OperatorAdd)) {
            Opcode op = token.op == OperatorSubtract ? OP_NEGATE : OP_PLUS;
            Advance();
            Unary();
            out.Emit(op);
            return;
        }
        Concatenation();
    }

    // A sign before the first entry was already taken by Unary. So -1:2 is push 1, push 2,
    // concatenate, negate, while 1:-2 negates the 2 before concatenating.
    void Concatenation()
    {
        Postfix();
        while (token.type == TokenType::Operator && token.op == OperatorConcatenate) {
            Advance();
            SignedPostfix();
            out.EmitByte(OP_BINARY, OperatorConcatenate);
        }
    }

    /* An entry after ":" may carry its own sign: 1:-2. */
    void SignedPostfix()
    {
        Nest nest(*this);
        if (token.type == TokenType::Operator && (token.op == OperatorSubtract || token.op == OperatorAdd)) {
            Opcode op = token.op == OperatorSubtract ? OP_NEGATE : OP_PLUS;
            Advance();
            SignedPostfix();
            out.Emit(op);
            return;
        }
        Postfix();
    }

    // After an operand "[" is a subscript; at the start of one, Primary reads it as a bracket
    // constant. Subscripts bind tighter than ":", so a:b[2] indexes b alone, and x[1][2] indexes
    // the result of x[1].
    void Postfix()
    {
        Primary();
        while (token.type == TokenType::LeftBracket) {
            size_t open = token.offset;
            Advance();
            Expression();
            Expect(TokenType::RightBracket, ERR_FORMULA_PARENTHESIS, open);
            out.Emit(OP_SUBSCRIPT);
        }
    }

    void Primary()
    {
        Nest nest(*this);
        switch (token.type) {
        case TokenType::Number:
            out.EmitWord(OP_PUSH, out.NumberConstant(token.number));
            Advance();
            return;
        case TokenType::Text:
            out.EmitWord(OP_PUSH, out.TextConstant(token.text));
            Advance();
            return;
        case TokenType::Name:
            out.EmitWord(OP_LOAD, out.TextConstant(token.text));
            Advance();
            return;
        case TokenType::Function:
            Call();
            return;
        case TokenType::LeftParen: {
            size_t open = token.offset;
            Advance();
            // Parentheses emit no code; they only change the order in which operands are parsed.
            // As an expression is expected, an assignment inside them is refused.
            Expression();
            Expect(TokenType::RightParen, ERR_FORMULA_PARENTHESIS, open);
            return;
        }
        case TokenType::LeftBracket:
            BracketConstant();
            return;
        case TokenType::Keyword:
            Fail(ERR_FORMULA_KEYWORD, token.offset, token.length);
        default:
            Fail(ERR_FORMULA_OPERAND_EXPECTED, token.offset, token.length);
        }
    }

    /* [CN], [InLocalTime]: a keyword, kept as its text; anything else is a time constant. */
    void BracketConstant()
    {
        size_t open = token.offset;
        // The content is read as raw text, since a date need not split into formula tokens.
        // Position must be asked after this call, when the lexer stands behind the constant. inner
        // below points into content.
        std::string content = lexer.BracketContent(open);
        size_t length = lexer.Position() - open;
        std::string_view inner = Trimmed(content);
        if (IsKeywordText(inner)) {
            out.EmitWord(OP_PUSH, out.TextConstant(inner));
        } else {
            // The length is passed on as a WORD, so anything longer would be cut short by the
            // cast.
            if (inner.empty() || inner.size() > 0xFFFF)
                Fail(ERR_FORMULA_BAD_TIME, open, length);
            const char* p = inner.data();
            TIMEDATE stamp;
            // p comes back behind the part that was read as a time; anything but blanks left after
            // it makes the constant invalid.
            if (PcTextToTime(nullptr, nullptr, &p, (WORD)inner.size(), &stamp) != NOERROR ||
                !Trimmed(std::string_view(p, (size_t)(inner.data() + inner.size() - p))).empty())
                Fail(ERR_FORMULA_BAD_TIME, open, length);
            out.EmitWord(OP_PUSH, out.TimeConstant(stamp));
        }
        // token covered only the "[" so far; Advance computes previousEnd from its length.
        token.length = length;
        Advance();
    }

    // @If(c; a; b) is laid out as: c, jump-if-false to L, a, jump to end, L: b, end. Targets are
    // unknown when a jump is emitted, so each is patched later. @If, @Do and @Return become plain
    // instructions; the other forms emit a call with the argument count.
    void Call()
    {
        Token name = token;
        const FunctionInfo* info =
            name.text.empty() ? FindFunctionNumber(name.functionNumber) : FindFunction(name.text);
        if (!info)
            Fail(ERR_FORMULA_UNKNOWN_FUNCTION, name.offset, name.length);
        Advance();
        size_t argc = 0;
        std::vector<size_t> toEnd;       // @If: jumps from each branch to the end
        std::vector<size_t> conditions;  // @If: their error exits lead to the end too
        size_t pendingCondition = SIZE_MAX;
        if (token.type == TokenType::LeftParen) {
            size_t open = token.offset;
            Advance();
            if (token.type == TokenType::RightParen) {
                Advance();
            } else {
                for (;;) {
                    if (argc == MaxArguments)
                        Fail(ERR_FORMULA_ARGUMENT_COUNT, name.offset, token.offset + token.length - name.offset);
                    // The name itself is pushed, not the value of the field, so a and "a" compile
                    // alike here. An expression such as a + b is refused at the "+".
                    if (info->form == Form::FieldName) {
                        if (token.type != TokenType::Name && token.type != TokenType::Text)
                            Fail(ERR_FORMULA_FIELD_NAME, token.offset, token.length);
                        out.EmitWord(OP_PUSH, out.TextConstant(token.text));
                        Advance();
                    } else {
                        // Arguments may be assignments as well as expressions. After a trailing
                        // ";" this meets the ")" and fails with an operand expected.
                        Statement(false);
                    }
                    ++argc;
                    bool more = token.type == TokenType::Semicolon;
                    if (info->form == Form::If) {
                        // Odd arguments are conditions, except the last one, which is the else
                        // value and needs no jump.
                        if (argc % 2 == 1 && more) {
                            pendingCondition = out.EmitJump(OP_JUMP_FALSE);
                            conditions.push_back(pendingCondition);
                        } else if (argc % 2 == 0) {
                            // The jump to the end must come before the patch: the false exit then
                            // lands behind it, at the next condition or the else value. The other
                            // way round, a false condition would skip to the end with no value.
                            toEnd.push_back(out.EmitJump(OP_JUMP));
                            out.Patch(pendingCondition);
                        }
                    } else if (info->form == Form::Do && more) {
                        // Each value but the last is dropped, so @Do leaves the value of its last
                        // argument.
                        out.Emit(OP_POP);
                    }
                    if (more) {
                        Advance();
                        continue;
                    }
                    Expect(TokenType::RightParen, ERR_FORMULA_PARENTHESIS, open);
                    break;
                }
            }
        }
        // An even count for @If means that the else value is missing. Code already emitted does
        // not matter, as CompileText drops the segment on failure.
        if (argc < info->minArgs || argc > info->maxArgs || (info->form == Form::If && argc % 2 == 0))
            Fail(ERR_FORMULA_ARGUMENT_COUNT, name.offset, previousEnd - name.offset);
        switch (info->form) {
        case Form::If:
            for (size_t jump : toEnd)
                out.Patch(jump);
            // Slot 1 of a condition's jump is its error exit: a condition that gives an error
            // skips all branches.
            for (size_t jump : conditions)
                out.Patch(jump, 1);
            break;
        case Form::Do:
            break;
        case Form::Return:
            out.Emit(OP_RETURN);
            break;
        case Form::Plain:
        case Form::FieldName:
            out.EmitCall(info->number, (uint8_t)argc);
            break;
        }
        if (info->name == std::string_view("@SetField") || info->name == std::string_view("@DeleteDocument"))
            program->flags |= ProgramWritesNote;
    }

    std::string_view text;
    // Stands just behind token, so the parser is one token ahead of the code it has emitted.
    Lexer lexer;
    Token token;
    CodeBuilder out;
    Program* program;
    size_t depth = 0;
    size_t previousEnd = 0;  // end of the last token consumed
};

void Position(std::string_view text, size_t offset, CompileError* error)
{
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\0') {
            ++line;
            column = 1;
        } else if (text[i] != '\r') {
            ++column;
        }
    }
    error->line = (WORD)std::min<size_t>(line, 0xFFFF);
    error->column = (WORD)std::min<size_t>(column, 0xFFFF);
}

}  // namespace

// The segment is built locally and moved into the program only on success. On failure the program
// is reset, because flags may have been set before the error. Text of length zero is an error, but
// ";" alone compiles to a program without a result.
bool CompileText(std::string_view text, std::string_view name, Program* program, CompileError* error)
{
    *program = Program();
    *error = CompileError();
    Segment segment;
    segment.text.assign(text);
    try {
        if (text.empty())
            Fail(ERR_FORMULA_EMPTY, 0, 0);
        Parser parser(text, program, &segment);
        parser.Formula();
    } catch (const CompileFailure& failure) {
        *program = Program();
        error->status = failure.status;
        // Offset and length are clamped in this order so that the reported span lies inside the
        // text.
        error->offset = std::min(failure.offset, text.size());
        error->length = std::min(failure.length, text.size() - error->offset);
        if (failure.status == ERR_FORMULA_TOO_LONG) {
            error->offset = 0;
            error->length = text.size();
        }
        Position(text, error->offset, error);
        return false;
    }
    program->name.assign(name);
    if (!name.empty())
        program->itemNames.emplace_back(name);
    program->segments.push_back(std::move(segment));
    return true;
}

}  // namespace ipellum::formula
