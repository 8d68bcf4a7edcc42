/*
 * Wires the serial touch driver into the framework. Driver entry creates the driver record and
 * loads its settings. Device add creates the filter device with its record, locks, HID queues,
 * read work item and serial target. Prepare hardware resets counters and the upper port-state
 * bits, and D0 entry opens the port, starts reading, brings up the controller and marks the COM
 * slot. Self-managed I/O cleanup tears these down again. Both records are built with placement new
 * in their framework context memory and destroyed by cleanup callbacks. The port-state word is
 * changed through interlocked exchange, OR and AND.
 */
#include "yolser/driver.h"

#include <new>

#include "drivershared/device_setup.h"
#include "drivershared/dword_key_store.h"
#include "drivershared/error_log_entry.h"
#include "yol/work_mode.h"
#include "yolser/bring_up.h"
#include "yolser/com_slots.h"
#include "yolser/hid_requests.h"
#include "yolser/maintenance.h"
#include "yolser/serial_link.h"

namespace yolser {

using namespace platform::kernel;

namespace {

// The records hold a kernel event and fast mutexes: they are built in their context memory and
// taken down with their object.
void EvtDriverContextCleanup(WDFOBJECT object) {
    // The explicit destructor call pairs with the placement new in DriverEntry; the memory itself
    // belongs to the framework object.
    GetDriverContext(object)->~DRIVER_CONTEXT();
}

void EvtDeviceContextCleanup(WDFOBJECT object) {
    GetDeviceContext(object)->~DEVICE_CONTEXT();
}

}  // namespace

void SetPortState(DEVICE_CONTEXT& ctx, std::uint32_t value) {
    InterlockedExchange(&ctx.portState, static_cast<LONG>(value));
}

void SetPortBits(DEVICE_CONTEXT& ctx, std::uint32_t bits) {
    InterlockedOr(&ctx.portState, static_cast<LONG>(bits));
}

void ClearPortBits(DEVICE_CONTEXT& ctx, std::uint32_t bits) {
    // ANDs with the complement of the bits: clearing kPortReading (0x4) from 0x7 leaves 0x3.
    InterlockedAnd(&ctx.portState, static_cast<LONG>(~bits));
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driverObject, PCUNICODE_STRING registryPath) {
    WDF_DRIVER_CONFIG config;
    WDF_DRIVER_CONFIG_INIT(&config, EvtDriverDeviceAdd);
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, DRIVER_CONTEXT);
    attributes.EvtCleanupCallback = EvtDriverContextCleanup;
    WDFDRIVER driver = nullptr;
    const NTSTATUS status =
        WdfDriverCreate(driverObject, registryPath, &attributes, &config, &driver);
    if (!NT_SUCCESS(status))
        return status;
    // The record is built in place before any of its fields is used. The slot mutex and settings
    // lock are set up right after.
    DRIVER_CONTEXT* context = new (GetDriverContext(driver)) DRIVER_CONTEXT{};
    yoldrv::LoadDriverSettings(context->settings, driver);
    context->serial = LoadSerialSettings(driver);
    ExInitializeFastMutex(&context->slotLock);
    return yoldrv::CreateOwnedSpinLock(driver, &context->settingsLock);
}

NTSTATUS EvtDriverDeviceAdd(WDFDRIVER, PWDFDEVICE_INIT deviceInit) {
    WDF_PNPPOWER_EVENT_CALLBACKS callbacks;
    WDF_PNPPOWER_EVENT_CALLBACKS_INIT(&callbacks);
    callbacks.EvtDeviceD0Entry = EvtDeviceD0Entry;
    callbacks.EvtDeviceD0Exit = EvtDeviceD0Exit;
    callbacks.EvtDevicePrepareHardware = EvtDevicePrepareHardware;
    callbacks.EvtDeviceSelfManagedIoCleanup = EvtDeviceSelfManagedIoCleanup;
    yoldrv::InitFilterDevice(deviceInit, callbacks);

    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, DEVICE_CONTEXT);
    attributes.EvtCleanupCallback = EvtDeviceContextCleanup;
    WDFDEVICE device = nullptr;
    NTSTATUS status = WdfDeviceCreate(&deviceInit, &attributes, &device);
    if (!NT_SUCCESS(status))
        return status;
    DEVICE_CONTEXT* ctx = new (GetDeviceContext(device)) DEVICE_CONTEXT{};
    ctx->device = device;
    ctx->workMode = static_cast<std::uint8_t>(yol::WorkMode::Mouse);
    // Notification events stay signalled until cleared, so their users clear them after each wait;
    // both start unsignalled here.
    KeInitializeEvent(&ctx->replyEvent, NotificationEvent, 0);
    KeInitializeEvent(&ctx->resetStop, NotificationEvent, 0);
    ExInitializeFastMutex(&ctx->writeLock);

    WDF_DEVICE_PNP_CAPABILITIES caps = yoldrv::TouchDeviceCapabilities();
    WdfDeviceSetPnpCapabilities(device, &caps);
    status = yoldrv::CreateOwnedSpinLock(device, &ctx->lock);
    if (!NT_SUCCESS(status))
        return status;
    status = yoldrv::CreateHidQueues(device, EvtIoInternalDeviceControl, &ctx->readQueue);
    if (!NT_SUCCESS(status))
        return status;
    status = CreateReadWorkItem(*ctx);
    if (!NT_SUCCESS(status))
        return status;
    return OpenSerialTarget(*ctx, false);
}

