/*
 * qdstrcmp.cpp: ordering of characters, strings and platform texts by the platform's collation, and
 * the last part of a path. It keeps no collation of its own; its rule: an order has no status to
 * return, so an uninitialised library or a missing text is thrown.
 */
#include <cstring>

#include "pctext.h"
#include "qdstring.h"

namespace {

void CheckCompare(DWORD options)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (options > 3)
        QDThrow(QDERR_INVALID_PARAMETER);
}

WORD CharacterBytes(const char* p)
{
    const char* next = p;
    return PcCharNext(&next, 0xFFFF, PcCharSetCurrent());
}

}  // namespace

int QDStringCompare(const QDChar& first, const QDChar& second, DWORD options)
{
    CheckCompare(options);
    const char* a = first.GetTextPtr();
    const char* b = second.GetTextPtr();
    return PcTextCompare(a, CharacterBytes(a), b, CharacterBytes(b), (WORD)options);
}

int QDStringCompare(const QDString& first, const QDString& second, DWORD options)
{
    CheckCompare(options);
    return PcTextCompare(first.GetBuf(), (WORD)first.GetBufLength(), second.GetBuf(), (WORD)second.GetBufLength(),
                         (WORD)options);
}

int QDStringCompare(QDPLATFORMTEXT first, QDPLATFORMTEXT second, DWORD options)
{
    CheckCompare(options);
    if (!first || !second)
        QDThrow(QDERR_NULL_POINTER);
    const char* a = QDPlatformBytes(first);
    const char* b = QDPlatformBytes(second);
    /* The platform takes 16-bit lengths: longer texts are compared on their first 65535 bytes. */
    return PcTextCompare(a, (WORD)strnlen(a, 0xFFFF), b, (WORD)strnlen(b, 0xFFFF), (WORD)options);
}

QDString QDExtractFilename(const QDString& path)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    static const QDPLATFORMTEXT separators = u8"\\/:";
    QDString separatorSet(separators);
    DWORD length = path.GetLength();
    DWORD position = 0;
    bool found = false;
    while (position < length) {
        DWORD at = 0;
        if (path.FindChar(separatorSet, position, &at) != 0)
            break;
        found = true;
        position = at + 1;
    }
    if (!found)
        return path;
    QDString name;
    if (position < length)
        (void)path.GetSubString(position, length - position, &name);  // in range: position < length
    if (QDStringCompare(name, QDString(u8"."), 0) == 0 || QDStringCompare(name, QDString(u8".."), 0) == 0)
        return QDString();
    return name;
}
