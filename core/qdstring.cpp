/*
 * qdstring.cpp: the string body (platform text, its caches and its edits) and the copy-on-write
 * string handle. Positions count characters; the body maps them to byte offsets with one cached
 * (index, offset) pair, so that a forward walk over a string costs one pass. Its rule: an edit
 * through a handle first gives it a body of its own, so no other string sharing the body changes.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pctext.h"
#include "qdstring.h"

extern "C" const char* const QDEMPTYSTRING = "";

namespace {

char* AllocateText(size_t bytes)
{
    char* block = static_cast<char*>(std::malloc(bytes));
    if (!block)
        QDThrow(QDERR_NO_MEMORY);
    return block;
}

void RequireInitialized()
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
}

/* The buffer holds no zero byte before its end: zero bytes of text become line feeds. */
void ZerosToLineFeeds(char* text, size_t length)
{
    for (char* p = static_cast<char*>(std::memchr(text, 0, length)); p;
         p = static_cast<char*>(std::memchr(p, 0, length - (size_t)(p - text))))
        *p = '\n';
}

/* Overflow-safe range test: count items from pos lie within size. */
bool InRange(DWORD pos, DWORD count, DWORD size)
{
    return count <= size && pos <= size - count;
}

/* Length of a zero-terminated text, looking no further than one byte past the longest string. */
DWORD MeasureText(const char* text)
{
    return text ? (DWORD)strnlen(text, QDSTRING_MAX_BYTES + 1) : 0;
}

/* Whether a platform text of up to a few hundred bytes has the same bytes in the native character
 * set (a longer text is not tried): the platform knows it at once for most text, else the text is
 * translated on the stack. Room for one byte more than the text is enough to tell: a translation
 * that does not fit fills its room exactly, so only one of the text's own length was whole. */
bool ReadsTheSameNatively(const char* text, DWORD length)
{
    char native[512];
    if (length >= sizeof native)
        return false;
    if (PcTextReadsNatively(text, (WORD)length))
        return true;
    WORD converted = PcTextTranslate(TRANSLATE_PLATFORM_TO_NATIVE, text, (WORD)length, native, (WORD)(length + 1));
    return converted == length && std::memcmp(native, text, length) == 0;
}

enum WordBoundaryKind { NextStart, NextEnd, PreviousStart, PreviousEnd };

}  // namespace

/* ---- QDStringBody ---------------------------------------------------------------------------- */

QDStringBody::QDStringBody()
    : CharCount(0), CachedOffset(0), CachedIndex(0), NativeCopy(nullptr), Buffer(nullptr), ByteLength(0),
      NativeIsBuffer(false)
{
}

QDStringBody::QDStringBody(const char* text, DWORD length) : QDStringBody()
{
    SetupBody(text, length);
}

QDStringBody::QDStringBody(QDPLATFORMTEXT text, DWORD length) : QDStringBody()
{
    // A new body has nothing to clear first: the text goes straight into its buffer.
    CopyPlatformText(text, length);
}

QDStringBody::QDStringBody(const QDStringBody& other)
    : QDBody(other.GetSession()), CharCount(0), CachedOffset(0), CachedIndex(0), NativeCopy(nullptr), Buffer(nullptr),
      ByteLength(0), NativeIsBuffer(false)
{
    if (other.IsNull())
        return;
    DWORD length = other.GetBufLength();
    Buffer = length < sizeof Inline ? Inline : AllocateText(length + 1u);
    std::memcpy(Buffer, other.Buffer, length + 1u);
    ByteLength = length;
}

QDStringBody::~QDStringBody()
{
    DropNativeCopy();
    FreeBuffer();
}

