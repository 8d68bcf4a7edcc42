// Engine A end to end on synthesised frames, for both frame layouts: scenes of touch discs go
// through the bring-up and the per-frame adaptor exactly as the driver runs them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model84_rig.h"
#include "yol/driver_config.h"

namespace enginetest {
namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;
using yolusb::engines::FrameOutcome;

constexpr std::uint32_t kFrameMs = 10;
constexpr double kFinger = 7.5;  // mm radius

struct Controller {
    std::string name;
    yol::ScreenProperty screen;
    yolusb::engines::ControllerModel84 model;
};

std::vector<Controller> Controllers() {
    return {
        {"ModelE_96x54", ScreenWithLights(96, 54), kModelE},
        {"Fallback_75x42", ScreenWithLights(12, 9), {'S', {'1', '0'}}},
        {"ModelL_160x92", ScreenWithLights(160, 92), kModelL},
    };
}

class EngineAScenes : public ::testing::TestWithParam<Controller> {
  protected:
    Model84Rig rig{GetParam().screen, GetParam().model,
                   yolusb::engines::SmoothingWindow(yol::DefaultDriverConfig())};

    double WidthMm() const { return (rig.Geometry().lightsX - 1) * rig.Geometry().pitchX; }
    double HeightMm() const { return (rig.Geometry().lightsY - 1) * rig.Geometry().pitchY; }

    void Run(const Scene& scene, std::uint32_t timeMs) {
        ASSERT_EQ(rig.FeedScene(scene, timeMs), FrameOutcome::Processed);
    }

