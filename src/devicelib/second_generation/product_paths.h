// Which protocol path a second-generation export takes for a product id: the driver's own report
// 0x55, controller commands inside or outside the mode bracket, or nothing at all.
#pragma once

#include <cstdint>

namespace devicelib::second_generation {

enum class SettingsPath : std::uint8_t {
    Driver,                 // report 0x55 codes 18 and 19
    ControllerUnbracketed,  // codes 0x4C / 0x4D without mode commands (memory-access form)
    ControllerBracketed,    // codes 0x4C / 0x4D inside the mode bracket
    None,                   // not served: false, nothing sent
};

SettingsPath SettingsPathOf(std::uint16_t productId);

// Product ids whose controller keeps the work mode itself (0x81 and top nibble 8); every other id
// asks the driver.
bool ControllerKeepsWorkMode(std::uint16_t productId);

// Product ids whose screen a second-generation reset restarts: 0x80, 0x81 and top nibble 8.
bool ResetsScreen(std::uint16_t productId);

}  // namespace devicelib::second_generation
