#include "frame_timing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "frame_clock.h"
#include "scan/scan_frame.h"

namespace benchtiming {

namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;

constexpr std::uint32_t kFrameMs = 10;
constexpr int kSceneFrames = 500;  // five seconds of frames, cycled while timing

double WidthMm(const sim::scan::ScanGeometry& g) {
    return (g.lightsX - 1) * g.pitchX;
}
double HeightMm(const sim::scan::ScanGeometry& g) {
    return (g.lightsY - 1) * g.pitchY;
}

// `touches` discs on a 5 x 2 lattice, each drifting its own way.
Scene LatticeScene(const sim::scan::ScanGeometry& g, int touches, double radiusMm) {
    Scene scene;
    for (int i = 0; i < touches; ++i) {
        const double fx = touches == 1 ? 0.45 : 0.12 + 0.18 * (i % 5);
        const double fy = touches == 1 ? 0.45 : (i < 5 ? 0.3 : 0.7);
        scene.touches.push_back(
            TouchDisc{WidthMm(g) * fx, HeightMm(g) * fy, radiusMm, 8.0 + 3 * i, 4.0 - 2 * i});
    }
    return scene;
}

using Frames = std::vector<std::vector<std::uint8_t>>;

Frames SceneFrames(const TimedDevice& d, const Scene& scene) {
    Frames frames;
    for (int f = 0; f < kSceneFrames; ++f) {
        frames.push_back(d.FrameOf(scene, static_cast<std::uint32_t>(f) * kFrameMs));
    }
    return frames;
}

// Ten discs anywhere, of random size and speed; a new scene every 20 frames.
Frames RandomTouchFrames(const TimedDevice& d) {
    const sim::scan::ScanGeometry& g = d.Geometry();
    std::mt19937 random(2610);
    std::uniform_real_distribution<double> unit(0, 1);
    Frames frames;
    for (int f = 0; f < kSceneFrames; f += 20) {
        Scene scene;
        for (int i = 0; i < 10; ++i) {
            scene.touches.push_back(TouchDisc{WidthMm(g) * unit(random), HeightMm(g) * unit(random),
                                              4 + 6 * unit(random), 200 * unit(random) - 100,
                                              200 * unit(random) - 100});
        }
        for (int k = 0; k < 20; ++k) {
            frames.push_back(d.FrameOf(scene, static_cast<std::uint32_t>(k) * kFrameMs));
        }
    }
    return frames;
}

Frames RandomBitFrames(std::size_t bytes) {
    std::mt19937 random(84);
    Frames frames(64, std::vector<std::uint8_t>(bytes));
    for (auto& frame : frames) {
        for (std::uint8_t& b : frame) {
            b = static_cast<std::uint8_t>(random());
        }
    }
    return frames;
}

using FrameSource = std::function<Frames(const TimedDevice&)>;

void TimeFrames(benchmark::State& state, const DeviceFactory& factory, const FrameSource& source) {
    const std::unique_ptr<TimedDevice> device = factory();
    const Frames frames = source(*device);
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(state.max_iterations));
    // Each frame's fastest time over its repeats: the engine's own work on that frame, without
    // the times the machine took the core away while it ran.
    std::vector<double> fastest(frames.size(), std::numeric_limits<double>::infinity());
    std::size_t i = 0;
    for (auto _ : state) {
        const double start = NowMicros();
        device->Feed(frames[i]);
        micros.push_back(NowMicros() - start);
        fastest[i] = std::min(fastest[i], micros.back());
        i = (i + 1) % frames.size();
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = Quantile(micros, 0.50);
    state.counters["p99_us"] = Quantile(micros, 0.99);
    state.counters["max_us"] = micros.back();
    std::erase(fastest, std::numeric_limits<double>::infinity());
    std::sort(fastest.begin(), fastest.end());
    state.counters["work_p99_us"] = Quantile(fastest, 0.99);
    state.counters["state_bytes"] = static_cast<double>(device->StateBytes());
}

struct SceneCase {
    const char* name;
    FrameSource frames;
};

std::vector<SceneCase> SceneCases() {
    auto lattice = [](int touches, double radius) {
        return [=](const TimedDevice& d) {
            return SceneFrames(d, LatticeScene(d.Geometry(), touches, radius));
        };
    };
    return {
        {"idle", lattice(0, 7.5)},
        {"1_touch", lattice(1, 7.5)},
        {"2_touches", lattice(2, 7.5)},
        {"5_touches", lattice(5, 7.5)},
        {"10_touches", lattice(10, 7.5)},
        {"palm", lattice(1, 45.0)},
        {"random_10_touches", [](const TimedDevice& d) { return RandomTouchFrames(d); }},
        {"random_bits", [](const TimedDevice& d) { return RandomBitFrames(d.FrameBytes()); }},
    };
}

}  // namespace

std::vector<std::uint8_t> TimedDevice::FrameOf(const Scene& scene, std::uint32_t timeMs) const {
    return sim::scan::ScanFrameAt(Geometry(), scene, timeMs);
}

bool RegisterFrameTimingCases(const std::string& caseName, DeviceFactory factory) {
    for (const SceneCase& scene : SceneCases()) {
        benchmark::RegisterBenchmark((caseName + "/" + scene.name).c_str(),
                                     [factory, frames = scene.frames](benchmark::State& state) {
                                         TimeFrames(state, factory, frames);
                                     })
            ->Iterations(TimedFrames())
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}

}  // namespace benchtiming
