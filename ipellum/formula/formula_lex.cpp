/*
 * formula_lex.cpp: the formula language's tokens: numbers, quoted and braced texts, names, @functions
 * (also in the stored-design form "@@N@@" and keywords as "@@SELECT@@"), keywords and operators. It
 * knows no grammar; its rule: a token never reads past the formula's length, and a text left open
 * is a compile failure at its offset.
 */
#include <charconv>
#include <cstring>

#include "formula_code.h"
#include "formula_compile.h"

namespace ipellum::formula {

namespace {

// Turns formula text into tokens, one per call of Next, which skips blanks, picks a branch by the
// byte at `at` and leaves `at` just past what it took. Quoted texts and numbers go to helpers that
// are handed the token's start; names, @functions and operators are read in Next itself. A token
// carries its offset and length in the formula besides its text, number, operator or keyword.
// BracketContent works outside the tokens: it reads raw text from `at`, so it must be called while
// `at` stands right behind the opening bracket. Bad input leaves through Fail, which throws.
bool IsNameStart(unsigned char c)
{
    // Bytes from 0x80 up count as letters, so a multi-byte character stays whole in a name without
    // being decoded. The parameter must be unsigned: a negative char would fail this test.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$' || c >= 0x80;
}

bool IsNameChar(unsigned char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Folds only `a`, and only ASCII letters, so `b` has to be given in upper case.
bool SameWord(std::string_view a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = (unsigned char)a[i];
        if (c >= 'a' && c <= 'z')
            c = (unsigned char)(c - 'a' + 'A');
        if (c != (unsigned char)b[i])
            return false;
    }
    return true;
}

// The whole word must match: "select" is a keyword, "selected" stays a name.
Keyword KeywordOf(std::string_view word)
{
    if (SameWord(word, "SELECT"))
        return Keyword::Select;
    if (SameWord(word, "FIELD"))
        return Keyword::Field;
    if (SameWord(word, "DEFAULT"))
        return Keyword::Default;
    if (SameWord(word, "ENVIRONMENT"))
        return Keyword::Environment;
    if (SameWord(word, "REM"))
        return Keyword::Rem;
    return Keyword::None;
}

// Being noreturn lets Quoted and Next end on a call of it without returning a token.
[[noreturn]] void Fail(STATUS status, size_t offset, size_t length)
{
    throw CompileFailure{status, offset, length};
}

}  // namespace

void Lexer::SkipSpace()
{
    while (at < text.size()) {
        unsigned char c = (unsigned char)text[at];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == 0)
            ++at;  // zero bytes are the platform's line breaks
        else
            break;
    }
}

// Expects `at` behind the opening mark and `start` on it, so the length covers both marks: "ab" in
// quotes has length 4, while its text has 2 bytes.
Token Lexer::Quoted(char close, size_t start)
{
    Token token;
    token.type = TokenType::Text;
    token.offset = start;
    // Quoted texts take backslash escapes (\" and \\); braced texts are taken as written.
    while (at < text.size()) {
        char c = text[at++];
        // Tested before the escape below, which takes the byte after a backslash itself; an
        // escaped quote therefore never ends the text.
        if (c == close) {
            token.length = at - start;
            return token;
        }
        // The backslash is dropped and the next byte taken literally, so \n gives the letter n,
        // not a line break.
        if (c == '\\' && close == '"' && at < text.size())
            c = text[at++];
        token.text.push_back(c);
    }
    Fail(ERR_FORMULA_UNTERMINATED_TEXT, start, text.size() - start);
}

