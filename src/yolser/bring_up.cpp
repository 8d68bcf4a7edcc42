/*
 * Brings a serial controller up and records the outcome in ctx.broughtUp, which IsBroughtUp reads.
 * For the alternate controller, the identity and screen size are fixed, and its calibration and
 * settings are loaded before the start frames go out. For any other controller, configuration mode
 * is set and the identity is asked. ReadControllerInfo then reads four blocks, sets the work and
 * coordinate modes and rebuilds the mappings. Shared blocks are written under ctx.lock.
 * InitializeDevice returns success even when bring-up fails, leaving broughtUp at 0.
 */
#include "yolser/bring_up.h"

#include <cstring>

#include "drivershared/screen_mappings.h"
#include "yol/alt_frame.h"
#include "yolser/calib_store.h"
#include "yolser/commands.h"
#include "yolser/driver.h"

namespace yolser {

using namespace platform::kernel;

namespace {

constexpr std::size_t kBlockSize = 58;
constexpr std::size_t kPayloadOffset = 5;
constexpr std::uint32_t kAlternateWidthMm = 1024;
constexpr std::uint32_t kAlternateHeightMm = 768;

// A block read from the controller: its payload replaces the device's copy whole.
template <class Block>
bool ReadBlock(DEVICE_CONTEXT& ctx, NTSTATUS (*query)(DEVICE_CONTEXT&, std::uint8_t*), Block& block,
               std::uint32_t code, const char16_t* text, const char* what) {
    std::uint8_t reply[kReplySize] = {};
    if (!NT_SUCCESS(query(ctx, reply))) {
        LogDriverError(ctx, code, text);
        DbgPrint("ReadControllerInfo...%s failed\n", what);
        return false;
    }
    Block copy;
    // The payload goes into a local block outside the lock, so the lock covers only the assignment
    // and readers never see a half-written block.
    std::memcpy(static_cast<void*>(&copy), reply + kPayloadOffset, kBlockSize);
    WdfSpinLockAcquire(ctx.lock);
    block = copy;
    WdfSpinLockRelease(ctx.lock);
    return true;
}

NTSTATUS QueryScreenProperty(DEVICE_CONTEXT& ctx, std::uint8_t* reply) {
    return QueryConfigBlock(ctx, 0, reply);
}

NTSTATUS QueryDeviceConfig(DEVICE_CONTEXT& ctx, std::uint8_t* reply) {
    return QueryConfigBlock(ctx, 1, reply);
}

// The end of a bring-up that did not go through, after the lines that say which step failed.
void SayNotReady(const DEVICE_CONTEXT& ctx) {
    DbgPrint("InitializeDevice...product 0x%04X not ready\n", ctx.productId);
}

void UseFallbackIdentity(DEVICE_CONTEXT& ctx) {
    ctx.vendorId = kVendorId;
    ctx.productId = kSerialProductId;
    ctx.firmwareVersion = kFallbackFirmwareVersion;
}

}  // namespace

void RebuildMappings(DEVICE_CONTEXT& ctx) {
    WdfSpinLockAcquire(ctx.lock);
    // Inputs are copied under the lock, and the mapping work runs after it is released; built
    // starts from the current mappings.
    ScreenMappings built = ctx.mappings;
    yol::DeviceConfig config = ctx.deviceConfig;
    const yol::CalibAxisBlock calibX = ctx.calibX;
    const yol::CalibAxisBlock calibY = ctx.calibY;
    const std::uint32_t width = ctx.screenProperty.Width;
    const std::uint32_t height = ctx.screenProperty.Height;
    WdfSpinLockRelease(ctx.lock);
    yoldrv::MappingInput input{config, calibX, calibY, width, height, kSerialProductId};
    yoldrv::PublishScreenMappings(ctx.lock, ctx.mappings, ctx.deviceConfig, input, built);
}

bool StartAlternateController(DEVICE_CONTEXT& ctx) {
    // The && skips the second start frame once the first fails, but the version request is sent in
    // every case.
    const bool started = NT_SUCCESS(SendRawFrame(ctx, yol::kAltStartFrame1.data())) &&
                         NT_SUCCESS(SendRawFrame(ctx, yol::kAltStartFrame2.data()));
    const bool asked = NT_SUCCESS(SendRawFrame(ctx, yol::kAltVersionRequest.data()));
    if (!started || !asked)
        DbgPrint("StartAlternateController...sending the start frames failed\n");
    return started && asked;
}

bool ReadControllerInfo(DEVICE_CONTEXT& ctx) {
    if (!ReadBlock(ctx, QueryScreenProperty, ctx.screenProperty, kErrorCommandFailed,
                   u"读取屏幕参数失败.", "screen property") ||
        !ReadBlock(ctx, QueryDeviceConfig, ctx.deviceConfig, kErrorCommandFailed,
                   u"读取设备配置参数失败.", "device configuration") ||
        !ReadBlock(ctx, QueryCalibBlockX, ctx.calibX, kErrorCommandFailed, u"读取X校准参数失败.",
                   "X calibration") ||
        !ReadBlock(ctx, QueryCalibBlockY, ctx.calibY, kErrorCalibYFailed, u"读取Y校准参数失败.",
                   "Y calibration"))
        return false;
    SetControllerWorkMode(ctx);
    // Coordinate mode 0 is set only after all blocks are read; InitializeDevice set configuration
    // mode 1 before this.
    if (!NT_SUCCESS(SetControllerMode(ctx, 0))) {
        DbgPrint("ReadControllerInfo...coordinate mode failed\n");
        return false;
    }
    RebuildMappings(ctx);
    return true;
}

bool IsBroughtUp(const DEVICE_CONTEXT& ctx) {
    // A compare-exchange of 0 with 0 never changes the flag and returns its current value, giving
    // an interlocked read.
    return wdf::InterlockedCompareExchange(const_cast<volatile wdf::LONG*>(&ctx.broughtUp), 0, 0) !=
           0;
}

NTSTATUS InitializeDevice(DEVICE_CONTEXT& ctx) {
    // Clearing the flag first makes the device count as not brought up for the whole attempt.
    InterlockedExchange(&ctx.broughtUp, 0);
    if (IsAlternate(ctx)) {
        ctx.productId = kSerialProductId;
        ctx.vendorId = kVendorId;
        WdfSpinLockAcquire(ctx.lock);
        ctx.screenProperty.Width = kAlternateWidthMm;
        ctx.screenProperty.Height = kAlternateHeightMm;
        WdfSpinLockRelease(ctx.lock);
        // The alternate controller's blocks come from LoadCalibBlock and LoadDeviceConfig instead
        // of queries, and the mappings are rebuilt before any start frame is sent.
        LoadCalibBlock(ctx, 0);
        LoadCalibBlock(ctx, 1);
        LoadDeviceConfig(ctx);
        RebuildMappings(ctx);
        if (StartAlternateController(ctx))
            InterlockedExchange(&ctx.broughtUp, 1);
        else
            SayNotReady(ctx);
        return STATUS_SUCCESS;
    }
    // When configuration mode cannot be set, no block is read and broughtUp stays 0.
    if (!NT_SUCCESS(SetControllerMode(ctx, 1))) {
        DbgPrint("SetControllerMode...configuration mode failed: the fallback identity is used\n");
        UseFallbackIdentity(ctx);
        SayNotReady(ctx);
        return STATUS_SUCCESS;
    }
    std::uint8_t reply[kReplySize] = {};
    if (NT_SUCCESS(QueryDeviceIdentity(ctx, reply))) {
        ctx.vendorId = kVendorId;
        // The firmware version is the first two payload bytes, low byte first: 0x12 then 0x34
        // gives 0x3412.
        ctx.firmwareVersion =
            static_cast<std::uint16_t>(reply[kPayloadOffset] | reply[kPayloadOffset + 1] << 8);
    } else {
        UseFallbackIdentity(ctx);
    }
    // The product id is the serial one whichever identity path was taken.
    ctx.productId = kSerialProductId;
    if (ReadControllerInfo(ctx))
        InterlockedExchange(&ctx.broughtUp, 1);
    else
        SayNotReady(ctx);
    return STATUS_SUCCESS;
}

}  // namespace yolser
