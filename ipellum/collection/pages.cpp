/*
 * pages.cpp: the rows of a paged view read from one snapshot of the file: the counts and segment
 * starts when the snapshot is taken, a segment's rows when navigation first reaches them. The
 * snapshot is a read transaction of a connection of the collection's own, so what the collection
 * shows stays as it was opened or last updated while others write the index.
 */
#include <algorithm>
#include <atomic>

#include "collection.h"

namespace ipellum::collection {

namespace {

constexpr int kMostSnapshots = 64;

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

STATUS Pages::Begin(const std::string& path, NOTEID viewId, size_t keyCount)
{
    End();
    failure = NOERROR;
    view = viewId;
    keys = keyCount;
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
    Statement get(sql, "SELECT start, rows FROM coll_segments WHERE view_id = ?1 AND rows > 0 ORDER BY start");
    get.Bind(1, view);
    long long total = 0;
    while (get.Step()) {
        if (total > 0x3FFFFFFF)
            return ERR_COLL_BAD_INDEX;
        starts.emplace_back((const char*)get.Blob(0), get.Size(0));
        firsts.push_back((int32_t)total);
        total += get.Int(1);
    }
    if (get.status())
        return get.status();
    if (counted && total != rows)
        return ERR_COLL_BAD_INDEX;
    count = (int32_t)total;
    loaded.assign(starts.size(), nullptr);
    heads.clear();
    heads.resize(starts.size());
    return NOERROR;
}

void Pages::End()
{
    if (reading)
        sql.Run("ROLLBACK");
    reading = false;
    counted = false;
    count = 0;
    responses = 0;
    starts.clear();
    firsts.clear();
    loaded.clear();
    heads.clear();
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
    return NOERROR;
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
    if (!loaded[segment])
        if (STATUS status = Load(segment)) {
            failure = status;
            return kEmpty;
        }
    return (*loaded[segment])[(size_t)(place - firsts[segment])];
}

const Row& Pages::First(size_t segment)
{
    if (failure || segment >= starts.size() || loaded[segment])
        return At(segment < firsts.size() ? firsts[segment] : -1);
    if (!heads[segment]) {
        Statement get(sql, "SELECT ord, parent, ends, vals, summary FROM coll_rows "
                           "WHERE view_id = ?1 AND ord >= ?2 ORDER BY ord LIMIT 1");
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
