/*
 * qdagent.h: agent design notes. QDAgent is the handle, QDAgentBody the body of an open agent: it
 * reads the agent's items into its members once, programs read and change the members, and a save
 * writes the items back. QDAgentRunData is the outcome of an agent's last run, QDAgentJava the code
 * of a Java agent, QDAgentArray a note array whose subscript yields agents.
 */
#ifndef QDAGENT_H
#define QDAGENT_H

#include "qdformula.h"
#include "qdnote.h"
#include "qdsearch.h"
#include "qdsimact.h"
#include "pcassist.h"

class QDAgent;
class QDAgentBody;
class QDDocument;
class QDDocumentArray;

/* The agent body's state flags; the change marks among them are what a save writes from. */
#define QDAGENTSTATE_LOADED 0x01
#define QDAGENTSTATE_NEW 0x02
#define QDAGENTSTATE_V3SEARCHLOADED 0x04
#define QDAGENTSTATE_MODIFIED 0x08
#define QDAGENTSTATE_AGENTFORMAT 0x10
#define QDAGENTSTATE_SERVERCHANGED 0x20
#define QDAGENTSTATE_ENABLEDCHANGED 0x40

#define QDAGENTCHANGE_NEW QDAGENTSTATE_NEW                 /* not yet saved: the save refuses a taken name */
#define QDAGENTCHANGE_SETTINGS QDAGENTSTATE_MODIFIED       /* a setter changed a setting */
#define QDAGENTCHANGE_SERVER QDAGENTSTATE_SERVERCHANGED    /* the server name changed */
#define QDAGENTCHANGE_ENABLED QDAGENTSTATE_ENABLEDCHANGED  /* enabled or disabled */
#define QDAGENTCHANGE_COPY (QDAGENTCHANGE_NEW | QDAGENTCHANGE_SETTINGS | QDAGENTCHANGE_SERVER | QDAGENTCHANGE_ENABLED)

/* When and on which documents an agent runs: twenty combinations of its schedule members. */
enum QDAGENTSCHEDULE : BYTE {
    QDAGENTSCHEDULE_EVERY_30_MINUTES = 0,
    QDAGENTSCHEDULE_HOURLY = 1,
    QDAGENTSCHEDULE_EVERY_2_HOURS = 2,
    QDAGENTSCHEDULE_EVERY_4_HOURS = 3,
    QDAGENTSCHEDULE_EVERY_8_HOURS = 4,
    QDAGENTSCHEDULE_DAILY = 5,
    QDAGENTSCHEDULE_WEEKLY_DAY1 = 6,
    QDAGENTSCHEDULE_WEEKLY_DAY2 = 7,
    QDAGENTSCHEDULE_WEEKLY_DAY3 = 8,
    QDAGENTSCHEDULE_WEEKLY_DAY4 = 9,
    QDAGENTSCHEDULE_WEEKLY_DAY5 = 10,
    QDAGENTSCHEDULE_WEEKLY_DAY6 = 11,
    QDAGENTSCHEDULE_WEEKLY_DAY7 = 12,
    QDAGENTSCHEDULE_MONTHLY = 13,
    QDAGENTSCHEDULE_NO_INTERVAL = 14,
    QDAGENTSCHEDULE_ON_REQUEST = 15,
    QDAGENTSCHEDULE_ON_REQUEST_HIDDEN = 16,
    QDAGENTSCHEDULE_ON_EVENT_2 = 17,
    QDAGENTSCHEDULE_ON_EVENT_5 = 18,
    QDAGENTSCHEDULE_ON_EVENT_3 = 19
};

/* Which documents a run works on; the platform interprets the value. */
enum QDAGENTDOCUMENTSOPTION : BYTE {
    QDAGENTDOCUMENTSOPTION_0 = 0,
    QDAGENTDOCUMENTSOPTION_1 = 1,
    QDAGENTDOCUMENTSOPTION_3 = 3,
    QDAGENTDOCUMENTSOPTION_4 = 4,
    QDAGENTDOCUMENTSOPTION_5 = 5,
    QDAGENTDOCUMENTSOPTION_6 = 6,
    QDAGENTDOCUMENTSOPTION_8 = 8
};

