// Engine A's per-frame output must not move when its inner workings change: fixed scenes and
// fixed random frames, both frame layouts, hashed frame by frame against values recorded from
// the engine as first built. A changed hash means some frame reported something else.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model84_rig.h"

namespace enginetest {
namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;
using yolusb::engines::FrameOutcome;

// FNV-1a, 64 bit.
class Hash {
  public:
    void Add(const void* data, std::size_t bytes) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < bytes; ++i) {
            value_ = (value_ ^ p[i]) * 0x100000001b3ull;
        }
    }
    std::uint64_t Value() const { return value_; }

  private:
    std::uint64_t value_ = 0xcbf29ce484222325ull;
};

// Everything a frame leaves for the driver: the touch-point table (slots, positions, states,
// sizes) and the engine's own outputs behind it.
void AddFrame(Hash& hash, Model84Rig& rig, FrameOutcome outcome) {
    const int code = static_cast<int>(outcome);
    hash.Add(&code, sizeof(code));
    hash.Add(rig.Table().data(), sizeof(rig.Table()));
    const auto& head = rig.State().head;
    const auto& a = rig.State().family.a;
    hash.Add(head.outX, sizeof(head.outX));
    hash.Add(head.outY, sizeof(head.outY));
    hash.Add(head.outState, sizeof(head.outState));
    hash.Add(&a.candidateCount, sizeof(a.candidateCount));
    hash.Add(a.size, sizeof(a.size));
}

struct GoldenRun {
    std::string name;
    bool secondLayout;
    int touches;  // -1: random bits
    double radiusMm;
    std::uint64_t expected;
};

Model84Rig MakeRig(bool secondLayout) {
    return secondLayout ? Model84Rig(ScreenWithLights(160, 92), kModelL, 5)
                        : Model84Rig(ScreenWithLights(96, 54), kModelE, 5);
}

// Discs on a 5 x 2 lattice, each drifting and some lifting part-way through.
Scene LatticeScene(const Model84Rig& rig, int touches, double radius) {
    const double width = (rig.Geometry().lightsX - 1) * rig.Geometry().pitchX;
    const double height = (rig.Geometry().lightsY - 1) * rig.Geometry().pitchY;
    Scene scene;
    for (int i = 0; i < touches; ++i) {
        const double fx = touches == 1 ? 0.45 : 0.12 + 0.18 * (i % 5);
        const double fy = touches == 1 ? 0.45 : (i < 5 ? 0.3 : 0.7);
        const std::uint32_t up = i % 3 == 2 ? 600u : 2000u;
        scene.touches.push_back(
            TouchDisc{width * fx, height * fy, radius, 20.0 + 15 * i, 10.0 - 7 * i, 0, up});
    }
    return scene;
}

std::uint64_t HashRun(const GoldenRun& run) {
    Model84Rig rig = MakeRig(run.secondLayout);
    Hash hash;
    if (run.touches < 0) {
        std::mt19937 random(84);
        std::vector<std::uint8_t> frame(rig.Setup().expectedFrameLength);
        for (int f = 0; f < 48; ++f) {
            // Early frames are noise everywhere; later ones mostly received with sparse gaps,
            // which leaves small shadows the way fingers do.
            for (std::uint8_t& b : frame) {
                const auto bits = static_cast<std::uint8_t>(random());
                b = f < 16 ? bits : static_cast<std::uint8_t>(bits | random() | random());
            }
            AddFrame(hash, rig, rig.Feed(frame));
        }
    } else {
        const Scene scene = LatticeScene(rig, run.touches, run.radiusMm);
        for (std::uint32_t t = 0; t < 1000; t += 10) {
            AddFrame(hash, rig, rig.FeedScene(scene, t));
        }
    }
    return hash.Value();
}

TEST(EngineAGolden, EveryFrameMatchesTheRecordedOutput) {
    const std::vector<GoldenRun> runs = {
        {"standard_idle", false, 0, 7.5, 0x667ff5567c0b005ull},
        {"standard_1_touch", false, 1, 7.5, 0xe5587efc182f7a1ull},
        {"standard_2_touches", false, 2, 7.5, 0x4b2f440182ee917bull},
        {"standard_5_touches", false, 5, 7.5, 0xfd7ab4cdeecea5bfull},
        {"standard_10_touches", false, 10, 7.5, 0x28573ddb217d8f36ull},
        {"standard_palm", false, 1, 45.0, 0x573b158d12280e89ull},
        {"standard_random_bits", false, -1, 0, 0x641b9a9133aaf3e8ull},
        {"second_idle", true, 0, 7.5, 0x667ff5567c0b005ull},
        {"second_1_touch", true, 1, 7.5, 0x13c6ba536119e51ull},
        {"second_2_touches", true, 2, 7.5, 0x8733e99c91e2e9afull},
        {"second_5_touches", true, 5, 7.5, 0x768bc431b0124dd5ull},
        {"second_10_touches", true, 10, 7.5, 0x513f5f30704102a2ull},
        {"second_palm", true, 1, 45.0, 0x9ddd04d61d69581dull},
        {"second_random_bits", true, -1, 0, 0x6b23cefdce43bd6dull},
    };
    for (const GoldenRun& run : runs) {
        EXPECT_EQ(HashRun(run), run.expected)
            << run.name << ": 0x" << std::hex << HashRun(run) << "ull";
    }
}

}  // namespace
}  // namespace enginetest
