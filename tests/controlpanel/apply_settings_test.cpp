// The Setting tab's Apply through the whole stack: the panel's code as a program, the library,
// the HID class, the USB driver and a simulated touchscreen; what Windows keeps (press and hold,
// the cursor scheme, the system cursor) and what other programs hear, by Windows version.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <tuple>

#include "panel_machine.h"
#include "panelshared/driver_settings.h"
#include "platform/core/win32_base.h"
#include "platform/desktop/icons.h"
#include "platform/desktop/win32_icons.h"
#include "platform/resources/module_resources.h"
#include "platform/window/win32_window.h"

namespace controlpanel::testing {
namespace {

constexpr char kWisp[] = "Software\\Microsoft\\Wisp\\Touch";

// Another program's top-level window that counts what the panel broadcasts.
struct Listener {
    std::atomic<int> configChanged{0};
    std::atomic<int> iniChanged{0};
    UINT configMessage = 0;
};

LRESULT ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* listener = reinterpret_cast<Listener*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (listener != nullptr && message == listener->configMessage) {
        ++listener->configChanged;
    } else if (listener != nullptr && message == WM_WININICHANGE) {
        ++listener->iniChanged;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class ApplyFixture : public PanelMachine {
  protected:
    explicit ApplyFixture(platform::MachineOptions options) : PanelMachine(options) {
        path_ = TouchscreenPath();
    }

    std::string TouchscreenPath() {
        Attach();
        const auto paths = Touchscreens();
        return paths.empty() ? std::string() : paths.front();
    }

    // A listening program with a window, running until the test ends.
    void StartListener() {
        std::atomic<bool> ready{false};
        listenerProgram_ = machine_.StartProgram({"Listener.exe", {}}, [this, &ready] {
            listener_.configMessage = RegisterWindowMessageA("DriverConfigChanged");
            WNDCLASSA description{};
            description.lpfnWndProc = &ListenerProc;
            description.lpszClassName = "Listener";
            RegisterClassA(&description);
            const HWND window = CreateWindowExA(0, "Listener", "", 0, 0, 0, 10, 10, nullptr,
                                                nullptr, nullptr, nullptr);
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&listener_));
            ready = true;
            MSG message{};
            while (GetMessageA(&message, nullptr, 0, 0) > 0) {
                DispatchMessageA(&message);
            }
            return 0;
        });
        while (!ready) {
            machine_.Clock().Sleep(10);
        }
    }
    void StopListener() {
        if (listenerProgram_ != nullptr) {
            machine_.EndProcess(*listenerProgram_);
            listenerProgram_->Wait(5000);
            listenerProgram_ = nullptr;
        }
    }
    ~ApplyFixture() { StopListener(); }

    // Apply as the panel: the program's module carries the cursors; the message is registered.
    panelshared::ApplyOutcome Apply(panelshared::SettingCopies& copies) {
        panelshared::ApplyOutcome outcome;
        AsPanel([&] {
            panelshared::ApplyContext context;
            context.flags = panelshared::WindowsFlags::OfThisSystem();
            context.cursorModule = GetModuleHandleA(nullptr);
            context.driverConfigChanged = RegisterWindowMessageA("DriverConfigChanged");
            outcome = panelshared::ApplySettings(panelshared::TargetOf(path_), context, copies);
        });
        return outcome;
    }
    panelshared::LoadResult Load(panelshared::SettingCopies& copies) {
        panelshared::LoadResult result = panelshared::LoadResult::ReadFailed;
        AsPanel([&] {
            result = panelshared::LoadDriverSettings(
                panelshared::TargetOf(path_), panelshared::WindowsFlags::OfThisSystem(), copies);
        });
        return result;
    }

