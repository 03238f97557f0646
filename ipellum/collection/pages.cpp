/*
 * pages.cpp: the entries of a paged view read from one snapshot of the file: the counts, segment
 * starts and categories when the snapshot is taken, a segment's rows when navigation first
 * reaches them. The snapshot is a read transaction of a connection of the collection's own, so
 * what the collection shows stays as it was opened or last updated while others write the index.
 */
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "counts.h"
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
    End();
    failure = NOERROR;
    view = viewId;
    keys = design.keys.size();
    levels = design.categories();
    if (!opened) {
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
    Statement get(sql, "SELECT start, rows, responses FROM coll_segments WHERE view_id = ?1 AND rows > 0 ORDER BY start");
    get.Bind(1, view);
    long long total = 0, below = 0;  // rows, and rows of responses under their documents
    while (get.Step()) {
        long long in = get.Int(1), responding = get.Int(2);
        if (total > 0x3FFFFFFF || responding < 0 || responding > in)
            return ERR_COLL_BAD_INDEX;
        starts.emplace_back((const char*)get.Blob(0), get.Size(0));
        firsts.push_back((int32_t)total);
        mainsBefore.push_back((int32_t)(total - below));
        total += in;
        below += responding;
    }
    if (get.status())
        return get.status();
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
    loaded.assign(starts.size(), nullptr);
    mostSegments = SegmentCacheSetting();
    lastUse.assign(starts.size(), 0);
    held.clear();
    keysHeld.clear();
    mainsIn.assign(starts.size(), {});
    heads.clear();
    heads.resize(starts.size());
    keyLists.clear();
    keyLists.resize(starts.size());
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
        sql.Run("ROLLBACK");  // ends a read snapshot: nothing was written, so nothing can be lost
    reading = false;
    counted = false;
    count = 0;
    responses = 0;
    starts.clear();
    firsts.clear();
    loaded.clear();
    heads.clear();
    keyLists.clear();
    lastUse.clear();
    held.clear();
    keysHeld.clear();
    checked.clear();
    cats.clear();
    catEntries.clear();
    top.clear();
    kids.clear();
    lastLevel.clear();
    threaded = false;
    mains = 0;
    mainsBefore.clear();
    mainsIn.clear();
    threads.clear();
    figures.Clear();
    figured = true;
}

STATUS Pages::Load(size_t segment)
{
    bool last = segment + 1 == starts.size();
    Statement get(sql, last ? "SELECT ord, parent, ends, vals, summary FROM coll_rows "
                              "WHERE view_id = ?1 AND ord >= ?2 ORDER BY ord"
                            : "SELECT ord, parent, ends, vals, summary FROM coll_rows "
                              "WHERE view_id = ?1 AND ord >= ?2 AND ord < ?3 ORDER BY ord");
    get.Bind(1, view).BindBlob(2, starts[segment].data(), starts[segment].size());
    if (!last)
        get.BindBlob(3, starts[segment + 1].data(), starts[segment + 1].size());
    size_t expected = (size_t)((last ? count : firsts[segment + 1]) - firsts[segment]);
    auto rows = std::make_shared<std::vector<Row>>();
    rows->reserve(expected);
    while (get.Step()) {
        rows->emplace_back();
        if (rows->size() > expected || !DecodeRow(get, 0, keys, &rows->back()))
            return ERR_COLL_BAD_INDEX;
    }
    if (get.status())
        return get.status();
    if (rows->size() != expected)
        return ERR_COLL_BAD_INDEX;  // the counts and the rows disagree
    loaded[segment] = std::move(rows);
    Hold(held, segment, mostSegments, false);
    return threaded ? CountMains(segment) : NOERROR;
}

void Pages::Hold(std::vector<size_t>& list, size_t segment, size_t most, bool keyList)
{
    lastUse[segment] = ++uses;
    list.push_back(segment);
    if (list.size() <= most)
        return;
    // The least recently used goes (never the one just read: its use is the latest).
    size_t oldest = 0;
    for (size_t i = 1; i < list.size(); ++i)
        if (lastUse[list[i]] < lastUse[list[oldest]])
            oldest = i;
    size_t gone = list[oldest];
    list[oldest] = list.back();
    list.pop_back();
    if (keyList)
        keyLists[gone].reset();
    else
        loaded[gone].reset();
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
    size_t segment = (size_t)(std::upper_bound(firsts.begin(), firsts.end(), place) - firsts.begin()) - 1;
    if (!loaded[segment]) {
        if (STATUS status = Load(segment)) {
            failure = status;
            return kEmpty;
        }
    } else
        lastUse[segment] = ++uses;
    return (*loaded[segment])[(size_t)(place - firsts[segment])];
}

int32_t Pages::PlaceOf(std::string_view ord)
{
    size_t after = (size_t)(std::upper_bound(starts.begin(), starts.end(), ord) - starts.begin());
    if (failure || after == 0)
        return 0;  // before the first segment that holds rows
    const KeyList* keys = KeysOf(after - 1);
    return keys ? firsts[after - 1] + (int32_t)keys->Before(ord) : 0;
}

