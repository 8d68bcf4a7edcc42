// Kernel timers, work items, events, fast mutexes and system threads on the virtual clock.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/core/machine.h"
#include "platform/kernel/wdf.h"

namespace platform::kernel {
namespace {

class KernelSyncTest : public ::testing::Test {
  protected:
    WDF_OBJECT_ATTRIBUTES ChildOfRoot() {
        WDF_OBJECT_ATTRIBUTES attributes;
        WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
        attributes.ParentObject = CurrentDriverObjectRoot();
        return attributes;
    }
    std::uint64_t Now() { return machine.Clock().Now(); }

    Machine machine;
    MachineScope scope{machine};
};

std::atomic<int> g_ticks{0};  // the callbacks take no context here
void CountTick(WDFTIMER) {
    ++g_ticks;
}

TEST_F(KernelSyncTest, PeriodicTimerTicksOnVirtualTimeUntilStopped) {
    g_ticks = 0;
    WDF_TIMER_CONFIG config;
    WDF_TIMER_CONFIG_INIT_PERIODIC(&config, CountTick, 250);
    WDF_OBJECT_ATTRIBUTES attributes = ChildOfRoot();
    WDFTIMER timer = nullptr;
    ASSERT_EQ(WdfTimerCreate(&config, &attributes, &timer), STATUS_SUCCESS);
    EXPECT_FALSE(WdfTimerStart(timer, WDF_REL_TIMEOUT_IN_MS(100)));
    machine.Clock().Sleep(1000);  // ticks at 100, 350, 600 and 850 ms
    EXPECT_EQ(g_ticks.load(), 4);
    EXPECT_TRUE(WdfTimerStop(timer, true));
    machine.Clock().Sleep(1000);
    EXPECT_EQ(g_ticks.load(), 4);
    WdfObjectDelete(timer);

    WDF_TIMER_CONFIG noParent;
    WDF_TIMER_CONFIG_INIT(&noParent, CountTick);
    EXPECT_EQ(WdfTimerCreate(&noParent, WDF_NO_OBJECT_ATTRIBUTES, &timer),
              STATUS_INVALID_PARAMETER);
}

std::atomic<int> g_runs{0};
void SlowWork(WDFWORKITEM) {
    KernelDelayMs(500);
    ++g_runs;
}

TEST_F(KernelSyncTest, WorkItemRunsOnceWhileQueuedAndFlushWaitsForIt) {
    g_runs = 0;
    WDF_WORKITEM_CONFIG config;
    WDF_WORKITEM_CONFIG_INIT(&config, SlowWork);
    WDF_OBJECT_ATTRIBUTES attributes = ChildOfRoot();
    WDFWORKITEM item = nullptr;
    ASSERT_EQ(WdfWorkItemCreate(&config, &attributes, &item), STATUS_SUCCESS);
    const std::uint64_t start = Now();
    WdfWorkItemEnqueue(item);
    // Still queued: no second run; already running: one more run after it. The worker may start
    // between the two calls, so either is right, and the flush waits for every run.
    WdfWorkItemEnqueue(item);
    WdfWorkItemFlush(item);
    const int runs = g_runs.load();
    EXPECT_TRUE(runs == 1 || runs == 2) << runs;
    EXPECT_EQ(Now() - start, 500u * static_cast<unsigned>(runs));
    // Once idle, an enqueue runs the item exactly once more.
    WdfWorkItemEnqueue(item);
    WdfWorkItemFlush(item);
    EXPECT_EQ(g_runs.load(), runs + 1);
    WdfObjectDelete(item);
}

struct Shared {
    KEVENT ready;
    FAST_MUTEX mutex;
    int counter = 0;
};

void SetAfterDelay(void* context) {
    auto* shared = static_cast<Shared*>(context);
    KernelDelayMs(300);
    KeSetEvent(&shared->ready, 0, 0);
}

void CountUnderMutex(void* context) {
    auto* shared = static_cast<Shared*>(context);
    for (int i = 0; i < 5; ++i) {
        ExAcquireFastMutex(&shared->mutex);
        const int seen = shared->counter;
        KernelDelayMs(10);  // the other thread runs meanwhile, and must wait for the mutex
        shared->counter = seen + 1;
        ExReleaseFastMutex(&shared->mutex);
    }
}

TEST_F(KernelSyncTest, EventsTimeOutOrWakeAndSystemThreadsShareAFastMutex) {
    Shared shared;
    KeInitializeEvent(&shared.ready, NotificationEvent, 0);
    ExInitializeFastMutex(&shared.mutex);

    LARGE_INTEGER twoSeconds;
    twoSeconds.QuadPart = -20'000'000;
    std::uint64_t start = Now();
    EXPECT_EQ(KeWaitForSingleObject(&shared.ready, Executive, KernelMode, 0, &twoSeconds),
              STATUS_TIMEOUT);
    EXPECT_EQ(Now() - start, 2000u);

    HANDLE setter = nullptr;
    ASSERT_EQ(PsCreateSystemThread(&setter, 0, nullptr, nullptr, nullptr, SetAfterDelay, &shared),
              STATUS_SUCCESS);
    start = Now();
    EXPECT_EQ(KeWaitForSingleObject(&shared.ready, Executive, KernelMode, 0, nullptr),
              STATUS_SUCCESS);
    EXPECT_EQ(Now() - start, 300u);
    EXPECT_EQ(KeReadStateEvent(&shared.ready), 1);
    EXPECT_EQ(KeWaitForThread(setter, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(ZwClose(setter), STATUS_SUCCESS);

    HANDLE a = nullptr, b = nullptr;
    ASSERT_EQ(PsCreateSystemThread(&a, 0, nullptr, nullptr, nullptr, CountUnderMutex, &shared),
              STATUS_SUCCESS);
    ASSERT_EQ(PsCreateSystemThread(&b, 0, nullptr, nullptr, nullptr, CountUnderMutex, &shared),
              STATUS_SUCCESS);
    EXPECT_EQ(KeWaitForThread(a, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(KeWaitForThread(b, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(shared.counter, 10);
    ZwClose(a);
    ZwClose(b);
}

}  // namespace
}  // namespace platform::kernel
