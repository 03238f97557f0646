/*
 * pages.cpp: the entries of a paged view read from one snapshot of the file: the counts, segment
 * starts and categories when the snapshot is taken, a segment's rows when navigation first
 * reaches them. The snapshot is a read transaction of a connection of the collection's own, so
 * what the collection shows stays as it was opened or last updated while others write the index.
 */
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "counts.h"
#include "invariants.h"
#include "keylist.h"
#include "pages.h"
#include "pccoll.h"
#include "rows.h"
#include "settings.h"
#include "threads.h"
#include "tree.h"
#include "viewdesign.h"
#include "viewindex.h"

namespace ipellum::collection {

namespace {

constexpr int kMostSnapshots = 64;

/* How many segments an open view keeps the rows of at once ("ViewSegmentCache"): 64 by default,
 * some 16,000 rows, a few megabytes whatever the view's size; at least 2, so that a thread
 * crossing a segment's end reads each side once. Read at every snapshot. */
size_t SegmentCacheSetting()
{
    std::string text;
    long long value = 0;
    if (SettingText("ViewSegmentCache", text))
        value = std::strtoll(text.c_str(), nullptr, 10);
    return value <= 0 ? 64 : (size_t)std::clamp(value, 2LL, 1LL << 20);
}

std::atomic<int>& SlotsTaken()
{
    static std::atomic<int> taken{0};
    return taken;
}

}  // namespace

Pages::~Pages()
{
    End();
    sql.Close();
    if (slot)
        --SlotsTaken();
}

bool Pages::TakeSlot()
{
    if (slot)
        return true;
    if (++SlotsTaken() > kMostSnapshots) {
        --SlotsTaken();
        return false;
    }
    slot = true;
    return true;
}

STATUS Pages::Begin(const std::string& path, NOTEID viewId, const Design& design)
{
    // The keys of segments read in the last snapshot serve this one where the segment's record
    // is the same: the same start, rows and key sum are the same keys.
    std::vector<Segment> before;
    if (viewId == view)
        before = std::move(segments);
    End();
    failure = NOERROR;
    view = viewId;
    keys = design.keys.size();
    levels = design.categories();
    if (!opened) {
        // Read through SQLite's page cache at its default size, with no memory map: the mapped
        // pages a walk touches would stay in the process's resident memory, some 1.5 MB per
        // 10,000 rows, where the cache keeps it flat.
        if (STATUS status = sql.Open(path, false))
            return status;
        opened = true;
    }
    if (STATUS status = sql.Run("BEGIN"))
        return status;
    reading = true;
    // The first read fixes the snapshot: the counts and segments below are of one commit.
    long long rows = 0;
    if (STATUS status = ReadCounts(sql, view, &counted, &rows, &responses))
        return status;
    std::vector<SegmentCounts> stored;
    if (STATUS status = ReadSegments(sql, view, &stored))
        return status;
    long long total = 0, below = 0;  // rows, and rows of responses under their documents
    for (SegmentCounts& record : stored) {
        if (record.rows == 0)
            continue;  // the first segment of a view without rows
        Segment& segment = segments.emplace_back();
        segment.start = std::move(record.start);
        segment.first = (int32_t)total;
        segment.rows = (int32_t)record.rows;
        segment.mainsBefore = (int32_t)(total - below);
        segment.summed = record.summed;
        segment.sum = record.sum;
        total += record.rows;
        below += record.responses;
    }
    if (counted && total != rows)
        return ERR_COLL_BAD_INDEX;
    count = (int32_t)total;
    threaded = counted && responses != 0 && ThreadedDesign(design);
    if (threaded && below != responses)
        return ERR_COLL_BAD_INDEX;
    mains = (int32_t)(total - below);
    // Columns with totals: the whole view's figures (a file from before them has none: read whole).
    if (STATUS status = figures.Begin(sql, view, design, &figured))
        return status;
    mostSegments = SegmentCacheSetting();
    held.clear();
    keysHeld.clear();
    {
        Statement kept(sql, "SELECT start FROM coll_key_changes WHERE view_id = ?1 ORDER BY start");
        kept.Bind(1, view);
        while (kept.Step())
            changed.emplace_back((const char*)kept.Blob(0), kept.Size(0));
        if (kept.status())
            return kept.status();
    }
    // Both lists are in order of their starts: one walk pairs them.
    for (size_t s = 0, b = 0; s < segments.size() && b < before.size() && keysHeld.size() < MostKeyLists(); ++s) {
        Segment& segment = segments[s];
        while (b < before.size() && before[b].start < segment.start)
            ++b;
        if (b < before.size() && before[b].start == segment.start && (before[b].keys || before[b].blocks) &&
            before[b].summed && segment.summed && before[b].sum == segment.sum && before[b].rows == segment.rows) {
            segment.keys = std::move(before[b].keys);
            segment.blocks = std::move(before[b].blocks);
            Hold(keysHeld, s, MostKeyLists(), true);
        }
    }
    CheckSegments();
    return levels ? LoadCategories(levels) : NOERROR;
}

STATUS Pages::LoadCategories(size_t depth)
{
    // The categories come in collection order, each before those nested in it. Every entry's
    // number follows from what came before: the categories, and the rows of the last level's.
    Statement get(sql, "SELECT prefix, level, rows, responses, figures FROM coll_categories WHERE view_id = ?1 "
                       "ORDER BY prefix");
    get.Bind(1, view);
    std::vector<std::string> open;      // prefixes of the categories not closed yet, outermost first
    std::vector<int32_t> openCats;      // and their indexes
    std::vector<long long> catRows, under, parents;
    long long seen = 0;  // rows under the last-level categories so far
    long long mainsSeen = 0;  // and main topics
    // A category is closed when the next one is not nested in it: its rows must be its
    // subcategories' (else the counts are damage).
    auto close = [&]() {
        int32_t c = openCats.back();
        Category& cat = cats[(size_t)c];
        if (cat.level + 1u < depth && under[(size_t)c] != catRows[(size_t)c])
            return false;
        if (!figures.Close(cat.level + 1u == depth))
            return false;  // its figures are not its subcategories'
        cat.end = cat.entry + 1 + ((int32_t)cats.size() - 1 - c) + (int32_t)catRows[(size_t)c];
        open.pop_back();
        openCats.pop_back();
        return true;
    };
    while (get.Step()) {
        std::string prefix((const char*)get.Blob(0), get.Size(0));
        long long level = get.Int(1), rows = get.Int(2), responding = get.Int(3);
        while (!open.empty() &&
               !(prefix.size() > open.back().size() && prefix.compare(0, open.back().size(), open.back()) == 0))
            if (!close())
                return ERR_COLL_BAD_INDEX;
        if (level != (long long)open.size() || level >= (long long)depth || rows <= 0 || rows > count ||
            cats.size() >= 0x3FFFFFFF - (size_t)count)
            return ERR_COLL_BAD_INDEX;
        if (!figures.Open(get, 4, &figured))
            return ERR_COLL_BAD_INDEX;
        Category cat;
        cat.entry = (int32_t)(cats.size() + (size_t)seen);
        cat.firstRow = (int32_t)seen;
        cat.level = (uint16_t)level;
        int32_t parent = openCats.empty() ? -1 : openCats.back();
        if (parent < 0) {
            top.push_back((int32_t)cats.size());
            cat.ordinal = (uint32_t)top.size();
        } else {
            cat.parent = cats[(size_t)parent].entry;
            cat.ordinal = ++cats[(size_t)parent].childCount;
            under[(size_t)parent] += rows;
        }
        if (level + 1 == (long long)depth) {
            if (rows > count - seen)
                return ERR_COLL_BAD_INDEX;
            cat.childCount = (uint32_t)rows;
            if (threaded) {
                // Responses under their documents are no children of the category; its first
                // row is a main topic.
                if (responding < 0 || responding >= rows)
                    return ERR_COLL_BAD_INDEX;
                cat.childCount = (uint32_t)(rows - responding);
                cat.mainsBefore = (int32_t)mainsSeen;
                mainsSeen += rows - responding;
            }
            lastLevel.push_back((int32_t)cats.size());
            seen += rows;
        }
        open.push_back(std::move(prefix));
        openCats.push_back((int32_t)cats.size());
        catRows.push_back(rows);
        under.push_back(0);
        parents.push_back(parent);
        cats.push_back(cat);
    }
    if (get.status())
        return get.status();
    while (!open.empty())
        if (!close())
            return ERR_COLL_BAD_INDEX;
    if (seen != count || (threaded && mainsSeen != mains) || !figures.Finish(!cats.empty()))
        return ERR_COLL_BAD_INDEX;  // the categories and the rows, or the whole view's figures, disagree
    // Children lists of the categories above the last level.
    size_t at = 0;
    for (Category& cat : cats)
        if (cat.level + 1u < depth) {
            cat.kids = (int32_t)at;
            at += cat.childCount;
        }
    kids.assign(at, 0);
    catEntries.reserve(cats.size());
    for (size_t c = 0; c < cats.size(); ++c) {
        catEntries.push_back(cats[c].entry);
        if (parents[c] >= 0) {
            const Category& parent = cats[(size_t)parents[c]];
            kids[(size_t)parent.kids + cats[c].ordinal - 1] = (int32_t)c;
        }
    }
    return NOERROR;
}

int32_t Pages::CategoryAt(int32_t n) const
{
    return (int32_t)(std::upper_bound(catEntries.begin(), catEntries.end(), n) - catEntries.begin()) - 1;
}

Node Pages::Entry(int32_t n)
{
    Node node;
    node.end = n + 1;
    node.row = n;
    node.ordinal = (uint32_t)n + 1;
    if (Totalled() && n == TotalEntry())
        return Total();
    int32_t c = levels ? CategoryAt(n) : -1;
    if (c < 0)
        return threaded ? DocumentEntry(n, n, nullptr) : node;  // a view without categories
    const Category& cat = cats[(size_t)c];
    if (cat.entry == n) {
        node.parent = cat.parent;
        node.end = cat.end;
        node.row = cat.firstRow;
        node.childCount = cat.childCount;
        node.ordinal = cat.ordinal;
        node.level = cat.level;
        node.category = (uint16_t)(cat.level + 1);
        node.id = NOTEID_CATEGORY | (NOTEID)(n & 0x3FFFFFFF);
        return node;
    }
    // A row under a category of the last level.
    int32_t place = n - cat.entry - 1;
    if (threaded)
        return DocumentEntry(n, cat.firstRow + place, &cat);
    node.parent = cat.entry;
    node.row = cat.firstRow + place;
    node.ordinal = (uint32_t)place + 1;
    node.level = (uint16_t)(cat.level + 1);
    return node;
}

NOTEID Pages::Id(int32_t n)
{
    Node node = Entry(n);
    return node.isDoc() ? At(node.row).id : node.id;
}

size_t Pages::Children(int32_t node)
{
    if (node < 0)
        return (levels ? top.size() : (size_t)Mains()) + (Totalled() ? 1 : 0);
    int32_t c = levels ? CategoryAt(node) : -1;
    if (c >= 0 && cats[(size_t)c].entry == node)
        return cats[(size_t)c].childCount;
    return threaded ? Entry(node).childCount : 0;
}

int32_t Pages::Child(int32_t node, size_t i)
{
    if (node < 0)
        return levels ? (i < top.size() ? cats[(size_t)top[i]].entry : TotalEntry())
                      : (i < (size_t)Mains() ? EntryOfMain((int32_t)i) : TotalEntry());
    int32_t c = levels ? CategoryAt(node) : -1;
    if (c < 0 || cats[(size_t)c].entry != node) {
        // A document's response (only documents with responses have children).
        int32_t place = Entry(node).row, root = 0;
        const Thread* thread = ThreadOf(place, &root);
        if (!thread)
            return node + 1;  // the read failed: failure says so
        size_t at = (size_t)(place - root);
        return node + (thread->kids[(size_t)thread->first[at] + i] - (place - root));
    }
    const Category& cat = cats[(size_t)c];
    if (cat.level + 1u == levels)
        return threaded ? EntryOfMain(cat.mainsBefore + (int32_t)i) : node + 1 + (int32_t)i;
    return cats[(size_t)kids[(size_t)cat.kids + i]].entry;
}

int32_t Pages::EntryOfMain(int32_t i)
{
    return EntryOfRow(threaded ? PlaceOfMain(i) : i);
}

int32_t Pages::EntryOfRow(int32_t place) const
{
    if (!levels)
        return place;
    auto after = std::upper_bound(lastLevel.begin(), lastLevel.end(), place,
                                  [&](int32_t p, int32_t c) { return p < cats[(size_t)c].firstRow; });
    if (after == lastLevel.begin())
        return place;  // no category holds it: cannot be, the counts were checked
    const Category& cat = cats[(size_t)*(after - 1)];
    return cat.entry + 1 + (place - cat.firstRow);
}

void Pages::End()
{
    if (reading)
        (void)sql.Run("ROLLBACK");  // ends a read snapshot: nothing was written, so nothing can be lost
    reading = false;
    counted = false;
    count = 0;
    responses = 0;
    segments.clear();
    lastPlaced = 0;
    held.clear();
    keysHeld.clear();
    spare.reset();
    changed.clear();
    cats.clear();
    catEntries.clear();
    top.clear();
    kids.clear();
    lastLevel.clear();
    threaded = false;
    mains = 0;
    threads.clear();
    figures.Clear();
    figured = true;
}

size_t Pages::SegmentOf(int32_t place) const
{
    auto after = std::upper_bound(segments.begin(), segments.end(), place,
                                  [](int32_t p, const Segment& segment) { return p < segment.first; });
    return (size_t)(after - segments.begin()) - 1;
}

void Pages::CheckSegments() const
{
    // The segments follow one another: each starts after the one before, where its rows end.
    for (size_t s = 0; s < segments.size(); ++s) {
        ENGINE_ASSERT(segments[s].rows > 0);
        ENGINE_ASSERT(s == 0 ? segments[s].first == 0
                            : segments[s].first == segments[s - 1].first + segments[s - 1].rows &&
                                  segments[s - 1].start < segments[s].start);
    }
    ENGINE_ASSERT(segments.empty() || segments.back().first + segments.back().rows == count);
}

STATUS Pages::Load(size_t s)
{
    Segment& segment = segments[s];
    const std::string* next = NextStart(s);
    Statement get(sql, next ? "SELECT ord, parent, ends, vals, summary FROM coll_rows "
                              "WHERE view_id = ?1 AND ord >= ?2 AND ord < ?3 ORDER BY ord"
                            : "SELECT ord, parent, ends, vals, summary FROM coll_rows "
                              "WHERE view_id = ?1 AND ord >= ?2 ORDER BY ord");
    get.Bind(1, view).BindBlob(2, segment.start.data(), segment.start.size());
    if (next)
        get.BindBlob(3, next->data(), next->size());
    size_t expected = (size_t)segment.rows;
    // Into the rows the last segment let go gave back, when there are some: each row is
    // decoded over an old one (its values cleared, as the decoding appends them).
    std::unique_ptr<std::vector<Row>> rows = spare ? std::move(spare) : std::make_unique<std::vector<Row>>();
    rows->resize(expected);
    size_t read = 0;
    while (get.Step()) {
        if (read == expected)
            return ERR_COLL_BAD_INDEX;
        Row& row = (*rows)[read++];
        row.values.clear();
        if (!DecodeRow(get, 0, keys, &row))
            return ERR_COLL_BAD_INDEX;
    }
    if (get.status())
        return get.status();
    if (read != expected)
        return ERR_COLL_BAD_INDEX;  // the counts and the rows disagree
    segment.loaded = std::move(rows);
    Hold(held, s, mostSegments, false);
    return threaded ? CountMains(s) : NOERROR;
}

void Pages::Hold(std::vector<size_t>& list, size_t segment, size_t most, bool keyList)
{
    segments[segment].lastUse = ++uses;
    list.push_back(segment);
    if (list.size() <= most)
        return;
    // The least recently used goes (never the one just read: its use is the latest).
    size_t oldest = 0;
    for (size_t i = 1; i < list.size(); ++i)
        if (segments[list[i]].lastUse < segments[list[oldest]].lastUse)
            oldest = i;
    size_t gone = list[oldest];
    list[oldest] = list.back();
    list.pop_back();
    if (keyList) {
        segments[gone].keys.reset();
        segments[gone].blocks.reset();
    } else
        spare = std::move(segments[gone].loaded);  // the next read decodes into them
}

const Row& Pages::At(int32_t place)
{
    static const Row kEmpty = [] {
        Row row;
        row.summary.assign("\x04\x00\x00\x00", 4);
        return row;
    }();
    if (failure || place < 0 || place >= count) {
        if (!failure)
            failure = ERR_COLL_BAD_INDEX;
        return kEmpty;
    }
    size_t s = SegmentOf(place);
    Segment& segment = segments[s];
    if (!segment.loaded) {
        if (STATUS status = Load(s)) {
            failure = status;
            return kEmpty;
        }
    } else
        segment.lastUse = ++uses;
    return (*segments[s].loaded)[(size_t)(place - segments[s].first)];
}

int32_t Pages::PlaceOf(std::string_view ord)
{
    if (failure || segments.empty() || OrdLess(ord, segments[0].start))
        return 0;  // before the first segment that holds rows
    // A lookup places its key and the end of its matches, most often in the segment of the one
    // before: that one is tried before a search of every segment.
    size_t s = lastPlaced;
    if (s >= segments.size() || OrdLess(ord, segments[s].start) ||
        (s + 1 < segments.size() && !OrdLess(ord, segments[s + 1].start))) {
        auto after = std::upper_bound(segments.begin(), segments.end(), ord,
                                      [](std::string_view o, const Segment& seg) { return OrdLess(o, seg.start); });
        s = (size_t)(after - segments.begin()) - 1;
        lastPlaced = s;
    }
    int32_t place = 0;
    if (!segments[s].keys && PlaceFromBlocks(s, ord, &place))
        return segments[s].first + place;
    if (failure)
        return 0;
    const KeyList* keys = KeysOf(s);
    return keys ? segments[s].first + (int32_t)keys->Before(ord) : 0;
}

bool Pages::PlaceFromBlocks(size_t s, std::string_view ord, int32_t* place)
{
    Segment& segment = segments[s];
    if (!segment.summed)
        return false;
    if (!segment.blocks) {
        // The keys the blocks hold: the segment's, with the changes kept since they were written
        // undone (read only when the snapshot has some from its start to the next).
        auto blocks = std::make_unique<BlockKeys>();
        blocks->sum = segment.sum;
        blocks->rows = segment.rows;
        const std::string* next = NextStart(s);
        auto change = std::lower_bound(changed.begin(), changed.end(), segment.start);
        if (change != changed.end() && (!next || *change < *next)) {
            if (STATUS status = ReadKeyChanges(sql, view, segment.start, next, &blocks->gone, &blocks->joined,
                                               &blocks->sound)) {
                failure = status;
                return false;
            }
            for (const std::string& left : blocks->gone)
                blocks->sum += KeyHash(left), ++blocks->rows;
            for (const std::string& came : blocks->joined)
                blocks->sum -= KeyHash(came), --blocks->rows;
        }
        segment.blocks = std::move(blocks);
        Hold(keysHeld, s, MostKeyLists(), true);
    } else
        segment.lastUse = ++uses;
    BlockKeys& blocks = *segment.blocks;
    if (!blocks.sound || blocks.rows <= 0)
        return false;
    // A block's keys are those of its places among the blocks' keys: ord falls among them when
    // it is at most the last (the block starts at its first key, or at the segment's start), or
    // after them when the block that follows starts after ord, or none does.
    for (int step = 0; step < 4; ++step) {
        auto after = std::upper_bound(blocks.list.begin(), blocks.list.end(), ord, [&](std::string_view o, const Block& block) {
            return OrdLess(o, StartOf(s, block));
        });
        if (after == blocks.list.begin()) {
            if (!FetchBlock(s, ord, false))
                return false;
            continue;
        }
        const Block& block = *(after - 1);
        int32_t size = (int32_t)block.size, before = blocks.Before(block, ord);
        int32_t rank = -1, end = block.first + size;
        if (before < size || end == blocks.rows)
            rank = block.first + before;
        else if (after != blocks.list.end() && after->first == end)
            rank = end;  // the next block read starts after ord
        else {
            // The block stored last at or before ord: a later one than this is where ord falls;
            // this one, and ord is before the block stored after it. A block read is known by
            // where its keys are (the fetch may move the blocks held, never their keys).
            uint32_t span = block.span;
            const Block* last = FetchBlock(s, ord, false);
            if (!last)
                return false;
            if (last->span != span)
                continue;
            const Block* next = FetchBlock(s, StartOf(s, *last), true);
            if (!next || next->first != end || !OrdLess(ord, StartOf(s, *next)))
                return false;
            rank = end;
        }
        // The keys that joined the segment since before ord, less those that left it.
        rank -= (int32_t)(std::lower_bound(blocks.gone.begin(), blocks.gone.end(), ord) - blocks.gone.begin());
        rank += (int32_t)(std::lower_bound(blocks.joined.begin(), blocks.joined.end(), ord) - blocks.joined.begin());
        if (rank < 0 || rank > segment.rows)
            return false;  // cannot be, the changes were checked against the blocks' sum
        *place = rank;
        return true;
    }
    return false;
}

const Pages::Block* Pages::FetchBlock(size_t s, std::string_view key, bool after)
{
    Segment& segment = segments[s];
    BlockKeys& blocks = *segment.blocks;
    const std::string* next = NextStart(s);
    // The block at or before key need not be bounded below by the segment's start: one before
    // it is another segment's, and fails the checks below as a block of a segment that has none
    // at its start must.
    Statement get(sql, !after ? "SELECT start, keys, first_rank, segment_sum, block_sum FROM coll_keys "
                                "WHERE view_id = ?1 AND start <= ?2 ORDER BY start DESC LIMIT 1"
                       : next ? "SELECT start, keys, first_rank, segment_sum, block_sum FROM coll_keys "
                                "WHERE view_id = ?1 AND start > ?2 AND start < ?3 ORDER BY start LIMIT 1"
                              : "SELECT start, keys, first_rank, segment_sum, block_sum FROM coll_keys "
                                "WHERE view_id = ?1 AND start > ?2 ORDER BY start LIMIT 1");
    // Every use binds each parameter, to bytes that stay put until the statement is reset here:
    // the caller's key and the next segment's start. A lookup that meets a block first pays this read.
    get.BindsEveryParameter().Bind(1, view);
    if (!after)
        get.BindHeldBlob(2, key.data(), key.size());
    else {
        get.BindHeldBlob(2, key.data(), key.size());
        if (next)
            get.BindHeldBlob(3, next->data(), next->size());
    }
    if (!get.Step()) {
        if (get.status())
            failure = get.status();
        return nullptr;
    }
    size_t startSize = 0;
    const void* startBytes = get.Blob(0, &startSize);
    std::string_view start(startBytes ? (const char*)startBytes : "", startSize);
    auto at = std::lower_bound(blocks.list.begin(), blocks.list.end(), start,
                               [&](const Block& b, std::string_view start) { return OrdLess(StartOf(s, b), start); });
    if (at != blocks.list.end() && StartOf(s, *at) == start)
        return &*at;  // read and checked already in this snapshot
    // Stamped with the sum of the keys the blocks hold now: written with them, not before. A
    // missing place, stamp or seal (blocks of a layout before them) reads as 0: only a 0 is
    // looked at again.
    long long first = get.Int(2);
    uint64_t stamp = (uint64_t)get.Int(3);
    if (stamp != blocks.sum || first < 0 || first >= blocks.rows ||
        (first == 0 ? start != segment.start : !OrdLess(segment.start, start)) ||
        ((first == 0 || stamp == 0) && (get.IsNull(2) || get.IsNull(3))))
        return nullptr;
    Block block;
    block.first = (int32_t)first;
    uint64_t sum = 0;
    size_t size = 0;
    const void* keys = get.Blob(1, &size);
    // Its keys in order, adding up with its place and stamp to its own sum, the first at its
    // start (at or after the segment's, for the first block), the last before the next segment.
    // Taken in before they are checked whole: a block that fails is taken out again.
    size_t bytesHeld = blocks.bytes.size(), spansHeld = blocks.spans.size();
    if (!blocks.Take(keys, size, &block, &sum))
        return nullptr;
    std::string_view low = blocks.Key(block.span);
    uint64_t seal = (uint64_t)get.Int(4);
    if ((long long)block.size > blocks.rows - first || (first == 0 ? OrdLess(low, start) : low != start) ||
        sum + BlockSeal(block.first, blocks.sum) != seal || (seal == 0 && get.IsNull(4)) ||
        (next && !OrdLess(blocks.Key(block.span + block.size - 1), *next))) {
        (void)blocks.Drop(bytesHeld, spansHeld);
        return nullptr;
    }
    return &*blocks.list.insert(at, block);
}

bool Pages::KeysFit(const KeyList& list, size_t s) const
{
    const Segment& segment = segments[s];
    const std::string* next = NextStart(s);
    if (!segment.summed || list.Size() != (size_t)segment.rows)
        return false;
    uint64_t sum = 0;
    for (size_t i = 0; i < list.Size(); ++i) {
        std::string_view ord = list[i];
        if (i == 0 ? ord < segment.start : ord <= list[i - 1])
            return false;
        sum += KeyHash(ord);
    }
    return sum == segment.sum && (!next || list.Size() == 0 || list[list.Size() - 1] < *next);
}

const KeyList* Pages::KeysOf(size_t s)
{
    Segment& segment = segments[s];
    if (segment.keys) {
        segment.lastUse = ++uses;
        return segment.keys.get();
    }
    const std::string* next = NextStart(s);
    auto keys = std::make_unique<KeyList>();
    keys->Reserve((size_t)segment.rows);
    // Its blocks, the first at its start; each block's keys from its start on, before the next.
    Statement get(sql, next ? "SELECT start, keys FROM coll_keys WHERE view_id = ?1 AND start >= ?2 AND start < ?3 "
                              "ORDER BY start"
                            : "SELECT start, keys FROM coll_keys WHERE view_id = ?1 AND start >= ?2 ORDER BY start");
    get.Bind(1, view).BindBlob(2, segment.start.data(), segment.start.size());
    if (next)
        get.BindBlob(3, next->data(), next->size());
    bool stored = true, first = true;
    std::string blockStart;
    size_t blockFirst = 0;
    while (stored && get.Step()) {
        std::string_view at((const char*)get.Blob(0), get.Size(0));
        if (first ? at != segment.start
                  : at <= blockStart || (blockFirst < keys->Size() && (*keys)[keys->Size() - 1] >= at))
            stored = false;
        first = false;
        blockStart.assign(at);
        blockFirst = keys->Size();
        stored = stored && keys->Append(get.Blob(1), get.Size(1)) &&
                 (blockFirst == keys->Size() || (*keys)[blockFirst] >= blockStart);
    }
    if (get.status()) {
        failure = get.status();
        return nullptr;
    }
    // The keys that left the blocks and joined the segment since they were written (read only
    // when the snapshot has some from its start to the next).
    auto change = std::lower_bound(changed.begin(), changed.end(), segment.start);
    if (stored && !first && change != changed.end() && (!next || *change < *next)) {
        std::vector<std::string> gone, joined;
        if (STATUS status = ReadKeyChanges(sql, view, segment.start, next, &gone, &joined, &stored)) {
            failure = status;
            return nullptr;
        }
        if (stored && (!gone.empty() || !joined.empty())) {
            std::vector<std::string_view> out(gone.begin(), gone.end()), in(joined.begin(), joined.end());
            std::string bytes;
            size_t spliced = 0;
            stored = SpliceKeys(keys->Bytes(), out.data(), out.size(), in.data(), in.size(), &bytes, &spliced);
            keys = std::make_unique<KeyList>();
            stored = stored && keys->Append(bytes.data(), bytes.size());
        }
    }
    // The keys are the segment's rows' when they add up to its key sum: no row need be read to
    // know it. Keys that do not (none kept, damaged, or a segment without a sum) give way to its
    // rows.
    stored = stored && !first && KeysFit(*keys, s);
    if (!stored) {
        std::vector<std::string> ords;
        ords.reserve((size_t)segment.rows);
        if (segment.loaded) {
            for (const Row& row : *segment.loaded)
                ords.push_back(OrderKeyOf(row));
        } else {
            // Only the rows' order keys: a lookup decodes no row (a damaged one is found by the
            // read that reaches it), but they must be as many as the segment's rows.
            Statement rows(sql, next ? "SELECT ord FROM coll_rows WHERE view_id = ?1 AND ord >= ?2 AND ord < ?3 "
                                       "ORDER BY ord"
                                     : "SELECT ord FROM coll_rows WHERE view_id = ?1 AND ord >= ?2 ORDER BY ord");
            rows.Bind(1, view).BindBlob(2, segment.start.data(), segment.start.size());
            if (next)
                rows.BindBlob(3, next->data(), next->size());
            while (ords.size() <= (size_t)segment.rows && rows.Step())
                ords.emplace_back((const char*)rows.Blob(0), rows.Size(0));
            if (rows.status() || ords.size() != (size_t)segment.rows) {
                failure = rows.status() ? rows.status() : ERR_COLL_BAD_INDEX;  // the counts and the rows disagree
                return nullptr;
            }
        }
        std::string bytes = EncodeKeys(ords);
        keys = std::make_unique<KeyList>();
        bool whole = keys->Append(bytes.data(), bytes.size());
        ENGINE_ASSERT(whole);  // EncodeKeys's own encoding
    }
    // Whichever way they came, the keys are the segment's rows': as many, in order, within it.
    ENGINE_ASSERT(keys->Size() == (size_t)segment.rows);
    ENGINE_ASSERT(keys->Size() == 0 || (*keys)[0] >= segment.start);
    ENGINE_ASSERT(!next || keys->Size() == 0 || (*keys)[keys->Size() - 1] < *next);
    for (size_t i = 1; i < keys->Size(); ++i)
        ENGINE_ASSERT((*keys)[i - 1] < (*keys)[i]);
    segment.keys = std::move(keys);
    if (segment.blocks)
        segment.lastUse = ++uses;  // held already for its blocks
    else
        Hold(keysHeld, s, MostKeyLists(), true);
    return segment.keys.get();
}

const Row& Pages::First(size_t s)
{
    if (failure || s >= segments.size() || segments[s].loaded)
        return At(s < segments.size() ? segments[s].first : -1);
    return Head(s, "SELECT ord, parent, ends, vals, summary FROM coll_rows "
                   "WHERE view_id = ?1 AND ord >= ?2 ORDER BY ord LIMIT 1");
}

const Row& Pages::Head(size_t s, const char* query)
{
    Segment& segment = segments[s];
    if (!segment.head) {
        Statement get(sql, query);
        get.Bind(1, view).BindBlob(2, segment.start.data(), segment.start.size());
        auto row = std::make_unique<Row>();
        if (!get.Step() || !DecodeRow(get, 0, keys, row.get())) {
            failure = get.status() ? get.status() : ERR_COLL_BAD_INDEX;
            return At(-1);
        }
        segment.head = std::move(row);
    }
    return *segment.head;
}

STATUS Pages::ReadAll(std::vector<Row>* rows)
{
    Statement get(sql, "SELECT ord, parent, ends, vals, summary FROM coll_rows WHERE view_id = ?1 ORDER BY ord");
    get.Bind(1, view);
    rows->reserve((size_t)count);
    while (get.Step()) {
        rows->emplace_back();
        if (!DecodeRow(get, 0, keys, &rows->back()))
            return ERR_COLL_BAD_INDEX;
    }
    return get.status();
}

STATUS Pages::ReadIds(std::vector<NOTEID>* ids)
{
    Statement get(sql, "SELECT note_id FROM coll_rows WHERE view_id = ?1");
    get.Bind(1, view);
    while (get.Step())
        ids->push_back((NOTEID)get.Int(0));
    return get.status();
}

namespace {

/* KeyHash's body, in line where a block's keys are hashed one after another. */
inline __attribute__((always_inline)) uint64_t HashOfKey(std::string_view ord)
{
    // Eight bytes a step (little-endian, whatever the processor), each mixed in by a multiply: a
    // segment's keys are summed whenever they are read, so the hash must cost little beside
    // reading them.
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t h = 0x243F6A8885A308D3ull ^ (ord.size() * kMultiplier);
    auto mix = [&](uint64_t word) {
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    };
    size_t at = 0;
    for (; at + 8 <= ord.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, ord.data() + at, 8);
        mix(word);
    }
    // The bytes left, as the low bytes of a word: read as the last eight bytes when there are
    // that many (the same word, without a copy of a length known only here).
    uint64_t tail = 0;
    size_t left = ord.size() - at;
    if (left && ord.size() >= 8) {
        std::memcpy(&tail, ord.data() + ord.size() - 8, 8);
        if constexpr (std::endian::native == std::endian::big)
            tail = __builtin_bswap64(tail);
        tail >>= 8 * (8 - left);
        if constexpr (std::endian::native == std::endian::big)
            tail = __builtin_bswap64(tail);
    } else {
        for (size_t b = 0; b < left; ++b)
            tail |= (uint64_t)(unsigned char)ord[at + b] << (8 * b);
        if constexpr (std::endian::native == std::endian::big)
            tail = __builtin_bswap64(tail);
    }
    mix(tail);
    // The finish of a 64-bit mixer, so that sums of nearby keys' hashes spread over every bit.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

/* Whether key a (la bytes) comes after b (lb bytes) in byte order. Neighbouring keys of a block
 * mostly differ in their first eight bytes: those are compared as one word first. */
inline bool After(const unsigned char* a, size_t la, const unsigned char* b, size_t lb)
{
    if (la >= 8 && lb >= 8) {
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little) {
                x = __builtin_bswap64(x);
                y = __builtin_bswap64(y);
            }
            return x > y;
        }
    }
    int order = std::memcmp(a, b, std::min(la, lb));
    return order > 0 || (order == 0 && la > lb);
}

}  // namespace

