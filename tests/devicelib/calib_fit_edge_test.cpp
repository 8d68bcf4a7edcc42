// The fits' documented cases and the inputs they must refuse without touching the parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "calib_fixtures.h"
#include "devicelib/calibration/calib_exports.h"
#include "devicelib/calibration/calib_fit_projective.h"
#include "support/machine_test.h"

namespace devicelib {
namespace {

using namespace devicelib_test;
using yol::testing::MachineParamTest;
using yol::testing::MachineTest;

class CalibFitEdgeTest : public MachineTest {};

yol::_YOL_CALIB_PARAS Sentinel() {
    yol::_YOL_CALIB_PARAS params;
    for (std::size_t i = 0; i < sizeof params.bytes; ++i) {
        params.bytes[i] = static_cast<std::uint8_t>(0x5A ^ i);
    }
    return params;
}

bool SameBytes(const yol::_YOL_CALIB_PARAS& a, const yol::_YOL_CALIB_PARAS& b) {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

std::uint8_t Fit(std::uint16_t productId, PointSet& set, yol::_YOL_CALIB_PARAS& params, bool cubic,
                 std::vector<std::int32_t> order = {}) {
    if (order.empty()) {
        for (int i = 0; i < set.Count(); ++i)
            order.push_back(i);
    }
    return GetCalibrateData(static_cast<std::int16_t>(productId), set.screenX.data(),
                            set.screenY.data(), set.touchX.data(), set.touchY.data(), set.Count(),
                            order.data(), &params, cubic ? 1 : 0);
}

TEST_F(CalibFitEdgeTest, LinearFitOfAnExactPlaneGivesItsCoefficients) {
    // X = 2x + 3y + 5 on a 3 x 3 grid of touches; Y = x - y + 100.
    PointSet set;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const int x = 1000 + 7000 * col, y = 2000 + 6000 * row;
            set.touchX.push_back(x);
            set.touchY.push_back(y);
            set.screenX.push_back(2 * x + 3 * y + 5);
            set.screenY.push_back(x - y + 100);
        }
    }
    yol::_YOL_CALIB_PARAS params = Sentinel();
    const yol::_YOL_CALIB_PARAS before = params;
    ASSERT_EQ(Fit(0x80, set, params, false), 1);
    EXPECT_NEAR(params.classic.x.Float(0), 3.0f, 1e-5f);
    EXPECT_NEAR(params.classic.x.Float(1), 2.0f, 1e-5f);
    EXPECT_NEAR(params.classic.x.Float(2), 5.0f, 0.02f);
    EXPECT_NEAR(params.classic.y.Float(0), -1.0f, 1e-5f);
    EXPECT_NEAR(params.classic.y.Float(1), 1.0f, 1e-5f);
    EXPECT_NEAR(params.classic.y.Float(2), 100.0f, 0.02f);
    // Bytes past the three coefficients of each axis keep what they held.
    EXPECT_EQ(std::memcmp(params.bytes + 12, before.bytes + 12, 58 - 12), 0);
    EXPECT_EQ(std::memcmp(params.bytes + 70, before.bytes + 70, 116 - 70), 0);
}

TEST_F(CalibFitEdgeTest, CubicFitClearsTheBytesPastItsCoefficients) {
    PointSet set = MakeGrid(5, Affine, 0);
    yol::_YOL_CALIB_PARAS params = Sentinel();
    ASSERT_EQ(Fit(0x86, set, params, true), 1);
    for (std::size_t axis = 0; axis < 2; ++axis) {
        for (std::size_t i = 40; i < 58; ++i) {
            EXPECT_EQ(params.bytes[58 * axis + i], 0) << axis << ":" << i;
        }
    }
}

TEST_F(CalibFitEdgeTest, Standard81StorageTruncatesTowardZeroAndKeepsTheLow16Bits) {
    LeastSquaresSolution p = {0.9999996, 40.0, -15.7, -0.0004, 1.5, 157.9, 1e-6, -0.0123456};
    yol::StandardCalibParams s{};
    ASSERT_TRUE(StoreStandardParams(p, s));
    EXPECT_EQ(s.A0, 999);
    EXPECT_EQ(s.B0, static_cast<std::int16_t>(40000 - 65536));
    EXPECT_EQ(s.C0, -1);
    EXPECT_EQ(s.A1, 0);
    EXPECT_EQ(s.B1, 1500);
    EXPECT_EQ(s.C1, 15);
    EXPECT_EQ(s.A2, 0);
    EXPECT_EQ(s.B2, -12);

    // Beyond 32 bits or not a number there is nothing to keep: refused, output unchanged.
    const yol::StandardCalibParams before = s;
    for (double bad : {3e6, -3e6, double(NAN), double(INFINITY)}) {
        LeastSquaresSolution q = p;
        q[0] = bad;
        EXPECT_FALSE(StoreStandardParams(q, s)) << bad;
        EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
    }
}

TEST_F(CalibFitEdgeTest, Standard81FollowsTheOrderTable) {
    PointSet set = MakeGrid(3, Projective, 1);
    PointSet shuffled = set;
    // The touches handed over in reverse; the order table names the touch of each target.
    std::vector<std::int32_t> order(set.Count());
    for (int i = 0; i < set.Count(); ++i) {
        const int j = set.Count() - 1 - i;
        shuffled.touchX[j] = set.touchX[i];
        shuffled.touchY[j] = set.touchY[i];
        order[i] = j;
    }
    yol::_YOL_CALIB_PARAS straight = Sentinel(), reordered = Sentinel();
    ASSERT_EQ(Fit(0x81, set, straight, false), 1);
    ASSERT_EQ(Fit(0x81, shuffled, reordered, false, order), 1);
    EXPECT_EQ(std::memcmp(&straight.standard, &reordered.standard, 16), 0);
    EXPECT_EQ(std::memcmp(straight.bytes + 16, Sentinel().bytes + 16, 100), 0);
}

TEST_F(CalibFitEdgeTest, Win8FourTouchesOnTheirTargetsGiveTheIdentityAndSpreadTheCorners) {
    PointSet set;
    set.screenX = {1000, 30000, 1000, 30000};
    set.screenY = {2000, 2000, 31000, 31000};
    set.touchX = set.screenX;
    set.touchY = set.screenY;
    PadTouchArrays(set);
    yol::_YOL_CALIB_PARAS params = Sentinel();
    std::vector<std::int32_t> order = {0, 1, 2, 3};
    ASSERT_EQ(GetCalibrateData(0xF1, set.screenX.data(), set.screenY.data(), set.touchX.data(),
                               set.touchY.data(), 4, order.data(), &params, 0),
              1);
    const float expected[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float got[9] = {params.win8.h11, params.win8.h12, params.win8.h13,
                          params.win8.h21, params.win8.h22, params.win8.h23,
                          params.win8.h31, params.win8.h32, params.win8.h33};
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(got[i], expected[i], i >= 6 && i != 8 ? 1e-2 : 1e-6) << i;
    }
    // The second point now also sits at 3, the third at 12 and the fourth at 15.
    EXPECT_EQ(set.touchX[3], 30000);
    EXPECT_EQ(set.touchY[3], 2000);
    EXPECT_EQ(set.touchX[12], 1000);
    EXPECT_EQ(set.touchY[12], 31000);
    EXPECT_EQ(set.touchX[15], 30000);
    EXPECT_EQ(set.touchY[15], 31000);
    EXPECT_EQ(std::memcmp(params.bytes + 36, Sentinel().bytes + 36, 80), 0);
}

TEST_F(CalibFitEdgeTest, Product7xxxRunsTheClassicFitThenOverwritesWithThePerspective) {
    PointSet set = MakeGrid(2, Affine, 0);
    PadTouchArrays(set);
    PointSet classicOnly = MakeGrid(2, Affine, 0);
    yol::_YOL_CALIB_PARAS both = Sentinel(), classic = Sentinel(), win8 = Sentinel();
    ASSERT_EQ(Fit(0x80, classicOnly, classic, false), 1);
    PointSet win8Set = set;
    ASSERT_EQ(Fit(0xA5, win8Set, win8, false), 1);
    ASSERT_EQ(Fit(0x7001, set, both, false), 1);
    EXPECT_EQ(std::memcmp(both.bytes, win8.bytes, 36), 0);
    EXPECT_EQ(std::memcmp(both.bytes + 58, classic.bytes + 58, 12), 0);
}

// Inputs every fit must refuse: result 0, the union byte for byte as it was, no NaN or infinity.
struct RefusedCase {
    const char* name;
    std::uint16_t productId;
    bool cubic;
    PointSet (*make)();
    std::vector<std::int32_t> order;
};

PointSet Grid(int n) {
    return MakeGrid(n, Affine, 0);
}
PointSet OnALine() {
    PointSet s = Grid(5);
    for (int i = 0; i < s.Count(); ++i)
        s.touchY[i] = 2 * s.touchX[i] + 1;
    return s;
}
PointSet OnAHorizontalLine() {
    PointSet s = Grid(5);
    for (int i = 0; i < s.Count(); ++i)
        s.touchY[i] = 9000;
    return s;
}
PointSet AllOnOneSpot() {
    PointSet s = Grid(5);
    for (int i = 0; i < s.Count(); ++i) {
        s.touchX[i] = 16000;
        s.touchY[i] = 16000;
    }
    return s;
}
PointSet OnTwoVerticalLines() {
    PointSet s = Grid(5);
    for (int i = 0; i < s.Count(); ++i)
        s.touchX[i] = (i % 2) ? 4000 : 28000;
    return s;
}
PointSet SixtyFivePoints() {
    PointSet s;
    for (int i = 0; i < 65; ++i) {
        s.touchX.push_back(1000 + 450 * i);
        s.touchY.push_back(1000 + (i * 7919) % 30000);
        s.screenX.push_back(s.touchX.back());
        s.screenY.push_back(s.touchY.back());
    }
    return s;
}
PointSet Win8CornersCollinear() {
    PointSet s = Grid(2);
    s.touchX[2] = s.touchX[0] + 2 * (s.touchX[1] - s.touchX[0]);
    s.touchY[2] = s.touchY[0] + 2 * (s.touchY[1] - s.touchY[0]);
    PadTouchArrays(s);
    return s;
}
PointSet Win8Padded(PointSet s) {
    PadTouchArrays(s);
    return s;
}
PointSet FirstPoints(PointSet s, std::size_t count) {
    s.screenX.resize(count);
    s.screenY.resize(count);
    s.touchX.resize(count);
    s.touchY.resize(count);
    return s;
}

const RefusedCase kRefused[] = {
    {"CubicNinePoints", 0x84, true, [] { return Grid(3); }, {}},
    {"LinearTwoPoints", 0x84, false, [] { return FirstPoints(Grid(2), 2); }, {}},
    {"CubicTouchesOnALine", 0x84, true, OnALine, {}},
    {"LinearTouchesOnALine", 0x84, false, OnALine, {}},
    {"LinearTouchesOnAHorizontalLine", 0x85, false, OnAHorizontalLine, {}},
    {"CubicTouchesOnOneSpot", 0x87, true, AllOnOneSpot, {}},
    {"CubicTouchesOnTwoLines", 0x87, true, OnTwoVerticalLines, {}},
    {"CubicSixtyFivePoints", 0x84, true, SixtyFivePoints, {}},
    {"LinearSixtyFivePoints", 0x84, false, SixtyFivePoints, {}},
    {"Standard81ThreePoints", 0x81, false, [] { return FirstPoints(Grid(2), 3); }, {}},
    {"Standard81TouchesOnALine", 0x81, false, OnALine, {}},
    {"Standard81OrderEntryPastThePoints", 0x81, false, [] { return Grid(2); }, {0, 1, 2, 4}},
    {"Standard81NegativeOrderEntry", 0x81, false, [] { return Grid(2); }, {0, -1, 2, 3}},
    {"Standard81SixtyFivePoints", 0x81, false, SixtyFivePoints, {}},
    {"Win8ThreePoints", 0xA5, false, [] { return Win8Padded(FirstPoints(Grid(2), 3)); }, {}},
    {"Win8CornersCollinear", 0xA5, false, Win8CornersCollinear, {}},
    {"Win8CornersOnOneSpot", 0xB3, false, [] { return Win8Padded(AllOnOneSpot()); }, {}},
    {"UnknownProduct", 0x1234, false, [] { return Grid(5); }, {}},
};

class CalibFitRefusedTest : public MachineParamTest<RefusedCase> {};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(CalibFitRefusedTest, ReturnsFailureAndLeavesTheUnionUnchanged) {
    const RefusedCase& c = GetParam();
    PointSet set = c.make();
    yol::_YOL_CALIB_PARAS params = Sentinel();
    EXPECT_EQ(Fit(c.productId, set, params, c.cubic, c.order), 0);
    EXPECT_TRUE(SameBytes(params, Sentinel()));
}

INSTANTIATE_TEST_SUITE_P(Inputs, CalibFitRefusedTest, testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalibFitEdgeTest, RefusesNullArraysAndNegativeCounts) {
    PointSet set = Grid(5);
    yol::_YOL_CALIB_PARAS params = Sentinel();
    std::int32_t order[25] = {};
    EXPECT_EQ(GetCalibrateData(0x84, nullptr, set.screenY.data(), set.touchX.data(),
                               set.touchY.data(), 25, order, &params, 1),
              0);
    EXPECT_EQ(GetCalibrateData(0x84, set.screenX.data(), set.screenY.data(), set.touchX.data(),
                               set.touchY.data(), -1, order, &params, 1),
              0);
    EXPECT_EQ(GetCalibrateData(0x81, set.screenX.data(), set.screenY.data(), set.touchX.data(),
                               set.touchY.data(), 25, nullptr, &params, 0),
              0);
    EXPECT_TRUE(SameBytes(params, Sentinel()));
    EXPECT_EQ(GetCalibrateData(0x84, set.screenX.data(), set.screenY.data(), set.touchX.data(),
                               set.touchY.data(), 25, order, nullptr, 1),
              0);
}

// Each debug line is one message on the machine's debug output.
class CalibFitDumpTest : public MachineTest {
  protected:
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const auto& m : debug().Messages())
            lines.push_back(m.text);
        debug().Clear();
        return lines;
    }
};

