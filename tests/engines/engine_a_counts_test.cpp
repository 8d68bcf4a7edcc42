// Engine A's second layout keeps how many received beams cover each cell from frame to frame and
// walks only the beams that changed: every frame must carve what a carve of the whole frame
// carves, whether the counts are being started, caught up, kept or given up on noise.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "golden_inputs.h"
#include "kept_counts_check.h"
#include "model84_rig.h"

namespace enginetest {
namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;

void ExpectSameFrame(Model84Rig& kept, Model84Rig& whole, int frame) {
    ExpectSameCarve(kept, whole, *kept.State().family.a, *whole.State().family.a, frame);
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
            Flick(frame, flicker[static_cast<std::size_t>(f)]);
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

TEST(EngineACounts, AJumpingSceneIsWalkedUpInTheFrameItJumps) {
    // Ten touches that jump elsewhere every twenty frames and move in between: a jump changes
    // hundreds of beams, all walked in the frame of the jump, which is carved from the counts
    // like every frame after it.
    Model84Rig kept(ScreenWithLights(180, 100), kModelL, 5);
    Model84Rig whole(ScreenWithLights(180, 100), kModelL, 5);
    whole.State().family.a->layoutL->usable = 0;
    std::mt19937 random(2610);
    std::uniform_real_distribution<double> unit(0, 1);
    Scene scene;
    int counted = 0;
    for (int f = 0; f < 200; ++f) {
        if (f % 20 == 0) {
            scene.touches.clear();
            for (int i = 0; i < 10; ++i) {
                scene.touches.push_back(TouchDisc{40 + 1060 * unit(random), 40 + 560 * unit(random),
                                                  4 + 6 * unit(random), 200 * unit(random) - 100,
                                                  200 * unit(random) - 100});
            }
        }
        const std::vector<std::uint8_t> frame = sim::scan::ScanFrameAt(
            kept.Geometry(), scene, static_cast<std::uint32_t>(10 * (f % 20)));
        kept.Feed(frame);
        whole.Feed(frame);
        const auto& l = *kept.State().family.a->layoutL;
        counted += l.valid != 0 && l.catchingUp == 0;
        ExpectSameFrame(kept, whole, f);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
    EXPECT_GT(counted, 190) << "every frame after the first few was carved from the counts";
}

}  // namespace
}  // namespace enginetest
