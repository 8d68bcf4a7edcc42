// Enumerating top-level windows, window properties and enabled state.
#include <string>

#include "platform/core/ascii_case.h"
#include "platform/core/machine.h"
#include "platform/window/win32_window.h"
#include "platform/window/window_manager.h"

namespace platform::win32 {

namespace {

// Looks up the machine's window manager. A machine without one, or a handle that Find rejects,
// gives null with ERROR_INVALID_WINDOW_HANDLE set.
std::shared_ptr<window::Window> Existing(HWND handle) {
    auto* windows = ThisMachine().FindComponent<window::WindowManager>();
    auto window = windows != nullptr ? windows->Find(handle) : nullptr;
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return window;
}

// A property name may be an atom (below 0x10000), kept as "#<number>".
std::string PropertyKey(LPCSTR name) {
    // A value below 0x10000 is an atom, not a pointer: atom 49153 gives the key "#49153". A string
    // name is upper-cased, so "MyProp" and "myprop" share one entry.
    const auto value = reinterpret_cast<std::uintptr_t>(name);
    if (value < 0x10000) {
        return "#" + std::to_string(value);
    }
    std::string key = name;
    for (char& c : key) {
        c = AsciiUpper(c);
    }
    return key;
}

}  // namespace

BOOL EnumWindows(WNDENUMPROC callback, LPARAM param) {
    if (callback == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A machine with no window manager counts as having no windows, and the walk succeeds.
    auto* windows = ThisMachine().FindComponent<window::WindowManager>();
    if (windows == nullptr) {
        return TRUE;
    }
    // A snapshot: windows made or destroyed by the callback do not disturb the walk.
    for (const auto& window : windows->TopLevelWindows()) {
        // Each window is checked again with Find just before its callback, so one destroyed
        // earlier in the walk is skipped. The result is TRUE even when the callback stops the
        // walk.
        if (windows->Find(window->handle) != nullptr && callback(window->handle, param) == FALSE) {
            break;
        }
    }
    return TRUE;
}

BOOL SetPropA(HWND handle, LPCSTR name, HANDLE value) {
    auto window = Existing(handle);
    if (window == nullptr || name == nullptr) {
        return FALSE;
    }
    // Properties share geometryMutex with the title and rect, so readers on other threads see
    // whole updates.
    std::lock_guard lock(window->geometryMutex);
    window->properties[PropertyKey(name)] = reinterpret_cast<std::uintptr_t>(value);
    return TRUE;
}

HANDLE GetPropA(HWND handle, LPCSTR name) {
    auto window = Existing(handle);
    if (window == nullptr || name == nullptr) {
        return nullptr;
    }
    std::lock_guard lock(window->geometryMutex);
    const auto found = window->properties.find(PropertyKey(name));
    return found == window->properties.end() ? nullptr : reinterpret_cast<HANDLE>(found->second);
}

HANDLE RemovePropA(HWND handle, LPCSTR name) {
    auto window = Existing(handle);
    if (window == nullptr || name == nullptr) {
        return nullptr;
    }
    std::lock_guard lock(window->geometryMutex);
    const auto found = window->properties.find(PropertyKey(name));
    if (found == window->properties.end()) {
        return nullptr;
    }
    const auto value = found->second;
    window->properties.erase(found);
    return reinterpret_cast<HANDLE>(value);
}

BOOL EnableWindow(HWND handle, BOOL enable) {
    auto window = Existing(handle);
    if (window == nullptr) {
        return FALSE;
    }
    // fetch_and and fetch_or change the bit and return the old style in one atomic step, so each
    // concurrent caller sees the state from just before its own change.
    const DWORD before = enable != FALSE ? window->style.fetch_and(~WS_DISABLED)
                                         : window->style.fetch_or(WS_DISABLED);
    const bool wasDisabled = (before & WS_DISABLED) != 0;
    // WM_ENABLE is sent only when the state changes: enable=TRUE on a window that was already
    // enabled sends nothing.
    if (wasDisabled == (enable != FALSE)) {
        SendMessageA(handle, WM_ENABLE, enable != FALSE ? TRUE : FALSE, 0);
    }
    // The result is the previous disabled state, not success: enabling a disabled window returns
    // TRUE.
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND handle) {
    auto window = Existing(handle);
    return window != nullptr && (window->style.load() & WS_DISABLED) == 0 ? TRUE : FALSE;
}

}  // namespace platform::win32
