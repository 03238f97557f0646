/*
 * collection_test.cpp: collections of views and folders over real database files, checked against
 * an independent model: every entry in order with its counts and position, every navigation code
 * from every entry, key lookups with their match counts; then the same after documents change,
 * across processes, and after a writer is killed while the index is being kept up to date.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "childcase.h"
#include "childwait.h"
#include "collection_support.h"
#include "storage_fixture.h"

using namespace qdtest;
using namespace qdtest::coll;

namespace {

const WORD kAllCodes[] = {NAVIGATE_NEXT, NAVIGATE_PREV, NAVIGATE_PARENT, NAVIGATE_CHILD, NAVIGATE_NEXT_PEER,
                          NAVIGATE_PREV_PEER, NAVIGATE_FIRST_PEER, NAVIGATE_LAST_PEER, NAVIGATE_NEXT_UNREAD,
                          NAVIGATE_PREV_UNREAD, NAVIGATE_MAIN, NAVIGATE_NEXT_MAIN, NAVIGATE_PREV_MAIN,
                          NAVIGATE_NEXT_UNREAD_MAIN, NAVIGATE_PREV_UNREAD_MAIN, NAVIGATE_NEXT_PARENT,
                          NAVIGATE_PREV_PARENT, NAVIGATE_NEXT_CATEGORY, NAVIGATE_PREV_CATEGORY,
                          NAVIGATE_NEXT_NONCATEGORY, NAVIGATE_PREV_NONCATEGORY};

struct Read {
    std::vector<unsigned char> bytes;
    DWORD skipped = 0, returned = 0;
    WORD signal = 0;
    STATUS status = 0;
};

Read ReadEntries(HCOLLECTION c, COLLECTIONPOSITION* pos, WORD skipnav, DWORD skip, WORD retnav, DWORD max, DWORD mask)
{
    Read r;
    MEMHANDLE buffer = NULLHANDLE;
    WORD length = 0;
    r.status = VCXReadEntries(c, pos, skipnav, skip, retnav, max, mask, &buffer, &length, &r.skipped, &r.returned,
                              &r.signal);
    if (buffer) {
        auto* p = (const unsigned char*)PcMemLock(buffer);
        r.bytes.assign(p, p + length);
        PcMemUnlock(buffer);
        PcMemFree(buffer);
    }
    return r;
}

/* The files this process holds open: a collection read page by page holds a connection of its
 * own to its file (its snapshot), one read whole does not. */
long OpenFiles()
{
    return (long)std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
}

template <class T>
T Take(const unsigned char*& p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

/* One entry read with READ_MASK_NOTEID | counts | indent | unread | position | summary. */
constexpr DWORD kFullMask = 0x0001 | 0x0008 | 0x0010 | 0x0020 | 0x0080 | 0x0400 | 0x4000 | 0x8000;

struct ReadEntry {
    NOTEID id;
    DWORD siblings, children, descendants;
    WORD indent, unread;
    COLLECTIONPOSITION position{};
    std::vector<std::pair<std::string, std::string>> summary;  // name, stored value
};

ReadEntry Parse(const unsigned char*& p)
{
    ReadEntry e;
    e.id = Take<NOTEID>(p);
    e.siblings = Take<DWORD>(p);
    e.children = Take<DWORD>(p);
    e.descendants = Take<DWORD>(p);
    e.indent = Take<WORD>(p);
    e.unread = Take<WORD>(p);
    e.position.Level = Take<WORD>(p);
    e.position.MinLevel = Take<BYTE>(p);
    e.position.MaxLevel = Take<BYTE>(p);
    for (WORD i = 0; i <= e.position.Level; ++i)
        e.position.Ordinal[i] = Take<DWORD>(p);
    const unsigned char* table = p;
    WORD total = Take<WORD>(p), count = Take<WORD>(p);
    std::vector<std::pair<WORD, WORD>> lengths;
    for (WORD i = 0; i < count; ++i) {
        WORD n = Take<WORD>(p), v = Take<WORD>(p);
        lengths.emplace_back(n, v);
    }
    for (auto [n, v] : lengths) {
        std::string name((const char*)p, n);
        p += n;
        e.summary.emplace_back(name, std::string((const char*)p, v));
        p += v;
    }
    p = table + total;
    return e;
}

bool SamePlace(const COLLECTIONPOSITION& a, const COLLECTIONPOSITION& b)
{
    if (a.Level != b.Level)
        return false;
    for (WORD i = 0; i <= a.Level; ++i)
        if (a.Ordinal[i] != b.Ordinal[i])
            return false;
    return true;
}

std::string Describe(const COLLECTIONPOSITION& p)
{
    std::string s;
    for (WORD i = 0; i <= p.Level; ++i)
        s += (i ? "." : "") + std::to_string(p.Ordinal[i]);
    return s;
}

std::string TextValue(const std::string& stored)
{
    return stored.size() >= 2 ? stored.substr(2) : std::string();
}

/* Checks a collection against the model: the walk, one bulk read, every code from every entry. */
void CheckAgainstModel(HCOLLECTION c, const Model& m, const ViewPlan& plan)
{
    SCOPED_TRACE(plan.title);
    // The count: skip over every entry from before the first.
    COLLECTIONPOSITION start{};
    start.MaxLevel = 31;
    Read count = ReadEntries(c, &start, NAVIGATE_NEXT, 0xFFFFFFFF, 0, 0, 0);
    EXPECT_EQ(count.skipped, m.entries.size());

    // A bulk read of every entry gives them in order, in as many buffers as they take (a buffer
    // holds at most 64 KB: a writer left running long enough saves more documents than one holds).
    COLLECTIONPOSITION pos{};
    pos.MaxLevel = 31;
    Read all = ReadEntries(c, &pos, NAVIGATE_NEXT, 1, NAVIGATE_NEXT, 0xFFFFFFFF, kFullMask);
    while (all.status == NOERROR && (all.signal & SIGNAL_MORE_TO_DO)) {
        Read more = ReadEntries(c, &pos, NAVIGATE_NEXT, 1, NAVIGATE_NEXT, 0xFFFFFFFF, kFullMask);
        ASSERT_NE(more.returned, 0u) << "a read that says there is more gives more";
        all.bytes.insert(all.bytes.end(), more.bytes.begin(), more.bytes.end());
        all.returned += more.returned;
        all.signal = more.signal;
        all.status = more.status;
    }
    if (m.entries.empty()) {
        EXPECT_EQ(all.returned, 0u);
        return;
    }
    ASSERT_EQ(all.status, NOERROR);
    ASSERT_EQ(all.returned, m.entries.size());
    const unsigned char* p = all.bytes.data();
    for (size_t i = 0; i < m.entries.size(); ++i) {
        const Entry& want = m.entries[i];
        ReadEntry got = Parse(p);
        SCOPED_TRACE("entry " + std::to_string(i) + " at " + Describe(m.Position((int)i)));
        ASSERT_TRUE(SamePlace(got.position, m.Position((int)i))) << Describe(got.position);
        EXPECT_EQ((got.id & NOTEID_CATEGORY) != 0, want.category);
        EXPECT_EQ((got.id & NOTEID_CATEGORY_TOTAL) == NOTEID_CATEGORY_TOTAL, want.total);
        if (!want.category) {
            EXPECT_EQ(got.id, want.id);
        }
        EXPECT_EQ(got.indent, want.indent);
        EXPECT_EQ(got.siblings, m.Kids(want.parent).size());
        EXPECT_EQ(got.children, want.kids.size());
        EXPECT_EQ(got.descendants, (DWORD)(want.end - (int)i - 1));
        EXPECT_EQ(got.unread != 0, !want.category && m.unread.count(want.id) != 0);
        // The same summary items in the same order on every row.
        std::vector<std::string> names;
        for (const ColumnPlan& col : plan.columns)
            names.push_back(col.item);
        ASSERT_EQ(got.summary.size(), names.size());
        for (size_t k = 0; k < names.size(); ++k) {
            EXPECT_EQ(got.summary[k].first, names[k]);
            std::string value = TextValue(got.summary[k].second);
            if (plan.columns[k].item == "Name" && !want.category) {
                EXPECT_EQ(value, want.name);
            }
            if (plan.columns[k].item == "Cat" && !want.category && want.indent == 0 && (plan.columns[k].flags1 & 0x0002)) {
                EXPECT_EQ(value, want.catValue);
            }
            if (plan.columns[k].item == "Cat" && want.category && want.level == 0) {
                EXPECT_EQ(CompareText(value, want.text, Options(plan.columns[k].flags1)), 0);
            }
            if (!plan.columns[k].formula.empty() && !want.category) {
                EXPECT_EQ(value, want.name + "!");
            }
            // Totals: from the numbers of every document below, by the column's totals kind. The
            // sums are exact, rounded once: the same bits whatever order they were kept in.
            WORD totals = plan.columns[k].flags2 & 0x003C;
            if (totals && want.category) {
                auto below = [&](int entry, int* count) {
                    ModelSum sum;
                    int from = entry < 0 || m.entries[(size_t)entry].total ? 0 : entry + 1;
                    int to = entry < 0 ? (int)m.entries.size() : m.entries[(size_t)entry].end;
                    for (int d = from; d < to; ++d)
                        if (!m.entries[(size_t)d].category)
                            sum.Add(m.entries[(size_t)d].num), ++(*count);
                    return sum.Value();
                };
                int count = 0, ignored = 0;
                double sum = below((int)i, &count), whole = below(-1, &ignored);
                // Entries one level down: the total entry has the top level less itself.
                size_t kids = want.total ? m.top.size() - 1 : want.kids.size();
                double up = want.total || want.parent < 0 ? whole : below(want.parent, &ignored);
                double expected = sum;
                if (totals == 8)
                    expected = count ? sum / count : 0;
                else if (totals == 12)
                    expected = kids ? sum / (double)kids : 0;
                else if (totals == 16)
                    expected = up != 0 ? sum / up * 100 : 0;
                else if (totals == 20)
                    expected = whole != 0 ? sum / whole * 100 : 0;
                const std::string& stored = got.summary[k].second;
                ASSERT_EQ(stored.size(), 10u);
                double found;
                std::memcpy(&found, stored.data() + 2, 8);
                EXPECT_EQ(std::memcmp(&found, &expected, 8), 0)
                    << "shown " << std::hexfloat << found << ", the model's " << expected;
            }
        }
    }

    // Every code from every entry goes where the model goes, or nowhere.
    for (size_t i = 0; i < m.entries.size(); ++i)
        for (WORD code : kAllCodes) {
            COLLECTIONPOSITION at = m.Position((int)i);
            Read r = ReadEntries(c, &at, code, 1, 0, 1, 0x0001 | 0x4000);
            int want = ModelStep(m, code, (int)i);
            SCOPED_TRACE("code " + std::to_string(code) + " from " + Describe(m.Position((int)i)));
            if (want < 0) {
                EXPECT_EQ(r.returned, 0u);
                continue;
            }
            ASSERT_EQ(r.returned, 1u) << "expected " << Describe(m.Position(want));
            EXPECT_TRUE(SamePlace(at, m.Position(want))) << Describe(at) << " expected " << Describe(m.Position(want));
        }

    // The subtree of each entry: skipping by "next descendant" counts its descendants.
    for (size_t i = 0; i < m.entries.size(); i += 7) {
        COLLECTIONPOSITION at = m.Position((int)i);
        Read r = ReadEntries(c, &at, NAVIGATE_NEXT_DESCENDANT, 0xFFFFFFFF, 0, 0, 0);
        EXPECT_EQ(r.skipped, (DWORD)(m.entries[i].end - (int)i - 1));
    }
}

/* Every entry of a collection in order, with its id, counts, indent, position and summary, as
 * one block of bytes: what two readers of the same index must agree on. */
std::string Dump(HCOLLECTION c)
{
    std::string out;
    COLLECTIONPOSITION at{};
    at.MaxLevel = 31;
    WORD skip = 1;
    for (;;) {
        MEMHANDLE buffer = NULLHANDLE;
        WORD length = 0, signal = 0;
        DWORD returned = 0;
        if (VCXReadEntries(c, &at, NAVIGATE_NEXT, skip, NAVIGATE_NEXT, 0xFFFFFFFF, 0x0001 | 0x0038 | 0x0080 | 0x4000 | 0x8000,
                           &buffer, &length, nullptr, &returned, &signal) != NOERROR)
            return out + "<failed>";
        if (buffer) {
            out.append((const char*)PcMemLock(buffer), length);
            PcMemUnlock(buffer);
            PcMemFree(buffer);
        }
        if (!(signal & SIGNAL_MORE_TO_DO))
            return out;
    }
}

std::string KeyTable(const std::vector<std::pair<WORD, std::string>>& keys)
{
    std::string values;
    std::string out;
    PutWord(out, 0);
    PutWord(out, (WORD)keys.size());
    for (const auto& [type, data] : keys) {
        PutWord(out, 0);
        PutWord(out, (WORD)(data.size() + 2));
        PutWord(values, type);
        values += data;
    }
    out += values;
    WORD total = (WORD)out.size();
    std::memcpy(out.data(), &total, 2);
    return out;
}

std::string TextKey(const std::string& text)
{
    return text;
}

std::string NumberKey(double d)
{
    return std::string((const char*)&d, 8);
}

/* The model's first match of a lookup among main topics and the number of matching siblings. */
std::pair<int, DWORD> ModelFind(const Model& m, std::function<int(const Entry&)> compare)
{
    for (size_t k = 0; k < m.mains.size(); ++k) {
        if (compare(m.entries[(size_t)m.mains[k]]) != 0)
            continue;
        int first = m.mains[k];
        DWORD count = 1;
        while (k + count < m.mains.size() && compare(m.entries[(size_t)m.mains[k + count]]) == 0 &&
               m.entries[(size_t)m.mains[k + count]].parent == m.entries[(size_t)first].parent)
            ++count;
        return {first, count};
    }
    return {-1, 0};
}

void CheckLookup(HCOLLECTION c, const Model& m, const std::string& keys, WORD flags,
                 std::function<int(const Entry&)> compare, const std::string& what)
{
    SCOPED_TRACE("lookup " + what + " flags " + std::to_string(flags));
    COLLECTIONPOSITION at{};
    DWORD count = 0;
    STATUS status = PcCollectionFind(c, keys.data(), flags, &at, &count);
    auto [want, wantCount] = ModelFind(m, compare);
    if (want < 0) {
        EXPECT_EQ(ERR(status), ERR_COLL_NOT_FOUND);
        return;
    }
    ASSERT_EQ(status, NOERROR);
    EXPECT_TRUE(SamePlace(at, m.Position(want))) << Describe(at) << " expected " << Describe(m.Position(want));
    EXPECT_EQ(count, wantCount);
}

/* One query on the test's file, read beside the engine: `read` takes its statement and whether it
 * found a row. */
template <typename Read>
auto FileQuery(const std::filesystem::path& file, const std::string& query, NOTEID view, Read read)
{
    sqlite3* sql = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &sql), SQLITE_OK);
    sqlite3_busy_timeout(sql, 5000);
    sqlite3_stmt* get = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(sql, query.c_str(), -1, &get, nullptr), SQLITE_OK);
    sqlite3_bind_int64(get, 1, view);
    auto value = read(get, sqlite3_step(get) == SQLITE_ROW);
    sqlite3_finalize(get);
    sqlite3_close(sql);
    return value;
}

/* A value of one query on the test's file (-1 when it finds no row). */
long long FileValue(const std::filesystem::path& file, const std::string& query, NOTEID view)
{
    return FileQuery(file, query, view,
                     [](sqlite3_stmt* get, bool found) { return found ? (long long)sqlite3_column_int64(get, 0) : -1LL; });
}

/* Where the order keys the file keeps beside each segment of a view's index are not those of the
 * segment's rows, in order: in blocks of at most 64 from the segment's start on, the first at its
 * start, each key led by its length (seven bits a byte from the lowest, the high bit on all but
 * the last), less the keys its kept changes say left and with those they say joined (at most
 * 16 of them, none both). Empty when every segment's are. */
/* The hash of an order key that a segment's key sum adds up, written here apart from the engine's
 * own: the stored sums must stay what files already hold. */
uint64_t StoredKeyHash(const std::string& ord)
{
    const uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = 0x243F6A8885A308D3ull ^ (ord.size() * k);
    auto mix = [&](uint64_t word) {
        h = (h ^ word) * k;
        h ^= h >> 29;
    };
    size_t at = 0;
    for (; at + 8 <= ord.size(); at += 8) {
        uint64_t word = 0;
        for (size_t b = 0; b < 8; ++b)
            word |= (uint64_t)(unsigned char)ord[at + b] << (8 * b);
        mix(word);
    }
    uint64_t tail = 0;
    for (size_t b = 0; at + b < ord.size(); ++b)
        tail |= (uint64_t)(unsigned char)ord[at + b] << (8 * b);
    mix(tail);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

TEST(StoredKeyHash, IsTheOneFilesHold)
{
    EXPECT_EQ(StoredKeyHash(""), 0x3bfdce42149f9aefull);
    EXPECT_EQ(StoredKeyHash("a"), 0x483248d0cf0df731ull);
    EXPECT_EQ(StoredKeyHash("abcdefgh"), 0x31c67602f0259515ull);
    EXPECT_EQ(StoredKeyHash("abcdefghi"), 0x4630307b5956aedbull);
    EXPECT_EQ(StoredKeyHash(std::string("\xff\x00\x01" "abcdefghij\x80\x7f", 15)), 0xb22d53a763d9b879ull);
}

/* The schema version the engine brings every file to. */
constexpr long long kLayout = 16;

/* What is wrong with the stored keys of a view's segments (their blocks with the changes kept
 * beside them, and their key sums) against its rows; empty when nothing is. */
std::string KeysDisagree(const std::filesystem::path& file, NOTEID view)
{
    sqlite3* sql = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &sql), SQLITE_OK);
    // The first (and second) column of each row of a query over [from, to).
    auto rowsOf = [&](const char* query, const std::string* from, const std::string* to) {
        std::vector<std::pair<std::string, std::string>> out;
        sqlite3_stmt* get = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(sql, query, -1, &get, nullptr), SQLITE_OK);
        sqlite3_bind_int64(get, 1, view);
        if (from)
            sqlite3_bind_blob(get, 2, from->data(), (int)from->size(), SQLITE_TRANSIENT);
        if (to)
            sqlite3_bind_blob(get, 3, to->data(), (int)to->size(), SQLITE_TRANSIENT);
        auto column = [&](int c) {
            return std::string((const char*)sqlite3_column_blob(get, c), (size_t)sqlite3_column_bytes(get, c));
        };
        while (sqlite3_step(get) == SQLITE_ROW)
            out.emplace_back(column(0), sqlite3_column_count(get) > 1 ? column(1) : std::string());
        sqlite3_finalize(get);
        return out;
    };
    auto starts = rowsOf("SELECT start FROM coll_segments WHERE view_id = ?1 ORDER BY start", nullptr, nullptr);
    std::vector<std::string> sums;  // as text, "" for none
    for (const auto& [sum, unused] :
         rowsOf("SELECT CAST(keys_sum AS TEXT) FROM coll_segments WHERE view_id = ?1 ORDER BY start", nullptr, nullptr))
        sums.push_back(sum);
    std::string problem;
    for (size_t s = 0; s < starts.size() && problem.empty(); ++s) {
        bool last = s + 1 == starts.size();
        const std::string* to = last ? nullptr : &starts[s + 1].first;
        auto rows = rowsOf(last ? "SELECT ord FROM coll_rows WHERE view_id = ?1 AND ord >= ?2 ORDER BY ord"
                                : "SELECT ord FROM coll_rows WHERE view_id = ?1 AND ord >= ?2 AND ord < ?3 ORDER BY ord",
                           &starts[s].first, to);
        auto blocks = rowsOf(last ? "SELECT start, keys FROM coll_keys WHERE view_id = ?1 AND start >= ?2 ORDER BY start"
                                  : "SELECT start, keys FROM coll_keys WHERE view_id = ?1 AND start >= ?2 AND start < ?3 "
                                    "ORDER BY start",
                             &starts[s].first, to);
        std::string where = "segment " + std::to_string(s) + ": ";
        if (blocks.empty() || blocks[0].first != starts[s].first) {
            problem = where + "no block at its start";
            break;
        }
        auto decode = [](const std::string& b, std::vector<std::string>* keys) {
            for (size_t at = 0; at < b.size();) {
                size_t length = 0;
                for (int shift = 0; at < b.size(); shift += 7) {
                    unsigned char c = (unsigned char)b[at++];
                    length |= (size_t)(c & 0x7F) << shift;
                    if (!(c & 0x80))
                        break;
                }
                keys->push_back(b.substr(at, length));
                at += length;
            }
        };
        std::vector<std::string> keys;
        std::vector<std::pair<size_t, uint64_t>> places;  // each block's keys before it, and its keys' sum
        uint64_t blocksSum = 0;
        for (const auto& [start, b] : blocks) {
            size_t before = keys.size();
            decode(b, &keys);
            if (keys.size() - before > 64 || (keys.size() > before && keys[before] < start))
                problem = where + "a block of " + std::to_string(keys.size() - before) + " keys";
            uint64_t own = 0;
            for (size_t k = before; k < keys.size(); ++k)
                own += StoredKeyHash(keys[k]);
            blocksSum += own;
            places.emplace_back(before, own);
        }
        // A block's own sum also holds its place and stamp: the hash of both as sixteen bytes, each
        // number from its lowest byte.
        auto sealed = [&](size_t rank, uint64_t own) {
            std::string bytes;
            for (uint64_t number : {(uint64_t)rank, blocksSum})
                for (int b = 0; b < 8; ++b)
                    bytes.push_back((char)((number >> (8 * b)) & 0xFF));
            return std::to_string(rank) + ":" + std::to_string((long long)(own + StoredKeyHash(bytes)));
        };
        // Each block says how many of the segment's block keys come before it, and carries their
        // sum and its own: a lookup reads one block and trusts them.
        auto stamps = rowsOf(last ? "SELECT CAST(first_rank AS TEXT) || ':' || CAST(block_sum AS TEXT), "
                                    "CAST(segment_sum AS TEXT) FROM coll_keys WHERE view_id = ?1 AND start >= ?2 "
                                    "ORDER BY start"
                                  : "SELECT CAST(first_rank AS TEXT) || ':' || CAST(block_sum AS TEXT), "
                                    "CAST(segment_sum AS TEXT) FROM coll_keys WHERE view_id = ?1 AND start >= ?2 "
                                    "AND start < ?3 ORDER BY start",
                             &starts[s].first, to);
        for (size_t b = 0; b < stamps.size() && b < places.size() && problem.empty(); ++b)
            if (stamps[b].first != sealed(places[b].first, places[b].second) ||
                stamps[b].second != std::to_string((long long)blocksSum))
                problem = where + "block " + std::to_string(b) + " placed " + stamps[b].first + " stamped " +
                          stamps[b].second + ", not " + sealed(places[b].first, places[b].second) + " of " +
                          std::to_string((long long)blocksSum);
        auto changes = rowsOf(last ? "SELECT gone, joined FROM coll_key_changes WHERE view_id = ?1 AND start >= ?2"
                                   : "SELECT gone, joined FROM coll_key_changes WHERE view_id = ?1 AND start >= ?2 "
                                     "AND start < ?3",
                              &starts[s].first, to);
        std::vector<std::string> gone, joined;
        for (const auto& [g, j] : changes)
            decode(g, &gone), decode(j, &joined);
        if (gone.size() + joined.size() > 16)
            problem = where + std::to_string(gone.size() + joined.size()) + " changes kept";
        if (problem.empty() && !std::is_sorted(keys.begin(), keys.end()))
            problem = where + "blocks out of order";
        std::set<std::string> kept(keys.begin(), keys.end());
        for (const std::string& key : gone)
            if (!kept.erase(key))
                problem = where + "a key that left is not in its blocks";
        for (const std::string& key : joined)
            if (!kept.insert(key).second)
                problem = where + "a key that joined is in its blocks";
        if (problem.empty() && !changes.empty())
            keys.assign(kept.begin(), kept.end());
        std::vector<std::string> ords;
        for (const auto& row : rows)
            ords.push_back(row.first);
        if (problem.empty() && keys != ords)
            problem = where + std::to_string(keys.size()) + " keys for " + std::to_string(ords.size()) + " rows";
        uint64_t sum = 0;
        for (const std::string& ord : ords)
            sum += StoredKeyHash(ord);
        if (problem.empty() && sums[s] != std::to_string((long long)sum))
            problem = where + "key sum " + sums[s] + " for rows that add up to " + std::to_string((long long)sum);
    }
    sqlite3_close(sql);
    return problem;
}

