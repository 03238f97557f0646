/*
 * Crash safety and concurrent writers: child processes save notes into one database file; a
 * child killed at any moment leaves every note whose update had returned intact and no note
 * half-written, and two processes writing at once both succeed.
 */
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "childwait.h"
#include "storage_fixture.h"

using qdtest::StorageTest;

namespace {

constexpr int kItems = 12;
/* Even versions carry this many items more, so that a rewrite also adds rows past the stored ones
 * or takes the last ones away, and every version carries one item that never changes, whose row a
 * rewrite leaves as it is. */
constexpr int kEvenItems = 3;
constexpr const char* kFixedText = "the same in every version";

int ItemsOf(DWORD version)
{
    return kItems + (version % 2 ? 0 : kEvenItems);
}

/* The items of version `version` of a note: all of them name the version, so a note mixing two
 * versions, or missing items, is seen at once. */
std::string ItemText(DWORD version, int item)
{
    return "version " + std::to_string(version) + " item " + std::to_string(item) + std::string(item * 40, '.');
}

STATUS WriteVersion(NOTEHANDLE note, DWORD version)
{
    for (int i = ItemsOf(version); i < kItems + kEvenItems; ++i) {
        std::string name = "Item" + std::to_string(i);
        // A new note, or one of an odd version, has none of these to drop.
        STATUS gone = PcItemDelete(note, name.c_str(), (WORD)name.size());
        if (gone && gone != ERR_ITEM_NOT_FOUND)
            return gone;
    }
    if (STATUS status = PcItemSetText(note, "Fixed", kFixedText, (WORD)std::strlen(kFixedText)))
        return status;
    for (int i = 0; i < ItemsOf(version); ++i) {
        std::string name = "Item" + std::to_string(i);
        std::string text = ItemText(version, i);
        if (STATUS status = PcItemSetText(note, name.c_str(), text.c_str(), (WORD)text.size()))
            return status;
    }
    STATUS gone = PcItemDelete(note, "Version", 7);
    if (gone && gone != ERR_ITEM_NOT_FOUND)
        return gone;
    return PcItemAppend(note, 0, "Version", 7, TYPE_NUMBER, &version, sizeof version);
}

/* The version a saved note carries; -1 when its items disagree (a half-written note). */
long long ReadVersion(DBHANDLE db, NOTEID id)
{
    NOTEHANDLE note;
    if (PcNoteOpen(db, id, 0, &note) != NOERROR)
        return -2;
    DWORD version = 0;
    BLOCKID value;
    DWORD length = 0;
    long long result = -1;
    if (PcItemInfo(note, "Version", 7, nullptr, nullptr, &value, &length) == NOERROR && length == 6) {
        std::memcpy(&version, (const char*)PcMemLock(value.pool) + value.offset + 2, 4);
        PcMemUnlock(value.pool);
        result = version;
        for (int i = 0; i < kItems + kEvenItems; ++i) {
            char buf[1024];
            std::string name = "Item" + std::to_string(i);
            bool there = PcItemInfo(note, name.c_str(), (WORD)name.size(), nullptr, nullptr, nullptr, nullptr) == NOERROR;
            WORD got = PcItemGetText(note, name.c_str(), buf, sizeof buf);
            if (there != (i < ItemsOf(version)) || (there && std::string(buf, got) != ItemText(version, i)))
                result = -1;
        }
        char fixed[64];
        WORD got = PcItemGetText(note, "Fixed", fixed, sizeof fixed);
        if (std::string(fixed, got) != kFixedText)
            result = -1;
    }
    PcNoteClose(note);
    return result;
}

/* The child's loop: create a note or rewrite an earlier one, and report each update that
 * returned as "id version" on the pipe. Never returns. */
[[noreturn]] void SaveForever(const std::string& settings, int pipe, unsigned seed)
{
    if (PcInitWithSettings(settings.c_str()) != NOERROR)
        _exit(2);
    DBHANDLE db;
    if (STATUS opened = PcDbOpen("crash.vdx", &db)) {
        fprintf(stderr, "child: open gave %u\n", (unsigned)opened);
        _exit(3);
    }
    std::mt19937 random(seed);
    std::vector<NOTEID> saved;
    for (DWORD version = 1;; ++version) {
        NOTEHANDLE note;
        bool rewrite = !saved.empty() && random() % 2;
        STATUS status = rewrite ? PcNoteOpen(db, saved[random() % saved.size()], 0, &note) : PcNoteCreate(db, &note);
        if (!status)
            status = WriteVersion(note, version);
        if (!status)
            status = PcNoteUpdate(note, version % 3 == 0 ? UPDATE_NOCOMMIT : 0);
        NOTEID id = 0;
        if (!status)
            status = PcNoteInfoGet(note, NOTE_ID, &id);
        PcNoteClose(note);
        if (status)
            _exit(4);
        if (!rewrite)
            saved.push_back(id);
        char line[64];
        int n = snprintf(line, sizeof line, "%u %u\n", id, version);
        if (write(pipe, line, (size_t)n) != n)
            _exit(5);
    }
}

}  // namespace

