/*
 * vcolbarr.cpp: the ordered columns of a view design. The array holds one reference on each
 * column body; it reads and writes no stored record, which the columns and the design do. Its rule:
 * every column's number equals its index, and the secondary-sort references of the columns point at
 * the same columns when others are inserted or removed.
 */
#include <cstdlib>
#include <cstring>

#include "qdview.h"

QDVFColumnBodyArray::~QDVFColumnBodyArray()
{
    DeleteAll();
    Owner = nullptr;
}

void QDVFColumnBodyArray::Allocate(DWORD n)
{
    if (Capacity >= n)
        return;
    // The table grows in steps of 32 entries, so appending one by one reallocates once per 32.
    DWORD capacity = (n + 31u) / 32u * 32u;
    auto* table = static_cast<QDVFColumnBody**>(std::calloc(capacity, sizeof(QDVFColumnBody*)));
    if (!table)
        QDThrow(QDERR_NO_MEMORY);
    if (Count)
        std::memcpy(table, Table, Count * sizeof(QDVFColumnBody*));
    std::free(Table);
    Table = table;
    Capacity = capacity;
}

QDRESULT QDVFColumnBodyArray::Insert(DWORD pos, DWORD n)
{
    if (pos > Count || n == 0)
        return QDERR_OUT_OF_RANGE;
    if (n > QDVF_MAX_COLUMNS || Count + n > QDVF_MAX_COLUMNS)
        return QDERR_CANNOT_ADD_REQUESTED_NUMBER;
    Allocate(Count + n);
    if (pos < Count)
        MoveEntries(pos, pos + n);
    for (DWORD i = pos; i < pos + n; ++i) {
        auto* column = new QDVFColumnBody(Owner);
        column->AddReference();
        column->ColumnNumber = i;
        Table[i] = column;
    }
    Count += n;
    return 0;
}

QDRESULT QDVFColumnBodyArray::Insert(DWORD pos, QDVFColumnBody* column)
{
    if (pos > Count)
        return QDERR_OUT_OF_RANGE;
    if (!column)
        return QDERR_NULL_POINTER;
    if (Count >= QDVF_MAX_COLUMNS)
        return QDERR_CANNOT_ADD_REQUESTED_NUMBER;
    Allocate(Count + 1);
    if (pos < Count)
        MoveEntries(pos, pos + 1);
    column->AddReference();
    column->ColumnNumber = pos;
    Table[pos] = column;
    ++Count;
    return 0;
}

QDRESULT QDVFColumnBodyArray::Delete(DWORD pos, DWORD n)
{
    if (n == 0 || pos >= Count || n > Count - pos)
        return QDERR_OUT_OF_RANGE;
    if (n == Count) {
        DeleteAll();
        return 0;
    }
    for (DWORD i = pos; i < pos + n; ++i) {
        Release(Table[i]);
        Table[i] = nullptr;
    }
    MoveEntries(pos + n, pos);
    Count -= n;
    return 0;
}

void QDVFColumnBodyArray::DeleteAll()
{
    for (DWORD i = 0; i < Count; ++i)
        Release(Table[i]);
    std::free(Table);
    Table = nullptr;
    Count = 0;
    Capacity = 0;
}

void QDVFColumnBodyArray::Release(QDVFColumnBody* column)
{
    if (!column)
        return;
    QDAssert(column->RefCount > 0, "RefCount > 0", "vcolbarr", __LINE__);
    // A handle that still holds the column keeps a closed, detached body.
    if (column->RefCount > 1)
        column->Close();
    QDBody::ReleaseReference(column);
}

void QDVFColumnBodyArray::MoveEntries(DWORD from, DWORD to)
{
    QDAssert(from != to, "source != dest", "vcolbarr", __LINE__);
    long delta = (long)to - (long)from;
    if (from < Count)
        for (DWORD i = from; i < Count; ++i)
            if (Table[i])
                Table[i]->ColumnNumber = (DWORD)((long)i + delta);
    for (DWORD i = 0; i < Count; ++i)
        if (Table[i])
            Table[i]->AdjustSecondaryColumn(from, to, delta);
    if (from < Count)
        std::memmove(Table + to, Table + from, (Count - from) * sizeof(QDVFColumnBody*));
}
