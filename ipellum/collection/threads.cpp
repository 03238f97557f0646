/*
 * threads.cpp: responses shown under their documents, kept in the order they show in. Each
 * response is stored once under every entry of its parent, its order key led by that entry's, so
 * a main topic's thread follows it in the table and a view with responses is read page by page
 * as a plain one is: main topics are counted per segment and category, and a thread's entries
 * (parents, ordinals, children, descendants) come from its own rows when navigation reaches them.
 */
#include <algorithm>
#include <string>
#include <unordered_map>

#include "checksum.h"
#include "counts.h"
#include "figures.h"
#include "pages.h"
#include "pccoll.h"
#include "pcnote.h"
#include "rows.h"
#include "threads.h"
#include "tree.h"
#include "viewdesign.h"
#include "viewindex.h"

namespace ipellum::collection {

namespace {

constexpr size_t kMaxLevel = 31;

/* A response placed under an entry: its order key after the entry's, the cuts of the main
 * topic's categories (it counts under them), one level deeper. */
Row Under(const Row& response, const std::string& above, const std::vector<uint16_t>& ends, uint16_t depth)
{
    Row row = response;
    row.key = above + response.key;
    row.keyEnds = ends;
    row.depth = depth;
    return row;
}

}  // namespace

bool ThreadedDesign(const Design& design)
{
    return !design.flat;
}

namespace {

/* The staged responses of a build: their own rows as the index stores rows, found by parent in
 * their own order. */
constexpr const char* kStageTable =
    "CREATE TEMP TABLE IF NOT EXISTS coll_build_responses (parent INTEGER, ord BLOB, ends BLOB, vals BLOB, summary BLOB)";
constexpr const char* kStageIndex =
    "CREATE INDEX IF NOT EXISTS temp.coll_build_by_parent ON coll_build_responses (parent, ord)";

/* The read of a parent's responses, one text per level: a placement reads the responses of an
 * entry while the read of the level above is still on its row, and the connection keeps one
 * statement per text. */
const char* ResponsesOfLevel(size_t depth)
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> made;
        for (size_t level = 0; level <= kMaxLevel; ++level)
            made.push_back("SELECT ord, parent, ends, vals, summary FROM temp.coll_build_responses "
                           "WHERE parent = ?1 ORDER BY ord /* level " +
                           std::to_string(level) + " */");
        return made;
    }();
    return texts[std::min(depth, kMaxLevel)].c_str();
}

}  // namespace

ResponseStage::ResponseStage(Database& db, const Design& design)
    : db(db), keys(design.keys.size()), categories(design.categories())
{
}

ResponseStage::~ResponseStage()
{
    (void)Drop();  // a destructor has no status to give; a stage kept by a failure goes with its transaction
}

STATUS ResponseStage::Add(const Row& response)
{
    if (!made) {
        // A table left by a build that failed on this connection is emptied first.
        if (STATUS status = db.sql.Exec(kStageTable))
            return status;
        if (STATUS status = db.sql.Exec("DELETE FROM temp.coll_build_responses"))
            return status;
        made = true;
    }
    Statement put(db.sql, "INSERT INTO temp.coll_build_responses (parent, ord, ends, vals, summary) "
                          "VALUES (?1, ?2, ?3, ?4, ?5)");
    std::string ord = OrderKeyOf(response), ends = EncodeKeyEnds(response.keyEnds),
                vals = EncodeValues(response.values);
    put.Bind(1, response.parent).BindHeldBlob(2, ord.data(), ord.size()).BindHeldBlob(3, ends.data(), ends.size());
    put.BindHeldBlob(4, vals.data(), vals.size()).BindHeldBlob(5, response.summary.data(), response.summary.size());
    if (STATUS status = put.Run())
        return status;
    parents.push_back(response.parent);
    return NOERROR;
}

STATUS ResponseStage::Ready()
{
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    parents.shrink_to_fit();
    // Made once every response is in: one sort of them, not an insert at a random place each.
    return made ? db.sql.Exec(kStageIndex) : NOERROR;
}

