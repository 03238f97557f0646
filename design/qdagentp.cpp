/*
 * qdagentp.cpp: the properties of an agent as a program reads and changes them: flags, name and
 * alias, comment, server, template, public access, sharing, the twenty schedules and the documents
 * option, and the handle's forwarders. Nothing here writes an item: a setter changes the body's
 * members and the save writes them; getters that give a value throw their failure.
 */
#include "qdagent.h"

#include <string>

#include "qddoc.h"
#include "pcnote.h"
#include "pctime.h"

namespace {

constexpr DWORD kHour = 360000;
constexpr DWORD kDay = 24 * kHour;
constexpr DWORD kMaxNameBytes = 129;
constexpr DWORD kMaxServerChars = 256;

bool Empty(const QDString& text) { return text.IsNull() || text.GetBufLength() == 0; }

/* One row of the schedule table. */
struct ScheduleRow {
    DWORD trigger, documents, intervalType, interval, start, end;
    bool hidden, flagS, flagI;
};

ScheduleRow RowOf(QDAGENTSCHEDULE value)
{
    static const DWORD minutes[] = {30, 60, 120, 240, 480};
    if (value <= QDAGENTSCHEDULE_EVERY_8_HOURS)
        return {1, 3, 1, minutes[value], 0, kDay, false, true, false};
    if (value == QDAGENTSCHEDULE_DAILY)
        return {1, 3, 2, 1, kHour, 23 * kHour, false, true, false};
    if (value <= QDAGENTSCHEDULE_WEEKLY_DAY7)
        return {1, 3, 3, 1, 2 * kHour, (DWORD)value - 5, false, true, false};
    switch (value) {
    case QDAGENTSCHEDULE_MONTHLY: return {1, 3, 4, 1, 2 * kHour, 1, false, true, false};
    case QDAGENTSCHEDULE_NO_INTERVAL: return {1, 3, 0, 0, 0, 0, false, true, false};
    case QDAGENTSCHEDULE_ON_REQUEST: return {4, 4, 0, 0, 0, 0, false, false, false};
    case QDAGENTSCHEDULE_ON_REQUEST_HIDDEN: return {4, 4, 0, 0, 0, 0, true, false, false};
    case QDAGENTSCHEDULE_ON_EVENT_2: return {2, 0, 0, 0, 0, 0, false, true, false};
    case QDAGENTSCHEDULE_ON_EVENT_5: return {5, 0, 0, 0, 0, 0, false, true, false};
    default: return {3, 0, 0, 0, 0, 0, false, false, true};
    }
}

bool ValidDocumentsOption(DWORD value)
{
    return value == 0 || value == 1 || value == 3 || value == 4 || value == 5 || value == 6 || value == 8;
}

}  // namespace

/* ---- Flags ---- */

#define QDAGENT_FLAG_SETTER(Setter, Target, Expression, Mark) \
    QDRESULT QDAgentBody::Setter(int on)                      \
    {                                                         \
        Target = (Expression) ? 1 : 0;                        \
        StateFlags |= Mark;                                   \
        return 0;                                             \
    }