void RunOnFile(const std::filesystem::path& file, const std::string& statements)
{
    sqlite3* sql = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &sql), SQLITE_OK);
    sqlite3_busy_timeout(sql, 5000);
    ASSERT_EQ(sqlite3_exec(sql, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << statements;
    sqlite3_close(sql);
}

/* Runs the damaging statements on the file, the view's id put for each VIEW in them. */
void DamageView(const std::filesystem::path& file, const char* damage, NOTEID view)
{
    std::string statements = damage;
    for (size_t at; (at = statements.find("VIEW")) != std::string::npos;)
        statements.replace(at, 4, std::to_string(view));
    if (!statements.empty())
        RunOnFile(file, statements);
}


class CollectionTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        db = Create("coll.vdx");
    }
    void TearDown() override
    {
        if (unread)
            PcIdTableDestroy(unread);
        PcDbClose(db);
        StorageTest::TearDown();
    }

    /* Makes the file one an earlier engine left: the statements run on it while it is closed, it
     * is marked as of schema version 7 (before the view indexes were tables of the schema), and it
     * opens again, which brings it up to date. */
    void AsAnEarlierFile(const std::string& statements)
    {
        PcDbClose(db);
        RunOnFile(File("coll.vdx"), statements + "; PRAGMA user_version = 7");
        db = Open("coll.vdx");
    }

    Doc RandomDoc(std::mt19937& random)
    {
        static const char* const cats[] = {"alpha", "Alpha", "beta", "gamma", "Delta", "delta", "epsilon"};
        static const char* const subs[] = {"x", "y", "Z", "z"};
        Doc d;
        size_t n = 1 + random() % 2;
        for (size_t k = 0; k < n; ++k)
            d.cats.push_back(cats[random() % 7]);
        d.sub = subs[random() % 4];
        for (int k = 0; k < 3; ++k)
            d.name.push_back((char)((random() % 2 ? 'a' : 'A') + random() % 4));
        d.num = (double)(random() % 100);
        if (!docs.empty() && random() % 4 == 0)
            d.parent = docs[random() % docs.size()].id;
        return d;
    }

    void AddDocs(std::mt19937& random, int n)
    {
        for (int i = 0; i < n; ++i) {
            Doc d = RandomDoc(random);
            SaveDoc(db, d);
            docs.push_back(d);
        }
    }

    /* 700 top-level documents: three segments of rows in a view. */
    void ThreeSegmentsOfRows(std::mt19937& random)
    {
        for (int i = 0; i < 700; ++i) {
            Doc d = RandomDoc(random);
            d.parent = 0;
            SaveDoc(db, d);
            docs.push_back(d);
        }
    }

    /* The documents whose parent chain is intact (a response to a deleted document is shown
     * nowhere, as its parent is not in the view). */
    std::function<bool(const Doc&)> Selector(const ViewPlan& plan)
    {
        if (plan.folder)
            return [this](const Doc& d) { return folder.count(d.id) != 0; };
        if (plan.selection == "SELECT Num > 50")
            return [](const Doc& d) { return d.num > 50; };
        return [](const Doc&) { return true; };
    }

    /* Damage done to a stored index, and whether the open finds it (counts that disagree) or
     * only the read that reaches it (a row). */
    struct Damage {
        const char* statements;
        bool atOpen;
    };

    /* Each damage is never shown as entries: the open builds the index again, or the read that
     * meets it fails with ERR_COLL_BAD_INDEX and the next open builds it again. */
    void CheckDamages(NOTEID view, const ViewPlan& plan, const std::vector<Damage>& damages)
    {
        for (const Damage& damage : damages) {
            SCOPED_TRACE(damage.statements);
            HCOLLECTION c;
            ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
            PcCollectionClose(c);
            RunOnFile(File("coll.vdx"), damage.statements);
            ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
            if (!damage.atOpen) {
                COLLECTIONPOSITION at{};
                at.MaxLevel = 31;
                Read all = ReadEntries(c, &at, NAVIGATE_NEXT, 1, NAVIGATE_NEXT, 0xFFFFFFFF, kFullMask);
                EXPECT_EQ(ERR(all.status), ERR_COLL_BAD_INDEX);
                EXPECT_EQ(all.returned, 0u);
                PcCollectionClose(c);
                ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
            }
            CheckAgainstModel(c, ModelOf(plan), plan);
            PcCollectionClose(c);
        }
    }

    Model ModelOf(const ViewPlan& plan)
    {
        Model m = ModelBuilder(plan, docs, Selector(plan)).Build();
        m.unread = unreadIds;
        return m;
    }

    void MakeUnread(std::mt19937& random)
    {
        ASSERT_EQ(PcIdTableCreate(4, &unread), NOERROR);
        for (const Doc& d : docs)
            if (random() % 3 == 0) {
                ASSERT_EQ(PcIdTableInsert(unread, d.id, nullptr), NOERROR);
                unreadIds.insert(d.id);
            }
    }

    void FolderAdd(const std::vector<NOTEID>& ids, NOTEID view, bool add)
    {
        IDTABLEHANDLE table;
        ASSERT_EQ(PcIdTableCreate(4, &table), NOERROR);
        for (NOTEID id : ids)
            ASSERT_EQ(PcIdTableInsert(table, id, nullptr), NOERROR);
        ASSERT_EQ(add ? PcFolderAddDocs(db, 0, view, table, 0) : PcFolderRemoveDocs(db, 0, view, table, 0), NOERROR);
        PcIdTableDestroy(table);
        for (NOTEID id : ids)
            add ? (void)folder.insert(id) : (void)folder.erase(id);
    }

    DBHANDLE db = NULLHANDLE;
    std::vector<Doc> docs;
    std::set<NOTEID> folder;
    IDTABLEHANDLE unread = NULLHANDLE;
    std::set<NOTEID> unreadIds;
};

std::vector<ViewPlan> TestViews()
{
    return {
        {"ByCategory", {{"Cat", kCategory | kCaseless, 0x0100}, {"Name", kSorted}, {"Num", 0, 0x0004}, {"$3", 0, 0, "Name + \"!\""}}},
        {"Nested", {{"Cat", kCategory}, {"Sub", kCategory | kCaseless}, {"Num", kSorted | kDescending, 0x0008}, {"Name", 0}}},
        {"NameDown", {{"Name", kSorted | kDescending | kCaseless}, {"Num", 0}}},
        {"FlatNumbers", {{"Num", kSorted}, {"Name", kSorted}}, "", true},
        {"Selected", {{"Name", kSorted}, {"Num", 0}}, "SELECT Num > 50"},
        {"Averaged", {{"Cat", kCategory}, {"Sub", kCategory | kCaseless}, {"Num", kSorted, 0x000C}, {"Name", 0}}},
        {"ShareOfParent", {{"Cat", kCategory}, {"Sub", kCategory}, {"Num", 0, 0x0010}, {"Name", kSorted}}},
        {"ShareOfAll", {{"Cat", kCategory | kCaseless}, {"Num", 0, 0x0014}, {"Name", kSorted}}},
        // Totals of every kind in views read page by page (responses shown flat).
        {"SumFlat", {{"Cat", kCategory | kCaseless, 0x0100}, {"Name", kSorted}, {"Num", 0, 0x0004}}, "", true},
        {"AverageFlat", {{"Cat", kCategory}, {"Sub", kCategory | kCaseless}, {"Num", kSorted | kDescending, 0x0008}, {"Name", 0}},
         "", true},
        {"PerEntryFlat", {{"Cat", kCategory}, {"Sub", kCategory}, {"Num", 0, 0x000C}, {"Name", kSorted}}, "", true},
        {"ShareFlat", {{"Cat", kCategory}, {"Sub", kCategory | kCaseless}, {"Num", 0, 0x0010}, {"Name", kSorted}}, "", true},
        {"WholeShareFlat", {{"Cat", kCategory | kCaseless}, {"Num", 0, 0x0014}, {"Name", kSorted}}, "", true},
        {"PlainAveraged", {{"Num", kSorted | kDescending, 0x000C}, {"Name", kSorted}}, "", true},
        {"Folder", {{"Num", kSorted | kDescending}, {"Name", kSorted}}, "", false, true},
    };
}

}  // namespace

TEST_F(CollectionTest, RandomViewsShowWhatTheModelShowsBeforeAndAfterChanges)
{
    std::mt19937 random(20261227);
    AddDocs(random, 300);
    MakeUnread(random);
    std::vector<ViewPlan> plans = TestViews();
    std::vector<NOTEID> views;
    for (const ViewPlan& plan : plans)
        views.push_back(SaveView(db, plan));
    NOTEID folderView = views.back();
    std::vector<NOTEID> members;
    for (const Doc& d : docs)
        if (random() % 2)
            members.push_back(d.id);
    FolderAdd(members, folderView, true);

    std::vector<HCOLLECTION> collections(plans.size());
    for (size_t v = 0; v < plans.size(); ++v) {
        long files = OpenFiles();
        ASSERT_EQ(PcCollectionOpen(db, db, views[v], 0, unread, &collections[v], nullptr, nullptr, nullptr, nullptr),
                  NOERROR);
        // Every view is read page by page: totals, responses under their documents or not.
        EXPECT_GT(OpenFiles(), files) << plans[v].title << " is read whole";
        CheckAgainstModel(collections[v], ModelOf(plans[v]), plans[v]);
    }
    std::vector<Model> before;
    for (const ViewPlan& plan : plans)
        before.push_back(ModelOf(plan));

    // New, changed and deleted documents, and documents moved into and out of the folder.
    AddDocs(random, 40);
    for (int k = 0; k < 30; ++k) {
        Doc& d = docs[random() % docs.size()];
        Doc fresh = RandomDoc(random);
        d.cats = fresh.cats, d.name = fresh.name, d.num = fresh.num, d.sub = fresh.sub;
        ChangeDoc(db, d);
    }
    for (int k = 0; k < 10; ++k) {
        size_t at = random() % docs.size();
        ASSERT_EQ(PcNoteDelete(db, docs[at].id, 0), NOERROR);
        folder.erase(docs[at].id);
        docs.erase(docs.begin() + (long)at);
    }
    std::vector<NOTEID> in, out;
    for (const Doc& d : docs)
        (random() % 5 == 0 ? (folder.count(d.id) ? out : in) : members).push_back(d.id);
    FolderAdd(in, folderView, true);
    FolderAdd(out, folderView, false);

    // A second collection opened before the changes keeps what it saw until it is updated.
    HCOLLECTION stale;
    ASSERT_EQ(PcCollectionOpen(db, db, views[0], 0, unread, &stale, nullptr, nullptr, nullptr, nullptr), NOERROR);
    for (size_t v = 0; v < plans.size(); ++v) {
        ASSERT_EQ(PcCollectionUpdate(collections[v]), NOERROR);
        CheckAgainstModel(collections[v], ModelOf(plans[v]), plans[v]);
    }
    // Opened after the changes: the index the file keeps, brought up to date.
    PcCollectionClose(stale);
    std::string dumps, ids;
    for (size_t v = 0; v < plans.size(); ++v) {
        HCOLLECTION again;
        ASSERT_EQ(PcCollectionOpen(db, db, views[v], 0, unread, &again, nullptr, nullptr, nullptr, nullptr), NOERROR);
        CheckAgainstModel(again, ModelOf(plans[v]), plans[v]);
        dumps += Dump(again);
        ids += std::to_string(views[v]) + " ";
        PcCollectionClose(again);
        PcCollectionClose(collections[v]);
    }
    // A process that never held these indexes reads them from the file alone and sees the same.
    std::string dumped = File("dumps").string();
    RunChildCase("CollectionChild.DumpsViewsForTheParent", {"QD_COLL_CHILD_SETTINGS=" + dir.settingsFile(),
                                                             "QD_COLL_CHILD_VIEWS=" + ids, "QD_COLL_CHILD_OUT=" + dumped});
    std::ifstream read(dumped, std::ios::binary);
    std::string child((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(child == dumps) << "the child read " << child.size() << " bytes, this process " << dumps.size();
}

/* The child of the case above: dumps each view's collection, opened without bringing it up to
 * date, into the file the parent names. */
TEST(CollectionChild, DumpsViewsForTheParent)
{
    const char* settings = std::getenv("QD_COLL_CHILD_SETTINGS");
    if (!settings)
        GTEST_SKIP() << "run by its parent";
    ASSERT_EQ(PcInitWithSettings(settings), NOERROR);
    DBHANDLE db;
    ASSERT_EQ(PcDbOpen("coll.vdx", &db), NOERROR);
    std::istringstream views(std::getenv("QD_COLL_CHILD_VIEWS"));
    std::string dumps;
    for (NOTEID view; views >> view;) {
        HCOLLECTION c;
        ASSERT_EQ(PcCollectionOpen(db, db, view, OPEN_NOUPDATE, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        dumps += Dump(c);
        PcCollectionClose(c);
    }
    PcDbClose(db);
    std::ofstream(std::getenv("QD_COLL_CHILD_OUT"), std::ios::binary) << dumps;
    PcTerm();
}

TEST_F(CollectionTest, ACollectionKeepsItsStateUntilItIsUpdated)
{
    std::mt19937 random(7);
    AddDocs(random, 50);
    ViewPlan plan = TestViews()[0];
    NOTEID view = SaveView(db, plan);
    HCOLLECTION first, second;
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &first, nullptr, nullptr, nullptr, nullptr), NOERROR);
    Model old = ModelOf(plan);
    AddDocs(random, 20);
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &second, nullptr, nullptr, nullptr, nullptr), NOERROR);
    CheckAgainstModel(first, old, plan);
    CheckAgainstModel(second, ModelOf(plan), plan);
    ASSERT_EQ(PcCollectionUpdate(first), NOERROR);
    CheckAgainstModel(first, ModelOf(plan), plan);
    // Rounds that change most documents rewrite most rows in the file while the other collection
    // keeps its snapshot of them.
    ASSERT_EQ(PcCollectionUpdate(second), NOERROR);
    for (int round = 0; round < 3; ++round) {
        Model previous = ModelOf(plan);
        for (Doc& d : docs)
            if (random() % 4) {
                d.name = RandomDoc(random).name;
                ChangeDoc(db, d);
            }
        ASSERT_EQ(PcCollectionUpdate(first), NOERROR);
        CheckAgainstModel(first, ModelOf(plan), plan);
        CheckAgainstModel(second, previous, plan);  // its rows stay, whatever became of the others
        ASSERT_EQ(PcCollectionUpdate(second), NOERROR);
    }
    PcCollectionClose(first);
    PcCollectionClose(second);
}

