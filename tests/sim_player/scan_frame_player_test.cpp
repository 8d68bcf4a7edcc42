#include <gtest/gtest.h>

#include "player/scan_frame_player.h"
#include "player_test_support.h"

namespace sim::player {
namespace {

using A = FingerAction;
using testing::PlayAll;

int DifferingBits(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int bits = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        bits += __builtin_popcount(static_cast<unsigned>(a[i] ^ b[i]));
    return bits;
}

TEST(ScanFramePlayer, StreamsFramesOfEitherLayoutEveryPeriodUpToTheEnd) {
    for (ControllerFamily family : {ControllerFamily::Model84, ControllerFamily::Model84L}) {
        ManualClock clock;
        UsbController controller(family, clock);
        if (family == ControllerFamily::Model84L) {
            // Small enough for the driver's 2048-byte reader.
            auto screen = controller.ScreenProperty();
            screen.HorizontalLight = 80;
            screen.VerticalLight = 45;
            controller.SetBlock(BlockId::ScreenProperty, screen);
        }
        const auto screen = controller.ScreenProperty();
        const ScriptBuild build = BuildTouchScript(std::vector<FingerStep>{
            {0, 20, screen.Width / 2.0, screen.Height / 2.0, A::Down}, {0, 40, 0, 0, A::Up}});
        ASSERT_TRUE(build.ok);
        ScanFramePlayer player(build.script, 60);
        const auto sent = PlayAll(player, controller);

        const scan::ScanGeometry geometry = Model84GeometryOf(controller);
        ASSERT_EQ(sent.size(), 7u);  // 0, 10, ..., 60: the frame at the end shows the lifts
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].tMs, 10 * i);
            EXPECT_EQ(sent[i].bytes.size(), scan::FrameBytes(geometry));
        }
        const auto idle = scan::ScanFrameAt(geometry, scan::Scene{}, 0);
        EXPECT_EQ(sent[0].bytes, idle);
        EXPECT_EQ(sent[1].bytes, idle);
        EXPECT_GT(DifferingBits(sent[2].bytes, idle), 4);  // the finger blocks beams
        EXPECT_EQ(sent[3].bytes, sent[2].bytes);
        EXPECT_EQ(sent[4].bytes, idle);  // lifted at 40
    }
}

TEST(ScanFramePlayer, ScalesTheScreenOntoTheSpanOfTheLightsFromTheLayoutsOrigin) {
    for (ControllerFamily family : {ControllerFamily::Model84, ControllerFamily::Model84L}) {
        ManualClock clock;
        UsbController controller(family, clock);
        const auto screen = controller.ScreenProperty();
        const scan::ScanGeometry geometry = Model84GeometryOf(controller);
        const ScriptBuild build = BuildTouchScript(
            std::vector<FingerStep>{{0, 0, 0, 0, A::Down},
                                    {1, 0, static_cast<double>(screen.Width),
                                     static_cast<double>(screen.Height), A::Down}});
        const scan::Scene scene = SceneAt(build.script, 5, geometry, screen);
        ASSERT_EQ(scene.touches.size(), 2u);
        const double spanX = (geometry.lightsX - 1) * geometry.pitchX;
        const double spanY = (geometry.lightsY - 1) * geometry.pitchY;
        const bool mirrored = family == ControllerFamily::Model84L;
        EXPECT_DOUBLE_EQ(scene.touches[0].xMm, mirrored ? spanX : 0);
        EXPECT_DOUBLE_EQ(scene.touches[0].yMm, mirrored ? spanY : 0);
        EXPECT_DOUBLE_EQ(scene.touches[1].xMm, mirrored ? 0 : spanX);
        EXPECT_DOUBLE_EQ(scene.touches[1].yMm, mirrored ? 0 : spanY);
        EXPECT_DOUBLE_EQ(scene.touches[1].radiusMm, kFingerRadiusMm);
    }
}

}  // namespace
}  // namespace sim::player
