/*
 * Threads: several threads at once on databases of their own and on one shared database, through
 * the engine's calls and through the class library with a session per thread. The same cases run
 * under ThreadSanitizer (scripts/test), which finds the races; here each case checks that nothing
 * is lost, that no call waits on another file or on a caller's callback, and that the library's
 * temporary throw-all-errors switches stay on their own thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "pcdb.h"
#include "pcnote.h"
#include "pcsearch.h"
#include "qdcreopt.h"
#include "qddb.h"
#include "qddoc.h"
#include "qdformula.h"
#include "qdft.h"
#include "qdnote.h"
#include "qdsession.h"
#include "qdtext.h"
#include "qdview.h"
#include "session.h"

namespace {

using namespace std::chrono_literals;

/* Runs the workers at once and waits for them; a lock cycle between them never ends, so a
 * worker still running after a minute fails the test and ends the process. */
void RunAtOnce(std::vector<std::function<void()>> workers)
{
    std::atomic<int> ready{0};
    std::vector<std::future<void>> running;
    for (auto& work : workers)
        running.push_back(std::async(std::launch::async, [&, work] {
            ++ready;
            while (ready.load() < (int)workers.size())
                std::this_thread::yield();
            work();
        }));
    for (auto& r : running)
        if (r.wait_for(60s) != std::future_status::ready) {
            ADD_FAILURE() << "threads still waiting for each other after a minute";
            std::fflush(nullptr);
            std::_Exit(1);
        }
    for (auto& r : running)
        r.get();
}

std::string TextItem(NOTEHANDLE note, const char* name)
{
    char buf[256] = {0};
    PcItemGetText(note, name, buf, sizeof buf);
    return buf;
}

/* A note with the given items, saved; its id (0 when any step failed). */
NOTEID SaveNote(DBHANDLE db, const std::string& owner, int index)
{
    NOTEHANDLE note = 0;
    if (PcNoteCreate(db, &note))
        return 0;
    std::string number = std::to_string(index);
    STATUS status = PcItemSetText(note, "Owner", owner.c_str(), 0xFFFF);
    if (!status)
        status = PcItemSetText(note, "Index", number.c_str(), 0xFFFF);
    if (!status)
        status = PcItemSetText(note, "Color", index % 3 ? "blue" : "red", 0xFFFF);
    if (!status)
        status = PcNoteUpdate(note, 0);
    NOTEID id = 0;
    if (!status) {
        EXPECT_EQ(0, PcNoteInfoGet(note, NOTE_ID, &id));
    }
    PcNoteClose(note);
    return id;
}

/* The documents of a database whose "Owner" is the given one, read through a search whose
 * callback opens each note in the same database. */
struct OwnerCount {
    DBHANDLE db;
    std::string owner;
    int found = 0;
    int unreadable = 0;
};

STATUS CountOwned(void* context, const SEARCH_MATCH* match, const void*)
{
    auto* count = (OwnerCount*)context;
    NOTEHANDLE note = 0;
    if (PcNoteOpen(count->db, match->NoteID, 0, &note)) {
        ++count->unreadable;
        return NOERROR;
    }
    if (TextItem(note, "Owner") == count->owner)
        ++count->found;
    PcNoteClose(note);
    return NOERROR;
}

int Documents(DBHANDLE db)
{
    int n = 0;
    auto count = [](void* context, const SEARCH_MATCH*, const void*) -> STATUS {
        ++*(int*)context;
        return NOERROR;
    };
    EXPECT_EQ(0, PcDbSearch(db, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, count, &n, nullptr));
    return n;
}

class EngineThreads : public ::testing::Test {
protected:
    static DBHANDLE Open(const std::string& path)
    {
        DBHANDLE db = 0;
        EXPECT_EQ(0, PcDbOpen(path.c_str(), &db));
        return db;
    }
    static void Make(const std::string& path) { ASSERT_EQ(0, PcDbCreate(path.c_str(), 0, FALSE, 0, 0, 0)); }

    qdtest::TempSession temp;
};

