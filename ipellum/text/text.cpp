/*
 * text.cpp: text in the platform character set (UTF-8): conversion to and from the native set,
 * case mapping and accent removal, character stepping and classes, searches, word boundaries and
 * collation, all with ICU.
 */
#include <langinfo.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unicode/ubrk.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include "invariants.h"
#include "pctext.h"
#include "settings.h"

namespace ipellum {
namespace {

/* ---- Characters ---------------------------------------------------------------------------- */

/*
 * The length of the character at s, given `avail` readable bytes (at least 1), and its code point
 * in *cp (-1 for an ill-formed sequence, which spans its longest valid beginning, at least one byte,
 * as the Unicode recommendation for replacing ill-formed UTF-8 has it).
 */
size_t CharLength(const unsigned char* s, size_t avail, int32_t* cp = nullptr)
{
    // Every caller asks with at least the lead byte in reach.
    ENGINE_ASSERT(avail >= 1);
    unsigned char lead = s[0];
    if (lead < 0x80) {
        if (cp)
            *cp = lead;
        return 1;
    }
    size_t need;
    int32_t value;
    unsigned char low = 0x80, high = 0xBF; /* the allowed range of the second byte */
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        if (cp)
            *cp = -1;
        return 1;
    }
    size_t length = 1;
    for (; length < need && length < avail; ++length) {
        unsigned char trail = s[length];
        bool ok = length == 1 ? trail >= low && trail <= high : trail >= 0x80 && trail <= 0xBF;
        if (!ok)
            break;
        value = (value << 6) | (trail & 0x3F);
    }
    ENGINE_ASSERT(length <= need && length <= avail);
    if (cp)
        *cp = length == need ? value : -1;
    return length;
}

const unsigned char* Bytes(const char* p)
{
    return reinterpret_cast<const unsigned char*>(p);
}

/* The code point at p (-1 when p is null or the sequence is ill-formed). */
int32_t CodePointAt(const char* p)
{
    if (!p)
        return -1;
    int32_t cp;
    CharLength(Bytes(p), 4, &cp);
    return cp;
}

WORD Answer(bool inClass)
{
    return inClass ? 0 : 1;
}

/* Whether the character at p is in the class the character-property test names. */
WORD InClass(const char* p, UBool (*test)(UChar32))
{
    int32_t c = CodePointAt(p);
    return Answer(c >= 0 && test(c));
}

/* ---- The native character set ------------------------------------------------------------ */

/* Bumped at each platform stop, so that the next start reads "NativeCharset" again. */
std::atomic<unsigned> NativeGeneration{1};

void ForgetNativeCharset()
{
    ++NativeGeneration;
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

/* The process locale's character set; an ASCII locale (the C locale) counts as UTF-8, its superset. */
std::string LocaleCharset()
{
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || !*codeset)
        return "UTF-8";
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(codeset, &error));
    const char* name = U_SUCCESS(error) && converter ? ucnv_getName(converter.get(), &error) : nullptr;
    if (U_SUCCESS(error) && name && std::strcmp(name, "US-ASCII") == 0)
        return "UTF-8";
    return codeset;
}

/* A thread's converter for the native set (converters are not shared between threads). */
struct NativeConverter {
    unsigned generation = 0;
    bool settled = false; /* the name came from a started platform and holds until it stops */
    std::string name;
    bool utf8 = true;
    bool asciiCompatible = true; /* bytes below 0x80 are the same characters in both sets */
    std::unique_ptr<UConverter, ConverterCloser> converter;

    void Open(const std::string& wanted)
    {
        if (wanted == name && (utf8 || converter))
            return;
        name = wanted;
        converter.reset();
        utf8 = ucnv_compareNames(wanted.c_str(), "UTF-8") == 0;
        asciiCompatible = true;
        if (utf8)
            return;
        UErrorCode error = U_ZERO_ERROR;
        converter.reset(ucnv_open(wanted.c_str(), &error));
        if (U_FAILURE(error) || !converter) {
            /* An unknown name: keep text unchanged rather than lose it. */
            converter.reset();
            utf8 = true;
            return;
        }
        error = U_ZERO_ERROR;
        ucnv_setSubstChars(converter.get(), "?", 1, &error);
        char ascii[128];
        UChar wide[129];
        for (int i = 0; i < 128; ++i)
            ascii[i] = (char)i;
        error = U_ZERO_ERROR;
        int32_t n = ucnv_toUChars(converter.get(), wide, 129, ascii, 128, &error);
        asciiCompatible = U_SUCCESS(error) && n == 128;
        for (int i = 0; asciiCompatible && i < 128; ++i)
            asciiCompatible = wide[i] == (UChar)i;
    }
};

