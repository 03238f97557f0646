/*
 * qdcal.cpp: a calendar: the entries its view "$Calendar" lists, found by date-time range and kind,
 * the test of whether a range is free, and the creation and deletion of entries and invitations. An
 * entry's items are qdcalentry.cpp's; its rule: entries are found through the view, never by
 * walking every note.
 */
#include "qdcal.h"
#include "qdview.h"
#include "qdvfnav.h"

namespace {

/* A date-time list element as a range: a single date-time begins a range whose end is open. */
QDDatetimeRange RangeOf(const QDDatetimesElement& element, bool isRange)
{
    if (isRange)
        return element.GetDatetimeRange();
    QDDatetimeRange range;
    QDThrowIfError(range.SetBegin((QDDatetime)element));
    return range;
}

bool SameDay(const QDDatetime& a, const QDDatetime& b)
{
    return a.GetYear() == b.GetYear() && a.GetMonth() == b.GetMonth() && a.GetDay() == b.GetDay();
}

}  // namespace

QDRESULT QDCalendar::FindCSDocForDate(const QDDatetimeRange& range, QDCALENTRYTYPE type,
                                      QDCalendarEntryArray* entries, int withinRange, int includeAll)
{
    if (!entries)
        return QDReport(QDERR_NULL_POINTER);
    QDViewFolder view;
    if (QDRESULT status = GetViewFolder(QDString("$Calendar"), &view))
        return QDReport(status);
    if (QDRESULT status = view.Open(0))
        return QDReport(status);
    const TIMEDATE_PAIR& wanted = range.GetTIMEDATEPAIR();
    QDDatetime rb(wanted.lower), re(wanted.upper);
    DWORD count = view.GetEntryCount();
    for (DWORD position = 0; position < count; ++position) {
        QDCalendarEntry entry;
        (void)view[position].GetDocument(&entry);  // an entry not got fails the open below
        if (entry.Open(0)) {
            entry.Close();
            continue;
        }
        QDDatetimeRange found = entry.GetDatetimeRange();
        bool take = false;
        if (found.IsBeginSet() && found.IsEndSet()) {
            const TIMEDATE_PAIR& pair = found.GetTIMEDATEPAIR();
            QDDatetime b(pair.lower), e(pair.upper);
            if (withinRange)
                take = b.Compare(rb) >= 0 && e.Compare(re) <= 0;
            else if (includeAll)
                take = (b.Compare(rb) >= 0 && b.Compare(re) <= 0) || (e.Compare(rb) >= 0 && e.Compare(re) <= 0);
            else
                // Availability: any overlap blocks, including an entry that encloses the range;
                // an entry that only touches the range does not, nor one penciled in.
                take = b.Compare(re) < 0 && e.Compare(rb) > 0;
            if (take && !includeAll && (b.Compare(re) == 0 || e.Compare(rb) == 0 || entry.GetIsPenciledIn()))
                take = false;
            if (take && type != QDCALENTRYTYPE_ANY && (type & entry.GetEntryType()) == 0)
                take = false;
        }
        QDRESULT status = take ? entries->Add(entry) : 0;
        entry.Close();
        if (status) {
            view.Close();
            return QDReport(status);
        }
    }
    view.Close();
    return entries->GetCount() ? 0 : QDWARN_NOT_FOUND;
}

QDRESULT QDCalendar::Collect(const QDDatetimes& dates, QDCALENTRYTYPE type, int withinRange,
                             QDCalendarEntryArray* into)
{
    DWORD singles = dates.GetDatetimeCount();
    DWORD count = dates.GetCount();
    for (DWORD i = 0; i < count; ++i)
        if (QDRESULT status = FindCSDocForDate(RangeOf(dates[i], i >= singles), type, into, withinRange, 1))
            return QDReport(status);
    return 0;
}

QDRESULT QDCalendar::GetEntries(const QDDatetimeRange& range, QDCalendarEntryArray* entries, int withinRange,
                                const QDString& subject)
{
    QDDatetimes dates;
    dates << range;
    return GetEntries(dates, entries, withinRange, subject);
}

QDRESULT QDCalendar::GetEntries(const QDDatetimes& dates, QDCalendarEntryArray* entries, int withinRange,
                                const QDString& subject)
{
    if (!entries)
        return QDReport(QDERR_NULL_POINTER);
    QDCalendarEntryArray result(*this), candidates(*this);
    bool filter = !subject.IsNull();
    if (QDRESULT status = Collect(dates, QDCALENTRYTYPE_ANY, withinRange, filter ? &candidates : &result))
        return status;
    *entries = result;
    if (!filter)
        return 0;
    DWORD count = candidates.GetCount();
    for (DWORD i = 0; i < count; ++i) {
        QDCalendarEntry entry = candidates[i];
        if (QDRESULT opened = entry.Open(0))
            return QDReport(opened);
        QDRESULT status = QDStringCompare(entry.GetBriefDescription(), subject, 0) == 0 ? entries->Add(entry) : 0;
        entry.Close();
        if (status)
            return QDReport(status);
    }
    return 0;
}