TEST_F(CollectionTest, KeyLookupsFindTheModelsFirstMatchAndCount)
{
    std::mt19937 random(99);
    AddDocs(random, 250);
    std::vector<ViewPlan> plans = TestViews();
    ViewPlan byCategory = plans[0], nested = plans[1], byName = plans[2], flat = plans[3];
    auto open = [&](const ViewPlan& plan) {
        HCOLLECTION c;
        EXPECT_EQ(PcCollectionOpen(db, db, SaveView(db, plan), 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        return c;
    };
    std::vector<std::string> texts = {"alpha", "ALPHA", "Delta", "delta", "epsilon", "zeta", "b", "Al"};

    // Categories: an exact key, a case-insensitive one, and a partial one.
    {
        HCOLLECTION c = open(byCategory);
        Model m = ModelOf(byCategory);
        for (const std::string& t : texts)
            for (WORD flags : {WORD(0), WORD(FIND_CASE_INSENSITIVE), WORD(FIND_PARTIAL | FIND_CASE_INSENSITIVE)}) {
                bool partial = flags & FIND_PARTIAL;
                CheckLookup(c, m, KeyTable({{TYPE_TEXT, TextKey(t)}}), flags,
                            [&](const Entry& e) {
                                std::string v = partial ? e.catValue.substr(0, t.size()) : e.catValue;
                                return CompareText(v, t, COMPARE_ACCENT_SENSITIVE);  // the column is caseless
                            },
                            t);
            }
        PcCollectionClose(c);
    }
    // Two keys on nested categories; a third is more than the view sorts by.
    {
        HCOLLECTION c = open(nested);
        Model m = ModelOf(nested);
        for (const std::string& t : texts)
            for (const char* s : {"x", "z", "Z", "q"})
                CheckLookup(c, m, KeyTable({{TYPE_TEXT, t}, {TYPE_TEXT, s}}), 0,
                            [&](const Entry& e) {
                                if (int o = CompareText(e.catValue, t, COMPARE_EXACT))
                                    return o;
                                return CompareText(e.sub, s, COMPARE_ACCENT_SENSITIVE);
                            },
                            t + "/" + s);
        // One key on two levels of categories matches a top category: its first child and the
        // number of its children.
        for (const std::string& t : texts) {
            SCOPED_TRACE("one key " + t);
            COLLECTIONPOSITION at{};
            DWORD count = 0;
            std::string key = KeyTable({{TYPE_TEXT, t}});
            STATUS status = PcCollectionFind(c, key.data(), 0, &at, &count);
            int category = -1;
            for (int top : m.top)
                if (CompareText(m.entries[(size_t)top].text, t, COMPARE_EXACT) == 0) {
                    category = top;
                    break;
                }
            if (category < 0) {
                EXPECT_EQ(ERR(status), ERR_COLL_NOT_FOUND);
                continue;
            }
            ASSERT_EQ(status, NOERROR);
            EXPECT_TRUE(SamePlace(at, m.Position(m.entries[(size_t)category].kids[0]))) << Describe(at);
            EXPECT_EQ(count, m.entries[(size_t)category].kids.size());
        }
        COLLECTIONPOSITION at{};
        std::string four = KeyTable({{TYPE_TEXT, "a"}, {TYPE_TEXT, "b"}, {TYPE_NUMBER, NumberKey(1)}, {TYPE_TEXT, "c"}});
        EXPECT_EQ(ERR(PcCollectionFind(c, four.data(), 0, &at, nullptr)), ERR_COLL_TOO_MANY_KEYS);
        PcCollectionClose(c);
    }
    // A descending caseless text column; a number column of a flat view.
    {
        HCOLLECTION c = open(byName);
        Model m = ModelOf(byName);
        for (const Doc& d : std::vector<Doc>(docs.begin(), docs.begin() + 30))
            CheckLookup(c, m, KeyTable({{TYPE_TEXT, d.name}}), 0,
                        [&](const Entry& e) { return -CompareText(e.name, d.name, COMPARE_ACCENT_SENSITIVE); }, d.name);
        PcCollectionClose(c);
        c = open(flat);
        m = ModelOf(flat);
        for (double n : {0.0, 7.0, 50.0, 99.0, 100.0, -1.0})
            CheckLookup(c, m, KeyTable({{TYPE_NUMBER, NumberKey(n)}}), 0,
                        [&](const Entry& e) { return e.num < n ? -1 : e.num > n; }, std::to_string(n));
        // Less and greater: the run of matches ends (or begins) next to the key.
        COLLECTIONPOSITION at{};
        DWORD count = 0;
        std::string fifty = KeyTable({{TYPE_NUMBER, NumberKey(50)}});
        ASSERT_EQ(PcCollectionFind(c, fifty.data(), FIND_LESS, &at, &count), NOERROR);
        size_t below = 0;
        for (int k : m.mains)
            below += m.entries[(size_t)k].num < 50;
        EXPECT_EQ(count, below);
        EXPECT_TRUE(SamePlace(at, m.Position(m.mains[below - 1])));
        ASSERT_EQ(PcCollectionFind(c, fifty.data(), FIND_GREATER, &at, &count), NOERROR);
        size_t above = 0;
        for (int k : m.mains)
            above += m.entries[(size_t)k].num > 50;
        EXPECT_EQ(count, above);
        EXPECT_TRUE(SamePlace(at, m.Position(m.mains.back())));
        PcCollectionClose(c);
    }
}

TEST_F(CollectionTest, FullTextHitsAreTheEntriesUntilTheNextUpdate)
{
    std::mt19937 random(5);
    AddDocs(random, 60);
    ASSERT_EQ(PcFtIndexUpdate(db, 0, nullptr, nullptr), NOERROR);
    // Only documents with Num above 50, arranged as a tree; and every document, read page by page.
    for (const ViewPlan& plan : {TestViews()[4], TestViews()[3]}) {
        SCOPED_TRACE(plan.title);
        NOTEID view = SaveView(db, plan);
        HCOLLECTION c;
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        std::string word = docs[0].sub;  // "x", "y" or "z": many documents have it
        FTSEARCHHANDLE search;
        ASSERT_EQ(PcFtSearchOpen(&search), NOERROR);
        DWORD hits = 0;
        IDTABLEHANDLE result = NULLHANDLE;
        ASSERT_EQ(PcFtSearchRun(db, &search, c, word.c_str(), 0x0299, 0, 0, &hits, nullptr, &result), NOERROR);
        PcFtSearchClose(search);
        std::set<NOTEID> expected;
        for (const Doc& d : docs)
            if ((plan.flat || d.num > 50) && CompareText(d.sub, word, 0) == 0)
                expected.insert(d.id);
        EXPECT_EQ(hits, expected.size());
        EXPECT_EQ(IDEntries(result), expected.size());
        // Hit numbers are the positions; code 29 steps through them.
        COLLECTIONPOSITION at{};
        Read r = ReadEntries(c, &at, NAVIGATE_NEXT_HIT, 1, NAVIGATE_NEXT_HIT, 0xFFFFFFFF, 0x0001 | 0x0200 | 0x4000);
        ASSERT_EQ(r.returned, expected.size());
        std::set<NOTEID> seen;
        const unsigned char* p = r.bytes.data();
        for (DWORD i = 0; i < r.returned; ++i) {
            seen.insert(Take<NOTEID>(p));
            EXPECT_GE(Take<WORD>(p), 1);
            WORD level = Take<WORD>(p);
            p += 2;
            EXPECT_EQ(level, 0);
            EXPECT_EQ(Take<DWORD>(p), i + 1);
        }
        EXPECT_EQ(seen, expected);
        PcIdTableDestroy(result);
        // An update ends the result.
        ASSERT_EQ(PcCollectionUpdate(c), NOERROR);
        CheckAgainstModel(c, ModelOf(plan), plan);
        PcCollectionClose(c);
    }
}

TEST_F(CollectionTest, ReadsStayInOneBufferAndSayWhenEntriesRemain)
{
    std::mt19937 random(3);
    Doc big;
    big.cats = {"c"};
    big.sub = "s";
    big.num = 1;
    for (int i = 0; i < 40; ++i) {
        big.name = std::string(3000, (char)('a' + i % 26)) + std::to_string(i);
        SaveDoc(db, big);
        docs.push_back(big);
    }
    ViewPlan plan{"Big", {{"Name", kSorted}}};
    HCOLLECTION c;
    ASSERT_EQ(PcCollectionOpen(db, db, SaveView(db, plan), 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
    COLLECTIONPOSITION at{};
    DWORD total = 0;
    int reads = 0;
    Read r = ReadEntries(c, &at, NAVIGATE_NEXT, 1, NAVIGATE_NEXT, 0xFFFFFFFF, 0x8001);
    for (;; ++reads) {
        ASSERT_EQ(r.status, NOERROR);
        EXPECT_LE(r.bytes.size(), 0xFFFFu);
        total += r.returned;
        if (!(r.signal & SIGNAL_MORE_TO_DO))
            break;
        r = ReadEntries(c, &at, NAVIGATE_NEXT, 1, NAVIGATE_NEXT, 0xFFFFFFFF, 0x8001);
    }
    EXPECT_EQ(total, 40u);
    EXPECT_GE(reads, 1);
    // Past the end nothing is read, and the position stays.
    COLLECTIONPOSITION last = at;
    Read past = ReadEntries(c, &at, NAVIGATE_NEXT, 1, 0, 1, 0x0001);
    EXPECT_EQ(past.returned, 0u);
    EXPECT_TRUE(SamePlace(at, last));
    // A move that stays, asked for many times, stays.
    for (WORD code : {WORD(NAVIGATE_CURRENT), WORD(NAVIGATE_FIRST_PEER), WORD(NAVIGATE_MAIN)}) {
        COLLECTIONPOSITION here = last;
        Read stay = ReadEntries(c, &here, code, 0xFFFFFFFF, 0, 1, 0x0001);
        EXPECT_EQ(stay.returned, 1u) << code;
    }
    // With NAVIGATE_CONTINUE a long skip stops on the last entry and reads it.
    COLLECTIONPOSITION from{};
    Read end = ReadEntries(c, &from, NAVIGATE_NEXT | NAVIGATE_CONTINUE, 0xFFFFFFFF, 0, 1, 0x0001);
    EXPECT_EQ(end.returned, 1u);
    EXPECT_EQ(end.skipped, 40u);
    EXPECT_EQ(from.Ordinal[0], 40u);
    PcCollectionClose(c);
}

TEST_F(CollectionTest, BadCallsAreRefused)
{
    std::mt19937 random(1);
    AddDocs(random, 5);
    NOTEID view = SaveView(db, TestViews()[0]);
    HCOLLECTION c = 0;
    struct Case {
        const char* what;
        std::function<STATUS()> call;
        STATUS expected;
    };
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
    COLLECTIONPOSITION at{};
    std::string damaged = KeyTable({{TYPE_TEXT, "x"}});
    damaged[0] = 2;  // a total shorter than its own header
    const Case cases[] = {
        {"a document is no view", [&] {
             HCOLLECTION x;
             return PcCollectionOpen(db, db, docs[0].id, 0, 0, &x, nullptr, nullptr, nullptr, nullptr);
         }, ERR_COLL_NOT_VIEW},
        {"no index yet with NOCREATE", [&] {
             HCOLLECTION x;
             return PcCollectionOpen(db, db, SaveView(db, TestViews()[2]), OPEN_NOCREATE, 0, &x, nullptr, nullptr,
                                     nullptr, nullptr);
         }, ERR_COLL_NO_INDEX},
        {"unknown collection", [&] { return VCXReadEntries(0x7777, &at, 1, 1, 0, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr); },
         ERR_COLL_INVALID_HANDLE},
        {"damaged keys", [&] { return PcCollectionFind(c, damaged.data(), 0, &at, nullptr); }, ERR_COLL_BAD_KEYS},
        {"a position past the entries", [&] {
             COLLECTIONPOSITION far{};
             far.Ordinal[0] = 999;
             return VCXReadEntries(c, &far, 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr);
         }, ERR_COLL_NOT_FOUND},
        {"folder calls on a view", [&] { return PcFolderRemoveAll(db, 0, view, 0); }, ERR_FOLDER_NOT_FOLDER},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ERR(k.call()), k.expected) << k.what;
    PcCollectionClose(c);
    EXPECT_EQ(ERR(PcCollectionClose(c)), ERR_COLL_INVALID_HANDLE);
}

TEST_F(CollectionTest, ADamagedStoredIndexIsBuiltAgainFromTheDocuments)
{
    std::mt19937 random(8);
    AddDocs(random, 60);
    ViewPlan plan = TestViews()[1];
    NOTEID view = SaveView(db, plan);
    const char* const damages[] = {
        "UPDATE coll_rows SET summary = x'0900010004000100' WHERE note_id = (SELECT min(note_id) FROM coll_rows)",
        "UPDATE coll_rows SET vals = x'07' WHERE note_id = (SELECT max(note_id) FROM coll_rows)",
        "UPDATE coll_rows SET ends = x'' WHERE note_id = (SELECT min(note_id) FROM coll_rows)",
        "UPDATE coll_rows SET ends = x'FFFF0100' WHERE note_id = (SELECT max(note_id) FROM coll_rows)",
    };
    for (const char* damage : damages) {
        SCOPED_TRACE(damage);
        HCOLLECTION c;
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        PcCollectionClose(c);
        // Damage the stored rows, and mark the index as one this process does not hold.
        sqlite3* file = nullptr;
        ASSERT_EQ(sqlite3_open(File("coll.vdx").c_str(), &file), SQLITE_OK);
        sqlite3_busy_timeout(file, 5000);
        ASSERT_EQ(sqlite3_exec(file, damage, nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(file, "UPDATE coll_views SET build = build + 2", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(file);
        // Read page by page, the damage is met when the read reaches its row: that read fails
        // and the next open builds the index again.
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        COLLECTIONPOSITION at{};
        at.MaxLevel = 31;
        Read all = ReadEntries(c, &at, NAVIGATE_NEXT, 1, NAVIGATE_NEXT, 0xFFFFFFFF, kFullMask);
        EXPECT_EQ(ERR(all.status), ERR_COLL_BAD_INDEX);
        PcCollectionClose(c);
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        CheckAgainstModel(c, ModelOf(plan), plan);
        PcCollectionClose(c);
    }
}

TEST_F(CollectionTest, AnIndexKeptByNoteInAnEarlierFileIsBuiltAgain)
{
    std::mt19937 random(13);
    AddDocs(random, 40);
    ViewPlan plan = TestViews()[1];
    NOTEID view = SaveView(db, plan);
    HCOLLECTION c;
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
    PcCollectionClose(c);
    // The rows as files from before the order key keep them: by note, the key bytes in a column.
    const char* earlier =
        "DROP TABLE coll_rows;"
        "CREATE TABLE coll_rows (view_id INTEGER NOT NULL, note_id INTEGER NOT NULL, seq INTEGER NOT NULL,"
        " parent INTEGER NOT NULL, key BLOB NOT NULL, ends BLOB NOT NULL, vals BLOB NOT NULL, summary BLOB NOT NULL,"
        " PRIMARY KEY (view_id, note_id, seq)) WITHOUT ROWID;"
        "INSERT INTO coll_rows VALUES (1, 4, 0, 0, x'00', x'', x'', x'04000000');"
        "UPDATE coll_views SET build = build + 2";
    AsAnEarlierFile(earlier);
    ASSERT_EQ(PcCollectionOpen(db, db, view, OPEN_NOUPDATE, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
    CheckAgainstModel(c, ModelOf(plan), plan);
    PcCollectionClose(c);
}

TEST_F(CollectionTest, TheIndexOfADeletedViewLeavesTheFile)
{
    std::mt19937 random(9);
    AddDocs(random, 30);
    NOTEID gone = SaveView(db, TestViews()[0]);
    HCOLLECTION c;
    ASSERT_EQ(PcCollectionOpen(db, db, gone, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
    PcCollectionClose(c);
    ASSERT_EQ(PcNoteDelete(db, gone, 0), NOERROR);
    EXPECT_EQ(ERR(PcCollectionOpen(db, db, gone, 0, 0, &c, nullptr, nullptr, nullptr, nullptr)), ERR_COLL_NOT_VIEW);
    // The next index built anywhere in the file takes the deleted view's rows away.
    ASSERT_EQ(PcCollectionOpen(db, db, SaveView(db, TestViews()[2]), 0, 0, &c, nullptr, nullptr, nullptr, nullptr),
              NOERROR);
    PcCollectionClose(c);
    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open(File("coll.vdx").c_str(), &file), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(file, "SELECT count(*) FROM coll_rows WHERE view_id = ?1", -1, &count, nullptr),
              SQLITE_OK);
    sqlite3_bind_int64(count, 1, gone);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(count, 0), 0);
    sqlite3_finalize(count);
    sqlite3_close(file);
}

/* ---- Plain views, read page by page ---- */

/* Views without categories or totals are read from the file as navigation reaches them. Enough
 * documents for many segments of rows; changes that crowd one part of the order (its segment
 * must be cut) and empty others (segments join); a collection opened before the changes keeps
 * what it saw while the others are updated; a response arriving in a view that shows responses
 * under their documents comes under its document, and leaves again. */
TEST_F(CollectionTest, PlainViewsReadPageByPageShowWhatTheModelShows)
{
    std::mt19937 random(31);
    auto addPlain = [&](int n, const char* prefix) {
        for (int i = 0; i < n; ++i) {
            Doc d = RandomDoc(random);
            d.parent = 0;
            if (prefix)
                d.name = prefix + d.name;
            SaveDoc(db, d);
            docs.push_back(d);
        }
    };
    addPlain(600, nullptr);
    MakeUnread(random);
    std::vector<ViewPlan> plans = {
        {"ByName", {{"Name", kSorted}, {"Num", 0}}},
        {"FlatNumbers", {{"Num", kSorted | kDescending}, {"Name", kSorted | kCaseless}}, "", true},
    };
    std::vector<NOTEID> views;
    std::vector<HCOLLECTION> collections(plans.size());
    for (size_t v = 0; v < plans.size(); ++v) {
        views.push_back(SaveView(db, plans[v]));
        ASSERT_EQ(PcCollectionOpen(db, db, views[v], 0, unread, &collections[v], nullptr, nullptr, nullptr, nullptr),
                  NOERROR);
        CheckAgainstModel(collections[v], ModelOf(plans[v]), plans[v]);
    }
    HCOLLECTION stale;
    ASSERT_EQ(PcCollectionOpen(db, db, views[0], 0, unread, &stale, nullptr, nullptr, nullptr, nullptr), NOERROR);
    Model before = ModelOf(plans[0]);

    auto checkSegments = [&](NOTEID view) {
        const std::string rows = "SELECT count(*) FROM coll_rows WHERE view_id = ?1";
        EXPECT_EQ(FileValue(File("coll.vdx"), "SELECT sum(rows) FROM coll_segments WHERE view_id = ?1", view),
                  FileValue(File("coll.vdx"), rows, view));
        EXPECT_EQ(FileValue(File("coll.vdx"), "SELECT rows FROM coll_counts WHERE view_id = ?1", view),
                  FileValue(File("coll.vdx"), rows, view));
        EXPECT_LE(FileValue(File("coll.vdx"), "SELECT max(rows) FROM coll_segments WHERE view_id = ?1", view), 512);
        // Beside every segment its rows' keys.
        EXPECT_EQ(KeysDisagree(File("coll.vdx"), view), "");
    };

    // Most documents deleted, then new names at the front of the order, more than two segments
    // hold (every collection read holds in one buffer).
    for (int k = 0; k < 500; ++k) {
        size_t at = random() % docs.size();
        ASSERT_EQ(PcNoteDelete(db, docs[at].id, 0), NOERROR);
        docs.erase(docs.begin() + (long)at);
    }
    addPlain(550, "0");
    for (int k = 0; k < 40; ++k) {
        Doc& d = docs[random() % docs.size()];
        d.name = RandomDoc(random).name;
        d.num = (double)(random() % 100);
        ChangeDoc(db, d);
    }
    for (size_t v = 0; v < plans.size(); ++v) {
        ASSERT_EQ(PcCollectionUpdate(collections[v]), NOERROR);
        CheckAgainstModel(collections[v], ModelOf(plans[v]), plans[v]);
        checkSegments(views[v]);
    }
    CheckAgainstModel(stale, before, plans[0]);
    // Lookups: runs of equal numbers cross the segments the search is narrowed by.
    {
        Model m = ModelOf(plans[1]);
        for (double n : {0.0, 1.0, 13.0, 50.0, 51.0, 98.0, 99.0, 100.0, -1.0})
            CheckLookup(collections[1], m, KeyTable({{TYPE_NUMBER, NumberKey(n)}}), 0,
                        [&](const Entry& e) { return e.num > n ? -1 : e.num < n; }, std::to_string(n));
        COLLECTIONPOSITION at{};
        DWORD count = 0;
        std::string fifty = KeyTable({{TYPE_NUMBER, NumberKey(50)}});
        ASSERT_EQ(PcCollectionFind(collections[1], fifty.data(), FIND_LESS, &at, &count), NOERROR);
        size_t above = 0;  // the order is descending: before fifty come the greater numbers
        for (int k : m.mains)
            above += m.entries[(size_t)k].num > 50;
        EXPECT_EQ(count, above);
        EXPECT_TRUE(SamePlace(at, m.Position(m.mains[above - 1])));
        ASSERT_EQ(PcCollectionFind(collections[1], fifty.data(), FIND_GREATER_OR_EQUAL, &at, &count), NOERROR);
        EXPECT_EQ(count, m.mains.size() - above);
        // Names, of documents and of none, in every segment.
        Model byName = ModelOf(plans[0]);
        for (size_t k = 0; k < docs.size(); k += 7)
            for (const std::string& name : {docs[k].name, docs[k].name + "a", docs[k].name.substr(0, 2)})
                CheckLookup(collections[0], byName, KeyTable({{TYPE_TEXT, name}}), 0,
                            [&](const Entry& e) { return CompareText(e.name, name, COMPARE_EXACT); }, name);
    }

    // A response: "ByName" shows it under its document, "FlatNumbers" as an entry of its own.
    Doc response = RandomDoc(random);
    response.parent = docs[5].id;
    SaveDoc(db, response);
    docs.push_back(response);
    for (size_t v : {0, 1}) {
        ASSERT_EQ(PcCollectionUpdate(collections[v]), NOERROR);
        CheckAgainstModel(collections[v], ModelOf(plans[v]), plans[v]);
    }
    ASSERT_EQ(PcNoteDelete(db, response.id, 0), NOERROR);
    docs.pop_back();
    ASSERT_EQ(PcCollectionUpdate(collections[0]), NOERROR);
    CheckAgainstModel(collections[0], ModelOf(plans[0]), plans[0]);
    checkSegments(views[0]);

    ASSERT_EQ(PcCollectionUpdate(stale), NOERROR);
    CheckAgainstModel(stale, ModelOf(plans[0]), plans[0]);
    PcCollectionClose(stale);
    for (HCOLLECTION c : collections)
        PcCollectionClose(c);
}

/* Compacting the file while this process has a collection reading it page by page: the
 * collection lets go of its snapshot (reading its rows whole first), so the log is emptied, and
 * it still shows what it was opened with until it is updated. */
TEST_F(CollectionTest, CompactingEmptiesTheLogWhileAViewReadPageByPageIsOpen)
{
    std::mt19937 random(23);
    AddDocs(random, 300);
    ViewPlan plan = TestViews()[3];
    NOTEID view = SaveView(db, plan);
    HCOLLECTION kept, other;
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &kept, nullptr, nullptr, nullptr, nullptr), NOERROR);
    Model before = ModelOf(plan);
    AddDocs(random, 30);
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &other, nullptr, nullptr, nullptr, nullptr), NOERROR);
    PcCollectionClose(other);
    DWORD sizes[2] = {};
    ASSERT_EQ(PcDbCompact("coll.vdx", 0, sizes), NOERROR);
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size(File("coll.vdx").string() + "-wal", error), 0u);
    CheckAgainstModel(kept, before, plan);
    ASSERT_EQ(PcCollectionUpdate(kept), NOERROR);
    CheckAgainstModel(kept, ModelOf(plan), plan);
    PcCollectionClose(kept);
}

/* Each collection reading a view page by page holds a connection to the file (three open files):
 * past as many as a process may hold, collections read their rows whole, and show the same. */
TEST_F(CollectionTest, ManyCollectionsReadingPageByPageHoldABoundedNumberOfFiles)
{
    std::mt19937 random(29);
    AddDocs(random, 40);
    ViewPlan plan = TestViews()[3];
    NOTEID view = SaveView(db, plan);
    auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
    };
    HCOLLECTION first;
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &first, nullptr, nullptr, nullptr, nullptr), NOERROR);
    std::string shown = Dump(first);
    PcCollectionClose(first);
    long before = openFiles();
    // Twice: the connections closed with the first round's collections are given back.
    for (int round = 0; round < 2; ++round) {
        std::vector<HCOLLECTION> open(200);
        for (HCOLLECTION& c : open)
            ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        EXPECT_LE(openFiles() - before, 3 * 64 + 8);
        for (HCOLLECTION c : {open.front(), open.back()})
            EXPECT_EQ(Dump(c), shown);
        for (HCOLLECTION c : open)
            PcCollectionClose(c);
    }
}

/* Files whose index keeps no counts yet get them once, from the stored rows, whatever the view. */
TEST_F(CollectionTest, AnIndexWithoutCountsInAnEarlierFileGetsThemAtItsOpen)
{
    std::mt19937 random(17);
    AddDocs(random, 400);
    std::vector<ViewPlan> plans = {TestViews()[3], TestViews()[1]};
    std::vector<NOTEID> views;
    for (const ViewPlan& plan : plans) {
        views.push_back(SaveView(db, plan));
        HCOLLECTION c;
        ASSERT_EQ(PcCollectionOpen(db, db, views.back(), 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        PcCollectionClose(c);
    }
    AsAnEarlierFile("DROP TABLE coll_counts; DROP TABLE coll_segments; UPDATE coll_views SET build = build + 2");
    for (size_t v = 0; v < plans.size(); ++v) {
        HCOLLECTION c;
        ASSERT_EQ(PcCollectionOpen(db, db, views[v], OPEN_NOUPDATE, 0, &c, nullptr, nullptr, nullptr, nullptr),
                  NOERROR);
        CheckAgainstModel(c, ModelOf(plans[v]), plans[v]);
        PcCollectionClose(c);
        EXPECT_EQ(FileValue(File("coll.vdx"), "SELECT sum(rows) FROM coll_segments WHERE view_id = ?1", views[v]),
                  FileValue(File("coll.vdx"), "SELECT count(*) FROM coll_rows WHERE view_id = ?1", views[v]));
    }
}

/* Damage to the rows of a view read page by page: counts that disagree with the rows are seen at
 * the open and the index is built again; a damaged or missing row is seen when a read reaches it,
 * which fails, and the next open builds the index again. Damage is never read as entries. */
TEST_F(CollectionTest, DamageInARowReadPageByPageIsNeverReadAsEntries)
{
    std::mt19937 random(19);
    AddDocs(random, 600);
    ViewPlan plan = TestViews()[3];
    NOTEID view = SaveView(db, plan);
    const std::vector<Damage> damages = {
        {"UPDATE coll_segments SET rows = rows + 1 WHERE start = (SELECT max(start) FROM coll_segments)", true},
        {"UPDATE coll_counts SET rows = rows - 1", true},
        {"UPDATE coll_rows SET summary = x'0900010004000100' WHERE ord = (SELECT max(ord) FROM coll_rows)", false},
        {"UPDATE coll_rows SET vals = x'07' WHERE ord = (SELECT min(ord) FROM coll_rows)", false},
        {"DELETE FROM coll_rows WHERE ord = (SELECT max(ord) FROM coll_rows)", false},
    };
    CheckDamages(view, plan, damages);
}

/* ---- Categorized views, read page by page ---- */

namespace {

/* Categorized views without totals: one category column of several values a document, nested
 * categories, responses shown flat under categories, and one showing responses under their
 * documents (each main topic in several categories with its responses under each). */
std::vector<ViewPlan> CategorizedViews()
{
    return {
        {"OneCategory", {{"Cat", kCategory | kCaseless, 0x0100}, {"Name", kSorted}, {"Num", 0}}, "", true},
        {"TwoLevels", {{"Cat", kCategory}, {"Sub", kCategory | kCaseless}, {"Num", kSorted | kDescending}, {"Name", 0}},
         "", true},
        {"Responses", {{"Cat", kCategory}, {"Name", kSorted}}},
    };
}

/* The category counts the file keeps agree with its rows: every level holds every row once. */
void CheckCategoryCounts(const std::filesystem::path& file, NOTEID view, int levels)
{
    long long rows = FileValue(file, "SELECT count(*) FROM coll_rows WHERE view_id = ?1", view);
    for (int level = 0; level < levels; ++level)
        EXPECT_EQ(FileValue(file, "SELECT sum(rows) FROM coll_categories WHERE view_id = ?1 AND level = " +
                                      std::to_string(level),
                            view),
                  rows)
            << "level " << level;
    EXPECT_EQ(FileValue(file, "SELECT count(*) FROM coll_categories WHERE view_id = ?1 AND rows <= 0", view), 0);
}

}  // namespace

/* Categorized views are placed from their category counts and read from the file as navigation
 * reaches their rows. Enough documents for several segments; then whole categories emptied and
 * new ones made, documents moved between categories, a collection opened before the changes
 * keeping what it saw; lookups of whole and partial category paths. */
TEST_F(CollectionTest, CategorizedViewsReadPageByPageShowWhatTheModelShows)
{
    std::mt19937 random(37);
    AddDocs(random, 380);  // some 570 rows, three segments; every read still fits one buffer
    MakeUnread(random);
    std::vector<ViewPlan> plans = CategorizedViews();
    std::vector<NOTEID> views;
    std::vector<HCOLLECTION> collections(plans.size());
    for (size_t v = 0; v < plans.size(); ++v) {
        views.push_back(SaveView(db, plans[v]));
        ASSERT_EQ(PcCollectionOpen(db, db, views[v], 0, unread, &collections[v], nullptr, nullptr, nullptr, nullptr),
                  NOERROR);
        CheckAgainstModel(collections[v], ModelOf(plans[v]), plans[v]);
    }
    // A second open reads the index the first one left (and this process no longer holds).
    HCOLLECTION stale;
    ASSERT_EQ(PcCollectionOpen(db, db, views[1], 0, unread, &stale, nullptr, nullptr, nullptr, nullptr), NOERROR);
    Model before = ModelOf(plans[1]);
    CheckAgainstModel(stale, before, plans[1]);

    // Documents move between categories and subcategories; "omega" is a new category at the end,
    // "Beta" one that shares its caseless run with "beta"; every "gamma" document leaves.
    for (int k = 0; k < 40; ++k) {
        Doc& d = docs[random() % docs.size()];
        Doc fresh = RandomDoc(random);
        d.cats = fresh.cats, d.sub = fresh.sub, d.num = fresh.num;
        ChangeDoc(db, d);
    }
    for (int k = 0; k < 60; ++k) {
        Doc d = RandomDoc(random);
        d.cats = {k % 2 ? "omega" : "Beta"};
        SaveDoc(db, d);
        docs.push_back(d);
    }
    for (size_t at = docs.size(); at-- > 0;)
        if (std::find(docs[at].cats.begin(), docs[at].cats.end(), "gamma") != docs[at].cats.end()) {
            ASSERT_EQ(PcNoteDelete(db, docs[at].id, 0), NOERROR);
            docs.erase(docs.begin() + (long)at);
        }
    for (size_t v = 0; v < plans.size(); ++v) {
        ASSERT_EQ(PcCollectionUpdate(collections[v]), NOERROR);
        CheckAgainstModel(collections[v], ModelOf(plans[v]), plans[v]);
        CheckCategoryCounts(File("coll.vdx"), views[v], v == 1 ? 2 : 1);
    }
    CheckAgainstModel(stale, before, plans[1]);
    ASSERT_EQ(PcCollectionUpdate(stale), NOERROR);
    CheckAgainstModel(stale, ModelOf(plans[1]), plans[1]);
    PcCollectionClose(stale);

    // Lookups: a category and subcategory, and a category alone (its first child and the number
    // of its children), in a view opened afresh.
    PcCollectionClose(collections[1]);
    ASSERT_EQ(PcCollectionOpen(db, db, views[1], 0, 0, &collections[1], nullptr, nullptr, nullptr, nullptr), NOERROR);
    Model m = ModelOf(plans[1]);
    for (const char* t : {"alpha", "Beta", "gamma", "omega", "zeta"}) {
        for (const char* sub : {"x", "z", "q"})
            CheckLookup(collections[1], m, KeyTable({{TYPE_TEXT, t}, {TYPE_TEXT, sub}}), 0,
                        [&](const Entry& e) {
                            if (int o = CompareText(e.catValue, t, COMPARE_EXACT))
                                return o;
                            return CompareText(e.sub, sub, COMPARE_ACCENT_SENSITIVE);
                        },
                        std::string(t) + "/" + sub);
        SCOPED_TRACE(std::string("one key ") + t);
        COLLECTIONPOSITION at{};
        DWORD count = 0;
        std::string key = KeyTable({{TYPE_TEXT, t}});
        STATUS status = PcCollectionFind(collections[1], key.data(), 0, &at, &count);
        int category = -1;
        for (int top : m.top)
            if (CompareText(m.entries[(size_t)top].text, t, COMPARE_EXACT) == 0)
                category = top;
        if (category < 0) {
            EXPECT_EQ(ERR(status), ERR_COLL_NOT_FOUND);
            continue;
        }
        ASSERT_EQ(status, NOERROR);
        EXPECT_TRUE(SamePlace(at, m.Position(m.entries[(size_t)category].kids[0]))) << Describe(at);
        EXPECT_EQ(count, m.entries[(size_t)category].kids.size());
    }
    for (HCOLLECTION c : collections)
        PcCollectionClose(c);
}

/* A file whose categorized index has rows but no category counts (made before them) gets them
 * once, from the stored rows, at its next open; counts damaged in the file are found and made
 * again or the index built again, never read as entries; so is a damaged row. */
TEST_F(CollectionTest, CategoryCountsMissingOrDamagedAreMadeAgain)
{
    std::mt19937 random(41);
    AddDocs(random, 380);
    ViewPlan plan = CategorizedViews()[1];
    NOTEID view = SaveView(db, plan);
    const char* const damages[] = {
        // Files from before the category counts.
        "DELETE FROM coll_categories",
        "DROP TABLE coll_categories",
        // Damage: a last-level category's count, a top category's, a category gone, a level wrong.
        "UPDATE coll_categories SET rows = rows + 3 WHERE prefix = (SELECT max(prefix) FROM coll_categories)",
        "UPDATE coll_categories SET rows = rows - 1 WHERE level = 0 AND prefix = "
        "(SELECT min(prefix) FROM coll_categories WHERE level = 0)",
        "DELETE FROM coll_categories WHERE level = 0 AND prefix = (SELECT max(prefix) FROM coll_categories WHERE level = 0)",
        "UPDATE coll_categories SET level = 0 WHERE prefix = (SELECT max(prefix) FROM coll_categories WHERE level = 1)",
    };
    for (const char* damage : damages) {
        SCOPED_TRACE(damage);
        HCOLLECTION c;
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        PcCollectionClose(c);
        if (std::string(damage).rfind("DROP TABLE", 0) == 0)
            AsAnEarlierFile(damage);  // the table comes with the schema of a later file
        else
            RunOnFile(File("coll.vdx"), damage);
        ASSERT_EQ(PcCollectionOpen(db, db, view, OPEN_NOUPDATE, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        CheckAgainstModel(c, ModelOf(plan), plan);
        PcCollectionClose(c);
        CheckCategoryCounts(File("coll.vdx"), view, 2);
    }
    // The open places the entries from the counts alone: a damaged row is met only when a read
    // reaches it, which fails, and the next open builds the index again.
    RunOnFile(File("coll.vdx"), "UPDATE coll_rows SET vals = x'07' WHERE ord = (SELECT max(ord) FROM coll_rows)");
    HCOLLECTION c;
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
    COLLECTIONPOSITION at{};
    at.MaxLevel = 31;
    Read all = ReadEntries(c, &at, NAVIGATE_NEXT, 1, NAVIGATE_NEXT, 0xFFFFFFFF, kFullMask);
    EXPECT_EQ(ERR(all.status), ERR_COLL_BAD_INDEX);
    PcCollectionClose(c);
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
    CheckAgainstModel(c, ModelOf(plan), plan);
    PcCollectionClose(c);
}

/* ---- Responses under their documents, read page by page ---- */

namespace {

/* Views showing responses under their documents: without categories, with one category of
 * several values a document (a main topic's responses come under each of its entries), with two
 * levels; one selects part of the documents (responses to those it leaves out are not shown). */
std::vector<ViewPlan> ThreadViews()
{
    return {
        {"Threads", {{"Name", kSorted | kCaseless}, {"Num", 0}}},
        {"CategoryThreads", {{"Cat", kCategory}, {"Name", kSorted}, {"Num", 0}}},
        {"SubcategoryThreads",
         {{"Cat", kCategory | kCaseless}, {"Sub", kCategory}, {"Num", kSorted | kDescending}, {"Name", 0}},
         "SELECT Num > 50"},
    };
}

/* The counts the file keeps of a view agree with its rows: the view's, its segments' and every
 * level of its categories hold every row and every response row once. */
void CheckThreadCounts(const std::filesystem::path& file, NOTEID view, int levels)
{
    long long rows = FileValue(file, "SELECT count(*) FROM coll_rows WHERE view_id = ?1", view);
    long long responses = FileValue(file, "SELECT count(*) FROM coll_rows WHERE view_id = ?1 AND parent <> 0", view);
    EXPECT_EQ(FileValue(file, "SELECT rows FROM coll_counts WHERE view_id = ?1", view), rows);
    EXPECT_EQ(FileValue(file, "SELECT responses FROM coll_counts WHERE view_id = ?1", view), responses);
    EXPECT_EQ(FileValue(file, "SELECT sum(rows) FROM coll_segments WHERE view_id = ?1", view), rows);
    EXPECT_EQ(FileValue(file, "SELECT coalesce(sum(responses), 0) FROM coll_segments WHERE view_id = ?1", view),
              responses);
    for (int level = 0; level < levels; ++level) {
        std::string at = " FROM coll_categories WHERE view_id = ?1 AND level = " + std::to_string(level);
        EXPECT_EQ(FileValue(file, "SELECT sum(rows)" + at, view), rows) << "level " << level;
        EXPECT_EQ(FileValue(file, "SELECT coalesce(sum(responses), 0)" + at, view), responses) << "level " << level;
    }
}

}  // namespace

/* Views that show responses under their documents are read page by page: a thread wider than a
 * segment, a chain of responses deeper than the deepest level, responses of several levels
 * everywhere. Then a main topic with its thread moves to other categories, responses move to
 * other parents or become main topics, a response and a main topic with responses are deleted,
 * new responses come (some below the deepest level), values change; a collection opened before
 * keeps what it saw; a process that never held the views reads the same from the file. */
TEST_F(CollectionTest, ResponsesUnderTheirDocumentsReadPageByPageShowWhatTheModelShows)
{
    std::mt19937 random(43);
    AddDocs(random, 200);
    auto add = [&](NOTEID parent) {
        Doc d = RandomDoc(random);
        d.parent = parent;
        SaveDoc(db, d);
        docs.push_back(d);
        return docs.back().id;
    };
    // Every read of these views still fits one buffer.
    NOTEID wide = add(0);
    docs.back().cats = {"beta"};
    ChangeDoc(db, docs.back());
    for (int i = 0; i < 280; ++i)
        add(i % 6 == 5 ? docs.back().id : wide);
    NOTEID chain = add(0);
    std::vector<NOTEID> links;
    for (NOTEID above = chain; links.size() < 34;)
        links.push_back(above = add(above));
    MakeUnread(random);

    std::vector<ViewPlan> plans = ThreadViews();
    const int levels[] = {0, 1, 2};
    std::vector<NOTEID> views;
    std::vector<HCOLLECTION> collections(plans.size());
    for (size_t v = 0; v < plans.size(); ++v) {
        SCOPED_TRACE(plans[v].title);
        views.push_back(SaveView(db, plans[v]));
        long files = OpenFiles();
        ASSERT_EQ(PcCollectionOpen(db, db, views[v], 0, unread, &collections[v], nullptr, nullptr, nullptr, nullptr),
                  NOERROR);
        EXPECT_GT(OpenFiles(), files) << "read whole";
        CheckAgainstModel(collections[v], ModelOf(plans[v]), plans[v]);
        CheckThreadCounts(File("coll.vdx"), views[v], levels[v]);
    }
    HCOLLECTION stale;
    ASSERT_EQ(PcCollectionOpen(db, db, views[1], 0, unread, &stale, nullptr, nullptr, nullptr, nullptr), NOERROR);
    Model before = ModelOf(plans[1]);

    auto doc = [&](NOTEID id) -> Doc& {
        return *std::find_if(docs.begin(), docs.end(), [&](const Doc& d) { return d.id == id; });
    };
    auto hasResponses = [&](const Doc& d) {
        return std::any_of(docs.begin(), docs.end(), [&](const Doc& r) { return r.parent == d.id; });
    };
    auto remove = [&](NOTEID id) {
        ASSERT_EQ(PcNoteDelete(db, id, 0), NOERROR);
        docs.erase(std::find_if(docs.begin(), docs.end(), [&](const Doc& d) { return d.id == id; }));
    };
    // The wide thread's main topic moves, with its thread, to another category and place.
    Doc& moved = doc(wide);
    moved.cats = {"omega"}, moved.name = "zz", moved.num = 75;
    ChangeDoc(db, moved);
    // Among the first documents: responses with responses move under a link of the chain (their
    // threads partly below the deepest level), become main topics, or are deleted.
    std::vector<NOTEID> threads;
    for (size_t i = 0; i < 200; ++i)
        if (docs[i].parent && hasResponses(docs[i]))
            threads.push_back(docs[i].id);
    ASSERT_GE(threads.size(), 6u);
    ChangeParent(db, doc(threads[0]), links[20]);
    ChangeParent(db, doc(threads[1]), links[3]);
    ChangeParent(db, doc(threads[2]), 0);
    remove(threads[3]);
    // A link in the middle of the chain, and a main topic with responses, leave.
    remove(links[12]);
    for (size_t i = 0; i < 200; ++i)
        if (!docs[i].parent && hasResponses(docs[i])) {
            remove(docs[i].id);
            break;
        }
    // New responses, to documents anywhere and to the links of the chain (below the deepest level
    // some), and other values.
    for (int k = 0; k < 30; ++k)
        add(k % 3 ? docs[random() % docs.size()].id : links[(size_t)k % 12]);
    for (int k = 0; k < 20; ++k) {
        Doc& d = docs[random() % docs.size()];
        Doc fresh = RandomDoc(random);
        d.cats = fresh.cats, d.name = fresh.name, d.num = fresh.num, d.sub = fresh.sub;
        ChangeDoc(db, d);
    }
    for (size_t v = 0; v < plans.size(); ++v) {
        SCOPED_TRACE(plans[v].title);
        ASSERT_EQ(PcCollectionUpdate(collections[v]), NOERROR);
        CheckAgainstModel(collections[v], ModelOf(plans[v]), plans[v]);
        CheckThreadCounts(File("coll.vdx"), views[v], levels[v]);
    }
    CheckAgainstModel(stale, before, plans[1]);
    ASSERT_EQ(PcCollectionUpdate(stale), NOERROR);
    CheckAgainstModel(stale, ModelOf(plans[1]), plans[1]);
    PcCollectionClose(stale);

    // Lookups find main topics only, whatever threads lie between them.
    Model m = ModelOf(plans[0]);
    for (const char* name : {"aaa", "AbC", "dDd", "zz", "b", "0"})
        for (WORD flags : {(WORD)0, (WORD)FIND_PARTIAL})
            CheckLookup(collections[0], m, KeyTable({{TYPE_TEXT, TextKey(name)}}), flags,
                        [&](const Entry& e) {
                            std::string value = e.name;
                            if (flags & FIND_PARTIAL)
                                value = value.substr(0, strlen(name));
                            return CompareText(value, name, COMPARE_ACCENT_SENSITIVE);
                        },
                        name);
    // In categories: a category and a name, and a category alone (its first child and the number
    // of its children, main topics only).
    m = ModelOf(plans[1]);
    for (const char* t : {"alpha", "beta", "omega", "Delta", "zeta"}) {
        for (const char* name : {"aaa", "Bcd", "zz"})
            CheckLookup(collections[1], m, KeyTable({{TYPE_TEXT, TextKey(t)}, {TYPE_TEXT, TextKey(name)}}), 0,
                        [&](const Entry& e) {
                            if (int o = CompareText(e.catValue, t, COMPARE_EXACT))
                                return o;
                            return CompareText(e.name, name, COMPARE_EXACT);
                        },
                        std::string(t) + "/" + name);
        SCOPED_TRACE(std::string("one key ") + t);
        COLLECTIONPOSITION at{};
        DWORD count = 0;
        std::string key = KeyTable({{TYPE_TEXT, TextKey(t)}});
        STATUS status = PcCollectionFind(collections[1], key.data(), 0, &at, &count);
        int category = -1;
        for (int top : m.top)
            if (CompareText(m.entries[(size_t)top].text, t, COMPARE_EXACT) == 0)
                category = top;
        if (category < 0) {
            EXPECT_EQ(ERR(status), ERR_COLL_NOT_FOUND);
            continue;
        }
        ASSERT_EQ(status, NOERROR);
        EXPECT_TRUE(SamePlace(at, m.Position(m.entries[(size_t)category].kids[0]))) << Describe(at);
        EXPECT_EQ(count, m.entries[(size_t)category].kids.size());
    }
    for (HCOLLECTION c : collections)
        PcCollectionClose(c);

    // Opened again, and by a process that never held them.
    std::string dumps, ids;
    for (size_t v = 0; v < plans.size(); ++v) {
        HCOLLECTION again;
        ASSERT_EQ(PcCollectionOpen(db, db, views[v], 0, unread, &again, nullptr, nullptr, nullptr, nullptr), NOERROR);
        CheckAgainstModel(again, ModelOf(plans[v]), plans[v]);
        dumps += Dump(again);
        ids += std::to_string(views[v]) + " ";
        PcCollectionClose(again);
    }
    std::string dumped = File("dumps").string();
    RunChildCase("CollectionChild.DumpsViewsForTheParent", {"QD_COLL_CHILD_SETTINGS=" + dir.settingsFile(),
                                                             "QD_COLL_CHILD_VIEWS=" + ids, "QD_COLL_CHILD_OUT=" + dumped});
    std::ifstream read(dumped, std::ios::binary);
    std::string child((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(child == dumps) << "the child read " << child.size() << " bytes, this process " << dumps.size();

    // Past the snapshots a process may hold, a collection reads the rows whole and arranges them
    // in memory: it shows the same.
    std::vector<HCOLLECTION> holding(64);
    for (HCOLLECTION& c : holding)
        ASSERT_EQ(PcCollectionOpen(db, db, views[1], 0, unread, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
    HCOLLECTION whole;
    long files = OpenFiles();
    ASSERT_EQ(PcCollectionOpen(db, db, views[1], 0, unread, &whole, nullptr, nullptr, nullptr, nullptr), NOERROR);
    EXPECT_EQ(OpenFiles(), files);
    EXPECT_EQ(Dump(whole), Dump(holding.front()));
    CheckAgainstModel(whole, ModelOf(plans[1]), plans[1]);
    PcCollectionClose(whole);
    for (HCOLLECTION c : holding)
        PcCollectionClose(c);
}

/* Damage to the counts or depths of responses under their documents: counts that disagree with
 * the view's are seen at the open and the index is built again; a depth that does not fit the
 * counts or the entry above it is seen when a read reaches it, which fails, and the next open
 * builds the index again. */
TEST_F(CollectionTest, DamageInAThreadIsNeverReadAsEntries)
{
    std::mt19937 random(53);
    AddDocs(random, 400);
    ViewPlan plan = ThreadViews()[1];
    NOTEID view = SaveView(db, plan);
    const std::vector<Damage> damages = {
        {"UPDATE coll_segments SET responses = responses + 1 WHERE start = (SELECT max(start) FROM coll_segments)", true},
        {"UPDATE coll_categories SET responses = rows WHERE prefix = (SELECT max(prefix) FROM coll_categories)", true},
        // A response that lost its depth; one two levels below the entry before it.
        {"UPDATE coll_rows SET parent = parent & 4294967295 WHERE ord = (SELECT max(ord) FROM coll_rows WHERE parent >> 32 = 1)",
         false},
        {"UPDATE coll_rows SET parent = parent + (2 << 32) WHERE ord = (SELECT max(ord) FROM coll_rows WHERE parent >> 32 = 1)",
         false},
    };
    CheckDamages(view, plan, damages);
}

/* A file whose index of a view with responses under their documents was kept before they were
 * stored in the order they show in (no response counts beside the segments and categories, rows
 * at their own keys with no depth) builds that index again at its next open; an index without
 * responses only counts its rows again. */
TEST_F(CollectionTest, AnIndexOfResponsesFromAnEarlierFileIsBuiltAgainAtItsOpen)
{
    std::mt19937 random(47);
    AddDocs(random, 300);
    std::vector<ViewPlan> plans = {ThreadViews()[1], TestViews().back()};
    std::vector<NOTEID> views;
    for (const ViewPlan& plan : plans)
        views.push_back(SaveView(db, plan));
    std::vector<NOTEID> mains;
    for (const Doc& d : docs)
        if (!d.parent)
            mains.push_back(d.id);
    FolderAdd(mains, views[1], true);
    const char* build = "SELECT build FROM coll_views WHERE view_id = ?1";
    std::vector<long long> builds;
    for (NOTEID view : views) {
        HCOLLECTION c;
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        PcCollectionClose(c);
        builds.push_back(FileValue(File("coll.vdx"), build, view));
    }
    AsAnEarlierFile("ALTER TABLE coll_segments DROP COLUMN responses;"
                    "ALTER TABLE coll_categories DROP COLUMN responses;"
                    "UPDATE coll_rows SET parent = parent & 4294967295");
    for (size_t v = 0; v < plans.size(); ++v) {
        SCOPED_TRACE(plans[v].title);
        HCOLLECTION c;
        ASSERT_EQ(PcCollectionOpen(db, db, views[v], OPEN_NOUPDATE, 0, &c, nullptr, nullptr, nullptr, nullptr),
                  NOERROR);
        CheckAgainstModel(c, ModelOf(plans[v]), plans[v]);
        PcCollectionClose(c);
        CheckThreadCounts(File("coll.vdx"), views[v], v == 0 ? 1 : 0);
        if (v == 0)
            EXPECT_NE(FileValue(File("coll.vdx"), build, views[v]), builds[v]);
        else
            EXPECT_EQ(FileValue(File("coll.vdx"), build, views[v]), builds[v]);
    }
}

/* An open or update that finds the index up to date writes nothing to the file: with the log
 * emptied first, it stays empty (a commit would write a frame, and the first frame of an empty log
 * waits for the disk to sync it). One that takes in a change still commits its rows. Views read
 * page by page (plain, categorized, responses under documents) and held whole (totals). */
TEST_F(CollectionTest, OpeningAnIndexThatIsUpToDateWritesNothingToTheFile)
{
    std::mt19937 random(43);
    AddDocs(random, 150);
    const std::filesystem::path file = File("coll.vdx");
    auto logSize = [&] {
        std::error_code error;
        auto size = std::filesystem::file_size(file.string() + "-wal", error);
        return error ? 0 : size;
    };
    auto emptyLog = [&] {
        RunOnFile(file, "PRAGMA wal_checkpoint(TRUNCATE)");
        ASSERT_EQ(logSize(), 0u);
    };
    const std::string rows = "SELECT count(*) FROM coll_rows WHERE view_id = ?1";
    for (const ViewPlan& plan : {TestViews()[2], CategorizedViews()[1], TestViews()[0], CategorizedViews()[2]}) {
        SCOPED_TRACE(plan.title);
        NOTEID view = SaveView(db, plan);
        HCOLLECTION c;
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        PcCollectionClose(c);
        emptyLog();
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        ASSERT_EQ(PcCollectionUpdate(c), NOERROR);
        EXPECT_EQ(logSize(), 0u);
        CheckAgainstModel(c, ModelOf(plan), plan);
        PcCollectionClose(c);

        long long before = FileValue(file, rows, view);
        AddDocs(random, 1);
        emptyLog();
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        EXPECT_GT(logSize(), 0u);
        CheckAgainstModel(c, ModelOf(plan), plan);
        PcCollectionClose(c);
        EXPECT_GT(FileValue(file, rows, view), before);
    }
}

/* ---- Totals, read page by page ---- */

namespace {

ViewPlan PlanNamed(const std::string& title)
{
    for (const ViewPlan& plan : TestViews())
        if (plan.title == title)
            return plan;
    ADD_FAILURE() << "no test view " << title;
    return TestViews()[0];
}

/* Numbers whose sums come out differently by the order they are added in: large ones that
 * cancel, fractions below the large ones' last bit, small negatives. */
double AwkwardNumber(std::mt19937& random)
{
    switch (random() % 6) {
    case 0:
        return (double)(random() % 100);
    case 1:
        return 0.1 * (double)(random() % 50);
    case 2:
        return 3e16 + 4.0 * (double)(random() % 8);
    case 3:
        return -3e16 - 4.0 * (double)(random() % 8);
    case 4:
        return 1e15 + 0.125 * (double)(random() % 8);
    default:
        return -std::ldexp((double)(random() % 1000), -40);
    }
}

/* The figures a collection's category and total entries show in its "Num" column: the
 * category's value (or "" for the total) and the number's bits. */
std::map<std::string, double> ShownFigures(HCOLLECTION c)
{
    std::map<std::string, double> shown;
    COLLECTIONPOSITION pos{};
    pos.MaxLevel = 31;
    Read all = ReadEntries(c, &pos, NAVIGATE_NEXT, 1, NAVIGATE_NEXT, 0xFFFFFFFF, kFullMask);
    EXPECT_EQ(all.status, NOERROR);
    const unsigned char* p = all.bytes.data();
    for (DWORD i = 0; i < all.returned; ++i) {
        ReadEntry e = Parse(p);
        if (!(e.id & NOTEID_CATEGORY))
            continue;
        std::string name = (e.id & NOTEID_CATEGORY_TOTAL) == NOTEID_CATEGORY_TOTAL ? "" : TextValue(e.summary[0].second);
        for (const auto& [item, value] : e.summary)
            if (item == "Num" && value.size() == 10)
                std::memcpy(&shown[name], value.data() + 2, 8);
    }
    return shown;
}

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, 8) == 0 || (std::isnan(a) && std::isnan(b));
}

}  // namespace

/* Views with totals of every kind read page by page, beside views with the same totals read
 * whole (responses under their documents): numbers whose sums round by the order they are
 * added in, changed, taken away and added over several updates, show the exact sums the model
 * gives, bit for bit, in collections updated, kept from before, and opened afresh. */
TEST_F(CollectionTest, TotalsReadPageByPageAreExactSumsWhateverOrderTheyWereKeptIn)
{
    std::mt19937 random(43);
    auto add = [&](int n) {
        for (int i = 0; i < n; ++i) {
            Doc d = RandomDoc(random);
            d.num = AwkwardNumber(random);
            SaveDoc(db, d);
            docs.push_back(d);
        }
    };
    add(300);
    std::vector<ViewPlan> plans;
    for (const char* title : {"SumFlat", "AverageFlat", "PerEntryFlat", "ShareFlat", "WholeShareFlat", "PlainAveraged",
                              "ByCategory", "Averaged", "ShareOfParent", "ShareOfAll"})
        plans.push_back(PlanNamed(title));
    std::vector<NOTEID> views;
    std::vector<HCOLLECTION> collections(plans.size());
    for (size_t v = 0; v < plans.size(); ++v) {
        views.push_back(SaveView(db, plans[v]));
        ASSERT_EQ(PcCollectionOpen(db, db, views[v], 0, 0, &collections[v], nullptr, nullptr, nullptr, nullptr),
                  NOERROR);
        CheckAgainstModel(collections[v], ModelOf(plans[v]), plans[v]);
    }
    HCOLLECTION stale;
    ASSERT_EQ(PcCollectionOpen(db, db, views[1], 0, 0, &stale, nullptr, nullptr, nullptr, nullptr), NOERROR);
    Model before = ModelOf(plans[1]);
    // Figures kept wrong would be caught at the next read as damage and the index built again,
    // showing the right sums: the figures must be kept right without that.
    auto builds = [&] {
        std::vector<long long> ids;
        for (NOTEID view : views)
            ids.push_back(FileValue(File("coll.vdx"), "SELECT build FROM coll_views WHERE view_id = ?1", view));
        return ids;
    };
    std::vector<long long> built = builds();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int k = 0; k < 40; ++k) {
            Doc& d = docs[random() % docs.size()];
            d.num = AwkwardNumber(random);
            if (k % 2)
                d.cats = RandomDoc(random).cats;
            ChangeDoc(db, d);
        }
        for (int k = 0; k < 10; ++k) {
            size_t at = random() % docs.size();
            ASSERT_EQ(PcNoteDelete(db, docs[at].id, 0), NOERROR);
            docs.erase(docs.begin() + (long)at);
        }
        add(20);
        for (size_t v = 0; v < plans.size(); ++v) {
            ASSERT_EQ(PcCollectionUpdate(collections[v]), NOERROR);
            CheckAgainstModel(collections[v], ModelOf(plans[v]), plans[v]);
        }
        CheckAgainstModel(stale, before, plans[1]);
        EXPECT_EQ(builds(), built) << "an update built an index again";
    }
    PcCollectionClose(stale);
    // Lookups in a categorized view and a plain one, each with its total entry at the end, which
    // is never a match.
    {
        Model m = ModelOf(plans[0]);
        for (const char* t : {"alpha", "ALPHA", "delta", "epsilon", "zeta", "Al"})
            for (WORD flags : {WORD(0), WORD(FIND_PARTIAL | FIND_CASE_INSENSITIVE)}) {
                bool partial = flags & FIND_PARTIAL;
                CheckLookup(collections[0], m, KeyTable({{TYPE_TEXT, t}}), flags,
                            [&](const Entry& e) {
                                std::string value = partial ? e.catValue.substr(0, strlen(t)) : e.catValue;
                                return CompareText(value, t, COMPARE_ACCENT_SENSITIVE);
                            },
                            t);
            }
        Model plain = ModelOf(plans[5]);
        for (double n : {docs[3].num, docs[7].num, 0.5})
            CheckLookup(collections[5], plain, KeyTable({{TYPE_NUMBER, NumberKey(n)}}), 0,
                        [&](const Entry& e) { return e.num > n ? -1 : e.num < n; }, std::to_string(n));
        COLLECTIONPOSITION at{};
        DWORD count = 0;
        std::string first = KeyTable({{TYPE_NUMBER, NumberKey(1e300)}});  // before every number, descending
        ASSERT_EQ(PcCollectionFind(collections[5], first.data(), FIND_GREATER_OR_EQUAL, &at, &count), NOERROR);
        EXPECT_EQ(count, plain.mains.size());
        EXPECT_TRUE(SamePlace(at, plain.Position(plain.mains.back()))) << Describe(at);  // the run's last
    }
    for (size_t v = 0; v < plans.size(); ++v) {
        PcCollectionClose(collections[v]);
        HCOLLECTION again;
        ASSERT_EQ(PcCollectionOpen(db, db, views[v], 0, 0, &again, nullptr, nullptr, nullptr, nullptr), NOERROR);
        CheckAgainstModel(again, ModelOf(plans[v]), plans[v]);
        PcCollectionClose(again);
    }
    // The flat views are read page by page: a damaged row is met only when a read reaches it.
    for (size_t v = 0; v < plans.size(); ++v) {
        if (!plans[v].flat)
            continue;
        SCOPED_TRACE(plans[v].title);
        std::string id = std::to_string(views[v]);
        RunOnFile(File("coll.vdx"), "UPDATE coll_rows SET vals = x'07' WHERE view_id = " + id +
                                        " AND ord = (SELECT max(ord) FROM coll_rows WHERE view_id = " + id + ")");
        HCOLLECTION c;
        ASSERT_EQ(PcCollectionOpen(db, db, views[v], 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        COLLECTIONPOSITION at{};
        at.MaxLevel = 31;
        Read all = ReadEntries(c, &at, NAVIGATE_NEXT, 1, NAVIGATE_NEXT, 0xFFFFFFFF, kFullMask);
        EXPECT_EQ(ERR(all.status), ERR_COLL_BAD_INDEX);
        PcCollectionClose(c);
    }
}

/* Sums at the edges of the numbers: large ones that cancel after passing the largest double,
 * the least subnormal beside 1, ties to even and a tie broken by a far smaller number, bits below
 * the last one that add up, infinities and NaNs. Each case is one category; the view read page
 * by page and its twin (responses under their documents) arranged in memory show the same bits,
 * also after numbers are taken away and changed. */
TEST_F(CollectionTest, TotalsAtTheEdgesOfTheNumbersAreExactSumsRoundedOnce)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double max = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        std::vector<double> numbers;
        double sum;
    };
    const std::vector<Case> cases = {
        {"cancel", {1e308, 1e308, -1e308}, 1e308},
        {"tiny", {1.0, 0x1p-1074, -1.0}, 0x1p-1074},
        {"tie", {0x1p53, 1.0}, 0x1p53},
        {"tiebroken", {0x1p53, 1.0, 0x1p-1000}, 0x1p53 + 2},
        {"overflow", {max, max}, inf},
        {"backfromoverflow", {max, max, -max}, max},
        {"infinity", {inf, 1.0}, inf},
        {"infinities", {inf, -inf, 1.0}, nan},
        {"nan", {nan, 2.0}, nan},
        {"negative", {-0.1, -0.2}, -0.1 + -0.2},
        {"lastbit", {1.0, 0x1p-53, 0x1p-53}, 1.0 + 0x1p-52},
    };
    std::map<std::string, std::vector<Doc>> made;
    for (const Case& k : cases)
        for (double number : k.numbers) {
            Doc d;
            d.cats = {k.name};
            d.name = "n" + std::to_string(made[k.name].size());
            d.num = number;
            SaveDoc(db, d);
            made[k.name].push_back(d);
        }
    Doc response;
    response.cats = {"tie"};
    response.name = "r";
    response.parent = made["tie"][0].id;
    SaveDoc(db, response);
    std::vector<ColumnPlan> columns = {{"Cat", kCategory}, {"Name", kSorted}, {"Num", 0, 0x0004}};
    NOTEID paged = SaveView(db, ViewPlan("EdgesFlat", columns, "", true));
    NOTEID whole = SaveView(db, ViewPlan("Edges", columns));

    auto check = [&](const std::map<std::string, double>& want, const char* when) {
        SCOPED_TRACE(when);
        for (NOTEID view : {paged, whole}) {
            // The twin is opened past the snapshots a process may hold, so it is arranged in
            // memory from its rows read whole: the tree's totals against the stored figures.
            std::vector<HCOLLECTION> holding;
            if (view == whole)
                for (int i = 0; i < 64; ++i) {
                    HCOLLECTION held;
                    ASSERT_EQ(PcCollectionOpen(db, db, paged, 0, 0, &held, nullptr, nullptr, nullptr, nullptr), NOERROR);
                    holding.push_back(held);
                }
            long files = OpenFiles();
            HCOLLECTION c;
            ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
            if (view == whole) {
                EXPECT_EQ(OpenFiles(), files) << "read page by page";
            }
            std::map<std::string, double> shown = ShownFigures(c);
            PcCollectionClose(c);
            for (HCOLLECTION held : holding)
                PcCollectionClose(held);
            ASSERT_EQ(shown.size(), want.size()) << (view == paged ? "paged" : "whole");
            for (const auto& [name, sum] : want)
                EXPECT_TRUE(SameBits(shown[name], sum)) << (view == paged ? "paged " : "whole ") << name << ": shown "
                                                        << std::hexfloat << shown[name] << ", want " << sum;
        }
    };
    std::map<std::string, double> want;
    for (const Case& k : cases)
        want[k.name] = k.sum;
    want[""] = nan;  // the whole view holds both infinities and a NaN
    check(want, "as saved");

    // Taken away: the NaN, an infinity of each case, the largest double once, the tie breaker;
    // then a tie moved up by a change.
    for (auto [name, at] : std::vector<std::pair<std::string, size_t>>{
             {"nan", 0}, {"infinity", 0}, {"infinities", 1}, {"overflow", 1}, {"tiebroken", 2}})
        ASSERT_EQ(PcNoteDelete(db, made[name][at].id, 0), NOERROR);
    made["tie"][1].num = 3.0;
    ChangeDoc(db, made["tie"][1]);
    want["nan"] = 2.0;
    want["infinity"] = 1.0;
    want["infinities"] = inf;
    want["overflow"] = max;
    want["tiebroken"] = 0x1p53;
    want["tie"] = 0x1p53 + 4;  // 2^53 + 3 is a tie between +2 and +4: the even one
    want[""] = inf;
    check(want, "after changes");
}

/* Files whose counts keep no figures (from before them, or categories written by an earlier
 * library) get them once at the next open; figures damaged in the file, or that do not nest,
 * are found and the index is built again; never is a damaged figure shown. */
TEST_F(CollectionTest, FiguresMissingOrDamagedAreMadeAgain)
{
    std::mt19937 random(47);
    AddDocs(random, 380);
    for (Doc& d : docs)
        if (random() % 2) {
            d.num = AwkwardNumber(random);
            ChangeDoc(db, d);
        }
    std::vector<ViewPlan> plans = {PlanNamed("AverageFlat"), PlanNamed("PlainAveraged")};
    std::vector<NOTEID> views;
    for (const ViewPlan& plan : plans)
        views.push_back(SaveView(db, plan));
    std::string nested = std::to_string(views[0]);
    const std::string damages[] = {
        // Files from before the figures, and categories written by a library without them.
        "ALTER TABLE coll_categories DROP COLUMN figures; ALTER TABLE coll_counts DROP COLUMN figures",
        "UPDATE coll_counts SET figures = NULL",
        "UPDATE coll_categories SET figures = NULL WHERE prefix = (SELECT max(prefix) FROM coll_categories)",
        // Damage: figures that do not decode, a category's that are not its subcategories', the
        // whole view's that are not its top level's.
        "UPDATE coll_categories SET figures = x'0102' WHERE prefix = (SELECT min(prefix) FROM coll_categories)",
        "UPDATE coll_categories SET figures = (SELECT figures FROM coll_categories WHERE level = 1 ORDER BY prefix "
        "LIMIT 1 OFFSET 1) WHERE level = 0 AND view_id = " + nested,
        "UPDATE coll_counts SET figures = (SELECT figures FROM coll_categories WHERE level = 0 AND view_id = " +
            nested + " ORDER BY prefix LIMIT 1) WHERE view_id = " + nested,
    };
    for (const std::string& damage : damages) {
        SCOPED_TRACE(damage);
        for (NOTEID view : views) {
            HCOLLECTION c;
            ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
            PcCollectionClose(c);
        }
        if (&damage == &damages[0])
            AsAnEarlierFile(damage);  // the columns come with the schema of a later file
        else
            RunOnFile(File("coll.vdx"), damage);
        for (size_t v = 0; v < plans.size(); ++v) {
            HCOLLECTION c;
            ASSERT_EQ(PcCollectionOpen(db, db, views[v], OPEN_NOUPDATE, 0, &c, nullptr, nullptr, nullptr, nullptr),
                      NOERROR);
            CheckAgainstModel(c, ModelOf(plans[v]), plans[v]);
            PcCollectionClose(c);
            EXPECT_EQ(FileValue(File("coll.vdx"), "SELECT count(*) FROM coll_counts WHERE view_id = ?1 AND figures IS NULL",
                                views[v]),
                      0);
            EXPECT_EQ(FileValue(File("coll.vdx"),
                                "SELECT count(*) FROM coll_categories WHERE view_id = ?1 AND figures IS NULL", views[v]),
                      0);
        }
    }
}

/* ---- Processes ---- */

class CollectionProcessTest : public CollectionTest {};

namespace {

/* Saves documents forever into the file of the settings given, every third a response to the one
 * before, bringing the view's index up to date after each one, so that a kill can land inside
 * any part of either. */
[[noreturn]] void SaveAndUpdateForever(const std::string& settings, NOTEID view, unsigned seed)
{
    if (PcInitWithSettings(settings.c_str()) != NOERROR)
        _exit(2);
    DBHANDLE db;
    if (PcDbOpen("coll.vdx", &db) != NOERROR)
        _exit(3);
    HCOLLECTION c;
    if (PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr) != NOERROR)
        _exit(4);
    std::mt19937 random(seed);
    NOTEID last = 0;
    for (int n = 0;; ++n) {
        Doc d;
        d.cats = {std::string(1, (char)('a' + random() % 5))};
        d.sub = "s";
        d.name = std::to_string(random() % 1000);
        d.num = 1;
        NOTEHANDLE note;
        if (PcNoteCreate(db, &note) != NOERROR)
            _exit(5);
        WriteFields(note, d);
        if (n % 3 == 2)
            WriteParent(db, note, last);
        if (PcNoteUpdate(note, random() % 2 ? 0 : 4) != NOERROR)
            _exit(6);
        if (PcNoteInfoGet(note, NOTE_ID, &last) != NOERROR)
            _exit(8);
        PcNoteClose(note);
        if (PcCollectionUpdate(c) != NOERROR)
            _exit(7);
    }
}

std::vector<Doc> ReadBack(DBHANDLE db)
{
    std::vector<Doc> docs;
    IDTABLEHANDLE all;
    TIMEDATE until;
    // A writer killed before its first save leaves no documents: that is an empty list, not a failure.
    STATUS listed = PcDbChangedNoteTable(db, NOTE_CLASS_DOCUMENT, TIMEDATE{0xFFFFFFFF, 0xFFFFFFFF}, &until, &all);
    if (listed == ERR_NO_MODIFIED_NOTES)
        return docs;
    EXPECT_EQ(listed, NOERROR);
    NOTEID id;
    for (BOOL more = PcIdTableScan(all, TRUE, &id); more; more = PcIdTableScan(all, FALSE, &id)) {
        if (id & 0x80000000u)
            continue;
        NOTEHANDLE note;
        if (PcNoteOpen(db, id, 0, &note) != NOERROR)
            continue;
        Doc d;
        d.id = id;
        char buf[256];
        for (WORD k = 0, n = PcItemTextCount(note, "Cat"); k < n; ++k) {
            WORD len = PcItemTextEntry(note, "Cat", k, buf, sizeof buf);
            d.cats.emplace_back(buf, len);
        }
        WORD len = PcItemGetText(note, "Name", buf, sizeof buf);
        d.name.assign(buf, len);
        len = PcItemGetText(note, "Sub", buf, sizeof buf);
        d.sub.assign(buf, len);
        d.num = 1;  // what every document the writer saves holds
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_PARENT_NOTEID, &d.parent), NOERROR);
        PcNoteClose(note);
        docs.push_back(d);
    }
    PcIdTableDestroy(all);
    return docs;
}

}  // namespace

TEST_F(CollectionProcessTest, ACollectionSeesWhatAnotherProcessSavedAfterUpdate)
{
    std::mt19937 random(11);
    AddDocs(random, 40);
    // A view arranged as a tree, and five read from the file page by page (two categorized, two
    // showing responses under their documents, one with totals).
    std::vector<ViewPlan> plans = {TestViews()[1],        TestViews()[3], CategorizedViews()[1],
                                   TestViews()[2],        CategorizedViews()[2], PlanNamed("SumFlat")};
    std::vector<HCOLLECTION> collections;
    std::vector<Model> olds;
    std::vector<NOTEID> views;
    for (const ViewPlan& plan : plans) {
        NOTEID view = SaveView(db, plan);
        views.push_back(view);
        HCOLLECTION c;
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        collections.push_back(c);
        olds.push_back(ModelOf(plan));
    }

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other process: its own start of the platform, saving ten documents, some of them
        // responses.
        close(fds[0]);
        if (PcInitWithSettings(dir.settingsFile().c_str()) != NOERROR)
            _exit(2);
        DBHANDLE other;
        if (PcDbOpen("coll.vdx", &other) != NOERROR)
            _exit(3);
        std::mt19937 r(77);
        for (int i = 0; i < 10; ++i) {
            Doc d = RandomDoc(r);
            d.parent = i % 3 == 1 ? docs[r() % docs.size()].id : 0;
            NOTEHANDLE note;
            if (PcNoteCreate(other, &note) != NOERROR)
                _exit(4);
            WriteFields(note, d);
            WriteParent(other, note, d.parent);
            if (PcNoteUpdate(note, 0) != NOERROR)
                _exit(5);
            ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &d.id), NOERROR);
            PcNoteClose(note);
            char line[600];
            std::string cats = d.cats[0] + (d.cats.size() > 1 ? "," + d.cats[1] : "");
            int n = snprintf(line, sizeof line, "%u %u %s %s %s %g\n", d.id, d.parent, cats.c_str(), d.sub.c_str(),
                             d.name.c_str(), d.num);
            if (write(fds[1], line, (size_t)n) != n)
                _exit(6);
        }
        // Its opens bring the indexes in the file up to date; the parent's collections, not yet
        // updated, still show what they were opened with.
        for (NOTEID view : views) {
            HCOLLECTION c;
            if (PcCollectionOpen(other, other, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr) != NOERROR)
                _exit(7);
            PcCollectionClose(c);
        }
        PcDbClose(other);
        PcTerm();
        _exit(0);
    }
    close(fds[1]);
    // A limit for a child that never ends, not a speed check.
    qdtest::ChildEnd end = qdtest::WaitForChildWithin(child, std::chrono::minutes(2));
    ASSERT_TRUE(end.Succeeded()) << (end.killed ? "the other process never ended" : "") << end.how;
    std::string lines;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        lines.append(buf, (size_t)n);
    close(fds[0]);
    size_t start = 0;
    for (size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1) {
        Doc d;
        char cats[300], sub[16], name[16];
        ASSERT_EQ(sscanf(lines.c_str() + start, "%u %u %299s %15s %15s %lf", &d.id, &d.parent, cats, sub, name, &d.num),
                  6);
        std::string list = cats;
        size_t comma = list.find(',');
        d.cats.push_back(list.substr(0, comma));
        if (comma != std::string::npos)
            d.cats.push_back(list.substr(comma + 1));
        d.sub = sub, d.name = name;
        docs.push_back(d);
    }
    ASSERT_EQ(docs.size(), 50u);

    for (size_t v = 0; v < plans.size(); ++v) {
        HCOLLECTION c = collections[v];
        CheckAgainstModel(c, olds[v], plans[v]);  // not yet updated
        ASSERT_EQ(PcCollectionUpdate(c), NOERROR);
        CheckAgainstModel(c, ModelOf(plans[v]), plans[v]);
        PcCollectionClose(c);
    }
}

