/*
 * actions.cpp: the executor of simple actions. Not yet able to perform any: a list is refused
 * whole, and the document stays as it was.
 */
#include "agent.h"
#include "pellum.h"

namespace ipellum {

STATUS PerformSimpleActions(const ActionRun&, NOTEHANDLE, const BYTE*, DWORD, ActionOutcome* outcome)
{
    if (outcome) *outcome = ActionOutcome{};
    return ERR_ACTION_NOT_PERFORMED;
}

}  // namespace ipellum