QDAGENT_FLAG_SETTER(SetIsEnabled, Flags.Enabled, on == 1, QDAGENTSTATE_ENABLEDCHANGED)
QDAGENT_FLAG_SETTER(SetHideFromBrowsers, Flags.HideFromBrowsers, on == 1, QDAGENTSTATE_MODIFIED)
QDAGENT_FLAG_SETTER(SetHideFromClients, Flags.HideFromClients, on == 1, QDAGENTSTATE_MODIFIED)
QDAGENT_FLAG_SETTER(SetHideFromR4Clients, Flags.HideFromR4Clients, on == 1, QDAGENTSTATE_MODIFIED)
QDAGENT_FLAG_SETTER(SetRunAsWebUser, Flags.RunAsWebUser, on == 1, QDAGENTSTATE_MODIFIED)
QDAGENT_FLAG_SETTER(SetShowSearchInSearchBarMenu, Flags.ShowInSearchBarMenu, on == 1, QDAGENTSTATE_MODIFIED)
QDAGENT_FLAG_SETTER(SetStoreHighlightsInDocuments, Flags.StoreHighlights, on == 1, QDAGENTSTATE_MODIFIED)
QDAGENT_FLAG_SETTER(SetChooseServerWhenEnabled, Schedule.ChooseServerWhenEnabled, on == 1, QDAGENTSTATE_MODIFIED)
QDAGENT_FLAG_SETTER(SetRunOnWeekends, Schedule.NoWeekends, on == 0, QDAGENTSTATE_MODIFIED)
QDAGENT_FLAG_SETTER(SetAllowDesignRefreshToModify, Flags.ProhibitDesignRefresh, on == 0, QDAGENTSTATE_MODIFIED)

#undef QDAGENT_FLAG_SETTER

QDRESULT QDAgentBody::Share(int shared)
{
    NOTEHANDLE note = GetNoteHandle();
    WORD cls = 0;
    // Header reads of a note held open cannot fail: the handle is live and the member known.
    (void)PcNoteInfoGet(note, NOTE_CLASS, &cls);
    if (shared) {
        cls &= (WORD)~NOTE_CLASS_PRIVATE;
        Flags.Private = 0;
    } else {
        cls |= NOTE_CLASS_PRIVATE;
        Flags.Private = 1;
        Flags.ProhibitDesignRefresh = 1;
    }
    // Setting the class of a note held open cannot fail: the handle is live and the member known.
    (void)PcNoteInfoSet(note, NOTE_CLASS, &cls);
    SetNoteType(((DWORD)QDNOTETYPEEXT_AGENT << 16) | cls);
    // The note class changes at once, but the load takes privacy from "$AssistFlags" and the
    // refresh setting from "$Flags": the next save must rewrite them, or it would store a private
    // class under a shared agent's items and the change would be gone when the agent is reopened.
    StateFlags |= QDAGENTSTATE_MODIFIED;
    return 0;
}

/* ---- Name, alias and title ---- */

QDRESULT QDAgentBody::SetName(const QDString& name)
{
    StateFlags |= QDAGENTSTATE_MODIFIED;
    if (Empty(name))
        return QDReport(QDERR_NULL_STRING);
    if (name.GetBufLength() > kMaxNameBytes)
        return QDReport(QDERR_AGENT_NAME_TOO_LONG);
    QDText pieces;
    QDRESULT parsed = name.Parse(QDString("|;"), &pieces, QDPARSE_TRIM);
    if (parsed != 0 && parsed != QDWARN_NOT_FOUND)
        return QDReport(parsed);
    QDString newName = pieces.GetCount() > 0 ? QDString(pieces[0]) : QDString("");
    QDString newAlias;
    for (DWORD i = 1; i < pieces.GetCount(); ++i) {
        if (i > 1)
            newAlias.Append(QDString(" | "));
        newAlias.Append(QDString(pieces[i]));
    }
    if (Empty(newName))
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!Empty(Name) && QDStringCompare(Name, newName, 1) != 0) {
        QDDatabaseBody* db = GetDatabaseBody();
        try {
            if (db && db->IsOpen() && db->AgentExists(newName))
                return QDReport(QDERR_AGENT_SPECIFIED_NAME_ALREADY);
        } catch (QDRESULT thrown) {
            return QDReport(thrown);
        }
    }
    Name = newName;
    if (pieces.GetCount() > 1)
        Alias = newAlias;
    Title = Name;
    if (!Empty(Alias)) {
        Title.Append(QDString(" | "));
        Title.Append(Alias);
    }
    return 0;
}

