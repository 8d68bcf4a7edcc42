// Focus, capture and key state in the Win32 shape.
#include "platform/core/machine.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/win32_desktop.h"

namespace platform::win32 {

namespace {

window::Desktop& TheDesktop() {
    return ThisMachine().Component<window::Desktop>();
}

}  // namespace

HWND SetFocus(HWND window) {
    auto& desktop = TheDesktop();
    // A null window clears the focus; a dead non-null handle returns null and leaves the focus as
    // it was.
    if (window != nullptr && IsWindow(window) == FALSE) {
        return nullptr;
    }
    const HWND previous = desktop.Input().SetFocus(window);
    // Refocusing the same window sends no messages. Otherwise the old window gets WM_KILLFOCUS
    // before the new one gets WM_SETFOCUS, each naming the other.
    if (previous == window) {
        return previous;
    }
    if (previous != nullptr && IsWindow(previous)) {
        SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    }
    if (window != nullptr) {
        SendMessageA(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    }
    return previous;
}

HWND GetFocus() {
    const HWND focus = TheDesktop().Input().Focus();
    // A focus or capture handle whose window has since gone reads as null.
    return IsWindow(focus) ? focus : nullptr;
}

HWND SetCapture(HWND window) {
    if (IsWindow(window) == FALSE) {
        return nullptr;
    }
    const HWND previous = TheDesktop().Input().SetCapture(window);
    // Capturing again with the same window sends no WM_CAPTURECHANGED; a different, still live
    // holder is told the new window in lParam.
    if (previous != nullptr && previous != window && IsWindow(previous)) {
        SendMessageA(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    }
    return previous;
}

BOOL ReleaseCapture() {
    // Succeeds even when nothing held the capture.
    const HWND previous = TheDesktop().Input().SetCapture(nullptr);
    if (previous != nullptr && IsWindow(previous)) {
        SendMessageA(previous, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture() {
    const HWND capture = TheDesktop().Input().Capture();
    return IsWindow(capture) ? capture : nullptr;
}

SHORT GetKeyState(int key) {
    // Only the key's low byte is looked up, so 0x141 reads as 0x41; a down key gives 0x8000 and no
    // toggle bit is ever set.
    return TheDesktop().Input().IsDown(static_cast<WPARAM>(key & 0xFF)) ? static_cast<SHORT>(0x8000)
                                                                        : SHORT{0};
}

SHORT GetAsyncKeyState(int key) {
    // There is no separate asynchronous state; it reads the same table as GetKeyState.
    return GetKeyState(key);
}

HWND WindowFromPoint(POINT point) {
    return TheDesktop().WindowAt(point);
}

}  // namespace platform::win32
