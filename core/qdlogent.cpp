/*
 * qdlogent.cpp: log entries and the session's operations that start, write and drop them. The log
 * itself is the platform's; this file owns only the entry's handle. Its rule: a completed or
 * discarded entry forgets its handle, so it can never be written twice.
 */
#include "qdlogent.h"

#include "qddtime.h"
#include "qdsession.h"
#include "qdstring.h"

#include "pcaddin.h"

QDLogEntry& QDLogEntry::operator=(const QDLogEntry& other)
{
    if (this != &other) {
        QDPellumClass::operator=(other);
        EntryHandle = other.EntryHandle;
        LockEntry = other.LockEntry;
    }
    return *this;
}

QDRESULT QDLogEntry::Append(const QDString& text, const QDString& field) const
{
    if (STATUS status = PcLogAppendText(EntryHandle, (WORD)LockEntry, field.GetBuf(), text.GetBuf()))
        return QDReport(QDPlatformStatus(status));
    return 0;
}

QDRESULT QDLogEntry::Append(const double& number, const QDString& field) const
{
    if (STATUS status = PcLogAppendNumber(EntryHandle, (WORD)LockEntry, field.GetBuf(), &number))
        return QDReport(QDPlatformStatus(status));
    return 0;
}

QDRESULT QDLogEntry::Append(const QDDatetime& datetime, const QDString& field) const
{
    TIMEDATE stamp = datetime.GetTIMEDATE();
    if (STATUS status = PcLogAppendTime(EntryHandle, (WORD)LockEntry, field.GetBuf(), &stamp))
        return QDReport(QDPlatformStatus(status));
    return 0;
}

QDRESULT QDPellumSession::CreateLogEntry(QDLogEntry* entry, const QDString& name) const
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!entry)
        return QDReport(QDERR_NULL_POINTER);
    if (entry->EntryHandle)
        return QDReport(QDERR_LOGENTRY_OBJECT_INVALID);
    WORD handle = 0;
    if (STATUS status = PcLogCreate(name.GetBuf(), &handle))
        return QDReport(QDPlatformStatus(status));
    entry->EntryHandle = handle;
    return 0;
}

QDRESULT QDPellumSession::CompleteLogEntry(QDLogEntry* entry) const
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!entry)
        return QDReport(QDERR_NULL_POINTER);
    if (!entry->EntryHandle)
        return QDReport(QDERR_LOGENTRY_OBJECT_INVALID);
    if (STATUS status = PcLogComplete(entry->EntryHandle))
        return QDReport(QDPlatformStatus(status));
    entry->EntryHandle = 0;
    entry->LockEntry = 0;
    return 0;
}

QDRESULT QDPellumSession::DiscardLogEntry(QDLogEntry* entry) const
{
    // Thrown whatever throw-all-errors says, unlike CompleteLogEntry: a discard is clean-up whose
    // result callers do not look at, and a session that is gone must not pass unseen there.
    if (!IsInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (!entry)
        return QDReport(QDERR_NULL_POINTER);
    if (!entry->EntryHandle)
        return QDReport(QDERR_LOGENTRY_OBJECT_INVALID);
    // Its only failure is a handle the platform no longer knows: the entry is gone either way.
    PcLogDiscard(entry->EntryHandle);
    entry->EntryHandle = 0;
    entry->LockEntry = 0;
    return 0;
}