STATUS ResponseStage::Drop()
{
    if (!made)
        return NOERROR;
    made = false;
    parents.clear();
    return db.sql.Exec("DROP TABLE IF EXISTS temp.coll_build_responses");
}

STATUS ResponseStage::PlaceBelow(const Row& main, const std::function<STATUS(const Row&)>& place)
{
    return Below(main.id, OrderKeyOf(main), main.keyEnds, 0, place);
}

/* Depth first, the responses of each entry in their own order; a response under a main topic in
 * several categories comes under each of its entries. */
STATUS ResponseStage::Below(NOTEID id, const std::string& ord, const std::vector<uint16_t>& ends, uint16_t depth,
                            const std::function<STATUS(const Row&)>& place)
{
    if (categories + depth >= kMaxLevel || !std::binary_search(parents.begin(), parents.end(), id))
        return NOERROR;
    Statement get(db.sql, ResponsesOfLevel(depth));
    get.Bind(1, id);
    Row own;
    while (get.Step()) {
        own = Row();
        if (!DecodeRow(get, 0, keys, &own))
            return ERR_COLL_BAD_INDEX;
        Row placed = Under(own, ord, ends, (uint16_t)(depth + 1));
        if (STATUS status = place(placed))
            return status;
        if (STATUS status = Below(own.id, OrderKeyOf(placed), ends, (uint16_t)(depth + 1), place))
            return status;
    }
    return get.status();
}

namespace {

/* An update of a threaded index: the entries of changed notes taken out with everything below
 * them, then placed again from the documents. */
class Threader {
public:
    Threader(Database& db, NOTEID view, const Design& design, const std::set<NOTEID>& changed)
        : db(db), view(view), design(design), changed(changed), categories(design.categories()),
          totals(TotalItems(design))
    {
    }

    STATUS Run()
    {
        for (NOTEID id : changed)
            if (STATUS status = TakeOut(id))
                return status;
        if (STATUS status = Compute(std::vector<NOTEID>(changed.begin(), changed.end())))
            return status;
        for (NOTEID id : changed)
            if (STATUS status = Place(id))
                return status;
        if (STATUS status = WriteRows(db, view, added))
            return status;
        std::vector<RowMark> marks;
        marks.reserve(added.size());
        for (const Row& row : added)
            marks.push_back(MarkOf(row, categories, totals));
        return AdjustCounts(db.sql, view, categories, removed, marks, totals);
    }

private:
    /* Every entry of a note leaves, with everything below it: the order keys that begin with
     * the entry's. */
    STATUS TakeOut(NOTEID id)
    {
        std::vector<std::string> entries;
        {
            Statement had(db.sql, "SELECT ord FROM coll_rows INDEXED BY coll_rows_by_note "
                                  "WHERE view_id = ?1 AND note_id = ?2");
            had.Bind(1, view).Bind(2, id);
            while (had.Step())
                entries.emplace_back((const char*)had.Blob(0), had.Size(0));
            if (had.status())
                return had.status();
        }
        for (const std::string& start : entries) {
            std::string end;
            bool bounded = PrefixEnd(start, &end);
            Statement get(db.sql, bounded ? "SELECT ord, parent, ends, summary FROM coll_rows "
                                            "WHERE view_id = ?1 AND ord >= ?2 AND ord < ?3"
                                          : "SELECT ord, parent, ends, summary FROM coll_rows WHERE view_id = ?1 AND ord >= ?2");
            get.Bind(1, view).BindBlob(2, start.data(), start.size());
            if (bounded)
                get.BindBlob(3, end.data(), end.size());
            while (get.Step()) {
                RowMark mark{std::string((const char*)get.Blob(0), get.Size(0)), get.Int(1) != 0, {}, {}};
                std::vector<uint16_t> ends = DecodeKeyEnds(get.Blob(2), get.Size(2));
                mark.cuts.assign(ends.begin(), ends.begin() + (long)std::min(categories, ends.size()));
                if (!totals.empty())  // the figures of the categories it leaves lose its numbers
                    NumbersOf(std::string((const char*)get.Blob(3), get.Size(3)), totals, &mark.numbers);
                removed.push_back(std::move(mark));
            }
            if (get.status())
                return get.status();
            Statement drop(db.sql, bounded ? "DELETE FROM coll_rows WHERE view_id = ?1 AND ord >= ?2 AND ord < ?3"
                                           : "DELETE FROM coll_rows WHERE view_id = ?1 AND ord >= ?2");
            drop.Bind(1, view).BindBlob(2, start.data(), start.size());
            if (bounded)
                drop.BindBlob(3, end.data(), end.size());
            if (STATUS status = drop.Run())
                return status;
        }
        return NOERROR;
    }

