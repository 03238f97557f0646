/*
 * qdagent.cpp: agent design notes: the agent body (built over an open note or for a new agent), the
 * load step that reads the agent's items into its members once, the synchronisation that writes
 * them back (agent format or old macro format), the save, and the agent handle with its type
 * checks and forwarders. Its rule: members change only in memory, and only the save writes items.
 */
#include "qdagent.h"

#include <cstring>
#include <string>

#include "qddesflg.h"
#include "qddoc.h"
#include "qdform.h"
#include "qdsession.h"
#include "pcagent.h"
#include "pcdb.h"
#include "pcenv.h"
#include "pcmem.h"
#include "../core/scoped.h"
#include "pcnote.h"
#include "pctime.h"

namespace {

/* The longest title, in platform bytes, the parentheses of a hidden agent included. */
constexpr DWORD kMaxTitleBytes = 129;

bool IsAgentType(DWORD notetype)
{
    return (notetype & 0x80200u) == 0x80200u;
}

bool Empty(const QDString& text) { return text.IsNull() || text.GetBufLength() == 0; }

/* The agent word and other word bits of the "$Flags" characters an agent keeps. */
constexpr WORD kFlagB = 0x0001, kFlagS = 0x0002, kFlagE = 0x0004, kFlagf = 0x0008, kFlagI = 0x0010,
               kFlagJ = 0x0020, kFlagL = 0x0040, kFlagq = 0x0080, kFlagu = 0x0800;
constexpr WORD kOtherM = 0x0002, kOtherP = 0x0010, kOtherV = 0x0040, kOthern = 0x0100, kOtherw = 0x0200,
               kOther3 = 0x0400, kOther4 = 0x0800;

bool ScheduledTrigger(DWORD trigger) { return trigger == 1 || trigger == 2 || trigger == 5; }

}  // namespace

/* ---- Construction, opening and closing ---- */

QDAgentBody::QDAgentBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status)
    : QDNoteBody(notehandle, db, status)
{
    *status = LoadCaught();
}

QDAgentBody::QDAgentBody(QDDatabaseBody* db, const QDString& name, int shared, QDRESULT* status)
    : QDNoteBody(db, ((DWORD)QDNOTETYPEEXT_AGENT << 16) | NOTE_CLASS_FILTER, status)
{
    if (*status != 0)
        return;
    if (!db || Empty(name)) {
        *status = QDERR_NULL_STRING;
        return;
    }
    if ((*status = InitAgentBody()) != 0)
        return;
    if ((*status = EncloseNameInParens(name, &Title, 0)) != 0)
        return;
    if ((*status = GetNameAndAlias(Title, &Name, &Alias)) != 0)
        return;
    if (Empty(Name)) {
        *status = QDERR_NULL_STRING;
        return;
    }
    Action.ActionType = QDACTIONTYPE_SIMPLE_ACTIONS;
    Action.FormulaType = QDAGENTFORMULATYPE_3;
    Flags.Enabled = 1;
    Flags.Private = shared ? 0 : 1;
    Schedule.TriggerType = 4;
    Schedule.DocumentsOption = 4;
    char info[256] = {0};
    char inherits[128] = {0};
    if (PcDbInfoGet(DbHandleOrZero(), info) == NOERROR && PcDbInfoField(info, 3, inherits, sizeof inherits) == NOERROR &&
        inherits[0])
        Flags.ProhibitDesignRefresh = 1;
    StateFlags = QDAGENTSTATE_LOADED | QDAGENTSTATE_NEW | QDAGENTSTATE_MODIFIED | QDAGENTSTATE_AGENTFORMAT |
                 QDAGENTSTATE_SERVERCHANGED | QDAGENTSTATE_ENABLEDCHANGED;
    QDThrowAllErrorsScope quiet(0);
    *status = SyncAgent();
}

QDAgentBody::~QDAgentBody()
{
    QDThrowAllErrorsScope quiet(0);
    Close();
    if (QDAgentJavaBody* own = Action.JavaCode.GetAgentJavaBody())
        own->ForgetAgent();
}

QDRESULT QDAgentBody::InitAgentBody()
{
    Flags = AgentFlagBits{};
    Schedule = ScheduleRecord{};
    AgentHandle = RunContext = 0;
    DroppedJavaFiles = QDText();
    if (QDRESULT status = ClearAgentAction())
        return QDReport(status);
    StateFlags &= (BYTE)~QDAGENTSTATE_LOADED;
    return 0;
}