/* The characters of "$AssistFlags". */
enum QDAGENTFLAGS : char {
    QDAGENTFLAGS_ENABLED = 'E',
    QDAGENTFLAGS_HIDDEN = 'H',
    QDAGENTFLAGS_FORMULA_TYPE_2 = 'N',
    QDAGENTFLAGS_PRIVATE = 'P'
};

/* What a formula agent does with documents. */
enum QDAGENTFORMULATYPE : BYTE {
    QDAGENTFORMULATYPE_NONE = 0,
    QDAGENTFORMULATYPE_1 = 1,
    QDAGENTFORMULATYPE_2 = 2,
    QDAGENTFORMULATYPE_3 = 3
};

/* What happens to a script agent's printed output. */
enum QDAGENTOUTPUTOPTION : BYTE {
    QDAGENTOUTPUTOPTION_NONE = 0,
    QDAGENTOUTPUTOPTION_PLATFORM = 1,
    QDAGENTOUTPUTOPTION_MEMORY = 2,
    QDAGENTOUTPUTOPTION_MEMORY_APPEND = 3
};

/* Execute flags. */
#define QDAGENTEXECUTE_CONTEXT_FLAG 0x0001 /* the run context is made with the platform's flag 1 */
#define QDAGENTEXECUTE_RUN_FLAG 0x0002     /* the run is started with the platform's flag 0x10 */

/* The data and log of an agent's last run. */
class QDAPI QDAgentRunData {
public:
    QDAgentRunData();
    QDAgentRunData(const ODS_ASSISTRUNINFO& record, const char* log);
    /* The log as the platform text it is stored as: zero bytes and all. */
    QDAgentRunData(const ODS_ASSISTRUNINFO& record, const char* log, DWORD length);
    QDAgentRunData(const QDAgentRunData& other) = default;
    QDAgentRunData& operator=(const QDAgentRunData& other) = default;
    virtual ~QDAgentRunData() = default;

    virtual QDCLASSID GetClassID() const { return QDCLASSID_QDAGENTRUNDATA; }
    QDDatetime GetRunTime() const { return RunTime; }
    DWORD GetDocumentCount() const { return DocumentCount; }
    QDDatetime GetSecondTime() const { return SecondTime; }
    void GetStamp(BYTE out[8]) const;
    DWORD GetExitStatus() const { return ExitStatus; }
    QDString GetLogText() const { return LogText; }

private:
    QDDatetime RunTime;
    DWORD DocumentCount;
    QDDatetime SecondTime;
    BYTE Stamp[8];
    DWORD ExitStatus;
    QDString LogText;
};

/* The program of a Java agent: base class, code path and code files, the files kept as
 * attachments of the agent note. Every change but a reorder is written into the note at once. */
class QDAPI QDAgentJavaBody : public QDBody {
public:
    QDAgentJavaBody();
    explicit QDAgentJavaBody(QDAgentBody* agent);
    QDAgentJavaBody(const QDString& baseClassName, const QDString& codePath, const QDText& filenames,
                    QDAgentBody* agent);
    QDAgentJavaBody(const QDAgentJavaBody& other);
    QDAgentJavaBody& operator=(const QDAgentJavaBody& other);
    ~QDAgentJavaBody() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDAGENTJAVABODY; }
    QD_NODISCARD QDRESULT LoadJavaCodeInfo();
    QD_NODISCARD QDRESULT SaveJavaCodeInfo();
    QD_NODISCARD QDRESULT SetBaseClassName(const QDString& name);
    QD_NODISCARD QDRESULT SetCodePath(const QDString& path);
    /* File names are plain names: a separator, a drive or a parent part is refused with
     * 0xC0000019, so no file operation reaches outside its directory. */
    QD_NODISCARD QDRESULT ImportFile(const QDString& name, const QDString& directory);
    QD_NODISCARD QDRESULT ImportFiles(const QDText& names, const QDString& directory);
    QD_NODISCARD QDRESULT ReimportFile(const QDString& name, const QDString& directory);
    QD_NODISCARD QDRESULT ReimportAllFiles(const QDString& directory);
    QD_NODISCARD QDRESULT ExportFile(const QDString& name, const QDString& directory);
    QD_NODISCARD QDRESULT ExportAllFiles(const QDString& directory);
    QD_NODISCARD QDRESULT RemoveFile(const QDString& name);
    QD_NODISCARD QDRESULT RemoveAllFiles();
    QD_NODISCARD QDRESULT ReorderFilename(const QDString& name, DWORD position);
    QDString GetBaseClassName() { return BaseClassName; }
    QDString GetCodePath() { return CodePath; }
    QDText GetFilenames();
    QDAgent GetAgent();
    QDAgentBody* GetAgentBody() const;
    /* The agent's own program refers to its agent without holding it, so that the two do not keep
     * each other alive; the agent lets go of it when it is cleared or goes. */
    void BecomeProgramOf(QDAgentBody* agent);
    void ForgetAgent() { Owner = nullptr; }

