// The classic panel's Mapping dialog end to end: monitor numbers from the system's monitors,
// the numbers chosen by a person reaching each touchscreen's DeviceConfig, Apply following the
// pending changes, Cancel writing nothing, the numbers kept by the touchscreen across unplugging
// and plugging, and Identify showing the digit on its monitor.
#include "classic_machine.h"
#include "platform/display/display_devices.h"

namespace cplclassic::testing {
namespace {

class ClassicMapping : public ClassicPanel {
  protected:
    ClassicMapping() {
        platform::DisplayAdapter right;
        right.x = 1920;
        right.width = 1280;
        right.height = 1024;
        machine_.Component<platform::DisplayDevices>().Add(right);
    }
    // Opens the combo's list and closes it again: the focus stays on the combo.
    void FocusCombo(HWND combo) {
        RECT rect{};
        GetClientRect(combo, &rect);
        ClickControl(combo, rect.right / 2, rect.bottom / 2);
        ASSERT_TRUE(WaitFor([&] { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }));
        ClickControl(combo, rect.right / 2, rect.bottom / 2);
        // Keys go where the focus is when they are pressed.
        ASSERT_TRUE(WaitFor([&] {
            return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) == 0 && GetFocus() == combo;
        }));
    }
    static std::string ComboText(HWND combo, int index) {
        char text[16] = {};
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text));
        return text;
    }
};

TEST_F(ClassicMapping, NumbersChosenReachTheDeviceAndApplyFollowsThePendingChange) {
    Attach();
    Attach(sim::ControllerFamily::PointFrame, 0x84);
    const auto paths = Touchscreens();
    ASSERT_EQ(paths.size(), 2u);
    auto program = Start();
    const HWND main = WaitForMain();
    ASSERT_NE(main, nullptr);
    const HWND mappingButton = GetDlgItem(main, kMappingButton);
    RECT rect{};
    GetClientRect(mappingButton, &rect);
    ClickControl(mappingButton, rect.right / 2, rect.bottom / 2);
    const HWND mapping = WaitForDialogWith(kMappingList);
    ASSERT_NE(mapping, nullptr);

    const HWND monitors = GetDlgItem(mapping, kMonitorNumberList);
    ASSERT_EQ(SendMessageA(monitors, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(ComboText(monitors, 0), " 1");
    EXPECT_EQ(ComboText(monitors, 1), " 2");
    EXPECT_EQ(SendMessageA(GetDlgItem(mapping, kTouchNumberList), CB_GETCOUNT, 0, 0), 64);
    const HWND apply = GetDlgItem(mapping, kMappingApply);
    EXPECT_FALSE(IsWindowEnabled(apply));
    ExpectStaticTextsFit(mapping, MappingDialogTemplate());
    ExpectPicture(mapping, "classic_mapping");

    // Monitor 2 for touchscreen 1, back to 1 (nothing pending), then 2 again.
    FocusCombo(monitors);
    PressKey(VK_DOWN);
    EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(apply) != FALSE; }));
    PressKey(VK_UP);
    EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(apply) == FALSE; }));
    PressKey(VK_DOWN);
    ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(apply) != FALSE; }));
    // Enter goes to the focused list, never to OK.
    PressKey(VK_RETURN);
    GetClientRect(apply, &rect);
    ClickControl(apply, rect.right / 2, rect.bottom / 2);
    ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(apply) == FALSE; }));
    EXPECT_TRUE(IsWindowVisible(mapping));
    EXPECT_EQ(+ReadDeviceConfig(paths[0]).MonitorID, 1);
    EXPECT_EQ(+ReadDeviceConfig(paths[1]).MonitorID, 0);
    EXPECT_EQ(ItemText(GetDlgItem(mapping, kMappingList), 0),
              "TouchScreen No.1\n     Monitor     No.2");

    // A change cancelled is not written.
    FocusCombo(GetDlgItem(mapping, kTouchNumberList));
    PressKey(VK_DOWN);
    ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(apply) != FALSE; }));
    const HWND cancel = GetDlgItem(mapping, kMappingCancel);
    GetClientRect(cancel, &rect);
    ClickControl(cancel, rect.right / 2, rect.bottom / 2);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(mapping); }));
    const HWND exit = GetDlgItem(main, kExitButton);
    ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(exit) != FALSE; }));
    EXPECT_EQ(+ReadDeviceConfig(paths[0]).DeviceID, 0);
    EXPECT_EQ(+ReadDeviceConfig(paths[0]).MonitorID, 1);
    const HWND list = GetDlgItem(main, kTouchscreenList);
    EXPECT_EQ(ItemText(list, 0), "TouchScreen No.1\n Monitor No.2");

    // The numbers survive unplugging and plugging the touchscreen: the library reads them back
    // from the device plugged in again, and the main list shows them.
    devices_[0]->Unplug();
    ASSERT_TRUE(WaitFor([&] { return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 1; }));
    devices_[0]->PlugIn();
    ASSERT_TRUE(WaitFor([&] {
        return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 2 && IsWindowEnabled(exit) != FALSE;
    }));
    const auto replugged = Touchscreens();
    ASSERT_EQ(replugged.size(), 2u);
    int index = -1;
    for (int i = 0; i < 2; ++i) {
        std::uint16_t productId = 0;
        if (GetProductID_P(replugged[static_cast<std::size_t>(i)].c_str(), &productId) != 0 &&
            productId != 0x84) {
            index = i;
        }
    }
    ASSERT_NE(index, -1);
    const yol::DeviceConfig read = ReadDeviceConfig(replugged[static_cast<std::size_t>(index)]);
    EXPECT_EQ(+read.DeviceID, 0);
    EXPECT_EQ(+read.MonitorID, 1);
    EXPECT_EQ(ItemText(list, index), "TouchScreen No.1\n Monitor No.2");
    PostMessageA(exit, BM_CLICK, 0, 0);
    EXPECT_EQ(program->Wait(10000), platform::WaitResult::Signaled);
}

