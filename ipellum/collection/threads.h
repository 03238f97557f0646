/*
 * threads.h: views that show responses under their documents and keep them in that order in
 * their index: laying out the threads and bringing them up to date (threads.cpp).
 */
#ifndef IPELLUM_COLLECTION_THREADS_H
#define IPELLUM_COLLECTION_THREADS_H

#include <set>
#include <vector>

#include "database.h"
#include "rows.h"
#include "viewdesign.h"

namespace ipellum::collection {

/* True when the design shows responses under their documents and its index keeps them in the
 * order they show in: each response once under every entry of its parent, its order key led by
 * the parent entry's, so the rows of a main topic's thread follow it in the table. Views with
 * totals keep their responses by their own keys and are arranged in memory. */
bool ThreadedDesign(const Design& design);

/* The rows of a threaded index in the order they show in, from the documents' rows in sort order:
 * a response whose parent the view does not show is left out, as is one below the deepest level. */
std::vector<Row> LayOutThreads(const Design& design, std::vector<Row> rows);

/* Brings a threaded index up to date with the changed notes (live or not): their entries and
 * those below them leave, and each comes back under every entry of its parent the view shows,
 * with the responses below it from the documents. Counts are adjusted in the same transaction. */
STATUS UpdateThreads(Database& db, NOTEID view, const Design& design, const std::set<NOTEID>& changed);

}  // namespace ipellum::collection

#endif
