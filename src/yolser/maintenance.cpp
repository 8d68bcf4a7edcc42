/*
 * Keeps the serial link alive in three ways. A periodic timer only enqueues a work item. The work
 * item, on a standard controller silent for SETMODETIME seconds while reading, reports the
 * contacts lost and sets controller mode 0, re-initialising the device after repeated command
 * timeouts. The reset thread drops the port and retries opening it every COMRESETTIME seconds
 * until it opens or resetStop is signalled; resetRunning lets only one such thread run.
 * SwitchComPort tears the link down and reopens it on the new port, handing over to the reset
 * thread on failure.
 */
#include "yolser/maintenance.h"

#include "yolser/bring_up.h"
#include "yolser/commands.h"
#include "yolser/hid_requests.h"
#include "yolser/reports.h"
#include "yolser/serial_link.h"

namespace yolser {

using namespace platform::kernel;

namespace {

// Interrupt time counts 100 ns units, so 5 seconds of SETMODETIME is 50,000,000 ticks.
constexpr std::uint64_t kTicksPerSecond = 10000000;  // 100 ns units

void EvtIdleTimer(WDFTIMER timer) {
    auto* ctx = GetDeviceContext(WdfTimerGetParentObject(timer));
    // StartIdleTimer creates the work item before the timer; this check covers a context whose
    // item was never set.
    if (ctx->idleWorkItem != nullptr)
        WdfWorkItemEnqueue(ctx->idleWorkItem);
}

void SerialResetThread(void* context) {
    DEVICE_CONTEXT& ctx = *static_cast<DEVICE_CONTEXT*>(context);
    // COMRESETTIME is in seconds; 3 gives a 3000 ms wait between attempts.
    const std::uint32_t periodMs = SettingsOfLink(ctx).COMRESETTIME * 1000;
    // Before the first wait, the error count is cleared, the open bit is dropped and the target is
    // deleted, so nothing reads from the old port while it is down.
    InterlockedExchange(&ctx.readErrorCount, 0);
    ClearPortBits(ctx, kPortOpen);
    DeleteSerialTarget(ctx);
    bool reopened = false;
    while (!IsClosing(ctx)) {
        LARGE_INTEGER wait{WDF_REL_TIMEOUT_IN_MS(periodMs)};
        // STATUS_SUCCESS means resetStop was signalled; a timeout leads on to the next open
        // attempt.
        if (KeWaitForSingleObject(&ctx.resetStop, Executive, KernelMode, 0, &wait) ==
            STATUS_SUCCESS)
            break;  // the device is being cleaned up
        // Each attempt starts with no target left over from the one before.
        DeleteSerialTarget(ctx);
        if (NT_SUCCESS(OpenSerialTarget(ctx, true))) {
            reopened = true;
            break;
        }
    }
    if (reopened && !IsClosing(ctx)) {
        // Only the configured and reading bits survive; every other bit, kPortOpen among them, is
        // cleared before the port is opened again.
        SetPortState(ctx, PortState(ctx) & (kPortConfigured | kPortReading));
        if (NT_SUCCESS(OpenSerialPort(ctx))) {
            SetPortBits(ctx, kPortReading);
            QueueSerialRead(ctx);
        }
    }
    // Cleared last, so a later StartResetThread can begin a new thread; this thread's handle stays
    // for that call to wait on and close.
    InterlockedExchange(&ctx.resetRunning, 0);
}

}  // namespace

NTSTATUS StartIdleTimer(DEVICE_CONTEXT& ctx) {
    const std::uint32_t periodMs = SettingsOfLink(ctx).SETMODETIME * 1000;
    WDF_WORKITEM_CONFIG itemConfig;
    WDF_WORKITEM_CONFIG_INIT(&itemConfig, EvtIdleWorkItem);
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, WORKITEM_CONTEXT);
    attributes.ParentObject = ctx.device;
    NTSTATUS status = WdfWorkItemCreate(&itemConfig, &attributes, &ctx.idleWorkItem);
    if (!NT_SUCCESS(status))
        return status;
    // EvtIdleWorkItem finds the device through this pointer.
    GetWorkItemContext(ctx.idleWorkItem)->device = &ctx;
    WDF_TIMER_CONFIG config;
    WDF_TIMER_CONFIG_INIT_PERIODIC(&config, EvtIdleTimer, periodMs);
    WDF_OBJECT_ATTRIBUTES timerAttributes;
    WDF_OBJECT_ATTRIBUTES_INIT(&timerAttributes);
    timerAttributes.ParentObject = ctx.device;
    // Both the work item and the timer are parented to the device, so they are deleted with it.
    status = WdfTimerCreate(&config, &timerAttributes, &ctx.idleTimer);
    if (!NT_SUCCESS(status))
        return status;
    // The first check comes one period after start, and the timer repeats at that period.
    WdfTimerStart(ctx.idleTimer, WDF_REL_TIMEOUT_IN_MS(periodMs));
    return STATUS_SUCCESS;
}

