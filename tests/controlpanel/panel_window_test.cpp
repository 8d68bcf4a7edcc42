// The control panel program end to end: YolCpl.exe started on a machine with the installed
// driver and simulated touchscreens, driven by the pointer, the wheel, the caption's close box
// and its tray icon, and read back through what it shows.
#include <array>

#include "controlpanel/app/panel_ids.h"
#include "panel_program.h"

namespace controlpanel::testing {
namespace {

// Two touchscreens are attached, so the list has two "No.N serial" entries and the first is
// selected. The version line must start with the driver and firmware text and must not hold the
// "0.00.0000" placeholder, which appears only when no touchscreen is selected.
TEST_F(PanelProgram, ListsBothTouchscreensWithTheFirstOnesVersionLine) {
    Attach();
    Attach(sim::ControllerFamily::Model85);
    Launch();
    const PanelSnapshot shown = Snapshot();
    ASSERT_EQ(shown.entries.size(), 2u);
    const auto paths = Touchscreens();
    ASSERT_EQ(paths.size(), 2u);
    ASSERT_NE(SerialOf(paths[0]), "");
    EXPECT_EQ(shown.entries[0], "No.1 " + SerialOf(paths[0]));
    EXPECT_EQ(shown.entries[1], "No.2 " + SerialOf(paths[1]));
    EXPECT_EQ(shown.selectedEntry, 0);
    EXPECT_EQ(shown.versionLine.rfind("Infrared touchscreen Driver:0.1, Firmware:", 0), 0u)
        << shown.versionLine;
    EXPECT_EQ(shown.versionLine.find("0.00.0000"), std::string::npos) << shown.versionLine;
    EXPECT_NE(shown.versionLine.find("Product:"), std::string::npos);
    EXPECT_EQ(shown.currentTab, app::kTabCalibration);
    EXPECT_EQ(shown.items[app::kCalibrationTabItem].text, "Calibration");

    // The list opens on a press and a press on the second row selects the second touchscreen.
    POINT list{};
    // The assert stops the test before clicking at the zero point if no item carries the list's
    // code.
    ASSERT_TRUE(app::ItemCentreOfCode(shown, app::kTouchscreenListCode, list));
    ClickAt(list);
    ASSERT_TRUE(Snapshot().listOpen);
    const RECT row = Snapshot().items[app::kTouchscreenListItem].rect;
    // One row is the height of the closed list box. In the open list, the first band from the
    // box's top keeps the choice, and entry k sits at band k+1. So the second entry (k = 1) is
    // pressed at top + 2 rows + half a row.
    const int rowHeight = (shown.items[app::kTouchscreenListItem].rect.bottom -
                           shown.items[app::kTouchscreenListItem].rect.top);
    ClickAt({(row.left + row.right) / 2,
             shown.items[app::kTouchscreenListItem].rect.top + 2 * rowHeight + rowHeight / 2});
    const PanelSnapshot second = Snapshot();
    EXPECT_FALSE(second.listOpen);
    EXPECT_EQ(second.selectedEntry, 1);
    // The line now describes the second device, which is of another family, so it must differ from
    // the first one's.
    EXPECT_NE(second.versionLine, shown.versionLine);
}

// In every theme the list opens on a press and a press on a row chooses its touchscreen; rows are
// where the theme draws them.
TEST_F(PanelProgram, TheListOpensAndChoosesInEveryTheme) {
    Attach();
    Attach(sim::ControllerFamily::Model85);
    Launch();
    // Each pass expects the theme to equal its index. This holds only because the Wheel(1) at the
    // end of the pass moves to the next theme.
    for (int theme = 0; theme < 3; ++theme) {
        SCOPED_TRACE("theme " + std::to_string(theme));
        ASSERT_EQ(Snapshot().currentTheme, theme);
        const int before = Snapshot().selectedEntry;
        // Toggles between entries 0 and 1, so each pass makes a real change of selection.
        const int wanted = 1 - before;
        POINT list{};
        ASSERT_TRUE(app::ItemCentreOfCode(Snapshot(), 7, list));
        ClickAt(list);
        const PanelSnapshot open = Snapshot();
        ASSERT_TRUE(open.listOpen);
        // The row rectangle is read from the opened list, because each theme draws its rows in its
        // own place.
        const RECT row = open.listRowRect;
        const int height = row.bottom - row.top;
        ClickAt({(row.left + row.right) / 2, row.top + (wanted + 1) * height + height / 2});
        const PanelSnapshot chosen = Snapshot();
        EXPECT_FALSE(chosen.listOpen);
        EXPECT_EQ(chosen.selectedEntry, wanted);
        // Opened again, a press on its first row closes it and keeps the choice.
        ClickAt(list);
        ASSERT_TRUE(Snapshot().listOpen);
        ClickAt({(row.left + row.right) / 2, row.top + height / 2});
        EXPECT_FALSE(Snapshot().listOpen);
        EXPECT_EQ(Snapshot().selectedEntry, wanted);
        // Moves to the next theme for the following pass.
        Wheel(1);
    }
}

// With no device, selectedEntry is -1 and the version line shows placeholders. Apply still gets as
// far as the information line, which says that nothing is selected.
TEST_F(PanelProgram, WithoutTouchscreensTheVersionLineShowsPlaceholdersAndActionsSayNone) {
    Launch();
    const PanelSnapshot shown = Snapshot();
    EXPECT_TRUE(shown.entries.empty());
    EXPECT_EQ(shown.selectedEntry, -1);
    EXPECT_NE(shown.versionLine.find("0.00.0000"), std::string::npos) << shown.versionLine;
    ClickCode(app::kTabSetting);
    EXPECT_EQ(Snapshot().currentTab, app::kTabSetting);
    ClickCode(app::kApplyCode);  // Apply
    EXPECT_EQ(Snapshot().informationLine, "No touchscreen is selected.");
}

// A tab changes only when the press and the release land on the same tab. The press and release
// are injected separately so that they can land on different tabs, and Settle lets the program
// handle them first.
TEST_F(PanelProgram, TabsAndSubTabsChangeOnlyOnAReleaseOverThePressedOne) {
    Attach();
    Launch();
    ClickCode(app::kTabDetection);
    EXPECT_EQ(Snapshot().currentTab, app::kTabDetection);
    // Pressed on Support, released on Setting: nothing.
    PanelSnapshot shown = Snapshot();
    POINT support{};
    POINT setting{};
    ASSERT_TRUE(app::ItemCentreOfCode(shown, app::kTabSupport, support));
    ASSERT_TRUE(app::ItemCentreOfCode(shown, app::kTabSetting, setting));
    auto& desktop = machine_.Component<Desktop>();
    desktop.InjectPointer(ScreenPoint(support), Desktop::PointerAction::LeftDown);
    desktop.InjectPointer(ScreenPoint(setting), Desktop::PointerAction::LeftUp);
    Settle();
    EXPECT_EQ(Snapshot().currentTab, app::kTabDetection);
    ClickCode(app::kTabSetting);
    shown = Snapshot();
    EXPECT_EQ(shown.currentTab, app::kTabSetting);
    // Entering the Setting tab starts on its Mode sub-tab.
    EXPECT_EQ(shown.currentSubTab, app::kSubTabMode);
    ClickCode(app::kSubTabSound);
    EXPECT_EQ(Snapshot().currentSubTab, app::kSubTabSound);
    ClickCode(app::kSubTabOption);
    EXPECT_EQ(Snapshot().currentSubTab, app::kSubTabOption);
}

// The wheel cycles the themes modulo 3 in both directions: forward 0→1→2→0, and one notch back
// from 0 gives 2. Theme 1 shifts the Calibration tab 40 px right, and theme 0 puts it back.
TEST_F(PanelProgram, ThreeWheelNotchesReturnToTheFirstThemeAndOneBackGivesTheThird) {
    Launch();
    const RECT tab = Snapshot().items[app::kCalibrationTabItem].rect;
    Wheel(1);
    PanelSnapshot shown = Snapshot();
    EXPECT_EQ(shown.currentTheme, 1);
    EXPECT_EQ(shown.items[app::kCalibrationTabItem].rect.left,
              tab.left + 40);  // theme 1 moves the tabs
    Wheel(1);
    EXPECT_EQ(Snapshot().currentTheme, 2);
    Wheel(1);
    shown = Snapshot();
    EXPECT_EQ(shown.currentTheme, 0);
    EXPECT_EQ(shown.items[app::kCalibrationTabItem].rect.left, tab.left);
    Wheel(-1);
    EXPECT_EQ(Snapshot().currentTheme, 2);
}

// The close box hides the window instead of ending the program: Wait(0) timing out shows the
// process is still running. The tray icon brings the window back by a double-click or by its
// Setting command, and its Exit command ends the process and removes the icon.
TEST_F(PanelProgram, TheCloseBoxHidesToTheTrayAndTheTrayShowsItAgain) {
    Attach();
    Launch();
    const auto icon = TrayIcon();
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->tip, "Touchscreen Control Panel");
    EXPECT_NE(icon->icon, nullptr);

