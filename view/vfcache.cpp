/*
 * vfcache.cpp: the entry cache of a navigator. One platform read brings a run of rows with their
 * positions; moves and reads that fall inside the run are answered from it, so walking a view
 * costs one read per run. It never reads the platform on its own: what it cannot answer it leaves
 * to the navigator (0xD0000116), and a run whose bytes do not check out is damage, not a miss.
 */
#include "qdview.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pcenv.h"

#include "../core/scoped.h"

namespace {

constexpr DWORD kNoLimit = 0xFFFFFFFFu;
constexpr QDRESULT kCannot = QDWARN_CANNOT_USE_VIEW_FOLDER;

WORD Word(const BYTE* at)
{
    WORD v;
    std::memcpy(&v, at, 2);
    return v;
}

}  // namespace

DWORD QDVFCache::ParseMaxEntries(const char* text)
{
    if (!text || !*text)
        return kNoLimit;
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text, &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (end == text || (end && *end) || std::isnan(value))
        QDThrow(QDERR_CONVERSION);
    if (value > 4294967295.0)
        return kNoLimit;
    // Truncated toward zero; a negative count wraps to a very large one.
    long long whole = (long long)std::trunc(value < -9.2e18 ? -9.2e18 : value);
    return (DWORD)(unsigned long long)whole;
}

void QDVFCache::Init(QDVFNavigatorBody* navigator)
{
    QDAssert(navigator != nullptr, "navigator", "vfcache", __LINE__);
    Navigator = navigator;
    char text[64] = {0};
    MaxCount = PcEnvGetText("$QDOBJKIT_MAX_CACHE_ENTRIES", text, sizeof text) ? ParseMaxEntries(text) : kNoLimit;
}

void QDVFCache::Clear()
{
    Rows.clear();
    CurrentIndex = -1;
    FirstIndex = -1;
}

void QDVFCache::Close()
{
    Clear();
    Navigator = nullptr;
    MaxCount = 0;
}

bool QDVFCache::Serves() const
{
    // Lookups and full-text hits count their entries their own way: they read for themselves.
    return MaxCount != 0 && Navigator && Navigator->IsOpen() && !Navigator->IsSearch();
}

DWORD QDVFCache::FixedSize() const
{
    return Navigator && Navigator->IsFTSearch() ? VFFTENTRYDATA_SIZE : VFENTRYDATA_SIZE;
}

/* ---- Rows ---- */

DWORD QDVFCache::GetEntrySize(const char* row) const
{
    QDAssert(row != nullptr, "entry", "vfcache", __LINE__);
    const BYTE* at = reinterpret_cast<const BYTE*>(row);
    DWORD fixed = FixedSize();
    DWORD positionBytes = ((DWORD)Word(at + fixed) + 2) * 4;
    return fixed + positionBytes + Word(at + fixed + positionBytes);
}

COLLECTIONPOSITION* QDVFCache::GetCollectionPosition(const char* row, COLLECTIONPOSITION* out) const
{
    QDAssert(row && out, "entry && position", "vfcache", __LINE__);
    const BYTE* at = reinterpret_cast<const BYTE*>(row) + FixedSize();
    std::memcpy(out, at, ((size_t)Word(at) + 2) * 4);
    return out;
}

int QDVFCache::IsCategory(const char* row) const
{
    DWORD id;
    std::memcpy(&id, row, 4);
    return (id & NOTEID_CATEGORY) ? TRUE : FALSE;
}

int QDVFCache::IsMainTopic(const char* row) const
{
    return !IsCategory(row) && Word(reinterpret_cast<const BYTE*>(row) + 6) == 0;
}

WORD QDVFCache::IsUnread(const char* row) const
{
    return Word(reinterpret_cast<const BYTE*>(row) + FixedSize() - 2);
}

QDRESULT QDVFCache::GetEntry(const char* row, QDVFEntry* entry) const
{
    QDAssert(row && entry, "entry && vfentry", "vfcache", __LINE__);
    DWORD fixed = FixedSize();
    const BYTE* at = reinterpret_cast<const BYTE*>(row);
    DWORD positionBytes = ((DWORD)Word(at + fixed) + 2) * 4;
    const BYTE* summary = at + fixed + positionBytes;
    DWORD length = fixed + Word(summary);
    QDOwnedBlock block;
    if (STATUS made = block.Alloc(0, length))
        return QDReport(QDPlatformStatus(made));
    {
        QDLockedBlock locked(block.Get());
        BYTE* copy = locked.As<BYTE>();
        if (!copy)
            return QDReport(QDERR_NO_MEMORY);
        std::memcpy(copy, at, fixed);
        std::memcpy(copy + fixed, summary, length - fixed);
    }
    COLLECTIONPOSITION position;
    QDVFPosition where(GetCollectionPosition(row, &position));
    // The entry takes the block over, also when it cannot be made.
    return Navigator->MakeEntry(&where, block.Release(), (WORD)length, entry);
}

