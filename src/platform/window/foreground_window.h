// The one foreground window of a machine. It holds a handle: the window may be gone since, which
// its readers check.
#pragma once

#include <atomic>

#include "platform/window/window_types.h"

namespace platform {
class Machine;
}

namespace platform::window {

class ForegroundWindow {
  public:
    explicit ForegroundWindow(Machine&) {}
    void Set(win32::HWND window) { window_ = window; }
    win32::HWND Get() const { return window_.load(); }

  private:
    std::atomic<win32::HWND> window_{nullptr};
};

}  // namespace platform::window
