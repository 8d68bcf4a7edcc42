#include "yolusb/engines/beam_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include "support/packed_value.h"

namespace yolusb::engines {
namespace {

TEST(IntersectLines, CrossingLinesMeetEvenOutsideTheirSegments) {
    const BeamLine p{0, 0, 1, 1};
    const BeamLine q{10, 0, 9, 1};  // crosses p at (5, 5), beyond both segments
    BeamPoint out{-1, -1};
    IntersectLines(&p, &q, &out);
    EXPECT_DOUBLE_EQ(enginetest::ValueOf(out.x), 5.0);
    EXPECT_DOUBLE_EQ(enginetest::ValueOf(out.y), 5.0);
}

TEST(IntersectLines, ParallelAndNearlyParallelLinesGiveTheOrigin) {
    const std::vector<std::pair<BeamLine, BeamLine>> cases = {
        {{0, 0, 10, 0}, {0, 5, 10, 5}},      // parallel
        {{0, 0, 10, 0}, {0, 5, 10, 5.009}},  // det 0.09 below 0.1
        {{3, 3, 3, 3}, {0, 0, 10, 10}},      // a degenerate line
    };
    for (const auto& [p, q] : cases) {
        BeamPoint out{-1, -1};
        IntersectLines(&p, &q, &out);
        EXPECT_EQ(enginetest::ValueOf(out.x), 0.0);
        EXPECT_EQ(enginetest::ValueOf(out.y), 0.0);
    }
}

BeamQuad QuadWith(std::initializer_list<double> corners) {
    BeamQuad q{};
    std::copy(corners.begin(), corners.end(), q.corners);
    q.centerX = 99;
    q.centerY = 99;
    q.valid = 1.0;
    return q;
}

TEST(QuadCenter, PicksTheCentreByWhichCornersCoincide) {
    struct Case {
        std::string name;
        BeamQuad source;
        double x, y;
    };
    const std::vector<Case> cases = {
        {"P0 = P1, P2 = P3: midpoint of P0 and P2", QuadWith({1, 1, 1.05, 1.05, 5, 7, 5, 7}), 3, 4},
        {"P0 = P2: midpoint of P0 and P1", QuadWith({1, 1, 5, 7, 1.05, 0.95, 9, 9}), 3, 4},
        {"four identical corners", QuadWith({2, 3, 2, 3, 2, 3, 2, 3}), 2, 3},
        {"general: corner mean", QuadWith({0, 0, 4, 0, 4, 2, 0, 2}), 2, 1},
        // P0 = P1 but P2 shares P0's x: not the first case, and not all four the same.
        {"P0 = P1, P2 beside P0 on one axis: mean", QuadWith({1, 1, 1, 1, 1, 5, 5, 5}), 2, 3},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        BeamQuad target{};
        target.ownerA[0] = 0x5A;
        QuadCenter(&c.source, &target);
        EXPECT_DOUBLE_EQ(enginetest::ValueOf(target.centerX), c.x);
        EXPECT_DOUBLE_EQ(enginetest::ValueOf(target.centerY), c.y);
        EXPECT_EQ(enginetest::ValueOf(target.valid), 1.0);
        EXPECT_EQ(std::memcmp(target.corners, c.source.corners, sizeof(target.corners)), 0);
        EXPECT_EQ(target.ownerA[0], 0x5A) << "the owner's bytes are left alone";
        EXPECT_EQ(enginetest::ValueOf(c.source.valid), 0.0) << "the source's centre is cleared";
        EXPECT_EQ(enginetest::ValueOf(c.source.centerX), 0.0);
    }
}

TEST(PointLineDistance, VerticalHorizontalAndSloped) {
    const BeamLine vertical{3, 0, 3, 10};
    const BeamLine horizontal{0, 2, 10, 2};
    const BeamLine diagonal{0, 0, 1, 1};
    EXPECT_EQ(PointLineDistance(&vertical, 5, 1000), 2.0);
    EXPECT_EQ(PointLineDistance(&horizontal, 7, -1), 3.0);
    const double d = PointLineDistance(&diagonal, 1, 0);
    EXPECT_EQ(d, static_cast<double>(static_cast<float>(std::sqrt(0.5))));
    EXPECT_NE(d, std::sqrt(0.5)) << "single-precision rounding is kept";
}

TEST(LineDistance, WithinAnswersAsTheRoundedDistanceDoes) {
    // Radii on and either side of the distance, between the distance and its single-precision
    // rounding, and out of any range, on a line whose rounding goes down and on beam lines.
    const BeamLine diagonal{0, 0, 1, 1};
    const double exact = std::sqrt(0.5);
    const double rounded = PointLineDistance(&diagonal, 1, 0);
    ASSERT_LT(rounded, exact);
    const double radii[] = {exact,
                            rounded,
                            (exact + rounded) / 2,
                            std::nextafter(rounded, 0.0),
                            std::nextafter(exact, 1.0),
                            0,
                            -1,
                            1e-40,
                            1e40,
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    const LineDistance d(diagonal);
    for (double r : radii)
        EXPECT_EQ(d.Within(1, 0, r), d.To(1, 0) < r) << "radius " << r;
    std::mt19937 random(38);
    std::uniform_real_distribution<double> pixel(-20, 1640);
    for (int i = 0; i < 20000; ++i) {
        const BeamLine line{pixel(random), 0, pixel(random), 1100};
        const LineDistance distance(line);
        const double x = pixel(random);
        const double y = pixel(random) * 0.7;
        const double to = distance.To(x, y);
        for (double r : {to, std::nextafter(to, 0.0), std::nextafter(to, 1e9), to * (1 + 1e-7),
                         to * (1 - 1e-7), to * (1 + 2e-5), to * (1 - 2e-5), to + 0.01, to - 0.01})
            EXPECT_EQ(distance.Within(x, y, r), to < r) << i;
    }
    // Lines and points at the ends of the pixel range and past them, lines shorter than a
    // pixel, and single points.
    std::uniform_real_distribution<double> wide(-40000, 40000);
    std::uniform_real_distribution<double> nudge(-1, 1);
    for (int i = 0; i < 20000; ++i) {
        const double x0 = wide(random);
        const double y0 = wide(random);
        const double reach = i % 4 == 0 ? nudge(random) : wide(random);
        const BeamLine line{x0, y0, i % 3 == 0 ? x0 : x0 + reach, y0 + wide(random)};
        const LineDistance distance(line);
        const double x = wide(random);
        const double y = wide(random);
        const double to = distance.To(x, y);
        for (double r :
             {to, to * (1 + 2e-5), to * (1 - 2e-5), to * (1 + 1e-3), to * (1 - 1e-3), 1.0, 2.0})
            EXPECT_EQ(distance.Within(x, y, r), to < r) << i;
    }
}

TouchCandidate At(double x, double y) {
    TouchCandidate c{};
    c.x = x;
    c.y = y;
    return c;
}

TEST(ChooseQuadDiagonal, GuardsLeaveThePairUnchanged) {
    const TouchCandidate rising[4] = {At(0, 0), At(1, 3), At(3, 1), At(4, 4)};
    const TouchCandidate verticalRef[4] = {At(2, 0), At(0, 0), At(0, 0), At(2, 5)};
    struct Case {
        std::string name;
        const TouchCandidate* points;
        int count;
        const TouchCandidate* reference;
        int pairs;
    };
    const std::vector<Case> cases = {
        {"three points", rising, 3, rising, 2},
        {"one pair", rising, 4, rising, 1},
        {"vertical reference", rising, 4, verticalRef, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t pair[2] = {7, 8};
        EXPECT_FALSE(ChooseQuadDiagonal(nullptr, c.points, c.count, c.reference, 4, c.pairs, pair));
        EXPECT_EQ(pair[0], 7);
        EXPECT_EQ(pair[1], 8);
    }
}

TEST(ChooseQuadDiagonal, PicksTheDiagonalThatLeansLikeTheReference) {
    const TouchCandidate points[4] = {At(0, 0), At(1, 3), At(3, 1), At(4, 4)};
    const TouchCandidate rising[4] = {At(0, 0), At(0, 0), At(0, 0), At(2, 2)};
    const TouchCandidate falling[4] = {At(0, 2), At(0, 0), At(0, 0), At(2, 0)};
    const TouchCandidate bothFalling[4] = {At(0, 4), At(1, 3), At(3, 1), At(4, 0)};

    std::int32_t pair[2] = {7, 8};
    EXPECT_TRUE(ChooseQuadDiagonal(nullptr, points, 4, rising, 4, 2, pair));
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 3);

    pair[0] = 7;
    pair[1] = 8;
    EXPECT_TRUE(ChooseQuadDiagonal(nullptr, points, 4, falling, 4, 2, pair));
    EXPECT_EQ(pair[0], 1);
    EXPECT_EQ(pair[1], 2);

    // Neither diagonal leans like a rising reference: true, pair untouched.
    pair[0] = 7;
    pair[1] = 8;
    EXPECT_TRUE(ChooseQuadDiagonal(nullptr, bothFalling, 4, rising, 4, 2, pair));
    EXPECT_EQ(pair[0], 7);
    EXPECT_EQ(pair[1], 8);
}

}  // namespace
}  // namespace yolusb::engines
