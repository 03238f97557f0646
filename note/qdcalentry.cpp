/*
 * qdcalentry.cpp: calendar entries: the items that make a document an appointment, read and
 * written under fixed names and encodings, and the saving of an entry that mails a meeting's
 * invitation to its attendees. It delivers nothing (the router does); its rule: an entry is read
 * and written only through those fixed names, so any reader of the calendar view finds it.
 */
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "qdcal.h"
#include "qdinter.h"
#include "qdmail.h"
#include "qdnum.h"
#include "qdrtext.h"
#include "qdsession.h"

namespace {

/* Every item an entry or its invitation carries is a summary item, replacing any of its name. */
const WORD EntryItemFlags = 0x0004;
/* Rich text cannot live in the summary: "Body" is signed and sealed instead. */
const WORD BodyItemFlags = 0x0003;

/* The kinds with their stored "AppointmentType" text and view icon. */
struct Kind {
    QDCALENTRYTYPE type;
    const char* text;
    double icon;
};
const Kind Kinds[] = {
    {QDCALENTRYTYPE_APPOINTMENT, "0", 160},
    {QDCALENTRYTYPE_PENCILED_IN, "1", 63},
    {QDCALENTRYTYPE_MULTIDAY, "2", 9},
    {QDCALENTRYTYPE_MEETING, "3", 158},
    {QDCALENTRYTYPE_START_ONLY, "4", 10},
};

const Kind* KindOf(QDCALENTRYTYPE type)
{
    for (const Kind& kind : Kinds)
        if (kind.type == type)
            return &kind;
    return nullptr;
}

/* The icon the invitation shows in the receiver's mail. */
const double InvitationIcon = 133;

}  // namespace

QDRESULT QDCalendarEntry::WriteText(const char* name, const QDString& value)
{
    QDText list;
    list << value;
    return CreateItem(QDString(name), list, EntryItemFlags, QDITEMOPTION_REPLACE, nullptr);
}

QDRESULT QDCalendarEntry::WriteNumber(const char* name, double value)
{
    QDNumbers list;
    list << value;
    return CreateItem(QDString(name), list, EntryItemFlags, QDITEMOPTION_REPLACE, nullptr);
}

QDRESULT QDCalendarEntry::WriteDatetime(const char* name, const QDDatetime& value)
{
    QDDatetimes list;
    list << value;
    return CreateItem(QDString(name), list, EntryItemFlags, QDITEMOPTION_REPLACE, nullptr);
}

QDString QDCalendarEntry::FirstText(const char* name, BOOL* found) const
{
    if (found)
        *found = FALSE;
    QDString key(name);
    if (!Self()->HasItem(key))
        return QDString();
    QDText list;
    QDThrowIfError(Self()->GetItem(key, &list));
    if (list.GetCount() == 0)
        return QDString();
    if (found)
        *found = TRUE;
    return (QDString)list[0];
}

QDCALENTRYTYPE QDCalendarEntry::GetEntryType() const
{
    BOOL found = FALSE;
    QDString text = FirstText("AppointmentType", &found);
    if (!found)
        return QDCALENTRYTYPE_ANY;
    for (const Kind& kind : Kinds)
        if (QDStringCompare(text, QDString(kind.text), 0) == 0)
            return kind.type;
    return QDCALENTRYTYPE_ANY;
}

QDRESULT QDCalendarEntry::SetEntryType(QDCALENTRYTYPE type)
{
    const Kind* kind = KindOf(type);
    return WriteText("AppointmentType", QDString(kind ? kind->text : ""));
}

QDDatetimeRange QDCalendarEntry::GetDatetimeRange() const
{
    QDDatetimeRange range;
    QDString start("StartDateTime"), end("EndDateTime");
    if (!Self()->HasItem(start))
        return range;
    QDDatetimes list;
    QDThrowIfError(Self()->GetItem(start, &list));
    QDDatetime value = list[0];
    QDThrowIfError(range.SetBegin(value));
    if (Self()->HasItem(end)) {
        QDDatetimes ends;
        QDThrowIfError(Self()->GetItem(end, &ends));
        value = ends[0];
    }
    QDThrowIfError(range.SetEnd(value));
    return range;
}

