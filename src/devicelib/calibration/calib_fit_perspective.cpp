/*
 * Fits the Windows 8 family's perspective matrix. Each of four rounds takes a quad of touches from
 * the 4 x 4 grid and the matching target rectangle, maps the quad onto the unit square and the
 * square onto the rectangle, and adds the product to a sum that is averaged at the end. In
 * four-point mode every round uses the outer corners, so the average is that single homography.
 * Matrices are 4 x 4 for row vectors [x, y, 0, 1], and only rows and columns 0, 1 and 3 reach the
 * nine stored values.
 */
#include "devicelib/calibration/calib_fit_perspective.h"

#include <algorithm>
#include <cmath>

namespace devicelib {
namespace {

// Three corners count as collinear when the area they span is this small against the square of
// the quad's extent; such a quad has no homography.
constexpr float kMinCornerArea = 1e-6f;

struct Corners {
    std::array<float, 4> x;
    std::array<float, 4> y;
};

// Grid positions of the touch quads and column/row indices of the target rectangles, per round.
constexpr int kQuadSets[4][4] = {{0, 3, 12, 15}, {1, 2, 13, 14}, {4, 7, 8, 11}, {5, 6, 9, 10}};
struct RectIndices {
    int left, right, top, bottom;
};
// Each round's quad and rectangle cover the same grid cells: round 1 pairs touches 1, 2, 13 and 14
// with columns 1 and 2 and rows 0 and 3.
constexpr RectIndices kRectSets[4] = {{0, 3, 0, 3}, {1, 2, 0, 3}, {0, 3, 1, 2}, {1, 2, 1, 2}};

// Reads the round's four grid touches in the same corner order as the rectangle below, so the
// composed mapping sends quad corner i to rectangle corner i.
Corners Calib_LoadQuadSet(const PerspectiveInput& in, int set) {
    Corners c;
    for (int i = 0; i < 4; ++i) {
        c.x[i] = in.touchX[kQuadSets[set][i]];
        c.y[i] = in.touchY[kQuadSets[set][i]];
    }
    return c;
}

// Corners in the order (L, T), (R, T), (L, B), (R, B).
Corners Calib_LoadRectSet(const PerspectiveInput& in, int set) {
    const auto& r = kRectSets[set];
    const float l = in.screenX[r.left], rt = in.screenX[r.right];
    const float t = in.screenY[r.top], b = in.screenY[r.bottom];
    return {{l, rt, l, rt}, {t, t, b, b}};
}

// Rejects a zero or NaN extent (the negated test also catches NaN) or any near-collinear triple of
// corners. With an extent of 1000, a cross product of magnitude 1 or less fails. All four triples
// are tested because a single collinear triple already leaves no homography.
bool CornersSpanArea(const Corners& c) {
    const auto [minX, maxX] = std::minmax_element(c.x.begin(), c.x.end());
    const auto [minY, maxY] = std::minmax_element(c.y.begin(), c.y.end());
    const float extent = std::max(*maxX - *minX, *maxY - *minY);
    if (!(extent > 0.0f)) {
        return false;
    }
    constexpr int kTriples[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    for (const auto& t : kTriples) {
        const float ax = c.x[t[1]] - c.x[t[0]], ay = c.y[t[1]] - c.y[t[0]];
        const float bx = c.x[t[2]] - c.x[t[0]], by = c.y[t[2]] - c.y[t[0]];
        if (std::fabs(ax * by - ay * bx) <= kMinCornerArea * extent * extent) {
            return false;
        }
    }
    return true;
}

// Embeds a 3 x 3 projective matrix in the 4 x 4 form, keeping the unused z row and column as
// identity so that products preserve them.
Matrix4 FromProjective3(float a11, float a12, float a13, float a21, float a22, float a23, float a31,
                        float a32, float a33) {
    return {{{a11, a12, 0.0f, a13},
             {a21, a22, 0.0f, a23},
             {0.0f, 0.0f, 1.0f, 0.0f},
             {a31, a32, 0.0f, a33}}};
}

}  // namespace

// dx3 and dy3 measure how far the quad is from a parallelogram; when both are zero, a13 and a23
// are zero and the result is affine. d is zero when corners 1, 2 and 3 are collinear, which
// CornersSpanArea rejects before the fit calls this.
Matrix4 Calib_SquareToQuad(const std::array<float, 4>& x, const std::array<float, 4>& y) {
    const float dx1 = x[1] - x[2], dx2 = x[3] - x[2], dx3 = x[0] - x[1] + x[2] - x[3];
    const float dy1 = y[1] - y[2], dy2 = y[3] - y[2], dy3 = y[0] - y[1] + y[2] - y[3];
    const float d = dy2 * dx1 - dx2 * dy1;
    const float a13 = (dx3 * dy2 - dy3 * dx2) / d;
    const float a23 = (dy3 * dx1 - dx3 * dy1) / d;
    return FromProjective3(a13 * x[1] + x[1] - x[0], a13 * y[1] + y[1] - y[0], a13,
                           a23 * x[3] + x[3] - x[0], a23 * y[3] + y[3] - y[0], a23, x[0], y[0],
                           1.0f);
}

// Uses the adjugate of the 3 x 3 submatrix in rows and columns 0, 1 and 3. The [3][3] entry of the
// square-to-quad matrix is 1, which is why it does not appear in these formulas.
Matrix4 Calib_QuadToSquare(const std::array<float, 4>& x, const std::array<float, 4>& y) {
    const Matrix4 s = Calib_SquareToQuad(x, y);
    const float a = s[0][0], b = s[0][1], c = s[0][3];
    const float d = s[1][0], e = s[1][1], f = s[1][3];
    const float g = s[3][0], h = s[3][1];
    const float det = a * (e - f * h) + d * (c * h - b) + g * (b * f - c * e);
    return FromProjective3((e - f * h) / det, (c * h - b) / det, (b * f - c * e) / det,
                           (f * g - d) / det, (a - c * g) / det, (c * d - a * f) / det,
                           (h * d - g * e) / det, (g * b - h * a) / det, (e * a - d * b) / det);
}

Matrix4 Calib_MatMul4(const Matrix4& a, const Matrix4& b) {
    Matrix4 r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a[i][k] * b[k][j];
            }
            r[i][j] = sum;
        }
    }
    return r;
}

