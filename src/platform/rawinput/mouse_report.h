// Reads a mouse input report by its collection's fields: the state of buttons 1 to 3 and the X
// and Y values, as the report descriptor lays them out. Allocates nothing.
#pragma once

#include <cstdint>
#include <span>

#include "platform/hid/report_descriptor.h"

namespace platform::rawinput {

struct MouseState {
    std::uint32_t buttons = 0;  // bit 0 button 1 (left), bit 1 button 2 (right), bit 2 middle
    bool absolute = false;
    std::int32_t x = 0;  // absolute: scaled to 0..65535 over the logical range
    std::int32_t y = 0;
};

// report: the bytes as read, the report id byte first when the collection uses ids. Fields of
// other reports, and fields that run past the bytes, are skipped.
MouseState ReadMouseReport(const hid::TopLevelCollection& collection, bool usesReportIds,
                           std::span<const std::uint8_t> report);

// The RI_MOUSE_* button flags of going from one button state to the next.
std::uint16_t ButtonTransitions(std::uint32_t before, std::uint32_t after);

}  // namespace platform::rawinput
