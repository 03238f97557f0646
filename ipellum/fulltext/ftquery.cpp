/*
 * ftquery.cpp: the full-text query language (words, phrases, AND OR NOT and & | !, wildcards,
 * FIELD name CONTAINS, parentheses) parsed into a tree and written out as an FTS5 expression, and
 * the word splitter the index shares with it. It runs no search; its rule: both see the same words,
 * and no caller text reaches FTS5 but as a quoted term of the expression.
 */
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstring>
#include <memory>

#include "fulltext.h"
#include "pcft.h"

namespace ipellum {

namespace {

/* Private-use characters are no word characters here, though FTS5 takes them into its words: the
 * index separates the texts of its items with one (ItemBoundary), which no query word can hold. */
bool IsWordChar(UChar32 c)
{
    // Combining marks count as word characters, so an accent stored as its own code point does not
    // cut its word in two.
    switch (u_charType(c)) {
    case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER: case U_MODIFIER_LETTER:
    case U_OTHER_LETTER: case U_DECIMAL_DIGIT_NUMBER: case U_LETTER_NUMBER: case U_OTHER_NUMBER:
    case U_NON_SPACING_MARK: case U_COMBINING_SPACING_MARK:
        return true;
    default:
        return false;
    }
}

/* Calls visit(start, end, isword) for each code point; an ill-formed sequence is no word char. */
template <class Visit>
void EachChar(std::string_view text, Visit visit)
{
    const uint8_t* bytes = (const uint8_t*)text.data();
    int32_t length = (int32_t)text.size(), i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        visit(start, i, c, c >= 0 && IsWordChar(c));
    }
}

}  // namespace

// Gives the runs of word characters as they stand, neither folded nor cleared of stop words:
// "Re-use, 2nd" gives Re, use and 2nd. begin is the byte offset of the word being read, or -1
// between words.
std::vector<std::string> SplitWords(std::string_view text)
{
    std::vector<std::string> words;
    int32_t begin = -1;
    EachChar(text, [&](int32_t start, int32_t, UChar32, bool word) {
        if (word && begin < 0)
            begin = start;
        else if (!word && begin >= 0) {
            words.emplace_back(text.substr(begin, start - begin));
            begin = -1;
        }
    });
    // A word that reaches the end of the text meets no separator, so it is taken here.
    if (begin >= 0)
        words.emplace_back(text.substr(begin));
    return words;
}

// Copies the text and then overwrites, in place, each non-ASCII character that is no word
// character with as many spaces as it has bytes, so FTS5 splits where SplitWords would. The result
// tells whether a word was seen; IndexDocument uses it to decide whether the next text needs an
// item boundary before it.
bool AppendIndexText(std::string_view text, std::string& out)
{
    size_t at = out.size();
    out.append(text);
    // Taken after the append, which may move the string's buffer.
    uint8_t* bytes = (uint8_t*)out.data() + at;
    int32_t length = (int32_t)text.size(), i = 0;
    bool words = false;
    while (i < length) {
        uint8_t b = bytes[i];
        if (b < 0x80) {
            // Setting bit 0x20 turns A to Z into a to z and brings no other ASCII byte into that
            // range: '@' becomes 0x60, just below 'a', and '[' becomes 0x7B, just above 'z'.
            words |= (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
            ++i;
            continue;
        }
        int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && IsWordChar(c))
            words = true;
        else
            std::memset(bytes + start, ' ', i - start);
    }
    return words;
}

// The form in which words are compared outside FTS5 (stop words, field names, wildcard patterns):
// case folded, then decomposed so that accents become marks of their own, which the loop drops.
// "Élan" becomes "elan". * and ? pass through unchanged, which WordLeaf needs.
std::string FoldWord(std::string_view word)
{
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(error);
    icu::UnicodeString folded = icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), (int32_t)word.size()));
    folded.foldCase();
    if (U_SUCCESS(error))
        folded = nfd->normalize(folded, error);
    icu::UnicodeString plain;
    for (int32_t i = 0; i < folded.length(); i = folded.moveIndex32(i, 1)) {
        UChar32 c = folded.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            plain.append(c);
    }
    std::string out;
    plain.toUTF8String(out);
    return out;
}

// Turns an item name into a prefix made of letters and digits alone, so that tag and word stay one
// index word whatever the name holds: "$To" gives f24746fx. Names that differ only in case or
// accents share a tag. The closing x is no hex digit, so the tag of "a" (f61x) never begins the
// tag of "ab" (f6162x).
std::string FieldTag(std::string_view name)
{
    static const char hex[] = "0123456789abcdef";
    std::string folded = FoldWord(name), tag = "f";
    for (unsigned char c : folded) {
        tag += hex[c >> 4];
        tag += hex[c & 15];
    }
    return tag + "x";
}

