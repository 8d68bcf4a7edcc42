// Scenes on a simulated 0x86 controller, through the baseline exchange, the installed driver's
// engines C and D, the HID class and the system's own reader of the touch collection: what each
// scene becomes in each frame layout.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/hid/hid_class.h"
#include "platform/pnp/pnp_manager.h"
#include "player/clocked_player.h"
#include "player/scan86_player.h"
#include "support/device_rig.h"
#include "touch_bursts.h"
#include "yolusb/driver_context.h"

namespace pipeline_test {
namespace {

using sim::player::FingerAction;
using sim::player::FingerStep;

// Screen mm (the panel is 952 x 533) to output units.
constexpr double kWidthMm = 952;
constexpr double kHeightMm = 533;
double UnitsX(double mm) {
    return mm / kWidthMm * 32767.0;
}
double UnitsY(double mm) {
    return mm / kHeightMm * 32767.0;
}
// One light pitch in output units (150 x 84 lights).
constexpr double kPitchX = 32767.0 / 149;
constexpr double kPitchY = 32767.0 / 83;

class Model86EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        // No edge stretch: positions as the engine gives them.
        rig_ = std::make_unique<yol::testing::DeviceRig>(
            yol::testing::OptionsFor(platform::WindowsVersion{6, 1, 7601}));
        machine_ = &rig_->Machine();
        device_ = &rig_->Attach(sim::ControllerFamily::Model86);
    }

    // Plays the steps (after the baseline exchange of the first frames) and groups what the
    // touch collection delivered into frames.
    std::vector<ReadFrame> Play(const std::vector<FingerStep>& steps, std::vector<int> layouts,
                                std::uint32_t endMs = 400) {
        auto& hid = machine_->Component<platform::hid::HidClass>();
        hid.ClearSystemInput();
        const auto build = sim::player::BuildTouchScript(steps);
        EXPECT_TRUE(build.ok) << build.error;
        const std::uint64_t startMs = machine_->Clock().Now();
        {
            sim::player::ClockedPlayer player(*machine_, device_->Controller(),
                                              std::make_unique<sim::player::Scan86Player>(
                                                  build.script, endMs, std::move(layouts)));
            player.Join();
        }
        machine_->Clock().Sleep(20);
        return TouchBursts(hid, startMs);
    }

    yolusb::DEVICE_CONTEXT& Context() { return rig_->DriverRecord(); }

    std::unique_ptr<yol::testing::DeviceRig> rig_;
    platform::Machine* machine_ = nullptr;
    sim::SimUsbDevice* device_ = nullptr;
};

FingerStep Down(std::uint32_t finger, std::uint32_t t, double x, double y) {
    return FingerStep{finger, t, x, y, FingerAction::Down};
}
FingerStep Move(std::uint32_t finger, std::uint32_t t, double x, double y) {
    return FingerStep{finger, t, x, y, FingerAction::Move};
}
FingerStep Up(std::uint32_t finger, std::uint32_t t) {
    return FingerStep{finger, t, 0, 0, FingerAction::Up};
}

// Fingers evenly spaced on the segment from a to b.
std::vector<std::pair<double, double>> OnALine(int count, std::pair<double, double> a,
                                               std::pair<double, double> b) {
    std::vector<std::pair<double, double>> at;
    for (int i = 0; i < count; ++i) {
        const double f = count == 1 ? 0 : static_cast<double>(i) / (count - 1);
        at.emplace_back(a.first + f * (b.first - a.first), a.second + f * (b.second - a.second));
    }
    return at;
}

bool Near(const Touch& t, std::pair<double, double> mm, double pitches = 1.0) {
    return std::fabs(t.x - UnitsX(mm.first)) <= pitches * kPitchX &&
           std::fabs(t.y - UnitsY(mm.second)) <= pitches * kPitchY;
}

bool OnSomeFinger(const Touch& t, const std::vector<std::pair<double, double>>& fingers) {
    for (const auto& f : fingers)
        if (Near(t, f, 1.5))
            return true;
    return false;
}

std::string LayoutName(int layout) {
    return "layout " + std::to_string(layout) + (layout == 2 ? " (engine D)" : " (engine C)");
}

TEST_F(Model86EndToEnd, TheBaselineExchangeComesFirstAndNoTouchReportsNothing) {
    ASSERT_EQ(Context().frame.family.ready, 1);
    for (int layout : {0, 1, 2}) {
        SCOPED_TRACE(LayoutName(layout));
        EXPECT_TRUE(Play({}, {layout}).empty());
    }
    EXPECT_EQ(Context().frame.buffers.baselineCaptured, 1);
    EXPECT_EQ(device_->Controller().ScanDataType(), 1);
}

TEST_F(Model86EndToEnd, OneFingerMovingKeepsItsContact) {
    const std::vector<FingerStep> steps{Down(0, 60, 250, 180), Move(0, 250, 350, 250), Up(0, 450)};
    for (int layout : {0, 1, 2}) {
        SCOPED_TRACE(LayoutName(layout));
        const auto frames = Touching(Play(steps, {layout}, 500));
        ASSERT_GE(frames.size(), 30u);
        for (const auto& f : frames) {
            ASSERT_EQ(f.down.size(), 1u);
            EXPECT_EQ(f.down[0].id, frames[0].down[0].id);
        }
        EXPECT_TRUE(Near(frames.front().down[0], {250, 180}));
        EXPECT_TRUE(Near(frames.back().down[0], {350, 250}))
            << frames.back().down[0].x << "," << frames.back().down[0].y;
    }
}