    ASSERT_TRUE(machine_.Component<Desktop>().PressCloseBox(window_));
    Settle();
    EXPECT_FALSE(IsWindowVisible(window_));
    EXPECT_TRUE(Snapshot().hiddenToTray);
    EXPECT_EQ(program_->Wait(0), platform::WaitResult::Timeout);

    TrayClick(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(IsWindowVisible(window_));
    EXPECT_FALSE(Snapshot().hiddenToTray);

    ASSERT_TRUE(machine_.Component<Desktop>().PressCloseBox(window_));
    Settle();
    ChooseFromTrayMenu(app::kSettingCommand);
    EXPECT_TRUE(IsWindowVisible(window_));
    // The last shown menu is the tray menu just used. It has exactly two items, and Setting is its
    // default.
    const auto menus = machine_.Component<platform::window::MenuTracking>().Shown();
    ASSERT_FALSE(menus.empty());
    ASSERT_EQ(menus.back().menu.items.size(), 2u);
    EXPECT_EQ(menus.back().menu.items[app::kBackgroundItem].text, "&Setting");
    EXPECT_EQ(menus.back().menu.items[app::kPictureItem].text, "E&xit");
    EXPECT_EQ(menus.back().menu.defaultItem, 0);

    ChooseFromTrayMenu(app::kExitCommand);
    ASSERT_EQ(program_->Wait(5000), platform::WaitResult::Signaled);
    EXPECT_TRUE(machine_.Component<platform::shell::NotificationArea>().Icons().empty());
}

// A second start finds the running panel, shows it even from the tray, and then exits by itself.
// The first process keeps running and still owns the panel window.
TEST_F(PanelProgram, ASecondStartShowsTheFirstEvenFromTheTrayAndEnds) {
    Launch();
    ASSERT_TRUE(machine_.Component<Desktop>().PressCloseBox(window_));
    Settle();
    ASSERT_FALSE(IsWindowVisible(window_));
    auto second = Start();
    ASSERT_EQ(second->Wait(5000), platform::WaitResult::Signaled);
    Settle();
    EXPECT_TRUE(IsWindowVisible(window_));
    EXPECT_FALSE(Snapshot().hiddenToTray);
    EXPECT_EQ(app::FindPanelWindow(), window_);
    EXPECT_EQ(program_->Wait(0), platform::WaitResult::Timeout);
}

// Plugging and unplugging update the list while the window is shown. While it is hidden the list
// is not refreshed until it is shown again. Trace: 2 devices, unplug gives 1, attach while hidden
// still shows 1 and becomes 2 when shown, then another hidden attach keeps 2 until the
// double-click gives 3.
TEST_F(PanelProgram, PlugAndUnplugUpdateTheListButNotWhileHiddenInTheTray) {
    Attach();
    auto& second = Attach();
    Launch();
    ASSERT_EQ(Snapshot().entries.size(), 2u);
    second.Unplug();
    ASSERT_TRUE(WaitUntil([this] { return Snapshot().entries.size() == 1; }));

    ASSERT_TRUE(machine_.Component<Desktop>().PressCloseBox(window_));
    Settle();
    Attach();
    Settle();
    EXPECT_EQ(Snapshot().entries.size(), 1u);  // hidden: not yet
    ChooseFromTrayMenu(app::kSettingCommand);
    EXPECT_TRUE(WaitUntil([this] { return Snapshot().entries.size() == 2; }));

    // The tray icon's double-click shows and refreshes the same way.
    ASSERT_TRUE(machine_.Component<Desktop>().PressCloseBox(window_));
    Settle();
    Attach();
    Settle();
    EXPECT_EQ(Snapshot().entries.size(), 2u);
    TrayClick(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(IsWindowVisible(window_));
    EXPECT_TRUE(WaitUntil([this] { return Snapshot().entries.size() == 3; }));
}

// Every message box is answered with OK, so the modal box cannot hold up Launch. Of twelve devices
// only ten are listed, and the out-of-range box must appear once, not once for each extra device.
TEST_F(PanelProgram, TwelveTouchscreensListTenAndSayOutOfRangeOnce) {
    auto& boxes = machine_.Component<platform::shell::MessageBoxes>();
    boxes.SetAnswerer([](const platform::shell::MessageBoxRecord&) { return IDOK; });
    for (int i = 0; i < 12; ++i) {
        Attach();
    }
    Launch();
    EXPECT_EQ(Snapshot().entries.size(), 10u);
    int outOfRange = 0;
    for (const auto& box : boxes.Records()) {
        outOfRange += box.text == "Out of range";
    }
    EXPECT_EQ(outOfRange, 1);
}

// The 58-byte block holds 57 '7' bytes and a final 'S' with no terminator. Seeing all 58 followed
// directly by ", Product:" shows that nothing is cut off and nothing past the block is read.
TEST_F(PanelProgram, ABarcodeFillingItsWholeBlockWithoutATerminatorIsShownWhole) {
    auto& device = Attach();
    std::array<std::uint8_t, 58> barcode{};
    barcode.fill('7');
    barcode.back() = 'S';
    device.Controller().SetBlock(sim::BlockId::ExtendedBarcode, barcode);
    Launch();
    const std::string line = Snapshot().versionLine;
    EXPECT_NE(line.find("Barcode:" + std::string(57, '7') + "S, Product:"), std::string::npos)
        << line;
}

}  // namespace
}  // namespace controlpanel::testing
