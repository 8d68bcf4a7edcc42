// What engines C and D leave for the driver, frame by frame: recorded hashes of fixed scenes and
// seeded random frames, replay of a recording, a stream mixing layouts, and frames of any
// content, length and layout byte.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "frame_hash.h"
#include "golden_inputs.h"
#include "model86_rig.h"
#include "scan/transfer_recording.h"
#include "yolusb/engines/engine_c.h"

namespace enginetest {
namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;
using yolusb::engines::FrameOutcome;

// Folds one frame into the running hash: the outcome as an int, the contact table's raw bytes,
// then the head's output arrays and point count. A change in any of these on any frame changes the
// run's final value, so a golden value pins every frame's output, not only the last.
void AddFrame(Hash& hash, Model86Rig& rig, FrameOutcome outcome) {
    const int code = static_cast<int>(outcome);
    hash.Add(&code, sizeof code);
    // Taken at the table's full size rather than by a count of contacts, so entries that are not
    // touching are hashed too.
    hash.Add(rig.Table().data(), sizeof(rig.Table()));
    const auto& head = rig.State().head;
    // outX, outY and outState are arrays, passed without & and taken whole; pointCount below is a
    // scalar and needs its address.
    hash.Add(head.outX, sizeof head.outX);
    hash.Add(head.outY, sizeof head.outY);
    hash.Add(head.outState, sizeof head.outState);
    hash.Add(&head.pointCount, sizeof head.pointCount);
}

// The lattice over the rig's lights, from the first to the last.
Scene LatticeScene(const Model86Rig& rig, int touches, double radius) {
    // The span runs from the first light to the last, so 96 lights give (96 − 1) × pitchX.
    const double width = (rig.Geometry().lightsX - 1) * rig.Geometry().pitchX;
    const double height = (rig.Geometry().lightsY - 1) * rig.Geometry().pitchY;
    // Qualified on purpose: unqualified, this three-argument LatticeScene would hide the
    // width-and-height version and the call would not compile.
    return enginetest::LatticeScene(width, height, touches, radius);
}

// One recorded case: its layout, the touches in a lattice or a random mode, the disc radius and
// the hash of all its frames. The random modes do not use the radius, which the tables give as 0.
struct GoldenRun {
    std::string name;
    int layout;
    int touches;  // -1: random bits, -2: random touches
    double radiusMm;
    std::uint64_t expected;
};

// Engine D's blobs, in their order, on top of what AddFrame takes: the carve's own result.
void AddFrameWithBlobs(Hash& hash, Model86Rig& rig, FrameOutcome outcome) {
    AddFrame(hash, rig, outcome);
    const auto& d = rig.State().family.cd->d;
    hash.Add(&d.blobCount, sizeof d.blobCount);
    // Only the first blobCount records are hashed, so records left past the count by earlier
    // frames do not change the value.
    hash.Add(d.blobs, sizeof d.blobs[0] * static_cast<std::size_t>(d.blobCount));
}

// Hashes one run on a fresh 96 × 54 rig that has had its baseline, so no run sees another's state.
// Any negative touch count takes the random-frame path here, 48 frames; otherwise the lattice is
// played as 100 frames at t = 0, 10, ..., 990 ms.
std::uint64_t HashRun(const GoldenRun& run) {
    Model86Rig rig(96, 54, 3);
    rig.SendBaseline();
    Hash hash;
    if (run.touches < 0) {
        // Seeded inside each run, so every random run sees the same 48 frames whatever its place
        // in the table.
        std::mt19937 random(86);
        // Sized to the layout's own transfer length, so only the bytes are random, not the length.
        const std::size_t bytes = sim::scan::Transfer86Bytes(rig.Geometry(), run.layout);
        std::vector<std::uint8_t> frame(bytes);
        for (int f = 0; f < 48; ++f) {
            FillRandomFrame(random, frame, f);
            // The random fill covers byte 0 too; setting it to layout + 1 afterwards keeps every
            // frame on the run's layout.
            frame[0] = static_cast<std::uint8_t>(run.layout + 1);
            AddFrame(hash, rig, rig.Feed(frame));
        }
    } else {
        const Scene scene = LatticeScene(rig, run.touches, run.radiusMm);
        for (std::uint32_t t = 0; t < 1000; t += 10) {
            AddFrame(hash, rig, rig.FeedScene(scene, t, run.layout));
        }
    }
    return hash.Value();
}

// Each run is checked with EXPECT, so all mismatching runs are reported in one pass, each with its
// new value printed as a literal in the table's own form. C1_idle and D_idle share one value: with
// nothing touching, the outcome and outputs that AddFrame takes come out the same from both
// engines.
TEST(EngineCDGolden, EveryFrameMatchesTheRecordedOutput) {
    const std::vector<GoldenRun> runs = {
        {"C0_2_touches", 0, 2, 7.5, 0xc3084e39782830beull},
        {"C1_idle", 1, 0, 7.5, 0x6c83e29ca1dc7f05ull},
        {"C1_1_touch", 1, 1, 7.5, 0x5eb754d6d650f2bfull},
        {"C1_2_touches", 1, 2, 7.5, 0xd3a15f7db809e2a6ull},
        {"C1_5_touches", 1, 5, 7.5, 0xdc4ce3512c3ee812ull},
        {"C1_10_touches", 1, 10, 7.5, 0x3c5fc7c618c0f187ull},
        {"C1_palm", 1, 1, 45.0, 0x6c385a5426f5d7a0ull},
        {"C1_random_bits", 1, -1, 0, 0x48994ee3e977ffd7ull},
        {"D_idle", 2, 0, 7.5, 0x6c83e29ca1dc7f05ull},
        {"D_1_touch", 2, 1, 7.5, 0x4d6c57ba7f70b389ull},
        {"D_2_touches", 2, 2, 7.5, 0x4e7ee38562708ee1ull},
        {"D_5_touches", 2, 5, 7.5, 0xc07498f29d9b5367ull},
        {"D_10_touches", 2, 10, 7.5, 0x6b02b8c3228dd761ull},
        {"D_palm", 2, 1, 45.0, 0x826ad691d941046dull},
        {"D_random_bits", 2, -1, 0, 0xdaae7fe3accc8e6cull},
    };
    for (const GoldenRun& run : runs) {
        const std::uint64_t value = HashRun(run);
        EXPECT_EQ(value, run.expected) << run.name << ": 0x" << std::hex << value << "ull";
    }
}

// Engine D on the benchmarks' panel, set up as the timing harness sets it up, with its blobs:
// the lattice, scenes of ten random discs that jump every ten frames, and random frames.
std::uint64_t HashRunD150(const GoldenRun& run) {
    // The benchmark panel is 150 × 84 lights, so the spans below are (150 − 1) × pitchX by (84 −
    // 1) × pitchY.
    Model86Rig rig(150, 84, 3, 8, 1);
    rig.SendBaseline();
    Hash hash;
    const double width = (rig.Geometry().lightsX - 1) * rig.Geometry().pitchX;
    const double height = (rig.Geometry().lightsY - 1) * rig.Geometry().pitchY;
    // One generator, seeded with 150, serves whichever random mode the run picks.
    std::mt19937 random(150);
    if (run.touches == -1) {
        std::vector<std::uint8_t> frame(sim::scan::Transfer86Bytes(rig.Geometry(), 2));
        for (int f = 0; f < 48; ++f) {
            FillRandomFrame(random, frame, f);
            // 3 is layout 2 + 1, so every random frame goes to engine D.
            frame[0] = 3;
            AddFrameWithBlobs(hash, rig, rig.Feed(frame));
        }
    } else if (run.touches == -2) {
        // Eight random scenes of ten frames each, t = 0 to 90 ms, so the discs jump to new places
        // every ten frames.
        for (int s = 0; s < 8; ++s) {
            const Scene scene = RandomTouchScene(random, width, height);
            for (std::uint32_t t = 0; t < 100; t += 10) {
                AddFrameWithBlobs(hash, rig, rig.FeedScene(scene, t, 2));
            }
        }
    } else {
        const Scene scene = enginetest::LatticeScene(width, height, run.touches, run.radiusMm);
        for (std::uint32_t t = 0; t < 1000; t += 10) {
            AddFrameWithBlobs(hash, rig, rig.FeedScene(scene, t, 2));
        }
    }
    return hash.Value();
}

// Same checking as the 96 × 54 table; every run here goes through layout 2 and also hashes engine
// D's blobs.
TEST(EngineDGolden, EveryFrameOnTheBenchmarkPanelMatchesTheRecordedOutput) {
    const std::vector<GoldenRun> runs = {
        {"D150_idle", 2, 0, 7.5, 0xf6d326534688d645ull},
        {"D150_1_touch", 2, 1, 7.5, 0x60d79f0c7093d8efull},
        {"D150_2_touches", 2, 2, 7.5, 0xbe7ca038059654d8ull},
        {"D150_5_touches", 2, 5, 7.5, 0x340797cf9b381cfeull},
        {"D150_10_touches", 2, 10, 7.5, 0x9f7e6ee53c8c43b7ull},
        {"D150_palm", 2, 1, 45.0, 0x703d208a719fc8c0ull},
        {"D150_random_touches", 2, -2, 0, 0x7baa5d3f0a21f078ull},
        {"D150_random_bits", 2, -1, 0, 0xa25bcd9e32ef8ca5ull},
    };
    for (const GoldenRun& run : runs) {
        const std::uint64_t value = HashRunD150(run);
        EXPECT_EQ(value, run.expected) << run.name << ": 0x" << std::hex << value << "ull";
    }
}

// The live rig synthesises each frame from the scene; the replayed rig gets only the recording
// after it has been formatted and parsed back. Slot, x and y must match exactly, so the round trip
// loses nothing the engines use.
TEST(EngineCDReplay, ARecordingGivesTheScenesContacts) {
    for (int layout : {0, 1, 2}) {
        SCOPED_TRACE(layout);
        Model86Rig live(96, 54, 3);
        Model86Rig replayed(96, 54, 3);
        live.SendBaseline();
        const Scene scene{
            {TouchDisc{120, 90, 7.5, 90, 30, 0, 300}, TouchDisc{350, 200, 7.5, -40, 0, 50, 400}}};
        std::vector<sim::scan::RecordedTransfer> recording;
        std::vector<std::uint8_t> bytes;
        // The recording opens with a baseline transfer written with layout 1, whatever the loop's
        // layout; the replayed rig takes it in place of SendBaseline.
        sim::scan::WriteBaseline86(live.Geometry(), 1, bytes);
        recording.push_back({0, bytes});
        for (std::uint32_t t = 10; t < 500; t += 10) {
            sim::scan::WriteTransfer86(live.Geometry(), layout, scene, t, bytes);
            recording.push_back({t, bytes});
        }
        const auto parsed = sim::scan::ParseRecording(sim::scan::FormatRecording(recording));
        // The round trip must give back every transfer and time unchanged before any contact is
        // compared.
        ASSERT_TRUE(parsed.ok) << parsed.error;
        ASSERT_EQ(parsed.transfers, recording);
        int framesWithContacts = 0;
        for (std::size_t i = 0; i < parsed.transfers.size(); ++i) {
            replayed.Feed(parsed.transfers[i].bytes);
            // Transfer 0 is the baseline, which the live rig already had from SendBaseline, so
            // there is no live frame to compare.
            if (i == 0) {
                continue;
            }
            // The live rig gets the scene at the recorded time and the loop's layout, the same
            // inputs the recorded transfer was written from.
            live.FeedScene(scene, parsed.transfers[i].timeMs, layout);
            const auto a = live.Contacts();
            const auto b = replayed.Contacts();
            ASSERT_EQ(a.size(), b.size()) << parsed.transfers[i].timeMs;
            for (std::size_t k = 0; k < a.size(); ++k) {
                EXPECT_EQ(a[k].slot, b[k].slot);
                EXPECT_EQ(a[k].x, b[k].x);
                EXPECT_EQ(a[k].y, b[k].y);
            }
            framesWithContacts += !a.empty();
        }
        // Of the 49 compared frames more than 30 must hold a contact, so the equalities were not
        // all between empty lists.
        EXPECT_GT(framesWithContacts, 30);
    }
}

// Two rigs take the same layout-1 frames every 20 ms; the mixed one also takes a layout-2 frame 10
// ms later. Contacts after each layout-1 frame must match exactly, so whatever engine D keeps
// leaves engine C's tracking untouched.
TEST(EngineCDMixedStream, LayoutTwoFramesBetweenLeaveEngineCAsAlone) {
    const Scene scene{{TouchDisc{120, 90, 7.5, 90, 30, 0, 700},
                       TouchDisc{350, 200, 7.5, -40, 0, 50, 800},
                       TouchDisc{250, 250, 7.5, 0, -60, 300, 900}}};
    Model86Rig alone(96, 54, 3);
    Model86Rig mixed(96, 54, 3);
    alone.SendBaseline();
    mixed.SendBaseline();
    int compared = 0;
    for (std::uint32_t t = 0; t < 1000; t += 20) {
        alone.FeedScene(scene, t, 1);
        mixed.FeedScene(scene, t, 1);
        const auto a = alone.Contacts();
        const auto b = mixed.Contacts();
        ASSERT_EQ(a.size(), b.size()) << t;
        for (std::size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].slot, b[k].slot) << t;
            EXPECT_EQ(a[k].x, b[k].x) << t;
            EXPECT_EQ(a[k].y, b[k].y) << t;
        }
        compared += !a.empty();
        // Fed after the comparison, so any effect it has shows at the next layout-1 frame.
        mixed.FeedScene(scene, t + 10, 2);  // engine D's frame in between
    }
    // More than 20 of the 50 compared frames must carry contacts.
    EXPECT_GT(compared, 20);
}

