/*
 * search.h: the hook through which the formula engine takes part in PcDbSearch (internal).
 */
#ifndef IPELLUM_SEARCH_H
#define IPELLUM_SEARCH_H

#include "pctypes.h"

namespace ipellum {

/* Whether a compiled formula selects an open note. */
using FormulaSelector = STATUS (*)(MEMHANDLE formula, NOTEHANDLE note, BOOL* selected);
/* The formula engine registers its selector once; until then a search with a formula fails with
 * ERR_SEARCH_NO_FORMULA. */
void SetFormulaSelector(FormulaSelector selector);

}  // namespace ipellum

#endif
