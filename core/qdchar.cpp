/*
 * qdchar.cpp: one character of a string body (or a stand-alone one-character string): class tests,
 * the character as a byte, and changes in place; and the members of QDString that make or take one.
 * It owns no text: a character stands on its string's body. Its rule: a character operation cannot
 * return a status, so every failure is thrown, never dropped.
 */
#include <cstring>

#include "pctext.h"
#include "qdstring.h"

namespace {

void RequireInitialized()
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
}

/* Room for the longest case mapping of one character (three code points) and a zero byte. */
const WORD WorkSize = 16;

}  // namespace

/* ---- QDChar ---------------------------------------------------------------------------------- */

QDChar::QDChar(QDStringBody* body, DWORD pos) : StringBody(nullptr), Index(0)
{
    QDAssert(body != nullptr, "string", __FILE__, __LINE__);
    QDAssert(pos < body->GetLength(), "pos < string->GetLength()", __FILE__, __LINE__);
    StringBody = body;
    Index = pos;
    StringBody->AddReference();
}

QDChar::QDChar(const QDChar& other) : QDPellumClass(other), StringBody(other.StringBody), Index(other.Index)
{
    if (StringBody)
        StringBody->AddReference();
}

QDChar::QDChar(char c, int platform) : StringBody(nullptr), Index(0)
{
    Setup(c, platform);
}

QDChar::~QDChar()
{
    QDBody::ReleaseReference(StringBody);
}

void QDChar::Setup(char c, int platform)
{
    QDStringBody* body = platform ? new QDStringBody(QDPlatformText(&c), 1) : new QDStringBody(&c, 1);
    body->AddReference();
    QDStringBody* old = StringBody;
    StringBody = body;
    Index = 0;
    QDBody::ReleaseReference(old);
}

DWORD QDChar::ByteOffset() const
{
    return StringBody->GetCharByteOffset(Index);
}

const char* QDChar::GetTextPtr() const
{
    QDAssert(StringBody != nullptr, "Body", __FILE__, __LINE__);
    return StringBody->GetBuf() + ByteOffset();
}

const char* QDChar::GetCharPtr() const
{
    RequireInitialized();
    return GetTextPtr();
}

/* A failed replacement is thrown: the character cannot report a status, and dropping it would
 * pass a refused change off as done. */
void QDChar::ReplaceWith(const char* bytes)
{
    QDRESULT status = StringBody->Replace(Index, 1, QDPlatformText(bytes));
    if (status != 0)
        QDThrow(status);
}

QDChar& QDChar::Assign(char c, int platform)
{
    RequireInitialized();
    /* A zero byte is a line feed inside a string, as everywhere in its text. */
    char source[2] = {c ? c : '\n', 0};
    char converted[WorkSize] = {};
    const char* replacement = source;
    if (!platform) {
        PcTextTranslate(TRANSLATE_NATIVE_TO_PLATFORM, source, 2, converted, WorkSize - 1);
        replacement = converted;
    }
    ReplaceWith(replacement);
    return *this;
}

QDChar& QDChar::operator=(const QDChar& other)
{
    if (&other == this)
        return *this;
    QDAssert(StringBody != nullptr && other.StringBody != nullptr, "Body", __FILE__, __LINE__);
    DWORD begin = other.ByteOffset();
    DWORD end = other.StringBody->GetCharByteOffset(other.Index + 1);
    char bytes[WorkSize] = {};
    DWORD length = end - begin;
    if (length > WorkSize - 1)
        length = WorkSize - 1;
    std::memcpy(bytes, other.StringBody->GetBuf() + begin, length);
    ReplaceWith(bytes);
    return *this;
}

