// The classic panel's Settings dialog end to end: each choice a person makes reaches the driver on
// Apply or OK, the controls enable by the rules, Default Settings, Enter on a check box, a failed
// apply, values read out of range, settings that cannot be read, and what Windows keeps by
// version (press and hold on 7, 8 and 8.1; the system cursor before 7 and on 10).
#include <atomic>
#include <cstring>
#include <string>

#include "classic_machine.h"
#include "cplclassic/settings_dlg.h"
#include "platform/desktop/icons.h"
#include "platform/desktop/win32_icons.h"
#include "platform/hid/hid_class.h"
#include "platform/sound/sound_log.h"
#include "platform/window/win32_window.h"
#include "touch_helper_program.h"

namespace cplclassic::testing {
namespace {

constexpr char kWisp[] = "Software\\Microsoft\\Wisp\\Touch";
constexpr char kNullCursor[] = "scheme:C:\\Windows\\Cursors\\null.cur";

yol::DriverConfig KnownSettings() {
    yol::DriverConfig config{};
    config.Mode = 2;
    config.EnableTouch = 1;
    config.EnableRightClick = 1;
    config.EnableDoubleClick = 1;
    config.EnableAntishake = 1;
    config.BeepMode = 2;
    config.BeepFrequency = 450;
    config.BeepDuration = 50;
    config.Smoothness = 5;
    config.RightClickTime = 2000;
    config.RightClickArea = 8;
    config.DoubleClickTime = 300;
    config.DoubleClickArea = 10;
    return config;
}

class ClassicSettings : public ClassicPanel {
  protected:
    explicit ClassicSettings(platform::MachineOptions options = controlpanel::testing::OnWindows(10,
                                                                                                 0))
        : ClassicPanel(options) {}

    // Starts the panel on its first touchscreen and opens Settings.
    HWND OpenSettings() {
        program_ = Start();
        main_ = WaitForMain();
        if (main_ == nullptr) {
            return nullptr;
        }
        ClickItem(main_, kSettingsButton);
        return WaitForDialogWith(kDefaultSettings);
    }
    // A click on a check box or radio button, and the dialog has handled it: the box flips and
    // the pointer is let go (a press while the box holds the capture would be the box's).
    void Choose(HWND dialog, int id) {
        const bool before = Checked(dialog, id);
        ClickItem(dialog, id);
        EXPECT_TRUE(WaitFor([&] { return Checked(dialog, id) != before && Settled(); }))
            << "control " << id;
    }
    static bool Settled() { return GetCapture() == nullptr; }
    void ApplyAndWait(HWND dialog) {
        ASSERT_TRUE(Enabled(dialog, kSettingsApply));
        ClickItem(dialog, kSettingsApply);
        ASSERT_TRUE(WaitFor([&] { return !Enabled(dialog, kSettingsApply) && Settled(); }));
    }
    void EndPanel() {
        if (main_ != nullptr) {
            PostMessageA(GetDlgItem(main_, kExitButton), BM_CLICK, 0, 0);
        }
        if (program_ != nullptr) {
            EXPECT_EQ(program_->Wait(10000), platform::WaitResult::Signaled);
        }
    }
    std::string SystemCursor() {
        return machine_.Component<platform::window::SystemCursors>().Current(OCR_NORMAL).origin;
    }