private:
    QD_NODISCARD QDRESULT ImportOne(const QDString& name, const QDString& directory);
    QD_NODISCARD QDRESULT Attach(const QDString& name, const QDString& directory);

    QDString BaseClassName;
    QDString CodePath;
    QDText Filenames;
    QDNote Agent;
    QDAgentBody* Owner = nullptr;
};

class QDAPI QDAgentJava : public QDHandle<QDAgentJavaBody> {
public:
    QDAgentJava() = default;
    explicit QDAgentJava(QDAgentBody* agent);
    QDAgentJava(const QDString& baseClassName, const QDString& codePath, const QDText& filenames,
                QDAgentBody* agent);
    /* A body of its own with copies of the other's values and no agent. */
    QDAgentJava(const QDAgentJava& other);
    QDAgentJava& operator=(const QDAgentJava& other)
    {
        QDHandle<QDAgentJavaBody>::operator=(other);
        return *this;
    }
    ~QDAgentJava() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDAGENTJAVA; }
    /* Each throws 0xC000001E without a body. */
    QD_NODISCARD QDRESULT LoadJavaCodeInfo() const { return BodyOrThrow()->LoadJavaCodeInfo(); }
    QD_NODISCARD QDRESULT SaveJavaCodeInfo() const { return BodyOrThrow()->SaveJavaCodeInfo(); }
    QD_NODISCARD QDRESULT SetBaseClassName(const QDString& name) const { return BodyOrThrow()->SetBaseClassName(name); }
    QD_NODISCARD QDRESULT SetCodePath(const QDString& path) const { return BodyOrThrow()->SetCodePath(path); }
    QD_NODISCARD QDRESULT ImportFile(const QDString& name, const QDString& directory) const
    {
        return BodyOrThrow()->ImportFile(name, directory);
    }
    QD_NODISCARD QDRESULT ImportFiles(const QDText& names, const QDString& directory) const
    {
        return BodyOrThrow()->ImportFiles(names, directory);
    }
    QD_NODISCARD QDRESULT ReimportFile(const QDString& name, const QDString& directory) const
    {
        return BodyOrThrow()->ReimportFile(name, directory);
    }
    QD_NODISCARD QDRESULT ReimportAllFiles(const QDString& directory) const { return BodyOrThrow()->ReimportAllFiles(directory); }
    QD_NODISCARD QDRESULT ExportFile(const QDString& name, const QDString& directory) const
    {
        return BodyOrThrow()->ExportFile(name, directory);
    }
    QD_NODISCARD QDRESULT ExportAllFiles(const QDString& directory) const { return BodyOrThrow()->ExportAllFiles(directory); }
    QD_NODISCARD QDRESULT RemoveFile(const QDString& name) const { return BodyOrThrow()->RemoveFile(name); }
    QD_NODISCARD QDRESULT RemoveAllFiles() const { return BodyOrThrow()->RemoveAllFiles(); }
    QD_NODISCARD QDRESULT ReorderFilename(const QDString& name, DWORD position) const
    {
        return BodyOrThrow()->ReorderFilename(name, position);
    }
    QDString GetBaseClassName() const { return BodyOrThrow()->GetBaseClassName(); }
    QDString GetCodePath() const { return BodyOrThrow()->GetCodePath(); }
    QDText GetFilenames() const { return BodyOrThrow()->GetFilenames(); }
    QDAgent GetAgent() const;
    QDAgentJavaBody* GetAgentJavaBody() const { return body(); }
};

