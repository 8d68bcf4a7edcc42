// The controller's side of the USB device as the command channel sees it: vendor control
// transfers on the default pipe (request 0, value 0, index 0), synchronous either way or sent
// without waiting. The driver binds it to its USB target; tests bind it to a simulated controller.
#pragma once

#include <cstdint>
#include <span>

#include "platform/kernel/ntstatus.h"

namespace yolusb::channel {

using platform::kernel::NTSTATUS;

inline constexpr std::uint8_t kVendorRequestOut = 0x40;  // vendor, host to device, device
inline constexpr std::uint8_t kVendorRequestIn = 0xC0;   // vendor, device to host, device
inline constexpr std::uint8_t kVendorRequest = 0;

class ControllerPort {
  public:
    virtual ~ControllerPort() = default;

    // Writes `data` and waits at most `timeoutMs` (0: as long as the device takes).
    virtual NTSTATUS ControlOut(std::span<const std::uint8_t> data, std::uint32_t timeoutMs) = 0;
    // Reads up to buffer.size() bytes into `buffer`, waiting at most `timeoutMs` (0: as long as
    // the device takes).
    virtual NTSTATUS ControlIn(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) = 0;
    // Starts a write and returns without waiting for it. `data` must stay valid until the
    // transfer completes. The result says whether the transfer could be sent.
    virtual NTSTATUS SendAsync(std::span<const std::uint8_t> data) = 0;
};

}  // namespace yolusb::channel