bool Calib_FitPerspective4(const PerspectiveInput& input, PerspectiveMode mode,
                           yol::Win8CalibParams& out) {
    // Sums the four rounds so that the scaling by 0.25 below gives their average.
    Matrix4 sum{};
    for (int round = 0; round < 4; ++round) {
        // Four-point mode reuses set 0 in every round, so the same 0.25 scale still yields one
        // homography.
        const int set = (mode == PerspectiveMode::FourPoints) ? 0 : round;
        const Corners quad = Calib_LoadQuadSet(input, set);
        const Corners rect = Calib_LoadRectSet(input, set);
        // One degenerate round fails the whole fit and leaves out untouched.
        if (!CornersSpanArea(quad) || !CornersSpanArea(rect)) {
            return false;
        }
        // With row vectors the left factor applies first: a touch goes to the unit square and then
        // onto the target rectangle.
        const Matrix4 h =
            Calib_MatMul4(Calib_QuadToSquare(quad.x, quad.y), Calib_SquareToQuad(rect.x, rect.y));
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                sum[i][j] += h[i][j];
            }
        }
    }
    // Keeps only the projective entries. h33 is the averaged [3][3] entry and is not rescaled to
    // 1.
    const yol::Win8CalibParams fitted = {
        sum[0][0] * 0.25f, sum[0][1] * 0.25f, sum[0][3] * 0.25f,
        sum[1][0] * 0.25f, sum[1][1] * 0.25f, sum[1][3] * 0.25f,
        sum[3][0] * 0.25f, sum[3][1] * 0.25f, sum[3][3] * 0.25f,
    };
    const float values[9] = {fitted.h11, fitted.h12, fitted.h13, fitted.h21, fitted.h22,
                             fitted.h23, fitted.h31, fitted.h32, fitted.h33};
    // Checks every entry before writing, so a division by zero or an overflow in any round leaves
    // out unchanged.
    for (float v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    out = fitted;
    return true;
}

}  // namespace devicelib