namespace {

// Phrase, Prefix and Any are leaves with words; And and Or own both sides; Not owns only left.
// All, None and Neutral carry nothing and are folded away by the Make functions, so in a finished
// tree they can stand only at the root.
struct Node {
    enum Kind { Phrase, Prefix, Any, And, Or, Not, All, None, Neutral } kind;
    std::string field;               // empty: any item
    std::vector<std::string> words;  // Phrase: its words; Prefix: the prefix; Any: index words
    std::unique_ptr<Node> left, right;
};
using NodePtr = std::unique_ptr<Node>;

NodePtr Leaf(Node::Kind kind, std::string field = {}, std::vector<std::string> words = {})
{
    return NodePtr(new Node{kind, std::move(field), std::move(words), nullptr, nullptr});
}

NodePtr Pair(Node::Kind kind, NodePtr left, NodePtr right)
{
    NodePtr node = Leaf(kind);
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
}

/* Stop words leave the query (Neutral); a wildcard that matches nothing is None; NOT None is All. */
NodePtr MakeAnd(NodePtr a, NodePtr b)
{
    if (a->kind == Node::Neutral || a->kind == Node::All)
        return b;
    if (b->kind == Node::Neutral || b->kind == Node::All)
        return a;
    if (a->kind == Node::None)
        return a;
    if (b->kind == Node::None)
        return b;
    return Pair(Node::And, std::move(a), std::move(b));
}

NodePtr MakeOr(NodePtr a, NodePtr b)
{
    // Neutral and None add nothing to an OR, and All absorbs the other side.
    if (a->kind == Node::Neutral || a->kind == Node::None || b->kind == Node::All)
        return b;
    if (b->kind == Node::Neutral || b->kind == Node::None || a->kind == Node::All)
        return a;
    return Pair(Node::Or, std::move(a), std::move(b));
}

NodePtr MakeNot(NodePtr a)
{
    // A negated stop word stays Neutral; were it to become All or None, a word the index does not
    // hold would decide the result.
    if (a->kind == Node::Neutral)
        return a;
    if (a->kind == Node::None)
        return Leaf(Node::All);
    if (a->kind == Node::All)
        return Leaf(Node::None);
    return Pair(Node::Not, std::move(a), nullptr);
}

struct Token {
    enum Kind { End, Open, Close, And, Or, Not, Field, Contains, Word, Phrase } kind = End;
    std::string text;
};

bool SameKeyword(std::string_view text, const char* keyword)
{
    // Clearing bit 0x20 makes the match ignore ASCII case; the final test refuses a mere
    // beginning, so "ANDY" and "AN" are ordinary words.
    size_t i = 0;
    for (; i < text.size() && keyword[i]; ++i)
        if ((text[i] & ~0x20) != keyword[i])
            return false;
    return i == text.size() && !keyword[i];
}

// Recursive descent with one token of lookahead. NOT binds tightest, then AND (also implied
// between neighbouring terms), then OR: a b OR NOT c reads as (a AND b) OR (NOT c). An object
// parses one query, and the query text, stop words and expand callback must outlive it.
class Parser {
public:
    Parser(std::string_view query, const std::set<std::string>& stopwords, const FtExpand& expand)
        : query(query), stopwords(stopwords), expand(expand)
    {
    }

    STATUS Parse(NodePtr& tree)
    {
        Next();
        tree = ParseOr();
        // A token left over, such as an unmatched closing parenthesis, makes the whole query an
        // error.
        if (!failure && token.kind != Token::End)
            failure = ERR_FT_QUERY;
        return failure;
    }

private:
    void Next()
    {
        while (at < query.size() && (query[at] == ' ' || query[at] == '\t' || query[at] == '\r' || query[at] == '\n'))
            ++at;
        token = Token{};
        if (at >= query.size())
            return;
        char c = query[at];
        if (c == '(' || c == ')' || c == '&' || c == '|' || c == '!') {
            ++at;
            token.kind = c == '(' ? Token::Open : c == ')' ? Token::Close : c == '&' ? Token::And
                       : c == '|' ? Token::Or : Token::Not;
            return;
        }
        // Quoted text is never tested for keywords, so "and" in quotes is searched as a word.
        if (c == '"') {
            size_t close = query.find('"', at + 1);
            if (close == std::string_view::npos) {
                failure = ERR_FT_QUERY;
                at = query.size();
                token.kind = Token::End;
                return;
            }
            token.kind = Token::Phrase;
            token.text = query.substr(at + 1, close - at - 1);
            at = close + 1;
            return;
        }
        // The cases above took every stop character, so at least one byte is read here. Operators
        // need no spaces around them: AT&T becomes AT, &, T.
        size_t start = at;
        while (at < query.size() && std::string_view(" \t\r\n()&|!\"").find(query[at]) == std::string_view::npos)
            ++at;
        token.text = query.substr(start, at - start);
        token.kind = SameKeyword(token.text, "AND")        ? Token::And
                     : SameKeyword(token.text, "OR")       ? Token::Or
                     : SameKeyword(token.text, "NOT")      ? Token::Not
                     : SameKeyword(token.text, "FIELD")    ? Token::Field
                     : SameKeyword(token.text, "CONTAINS") ? Token::Contains
                                                           : Token::Word;
    }