QDRESULT QDAgentBody::SetAlias(const QDString& alias)
{
    StateFlags |= QDAGENTSTATE_MODIFIED;
    if (!Empty(alias) && Name.GetBufLength() + alias.GetBufLength() > kMaxNameBytes)
        return QDReport(QDERR_AGENT_NAME_TOO_LONG);
    Alias = Empty(alias) ? QDString("") : alias;
    Title = Name;
    if (!Empty(alias)) {
        Title.Append(QDString(" | "));
        Title.Append(alias);
    }
    return 0;
}

QDRESULT QDAgentBody::EncloseNameInParens(const QDString& name, QDString* out, int enclose)
{
    if (!out)
        return QDReport(QDERR_NULL_POINTER);
    if (Empty(name))
        return QDReport(QDERR_NULL_STRING);
    const char* text = name.GetBuf();
    DWORD length = name.GetBufLength();
    bool opens = text[0] == '(';
    bool closes = text[length - 1] == ')';
    if (opens != closes) {
        *out = name;
        return 0;
    }
    if (enclose) {
        if (opens) {
            *out = name;
        } else {
            std::string enclosed = "(" + std::string(text, length) + ")";
            *out = QDString((QDPLATFORMTEXT)enclosed.c_str(), (DWORD)enclosed.size());
        }
        return 0;
    }
    if (opens)
        *out = length > 2 ? QDString((QDPLATFORMTEXT)(text + 1), length - 2) : QDString("");
    else
        *out = name;
    return 0;
}

QDRESULT QDAgentBody::GetNameAndAlias(const QDString& title, QDString* name, QDString* alias)
{
    if (!name && !alias)
        return QDReport(QDERR_NULL_POINTER);
    QDText pieces;
    QDRESULT parsed = title.Parse(QDString("|"), &pieces, QDPARSE_TRIM | QDPARSE_FIRST_ONLY);
    if (parsed != 0 && parsed != QDWARN_NOT_FOUND)
        return QDReport(parsed);
    if (name)
        *name = pieces.GetCount() > 0 ? QDString(pieces[0]) : QDString("");
    if (alias)
        *alias = pieces.GetCount() > 1 ? QDString(pieces[1]) : QDString("");
    return 0;
}

/* ---- Comment, server, template, public access ---- */

namespace {

/* The entries of a text item joined by ";", empty when the note has none; failures thrown. */
QDString JoinedText(QDNoteBody* note, const char* item)
{
    QDString name(item);
    if (!note->HasItem(name))
        return QDString("");
    QDText text;
    QDThrowIfError(note->GetItem(name, &text));
    QDString joined;
    QDThrowIfError(text.GetText(&joined, QDString(";")));
    return joined;
}

}  // namespace

QDString QDAgentBody::GetComment(int fromNote)
{
    return fromNote ? JoinedText(this, "$Comment") : Comment;
}

QDRESULT QDAgentBody::SetComment(const QDString& comment, int toNote)
{
    StateFlags |= QDAGENTSTATE_MODIFIED;
    if (!toNote) {
        Comment = comment;
        return 0;
    }
    if (Empty(comment))
        return DeleteItem(QDString("$Comment"), 1);
    return WriteText("$Comment", comment, ITEM_SIGN | ITEM_SUMMARY);
}

QDString QDAgentBody::GetServerName(int fromNote)
{
    return fromNote ? JoinedText(this, "$MachineName") : ServerName;
}

QDRESULT QDAgentBody::GetMachineName(QDString* out)
{
    if (!out)
        return QDReport(QDERR_NULL_POINTER);
    *out = QDString("");
    QDString name("$MachineName");
    if (!HasItem(name))
        return 0;
    QDText text;
    if (QDRESULT status = GetItem(name, &text))
        return status;
    if (text.GetCount() > 0)
        *out = QDString(text[0]);
    return 0;
}

QDRESULT QDAgentBody::SetServerName(const QDString& server, int toNote)
{
    if (server.GetLength() > kMaxServerChars)
        return QDReport(QDERR_OUT_OF_RANGE);
    StateFlags |= QDAGENTSTATE_SERVERCHANGED;
    if (!toNote) {
        ServerName = server;
        return 0;
    }
    return WriteText("$MachineName", server, ITEM_SIGN | ITEM_SUMMARY);
}

