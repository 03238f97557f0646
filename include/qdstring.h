/*
 * qdstring.h: strings and characters.
 *
 * QDString is the library's text value: platform text (the platform's multi-byte character set) in a
 * reference-counted, copy-on-write body of at most 65534 bytes, whose positions and lengths count
 * characters. QDChar is one character of a string body, or a stand-alone one-character string.
 * QDStringCompare orders characters, strings and platform texts by the platform's collation.
 */
#ifndef QDSTRING_H
#define QDSTRING_H

#include "qdcommon.h"

class QDString;
class QDStringBody;
class QDChar;
class QDText;

/*
 * Platform text: bytes in the platform character set, addressed byte by byte. Its pointer type is not
 * const char*, so that every constructor and assignment has one overload for platform text and one
 * for native text (const char*, the host's character set). The two helpers convert the pointer
 * without touching the bytes.
 */
typedef char8_t QDPLATFORMCHAR;
typedef const QDPLATFORMCHAR* QDPLATFORMTEXT;

inline QDPLATFORMTEXT QDPlatformText(const char* bytes)
{
    return reinterpret_cast<QDPLATFORMTEXT>(bytes);
}
inline const char* QDPlatformBytes(QDPLATFORMTEXT text)
{
    return reinterpret_cast<const char*>(text);
}

/* The longest text a string holds, in bytes of the platform character set. */
#define QDSTRING_MAX_BYTES 0xFFFEu

/* An empty text (a single zero byte): what GetBuf and GetPlatformTextPtr give for an empty string. */
extern "C" QDAPI const char* const QDEMPTYSTRING;

/*
 * The body of a string. Its operations return their status unreported (the handle reports it); the
 * ones that cannot return a status throw, always. Only a body held by a single handle is changed.
 */
class QDAPI QDStringBody : public QDBody {
public:
    QDStringBody();
    /* Native text of length bytes, converted (needs an initialised library). */
    QDStringBody(const char* text, DWORD length);
    /* Platform text of length bytes, copied; zero bytes inside become line feeds. */
    QDStringBody(QDPLATFORMTEXT text, DWORD length);
    /* A private copy of the text of other (caches start empty). */
    QDStringBody(const QDStringBody& other);
    QDStringBody& operator=(const QDStringBody&) = delete;
    ~QDStringBody() override;

    QDRESULT Close() override { return 0; }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSTRINGBODY; }

    /* Stores native text (converted) or platform text (copied) in an empty body. */
    void SetupBody(const char* text, DWORD length);
    void SetupBody(QDPLATFORMTEXT text, DWORD length);

    const char* GetBuf() const;
    DWORD GetBufLength() const;
    DWORD GetLength() const;
    const char* GetPlatformTextPtr() const;
    DWORD GetByteLength() const;
    BOOL IsNull() const;
    /* The byte offset of the character at index (index at most the character count). */
    DWORD GetCharByteOffset(DWORD index) const;

    QD_NODISCARD QDRESULT GetSubString(DWORD pos, DWORD count, QDString* out) const;
    QD_NODISCARD QDRESULT Find(const QDString& text, DWORD start, DWORD* pos) const;
    QD_NODISCARD QDRESULT FindChar(const QDString& set, DWORD start, DWORD* pos) const;
    QD_NODISCARD QDRESULT FindNextWordStart(DWORD pos, DWORD* result) const;
    QD_NODISCARD QDRESULT FindNextWordEnd(DWORD pos, DWORD* result) const;
    QD_NODISCARD QDRESULT FindPreviousWordStart(DWORD pos, DWORD* result) const;
    QD_NODISCARD QDRESULT FindPreviousWordEnd(DWORD pos, DWORD* result) const;

    QD_NODISCARD QDRESULT Append(const QDString& text);
    QD_NODISCARD QDRESULT Insert(DWORD pos, const QDString& text);
    QD_NODISCARD QDRESULT Delete(DWORD pos, DWORD count);
    QD_NODISCARD QDRESULT Replace(DWORD pos, DWORD count, const QDString& text);
    QD_NODISCARD QDRESULT Replace(DWORD pos, const QDString& text);
    /* The replace every other change ends in: count characters from pos become text (zero-terminated). */
    QD_NODISCARD QDRESULT Replace(DWORD pos, DWORD count, QDPLATFORMTEXT text);
    /* Whole-text changes; a result above 65534 bytes leaves the text as it was and gives 0xC0000026. */
    QD_NODISCARD QDRESULT ToUpper();
    QD_NODISCARD QDRESULT ToLower();
    QD_NODISCARD QDRESULT RemoveAccent();

    /* After every change of the buffer: re-measure, drop the native copy and the character caches. */
    void Update();
    /* Clears the body in place: frees the buffer and the native copy, sets every field to 0. */
    void DeleteAll();

