/*
 * Lost updates: a save of a note that another save changed since this handle read it fails with
 * ERR_NOTE_CONFLICT unless forced, in one process and across processes, so that read, change and
 * save with a retry on conflict never loses a change.
 */
#include <chrono>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "childwait.h"
#include "storage_fixture.h"

using qdtest::StorageTest;

namespace {

std::string Text(NOTEHANDLE note, const char* item)
{
    char buf[256];
    WORD length = PcItemGetText(note, item, buf, sizeof buf);
    return std::string(buf, length);
}

STATUS SetText(NOTEHANDLE note, const char* item, const std::string& text)
{
    return PcItemSetText(note, item, text.c_str(), (WORD)text.size());
}

/* The texts of the items the cases write, by name (none for an item not there). */
std::string Contents(NOTEHANDLE note)
{
    std::string all;
    for (const char* item : {"Subject", "Second", "Third", "Fourth"})
        all += std::string(item) + "=" + Text(note, item) + ";";
    return all;
}

}  // namespace

class ConflictTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        db = Create("conflict.vdx");
        NOTEHANDLE note;
        ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
        ASSERT_EQ(SetText(note, "Subject", "first"), NOERROR);
        ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
        ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
        PcNoteClose(note);
    }
    void TearDown() override
    {
        PcDbClose(db);
        StorageTest::TearDown();
    }
    std::string Stored(const char* item = "Subject")
    {
        NOTEHANDLE note;
        EXPECT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
        std::string text = Text(note, item);
        PcNoteClose(note);
        return text;
    }

    DBHANDLE db = NULLHANDLE;
    NOTEID id = 0;
};