uint64_t KeyHash(std::string_view ord)
{
    return HashOfKey(ord);
}

bool Pages::BlockKeys::Take(const void* data, size_t size, Block* block, uint64_t* sum)
{
    // One walk over the stored bytes: each key's length, its bounds, its order after the one
    // before it and its hash, its span made as it goes. A lookup that meets a block first pays
    // this for each of its few dozen keys.
    ENGINE_ASSERT(size <= UINT32_MAX && bytes.size() <= UINT32_MAX - size);  // blocks' keys are far below 4 GB
    if (size == 0)
        return false;
    size_t base = bytes.size(), had = spans.size();
    // Room for a few dozen keys more at once: a segment's first block grows its spans once, not
    // key by key from none.
    if (spans.capacity() - had < 64)
        spans.reserve(std::max<size_t>(2 * spans.capacity(), had + 64));
    bytes.append((const char*)data, size);
    auto* p = (const unsigned char*)bytes.data() + base;
    uint64_t total = 0;
    const unsigned char* last = nullptr;
    size_t lastLength = 0;
    for (size_t at = 0; at < size;) {
        size_t length = p[at++];
        if (length & 0x80) {
            length &= 0x7F;
            for (int shift = 7;; shift += 7) {
                if (at == size || shift > 28)
                    return Drop(base, had);
                unsigned char b = p[at++];
                length |= (size_t)(b & 0x7F) << shift;
                if (!(b & 0x80))
                    break;
            }
        }
        if (length > size - at)
            return Drop(base, had);
        const unsigned char* key = p + at;
        if (last && !After(key, length, last, lastLength))
            return Drop(base, had);  // each key after the one before it in byte order
        total += HashOfKey(std::string_view((const char*)key, length));
        spans.emplace_back((uint32_t)(base + at), (uint32_t)length);
        last = key;
        lastLength = length;
        at += length;
    }
    block->span = (uint32_t)had;
    block->size = (uint32_t)(spans.size() - had);
    *sum = total;
    return true;
}

