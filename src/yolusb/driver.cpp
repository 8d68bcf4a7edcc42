#include "yolusb/driver.h"

#include <cstring>

#include "drivershared/device_setup.h"
#include "drivershared/dword_key_store.h"
#include "yol/point_frame.h"
#include "yol/work_mode.h"
#include "yolusb/driver_bringup.h"
#include "yolusb/family/family_behaviour.h"
#include "yolusb/hid_requests.h"
#include "yolusb/keystrip/key_strip.h"
#include "yolusb/pipeline/pipeline.h"

namespace yolusb {

using namespace platform::kernel;

namespace {

constexpr std::size_t kLegacyPacketLimit = 10;  // shorter legacy transfers carry a 'T' packet

void EvtDeviceContextCleanup(WDFOBJECT object) {
    FreeEngineAreas(*GetDeviceContext(object));
}

}  // namespace

NTSTATUS DriverEntry(PDRIVER_OBJECT driverObject, PCUNICODE_STRING registryPath) {
    WDF_DRIVER_CONFIG config;
    WDF_DRIVER_CONFIG_INIT(&config, EvtDriverDeviceAdd);
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, DRIVER_CONTEXT);
    WDFDRIVER driver = nullptr;
    const NTSTATUS status =
        WdfDriverCreate(driverObject, registryPath, &attributes, &config, &driver);
    if (!NT_SUCCESS(status))
        return status;
    DRIVER_CONTEXT* driverContext = GetDriverContext(driver);
    yoldrv::LoadDriverSettings(driverContext->settings, driver);
    return yoldrv::CreateOwnedSpinLock(driver, &driverContext->settingsLock);
}

NTSTATUS EvtDriverDeviceAdd(WDFDRIVER, PWDFDEVICE_INIT deviceInit) {
    WDF_PNPPOWER_EVENT_CALLBACKS callbacks;
    WDF_PNPPOWER_EVENT_CALLBACKS_INIT(&callbacks);
    callbacks.EvtDeviceD0Entry = EvtDeviceD0Entry;
    callbacks.EvtDeviceD0Exit = EvtDeviceD0Exit;
    callbacks.EvtDevicePrepareHardware = EvtDevicePrepareHardware;
    callbacks.EvtDeviceReleaseHardware = EvtDeviceReleaseHardware;
    yoldrv::InitFilterDevice(deviceInit, callbacks);

    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, DEVICE_CONTEXT);
    attributes.EvtCleanupCallback = EvtDeviceContextCleanup;
    WDFDEVICE device = nullptr;
    NTSTATUS status = WdfDeviceCreate(&deviceInit, &attributes, &device);
    if (!NT_SUCCESS(status))
        return status;
    DEVICE_CONTEXT* ctx = GetDeviceContext(device);
    std::memset(static_cast<void*>(ctx), 0, sizeof *ctx);
    ctx->frame.workMode = static_cast<std::uint8_t>(yol::WorkMode::Mouse);
    ResetKeyStrip(ctx->frame.keyStrip);
    ctx->frame.device = device;

    WDF_DEVICE_PNP_CAPABILITIES caps = yoldrv::TouchDeviceCapabilities();
    caps.EjectSupported = WdfFalse;
    caps.NoDisplayInUI = WdfFalse;
    caps.Address = 0xFFFFFFFFu;
    caps.UINumber = 0xFFFFFFFFu;
    WdfDeviceSetPnpCapabilities(device, &caps);
    status = yoldrv::CreateOwnedSpinLock(device, &ctx->frame.lock);
    if (!NT_SUCCESS(status))
        return status;
    return yoldrv::CreateHidQueues(device, EvtIoInternalDeviceControl,
                                   &ctx->frame.reports.readQueue);
}

NTSTATUS EvtDevicePrepareHardware(WDFDEVICE device, WDFCMRESLIST, WDFCMRESLIST) {
    DEVICE_CONTEXT* ctx = GetDeviceContext(device);
    NTSTATUS status;
    if (ctx->frame.usbDevice == nullptr) {
        status = WdfUsbTargetDeviceCreate(device, WDF_NO_OBJECT_ATTRIBUTES, &ctx->frame.usbDevice);
        if (!NT_SUCCESS(status))
            return status;
    }
    WDF_USB_DEVICE_SELECT_CONFIG_PARAMS params;
    WDF_USB_DEVICE_SELECT_CONFIG_PARAMS_INIT_SINGLE_INTERFACE(&params);
    status =
        WdfUsbTargetDeviceSelectConfig(ctx->frame.usbDevice, WDF_NO_OBJECT_ATTRIBUTES, &params);
    if (!NT_SUCCESS(status))
        return status;
    ctx->usbInterface = params.Types.SingleInterface.ConfiguredUsbInterface;

    WDF_OBJECT_ATTRIBUTES memoryAttributes;
    WDF_OBJECT_ATTRIBUTES_INIT(&memoryAttributes);
    memoryAttributes.ParentObject = device;
    WDFMEMORY memory = nullptr;
    void* buffer = nullptr;
    status = WdfMemoryCreate(&memoryAttributes, NonPagedPool, kPoolTag,
                             sizeof(USB_DEVICE_DESCRIPTOR), &memory, &buffer);
    if (!NT_SUCCESS(status))
        return status;
    WdfUsbTargetDeviceGetDeviceDescriptor(ctx->frame.usbDevice,
                                          static_cast<PUSB_DEVICE_DESCRIPTOR>(buffer));
    std::memcpy(&ctx->deviceDescriptor, buffer, sizeof ctx->deviceDescriptor);
    ctx->frame.productId = ctx->deviceDescriptor.idProduct;
    WdfObjectDelete(memory);

    ctx->inputPipe = WdfUsbInterfaceGetConfiguredPipe(ctx->usbInterface, 0, nullptr);
    if (ctx->inputPipe == nullptr)
        return STATUS_INVALID_DEVICE_STATE;
    WdfUsbTargetPipeSetNoMaximumPacketSizeCheck(ctx->inputPipe);

    WDF_USB_CONTINUOUS_READER_CONFIG reader;
    WDF_USB_CONTINUOUS_READER_CONFIG_INIT(&reader, EvtUsbReadComplete, ctx,
                                          ReaderTransferLength(*ctx));
    WdfUsbTargetPipeConfigContinuousReader(ctx->inputPipe, &reader);

    InitializeDevice(*ctx, BehaviourOf(ProductIdOf(*ctx)).bringup);
    if (BuildKeyStrip(ctx->frame.keyStrip, ctx->frame.blocks.keyLayout, ctx->frame.blocks.screen))
        DbgPrint("initialize wihteboard data ok!\n");
    return STATUS_SUCCESS;
}

