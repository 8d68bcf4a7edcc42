// Projective calibration fit of product id 0x81:
// X = (p0 x + p1 y + p2) / (p6 x + p7 y + 1), Y = (p3 x + p4 y + p5) / (p6 x + p7 y + 1).
#pragma once

#include <span>

#include "devicelib/calibration/calib_least_squares.h"
#include "devicelib/calibration/calib_point.h"
#include "yol/calib_params.h"

namespace devicelib {

inline constexpr std::size_t kProjectiveMinPoints = 4;

// False with fewer than four or more than kMaxCalibPoints points, or when the points do not fix
// the eight parameters.
bool Calib_FitProjective(std::span<const CalibPoint> points, LeastSquaresSolution& p);

// The controller's storage: A0 = p0 x 1000, B0 = p1 x 1000, C0 = p2 / 10, A1, B1, C1 likewise from
// p3..p5, A2 = p6 x 1000, B2 = p7 x 1000, each truncated toward zero to 32 bits of which the low
// 16 are kept. False (nothing written) when a value is not finite or beyond 32 bits.
bool StoreStandardParams(const LeastSquaresSolution& p, yol::StandardCalibParams& out);

}  // namespace devicelib
