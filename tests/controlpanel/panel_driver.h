// Drives the control panel program YolCpl.exe on a machine as a person would: starts it and waits
// for its window, clicks items by hit code or position, turns the wheel, uses the caption's close
// box and the tray icon, reads back what it shows, and ends it through the tray menu.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "controlpanel/app/panel_artwork.h"
#include "controlpanel/app/panel_snapshot.h"
#include "controlpanel/app/panel_window.h"
#include "controlpanel/app/yolcpl_app.h"
#include "platform/core/machine.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/menus.h"
#include "platform/shell/shell_records.h"

namespace controlpanel::testing {

using namespace platform::win32;

class PanelDriver {
  public:
    explicit PanelDriver(platform::Machine& machine) : host_(machine) {}
    ~PanelDriver() { Exit(); }
    PanelDriver(const PanelDriver&) = delete;
    PanelDriver& operator=(const PanelDriver&) = delete;

    std::shared_ptr<platform::Process> Start() {
        return host_.StartProgram({app::kProgramFile, {}}, [] { return app::RunYolCpl(); });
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
            host_.Clock().Sleep(10);
        }
        return done();
    }

    // Lets the panel take what was sent to it.
    void Settle() { host_.Clock().Sleep(100); }

    app::PanelSnapshot Snapshot() {
        app::PanelSnapshot snapshot;
        EXPECT_TRUE(app::ReadPanelSnapshot(window_, snapshot));
        return snapshot;
    }

    platform::win32::POINT ScreenPoint(platform::win32::POINT client) {
        ClientToScreen(window_, &client);
        return client;
    }

    // A press and release on the item with the hit code.
    void ClickCode(int code) {
        platform::win32::POINT centre{};
        ASSERT_TRUE(app::ItemCentreOfCode(Snapshot(), code, centre)) << "code " << code;
        ClickAt(centre);
    }
    void ClickAt(platform::win32::POINT client) {
        auto& desktop = host_.Component<platform::window::Desktop>();
        const platform::win32::POINT screen = ScreenPoint(client);
        desktop.InjectPointer(screen, platform::window::Desktop::PointerAction::LeftDown);
        desktop.InjectPointer(screen, platform::window::Desktop::PointerAction::LeftUp);
        Settle();
    }

    // A press at one client point, the pointer moved to another with the button down, a release.
    void DragFrom(POINT from, POINT to) {
        auto& desktop = host_.Component<platform::window::Desktop>();
        using Action = platform::window::Desktop::PointerAction;
        desktop.InjectPointer(ScreenPoint(from), Action::LeftDown);
        desktop.InjectPointer(ScreenPoint(to), Action::Move);
        desktop.InjectPointer(ScreenPoint(to), Action::LeftUp);
        Settle();
    }

    // The pointer rests on a client point (off the items: nothing shows its hover image).
    void MovePointer(POINT client) {
        host_.Component<platform::window::Desktop>().InjectPointer(
            ScreenPoint(client), platform::window::Desktop::PointerAction::Move);
        Settle();
    }

    // The panel's window as it is painted now.
    platform::window::SurfacePtr Picture() {
        return host_.Component<platform::window::Desktop>().WindowPicture(window_);
    }

    void Wheel(int notches) {
        host_.Component<platform::window::Desktop>().InjectWheel(notches);
        Settle();
    }

    void TrayClick(platform::win32::UINT mouseMessage) {
        host_.Component<platform::shell::NotificationArea>().Click(window_, app::kTrayIconId,
                                                                   mouseMessage);
        Settle();
    }

    void ChooseFromTrayMenu(platform::win32::UINT command) {
        auto& menus = host_.Component<platform::window::MenuTracking>();
        const std::size_t before = menus.Shown().size();
        host_.Component<platform::shell::NotificationArea>().Click(window_, app::kTrayIconId,
                                                                   platform::win32::WM_RBUTTONUP);
        ASSERT_TRUE(WaitUntil([&] { return menus.Shown().size() > before; }));
        EXPECT_TRUE(menus.Choose(command));
        Settle();
    }

    std::optional<platform::shell::TrayIcon> TrayIcon() {
        return host_.Component<platform::shell::NotificationArea>().Find(window_, app::kTrayIconId);
    }

    std::shared_ptr<platform::Process> program_;
    platform::win32::HWND window_ = nullptr;

  private:
    platform::Machine& host_;
};

}  // namespace controlpanel::testing
