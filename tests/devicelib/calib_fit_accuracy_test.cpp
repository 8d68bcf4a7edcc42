// Touches generated through known distortions are fitted; the parameters, applied the way their
// consumer applies them, must bring every touch back onto its target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "calib_fixtures.h"
#include "devicelib/calibration/calib_exports.h"
#include "devicelib/calibration/calib_fit_projective.h"
#include "support/machine_test.h"

namespace devicelib {
namespace {

using namespace devicelib_test;
using yol::testing::MachineParamTest;

enum class Family { ClassicCubic, ClassicLinear, Standard81, Win8 };

struct FitCase {
    const char* name;
    Family family;
    int points;
    Point (*distort)(Point);
    double tolerance;  // screen units of 0..32768, on each axis
};

std::int16_t ProductIdOf(Family f) {
    switch (f) {
        case Family::Standard81:
            return 0x81;
        case Family::Win8:
            return 0xA5;
        default:
            return 0x84;
    }
}

PointSet MakeSet(const FitCase& c, int orientation) {
    const int n = static_cast<int>(std::lround(std::sqrt(c.points)));
    PointSet set = MakeGrid(n, c.distort, orientation);
    if (c.family == Family::Win8 && c.points == 16) {
        set = ToClusterOrder(set);
    }
    if (c.family == Family::Win8) {
        PadTouchArrays(set);
    }
    return set;
}

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class CalibFitAccuracyTest : public MachineParamTest<FitCase> {};

TEST_P(CalibFitAccuracyTest, FittedParametersMapEveryTouchOntoItsTarget) {
    const FitCase& c = GetParam();
    for (int orientation = 0; orientation < 4; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        PointSet set = MakeSet(c, orientation);
        const PointSet original = set;
        std::vector<std::int32_t> order(set.Count());
        for (int i = 0; i < set.Count(); ++i)
            order[i] = i;

        yol::_YOL_CALIB_PARAS params;
        std::memset(&params, 0, sizeof params);
        const std::uint8_t result =
            GetCalibrateData(ProductIdOf(c.family), set.screenX.data(), set.screenY.data(),
                             set.touchX.data(), set.touchY.data(), set.Count(), order.data(),
                             &params, c.family == Family::ClassicCubic ? 1 : 0);
        ASSERT_EQ(result, 1);

        LeastSquaresSolution p{};
        if (c.family == Family::Standard81) {
            std::vector<CalibPoint> pairs;
            for (int i = 0; i < set.Count(); ++i) {
                pairs.push_back({set.touchX[i], set.touchY[i], set.screenX[i], set.screenY[i]});
            }
            ASSERT_TRUE(Calib_FitProjective(pairs, p));
            yol::StandardCalibParams stored;
            ASSERT_TRUE(StoreStandardParams(p, stored));
            EXPECT_EQ(std::memcmp(&stored, &params.standard, sizeof stored), 0);
        }

        for (int i = 0; i < original.Count(); ++i) {
            const std::int32_t tx = original.touchX[i], ty = original.touchY[i];
            Point mapped{};
            switch (c.family) {
                case Family::ClassicCubic:
                    mapped = MapThroughDriver(params, true, tx, ty);
                    break;
                case Family::ClassicLinear:
                    mapped = MapThroughDriver(params, false, tx, ty);
                    break;
                case Family::Standard81: {
                    const double w = p[6] * tx + p[7] * ty + 1.0;
                    mapped = {(p[0] * tx + p[1] * ty + p[2]) / w,
                              (p[3] * tx + p[4] * ty + p[5]) / w};
                    break;
                }
                case Family::Win8:
                    mapped = ApplyWin8(params.win8, tx, ty);
                    break;
            }
            EXPECT_NEAR(mapped.x, original.screenX[i], c.tolerance) << "point " << i;
            EXPECT_NEAR(mapped.y, original.screenY[i], c.tolerance) << "point " << i;
        }
    }
}

// Integer touches carry up to half a unit of rounding; the driver's truncation adds up to one.
const FitCase kCases[] = {
    {"CubicAffine16", Family::ClassicCubic, 16, Affine, 2.0},
    {"CubicAffine25", Family::ClassicCubic, 25, Affine, 2.0},
    {"CubicMildCubic16", Family::ClassicCubic, 16, MildCubic, 2.0},
    {"CubicMildCubic25", Family::ClassicCubic, 25, MildCubic, 2.0},
    {"CubicProjective25", Family::ClassicCubic, 25, Projective, 2.0},
    {"LinearAffine4", Family::ClassicLinear, 4, Affine, 2.0},
    {"LinearAffine9", Family::ClassicLinear, 9, Affine, 2.0},
    {"LinearAffine16", Family::ClassicLinear, 16, Affine, 2.0},
    {"LinearAffine25", Family::ClassicLinear, 25, Affine, 2.0},
    {"Standard81Affine4", Family::Standard81, 4, Affine, 1.0},
    {"Standard81Projective4", Family::Standard81, 4, Projective, 1.0},
    {"Standard81Projective9", Family::Standard81, 9, Projective, 1.0},
    {"Standard81Projective16", Family::Standard81, 16, Projective, 1.0},
    {"Standard81Projective25", Family::Standard81, 25, Projective, 1.0},
    {"Win8Affine4", Family::Win8, 4, Affine, 1.0},
    {"Win8Projective4", Family::Win8, 4, Projective, 1.0},
    // Each quad's homography is exact for its own corners; the average of the four carries the
    // rounding of the other touches.
    {"Win8Affine16", Family::Win8, 16, Affine, 2.0},
    {"Win8Projective16", Family::Win8, 16, Projective, 2.0},
};

INSTANTIATE_TEST_SUITE_P(Families, CalibFitAccuracyTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace devicelib
