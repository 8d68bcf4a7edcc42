// The scan-mode block (28 bytes) and its presets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace devicelib::second_generation {

inline constexpr std::size_t kScanModeSize = 28;
using ScanModeBlock = std::array<std::uint8_t, kScanModeSize>;

// Optical mask mode: all zero.
ScanModeBlock OpticalMaskPreset();
// Optical data mode: 3, 0, 2, 4, 20, 1, then zero.
ScanModeBlock OpticalDataPreset();
// Scan data type t: zero but byte 5.
ScanModeBlock ScanDataTypePreset(std::uint8_t type);

}  // namespace devicelib::second_generation
