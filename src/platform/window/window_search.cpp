// Finding top-level windows by class and title, and the machine's foreground window.
#include "platform/core/ascii_case.h"
#include "platform/core/machine.h"
#include "platform/window/foreground_window.h"
#include "platform/window/win32_window.h"
#include "platform/window/window_manager.h"

namespace platform::win32 {

// Returns the first top-level window, in the manager's order, whose class name matches regardless
// of ASCII case and whose title matches exactly; a null class or title matches any window. Success
// clears the last error. No match, no window manager or an atom class leaves ERROR_FILE_NOT_FOUND
// and returns null.
HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    auto* windows = ThisMachine().FindComponent<window::WindowManager>();
    // Class atoms are not kept: a class is found by name only.
    const bool atom = className != nullptr && reinterpret_cast<std::uintptr_t>(className) < 0x10000;
    if (windows != nullptr && !atom) {
        for (const auto& window : windows->TopLevelWindows()) {
            const bool classMatches =
                className == nullptr || EqualNoCase(window->windowClass->name, className);
            const bool titleMatches = windowName == nullptr || window->title == windowName;
            if (classMatches && titleMatches) {
                SetLastError(ERROR_SUCCESS);
                return window->handle;
            }
        }
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

// The window comes from the handle through the manager. A handle the manager does not know sets
// ERROR_INVALID_WINDOW_HANDLE and returns FALSE.
BOOL SetForegroundWindow(HWND handle) {
    auto* windows = ThisMachine().FindComponent<window::WindowManager>();
    auto window = windows != nullptr ? windows->Find(handle) : nullptr;
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A child brings its top-level window forward.
    while (window->parent != nullptr) {
        auto parent = windows->Find(window->parent);
        // The walk stops at the last ancestor the manager still knows, so a parent handle it
        // cannot find leaves that window as the foreground.
        if (parent == nullptr) {
            break;
        }
        window = std::move(parent);
    }
    ThisMachine().Component<window::ForegroundWindow>().Set(window->handle);
    return TRUE;
}

HWND GetForegroundWindow() {
    Machine& machine = ThisMachine();
    auto* foreground = machine.FindComponent<window::ForegroundWindow>();
    auto* windows = machine.FindComponent<window::WindowManager>();
    if (foreground == nullptr || windows == nullptr) {
        return nullptr;
    }
    const HWND handle = foreground->Get();
    // A stored handle of a window the manager no longer finds reads as null, as does a machine
    // that lacks either component.
    return windows->Find(handle) != nullptr ? handle : nullptr;
}

}  // namespace platform::win32
