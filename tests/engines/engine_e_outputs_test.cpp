// What engine E leaves for the driver, frame by frame: recorded hashes of fixed scenes and
// seeded random frames per layout, and frames and geometries of any content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame_hash.h"
#include "golden_inputs.h"
#include "model87_rig.h"
#include "scan/transfer_recording.h"
#include "support/packed_value.h"

namespace enginetest {
namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;

struct PanelCase {
    const char* name;
    int layout;
    int bankOrder;
    int lightsX;
    int lightsY;
};
constexpr PanelCase kLayout2{"layout2", 2, 0, 150, 84};
constexpr PanelCase kLayout4{"layout4", 4, 0, 298, 168};
constexpr PanelCase kLayout5{"layout5", 5, 0, 120, 68};
constexpr PanelCase kLayout6{"layout6", 6, 0, 38, 25};
constexpr PanelCase kLayout7{"layout7", 7, 0, 150, 84};
constexpr PanelCase kBanked2{"banked2", 2, 1, 63, 51};
constexpr PanelCase kBanked5{"banked5", 5, 1, 90, 54};

Model87Setup SetupOf(const PanelCase& p) {
    Model87Setup s;
    s.layout = p.layout;
    s.bankOrder = p.bankOrder;
    s.lightsX = p.lightsX;
    s.lightsY = p.lightsY;
    s.smoothWindow = 3;
    return s;
}

void AddFrame(Hash& hash, Model87Rig& rig, int count) {
    hash.Add(&count, sizeof count);
    const auto& head = rig.State().head;
    hash.Add(head.outX, sizeof head.outX);
    hash.Add(head.outY, sizeof head.outY);
    hash.Add(head.outState, sizeof head.outState);
    for (int i = 0; i < 10; ++i) {
        const double right = yolusb::engines::EngineEOutputRecord(rig.State(), i).extra[0];
        const double down = yolusb::engines::EngineEOutputRecord(rig.State(), i).extra[2];
        hash.Add(&right, sizeof right);
        hash.Add(&down, sizeof down);
    }
}

// The lattice over the panel's lights at their 6.35 mm pitch, down from 50 ms.
Scene LatticeScene(const PanelCase& p, int touches, double radius) {
    const double width = (p.lightsX - 1) * 6.35;
    const double height = (p.lightsY - 1) * 6.35;
    return enginetest::LatticeScene(width, height, touches, radius, 50);
}

struct GoldenRun {
    std::string scene;
    PanelCase panel;
    int touches;  // -1: random bits
    double radiusMm;
    std::uint64_t expected;
};

std::uint64_t HashRun(const GoldenRun& run) {
    Model87Rig rig(SetupOf(run.panel));
    EXPECT_TRUE(rig.ready());
    Hash hash;
    if (run.touches < 0) {
        rig.FeedDiscs({});
        std::mt19937 random(87);
        std::vector<std::uint8_t> frame(
            2 * static_cast<std::size_t>(run.panel.lightsX + run.panel.lightsY));
        for (int f = 0; f < 48; ++f) {
            FillRandomFrame(random, frame, f);
            AddFrame(hash, rig, rig.Feed(frame));
        }
    } else {
        const Scene scene = LatticeScene(run.panel, run.touches, run.radiusMm);
        for (std::uint32_t t = 0; t < 1000; t += 10)
            AddFrame(hash, rig, rig.FeedScene(scene, t));
    }
    return hash.Value();
}

TEST(EngineEGolden, EveryFrameMatchesTheRecordedOutput) {
    const GoldenRun runs[] = {
        {"idle", kLayout2, 0, 7.5, 0x7902b9185d7fd2a5ull},
        {"1_touch", kLayout2, 1, 7.5, 0xe1b484000a2ed18dull},
        {"2_touches", kLayout2, 2, 7.5, 0x99d497d8bd98072aull},
        {"5_touches", kLayout2, 5, 7.5, 0xc24bf46d848d200full},
        {"10_touches", kLayout2, 10, 7.5, 0xec1d350eb9dcf82full},
        {"palm", kLayout2, 1, 20.0, 0x366c50cfacb87a93ull},
        {"random_bits", kLayout2, -1, 0, 0x7760b0f2bee1ed25ull},
        {"2_touches", kLayout4, 2, 7.5, 0x1660b307e078eb75ull},
        {"10_touches", kLayout4, 10, 7.5, 0x33888c44c13589aaull},
        {"random_bits", kLayout4, -1, 0, 0xcab045bc724b386aull},
        {"5_touches", kLayout5, 5, 7.5, 0xe3d16072db11f3f2ull},
        {"random_bits", kLayout5, -1, 0, 0x7760b0f2bee1ed25ull},
        {"5_touches", kLayout6, 5, 7.5, 0xe39f5ad6b36c5041ull},
        {"random_bits", kLayout6, -1, 0, 0x1eeb39404f2ddd0full},
        {"5_touches", kLayout7, 5, 7.5, 0xcc061df4fe6d82faull},
        {"5_touches", kBanked2, 5, 7.5, 0xab2e1212b98902a7ull},
        {"random_bits", kBanked2, -1, 0, 0x73f2c340265183caull},
        {"5_touches", kBanked5, 5, 7.5, 0xaf5906cac7e53f6eull},
    };
    for (const GoldenRun& run : runs) {
        const std::uint64_t value = HashRun(run);
        EXPECT_EQ(value, run.expected)
            << run.panel.name << "/" << run.scene << ": 0x" << std::hex << value << "ull";
    }
}

// A recording of the controller's transfers, written out and read back, played into a second
// device gives the contacts the scene gives, frame by frame (the first transfer is the mask).
TEST(EngineEReplay, ARecordingGivesTheScenesContacts) {
    for (const PanelCase& panel : {kLayout2, kBanked2}) {
        SCOPED_TRACE(panel.name);
        Model87Rig live(SetupOf(panel));
        Model87Rig replayed(SetupOf(panel));
        ASSERT_TRUE(live.ready());
        const double width = (panel.lightsX - 1) * 6.35;
        const double height = (panel.lightsY - 1) * 6.35;
        const Scene scene{{TouchDisc{0.3 * width, 0.3 * height, 7.5, 90, 30, 30, 300},
                           TouchDisc{0.7 * width, 0.6 * height, 7.5, -40, 0, 80, 400}}};
        std::vector<sim::scan::RecordedTransfer> recording;
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t t = 0; t < 500; t += 10) {
            sim::scan::WriteFrame87(live.Geometry(), scene, t, bytes);
            recording.push_back({t, bytes});
        }
        const auto parsed = sim::scan::ParseRecording(sim::scan::FormatRecording(recording));
        ASSERT_TRUE(parsed.ok) << parsed.error;
        ASSERT_EQ(parsed.transfers, recording);
        int framesWithContacts = 0;
        for (const sim::scan::RecordedTransfer& transfer : parsed.transfers) {
            live.FeedScene(scene, transfer.timeMs);
            replayed.Feed(transfer.bytes);
            const auto a = live.Contacts();
            const auto b = replayed.Contacts();
            ASSERT_EQ(a.size(), b.size()) << transfer.timeMs;
            for (std::size_t k = 0; k < a.size(); ++k) {
                EXPECT_EQ(a[k].slot, b[k].slot);
                EXPECT_EQ(a[k].x, b[k].x);
                EXPECT_EQ(a[k].y, b[k].y);
            }
            framesWithContacts += a.size() == 2;
        }
        EXPECT_GT(framesWithContacts, 15);
    }
}

