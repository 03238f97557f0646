/*
 * notedelete.h: deleting stored notes: whether a user may delete one, and the deletion stub that
 * replication brings across from another replica.
 */
#ifndef IPELLUM_NOTEDELETE_H
#define IPELLUM_NOTEDELETE_H

#include "database.h"
#include "pcnote.h"

namespace ipellum {

/* Whether the handle's user may delete the stored note of that id and stored class: a document it
 * may read (ERR_NOTE_NOT_FOUND otherwise) as an editor or an author its author items name, unless
 * the entry forbids deleting (ERR_ACL_CANNOT_DELETE); design as its change. NOERROR when the list
 * is not enforced. */
PC_NODISCARD STATUS MayDeleteStored(Database& db, NOTEID id, WORD storedclass);
/* Makes the note of that universal id a deletion stub in db, at the given version (creating the
 * stub when db has no such note), as replication brings a deletion across: a live note there is
 * deleted only where MayDeleteStored allows. */
PC_NODISCARD STATUS ApplyDeletion(Database& db, const ORIGINATORID& oid, WORD noteclass, long long modified);

}  // namespace ipellum

#endif
