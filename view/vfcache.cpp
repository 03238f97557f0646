/*
 * vfcache.cpp: the entry cache of a navigator. One platform read brings a run of rows with their
 * positions; moves and reads that fall inside the run are answered from it, so walking a view
 * costs one read per run. What it cannot answer it leaves to the navigator (0xD0000116).
 */
#include "qdview.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pcenv.h"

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

QDRESULT QDVFCache::Fill(const COLLECTIONPOSITION* position, WORD skipNavigation, DWORD skipCount, bool backwards)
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
    std::vector<Row> rows;
    QDRESULT bad = 0;
    {
        const BYTE* at = static_cast<const BYTE*>(PcMemLock(buffer));
        const BYTE* end = at + length;
        for (DWORD k = 0; k < returned && !bad; ++k) {
            // Every size is taken from the rows themselves: they must stay within the block.
            if (end - at < VFENTRYDATA_SIZE + 4) {
                bad = QDERR_CORRUPT;
                break;
            }
            Row row{};
            WORD level = Word(at + VFENTRYDATA_SIZE);
            if (level >= MAXTUMBLERLEVELS) {
                bad = QDERR_CORRUPT;
                break;
            }
            size_t positionBytes = ((size_t)level + 2) * 4;
            if ((size_t)(end - at) < VFENTRYDATA_SIZE + positionBytes + 4) {
                bad = QDERR_CORRUPT;
                break;
            }
            std::memcpy(&row.Position, at + VFENTRYDATA_SIZE, positionBytes);
            const BYTE* summary = at + VFENTRYDATA_SIZE + positionBytes;
            WORD summaryLength = Word(summary);
            if ((size_t)(end - summary) < summaryLength) {
                bad = QDERR_CORRUPT;
                break;
            }
            row.Bytes.assign(reinterpret_cast<const char*>(at), VFENTRYDATA_SIZE);
            row.Bytes.append(reinterpret_cast<const char*>(summary), summaryLength);
            rows.push_back(std::move(row));
            at = summary + summaryLength;
        }
        PcMemUnlock(buffer);
    }
    PcMemFree(buffer);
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

long QDVFCache::FindSlot(const COLLECTIONPOSITION* position) const
{
    if (Rows.empty() || !position || position->Level >= MAXTUMBLERLEVELS)
        return -2;
    QDVFPosition at(position);
    if (at.Compare(&Rows.front().Position) < 0 || at.Compare(&Rows.back().Position) > 0)
        return -2;
    for (size_t i = 0; i < Rows.size(); ++i)
        if (at == &Rows[i].Position)
            return (long)i;
    return -3;
}

bool QDVFCache::ReachesEnd() const
{
    // The count is known by now: every fill has asked for it.
    return FirstIndex >= 0 && Navigator->IsCountKnown() &&
           Navigator->GetEntryCount() == (DWORD)FirstIndex + Rows.size();
}

QDRESULT QDVFCache::Answer(long slot, QDVFPosition* position, QDVFEntry* entry)
{
    CurrentIndex = slot;
    const Row& row = Rows[(size_t)slot];
    if (entry) {
        MEMHANDLE block = 0;
        if (STATUS made = PcMemAlloc(0, (DWORD)row.Bytes.size(), &block))
            return QDReport(QDPlatformStatus(made));
        std::memcpy(PcMemLock(block), row.Bytes.data(), row.Bytes.size());
        PcMemUnlock(block);
        QDVFPosition at(&row.Position);
        if (QDRESULT status = Navigator->MakeEntry(&at, block, (WORD)row.Bytes.size(), entry))
            return QDReport(status);
    }
    if (position)
        *position = &row.Position;
    return 0;
}