class QDAPI QDAgentBody : public QDNoteBody {
public:
    /* The bits of StateFlags, by name (the QDAGENTSTATE_ values); scoped, so that Modified does not
     * hide the note body's own flag of that name. */
    enum class StateFlag : BYTE {
        Loaded = QDAGENTSTATE_LOADED,
        IsNew = QDAGENTSTATE_NEW,
        V3SearchLoaded = QDAGENTSTATE_V3SEARCHLOADED,
        Modified = QDAGENTSTATE_MODIFIED,
        AgentFormat = QDAGENTSTATE_AGENTFORMAT,
        ServerNameChanged = QDAGENTSTATE_SERVERCHANGED,
        EnabledChanged = QDAGENTSTATE_ENABLEDCHANGED,
    };

    /* Over an open agent note; *status receives the load step's status. */
    QDAgentBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status);
    /* A new agent with default settings (run on request, simple actions), private unless shared;
     * its items are written into the note at once, the note is stored by a later save. */
    QDAgentBody(QDDatabaseBody* db, const QDString& name, int shared, QDRESULT* status);
    ~QDAgentBody() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDAGENTBODY; }
    QDRESULT Close() override;
    QDString GetAlias() override { return Alias; }
    QDString GetName() override { return Name; }
    BOOL IsModified() override;
    QD_NODISCARD QDRESULT Open(DWORD flags) override;
    /* Refuses (while new) a name another agent has, writes the settings, saves, clears the marks. */
    QD_NODISCARD QDRESULT Save(WORD flags) override;
    /* Writes the members into the note's items; the marks stay set. */
    QD_NODISCARD virtual QDRESULT SyncAgent();

    /* Reading the note (agent format, or the old macro format). */
    QD_NODISCARD QDRESULT InitAgentBody();
    QD_NODISCARD QDRESULT Load();
    QD_NODISCARD QDRESULT LoadV3();
    QD_NODISCARD QDRESULT LoadV3SearchMacro();
    QD_NODISCARD QDRESULT AddV3Formula(const char* itemName, int createNew, int select, int appendSelectAll);
    BOOL UsesR4Features();
    QD_NODISCARD QDRESULT SyncR3Macro();
    QD_NODISCARD QDRESULT ConvertR3MacroToAgent();

    /* Flags. */
    int GetIsEnabled() const { return Flags.Enabled; }
    QD_NODISCARD QDRESULT SetIsEnabled(int on);
    int GetHideFromBrowsers() const { return Flags.HideFromBrowsers; }
    QD_NODISCARD QDRESULT SetHideFromBrowsers(int on);
    int GetHideFromClients() const { return Flags.HideFromClients; }
    QD_NODISCARD QDRESULT SetHideFromClients(int on);
    int GetHideFromR4Clients() const { return Flags.HideFromR4Clients; }
    QD_NODISCARD QDRESULT SetHideFromR4Clients(int on);
    int GetRunAsWebUser() const { return Flags.RunAsWebUser; }
    QD_NODISCARD QDRESULT SetRunAsWebUser(int on);
    int GetShowSearchInSearchBarMenu() const { return Flags.ShowInSearchBarMenu; }
    QD_NODISCARD QDRESULT SetShowSearchInSearchBarMenu(int on);
    int GetStoreHighlightsInDocuments() const { return Flags.StoreHighlights; }
    QD_NODISCARD QDRESULT SetStoreHighlightsInDocuments(int on);
    int GetChooseServerWhenEnabled() const { return Schedule.ChooseServerWhenEnabled; }
    QD_NODISCARD QDRESULT SetChooseServerWhenEnabled(int on);
    int GetRunOnWeekends() const { return !Schedule.NoWeekends; }
    QD_NODISCARD QDRESULT SetRunOnWeekends(int on);
    int GetAllowDesignRefreshToModify() const { return !Flags.ProhibitDesignRefresh; }
    QD_NODISCARD QDRESULT SetAllowDesignRefreshToModify(int on);
    int GetIsShared() const { return !Flags.Private; }
    QD_NODISCARD QDRESULT Share(int shared);
    int IsR3Macro() const { return Flags.IsR3Macro; }

    /* Name, alias, title. */
    QD_NODISCARD QDRESULT SetName(const QDString& name);
    QD_NODISCARD QDRESULT SetAlias(const QDString& alias);
    QD_NODISCARD QDRESULT EncloseNameInParens(const QDString& name, QDString* out, int enclose);
    QD_NODISCARD QDRESULT GetNameAndAlias(const QDString& title, QDString* name, QDString* alias);
    QDString GetTitle() const { return Title; }
    QDString GetLastUpdatedBy() const { return LastUpdatedBy; }

    /* Comment, server, template, public access (a non-zero last argument works on the note). */
    QDString GetComment(int fromNote);
    QD_NODISCARD QDRESULT SetComment(const QDString& comment, int toNote);
    QDString GetServerName(int fromNote);
    QD_NODISCARD QDRESULT GetMachineName(QDString* out);
    QD_NODISCARD QDRESULT SetServerName(const QDString& server, int toNote);
    QDString GetInheritsFromTemplateName(int fromNote);
    QD_NODISCARD QDRESULT SetInheritsFromTemplateName(const QDString& name, int toNote);
    int GetAllowPublicAccessUsers(int fromNote);
    QD_NODISCARD QDRESULT SetAllowPublicAccessUsers(int on, int toNote);

    /* Schedule. */
    QDAGENTSCHEDULE GetAgentSchedule() const;
    QD_NODISCARD QDRESULT SetAgentSchedule(QDAGENTSCHEDULE value);
    DWORD GetStartHour() const;
    QD_NODISCARD QDRESULT SetStartHour(DWORD hour);
    DWORD GetEndHour() const;
    QD_NODISCARD QDRESULT SetEndHour(DWORD hour);
    DWORD GetDayOfMonth() const;
    QD_NODISCARD QDRESULT SetDayOfMonth(DWORD day);
    QDDatetime GetStartDate() const { return QDDatetime(Schedule.StartDate); }
    QDDatetime GetEndDate() const { return QDDatetime(Schedule.EndDate); }
    QD_NODISCARD QDRESULT SetStartDate(const QDDatetime& date);
    QD_NODISCARD QDRESULT SetEndDate(const QDDatetime& date);
    QDAGENTDOCUMENTSOPTION GetAgentDocumentsOption() const;
    QD_NODISCARD QDRESULT SetAgentDocumentsOption(QDAGENTDOCUMENTSOPTION value);
    QDACTIONTYPE GetActionType(int fromNote);

    /* "$AssistFlags" text operations. */
    int AgentFlagIsSet(const QDString& flags, QDAGENTFLAGS flag);
    QD_NODISCARD QDRESULT SetAgentFlag(const QDString& flags, QDAGENTFLAGS flag, int on, QDString* out);

    /* Actions. */
    QD_NODISCARD QDRESULT GetFormula(QDFormula* formula, QDAGENTFORMULATYPE* type, int fromNote);
    QD_NODISCARD QDRESULT SetFormula(const QDFormula& formula, QDAGENTFORMULATYPE type, int toNote);
    QD_NODISCARD QDRESULT GetOrvaneScript(QDOrvaneScript* script, int fromNote);
    QD_NODISCARD QDRESULT SetOrvaneScript(const QDOrvaneScript& script, int toNote);
    QD_NODISCARD QDRESULT GetSimpleActions(QDSimpleActions* actions, int fromNote);
    QD_NODISCARD QDRESULT SetSimpleActions(const QDSimpleActions& actions, int toNote);
    QD_NODISCARD QDRESULT SetActionType(QDACTIONTYPE type, void* actions);
    QD_NODISCARD QDRESULT ClearAgentAction();
    BOOL IsValidActionItem(QDItem& item, QDACTIONTYPE type);

    /* Java code. */
    QD_NODISCARD QDRESULT GetJavaCode(QDAgentJava* out, int reload);
    QD_NODISCARD QDRESULT CreateJavaCode(const QDAgentJava& source, QDAgentJava* out);
    QD_NODISCARD QDRESULT CreateJavaCode(const QDString& baseClassName, const QDString& codePath, const QDText& filenames,
                            QDAgentJava* out);
    QD_NODISCARD QDRESULT ClearJavaAttachments();

    /* Search criteria ("$AssistQuery"). */
    QD_NODISCARD QDRESULT GetSearches(QDSearches* searches, int fromNote);
    QD_NODISCARD QDRESULT SetSearches(const QDSearches& searches, int toNote);

    /* Run information and execution. */
    QD_NODISCARD QDRESULT GetAgentRunInfo();
    QD_NODISCARD QDRESULT SetAgentRunInfo();
    QDAgentRunData GetAgentRunData() const { return RunData; }
    QDText GetAgentOutputFromMemory() const;
    QD_NODISCARD QDRESULT Execute(WORD flags, QDAGENTOUTPUTOPTION option);
    QD_NODISCARD QDRESULT Execute(const QDDocument& document, WORD flags, QDAGENTOUTPUTOPTION option);
    QD_NODISCARD QDRESULT Execute(const QDDocumentArray& documents, WORD flags, QDAGENTOUTPUTOPTION option);

    /* The older names of the enabled state and sharing, and the change marks. */
    BOOL IsShared() const { return !Flags.Private; }
    BOOL IsEnabled() const { return Flags.Enabled; }
    QD_NODISCARD QDRESULT SetEnabled(int on) { return SetIsEnabled(on); }
    BYTE GetChangeMarks() const { return StateFlags & QDAGENTCHANGE_COPY; }
    void SetChangeMarks(BYTE marks) { StateFlags |= marks; }
    BYTE GetStateFlags() const { return StateFlags; }