TEST_F(CollectionProcessTest, AWriterKilledWhileKeepingTheIndexLeavesOneThatAgreesWithTheDocuments)
{
    // Views read from the file page by page: responses under their documents, with and without
    // categories, and with totals (responses flat, and under their documents).
    for (const ViewPlan& plan : {ViewPlan{"Kept", {{"Cat", kCategory}, {"Name", kSorted}, {"Sub", 0}}},
                                 ViewPlan{"KeptPlain", {{"Name", kSorted}, {"Sub", 0}}},
                                 ViewPlan{"KeptTotalsFlat", {{"Cat", kCategory}, {"Name", kSorted}, {"Num", 0, 0x0004}}, "", true},
                                 ViewPlan{"KeptTotals", {{"Cat", kCategory}, {"Num", 0, 0x0004}, {"Name", kSorted}}}}) {
        SCOPED_TRACE(plan.title);
        NOTEID view = SaveView(db, plan);
        HCOLLECTION first;
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &first, nullptr, nullptr, nullptr, nullptr), NOERROR);
        PcCollectionClose(first);
        std::mt19937 random(4242);
        for (int round = 0; round < 5; ++round) {
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0)
                SaveAndUpdateForever(dir.settingsFile(), view, 100u + (unsigned)round);
            usleep(50000 + random() % 250000);
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed on its own: exit " << WEXITSTATUS(status);

            // The index the file keeps, brought up to date, agrees with every document saved; so does
            // one built afresh from the documents.
            docs = ReadBack(db);
            HCOLLECTION c;
            ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
            CheckAgainstModel(c, ModelOf(plan), plan);
            PcCollectionClose(c);
            ASSERT_EQ(PcCollectionOpen(db, db, view, OPEN_REBUILD_INDEX, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
            CheckAgainstModel(c, ModelOf(plan), plan);
            PcCollectionClose(c);
        }
    }
}

