// The X window that shows one monitor: placed and sized as the monitor, with the monitor's picture
// kept between frames (one per monitor, made again only when the monitor's size changes).
#pragma once

#include <cstdint>
#include <string>

#include "platform/desktop/window_pixels.h"

typedef struct _XDisplay Display;

namespace platform::presenter {

struct MonitorPlace {
    std::int32_t x = 0;  // on the X screen
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t desktopX = 0;  // the monitor's corner on the machine's desktop
    std::int32_t desktopY = 0;
    bool operator==(const MonitorPlace&) const = default;
};

class MonitorWindow {
  public:
    // Creates and maps the window; `closeAtom` is the window manager's close request.
    MonitorWindow(Display* display, unsigned long closeAtom, const MonitorPlace& place,
                  const std::string& title);
    ~MonitorWindow();
    MonitorWindow(const MonitorWindow&) = delete;
    MonitorWindow& operator=(const MonitorWindow&) = delete;

    unsigned long Id() const { return window_; }
    const MonitorPlace& Place() const { return place_; }
    void MoveTo(const MonitorPlace& place);

    // The surface the desktop draws this monitor into.
    cairo_surface_t* Picture() { return picture_.get(); }
    // Copies the picture into the window (nothing while the window is not shown).
    void Show();

    bool mapped = false;
    bool dirty = true;

  private:
    Display* display_;
    unsigned long window_ = 0;
    MonitorPlace place_;
    window::SurfacePtr picture_;
    window::SurfacePtr target_;  // cairo's Xlib surface of the window
};

}  // namespace platform::presenter
