// YolCplClassic end to end with the installed driver and simulated touchscreens: the icons list
// every touchscreen with its mapping numbers and calibration image and follow arrival and
// removal; no touchscreen shows text 91 and quits; a second start raises the first; the region
// spin wraps; Reset clears the calibration status and keeps the touch areas.
#include <gtest/gtest.h>

#include <string>

#include "cplclassic/classic_app.h"
#include "cplclassic/classic_ids.h"
#include "cplclassic/classic_main_dlg.h"
#include "cplclassic/classic_resources.h"
#include "desktop_test_support.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "panel_machine.h"
#include "platform/desktop/win32_controls.h"
#include "platform/shell/shell_records.h"
#include "platform/shell/win32_shell.h"

namespace cplclassic::testing {
namespace {

using platform::window::Desktop;
using namespace platform::win32;

constexpr char kClassicTexts[] =
    "[Language]\r\n1=TouchScreen Control Panel\r\n2=Mapping\r\n3=Calibrate\r\n"
    "4=Region Calibrate\r\n5=Reset\r\n6=Settings\r\n7=About\r\n8=Help\r\n9=Exit\r\n"
    "10=Information\r\n11=Touch:\r\n12=Click\r\n91=No touchscreen was found.\r\n"
    "121=Error\r\n138=Left Half\r\n139=Right Half\r\n140=Top Half\r\n141=Bottom Half\r\n";

class ClassicPanel : public controlpanel::testing::PanelMachine, public ::testing::Test {
  protected:
    ClassicPanel() {
        machine_.Component<Desktop>();
        RegisterClassicResources(machine_, kProgramFile);
        WriteProgramFile("Language\\1033.ini", kClassicTexts);
        machine_.Component<platform::shell::MessageBoxes>().SetAnswerer(
            [](const platform::shell::MessageBoxRecord&) { return IDOK; });
    }
    std::shared_ptr<platform::Process> Start() {
        return machine_.StartProgram({kProgramFile, {}, false}, [] { return YolCplClassicMain(); });
    }
    static BOOL FindMain(HWND window, LPARAM param) {
        if (GetPropA(window, kMainWindowProperty) != nullptr && IsWindowVisible(window)) {
            *reinterpret_cast<HWND*>(param) = window;
            return FALSE;
        }
        return TRUE;
    }
    // The main dialog once it shows, with the list filled.
    HWND WaitForMain() {
        for (int i = 0; i < 500; ++i) {
            HWND main = nullptr;
            EnumWindows(&FindMain, reinterpret_cast<LPARAM>(&main));
            if (main != nullptr) {
                return main;
            }
            machine_.Clock().Sleep(10);
        }
        return nullptr;
    }
    template <class Condition>
    bool WaitFor(Condition condition) {
        for (int i = 0; i < 500; ++i) {
            if (condition()) {
                return true;
            }
            machine_.Clock().Sleep(10);
        }
        return false;
    }
    static std::string ItemText(HWND list, int index) {
        char text[64] = {};
        LVITEMA item{};
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&item));
        return text;
    }
    static int ItemImage(HWND list, int index) {
        LVITEMA item{};
        item.mask = LVIF_IMAGE;
        item.iItem = index;
        SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        return item.iImage;
    }
    void SetDeviceNumbers(const std::string& path, int deviceId, int monitorId, int status) {
        YolDeviceHandle handle = nullptr;
        ASSERT_NE(Yol_OpenTouchScreen(path.c_str(), &handle), 0);
        yol::DeviceConfig config{};
        GetDeviceConfig(handle, &config);
        config.DeviceID = static_cast<std::uint8_t>(deviceId);
        config.MonitorID = static_cast<std::uint8_t>(monitorId);
        config.CalibrateStatus = static_cast<std::uint8_t>(status);
        config.DefaultTouchArea.MinX = 1000;
        ASSERT_NE(SetDeviceConfig(handle, config), 0);
        Yol_CloseTouchScreen(handle);
    }
    yol::DeviceConfig ReadDeviceConfig(const std::string& path) {
        YolDeviceHandle handle = nullptr;
        yol::DeviceConfig config{};
        EXPECT_NE(Yol_OpenTouchScreen(path.c_str(), &handle), 0);
        GetDeviceConfig(handle, &config);
        Yol_CloseTouchScreen(handle);
        return config;
    }
    void ClickControl(HWND control, int dx, int dy) {
        POINT at{dx, dy};
        ClientToScreen(control, &at);
        auto& desktop = machine_.Component<Desktop>();
        desktop.InjectPointer(at, Desktop::PointerAction::LeftDown);
        desktop.InjectPointer(at, Desktop::PointerAction::LeftUp);
    }
    std::vector<platform::shell::MessageBoxRecord> Boxes() {
        return machine_.Component<platform::shell::MessageBoxes>().Records();
    }
};