/* A first build killed at any point, in any of its batches (1 KB each, so that it spends its time
 * writing and merging runs) or while it writes rows and counts, leaves no index: the file holds
 * no row of the view, and the next open builds it whole. */
TEST_F(CollectionProcessTest, AFirstBuildKilledMidwayLeavesTheViewToBeBuiltAtTheNextOpen)
{
    std::mt19937 random(5150);
    AddDocs(random, 700);
    ASSERT_EQ(PcEnvSetText("ViewBuildBatchKB", "1"), NOERROR);
    const std::vector<ViewPlan> plans = {ThreadViews()[1], PlanNamed("SumFlat"), TestViews()[1]};
    for (int round = 0; round < 4; ++round) {
        const ViewPlan& plan = plans[(size_t)round % plans.size()];
        SCOPED_TRACE(plan.title + " round " + std::to_string(round));
        NOTEID view = SaveView(db, plan);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (PcInitWithSettings(dir.settingsFile().c_str()) != NOERROR)
                _exit(2);
            DBHANDLE other;
            if (PcDbOpen("coll.vdx", &other) != NOERROR)
                _exit(3);
            HCOLLECTION c;
            for (WORD flags = 0;; flags = OPEN_REBUILD_INDEX) {
                if (PcCollectionOpen(other, other, view, flags, 0, &c, nullptr, nullptr, nullptr, nullptr) != NOERROR)
                    _exit(4);
                PcCollectionClose(c);
            }
        }
        usleep(20000 + random() % 300000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed on its own: exit " << WEXITSTATUS(status);
        // Nothing of a build cut short is in the file: either no index, or a whole one.
        long long kept = FileValue(File("coll.vdx"), "SELECT count(*) FROM coll_views WHERE view_id = ?1", view);
        long long rows = FileValue(File("coll.vdx"), "SELECT count(*) FROM coll_rows WHERE view_id = ?1", view);
        long long counted = FileValue(File("coll.vdx"), "SELECT coalesce(sum(rows), 0) FROM coll_segments WHERE view_id = ?1", view);
        if (kept == 0) {
            EXPECT_EQ(rows, 0);
            EXPECT_EQ(counted, 0);
        } else {
            EXPECT_EQ(rows, counted);
        }
        HCOLLECTION c;
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        CheckAgainstModel(c, ModelOf(plan), plan);
        PcCollectionClose(c);
    }
}

