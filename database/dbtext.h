/*
 * dbtext.h: small helpers the database units share: text between strings and the platform, and
 * bounded copies into the body's fixed buffers. They keep no state; their rule: a copy never
 * passes its buffer: it is cut to fit and always terminated.
 */
#ifndef DATABASE_DBTEXT_H
#define DATABASE_DBTEXT_H

#include <cstring>

#include "qdstring.h"

namespace qddb {

/* Engine text goes into a string as platform text, and leaves it as such. */
inline QDString FromPlatform(const char* text)
{
    return QDString(QDPlatformText(text));
}

inline QDString FromPlatform(const char* text, size_t length)
{
    return QDString(QDPlatformText(text), (DWORD)length);
}

inline const char* ToPlatform(const QDString& text)
{
    return text.GetBuf();
}

/* Copies a zero-terminated text into a buffer of `size` bytes, cut to fit. */
inline void CopyBounded(char* dst, const char* src, size_t size)
{
    size_t n = std::strlen(src);
    if (n >= size)
        n = size - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

}  // namespace qddb

#endif