// Layout 4 refreshes its work image only round the frame's regions. Nothing carved there by
// earlier frames stays: whatever came before (drifting discs of several sizes, frames of random
// bits), a frame gives the blobs it gives to a device that holds the same working beams and saw
// nothing else.
TEST(EngineERegions, AFramesBlobsDoNotDependOnEarlierFrames) {
    const PanelCase panel{"layout4 200x120", 4, 0, 200, 120};
    const double width = (panel.lightsX - 1) * 6.35;
    const double height = (panel.lightsY - 1) * 6.35;
    std::mt19937 random(1048);
    std::uniform_real_distribution<double> unit(0, 1);
    Scene scene;
    for (int i = 0; i < 9; ++i) {
        TouchDisc d;
        d.xMm = unit(random) * width;
        d.yMm = unit(random) * height;
        d.radiusMm = 4 + 8 * unit(random);
        d.vxMmPerS = 300 * unit(random) - 150;
        d.vyMmPerS = 300 * unit(random) - 150;
        d.downMs = static_cast<std::uint32_t>(100 * unit(random));
        d.upMs = static_cast<std::uint32_t>(400 + 600 * unit(random));
        scene.touches.push_back(d);
    }
    Model87Rig running(SetupOf(panel));
    ASSERT_TRUE(running.ready());
    std::vector<std::uint8_t> frame(2 * static_cast<std::size_t>(panel.lightsX + panel.lightsY));
    int checked = 0;
    const auto feedAndCompare = [&](const std::vector<std::uint8_t>& bytes, int at) {
        // The same working beams, then this frame alone.
        Model87Rig fresh(SetupOf(panel));
        fresh.Feed(std::vector<std::uint8_t>(running.Baseline().begin(),
                                             running.Baseline().begin() + bytes.size()));
        running.Feed(bytes);
        fresh.Feed(bytes);
        const auto& a = running.Area();
        const auto& b = fresh.Area();
        ASSERT_EQ(a.regionCount, b.regionCount) << at;
        ASSERT_EQ(a.blobCount, b.blobCount) << at;
        EXPECT_EQ(std::memcmp(a.blobs, b.blobs, sizeof a.blobs[0] * a.blobCount), 0) << at;
        checked += a.blobCount > 0;
    };
    running.FeedScene(Scene{}, 0);
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t t = 0; t < 1000; t += 10) {
        sim::scan::WriteFrame87(running.Geometry(), scene, t, bytes);
        feedAndCompare(bytes, static_cast<int>(t));
    }
    for (int f = 0; f < 10; ++f) {
        for (std::uint8_t& b : frame)
            b = static_cast<std::uint8_t>(random() | random());
        feedAndCompare(frame, -f);
    }
    for (std::uint32_t t = 0; t < 300; t += 10) {
        sim::scan::WriteFrame87(running.Geometry(), scene, t, bytes);
        feedAndCompare(bytes, static_cast<int>(t));
    }
    EXPECT_GT(checked, 50);
}

