/*
 * Replication options (the bits of the replication word), statistics copies, and the session's
 * replication with a server over the engine.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "dbfixture.h"
#include "qddbarr.h"
#include "qdrepopt.h"

namespace {

using qdtest::DatabaseTest;
using qdtest::Thrown;

// The expected words show the layout. 0x0001 is receive and 0x0002 send; 0x0004 is databases and
// 0x0400 templates; 0x0040 is the close setting; 0x4000 is medium priority, 0x8000 high, and
// neither is low. The default 0x4447 is thus both directions, all files, close and medium.
TEST(ReplicationOptions, DefaultsAndBits)
{
    QDReplicationOptions o;
    EXPECT_EQ(0x4447u, o.Flags);
    EXPECT_EQ(QDREPLICATIONDIRECTION_BOTH, o.GetDirection());
    EXPECT_EQ(QDREPLICATIONFILETYPE_ALL, o.GetFileType());
    EXPECT_EQ(QDREPLICATIONPRIORITY_MEDIUM, o.GetPriority());

    struct Case {
        QDREPLICATIONDIRECTION direction;
        QDREPLICATIONFILETYPE type;
        QDREPLICATIONPRIORITY priority;
        int close;
        DWORD flags;
    } cases[] = {
        {QDREPLICATIONDIRECTION_RECEIVE, QDREPLICATIONFILETYPE_ALL, QDREPLICATIONPRIORITY_MEDIUM, 1, 0x4445},
        {QDREPLICATIONDIRECTION_BOTH, QDREPLICATIONFILETYPE_NONE, QDREPLICATIONPRIORITY_MEDIUM, 1, 0x4043},
        {QDREPLICATIONDIRECTION_SEND, QDREPLICATIONFILETYPE_DATABASES, QDREPLICATIONPRIORITY_LOW, 0, 0x0006},
        {QDREPLICATIONDIRECTION_BOTH, QDREPLICATIONFILETYPE_TEMPLATES, QDREPLICATIONPRIORITY_HIGH, 1, 0x8443},
    };
    for (const Case& c : cases) {
        // Each case starts from the default word, so a setter that failed to clear its old bits,
        // or touched those of another setting, would give a different value.
        QDReplicationOptions x;
        EXPECT_EQ(0u, x.SetDirection(c.direction));
        EXPECT_EQ(0u, x.SetFileType(c.type));
        EXPECT_EQ(0u, x.SetPriority(c.priority));
        x.SetCloseSession(c.close);
        EXPECT_EQ(c.flags, x.Flags);
        EXPECT_EQ(c.direction, x.GetDirection());
        EXPECT_EQ(c.type, x.GetFileType());
        EXPECT_EQ(c.priority, x.GetPriority());
    }
    /* Both direction bits clear reads as both directions. */
    o.Flags = 0x4444;
    EXPECT_EQ(QDREPLICATIONDIRECTION_BOTH, o.GetDirection());
}

TEST(ReplicationOptions, RefusedValuesLeaveTheWord)
{
    QDReplicationOptions o;
    EXPECT_EQ(QDERR_INVALID_PARAMETER, o.SetDirection((QDREPLICATIONDIRECTION)3));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, o.SetFileType((QDREPLICATIONFILETYPE)4));
    EXPECT_EQ(0x4447u, o.Flags);
    // Called through Thrown before the throwing scope opens: a bad priority raises an assertion
    // whatever the setting, unlike the two setters above, whose errors are returned.
    EXPECT_EQ(QDERR_ASSERTION_FAILED, Thrown([&] { return o.SetPriority((QDREPLICATIONPRIORITY)0x1000); }));
    EXPECT_EQ(0x4447u, o.Flags);
    QDThrowAllErrorsScope throwing;
    // The same kind of error that was returned above is thrown once the scope is on.
    EXPECT_EQ(QDERR_INVALID_PARAMETER, Thrown([&] { return o.SetDirection((QDREPLICATIONDIRECTION)7); }));
}

/* Text lists need the library started. */
class ReplicationValues : public DatabaseTest {};

TEST_F(ReplicationValues, CopiesAndStatistics)
{
    QDReplicationOptions o;
    QDText files;
    files << "a.vdx" << "b.vdx";
    ASSERT_EQ(0u, o.SetFileList(files));
    ASSERT_EQ(0u, o.SetPort("TCPIP"));
    ASSERT_EQ(0u, o.SetPriority(QDREPLICATIONPRIORITY_LOW));
    QDReplicationOptions copy(o), assigned;
    assigned = o;
    // Self-assignment must not empty the file list or the port; the loop below checks this object
    // as well as the copy.
    assigned = assigned;
    for (const QDReplicationOptions* x : {&copy, &assigned}) {
        EXPECT_EQ(o.Flags, x->Flags);
        EXPECT_STREQ("TCPIP", x->Port.GetBuf());
        ASSERT_EQ(2u, x->FileList.GetCount());
        EXPECT_STREQ("b.vdx", QDString(x->FileList[1]).GetBuf());
    }

    REPLSERVSTATS record{};
    record.Pull.NotesAdded = 7;
    record.NumberErrors = 2;
    QDReplicationStatistics stats(&record), other;
    EXPECT_EQ(0u, other.Stats.Pull.NotesAdded);
    other = stats;
    // The whole record is compared byte for byte, so a member missed by the assignment would show.
    EXPECT_EQ(0, std::memcmp(&record, &other.Stats, sizeof record));
    REPLFILESTATS file{};
    file.Failed = 3;
    QDReplicationFileStatistics fs(&file), fcopy(fs);
    EXPECT_EQ(3u, fcopy.Stats.Failed);
    // Both records have a fixed size; a change in packing or in a member's width shows up here.
    EXPECT_EQ(78u, sizeof(REPLSERVSTATS));
    EXPECT_EQ(32u, sizeof(REPLFILESTATS));
}