QDString QDAgentBody::GetInheritsFromTemplateName(int fromNote)
{
    return fromNote ? JoinedText(this, "$Class") : InheritsFrom;
}

QDRESULT QDAgentBody::SetInheritsFromTemplateName(const QDString& name, int toNote)
{
    StateFlags |= QDAGENTSTATE_MODIFIED;
    if (!toNote) {
        InheritsFrom = name;
        return 0;
    }
    if (Empty(name))
        return 0;
    return WriteText("$Class", name, ITEM_SUMMARY);
}

int QDAgentBody::GetAllowPublicAccessUsers(int fromNote)
{
    if (!fromNote)
        return Flags.PublicAccess;
    if (!HasItem(QDString("$PublicAccess")))
        return 0;
    return QDStringCompare(JoinedText(this, "$PublicAccess"), QDString("1"), 3) == 0 ? 1 : 0;
}

QDRESULT QDAgentBody::SetAllowPublicAccessUsers(int on, int toNote)
{
    StateFlags |= QDAGENTSTATE_MODIFIED;
    if (!toNote) {
        Flags.PublicAccess = on & 1;
        return 0;
    }
    if (on)
        return WriteText("$PublicAccess", QDString("1"), ITEM_SUMMARY);
    return DeleteItem(QDString("$PublicAccess"), 1);
}

/* ---- Schedule ---- */

QDAGENTSCHEDULE QDAgentBody::GetAgentSchedule() const
{
    switch (Schedule.TriggerType) {
    case 1:
        switch (Schedule.IntervalType) {
        case 0: return QDAGENTSCHEDULE_NO_INTERVAL;
        case 1:
            switch (Schedule.Interval) {
            case 30: return QDAGENTSCHEDULE_EVERY_30_MINUTES;
            case 60: return QDAGENTSCHEDULE_HOURLY;
            case 120: return QDAGENTSCHEDULE_EVERY_2_HOURS;
            case 240: return QDAGENTSCHEDULE_EVERY_4_HOURS;
            case 480: return QDAGENTSCHEDULE_EVERY_8_HOURS;
            default: QDThrow(QDERR_OUT_OF_RANGE);
            }
        case 2: return QDAGENTSCHEDULE_DAILY;
        case 3:
            if (Schedule.EndTime < 1 || Schedule.EndTime > 7)
                QDThrow(QDERR_INVALID_PARAMETER);
            return (QDAGENTSCHEDULE)(QDAGENTSCHEDULE_WEEKLY_DAY1 + Schedule.EndTime - 1);
        case 4: return QDAGENTSCHEDULE_MONTHLY;
        default: QDThrow(QDERR_OUT_OF_RANGE);
        }
    case 2: return QDAGENTSCHEDULE_ON_EVENT_2;
    case 3: return QDAGENTSCHEDULE_ON_EVENT_3;
    case 5: return QDAGENTSCHEDULE_ON_EVENT_5;
    case 4: return Schedule.Hidden ? QDAGENTSCHEDULE_ON_REQUEST_HIDDEN : QDAGENTSCHEDULE_ON_REQUEST;
    default: QDThrow(QDERR_INVALID_PARAMETER);
    }
}

QDRESULT QDAgentBody::SetAgentSchedule(QDAGENTSCHEDULE value)
{
    StateFlags |= QDAGENTSTATE_MODIFIED;
    if (value == GetAgentSchedule())
        return 0;
    if (value > QDAGENTSCHEDULE_ON_EVENT_3)
        return QDERR_INVALID_PARAMETER;
    ScheduleRow row = RowOf(value);
    Schedule.TriggerType = row.trigger;
    Schedule.DocumentsOption = row.documents;
    Schedule.IntervalType = row.intervalType;
    Schedule.Interval = row.interval;
    Schedule.StartTime = row.start;
    Schedule.EndTime = row.end;
    Schedule.Hidden = row.hidden ? 1 : 0;
    Flags.FlagS = row.flagS ? 1 : 0;
    Flags.FlagI = row.flagI ? 1 : 0;
    PcTimeConstant(0, &Schedule.StartDate);
    PcTimeConstant(0, &Schedule.EndDate);
    return 0;
}

