// Where the calibration targets lie (0..32768 units of the calibration window's client area) and
// the visiting-order table the fit reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "yol/screen_property.h"

namespace yol::calib {

inline constexpr int kMaxTargets = 64;
inline constexpr std::int32_t kTouchUnits = 32768;

struct TargetPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct TargetTable {
    std::array<TargetPoint, kMaxTargets> points{};
    std::array<std::int32_t, kMaxTargets> order{};
};

// 3 samples for the Windows 8 family, 30 for every other product.
bool IsWin8CalibProduct(std::uint16_t productId);
int RequiredSamples(std::uint16_t productId);

// A square grid of side x side targets from 0x800 to 0x7800; false (nothing written) when the
// grid would have fewer than 2 points a side or more targets than the table holds.
bool CreateGridTargetPoints(TargetTable& table, int count, std::uint32_t orientationWord);

// 4 or 16 targets (clusters at the corners for 16, sized from the screen's physical size when
// it is known); other counts write nothing. Every target stays within 0..32768.
void Win8_CreateTargetPoints(TargetTable& table, int count, std::uint32_t orientationWord,
                             const std::optional<ScreenProperty>& screen);

}  // namespace yol::calib
