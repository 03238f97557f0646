/*
 * storagehooks.cpp: the functions upper areas register with storage. They are registered while the
 * library loads, before any call can reach them, so they are read without a lock.
 */
#include "storagehooks.h"

#include <vector>

#include "pcacl.h"
#include "pcdb.h"

namespace ipellum {

namespace {

/* Every listener registered, in order: as many as register (a bound would drop one in silence).
 * Built at the first registration, since those come from other units' static initialisers. */
std::vector<FileRewriteListener>& RewriteListeners()
{
    static std::vector<FileRewriteListener> listeners;
    return listeners;
}
ObjectReachJudge objectReachJudge = nullptr;
AddressGroupsReader addressGroupsReader = nullptr;

}  // namespace

void ListenToFileRewrites(FileRewriteListener listener)
{
    RewriteListeners().push_back(listener);
}

void TellFileRewrite(const std::filesystem::path& file)
{
    for (FileRewriteListener listener : RewriteListeners())
        listener(file);
}

void JudgeObjectReach(ObjectReachJudge judge) { objectReachJudge = judge; }

STATUS MayReachStoredObject(Database& db, DWORD id, bool change)
{
    return objectReachJudge ? objectReachJudge(db, id, change) : ERR_OBJECT_NOT_FOUND;
}

void ReadAddressGroupsWith(AddressGroupsReader reader) { addressGroupsReader = reader; }

STATUS ReadAddressGroups(DBHANDLE book, AddressGroups& groups)
{
    return addressGroupsReader ? addressGroupsReader(book, groups) : ERR_ACL_CANNOT_READ;
}

}  // namespace ipellum