/* ---- Fills ---- */

QDRESULT QDVFCache::ReadEntries(const COLLECTIONPOSITION* position, WORD skipNavigation, DWORD skipCount,
                                int backwards)
{
    QDAssert(MaxCount > 0 && position, "MaxCount > 0 && position", "vfcache", __LINE__);
    COLLECTIONPOSITION work = *position;
    DWORD total = 0;
    try {
        total = Navigator->GetEntryCount();
    } catch (QDRESULT thrown) {
        return thrown;
    }
    DWORD maximum = total < MaxCount ? total : MaxCount;
    if (maximum == 0)
        return QDWARN_NOT_FOUND;
    WORD returnNavigation = backwards ? NAVIGATE_PREV : NAVIGATE_NEXT;
    if (Navigator->IsRestricted()) {
        // A subtree's run keeps to the subtree's levels, as its moves do.
        const COLLECTIONPOSITION* sp = Navigator->GetStartPosition().GetCollectionPosition();
        WORD levels = NAVIGATE_MINLEVEL;
        work.MinLevel = sp->MinLevel;
        if (sp->MaxLevel < MAXTUMBLERLEVELS - 1) {
            work.MaxLevel = sp->MaxLevel;
            levels |= NAVIGATE_MAXLEVEL;
        }
        skipNavigation |= levels;
        returnNavigation |= levels;
    }
    MEMHANDLE buffer = 0;
    WORD length = 0;
    DWORD returned = 0;
    QDRESULT status = Navigator->ReadEntries(&work, skipNavigation, skipCount, returnNavigation, maximum,
                                             0x8485 | READ_MASK_INDEXPOSITION, &buffer, &length, nullptr, &returned,
                                             nullptr);
    if (status)
        return status;
    std::vector<std::string> rows;
    QDRESULT bad = 0;
    {
        QDOwnedBlock owned(buffer);
        DWORD blocksize = 0;
        QDLockedBlock locked(buffer, &blocksize);
        const BYTE* at = locked.As<const BYTE>();
        // A length the block does not hold is read only as far as the block goes.
        const BYTE* end = at + (length < blocksize ? length : blocksize);
        const size_t fixed = FixedSize();
        for (DWORD k = 0; k < returned && !bad; ++k) {
            // Every size is taken from the rows themselves: they must stay within the block.
            if ((size_t)(end - at) < fixed + 4) {
                bad = QDERR_CORRUPT;
                break;
            }
            WORD level = Word(at + fixed);
            if (level >= MAXTUMBLERLEVELS) {
                bad = QDERR_CORRUPT;
                break;
            }
            size_t positionBytes = ((size_t)level + 2) * 4;
            if ((size_t)(end - at) < fixed + positionBytes + 2) {
                bad = QDERR_CORRUPT;
                break;
            }
            const BYTE* summary = at + fixed + positionBytes;
            WORD summaryLength = Word(summary);
            if ((size_t)(end - summary) < summaryLength) {
                bad = QDERR_CORRUPT;
                break;
            }
            size_t size = fixed + positionBytes + summaryLength;
            rows.emplace_back(reinterpret_cast<const char*>(at), size);
            at += size;
        }
    }
    if (bad)
        return bad;
    if (backwards)
        std::reverse(rows.begin(), rows.end());
    Clear();
    Rows = std::move(rows);
    if (Rows.size() == total)
        FirstIndex = 0;
    return 0;
}

/* ---- Lookups ---- */

long QDVFCache::FindSlot(const COLLECTIONPOSITION* position) const
{
    if (Rows.empty() || !position || position->Level >= MAXTUMBLERLEVELS)
        return -2;
    QDVFPosition at(position);
    COLLECTIONPOSITION first, last;
    if (at.Compare(GetCollectionPosition(Rows.front().data(), &first)) < 0 ||
        at.Compare(GetCollectionPosition(Rows.back().data(), &last)) > 0)
        return -2;
    for (size_t i = 0; i < Rows.size(); ++i) {
        COLLECTIONPOSITION row;
        if (at == GetCollectionPosition(Rows[i].data(), &row))
            return (long)i;
    }
    return -3;
}

long QDVFCache::FindEntry(const QDVFPosition& position) const
{
    return FindSlot(position.GetCollectionPosition());
}

