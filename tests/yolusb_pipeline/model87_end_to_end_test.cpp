// Scenes on a simulated 0x87 controller, through the driver's first frame taken as the baseline,
// engine E, the HID class and the system's own reader of the touch collection: what each scene
// becomes on each panel (frame layouts 2, 4 and 6, and layouts 2 and 0 in three banks).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/hid/hid_class.h"
#include "platform/pnp/pnp_manager.h"
#include "player/clocked_player.h"
#include "player/scan87_player.h"
#include "support/device_rig.h"
#include "touch_bursts.h"
#include "yolusb/driver_context.h"

namespace pipeline_test {
namespace {

using sim::player::FingerAction;
using sim::player::FingerStep;

// The burst of frame k; an empty one when that frame reported nothing.
ReadFrame FrameAt(const std::vector<ReadFrame>& frames, int k) {
    // Scans in order and returns the first burst stamped with frame k, so a test can ask about a
    // given frame number whether or not the touch collection sent anything for it.
    for (const ReadFrame& f : frames)
        if (f.frame == k)
            return f;
    // A frame with no burst comes back with its number still set to k and no contacts, so checks
    // such as down.empty() work on it directly.
    return ReadFrame{k, {}, 0};
}

// A panel: its frame layout and bank order (through Customized, or for layout 2 through the
// "87" controller's firmware preset), lights and size. Layout 2 draws into a 539 x 367 image:
// the 298 x 168 lights of the "87" panel would leave about two pixels to a fingertip's shadow,
// which the erosion does not keep, so its panel here is 150 x 84 lights.
struct Panel {
    const char* name;
    // Written into Customized from bit 2 up when the panel is not a firmware preset, and what
    // engine E's frameLayout must equal after attach.
    int layout;
    // Written at bit 5 of Customized; the two banked panels set 1, the others 0.
    int bankOrder;
    // Light counts per axis. The pitch in output units is 32767 / (lights - 1); for example, 150
    // lights give 32767 / 149, about 219.9 units.
    int lightsX;
    int lightsY;
    // Physical size in mm, used to scale finger positions to output units and truncated to whole
    // mm when written into the controller's ScreenProperty.
    double widthMm;
    double heightMm;
    bool firmwarePreset;  // no intervals: the firmware characters choose the layout
};

// The same 150 x 84 lights and 952 x 533 mm as the 0x86 suite's panel.
const Panel kLayout2{"layout 2 (firmware preset)", 2, 0, 150, 84, 952, 533, true};
const Panel kLayout4{"layout 4", 4, 0, 298, 168, 1895, 1066, false};
const Panel kLayout6{"layout 6", 6, 0, 38, 25, 235, 152, false};
// The banked builds are made for these light counts.
const Panel kBanked2{"layout 2 in banks", 2, 1, 63, 51, 394, 318, false};
const Panel kBanked0{"layout 0 in banks", 0, 1, 82, 46, 514, 286, false};
// All five panels keep about 6.4 mm between lights (952 / 149 ≈ 6.39, 1895 / 297 ≈ 6.38, 235 / 37
// ≈ 6.35), so the default 7.5 mm finger radius shades a similar number of lights on each.
const Panel kPanels[] = {kLayout2, kLayout4, kLayout6, kBanked2, kBanked0};

// Unlike the 0x86 fixture, SetUp attaches no device: each test calls Attach with a panel, and
// panel_ then drives every mm-to-units conversion and tolerance.
class Model87EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        // No edge stretch: positions as the engine gives them.
        rig_ = std::make_unique<yol::testing::DeviceRig>(
            yol::testing::OptionsFor(platform::WindowsVersion{6, 1, 7601}));
        machine_ = &rig_->Machine();
    }

