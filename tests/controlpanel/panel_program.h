// The control panel program on a machine with the installed driver: YolCpl.exe started with its
// resources and English texts, driven by the pointer, the wheel, the caption's close box and its
// tray icon, and read back through what it shows.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "controlpanel/app/panel_artwork.h"
#include "controlpanel/app/panel_snapshot.h"
#include "controlpanel/app/panel_window.h"
#include "controlpanel/app/yolcpl_app.h"
#include "desktop_test_support.h"
#include "panel_machine.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/menus.h"
#include "platform/shell/shell_records.h"

namespace controlpanel::testing {

using app::PanelSnapshot;
using platform::window::Desktop;

class PanelProgram : public PanelMachine, public ::testing::Test {
  protected:
    explicit PanelProgram(platform::MachineOptions options = OnWindows(10, 0))
        : PanelMachine(options) {
        machine_.Component<Desktop>();  // the window system the program finds running
        InstallEnglishTexts();
        app::RegisterPanelResources(machine_);
    }
    ~PanelProgram() override { Exit(); }

    std::shared_ptr<platform::Process> Start() {
        return machine_.StartProgram({"YolCpl.exe", {}}, [] { return app::RunYolCpl(); });
    }

    // Starts the panel and waits until its window shows.
    void Launch() {
        program_ = Start();
        ASSERT_TRUE(WaitUntil([this] {
            window_ = app::FindPanelWindow();
            return window_ != nullptr && IsWindowVisible(window_) != FALSE;
        })) << "the panel never showed; ended: "
            << (program_->Wait(0) == platform::WaitResult::Signaled) << " code "
            << program_->ExitCode().value_or(-1) << " window " << app::FindPanelWindow();
        Settle();
    }

    // Ends the panel through the tray menu's "E&xit".
    void Exit() {
        if (program_ == nullptr || program_->Wait(0) == platform::WaitResult::Signaled) {
            return;
        }
        ChooseFromTrayMenu(app::kExitCommand);
        EXPECT_EQ(program_->Wait(5000), platform::WaitResult::Signaled);
    }

    bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
        for (int waited = 0; waited < ms; waited += 10) {
            if (done()) {
                return true;
            }
            machine_.Clock().Sleep(10);
        }
        return done();
    }

    // Lets the panel take what was sent to it.
    void Settle() { machine_.Clock().Sleep(100); }

    PanelSnapshot Snapshot() {
        PanelSnapshot snapshot;
        EXPECT_TRUE(app::ReadPanelSnapshot(window_, snapshot));
        return snapshot;
    }

    POINT ScreenPoint(POINT client) {
        ClientToScreen(window_, &client);
        return client;
    }

    // A press and release on the item with the hit code.
    void ClickCode(int code) {
        POINT centre{};
        ASSERT_TRUE(app::ItemCentreOfCode(Snapshot(), code, centre)) << "code " << code;
        ClickAt(centre);
    }
    void ClickAt(POINT client) {
        auto& desktop = machine_.Component<Desktop>();
        const POINT screen = ScreenPoint(client);
        desktop.InjectPointer(screen, Desktop::PointerAction::LeftDown);
        desktop.InjectPointer(screen, Desktop::PointerAction::LeftUp);
        Settle();
    }

    // A press at one client point, the pointer moved to another with the button down, a release.
    void DragFrom(POINT from, POINT to) {
        auto& desktop = machine_.Component<Desktop>();
        desktop.InjectPointer(ScreenPoint(from), Desktop::PointerAction::LeftDown);
        desktop.InjectPointer(ScreenPoint(to), Desktop::PointerAction::Move);
        desktop.InjectPointer(ScreenPoint(to), Desktop::PointerAction::LeftUp);
        Settle();
    }

    // The pointer rests on a client point (off the items: nothing shows its hover image).
    void MovePointer(POINT client) {
        machine_.Component<Desktop>().InjectPointer(ScreenPoint(client),
                                                    Desktop::PointerAction::Move);
        Settle();
    }

    // The panel's window as it is painted now.
    platform::window::SurfacePtr Picture() {
        return machine_.Component<Desktop>().WindowPicture(window_);
    }

    void Wheel(int notches) {
        machine_.Component<Desktop>().InjectWheel(notches);
        Settle();
    }

    void TrayClick(UINT mouseMessage) {
        machine_.Component<platform::shell::NotificationArea>().Click(window_, app::kTrayIconId,
                                                                      mouseMessage);
        Settle();
    }

    void ChooseFromTrayMenu(UINT command) {
        auto& menus = machine_.Component<platform::window::MenuTracking>();
        const std::size_t before = menus.Shown().size();
        machine_.Component<platform::shell::NotificationArea>().Click(window_, app::kTrayIconId,
                                                                      WM_RBUTTONUP);
        ASSERT_TRUE(WaitUntil([&] { return menus.Shown().size() > before; }));
        EXPECT_TRUE(menus.Choose(command));
        Settle();
    }

    std::optional<platform::shell::TrayIcon> TrayIcon() {
        return machine_.Component<platform::shell::NotificationArea>().Find(window_,
                                                                            app::kTrayIconId);
    }

    std::shared_ptr<platform::Process> program_;
    HWND window_ = nullptr;
};

}  // namespace controlpanel::testing
