/*
 * The guarded database tried through the library's classes alone, on a server and as a local file
 * with uniform access: its full-text index and a shared folder's documents change only for the
 * levels that may change them, and a refused call leaves the database, and what the library's
 * objects report of it, as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "../database/dbfixture.h"
#include "qdacl.h"
#include "qddoc.h"
#include "qdft.h"
#include "qdview.h"
#include "thrown.h"

namespace {

using qdtest::DatabaseTest;
using Ids = std::set<DWORD>;

struct Place {
    const char* name;
    const char* dir;     // of the database, relative to the data directory
    const char* server;  // through which the users reach it
};

class HostileLibraryTest : public DatabaseTest, public ::testing::WithParamInterface<Place> {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(temp.dir().path() / "hub");
        ASSERT_EQ(0u, session.SetEnvironmentString("Server.Hub", "hub"));
        const Place& place = GetParam();
        MakeFile(std::string(place.dir) + "names.vdx");
        MakeFile(std::string(place.dir) + "guarded.vdx");
        QDDatabase db = Bind(std::string(place.dir) + "guarded.vdx");
        ASSERT_EQ(0u, db.Open(0));
        for (const char* subject : {"alpha one", "alpha two"})
            docs.insert(Save(db, subject));
        QDViewFolder folder;
        ASSERT_EQ(0u, db.CreateFolder(QDString("Kept"), QDVFSHARINGOPTION_SHARED, &folder));
        ASSERT_EQ(0u, folder.Save());
        for (DWORD id : docs)
            ASSERT_EQ(0u, folder.FolderAddDocument(id));
        ASSERT_EQ(0u, db.CreateFTIndex(FT_INDEX_AUTOOPTIONS, QDString(""), nullptr));
        QDACL acl;
        ASSERT_EQ(0u, db.GetACL(&acl));
        for (auto [name, level] : {std::pair{"CN=Depositor/O=Example", QDACLLEVEL_DEPOSITOR},
                                   std::pair{"CN=Reader/O=Example", QDACLLEVEL_READER},
                                   std::pair{"CN=Author/O=Example", QDACLLEVEL_AUTHOR},
                                   std::pair{"CN=Editor/O=Example", QDACLLEVEL_EDITOR},
                                   std::pair{"CN=Designer/O=Example", QDACLLEVEL_DESIGNER},
                                   std::pair{"CN=Manager/O=Example", QDACLLEVEL_MANAGER}}) {
            QDACLEntry entry;
            ASSERT_EQ(0u, acl.CreateEntry(QDString(name), level, &entry)) << name;
        }
        ASSERT_EQ(0u, acl.SetDefaultAccessLevel(QDACLLEVEL_NOACCESS));
        if (!place.server[0]) {
            ASSERT_EQ(0u, acl.SetUniformAccess(TRUE));
        }
        ASSERT_EQ(0u, acl.Save());
    }

    static DWORD Save(QDDatabase& db, const char* subject)
    {
        QDDocument doc;
        EXPECT_EQ(0u, db.CreateDocument(&doc));
        EXPECT_EQ(0u, doc.CreateItem(QDString("Subject"), TYPE_TEXT, subject, (DWORD)std::strlen(subject), ITEM_SUMMARY,
                                     QDITEMOPTION_REPLACE, nullptr));
        EXPECT_EQ(0u, doc.Save());
        return doc.GetNoteID();
    }

    /* The guarded database as the user reaches it, opened. */
    QDDatabase Guarded(const char* user)
    {
        EXPECT_EQ(0u, session.SetEnvironmentString("UserName", user));
        const Place& place = GetParam();
        QDDatabase db = place.server[0] ? Bind("guarded.vdx", place.server) : Bind("guarded.vdx");
        EXPECT_EQ(0u, db.Open(0));
        return db;
    }

    /* The folder's documents as the manager sees them. */
    Ids Kept()
    {
        QDDatabase db = Guarded("CN=Manager/O=Example");
        QDViewFolder folder;
        EXPECT_EQ(0u, db.GetViewFolder(QDString("Kept"), &folder));
        Ids ids;
        if (folder.IsNull() || folder.Open())
            return ids;
        QDVFNavigator nav;
        EXPECT_EQ(0u, folder.GetEntries(&nav));
        QDVFEntry entry;
        for (QDRESULT s = nav.Goto(QDNAVIGATION_FIRST, &entry); s == 0; s = nav.Goto(QDNAVIGATION_NEXT, &entry))
            ids.insert(entry.GetNoteID());
        return ids;
    }

    Ids docs;
};

