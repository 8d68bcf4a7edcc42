// Whether a fit's parameters are a calibration at all. A stuck axis, or touches that do not belong
// to their targets, give no fit or one that maps the touches nowhere near the targets; such
// parameters must never reach the driver or the controller.
#pragma once

#include <cstdint>
#include <span>

#include "yol/calib_params.h"

namespace yol::calib {

// One point of a calibration: where the touchscreen reported the touch and where its target lies
// (0..32768 of the monitor), as the fit pairs them.
struct FitPoint {
    std::int32_t touchX = 0, touchY = 0;
    std::int32_t screenX = 0, screenY = 0;
};

// A calibration maps each touch within this many units of its target on both axes.
inline constexpr double kFitTolerance = 32768 / 10.0;

// True when every point maps through the parameters of the product's family (the classic cubic
// or linear polynomial, the projective form of product 0x81, the perspective matrix of the
// Windows 8 family) to a finite place within kFitTolerance of its target.
bool FitPlacesTouchesOnTargets(std::uint16_t productId, const _YOL_CALIB_PARAS& params, bool cubic,
                               std::span<const FitPoint> points);

}  // namespace yol::calib
