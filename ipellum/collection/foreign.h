/*
 * foreign.h: views over the documents of another database: the key their index is kept under
 * and where their design is read from (foreign.cpp).
 */
#ifndef IPELLUM_COLLECTION_FOREIGN_H
#define IPELLUM_COLLECTION_FOREIGN_H


#include "database.h"

namespace ipellum::collection {

/* The key in the file of the documents (entries) under which the index of a view of another
 * database (views) is kept: the same for the same design each time, never a note id of the file. */
PC_NODISCARD STATUS ForeignKey(Database& entries, Database& views, NOTEID view, NOTEID* key);
/* While one lives, the design of key is read from the view of the database views (on this
 * thread; a null handle changes nothing). */
class DesignFrom {
public:
    DesignFrom(DBHANDLE views, NOTEID view, NOTEID key);
    ~DesignFrom();
    DesignFrom(const DesignFrom&) = delete;
    DesignFrom& operator=(const DesignFrom&) = delete;

private:
    const void* saved = nullptr;
    const void* own = nullptr;
};
/* Whether the design of key is read from another database, and from which view there (*views is
 * null when that database is no longer open). */
PC_NODISCARD bool DesignSource(NOTEID key, Database** views, NOTEID* view);

}  // namespace ipellum::collection

#endif
