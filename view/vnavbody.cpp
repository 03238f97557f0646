/*
 * vnavbody.cpp: the navigator body, one open reader of a view's collection: opening over the
 * whole collection, a subtree or the matches of a lookup, entries by position and index, counts,
 * ID tables, moves, key lookup, full-text search and the deletion of the documents behind entries.
 * It keeps no design. Its rule: it is the one gate to the platform's entry reader, and every
 * platform status comes back as the operation's own.
 */
#include "qdview.h"

#include <cstring>
#include <memory>

#include "qddoc.h"
#include "qdft.h"
#include "pcdb.h"
#include "pcenv.h"
#include "pcft.h"
#include "pcidtab.h"
#include "pcnote.h"

#include "../core/scoped.h"

namespace {

// The two masks for reading a complete entry; the full-text one has one bit more, 0x0200. They
// decide what the buffer holds that MakeEntry passes to the entry body, so a change here must be
// matched there.
constexpr DWORD kEntryMask = 0x8485;
constexpr DWORD kFullTextMask = 0x8685;
// As a skip count this means as far as the navigation goes, as a read count no limit.
// CreateIDTable also tests for this value and then does not count down.
constexpr DWORD kAll = 0xFFFFFFFFu;
// The highest valid Level. As a MaxLevel it stands for no lower limit, and LevelFlags then leaves
// the limit flag out.
constexpr BYTE kDeepest = MAXTUMBLERLEVELS - 1;

/* The leading word of a one-entry read (its note id, its unread mark), the buffer freed however
 * the read goes; zero when the buffer is too short to hold it. */
template <class T>
T TakeHead(MEMHANDLE buffer)
{
    // Declared before the lock on purpose: locals are destroyed in reverse order, so the block is
    // unlocked before it is freed.
    QDOwnedBlock owned(buffer);
    DWORD size = 0;
    QDLockedBlock bytes(buffer, &size);
    T value{};
    if (bytes && size >= sizeof value)
        std::memcpy(&value, bytes.Get(), sizeof value);
    return value;
}

/* A position the platform moved must still fit its record; anything else is damaged data. */
[[nodiscard]] QDRESULT CheckTaken(const COLLECTIONPOSITION* p)
{
    // Valid levels run from 0 to MAXTUMBLERLEVELS - 1; callers must check before using Level as an
    // index into Ordinal.
    return p->Level >= MAXTUMBLERLEVELS ? QDERR_CORRUPT : 0;
}

/* Runs a call that may throw and gives its status instead. */
template <class Call>
[[nodiscard]] QDRESULT Status(Call call)
{
    // Only a thrown QDRESULT is turned into a status; other exceptions pass through.
    try {
        return call();
    } catch (QDRESULT thrown) {
        return thrown;
    }
}

}  // namespace

/* ---- Opening and closing ---- */

QDVFNavigatorBody::QDVFNavigatorBody(QDViewFolderBody* view, QDRESULT* status, DBHANDLE entrydb,
                                     const QDVFPosition* start, DWORD depth, DWORD flags)
    : QDBody(view ? view->GetSession() : nullptr)
{
    QDAssert(status != nullptr, "error", "vnavbody", __LINE__);
    // Sets the handles to 0 before anything can fail, so that the clean-up below and the
    // destructor do not act on random values.
    Init();
    View = nullptr;
    EntryDb = entrydb;
    Cache.Init(this);
    *status = 0;
    DBHANDLE viewdb = view->GetDatabaseBody()->GetDbHandle();
    // This flag changes what start and depth mean. Normally start is the parent of the wanted
    // subtree and depth is its number of levels; for a lookup result, start is the first match and
    // depth the number of matches.
    bool internal = (flags & QDVFOPENFLAGS_SEARCH_RESULT) != 0;
    if (start && !start->GetCollectionPosition()) {
        *status = QDERR_UNINITIALIZED_ARGUMENT;
        ClosedErrorCode = *status;
        return;
    }
    // The unread table has to exist before the collection is opened, because the open call takes
    // it. From here on the body owns it.
    if (flags & QDVFOPENFLAGS_USE_UNREAD_LIST) {
        char user[257] = {0};
        STATUS got = PcUserNameCurrent(user);
        if (got == NOERROR)
            got = PcUnreadTableGet(entrydb, user, (WORD)std::strlen(user), TRUE, &UnreadTable);  // the documents' marks
        if (got != NOERROR) {
            *status = QDPlatformStatus(got);
            UnreadTable = 0;
            ClosedErrorCode = *status;
            return;
        }
    }
    // The platform takes 16 flag bits, so higher option bits are cut off here and must be tested
    // in flags itself.
    WORD openFlags = (WORD)(flags & 0xFFFF);
    if (!internal)
        openFlags |= 0x20;
    HCOLLECTION collection = 0;
    STATUS opened = PcCollectionOpen(viewdb, entrydb, view->GetNoteID(), openFlags, UnreadTable, &collection,
                                     nullptr, nullptr, nullptr, nullptr);
    if (opened != NOERROR) {
        *status = QDPlatformStatus(opened);
    } else {
        Collection = collection;
        if (start)
            StartPosition = *start;
        // The read moves the position it is given, so it works on a copy and StartPosition keeps
        // its value until the result is known.
        COLLECTIONPOSITION at = *StartPosition.GetCollectionPosition();
        MEMHANDLE buffer = 0;
        WORD length = 0;
        // A trial read of one note id proves that there is something to navigate. For a subtree it
        // steps once to the first child of start; for a whole collection or a lookup result it
        // reads the start itself.
        QDRESULT read = ReadEntries(&at, (start && !internal) ? NAVIGATE_CHILD : NAVIGATE_CURRENT,
                                    (start && !internal) ? 1 : 0, NAVIGATE_CURRENT, 1, READ_MASK_NOTEID, &buffer,
                                    &length, nullptr, nullptr, nullptr);
        // TakeHead normally frees the buffer, but it is not reached when the moved position is
        // damaged, so the buffer is freed here.
        if (read == 0 && (read = CheckTaken(&at)) != 0)
            PcMemFree(buffer);
        if (read == 0) {
            DWORD id = TakeHead<DWORD>(buffer);
            // Whether the navigator counts as categorized is decided by this first entry alone: a
            // category id there sets the flag.
            if (id & NOTEID_CATEGORY)
                NavigatorFlags |= kCategorized;
            if (start) {
                NavigatorFlags |= kRestricted;
                COLLECTIONPOSITION* sp = StartPosition.GetCollectionPosition();
                if (internal) {
                    // Matches are neighbours on one level. With start 3.4 and 5 matches, both
                    // limits become 1 and the navigator covers 3.4 to 3.8. The count is known from
                    // the caller and needs no read.
                    sp->MinLevel = sp->MaxLevel = (BYTE)sp->Level;
                    EntryCount = depth;
                    NavigatorFlags |= kCountKnown | kSearchResult;
                } else {
                    // The navigator starts at the first child and keeps to the levels below it.
                    std::memcpy(sp, &at, QDVFPositionBytes(&at));
                    sp->MinLevel = (BYTE)at.Level;
                    // Depth counts levels from the first child down, and 0 means no limit. For a
                    // start of 2 the first child is 2.1 at Level 1: depth 1 gives MaxLevel 1,
                    // depth 2 gives 2. The cap below keeps the value within the ordinals.
                    DWORD deepest = depth == 0 ? kDeepest : (DWORD)at.Level + depth - 1;
                    sp->MaxLevel = (BYTE)(deepest > kDeepest ? kDeepest : deepest);
                }
            }
            View = view;
        } else if (read == QDWARN_NOT_FOUND && !start) {
            // An empty view is a valid result: the navigator stays open with a known count of 0.
            // When a start was given, finding nothing there is an error instead.
            NavigatorFlags |= kCountKnown;
            EntryCount = 0;
            View = view;
        } else {
            *status = read == QDWARN_NOT_FOUND ? QDERR_NOT_FOUND : read;
            // Clean-up after a failure already reported: that first failure is what the caller gets.
            PcCollectionClose(Collection);
            // Set to 0 so that the destructor's Close does not close the collection a second time.
            Collection = 0;
        }
    }
    if (*status) {
        // Close cannot do this, because it returns at once when there is no collection. The
        // failure is also kept in ClosedErrorCode, so later calls on this body report why it could
        // not be opened.
        if (UnreadTable)
            PcIdTableDestroy(UnreadTable);
        UnreadTable = 0;
        ClosedErrorCode = *status;
    }
}