/*
 * What a thread's converter tells about text it passes through unchanged, copied from it each time
 * it is settled again. Plain data, so that the test made for every text read out costs one look
 * at the thread's storage rather than the guarded one of the converter itself.
 */
struct NativeShortcut {
    unsigned generation;
    bool settled;
    bool utf8;
    bool asciiCompatible;
};
thread_local NativeShortcut Shortcut{0, false, true, true};

NativeConverter& Native()
{
    thread_local NativeConverter native;
    unsigned generation = NativeGeneration.load();
    if (native.settled && native.generation == generation)
        return native;
    std::string wanted;
    bool started = PlatformStarted();
    if (!(started && SettingText("NativeCharset", wanted) && !wanted.empty()))
        wanted = LocaleCharset();
    if (started)
        AtPlatformTerm(ForgetNativeCharset);
    native.Open(wanted);
    native.settled = started;
    native.generation = generation;
    Shortcut = NativeShortcut{generation, started, native.utf8, native.asciiCompatible};
    return native;
}

/* Eight bytes at a time: nearly all text is ASCII, and every text read out is tested. */
bool AllAscii(const char* s, size_t n)
{
    constexpr uint64_t high = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, s + i, sizeof word);
        if (word & high)
            return false;
    }
    for (; i < n; ++i)
        if ((unsigned char)s[i] >= 0x80)
            return false;
    return true;
}

/* Whether n bytes of text are the same in the native set and the platform's: the converter is
 * settled again first when the platform started or stopped since, as every conversion does. */
bool PassesUnchanged(const char* s, size_t n)
{
    NativeShortcut shortcut = Shortcut;
    if (!(shortcut.settled && shortcut.generation == NativeGeneration.load())) {
        Native();
        shortcut = Shortcut;
    }
    return shortcut.utf8 || (shortcut.asciiCompatible && AllAscii(s, n));
}

/* Copies as much of a finished output as fits; a cut output fills dst exactly. */
WORD Deliver(const char* out, size_t length, char* dst, WORD dstsize)
{
    size_t n = length < dstsize ? length : dstsize;
    ENGINE_ASSERT(n <= dstsize && (!n || (dst && out)));
    if (n)
        std::memcpy(dst, out, n);
    return (WORD)n;
}

WORD Deliver(const std::string& out, char* dst, WORD dstsize)
{
    return Deliver(out.data(), out.size(), dst, dstsize);
}

/* UTF-8 (ill-formed sequences as U+FFFD) to UTF-16. */
std::u16string ToUtf16(const char* s, size_t n)
{
    std::u16string wide(n + 1, u'\0');
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(wide.data()), (int32_t)wide.size(), &length, s, (int32_t)n, 0xFFFD,
                         nullptr, &error);
    // A UTF-8 byte never gives more than one UTF-16 unit, so the buffer always holds the text.
    ENGINE_ASSERT(U_FAILURE(error) || (size_t)length < wide.size());
    wide.resize(U_SUCCESS(error) ? (size_t)length : 0);
    return wide;
}

std::string ToUtf8(const std::u16string& wide)
{
    std::string out(wide.size() * 3 + 1, '\0');
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8WithSub(out.data(), (int32_t)out.size(), &length, reinterpret_cast<const UChar*>(wide.data()),
                       (int32_t)wide.size(), 0xFFFD, nullptr, &error);
    // A UTF-16 unit never gives more than three UTF-8 bytes.
    ENGINE_ASSERT(U_FAILURE(error) || (size_t)length < out.size());
    out.resize(U_SUCCESS(error) ? (size_t)length : 0);
    return out;
}