const QDRESULT kNoDesign = QDPlatformStatus(ERR_ACL_CANNOT_DESIGN), kNoChange = QDPlatformStatus(ERR_ACL_CANNOT_CHANGE);

/* Below designer the index is only brought up to date; deleting it, or making it again with
 * other options, is refused and leaves it indexed with the option word the body had. */
TEST_P(HostileLibraryTest, TheIndexIsDeletedAndRemadeOnlyByADesigner)
{
    for (const char* user : {"CN=Depositor/O=Example", "CN=Reader/O=Example", "CN=Author/O=Example",
                             "CN=Editor/O=Example"}) {
        SCOPED_TRACE(user);
        QDDatabase db = Guarded(user);
        bool reads = std::strcmp(user, "CN=Depositor/O=Example") != 0;
        EXPECT_EQ(reads ? 0u : kNoDesign, db.UpdateFTIndex(nullptr));
        EXPECT_EQ(kNoDesign, db.CreateFTIndex(FT_INDEX_STEM, QDString(""), nullptr));
        EXPECT_EQ(kNoDesign, db.DeleteFTIndex());
        EXPECT_TRUE(db.IsFTIndexed());
        WORD flags = 0;
        EXPECT_EQ(0u, db.GetFTIndexFlags(&flags));
        EXPECT_EQ(FT_INDEX_AUTOOPTIONS, flags) << "a refused call changed the option word";
        // Under throw-all-errors the refusal is thrown, not swallowed.
        qdtest::ThrowAllErrors throwing;
        EXPECT_EQ(kNoDesign, qdtest::Thrown([&] { return db.DeleteFTIndex(); }));
    }
    QDDatabase db = Guarded("CN=Designer/O=Example");
    EXPECT_EQ(0u, db.CreateFTIndex(FT_INDEX_STEM, QDString(""), nullptr));
    EXPECT_EQ(0u, db.DeleteFTIndex());
    EXPECT_FALSE(db.IsFTIndexed());
}

/* The shared folder's documents: a reader or an author may not take them out nor add to them,
 * through any of the folder's calls; an editor may. */
TEST_P(HostileLibraryTest, ASharedFolderIsEmptiedOnlyByAnEditor)
{
    for (const char* user : {"CN=Reader/O=Example", "CN=Author/O=Example"}) {
        SCOPED_TRACE(user);
        QDDatabase db = Guarded(user);
        QDViewFolder folder;
        ASSERT_EQ(0u, db.GetViewFolder(QDString("Kept"), &folder));
        ASSERT_EQ(0u, folder.Open());
        EXPECT_EQ(kNoChange, folder.FolderRemoveAllDocuments());
        EXPECT_EQ(kNoChange, folder.FolderRemoveDocument(*docs.begin()));
        EXPECT_EQ(kNoChange, folder.FolderAddDocument(*docs.begin()));
        EXPECT_EQ(docs, Kept());
    }
    QDDatabase db = Guarded("CN=Editor/O=Example");
    QDViewFolder folder;
    ASSERT_EQ(0u, db.GetViewFolder(QDString("Kept"), &folder));
    ASSERT_EQ(0u, folder.Open());
    EXPECT_EQ(0u, folder.FolderRemoveAllDocuments());
    EXPECT_EQ(Ids{}, Kept());
}

INSTANTIATE_TEST_SUITE_P(Places, HostileLibraryTest,
                         ::testing::Values(Place{"Server", "hub/", "Hub"}, Place{"LocalUniform", "", ""}),
                         [](const ::testing::TestParamInfo<Place>& info) { return std::string(info.param.name); });

}  // namespace
