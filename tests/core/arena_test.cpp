/*
 * arena_test.cpp: bodies made in an arena are the library's live objects like those of QDNew:
 * counted, found on the heap, closed and reported by the last termination, and each freeable on
 * its own in any order, its chunk going with the last of them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "framework.h"
#include "../../core/arena.h"

using qdtest::CountingBody;
using qdtest::CountingHandle;

namespace {

/* A counting body whose instances come from the arena of the calling thread's scope. */
struct ArenaBody : CountingBody {
    using CountingBody::CountingBody;
    static void* operator new(size_t size) { return QDArena::New(size); }
    static void operator delete(void* p) { QDArena::Delete(p); }
    char text[24] = {};
};

/* Makes count bodies in an arena of its own that ends before it returns, each holding its text;
 * the first of them, or the one asked to be kept (held, the rest released). */
ArenaBody* FillArena(int count, const char* text, ArenaBody** kept = nullptr)
{
    ArenaBody* first = nullptr;
    QDArena arena(1024, 1024);
    QDArena::Scope scope(&arena);
    for (int i = 0; i < count; ++i) {
        auto* body = new ArenaBody;
        std::strncpy(body->text, text, sizeof body->text - 1);
        if (!first)
            first = body;
        if (kept && i == count / 2)
            *kept = body;
        else
            delete body;
    }
    return first;
}

}  // namespace

TEST(ArenaTest, BodiesCountAsLiveAndGoInAnyOrder)
{
    DWORD before = QDMemoryLiveCount();
    std::vector<ArenaBody*> bodies;
    {
        // Small chunks, so that the bodies span several of them.
        QDArena arena(256, 1024);
        QDArena::Scope scope(&arena);
        for (int i = 0; i < 40; ++i)
            bodies.push_back(new ArenaBody);
    }
    ArenaBody outside;  // made with no arena in scope, on the stack
    ArenaBody* plain = new ArenaBody;
    EXPECT_EQ(QDMemoryLiveCount(), before + 41);
    for (ArenaBody* body : bodies) {
        EXPECT_TRUE(QDArena::Owns(body));
        EXPECT_TRUE(body->IsOnHeap());
    }
    EXPECT_FALSE(QDArena::Owns(plain));
    EXPECT_TRUE(plain->IsOnHeap());
    EXPECT_FALSE(outside.IsOnHeap());
    // Every other body first, then the rest from the newest: chunks go as their last body does.
    for (size_t i = 0; i < bodies.size(); i += 2)
        delete bodies[i];
    EXPECT_EQ(QDMemoryLiveCount(), before + 21);
    for (size_t i = bodies.size() - 1; i < bodies.size(); i -= 2)
        delete bodies[i];
    delete plain;
    EXPECT_EQ(QDMemoryLiveCount(), before);
}

TEST(ArenaTest, LastTerminationClosesAndReportsArenaBodiesLeftBehind)
{
    ASSERT_EQ(QDInitializeAPI(201), 0u);
    int destroyedFree = 0, closes = 0, destroyedHeld = 0;
    CountingHandle held;
    {
        QDArena arena(512, 512);
        QDArena::Scope scope(&arena);
        new ArenaBody(nullptr, &destroyedFree);  // leaked on purpose
        held = new ArenaBody(&closes, &destroyedHeld);
    }
    // Only arena bodies are left: the termination still finds them and says so.
    EXPECT_EQ(QDTerminateAPI(), QDWARN_UNDELETED_OBJECTS);
    EXPECT_EQ(destroyedFree, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(destroyedHeld, 0);
    EXPECT_EQ(QDMemoryLiveCount(), 1u);
    EXPECT_TRUE(held.get()->IsOnHeap());
    // The survivor is handed over once only.
    EXPECT_EQ(QDDeleteAllObjects(), 0u);
    EXPECT_EQ(closes, 1);
    held = nullptr;  // its release frees the chunk and finishes the termination
    EXPECT_EQ(destroyedHeld, 1);
    EXPECT_EQ(QDMemoryLiveCount(), 0u);
    ASSERT_EQ(QDInitializeAPI(201), 0u);
    EXPECT_EQ(QDTerminateAPI(), 0u);  // nothing left this time
}

TEST(ArenaTest, ReleasingTwiceIsRefused)
{
    ArenaBody* body;
    {
        QDArena arena;
        QDArena::Scope scope(&arena);
        body = new ArenaBody;
        delete body;
        // The arena still fills the chunk, so the released body's head is there to be read.
        EXPECT_EQ(qdtest::Thrown([&] { ArenaBody::operator delete(body); }), QDERR_NOT_FROM_QDNEW);
    }
}

/* An arena that ends with none of its bodies left hands its chunk to the thread's next arena; one
 * that ends with a body still held leaves the chunk to it, and later arenas make theirs elsewhere. */
TEST(ArenaTest, ThreadsNextArenaReusesAnEmptiedChunkButNeverOneStillHeld)
{
    DWORD before = QDMemoryLiveCount();
    ArenaBody* first = FillArena(8, "first");
    EXPECT_EQ(FillArena(8, "second"), first);  // the same chunk, from its start
    EXPECT_EQ(QDMemoryLiveCount(), before);

    ArenaBody* held = nullptr;
    FillArena(8, "held", &held);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(QDMemoryLiveCount(), before + 1);
    EXPECT_TRUE(held->IsOnHeap());
    for (int round = 0; round < 3; ++round) {
        ArenaBody* later = FillArena(40, "overwrites");
        EXPECT_TRUE(reinterpret_cast<char*>(later) + sizeof(ArenaBody) <= reinterpret_cast<char*>(held) ||
                    reinterpret_cast<char*>(held) + sizeof(ArenaBody) <= reinterpret_cast<char*>(later));
        EXPECT_STREQ(held->text, "held");
    }
    EXPECT_TRUE(held->IsOnHeap());
    delete held;
    EXPECT_EQ(QDMemoryLiveCount(), before);
}

/* A thread that ends keeping a chunk gives it back (the leak check of the sanitized run sees it),
 * and threads keep chunks of their own. */
TEST(ArenaTest, KeptChunksBelongToTheirThreadAndGoWithIt)
{
    DWORD before = QDMemoryLiveCount();
    ArenaBody* mine = FillArena(4, "main");
    std::vector<ArenaBody*> theirs(4);
    std::vector<std::thread> threads;
    for (ArenaBody*& first : theirs)
        threads.emplace_back([&first] {
            FillArena(4, "thread");
            first = FillArena(4, "thread");
        });
    for (std::thread& thread : threads)
        thread.join();
    for (ArenaBody* first : theirs)
        EXPECT_NE(first, mine);
    EXPECT_EQ(FillArena(4, "main again"), mine);
    EXPECT_EQ(QDMemoryLiveCount(), before);
}
