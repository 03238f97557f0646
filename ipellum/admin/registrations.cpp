/*
 * registrations.cpp: the server console's task commands, which the network area answers with the
 * tasks this area runs. Registered as the library loads.
 */
#include "admin.h"
#include "net.h"

namespace ipellum {

namespace {

[[maybe_unused]] const bool tasksAnswer = (AnswerTaskCommands({TaskListing, AskTaskToQuit}), true);

}  // namespace

}  // namespace ipellum
