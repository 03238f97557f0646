/*
 * net.h: hierarchical names and servers, as the other engine areas use them (internal to the
 * engine). Its rule: a server is reached only after its name checks out and resolves.
 */
#ifndef IPELLUM_NET_H
#define IPELLUM_NET_H

#include <string>
#include <vector>

#include "pctypes.h"

namespace ipellum {

/* The canonical ("CN=User/OU=Unit/O=Org") and abbreviated ("User/Unit/Org") forms of a name;
 * ERR_NAME_INVALID (result empty) when it is not a well-formed hierarchical name. */
PC_NODISCARD STATUS CanonicalName(const std::string& name, std::string& result);
PC_NODISCARD STATUS AbbreviatedName(const std::string& name, std::string& result);

/* A name as lists, names items, address books and messages compare it: trimmed, the canonical
 * form of a hierarchical name (so the abbreviated one matches too), ASCII case folded. */
std::string NameKey(const std::string& raw);

/* The data directory of a server named in any form, with its canonical name; ERR_SERVER_NAME for a
 * malformed name, ERR_SERVER_NOT_RESPONDING for an unknown server or one whose directory is gone. */
PC_NODISCARD STATUS ServerDirectory(const std::string& server, std::string& directory, std::string* canonical = nullptr);
/* The canonical name of the server whose data directory that is (empty when it is no server's):
 * a file reached by its path in such a directory is still that server's, under its list. */
PC_NODISCARD STATUS ServerOfDirectory(const std::string& directory, std::string& canonical);

/* The server console's task commands ("show tasks", "tell TASK quit"), answered by the area that
 * runs the tasks: it registers them as the library loads. Unknown commands until then. */
struct TaskCommands {
    std::string (*listing)(const std::string& directory) = nullptr;
    std::string (*askToQuit)(const std::string& directory, const std::string& task) = nullptr;
};
void AnswerTaskCommands(const TaskCommands& commands);

}  // namespace ipellum

#endif
