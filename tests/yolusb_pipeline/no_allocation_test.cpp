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
    const auto frames = TwoFingerGesture();
    EXPECT_EQ(CountWhileProcessing(frames, 0), 0);
}

TEST_F(NoAllocation, MultiTouchWithReadsPendingWritesItsDebugLinesWithoutAllocating) {
    // Every touch report sent also writes a debug line; the sink keeps it in its ring.
    const auto frames = TwoFingerGesture();
    machine_.DebugOutput().Clear();
    EXPECT_EQ(CountWhileProcessing(frames, 10 * static_cast<int>(frames.size())), 0);
    EXPECT_EQ(machine_.DebugOutput().Messages().size(), 10 * frames.size());
}

TEST_F(NoAllocation, AMillionFramesKeepOnlyTheDebugRing) {
    constexpr int kFrames = 1'000'000;
    constexpr int kBatch = 10'000;
    recording_ = false;
    machine_.DebugOutput().Clear();
    const auto frame = PointFrame({{2, 5000, 6000}});
    for (int done = 0; done < kFrames; done += kBatch) {
        PendReads(kBatch);
        for (int i = 0; i < kBatch; ++i)
            yolusb::ProcessTouchFrame(*ctx_, frame.data(), frame.size());
    }
    // One report, so one debug line, per frame; the sink holds its capacity and counts the rest.
    const auto& debug = machine_.DebugOutput();
    const auto held = debug.Messages();
    ASSERT_EQ(held.size(), debug.Capacity());
    EXPECT_EQ(debug.Dropped(), kFrames - debug.Capacity());
    EXPECT_NE(held.back().text.find("TranslateIRMTouchReportToHID"), std::string::npos);
}

TEST_F(NoAllocation, CalibrationWrapWithReadsPending) {
    SetWorkMode(yol::WorkMode::Calibration);
    const auto frames = TwoFingerGesture();
    EXPECT_EQ(CountWhileProcessing(frames, 30), 0);
}

}  // namespace
}  // namespace pipeline_test
