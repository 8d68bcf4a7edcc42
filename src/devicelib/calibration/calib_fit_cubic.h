// Cubic calibration fit of the classic controllers: per axis, ten coefficients of x^i y^j with
// i + j <= 3, from the normal equations solved by Gauss-Jordan elimination.
#pragma once

#include <span>

#include "devicelib/calibration/calib_point.h"
#include "yol/calib_params.h"

namespace devicelib {

inline constexpr std::size_t kCubicMinPoints = 10;

// Fills both blocks (bytes past the ten coefficients zero) and returns true; false with fewer than
// ten or more than kMaxCalibPoints points, or when the points do not determine the ten terms. The
// blocks are untouched on failure.
bool Calib_FitCubic(std::span<const CalibPoint> points, yol::CalibAxisBlock& blockX,
                    yol::CalibAxisBlock& blockY);

}  // namespace devicelib
