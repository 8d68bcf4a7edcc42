// The stages of engines C and D one by one: beam health, shadow records, the regimes of ghost
// resolution, the histories, the trackers, engine D's candidate filters and its carve walk.
// Frames are the synthesiser's baseline with chosen beams made dark, so each case blocks
// exactly the beams it names.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model86_rig.h"
#include "yolusb/engines/engine_c.h"
#include "yolusb/engines/engine_c_internal.h"
#include "yolusb/engines/grid_ops.h"

namespace enginetest {
namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;
using yolusb::engines::EngineCArea;
using yolusb::engines::TouchCandidate;

// The 96 × 54 panel the stage tests build, with the pitch that turns light indices into scene
// positions here, as in 40 × 6.35 = 254.
constexpr int kLightsX = 96;
constexpr int kLightsY = 54;
constexpr double kPitch = 6.35;

// Order of the four diagonal arrays after the straight bytes, as CraftedFrames::With places them.
enum Array { kXPlus = 0, kXMinus = 1, kYPlus = 2, kYMinus = 3 };

// A beam to make dark: a light's beam with its offset, or a diagonal array's bit.
struct Dark {
    bool xSide;
    int led;
    // Picks bit 3 − offset of the light's byte: 0 is the straight beam at bit 3, offsets 1 and 2
    // are bits 2 and 1, and −1 is bit 4.
    int offset;
    int array = -1;  // >= 0: bit `led` of that diagonal array
};

Dark Straight(bool xSide, int led) {
    return Dark{xSide, led, 0};
}
Dark Slant(bool xSide, int led, int offset) {
    return Dark{xSide, led, offset};
}
Dark Diagonal(int array, int bit) {
    return Dark{false, bit, 0, array};
}

// Builds frames from the synthesiser's lit baseline: the constructor feeds that baseline and then
// one idle scan, and With clears chosen bits in a copy. Every With starts from the same lit bytes,
// so darks never carry over from one frame to the next.
class CraftedFrames {
  public:
    explicit CraftedFrames(Model86Rig& rig, int layout = 1) : rig_(rig) {
        sim::scan::WriteBaseline86(rig.Geometry(), layout, lit_);
        rig.Feed(lit_);
        // The baseline is fed once as written; byte 0 is then set to layout + 1 so the same lit
        // bytes serve as a scan of that layout.
        lit_[0] = static_cast<std::uint8_t>(layout + 1);
        // An idle frame first: the engine enters its small regime before any case begins.
        rig.Feed(lit_);
    }
    std::vector<std::uint8_t> With(const std::vector<Dark>& darks) const {
        std::vector<std::uint8_t> frame = lit_;
        const int nX = rig_.Geometry().lightsX;
        const int nY = rig_.Geometry().lightsY;
        // Diagonal arrays follow byte 0 and the nX + nY straight bytes: two of (nX − 1) / 8 bytes
        // for X, then two of (nY − 1) / 8 for Y. For 96 × 54 they start at bytes 151, 162, 173 and
        // 179.
        const int arrays[4] = {1 + nX + nY, 1 + nX + nY + (nX - 1) / 8,
                               1 + nX + nY + 2 * ((nX - 1) / 8),
                               1 + nX + nY + 2 * ((nX - 1) / 8) + (nY - 1) / 8};
        for (const Dark& d : darks) {
            if (d.array >= 0) {
                // Bit led of a diagonal array is byte led / 8, bit led mod 8: Diagonal(kYMinus,
                // 43) clears bit 3 of byte 179 + 5 = 184.
                frame[static_cast<std::size_t>(arrays[d.array] + d.led / 8)] &=
                    static_cast<std::uint8_t>(~(1u << (d.led % 8)));
            } else {
                // Straight bytes follow byte 0, X lights first, then Y lights: Y light 25 is byte
                // 1 + 96 + 25 = 122.
                frame[static_cast<std::size_t>(1 + (d.xSide ? 0 : nX) + d.led)] &=
                    static_cast<std::uint8_t>(~(1u << (3 - d.offset)));
            }
        }
        return frame;
    }
    // Feeds the frame and returns how many contacts the rig then reports.
    int Feed(const std::vector<Dark>& darks) {
        rig_.Feed(With(darks));
        return static_cast<int>(rig_.Contacts().size());
    }

