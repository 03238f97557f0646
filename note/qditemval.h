/*
 * qditemval.h: the item layer's helpers for the list bodies that read and edit their stored value
 * in place (numbers, date-times, note links): stored words, a lock for const readers, the value
 * size behind a type word, the handle's class check and the joined text of the entries. They keep
 * no state; their rule: a lock is never held across a resize, which may move the value.
 */
#pragma once

#include "qditem.h"
#include "qdstring.h"

#include <bit>
#include <cstring>

#include "pcmem.h"

namespace qditemval {

/* The size of the type word that opens every stand-alone value. */
constexpr DWORD TypeWordSize = 2;

/* A stored field read into its host form. The stored form is little-endian and packed, so on a
 * little-endian host a word, a number or a stamp is its own host form and its bytes are copied, as
 * the platform's converter copies them; other hosts go through the converter. (Inline and without
 * a call: every entry a program reads from a number or date-time list is read here.) */
template <typename T>
inline T ReadStored(const BYTE* p, WORD odstype)
{
    T value{};
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, p, sizeof value);
    } else {
        const void* source = p;
        PcOdsRead(&source, odstype, &value, 1);
    }
    return value;
}

inline WORD ReadWord(const BYTE* p)
{
    return ReadStored<WORD>(p, ODS_WORD);
}

inline void WriteWord(BYTE* p, WORD word)
{
    void* target = p;
    PcOdsWrite(&target, ODS_WORD, &word, 1);
}

/* The item layer's scoped value lock, for readers that hold a const body as well. Never kept
 * across ResizeValue, which drops every lock and may move the value. */
class ValueLock : public QDItemValueLock {
public:
    explicit ValueLock(const QDItemBody* item) : QDItemValueLock(const_cast<QDItemBody*>(item)) {}
};

/* Calls read(stored) with the stored form of a value just made of the type word `datatype` and
 * `length` bytes of `value`: a small one from a copy on the stack (the same bytes, and no lock of
 * the block), a larger one from the locked value of `body`. */
template <typename Read>
auto WithStoredForm(const QDItemBody* body, WORD datatype, const void* value, WORD length, Read read)
{
    constexpr WORD kOnStack = 64;
    if (length <= kOnStack) {
        BYTE stored[TypeWordSize + kOnStack];
        WriteWord(stored, datatype);
        if (length)
            std::memcpy(stored + TypeWordSize, value, length);
        return read(static_cast<const BYTE*>(stored));
    }
    ValueLock lock(body);
    return read(static_cast<const BYTE*>(lock.get()));
}

/* The stand-alone value size for `length` bytes behind the type word (a 16-bit sum that must not
 * wrap). */
inline WORD StoredSize(WORD length)
{
    if (length > MAXWORD - TypeWordSize)
        QDThrow(QDERR_INVALID_PARAMETER);
    return (WORD)(length + TypeWordSize);
}

/* The item a list handle is made from: a bound body must be of the list's class. */
inline const QDItem& ItemOfClass(const QDItem& item, QDCLASSID classid)
{
    const QDItemBody* body = item.GetItemBody();
    if (body && body->GetClassID() != classid)
        QDThrow(QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    return item;
}

inline void ThrowIfNonZero(QDRESULT status)
{
    if (status)
        QDThrow(status);
}

/* The texts `entry(index, &text)` gives for the `count` entries, joined by `separator`; the first
 * failure is returned and `text` is left as it was. */
template <typename Entry>
[[nodiscard]] QDRESULT JoinTexts(DWORD count, const QDString& separator, QDString* text, Entry entry)
{
    QDString result;
    for (DWORD index = 0; index < count; ++index) {
        QDString part;
        QDRESULT status = entry(index, &part);
        if (status)
            return status;
        result += part;
        if (index + 1 < count)
            result += separator;
    }
    *text = result;
    return 0;
}

}  // namespace qditemval
