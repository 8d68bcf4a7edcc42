// A scenario's overrides of a controller's blocks, by field name: the screen property, the key
// layout and the firmware characters. Each throws std::invalid_argument naming the field (under
// `where`) when a name is unknown or a value does not fit.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "yol/driver_config.h"
#include "yol/key_layout.h"
#include "yol/screen_property.h"

namespace yolsim {

// Integers by their field names (Width, Height, HorizontalLight, VerticalLight, MaxPoints,
// ScanMethod, ScanInterval, Customized, DefaultOrigin, PhysicalOrigin); the intervals, margin and
// offset in mm (HorizontalLeftInvalidInterval, ..., HorizontalLightInterval, Win8Margin, ...).
void ApplyScreenPropertyOverrides(const nlohmann::json& fields, yol::ScreenProperty& screen,
                                  const std::string& where);

// nLayoutIndex, nCount (key groups), edge ("top", "bottom", "left", "right" or 0..3), doubled,
// stripLengths (up to three mm values) and groups (up to five of {"nKeys", "lengths"}).
void ApplyKeyLayoutOverrides(const nlohmann::json& fields, yol::KeyLayout& layout,
                             const std::string& where);

// A DriverConfig field a scenario may set: the values it takes and what they mean (their unit).
struct DriverConfigRange {
    std::string_view name;  // the registry value name
    std::uint32_t lowest;
    std::uint32_t highest;
    std::string_view meaning;
};

// Every named field, in the record's order. A value outside these ranges is one the drivers,
// the helper or the panels give no meaning (a mode that does not exist, a beep no speaker plays).
inline constexpr DriverConfigRange kDriverConfigRanges[] = {
    {"Mode", 0, 2, "0 click on touch, 1 click on release, 2 touch mode"},
    {"EnableTouch", 0, 1, "0: frames are dropped without a report"},
    {"EnableRightClick", 0, 1, "1: press-and-hold right click in mouse touch mode"},
    {"CalibrateType", 0, 1, "calibration targets: 0 four, 1 25"},
    {"EnableDoubleClick", 0, 1, "kept for the control panels"},
    {"HideCursor", 0, 1, "kept for the control panels"},
    {"EnableBeep", 0, 1, "1: the helper beeps on touch"},
    {"BeepType", 0, 1, "0 PC speaker, 1 sound card"},
    {"BeepMode", 0, 2, "0 on touch, 1 on release, 2 both"},
    {"BeepFrequency", 37, 32767, "Hz"},
    {"BeepDuration", 0, 60000, "ms"},
    {"Smoothness", 0, 762, "smoothing window Smoothness / 3 + 1 frames"},
    {"RightClickTime", 0, 86400000, "ms a touch stays still for a right click"},
    {"RightClickArea", 0, 10000, "mm a still touch may move"},
    {"DoubleClickTime", 0, 86400000, "ms of the settle window"},
    {"DoubleClickArea", 0, 10000, "mm of the settle window"},
    {"Antijamming", 0, 1, "controller option kept with the settings"},
    {"EnableAntishake", 0, 1, "1: the smoothing window applies"},
};
constexpr bool RangesNameEveryField() {
    if (std::size(kDriverConfigRanges) != yol::kDriverConfigFields.size())
        return false;
    for (std::size_t i = 0; i < yol::kDriverConfigFields.size(); ++i)
        if (kDriverConfigRanges[i].name != yol::kDriverConfigFields[i].name)
            return false;
    return true;
}
static_assert(RangesNameEveryField());

// DriverConfig fields by their registry names, each in its range above; an unknown name is
// refused with the list of names.
void ApplyDriverConfigOverrides(const nlohmann::json& fields, yol::DriverConfig& settings,
                                const std::string& where);

// Two decimal digits, as the product serial carries them (bytes 8 and 9).
bool IsFirmwareCharacters(const std::string& text);

// mm as a controller block's fixed point: signed integer part (screen property) or unsigned
// (key layout), hundredths rounded. False when the value does not fit.
bool EncodeCentiFixed(double mm, bool isSigned, yol::CentiFixed& out);

}  // namespace yolsim
