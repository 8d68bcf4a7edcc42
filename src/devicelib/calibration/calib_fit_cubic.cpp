#include "devicelib/calibration/calib_fit_cubic.h"

#include <cmath>
#include <utility>

namespace devicelib {
namespace {

constexpr int kTerms = 10;

struct CubicTermInfo {
    int xPower;
    int yPower;
    yol::CubicTerm slot;  // where the coefficient goes in the block
};

// Solution order of the terms: 1, y, y^2, y^3, x, xy, xy^2, x^2, x^2y, x^3.
constexpr CubicTermInfo kTermOrder[kTerms] = {
    {0, 0, yol::A00}, {0, 1, yol::A01}, {0, 2, yol::A02}, {0, 3, yol::A03}, {1, 0, yol::A10},
    {1, 1, yol::A11}, {1, 2, yol::A12}, {2, 0, yol::A20}, {2, 1, yol::A21}, {3, 0, yol::A30},
};

// An entry counts as zero when it is this small against the scale of its row and column (the
// square roots of their original diagonal entries). Exact zeros alone are not enough: with
// degenerate points rounding leaves tiny non-zero pivots and huge coefficients.
constexpr double kPivotTolerance = 1e-11;

struct NormalEquations {
    double n[kTerms][kTerms];
    double rx[kTerms];
    double ry[kTerms];
};

NormalEquations BuildNormalEquations(std::span<const CalibPoint> points) {
    double moments[7][7] = {};  // [a][b]: sum of x^a y^b, a + b <= 6
    double rhsX[4][4] = {};     // [a][b]: sum of X x^a y^b, a + b <= 3
    double rhsY[4][4] = {};
    for (const auto& p : points) {
        double xp[7], yp[7];
        xp[0] = 1.0;
        yp[0] = 1.0;
        for (int k = 1; k < 7; ++k) {
            xp[k] = xp[k - 1] * p.touchX;
            yp[k] = yp[k - 1] * p.touchY;
        }
        for (int a = 0; a <= 6; ++a) {
            for (int b = 0; a + b <= 6; ++b) {
                moments[a][b] += xp[a] * yp[b];
                if (a + b <= 3) {
                    rhsX[a][b] += p.screenX * xp[a] * yp[b];
                    rhsY[a][b] += p.screenY * xp[a] * yp[b];
                }
            }
        }
    }
    NormalEquations eq;
    for (int r = 0; r < kTerms; ++r) {
        const auto& tr = kTermOrder[r];
        for (int c = 0; c < kTerms; ++c) {
            const auto& tc = kTermOrder[c];
            eq.n[r][c] = moments[tr.xPower + tc.xPower][tr.yPower + tc.yPower];
        }
        eq.rx[r] = rhsX[tr.xPower][tr.yPower];
        eq.ry[r] = rhsY[tr.xPower][tr.yPower];
    }
    return eq;
}

// Gauss-Jordan elimination with both right-hand sides; the pivot rows are not normalised, so the
// solution is rhs[r] / n[r][r].
bool Eliminate(NormalEquations& eq) {
    double rowScale[kTerms], colScale[kTerms];
    for (int r = 0; r < kTerms; ++r) {
        rowScale[r] = colScale[r] = std::sqrt(eq.n[r][r]);
    }
    for (int j = 0; j < kTerms; ++j) {
        int pivot = -1;
        for (int k = j; k < kTerms; ++k) {
            if (std::fabs(eq.n[k][j]) > kPivotTolerance * rowScale[k] * colScale[j]) {
                pivot = k;
                break;
            }
        }
        if (pivot < 0) {
            return false;
        }
        if (pivot != j) {
            std::swap(eq.n[pivot], eq.n[j]);
            std::swap(eq.rx[pivot], eq.rx[j]);
            std::swap(eq.ry[pivot], eq.ry[j]);
            std::swap(rowScale[pivot], rowScale[j]);
        }
        for (int i = 0; i < kTerms; ++i) {
            if (i == j) {
                continue;
            }
            const double factor = eq.n[i][j] / eq.n[j][j];
            eq.n[i][j] = 0.0;
            for (int c = j + 1; c < kTerms; ++c) {
                eq.n[i][c] -= factor * eq.n[j][c];
            }
            eq.rx[i] -= factor * eq.rx[j];
            eq.ry[i] -= factor * eq.ry[j];
        }
    }
    return true;
}

}  // namespace

bool Calib_FitCubic(std::span<const CalibPoint> points, yol::CalibAxisBlock& blockX,
                    yol::CalibAxisBlock& blockY) {
    if (points.size() < kCubicMinPoints || points.size() > kMaxCalibPoints ||
        !TouchesSpanArea(points)) {
        return false;
    }
    NormalEquations eq = BuildNormalEquations(points);
    if (!Eliminate(eq)) {
        return false;
    }
    yol::CalibAxisBlock x{}, y{};
    for (int r = 0; r < kTerms; ++r) {
        const float cx = static_cast<float>(eq.rx[r] / eq.n[r][r]);
        const float cy = static_cast<float>(eq.ry[r] / eq.n[r][r]);
        if (!std::isfinite(cx) || !std::isfinite(cy)) {
            return false;
        }
        x.SetFloat(kTermOrder[r].slot, cx);
        y.SetFloat(kTermOrder[r].slot, cy);
    }
    blockX = x;
    blockY = y;
    return true;
}

}  // namespace devicelib
