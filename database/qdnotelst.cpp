/*
 * qdnotelst.cpp: note arrays filled by the database: all live notes, all live documents, the notes
 * changed since a time (deletions included), and the unread lists of users. It opens no note; its
 * rule: each array lies over an ID table of the database's children, which the database frees.
 */
#include <memory>
#include <vector>

#include "pcdb.h"
#include "pcidtab.h"
#include "pcnet.h"
#include "pcnote.h"
#include "pctime.h"
#include "qddb.h"
#include "qddoc.h"
#include "qdsession.h"

namespace {

/* Wraps the platform table in a list object of the database's children and binds the array. */
[[nodiscard]] QDRESULT BindTable(QDDatabaseBody* db, IDTABLEHANDLE table, QDNoteArray* array, DWORD notetype)
{
    auto list = std::make_unique<QDIDTable>(table);
    QDRESULT status = 0;
    try {
        status = db->GetChildren().AddObject(list.get());
    } catch (QDRESULT thrown) {
        status = thrown;
    }
    if (status)
        return QDReport(status);
    return array->Assign(db, list.release(), notetype);
}

/* The user's canonical name into the buffer, or the session's user name. */
[[nodiscard]] QDRESULT UserName(const QDDatabaseBody* db, const QDString* username, QDString* user)
{
    if (!username) {
        *user = db->GetDatabaseSession()->GetUserNameText();
        return 0;
    }
    char canonical[256] = {0};
    WORD length = 0;
    STATUS status = PcNameCanonicalize(nullptr, 0, username->GetBuf(), canonical, sizeof canonical, &length);
    if (status != NOERROR)
        return QDPlatformStatus(status);
    *user = QDString(QDPlatformText(canonical));
    return 0;
}

/* Whether the array's body is a plain ID table: 0, or the status to report. */
[[nodiscard]] QDRESULT CheckPlainTable(const QDNoteArray* array)
{
    if (array->IsNull())
        return QDERR_UNINITIALIZED_ARGUMENT;
    if (array->GetIDTableObject()->GetClassID() != QDCLASSID_QDIDTABLE)
        return QDERR_INVALID_PARAMETER;
    return 0;
}

/* Takes the deletion stubs out of a changed-note table: they name notes that can no longer be
 * opened. Their ids carry the deleted bit, so they sort after every live one. */
[[nodiscard]] STATUS DropDeleted(IDTABLEHANDLE table)
{
    std::vector<NOTEID> stubs;
    NOTEID id = 0;
    for (BOOL more = PcIdTableScan(table, TRUE, &id); more; more = PcIdTableScan(table, FALSE, &id))
        if (id & NOTEID_DELETED)
            stubs.push_back(id);
    for (NOTEID stub : stubs)
        if (STATUS status = PcIdTableDelete(table, stub, nullptr))
            return status;
    return NOERROR;
}

/* Every live note of the classes, bound to the array; 0xD00000FD for none. The platform's table
 * of changes since the earliest time also holds the stubs of deleted notes, which go. */
[[nodiscard]] QDRESULT LiveNotes(QDDatabaseBody* db, WORD mask, QDNoteArray* notes, DWORD notetype)
{
    TIMEDATE since{}, until{};
    PcTimeConstant(TIMEDATE_MINIMUM, &since);
    IDTABLEHANDLE table = 0;
    STATUS status = PcDbChangedNoteTable(db->GetDbHandle(), mask, since, &until, &table);
    if (status == NOERROR) {
        status = DropDeleted(table);
        if (status == NOERROR && IDEntries(table) == 0)
            status = ERR_NO_MODIFIED_NOTES;
        if (status != NOERROR)
            PcIdTableDestroy(table);
    }
    if (ERR(status) == ERR_NO_MODIFIED_NOTES) {
        notes->Assign(db, nullptr, notetype);
        return QDWARN_NOT_FOUND;
    }
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    return BindTable(db, table, notes, notetype);
}

}  // namespace