void QDStringBody::SetupBody(const char* text, DWORD length)
{
    RequireInitialized();
    DeleteAll();
    if (!text || length == 0)
        return;
    if (length > QDSTRING_MAX_BYTES)
        QDThrow(QDERR_STRING_TOO_LONG);
    /* Most native text reads the same on the platform (all of it where both are UTF-8): it is
     * copied as it stands, into the body itself when short, with no room made for a translation. */
    if (PcTextReadsNatively(text, (WORD)length)) {
        CopyPlatformText(QDPlatformText(text), length);
        return;
    }
    /* A native byte becomes at most three platform bytes. */
    DWORD capacity = length > QDSTRING_MAX_BYTES / 3 ? QDSTRING_MAX_BYTES : 3 * length;
    char* buffer = AllocateText(capacity + 1u);
    WORD converted = PcTextTranslate(TRANSLATE_NATIVE_TO_PLATFORM, text, (WORD)length, buffer, (WORD)capacity);
    if (converted == capacity && capacity < 3 * length) {
        /* The cut capacity was filled: the text may not have fitted. */
        std::free(buffer);
        QDThrow(QDERR_STRING_TOO_LONG);
    }
    if (converted == 0) {
        std::free(buffer);
        return;
    }
    buffer[converted] = 0;
    ZerosToLineFeeds(buffer, converted);
    if (capacity - converted > 64) {
        if (char* smaller = static_cast<char*>(std::realloc(buffer, converted + 1u)))
            buffer = smaller;
    }
    Buffer = buffer;
    ByteLength = converted;
}

void QDStringBody::SetupBody(QDPLATFORMTEXT text, DWORD length)
{
    DeleteAll();
    CopyPlatformText(text, length);
}

void QDStringBody::CopyPlatformText(QDPLATFORMTEXT text, DWORD length)
{
    if (!text || length == 0)
        return;
    if (length > QDSTRING_MAX_BYTES)
        QDThrow(QDERR_STRING_TOO_LONG);
    char* buffer = length < sizeof Inline ? Inline : AllocateText(length + 1u);
    std::memcpy(buffer, text, length);
    buffer[length] = 0;
    ZerosToLineFeeds(buffer, length);
    Buffer = buffer;
    ByteLength = length;
}

/* Both test first: a body made for an entry just read starts empty, and has nothing to let go. */
void QDStringBody::FreeBuffer()
{
    if (Buffer && Buffer != Inline)
        std::free(Buffer);
}

void QDStringBody::DropNativeCopy() const
{
    if (NativeCopy && !NativeIsBuffer)
        std::free(NativeCopy);
    NativeCopy = nullptr;
    NativeIsBuffer = false;
}

const char* QDStringBody::GetBuf() const
{
    return Buffer ? Buffer : QDEMPTYSTRING;
}

DWORD QDStringBody::GetBufLength() const
{
    if (ByteLength == 0 && Buffer && Buffer[0])
        ByteLength = MeasureText(Buffer);
    return ByteLength;
}

BOOL QDStringBody::IsNull() const
{
    return !Buffer || !Buffer[0];
}

DWORD QDStringBody::GetLength() const
{
    RequireInitialized();
    if (IsNull())
        return 0;
    if (CharCount != 0)
        return CharCount;
    WORD count = 0;
    if (PcTextCharCount(Buffer, 0xFFFF, &count, PcCharSetCurrent()) != NOERROR)
        QDThrow(QDERR_ERROR_ENCOUNTERED_WHILE_USING);
    CharCount = count;
    return CharCount;
}

DWORD QDStringBody::GetCharByteOffset(DWORD index) const
{
    RequireInitialized();
    if (index == 0)
        return 0;
    if (index == CachedIndex)
        return CachedOffset;
    if (!Buffer)
        QDThrow(QDERR_NOT_FOUND);
    if (index < CachedIndex)
        CachedIndex = CachedOffset = 0;
    WORD charset = PcCharSetCurrent();
    const char* p = Buffer + CachedOffset;
    while (CachedIndex < index) {
        if (PcCharNext(&p, 0xFFFF, charset) == 0) {
            CachedOffset = (DWORD)(p - Buffer);
            QDThrow(QDERR_NOT_FOUND);
        }
        ++CachedIndex;
    }
    CachedOffset = (DWORD)(p - Buffer);
    return CachedOffset;
}

