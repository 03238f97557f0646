/*
 * qdaddin.cpp: the server add-in, its status lines and its tie to its session. The lines
 * themselves live with the platform, where other processes see them; this file owns only their
 * handles. Its rule: every platform status is passed on, and closing the add-in drops every
 * status line it made, the default one last.
 */
#include <memory>

#include "qdaddin.h"

#include "qdsession.h"

#include "pcaddin.h"

QDAddinStatusLine::QDAddinStatusLine(const QDString& taskName, const QDString& text)
    : Handle(PcAddinStatusCreate(taskName.GetBuf())), TaskName(taskName), Text(text), Addin(nullptr), ID(0)
{
    PcAddinStatusSetText(Handle, "%s", text.GetBuf());
}

QDAddinStatusLine::QDAddinStatusLine(unsigned short handle) : Handle(handle), Addin(nullptr), ID(0)
{
}

QDAddinStatusLine::QDAddinStatusLine(const QDAddinStatusLine& other)
    : QDPellumClass(other), Handle(0), Addin(nullptr), ID(0)
{
}

QDAddinStatusLine& QDAddinStatusLine::operator=(const QDAddinStatusLine& other)
{
    QDPellumClass::operator=(other);
    return *this;
}

QDAddinStatusLine::~QDAddinStatusLine()
{
    if (Handle) {
        PcAddinStatusDelete(Handle);
        Handle = 0;
    }
    if (Addin && Addin->DefaultStatusLine == this)
        Addin->DefaultStatusLine = nullptr;
}

QDServerAddin::QDServerAddin() : DefaultStatusLine(nullptr)
{
}

QDServerAddin::~QDServerAddin()
{
    try {
        QDServerAddin::Close();
    } catch (...) {
        /* A destructor has nobody to report to. */
    }
}

QDRESULT QDServerAddin::Close()
{
    if (DefaultStatusLine) {
        StatusLines.DeleteAllObjects();
        DropDefaultLine();
    }
    DetachSession();
    return 0;
}

void QDServerAddin::ServerAddinInit(const QDString& taskName, const QDString& defaultStatusText,
                                    const QDPellumSession* session)
{
    CreateDefaultStatusLine(taskName, defaultStatusText);
    SetSession(session);
    if (DefaultStatusLine)
        DefaultStatusLine->SetSession(session);
}

void QDServerAddin::DropDefaultLine()
{
    delete DefaultStatusLine;  // its destructor clears DefaultStatusLine
    DefaultStatusLine = nullptr;
}

void QDServerAddin::CreateDefaultStatusLine(const QDString& taskName, const QDString& text)
{
    DWORD module = 0;
    WORD platformDefault = 0;
    PcAddinDefaultsGet(&module, &platformDefault);
    // The line held is replaced whether or not the platform reports one: a default line whose
    // platform line could not be made would otherwise be lost with its memory.
    DropDefaultLine();
    auto* line = new QDAddinStatusLine(taskName, text);
    line->SetSession(GetSession());
    line->Addin = this;
    line->ID = QDADDIN_DEFAULT_STATUS_LINE_ID;
    DefaultStatusLine = line;
    PcAddinDefaultsSet(module, line->Handle);
}

void QDServerAddin::SetDefaultStatusLineText(const QDString& text)
{
    if (!DefaultStatusLine)
        return;
    PcAddinDefaultStatusSetText("%s", text.GetBuf());
    DefaultStatusLine->Text = text;
}

void QDServerAddin::SetDefaultStatusLineTaskName(const QDString& taskName)
{
    if (!DefaultStatusLine)
        return;
    QDString text = DefaultStatusLine->Text;
    CreateDefaultStatusLine(taskName, text);
}

QDString QDServerAddin::GetDefaultStatusLineText()
{
    return DefaultStatusLine ? DefaultStatusLine->Text : QDString();
}

QDString QDServerAddin::GetDefaultStatusLineTaskName()
{
    return DefaultStatusLine ? DefaultStatusLine->TaskName : QDString();
}

QDRESULT QDServerAddin::SetDefaultStatusLine(unsigned long* id)
{
    if (!id)
        return QDReport(QDERR_NULL_POINTER);
    QDAddinStatusLine* chosen = nullptr;
    if (FindStatusLine(StatusLines, *id, &chosen))
        return QDReport(QDERR_INVALID_ADDIN_STATUS_LINE);
    if (QDRESULT status = StatusLines.RemoveObject(chosen))
        return QDReport(status);
    DWORD module = 0;
    WORD platformDefault = 0;
    PcAddinDefaultsGet(&module, &platformDefault);
    DropDefaultLine();
    PcAddinDefaultsSet(module, chosen->Handle);
    chosen->ID = QDADDIN_DEFAULT_STATUS_LINE_ID;
    DefaultStatusLine = chosen;
    *id = QDADDIN_DEFAULT_STATUS_LINE_ID;
    return 0;
}