QDVFNavigatorBody::~QDVFNavigatorBody()
{
    // Destructors are noexcept by default, so an exception leaving this one would end the program.
    // The status of the close is dropped.
    try {
        QDVFNavigatorBody::Close();
    } catch (...) {
    }
}

// Resets the fields without releasing anything, so handles must be freed before it is called on a
// used body. The constructor and Close share it.
void QDVFNavigatorBody::Init()
{
    Collection = 0;
    EntryCount = 0;
    NavigatorFlags = 0;
    IDTable = 0;
    UnreadTable = 0;
    ClosedErrorCode = QDERR_NO_COLLECTION_OPEN_VIEW;
}

// Can be called repeatedly: without a collection it reports success. The ID table that GetIDTable
// handed out is destroyed here, so callers must not use it after the close.
QDRESULT QDVFNavigatorBody::Close()
{
    if (!Collection)
        return 0;
    // The status is kept and returned at the end, so a failing close still releases the tables and
    // resets the body. The unread table is destroyed after the collection that was opened with it.
    STATUS closed = PcCollectionClose(Collection);
    if (IDTable)
        PcIdTableDestroy(IDTable);
    if (UnreadTable)
        PcIdTableDestroy(UnreadTable);
    Init();
    StartPosition = QDVFPosition();
    View = nullptr;
    Cache.Close();
    return QDPlatformStatus(closed);
}

/* ---- The gate to the platform ---- */

QDRESULT QDVFNavigatorBody::ReadEntries(COLLECTIONPOSITION* position, WORD skipNavigation, DWORD skipCount,
                                        WORD returnNavigation, DWORD maxEntries, DWORD returnMask,
                                        MEMHANDLE* buffer, WORD* length, DWORD* skipped, DWORD* returned,
                                        WORD* signal) const
{
    // Callers must have tested Collection and reported ClosedErrorCode themselves. In return, a
    // buffer they get with status 0 is theirs to free, and on any other status there is none to
    // free.
    QDAssert(Collection != 0, "Collection", "vnavbody", __LINE__);
    if (buffer)
        *buffer = 0;
    // Stands in when the caller does not ask for the number of entries, because the test for an
    // empty read below needs it.
    DWORD got = 0;
    STATUS status = VCXReadEntries(Collection, position, skipNavigation, skipCount, returnNavigation, maxEntries,
                                   returnMask, buffer, length, skipped, returned ? returned : &got, signal);
    if (status != NOERROR) {
        if (buffer && *buffer) {
            PcMemFree(*buffer);
            *buffer = 0;
        }
        // The mask removes the two top bits, which are not part of the error code. Not found is
        // turned into a warning, since callers treat it as the end of a navigation or an empty
        // range and not as a platform failure.
        return (status & 0x3FFF) == ERR_NOT_FOUND ? QDWARN_NOT_FOUND : QDPlatformStatus(status);
    }
    // A pure skip has no buffer to judge, so success of the platform call is enough; the caller
    // looks at skipped.
    if (maxEntries == 0 || !buffer)
        return 0;
    DWORD count = returned ? *returned : got;
    if (*buffer && (!length || *length) && count)
        return 0;
    // The platform may report success and still deliver no entries. That counts as not found too,
    // so callers need to test only one status for it.
    if (*buffer) {
        PcMemFree(*buffer);
        *buffer = 0;
    }
    return QDWARN_NOT_FOUND;
}

QDRESULT QDVFNavigatorBody::MakeEntry(const QDVFPosition* position, MEMHANDLE buffer, WORD length,
                                      QDVFEntry* entry)
{
    // This method takes over the buffer: it frees it when the position is damaged and otherwise
    // passes it to the entry body. Callers must not free it after the call.
    if (QDRESULT bad = CheckTaken(position->GetCollectionPosition())) {
        PcMemFree(buffer);
        return bad;
    }
    QDRESULT status = 0;
    // Until the status is known, the unique_ptr owns the new body and deletes it on failure. Only
    // a complete one is released to the entry handle.
    auto made = std::make_unique<QDVFEntryBody>(this, position, buffer, length, &status);
    if (status)
        return status;
    *entry = made.release();
    return 0;
}