const char* QDStringBody::GetPlatformTextPtr() const
{
    RequireInitialized();
    if (NativeCopy)
        return NativeCopy;
    if (IsNull())
        return QDEMPTYSTRING;
    DWORD length = GetBufLength();
    /* A platform byte becomes at most three native bytes; the platform's size argument is 16 bits. */
    DWORD size = 3 * length > 0xFFFFu ? 0xFFFFu : 3 * length;
    /* A text that reads the same in the native set is handed out as it is, with no copy. */
    if (ReadsTheSameNatively(Buffer, length)) {
        NativeCopy = Buffer;
        NativeIsBuffer = true;
        return NativeCopy;
    }
    char* native = AllocateText(size + 1u);
    WORD converted = PcTextTranslate(TRANSLATE_PLATFORM_TO_NATIVE, Buffer, (WORD)length, native, (WORD)size);
    native[converted] = 0;
    ZerosToLineFeeds(native, converted);
    NativeCopy = native;
    return NativeCopy;
}

DWORD QDStringBody::GetByteLength() const
{
    if (IsNull())
        return 0;
    return (DWORD)std::strlen(GetPlatformTextPtr());
}

void QDStringBody::Update()
{
    ByteLength = Buffer ? (DWORD)std::strlen(Buffer) : 0;
    DropNativeCopy();
    CharCount = CachedIndex = CachedOffset = 0;
}

void QDStringBody::DeleteAll()
{
    DropNativeCopy();
    FreeBuffer();
    Buffer = nullptr;
    CharCount = CachedOffset = CachedIndex = ByteLength = 0;
}

QDRESULT QDStringBody::Append(const QDString& text)
{
    DWORD added = text.GetBufLength();
    if (added == 0)
        return 0;
    DWORD length = GetBufLength();
    if (length + added > QDSTRING_MAX_BYTES)
        return QDERR_STRING_TOO_LONG;
    /* The text may be this very body's: copy it before the old buffer goes. */
    char* buffer = AllocateText(length + added + 1u);
    if (length)
        std::memcpy(buffer, Buffer, length);
    std::memcpy(buffer + length, text.GetBuf(), added);
    buffer[length + added] = 0;
    FreeBuffer();
    Buffer = buffer;
    Update();
    return 0;
}

QDRESULT QDStringBody::Insert(DWORD pos, const QDString& text)
{
    DWORD added = text.GetBufLength();
    if (added == 0)
        return QDERR_INVALID_PARAMETER;
    if (pos > GetLength())
        return QDERR_INVALID_PARAMETER;
    DWORD length = GetBufLength();
    if (length + added > QDSTRING_MAX_BYTES)
        return QDERR_STRING_TOO_LONG;
    DWORD at = GetCharByteOffset(pos);
    char* buffer = AllocateText(length + added + 1u);
    if (at)
        std::memcpy(buffer, Buffer, at);
    std::memcpy(buffer + at, text.GetBuf(), added);
    if (length > at)
        std::memcpy(buffer + at + added, Buffer + at, length - at);
    buffer[length + added] = 0;
    FreeBuffer();
    Buffer = buffer;
    Update();
    return 0;
}

QDRESULT QDStringBody::Delete(DWORD pos, DWORD count)
{
    if (count == 0 || !InRange(pos, count, GetLength()))
        return QDERR_INVALID_PARAMETER;
    DWORD begin = GetCharByteOffset(pos);
    DWORD end = GetCharByteOffset(pos + count);
    std::memmove(Buffer + begin, Buffer + end, GetBufLength() - end + 1u);
    Update();
    return 0;
}