// Two handles read the same version; the first save wins, the second is told instead of
// silently undoing the first, unless it forces its version in.
TEST_F(ConflictTest, TheSecondOfTwoSavesOfOneVersionConflictsUnlessForced)
{
    const struct {
        const char* name;
        WORD flags;
        STATUS second;
        const char* stored;
    } cases[] = {
        {"plain", 0, ERR_NOTE_CONFLICT, "from A"},
        {"delayed commit", UPDATE_NOCOMMIT, ERR_NOTE_CONFLICT, "from A"},
        {"forced", UPDATE_FORCE, NOERROR, "from B"},
        {"forced, delayed", UPDATE_FORCE | UPDATE_NOCOMMIT, NOERROR, "from B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NOTEHANDLE a, b;
        ASSERT_EQ(PcNoteOpen(db, id, 0, &a), NOERROR);
        ASSERT_EQ(PcNoteOpen(db, id, 0, &b), NOERROR);
        ASSERT_EQ(SetText(a, "Subject", "from A"), NOERROR);
        ASSERT_EQ(SetText(b, "Subject", "from B"), NOERROR);
        ASSERT_EQ(PcNoteUpdate(a, c.flags & UPDATE_NOCOMMIT), NOERROR);
        ORIGINATORID before;
        ASSERT_EQ(PcNoteInfoGet(b, NOTE_OID, &before), NOERROR);
        EXPECT_EQ(PcNoteUpdate(b, c.flags), c.second);
        EXPECT_EQ(Stored(), c.stored);
        if (c.second) {
            // The refused handle keeps its header and its change; read again, it saves.
            ORIGINATORID after;
            ASSERT_EQ(PcNoteInfoGet(b, NOTE_OID, &after), NOERROR);
            EXPECT_EQ(after.sequence, before.sequence);
            EXPECT_EQ(Text(b, "Subject"), "from B");
            EXPECT_EQ(PcNoteUpdate(b, c.flags), ERR_NOTE_CONFLICT) << "a second try is refused as well";
            // The winner saves again at will: its handle knows the version it wrote.
            EXPECT_EQ(SetText(a, "Subject", "from A again"), NOERROR);
            EXPECT_EQ(PcNoteUpdate(a, 0), NOERROR);
            EXPECT_EQ(Stored(), "from A again");
        }
        PcNoteClose(a);
        PcNoteClose(b);
    }
}

// A handle whose note another handle deleted, or gave more items, since it was read is told so,
// and its save writes none of its rows: the other version stays whole.
TEST_F(ConflictTest, ASaveAfterTheNoteWasDeletedOrGrownElsewhereWritesNothing)
{
    struct Case {
        const char* name;
        std::function<STATUS(NOTEHANDLE other)> change;
        STATUS expected;
    } cases[] = {
        {"deleted", [&](NOTEHANDLE) { return PcNoteDelete(db, id, 0); }, ERR_NOTE_DELETED},
        {"given more items",
         [&](NOTEHANDLE other) {
             STATUS status = SetText(other, "Second", "from A");
             if (!status)
                 status = SetText(other, "Third", "from A");
             return status ? status : PcNoteUpdate(other, 0);
         },
         ERR_NOTE_CONFLICT},
        {"given fewer items",
         [&](NOTEHANDLE other) {
             STATUS status = PcItemDelete(other, "Subject", 7);
             return status ? status : PcNoteUpdate(other, 0);
         },
         ERR_NOTE_CONFLICT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh note of one item for each case.
        NOTEHANDLE made;
        ASSERT_EQ(PcNoteCreate(db, &made), NOERROR);
        ASSERT_EQ(SetText(made, "Subject", "first"), NOERROR);
        ASSERT_EQ(PcNoteUpdate(made, 0), NOERROR);
        ASSERT_EQ(PcNoteInfoGet(made, NOTE_ID, &id), NOERROR);
        PcNoteClose(made);

        NOTEHANDLE a, b;
        ASSERT_EQ(PcNoteOpen(db, id, 0, &a), NOERROR);
        ASSERT_EQ(PcNoteOpen(db, id, 0, &b), NOERROR);
        ASSERT_EQ(c.change(a), NOERROR);
        ASSERT_EQ(SetText(b, "Subject", "from B"), NOERROR);
        ASSERT_EQ(SetText(b, "Second", "from B"), NOERROR);
        ASSERT_EQ(SetText(b, "Third", "from B"), NOERROR);
        ASSERT_EQ(SetText(b, "Fourth", "from B"), NOERROR);
        EXPECT_EQ(PcNoteUpdate(b, 0), c.expected);
        EXPECT_EQ(PcNoteUpdate(b, UPDATE_NOCOMMIT), c.expected) << "a second try is refused as well";
        if (c.expected == ERR_NOTE_CONFLICT) {
            NOTEHANDLE stored;
            ASSERT_EQ(PcNoteOpen(db, id, 0, &stored), NOERROR);
            EXPECT_EQ(Contents(stored), Contents(a)) << "the other handle's version, whole";
            PcNoteClose(stored);
        } else {
            NOTEHANDLE stored = NULLHANDLE;
            EXPECT_EQ(PcNoteOpen(db, id, 0, &stored), ERR_NOTE_NOT_FOUND);
        }
        PcNoteClose(a);
        PcNoteClose(b);
    }
}

// Every kind of change of the stored note counts: a newer version brought in by replication, a
// save through a duplicate handle, a save from another database handle of the same file.
TEST_F(ConflictTest, AnyChangeOfTheStoredNoteSinceItWasReadConflicts)
{
    DBHANDLE replica = NULLHANDLE;
    ASSERT_EQ(PcDbCreateCopy("conflict.vdx", "replica.vdx", NOTE_CLASS_ALL, 0, DBCOPY_REPLICA, &replica), NOERROR);
    DBHANDLE second = Open("conflict.vdx");
    struct Case {
        const char* name;
        std::function<STATUS(NOTEHANDLE reader)> change;
        const char* other;  // what the change wrote
    } cases[] = {
        {"a newer version replicated in",
         [&](NOTEHANDLE) {
             NOTEHANDLE note;
             STATUS status = PcNoteOpen(replica, id, 0, &note);
             if (!status)
                 status = SetText(note, "Other", "replica");
             if (!status)
                 status = PcNoteUpdate(note, 0);
             PcNoteClose(note);
             return status ? status : PcReplicateDatabases(db, replica, 0, nullptr);
         },
         "replica"},
        {"a duplicate handle saved",
         [&](NOTEHANDLE reader) {
             NOTEHANDLE copy;
             STATUS status = PcNoteDuplicate(reader, &copy);
             if (!status)
                 status = SetText(copy, "Other", "duplicate");
             if (!status)
                 status = PcNoteUpdate(copy, 0);
             PcNoteClose(copy);
             return status;
         },
         "duplicate"},
        {"another handle of the file saved",
         [&](NOTEHANDLE) {
             NOTEHANDLE note;
             STATUS status = PcNoteOpen(second, id, 0, &note);
             if (!status)
                 status = SetText(note, "Other", "second handle");
             if (!status)
                 status = PcNoteUpdate(note, 0);
             PcNoteClose(note);
             return status;
         },
         "second handle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NOTEHANDLE reader;
        ASSERT_EQ(PcNoteOpen(db, id, 0, &reader), NOERROR);
        ASSERT_EQ(c.change(reader), NOERROR);
        ASSERT_EQ(Stored("Other"), c.other);
        ASSERT_EQ(SetText(reader, "Subject", "reader"), NOERROR);
        EXPECT_EQ(PcNoteUpdate(reader, 0), ERR_NOTE_CONFLICT);
        EXPECT_EQ(Stored("Other"), c.other) << "the other change is kept";
        PcNoteClose(reader);
    }
    PcDbClose(second);
    PcDbClose(replica);
}

// What is no conflict: saving one handle again and again, a new note, a duplicate made into a
// new note, and a note opened after the other save.
TEST_F(ConflictTest, SavesOfTheLatestVersionSucceed)
{
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(SetText(note, "Subject", "round " + std::to_string(i)), NOERROR);
        EXPECT_EQ(PcNoteUpdate(note, i == 1 ? UPDATE_NOCOMMIT : 0), NOERROR) << i;
    }
    NOTEHANDLE copy;
    ASSERT_EQ(PcNoteDuplicate(note, &copy), NOERROR);
    ASSERT_EQ(PcNoteInfoSet(copy, NOTE_ID, nullptr), NOERROR);
    ORIGINATORID oid;
    ASSERT_EQ(PcDbNewOid(db, &oid), NOERROR);
    ASSERT_EQ(PcNoteInfoSet(copy, NOTE_OID, &oid), NOERROR);
    EXPECT_EQ(PcNoteUpdate(copy, 0), NOERROR);
    PcNoteClose(copy);
    EXPECT_EQ(SetText(note, "Subject", "after the copy"), NOERROR);
    EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR) << "a new note made from a duplicate changes nothing stored";
    PcNoteClose(note);
    NOTEHANDLE later;
    ASSERT_EQ(PcNoteOpen(db, id, 0, &later), NOERROR);
    EXPECT_EQ(SetText(later, "Subject", "later"), NOERROR);
    EXPECT_EQ(PcNoteUpdate(later, 0), NOERROR);
    PcNoteClose(later);
    EXPECT_EQ(Stored(), "later");
}

// Processes that read a counter, add one and save it, reading again whenever their save is
// refused, end with the exact total: no increment is lost.
TEST_F(ConflictTest, ProcessesIncrementingOneCounterLoseNoIncrement)
{
    constexpr int kWriters = 4;
    constexpr int kIncrements = 120;
    {
        NOTEHANDLE note;
        ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
        ASSERT_EQ(SetText(note, "Counter", "0"), NOERROR);
        ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
        PcNoteClose(note);
    }
    std::vector<pid_t> children;
    std::vector<int> pipes;
    for (int writer = 0; writer < kWriters; ++writer) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            if (PcInitWithSettings(dir.settingsFile().c_str()) != NOERROR)
                _exit(2);
            DBHANDLE mine;
            if (PcDbOpen("conflict.vdx", &mine) != NOERROR)
                _exit(3);
            unsigned conflicts = 0;
            for (int i = 0; i < kIncrements;) {
                NOTEHANDLE note;
                if (PcNoteOpen(mine, id, 0, &note) != NOERROR)
                    _exit(4);
                int value = std::stoi(Text(note, "Counter"));
                if (SetText(note, "Counter", std::to_string(value + 1)) != NOERROR)
                    _exit(5);
                STATUS status = PcNoteUpdate(note, i % 4 == 3 ? UPDATE_NOCOMMIT : 0);
                PcNoteClose(note);
                if (status == ERR_NOTE_CONFLICT) {
                    ++conflicts;
                    continue;
                }
                if (status != NOERROR)
                    _exit(6);
                ++i;
            }
            PcDbClose(mine);
            PcTerm();
            if (write(fds[1], &conflicts, sizeof conflicts) != sizeof conflicts)
                _exit(7);
            _exit(0);
        }
        close(fds[1]);
        children.push_back(child);
        pipes.push_back(fds[0]);
    }
    unsigned conflicts = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        // A limit for a writer that never ends (a lock it was forked with held), not a speed check.
        qdtest::ChildEnd end = qdtest::WaitForChildWithin(children[i], std::chrono::minutes(2));
        EXPECT_FALSE(end.killed) << "writer " << i << " never ended";
        EXPECT_TRUE(end.Succeeded()) << "writer " << i << ": " << end.how;
        unsigned seen = 0;
        if (read(pipes[i], &seen, sizeof seen) == sizeof seen)
            conflicts += seen;
        close(pipes[i]);
    }
    EXPECT_EQ(Stored("Counter"), std::to_string(kWriters * kIncrements));
    RecordProperty("conflicts", (int)conflicts);
}
