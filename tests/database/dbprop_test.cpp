/*
 * Database properties: the information-string fields and their "$TITLE" mirror, catalog
 * categories, the replication settings and their inverted bits, sizes, times and ids, and what
 * one process saved as another process reads it.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include <sqlite3.h>

#include "childwait.h"
#include "dbfixture.h"

namespace {

using qdtest::DatabaseTest;
using qdtest::Thrown;

// Reads the stored flag word through the engine rather than through QDDatabase, so that a getter
// and a setter that share one mistake cannot agree with each other unnoticed. Zeroing the
// structure first keeps stack leftovers out of the result.
WORD RawReplFlags(DBHANDLE db)
{
    DBREPLICAINFO info;
    std::memset(&info, 0, sizeof info);
    EXPECT_EQ(0, PcDbReplInfoGet(db, &info));
    return info.Flags;
}

// Returns all DB_INFO_SIZE bytes, including those after the terminating zero, so comparing two
// results also catches a change behind the visible text. Callers that want the text alone cut it
// with c_str().
std::string RawInfo(DBHANDLE db)
{
    char info[DB_INFO_SIZE] = {0};
    EXPECT_EQ(0, PcDbInfoGet(db, info));
    return std::string(info, sizeof info);
}

// Title, template name and inherited template name share one information string, so each setter
// has to rewrite it without losing the other parts. That is why all three are read back only after
// the last one is set.
TEST_F(DatabaseTest, InformationFields)
{
    QDDatabase db = MakeOpen("info.vdx");
    EXPECT_EQ(0u, db.SetTitle(QDString("Sales")));
    EXPECT_EQ(0u, db.SetTemplateName(QDString("SalesTemplate")));
    EXPECT_EQ(0u, db.SetInheritsFromTemplateName(QDString("Base")));
    EXPECT_EQ("Sales", Text(db.GetTitle()));
    EXPECT_EQ("SalesTemplate", Text(db.GetTemplateName()));
    EXPECT_EQ("Base", Text(db.GetInheritsFromTemplateName()));
    /* The cache is dropped at the next opening and read again from the file. */
    db.Close();
    // The database is closed here, so this title comes from the cache; the next check, after Open,
    // has to find it in the file.
    EXPECT_EQ("Sales", Text(db.GetTitle()));
    ASSERT_EQ(0u, db.Open(0));
    EXPECT_EQ("Sales", Text(db.GetTitle()));
}

// Binding needs no file: "never.vdx" is not created, yet the body exists and can be asked. Setters
// return the failure as their status. The getters tested here return a value instead, so they
// throw it, except GetTitle, which answers from its cache.
TEST_F(DatabaseTest, ClosedDatabaseProperties)
{
    QDDatabase db = Bind("never.vdx");
    EXPECT_EQ("", Text(db.GetTitle())); /* the cache, no failure */
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.SetTitle(QDString("x")));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.SetHideDesign(TRUE));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] { db.GetTemplateName(); }));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] { db.GetHideDesign(); }));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] { db.GetSize(); }));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] { db.GetReplicaID(); }));
}

TEST_F(DatabaseTest, TooLongTextsAreRefusedBeforeAnythingIsWritten)
{
    QDDatabase db = MakeOpen("long.vdx");
    ASSERT_EQ(0u, db.SetTitle(QDString("Kept")));
    // The raw handle lets the test compare the stored string before and after the refused calls,
    // without going through the cached title.
    DBHANDLE h = db.GetDatabaseHandle(TRUE);
    std::string before = RawInfo(h);
    // DB_INFO_SIZE characters leave no byte for the terminator, so this text is too long even
    // alone. The next one has DB_INFO_SIZE - 5; with the four letters of "Kept" that makes
    // DB_INFO_SIZE - 1, leaving a single byte for all that must separate the fields and end the
    // string.
    std::string tooLong(DB_INFO_SIZE, 'x');
    std::string fits(DB_INFO_SIZE - 5, 'y'); /* fits alone, not beside the title */
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.SetTitle(QDString(tooLong.c_str())));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.SetTemplateName(QDString(tooLong.c_str())));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.SetInheritsFromTemplateName(QDString(fits.c_str())));
    QDText categories;
    categories << QDString(fits.c_str()) << QDString("more");
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.SetDatabaseCatalogCategories(categories));
    EXPECT_EQ(before, RawInfo(h));
    EXPECT_EQ("Kept", Text(db.GetTitle()));
    // While this object lives, the same refusal arrives as an exception instead of a return value.
    // It is declared last because the checks above compare returned codes.
    QDThrowAllErrorsScope on;
    EXPECT_EQ(QDERR_INVALID_PARAMETER, Thrown([&] { return db.SetTitle(QDString(tooLong.c_str())); }));
}

