// Per-frame work must not allocate: this binary counts every global allocation while frames go
// through bring-up's engine state and the per-frame adaptor.
#include <gtest/gtest.h>

#include <vector>

#include "model84_rig.h"
#include "support/allocation_count.h"

namespace enginetest {
namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;

TEST(EngineAAllocation, FramesAllocateNothing) {
    for (const auto& [lx, ly, model] :
         {std::tuple{96, 54, kModelE}, std::tuple{160, 92, kModelL}}) {
        Model84Rig rig(ScreenWithLights(lx, ly), model, 5);
        // Two fingers moving, then lifting: every tracking path runs.
        const Scene scene{
            {TouchDisc{100, 80, 7.5, 80, 40, 0, 400}, TouchDisc{300, 200, 7.5, -60, 0, 100, 500}}};
        std::vector<std::vector<std::uint8_t>> frames;
        for (std::uint32_t t = 0; t < 600; t += 10) {
            frames.push_back(sim::scan::ScanFrameAt(rig.Geometry(), scene, t));
        }
        int touchingFrames = 0;
        const long before = yol::testing::AllocationsSoFar();
        for (const std::vector<std::uint8_t>& frame : frames) {
            rig.Feed(frame);
            touchingFrames += rig.Table()[0].state != 0;
        }
        const long allocations = yol::testing::AllocationsSoFar() - before;
        EXPECT_EQ(allocations, 0);
        EXPECT_GT(touchingFrames, 30) << "the frames did carry touches";
    }
}

}  // namespace
}  // namespace enginetest
