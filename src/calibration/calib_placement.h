// Where the calibration window goes: the monitor table, the area rectangle on the touchscreen's
// monitor, the limits kept while the user moves or resizes it, and the targets in screen units.
#pragma once

#include <array>
#include <cstdint>

#include "calibration/calib_module.h"
#include "platform/window/window_types.h"

namespace yol::calib {

// Fills the module's table from the display devices in enumeration order; monitors of width or
// height 0 are left out; with none at all, one of the primary screen's size at (0, 0).
void BuildMonitorTable(CalibModule& module);

// The monitor of the touchscreen. A monitor number past the table (or any above 0 with only one
// monitor) falls back to monitor 0; `caller` names the function in the debug line then (none
// when null).
struct ChosenMonitor {
    MonitorEntry monitor;
    bool shift = true;  // place relative to the monitor's top-left corner
};
ChosenMonitor ChooseMonitor(const CalibModule& module, const char* caller);

struct AreaRect {
    int x = 0, y = 0, width = 0, height = 0;
};
// The area relative to its monitor (W x H) by area count, area index and region type.
AreaRect ComputeCalibWindowRect(int areaCount, int areaIndex, int regionType, int monitorWidth,
                                int monitorHeight, int minWidth, int minHeight);

// The ReCalibrate, OK and Cancel buttons in a client area of W x H: each button wide x high, OK
// centred, the others a gap to its left and right, their bottoms at a third of the height. The
// settings may make them far larger than any screen: the layout is worked out in 64 bits and each
// rectangle is cut where no screen reaches, so what shows of it is unchanged.
std::array<AreaRect, 3> ConfirmButtonRects(int clientWidth, int clientHeight, int buttonWidth,
                                           int buttonHeight, int buttonSpace);

// Keeps a proposed window rectangle on the monitor and at least the minimum size.
void ResizeProcess(platform::win32::RECT& rect, const MonitorEntry& monitor, int minWidth,
                   int minHeight);

// 0..32768 units of the monitor, turned by the orientation, for a target at (x, y) in 0..32768
// units of the window's client area.
struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
ScreenPoint TargetOnMonitor(TargetPoint target, const platform::win32::RECT& window,
                            const MonitorEntry& monitor, bool shift, std::uint32_t orientation);

}  // namespace yol::calib