DWORD QDAgentBody::GetStartHour() const
{
    DWORD hour = Schedule.StartTime / kHour;
    if (hour > 24)
        return QDReport(QDERR_OUT_OF_RANGE);
    return hour;
}

QDRESULT QDAgentBody::SetStartHour(DWORD hour)
{
    StateFlags |= QDAGENTSTATE_MODIFIED;
    if (hour > 24)
        return QDReport(QDERR_OUT_OF_RANGE);
    Schedule.StartTime = hour * kHour;
    return 0;
}

DWORD QDAgentBody::GetEndHour() const
{
    DWORD hour = Schedule.EndTime / kHour;
    if (hour > 24)
        QDThrow(QDERR_OUT_OF_RANGE);
    return hour;
}

QDRESULT QDAgentBody::SetEndHour(DWORD hour)
{
    StateFlags |= QDAGENTSTATE_MODIFIED;
    if (hour > 24)
        return QDReport(QDERR_OUT_OF_RANGE);
    Schedule.EndTime = hour * kHour;
    return 0;
}

DWORD QDAgentBody::GetDayOfMonth() const
{
    if (Schedule.EndTime > 31)
        QDThrow(QDERR_OUT_OF_RANGE);
    return Schedule.EndTime;
}

QDRESULT QDAgentBody::SetDayOfMonth(DWORD day)
{
    StateFlags |= QDAGENTSTATE_MODIFIED;
    if (day > 31)
        return QDReport(QDERR_OUT_OF_RANGE);
    Schedule.EndTime = day;
    return 0;
}

QDRESULT QDAgentBody::SetStartDate(const QDDatetime& date)
{
    StateFlags |= QDAGENTSTATE_MODIFIED;
    Schedule.StartDate = date.GetTIMEDATE();
    return 0;
}

QDRESULT QDAgentBody::SetEndDate(const QDDatetime& date)
{
    StateFlags |= QDAGENTSTATE_MODIFIED;
    Schedule.EndDate = date.GetTIMEDATE();
    return 0;
}

QDAGENTDOCUMENTSOPTION QDAgentBody::GetAgentDocumentsOption() const
{
    if (!ValidDocumentsOption(Schedule.DocumentsOption))
        QDThrow(QDERR_INVALID_PARAMETER);
    return (QDAGENTDOCUMENTSOPTION)Schedule.DocumentsOption;
}

QDRESULT QDAgentBody::SetAgentDocumentsOption(QDAGENTDOCUMENTSOPTION value)
{
    StateFlags |= QDAGENTSTATE_MODIFIED;
    if (!ValidDocumentsOption(value))
        return QDReport(QDERR_INVALID_PARAMETER);
    Schedule.DocumentsOption = value;
    return 0;
}

/* ---- "$AssistFlags" text ---- */

int QDAgentBody::AgentFlagIsSet(const QDString& flags, QDAGENTFLAGS flag)
{
    if (Empty(flags))
        return 0;
    const char* text = flags.GetBuf();
    for (DWORD i = 0; i < flags.GetBufLength(); ++i)
        if (text[i] == (char)flag)
            return 1;
    return 0;
}

QDRESULT QDAgentBody::SetAgentFlag(const QDString& flags, QDAGENTFLAGS flag, int on, QDString* out)
{
    if (!out)
        return QDReport(QDERR_NULL_STRING);
    std::string text = Empty(flags) ? std::string() : std::string(flags.GetBuf(), flags.GetBufLength());
    if (on) {
        if (text.find((char)flag) == std::string::npos)
            text += (char)flag;
    } else {
        std::string kept;
        for (char c : text)
            if (c != (char)flag)
                kept += c;
        text = kept;
    }
    *out = QDString((QDPLATFORMTEXT)text.c_str(), (DWORD)text.size());
    return 0;
}

