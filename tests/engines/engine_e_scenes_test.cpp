// Engine E on synthesised 0x87 frames: the frame's stages on scenes of every frame layout.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model87_rig.h"
#include "packed_value.h"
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
