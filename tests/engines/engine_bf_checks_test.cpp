// Engines B and F against bad geometry and bad frames, against recorded outputs (golden hashes),
// and replayed from a recording of their transfers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "frame_hash.h"
#include "golden_inputs.h"
#include "model85_rig.h"
#include "scan/transfer_recording.h"

namespace enginetest {
namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;

// Both engines refuse g of 0 or below and, on this 40 x 30 screen, g of 29 while 28 passes; only
// engine B also needs a positive span on each side.
TEST(EngineBFBadInput, GeometryWithoutDiagonalsOrScaleIsRefused) {
    struct Case {
        const char* name;
        // Fields in order: lights across and down, diagonal spacing g, origin, x and y margins in
        // mm, smoothing window.
        Rig85Options options;
        bool b;
        bool f;
    };
    // (n - 1) + 2 m = 0 on the horizontal side of 40 lights: m = -19.5 lights.
    const double noSpan = -19.5 * 6.35;
    // With 6.35 mm per light, -19.5 lights makes (40 - 1) + 2m exactly 0; the vertical case goes 1
    // mm past 0, and -10 mm leaves 39 - 2 x 1.57, about 35.9.
    const std::vector<Case> cases = {
        {"g 0", {40, 30, 0, 2, 30, 26, 1}, false, false},
        {"g -3", {40, 30, -3, 2, 30, 26, 1}, false, false},
        {"g = min - 1", {40, 30, 29, 2, 30, 26, 1}, false, false},
        {"g = min - 2", {40, 30, 28, 2, 30, 26, 1}, true, true},
        {"g 1", {40, 30, 1, 2, 30, 26, 1}, true, true},
        {"no horizontal span", {40, 30, 8, 2, noSpan, 26, 1}, false, true},
        {"no vertical span", {40, 30, 8, 2, 30, -14.5 * 6.35 - 1, 1}, false, true},
        {"negative margins that leave a span", {40, 30, 8, 2, -10, -10, 1}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model85Rig b(Engine85::B, c.options);
        Model85Rig f(Engine85::F, c.options);
        EXPECT_EQ(b.Ready(), c.b);
        EXPECT_EQ(f.Ready(), c.f);
        // A refused engine ignores every frame.
        std::vector<std::uint8_t> zero(b.FrameBytes() + 1, 0);
        if (!c.b && b.FrameBytes() > 0) {
            b.Feed(zero);
            b.Feed(zero);
            EXPECT_TRUE(b.Contacts().empty());
        }
    }
}

// Checks that the first 20 output slots stay in 0..32767, that at most two touch for B and one for
// F, and that no position B shows or F outputs is NaN.
void ExpectSaneOutputs(Model85Rig& rig, Engine85 engine, const std::string& what) {
    const auto& head = rig.State().head;
    int touching = 0;
    for (int i = 0; i < 20; ++i) {
        touching += head.outState[i] != 0;
        ASSERT_GE(head.outX[i], 0) << what;
        ASSERT_LE(head.outX[i], 32767) << what;
        ASSERT_GE(head.outY[i], 0) << what;
        ASSERT_LE(head.outY[i], 32767) << what;
    }
    ASSERT_LE(touching, engine == Engine85::B ? 2 : 1) << what;
    if (engine == Engine85::B) {
        for (const auto& slot : rig.State().family.b->slots) {
            ASSERT_FALSE(std::isnan(slot.shown.x) || std::isnan(slot.shown.y)) << what;
        }
    } else {
        const auto& f = *rig.State().family.f;
        ASSERT_FALSE(std::isnan(f.output.x) || std::isnan(f.output.y)) << what;
    }
}

TEST(EngineBFBadInput, AnyFrameLeavesOutputsInRange) {
    for (Engine85 engine : {Engine85::B, Engine85::F}) {
        for (std::uint8_t window : {0, 1, 7}) {
            Rig85Options options{40, 30, 8, 2, 30, 26, window};
            Model85Rig rig(engine, options);
            const std::size_t n = rig.FrameBytes();
            std::vector<std::uint8_t> frame(n);
            std::mt19937 random(7);
            // Frames before any baseline, then a baseline, then zero, full and random frames.
            const auto fill = [&](int kind) {
                for (std::uint8_t& b : frame) {
                    b = kind == 0 ? 0
                        : kind == 1
                            ? 0xFF
                            : static_cast<std::uint8_t>(random() | (kind == 3 ? random() : 0));
                }
            };
            // f % 4 cycles the four kinds; frames 0 to 19 arrive before any baseline, and at f =
            // 20 a baseline transfer, 0xFE then all 0xFF, comes just before that frame.
            for (int f = 0; f < 200; ++f) {
                fill(f % 4);
                if (f == 20) {
                    std::vector<std::uint8_t> baseline(n + 1, 0xFF);
                    baseline[0] = 0xFE;
                    ASSERT_TRUE(rig.Feed(baseline));
                }
                ASSERT_TRUE(rig.FeedFrame(frame));
                ExpectSaneOutputs(rig, engine, "frame " + std::to_string(f));
            }
            // Crowds running to both ends of the screen: the rescan windows reach past the ends
            // of the diagonal sections.
            for (int f = 0; f < 30; ++f) {
                // Disc i sits at i fifths of 39 by 29 lights, so the sixth lies on the last light
                // of both axes, at 247.65, 184.15 mm.
                Scene scene;
                for (int i = 0; i < 6; ++i)
                    scene.touches.push_back(TouchDisc{i * 39 * 6.35 / 5, i * 29 * 6.35 / 5, 7.5});
                ASSERT_TRUE(rig.FeedScene(scene, 0));
                ExpectSaneOutputs(rig, engine, "crowd frame " + std::to_string(f));
            }
        }
    }
}

struct GoldenRun {
    std::string name;
    Engine85 engine;
    int touches;  // -1: random bits
    double radiusMm;
    std::uint64_t expected;
};

// Hashes the raw bytes of outX, outY and outState after every frame, so a change in any output of
// any frame shows in the value; the geometry is the 96 x 54 one with window 5.
std::uint64_t HashRun(const GoldenRun& run) {
    const Rig85Options options{96, 54, 16, 2, 30, 26, 5};
    Model85Rig rig(run.engine, options);
    Hash hash;
    const auto add = [&] {
        const auto& head = rig.State().head;
        hash.Add(head.outX, sizeof(head.outX));
        hash.Add(head.outY, sizeof(head.outY));
        hash.Add(head.outState, sizeof(head.outState));
    };
    // Random runs take a bare-screen baseline, then 64 frames of FillRandomFrame bits from the
    // fixed seed 85.
    if (run.touches < 0) {
        std::mt19937 random(85);
        std::vector<std::uint8_t> frame(rig.FrameBytes());
        rig.FeedScene(Scene{}, 0);
        for (int f = 0; f < 64; ++f) {
            FillRandomFrame(random, frame, f);
            rig.FeedFrame(frame);
            add();
        }
        return hash.Value();
    }
    const double width = 95 * 6.35;
    const double height = 53 * 6.35;
    Scene scene;
    for (int i = 0; i < run.touches; ++i) {
        // One touch sits at 0.45, 0.45; more spread over five columns from 0.12 to 0.84, on a row
        // at 0.3 for i below 5 and at 0.7 beyond, each offset by 0.02 i.
        const double fx = run.touches == 1 ? 0.45 : 0.12 + 0.18 * (i % 5);
        const double fy = run.touches == 1 ? 0.45 : (i < 5 ? 0.3 : 0.7) + 0.02 * i;
        // Every third touch, i = 2, 5 and 8, lifts at 600 ms while the others outlast the 1000 ms
        // run; velocities are 20 + 15 i and 10 - 7 i.
        const std::uint32_t up = i % 3 == 2 ? 600u : 2000u;
        scene.touches.push_back(
            TouchDisc{width * fx, height * fy, run.radiusMm, 20.0 + 15 * i, 10.0 - 7 * i, 0, up});
    }
    rig.FeedScene(Scene{}, 0);  // the baseline of the bare screen
    for (std::uint32_t t = 0; t < 1000; t += 10) {
        rig.FeedScene(scene, t);
        add();
    }
    return hash.Value();
}

// On a mismatch the obtained hash is printed in the table's literal form; the two idle runs expect
// the same value, so B and F leave identical outputs on a bare screen.
TEST(EngineBFGolden, EveryFrameMatchesTheRecordedOutput) {
    const std::vector<GoldenRun> runs = {
        {"b_idle", Engine85::B, 0, 7.5, 0xd5a8ab485d300165ull},
        {"b_1_touch", Engine85::B, 1, 7.5, 0xf40cad2a8a48a732ull},
        {"b_2_touches", Engine85::B, 2, 7.5, 0x87996ed281125803ull},
        {"b_5_touches", Engine85::B, 5, 7.5, 0x6502c92035282afdull},
        {"b_10_touches", Engine85::B, 10, 7.5, 0xf9995eca226eae83ull},
        {"b_palm", Engine85::B, 1, 20.0, 0x36384a4c54904c52ull},
        {"b_random_bits", Engine85::B, -1, 0, 0x83183fa527015335ull},
        {"f_idle", Engine85::F, 0, 7.5, 0xd5a8ab485d300165ull},
        {"f_1_touch", Engine85::F, 1, 7.5, 0xb808e4d6b4afa180ull},
        {"f_2_touches", Engine85::F, 2, 7.5, 0x6873a60a566a1d2aull},
        {"f_5_touches", Engine85::F, 5, 7.5, 0x95c81e15aa066009ull},
        {"f_10_touches", Engine85::F, 10, 7.5, 0x21919dc130ad069ull},
        {"f_palm", Engine85::F, 1, 20.0, 0x5dedd1b216a24951ull},
        {"f_random_bits", Engine85::F, -1, 0, 0x6c4c83ff3bedde2aull},
    };
    for (const GoldenRun& run : runs) {
        const std::uint64_t value = HashRun(run);
        EXPECT_EQ(value, run.expected) << run.name << ": 0x" << std::hex << value << "ull";
    }
}

// The live rig is fed the scene and the other only the recorded bytes after a trip through the
// text format and back; both must give the same slots and positions exactly, frame by frame.
TEST(EngineBFReplay, ARecordingWithItsBaselineGivesTheContactsOfTheScene) {
    for (Engine85 engine : {Engine85::B, Engine85::F}) {
        const Rig85Options options{96, 54, 16, 2, 30, 26, 5};
        Model85Rig live(engine, options);
        Model85Rig replayed(engine, options);
        const Scene scene{
            {TouchDisc{120, 90, 7.5, 90, 30, 0, 300}, TouchDisc{350, 200, 7.5, -40, 0, 50, 400}}};
        // What the controller sent: a baseline, then scan data.
        std::vector<sim::scan::RecordedTransfer> recording;
        for (std::uint32_t t = 0; t < 500; t += 10) {
            // The first transfer is led by 0xFE as the baseline and every later one by 0x01 as
            // scan data, 50 transfers in all.
            std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(t == 0 ? 0xFE : 0x01)};
            const auto frame = sim::scan::ScanFrameAt(live.Geometry(), scene, t);
            bytes.insert(bytes.end(), frame.begin(), frame.end());
            recording.push_back({t, bytes});
        }
        const auto parsed = sim::scan::ParseRecording(sim::scan::FormatRecording(recording));
        ASSERT_TRUE(parsed.ok) << parsed.error;
        int withContacts = 0;
        for (const auto& transfer : parsed.transfers) {
            ASSERT_TRUE(live.FeedScene(scene, transfer.timeMs));
            ASSERT_TRUE(replayed.Feed(transfer.bytes));
            const auto a = live.Contacts();
            const auto b = replayed.Contacts();
            ASSERT_EQ(a.size(), b.size()) << transfer.timeMs;
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].slot, b[i].slot);
                EXPECT_EQ(a[i].x, b[i].x);
                EXPECT_EQ(a[i].y, b[i].y);
            }
            withContacts += !a.empty();
        }
        // More than 30 of the 50 frames must have contacts, so the comparison is not made only on
        // empty lists.
        EXPECT_GT(withContacts, 30);
        EXPECT_TRUE(replayed.HasBaseline());
    }
}

}  // namespace
}  // namespace enginetest