    std::string path_;
    Listener listener_;
    std::shared_ptr<platform::Process> listenerProgram_;
};

class OnWindows10 : public ApplyFixture, public ::testing::Test {
  protected:
    OnWindows10() : ApplyFixture(OnWindows(10, 0)) {}
};

// Windows 7, 8.1 and 10 keep press and hold themselves; 8.1 and 10 say so after a right-click
// change.
struct TouchWindows {
    std::uint32_t major, minor;
    int rightClickMessage;
};

class OnTouchWindows : public ApplyFixture, public ::testing::TestWithParam<TouchWindows> {
  protected:
    OnTouchWindows() : ApplyFixture(OnWindows(GetParam().major, GetParam().minor)) {}
};

INSTANTIATE_TEST_SUITE_P(
    Versions, OnTouchWindows,
    ::testing::Values(TouchWindows{6, 1, 0},
                      TouchWindows{6, 3, panelshared::kTextRightClickByWindows},
                      TouchWindows{10, 0, panelshared::kTextRightClickByWindows}),
    [](const auto& info) {
        return "Windows" + std::to_string(info.param.major) + "_" +
               std::to_string(info.param.minor);
    });

TEST_P(OnTouchWindows, HoldTimesGoToWindowsAndTheDeviceKeepsItsOwnRightClickOverTwoApplies) {
    ASSERT_FALSE(path_.empty());
    yol::DriverConfig device = ReadBack(path_);
    device.RightClickTime = 1500;
    device.RightClickArea = 6;
    Write(path_, device);
    SetDword(HKEY_CURRENT_USER, kWisp, "TouchModeN_HoldTime_Animation", 40);
    SetDword(HKEY_CURRENT_USER, kWisp, "TouchModeN_HoldTime_BeforeAnimation", 60);
    SetDword(HKEY_CURRENT_USER, kWisp, "TouchModeN_DtapTime", 300);
    StartListener();

    panelshared::SettingCopies copies;
    ASSERT_EQ(Load(copies), panelshared::LoadResult::Loaded);
    EXPECT_EQ(+copies.pending.RightClickArea, 40u);
    EXPECT_EQ(+copies.pending.RightClickTime, 60u);
    EXPECT_EQ(+copies.device.RightClickTime, 1500u);
    EXPECT_FALSE(copies.Pending());

    copies.pending.Mode = 1;
    copies.pending.RightClickTime = 70;
    copies.pending.EnableRightClick = 0;
    copies.rightClickChanged = true;
    ASSERT_TRUE(copies.Pending());
    const auto outcome = Apply(copies);
    EXPECT_TRUE(outcome.applied);
    EXPECT_EQ(outcome.messageKey, GetParam().rightClickMessage);
    EXPECT_FALSE(copies.Pending());
    EXPECT_EQ(copies.rightClickChanged, GetParam().rightClickMessage == 0);  // kept until shown

    yol::DriverConfig back = ReadBack(path_);
    EXPECT_EQ(back.Mode, 1);
    EXPECT_EQ(back.EnableRightClick, 0);
    EXPECT_EQ(+back.RightClickTime, 1500u);
    EXPECT_EQ(+back.RightClickArea, 6u);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kWisp, "TouchModeN_HoldTime_BeforeAnimation"), 70);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kWisp, "TouchModeN_HoldTime_Animation"), 40);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kWisp, "TouchMode_hold"), 0);

    // A second Apply sends the device's own right-click values again, never the hold times.
    copies.pending.Smoothness = 3;
    ASSERT_TRUE(Apply(copies).applied);
    back = ReadBack(path_);
    EXPECT_EQ(+back.Smoothness, 3u);
    EXPECT_EQ(+back.RightClickTime, 1500u);
    EXPECT_EQ(+back.RightClickArea, 6u);

    for (int i = 0; i < 100 && listener_.configChanged < 2; ++i) {
        machine_.Clock().Sleep(10);
    }
    EXPECT_EQ(listener_.configChanged.load(), 2);
    EXPECT_EQ(listener_.iniChanged.load(), 2);
    // No cursor business on this version.
    EXPECT_EQ(machine_.Component<platform::window::SystemCursors>().Current(OCR_NORMAL).origin,
              "default");
}

