// Framework timers and work items: callbacks on the machine's clock, on their own threads
// (the passive level a driver's timer and work item code may wait at).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/kernel/ntstatus.h"
#include "platform/kernel/wdf_object.h"

namespace platform {
class Timer;
class Event;
}  // namespace platform

namespace platform::kernel {

class WdfTimer;
class WdfWorkItem;
using WDFTIMER = WdfTimer*;
using WDFWORKITEM = WdfWorkItem*;

using PFN_WDF_TIMER = void (*)(WDFTIMER timer);
using PFN_WDF_WORKITEM = void (*)(WDFWORKITEM item);

struct WDF_TIMER_CONFIG {
    PFN_WDF_TIMER EvtTimerFunc = nullptr;
    std::uint32_t Period = 0;  // ms; 0: one shot
};
inline void WDF_TIMER_CONFIG_INIT(WDF_TIMER_CONFIG* config, PFN_WDF_TIMER func) {
    *config = WDF_TIMER_CONFIG{func, 0};
}
inline void WDF_TIMER_CONFIG_INIT_PERIODIC(WDF_TIMER_CONFIG* config, PFN_WDF_TIMER func,
                                           std::uint32_t periodMs) {
    *config = WDF_TIMER_CONFIG{func, periodMs};
}

class WdfTimer : public WdfObject {
  public:
    explicit WdfTimer(const WDF_TIMER_CONFIG& config);
    ~WdfTimer() override;
    bool Start(std::int64_t dueTime);
    bool Stop();

  private:
    WDF_TIMER_CONFIG config_;
    std::unique_ptr<Timer> timer_;
};

// The parent (a device) is required; the timer goes with it.
NTSTATUS WdfTimerCreate(const WDF_TIMER_CONFIG* config, const WDF_OBJECT_ATTRIBUTES* attributes,
                        WDFTIMER* timer);
// dueTime: negative relative 100 ns units. Returns whether the timer was already pending.
bool WdfTimerStart(WDFTIMER timer, std::int64_t dueTime);
bool WdfTimerStop(WDFTIMER timer, bool wait);
WDFOBJECT WdfTimerGetParentObject(WDFTIMER timer);

struct WDF_WORKITEM_CONFIG {
    PFN_WDF_WORKITEM EvtWorkItemFunc = nullptr;
};
inline void WDF_WORKITEM_CONFIG_INIT(WDF_WORKITEM_CONFIG* config, PFN_WDF_WORKITEM func) {
    config->EvtWorkItemFunc = func;
}

class WdfWorkItem : public WdfObject {
  public:
    explicit WdfWorkItem(const WDF_WORKITEM_CONFIG& config);
    ~WdfWorkItem() override;
    // Queues the item unless it is already queued (a running item may be queued again).
    void Enqueue();
    // Waits until the item is neither queued nor running.
    void Flush();

  private:
    struct State;
    std::shared_ptr<State> state_;
    std::unique_ptr<Timer> runner_;
};

NTSTATUS WdfWorkItemCreate(const WDF_WORKITEM_CONFIG* config,
                           const WDF_OBJECT_ATTRIBUTES* attributes, WDFWORKITEM* item);
void WdfWorkItemEnqueue(WDFWORKITEM item);
void WdfWorkItemFlush(WDFWORKITEM item);
WDFOBJECT WdfWorkItemGetParentObject(WDFWORKITEM item);

}  // namespace platform::kernel
