#include "devicelib/calibration/calib_point.h"

namespace devicelib {
namespace {
// Smallest accepted ratio of the touches' spread across their main direction to the spread along
// it, as variances: 1e-6 is a width of 1/1000 of the length.
constexpr double kMinSpreadRatio = 1e-6;
}  // namespace

bool TouchesSpanArea(std::span<const CalibPoint> points) {
    if (points.empty()) {
        return false;
    }
    double meanX = 0.0, meanY = 0.0;
    for (const auto& p : points) {
        meanX += p.touchX;
        meanY += p.touchY;
    }
    meanX /= static_cast<double>(points.size());
    meanY /= static_cast<double>(points.size());
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (const auto& p : points) {
        const double dx = p.touchX - meanX;
        const double dy = p.touchY - meanY;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    const double trace = sxx + syy;
    const double det = sxx * syy - sxy * sxy;
    // det / trace^2 approximates the ratio of the small to the large principal variance.
    return trace > 0.0 && det > kMinSpreadRatio * trace * trace;
}

}  // namespace devicelib
