// Engine A's second layout keeps how many received beams cover each cell from frame to frame and
// walks only the beams that changed: every frame must carve what a carve of the whole frame
// carves, whether the counts are being started, caught up, kept or given up on noise.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "golden_inputs.h"
#include "model84_rig.h"

namespace enginetest {
namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;

void ExpectSameFrame(Model84Rig& kept, Model84Rig& whole, int frame) {
    const auto& a = *kept.State().family.a;
    const auto& b = *whole.State().family.a;
    ASSERT_EQ(a.blobCount, b.blobCount) << "frame " << frame;
    EXPECT_EQ(std::memcmp(a.blobs, b.blobs, sizeof(a.blobs[0]) * a.blobCount), 0)
        << "frame " << frame;
    EXPECT_EQ(std::memcmp(kept.Table().data(), whole.Table().data(), sizeof(kept.Table())), 0)
        << "frame " << frame;
}

TEST(EngineACounts, KeptCountsCarveWhatTheWholeFrameCarves) {
    // Moving touches with flicker over them: a few beams change at every frame, and the noise
    // every forty frames makes the counts be given up and started again. One touch or a palm
    // leaves many emitters outside every carve window, whose beams the counts hold but the frame
    // does not carve; touches spread out reach nearly every emitter.
    const Scene one{{TouchDisc{510, 280, 7.5, 60, 25}}};
    const Scene palm{{TouchDisc{400, 330, 45.0, -40, 10}}};
    const Scene spread{{TouchDisc{150, 120, 7.5, 50, 30}, TouchDisc{500, 300, 7.5, -30, 20},
                        TouchDisc{800, 150, 9.0, 20, -40}, TouchDisc{300, 450, 7.5, 70, -10}}};
    for (const Scene& scene : {one, palm, spread}) {
        Model84Rig kept(ScreenWithLights(180, 100), kModelL, 5);
        Model84Rig whole(ScreenWithLights(180, 100), kModelL, 5);
        // A frame carved whole, every frame: the counts are never kept.
        whole.State().family.a->layoutL->usable = 0;
        std::mt19937 random(38);
        const int frames = 240;
        const auto flicker =
            FlickerMasks(sim::scan::FrameBytes(kept.Geometry()), random, frames, 40);
        int counted = 0;
        for (int f = 0; f < frames; ++f) {
            std::vector<std::uint8_t> frame =
                sim::scan::ScanFrameAt(kept.Geometry(), scene, static_cast<std::uint32_t>(10 * f));
            for (std::size_t i = 0; i < frame.size(); ++i) {
                frame[i] ^= flicker[static_cast<std::size_t>(f)][i];
            }
            kept.Feed(frame);
            whole.Feed(frame);
            counted += kept.State().family.a->layoutL->valid != 0 &&
                       kept.State().family.a->layoutL->catchingUp == 0;
            ExpectSameFrame(kept, whole, f);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
        EXPECT_GT(counted, 150) << "most frames were carved from the counts";
    }
}

}  // namespace
}  // namespace enginetest
