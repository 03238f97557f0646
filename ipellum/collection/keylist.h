/*
 * keylist.h: the order keys of a segment's rows as the index keeps them beside the segment,
 * and the changes of them kept since (counts.cpp), for lookups that read no rows.
 */
#ifndef IPELLUM_COLLECTION_KEYLIST_H
#define IPELLUM_COLLECTION_KEYLIST_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database.h"

namespace ipellum::collection {

/* The order keys of a segment's rows, in order, as the index keeps them beside the segment
 * (coll_keys, in blocks of a few dozen, each at the bound it starts at, the first at the
 * segment's start, with the keys that left and joined since kept apart in coll_key_changes):
 * each led by its length, seven bits a byte from the lowest, the high bit set on every byte but
 * the last. A lookup finds the place of a key among them without reading the segment's rows. */
std::string EncodeKeys(const std::vector<std::string>& ords);
/* A list of keys (as EncodeKeys makes them) with those that left it taken out and those that
 * joined it put in, each list in order, as the bytes of one list in *out (*count keys); false when
 * they do not fit the list as it was (a key that left it is not there, or one that joined it is,
 * or its keys are out of order): damage. */
PC_NODISCARD bool SpliceKeys(std::string_view had, const std::string_view* removed, size_t removedCount,
                const std::string_view* added, size_t addedCount, std::string* out, size_t* count);
/* The changes of a segment's keys kept since its blocks were written (coll_key_changes: rows
 * from the segment's start up to next, usually one at its start): the keys that left the
 * blocks and those that joined the segment, each in order. *sound is false when they do not
 * decode, are out of order or outside the segment, or a key both left and joined (damage);
 * *kept (when asked) whether they are, if any, one row at the segment's start (as an update
 * leaves them). */
PC_NODISCARD STATUS ReadKeyChanges(Connection& sql, NOTEID view, const std::string& start, const std::string* next,
                      std::vector<std::string>* gone, std::vector<std::string>* joined, bool* sound,
                      bool* kept = nullptr);
/* The hash of one order key that a segment's key sum adds up (coll_segments.keys_sum): the sum of
 * its rows' keys' hashes, so that a row leaving or joining the segment changes it by its own hash
 * alone, and the keys read from a segment's blocks are known to be its rows' when they add up to
 * it. Part of the stored form: never to change. */
uint64_t KeyHash(std::string_view ord);
/* What a block of keys adds to the sum of its keys' hashes to make its own sum (coll_keys.block_sum):
 * the hash of its place among its segment's keys and of the sum it is stamped with, so that the
 * one sum also finds either of them changed. Part of the stored form: never to change. */
uint64_t BlockSeal(long long rank, uint64_t segmentSum);
/* What a segment's record holds: where it starts, its rows and response rows, and the sum of its
 * rows' keys (summed false: not known, as in an index kept before the sums). */
struct SegmentCounts {
    std::string start;
    long long rows = 0, responses = 0;
    uint64_t sum = 0;
    bool summed = true;
};
/* A view's segment records, in order of their starts, those without rows too; ERR_COLL_BAD_INDEX
 * when one holds a count no index keeps (rows or responses below 0 or past the most a view holds,
 * more responses than rows): the one way a segment is read. */
PC_NODISCARD STATUS ReadSegments(Connection& sql, NOTEID view, std::vector<SegmentCounts>* segments);
/* Writes a segment's record, and when ords is given (its rows' keys in order, as many as its
 * rows), its blocks of keys from its start (pages.cpp): the one way a segment is written. */
PC_NODISCARD STATUS StoreSegment(Connection& sql, NOTEID view, const SegmentCounts& segment, const std::vector<std::string>* ords);
/* The blocks of keys of rows in order from start on (the first at start, each further one at its
 * first key), written over those there. */
PC_NODISCARD STATUS PutBlocks(Connection& sql, NOTEID view, const std::string& start, const std::vector<std::string>& ords);
/* Whether order key a comes before b: the byte order of std::string_view, spelled out so that the
 * searches over held keys that every lookup runs compare in line. */
inline bool OrdLess(std::string_view a, std::string_view b)
{
    size_t common = a.size() < b.size() ? a.size() : b.size();
    int order = common ? std::memcmp(a.data(), b.data(), common) : 0;
    return order < 0 || (order == 0 && a.size() < b.size());
}
class KeyList {
public:
    /* Takes in the keys of a block after those already held; false when its bytes are not a
     * whole list. */
    PC_NODISCARD bool Append(const void* data, size_t size);
    /* Room for that many keys, so that a segment's blocks taken in one by one move no key. */
    void Reserve(size_t keys) { spans.reserve(keys); }
    size_t Size() const { return spans.size(); }
    std::string_view Bytes() const { return bytes; }
    std::string_view operator[](size_t i) const { return {bytes.data() + spans[i].first, spans[i].second}; }
    /* How many keys come before ord. */
    size_t Before(std::string_view ord) const;

private:
    std::string bytes;
    std::vector<std::pair<uint32_t, uint32_t>> spans;  // where each key starts in bytes, and its length
};

}  // namespace ipellum::collection

#endif