NTSTATUS EvtDeviceD0Entry(WDFDEVICE device, WDF_POWER_DEVICE_STATE) {
    DEVICE_CONTEXT* ctx = GetDeviceContext(device);
    KernelDelayMs(50);
    return NT_SUCCESS(WdfIoTargetStart(WdfUsbTargetPipeGetIoTarget(ctx->inputPipe)))
               ? STATUS_SUCCESS
               : STATUS_UNSUCCESSFUL;
}

NTSTATUS EvtDeviceD0Exit(WDFDEVICE device, WDF_POWER_DEVICE_STATE) {
    DEVICE_CONTEXT* ctx = GetDeviceContext(device);
    WDFIOTARGET target = WdfUsbTargetPipeGetIoTarget(ctx->inputPipe);
    WdfIoTargetStop(target, WdfIoTargetLeaveSentIoPending);
    WdfIoTargetStop(target, WdfIoTargetCancelSentIo);
    ctx->frame.buffers.baselineCaptured = 0;
    return STATUS_SUCCESS;
}

NTSTATUS EvtDeviceReleaseHardware(WDFDEVICE device, WDFCMRESLIST) {
    DEVICE_CONTEXT* ctx = GetDeviceContext(device);
    KernelDelayMs(100);
    // The reader is stopped; a frame still in the pipeline finishes before its buffers go.
    while (InterlockedCompareExchange(&ctx->frame.buffers.busy, 0, 0) != 0)
        KernelDelayMs(1);
    FreeContextBuffers(*ctx);
    FreeKeyStrip(ctx->frame.keyStrip);
    return STATUS_SUCCESS;
}

void EvtUsbReadComplete(WDFUSBPIPE, WDFMEMORY buffer, std::size_t length, WDFCONTEXT context) {
    if (length == 0)
        return;
    auto* ctx = static_cast<DEVICE_CONTEXT*>(context);
    PoSetSystemState(ES_USER_PRESENT);
    WdfSpinLockAcquire(ctx->frame.lock);
    std::size_t available = 0;
    const std::uint8_t* data =
        static_cast<const std::uint8_t*>(WdfMemoryGetBuffer(buffer, &available));
    if (length > available)
        length = available;  // the reader never hands more than its buffer

    const FamilyBehaviour& family = BehaviourOf(ProductIdOf(*ctx));
    std::uint8_t rewritten[64];  // the point frame a legacy packet becomes
    if (family.singlePointPackets && length < kLegacyPacketLimit && data[0] == 'T') {
        if (length < sizeof(yol::LegacyTouchPacket)) {
            WdfSpinLockRelease(ctx->frame.lock);
            return;  // too short to be a packet: nothing to rewrite
        }
        yol::LegacyTouchPacket packet;
        std::memcpy(&packet, data, sizeof packet);
        const yol::LegacyPointFrame frame = yol::RewriteLegacyPacket(packet);
        std::memset(rewritten, 0, sizeof rewritten);
        std::memcpy(rewritten, &frame, sizeof frame);
        data = rewritten;
        length = sizeof rewritten;
    }
    ctx->frame.lastTransferLength = static_cast<std::int32_t>(length);

    if (ctx->frame.workMode == static_cast<std::uint8_t>(yol::WorkMode::Debug)) {
        SendRawFrameReport(ctx->frame, data, length);
    } else if (SettingsOf(*DriverContextOf(*ctx)).EnableTouch != 0 && ctx->frame.family.ready) {
        InterlockedIncrement(&ctx->frame.buffers.busy);
        ProcessTouchFrame(ctx->frame, family.frame, data, length);
        InterlockedDecrement(&ctx->frame.buffers.busy);
    }
    WdfSpinLockRelease(ctx->frame.lock);
}

}  // namespace yolusb
