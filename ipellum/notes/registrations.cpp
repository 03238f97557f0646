/*
 * registrations.cpp: what the notes area judges for storage below it. Registered as the library
 * loads, before any call reaches storage.
 */
#include "noteobjects.h"
#include "storagehooks.h"

namespace ipellum {

namespace {

// A storage object is reached through the notes that reference it.
[[maybe_unused]] const bool objectsJudged = (JudgeObjectReach(MayReachObject), true);

}  // namespace

}  // namespace ipellum