/* ---- What a stored design and a stored index may hold after damage from outside ---- */

/* Stored code is read only as far as its item holds it: a selection or column formula cut short
 * (its header claims more bytes than the item has) or with its length in the column record cut
 * fails the open with ERR_FORMULA_BAD_CODE, and nothing past the item is read. */
TEST_F(CollectionTest, AStoredFormulaCutShortIsDamagedAndNothingPastItIsRead)
{
    std::mt19937 random(61);
    AddDocs(random, 20);
    const std::string selection = Compile("SELECT Num > 50 & @Length(Name) = 3");
    const std::string column = Compile("@If(Num > 10; Name + \"!\"; @LowerCase(Name) + \"?\")");
    struct Case {
        const char* what;
        std::string selectionCode, columnCode;
    };
    const Case cases[] = {
        {"selection cut by a byte", selection.substr(0, selection.size() - 1), ""},
        {"selection cut to its header", selection.substr(0, 12), ""},
        {"column formula cut short", "", column.substr(0, column.size() - 9)},
        {"column formula of its header alone", "", column.substr(0, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewPlan plan("Damaged", {{"Name", kSorted}, {"$1", 0, 0, "Name"}});
        plan.selectionCode = c.selectionCode;
        plan.columns[1].code = c.columnCode;
        NOTEID view = SaveView(db, plan);
        HCOLLECTION collection = NULLHANDLE;
        EXPECT_EQ(ERR(PcCollectionOpen(db, db, view, 0, 0, &collection, nullptr, nullptr, nullptr, nullptr)),
                  ERR_FORMULA_BAD_CODE);
        if (collection)
            PcCollectionClose(collection);
    }
    // The same code whole opens and selects.
    ViewPlan whole("Whole", {{"Name", kSorted}, {"$1", 0, 0, "Name"}});
    whole.selectionCode = selection;
    whole.columns[1].code = column;
    HCOLLECTION collection;
    ASSERT_EQ(PcCollectionOpen(db, db, SaveView(db, whole), 0, 0, &collection, nullptr, nullptr, nullptr, nullptr),
              NOERROR);
    PcCollectionClose(collection);
}

/* A damaged row met by a lookup (the first row of a segment its binary search reads alone, or a
 * segment it reads whole) fails the lookup with ERR_COLL_BAD_INDEX, never a crash, and the next
 * open builds the index again: views without categories, with categories, with responses under
 * their documents. */
/* A damaged row is never read as an entry: a lookup that reads rows to place its keys fails on
 * it; one placed from a segment's keys that add up to its key sum reads no row, and the read of
 * the entries it found fails instead. Either way the index is built again. */
TEST_F(CollectionTest, ADamagedRowMetByALookupOrTheReadAfterItFailsAndTheIndexIsBuiltAgain)
{
    std::mt19937 random(67);
    AddDocs(random, 320);  // two segments of rows
    const ViewPlan flat = TestViews()[3], threads = ThreadViews()[0];
    const std::string low = KeyTable({{TYPE_NUMBER, NumberKey(-1)}}), high = KeyTable({{TYPE_NUMBER, NumberKey(1000)}});
    const std::string first = KeyTable({{TYPE_TEXT, ""}}), last = KeyTable({{TYPE_TEXT, "zzzz"}});
    struct Case {
        const ViewPlan& plan;
        const char* damage;
        const std::string& key;
        bool placedByKeys;  // the lookup reads no row: the read of the entries finds the damage
    };
    // VIEW stands for the view's id.
    const Case cases[] = {
        {flat, "UPDATE coll_rows SET vals = x'07' WHERE view_id = VIEW AND ord = "
               "(SELECT min(ord) FROM coll_rows WHERE view_id = VIEW)", low, true},
        {flat, "UPDATE coll_rows SET ends = x'' WHERE view_id = VIEW AND ord = "
               "(SELECT min(ord) FROM coll_rows WHERE view_id = VIEW)", low, true},
        {flat, "UPDATE coll_rows SET summary = x'0900010004000100' WHERE view_id = VIEW AND ord = "
               "(SELECT max(ord) FROM coll_rows WHERE view_id = VIEW)", high, true},
        {flat, "DELETE FROM coll_rows WHERE view_id = VIEW AND ord = (SELECT max(ord) FROM coll_rows WHERE view_id = VIEW)",
         high, true},
        {threads, "UPDATE coll_rows SET vals = x'07' WHERE view_id = VIEW AND ord = "
                  "(SELECT min(ord) FROM coll_rows WHERE view_id = VIEW)", first, false},
        {threads, "UPDATE coll_rows SET parent = -1 WHERE view_id = VIEW AND ord = "
                  "(SELECT max(ord) FROM coll_rows WHERE view_id = VIEW AND parent = 0)", last, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        NOTEID view = SaveView(db, c.plan);
        HCOLLECTION collection;
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &collection, nullptr, nullptr, nullptr, nullptr), NOERROR);
        PcCollectionClose(collection);
        std::string damage = c.damage;
        for (size_t at; (at = damage.find("VIEW")) != std::string::npos;)
            damage.replace(at, 4, std::to_string(view));
        RunOnFile(File("coll.vdx"), damage);
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &collection, nullptr, nullptr, nullptr, nullptr), NOERROR);
        COLLECTIONPOSITION at{};
        DWORD count = 0;
        if (c.placedByKeys) {
            EXPECT_EQ(ERR(PcCollectionFind(collection, c.key.data(), FIND_EQUAL, &at, &count)), ERR_COLL_NOT_FOUND);
            COLLECTIONPOSITION from{};
            from.MaxLevel = 31;
            Read read = ReadEntries(collection, &from, NAVIGATE_NEXT, 1, NAVIGATE_NEXT, 0xFFFFFFFF, READ_MASK_NOTEID);
            EXPECT_EQ(ERR(read.status), ERR_COLL_BAD_INDEX);
        } else {
            EXPECT_EQ(ERR(PcCollectionFind(collection, c.key.data(), FIND_EQUAL, &at, &count)), ERR_COLL_BAD_INDEX);
        }
        EXPECT_EQ(count, 0u);
        PcCollectionClose(collection);
        // Built again: every entry reads, and the lookup finds what the documents hold.
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &collection, nullptr, nullptr, nullptr, nullptr), NOERROR);
        at = COLLECTIONPOSITION{};
        at.MaxLevel = 31;
        Read all = ReadEntries(collection, &at, NAVIGATE_NEXT, 1, NAVIGATE_NEXT, 0xFFFFFFFF, READ_MASK_NOTEID);
        EXPECT_EQ(all.status, NOERROR);
        EXPECT_EQ(all.returned, ModelOf(c.plan).entries.size());
        EXPECT_EQ(ERR(PcCollectionFind(collection, c.key.data(), FIND_EQUAL, &at, &count)), ERR_COLL_NOT_FOUND);
        PcCollectionClose(collection);
    }
}

/* A lookup placed from the keys of a segment reads no row: a row damaged after a lookup in one
 * snapshot is not met while that snapshot holds the rows as they were, and in the next one the
 * lookup still places its keys, while the read of the entries finds the damage. */
TEST_F(CollectionTest, ARowDamagedAfterALookupIsFoundByTheReadOfTheNextSnapshot)
{
    std::mt19937 random(73);
    AddDocs(random, 320);
    const ViewPlan flat = TestViews()[3];
    const std::string low = KeyTable({{TYPE_NUMBER, NumberKey(-1)}});
    NOTEID view = SaveView(db, flat);
    HCOLLECTION collection;
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &collection, nullptr, nullptr, nullptr, nullptr), NOERROR);
    COLLECTIONPOSITION at{};
    DWORD count = 0;
    auto readAll = [&] {
        COLLECTIONPOSITION from{};
        from.MaxLevel = 31;
        return ERR(ReadEntries(collection, &from, NAVIGATE_NEXT, 1, NAVIGATE_NEXT, 0xFFFFFFFF, READ_MASK_NOTEID).status);
    };
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(ERR(PcCollectionFind(collection, low.data(), FIND_EQUAL, &at, &count)), ERR_COLL_NOT_FOUND);
    RunOnFile(File("coll.vdx"), "UPDATE coll_rows SET vals = x'07' WHERE view_id = " + std::to_string(view) +
                                    " AND ord = (SELECT min(ord) FROM coll_rows WHERE view_id = " +
                                    std::to_string(view) + ")");
    // The snapshot still holds the rows as they were.
    EXPECT_EQ(ERR(PcCollectionFind(collection, low.data(), FIND_EQUAL, &at, &count)), ERR_COLL_NOT_FOUND);
    EXPECT_EQ(readAll(), NOERROR);
    ASSERT_EQ(PcCollectionUpdate(collection), NOERROR);
    EXPECT_EQ(ERR(PcCollectionFind(collection, low.data(), FIND_EQUAL, &at, &count)), ERR_COLL_NOT_FOUND);
    EXPECT_EQ(readAll(), ERR_COLL_BAD_INDEX);
    PcCollectionClose(collection);
}

/* An open view keeps the rows of only so many segments ("ViewSegmentCache", here 2 of three or
 * more): walks forward and back, lookups and the threads that cross a segment's end read the
 * segments they let go of again, and show what they showed with every segment held; damage in a
 * segment read again is still found. */
TEST_F(CollectionTest, ViewsLargerThanTheirSegmentCacheShowWhatTheModelShows)
{
    ASSERT_EQ(PcEnvSetText("ViewSegmentCache", "2"), NOERROR);
    std::mt19937 random(41);
    AddDocs(random, 900);
    for (const ViewPlan& plan : {TestViews()[3], ThreadViews()[0], CategorizedViews()[1]}) {
        SCOPED_TRACE(plan.title);
        NOTEID view = SaveView(db, plan);
        HCOLLECTION c;
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        ASSERT_GE(FileValue(File("coll.vdx"), "SELECT count(*) FROM coll_segments WHERE view_id = ?1", view), 3);
        Model m = ModelOf(plan);
        CheckAgainstModel(c, m, plan);
        // Backwards from the end: every segment is read again, last first.
        COLLECTIONPOSITION at{};
        at.MaxLevel = 31;
        Read last = ReadEntries(c, &at, NAVIGATE_NEXT, 0xFFFFFFFF, 0, 0, 0);
        ASSERT_EQ(last.skipped, m.entries.size());
        for (size_t i = m.entries.size(); i-- > 1;) {
            Read back = ReadEntries(c, &at, NAVIGATE_PREV, 1, NAVIGATE_CURRENT, 1, READ_MASK_NOTEID);
            ASSERT_EQ(back.status, NOERROR);
            ASSERT_TRUE(SamePlace(at, m.Position((int)i - 1))) << Describe(at) << " at " << i - 1;
        }
        CheckAgainstModel(c, m, plan);
        for (size_t k = 0; k < docs.size(); k += 61)
            if (plan.title == "FlatNumbers")
                CheckLookup(c, m, KeyTable({{TYPE_NUMBER, NumberKey(docs[k].num)}}), 0,
                            [&](const Entry& e) { return e.num < docs[k].num ? -1 : e.num > docs[k].num; },
                            std::to_string(docs[k].num));
            else if (plan.title == "Threads")
                CheckLookup(c, m, KeyTable({{TYPE_TEXT, docs[k].name}}), 0,
                            [&](const Entry& e) { return CompareText(e.name, docs[k].name, COMPARE_ACCENT_SENSITIVE); },
                            docs[k].name);
        PcCollectionClose(c);
    }
    // A row damaged at the end of the view is met when its segment is read again.
    const ViewPlan flat = TestViews()[3];
    NOTEID view = SaveView(db, flat);
    HCOLLECTION c;
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
    RunOnFile(File("coll.vdx"), "UPDATE coll_rows SET vals = x'07' WHERE view_id = " + std::to_string(view) +
                                    " AND ord = (SELECT max(ord) FROM coll_rows WHERE view_id = " +
                                    std::to_string(view) + ")");
    ASSERT_EQ(PcCollectionUpdate(c), NOERROR);
    COLLECTIONPOSITION at{};
    at.MaxLevel = 31;
    Read all = ReadEntries(c, &at, NAVIGATE_NEXT, 0xFFFFFFFF, 0, 0, 0);
    EXPECT_EQ(ERR(all.status), NOERROR);  // skipping reads no row
    COLLECTIONPOSITION first{};
    first.MaxLevel = 31;
    Read rows = ReadEntries(c, &first, NAVIGATE_NEXT, 1, NAVIGATE_NEXT, 0xFFFFFFFF, kFullMask);
    while (rows.status == NOERROR && (rows.signal & SIGNAL_MORE_TO_DO))
        rows = ReadEntries(c, &first, NAVIGATE_NEXT, 1, NAVIGATE_NEXT, 0xFFFFFFFF, kFullMask);
    EXPECT_EQ(ERR(rows.status), ERR_COLL_BAD_INDEX);
    PcCollectionClose(c);
}

/* The text of one query on the test's file (its first column, as bytes). */
std::string FileText(const std::filesystem::path& file, const std::string& query, NOTEID view)
{
    return FileQuery(file, query, view, [](sqlite3_stmt* get, bool found) {
        std::string text;
        if (found && sqlite3_column_blob(get, 0))
            text.assign((const char*)sqlite3_column_blob(get, 0), (size_t)sqlite3_column_bytes(get, 0));
        return text;
    });
}

/* Everything the file keeps of a view's index, in order, as text: its rows, counts, segments,
 * categories and the keys beside its segments. */
