/*
 * qdaclena.cpp: the access control list object: reading a database's list into it, its entries,
 * and its ties to the database that bound it, which either side may end first.
 */
#include "qdacl.h"
#include "qddb.h"
#include "pcacl.h"
#include "pcmem.h"

QDACL::QDACL() : ACLHandle(NULLHANDLE), Database(nullptr), DbHandle(0), BoundTo(nullptr) {}

QDACL::~QDACL()
{
    QDACL::Close();
}

QDRESULT QDACL::Assign(QDDatabaseBody* db)
{
    if (!db)
        return QDReport(QDERR_NULL_POINTER);
    DBHANDLE handle = db->GetDbHandle();
    MEMHANDLE list = NULLHANDLE;
    if (STATUS status = PcAclRead(handle, 0, &list))
        return QDReport(QDPlatformStatus(status));
    if (ACLHandle)
        PcMemFree(ACLHandle);
    ACLHandle = list;
    Database = db;
    DbHandle = handle;
    return 0;
}

QDRESULT QDACL::Close()
{
    /* Closed or destroyed, the object tells its database that it holds no list object any more,
     * so that the database neither reaches a dead object nor refuses the next GetACL. */
    if (QDDatabaseBody* db = BoundTo) {
        BoundTo = nullptr;
        db->ForgetACL(this);
    }
    if (ACLHandle)
        PcMemFree(ACLHandle);
    ACLHandle = NULLHANDLE;
    Database = nullptr;
    DbHandle = 0;
    return 0;
}

void QDACL::ThrowIfNotOpen() const
{
    if (!ACLHandle)
        QDThrow(QDERR_ACL_OPEN_ORDER_USE);
}

WORD QDACL::GetEntryCount() const
{
    ThrowIfNotOpen();
    WORD count = 0;
    QDThrowIfError(QDPlatformStatus(PcAclEntryCount(ACLHandle, &count)));
    return count;
}

void QDACL::ReadEntry(WORD index, char* name, WORD size, WORD* level) const
{
    ThrowIfNotOpen();
    STATUS status = PcAclEntryGet(ACLHandle, index, name, size, level, nullptr, nullptr);
    if (ERR(status) == ERR_ACL_NOT_FOUND)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    QDThrowIfError(QDPlatformStatus(status));
}

QDString QDACL::GetEntryName(WORD index) const
{
    char name[ACL_NAME_MAX + 1] = {0};
    ReadEntry(index, name, sizeof name, nullptr);
    return QDString(QDPlatformText(name));
}

QDACLLEVEL QDACL::GetEntryLevel(WORD index) const
{
    WORD level = 0;
    ReadEntry(index, nullptr, 0, &level);
    return (QDACLLEVEL)level;
}
