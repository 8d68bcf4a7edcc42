// Linear calibration fit of the classic controllers: per axis X = A01 y + A10 x + A00.
#pragma once

#include <span>

#include "devicelib/calibration/calib_point.h"

namespace devicelib {

inline constexpr std::size_t kLinearMinPoints = 3;

struct LinearCoefficients {
    float a01;  // multiplies y
    float a10;  // multiplies x
    float a00;
};

// False with fewer than three or more than kMaxCalibPoints points, or when the touches do not
// span an area; the outputs are untouched then.
bool Calib_FitLinear(std::span<const CalibPoint> points, LinearCoefficients& x,
                     LinearCoefficients& y);

}  // namespace devicelib