// Does two things that belong together: it writes the level limits into the given position and
// returns the flags that make the platform observe them. For a navigator over levels 1 to 2, both
// limits are written and both flags returned; without a restriction the position is unchanged and
// the result is 0.
WORD QDVFNavigatorBody::LevelFlags(COLLECTIONPOSITION* position) const
{
    if (!IsRestricted())
        return 0;
    const COLLECTIONPOSITION* sp = StartPosition.GetCollectionPosition();
    WORD flags = NAVIGATE_MINLEVEL;
    position->MinLevel = sp->MinLevel;
    if (sp->MaxLevel < kDeepest) {
        position->MaxLevel = sp->MaxLevel;
        flags |= NAVIGATE_MAXLEVEL;
    }
    return flags;
}

/* ---- Range and positions ---- */

int QDVFNavigatorBody::IsPositionInRange(const QDVFPosition* position) const
{
    QDAssert(position != nullptr, "position", "vnavbody", __LINE__);
    return IsPositionInRange(position->GetCollectionPosition());
}

int QDVFNavigatorBody::IsPositionInRange(const COLLECTIONPOSITION* p) const
{
    // A damaged or absent record is simply out of range, which also keeps the index accesses below
    // within the ordinals.
    if (!p || p->Level >= MAXTUMBLERLEVELS)
        return 0;
    const COLLECTIONPOSITION* sp = StartPosition.GetCollectionPosition();
    // Hits form a flat list, so a position here is just a hit number from 1 to EntryCount, not a
    // place in the view's outline.
    if (IsFTSearch())
        return p->Level == 0 && p->Ordinal[0] >= 1 && p->Ordinal[0] <= EntryCount;
    // Must come before the test for a restricted navigator, because the constructor marks a lookup
    // result as restricted too. With start 3.4 and 5 matches, l is 1 and the last ordinal must lie
    // from 4 to 8.
    if (IsSearchResult()) {
        WORD l = sp->Level;
        return p->Level == l && p->Ordinal[l] >= sp->Ordinal[l] && p->Ordinal[l] < sp->Ordinal[l] + EntryCount;
    }
    if (IsRestricted()) {
        if (p->Level < sp->MinLevel || p->Level > sp->MaxLevel)
            return 0;
        // The start is the first child, so the ordinals before its Level name the parent, and its
        // own ordinal is left out to let siblings pass. With start 2.1, position 2.5.3 passes on
        // its first ordinal 2, while 3.1 fails.
        for (WORD i = 0; i < sp->Level; ++i)
            if (p->Ordinal[i] != sp->Ordinal[i])
                return 0;
    }
    return 1;
}

QDRESULT QDVFNavigatorBody::ValidatePosition(const QDVFPosition* position) const
{
    if (!Collection)
        return QDReport(ClosedErrorCode);
    // A known count of 0 leaves no valid position, so the answer comes without a read.
    if (IsCountKnown() && EntryCount == 0)
        return QDReport(QDERR_NO_ENTRIES_VIEW_FOLDER);
    QDAssert(position != nullptr, "position", "vnavbody", __LINE__);
    if (!position->GetCollectionPosition())
        return QDERR_UNINITIALIZED_ARGUMENT;
    if (!IsPositionInRange(position))
        return QDERR_OUT_OF_RANGE;
    // For hits the range check is already complete, as the hit number is the whole position. In
    // the view a position can fit the levels and still have no entry, so it is read below.
    if (IsFTSearch())
        return 0;
    // Reads from a copy, so the caller's position stays as it is. The note id is asked for merely
    // to see whether an entry exists.
    COLLECTIONPOSITION at = *position->GetCollectionPosition();
    MEMHANDLE buffer = 0;
    QDRESULT status = ReadEntries(&at, NAVIGATE_CURRENT, 0, NAVIGATE_CURRENT, 1, READ_MASK_NOTEID, &buffer, nullptr,
                                  nullptr, nullptr, nullptr);
    if (status == QDWARN_NOT_FOUND)
        return QDERR_INVALID_PARAMETER;
    if (status)
        return status;
    PcMemFree(buffer);
    return 0;
}

/* ---- Entries ---- */

QDRESULT QDVFNavigatorBody::GetEntry(const QDVFPosition* position, QDVFEntry* entry, int noReadAhead)
{
    if (!Collection)
        return QDReport(ClosedErrorCode);
    if (IsCountKnown() && EntryCount == 0)
        return QDReport(QDERR_NO_ENTRIES_VIEW_FOLDER);
    QDAssert(position && entry, "position && entry", "vnavbody", __LINE__);
    if (!position->GetCollectionPosition())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (!IsPositionInRange(position))
        return QDReport(QDERR_OUT_OF_RANGE);
    // The cache gets the first chance. QDWARN_CANNOT_USE_VIEW_FOLDER means that it cannot serve
    // this request and the direct read below takes over; any other status, success included, is
    // final.
    QDRESULT cached = Cache.GetEntry(*position, entry, noReadAhead);
    if (cached != QDWARN_CANNOT_USE_VIEW_FOLDER)
        return QDReport(cached);
    COLLECTIONPOSITION at = *position->GetCollectionPosition();
    MEMHANDLE buffer = 0;
    WORD length = 0;
    // In a full-text navigator the position is a hit number, so the hit form of the navigation
    // code and the mask with the extra bit are needed together.
    QDRESULT status = ReadEntries(&at, NAVIGATE_CURRENT, 0, IsFTSearch() ? NAVIGATE_CURRENT_HIT : NAVIGATE_CURRENT,
                                  1, IsFTSearch() ? kFullTextMask : kEntryMask, &buffer, &length, nullptr, nullptr,
                                  nullptr);
    if (status == QDWARN_NOT_FOUND)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (status)
        return QDReport(status);
    return QDReport(MakeEntry(position, buffer, length, entry));
}