// `count` discs of 4 to 10 mm placed anywhere on the panel, each drifting at up to `speed` mm/s
// either way along each axis.
Scene DriftingDiscs(std::mt19937& random, const PanelCase& panel, int count, double speed) {
    const double width = (panel.lightsX - 1) * 6.35;
    const double height = (panel.lightsY - 1) * 6.35;
    std::uniform_real_distribution<double> unit(0, 1);
    Scene scene;
    for (int i = 0; i < count; ++i)
        scene.touches.push_back(TouchDisc{unit(random) * width, unit(random) * height,
                                          4 + 6 * unit(random), 2 * speed * unit(random) - speed,
                                          2 * speed * unit(random) - speed});
    return scene;
}

// Whether same(col, row, at) holds for each cell of every region's window of `area` (two cells
// round the region), `at` the cell's place in the byte images; `where` names the first cell it
// does not hold for.
template <typename Same>
bool EveryWindowCell(const yolusb::engines::EngineEArea& area, std::string& where, Same same) {
    for (int k = 0; k < area.regionCount; ++k) {
        const auto& r = area.regions[k];
        for (int row = std::max(r.y0 - 2, 0); row <= std::min(r.y1 + 1, area.H - 1); ++row) {
            for (int col = std::max(r.x0 - 2, 0); col <= std::min(r.x1 + 1, area.W - 1); ++col) {
                if (!same(col, row, static_cast<std::size_t>(row) * area.stride + col)) {
                    where = std::to_string(col) + "," + std::to_string(row) + " of region " +
                            std::to_string(k);
                    return false;
                }
            }
        }
    }
    return true;
}

