#include "yolusb/hid_requests.h"

#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#include "drivershared/dword_key_store.h"
#include "drivershared/emulated_reply.h"
#include "drivershared/hid_requests.h"
#include "yol/command_packet.h"
#include "yol/driver_feature_report.h"
#include "yol/key_layout.h"
#include "yol/reports.h"
#include "yol/work_mode.h"
#include "yolusb/channel/command_channel.h"
#include "yolusb/channel/usb_target_port.h"
#include "yolusb/driver.h"
#include "yolusb/driver_bringup.h"
#include "yolusb/engines/model84.h"
#include "yolusb/family/family_behaviour.h"
#include "yolusb/report_descriptor.h"

namespace yolusb {

using namespace platform::kernel;

namespace {

constexpr std::size_t kBlockSize = yoldrv::kFeatureBlockSize;
constexpr std::size_t kKeyLayoutSize = sizeof(yol::KeyLayout);
constexpr std::size_t kPayloadOffset = offsetof(yol::CommandPacket, Payload);
constexpr std::size_t kDriverDataOffset = offsetof(yol::DriverFeatureReport, Data);

using namespace yoldrv::codes;

// Feature requests reach the controller through vendor control transfers on the default pipe.
NTSTATUS SendVendorCommand(DEVICE_CONTEXT& ctx, const std::uint8_t* packet, std::size_t length) {
    if (ctx.frame.usbDevice == nullptr || packet == nullptr || length == 0 || length > 0xFFFF)
        return STATUS_INVALID_PARAMETER;
    channel::UsbTargetPort port(ctx.frame.usbDevice);
    return channel::SendVendorCommand(port, {packet, length}, length);
}

NTSTATUS ReceiveVendorReply(DEVICE_CONTEXT& ctx,
                            std::span<std::uint8_t, yol::kCommandPacketSize> buffer) {
    if (ctx.frame.usbDevice == nullptr)
        return STATUS_INVALID_PARAMETER;
    channel::UsbTargetPort port(ctx.frame.usbDevice);
    return channel::ReceiveVendorReply(port, buffer);
}

// The driver answers for an emulated controller: it keeps the blocks and reads them back.
bool IsEmulated(const DEVICE_CONTEXT& ctx) {
    return BehaviourOf(ProductIdOf(ctx)).bringup.emulatedController;
}

DEVICE_CONTEXT& ContextOf(WDFQUEUE queue) {
    return *GetDeviceContext(WdfIoQueueGetDevice(queue));
}

NTSTATUS GetReportDescriptor(DEVICE_CONTEXT& ctx, WDFREQUEST request) {
    return yoldrv::ReplyWithReportDescriptor(
        {ctx.frame.lock, ctx.frame.blocks.screen, ctx.frame.osMajor, ctx.frame.osMinor}, request,
        BuildReportDescriptor);
}

yoldrv::HidAttributes AttributesOf(const DEVICE_CONTEXT& ctx) {
    return {ctx.deviceDescriptor.idVendor, ctx.deviceDescriptor.idProduct,
            ctx.deviceDescriptor.bcdDevice};
}

// --- SET 0x55 -------------------------------------------------------------------------------

// A frame reads the work mode several times while it makes its reports (under the device's lock):
// a change lands between frames, mode and argument together.
void SetWorkMode(DEVICE_CONTEXT& ctx, std::uint8_t mode, std::uint8_t argument) {
    WdfSpinLockAcquire(ctx.frame.lock);
    ctx.frame.workMode = mode;
    ctx.workModeArgument = argument;
    WdfSpinLockRelease(ctx.frame.lock);
}

NTSTATUS HandleDriverFeature(DEVICE_CONTEXT& ctx, std::uint8_t* report, std::size_t length) {
    if (length < 2)
        return STATUS_BUFFER_TOO_SMALL;
    const std::uint8_t code = report[1];
    const std::uint8_t* data = report + kDriverDataOffset;
    const bool carriesBlock = code == yol::kDriverCmdSetConfig || code == yol::kDriverCmdCalibY ||
                              code == yol::kDriverCmdCalibX || code == yol::kDriverCmdDeviceConfig;
    // A block that would run past the report is refused whole: nothing changes.
    if (carriesBlock && length < kDriverDataOffset + kBlockSize)
        return STATUS_BUFFER_TOO_SMALL;
    switch (code) {
        case yol::kDriverCmdWorkMode:
            if (length < 4)
                return STATUS_BUFFER_TOO_SMALL;
            SetWorkMode(ctx, data[0], data[1]);
            return STATUS_SUCCESS;
        case yol::kDriverCmdReset:
        case yol::kDriverCmdOrientation:
            return STATUS_SUCCESS;
        case yol::kDriverCmdSetConfig: {
            // Frames of every device read the settings: they change whole, never byte by byte.
            yol::DriverConfig settings;
            std::memcpy(static_cast<void*>(&settings), data, kBlockSize);
            PublishSettings(*DriverContextOf(ctx), settings);
            yoldrv::SaveDriverSettings(settings, WdfDeviceGetDriver(ctx.frame.device));
            WdfSpinLockAcquire(ctx.frame.lock);
            ctx.frame.engineState.head.smoothWindow = engines::SmoothingWindow(settings);
            WdfSpinLockRelease(ctx.frame.lock);
            return STATUS_SUCCESS;
        }
        case yol::kDriverCmdCalibY:
            std::memcpy(static_cast<void*>(&ctx.frame.blocks.calibY), data, kBlockSize);
            RebuildMappings(ctx);
            return STATUS_SUCCESS;
        case yol::kDriverCmdCalibX:
            std::memcpy(static_cast<void*>(&ctx.frame.blocks.calibX), data, kBlockSize);
            RebuildMappings(ctx);
            return STATUS_SUCCESS;
        case yol::kDriverCmdDeviceConfig:
            std::memcpy(static_cast<void*>(&ctx.frame.blocks.deviceConfig), data, kBlockSize);
            RebuildMappings(ctx);
            return STATUS_SUCCESS;
        default:
            // Anything else is meant for the controller; its answer is not waited for.
            SendVendorCommand(ctx, report, length);
            return STATUS_SUCCESS;
    }
}

// --- SET 0xAA -------------------------------------------------------------------------------

void SaveEmulatedBlock(DEVICE_CONTEXT& ctx, std::uint8_t code, std::uint8_t selector) {
    yoldrv::WdfDwordKey deviceKey = yoldrv::WdfDwordKey::DeviceParameters(ctx.frame.device);
    yoldrv::WdfDwordKey defaultCalib = yoldrv::WdfDwordKey::ServiceParameters(
        WdfDeviceGetDriver(ctx.frame.device), "DriverParameters\\DefaultCalib");
    const std::uint8_t status = ctx.frame.blocks.deviceConfig.CalibrateStatus;
    if (code == kCodeSetCalibY)
        yoldrv::SaveCalibBlock(ctx.frame.blocks.calibY, status, yoldrv::ValueAxis::Y, deviceKey,
                               defaultCalib);
    if (code == kCodeSetCalibX)
        yoldrv::SaveCalibBlock(ctx.frame.blocks.calibX, status, yoldrv::ValueAxis::X, deviceKey,
                               defaultCalib);
    if (code == kCodeSetConfig && selector <= 1)
        yoldrv::SaveDeviceConfig(ctx.frame.blocks.deviceConfig, deviceKey, defaultCalib);
}

NTSTATUS HandleCommandFeature(DEVICE_CONTEXT& ctx, std::uint8_t* packet, std::size_t length) {
    yoldrv::CommandFeature command{};
    const NTSTATUS parsed = yoldrv::ParseCommandFeature(packet, length, command);
    if (!NT_SUCCESS(parsed))
        return parsed;
    const std::uint8_t code = command.code;
    const std::uint8_t selector = command.selector;
    const std::size_t sendLength = command.sendLength;
    auto keep = [&](void* copy, std::size_t size) {
        return yoldrv::CopyFeatureBlock(copy, size, command.payload, command.room);
    };
    // Blocks a frame reads are taken aside and published under the device's lock.
    auto publish = [&](auto& block, std::size_t size) {
        auto copy = block;
        if (!keep(&copy, size))
            return false;
        WdfSpinLockAcquire(ctx.frame.lock);
        block = copy;
        WdfSpinLockRelease(ctx.frame.lock);
        return true;
    };
    bool rebuild = false;
    bool kept = true;
    switch (code) {
        case kCodeBlockWrite:
            kept = publish(ctx.frame.blocks.keyLayout, kKeyLayoutSize);
            break;
        case kCodeSetCalibY:
            kept = rebuild = keep(&ctx.frame.blocks.calibY, kBlockSize);
            break;
        case kCodeSetCalibX:
            kept = rebuild = keep(&ctx.frame.blocks.calibX, kBlockSize);
            break;
        case kCodeSetConfig:
            if (selector == 0) {
                kept = publish(ctx.frame.blocks.screen, kBlockSize);
                if (kept && IsEmulated(ctx)) {
                    ctx.frame.blocks.deviceConfig.DefaultTouchArea.MaxX =
                        static_cast<std::uint16_t>(ctx.frame.blocks.screen.Width);
                    ctx.frame.blocks.deviceConfig.DefaultTouchArea.MaxY =
                        static_cast<std::uint16_t>(ctx.frame.blocks.screen.Height);
                }
            } else if (selector == 1) {
                kept = keep(&ctx.frame.blocks.deviceConfig, kBlockSize);
            }
            rebuild = kept;
            break;
        default:
            break;
    }
    if (!kept)
        return STATUS_BUFFER_TOO_SMALL;
    if (rebuild)
        RebuildMappings(ctx);
    if (!IsEmulated(ctx))
        return SendVendorCommand(ctx, packet, sendLength);
    // What an emulated controller would keep goes to the registry instead.
    SaveEmulatedBlock(ctx, code, selector);
    return STATUS_SUCCESS;
}

// --- GET 0xAA -------------------------------------------------------------------------------

NTSTATUS HandleGetCommandFeature(DEVICE_CONTEXT& ctx, std::uint8_t* buffer, std::size_t length) {
    if (length < kPayloadOffset)
        return STATUS_BUFFER_TOO_SMALL;
    const std::uint8_t code = buffer[2];
    const std::uint8_t selector = buffer[4];
    auto reply = [&](const void* data, std::size_t size) {
        if (length < size + kPayloadOffset + 1)
            return STATUS_BUFFER_TOO_SMALL;
        BuildEmulatedReply(buffer, data, size, code);
        return STATUS_SUCCESS;
    };
    if (code == kCodeGetConfig) {
        if (selector == 0)
            return reply(&ctx.frame.blocks.screen, kBlockSize);
        if (selector == 1)
            return reply(&ctx.frame.blocks.deviceConfig, kBlockSize);
        return STATUS_SUCCESS;
    }
    if (code == kCodeReadPoints)
        return STATUS_SUCCESS;
    if (!IsEmulated(ctx)) {
        std::uint8_t answer[yol::kCommandPacketSize] = {};
        const NTSTATUS status = ReceiveVendorReply(ctx, answer);
        std::memcpy(buffer, answer, length < sizeof answer ? length : sizeof answer);
        return status;
    }
    if (code == kCodeGetCalibY)
        return reply(&ctx.frame.blocks.calibY, kBlockSize);
    if (code == kCodeGetCalibX)
        return reply(&ctx.frame.blocks.calibX, kBlockSize);
    return reply(nullptr, 0);
}

// --- GET 0x03 and 0x55 ----------------------------------------------------------------------

NTSTATUS GetContactCountFeature(DEVICE_CONTEXT& ctx, std::uint8_t* buffer, std::size_t length) {
    if (length >= 2) {
        const std::uint8_t fixed = BehaviourOf(ProductIdOf(ctx)).reportedContacts;
        buffer[1] = fixed != 0 ? fixed : ctx.frame.blocks.screen.MaxPoints;
        // Windows asking for the contact count is what switches the device to touch.
        WdfSpinLockAcquire(ctx.frame.lock);
        ctx.frame.workMode = static_cast<std::uint8_t>(yol::WorkMode::Touch);
        WdfSpinLockRelease(ctx.frame.lock);
    }
    return STATUS_SUCCESS;
}

NTSTATUS GetDriverFeature(DEVICE_CONTEXT& ctx, std::uint8_t* buffer, std::size_t length) {
    if (length < 2)
        return STATUS_BUFFER_TOO_SMALL;
    if (buffer[1] == yol::kDriverCmdWorkMode) {
        if (length < 4)
            return STATUS_BUFFER_TOO_SMALL;
        WdfSpinLockAcquire(ctx.frame.lock);
        buffer[2] = ctx.frame.workMode;
        buffer[3] = ctx.workModeArgument;
        WdfSpinLockRelease(ctx.frame.lock);
    } else if (buffer[1] == yol::kDriverCmdGetConfig) {
        if (length < kBlockSize)
            return STATUS_BUFFER_TOO_SMALL;
        const yol::DriverConfig settings = SettingsOf(*DriverContextOf(ctx));
        std::memcpy(buffer, static_cast<const void*>(&settings), kBlockSize);
    }
    return STATUS_SUCCESS;
}

WDFQUEUE ReadQueueOf(const DEVICE_CONTEXT& ctx) {
    return ctx.frame.reports.readQueue;
}

constexpr yoldrv::HidRequestHandlers<DEVICE_CONTEXT> kHandlers{
    .reportDescriptor = GetReportDescriptor,
    .attributes = AttributesOf,
    .readQueue = ReadQueueOf,
    .readQueued = nullptr,
    .setCommandFeature = HandleCommandFeature,
    .setDriverFeature = HandleDriverFeature,
    .getContactCountFeature = GetContactCountFeature,
    .getCommandFeature = HandleGetCommandFeature,
    .getDriverFeature = GetDriverFeature,
};

}  // namespace

void EvtIoInternalDeviceControl(WDFQUEUE queue, WDFREQUEST request, std::size_t,
                                std::size_t inputBufferLength, std::uint32_t ioControlCode) {
    yoldrv::DispatchHidRequest(ContextOf(queue), kHandlers, HidDescriptor(), request,
                               inputBufferLength, ioControlCode);
}

}  // namespace yolusb
