#include <gtest/gtest.h>

#include <cstring>

#include "player/legacy_packet_player.h"
#include "player/replay_player.h"
#include "player_test_support.h"

namespace sim::player {
namespace {

using A = FingerAction;
using testing::PlayAll;

yol::LegacyTouchPacket PacketOf(const std::vector<std::uint8_t>& bytes) {
    yol::LegacyTouchPacket packet{};
    EXPECT_EQ(bytes.size(), sizeof packet);
    std::memcpy(&packet, bytes.data(), std::min(bytes.size(), sizeof packet));
    return packet;
}

TEST(LegacyPacketPlayer, FollowsOneFingerWithFirstHeldAndLiftStatuses) {
    ManualClock clock;
    UsbController controller(ControllerFamily::Legacy, clock);
    auto screen = controller.ScreenProperty();
    screen.Width = 300;
    screen.Height = 200;
    controller.SetBlock(BlockId::ScreenProperty, screen);

    const ScriptBuild build = BuildTouchScript(std::vector<FingerStep>{
        {0, 20, 150, 100, A::Down},
        {0, 40, 300, 0, A::Move},
        {0, 50, 0, 0, A::Up},
        {1, 30, 10, 10, A::Down},
        {1, 70, 0, 0, A::Up},  // overlaps finger 0: not seen
        {2, 80, 0, 200, A::Down},
        {2, 90, 0, 0, A::Up},
    });
    ASSERT_TRUE(build.ok);
    LegacyPacketPlayer player(build.script);
    const auto sent = PlayAll(player, controller);

    const struct {
        std::uint32_t t;
        std::uint8_t status;
        std::uint16_t x, y;
    } expected[] = {
        {20, 0x81, 2048, 2048}, {30, 0x82, 3071, 1024}, {40, 0x82, 4095, 0},
        {50, 0x80, 4095, 0},    {80, 0x81, 0, 4095},    {90, 0x80, 0, 4095},
    };
    ASSERT_EQ(sent.size(), std::size(expected));
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const auto packet = PacketOf(sent[i].bytes);
        EXPECT_EQ(sent[i].tMs, expected[i].t) << i;
        EXPECT_EQ(+packet.marker, 'T');
        EXPECT_EQ(+packet.status, expected[i].status) << i;
        EXPECT_EQ(+packet.x, expected[i].x) << i;
        EXPECT_EQ(+packet.y, expected[i].y) << i;
    }
}

TEST(ReplayPlayer, SendsEachRecordedTransferAtItsTime) {
    ManualClock clock;
    UsbController controller(ControllerFamily::Model84, clock);
    const auto parsed = scan::ParseRecording("# two frames\n0 0102\n15 A0B0C0\n15 FF\n");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ReplayPlayer player(parsed.transfers);
    const auto sent = PlayAll(player, controller);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].tMs, 0u);
    EXPECT_EQ(sent[0].bytes, (std::vector<std::uint8_t>{0x01, 0x02}));
    EXPECT_EQ(sent[1].tMs, 15u);
    EXPECT_EQ(sent[1].bytes, (std::vector<std::uint8_t>{0xA0, 0xB0, 0xC0}));
    EXPECT_EQ(sent[2].tMs, 15u);
}

}  // namespace
}  // namespace sim::player