    /* The rows of documents, computed once each (a response may come under several entries); a
     * document the view does not show has none. */
    STATUS Compute(const std::vector<NOTEID>& ids)
    {
        std::vector<Row> rows;
        if (STATUS status = ComputeDocuments(db, view, design, ids, &rows))
            return status;
        for (NOTEID id : ids)
            computed[id];
        for (Row& row : rows)
            computed[row.id].push_back(std::move(row));
        return NOERROR;
    }

    /* A changed note the view shows comes back: a main topic by its own keys, a response under
     * every entry of its parent; unless a changed note is above it in its parent chain as the
     * documents now have it, which brings it with its own responses. */
    STATUS Place(NOTEID id)
    {
        const std::vector<Row>& own = computed[id];
        if (own.empty())
            return NOERROR;
        NOTEID up = own.front().parent;
        for (size_t step = 0; up && step <= 2 * kMaxLevel; ++step) {
            if (changed.count(up))
                return NOERROR;
            // The whole header, checked, so that a damaged parent id cannot move a thread.
            Statement get(db.sql, "SELECT " NOTE_ROW_COLUMNS " FROM notes n WHERE n.note_id = ?1");
            get.Bind(1, up);
            NoteRow header;
            bool found = get.Step();
            if (get.status())
                return get.status();
            if (found)
                if (STATUS damaged = CheckNoteRow(get, 0, &header))
                    return damaged;
            up = found ? (NOTEID)header.parent : 0;
        }
        if (own.front().parent == 0) {
            for (const Row& row : own) {
                added.push_back(row);
                if (STATUS status = Below(id, OrderKeyOf(row), row.keyEnds, 0))
                    return status;
            }
            return NOERROR;
        }
        struct Above {
            std::string ord;
            std::vector<uint16_t> ends;
            uint16_t depth;
        };
        std::vector<Above> entries;
        {
            Statement get(db.sql, "SELECT ord, parent, ends FROM coll_rows INDEXED BY coll_rows_by_note "
                                  "WHERE view_id = ?1 AND note_id = ?2");
            get.Bind(1, view).Bind(2, own.front().parent);
            while (get.Step())
                entries.push_back({std::string((const char*)get.Blob(0), get.Size(0)),
                                   DecodeKeyEnds(get.Blob(2), get.Size(2)), (uint16_t)(get.Int(1) >> 32)});
            if (get.status())
                return get.status();
        }
        for (const Above& above : entries)
            if (STATUS status = Respond(own.front(), above.ord, above.ends, above.depth))
                return status;
        return NOERROR;
    }

    /* A response under the entry at ord, with the responses below it. */
    STATUS Respond(const Row& response, const std::string& ord, const std::vector<uint16_t>& ends, uint16_t depth)
    {
        if (categories + depth >= kMaxLevel)
            return NOERROR;
        added.push_back(Under(response, ord, ends, (uint16_t)(depth + 1)));
        return Below(response.id, OrderKeyOf(added.back()), ends, (uint16_t)(depth + 1));
    }

