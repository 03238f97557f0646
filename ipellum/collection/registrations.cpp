/*
 * registrations.cpp: what the collections ask storage to tell them. Registered as the library
 * loads, before any call reaches storage.
 */
#include "collection.h"
#include "storagehooks.h"

namespace ipellum::collection {

namespace {

// Compacting waits for no snapshot that a collection reading its file page by page holds.
[[maybe_unused]] const bool snapshotsListen = (ListenToFileRewrites(LetGoOfSnapshots), true);

}  // namespace

}  // namespace ipellum::collection
