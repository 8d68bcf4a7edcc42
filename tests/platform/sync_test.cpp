// Windows wait semantics of events, mutexes and semaphores under the virtual clock.

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/core/machine.h"
#include "platform/core/sync.h"
#include "platform/core/thread.h"

namespace platform {
namespace {

class SyncTest : public ::testing::Test {
  protected:
    Machine machine_;
    MachineScope scope_{machine_};
    Clock& clock_ = machine_.Clock();
};

TEST_F(SyncTest, AutoResetEventReleasesExactlyOneWaiterPerSet) {
    Event event(clock_, EventType::AutoReset);
    std::atomic<int> woken{0};
    std::vector<Thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back(machine_, "waiter", [&] {
            if (event.Wait(10'000) == WaitResult::Signaled) {
                ++woken;
            }
        });
    }
    clock_.Sleep(100);  // all three are waiting now
    event.Set();
    clock_.Sleep(100);
    EXPECT_EQ(woken.load(), 1);
    EXPECT_FALSE(event.IsSet());  // consumed by the waiter it released
    event.Set();
    for (auto& waiter : waiters) {
        waiter.Join();
    }
    EXPECT_EQ(woken.load(), 2);  // the third timed out
    EXPECT_EQ(clock_.Now(), 10'000u);
}

TEST_F(SyncTest, ManualResetEventReleasesEveryWaiterAndStaysSet) {
    Event event(clock_, EventType::ManualReset);
    std::atomic<int> woken{0};
    {
        std::vector<Thread> waiters;
        for (int i = 0; i < 3; ++i) {
            waiters.emplace_back(machine_, "waiter", [&] {
                if (event.Wait(10'000) == WaitResult::Signaled) {
                    ++woken;
                }
            });
        }
        clock_.Sleep(100);
        event.Set();
    }
    EXPECT_EQ(woken.load(), 3);
    EXPECT_TRUE(event.IsSet());
    event.Reset();
    EXPECT_EQ(event.Wait(0), WaitResult::Timeout);
}

TEST_F(SyncTest, WaitForAnyReportsWhichObjectAndTakesOnlyThatOne) {
    Event first(clock_, EventType::AutoReset);
    Event second(clock_, EventType::AutoReset, true);
    Event third(clock_, EventType::AutoReset, true);
    Waitable* objects[] = {&first, &second, &third};
    const WaitOutcome outcome = WaitForAny(objects, 0);
    EXPECT_EQ(outcome.result, WaitResult::Signaled);
    EXPECT_EQ(outcome.index, 1u);
    EXPECT_FALSE(second.IsSet());
    EXPECT_TRUE(third.IsSet());

    Waitable* none[] = {&first};
    EXPECT_EQ(WaitForAny(none, 250).result, WaitResult::Timeout);
    EXPECT_EQ(clock_.Now(), 250u);
    EXPECT_EQ(WaitForAny({}, 0).result, WaitResult::Failed);
}

TEST_F(SyncTest, WaitForAllTakesEveryObjectTogetherOrNone) {
    Event left(clock_, EventType::AutoReset);
    Event right(clock_, EventType::AutoReset);
    Waitable* both[] = {&left, &right};
    WaitResult all = WaitResult::Failed;
    std::uint64_t allAt = 0;
    WaitResult single = WaitResult::Failed;
    Thread allWaiter(machine_, "all", [&] {
        all = WaitForAll(both, 10'000);
        allAt = clock_.Now();
    });
    Thread leftWaiter(machine_, "left", [&] {
        clock_.Sleep(500);  // queues behind the all-waiter
        single = left.Wait(10'000);
    });
    clock_.Sleep(1'000);
    left.Set();  // the all-waiter cannot use it alone: the single waiter gets it
    clock_.RunUntilIdle();
    EXPECT_EQ(single, WaitResult::Signaled);
    right.Set();  // kept for the all-waiter until left comes again
    clock_.Sleep(1'000);
    EXPECT_TRUE(right.IsSet());
    left.Set();
    allWaiter.Join();
    leftWaiter.Join();
    EXPECT_EQ(all, WaitResult::Signaled);
    EXPECT_EQ(allAt, 2'000u);
    EXPECT_FALSE(left.IsSet());
    EXPECT_FALSE(right.IsSet());

    EXPECT_EQ(WaitForAll(both, 300), WaitResult::Timeout);
    Waitable* twice[] = {&left, &left};
    EXPECT_EQ(WaitForAll(twice, 0), WaitResult::Failed);
}

TEST_F(SyncTest, MutexIsRecursiveForItsOwnerAndExcludesOthers) {
    Mutex mutex(clock_);
    ASSERT_EQ(mutex.Lock(0), WaitResult::Signaled);
    ASSERT_EQ(mutex.Lock(0), WaitResult::Signaled);
    WaitResult other = WaitResult::Failed;
    bool otherRelease = true;
    Thread contender(machine_, "contender", [&] {
        otherRelease = mutex.Release();  // not the owner
        other = mutex.Lock(5'000);
        mutex.Release();
    });
    clock_.Sleep(1'000);
    EXPECT_TRUE(mutex.Release());
    clock_.Sleep(1'000);
    EXPECT_EQ(mutex.Owner(), CurrentThreadId());  // still held once
    EXPECT_TRUE(mutex.Release());
    contender.Join();
    EXPECT_FALSE(otherRelease);
    EXPECT_EQ(other, WaitResult::Signaled);
    EXPECT_EQ(clock_.Now(), 2'000u);
    EXPECT_EQ(mutex.Owner(), 0u);
}

TEST_F(SyncTest, SemaphoreCountsAndRefusesToPassItsMaximum) {
    Semaphore semaphore(clock_, 1, 2);
    EXPECT_EQ(WaitForSingle(semaphore, 0), WaitResult::Signaled);
    EXPECT_EQ(WaitForSingle(semaphore, 0), WaitResult::Timeout);
    std::int32_t previous = -1;
    EXPECT_TRUE(semaphore.Release(2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(semaphore.Release(1));
    EXPECT_FALSE(semaphore.Release(0));
    EXPECT_EQ(semaphore.Count(), 2);
}

TEST_F(SyncTest, FastMutexSerialisesThreadsThatSleepInside) {
    FastMutex lock(clock_);
    int inside = 0;
    int most = 0;
    {
        std::vector<Thread> threads;
        for (int i = 0; i < 3; ++i) {
            threads.emplace_back(machine_, "worker", [&] {
                lock.Acquire();
                most = std::max(most, ++inside);
                clock_.Sleep(10);
                --inside;
                lock.Release();
            });
        }
    }
    EXPECT_EQ(most, 1);
    EXPECT_EQ(clock_.Now(), 30u);
}

}  // namespace
}  // namespace platform
