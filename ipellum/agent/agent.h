/*
 * agent.h: what the agent runner and the executor of simple actions ask of each other (internal to
 * the engine). The runner selects the documents and writes the run information; the executor
 * performs one stored list of simple actions on one document and selects nothing. Their rule: the
 * executor's changes join the runner's transaction, never one of their own, and what reaches past
 * that transaction waits for the runner.
 */
#ifndef IPELLUM_AGENT_H
#define IPELLUM_AGENT_H

#include <functional>
#include <string>
#include <vector>

#include "pctypes.h"

namespace ipellum {

/* How deep agents may run one another ("run agent" inside a run agent ...). */
constexpr int kMaxAgentDepth = 8;

/* What a list does outside the run's database (a copy into another database, a message for the
 * router), held back for the runner: no transaction of the run can take it back, so it is made
 * only once the run's own checks have passed. `commit` makes it (and the delete of a document
 * that moved), `done` are its lines for the log, `doc` the document it came from. */
struct DeferredEffect {
    NOTEID doc = 0;
    std::vector<std::string> done;
    std::function<STATUS()> commit;
};

/* One run of a list of simple actions: where it runs and what it may reach. */
struct ActionRun {
    DBHANDLE db = NULLHANDLE;   // the database of the documents and of the agents named
    int depth = 0;              // agents running around this list (0: none)
    std::vector<NOTEID> path;   // those agents' notes, outermost first: a run never re-enters one
    std::vector<std::string>* log = nullptr;  // lines for the run information (may be null)
    // Runs the agent of db named `name` on `doc`, one level deeper than `outer`; set by the agent
    // runner. Empty: a "run agent" action fails with its own status.
    std::function<STATUS(const std::string& name, NOTEHANDLE doc, const ActionRun& outer)> runAgent;
    // Set by the agent runner: a list that succeeds leaves what it does outside the database here
    // instead of doing it. Null: the list makes it itself as it ends.
    std::vector<DeferredEffect>* outside = nullptr;
};

/* What a list did to the document it ran on. */
struct ActionOutcome {
    bool changed = false;  // items of the open note changed: the caller saves it once
    bool deleted = false;  // the document was deleted: the caller neither saves nor reads it again
};

/* Performs each simple action of the stored list (the records of a "$AssistAction" or action
 * value, as the library writes them) on the open document, in order. The first action that cannot
 * be performed ends the list with its status; the items that list changed are put back as they
 * were, so the caller saves nothing of it. */
PC_NODISCARD STATUS PerformSimpleActions(const ActionRun& run, NOTEHANDLE doc, const BYTE* list, DWORD length,
                            ActionOutcome* outcome);

/* Whether an open note holds the items of its stored version: each the same name, flags and value
 * as the stored one of its name and occurrence, wherever it stands. False for a note never saved
 * or whose stored version cannot be read. */
bool HoldsStoredItems(NOTEHANDLE doc);

}  // namespace ipellum

#endif
