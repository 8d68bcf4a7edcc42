// Engines C and D on synthesised scenes: what a finger, two fingers and the harder cases of the
// two engines report, frame after frame, through the per-frame adaptor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model86_rig.h"

namespace enginetest {
namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;

constexpr double kFinger = 7.5;

struct SceneRun {
    std::vector<std::vector<Contact>> frames;
};

// Plays the scene one frame every 10 ms from 0 up to endMs, excluded, so 100 ms is ten frames;
// each must be Processed, and each frame's contacts are kept in order for the test to read.
SceneRun PlayScene(Model86Rig& rig, const Scene& scene, int layout, std::uint32_t endMs) {
    SceneRun run;
    for (std::uint32_t t = 0; t < endMs; t += 10) {
        EXPECT_EQ(rig.FeedScene(scene, t, layout), yolusb::engines::FrameOutcome::Processed);
        run.frames.push_back(rig.Contacts());
    }
    return run;
}

// Layout 2 passes 1 as the rig's last constructor argument; layouts 0 and 1 pass their own number.
Model86Rig RigWithBaseline(int layout, int lx = 96, int ly = 54) {
    Model86Rig rig(lx, ly, 1, 8, layout == 2 ? 1 : layout);
    rig.SendBaseline();
    return rig;
}

TEST(EngineCDScenes, OneFingerIsReportedWhereItIs) {
    for (int layout : {0, 1, 2}) {
        SCOPED_TRACE(layout);
        Model86Rig rig = RigWithBaseline(layout);
        const Scene scene{{TouchDisc{200, 150, kFinger}}};
        const SceneRun run = PlayScene(rig, scene, layout, 100);
        const auto& last = run.frames.back();
        // Judged on the last of the ten frames, within one light pitch on each axis.
        ASSERT_EQ(last.size(), 1u);
        EXPECT_NEAR(last[0].x, rig.ExpectedX(200), rig.PitchUnitsX());
        EXPECT_NEAR(last[0].y, rig.ExpectedY(150), rig.PitchUnitsY());
    }
}

TEST(EngineCDScenes, TwoFingersOnADiagonalGiveNoGhost) {
    for (int layout : {0, 1, 2}) {
        SCOPED_TRACE(layout);
        Model86Rig rig = RigWithBaseline(layout);
        const Scene scene{{TouchDisc{150, 100, kFinger}, TouchDisc{400, 250, kFinger}}};
        const SceneRun run = PlayScene(rig, scene, layout, 100);
        const auto& last = run.frames.back();
        ASSERT_EQ(last.size(), 2u);
        for (const Contact& c : last) {
            // Each contact is matched by its x alone: within a pitch of the first disc's x it must
            // sit at (150, 100), otherwise at (400, 250), so a ghost at (150, 250) or (400, 100)
            // fails on y.
            const bool first = std::abs(c.x - rig.ExpectedX(150)) < rig.PitchUnitsX();
            const double ex = first ? 150 : 400;
            const double ey = first ? 100 : 250;
            EXPECT_NEAR(c.x, rig.ExpectedX(ex), rig.PitchUnitsX());
            EXPECT_NEAR(c.y, rig.ExpectedY(ey), rig.PitchUnitsY());
        }
    }
}

}  // namespace
}  // namespace enginetest