private:
    friend class QDString;
    friend class QDChar;

    QD_NODISCARD QDRESULT Translate(WORD mode);
    /* Fills an empty body with platform text: copied, zero bytes inside become line feeds. */
    void CopyPlatformText(QDPLATFORMTEXT text, DWORD length);
    QD_NODISCARD QDRESULT Search(const QDString& what, DWORD start, DWORD* pos, bool anyChar) const;
    QD_NODISCARD QDRESULT WordBoundary(DWORD pos, DWORD* result, int which) const;
    QD_NODISCARD QDRESULT CountCharsTo(const char* p, DWORD* count) const;

    mutable DWORD CharCount;     /* characters of the text; 0 while not counted */
    mutable DWORD CachedOffset;  /* byte offset of the character at CachedIndex */
    mutable DWORD CachedIndex;
    mutable char* NativeCopy;    /* the text in the native character set, made on demand */
    /* Frees Buffer unless it is Inline (it stays set: the caller sets it again). */
    void FreeBuffer();
    /* Lets go of the native copy (set again on demand). */
    void DropNativeCopy() const;

    char* Buffer;                /* the platform text, zero-terminated; null for the empty text */
    mutable DWORD ByteLength;    /* bytes of Buffer before its terminator */
    /* A short platform text lives here rather than in a block of its own: most strings read
     * from items (text-list entries, names) are short, and each costs no allocation then. */
    char Inline[32];
    /* NativeCopy is Buffer itself: most texts read the same in both character sets, and need no
     * copy of their own. */
    mutable bool NativeIsBuffer;
};

/* The string handle. It always holds a body; copies share it until one of them changes. */
// Nothing derives from a string, so a string is destroyed as itself (also inside standard containers).
class QDAPI QDString final : public QDHandle<QDStringBody> {
public:
    QDString();
    QDString(const QDString& other);
    /* Native text, converted; null gives an empty string. */
    QDString(const char* text);
    QDString(const char* text, DWORD length);
    /* Platform text, copied; null gives an empty string. */
    QDString(QDPLATFORMTEXT text);
    QDString(QDPLATFORMTEXT text, DWORD length);
    /* The decimal digits of n. */
    QDString(DWORD n);
    /* Takes the body (count + 1); null gives a new empty body. */
    QDString(QDStringBody* body);
    /* A one-character string holding the character's bytes. */
    QDString(const QDChar& c);
    ~QDString();

    QDString& operator=(const QDString& other);
    QDString& operator=(DWORD n);
    QDString& operator=(const QDStringBody* body);
    QDString& operator=(QDPLATFORMTEXT text);
    QDString& operator=(const QDChar& c);
    QDString& Assign(const char* text);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSTRING; }
    /* TRUE when the text is empty. */
    BOOL IsNull() const override;

    /* The character at pos over this string's body (the string is made private first). */
    QDChar operator[](DWORD pos) const;
    QDChar operator[](int pos) const;

    const char* GetBuf() const;
    DWORD GetBufLength() const;
    DWORD GetLength() const;
    const char* GetPlatformTextPtr() const;
    DWORD GetByteLength() const;

    QD_NODISCARD QDRESULT GetSubString(DWORD pos, DWORD count, QDString* out) const;
    QD_NODISCARD QDRESULT Find(const QDString& text, DWORD start, DWORD* pos) const;
    QD_NODISCARD QDRESULT FindChar(const QDString& set, DWORD start, DWORD* pos) const;
    QD_NODISCARD QDRESULT FindNextWordStart(DWORD pos, DWORD* result) const;
    QD_NODISCARD QDRESULT FindNextWordEnd(DWORD pos, DWORD* result) const;
    QD_NODISCARD QDRESULT FindPreviousWordStart(DWORD pos, DWORD* result) const;
    QD_NODISCARD QDRESULT FindPreviousWordEnd(DWORD pos, DWORD* result) const;
    /* Splits the text at any of the delimiters into a text list (flags 1 trim, 2 first delimiter only). */
    QD_NODISCARD QDRESULT Parse(const QDString& delimiters, QDText* out, WORD flags) const;

    QD_NODISCARD QDRESULT Append(const QDString& text);
    /* Append, with a failing status always thrown. */
    QDString& operator+=(const QDString& text);
    QDString& operator<<(const QDString& text);
    QD_NODISCARD QDRESULT Insert(DWORD pos, const QDString& text);
    QD_NODISCARD QDRESULT Delete(DWORD pos, DWORD count);
    QD_NODISCARD QDRESULT Replace(DWORD pos, DWORD count, const QDString& text);
    QD_NODISCARD QDRESULT Replace(DWORD pos, const QDString& text);
    /* Whole-text changes; a result above 65534 bytes leaves the string unchanged and reports 0xC0000026. */
    QD_NODISCARD QDRESULT ToUpper();
    QD_NODISCARD QDRESULT ToLower();
    QD_NODISCARD QDRESULT RemoveAccent();

