#include "devicelib/system/gesture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace yol {
namespace {

// Differences, squares and sums are taken in 64 bits so that coordinates of any unit give a
// finite length instead of a wrapped, negative square.
double Diff(std::int32_t a, std::int32_t b) {
    return static_cast<double>(static_cast<std::int64_t>(a) - b);
}

// Halved difference of the pair sums, rounding toward zero.
double MidShift(std::int32_t n1, std::int32_t n2, std::int32_t c1, std::int32_t c2) {
    const std::int64_t delta =
        (static_cast<std::int64_t>(n1) + n2) - (static_cast<std::int64_t>(c1) + c2);
    return static_cast<double>(delta / 2);
}

GestureResult TwoFingerResult(const GestureInput& n, const GestureInput& c) {
    const double dxp = Diff(c.x1, c.x2);
    const double dyp = Diff(c.y1, c.y2);
    const double dxn = Diff(n.x1, n.x2);
    const double dyn = Diff(n.y1, n.y2);
    const double lp = std::sqrt(dxp * dxp + dyp * dyp);
    const double ln = std::sqrt(dxn * dxn + dyn * dyn);
    // Rounding can put the sine of a quarter turn just past 1, where asin has no value.
    const double s = std::clamp((dyn * dxp - dxn * dyp) / (ln * lp), -1.0, 1.0);
    const double dot = dyn * dyp + dxn * dxp;
    GestureResult r{};
    r.scale = ln / lp;
    r.rotation = dot > 0 ? std::asin(s) : std::numbers::pi - std::asin(s);
    r.shiftX = MidShift(n.x1, n.x2, c.x1, c.x2);
    r.shiftY = MidShift(n.y1, n.y2, c.y1, c.y2);
    return r;
}

GestureResult Shift(double dx, double dy) {
    return GestureResult{1.0, 0.0, dx, dy};
}

}  // namespace

void Gesture_Compute(const GestureInput& now, GestureInput& context, GestureResult& result) {
    const bool first = now.valid1 && context.valid1;
    const bool second = now.valid2 && context.valid2;
    if (first && second) {
        result = TwoFingerResult(now, context);
    } else if (first) {
        result = Shift(Diff(now.x1, context.x1), Diff(now.y1, context.y1));
    } else if (second) {
        result = Shift(Diff(now.x2, context.x2), Diff(now.y2, context.y2));
    } else {
        result = Shift(0, 0);
    }
    context = now;
}

}  // namespace yol