std::string StoredIndex(const std::filesystem::path& file, NOTEID view)
{
    static const char* const kTables[] = {
        "SELECT group_concat(line, x'0a') FROM (SELECT hex(ord) || ' ' || note_id || ' ' || seq || ' ' || parent || ' ' "
        "|| hex(ends) || ' ' || hex(vals) || ' ' || hex(summary) AS line FROM coll_rows WHERE view_id = ?1 ORDER BY ord)",
        "SELECT group_concat(line, x'0a') FROM (SELECT rows || ' ' || responses || ' ' || hex(figures) AS line "
        "FROM coll_counts WHERE view_id = ?1)",
        "SELECT group_concat(line, x'0a') FROM (SELECT hex(start) || ' ' || rows || ' ' || responses AS line "
        "FROM coll_segments WHERE view_id = ?1 ORDER BY start)",
        "SELECT group_concat(line, x'0a') FROM (SELECT hex(prefix) || ' ' || level || ' ' || rows || ' ' || responses "
        "|| ' ' || hex(figures) AS line FROM coll_categories WHERE view_id = ?1 ORDER BY prefix)",
        "SELECT group_concat(line, x'0a') FROM (SELECT hex(start) || ' ' || hex(keys) AS line "
        "FROM coll_keys WHERE view_id = ?1 ORDER BY start)",
    };
    std::string text;
    for (const char* query : kTables)
        text += FileText(file, query, view) + "\n--\n";
    return text;
}

/* A lookup places its keys from the order keys the file keeps beside each segment. Each case
 * starts from a view of its own whose blocks are whole and current, damages one thing, and the
 * lookups then find what an undamaged view finds: keys missing (an index kept before them), cut
 * short, out of order, not the segment's own, or blocks placed, stamped or sealed wrong give way
 * to the segment's rows; rows the blocks name but the file lacks fail the lookup that meets them
 * (never a wrong document). The damage is then made good: the update after changes in every
 * segment writes its blocks again, and an index a lookup found damaged is built again at the
 * next open. */
TEST_F(CollectionTest, LookupsFindTheDocumentsWhateverTheStoredKeysOfTheSegments)
{
    std::mt19937 random(71);
    ThreeSegmentsOfRows(random);
    const ViewPlan plan = {"ByName", {{"Name", kSorted}, {"Num", 0}}};
    // VIEW stands for the view's id, SECOND for the start of the first segment's second block.
    struct Case {
        const char* what;
        const char* damage;
        bool rowsGone;  // a lookup, or the read of what it found, fails
    };
    const Case cases[] = {
        {"nothing", "", false},
        // The same keys, so the same sums, places and bounds; only their order tells the block
        // unsound.
        {"second and third keys of every block but a segment's first swapped",
         "UPDATE coll_keys SET keys = CAST(substr(keys, 1, a) || substr(keys, b, 1 + l3) || substr(keys, a + 1, 1 + l2) "
         "|| substr(keys, b + 1 + l3) AS BLOB) FROM (SELECT s, a, l2, b, unicode(CAST(substr(k, b, 1) AS TEXT)) AS l3 "
         "FROM (SELECT s, k, a, l2, a + 2 + l2 AS b FROM (SELECT s, k, a, unicode(CAST(substr(k, a + 1, 1) AS TEXT)) "
         "AS l2 FROM (SELECT start AS s, keys AS k, 1 + unicode(CAST(substr(keys, 1, 1) AS TEXT)) AS a FROM coll_keys "
         "WHERE view_id = VIEW AND first_rank > 0)))) AS p WHERE view_id = VIEW AND start = p.s",
         false},
        {"every block gone", "DELETE FROM coll_keys WHERE view_id = VIEW", false},
        {"a block's keys a key length without its key", "UPDATE coll_keys SET keys = x'05' WHERE view_id = VIEW AND start = SECOND",
         false},
        {"a block's keys cut short", "UPDATE coll_keys SET keys = substr(keys, 1, length(keys) - 3) WHERE view_id = VIEW AND start = SECOND",
         false},
        // Not where that segment's rows are, and stamped with another segment's sum.
        {"the last block of the last segment as the first of the first",
         "UPDATE coll_keys SET keys = (SELECT keys FROM coll_keys WHERE view_id = VIEW ORDER BY start DESC LIMIT 1), "
         "first_rank = (SELECT first_rank FROM coll_keys WHERE view_id = VIEW ORDER BY start DESC LIMIT 1), "
         "segment_sum = (SELECT segment_sum FROM coll_keys WHERE view_id = VIEW ORDER BY start DESC LIMIT 1), "
         "block_sum = (SELECT block_sum FROM coll_keys WHERE view_id = VIEW ORDER BY start DESC LIMIT 1) "
         "WHERE view_id = VIEW AND start = x''",
         false},
        // Whole blocks name rows the file lacks: they still place the keys where the undamaged
        // view does, but the read of the segment's rows finds them missing.
        {"twenty rows of the second segment gone",
         "DELETE FROM coll_rows WHERE view_id = VIEW AND ord IN (SELECT ord FROM coll_rows WHERE view_id = VIEW "
         "ORDER BY ord LIMIT 20 OFFSET 300)",
         true},
        // A lookup that reads the one block its key falls in cannot trust it.
        {"a block's place one more", "UPDATE coll_keys SET first_rank = first_rank + 1 WHERE view_id = VIEW AND start = SECOND",
         false},
        {"a block's place missing", "UPDATE coll_keys SET first_rank = NULL WHERE view_id = VIEW AND start = SECOND", false},
        {"a block's stamp one more", "UPDATE coll_keys SET segment_sum = segment_sum + 1 WHERE view_id = VIEW AND start = SECOND",
         false},
        {"a block's seal one more", "UPDATE coll_keys SET block_sum = block_sum + 1 WHERE view_id = VIEW AND start = SECOND",
         false},
        {"the block after the second gone",
         "DELETE FROM coll_keys WHERE view_id = VIEW AND start = (SELECT start FROM coll_keys WHERE view_id = VIEW "
         "AND start > SECOND ORDER BY start LIMIT 1)",
         false},
        {"a block's start past its first key",
         "UPDATE coll_keys SET start = CAST(start || x'00' AS BLOB) WHERE view_id = VIEW AND start = SECOND", false},
        // Key sums that do not fit the keys: the keys are not known to be the rows'.
        {"the first segment's key sum one more",
         "UPDATE coll_segments SET keys_sum = keys_sum + 1 WHERE view_id = VIEW AND start = x''", false},
        {"the first segment's key sum missing", "UPDATE coll_segments SET keys_sum = NULL WHERE view_id = VIEW AND start = x''",
         false},
        // As many keys as rows, in order and within the first segment, but the first of them gone
        // and one after the segment's last joined: only the key sum tells them from its rows'.
        {"kept changes that trade the first key for one past the last",
         "INSERT OR REPLACE INTO coll_key_changes SELECT VIEW, x'', CAST(char(length(o)) AS BLOB) || o, "
         "CAST(char(length(l) + 1) AS BLOB) || l || x'00' FROM "
         "(SELECT min(ord) AS o, max(ord) AS l FROM coll_rows WHERE view_id = VIEW AND ord < "
         "(SELECT min(start) FROM coll_segments WHERE view_id = VIEW AND start > x''))",
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A view of its own, built now from the documents: every block whole and current, placed
        // and stamped, and one undamaged beside it.
        NOTEID view = SaveView(db, plan), whole = SaveView(db, plan);
        HCOLLECTION c, w;
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        PcCollectionClose(c);
        ASSERT_EQ(PcCollectionOpen(db, db, whole, 0, 0, &w, nullptr, nullptr, nullptr, nullptr), NOERROR);
        ASSERT_EQ(KeysDisagree(File("coll.vdx"), view), "");
        ASSERT_EQ(FileValue(File("coll.vdx"), "SELECT count(*) FROM coll_keys WHERE view_id = ?1 AND first_rank IS NULL", view),
                  0);
        // What the damage may touch, as text: blocks with their places and stamps, segments with
        // their key sums, kept changes and rows.
        auto stored = [&] {
            return StoredIndex(File("coll.vdx"), view) +
                   FileText(File("coll.vdx"),
                            "SELECT group_concat(line, x'0a') FROM (SELECT hex(start) || ' ' || hex(keys) || ' ' || "
                            "ifnull(first_rank, '-') || ' ' || ifnull(segment_sum, '-') || ' ' || ifnull(block_sum, '-') "
                            "AS line FROM coll_keys WHERE view_id = ?1 UNION ALL SELECT hex(start) || ' ' || "
                            "ifnull(keys_sum, '-') FROM coll_segments WHERE view_id = ?1 UNION ALL SELECT hex(start) || "
                            "' ' || hex(gone) || ' ' || hex(joined) FROM coll_key_changes WHERE view_id = ?1)",
                            view);
        };
        const std::string before = stored();
        std::string damage = test.damage;
        for (size_t at; (at = damage.find("SECOND")) != std::string::npos;)
            damage.replace(at, 6, "(SELECT start FROM coll_keys WHERE view_id = VIEW AND first_rank = 32 ORDER BY start LIMIT 1)");
        DamageView(File("coll.vdx"), damage.c_str(), view);
        ASSERT_EQ(damage.empty(), stored() == before);  // the damage did something
        const Model m = ModelOf(plan);
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        bool failed = false;
        for (size_t k = 0; k < docs.size() && !failed; k += 3) {
            const std::string name = docs[k].name;
            std::string key = KeyTable({{TYPE_TEXT, name}});
            COLLECTIONPOSITION at{}, wholeAt{};
            DWORD count = 0, wholeCount = 0;
            STATUS status = PcCollectionFind(c, key.data(), 0, &at, &count);
            if (ERR(status) == ERR_COLL_BAD_INDEX) {
                failed = true;
                break;
            }
            ASSERT_EQ(status, NOERROR) << name;
            ASSERT_EQ(PcCollectionFind(w, key.data(), 0, &wholeAt, &wholeCount), NOERROR);
            EXPECT_TRUE(SamePlace(at, wholeAt)) << name << ": " << Describe(at) << " for " << Describe(wholeAt);
            EXPECT_EQ(count, wholeCount) << name;
            CheckLookup(c, m, key, 0, [&](const Entry& e) { return CompareText(e.name, name, COMPARE_EXACT); }, name);
            // The document found is the undamaged view's, or the read of it fails: rows the file
            // lacks are caught, never read as the neighbours that slid into their places.
            Read found = ReadEntries(c, &at, NAVIGATE_CURRENT, 0, NAVIGATE_NEXT, 1, READ_MASK_NOTEID);
            if (ERR(found.status) == ERR_COLL_BAD_INDEX) {
                failed = true;
                break;
            }
            Read wholeFound = ReadEntries(w, &wholeAt, NAVIGATE_CURRENT, 0, NAVIGATE_NEXT, 1, READ_MASK_NOTEID);
            ASSERT_EQ(found.status, NOERROR) << name;
            ASSERT_EQ(wholeFound.status, NOERROR) << name;
            ASSERT_EQ(found.returned, 1u) << name;
            EXPECT_EQ(found.bytes, wholeFound.bytes) << name;
        }
        EXPECT_EQ(failed, test.rowsGone);
        PcCollectionClose(c);
        PcCollectionClose(w);
        if (!failed) {
            // Enough new names that rows leave and join every segment: the update writes the
            // damaged blocks again from the rows.
            ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
            for (int k = 0; k < 90; ++k) {
                Doc& d = docs[random() % docs.size()];
                d.name = k % 3 ? RandomDoc(random).name : d.name + "b";
                ChangeDoc(db, d);
            }
            ASSERT_EQ(PcCollectionUpdate(c), NOERROR);
            PcCollectionClose(c);
        }
        // Built again when a lookup failed; its stored keys whole and the view sound either way.
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        EXPECT_EQ(KeysDisagree(File("coll.vdx"), view), "");
        CheckAgainstModel(c, ModelOf(plan), plan);
        PcCollectionClose(c);
    }
}

/* The keys of a segment read in one snapshot serve the next only while the segment's record (its
 * start, rows and key sum) is the same: a document renamed to a key next to its own (its segment
 * keeps as many rows), one added and one deleted between two lookups, by the collection's own
 * handle or by another handle on the file, are what the lookups after the update find, and
 * nothing they left is found any more. */
TEST_F(CollectionTest, LookupsAfterAnUpdateFindWhatEitherHandleChangedBetweenThem)
{
    std::mt19937 random(89);
    ThreeSegmentsOfRows(random);
    const ViewPlan plan = {"ByName", {{"Name", kSorted}, {"Num", 0}}};
    NOTEID view = SaveView(db, plan);
    DBHANDLE other = Open("coll.vdx");
    HCOLLECTION c;
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
    Model m = ModelOf(plan);
    auto lookup = [&](const std::string& name) {
        CheckLookup(c, m, KeyTable({{TYPE_TEXT, name}}), 0,
                    [&](const Entry& e) { return CompareText(e.name, name, COMPARE_EXACT); }, name);
    };
    for (DBHANDLE writer : {db, other}) {
        SCOPED_TRACE(writer == db ? "the collection's handle" : "another handle");
        for (int round = 0; round < 3; ++round) {
            // Every segment's keys read, so that each one held could be taken for the next snapshot.
            for (size_t k = 0; k < docs.size(); k += 7)
                lookup(docs[k].name);
            const std::vector<Doc> shown = docs;  // what the collection shows until it is updated
            Doc& renamed = docs[random() % docs.size()];
            const std::string was = renamed.name;
            renamed.name += "a";  // sorts right after its old name: the same segment, as many rows
            ChangeDoc(writer, renamed);
            const Doc now = renamed;
            Doc added = RandomDoc(random);
            added.parent = 0;
            added.name += "q";
            SaveDoc(writer, added);
            size_t gone = random() % docs.size();
            while (docs[gone].id == now.id)
                gone = random() % docs.size();
            const std::string goneName = docs[gone].name;
            ASSERT_EQ(PcNoteDelete(writer, docs[gone].id, 0), NOERROR);
            docs.erase(docs.begin() + (long)gone);
            docs.push_back(added);
            std::vector<Doc> after = std::move(docs);
            docs = shown;
            m = ModelOf(plan);
            for (const std::string& name : {was, now.name, added.name, goneName})
                lookup(name);
            docs = std::move(after);
            m = ModelOf(plan);
            ASSERT_EQ(PcCollectionUpdate(c), NOERROR);
            for (const std::string& name : {was, now.name, added.name, goneName})
                lookup(name);
            for (size_t k = 0; k < docs.size(); k += 5)
                lookup(docs[k].name);
        }
    }
    CheckAgainstModel(c, ModelOf(plan), plan);
    PcCollectionClose(c);
    PcDbClose(other);
}

/* An update splices the keys of the rows that left and joined each segment into its stored
 * blocks; blocks that do not hold those rows as they should (none, the first not at the segment's
 * start, cut short, emptied, a key twice) are made again from the segment's rows, so that after
 * the update every segment's keys are its rows' keys again. */
TEST_F(CollectionTest, AnUpdateMendsTheStoredKeysOfTheSegmentsItChanges)
{
    std::mt19937 random(73);
    ThreeSegmentsOfRows(random);
    const ViewPlan plan = {"ByName", {{"Name", kSorted}, {"Num", 0}}};
    // VIEW stands for the view's id.
    const char* const cases[] = {
        "",
        "DELETE FROM coll_keys WHERE view_id = VIEW",
        "UPDATE coll_keys SET start = CAST(start || x'00' AS BLOB) WHERE view_id = VIEW AND start IN "
        "(SELECT start FROM coll_segments WHERE view_id = VIEW)",
        "UPDATE coll_keys SET keys = substr(keys, 1, length(keys) - 3) WHERE view_id = VIEW",
        "UPDATE coll_keys SET keys = x'' WHERE view_id = VIEW",
        "UPDATE coll_keys SET keys = keys || keys WHERE view_id = VIEW",
        // Blocks an update may leave untouched but must place and stamp again: a seal, a place or
        // a stamp that does not fit is not carried over.
        "UPDATE coll_keys SET block_sum = block_sum + 1 WHERE view_id = VIEW AND first_rank > 0",
        "UPDATE coll_keys SET first_rank = first_rank + 1 WHERE view_id = VIEW AND first_rank > 0",
        "UPDATE coll_keys SET segment_sum = segment_sum + 1 WHERE view_id = VIEW AND first_rank > 0",
    };
    NOTEID view = SaveView(db, plan);
    for (const char* damage : cases) {
        SCOPED_TRACE(damage);
        HCOLLECTION c;
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        DamageView(File("coll.vdx"), damage, view);
        // Enough new names that rows leave and join every segment, some in the same block.
        for (int k = 0; k < 90; ++k) {
            Doc& d = docs[random() % docs.size()];
            d.name = k % 3 ? RandomDoc(random).name : d.name + "b";
            ChangeDoc(db, d);
        }
        ASSERT_EQ(PcCollectionUpdate(c), NOERROR);
        EXPECT_EQ(KeysDisagree(File("coll.vdx"), view), "");
        CheckAgainstModel(c, ModelOf(plan), plan);
        PcCollectionClose(c);
    }
}

/* A first build sorts its rows in batches of a bounded size ("ViewBuildBatchKB") and merges them
 * from a temporary file, responses placed under their documents as the main topics come out: at
 * 1 KB a batch holds a few rows, so a build of some 700 documents runs through hundreds of
 * them. The index it keeps is the one a build in a single batch keeps, byte for byte (rows,
 * counts, segments, categories with their figures, the segments' keys), for every kind of view,
 * and the views show what the model shows: categories, totals, responses several levels deep, a
 * selection that leaves parents out, a folder. */
TEST_F(CollectionTest, AFirstBuildInManySmallBatchesKeepsTheIndexOfOneBatch)
{
    std::mt19937 random(97);
    AddDocs(random, 700);
    std::vector<ViewPlan> plans = TestViews();
    for (const std::vector<ViewPlan>& more : {ThreadViews(), CategorizedViews()})
        plans.insert(plans.end(), more.begin(), more.end());
    for (const ViewPlan& plan : plans) {
        SCOPED_TRACE(plan.title);
        NOTEID view = SaveView(db, plan);
        if (plan.folder) {
            std::vector<NOTEID> members;
            for (const Doc& d : docs)
                if (random() % 3)
                    members.push_back(d.id);
            FolderAdd(members, view, true);
        }
        HCOLLECTION c;
        ASSERT_EQ(PcEnvSetText("ViewBuildBatchKB", "1048576"), NOERROR);
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        PcCollectionClose(c);
        const std::string whole = StoredIndex(File("coll.vdx"), view);
        ASSERT_GE(FileValue(File("coll.vdx"), "SELECT count(*) FROM coll_segments WHERE view_id = ?1", view), 2);
        ASSERT_EQ(PcEnvSetText("ViewBuildBatchKB", "1"), NOERROR);
        ASSERT_EQ(PcCollectionOpen(db, db, view, OPEN_REBUILD_INDEX, 0, &c, nullptr, nullptr, nullptr, nullptr),
                  NOERROR);
        EXPECT_TRUE(StoredIndex(File("coll.vdx"), view) == whole) << "the index built in batches differs";
        // The model's check walks every navigation from every entry: once for each kind of view.
        if (plan.title == "Threads" || plan.title == "SubcategoryThreads" || plan.title == "Responses" ||
            plan.title == "SumFlat" || plan.title == "Averaged" || plan.title == "Folder")
            CheckAgainstModel(c, ModelOf(plan), plan);
        PcCollectionClose(c);
    }
}

/* An update keeps the keys that left and joined each segment beside its blocks and writes no
 * block while they are few; once a segment's are more than a few dozen, they go into its blocks.
 * Lookups find every document all the while, and the keys kept are always the segment's rows'. */
TEST_F(CollectionTest, AnUpdateKeepsAFewChangedKeysOfASegmentBesideItsBlocks)
{
    std::mt19937 random(79);
    ThreeSegmentsOfRows(random);
    const ViewPlan plan = {"ByName", {{"Name", kSorted}, {"Num", 0}}};
    NOTEID view = SaveView(db, plan);
    HCOLLECTION c;
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
    const std::string blocks = "SELECT group_concat(hex(start) || ':' || hex(keys), ',') FROM "
                               "(SELECT start, keys FROM coll_keys WHERE view_id = ?1 ORDER BY start)";
    const std::string changes = "SELECT count(*) FROM coll_key_changes WHERE view_id = ?1";
    // Each round changes a few names (the first given back to its document the round after, so
    // that its key is where the blocks have it again), or many (more than a segment keeps beside
    // its blocks).
    std::optional<std::pair<size_t, std::string>> back;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        bool many = round == 5;
        std::string before = FileText(File("coll.vdx"), blocks, view);
        std::vector<size_t> changed;
        for (int k = 0; k < (many ? 120 : 2); ++k) {
            size_t i = random() % docs.size();
            std::string name = RandomDoc(random).name;
            if (k == 0 && back)
                std::tie(i, name) = *back, back.reset();
            else if (k == 0 && !many)
                back.emplace(i, docs[i].name);
            docs[i].name = name;
            ChangeDoc(db, docs[i]);
            changed.push_back(i);
        }
        ASSERT_EQ(PcCollectionUpdate(c), NOERROR);
        EXPECT_EQ(KeysDisagree(File("coll.vdx"), view), "");
        if (!many) {
            EXPECT_EQ(FileText(File("coll.vdx"), blocks, view), before) << "a block written for a few changes";
            EXPECT_GT(FileValue(File("coll.vdx"), changes, view), 0);
        } else {
            EXPECT_NE(FileText(File("coll.vdx"), blocks, view), before);
        }
        const Model m = ModelOf(plan);
        for (size_t i : changed) {
            std::string key = KeyTable({{TYPE_TEXT, docs[i].name}});
            CheckLookup(c, m, key, 0, [&](const Entry& e) { return CompareText(e.name, docs[i].name, COMPARE_EXACT); },
                        docs[i].name);
        }
    }
    CheckAgainstModel(c, ModelOf(plan), plan);
    PcCollectionClose(c);
}

/* Changes of keys crowded into one place are spliced into the blocks they fall in, which keep
 * their starts: the last rows of the view renamed to names that all sort at one place elsewhere
 * grow one block past twice its size (cut again) and empty the view's last block (dropped); every
 * other block stays where it starts, placed among its segment's keys and stamped as they are now,
 * and lookups of the new names and of the whole view find what the model shows. */