private:
    friend class QDAgentJavaBody;

    QD_NODISCARD QDRESULT LoadCaught();
    void AdoptJavaCode(const QDAgentJava& program);
    QD_NODISCARD QDRESULT WriteText(const char* item, const QDString& text, WORD flags);
    QD_NODISCARD QDRESULT WriteFullAgent();
    QD_NODISCARD QDRESULT WriteAssistInfo();
    QD_NODISCARD QDRESULT WriteServerName();
    QD_NODISCARD QDRESULT WriteEnabledOnly();
    QD_NODISCARD QDRESULT ReadAction();
    QD_NODISCARD QDRESULT WriteAction();
    QD_NODISCARD QDRESULT WriteActionItems(const std::string& action, const std::string* extra);
    QD_NODISCARD QDRESULT CheckJavaBuild();
    QD_NODISCARD QDRESULT ExecuteRun(const QDDocument* document, WORD flags, QDAGENTOUTPUTOPTION option);
    QD_NODISCARD QDRESULT RunWithContext(const QDDocument* document, WORD flags, QDAGENTOUTPUTOPTION option, STATUS* platform,
                            STATUS* ran);
    /* Destroys the run context of a run when the run ends. */
    class RunContextScope {
    public:
        explicit RunContextScope(QDAgentBody* agent) : Agent(agent) {}
        ~RunContextScope() { Agent->ReleaseRun(); }
        RunContextScope(const RunContextScope&) = delete;
        RunContextScope& operator=(const RunContextScope&) = delete;

    private:
        QDAgentBody* Agent;
    };
    QD_NODISCARD QDRESULT TakeStoredRunItems();
    void DropJavaProgram();
    QD_NODISCARD QDRESULT CollectOutput(bool oneDocument, QDAGENTOUTPUTOPTION option);
    void ReleaseRun();

    struct ActionRecord {
        QDACTIONTYPE ActionType = QDACTIONTYPE_NONE;
        QDSimpleActions SimpleActions;
        QDOrvaneScript Script;
        QDFormula Formula;
        QDAGENTFORMULATYPE FormulaType = QDAGENTFORMULATYPE_NONE;
        QDAgentJava JavaCode;
    };
    struct AgentFlagBits {
        unsigned FlagS : 1;
        unsigned Enabled : 1;
        unsigned HideFromBrowsers : 1;
        unsigned HideFromClients : 1;
        unsigned HideFromR4Clients : 1;
        unsigned FlagN : 1;
        unsigned FlagI : 1;
        unsigned Private : 1;
        unsigned PublicAccess : 1;
        unsigned RunAsWebUser : 1;
        unsigned IsR3Macro : 1;
        unsigned ProhibitDesignRefresh : 1;
        unsigned ShowInSearchBarMenu : 1;
        unsigned StoreHighlights : 1;
    };
    struct ScheduleRecord {
        DWORD TriggerType;
        DWORD DocumentsOption;
        DWORD IntervalType;
        DWORD Interval;
        DWORD StartTime;
        DWORD EndTime;
        TIMEDATE StartDate;
        TIMEDATE EndDate;
        unsigned Hidden : 1;
        unsigned SpecialNote : 1;
        unsigned NoWeekends : 1;
        unsigned ChooseServerWhenEnabled : 1;
    };

    QDText OutputText;
    ActionRecord Action;
    AgentFlagBits Flags{};
    ScheduleRecord Schedule{};
    QDSearches Searches;
    QDAgentRunData RunData;
    QDString Comment;
    QDString Name;
    QDString Alias;
    QDString Title;
    QDString LastUpdatedBy;
    QDString InheritsFrom;
    QDString ServerName;
    DWORD AgentHandle = 0;
    DWORD RunContext = 0;
    BYTE StateFlags = 0;
    /* The code files of a Java program that a setter replaced by another kind of program: they
     * stay attached until the next write of the action deletes them. */
    QDText DroppedJavaFiles;
    /* The run information this body gave the note: written once, whatever number of saves. */
    BOOL RunInfoWritten = FALSE;
};

