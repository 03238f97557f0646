/*
 * addrbook.h: the address books as the engine reads them: the databases the setting "names" lists,
 * of the local data directory or of a server's. Kept with storage because a book is known to be one
 * only when it opens as a database.
 */
#ifndef IPELLUM_ADDRBOOK_H
#define IPELLUM_ADDRBOOK_H

#include <string>
#include <vector>

#include "pctypes.h"

namespace ipellum {

/* The paths of the address books of a server (empty: the local ones), in the order
 * PcAddressBookList gives them; its failure, paths empty. */
PC_NODISCARD STATUS AddressBookPaths(const std::string& server, std::vector<std::string>& paths);

}  // namespace ipellum

#endif
