#include <gtest/gtest.h>

#include "player/point_frame_player.h"
#include "player_test_support.h"

namespace sim::player {
namespace {

using A = FingerAction;
using testing::ContactsOf;
using testing::PlayAll;

TouchScript Script(std::vector<FingerStep> steps) {
    ScriptBuild build = BuildTouchScript(steps);
    EXPECT_TRUE(build.ok) << build.error;
    return build.script;
}

class PointFramePlayerTest : public ::testing::Test {
  protected:
    PointFramePlayerTest() : controller(ControllerFamily::PointFrame, clock) {
        auto screen = controller.ScreenProperty();
        screen.Width = 400;
        screen.Height = 200;
        screen.MaxPoints = 4;
        controller.SetBlock(BlockId::ScreenProperty, screen);
    }
    ManualClock clock;
    UsbController controller;
};

TEST_F(PointFramePlayerTest, TwoFingersGiveFramesEveryPeriodWhileDownThenOneLiftFrame) {
    PointFramePlayer player(Script({
        {0, 100, 100, 50, A::Down},
        {1, 125, 300, 150, A::Down},
        {0, 200, 200, 100, A::Move},
        {0, 220, 0, 0, A::Up},
        {1, 240, 0, 0, A::Up},
    }));
    const auto sent = PlayAll(player, controller);
    // 100..240 every 10 ms, the last one lifting finger 1; nothing before or after.
    ASSERT_EQ(sent.size(), 15u);
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i].tMs, 100 + 10 * i);

    auto first = ContactsOf(sent[0].bytes);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(+first[0].id, 0);
    EXPECT_EQ(+first[0].x, 8192);  // 100 of 400 mm
    EXPECT_EQ(+first[0].y, 8192);
    EXPECT_EQ(+first[0].status, yol::ContactRecord::kTouching);
    // Records as many as MaxPoints, then the count byte.
    EXPECT_EQ(sent[0].bytes[3], 4 * 13 + 1 + 1);

    auto both = ContactsOf(sent[3].bytes);  // 130 ms
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(+both[1].id, 1);
    EXPECT_EQ(+both[1].x, 24575);
    EXPECT_EQ(+ContactsOf(sent[5].bytes)[0].x, 12288);  // 150 ms: half way to 200 mm

    auto lift0 = ContactsOf(sent[12].bytes);  // 220 ms: finger 0 lifts where it was
    ASSERT_EQ(lift0.size(), 2u);
    EXPECT_NE(+lift0[0].status, yol::ContactRecord::kTouching);
    EXPECT_EQ(+lift0[0].x, 16384);
    EXPECT_EQ(ContactsOf(sent[13].bytes).size(), 1u);  // its identifier is free again

    auto last = ContactsOf(sent.back().bytes);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(+last[0].id, 1);
    EXPECT_NE(+last[0].status, yol::ContactRecord::kTouching);
}

TEST_F(PointFramePlayerTest, ATapShorterThanAPeriodIsSeenOnceAndFingersBeyondCapacityAreNot) {
    auto screen = controller.ScreenProperty();
    screen.MaxPoints = 2;
    controller.SetBlock(BlockId::ScreenProperty, screen);
    PointFramePlayer player(Script({
        {0, 0, 10, 10, A::Down},
        {1, 0, 20, 20, A::Down},
        {2, 0, 30, 30, A::Down},
        {0, 30, 0, 0, A::Up},
        {1, 30, 0, 0, A::Up},
        {2, 30, 0, 0, A::Up},
        {3, 51, 40, 40, A::Down},
        {3, 53, 0, 0, A::Up},
    }));
    const auto sent = PlayAll(player, controller);
    ASSERT_EQ(sent.size(), 6u);  // 0, 10, 20, lifts at 30, the tap at 60 and its lift at 70
    EXPECT_EQ(ContactsOf(sent[0].bytes).size(), 2u);
    EXPECT_EQ(sent[0].bytes[3], 2 * 13 + 1 + 1);
    EXPECT_EQ(sent[4].tMs, 60u);
    auto tap = ContactsOf(sent[4].bytes);
    ASSERT_EQ(tap.size(), 1u);
    EXPECT_EQ(+tap[0].status, yol::ContactRecord::kTouching);
    EXPECT_EQ(sent[5].tMs, 70u);
    EXPECT_NE(+ContactsOf(sent[5].bytes)[0].status, yol::ContactRecord::kTouching);
}

TEST(ContactUnits, MapMillimetresOntoTheFullRangeAndClamp) {
    EXPECT_EQ(ToContactUnits(0, 400, 1024), 0);
    EXPECT_EQ(ToContactUnits(400, 400, 1024), 32767);
    EXPECT_EQ(ToContactUnits(500, 400, 1024), 32767);
    EXPECT_EQ(ToContactUnits(-3, 400, 1024), 0);
    EXPECT_EQ(ToContactUnits(512, 0, 1024), 16384);  // a block without a width
}

}  // namespace
}  // namespace sim::player