// Scans with a local `end` and moves `at` only once the number has been accepted.
Token Lexer::NumberToken(size_t start)
{
    size_t end = start;
    while (end < text.size() && IsDigit((unsigned char)text[end]))
        ++end;
    if (end < text.size() && text[end] == '.') {
        ++end;
        while (end < text.size() && IsDigit((unsigned char)text[end]))
            ++end;
    }
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        // An exponent counts only with a digit in it. For "2e+" `end` stays on the e, which the
        // check below then refuses.
        if (exponent < text.size() && IsDigit((unsigned char)text[exponent])) {
            end = exponent;
            while (end < text.size() && IsDigit((unsigned char)text[end]))
                ++end;
        }
    }
    // Takes in whatever is glued to the number, so that "12ab" fails as one span of 4 bytes
    // instead of splitting into 12 and ab; "1.2.3" fails likewise.
    size_t bad = end;
    while (bad < text.size() && (IsNameChar((unsigned char)text[bad]) || text[bad] == '.'))
        ++bad;
    Token token;
    token.type = TokenType::Number;
    token.offset = start;
    token.length = end - start;
    if (bad != end || (end == start + 1 && text[start] == '.'))
        Fail(ERR_FORMULA_BAD_NUMBER, start, bad - start);
    // from_chars ignores the locale and needs no terminating zero, which a string_view does not
    // promise. A number out of range sets ec and fails too.
    auto parsed = std::from_chars(text.data() + start, text.data() + end, token.number);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + end)
        Fail(ERR_FORMULA_BAD_NUMBER, start, end - start);
    at = end;
    return token;
}

