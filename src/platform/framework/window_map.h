// Which framework object stands for which window, per machine, so the framework's window procedure
// finds the object of a handle.
#pragma once

#include <map>
#include <mutex>

#include "platform/window/window_types.h"

namespace platform {
class Machine;
}

namespace platform::framework {

class CWnd;

class WindowMap {
  public:
    explicit WindowMap(Machine&) {}

    void Attach(win32::HWND window, CWnd* object);
    void Detach(win32::HWND window);
    CWnd* Find(win32::HWND window) const;

  private:
    mutable std::mutex mutex_;
    std::map<win32::HWND, CWnd*> objects_;
};

// The calling thread's machine's map.
WindowMap& Windows();

}  // namespace platform::framework
