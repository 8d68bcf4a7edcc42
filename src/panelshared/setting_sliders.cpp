#include "panelshared/setting_sliders.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace panelshared {

std::uint32_t FieldValue(const yol::DriverConfig& config, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(&config) + offset, sizeof value);
    return value;
}

void SetFieldValue(yol::DriverConfig& config, std::size_t offset, std::uint32_t value) {
    std::memcpy(reinterpret_cast<std::uint8_t*>(&config) + offset, &value, sizeof value);
}

std::array<SliderRange, kSliderCount> SliderRanges(const WindowsFlags& flags, bool singlePoint) {
    SliderRange rightTime{44, offsetof(yol::DriverConfig, RightClickTime), 1000, 8000, 1000};
    SliderRange rightArea{45, offsetof(yol::DriverConfig, RightClickArea), 4, 32, 4};
    if (flags.IsTouchWindows()) {
        // Multi-touch products edit Windows' press-and-hold times here.
        rightTime =
            singlePoint
                ? SliderRange{44, offsetof(yol::DriverConfig, RightClickTime), 1000, 8000, 1}
                : SliderRange{44, offsetof(yol::DriverConfig, RightClickTime), 0, 100, 1};
        rightArea = singlePoint
                        ? SliderRange{45, offsetof(yol::DriverConfig, RightClickArea), 4, 32, 1}
                        : SliderRange{45, offsetof(yol::DriverConfig, RightClickArea), 0, 100, 1};
    }
    return {{
        {41, offsetof(yol::DriverConfig, DoubleClickTime), 0, 1000, 100},
        {42, offsetof(yol::DriverConfig, DoubleClickArea), 0, 50, 5},
        rightTime,
        rightArea,
        {47, offsetof(yol::DriverConfig, Smoothness), 0, 12, 1},
        {56, offsetof(yol::DriverConfig, BeepFrequency), 50, 7000, 50},
        {57, offsetof(yol::DriverConfig, BeepDuration), 10, 100, 9},
    }};
}

void ClampToSliders(yol::DriverConfig& config, const WindowsFlags& flags, bool singlePoint) {
    for (const SliderRange& slider : SliderRanges(flags, singlePoint)) {
        const std::uint32_t value = std::clamp<std::uint32_t>(
            FieldValue(config, slider.offset), static_cast<std::uint32_t>(slider.min),
            static_cast<std::uint32_t>(slider.max));
        SetFieldValue(config, slider.offset, value);
    }
}

}  // namespace panelshared