    // Order matters: the old device is unplugged, a fresh unplugged 0x87 device gets its
    // ScreenProperty rewritten, and only then is it plugged in, so the driver finds the new
    // geometry when the device arrives.
    void Attach(const Panel& panel, int maxContacts = 10) {
        // Null on the first call of each test, when there is nothing to unplug.
        if (device_)
            device_->Unplug();
        // Set before plug-in so At, Near and the pitches already use this panel's geometry.
        panel_ = panel;
        device_ = &rig_->Unplugged({.family = sim::ControllerFamily::Model87});
        yol::ScreenProperty screen = device_->Controller().ScreenProperty();
        // Tests pass 10 or 2; the value is narrowed to a byte.
        screen.MaxPoints = static_cast<std::uint8_t>(maxContacts);
        screen.HorizontalLight = static_cast<std::int16_t>(panel.lightsX);
        screen.VerticalLight = static_cast<std::int16_t>(panel.lightsY);
        screen.Width = static_cast<std::uint32_t>(panel.widthMm);
        screen.Height = static_cast<std::uint32_t>(panel.heightMm);
        if (!panel.firmwarePreset) {
            // Edge distances given as intervals: 9.70 mm left and right, 10.40 top, 0 bottom.
            screen.HorizontalLeftInvalidInterval = yol::CentiFixed::FromParts(9, 70);
            screen.HorizontalRightInvalidInterval = yol::CentiFixed::FromParts(9, 70);
            screen.VerticalTopInvalidInterval = yol::CentiFixed::FromParts(10, 40);
            screen.VerticalBottomInvalidInterval = yol::CentiFixed{};
            // Packs layout and bank order: kLayout4 gives 4 << 2 = 16, kBanked2 gives 8 | 32 = 40,
            // and kBanked0 gives 0 | 32 = 32.
            screen.Customized = static_cast<std::uint8_t>(panel.layout << 2 | panel.bankOrder << 5);
        }
        // The modified block is written back to the simulated controller; the copy taken above is
        // not seen by it until then.
        device_->Controller().SetBlock(sim::BlockId::ScreenProperty, screen);
        device_->PlugIn();
    }

    // radiusMm sets the size of the shadow each finger casts; 20 mm is what the palm test uses.
    // Earlier system input is cleared so the bursts start at startMs, the player runs the script
    // to endMs in its own scope, and the clock then advances 20 ms before the bursts are
    // collected.
    std::vector<ReadFrame> Play(const std::vector<FingerStep>& steps, std::uint32_t endMs = 400,
                                double radiusMm = 7.5) {
        auto& hid = machine_->Component<platform::hid::HidClass>();
        hid.ClearSystemInput();
        const auto build = sim::player::BuildTouchScript(steps);
        EXPECT_TRUE(build.ok) << build.error;
        const std::uint64_t startMs = machine_->Clock().Now();
        {
            sim::player::ClockedPlayer player(*machine_, device_->Controller(),
                                              std::make_unique<sim::player::Scan87Player>(
                                                  build.script, endMs, sim::scan::Frame87Options{},
                                                  sim::player::kScanFramePeriodMs, radiusMm));
            player.Join();
        }
        machine_->Clock().Sleep(20);
        return TouchBursts(hid, startMs);
    }

    yolusb::DEVICE_CONTEXT& Context() {
        // Picks the last entry in the PnP manager's device list, which the tests take to be the
        // device Attach plugged in most recently.
        return rig_->DriverRecord(rig_->Pnp().Devices().size() - 1);
    }

    // For example, on kLayout2 476 mm, half the width, maps to 16383.5 units.
    double UnitsX(double mm) const { return mm / panel_.widthMm * 32767.0; }
    double UnitsY(double mm) const { return mm / panel_.heightMm * 32767.0; }
    // One light in output units; on kLayout6 it is 32767 / 37, about 885.6.
    double PitchX() const { return 32767.0 / (panel_.lightsX - 1); }
    double PitchY() const { return 32767.0 / (panel_.lightsY - 1); }

    // Checks each axis separately, so the tolerance is a box of pitches around the point, not a
    // circle.
    bool Near(const Touch& t, std::pair<double, double> mm, double pitches = 1.0) const {
        return std::fabs(t.x - UnitsX(mm.first)) <= pitches * PitchX() &&
               std::fabs(t.y - UnitsY(mm.second)) <= pitches * PitchY();
    }
    // A tolerance of one pitch, tighter than the 1.5 pitches the 0x86 suite allows.
    bool OnSomeFinger(const Touch& t, const std::vector<std::pair<double, double>>& at) const {
        for (const auto& f : at)
            if (Near(t, f))
                return true;
        return false;
    }
    // A point at fractions of the panel.
    std::pair<double, double> At(double fx, double fy) const {
        // For example, At(0.5, 0.5) on kLayout4 is (947.5, 533) mm.
        return {fx * panel_.widthMm, fy * panel_.heightMm};
    }

