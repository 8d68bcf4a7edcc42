// Engine E's per-frame output must not move when its inner workings change: every layout, light
// count and bank order the timing harness runs, through one seeded table of scenes and random
// frames, every frame's outputs and blobs hashed in turn against values recorded before the
// engine was made faster. A changed hash means some frame traced or reported something else.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "frame_hash.h"
#include "golden_inputs.h"
#include "model87_rig.h"
#include "scan/scan_frame87.h"

namespace enginetest {
namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;

// Everything a frame leaves for the driver (count, positions, states, contact sizes) and the
// blobs the frame traced, in their order.
void AddFrame(Hash& hash, Model87Rig& rig, int count) {
    hash.Add(&count, sizeof count);
    const auto& head = rig.State().head;
    hash.Add(head.outX, sizeof head.outX);
    hash.Add(head.outY, sizeof head.outY);
    hash.Add(head.outState, sizeof head.outState);
    for (int i = 0; i < 10; ++i) {
        const auto& record = yolusb::engines::EngineEOutputRecord(rig.State(), i);
        hash.Add(&record, sizeof record);
    }
    const auto& e = rig.Area();
    const std::int32_t blobs = e.blobCount;
    hash.Add(&blobs, sizeof blobs);
    hash.Add(e.blobs, sizeof(e.blobs[0]) * static_cast<std::size_t>(blobs));
}

struct Panel {
    const char* name;
    int layout;
    int bankOrder;
    int lightsX;
    int lightsY;
};

// The timing harness's panels: the "87" controller's, one its image resolves fingertips on,
// the region-carved layout, the 808 x 550 image and the table layout.
constexpr Panel kPanels[] = {
    {"layout2_298x168", 2, 0, 298, 168}, {"layout2_150x84", 2, 0, 150, 84},
    {"layout4_298x168", 4, 0, 298, 168}, {"layout5_120x68", 5, 0, 120, 68},
    {"layout6_38x25", 6, 0, 38, 25},
};

constexpr SceneKind kScenes[] = {
    {"idle", Kind::Lattice, 0, 7.5},
    {"1_touch", Kind::Lattice, 1, 7.5},
    {"2_touches", Kind::Lattice, 2, 7.5},
    {"5_touches", Kind::Lattice, 5, 7.5},
    {"10_touches", Kind::Lattice, 10, 7.5},
    {"palm", Kind::Lattice, 1, 45.0},
    {"10_large_touches", Kind::Lattice, 10, 15.0},
    {"random_touches", Kind::RandomTouches, 10, 0},
    {"random_bits", Kind::RandomBits, 0, 0},
};

Model87Setup SetupOf(const Panel& p) {
    Model87Setup s;
    s.layout = p.layout;
    s.bankOrder = p.bankOrder;
    s.lightsX = p.lightsX;
    s.lightsY = p.lightsY;
    s.smoothWindow = 3;
    return s;
}

double WidthMm(const Model87Rig& rig) {
    return (rig.Geometry().lightsX - 1) * rig.Geometry().pitchX;
}
double HeightMm(const Model87Rig& rig) {
    return (rig.Geometry().lightsY - 1) * rig.Geometry().pitchY;
}

// Noise first, then mostly received frames with sparse gaps; the first frame is the mask.
void HashRandomBits(Hash& hash, Model87Rig& rig, std::uint32_t seed) {
    rig.FeedDiscs({});
    std::mt19937 random(seed);
    std::vector<std::uint8_t> frame(
        2 * static_cast<std::size_t>(rig.Geometry().lightsX + rig.Geometry().lightsY));
    for (int f = 0; f < 48; ++f) {
        FillRandomFrame(random, frame, f);
        AddFrame(hash, rig, rig.Feed(frame));
    }
}

// Ten discs of random size anywhere, moving fast; a new scene every ten frames, so that the
// whole picture jumps now and then.
void HashRandomTouches(Hash& hash, Model87Rig& rig, std::uint32_t seed) {
    std::mt19937 random(seed);
    for (int s = 0; s < 8; ++s) {
        const Scene scene = RandomTouchScene(random, WidthMm(rig), HeightMm(rig));
        for (std::uint32_t t = 0; t < 100; t += 10)
            AddFrame(hash, rig, rig.FeedScene(scene, t));
    }
}

std::uint64_t HashRun(const Panel& panel, const SceneKind& scene, std::uint32_t seed) {
    Model87Rig rig(SetupOf(panel));
    EXPECT_TRUE(rig.ready()) << panel.name;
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
                LatticeScene(WidthMm(rig), HeightMm(rig), scene.touches, scene.radiusMm, 50);
            for (std::uint32_t t = 0; t < 1000; t += 10)
                AddFrame(hash, rig, rig.FeedScene(lattice, t));
            break;
        }
    }
    return hash.Value();
}