// The subdirectory hub plays the server: the Server.Hub setting ties the name "Hub" to it. A path
// such as hub/one.vdx is the server's copy, and one.vdx the local one.
class ReplicateTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(temp.dir().path() / "hub");
        ASSERT_EQ(0u, session.SetEnvironmentString("Server.Hub", "hub"));
    }
    // Opens the file, adds one note and closes everything again. A failing ASSERT leaves only this
    // helper, so the calling test would go on.
    static void AddNote(const char* path)
    {
        DBHANDLE db = 0;
        ASSERT_EQ(0, PcDbOpen(path, &db));
        NOTEHANDLE note = 0;
        ASSERT_EQ(0, PcNoteCreate(db, &note));
        ASSERT_EQ(0, PcItemSetText(note, "Subject", "hello", 0xFFFF));
        ASSERT_EQ(0, PcNoteUpdate(note, 0));
        PcNoteClose(note);
        PcDbClose(db);
    }
    // Makes the local file first and then copies it to the same name under hub. DBCOPY_REPLICA
    // makes the copy a replica, which is what lets Replicate pair the two files.
    static void MakeReplica(const char* path)
    {
        MakeFile(path);
        DBHANDLE copy = 0;
        ASSERT_EQ(0, PcDbCreateCopy(path, (std::string("hub/") + path).c_str(), NOTE_CLASS_ALL, 0, DBCOPY_REPLICA,
                                    &copy));
        PcDbClose(copy);
    }
};

TEST_F(ReplicateTest, FileListDirectionAndStatistics)
{
    MakeReplica("one.vdx");
    MakeReplica("two.vdx");
    AddNote("hub/one.vdx");
    AddNote("hub/two.vdx");
    AddNote("two.vdx");

    QDReplicationOptions options;
    QDText files;
    files << "one.vdx";
    ASSERT_EQ(0u, options.SetFileList(files));
    ASSERT_EQ(0u, options.SetDirection(QDREPLICATIONDIRECTION_RECEIVE));
    QDReplicationStatistics stats;
    // Only one.vdx is listed and the direction is receive, so its single hub note is pulled. Both
    // notes waiting in the two.vdx pair stay for the next call.
    ASSERT_EQ(0u, session.Replicate("Hub", options, &stats));
    EXPECT_EQ(1u, stats.Stats.Pull.NotesAdded);
    EXPECT_EQ(0u, stats.Stats.Push.NotesAdded);

    /* No list: every local replica, both ways. */
    ASSERT_EQ(0u, session.Replicate("Hub", QDReplicationOptions(), &stats));
    // Now two.vdx exchanges one note each way. The figures are those of this call alone: adding to
    // the earlier ones would give 2 pulled.
    EXPECT_EQ(1u, stats.Stats.Pull.NotesAdded);
    EXPECT_EQ(1u, stats.Stats.Push.NotesAdded);
    ASSERT_EQ(0u, session.Replicate("Hub", QDReplicationOptions(), nullptr));
}

TEST_F(ReplicateTest, FileListFromAnArrayAndItsLimit)
{
    std::filesystem::create_directory(temp.dir().path() / "sub");
    MakeFile("sub/x.vdx");
    MakeFile("sub/y.vdx");
    QDDatabaseArray array;
    ASSERT_EQ(0u, session.GetDatabases(&array, "", "sub", 1));
    QDReplicationOptions options;
    ASSERT_EQ(0u, options.SetFileList(array));
    ASSERT_EQ(2u, options.FileList.GetCount());
    // The list takes the names without the directory searched: x.vdx, not sub/x.vdx.
    EXPECT_STREQ("x.vdx", QDString(options.FileList[0]).GetBuf());
    EXPECT_STREQ("y.vdx", QDString(options.FileList[1]).GetBuf());

    /* Names and their NULs may fill the 128-byte area exactly, not one byte more. */
    QDText files;
    // 100 + 1 + 26 + 1 = 128 bytes. No such files exist, so ERR_DB_NOT_FOUND below shows that the
    // length check was passed.
    files << std::string(100, 'a').c_str() << std::string(26, 'b').c_str();
    EXPECT_EQ(0u, options.SetFileList(files));
    EXPECT_EQ(QDPlatformStatus(ERR_DB_NOT_FOUND), session.Replicate("Hub", options, nullptr));
    // An empty name still costs its NUL, which makes 129 bytes. SetFileList accepts the list;
    // Replicate is what refuses it.
    files << "";
    EXPECT_EQ(0u, options.SetFileList(files));
    EXPECT_EQ(QDERR_FILELIST_EXCEEDS_MAX_LENGTH, session.Replicate("Hub", options, nullptr));
}

TEST_F(ReplicateTest, ServerAloneNeverThrows)
{
    QDThrowAllErrorsScope throwing;
    // The overload that takes only a server returns its failure even while errors throw; the one
    // with options, below, throws the same status.
    EXPECT_EQ(QDPlatformStatus(ERR_SERVER_NOT_RESPONDING), session.Replicate("Nowhere"));
    EXPECT_EQ(0u, session.Replicate("Hub"));
    EXPECT_EQ(QDPlatformStatus(ERR_SERVER_NOT_RESPONDING),
              Thrown([&] { return session.Replicate("Nowhere", QDReplicationOptions(), nullptr); }));
}

}  // namespace