struct StillScene {
    const char* name;
    std::vector<std::pair<double, double>> fingers;
};

TEST_F(Model86EndToEnd, TwoFingersAreReportedOnTheFingersWithoutGhosts) {
    const StillScene scenes[] = {
        {"two apart, diagonal", {{250, 180}, {650, 380}}},
        {"two in a row sharing a Y shadow", {{250, 270}, {600, 270}}},
    };
    for (const auto& scene : scenes) {
        for (int layout : {0, 1, 2}) {
            SCOPED_TRACE(std::string(scene.name) + ", " + LayoutName(layout));
            const auto frames = Touching(Play(Still(scene.fingers), {layout}));
            ASSERT_GE(frames.size(), 15u);
            for (const auto& f : frames) {
                ASSERT_EQ(f.down.size(), 2u);
                for (const Touch& t : f.down)
                    EXPECT_TRUE(OnSomeFinger(t, scene.fingers)) << t.x << "," << t.y;
            }
        }
    }
}

TEST_F(Model86EndToEnd, FingersOnADiagonal) {
    for (int count : {5, 10}) {
        const auto fingers = OnALine(count, {150, 100}, {800, 450});
        for (int layout : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(count) + " fingers, " + LayoutName(layout));
            const auto frames = Play(Still(fingers), {layout});
            const auto touching = Touching(frames);
            ASSERT_GE(touching.size(), 15u);
            for (const auto& f : touching) {
                ASSERT_EQ(f.down.size(), 2u);
                for (const Touch& t : f.down)
                    EXPECT_TRUE(OnSomeFinger(t, fingers)) << t.x << "," << t.y;
            }
            if (layout != 2) {
                // Engine C: the end fingers, after the frame that entered the spread regime.
                const auto& last = touching.back().down;
                const bool inOrder = last[0].x < last[1].x;
                EXPECT_TRUE(Near(last[inOrder ? 0 : 1], fingers.front(), 1.5));
                EXPECT_TRUE(Near(last[inOrder ? 1 : 0], fingers.back(), 1.5));
            }
        }
    }
}

TEST_F(Model86EndToEnd, APalmOfFourDiscs) {
    // Four discs 4 lights apart on a diagonal: within 15 lights.
    const auto discs = OnALine(4, {300, 180}, {300 + 3 * 4 * 6.45, 180 + 3 * 4 * 6.45});
    for (int layout : {0, 1, 2}) {
        SCOPED_TRACE(LayoutName(layout));
        const auto frames = Touching(Play(Still(discs), {layout}));
        ASSERT_GE(frames.size(), 15u);
        for (const auto& f : frames) {
            ASSERT_EQ(f.down.size(), layout == 2 ? 2u : 1u);
            if (layout == 2) {
                for (const Touch& t : f.down)
                    EXPECT_TRUE(OnSomeFinger(t, discs)) << t.x << "," << t.y;
            }
        }
    }
}

TEST_F(Model86EndToEnd, FingersOnTheFirstAndLastLightStayInRange) {
    for (const std::pair<double, double>& at :
         {std::pair{0.0, 0.0}, std::pair{kWidthMm, kHeightMm}}) {
        for (int layout : {0, 1, 2}) {
            SCOPED_TRACE(LayoutName(layout) + " at " + std::to_string(at.first));
            const auto frames = Touching(Play(Still({at}), {layout}));
            ASSERT_GE(frames.size(), 15u);
            for (const auto& f : frames) {
                ASSERT_EQ(f.down.size(), 1u);
                // Engine D's erosions shrink a shadow cut off by the edge of its grid from the
                // inside only: its centre sits a little inward.
                EXPECT_TRUE(Near(f.down[0], at, layout == 2 ? 1.5 : 1.0))
                    << f.down[0].x << "," << f.down[0].y;
                EXPECT_LE(f.down[0].x, 32767);
                EXPECT_LE(f.down[0].y, 32767);
            }
        }
    }
}

TEST_F(Model86EndToEnd, AJumpStartsANewContact) {
    // 200 mm in one frame: 31 lights, beyond both engines' jump limits.
    const std::vector<FingerStep> steps{Down(0, 60, 250, 180), Move(0, 150, 250, 180),
                                        Move(0, 160, 450, 180), Up(0, 300)};
    for (int layout : {0, 1, 2}) {
        SCOPED_TRACE(LayoutName(layout));
        const auto frames = Play(steps, {layout});
        std::size_t jumpAt = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].down.size() == 1 && Near(frames[i].down[0], {450, 180}, 2.0)) {
                jumpAt = i;
                break;
            }
        }
        ASSERT_GT(jumpAt, 1u);
        const ReadFrame& before = frames[jumpAt - 1];
        if (layout != 2) {
            // Engine C: a new contact id in the very frame of the jump.
            ASSERT_EQ(before.down.size(), 1u);
            EXPECT_NE(frames[jumpAt].down[0].id, before.down[0].id);
        } else {
            // Engine D: the track ends (a lift), the next frame starts a new one.
            EXPECT_TRUE(before.down.empty());
            ASSERT_GE(jumpAt, 2u);
            EXPECT_EQ(frames[jumpAt - 2].down.size(), 1u);
        }
    }
}

}  // namespace
}  // namespace pipeline_test
