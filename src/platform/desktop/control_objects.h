// What a standard control keeps besides its window (items, range, position, images): one object
// per window, made when the window is created and dropped with WM_NCDESTROY. Each control class
// has one object type whose Handle is the class's window procedure.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/core/machine.h"
#include "platform/desktop/win32_desktop.h"

namespace platform::window {

class ControlObject {
  public:
    virtual ~ControlObject() = default;
    virtual win32::LRESULT Handle(win32::HWND self, win32::UINT message, win32::WPARAM wParam,
                                  win32::LPARAM lParam) = 0;
};

class ControlObjects {
  public:
    explicit ControlObjects(Machine&) {}
    std::shared_ptr<ControlObject> Find(win32::HWND window) const {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(window);
        return it != objects_.end() ? it->second : nullptr;
    }
    void Set(win32::HWND window, std::shared_ptr<ControlObject> object) {
        std::lock_guard lock(mutex_);
        objects_[window] = std::move(object);
    }
    void Drop(win32::HWND window) {
        std::lock_guard lock(mutex_);
        objects_.erase(window);
    }

  private:
    mutable std::mutex mutex_;
    std::map<win32::HWND, std::shared_ptr<ControlObject>> objects_;
};

// The window procedure of a control class whose state is a T.
template <class T>
win32::LRESULT ObjectProcedure(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                               win32::LPARAM lParam) {
    auto& objects = ThisMachine().Component<ControlObjects>();
    if (message == win32::WM_NCCREATE) {
        objects.Set(window, std::make_shared<T>());
    }
    std::shared_ptr<ControlObject> object = objects.Find(window);  // alive through the call
    if (object == nullptr) {
        return win32::DefWindowProcA(window, message, wParam, lParam);
    }
    const win32::LRESULT result = object->Handle(window, message, wParam, lParam);
    if (message == win32::WM_NCDESTROY) {
        objects.Drop(window);
    }
    return result;
}

// The object of a control window when it is a T.
template <class T>
std::shared_ptr<T> ObjectOf(win32::HWND window) {
    return std::dynamic_pointer_cast<T>(ThisMachine().Component<ControlObjects>().Find(window));
}

}  // namespace platform::window