NTSTATUS EvtDevicePrepareHardware(WDFDEVICE device, WDFCMRESLIST, WDFCMRESLIST) {
    DEVICE_CONTEXT& ctx = *GetDeviceContext(device);
    InterlockedExchange(&ctx.readErrorCount, 0);
    ctx.commandTimeouts = 0;
    // Keeps only the low four port-state bits, which drops kPortClosing (0x10) left by an earlier
    // cleanup: 0x15 becomes 0x5.
    SetPortState(ctx, PortState(ctx) & 0xF);
    ctx.settle.state = 0;
    ctx.settle.x = 0;
    ctx.settle.y = 0;
    // The settle window starts over from the current interrupt time.
    ctx.settle.time = KeQueryInterruptTime();
    KeClearEvent(&ctx.replyEvent);
    KeClearEvent(&ctx.resetStop);
    // Only the standard controller gets the idle timer, and only once, because a later prepare
    // hardware finds it already created.
    if (!IsAlternate(ctx) && ctx.idleTimer == nullptr)
        return StartIdleTimer(ctx);
    return STATUS_SUCCESS;
}

NTSTATUS EvtDeviceD0Entry(WDFDEVICE device, WDF_POWER_DEVICE_STATE) {
    DEVICE_CONTEXT& ctx = *GetDeviceContext(device);
    // The port is opened and its read started only when kPortOpen is clear. A failure in either
    // step fails the power-up.
    if ((PortState(ctx) & kPortOpen) == 0) {
        NTSTATUS status = OpenSerialPort(ctx);
        if (!NT_SUCCESS(status))
            return status;
        status = StartSerialRead(ctx);
        if (!NT_SUCCESS(status))
            return status;
    }
    SetPortBits(ctx, kPortReading);
    // Its status is not checked, so a controller that does not answer leaves D0 entry succeeding;
    // IsBroughtUp reports the outcome.
    InitializeDevice(ctx);
    UpdateComSlots(ComSlotOperation::Mark, ctx);
    // closing is cleared only after bring-up and the slot mark, undoing the flag an earlier
    // cleanup set.
    InterlockedExchange(&ctx.closing, 0);
    return STATUS_SUCCESS;
}

NTSTATUS EvtDeviceD0Exit(WDFDEVICE, WDF_POWER_DEVICE_STATE) {
    return STATUS_SUCCESS;
}

void EvtDeviceSelfManagedIoCleanup(WDFDEVICE device) {
    DEVICE_CONTEXT& ctx = *GetDeviceContext(device);
    // The idle timer is stopped, waiting for its callback, and its work item flushed before
    // anything else, so the idle check cannot start a bring-up during teardown.
    if (ctx.idleTimer != nullptr)
        WdfTimerStop(ctx.idleTimer, true);
    if (ctx.idleWorkItem != nullptr)
        WdfWorkItemFlush(ctx.idleWorkItem);
    // closing and kPortClosing are set before the reset thread is stopped and the slot released,
    // so the paths that read them see teardown under way.
    InterlockedExchange(&ctx.closing, 1);
    SetPortBits(ctx, kPortClosing);
    StopResetThread(ctx);
    UpdateComSlots(ComSlotOperation::Release, ctx);
    WaitMilliseconds(5);
    WaitMilliseconds(25);
    // Stopping with WdfIoTargetCancelSentIo cancels requests already sent to the port, including
    // the pending one-byte read.
    if (ctx.portTarget != nullptr)
        WdfIoTargetStop(ctx.portTarget, WdfIoTargetCancelSentIo);
    WaitMilliseconds(5);
    // Flushed after the target stops and before it is deleted, so no queued read work runs against
    // a deleted target.
    if (ctx.readWorkItem != nullptr)
        WdfWorkItemFlush(ctx.readWorkItem);
    DeleteSerialTarget(ctx);
}

void LogDriverError(DEVICE_CONTEXT& ctx, std::uint32_t code, const char16_t* text) {
    // The event log needs the WDM driver object, reached through the device's framework driver.
    yoldrv::WriteErrorLogEntry(WdfDriverWdmGetDriverObject(WdfDeviceGetDriver(ctx.device)), code,
                               text);
}

}  // namespace yolser
