#include "platform/framework/window_map.h"

#include "platform/core/machine.h"

namespace platform::framework {

void WindowMap::Attach(win32::HWND window, CWnd* object) {
    std::lock_guard lock(mutex_);
    objects_[window] = object;
}

void WindowMap::Detach(win32::HWND window) {
    std::lock_guard lock(mutex_);
    objects_.erase(window);
}

CWnd* WindowMap::Find(win32::HWND window) const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(window);
    return it != objects_.end() ? it->second : nullptr;
}

WindowMap& Windows() {
    return ThisMachine().Component<WindowMap>();
}

}  // namespace platform::framework