QDRESULT QDStringBody::Replace(DWORD pos, DWORD count, QDPLATFORMTEXT text)
{
    if (!text || count == 0)
        return QDERR_INVALID_PARAMETER;
    DWORD characters = GetLength();
    if (pos >= characters || !InRange(pos, count, characters))
        return QDERR_INVALID_PARAMETER;
    DWORD added = MeasureText(QDPlatformBytes(text));
    DWORD length = GetBufLength();
    /* Text that lies in this very buffer is copied first: the in-place moves would overwrite it. */
    std::string copy;
    const char* source = QDPlatformBytes(text);
    uintptr_t address = (uintptr_t)source, first = (uintptr_t)Buffer;
    if (Buffer && address >= first && address <= first + length) {
        copy.assign(source, added);
        source = copy.data();
    }
    DWORD begin = GetCharByteOffset(pos);
    DWORD end = GetCharByteOffset(pos + count);
    DWORD removed = end - begin;
    if (added == removed) {
        std::memmove(Buffer + begin, source, added);
    } else if (added > removed) {
        if (added - removed > QDSTRING_MAX_BYTES - length)
            return QDERR_STRING_TOO_LONG;
        DWORD newLength = length + added - removed;
        char* buffer = AllocateText(newLength + 1u);
        std::memcpy(buffer, Buffer, begin);
        std::memcpy(buffer + begin, source, added);
        std::memcpy(buffer + begin + added, Buffer + end, length - end + 1u);
        FreeBuffer();
        Buffer = buffer;
    } else {
        std::memmove(Buffer + begin, source, added);
        std::memmove(Buffer + begin + added, Buffer + end, length - end + 1u);
    }
    Update();
    return 0;
}

QDRESULT QDStringBody::Replace(DWORD pos, DWORD count, const QDString& text)
{
    return Replace(pos, count, QDPlatformText(text.GetBuf()));
}

QDRESULT QDStringBody::Replace(DWORD pos, const QDString& text)
{
    DWORD characters = GetLength();
    if (pos >= characters)
        return QDERR_INVALID_PARAMETER;
    DWORD count = text.GetLength();
    if (!InRange(pos, count, characters))
        return QDERR_INVALID_PARAMETER;
    return Replace(pos, count, QDPlatformText(text.GetBuf()));
}

QDRESULT QDStringBody::GetSubString(DWORD pos, DWORD count, QDString* out) const
{
    if (!out || count == 0 || !InRange(pos, count, GetLength()))
        return QDERR_INVALID_PARAMETER;
    DWORD begin = GetCharByteOffset(pos);
    DWORD end = GetCharByteOffset(pos + count);
    QDStringBody* part = new QDStringBody(QDPlatformText(Buffer + begin), end - begin);
    /* out may hold this very body, which the assignment may destroy: nothing touches it after. */
    *out = part;
    return 0;
}

QDRESULT QDStringBody::Translate(WORD mode)
{
    RequireInitialized();
    if (IsNull())
        return 0;
    DWORD length = GetBufLength();
    DWORD size = 2 * length + 4 > 0xFFFFu ? 0xFFFFu : 2 * length + 4;
    char* scratch = AllocateText(size + 1u);
    WORD changed = PcTextTranslate(mode, Buffer, (WORD)length, scratch, (WORD)size);
    if (changed == size && size < 0xFFFFu) {
        /* Filled to the brim: the result may be longer; try again with all the room there is. */
        std::free(scratch);
        size = 0xFFFFu;
        scratch = AllocateText(size + 1u);
        changed = PcTextTranslate(mode, Buffer, (WORD)length, scratch, (WORD)size);
    }
    if (changed > QDSTRING_MAX_BYTES) {
        std::free(scratch);
        return QDERR_STRING_TOO_LONG;
    }
    scratch[changed] = 0;
    ZerosToLineFeeds(scratch, changed);
    FreeBuffer();
    Buffer = nullptr;
    if (changed == 0) {
        std::free(scratch);
    } else {
        char* smaller = static_cast<char*>(std::realloc(scratch, changed + 1u));
        Buffer = smaller ? smaller : scratch;
    }
    Update();
    return 0;
}

