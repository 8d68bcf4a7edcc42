#include "yolusb/hid_requests.h"

#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#include "drivershared/dword_key_store.h"
#include "drivershared/emulated_reply.h"
#include "drivershared/hid_strings.h"
#include "yol/command_packet.h"
#include "yol/driver_feature_report.h"
#include "yol/key_layout.h"
#include "yol/product_ids.h"
#include "yol/reports.h"
#include "yol/work_mode.h"
#include "yolusb/bring_up.h"
#include "yolusb/controller_channel.h"
#include "yolusb/driver.h"
#include "yolusb/engines/model84.h"
#include "yolusb/report_descriptor.h"

namespace yolusb {

using namespace platform::kernel;

namespace {

using yol::kLegacyProductId;
constexpr std::size_t kBlockSize = 58;
constexpr std::size_t kKeyLayoutSize = sizeof(yol::KeyLayout);
constexpr std::size_t kPayloadOffset = offsetof(yol::CommandPacket, Payload);
constexpr std::size_t kDriverDataOffset = offsetof(yol::DriverFeatureReport, Data);

// Controller commands whose blocks the driver keeps a copy of.
enum ControllerCode : std::uint8_t {
    kCodeSetKeyLayout = 0x15,
    kCodeGetCalibY = 0x2B,
    kCodeSetCalibY = 0x2C,
    kCodeGetCalibX = 0x2D,
    kCodeSetCalibX = 0x2E,
    kCodeGetConfig = 0x30,
    kCodeSetConfig = 0x31,
    kCodeReadPoints = 0x10,
};

DEVICE_CONTEXT& ContextOf(WDFQUEUE queue) {
    return *GetDeviceContext(WdfIoQueueGetDevice(queue));
}

// Copies a descriptor into the request's output memory and reports its length.
NTSTATUS ReplyWith(WDFREQUEST request, std::span<const std::uint8_t> bytes) {
    WDFMEMORY memory = nullptr;
    NTSTATUS status = WdfRequestRetrieveOutputMemory(request, &memory);
    if (!NT_SUCCESS(status))
        return status;
    status = WdfMemoryCopyFromBuffer(memory, 0, bytes.data(), bytes.size());
    if (NT_SUCCESS(status))
        WdfRequestSetInformation(request, bytes.size());
    return status;
}

NTSTATUS GetHidDescriptor(WDFREQUEST request) {
    return ReplyWith(request, HidDescriptor());
}

NTSTATUS GetReportDescriptor(DEVICE_CONTEXT& ctx, WDFREQUEST request) {
    ULONG major = 0, minor = 0;
    PsGetVersion(&major, &minor, nullptr, nullptr);
    ctx.osMajor = major;
    ctx.osMinor = minor;
    const ReportDescriptorBytes bytes =
        BuildReportDescriptor(major, minor, ctx.screenProperty.Width, ctx.screenProperty.Height);
    return ReplyWith(request, bytes);
}

NTSTATUS GetDeviceAttributes(DEVICE_CONTEXT& ctx, WDFREQUEST request) {
    void* buffer = nullptr;
    constexpr std::size_t kAttributesSize = 32;
    NTSTATUS status = WdfRequestRetrieveOutputBuffer(request, kAttributesSize, &buffer, nullptr);
    if (!NT_SUCCESS(status))
        return status;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::memset(out, 0, kAttributesSize);
    const std::uint32_t size = kAttributesSize;
    std::memcpy(out, &size, 4);
    std::memcpy(out + 4, &ctx.deviceDescriptor.idVendor, 2);
    std::memcpy(out + 6, &ctx.deviceDescriptor.idProduct, 2);
    std::memcpy(out + 8, &ctx.deviceDescriptor.bcdDevice, 2);
    WdfRequestSetInformation(request, kAttributesSize);
    return STATUS_SUCCESS;
}

// The transfer packet of a feature request; null when the request carries none usable.
HID_XFER_PACKET* TransferPacketOf(WDFREQUEST request) {
    auto* packet = static_cast<HID_XFER_PACKET*>(WdfRequestWdmGetIrp(request)->UserBuffer);
    if (packet == nullptr || packet->reportBuffer == nullptr || packet->reportBufferLen == 0)
        return nullptr;
    return packet;
}

// --- SET 0x55 -------------------------------------------------------------------------------

// A frame reads the work mode several times while it makes its reports (under the device's lock):
// a change lands between frames, mode and argument together.
void SetWorkMode(DEVICE_CONTEXT& ctx, std::uint8_t mode, std::uint8_t argument) {
    WdfSpinLockAcquire(ctx.lock);
    ctx.workMode = mode;
    ctx.workModeArgument = argument;
    WdfSpinLockRelease(ctx.lock);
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
            SaveDriverSettings(settings, WdfDeviceGetDriver(ctx.device));
            WdfSpinLockAcquire(ctx.lock);
            ctx.engineState.head.smoothWindow = engines::SmoothingWindow(settings);
            WdfSpinLockRelease(ctx.lock);
            return STATUS_SUCCESS;
        }
        case yol::kDriverCmdCalibY:
            std::memcpy(static_cast<void*>(&ctx.calibY), data, kBlockSize);
            RebuildMappings(ctx);
            return STATUS_SUCCESS;
        case yol::kDriverCmdCalibX:
            std::memcpy(static_cast<void*>(&ctx.calibX), data, kBlockSize);
            RebuildMappings(ctx);
            return STATUS_SUCCESS;
        case yol::kDriverCmdDeviceConfig:
            std::memcpy(static_cast<void*>(&ctx.deviceConfig), data, kBlockSize);
            RebuildMappings(ctx);
            return STATUS_SUCCESS;
        default:
            // Anything else is meant for the controller; its answer is not waited for.
            SendVendorCommand(ctx, report, length);
            return STATUS_SUCCESS;
    }
}

