// One calibration point: where the target was drawn and where the touchscreen reported the touch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace devicelib {

struct CalibPoint {
    std::int32_t touchX;
    std::int32_t touchY;
    std::int32_t screenX;
    std::int32_t screenY;
};

// The most points one calibration keeps.
inline constexpr std::size_t kMaxCalibPoints = 64;

// True when the touches spread over an area: not all on one spot or one line. Every fit needs
// that, and with nearly collinear touches the normal equations are numerically singular without
// being exactly so.
bool TouchesSpanArea(std::span<const CalibPoint> points);

}  // namespace devicelib
