// Axis inversion by the frame's origin corner, and the Windows 8 edge stretch.
#include <algorithm>
#include <cmath>

#include "yol/screen_property.h"
#include "yolusb/engines/engine_b.h"
#include "yolusb/pipeline/frame_state.h"
#include "yolusb/pipeline/pipeline.h"

namespace yolusb {

using namespace pipeline;

void ApplyAxisInversion(const FrameContext& ctx, yol::TouchPoint& entry) {
    switch (static_cast<yol::DefaultOrigin>(ctx.blocks.screen.DefaultOriginValue())) {
        case yol::DefaultOrigin::RightUp:
            entry.x = yol::kCoordinateMax - entry.x;
            break;
        case yol::DefaultOrigin::LeftDown:
            entry.y = yol::kCoordinateMax - entry.y;
            break;
        case yol::DefaultOrigin::RightDown:
            entry.x = yol::kCoordinateMax - entry.x;
            entry.y = yol::kCoordinateMax - entry.y;
            break;
        default:
            break;
    }
}

namespace {

// Windows 8 is 6.2; every later version compares above it.
bool IsWindows8OrLater(const FrameContext& ctx) {
    return ctx.osMajor > 6 || (ctx.osMajor == 6 && ctx.osMinor >= 2);
}

// Rounded through 5e7 and back, then cut, as the coordinates have always been.
std::int32_t ToCoordinate(double lights, double scale) {
    const double value = lights * scale;
    return static_cast<std::int32_t>((value * 5e7) / 5e7);
}

// Engines B and F scale a margin beyond the outer lights into 0..32767 as well; the others
// scale the lights alone.
engines::BeamPoint OutputMarginOf(const FrameContext& ctx) {
    if (ProductIdOf(ctx) != yol::kModel85ProductId)
        return {0, 0};
    const engines::BeamPoint m = ctx.family.engineFSelected
                                     ? engines::EngineFOutputMargin(ctx.engineState)
                                     : engines::EngineBOutputMargin(ctx.engineState);
    const auto usable = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
    return {usable(m.x), usable(m.y)};
}

}  // namespace

void StretchEdgePoints(FrameContext& ctx, int count, double margin, double offset) {
    const engines::EngineStateHead& head = ctx.engineState.head;
    if (!IsWindows8OrLater(ctx) || head.nX < 2 || head.nY < 2)
        return;
    if (count <= 0 || margin <= 0 || offset <= 0 || ctx.buffers.currentTable == nullptr)
        return;
    count = std::min(count, yol::kMaxTouchPoints);
    const double W = head.nX - 1;
    const double H = head.nY - 1;
    const int middleTop = (head.nY - 1) / 3;
    const int middleBottom = (2 * head.nY - 2) / 3;
    // Back to light indices through the engine's own output scale, so that a contact the stretch
    // leaves alone keeps its place (calibration mode reports it unstretched).
    const engines::BeamPoint m = OutputMarginOf(ctx);
    const double spanX = W + 2 * m.x;
    const double spanY = H + 2 * m.y;
    for (int i = 0; i < count; ++i) {
        if (head.outState[i] == 0)
            continue;
        yol::TouchPoint& entry = ctx.buffers.currentTable[i];
        double gx = entry.x * spanX / 32767.0 - m.x;
        double gy = entry.y * spanY / 32767.0 - m.y;
        if (W - margin < gx && gx < W && 5 <= gy && gy <= H - 5) {
            gx = std::min(gx + offset, W);
            if (middleTop < gy && gy < middleBottom)
                gx = std::min(gx + 0.5, W);
        }
        if (H - margin < gy && gy < H && 5 <= gx && gx <= W - 5)
            gy = std::min(gy + offset, H);
        if (0 < gx && gx < 5 && 5 <= gy && gy <= H - 5)
            gx = std::max(gx - offset, 0.0);
        if (0 < gy && gy < 5 && 5 <= gx && gx <= W - 5)
            gy = std::max(gy - offset, 0.0);
        entry.x = ToCoordinate(gx + m.x, head.scaleX);
        entry.y = ToCoordinate(gy + m.y, head.scaleY);
    }
}

}  // namespace yolusb
