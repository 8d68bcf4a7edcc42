// Engine A per frame, through the same adaptor the driver calls, on synthesised frames of a
// moving scene. Each scenario cycles through a second of frames made before timing starts.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "model84_rig.h"

namespace {

using enginetest::Model84Rig;
using enginetest::ScreenWithLights;
using sim::scan::Scene;
using sim::scan::TouchDisc;

enum class Layout { Standard, SecondLayout };

struct Scenario {
    int touches;
    double radiusMm;
};

Model84Rig MakeRig(Layout layout) {
    return layout == Layout::Standard
               ? Model84Rig(ScreenWithLights(96, 54), enginetest::kModelE, 5)
               : Model84Rig(ScreenWithLights(160, 92), enginetest::kModelL, 5);
}

// `touches` discs spread over the screen on a 5 x 2 lattice, each drifting slowly.
Scene SceneOf(const Model84Rig& rig, int touches, double radius) {
    const double width = (rig.Geometry().lightsX - 1) * rig.Geometry().pitchX;
    const double height = (rig.Geometry().lightsY - 1) * rig.Geometry().pitchY;
    Scene scene;
    for (int i = 0; i < touches; ++i) {
        const double fx = touches == 1 ? 0.45 : 0.12 + 0.18 * (i % 5);
        const double fy = touches == 1 ? 0.45 : (i < 5 ? 0.3 : 0.7);
        scene.touches.push_back(TouchDisc{width * fx, height * fy, radius, 20, 10});
    }
    return scene;
}

void RunFrames(benchmark::State& state, Model84Rig& rig,
               const std::vector<std::vector<std::uint8_t>>& frames) {
    std::size_t i = 0;
    for (auto _ : state) {
        rig.Feed(frames[i]);
        benchmark::DoNotOptimize(rig.Table().data());
        i = (i + 1) % frames.size();
    }
    state.counters["state_bytes_per_device"] = static_cast<double>(
        sizeof(yolusb::engines::EngineState) + 2 * yolusb::engines::kFrameBufferBytes);
}

void BM_EngineA_Scene(benchmark::State& state, Layout layout, Scenario scenario) {
    Model84Rig rig = MakeRig(layout);
    const Scene scene = SceneOf(rig, scenario.touches, scenario.radiusMm);
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::uint32_t t = 0; t < 1000; t += 10) {
        frames.push_back(sim::scan::ScanFrameAt(rig.Geometry(), scene, t));
    }
    RunFrames(state, rig, frames);
}

// Random bits: the most outlines and, in the second layout, the most shadow crossings.
void BM_EngineA_RandomBits(benchmark::State& state, Layout layout) {
    Model84Rig rig = MakeRig(layout);
    std::mt19937 random(84);
    std::vector<std::vector<std::uint8_t>> frames(16);
    for (auto& frame : frames) {
        frame.resize(rig.Setup().expectedFrameLength);
        for (std::uint8_t& b : frame) {
            b = static_cast<std::uint8_t>(random());
        }
    }
    RunFrames(state, rig, frames);
}

#define ENGINE_A_SCENARIOS(layout, name)                                               \
    BENCHMARK_CAPTURE(BM_EngineA_Scene, name##_idle, layout, Scenario{0, 7.5});        \
    BENCHMARK_CAPTURE(BM_EngineA_Scene, name##_1_touch, layout, Scenario{1, 7.5});     \
    BENCHMARK_CAPTURE(BM_EngineA_Scene, name##_2_touches, layout, Scenario{2, 7.5});   \
    BENCHMARK_CAPTURE(BM_EngineA_Scene, name##_5_touches, layout, Scenario{5, 7.5});   \
    BENCHMARK_CAPTURE(BM_EngineA_Scene, name##_10_touches, layout, Scenario{10, 7.5}); \
    BENCHMARK_CAPTURE(BM_EngineA_Scene, name##_palm, layout, Scenario{1, 45.0});       \
    BENCHMARK_CAPTURE(BM_EngineA_RandomBits, name##_random_bits, layout)

ENGINE_A_SCENARIOS(Layout::Standard, standard);
ENGINE_A_SCENARIOS(Layout::SecondLayout, second_layout);

}  // namespace
