// The HID minidriver requests both touch drivers serve the same way: the dispatch of the internal
// control codes, descriptors and attributes copied out, the feature reports routed by report id,
// and the bounds of a controller command tunnelled through feature 0xAA. What each driver answers
// in its own way it passes in as handlers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "drivershared/hid_strings.h"
#include "platform/kernel/wdf.h"
#include "yol/reports.h"
#include "yol/screen_property.h"

namespace yoldrv {

namespace wdf = platform::kernel;

// Controller command codes the drivers look into (byte 2 of a command packet).
namespace codes {
enum ControllerCode : std::uint8_t {
    kCodeReadPoints = 0x10,
    kCodeBlockWrite = 0x15,  // the key layout, or the alternate controller's calibration block
    kCodeGetCalibY = 0x2B,
    kCodeSetCalibY = 0x2C,
    kCodeGetCalibX = 0x2D,
    kCodeSetCalibX = 0x2E,
    kCodeGetConfig = 0x30,
    kCodeSetConfig = 0x31,
    kCodeGetVersion = 0x32,
    kCodeSetControllerMode = 0x71,
};
}  // namespace codes

// The blocks features carry: calibration axes, screen property, device configuration, settings.
inline constexpr std::size_t kFeatureBlockSize = 58;

// Copies `bytes` into the request's output memory and reports their length.
wdf::NTSTATUS ReplyWith(wdf::WDFREQUEST request, std::span<const std::uint8_t> bytes);

struct HidAttributes {
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::uint16_t versionNumber;
};
// IOCTL_HID_GET_DEVICE_ATTRIBUTES: the 32-byte record with its size first.
wdf::NTSTATUS ReplyWithAttributes(wdf::WDFREQUEST request, const HidAttributes& attributes);

// IOCTL_HID_GET_REPORT_DESCRIPTOR: the descriptor `build` makes for the running Windows version
// and the device's screen (read under the device's lock). The version is kept on the device, for
// the reports that depend on it.
struct DescriptorDevice {
    wdf::WDFSPINLOCK lock;
    const yol::ScreenProperty& screen;
    std::uint32_t& osMajor;
    std::uint32_t& osMinor;
};
template <class Build>
wdf::NTSTATUS ReplyWithReportDescriptor(const DescriptorDevice& device, wdf::WDFREQUEST request,
                                        Build build) {
    wdf::ULONG major = 0, minor = 0;
    wdf::PsGetVersion(&major, &minor, nullptr, nullptr);
    device.osMajor = major;
    device.osMinor = minor;
    wdf::WdfSpinLockAcquire(device.lock);
    const std::uint32_t width = device.screen.Width;
    const std::uint32_t height = device.screen.Height;
    wdf::WdfSpinLockRelease(device.lock);
    return ReplyWith(request, build(major, minor, width, height));
}

// The transfer packet of a feature request; null when the request carries none usable.
wdf::HID_XFER_PACKET* TransferPacketOf(wdf::WDFREQUEST request);

// A controller command in a SET 0xAA report, its bounds checked against the report.
struct CommandFeature {
    std::uint8_t code;
    std::uint8_t selector;
    std::size_t sendLength;  // byte 3 + 5: what goes to the controller
    const std::uint8_t* payload;
    std::size_t room;  // payload bytes the report holds
};
// STATUS_BUFFER_TOO_SMALL for a report without the packet's head; STATUS_INVALID_PARAMETER when
// its length byte points past the report or the packet.
wdf::NTSTATUS ParseCommandFeature(const std::uint8_t* packet, std::size_t length,
                                  CommandFeature& out);

// Copies a block of the feature's payload; false when the report is too short to carry it.
bool CopyFeatureBlock(void* block, std::size_t size, const std::uint8_t* payload, std::size_t room);

// A HID read taken from the queue that holds them, for a report writer to fill.
struct TakenRead {
    wdf::WDFREQUEST request;  // null when none was pending or it was refused
    std::uint8_t* buffer;     // its output buffer, zeroed over its whole length
    std::size_t length;
    bool refused;  // its buffer was under the minimum: completed STATUS_INVALID_DEVICE_REQUEST
};
TakenRead TakeNextRead(wdf::WDFQUEUE queue, std::size_t minimum);
// Completes a taken read with `length` bytes and forgets it; nothing when `request` is null.
void CompleteRead(wdf::WDFREQUEST& request, std::size_t length);
// Completes the next pending read with a mouse report and keeps the bytes sent in `lastSent`; with
// no read pending the report is lost and `lastSent` stays as it was.
void SendMouseRead(wdf::WDFQUEUE queue, const yol::MouseReport& report,
                   std::uint8_t (&lastSent)[yol::kMouseReadLength]);

// What a driver answers in its own way, for its device record.
template <class Device>
struct HidRequestHandlers {
    wdf::NTSTATUS (*reportDescriptor)(Device&, wdf::WDFREQUEST);
    HidAttributes (*attributes)(const Device&);
    wdf::WDFQUEUE (*readQueue)(const Device&);
    void (*readQueued)(Device&);  // may be null
    // Feature reports by id: 0xAA the controller's commands, 0x55 the driver's own, 0x03 the
    // contact count maximum (get only). Each gets the report buffer and its length.
    wdf::NTSTATUS (*setCommandFeature)(Device&, std::uint8_t*, std::size_t);
    wdf::NTSTATUS (*setDriverFeature)(Device&, std::uint8_t*, std::size_t);
    wdf::NTSTATUS (*getContactCountFeature)(Device&, std::uint8_t*, std::size_t);
    wdf::NTSTATUS (*getCommandFeature)(Device&, std::uint8_t*, std::size_t);
    wdf::NTSTATUS (*getDriverFeature)(Device&, std::uint8_t*, std::size_t);
};

// The input of a SET feature request holds at least the transfer packet.
inline constexpr std::size_t kMinimumSetFeatureInput = sizeof(wdf::HID_XFER_PACKET);
static_assert(kMinimumSetFeatureInput == 16);

template <class Device>
wdf::NTSTATUS SetFeatureReport(Device& device, const HidRequestHandlers<Device>& handlers,
                               wdf::WDFREQUEST request, std::size_t inputLength) {
    if (inputLength < kMinimumSetFeatureInput)
        return wdf::STATUS_BUFFER_TOO_SMALL;
    wdf::HID_XFER_PACKET* packet = TransferPacketOf(request);
    if (packet == nullptr)
        return wdf::STATUS_INVALID_DEVICE_REQUEST;
    switch (packet->reportId) {
        case yol::kCommandFeatureId:
            return handlers.setCommandFeature(device, packet->reportBuffer,
                                              packet->reportBufferLen);
        case yol::kDriverFeatureId:
            return handlers.setDriverFeature(device, packet->reportBuffer, packet->reportBufferLen);
        default:
            return wdf::STATUS_SUCCESS;
    }
}

template <class Device>
wdf::NTSTATUS GetFeatureReport(Device& device, const HidRequestHandlers<Device>& handlers,
                               wdf::WDFREQUEST request) {
    wdf::HID_XFER_PACKET* packet = TransferPacketOf(request);
    if (packet == nullptr)
        return wdf::STATUS_INVALID_DEVICE_REQUEST;
    std::uint8_t* buffer = packet->reportBuffer;
    const std::size_t length = packet->reportBufferLen;
    switch (packet->reportId) {
        case yol::kContactCountMaxFeatureId:
            return handlers.getContactCountFeature(device, buffer, length);
        case yol::kCommandFeatureId:
            return handlers.getCommandFeature(device, buffer, length);
        case yol::kDriverFeatureId:
            return handlers.getDriverFeature(device, buffer, length);
        default:
            return wdf::STATUS_SUCCESS;
    }
}

// One internal control request of the HID class, completed here unless a read was queued (a
// report writer or the queue's purge completes it, never both).
template <class Device>
void DispatchHidRequest(Device& device, const HidRequestHandlers<Device>& handlers,
                        std::span<const std::uint8_t> hidDescriptor, wdf::WDFREQUEST request,
                        std::size_t inputLength, std::uint32_t ioControlCode) {
    wdf::NTSTATUS status = wdf::STATUS_SUCCESS;
    switch (ioControlCode) {
        case wdf::IOCTL_HID_GET_DEVICE_DESCRIPTOR:
            status = ReplyWith(request, hidDescriptor);
            break;
        case wdf::IOCTL_HID_GET_REPORT_DESCRIPTOR:
            status = handlers.reportDescriptor(device, request);
            break;
        case wdf::IOCTL_HID_READ_REPORT:
            status = wdf::WdfRequestForwardToIoQueue(request, handlers.readQueue(device));
            if (wdf::NT_SUCCESS(status)) {
                if (handlers.readQueued != nullptr)
                    handlers.readQueued(device);
                return;
            }
            break;
        case wdf::IOCTL_HID_GET_STRING:
            status = GetHidString(request);
            break;
        case wdf::IOCTL_HID_GET_DEVICE_ATTRIBUTES:
            status = ReplyWithAttributes(request, handlers.attributes(device));
            break;
        case wdf::IOCTL_HID_SET_FEATURE:
            status = SetFeatureReport(device, handlers, request, inputLength);
            break;
        case wdf::IOCTL_HID_GET_FEATURE:
            status = GetFeatureReport(device, handlers, request);
            break;
        case wdf::IOCTL_HID_SET_OUTPUT_REPORT:
        case wdf::IOCTL_HID_GET_INPUT_REPORT:
            break;
        default:
            status = wdf::STATUS_NOT_SUPPORTED;
            break;
    }
    wdf::WdfRequestComplete(request, status);
}

}  // namespace yoldrv
