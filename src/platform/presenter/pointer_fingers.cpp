#include "platform/presenter/pointer_fingers.h"

#include <algorithm>

namespace platform::presenter {

PointerFingers::PointerFingers(Machine&) {}

void PointerFingers::LayOn(std::size_t monitor, Finger finger) {
    std::lock_guard lock(mutex_);
    if (finger) {
        fingers_[monitor] = std::move(finger);
    } else {
        fingers_.erase(monitor);
    }
}

bool PointerFingers::Touch(std::size_t monitor, FingerAction action, double x, double y) {
    std::lock_guard lock(mutex_);
    auto it = fingers_.find(monitor);
    if (it == fingers_.end()) {
        return false;
    }
    it->second(action, std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0));
    return true;
}

}  // namespace platform::presenter
