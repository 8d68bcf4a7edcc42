// The driver's registry values as pure data: value names, and the conversion between the blocks
// (settings, calibration, device configuration) and lists of REG_DWORD values. The registry calls
// themselves belong to the driver; these functions only say what is written and how it is read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yol/calib_params.h"
#include "yol/device_config.h"
#include "yol/driver_config.h"

namespace yoldrv {

// One REG_DWORD value, in the order it is written.
struct DwordValue {
    std::string name;
    std::uint32_t value;

    friend bool operator==(const DwordValue&, const DwordValue&) = default;
};

// Reads one value by name; nothing when it is missing or unreadable.
using DwordReader = std::function<std::optional<std::uint32_t>(std::string_view name)>;

// Axis 0 adds "_X", axis 1 "_Y", axis 2 nothing.
enum class ValueAxis : std::uint8_t { X = 0, Y = 1, None = 2 };
std::string CalibValueName(std::string_view base, ValueAxis axis);

// --- Settings under Parameters\DriverParameters -----------------------------------------------
std::vector<DwordValue> DriverConfigValues(const yol::DriverConfig& config);
// A missing value takes its default; 8-bit fields take the low byte.
yol::DriverConfig DriverConfigFromValues(const DwordReader& read);

// --- Calibration blocks of the legacy controller ---------------------------------------------
// Whole-screen form (ten PTAij values) when the status is 1, else the area form (twelve PSkAij).
std::vector<DwordValue> CalibBlockValues(const yol::CalibAxisBlock& block,
                                         std::uint8_t calibrateStatus, ValueAxis axis);
// The block rebuilt from the same names, zero elsewhere; a missing value reads as 0.
yol::CalibAxisBlock CalibBlockFromValues(const DwordReader& read, std::uint8_t calibrateStatus,
                                         ValueAxis axis);

// --- Calibration blocks of the serial alternate controller -------------------------------------
// Both forms whatever the status: the ten whole-screen values, then the twelve area values.
std::vector<DwordValue> CalibBlockBothForms(const yol::CalibAxisBlock& block, ValueAxis axis);
// The whole-screen values at their coefficients' places, then every area value that is not 0
// over its float.
yol::CalibAxisBlock CalibBlockFromBothForms(const DwordReader& read, ValueAxis axis);

// --- Device configuration of the legacy controller -------------------------------------------
// CFGDID ... CFGEXTMAX_Y. The three extend areas are written one after another under the same
// four names, so those names end holding the third; each area is also written under its own
// numbered names (CFGEXT1MIN_X ...) so that none of them is lost.
std::vector<DwordValue> DeviceConfigValues(const yol::DeviceConfig& config);
// Unread bytes are zero; a missing value reads as 0. An extend area is read from its numbered
// names when they exist, else from the shared names.
yol::DeviceConfig DeviceConfigFromValues(const DwordReader& read);

}  // namespace yoldrv