// --- SET 0xAA -------------------------------------------------------------------------------

void SaveLegacyBlock(DEVICE_CONTEXT& ctx, std::uint8_t code, std::uint8_t selector) {
    WdfDwordKey deviceKey = WdfDwordKey::DeviceParameters(ctx.device);
    WdfDwordKey defaultCalib = WdfDwordKey::ServiceParameters(WdfDeviceGetDriver(ctx.device),
                                                              "DriverParameters\\DefaultCalib");
    const std::uint8_t status = ctx.deviceConfig.CalibrateStatus;
    if (code == kCodeSetCalibY)
        SaveCalibBlock(ctx.calibY, status, ValueAxis::Y, deviceKey, defaultCalib);
    if (code == kCodeSetCalibX)
        SaveCalibBlock(ctx.calibX, status, ValueAxis::X, deviceKey, defaultCalib);
    if (code == kCodeSetConfig && selector <= 1)
        SaveDeviceConfig(ctx.deviceConfig, deviceKey, defaultCalib);
}

NTSTATUS HandleCommandFeature(DEVICE_CONTEXT& ctx, std::uint8_t* packet, std::size_t length) {
    if (length < kPayloadOffset)
        return STATUS_BUFFER_TOO_SMALL;
    const std::uint8_t code = packet[2];
    const std::uint8_t selector = packet[4];
    const std::size_t sendLength = std::size_t{packet[3]} + kPayloadOffset;
    // The length byte may not point past the report.
    if (sendLength > length || sendLength > yol::kCommandPacketSize)
        return STATUS_INVALID_PARAMETER;
    const std::uint8_t* payload = packet + kPayloadOffset;
    const std::size_t room = length - kPayloadOffset;
    auto keep = [&](void* copy, std::size_t size) {
        if (room < size)
            return false;
        std::memcpy(static_cast<void*>(copy), payload, size);
        return true;
    };
    // Blocks a frame reads are taken aside and published under the device's lock.
    auto publish = [&](auto& block, std::size_t size) {
        auto copy = block;
        if (!keep(&copy, size))
            return false;
        WdfSpinLockAcquire(ctx.lock);
        block = copy;
        WdfSpinLockRelease(ctx.lock);
        return true;
    };
    bool rebuild = false;
    bool kept = true;
    switch (code) {
        case kCodeSetKeyLayout:
            kept = publish(ctx.keyLayout, kKeyLayoutSize);
            break;
        case kCodeSetCalibY:
            kept = rebuild = keep(&ctx.calibY, kBlockSize);
            break;
        case kCodeSetCalibX:
            kept = rebuild = keep(&ctx.calibX, kBlockSize);
            break;
        case kCodeSetConfig:
            if (selector == 0) {
                kept = publish(ctx.screenProperty, kBlockSize);
                if (kept && ProductIdOf(ctx) == kLegacyProductId) {
                    ctx.deviceConfig.DefaultTouchArea.MaxX =
                        static_cast<std::uint16_t>(ctx.screenProperty.Width);
                    ctx.deviceConfig.DefaultTouchArea.MaxY =
                        static_cast<std::uint16_t>(ctx.screenProperty.Height);
                }
            } else if (selector == 1) {
                kept = keep(&ctx.deviceConfig, kBlockSize);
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
    if (ProductIdOf(ctx) != kLegacyProductId)
        return SendVendorCommand(ctx, packet, sendLength);
    // The legacy controller is emulated: what it would keep goes to the registry instead.
    SaveLegacyBlock(ctx, code, selector);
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
            return reply(&ctx.screenProperty, kBlockSize);
        if (selector == 1)
            return reply(&ctx.deviceConfig, kBlockSize);
        return STATUS_SUCCESS;
    }
    if (code == kCodeReadPoints)
        return STATUS_SUCCESS;
    if (ProductIdOf(ctx) != kLegacyProductId) {
        std::uint8_t answer[kControllerPacketSize] = {};
        const NTSTATUS status = ReceiveVendorReply(ctx, answer);
        std::memcpy(buffer, answer, length < sizeof answer ? length : sizeof answer);
        return status;
    }
    if (code == kCodeGetCalibY)
        return reply(&ctx.calibY, kBlockSize);
    if (code == kCodeGetCalibX)
        return reply(&ctx.calibX, kBlockSize);
    return reply(nullptr, 0);
}

// --- Feature dispatch -----------------------------------------------------------------------

NTSTATUS SetFeatureReport(DEVICE_CONTEXT& ctx, WDFREQUEST request, std::size_t inputLength) {
    if (inputLength < sizeof(HID_XFER_PACKET))
        return STATUS_BUFFER_TOO_SMALL;
    HID_XFER_PACKET* packet = TransferPacketOf(request);
    if (packet == nullptr)
        return STATUS_INVALID_DEVICE_REQUEST;
    switch (packet->reportId) {
        case yol::kCommandFeatureId:
            return HandleCommandFeature(ctx, packet->reportBuffer, packet->reportBufferLen);
        case yol::kDriverFeatureId:
            return HandleDriverFeature(ctx, packet->reportBuffer, packet->reportBufferLen);
        default:
            return STATUS_SUCCESS;
    }
}

NTSTATUS GetFeatureReport(DEVICE_CONTEXT& ctx, WDFREQUEST request) {
    HID_XFER_PACKET* packet = TransferPacketOf(request);
    if (packet == nullptr)
        return STATUS_INVALID_DEVICE_REQUEST;
    std::uint8_t* buffer = packet->reportBuffer;
    const std::size_t length = packet->reportBufferLen;
    switch (packet->reportId) {
        case yol::kContactCountMaxFeatureId:
            if (length >= 2) {
                buffer[1] = ProductIdOf(ctx) == kLegacyProductId ? 1 : ctx.screenProperty.MaxPoints;
                // Windows asking for the contact count is what switches the device to touch.
                WdfSpinLockAcquire(ctx.lock);
                ctx.workMode = static_cast<std::uint8_t>(yol::WorkMode::Touch);
                WdfSpinLockRelease(ctx.lock);
            }
            return STATUS_SUCCESS;
        case yol::kCommandFeatureId:
            return HandleGetCommandFeature(ctx, buffer, length);
        case yol::kDriverFeatureId:
            if (length < 2)
                return STATUS_BUFFER_TOO_SMALL;
            if (buffer[1] == yol::kDriverCmdWorkMode) {
                if (length < 4)
                    return STATUS_BUFFER_TOO_SMALL;
                WdfSpinLockAcquire(ctx.lock);
                buffer[2] = ctx.workMode;
                buffer[3] = ctx.workModeArgument;
                WdfSpinLockRelease(ctx.lock);
            } else if (buffer[1] == yol::kDriverCmdGetConfig) {
                if (length < kBlockSize)
                    return STATUS_BUFFER_TOO_SMALL;
                const yol::DriverConfig settings = SettingsOf(*DriverContextOf(ctx));
                std::memcpy(buffer, static_cast<const void*>(&settings), kBlockSize);
            }
            return STATUS_SUCCESS;
        default:
            return STATUS_SUCCESS;
    }
}

}  // namespace