class QDAPI QDAgent : public QDNote {
public:
    QDAgent() = default;
    QDAgent(QDDatabaseBody* db, DWORD noteid);
    QDAgent(const QDAgent& other);
    QDAgent(const QDNote& other);
    QDAgent& operator=(const QDAgent& other);
    QDAgent& operator=(const QDNote& other);
    /* Throws 0xC000003D (always) for a body of another class; a null body empties the handle. */
    QDAgent& operator=(QDAgentBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDAGENT; }
    QD_NODISCARD QDRESULT Open(DWORD flags = 0) override;
    QD_NODISCARD QDRESULT Save(WORD flags = 0);
    void ValidateNoteType(const QDNote& other) const override;
    void ValidateNoteType(const QDNoteBody* body) const override;
    void ValidateNoteType(DWORD notetype) const override;

    /* Value getters throw; status operations return (0xC000001E unbound, 0xC000003B not open). */
    int GetIsEnabled() const;
    QD_NODISCARD QDRESULT SetIsEnabled(int on);
    int GetIsShared() const;
    QD_NODISCARD QDRESULT Share(int shared);
    int GetHideFromBrowsers() const;
    QD_NODISCARD QDRESULT SetHideFromBrowsers(int on);
    int GetHideFromClients() const;
    QD_NODISCARD QDRESULT SetHideFromClients(int on);
    int GetHideFromR4Clients() const;
    QD_NODISCARD QDRESULT SetHideFromR4Clients(int on);
    int GetRunAsWebUser() const;
    QD_NODISCARD QDRESULT SetRunAsWebUser(int on);
    int GetShowSearchInSearchBarMenu() const;
    QD_NODISCARD QDRESULT SetShowSearchInSearchBarMenu(int on);
    int GetStoreHighlightsInDocuments() const;
    QD_NODISCARD QDRESULT SetStoreHighlightsInDocuments(int on);
    int GetChooseServerWhenEnabled() const;
    QD_NODISCARD QDRESULT SetChooseServerWhenEnabled(int on);
    int GetRunOnWeekends() const;
    QD_NODISCARD QDRESULT SetRunOnWeekends(int on);
    int GetAllowDesignRefreshToModify() const;
    QD_NODISCARD QDRESULT SetAllowDesignRefreshToModify(int on);
    int GetAllowPublicAccessUsers() const;
    QD_NODISCARD QDRESULT SetAllowPublicAccessUsers(int on);
    int IsR3Macro() const;
    QD_NODISCARD QDRESULT SetName(const QDString& name);
    QD_NODISCARD QDRESULT SetAlias(const QDString& alias);
    QDString GetComment() const;
    QD_NODISCARD QDRESULT SetComment(const QDString& comment);
    QDString GetServerName() const;
    QD_NODISCARD QDRESULT SetServerName(const QDString& server);
    QDString GetInheritsFromTemplateName() const;
    QD_NODISCARD QDRESULT SetInheritsFromTemplateName(const QDString& name);
    QDAGENTSCHEDULE GetAgentSchedule() const;
    QD_NODISCARD QDRESULT SetAgentSchedule(QDAGENTSCHEDULE value);
    DWORD GetStartHour() const;
    QD_NODISCARD QDRESULT SetStartHour(DWORD hour);
    DWORD GetEndHour() const;
    QD_NODISCARD QDRESULT SetEndHour(DWORD hour);
    DWORD GetDayOfMonth() const;
    QD_NODISCARD QDRESULT SetDayOfMonth(DWORD day);
    QDDatetime GetStartDate() const;
    QDDatetime GetEndDate() const;
    QD_NODISCARD QDRESULT SetStartDate(const QDDatetime& date);
    QD_NODISCARD QDRESULT SetEndDate(const QDDatetime& date);
    QDAGENTDOCUMENTSOPTION GetAgentDocumentsOption() const;
    QD_NODISCARD QDRESULT SetAgentDocumentsOption(QDAGENTDOCUMENTSOPTION value);
    QDACTIONTYPE GetActionType() const;