TEST_F(DatabaseTest, TitleMirrorIntoTheIconNote)
{
    QDDatabase plain = MakeOpen("plain.vdx");
    /* No icon note: the information string alone changes. */
    EXPECT_EQ(0u, plain.SetTitle(QDString("Alone")));
    // Bind makes a separate body for the same path. That body is closed although "plain.vdx" is
    // open through the other handle, so the getter has no database to look in and throws.
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] {
        QDDatabase closed = Bind("plain.vdx");
        closed.GetReplicateSendTitleAndCatalogInfo();
    }));

    QDDatabase db = MakeOpen("mirror.vdx");
    DBHANDLE h = db.GetDatabaseHandle(TRUE);
    MakeIconNote(h, true);
    // No setter has switched the mirror on; the getter says TRUE with the "$TITLE" item that
    // MakeIconNote has just put into the icon note.
    EXPECT_TRUE(db.GetReplicateSendTitleAndCatalogInfo());
    ASSERT_EQ(0u, db.SetTitle(QDString("Mirrored")));
    ASSERT_EQ(0u, db.SetTemplateName(QDString("Tmpl")));
    /* The item holds the whole information string, not the title alone. */
    EXPECT_EQ(std::string(RawInfo(h).c_str()), IconTitle(h));
    EXPECT_NE(std::string::npos, IconTitle(h).find("Tmpl"));
    EXPECT_NE(std::string::npos, IconTitle(h).find("Mirrored"));

    EXPECT_EQ(0u, db.SetReplicateSendTitleAndCatalogInfo(FALSE));
    EXPECT_FALSE(db.GetReplicateSendTitleAndCatalogInfo());
    /* Deleting a missing item is no failure. */
    EXPECT_EQ(0u, db.SetReplicateSendTitleAndCatalogInfo(FALSE));
    // With the mirror off, a new title must not bring the item back. IconTitle gives "" for a
    // missing item, so the next line would show the text if SetTitle had written it.
    ASSERT_EQ(0u, db.SetTitle(QDString("Unmirrored")));
    EXPECT_EQ("", IconTitle(h));
    // Switching the mirror on copies the current information string at once; no further SetTitle
    // is needed to fill the item.
    EXPECT_EQ(0u, db.SetReplicateSendTitleAndCatalogInfo(TRUE));
    EXPECT_EQ(std::string(RawInfo(h).c_str()), IconTitle(h));
}

TEST_F(DatabaseTest, CatalogCategories)
{
    QDDatabase db = MakeOpen("cat.vdx");
    EXPECT_EQ(0u, db.GetDatabaseCatalogCategories().GetCount());
    // The entries are chosen for what a joined string loses easily: an empty entry in the middle
    // and at the end, and blanks at either edge. {"x", "", "y", ""} must come back as four
    // entries, not two. The shorter list after it shows that a set replaces the earlier categories
    // instead of adding to them.
    struct Case {
        std::vector<std::string> entries;
    } cases[] = {{{"Sales", "Europe"}}, {{"x", "", "y", ""}}, {{"one"}}, {{" lead", "trail "}}};
    for (const Case& c : cases) {
        QDText in;
        for (const std::string& e : c.entries)
            ASSERT_EQ(0u, in.Insert(in.GetCount(), QDString(e.c_str())));
        ASSERT_EQ(0u, db.SetDatabaseCatalogCategories(in));
        QDText out = db.GetDatabaseCatalogCategories();
        ASSERT_EQ(c.entries.size(), out.GetCount());
        for (DWORD i = 0; i < out.GetCount(); ++i)
            EXPECT_EQ(c.entries[i], Text(QDString(out[i])));
    }
    // An empty list is a valid value and clears the categories, so the count falls back to 0.
    ASSERT_EQ(0u, db.SetDatabaseCatalogCategories(QDText()));
    EXPECT_EQ(0u, db.GetDatabaseCatalogCategories().GetCount());
}

