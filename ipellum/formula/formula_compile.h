/*
 * formula_compile.h: the compiler from formula text to a program: the lexer's tokens, the failures
 * it and the parser raise, and the error a failed compile reports.
 */
#ifndef IPELLUM_FORMULA_COMPILE_H
#define IPELLUM_FORMULA_COMPILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formula_code.h"
#include "pcformula.h"

namespace ipellum::formula {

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

}  // namespace ipellum::formula

#endif
