// The Setting tab driven through the panel's window: each option clicked and applied is read back
// through the library and, where the driver acts on it, seen in the reports it gives the system;
// Cancel, Apply and Default; gated sliders; values out of range.
#include <cstring>

#include "controlpanel/app/panel_ids.h"
#include "panel_program.h"
#include "platform/hid/hid_class.h"
#include "platform/sound/sound_log.h"
#include "touch_helper_program.h"
#include "yol/reports.h"

namespace controlpanel::testing {
namespace {

// Item numbers and hit codes of the Setting tab.

// A known starting point on the device: touch mode with the press-and-hold right click.
yol::DriverConfig Known(yol::DriverConfig c) {
    c.Mode = 2;
    c.EnableTouch = 1;
    c.EnableRightClick = 1;
    c.CalibrateType = 0;
    c.EnableDoubleClick = 1;
    c.HideCursor = 0;
    c.EnableBeep = 0;
    c.BeepType = 0;
    c.BeepMode = 2;
    c.BeepFrequency = 450;
    c.BeepDuration = 50;
    c.Smoothness = 6;
    c.RightClickTime = 1000;
    c.RightClickArea = 8;
    c.DoubleClickTime = 300;
    c.DoubleClickArea = 8;
    c.EnableAntishake = 1;
    return c;
}

// Windows XP: the device stays a mouse, so its click modes show in the mouse reports.
class SettingTab : public PanelProgram {
  protected:
    explicit SettingTab(platform::MachineOptions options = OnWindows(5, 1))
        : PanelProgram(options) {}

    // One touchscreen in the known state; the panel on its Setting tab.
    void Open(const std::function<void(yol::DriverConfig&)>& adjust = {},
              std::uint16_t productId = 0) {
        device_ = &Attach(sim::ControllerFamily::PointFrame, productId);
        path_ = Touchscreens().at(0);
        yol::DriverConfig c = Known(ReadBack(path_));
        if (adjust) {
            adjust(c);
        }
        Write(path_, c);
        Launch();
        ClickCode(app::kTabSetting);
    }

    bool ApplyEnabled() { return Snapshot().items[app::kApplyItem].enabled; }
    bool CancelEnabled() { return Snapshot().items[app::kCancelItem].enabled; }

    // A finger held still for `ms` and lifted; the mouse buttons of every report the system read.
    std::vector<std::uint8_t> Hold(std::uint32_t ms) {
        auto& hid = machine_.Component<platform::hid::HidClass>();
        hid.ClearSystemInput();
        const std::vector<sim::PointContact> held{{0, 16000, 16000, 40, true}};
        const std::vector<sim::PointContact> lifted{{0, 16000, 16000, 40, false}};
        for (std::uint32_t t = 0; t <= ms; t += 50) {
            device_->Controller().PushPointFrame(held);
            machine_.Clock().Sleep(50);
        }
        device_->Controller().PushPointFrame(lifted);
        machine_.Clock().Sleep(100);
        std::vector<std::uint8_t> buttons;
        for (const auto& r : hid.SystemInput()) {
            if (r.usage == 0x02 && r.Bytes().size() > 1) {  // the mouse collection
                buttons.push_back(r.Bytes()[1]);
            }
        }
        return buttons;
    }
    static int Count(const std::vector<std::uint8_t>& buttons, std::uint8_t which) {
        int n = 0;
        for (const std::uint8_t b : buttons) {
            n += b == which;
        }
        return n;
    }

