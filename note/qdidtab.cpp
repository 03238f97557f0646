/*
 * qdidtab.cpp: the library's object over a platform ID table: changes, membership, positional
 * access that walks the table's runs from where the last access stopped, and the open note bodies
 * of the notes taken from the table. The ids are the platform's; its rule: any change to the table
 * forgets the walk's place, so a position always counts from the table as it is.
 */
#include <memory>

#include "qdnote.h"

#include "pcidtab.h"
#include "pcmem.h"

// Takes over the table handle: Close, run by the destructor at the latest, destroys it, so the
// caller must not free it as well.
QDIDTable::QDIDTable(IDTABLEHANDLE table)
    : Closed(0), InRunIndex(0), ScannedID(0), Position(0), CurrentRun(nullptr), FirstRun(nullptr), ScanMode(0),
      LastRun(nullptr), Count(0), TableHandle(table), Header{}
{
    Init();
}

// With no table there is nothing for Init to read. Count stays 0, so operator[] refuses every
// index.
QDIDTable::QDIDTable()
    : Closed(0), InRunIndex(0), ScannedID(0), Position(0), CurrentRun(nullptr), FirstRun(nullptr), ScanMode(0),
      LastRun(nullptr), Count(0), TableHandle(0), Header{}
{
}

// Closing an object that was closed before is harmless, as Close then returns at its first test.
QDIDTable::~QDIDTable()
{
    QDIDTable::Close();
}

// A run is one length byte followed by its first id. The id therefore starts at an odd offset from
// the run and is read through the ODS call, not through a DWORD pointer.
DWORD QDIDTable::RunFirst(const BYTE* run)
{
    const void* p = run + 1;
    DWORD first = 0;
    PcOdsRead(&p, ODS_DWORD, &first, 1);
    return first;
}

// The lock is kept from one access to the next, so a second call does nothing. Scan mode needs no
// lock, since there the platform reads the table by its handle.
void QDIDTable::LockHandle()
{
    if (Locked || ScanMode || !TableHandle)
        return;
    Locked = QDLockedBlock(TableHandle);
}

void QDIDTable::UnlockHandle()
{
    Locked.Unlock();
}

// Reads the table afresh and puts the cursor on index 0. It runs after construction and after
// changes, because a change can alter the count, the runs and the block's address.
void QDIDTable::Init()
{
    // Cleared before LockHandle, which would refuse to lock while an earlier scan mode still
    // stood.
    ScanMode = 0;
    Count = IDEntries(TableHandle);
    Position = 0;
    UnlockHandle();
    LockHandle();
    if (!Locked.As<BYTE>()) {
        CurrentRun = FirstRun = LastRun = nullptr;
        return;
    }
    const void* p = Locked.As<BYTE>();
    PcOdsRead(&p, ODS_IDTABLE, &Header, 1);
    FirstRun = static_cast<const BYTE*>(p);
    // The runs must lie inside the table's block and hold as many ids as the table counts;
    // otherwise the ids are read through the platform's scan.
    DWORD size = PcMemSize(TableHandle);
    DWORD headerBytes = (DWORD)(FirstRun - Locked.As<BYTE>());
    bool runsFit = headerBytes + (DWORD)Header.Runs * IDTABLE_RUN_SIZE <= size;
    if (runsFit && !(Header.Flags & IDTABLE_SCAN)) {
        DWORD total = 0;
        // The length byte is one less than the ids in the run: length bytes 3 and 0 stand for 4 +
        // 1 = 5 ids, which must equal Count.
        for (DWORD i = 0; i < Header.Runs; ++i)
            total += (DWORD)FirstRun[i * IDTABLE_RUN_SIZE] + 1;
        runsFit = total == Count;
    }
    if ((Header.Flags & IDTABLE_SCAN) || !runsFit) {
        ScanMode = 1;
        UnlockHandle();
        // ScannedID now holds the id at index 0, in step with Position, so later accesses can scan
        // on from here.
        if (Count)
            PcIdTableScan(TableHandle, TRUE, &ScannedID);
        return;
    }
    CurrentRun = FirstRun;
    InRunIndex = 0;
    // LastRun points at the last run itself, not one past it; NextValidEntry depends on that.
    LastRun = FirstRun;
    if (Header.Runs > 1)
        LastRun = FirstRun + (Header.Runs - 1) * IDTABLE_RUN_SIZE;
}

void QDIDTable::NextValidEntry()
{
    if (!CurrentRun || CurrentRun >= LastRun)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    CurrentRun += IDTABLE_RUN_SIZE;
}

void QDIDTable::PrevValidEntry()
{
    if (!CurrentRun || CurrentRun <= FirstRun)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    CurrentRun -= IDTABLE_RUN_SIZE;
}

