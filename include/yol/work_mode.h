// WorkMode: what the driver reports for a device.
#pragma once

#include <cstdint>
#include <string_view>

namespace yol {

enum class WorkMode : std::uint8_t {
    Mouse = 0xF1,        // initial value; touches become mouse reports
    Touch = 0xF2,        // set when the operating system reads feature 0x03
    RawData = 0xF3,      // reported like Touch
    Calibration = 0xF4,  // each touch wrapped in input report 0x36, no pointer movement
    Debug = 0xF5,        // every received transfer in input report 0x36
    Irm = 0xF6,          // frames processed, key strip reports, no touch or mouse report
};

// Any value outside 0xF1..0xF6 behaves as Mouse.
constexpr WorkMode EffectiveWorkMode(std::uint8_t value) {
    return value >= 0xF1 && value <= 0xF6 ? static_cast<WorkMode>(value) : WorkMode::Mouse;
}

// The label the diagnostics report prints.
constexpr std::string_view WorkModeLabel(WorkMode mode) {
    switch (mode) {
        case WorkMode::Mouse:
            return "Mouse";
        case WorkMode::Touch:
            return "Touch";
        case WorkMode::RawData:
            return "Raw data";
        case WorkMode::Calibration:
            return "Calibration";
        case WorkMode::Debug:
            return "Debug";
        case WorkMode::Irm:
            return "IRM";
    }
    return "Mouse";
}

}  // namespace yol