  private:
    Model86Rig& rig_;
    std::vector<std::uint8_t> lit_;
};

EngineCArea& AreaC(Model86Rig& rig) {
    return rig.State().family.cd->c;
}

// One X beam, light 10 straight, across rows that run in order on the same rig, so each row starts
// where the last one left off. baseline[10] is tested at mask 8, bit 3, the straight beam.
TEST(EngineCStages, ADarkBeamLeavesTheBaselineAtThe3002ndFrameAndReturnsWhenLit) {
    Model86Rig rig(kLightsX, kLightsY);
    CraftedFrames frames(rig);
    const auto dark = frames.With({Straight(true, 10)});
    const auto lit = frames.With({});
    auto baselineHasBeam = [&] { return (rig.State().head.baseline[10] & 8) != 0; };
    auto shadows = [&] { return static_cast<int>(rig.State().head.runCountX); };
    struct Row {
        const char* what;
        int darkFrames;
        bool lit;
        bool inBaseline;
        int xShadows;
    };
    // Counts add up across rows: 3001 dark frames, then the 3002nd, then five more while dropped,
    // one lit frame, and one dark frame that counts again.
    const Row rows[] = {{"3001 dark frames keep it", 3001, false, true, 1},
                        {"the 3002nd drops it", 1, false, false, 0},
                        {"dead, it is never blocked", 5, false, false, 0},
                        {"one lit frame returns it", 0, true, true, 0},
                        {"and it counts as blocked again", 1, false, true, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (int i = 0; i < row.darkFrames; ++i) {
            rig.Feed(dark);
        }
        if (row.lit) {
            rig.Feed(lit);
        }
        EXPECT_EQ(baselineHasBeam(), row.inBaseline);
        EXPECT_EQ(shadows(), row.xShadows);
    }
}

// Each row gets a fresh rig and one frame with only X beams darkened; record 0's first and second
// spans are checked when there is a record. Slanted beams of lights 20 to 22 at offsets 1 and 2
// give spans 20 to 21 and 22 to 24.
TEST(EngineCStages, ShadowRecordsOfStraightAndSlantedBeams) {
    struct Row {
        std::string what;
        std::vector<Dark> darks;
        int xShadows;
        double firstX0, firstX1, secondX0, secondX1;  // record 0, when there is one
    };
    std::vector<Dark> eleven;
    for (int i = 0; i < 11; ++i) {
        // Lights 5, 13, ..., 85, eight apart.
        eleven.push_back(Straight(true, 5 + 8 * i));
    }
    const std::vector<Row> rows = {
        {"one straight beam stays", {Straight(true, 30)}, 1, 30, 30, 30, 30},
        {"slanted beams only make a gap record",
         {Slant(true, 20, 1), Slant(true, 20, 2), Slant(true, 21, 1), Slant(true, 21, 2),
          Slant(true, 22, 1), Slant(true, 22, 2)},
         1,
         20,
         21,
         22,
         24},
        {"a lone slanted beam is dropped", {Slant(true, 30, 1)}, 0, 0, 0, 0, 0},
        {"a run's edges take the slanted beams around it",
         {Slant(true, 39, 1), Straight(true, 40), Straight(true, 41), Slant(true, 42, -1)},
         1,
         39,
         40,
         42,
         41},
        {"eleven shadows give ten", eleven, 10, 5, 5, 5, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Model86Rig rig(kLightsX, kLightsY);
        CraftedFrames frames(rig);
        frames.Feed(row.darks);
        // The count is read from the head, the records from engine C's area.
        EXPECT_EQ(rig.State().head.runCountX, row.xShadows);
        if (row.xShadows > 0) {
            const auto& r = AreaC(rig).shadowsX[0];
            EXPECT_EQ(r.first.x0, row.firstX0);
            EXPECT_EQ(r.first.x1, row.firstX1);
            EXPECT_EQ(r.second.x0, row.secondX0);
            EXPECT_EQ(r.second.x1, row.secondX1);
        }
    }
}

// Contacts in light units, sorted by x.
std::vector<std::pair<double, double>> LightsOf(Model86Rig& rig) {
    std::vector<std::pair<double, double>> out;
    for (const Contact& c : rig.Contacts()) {
        out.emplace_back(c.x / rig.PitchUnitsX(), c.y / rig.PitchUnitsY());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Two X beams and one Y beam make two candidates, (firstX, 25) and (60, 25), with no diagonal
// darkened; the same frame is fed three times and the contact count recorded after each.
TEST(EngineCStages, TwoCandidatesWithoutDiagonalsAreHeldInsideAndReportedNearASide) {
    struct Row {
        const char* what;
        int firstX;
        std::vector<int> contactsPerFrame;
    };
    const Row rows[] = {
        {"inside the border: held", 30, {0, 0, 0}},
        // Near a side: held only in the first frame after another candidate count.
        {"near a side", 3, {0, 2, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Model86Rig rig(kLightsX, kLightsY);
        CraftedFrames frames(rig);
        const std::vector<Dark> darks{Straight(true, row.firstX), Straight(true, 60),
                                      Straight(false, 25)};
        std::vector<int> seen;
        for (std::size_t i = 0; i < row.contactsPerFrame.size(); ++i) {
            seen.push_back(frames.Feed(darks));
        }
        EXPECT_EQ(seen, row.contactsPerFrame);
    }
}

// Both discs lie on y = 150, so they shade the same Y beams while their X shadows are apart; from
// the second frame on each frame must report two contacts.
TEST(EngineCStages, TwoFingersInARowAreConfirmedByTheirDiagonals) {
    Model86Rig rig(kLightsX, kLightsY);
    rig.SendBaseline();
    const Scene scene{{TouchDisc{150, 150, 7.5}, TouchDisc{350, 150, 7.5}}};
    rig.FeedScene(scene, 0, 1);  // the first frame enters the small regime: no tracks yet
    for (std::uint32_t t = 10; t < 60; t += 10) {
        rig.FeedScene(scene, t, 1);
        EXPECT_EQ(rig.Contacts().size(), 2u) << t;
    }
    const auto points = LightsOf(rig);
    ASSERT_EQ(points.size(), 2u);
    // 150 / 6.35 is about 23.6 lights and 350 / 6.35 about 55.1, each within one light.
    EXPECT_NEAR(points[0].first, 150 / kPitch, 1.0);
    EXPECT_NEAR(points[1].first, 350 / kPitch, 1.0);
}

// The straight beams give a candidate at every pairing of X lights 2 and 6 with Y lights 47 and
// 51; only the darkened diagonal bits differ between rows, and the two points reported must be one
// diagonal pair of the four.
TEST(EngineCStages, FourCandidatesInACornerAreResolvedByDiagonalHits) {
    struct Row {
        const char* what;
        std::vector<Dark> diagonals;
        std::vector<std::pair<double, double>> expected;
    };
    // Candidates (2, 47), (2, 51), (6, 47), (6, 51): all within the bottom-left zone.
    const Row rows[] = {
        {"no hit on candidate 2: the main pair", {}, {{2, 47}, {6, 51}}},
        {"candidate 1 hit most: the other pair",
         {Diagonal(kXPlus, 1), Diagonal(kXPlus, 2), Diagonal(kYMinus, 43), Diagonal(kYMinus, 44),
          Diagonal(kYMinus, 39)},
         {{2, 51}, {6, 47}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Model86Rig rig(kLightsX, kLightsY);
        CraftedFrames frames(rig);
        std::vector<Dark> darks{Straight(true, 2), Straight(true, 6), Straight(false, 47),
                                Straight(false, 51)};
        // The diagonal bits go into the same frame as the straight beams.
        darks.insert(darks.end(), row.diagonals.begin(), row.diagonals.end());
        frames.Feed(darks);
        const auto points = LightsOf(rig);
        ASSERT_EQ(points.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            // A tolerance of 0.01 lights: the points land on the lights themselves.
            EXPECT_NEAR(points[i].first, row.expected[i].first, 0.01);
            EXPECT_NEAR(points[i].second, row.expected[i].second, 0.01);
        }
    }
}

// Y beams 20 and 22 are two lights apart, under three, so both points take their midpoint 21 as y,
// and engine C records resolve mode 6.
TEST(EngineCStages, FourCandidatesCloserThanThreeOnOneAxisMergeIntoTwo) {
    Model86Rig rig(kLightsX, kLightsY);
    CraftedFrames frames(rig);
    frames.Feed({Straight(true, 30), Straight(true, 60), Straight(false, 20), Straight(false, 22)});
    EXPECT_EQ(AreaC(rig).resolveMode, 6);
    const auto points = LightsOf(rig);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0].first, 30, 0.01);
    EXPECT_NEAR(points[1].first, 60, 0.01);
    EXPECT_NEAR(points[0].second, 21, 0.01);
    EXPECT_NEAR(points[1].second, 21, 0.01);
}

// Discs centred on these lights.
Scene DiscsAtLights(const std::vector<std::pair<int, int>>& lights) {
    Scene scene;
    for (const auto& [x, y] : lights) {
        scene.touches.push_back(TouchDisc{x * kPitch, y * kPitch, 7.5});
    }
    return scene;
}

// Four discs stepped by four lights on each axis, from (40, 20) to (52, 32); the first two frames
// report nothing and the next three one point, with engine C left in its Cluster regime.
TEST(EngineCStages, AClusterStaysSilentForTwoFramesThenGivesOnePoint) {
    Model86Rig rig(kLightsX, kLightsY);
    rig.SendBaseline();
    const Scene palm = DiscsAtLights({{40, 20}, {44, 24}, {48, 28}, {52, 32}});
    std::vector<int> counts;
    for (std::uint32_t t = 0; t < 50; t += 10) {
        rig.FeedScene(palm, t, 1);
        counts.push_back(static_cast<int>(rig.Contacts().size()));
    }
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 1, 1, 1}));
    EXPECT_EQ(AreaC(rig).regime, yolusb::engines::RegimeC::Cluster);
}

// Three fingers along a line; only the two end fingers come back, with resolve mode 5 on the main
// diagonal and 4 on the anti-diagonal.
TEST(EngineCStages, ASpreadReportsItsTwoEndCorners) {
    struct Row {
        const char* what;
        std::vector<std::pair<int, int>> fingers;
        int mode;
    };
    const Row rows[] = {
        {"main diagonal", {{20, 10}, {35, 20}, {50, 30}}, 5},
        {"anti-diagonal", {{20, 30}, {35, 20}, {50, 10}}, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Model86Rig rig(kLightsX, kLightsY);
        rig.SendBaseline();
        std::vector<int> counts;
        for (std::uint32_t t = 0; t < 40; t += 10) {
            rig.FeedScene(DiscsAtLights(row.fingers), t, 1);
            counts.push_back(static_cast<int>(rig.Contacts().size()));
        }
        // Entering the regime resets the tracks for one frame.
        EXPECT_EQ(counts, (std::vector<int>{0, 2, 2, 2}));
        EXPECT_EQ(AreaC(rig).resolveMode, row.mode);
        const auto points = LightsOf(rig);
        ASSERT_EQ(points.size(), 2u);
        // Points are sorted by x, so the end with the smaller x is points[0] and keeps its own y:
        // on the anti-diagonal, (20, 30) then (50, 10).
        const auto& a = row.fingers.front();
        const auto& b = row.fingers.back();
        EXPECT_NEAR(points[0].first, std::min(a.first, b.first), 1.0);
        EXPECT_NEAR(points[1].first, std::max(a.first, b.first), 1.0);
        EXPECT_NEAR(points[0].second, a.first < b.first ? a.second : b.second, 1.0);
        EXPECT_NEAR(points[1].second, a.first < b.first ? b.second : a.second, 1.0);
    }
}

// Drives UpdateHistories directly on a zeroed engine C area, one step per listed mode, and checks
// only whether the last step leaves a hold: {0, 0, 1} is held, {0, 1, 1} is not.
TEST(EngineCStages, HistoriesHoldAFrameThatBreaksTheirPattern) {
    struct Row {
        std::vector<int> modes;
        bool heldAtTheEnd;
    };
    const Row rows[] = {
        {{0, 0, 1}, true}, {{0, 1, 1}, false}, {{6, 6, 0}, true},
        {{4, 4, 5}, true}, {{4, 5, 5}, false}, {{0, 0, 2, 1}, false},
    };
    for (const Row& row : rows) {
        EngineCArea c{};
        for (int mode : row.modes) {
            // hold is cleared before each step, so only the last step decides the result.
            c.hold = 0;
            c.resolveMode = static_cast<std::uint8_t>(mode);
            // The second argument is 1 on a mode-2 step and 2 on any other.
            yolusb::engines::detail::UpdateHistories(c, mode == 2 ? 1 : 2);
        }
        EXPECT_EQ(c.hold != 0, row.heldAtTheEnd) << ::testing::PrintToString(row.modes);
    }
}

// A candidate with only its position set; every other field is zero.
TouchCandidate At(double x, double y) {
    TouchCandidate c{};
    c.x = x;
    c.y = y;
    return c;
}

// Sets both agreement flags by hand and calls the tracker directly. The first point starts slot 0
// at exactly x = 20; each later frame moves the smoothed x a third of the way to the filtered x,
// so a filtered x of 24 would give 20 + 4 / 3 ≈ 21.33 on the first step.
TEST(EngineCTracker, AWindowOfThreeMovesAThirdOfTheWayEachFrame) {
    Model86Rig rig(kLightsX, kLightsY, 3);
    auto& state = rig.State();
    auto& c = state.family.cd->c;
    const auto& t = state.family.cd->trackerC;
    c.agreeA = c.agreeB = 1;
    TouchCandidate p[4] = {At(20, 20)};
    ASSERT_EQ(yolusb::engines::TouchEngineC_Track(state, p, 1), 1);
    EXPECT_EQ(t.smoothX[0], 20.0);
    double smooth = 20.0;
    for (int frame = 0; frame < 3; ++frame) {
        p[0] = At(24, 20);
        const double before = t.smoothX[0];
        yolusb::engines::TouchEngineC_Track(state, p, 1);
        smooth = before + (t.filtered[0].x - before) / 3;
        EXPECT_DOUBLE_EQ(t.smoothX[0], smooth);
        // Output x is the smoothed x times the head's scale, within one output unit.
        EXPECT_NEAR(state.head.outX[0], smooth * state.head.scaleX, 1.0);
    }
    // A jump beyond 25.4 lights starts a new slot the same frame.
    p[0] = At(60, 20);
    yolusb::engines::TouchEngineC_Track(state, p, 1);
    // Slot 0 ends in the same frame that slot 1 starts at the jump's x.
    EXPECT_EQ(state.head.outState[0], 0);
    EXPECT_EQ(state.head.outState[1], 1);
    EXPECT_EQ(t.smoothX[1], 60.0);
}

// With both flags clear, four points with a count of 2 are the corners of a rectangle, and the
// tracker keeps the diagonal pair (10, 10) and (40, 30).
TEST(EngineCTracker, WithBothAgreementFlagsClearFourChosenPointsGiveTwoTracks) {
    Model86Rig rig(kLightsX, kLightsY);
    auto& state = rig.State();
    auto& c = state.family.cd->c;
    c.agreeA = c.agreeB = 0;
    TouchCandidate p[4] = {At(10, 10), At(10, 30), At(40, 10), At(40, 30)};
    EXPECT_EQ(yolusb::engines::TouchEngineC_Track(state, p, 2), 2);
    const auto& t = state.family.cd->trackerC;
    EXPECT_EQ(double{t.point[0].x}, 10);
    EXPECT_EQ(double{t.point[0].y}, 10);
    EXPECT_EQ(double{t.point[1].x}, 40);  // p3 took the place of p1
    EXPECT_EQ(double{t.point[1].y}, 30);
    // The next frame pairs the tracks with the nearest diagonal of the four.
    TouchCandidate q[4] = {At(11, 10), At(11, 30), At(41, 10), At(41, 30)};
    EXPECT_EQ(yolusb::engines::TouchEngineC_Track(state, q, 2), 2);
    EXPECT_EQ(double{t.point[0].x}, 11);
    EXPECT_EQ(double{t.point[1].y}, 30);
}

// Writes each row's candidates into engine D's area and runs one pass on the first n, checking the
// x of the survivors in order. Entries past n keep earlier rows' values; the passes are given only
// n.
TEST(EngineDStages, NeighbourAndLCornerRemoval) {
    Model86Rig rig(kLightsX, kLightsY);
    auto& d = rig.State().family.cd->d;
    const auto& head = rig.State().head;
    struct Row {
        const char* what;
        std::vector<TouchCandidate> candidates;
        bool corner;  // run the L-corner pass instead of the neighbour pass
        std::vector<double> keptX;
    };
    // In the L row, (30, 20) shares its x with (30, 25) and its y with (35, 20), so it is the
    // corner removed.
    const Row rows[] = {
        {"a neighbour within 2 of a larger one goes", {At(30, 20), At(31, 21)}, false, {30}},
        {"3 apart both stay", {At(30, 20), At(33, 20)}, false, {30, 33}},
        {"near the lower edge the box starts at 0", {At(1, 1), At(2.9, 1.5)}, false, {1}},
        {"the corner of an L goes", {At(30, 25), At(35, 20), At(30, 20)}, true, {30, 35}},
        {"no L with two only", {At(30, 25), At(30, 20)}, true, {30, 30}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int n = static_cast<int>(row.candidates.size());
        for (int i = 0; i < n; ++i) {
            d.candidates[i] = row.candidates[static_cast<std::size_t>(i)];
        }
        const int kept = row.corner
                             ? yolusb::engines::detail::RemoveCornerCandidates(d, n)
                             : yolusb::engines::detail::RemoveNeighbourCandidates(head, d, n);
        std::vector<double> keptX;
        for (int i = 0; i < kept; ++i) {
            keptX.push_back(double{d.candidates[i].x});
        }
        EXPECT_EQ(keptX, row.keptX);
    }
}

// Eleven blobs with sides 2 to 12; the conversion keeps ten, areas from 12 × 12 = 144 down to 3 ×
// 3 = 9, so the 2 × 2 blob at column 0 is the one dropped.
TEST(EngineDStages, ElevenBlobsKeepTheTenLargest) {
    Model86Rig rig(kLightsX, kLightsY);
    auto& d = rig.State().family.cd->d;
    // Blob i spans i + 2 cells square at column 40 i: the smallest (i = 0) is left out.
    d.blobCount = 11;
    for (int i = 0; i < 11; ++i) {
        const int side = i + 2;
        d.blobs[i] = yolusb::engines::BlobRecord{
            40 * i, 10, 40 * i + side, 10 + side, (40 * i + side / 2) * 4, (10 + side / 2) * 4, 4};
    }
    const int count = yolusb::engines::detail::CandidatesFromBlobs(rig.State().head, d);
    ASSERT_EQ(count, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(d.area[i], (12 - i) * (12 - i)) << i;  // largest first
    }
}

// The carve walk as engine D states it: Bresenham along the longer axis from the end with the
// smaller major coordinate, error 2 minor - major, both ends included.
std::set<std::pair<int, int>> DescribedWalk(int c0, int r0, int c1, int r1) {
    std::set<std::pair<int, int>> cells;
    const bool alongColumns = std::abs(c1 - c0) >= std::abs(r1 - r0);
    int a0 = alongColumns ? c0 : r0, b0 = alongColumns ? r0 : c0;
    int a1 = alongColumns ? c1 : r1, b1 = alongColumns ? r1 : c1;
    // (30, 10) to (10, 30) is swapped to start at column 10, row 30, with the row stepping by −1.
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    const int major = a1 - a0;
    const int minor = std::abs(b1 - b0);
    const int step = b1 >= b0 ? 1 : -1;
    int error = 2 * minor - major;
    for (int a = a0, b = b0; a <= a1; ++a) {
        // Cells are stored as (column, row) whichever axis the walk ran along.
        cells.insert(alongColumns ? std::pair{a, b} : std::pair{b, a});
        if (error < 0) {
            error += 2 * minor;
        } else {
            b += step;
            error += 2 * (minor - major);
        }
    }
    return cells;
}

// Each line is cleared on a 539 × 367 grid of ones, by ClearLine and by ClearLineWithin bounded by
// the whole view, and the set of cells that became zero must equal the reference walk.
TEST(EngineDStages, CarveWalksAreTheSharedLineClears) {
    constexpr int kW = 539, kH = 367;
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(kW * kH));
    const yolusb::engines::GridView grid{cells.data(), kW, kW, kH};
    struct Line {
        int c0, r0, c1, r1;
    };
    // X beams from the last row to the first, Y beams from the first column to the last, and
    // the shapes between: steep, shallow, both diagonals, reversed, a point, a clipped end.
    const Line lines[] = {{100, 366, 100, 0}, {100, 366, 149, 0}, {100, 366, 51, 0},
                          {0, 50, 538, 50},   {0, 50, 538, 73},   {0, 50, 538, 27},
                          {10, 10, 30, 30},   {30, 10, 10, 30},   {200, 200, 200, 200},
                          {538, 0, 0, 366},   {5, 3, 6, 300},     {0, 0, 538, 1}};
    for (const Line& l : lines) {
        SCOPED_TRACE(::testing::Message() << l.c0 << "," << l.r0 << " - " << l.c1 << "," << l.r1);
        const auto expected = DescribedWalk(l.c0, l.r0, l.c1, l.r1);
        for (bool within : {false, true}) {
            // Refilled before each call, so the zeros found belong to that call alone.
            std::fill(cells.begin(), cells.end(), std::uint8_t{1});
            if (within) {
                yolusb::engines::ClearLineWithin(grid, l.c0, l.r0, l.c1, l.r1,
                                                 yolusb::engines::WholeView(grid));
            } else {
                yolusb::engines::ClearLine(grid, l.c0, l.r0, l.c1, l.r1);
            }
            std::set<std::pair<int, int>> cleared;
            for (int r = 0; r < kH; ++r) {
                for (int c = 0; c < kW; ++c) {
                    if (grid.At(c, r) == 0) {
                        cleared.insert({c, r});
                    }
                }
            }
            EXPECT_EQ(cleared, expected) << (within ? "ClearLineWithin" : "ClearLine");
        }
    }
}

}  // namespace
}  // namespace enginetest
