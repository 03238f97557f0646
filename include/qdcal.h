/*
 * qdcal.h: calendars. QDCalendar is a mail database seen as a set of appointment documents that its
 * view "$Calendar" lists; QDCalendarEntry is a document handle that reads and writes the items that
 * make a document an entry; QDCalendarEntryArray holds the entries a search found.
 */
#ifndef QDCAL_H
#define QDCAL_H

#include "qddb.h"
#include "qddoc.h"
#include "qddtime.h"
#include "qddts.h"
#include "qdtext.h"

class QDRichText;

/* Kinds of entry: single bits, so that a search takes several at once; 0 stands for every kind. */
enum QDCALENTRYTYPE : BYTE {
    QDCALENTRYTYPE_ANY = 0,
    QDCALENTRYTYPE_APPOINTMENT = 1,
    QDCALENTRYTYPE_PENCILED_IN = 2,
    QDCALENTRYTYPE_MULTIDAY = 4,
    QDCALENTRYTYPE_MEETING = 8,
    QDCALENTRYTYPE_START_ONLY = 16
};

class QDAPI QDCalendarEntry : public QDDocument {
public:
    QDCalendarEntry() = default;
    QDCalendarEntry(const QDCalendarEntry& other) = default;
    QDCalendarEntry(const QDDocument& other) : QDDocument(other) {}
    QDCalendarEntry& operator=(const QDCalendarEntry& other) = default;
    QDCalendarEntry& operator=(const QDDocument& other)
    {
        QDDocument::operator=(other);
        return *this;
    }

    QDCLASSID GetClassID() const override { return QDCLASSID_QDCALENDARENTRY; }

    /* The kind by "AppointmentType"; a document without one, or with a text none of the kinds
     * has, is of kind QDCALENTRYTYPE_ANY. */
    QDCALENTRYTYPE GetEntryType() const;
    QD_NODISCARD QDRESULT SetEntryType(QDCALENTRYTYPE type);

    /* "StartDateTime" and "EndDateTime"; without an end the entry ends where it begins, without a
     * start both ends are unset. Write the kind first: it decides which items the range writes. */
    QDDatetimeRange GetDatetimeRange() const;
    QD_NODISCARD QDRESULT SetDatetimeRange(const QDDatetimeRange& range);

    QDString GetBriefDescription() const;
    QD_NODISCARD QDRESULT SetBriefDescription(const QDString& subject);
    /* Binds the handle to "Body"; 0 with the handle untouched when there is none. */
    QD_NODISCARD QDRESULT GetDetailedDescription(QDRichText* body) const;
    QD_NODISCARD QDRESULT SetDetailedDescription(const QDRichText& body);

    /* Attendees are for meetings only (0xC00000EE otherwise); a missing list gives 0xD00000FD. */
    QD_NODISCARD QDRESULT GetRequiredAttendees(QDText* attendees) const;
    QD_NODISCARD QDRESULT SetRequiredAttendees(const QDText& attendees);
    QD_NODISCARD QDRESULT GetOptionalAttendees(QDText* attendees) const;
    QD_NODISCARD QDRESULT SetOptionalAttendees(const QDText& attendees);

    /* The owner in canonical form ("$BusyName"); empty when there is none. */
    QDString GetOwner() const;

    /* These throw their failures: they have no status to return. */
    int GetIsPrivate() const;
    void SetIsPrivate(int on);
    int GetIsPenciledIn() const;
    void SetIsPenciledIn(int on);
    int GetIsAlarmEnabled() const;
    void SetIsAlarmEnabled(int on);
    int IsAlarmRelative() const;
    int IsRepeating() const;

    /* The alarm is either relative (minutes from the entry) or at a fixed time: writing one form
     * removes the other. A stored offset beyond the 32-bit range is clamped to it; one that is no
     * number at all is refused with 0xC0000019. */
    QD_NODISCARD QDRESULT GetAlarmOffsetMinutes(long* minutes) const;
    QD_NODISCARD QDRESULT SetAlarmOffsetMinutes(long& minutes);
    QD_NODISCARD QDRESULT GetAlarmDatetime(QDDatetime* when) const;
    QD_NODISCARD QDRESULT SetAlarmDatetime(const QDDatetime when);
    QD_NODISCARD QDRESULT GetAlarmDescription(QDString* text) const;
    QD_NODISCARD QDRESULT SetAlarmDescription(const QDString& text);