// Returns the id at a zero-based index. The cursor (CurrentRun, InRunIndex, Position) stays where
// the last access left it, so reading in order costs one small step per id.
DWORD QDIDTable::operator[](DWORD index)
{
    if (Closed)
        QDThrow(QDERR_NO_BODY);
    if (index >= Count)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    if (ScanMode) {
        if (index == 0) {
            PcIdTableScan(TableHandle, TRUE, &ScannedID);
        } else if (index > Position) {
            // The platform's scan only goes forward: a higher index continues from Position, a
            // lower one starts again at the first id, and the same index returns the id already
            // held.
            for (DWORD i = Position; i < index; ++i)
                PcIdTableScan(TableHandle, FALSE, &ScannedID);
        } else if (index < Position) {
            PcIdTableScan(TableHandle, TRUE, &ScannedID);
            for (DWORD i = 0; i < index; ++i)
                PcIdTableScan(TableHandle, FALSE, &ScannedID);
        }
        Position = index;
        return ScannedID;
    }
    // The cursor points into the memory the last Init read: relock it there.
    BYTE* before = Locked.As<BYTE>();
    LockHandle();
    if (!Locked.As<BYTE>())
        QDThrow(QDERR_NO_BODY);
    if (before == nullptr && Locked.As<BYTE>() && FirstRun) {
        // The block may have moved while unlocked: keep the cursor as offsets from the header.
        const BYTE* base = Locked.As<BYTE>();
        const void* p = base;
        IDTABLE header{};
        PcOdsRead(&p, ODS_IDTABLE, &header, 1);
        const BYTE* first = static_cast<const BYTE*>(p);
        if (first != FirstRun) {
            // Both offsets are taken before FirstRun is overwritten, since they are measured from
            // the old address.
            ptrdiff_t current = CurrentRun - FirstRun;
            ptrdiff_t last = LastRun - FirstRun;
            FirstRun = first;
            CurrentRun = first + current;
            LastRun = first + last;
        }
    }
    if (index == 0) {
        CurrentRun = FirstRun;
        InRunIndex = 0;
    } else if (index == Count - 1) {
        CurrentRun = LastRun;
        // The highest in-run index equals the length byte, so the last id is reached without
        // walking the runs between.
        InRunIndex = RunLength(LastRun);
    } else if (index > Position) {
        DWORD d = index - Position;
        DWORD room = (DWORD)RunLength(CurrentRun) - InRunIndex;
        if (d <= room) {
            InRunIndex = (BYTE)(InRunIndex + d);
        } else {
            // Example with runs of 4, 3 and 5 ids, going from index 1 to 8: d is 7 and room 2,
            // leaving 5. The second run takes 3 and leaves 2, so the id is at in-run index 1 of
            // the third run, and 4 + 3 + 1 = 8.
            d -= room;
            NextValidEntry();
            while (d > (DWORD)RunLength(CurrentRun) + 1) {
                d -= (DWORD)RunLength(CurrentRun) + 1;
                NextValidEntry();
            }
            InRunIndex = (BYTE)(d - 1);
        }
    } else if (index < Position) {
        DWORD d = Position - index;
        DWORD room = InRunIndex;
        if (d <= room) {
            InRunIndex = (BYTE)(InRunIndex - d);
        } else {
            // The same runs backwards, from index 8 to 2: d is 6 and room 1, leaving 5. The second
            // run takes 3 and leaves 2, which counts from the end of the first run: 3 + 1 - 2 = 2.
            d -= room;
            PrevValidEntry();
            while (d > (DWORD)RunLength(CurrentRun) + 1) {
                d -= (DWORD)RunLength(CurrentRun) + 1;
                PrevValidEntry();
            }
            InRunIndex = (BYTE)((DWORD)RunLength(CurrentRun) + 1 - d);
        }
    }
    Position = index;
    // The ids of a run lie Step apart: with a first id of 2300 and a Step of 4, in-run index 2
    // gives 2308.
    return (DWORD)InRunIndex * Header.Step + RunFirst(CurrentRun);
}

DWORD QDIDTable::GetCount() const
{
    if (Closed)
        QDThrow(QDERR_NO_BODY);
    return Count;
}

BOOL QDIDTable::Contains(DWORD noteid)
{
    if (Closed)
        QDThrow(QDERR_NO_BODY);
    QDAssert(noteid != 0, "noteid", __FILE__, __LINE__);
    return PcIdTableContains(TableHandle, noteid);
}

IDTABLEHANDLE QDIDTable::GetIDTable()
{
    if (Closed)
        QDThrow(QDERR_NO_BODY);
    // The handle goes out unlocked, so the caller can pass it to platform calls that need to lock
    // or resize it. The next operator[] locks it again.
    UnlockHandle();
    return TableHandle;
}

// For the methods that return a status; those that return a value throw the same error instead.
QDRESULT QDIDTable::CheckOpen() const
{
    return Closed ? QDReport(QDERR_NO_BODY) : 0;
}

// A refused change keeps the count and the cursor, and the next operator[] takes the lock again.
QDRESULT QDIDTable::Changed(STATUS status)
{
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    Init();
    return 0;
}

