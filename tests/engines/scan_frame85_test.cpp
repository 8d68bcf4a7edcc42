// The synthesiser's 0x85 frames, checked against the layout: length, straight and diagonal bits,
// unread bits, dead beams, and the type byte a controller puts in front.
#include <gtest/gtest.h>

#include <vector>

#include "controller/controller_clock.h"
#include "controller/usb_controller.h"
#include "model85_rig.h"
#include "player/scan_frame_player.h"
#include "scan/scan_frame.h"

namespace enginetest {
namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;

sim::scan::ScanGeometry Geometry(int nX, int nY, int g, int origin = 2) {
    sim::scan::ScanGeometry geometry;
    geometry.layout = sim::scan::FrameLayout::Model85;
    geometry.lightsX = nX;
    geometry.lightsY = nY;
    geometry.group = g;
    geometry.origin = origin;
    return geometry;
}

bool Bit(const std::vector<std::uint8_t>& frame, std::pair<int, int> beam) {
    return frame[static_cast<std::size_t>(2 * beam.first + beam.second / 8)] >> (beam.second % 8) &
           1;
}

TEST(ScanFrame85, LengthFollowsTheLayout) {
    struct Case {
        int nX, nY, g;
        std::size_t bytes;
    };
    const std::vector<Case> cases = {
        {190, 107, 20, 190 + 107 + 2 * 22 + 2 * 11},  // sections of 170 and 87 beams
        {40, 30, 8, 40 + 30 + 2 * 4 + 2 * 3},
        {17, 17, 8, 17 + 17 + 4 * 2},  // nine beams: one bit into a second byte
        {10, 10, 10, 0},               // no diagonal beam
    };
    for (const Case& c : cases)
        EXPECT_EQ(sim::scan::FrameBytes(Geometry(c.nX, c.nY, c.g)), c.bytes) << c.nX << "x" << c.nY;
}

TEST(ScanFrame85, AFingerBlocksItsStraightAndDiagonalBeams) {
    const auto g = Geometry(40, 30, 8);
    // A finger at light (20, 10): origin 2 runs the horizontal side's first end along y = 0.
    const Scene scene{{TouchDisc{20 * 6.35, 10 * 6.35, 4}}};
    const auto frame = sim::scan::ScanFrameAt(g, scene, 0);
    EXPECT_FALSE(Bit(frame, sim::scan::Model85StraightBeam(g, 0, 20)));
    EXPECT_TRUE(Bit(frame, sim::scan::Model85StraightBeam(g, 0, 22)));
    EXPECT_FALSE(Bit(frame, sim::scan::Model85StraightBeam(g, 1, 10)));
    // Section 1 beam i runs from (i, 0) to (i + 8, 29): at y = 10 it is at i + 80 / 29.
    EXPECT_FALSE(Bit(frame, sim::scan::Model85DiagonalBeam(g, 1, 17)));
    EXPECT_TRUE(Bit(frame, sim::scan::Model85DiagonalBeam(g, 1, 10)));
    // Section 2 beam i runs from (i + 8, 0) to (i, 29).
    EXPECT_FALSE(Bit(frame, sim::scan::Model85DiagonalBeam(g, 2, 15)));
    // Section 3 beam i runs from (39, i) to (0, i + 8): at x = 20 it is at i + 8 * 19 / 39.
    EXPECT_FALSE(Bit(frame, sim::scan::Model85DiagonalBeam(g, 3, 6)));
    EXPECT_FALSE(Bit(frame, sim::scan::Model85DiagonalBeam(g, 4, 6)));
    EXPECT_TRUE(Bit(frame, sim::scan::Model85DiagonalBeam(g, 3, 20)));
}

TEST(ScanFrame85, UnreadBitsFollowTheOptionAndDeadBeamsNeverArrive) {
    const auto g = Geometry(17, 17, 8);
    const std::pair<int, int> dead[] = {sim::scan::Model85StraightBeam(g, 1, 3),
                                        sim::scan::Model85DiagonalBeam(g, 4, 8)};
    for (bool set : {false, true}) {
        const auto frame = [&] {
            std::vector<std::uint8_t> bytes(sim::scan::FrameBytes(g));
            sim::scan::WriteScanFrame(g, Scene{}, 0, bytes, {set}, dead);
            return bytes;
        }();
        // Straight bytes: bit 3 the beam, every other bit unread.
        EXPECT_EQ(frame[0], set ? 0xFF : 0x08);
        EXPECT_EQ(frame[17 + 3], set ? 0xF7 : 0x00);  // dead straight beam
        // Section 1: beams 0..8 in two bytes; bits 1..7 of the second byte are unread.
        EXPECT_EQ(frame[34], 0xFF);
        EXPECT_EQ(frame[35], set ? 0xFF : 0x01);
        EXPECT_EQ(frame[41], set ? 0xFE : 0x00);  // section 4, beam 8 dead
    }
}

TEST(ScanFrame85, AControllerTypesItsFramesByTheScanDataAskedFor) {
    sim::ManualClock clock;
    sim::UsbController controller(sim::ControllerFamily::Model85, clock);
    const auto g = sim::player::ScanGeometryOf(controller);
    EXPECT_EQ(g.layout, sim::scan::FrameLayout::Model85);
    EXPECT_EQ(g.group, 20);  // model 'S' without a scan interval
    EXPECT_EQ(sim::player::Model85FrameType(controller), 0xFE);
    sim::UsbController alt(sim::ControllerFamily::Model85Alt, clock);
    EXPECT_EQ(sim::player::ScanGeometryOf(alt).group, 16);
}

TEST(ScanFrame85, EngineBKeepsABeamThatDiesAfterTheBaselineAsAShadow) {
    Model85Rig rig(Engine85::B, Rig85Options{40, 30, 8, 2, 30, 26, 1});
    ASSERT_TRUE(rig.FeedScene(Scene{}, 0));
    ASSERT_TRUE(rig.HasBaseline());
    const std::pair<int, int> dead[] = {sim::scan::Model85StraightBeam(rig.Geometry(), 0, 20),
                                        sim::scan::Model85StraightBeam(rig.Geometry(), 1, 15)};
    for (int f = 0; f < 10; ++f) {
        ASSERT_TRUE(rig.FeedScene(Scene{}, 10, {}, dead));
        ASSERT_EQ(rig.Contacts().size(), 1u) << f;
    }
}

}  // namespace
}  // namespace enginetest
