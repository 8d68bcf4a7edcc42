// Per-frame work of engines C and D must not allocate: this binary counts every global
// allocation while frames of all three layouts go through the per-frame adaptor.
#include <gtest/gtest.h>

#include <vector>

#include "model86_rig.h"
#include "support/allocation_count.h"

namespace enginetest {
namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;

TEST(EngineCDAllocation, FramesAllocateNothing) {
    for (int layout : {0, 1, 2}) {
        SCOPED_TRACE(layout);
        Model86Rig rig(96, 54, 3);
        rig.SendBaseline();
        // Two fingers moving and lifting, then a spread of five: every regime and tracking path.
        const Scene scene{
            {TouchDisc{100, 80, 7.5, 80, 40, 0, 400}, TouchDisc{300, 200, 7.5, -60, 0, 100, 500},
             TouchDisc{60, 40, 7.5, 0, 0, 600, 900}, TouchDisc{160, 100, 7.5, 0, 0, 600, 900},
             TouchDisc{260, 160, 7.5, 0, 0, 600, 900}}};
        std::vector<std::vector<std::uint8_t>> frames;
        for (std::uint32_t t = 0; t < 1000; t += 10) {
            std::vector<std::uint8_t> frame;
            sim::scan::WriteTransfer86(rig.Geometry(), layout, scene, t, frame);
            frames.push_back(std::move(frame));
        }
        int touchingFrames = 0;
        const long before = yol::testing::AllocationsSoFar();
        for (const auto& frame : frames) {
            rig.Feed(frame);
            touchingFrames += rig.Table()[0].state != 0 || rig.Table()[1].state != 0;
        }
        EXPECT_EQ(yol::testing::AllocationsSoFar() - before, 0);
        EXPECT_GT(touchingFrames, 30) << "the frames did carry touches";
    }
}

}  // namespace
}  // namespace enginetest