WORD NativeToPlatform(const char* src, WORD n, char* dst, WORD dstsize)
{
    if (PassesUnchanged(src, n))
        return Deliver(src, n, dst, dstsize);
    NativeConverter& native = Native();
    std::u16string wide((size_t)n * 2 + 2, u'\0');
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = ucnv_toUChars(native.converter.get(), reinterpret_cast<UChar*>(wide.data()), (int32_t)wide.size(),
                                   src, n, &error);
    if (U_FAILURE(error))
        return 0;
    ENGINE_ASSERT(length >= 0 && (size_t)length <= wide.size());
    wide.resize((size_t)length);
    return Deliver(ToUtf8(wide), dst, dstsize);
}

WORD PlatformToNative(const char* src, WORD n, char* dst, WORD dstsize)
{
    if (PassesUnchanged(src, n))
        return Deliver(src, n, dst, dstsize);
    NativeConverter& native = Native();
    std::u16string wide = ToUtf16(src, n);
    std::string out(wide.size() * 4 + 8, '\0');
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = ucnv_fromUChars(native.converter.get(), out.data(), (int32_t)out.size(),
                                     reinterpret_cast<const UChar*>(wide.data()), (int32_t)wide.size(), &error);
    if (U_FAILURE(error))
        return 0;
    ENGINE_ASSERT(length >= 0 && (size_t)length <= out.size());
    out.resize((size_t)length);
    return Deliver(out, dst, dstsize);
}

/* ---- Case and accents -------------------------------------------------------------------- */

struct CaseMapCloser {
    void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

WORD ChangeCase(bool upper, const char* src, WORD n, char* dst, WORD dstsize)
{
    thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map;
    if (!map) {
        UErrorCode error = U_ZERO_ERROR;
        map.reset(ucasemap_open("", 0, &error));
        if (U_FAILURE(error))
            return 0;
    }
    /* Full case mapping grows a text at most three times (two bytes become six at worst). */
    std::string out((size_t)n * 3 + 16, '\0');
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = upper ? ucasemap_utf8ToUpper(map.get(), out.data(), (int32_t)out.size(), src, n, &error)
                           : ucasemap_utf8ToLower(map.get(), out.data(), (int32_t)out.size(), src, n, &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        out.assign((size_t)length, '\0');
        error = U_ZERO_ERROR;
        length = upper ? ucasemap_utf8ToUpper(map.get(), out.data(), (int32_t)out.size(), src, n, &error)
                       : ucasemap_utf8ToLower(map.get(), out.data(), (int32_t)out.size(), src, n, &error);
    }
    if (U_FAILURE(error) && error != U_STRING_NOT_TERMINATED_WARNING)
        return 0;
    ENGINE_ASSERT(length >= 0 && (size_t)length <= out.size());
    return Deliver(out.data(), (size_t)length, dst, dstsize);
}

std::u16string Normalize(const UNormalizer2* form, const std::u16string& text)
{
    std::u16string out(text.size() * 4 + 4, u'\0');
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = unorm2_normalize(form, reinterpret_cast<const UChar*>(text.data()), (int32_t)text.size(),
                                      reinterpret_cast<UChar*>(out.data()), (int32_t)out.size(), &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        out.assign((size_t)length, u'\0');
        error = U_ZERO_ERROR;
        length = unorm2_normalize(form, reinterpret_cast<const UChar*>(text.data()), (int32_t)text.size(),
                                  reinterpret_cast<UChar*>(out.data()), (int32_t)out.size(), &error);
    }
    out.resize(U_SUCCESS(error) || error == U_STRING_NOT_TERMINATED_WARNING ? (size_t)length : 0);
    return out;
}

/* Accents are the non-spacing marks of the canonical decomposition; the rest is composed again. */
WORD RemoveAccents(const char* src, WORD n, char* dst, WORD dstsize)
{
    if (AllAscii(src, n))
        return Deliver(src, n, dst, dstsize);
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&error);
    const UNormalizer2* nfc = unorm2_getNFCInstance(&error);
    if (U_FAILURE(error))
        return 0;
    std::u16string decomposed = Normalize(nfd, ToUtf16(src, n));
    std::u16string kept;
    kept.reserve(decomposed.size());
    for (size_t i = 0; i < decomposed.size();) {
        UChar32 c;
        U16_NEXT(decomposed.data(), i, decomposed.size(), c);
        if (u_charType(c) == U_NON_SPACING_MARK)
            continue;
        if (U_IS_BMP(c)) {
            kept.push_back((char16_t)c);
        } else {
            kept.push_back((char16_t)U16_LEAD(c));
            kept.push_back((char16_t)U16_TRAIL(c));
        }
    }
    return Deliver(ToUtf8(Normalize(nfc, kept)), dst, dstsize);
}

