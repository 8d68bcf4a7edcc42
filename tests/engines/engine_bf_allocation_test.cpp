// Engines B and F allocate nothing per frame: every global allocation is counted while frames
// run.
#include <gtest/gtest.h>

#include <vector>

#include "model85_rig.h"
#include "support/allocation_count.h"

namespace enginetest {
namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;

TEST(EngineBFAllocation, FramesAllocateNothing) {
    for (Engine85 engine : {Engine85::B, Engine85::F}) {
        Model85Rig rig(engine, Rig85Options{96, 54, 16, 2, 30, 26, 5});
        // Two fingers moving and lifting, then a crowd on a diagonal: every path of the engine.
        const Scene two{
            {TouchDisc{100, 80, 7.5, 80, 40, 0, 400}, TouchDisc{300, 200, 7.5, -60, 0, 100, 500}}};
        Scene crowd;
        for (int i = 0; i < 6; ++i)
            crowd.touches.push_back(TouchDisc{60.0 + 70 * i, 40.0 + 45 * i, 7.5});
        std::vector<std::vector<std::uint8_t>> frames;
        for (std::uint32_t t = 0; t < 600; t += 10)
            frames.push_back(sim::scan::ScanFrameAt(rig.Geometry(), t < 500 ? two : crowd, t));
        rig.FeedScene(Scene{}, 0);  // the baseline
        int touching = 0;
        const long before = yol::testing::AllocationsSoFar();
        for (const auto& frame : frames) {
            rig.FeedFrame(frame);
            touching += rig.State().head.outState[0] != 0;
        }
        EXPECT_EQ(yol::testing::AllocationsSoFar() - before, 0);
        EXPECT_GT(touching, 30);
    }
}

}  // namespace
}  // namespace enginetest