// The position must be the place that lastIndex stands for, because the entry is reached by steps
// relative to it. It is moved to the entry that was read.
QDRESULT QDVFNavigatorBody::GetEntry(DWORD index, DWORD lastIndex, QDVFPosition* position, QDVFEntry* entry)
{
    if (!Collection)
        return QDReport(ClosedErrorCode);
    if (IsCountKnown() && EntryCount == 0)
        return QDReport(QDERR_NO_ENTRIES_VIEW_FOLDER);
    QDAssert(position && entry, "position && entry", "vnavbody", __LINE__);
    if (!position->GetCollectionPosition())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    // A search knows its count, so an index past the end is refused without a read. Otherwise the
    // end shows when the steps run out.
    if (IsSearch() && index >= EntryCount)
        return QDReport(QDERR_SUBSCRIPT_RANGE);
    QDRESULT cached = Cache.GetEntry(index, lastIndex, position, entry);
    if (cached == QDWARN_NOT_FOUND)
        return QDReport(QDERR_SUBSCRIPT_RANGE);
    if (cached != QDWARN_CANNOT_USE_VIEW_FOLDER)
        return QDReport(cached);
    bool backwards = false;
    DWORD distance;
    // Takes the shorter way. From 10 to 8 it goes back 2 steps; from 10 to 3 going back would take
    // 7, more than the 3 steps from the start, so it goes forward from there. From 10 to 12 it
    // goes forward 2.
    if (index < lastIndex) {
        distance = lastIndex - index;
        backwards = true;
        if (distance > index) {
            backwards = false;
            distance = index;
            lastIndex = 0;
        }
    } else {
        distance = index - lastIndex;
    }
    // With lastIndex 0 the count begins at the start, whatever the position held. Callers rely on
    // this when they pass 0 because their place is no longer tied to an index.
    if (lastIndex == 0)
        *position = StartPosition;
    COLLECTIONPOSITION* at = position->GetCollectionPosition();
    WORD skip = IsFTSearch() ? (backwards ? NAVIGATE_PREV_HIT : NAVIGATE_NEXT_HIT)
                             : (backwards ? NAVIGATE_PREV : NAVIGATE_NEXT);
    skip |= LevelFlags(at);
    MEMHANDLE buffer = 0;
    WORD length = 0;
    QDRESULT status = ReadEntries(at, skip, distance, IsFTSearch() ? NAVIGATE_CURRENT_HIT : NAVIGATE_CURRENT, 1,
                                  IsFTSearch() ? kFullTextMask : kEntryMask, &buffer, &length, nullptr, nullptr,
                                  nullptr);
    if (status == QDWARN_NOT_FOUND)
        return QDReport(QDERR_SUBSCRIPT_RANGE);
    if (status)
        return QDReport(status);
    // The steps can leave the range without an error from the platform. Such an entry does not
    // belong to this navigator, so its buffer is freed and the position goes back to the start.
    if (!IsPositionInRange(at)) {
        PcMemFree(buffer);
        *position = StartPosition;
        return QDReport(QDERR_SUBSCRIPT_RANGE);
    }
    return QDReport(MakeEntry(position, buffer, length, entry));
}

// Counts by skipping as far as possible without reading entries, then keeps the number until
// Refresh or Close. It throws on failure, as its return value is the count.
DWORD QDVFNavigatorBody::GetEntryCount()
{
    if (!Collection)
        QDThrow(ClosedErrorCode);
    if (IsCountKnown())
        return EntryCount;
    QDAssert(!IsSearch(), "!IsSearch()", "vnavbody", __LINE__);
    COLLECTIONPOSITION at;
    WORD skip = NAVIGATE_NEXT;
    if (IsRestricted()) {
        at = *StartPosition.GetCollectionPosition();
        // From the entry the navigator was opened on, every step that keeps to the levels.
        at.Level = (WORD)(at.Level - 1);
        // Cutting the level turns a start of 2.1 into its parent 2, so that the first step lands
        // on 2.1 and counts it. Starting on 2.1 itself would give one too few.
        skip |= NAVIGATE_MINLEVEL;
        if (at.MaxLevel < kDeepest)
            skip |= NAVIGATE_MAXLEVEL;
    } else {
        // The all-zero position lies before the first entry, so the skip counts that entry as
        // well.
        std::memset(&at, 0, sizeof at);
        at.MaxLevel = kDeepest;
    }
    DWORD skipped = 0;
    QDRESULT status = ReadEntries(&at, skip, kAll, NAVIGATE_CURRENT, 0, 0, nullptr, nullptr, &skipped, nullptr,
                                  nullptr);
    // Not found just means that there was nothing to skip to; skipped then gives the count.
    if (status && status != QDWARN_NOT_FOUND)
        QDThrow(status);
    EntryCount = skipped;
    NavigatorFlags |= kCountKnown;
    return EntryCount;
}

QDRESULT QDVFNavigatorBody::Refresh()
{
    if (!Collection)
        return QDReport(ClosedErrorCode);
    // A search holds a fixed set of matches or hits, with its count and start set when it was
    // made, so it is refused here.
    if (IsSearch())
        return QDReport(QDERR_OPERATION_CANNOT_PERFORMED_NAVIGATOR);
    if (STATUS updated = PcCollectionUpdate(Collection))
        return QDReport(QDPlatformStatus(updated));
    // What was derived from the old contents goes: the count, the ID table and the cache. A table
    // handle that a caller got earlier from GetIDTable ends here as well.
    EntryCount = 0;
    NavigatorFlags &= ~kCountKnown;
    if (IDTable) {
        PcIdTableDestroy(IDTable);
        IDTable = 0;
    }
    Cache.Clear();
    COLLECTIONPOSITION at = *StartPosition.GetCollectionPosition();
    MEMHANDLE buffer = 0;
    // A trial read at the start shows whether entries are left. If there are none, the count is
    // marked as known with the 0 set above, and later calls report an empty navigator without
    // reading.
    QDRESULT status = ReadEntries(&at, NAVIGATE_CURRENT, 0, NAVIGATE_CURRENT, 1, READ_MASK_NOTEID, &buffer, nullptr,
                                  nullptr, nullptr, nullptr);
    if (status == 0) {
        PcMemFree(buffer);
        return 0;
    }
    if (status == QDWARN_NOT_FOUND) {
        NavigatorFlags |= kCountKnown;
        return 0;
    }
    return QDReport(status);
}

/* ---- ID tables and handles ---- */

