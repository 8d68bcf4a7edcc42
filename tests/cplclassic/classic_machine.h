// A machine with the USB driver installed, simulated touchscreens, the classic panel's resources
// and language texts, and the program YolCplClassic.exe started and driven as a person would.
// ClassicProgram adds the program to a machine fixture (the control panel's, or the calibration
// window's with its finger); ClassicPanel is the one on the control panel's machine.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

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

using platform::window::Desktop;
using namespace platform::win32;

// Adds the classic program to whatever machine fixture it derives from, which must give it
// machine_ with Component, StartProgram and Clock. The constructor installs the program into
// folder_, Start runs it as a process, and the helpers find its windows, click and press keys
// through the simulated desktop, and read the touchscreens' DeviceConfig directly.
template <class MachineFixture>
class ClassicProgram : public MachineFixture {
  protected:
    template <class... Args>
    explicit ClassicProgram(Args&&... args) : MachineFixture(std::forward<Args>(args)...) {
        this->machine_.template Component<Desktop>();
        folder_ = InstallClassicPanel(this->machine_);
        // Every message box is answered with OK at once, so a box never blocks the program; tests
        // read what was shown through Boxes().
        this->machine_.template Component<platform::shell::MessageBoxes>().SetAnswerer(
            [](const platform::shell::MessageBoxRecord&) { return IDOK; });
    }
    // Runs YolCplClassicMain as the program file in folder_; the returned process lets a test Wait
    // for its end and read ExitCode.
    std::shared_ptr<platform::Process> Start() {
        return this->machine_.StartProgram({kProgramFile, folder_, false},
                                           [] { return YolCplClassicMain(); });
    }
    // EnumWindows callback: returning FALSE stops the walk at the first visible window carrying
    // kMainWindowProperty, written through param, which must point to an HWND.
    static BOOL FindMain(HWND window, LPARAM param) {
        if (GetPropA(window, kMainWindowProperty) != nullptr && IsWindowVisible(window)) {
            *reinterpret_cast<HWND*>(param) = window;
            return FALSE;
        }
        return TRUE;
    }
    // The main dialog once it shows, with the list filled.
    HWND WaitForMain() {
        // Up to 500 tries 10 ms apart on the machine's clock, so 5 s of simulated time; nullptr on
        // timeout, which callers assert against.
        for (int i = 0; i < 500; ++i) {
            HWND main = nullptr;
            EnumWindows(&FindMain, reinterpret_cast<LPARAM>(&main));
            if (main != nullptr) {
                return main;
            }
            this->machine_.Clock().Sleep(10);
        }
        return nullptr;
    }
    template <class Condition>
    bool WaitFor(Condition condition) {
        // The condition is tested before each sleep, so one already true returns without advancing
        // the clock; at most 2000 × 10 ms = 20 s of simulated time.
        for (int i = 0; i < 2000; ++i) {
            if (condition()) {
                return true;
            }
            this->machine_.Clock().Sleep(10);
        }
        return false;
    }
    // LVM_GETITEMTEXT reads only pszText and cchTextMax here, for subitem 0; longer text is cut to
    // 63 characters, and a failed read leaves the zeroed buffer, an empty string.
    static std::string ItemText(HWND list, int index) {
        char text[64] = {};
        LVITEMA item{};
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&item));
        return text;
    }
    // If the message fails, iImage keeps its zero start, the same value as the first image.
    static int ItemImage(HWND list, int index) {
        LVITEMA item{};
        item.mask = LVIF_IMAGE;
        item.iItem = index;
        SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        return item.iImage;
    }
    // Reads the config, changes the three numbers and writes it back, so the other fields are
    // kept. Each number is cut to a byte: 257 would be stored as 1. MinX is set to 1000 so a test
    // can check that the touch area outlives Reset.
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
    // EXPECT rather than ASSERT because gtest's ASSERT macros return only from void functions; on
    // a failed open the zeroed config comes back.
    yol::DeviceConfig ReadDeviceConfig(const std::string& path) {
        YolDeviceHandle handle = nullptr;
        yol::DeviceConfig config{};
        EXPECT_NE(Yol_OpenTouchScreen(path.c_str(), &handle), 0);
        GetDeviceConfig(handle, &config);
        Yol_CloseTouchScreen(handle);
        return config;
    }
    // dx and dy are client coordinates of the control, turned into screen coordinates; the press
    // and release fall on the same point, making one click.
    void ClickControl(HWND control, int dx, int dy) {
        POINT at{dx, dy};
        ClientToScreen(control, &at);
        auto& desktop = this->machine_.template Component<Desktop>();
        desktop.InjectPointer(at, Desktop::PointerAction::LeftDown);
        desktop.InjectPointer(at, Desktop::PointerAction::LeftUp);
    }
    // Carries the wanted id in and the window found out through EnumWindows' LPARAM.
    struct ChildSearch {
        int id;
        HWND found;
    };
    // Stops the walk at the first visible top-level window with a child of that id.
    static BOOL FindWithChild(HWND window, LPARAM param) {
        auto* search = reinterpret_cast<ChildSearch*>(param);
        SetLastError(0);
        if (IsWindowVisible(window) && GetDlgItem(window, search->id) != nullptr) {
            search->found = window;
            return FALSE;
        }
        return TRUE;
    }
    // The visible top-level window that holds a control of that id, once it shows.
    HWND WaitForDialogWith(int controlId) {
        // The result of WaitFor is not used: on timeout found is still nullptr, which is returned.
        ChildSearch search{controlId, nullptr};
        WaitFor([&] {
            EnumWindows(&FindWithChild, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        });
        return search.found;
    }
    // A click in the middle of a dialog's control.
    void ClickItem(HWND dialog, int id) {
        // GetClientRect starts at 0,0, so halving right and bottom gives the middle: a 75 × 23
        // button is clicked at 37,11.
        const HWND control = GetDlgItem(dialog, id);
        RECT rect{};
        GetClientRect(control, &rect);
        ClickControl(control, rect.right / 2, rect.bottom / 2);
    }
    static std::string TextOf(HWND dialog, int id) {
        // Texts longer than 127 characters come back cut short.
        char text[128] = {};
        GetWindowTextA(GetDlgItem(dialog, id), text, sizeof text);
        return text;
    }
    static bool Enabled(HWND dialog, int id) {
        return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
    }
    static bool Checked(HWND dialog, int id) {
        return SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // Every shown static text of the dialog fits its control on the one line the control draws:
    // none is cut at its right edge.
    static void ExpectStaticTextsFit(HWND dialog, const platform::framework::DialogTemplate& made) {
        for (const auto& item : made.items) {
            const HWND control = GetDlgItem(dialog, item.id);
            // Only visible statics drawing text are measured; bitmap statics and controls missing
            // from the dialog are skipped.
            if (item.className != "STATIC" || (item.style & SS_TYPEMASK) == SS_BITMAP ||
                control == nullptr || !IsWindowVisible(control)) {
                continue;
            }
            const std::string text = TextOf(dialog, item.id);
            HDC dc = GetDC(control);
            const auto font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
            // Measures with the font the control draws with; without one the DC's default font is
            // used.
            HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
            SIZE size{};
            GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
            // The old font is put back before the DC is released.
            if (old != nullptr) {
                SelectObject(dc, old);
            }
            ReleaseDC(control, dc);
            RECT client{};
            GetClientRect(control, &client);
            // Compared with the client width alone, since the control draws its text on a single
            // line.
            EXPECT_LE(size.cx, client.right - client.left)
                << "static " << item.id << " \"" << text << "\" " << size.cx << " px";
        }
    }
    // The window as the desktop shows it, against its reference picture.
    void ExpectPicture(HWND window, const std::string& name) {
        // The desktop has no picture of the window until it has shown it, so this waits for one
        // first.
        ASSERT_TRUE(WaitFor([&] {
            return this->machine_.template Component<Desktop>().WindowPicture(window) != nullptr;
        }));
        this->machine_.Clock().Sleep(50);  // what was posted is painted
        auto picture = this->machine_.template Component<Desktop>().WindowPicture(window);
        platform::window::testing::ExpectLooksLikeReference(picture.get(), name);
    }
    // A press and a release, one keystroke.
    void PressKey(WPARAM key) {
        auto& desktop = this->machine_.template Component<Desktop>();
        desktop.InjectKey(key, true);
        desktop.InjectKey(key, false);
    }
    // The boxes shown so far, in order, so tests can index them.
    std::vector<platform::shell::MessageBoxRecord> Boxes() {
        return this->machine_.template Component<platform::shell::MessageBoxes>().Records();
    }

    std::filesystem::path folder_;  // where the program is installed
};

// Joins the control panel's machine with gtest's Test so that TEST_F can use it; the options go
// straight to the machine.
class PanelFixture : public controlpanel::testing::PanelMachine, public ::testing::Test {
  protected:
    explicit PanelFixture(platform::MachineOptions options) : PanelMachine(options) {}
};

class ClassicPanel : public ClassicProgram<PanelFixture> {
  protected:
    // By default the machine is the one OnWindows(10, 0) describes; a derived fixture may pass
    // other options.
    explicit ClassicPanel(platform::MachineOptions options = controlpanel::testing::OnWindows(10,
                                                                                              0))
        : ClassicProgram(options) {}
};

}  // namespace cplclassic::testing
