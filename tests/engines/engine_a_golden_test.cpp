// Engine A's per-frame output must not move when its inner workings change: one seeded table of
// scenes and random frames over the light counts of both frame layouts, every frame's outputs and
// blobs hashed in turn against values recorded before the engine was made faster. A changed hash
// means some frame reported something else.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "frame_hash.h"
#include "golden_inputs.h"
#include "model84_rig.h"

namespace enginetest {
namespace {

using sim::scan::Scene;
using yolusb::engines::FrameOutcome;

// Everything a frame leaves for the driver: the touch-point table (slots, positions, states,
// sizes), the engine's own outputs behind it and the blobs the frame found, in their order.
void AddFrame(Hash& hash, Model84Rig& rig, FrameOutcome outcome) {
    const int code = static_cast<int>(outcome);
    hash.Add(&code, sizeof(code));
    hash.Add(rig.Table().data(), sizeof(rig.Table()));
    const auto& head = rig.State().head;
    const auto& a = *rig.State().family.a;
    hash.Add(head.outX, sizeof(head.outX));
    hash.Add(head.outY, sizeof(head.outY));
    hash.Add(head.outState, sizeof(head.outState));
    hash.Add(&a.candidateCount, sizeof(a.candidateCount));
    hash.Add(a.size, sizeof(a.size));
    hash.Add(&a.blobCount, sizeof(a.blobCount));
    hash.Add(a.blobs, sizeof(a.blobs[0]) * static_cast<std::size_t>(a.blobCount));
}

struct Panel {
    const char* name;
    int lightsX;
    int lightsY;
    bool modelL;
};

constexpr Panel kPanels[] = {
    {"standard_75x42", 75, 42, false},   {"standard_96x54", 96, 54, false},
    {"standard_146x82", 146, 82, false}, {"L_160x92", 160, 92, true},
    {"L_180x100", 180, 100, true},
};

constexpr SceneKind kScenes[] = {
    {"idle", Kind::Lattice, 0, 7.5},
    {"1_touch", Kind::Lattice, 1, 7.5},
    {"2_touches", Kind::Lattice, 2, 7.5},
    {"5_touches", Kind::Lattice, 5, 7.5},
    {"10_touches", Kind::Lattice, 10, 7.5},
    {"palm", Kind::Lattice, 1, 45.0},
    {"random_touches", Kind::RandomTouches, 10, 0},
    {"random_bits", Kind::RandomBits, 0, 0},
};

Model84Rig MakeRig(const Panel& panel) {
    return Model84Rig(ScreenWithLights(panel.lightsX, panel.lightsY),
                      panel.modelL ? kModelL : kModelE, 5);
}

double WidthMm(const Model84Rig& rig) {
    return (rig.Geometry().lightsX - 1) * rig.Geometry().pitchX;
}
double HeightMm(const Model84Rig& rig) {
    return (rig.Geometry().lightsY - 1) * rig.Geometry().pitchY;
}

void HashRandomBits(Hash& hash, Model84Rig& rig, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> frame(rig.Setup().expectedFrameLength);
    for (int f = 0; f < 48; ++f) {
        FillRandomFrame(random, frame, f);
        AddFrame(hash, rig, rig.Feed(frame));
    }
}

// Ten discs of random size anywhere, moving fast; a new scene every ten frames, so that the
// whole picture jumps now and then.
void HashRandomTouches(Hash& hash, Model84Rig& rig, std::uint32_t seed) {
    std::mt19937 random(seed);
    for (int s = 0; s < 8; ++s) {
        const Scene scene = RandomTouchScene(random, WidthMm(rig), HeightMm(rig));
        for (std::uint32_t t = 0; t < 100; t += 10) {
            AddFrame(hash, rig, rig.FeedScene(scene, t));
        }
    }
}

std::uint64_t HashRun(const Panel& panel, const SceneKind& scene, std::uint32_t seed) {
    Model84Rig rig = MakeRig(panel);
    Hash hash;
    switch (scene.kind) {
        case Kind::RandomBits:
            HashRandomBits(hash, rig, seed);
            break;
        case Kind::RandomTouches:
            HashRandomTouches(hash, rig, seed);
            break;
        case Kind::Lattice: {
            const Scene lattice =
                LatticeScene(WidthMm(rig), HeightMm(rig), scene.touches, scene.radiusMm);
            for (std::uint32_t t = 0; t < 1000; t += 10) {
                AddFrame(hash, rig, rig.FeedScene(lattice, t));
            }
            break;
        }
    }
    return hash.Value();
}

// Recorded per panel, in the order of kScenes.
const std::uint64_t kRecorded[std::size(kPanels)][std::size(kScenes)] = {
    {0xcb29d654c5374745ull, 0xf733ee97ab67e127ull, 0x2b8bfe1812898090ull, 0x0ae11d728686d0e0ull,
     0x2af71c0d68c5306aull, 0x3b5ef9562bce8070ull, 0x0c7fc7ddeb430e34ull, 0x1ac35b687815eec9ull},
    {0xcb29d654c5374745ull, 0x43f78bc274ed216eull, 0x6e18b1657adf840eull, 0xcdda95fbb4a3c85bull,
     0x1ad523205504fb73ull, 0x8a54b3de8a5b3497ull, 0x16a04b30d6989acbull, 0x7b0826578c692aafull},
    {0xcb29d654c5374745ull, 0x270f77624ee9ca3full, 0xecd49092c55de083ull, 0x508cec635187be12ull,
     0x808e83452e8e195bull, 0x52e367944a621be1ull, 0x51422235f338efe5ull, 0x1526b9615a4938a5ull},
    {0xcb29d654c5374745ull, 0x8db5f739167093e3ull, 0x865bc3907d3d3cfdull, 0xe028ac57e7a0d384ull,
     0x19b3f18f9dc5c878ull, 0x8d40f20aab923a97ull, 0x28a9c052ec09a05full, 0xc3df26d20fd655cbull},
    {0xcb29d654c5374745ull, 0xebf707ea8f3d86e5ull, 0xa6f85d5182384234ull, 0x11198abd983afa85ull,
     0x287c508e181988ceull, 0xf02dc8a280f618caull, 0x85183f31e50ec9a9ull, 0x0fefc1fe72ef413full},
};

TEST(EngineAGolden, EveryFrameMatchesTheRecordedOutput) {
    ExpectRecordedTable(kPanels, kScenes, kRecorded, 84, HashRun);
}

}  // namespace
}  // namespace enginetest