// Layout 4 keeps, per region, how many blocked beams clear each cell of its window, and moves
// them on by the beams that changed rather than counting every beam again; a region it counts
// afresh takes its counts from the lit image and the flat beams' counts where every line that
// reaches it clears the same rectangles. Fed discs that drift and change size (the regions'
// edges move by a light now and then, some regions keep their place), the counts and cleared
// cells in every region's window of a device that keeps them, and of one that counts every
// region afresh every frame, are those of a device that counts every region from its lines
// every frame (without the flat counts, it has nothing else to count them from). A count that
// is wrong where the reference has none sets a cleared cell the reference lacks.
TEST(EngineERegions, CountsKeptFromFrameToFrameAreTheCountsMadeAfresh) {
    const PanelCase panel{"layout4 200x120", 4, 0, 200, 120};
    std::mt19937 random(4104);
    Scene scene = DriftingDiscs(random, panel, 6, 40);
    // Discs that reach the panel's corners and edges: some regions' windows are cut by the
    // image's last row.
    const double width = (panel.lightsX - 1) * 6.35;
    const double height = (panel.lightsY - 1) * 6.35;
    for (const TouchDisc disc :
         {TouchDisc{0, 0, 8, 10, 5}, TouchDisc{width, height, 8, -10, -5},
          TouchDisc{width / 2, 0, 6, 20, 1}, TouchDisc{0, height / 2, 6, 1, 20}})
        scene.touches.push_back(disc);
    Model87Rig kept(SetupOf(panel));
    Model87Rig afresh(SetupOf(panel));
    Model87Rig fromLines(SetupOf(panel));
    ASSERT_TRUE(kept.ready());
    fromLines.Area().flatBlocked = nullptr;
    for (Model87Rig* rig : {&kept, &afresh, &fromLines})
        rig->FeedScene(Scene{}, 0);
    int compared = 0;
    int moved = 0;
    std::vector<yolusb::engines::RegionRect> last;
    const auto cleared = [](const yolusb::engines::EngineEArea& area) {
        return yolusb::engines::BitGridView{area.scratch.bits.cleared,
                                            yolusb::engines::BitWordsFor(area.W), area.W, area.H};
    };
    for (std::uint32_t t = 0; t < 1500; t += 10) {
        afresh.Area().regionCountsKept = 0;
        fromLines.Area().regionCountsKept = 0;
        for (Model87Rig* rig : {&kept, &afresh, &fromLines})
            rig->FeedScene(scene, t);
        const auto& b = fromLines.Area();
        for (const Model87Rig* rig : {&kept, &afresh}) {
            const auto& a = rig->Area();
            ASSERT_EQ(a.regionCount, b.regionCount) << t;
            if (!a.regionCountsKept || !b.regionCountsKept)
                continue;
            ++compared;
            std::string where;
            // A cell no line clears holds no count to compare: a region counted from the
            // images leaves those as they were.
            ASSERT_TRUE(EveryWindowCell(
                a, where,
                [&](int col, int row, std::size_t at) {
                    return cleared(a).Get(col, row) == cleared(b).Get(col, row) &&
                           (!cleared(b).Get(col, row) || a.regionCounts[at] == b.regionCounts[at]);
                }))
                << (rig == &kept ? "kept" : "afresh") << " t " << t << " cell " << where;
        }
        std::vector<yolusb::engines::RegionRect> now(b.regions, b.regions + b.regionCount);
        moved += !last.empty() && std::memcmp(now.data(), last.data(),
                                              sizeof(now[0]) * std::min(now.size(), last.size()));
        last = now;
    }
    EXPECT_GT(compared, 200);
    EXPECT_GT(moved, 10);
}

