// The command channel to the controller: vendor control transfers on the default pipe. Every
// feature request that reaches the controller goes through these two functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yolusb/driver_context.h"

namespace yolusb {

inline constexpr std::size_t kControllerPacketSize = 64;

// Host to device: the packet's first `length` bytes, 2 s time-out.
wdf::NTSTATUS SendVendorCommand(DEVICE_CONTEXT& ctx, const std::uint8_t* packet,
                                std::size_t length);
// Device to host: 64 bytes into the buffer, 2 s time-out.
wdf::NTSTATUS ReceiveVendorReply(DEVICE_CONTEXT& ctx, std::uint8_t* buffer);

}  // namespace yolusb