// Windows' double-tap time and distance are another gesture's, on Windows' own scale: no product
// takes them for its right-click time (ms) and area (mm).
TEST_P(OnTouchWindows, ASinglePointProductKeepsItsOwnRightClickNotWindowsDoubleTap) {
    Attach(sim::ControllerFamily::Legacy);
    path_.clear();
    for (const std::string& path : Touchscreens()) {
        if (panelshared::TargetOf(path).singlePoint) {
            path_ = path;
        }
    }
    ASSERT_FALSE(path_.empty());
    yol::DriverConfig device = ReadBack(path_);
    device.RightClickTime = 1500;
    device.RightClickArea = 6;
    Write(path_, device);
    SetDword(HKEY_CURRENT_USER, kWisp, "TouchModeN_DtapTime", 300);
    SetDword(HKEY_CURRENT_USER, kWisp, "TouchModeN_DtapDist", 20);

    panelshared::SettingCopies copies;
    ASSERT_EQ(Load(copies), panelshared::LoadResult::Loaded);
    EXPECT_EQ(+copies.pending.RightClickTime, 1500u);
    EXPECT_EQ(+copies.pending.RightClickArea, 6u);
    EXPECT_FALSE(copies.Pending());
    copies.pending.Smoothness = 3;
    ASSERT_TRUE(Apply(copies).applied);
    const yol::DriverConfig back = ReadBack(path_);
    EXPECT_EQ(+back.Smoothness, 3u);
    EXPECT_EQ(+back.RightClickTime, 1500u);
    EXPECT_EQ(+back.RightClickArea, 6u);
}

TEST_P(OnTouchWindows, AHungWindowCostsTheBroadcastItsTimeOutOnly) {
    std::atomic<bool> release{false};
    auto hung = machine_.StartProgram({"Hung.exe", {}}, [&release] {
        CreateWindowExA(0, "Static", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        while (!release) {
            Sleep(100);  // never takes its messages
        }
        return 0;
    });
    machine_.Clock().Sleep(50);
    panelshared::SettingCopies copies;
    ASSERT_EQ(Load(copies), panelshared::LoadResult::Loaded);
    copies.pending.Smoothness = 5;
    const auto before = machine_.Clock().Now();
    EXPECT_TRUE(Apply(copies).applied);
    EXPECT_LT(machine_.Clock().Now() - before, 4000u);
    release = true;
    hung->Wait(5000);
}

TEST_F(OnWindows10, OutOfRangeValuesAreShownAndSentClamped) {
    yol::DriverConfig device = ReadBack(path_);
    device.Smoothness = 40;
    device.BeepFrequency = 9000;
    device.DoubleClickTime = 5000;
    Write(path_, device);
    panelshared::SettingCopies copies;
    ASSERT_EQ(Load(copies), panelshared::LoadResult::Loaded);
    EXPECT_EQ(+copies.pending.Smoothness, 12u);
    EXPECT_EQ(+copies.pending.BeepFrequency, 7000u);
    EXPECT_EQ(+copies.pending.DoubleClickTime, 1000u);
    copies.pending.EnableBeep = 1;
    ASSERT_TRUE(Apply(copies).applied);
    const auto back = ReadBack(path_);
    EXPECT_EQ(+back.Smoothness, 12u);
    EXPECT_EQ(+back.BeepFrequency, 7000u);
}

TEST_F(OnWindows10, AFailedSendOrReadKeepsTheSettingsAndSaysSo) {
    panelshared::SettingCopies copies;
    ASSERT_EQ(Load(copies), panelshared::LoadResult::Loaded);
    const panelshared::SettingCopies loaded = copies;
    devices_.front()->Unplug();
    devices_.clear();
    copies.pending.Mode = 0;
    const auto outcome = Apply(copies);
    EXPECT_FALSE(outcome.applied);
    EXPECT_EQ(outcome.messageKey, panelshared::kTextApplyFailed);
    EXPECT_EQ(std::memcmp(&copies.saved, &loaded.saved, sizeof copies.saved), 0);
    EXPECT_TRUE(copies.Pending());
    // A read that fails changes nothing: no stale or zero record stands in for the device's.
    EXPECT_EQ(Load(copies), panelshared::LoadResult::ReadFailed);
    EXPECT_EQ(copies.pending.Mode, 0);
    EXPECT_EQ(std::memcmp(&copies.device, &loaded.device, sizeof copies.device), 0);
}

TEST_F(OnWindows10, WithoutATouchscreenNothingIsSent) {
    path_.clear();
    panelshared::SettingCopies copies;
    EXPECT_EQ(Load(copies), panelshared::LoadResult::NoTouchscreen);
    const auto outcome = Apply(copies);
    EXPECT_FALSE(outcome.applied);
    EXPECT_EQ(outcome.messageKey, panelshared::kTextNoTouchscreen);
}

// The systems before 7, and 8: the panel hides and restores the system cursor itself.
struct CursorWindows {
    std::uint32_t major, minor;
};

class OnCursorWindows : public ApplyFixture, public ::testing::TestWithParam<CursorWindows> {
  protected:
    OnCursorWindows() : ApplyFixture(OnWindows(GetParam().major, GetParam().minor)) {
        // The program's own cursors: 144 an arrow, 145 invisible (the images do not matter here).
        const std::vector<std::uint8_t> cursor = {0, 0, 0, 0, 0x89, 'P', 'N', 'G'};
        machine_.Component<platform::resources::ModuleResources>().Register(
            "YolCpl.exe",
            {{platform::resources::ResourceKey{std::uint16_t{1}}, std::uint16_t{144}, cursor},
             {platform::resources::ResourceKey{std::uint16_t{1}}, std::uint16_t{145}, cursor}});
    }
};

INSTANTIATE_TEST_SUITE_P(Versions, OnCursorWindows,
                         ::testing::Values(CursorWindows{5, 0}, CursorWindows{5, 1},
                                           CursorWindows{6, 0}, CursorWindows{6, 2}),
                         [](const auto& info) {
                             return "Windows" + std::to_string(info.param.major) + "_" +
                                    std::to_string(info.param.minor);
                         });

TEST_P(OnCursorWindows, HidingTheCursorMakesEverySystemCursorInvisibleAndShowingRestoresThem) {
    panelshared::SettingCopies copies;
    ASSERT_EQ(Load(copies), panelshared::LoadResult::Loaded);
    copies.pending.HideCursor = 1;
    copies.rightClickChanged = true;
    const auto outcome = Apply(copies);
    ASSERT_TRUE(outcome.applied);
    EXPECT_EQ(outcome.messageKey, 0);
    EXPECT_EQ(ReadBack(path_).HideCursor, 1);
    auto& cursors = machine_.Component<platform::window::SystemCursors>();
    EXPECT_EQ(cursors.Current(OCR_NORMAL).origin, "scheme:C:\\Windows\\Cursors\\null.cur");
    EXPECT_EQ(cursors.Current(OCR_IBEAM).origin, "scheme:C:\\Windows\\Cursors\\null.cur");
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kWisp, "TouchMode_hold"), -1);

    copies.pending.HideCursor = 0;
    ASSERT_TRUE(Apply(copies).applied);
    EXPECT_EQ(cursors.Current(OCR_NORMAL).origin, "default");
    EXPECT_EQ(cursors.Current(OCR_HAND).origin, "default");
}

