// Known answers of the two-finger gesture calculator.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "devicelib/system/system_exports.h"

namespace yol {
namespace {

GestureInput Pair(int x1, int y1, int x2, int y2) {
    return GestureInput{x1, y1, 1, x2, y2, 1};
}

struct GestureCase {
    const char* name;
    GestureInput previous;
    GestureInput now;
    GestureResult expected;
};

TEST(Gesture, KnownAnswers) {
    const double quarter = std::numbers::pi / 2;
    const GestureCase cases[] = {
        {"both fingers move by (10, 20)",
         Pair(100, 100, 200, 300),
         Pair(110, 120, 210, 320),
         {1, 0, 10, 20}},
        {"apart from 100 to 200 along one line",
         Pair(1000, 500, 1100, 500),
         Pair(950, 500, 1150, 500),
         {2, 0, 0, 0}},
        {"a quarter turn: (100, 0) to (0, 100)",
         Pair(1100, 1000, 1000, 1000),
         Pair(1000, 1100, 1000, 1000),
         {1, quarter, -50, 50}},
        {"the shift rounds toward zero",
         Pair(0, 0, 10, 10),
         Pair(-1, -1, 10, 10),
         {std::sqrt(242.0 / 200.0), 0, 0, 0}},
        {"first finger only",
         GestureInput{5, 6, 1, 0, 0, 0},
         GestureInput{8, 2, 1, 9, 9, 1},
         {1, 0, 3, -4}},
        {"second finger only",
         GestureInput{0, 0, 0, 50, 60, 1},
         GestureInput{7, 7, 1, 40, 75, 1},
         {1, 0, -10, 15}},
        {"no finger in both",
         GestureInput{5, 6, 1, 0, 0, 0},
         GestureInput{0, 0, 0, 9, 9, 1},
         {1, 0, 0, 0}},
    };
    for (const GestureCase& c : cases) {
        GestureInput context = c.previous;
        GestureResult r{};
        Yol_Gesture_Process(&c.now, &r, &context);
        EXPECT_DOUBLE_EQ(r.scale, c.expected.scale) << c.name;
        EXPECT_NEAR(r.rotation, c.expected.rotation, 1e-12) << c.name;
        EXPECT_EQ(r.shiftX, c.expected.shiftX) << c.name;
        EXPECT_EQ(r.shiftY, c.expected.shiftY) << c.name;
        EXPECT_EQ(context.x1, c.now.x1) << c.name;  // the input becomes the context
        EXPECT_EQ(context.valid2, c.now.valid2) << c.name;
    }
}

TEST(Gesture, TurnBeyondAQuarterUsesTheDotProduct) {
    // (100, 0) to (-100, 10): nearly half a turn.
    GestureInput context = Pair(100, 0, 0, 0);
    const GestureInput now = Pair(-100, 10, 0, 0);
    GestureResult r{};
    Yol_Gesture_Process(&now, &r, &context);
    const double s = 1000.0 / (std::sqrt(10100.0) * 100.0);
    EXPECT_NEAR(r.rotation, std::numbers::pi - std::asin(s), 1e-12);
}

TEST(Gesture, QuarterTurnsWhoseSineRoundsPastOneGiveAFiniteRotation) {
    // (1, 5) to (-5, 1) and back: the computed sine is 1 + 2^-52 and -1 - 2^-52.
    const GestureInput a = Pair(1, 5, 0, 0);
    const GestureInput b = Pair(-5, 1, 0, 0);
    const struct {
        GestureInput from;
        GestureInput to;
        double rotation;
    } turns[] = {{a, b, std::numbers::pi / 2}, {b, a, std::numbers::pi + std::numbers::pi / 2}};
    for (const auto& turn : turns) {
        GestureInput context = turn.from;
        GestureResult r{};
        Yol_Gesture_Process(&turn.to, &r, &context);
        EXPECT_NEAR(r.rotation, turn.rotation, 1e-12);
    }
}

TEST(Gesture, FirstProcessAfterInitIsTheIdentity) {
    GestureInput context = Pair(1, 2, 3, 4);
    Yol_Gesture_InitContext(&context);
    const GestureInput now = Pair(9000, 9000, 100, 100);
    GestureResult r{};
    Yol_Gesture_Process(&now, &r, &context);
    EXPECT_EQ(r.scale, 1.0);
    EXPECT_EQ(r.rotation, 0.0);
    EXPECT_EQ(r.shiftX, 0.0);
    EXPECT_EQ(r.shiftY, 0.0);
}

TEST(Gesture, EdgeInputs) {
    // Both previous fingers on one spot: no finite scale.
    GestureInput context = Pair(500, 500, 500, 500);
    const GestureInput spread = Pair(400, 500, 600, 500);
    GestureResult r{};
    Yol_Gesture_Process(&spread, &r, &context);
    EXPECT_FALSE(std::isfinite(r.scale));

    // Coordinates far outside the touch range still give a finite length.
    context = Pair(-2000000000, 0, 2000000000, 0);
    const GestureInput wide = Pair(-1000000000, 0, 1000000000, 0);
    Yol_Gesture_Process(&wide, &r, &context);
    EXPECT_DOUBLE_EQ(r.scale, 0.5);

    // Missing pointers change nothing.
    GestureResult untouched{7, 7, 7, 7};
    Yol_Gesture_Process(nullptr, &untouched, &context);
    Yol_Gesture_Process(&wide, nullptr, &context);
    Yol_Gesture_Process(&wide, &untouched, nullptr);
    EXPECT_EQ(untouched.scale, 7.0);
    Yol_Gesture_InitContext(nullptr);
}

}  // namespace
}  // namespace yol
