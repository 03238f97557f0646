/*
 * pcnet.h: network paths, servers and hierarchical names.
 *
 * A network path joins an optional port, a server and a file: "PORT!!SERVER!!FILE" (port and
 * server each optional; a port needs a server). An empty server means the local machine; an empty
 * file on a server names that server's data directory. Port and server hold no "!", the file no "!!".
 *
 * A server is known through the settings file: the setting "Server.NAME" (NAME in any form of the
 * server's hierarchical name) gives the server's data directory, relative to the local data
 * directory unless absolute.
 */
#ifndef PLATFORM_PCNET_H
#define PLATFORM_PCNET_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* Builds into a MAXPATH buffer; a path that does not fit is refused and the buffer left empty. */
PC_NODISCARD PCAPI STATUS PcNetPathBuild(const char* port, const char* server, const char* file, char* retpath);
/* Splits a network path; retport (MAXPORTNAME bytes) may be null; retserver and retfile MAXPATH.
 * On failure every output is empty. */
PC_NODISCARD PCAPI STATUS PcNetPathParse(const char* path, char* retport, char* retserver, char* retfile);

/* The known servers as a text list without prefix in a memory block the caller frees. */
PC_NODISCARD PCAPI STATUS PcServerList(const char* port, MEMHANDLE* retlist);
/* 0 when the server can be reached. */
PC_NODISCARD PCAPI STATUS PcServerCheck(const char* server, DWORD reserved1, DWORD reserved2);
/* Runs a console command on a server; the reply is zero-terminated platform text in a memory block
 * the caller frees (the handle may be 0 for an empty reply). */
PC_NODISCARD PCAPI STATUS PcServerCommand(const char* server, const char* command, MEMHANDLE* retreply);

/* Canonical ("CN=User/OU=Unit/O=Org") and abbreviated ("User/Unit/Org") forms of a hierarchical
 * name: the first part is the common name, the last the organisation, the parts between units. A
 * flat name (one part) stays as it is. `size` bounds the result with its terminator; retlength may
 * be null. No name templates: templatename must be null or empty; flags are reserved (0). On failure
 * the result is an empty text. */
PC_NODISCARD PCAPI STATUS PcNameCanonicalize(const char* templatename, DWORD flags, const char* name, char* retname,
                                WORD size, WORD* retlength);
PC_NODISCARD PCAPI STATUS PcNameAbbreviate(const char* templatename, DWORD flags, const char* name, char* retname,
                              WORD size, WORD* retlength);

/* Error numbers of network paths, servers and names. */
#define ERR_SERVER_NOT_RESPONDING 2561 /* server not responding (also: unknown server) */
#define ERR_SERVER_NAME 2562           /* invalid server name */
#define ERR_NET_BAD_ARGUMENT 2563      /* missing or invalid argument */
#define ERR_NET_PORT_TOO_LONG 2564     /* the port name is longer than 31 bytes */
#define ERR_NET_PATH_TOO_LONG 2565     /* the network path or one of its parts is too long */
#define ERR_NET_PATH_INVALID 2566      /* invalid network path */
#define ERR_NAME_INVALID 2567          /* invalid hierarchical name */
#define ERR_NAME_TOO_LONG 2568         /* the name does not fit into the buffer */
#define ERR_SERVER_COMMAND 2569        /* missing console command */
#define ERR_SERVER_LIST_TOO_LONG 2570  /* the server list does not fit into a memory block */
#define ERR_PORT_DISABLED 2597         /* the port is not enabled (given by the class library) */

/* Ports. The setting "Ports" names the enabled ports (comma list, blanks trimmed; a last entry
 * "*NEXTPORTSLINE*" continues the list in "Ports1", "Ports2" ...), and each port has a setting of
 * its own name (driver and options, read as text). There is no network: a port is listed and named
 * in paths, and servers are data directories whatever port a path names. */
/* The enabled ports: a block of NUL-terminated names (*rethandle 0 when there is none). */
PC_NODISCARD PCAPI STATUS PcPortList(WORD* retcount, MEMHANDLE* rethandle);
/* The port's own setting, NUL-terminated and cut to size - 1 bytes; ERR_PORT_DISABLED for a port
 * that is not enabled. */
PC_NODISCARD PCAPI STATUS PcPortSettings(const char* port, char* retvalue, WORD size);

PC_EXTERN_C_END

#endif
