/*
 * idtable.cpp: ID tables. The ids of a table live in an ordered set beside its memory block; after
 * every change the block is rewritten as header and runs, so that a caller holding the lock reads
 * the ids directly. The block keeps its address while the table is unchanged.
 */
#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "database.h"
#include "idtable.h"
#include "pcidtab.h"
#include "pcmem.h"

namespace ipellum {

namespace {

/* The ID tables of all files share one table: its own short lock, taken inside file locks. */
std::recursive_mutex& IdTablesMutex()
{
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}
using IdTableLock = std::lock_guard<std::recursive_mutex>;

struct Table {
    std::set<NOTEID> ids;
    // The layout in the block as last written.
    DWORD step = 4;
    WORD runs = 0;
    BYTE lastRunLength = 0;  // n of the last run
    NOTEID lastRunFirst = 0;
    bool scanMode = false;   // the runs (counted above all the same) are not in the block
    NOTEID scanned = 0;    // the last id PcIdTableScan gave
    bool scanning = false; // false until a scan started
};

std::map<IDTABLEHANDLE, Table>& Tables()
{
    static auto* tables = new std::map<IDTABLEHANDLE, Table>;
    return *tables;
}

WORD HeaderSize()
{
    return ODSLength(ODS_IDTABLE);
}

/* The table of a handle; null when the handle is not (or no longer) an ID table. */
Table* Find(IDTABLEHANDLE handle)
{
    auto found = Tables().find(handle);
    if (found == Tables().end())
        return nullptr;
    // A block freed behind the table's back (PcMemFree on the handle) ends the table.
    IDTABLE header{};
    if (PcMemSize(handle) >= HeaderSize()) {
        const void* cursor = PcMemLock(handle);
        PcOdsRead(&cursor, ODS_IDTABLE, &header, 1);
        PcMemUnlock(handle);
    }
    if (header.Magic != IDTABLE_MAGIC) {
        Tables().erase(found);
        return nullptr;
    }
    return &found->second;
}

/* Writes header and runs into the block, growing or shrinking it when it is not locked. When
 * the runs cannot be laid out (a locked block too small, or more than a block holds) the header
 * asks for scan access instead. */
void Rewrite(IDTABLEHANDLE handle, Table& table)
{
    IDTABLE header{};
    header.Magic = IDTABLE_MAGIC;
    header.Count = (DWORD)table.ids.size();
    header.Step = std::all_of(table.ids.begin(), table.ids.end(), [](NOTEID id) { return id % 4 == 0; }) ? 4 : 1;
    std::vector<std::pair<BYTE, NOTEID>> runs;
    for (NOTEID id : table.ids) {
        if (!runs.empty() && runs.back().first < 0xFF &&
            id == runs.back().second + (runs.back().first + 1u) * header.Step)
            ++runs.back().first;
        else
            runs.push_back({0, id});
    }
    size_t needed = HeaderSize() + runs.size() * IDTABLE_RUN_SIZE;
    DWORD size = PcMemSize(handle);
    if (needed <= MEM_MAXSIZE && needed != size && PcMemLockCount(handle) == 0 && PcMemRealloc(handle, (DWORD)needed) == NOERROR)
        size = (DWORD)needed;
    bool fits = needed <= size;
    header.Runs = fits ? (WORD)runs.size() : 0;
    header.Flags = fits ? 0 : IDTABLE_SCAN;
    table.step = header.Step;
    table.runs = header.Runs;
    table.runs = (WORD)std::min<size_t>(runs.size(), 0xFFFF);
    table.lastRunLength = runs.empty() ? 0 : runs.back().first;
    table.lastRunFirst = runs.empty() ? 0 : runs.back().second;
    table.scanMode = !fits;
    void* cursor = PcMemLock(handle);
    PcOdsWrite(&cursor, ODS_IDTABLE, &header, 1);
    for (size_t i = 0; i < header.Runs; ++i) {
        PcOdsWrite(&cursor, ODS_BYTE, &runs[i].first, 1);
        PcOdsWrite(&cursor, ODS_DWORD, &runs[i].second, 1);
    }
    PcMemUnlock(handle);
}

void WriteHeader(IDTABLEHANDLE handle, const Table& table)
{
    IDTABLE header{};
    header.Magic = IDTABLE_MAGIC;
    header.Step = table.step;
    header.Runs = table.scanMode ? 0 : table.runs;
    header.Flags = table.scanMode ? IDTABLE_SCAN : 0;
    header.Count = (DWORD)table.ids.size();
    void* cursor = PcMemLock(handle);
    PcOdsWrite(&cursor, ODS_IDTABLE, &header, 1);
    PcMemUnlock(handle);
}

/* An id above all others (the common way tables are filled) extends the layout in place: the
 * last run grows, or one run is added in a block grown by half again; when the block cannot grow
 * the table turns to scan access. False when the id is not such an id. */
bool Append(IDTABLEHANDLE handle, Table& table, NOTEID id)
{
    if ((table.step == 4 && id % 4) || table.ids.empty() || id <= *table.ids.rbegin())
        return false;
    bool extends = table.lastRunLength < 0xFF && id == table.lastRunFirst + (table.lastRunLength + 1u) * table.step;
    size_t runAt = HeaderSize() + (extends ? table.runs - 1u : table.runs) * IDTABLE_RUN_SIZE;
    if (!table.scanMode && !extends && runAt + IDTABLE_RUN_SIZE > PcMemSize(handle)) {
        DWORD size = PcMemSize(handle);
        size_t grown = std::min<size_t>(MEM_MAXSIZE, std::max<size_t>(runAt + IDTABLE_RUN_SIZE, size + size / 2));
        if (runAt + IDTABLE_RUN_SIZE > MEM_MAXSIZE || PcMemLockCount(handle) ||
            PcMemRealloc(handle, (DWORD)grown) != NOERROR)
            table.scanMode = true;
    }
    if (extends) {
        ++table.lastRunLength;
    } else {
        ++table.runs;
        table.lastRunFirst = id;
        table.lastRunLength = 0;
    }
    table.ids.insert(table.ids.end(), id);
    if (!table.scanMode) {
        void* cursor = (unsigned char*)PcMemLock(handle) + runAt;
        PcOdsWrite(&cursor, ODS_BYTE, &table.lastRunLength, 1);
        PcOdsWrite(&cursor, ODS_DWORD, &table.lastRunFirst, 1);
        PcMemUnlock(handle);
    }
    WriteHeader(handle, table);
    return true;
}

template <class Change>
STATUS Changing(IDTABLEHANDLE handle, Change change)
{
    IdTableLock lock(IdTablesMutex());
    Table* table = Find(handle);
    if (!table)
        return ERR_IDTABLE_INVALID_HANDLE;
    STATUS status = change(*table);
    Rewrite(handle, *table);
    return status;
}

}  // namespace

STATUS NewIdTable(const std::vector<NOTEID>& ids, IDTABLEHANDLE* rettable)
{
    if (!rettable)
        return ERR_IDTABLE_NULL_ARGUMENT;
    *rettable = NULLHANDLE;
    IdTableLock lock(IdTablesMutex());
    MEMHANDLE handle;
    if (STATUS status = PcMemAlloc(0, HeaderSize(), &handle))
        return status;
    Table& table = Tables()[handle];
    table = Table{};
    table.ids.insert(ids.begin(), ids.end());
    Rewrite(handle, table);
    *rettable = handle;
    return NOERROR;
}

bool IdTableIds(IDTABLEHANDLE handle, std::vector<NOTEID>& ids)
{
    IdTableLock lock(IdTablesMutex());
    Table* table = Find(handle);
    if (!table)
        return false;
    ids.assign(table->ids.begin(), table->ids.end());
    return true;
}

namespace {

/* Changes a table by the ids of another, read under the same hold of the lock as the change, so
 * that no change to either comes between (the other may be the table itself: its ids are a copy). */
template <class Change>
STATUS ChangingByIdsOf(IDTABLEHANDLE handle, IDTABLEHANDLE other, Change change)
{
    std::vector<NOTEID> ids;
    IdTableLock lock(IdTablesMutex());
    if (!IdTableIds(other, ids))
        return ERR_IDTABLE_INVALID_HANDLE;
    return Changing(handle, [&](Table& table) {
        change(table, ids);
        return NOERROR;
    });
}

}  // namespace

}  // namespace ipellum