TEST_F(DatabaseTest, ReplicationFlags)
{
    QDDatabase db = MakeOpen("repl.vdx");
    DBHANDLE h = db.GetDatabaseHandle(TRUE);
    // Each row pairs a setter and getter with the bit they stand for. For an inverted row the
    // stored bit means the opposite of the property: setting ListInCatalog to 1 clears 0x0040, and
    // setting it to 0 sets that bit.
    struct Case {
        const char* name;
        QDRESULT (QDDatabase::*set)(int);
        int (QDDatabase::*get)();
        WORD bit;
        bool inverted;
    } cases[] = {
        {"DisableReplication", &QDDatabase::SetDisableReplication, &QDDatabase::GetDisableReplication, 0x0004, false},
        {"HideDesign", &QDDatabase::SetHideDesign, &QDDatabase::GetHideDesign, 0x0020, false},
        {"ListInCatalog", &QDDatabase::SetListInDatabaseCatalog, &QDDatabase::GetListInDatabaseCatalog, 0x0040, true},
        {"RemoveOld", &QDDatabase::SetRemoveOldDocuments, &QDDatabase::GetRemoveOldDocuments, 0x0080, false},
        {"Never", &QDDatabase::SetNeverReplicate, &QDDatabase::GetNeverReplicate, 0x0100, false},
        {"Summaries", &QDDatabase::SetReplicateReceiveSummaries, &QDDatabase::GetReplicateReceiveSummaries, 0x0200,
         false},
        {"OpenDialog", &QDDatabase::SetShowInOpenDatabaseDialog, &QDDatabase::GetShowInOpenDatabaseDialog, 0x0400,
         true},
        {"Agents", &QDDatabase::SetDisableBackgroundAgents, &QDDatabase::GetDisableBackgroundAgents, 0x0800, false},
        {"Deletions", &QDDatabase::SetReplicateSendDeletions, &QDDatabase::GetReplicateSendDeletions, 0x1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int on : {1, 0}) {
            // The other bits are sampled before the set and compared after it. The complement is
            // computed as an int, so the cast brings the mask back to the 16 bits of the flag
            // word.
            WORD others = RawReplFlags(h) & (WORD)~c.bit;
            ASSERT_EQ(0u, (db.*c.set)(on));
            EXPECT_EQ(on, (db.*c.get)());
            bool bitSet = (RawReplFlags(h) & c.bit) != 0;
            EXPECT_EQ(c.inverted ? !on : (bool)on, bitSet);
            EXPECT_EQ(others, RawReplFlags(h) & (WORD)~c.bit); /* touches its own bit only */
        }
    }
}

