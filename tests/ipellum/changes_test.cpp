/*
 * changes_test.cpp: changed-note tables by class and since a time, their until stamps (also while
 * another process writes), and the unread tables of users.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <vector>

#include "childwait.h"
#include "sqlite.h"
#include "storage_fixture.h"

using qdtest::StorageTest;

namespace {

std::vector<NOTEID> Ids(IDTABLEHANDLE table)
{
    std::vector<NOTEID> ids;
    NOTEID id;
    for (BOOL more = PcIdTableScan(table, TRUE, &id); more; more = PcIdTableScan(table, FALSE, &id))
        ids.push_back(id);
    return ids;
}

const TIMEDATE kAnyTime = {0xFFFFFFFF, 0xFFFFFFFF};

long long Ticks(const TIMEDATE& stamp)
{
    return (long long)(stamp.date & 0xFFFFFF) * 8640000 + stamp.time;
}

}  // namespace

class ChangesTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        db = Create("changes.vdx");
    }
    void TearDown() override
    {
        PcDbClose(db);
        StorageTest::TearDown();
    }
    NOTEID Save(WORD noteclass, NOTEID id = 0)
    {
        NOTEHANDLE note;
        if (id)
            EXPECT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
        else
            EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        EXPECT_EQ(PcNoteInfoSet(note, NOTE_CLASS, &noteclass), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "X", "x", 1), NOERROR);
        EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR);
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
        PcNoteClose(note);
        return id;
    }
    std::vector<NOTEID> Changed(WORD mask, TIMEDATE since, TIMEDATE* until, STATUS expected = NOERROR)
    {
        IDTABLEHANDLE table = 1;
        EXPECT_EQ(PcDbChangedNoteTable(db, mask, since, until, &table), expected);
        if (expected) {
            EXPECT_EQ(table, NULLHANDLE);
        }
        std::vector<NOTEID> ids = table ? Ids(table) : std::vector<NOTEID>{};
        if (table)
            PcIdTableDestroy(table);
        return ids;
    }
    DBHANDLE db = NULLHANDLE;
};

TEST_F(ChangesTest, ClassMasksAndThePrivateDesignRule)
{
    NOTEID doc = Save(NOTE_CLASS_DOCUMENT);
    NOTEID form = Save(NOTE_CLASS_FORM);
    NOTEID view = Save(NOTE_CLASS_VIEW);
    NOTEID privateView = Save(NOTE_CLASS_PRIVATE | NOTE_CLASS_VIEW);
    NOTEID agent = Save(NOTE_CLASS_FILTER);
    NOTEID defaultView = Save(NOTE_CLASS_DEFAULT | NOTE_CLASS_VIEW);
    TIMEDATE until{};
    struct Case {
        WORD mask;
        std::vector<NOTEID> ids;
    };
    const Case cases[] = {
        {NOTE_CLASS_ALL, {doc, form, view, privateView, agent, defaultView}},
        {0x6FFF, {doc, form, view, agent, defaultView}},
        {NOTE_CLASS_DOCUMENT, {doc}},
        {NOTE_CLASS_VIEW, {view, defaultView}},
        {NOTE_CLASS_PRIVATE, {privateView}},
        {NOTE_CLASS_FORM | NOTE_CLASS_FILTER, {form, agent}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Changed(c.mask, kAnyTime, &until), c.ids) << std::hex << c.mask;
    EXPECT_EQ(Changed(NOTE_CLASS_FIELD, kAnyTime, &until, ERR_NO_MODIFIED_NOTES), std::vector<NOTEID>{});
}

TEST_F(ChangesTest, UntilMissesNothingAndIsWrittenWhenNothingChanged)
{
    TIMEDATE until{0x1234, 0x5678};
    Changed(NOTE_CLASS_ALL, kAnyTime, &until, ERR_NO_MODIFIED_NOTES);
    EXPECT_NE(until.time, 0x1234u) << "until is written even when nothing matched";
    NOTEID a = Save(NOTE_CLASS_DOCUMENT);
    NOTEID b = Save(NOTE_CLASS_DOCUMENT);
    EXPECT_EQ(Changed(NOTE_CLASS_ALL, until, &until), (std::vector<NOTEID>{a, b}));
    TIMEDATE first = until;
    Changed(NOTE_CLASS_ALL, until, &until, ERR_NO_MODIFIED_NOTES);
    EXPECT_EQ(until.date, first.date);
    EXPECT_EQ(until.time, first.time) << "nothing since: until stays";
    // Changes right after the last call, in the same hundredth, are found by the next one.
    Save(NOTE_CLASS_DOCUMENT, a);
    NOTEID c = Save(NOTE_CLASS_DOCUMENT);
    ASSERT_EQ(PcNoteDelete(db, b, 0), NOERROR);
    EXPECT_EQ(Changed(NOTE_CLASS_ALL, until, &until), (std::vector<NOTEID>{a, c, b | NOTEID_DELETED}));
    Changed(NOTE_CLASS_ALL, until, &until, ERR_NO_MODIFIED_NOTES);
}

TEST_F(ChangesTest, TablesFromEachUntilMissNothingWhileAnotherProcessSaves)
{
    // Another process saves a burst of documents, durable and delayed commits mixed, while this
    // one keeps asking for the changes since the until of its last table and keeps an unread
    // table up to date: together the tables hold every document, no until runs ahead, and the
    // unread table brings each new document once.
    constexpr size_t kNotes = 1500;
    const char* user = "CN=Poller/O=Example";
    PcDbClose(db);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (PcInitWithSettings(dir.settingsFile().c_str()) != NOERROR)
            _exit(2);
        DBHANDLE mine;
        if (PcDbOpen("changes.vdx", &mine) != NOERROR)
            _exit(3);
        for (size_t i = 0; i < kNotes; ++i) {
            NOTEHANDLE note;
            if (PcNoteCreate(mine, &note) || PcItemSetText(note, "X", "x", 1) ||
                PcNoteUpdate(note, i % 3 ? UPDATE_NOCOMMIT : 0))
                _exit(4);
            PcNoteClose(note);
        }
        PcDbClose(mine);
        _exit(0);
    }
    db = Open("changes.vdx");
    IDTABLEHANDLE unread = NULLHANDLE;
    ASSERT_EQ(PcUnreadTableGet(db, user, (WORD)strlen(user), TRUE, &unread), NOERROR);
    std::set<NOTEID> seen, read;
    TIMEDATE until = kAnyTime;
    // The writer is killed and reaped should the test leave early, and a writer that never ends
    // fails the test after a limit (not a speed check).
    qdtest::OwnedChild writer(child);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    for (bool done = false; !done;) {
        if (std::chrono::steady_clock::now() >= limit) {
            qdtest::ChildEnd end = writer.WaitWithin(std::chrono::milliseconds(0));
            FAIL() << "the writer never ended: " << end.how;
        }
        done = waitpid(child, &status, WNOHANG) == child;  // one more round once the child is done
        IDTABLEHANDLE table = NULLHANDLE;
        STATUS got = PcDbChangedNoteTable(db, NOTE_CLASS_DOCUMENT, until, &until, &table);
        ASSERT_TRUE(got == NOERROR || got == ERR_NO_MODIFIED_NOTES) << got;
        if (table) {
            for (NOTEID id : Ids(table))
                seen.insert(id);
            PcIdTableDestroy(table);
        }
        TIMEDATE now;
        PcTimeNow(&now);
        ASSERT_LE(Ticks(until), Ticks(now)) << "an until ahead of the clock";
        // Every document the update brings is read at once: none may come unread again.
        ASSERT_EQ(PcUnreadTableUpdate(db, unread), NOERROR);
        for (NOTEID id : Ids(unread)) {
            EXPECT_TRUE(read.insert(id).second) << "document " << id << " came back unread after it was read";
            ASSERT_EQ(PcIdTableDelete(unread, id, nullptr), NOERROR);
        }
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed: " << status;
    std::vector<NOTEID> all = Changed(NOTE_CLASS_DOCUMENT, kAnyTime, &until);
    ASSERT_EQ(all.size(), kNotes);
    EXPECT_EQ(std::set<NOTEID>(all.begin(), all.end()), seen);
    EXPECT_EQ(read, seen) << "every new document came unread once";
    PcIdTableDestroy(unread);
}

TEST_F(ChangesTest, UnreadTablesPerUser)
{
    NOTEID a = Save(NOTE_CLASS_DOCUMENT);
    NOTEID b = Save(NOTE_CLASS_DOCUMENT);
    Save(NOTE_CLASS_FORM);
    const char* user = "CN=Reader One/O=Example";
    WORD length = (WORD)strlen(user);
    IDTABLEHANDLE table = 1;
    ASSERT_EQ(PcUnreadTableGet(db, user, length, FALSE, &table), NOERROR);
    EXPECT_EQ(table, NULLHANDLE) << "no table without create";
    ASSERT_EQ(PcUnreadTableGet(db, user, length, TRUE, &table), NOERROR);
    EXPECT_EQ(Ids(table), (std::vector<NOTEID>{a, b})) << "a new reader has every document unread";
    // Reading a: the change is stored against the previous state.
    IDTABLEHANDLE previous;
    ASSERT_EQ(PcIdTableCopy(table, &previous), NOERROR);
    ASSERT_EQ(PcIdTableDelete(table, a, nullptr), NOERROR);
    ASSERT_EQ(PcUnreadTableSet(db, user, length, TRUE, previous, table), NOERROR);
    PcIdTableDestroy(previous);

    // Another reader's copy, taken before, marks b read: both changes survive.
    IDTABLEHANDLE other, otherBefore;
    ASSERT_EQ(PcUnreadTableGet(db, user, length, FALSE, &other), NOERROR);
    ASSERT_EQ(PcIdTableCopy(other, &otherBefore), NOERROR);
    ASSERT_EQ(PcIdTableDelete(other, b, nullptr), NOERROR);
    ASSERT_EQ(PcUnreadTableSet(db, user, length, TRUE, otherBefore, other), NOERROR);
    IDTABLEHANDLE stored;
    ASSERT_EQ(PcUnreadTableGet(db, user, length, FALSE, &stored), NOERROR);
    EXPECT_EQ(Ids(stored), std::vector<NOTEID>{});

    // New documents become unread through an update; deleted ones drop out.
    NOTEID c = Save(NOTE_CLASS_DOCUMENT);
    NOTEID d = Save(NOTE_CLASS_DOCUMENT);
    ASSERT_EQ(PcNoteDelete(db, d, 0), NOERROR);
    ASSERT_EQ(PcIdTableInsert(stored, a, nullptr), NOERROR);
    ASSERT_EQ(PcUnreadTableUpdate(db, stored), NOERROR);
    EXPECT_EQ(Ids(stored), (std::vector<NOTEID>{a, c}));
    ASSERT_EQ(PcUnreadTableSet(db, user, length, TRUE, NULLHANDLE, stored), NOERROR);
    IDTABLEHANDLE again;
    ASSERT_EQ(PcUnreadTableGet(db, "CN=Someone Else/O=Example", 25, FALSE, &again), NOERROR);
    EXPECT_EQ(again, NULLHANDLE) << "tables are per user";
    ASSERT_EQ(PcUnreadTableGet(db, user, length, FALSE, &again), NOERROR);
    EXPECT_EQ(Ids(again), (std::vector<NOTEID>{a, c}));
    for (IDTABLEHANDLE t : {table, other, otherBefore, stored, again})
        PcIdTableDestroy(t);
}

/* The stamp a stored unread table was synced to, damaged to a time past the clock and every change
 * in the file, would keep every later document from becoming unread: it is taken as the file's
 * latest change, so the marks kept stay and the documents added from then on become unread. */