QDRESULT QDAgentBody::Open(DWORD flags)
{
    if (flags != 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (NoteHandle && (StateFlags & QDAGENTSTATE_LOADED))
        return QDWARN_ALREADY_OPEN;
    if (!NoteHandle) {
        QDRESULT status = QDNoteBody::Open(0);
        if (status != 0 && status != QDWARN_ALREADY_OPEN)
            return status;
    }
    return LoadCaught();
}

/* The load step as a status: a stored value the readers cannot convert is thrown by some of the
 * calls they make, and a load reports it rather than letting it out of a constructor. */
QDRESULT QDAgentBody::LoadCaught()
{
    try {
        return Load();
    } catch (QDRESULT thrown) {
        StateFlags &= (BYTE)~QDAGENTSTATE_LOADED;
        return QDReport(thrown);
    }
}

QDRESULT QDAgentBody::Close()
{
    if (!NoteHandle)
        return QDWARN_NOT_OPEN;
    ReleaseRun();
    {
        QDThrowAllErrorsScope quiet(0);
        (void)ClearAgentAction();  // the agent is closed whatever clearing its action says
    }
    StateFlags &= (BYTE)~QDAGENTSTATE_LOADED;
    return QDNoteBody::Close();
}

void QDAgentBody::ReleaseRun()
{
    if (RunContext) {
        PcAgentContextDestroy(RunContext);
        RunContext = 0;
    }
    if (AgentHandle) {
        PcAgentClose(AgentHandle);
        AgentHandle = 0;
    }
}

BOOL QDAgentBody::IsModified()
{
    return (StateFlags & (QDAGENTSTATE_MODIFIED | QDAGENTSTATE_SERVERCHANGED | QDAGENTSTATE_ENABLEDCHANGED)) ||
           QDNoteBody::IsModified();
}

QDText QDAgentBody::GetAgentOutputFromMemory() const
{
    QDText copy;
    if (OutputText.GetTextBody() && OutputText.GetCount() > 0)
        QDThrowIfError(copy.SetValue(OutputText));
    return copy;
}

/* ---- Loading ---- */

QDRESULT QDAgentBody::Load()
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (QDRESULT status = InitAgentBody())
        return status;
    StateFlags &= (BYTE)~(QDAGENTSTATE_NEW | QDAGENTSTATE_MODIFIED | QDAGENTSTATE_SERVERCHANGED |
                          QDAGENTSTATE_ENABLEDCHANGED);
    RunInfoWritten = FALSE;
    QDRESULT typeStatus = 0;
    if (!(NoteClass & NOTE_CLASS_FILTER) || QDGetNoteTypeExt(NoteHandle, NoteClass, &typeStatus) != QDNOTETYPEEXT_AGENT)
        return QDReport(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
    if (GetItemType(QDString("$TITLE")) != 0x501)
        return QDReport(QDERR_AGENT_HAVE_NAME);
    QDString first;
    {
        QDText title;
        if (QDRESULT status = GetItem(QDString("$TITLE"), &title))
            return status;
        if (title.GetCount() > 0)
            first = QDString(title[0]);
    }
    if (QDRESULT status = EncloseNameInParens(first, &Title, 0))
        return status;
    if (QDRESULT status = GetNameAndAlias(Title, &Name, &Alias))
        return status;
    try {
        Comment = GetComment(1);
        InheritsFrom = GetInheritsFromTemplateName(1);
    } catch (QDRESULT thrown) {
        return QDReport(thrown);
    }
    if (!HasItem(QDString("$AssistInfo"))) {
        StateFlags &= (BYTE)~QDAGENTSTATE_LOADED;
        return LoadV3();
    }
    StateFlags |= QDAGENTSTATE_AGENTFORMAT;

    ASSISTINFO info{};
    {
        QDItem item;
        if (QDRESULT status = GetItem(QDString("$AssistInfo"), &item))
            return status;
        if (item.GetType() != TYPE_ASSISTANT_INFO)
            return QDReport(QDERR_CORRUPT);
        if (QDRESULT status = item.ReadODS(ODSLength(ODS_WORD), ODS_ASSISTINFO, &info))
            return status;
    }
    if (info.Version > ASSISTINFO_VERSION)
        return QDReport(QDERR_CORRUPT);
    Schedule.TriggerType = info.TriggerType;
    Schedule.DocumentsOption = info.SearchType;
    Schedule.IntervalType = info.IntervalType;
    Schedule.Interval = info.Interval;
    Schedule.StartTime = info.Time1;
    Schedule.EndTime = info.Time2;
    Schedule.StartDate = info.StartDate;
    Schedule.EndDate = info.EndDate;
    Schedule.Hidden = (info.Flags & ASSISTINFO_HIDDEN) ? 1 : 0;
    Schedule.NoWeekends = (info.Flags & ASSISTINFO_NOWEEKENDS) ? 1 : 0;
    Schedule.SpecialNote = (info.Flags & ASSISTINFO_SPECIALNOTE) ? 1 : 0;
    Schedule.ChooseServerWhenEnabled = (info.Flags & ASSISTINFO_CHOOSESERVER) ? 1 : 0;
    Flags.StoreHighlights = (info.Flags & ASSISTINFO_STOREHIGHLIGHTS) ? 1 : 0;

    if (!HasItem(QDString("$AssistFlags")))
        return QDReport(QDERR_CORRUPT);
    QDString assist;
    {
        QDText flags;
        if (QDRESULT status = GetItem(QDString("$AssistFlags"), &flags))
            return status;
        if (QDRESULT status = flags.GetText(&assist, QDString(";")))
            return status;
    }
    Flags.Enabled = AgentFlagIsSet(assist, QDAGENTFLAGS_ENABLED);
    Flags.FlagN = AgentFlagIsSet(assist, QDAGENTFLAGS_FORMULA_TYPE_2);
    Flags.Private = AgentFlagIsSet(assist, QDAGENTFLAGS_PRIVATE);

    QDDesignFlags design;
    if (QDRESULT status = design.Load(this))
        return status;
    Flags.ProhibitDesignRefresh = (design.OtherFlags & kOtherP) ? 1 : 0;
    Flags.ShowInSearchBarMenu = (design.AgentFlags & kFlagq) ? 1 : 0;
    Flags.HideFromClients = (design.OtherFlags & kOthern) ? 1 : 0;
    Flags.HideFromR4Clients = (design.OtherFlags & kOther4) ? 1 : 0;
    Flags.FlagI = (design.AgentFlags & kFlagI) ? 1 : 0;
    Flags.FlagS = (design.AgentFlags & kFlagS) ? 1 : 0;
    Flags.HideFromBrowsers = (design.OtherFlags & kOtherw) ? 1 : 0;
    Flags.RunAsWebUser = (design.AgentFlags & kFlagu) ? 1 : 0;

    try {
        Flags.PublicAccess = GetAllowPublicAccessUsers(1) ? 1 : 0;
    } catch (QDRESULT thrown) {
        return QDReport(thrown);
    }
    if (QDRESULT status = GetMachineName(&ServerName))
        return status;

    LastUpdatedBy = QDString("");
    if (WORD count = PcItemTextCount(NoteHandle, "$UpdatedBy")) {
        char buffer[256] = {0};
        WORD length = PcItemTextEntry(NoteHandle, "$UpdatedBy", (WORD)(count - 1), buffer, 255);
        LastUpdatedBy = QDString((QDPLATFORMTEXT)buffer, length);
    }

    if (QDRESULT status = GetSearches(&Searches, 1))
        return status;
    if (QDRESULT status = ReadAction())
        return status;
    StateFlags |= QDAGENTSTATE_LOADED;
    return 0;
}

/* ---- Synchronising and saving ---- */

QDRESULT QDAgentBody::WriteText(const char* item, const QDString& text, WORD flags)
{
    return CreateItem(QDString(item), TYPE_TEXT, text.GetBuf(), text.GetBufLength(), flags, QDITEMOPTION_REPLACE,
                      nullptr);
}

QDRESULT QDAgentBody::SyncAgent()
{
    if (!(StateFlags & QDAGENTSTATE_LOADED))
        return QDReport(QDERR_AGENT_WAS_NOT_INITIALIZED);
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (StateFlags & QDAGENTSTATE_MODIFIED) {
        const QDPellumSession* session = GetSession();
        TIMEDATE now{};
        if (session)
            now = session->GetCurrentDatetime().GetTIMEDATE();
        else
            PcTimeNow(&now);
        if (QDRESULT status = CreateItem(QDString("$AssistVersion"), TYPE_TIME, &now, sizeof now, ITEM_SUMMARY,
                                         QDITEMOPTION_REPLACE, nullptr))
            return status;
    }
    if (!(StateFlags & QDAGENTSTATE_AGENTFORMAT) && !UsesR4Features()) {
        if (StateFlags & QDAGENTSTATE_MODIFIED)
            if (QDRESULT status = SyncR3Macro())
                return status;
        QDRESULT status = 0;
        if (Schedule.TriggerType == 1 && !Empty(ServerName)) {
            if (StateFlags & QDAGENTSTATE_SERVERCHANGED)
                status = WriteText("$MachineName", ServerName, ITEM_SIGN | ITEM_SUMMARY);
        } else {
            status = DeleteItem(QDString("$MachineName"), 1);
        }
        return status;
    }
    if ((StateFlags & QDAGENTSTATE_MODIFIED) || Flags.IsR3Macro) {
        if (QDRESULT status = WriteFullAgent())
            return status;
    } else if (StateFlags & QDAGENTSTATE_ENABLEDCHANGED) {
        if (QDRESULT status = WriteEnabledOnly())
            return status;
    }
    if (QDRESULT status = WriteServerName())
        return status;
    return RefreshItems();
}

QDRESULT QDAgentBody::WriteEnabledOnly()
{
    char text[256] = {0};
    WORD length = PcItemTextCount(NoteHandle, "$AssistFlags")
                      ? PcItemTextEntry(NoteHandle, "$AssistFlags", 0, text, sizeof text - 1)
                      : 0;
    QDString assist;
    if (QDRESULT status = SetAgentFlag(QDString((QDPLATFORMTEXT)text, length), QDAGENTFLAGS_ENABLED, Flags.Enabled,
                                       &assist))
        return status;
    return WriteText("$AssistFlags", assist, ITEM_SIGN | ITEM_SUMMARY);
}

QDRESULT QDAgentBody::WriteServerName()
{
    if (ScheduledTrigger(Schedule.TriggerType)) {
        if (Schedule.ChooseServerWhenEnabled || Empty(ServerName))
            return DeleteItem(QDString("$MachineName"), 1);
        if (StateFlags & QDAGENTSTATE_SERVERCHANGED)
            return WriteText("$MachineName", ServerName, ITEM_SIGN | ITEM_SUMMARY);
        return 0;
    }
    return DeleteItem(QDString("$MachineName"), 1);
}

QDRESULT QDAgentBody::WriteAssistInfo()
{
    ASSISTINFO info{};
    info.Version = ASSISTINFO_VERSION;
    info.TriggerType = (WORD)Schedule.TriggerType;
    info.SearchType = (WORD)Schedule.DocumentsOption;
    info.IntervalType = (WORD)Schedule.IntervalType;
    info.Interval = (WORD)Schedule.Interval;
    info.Time1 = Schedule.StartTime;
    info.Time2 = Schedule.EndTime;
    info.StartDate = Schedule.StartDate;
    info.EndDate = Schedule.EndDate;
    info.Flags = (Schedule.Hidden ? ASSISTINFO_HIDDEN : 0) | (Schedule.NoWeekends ? ASSISTINFO_NOWEEKENDS : 0) |
                 (Flags.StoreHighlights ? ASSISTINFO_STOREHIGHLIGHTS : 0) |
                 (Schedule.SpecialNote ? ASSISTINFO_SPECIALNOTE : 0) |
                 (Schedule.ChooseServerWhenEnabled ? ASSISTINFO_CHOOSESERVER : 0);
    WORD length = ODSLength(ODS_ASSISTINFO);
    QDOwnedBlock block;
    if (STATUS status = block.Alloc(0, length))
        return QDReport(QDPlatformStatus(status));
    QDLockedBlock at(block.Get());
    if (!at)
        return QDReport(QDERR_NO_MEMORY);
    void* write = at.Get();
    PcOdsWrite(&write, ODS_ASSISTINFO, &info, 1);
    // The item copies the value: the block goes however the making of the item ends.
    return CreateItem(QDString("$AssistInfo"), TYPE_ASSISTANT_INFO, at.Get(), length, ITEM_SIGN, QDITEMOPTION_REPLACE,
                      nullptr);
}

QDRESULT QDAgentBody::WriteFullAgent()
{
    Flags.IsR3Macro = 0;
    StateFlags |= QDAGENTSTATE_AGENTFORMAT;
    static const char* const oldItems[] = {"$SimpleQuery", "$Formula", "$Formula2", "$Type",
                                           "$Operation",   "$Scan",    "$Period",   "$Highlight"};
    for (const char* item : oldItems)
        if (QDRESULT status = DeleteItem(QDString(item), 1))
            return status;
    WORD cls = Flags.Private ? (WORD)(NOTE_CLASS_FILTER | NOTE_CLASS_PRIVATE) : (WORD)NOTE_CLASS_FILTER;
    if (Schedule.SpecialNote)
        cls |= NOTE_CLASS_DEFAULT;
    // Setting the class of a note held open cannot fail: the handle is live and the member known.
    (void)PcNoteInfoSet(NoteHandle, NOTE_CLASS, &cls);
    SetNoteType(((DWORD)QDNOTETYPEEXT_AGENT << 16) | cls);

    QDString title;
    if (QDRESULT status = EncloseNameInParens(Title, &title, Schedule.TriggerType == 4 && Schedule.Hidden))
        return status;
    if (title.GetBufLength() > kMaxTitleBytes)
        return QDReport(QDERR_AGENT_NAME_TOO_LONG);
    if (QDRESULT status = WriteText("$TITLE", title, ITEM_SIGN | ITEM_SUMMARY))
        return status;
    if (QDRESULT status = SetComment(Comment, 1))
        return status;

    QDString assist(""), next;
    const struct {
        QDAGENTFLAGS flag;
        unsigned on;
    } assistFlags[] = {{QDAGENTFLAGS_ENABLED, Flags.Enabled},
                       {QDAGENTFLAGS_FORMULA_TYPE_2, Flags.FlagN},
                       {QDAGENTFLAGS_HIDDEN, Schedule.Hidden},
                       {QDAGENTFLAGS_PRIVATE, Flags.Private}};
    for (const auto& entry : assistFlags) {
        if (QDRESULT status = SetAgentFlag(assist, entry.flag, entry.on, &next))
            return status;
        assist = next;
    }
    if (QDRESULT status = WriteText("$AssistFlags", assist, ITEM_SIGN | ITEM_SUMMARY))
        return status;

    QDRESULT classStatus = (Flags.Private || Flags.ProhibitDesignRefresh)
                               ? DeleteItem(QDString("$Class"), 1)
                               : SetInheritsFromTemplateName(InheritsFrom, 1);
    if (classStatus)
        return classStatus;
    if (QDRESULT status = WriteText("$AssistTrigger", QDString(Schedule.TriggerType), ITEM_SIGN | ITEM_SUMMARY))
        return status;
    if (QDRESULT status = WriteAssistInfo())
        return status;
    if (QDRESULT status = SetSearches(Searches, 1))
        return status;
    if (QDRESULT status = WriteAction())
        return status;

    QDDesignFlags design;
    if (HasItem(QDString("$Flags")))
        if (QDRESULT status = design.Load(this))
            return status;
    design.SetAgentFlag(kFlagL, Action.ActionType == QDACTIONTYPE_SCRIPT);
    design.SetAgentFlag(kFlagJ, Action.ActionType == QDACTIONTYPE_JAVA);

    char user[257] = {0};
    if (STATUS status = PcUserNameCurrent(user))
        return QDReport(QDPlatformStatus(status));
    if (QDRESULT status = WriteText("$UpdatedBy", QDString((QDPLATFORMTEXT)user), ITEM_SUMMARY))
        return status;

    Flags.FlagS = ScheduledTrigger(Schedule.TriggerType) ? 1 : 0;
    design.SetAgentFlag(kFlagf, TRUE);
    design.SetAgentFlag(kFlagI, Flags.FlagI);
    design.SetOtherFlag(kOtherP, Flags.ProhibitDesignRefresh);
    design.SetOtherFlag(kOtherV, Flags.Private);
    design.SetAgentFlag(kFlagq, Flags.ShowInSearchBarMenu);
    design.SetOtherFlag(kOtherw, Flags.HideFromBrowsers);
    design.SetOtherFlag(kOthern, Flags.HideFromClients);
    design.SetOtherFlag(kOther4, Flags.HideFromR4Clients);
    design.SetAgentFlag(kFlagu, Flags.RunAsWebUser);
    design.SetAgentFlag(kFlagS, Flags.FlagS);

    if (QDRESULT status = SetAllowPublicAccessUsers(Flags.PublicAccess, 1))
        return status;
    design.SetOtherFlag(kOther3, TRUE);
    design.SetAgentFlag(kFlagB, FALSE);
    design.SetAgentFlag(kFlagE, FALSE);
    design.SetOtherFlag(kOtherM, FALSE);
    if (QDRESULT status = design.Save(this))
        return status;

    if (StateFlags & QDAGENTSTATE_NEW) {
        TIMEDATE earliest{};
        PcTimeConstant(0, &earliest);
        if (QDRESULT status = CreateItem(QDString("$AssistLastRun"), TYPE_TIME, &earliest, sizeof earliest,
                                         ITEM_SIGN | ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr))
            return status;
        double none = 0;
        if (QDRESULT status = CreateItem(QDString("$AssistDocCount"), TYPE_NUMBER, &none, sizeof none,
                                         ITEM_SIGN | ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr))
            return status;
        if (QDRESULT status = DeleteItem(QDString("$LeftToDo"), 1))
            return status;
        // A new agent is synchronised by its constructor and again by its first save: its empty run
        // information is written once, not once per synchronisation.
        if (!RunInfoWritten)
            if (QDRESULT status = SetAgentRunInfo())
                return status;
    }
    return 0;
}

QDRESULT QDAgentBody::Save(WORD flags)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (StateFlags & QDAGENTSTATE_NEW) {
        QDDatabaseBody* db = GetDatabaseBody();
        if (!db || !db->IsOpen())
            return QDReport(QDERR_DATABASE_NOT_OPEN);
        try {
            if (db->AgentExists(Name))
                return QDReport(QDERR_AGENT_SPECIFIED_NAME_ALREADY);
        } catch (QDRESULT thrown) {
            return QDReport(thrown);
        }
    }
    if (QDRESULT status = SyncAgent())
        return status;
    if (QDRESULT status = QDNoteBody::Save(flags))
        return status;
    StateFlags &= (BYTE)~(QDAGENTSTATE_NEW | QDAGENTSTATE_MODIFIED | QDAGENTSTATE_ENABLEDCHANGED |
                          QDAGENTSTATE_SERVERCHANGED);
    return 0;
}

