/*
 * folders.h: folder membership as the index reads it, and the folders that hold a document
 * (folders.cpp).
 */
#ifndef IPELLUM_COLLECTION_FOLDERS_H
#define IPELLUM_COLLECTION_FOLDERS_H

#include <vector>

#include "database.h"

namespace ipellum::collection {

/* Whether a folder_docs row `f` read as a member (f.member <> 0) is one the engine could have
 * written: a note id that fits a NOTEID, the member mark 1. Selected with the row (spliced into
 * the engine's SQL), so that a damaged row fails the read with ERR_DB_DAMAGED rather than lose
 * the member or name another note. */
#define FOLDER_MEMBER_SOUND "(typeof(f.note_id) = 'integer' AND f.note_id BETWEEN 1 AND 4294967295 AND f.member IS 1)"

/* The folders of a database that hold a document (folders.cpp), in note-id order: what moving the
 * document to another folder takes it out of. */
PC_NODISCARD STATUS FoldersHolding(DBHANDLE handle, NOTEID document, std::vector<NOTEID>* folders);

}  // namespace ipellum::collection

#endif