void QDChar::Translate(WORD mode)
{
    RequireInitialized();
    const char* p = GetTextPtr();
    const char* next = p;
    WORD size = PcCharNext(&next, 0xFFFF, PcCharSetCurrent());
    QDAssert(size != 0, "size", __FILE__, __LINE__);
    char changed[WorkSize];
    WORD length = PcTextTranslate(mode, p, size, changed, WorkSize - 1);
    changed[length] = 0;
    ReplaceWith(changed);
}

void QDChar::ToUpper()
{
    Translate(TRANSLATE_UPPER);
}

void QDChar::ToLower()
{
    Translate(TRANSLATE_LOWER);
}

void QDChar::RemoveAccent()
{
    Translate(TRANSLATE_REMOVE_ACCENTS);
}

int QDChar::InClass(WORD (*test)(const char*, WORD)) const
{
    RequireInitialized();
    return test(GetTextPtr(), PcCharSetCurrent()) == 0 ? TRUE : FALSE;
}

int QDChar::IsAlpha() const
{
    return InClass(PcCharIsAlpha);
}

int QDChar::IsAlnum() const
{
    return InClass(PcCharIsAlnum);
}

int QDChar::IsArith() const
{
    return InClass(PcCharIsArith);
}

int QDChar::IsCntrl() const
{
    return InClass(PcCharIsCntrl);
}

int QDChar::IsDigit() const
{
    return InClass(PcCharIsDigit);
}

int QDChar::IsLower() const
{
    return InClass(PcCharIsLower);
}

int QDChar::IsPunct() const
{
    return InClass(PcCharIsPunct);
}

int QDChar::IsSpace() const
{
    return InClass(PcCharIsSpace);
}

int QDChar::IsUpper() const
{
    return InClass(PcCharIsUpper);
}

int QDChar::IsNull() const
{
    return *GetTextPtr() == 0 ? TRUE : FALSE;
}

char QDChar::GetChar(int platform) const
{
    RequireInitialized();
    const char* p = GetTextPtr();
    const char* next = p;
    char bytes[WorkSize] = {};
    STATUS status = PcCharDecode(&next, 4, bytes, PcCharSetCurrent());
    if (status != NOERROR)
        QDThrow(QDPlatformStatus(status));
    DWORD length = (DWORD)(next - p);
    char byte = bytes[0];
    if (!platform) {
        char native[WorkSize] = {};
        length = PcTextTranslate(TRANSLATE_PLATFORM_TO_NATIVE, bytes, (WORD)length, native, 4);
        byte = native[0];
    }
    if (length != 1)
        return 0;
    return byte == 0 ? '\n' : byte;
}

DWORD QDChar::GetByteCount() const
{
    if (!StringBody)
        QDThrow(QDERR_NO_BODY);
    RequireInitialized();
    WORD bytes = 0;
    STATUS status = PcTextCharBytes(GetTextPtr(), 1, &bytes, PcCharSetCurrent());
    if (status != NOERROR)
        QDThrow(QDPlatformStatus(status));
    return bytes;
}

/* ---- The members of QDString that make or take a character ---------------------------------- */

namespace {

QDStringBody* BodyOfCharacter(const QDChar& c)
{
    return new QDStringBody(QDPlatformText(c.GetCharPtr()), c.GetByteCount());
}

}  // namespace

QDString::QDString(const QDChar& c) : QDHandle<QDStringBody>(BodyOfCharacter(c)) {}

QDString& QDString::operator=(const QDChar& c)
{
    QDSmartPtr::operator=(BodyOfCharacter(c));
    return *this;
}

QDChar QDString::operator[](DWORD pos) const
{
    QDStringBody* text = BodyOrThrow();
    if (pos >= text->GetLength())
        QDThrow(QDERR_INVALID_PARAMETER);
    /* Changes through the character must reach this string alone. */
    const_cast<QDString*>(this)->PrepareToModify();
    return QDChar(body(), pos);
}

QDChar QDString::operator[](int pos) const
{
    if (pos < 0)
        QDThrow(QDERR_INVALID_PARAMETER);
    return (*this)[(DWORD)pos];
}
