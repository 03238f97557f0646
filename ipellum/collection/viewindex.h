/*
 * viewindex.h: the index of a view kept in the file: brought up to date from the changed notes,
 * its rows computed, written, read back and decoded, and their order keys (index.cpp).
 */
#ifndef IPELLUM_COLLECTION_VIEWINDEX_H
#define IPELLUM_COLLECTION_VIEWINDEX_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "database.h"
#include "rows.h"
#include "tree.h"
#include "viewdesign.h"

namespace ipellum::collection {

/* The tree of a view, brought up to date from the notes changed since the index was last
 * updated (built when there is none, or when the design changed). For a view whose entries are
 * its rows one after another, with categories before their runs and a total entry at the end
 * for totals (no responses under documents) *paged is set
 * and the tree holds only the design: the caller reads the rows from the file as it needs them,
 * through Pages. */
PC_NODISCARD STATUS UpdateIndex(Database& db, NOTEID view, WORD flags, std::shared_ptr<const Tree>* tree);

/* Marks the stored index of a view as one to build again at its next open (damage was found). */
PC_NODISCARD STATUS ForgetIndex(Database& db, NOTEID view);

/* The rows of the given documents that the view shows (selected, or members of a folder), each
 * document's in sort order; ids not live are passed over. */
PC_NODISCARD STATUS ComputeDocuments(Database& db, NOTEID view, const Design& design, const std::vector<NOTEID>& ids,
                        std::vector<Row>* rows);

/* Writes rows of a view, each at its order key. */
PC_NODISCARD STATUS WriteRows(Database& db, NOTEID view, const std::vector<Row>& rows);

/* A tree made from rows read in collection order. */
std::shared_ptr<const Tree> TreeOfRows(std::shared_ptr<const Design> design, std::vector<Row> rows);

/* Every stored row of a view, in collection order (one statement: one consistent read). */
PC_NODISCARD STATUS ReadRows(Database& db, NOTEID view, size_t keys, std::vector<Row>* rows);

/* Decodes a stored row from the columns ord, parent, ends, vals, summary starting at first; false
 * when it does not have the shape the design's keys give rows. */
PC_NODISCARD bool DecodeRow(const Statement& get, int first, size_t keys, Row* row);

/* The order key of a stored row. */
std::string OrderKeyOf(const Row& row);
/* The collation bytes of one sort value as an order key holds them, put at the end of out. */
void AppendSortKeyBytes(std::string& out, const KeyValue& value, const SortKey& key);

}  // namespace ipellum::collection

#endif