bool QDVFCache::ReachesEnd() const
{
    // The count is known by now: every fill has asked for it.
    return FirstIndex >= 0 && Navigator->IsCountKnown() &&
           Navigator->GetEntryCount() == (DWORD)FirstIndex + Rows.size();
}

long QDVFCache::FindEntry(QDNAVIGATION move)
{
    const long count = (long)Rows.size();
    if (move == QDNAVIGATION_FIRST || move == QDNAVIGATION_LAST) {
        if (count == 0)
            return -2;
        if (FirstIndex == -1) {
            if (Navigator->GetEntryCount() != (DWORD)count)
                return -1;
            FirstIndex = 0;
        }
        if (move == QDNAVIGATION_FIRST)
            return FirstIndex == 0 ? 0 : -2;
        return ReachesEnd() ? count - 1 : -2;
    }
    QDAssert(CurrentIndex >= 0 && CurrentIndex < count, "CurrentIndex != INDEX_UNKNOWN", "vfcache", __LINE__);
    const char* current = Rows[(size_t)CurrentIndex].data();
    COLLECTIONPOSITION p;
    GetCollectionPosition(current, &p);
    WORD level = p.Level;
    if (move == QDNAVIGATION_MAIN) {
        if (IsMainTopic(current))
            return CurrentIndex;
        if (IsCategory(current))
            return -3;
    }
    const bool backwards = move == QDNAVIGATION_FIRST_PEER || move == QDNAVIGATION_MAIN ||
                           (move >= QDNAVIGATION_PARENT && move <= QDNAVIGATION_PREV_UNREAD_MAIN);
    long candidate = CurrentIndex;
    QDNAVIGATION rule = move;
    // Where the rows run out: at the navigator's edge the move ends, else the navigator reads on.
    auto edge = [&]() -> long {
        bool atEdge = backwards ? FirstIndex == 0 : ReachesEnd();
        if (!atEdge)
            return -2;
        return (rule == QDNAVIGATION_FIRST_PEER || rule == QDNAVIGATION_LAST_PEER) ? candidate : -3;
    };
    const long step = backwards ? -1 : 1;
    if ((backwards ? CurrentIndex : count - CurrentIndex - 1) == 0)
        return edge();
    if (move == QDNAVIGATION_CHILD) {
        COLLECTIONPOSITION next;
        return GetCollectionPosition(Rows[(size_t)CurrentIndex + 1].data(), &next)->Level > level ? CurrentIndex + 1
                                                                                                  : -3;
    }
    if (move == QDNAVIGATION_NEXT || move == QDNAVIGATION_PREV)
        return CurrentIndex + step;
    for (long i = CurrentIndex + step; i >= 0 && i < count; i += step) {
        const char* row = Rows[(size_t)i].data();
        COLLECTIONPOSITION q;
        WORD at = GetCollectionPosition(row, &q)->Level;
        switch (rule) {
        case QDNAVIGATION_FIRST_PEER:
        case QDNAVIGATION_LAST_PEER:
            if (at == level)
                candidate = i;
            else if (at < level)
                return candidate;
            break;
        case QDNAVIGATION_NEXT_CATEGORY:
        case QDNAVIGATION_PREV_CATEGORY:
            if (IsCategory(row))
                return i;
            break;
        case QDNAVIGATION_NEXT_NONCATEGORY:
        case QDNAVIGATION_PREV_NONCATEGORY:
            if (!IsCategory(row))
                return i;
            break;
        case QDNAVIGATION_NEXT_PARENT:
        case QDNAVIGATION_PARENT:
            if (at < level)
                return i;
            break;
        case QDNAVIGATION_NEXT_PEER:
        case QDNAVIGATION_PREV_PEER:
            if (at == level)
                return i;
            if (at < level)
                return -3;
            break;
        case QDNAVIGATION_NEXT_UNREAD:
        case QDNAVIGATION_PREV_UNREAD:
            if (IsUnread(row))
                return i;
            break;
        case QDNAVIGATION_NEXT_UNREAD_MAIN:
        case QDNAVIGATION_PREV_UNREAD_MAIN:
            if (IsUnread(row) && IsMainTopic(row))
                return i;
            break;
        case QDNAVIGATION_MAIN:
        case QDNAVIGATION_NEXT_MAIN:
        case QDNAVIGATION_PREV_MAIN:
            if (IsMainTopic(row))
                return i;
            break;
        case QDNAVIGATION_PREV_PARENT:
            // The parent found, its previous peer is the answer.
            if (at < level) {
                level = at;
                candidate = i;
                rule = QDNAVIGATION_PREV_PEER;
            }
            break;
        default:
            QDThrow(QDERR_INVALID_PARAMETER);
        }
    }
    return edge();
}

