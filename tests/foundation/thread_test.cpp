/*
 * Tests the re-entrant critical section with its guard, the thread ids and the millisecond timer.
 * Where the order between threads matters, a promise, a future or a join fixes it. Checks for
 * exclusion are made from a second thread, because the owner may always enter again.
 */
#include <wqf/WQFThread.h>
#include <wqf/WQFUtTimer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(CriticalSection, OwnerReentersAndOthersWaitUntilTheLastLeave) {
    WQFThreadCriticalSection section(0);
    section.enter();
    section.enter();  // re-entry by the owner must not deadlock

    std::promise<void> attempted;
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EXPECT_FALSE(section.tryEnter());
        attempted.set_value();
        WQFThreadGuard guard(section);  // blocks until both leaves are done
        entered = true;
    });
    // Ensures that the other thread's tryEnter has run while the section is still held; otherwise
    // it could come after the leaves and succeed.
    attempted.get_future().wait();
    // Two enters need two leaves, so this one only brings the depth from two to one.
    section.leave();
    EXPECT_FALSE(entered.load());  // still held once
    section.leave();
    other.join();
    EXPECT_TRUE(entered.load());
}

TEST(CriticalSection, GuardReleasesOnExceptionAndNullGuardIsHarmless) {
    WQFThreadCriticalSection section(0);
    try {
        WQFThreadGuard guard(&section);
        throw 1;
    } catch (int) {
    }
    // Asks from another thread, because a lock left behind by the guard would still let its owner
    // in and prove nothing.
    std::future<bool> free = std::async(std::launch::async, [&] {
        const bool got = section.tryEnter();
        if (got) section.leave();
        return got;
    });
    EXPECT_TRUE(free.get());
    // The cast selects the constructor that takes a pointer, since a guard can also be built from
    // a reference.
    WQFThreadGuard nothing(static_cast<WQFThreadCriticalSection*>(nullptr));
}

TEST(CriticalSection, SerialisesIncrementsFromManyThreads) {
    WQFThreadCriticalSection section(0);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                WQFThreadGuard outer(section);
                // The nested guard repeats re-entry under contention. The counter is a plain long,
                // so any gap in the exclusion can lose an increment from 4 * 10000.
                WQFThreadGuard inner(section);
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
}

TEST(Thread, IdsAreStablePerThreadAndDifferBetweenThreads) {
    const WQFThreadId mine = WQFThread::currentThreadId();
    EXPECT_NE(mine, nullptr);
    EXPECT_EQ(mine, WQFThread::currentThreadId());
    WQFThreadId theirs = nullptr;
    // The join orders the write before the read. The main thread is still alive, so its id cannot
    // have been reused.
    std::thread([&] { theirs = WQFThread::currentThreadId(); }).join();
    EXPECT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
}

TEST(Timer, SleepAndElapsedAgreeInMilliseconds) {
    WQFUtTimer timer;
    timer.start();
    WQFThread::sleep(20);
    const double ms = timer.getElapsed(1);
    EXPECT_GE(ms, 20.0);
    // The two readings are taken at different moments, hence the tolerance of 50 ms.
    EXPECT_NEAR(timer.getElapsed(WQFUtTimer::SECONDS) * 1000.0, timer.getElapsed(1), 50.0);
    timer.start();
    EXPECT_LT(timer.getElapsed(1), ms);
}

}  // namespace
