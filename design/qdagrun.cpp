/*
 * qdagrun.cpp: running agents and what a run leaves: the run-information object "$AssistRunInfo"
 * names (written empty for a new agent, read back after a run), the run itself through the
 * platform's agent manager, and the collection of a script agent's printed output. It selects no
 * document itself; its rule: the platform's run context is freed on every path, a failure included.
 */
#include "qdagent.h"

#include <cstring>
#include <string>

#include "qddoc.h"
#include "pcagent.h"
#include "pcattach.h"
#include "pcdb.h"
#include "pcmem.h"
#include "pcnote.h"
#include "../core/scoped.h"

namespace {

/* A range of a storage object, copied out of the block the platform hands back. */
[[nodiscard]] QDRESULT ReadObjectRange(DBHANDLE db, DWORD id, DWORD offset, DWORD length, std::string* out)
{
    MEMHANDLE block = 0;
    if (STATUS status = PcDbObjectRead(db, id, offset, length, &block))
        return QDPlatformStatus(status);
    bool read = false;
    {
        QDLockedBlock at(block);
        if ((read = static_cast<bool>(at)))
            out->assign(at.As<const char>(), length);
    }
    PcMemFree(block);
    return read ? 0 : QDERR_NO_MEMORY;
}

template <class Record>
void Decode(const std::string& bytes, WORD type, Record* out)
{
    const void* at = bytes.data();
    PcOdsRead(&at, type, out, 1);
}

}  // namespace

/* ---- Run data ---- */

QDAgentRunData::QDAgentRunData() : DocumentCount(0), Stamp{}, ExitStatus(0), LogText("") {}

QDAgentRunData::QDAgentRunData(const ODS_ASSISTRUNINFO& record, const char* log)
    : RunTime(record.RunTime), DocumentCount(record.DocumentCount), SecondTime(record.SecondTime), Stamp{},
      ExitStatus(record.Status & 0x3FFF), LogText("")
{
    std::memcpy(Stamp, record.Stamp, sizeof Stamp);
    LogText.Assign(log);
}

QDAgentRunData::QDAgentRunData(const ODS_ASSISTRUNINFO& record, const char* log, DWORD length)
    : RunTime(record.RunTime), DocumentCount(record.DocumentCount), SecondTime(record.SecondTime), Stamp{},
      ExitStatus(record.Status & 0x3FFF), LogText((QDPLATFORMTEXT)log, length)
{
    std::memcpy(Stamp, record.Stamp, sizeof Stamp);
}

void QDAgentRunData::GetStamp(BYTE out[8]) const { std::memcpy(out, Stamp, sizeof Stamp); }

/* ---- Run information ---- */

