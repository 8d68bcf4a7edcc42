/*
 * Decides, frame by frame, how a touch's first entry acts as a mouse. A settle window keeps a
 * landing touch Waiting until it leaves a double-click time and area around its first point. A
 * press-and-hold timer turns a still touch into one right-button report. Coordinates in 0..32767
 * are scaled to millimetres of the screen before any area test. The caller owns both records and
 * starts them at all zero; each call reads and updates them in place, and ResetSettle returns a
 * window to all zero.
 */
#include "drivershared/mouse_policy.h"

#include <cstdlib>

namespace yoldrv {

namespace {

constexpr std::uint64_t kTicksPerMs = 10000;  // 100 ns units
// Touch coordinates run 0..32767, so dividing by this span gives a fraction of the screen's
// extent.
constexpr std::int64_t kCoordinateSpan = 32768;

// Compares the points in whole millimetres, each axis on its own: with an area of 8, a move of 9
// mm along x alone is beyond, while 8 mm along both axes is not.
bool MovedBeyond(ScreenSizeMm screen, PointerPosition a, PointerPosition b, std::uint32_t areaMm) {
    const std::int64_t dx =
        std::llabs(CoordinateToMm(a.x, screen.width) - CoordinateToMm(b.x, screen.width));
    const std::int64_t dy =
        std::llabs(CoordinateToMm(a.y, screen.height) - CoordinateToMm(b.y, screen.height));
    return dx > areaMm || dy > areaMm;
}

bool InsideSettleWindow(const SettleWindow& w, const yol::DriverConfig& settings,
                        ScreenSizeMm screen, PointerPosition p, std::uint64_t now) {
    // DoubleClickTime is in ms and the window's time in 100 ns ticks, so 300 ms adds 3,000,000
    // ticks; a frame exactly at the end still counts as inside.
    if (now > w.time + std::uint64_t{settings.DoubleClickTime} * kTicksPerMs)
        return false;
    return !MovedBeyond(screen, p, {w.x, w.y}, settings.DoubleClickArea);
}

// Starts the window; true when the settings make the touch wait in it.
bool StartSettle(SettleWindow& w, const yol::DriverConfig& settings, PointerPosition p,
                 std::uint64_t now) {
    w.time = now;
    w.x = p.x;
    w.y = p.y;
    w.state = 1;
    // The state becomes 1 even when this returns false, so with a zero time only a frame with the
    // very same timestamp can still fall inside the window later.
    return settings.DoubleClickTime != 0 && settings.DoubleClickArea != 0;
}

}  // namespace

std::int64_t CoordinateToMm(std::int32_t coordinate, std::uint32_t extentMm) {
    // Multiplies before dividing to keep precision: coordinate 16384 on a 300 mm extent gives
    // 16384 * 300 / 32768 = 150 mm.
    return static_cast<std::int64_t>(coordinate) * extentMm / kCoordinateSpan;
}

void ResetSettle(SettleWindow& w) {
    w.state = 0;
    w.time = 0;
    w.x = 0;
    w.y = 0;
}

Settle SettleForClick(SettleWindow& w, const yol::DriverConfig& settings, ScreenSizeMm screen,
                      PointerPosition p, std::uint64_t now) {
    // A window at 2 keeps a click-mode touch waiting. One at 1 waits while the touch stays inside;
    // on leaving, it returns Settled without its state changing, so the next frame tests the same
    // window again.
    if (w.state == 2 || (w.state == 1 && InsideSettleWindow(w, settings, screen, p, now)))
        return Settle::Waiting;
    if (w.state == 0 && StartSettle(w, settings, p, now))
        return Settle::Waiting;
    return Settle::Settled;
}

Settle SettleForPointer(SettleWindow& w, const yol::DriverConfig& settings, ScreenSizeMm screen,
                        PointerPosition p, std::uint64_t now) {
    if (w.state == 0) {
        if (StartSettle(w, settings, p, now))
            return Settle::Waiting;
    } else if (w.state == 1 && InsideSettleWindow(w, settings, screen, p, now)) {
        return Settle::Waiting;
    }
    // Every frame that is not waiting latches the window at 2, including a first frame whose
    // settings disable the window.
    w.state = 2;
    return Settle::Settled;
}

HoldStep StepRightClick(RightClickHold& hold, const yol::DriverConfig& settings,
                        ScreenSizeMm screen, PointerPosition p, std::uint64_t systemTime) {
    HoldStep step{false, HoldReport::Left};
    // Disabled right clicks and an already decided touch both return the default: not started,
    // left button.
    if (settings.EnableRightClick != 1 || hold.state == 2)
        return step;
    const auto px = static_cast<std::int32_t>(CoordinateToMm(p.x, screen.width));
    const auto py = static_cast<std::int32_t>(CoordinateToMm(p.y, screen.height));
    if (hold.state == 0) {
        hold.state = 1;
        hold.elapsed = 0;
        hold.startX = px;
        hold.startY = py;
        hold.startTime = systemTime;
        step.started = true;
    }
    hold.lastTime = systemTime;
    // A touch held 1,000 ms spans 10,000,000 ticks, which gives an elapsed time of 1000.
    hold.elapsed = static_cast<std::int64_t>((systemTime - hold.startTime) / kTicksPerMs);
    const std::uint32_t area = settings.RightClickArea;
    // Movement is tested before time, so a touch that both moved past the area and held long
    // enough ends with no report rather than a right click.
    if (std::llabs(std::int64_t{px} - hold.startX) > area ||
        std::llabs(std::int64_t{py} - hold.startY) > area) {
        hold.state = 2;
        step.report = HoldReport::None;
        return step;
    }
    if (hold.elapsed >= std::int64_t{settings.RightClickTime}) {
        hold.state = 2;
        step.report = HoldReport::Right;
    }
    return step;
}

}  // namespace yoldrv
