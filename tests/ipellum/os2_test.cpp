/*
 * os2_test.cpp: mutex semaphores (ownership, nesting, waiting, timeouts, closing, injected request
 * results) and sleeping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "os2.h"

namespace {

// Runs fn on another thread and gives its result.
template <class Fn>
APIRET OnOtherThread(Fn fn)
{
    APIRET result = 0xFFFFFFFFu;
    std::thread([&] { result = fn(); }).join();
    return result;
}

class MutexSemTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DosCreateMutexSem(nullptr, &sem, 0, FALSE), 0u); ASSERT_NE(sem, 0u); }
    void TearDown() override
    {
        while (DosReleaseMutexSem(sem) == 0) {
        }
        EXPECT_EQ(DosCloseMutexSem(sem), 0u);
    }
    HMTX sem = 0;
};

TEST_F(MutexSemTest, RequestAndReleaseByTheOwner)
{
    EXPECT_EQ(DosRequestMutexSem(sem, SEM_INDEFINITE_WAIT), 0u);
    EXPECT_EQ(OnOtherThread([&] { return DosRequestMutexSem(sem, 0); }), (APIRET)ERROR_TIMEOUT);
    EXPECT_EQ(OnOtherThread([&] { return DosReleaseMutexSem(sem); }), (APIRET)ERROR_NOT_OWNER);
    EXPECT_EQ(DosReleaseMutexSem(sem), 0u);
    EXPECT_EQ(DosReleaseMutexSem(sem), (APIRET)ERROR_NOT_OWNER);
    EXPECT_EQ(OnOtherThread([&] {
                  APIRET got = DosRequestMutexSem(sem, 0);
                  return got ? got : DosReleaseMutexSem(sem);
              }),
              0u);
}

TEST_F(MutexSemTest, NestedRequestsNeedAsManyReleases)
{
    ASSERT_EQ(DosRequestMutexSem(sem, SEM_INDEFINITE_WAIT), 0u);
    ASSERT_EQ(DosRequestMutexSem(sem, SEM_INDEFINITE_WAIT), 0u);
    EXPECT_EQ(DosReleaseMutexSem(sem), 0u);
    EXPECT_EQ(OnOtherThread([&] { return DosRequestMutexSem(sem, 0); }), (APIRET)ERROR_TIMEOUT);
    EXPECT_EQ(DosReleaseMutexSem(sem), 0u);
    EXPECT_EQ(OnOtherThread([&] {
                  APIRET got = DosRequestMutexSem(sem, 0);
                  return got ? got : DosReleaseMutexSem(sem);
              }),
              0u);
}

TEST_F(MutexSemTest, AWaiterGetsTheMutexOnceItIsReleased)
{
    ASSERT_EQ(DosRequestMutexSem(sem, SEM_INDEFINITE_WAIT), 0u);
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        if (DosRequestMutexSem(sem, SEM_INDEFINITE_WAIT) == 0) {
            got = true;
            DosReleaseMutexSem(sem);
        }
    });
    DosSleep(20);
    EXPECT_FALSE(got);
    EXPECT_EQ(DosCloseMutexSem(sem), (APIRET)ERROR_SEM_BUSY);
    EXPECT_EQ(DosReleaseMutexSem(sem), 0u);
    waiter.join();
    EXPECT_TRUE(got);
}

TEST_F(MutexSemTest, ThreadsExcludeEachOther)
{
    constexpr int kThreads = 8, kRounds = 2000;
    int counter = 0;  // guarded by the semaphore only
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                if (DosRequestMutexSem(sem, SEM_INDEFINITE_WAIT) != 0)
                    continue;
                int seen = counter;
                counter = seen + 1;
                DosReleaseMutexSem(sem);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, kThreads * kRounds);
}

TEST_F(MutexSemTest, InjectedResultsComeBeforeWaitingAndThenStop)
{
    DosInjectRequestResult(ERROR_TOO_MANY_SEM_REQUESTS, 2);
    EXPECT_EQ(DosRequestMutexSem(sem, SEM_INDEFINITE_WAIT), (APIRET)ERROR_TOO_MANY_SEM_REQUESTS);
    EXPECT_EQ(DosRequestMutexSem(sem, SEM_INDEFINITE_WAIT), (APIRET)ERROR_TOO_MANY_SEM_REQUESTS);
    EXPECT_EQ(DosReleaseMutexSem(sem), (APIRET)ERROR_NOT_OWNER) << "a failed request must not own";
    DosInjectRequestResult(ERROR_INTERRUPT, 1);
    EXPECT_EQ(DosRequestMutexSem(sem, SEM_INDEFINITE_WAIT), (APIRET)ERROR_INTERRUPT);
    EXPECT_EQ(DosRequestMutexSem(sem, SEM_INDEFINITE_WAIT), 0u);
    EXPECT_EQ(DosReleaseMutexSem(sem), 0u);

    DosInjectRequestResult(ERROR_INTERRUPT, 5);
    DosInjectRequestResult(0, 0);
    EXPECT_EQ(DosRequestMutexSem(sem, 0), 0u);
}

TEST(MutexSem, CreatedOwnedBelongsToTheCreator)
{
    HMTX sem = 0;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &sem, 0, TRUE), 0u);
    EXPECT_EQ(OnOtherThread([&] { return DosRequestMutexSem(sem, 0); }), (APIRET)ERROR_TIMEOUT);
    EXPECT_EQ(DosCloseMutexSem(sem), (APIRET)ERROR_SEM_BUSY);
    EXPECT_EQ(DosReleaseMutexSem(sem), 0u);
    EXPECT_EQ(DosCloseMutexSem(sem), 0u);
}

TEST(MutexSem, UnknownAndClosedHandlesAreInvalid)
{
    HMTX first = 0, second = 0;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &first, 0, FALSE), 0u);
    ASSERT_EQ(DosCreateMutexSem(nullptr, &second, 0, FALSE), 0u);
    EXPECT_NE(first, second);
    ASSERT_EQ(DosCloseMutexSem(first), 0u);
    for (HMTX handle : {(HMTX)0, first, (HMTX)0xDEADBEEF}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(DosRequestMutexSem(handle, 0), (APIRET)ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosReleaseMutexSem(handle), (APIRET)ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosCloseMutexSem(handle), (APIRET)ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(DosCreateMutexSem(nullptr, nullptr, 0, FALSE), (APIRET)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosCloseMutexSem(second), 0u);
}

// The first handles are found through a table read without a lock, later ones through the locked
// map: both kinds must own, exclude, wait and close alike, and a closed one of either kind must be
// refused though its slot or cache still names it.
TEST(MutexSem, HandlesOfEveryRangeBehaveAlike)
{
    std::vector<HMTX> made;
    for (int i = 0; i < 1100; ++i) {
        HMTX sem = 0;
        ASSERT_EQ(DosCreateMutexSem(nullptr, &sem, 0, FALSE), 0u);
        made.push_back(sem);
    }
    ASSERT_LT(made.front(), 1024u);
    ASSERT_GE(made.back(), 1024u);
    for (HMTX sem : {made.front(), made.back()}) {
        SCOPED_TRACE(sem);
        ASSERT_EQ(DosRequestMutexSem(sem, SEM_INDEFINITE_WAIT), 0u);
        EXPECT_EQ(OnOtherThread([&] { return DosRequestMutexSem(sem, 10); }), (APIRET)ERROR_TIMEOUT);
        std::atomic<bool> got{false};
        std::thread waiter([&] {
            if (DosRequestMutexSem(sem, SEM_INDEFINITE_WAIT) == 0) {
                got = true;
                DosReleaseMutexSem(sem);
            }
        });
        DosSleep(10);
        EXPECT_FALSE(got);
        EXPECT_EQ(DosReleaseMutexSem(sem), 0u);
        waiter.join();
        EXPECT_TRUE(got);
        EXPECT_EQ(DosRequestMutexSem(sem, 0), 0u) << "the waiter gave it back";
        EXPECT_EQ(DosReleaseMutexSem(sem), 0u);
        EXPECT_EQ(DosCloseMutexSem(sem), 0u);
        EXPECT_EQ(DosRequestMutexSem(sem, 0), (APIRET)ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosReleaseMutexSem(sem), (APIRET)ERROR_INVALID_HANDLE);
    }
    for (size_t i = 1; i + 1 < made.size(); ++i)
        EXPECT_EQ(DosCloseMutexSem(made[i]), 0u);
}

// A request that waits with a time limit and one that waits without both get the semaphore when
// it is given back while they wait, and never while it is held.
TEST_F(MutexSemTest, TimedAndUntimedWaitersBothGetItInTurn)
{
    ASSERT_EQ(DosRequestMutexSem(sem, SEM_INDEFINITE_WAIT), 0u);
    std::atomic<int> holders{0}, got{0};
    bool overlapped = false;
    auto wait = [&](DWORD timeout) {
        if (DosRequestMutexSem(sem, timeout) != 0)
            return;
        if (holders.fetch_add(1) != 0)
            overlapped = true;
        DosSleep(2);
        holders.fetch_sub(1);
        ++got;
        DosReleaseMutexSem(sem);
    };
    std::thread timed(wait, 5000), untimed(wait, SEM_INDEFINITE_WAIT);
    DosSleep(20);
    EXPECT_EQ(got.load(), 0);
    EXPECT_EQ(DosReleaseMutexSem(sem), 0u);
    timed.join();
    untimed.join();
    EXPECT_EQ(got.load(), 2);
    EXPECT_FALSE(overlapped);
}

TEST(Sleep, ReturnsSuccess)
{
    EXPECT_EQ(DosSleep(0), 0u);
    EXPECT_EQ(DosSleep(1), 0u);
}

}  // namespace