    std::shared_ptr<platform::Process> program_;
    HWND main_ = nullptr;
};

TEST_F(ClassicSettings, EachChoiceReachesTheDriverAndTheControlsEnableByTheRules) {
    Attach();
    const std::string path = Touchscreens().at(0);
    Write(path, KnownSettings());
    const HWND dialog = OpenSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(TextOf(dialog, 1224), "5");
    EXPECT_FALSE(Enabled(dialog, kSettingsApply));
    EXPECT_TRUE(Checked(dialog, kModeTouch));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, kDoubleClickCheck)));
    // Windows 10 is not one of the classic touch systems: Hide Cursor is offered and the
    // right-click sliders edit the driver's own values.
    EXPECT_TRUE(Enabled(dialog, kHideCursorCheck));
    EXPECT_EQ(TextOf(dialog, 1128), "2000");
    EXPECT_EQ(TextOf(dialog, 1130), "Area");
    EXPECT_EQ(TextOf(dialog, kModeTouch), "Touch (mouse)");
    EXPECT_FALSE(Enabled(dialog, kBeepOnTouch));
    EXPECT_FALSE(Enabled(dialog, kBeepFrequencySlider));
    // The beep type's label greys with its radios.
    EXPECT_FALSE(Enabled(dialog, kBeepTypeLabel) || Enabled(dialog, kBeepSpeaker));
    ExpectStaticTextsFit(dialog, SettingsDialogTemplate());
    ExpectPicture(dialog, "classic_settings");

    Choose(dialog, kBeepCheck);
    EXPECT_TRUE(Enabled(dialog, kBeepOnTouch) && Enabled(dialog, kBeepOnRelease) &&
                Enabled(dialog, kBeepBoth) && Enabled(dialog, kBeepFrequencySlider) &&
                Enabled(dialog, kBeepTypeLabel));
    // Click on Release also selects Beep on Release; only it and the beep types stay on.
    Choose(dialog, kModeClickOnRelease);
    EXPECT_TRUE(Checked(dialog, kBeepOnRelease));
    EXPECT_FALSE(Enabled(dialog, kBeepOnTouch));
    EXPECT_TRUE(Enabled(dialog, kBeepOnRelease));
    EXPECT_FALSE(Enabled(dialog, kBeepBoth));
    EXPECT_TRUE(Enabled(dialog, kBeepSpeaker) && Enabled(dialog, kBeepSoundCard));
    EXPECT_FALSE(Enabled(dialog, kRightClickCheck));
    EXPECT_FALSE(Enabled(dialog, kRightClickTimeSlider));
    Choose(dialog, kBeepSoundCard);
    EXPECT_FALSE(Enabled(dialog, kBeepFrequencySlider));
    EXPECT_FALSE(Enabled(dialog, 1133));
    Choose(dialog, kAntishakeCheck);
    EXPECT_FALSE(Enabled(dialog, kSmoothnessSlider));
    Choose(dialog, kTwentyFivePoints);
    Choose(dialog, kHideCursorCheck);
    EXPECT_EQ(SystemCursor(), "default");
    ApplyAndWait(dialog);
    yol::DriverConfig back = ReadBack(path);
    EXPECT_EQ(+back.Mode, 1);
    EXPECT_EQ(+back.BeepMode, 1);
    EXPECT_EQ(+back.EnableBeep, 1);
    EXPECT_EQ(+back.BeepType, 1);
    EXPECT_EQ(+back.EnableAntishake, 0);
    EXPECT_EQ(+back.CalibrateType, 1);
    EXPECT_EQ(+back.HideCursor, 1);
    EXPECT_EQ(+back.Smoothness, 5u);
    EXPECT_EQ(SystemCursor(), kNullCursor);

    // Enter on a check box goes to the check box: the dialog stays.
    Choose(dialog, kEnableTouchCheck);
    ASSERT_EQ(GetDlgCtrlID(GetFocus()), kEnableTouchCheck);
    EXPECT_FALSE(Enabled(dialog, kDoubleClickTimeSlider));
    PressKey(VK_RETURN);
    machine_.Clock().Sleep(100);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_FALSE(Checked(dialog, kEnableTouchCheck));
    Choose(dialog, kHideCursorCheck);
    ClickItem(dialog, kSettingsOk);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    back = ReadBack(path);
    EXPECT_EQ(+back.EnableTouch, 0);
    EXPECT_EQ(+back.HideCursor, 0);
    EXPECT_EQ(SystemCursor(), "default");
    EXPECT_TRUE(Boxes().empty());
    EndPanel();
}

