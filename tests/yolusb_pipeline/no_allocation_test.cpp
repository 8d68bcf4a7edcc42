// The frame path allocates nothing: every operator new in this binary is counted.
#include "pipeline_fixture.h"
#include "support/allocation_count.h"

namespace pipeline_test {
namespace {

class NoAllocation : public PipelineFixture {
  protected:
    // Allocations while the frames run through the frame path (frames and reads made beforehand).
    long CountWhileProcessing(const std::vector<std::vector<std::uint8_t>>& frames, int reads) {
        recording_ = false;  // the completion callback then touches nothing
        PendReads(reads);
        const long before = yol::testing::AllocationsSoFar();
        for (const auto& frame : frames)
            yolusb::ProcessTouchFrame(*ctx_, frame.data(), frame.size());
        return yol::testing::AllocationsSoFar() - before;
    }
    std::vector<std::vector<std::uint8_t>> TwoFingerGesture() {
        std::vector<std::vector<std::uint8_t>> frames;
        for (std::int16_t step = 0; step < 20; ++step) {
            frames.push_back(PointFrame(
                {{0, static_cast<std::int16_t>(1000 + 100 * step), 2000}, {1, 20000, 15000}}));
        }
        frames.push_back(PointFrame({{0, 3000, 2000, false}, {1, 20000, 15000, false}}));
        return frames;
    }
};

TEST_F(NoAllocation, MouseEmulationWithReadsPending) {
    SetWorkMode(yol::WorkMode::Mouse);
    const auto frames = TwoFingerGesture();
    EXPECT_EQ(CountWhileProcessing(frames, 60), 0);
}

TEST_F(NoAllocation, MultiTouchWithNoReadPending) {
    // With reads pending each touch report also writes a debug line, and the machine's debug sink
    // keeps it in memory; the driver's own work is what is counted here.
    const auto frames = TwoFingerGesture();
    EXPECT_EQ(CountWhileProcessing(frames, 0), 0);
}

TEST_F(NoAllocation, CalibrationWrapWithReadsPending) {
    SetWorkMode(yol::WorkMode::Calibration);
    const auto frames = TwoFingerGesture();
    EXPECT_EQ(CountWhileProcessing(frames, 30), 0);
}

}  // namespace
}  // namespace pipeline_test
