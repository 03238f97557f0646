/*
 * admin.h: what the other engine areas ask of the administration area (internal to the engine):
 * the console's task listing and quit request, and a log document written in one step. The
 * tables and the log stay the area's own; its rule: other areas reach them only through these calls.
 */
#ifndef IPELLUM_ADMIN_H
#define IPELLUM_ADMIN_H

#include <string>
#include <utility>
#include <vector>

#include "pctypes.h"

namespace ipellum {

/* The console's "show tasks": the status lines of the running add-ins of a data directory. */
std::string TaskListing(const std::string& directory);
/* The console's "tell TASK quit": asks the add-ins of that task name ("*": all) to end. */
std::string AskTaskToQuit(const std::string& directory, const std::string& task);

/* Writes one log document of the given name with text fields, as PcLogComplete does. */
PC_NODISCARD STATUS WriteLogText(const std::string& name, const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace ipellum

#endif
