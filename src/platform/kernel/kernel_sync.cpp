#include "platform/kernel/kernel_sync.h"

#include "platform/core/machine.h"
#include "platform/core/sync.h"
#include "platform/core/thread.h"

namespace platform::kernel {

namespace {

std::uint32_t TimeoutMs(const LARGE_INTEGER* timeout) {
    if (timeout == nullptr)
        return kInfinite;
    if (timeout->QuadPart >= 0)
        return 0;  // absolute times are not used by our drivers
    const std::int64_t ms = (-timeout->QuadPart + 9999) / 10000;
    return ms >= kInfinite ? kInfinite - 1 : static_cast<std::uint32_t>(ms);
}

NTSTATUS StatusOf(WaitResult result) {
    switch (result) {
        case WaitResult::Signaled:
            return STATUS_SUCCESS;
        case WaitResult::Timeout:
            return STATUS_TIMEOUT;
        default:
            return STATUS_UNSUCCESSFUL;
    }
}

}  // namespace

void KeInitializeEvent(PKEVENT event, EVENT_TYPE type, BOOLEAN signaled) {
    if (event == nullptr)
        return;
    event->event = std::make_shared<Event>(
        ThisMachine().Clock(),
        type == NotificationEvent ? EventType::ManualReset : EventType::AutoReset, signaled != 0);
}

LONG KeSetEvent(PKEVENT event, LONG, BOOLEAN) {
    if (event == nullptr || !event->event)
        return 0;
    const LONG previous = event->event->IsSet() ? 1 : 0;
    event->event->Set();
    return previous;
}

void KeClearEvent(PKEVENT event) {
    if (event != nullptr && event->event)
        event->event->Reset();
}

LONG KeResetEvent(PKEVENT event) {
    if (event == nullptr || !event->event)
        return 0;
    const LONG previous = event->event->IsSet() ? 1 : 0;
    event->event->Reset();
    return previous;
}

LONG KeReadStateEvent(PKEVENT event) {
    return event != nullptr && event->event && event->event->IsSet() ? 1 : 0;
}

NTSTATUS KeWaitForSingleObject(PKEVENT event, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN,
                               const LARGE_INTEGER* timeout) {
    if (event == nullptr || !event->event)
        return STATUS_INVALID_PARAMETER;
    return StatusOf(event->event->Wait(TimeoutMs(timeout)));
}

void ExInitializeFastMutex(PFAST_MUTEX mutex) {
    if (mutex != nullptr)
        mutex->mutex = std::make_unique<FastMutex>(ThisMachine().Clock());
}

void ExAcquireFastMutex(PFAST_MUTEX mutex) {
    if (mutex != nullptr && mutex->mutex)
        mutex->mutex->Acquire();
}

void ExReleaseFastMutex(PFAST_MUTEX mutex) {
    if (mutex != nullptr && mutex->mutex)
        mutex->mutex->Release();
}

NTSTATUS PsCreateSystemThread(HANDLE* thread, std::uint32_t, void*, HANDLE, void*,
                              PKSTART_ROUTINE start, void* context) {
    if (thread == nullptr || start == nullptr)
        return STATUS_INVALID_PARAMETER;
    Machine& machine = ThisMachine();
    auto object = StartThread(machine, "system thread", &machine.SystemProcess(), 0,
                              [start, context]() -> std::uint32_t {
                                  start(context);
                                  return 0;
                              });
    if (!object)
        return STATUS_INSUFFICIENT_RESOURCES;
    *thread = reinterpret_cast<HANDLE>(machine.Handles().Insert(std::move(object)));
    return STATUS_SUCCESS;
}

NTSTATUS ZwClose(HANDLE handle) {
    return ThisMachine().Handles().Close(reinterpret_cast<std::uintptr_t>(handle))
               ? STATUS_SUCCESS
               : STATUS_INVALID_HANDLE;
}

NTSTATUS KeWaitForThread(HANDLE thread, const LARGE_INTEGER* timeout) {
    auto object =
        ThisMachine().Handles().Get<ThreadObject>(reinterpret_cast<std::uintptr_t>(thread));
    if (!object)
        return STATUS_INVALID_HANDLE;
    return StatusOf(WaitForSingle(*object, TimeoutMs(timeout)));
}

}  // namespace platform::kernel
