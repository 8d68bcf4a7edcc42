// YolCplClassic end to end with the installed driver and simulated touchscreens: the icons list
// every touchscreen with its mapping numbers and calibration image and follow arrival and
// removal; no touchscreen shows text 91 and quits; a second start raises the first; the region
// spin wraps; Reset clears the calibration status and keeps the touch areas; minimised, the main
// dialog shows its icon.
#include "classic_machine.h"

namespace cplclassic::testing {
namespace {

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
    ExpectStaticTextsFit(main, MainDialogTemplate());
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

TEST_F(ClassicPanel, MinimisedTheMainDialogShowsItsIconAndAClickBringsItBackWhole) {
    Attach();
    auto program = Start();
    const HWND main = WaitForMain();
    ASSERT_NE(main, nullptr);
    RECT normal{};
    GetWindowRect(main, &normal);
    EXPECT_NE(SendMessageA(main, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageA(main, WM_GETICON, ICON_SMALL, 0), 0);

    auto& desktop = machine_.Component<Desktop>();
    ASSERT_TRUE(desktop.PressMinimizeBox(main));
    ASSERT_TRUE(WaitFor([&] { return IsIconic(main) != FALSE; }));
    ExpectPicture(main, "classic_minimised");

    RECT icon{};
    GetWindowRect(main, &icon);
    const POINT middle{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
    desktop.InjectPointer(middle, Desktop::PointerAction::LeftDown);
    desktop.InjectPointer(middle, Desktop::PointerAction::LeftUp);
    ASSERT_TRUE(WaitFor([&] { return IsIconic(main) == FALSE; }));
    RECT back{};
    GetWindowRect(main, &back);
    EXPECT_EQ(back.left, normal.left);
    EXPECT_EQ(back.top, normal.top);
    EXPECT_EQ(back.right, normal.right);
    EXPECT_EQ(back.bottom, normal.bottom);
    // Its buttons take clicks again.
    ClickItem(main, kExitButton);
    EXPECT_EQ(program->Wait(10000), platform::WaitResult::Signaled);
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
    // The spin has let the pointer go too: a press while it holds the capture would be its own.
    EXPECT_TRUE(WaitFor([&] {
        char text[32] = {};
        GetWindowTextA(region, text, sizeof text);
        return std::string(text) == "Bottom Half" && GetCapture() == nullptr;
    }));

    const HWND reset = GetDlgItem(main, kResetButton);
    ASSERT_TRUE(IsWindowEnabled(reset));
    GetClientRect(reset, &rect);
    ClickControl(reset, rect.right / 2, rect.bottom / 2);
    // The refreshed list shows the touchscreen uncalibrated, and the buttons come back in their
    // final states when the click has been handled: Exit on, Reset off. The device is read only
    // then, not while the panel uses it.
    const HWND list = GetDlgItem(main, kTouchscreenList);
    const HWND exit = GetDlgItem(main, kExitButton);
    ASSERT_TRUE(WaitFor([&] {
        return IsWindowEnabled(exit) != FALSE && IsWindowEnabled(reset) == FALSE &&
               ItemImage(list, 0) == 0;
    }));
    const yol::DeviceConfig after = ReadDeviceConfig(Touchscreens()[0]);
    EXPECT_EQ(+after.CalibrateStatus, 0);
    EXPECT_EQ(+after.DefaultTouchArea.MinX, 1000);
    PostMessageA(GetDlgItem(main, kExitButton), BM_CLICK, 0, 0);
    EXPECT_EQ(program->Wait(10000), platform::WaitResult::Signaled);
}

TEST_F(ClassicPanel, AboutShowsTheTouchscreensVersionsAndIsPainted) {
    Attach(sim::ControllerFamily::PointFrame, 0x84);
    auto program = Start();
    const HWND main = WaitForMain();
    ASSERT_NE(main, nullptr);
    ClickItem(main, kAboutButton);
    const HWND about = WaitForDialogWith(kAboutOk);
    ASSERT_NE(about, nullptr);
    char title[32] = {};
    GetWindowTextA(about, title, sizeof title);
    EXPECT_STREQ(title, "About");
    EXPECT_FALSE(TextOf(about, kFirmwareText).empty());
    EXPECT_EQ(TextOf(about, 1152), "Firmware:");
    // The extended barcode does not end in 'S' or 'N': the plain one is shown.
    EXPECT_EQ(TextOf(about, kBarcodeText), "BC0080-2600773100080");
    ExpectStaticTextsFit(about, AboutDialogTemplate());
    ExpectPicture(about, "classic_about");
    ClickItem(about, kAboutOk);
    ASSERT_TRUE(WaitFor(
        [&] { return !IsWindow(about) && IsWindowEnabled(GetDlgItem(main, kExitButton)); }));
    PostMessageA(GetDlgItem(main, kExitButton), BM_CLICK, 0, 0);
    EXPECT_EQ(program->Wait(10000), platform::WaitResult::Signaled);
}

// Barcodes filling their whole block without a terminator are shown whole and no further: the
// extended one when it ends in 'N', else the plain one.
TEST_F(ClassicPanel, AboutShowsABarcodeFillingItsWholeBlockWithoutATerminator) {
    auto& device = Attach();
    auto program = Start();
    const HWND main = WaitForMain();
    ASSERT_NE(main, nullptr);
    std::array<std::uint8_t, 32> plain{};
    plain.fill('3');
    std::array<std::uint8_t, 58> extended{};
    extended.fill('7');
    // Written in place: g++ 12 at -O2 takes a concatenated temporary moved into the array for an
    // overrun of the array.
    std::string longestBarcode(58, '7');
    longestBarcode.back() = 'N';
    const struct {
        char extendedLast;
        std::string shown;
    } cases[] = {
        {'N', longestBarcode},
        {'X', std::string(32, '3')},
    };
    device.Controller().SetBlock(sim::BlockId::Barcode, plain);
    for (const auto& c : cases) {
        extended.back() = static_cast<std::uint8_t>(c.extendedLast);
        device.Controller().SetBlock(sim::BlockId::ExtendedBarcode, extended);
        ClickItem(main, kAboutButton);
        const HWND about = WaitForDialogWith(kAboutOk);
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(TextOf(about, kBarcodeText), c.shown) << c.extendedLast;
        ExpectStaticTextsFit(about, AboutDialogTemplate());
        if (c.extendedLast == 'N') {
            ExpectPicture(about, "classic_about_longest_barcode");
        }
        ClickItem(about, kAboutOk);
        ASSERT_TRUE(WaitFor(
            [&] { return !IsWindow(about) && IsWindowEnabled(GetDlgItem(main, kExitButton)); }));
    }
    PostMessageA(GetDlgItem(main, kExitButton), BM_CLICK, 0, 0);
    EXPECT_EQ(program->Wait(10000), platform::WaitResult::Signaled);
}

TEST_F(ClassicPanel, HelpOpensTheManualOrSaysWhyNot) {
    Attach();
    auto program = Start();
    const HWND main = WaitForMain();
    ASSERT_NE(main, nullptr);
    const HWND exit = GetDlgItem(main, kExitButton);
    // No manual beside the program.
    ClickItem(main, kHelpButton);
    ASSERT_TRUE(WaitFor([&] { return Boxes().size() == 1 && IsWindowEnabled(exit) != FALSE; }));
    EXPECT_EQ(Boxes()[0].text, "The user manual could not be found.");
    EXPECT_EQ(Boxes()[0].caption, "Information");
    EXPECT_EQ(Boxes()[0].type & 0xF0u, static_cast<UINT>(MB_ICONINFORMATION));
    // A manual, but no program for it.
    WriteProgramFile("Classic\\1033\\UserManual.pdf", "%PDF");
    ClickItem(main, kHelpButton);
    ASSERT_TRUE(WaitFor([&] { return Boxes().size() == 2 && IsWindowEnabled(exit) != FALSE; }));
    EXPECT_EQ(Boxes()[1].text, "No program opens the user manual.");
    // A reader for it: the manual opens.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ".pdf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("Reader"), 7);
    RegCloseKey(key);
    ClickItem(main, kHelpButton);
    const auto& shell = machine_.Component<platform::shell::ShellRecords>();
    ASSERT_TRUE(
        WaitFor([&] { return shell.Opened().size() == 1 && IsWindowEnabled(exit) != FALSE; }));
    EXPECT_EQ(shell.Opened()[0].file, "C:\\Program Files\\Yol\\Classic\\1033\\UserManual.pdf");
    EXPECT_EQ(Boxes().size(), 2u);
    PostMessageA(exit, BM_CLICK, 0, 0);
    EXPECT_EQ(program->Wait(10000), platform::WaitResult::Signaled);
}

}  // namespace
}  // namespace cplclassic::testing