void EvtIoInternalDeviceControl(WDFQUEUE queue, WDFREQUEST request, std::size_t,
                                std::size_t inputBufferLength, std::uint32_t ioControlCode) {
    DEVICE_CONTEXT& ctx = ContextOf(queue);
    NTSTATUS status = STATUS_SUCCESS;
    switch (ioControlCode) {
        case IOCTL_HID_GET_DEVICE_DESCRIPTOR:
            status = GetHidDescriptor(request);
            break;
        case IOCTL_HID_GET_REPORT_DESCRIPTOR:
            status = GetReportDescriptor(ctx, request);
            break;
        case IOCTL_HID_READ_REPORT:
            status = WdfRequestForwardToIoQueue(request, ctx.readQueue);
            if (NT_SUCCESS(status))
                return;  // completed by a report writer
            break;
        case IOCTL_HID_GET_STRING:
            status = yoldrv::GetHidString(request);
            break;
        case IOCTL_HID_GET_DEVICE_ATTRIBUTES:
            status = GetDeviceAttributes(ctx, request);
            break;
        case IOCTL_HID_SET_FEATURE:
            status = SetFeatureReport(ctx, request, inputBufferLength);
            break;
        case IOCTL_HID_GET_FEATURE:
            status = GetFeatureReport(ctx, request);
            break;
        case IOCTL_HID_SET_OUTPUT_REPORT:
        case IOCTL_HID_GET_INPUT_REPORT:
            break;
        default:
            status = STATUS_NOT_SUPPORTED;
            break;
    }
    WdfRequestComplete(request, status);
}

}  // namespace yolusb
