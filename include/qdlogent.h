/*
 * qdlogent.h: entries of the platform's log.
 *
 * The session starts an entry (CreateLogEntry), the program adds named fields of text, number or
 * date-time, and the session writes the entry (CompleteLogEntry) or drops it (DiscardLogEntry). An
 * entry is a value: copies name the same platform record, which is completed or discarded once.
 */
#ifndef QDLOGENT_H
#define QDLOGENT_H

#include "qdcommon.h"

class QDString;
class QDDatetime;

class QDAPI QDLogEntry : public QDPellumClass {
public:
    QDLogEntry() : EntryHandle(0), LockEntry(0) {}
    QDLogEntry(const QDLogEntry& other)
        : QDPellumClass(other), EntryHandle(other.EntryHandle), LockEntry(other.LockEntry)
    {
    }
    QDLogEntry& operator=(const QDLogEntry& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDLOGENTRY; }

    /* An entry that was started and is not yet completed or discarded. */
    int IsEntryValid() const { return EntryHandle != 0; }
    /* An entry that can be started. */
    int IsNewEntryValid() const { return EntryHandle == 0; }
    /* Passed, as its low 16 bits, with every field; reset when the entry ends. */
    void SetLockEntry(int lock) { LockEntry = lock; }
    int GetLockEntry() const { return LockEntry; }

    /* A field: the value, then the field's name. The platform's refusal is the result. */
    QD_NODISCARD QDRESULT Append(const QDString& text, const QDString& field) const;
    QD_NODISCARD QDRESULT Append(const double& number, const QDString& field) const;
    QD_NODISCARD QDRESULT Append(const QDDatetime& datetime, const QDString& field) const;

private:
    friend class QDPellumSession;
    WORD EntryHandle;
    int LockEntry;
};

#endif
