// The driver's per-driver and per-device records, kept as framework object contexts.
#pragma once

#include <cstdint>

#include "platform/kernel/wdf.h"
#include "platform/usb/wdf_usb.h"
#include "yolusb/bringup/context_buffers.h"
#include "yolusb/pipeline/frame_context.h"

namespace yolusb {

namespace wdf = platform::kernel;

// Pool tag "tdrs" as the pool shows it.
// The per-device buffers are bring-up's: one pool tag and one frame buffer size.
inline constexpr std::uint32_t kPoolTag = bringup::kPoolTag;
inline constexpr std::size_t kFrameBufferSize = bringup::kDefaultFrameBufferBytes;

// The device's record: the frame path's record, which holds the parts each folder of the driver
// owns, and the USB handles and command state only the driver itself uses. The record never crosses
// a boundary, so it keeps natural alignment: the busy count must be aligned for interlocked access.
struct DEVICE_CONTEXT {
    FrameContext frame;  // all the frame path works on, the device handle included
    wdf::WDFUSBINTERFACE usbInterface;
    wdf::WDFUSBPIPE inputPipe;
    platform::usb::USB_DEVICE_DESCRIPTOR deviceDescriptor;
    std::uint8_t workModeArgument;  // second byte of driver command 1
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(DEVICE_CONTEXT, GetDeviceContext)

inline std::uint16_t ProductIdOf(const DEVICE_CONTEXT& ctx) {
    return ProductIdOf(ctx.frame);
}

// The event log of the driver that owns the device.
inline wdf::PDRIVER_OBJECT ErrorLogOf(const DEVICE_CONTEXT& ctx) {
    return ErrorLogOf(ctx.frame);
}

inline DRIVER_CONTEXT* DriverContextOf(const DEVICE_CONTEXT& ctx) {
    return DriverContextOf(ctx.frame);
}

}  // namespace yolusb