QDRESULT QDAgentBody::GetAgentRunInfo()
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (!HasItem(QDString("$AssistRunInfo")))
        return QDReport(QDERR_NOT_FOUND);
    OBJECT_DESCRIPTOR object{};
    {
        QDItem item;
        if (QDRESULT status = GetItem(QDString("$AssistRunInfo"), &item))
            return status;
        if (QDRESULT status = item.ReadODS(ODSLength(ODS_WORD), ODS_OBJECT_DESCRIPTOR, &object))
            return status;
    }
    DBHANDLE db = DbHandleOrZero();
    DWORD size = 0;
    WORD objclass = 0, privileges = 0;
    if (STATUS status = PcDbObjectSize(db, object.RRV, 0xFFFF, &size, &objclass, &privileges))
        return QDReport(QDPlatformStatus(status));
    if (size == 0)
        return QDReport(QDERR_CORRUPT);
    const DWORD headerLength = ODSLength(ODS_ASSISTRUNOBJECTHEADER);
    const DWORD entryLength = ODSLength(ODS_ASSISTRUNOBJECTENTRY);
    if (size < headerLength)
        return QDReport(QDERR_CORRUPT);
    std::string bytes;
    if (QDRESULT status = ReadObjectRange(db, object.RRV, 0, headerLength, &bytes))
        return QDReport(status);
    ASSISTRUNOBJECTHEADER header{};
    Decode(bytes, ODS_ASSISTRUNOBJECTHEADER, &header);
    if (header.Entries == 0)
        return QDWARN_AGENTS_RUN_INFO_MISSING;
    // An object that claims more entries than it can hold, or whose sections run past its end, is
    // taken as damaged rather than read beyond.
    if (header.Entries > ASSISTRUN_MAX_ENTRIES || headerLength + header.Entries * entryLength > size)
        return QDReport(QDERR_CORRUPT);
    ASSISTRUNOBJECTENTRY entries[ASSISTRUN_MAX_ENTRIES]{};
    if (QDRESULT status = ReadObjectRange(db, object.RRV, headerLength, header.Entries * entryLength, &bytes))
        return QDReport(status);
    const void* at = bytes.data();
    PcOdsRead(&at, ODS_ASSISTRUNOBJECTENTRY, entries, header.Entries);
    if (entries[0].Length == 0 || header.Entries < 3 || entries[2].Length == 0)
        return QDWARN_AGENTS_RUN_INFO_MISSING;
    DWORD position = headerLength + header.Entries * entryLength;
    unsigned long long end = position;
    for (WORD i = 0; i < header.Entries; ++i)
        end += entries[i].Length;
    if (end > size || entries[0].Length < ODSLength(ODS_ASSISTRUNDATA))
        return QDReport(QDERR_CORRUPT);
    if (QDRESULT status = ReadObjectRange(db, object.RRV, position, ODSLength(ODS_ASSISTRUNDATA), &bytes))
        return QDReport(status);
    ODS_ASSISTRUNINFO record{};
    Decode(bytes, ODS_ASSISTRUNDATA, &record);
    position += entries[0].Length;
    std::string log;
    for (WORD i = 1; i < header.Entries; ++i) {
        if (entries[i].Length == 0)
            continue;
        if (QDRESULT status = ReadObjectRange(db, object.RRV, position, entries[i].Length, &bytes))
            return QDReport(status);
        if (i == 2)
            log = bytes;
        position += entries[i].Length;
    }
    try {
        // The agent manager writes the log in the native character set.
        RunData = QDAgentRunData(record, log.c_str());
    } catch (QDRESULT thrown) {
        return QDReport(thrown);
    }
    return 0;
}

QDRESULT QDAgentBody::SetAgentRunInfo()
{
    DBHANDLE db = DbHandleOrZero();
    const DWORD headerLength = ODSLength(ODS_ASSISTRUNOBJECTHEADER);
    const DWORD entryLength = ODSLength(ODS_ASSISTRUNOBJECTENTRY);
    DWORD id = 0;
    WORD objclass = Flags.Private ? (WORD)(NOTE_CLASS_FILTER | NOTE_CLASS_PRIVATE) : (WORD)1;
    if (STATUS status = PcDbObjectAlloc(db, headerLength + entryLength, objclass, 0, &id))
        return QDReport(QDPlatformStatus(status));

    std::string value(ODSLength(ODS_OBJECT_DESCRIPTOR), '\0');
    OBJECT_DESCRIPTOR object{OBJECT_ASSIST_RUNDATA, id};
    void* to = value.data();
    PcOdsWrite(&to, ODS_OBJECT_DESCRIPTOR, &object, 1);
    // The item replaces any the note carried (a copied agent's names its source's object, which
    // stays its source's); a failed write leaves neither the item nor the object behind.
    if (QDRESULT status = CreateItem(QDString("$AssistRunInfo"), TYPE_OBJECT, value.data(), (DWORD)value.size(),
                                     ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr)) {
        (void)PcDbObjectFree(db, id);  // clean-up after the failure returned
        return status;
    }

    MEMHANDLE block = 0;
    STATUS status = PcMemAlloc(0, headerLength + entryLength, &block);
    if (status == NOERROR) {
        QDLockedBlock at(block);
        if (at) {
            ASSISTRUNOBJECTHEADER header{0, 1, 0};
            ASSISTRUNOBJECTENTRY entry{0, 0};
            void* write = at.Get();
            PcOdsWrite(&write, ODS_ASSISTRUNOBJECTHEADER, &header, 1);
            PcOdsWrite(&write, ODS_ASSISTRUNOBJECTENTRY, &entry, 1);
            at.Unlock();
            status = PcDbObjectWrite(db, id, block, 0, headerLength + entryLength);
        } else {
            status = ERR_MEM_INSUFFICIENT;
        }
    }
    if (block)
        PcMemFree(block);
    if (status != NOERROR) {
        DeleteItem(QDString("$AssistRunInfo"), 1);
        // Clean-up after a failure already reported: that first failure is what the caller gets.
        (void)PcDbObjectFree(db, id);
        return QDReport(QDPlatformStatus(status));
    }
    RunInfoWritten = TRUE;
    return 0;
}

