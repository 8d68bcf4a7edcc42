// The command channel's port on the framework's USB target device: vendor control transfers on
// the default pipe, request 0, value 0, index 0.
#pragma once

#include "platform/usb/wdf_usb.h"
#include "yolusb/channel/controller_port.h"

namespace yolusb::channel {

// A request and a memory object over a command buffer, made once when the device comes up and
// reused for every send that must not allocate (the frame path's). The request is the USB
// target's child: the target waits for it before either goes.
struct ReusableSend {
    platform::kernel::WDFREQUEST request = nullptr;
    platform::kernel::WDFMEMORY memory = nullptr;
};

// Makes `send` over `buffer` unless it was made already.
NTSTATUS CreateReusableSend(platform::kernel::WDFUSBDEVICE usbDevice,
                            std::span<std::uint8_t> buffer, ReusableSend& send);
// Makes the request ready for its next send: refused (STATUS_DEVICE_BUSY) while the last one is
// still outstanding, so the caller leaves the buffer alone, and when the send was never made.
NTSTATUS PrepareReusableSend(const ReusableSend& send);

class UsbTargetPort final : public ControllerPort {
  public:
    explicit UsbTargetPort(platform::kernel::WDFUSBDEVICE usbDevice) : usbDevice_(usbDevice) {}
    // Sends without waiting through `send`, prepared beforehand: nothing is allocated.
    UsbTargetPort(platform::kernel::WDFUSBDEVICE usbDevice, const ReusableSend& send)
        : usbDevice_(usbDevice), reusable_(&send) {}

    NTSTATUS ControlOut(std::span<const std::uint8_t> data, std::uint32_t timeoutMs) override;
    NTSTATUS ControlIn(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) override;
    // A request of its own, created, formatted and sent ignoring the target's state; its
    // completion deletes it. With a reusable send, its prepared request carries `data`, which
    // must lie in the send's buffer. A refused send returns the request's status.
    NTSTATUS SendAsync(std::span<const std::uint8_t> data) override;

  private:
    NTSTATUS SendReusable(std::span<const std::uint8_t> data);

    platform::kernel::WDFUSBDEVICE usbDevice_;
    const ReusableSend* reusable_ = nullptr;
};

}  // namespace yolusb::channel
