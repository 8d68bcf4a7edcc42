// The touch helper's work on its hidden window: starting (raw input, the Windows 7 flag, the
// right-click repair, hiding the window) and the three messages it answers. The dialog of the
// program hands both to it; tests drive it on a plain window.
#pragma once

#include "platform/window/window_types.h"
#include "touchhelper/helper_state.h"

namespace touchhelper {

class TouchHelper {
  public:
    // Takes the number of the settings broadcast "DriverConfigChanged".
    TouchHelper();

    // Registers the window for mouse and touch-screen raw input (also in the background); when
    // that fails nothing else happens and the result is false. Then takes the Windows 7 flag,
    // repairs the right-click settings and hides the window as a tool window at (0, 0).
    bool Start(platform::win32::HWND window);

    // The settings broadcast, WM_DISPLAYCHANGE and WM_INPUT; other messages are not its business.
    // The window's default handling follows in every case.
    void OnMessage(platform::win32::UINT message, platform::win32::WPARAM wParam,
                   platform::win32::LPARAM lParam);

    const HelperState& State() const { return state_; }

  private:
    HelperState state_;
};

// Windows 7 flag: the version the program is told has a major number above 5 and a minor number
// other than 0.
bool IsWindows7Flag();

}  // namespace touchhelper
