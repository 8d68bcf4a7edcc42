// The command channel's port on the framework's USB target device: vendor control transfers on
// the default pipe, request 0, value 0, index 0.
#pragma once

#include "platform/usb/wdf_usb.h"
#include "yolusb/channel/controller_port.h"

namespace yolusb::channel {

class UsbTargetPort final : public ControllerPort {
  public:
    explicit UsbTargetPort(platform::kernel::WDFUSBDEVICE usbDevice) : usbDevice_(usbDevice) {}

    NTSTATUS ControlOut(std::span<const std::uint8_t> data, std::uint32_t timeoutMs) override;
    NTSTATUS ControlIn(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) override;
    // A request of its own, created, formatted and sent ignoring the target's state; its
    // completion deletes it. A refused send returns the request's status.
    NTSTATUS SendAsync(std::span<const std::uint8_t> data) override;

  private:
    platform::kernel::WDFUSBDEVICE usbDevice_;
};

}  // namespace yolusb::channel
