// TouchPoint: one entry of the per-device ten-entry table that the touch engines and the
// per-frame pipeline share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yol {

inline constexpr int kMaxTouchPoints = 10;
inline constexpr std::int32_t kCoordinateMax = 32767;  // right or bottom edge

#pragma pack(push, 1)
struct TouchPoint {
    std::int32_t x;        // 0..32767
    std::int32_t y;        // 0..32767
    std::int32_t size;     // contact size
    std::int32_t width;    // contact width for the touch report
    std::int32_t height;   // contact height for the touch report
    std::uint8_t state;    // 0 no contact, non-zero touching
    std::int16_t engineX;  // engine's smoothed x in light units; not read by the reports
    std::int16_t engineY;
};
#pragma pack(pop)
static_assert(sizeof(TouchPoint) == 25);
static_assert(offsetof(TouchPoint, state) == 20);
static_assert(offsetof(TouchPoint, engineX) == 21);
static_assert(offsetof(TouchPoint, engineY) == 23);

}  // namespace yol
