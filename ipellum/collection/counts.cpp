/*
 * counts.cpp: the counts an index keeps beside its rows, so that opening a view reads a few
 * hundredths of it instead of every row: the number of rows and response rows of each view, and
 * its rows cut into segments along the collection order, each with where it starts and how many
 * rows it holds. Kept in the transactions that change the rows.
 */
#include <map>
#include <set>

#include "collection.h"

namespace ipellum::collection {

namespace {

// Segments are cut at this many rows; one grows to twice that before it is cut again, and one
// that falls below a quarter joins the segment before it when both fit in one.
constexpr long long kSegment = 256;

STATUS PutCounts(Connection& sql, NOTEID view, long long rows, long long responses)
{
    Statement put(sql, "INSERT OR REPLACE INTO coll_counts (view_id, rows, responses) VALUES (?1, ?2, ?3)");
    return put.Bind(1, view).Bind(2, rows).Bind(3, responses).Run();
}

STATUS PutSegment(Connection& sql, NOTEID view, const std::string& start, long long rows)
{
    Statement put(sql, "INSERT OR REPLACE INTO coll_segments (view_id, start, rows) VALUES (?1, ?2, ?3)");
    return put.Bind(1, view).BindBlob(2, start.data(), start.size()).Bind(3, rows).Run();
}

STATUS DropSegments(Connection& sql, NOTEID view)
{
    Statement drop(sql, "DELETE FROM coll_segments WHERE view_id = ?1");
    return drop.Bind(1, view).Run();
}

/* Cuts rows given in order into segments; the first always starts at the empty key, so every
 * order key falls into one. */
class Cutter {
public:
    Cutter(Connection& sql, NOTEID view) : sql(sql), view(view) {}
    STATUS Add(const std::string& ord)
    {
        if (rows == kSegment) {
            if (STATUS status = PutSegment(sql, view, start, rows))
                return status;
            start = ord;
            rows = 0;
        }
        ++rows;
        return NOERROR;
    }
    STATUS Finish() { return PutSegment(sql, view, start, rows); }

private:
    Connection& sql;
    NOTEID view;
    std::string start;
    long long rows = 0;
};

}  // namespace

STATUS WriteCounts(Connection& sql, NOTEID view, const std::vector<RowMark>& rows)
{
    if (STATUS status = DropSegments(sql, view))
        return status;
    Cutter cutter(sql, view);
    long long responses = 0;
    for (const RowMark& row : rows) {
        if (STATUS status = cutter.Add(row.ord))
            return status;
        responses += row.response;
    }
    if (STATUS status = cutter.Finish())
        return status;
    return PutCounts(sql, view, (long long)rows.size(), responses);
}

STATUS RecountRows(Connection& sql, NOTEID view)
{
    if (STATUS status = DropSegments(sql, view))
        return status;
    Cutter cutter(sql, view);
    long long rows = 0, responses = 0;
    Statement get(sql, "SELECT ord, parent FROM coll_rows WHERE view_id = ?1 ORDER BY ord");
    get.Bind(1, view);
    while (get.Step()) {
        if (STATUS status = cutter.Add(std::string((const char*)get.Blob(0), get.Size(0))))
            return status;
        ++rows;
        responses += get.Int(1) != 0;
    }
    if (get.status())
        return get.status();
    if (STATUS status = cutter.Finish())
        return status;
    return PutCounts(sql, view, rows, responses);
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

STATUS AdjustCounts(Connection& sql, NOTEID view, const std::vector<RowMark>& removed,
                    const std::vector<RowMark>& added)
{
    if (removed.empty() && added.empty())
        return NOERROR;
    bool present;
    long long rows, responses;
    if (STATUS status = ReadCounts(sql, view, &present, &rows, &responses))
        return status;
    if (!present)
        return RecountRows(sql, view);  // the rows are written already: count them as they are
    std::map<std::string, long long> segments;
    {
        Statement get(sql, "SELECT start, rows FROM coll_segments WHERE view_id = ?1");
        get.Bind(1, view);
        while (get.Step())
            segments[std::string((const char*)get.Blob(0), get.Size(0))] = get.Int(1);
        if (get.status())
            return get.status();
    }
    if (segments.empty() || segments.begin()->first != std::string())
        return RecountRows(sql, view);  // not as the counts keep them: made again
    std::set<std::string> touched, gone;
    auto place = [&](const RowMark& row, long long change) {
        auto in = std::prev(segments.upper_bound(row.ord));
        in->second += change;
        touched.insert(in->first);
        rows += change;
        responses += row.response ? change : 0;
    };
    for (const RowMark& row : removed)
        place(row, -1);
    for (const RowMark& row : added)
        place(row, 1);
    // A segment grown past twice the size is cut again from its stored rows.
    for (const std::string& start : std::set<std::string>(touched)) {
        auto at = segments.find(start);
        if (at == segments.end() || at->second <= 2 * kSegment)
            continue;
        auto next = std::next(at);
        bool last = next == segments.end();
        Statement get(sql, last ? "SELECT ord FROM coll_rows WHERE view_id = ?1 AND ord >= ?2 ORDER BY ord"
                                : "SELECT ord FROM coll_rows WHERE view_id = ?1 AND ord >= ?2 AND ord < ?3 ORDER BY ord");
        get.Bind(1, view).BindBlob(2, start.data(), start.size());
        if (!last)
            get.BindBlob(3, next->first.data(), next->first.size());
        std::string cut = start;
        long long in = 0;
        std::vector<std::pair<std::string, long long>> cuts;
        while (get.Step()) {
            if (in == kSegment) {
                cuts.emplace_back(cut, in);
                cut.assign((const char*)get.Blob(0), get.Size(0));
                in = 0;
            }
            ++in;
        }
        if (get.status())
            return get.status();
        cuts.emplace_back(cut, in);
        for (const auto& [cutStart, count] : cuts) {
            segments[cutStart] = count;
            touched.insert(cutStart);
            gone.erase(cutStart);
        }
    }
    // Empty and small segments join the one before them (the first one stays).
    for (const std::string& start : std::set<std::string>(touched)) {
        auto at = segments.find(start);
        if (at == segments.end() || at == segments.begin() || at->second >= kSegment / 4)
            continue;
        auto before = std::prev(at);
        if (before->second + at->second > 2 * kSegment)
            continue;
        before->second += at->second;
        touched.insert(before->first);
        touched.erase(start);
        gone.insert(start);
        segments.erase(at);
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
    return PutCounts(sql, view, rows, responses);
}

}  // namespace ipellum::collection