TEST_F(ClassicPanel, WithoutTouchscreensTheStartShowsText91AndQuits) {
    auto program = Start();
    ASSERT_EQ(program->Wait(10000), platform::WaitResult::Signaled);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No touchscreen was found.");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].type & 0xF0u, static_cast<UINT>(MB_ICONERROR));
}

TEST_F(ClassicPanel, IconsShowEachTouchscreensNumbersAndFollowRemovalUntilNoneIsLeft) {
    Attach();
    auto& second = Attach(sim::ControllerFamily::PointFrame, 0x84);
    const auto paths = Touchscreens();
    ASSERT_EQ(paths.size(), 2u);
    SetDeviceNumbers(paths[1], 1, 1, 1);
    auto program = Start();
    const HWND main = WaitForMain();
    ASSERT_NE(main, nullptr);
    const HWND list = GetDlgItem(main, kTouchscreenList);
    ASSERT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(ItemText(list, 0), "TouchScreen No.1\n Monitor No.1");
    EXPECT_EQ(ItemImage(list, 0), 0);
    EXPECT_EQ(ItemText(list, 1), "TouchScreen No.2\n Monitor No.2");
    EXPECT_EQ(ItemImage(list, 1), 1);
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
    char title[64] = {};
    GetWindowTextA(main, title, sizeof title);
    EXPECT_STREQ(title, "TouchScreen Control Panel");
    // The first touchscreen is not calibrated: nothing to reset.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main, kResetButton)));

    machine_.Component<Desktop>();
    ASSERT_TRUE(WaitFor([&] {
        auto picture = machine_.Component<Desktop>().WindowPicture(main);
        return picture != nullptr;
    }));
    platform::window::testing::Pump();
    auto picture = machine_.Component<Desktop>().WindowPicture(main);
    platform::window::testing::ExpectLooksLikeReference(picture.get(), "classic_main");

    second.Unplug();
    EXPECT_TRUE(WaitFor([&] { return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 1; }));
    EXPECT_TRUE(Boxes().empty());
    devices_[0]->Unplug();
    ASSERT_EQ(program->Wait(10000), platform::WaitResult::Signaled);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "No touchscreen was found.");
}

TEST_F(ClassicPanel, ASecondStartRaisesTheFirstAndEnds) {
    Attach();
    auto first = Start();
    const HWND main = WaitForMain();
    ASSERT_NE(main, nullptr);
    SetForegroundWindow(nullptr);
    auto second = Start();
    ASSERT_EQ(second->Wait(10000), platform::WaitResult::Signaled);
    EXPECT_EQ(GetForegroundWindow(), main);
    EXPECT_FALSE(first->ExitCode().has_value());
    PostMessageA(GetDlgItem(main, kExitButton), BM_CLICK, 0, 0);
    EXPECT_EQ(first->Wait(10000), platform::WaitResult::Signaled);
}

TEST_F(ClassicPanel, TheRegionSpinWrapsAndResetKeepsTheTouchAreas) {
    Attach();
    SetDeviceNumbers(Touchscreens()[0], 0, 0, 1);
    ASSERT_EQ(+ReadDeviceConfig(Touchscreens()[0]).DefaultTouchArea.MinX, 1000);
    auto program = Start();
    const HWND main = WaitForMain();
    ASSERT_NE(main, nullptr);
    const HWND spin = GetDlgItem(main, kRegionSpin);
    RECT rect{};
    GetClientRect(spin, &rect);
    ClickControl(spin, rect.right / 2, rect.bottom - 3);  // down from 0
    const HWND region = GetDlgItem(main, kRegionButton);
    EXPECT_TRUE(WaitFor([&] {
        char text[32] = {};
        GetWindowTextA(region, text, sizeof text);
        return std::string(text) == "Bottom Half";
    }));

    const HWND reset = GetDlgItem(main, kResetButton);
    ASSERT_TRUE(IsWindowEnabled(reset));
    GetClientRect(reset, &rect);
    ClickControl(reset, rect.right / 2, rect.bottom / 2);
    // Every button is off while the click is handled; then the refreshed list leaves Reset off.
    // The device is read only then, not while the panel uses it.
    const HWND exit = GetDlgItem(main, kExitButton);
    ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(exit) && !IsWindowEnabled(reset); }));
    const yol::DeviceConfig after = ReadDeviceConfig(Touchscreens()[0]);
    EXPECT_EQ(+after.CalibrateStatus, 0);
    EXPECT_EQ(+after.DefaultTouchArea.MinX, 1000);
    PostMessageA(GetDlgItem(main, kExitButton), BM_CLICK, 0, 0);
    EXPECT_EQ(program->Wait(10000), platform::WaitResult::Signaled);
}

}  // namespace
}  // namespace cplclassic::testing