QDRESULT QDDatabaseBody::GetNotes(QDNoteArray* notes)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (!notes)
        return QDReport(QDERR_NULL_POINTER);
    return LiveNotes(this, NOTE_CLASS_ALL, notes, 0);
}

QDRESULT QDDatabaseBody::GetDocuments(QDDocumentArray* documents)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (!documents)
        return QDReport(QDERR_NULL_POINTER);
    return LiveNotes(this, NOTE_CLASS_DOCUMENT, documents, 1);
}

QDRESULT QDDatabaseBody::GetModifiedNotes(const QDDatetime& since, QDNoteArray* notes, DWORD noteclasses,
                                          QDDatetime* until)
{
    if (since.IsUnset())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (!notes)
        return QDReport(QDERR_NULL_POINTER);
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    TIMEDATE stamp{};
    IDTABLEHANDLE table = 0;
    STATUS status =
        PcDbChangedNoteTable(DbHandle, (WORD)(noteclasses & 0xFFFFu), since.GetTIMEDATE(), &stamp, &table);
    if (ERR(status) == ERR_NO_MODIFIED_NOTES) {
        notes->Assign(this, nullptr, noteclasses);
        if (until)
            *until = stamp;
        return QDWARN_NOT_FOUND;
    }
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    QDRESULT result = BindTable(this, table, notes, noteclasses);
    if (result == 0 && until)
        *until = stamp;
    return result;
}

QDRESULT QDDatabaseBody::GetUnreadList(QDNoteArray* notes, const QDString* username, int create)
{
    if (!notes)
        return QDReport(QDERR_NULL_POINTER);
    if (username && username->IsNull())
        return QDReport(QDERR_NULL_STRING);
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    QDString user;
    QDRESULT result = UserName(this, username, &user);
    if (result)
        return QDReport(result);
    IDTABLEHANDLE table = 0;
    STATUS status = PcUnreadTableGet(DbHandle, user.GetBuf(), (WORD)user.GetBufLength(), create ? TRUE : FALSE,
                                     &table);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    if (!table) {
        notes->Assign(this, nullptr, 0);
        return QDWARN_NOT_FOUND;
    }
    return BindTable(this, table, notes, 0);
}

QDRESULT QDDatabaseBody::SetUnreadList(QDNoteArray* unread, QDNoteArray* previous, const QDString* username,
                                       int flag) const
{
    if (!unread)
        return QDReport(QDERR_NULL_POINTER);
    if (unread->IsNull() || (previous && previous->IsNull()))
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    QDRESULT result = CheckPlainTable(unread);
    if (!result && previous)
        result = CheckPlainTable(previous);
    if (result)
        return QDReport(result);
    if (username && username->IsNull())
        return QDReport(QDERR_NULL_STRING);
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    QDString user;
    result = UserName(this, username, &user);
    if (result)
        return QDReport(result);
    BOOL write = GetDelayCommit() ? (flag ? TRUE : FALSE) : TRUE;
    STATUS status = PcUnreadTableSet(DbHandle, user.GetBuf(), (WORD)user.GetBufLength(), write,
                                     previous ? previous->GetIDTable() : 0, unread->GetIDTable());
    // The platform may have changed either table: both arrays read theirs again.
    unread->GetIDTableObject()->Init();
    if (previous)
        previous->GetIDTableObject()->Init();
    return status != NOERROR ? QDReport(QDPlatformStatus(status)) : 0;
}

QDRESULT QDDatabaseBody::UpdateUnreadList(QDNoteArray* unread) const
{
    if (!unread)
        return QDReport(QDERR_NULL_POINTER);
    QDRESULT result = CheckPlainTable(unread);
    if (result)
        return QDReport(result);
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    STATUS status = PcUnreadTableUpdate(DbHandle, unread->GetIDTable());
    unread->GetIDTableObject()->Init();
    return status != NOERROR ? QDReport(QDPlatformStatus(status)) : 0;
}
