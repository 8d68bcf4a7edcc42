// Tells every touchscreen of the package's product ids the display orientation with the drivers'
// command 33 in a 64-byte feature report 0x55. Results are not looked at.
#pragma once

#include <cstdint>
#include <string_view>

namespace touchhelper {

// Whether a touchscreen path (any case) belongs to a product that takes the orientation report.
bool TakesOrientationReport(std::string_view path);

void SendOrientationToDevices(std::uint32_t orientation);

}  // namespace touchhelper