/* ---- Word boundaries --------------------------------------------------------------------- */

struct BreakCloser {
    void operator()(UBreakIterator* b) const { ubrk_close(b); }
};

/* A word segment of text, by byte offsets. */
struct Segment {
    size_t start;
    size_t end;
};

/* The word segments (letters, digits, ideographs; not blanks or punctuation) of n bytes of UTF-8. */
std::vector<Segment> Words(const char* text, size_t n)
{
    std::vector<Segment> words;
    thread_local std::unique_ptr<UBreakIterator, BreakCloser> iterator;
    UErrorCode error = U_ZERO_ERROR;
    if (!iterator) {
        iterator.reset(ubrk_open(UBRK_WORD, "", nullptr, 0, &error));
        if (U_FAILURE(error)) {
            iterator.reset();
            return words;
        }
    }
    UText* ut = utext_openUTF8(nullptr, text, (int64_t)n, &error);
    if (U_FAILURE(error))
        return words;
    ubrk_setUText(iterator.get(), ut, &error);
    if (U_SUCCESS(error)) {
        int32_t start = ubrk_first(iterator.get());
        for (int32_t end = ubrk_next(iterator.get()); end != UBRK_DONE; start = end, end = ubrk_next(iterator.get()))
            if (ubrk_getRuleStatus(iterator.get()) >= UBRK_WORD_NONE_LIMIT)
                words.push_back({(size_t)start, (size_t)end});
    }
    /* Detach the text before it is closed. */
    UErrorCode ignored = U_ZERO_ERROR;
    ubrk_setText(iterator.get(), u"", 0, &ignored);
    utext_close(ut);
    return words;
}

BOOL WordForward(const char** pp, WORD limit, bool toEnd)
{
    if (!pp || !*pp)
        return FALSE;
    const char* p = *pp;
    size_t n = strnlen(p, limit);
    for (const Segment& word : Words(p, n)) {
        size_t target = toEnd ? word.end : word.start;
        if (target > 0) {
            *pp = p + target;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL WordBackward(const char** pp, const char* start, bool toEnd)
{
    if (!pp || !*pp || !start || *pp <= start)
        return FALSE;
    size_t at = (size_t)(*pp - start);
    std::vector<Segment> words = Words(start, at + std::strlen(*pp));
    for (auto word = words.rbegin(); word != words.rend(); ++word) {
        size_t target = toEnd ? word->end : word->start;
        if (target < at) {
            *pp = start + target;
            return TRUE;
        }
    }
    return FALSE;
}

/* ---- Collation --------------------------------------------------------------------------- */

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};

UCollator* CollatorFor(WORD options)
{
    thread_local std::unique_ptr<UCollator, CollatorCloser> collators[4];
    std::unique_ptr<UCollator, CollatorCloser>& slot = collators[options & 3];
    if (!slot) {
        UErrorCode error = U_ZERO_ERROR;
        slot.reset(ucol_open("", &error));
        if (U_FAILURE(error)) {
            slot.reset();
            return nullptr;
        }
        bool caseless = !(options & COMPARE_CASE_SENSITIVE);
        bool accentless = !(options & COMPARE_ACCENT_SENSITIVE);
        /* Primary strength ignores accents and case; the case level brings case back. */
        UColAttributeValue strength = accentless ? UCOL_PRIMARY : caseless ? UCOL_SECONDARY : UCOL_TERTIARY;
        ucol_setStrength(slot.get(), strength);
        if (accentless && !caseless)
            ucol_setAttribute(slot.get(), UCOL_CASE_LEVEL, UCOL_ON, &error);
    }
    return slot.get();
}

int Sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

}  // namespace
}  // namespace ipellum

using namespace ipellum;