    // The contact reported within one light pitch of each disc down at `timeMs`, each contact
    // used once; fails on a missing finger or on a contact that matches no finger.
    std::vector<Contact> MatchFingers(const Scene& scene, std::uint32_t timeMs) {
        std::vector<Contact> contacts = rig.Contacts();
        std::vector<Contact> matched;
        for (const sim::scan::DiscAt& disc : scene.At(timeMs)) {
            const double ex = rig.ExpectedX(disc.xMm);
            const double ey = rig.ExpectedY(disc.yMm);
            auto it = std::find_if(contacts.begin(), contacts.end(), [&](const Contact& c) {
                return std::fabs(c.x - ex) <= rig.PitchUnitsX() &&
                       std::fabs(c.y - ey) <= rig.PitchUnitsY();
            });
            if (it == contacts.end()) {
                ADD_FAILURE() << "no contact near (" << ex << ", " << ey << ") at " << timeMs
                              << " ms";
                continue;
            }
            matched.push_back(*it);
            contacts.erase(it);
        }
        for (const Contact& ghost : contacts) {
            ADD_FAILURE() << "ghost contact in slot " << ghost.slot << " at (" << ghost.x << ", "
                          << ghost.y << ")";
        }
        return matched;
    }
};

TEST_P(EngineAScenes, NoTouchReportsNothing) {
    for (std::uint32_t t = 0; t < 5 * kFrameMs; t += kFrameMs) {
        Run(Scene{}, t);
        EXPECT_TRUE(rig.Contacts().empty());
    }
}

TEST_P(EngineAScenes, OneFingerIsFoundAndKeepsItsSlotWhileItMoves) {
    // 60 mm/s diagonally for half a second, then still.
    const Scene scene{
        {TouchDisc{WidthMm() * 0.3, HeightMm() * 0.35, kFinger, 60.0, 30.0, 0, 1000}}};
    int slot = -1;
    for (std::uint32_t t = 0; t < 600; t += kFrameMs) {
        Run(scene, t);
        const std::vector<Contact> found = MatchFingers(scene, t);
        ASSERT_EQ(found.size(), 1u) << "at " << t << " ms";
        if (slot < 0) {
            slot = found[0].slot;
        }
        EXPECT_EQ(found[0].slot, slot) << "at " << t << " ms";
    }
    Run(scene, 1000);
    EXPECT_TRUE(rig.Contacts().empty()) << "a lifted finger ends its contact";
}

struct Placement {
    std::string name;
    std::vector<std::pair<double, double>> fractions;  // of the width and height
};

TEST_P(EngineAScenes, FingersApartAreAllReportedWithoutGhosts) {
    const std::vector<Placement> placements = {
        {"two", {{0.3, 0.3}, {0.7, 0.6}}},
        {"two on one row", {{0.25, 0.5}, {0.75, 0.5}}},
        {"five", {{0.2, 0.2}, {0.8, 0.25}, {0.5, 0.5}, {0.25, 0.8}, {0.75, 0.75}}},
    };
    for (const Placement& p : placements) {
        SCOPED_TRACE(p.name);
        Scene scene;
        for (auto [fx, fy] : p.fractions) {
            scene.touches.push_back(TouchDisc{WidthMm() * fx, HeightMm() * fy, kFinger});
        }
        for (std::uint32_t t = 0; t < 3 * kFrameMs; t += kFrameMs) {
            Run(scene, t);
            EXPECT_EQ(MatchFingers(scene, t).size(), p.fractions.size());
        }
        Run(Scene{}, 100);
        EXPECT_TRUE(rig.Contacts().empty());
    }
}

struct Jump {
    std::string name;
    double fromX, fromY;  // fractions of the width and height
    double jumpLights;    // along x
    bool newContact;
};

TEST_P(EngineAScenes, JumpBeyondTheThresholdStartsANewContact) {
    const double pitch = rig.Geometry().pitchX;
    const double edgeY = 4 * rig.Geometry().pitchY;  // within the tracking edge band
    const std::vector<Jump> jumps = {
        {"near the top side", 0.3, edgeY / HeightMm(), 10, true},
        {"in the interior", 0.3, 0.5, 10, false},
    };
    for (const Jump& j : jumps) {
        SCOPED_TRACE(j.name);
        const double x = WidthMm() * j.fromX;
        const double y = HeightMm() * j.fromY;
        // A second finger far away keeps the count at two, so that the edge threshold applies.
        const Scene scene{{TouchDisc{x, y, kFinger, 0, 0, 0, 50},
                           TouchDisc{x + j.jumpLights * pitch, y, kFinger, 0, 0, 50, 100},
                           TouchDisc{WidthMm() * 0.8, HeightMm() * 0.7, kFinger, 0, 0, 0, 100}}};
        Run(scene, 40);
        const std::vector<Contact> before = MatchFingers(scene, 40);
        ASSERT_EQ(before.size(), 2u);
        Run(scene, 50);
        // Interior moves are smoothed, so only the slots are compared here.
        const std::vector<Contact> after = rig.Contacts();
        ASSERT_EQ(after.size(), 2u);
        const bool stillFirst = after[0].slot == before[1].slot;
        const Contact& still = stillFirst ? after[0] : after[1];
        const Contact& moved = stillFirst ? after[1] : after[0];
        EXPECT_EQ(still.slot, before[1].slot) << "the still finger keeps its contact";
        EXPECT_EQ(moved.slot != before[0].slot, j.newContact);
        Run(Scene{}, 100);
    }
}

TEST_P(EngineAScenes, ElevenBlobsKeepTheTenLargest) {
    Scene scene;
    for (int i = 0; i < 11; ++i) {
        // Radii grow with i: the first disc is the smallest.
        scene.touches.push_back(TouchDisc{WidthMm() * (0.12 + 0.075 * i),
                                          HeightMm() * (i % 2 ? 0.3 : 0.7), 6.0 + 0.4 * i});
    }
    Run(scene, 0);
    Scene largest = scene;
    largest.touches.erase(largest.touches.begin());
    EXPECT_EQ(MatchFingers(largest, 0).size(), 10u);
}

// Model 'L': two fingers near one side, one closer to it than the other. Their straight shadows
// cross in two ghost rectangles as well, which the oblique beams must carve empty wherever
// along the side the pair lies.
TEST(EngineALayoutL, TwoFingersNearEachSideLeaveNoGhost) {
    Model84Rig rig(ScreenWithLights(160, 92), kModelL, 1);
    const double pitch = rig.Geometry().pitchX;
    const double width = (rig.Geometry().lightsX - 1) * pitch;
    const double height = (rig.Geometry().lightsY - 1) * pitch;
    struct Side {
        std::string name;
        bool alongX;
        bool far;  // the side of the last light
    };
    const std::vector<Side> sides = {{"first row", true, false},
                                     {"last row", true, true},
                                     {"first column", false, false},
                                     {"last column", false, true}};
    // Along the side as fractions of it; across as lights in from it.
    const std::vector<std::pair<double, double>> along = {{0.05, 0.12}, {0.1, 0.3}, {0.3, 0.2},
                                                          {0.35, 0.6},  {0.7, 0.6}, {0.8, 0.92}};
    for (const Side& side : sides) {
        for (auto [a, b] : along) {
            SCOPED_TRACE(side.name + " at " + std::to_string(a) + " and " + std::to_string(b));
            auto disc = [&](double f, double lightsIn) {
                const double length = side.alongX ? height : width;
                const double across = side.far ? length - lightsIn * pitch : lightsIn * pitch;
                return side.alongX ? TouchDisc{width * f, across, kFinger}
                                   : TouchDisc{across, height * f, kFinger};
            };
            const Scene scene{{disc(a, 3.5), disc(b, 9)}};
            for (std::uint32_t t = 0; t < 2 * kFrameMs; t += kFrameMs) {
                ASSERT_EQ(rig.FeedScene(scene, t), FrameOutcome::Processed);
            }
            const std::vector<Contact> contacts = rig.Contacts();
            EXPECT_EQ(contacts.size(), 2u);
            for (const sim::scan::DiscAt& d : scene.At(0)) {
                EXPECT_TRUE(std::any_of(
                    contacts.begin(), contacts.end(),
                    [&](const Contact& c) {
                        return std::fabs(c.x - rig.ExpectedX(d.xMm)) <= rig.PitchUnitsX() &&
                               std::fabs(c.y - rig.ExpectedY(d.yMm)) <= rig.PitchUnitsY();
                    }))
                    << "no contact at the finger " << d.xMm << ", " << d.yMm;
            }
            ASSERT_EQ(rig.FeedScene(Scene{}, 100), FrameOutcome::Processed);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, EngineAScenes, ::testing::ValuesIn(Controllers()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace enginetest
