/*
 * qdagent.h: agent design notes. QDAgent is the handle, QDAgentBody the body of an open agent
 * with the change marks its save works from, QDAgentArray a note array whose subscript yields agents.
 */
#ifndef QDAGENT_H
#define QDAGENT_H

#include "qdnote.h"

/* The agent body's change marks. */
#define QDAGENTCHANGE_NEW 0x02      /* not yet saved: the save refuses a name another agent has */
#define QDAGENTCHANGE_SETTINGS 0x08 /* a setter changed a setting */
#define QDAGENTCHANGE_SERVER 0x20   /* the server name changed */
#define QDAGENTCHANGE_ENABLED 0x40  /* enabled or disabled */
#define QDAGENTCHANGE_COPY (QDAGENTCHANGE_NEW | QDAGENTCHANGE_SETTINGS | QDAGENTCHANGE_SERVER | QDAGENTCHANGE_ENABLED)

class QDAPI QDAgentBody : public QDNoteBody {
public:
    /* Over an open agent note; 0xC000003D in *status for a note of another class. */
    QDAgentBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status);
    /* A new agent (note type 0x00080200) with default settings, private unless shared (class
     * 0x1200); its items are written into the note at once. 0xC0000025 for an empty name. */
    QDAgentBody(QDDatabaseBody* db, const QDString& name, int shared, QDRESULT* status);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDAGENTBODY; }
    BOOL IsModified() override;
    /* Refuses (while new) a name another agent has, writes the settings, saves, clears the marks. */
    QDRESULT Save(WORD flags) override;
    /* Writes the agent's current settings into its items (name, sharing and design flags while new
     * or changed, "$AssistFlags" while new or its enabled state changed); the marks stay set. */
    virtual QDRESULT SyncAgent();

    QDRESULT SetName(const QDString& name);
    BOOL IsShared() const { return Shared; }
    BOOL IsEnabled() const { return Enabled; }
    QDRESULT SetEnabled(int on);
    BYTE GetChangeMarks() const { return ChangeMarks; }
    void SetChangeMarks(BYTE marks) { ChangeMarks |= marks; }

private:
    QDString Name;
    BOOL Shared = TRUE;
    BOOL Enabled = TRUE;
    BYTE ChangeMarks = 0;
};

class QDAPI QDAgent : public QDNote {
public:
    QDAgent() = default;
    QDAgent(const QDAgent& other) : QDNote(other) {}
    QDAgent& operator=(const QDAgent& other);
    QDAgent& operator=(const QDNote& other);
    /* Throws 0xC000003D (always) for a body of another class; a null body empties the handle. */
    QDAgent& operator=(QDAgentBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDAGENT; }
    void ValidateNoteType(const QDNote& other) const override;
    void ValidateNoteType(const QDNoteBody* body) const override;
    void ValidateNoteType(DWORD notetype) const override;

    /* Renames the open agent; 0xC000001E unbound, 0xC000003B not open. */
    QDRESULT SetName(const QDString& name);
};

class QDAPI QDAgentArray : public QDNoteArray {
public:
    QDAgentArray() = default;
    explicit QDAgentArray(const QDDatabase& db) : QDNoteArray(db) {}

    QDCLASSID GetClassID() const override { return QDCLASSID_QDAGENTARRAY; }
    QDAgent operator[](DWORD index) const;
};

#endif
