/*
 * pcnet.h: network paths, servers and hierarchical names.
 *
 * A network path joins an optional port, a server and a file: "PORT!!SERVER!!FILE" (port and
 * server each optional). An empty server means the local machine.
 */
#ifndef PLATFORM_PCNET_H
#define PLATFORM_PCNET_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* Builds into a MAXPATH buffer. */
PCAPI STATUS PcNetPathBuild(const char* port, const char* server, const char* file, char* retpath);
/* Splits a network path; retport (MAXPORTNAME bytes) may be null; retserver and retfile MAXPATH. */
PCAPI STATUS PcNetPathParse(const char* path, char* retport, char* retserver, char* retfile);

/* The known servers as a text list without prefix in a memory block the caller frees. */
PCAPI STATUS PcServerList(const char* port, MEMHANDLE* retlist);
/* 0 when the server can be reached. */
PCAPI STATUS PcServerCheck(const char* server, DWORD reserved1, DWORD reserved2);
/* Runs a console command on a server; the reply is zero-terminated platform text in a memory block
 * the caller frees (the handle may be 0 for an empty reply). */
PCAPI STATUS PcServerCommand(const char* server, const char* command, MEMHANDLE* retreply);

/* Canonical ("CN=User/O=Org") and abbreviated ("User/Org") forms of a hierarchical name. On
 * failure the result is an empty text. */
PCAPI STATUS PcNameCanonicalize(const char* templatename, DWORD flags, const char* name, char* retname,
                                WORD size, WORD* retlength);
PCAPI STATUS PcNameAbbreviate(const char* templatename, DWORD flags, const char* name, char* retname,
                              WORD size, WORD* retlength);

PC_EXTERN_C_END

#endif
