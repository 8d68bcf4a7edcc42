// The whiteboard key strip along one edge of the screen, built from the device's KeyLayout.
#pragma once

#include "yolusb/driver_context.h"

namespace yolusb {

// Builds the key rectangles at hardware preparation; false when the device has no key strip.
bool BuildKeyStrip(DEVICE_CONTEXT& ctx);

}  // namespace yolusb
