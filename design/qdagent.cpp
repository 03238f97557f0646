/*
 * qdagent.cpp: agent design notes: the agent body with its change marks and the save that refuses
 * a new agent's taken name, the agent handle with its type checks, and agent arrays.
 */
#include "qdagent.h"

#include <cstring>
#include <string>

#include "qddesflg.h"
#include "qdform.h"
#include "pcnote.h"

namespace {

bool IsAgentType(DWORD notetype)
{
    return (notetype & NOTE_CLASS_FILTER) && ((notetype >> 16) & 0xFF) == QDNOTETYPEEXT_AGENT;
}

}  // namespace

QDAgentBody::QDAgentBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status)
    : QDNoteBody(notehandle, db, status)
{
    if (*status == 0 && !IsAgentType(((DWORD)NoteTypeExt << 16) | NoteClass))
        *status = QDERR_INCORRECT_NOTE_TYPE_SPECIFIED;
    if (*status == 0) {
        Shared = (NoteClass & NOTE_CLASS_PRIVATE) ? FALSE : TRUE;
        char flags[64] = {0};
        PcItemGetText(notehandle, "$AssistFlags", flags, sizeof flags);
        Enabled = std::strchr(flags, 'E') ? TRUE : FALSE;
        try {
            Name = QDNoteBody::GetName();
        } catch (QDRESULT thrown) {
            *status = thrown;
        }
    }
}

QDAgentBody::QDAgentBody(QDDatabaseBody* db, const QDString& name, int shared, QDRESULT* status)
    : QDNoteBody(db, ((DWORD)QDNOTETYPEEXT_AGENT << 16) | NOTE_CLASS_FILTER, status), Name(name),
      Shared(shared ? TRUE : FALSE), ChangeMarks(QDAGENTCHANGE_NEW)
{
    if (*status == 0 && (name.IsNull() || name.GetBufLength() == 0))
        *status = QDERR_NULL_STRING;
    if (*status == 0)
        *status = SyncAgent();
}

BOOL QDAgentBody::IsModified()
{
    return (ChangeMarks & (QDAGENTCHANGE_SETTINGS | QDAGENTCHANGE_SERVER | QDAGENTCHANGE_ENABLED)) ||
           QDNoteBody::IsModified();
}

QDRESULT QDAgentBody::SetName(const QDString& name)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (name.IsNull() || name.GetBufLength() == 0)
        return QDReport(QDERR_NULL_STRING);
    Name = name;
    ChangeMarks |= QDAGENTCHANGE_SETTINGS;
    return 0;
}

QDRESULT QDAgentBody::SetEnabled(int on)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    Enabled = on ? TRUE : FALSE;
    ChangeMarks |= QDAGENTCHANGE_ENABLED;
    return 0;
}

QDRESULT QDAgentBody::SyncAgent()
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (ChangeMarks & (QDAGENTCHANGE_NEW | QDAGENTCHANGE_SETTINGS)) {
        WORD cls = Shared ? NOTE_CLASS_FILTER : (WORD)(NOTE_CLASS_FILTER | NOTE_CLASS_PRIVATE);
        SetNoteType(((DWORD)QDNOTETYPEEXT_AGENT << 16) | cls);
        if (QDRESULT status = QDWriteDesignTitle(this, Name))
            return status;
        QDDesignFlags flags;
        if (QDRESULT status = flags.Load(this); status != 0 && status != QDWARN_NOT_FOUND)
            return status;
        flags.SetOtherFlag(0x0400, TRUE);  // "3"
        if (QDRESULT status = flags.Save(this))
            return status;
    }
    if (ChangeMarks & (QDAGENTCHANGE_NEW | QDAGENTCHANGE_ENABLED)) {
        if (QDRESULT status = Sync())
            return status;
        // The other characters of "$AssistFlags" stay; only "E" follows the enabled state.
        char text[64] = {0};
        PcItemGetText(NoteHandle, "$AssistFlags", text, sizeof text);
        std::string assist;
        for (const char* p = text; *p; ++p)
            if (*p != 'E')
                assist += *p;
        if (Enabled)
            assist += 'E';
        STATUS status = PcItemSetText(NoteHandle, "$AssistFlags", assist.c_str(), (WORD)assist.size());
        SetModified(TRUE);
        QDRESULT refreshed = RefreshItems();
        if (status != NOERROR)
            return QDReport(QDPlatformStatus(status));
        if (refreshed)
            return refreshed;
    }
    return 0;
}

QDRESULT QDAgentBody::Save(WORD flags)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (ChangeMarks & QDAGENTCHANGE_NEW) {
        QDDatabaseBody* db = GetDatabaseBody();
        if (!db || !db->IsOpen())
            return QDReport(QDERR_DATABASE_NOT_OPEN);
        if (db->AgentExists(Name))
            return QDReport(QDERR_AGENT_SPECIFIED_NAME_ALREADY);
    }
    if (QDRESULT status = SyncAgent())
        return status;
    QDRESULT status = QDNoteBody::Save(flags);
    if (status == 0)
        ChangeMarks &= (BYTE)~QDAGENTCHANGE_COPY;
    return status;
}

/* ---- The agent handle ---- */

QDAgent& QDAgent::operator=(const QDAgent& other)
{
    QDNote::operator=(other);
    return *this;
}

QDAgent& QDAgent::operator=(const QDNote& other)
{
    QDNote::operator=(other);
    return *this;
}

QDAgent& QDAgent::operator=(QDAgentBody* newBody)
{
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
    if (DWORD type = QDCheckDesignHandle(other, QDCLASSID_QDAGENT, QDCLASSID_QDAGENTBODY))
        ValidateNoteType(type);
}

QDRESULT QDAgent::SetName(const QDString& name)
{
    QDNoteBody* note = nullptr;
    if (QDRESULT status = ForwardStatus(&note))
        return status;
    if (note->GetClassID() != QDCLASSID_QDAGENTBODY)
        return QDReport(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
    return static_cast<QDAgentBody*>(note)->SetName(name);
}

QDAgent QDAgentArray::operator[](DWORD index) const
{
    QDAgent agent;
    GetNote(index, &agent);
    return agent;
}
