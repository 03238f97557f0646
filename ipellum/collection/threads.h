/*
 * threads.h: views that show responses under their documents and keep them in that order in
 * their index: laying out the threads of a build and bringing them up to date (threads.cpp).
 */
#ifndef IPELLUM_COLLECTION_THREADS_H
#define IPELLUM_COLLECTION_THREADS_H

#include <functional>
#include <set>
#include <string>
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

/* The responses of a threaded build, staged in a temporary table of the connection (on disk,
 * behind a small cache) while the main topics are sorted, then placed under each main topic as
 * the build writes it: the rows of a threaded index in the order they show in, without holding
 * them. A response whose parent the view does not show is left out, as is one below the deepest
 * level. */
class ResponseStage {
public:
    ResponseStage(Database& db, const Design& design);
    ~ResponseStage();
    ResponseStage(const ResponseStage&) = delete;
    ResponseStage& operator=(const ResponseStage&) = delete;
    /* Takes a response's own row (its keys, depth 0). */
    PC_NODISCARD STATUS Add(const Row& response);
    /* Every response taken: they can be placed. */
    PC_NODISCARD STATUS Ready();
    /* Calls place(row) for each entry below a main topic's entry, depth first, each response's
     * own responses right after it, siblings in their own order: as the index keeps them. */
    PC_NODISCARD STATUS PlaceBelow(const Row& main, const std::function<STATUS(const Row&)>& place);
    /* Drops the staged table (the build's transaction would take it back too). */
    PC_NODISCARD STATUS Drop();

private:
    PC_NODISCARD STATUS Below(NOTEID id, const std::string& ord, const std::vector<uint16_t>& ends, uint16_t depth,
                 const std::function<STATUS(const Row&)>& place);
    Database& db;
    size_t keys, categories;
    bool made = false;
    std::vector<NOTEID> parents;  // the notes that have responses, sorted once Ready
};

/* Brings a threaded index up to date with the changed notes (live or not): their entries and
 * those below them leave, and each comes back under every entry of its parent the view shows,
 * with the responses below it from the documents. Counts are adjusted in the same transaction. */
PC_NODISCARD STATUS UpdateThreads(Database& db, NOTEID view, const Design& design, const std::set<NOTEID>& changed);

}  // namespace ipellum::collection

#endif
