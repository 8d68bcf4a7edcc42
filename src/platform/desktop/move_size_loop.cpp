// The system's moving and sizing of a window with the pointer (WM_SYSCOMMAND SC_MOVE / SC_SIZE):
// a loop on the window's thread that follows the captured pointer until the button is released.
// Each proposed rectangle goes to the window first (WM_MOVING / WM_SIZING), which may change it in
// place; Escape puts the window back where it was.
#include "platform/desktop/desktop.h"
#include "platform/desktop/win32_desktop.h"

namespace platform::window {

namespace {

using win32::LONG;
using win32::TRUE;

// The proposed rectangle for a pointer moved by (dx, dy) since the loop began.
win32::RECT Proposed(const win32::RECT& start, UINT edge, bool moving, LONG dx, LONG dy) {
    win32::RECT rect = start;
    if (moving) {
        rect.left += dx;
        rect.right += dx;
        rect.top += dy;
        rect.bottom += dy;
        return rect;
    }
    switch (edge) {
        case win32::WMSZ_LEFT:
        case win32::WMSZ_TOPLEFT:
        case win32::WMSZ_BOTTOMLEFT:
            rect.left += dx;
            break;
        case win32::WMSZ_RIGHT:
        case win32::WMSZ_TOPRIGHT:
        case win32::WMSZ_BOTTOMRIGHT:
            rect.right += dx;
            break;
        default:
            break;
    }
    switch (edge) {
        case win32::WMSZ_TOP:
        case win32::WMSZ_TOPLEFT:
        case win32::WMSZ_TOPRIGHT:
            rect.top += dy;
            break;
        case win32::WMSZ_BOTTOM:
        case win32::WMSZ_BOTTOMLEFT:
        case win32::WMSZ_BOTTOMRIGHT:
            rect.bottom += dy;
            break;
        default:
            break;
    }
    return rect;
}

}  // namespace

LRESULT Desktop::MoveSizeLoop(HWND handle, WPARAM command) {
    auto window = windows_.Find(handle);
    if (window == nullptr) {
        return 0;
    }
    const bool moving = (command & 0xFFF0) == win32::SC_MOVE;
    const UINT edge = static_cast<UINT>(command & 0x000F);
    win32::RECT start{};
    win32::GetWindowRect(handle, &start);
    // From where the pointer was when the press that began the loop was made.
    const win32::POINT grip = windows_.CurrentQueue()->LastPointer();
    win32::SetCapture(handle);
    LRESULT entered = 0;
    windows_.Send(handle, win32::WM_ENTERSIZEMOVE, 0, 0, kInfinite, &entered);
    MSG message{};
    bool cancelled = false;
    for (;;) {
        if (win32::GetMessageA(&message, nullptr, 0, 0) <= 0) {
            win32::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (message.message == win32::WM_LBUTTONUP || win32::GetCapture() != handle) {
            break;
        }
        if (message.message == win32::WM_KEYDOWN && message.wParam == win32::VK_ESCAPE) {
            cancelled = true;
            break;
        }
        if (message.message != win32::WM_MOUSEMOVE) {
            win32::TranslateMessage(&message);
            win32::DispatchMessageA(&message);
            continue;
        }
        const win32::POINT at = message.pt;
        win32::RECT rect = Proposed(start, edge, moving, at.x - grip.x, at.y - grip.y);
        LRESULT ignored = 0;
        windows_.Send(handle, moving ? win32::WM_MOVING : win32::WM_SIZING,
                      moving ? 0 : static_cast<WPARAM>(edge), reinterpret_cast<LPARAM>(&rect),
                      kInfinite, &ignored);
        if (!IsWindowGone(handle)) {
            win32::MoveWindow(handle, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, TRUE);
        }
    }
    if (cancelled && !IsWindowGone(handle)) {
        win32::MoveWindow(handle, start.left, start.top, start.right - start.left,
                          start.bottom - start.top, TRUE);
    }
    win32::ReleaseCapture();
    LRESULT ignored = 0;
    windows_.Send(handle, win32::WM_EXITSIZEMOVE, 0, 0, kInfinite, &ignored);
    return 0;
}

bool Desktop::IsWindowGone(HWND handle) {
    return windows_.Find(handle) == nullptr;
}

}  // namespace platform::window
