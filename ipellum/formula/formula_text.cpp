/*
 * formula_text.cpp: text helpers of the @functions: characters of UTF-8 text, case mapping, the
 * patterns of @Like and @Matches, and the parts of hierarchical names. They keep no state; their
 * rule: they count characters, never bytes.
 */
#include <algorithm>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "formula_functions.h"
#include "formula_machine.h"
#include "pcenv.h"
#include "pcnet.h"

namespace ipellum::formula {

/* Byte offsets of every character start, then the text's size. */
std::vector<size_t> CharStarts(std::string_view s)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i < s.size(); ++i)
        if (((unsigned char)s[i] & 0xC0) != 0x80 || i == 0)
            starts.push_back(i);
    starts.push_back(s.size());
    return starts;
}

size_t CharCount(std::string_view s)
{
    return CharStarts(s).size() - 1;
}

/* The first n characters' bytes (n clamped to the text). */
size_t BytesOfChars(const std::vector<size_t>& starts, double n)
{
    size_t count = starts.size() - 1;
    if (n <= 0)
        return 0;
    return starts[n >= (double)count ? count : (size_t)n];
}

std::vector<char32_t> CodePoints(std::string_view s)
{
    std::vector<char32_t> out;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), (int32_t)s.size()));
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
        out.push_back((char32_t)u.char32At(i));
    return out;
}

std::string ChangeCase(std::string_view s, Case how)
{
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), (int32_t)s.size()));
    switch (how) {
    case Case::Upper:
        u.toUpper(icu::Locale::getRoot());
        break;
    case Case::Lower:
        u.toLower(icu::Locale::getRoot());
        break;
    case Case::Proper:
        u.toLower(icu::Locale::getRoot());
        u.toTitle(nullptr, icu::Locale::getRoot());
        break;
    }
    std::string out;
    u.toUTF8String(out);
    return out;
}

namespace {

/*
 * A pattern is a sequence of elements, each matching one character (or, repeated, any number of
 * them). Matching runs all positions in step (no backtracking), so its cost is characters times
 * elements, charged to the evaluation.
 */
struct PatternElement {
    bool any = false;        // any character
    bool repeat = false;     // any number of matches, none included
    bool negated = false;    // the set matches characters outside it
    std::vector<std::pair<char32_t, char32_t>> ranges;  // the set (a literal is a one-character set)

    bool Matches(char32_t c) const
    {
        if (any)
            return true;
        bool in = false;
        for (const auto& r : ranges)
            if (c >= r.first && c <= r.second) {
                in = true;
                break;
            }
        return in != negated;
    }
};

bool MatchElements(Machine& m, const std::vector<PatternElement>& pattern, const std::vector<char32_t>& text)
{
    size_t k = pattern.size();
    if (!m.Charge((text.size() + 1) * (k + 1)))
        return false;
    std::vector<char> active(k + 1, 0), next(k + 1, 0);
    auto close = [&](std::vector<char>& states) {
        for (size_t i = 0; i < k; ++i)
            if (states[i] && pattern[i].repeat)
                states[i + 1] = 1;
    };
    active[0] = 1;
    close(active);
    for (char32_t c : text) {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (size_t i = 0; i < k; ++i) {
            if (!active[i] || !pattern[i].Matches(c))
                continue;
            next[pattern[i].repeat ? i : i + 1] = 1;
            any = true;
        }
        if (!any)
            return false;
        close(next);
        active.swap(next);
    }
    return active[k] != 0;
}

PatternElement Literal(char32_t c)
{
    PatternElement e;
    e.ranges.push_back({c, c});
    return e;
}

std::vector<PatternElement> LikePattern(const std::vector<char32_t>& p, char32_t escape)
{
    std::vector<PatternElement> out;
    for (size_t i = 0; i < p.size(); ++i) {
        if (escape && p[i] == escape && i + 1 < p.size()) {
            out.push_back(Literal(p[++i]));
        } else if (p[i] == '%') {
            PatternElement e;
            e.any = e.repeat = true;
            out.push_back(e);
        } else if (p[i] == '_') {
            PatternElement e;
            e.any = true;
            out.push_back(e);
        } else {
            out.push_back(Literal(p[i]));
        }
    }
    return out;
}


}  // namespace

bool LikeMatches(Machine& m, const std::vector<char32_t>& text, const std::vector<char32_t>& pattern,
                 char32_t escape)
{
    return MatchElements(m, LikePattern(pattern, escape), text);
}

