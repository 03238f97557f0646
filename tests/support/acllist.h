/*
 * acllist.h: the access control list the access tests store through the engine: an entry for
 * each level from no access to manager, an author who may not create documents, an editor who
 * may not delete them, and a group of readers that holds the role "[Auditors]" (slot 5).
 */
#ifndef TESTS_SUPPORT_ACLLIST_H
#define TESTS_SUPPORT_ACLLIST_H

#include <gtest/gtest.h>

#include "pellum.h"

namespace qdtest {

/* Stores the list in the database in place of its own; `clerk` names the author who may not
 * create documents. */
inline void StoreLevelsList(DBHANDLE db, const char* clerk)
{
    MEMHANDLE acl = NULLHANDLE;
    ASSERT_EQ(PcAclCreate(0, 0, 0, ACL_FORMAT, &acl), NOERROR);
    struct {
        const char* name;
        WORD level;
        WORD flags;
    } entries[] = {
        {"-Default-", ACL_LEVEL_NOACCESS, 0},
        {"CN=Depositor/O=Example", ACL_LEVEL_DEPOSITOR, 0},
        {"CN=Reader/O=Example", ACL_LEVEL_READER, 0},
        {"CN=Author/O=Example", ACL_LEVEL_AUTHOR, 0},
        {clerk, ACL_LEVEL_AUTHOR, ACL_FLAG_NOCREATE_DOCUMENTS},
        {"CN=Editor/O=Example", ACL_LEVEL_EDITOR, ACL_FLAG_NODELETE_DOCUMENTS},
        {"CN=Designer/O=Example", ACL_LEVEL_DESIGNER, 0},
        {"CN=Manager/O=Example", ACL_LEVEL_MANAGER, 0},
        {"Auditing Team", ACL_LEVEL_READER, ACL_FLAG_GROUP},
    };
    for (const auto& e : entries)
        ASSERT_EQ(PcAclEntryAdd(acl, e.name, e.level, nullptr, e.flags), NOERROR);
    ASSERT_EQ(PcAclRoleNameSet(acl, 5, "Auditors"), NOERROR);
    ACL_PRIVILEGES role{};
    role.BitMask[0] = 0x20;
    ASSERT_EQ(PcAclEntryUpdate(acl, "Auditing Team", ACL_UPDATE_PRIVILEGES, nullptr, 0, &role, 0), NOERROR);
    ASSERT_EQ(PcAclStore(db, acl, 0, ACL_STORE_REPLACE), NOERROR);
    PcMemFree(acl);
}

}  // namespace qdtest

#endif