TEST_F(ClassicSettings, AValueOutOfRangeShowsAtItsEndAndIsSentAsReadUntilItsSliderMoves) {
    Attach();
    const std::string path = Touchscreens().at(0);
    yol::DriverConfig odd = KnownSettings();
    odd.Smoothness = 40;
    odd.BeepFrequency = 9000;
    odd.BeepDuration = 5;
    odd.EnableBeep = 1;
    Write(path, odd);
    const HWND dialog = OpenSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(TextOf(dialog, 1224), "12");
    EXPECT_EQ(TextOf(dialog, 1134), "7000");
    EXPECT_EQ(TextOf(dialog, 1136), "10");
    EXPECT_FALSE(Enabled(dialog, kSettingsApply));
    Choose(dialog, kTwentyFivePoints);
    ApplyAndWait(dialog);
    yol::DriverConfig back = ReadBack(path);
    EXPECT_EQ(+back.CalibrateType, 1);
    EXPECT_EQ(+back.Smoothness, 40u);
    EXPECT_EQ(+back.BeepFrequency, 9000u);
    EXPECT_EQ(+back.BeepDuration, 5u);

    // The smoothness slider moved: its value is sent; the others stay as read.
    const HWND smoothness = GetDlgItem(dialog, kSmoothnessSlider);
    ClickControl(smoothness, 2, 5);
    ASSERT_TRUE(WaitFor([&] { return GetFocus() == smoothness && Settled(); }));
    PressKey(VK_HOME);
    ASSERT_TRUE(WaitFor([&] { return TextOf(dialog, 1224) == "0" && Settled(); }));
    ApplyAndWait(dialog);
    back = ReadBack(path);
    EXPECT_EQ(+back.Smoothness, 0u);
    EXPECT_EQ(+back.BeepFrequency, 9000u);
    ClickItem(dialog, kSettingsCancel);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    EndPanel();
}

TEST_F(ClassicSettings, AFailedApplyShows125AndKeepsTheDialogAndNeverReachesAnotherDevice) {
    Attach();
    auto& second = Attach(sim::ControllerFamily::PointFrame, 0x84);
    const auto paths = Touchscreens();
    ASSERT_EQ(paths.size(), 2u);
    Write(paths[0], KnownSettings());
    Write(paths[1], KnownSettings());
    program_ = Start();
    main_ = WaitForMain();
    ASSERT_NE(main_, nullptr);
    const HWND list = GetDlgItem(main_, kTouchscreenList);
    LVITEMA select{};
    select.state = select.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&select));
    ClickItem(main_, kSettingsButton);
    const HWND dialog = WaitForDialogWith(kDefaultSettings);
    ASSERT_NE(dialog, nullptr);

    // The dialog's touchscreen leaves; the list closes up behind the dialog.
    second.Unplug();
    ASSERT_TRUE(WaitFor([&] { return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 1; }));
    Choose(dialog, kBeepCheck);
    ClickItem(dialog, kSettingsApply);
    ASSERT_TRUE(WaitFor([&] { return Boxes().size() == 1 && Settled(); }));
    EXPECT_EQ(Boxes()[0].text, "The settings could not be applied.");
    EXPECT_EQ(Boxes()[0].caption, "Error");
    EXPECT_EQ(Boxes()[0].type & 0xF0u, static_cast<UINT>(MB_ICONERROR));
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_TRUE(Enabled(dialog, kSettingsApply));
    EXPECT_EQ(+ReadBack(paths[0]).EnableBeep, 0);
    // OK fails the same way and keeps the dialog; Cancel ends it.
    ClickItem(dialog, kSettingsOk);
    ASSERT_TRUE(WaitFor([&] { return Boxes().size() == 2 && Settled(); }));
    EXPECT_TRUE(IsWindowVisible(dialog));
    ClickItem(dialog, kSettingsCancel);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    EXPECT_EQ(+ReadBack(paths[0]).EnableBeep, 0);
    EndPanel();
}

TEST_F(ClassicSettings, ASettingTheDialogSetsRightOpensWithApplyOnAndOkWritesIt) {
    Attach();
    const std::string path = Touchscreens().at(0);
    yol::DriverConfig device = KnownSettings();
    device.EnableDoubleClick = 0;
    Write(path, device);
    const HWND dialog = OpenSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Enabled(dialog, kSettingsApply));
    ClickItem(dialog, kSettingsOk);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    EXPECT_EQ(+ReadBack(path).EnableDoubleClick, 1);
    EndPanel();
}

