// Engine D keeps how many received beams cover each cell from frame to frame and walks only the
// beams that changed: every frame must carve what a carve of the whole frame carves, whether the
// counts are being started, caught up, kept or given up on noise.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "golden_inputs.h"
#include "kept_counts_check.h"
#include "model86_rig.h"
#include "scan/scan_frame86.h"

namespace enginetest {
namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;

void ExpectSameFrame(Model86Rig& kept, Model86Rig& whole, int frame) {
    ExpectSameCarve(kept, whole, kept.State().family.cd->d, whole.State().family.cd->d, frame);
}

TEST(EngineDCounts, KeptCountsCarveWhatTheWholeFrameCarves) {
    // Moving touches with flicker over them: a few beams change at every frame, and the noise
    // every forty frames makes the counts be given up and started again. One touch or a palm
    // leaves many lights outside every carve window, whose beams the counts hold but the frame
    // does not carve; touches spread out reach nearly every light.
    const Scene one{{TouchDisc{420, 240, 7.5, 60, 25}}};
    const Scene palm{{TouchDisc{350, 260, 40.0, -40, 10}}};
    const Scene spread{{TouchDisc{150, 120, 7.5, 50, 30}, TouchDisc{500, 300, 7.5, -30, 20},
                        TouchDisc{700, 150, 9.0, 20, -40}, TouchDisc{300, 420, 7.5, 70, -10}}};
    for (const Scene& scene : {one, palm, spread}) {
        Model86Rig kept(150, 84, 3, 8, 1);
        Model86Rig whole(150, 84, 3, 8, 1);
        kept.SendBaseline();
        whole.SendBaseline();
        // A frame carved whole, every frame: the counts are never kept.
        whole.State().family.cd->d.usable = 0;
        std::mt19937 random(86);
        const int frames = 240;
        std::vector<std::uint8_t> frame;
        sim::scan::WriteTransfer86(kept.Geometry(), 2, scene, 0, frame);
        const auto flicker = FlickerMasks(frame.size(), random, frames, 40);
        int counted = 0;
        for (int f = 0; f < frames; ++f) {
            sim::scan::WriteTransfer86(kept.Geometry(), 2, scene,
                                       static_cast<std::uint32_t>(10 * f), frame);
            Flick(frame, flicker[static_cast<std::size_t>(f)]);
            kept.Feed(frame);
            whole.Feed(frame);
            const auto& d = kept.State().family.cd->d;
            counted += d.valid != 0 && d.catchingUp == 0;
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