QDRESULT QDVFCache::Goto(QDNAVIGATION move, QDVFPosition* position, QDVFEntry* entry)
{
    QDAssert(Navigator && position, "Navigator && position", "vfcache", __LINE__);
    if (!Serves())
        return kCannot;
    const COLLECTIONPOSITION* at = position->GetCollectionPosition();
    if (move == QDNAVIGATION_FIRST) {
        if (!entry)
            return kCannot;
        if (FirstIndex == 0 && !Rows.empty())
            return Answer(0, position, entry);
        QDRESULT status = Fill(Navigator->GetStartPosition().GetCollectionPosition(), NAVIGATE_CURRENT, 0, false);
        if (status)
            return status;
        FirstIndex = 0;
        return Answer(0, position, entry);
    }
    if (move == QDNAVIGATION_LAST && ReachesEnd() && !Rows.empty())
        return Answer((long)Rows.size() - 1, position, entry);
    if (move != QDNAVIGATION_NEXT && move != QDNAVIGATION_PREV && move != QDNAVIGATION_NEXT_NONCATEGORY &&
        move != QDNAVIGATION_PREV_NONCATEGORY && move != QDNAVIGATION_NEXT_CATEGORY &&
        move != QDNAVIGATION_PREV_CATEGORY)
        return kCannot;
    bool backwards = move == QDNAVIGATION_PREV || move == QDNAVIGATION_PREV_NONCATEGORY ||
                     move == QDNAVIGATION_PREV_CATEGORY;
    long slot = (CurrentIndex >= 0 && (size_t)CurrentIndex < Rows.size() &&
                 QDVFPosition(at) == &Rows[(size_t)CurrentIndex].Position)
                    ? CurrentIndex
                    : FindSlot(at);
    if (slot == -3)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (slot >= 0) {
        for (long i = slot + (backwards ? -1 : 1); i >= 0 && (size_t)i < Rows.size(); i += backwards ? -1 : 1) {
            DWORD id;
            std::memcpy(&id, Rows[(size_t)i].Bytes.data(), 4);
            bool category = (id & NOTEID_CATEGORY) != 0;
            if (move == QDNAVIGATION_NEXT || move == QDNAVIGATION_PREV ||
                ((move == QDNAVIGATION_NEXT_CATEGORY || move == QDNAVIGATION_PREV_CATEGORY) && category) ||
                ((move == QDNAVIGATION_NEXT_NONCATEGORY || move == QDNAVIGATION_PREV_NONCATEGORY) && !category))
                return Answer(i, position, entry);
        }
        // The run ends here: at the navigator's edge there is nothing further.
        if (backwards ? FirstIndex == 0 : ReachesEnd())
            return QDWARN_NOT_FOUND;
    }
    if (move != QDNAVIGATION_NEXT && move != QDNAVIGATION_PREV)
        return kCannot;
    if (!entry)
        return kCannot;
    long known = (slot >= 0 && FirstIndex >= 0) ? FirstIndex + slot : -1;
    QDRESULT status = Fill(at, backwards ? NAVIGATE_PREV : NAVIGATE_NEXT, 1, backwards);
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
            long k = FindSlot(position->GetCollectionPosition());
            if (k == -3)
                return QDWARN_NOT_FOUND;
            if (k >= 0)
                FirstIndex = (long)lastIndex - k;
        }
        if (FirstIndex >= 0 && index >= (DWORD)FirstIndex && index < (DWORD)FirstIndex + Rows.size())
            return Answer((long)index - FirstIndex, position, entry);
    }
    // A fill from the start, skipping to the index: one platform read either way.
    QDRESULT status = Fill(Navigator->GetStartPosition().GetCollectionPosition(), NAVIGATE_NEXT, index, false);
    if (status)
        return status;
    FirstIndex = (long)index;
    return Answer(0, position, entry);
}

QDRESULT QDVFCache::GetEntry(const QDVFPosition* position, QDVFEntry* entry, int noReadAhead)
{
    QDAssert(Navigator && entry, "Navigator && entry", "vfcache", __LINE__);
    if (!Serves())
        return kCannot;
    long slot = FindSlot(position->GetCollectionPosition());
    if (slot == -3)
        return QDWARN_NOT_FOUND;
    if (slot >= 0)
        return Answer(slot, nullptr, entry);
    if (noReadAhead) {
        Clear();
        return kCannot;
    }
    if (QDRESULT status = Fill(position->GetCollectionPosition(), NAVIGATE_CURRENT, 0, false))
        return status;
    return Answer(0, nullptr, entry);
}