QDRESULT QDCalendarEntry::SetDatetimeRange(const QDDatetimeRange& range)
{
    const TIMEDATE_PAIR& pair = range.GetTIMEDATEPAIR();
    QDDatetime begin(pair.lower), end(pair.upper);
    for (const char* name : {"StartDateTime", "CalendarDateTime", "StartDate"})
        if (QDRESULT status = WriteDatetime(name, begin))
            return status;
    if (GetEntryType() != QDCALENTRYTYPE_START_ONLY)
        if (QDRESULT status = WriteDatetime("EndDateTime", end))
            return status;
    if (GetEntryType() == QDCALENTRYTYPE_APPOINTMENT) {
        QDDatetimeRange readBack = GetDatetimeRange();
        const TIMEDATE_PAIR& stored = readBack.GetTIMEDATEPAIR();
        double days = (double)(QDDatetime(stored.upper) - QDDatetime(stored.lower)) / 86400.0;
        if (QDRESULT status = WriteNumber("Duration", days))
            return status;
    }
    return 0;
}

QDString QDCalendarEntry::GetBriefDescription() const
{
    return FirstText("Subject");
}

QDRESULT QDCalendarEntry::SetBriefDescription(const QDString& subject)
{
    return WriteText("Subject", subject);
}

QDRESULT QDCalendarEntry::GetDetailedDescription(QDRichText* body) const
{
    if (!body)
        return QDReport(QDERR_NULL_POINTER);
    QDString name("Body");
    if (!Self()->HasItem(name))
        return 0;
    return Self()->GetItem(name, body);
}

QDRESULT QDCalendarEntry::SetDetailedDescription(const QDRichText& body)
{
    return CreateItem(QDString("Body"), body, BodyItemFlags, QDITEMOPTION_REPLACE, nullptr);
}

namespace {

[[nodiscard]] QDRESULT ReadList(QDCalendarEntry* entry, const char* name, QDItem* out)
{
    if (!out)
        return QDReport(QDERR_NULL_POINTER);
    QDString key(name);
    if (!entry->HasItem(key))
        return QDWARN_NOT_FOUND;
    return entry->GetItem(key, out);
}

}  // namespace

QDRESULT QDCalendarEntry::GetRequiredAttendees(QDText* attendees) const
{
    return ReadList(Self(), "RequiredAttendees", attendees);
}

QDRESULT QDCalendarEntry::GetOptionalAttendees(QDText* attendees) const
{
    return ReadList(Self(), "OptionalAttendees", attendees);
}

QDRESULT QDCalendarEntry::SetRequiredAttendees(const QDText& attendees)
{
    if (GetEntryType() != QDCALENTRYTYPE_MEETING)
        return QDReport(QDERR_YOU_CAN_ONLY_SET);
    return CreateItem(QDString("RequiredAttendees"), attendees, EntryItemFlags, QDITEMOPTION_REPLACE, nullptr);
}

QDRESULT QDCalendarEntry::SetOptionalAttendees(const QDText& attendees)
{
    if (GetEntryType() != QDCALENTRYTYPE_MEETING)
        return QDReport(QDERR_YOU_CAN_ONLY_SET);
    return CreateItem(QDString("OptionalAttendees"), attendees, EntryItemFlags, QDITEMOPTION_REPLACE, nullptr);
}

QDString QDCalendarEntry::GetOwner() const
{
    return FirstText("$BusyName");
}

int QDCalendarEntry::GetIsPrivate() const
{
    BOOL found = FALSE;
    QDString text = FirstText("OrgConfidential", &found);
    return found && QDStringCompare(text, QDString("1"), 0) == 0;
}

void QDCalendarEntry::SetIsPrivate(int on)
{
    QDThrowIfError(WriteText("OrgConfidential", QDString(on ? "1" : "")));
    QDThrowIfError(WriteText("$PublicAccess", QDString(on ? "" : "1")));
}

int QDCalendarEntry::GetIsPenciledIn() const
{
    BOOL found = FALSE;
    QDString text = FirstText("$BusyPriority", &found);
    return found && QDStringCompare(text, QDString("2"), 0) == 0;
}

void QDCalendarEntry::SetIsPenciledIn(int on)
{
    QDThrowIfError(WriteText("$BusyPriority", QDString(on ? "2" : "1")));
    if (on)
        QDThrowIfError(WriteText("BookFreeTime", QDString("1")));
}

int QDCalendarEntry::GetIsAlarmEnabled() const
{
    QDString name("$Alarm");
    if (!Self()->HasItem(name))
        return FALSE;
    QDNumbers list;
    QDThrowIfError(Self()->GetItem(name, &list));
    return list.GetCount() > 0 && (double)list[0] == 1.0;
}