// Every value of the layout byte, each on a fresh rig: even ones after a baseline, odd ones
// without. Twelve frames per rig cycle through eight lengths and three fills; after each frame
// every table entry must stay within 0 to 32767 on both axes and no tracker slot may hold a NaN
// smoothed position.
TEST(EngineCDBadInput, FramesOfAnyContentStayInRange) {
    std::mt19937 random(1486);
    for (int layoutByte = 0; layoutByte < 256; layoutByte += 1) {
        Model86Rig rig(96, 54, 3);
        if (layoutByte % 2 == 0) {
            rig.SendBaseline();  // odd ones: frames before any baseline
        }
        // Lengths around the edges: empty, with no layout byte at all, one and two bytes, the
        // expected length and one more, 750 and 751, and 2048.
        const std::size_t lengths[] = {
            0,       1,           2,   rig.ExpectedFrameLength(), rig.ExpectedFrameLength() + 1,
            5 * 150, 5 * 150 + 1, 2048};
        for (int f = 0; f < 12; ++f) {
            // Frame f takes length f mod 8 and fill f mod 3 (zeros, 0xFF, random), so the first
            // four lengths come twice with different fills: length 0 with zeros at f = 0 and
            // random bytes at f = 8.
            std::vector<std::uint8_t> frame(lengths[static_cast<std::size_t>(f) % 8]);
            const int fill = f % 3;
            for (std::uint8_t& b : frame) {
                b = fill == 0 ? 0 : fill == 1 ? 0xFF : static_cast<std::uint8_t>(random());
            }
            // An empty frame has no byte 0 to overwrite.
            if (!frame.empty()) {
                frame[0] = static_cast<std::uint8_t>(layoutByte);
            }
            rig.Feed(frame);
            for (const auto p : rig.Table()) {  // by value: the table is packed
                ASSERT_GE(p.x, 0);
                ASSERT_LE(p.x, 32767);
                ASSERT_GE(p.y, 0);
                ASSERT_LE(p.y, 32767);
            }
            // Engine C's tracker is checked in every slot, not only the slots in use.
            const auto& t = rig.State().family.cd->trackerC;
            for (int s = 0; s < yolusb::engines::kTrackerSlots; ++s) {
                ASSERT_FALSE(std::isnan(t.smoothX[s]) || std::isnan(t.smoothY[s]));
            }
        }
    }
}

