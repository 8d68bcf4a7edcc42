// Small views of the device record that every step of the frame path shares: the two touch-point
// tables, the product family, what "touching" means for it and the contact limit.
#pragma once

#include <cstdint>
#include <span>

#include "yol/product_ids.h"
#include "yol/touch_point.h"
#include "yol/work_mode.h"
#include "yolusb/pipeline/frame_context.h"

namespace yolusb::pipeline {

// Legacy status bytes that mean a finger is down.
inline constexpr std::uint8_t kLegacyTouchDown = 0x81;
inline constexpr std::uint8_t kLegacyTouchMove = 0x82;

inline std::span<yol::TouchPoint> CurrentTable(const bringup::FrameBuffers& buffers) {
    if (buffers.currentTable == nullptr)
        return {};
    return {buffers.currentTable, static_cast<std::size_t>(yol::kMaxTouchPoints)};
}
inline std::span<yol::TouchPoint> PreviousTable(const bringup::FrameBuffers& buffers) {
    if (buffers.previousTable == nullptr)
        return {};
    return {buffers.previousTable, static_cast<std::size_t>(yol::kMaxTouchPoints)};
}

// MaxPoints when it is usable (1..10) and both tables exist; 0 otherwise.
inline int UsableMaxPoints(const yol::ScreenProperty& screen,
                           const bringup::FrameBuffers& buffers) {
    const int n = screen.MaxPoints;
    if (n < 1 || n > yol::kMaxTouchPoints)
        return 0;
    if (buffers.currentTable == nullptr || buffers.previousTable == nullptr)
        return 0;
    return n;
}

inline yol::WorkMode WorkModeOf(const FrameContext& ctx) {
    return yol::EffectiveWorkMode(ctx.workMode);
}

// Controllers that send ready points run the settle window in mouse emulation.
inline bool HasFirmwarePoints(const FrameContext& ctx) {
    const std::uint16_t pid = ProductIdOf(ctx);
    return pid == yol::kLegacyProductId || pid == yol::kPointFrameProductId;
}

// Mouse emulation's view of entry 0: the legacy controller keeps its status byte.
inline bool IsTouchingForMouse(const FrameContext& ctx, const yol::TouchPoint& entry) {
    if (ProductIdOf(ctx) == yol::kLegacyProductId) {
        return entry.state == kLegacyTouchDown || entry.state == kLegacyTouchMove;
    }
    return entry.state != 0;
}

inline std::uint16_t ClampCoordinate(std::int64_t value) {
    if (value < 0)
        return 0;
    if (value > yol::kCoordinateMax)
        return static_cast<std::uint16_t>(yol::kCoordinateMax);
    return static_cast<std::uint16_t>(value);
}

// Reports in one burst: one when at most a single slot is involved now and in the previous frame,
// else every slot up to maxPoints.
int BurstSize(std::span<const yol::TouchPoint> current, std::span<const yol::TouchPoint> previous,
              int maxPoints);

int CountTouching(std::span<const yol::TouchPoint> table, int count);

}  // namespace yolusb::pipeline