QDRESULT QDVFNavigatorBody::CreateIDTable(COLLECTIONPOSITION* position, WORD skipNavigation, DWORD skipCount,
                                          WORD returnNavigation, DWORD count, IDTABLEHANDLE* table) const
{
    // A count of 0 is not allowed here; GetIDTable makes its empty table itself. On success the
    // caller owns the new table, on failure there is none.
    QDAssert(Collection && position && table && count, "Collection && position && table && count", "vnavbody",
             __LINE__);
    *table = 0;
    if (STATUS made = PcIdTableCreate(4, table))
        return QDPlatformStatus(made);
    DWORD left = count;
    // One platform read may deliver just part of the range, so batches are read until the count is
    // used up or the signal says there is no more.
    for (;;) {
        MEMHANDLE buffer = 0;
        WORD length = 0;
        DWORD returned = 0;
        WORD signal = 0;
        QDRESULT status = ReadEntries(position, skipNavigation, skipCount, returnNavigation, left, READ_MASK_NOTEID,
                                      &buffer, &length, nullptr, &returned, &signal);
        // The end of the entries is no failure: the table is returned with what was collected,
        // possibly empty.
        if (status == QDWARN_NOT_FOUND)
            break;
        if (status) {
            PcIdTableDestroy(*table);
            *table = 0;
            return status;
        }
        {
            // The inner block ends the lock and frees the buffer before the next round reads into
            // a new one.
            QDOwnedBlock owned(buffer);
            DWORD size = 0;
            QDLockedBlock locked(buffer, &size);
            const BYTE* ids = locked.As<const BYTE>();
            // Never more ids than the buffer holds.
            DWORD held = ids ? size / 4 : 0;
            for (DWORD i = 0; i < returned && i < held; ++i) {
                DWORD id;
                std::memcpy(&id, ids + 4 * i, 4);
                // Category ids do not name documents. Leaving them out matters, because these
                // tables are used to delete notes.
                if (id & NOTEID_CATEGORY)
                    continue;
                if (STATUS inserted = PcIdTableInsert(*table, id, nullptr)) {
                    PcIdTableDestroy(*table);
                    *table = 0;
                    return QDPlatformStatus(inserted);
                }
            }
        }
        // With count 10 and a first batch of 6, 4 are left. The comparison prevents the unsigned
        // value from wrapping below 0. With kAll nothing is counted down, and the signal ends the
        // loop.
        if (count != kAll)
            left = returned >= left ? 0 : left - returned;
        if (left == 0 || !(signal & SIGNAL_MORE_TO_DO))
            break;
        // The next batch goes on after the last entry read.
        skipNavigation = returnNavigation;
        // The read left the position on the last entry delivered, so one step is needed; with 0
        // that entry would be read twice.
        skipCount = 1;
    }
    return 0;
}

// The table is built on the first call and kept. It belongs to the body, so callers must not
// destroy it, and it lasts until Refresh, DeleteAllEntries or Close.
QDRESULT QDVFNavigatorBody::GetIDTable(IDTABLEHANDLE* table)
{
    if (!Collection)
        return QDReport(ClosedErrorCode);
    if (!table)
        return QDReport(QDERR_NULL_POINTER);
    if (!IDTable) {
        COLLECTIONPOSITION at = *StartPosition.GetCollectionPosition();
        WORD next = IsFTSearch() ? (WORD)NAVIGATE_NEXT_HIT : (WORD)(NAVIGATE_NEXT | LevelFlags(&at));
        // The start of a lookup result has equal level limits, so both flags together keep the
        // read to the siblings. LevelFlags would leave out the upper limit at the deepest level.
        if (IsSearchResult())
            next = NAVIGATE_NEXT | NAVIGATE_MINLEVEL | NAVIGATE_MAXLEVEL;
        DWORD count = IsSearch() ? EntryCount : kAll;
        // An empty search still has to give a valid table, and CreateIDTable does not accept a
        // count of 0.
        if (count == 0) {
            if (STATUS made = PcIdTableCreate(4, &IDTable))
                return QDReport(QDPlatformStatus(made));
        } else if (QDRESULT status = CreateIDTable(&at, NAVIGATE_CURRENT, 0, next, count, &IDTable)) {
            return QDReport(status);
        }
    }
    *table = IDTable;
    return 0;
}

// The handle stays the body's own and becomes invalid with Close. When closed, 0 is stored and the
// closed error code returned.
QDRESULT QDVFNavigatorBody::GetCollectionHandle(HCOLLECTION* handle) const
{
    QDAssert(handle != nullptr, "handle", "vnavbody", __LINE__);
    *handle = Collection;
    return Collection ? 0 : ClosedErrorCode;
}

QDRESULT QDVFNavigatorBody::GetViewFolder(QDViewFolder* view) const
{
    if (!Collection || !View)
        return QDReport(Collection ? QDERR_NO_COLLECTION_OPEN_VIEW : ClosedErrorCode);
    if (!view)
        return QDReport(QDERR_NULL_POINTER);
    *view = View;
    return 0;
}

QDDatabaseBody* QDVFNavigatorBody::GetEntryDatabaseBody() const
{
    if (!Collection)
        QDThrow(ClosedErrorCode);
    QDAssert(View != nullptr, "viewbody", "vnavbody", __LINE__);
    return View->GetEntryDatabase().GetDatabaseBody();
}

/* ---- Moves ---- */

