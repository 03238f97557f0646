/*
 * qdacl.h: the access control list of a database, as a program reads it. A program declares a QDACL
 * of its own and hands it to QDDatabase::GetACL; the database reads its list into the object and
 * keeps it bound until the database closes.
 */
#ifndef QDACL_H
#define QDACL_H

#include "qdcommon.h"
#include "qdstring.h"

class QDDatabaseBody;

/* The access level of an entry: 0 (no access) to 6 (manager). */
typedef BYTE QDACLLEVEL;

class QDAPI QDACL : public QDPellumClass {
public:
    QDACL();
    /* Closes the object, which ends its binding. */
    ~QDACL() override;
    /* A database binds the object by its address: copies would share one binding. */
    QDACL(const QDACL&) = delete;
    QDACL& operator=(const QDACL&) = delete;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACL; }

    /* Reads the open database's list into the object (null: 0xC0000017); a list held before is
     * let go once the new one is read. */
    QDRESULT Assign(QDDatabaseBody* db);
    /* Ends the binding to the database that holds the object (it may then hand its list out
     * again), frees the list and forgets the database; returns 0. */
    QDRESULT Close() override;

    /* The entries in list order. Each throws its failure: 0xC0000037 when the object holds no list,
     * 0xC000001B for an index past the last entry. */
    WORD GetEntryCount() const;
    QDString GetEntryName(WORD index) const;
    QDACLLEVEL GetEntryLevel(WORD index) const;

private:
    friend class QDDatabaseBody;
    void ThrowIfNotOpen() const;
    /* Entry `index` of the list; every failure thrown. */
    void ReadEntry(WORD index, char* name, WORD size, WORD* level) const;

    MEMHANDLE ACLHandle;        /* the list read by Assign; 0 = not open */
    QDDatabaseBody* Database;   /* the database it was read from; not owned */
    DBHANDLE DbHandle;          /* that database's handle */
    QDDatabaseBody* BoundTo;    /* the database whose access list field names this object */
};

#endif
