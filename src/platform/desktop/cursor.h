// The machine's pointer: its place on the desktop, the shape it shows and the show counter.
#pragma once

#include <mutex>
#include <utility>

#include "platform/desktop/desktop_types.h"

namespace platform::window {

class Cursor {
  public:
    int Show(bool show) {
        std::lock_guard lock(mutex_);
        counter_ += show ? 1 : -1;
        return counter_;
    }
    // The show counter: the pointer is shown while it is at least 0.
    int Counter() const {
        std::lock_guard lock(mutex_);
        return counter_;
    }
    win32::POINT Position() const {
        std::lock_guard lock(mutex_);
        return position_;
    }
    void MoveTo(win32::POINT position) {
        std::lock_guard lock(mutex_);
        position_ = position;
    }
    win32::HCURSOR Set(win32::HCURSOR shape) {
        std::lock_guard lock(mutex_);
        return std::exchange(shape_, shape);
    }

  private:
    mutable std::mutex mutex_;
    int counter_ = 0;  // shown while at least 0
    win32::POINT position_{0, 0};
    win32::HCURSOR shape_ = nullptr;
};

}  // namespace platform::window