TEST_F(CollectionTest, ChangesCrowdedIntoOneBlockAreSplicedWhereTheyFallAndTheOtherBlocksKeepTheirStarts)
{
    std::mt19937 random(83);
    ThreeSegmentsOfRows(random);
    const ViewPlan plan = {"ByName", {{"Name", kSorted}, {"Num", 0}}};
    NOTEID view = SaveView(db, plan);
    HCOLLECTION c;
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
    auto starts = [&] {
        std::string text = FileText(File("coll.vdx"),
                                    "SELECT group_concat(hex(start), ',') FROM (SELECT start FROM coll_keys "
                                    "WHERE view_id = ?1 ORDER BY start)",
                                    view);
        std::vector<std::string> out;
        for (size_t at = 0; at <= text.size();) {
            size_t end = std::min(text.find(',', at), text.size());
            out.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return out;
    };
    const std::vector<std::string> before = starts();
    ASSERT_GE(before.size(), 20u);
    std::string last = FileText(File("coll.vdx"),
                                "SELECT group_concat(note_id, ',') FROM (SELECT note_id FROM coll_rows "
                                "WHERE view_id = ?1 ORDER BY ord DESC LIMIT 50)",
                                view);
    std::set<NOTEID> lastIds;
    for (size_t at = 0; at < last.size();) {
        size_t end = std::min(last.find(',', at), last.size());
        lastIds.insert((NOTEID)std::stoul(last.substr(at, end - at)));
        at = end + 1;
    }
    ASSERT_EQ(lastIds.size(), 50u);
    std::vector<size_t> renamed;
    for (size_t i = 0; i < docs.size(); ++i)
        if (lastIds.count(docs[i].id)) {
            docs[i].name = "bbbm" + std::to_string(10 + renamed.size());
            ChangeDoc(db, docs[i]);
            renamed.push_back(i);
        }
    ASSERT_EQ(renamed.size(), 50u);
    ASSERT_EQ(PcCollectionUpdate(c), NOERROR);
    EXPECT_EQ(KeysDisagree(File("coll.vdx"), view), "");
    EXPECT_EQ(FileValue(File("coll.vdx"), "SELECT count(*) FROM coll_key_changes WHERE view_id = ?1", view), 0)
        << "the changes were not spliced";
    const std::vector<std::string> after = starts();
    std::set<std::string> now(after.begin(), after.end());
    for (size_t b = 0; b + 1 < before.size(); ++b)
        EXPECT_TRUE(now.count(before[b])) << "block " << b << " moved";
    EXPECT_FALSE(now.count(before.back())) << "the emptied last block was kept";
    EXPECT_GT(after.size(), before.size() - 1) << "the grown block was not cut";
    const Model m = ModelOf(plan);
    for (size_t i : renamed) {
        std::string key = KeyTable({{TYPE_TEXT, docs[i].name}});
        CheckLookup(c, m, key, 0, [&](const Entry& e) { return CompareText(e.name, docs[i].name, COMPARE_EXACT); },
                    docs[i].name);
    }
    CheckAgainstModel(c, m, plan);
    PcCollectionClose(c);
}

/* A segment record no index keeps (more responses than rows, rows below 0) met by an update that
 * takes in changes is damage: the rows are counted again, which needs no document read, and the
 * view shows what the model does; the index is not built again from the documents. */
TEST_F(CollectionTest, ADamagedSegmentRecordMetByAnUpdateHasItsRowsCountedAgain)
{
    std::mt19937 random(89);
    ThreeSegmentsOfRows(random);
    const ViewPlan plan = {"ByName", {{"Name", kSorted}, {"Num", 0}}};
    NOTEID view = SaveView(db, plan);
    const char* const cases[] = {
        "UPDATE coll_segments SET responses = rows + 1 WHERE view_id = VIEW AND start = "
        "(SELECT max(start) FROM coll_segments WHERE view_id = VIEW)",
        "UPDATE coll_segments SET rows = -rows WHERE view_id = VIEW AND start = "
        "(SELECT max(start) FROM coll_segments WHERE view_id = VIEW)",
        "UPDATE coll_segments SET responses = -1 WHERE view_id = VIEW AND start = x''",
    };
    const char* build = "SELECT build FROM coll_views WHERE view_id = ?1";
    for (const char* damage : cases) {
        SCOPED_TRACE(damage);
        HCOLLECTION c;
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        long long built = FileValue(File("coll.vdx"), build, view);
        DamageView(File("coll.vdx"), damage, view);
        for (int k = 0; k < 3; ++k) {
            Doc& d = docs[random() % docs.size()];
            d.name = RandomDoc(random).name;
            ChangeDoc(db, d);
        }
        ASSERT_EQ(PcCollectionUpdate(c), NOERROR);
        EXPECT_EQ(FileValue(File("coll.vdx"), build, view), built) << "built again from the documents";
        EXPECT_EQ(FileValue(File("coll.vdx"),
                            "SELECT count(*) FROM coll_segments WHERE view_id = ?1 AND "
                            "(rows <= 0 OR responses < 0 OR responses > rows)",
                            view),
                  0);
        EXPECT_EQ(KeysDisagree(File("coll.vdx"), view), "");
        CheckAgainstModel(c, ModelOf(plan), plan);
        PcCollectionClose(c);
    }
}

/* A file of the layout before the key sums (schema version 14: its segments have none) opens as
 * the current layout, and its views' segments get their sums from their rows at their next open,
 * the same sums a build gives them; lookups and reads show what they showed. */
TEST_F(CollectionTest, AnIndexWithoutKeySumsFromAnEarlierFileGetsThemAtItsOpen)
{
    std::mt19937 random(97);
    ThreeSegmentsOfRows(random);
    const ViewPlan plan = {"ByName", {{"Name", kSorted}, {"Num", 0}}};
    NOTEID view = SaveView(db, plan);
    HCOLLECTION c;
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
    PcCollectionClose(c);
    const std::string sums = "SELECT group_concat(hex(start) || ':' || rows || ':' || quote(keys_sum), ',') FROM "
                             "(SELECT start, rows, keys_sum FROM coll_segments WHERE view_id = ?1 ORDER BY start)";
    const std::string built = FileText(File("coll.vdx"), sums, view);
    EXPECT_EQ(FileValue(File("coll.vdx"), "SELECT count(*) FROM coll_segments WHERE view_id = ?1", view), 3);
    PcDbClose(db);
    // The segments as the earlier layout kept them: no column for the sums.
    RunOnFile(File("coll.vdx"),
              "CREATE TABLE seg14 AS SELECT view_id, start, rows, responses FROM coll_segments; DROP TABLE coll_segments;"
              "CREATE TABLE coll_segments (view_id INTEGER NOT NULL, start BLOB NOT NULL, rows INTEGER NOT NULL,"
              " responses INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (view_id, start)) WITHOUT ROWID;"
              "INSERT INTO coll_segments SELECT * FROM seg14; DROP TABLE seg14; PRAGMA user_version = 14");
    db = Open("coll.vdx");
    EXPECT_EQ(FileValue(File("coll.vdx"), "PRAGMA user_version", view), kLayout);
    EXPECT_EQ(FileValue(File("coll.vdx"), "SELECT count(*) FROM coll_segments WHERE keys_sum IS NULL", view), 3);
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
    EXPECT_EQ(FileText(File("coll.vdx"), sums, view), built);
    const Model m = ModelOf(plan);
    for (size_t k = 0; k < docs.size(); k += 4)
        CheckLookup(c, m, KeyTable({{TYPE_TEXT, docs[k].name}}), 0,
                    [&](const Entry& e) { return CompareText(e.name, docs[k].name, COMPARE_EXACT); }, docs[k].name);
    CheckAgainstModel(c, m, plan);
    PcCollectionClose(c);
}

/* A file of the layout before the blocks' places (schema version 15: its blocks of keys say
 * neither where they stand among their segment's keys nor what they add up to) opens as the
 * current layout, and its views get their blocks again from their rows at their next open, the
 * same blocks a build gives them; lookups and reads show what they showed. */
TEST_F(CollectionTest, BlocksOfKeysWithoutTheirPlacesFromAnEarlierFileGetThemAtTheViewsOpen)
{
    std::mt19937 random(101);
    ThreeSegmentsOfRows(random);
    const ViewPlan plan = {"ByName", {{"Name", kSorted}, {"Num", 0}}};
    NOTEID view = SaveView(db, plan);
    HCOLLECTION c;
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
    PcCollectionClose(c);
    const std::string blocks = "SELECT group_concat(hex(start) || ':' || hex(keys) || ':' || quote(first_rank) || ':' "
                               "|| quote(segment_sum) || ':' || quote(block_sum), ',') FROM "
                               "(SELECT * FROM coll_keys WHERE view_id = ?1 ORDER BY start)";
    const std::string built = FileText(File("coll.vdx"), blocks, view);
    EXPECT_EQ(KeysDisagree(File("coll.vdx"), view), "");
    PcDbClose(db);
    // The blocks as the earlier layout kept them: no columns for their places.
    RunOnFile(File("coll.vdx"),
              "CREATE TABLE keys15 AS SELECT view_id, start, keys FROM coll_keys; DROP TABLE coll_keys;"
              "CREATE TABLE coll_keys (view_id INTEGER NOT NULL, start BLOB NOT NULL, keys BLOB NOT NULL,"
              " PRIMARY KEY (view_id, start)) WITHOUT ROWID;"
              "INSERT INTO coll_keys SELECT * FROM keys15; DROP TABLE keys15; PRAGMA user_version = 15");
    db = Open("coll.vdx");
    EXPECT_EQ(FileValue(File("coll.vdx"), "PRAGMA user_version", view), kLayout);
    EXPECT_GT(FileValue(File("coll.vdx"), "SELECT count(*) FROM coll_keys WHERE first_rank IS NULL", view), 0);
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
    EXPECT_EQ(FileText(File("coll.vdx"), blocks, view), built);
    const Model m = ModelOf(plan);
    for (size_t k = 0; k < docs.size(); k += 4)
        CheckLookup(c, m, KeyTable({{TYPE_TEXT, docs[k].name}}), 0,
                    [&](const Entry& e) { return CompareText(e.name, docs[k].name, COMPARE_EXACT); }, docs[k].name);
    CheckAgainstModel(c, m, plan);
    PcCollectionClose(c);
}

/* A lookup reads the one block of keys its key falls in and trusts its place among the segment's
 * keys because the block is stamped with the sum of the keys the segment's blocks hold now. Blocks
 * put back as they were before another handle changed the documents (their places and stamps of
 * then, with no changes kept beside them) are not current: every lookup after the collection's
 * update still finds what the documents hold now, whether a few names changed or many (enough
 * that the update wrote the blocks again). */
TEST_F(CollectionTest, LookupsAfterAnotherHandlesChangeTrustNoBlockWrittenBeforeIt)
{
    std::mt19937 random(103);
    ThreeSegmentsOfRows(random);
    const ViewPlan plan = {"ByName", {{"Name", kSorted}, {"Num", 0}}};
    NOTEID view = SaveView(db, plan);
    DBHANDLE other = Open("coll.vdx");
    for (int changes : {3, 120}) {
        for (bool putBack : {false, true}) {
            SCOPED_TRACE(std::to_string(changes) + (putBack ? " changes, the old blocks put back" : " changes"));
            HCOLLECTION c;
            ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
            Model m = ModelOf(plan);
            for (size_t k = 0; k < docs.size(); k += 5)
                CheckLookup(c, m, KeyTable({{TYPE_TEXT, docs[k].name}}), 0,
                            [&](const Entry& e) { return CompareText(e.name, docs[k].name, COMPARE_EXACT); },
                            docs[k].name);
            RunOnFile(File("coll.vdx"), "DROP TABLE IF EXISTS old_keys; CREATE TABLE old_keys AS SELECT * FROM "
                                        "coll_keys WHERE view_id = " + std::to_string(view));
            std::vector<size_t> changed;
            for (int k = 0; k < changes; ++k) {
                size_t i = random() % docs.size();
                docs[i].name = RandomDoc(random).name;
                ChangeDoc(other, docs[i]);
                changed.push_back(i);
            }
            // Another collection on the other handle takes the changes into the index.
            HCOLLECTION writer;
            ASSERT_EQ(PcCollectionOpen(other, other, view, 0, 0, &writer, nullptr, nullptr, nullptr, nullptr),
                      NOERROR);
            PcCollectionClose(writer);
            if (putBack)
                DamageView(File("coll.vdx"),
                           "DELETE FROM coll_keys WHERE view_id = VIEW; INSERT INTO coll_keys SELECT * FROM old_keys; "
                           "DELETE FROM coll_key_changes WHERE view_id = VIEW",
                           view);
            ASSERT_EQ(PcCollectionUpdate(c), NOERROR);
            m = ModelOf(plan);
            for (size_t i : changed)
                CheckLookup(c, m, KeyTable({{TYPE_TEXT, docs[i].name}}), 0,
                            [&](const Entry& e) { return CompareText(e.name, docs[i].name, COMPARE_EXACT); },
                            docs[i].name);
            for (size_t k = 0; k < docs.size(); k += 3)
                CheckLookup(c, m, KeyTable({{TYPE_TEXT, docs[k].name}}), 0,
                            [&](const Entry& e) { return CompareText(e.name, docs[k].name, COMPARE_EXACT); },
                            docs[k].name);
            PcCollectionClose(c);
            // Made current again from the rows for the next case.
            ASSERT_EQ(PcCollectionOpen(db, db, view, OPEN_REBUILD_INDEX, 0, &c, nullptr, nullptr, nullptr, nullptr),
                      NOERROR);
            PcCollectionClose(c);
        }
    }
    PcDbClose(other);
}

/* Changes of a segment's keys kept beside its blocks that do not fit them (lost, cut short, a key
 * that both left and joined, left keys that are not in the blocks, keys twice) give way to the
 * segment's rows: lookups find what the documents hold, and the next update that changes the
 * segment makes its blocks again from its rows. */
TEST_F(CollectionTest, KeptChangesOfKeysThatDoNotFitGiveWayToTheRowsUntilAnUpdateMakesThemAgain)
{
    std::mt19937 random(83);
    ThreeSegmentsOfRows(random);
    const ViewPlan plan = {"ByName", {{"Name", kSorted}, {"Num", 0}}};
    // VIEW stands for the view's id.
    const char* const cases[] = {
        "",
        "DELETE FROM coll_key_changes WHERE view_id = VIEW",
        "UPDATE coll_key_changes SET gone = x'05' WHERE view_id = VIEW",
        "UPDATE coll_key_changes SET joined = substr(joined, 1, length(joined) - 3) WHERE view_id = VIEW AND "
        "length(joined) > 0",
        "UPDATE coll_key_changes SET joined = CAST(gone || joined AS BLOB) WHERE view_id = VIEW AND length(gone) > 0",
        "UPDATE coll_key_changes SET gone = joined, joined = gone WHERE view_id = VIEW",
        "UPDATE coll_key_changes SET gone = CAST(gone || gone AS BLOB) WHERE view_id = VIEW",
    };
    NOTEID view = SaveView(db, plan);
    HCOLLECTION c;
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
    for (const char* damage : cases) {
        SCOPED_TRACE(damage);
        // A few changes kept beside the blocks of every segment.
        for (int k = 0; k < 6; ++k) {
            Doc& d = docs[random() % docs.size()];
            d.name = RandomDoc(random).name;
            ChangeDoc(db, d);
        }
        ASSERT_EQ(PcCollectionUpdate(c), NOERROR);
        ASSERT_EQ(KeysDisagree(File("coll.vdx"), view), "");
        ASSERT_GT(FileValue(File("coll.vdx"), "SELECT count(*) FROM coll_key_changes WHERE view_id = ?1", view), 0);
        DamageView(File("coll.vdx"), damage, view);
        HCOLLECTION other;
        ASSERT_EQ(PcCollectionOpen(db, db, view, 0, 0, &other, nullptr, nullptr, nullptr, nullptr), NOERROR);
        const Model m = ModelOf(plan);
        for (size_t k = 0; k < docs.size(); k += 5) {
            std::string key = KeyTable({{TYPE_TEXT, docs[k].name}});
            CheckLookup(other, m, key, 0, [&](const Entry& e) { return CompareText(e.name, docs[k].name, COMPARE_EXACT); },
                        docs[k].name);
        }
        PcCollectionClose(other);
        // Enough new names that rows leave and join every segment.
        for (int k = 0; k < 60; ++k) {
            Doc& d = docs[random() % docs.size()];
            d.name = RandomDoc(random).name;
            ChangeDoc(db, d);
        }
        ASSERT_EQ(PcCollectionUpdate(c), NOERROR);
        EXPECT_EQ(KeysDisagree(File("coll.vdx"), view), "");
        CheckAgainstModel(c, ModelOf(plan), plan);
    }
    PcCollectionClose(c);
}

/* The stamps an index took changes in up to, damaged to a time past the clock and every change
 * in the file, would hide every later document: the open builds the index again, so a view and
 * a folder show the documents saved or filed since. */
TEST_F(CollectionTest, AStampOfAnIndexPastTheClockAndTheFileIsBuiltAgain)
{
    std::mt19937 random(71);
    AddDocs(random, 40);
    const ViewPlan view = TestViews()[2], folderPlan = TestViews().back();
    NOTEID views[2] = {SaveView(db, view), SaveView(db, folderPlan)};
    std::vector<NOTEID> some;
    for (size_t i = 0; i < docs.size(); i += 2)
        some.push_back(docs[i].id);
    FolderAdd(some, views[1], true);
    for (NOTEID v : views) {
        HCOLLECTION c;
        ASSERT_EQ(PcCollectionOpen(db, db, v, 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        PcCollectionClose(c);
    }
    const long long year = 100LL * 86400 * 366;
    RunOnFile(File("coll.vdx"), "UPDATE coll_views SET notes_until = notes_until + " + std::to_string(year) +
                                    ", folders_until = folders_until + " + std::to_string(year));
    AddDocs(random, 10);
    std::vector<NOTEID> later;
    for (size_t i = 1; i < docs.size(); i += 2)
        later.push_back(docs[i].id);
    FolderAdd(later, views[1], true);
    for (int v = 0; v < 2; ++v) {
        const ViewPlan& plan = v ? folderPlan : view;
        SCOPED_TRACE(plan.title);
        HCOLLECTION c;
        ASSERT_EQ(PcCollectionOpen(db, db, views[v], 0, 0, &c, nullptr, nullptr, nullptr, nullptr), NOERROR);
        CheckAgainstModel(c, ModelOf(plan), plan);
        PcCollectionClose(c);
        EXPECT_LE(FileValue(File("coll.vdx"), "SELECT notes_until FROM coll_views WHERE view_id = ?1", views[v]),
                  FileValue(File("coll.vdx"), "SELECT max(changed) FROM notes", 0));
    }
}

/* Formulas the engine runs for a view (selection, columns) and a search read and never write:
 * one that would change the settings file (@SetEnvironment, an ENVIRONMENT assignment, even in a
 * branch no document reaches) is refused with ERR_FORMULA_SIDE_EFFECT and the file stays as it
 * was. A program that evaluates the same code on a note of its own still writes the setting. */
TEST_F(CollectionTest, FormulasOfViewsAndSearchesNeverChangeTheSettings)
{
    std::mt19937 random(73);
    AddDocs(random, 10);
    auto settings = [&] {
        std::ifstream in(dir.settingsFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = settings();
    const char* const writers[] = {
        "@SetEnvironment(\"Seen\"; Name); Name",
        "ENVIRONMENT Seen := Name; Name",
        "@If(Num < 0; @SetEnvironment(\"Seen\"; \"1\"); \"\"); Name",
        "@Do(@Environment(\"Seen\"); @SetEnvironment(\"Seen\"; @Environment(\"Seen\") + \"x\"))",
    };
    for (const char* formula : writers) {
        SCOPED_TRACE(formula);
        ViewPlan byColumn("Column", {{"Name", kSorted}, {"$1", 0, 0, formula}});
        ViewPlan bySelection("Selection", {{"Name", kSorted}});
        bySelection.selectionCode = Compile(std::string("SELECT @All; ") + formula);
        for (const ViewPlan& plan : {byColumn, bySelection}) {
            HCOLLECTION c = NULLHANDLE;
            EXPECT_EQ(ERR(PcCollectionOpen(db, db, SaveView(db, plan), 0, 0, &c, nullptr, nullptr, nullptr, nullptr)),
                      ERR_FORMULA_SIDE_EFFECT);
            if (c)
                PcCollectionClose(c);
        }
        MEMHANDLE code = NULLHANDLE;
        WORD length = 0;
        STATUS detail = 0;
        WORD line, column, offset, size;
        ASSERT_EQ(PcFormulaCompile(nullptr, 0, formula, (WORD)strlen(formula), &code, &length, &detail, &line, &column,
                                   &offset, &size),
                  NOERROR);
        int calls = 0;
        auto count = [](void* calls, const SEARCH_MATCH*, const void*) -> STATUS {
            ++*(int*)calls;
            return NOERROR;
        };
        EXPECT_EQ(ERR(PcDbSearch(db, code, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, count, &calls, nullptr)),
                  ERR_FORMULA_SIDE_EFFECT);
        EXPECT_EQ(calls, 0);
        PcMemFree(code);
        EXPECT_EQ(settings(), before);
    }
    char value[64] = {0};
    EXPECT_FALSE(PcEnvGetText("$Seen", value, sizeof value - 1));

    // Evaluated on purpose, on a note the program holds, the code writes the setting.
    MEMHANDLE code = NULLHANDLE;
    WORD length = 0;
    STATUS detail = 0;
    WORD line, column, offset, size;
    const char* formula = writers[0];
    ASSERT_EQ(PcFormulaCompile(nullptr, 0, formula, (WORD)strlen(formula), &code, &length, &detail, &line, &column,
                               &offset, &size),
              NOERROR);
    HCOMPUTE compute = 0;
    ASSERT_EQ(PcComputeStart(0, PcMemLock(code), &compute), NOERROR);
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteOpen(db, docs[0].id, 0, &note), NOERROR);
    EXPECT_EQ(PcComputeEvaluate(compute, note, nullptr, nullptr, nullptr, nullptr, nullptr), NOERROR);
    PcNoteClose(note);
    ASSERT_EQ(PcComputeStop(compute), NOERROR);
    PcMemUnlock(code);
    PcMemFree(code);
    ASSERT_TRUE(PcEnvGetText("$Seen", value, sizeof value - 1));
    EXPECT_EQ(std::string(value), docs[0].name);
}