class CrashTest : public StorageTest {};

TEST_F(CrashTest, AKilledWriterLeavesEveryReturnedUpdateIntactAndNothingHalfWritten)
{
    PcDbClose(Create("crash.vdx"));
    std::map<NOTEID, DWORD> latest;  // the last version reported for each note
    std::mt19937 random(12345);
    for (int round = 0; round < 6; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            SaveForever(dir.settingsFile(), fds[1], 1000u + (unsigned)round);
        }
        close(fds[1]);
        usleep(20000 + random() % 200000);
        kill(child, SIGKILL);
        // Killed already: the limit is only for a kill that never takes, not a speed check.
        qdtest::ChildEnd end = qdtest::WaitForChildWithin(child, std::chrono::minutes(1));
        ASSERT_FALSE(end.killed) << "the writer outlived its kill";
        ASSERT_TRUE(WIFSIGNALED(end.how)) << "the child failed on its own: exit " << WEXITSTATUS(end.how);
        // Only whole lines count: a report cut by the kill is an update not known to have returned.
        std::string reports;
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
            reports.append(buf, (size_t)n);
        close(fds[0]);
        size_t start = 0;
        for (size_t end; (end = reports.find('\n', start)) != std::string::npos; start = end + 1) {
            unsigned id = 0, version = 0;
            ASSERT_EQ(sscanf(reports.c_str() + start, "%u %u", &id, &version), 2);
            latest[id] = version;
        }
    }
    ASSERT_FALSE(latest.empty());

    DBHANDLE db = Open("crash.vdx");
    // Every note whose update returned is there, at that version or a later one (an update that
    // committed just before the kill, unreported).
    for (const auto& [id, version] : latest) {
        long long found = ReadVersion(db, id);
        EXPECT_GE(found, (long long)version) << "note " << id;
    }
    // No note in the file is half-written.
    IDTABLEHANDLE all;
    TIMEDATE until;
    ASSERT_EQ(PcDbChangedNoteTable(db, NOTE_CLASS_ALL, TIMEDATE{0xFFFFFFFF, 0xFFFFFFFF}, &until, &all), NOERROR);
    NOTEID id;
    DWORD checked = 0;
    for (BOOL more = PcIdTableScan(all, TRUE, &id); more; more = PcIdTableScan(all, FALSE, &id), ++checked)
        EXPECT_GT(ReadVersion(db, id), 0) << "note " << id;
    EXPECT_GE(checked, latest.size());
    PcIdTableDestroy(all);
    PcDbClose(db);
}

TEST_F(CrashTest, TwoProcessesWritingOneDatabaseBothSucceed)
{
    PcDbClose(Create("shared.vdx"));
    constexpr int kNotes = 60;
    std::vector<qdtest::OwnedChild> children;  // a test that fails before waiting kills them
    for (int writer = 0; writer < 2; ++writer) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (PcInitWithSettings(dir.settingsFile().c_str()) != NOERROR)
                _exit(2);
            DBHANDLE db;
            if (PcDbOpen("shared.vdx", &db) != NOERROR)
                _exit(3);
            for (int i = 0; i < kNotes; ++i) {
                NOTEHANDLE note;
                std::string text = "writer " + std::to_string(writer) + " note " + std::to_string(i);
                if (PcNoteCreate(db, &note) || PcItemSetText(note, "Subject", text.c_str(), 0xFFFF) ||
                    PcNoteUpdate(note, 0))
                    _exit(10 + writer);
                PcNoteClose(note);
            }
            PcDbClose(db);
            _exit(0);
        }
        children.emplace_back(child);
    }
    // A limit for a writer that never ends (a lock it was forked with held), not a speed check.
    for (qdtest::OwnedChild& child : children) {
        qdtest::ChildEnd end = child.WaitWithin(std::chrono::minutes(2));
        EXPECT_FALSE(end.killed) << "a writer never ended";
        EXPECT_TRUE(end.Succeeded()) << "a writer failed: " << end.how;
    }
    DBHANDLE db = Open("shared.vdx");
    IDTABLEHANDLE all;
    TIMEDATE until;
    ASSERT_EQ(PcDbChangedNoteTable(db, NOTE_CLASS_DOCUMENT, TIMEDATE{0xFFFFFFFF, 0xFFFFFFFF}, &until, &all), NOERROR);
    EXPECT_EQ(IDEntries(all), 2u * kNotes) << "ids are unique across both writers";
    PcIdTableDestroy(all);
    PcDbClose(db);
}