TEST_F(EngineThreads, SavesReadsAndSearchesOnOwnAndSharedFilesAtOnce)
{
    constexpr int kThreads = 4, kNotes = 40;
    enum class Files { Own, SharedFileOwnHandles, SharedHandle };
    struct Case {
        const char* what;
        Files files;
    } cases[] = {
        {"a file per thread", Files::Own},
        {"one file, a handle per thread", Files::SharedFileOwnHandles},
        {"one handle for all threads", Files::SharedHandle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string prefix = std::string("run") + std::to_string((int)c.files);
        std::vector<std::string> paths;
        for (int t = 0; t < kThreads; ++t) {
            paths.push_back(c.files == Files::Own ? prefix + "-" + std::to_string(t) + ".vdx" : prefix + ".vdx");
            if (t == 0 || c.files == Files::Own)
                Make(paths.back());
        }
        DBHANDLE shared = c.files == Files::SharedHandle ? Open(paths[0]) : NULLHANDLE;
        std::vector<int> saved(kThreads), read(kThreads);
        std::vector<OwnerCount> counts(kThreads);
        std::vector<std::function<void()>> workers;
        for (int t = 0; t < kThreads; ++t)
            workers.push_back([&, t] {
                DBHANDLE db = shared ? shared : Open(paths[t]);
                std::string owner = "thread " + std::to_string(t);
                std::vector<NOTEID> ids;
                for (int i = 0; i < kNotes; ++i)
                    if (NOTEID id = SaveNote(db, owner, i)) {
                        ids.push_back(id);
                        ++saved[t];
                    }
                for (size_t i = 0; i < ids.size(); ++i) {
                    NOTEHANDLE note = 0;
                    if (PcNoteOpen(db, ids[i], 0, &note))
                        continue;
                    if (TextItem(note, "Owner") == owner && TextItem(note, "Index") == std::to_string(i))
                        ++read[t];
                    PcNoteClose(note);
                }
                counts[t].db = db;
                counts[t].owner = owner;
                ASSERT_EQ(0, PcDbSearch(db, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, CountOwned,
                                        &counts[t], nullptr));
                if (!shared)
                    PcDbClose(db);
            });
        RunAtOnce(std::move(workers));
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(saved[t], kNotes) << "thread " << t;
            EXPECT_EQ(read[t], kNotes) << "thread " << t;
            EXPECT_EQ(counts[t].found, kNotes) << "thread " << t;
            EXPECT_EQ(counts[t].unreadable, 0) << "thread " << t;
        }
        DBHANDLE check = Open(paths[0]);
        EXPECT_EQ(Documents(check), c.files == Files::Own ? kNotes : kThreads * kNotes);
        PcDbClose(check);
        if (shared)
            PcDbClose(shared);
    }
}

/* A search callback that lets another thread save into the same database and waits for it: the
 * engine must hold no lock while the callback runs. */
struct WaitingSearch {
    DBHANDLE db = 0;
    int calls = 0;
    bool otherFinished = true;
    std::vector<std::future<NOTEID>> others;  // waited for once the search is over
};

STATUS LetAnotherThreadSave(void* context, const SEARCH_MATCH*, const void*)
{
    auto* search = (WaitingSearch*)context;
    if (search->calls++ > 2)
        return NOERROR;
    DBHANDLE db = search->db;
    int index = search->calls;
    search->others.push_back(std::async(std::launch::async, [db, index] { return SaveNote(db, "other", index); }));
    if (search->others.back().wait_for(10s) != std::future_status::ready)
        search->otherFinished = false;
    return NOERROR;
}

TEST_F(EngineThreads, SearchCallbacksRunWithoutEngineLocks)
{
    Make("callback.vdx");
    DBHANDLE db = Open("callback.vdx");
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(SaveNote(db, "first", i), 0u);
    WaitingSearch search;
    search.db = db;
    ASSERT_EQ(0, PcDbSearch(db, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, LetAnotherThreadSave, &search,
                            nullptr));
    for (auto& other : search.others)
        EXPECT_NE(other.get(), 0u);
    EXPECT_EQ(search.calls, 5) << "the candidates were gathered before the callbacks";
    EXPECT_TRUE(search.otherFinished) << "a save of another thread waited for the search callback";
    EXPECT_EQ(Documents(db), 5 + 3);
    PcDbClose(db);
}

