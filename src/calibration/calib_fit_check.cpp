/*
 * Checks that fitted parameters place every recorded touch near its target. MapTouch picks the
 * mapping of the product's family (Windows 8 perspective matrix, the standard product's projective
 * form, or the classic polynomial per axis), and FitPlacesTouchesOnTargets rejects an empty point
 * list and stops at the first point that maps nowhere, to a non-finite place, or too far from its
 * target.
 */
#include "calibration/calib_fit_check.h"

#include <cmath>
#include <optional>

#include "yol/product_ids.h"

namespace yol::calib {

namespace {

struct Mapped {
    double x = 0, y = 0;
};

// The powers (i, j) of x^i y^j of each cubic coefficient, in block order.
constexpr int kCubicPowers[kCubicTerms][2] = {{0, 3}, {1, 2}, {2, 1}, {3, 0}, {0, 2},
                                              {1, 1}, {2, 0}, {0, 1}, {1, 0}, {0, 0}};

// The linear form uses only row 0 of the block (a01·y + a10·x + a00); the cubic form sums the ten
// float coefficients, each times the powers kCubicPowers gives, e.g. term 1 is x·y².
double Polynomial(const CalibAxisBlock& block, bool cubic, double x, double y) {
    if (!cubic) {
        return block.Linear(0, kLinearA01) * y + block.Linear(0, kLinearA10) * x +
               block.Linear(0, kLinearA00);
    }
    double sum = 0;
    for (std::size_t term = 0; term < kCubicTerms; ++term) {
        sum += block.Float(term) * std::pow(x, kCubicPowers[term][0]) *
               std::pow(y, kCubicPowers[term][1]);
    }
    return sum;
}

// The stored coefficients are the fitted ones times 1000, the offsets divided by 10.
std::optional<Mapped> Projective(const StandardCalibParams& p, double x, double y) {
    // The constant 1000 matches the coefficients' ×1000 scale, and 10000 undoes both that scale
    // and the offsets' division by 10; the negated test also rejects a NaN weight.
    const double w = p.A2 * x + p.B2 * y + 1000.0;
    if (!(w > 0.0)) {
        return std::nullopt;
    }
    return Mapped{(p.A0 * x + p.B0 * y + 10000.0 * p.C0) / w,
                  (p.A1 * x + p.B1 * y + 10000.0 * p.C1) / w};
}

std::optional<Mapped> Perspective(const Win8CalibParams& h, double x, double y) {
    // Written as !(w > 0) so a NaN weight fails as well as a zero or negative one.
    const double w = h.h13 * x + h.h23 * y + h.h33;
    if (!(w > 0.0)) {
        return std::nullopt;
    }
    return Mapped{(h.h11 * x + h.h21 * y + h.h31) / w, (h.h12 * x + h.h22 * y + h.h32) / w};
}

std::optional<Mapped> MapTouch(std::uint16_t productId, const _YOL_CALIB_PARAS& params, bool cubic,
                               const FitPoint& point) {
    const double x = point.touchX;
    const double y = point.touchY;
    if (IsWin8ProductId(productId)) {
        return Perspective(params.win8, x, y);
    }
    if (productId == kStandardProductId) {
        // The controller takes a touch as its unsigned 16-bit count.
        return Projective(params.standard, static_cast<std::uint16_t>(point.touchX),
                          static_cast<std::uint16_t>(point.touchY));
    }
    if (IsClassicProductId(productId)) {
        return Mapped{Polynomial(params.classic.x, cubic, x, y),
                      Polynomial(params.classic.y, cubic, x, y)};
    }
    // An unknown product has no mapping, so its fit never passes.
    return std::nullopt;
}

bool Near(double mapped, std::int32_t target) {
    // The tolerance is 3276.8 units on each axis; an infinite or NaN place, e.g. from a pow
    // overflow, never counts as near.
    return std::isfinite(mapped) && std::abs(mapped - target) <= kFitTolerance;
}

}  // namespace

bool FitPlacesTouchesOnTargets(std::uint16_t productId, const _YOL_CALIB_PARAS& params, bool cubic,
                               std::span<const FitPoint> points) {
    if (points.empty()) {
        return false;
    }
    for (const FitPoint& point : points) {
        const auto mapped = MapTouch(productId, params, cubic, point);
        if (!mapped || !Near(mapped->x, point.screenX) || !Near(mapped->y, point.screenY)) {
            return false;
        }
    }
    return true;
}

}  // namespace yol::calib
