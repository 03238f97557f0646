/*
 * qdagv3.cpp: agents of the older macro format: the one-digit items of trigger, documents, period
 * and formula type, the compiled formula and the text query, read into the same members as any
 * agent. Its rule: an agent is written back in that format only while it uses nothing the format
 * cannot hold; otherwise the agent format is written.
 */
#include "qdagent.h"

#include <string>

#include "qddesflg.h"
#include "pcenv.h"
#include "pcmem.h"
#include "pcnote.h"
#include "pcview.h"

namespace {

// Times of day count in hundredths of a second: 60 * 60 * 100 = 360000. The daily end is therefore
// 8280000 and the hourly end 8640000. LoadV3 stores these ends and UsesR4Features compares against
// them exactly, so both sides must go on using the same constants.
constexpr DWORD kHour = 360000;
constexpr DWORD kDailyEnd = 23 * kHour;
constexpr DWORD kHourlyEnd = 24 * kHour;
constexpr WORD kItemNotFound = 1028;
const char kSelectAll[] = "SELECT @All";

/* The one digit of an old-format item, or 0 when it is missing or of another form. */
char Digit(NOTEHANDLE note, const char* name, STATUS* lookup = nullptr)
{
    BLOCKID item{}, value{};
    WORD type = 0;
    DWORD length = 0;
    STATUS status = PcItemInfo(note, name, (WORD)std::char_traits<char>::length(name), &item, &type, &value, &length);
    if (lookup)
        *lookup = status;
    // The item length counts the two-byte type word as well as the text, so a single character
    // gives 3. An empty text gives 2 and "10" gives 4, and both yield 0 like a missing item. A
    // caller that must tell a missing item from a malformed one passes lookup.
    if (status != NOERROR || type != TYPE_TEXT || length != 3)
        return 0;
    char text[4] = {0};
    PcItemGetText(note, name, text, sizeof text);
    return text[0];
}

DWORD Setting(const char* name, LONG low, LONG high, DWORD fallback)
{
    LONG value = PcEnvGetInt(name);
    // The comparison is made on the signed value, so a negative setting falls back before the cast
    // to DWORD. Each range used below starts at 1, so a setting of 0 also gives the fallback, for
    // instance hour 1 for the daily run.
    return (value < low || value > high) ? fallback : (DWORD)value;
}

DWORD DailyHour() { return Setting("DailyMacrosHour", 1, 23, 1); }
DWORD WeeklyHour() { return Setting("WeeklyMacrosHour", 1, 23, 2); }
DWORD WeeklyDay() { return Setting("WeeklyMacrosDay", 1, 7, 1); }

bool ZeroStamp(const TIMEDATE& stamp)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&stamp);
    for (size_t i = 0; i < sizeof stamp; ++i)
        if (bytes[i])
            return false;
    return true;
}

}  // namespace

