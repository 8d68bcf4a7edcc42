// Pointer and keyboard input as a person gives it: injected at a screen point or as a key, routed
// to the window under the pointer (or holding the capture) and to the focused window.
#include <algorithm>

#include "platform/core/machine.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/window/keyboard_hooks.h"

namespace platform::window {

namespace {

bool IsVisible(const Window& window) {
    return (window.style.load() & win32::WS_VISIBLE) != 0;
}

bool IsMinimized(const Window& window) {
    return (window.style.load() & win32::WS_MINIMIZE) != 0;
}

// Right and bottom are exclusive: (0,0,100,50) contains (99,49) but not (100,49).
bool Contains(const win32::RECT& rect, win32::POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
           point.y < rect.bottom;
}

// A disabled window, or one inside a disabled window, takes no input.
bool TakesInput(WindowManager& windows, std::shared_ptr<Window> window) {
    // Walks from the window up through its parents. A WS_DISABLED on any of them refuses input,
    // and the walk stops at a window with no parent.
    for (; window != nullptr; window = windows.Find(window->parent)) {
        if ((window->style.load() & win32::WS_DISABLED) != 0) {
            return false;
        }
        if (window->parent == nullptr) {
            break;
        }
    }
    return true;
}

LPARAM PointParam(win32::POINT point) {
    // Each coordinate is cut to 16 bits, so an x of -3 becomes 0xFFFD in the low word.
    return static_cast<LPARAM>((static_cast<std::uint32_t>(point.x) & 0xFFFF) |
                               ((static_cast<std::uint32_t>(point.y) & 0xFFFF) << 16));
}

}  // namespace

HWND Desktop::WindowAt(win32::POINT screen) {
    auto windows = windows_.TopLevelWindows();
    // The stable partition moves topmost windows after the others and keeps the order within each
    // group, so the reverse walk meets topmost windows first.
    std::stable_partition(windows.begin(), windows.end(), [](const auto& window) {
        return (window->exStyle.load() & win32::WS_EX_TOPMOST) == 0;
    });
    // The last drawn is on top.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (!IsVisible(**it) || !Contains((*it)->Rect(), screen)) {
            continue;
        }
        std::shared_ptr<Window> hit = *it;
        // From here inside is relative to hit. Screen (150,80) over a window at (100,50) gives
        // (50,30), and a child at (40,20) inside it then gives (10,10).
        win32::POINT inside{screen.x - hit->Rect().left, screen.y - hit->Rect().top};
        // A minimised window's children are hidden with it.
        for (bool deeper = !IsMinimized(*hit); deeper;) {
            deeper = false;
            auto children = windows_.ChildWindows(hit->handle);
            // Children are also tried last first. The descent stops when no visible child holds
            // the point.
            for (auto child = children.rbegin(); child != children.rend(); ++child) {
                const win32::RECT rect = (*child)->Rect();
                if (IsVisible(**child) && Contains(rect, inside)) {
                    inside = {inside.x - rect.left, inside.y - rect.top};
                    hit = *child;
                    deeper = true;
                    break;
                }
            }
        }
        return hit->handle;
    }
    return nullptr;
}

