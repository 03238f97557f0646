/*
 * registrations.cpp: what the formula area reads for storage below it. Registered as the library
 * loads, before any call reaches storage.
 */
#include "formula.h"
#include "storagehooks.h"

namespace ipellum::formula {

namespace {

// Access control finds the groups of an address book by a search of its documents.
[[maybe_unused]] const bool groupsRead = (ReadAddressGroupsWith(ReadBookGroups), true);

}  // namespace

}  // namespace ipellum::formula