using namespace ipellum;

STATUS PcIdTableCreate(WORD idsize, IDTABLEHANDLE* rettable)
{
    if (rettable)
        *rettable = NULLHANDLE;
    if (idsize != sizeof(NOTEID))
        return ERR_IDTABLE_ID_SIZE;
    return NewIdTable({}, rettable);
}

STATUS PcIdTableDestroy(IDTABLEHANDLE handle)
{
    IdTableLock lock(IdTablesMutex());
    if (!Find(handle))
        return ERR_IDTABLE_INVALID_HANDLE;
    if (STATUS status = PcMemFree(handle))
        return status;
    Tables().erase(handle);
    return NOERROR;
}

STATUS PcIdTableInsert(IDTABLEHANDLE handle, NOTEID id, BOOL* retchanged)
{
    {
        IdTableLock lock(IdTablesMutex());
        Table* table = Find(handle);
        if (table && Append(handle, *table, id)) {
            if (retchanged)
                *retchanged = TRUE;
            return NOERROR;
        }
    }
    return Changing(handle, [&](Table& table) {
        bool inserted = table.ids.insert(id).second;
        if (retchanged)
            *retchanged = inserted;
        return NOERROR;
    });
}

STATUS PcIdTableDelete(IDTABLEHANDLE handle, NOTEID id, BOOL* retchanged)
{
    return Changing(handle, [&](Table& table) {
        bool erased = table.ids.erase(id) != 0;
        if (retchanged)
            *retchanged = erased;
        return NOERROR;
    });
}

