/*
 * pcdb.h: databases. A database is a file under the data directory (or on a server's data
 * directory); a directory path opens the directory itself, which answers version questions and
 * lists its databases.
 */
#ifndef PLATFORM_PCDB_H
#define PLATFORM_PCDB_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

PCAPI STATUS PcDbOpen(const char* path, DBHANDLE* rethandle);
PCAPI STATUS PcDbClose(DBHANDLE handle);
/* The platform version that made the database (or that serves the directory). */
PCAPI STATUS PcDbGetVersion(DBHANDLE handle, WORD* retversion);

PC_EXTERN_C_END

#endif