bool Pages::BlockKeys::Drop(size_t bytesHeld, size_t spansHeld)
{
    bytes.resize(bytesHeld);
    spans.resize(spansHeld);
    return false;
}

int32_t Pages::BlockKeys::Before(const Block& block, std::string_view ord) const
{
    size_t low = block.span, high = block.span + block.size;
    while (low < high) {
        size_t mid = (low + high) / 2;
        if (OrdLess(Key(mid), ord))
            low = mid + 1;
        else
            high = mid;
    }
    return (int32_t)(low - block.span);
}

uint64_t BlockSeal(long long rank, uint64_t segmentSum)
{
    // Both as eight bytes from the lowest, whatever the processor, hashed as one key would be.
    char bytes[16];
    for (int b = 0; b < 8; ++b) {
        bytes[b] = (char)(((uint64_t)rank >> (8 * b)) & 0xFF);
        bytes[8 + b] = (char)((segmentSum >> (8 * b)) & 0xFF);
    }
    return KeyHash(std::string_view(bytes, sizeof bytes));
}

STATUS ReadSegments(Connection& sql, NOTEID view, std::vector<SegmentCounts>* segments)
{
    segments->clear();
    Statement get(sql, "SELECT start, rows, responses, keys_sum FROM coll_segments WHERE view_id = ?1 ORDER BY start");
    get.Bind(1, view);
    // A reader numbers rows and entries in 32 bits: no segment, nor the rows before one, may be
    // past a quarter of that.
    constexpr long long kMost = 0x3FFFFFFF;
    long long total = 0;
    while (get.Step()) {
        SegmentCounts& segment = segments->emplace_back();
        segment.start.assign((const char*)get.Blob(0), get.Size(0));
        segment.rows = get.Int(1);
        segment.responses = get.Int(2);
        segment.summed = !get.IsNull(3);
        segment.sum = (uint64_t)get.Int(3);
        if (total > kMost || segment.rows < 0 || segment.rows > kMost || segment.responses < 0 ||
            segment.responses > segment.rows)
            return ERR_COLL_BAD_INDEX;
        total += segment.rows;
    }
    return get.status();
}

STATUS StoreSegment(Connection& sql, NOTEID view, const SegmentCounts& segment, const std::vector<std::string>* ords)
{
    ENGINE_ASSERT(!ords || ords->size() == (size_t)segment.rows);
    Statement put(sql, "INSERT OR REPLACE INTO coll_segments (view_id, start, rows, responses, keys_sum) "
                       "VALUES (?1, ?2, ?3, ?4, ?5)");
    put.Bind(1, view).BindBlob(2, segment.start.data(), segment.start.size());
    put.Bind(3, segment.rows).Bind(4, segment.responses);
    segment.summed ? put.Bind(5, (long long)segment.sum) : put.BindNull(5);
    if (STATUS status = put.Run())
        return status;
    return ords ? PutBlocks(sql, view, segment.start, *ords) : NOERROR;
}

}  // namespace ipellum::collection
