// The desktop's input state: the focused window, the window holding the pointer capture, and
// which keys and pointer buttons are down.
#pragma once

#include <array>
#include <mutex>
#include <utility>

#include "platform/desktop/desktop_types.h"

namespace platform::window {

class InputState {
  public:
    win32::HWND Focus() const {
        std::lock_guard lock(mutex_);
        return focus_;
    }
    win32::HWND SetFocus(win32::HWND window) {
        std::lock_guard lock(mutex_);
        return std::exchange(focus_, window);
    }
    win32::HWND Capture() const {
        std::lock_guard lock(mutex_);
        return capture_;
    }
    win32::HWND SetCapture(win32::HWND window) {
        std::lock_guard lock(mutex_);
        return std::exchange(capture_, window);
    }
    // Forgets a window that is gone.
    void Forget(win32::HWND window) {
        std::lock_guard lock(mutex_);
        if (focus_ == window) {
            focus_ = nullptr;
        }
        if (capture_ == window) {
            capture_ = nullptr;
        }
    }

    // A left or right shift key also moves VK_SHIFT (down while either is).
    void SetKey(win32::WPARAM key, bool down) {
        std::lock_guard lock(mutex_);
        keys_[key & 0xFF] = down;
        if (key == win32::VK_LSHIFT || key == win32::VK_RSHIFT) {
            keys_[win32::VK_SHIFT] = keys_[win32::VK_LSHIFT] || keys_[win32::VK_RSHIFT];
        }
    }
    bool IsDown(win32::WPARAM key) const {
        std::lock_guard lock(mutex_);
        return keys_[key & 0xFF];
    }

  private:
    mutable std::mutex mutex_;
    win32::HWND focus_ = nullptr;
    win32::HWND capture_ = nullptr;
    std::array<bool, 256> keys_{};
};

}  // namespace platform::window
