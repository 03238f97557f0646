/*
 * memory.h: what other engine areas may ask of the memory handles beyond the Pc calls (internal to
 * the engine).
 */
#ifndef IPELLUM_MEMORY_H
#define IPELLUM_MEMORY_H

#include "pctypes.h"

namespace ipellum {

/* A block that may pass MEM_MAXSIZE, for results read through their own 32-bit counts (full-text
 * hits) and never through a 16-bit size. It is freed, locked and sized like any other;
 * PcMemRealloc keeps refusing sizes above MEM_MAXSIZE. */
STATUS AllocLargeBlock(DWORD size, MEMHANDLE* rethandle);
/* A block holding a copy of `size` bytes: PcMemAlloc and a copy in one step (the bytes are not
 * zero-filled first, and the table is locked once). */
STATUS AllocCopy(const void* bytes, DWORD size, MEMHANDLE* rethandle);

}  // namespace ipellum

#endif