void QDCalendarEntry::SetIsAlarmEnabled(int on)
{
    if (on == 1) {
        QDThrowIfError(WriteNumber("$Alarm", 1));
        return;
    }
    QDString name("$Alarm");
    if (HasItem(name))
        QDThrowIfError(DeleteItem(name));
}

int QDCalendarEntry::IsAlarmRelative() const
{
    return Self()->HasItem(QDString("$AlarmOffset")) ? TRUE : FALSE;
}

int QDCalendarEntry::IsRepeating() const
{
    return Self()->HasItem(QDString("OrgRepeat")) ? TRUE : FALSE;
}

QDRESULT QDCalendarEntry::GetAlarmOffsetMinutes(long* minutes) const
{
    if (!minutes)
        return QDReport(QDERR_NULL_POINTER);
    QDNumbers list;
    if (QDRESULT status = ReadList(Self(), "$AlarmOffset", &list))
        return status;
    if (list.GetCount() == 0)
        return QDWARN_NOT_FOUND;
    double value = list[0];
    // A stored number comes from any writer: one beyond the 32-bit range is clamped, not converted
    // with an undefined result.
    if (std::isnan(value))
        return QDReport(QDERR_INVALID_PARAMETER);
    value = std::trunc(value);
    if (value < (double)INT32_MIN)
        value = (double)INT32_MIN;
    if (value > (double)INT32_MAX)
        value = (double)INT32_MAX;
    *minutes = (long)(int32_t)value;
    return 0;
}

QDRESULT QDCalendarEntry::SetAlarmOffsetMinutes(long& minutes)
{
    // The other form goes first: an entry never holds both, even when the delete fails.
    QDString other("$AlarmTime");
    if (HasItem(other))
        if (QDRESULT status = DeleteItem(other))
            return status;
    return WriteNumber("$AlarmOffset", (double)minutes);
}

QDRESULT QDCalendarEntry::GetAlarmDatetime(QDDatetime* when) const
{
    if (!when)
        return QDReport(QDERR_NULL_POINTER);
    QDDatetimes list;
    if (QDRESULT status = ReadList(Self(), "$AlarmTime", &list))
        return status;
    if (list.GetCount() == 0)
        return QDWARN_NOT_FOUND;
    *when = (QDDatetime)list[0];
    return 0;
}

QDRESULT QDCalendarEntry::SetAlarmDatetime(const QDDatetime when)
{
    QDString other("$AlarmOffset");
    if (HasItem(other))
        if (QDRESULT status = DeleteItem(other))
            return status;
    return WriteDatetime("$AlarmTime", when);
}

QDRESULT QDCalendarEntry::GetAlarmDescription(QDString* text) const
{
    if (!text)
        return QDReport(QDERR_NULL_POINTER);
    BOOL found = FALSE;
    QDString value = FirstText("$AlarmDescription", &found);
    if (!found)
        return QDWARN_NOT_FOUND;
    *text = value;
    return 0;
}

QDRESULT QDCalendarEntry::SetAlarmDescription(const QDString& text)
{
    return WriteText("$AlarmDescription", text);
}

QDRESULT QDCalendarEntry::SetDefaults(QDCALENTRYTYPE type, const QDString& owner)
{
    // Bodies keep their session as const; what is asked of it here is the session's own work.
    QDPellumSession* session = const_cast<QDPellumSession*>(GetSession());
    if (!session)
        return QDReport(QDERR_NO_BODY);
    QDString user = session->GetUserNameText();
    for (const char* name : {"Chair", "From", "Principal"})
        if (QDRESULT status = WriteText(name, user))
            return status;
    if (QDRESULT status = WriteText("Form", QDString("Appointment")))
        return status;
    if (QDRESULT status = WriteText("OrgTable", QDString("CO")))
        return status;
    QDString canonical;
    if (QDRESULT status = session->CanonicalizeName(owner, &canonical))
        return QDReport(status);
    if (QDRESULT status = WriteText("$BusyName", canonical))
        return status;
    if (QDRESULT status = WriteText("BookFreeTime", QDString("")))
        return status;
    if (type == QDCALENTRYTYPE_MEETING)
        if (QDRESULT status = WriteNumber("SequenceNum", 1))
            return status;
    if (QDRESULT status = WriteText("ExcludeFromView", QDString("D")))
        return status;
    // A value that is no single kind shows as an ordinary appointment.
    const Kind* kind = KindOf(type);
    return WriteNumber("_ViewIcon", kind ? kind->icon : Kinds[0].icon);
}