TEST_F(DatabaseTest, ReplicationPriorityAndCutoff)
{
    QDDatabase db = MakeOpen("prio.vdx");
    // Every step changes the stored priority to a different one, so a setter that added the new
    // bits without clearing the old ones would fail on the way.
    for (QDREPLICATIONPRIORITY p : {QDREPLICATIONPRIORITY_LOW, QDREPLICATIONPRIORITY_HIGH, QDREPLICATIONPRIORITY_MEDIUM}) {
        ASSERT_EQ(0u, db.SetReplicationPriority(p));
        EXPECT_EQ(p, db.GetReplicationPriority());
    }
    ASSERT_EQ(0u, db.SetReplicationPriority(QDREPLICATIONPRIORITY_HIGH));
    // Values that are none of the priorities are refused, and the HIGH set just before must
    // survive both attempts.
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.SetReplicationPriority((QDREPLICATIONPRIORITY)0x8000));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.SetReplicationPriority((QDREPLICATIONPRIORITY)0x0001));
    EXPECT_EQ(QDREPLICATIONPRIORITY_HIGH, db.GetReplicationPriority());

    // 0xFFFF is the largest count a 16-bit field can hold. 0x10001 cut to 16 bits would be 1, so
    // the range has to be checked before narrowing; the stored 0xFFFF stays.
    ASSERT_EQ(0u, db.SetRemoveOldDocumentsDays(0xFFFF));
    EXPECT_EQ(0xFFFFu, db.GetRemoveOldDocumentsDays());
    EXPECT_EQ(QDERR_OUT_OF_RANGE, db.SetRemoveOldDocumentsDays(0x10001));
    EXPECT_EQ(0xFFFFu, db.GetRemoveOldDocumentsDays());
    ASSERT_EQ(0u, db.SetRemoveOldDocumentsDays(30));
    EXPECT_EQ(30u, db.GetRemoveOldDocumentsDays());
}

TEST_F(DatabaseTest, SizesTimesAndIds)
{
    QDDatabase db = MakeOpen("sizes.vdx");
    EXPECT_EQ(DB_TYPE_DATABASE, db.GetType());
    EXPECT_GT(db.GetSize(), 0u);
    double used = db.GetPercentageUsed();
    EXPECT_GT(used, 0.0);
    EXPECT_LE(used, 100.0);

    TIMEDATE* id = db.GetDatabaseID();
    TIMEDATE raw;
    ASSERT_EQ(0, PcDbGetId(db.GetDatabaseHandle(TRUE), &raw));
    EXPECT_EQ(0, std::memcmp(id, &raw, sizeof raw));
    // The creation time and the database id are the same value, so both are compared with the one
    // raw id.
    EXPECT_EQ(0, std::memcmp(&raw, &db.GetCreated().GetTIMEDATE(), sizeof raw));

    DBREPLICAINFO repl;
    ASSERT_EQ(0, PcDbReplInfoGet(db.GetDatabaseHandle(TRUE), &repl));
    EXPECT_EQ(0, std::memcmp(&repl.ID, db.GetReplicaID(), sizeof repl.ID));

    /* Writing the design makes the design time the later one. */
    NOTEHANDLE note = 0;
    ASSERT_EQ(0, PcNoteCreate(db.GetDatabaseHandle(TRUE), &note));
    // The class must be set before the update: it is what makes this a design note, whose saving
    // moves the design time.
    WORD cls = NOTE_CLASS_FORM;
    ASSERT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
    ASSERT_EQ(0, PcNoteUpdate(note, 0));
    PcNoteClose(note);
    TIMEDATE data, design;
    ASSERT_EQ(0, PcDbModifiedTimes(db.GetDatabaseHandle(TRUE), &data, &design));
    EXPECT_EQ(0, std::memcmp(&design, &db.GetDesignLastModified().GetTIMEDATE(), sizeof design));
    EXPECT_EQ(0, std::memcmp(&data, &db.GetDataLastModified().GetTIMEDATE(), sizeof data));
    // A negative result means that data is the earlier time. GetLastModified has to give the later
    // of the two, whichever it is.
    const TIMEDATE& later = PcTimeCompare(&data, &design) < 0 ? design : data;
    EXPECT_EQ(0, std::memcmp(&later, &db.GetLastModified().GetTIMEDATE(), sizeof later));
}

/* A file whose header record is gone has no id to give: asking for it (or for the creation time it
 * is) is a failure, not a zero id taken for the file's. */
