/*
 * Checks that replicas hold the same notes after replication, first between two open databases,
 * then with a server that is a second directory. Save makes or edits notes, and Contents turns a
 * database into a map that can be compared across replicas. Note ids belong to one database, so
 * IdIn carries an id over by way of the universal id.
 */
#include <cstring>
#include <map>
#include <string>

#include "storage_fixture.h"

using qdtest::StorageTest;

namespace {

/* Each live note of a database by universal id: its sequence and "Subject". */
std::map<std::pair<DWORD, DWORD>, std::pair<DWORD, std::string>> Contents(DBHANDLE db)
{
    std::map<std::pair<DWORD, DWORD>, std::pair<DWORD, std::string>> contents;
    IDTABLEHANDLE table;
    TIMEDATE until;
    if (PcDbChangedNoteTable(db, NOTE_CLASS_ALL, TIMEDATE{0xFFFFFFFF, 0xFFFFFFFF}, &until, &table))
        return contents;
    NOTEID id;
    for (BOOL more = PcIdTableScan(table, TRUE, &id); more; more = PcIdTableScan(table, FALSE, &id)) {
        // Deletion stubs are listed too, marked in the id; only live notes are compared.
        if (id & NOTEID_DELETED)
            continue;
        NOTEHANDLE note;
        EXPECT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
        ORIGINATORID oid;
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_OID, &oid), NOERROR);
        char subject[64] = {};
        PcItemGetText(note, "Subject", subject, sizeof subject);
        // The sequence is kept with the text, so equal subjects at different versions still
        // differ.
        contents[{oid.file.time, oid.note.time}] = {oid.sequence, subject};
        PcNoteClose(note);
    }
    PcIdTableDestroy(table);
    return contents;
}

}  // namespace

class ReplicateTest : public StorageTest {
protected:
    // With id 0 a note is made, otherwise that note is opened and its Subject replaced. The first
    // save gives sequence 1 and each later one adds 1, which the version checks count on.
    NOTEID Save(DBHANDLE db, const char* subject, NOTEID id = 0)
    {
        NOTEHANDLE note;
        EXPECT_EQ(id ? PcNoteOpen(db, id, 0, &note) : PcNoteCreate(db, &note), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "Subject", subject, 0xFFFF), NOERROR);
        EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR);
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
        PcNoteClose(note);
        return id;
    }
    /* The id in db of the note `id` of from; a deletion's stub is found as well (the lookups
     * answer ERR_NOTE_DELETED for it and still give its identity). */
    NOTEID IdIn(DBHANDLE db, DBHANDLE from, NOTEID id)
    {
        ORIGINATORID oid{};
        STATUS status = PcNoteLookupById(from, id, &oid, nullptr, nullptr);
        EXPECT_TRUE(status == NOERROR || status == ERR_NOTE_DELETED) << "status " << status;
        // The sequence is left out, so the lookup matches the note whatever version each side has.
        UNID unid{oid.file, oid.note};
        NOTEID found = 0;
        status = PcNoteLookupByUnid(db, &unid, &found, nullptr, nullptr, nullptr);
        EXPECT_TRUE(status == NOERROR || status == ERR_NOTE_DELETED) << "status " << status;
        return found;
    }
};

TEST_F(ReplicateTest, TheNewerVersionWinsAndDeletionsTravelAsStubs)
{
    DBHANDLE a = Create("a.vdx");
    NOTEID kept = Save(a, "kept");
    NOTEID edited = Save(a, "edited");
    NOTEID doomed = Save(a, "doomed");
    NOTEID both = Save(a, "both");
    DBHANDLE b = NULLHANDLE;
    // Copied after the four saves, so both sides share these notes at sequence 1 and later edits
    // are changes to the same notes.
    ASSERT_EQ(PcDbCreateCopy("a.vdx", "b.vdx", NOTE_CLASS_ALL, 0, DBCOPY_REPLICA, &b), NOERROR);
    EXPECT_EQ(Contents(a), Contents(b)) << "a replica starts equal";

    Save(b, "edited in b", IdIn(b, a, edited));
    ASSERT_EQ(PcNoteDelete(a, doomed, 0), NOERROR);
    NOTEID fresh = Save(a, "new in a");
    // Edited on both sides: b twice (sequence 3) beats a once (sequence 2).
    Save(a, "both in a", both);
    Save(b, "both in b", IdIn(b, a, both));
    Save(b, "both in b again", IdIn(b, a, both));

    REPLSERVSTATS stats{};
    ASSERT_EQ(PcReplicateDatabases(a, b, 0, &stats), NOERROR);
    EXPECT_EQ(Contents(a), Contents(b));
    auto contents = Contents(a);
    std::map<std::string, DWORD> subjects;
    for (const auto& [unid, version] : contents)
        subjects[version.second] = version.first;
    // "doomed" must be gone; "edited in b" is at 2 after one edit, and "both in b again" at 3 has
    // replaced "both in a" at 2.
    EXPECT_EQ(subjects, (std::map<std::string, DWORD>{{"kept", 1}, {"edited in b", 2}, {"new in a", 1},
                                                      {"both in b again", 3}}));
    EXPECT_EQ(PcNoteLookupById(b, IdIn(b, a, doomed), nullptr, nullptr, nullptr), ERR_NOTE_DELETED);
    // Push counts a to b, Pull b to a. "new in a" and the deletion go out; "edited in b" and "both
    // in b again" come in, which makes 2 updates.
    EXPECT_EQ(stats.Push.NotesAdded, 1u);
    EXPECT_EQ(stats.Push.NotesDeleted, 1u);
    EXPECT_EQ(stats.Pull.NotesUpdated, 2u);
    EXPECT_EQ(stats.Push.NotesUpdated + stats.Pull.NotesAdded, 0u);
    EXPECT_NE(IdIn(b, a, fresh), 0u);
    (void)kept;

    // A second run finds nothing to do.
    REPLSERVSTATS again{};
    ASSERT_EQ(PcReplicateDatabases(a, b, 0, &again), NOERROR);
    EXPECT_EQ(again.Push.Successful + again.Pull.Successful, 0u);
    // Only one direction when asked.
    Save(b, "kept, edited in b", IdIn(b, a, kept));
    // The newer version is in b, so sending from a leaves the sides unequal; receiving then evens
    // them out.
    ASSERT_EQ(PcReplicateDatabases(a, b, REPL_OPTION_SEND_NOTES, &again), NOERROR);
    EXPECT_NE(Contents(a), Contents(b));
    ASSERT_EQ(PcReplicateDatabases(a, b, REPL_OPTION_RCV_NOTES, &again), NOERROR);
    EXPECT_EQ(Contents(a), Contents(b));

    DBHANDLE stranger = Create("c.vdx");
    EXPECT_EQ(PcReplicateDatabases(a, stranger, 0, nullptr), ERR_REPL_NOT_REPLICAS);
    DBREPLICAINFO info{};
    ASSERT_EQ(PcDbReplInfoGet(b, &info), NOERROR);
    // Set on the info just read, so the other fields go back unchanged. The flag on one side is
    // enough to refuse the run.
    info.Flags |= REPLFLG_DISABLE;
    ASSERT_EQ(PcDbReplInfoSet(b, &info), NOERROR);
    EXPECT_EQ(PcReplicateDatabases(a, b, 0, nullptr), ERR_REPL_DISABLED);
    for (DBHANDLE h : {a, b, stranger})
        PcDbClose(h);
}