    std::unique_ptr<yol::testing::DeviceRig> rig_;
    platform::Machine* machine_ = nullptr;
    sim::SimUsbDevice* device_ = nullptr;
    // kLayout2 until the first Attach replaces it.
    Panel panel_ = kLayout2;
};

FingerStep Down(std::uint32_t finger, std::uint32_t t, std::pair<double, double> at) {
    return FingerStep{finger, t, at.first, at.second, FingerAction::Down};
}
FingerStep Move(std::uint32_t finger, std::uint32_t t, std::pair<double, double> at) {
    return FingerStep{finger, t, at.first, at.second, FingerAction::Move};
}
// A lift carries no position; its coordinates are zero.
FingerStep Up(std::uint32_t finger, std::uint32_t t) {
    return FingerStep{finger, t, 0, 0, FingerAction::Up};
}

TEST_F(Model87EndToEnd, NoTouchReportsNothingAndTheFirstFrameIsTheBaseline) {
    for (const Panel& panel : kPanels) {
        SCOPED_TRACE(panel.name);
        Attach(panel);
        ASSERT_EQ(Context().frame.family.ready, 1);
        EXPECT_TRUE(Play({}).empty());
        EXPECT_EQ(Context().frame.buffers.baselineCaptured, 1);
        // For kLayout2 the layout comes from the firmware preset, since Attach leaves Customized
        // untouched there.
        EXPECT_EQ(Context().frame.engineState.family.e->frameLayout, panel.layout);
    }
}

TEST_F(Model87EndToEnd, OneFingerMovingKeepsItsContactFromItsFirstFrame) {
    for (const Panel& panel : kPanels) {
        SCOPED_TRACE(panel.name);
        Attach(panel);
        const auto from = At(0.3, 0.35);
        const auto to = At(0.45, 0.5);
        const auto frames = Play({Down(0, 60, from), Move(0, 250, to), Up(0, 450)}, 500);
        const auto touching = Touching(frames);
        // Down at 60 ms and up at 450 ms with a 500 ms run leaves room for at least 35 reported
        // frames.
        ASSERT_GE(touching.size(), 35u);
        for (const auto& f : touching) {
            ASSERT_EQ(f.down.size(), 1u);
            EXPECT_EQ(f.down[0].id, touching[0].down[0].id);
        }
        EXPECT_TRUE(Near(touching.front().down[0], from))
            << touching.front().down[0].x << "," << touching.front().down[0].y;
        EXPECT_TRUE(Near(touching.back().down[0], to))
            << touching.back().down[0].x << "," << touching.back().down[0].y;
    }
}

TEST_F(Model87EndToEnd, FingersApartAreAllReportedFromTheirFourthFrameWithoutGhosts) {
    const std::vector<std::pair<double, double>> grid{
        {0.2, 0.25}, {0.7, 0.7},   {0.5, 0.3},  {0.3, 0.75}, {0.8, 0.3},
        {0.15, 0.5}, {0.55, 0.55}, {0.85, 0.8}, {0.4, 0.15}, {0.65, 0.15}};
    for (const Panel& panel : kPanels) {
        // One attach serves all three counts, so the 5- and 10-finger plays run on a driver that
        // has already reported earlier fingers.
        Attach(panel);
        for (int count : {2, 5, 10}) {
            SCOPED_TRACE(std::string(panel.name) + ", " + std::to_string(count) + " fingers");
            std::vector<std::pair<double, double>> fingers;
            for (int i = 0; i < count; ++i)
                fingers.push_back(At(grid[i].first, grid[i].second));
            const auto frames = Play(Still(fingers));
            const auto touching = Touching(frames);
            ASSERT_GE(touching.size(), 15u);
            // Down at 60 ms: frames 6, 7 and 8 see them tentatively, the fourth reports them.
            for (const auto& f : touching) {
                // Exactly count contacts in every reported frame: a missing finger or an extra
                // ghost both fail here.
                ASSERT_EQ(f.down.size(), static_cast<std::size_t>(count));
                for (const Touch& t : f.down)
                    EXPECT_TRUE(OnSomeFinger(t, fingers)) << t.x << "," << t.y;
            }
            EXPECT_TRUE(FrameAt(frames, 8).down.empty());
            EXPECT_EQ(touching.front().frame, 9);
        }
    }
}

