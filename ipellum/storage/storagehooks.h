/*
 * storagehooks.h: what storage asks of the areas above it. Storage uses no area above it; an area
 * that must act on, or judge, what storage does registers a function here when the engine loads
 * (from a static initialiser) and is called back.
 */
#ifndef IPELLUM_STORAGEHOOKS_H
#define IPELLUM_STORAGEHOOKS_H

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "pctypes.h"

namespace ipellum {

struct Database;

/* Called under a file's lock before the whole file is rewritten (compacting): whoever reads it
 * through a snapshot lets go of it, or the rewrite would wait for the snapshot. */
using FileRewriteListener = void (*)(const std::filesystem::path& file);
void ListenToFileRewrites(FileRewriteListener listener);
void TellFileRewrite(const std::filesystem::path& file);

/* Whether the handle's user may read (or, with change, change) a storage object: the notes that
 * reference it decide. Until the notes area registers its judge, no object is reached. */
using ObjectReachJudge = STATUS (*)(Database& db, DWORD id, bool change);
void JudgeObjectReach(ObjectReachJudge judge);
PC_NODISCARD STATUS MayReachStoredObject(Database& db, DWORD id, bool change);

/* The groups an address book lists, for access control: each group's name key and its members'
 * keys (NameKey), added to groups. A book's documents are found by a search, which is an upper
 * area's: it registers the reader. Until then a book gives its refusal, never no groups, since a
 * group's entry may grant less than the default. */
using AddressGroups = std::vector<std::pair<std::string, std::vector<std::string>>>;
using AddressGroupsReader = STATUS (*)(DBHANDLE book, AddressGroups& groups);
void ReadAddressGroupsWith(AddressGroupsReader reader);
PC_NODISCARD STATUS ReadAddressGroups(DBHANDLE book, AddressGroups& groups);

}  // namespace ipellum

#endif
