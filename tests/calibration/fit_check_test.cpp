// Fitted parameters count as a calibration only when they map every touch near its target, in the
// form of the product's family.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "calibration/calib_fit_check.h"

namespace yol::calib {
namespace {

// Each corner point pairs a touch with a target at the same place, 2048 or 30720 of 32768, so the
// identity maps every touch exactly onto its target.
constexpr std::array<FitPoint, 4> kCorners{{{2048, 2048, 2048, 2048},
                                            {30720, 2048, 30720, 2048},
                                            {2048, 30720, 2048, 30720},
                                            {30720, 30720, 30720, 30720}}};

// The x axis takes a10 as its first-order term and the y axis takes a01, with the same offset a00
// on both. So the case with 3000 shifts every touch by about 9 % of 32768 and still passes, while
// 3500, about 11 %, fails.
_YOL_CALIB_PARAS Linear(float a01, float a10, float a00) {
    _YOL_CALIB_PARAS params{};
    params.classic.x.SetLinear(0, kLinearA01, 0);
    params.classic.x.SetLinear(0, kLinearA10, a10);
    params.classic.x.SetLinear(0, kLinearA00, a00);
    params.classic.y.SetLinear(0, kLinearA01, a01);
    params.classic.y.SetLinear(0, kLinearA10, 0);
    params.classic.y.SetLinear(0, kLinearA00, a00);
    return params;
}

_YOL_CALIB_PARAS Standard(std::int16_t a0, std::int16_t c0) {
    _YOL_CALIB_PARAS params{};
    params.standard = {a0, 0, c0, 0, 1000, 0, 0, 0};
    return params;
}

// The diagonal is 1, 1, h33, so only h33 = 1 is the identity. A zero or infinite h33 is rejected.
_YOL_CALIB_PARAS Perspective(float h33) {
    _YOL_CALIB_PARAS params{};
    params.win8 = {1, 0, 0, 0, 1, 0, 0, 0, h33};
    return params;
}

struct CheckCase {
    const char* name;
    std::uint16_t productId;
    _YOL_CALIB_PARAS params;
    bool calibration;
};

// The product id picks the form that is checked: 0x84 uses classic, 0x81 uses standard and 0x8123
// uses Windows 8. Id 0x1234 matches none of these, so even identity parameters fail.
TEST(FitCheck, OnlyParametersThatMapTheTouchesNearTheirTargetsAreACalibration) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CheckCase cases[] = {
        {"classic identity", 0x84, Linear(1, 1, 0), true},
        {"classic 3000 off", 0x84, Linear(1, 1, 3000), true},
        {"classic a tenth off", 0x84, Linear(1, 1, 3500), false},
        {"classic zeroed", 0x84, Linear(0, 0, 0), false},
        {"classic not a number", 0x84, Linear(1, nan, 0), false},
        {"0x81 identity", 0x81, Standard(1000, 0), true},
        {"0x81 X doubled", 0x81, Standard(2000, 0), false},
        {"0x81 zeroed", 0x81, _YOL_CALIB_PARAS{}, false},
        {"Windows 8 identity", 0x8123, Perspective(1), true},
        {"Windows 8 no scale", 0x8123, Perspective(0), false},
        {"Windows 8 infinite", 0x8123, Perspective(std::numeric_limits<float>::infinity()), false},
        {"no family", 0x1234, Linear(1, 1, 0), false},
    };
    for (const CheckCase& c : cases) {
        EXPECT_EQ(FitPlacesTouchesOnTargets(c.productId, c.params, false, kCorners), c.calibration)
            << c.name;
    }
    // With no points there is nothing to place, so the check gives no calibration.
    EXPECT_FALSE(FitPlacesTouchesOnTargets(0x84, Linear(1, 1, 0), false, {})) << "no points";
}

TEST(FitCheck, TheCubicFormMapsThroughAllTenTerms) {
    _YOL_CALIB_PARAS params{};
    // In the cubic form, x taken from A10 and y taken from A01 alone give the identity.
    params.classic.x.SetFloat(A10, 1);
    params.classic.y.SetFloat(A01, 1);
    EXPECT_TRUE(FitPlacesTouchesOnTargets(0x84, params, true, kCorners));
    params.classic.x.SetFloat(A30, 1e-9f);  // 27 000 units at the far corner
    EXPECT_FALSE(FitPlacesTouchesOnTargets(0x84, params, true, kCorners));
}

}  // namespace
}  // namespace yol::calib
