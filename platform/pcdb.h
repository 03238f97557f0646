/*
 * pcdb.h: databases. A database is a file under the data directory (or on a server's data
 * directory); a directory path opens the directory itself, which answers version questions and
 * lists its databases.
 */
#ifndef PLATFORM_PCDB_H
#define PLATFORM_PCDB_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* The platform version of this engine, given by PcDbGetVersion for directories (release 4.5). */
#define PLATFORM_VERSION 450

/* Opens a network path (PcNetPathBuild). The file part is resolved inside the data directory (or
 * the server's) unless it is absolute; a relative path that climbs out ("..") is refused. */
PCAPI STATUS PcDbOpen(const char* path, DBHANDLE* rethandle);
PCAPI STATUS PcDbClose(DBHANDLE handle);
/* The platform version that made the database (or that serves the directory). */
PCAPI STATUS PcDbGetVersion(DBHANDLE handle, WORD* retversion);

/* Error numbers of the database calls. */
#define ERR_DB_NOT_FOUND 259      /* the file or directory does not exist */
#define ERR_DB_OUTSIDE 261        /* the path leads out of the data directory */
#define ERR_DB_BAD_HANDLE 262     /* invalid database handle */
#define ERR_DB_BAD_PATH 263       /* invalid or too long database path */
#define ERR_DB_TOO_MANY_OPEN 264  /* too many databases open */
#define ERR_DB_NOT_DATABASE 265   /* the file is not a database */
#define ERR_DB_NULL_ARGUMENT 266  /* a required argument is missing */

PC_EXTERN_C_END

#endif
