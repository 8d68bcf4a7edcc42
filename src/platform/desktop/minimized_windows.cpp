// Minimised top-level windows. Each goes to an icon box along the bottom of the primary monitor,
// left to right in the first box free, and back to its own place when restored. While minimised
// a window shows only its own pixels (its children stay hidden) and a click on it restores it.
#include <algorithm>

#include "platform/core/machine.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/desktop/win32_icons.h"
#include "platform/display/display_devices.h"

namespace platform::window {

namespace {

// Icon boxes are 64-pixel squares, spaced 8 pixels apart, with their row 8 pixels above the
// primary monitor's bottom edge.
constexpr int kIconBoxSize = 64;
constexpr int kIconBoxGap = 8;

bool IsMinimized(const Window& window) {
    return (window.style.load() & win32::WS_MINIMIZE) != 0;
}

}  // namespace

// Returns the leftmost box that no other minimised top-level window occupies, matched by the exact
// top-left corner. The window itself is skipped, so placing it again can keep its own box. On a
// 1024x768 primary at the origin, top is 768 - 8 - 64 = 696, box 0 is at x 8 and box 1 at x 80.
// Without a primary monitor, left and bottom are 0, so the row sits above y 0.
win32::RECT Desktop::FreeIconBox(const Window& window) {
    auto& displays = machine_.Component<DisplayDevices>();
    const auto primary = displays.Primary();
    const auto adapter = primary ? displays.At(*primary) : std::nullopt;
    const int left = adapter ? adapter->x : 0;
    const int bottom = adapter ? adapter->y + static_cast<int>(adapter->height) : 0;
    const int top = bottom - kIconBoxGap - kIconBoxSize;
    const auto others = windows_.TopLevelWindows();
    for (int box = 0;; ++box) {
        const int x = left + kIconBoxGap + box * (kIconBoxSize + kIconBoxGap);
        const bool taken = std::any_of(others.begin(), others.end(), [&](const auto& other) {
            return other.get() != &window && IsMinimized(*other) && other->Rect().left == x &&
                   other->Rect().top == top;
        });
        if (!taken) {
            return {x, top, x + kIconBoxSize, top + kIconBoxSize};
        }
    }
}

void Desktop::MinimizedChanged(const std::shared_ptr<Window>& window, bool minimized) {
    // The window's visibility is passed to Place as it stands, both when minimising and when
    // restoring.
    const bool visible = (window->style.load() & win32::WS_VISIBLE) != 0;
    // The current rectangle is saved under the geometry lock before Place moves the window into a
    // box, and restoring reads it back from there.
    if (minimized) {
        {
            std::lock_guard lock(window->geometryMutex);
            window->restoreRect = window->rect;
        }
        Place(window, FreeIconBox(*window), visible, win32::SIZE_MINIMIZED);
        return;
    }
    win32::RECT back{};
    {
        std::lock_guard lock(window->geometryMutex);
        back = window->restoreRect;
    }
    Place(window, back, visible, win32::SIZE_RESTORED);
}

void Desktop::PaintIcon(HWND handle) {
    win32::PAINTSTRUCT paint{};
    win32::HDC dc = win32::BeginPaint(handle, &paint);
    // The window first gets WM_ICONERASEBKGND with the paint DC. Then the big icon, or the small
    // one when there is no big one, is drawn centred: in a 64-pixel client, (64 - 32 + 1) / 2 =
    // 16.
    win32::SendMessageA(handle, win32::WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    auto icon = reinterpret_cast<win32::HICON>(
        win32::SendMessageA(handle, win32::WM_GETICON, win32::ICON_BIG, 0));
    if (icon == nullptr) {
        icon = reinterpret_cast<win32::HICON>(
            win32::SendMessageA(handle, win32::WM_GETICON, win32::ICON_SMALL, 0));
    }
    if (icon != nullptr) {
        win32::RECT area{};
        win32::GetClientRect(handle, &area);
        win32::DrawIcon(dc, (area.right - win32::GetSystemMetrics(win32::SM_CXICON) + 1) / 2,
                        (area.bottom - win32::GetSystemMetrics(win32::SM_CYICON) + 1) / 2, icon);
    }
    win32::EndPaint(handle, &paint);
}

// Only top-level, non-child windows with a minimise box qualify. The press is posted as
// SC_MINIMIZE at the pointer's position, so the window's own message handling does the minimising.
bool Desktop::PressMinimizeBox(HWND handle) {
    auto window = windows_.Find(handle);
    if (window == nullptr || !window->IsTopLevel() ||
        (window->style.load() & win32::WS_MINIMIZEBOX) == 0 ||
        (window->style.load() & win32::WS_CHILD) != 0) {
        return false;
    }
    windows_.Post(handle, win32::WM_SYSCOMMAND, win32::SC_MINIMIZE, 0, cursor_.Position());
    return true;
}

}  // namespace platform::window
