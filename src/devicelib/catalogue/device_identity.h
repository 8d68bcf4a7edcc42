// Identity of a touchscreen from its device path, and the driver settings as the USB driver
// keeps them in the registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "yol/driver_config.h"

namespace devicelib::catalogue {

// Paths are read up to their terminator and never beyond this many characters.
inline constexpr std::size_t kDevicePathMax = 260;

// The four hexadecimal digits after "HID#VID_7C19&PID_" (or the second vendor's pattern), letters
// compared without case; nothing when no pattern or no digit follows.
std::optional<std::uint16_t> ProductIdFromPath(const char* path);

// The sixteen named settings under the driver's DriverParameters key; a value that is missing or
// not a REG_DWORD gives its field the driver's default. False when the key cannot be opened.
bool ReadRegisteredDriverConfig(yol::DriverConfig& config);

}  // namespace devicelib::catalogue
