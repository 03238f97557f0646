/*
 * storagehooks.cpp: the functions upper areas register with storage. They are registered while the
 * library loads, before any call can reach them, so they are read without a lock.
 */
#include "storagehooks.h"

#include <array>

#include "pcacl.h"
#include "pcdb.h"

namespace ipellum {

namespace {

std::array<FileRewriteListener, 4> rewriteListeners{};
size_t rewriteListenerCount = 0;
ObjectReachJudge objectReachJudge = nullptr;
AddressGroupsReader addressGroupsReader = nullptr;

}  // namespace

void ListenToFileRewrites(FileRewriteListener listener)
{
    if (rewriteListenerCount < rewriteListeners.size())
        rewriteListeners[rewriteListenerCount++] = listener;
}

void TellFileRewrite(const std::filesystem::path& file)
{
    for (size_t i = 0; i < rewriteListenerCount; ++i)
        rewriteListeners[i](file);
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
