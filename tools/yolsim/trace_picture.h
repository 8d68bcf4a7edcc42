// The trace picture of a run: each monitor of the desktop, each contact the system read drawn
// as a path in its own colour from its down (a dot) to its lift (a ring), and, where the
// scenario scripts the fingers, their true paths in grey beneath.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "player/touch_script.h"
#include "report_printer.h"
#include "scenario.h"

namespace yolsim {

// The picture's largest size; the desktop is scaled to fit.
inline constexpr int kTraceMaxWidth = 960;
inline constexpr int kTraceMaxHeight = 540;
// Points kept over all paths; a longer run keeps its first ones.
inline constexpr std::size_t kTraceMaxPoints = 1000000;

class TracePicture {
  public:
    TracePicture(const std::vector<Monitor>& monitors, std::vector<DeviceView> devices);

    // The scripted strokes of a device, drawn in grey.
    void AddScript(std::size_t device, const sim::player::TouchScript& script);
    // One touch report (position 0..32767 across the device's screen); any thread.
    void Touch(std::size_t device, unsigned contact, bool down, unsigned x, unsigned y);

    // Writes the PNG; false with the reason in `error` when it cannot.
    bool Write(const std::filesystem::path& path, std::string& error) const;

    int Width() const { return width_; }
    int Height() const { return height_; }

  private:
    struct Point {
        float x, y;  // picture pixels
    };
    struct Path {
        std::size_t device = 0;
        unsigned contact = 0;
        std::vector<Point> points;
        bool open = true;  // not lifted yet
    };

    Point ToPicture(double desktopX, double desktopY) const;
    Point FromReport(std::size_t device, unsigned x, unsigned y) const;

    std::vector<Monitor> monitors_;
    std::vector<DeviceView> devices_;
    double scale_ = 1;
    double originX_ = 0, originY_ = 0;
    int width_ = 1, height_ = 1;
    std::vector<std::vector<Point>> truePaths_;
    mutable std::mutex mutex_;
    std::vector<Path> paths_;
    std::size_t points_ = 0;
};

}  // namespace yolsim