TEST_F(DatabaseTest, IdOfAFileWithoutItsHeaderIsAFailure)
{
    QDDatabase db = MakeOpen("noheader.vdx");
    sqlite3* sql = nullptr;
    // A second SQLite connection removes the header row while the database stays open in the
    // engine. This happens before the id is first asked for, so no earlier answer can stand in for
    // the missing one.
    ASSERT_EQ(SQLITE_OK, sqlite3_open((temp.dir().path() / "noheader.vdx").c_str(), &sql));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(sql, "DELETE FROM database_info", nullptr, nullptr, nullptr));
    sqlite3_close(sql);
    EXPECT_EQ(QDPlatformStatus(ERR_DB_DAMAGED), Thrown([&] { db.GetDatabaseID(); }));
    EXPECT_EQ(QDPlatformStatus(ERR_DB_DAMAGED), Thrown([&] { db.GetCreated(); }));
}

TEST_F(DatabaseTest, OwnerNameLivesInTheBody)
{
    // The owner name needs neither an open database nor an existing file, unlike the title, whose
    // setter fails on a closed body.
    QDDatabase db = Bind("owner.vdx");
    EXPECT_EQ(0u, db.SetOwnerName(QDString("CN=Ann/O=Example")));
    EXPECT_EQ("CN=Ann/O=Example", Text(db.GetOwnerName()));
    EXPECT_EQ("", Text(db.GetServer()));
}

/* One process saves, another opens and finds what was saved. */
TEST(DatabaseAcrossProcesses, SavedPropertiesAreReadByAnotherProcess)
{
    qdtest::TempDataDir dir;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The code starts as failure and becomes 0 only when every step of the chain has
        // succeeded, so the parent needs nothing but the exit status.
        int code = 1;
        {
            // The session lives in a block of its own so that its destructor runs before _exit,
            // which runs none.
            QDPellumSession writer;
            if (writer.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, dir.settingsFile().c_str()) == 0 &&
                PcDbCreate("shared.vdx", 0, FALSE, 0, 0, 0) == 0) {
                // This handle's scope ends before Term is called, so the session is not shut down
                // under a live database handle.
                QDDatabase db;
                if (db.CreateDatabaseBody(&writer, QDString("shared.vdx"), QDString()) == 0 && db.Open(0) == 0 &&
                    db.SetTitle(QDString("Written elsewhere")) == 0 &&
                    db.SetReplicationPriority(QDREPLICATIONPRIORITY_LOW) == 0 && db.SetHideDesign(TRUE) == 0 &&
                    db.Close() == 0)
                    code = 0;
            }
            // The child always leaves by _exit: a failed assertion here would go on to run the
            // rest of the tests in the child.
            if (writer.Term() != 0)
                code = 1;
        }
        _exit(code);
    }
    // A limit for a writer that never ends (a lock it was forked with held), not a speed check.
    qdtest::ChildEnd end = qdtest::WaitForChildWithin(child, std::chrono::minutes(2));
    ASSERT_FALSE(end.killed) << "the writer never ended";
    // WEXITSTATUS has a meaning only after a normal exit, so this check has to come first.
    ASSERT_TRUE(WIFEXITED(end.how));
    ASSERT_EQ(0, WEXITSTATUS(end.how));

    // The reading session starts after the writer has ended, so what it finds can only have come
    // from the file.
    QDPellumSession reader;
    ASSERT_EQ(0u, reader.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, dir.settingsFile().c_str()));
    {
        // The inner block lets go of the database handle before the session is terminated below.
        QDDatabase db;
        ASSERT_EQ(0u, db.CreateDatabaseBody(&reader, QDString("shared.vdx"), QDString()));
        ASSERT_EQ(0u, db.Open(0));
        EXPECT_STREQ("Written elsewhere", db.GetTitle().GetBuf());
        EXPECT_EQ(QDREPLICATIONPRIORITY_LOW, db.GetReplicationPriority());
        EXPECT_TRUE(db.GetHideDesign());
    }
    ASSERT_EQ(0u, reader.Term());
}

}  // namespace
