// The parts of mouse emulation both drivers run the same way on a touch's first entry: the settle
// window that keeps a landing finger from being taken for a click before it stayed or moved, and
// the press-and-hold right click. Each driver keeps these records where its design keeps the state
// and hands them in; what a step decides, the driver's own report writers carry out. Both records
// live in zero-filled framework contexts: all zero is their idle state.
#pragma once

#include <cstdint>

#include "yol/driver_config.h"

namespace yoldrv {

struct PointerPosition {
    std::int32_t x;  // 0..32767
    std::int32_t y;
};

struct ScreenSizeMm {
    std::uint32_t width;
    std::uint32_t height;
};

// A coordinate in mm across the screen's extent.
std::int64_t CoordinateToMm(std::int32_t coordinate, std::uint32_t extentMm);

struct SettleWindow {
    std::uint64_t time;  // interrupt time when the window began
    std::int32_t x;
    std::int32_t y;
    std::int32_t state;  // 0 idle, 1 settling, 2 settled
};

enum class Settle { Waiting, Settled };

void ResetSettle(SettleWindow& window);
// Click modes: a settling touch that leaves the window counts as settled on every such frame; the
// caller decides whether it stays settled.
Settle SettleForClick(SettleWindow& window, const yol::DriverConfig& settings, ScreenSizeMm screen,
                      PointerPosition p, std::uint64_t now);
// Pointer mode: leaving the window settles the touch for good.
Settle SettleForPointer(SettleWindow& window, const yol::DriverConfig& settings,
                        ScreenSizeMm screen, PointerPosition p, std::uint64_t now);

struct RightClickHold {
    std::uint32_t state;  // 0 idle, 1 timing a hold, 2 decided for this touch
    std::int32_t startX;  // mm
    std::int32_t startY;
    std::uint64_t startTime;  // system time, 100 ns
    std::uint64_t lastTime;
    std::int64_t elapsed;  // ms
};

enum class HoldReport { Left, Right, None };

struct HoldStep {
    bool started;       // this frame began timing a hold
    HoldReport report;  // what the pointer sends for this frame
};

// One frame of a touch in pointer mode: the hold is timed while right clicks are enabled and not
// yet decided; a touch that moves beyond the area ends it without a report, one that stays long
// enough sends the right button once, anything else moves or drags with the left button.
HoldStep StepRightClick(RightClickHold& hold, const yol::DriverConfig& settings,
                        ScreenSizeMm screen, PointerPosition p, std::uint64_t systemTime);

}  // namespace yoldrv
