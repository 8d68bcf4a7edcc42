// A calibration in a scenario: a program of the machine ("YolCpl.exe") opens the touchscreen
// through the device access library and runs the calibration window; a finger touches each
// target where the window shows it, found from the window's rectangle and the layout rule of the
// targets, and the window is confirmed or cancelled with the pointer. With a pictures folder,
// every monitor is written as a PNG before the first touch and after each step.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/machine.h"
#include "scenario.h"

namespace sim {
class UsbController;
}

namespace yolsim {

struct CalibrationSetting {
    const Monitor* monitor = nullptr;  // the monitor the touchscreen lies on
    std::size_t monitorIndex = 0;
    // The collections of the touchscreen: the program opens the one the library lists.
    std::vector<std::string> devicePaths;
    std::filesystem::path picturesDir;  // empty: no pictures
    std::function<void(const std::string&)> status;
    // The touchscreen's product id: the Windows 8 family's window shows its own targets.
    std::uint16_t productId = 0;
};

// What the finger did in the calibration windows of one calibration.
struct CalibrationWindows {
    int points = 0;                                                    // per window
    nlohmann::ordered_json windows = nlohmann::ordered_json::array();  // [left, top, right, bottom]
    int touches = 0;
};

// Touches every target of the calibration windows a program opens for the plan's areas, one
// window after another, and ends each with OK or Cancel; stops when programGone tells that no
// window will come. Pictures are <prefix>-NN-<what>-monitor-M.png.
CalibrationWindows PlayCalibrationWindows(platform::Machine& machine,
                                          sim::UsbController& controller,
                                          const CalibrationPlan& plan,
                                          const CalibrationSetting& setting,
                                          const std::string& picturePrefix,
                                          const std::function<bool()>& programGone);

// Plays the calibration to its end; the line that says how it went ({"calibration": ...}).
// Throws std::runtime_error when a picture cannot be written.
nlohmann::ordered_json PlayCalibration(platform::Machine& machine, sim::UsbController& controller,
                                       const CalibrationPlan& plan,
                                       const CalibrationSetting& setting);

}  // namespace yolsim