TEST_F(ClassicSettings, SettingsThatCannotBeReadSaySoAndNothingCanBeWritten) {
    Attach();
    const std::string path = Touchscreens().at(0);
    devices_.front()->Unplug();
    std::atomic<int> result{-2};
    auto program = machine_.StartProgram({kProgramFile, folder_, false}, [&] {
        CSettingsDlg dialog(panelshared::WindowsFlags::ClassicFromVersion(10, 0), path);
        result = static_cast<int>(dialog.DoModal());
        return 0;
    });
    const HWND dialog = WaitForDialogWith(kDefaultSettings);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "Error");
    EXPECT_EQ(Boxes()[0].type & 0xF0u, static_cast<UINT>(MB_ICONERROR));
    EXPECT_FALSE(Enabled(dialog, kDefaultSettings));
    EXPECT_FALSE(Enabled(dialog, kSettingsApply));
    EXPECT_FALSE(Enabled(dialog, kBeepCheck));
    EXPECT_EQ(TextOf(dialog, 1224), "");
    ClickItem(dialog, kSettingsOk);
    ASSERT_EQ(program->Wait(10000), platform::WaitResult::Signaled);
    EXPECT_EQ(result.load(), IDOK);
    EXPECT_EQ(Boxes().size(), 1u);
}

// Another program's window that notes WM_WININICHANGE's text, and one that never answers.
struct Listener {
    std::atomic<int> iniChanges{0};
    std::string section;
};

LRESULT ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* listener = reinterpret_cast<Listener*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (listener != nullptr && message == WM_WININICHANGE) {
        listener->section = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        ++listener->iniChanges;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class ClassicSettingsOn7 : public ClassicSettings {
  protected:
    ClassicSettingsOn7() : ClassicSettings(controlpanel::testing::OnWindows(6, 1)) {}

    // A program with a window; a hung one stops answering once it is made.
    std::shared_ptr<platform::Process> StartWindowProgram(const char* name, bool hung) {
        std::atomic<bool> ready{false};
        auto program = machine_.StartProgram({name, {}}, [this, &ready, hung] {
            WNDCLASSA description{};
            description.lpfnWndProc = &ListenerProc;
            description.lpszClassName = "Listener";
            RegisterClassA(&description);
            const HWND window = CreateWindowExA(0, "Listener", "", 0, 0, 0, 10, 10, nullptr,
                                                nullptr, nullptr, nullptr);
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&listener_));
            ready = true;
            if (hung) {
                machine_.Clock().Sleep(platform::kInfinite);
                return 0;
            }
            MSG message{};
            while (GetMessageA(&message, nullptr, 0, 0) > 0) {
                DispatchMessageA(&message);
            }
            return 0;
        });
        while (!ready) {
            machine_.Clock().Sleep(10);
        }
        return program;
    }

    Listener listener_;
};

TEST_F(ClassicSettingsOn7, HoldTimesGoToWindowsTheDeviceKeepsItsOwnAndAHungWindowHangsNothing) {
    Attach(sim::ControllerFamily::PointFrame, 0x84);
    const std::string path = Touchscreens().at(0);
    yol::DriverConfig device = KnownSettings();
    device.RightClickTime = 1500;
    device.RightClickArea = 6;
    Write(path, device);
    SetDword(HKEY_CURRENT_USER, kWisp, "TouchModeN_HoldTime_Animation", 40);
    SetDword(HKEY_CURRENT_USER, kWisp, "TouchModeN_HoldTime_BeforeAnimation", 60);
    auto listening = StartWindowProgram("Listener.exe", false);
    auto hung = StartWindowProgram("Hung.exe", true);

    const HWND dialog = OpenSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(Enabled(dialog, kHideCursorCheck));
    EXPECT_EQ(TextOf(dialog, kModeTouch), "Touch");
    EXPECT_EQ(TextOf(dialog, 1130), "Hold Time");
    EXPECT_EQ(TextOf(dialog, 1132), "ms");
    EXPECT_EQ(TextOf(dialog, 1128), "60");
    EXPECT_EQ(TextOf(dialog, 1131), "40");

    // Default Settings: hold times of 100 and no double-click values; nothing is written yet.
    ClickItem(dialog, kDefaultSettings);
    ASSERT_TRUE(WaitFor([&] { return TextOf(dialog, 1128) == "100" && Settled(); }));
    EXPECT_EQ(TextOf(dialog, 1131), "100");
    EXPECT_EQ(TextOf(dialog, 1122), "0");
    EXPECT_EQ(TextOf(dialog, 1124), "0");
    EXPECT_EQ(TextOf(dialog, 1224), "12");
    EXPECT_EQ(+ReadBack(path).Smoothness, 5u);
    ApplyAndWait(dialog);
    yol::DriverConfig back = ReadBack(path);
    EXPECT_EQ(+back.Smoothness, 12u);
    EXPECT_EQ(+back.DoubleClickTime, 0u);
    EXPECT_EQ(+back.RightClickTime, 1500u);
    EXPECT_EQ(+back.RightClickArea, 6u);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kWisp, "TouchModeN_HoldTime_Animation"), 100);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kWisp, "TouchModeN_HoldTime_BeforeAnimation"), 100);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kWisp, "TouchMode_hold"), 1);
    EXPECT_EQ(listener_.iniChanges.load(), 1);
    EXPECT_EQ(listener_.section, "Environment");

    // A second Apply still sends the device's own right-click values.
    Choose(dialog, kBeepCheck);
    ApplyAndWait(dialog);
    back = ReadBack(path);
    EXPECT_EQ(+back.EnableBeep, 1);
    EXPECT_EQ(+back.RightClickTime, 1500u);
    EXPECT_EQ(+back.RightClickArea, 6u);
    EXPECT_EQ(SystemCursor(), "default");
    ClickItem(dialog, kSettingsOk);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    EndPanel();
    machine_.EndProcess(*listening);
    machine_.EndProcess(*hung);
}