TEST_F(ClassicMapping, IdentifyShowsTheDigitOnTheChosenMonitorForTwoSeconds) {
    Attach();
    auto program = Start();
    const HWND main = WaitForMain();
    ASSERT_NE(main, nullptr);
    RECT rect{};
    const HWND mappingButton = GetDlgItem(main, kMappingButton);
    GetClientRect(mappingButton, &rect);
    ClickControl(mappingButton, rect.right / 2, rect.bottom / 2);
    const HWND mapping = WaitForDialogWith(kMappingList);
    ASSERT_NE(mapping, nullptr);
    FocusCombo(GetDlgItem(mapping, kMonitorNumberList));
    PressKey(VK_DOWN);
    const HWND identify = GetDlgItem(mapping, kIdentifyButton);
    GetClientRect(identify, &rect);

    auto showing = [&] {
        const HWND top = WindowFromPoint({1920 + 640, 512});
        RECT shown{};
        return top != nullptr && GetWindowRect(top, &shown) && shown.left == 1920 &&
               shown.right == 3200;
    };
    ClickControl(identify, rect.right / 2, rect.bottom / 2);
    ASSERT_TRUE(WaitFor(showing));
    platform::window::testing::Pump();
    auto picture = machine_.Component<Desktop>().MonitorPicture(1);
    ASSERT_NE(picture, nullptr);
    platform::window::testing::ExpectLooksLikeReference(picture.get(), "classic_identify");
    PressKey(VK_ESCAPE);  // closes it early
    EXPECT_TRUE(WaitFor([&] { return !showing(); }));
    EXPECT_TRUE(IsWindowVisible(mapping));

    ClickControl(identify, rect.right / 2, rect.bottom / 2);
    ASSERT_TRUE(WaitFor(showing));
    machine_.Clock().Sleep(2100);
    EXPECT_TRUE(WaitFor([&] { return !showing(); }));
    PressKey(VK_ESCAPE);  // the mapping dialog itself
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(mapping); }));
    PostMessageA(GetDlgItem(main, kExitButton), BM_CLICK, 0, 0);
    EXPECT_EQ(program->Wait(10000), platform::WaitResult::Signaled);
}

}  // namespace
}  // namespace cplclassic::testing
