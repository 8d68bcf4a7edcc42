#include "platform/kernel/wdf_timer.h"

#include <mutex>

#include "platform/core/machine.h"
#include "platform/core/sync.h"
#include "platform/core/timer.h"

namespace platform::kernel {

namespace {

template <class T>
NTSTATUS Adopt(std::unique_ptr<T> object, const WDF_OBJECT_ATTRIBUTES* attributes, T** out) {
    if (attributes == nullptr || attributes->ParentObject == nullptr)
        return STATUS_INVALID_PARAMETER;  // a timer or work item needs its device
    object->Initialize(attributes, nullptr);
    T* raw = object.get();
    AdoptObject(std::move(object), raw->Parent());
    *out = raw;
    return STATUS_SUCCESS;
}

}  // namespace

WdfTimer::WdfTimer(const WDF_TIMER_CONFIG& config)
    : config_(config), timer_(std::make_unique<Timer>(ThisMachine(), "framework timer", [this] {
          if (config_.EvtTimerFunc != nullptr)
              config_.EvtTimerFunc(this);
      })) {}

// The platform timer ends its thread after a running callback returns, before we go.
WdfTimer::~WdfTimer() {
    timer_.reset();
}

bool WdfTimer::Start(std::int64_t dueTime) {
    const std::int64_t dueUs = dueTime < 0 ? -dueTime / 10 : 0;
    return timer_->StartUs(dueUs, std::int64_t{config_.Period} * 1000);
}

bool WdfTimer::Stop() {
    return timer_->Cancel();
}

NTSTATUS WdfTimerCreate(const WDF_TIMER_CONFIG* config, const WDF_OBJECT_ATTRIBUTES* attributes,
                        WDFTIMER* timer) {
    if (config == nullptr || config->EvtTimerFunc == nullptr || timer == nullptr)
        return STATUS_INVALID_PARAMETER;
    return Adopt(std::make_unique<WdfTimer>(*config), attributes, timer);
}

bool WdfTimerStart(WDFTIMER timer, std::int64_t dueTime) {
    return timer != nullptr && timer->Start(dueTime);
}

bool WdfTimerStop(WDFTIMER timer, bool) {
    return timer != nullptr && timer->Stop();
}

WDFOBJECT WdfTimerGetParentObject(WDFTIMER timer) {
    return timer != nullptr ? timer->Parent() : nullptr;
}

struct WdfWorkItem::State {
    explicit State(Clock& clock) : idle(clock, EventType::ManualReset, true) {}
    std::mutex mutex;
    bool queued = false;
    Event idle;  // set while neither queued nor running
};

WdfWorkItem::WdfWorkItem(const WDF_WORKITEM_CONFIG& config)
    : state_(std::make_shared<State>(ThisMachine().Clock())) {
    auto state = state_;
    const PFN_WDF_WORKITEM func = config.EvtWorkItemFunc;
    runner_ = std::make_unique<Timer>(ThisMachine(), "framework work item", [this, state, func] {
        {
            std::lock_guard lock(state->mutex);
            state->queued = false;
        }
        if (func != nullptr)
            func(this);
        std::lock_guard lock(state->mutex);
        if (!state->queued)
            state->idle.Set();
    });
}

WdfWorkItem::~WdfWorkItem() {
    runner_.reset();
}

void WdfWorkItem::Enqueue() {
    std::lock_guard lock(state_->mutex);
    if (state_->queued)
        return;
    state_->queued = true;
    state_->idle.Reset();
    runner_->Start(0);
}

void WdfWorkItem::Flush() {
    state_->idle.Wait(kInfinite);
}

NTSTATUS WdfWorkItemCreate(const WDF_WORKITEM_CONFIG* config,
                           const WDF_OBJECT_ATTRIBUTES* attributes, WDFWORKITEM* item) {
    if (config == nullptr || config->EvtWorkItemFunc == nullptr || item == nullptr)
        return STATUS_INVALID_PARAMETER;
    return Adopt(std::make_unique<WdfWorkItem>(*config), attributes, item);
}

void WdfWorkItemEnqueue(WDFWORKITEM item) {
    if (item != nullptr)
        item->Enqueue();
}

void WdfWorkItemFlush(WDFWORKITEM item) {
    if (item != nullptr)
        item->Flush();
}

WDFOBJECT WdfWorkItemGetParentObject(WDFWORKITEM item) {
    return item != nullptr ? item->Parent() : nullptr;
}

}  // namespace platform::kernel
