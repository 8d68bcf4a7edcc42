// Engine E on synthesised 0x87 frames: the frame's stages on scenes of every frame layout.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model87_rig.h"
#include "support/packed_value.h"
#include "yolusb/engines/engine_e_internal.h"

namespace enginetest {
namespace {

using yolusb::engines::EngineEArea;

// Panels the engine's images resolve a 7.5 mm fingertip on, per layout and bank order.
struct PanelCase {
    int layout;
    int bankOrder;
    int lightsX;
    int lightsY;
};
constexpr PanelCase kPanels[] = {
    {0, 0, 120, 68},  {1, 0, 150, 84}, {2, 0, 150, 84}, {3, 0, 120, 68},
    {4, 0, 298, 168}, {5, 0, 120, 68}, {6, 0, 38, 25},  {7, 0, 150, 84},
    {0, 1, 82, 46},   {2, 1, 63, 51},  {5, 1, 90, 54},
};

std::string Name(const PanelCase& p) {
    return "layout " + std::to_string(p.layout) + " order " + std::to_string(p.bankOrder);
}

Model87Setup SetupOf(const PanelCase& p) {
    Model87Setup s;
    s.layout = p.layout;
    s.bankOrder = p.bankOrder;
    s.lightsX = p.lightsX;
    s.lightsY = p.lightsY;
    return s;
}

TEST(EngineEScenes, AFingerInEveryLayoutIsFoundWhereItIs) {
    for (const PanelCase& p : kPanels) {
        SCOPED_TRACE(Name(p));
        Model87Rig rig(SetupOf(p));
        ASSERT_TRUE(rig.ready());
        rig.FeedDiscs({});
        const double x = 0.4 * (p.lightsX - 1) * 6.35;
        const double y = 0.6 * (p.lightsY - 1) * 6.35;
        int count = 0;
        for (int f = 0; f < 3; ++f)
            count = rig.FeedDiscs({{x, y, 7.5}});
        EXPECT_EQ(count, 1);
        const auto contacts = rig.Contacts();
        ASSERT_EQ(contacts.size(), 1u);
        EXPECT_NEAR(contacts[0].x, rig.UnitsX(x), rig.PitchUnitsX());
        EXPECT_NEAR(contacts[0].y, rig.UnitsY(y), rig.PitchUnitsY());
        // Nothing blocked: no lines, no candidates, every track ends.
        EXPECT_EQ(rig.FeedDiscs({}), 0);
        EXPECT_EQ(rig.Area().xLineCount + rig.Area().yLineCount, 0);
        EXPECT_TRUE(rig.Contacts().empty());
    }
}

// Banked layout 1 is built for a panel of about 75 x 45 lights: every Y fan ends on receivers
// 0..44 and the last words of the second X bank on 44..74, whatever the light counts.
TEST(EngineEScenes, BankedLayout1FindsTenFingersOnThePanelItIsBuiltFor) {
    const std::pair<double, double> grid[] = {{0.2, 0.25}, {0.7, 0.7},  {0.5, 0.3},   {0.3, 0.75},
                                              {0.8, 0.3},  {0.15, 0.5}, {0.55, 0.55}, {0.85, 0.8},
                                              {0.4, 0.15}, {0.65, 0.15}};
    Model87Rig rig(SetupOf({1, 1, 75, 45}));
    ASSERT_TRUE(rig.ready());
    rig.FeedDiscs({});
    std::vector<sim::scan::DiscAt> discs;
    for (const auto& [fx, fy] : grid)
        discs.push_back({fx * 74 * 6.35, fy * 44 * 6.35, 7.5});
    for (int f = 0; f < 4; ++f)
        rig.FeedDiscs(discs);
    const auto contacts = rig.Contacts();
    ASSERT_EQ(contacts.size(), 10u);
    for (const auto& d : discs) {
        int near = 0;
        for (const auto& c : contacts)
            near += std::fabs(c.x - rig.UnitsX(d.xMm)) <= rig.PitchUnitsX() &&
                    std::fabs(c.y - rig.UnitsY(d.yMm)) <= rig.PitchUnitsY();
        EXPECT_EQ(near, 1) << d.xMm << "," << d.yMm;
    }
}

// On a larger panel the Y fans still end at receiver 44: below it, toward the receivers' side,
// no Y beam crosses the panel. A finger there shades X beams alone, whose shadow is a tall
// narrow column, and the three-bank rule skips such a blob outside the central band. The beams
// are missing from the layout itself, so the finger is rightly not reported.
TEST(EngineEScenes, BankedLayout1LeavesTheLowPartOfALargerPanelToXBeamsAlone) {
    Model87Rig rig(SetupOf({1, 1, 150, 84}));
    ASSERT_TRUE(rig.ready());
    rig.FeedDiscs({});
    const sim::scan::DiscAt finger{0.5 * 149 * 6.35, 0.9 * 83 * 6.35, 7.5};
    int yBeamsThrough = 0;
    sim::scan::ForEachBeam87(rig.Geometry(), [&](const sim::scan::Beam& beam) {
        yBeamsThrough += beam.word >= 150 && sim::scan::BeamBlocked(beam, {&finger, 1});
    });
    EXPECT_EQ(yBeamsThrough, 0);
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(rig.FeedDiscs({finger}), 0);
    const EngineEArea& e = rig.Area();
    EXPECT_GT(e.xLineCount, 20);
    EXPECT_EQ(e.yLineCount, 0);
    ASSERT_GE(e.blobCount, 1);
    const auto& blob = e.blobs[0];  // the largest
    const int dx = blob.maxX - blob.minX;
    const int dy = blob.maxY - blob.minY;
    EXPECT_GT(dy, 4 * dx);
    EXPECT_GT(blob.maxY, 0.8 * e.H);
    // The same finger on the panel the layout is built for is found.
    Model87Rig fitting(SetupOf({1, 1, 75, 45}));
    fitting.FeedDiscs({});
    const sim::scan::DiscAt there{0.5 * 74 * 6.35, 0.9 * 44 * 6.35, 7.5};
    for (int f = 0; f < 4; ++f)
        fitting.FeedDiscs({there});
    ASSERT_EQ(fitting.Contacts().size(), 1u);
    EXPECT_NEAR(fitting.Contacts()[0].y, fitting.UnitsY(there.yMm), fitting.PitchUnitsY());
}

TEST(EngineEScenes, FingersOnTheLastLightOfEachSideAreReachedInEveryLayout) {
    for (const PanelCase& p : kPanels) {
        Model87Rig rig(SetupOf(p));  // bottom edge 0, as bring-up leaves it
        rig.FeedDiscs({});
        const double right = (p.lightsX - 1) * 6.35;
        const double bottom = (p.lightsY - 1) * 6.35;
        for (const auto& [x, y] : {std::pair{0.0, bottom / 2}, std::pair{right, bottom / 2},
                                   std::pair{right / 2, 0.0}, std::pair{right / 2, bottom}}) {
            SCOPED_TRACE(Name(p) + " at " + std::to_string(x) + "," + std::to_string(y));
            for (int f = 0; f < 3; ++f)
                rig.FeedDiscs({{x, y, 7.5}});
            const auto contacts = rig.Contacts();
            ASSERT_EQ(contacts.size(), 1u);
            EXPECT_NEAR(contacts[0].x, rig.UnitsX(x), rig.PitchUnitsX());
            EXPECT_NEAR(contacts[0].y, rig.UnitsY(y), rig.PitchUnitsY());
            rig.FeedDiscs({});
        }
    }
}

}  // namespace
}  // namespace enginetest