    /* The responses of the entry of id at ord, and theirs, from the documents as they are now. */
    STATUS Below(NOTEID id, const std::string& ord, const std::vector<uint16_t>& ends, uint16_t depth)
    {
        if (categories + depth >= kMaxLevel)
            return NOERROR;
        std::vector<NOTEID> kids, missing;
        {
            // parent_id <> 0 lets the partial index of responses by parent serve. Stubs and other
            // classes are passed over only after their header is checked, so that a damaged class
            // or deleted mark fails the update rather than drop a response unseen.
            Statement get(db.sql, "SELECT " NOTE_ROW_COLUMNS " FROM notes n WHERE n.parent_id = ?1 AND n.parent_id <> 0");
            get.Bind(1, id);
            while (get.Step()) {
                NoteRow header;
                if (STATUS damaged = CheckNoteRow(get, 0, &header))
                    return damaged;
                if (!header.deleted && header.noteClass == NOTE_CLASS_DOCUMENT)
                    kids.push_back((NOTEID)header.id);
            }
            if (get.status())
                return get.status();
        }
        for (NOTEID kid : kids)
            if (!computed.count(kid))
                missing.push_back(kid);
        if (!missing.empty())
            if (STATUS status = Compute(missing))
                return status;
        for (NOTEID kid : kids) {
            // What the map holds stays where it is while more is added (responses further down).
            const std::vector<Row>& own = computed[kid];
            if (!own.empty())
                if (STATUS status = Respond(own.front(), ord, ends, depth))
                    return status;
        }
        return NOERROR;
    }

    Database& db;
    NOTEID view;
    const Design& design;
    const std::set<NOTEID>& changed;
    size_t categories;
    std::vector<int> totals;  // the summary items of the columns with totals
    std::unordered_map<NOTEID, std::vector<Row>> computed;
    std::vector<RowMark> removed;
    std::vector<Row> added;
};

}  // namespace

STATUS UpdateThreads(Database& db, NOTEID view, const Design& design, const std::set<NOTEID>& changed)
{
    return Threader(db, view, design, changed).Run();
}

/* ---- Reading a threaded view page by page ---- */

STATUS Pages::CountMains(size_t segment)
{
    const std::vector<Row>& rows = *segments[segment].loaded;
    std::vector<int32_t>& in = segments[segment].mainsIn;
    in.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if ((row.depth == 0) != (row.parent == 0) || levels + row.depth > kMaxLevel)
            return ERR_COLL_BAD_INDEX;
        if (row.depth == 0)
            in.push_back((int32_t)i);
    }
    int32_t expected =
        (segment + 1 < segments.size() ? segments[segment + 1].mainsBefore : mains) - segments[segment].mainsBefore;
    return (int32_t)in.size() == expected ? NOERROR : ERR_COLL_BAD_INDEX;
}

size_t Pages::SegmentOfMain(int32_t rank) const
{
    auto after = std::upper_bound(segments.begin(), segments.end(), rank,
                                  [](int32_t r, const Segment& segment) { return r < segment.mainsBefore; });
    return (size_t)(after - segments.begin()) - 1;
}

int32_t Pages::PlaceOfMain(int32_t rank)
{
    if (failure || rank < 0 || rank >= mains) {
        if (!failure)
            failure = ERR_COLL_BAD_INDEX;
        return 0;
    }
    size_t s = SegmentOfMain(rank);
    At(segments[s].first);  // reads the segment
    if (failure)
        return 0;
    return segments[s].first + segments[s].mainsIn[(size_t)(rank - segments[s].mainsBefore)];
}

int32_t Pages::MainRank(int32_t place)
{
    At(place);
    if (failure)
        return 0;
    size_t s = SegmentOf(place);
    const std::vector<int32_t>& in = segments[s].mainsIn;
    return segments[s].mainsBefore +
           (int32_t)(std::lower_bound(in.begin(), in.end(), place - segments[s].first) - in.begin());
}

