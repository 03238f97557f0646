/*
 * qdaddin.h: server add-ins, programs that run as a task of a server, and their status lines.
 *
 * A session holds at most one add-in and does not own it: QDPellumSession::GetServerAddin sets the
 * add-in up (its default status line) and registers it. Either may go first: closing or destroying
 * the add-in clears the session's add-in field, and a session that ends closes and forgets the
 * add-in. The add-in owns its status lines; each is bound to one of the platform's, which other
 * processes see (the server console's "show tasks").
 */
#ifndef QDADDIN_H
#define QDADDIN_H

#include "qdcommon.h"
#include "qdobjlist.h"
#include "qdstring.h"

class QDServerAddin;

/* The id that stands for the add-in's default status line; never found by the id operations. */
#define QDADDIN_DEFAULT_STATUS_LINE_ID 65519u

class QDAPI QDAddinStatusLine : public QDPellumClass {
public:
    /* A new platform status line for the task, showing the text. */
    QDAddinStatusLine(const QDString& taskName, const QDString& text);
    /* An object over an existing platform line: no task name or text, no add-in, id 0. */
    explicit QDAddinStatusLine(unsigned short handle);
    /* A copy holds no platform line, no texts and no add-in: only the session. */
    QDAddinStatusLine(const QDAddinStatusLine& other);
    QDAddinStatusLine& operator=(const QDAddinStatusLine& other);
    /* Deletes the platform line; a default line leaves its add-in without one. */
    ~QDAddinStatusLine() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDADDINSTATUSLINE; }

    unsigned short GetHandle() const { return Handle; }
    const QDString& GetTaskName() const { return TaskName; }
    const QDString& GetText() const { return Text; }
    unsigned long GetID() const { return ID; }

private:
    friend class QDServerAddin;
    unsigned short Handle;
    QDString TaskName;
    QDString Text;
    QDServerAddin* Addin;
    unsigned long ID;
};

class QDAPI QDServerAddin : public QDPellumClass {
public:
    QDServerAddin();
    ~QDServerAddin() override;
    /* An add-in is registered by its address: copies would share one registration. */
    QDServerAddin(const QDServerAddin&) = delete;
    QDServerAddin& operator=(const QDServerAddin&) = delete;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSERVERADDIN; }
    /* Ends the add-in: its status lines and their platform lines go, and it leaves its session
     * (whose add-in field is cleared). Returns 0. */
    QDRESULT Close() override;

    /* Creates the default status line and takes the session (the session's GetServerAddin). */
    void ServerAddinInit(const QDString& taskName, const QDString& defaultStatusText, const QDPellumSession* session);

    /* The default line. Without one (before ServerAddinInit, after Close) the setters do nothing
     * and the getters give empty texts. */
    void CreateDefaultStatusLine(const QDString& taskName, const QDString& text);
    void SetDefaultStatusLineText(const QDString& text);
    /* A new default line for the task name, with the current text. */
    void SetDefaultStatusLineTaskName(const QDString& taskName);
    QDString GetDefaultStatusLineText();
    QDString GetDefaultStatusLineTaskName();
    /* Makes the further line *id the default line; *id becomes 65519. */
    QD_NODISCARD QDRESULT SetDefaultStatusLine(unsigned long* id);

    /* Further lines, by id; 0xC0000011 for an id no further line has (65519 included). */
    QD_NODISCARD QDRESULT CreateStatusLine(const QDString& taskName, const QDString& text, unsigned long* id);
    QD_NODISCARD QDRESULT CreateStatusLine(const QDString& taskName, const QDString& text, unsigned long id);
    QD_NODISCARD QDRESULT SetStatusLineText(unsigned long id, const QDString& text);
    /* A new platform line for the task name, keeping the id and the text. */
    QD_NODISCARD QDRESULT SetStatusLineTaskName(unsigned long id, const QDString& taskName);
    QD_NODISCARD QDRESULT GetStatusLineText(unsigned long id, QDString* text);
    QD_NODISCARD QDRESULT GetStatusLineTaskName(unsigned long id, QDString* taskName);
    QD_NODISCARD QDRESULT DeleteStatusLine(unsigned long id);
    /* TRUE when no line of the list has the id (always for 65519); else FALSE and *line is set. */
    static BOOL FindStatusLine(const QDObjectList& lines, unsigned long id, QDAddinStatusLine** line);

    /* The server log and the task loop: the platform's answers (TRUE: the task should end, for
     * the two Idle forms; the delay is in milliseconds). */
    void AppendLogMessage(const QDString& text);
    BOOL ShouldAddinTerminate();
    BOOL IsNewDay();
    BOOL Idle();
    BOOL Idle(unsigned long delay);
    BOOL HaveSecondsElapsed(unsigned long seconds);
    BOOL HaveMinutesElapsed(unsigned long minutes);

protected:
    /* Registers the add-in with the session: 0xC0000010 when the session holds an add-in already,
     * 0xC000000B when it is not initialised. */
    QD_NODISCARD QDRESULT AttachSession(const QDPellumSession* session);

private:
    friend class QDPellumSession;
    friend class QDAddinStatusLine;
    /* Leaves the session, clearing its add-in field when it still names this add-in. */
    void DetachSession();
    /* Destroys the default line, if any, and its platform line. */
    void DropDefaultLine();

    QDAddinStatusLine* DefaultStatusLine;
    QDObjectList StatusLines;
};

#endif