bool Pages::CheckRows(int32_t first, int32_t last)
{
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    if (failure || first > last)
        return !failure;
    // The snapshot's rows stay as they were for as long as it is held: a place read and found
    // whole once needs no second read, however many lookups meet it.
    if (checked.size() != (size_t)count)
        checked.assign((size_t)count, false);
    bool known = true;
    for (int32_t place = first; place <= last && known; ++place)
        known = checked[(size_t)place];
    if (known)
        return true;
    // The key at each place, from the keys of its segment.
    auto keyAt = [&](int32_t place) -> std::string_view {
        size_t segment = (size_t)(std::upper_bound(firsts.begin(), firsts.end(), place) - firsts.begin()) - 1;
        const KeyList* keys = KeysOf(segment);
        return keys ? (*keys)[(size_t)(place - firsts[segment])] : std::string_view();
    };
    std::string from(keyAt(first));
    if (failure)
        return false;
    Statement get(sql, "SELECT ord, parent, ends, vals, summary FROM coll_rows WHERE view_id = ?1 AND ord >= ?2 "
                       "ORDER BY ord LIMIT ?3");
    get.Bind(1, view).BindBlob(2, from.data(), from.size()).Bind(3, last - first + 1);
    Row row;  // one row's buffers serve every row read
    for (int32_t place = first; place <= last; ++place) {
        row.values.clear();
        bool read = get.Step();
        if (!read || !DecodeRow(get, 0, keys, &row) ||
            std::string_view((const char*)get.Blob(0), get.Size(0)) != keyAt(place)) {
            if (!failure)
                failure = get.status() ? get.status() : ERR_COLL_BAD_INDEX;
            return false;
        }
    }
    for (int32_t place = first; place <= last; ++place)
        checked[(size_t)place] = true;
    return true;
}

const KeyList* Pages::KeysOf(size_t segment)
{
    if (keyLists[segment]) {
        lastUse[segment] = ++uses;
        return keyLists[segment].get();
    }
    bool last = segment + 1 == starts.size();
    size_t rows = (size_t)((last ? count : firsts[segment + 1]) - firsts[segment]);
    auto keys = std::make_unique<KeyList>();
    // Its blocks, the first at its start; each block's keys from its start on, before the next.
    Statement get(sql, last ? "SELECT start, keys FROM coll_keys WHERE view_id = ?1 AND start >= ?2 ORDER BY start"
                            : "SELECT start, keys FROM coll_keys WHERE view_id = ?1 AND start >= ?2 AND start < ?3 "
                              "ORDER BY start");
    get.Bind(1, view).BindBlob(2, starts[segment].data(), starts[segment].size());
    if (!last)
        get.BindBlob(3, starts[segment + 1].data(), starts[segment + 1].size());
    bool stored = true, first = true;
    std::string blockStart;
    size_t blockFirst = 0;
    while (stored && get.Step()) {
        std::string_view at((const char*)get.Blob(0), get.Size(0));
        if (first ? at != starts[segment] : at <= blockStart || (blockFirst < keys->Size() && (*keys)[keys->Size() - 1] >= at))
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
    // The keys that left the blocks and joined the segment since they were written.
    if (stored && !first) {
        std::vector<std::string> gone, joined;
        if (STATUS status = ReadKeyChanges(sql, view, starts[segment], last ? nullptr : &starts[segment + 1], &gone,
                                           &joined, &stored)) {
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
    stored = stored && !first && keys->Size() == rows &&
             (last || rows == 0 || (*keys)[rows - 1] < starts[segment + 1]);
    // Keys that are not the segment's (none kept, or damaged) give way to its rows.
    if (!stored) {
        if (!loaded[segment])
            if (STATUS status = Load(segment)) {
                failure = status;
                return nullptr;
            }
        std::vector<std::string> ords;
        for (const Row& row : *loaded[segment])
            ords.push_back(OrderKeyOf(row));
        std::string bytes = EncodeKeys(ords);
        keys = std::make_unique<KeyList>();
        keys->Append(bytes.data(), bytes.size());
    }
    keyLists[segment] = std::move(keys);
    // Keys are a tenth of a segment's rows: eight times as many segments keep theirs.
    Hold(keysHeld, segment, mostSegments * 8, true);
    return keyLists[segment].get();
}

const Row& Pages::First(size_t segment)
{
    if (failure || segment >= starts.size() || loaded[segment])
        return At(segment < firsts.size() ? firsts[segment] : -1);
    return Head(segment, "SELECT ord, parent, ends, vals, summary FROM coll_rows "
                         "WHERE view_id = ?1 AND ord >= ?2 ORDER BY ord LIMIT 1");
}

const Row& Pages::Head(size_t segment, const char* query)
{
    if (!heads[segment]) {
        Statement get(sql, query);
        get.Bind(1, view).BindBlob(2, starts[segment].data(), starts[segment].size());
        auto row = std::make_unique<Row>();
        if (!get.Step() || !DecodeRow(get, 0, keys, row.get())) {
            failure = get.status() ? get.status() : ERR_COLL_BAD_INDEX;
            return At(-1);
        }
        heads[segment] = std::move(row);
    }
    return *heads[segment];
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

}  // namespace ipellum::collection