STATUS PcIdTableInsertAll(IDTABLEHANDLE handle, IDTABLEHANDLE other)
{
    return ChangingByIdsOf(handle, other, [](Table& table, const std::vector<NOTEID>& ids) {
        table.ids.insert(ids.begin(), ids.end());
    });
}

STATUS PcIdTableDeleteAll(IDTABLEHANDLE handle, IDTABLEHANDLE other)
{
    return ChangingByIdsOf(handle, other, [](Table& table, const std::vector<NOTEID>& ids) {
        for (NOTEID id : ids)
            table.ids.erase(id);
    });
}

STATUS PcIdTableIntersect(IDTABLEHANDLE a, IDTABLEHANDLE b, IDTABLEHANDLE* retresult)
{
    if (retresult)
        *retresult = NULLHANDLE;
    std::vector<NOTEID> first, second, both;
    IdTableLock lock(IdTablesMutex());
    if (!IdTableIds(a, first) || !IdTableIds(b, second))
        return ERR_IDTABLE_INVALID_HANDLE;
    std::set_intersection(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(both));
    return NewIdTable(both, retresult);
}

STATUS PcIdTableClear(IDTABLEHANDLE handle)
{
    return Changing(handle, [](Table& table) {
        table.ids.clear();
        return NOERROR;
    });
}

STATUS PcIdTableCopy(IDTABLEHANDLE handle, IDTABLEHANDLE* retcopy)
{
    if (retcopy)
        *retcopy = NULLHANDLE;
    std::vector<NOTEID> ids;
    IdTableLock lock(IdTablesMutex());
    if (!IdTableIds(handle, ids))
        return ERR_IDTABLE_INVALID_HANDLE;
    return NewIdTable(ids, retcopy);
}

BOOL PcIdTableContains(IDTABLEHANDLE handle, NOTEID id)
{
    IdTableLock lock(IdTablesMutex());
    Table* table = Find(handle);
    return table && table->ids.count(id) ? TRUE : FALSE;
}

BOOL PcIdTableScan(IDTABLEHANDLE handle, BOOL first, NOTEID* retid)
{
    IdTableLock lock(IdTablesMutex());
    Table* table = Find(handle);
    if (!table || !retid)
        return FALSE;
    // The cursor is the last id given, so that a change between two calls does not derail it.
    auto next = first || !table->scanning ? table->ids.begin() : table->ids.upper_bound(table->scanned);
    if (next == table->ids.end())
        return FALSE;
    table->scanning = true;
    table->scanned = *next;
    *retid = *next;
    return TRUE;
}

DWORD IDEntries(IDTABLEHANDLE handle)
{
    IdTableLock lock(IdTablesMutex());
    Table* table = Find(handle);
    return table ? (DWORD)table->ids.size() : 0;
}