void Desktop::InjectPointer(win32::POINT screen, PointerAction action) {
    cursor_.MoveTo(screen);
    switch (action) {
        case PointerAction::LeftDown:
            // Button state is updated before the message is built, so LeftDown carries MK_LBUTTON
            // and LeftUp does not.
            input_.SetKey(win32::VK_LBUTTON, true);
            break;
        case PointerAction::LeftUp:
            input_.SetKey(win32::VK_LBUTTON, false);
            break;
        case PointerAction::RightDown:
            input_.SetKey(win32::VK_RBUTTON, true);
            break;
        case PointerAction::RightUp:
            input_.SetKey(win32::VK_RBUTTON, false);
            break;
        case PointerAction::Move:
            break;
    }
    const HWND captured = input_.Capture();
    // A window holding the capture gets every pointer message, even with the pointer outside it.
    const HWND target = captured != nullptr ? captured : WindowAt(screen);
    auto window = windows_.Find(target);
    if (window == nullptr || !TakesInput(windows_, window)) {
        return;
    }
    if (IsMinimized(*window)) {
        // Its icon is no client area: a click brings the window back.
        if (action == PointerAction::LeftUp) {
            // Any other action over a minimised window is dropped.
            windows_.Post(target, win32::WM_SYSCOMMAND, win32::SC_RESTORE, 0, screen);
        }
        return;
    }
    static constexpr UINT kMessages[] = {win32::WM_MOUSEMOVE, win32::WM_LBUTTONDOWN,
                                         win32::WM_LBUTTONUP, win32::WM_RBUTTONDOWN,
                                         win32::WM_RBUTTONUP};
    // The table is indexed by the enum's value, so its order must stay Move, LeftDown, LeftUp,
    // RightDown, RightUp.
    const UINT message = kMessages[static_cast<int>(action)];
    // lParam packs HTCLIENT in the low word and the pointer message in the high word. A window
    // holding the capture gets no WM_SETCURSOR.
    if (captured == nullptr) {
        // The window under the pointer picks the shape first, as a sent message before the
        // posted pointer message.
        windows_.SendNotify(target, win32::WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                            PointParam({win32::HTCLIENT, static_cast<win32::LONG>(message)}));
    }
    // Coordinates are made relative to the window's origin from ScreenOrigin.
    const win32::POINT origin = ScreenOrigin(*window);
    WPARAM buttons = 0;
    buttons |= input_.IsDown(win32::VK_LBUTTON) ? win32::MK_LBUTTON : 0;
    buttons |= input_.IsDown(win32::VK_RBUTTON) ? win32::MK_RBUTTON : 0;
    buttons |= input_.IsDown(win32::VK_SHIFT) ? win32::MK_SHIFT : 0;
    windows_.Post(target, message, buttons, PointParam({screen.x - origin.x, screen.y - origin.y}),
                  screen);
}

HWND Desktop::KeyTarget() {
    HWND target = input_.Focus();
    // A focus on a window that no longer exists falls back to the top visible top-level window.
    if (windows_.Find(target) == nullptr) {
        target = ForegroundWindow();
    }
    auto window = windows_.Find(target);
    return window != nullptr && TakesInput(windows_, window) ? target : nullptr;
}

void Desktop::InjectWheel(int notches) {
    if (const HWND target = KeyTarget()) {
        // The delta goes as 16 bits in the high word of wParam: one notch toward the user gives
        // -120, or 0xFF88. It goes to the key target, not the window under the pointer.
        const auto delta = static_cast<std::uint16_t>(notches * win32::WHEEL_DELTA);
        const win32::POINT at = cursor_.Position();
        windows_.Post(target, win32::WM_MOUSEWHEEL, win32::MAKEWPARAM(0, delta), PointParam(at),
                      at);
    }
}

bool Desktop::PressCloseBox(HWND handle) {
    auto window = windows_.Find(handle);
    // Child windows and windows without WS_SYSMENU have no close box. The command is only posted;
    // the window's thread carries it out later.
    if (window == nullptr || (window->style.load() & win32::WS_SYSMENU) == 0 ||
        (window->style.load() & win32::WS_CHILD) != 0) {
        return false;
    }
    windows_.Post(handle, win32::WM_SYSCOMMAND, win32::SC_CLOSE, 0, cursor_.Position());
    return true;
}

void Desktop::InjectKey(WPARAM key, bool down) {
    // Low-level hooks see the event before the key state does, and may swallow it.
    if (auto* hooks = machine_.FindComponent<KeyboardHooks>();
        hooks != nullptr && hooks->Count() > 0) {
        win32::KBDLLHOOKSTRUCT event{};
        // Only the low byte of the key goes to the hooks.
        event.vkCode = static_cast<win32::DWORD>(key & 0xFF);
        event.flags = down ? 0 : win32::LLKHF_UP;
        event.time = static_cast<win32::DWORD>(machine_.Clock().Now());
        // A hook returning true swallows the event, so neither the key state nor any window sees
        // it.
        if (hooks->Run(down ? win32::WM_KEYDOWN : win32::WM_KEYUP, event)) {
            return;
        }
    }
    input_.SetKey(key, down);
    const HWND target = KeyTarget();
    if (target != nullptr) {
        // lParam is 1 for a key down and 0 for a key up. With no target, the key state still
        // changes.
        windows_.Post(target, down ? win32::WM_KEYDOWN : win32::WM_KEYUP, key, down ? 1 : 0,
                      cursor_.Position());
    }
}

HWND Desktop::ForegroundWindow() {
    auto windows = windows_.TopLevelWindows();
    // Same ordering as WindowAt; the first visible window from the top wins, minimised or not.
    std::stable_partition(windows.begin(), windows.end(), [](const auto& window) {
        return (window->exStyle.load() & win32::WS_EX_TOPMOST) == 0;
    });
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (IsVisible(**it)) {
            return (*it)->handle;
        }
    }
    return nullptr;
}

}  // namespace platform::window