QDRESULT QDAgentBody::ConvertR3MacroToAgent()
{
    StateFlags |= QDAGENTSTATE_MODIFIED | QDAGENTSTATE_AGENTFORMAT;
    return 0;
}

/* ---- The agent handle ---- */

QDAgent::QDAgent(QDDatabaseBody* db, DWORD noteid) : QDNote(db, noteid)
{
    if (db)
        ValidateNoteType(GetNoteType());
}

QDAgent::QDAgent(const QDAgent& other) : QDNote(other)
{
    ValidateNoteType(static_cast<const QDNote&>(other));
}

QDAgent::QDAgent(const QDNote& other) : QDNote(other)
{
    ValidateNoteType(other);
}

QDAgent& QDAgent::operator=(const QDAgent& other)
{
    if (this != &other)
        QDNote::operator=(other);
    return *this;
}

QDAgent& QDAgent::operator=(const QDNote& other)
{
    if (this != &other)
        QDNote::operator=(other);
    return *this;
}

QDAgent& QDAgent::operator=(QDAgentBody* newBody)
{
    ValidateNoteType(static_cast<const QDNoteBody*>(newBody));
    QDNote::operator=(static_cast<QDNoteBody*>(newBody));
    return *this;
}

void QDAgent::ValidateNoteType(DWORD notetype) const
{
    if (!IsAgentType(notetype))
        QDThrow(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
}

void QDAgent::ValidateNoteType(const QDNoteBody* note) const
{
    QDCheckDesignBody(note, QDCLASSID_QDAGENTBODY);
}

void QDAgent::ValidateNoteType(const QDNote& other) const
{
    QDCheckDesignHandle(other, QDCLASSID_QDAGENT, QDCLASSID_QDAGENTBODY);
}

QDRESULT QDAgent::Open(DWORD flags)
{
    if (QDNoteBody* note = GetNoteBody())
        return note->Open(flags);
    return QDNote::Open(flags);
}

QDAgentBody* QDAgent::AgentOrThrow() const
{
    return ForwardValueUnless<QDAgentBody>(NoteStatus(), [](QDAgentBody* agent) { return agent; });
}

QDAgent QDAgentArray::operator[](DWORD index) const
{
    QDAgent agent;
    GetNote(index, &agent);
    return agent;
}
