/*
 * tree.h: the entries of a collection arranged from its rows (categories, responses, the
 * total entry), and the summaries of the entries that are not documents (tree.cpp).
 */
#ifndef IPELLUM_COLLECTION_TREE_H
#define IPELLUM_COLLECTION_TREE_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rows.h"
#include "viewdesign.h"

namespace ipellum::collection {

struct Node {
    int32_t parent = -1;      // flat index of the parent, -1 at the top
    int32_t end = 0;          // one past the last descendant
    int32_t row = -1;         // the row of a document; for a category, the row that opened it
    int32_t kids = 0;         // where the children's flat indexes start in Tree::kids
    uint32_t childCount = 0;
    uint32_t ordinal = 0;     // 1-based place among its siblings
    uint16_t level = 0;
    uint16_t indent = 0;      // response depth
    uint16_t category = 0;    // for a category: its sort key + 1; kTotal for the total; 0 for a document
    NOTEID id = 0;
    static constexpr uint16_t kTotal = 0xFFFF;
    bool isDoc() const { return category == 0; }
};

/* The entries of a collection, in collection order (depth first). Immutable once built, so that
 * every collection keeps the state it was opened or updated with. */
struct Tree {
    std::shared_ptr<const Design> design;
    std::vector<RowRef> rows;       // every row, in sort order
    std::vector<RowChunk> chunks;   // where the rows live (with rows no longer in this tree)
    size_t unused = 0;              // rows in the chunks that this tree no longer has
    std::vector<Node> nodes;
    std::vector<int32_t> top;       // the top-level entries
    std::vector<int32_t> kids;      // children of each node, see Node::kids
    std::vector<int32_t> mains;     // main-topic document entries, in collection order
    std::vector<int> totalColumns;  // the columns with totals, and per entry their sums and counts
    std::vector<double> sums;
    std::vector<uint32_t> counts;
    size_t Children(int32_t node) const { return node < 0 ? top.size() : nodes[node].childCount; }
    int32_t Child(int32_t node, size_t i) const { return node < 0 ? top[i] : kids[nodes[node].kids + i]; }
};
std::shared_ptr<const Tree> BuildTree(std::shared_ptr<const Design> design, std::vector<RowRef> rows,
                                      std::vector<RowChunk> chunks, size_t unused);

/* Summary of a category entry or the total (row null) read page by page: as KeySummary, with
 * shown[t] in the t-th item of items. */
std::string FigureSummary(const Design& design, const Row* row, uint16_t category, const std::vector<int>& items,
                          const std::vector<double>& shown);

/* Summary of a category entry of a view without totals: the items of every document entry, only
 * its own column filled from the category's first row. */
std::string KeySummary(const Design& design, const Row& row, uint16_t category);

/* An item table: the lengths of every item, then each item's name and value. Items that would
 * take it past what one read buffer holds are left out. */
std::string SummaryTable(const std::vector<std::pair<std::string, std::string>>& items);

/* Summary of a category entry: the items of every document entry, only its own column filled. */
std::string CategorySummary(const Tree& tree, const Node& node);

}  // namespace ipellum::collection

#endif