QDRESULT QDStringBody::ToUpper()
{
    return Translate(TRANSLATE_UPPER);
}

QDRESULT QDStringBody::ToLower()
{
    return Translate(TRANSLATE_LOWER);
}

QDRESULT QDStringBody::RemoveAccent()
{
    return Translate(TRANSLATE_REMOVE_ACCENTS);
}

/* Counts the characters from the start of the buffer to p (from the cached pair when p lies at or
 * after it) and moves the pair there. */
QDRESULT QDStringBody::CountCharsTo(const char* p, DWORD* count) const
{
    if (p < Buffer + CachedOffset)
        CachedIndex = CachedOffset = 0;
    WORD counted = 0;
    STATUS status = PcTextCharCount(Buffer + CachedOffset, (WORD)(p - (Buffer + CachedOffset)), &counted,
                                    PcCharSetCurrent());
    if (status != NOERROR)
        return QDPlatformStatus(status);
    CachedIndex += counted;
    CachedOffset = (DWORD)(p - Buffer);
    *count = CachedIndex;
    return 0;
}

QDRESULT QDStringBody::Search(const QDString& what, DWORD start, DWORD* pos, bool anyChar) const
{
    if (!QDIsPellumInitialized())
        return QDERR_NOT_INITIALIZED;
    if (!pos || what.IsNull())
        return QDERR_INVALID_PARAMETER;
    DWORD characters = GetLength();
    if (start > characters)
        return QDERR_INVALID_PARAMETER;
    if (characters == 0)
        return QDWARN_NOT_FOUND;
    DWORD offset = GetCharByteOffset(start);
    const char* p = Buffer + offset;
    WORD bytes = (WORD)(GetBufLength() - offset);
    WORD charset = PcCharSetCurrent();
    STATUS status = anyChar ? PcTextFindAnyChar(&p, bytes, what.GetBuf(), 1, charset)
                            : PcTextFindString(&p, bytes, what.GetBuf(), (WORD)what.GetBufLength(), charset);
    if (status == ERR_TEXT_NOT_FOUND)
        return QDWARN_NOT_FOUND;
    if (status != NOERROR)
        return QDPlatformStatus(status);
    return CountCharsTo(p, pos);
}

QDRESULT QDStringBody::Find(const QDString& text, DWORD start, DWORD* pos) const
{
    return Search(text, start, pos, false);
}

QDRESULT QDStringBody::FindChar(const QDString& set, DWORD start, DWORD* pos) const
{
    return Search(set, start, pos, true);
}

QDRESULT QDStringBody::WordBoundary(DWORD pos, DWORD* result, int which) const
{
    if (!QDIsPellumInitialized())
        return QDERR_NOT_INITIALIZED;
    if (!result)
        return QDERR_INVALID_PARAMETER;
    DWORD characters = GetLength();
    if (pos > characters)
        return QDERR_INVALID_PARAMETER;
    if (characters == 0)
        return QDWARN_NOT_FOUND;
    const char* p = Buffer + GetCharByteOffset(pos);
    WORD charset = PcCharSetCurrent();
    BOOL moved = FALSE;
    switch (which) {
    case NextStart:
        moved = PcWordNextStart(&p, 0xFFFF, charset);
        break;
    case NextEnd:
        moved = PcWordNextEnd(&p, 0xFFFF, charset);
        break;
    case PreviousStart:
        moved = PcWordPrevStart(&p, Buffer, charset);
        break;
    default:
        moved = PcWordPrevEnd(&p, Buffer, charset);
        break;
    }
    if (!moved)
        return QDWARN_NOT_FOUND;
    return CountCharsTo(p, result);
}

QDRESULT QDStringBody::FindNextWordStart(DWORD pos, DWORD* result) const
{
    return WordBoundary(pos, result, NextStart);
}

