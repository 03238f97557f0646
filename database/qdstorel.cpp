/*
 * qdstorel.cpp: storage elements, byte objects in a database's object store named by an object
 * id; the body knows the database and the id, the handle shares the body. It owns no bytes: every
 * read and write goes to the platform's object calls at once.
 */
#include <cstring>

#include "pcdb.h"
#include "pcmem.h"
#include "qddb.h"

#include "../core/scoped.h"

QDStorageElementBody::QDStorageElementBody() : Database(nullptr), ObjectID(0), Allocated(FALSE) {}

QDStorageElementBody::QDStorageElementBody(QDDatabaseBody* database, DWORD objectid)
    : Database(database), ObjectID(objectid), Allocated(TRUE)
{
}

QDStorageElementBody::QDStorageElementBody(const QDStorageElementBody& other)
    : QDBody(other.GetSession()), Database(other.Database), ObjectID(other.ObjectID), Allocated(other.Allocated)
{
}

QDStorageElementBody& QDStorageElementBody::operator=(const QDStorageElementBody& other)
{
    if (this != &other) {
        Database = other.Database;
        ObjectID = other.ObjectID;
        Allocated = other.Allocated;
    }
    return *this;
}

QDStorageElementBody::~QDStorageElementBody() = default;

QDRESULT QDStorageElementBody::Handle(DBHANDLE* handle) const
{
    if (!Allocated || !Database)
        return QDReport(QDERR_MUST_BE_OPEN);
    *handle = Database->GetDbHandle(); /* throws 0xC0000030 when the database is closed */
    return 0;
}

QDRESULT QDStorageElementBody::Allocate(QDDatabaseBody* database, DWORD size, DWORD objclass, DWORD privileges)
{
    if (!database)
        return QDReport(QDERR_NULL_POINTER);
    DWORD id = 0;
    STATUS status = PcDbObjectAlloc(database->GetDbHandle(), size, (WORD)objclass, (WORD)privileges, &id);
    if (status)
        return QDReport(QDPlatformStatus(status));
    Database = database;
    ObjectID = id;
    Allocated = TRUE;
    return 0;
}

QDRESULT QDStorageElementBody::ReadData(DWORD offset, DWORD length, char* buffer)
{
    DBHANDLE db = 0;
    if (QDRESULT result = Handle(&db))
        return result;
    if (!buffer && length)
        return QDReport(QDERR_NULL_POINTER);
    QDOwnedBlock block;
    STATUS status = PcDbObjectRead(db, ObjectID, offset, length, block.Out());
    if (status)
        return QDReport(QDPlatformStatus(status));
    if (length) {
        DWORD size = 0;
        QDLockedBlock bytes(block.Get(), &size);
        // A block shorter than asked for is not read past its end.
        if (!bytes || size < length)
            return QDReport(QDERR_CORRUPT);
        std::memcpy(buffer, bytes.Get(), length);
    }
    return 0;
}

QDRESULT QDStorageElementBody::ReadData(DWORD offset, DWORD length, MEMHANDLE* block)
{
    if (!block)
        return QDReport(QDERR_NULL_POINTER);
    *block = NULLHANDLE;
    DBHANDLE db = 0;
    if (QDRESULT result = Handle(&db))
        return result;
    MEMHANDLE read = NULLHANDLE;
    STATUS status = PcDbObjectRead(db, ObjectID, offset, length, &read);
    if (status)
        return QDReport(QDPlatformStatus(status));
    *block = read;
    return 0;
}

QDRESULT QDStorageElementBody::WriteData(DWORD offset, DWORD length, const char* buffer)
{
    DBHANDLE db = 0;
    if (QDRESULT result = Handle(&db))
        return result;
    if (!buffer && length)
        return QDReport(QDERR_NULL_POINTER);
    QDOwnedBlock block;
    STATUS status = block.Alloc(0, length);
    if (status)
        return QDReport(QDPlatformStatus(status));
    if (length) {
        QDLockedBlock bytes(block.Get());
        std::memcpy(bytes.Get(), buffer, length);
    }
    status = PcDbObjectWrite(db, ObjectID, block.Get(), offset, length);
    block.Reset();
    return QDReport(QDPlatformStatus(status));
}

QDRESULT QDStorageElementBody::WriteData(DWORD offset, DWORD length, MEMHANDLE block)
{
    DBHANDLE db = 0;
    if (QDRESULT result = Handle(&db))
        return result;
    return QDReport(QDPlatformStatus(PcDbObjectWrite(db, ObjectID, block, offset, length)));
}

