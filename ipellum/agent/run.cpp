/*
 * run.cpp: opening and running agents (the Pc agent calls). Not yet able to run anything: every
 * call refuses with its own status, so a caller never mistakes a run that did not happen for one
 * that did.
 */
#include "agent.h"
#include "pellum.h"

STATUS PcAgentOpen(DBHANDLE, NOTEID, HAGENT* rethagent)
{
    if (rethagent) *rethagent = 0;
    return ERR_AGENT_BAD_HANDLE;
}

void PcAgentClose(HAGENT) {}

STATUS PcAgentContextCreate(HAGENT, DWORD, DWORD, HAGENTCTX* rethctx)
{
    if (rethctx) *rethctx = 0;
    return ERR_AGENT_BAD_HANDLE;
}

void PcAgentContextDestroy(HAGENTCTX) {}

STATUS PcAgentContextSetDoc(HAGENTCTX, NOTEHANDLE) { return ERR_AGENT_BAD_HANDLE; }

STATUS PcAgentOutputRedirect(HAGENTCTX, WORD) { return ERR_AGENT_BAD_HANDLE; }

STATUS PcAgentRun(HAGENT, HAGENTCTX, DWORD, DWORD) { return ERR_AGENT_BAD_HANDLE; }

STATUS PcAgentOutputGet(HAGENTCTX, MEMHANDLE* retbuffer, DWORD* retlength)
{
    if (retbuffer) *retbuffer = 0;
    if (retlength) *retlength = 0;
    return ERR_AGENT_BAD_HANDLE;
}
