/*
 * collection.h: the collection engine as the other areas reach it: full-text hits made a
 * collection's entries, its documents for a search, and the snapshots let go of before a file
 * is rewritten.
 */
#ifndef IPELLUM_COLLECTION_COLLECTION_H
#define IPELLUM_COLLECTION_COLLECTION_H

#include <filesystem>
#include <vector>

#include "database.h"
#include "pccoll.h"

namespace ipellum::collection {

/* The collections of this process that read a file page by page read their rows whole and let go
 * of their snapshots, which would keep a checkpoint from emptying the file's log (compacting).
 * Called under the file's lock. */
void LetGoOfSnapshots(const std::filesystem::path& file);

/* Full-text hits become the collection's entries (fulltext.cpp). */
/* Only the hits the view shows are kept; ids and scores are cut to them. */
PC_NODISCARD STATUS SetHits(HCOLLECTION collection, std::vector<NOTEID>& ids, std::vector<WORD>& scores);
/* The document ids of a collection, for restricting a search to them; false for no collection. */
PC_NODISCARD bool CollectionDocuments(HCOLLECTION collection, std::vector<NOTEID>* ids);

}  // namespace ipellum::collection

#endif
