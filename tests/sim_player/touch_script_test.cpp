#include <gtest/gtest.h>

#include "player/touch_script.h"

namespace sim::player {
namespace {

using A = FingerAction;

TEST(TouchScript, RefusesStepsOutOfSequenceNamingFingerAndTime) {
    const struct {
        std::vector<FingerStep> steps;
        const char* error;
    } cases[] = {
        {{{0, 10, 1, 1, A::Move}}, "finger 0 at 10 ms: moves while not down"},
        {{{2, 30, 0, 0, A::Up}}, "finger 2 at 30 ms: lifts while not down"},
        {{{1, 5, 0, 0, A::Down}, {1, 8, 0, 0, A::Down}},
         "finger 1 at 8 ms: goes down while already down"},
        // Listed out of order: the Up at 5 comes before the Down at 9.
        {{{0, 9, 0, 0, A::Down}, {0, 5, 0, 0, A::Up}}, "finger 0 at 5 ms: lifts while not down"},
    };
    for (const auto& c : cases) {
        const ScriptBuild build = BuildTouchScript(c.steps);
        EXPECT_FALSE(build.ok);
        EXPECT_EQ(build.error, c.error);
        EXPECT_TRUE(build.script.strokes.empty());
    }
}

TEST(TouchScript, StrokesFollowTheirPathsAndStayWhereTheyLastMoved) {
    const std::vector<FingerStep> steps = {
        {1, 100, 10, 20, A::Down}, {1, 200, 30, 60, A::Move}, {1, 300, 0, 0, A::Up},
        {0, 150, 5, 5, A::Down},   {1, 400, 7, 7, A::Down},
    };
    const ScriptBuild build = BuildTouchScript(steps);
    ASSERT_TRUE(build.ok) << build.error;
    const auto& strokes = build.script.strokes;
    ASSERT_EQ(strokes.size(), 3u);
    EXPECT_EQ(strokes[0].finger, 1u);  // by Down time
    EXPECT_EQ(strokes[1].finger, 0u);
    EXPECT_EQ(strokes[1].upMs, kNeverUp);
    EXPECT_EQ(strokes[2].DownMs(), 400u);

    const Stroke& s = strokes[0];
    EXPECT_FALSE(s.IsDownAt(99));
    EXPECT_TRUE(s.IsDownAt(100));
    EXPECT_TRUE(s.IsDownAt(299));
    EXPECT_FALSE(s.IsDownAt(300));
    EXPECT_DOUBLE_EQ(s.PositionAt(150).x, 20);  // half way along the move
    EXPECT_DOUBLE_EQ(s.PositionAt(150).y, 40);
    EXPECT_DOUBLE_EQ(s.PositionAt(250).x, 30);  // the Up's own position is ignored
    EXPECT_EQ(build.script.LastStepMs(), 400u);
}

}  // namespace
}  // namespace sim::player
