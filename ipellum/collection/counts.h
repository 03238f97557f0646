/*
 * counts.h: the counts an index keeps beside its rows: rows and responses per view, segments
 * along the collection order, and the rows under each category (counts.cpp).
 */
#ifndef IPELLUM_COLLECTION_COUNTS_H
#define IPELLUM_COLLECTION_COUNTS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database.h"
#include "rows.h"

namespace ipellum::collection {

/* The index keeps, in the transactions that change its rows, the number of rows and of response
 * rows of each view, and its rows cut into segments of a few hundred along the collection order
 * (coll_segments: where each starts, how many rows it holds). A reader finds the row at any place
 * from the segments alone and reads only that segment. A categorized view also keeps, for every
 * category value at every level, the rows under it (coll_categories: the order key's bytes up to
 * the end of that category, its level, its rows), from which a reader places every entry. */
struct RowMark {
    std::string ord;   // the row's order key
    bool response = false;
    std::vector<uint16_t> cuts;  // where each category's bytes end in ord (categorized views)
    Numbers numbers;   // its numbers in the columns with totals (see NumbersOf)
};
/* The marks of rows, with the cuts of a design's first categories keys and the numbers of its
 * summary items with totals (TotalItems). */
RowMark MarkOf(const Row& row, size_t categories, const std::vector<int>& totals);
/* The counts of a view whose rows are all written anew, taken row by row in collection order, so
 * that a build holds no more of them than a segment's keys and the open categories: Begin drops
 * the counts kept, Add takes each row, Finish writes what is left and the whole view's counts. */
class CountsWriter {
public:
    CountsWriter(Connection& sql, NOTEID view, size_t categories, const std::vector<int>& totals);
    ~CountsWriter();
    CountsWriter(const CountsWriter&) = delete;
    CountsWriter& operator=(const CountsWriter&) = delete;
    PC_NODISCARD STATUS Begin();
    PC_NODISCARD STATUS Add(const RowMark& row);
    PC_NODISCARD STATUS Finish();

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};
/* The counts made again from the stored rows (files whose index has none yet). */
PC_NODISCARD STATUS RecountRows(Connection& sql, NOTEID view, size_t categories, const std::vector<int>& totals);
/* Counts after rows were taken out and put in (their order keys). */
PC_NODISCARD STATUS AdjustCounts(Connection& sql, NOTEID view, size_t categories, const std::vector<RowMark>& removed,
                    const std::vector<RowMark>& added, const std::vector<int>& totals);
/* Whether the category counts of a categorized view agree with its row count (files whose
 * index has rows but no category counts yet do not). */
PC_NODISCARD STATUS CategoriesAgree(Connection& sql, NOTEID view, size_t categories, long long rows, bool* agree);
/* The view's row and response counts; *present false when the file keeps none. */
PC_NODISCARD STATUS ReadCounts(Connection& sql, NOTEID view, bool* present, long long* rows, long long* responses);
/* Whether every segment of a view keeps its key sum (those of an index kept before the sums do
 * not). */
PC_NODISCARD STATUS SegmentsSummed(Connection& sql, NOTEID view, bool* summed);

}  // namespace ipellum::collection

#endif