QDRESULT QDVFCache::Answer(long slot, QDVFPosition* position, QDVFEntry* entry)
{
    CurrentIndex = slot;
    const char* row = Rows[(size_t)slot].data();
    if (entry) {
        if (QDRESULT status = GetEntry(row, entry))
            return QDReport(status);
    }
    if (position) {
        COLLECTIONPOSITION at;
        *position = GetCollectionPosition(row, &at);
    }
    return 0;
}

/* ---- Moves and reads ---- */

QDRESULT QDVFCache::Goto(QDNAVIGATION move, QDVFPosition* position, QDVFEntry* entry)
{
    QDAssert(Navigator && position, "Navigator && position", "vfcache", __LINE__);
    if (!Serves())
        return kCannot;
    const COLLECTIONPOSITION* at = position->GetCollectionPosition();
    long located = -2;
    if (!Rows.empty()) {
        located = 0;
        if (move != QDNAVIGATION_FIRST && move != QDNAVIGATION_LAST) {
            COLLECTIONPOSITION current;
            located = (CurrentIndex >= 0 && (size_t)CurrentIndex < Rows.size() &&
                       QDVFPosition(at) == GetCollectionPosition(Rows[(size_t)CurrentIndex].data(), &current))
                          ? CurrentIndex
                          : FindSlot(at);
            if (located == -3)
                return QDReport(QDERR_INVALID_PARAMETER);
            if (located >= 0)
                CurrentIndex = located;
        }
        if (located >= 0) {
            long slot = FindEntry(move);
            if (slot == -3)
                return QDWARN_NOT_FOUND;
            if (slot >= 0)
                return Answer(slot, position, entry);
        }
    }
    // What the rows cannot answer: a run from the start, or onwards from here; other moves are
    // the navigator's.
    if (!entry)
        return kCannot;
    if (move == QDNAVIGATION_FIRST) {
        QDRESULT status =
            ReadEntries(Navigator->GetStartPosition().GetCollectionPosition(), NAVIGATE_CURRENT, 0, FALSE);
        if (status)
            return status;
        FirstIndex = 0;
        return Answer(0, position, entry);
    }
    if (move != QDNAVIGATION_NEXT && move != QDNAVIGATION_PREV)
        return kCannot;
    bool backwards = move == QDNAVIGATION_PREV;
    long known = (located >= 0 && FirstIndex >= 0) ? FirstIndex + located : -1;
    QDRESULT status = ReadEntries(at, backwards ? NAVIGATE_PREV : NAVIGATE_NEXT, 1, backwards);
    if (status)
        return status;
    long answer = backwards ? (long)Rows.size() - 1 : 0;
    if (known >= 0 && FirstIndex < 0)
        FirstIndex = backwards ? known - (long)Rows.size() : known + 1;
    return Answer(answer, position, entry);
}

QDRESULT QDVFCache::GetEntry(DWORD index, DWORD lastIndex, QDVFPosition* position, QDVFEntry* entry)
{
    QDAssert(Navigator && position && entry, "Navigator && current_position && entry", "vfcache", __LINE__);
    if (!Serves())
        return kCannot;
    if (!Rows.empty()) {
        if (FirstIndex < 0 && lastIndex != 0) {
            long k = FindEntry(*position);
            if (k == -3)
                return QDWARN_NOT_FOUND;
            if (k >= 0)
                FirstIndex = (long)lastIndex - k;
        }
        if (FirstIndex >= 0 && index >= (DWORD)FirstIndex && index < (DWORD)FirstIndex + Rows.size())
            return Answer((long)index - FirstIndex, position, entry);
    }
    // A fill from the start, skipping to the index: one platform read either way.
    QDRESULT status = ReadEntries(Navigator->GetStartPosition().GetCollectionPosition(), NAVIGATE_NEXT, index, FALSE);
    if (status)
        return status;
    FirstIndex = (long)index;
    return Answer(0, position, entry);
}

QDRESULT QDVFCache::GetEntry(const QDVFPosition& position, QDVFEntry* entry, int noReadAhead)
{
    QDAssert(Navigator && entry, "Navigator && entry", "vfcache", __LINE__);
    if (!Serves())
        return kCannot;
    long slot = FindEntry(position);
    if (slot == -3)
        return QDWARN_NOT_FOUND;
    if (slot >= 0)
        return Answer(slot, nullptr, entry);
    if (noReadAhead) {
        Clear();
        return kCannot;
    }
    if (QDRESULT status = ReadEntries(position.GetCollectionPosition(), NAVIGATE_CURRENT, 0, FALSE))
        return status;
    return Answer(0, nullptr, entry);
}
