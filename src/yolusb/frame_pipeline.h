// The per-frame pipeline entered for each transfer of a ready device (under its spin lock).
#pragma once

#include <cstddef>
#include <cstdint>

#include "yolusb/driver_context.h"

namespace yolusb {

void ProcessTouchFrame(DEVICE_CONTEXT& ctx, const std::uint8_t* transfer, std::size_t length);

}  // namespace yolusb