// Layout 4 walks the beams that changed in and out of the lit image only on the bands of rows
// its regions' windows meet, and brings a block of another band up to date when a window comes
// to need it. Fed discs that drift fast, and a new set of them now and then (windows move onto
// bands no window met for many frames), a device's lit counts, flat beams' counts and shadows in
// every region's window are those of a device that builds its lit image afresh every frame.
TEST(EngineERegions, LitImageKeptOnTheWindowsBandsIsTheLitImageMadeAfresh) {
    const PanelCase panel{"layout4 200x120", 4, 0, 200, 120};
    std::mt19937 random(3811);
    Model87Rig kept(SetupOf(panel));
    Model87Rig afresh(SetupOf(panel));
    ASSERT_TRUE(kept.ready());
    kept.FeedScene(Scene{}, 0);
    afresh.FeedScene(Scene{}, 0);
    int compared = 0;
    int entered = 0;  // frames whose windows meet a band no window met the frame before
    std::uint64_t lastBands = 0;
    for (int s = 0; s < 6; ++s) {
        const Scene scene = DriftingDiscs(random, panel, 4, 150);
        for (std::uint32_t t = 0; t < 300; t += 10) {
            afresh.Area().litReady = 0;
            kept.FeedScene(scene, t);
            afresh.FeedScene(scene, t);
            const auto& a = kept.Area();
            const auto& b = afresh.Area();
            ASSERT_EQ(a.regionCount, b.regionCount) << t;
            if (!a.litReady || !b.litReady)
                continue;
            ++compared;
            const int words = yolusb::engines::BitWordsFor(a.W);
            const yolusb::engines::BitGridView shadowA{a.scratch.bits.shadow, words, a.W, a.H};
            const yolusb::engines::BitGridView shadowB{b.scratch.bits.shadow, words, b.W, b.H};
            std::string where;
            ASSERT_TRUE(EveryWindowCell(a, where,
                                        [&](int col, int row, std::size_t at) {
                                            return a.work[at] == b.work[at] &&
                                                   a.flatBlocked[at] == b.flatBlocked[at] &&
                                                   shadowA.Get(col, row) == shadowB.Get(col, row);
                                        }))
                << "scene " << s << " t " << t << " cell " << where;
            std::uint64_t bands = 0;
            for (int k = 0; k < a.regionCount; ++k) {
                const auto& r = a.regions[k];
                for (int band = std::max(r.y0 - 2, 0) / 64;
                     band <= std::min(r.y1 + 1, a.H - 1) / 64; ++band)
                    bands |= std::uint64_t{1} << band;
            }
            entered += (bands & ~lastBands) != 0;
            lastBands = bands;
        }
    }
    EXPECT_GT(compared, 120);
    EXPECT_GT(entered, 10);
}

// --- Bad input -----------------------------------------------------------------------------------

void ExpectOutputsInRange(Model87Rig& rig) {
    const auto& head = rig.State().head;
    for (int i = 0; i < 10; ++i) {
        if (!head.outState[i])
            continue;
        EXPECT_GE(ValueOf(head.outX[i]), 0);
        EXPECT_LE(ValueOf(head.outX[i]), 32767);
        EXPECT_GE(ValueOf(head.outY[i]), 0);
        EXPECT_LE(ValueOf(head.outY[i]), 32767);
        const double right = yolusb::engines::EngineEOutputRecord(rig.State(), i).extra[0];
        EXPECT_TRUE(std::isfinite(right));
        EXPECT_TRUE(std::isfinite(rig.Area().smoothX[i]));
    }
}

TEST(EngineEBadInput, FramesOfAnyContentStayInsideTheImagesAndInRange) {
    for (const PanelCase& p :
         {kLayout2, kLayout4, kLayout5, kLayout6, kLayout7, kBanked2, kBanked5}) {
        for (int first : {0, 1, 2}) {
            SCOPED_TRACE(std::string(p.name) + " first frame " + std::to_string(first));
            Model87Rig rig(SetupOf(p));
            ASSERT_TRUE(rig.ready());
            std::mt19937 random(first);
            std::vector<std::uint8_t> frame(2 * static_cast<std::size_t>(p.lightsX + p.lightsY));
            // The first frame all dark, all lit (every slot then counts as working, also those
            // whose receiver lies beyond the lights) or random.
            for (std::uint8_t& b : frame)
                b = first == 0 ? 0 : first == 1 ? 0xFF : static_cast<std::uint8_t>(random());
            rig.Feed(frame);
            for (int f = 0; f < 24; ++f) {
                for (std::uint8_t& b : frame)
                    b = f % 3 == 0 ? 0 : f % 3 == 1 ? 0xFF : static_cast<std::uint8_t>(random());
                const int count = rig.Feed(frame);
                EXPECT_LE(count, 10);
                ExpectOutputsInRange(rig);
            }
            // A finger after all that is still found.
            const double x = 0.5 * (p.lightsX - 1) * 6.35;
            const double y = 0.5 * (p.lightsY - 1) * 6.35;
            for (int f = 0; f < 3; ++f)
                rig.FeedDiscs({{x, y, 7.5}});
            ASSERT_EQ(rig.Contacts().size(), 1u);
        }
    }
}