/* ---- Execution ---- */

QDRESULT QDAgentBody::CollectOutput(bool oneDocument, QDAGENTOUTPUTOPTION option)
{
    MEMHANDLE buffer = 0;
    DWORD length = 0;
    // Its failures leave the buffer zero, which the next line reports as the run's own failure.
    (void)PcAgentOutputGet(RunContext, &buffer, &length);
    if (!buffer)
        return oneDocument ? QDERR_NO_BODY : QDERR_UNABLE_RETRIEVE_RUN_DATA;
    std::string bytes;
    {
        QDLockedBlock at(buffer);
        if (!at)
            return QDERR_UNABLE_RETRIEVE_RUN_DATA;
        bytes.assign(at.As<const char>(), length);
    }
    bytes.resize(std::strlen(bytes.c_str()));
    QDString output("");
    output.Assign(bytes.c_str());
    QDText lines;
    if (!bytes.empty()) {
        QDRESULT parsed = output.Parse(QDString("\n"), &lines, 0);
        if (parsed != 0 && parsed != QDWARN_NOT_FOUND)
            return QDERR_UNABLE_RETRIEVE_RUN_DATA;
    }
    if (option == QDAGENTOUTPUTOPTION_MEMORY) {
        bool filled = OutputText.GetTextBody() && OutputText.GetCount() > 0;
        if (!oneDocument || filled) {
            QDRESULT cleared = OutputText.GetTextBody() ? OutputText.DeleteAll() : 0;
            if (cleared)
                return oneDocument ? QDERR_UNABLE_RETRIEVE_RUN_DATA : cleared;
        }
    }
    if (lines.GetTextBody() && lines.GetCount() > 0) {
        QDRESULT inserted = OutputText.GetTextBody() ? OutputText.Insert(OutputText.GetCount(), lines)
                                                     : OutputText.SetValue(lines);
        if (inserted)
            return oneDocument ? QDERR_UNABLE_RETRIEVE_RUN_DATA : inserted;
    }
    return 0;
}

/* The agent manager records a run in the agent note as the database stores it; the note this body
 * holds open is the copy from before the run. Its run items are taken over from the stored note, so
 * that the run information read next is that of this run, and a later save of the agent neither
 * points it back at the record of an earlier run nor turns back its last-run time and count. */
QDRESULT QDAgentBody::TakeStoredRunItems()
{
    NOTEHANDLE stored = NULLHANDLE;
    if (STATUS status = PcNoteOpen(DbHandleOrZero(), NoteID, 0, &stored))
        return QDPlatformStatus(status);
    QDRESULT result = 0;
    for (const char* name : {"$AssistRunInfo", "$AssistLastRun", "$AssistDocCount"}) {
        BLOCKID item{}, value{};
        WORD type = 0, itemflags = 0;
        DWORD length = 0;
        if (PcItemInfo(stored, name, (WORD)std::strlen(name), &item, &type, &value, &length) != NOERROR)
            continue;
        // The item was just found on this note, so querying its flags cannot fail.
        (void)PcItemQuery(stored, item, nullptr, 0, nullptr, &itemflags, nullptr, nullptr, nullptr);
        QDLockedBlock base(value.pool);
        if (!base || length < ODSLength(ODS_WORD)) {
            result = QDERR_CORRUPT;
            break;
        }
        result = CreateItem(QDString(name), type, base.As<const BYTE>() + value.offset + ODSLength(ODS_WORD),
                            length - ODSLength(ODS_WORD), itemflags, QDITEMOPTION_REPLACE, nullptr);
        if (result)
            break;
    }
    PcNoteClose(stored);
    return result;
}

/* One run in a fresh run context: `platform` takes the first failed platform call that stopped it,
 * `ran` the run's own status; the result is the library's own failure, or 0. */
