// The frame path allocates nothing: every operator new in this binary is counted.
#include "bus_device_rig.h"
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
            Process(frame);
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
            Process(frame);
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

// Every family through the whole driver path: its controller brought up by the driver's bring-up,
// the family's scene played as transfers into the read completion, its adaptor and engine, the
// report writer and the HID reads it completes; for a family that takes a baseline, its first
// frames are baselines and the scan mode the driver then sends goes out from the read completion.
// Only the thread that runs the read completion is counted: the bus completes the sends on its
// own thread, where the simulated controller logs them.
struct FamilyCase {
    sim::ControllerFamily family;
    const char* name;
    bool takesBaseline;
};

class FamilyPathAllocation : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(FamilyPathAllocation, TransfersToHidReadsAllocateNothing) {
    const sim::ControllerFamily family = GetParam().family;
    BusDeviceRig rig(family);
    constexpr std::uint32_t kEndMs = 400;
    // Broad fingertips: on the 0x87 factory panel a smaller one's shadow is too thin to carve.
    auto player = sim::player::MakeFamilyPlayer(family, FourFingers(family, 50, 300), kEndMs, 15.0);
    ASSERT_NE(player, nullptr);
    long allocations = 0;
    int frames = 0;
    int baselines = 0;
    while (player->NextMs()) {
        auto transfer = rig.NextTransfer(*player);
        if (!transfer || transfer->empty())
            continue;
        if (rig.ctx_->frame.reports.readQueue->HeldCount() < 40)
            rig.PendReads(static_cast<int>(40 - rig.ctx_->frame.reports.readQueue->HeldCount()));
        const bool baseline = !rig.ctx_->frame.buffers.baselineCaptured;
        const long before = yol::testing::AllocationsOnThisThread();
        rig.CompleteOnly(*transfer);
        allocations += yol::testing::AllocationsOnThisThread() - before;
        rig.port_->WaitForAsync();
        rig.AdvanceMs(sim::player::kScanFramePeriodMs);
        ++frames;
        baselines += baseline && rig.ctx_->frame.buffers.baselineCaptured;
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(frames, 20);
    EXPECT_GT(rig.completedReads_, 20) << "the fingers reached the HID reads";
    EXPECT_EQ(baselines, GetParam().takesBaseline ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFamily, FamilyPathAllocation,
    ::testing::Values(FamilyCase{sim::ControllerFamily::Legacy, "Legacy", false},
                      FamilyCase{sim::ControllerFamily::PointFrame, "PointFrame80", false},
                      FamilyCase{sim::ControllerFamily::Model84, "Model84", false},
                      FamilyCase{sim::ControllerFamily::Model84L, "Model84L", false},
                      FamilyCase{sim::ControllerFamily::Model85, "Model85", true},
                      FamilyCase{sim::ControllerFamily::Model85Alt, "Model85Alt", true},
                      FamilyCase{sim::ControllerFamily::Model86, "Model86", true},
                      FamilyCase{sim::ControllerFamily::Model87, "Model87", true}),
    [](const ::testing::TestParamInfo<FamilyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace pipeline_test