extern "C" {

WORD PcTextTranslate(WORD mode, const char* src, WORD srclength, char* dst, WORD dstsize)
{
    if (!src || !dst || srclength == 0 || dstsize == 0)
        return 0;
    switch (mode) {
    case TRANSLATE_NATIVE_TO_PLATFORM:
        return NativeToPlatform(src, srclength, dst, dstsize);
    case TRANSLATE_PLATFORM_TO_NATIVE:
        return PlatformToNative(src, srclength, dst, dstsize);
    case TRANSLATE_UPPER:
        return ChangeCase(true, src, srclength, dst, dstsize);
    case TRANSLATE_LOWER:
        return ChangeCase(false, src, srclength, dst, dstsize);
    case TRANSLATE_REMOVE_ACCENTS:
        return RemoveAccents(src, srclength, dst, dstsize);
    default:
        return 0;
    }
}

BOOL PcTextReadsNatively(const char* text, WORD length)
{
    return text && length != 0 && PassesUnchanged(text, length) ? TRUE : FALSE;
}

WORD PcCharSetCurrent(void)
{
    return CHARSET_UTF8;
}

STATUS PcTextCharCount(const char* text, WORD bytelimit, WORD* retcount, WORD)
{
    if (!text || !retcount)
        return ERR_TEXT_ARGUMENT;
    const unsigned char* s = Bytes(text);
    size_t at = 0;
    WORD count = 0;
    while (at < bytelimit && s[at] != 0) {
        at += s[at] < 0x80 ? 1 : CharLength(s + at, bytelimit - at);
        ++count;
    }
    *retcount = count;
    return NOERROR;
}

STATUS PcTextCharBytes(const char* text, WORD chars, WORD* retbytes, WORD)
{
    if (!text || !retbytes)
        return ERR_TEXT_ARGUMENT;
    const unsigned char* s = Bytes(text);
    size_t at = 0;
    for (WORD i = 0; i < chars && s[at] != 0; ++i) {
        size_t length = CharLength(s + at, 4);
        if (at + length > 0xFFFF)
            break;
        at += length;
    }
    *retbytes = (WORD)at;
    return NOERROR;
}

WORD PcCharNext(const char** pp, WORD limit, WORD)
{
    if (!pp || !*pp || limit == 0 || **pp == 0)
        return 0;
    WORD length = (WORD)CharLength(Bytes(*pp), limit);
    *pp += length;
    return length;
}

STATUS PcCharDecode(const char** pp, WORD size, char* buf, WORD)
{
    if (!pp || !*pp || !buf)
        return ERR_TEXT_ARGUMENT;
    size_t length = CharLength(Bytes(*pp), 4);
    if (length > size)
        return ERR_TEXT_CHAR_TOO_LONG;
    std::memcpy(buf, *pp, length);
    *pp += length;
    return NOERROR;
}

WORD PcCharIsAlpha(const char* p, WORD) { return InClass(p, u_isalpha); }

WORD PcCharIsAlnum(const char* p, WORD) { return InClass(p, u_isalnum); }

/* The arithmetic characters: the mathematical symbols (+ < = > | ~ ± × ÷ …) and - * / % ^. */
WORD PcCharIsArith(const char* p, WORD)
{
    int32_t c = CodePointAt(p);
    bool operatorByte = c > 0 && c < 0x80 && std::strchr("-*/%^", (int)c) != nullptr;
    return Answer(c >= 0 && (operatorByte || u_charType(c) == U_MATH_SYMBOL));
}

WORD PcCharIsCntrl(const char* p, WORD) { return InClass(p, u_iscntrl); }

WORD PcCharIsDigit(const char* p, WORD) { return InClass(p, u_isdigit); }

WORD PcCharIsLower(const char* p, WORD) { return InClass(p, u_islower); }

/* Punctuation and symbols, as the C library's ispunct has it for ASCII. */
WORD PcCharIsPunct(const char* p, WORD)
{
    int32_t c = CodePointAt(p);
    return Answer(c >= 0 && (U_GET_GC_MASK(c) & (U_GC_P_MASK | U_GC_S_MASK)) != 0);
}

WORD PcCharIsSpace(const char* p, WORD) { return InClass(p, u_isUWhiteSpace); }

WORD PcCharIsUpper(const char* p, WORD) { return InClass(p, u_isupper); }

STATUS PcTextFindAnyChar(const char** pp, WORD bytes, const char* set, WORD flags, WORD)
{
    if (!pp || !*pp || !set)
        return ERR_TEXT_ARGUMENT;
    /* One table for the single bytes of the set, a list for its longer characters. */
    bool single[256] = {};
    std::vector<std::string> longer;
    size_t setLength = (flags & 1) ? std::strlen(set) : (*set ? CharLength(Bytes(set), 4) : 0);
    for (size_t at = 0; at < setLength;) {
        size_t length = CharLength(Bytes(set) + at, setLength - at);
        if (length == 1)
            single[Bytes(set)[at]] = true;
        else
            longer.emplace_back(set + at, length);
        at += length;
    }
    const unsigned char* s = Bytes(*pp);
    for (size_t at = 0; at < bytes && s[at] != 0;) {
        if (s[at] < 0x80 && !single[s[at]]) {
            ++at;
            continue;
        }
        size_t length = CharLength(s + at, bytes - at);
        bool found = length == 1 ? single[s[at]] : false;
        for (size_t i = 0; !found && i < longer.size(); ++i)
            found = longer[i].size() == length && std::memcmp(longer[i].data(), s + at, length) == 0;
        if (found) {
            *pp += at;
            return NOERROR;
        }
        at += length;
    }
    return ERR_TEXT_NOT_FOUND;
}

STATUS PcTextFindString(const char** pp, WORD bytes, const char* text, WORD textlength, WORD)
{
    if (!pp || !*pp || (!text && textlength))
        return ERR_TEXT_ARGUMENT;
    if (textlength == 0)
        return NOERROR;
    const char* p = *pp;
    size_t n = strnlen(p, bytes);
    /* Candidates from memmem. A byte that is no continuation byte always starts a character; only a
     * text that starts with one needs the character walk (which only moves forward). */
    bool walk = (Bytes(text)[0] & 0xC0) == 0x80;
    size_t boundary = 0;
    for (size_t from = 0; from + textlength <= n;) {
        const void* hit = memmem(p + from, n - from, text, textlength);
        if (!hit)
            break;
        size_t at = (size_t)(static_cast<const char*>(hit) - p);
        if (!walk) {
            *pp = p + at;
            return NOERROR;
        }
        while (boundary < at)
            boundary += CharLength(Bytes(p) + boundary, n - boundary);
        if (boundary == at) {
            *pp = p + at;
            return NOERROR;
        }
        from = at + 1;
    }
    return ERR_TEXT_NOT_FOUND;
}

BOOL PcWordNextStart(const char** pp, WORD limit, WORD)
{
    return WordForward(pp, limit, false);
}

BOOL PcWordNextEnd(const char** pp, WORD limit, WORD)
{
    return WordForward(pp, limit, true);
}

BOOL PcWordPrevStart(const char** pp, const char* start, WORD)
{
    return WordBackward(pp, start, false);
}

BOOL PcWordPrevEnd(const char** pp, const char* start, WORD)
{
    return WordBackward(pp, start, true);
}

int PcTextCompare(const char* text1, WORD length1, const char* text2, WORD length2, WORD options)
{
    if (!text1)
        length1 = 0;
    if (!text2)
        length2 = 0;
    const char* a = text1 ? text1 : "";
    const char* b = text2 ? text2 : "";
    UCollator* collator = CollatorFor(options);
    if (collator) {
        UErrorCode error = U_ZERO_ERROR;
        UCollationResult order = ucol_strcollUTF8(collator, a, length1, b, length2, &error);
        if (U_SUCCESS(error) && (order != UCOL_EQUAL || (options & COMPARE_EXACT) != COMPARE_EXACT))
            return order == UCOL_LESS ? -1 : order == UCOL_GREATER ? 1 : 0;
    }
    /* Fully sensitive ties (and a collator that failed) are broken by the bytes. */
    int order = std::memcmp(a, b, length1 < length2 ? length1 : length2);
    if (order != 0)
        return Sign(order);
    return length1 < length2 ? -1 : length1 > length2 ? 1 : 0;
}

}  // extern "C"
