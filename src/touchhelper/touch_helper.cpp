/*
 * Ties the helper's hidden window to its work. Start registers raw input and prepares state once.
 * OnMessage routes each message to the settings reload, the orientation report or the raw input
 * beep. All of them share the TouchHelper's one HelperState by reference.
 */
#include "touchhelper/touch_helper.h"

#include "platform/core/win32_base.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/rawinput/win32_raw_input.h"
#include "touchhelper/display_rotation.h"
#include "touchhelper/orientation_report.h"
#include "touchhelper/raw_input_beep.h"
#include "touchhelper/touchscreen_list.h"

namespace touchhelper {
namespace {

using namespace platform::win32;

constexpr USHORT kDesktopPage = 0x01;
constexpr USHORT kMouseUsage = 0x02;
constexpr USHORT kDigitizerPage = 0x0D;
constexpr USHORT kTouchScreenUsage = 0x04;

bool RegisterForRawInput(HWND window) {
    const RAWINPUTDEVICE devices[] = {
        {kDesktopPage, kMouseUsage, RIDEV_INPUTSINK, window},
        {kDigitizerPage, kTouchScreenUsage, RIDEV_INPUTSINK, window},
    };
    return RegisterRawInputDevices(devices, 2, sizeof(RAWINPUTDEVICE)) != FALSE;
}

// Out of sight: no place on the screen and no button in the task bar.
void HideAsToolWindow(HWND window) {
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOZORDER);
    ShowWindow(window, SW_HIDE);
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_EXSTYLE));
    // Clearing WS_EX_APPWINDOW and setting WS_EX_TOOLWINDOW keeps the window off the task bar;
    // other extended styles are kept.
    SetWindowLongPtrA(window, GWL_EXSTYLE, (style & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
}

}  // namespace

bool IsWindows7Flag() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version)) {
        return false;
    }
    return version.dwMajorVersion > 5 && version.dwMinorVersion != 0;
}

TouchHelper::TouchHelper() {
    state_.configChangedMessage = RegisterWindowMessageA("DriverConfigChanged");
}

bool TouchHelper::Start(HWND window) {
    if (!RegisterForRawInput(window)) {
        return false;
    }
    state_.windows7 = IsWindows7Flag();
    // The repair runs after the flag is taken because the values it writes depend on it.
    RepairDriverConfig(state_.windows7);
    HideAsToolWindow(window);
    return true;
}

void TouchHelper::OnMessage(UINT message, WPARAM, LPARAM lParam) {
    // The message != 0 test stops a failed registration, which returns 0, from matching message 0.
    // The reload keeps the product already followed.
    if (message == state_.configChangedMessage && message != 0) {
        LoadDriverConfig(state_, state_.followedProductId);
    } else if (message == WM_DISPLAYCHANGE) {
        SendOrientationToDevices(GetDisplayRotation());
    } else if (message == WM_INPUT) {
        OnRawInput(state_, lParam);
    }
}

}  // namespace touchhelper