TEST(EngineEBadInput, SlotsBeyondTheLightsSentLitAndNegativeEdgesAreClippedToTheImage) {
    for (const PanelCase& p : {kLayout2, kLayout4, kLayout7}) {
        SCOPED_TRACE(p.name);
        Model87Setup s = SetupOf(p);
        s.edgeLeft = -8;  // the vertical sides' lights inside the first horizontal light
        s.edgeBottom = -3;
        Model87Rig rig(s);
        ASSERT_TRUE(rig.ready());
        rig.Options().absentSlotsLit = true;
        rig.FeedDiscs({});
        const double x = 0.03 * (p.lightsX - 1) * 6.35;
        const double y = 0.5 * (p.lightsY - 1) * 6.35;
        for (int f = 0; f < 3; ++f)
            rig.FeedDiscs({{x, y, 7.5}});
        ExpectOutputsInRange(rig);
    }
}

TEST(EngineEBadInput, GeometryTheEngineCannotDrawIsRefused) {
    const struct {
        const char* what;
        int layout, order, nX, nY;
        double pitch, edgeLeft, edgeRight, edgeTop;
    } cases[] = {
        {"no pitch", 2, 0, 150, 84, 0, 9.7, 9.7, 10.4},
        {"negative pitch", 2, 0, 150, 84, -6.35, 9.7, 9.7, 10.4},
        {"one light", 2, 0, 1, 84, 6.35, 9.7, 9.7, 10.4},
        {"more words than a frame buffer", 2, 0, 700, 400, 6.35, 9.7, 9.7, 10.4},
        {"edges folding the panel onto itself", 2, 0, 150, 84, 6.35, -483, -483, 10.4},
        {"banked layout 2 of other counts", 2, 1, 66, 51, 6.35, 9.7, 9.7, 10.4},
        {"banked layout 0 of other counts", 0, 1, 81, 46, 6.35, 9.7, 9.7, 10.4},
        {"small table beyond its rows", 6, 0, 40, 25, 6.35, 9.7, 9.7, 10.4},
        {"wide table beyond its rows", 5, 1, 91, 54, 6.35, 9.7, 9.7, 10.4},
    };
    for (const auto& c : cases) {
        Model87Setup s;
        s.layout = c.layout;
        s.bankOrder = c.order;
        s.lightsX = c.nX;
        s.lightsY = c.nY;
        s.pitch = c.pitch;
        s.edgeLeft = c.edgeLeft;
        s.edgeRight = c.edgeRight;
        s.edgeTop = c.edgeTop;
        Model87Rig rig(s);
        EXPECT_FALSE(rig.ready()) << c.what;
        std::vector<std::uint8_t> frame(2048, 0);
        rig.Feed(frame);
        EXPECT_EQ(rig.Feed(frame), 0) << c.what;
    }
}

TEST(EngineEBadInput, ABankOrderAboveOneIsStraightOrderAndAnEmptyActiveAreaIsOff) {
    Model87Setup s;
    s.lightsX = 150;
    s.lightsY = 84;
    s.bankOrder = 5;
    s.activeArea = true;
    s.insets[0] = s.insets[1] = 600;  // wider than the panel
    Model87Rig rig(s);
    ASSERT_TRUE(rig.ready());
    EXPECT_EQ(rig.Area().bankOrder, 0);
    EXPECT_EQ(rig.Area().activeAreaMode, 0);
}

TEST(EngineEBadInput, ContactsBeyondMaxContactsAreDroppedAndSmoothWindowZeroReadsAsOne) {
    Model87Setup s;
    s.lightsX = 150;
    s.lightsY = 84;
    s.maxContacts = 3;
    Model87Rig rig(s);
    rig.State().head.smoothWindow = 0;  // rewritten after initialisation
    rig.FeedDiscs({});
    std::vector<sim::scan::DiscAt> discs;
    for (int i = 0; i < 6; ++i)
        discs.push_back({(0.1 + 0.15 * i) * 149 * 6.35, (i % 2 ? 0.3 : 0.7) * 83 * 6.35, 7.5});
    for (int f = 0; f < 8; ++f) {
        EXPECT_LE(rig.FeedDiscs(discs), 3);
        EXPECT_LE(ValueOf(rig.Area().trackCount), 3);
        ExpectOutputsInRange(rig);
    }
    EXPECT_EQ(rig.Contacts().size(), 3u);
}

}  // namespace
}  // namespace enginetest