QDRESULT QDStorageElementBody::GetElementInfo(DWORD* size, DWORD* objclass, DWORD* privileges)
{
    DBHANDLE db = 0;
    if (QDRESULT result = Handle(&db))
        return result;
    WORD cls = 0, priv = 0;
    STATUS status = PcDbObjectSize(db, ObjectID, 0xFFFF, size, &cls, &priv);
    if (status)
        return QDReport(QDPlatformStatus(status));
    if (objclass)
        *objclass = cls;
    if (privileges)
        *privileges = priv;
    return 0;
}

QDRESULT QDStorageElementBody::Free()
{
    DBHANDLE db = 0;
    if (QDRESULT result = Handle(&db))
        return result;
    STATUS status = PcDbObjectFree(db, ObjectID);
    /* A freed object is gone: the element no longer refers to it. */
    if (!status)
        Allocated = FALSE;
    return QDReport(QDPlatformStatus(status));
}

/* The handle. */

QDStorageElement::QDStorageElement(QDDatabaseBody* database, DWORD objectid)
    : QDHandle<QDStorageElementBody>(new QDStorageElementBody(database, objectid))
{
}

QDStorageElement& QDStorageElement::operator=(const QDStorageElement& other)
{
    QDHandle<QDStorageElementBody>::operator=(other);
    return *this;
}

QDStorageElement::~QDStorageElement() = default;

QDRESULT QDStorageElement::Allocate(QDDatabaseBody* database, DWORD size, DWORD objclass, DWORD privileges)
{
    if (!body())
        QDHandle<QDStorageElementBody>::operator=(new QDStorageElementBody());
    return body()->Allocate(database, size, objclass, privileges);
}

QDRESULT QDStorageElement::ReadData(DWORD offset, DWORD length, char* buffer)
{
    return ForwardResult([&](QDStorageElementBody* element) { return element->ReadData(offset, length, buffer); });
}

QDRESULT QDStorageElement::ReadData(DWORD offset, DWORD length, MEMHANDLE* block)
{
    return ForwardResult([&](QDStorageElementBody* element) { return element->ReadData(offset, length, block); });
}

QDRESULT QDStorageElement::WriteData(DWORD offset, DWORD length, const char* buffer)
{
    return ForwardResult([&](QDStorageElementBody* element) { return element->WriteData(offset, length, buffer); });
}

QDRESULT QDStorageElement::WriteData(DWORD offset, DWORD length, MEMHANDLE block)
{
    return ForwardResult([&](QDStorageElementBody* element) { return element->WriteData(offset, length, block); });
}

QDRESULT QDStorageElement::Free()
{
    return ForwardResult([](QDStorageElementBody* element) { return element->Free(); });
}

namespace {

/* One field of the element's information; a failure is always thrown. */
DWORD ElementInfo(QDStorageElementBody* body, int which)
{
    DWORD values[3] = {0, 0, 0};
    QDRESULT status = 0;
    {
        QDThrowAllErrorsScope scope;
        try {
            status = body->GetElementInfo(&values[0], &values[1], &values[2]);
        } catch (QDRESULT thrown) {
            status = thrown;
        }
    }
    QDThrowIfError(status);
    return values[which];
}

}  // namespace

DWORD QDStorageElement::GetElementSize()
{
    return ElementInfo(BodyOrThrow(), 0);
}

DWORD QDStorageElement::GetElementClass()
{
    return ElementInfo(BodyOrThrow(), 1);
}

DWORD QDStorageElement::GetElementPrivileges()
{
    return ElementInfo(BodyOrThrow(), 2);
}

DWORD QDStorageElement::GetStorageID() const
{
    return BodyOrThrow()->ObjectID;
}

QDDatabaseBody* QDStorageElement::GetDatabaseBodyPtr() const
{
    return BodyOrThrow()->Database;
}

/* The database body's storage-element operations. */


QDRESULT QDDatabaseBody::CreateStorageElement(DWORD size, DWORD objclass, DWORD privileges,
                                              QDStorageElement* result)
{
    QDStorageElement element;
    QDRESULT status = element.Allocate(this, size, objclass, privileges);
    if (status)
        return QDReport(status);
    if (result)
        *result = element;
    return 0;
}

QDRESULT QDDatabaseBody::DeleteStorageElement(QDStorageElement& element)
{
    return QDReport(element.Free());
}

QDRESULT QDDatabaseBody::DeleteStorageElement(DWORD objectid)
{
    QDStorageElement element(this, objectid);
    return QDReport(element.Free());
}

QDStorageElement QDDatabaseBody::GetStorageElement(DWORD objectid)
{
    return QDStorageElement(this, objectid);
}
