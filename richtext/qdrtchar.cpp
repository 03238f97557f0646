/*
 * qdrtchar.cpp: handles that stand on one character of a text run, and the array in which a run
 * keeps them so that it can move or detach them when its text changes.
 */
#include <cstdlib>
#include <cstring>

#include "qdrtcont.h"

/* A count this large can only come from a damaged array; closing it must not walk it. */
#define QDRTCHARARRAY_DAMAGED_COUNT 400000u

QDRTChar& QDRTChar::operator=(QDRTElementBody* body)
{
    if (body)
        QDThrow(QDERR_CORRUPT);
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(nullptr));
    return *this;
}

QDRESULT QDRTChar::CopyRTObject(const QDRTObject&, QDRTCOPYOPTIONS)
{
    return QDReport(QDERR_NOT_IMPLEMENTED);
}

void QDRTChar::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && !object.HasOffset())
        QDThrow(QDERR_CONVERSION);
}

void QDRTChar::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && !body->IsType(QDRTTYPE_ELEMENT))
        QDThrow(QDERR_CONVERSION);
}

QDRTObject* QDRTCharArray::Get(DWORD index) const
{
    if (index >= Count)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    return Slots()[index];
}

void QDRTCharArray::Add(QDRTObject* position)
{
    QDAssert(position != nullptr, "rtchar", "qdrtchar", __LINE__);
    if (Count + 1 > Capacity) {
        DWORD capacity = Capacity * 2;
        auto** grown = static_cast<QDRTObject**>(std::malloc(capacity * sizeof(QDRTObject*)));
        if (!grown)
            QDThrow(QDERR_NO_MEMORY);
        std::memcpy(grown, Slots(), Count * sizeof(QDRTObject*));
        std::free(Heap);
        Heap = grown;
        Capacity = capacity;
    }
    Slots()[Count++] = position;
}

void QDRTCharArray::Remove(DWORD index)
{
    QDAssert(Count > index, "Count > i", "qdrtchar", __LINE__);
    QDRTObject** slots = Slots();
    std::memmove(slots + index, slots + index + 1, (Count - index - 1) * sizeof(QDRTObject*));
    --Count;
}

void QDRTCharArray::Remove(QDRTObject* position)
{
    QDAssert(position != nullptr, "rtchar", "qdrtchar", __LINE__);
    DWORD i = 0;
    while (i < Count && Slots()[i] != position)
        ++i;
    QDAssert(i < Count, "i < Count", "qdrtchar", __LINE__);
    Remove(i);
}

QDRESULT QDRTCharArray::Close()
{
    if (Count > QDRTCHARARRAY_DAMAGED_COUNT)
        return 0;
    // Each detached handle takes itself out of the array, so the last entry is always the next.
    // One that cannot (it lost its run behind the array's back) is dropped here, or the close
    // would wait for it for ever.
    while (Count > 0) {
        const DWORD before = Count;
        QDRTObject* position = Slots()[Count - 1];
        position->QDRTObject::operator=(static_cast<QDRTObjectBody*>(nullptr));
        if (Count == before)
            Remove(Count - 1);
    }
    std::free(Heap);
    Heap = nullptr;
    Capacity = kInline;
    return 0;
}
