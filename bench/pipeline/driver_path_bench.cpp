// Every family through the whole driver path: a controller brought up by the driver's bring-up,
// the family's scene (four broad fingers moving, lifting and coming down again) played as
// transfers into the read completion, the adaptor, the engine, the report writer and the HID
// reads it completes. Per frame: p50 / p99 / p99.9 of the whole completion and of the driver's
// own time beyond the engine (the engines' frame entries are timed apart, see engine_time.h), over
// every frame timed (no sample is left out), and the bytes of driver state the device carries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bus_device_rig.h"
#include "engine_time.h"
#include "frame_clock.h"

namespace {

using pipeline_test::BusDeviceRig;
namespace wdf = platform::kernel;

constexpr std::uint32_t kSceneMs = 5000;  // five seconds of frames, cycled while timing
constexpr double kFingerRadiusMm = 15.0;
constexpr int kReadsHeld = 64;
constexpr std::uint8_t kBaselineFrameType = 0xFE;

bool TakesBaseline(sim::ControllerFamily family) {
    return family == sim::ControllerFamily::Model85 ||
           family == sim::ControllerFamily::Model85Alt ||
           family == sim::ControllerFamily::Model86 || family == sim::ControllerFamily::Model87;
}

// The transfers the family's controller sends for the scene once the driver took its baseline;
// the baseline frames go through the driver here.
std::vector<std::vector<std::uint8_t>> SceneTransfers(BusDeviceRig& rig,
                                                      sim::ControllerFamily family) {
    auto player = sim::player::MakeFamilyPlayer(
        family, pipeline_test::FourFingers(family, 100, kSceneMs - 500), kSceneMs, kFingerRadiusMm);
    std::vector<std::vector<std::uint8_t>> transfers;
    while (player->NextMs()) {
        auto transfer = rig.NextTransfer(*player);
        if (!transfer || transfer->empty())
            continue;
        if (TakesBaseline(family) && (rig.ctx_->frame.buffers.baselineCaptured == 0 ||
                                      (*transfer)[0] == kBaselineFrameType)) {
            rig.Complete(*transfer);
            continue;
        }
        transfers.push_back(std::move(*transfer));
    }
    return transfers;
}

// Bytes of driver state of the device: its context and what bring-up allocated for it.
std::size_t DriverStateBytes(const yolusb::DEVICE_CONTEXT& ctx) {
    const yolusb::engines::EngineFamilyAreas& areas = ctx.frame.engineState.family;
    std::size_t bytes = sizeof ctx +
                        2 * static_cast<std::size_t>(ctx.frame.buffers.frameBufferSize) +
                        2 * yol::kMaxTouchPoints * sizeof(yol::TouchPoint);
    bytes += areas.a != nullptr ? sizeof *areas.a : 0;
    bytes += areas.b != nullptr ? sizeof *areas.b : 0;
    bytes += areas.f != nullptr ? sizeof *areas.f : 0;
    bytes += areas.cd != nullptr ? sizeof *areas.cd : 0;
    bytes += areas.e != nullptr ? sizeof *areas.e + areas.e->memoryBytes : 0;
    return bytes;
}

// Median microseconds between two back-to-back readings of the frame clock. A frame's time beyond
// the engine holds one of these that is the harness's own, and one more for each engine entry
// timed; they are shown, not taken off.
double ClockReadMicros() {
    constexpr int kPairs = 1000;
    std::vector<double> gaps;
    gaps.reserve(kPairs);
    for (int i = 0; i < kPairs; ++i) {
        const double first = benchtiming::NowMicros();
        gaps.push_back(benchtiming::NowMicros() - first);
    }
    std::sort(gaps.begin(), gaps.end());
    return benchtiming::Quantile(gaps, 0.50);
}

void TimeDriverPath(benchmark::State& state, sim::ControllerFamily family) {
    BusDeviceRig rig(family);
    auto transfers = SceneTransfers(rig, family);
    if (transfers.empty()) {
        state.SkipWithError("the scene made no transfers");
        return;
    }
    std::vector<double> whole;
    std::vector<double> beyond;
    whole.reserve(static_cast<std::size_t>(state.max_iterations));
    beyond.reserve(static_cast<std::size_t>(state.max_iterations));
    double& engine = benchtiming::EngineMicros();
    const long readsBefore = rig.completedReads_;
    std::size_t next = 0;
    for (auto _ : state) {
        const auto held = static_cast<int>(rig.ctx_->frame.reports.readQueue->HeldCount());
        if (held < kReadsHeld / 2)
            rig.PendReads(kReadsHeld - held);
        engine = 0;
        const double start = benchtiming::NowMicros();
        rig.CompleteOnly(transfers[next]);
        const double micros = benchtiming::NowMicros() - start;
        whole.push_back(micros);
        beyond.push_back(micros - engine);
        next = (next + 1) % transfers.size();
    }
    std::sort(whole.begin(), whole.end());
    std::sort(beyond.begin(), beyond.end());
    state.counters["p50_us"] = benchtiming::Quantile(whole, 0.50);
    state.counters["p99_us"] = benchtiming::Quantile(whole, 0.99);
    state.counters["beyond_engine_p50_us"] = benchtiming::Quantile(beyond, 0.50);
    state.counters["beyond_engine_p99_us"] = benchtiming::Quantile(beyond, 0.99);
    state.counters["beyond_engine_p999_us"] = benchtiming::Quantile(beyond, 0.999);
    state.counters["reports_per_frame"] =
        static_cast<double>(rig.completedReads_ - readsBefore) / static_cast<double>(whole.size());
    state.counters["samples"] = static_cast<double>(whole.size());
    state.counters["clock_read_us"] = ClockReadMicros();
    state.counters["state_bytes"] = static_cast<double>(DriverStateBytes(*rig.ctx_));
}

struct FamilyCase {
    const char* name;
    sim::ControllerFamily family;
};

[[maybe_unused]] const bool kRegistered = [] {
    const FamilyCase cases[] = {
        {"legacy", sim::ControllerFamily::Legacy},
        {"80_point_frames", sim::ControllerFamily::PointFrame},
        {"84", sim::ControllerFamily::Model84},
        {"84L", sim::ControllerFamily::Model84L},
        {"85", sim::ControllerFamily::Model85},
        {"85_alternate", sim::ControllerFamily::Model85Alt},
        {"86", sim::ControllerFamily::Model86},
        {"87", sim::ControllerFamily::Model87},
    };
    for (const FamilyCase& c : cases) {
        benchmark::RegisterBenchmark(
            (std::string("DriverPath/") + c.name).c_str(),
            [family = c.family](benchmark::State& state) { TimeDriverPath(state, family); })
            ->Iterations(benchtiming::TimedFrames())
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
