#include "yolusb/bring_up.h"

#include <cstring>

#include "yol/product_ids.h"
#include "yolusb/driver.h"
#include "yolusb/engines/model84.h"
#include "yolusb/settings_store.h"

namespace yolusb {

using namespace platform::kernel;

namespace {

using yol::kLegacyProductId;

void FreeBlock(std::uint8_t*& p) {
    if (p != nullptr)
        ExFreePoolWithTag(p, kPoolTag);
    p = nullptr;
}

void FreeTable(yol::TouchPoint*& p) {
    if (p != nullptr)
        ExFreePoolWithTag(p, kPoolTag);
    p = nullptr;
}

// The legacy controller speaks no command protocol: its blocks come from the registry.
void SetupLegacy(DEVICE_CONTEXT& ctx) {
    ctx.screenProperty = yol::ScreenProperty{};
    ctx.screenProperty.Width = 1024;
    ctx.screenProperty.Height = 768;
    ctx.screenProperty.MaxPoints = 1;
    WdfDwordKey deviceKey = WdfDwordKey::DeviceParameters(ctx.device);
    WdfDwordKey defaultCalib = WdfDwordKey::ServiceParameters(WdfDeviceGetDriver(ctx.device),
                                                              "DriverParameters\\DefaultCalib");
    ctx.deviceConfig = LoadDeviceConfig(deviceKey, defaultCalib);
    const std::uint8_t status = ctx.deviceConfig.CalibrateStatus;
    ctx.calibX = LoadCalibBlock(status, ValueAxis::X, defaultCalib);
    ctx.calibY = LoadCalibBlock(status, ValueAxis::Y, defaultCalib);
}

}  // namespace

void FreeContextBuffers(DEVICE_CONTEXT& ctx) {
    FreeTable(ctx.previousTable);
    FreeTable(ctx.currentTable);
    FreeBlock(ctx.frameBuffer);
    FreeBlock(ctx.baselineBuffer);
    ctx.frameBufferSize = 0;
    ctx.engineState.head.frame = nullptr;
    ctx.engineState.head.baseline = nullptr;
    ctx.engineState.head.bufferBytes = 0;
}

NTSTATUS AllocateContextBuffers(DEVICE_CONTEXT& ctx) {
    FreeContextBuffers(ctx);
    const std::size_t table = sizeof(yol::TouchPoint) * yol::kMaxTouchPoints;
    ctx.previousTable =
        static_cast<yol::TouchPoint*>(ExAllocatePoolWithTag(NonPagedPool, table, kPoolTag));
    ctx.currentTable =
        static_cast<yol::TouchPoint*>(ExAllocatePoolWithTag(NonPagedPool, table, kPoolTag));
    ctx.frameBuffer =
        static_cast<std::uint8_t*>(ExAllocatePoolWithTag(NonPagedPool, kFrameBufferSize, kPoolTag));
    ctx.baselineBuffer =
        static_cast<std::uint8_t*>(ExAllocatePoolWithTag(NonPagedPool, kFrameBufferSize, kPoolTag));
    if (!ctx.previousTable || !ctx.currentTable || !ctx.frameBuffer || !ctx.baselineBuffer) {
        FreeContextBuffers(ctx);
        return STATUS_UNSUCCESSFUL;
    }
    std::memset(ctx.previousTable, 0, table);
    std::memset(ctx.currentTable, 0, table);
    std::memset(ctx.frameBuffer, 0, kFrameBufferSize);
    std::memset(ctx.baselineBuffer, 0, kFrameBufferSize);
    ctx.frameBufferSize = kFrameBufferSize;
    ctx.busy = 0;
    ctx.baselineCaptured = 0;
    return STATUS_SUCCESS;
}

void RebuildMappings(DEVICE_CONTEXT& ctx) {
    MappingInput input{
        ctx.deviceConfig,          ctx.calibX,      ctx.calibY, ctx.screenProperty.Width,
        ctx.screenProperty.Height, ProductIdOf(ctx)};
    BuildScreenMappings(input, ctx.mappings);
}

NTSTATUS InitializeDevice(DEVICE_CONTEXT& ctx) {
    const NTSTATUS status = AllocateContextBuffers(ctx);
    if (!NT_SUCCESS(status))
        return status;
    bool broughtUp = false;
    switch (ProductIdOf(ctx)) {
        case kLegacyProductId:
            SetupLegacy(ctx);
            broughtUp = true;
            break;
        case 0x80:
        case 0x84:
        case 0x85:
        case 0x86:
        case 0x87:
            // The controller families are brought up by reading their blocks over the command
            // channel; until that runs they stay not ready.
            break;
        default:
            broughtUp = true;  // a product without a bring-up counts as ready
            break;
    }
    if (broughtUp)
        ctx.ready = 1;
    if (const DRIVER_CONTEXT* driver = DriverContextOf(ctx))
        ctx.engineState.head.smoothWindow = engines::SmoothingWindow(driver->settings);
    RebuildMappings(ctx);
    ctx.engineState.head.widthMm = static_cast<std::int32_t>(ctx.screenProperty.Width);
    ctx.engineState.head.heightMm = static_cast<std::int32_t>(ctx.screenProperty.Height);
    return STATUS_SUCCESS;
}

}  // namespace yolusb