/* @Matches: "?" one character, "*" any run, "{abc}" "{a-z}" "{!abc}" sets, "+x" any number of x,
 * "\x" x itself; a pattern may start with "!" (does not match), and patterns join with "|" (either)
 * and "&" (both). */
bool PatternMatches(Machine& m, const std::vector<char32_t>& text, const std::vector<char32_t>& pattern)
{
    // Split at "|" and "&" outside sets and escapes.
    std::vector<std::vector<char32_t>> parts;
    std::vector<char> joins;  // '|' or '&' before each part after the first
    parts.emplace_back();
    bool inSet = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char32_t c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            parts.back().push_back(c);
            parts.back().push_back(pattern[++i]);
            continue;
        }
        if (c == '{')
            inSet = true;
        else if (c == '}')
            inSet = false;
        if (!inSet && (c == '|' || c == '&')) {
            joins.push_back((char)c);
            parts.emplace_back();
            continue;
        }
        parts.back().push_back(c);
    }
    auto one = [&](const std::vector<char32_t>& p) {
        size_t i = 0;
        bool negate = false;
        if (!p.empty() && p[0] == '!') {
            negate = true;
            i = 1;
        }
        std::vector<PatternElement> elements;
        bool repeatNext = false;
        for (; i < p.size(); ++i) {
            PatternElement e;
            char32_t c = p[i];
            if (c == '+') {
                repeatNext = true;
                continue;
            }
            if (c == '\\' && i + 1 < p.size()) {
                e = Literal(p[++i]);
            } else if (c == '?') {
                e.any = true;
            } else if (c == '*') {
                e.any = e.repeat = true;
            } else if (c == '{') {
                size_t j = i + 1;
                if (j < p.size() && p[j] == '!') {
                    e.negated = true;
                    ++j;
                }
                for (; j < p.size() && p[j] != '}'; ++j) {
                    if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != '}') {
                        e.ranges.push_back({std::min(p[j], p[j + 2]), std::max(p[j], p[j + 2])});
                        j += 2;
                    } else {
                        e.ranges.push_back({p[j], p[j]});
                    }
                }
                i = j;
            } else {
                e = Literal(c);
            }
            e.repeat = e.repeat || repeatNext;
            repeatNext = false;
            elements.push_back(std::move(e));
        }
        return MatchElements(m, elements, text) != negate;
    };
    bool result = one(parts[0]);
    for (size_t i = 1; i < parts.size(); ++i)
        result = joins[i - 1] == '|' ? (result || one(parts[i])) : (result && one(parts[i]));
    return result;
}

std::string CanonicalName(const std::string& name)
{
    char buf[MAXUSERNAME + 1];
    WORD length = 0;
    if (PcNameCanonicalize(nullptr, 0, name.c_str(), buf, sizeof buf, &length) != NOERROR)
        return name;
    return std::string(buf, length);
}

std::string AbbreviatedName(const std::string& name)
{
    char buf[MAXUSERNAME + 1];
    WORD length = 0;
    if (PcNameAbbreviate(nullptr, 0, name.c_str(), buf, sizeof buf, &length) != NOERROR)
        return name;
    return std::string(buf, length);
}

/* A part of a hierarchical name: [CN], [O], [C], [OU1] to [OU4], or any label ("G", "S"). */
std::string NamePart(const std::string& name, std::string label)
{
    std::string canonical = CanonicalName(name);
    if (canonical.find('=') == std::string::npos)
        return label == "CN" ? name : std::string();
    int wantedUnit = 0;
    if (label.size() == 3 && label.compare(0, 2, "OU") == 0 && label[2] >= '1' && label[2] <= '4') {
        wantedUnit = label[2] - '0';
        label = "OU";
    }
    int unit = 0;
    size_t start = 0;
    while (start <= canonical.size()) {
        size_t end = canonical.find('/', start);
        if (end == std::string::npos)
            end = canonical.size();
        std::string part = canonical.substr(start, end - start);
        size_t eq = part.find('=');
        if (eq != std::string::npos && UpperName(part.substr(0, eq)) == label) {
            if (label != "OU" || ++unit == std::max(wantedUnit, 1))
                return part.substr(eq + 1);
        }
        start = end + 1;
    }
    return std::string();
}

}  // namespace ipellum::formula
