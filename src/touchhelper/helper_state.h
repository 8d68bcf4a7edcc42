// What the touch helper remembers between messages, all on its one thread: the touchscreen it
// follows and that screen's settings, the last touch and mouse statuses of the beep rules, the
// Windows 7 flag and the number of the settings broadcast.
#pragma once

#include <cstdint>

#include "platform/core/win32_types.h"
#include "yol/driver_config.h"

namespace touchhelper {

struct HelperState {
    std::uint16_t followedProductId = 0;
    yol::DriverConfig settings{};  // of the followed product
    std::uint8_t lastDigitizerStatus = 0;
    std::uint8_t lastMouseStatus = 0;
    bool windows7 = false;
    platform::win32::UINT configChangedMessage = 0;
};

// Statuses of the beep rules: a touching contact, one in range without touching.
inline constexpr std::uint8_t kStatusTouching = 7;
inline constexpr std::uint8_t kStatusLifted = 6;

}  // namespace touchhelper