QDRESULT QDVFNavigatorBody::Goto(QDNAVIGATION move, QDVFPosition* position, QDVFEntry* entry)
{
    if (!Collection)
        return QDReport(ClosedErrorCode);
    // In an empty navigator a move is at its end, a normal answer, where GetEntry reports an
    // error.
    if (IsCountKnown() && EntryCount == 0)
        return QDWARN_NOT_FOUND;
    QDAssert(position != nullptr, "position", "vnavbody", __LINE__);
    COLLECTIONPOSITION* at = position->GetCollectionPosition();
    if (!at)
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    // The bound on move keeps the index into NavigateCodes valid. The position must be in range
    // because most moves are relative to it.
    if (move >= QDNAVIGATION_COUNT || !IsPositionInRange(at))
        return QDReport(QDERR_INVALID_PARAMETER);
    // Without an unread table, which is made when the navigator is opened with the unread list,
    // there are no marks to move by.
    if ((move == QDNAVIGATION_NEXT_UNREAD || move == QDNAVIGATION_NEXT_UNREAD_MAIN ||
         move == QDNAVIGATION_PREV_UNREAD || move == QDNAVIGATION_PREV_UNREAD_MAIN) &&
        !UnreadTable)
        return QDReport(QDERR_OPERATION_REQUIRES_QDVIEWFOLDER_OPEN);
    QDRESULT cached = Cache.Goto(move, position, entry);
    if (cached != QDWARN_CANNOT_USE_VIEW_FOLDER)
        return QDReport(cached);

    DWORD maximum = entry ? 1 : 0;
    // With wantSkipped, a read that skipped nothing means that the move reached its end, even if
    // the platform reports success. With rangeCheck, the entry reached must also lie within the
    // navigator.
    bool wantSkipped = true, rangeCheck = false;
    WORD code = 0, returnCode = NAVIGATE_CURRENT;
    DWORD skip = 1, mask = kEntryMask;
    const COLLECTIONPOSITION* sp = StartPosition.GetCollectionPosition();
    const QDRESULT end = QDWARN_NOT_FOUND;
    // The case numbers below are the values of QDNAVIGATION, the same numbers that index
    // NavigateCodes.
    int m = move;

    if (IsFTSearch()) {
        // Hits are numbered, so most moves are plain arithmetic on the hit number, followed by a
        // read of the current hit with no skip. On hit 7 of 7 a step forward ends the navigation
        // and leaves the place as it is.
        code = NAVIGATE_CURRENT_HIT;
        skip = 0;
        wantSkipped = false;
        DWORD& hit = at->Ordinal[0];
        switch (m) {
        case 1: case 2: hit = 1; break;
        case 3: case 4: hit = EntryCount; break;
        case 6: case 8: case 9: case 11:
            if (hit >= EntryCount)
                return end;
            ++hit;
            break;
        case 15: case 17: case 18: case 20:
            if (hit <= 1)
                return end;
            --hit;
            break;
        // Which hit is unread cannot be worked out from its number, so the platform has to search,
        // and the skip count shows whether it found one.
        case 12: case 13: code = NAVIGATE_NEXT_UNREAD_HIT; skip = 1; wantSkipped = true; break;
        case 21: case 22: code = NAVIGATE_PREV_UNREAD_HIT; skip = 1; wantSkipped = true; break;
        case 5: break;
        default: return end;
        }
        // Without an entry to fill, the changed hit number is already the answer and no read is
        // needed.
        if (code == NAVIGATE_CURRENT_HIT && !entry)
            return 0;
        returnCode = NAVIGATE_CURRENT_HIT;
        mask = kFullTextMask;
    } else if (IsSearchResult()) {
        code = NAVIGATE_CURRENT;
        skip = 0;
        wantSkipped = false;
        bool categorized = IsCategorized();
        // The matches share one level, so moves among documents or among categories come down to
        // plain next and previous. If they do not fit the kind of entry this result holds, the
        // navigation ends.
        if (m == 8 || m == 9) {
            if (categorized)
                return end;
            m = 6;
        } else if (m == 17 || m == 18) {
            if (categorized)
                return end;
            m = 15;
        } else if (m == 7 || m == 16) {
            if (!categorized)
                return end;
            m = m == 7 ? 6 : 15;
        }
        WORD l = sp->Level;
        // With start 3.4 and 5 matches, first is 4 and last is 8. The subtraction cannot wrap,
        // because a known count of 0 has already returned above.
        DWORD first = sp->Ordinal[l], last = sp->Ordinal[l] + EntryCount - 1;
        DWORD& ordinal = at->Ordinal[l];
        switch (m) {
        case 1: case 2: *position = StartPosition; at = position->GetCollectionPosition(); break;
        case 3: case 4:
            *position = StartPosition;
            at = position->GetCollectionPosition();
            at->Ordinal[l] = last;
            break;
        case 6: case 11:
            if (ordinal >= last)
                return end;
            ++ordinal;
            break;
        case 15: case 20:
            if (ordinal <= first)
                return end;
            --ordinal;
            break;
        case 13:
            if (categorized)
                return end;
            [[fallthrough]];
        // The platform knows the level limits but not the last match, so the unread entry it finds
        // may lie beyond the result; hence the range check.
        case 12: code = NAVIGATE_NEXT_UNREAD; skip = 1; wantSkipped = rangeCheck = true; break;
        case 22:
            if (categorized)
                return end;
            [[fallthrough]];
        case 21: code = NAVIGATE_PREV_UNREAD; skip = 1; wantSkipped = rangeCheck = true; break;
        case 5:
            if (categorized)
                return end;
            break;
        default: return end;
        }
        if (code == NAVIGATE_CURRENT && !entry)
            return 0;
        at->MinLevel = sp->MinLevel;
        at->MaxLevel = sp->MaxLevel;
        code |= NAVIGATE_MINLEVEL | NAVIGATE_MAXLEVEL;
    } else {
        code = NavigateCodes[m];
        // Also writes the level limits into the record behind at, so the call is needed even
        // before the flags are added at the end.
        WORD levels = LevelFlags(at);
        switch (m) {
        case 1:
            *position = StartPosition;
            at = position->GetCollectionPosition();
            // The assignment has overwritten the record, so the limits are written again; the
            // flags are the same as in levels.
            LevelFlags(at);
            if (!entry)
                return 0;
            skip = 0;
            wantSkipped = false;
            break;
        case 3:
            // The skip stops on the last entry it reaches, also when it starts there: standing on
            // the last entry already is no end of the navigation.
            skip = kAll;
            code |= NAVIGATE_CONTINUE;
            wantSkipped = false;
            // Without level limits one entry is read even if the caller wants none, so that
            // ReadEntries can report an empty collection as not found. The buffer is then freed at
            // the end of this method.
            if (!IsRestricted())
                maximum = 1;
            break;
        // Nothing skipped means that the place was already the wanted one, which is a success for
        // these moves.
        case 2: case 4: wantSkipped = false; break;
        case 7: case 16:
            if (!IsCategorized())
                return end;
            break;
        default: break;
        }
        // These moves depend on whether the current entry is a category, which can only be so in a
        // categorized view. The probe is a copy, so finding out does not move the caller's place.
        if ((m == 5 || m == 8 || m == 13) && IsCategorized()) {
            COLLECTIONPOSITION probe = *at;
            MEMHANDLE buffer = 0;
            QDRESULT status = ReadEntries(&probe, NAVIGATE_CURRENT, 0, NAVIGATE_CURRENT, 1, READ_MASK_NOTEID, &buffer,
                                          nullptr, nullptr, nullptr, nullptr);
            if (status == QDWARN_NOT_FOUND)
                return QDReport(QDERR_UNEXPECTED_VCXREADENTRIES_FAILURE);
            if (status)
                return QDReport(status);
            DWORD id = TakeHead<DWORD>(buffer);
            if (id & NOTEID_CATEGORY) {
                if (m == 5)
                    return end;
                if (m == 8) {
                    code = NAVIGATE_NEXT_NONCATEGORY;
                } else {
                    // The next document may itself be the unread one asked for.
                    status = ReadEntries(at, NAVIGATE_NEXT_NONCATEGORY | levels, 1, NAVIGATE_CURRENT, 1,
                                         READ_MASK_INDEXUNREAD, &buffer, nullptr, nullptr, nullptr, nullptr);
                    if (status == QDWARN_NOT_FOUND)
                        return QDReport(QDERR_UNEXPECTED_VCXREADENTRIES_FAILURE);
                    if (status)
                        return QDReport(status);
                    WORD unread = TakeHead<WORD>(buffer);
                    if (unread) {
                        if (!entry)
                            return 0;
                        // The place is right already, but only the unread mark was read, so the
                        // full entry is read again there without a step.
                        code = NAVIGATE_CURRENT;
                        skip = 0;
                        wantSkipped = false;
                    }
                }
            }
        }
        if (m == 5)
            wantSkipped = false;
        // Added last, because the code may have been replaced above and the limits would be lost
        // with it.
        code |= levels;
    }

    MEMHANDLE buffer = 0;
    WORD length = 0;
    DWORD skipped = 0;
    // The one read for all three branches. It moves the caller's position, since at points into
    // it.
    QDRESULT status = ReadEntries(at, code, skip, returnCode, maximum, mask, entry || maximum ? &buffer : nullptr,
                                  &length, &skipped, nullptr, nullptr);
    if (status == 0)
        status = CheckTaken(at);
    // On the last entry a step forward can succeed with skipped 0; this is where that becomes the
    // end of the navigation.
    if (status == 0 && ((wantSkipped && skipped == 0) || (rangeCheck && !IsPositionInRange(at))))
        status = end;
    // ReadEntries has cleared the buffer if it failed itself, so what is freed here comes from a
    // check that failed afterwards, or from a read without an entry to fill.
    if (status || !entry) {
        if (buffer)
            PcMemFree(buffer);
        return QDReport(status);
    }
    return QDReport(MakeEntry(position, buffer, length, entry));
}

