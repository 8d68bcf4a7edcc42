// Whether a serial touchscreen works as a mouse: the serial driver's SCREENTYPE setting is 1.
#pragma once

#include <cstdint>

namespace touchhelper {

// Products 0x82 and 0x83 with SCREENTYPE 1; a missing key or value counts as not 1.
bool IsSerialMouseScreen(std::uint16_t productId);

}  // namespace touchhelper