Token Lexer::Next()
{
    SkipSpace();
    Token token;
    token.offset = at;
    // At the end the token goes back with its default type and the end of the text as its offset.
    if (at >= text.size())
        return token;
    size_t start = at;
    unsigned char c = (unsigned char)text[at];
    auto single = [&](TokenType type, size_t length, uint8_t op = 0) {
        token.type = type;
        token.length = length;
        token.op = op;
        at += length;
        return token;
    };
    // Gives a zero byte past the end, so the operator tests below can look ahead without checking
    // bounds.
    auto next = [&](size_t ahead) -> char { return at + ahead < text.size() ? text[at + ahead] : '\0'; };

    if (c == '"')
        return ++at, Quoted('"', start);
    if (c == '{')
        return ++at, Quoted('}', start);
    // ".5" is a number; a point with no digit behind it falls through to the bad character
    // failure.
    if (IsDigit(c) || (c == '.' && IsDigit((unsigned char)next(1))))
        return NumberToken(start);
    if (IsNameStart(c)) {
        while (at < text.size() && IsNameChar((unsigned char)text[at]))
            ++at;
        token.length = at - start;
        // The text keeps the case it was written in, for keywords as well.
        token.text.assign(text.substr(start, token.length));
        token.keyword = KeywordOf(token.text);
        token.type = token.keyword == Keyword::None ? TokenType::Name : TokenType::Keyword;
        return token;
    }
    if (c == '@') {
        if (next(1) == '@') {
            // "@@102@@" is a function by number; "@@SELECT@@" a keyword.
            size_t word = at + 2, end = word;
            while (end < text.size() && IsNameChar((unsigned char)text[end]))
                ++end;
            // Both closing signs must be there, with something between. For "@@102@@" `word` is
            // start + 2, `end` is start + 5, and `at` moves to start + 7.
            if (end == word || end + 1 >= text.size() || text[end] != '@' || text[end + 1] != '@')
                Fail(ERR_FORMULA_BAD_CHARACTER, start, end - start);
            std::string_view inner = text.substr(word, end - word);
            at = end + 2;
            token.length = at - start;
            if (IsDigit((unsigned char)inner[0])) {
                unsigned value = 0;
                auto parsed = std::from_chars(inner.data(), inner.data() + inner.size(), value);
                // Digits must fill the whole word, so "12a" fails, and the limit keeps the cast to
                // 16 bits from changing the number.
                if (parsed.ec != std::errc() || parsed.ptr != inner.data() + inner.size() || value > 0xFFFF)
                    Fail(ERR_FORMULA_UNKNOWN_FUNCTION, start, token.length);
                token.type = TokenType::Function;
                token.functionNumber = (uint16_t)value;
                return token;
            }
            token.keyword = KeywordOf(inner);
            if (token.keyword == Keyword::None)
                Fail(ERR_FORMULA_KEYWORD, start, token.length);
            token.type = TokenType::Keyword;
            return token;
        }
        ++at;
        while (at < text.size() && IsNameChar((unsigned char)text[at]))
            ++at;
        token.length = at - start;
        if (token.length == 1)
            Fail(ERR_FORMULA_BAD_CHARACTER, start, 1);
        token.type = TokenType::Function;
        // The text includes the leading @; whether such a function exists is not checked here.
        token.text.assign(text.substr(start, token.length));
        return token;
    }
    switch (c) {
    case ':':
        return next(1) == '=' ? single(TokenType::Assign, 2) : single(TokenType::Operator, 1, OperatorConcatenate);
    case ';':
        return single(TokenType::Semicolon, 1);
    case '(':
        return single(TokenType::LeftParen, 1);
    case ')':
        return single(TokenType::RightParen, 1);
    case '[':
        return single(TokenType::LeftBracket, 1);
    case ']':
        return single(TokenType::RightBracket, 1);
    case '+':
        return single(TokenType::Operator, 1, OperatorAdd);
    case '-':
        return single(TokenType::Operator, 1, OperatorSubtract);
    case '/':
        return single(TokenType::Operator, 1, OperatorDivide);
    case '&':
        return single(TokenType::Operator, 1, OperatorAnd);
    case '|':
        return single(TokenType::Operator, 1, OperatorOr);
    case '=':
        return single(TokenType::Operator, 1, OperatorEqual);
    case '!':
        return next(1) == '=' ? single(TokenType::Operator, 2, OperatorNotEqual) : single(TokenType::Not, 1);
    case '<':
        if (next(1) == '=')
            return single(TokenType::Operator, 2, OperatorLessEqual);
        if (next(1) == '>')
            return single(TokenType::Operator, 2, OperatorNotEqual);
        return single(TokenType::Operator, 1, OperatorLess);
    case '>':
        return next(1) == '=' ? single(TokenType::Operator, 2, OperatorGreaterEqual)
                              : single(TokenType::Operator, 1, OperatorGreater);
    case '*': {
        // The permuted operators: "*" followed by an operator compares or combines every pair.
        char n1 = next(1), n2 = next(2);
        // The longest operator wins, so "a*-b" holds the permuted subtraction, not a product with
        // a negative.
        switch (n1) {
        case '+': return single(TokenType::Operator, 2, OperatorAdd | Permuted);
        case '-': return single(TokenType::Operator, 2, OperatorSubtract | Permuted);
        case '*': return single(TokenType::Operator, 2, OperatorMultiply | Permuted);
        case '/': return single(TokenType::Operator, 2, OperatorDivide | Permuted);
        case '=': return single(TokenType::Operator, 2, OperatorEqual | Permuted);
        case '!':
            if (n2 == '=')
                return single(TokenType::Operator, 3, OperatorNotEqual | Permuted);
            // Leaves only the inner switch: "*!" without "=" yields a plain multiply, and the "!"
            // is read by the next call.
            break;
        case '<':
            if (n2 == '=')
                return single(TokenType::Operator, 3, OperatorLessEqual | Permuted);
            if (n2 == '>')
                return single(TokenType::Operator, 3, OperatorNotEqual | Permuted);
            return single(TokenType::Operator, 2, OperatorLess | Permuted);
        case '>':
            if (n2 == '=')
                return single(TokenType::Operator, 3, OperatorGreaterEqual | Permuted);
            return single(TokenType::Operator, 2, OperatorGreater | Permuted);
        }
        return single(TokenType::Operator, 1, OperatorMultiply);
    }
    }
    // One whole (possibly multi-byte) character is reported.
    size_t length = 1;
    // Bytes of the form 10xxxxxx continue a UTF-8 character.
    while (start + length < text.size() && ((unsigned char)text[start + length] & 0xC0) == 0x80)
        ++length;
    Fail(ERR_FORMULA_BAD_CHARACTER, start, length);
}

// `open` is the bracket's offset, used only to report a missing "]". The content is returned as
// written, blanks and quotes included, up to the first "]", and `at` moves past it; "[]" gives an
// empty string.
std::string Lexer::BracketContent(size_t open)
{
    size_t close = text.find(']', at);
    if (close == std::string_view::npos)
        Fail(ERR_FORMULA_PARENTHESIS, open, text.size() - open);
    std::string content(text.substr(at, close - at));
    at = close + 1;
    return content;
}

}  // namespace ipellum::formula