// Fills the agent's members from the old items: defaults first, then query, trigger, documents
// option, period and formulas. QDAGENTSTATE_LOADED is set as the last step, so a load that failed
// half way is not taken for a loaded agent and may be tried again.
QDRESULT QDAgentBody::LoadV3()
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (StateFlags & QDAGENTSTATE_LOADED)
        return QDReport(QDERR_AGENT_ALREADY_INITIALIZED);
    StateFlags &= (BYTE)~QDAGENTSTATE_AGENTFORMAT;
    Flags.Enabled = 1;
    Flags.IsR3Macro = 1;
    Schedule.TriggerType = 4;
    Schedule.DocumentsOption = 0;
    QDDesignFlags design;
    if (QDRESULT status = design.Load(this); QDIsError(status))
        return status;
    // The same bit that SyncR3Macro stores through SetOtherFlag(0x0002, query). It decides whether
    // the query items and the second formula are read.
    bool query = (design.OtherFlags & 0x0002) != 0;
    if (query)
        if (QDRESULT status = LoadV3SearchMacro())
            return status;

    WORD cls = 0;
    // Header reads of a note held open cannot fail: the handle is live and the member known.
    (void)PcNoteInfoGet(NoteHandle, NOTE_CLASS, &cls);
    STATUS lookup = NOERROR;
    // Turns "$Type" into trigger and documents option; SyncR3Macro holds the inverse mapping.
    // Digit '0' and most unreadable values keep trigger 4 with option 0, which here means "not
    // decided yet" and sends the code on to "$Scan".
    switch (Digit(NoteHandle, "$Type", &lookup)) {
    case '0': Schedule.TriggerType = 4; break;
    case '1':
        Schedule.TriggerType = 1;
        Schedule.DocumentsOption = 3;
        break;
    case '2':
        Schedule.TriggerType = 2;
        Schedule.SpecialNote = (cls & NOTE_CLASS_DEFAULT) ? 1 : 0;
        break;
    case '3':
        Schedule.TriggerType = 4;
        Schedule.DocumentsOption = 8;
        break;
    default:
        // The mask strips the two top bits of the status before the code is compared. A note of
        // the default class that has no "$Type" item is read as trigger 2 with SpecialNote set; an
        // item that is present but malformed does not take this path.
        if ((lookup & 0x3FFF) == kItemNotFound && (cls & NOTE_CLASS_DEFAULT)) {
            Schedule.TriggerType = 2;
            Schedule.SpecialNote = 1;
        }
    }
    if (Schedule.TriggerType == 4 && Schedule.DocumentsOption == 0) {
        // Reached just for trigger 4 without an option of its own, so "$Type" '3', which set
        // option 8, skips it. A missing or unlisted digit, '0' and '4' among them, becomes option
        // 1. The digits do not equal the options: '1' is 6 and '2' is 5.
        switch (Digit(NoteHandle, "$Scan")) {
        case '1': Schedule.DocumentsOption = 6; break;
        case '2': Schedule.DocumentsOption = 5; break;
        case '3': Schedule.DocumentsOption = 4; break;
        case '5': Schedule.DocumentsOption = 3; break;
        default: Schedule.DocumentsOption = 1;
        }
    }
    if (Schedule.TriggerType == 1) {
        char period = Digit(NoteHandle, "$Period");
        Schedule.NoWeekends = 0;
        // A missing or malformed "$Period" counts as '3', which disables the agent and clears its
        // interval. The zero returned by Digit is not the character '0', which stands for the
        // 60-minute schedule.
        switch (period ? period : '3') {
        case '1':
            Schedule.IntervalType = 2;
            Schedule.Interval = 1;
            // The start hour comes from the environment setting at load time. With the fallback of
            // 1 it is 360000. UsesR4Features reads the setting again, so a setting changed in
            // between makes the agent count as one the old format cannot express.
            Schedule.StartTime = DailyHour() * kHour;
            Schedule.EndTime = kDailyEnd;
            break;
        case '0':
            Schedule.IntervalType = 1;
            Schedule.Interval = 60;
            Schedule.StartTime = 0;
            Schedule.EndTime = kHourlyEnd;
            break;
        case '2':
            Schedule.IntervalType = 3;
            Schedule.Interval = 1;
            Schedule.StartTime = WeeklyHour() * kHour;
            // For the weekly interval EndTime carries a day number from 1 to 7, not a time of day,
            // so it must not be divided by kHour.
            Schedule.EndTime = WeeklyDay();
            break;
        case '3':
            Flags.Enabled = 0;
            Schedule.IntervalType = Schedule.Interval = Schedule.StartTime = Schedule.EndTime = 0;
            break;
        default: break;
        }
        if (QDRESULT status = GetMachineName(&ServerName))
            return status;
    }
    Flags.FlagN = 0;
    int createNew = 0;
    switch (Digit(NoteHandle, "$Operation")) {
    case '2': Flags.FlagN = 1; break;
    case '1': createNew = 1; break;
    default: break;
    }
    if (QDRESULT status = AddV3Formula("$Formula", createNew, Flags.FlagN, 0))
        return status;
    // With a query the second formula is read after the first and replaces it in Action when
    // "$Formula2" exists. Its last argument adds the select clause, which SyncR3Macro takes out
    // again before it stores that item.
    if (query)
        if (QDRESULT status = AddV3Formula("$Formula2", 0, 0, 1))
            return status;
    Flags.ProhibitDesignRefresh = (design.OtherFlags & 0x0010) ? 1 : 0;
    StateFlags |= QDAGENTSTATE_LOADED;
    return 0;
}