    NodePtr Fail()
    {
        // An earlier status, such as one from expand, is kept over the general syntax error.
        if (!failure)
            failure = ERR_FT_QUERY;
        return Leaf(Node::None);
    }

    bool StartsUnary() const
    {
        return token.kind == Token::Open || token.kind == Token::Not || token.kind == Token::Field ||
               token.kind == Token::Word || token.kind == Token::Phrase;
    }

    NodePtr ParseOr()
    {
        NodePtr node = ParseAnd();
        while (!failure && token.kind == Token::Or) {
            Next();
            node = MakeOr(std::move(node), ParseAnd());
        }
        return node;
    }

    NodePtr ParseAnd()
    {
        NodePtr node = ParseUnary();
        // A term that follows without an operator is joined as if AND stood between them.
        while (!failure && (token.kind == Token::And || StartsUnary())) {
            if (token.kind == Token::And)
                Next();
            node = MakeAnd(std::move(node), ParseUnary());
        }
        return node;
    }

    NodePtr ParseUnary()
    {
        if (failure)
            return Leaf(Node::None);
        // Each NOT, FIELD and parenthesis on the way down adds a level, and so does the term
        // itself: 99 parentheses around a word pass, 100 fail. Neighbouring terms add none, as the
        // level is given back on return.
        if (++depth > kMaxDepth)
            return Fail();
        NodePtr node;
        if (token.kind == Token::Not) {
            Next();
            node = MakeNot(ParseUnary());
        } else {
            node = ParsePrimary();
        }
        --depth;
        return node;
    }

    NodePtr ParsePrimary()
    {
        switch (token.kind) {
        case Token::Open: {
            Next();
            NodePtr node = ParseOr();
            if (token.kind != Token::Close)
                return Fail();
            Next();
            return node;
        }
        case Token::Field: {
            Next();
            if (token.kind != Token::Word && token.kind != Token::Phrase)
                return Fail();
            std::string name = token.text;
            if (name.empty() || name.size() > 255)
                return Fail();
            Next();
            if (token.kind != Token::Contains)
                return Fail();
            Next();
            // The name holds for one unary expression: in FIELD To CONTAINS a b only a is tied to
            // To, while (a b) in parentheses ties both. An inner FIELD replaces the outer name
            // until it ends.
            std::string outer = field;
            field = name;
            NodePtr node = ParseUnary();
            field = outer;
            return node;
        }
        case Token::Word: {
            // The leaf is built before Next, which overwrites the token whose text it reads.
            NodePtr node = WordLeaf(token.text);
            Next();
            return node;
        }
        case Token::Phrase: {
            NodePtr node = PhraseLeaf(SplitWords(token.text));
            Next();
            return node;
        }
        default:
            return Fail();
        }
    }

    NodePtr PhraseLeaf(std::vector<std::string> words)
    {
        // A phrase counts as one term however many words it has, and stop words count too. Text
        // without any word character is an error, not an empty match.
        if (words.empty() || ++terms > kMaxTerms)
            return Fail();
        // An index with stop words leaves them out of its text, so the words around them are
        // neighbours there: with "of" and "the" dropped, "state of the art" is searched as "state
        // art".
        std::vector<std::string> kept;
        for (std::string& word : words)
            if (!stopwords.count(FoldWord(word)))
                kept.push_back(std::move(word));
        if (kept.empty())
            return Leaf(Node::Neutral);
        return Leaf(Node::Phrase, field, std::move(kept));
    }