QDRESULT QDAgentBody::RunWithContext(const QDDocument* document, WORD flags, QDAGENTOUTPUTOPTION option,
                                     STATUS* platform, STATUS* ran)
{
    const bool script = Action.ActionType == QDACTIONTYPE_SCRIPT;
    const bool collect = script && (option == QDAGENTOUTPUTOPTION_MEMORY || option == QDAGENTOUTPUTOPTION_MEMORY_APPEND);
    *platform = PcAgentContextCreate(AgentHandle, 0, (flags & QDAGENTEXECUTE_CONTEXT_FLAG) ? AGENT_CTX_NO_SAVE : 0,
                                     &RunContext);
    if (*platform != NOERROR)
        return 0;
    if (!RunContext)
        return QDERR_NO_BODY;
    if (script) {
        if (option > QDAGENTOUTPUTOPTION_MEMORY_APPEND)
            return QDERR_INVALID_PARAMETER;
        if ((*platform = PcAgentOutputRedirect(RunContext, option)) != NOERROR)
            return 0;
    }
    if (document) {
        NOTEHANDLE note = 0;
        try {
            note = document->GetNoteBody()->GetNoteHandle();
        } catch (QDRESULT thrown) {
            return thrown;
        }
        if ((*platform = PcAgentContextSetDoc(RunContext, note)) != NOERROR)
            return 0;
    }
    *ran = PcAgentRun(AgentHandle, RunContext, 0, (flags & QDAGENTEXECUTE_RUN_FLAG) ? AGENT_RUN_NO_RUN_INFO : 0);
    QDRESULT result = 0;
    if (collect)
        if ((result = CollectOutput(document != nullptr, option)) != 0)
            return result;
    {
        QDThrowAllErrorsScope quiet(0);
        result = TakeStoredRunItems();
        if (result == 0)
            result = GetAgentRunInfo();
    }
    return document && result != 0 ? QDERR_UNABLE_RETRIEVE_RUN_DATA : result;
}

QDRESULT QDAgentBody::ExecuteRun(const QDDocument* document, WORD flags, QDAGENTOUTPUTOPTION option)
{
    if (!NoteHandle)
        return QDReport(QDERR_AGENT_OPEN_ORDER_USE);
    if (document) {
        if (!document->IsOpen())
            return QDReport(QDERR_NOTE_NOT_OPEN);
        if (Action.ActionType != QDACTIONTYPE_SCRIPT)
            return QDReport(QDERR_AGENT_TYPE_INAPPROPRIATE);
    }
    if (!AgentHandle) {
        QDDatabaseBody* db = GetDatabaseBody();
        DBHANDLE handle = db ? db->GetDbHandle() : 0;
        if (STATUS status = PcAgentOpen(handle, NoteID, &AgentHandle))
            return QDReport(QDPlatformStatus(status));
    }
    if (!AgentHandle)
        return QDReport(QDERR_NO_BODY);
    STATUS platform = NOERROR;
    STATUS ran = NOERROR;
    QDRESULT result;
    {
        // The run context goes on every way out of the run, a throw included.
        RunContextScope run(this);
        result = RunWithContext(document, flags, option, &platform, &ran);
    }
    if (platform != NOERROR)
        return QDReport(QDPlatformStatus(platform));
    if (QDPlatformStatus(ran))
        return QDReport(QDPlatformStatus(ran));
    return QDReport(result);
}

QDRESULT QDAgentBody::Execute(WORD flags, QDAGENTOUTPUTOPTION option) { return ExecuteRun(nullptr, flags, option); }

QDRESULT QDAgentBody::Execute(const QDDocument& document, WORD flags, QDAGENTOUTPUTOPTION option)
{
    return ExecuteRun(&document, flags, option);
}

QDRESULT QDAgentBody::Execute(const QDDocumentArray& documents, WORD flags, QDAGENTOUTPUTOPTION option)
{
    if (documents.IsNull())
        return QDReport(QDERR_NO_BODY);
    for (DWORD i = 0; i < documents.GetCount(); ++i) {
        QDDocument document = documents[i];
        if (QDRESULT status = document.Open(0))
            return QDReport(status);
        if (QDRESULT status = ExecuteRun(&document, flags, option))
            return QDReport(status);
        if (QDRESULT status = document.Close())
            return QDReport(status);
    }
    return 0;
}
