// Engine E (product id 0x87) in the timing harness: layout 2 on the "87" controller's panel and
// on a panel its image resolves fingertips on, layout 4, layout 5 (808 x 550 image) and layout
// 6; and the coverage rebuild, timed apart.
#include <benchmark/benchmark.h>

#include "frame_timing.h"
#include "model87_rig.h"

namespace {

enginetest::Model87Setup SetupOf(int layout, int lightsX, int lightsY) {
    enginetest::Model87Setup s;
    s.layout = layout;
    s.lightsX = lightsX;
    s.lightsY = lightsY;
    s.smoothWindow = 3;
    return s;
}

class EngineEDevice : public benchtiming::TimedDevice {
  public:
    EngineEDevice(int layout, int lightsX, int lightsY) : rig_(SetupOf(layout, lightsX, lightsY)) {
        geometry_.lightsX = lightsX;
        geometry_.lightsY = lightsY;
        rig_.FeedDiscs({});  // the first frame is the baseline
        copy_.resize(FrameBytes());
    }

    const sim::scan::ScanGeometry& Geometry() const override { return geometry_; }
    std::size_t FrameBytes() const override { return sim::scan::Frame87Bytes(rig_.Geometry()); }
    std::vector<std::uint8_t> FrameOf(const sim::scan::Scene& scene,
                                      std::uint32_t timeMs) const override {
        std::vector<std::uint8_t> frame;
        sim::scan::WriteFrame87(rig_.Geometry(), scene, timeMs, frame);
        return frame;
    }
    void Feed(std::span<const std::uint8_t> frame) override {
        std::copy(frame.begin(), frame.end(), copy_.begin());
        rig_.Feed(copy_);
    }
    std::size_t StateBytes() const override {
        return sizeof(yolusb::engines::EngineState) + sizeof(yolusb::engines::EngineEArea) +
               rig_.Area().memoryBytes + 2 * yolusb::engines::kFrameBufferBytes;
    }

  private:
    enginetest::Model87Rig rig_;
    sim::scan::ScanGeometry geometry_;
    std::vector<std::uint8_t> copy_;
};

bool RegisterEngineE(const char* name, int layout, int lightsX, int lightsY) {
    return benchtiming::RegisterFrameTimingCases(
        name, [=] { return std::make_unique<EngineEDevice>(layout, lightsX, lightsY); });
}

// The coverage image drawn afresh from every working beam, as after a learned or expired beam,
// with the idle frame that carries it.
void CoverageRebuild(benchmark::State& state, int layout, int lightsX, int lightsY) {
    enginetest::Model87Rig rig(SetupOf(layout, lightsX, lightsY));
    rig.FeedDiscs({});
    std::vector<std::uint8_t> idle;
    sim::scan::WriteFrame87(rig.Geometry(), {}, 0, idle);
    rig.Feed(idle);
    for (auto _ : state) {
        rig.Area().rebuildRequest = 1;
        benchmark::DoNotOptimize(rig.Feed(idle));
    }
}

[[maybe_unused]] const bool kRegistered = RegisterEngineE("E_layout2_298x168", 2, 298, 168) &&
                                          RegisterEngineE("E_layout2_150x84", 2, 150, 84) &&
                                          RegisterEngineE("E_layout4_298x168", 4, 298, 168) &&
                                          RegisterEngineE("E_layout5_120x68", 5, 120, 68) &&
                                          RegisterEngineE("E_layout6_38x25", 6, 38, 25);

BENCHMARK_CAPTURE(CoverageRebuild, E_layout2_298x168, 2, 298, 168)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoverageRebuild, E_layout4_298x168, 4, 298, 168)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoverageRebuild, E_layout5_120x68, 5, 120, 68)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoverageRebuild, E_layout6_38x25, 6, 38, 25)->Unit(benchmark::kMillisecond);

}  // namespace
