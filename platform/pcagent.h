/*
 * pcagent.h: running agents. An agent is a design note of the database; running it opens it, makes a
 * context (the document handed in, where printed output goes), runs it over the documents its stored
 * settings select in the calling process, and writes its run information into the agent note. It
 * declares no agent record (pcassist.h does); its rule: an opened agent and its context are the
 * caller's to close and free.
 */
#ifndef PLATFORM_PCAGENT_H
#define PLATFORM_PCAGENT_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* Statuses of the runs of agents (0x0C40-0x0C7F). */
#define ERR_AGENT_BAD_HANDLE 0x0C40 /* The agent or run context handle is not valid */
#define ERR_AGENT_NOT_AGENT 0x0C58      /* The note is not an agent */
#define ERR_AGENT_DAMAGED 0x0C59        /* The agent's stored settings or action are damaged */
#define ERR_AGENT_QUERY 0x0C5A          /* The agent's stored search criteria are damaged */
#define ERR_AGENT_SCRIPT 0x0C5B         /* Script agents cannot run: the engine has no script interpreter */
#define ERR_AGENT_JAVA 0x0C5C           /* Java agents cannot run: the engine has no Java virtual machine */
#define ERR_AGENT_DOCUMENTS 0x0C5D      /* The agent's documents option is not known */
#define ERR_AGENT_DEPTH 0x0C5E          /* Agents run one another too deeply or in a circle */
#define ERR_AGENT_NOT_FOUND 0x0C5F      /* No agent of that name is in the database */
#define ERR_AGENT_OUTPUT_MODE 0x0C60    /* The output mode is not valid */
#define ERR_AGENT_OTHER_DATABASE 0x0C61 /* The document handed to the run is not of the agent's database */

/* Statuses of simple actions performed by a run (0x0C00-0x0C3F). */
#define ERR_ACTION_NOT_PERFORMED 0x0C00 /* The simple action cannot be performed */
#define ERR_ACTION_LIST_DAMAGED 0x0C10  /* The list of simple actions is damaged */
#define ERR_ACTION_KIND_UNKNOWN 0x0C11  /* The list holds a kind of simple action that cannot be performed */
#define ERR_ACTION_AGENT_LOOP 0x0C12    /* The agent named would run inside itself */
#define ERR_ACTION_AGENT_TOO_DEEP 0x0C13 /* Agents run one another more deeply than allowed */
#define ERR_ACTION_NO_AGENT_RUNNER 0x0C14 /* No agent can be run from this list of simple actions */
#define ERR_ACTION_AGENT_NOT_FOUND 0x0C15 /* The agent named by the simple action does not exist */
#define ERR_ACTION_NOT_SAVED 0x0C16     /* The document must be saved before this simple action can be performed */
#define ERR_ACTION_FOLDER_NOT_FOUND 0x0C17 /* The folder named by the simple action does not exist */
#define ERR_ACTION_NO_RECIPIENTS 0x0C18 /* The message of the simple action has no recipients */
#define ERR_ACTION_FIELD 0x0C19         /* The field of the simple action cannot take its value */
#define ERR_ACTION_FORMULA 0x0C1A       /* The formula of the simple action ended with an error */
#define ERR_ACTION_OPERATOR 0x0C1B      /* The field value of the simple action has an operator no action performs */
#define ERR_ACTION_GATHER 0x0C1C        /* The newsletter gathers more documents than the one it runs on */
#define ERR_ACTION_VIEW_NOT_FOUND 0x0C1D /* The view named by the newsletter does not exist */

typedef DWORD HAGENT;    /* an open agent; 0 = none */
typedef DWORD HAGENTCTX; /* a run context of an open agent; 0 = none */

/* Context flags of PcAgentContextCreate. */
#define AGENT_CTX_DEFAULT 0x0000
#define AGENT_CTX_NO_SAVE 0x0001 /* the document handed in is changed in memory, not saved */

/* Output modes of PcAgentOutputRedirect. */
#define AGENT_OUTPUT_NONE 0
#define AGENT_OUTPUT_LOG 1
#define AGENT_OUTPUT_BUFFER 2
#define AGENT_OUTPUT_BOTH 3

/* Run flags of PcAgentRun. */
#define AGENT_RUN_DEFAULT 0x0000
#define AGENT_RUN_NO_RUN_INFO 0x0010 /* the run leaves the agent's run information as it was */

/* Opens the agent whose note is agentid in db. */
PC_NODISCARD PCAPI STATUS PcAgentOpen(DBHANDLE db, NOTEID agentid, HAGENT* rethagent);
PCAPI void PcAgentClose(HAGENT hagent);

PC_NODISCARD PCAPI STATUS PcAgentContextCreate(HAGENT hagent, DWORD reserved, DWORD flags, HAGENTCTX* rethctx);
PCAPI void PcAgentContextDestroy(HAGENTCTX hctx);
/* The document the run works on instead of its selection (0: back to the selection). */
PC_NODISCARD PCAPI STATUS PcAgentContextSetDoc(HAGENTCTX hctx, NOTEHANDLE note);
PC_NODISCARD PCAPI STATUS PcAgentOutputRedirect(HAGENTCTX hctx, WORD mode);
/* Runs the agent; the status is the run's (0 when every selected document was handled). */
PC_NODISCARD PCAPI STATUS PcAgentRun(HAGENT hagent, HAGENTCTX hctx, DWORD reserved, DWORD flags);
/* The output buffered by the last run (0 and 0 when none); the buffer stays the context's. */
PC_NODISCARD PCAPI STATUS PcAgentOutputGet(HAGENTCTX hctx, MEMHANDLE* retbuffer, DWORD* retlength);

PC_EXTERN_C_END

#endif