BOOL QDServerAddin::FindStatusLine(const QDObjectList& lines, unsigned long id, QDAddinStatusLine** line)
{
    if (id == QDADDIN_DEFAULT_STATUS_LINE_ID)
        return TRUE;
    for (QDPellumClass* object = lines.GetFirst(); object; object = lines.GetNext(object)) {
        auto* candidate = static_cast<QDAddinStatusLine*>(object);
        if (candidate->ID == id) {
            if (line)
                *line = candidate;
            return FALSE;
        }
    }
    return TRUE;
}

namespace {

/* Adds a new status line to the add-in's list; a line the list refuses is deleted and the refusal
 * reported. */
[[nodiscard]] QDRESULT AdoptLine(QDObjectList& lines, QDAddinStatusLine* line)
{
    std::unique_ptr<QDAddinStatusLine> owned(line);
    QDRESULT status;
    try {
        status = lines.AddObject(line);
    } catch (QDRESULT thrown) {
        status = thrown;
    }
    if (status)
        return QDReport(status);
    owned.release();  // the list holds it now
    return 0;
}

}  // namespace

QDRESULT QDServerAddin::CreateStatusLine(const QDString& taskName, const QDString& text, unsigned long* id)
{
    auto* line = new QDAddinStatusLine(taskName, text);
    line->SetSession(GetSession());
    line->Addin = this;
    line->ID = ++QDGlobalData.StatusLineCounter;
    if (QDRESULT status = AdoptLine(StatusLines, line))
        return status;
    if (id)
        *id = line->ID;
    return 0;
}

QDRESULT QDServerAddin::CreateStatusLine(const QDString& taskName, const QDString& text, unsigned long id)
{
    auto* line = new QDAddinStatusLine(taskName, text);
    line->SetSession(GetSession());
    line->Addin = this;
    line->ID = id;
    return AdoptLine(StatusLines, line);
}

QDRESULT QDServerAddin::SetStatusLineText(unsigned long id, const QDString& text)
{
    QDAddinStatusLine* line = nullptr;
    if (FindStatusLine(StatusLines, id, &line))
        return QDReport(QDERR_INVALID_ADDIN_STATUS_LINE);
    PcAddinStatusSetText(line->Handle, "%s", text.GetBuf());
    line->Text = text;
    return 0;
}

QDRESULT QDServerAddin::SetStatusLineTaskName(unsigned long id, const QDString& taskName)
{
    QDAddinStatusLine* line = nullptr;
    if (FindStatusLine(StatusLines, id, &line))
        return QDReport(QDERR_INVALID_ADDIN_STATUS_LINE);
    QDString text = line->Text;
    if (QDRESULT status = StatusLines.DeleteObject(line))
        return QDReport(status);
    return CreateStatusLine(taskName, text, id);
}

QDRESULT QDServerAddin::GetStatusLineText(unsigned long id, QDString* text)
{
    QDAddinStatusLine* line = nullptr;
    if (FindStatusLine(StatusLines, id, &line))
        return QDReport(QDERR_INVALID_ADDIN_STATUS_LINE);
    if (!text)
        return QDReport(QDERR_NULL_POINTER);
    *text = line->Text;
    return 0;
}

QDRESULT QDServerAddin::GetStatusLineTaskName(unsigned long id, QDString* taskName)
{
    QDAddinStatusLine* line = nullptr;
    if (FindStatusLine(StatusLines, id, &line))
        return QDReport(QDERR_INVALID_ADDIN_STATUS_LINE);
    if (!taskName)
        return QDReport(QDERR_NULL_POINTER);
    *taskName = line->TaskName;
    return 0;
}

QDRESULT QDServerAddin::DeleteStatusLine(unsigned long id)
{
    QDAddinStatusLine* line = nullptr;
    if (FindStatusLine(StatusLines, id, &line))
        return QDReport(QDERR_INVALID_ADDIN_STATUS_LINE);
    if (QDRESULT status = StatusLines.DeleteObject(line))
        return QDReport(status);
    return 0;
}

void QDServerAddin::AppendLogMessage(const QDString& text)
{
    PcAddinLogMessage("%s", 0, text.GetBuf());
}

BOOL QDServerAddin::ShouldAddinTerminate()
{
    return PcAddinShouldTerminate();
}

BOOL QDServerAddin::IsNewDay()
{
    return PcAddinNewDay();
}

BOOL QDServerAddin::Idle()
{
    return PcAddinYield();
}

BOOL QDServerAddin::Idle(unsigned long delay)
{
    return PcAddinIdleWait((DWORD)delay);
}

BOOL QDServerAddin::HaveSecondsElapsed(unsigned long seconds)
{
    return PcAddinSecondsElapsed((DWORD)seconds);
}

BOOL QDServerAddin::HaveMinutesElapsed(unsigned long minutes)
{
    return PcAddinSecondsElapsed((DWORD)(minutes * 60));
}

QDRESULT QDServerAddin::AttachSession(const QDPellumSession* session)
{
    if (!session)
        return QDReport(QDERR_NULL_POINTER);
    QDRESULT status = session->AttachServerAddin(this);
    if (status)
        return QDReport(status);
    SetSession(session);
    return 0;
}

void QDServerAddin::DetachSession()
{
    if (const QDPellumSession* session = GetSession())
        session->ForgetServerAddin(this);
    SetSession(nullptr);
}