QDRESULT QDStringBody::FindNextWordEnd(DWORD pos, DWORD* result) const
{
    return WordBoundary(pos, result, NextEnd);
}

QDRESULT QDStringBody::FindPreviousWordStart(DWORD pos, DWORD* result) const
{
    return WordBoundary(pos, result, PreviousStart);
}

QDRESULT QDStringBody::FindPreviousWordEnd(DWORD pos, DWORD* result) const
{
    return WordBoundary(pos, result, PreviousEnd);
}

/* ---- QDString -------------------------------------------------------------------------------- */

QDString::QDString()
{
    Setup(QDPLATFORMTEXT(nullptr), 0);
}

QDString::QDString(const QDString& other) : QDHandle<QDStringBody>(other) {}

QDString::QDString(const char* text)
{
    Setup(text);
}

QDString::QDString(const char* text, DWORD length)
{
    Setup(text, length);
}

QDString::QDString(QDPLATFORMTEXT text)
{
    Setup(text);
}

QDString::QDString(QDPLATFORMTEXT text, DWORD length)
{
    Setup(text, length);
}

namespace {

/* The decimal digits of n, most significant first; returns their count. */
DWORD NumberDigits(DWORD n, char* digits)
{
    char reversed[10];
    DWORD count = 0;
    do {
        reversed[count++] = (char)('0' + n % 10);
        n /= 10;
    } while (n != 0);
    for (DWORD i = 0; i < count; ++i)
        digits[i] = reversed[count - 1 - i];
    return count;
}

}  // namespace

QDString::QDString(DWORD n)
{
    char digits[10];
    Setup(QDPlatformText(digits), NumberDigits(n, digits));
}

QDString::QDString(QDStringBody* body) : QDHandle<QDStringBody>(body ? body : new QDStringBody()) {}

QDString::~QDString() {}

void QDString::Setup(const char* text)
{
    Setup(text, MeasureText(text));
}

void QDString::Setup(const char* text, DWORD length)
{
    QDSmartPtr::operator=(new QDStringBody(text, length));
}

void QDString::Setup(QDPLATFORMTEXT text)
{
    Setup(text, MeasureText(QDPlatformBytes(text)));
}

void QDString::Setup(QDPLATFORMTEXT text, DWORD length)
{
    QDSmartPtr::operator=(new QDStringBody(text, length));
}

void QDString::PrepareToModify()
{
    QDStringBody* shared = body();
    if (!shared || shared->RefCount <= 1)
        return;
    QDSmartPtr::operator=(new QDStringBody(*shared));
}

QDString& QDString::operator=(const QDString& other)
{
    QDHandle<QDStringBody>::operator=(other);
    return *this;
}

QDString& QDString::operator=(DWORD n)
{
    char digits[10];
    DWORD count = NumberDigits(n, digits);
    QDSmartPtr::operator=(new QDStringBody(QDPlatformText(digits), count));
    return *this;
}

QDString& QDString::operator=(const QDStringBody* text)
{
    // The handle only shares the body: every edit copies a shared body first, so it is never written.
    QDSmartPtr::operator=(text ? const_cast<QDStringBody*>(text) : new QDStringBody());
    return *this;
}

/* Non-empty text, or a shared body, gives a new body; empty text clears a private body in place. */
QDString& QDString::AssignText(const char* text, bool platform)
{
    QDStringBody* current = body();
    if ((!text || !*text) && current && current->RefCount == 1) {
        current->DeleteAll();
        return *this;
    }
    DWORD length = MeasureText(text);
    QDSmartPtr::operator=(platform ? new QDStringBody(QDPlatformText(text), length) : new QDStringBody(text, length));
    return *this;
}

QDString& QDString::operator=(QDPLATFORMTEXT text)
{
    return AssignText(QDPlatformBytes(text), true);
}

QDString& QDString::Assign(const char* text)
{
    return AssignText(text, false);
}