TEST(WindowsFlagsOfVersions, SevenEightOneAndTenAreTheTouchSystems) {
    struct Case {
        std::uint32_t major, minor;
        bool touch, win81Or10, win7, win2000;
    };
    for (const Case& c :
         {Case{5, 0, false, false, false, true}, Case{5, 1, false, false, false, false},
          Case{6, 0, false, false, false, false}, Case{6, 1, true, false, true, false},
          Case{6, 2, false, false, false, false}, Case{6, 3, true, true, false, false},
          Case{10, 0, true, true, false, false}}) {
        const auto flags = panelshared::WindowsFlags::FromVersion(c.major, c.minor);
        EXPECT_EQ(flags.IsTouchWindows(), c.touch) << c.major << "." << c.minor;
        EXPECT_EQ(flags.isWin81Or10, c.win81Or10) << c.major << "." << c.minor;
        EXPECT_EQ(flags.isWin7, c.win7) << c.major << "." << c.minor;
        EXPECT_EQ(flags.isWin2000, c.win2000) << c.major << "." << c.minor;
    }
}

TEST(WindowsFlagsOfVersions, TheClassicPanelCountsSevenEightAndEightOneButNotTen) {
    for (const auto& [major, minor, touch] :
         {std::tuple{5u, 1u, false}, std::tuple{6u, 0u, false}, std::tuple{6u, 1u, true},
          std::tuple{6u, 2u, true}, std::tuple{6u, 3u, true}, std::tuple{10u, 0u, false}}) {
        const auto flags = panelshared::WindowsFlags::ClassicFromVersion(major, minor);
        EXPECT_EQ(flags.IsTouchWindows(), touch) << major << "." << minor;
        EXPECT_EQ(flags.isWin7, major == 6 && minor == 1) << major << "." << minor;
    }
}

}  // namespace
}  // namespace controlpanel::testing