// Reads the plain-text query and the highlight switch of a query macro. A missing or empty
// "$Query" leaves Searches as it was, yet the state flag is still set, and UsesR4Features needs
// that flag to accept a single plain-text search as old format.
QDRESULT QDAgentBody::LoadV3SearchMacro()
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    BLOCKID item{}, value{};
    WORD type = 0;
    DWORD length = 0;
    if (PcItemInfo(NoteHandle, "$Query", 6, &item, &type, &value, &length) == NOERROR &&
        (type == TYPE_TEXT || type == TYPE_TEXT_LIST)) {
        // The length includes the type word, so the buffer is larger than the text itself. The cap
        // keeps the size handed on within a WORD, and one byte is held back from the read.
        DWORD size = length + 1 > 65406 ? 65406 : length + 1;
        std::string text(size, '\0');
        WORD got = PcItemGetText(NoteHandle, "$Query", text.data(), (WORD)(size - 1));
        if (got > 0) {
            QDSearches list(nullptr);
            if (QDRESULT status = list.Append(QDSearchByPlainText(QDString((QDPLATFORMTEXT)text.data(), got))))
                return status;
            Searches = list;
        }
    }
    char highlight[256] = {0};
    PcItemGetText(NoteHandle, "$Highlight", highlight, 255);
    // The buffer starts zeroed, so when nothing is read into it the first character is 0 and
    // highlights are off.
    Flags.StoreHighlights = highlight[0] == '1' ? 1 : 0;
    StateFlags |= QDAGENTSTATE_V3SEARCHLOADED;
    return 0;
}

// Takes one formula item into Action. A missing item, one without code or one that is not a
// formula is no error: the method returns 0 and leaves Action untouched. LoadV3 relies on this
// when it asks for both formula items.
QDRESULT QDAgentBody::AddV3Formula(const char* itemName, int createNew, int select, int appendSelectAll)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    QDString name(itemName);
    if (!HasItem(name))
        return 0;
    QDItem item;
    if (QDRESULT status = GetItem(name, &item))
        return status;
    // The value starts with a type word; a size of two bytes or less leaves no code to read.
    if (item.GetValueSize() <= ODSLength(ODS_WORD))
        return 0;
    WORD type = 0;
    if (item.Read(0, sizeof type, &type) != 0 || type != TYPE_FORMULA)
        return 0;
    std::string code(item.GetValueSize() - ODSLength(ODS_WORD), '\0');
    if (QDRESULT status = item.Read(ODSLength(ODS_WORD), (DWORD)code.size(), code.data()))
        return status;
    // The formula and string operations may throw a QDRESULT, while this method reports by return
    // value, so the throw is turned into a status here.
    try {
        Action.Formula = QDFormula(code.data(), (DWORD)code.size(), 0);
        if (appendSelectAll) {
            QDString text = Action.Formula.GetText();
            if (QDRESULT status = text.Append(QDString(";")))
                return status;
            if (QDRESULT status = text.Append(QDString(kSelectAll)))  // a formula near the text limit
                return status;
            if (QDRESULT status = Action.Formula.SetText(text))
                return status;
        }
    } catch (QDRESULT thrown) {
        return QDReport(thrown);
    }
    Action.ActionType = QDACTIONTYPE_FORMULA;
    // createNew wins over select. LoadV3 sets at most one of them, since both come from the single
    // "$Operation" digit.
    Action.FormulaType = createNew ? QDAGENTFORMULATYPE_3 : select ? QDAGENTFORMULATYPE_2 : QDAGENTFORMULATYPE_1;
    return 0;
}

// Answers whether the agent needs the agent format. FALSE comes back just when SyncR3Macro could
// express the members, so its conditions must be kept in step with the mappings there and with the
// values LoadV3 assigns.
BOOL QDAgentBody::UsesR4Features()
{
    if (Flags.Private || Flags.ShowInSearchBarMenu || Flags.PublicAccess || !Flags.Enabled)
        return TRUE;
    bool query = false;
    // One plain-text search is acceptable when it came in through LoadV3SearchMacro. The same
    // search added to an agent loaded otherwise requires the agent format.
    if (!Searches.IsNull() && Searches.GetCount() > 0) {
        if (Searches.GetCount() == 1 && Searches[0].GetSearchType() == QDSEARCHTYPE_BY_PLAIN_TEXT &&
            (StateFlags & QDAGENTSTATE_V3SEARCHLOADED))
            query = true;
        else
            return TRUE;
    }
    if (Action.ActionType != QDACTIONTYPE_FORMULA)
        return TRUE;
    if (Schedule.NoWeekends || Schedule.ChooseServerWhenEnabled)
        return TRUE;
    if (!ZeroStamp(Schedule.StartDate) || !ZeroStamp(Schedule.EndDate))
        return TRUE;
    switch (Schedule.TriggerType) {
    case 1:
        if (Schedule.DocumentsOption != 3)
            return TRUE;
        switch (Schedule.IntervalType) {
        case 0: return FALSE;
        // The old format stores a single period digit, with no room for an interval or a time.
        // Each interval type therefore fits just with the values LoadV3 would assign for that
        // digit, here 60 minutes from 0 to 8640000.
        case 1: return !(Schedule.Interval == 60 && Schedule.StartTime == 0 && Schedule.EndTime == kHourlyEnd);
        case 2:
            return !(Schedule.Interval == 1 && Schedule.StartTime == DailyHour() * kHour &&
                     Schedule.EndTime == kDailyEnd);
        case 3:
            return !(Schedule.Interval == 1 && Schedule.StartTime == WeeklyHour() * kHour &&
                     Schedule.EndTime == WeeklyDay());
        default: return TRUE;
        }
    // A query cannot be combined with trigger 2 in the old format.
    case 2: return query ? TRUE : FALSE;
    case 4: {
        DWORD option = Schedule.DocumentsOption;
        return (option == 1 || option == 3 || option == 4 || option == 5 || option == 6 || option == 8) ? FALSE
                                                                                                        : TRUE;
    }
    default: return TRUE;
    }
}