QDRESULT QDCalendar::GetEntry(const QDDatetimeRange& range, QDCalendarEntry* entry)
{
    if (!entry)
        return QDReport(QDERR_NULL_POINTER);
    QDCalendarEntryArray found(*this);
    if (QDRESULT status = FindCSDocForDate(range, QDCALENTRYTYPE_ANY, &found, 1, 1))
        return QDReport(status);
    *entry = found[0];
    return 0;
}

int QDCalendar::IsAvailable(const QDDatetimeRange& range, QDCALENTRYTYPE type)
{
    QDCalendarEntryArray found(*this);
    QDRESULT status = FindCSDocForDate(range, type, &found, 0, 0);
    if (status == QDWARN_NOT_FOUND)
        return TRUE;
    // Whatever else went wrong, the range cannot be called free.
    if (status)
        QDThrow(status);
    return FALSE;
}

QDRESULT QDCalendar::MakeEntry(const QDDatetimeRange& range, const QDString& subject, QDCALENTRYTYPE type,
                               const QDText* attendees, QDCalendarEntry* entry)
{
    if (type == QDCALENTRYTYPE_ANY)
        return QDReport(QDERR_ANY_NOT_VALID_EVENT);
    const TIMEDATE_PAIR& pair = range.GetTIMEDATEPAIR();
    if (type != QDCALENTRYTYPE_MULTIDAY && !SameDay(QDDatetime(pair.lower), QDDatetime(pair.upper)))
        return QDReport(QDERR_DATE_RANGE_START_END);
    QDCalendarEntry made;
    if (QDRESULT status = CreateDocument(&made, QDString("Appointment")))
        return QDReport(status);
    // The kind goes first: it decides which items the range writes.
    QDRESULT status = 0;
    try {
        status = made.SetEntryType(type);
        if (!status)
            status = made.SetDatetimeRange(range);
        if (!status)
            status = made.SetBriefDescription(subject);
        if (!status)
            status = made.SetDefaults(type, GetOwnerName());
        if (!status && attendees)
            status = made.SetRequiredAttendees(*attendees);
        if (!status) {
            made.SetIsPenciledIn(type == QDCALENTRYTYPE_PENCILED_IN);
            made.SetIsPrivate(0);
        }
    } catch (QDRESULT thrown) {
        status = thrown;
    }
    if (status) {
        made.Close();
        return QDReport(status);
    }
    if (entry) {
        *entry = made;
        return 0;
    }
    status = made.Save(0, 1);
    made.Close();
    return QDReport(status);
}

QDRESULT QDCalendar::CreateEntry(const QDDatetimeRange& range, const QDString& subject, QDCALENTRYTYPE type,
                                 QDCalendarEntry* entry)
{
    return MakeEntry(range, subject, type, nullptr, entry);
}

QDRESULT QDCalendar::CreateEntry(QDCalendarEntry& source, QDCalendarEntry* entry)
{
    return QDReport(CreateDocument(source, entry));
}

QDRESULT QDCalendar::CreateInvitation(const QDDatetimeRange& range, const QDString& subject,
                                      const QDText& attendees, QDCalendarEntry* entry)
{
    // A meeting always ends on the day it begins.
    const TIMEDATE_PAIR& pair = range.GetTIMEDATEPAIR();
    if (!SameDay(QDDatetime(pair.lower), QDDatetime(pair.upper)))
        return QDReport(QDERR_DATE_RANGE_START_END);
    return MakeEntry(range, subject, QDCALENTRYTYPE_MEETING, &attendees, entry);
}

QDRESULT QDCalendar::DeleteAll(const QDCalendarEntryArray& found)
{
    DWORD count = found.GetCount();
    QDRESULT first = 0;
    for (DWORD i = 0; i < count; ++i) {
        QDCalendarEntry entry = found[i];
        QDRESULT status = DeleteDocument(&entry);
        if (status && !first)
            first = status;
    }
    return QDReport(first);
}

QDRESULT QDCalendar::DeleteEntry(QDCalendarEntry* entry)
{
    return QDReport(DeleteDocument(entry));
}

QDRESULT QDCalendar::DeleteEntry(const QDDatetimeRange& range)
{
    QDCalendarEntryArray found(*this);
    if (QDRESULT status = FindCSDocForDate(range, QDCALENTRYTYPE_ANY, &found, 1, 1))
        return QDReport(status);
    return DeleteAll(found);
}

QDRESULT QDCalendar::DeleteEntries(const QDDatetimeRange& range, QDCALENTRYTYPE type, int withinRange)
{
    QDCalendarEntryArray found(*this);
    if (QDRESULT status = FindCSDocForDate(range, type, &found, withinRange, 1))
        return QDReport(status);
    return DeleteAll(found);
}

QDRESULT QDCalendar::DeleteEntries(const QDDatetimes& dates, QDCALENTRYTYPE type, int withinRange)
{
    QDCalendarEntryArray found(*this);
    if (QDRESULT status = Collect(dates, type, withinRange, &found))
        return status;
    return DeleteAll(found);
}