TEST_F(ClassicSettingsOn7, AHiddenPointerIsShownAgainByTheFirstApply) {
    Attach(sim::ControllerFamily::PointFrame, 0x84);
    const std::string path = Touchscreens().at(0);
    yol::DriverConfig device = KnownSettings();
    device.HideCursor = 1;
    Write(path, device);
    const HWND dialog = OpenSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(Checked(dialog, kHideCursorCheck));
    ApplyAndWait(dialog);
    EXPECT_EQ(+ReadBack(path).HideCursor, 0);
    ClickItem(dialog, kSettingsCancel);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    EndPanel();
}

// The touch helper beeps as the classic panel's last Apply says, told by its broadcast.
class ClassicSettingsAndHelper : public ClassicSettings {
  protected:
    void StartHelper() {
        helper_ = std::make_unique<controlpanel::testing::TouchHelperProgram>(machine_);
        ASSERT_TRUE(controlpanel::testing::TouchHelperProgram::Running());
    }
    // A finger held still for `ms` and lifted.
    void Hold(std::uint32_t ms) {
        const std::vector<sim::PointContact> held{{0, 16000, 16000, 40, true}};
        const std::vector<sim::PointContact> lifted{{0, 16000, 16000, 40, false}};
        for (std::uint32_t t = 0; t <= ms; t += 50) {
            devices_[0]->Controller().PushPointFrame(held);
            machine_.Clock().Sleep(50);
        }
        devices_[0]->Controller().PushPointFrame(lifted);
        machine_.Clock().Sleep(100);
    }
    std::size_t Beeps() { return machine_.Component<platform::SoundLog>().Entries().size(); }

    std::unique_ptr<controlpanel::testing::TouchHelperProgram> helper_;
};

TEST_F(ClassicSettingsAndHelper, BeepTurnedOnAndOffByApplySoundsOrNotAtTheNextTouch) {
    Attach();
    const std::string path = Touchscreens().at(0);
    Write(path, KnownSettings());
    StartHelper();
    Hold(300);
    EXPECT_EQ(Beeps(), 0u);

    const HWND dialog = OpenSettings();
    ASSERT_NE(dialog, nullptr);
    Choose(dialog, kBeepCheck);  // beep on touch and release, on the PC speaker
    ApplyAndWait(dialog);
    ASSERT_EQ(+ReadBack(path).EnableBeep, 1);
    Hold(300);
    EXPECT_EQ(Beeps(), 2u);

    Choose(dialog, kBeepCheck);  // and off again
    ApplyAndWait(dialog);
    Hold(300);
    EXPECT_EQ(Beeps(), 2u);
    ClickItem(dialog, kSettingsCancel);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    EndPanel();
}

}  // namespace
}  // namespace cplclassic::testing