TEST_F(EngineThreads, CallsAcrossTwoFilesInOppositeDirectionsAtOnce)
{
    // Each thread brings notes from its file into the other's, by every call that works on two
    // files: two such calls with their files in opposite order must not wait for each other.
    Make("east.vdx");
    Make("west.vdx");
    constexpr int kRounds = 30;
    struct Side {
        DBHANDLE from, to;
        std::vector<NOTEID> ids;
        int copied = 0, moved = 0, items = 0;
    } sides[2];
    sides[0].from = Open("east.vdx");
    sides[0].to = Open("west.vdx");
    sides[1].from = sides[0].to;
    sides[1].to = sides[0].from;
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < kRounds; ++i)
            sides[s].ids.push_back(SaveNote(sides[s].from, s ? "west" : "east", i));
    std::vector<std::function<void()>> workers;
    for (Side& side : sides)
        workers.push_back([&side] {
            for (NOTEID id : side.ids) {
                NOTEID copy = 0;
                if (!PcNoteCopyToDb(side.from, nullptr, nullptr, id, side.to, nullptr, nullptr, 0, &copy) && copy)
                    ++side.copied;
                // A new note of one database moved to the other and saved there.
                NOTEHANDLE note = 0, target = 0;
                if (PcNoteCreate(side.from, &note))
                    continue;
                if (!PcItemSetText(note, "Owner", "moved", 0xFFFF) && !PcNoteInfoSet(note, NOTE_DB, &side.to) &&
                    !PcNoteUpdate(note, 0))
                    ++side.moved;
                PcNoteClose(note);
                // An item copied from a note of one file into a note of the other.
                if (!PcNoteOpen(side.from, id, 0, &note) && !PcNoteCreate(side.to, &target)) {
                    BLOCKID item{};
                    WORD type = 0;
                    BLOCKID value{};
                    DWORD length = 0;
                    if (!PcItemInfo(note, "Owner", 5, &item, &type, &value, &length) && !PcItemCopy(target, item) &&
                        !PcNoteUpdate(target, 0))
                        ++side.items;
                }
                PcNoteClose(target);
                PcNoteClose(note);
            }
        });
    RunAtOnce(std::move(workers));
    for (const Side& side : sides) {
        EXPECT_EQ(side.copied, kRounds);
        EXPECT_EQ(side.moved, kRounds);
        EXPECT_EQ(side.items, kRounds);
    }
    // Each file: its own notes, and three notes per note of the other.
    EXPECT_EQ(Documents(sides[0].from), kRounds + 3 * kRounds);
    EXPECT_EQ(Documents(sides[1].from), kRounds + 3 * kRounds);
    PcDbClose(sides[0].from);
    PcDbClose(sides[0].to);
}

/* The class library with a session per thread: database creation, searches, lookups that succeed
 * and lookups that fail, all at once, with throw-all-errors off or on for the program. */
class LibraryThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* path : {"left.vdx", "right.vdx"}) {
            ASSERT_EQ(0, PcDbCreate(path, 0, FALSE, 0, 0, 0));
            DBHANDLE db = 0;
            ASSERT_EQ(0, PcDbOpen(path, &db));
            for (int i = 0; i < 30; ++i)
                ASSERT_NE(SaveNote(db, path, i), 0u);
            ASSERT_EQ(0, PcDbClose(db));
        }
    }

    qdtest::TempSession temp;
};

