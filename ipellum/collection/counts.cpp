/*
 * counts.cpp: the counts an index keeps beside its rows, so that opening a view reads a few
 * hundredths of it instead of every row: the number of rows and response rows of each view, its
 * rows cut into segments along the collection order, each with where it starts and how many
 * rows it holds, and for a categorized view the rows under each category value. Kept in the
 * transactions that change the rows.
 */
#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "counts.h"
#include "figures.h"
#include "invariants.h"
#include "keylist.h"
#include "pccoll.h"
#include "rows.h"
#include "viewindex.h"

namespace ipellum::collection {

namespace {

// Segments are cut at this many rows; one grows to twice that before it is cut again, and one
// that falls below a quarter joins the segment before it when both fit in one.
constexpr long long kSegment = 256;
// The keys of a segment's rows are kept in blocks of this many, each small enough to stay in its
// page: an update rewrites the blocks its rows left or joined, not the segment's keys. A block
// grown past twice the size is cut in blocks of this size again.
constexpr size_t kBlock = 32;
static_assert(kSegment % kBlock == 0, "a segment cut from a grown one starts a block");
// The keys that left a segment's blocks and joined it since they were written are kept beside the
// segment (coll_key_changes, a few rows in a small table) until there are more than this many:
// then they are spliced into its blocks, so that an update writes a block once for many changes of
// its keys, not once for each, and most updates write no block at all.
constexpr size_t kChanges = 16;

/* One order key as a list of keys holds it: led by its length, seven bits a byte from the lowest. */
void AppendKey(std::string& out, std::string_view ord)
{
    size_t length = ord.size();
    do {
        out.push_back((char)((length & 0x7F) | (length > 0x7F ? 0x80 : 0)));
        length >>= 7;
    } while (length);
    out.append(ord);
}

STATUS PutCounts(Connection& sql, NOTEID view, long long rows, long long responses, const Figures& figures)
{
    Statement put(sql, "INSERT OR REPLACE INTO coll_counts (view_id, rows, responses, figures) VALUES (?1, ?2, ?3, ?4)");
    std::string stored = EncodeFigures(figures);
    return put.Bind(1, view).Bind(2, rows).Bind(3, responses).BindBlob(4, stored.data(), stored.size()).Run();
}

/* A category's rows, and of them responses: a reader of a view showing responses under their
 * documents counts its main topics from them. */
struct Tallied {
    long long rows = 0, responses = 0;
};

/* A segment's record at start (segments are kept by their starts, so the record's own start is
 * set here). */
STATUS PutSegment(Connection& sql, NOTEID view, const std::string& start, SegmentCounts count,
                  const std::vector<std::string>* ords = nullptr)
{
    count.start = start;
    return StoreSegment(sql, view, count, ords);
}

/* One block of coll_keys: its keys' bytes (as EncodeKeys makes them) and the sum of their hashes
 * (own), with how many of the segment's keys come before it (first_rank), the sum of the hashes of
 * all the keys of the segment's blocks as written with it (segment_sum), and of its own keys with
 * both of these (block_sum: see BlockSeal). */
STATUS WriteBlock(Connection& sql, NOTEID view, std::string_view start, std::string_view keys, uint64_t own,
                  size_t rank, uint64_t segmentSum)
{
    Statement put(sql, "INSERT OR REPLACE INTO coll_keys (view_id, start, keys, first_rank, segment_sum, block_sum) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    own += BlockSeal((long long)rank, segmentSum);
    put.Bind(1, view).BindBlob(2, start.data(), start.size()).BindBlob(3, keys.data(), keys.size());
    return put.Bind(4, (long long)rank).Bind(5, (long long)segmentSum).Bind(6, (long long)own).Run();
}

/* The order keys of rows from a block's start on, as one block of coll_keys (see WriteBlock). */
STATUS PutBlock(Connection& sql, NOTEID view, const std::string& start, std::vector<std::string>::const_iterator from,
                std::vector<std::string>::const_iterator to, size_t rank, uint64_t segmentSum)
{
    std::string stored;
    uint64_t own = 0;
    for (auto at = from; at != to; ++at) {
        AppendKey(stored, *at);
        own += KeyHash(*at);
    }
    return WriteBlock(sql, view, start, stored, own, rank, segmentSum);
}

/* Takes away the changes kept of the keys from start up to next (to the end for none); only those
 * after start when after is set. */
STATUS DropChanges(Connection& sql, NOTEID view, const std::string& start, const std::string* next, bool after = false)
{
    static const char* const kDrop[2][2] = {
        {"DELETE FROM coll_key_changes WHERE view_id = ?1 AND start >= ?2",
         "DELETE FROM coll_key_changes WHERE view_id = ?1 AND start >= ?2 AND start < ?3"},
        {"DELETE FROM coll_key_changes WHERE view_id = ?1 AND start > ?2",
         "DELETE FROM coll_key_changes WHERE view_id = ?1 AND start > ?2 AND start < ?3"},
    };
    Statement drop(sql, kDrop[after][next != nullptr]);
    drop.Bind(1, view).BindBlob(2, start.data(), start.size());
    if (next)
        drop.BindBlob(3, next->data(), next->size());
    return drop.Run();
}

/* Takes away the blocks from start up to next (to the end for none), and the changes kept of
 * their keys. */
STATUS DropBlocks(Connection& sql, NOTEID view, const std::string& start, const std::string* next)
{
    Statement drop(sql, next ? "DELETE FROM coll_keys WHERE view_id = ?1 AND start >= ?2 AND start < ?3"
                             : "DELETE FROM coll_keys WHERE view_id = ?1 AND start >= ?2");
    drop.Bind(1, view).BindBlob(2, start.data(), start.size());
    if (next)
        drop.BindBlob(3, next->data(), next->size());
    if (STATUS status = drop.Run())
        return status;
    return DropChanges(sql, view, start, next);
}

/* The blocks of a segment from start up to next made again from its stored rows, and the key sum
 * of its record (segment, written by the caller) summed again from them: blocks are made again
 * because something disagreed, and a key sum kept wrong would have every lookup give way to the
 * rows and every later splice make the blocks again, for as long as the index is kept. */
STATUS ReblockSegment(Connection& sql, NOTEID view, const std::string& start, const std::string* next,
                      SegmentCounts* segment)
{
    Statement get(sql, next ? "SELECT ord FROM coll_rows WHERE view_id = ?1 AND ord >= ?2 AND ord < ?3 ORDER BY ord"
                            : "SELECT ord FROM coll_rows WHERE view_id = ?1 AND ord >= ?2 ORDER BY ord");
    get.Bind(1, view).BindBlob(2, start.data(), start.size());
    if (next)
        get.BindBlob(3, next->data(), next->size());
    std::vector<std::string> ords;
    while (get.Step())
        ords.emplace_back((const char*)get.Blob(0), get.Size(0));
    if (get.status())
        return get.status();
    uint64_t sum = 0;
    for (const std::string& ord : ords)
        sum += KeyHash(ord);
    segment->sum = sum;
    segment->summed = true;
    if (STATUS status = DropBlocks(sql, view, start, next))
        return status;
    return PutBlocks(sql, view, start, ords);
}

}  // namespace

/* The keys of a segment's rows in order from its start on, in blocks: the first at start (empty
 * when there are no rows), each further one at its first key, every one but the last of kBlock
 * keys, so that the blocks are the same whenever the keys are. */
STATUS PutBlocks(Connection& sql, NOTEID view, const std::string& start, const std::vector<std::string>& ords)
{
    uint64_t sum = 0;
    for (const std::string& ord : ords)
        sum += KeyHash(ord);
    for (size_t i = 0; i == 0 || i < ords.size(); i += kBlock) {
        auto from = ords.begin() + (long)std::min(i, ords.size());
        auto to = ords.begin() + (long)std::min(i + kBlock, ords.size());
        if (STATUS status = PutBlock(sql, view, i == 0 ? start : ords[i], from, to, i, sum))
            return status;
    }
    return NOERROR;
}

bool SpliceKeys(std::string_view had, const std::string_view* removed, size_t removedCount,
                const std::string_view* added, size_t addedCount, std::string* out, size_t* count)
{
    out->clear();
    *count = 0;
    std::string_view last;
    bool first = true;
    auto emit = [&](std::string_view ord) {
        if (!first && ord <= last)
            return false;
        first = false;
        last = ord;
        AppendKey(*out, ord);
        ++*count;
        return true;
    };
    size_t r = 0, a = 0;
    for (size_t at = 0; at < had.size();) {
        size_t length = 0;
        for (int shift = 0;; shift += 7) {
            if (at == had.size() || shift > 28)
                return false;
            unsigned char b = (unsigned char)had[at++];
            length |= (size_t)(b & 0x7F) << shift;
            if (!(b & 0x80))
                break;
        }
        if (length > had.size() - at)
            return false;
        std::string_view ord = had.substr(at, length);
        at += length;
        for (; a < addedCount && added[a] < ord; ++a)
            if (!emit(added[a]))
                return false;
        if (r < removedCount && removed[r] < ord)
            return false;  // left a block that does not hold it
        if (r < removedCount && removed[r] == ord) {
            ++r;
            continue;
        }
        if (!emit(ord))
            return false;
    }
    for (; a < addedCount; ++a)
        if (!emit(added[a]))
            return false;
    // Every key that joined was put in.
    ENGINE_ASSERT(a == addedCount && r <= removedCount && *count >= addedCount);
    return r == removedCount;
}

STATUS ReadKeyChanges(Connection& sql, NOTEID view, const std::string& start, const std::string* next,
                      std::vector<std::string>* gone, std::vector<std::string>* joined, bool* sound, bool* kept)
{
    gone->clear();
    joined->clear();
    *sound = true;
    if (kept)
        *kept = false;
    Statement get(sql, next ? "SELECT start, gone, joined FROM coll_key_changes WHERE view_id = ?1 AND start >= ?2 "
                              "AND start < ?3 ORDER BY start"
                            : "SELECT start, gone, joined FROM coll_key_changes WHERE view_id = ?1 AND start >= ?2 "
                              "ORDER BY start");
    get.Bind(1, view).BindBlob(2, start.data(), start.size());
    if (next)
        get.BindBlob(3, next->data(), next->size());
    size_t rows = 0;
    while (*sound && get.Step()) {
        // Each row's keys lie from its start on, after those of the rows before it.
        std::string_view at((const char*)get.Blob(0), get.Size(0));
        for (int c = 1; c <= 2 && *sound; ++c) {
            std::vector<std::string>& keys = c == 1 ? *gone : *joined;
            KeyList list;
            *sound = list.Append(get.Blob(c), get.Size(c));
            for (size_t i = 0; *sound && i < list.Size(); ++i) {
                *sound = list[i] >= at && (keys.empty() || list[i] > keys.back()) && (!next || list[i] < *next);
                keys.emplace_back(list[i]);
            }
        }
        if (kept && rows == 0 && at == start)
            *kept = true;
        ++rows;
    }
    if (get.status())
        return get.status();
    if (kept)
        *kept = rows == 0 || (rows == 1 && *kept);  // as an update leaves them
    // No key both left the blocks and joined them since: the one would have undone the other.
    for (size_t g = 0, j = 0; *sound && g < gone->size() && j < joined->size();) {
        int order = (*gone)[g].compare((*joined)[j]);
        *sound = order != 0;
        order < 0 ? ++g : ++j;
    }
    return NOERROR;
}

namespace {

/* The keys that left a segment (removed) and joined it (added) taken into its blocks of keys, so
 * that they hold its rows' keys (segment: its record as the update leaves it). One walk over the
 * segment's blocks finds where each key falls; each block keeps its start and is spliced only
 * where keys left or joined it (cut when grown past twice the size, dropped when left empty
 * unless it starts the segment). Every block is written again in place, placed among the keys
 * as they are now and stamped with their sum, so that a lookup reads one block and trusts both.
 * A segment whose blocks do not hold its rows (none kept, or damaged: a key that left missing,
 * one that joined already there, keys out of order, too many or too few, a block whose keys are
 * not those its seal says, or keys that do not add up to the segment's sum) gets them made again
 * from its rows. */
STATUS SpliceBlocks(Connection& sql, NOTEID view, const std::string& start, const std::string* next,
                    const std::vector<std::string_view>& removed, const std::vector<std::string_view>& added,
                    SegmentCounts& segment)
{
    Statement get(sql, next ? "SELECT start, keys, first_rank, segment_sum, block_sum FROM coll_keys "
                              "WHERE view_id = ?1 AND start >= ?2 AND start < ?3 ORDER BY start"
                            : "SELECT start, keys, first_rank, segment_sum, block_sum FROM coll_keys "
                              "WHERE view_id = ?1 AND start >= ?2 ORDER BY start");
    get.Bind(1, view).BindBlob(2, start.data(), start.size());
    if (next)
        get.BindBlob(3, next->data(), next->size());
    struct Stored {
        std::string start, bytes;
        uint64_t own = 0;    // the sum of its keys' hashes
        size_t count = 0;    // its keys
    };
    std::vector<Stored> blocks;
    bool sound = true;
    std::string last;  // the last key of the blocks read so far
    size_t rank = 0;
    std::optional<uint64_t> stamp;  // the sum the blocks were stamped with, when all agree
    while (sound && get.Step()) {
        std::string_view at((const char*)get.Blob(0), get.Size(0));
        KeyList keys;
        // The first block at the segment's start, each further one after it, at or before its
        // own first key and after every key before it.
        sound = (blocks.empty() ? at == start : at > blocks.back().start) && (rank == 0 || last < at) &&
                keys.Append(get.Blob(1), get.Size(1)) && (keys.Size() == 0 || keys[0] >= at);
        if (!sound)
            break;
        Stored& block = blocks.emplace_back();
        block.start.assign(at);
        block.bytes.assign((const char*)get.Blob(1), get.Size(1));
        block.count = keys.Size();
        for (size_t k = 0; k < keys.Size(); ++k) {
            sound = sound && (k == 0 || keys[k - 1] < keys[k]);
            block.own += KeyHash(keys[k]);
        }
        // A block placed where it stands and stamped as the others are must hold the keys its
        // seal says: one that does not was changed since it was written (damage). One placed or
        // stamped otherwise is placed and stamped again below.
        if (!get.IsNull(2) && !get.IsNull(3) && !get.IsNull(4) && get.Int(2) == (long long)rank &&
            (!stamp || *stamp == (uint64_t)get.Int(3))) {
            stamp = (uint64_t)get.Int(3);
            sound = sound && (uint64_t)get.Int(4) == block.own + BlockSeal(get.Int(2), *stamp);
        }
        if (keys.Size()) {
            last.assign(keys[keys.Size() - 1]);
            rank += keys.Size();
        }
    }
    if (get.status())
        return get.status();
    sound = sound && !blocks.empty();
    // Each block takes the keys that left and joined it: those before the next block's start.
    size_t r = 0, a = 0, total = 0;
    uint64_t sum = 0;
    std::string spliced;
    for (size_t b = 0; sound && b < blocks.size(); ++b) {
        Stored& block = blocks[b];
        const std::string* bound = b + 1 < blocks.size() ? &blocks[b + 1].start : nullptr;
        size_t r0 = r, a0 = a;
        for (; r < removed.size() && (!bound || removed[r] < *bound); ++r)
            block.own -= KeyHash(removed[r]);
        for (; a < added.size() && (!bound || added[a] < *bound); ++a)
            block.own += KeyHash(added[a]);
        if (r != r0 || a != a0) {
            size_t count = 0;
            sound = SpliceKeys(block.bytes, removed.data() + r0, r - r0, added.data() + a0, a - a0, &spliced, &count);
            block.bytes.swap(spliced);
            block.count = count;
        }
        total += block.count;
        sum += block.own;
    }
    // The blocks hold the segment's rows' keys now: as many, adding up to its sum.
    sound = sound && (long long)total == segment.rows && (!segment.summed || sum == segment.sum);
    if (!sound)
        return ReblockSegment(sql, view, start, next, &segment);
    rank = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const Stored& block = blocks[b];
        if (block.count == 0 && b > 0) {
            Statement drop(sql, "DELETE FROM coll_keys WHERE view_id = ?1 AND start = ?2");
            if (STATUS status = drop.Bind(1, view).BindBlob(2, block.start.data(), block.start.size()).Run())
                return status;
            continue;
        }
        if (block.count > 2 * kBlock) {
            // Cut in blocks of kBlock keys again, the first at the block's own start.
            KeyList keys;
            bool whole = keys.Append(block.bytes.data(), block.bytes.size());
            ENGINE_ASSERT(whole);  // the splice's own encoding
            for (size_t i = 0; i < keys.Size(); i += kBlock) {
                std::string piece;
                uint64_t own = 0;
                for (size_t k = i; k < std::min(i + kBlock, keys.Size()); ++k) {
                    AppendKey(piece, keys[k]);
                    own += KeyHash(keys[k]);
                }
                std::string_view at = i == 0 ? std::string_view(block.start) : keys[i];
                if (STATUS status = WriteBlock(sql, view, at, piece, own, rank + i, sum))
                    return status;
            }
        } else if (STATUS status = WriteBlock(sql, view, block.start, block.bytes, block.own, rank, sum))
            return status;
        rank += block.count;
    }
    return NOERROR;
}

/* The rows that left a segment (removed) and joined it (added, the segment holding rows of them
 * now) taken into the changes kept of its keys: a key that joined since the blocks were written
 * and leaves again is forgotten, as is one that left them and comes back; once more than
 * kChanges are kept they are spliced into the blocks. Changes that do not fit (damaged, a key
 * leaving twice or joining twice) give way to the segment's rows, from which its blocks are made
 * again (segment: its record as the update leaves it, its key sum summed again from the rows when
 * they are). */
STATUS RecordKeyChanges(Connection& sql, NOTEID view, const std::string& start, const std::string* next,
                        const std::vector<const std::string*>& removed, const std::vector<const std::string*>& added,
                        SegmentCounts& segment)
{
    std::vector<std::string> gone, joined;
    bool sound = true, kept = false;
    if (STATUS status = ReadKeyChanges(sql, view, start, next, &gone, &joined, &sound, &kept))
        return status;
    if (!sound)
        return ReblockSegment(sql, view, start, next, &segment);
    std::set<std::string_view> left(gone.begin(), gone.end()), came(joined.begin(), joined.end());
    bool changed = false;
    for (const std::string* ord : removed) {
        changed = true;
        if (!came.erase(*ord) && !left.insert(*ord).second)
            return ReblockSegment(sql, view, start, next, &segment);
    }
    for (const std::string* ord : added) {
        changed = true;
        if (!left.erase(*ord) && !came.insert(*ord).second)
            return ReblockSegment(sql, view, start, next, &segment);
    }
    bool same = std::equal(left.begin(), left.end(), gone.begin(), gone.end()) &&
                std::equal(came.begin(), came.end(), joined.begin(), joined.end());
    if (!changed || (same && kept))
        return NOERROR;  // as they are kept
    if (left.size() + came.size() > kChanges) {
        std::vector<std::string_view> out(left.begin(), left.end()), in(came.begin(), came.end());
        if (STATUS status = SpliceBlocks(sql, view, start, next, out, in, segment))
            return status;
        return DropChanges(sql, view, start, next);
    }
    if (left.empty() && came.empty())
        return DropChanges(sql, view, start, next);
    std::string goneBytes, joinedBytes;
    for (std::string_view ord : left)
        AppendKey(goneBytes, ord);
    for (std::string_view ord : came)
        AppendKey(joinedBytes, ord);
    Statement put(sql, "INSERT OR REPLACE INTO coll_key_changes (view_id, start, gone, joined) VALUES (?1, ?2, ?3, ?4)");
    put.Bind(1, view).BindBlob(2, start.data(), start.size());
    put.BindBlob(3, goneBytes.data(), goneBytes.size()).BindBlob(4, joinedBytes.data(), joinedBytes.size());
    if (STATUS status = put.Run())
        return status;
    // Those a join of segments left within this one are taken into the row at its start.
    return kept ? NOERROR : DropChanges(sql, view, start, next, true);
}

STATUS DropSegments(Connection& sql, NOTEID view)
{
    Statement drop(sql, "DELETE FROM coll_segments WHERE view_id = ?1");
    if (STATUS status = drop.Bind(1, view).Run())
        return status;
    Statement keys(sql, "DELETE FROM coll_keys WHERE view_id = ?1");
    if (STATUS status = keys.Bind(1, view).Run())
        return status;
    Statement changes(sql, "DELETE FROM coll_key_changes WHERE view_id = ?1");
    if (STATUS status = changes.Bind(1, view).Run())
        return status;
    Statement categories(sql, "DELETE FROM coll_categories WHERE view_id = ?1");
    return categories.Bind(1, view).Run();
}

STATUS PutCategory(Connection& sql, NOTEID view, const std::string& prefix, size_t level, Tallied count,
                   const Figures& figures)
{
    Statement put(sql, "INSERT OR REPLACE INTO coll_categories (view_id, prefix, level, rows, responses, figures) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    std::string stored = EncodeFigures(figures);
    put.Bind(1, view).BindBlob(2, prefix.data(), prefix.size()).Bind(3, (long long)level);
    put.Bind(4, count.rows).Bind(5, count.responses);
    return put.BindBlob(6, stored.data(), stored.size()).Run();
}

/* A row's category prefixes: the order key up to the end of each category; false when its cuts
 * do not fit its key (damage). */
bool Prefixes(const std::string& ord, const std::vector<uint16_t>& cuts, size_t levels, std::vector<std::string>* out)
{
    out->clear();
    if (cuts.size() < levels)
        return false;
    for (size_t level = 0; level < levels; ++level) {
        if (cuts[level] > ord.size() || (level && cuts[level] < cuts[level - 1]))
            return false;
        out->push_back(ord.substr(0, cuts[level]));
    }
    return true;
}

/* Counts the rows under each category of rows given in order: a category is written once the
 * rows leave it. */
class Tally {
public:
    Tally(Connection& sql, NOTEID view, size_t levels, size_t totals)
        : sql(sql), view(view), levels(levels), totals(totals)
    {
    }
    STATUS Add(const std::string& ord, const std::vector<uint16_t>& cuts, bool response, const Numbers& numbers)
    {
        if (!levels)
            return NOERROR;
        if (!Prefixes(ord, cuts, levels, &prefixes))
            return ERR_COLL_BAD_INDEX;
        size_t same = 0;
        while (same < open.size() && open[same] == prefixes[same])
            ++same;
        if (STATUS status = Close(same))
            return status;
        for (size_t level = open.size(); level < levels; ++level) {
            open.push_back(prefixes[level]);
            rows.push_back({});
            figures.emplace_back(totals);
        }
        for (Tallied& n : rows) {
            ++n.rows;
            n.responses += response;
        }
        for (Figures& f : figures)
            AddNumbers(f, numbers, 1);
        return NOERROR;
    }
    STATUS Finish() { return Close(0); }

private:
    STATUS Close(size_t keep)
    {
        while (open.size() > keep) {
            if (STATUS status = PutCategory(sql, view, open.back(), open.size() - 1, rows.back(), figures.back()))
                return status;
            open.pop_back();
            rows.pop_back();
            figures.pop_back();
        }
        return NOERROR;
    }
    Connection& sql;
    NOTEID view;
    size_t levels, totals;
    std::vector<std::string> open, prefixes;
    std::vector<Tallied> rows;
    std::vector<Figures> figures;  // of the columns with totals, per open category
};

/* Cuts rows given in order into segments; the first always starts at the empty key, so every
 * order key falls into one. */
class Cutter {
public:
    Cutter(Connection& sql, NOTEID view) : sql(sql), view(view) {}
    STATUS Add(const std::string& ord, bool response)
    {
        if (rows.rows == kSegment) {
            if (STATUS status = Finish())
                return status;
            start = ord;
            rows = {};
            ords.clear();
        }
        ++rows.rows;
        rows.responses += response;
        rows.sum += KeyHash(ord);
        ords.push_back(ord);
        return NOERROR;
    }
    STATUS Finish() { return PutSegment(sql, view, start, rows, &ords); }

private:
    Connection& sql;
    NOTEID view;
    std::string start;
    SegmentCounts rows;
    std::vector<std::string> ords;  // the segment's keys so far
};

}  // namespace

std::string EncodeKeys(const std::vector<std::string>& ords)
{
    std::string out;
    for (const std::string& ord : ords)
        AppendKey(out, ord);
    return out;
}

bool KeyList::Append(const void* data, size_t size)
{
    size_t at = bytes.size();
    bytes.append((const char*)data, size);
    size = bytes.size();
    while (at < size) {
        size_t length = 0;
        for (int shift = 0;; shift += 7) {
            if (at == size || shift > 28)
                return false;
            unsigned char b = (unsigned char)bytes[at++];
            length |= (size_t)(b & 0x7F) << shift;
            if (!(b & 0x80))
                break;
        }
        if (length > size - at)
            return false;
        ENGINE_ASSERT(at + length <= UINT32_MAX);  // a block's keys are far below 4 GB
        spans.emplace_back((uint32_t)at, (uint32_t)length);
        at += length;
    }
    ENGINE_ASSERT(at == size);
    return true;
}

size_t KeyList::Before(std::string_view ord) const
{
    size_t low = 0, high = spans.size();
    while (low < high) {
        size_t mid = (low + high) / 2;
        if (OrdLess((*this)[mid], ord))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

RowMark MarkOf(const Row& row, size_t categories, const std::vector<int>& totals)
{
    RowMark mark{OrderKeyOf(row), row.parent != 0, {}, {}};
    mark.cuts.assign(row.keyEnds.begin(), row.keyEnds.begin() + (long)std::min(categories, row.keyEnds.size()));
    NumbersOf(row.summary, totals, &mark.numbers);
    return mark;
}

/* The parts of a count written row by row: the segments cut, the categories tallied, the whole
 * view's figures and counts summed. */
struct CountsWriter::Parts {
    Parts(Connection& sql, NOTEID view, size_t categories, size_t totals)
        : sql(sql), view(view), cutter(sql, view), tally(sql, view, categories, totals), whole(totals)
    {
    }
    Connection& sql;
    NOTEID view;
    Cutter cutter;
    Tally tally;
    Figures whole;
    long long rows = 0, responses = 0;
};

CountsWriter::CountsWriter(Connection& sql, NOTEID view, size_t categories, const std::vector<int>& totals)
    : parts(std::make_unique<Parts>(sql, view, categories, totals.size()))
{
}

CountsWriter::~CountsWriter() = default;

STATUS CountsWriter::Begin()
{
    return DropSegments(parts->sql, parts->view);
}

STATUS CountsWriter::Add(const RowMark& row)
{
    if (STATUS status = parts->cutter.Add(row.ord, row.response))
        return status;
    if (STATUS status = parts->tally.Add(row.ord, row.cuts, row.response, row.numbers))
        return status;
    AddNumbers(parts->whole, row.numbers, 1);
    ++parts->rows;
    parts->responses += row.response;
    return NOERROR;
}

STATUS CountsWriter::Finish()
{
    if (STATUS status = parts->cutter.Finish())
        return status;
    if (STATUS status = parts->tally.Finish())
        return status;
    return PutCounts(parts->sql, parts->view, parts->rows, parts->responses, parts->whole);
}

STATUS RecountRows(Connection& sql, NOTEID view, size_t categories, const std::vector<int>& totals)
{
    CountsWriter counts(sql, view, categories, totals);
    if (STATUS status = counts.Begin())
        return status;
    Statement get(sql, "SELECT ord, parent, ends, summary FROM coll_rows WHERE view_id = ?1 ORDER BY ord");
    get.Bind(1, view);
    RowMark mark;
    while (get.Step()) {
        mark.ord.assign((const char*)get.Blob(0), get.Size(0));
        mark.response = get.Int(1) != 0;
        mark.cuts = DecodeKeyEnds(get.Blob(2), get.Size(2));
        mark.numbers.clear();
        if (!totals.empty())
            NumbersOf(std::string((const char*)get.Blob(3), get.Size(3)), totals, &mark.numbers);
        if (STATUS status = counts.Add(mark))
            return status;
    }
    if (get.status())
        return get.status();
    return counts.Finish();
}

STATUS ReadCounts(Connection& sql, NOTEID view, bool* present, long long* rows, long long* responses)
{
    Statement get(sql, "SELECT rows, responses FROM coll_counts WHERE view_id = ?1");
    get.Bind(1, view);
    *present = get.Step();
    *rows = *present ? get.Int(0) : 0;
    *responses = *present ? get.Int(1) : 0;
    return get.status();
}

STATUS SegmentsSummed(Connection& sql, NOTEID view, bool* summed)
{
    Statement get(sql, "SELECT 1 FROM coll_segments WHERE view_id = ?1 AND keys_sum IS NULL LIMIT 1");
    get.Bind(1, view);
    *summed = !get.Step();
    return get.status();
}

STATUS CategoriesAgree(Connection& sql, NOTEID view, size_t categories, long long rows, bool* agree)
{
    *agree = true;
    if (!categories)
        return NOERROR;
    Statement get(sql, "SELECT coalesce(sum(rows), 0) FROM coll_categories WHERE view_id = ?1 AND level = ?2");
    get.Bind(1, view).Bind(2, (long long)categories - 1);
    *agree = get.Step() && get.Int(0) == rows;
    return get.status();
}

STATUS AdjustCounts(Connection& sql, NOTEID view, size_t categories, const std::vector<RowMark>& removed,
                    const std::vector<RowMark>& added, const std::vector<int>& totals)
{
    if (removed.empty() && added.empty())
        return NOERROR;
    bool present;
    long long rows, responses;
    if (STATUS status = ReadCounts(sql, view, &present, &rows, &responses))
        return status;
    // The whole view's figures of the columns with totals, kept by adding and taking away.
    Figures whole(totals.size());
    if (present && !totals.empty()) {
        Statement get(sql, "SELECT figures FROM coll_counts WHERE view_id = ?1");
        get.Bind(1, view);
        present = get.Step() && !get.IsNull(0) && DecodeFigures(get.Blob(0), get.Size(0), totals.size(), &whole);
        if (get.status())
            return get.status();
    }
    if (!present)
        return RecountRows(sql, view, categories, totals);  // the rows are written already: count them as they are
    std::map<std::string, SegmentCounts> segments;
    {
        std::vector<SegmentCounts> stored;
        STATUS status = ReadSegments(sql, view, &stored);
        if (status == ERR_COLL_BAD_INDEX)
            return RecountRows(sql, view, categories, totals);  // a damaged record: the counts made again
        if (status)
            return status;
        for (SegmentCounts& segment : stored)
            segments.emplace_hint(segments.end(), segment.start, std::move(segment));
    }
    if (segments.empty() || segments.begin()->first != std::string())
        return RecountRows(sql, view, categories, totals);  // not as the counts keep them: made again
    std::set<std::string> touched, gone;
    auto place = [&](const RowMark& row, long long change) {
        auto in = std::prev(segments.upper_bound(row.ord));
        in->second.rows += change;
        in->second.responses += row.response ? change : 0;
        in->second.sum += change > 0 ? KeyHash(row.ord) : 0 - KeyHash(row.ord);
        touched.insert(in->first);
        rows += change;
        responses += row.response ? change : 0;
    };
    // The segments as their blocks of keys were written, and the keys that left or joined each.
    const std::map<std::string, SegmentCounts> before = segments;
    for (const RowMark& row : removed)
        place(row, -1);
    for (const RowMark& row : added)
        place(row, 1);
    std::map<std::string, std::pair<std::vector<const std::string*>, std::vector<const std::string*>>> edits;
    for (const RowMark& row : removed)
        edits[std::prev(before.upper_bound(row.ord))->first].first.push_back(&row.ord);
    for (const RowMark& row : added)
        edits[std::prev(before.upper_bound(row.ord))->first].second.push_back(&row.ord);
    for (const RowMark& row : removed)
        AddNumbers(whole, row.numbers, -1);
    for (const RowMark& row : added)
        AddNumbers(whole, row.numbers, 1);
    // A segment grown past twice the size is cut again from its stored rows.
    for (const std::string& start : std::set<std::string>(touched)) {
        auto at = segments.find(start);
        if (at == segments.end() || at->second.rows <= 2 * kSegment)
            continue;
        auto next = std::next(at);
        bool last = next == segments.end();
        Statement get(sql, last ? "SELECT ord, parent FROM coll_rows WHERE view_id = ?1 AND ord >= ?2 ORDER BY ord"
                                : "SELECT ord, parent FROM coll_rows WHERE view_id = ?1 AND ord >= ?2 AND ord < ?3 "
                                  "ORDER BY ord");
        get.Bind(1, view).BindBlob(2, start.data(), start.size());
        if (!last)
            get.BindBlob(3, next->first.data(), next->first.size());
        std::string cut = start;
        SegmentCounts in;
        std::vector<std::pair<std::string, SegmentCounts>> cuts;
        std::vector<std::string> ords;
        while (get.Step()) {
            ords.emplace_back((const char*)get.Blob(0), get.Size(0));
            if (in.rows == kSegment) {
                in.start = cut;
                cuts.emplace_back(cut, in);
                cut = ords.back();
                in = {};
            }
            ++in.rows;
            in.responses += get.Int(1) != 0;
            in.sum += KeyHash(ords.back());
        }
        if (get.status())
            return get.status();
        in.start = cut;
        cuts.emplace_back(cut, in);
        // Its blocks of keys made again from the rows just read, so that each new segment starts
        // one (a segment's rows are a whole number of blocks).
        if (STATUS status = DropBlocks(sql, view, start, last ? nullptr : &next->first))
            return status;
        size_t from = 0;
        for (const auto& [cutStart, count] : cuts) {
            std::vector<std::string> own(ords.begin() + (long)from, ords.begin() + (long)(from + (size_t)count.rows));
            if (STATUS status = PutBlocks(sql, view, cutStart, own))
                return status;
            from += (size_t)count.rows;
        }
        edits.erase(start);
        for (const auto& [cutStart, count] : cuts) {
            segments[cutStart] = count;
            touched.insert(cutStart);
            gone.erase(cutStart);
        }
    }
    // The other segments keep the changes of their rows' keys beside their blocks (a segment
    // that takes in another below gets its blocks made again, and these changes go with them).
    for (const auto& [start, edit] : edits) {
        auto next = before.upper_bound(start);
        if (STATUS status = RecordKeyChanges(sql, view, start, next == before.end() ? nullptr : &next->first,
                                             edit.first, edit.second, segments.at(start)))
            return status;
    }
    // Empty and small segments join the one before them (the first one stays).
    std::set<std::string> joinedInto;
    for (const std::string& start : std::set<std::string>(touched)) {
        auto at = segments.find(start);
        if (at == segments.end() || at == segments.begin() || at->second.rows >= kSegment / 4)
            continue;
        auto before = std::prev(at);
        if (before->second.rows + at->second.rows > 2 * kSegment)
            continue;
        before->second.rows += at->second.rows;
        before->second.responses += at->second.responses;
        before->second.sum += at->second.sum;
        before->second.summed = before->second.summed && at->second.summed;
        touched.insert(before->first);
        touched.erase(start);
        gone.insert(start);
        joinedInto.insert(before->first);
        segments.erase(at);
    }
    // A segment that took in another has the blocks of both, each placed and stamped as its own
    // segment's: they are made again from its rows, so that each block is placed among its
    // segment's keys again.
    for (const std::string& start : joinedInto) {
        auto at = segments.find(start);
        if (at == segments.end())
            continue;
        auto next = std::next(at);
        if (STATUS status = ReblockSegment(sql, view, start, next == segments.end() ? nullptr : &next->first, &at->second))
            return status;
    }
    for (const std::string& start : gone) {
        Statement drop(sql, "DELETE FROM coll_segments WHERE view_id = ?1 AND start = ?2");
        if (STATUS status = drop.Bind(1, view).BindBlob(2, start.data(), start.size()).Run())
            return status;
    }
    for (const std::string& start : touched) {
        auto at = segments.find(start);
        if (at != segments.end())
            if (STATUS status = PutSegment(sql, view, start, at->second))
                return status;
    }
    // The rows under each category the changed rows were or are in; a category left without
    // rows is no entry any more.
    if (categories) {
        struct Change {
            size_t level = 0;
            Tallied count;
            Figures figures;
        };
        std::map<std::string, Change> changes;
        std::vector<std::string> prefixes;
        auto tally = [&](const RowMark& row, long long change) {
            if (!Prefixes(row.ord, row.cuts, categories, &prefixes))
                return false;
            for (size_t level = 0; level < categories; ++level) {
                Change& entry = changes[prefixes[level]];
                entry.level = level;
                entry.count.rows += change;
                entry.count.responses += row.response ? change : 0;
                entry.figures.resize(totals.size());
                AddNumbers(entry.figures, row.numbers, (int)change);
            }
            return true;
        };
        for (const RowMark& row : removed)
            if (!tally(row, -1))
                return ERR_COLL_BAD_INDEX;
        for (const RowMark& row : added)
            if (!tally(row, 1))
                return ERR_COLL_BAD_INDEX;
        for (const auto& [prefix, change] : changes) {
            // A row that moved within its category may still change its figures.
            if (change.count.rows == 0 && change.count.responses == 0 && change.figures == Figures(totals.size()))
                continue;
            Statement get(sql, "SELECT rows, responses, figures FROM coll_categories WHERE view_id = ?1 AND prefix = ?2");
            get.Bind(1, view).BindBlob(2, prefix.data(), prefix.size());
            bool there = get.Step();
            Tallied now{(there ? get.Int(0) : 0) + change.count.rows,
                        (there ? get.Int(1) : 0) + change.count.responses};
            Figures figures(totals.size());
            if (there && !totals.empty() &&
                (get.IsNull(2) || !DecodeFigures(get.Blob(2), get.Size(2), totals.size(), &figures)))
                return RecountRows(sql, view, categories, totals);  // figures missing or damaged: made again
            if (get.status())
                return get.status();
            if (now.rows > 0) {
                for (size_t t = 0; t < totals.size(); ++t) {
                    figures[t].count += change.figures[t].count;
                    figures[t].sum.Add(change.figures[t].sum);
                }
                if (STATUS status = PutCategory(sql, view, prefix, change.level, now, figures))
                    return status;
                continue;
            }
            Statement drop(sql, "DELETE FROM coll_categories WHERE view_id = ?1 AND prefix = ?2");
            if (STATUS status = drop.Bind(1, view).BindBlob(2, prefix.data(), prefix.size()).Run())
                return status;
        }
    }
    return PutCounts(sql, view, rows, responses, whole);
}

}  // namespace ipellum::collection
