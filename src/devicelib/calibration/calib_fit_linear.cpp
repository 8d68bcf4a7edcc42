#include "devicelib/calibration/calib_fit_linear.h"

#include <cmath>

namespace devicelib {
namespace {

// The determinant counts as zero when it is this small against the product of the diagonal (its
// upper bound for a normal matrix): rounding turns an exact zero into a tiny value.
constexpr double kDeterminantTolerance = 1e-12;

// Terms in the order 1, y, x; the inverse row times the right-hand side, each product rounded to
// single precision and the three summed in single precision.
float SolveRow(const double inverse[3][3], const double rhs[3], int row) {
    float sum = static_cast<float>(inverse[row][0] * rhs[0]);
    sum += static_cast<float>(inverse[row][1] * rhs[1]);
    sum += static_cast<float>(inverse[row][2] * rhs[2]);
    return sum;
}

LinearCoefficients Solve(const double inverse[3][3], const double rhs[3]) {
    return {SolveRow(inverse, rhs, 1), SolveRow(inverse, rhs, 2), SolveRow(inverse, rhs, 0)};
}

bool Finite(const LinearCoefficients& c) {
    return std::isfinite(c.a01) && std::isfinite(c.a10) && std::isfinite(c.a00);
}

}  // namespace

bool Calib_FitLinear(std::span<const CalibPoint> points, LinearCoefficients& x,
                     LinearCoefficients& y) {
    if (points.size() < kLinearMinPoints || points.size() > kMaxCalibPoints ||
        !TouchesSpanArea(points)) {
        return false;
    }
    double m00 = 0, m01 = 0, m10 = 0, m02 = 0, m11 = 0, m20 = 0;
    double rx[3] = {}, ry[3] = {};
    for (const auto& p : points) {
        const double tx = p.touchX, ty = p.touchY;
        m00 += 1.0;
        m01 += ty;
        m10 += tx;
        m02 += ty * ty;
        m11 += tx * ty;
        m20 += tx * tx;
        rx[0] += p.screenX;
        rx[1] += p.screenX * ty;
        rx[2] += p.screenX * tx;
        ry[0] += p.screenY;
        ry[1] += p.screenY * ty;
        ry[2] += p.screenY * tx;
    }
    const double n[3][3] = {{m00, m01, m10}, {m01, m02, m11}, {m10, m11, m20}};
    double cof[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r][c] = n[r1][c1] * n[r2][c2] - n[r1][c2] * n[r2][c1];
        }
    }
    const double det = n[0][0] * cof[0][0] + n[0][1] * cof[0][1] + n[0][2] * cof[0][2];
    if (det == 0.0 || std::fabs(det) <= kDeterminantTolerance * n[0][0] * n[1][1] * n[2][2]) {
        return false;
    }
    double inverse[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            inverse[r][c] = cof[c][r] / det;
        }
    }
    const LinearCoefficients fx = Solve(inverse, rx);
    const LinearCoefficients fy = Solve(inverse, ry);
    if (!Finite(fx) || !Finite(fy)) {
        return false;
    }
    x = fx;
    y = fy;
    return true;
}

}  // namespace devicelib
