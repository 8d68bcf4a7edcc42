// Per-frame work of engine E must not allocate: this binary counts every global allocation while
// frames of every kind of layout go through the engine.
#include <gtest/gtest.h>

#include <vector>

#include "model87_rig.h"
#include "support/allocation_count.h"

namespace enginetest {
namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;

TEST(EngineEAllocation, FramesAllocateNothing) {
    const struct {
        int layout, order, nX, nY;
    } panels[] = {
        {2, 0, 150, 84}, {4, 0, 298, 168}, {6, 0, 38, 25}, {2, 1, 63, 51}, {5, 0, 120, 68}};
    for (const auto& p : panels) {
        SCOPED_TRACE(p.layout);
        Model87Setup s;
        s.layout = p.layout;
        s.bankOrder = p.order;
        s.lightsX = p.nX;
        s.lightsY = p.nY;
        s.maxContacts = 10;
        Model87Rig rig(s);
        ASSERT_TRUE(rig.ready());
        const double w = (p.nX - 1) * 6.35;
        const double h = (p.nY - 1) * 6.35;
        // Two fingers moving and lifting, then a spread of five and a jump: every stage and
        // tracking path, the coverage rebuilt when a beam is learned.
        const Scene scene{{TouchDisc{0.2 * w, 0.3 * h, 7.5, 80, 40, 0, 400},
                           TouchDisc{0.7 * w, 0.6 * h, 7.5, -60, 0, 100, 500},
                           TouchDisc{0.1 * w, 0.2 * h, 7.5, 0, 0, 600, 900},
                           TouchDisc{0.4 * w, 0.5 * h, 7.5, 0, 0, 600, 900},
                           TouchDisc{0.8 * w, 0.8 * h, 7.5, 0, 0, 600, 900},
                           TouchDisc{0.3 * w, 0.8 * h, 7.5, 0, 0, 0, 100}}};
        std::vector<std::vector<std::uint8_t>> frames;
        for (std::uint32_t t = 0; t < 1000; t += 10) {
            std::vector<std::uint8_t> frame;
            sim::scan::WriteFrame87(rig.Geometry(), scene, t, frame);
            frames.push_back(std::move(frame));
        }
        int touchingFrames = 0;
        const long before = yol::testing::AllocationsSoFar();
        for (const auto& frame : frames)
            touchingFrames += rig.Feed(frame) > 0;
        EXPECT_EQ(yol::testing::AllocationsSoFar() - before, 0);
        EXPECT_GT(touchingFrames, 30) << "the frames did carry touches";
    }
}

}  // namespace
}  // namespace enginetest
