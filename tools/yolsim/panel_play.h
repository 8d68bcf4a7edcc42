// The control panel in a scenario: YolCpl.exe installed and started, driven through the steps of
// the plan (clicks by hit code or position, the wheel, the caption's close box, the tray icon),
// then ended through its tray menu. A calibration step clicks a calibration button of the
// Calibration tab and touches every target of the calibration window it opens. With a pictures
// folder, the panel's window is written as a PNG after it shows and after each step, every
// monitor after a touch or a key, and every monitor at each step of a calibration.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "calibration_play.h"
#include "platform/core/machine.h"
#include "scenario.h"

namespace yolsim {

// A finger put down on the touchscreen laid over a monitor (shares of its screen), held a moment
// and lifted; false when no touchscreen lies there.
using PanelToucher = std::function<bool(std::size_t monitor, double x, double y)>;

// What a calibration step of a device touches: its controller (null when an outside program is
// the controller) and the monitor it lies on.
struct PanelTouchscreen {
    sim::UsbController* controller = nullptr;
    CalibrationSetting setting;
};
using PanelTouchscreenOf = std::function<PanelTouchscreen(std::size_t device)>;

// The line that says how it went ({"panel": ...}). Throws std::runtime_error when the panel does
// not show or a picture cannot be written.
nlohmann::ordered_json PlayPanel(platform::Machine& machine, const PanelPlan& plan,
                                 const std::filesystem::path& picturesDir,
                                 const std::function<void(const std::string&)>& status,
                                 const PanelToucher& touch,
                                 const PanelTouchscreenOf& touchscreenOf);

// The same for YolCplClassic: started, its steps given to the dialog on top, then its dialogs
// cancelled and Exit pressed.
nlohmann::ordered_json PlayClassicPanel(platform::Machine& machine, const PanelPlan& plan,
                                        const std::filesystem::path& picturesDir,
                                        const std::function<void(const std::string&)>& status);

}  // namespace yolsim
