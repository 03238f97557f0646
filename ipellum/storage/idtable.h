/*
 * idtable.h: what the other storage units ask of ID tables (internal to the engine). The table's
 * layout stays idtable.cpp's; its rule: other units change a table only through these calls.
 */
#ifndef IPELLUM_IDTABLE_H
#define IPELLUM_IDTABLE_H

#include <vector>

#include "pctypes.h"

namespace ipellum {

/* A new table holding these ids. */
PC_NODISCARD STATUS NewIdTable(const std::vector<NOTEID>& ids, IDTABLEHANDLE* rettable);
/* The ids of a table in ascending order; false for an unknown table. */
PC_NODISCARD bool IdTableIds(IDTABLEHANDLE table, std::vector<NOTEID>& ids);

}  // namespace ipellum

#endif