/* ---- Key lookup ---- */

QDRESULT QDVFNavigatorBody::Find(const QDVFFindKeys* keys, const QDVFFindOptions* options, QDVFEntry* entry,
                                 QDVFPosition* position, DWORD* count, QDVFNavigator* result)
{
    QDAssert(keys && position, "keys && position", "vnavbody", __LINE__);
    if (!Collection)
        return QDReport(ClosedErrorCode);
    if (IsSearch())
        return QDReport(QDERR_OPERATION_CANNOT_PERFORMED_NAVIGATOR);
    if (keys->GetCount() == 0)
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    WORD flags = options ? options->GetFlags() : QDVFFindOptions::kDefault;
    // Matches are counted if the caller wants the number or a result navigator needs its size.
    // Otherwise matches stays null and the platform is not asked to count.
    DWORD local = 0;
    DWORD* matches = nullptr;
    if (count) {
        *count = 0;
        matches = count;
    } else if (result) {
        matches = &local;
    }
    COLLECTIONPOSITION match{};
    STATUS found = PcCollectionFind(Collection, keys->GetItemTable(), flags, &match, matches);
    if (found != NOERROR) {
        switch (found & 0x3FFF) {
        case ERR_NOT_FOUND: return QDWARN_NOT_FOUND;
        case ERR_COLL_TOO_MANY_KEYS: return QDReport(QDERR_FIND_NUMBER_SEARCH_KEYS);
        // If the platform cannot count for these keys, the lookup is repeated without a count and
        // one match is reported. Without a request for a count, this status is an ordinary error.
        case ERR_COLL_NO_COUNT:
            if (matches) {
                found = PcCollectionFind(Collection, keys->GetItemTable(), flags, &match, nullptr);
                if ((found & 0x3FFF) == ERR_NOT_FOUND)
                    return QDWARN_NOT_FOUND;
                if (found != NOERROR)
                    return QDReport(QDPlatformStatus(found));
                *matches = 1;
                break;
            }
            [[fallthrough]];
        default: return QDReport(QDPlatformStatus(found));
        }
    }
    if (match.Level >= MAXTUMBLERLEVELS)
        return QDReport(QDERR_CORRUPT);
    WORD comparison = flags & FIND_COMPARE_MASK;
    // For example, one key with a match at 3.1 gives the category 3 with a count of 1. The count
    // of documents from the platform no longer fits and is replaced.
    if (keys->GetCount() == 1 && match.Level > 0 && comparison == FIND_EQUAL) {
        // The one key names a category: the answer is the category that holds the documents.
        match.Level = (WORD)(match.Level - 1);
        if (matches)
            *matches = 1;
    }
    // The platform searches the whole collection, so in a subtree navigator the match can lie
    // outside. That counts as not found, and the count is set back to 0.
    if (!IsPositionInRange(&match)) {
        if (matches)
            *matches = 0;
        return QDWARN_NOT_FOUND;
    }
    *position = &match;
    if (entry)
        if (QDRESULT status = GetEntry(position, entry, 1))
            return status;
    if (!result)
        return 0;
    // For comparisons other than equal, the match is taken as the last one and the first is worked
    // out from it: 3.8 with 5 matches gives 3.4. The caller's position keeps 3.8.
    if (*matches > 1 && comparison != FIND_EQUAL)
        match.Ordinal[match.Level] -= *matches - 1;
    QDVFPosition first(&match);
    QDVFNavigatorBody* made = nullptr;
    // The flag makes the constructor take first as the first match and the count as the number of
    // entries, not as a depth.
    QDRESULT status = View->CreateNavigator(&made, &first, *matches,
                                            View->GetOpenFlagsOfView() | QDVFOPENFLAGS_SEARCH_RESULT);
    if (status)
        return QDReport(status);
    *result = made;
    return 0;
}

/* ---- Full text ---- */