TEST_F(CalibFitDumpTest, LogsThePointsAndTheFamilysParameters) {
    PointSet set = Grid(2);
    yol::_YOL_CALIB_PARAS params = Sentinel();
    ASSERT_EQ(Fit(0x84, set, params, false), 1);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u + 4 + 4 + 6);
    EXPECT_EQ(lines[0], "Points Count:4\n");
    EXPECT_EQ(lines[1], "screenPoints 0:(3277, 3277)\n");
    EXPECT_EQ(lines[5].rfind("touchPoints 0:(", 0), 0u);
    EXPECT_EQ(lines[9].rfind("CalibParas X A01:", 0), 0u);
    EXPECT_EQ(lines[14].rfind("CalibParas Y A00:", 0), 0u);

    ASSERT_EQ(Fit(0x1234, set, params, false), 0);
    EXPECT_EQ(Lines().size(), 1u + 4 + 4) << "only the point lines";

    ASSERT_EQ(Fit(0x81, set, params, false), 1);
    lines = Lines();
    ASSERT_EQ(lines.size(), 1u + 4 + 4 + 8);
    EXPECT_EQ(lines[9].rfind("CalibParas A0:", 0), 0u);
    EXPECT_EQ(lines[16].rfind("CalibParas B2:", 0), 0u);

    PadTouchArrays(set);
    ASSERT_EQ(Fit(0x7001, set, params, false), 1);
    lines = Lines();
    ASSERT_EQ(lines.size(), 1u + 4 + 4 + 6 + 9) << "classic and perspective lines";
    EXPECT_EQ(lines[15].rfind("CalibParas 0:", 0), 0u);
    EXPECT_EQ(lines[23].rfind("CalibParas 8:", 0), 0u);
}

TEST_F(CalibFitDumpTest, EveryLineIsBoundedEvenForHugeValues) {
    PointSet set = Grid(3);  // too few for the cubic fit: the dump shows the union as it was
    yol::_YOL_CALIB_PARAS params{};
    params.classic.x.SetFloat(yol::A03, 3.0e38f);
    EXPECT_EQ(Fit(0x84, set, params, true), 0);
    bool sawHuge = false;
    for (const auto& line : Lines()) {
        EXPECT_LE(line.size(), 63u);
        sawHuge = sawHuge || line.rfind("CalibParas X A03:3000000", 0) == 0;
    }
    EXPECT_TRUE(sawHuge);
}

}  // namespace
}  // namespace devicelib
