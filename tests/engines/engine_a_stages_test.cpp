// Engine A's candidate filters and tracking, fed with candidates directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model84_rig.h"
#include "support/packed_value.h"
#include "yolusb/engines/engine_a.h"
#include "yolusb/engines/engine_a_internal.h"

namespace yolusb::engines {
namespace {

using enginetest::Model84Rig;
using enginetest::ScreenWithLights;

// A candidate position in light units; on this 96 x 54 screen the last lights are at 95 and 53.
struct Point {
    double x, y;
};

class EngineAStages : public ::testing::Test {
  protected:
    // Window 1, so slots follow their candidates in one frame unless a test sets
    // head.smoothWindow.
    Model84Rig rig{ScreenWithLights(96, 54), enginetest::kModelE, 1};
    // The rig is declared first, so it is built before these references into its state are bound.
    EngineState& state = rig.State();
    EngineAArea& a = *state.family.a;

    // Resets each candidate before writing it and gives extra[0] the value 100 - i, so the third
    // candidate always carries 98; the last test relies on that.
    int Load(const std::vector<Point>& points) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            a.candidates[i] = TouchCandidate{};
            a.candidates[i].x = points[i].x;
            a.candidates[i].y = points[i].y;
            a.candidates[i].extra[0] = 100.0 - static_cast<double>(i);
        }
        return static_cast<int>(points.size());
    }
    std::vector<double> Xs(int count) const {
        std::vector<double> xs;
        for (int i = 0; i < count; ++i) {
            xs.push_back(enginetest::ValueOf(a.candidates[i].x));
        }
        return xs;
    }
    // An empty list is a frame without candidates, which ends every active slot.
    void Track(const std::vector<Point>& points) { TrackTouchesA(state, Load(points)); }
};

