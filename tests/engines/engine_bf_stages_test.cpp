// Engines B and F stage by stage on small frames built by hand from the 0x85 layout: 40 x 30
// lights, diagonal beams 8 lights apart, physical origin 2 (horizontal beams from y = 0,
// vertical beams from x = 39), margins 30 and 26 mm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model85_rig.h"
#include "yolusb/engines/engine_b.h"

namespace enginetest {
namespace {

using yolusb::engines::EngineBArea;
using yolusb::engines::LightRun;
using yolusb::engines::TouchCandidate;

// The 40 x 30 layout of the header comment; kGroup is the diagonal spacing g.
constexpr int kLightsX = 40;
constexpr int kLightsY = 30;
constexpr int kGroup = 8;

// A frame with no light blocked; it serves both as the full baseline and as the untouched frame
// that tests then block lights in.
Frame85 Blank() {
    return Frame85(kLightsX, kLightsY, kGroup);
}

// Packed fields are read by value: the checks bind references to what they compare.
double V(double value) {
    return value;
}

// An inclusive range of lights, first to last.
struct Span {
    int first;
    int last;
};

// Rig with a full baseline (or the one given) taken.
Model85Rig RigWithBaseline(Engine85 engine, Frame85 baseline = Blank(),
                           std::uint8_t smoothWindow = 1) {
    // Origin 2 and margins 30 and 26 mm for every rig here.
    Rig85Options options{kLightsX, kLightsY, kGroup, 2, 30, 26, smoothWindow};
    Model85Rig rig(engine, options);
    // A baseline transfer is the byte 0xFE followed by the frame bytes; Feed must accept it before
    // any scan frame is fed.
    std::vector<std::uint8_t> transfer = {0xFE};
    transfer.insert(transfer.end(), baseline.Bytes().begin(), baseline.Bytes().end());
    EXPECT_TRUE(rig.Feed(transfer));
    return rig;
}

std::vector<Span> Spans(const yolusb::engines::RunList& runs) {
    std::vector<Span> out;
    for (int i = 0; i < runs.count; ++i)
        out.push_back({runs.spans[i].first, runs.spans[i].last});
    return out;
}

// Formats runs as [first,last] pairs so a mismatch prints both lists readably.
std::string Text(const std::vector<Span>& runs) {
    std::string s;
    for (const Span& r : runs)
        s += "[" + std::to_string(r.first) + "," + std::to_string(r.last) + "]";
    return s;
}

// A light missing from the baseline is stepped over: between blocked lights it joins them, so 9
// and 11 make [9,11], but it does not start or lengthen a run, and a clear light between runs
// still parts them. Only the first ten runs are kept.
TEST(EngineBStages, RunsStepOverBeamsAbsentFromTheBaseline) {
    struct Case {
        const char* name;
        std::vector<int> absent;    // horizontal lights missing from the baseline
        std::vector<Span> blocked;  // horizontal lights blocked in the frame
        std::vector<Span> runs;
    };
    const std::vector<Case> cases = {
        {"plain", {}, {{9, 11}}, {{9, 11}}},
        {"absent inside", {10}, {{9, 9}, {11, 11}}, {{9, 11}}},
        {"absent after the run", {10}, {{9, 9}}, {{9, 9}}},
        {"absent between two runs", {12}, {{9, 10}, {14, 15}}, {{9, 10}, {14, 15}}},
        {"absent lights only", {5, 6}, {}, {}},
        {"eleven shadows keep ten",
         {},
         {{0, 0},
          {2, 2},
          {4, 4},
          {6, 6},
          {8, 8},
          {10, 10},
          {12, 12},
          {14, 14},
          {16, 16},
          {18, 19},
          {22, 22}},
         {{0, 0},
          {2, 2},
          {4, 4},
          {6, 6},
          {8, 8},
          {10, 10},
          {12, 12},
          {14, 14},
          {16, 16},
          {18, 19}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame85 baseline = Blank();
        for (int light : c.absent)
            baseline.BlockStraight(0, light, light);
        Frame85 frame = Blank();
        for (const Span& r : c.blocked)
            frame.BlockStraight(0, r.first, r.last);
        // The absent lights do not arrive in the frame either.
        for (int light : c.absent)
            frame.BlockStraight(0, light, light);
        // Both engines share this stage and keep the runs in their own area.
        for (Engine85 engine : {Engine85::B, Engine85::F}) {
            Model85Rig rig = RigWithBaseline(engine, baseline);
            ASSERT_TRUE(rig.FeedFrame(frame.Bytes()));
            const auto& runs = engine == Engine85::B ? rig.State().family.b->straightX
                                                     : rig.State().family.f->straightX;
            EXPECT_EQ(Text(Spans(runs)), Text(c.runs));
        }
    }
}

// The 7-light run [10,16] is split from its ends, the first part taking one width and the second
// another: stored widths 2 and 3 give [10,11] and [14,16]; section 3 runs of widths 1 and 2 give
// [10,10] and [15,16].
TEST(EngineBStages, AMergedRunIsSplitByStoredOrDiagonalWidths) {
    struct Case {
        const char* name;
        bool storeWidths;  // a frame of two vertical runs of widths 2 and 3 first
        std::vector<Span> section3;
        std::vector<Span> section4;
        std::vector<Span> expected;  // vertical runs after the split
    };
    // The merged vertical run is [10, 16]; the horizontal side has runs [8, 9] and [25, 26].
    const std::vector<Case> cases = {
        {"stored widths", true, {}, {}, {{10, 11}, {14, 16}}},
        {"nothing stored", false, {}, {}, {{10, 16}}},
        {"diagonals apart, nothing stored",
         false,
         {{3, 4}, {9, 10}},
         {{5, 6}, {12, 13}},
         {{10, 16}}},
        {"diagonals close: section 3 widths",
         false,
         {{3, 4}, {6, 9}},
         {{5, 6}, {12, 13}},
         {{10, 11}, {13, 16}}},
        {"diagonals apart, stored: section 3 widths",
         true,
         {{3, 3}, {9, 10}},
         {{5, 6}, {12, 13}},
         {{10, 10}, {15, 16}}},
        {"section 3 single: section 4 widths",
         true,
         {{3, 4}},
         {{5, 7}, {12, 12}},
         {{10, 12}, {16, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model85Rig rig = RigWithBaseline(Engine85::B);
        if (c.storeWidths) {
            // Vertical runs of widths 2 and 3, with a diagonal shadow as in CornerFrame, which
            // leave those widths in storedWidthY.
            Frame85 whole = Blank()
                                .BlockStraight(0, 8, 9)
                                .BlockStraight(0, 25, 26)
                                .BlockStraight(1, 10, 11)
                                .BlockStraight(1, 14, 16)
                                .BlockDiagonal(1, 30, 30);
            ASSERT_TRUE(rig.FeedFrame(whole.Bytes()));
            ASSERT_EQ(rig.State().family.b->storedWidthY[0], 2);
            ASSERT_EQ(rig.State().family.b->storedWidthY[1], 3);
        }
        Frame85 merged =
            Blank().BlockStraight(0, 8, 9).BlockStraight(0, 25, 26).BlockStraight(1, 10, 16);
        for (const Span& r : c.section3)
            merged.BlockDiagonal(3, r.first, r.last);
        for (const Span& r : c.section4)
            merged.BlockDiagonal(4, r.first, r.last);
        // With nothing stored and the section 3 runs far apart, the run stays whole as [10,16].
        ASSERT_TRUE(rig.FeedFrame(merged.Bytes()));
        EXPECT_EQ(Text(Spans(rig.State().family.b->straightY)), Text(c.expected));
    }
}

// Only a run of one or two lights that includes the first or last light moves, both its lines
// going onto the margin: mX = 30 / 6.35, about 4.72 lights, so [0,1] sits at -4.72 and [38,39] at
// 43.72; [0,2] and [37,39] keep their positions.
TEST(EngineBStages, RunsAtTheFirstOrLastLightMoveOntoTheMargin) {
    struct Case {
        Span run;
        double firstX;  // x of the run's first and last lines after the extension
        double lastX;
    };
    const double mX = 30 / 6.35;
    const std::vector<Case> cases = {
        {{0, 0}, -mX, -mX}, {{0, 1}, -mX, -mX},           {{0, 2}, 0, 2},
        {{1, 1}, 1, 1},     {{38, 39}, 39 + mX, 39 + mX}, {{39, 39}, 39 + mX, 39 + mX},
        {{37, 39}, 37, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text({c.run}));
        Model85Rig rig = RigWithBaseline(Engine85::B);
        // Adds a vertical run [12,13] so both sides carry a shadow.
        Frame85 frame = Blank().BlockStraight(0, c.run.first, c.run.last).BlockStraight(1, 12, 13);
        ASSERT_TRUE(rig.FeedFrame(frame.Bytes()));
        const auto& lines = rig.State().family.b->straightX.lines[0];
        EXPECT_DOUBLE_EQ(V(lines.first.x0), c.firstX);
        EXPECT_DOUBLE_EQ(V(lines.first.x1), c.firstX);
        EXPECT_DOUBLE_EQ(V(lines.last.x0), c.lastX);
    }
}

// Two runs per side in one corner zone (lo = g + 2 = 10, hiX = 29, hiY = 19) choose the pair.
Frame85 CornerFrame(int x0, int y0) {
    return Blank()
        .BlockStraight(0, x0, x0 + 1)
        .BlockStraight(0, x0 + 5, x0 + 6)
        .BlockStraight(1, y0, y0 + 1)
        .BlockStraight(1, y0 + 5, y0 + 6)
        .BlockDiagonal(1, 15, 15);  // some diagonal shadow, so that the frame is decided
}

// Matching zones, both low or both high, choose pair 1 and mixed ones pair 0; the other pair index
// is always 3 minus the chosen one, and the frame kind equals the pair.
TEST(EngineBStages, TheFourCornerZonesChooseTheirPair) {
    struct Case {
        const char* zone;
        int x0, y0;
        int pair;
        int kind;
    };
    const std::vector<Case> cases = {
        {"x low, y high", 2, 21, 0, 0},
        {"x high, y high", 30, 21, 1, 1},
        {"x low, y low", 2, 2, 1, 1},
        {"x high, y low", 30, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        Model85Rig rig = RigWithBaseline(Engine85::B);
        Frame85 frame = CornerFrame(c.x0, c.y0);
        ASSERT_TRUE(rig.FeedFrame(frame.Bytes()));
        const EngineBArea& b = *rig.State().family.b;
        EXPECT_EQ(b.pair[0], c.pair);
        EXPECT_EQ(b.pair[1], 3 - c.pair);
        EXPECT_EQ(b.frameKind, c.kind);
        EXPECT_EQ(rig.Contacts().size(), 2u);
    }
}

// Two runs on each side and no diagonal shadow make B set skipFrame, and the contact from the
// frame before is reported again at the same x and y.
TEST(EngineBStages, FourCandidatesWithoutDiagonalShadowsKeepThePreviousOutput) {
    Model85Rig rig = RigWithBaseline(Engine85::B);
    Frame85 one = Blank().BlockStraight(0, 15, 16).BlockStraight(1, 12, 13);
    ASSERT_TRUE(rig.FeedFrame(one.Bytes()));
    const std::vector<Contact> before = rig.Contacts();
    ASSERT_EQ(before.size(), 1u);
    Frame85 four = Blank()
                       .BlockStraight(0, 15, 16)
                       .BlockStraight(0, 25, 26)
                       .BlockStraight(1, 12, 13)
                       .BlockStraight(1, 20, 21);
    ASSERT_TRUE(rig.FeedFrame(four.Bytes()));
    EXPECT_EQ(rig.State().family.b->skipFrame, 1);
    const std::vector<Contact> after = rig.Contacts();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].x, before[0].x);
    EXPECT_EQ(after[0].y, before[0].y);
}

// Tracking driven directly: two candidates that move a little each frame, with the pair kind
// the decision would have given.
TEST(EngineBStages, APairKindUnlikeBothBeforeIsHeldOneFrame) {
    // The last kind is held only when the two kinds before it agree and it differs from them: 0 0
    // 1 and 1 1 0 hold, 0 2 1 does not.
    struct Case {
        std::vector<int> kinds;
        bool lastHeld;
    };
    const std::vector<Case> cases = {{{0, 0, 1}, true},
                                     {{0, 1, 1}, false},
                                     {{1, 1, 0}, true},
                                     {{0, 0, 0}, false},
                                     {{0, 2, 1}, false}};
    for (const Case& c : cases) {
        Model85Rig rig = RigWithBaseline(Engine85::B);
        auto& state = rig.State();
        EngineBArea& b = *state.family.b;
        // Two runs per side are set by hand, as a frame with two touches would leave them.
        b.straightX.count = b.straightY.count = 2;
        double shift = 0;
        for (int kind : c.kinds) {
            shift += 0.5;
            b.frameKind = static_cast<std::uint8_t>(kind);
            b.chosen[0] = TouchCandidate{10 + shift, 10, {}, 0};
            b.chosen[1] = TouchCandidate{25 + shift, 20, {}, 0};
            b.chosenCount = 2;
            yolusb::engines::TrackTouchesB(state, 2);
        }
        // After three frames the shift is 1.5, so a slot that followed the last candidate sits at
        // x 11.5; any other x means the frame was held.
        const bool held = b.slots[0].position.x != 10 + shift;
        EXPECT_EQ(held, c.lastHeld) << c.kinds[0] << c.kinds[1] << c.kinds[2];
    }
}

// The crowd frame has three horizontal runs against one vertical: the first two crowd frames keep
// the previous contact, the third reports none, later ones report one again with crowdCounter
// stopped at 4, and the first plain frame after reports nothing and clears the counter.
TEST(EngineBStages, ACrowdIsSkippedTwiceThenResetsAndItsEndResetsAgain) {
    Model85Rig rig = RigWithBaseline(Engine85::B);
    Frame85 one = Blank().BlockStraight(0, 15, 16).BlockStraight(1, 12, 13);
    Frame85 crowd = Blank()
                        .BlockStraight(0, 15, 16)
                        .BlockStraight(0, 19, 20)
                        .BlockStraight(0, 23, 24)
                        .BlockStraight(1, 12, 13);
    struct Step {
        Frame85* frame;
        std::size_t contacts;
        int crowdCounter;
    };
    const std::vector<Step> steps = {
        {&one, 1, 0},   {&crowd, 1, 1},                // skipped: the output stays
        {&crowd, 1, 2}, {&crowd, 0, 3},                // reset
        {&crowd, 1, 4}, {&crowd, 1, 4}, {&one, 0, 0},  // the crowd's end resets
        {&one, 1, 0},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Frame85 copy = *steps[i].frame;
        ASSERT_TRUE(rig.FeedFrame(copy.Bytes()));
        EXPECT_EQ(rig.Contacts().size(), steps[i].contacts) << i;
        EXPECT_EQ(rig.State().family.b->crowdCounter, steps[i].crowdCounter) << i;
    }
}

// Windows 0 and 2 share one coefficient set, 3 and 9 another; each set has unit gain at rest, as
// 0.07423 + 0.14846 + 0.07423 = 0.29692 matches 1 - 1.09538 + 0.39229 = 0.29691.
TEST(EngineBStages, FilterCoefficientsFollowTheSmoothingWindow) {
    struct Case {
        std::uint8_t window;
        double b0, b1, b2, a1, a2;
    };
    const std::vector<Case> cases = {
        {0, 0.07423, 0.14846, 0.07423, -1.09538, 0.39229},  // 0 is read as 1
        {2, 0.07423, 0.14846, 0.07423, -1.09538, 0.39229},
        {3, 0.02689, 0.05379, 0.02689, -1.48549, 0.59307},
        {9, 0.02689, 0.05379, 0.02689, -1.48549, 0.59307},
    };
    for (const Case& c : cases) {
        Model85Rig rig = RigWithBaseline(Engine85::B, Blank(), c.window);
        auto& state = rig.State();
        auto& slot = state.family.b->slots[0];
        // Marks the slot active now and in the two frames before, which the filter needs; the next
        // test sets wasActive2 to 0 to skip it.
        slot.active = slot.wasActive = slot.wasActive2 = 1;
        slot.output = {20, 15};
        slot.filterIn[0] = {18, 14};
        slot.filterIn[1] = {16, 13};
        slot.filterOut[0] = {17, 13.5};
        slot.filterOut[1] = {15, 12.5};
        slot.held = {0, 0};
        yolusb::engines::SmoothTouchesB(state);
        // shown = b0 output + b1 filterIn[0] + b2 filterIn[1] - a1 filterOut[0] - a2 filterOut[1],
        // from the current output, two past inputs and two past filtered values.
        const double x = c.b0 * 20 + c.b1 * 18 + c.b2 * 16 - c.a1 * 17 - c.a2 * 15;
        const double y = c.b0 * 15 + c.b1 * 14 + c.b2 * 13 - c.a1 * 13.5 - c.a2 * 12.5;
        EXPECT_DOUBLE_EQ(V(slot.shown.x), x) << int{c.window};
        EXPECT_DOUBLE_EQ(V(slot.shown.y), y) << int{c.window};
    }
}

TEST(EngineBStages, AStillTouchKeepsItsHeldPosition) {
    struct Case {
        double ux, uy;  // unfiltered now (previous unfiltered 10.3, 10)
        bool held;
    };
    // From the previous 10.3, 10, a move of 0.2 on each axis keeps the held 10, 10; a move of 1.2
    // on either axis alone shows the new position.
    const std::vector<Case> cases = {{10.5, 10.2, true}, {11.5, 10, false}, {10.3, 11.2, false}};
    for (const Case& c : cases) {
        Model85Rig rig = RigWithBaseline(Engine85::B);
        auto& state = rig.State();
        auto& slot = state.family.b->slots[0];
        slot.active = slot.wasActive = 1;
        slot.wasActive2 = 0;  // no filter: the output is the unfiltered position
        slot.output = {c.ux, c.uy};
        slot.filterIn[0] = slot.filterIn[1] = {10.3, 10};
        slot.held = {10, 10};
        yolusb::engines::SmoothTouchesB(state);
        EXPECT_EQ(V(slot.shown.x), c.held ? 10 : c.ux);
        EXPECT_EQ(V(slot.shown.y), c.held ? 10 : c.uy);
    }
}

// Closer than 3 is judged on each axis: 12.9, 12.9 is about 4.1 from 10, 10, yet the two merge to
// their midpoint 11.45; exactly 3 apart in x they stay two and the slot takes the first.
TEST(EngineFStages, TwoCandidatesCloserThanThreeCountAsOne) {
    struct Case {
        TouchCandidate a, b;
        double x, y;
    };
    const std::vector<Case> cases = {
        {{10, 10, {}, 0}, {12, 11, {}, 0}, 11, 10.5},
        {{10, 10, {}, 0}, {12.9, 12.9, {}, 0}, 11.45, 11.45},
        {{10, 10, {}, 0}, {13, 10, {}, 0}, 10, 10},  // 3.0 apart: two, the slot takes the first
    };
    for (const Case& c : cases) {
        Model85Rig rig = RigWithBaseline(Engine85::F);
        auto& state = rig.State();
        state.family.f->candidates[0] = c.a;
        state.family.f->candidates[1] = c.b;
        yolusb::engines::TrackTouchF(state, 2);
        EXPECT_DOUBLE_EQ(V(state.family.f->position.x), c.x);
        EXPECT_DOUBLE_EQ(V(state.family.f->position.y), c.y);
        // In every case one touch is reported in slot 0.
        EXPECT_EQ(state.head.outState[0], 1);
    }
}

}  // namespace
}  // namespace enginetest