    /* The standing items of a new entry of the kind, owned by owner. */
    QD_NODISCARD QDRESULT SetDefaults(QDCALENTRYTYPE type, const QDString& owner);

    /* Saves the entry; for a meeting with sendInvitations 1 also mails the invitation to its
     * attendees. The first failure is the result. */
    QD_NODISCARD QDRESULT Save(unsigned short flags, int sendInvitations);

private:
    QDCalendarEntry* Self() const { return const_cast<QDCalendarEntry*>(this); }
    /* Each write replaces the item, with the summary flag. */
    QD_NODISCARD QDRESULT WriteText(const char* name, const QDString& value);
    QD_NODISCARD QDRESULT WriteNumber(const char* name, double value);
    QD_NODISCARD QDRESULT WriteDatetime(const char* name, const QDDatetime& value);
    /* The first text of the item, with found FALSE and an empty string when there is none. */
    QDString FirstText(const char* name, BOOL* found = nullptr) const;
    QD_NODISCARD QDRESULT SendInvitation();
};

/* A note array whose notes are calendar entries. */
class QDAPI QDCalendarEntryArray : public QDNoteArray {
public:
    QDCalendarEntryArray() = default;
    explicit QDCalendarEntryArray(const QDDatabase& db) : QDNoteArray(db) {}

    QDCLASSID GetClassID() const override { return QDCLASSID_QDCALENDARENTRYARRAY; }
    QDCalendarEntry operator[](DWORD index) const;
};

class QDAPI QDCalendar : public QDDatabase {
public:
    QDCalendar() = default;
    QDCalendar(const QDCalendar& other) = default;
    QDCalendar& operator=(const QDCalendar& other) = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDCALENDAR; }

    /* Adds the entries of the kinds in type found for range; 0xD00000FD when entries stays empty.
     * withinRange: wholly inside, else beginning or ending inside. includeAll 0 applies the rules
     * of availability (touching and penciled-in entries do not count). */
    QD_NODISCARD QDRESULT FindCSDocForDate(const QDDatetimeRange& range, QDCALENTRYTYPE type, QDCalendarEntryArray* entries,
                              int withinRange, int includeAll);
    /* Replaces entries by those found for the ranges, keeping those whose subject is subject when
     * it is not empty. */
    QD_NODISCARD QDRESULT GetEntries(const QDDatetimeRange& range, QDCalendarEntryArray* entries, int withinRange,
                        const QDString& subject);
    QD_NODISCARD QDRESULT GetEntries(const QDDatetimes& dates, QDCalendarEntryArray* entries, int withinRange,
                        const QDString& subject);
    QD_NODISCARD QDRESULT GetEntry(const QDDatetimeRange& range, QDCalendarEntry* entry);
    /* TRUE when no entry of the kinds that is not penciled in overlaps range. */
    int IsAvailable(const QDDatetimeRange& range, QDCALENTRYTYPE type);

    /* Without entry the new entry is saved (a meeting's invitation sent) and the first failure of
     * filling or saving is the result; with entry it is handed back open and unsaved. */
    QD_NODISCARD QDRESULT CreateEntry(const QDDatetimeRange& range, const QDString& subject, QDCALENTRYTYPE type,
                         QDCalendarEntry* entry);
    QD_NODISCARD QDRESULT CreateEntry(QDCalendarEntry& source, QDCalendarEntry* entry);
    QD_NODISCARD QDRESULT CreateInvitation(const QDDatetimeRange& range, const QDString& subject, const QDText& attendees,
                              QDCalendarEntry* entry);

    /* The deletions report the first failure. */
    QD_NODISCARD QDRESULT DeleteEntry(QDCalendarEntry* entry);
    QD_NODISCARD QDRESULT DeleteEntry(const QDDatetimeRange& range);
    QD_NODISCARD QDRESULT DeleteEntries(const QDDatetimeRange& range, QDCALENTRYTYPE type, int withinRange);
    QD_NODISCARD QDRESULT DeleteEntries(const QDDatetimes& dates, QDCALENTRYTYPE type, int withinRange);

private:
    QD_NODISCARD QDRESULT Collect(const QDDatetimes& dates, QDCALENTRYTYPE type, int withinRange, QDCalendarEntryArray* into);
    QD_NODISCARD QDRESULT DeleteAll(const QDCalendarEntryArray& found);
    QD_NODISCARD QDRESULT MakeEntry(const QDDatetimeRange& range, const QDString& subject, QDCALENTRYTYPE type,
                       const QDText* attendees, QDCalendarEntry* entry);
};

#endif