// Writes the members back as old-format items and removes those of the agent format. Values
// without an old-format digit end in QDERR_CORRUPT, so UsesR4Features has to be asked first. Items
// are written step by step, and an error returns with the earlier ones already changed in the
// note.
QDRESULT QDAgentBody::SyncR3Macro()
{
    auto digit = [this](const char* item, char value) {
        return WriteText(item, QDString(std::string(1, value).c_str()), ITEM_SUMMARY);
    };
    WORD cls = (Schedule.TriggerType == 2 && Schedule.SpecialNote) ? (WORD)(NOTE_CLASS_FILTER | NOTE_CLASS_DEFAULT)
                                                                    : (WORD)NOTE_CLASS_FILTER;
    // Setting the class of a note held open cannot fail: the handle is live and the member known.
    (void)PcNoteInfoSet(NoteHandle, NOTE_CLASS, &cls);
    SetNoteType(((DWORD)QDNOTETYPEEXT_AGENT << 16) | cls);
    char user[257] = {0};
    if (STATUS status = PcUserNameCurrent(user))
        return QDReport(QDPlatformStatus(status));
    if (QDRESULT status = WriteText("$UpdatedBy", QDString((QDPLATFORMTEXT)user), ITEM_SUMMARY))
        return status;
    // The whole title, the alias with it: the old format keeps both in "$TITLE" as well.
    QDString title;
    if (QDRESULT status = EncloseNameInParens(Title, &title, Schedule.TriggerType == 4 && Schedule.Hidden))
        return status;
    if (title.GetBufLength() >= 130)
        return QDReport(QDERR_AGENT_NAME_TOO_LONG);
    if (QDRESULT status = WriteText("$TITLE", title, ITEM_SIGN | ITEM_SUMMARY))
        return status;
    if (QDRESULT status = SetComment(Comment, 1))
        return status;
    bool query = false;
    if (!Searches.IsNull() && Searches.GetCount() > 0) {
        if (Searches.GetCount() != 1 || Searches[0].GetSearchType() != QDSEARCHTYPE_BY_PLAIN_TEXT)
            return QDReport(QDERR_CORRUPT);
        QDString text = QDSearchByPlainText(Searches[0]).GetSearchString();
        if (QDRESULT status = WriteText("$SimpleQuery", text, ITEM_SIGN | ITEM_SUMMARY))
            return status;
        if (QDRESULT status = WriteText("$Query", text, ITEM_SIGN | ITEM_SUMMARY))
            return status;
        query = true;
    }
    const char* formulaItem = query ? "$Formula2" : "$Formula";
    // Both formula items go before one is written, because the query decides which name is used.
    // Otherwise an agent that gained or lost its query would keep the formula stored under the
    // other name.
    if (QDRESULT status = DeleteItem(QDString("$Formula2"), 1))
        return status;
    if (QDRESULT status = DeleteItem(QDString("$Formula"), 1))
        return status;
    if (Action.ActionType != QDACTIONTYPE_FORMULA)
        return QDReport(QDERR_CORRUPT);
    bool create = false, select = false;
    if (!Action.Formula.IsNull()) {
        switch (Action.FormulaType) {
        case QDAGENTFORMULATYPE_3: create = true; break;
        case QDAGENTFORMULATYPE_2: select = true; break;
        case QDAGENTFORMULATYPE_1: break;
        default: return QDReport(QDERR_CORRUPT);
        }
        if (QDRESULT status = ClearJavaAttachments())
            return status;
        // "$FormulaAction" receives the complete formula, while the item chosen by formulaItem
        // receives a version without the select clause when there is a query.
        if (QDRESULT status = CreateItem(QDString("$FormulaAction"), TYPE_FORMULA, Action.Formula.GetCode(),
                                         Action.Formula.GetCodeLength(), ITEM_SIGN, QDITEMOPTION_REPLACE, nullptr))
            return status;
        if (QDRESULT status = DeleteItem(QDString("$FieldAction"), 1))
            return status;
        QDFormula stored = Action.Formula;
        if (query) {
            QDString text = Action.Formula.GetText();
            DWORD at = 0;
            while (text.Find(QDString(kSelectAll), 0, &at) == 0) {
                // A delete that failed would find the same text again for ever.
                if (QDRESULT status = text.Delete(at, QDString(kSelectAll).GetLength()))
                    return QDReport(status);
            }
            stored = QDFormula();
            try {
                stored = QDFormula(text);
            } catch (QDRESULT thrown) {
                return QDReport(thrown);
            }
        }
        if (QDRESULT status = CreateItem(QDString(formulaItem), TYPE_FORMULA, stored.GetCode(), stored.GetCodeLength(),
                                         ITEM_SIGN, QDITEMOPTION_REPLACE, nullptr))
            return status;
    }
    char type;
    switch (Schedule.TriggerType) {
    // The inverse of the "$Type" switch in LoadV3: option 8 has a type digit of its own, and the
    // other options of trigger 4 are told apart by "$Scan".
    case 4: type = Schedule.DocumentsOption == 8 ? '3' : '0'; break;
    case 1: type = '1'; break;
    case 2: type = '2'; break;
    default: return QDReport(QDERR_CORRUPT);
    }
    if (QDRESULT status = digit("$Type", type))
        return status;
    if (QDRESULT status = digit("$Operation", select ? '2' : create ? '1' : '0'))
        return status;
    char scan;
    if (Schedule.TriggerType == 1) {
        // For triggers 1 and 2 the scan digit follows from the trigger. Here '5' agrees with
        // documents option 3, which LoadV3 assigns to trigger 1 without reading "$Scan".
        scan = '5';
    } else if (Schedule.TriggerType == 2) {
        scan = '4';
    } else {
        switch (Schedule.DocumentsOption) {
        case 1: scan = '0'; break;
        case 3: scan = '5'; break;
        case 6: scan = '1'; break;
        case 5: scan = '2'; break;
        case 4: case 8: scan = '3'; break;
        default: return QDReport(QDERR_CORRUPT);
        }
    }
    if (QDRESULT status = digit("$Scan", scan))
        return status;
    if (Schedule.TriggerType == 1) {
        char period;
        switch (Schedule.IntervalType) {
        case 2: period = '1'; break;
        case 1: period = '0'; break;
        case 3: period = '2'; break;
        case 0: period = '3'; break;
        default: return QDReport(QDERR_CORRUPT);
        }
        if (QDRESULT status = digit("$Period", period))
            return status;
    }
    if (query) {
        // A switched-off highlight is stored as a missing item, which LoadV3SearchMacro reads as
        // off.
        QDRESULT status = Flags.StoreHighlights ? digit("$Highlight", '1') : DeleteItem(QDString("$Highlight"), 1);
        if (status)
            return status;
    }
    QDDesignFlags design;
    if (QDRESULT status = design.Load(this); QDIsError(status))
        return status;
    design.SetAgentFlag(0x0001, Schedule.TriggerType == 1);
    design.SetAgentFlag(0x0004, Schedule.TriggerType == 2);
    design.SetOtherFlag(0x0010, Flags.ProhibitDesignRefresh);
    design.SetOtherFlag(0x0002, query);
    design.SetAgentFlag(0x0002 | 0x0008 | 0x0010 | 0x0080 | 0x0040 | 0x0020 | 0x0800, FALSE);
    design.SetOtherFlag(0x0040 | 0x0400 | 0x0800 | 0x0200, FALSE);
    if (QDRESULT status = design.Save(this))
        return status;
    static const char* const agentItems[] = {"$AssistInfo",   "$AssistType",     "$AssistQuery",     "$AssistAction",
                                             "$AssistLastRun", "$AssistDocCount", "$AssistRunInfo",   "$AssistAction_Ex",
                                             "$AssistFlags",   "$AssistTrigger"};
    // The items of the agent format are removed so that the note does not describe the agent in
    // two formats at once.
    for (const char* item : agentItems)
        if (QDRESULT status = DeleteItem(QDString(item), 1))
            return status;
    if (StateFlags & QDAGENTSTATE_NEW)
        if (QDRESULT status = DeleteItem(QDString("$LeftToDo"), 1))
            return status;
    Flags.IsR3Macro = 1;
    return 0;
}