// Each row feeds one frame of 0xFF bytes, a layout byte plus scanBytes, to the same rig and checks
// the outcome; layout 1 processes c and c + 40 and refuses c − 1, and layout 7 (byte 8) is
// processed at c.
TEST(EngineCDBadInput, TransfersShortForTheirLayoutAreRefused) {
    Model86Rig rig(96, 54);
    rig.SendBaseline();
    const std::size_t c = rig.ExpectedFrameLength();
    // Engine D's own scan length for 96 × 54 lights.
    const std::size_t d = yolusb::engines::EngineDFrameBytes(96, 54);
    struct Row {
        int layout;
        std::size_t scanBytes;
        FrameOutcome outcome;
    };
    const Row rows[] = {
        {1, c, FrameOutcome::Processed},
        {1, c - 1, FrameOutcome::BadFrameLength},
        {1, c + 40, FrameOutcome::Processed},
        {2, d, FrameOutcome::Processed},
        // Layout 2 copies its own length, not the expected one of layouts 0 and 1.
        {2, c, FrameOutcome::BadFrameLength},
        {2, d - 1, FrameOutcome::BadFrameLength},
        {7, c, FrameOutcome::Processed},
    };
    for (const Row& row : rows) {
        std::vector<std::uint8_t> frame(row.scanBytes + 1, 0xFF);
        frame[0] = static_cast<std::uint8_t>(row.layout + 1);
        EXPECT_EQ(rig.Feed(frame), row.outcome) << row.layout << " " << row.scanBytes;
    }
}