    sim::SimUsbDevice* device_ = nullptr;
    std::string path_;
};

TEST_F(SettingTab, EachOptionAppliedIsReadBackThroughTheLibrary) {
    struct Case {
        const char* name;
        int subTab;
        std::vector<int> clicks;
        std::function<bool(const yol::DriverConfig&)> holds;
    };
    const Case cases[] = {
        {"click on touch",
         app::kSubTabMode,
         {33},
         [](const auto& c) { return c.Mode == 0 && c.BeepMode == 0; }},
        {"click on release",
         app::kSubTabMode,
         {34},
         [](const auto& c) { return c.Mode == 1 && c.BeepMode == 1; }},
        {"touch mode",
         app::kSubTabMode,
         {35},
         [](const auto& c) { return c.Mode == 2 && c.BeepMode == 2; }},
        {"hide the pointer",
         app::kSubTabOption,
         {39},
         [](const auto& c) { return c.HideCursor == 1; }},
        {"show the pointer",
         app::kSubTabOption,
         {39},
         [](const auto& c) { return c.HideCursor == 0; }},
        {"touch off", app::kSubTabOption, {40}, [](const auto& c) { return c.EnableTouch == 0; }},
        {"touch on", app::kSubTabOption, {40}, [](const auto& c) { return c.EnableTouch == 1; }},
        {"right click off",
         app::kSubTabOption,
         {43},
         [](const auto& c) { return c.EnableRightClick == 0; }},
        {"smoothing off",
         app::kSubTabOption,
         {46},
         [](const auto& c) { return c.EnableAntishake == 0; }},
        {"25 points", app::kSubTabOption, {49}, [](const auto& c) { return c.CalibrateType == 1; }},
        {"4 points", app::kSubTabOption, {48}, [](const auto& c) { return c.CalibrateType == 0; }},
        {"beep on the sound card on release",
         app::kSubTabSound,
         {50, 54, 52},
         [](const auto& c) { return c.EnableBeep == 1 && c.BeepType == 1 && c.BeepMode == 1; }},
        {"beep on the speaker on touch",
         app::kSubTabSound,
         {55, 51},
         [](const auto& c) { return c.BeepType == 0 && c.BeepMode == 0; }},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClickCode(c.subTab);
        for (const int code : c.clicks) {
            ClickCode(code);
        }
        EXPECT_TRUE(ApplyEnabled());
        EXPECT_TRUE(CancelEnabled());
        ClickCode(app::kApplyCode);
        EXPECT_FALSE(ApplyEnabled());
        EXPECT_FALSE(CancelEnabled());
        EXPECT_EQ(Snapshot().informationLine, "");
        EXPECT_TRUE(c.holds(ReadBack(path_)));
    }
}

TEST_F(SettingTab, ModesAndTheRightClickShowInTheDriversReports) {
    Open();
    // Touch mode with the right click: a long hold presses left, then gives one right click.
    std::vector<std::uint8_t> buttons = Hold(1500);
    EXPECT_EQ(Count(buttons, yol::MouseReport::kRight), 1);

    ClickCode(app::kSubTabOption);
    ClickCode(app::kRightClickCheckCode);  // right click off
    ClickCode(app::kApplyCode);
    buttons = Hold(1500);
    EXPECT_EQ(Count(buttons, yol::MouseReport::kRight), 0);
    EXPECT_GT(Count(buttons, yol::MouseReport::kLeft), 0);

    // Click on release: nothing while held, the click comes with the lift.
    ClickCode(app::kSubTabMode);
    ClickCode(app::kModeClickOnReleaseCode);
    ClickCode(app::kApplyCode);
    ASSERT_EQ(ReadBack(path_).Mode, 1);
    buttons = Hold(600);
    ASSERT_GE(buttons.size(), 2u);
    EXPECT_EQ(Count(buttons, yol::MouseReport::kRight), 0);
    EXPECT_EQ(buttons.front(), 0);  // the pointer follows while held
    EXPECT_EQ(buttons[buttons.size() - 2], yol::MouseReport::kLeft);
    EXPECT_EQ(buttons.back(), 0);

    // Touch off: the driver gives nothing.
    ClickCode(app::kSubTabOption);
    ClickCode(app::kEnableTouchCheckCode);
    ClickCode(app::kApplyCode);
    EXPECT_TRUE(Hold(600).empty());
}

TEST_F(SettingTab, CancelAndApplyFollowWhatIsPendingAndDefaultThenCancelRestores) {
    Open();
    ClickCode(app::kSubTabOption);
    EXPECT_FALSE(ApplyEnabled());
    ClickCode(app::kAntishakeCheckCode);  // smoothing off
    EXPECT_TRUE(ApplyEnabled());
    ClickCode(app::kAntishakeCheckCode);  // and on again: nothing differs
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_FALSE(CancelEnabled());

    const PanelSnapshot before = Snapshot();
    ClickCode(app::kDefaultCode);  // among others smoothness 12
    const PanelSnapshot defaults = Snapshot();
    EXPECT_EQ(defaults.items[app::kSmoothnessSliderItem].value, 12);
    EXPECT_TRUE(defaults.items[app::kApplyItem].enabled);
    ClickCode(app::kCancelCode);
    const PanelSnapshot restored = Snapshot();
    EXPECT_FALSE(restored.items[app::kApplyItem].enabled);
    EXPECT_FALSE(restored.items[app::kCancelItem].enabled);
    for (int item = 24; item <= 55; ++item) {
        EXPECT_EQ(restored.items[item].state, before.items[item].state) << item;
        EXPECT_EQ(restored.items[item].value, before.items[item].value) << item;
        EXPECT_EQ(restored.items[item].enabled, before.items[item].enabled) << item;
    }
    // Nothing was sent.
    EXPECT_EQ(+ReadBack(path_).Smoothness, 6u);
}

TEST_F(SettingTab, AGatedSliderIgnoresDragsAndAnOpenOneFollowsThem) {
    Open();
    ClickCode(app::kSubTabOption);
    const RECT track = Snapshot().items[app::kSmoothnessSliderItem].rect;
    const int y = (track.top + track.bottom) / 2;
    ASSERT_EQ(Snapshot().items[app::kSmoothnessSliderItem].value, 6);

    ClickCode(app::kAntishakeCheckCode);  // smoothing off: the slider and its label are disabled
    PanelSnapshot shown = Snapshot();
    EXPECT_FALSE(shown.items[app::kSmoothnessSliderItem].enabled);
    EXPECT_FALSE(shown.items[app::kSmoothnessLabelItem].enabled);
    DragFrom({track.left + 20, y}, {track.right + 30, y});
    EXPECT_EQ(Snapshot().items[app::kSmoothnessSliderItem].value, 6);

    ClickCode(app::kAntishakeCheckCode);  // on again: a drag past the end gives the maximum
    DragFrom({track.left + 20, y}, {track.right + 30, y});
    shown = Snapshot();
    EXPECT_EQ(shown.items[app::kSmoothnessSliderItem].value, 12);
    EXPECT_TRUE(shown.items[app::kApplyItem].enabled);
    ClickCode(app::kApplyCode);
    EXPECT_EQ(+ReadBack(path_).Smoothness, 12u);
}

TEST_F(SettingTab, OutOfRangeValuesAreShownAndSentClamped) {
    Open([](yol::DriverConfig& c) {
        c.Smoothness = 40;
        c.RightClickTime = 20000;
        c.DoubleClickArea = 90;
    });
    ClickCode(app::kSubTabOption);
    const PanelSnapshot shown = Snapshot();
    EXPECT_EQ(shown.items[app::kSmoothnessSliderItem].value, 12);
    EXPECT_EQ(shown.items[app::kRightClickTimeSliderItem].value, 8000);
    EXPECT_EQ(shown.items[app::kDoubleClickAreaSliderItem].value, 50);
    // The pending settings hold what is shown: one change and Apply sends the clamped values.
    ClickCode(app::kTwentyFivePointsCode);
    ClickCode(app::kApplyCode);
    const yol::DriverConfig back = ReadBack(path_);
    EXPECT_EQ(+back.Smoothness, 12u);
    EXPECT_EQ(+back.RightClickTime, 8000u);
    EXPECT_EQ(+back.DoubleClickArea, 50u);
    EXPECT_EQ(back.CalibrateType, 1);
}

TEST_F(SettingTab, TheBeepSlidersSayWhatTheySetAFrequencyInHzAndADurationInMs) {
    Open([](yol::DriverConfig& c) {
        c.BeepFrequency = 2000;
        c.BeepDuration = 50;
    });
    ClickCode(app::kSubTabSound);
    const PanelSnapshot shown = Snapshot();
    EXPECT_EQ(shown.items[app::kBeepFrequencyLabelItem].caption, "Frequency 2000(Hz)");
    EXPECT_EQ(shown.items[app::kBeepDurationLabelItem].caption, "Duration 50(ms)");
}

TEST_F(SettingTab, AppliedSettingsSurviveUnplugAndPlug) {
    Open();
    ClickCode(app::kSubTabMode);
    ClickCode(app::kModeClickOnReleaseCode);  // click on release
    ClickCode(app::kSubTabOption);
    ClickCode(app::kAntishakeCheckCode);  // smoothing off
    ClickCode(app::kApplyCode);
    device_->Unplug();
    ASSERT_TRUE(WaitUntil([this] { return Snapshot().entries.empty(); }));
    device_->PlugIn();
    ASSERT_TRUE(WaitUntil([this] { return Snapshot().entries.size() == 1; }));
    path_ = Touchscreens().at(0);
    const yol::DriverConfig back = ReadBack(path_);
    EXPECT_EQ(back.Mode, 1);
    EXPECT_EQ(back.EnableAntishake, 0);
    ClickCode(app::kTabSetting);  // read again from the device
    ClickCode(app::kSubTabOption);
    const PanelSnapshot shown = Snapshot();
    EXPECT_EQ(shown.items[app::kModeClickOnReleaseItem].state, 1);  // click on release
    EXPECT_EQ(shown.items[app::kAntishakeCheckItem].state, 0);      // smoothing
    EXPECT_FALSE(shown.items[app::kApplyItem].enabled);
}

TEST_F(SettingTab, ADeviceThatFailsShowsApplyFailedAndKeepsTheSettings) {
    Open({}, 0x8080);  // a controller that keeps its settings itself
    ClickCode(app::kSubTabOption);
    ClickCode(app::kAntishakeCheckCode);  // smoothing off
    device_->Controller().InjectFault(sim::Fault::Of(sim::FaultKind::StallCommand));
    ClickCode(app::kApplyCode);
    PanelSnapshot shown = Snapshot();
    EXPECT_EQ(shown.informationLine, "The settings could not be applied to the touchscreen.");
    EXPECT_TRUE(shown.items[app::kApplyItem].enabled);  // still pending
    EXPECT_EQ(shown.items[app::kAntishakeCheckItem].state, 0);
    // Once the device answers again the same settings go out.
    device_->Controller().ClearFaults();
    ClickCode(app::kApplyCode);
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_EQ(ReadBack(path_).EnableAntishake, 0);

    // A read that fails stands no record in for the device's: the line says so, nothing is
    // edited or applied until a good read.
    device_->Controller().InjectFault(sim::Fault::Of(sim::FaultKind::StallCommand));
    ClickCode(app::kTabSetting);
    ClickCode(app::kSubTabOption);
    shown = Snapshot();
    EXPECT_EQ(shown.informationLine, "Get driver config failed.");
    EXPECT_FALSE(shown.items[app::kApplyItem].enabled);
    ClickCode(app::kAntishakeCheckCode);
    EXPECT_FALSE(ApplyEnabled());
    device_->Controller().ClearFaults();
    ClickCode(app::kTabSetting);
    ClickCode(app::kSubTabOption);
    EXPECT_EQ(Snapshot().items[app::kAntishakeCheckItem].state, 0);  // the device's own
    ClickCode(app::kAntishakeCheckCode);
    EXPECT_TRUE(ApplyEnabled());
}

// The touch helper beeps as the panel's last Apply says, told by its broadcast.
class PanelAndHelper : public SettingTab {
  protected:
    PanelAndHelper() : SettingTab(OnWindows(10, 0)) {}
    void StartHelper() {
        helper_ = std::make_unique<TouchHelperProgram>(machine_);
        ASSERT_TRUE(TouchHelperProgram::Running());
    }
    std::size_t Beeps() { return machine_.Component<platform::SoundLog>().Entries().size(); }

    std::unique_ptr<TouchHelperProgram> helper_;
};

TEST_F(PanelAndHelper, BeepTurnedOnInThePanelSoundsAtTheNextTouch) {
    Open();
    StartHelper();
    Hold(300);
    EXPECT_EQ(Beeps(), 0u);

    ClickCode(app::kSubTabSound);
    ClickCode(app::kBeepCheckCode);  // beep on touch, on the PC speaker, touch and release
    ClickCode(app::kApplyCode);
    ASSERT_EQ(ReadBack(path_).EnableBeep, 1);
    Hold(300);
    EXPECT_EQ(Beeps(), 2u);

    ClickCode(app::kBeepCheckCode);  // and off again
    ClickCode(app::kApplyCode);
    Hold(300);
    EXPECT_EQ(Beeps(), 2u);
}

}  // namespace
}  // namespace controlpanel::testing
