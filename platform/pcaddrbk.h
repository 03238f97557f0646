/*
 * pcaddrbk.h: the address books known locally or to a server: the setting "names" (a comma list of
 * database files, "names.vdx" when unset) resolved in the data directory of the one asked. It
 * opens no book for the caller; its rule: a book that is there but cannot be read fails the list,
 * never drops out of it.
 */
#ifndef PLATFORM_PCADDRBK_H
#define PLATFORM_PCADDRBK_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* The address books that exist, in the setting's order: *retcount pairs of NUL-terminated texts in
 * a new memory block (the caller frees it), each the book's path (a network path when a server is
 * named, as PcDbOpen takes it) and its title. With none, count and length 0 and no block. server
 * null or empty: the local data directory. flags is 1. */
PC_NODISCARD PCAPI STATUS PcAddressBookList(const char* server, WORD flags, WORD* retcount, WORD* retlength,
                               MEMHANDLE* rethandle);

PC_EXTERN_C_END

#endif
