// DriverConfig: the touch behaviour settings. The drivers keep all 58 bytes as they come and
// interpret only some fields; the registry keeps one REG_DWORD per named field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "yol/packing.h"

namespace yol {

#pragma pack(push, 1)
struct DriverConfig {
    std::uint8_t Mode;               // 0 click on touch, 1 click on release, 2 touch mode
    std::uint8_t EnableTouch;        // 0: frames are dropped without a report
    std::uint8_t EnableRightClick;   // press-and-hold right click in mouse touch mode
    std::uint8_t CalibrateType;      // 0 four points, else 25 points
    std::uint8_t EnableDoubleClick;  // edited by the control panels only
    std::uint8_t HideCursor;
    std::uint8_t EnableBeep;
    std::uint8_t BeepType;          // 0 PC speaker, 1 sound card
    std::uint8_t BeepMode;          // 0 on touch, 1 on release, 2 both
    std::uint32_t BeepFrequency;    // Hz
    std::uint32_t BeepDuration;     // ms
    std::uint32_t Smoothness;       // smoothing strength
    std::uint32_t RightClickTime;   // ms a touch must stay still for a right click
    std::uint32_t RightClickArea;   // mm a still touch may move
    std::uint32_t DoubleClickTime;  // ms of the settle window
    std::uint32_t DoubleClickArea;  // mm of the settle window
    std::uint8_t Antijamming;
    std::uint8_t EnableAntishake;  // 1: the smoothing window applies
    std::uint8_t Reserved[19];
};
#pragma pack(pop)
static_assert(sizeof(DriverConfig) == 58);
static_assert(offsetof(DriverConfig, BeepMode) == 8);
static_assert(offsetof(DriverConfig, BeepFrequency) == 9);
static_assert(offsetof(DriverConfig, BeepDuration) == 13);
static_assert(offsetof(DriverConfig, Smoothness) == 17);
static_assert(offsetof(DriverConfig, RightClickTime) == 21);
static_assert(offsetof(DriverConfig, RightClickArea) == 25);
static_assert(offsetof(DriverConfig, DoubleClickTime) == 29);
static_assert(offsetof(DriverConfig, DoubleClickArea) == 33);
static_assert(offsetof(DriverConfig, Antijamming) == 37);
static_assert(offsetof(DriverConfig, EnableAntishake) == 38);
static_assert(offsetof(DriverConfig, Reserved) == 39);

// One named field: its registry value name, where it sits, how wide it is and its default.
struct DriverConfigField {
    std::string_view name;
    std::uint8_t offset;
    std::uint8_t width;  // 1 or 4 bytes
    std::uint32_t defaultValue;
};

inline constexpr std::array<DriverConfigField, 18> kDriverConfigFields{{
    {"Mode", 0, 1, 2},
    {"EnableTouch", 1, 1, 1},
    {"EnableRightClick", 2, 1, 1},
    {"CalibrateType", 3, 1, 1},
    {"EnableDoubleClick", 4, 1, 1},
    {"HideCursor", 5, 1, 0},
    {"EnableBeep", 6, 1, 0},
    {"BeepType", 7, 1, 0},
    {"BeepMode", 8, 1, 0},
    {"BeepFrequency", 9, 4, 2000},
    {"BeepDuration", 13, 4, 50},
    {"Smoothness", 17, 4, 12},
    {"RightClickTime", 21, 4, 1000},
    {"RightClickArea", 25, 4, 4},
    {"DoubleClickTime", 29, 4, 300},
    {"DoubleClickArea", 33, 4, 4},
    {"Antijamming", 37, 1, 0},
    {"EnableAntishake", 38, 1, 1},
}};

inline std::uint32_t GetDriverConfigField(const DriverConfig& config, const DriverConfigField& f) {
    return f.width == 1 ? LoadAt<std::uint8_t>(&config, f.offset)
                        : LoadAt<std::uint32_t>(&config, f.offset);
}

// 8-bit fields take the low byte of the value.
inline void SetDriverConfigField(DriverConfig& config, const DriverConfigField& f,
                                 std::uint32_t value) {
    if (f.width == 1) {
        StoreAt(&config, f.offset, static_cast<std::uint8_t>(value));
    } else {
        StoreAt(&config, f.offset, value);
    }
}

inline DriverConfig DefaultDriverConfig() {
    DriverConfig config{};
    for (const auto& field : kDriverConfigFields) {
        SetDriverConfigField(config, field, field.defaultValue);
    }
    return config;
}

// Smoothing window in frames before any clamping by its reader: Smoothness / 3 + 1 under
// EnableAntishake = 1, else 1.
constexpr std::uint32_t SmoothingWindowFrames(const DriverConfig& config) {
    return config.EnableAntishake == 1 ? config.Smoothness / 3 + 1 : 1;
}

}  // namespace yol