TEST_F(LibraryThreads, StatusesAndThrowsFollowTheProgramsSettingOnEveryThread)
{
    constexpr int kThreads = 4, kRounds = 40;
    struct Case {
        const char* what;
        int programSetting;
    } cases[] = {{"throw-all-errors off", 0}, {"throw-all-errors on", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDSetThrowAllErrors(c.programSetting);
        std::atomic<int> unexpected{0}, searched{0}, failedAsAsked{0}, sessions{0};
        std::vector<std::function<void()>> workers;
        for (int t = 0; t < kThreads; ++t)
            workers.push_back([&, t] {
                QDPellumSession session;
                if (session.InitThread())
                    return;
                ++sessions;
                {
                    // Two threads on each file.
                    QDDatabase db;
                    const char* path = t % 2 ? "right.vdx" : "left.vdx";
                    if (db.CreateDatabaseBody(&session, QDString(path), QDString("")) || db.Open(0)) {
                        ++unexpected;
                        return;
                    }
                    // A failing call gives its status, or throws it when the program asked for that.
                    auto fails = [&](auto call) {
                        QDRESULT status = 0;
                        bool thrown = false;
                        try {
                            status = call();
                        } catch (QDRESULT s) {
                            status = s;
                            thrown = true;
                        }
                        if (status && thrown == (c.programSetting != 0))
                            ++failedAsAsked;
                        else
                            ++unexpected;
                    };
                    // A database of its own made, and made again, which fails: it exists.
                    std::string own = "made-" + std::to_string(c.programSetting) + "-" + std::to_string(t) + ".vdx";
                    try {
                        QDDatabase made;
                        if (session.CreateDatabase(QDString(own.c_str()), QDString(""), QDCreateDatabaseOptions(), &made))
                            ++unexpected;
                    } catch (QDRESULT) {
                        ++unexpected;
                    }
                    fails([&] {
                        QDDatabase again;
                        return session.CreateDatabase(QDString(own.c_str()), QDString(""), QDCreateDatabaseOptions(),
                                                      &again);
                    });
                    for (int round = 0; round < kRounds; ++round) {
                        try {
                            QDNoteArray found;
                            if (db.Search(QDFormula(QDString("SELECT Color = \"red\"")), &found) == 0 &&
                                found.GetCount() == 10)
                                ++searched;
                            else
                                ++unexpected;
                        } catch (QDRESULT) {
                            ++unexpected;
                        }
                        fails([&] {
                            QDNoteArray hits;
                            return db.FTSearch(QDString("blue"), &hits);  // the files have no index
                        });
                        fails([&] {
                            QDViewFolder folder;
                            return db.GetViewFolder(QDString("No such view"), &folder);
                        });
                    }
                }
                ASSERT_EQ(0u, session.TermThread());
            });
        RunAtOnce(std::move(workers));
        EXPECT_EQ(sessions.load(), kThreads);
        EXPECT_EQ(unexpected.load(), 0);
        EXPECT_EQ(searched.load(), kThreads * kRounds);
        EXPECT_EQ(failedAsAsked.load(), 2 * kThreads * kRounds + kThreads);
        EXPECT_EQ(QDGetThrowAllErrors(), c.programSetting) << "the program's setting stays as it set it";
        EXPECT_EQ(QDThrowAllErrorsInEffect(), c.programSetting);
    }
    QDSetThrowAllErrors(0);
}

/* Notes opened, read and closed through the library on several threads at once: each opening and
 * closing note makes and frees its item bodies under one hold of the allocator's mutex, while the
 * other threads allocate one by one. */
TEST_F(LibraryThreads, NotesReadOnManyThreadsAtOnceKeepTheirItemsAndTheAllocatorsCount)
{
    constexpr int kThreads = 4, kRounds = 5;
    DWORD live = QDMemoryLiveCount();
    std::atomic<int> unexpected{0}, read{0};
    std::vector<std::function<void()>> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.push_back([&, t] {
            QDPellumSession session;
            if (session.InitThread()) {
                ++unexpected;
                return;
            }
            {
                const char* path = t % 2 ? "right.vdx" : "left.vdx";
                QDDatabase db;
                QDNoteArray all;
                if (db.CreateDatabaseBody(&session, QDString(path), QDString("")) || db.Open(0) ||
                    db.Search(QDFormula(QDString("SELECT @All")), &all) || all.GetCount() != 30) {
                    ++unexpected;
                    return;
                }
                for (int round = 0; round < kRounds; ++round)
                    for (DWORD i = 0; i < all.GetCount(); ++i) {
                        QDNote note(db.GetDatabaseBody(), all.GetNoteID(i));
                        QDText owner, color;
                        if (note.Open() || note.GetItemCount() != 3 || note.GetItem(QDString("Owner"), &owner) ||
                            note.GetItem(QDString("Color"), &color) || owner.GetCount() != 1 ||
                            std::strcmp(QDString(owner[0]).GetPlatformTextPtr(), path) != 0)
                            ++unexpected;
                        else
                            ++read;
                        note.Close();
                    }
            }
            ASSERT_EQ(0u, session.TermThread());
        });
    RunAtOnce(std::move(workers));
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_EQ(read.load(), kThreads * kRounds * 30);
    EXPECT_EQ(QDMemoryLiveCount(), live) << "every body made on the threads was freed";
}

}  // namespace
