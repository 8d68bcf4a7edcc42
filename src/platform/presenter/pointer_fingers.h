// What a presenter's pointer touches: the finger of the touchscreen lying on each monitor. Whoever
// builds the machine's hardware lays a finger on a monitor; a pointer press, drag and release in
// that monitor's window then move the finger.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>

namespace platform {
class Machine;
}

namespace platform::presenter {

enum class FingerAction { Down, Move, Up };

class PointerFingers {
  public:
    // Where on the monitor, as shares of its width and height (0 at the left and top edge).
    using Finger = std::function<void(FingerAction action, double x, double y)>;

    explicit PointerFingers(Machine& machine);

    // One finger per monitor; a later one replaces the earlier. Empty removes it.
    void LayOn(std::size_t monitor, Finger finger);
    // False, doing nothing, when no touchscreen lies on the monitor.
    bool Touch(std::size_t monitor, FingerAction action, double x, double y);

  private:
    std::mutex mutex_;
    std::map<std::size_t, Finger> fingers_;
};

}  // namespace platform::presenter
