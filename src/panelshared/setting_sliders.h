// The Setting tab's sliders: which field each edits, its range and step (the right-click ones by
// Windows version and product), and clamping a configuration into those ranges.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "panelshared/windows_flags.h"
#include "yol/driver_config.h"

namespace panelshared {

struct SliderRange {
    int code = 0;            // the main window's hit code
    std::size_t offset = 0;  // of the 32-bit field in DriverConfig
    int min = 0;
    int max = 0;
    int step = 1;
};

inline constexpr int kSliderCount = 7;
std::array<SliderRange, kSliderCount> SliderRanges(const WindowsFlags& flags, bool singlePoint);

// The packed record's 32-bit field at an offset.
std::uint32_t FieldValue(const yol::DriverConfig& config, std::size_t offset);
void SetFieldValue(yol::DriverConfig& config, std::size_t offset, std::uint32_t value);

// Each slider field within its range; the value shown is the value sent.
void ClampToSliders(yol::DriverConfig& config, const WindowsFlags& flags, bool singlePoint);

}  // namespace panelshared