const Pages::Thread* Pages::ThreadOf(int32_t place, int32_t* root)
{
    auto known = threads.upper_bound(place);
    if (known != threads.begin()) {
        --known;
        if (place - known->first < (int32_t)known->second.end.size()) {
            *root = known->first;
            return &known->second;
        }
    }
    // Most main topics have no responses: nothing to keep for them.
    static const Thread kAlone{{-1}, {0}, {1}, {0}, {}};
    if (!failure && At(place).depth == 0 && (place + 1 >= count || At(place + 1).depth == 0)) {
        *root = place;
        return failure ? nullptr : &kAlone;
    }
    // Its main topic is the nearest row at the top before it; its thread runs to the next one.
    int32_t r = place;
    while (r > 0 && !failure && At(r).depth > 0)
        --r;
    if (!failure && At(r).depth > 0)
        failure = ERR_COLL_BAD_INDEX;
    if (failure)
        return nullptr;
    Thread thread;
    std::vector<int32_t> open, children;  // the entries open, by depth; each one's children
    for (int32_t q = r;; ++q) {
        bool in = q < count && (q == r || At(q).depth > 0);
        if (failure)
            return nullptr;
        size_t depth = in ? At(q).depth : 0;
        while (open.size() > depth) {
            thread.end[(size_t)open.back()] = q - r;
            open.pop_back();
        }
        if (!in)
            break;
        if (depth > open.size()) {
            failure = ERR_COLL_BAD_INDEX;  // a response deeper than the entry above it
            return nullptr;
        }
        thread.parent.push_back(depth ? open.back() : -1);
        thread.ordinal.push_back(depth ? (uint32_t)++children[(size_t)open.back()] : 0);
        thread.end.push_back(0);
        children.push_back(0);
        open.push_back(q - r);
    }
    thread.first.resize(children.size());
    int32_t at = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        thread.first[i] = at;
        at += children[i];
    }
    thread.kids.assign((size_t)at, 0);
    for (size_t i = 1; i < thread.parent.size(); ++i)
        thread.kids[(size_t)(thread.first[(size_t)thread.parent[i]] + thread.ordinal[i] - 1)] = (int32_t)i;
    *root = r;
    return &threads.emplace(r, std::move(thread)).first->second;
}

Node Pages::DocumentEntry(int32_t n, int32_t place, const Category* cat)
{
    Node node;
    node.end = n + 1;
    node.row = place;
    uint16_t depth = At(place).depth;
    int32_t root = 0;
    const Thread* thread = failure ? nullptr : ThreadOf(place, &root);
    if (!thread)
        return node;  // failure says why
    size_t at = (size_t)(place - root);
    // A thread's entries follow one another, all under the main topic's category.
    node.end = n + (thread->end[at] - (int32_t)at);
    int32_t first = thread->first[at];
    node.childCount = (uint32_t)((at + 1 < thread->first.size() ? thread->first[at + 1] : (int32_t)thread->kids.size()) - first);
    node.level = (uint16_t)(levels + depth);
    node.indent = depth;
    if (depth == 0) {
        node.parent = cat ? cat->entry : -1;
        node.ordinal = (uint32_t)(MainRank(place) - (cat ? cat->mainsBefore : 0) + 1);
    } else {
        node.parent = n - ((int32_t)at - thread->parent[at]);
        node.ordinal = (uint32_t)thread->ordinal[at];
    }
    return node;
}

const Row& Pages::FirstMain(size_t segment)
{
    if (!threaded)
        return First(segment);
    if (failure || segment >= segments.size() || segments[segment].mainsBefore >= mains)
        return At(-1);
    int32_t rank = segments[segment].mainsBefore;
    if (segments[SegmentOfMain(rank)].loaded)
        return At(PlaceOfMain(rank));
    // Parent 0: the first main topic from the segment's start on (a thread may lead it).
    return Head(segment, "SELECT ord, parent, ends, vals, summary FROM coll_rows "
                         "WHERE view_id = ?1 AND ord >= ?2 AND parent = 0 ORDER BY ord LIMIT 1");
}

}  // namespace ipellum::collection
