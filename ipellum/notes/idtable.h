/*
 * idtable.h: what the other storage units ask of ID tables (internal to the engine).
 */
#ifndef IPELLUM_IDTABLE_H
#define IPELLUM_IDTABLE_H

#include <vector>

#include "pctypes.h"

namespace ipellum {

/* A new table holding these ids. */
STATUS NewIdTable(const std::vector<NOTEID>& ids, IDTABLEHANDLE* rettable);
/* The ids of a table in ascending order; false for an unknown table. */
bool IdTableIds(IDTABLEHANDLE table, std::vector<NOTEID>& ids);

}  // namespace ipellum

#endif
