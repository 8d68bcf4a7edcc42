// A monitor window's pointer and keys as the machine's input: a left press, drag and release move
// the finger of the touchscreen lying on the monitor; with Ctrl held at the press they are the
// machine's mouse instead (and so is the right button). Keys reach the machine's keyboard.
#pragma once

#include <cstddef>
#include <cstdint>

union _XEvent;

namespace platform::window {
class Desktop;
}

namespace platform::presenter {

class PointerFingers;

// Where a monitor window lies: its monitor and the monitor's corner on the desktop.
struct MonitorOrigin {
    std::size_t monitor = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
};

class PointerInput {
  public:
    PointerInput(window::Desktop& desktop, PointerFingers& fingers);

    void Handle(const _XEvent& event, const MonitorOrigin& origin);

  private:
    enum class Mode { Idle, Finger, Mouse };
    void Button(const _XEvent& event, const MonitorOrigin& origin, bool down);
    void Motion(const _XEvent& event, const MonitorOrigin& origin);
    void Key(const _XEvent& event, bool down);

    window::Desktop& desktop_;
    PointerFingers& fingers_;
    Mode mode_ = Mode::Idle;
    std::size_t fingerMonitor_ = 0;
};

// The virtual-key code of an X key symbol; 0 for one the machine has no key for.
std::uint32_t VirtualKeyOf(unsigned long keysym);

}  // namespace platform::presenter