    QD_NODISCARD QDRESULT GetFormula(QDFormula* formula, QDAGENTFORMULATYPE* type) const;
    QD_NODISCARD QDRESULT SetFormula(const QDFormula& formula, QDAGENTFORMULATYPE type);
    QD_NODISCARD QDRESULT GetOrvaneScript(QDOrvaneScript* script) const;
    QD_NODISCARD QDRESULT SetOrvaneScript(const QDOrvaneScript& script);
    QD_NODISCARD QDRESULT GetSimpleActions(QDSimpleActions* actions) const;
    QD_NODISCARD QDRESULT SetSimpleActions(const QDSimpleActions& actions);
    QD_NODISCARD QDRESULT GetJavaCode(QDAgentJava* out) const;
    QD_NODISCARD QDRESULT CreateJavaCode(const QDAgentJava& source, QDAgentJava* out);
    QD_NODISCARD QDRESULT CreateJavaCode(const QDString& baseClassName, const QDString& codePath, const QDText& filenames,
                            QDAgentJava* out);
    QD_NODISCARD QDRESULT GetSearches(QDSearches* searches) const;
    QD_NODISCARD QDRESULT SetSearches(const QDSearches& searches);
    QDAgentRunData GetAgentRunData() const;
    QDText GetAgentOutputFromMemory() const;
    QD_NODISCARD QDRESULT ConvertR3MacroToAgent();
    QD_NODISCARD QDRESULT Execute(WORD flags, QDAGENTOUTPUTOPTION option) const;
    QD_NODISCARD QDRESULT Execute(const QDDocument& document, WORD flags, QDAGENTOUTPUTOPTION option) const;
    QD_NODISCARD QDRESULT Execute(const QDDocumentArray& documents, WORD flags, QDAGENTOUTPUTOPTION option) const;

    QDAgentBody* GetAgentBody() const { return static_cast<QDAgentBody*>(body()); }

private:
    QDAgentBody* AgentOrThrow() const;
    template <class Call>
    QD_NODISCARD QDRESULT ForwardAgent(Call call) const
    {
        return ForwardResultUnless<QDAgentBody>(NoteStatus(), call);
    }
};

class QDAPI QDAgentArray : public QDNoteArray {
public:
    QDAgentArray() = default;
    explicit QDAgentArray(const QDDatabase& db) : QDNoteArray(db) {}

    QDCLASSID GetClassID() const override { return QDCLASSID_QDAGENTARRAY; }
    QDAgent operator[](DWORD index) const;
};

#endif
