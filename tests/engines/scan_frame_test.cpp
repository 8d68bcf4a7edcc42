#include "scan/scan_frame.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model84_rig.h"

namespace sim::scan {
namespace {

bool BitSet(const std::vector<std::uint8_t>& frame, int word, int bit) {
    const int value = frame[2 * word] | frame[2 * word + 1] << 8;
    return (value >> bit) & 1;
}

TEST(Model84ScanGeometry, LayoutAndFrameLengthFollowTheModel) {
    struct Case {
        std::string name;
        int lightsX, lightsY;
        char model, fw0, fw1;
        FrameLayout layout;
        std::size_t bytes;
        double pitchY;
    };
    const std::vector<Case> cases = {
        {"model E", 96, 54, 'E', '1', '0', FrameLayout::Standard84, 300, 6.35},
        {"model E firmware 22", 96, 54, 'E', '2', '2', FrameLayout::Standard84, 300, 6.2},
        {"model E without lights", 0, 0, 'E', '1', '0', FrameLayout::Standard84, 234, 6.35},
        {"model L firmware 46", 160, 92, 'L', '4', '6', FrameLayout::Model84L, 1976, 6.35},
        {"model L other firmware", 160, 92, 'L', '4', '7', FrameLayout::Standard84, 234, 6.35},
        {"other model", 96, 54, 'S', '4', '6', FrameLayout::Standard84, 234, 6.35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanGeometry g = Model84ScanGeometry(
            enginetest::ScreenWithLights(c.lightsX, c.lightsY), c.model, c.fw0, c.fw1);
        EXPECT_EQ(g.layout, c.layout);
        EXPECT_EQ(FrameBytes(g), c.bytes);
        EXPECT_DOUBLE_EQ(g.pitchY, c.pitchY);
    }
}

TEST(ScanFrame, WithoutTouchesEveryBeamArrivesAndOtherBitsFollowTheOption) {
    for (const auto& [lx, ly, model] : {std::tuple{96, 54, 'E'}, std::tuple{160, 92, 'L'}}) {
        const ScanGeometry g =
            Model84ScanGeometry(enginetest::ScreenWithLights(lx, ly), model, '4', '6');
        std::set<std::pair<int, int>> beams;
        ForEachBeam(g, [&](const Beam& b) { beams.insert({b.word, b.bit}); });
        ASSERT_GT(beams.size(), static_cast<std::size_t>(lx + ly));
        for (bool absentSet : {false, true}) {
            const std::vector<std::uint8_t> frame = ScanFrameAt(g, Scene{}, 0, {absentSet});
            ASSERT_EQ(frame.size(), FrameBytes(g));
            for (int word = 0; word < static_cast<int>(frame.size() / 2); ++word) {
                for (int bit = 0; bit < 16; ++bit) {
                    const bool isBeam = beams.count({word, bit}) != 0;
                    ASSERT_EQ(BitSet(frame, word, bit), isBeam || absentSet)
                        << model << " word " << word << " bit " << bit;
                }
            }
        }
    }
}

TEST(ScanFrame, ADiscBlocksTheBeamsThroughItOnly) {
    // Second layout: straight beams are one per light, on bit 11 of the light's word.
    const ScanGeometry g =
        Model84ScanGeometry(enginetest::ScreenWithLights(160, 92), 'L', '4', '6');
    const Scene scene{{TouchDisc{10 * 6.35, 20 * 6.35, 3.0}}};
    const std::vector<std::uint8_t> frame = ScanFrameAt(g, scene, 0);
    EXPECT_FALSE(BitSet(frame, 10, 11)) << "horizontal light under the disc";
    EXPECT_TRUE(BitSet(frame, 9, 11)) << "the neighbour light, 6.35 mm away";
    EXPECT_FALSE(BitSet(frame, 160 + 20, 11)) << "vertical light under the disc";
    EXPECT_TRUE(BitSet(frame, 160 + 21, 11));
}

TEST(ScanFrame, OutputBufferTooShortIsRefused) {
    const ScanGeometry g = Model84ScanGeometry(enginetest::ScreenWithLights(96, 54), 'E', '1', '0');
    std::vector<std::uint8_t> out(FrameBytes(g) - 1, 0xAB);
    EXPECT_FALSE(WriteScanFrame(g, Scene{}, 0, out));
    EXPECT_EQ(out.front(), 0xAB);
}

TEST(Scene, DiscsMoveWhileDownAndVanishWhenLifted) {
    const Scene scene{{TouchDisc{10, 20, 5, 100, -50, 100, 300}}};
    struct Case {
        std::uint32_t t;
        std::size_t count;
        double x, y;
    };
    for (const Case& c : std::vector<Case>{{99, 0, 0, 0},
                                           {100, 1, 10, 20},
                                           {200, 1, 20, 15},
                                           {299, 1, 29.9, 10.05},
                                           {300, 0, 0, 0}}) {
        SCOPED_TRACE(c.t);
        const std::vector<DiscAt> discs = scene.At(c.t);
        ASSERT_EQ(discs.size(), c.count);
        if (c.count == 1) {
            EXPECT_NEAR(discs[0].xMm, c.x, 1e-9);
            EXPECT_NEAR(discs[0].yMm, c.y, 1e-9);
        }
    }
}

}  // namespace
}  // namespace sim::scan
