// Virtual time: sleeps, timed waits and timers on several threads move the machine clock
// deterministically and cost (almost) no real time.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/machine.h"
#include "platform/core/sync.h"
#include "platform/core/thread.h"
#include "platform/core/timer.h"

namespace platform {
namespace {

class VirtualClockTest : public ::testing::Test {
  protected:
    Machine machine_;
    MachineScope scope_{machine_};
    Clock& clock_ = machine_.Clock();
};

TEST_F(VirtualClockTest, UnsetEventTimesOutAtSixtySecondsInLittleRealTime) {
    Event event(clock_, EventType::ManualReset);
    WaitResult result = WaitResult::Failed;
    std::uint64_t wokeAt = 0;
    const auto realStart = std::chrono::steady_clock::now();
    {
        Thread waiter(machine_, "waiter", [&] {
            result = event.Wait(60'000);
            wokeAt = clock_.Now();
        });
    }
    EXPECT_EQ(result, WaitResult::Timeout);
    EXPECT_EQ(wokeAt, 60'000u);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(1));
}

TEST_F(VirtualClockTest, EventSetAtTenSecondsWakesTheWaiterAtTenSeconds) {
    Event event(clock_, EventType::ManualReset);
    WaitResult result = WaitResult::Failed;
    std::uint64_t wokeAt = 0;
    Thread waiter(machine_, "waiter", [&] {
        result = event.Wait(60'000);
        wokeAt = clock_.Now();
    });
    Thread setter(machine_, "setter", [&] {
        clock_.Sleep(10'000);
        event.Set();
    });
    waiter.Join();
    setter.Join();
    EXPECT_EQ(result, WaitResult::Signaled);
    EXPECT_EQ(wokeAt, 10'000u);
    EXPECT_EQ(clock_.Now(), 10'000u);
}

TEST_F(VirtualClockTest, SleepersOnSeveralThreadsEachWakeAtTheirOwnDeadline) {
    const std::uint32_t sleeps[] = {5'000, 1'000, 3'000, 1'000};
    std::uint64_t woke[4] = {};
    {
        std::vector<Thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back(machine_, "sleeper", [&, i] {
                clock_.Sleep(sleeps[i]);
                woke[i] = clock_.Now();
            });
        }
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(woke[i], sleeps[i]) << "sleeper " << i;
    }
}

TEST_F(VirtualClockTest, TimersOnSeveralThreadsFireInVirtualTimeOrder) {
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, std::string>> fired;
    auto record = [&](std::string name) {
        std::lock_guard lock(mutex);
        fired.emplace_back(clock_.Now(), std::move(name));
    };
    Timer late(machine_, "late", [&] { record("late"); });
    Timer early(machine_, "early", [&] { record("early"); });
    Timer periodic(machine_, "periodic", [&] { record("periodic"); });
    Timer cancelled(machine_, "cancelled", [&] { record("cancelled"); });
    late.Start(2'500);
    early.Start(700);
    periodic.Start(1'000, 1'000);
    cancelled.Start(1'500);
    EXPECT_TRUE(cancelled.Cancel());
    clock_.Sleep(3'200);
    periodic.Cancel();

    const std::vector<std::pair<std::uint64_t, std::string>> expected = {{700, "early"},
                                                                         {1'000, "periodic"},
                                                                         {2'000, "periodic"},
                                                                         {2'500, "late"},
                                                                         {3'000, "periodic"}};
    std::lock_guard lock(mutex);
    EXPECT_EQ(fired, expected);
    EXPECT_FALSE(early.IsPending());
}

// Two threads hand a token back and forth with sleeps of different lengths; the trace of virtual
// times must be the same on every run.
std::vector<std::uint64_t> PingPongTrace() {
    Machine machine;
    MachineScope scope(machine);
    Clock& clock = machine.Clock();
    Event ping(clock, EventType::AutoReset);
    Event pong(clock, EventType::AutoReset);
    std::vector<std::uint64_t> trace;
    std::mutex mutex;
    auto note = [&] {
        std::lock_guard lock(mutex);
        trace.push_back(clock.Now());
    };
    Thread a(machine, "a", [&] {
        for (int i = 0; i < 5; ++i) {
            clock.Sleep(7);
            ping.Set();
            pong.Wait();
            note();
        }
    });
    Thread b(machine, "b", [&] {
        for (int i = 0; i < 5; ++i) {
            ping.Wait();
            note();
            clock.Sleep(3 + i);
            pong.Set();
        }
    });
    a.Join();
    b.Join();
    return trace;
}

TEST(VirtualClockDeterminism, SameProgramGivesSameVirtualTimes) {
    const auto first = PingPongTrace();
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first.front(), 7u);
    EXPECT_EQ(first.back(), 7u * 5 + 3 + 4 + 5 + 6 + 7);
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(PingPongTrace(), first);
    }
}

TEST_F(VirtualClockTest, RunUntilIdleLetsOthersRunWithoutMovingTime) {
    Event work(clock_, EventType::AutoReset);
    std::atomic<int> handled{0};
    std::atomic<bool> stop{false};
    Thread worker(machine_, "worker", [&] {
        while (work.Wait(60'000) == WaitResult::Signaled && !stop) {
            ++handled;
            clock_.Sleep(0);
        }
    });
    for (int i = 1; i <= 3; ++i) {
        work.Set();
        clock_.RunUntilIdle();
        EXPECT_EQ(handled.load(), i);
    }
    EXPECT_EQ(clock_.Now(), 0u);
    stop = true;
    work.Set();
}

TEST_F(VirtualClockTest, JoinWithTimeoutLeavesTheThreadRunning) {
    Thread sleeper(machine_, "sleeper", [&] { clock_.Sleep(5'000); });
    EXPECT_EQ(sleeper.Join(1'000), WaitResult::Timeout);
    EXPECT_EQ(clock_.Now(), 1'000u);
    EXPECT_TRUE(sleeper.Joinable());
    EXPECT_EQ(sleeper.Join(), WaitResult::Signaled);
    EXPECT_EQ(clock_.Now(), 5'000u);
    EXPECT_FALSE(sleeper.Joinable());
}

TEST_F(VirtualClockTest, ThreadsInheritTheBindingAndCountAsParticipants) {
    Machine* seen = nullptr;
    Machine* nested = nullptr;
    Thread outer(machine_, "outer", [&] {
        seen = TryThisMachine();
        Thread inner("inner", [&] { nested = TryThisMachine(); });
    });
    outer.Join();
    EXPECT_EQ(seen, &machine_);
    EXPECT_EQ(nested, &machine_);
    EXPECT_EQ(clock_.Participants(), 1);  // only this bound test thread is left
}

TEST_F(VirtualClockTest, ExternalWaitLetsTimePassWhileAThreadBlocksOutsideTheMachine) {
    std::promise<void> hostInput;
    std::shared_future<void> arrived = hostInput.get_future().share();
    std::uint64_t resumedAt = 0;
    Thread reader(machine_, "reader", [&] {
        {
            Clock::ExternalWait outside(clock_);
            arrived.wait();
        }
        resumedAt = clock_.Now();
    });
    clock_.Sleep(5'000);  // would never end if the blocked reader still counted as running
    hostInput.set_value();
    reader.Join();
    EXPECT_EQ(resumedAt, 5'000u);
    EXPECT_EQ(clock_.Participants(), 1);
}

TEST(ClockShutdownTest, StrayThreadBlockedForeverEndsWithTheMachine) {
    WaitResult result = WaitResult::Signaled;
    {
        Machine machine;
        auto event = std::make_shared<Event>(machine.Clock(), EventType::ManualReset);
        StartThread(machine, "stray", nullptr, 0, [&, event] {
            result = event->Wait();
            return 0u;
        });
    }
    EXPECT_EQ(result, WaitResult::Failed);
}

TEST(ClockDeadlockTest, AllParticipantsWaitingForeverAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            MachineOptions options;
            options.deadlockTimeout = std::chrono::milliseconds(200);
            Machine machine(options);
            MachineScope scope(machine);
            Event never(machine.Clock(), EventType::ManualReset);
            never.Wait();
        },
        "deadlock");
}

TEST(RealClockTest, TimedWaitUsesRealTime) {
    MachineOptions options;
    options.clock = ClockKind::Real;
    Machine machine(options);
    MachineScope scope(machine);
    Event event(machine.Clock(), EventType::ManualReset);
    const std::uint64_t start = machine.Clock().Now();
    EXPECT_EQ(event.Wait(20), WaitResult::Timeout);
    EXPECT_GE(machine.Clock().Now() - start, 20u);

    Thread setter(machine, "setter", [&] { event.Set(); });
    EXPECT_EQ(event.Wait(10'000), WaitResult::Signaled);
}

}  // namespace
}  // namespace platform