/* ---- The agent handle's forwarders ---- */

#define QDAGENT_GET(Type, Name, Call) \
    Type QDAgent::Name() const { return AgentOrThrow()->Call; }
#define QDAGENT_SET(Name, Params, Call) \
    QDRESULT QDAgent::Name Params { return ForwardAgent([&](QDAgentBody* agent) { return agent->Call; }); }

QDAGENT_GET(int, GetIsEnabled, GetIsEnabled())
QDAGENT_SET(SetIsEnabled, (int on), SetIsEnabled(on))
QDAGENT_GET(int, GetIsShared, GetIsShared())
QDAGENT_SET(Share, (int shared), Share(shared))
QDAGENT_GET(int, GetHideFromBrowsers, GetHideFromBrowsers())
QDAGENT_SET(SetHideFromBrowsers, (int on), SetHideFromBrowsers(on))
QDAGENT_GET(int, GetHideFromClients, GetHideFromClients())
QDAGENT_SET(SetHideFromClients, (int on), SetHideFromClients(on))
QDAGENT_GET(int, GetHideFromR4Clients, GetHideFromR4Clients())
QDAGENT_SET(SetHideFromR4Clients, (int on), SetHideFromR4Clients(on))
QDAGENT_GET(int, GetRunAsWebUser, GetRunAsWebUser())
QDAGENT_SET(SetRunAsWebUser, (int on), SetRunAsWebUser(on))
QDAGENT_GET(int, GetShowSearchInSearchBarMenu, GetShowSearchInSearchBarMenu())
QDAGENT_SET(SetShowSearchInSearchBarMenu, (int on), SetShowSearchInSearchBarMenu(on))
QDAGENT_GET(int, GetStoreHighlightsInDocuments, GetStoreHighlightsInDocuments())
QDAGENT_SET(SetStoreHighlightsInDocuments, (int on), SetStoreHighlightsInDocuments(on))
QDAGENT_GET(int, GetChooseServerWhenEnabled, GetChooseServerWhenEnabled())
QDAGENT_SET(SetChooseServerWhenEnabled, (int on), SetChooseServerWhenEnabled(on))
QDAGENT_GET(int, GetRunOnWeekends, GetRunOnWeekends())
QDAGENT_SET(SetRunOnWeekends, (int on), SetRunOnWeekends(on))
QDAGENT_GET(int, GetAllowDesignRefreshToModify, GetAllowDesignRefreshToModify())
QDAGENT_SET(SetAllowDesignRefreshToModify, (int on), SetAllowDesignRefreshToModify(on))
QDAGENT_GET(int, GetAllowPublicAccessUsers, GetAllowPublicAccessUsers(0))
QDAGENT_SET(SetAllowPublicAccessUsers, (int on), SetAllowPublicAccessUsers(on, 0))
QDAGENT_GET(int, IsR3Macro, IsR3Macro())
QDAGENT_SET(SetName, (const QDString& name), SetName(name))
QDAGENT_SET(SetAlias, (const QDString& alias), SetAlias(alias))
QDAGENT_GET(QDString, GetComment, GetComment(0))
QDAGENT_SET(SetComment, (const QDString& comment), SetComment(comment, 0))
QDAGENT_GET(QDString, GetServerName, GetServerName(0))
QDAGENT_SET(SetServerName, (const QDString& server), SetServerName(server, 0))
QDAGENT_GET(QDString, GetInheritsFromTemplateName, GetInheritsFromTemplateName(0))
QDAGENT_SET(SetInheritsFromTemplateName, (const QDString& name), SetInheritsFromTemplateName(name, 0))
QDAGENT_GET(QDAGENTSCHEDULE, GetAgentSchedule, GetAgentSchedule())
QDAGENT_SET(SetAgentSchedule, (QDAGENTSCHEDULE value), SetAgentSchedule(value))
QDAGENT_GET(DWORD, GetStartHour, GetStartHour())
QDAGENT_SET(SetStartHour, (DWORD hour), SetStartHour(hour))
QDAGENT_GET(DWORD, GetEndHour, GetEndHour())
QDAGENT_SET(SetEndHour, (DWORD hour), SetEndHour(hour))
QDAGENT_GET(DWORD, GetDayOfMonth, GetDayOfMonth())
QDAGENT_SET(SetDayOfMonth, (DWORD day), SetDayOfMonth(day))
QDAGENT_GET(QDDatetime, GetStartDate, GetStartDate())
QDAGENT_GET(QDDatetime, GetEndDate, GetEndDate())
QDAGENT_SET(SetStartDate, (const QDDatetime& date), SetStartDate(date))
QDAGENT_SET(SetEndDate, (const QDDatetime& date), SetEndDate(date))
QDAGENT_GET(QDAGENTDOCUMENTSOPTION, GetAgentDocumentsOption, GetAgentDocumentsOption())
QDAGENT_SET(SetAgentDocumentsOption, (QDAGENTDOCUMENTSOPTION value), SetAgentDocumentsOption(value))
QDAGENT_GET(QDACTIONTYPE, GetActionType, GetActionType(0))
QDAGENT_SET(Save, (WORD flags), Save(flags))
QDAGENT_SET(GetFormula, (QDFormula * formula, QDAGENTFORMULATYPE * type) const, GetFormula(formula, type, 0))
QDAGENT_SET(SetFormula, (const QDFormula& formula, QDAGENTFORMULATYPE type), SetFormula(formula, type, 0))
QDAGENT_SET(GetOrvaneScript, (QDOrvaneScript * script) const, GetOrvaneScript(script, 0))
QDAGENT_SET(SetOrvaneScript, (const QDOrvaneScript& script), SetOrvaneScript(script, 0))
QDAGENT_SET(GetSimpleActions, (QDSimpleActions * actions) const, GetSimpleActions(actions, 0))
QDAGENT_SET(SetSimpleActions, (const QDSimpleActions& actions), SetSimpleActions(actions, 0))
QDAGENT_SET(GetJavaCode, (QDAgentJava * out) const, GetJavaCode(out, 0))
QDAGENT_SET(CreateJavaCode, (const QDAgentJava& source, QDAgentJava* out), CreateJavaCode(source, out))
QDAGENT_SET(CreateJavaCode,
            (const QDString& baseClassName, const QDString& codePath, const QDText& filenames, QDAgentJava* out),
            CreateJavaCode(baseClassName, codePath, filenames, out))
QDAGENT_SET(SetSearches, (const QDSearches& searches), SetSearches(searches, 0))
QDAGENT_GET(QDAgentRunData, GetAgentRunData, GetAgentRunData())
QDAGENT_GET(QDText, GetAgentOutputFromMemory, GetAgentOutputFromMemory())
QDAGENT_SET(ConvertR3MacroToAgent, (), ConvertR3MacroToAgent())
QDAGENT_SET(Execute, (WORD flags, QDAGENTOUTPUTOPTION option) const, Execute(flags, option))
QDAGENT_SET(Execute, (const QDDocument& document, WORD flags, QDAGENTOUTPUTOPTION option) const,
            Execute(document, flags, option))
QDAGENT_SET(Execute, (const QDDocumentArray& documents, WORD flags, QDAGENTOUTPUTOPTION option) const,
            Execute(documents, flags, option))

#undef QDAGENT_GET
#undef QDAGENT_SET

QDRESULT QDAgent::GetSearches(QDSearches* searches) const
{
    return AgentOrThrow()->GetSearches(searches, 0);
}
