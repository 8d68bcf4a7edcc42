/*
 * Builds the projective fit of product id 0x81 as an overdetermined linear system and converts its
 * solution into the controller's 16-bit storage. Multiplying out the denominator makes each
 * point's X equation p0 x + p1 y + p2 - p6 xX - p7 yX = X, and likewise for Y. The least-squares
 * solve is left to Calib_LeastSquares.
 */
#include "devicelib/calibration/calib_fit_projective.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace devicelib {
namespace {

// The products of target and touch are formed exactly (64-bit) and negated before they become
// doubles; 16-bit coordinates can overflow a 32-bit product.
double NegatedProduct(std::int32_t target, std::int32_t touch) {
    // The 64-bit product cannot overflow for any two 32-bit inputs. For example, 50000 x 50000 =
    // 2.5e9 would not fit in 32 bits.
    return static_cast<double>(-(static_cast<std::int64_t>(target) * touch));
}

// Truncates toward zero and then keeps the low 16 bits through unsigned casts. For example,
// 70000.9 becomes 70000 (0x11170) and is stored as 0x1170 = 4464, while -1.5 becomes -1 and is
// stored as -1.
bool TruncateToLow16(double value, std::int16_t& out) {
    if (!std::isfinite(value)) {
        return false;
    }
    const double truncated = std::trunc(value);
    if (truncated < -2147483648.0 || truncated > 2147483647.0) {
        return false;
    }
    const auto wide = static_cast<std::int32_t>(truncated);
    out = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(wide)));
    return true;
}

}  // namespace

bool Calib_FitProjective(std::span<const CalibPoint> points, LeastSquaresSolution& p) {
    if (points.size() < kProjectiveMinPoints || points.size() > kMaxCalibPoints ||
        !TouchesSpanArea(points)) {
        return false;
    }
    // Row 2i holds point i's X equation and row 2i+1 its Y equation; unknowns an equation does not
    // use stay zero.
    const std::size_t rows = 2 * points.size();
    std::vector<double> a(rows * kLeastSquaresUnknowns, 0.0);
    std::vector<double> b(rows, 0.0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& pt = points[i];
        const double x = pt.touchX, y = pt.touchY;
        double* rowX = &a[(2 * i) * kLeastSquaresUnknowns];
        double* rowY = &a[(2 * i + 1) * kLeastSquaresUnknowns];
        rowX[0] = x;
        rowX[1] = y;
        rowX[2] = 1.0;
        rowX[6] = NegatedProduct(pt.screenX, pt.touchX);
        rowX[7] = NegatedProduct(pt.screenX, pt.touchY);
        rowY[3] = x;
        rowY[4] = y;
        rowY[5] = 1.0;
        rowY[6] = NegatedProduct(pt.screenY, pt.touchX);
        rowY[7] = NegatedProduct(pt.screenY, pt.touchY);
        b[2 * i] = pt.screenX;
        b[2 * i + 1] = pt.screenY;
    }
    return Calib_LeastSquares(a, b, p);
}

bool StoreStandardParams(const LeastSquaresSolution& p, yol::StandardCalibParams& out) {
    // For example, p0 = 1.2345 stores 1234 and p2 = 512.7 stores 51.
    const double scaled[8] = {p[0] * 1000.0, p[1] * 1000.0, p[2] / 10.0,   p[3] * 1000.0,
                              p[4] * 1000.0, p[5] / 10.0,   p[6] * 1000.0, p[7] * 1000.0};
    std::int16_t stored[8];
    for (int i = 0; i < 8; ++i) {
        if (!TruncateToLow16(scaled[i], stored[i])) {
            return false;
        }
    }
    // out is written only after all eight values have converted.
    out = {stored[0], stored[1], stored[2], stored[3], stored[4], stored[5], stored[6], stored[7]};
    return true;
}

}  // namespace devicelib