// Each row builds a rig with that geometry and diagonal group, and ready() must say whether the
// engines can hold it: 254 × 143 is accepted, 255 on either axis, a single light and a group of 0
// are not.
TEST(EngineCDBadInput, GeometryTheEnginesCannotHoldIsRefused) {
    struct Row {
        int lightsX;
        int lightsY;
        int group;
        bool ready;
    };
    const Row rows[] = {{254, 143, 8, true}, {255, 100, 8, false}, {100, 255, 8, false},
                        {1, 50, 8, false},   {96, 54, 0, false},   {96, 54, 3, true}};
    for (const Row& row : rows) {
        Model86Rig rig(row.lightsX, row.lightsY, 1, row.group);
        EXPECT_EQ(rig.ready(), row.ready) << row.lightsX << " x " << row.lightsY;
    }
    // A layout-2 frame of 254 + 254 lights does not fit a 2048-byte buffer: refused, not read.
    Model86Rig big(254, 254);
    ASSERT_TRUE(big.ready());
    // 1 + 5 × 508 = 2541 bytes: the layout byte and five bytes for each of the 508 lights.
    std::vector<std::uint8_t> frame(1 + 5 * 508, 0xFF);
    frame[0] = 3;
    EXPECT_EQ(big.Feed(frame), FrameOutcome::BadFrameLength);
}

TEST(EngineCDBadInput, DiagonalsOfShortGroupsAreNeverReadPastTheirArrays) {
    // With a diagonal step of 3 the last beams of a side reach past its array when (n - 1)
    // mod 8 >= 3: those bits must read as not blocked, whatever the bytes after the array say.
    Model86Rig rig(44, 28, 1, 3);
    // Both sides hit the case: (44 − 1) mod 8 = 3 and (28 − 1) mod 8 = 3.
    ASSERT_TRUE(rig.ready());
    rig.SendBaseline();
    for (std::uint32_t t = 0; t < 200; t += 10) {
        const Scene scene{{TouchDisc{260, 160, 7.5}, TouchDisc{30, 20, 7.5}}};
        EXPECT_EQ(rig.FeedScene(scene, t, 1), FrameOutcome::Processed);
    }
    // Two discs give at most two contacts; bits past an array read as blocked could add more.
    EXPECT_LE(rig.Contacts().size(), 2u);
}

}  // namespace
}  // namespace enginetest