QDRESULT QDCalendarEntry::Save(unsigned short flags, int sendInvitations)
{
    QDCALENTRYTYPE kind = GetEntryType();
    if (QDRESULT status = QDNote::Save(flags))
        return status;
    if (kind != QDCALENTRYTYPE_MEETING || sendInvitations != 1)
        return 0;
    return SendInvitation();
}

QDRESULT QDCalendarEntry::SendInvitation()
{
    // Bodies keep their session as const; what is asked of it here is the session's own work.
    QDPellumSession* session = const_cast<QDPellumSession*>(GetSession());
    if (!session)
        return QDReport(QDERR_NO_BODY);
    QDInternational intl = session->GetInternational();

    QDMailMessage message;
    // Without a message nothing later can succeed: its failure is the one to report.
    if (QDRESULT status = CreateInvitationMessage(&message))
        return QDReport(status);
    QDText attendees;
    if (GetRequiredAttendees(&attendees) == 0)
        if (QDRESULT status = message.SetRecipients(QDRECIPIENTTYPE_PRIMARY, attendees))
            return QDReport(status);
    QDText optional;
    if (GetOptionalAttendees(&optional) == 0)
        if (QDRESULT status = message.SetRecipients(QDRECIPIENTTYPE_CC, optional))
            return QDReport(status);

    QDDatetimeRange range = GetDatetimeRange();
    const TIMEDATE_PAIR& pair = range.GetTIMEDATEPAIR();
    QDDatetime begin(pair.lower), end(pair.upper);
    QDDatetimeFormat format;
    (void)format.SetTimeZoneDisplay((QDTIMEZONEDISPLAY)2);  // constants in range
    (void)format.SetDateFormat((QDDATEFORMAT)1);
    (void)format.SetTimeFormat((QDTIMEFORMAT)1);  // constants in range
    (void)format.SetDatetimeDisplay((QDDATETIMEDISPLAY)2);
    QDString when;
    if (QDRESULT status = begin.GetText(&when, &format, &intl))
        return QDReport(status);

    QDString brief = GetBriefDescription();
    std::string subject = std::string("Invitation - ") + brief.GetBuf() + " (" + when.GetBuf() + ")";
    if (QDRESULT status = message.SetSubject(QDString(subject.c_str())))
        return QDReport(status);

    QDRichText body;
    if (GetDetailedDescription(&body) == 0) {
        QDString name("Body");
        QDRESULT status = HasItem(name)
                              ? message.CreateItem(name, body, BodyItemFlags, QDITEMOPTION_REPLACE, nullptr)
                              : message.CreateItem(name, &body, BodyItemFlags, QDITEMOPTION_REPLACE);
        if (status)
            return QDReport(status);
    }

    const UNIVERSALNOTEID* unid = GetUniversalID();
    char unidText[33];
    std::snprintf(unidText, sizeof unidText, "%08lx%08lx%08lx%08lx", (unsigned long)unid->file.date,
                  (unsigned long)unid->file.time, (unsigned long)unid->note.date, (unsigned long)unid->note.time);
    QDCalendarEntry invitation(message);
    QDString user = session->GetUserNameText();
    struct Step {
        const char* name;
        QDRESULT (*write)(QDCalendarEntry&, const char*, const void*);
        const void* value;
    };
    auto text = [](QDCalendarEntry& e, const char* n, const void* v) {
        return e.WriteText(n, *static_cast<const QDString*>(v));
    };
    auto number = [](QDCalendarEntry& e, const char* n, const void* v) {
        return e.WriteNumber(n, *static_cast<const double*>(v));
    };
    auto datetime = [](QDCalendarEntry& e, const char* n, const void* v) {
        return e.WriteDatetime(n, *static_cast<const QDDatetime*>(v));
    };
    QDString unidString(unidText), notice("I");
    const double sequence = 1, icon = InvitationIcon;
    const Step steps[] = {
        {"ApptUNID", text, &unidString}, {"Chair", text, &user},         {"EndDateTime", datetime, &end},
        {"From", text, &user},           {"NOTICETYPE", text, &notice},  {"Principal", text, &user},
        {"SequenceNum", number, &sequence}, {"StartDateTime", datetime, &begin}, {"Topic", text, &brief},
        {"_ViewIcon", number, &icon},
    };
    for (const Step& step : steps)
        if (QDRESULT status = step.write(invitation, step.name, step.value))
            return status;
    return message.Send(0);
}

QDCalendarEntry QDCalendarEntryArray::operator[](DWORD index) const
{
    QDCalendarEntry entry;
    GetNote(index, &entry);
    return entry;
}