// The first blob is accepted whatever its area; minArea applies only to later ones, and at most
// ten pass.
TEST_F(EngineAStages, SmallBlobsCountOnlyAsTheFirstCandidate) {
    struct Case {
        std::string name;
        std::vector<int> sides;  // square blobs of side x side cells, sorted largest first
        int minArea;
        int accepted;
    };
    const std::vector<Case> cases = {
        {"area 30 alone", {0}, 31, 1},  // the width-6 blob below has area 30
        {"area 30 after a larger one", {10, 0}, 31, 1},
        {"area 36 after a larger one", {10, 6}, 31, 2},
        {"second layout takes area 30", {10, 0}, 26, 2},
        {"eleven large blobs", {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20}, 31, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.blobCount = static_cast<int>(c.sides.size());
        for (int i = 0; i < a.blobCount; ++i) {
            const int side = c.sides[static_cast<std::size_t>(i)];
            // side 0 stands for a 6 x 5 box: area 30.
            a.blobs[i] = side == 0 ? BlobRecord{100, 100, 106, 105, 103, 102, 1}
                                   : BlobRecord{10, 10, 10 + side, 10 + side, 15, 15, 1};
        }
        // Side 10 gives area 100 and side 6 area 36, so only the 6 x 5 box of area 30 falls under
        // a minimum of 31.
        EXPECT_EQ(detail::AcceptBlobs(state, c.minArea, a.innerWidth, a.innerHeight), c.accepted);
    }
}

// Beside the left side a second candidate 1.5, 1 away and beside the bottom side one 2, 2 away are
// dropped and the first kept; 1.5, 1 away in the interior, or 3 away in x beside a side, both
// stay.
TEST_F(EngineAStages, NearCandidatesAreMergedOnlyNearTheSides) {
    struct Case {
        std::string name;
        std::vector<Point> points;
        std::vector<double> keptX;
    };
    const std::vector<Case> cases = {
        {"beside the left side", {{5, 20}, {6.5, 21}}, {5}},
        {"beside the bottom side", {{40, 50}, {42, 48}}, {40}},
        {"interior", {{40, 20}, {41.5, 21}}, {40, 41.5}},
        {"near the side but 3 apart", {{5, 20}, {8, 20}}, {5, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int kept = detail::RemoveNearEdgeArtefacts(state, Load(c.points));
        EXPECT_EQ(Xs(kept), c.keptX);
    }
}

TEST_F(EngineAStages, SecondLayoutMergesNearCandidatesAnywhere) {
    // The second point is 3 from the first on both axes and is dropped; the third, 4 away in x,
    // stays.
    const int kept = detail::RemoveNearArtefactsL(state, Load({{40, 20}, {43, 23}, {44, 20}}));
    EXPECT_EQ(Xs(kept), (std::vector<double>{40, 44})) << "3.5 is the window on both axes";
}

// A candidate goes only when one neighbour lies beside it on its row and another above it on its
// column.
TEST_F(EngineAStages, CrossArtefactsNeedABesideAndAnAboveNeighbour) {
    struct Case {
        std::string name;
        std::vector<Point> points;
        std::vector<double> keptX;
    };
    const std::vector<Case> cases = {
        {"one beside, one above", {{21, 20}, {20, 19}, {20, 20}}, {21, 20}},
        {"only two candidates", {{21, 20}, {20, 20}}, {21, 20}},
        {"three far apart", {{10, 10}, {30, 30}, {50, 20}}, {10, 30, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int kept = detail::RemoveCrossArtefacts(state, Load(c.points), false, 1.5, 3.0);
        EXPECT_EQ(Xs(kept), c.keptX);
        // The third candidate, at 20, 20, has both neighbours, so the second one left keeps its y
        // of 19.
        if (kept == 2 && c.points.size() == 3) {
            EXPECT_EQ(enginetest::ValueOf(a.candidates[1].y), 19)
                << "the last candidate is the one removed";
        }
    }
}

// Window 3 moves a step of 3 lights by 1 in the first frame, 40 to 41; windows 1 and 0 take the
// whole step at once.
TEST_F(EngineAStages, SmoothingWindowSetsHowFarAStepMovesPerFrame) {
    struct Case {
        std::uint8_t window;
        double firstStep;  // fraction of the step reached in the first frame
    };
    for (const Case& c : std::vector<Case>{{1, 1.0}, {3, 1.0 / 3}, {0, 1.0}}) {
        SCOPED_TRACE(static_cast<int>(c.window));
        // Clears the previous case's slots before the window changes and the finger appears.
        Track({});
        state.head.smoothWindow = c.window;
        Track({{40, 20}});
        Track({{43, 20}});
        ASSERT_EQ(enginetest::ValueOf(state.head.outState[0]), 1);
        EXPECT_NEAR(a.smoothX[0], 40 + 3 * c.firstStep, 1e-9);
        EXPECT_EQ(enginetest::ValueOf(state.head.outX[0]),
                  static_cast<std::int32_t>(a.smoothX[0] * state.head.scaleX * 5e7 / 5e7));
    }
}

TEST_F(EngineAStages, OutputCoversTheWholeRangeAndEndsWithTheTouches) {
    Track({{0, 0}, {95, 53}});
    EXPECT_EQ(enginetest::ValueOf(state.head.outX[0]), 0);
    EXPECT_EQ(enginetest::ValueOf(state.head.outY[0]), 0);
    EXPECT_GE(enginetest::ValueOf(state.head.outX[1]), 32766);
    EXPECT_LE(enginetest::ValueOf(state.head.outX[1]), 32767);
    EXPECT_GE(enginetest::ValueOf(state.head.outY[1]), 32766);
    Track({});
    for (int s = 0; s < kEngineSlots; ++s) {
        EXPECT_EQ(enginetest::ValueOf(state.head.outState[s]), 0);
    }
}

// The survivors come in reverse order, yet each goes to its nearest slot: 80.5 stays in slot 2,
// and slot 1, left without a candidate, ends.
TEST_F(EngineAStages, FewerCandidatesKeepTheNearestSlots) {
    Track({{10, 10}, {50, 30}, {80, 40}});
    Track({{80.5, 40}, {10.5, 10}});
    EXPECT_EQ(enginetest::ValueOf(state.head.outState[0]), 1);
    EXPECT_EQ(enginetest::ValueOf(state.head.outState[1]), 0)
        << "the finger that lifted ends its slot";
    EXPECT_EQ(enginetest::ValueOf(state.head.outState[2]), 1);
    EXPECT_DOUBLE_EQ(enginetest::ValueOf(a.slots[2].x), 80.5);
    // The new candidate at index 2 carries extra[0] 98 and takes slot 1, the first free one.
    Track({{80.5, 40}, {10.5, 10}, {50, 30}});
    EXPECT_EQ(enginetest::ValueOf(state.head.outState[1]), 1)
        << "a new finger takes the first free slot";
    EXPECT_EQ(a.size[1], 98) << "the slot carries its own candidate's size";
}

}  // namespace
}  // namespace yolusb::engines