TEST_F(ReplicateTest, ReplicateWithAServerFindsReplicasByReplicaId)
{
    // Lies beside the data directory, not in it, so the test removes it itself at the end.
    std::filesystem::path hub = dir.path().parent_path() / (dir.path().filename().string() + "-hub");
    std::filesystem::create_directories(hub);
    PcTerm();
    dir.writeSettings({{"Server.Hub", hub.string()}});
    ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);

    DBHANDLE local = Create("mail/user.vdx");
    NOTEID here = Save(local, "from here");
    DBHANDLE remote = NULLHANDLE;
    // The hub's file has another name and folder, so the name cannot pair it with mail/user.vdx;
    // the replica id must.
    ASSERT_EQ(PcDbCreateCopy("mail/user.vdx", (hub / "copy.vdx").string().c_str(), NOTE_CLASS_ALL, 0, DBCOPY_REPLICA,
                             &remote), NOERROR);
    NOTEID there = Save(remote, "from there");
    PcDbClose(remote);
    DBHANDLE other = Create("other.vdx");
    Save(other, "not replicated");
    PcDbClose(other);

    REPLSERVSTATS stats{};
    ASSERT_EQ(PcReplicate(nullptr, "Hub", 0x4447, 0, nullptr, nullptr, &stats), NOERROR);
    // "from here" was in the copy already, so only "from there" moves. other.vdx has no replica on
    // the hub and adds nothing to Push.
    EXPECT_EQ(stats.Pull.NotesAdded, 1u);
    EXPECT_EQ(stats.Push.NotesAdded, 0u);
    remote = Open((hub / "copy.vdx").string());
    EXPECT_EQ(Contents(local), Contents(remote));
    (void)here;
    (void)there;

    Save(local, "named file", here);
    // The written zero and the literal's own put two zero bytes after the name, ending the entry
    // and then the list.
    const char files[] = "mail/user.vdx\0";
    ASSERT_EQ(PcReplicate(nullptr, "Hub", REPL_OPTION_SEND_NOTES, 1, files, nullptr, &stats), NOERROR);
    EXPECT_EQ(stats.Push.NotesUpdated, 1u);
    EXPECT_EQ(Contents(local), Contents(remote));
    EXPECT_EQ(PcReplicate(nullptr, "Nowhere", 0x4447, 0, nullptr, nullptr, &stats), ERR_SERVER_NOT_RESPONDING);

    DBHANDLE hubdir = NULLHANDLE;
    // With nothing after the "!!" this opens the server's directory, which the search runs in; the
    // path found is relative to it.
    ASSERT_EQ(PcDbOpen("Hub!!", &hubdir), NOERROR);
    DBREPLICAINFO info{};
    ASSERT_EQ(PcDbReplInfoGet(local, &info), NOERROR);
    char path[MAXPATH];
    ASSERT_EQ(PcDbFindByReplicaId(hubdir, &info.ID, path, sizeof path), NOERROR);
    EXPECT_STREQ(path, "copy.vdx");
    TIMEDATE unknown{1, 2};
    EXPECT_EQ(PcDbFindByReplicaId(hubdir, &unknown, path, sizeof path), ERR_DB_NOT_FOUND);
    for (DBHANDLE h : {local, remote, hubdir})
        PcDbClose(h);
    std::filesystem::remove_all(hub);
}
