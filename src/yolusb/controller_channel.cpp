#include "yolusb/controller_channel.h"

#include <span>

#include "yolusb/channel/command_channel.h"
#include "yolusb/channel/usb_target_port.h"

namespace yolusb {

using namespace platform::kernel;

NTSTATUS SendVendorCommand(DEVICE_CONTEXT& ctx, const std::uint8_t* packet, std::size_t length) {
    if (ctx.usbDevice == nullptr || packet == nullptr || length == 0 || length > 0xFFFF)
        return STATUS_INVALID_PARAMETER;
    channel::UsbTargetPort port(ctx.usbDevice);
    return port.ControlOut({packet, length}, channel::kVendorCommandTimeoutMs);
}

NTSTATUS ReceiveVendorReply(DEVICE_CONTEXT& ctx, std::uint8_t* buffer) {
    if (ctx.usbDevice == nullptr || buffer == nullptr)
        return STATUS_INVALID_PARAMETER;
    channel::UsbTargetPort port(ctx.usbDevice);
    return channel::ReceiveVendorReply(
        port, std::span<std::uint8_t, kControllerPacketSize>(buffer, kControllerPacketSize));
}

}  // namespace yolusb