TEST_F(Model87EndToEnd, TwoFingersCloserThanTheMergeDistanceAreOne) {
    for (const Panel& panel : {kLayout2, kLayout6}) {
        SCOPED_TRACE(panel.name);
        Attach(panel);
        const auto a = At(0.4, 0.4);
        // The second finger is 3 mm right of and 2 mm below the first, under half a light apart on
        // these panels.
        const auto frames = Touching(Play(Still({a, {a.first + 3, a.second + 2}})));
        ASSERT_GE(frames.size(), 15u);
        for (const auto& f : frames)
            ASSERT_EQ(f.down.size(), 1u);
    }
}

TEST_F(Model87EndToEnd, APalmIsOneContactWiderAndTallerThanAFinger) {
    for (const Panel& panel : {kLayout2, kLayout4, kBanked2}) {
        SCOPED_TRACE(panel.name);
        Attach(panel);
        const auto at = At(0.5, 0.5);
        const auto finger = Touching(Play(Still({at})));
        // The same spot with a 20 mm radius instead of 7.5; each palm frame is compared with the
        // finger's last reported frame.
        const auto palm = Touching(Play(Still({at}), 400, 20.0));
        ASSERT_GE(finger.size(), 15u);
        ASSERT_GE(palm.size(), 15u);
        for (const auto& f : palm) {
            ASSERT_EQ(f.down.size(), 1u);
            EXPECT_GT(f.down[0].width, finger.back().down[0].width);
            EXPECT_GT(f.down[0].height, finger.back().down[0].height);
        }
    }
}

TEST_F(Model87EndToEnd, AFingerOnAnEdgeLightStaysWithinAPitch) {
    for (const Panel& panel : kPanels) {
        Attach(panel);
        // Four edge midpoints and two opposite corners. The corner test below compares with ==,
        // which holds because At computes the same values again.
        for (const auto& at :
             {At(0, 0.5), At(1, 0.5), At(0.5, 0), At(0.5, 1), At(0, 0), At(1, 1)}) {
            SCOPED_TRACE(std::string(panel.name) + " at " + std::to_string(at.first) + "," +
                         std::to_string(at.second));
            const auto frames = Touching(Play(Still({at})));
            ASSERT_GE(frames.size(), 15u);
            for (const auto& f : frames) {
                ASSERT_EQ(f.down.size(), 1u);
                // On a corner light the shadow is cut across both axes and the first frames
                // come in from further inward, which the smoothing then follows out.
                const bool corner = (at == At(0, 0)) || (at == At(1, 1));
                EXPECT_TRUE(Near(f.down[0], at, corner ? 1.25 : 1.0))
                    << f.down[0].x << "," << f.down[0].y;
                EXPECT_LE(f.down[0].x, 32767);
                EXPECT_LE(f.down[0].y, 32767);
            }
        }
    }
}

TEST_F(Model87EndToEnd, AJumpStartsANewContact) {
    for (const Panel& panel : kPanels) {
        SCOPED_TRACE(panel.name);
        Attach(panel);
        // Beyond 25.4 lights (50.8 in layout 4) in one frame, where the panel has room.
        const double lights = std::min(panel.layout == 4 ? 60.0 : 30.0, panel.lightsX * 0.8);
        const auto from = At(0.1, 0.5);
        const std::pair<double, double> to{
            from.first + lights * panel.widthMm / (panel.lightsX - 1), from.second};
        const auto frames =
            Play({Down(0, 60, from), Move(0, 150, from), Move(0, 160, to), Up(0, 300)});
        std::size_t jumpAt = 0;
        // Stops at the first frame near the target. An index of 0 reads as not found, and the
        // assertion below also needs a frame before the jump.
        for (std::size_t i = 0; i < frames.size() && jumpAt == 0; ++i)
            if (frames[i].down.size() == 1 && Near(frames[i].down[0], to, 2.0))
                jumpAt = i;
        ASSERT_GT(jumpAt, 1u);
        const ReadFrame& before = frames[jumpAt - 1];
        // Engine E keeps the old contact in the frame before the jump, unlike engine D in the 0x86
        // suite, which lifts it first.
        ASSERT_EQ(before.down.size(), 1u);
        EXPECT_NE(frames[jumpAt].down[0].id, before.down[0].id);
    }
}