BOOL QDString::IsNull() const
{
    return !body() || body()->IsNull();
}

const char* QDString::GetBuf() const
{
    return BodyOrThrow()->GetBuf();
}

DWORD QDString::GetBufLength() const
{
    return BodyOrThrow()->GetBufLength();
}

DWORD QDString::GetLength() const
{
    return BodyOrThrow()->GetLength();
}

const char* QDString::GetPlatformTextPtr() const
{
    return BodyOrThrow()->GetPlatformTextPtr();
}

DWORD QDString::GetByteLength() const
{
    return BodyOrThrow()->GetByteLength();
}

QDRESULT QDString::GetSubString(DWORD pos, DWORD count, QDString* out) const
{
    return ForwardReported([&](QDStringBody* own) { return own->GetSubString(pos, count, out); });
}

QDRESULT QDString::Find(const QDString& text, DWORD start, DWORD* pos) const
{
    return ForwardReported([&](QDStringBody* own) { return own->Find(text, start, pos); });
}

QDRESULT QDString::FindChar(const QDString& set, DWORD start, DWORD* pos) const
{
    return ForwardReported([&](QDStringBody* own) { return own->FindChar(set, start, pos); });
}

QDRESULT QDString::FindNextWordStart(DWORD pos, DWORD* result) const
{
    return ForwardReported([&](QDStringBody* own) { return own->FindNextWordStart(pos, result); });
}

QDRESULT QDString::FindNextWordEnd(DWORD pos, DWORD* result) const
{
    return ForwardReported([&](QDStringBody* own) { return own->FindNextWordEnd(pos, result); });
}

QDRESULT QDString::FindPreviousWordStart(DWORD pos, DWORD* result) const
{
    return ForwardReported([&](QDStringBody* own) { return own->FindPreviousWordStart(pos, result); });
}

QDRESULT QDString::FindPreviousWordEnd(DWORD pos, DWORD* result) const
{
    return ForwardReported([&](QDStringBody* own) { return own->FindPreviousWordEnd(pos, result); });
}

QDRESULT QDString::Append(const QDString& text)
{
    return ForwardChange([&](QDStringBody* own) { return own->Append(text); });
}

QDString& QDString::operator+=(const QDString& text)
{
    BodyOrThrow();
    PrepareToModify();
    QDRESULT status = body()->Append(text);
    if (status != 0)
        QDThrow(status);
    return *this;
}

QDString& QDString::operator<<(const QDString& text)
{
    return *this += text;
}

QDRESULT QDString::Insert(DWORD pos, const QDString& text)
{
    return ForwardChange([&](QDStringBody* own) { return own->Insert(pos, text); });
}

QDRESULT QDString::Delete(DWORD pos, DWORD count)
{
    return ForwardChange([&](QDStringBody* own) { return own->Delete(pos, count); });
}

QDRESULT QDString::Replace(DWORD pos, DWORD count, const QDString& text)
{
    return ForwardChange([&](QDStringBody* own) { return own->Replace(pos, count, text); });
}

QDRESULT QDString::Replace(DWORD pos, const QDString& text)
{
    return ForwardChange([&](QDStringBody* own) { return own->Replace(pos, text); });
}

QDRESULT QDString::ToUpper()
{
    return ForwardChange([](QDStringBody* own) { return own->ToUpper(); });
}

QDRESULT QDString::ToLower()
{
    return ForwardChange([](QDStringBody* own) { return own->ToLower(); });
}

QDRESULT QDString::RemoveAccent()
{
    return ForwardChange([](QDStringBody* own) { return own->RemoveAccent(); });
}

bool QDStringBytes(const QDString& text, const char** bytes, DWORD* length)
{
    const auto* body = static_cast<const QDStringBody*>(text.GetBodyPointer());
    if (!body || body->IsNull())
        return false;
    *bytes = body->GetBuf();
    *length = body->GetBufLength();
    return true;
}