// Recorded per panel, in the order of kScenes.
const std::uint64_t kRecorded[std::size(kPanels)][std::size(kScenes)] = {
    {0x355633b0983d6065ull, 0x24ff135e5db20ca4ull, 0x241350d6b499a3daull, 0x355633b0983d6065ull,
     0x355633b0983d6065ull, 0x1d26fac2d304a764ull, 0x72fdd66c4eb7e0b2ull, 0x0e32516a5bf1b6e2ull,
     0x0a3bb5109c797a25ull},
    {0x355633b0983d6065ull, 0xbc7a431ec8f8bca3ull, 0x791e9069f78193b7ull, 0xf6610c4a3496bc35ull,
     0xf97a97f77d7d1545ull, 0xbc5d96c6c4c919c9ull, 0x7dcd85512e81ad22ull, 0x5c1733a6a601ad8full,
     0x0a3bb5109c797a25ull},
    {0x355633b0983d6065ull, 0x455fb254a125e1acull, 0x5d066c75b8bb1087ull, 0xcaca38d6dddea7c6ull,
     0x1b00aee1dcceb846ull, 0x51f798098087d3f7ull, 0xd05d5713a979a35bull, 0x093fa45555841642ull,
     0x159ee1c3a12b68a3ull},
    {0x355633b0983d6065ull, 0xd9ad2befdd4d2fdcull, 0xbcb43c96b277380dull, 0xbb61ecf61aefabf6ull,
     0xe79de70dfb752315ull, 0x7c6660e0233dbee4ull, 0x42c0ba92f4c41fb9ull, 0xc2ad03ac4125264full,
     0x8384a8faa0d6604aull},
    {0x355633b0983d6065ull, 0x90cc1f27afccde0bull, 0xdc52ec1645d20d99ull, 0xb41ba3391ed99e3aull,
     0x932b354e3d30c07dull, 0x73569f7c63aa4070ull, 0xf966d3096aad5382ull, 0x6e9517d3f6f78ce4ull,
     0x81f285adf1cc3cedull},
};

TEST(EngineEGolden, EveryHarnessPanelMatchesTheRecordedOutputAndBlobs) {
    ExpectRecordedTable(kPanels, kScenes, kRecorded, 87, HashRun);
}

// The carve has several ways to the same shadows: the lit image walked beam by beam, the lit
// beams drawn by shape (the Y family everywhere or only where the erosion reaches), the lit
// beams cleared one by one, and layout 4's regions carved in bytes (always, or every other
// frame); the lit image's walks flip shadows as they meet them or after, and move along the
// rows a pixel or a row's run at a time; and the touch image is eroded whole or only where the
// walks changed the shadows. Forced down each way, a device traces the same blobs in every
// frame as one left to choose.
TEST(EngineECarve, EveryWayOfCarvingTracesTheSameBlobs) {
    enum class Way {
        Chosen,
        LitImage,
        OneByOne,
        ShapesEverywhere,
        ShapesWhereNeeded,
        Whole,
        FlipsListed,
        FlipsAtOnce,
        StepByStep,
        BytesEveryOtherFrame
    };
    // `fits`: whether the chosen device's counts fit a byte.
    const auto force = [](yolusb::engines::EngineEArea& e, Way way, int frame, bool fits) {
        switch (way) {
            case Way::Chosen:
                break;
            case Way::LitImage:
                e.coverFits = 0;  // also carves layout 4's regions in bytes
                break;
            case Way::BytesEveryOtherFrame:
                // Layout 4's regions carved in bytes and in bits by turns, each way over the
                // images the other left.
                e.coverFits = frame % 2 == 0 ? 0 : fits;
                break;
            case Way::OneByOne:
                e.shapeCount = 0;
                break;
            case Way::ShapesEverywhere:
                e.xShapesSift = 0;
                break;
            case Way::ShapesWhereNeeded:
                e.xShapesSift = 1;
                break;
            case Way::Whole:
                e.touchKept = 0;
                break;
            case Way::FlipsListed:
                e.sparseCover = 1;
                break;
            case Way::FlipsAtOnce:
                e.sparseCover = 0;
                break;
            case Way::StepByStep:
                e.walkRuns = 0;
                break;
        }
    };
    const Way ways[] = {Way::LitImage,          Way::OneByOne,   Way::ShapesEverywhere,
                        Way::ShapesWhereNeeded, Way::Whole,      Way::FlipsListed,
                        Way::FlipsAtOnce,       Way::StepByStep, Way::BytesEveryOtherFrame};
    for (const Panel& panel : {kPanels[0], kPanels[2], kPanels[3]}) {
        SCOPED_TRACE(panel.name);
        Model87Rig chosen(SetupOf(panel));
        std::vector<Model87Rig> forced;
        for (std::size_t w = 0; w < std::size(ways); ++w)
            forced.emplace_back(SetupOf(panel));
        std::mt19937 random(38);
        std::uniform_real_distribution<double> unit(0, 1);
        std::vector<std::uint8_t> frame;
        int framesWithBlobs = 0;
        Scene scene;
        for (int f = 0; f < 60; ++f) {
            // Fingers that drift and jump every ten frames, with a burst of noise between.
            if (f % 10 == 0 || f < 2) {
                scene = Scene{};
                for (int i = 0; i < 6 && f > 0; ++i)
                    scene.touches.push_back(TouchDisc{
                        WidthMm(chosen) * unit(random), HeightMm(chosen) * unit(random),
                        5 + 20 * unit(random), 60 * unit(random) - 30, 60 * unit(random) - 30});
            }
            sim::scan::WriteFrame87(chosen.Geometry(), scene,
                                    static_cast<std::uint32_t>(f % 10) * 20, frame);
            for (std::size_t b = 0; b < frame.size(); ++b)
                if (f % 10 == 5 && unit(random) < 0.5)
                    frame[b] = static_cast<std::uint8_t>(random());
            chosen.Feed(frame);
            framesWithBlobs += chosen.Area().blobCount > 0 ? 1 : 0;
            for (std::size_t w = 0; w < std::size(ways); ++w) {
                force(forced[w].Area(), ways[w], f, chosen.Area().coverFits != 0);
                forced[w].Feed(frame);
                const auto& a = chosen.Area();
                const auto& b = forced[w].Area();
                ASSERT_EQ(a.blobCount, b.blobCount) << "frame " << f << " way " << w;
                ASSERT_EQ(0,
                          std::memcmp(a.blobs, b.blobs,
                                      sizeof(a.blobs[0]) * static_cast<std::size_t>(a.blobCount)))
                    << "frame " << f << " way " << w;
            }
        }
        EXPECT_GT(framesWithBlobs, 20);
    }
}

}  // namespace
}  // namespace enginetest