QDRESULT QDIDTable::Add(DWORD noteid)
{
    if (QDRESULT status = CheckOpen())
        return status;
    QDAssert(noteid != 0, "noteid", __FILE__, __LINE__);
    // The lock goes first, because the platform may have to resize or move the block to make room.
    UnlockHandle();
    return Changed(PcIdTableInsert(TableHandle, noteid, nullptr));
}

QDRESULT QDIDTable::Remove(DWORD noteid)
{
    if (QDRESULT status = CheckOpen())
        return status;
    QDAssert(noteid != 0, "noteid", __FILE__, __LINE__);
    UnlockHandle();
    return Changed(PcIdTableDelete(TableHandle, noteid, nullptr));
}

QDRESULT QDIDTable::Add(IDTABLEHANDLE table)
{
    if (QDRESULT status = CheckOpen())
        return status;
    QDAssert(table && IDEntries(table), "idtable && IDEntries(idtable)", __FILE__, __LINE__);
    UnlockHandle();
    STATUS status = PcIdTableInsertAll(TableHandle, table);
    // Unlike a single id's change, this reads the table again before the status is looked at, so
    // the count and runs match the table even after a failure.
    Init();
    return QDReport(QDPlatformStatus(status));
}

QDRESULT QDIDTable::Remove(IDTABLEHANDLE table)
{
    if (QDRESULT status = CheckOpen())
        return status;
    QDAssert(table && IDEntries(table), "idtable && IDEntries(idtable)", __FILE__, __LINE__);
    UnlockHandle();
    STATUS status = PcIdTableDeleteAll(TableHandle, table);
    Init();
    return QDReport(QDPlatformStatus(status));
}

QDRESULT QDIDTable::RemoveAll()
{
    if (QDRESULT status = CheckOpen())
        return status;
    UnlockHandle();
    // Init then finds a Count of 0, and every index is refused until ids are added.
    return Changed(PcIdTableClear(TableHandle));
}

// Gives null when no body is listed under the id. No reference is added for the caller.
QDNoteBody* QDIDTable::GetNoteBody(DWORD noteid) const
{
    if (Closed)
        QDThrow(QDERR_NO_BODY);
    QDNoteBodyEntry* entry = static_cast<QDNoteBodyEntry*>(NoteBodies.FindObject(noteid));
    return entry ? entry->Note : nullptr;
}

QDRESULT QDIDTable::AddNoteBody(QDNoteBody* body)
{
    if (QDRESULT status = CheckOpen())
        return status;
    if (!body)
        return QDReport(QDERR_NULL_POINTER);
    auto entry = std::make_unique<QDNoteBodyEntry>(body);
    QDRESULT status = 0;
    try {
        // Within this scope list errors are thrown; the catch turns them back into a status, so
        // both ways of failing end in the one test below.
        QDThrowAllErrorsScope scope;
        status = NoteBodies.AddObject(entry.get(), body->GetNoteID());
    } catch (QDRESULT thrown) {
        status = thrown;
    }
    if (status != 0)
        return QDReport(status);
    entry.release();  // the list holds it now
    // The reference is taken only once the entry is listed, so a failure has none to give back.
    // RemoveNoteBody or Close releases it.
    body->AddReference();
    return 0;
}

QDRESULT QDIDTable::RemoveNoteBody(QDNoteBody* body)
{
    if (QDRESULT status = CheckOpen())
        return status;
    if (!body)
        return QDReport(QDERR_NULL_POINTER);
    // The entry is found by the body it holds: the body's note id may have changed since it was
    // added (a new note gets its id when it is saved).
    QDNoteBodyEntry* found = nullptr;
    for (QDPellumClass* p = NoteBodies.GetFirst(); p && !found; p = NoteBodies.GetNext(p))
        if (static_cast<QDNoteBodyEntry*>(p)->Note == body)
            found = static_cast<QDNoteBodyEntry*>(p);
    if (!found)
        return QDWARN_NOT_FOUND;
    QDRESULT status = NoteBodies.DeleteObject(found);
    if (status != 0)
        return QDReport(status);
    // Released last, as this may be the final reference; the body must not be used here
    // afterwards.
    QDBody::ReleaseReference(body);
    return 0;
}

QDRESULT QDIDTable::Close()
{
    if (Closed)
        return QDWARN_NOT_OPEN;
    if (TableHandle) {
        UnlockHandle();
        PcIdTableDestroy(TableHandle);
        TableHandle = 0;
    }
    // Each round removes the first entry itself, so the loop ends whatever the keys say.
    while (QDPellumClass* first = NoteBodies.GetFirst()) {
        // The body is read out of its entry first, because the entry does not outlive its removal.
        QDNoteBody* body = static_cast<QDNoteBodyEntry*>(first)->Note;
        QDASSERT(NoteBodies.DeleteObject(first) == 0);  // the first entry is in the list
        QDBody::ReleaseReference(body);
    }
    Closed = 1;
    Count = 0;
    CurrentRun = FirstRun = LastRun = nullptr;
    return 0;
}