protected:
    /* Give a handle without a body its first body. */
    void Setup(const char* text);
    void Setup(const char* text, DWORD length);
    void Setup(QDPLATFORMTEXT text);
    void Setup(QDPLATFORMTEXT text, DWORD length);
    /* Copy on write: a shared body is replaced by a private copy before a change. */
    void PrepareToModify();

private:
    QDString& AssignText(const char* text, bool platform);
    /* The string body gives its statuses unreported; its handle reports them. A change first makes
     * a shared body the handle's own (copy on write). */
    template <class Call>
    QD_NODISCARD QDRESULT ForwardReported(Call call) const
    {
        return ForwardResult([&](QDStringBody* own) { return QDReport(call(own)); });
    }
    template <class Call>
    QD_NODISCARD QDRESULT ForwardChange(Call call)
    {
        return ForwardResult([&] {
            PrepareToModify();
            return QDReport(call(body()));
        });
    }
};

/* One character of a string body, or a stand-alone one-character string. */
class QDAPI QDChar : public QDPellumClass {
public:
    /* The character at pos of body (asserted: body not null, pos below its character count). */
    QDChar(QDStringBody* body, DWORD pos);
    QDChar(const QDChar& other);
    /* A stand-alone character: c as platform text (platform non-zero) or as native text. */
    QDChar(char c, int platform);
    ~QDChar() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDCHAR; }

    void Setup(char c, int platform);
    /* Replace this character in its body's text; a failed replacement is always thrown. */
    QDChar& Assign(char c, int platform);
    QDChar& operator=(const QDChar& other);
    void ToUpper();
    void ToLower();
    void RemoveAccent();

    /* TRUE when the character is in the class. */
    int IsAlpha() const;
    int IsAlnum() const;
    int IsArith() const;
    int IsCntrl() const;
    int IsDigit() const;
    int IsLower() const;
    int IsPunct() const;
    int IsSpace() const;
    int IsUpper() const;
    /* TRUE when the byte at the character's offset is zero. */
    int IsNull() const;

    /* The character as one byte in the platform (non-zero) or native set; 0 when it takes more. */
    char GetChar(int platform) const;
    DWORD GetByteCount() const;
    /* The character's bytes in the body's buffer; the text runs on to the end of the string. */
    const char* GetCharPtr() const;
    const char* GetTextPtr() const;

private:
    friend class QDString;
    friend int QDStringCompare(const QDChar&, const QDChar&, DWORD);

    DWORD ByteOffset() const;
    void ReplaceWith(const char* bytes);
    void Translate(WORD mode);
    int InClass(WORD (*test)(const char*, WORD)) const;

    QDStringBody* StringBody;
    DWORD Index;
};

/* Order by the platform's collation (options 0 to 3: case and accent sensitivity); negative, 0 or
 * positive. Each throws 0xC000000B before the library is initialised and 0xC0000019 for options above 3. */
QDAPI int QDStringCompare(const QDChar& first, const QDChar& second, DWORD options);
QDAPI int QDStringCompare(const QDString& first, const QDString& second, DWORD options);
/* Two zero-terminated platform texts (null throws 0xC0000017). */
QDAPI int QDStringCompare(QDPLATFORMTEXT first, QDPLATFORMTEXT second, DWORD options);

/* The last part of a path (after the last "\", "/" or ":"); empty for "." and "..". */
QDAPI QDString QDExtractFilename(const QDString& path);

#endif