TEST_F(ChangesTest, AnUnreadStampPastTheClockAndTheFileIsTakenBack)
{
    NOTEID a = Save(NOTE_CLASS_DOCUMENT);
    NOTEID b = Save(NOTE_CLASS_DOCUMENT);
    const char* user = "CN=Reader One/O=Example";
    WORD length = (WORD)strlen(user);
    IDTABLEHANDLE table;
    ASSERT_EQ(PcUnreadTableGet(db, user, length, TRUE, &table), NOERROR);
    ASSERT_EQ(PcIdTableDelete(table, a, nullptr), NOERROR);
    ASSERT_EQ(PcUnreadTableSet(db, user, length, TRUE, NULLHANDLE, table), NOERROR);
    PcIdTableDestroy(table);
    ASSERT_EQ(PcDbClose(db), NOERROR);
    {
        ipellum::Connection sql;
        ASSERT_EQ(sql.Open(File("changes.vdx").string(), false), NOERROR);
        ASSERT_EQ(sql.Exec("UPDATE unread SET synced = synced + 100 * 86400 * 366"), NOERROR);
    }
    db = Open("changes.vdx");
    ASSERT_EQ(PcUnreadTableGet(db, user, length, FALSE, &table), NOERROR);
    EXPECT_EQ(Ids(table), std::vector<NOTEID>{b});
    NOTEID d = Save(NOTE_CLASS_DOCUMENT);
    ASSERT_EQ(PcUnreadTableUpdate(db, table), NOERROR);
    EXPECT_EQ(Ids(table), (std::vector<NOTEID>{b, d}));
    // Stored again, the table's stamp is a sound one: the next document comes in as well.
    ASSERT_EQ(PcUnreadTableSet(db, user, length, TRUE, NULLHANDLE, table), NOERROR);
    PcIdTableDestroy(table);
    NOTEID e = Save(NOTE_CLASS_DOCUMENT);
    ASSERT_EQ(PcUnreadTableGet(db, user, length, FALSE, &table), NOERROR);
    ASSERT_EQ(PcUnreadTableUpdate(db, table), NOERROR);
    EXPECT_EQ(Ids(table), (std::vector<NOTEID>{b, d, e}));
    PcIdTableDestroy(table);
}