QDRESULT QDVFNavigatorBody::FTSearch(const QDString* query, const QDFTSearchOptions* options,
                                     QDVFNavigatorBody* restrictTo)
{
    // The search turns this body into a full-text navigator once: it must be open, unrestricted
    // and without an ID table, which the hits will supply.
    QDAssert(Collection && query && query->GetBufLength() && !IsRestricted() && !IsFTSearch() && !IDTable,
             "Collection && query && !IsRestricted() && !IsFTSearch() && !IDTable", "vnavbody", __LINE__);
    QDFTSearchOptions defaults;
    const QDFTSearchOptions& used = options ? *options : defaults;
    DWORD flags = used.GetSearchFlags() | 0x0011;
    IDTABLEHANDLE restriction = 0;
    if (restrictTo) {
        // GetIDTable may throw, and this body has to be closed in that case too, so the exception
        // is turned into a status. The table stays the property of restrictTo and is not destroyed
        // here.
        QDRESULT status = Status([&] { return restrictTo->GetIDTable(&restriction); });
        if (status) {
            Close();
            return QDReport(status);
        }
        flags |= 0x0004;
    }
    FTSEARCHHANDLE search = 0;
    // The copy gives the zero-terminated text that the platform call takes.
    std::string text(query->GetBuf(), query->GetBufLength());
    MEMHANDLE table = 0;
    STATUS ran = PcFtSearchOpen(&search);
    if (ran == NOERROR) {
        ran = PcFtSearchRun(EntryDb, &search, Collection, text.c_str(), flags, used.GetMaxDocuments(), restriction,
                            &EntryCount, nullptr, &table);
        // Releasing after the run: its result is what counts, and a release has nothing to undo.
        PcFtSearchClose(search);
    }
    QDRESULT result = 0;
    if (ran != NOERROR) {
        if (table)
            PcMemFree(table);
        table = 0;
        // No hits is a valid outcome: the body stays open as an empty full-text navigator and a
        // warning is returned. Other failures close it.
        if ((ran & 0x3FFF) != ERR_FT_NOT_FOUND) {
            Close();
            return QDReport(QDPlatformStatus(ran));
        }
        EntryCount = 0;
        result = QDWARN_NOT_FOUND;
    }
    // The hits' table serves as the ID table from now on, so GetIDTable returns it without reading
    // the collection. After a search without hits it is 0, and GetIDTable creates an empty one.
    IDTable = table;
    NavigatorFlags |= kCountKnown | kFullText;
    if (flags & 0x0008)
        NavigatorFlags |= kScored;
    // Hits are a flat list, so the flag set by the first entry at opening no longer applies.
    NavigatorFlags &= ~kCategorized;
    return result;
}

/* ---- Deletion ---- */

QDRESULT QDVFNavigatorBody::DeleteEntries(QDVFEntry* entry, int deleteDescendants)
{
    if (!Collection)
        return QDReport(ClosedErrorCode);
    if (!entry)
        return QDReport(QDERR_NULL_POINTER);
    if (deleteDescendants && IsSearch())
        return QDReport(QDERR_OPERATION_CANNOT_PERFORMED_NAVIGATOR);
    QDVFEntryBody* row = entry->GetEntryBody();
    if (!row || !row->GetNavigator().GetVFNavigatorBody())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    // The entry's position has meaning within its own navigator, so an entry from a different body
    // is refused.
    if (row->GetNavigator().GetVFNavigatorBody() != this)
        return QDReport(QDERR_CANNOT_DELETE_ENTRIES_DO);
    bool document = row->GetType() == QDVFENTRYTYPE_MAIN_TOPIC || row->GetType() == QDVFENTRYTYPE_RESPONSE;
    if (!deleteDescendants && !document)
        return QDReport(QDERR_CANNOT_DELETE_CATEGORY_TOTAL);
    QDDatabaseBody* db = GetEntryDatabaseBody();
    QDAssert(db != nullptr, "entrydb", "vnavbody", __LINE__);
    DWORD children = 0;
    // GetChildCount gives its number as return value and may throw; the lambda stores the number
    // and lets Status catch the failure.
    if (deleteDescendants)
        if (QDRESULT status = Status([&] { children = row->GetChildCount(); return (QDRESULT)0; }))
            return QDReport(status);
    if (deleteDescendants && children) {
        // The read of the descendants below carries no level limits, so in a navigator of limited
        // depth it would also delete documents on levels that the navigator does not show.
        if (IsRestricted() && StartPosition.GetCollectionPosition()->MaxLevel < kDeepest)
            return QDReport(QDERR_CANNOT_DELETE_ENTRIES_DO);
        COLLECTIONPOSITION at = *row->GetPosition().GetCollectionPosition();
        IDTABLEHANDLE table = 0;
        // The skip goes to the first entry below the row, and descendants are read from there. The
        // row itself is not in the table, so its own note id is added when it is a document.
        if (QDRESULT status = CreateIDTable(&at, NAVIGATE_NEXT, 1, NAVIGATE_NEXT_DESCENDANT, kAll, &table))
            return QDReport(status);
        STATUS done = NOERROR;
        if (document)
            done = PcIdTableInsert(table, row->GetNoteID(), nullptr);
        // Reached only when the insertion went well, so a row's descendants are not deleted
        // without the row. The table is destroyed in either case.
        if (done == NOERROR)
            done = PcDbDeleteNoteTable(db->GetDbHandle(), table, 0);
        PcIdTableDestroy(table);
        if (done != NOERROR)
            return QDReport(QDPlatformStatus(done));
        // The document behind the entry is gone, so the caller's entry is emptied as well.
        entry->DeleteBody();
        return 0;
    }
    // A category or total with nothing below it has no document: its pseudo id is never deleted.
    if (!document)
        return QDReport(QDERR_CANNOT_DELETE_CATEGORY_TOTAL);
    if (QDRESULT status = Status([&] { return db->DeleteNote(row->GetNoteID()); }))
        return QDReport(status);
    entry->DeleteBody();
    return 0;
}

QDRESULT QDVFNavigatorBody::DeleteEntries(const QDVFPosition* position, int deleteDescendants)
{
    if (!Collection)
        return QDReport(ClosedErrorCode);
    QDAssert(position != nullptr, "position", "vnavbody", __LINE__);
    if (!position->GetCollectionPosition())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    // The entry is read first because the type, the note id and the child count that decide about
    // the deletion come from it.
    QDVFEntry entry;
    if (QDRESULT status = GetEntry(position, &entry, 0))
        return status;
    return DeleteEntries(&entry, deleteDescendants);
}

QDRESULT QDVFNavigatorBody::DeleteAllEntries()
{
    if (!Collection)
        return QDReport(ClosedErrorCode);
    IDTABLEHANDLE table = 0;
    // The table holds the documents in this navigator's range, so for a subtree or a search the
    // rest of the view is not deleted. An empty navigator gives an empty table.
    if (QDRESULT status = GetIDTable(&table))
        return status;
    if (STATUS done = PcDbDeleteNoteTable(GetEntryDatabaseBody()->GetDbHandle(), table, 0))
        return QDReport(QDPlatformStatus(done));
    // The ids in the table have been deleted, so it is dropped, and a later GetIDTable builds a
    // new one. Handles given out earlier end here.
    PcIdTableDestroy(IDTable);
    IDTable = 0;
    return 0;
}