    NodePtr WordLeaf(const std::string& text)
    {
        if (text.find_first_of("*?") == std::string::npos)
            return PhraseLeaf(SplitWords(text));
        // A wildcard term is one word: letters and digits, * and ?.
        bool letters = false, others = false;
        EachChar(text, [&](int32_t, int32_t, UChar32 c, bool word) {
            letters |= word;
            others |= !word && c != '*' && c != '?';
        });
        if (!letters || others || ++terms > kMaxTerms)
            return Fail();
        size_t first = text.find_first_of("*?");
        // A single * at the end is left to FTS5's own prefix search, which needs no expansion and
        // so meets no expansion limit.
        if (first == text.size() - 1 && text[first] == '*')
            return Leaf(Node::Prefix, field, {text.substr(0, first)});
        std::string tag = field.empty() ? std::string() : FieldTag(field);
        // The pattern is compared with stored index words directly, without FTS5's tokenizer, so
        // it is folded here. Prefix is the fixed part before the first wildcard and narrows the
        // range read: co?p* in field To gives pattern f746fxco?p* and prefix f746fxco.
        std::string pattern = tag + FoldWord(text);
        std::string prefix = tag + FoldWord(text.substr(0, first));
        std::vector<std::string> words;
        if (STATUS status = expand(field.empty() ? "body" : "fields", pattern, prefix, words)) {
            failure = status;
            return Leaf(Node::None);
        }
        // Search's callback also returns no words while the field table is still to be made;
        // Search then ignores this result and asks for the table.
        if (words.empty())
            return Leaf(Node::None);
        return Leaf(Node::Any, field, std::move(words));
    }

    static constexpr int kMaxDepth = 100;
    static constexpr int kMaxTerms = 256;
    std::string_view query;
    const std::set<std::string>& stopwords;
    const FtExpand& expand;
    size_t at = 0;
    Token token;
    std::string field;
    int depth = 0;
    int terms = 0;
    STATUS failure = 0;
};

std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string Marker()
{
    return "fields : " + Quote(AllDocumentsMarker());
}

/* The operands of a chain of one operator (a AND b AND c), so that it is written without nesting. */
void Operands(const Node& node, Node::Kind kind, std::vector<const Node*>& operands)
{
    // Called only for And and Or nodes, whose sides are both set. ((a AND b) AND c) yields a, b, c
    // in that order.
    for (const Node* side : {node.left.get(), node.right.get()}) {
        if (side->kind == kind)
            Operands(*side, kind, operands);
        else
            operands.push_back(side);
    }
}

std::string Write(const Node& node)
{
    std::string column = node.field.empty() ? "body : " : "fields : ";
    std::string tag = node.field.empty() ? std::string() : FieldTag(node.field);
    switch (node.kind) {
    case Node::Phrase: {
        std::string words;
        // Each word carries the tag, so the phrase matches only in that field: hello world in To
        // becomes "f746fxhello f746fxworld".
        for (const std::string& word : node.words)
            words += (words.empty() ? "" : " ") + tag + word;
        return column + Quote(words);
    }
    case Node::Prefix:
        return column + Quote(tag + node.words[0]) + " *";
    case Node::Any: {
        std::string out;
        for (const std::string& word : node.words)  // index words: the tag is in them already
            out += (out.empty() ? "(" : " OR ") + column + Quote(word);
        return out + ")";
    }
    case Node::And: {
        // FTS5's NOT is binary ("a NOT b"): the positive operands first, then each negated one.
        std::vector<const Node*> operands;
        Operands(node, Node::And, operands);
        std::string positive, negative;
        for (const Node* operand : operands) {
            if (operand->kind == Node::Not)
                negative += " NOT (" + Write(*operand->left) + ")";
            else
                positive += (positive.empty() ? "(" : " AND (") + Write(*operand) + ")";
        }
        // With a, NOT b and c the result is ((a) AND (c)) NOT (b). When every operand is negated,
        // the marker that each row holds serves as the left side.
        return (positive.empty() ? "(" + Marker() + ")" : "(" + positive + ")") + negative;
    }
    case Node::Or: {
        std::vector<const Node*> operands;
        Operands(node, Node::Or, operands);
        std::string out;
        for (const Node* operand : operands)
            out += (out.empty() ? "(" : " OR (") + Write(*operand) + ")";
        return out;
    }
    case Node::Not:
        return "(" + Marker() + ") NOT (" + Write(*node.left) + ")";
    case Node::All:
        return Marker();
    default:
        return std::string();
    }
}

}  // namespace

STATUS TranslateFtQuery(std::string_view query, const std::set<std::string>& stopwords, const FtExpand& expand,
                        std::string& match)
{
    match.clear();
    NodePtr tree;
    Parser parser(query, stopwords, expand);
    if (STATUS status = parser.Parse(tree))
        return status;
    // An empty match with NOERROR means that nothing can be found, as for a query of stop words
    // alone; Search reports it as ERR_FT_NOT_FOUND.
    if (tree->kind != Node::None && tree->kind != Node::Neutral)
        match = Write(*tree);
    return NOERROR;
}

}  // namespace ipellum