void EvtIdleWorkItem(WDFWORKITEM item) {
    DEVICE_CONTEXT& ctx = *GetWorkItemContext(item)->device;
    if (IsAlternate(ctx) || IsClosing(ctx))
        return;
    const std::uint64_t idle = std::uint64_t{SettingsOfLink(ctx).SETMODETIME} * kTicksPerSecond;
    // Example with SETMODETIME 5: silent once 5 s or more have passed since lastByteTime.
    const bool silent = KeQueryInterruptTime() >= ctx.lastByteTime + idle;
    if ((PortState(ctx) & kPortReading) == 0 || !silent)
        return;
    // A controller sends frames while it is touched: after this long without a byte, a contact
    // still down was lost with it.
    ReportLinkLost(ctx);
    // In configuration mode the controller's mode is left alone.
    if (ctx.configurationMode != 0)
        return;
    if (!NT_SUCCESS(SetControllerMode(ctx, 0)))
        return;
    // More than three command timeouts trigger a full InitializeDevice; the count restarts after
    // every successful mode set.
    if (ctx.commandTimeouts > 3)
        InitializeDevice(ctx);
    ctx.commandTimeouts = 0;
}

void StartResetThread(DEVICE_CONTEXT& ctx) {
    // The compare-exchange lets one caller win; any call made while a thread runs returns at once.
    if (InterlockedCompareExchange(&ctx.resetRunning, 1, 0) != 0)
        return;
    // A thread that has already ended is waited on and its handle closed before the next one
    // starts.
    if (ctx.resetThread != nullptr) {
        KeWaitForThread(ctx.resetThread, nullptr);
        ZwClose(ctx.resetThread);
        ctx.resetThread = nullptr;
    }
    HANDLE thread = nullptr;
    if (!NT_SUCCESS(
            PsCreateSystemThread(&thread, 0, nullptr, nullptr, nullptr, SerialResetThread, &ctx))) {
        // The flag is released on failure so a later call can try again.
        InterlockedExchange(&ctx.resetRunning, 0);
        return;
    }
    ctx.resetThread = thread;
}

void StopResetThread(DEVICE_CONTEXT& ctx) {
    // The event is set before the wait, so a thread blocked in its timed wait wakes at once
    // instead of at the end of its period.
    KeSetEvent(&ctx.resetStop, 0, 0);
    if (ctx.resetThread != nullptr) {
        KeWaitForThread(ctx.resetThread, nullptr);
        ZwClose(ctx.resetThread);
        ctx.resetThread = nullptr;
    }
}

NTSTATUS SwitchComPort(DEVICE_CONTEXT& ctx, std::uint8_t number) {
    // Port 0 is refused, and the current port is refused without any change.
    if (number == 0)
        return STATUS_INVALID_PARAMETER;
    if (number == ctx.comNumber)
        return STATUS_UNSUCCESSFUL;
    ctx.comNumber = number;
    InterlockedExchange(&ctx.readErrorCount, 0);
    ReportLinkLost(ctx);  // the old port's controller lifts nothing any more
    CloseSerialPort(ctx);
    DeleteSerialTarget(ctx);
    // The old port's closing state does not carry over to the new one.
    SetPortState(ctx, 0);
    NTSTATUS status = OpenSerialTarget(ctx, true);
    if (NT_SUCCESS(status))
        status = OpenSerialPort(ctx);
    if (!NT_SUCCESS(status)) {
        // The reconnect path keeps trying the new port: the device is never left unread.
        StartResetThread(ctx);
        return status;
    }
    // Reading resumes only after both the target and the port are open.
    SetPortBits(ctx, kPortReading);
    QueueSerialRead(ctx);
    return STATUS_SUCCESS;
}

}  // namespace yolser