TEST_F(Model87EndToEnd, OneOfThreeConfirmedFingersLiftsAfterThreeFramesAtItsLastPlace) {
    for (const Panel& panel : kPanels) {
        SCOPED_TRACE(panel.name);
        Attach(panel);
        const auto a = At(0.2, 0.3);
        const auto b = At(0.5, 0.7);
        const auto c = At(0.8, 0.4);
        // c lifts at 200 ms; a and b stay until 320 ms, so they remain down through frame 23.
        const auto frames = Play(
            {Down(0, 60, a), Down(1, 60, b), Down(2, 60, c), Up(2, 200), Up(0, 320), Up(1, 320)});
        // Frames 6..19 see c; frames 20, 21 and 22 still report it where it was; 23 does not.
        for (int i : {20, 21, 22}) {
            const ReadFrame f = FrameAt(frames, i);
            ASSERT_EQ(f.down.size(), 3u) << i;
            int onC = 0;
            for (const Touch& t : f.down)
                onC += Near(t, c);
            EXPECT_EQ(onC, 1) << i;
        }
        const ReadFrame after = FrameAt(frames, 23);
        EXPECT_EQ(after.down.size(), 2u);
        for (const Touch& t : after.down)
            EXPECT_FALSE(Near(t, c));
    }
}

TEST_F(Model87EndToEnd, TwoContactScreensHoldAStillFingerUntilItMovesMoreThanHalfALight) {
    for (const Panel& panel : {kLayout2, kLayout6}) {
        SCOPED_TRACE(panel.name);
        // MaxPoints is 2 for these tests.
        Attach(panel, 2);
        const auto at = At(0.4, 0.5);
        // On kLayout2 this is 952 / 149 ≈ 6.39 mm, so the nudge is about 2.56 mm and the move
        // about 19.2 mm.
        const double pitch = panel.widthMm / (panel.lightsX - 1);
        const std::pair<double, double> nudged{at.first + 0.4 * pitch, at.second};
        const std::pair<double, double> moved{at.first + 3 * pitch, at.second};
        const auto frames = Touching(Play({Down(0, 60, at), Move(0, 150, at), Move(0, 160, nudged),
                                           Move(0, 250, nudged), Move(0, 260, moved), Up(0, 350)}));
        ASSERT_GE(frames.size(), 25u);
        const Touch held = frames[0].down[0];
        // The first 19 touching frames, which cover the rest and the nudge, must repeat the first
        // position exactly, not just stay near it.
        for (std::size_t i = 0; i < 19; ++i) {
            ASSERT_EQ(frames[i].down.size(), 1u);
            EXPECT_EQ(frames[i].down[0].x, held.x) << i;
            EXPECT_EQ(frames[i].down[0].y, held.y) << i;
        }
        // After the 3-pitch move the contact must have gone more than 2 pitches past the held
        // position.
        EXPECT_GT(frames.back().down[0].x, held.x + 2 * PitchX());
    }
}

TEST_F(Model87EndToEnd, ATouchInTheFirstFrameIsFoundOnlyOnceItsBeamsWereSeenLit) {
    for (const Panel& panel : {kLayout2, kLayout4}) {
        SCOPED_TRACE(panel.name);
        Attach(panel);
        const auto a = At(0.3, 0.4);
        const auto b = At(0.7, 0.6);
        // Finger a lies on the panel from the very first frame, lifts at 100 ms and comes back at
        // 200; finger b comes at 150.
        const auto frames = Play(
            {Down(0, 0, a), Up(0, 100), Down(1, 150, b), Down(0, 200, a), Up(0, 350), Up(1, 350)});
        // Finger a is down from 0 ms, yet none of the first ten frames reports it.
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(FrameAt(frames, i).down.empty()) << i;
        // Once both are down again, both are reported.
        const ReadFrame late = FrameAt(frames, 29);
        ASSERT_EQ(late.down.size(), 2u);
        EXPECT_TRUE(OnSomeFinger(late.down[0], {a, b}));
        EXPECT_TRUE(OnSomeFinger(late.down[1], {a, b}));
    }
}

}  // namespace
}  // namespace pipeline_test
