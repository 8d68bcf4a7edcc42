/*
 * Works out where the calibration window and its parts go, in pixels and touch units.
 * BuildMonitorTable fills the module's monitor table, and ChooseMonitor picks the touchscreen's
 * entry from it. The other functions take a monitor entry or plain sizes and only do arithmetic,
 * widening to 64 bits or clamping wherever settings could overflow int.
 */
#include "calibration/calib_placement.h"

#include <algorithm>
#include <utility>

#include "calibration/calib_debug.h"
#include "platform/core/win32_base.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/display/win32_display.h"

namespace yol::calib {

namespace {

using namespace platform::win32;

// Beyond every monitor the table can hold (their sides are at most 2^20 pixels).
constexpr std::int64_t kFarthestPixel = std::int64_t{1} << 24;

// The span [start, start + length) cut to what a screen can show, as a start and a length.
std::pair<int, int> CutSpan(std::int64_t start, std::int64_t length) {
    // Both ends are clamped before the length is taken, so the result fits int: a start of -2^30
    // with a length of 2^31 gives -2^24 and 2^25.
    const std::int64_t from = std::clamp(start, -kFarthestPixel, kFarthestPixel);
    const std::int64_t to = std::clamp(start + length, -kFarthestPixel, kFarthestPixel);
    return {static_cast<int>(from), static_cast<int>(to - from)};
}

}  // namespace

void BuildMonitorTable(CalibModule& module) {
    module.monitorCount = 0;
    for (DWORD index = 0; module.monitorCount < kMaxMonitors; ++index) {
        DISPLAY_DEVICEA device{};
        device.cb = sizeof device;
        if (!EnumDisplayDevicesA(nullptr, index, &device, 0)) {
            DebugLine("EnumbDisplayDevices failed \n");
            break;
        }
        DEVMODEA mode{};
        mode.dmSize = sizeof mode;
        if (!EnumDisplaySettingsA(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode)) {
            if (const DWORD error = GetLastError(); error != 0) {
                DebugFormat("[%s] : EnumDisplaySettings failed. (%d)  \n",
                            "CalibControl::OnInitDialog", static_cast<int>(error));
            }
            // A device without current settings ends the table there, just like the end of
            // enumeration; the debug line shows only when the system set an error code.
            break;
        }
        const int width = static_cast<int>(std::min<DWORD>(mode.dmPelsWidth, 1 << 20));
        const int height = static_cast<int>(std::min<DWORD>(mode.dmPelsHeight, 1 << 20));
        if (width == 0 || height == 0) {
            continue;  // nothing could be placed or measured on it
        }
        const int x = mode.dmPosition.x;
        const int y = mode.dmPosition.y;
        module.monitors[module.monitorCount++] = {x, y, x + width, y + height, width, height};
        DebugFormat("\nMonitorID = %d,x = %d,y=%d,w=%d,h=%d\n", module.monitorCount - 1, x, y,
                    width, height);
    }
    if (module.monitorCount == 0) {
        // With nothing usable, there is one entry of the primary screen's size, each side at least
        // 1, so later scaling never divides by 0.
        const int width = std::max(GetSystemMetrics(SM_CXSCREEN), 1);
        const int height = std::max(GetSystemMetrics(SM_CYSCREEN), 1);
        module.monitors[0] = {0, 0, width, height, width, height};
        module.monitorCount = 1;
    }
}

ChosenMonitor ChooseMonitor(const CalibModule& module, const char* caller) {
    const int id = module.area.deviceConfig.MonitorID;
    // With a single monitor, a positive MonitorID returns monitor 0 with shift false, so placement
    // stays in absolute coordinates; a number past a larger table returns monitor 0 with shift
    // true.
    if (module.monitorCount <= 1 && id > 0) {
        if (caller != nullptr) {
            DebugFormat(
                "%s--there is only one monitor and DeviceConfig->MonitorID Greater than 0.\n",
                caller);
        }
        return {module.monitors[0], false};
    }
    if (id >= module.monitorCount) {
        if (caller != nullptr) {
            DebugFormat("%s--DeviceConfig->MonitorID %d names no monitor; monitor 0 is used.\n",
                        caller, id);
        }
        return {module.monitors[0], true};
    }
    return {module.monitors[static_cast<std::size_t>(id)], true};
}

// Area count 0 covers the monitor. A count of 1 follows the region type: 0 is a centred box of the
// minimum size capped at the monitor, and 1 to 4 are the left, right, top and bottom halves.
// Larger counts take a quarter by index. For 1920 x 1080, region 0 with a minimum of 400 x 350
// gives {760, 365, 400, 350}.
AreaRect ComputeCalibWindowRect(int areaCount, int areaIndex, int regionType, int w, int h,
                                int minWidth, int minHeight) {
    if (areaCount == 0) {
        return {0, 0, w, h};
    }
    if (areaCount == 1) {
        switch (regionType) {
            case 0: {
                const int width = std::min(minWidth, w);
                const int height = std::min(minHeight, h);
                return {w / 2 - width / 2, h / 2 - height / 2, width, height};
            }
            case 1:
                return {0, 0, w / 2, h};
            case 2:
                return {w / 2, 0, w / 2, h};
            case 3:
                return {0, 0, w, h / 2};
            case 4:
                return {0, h / 2, w, h / 2};
            default:
                return {0, 0, w, h};
        }
    }
    // Index 1 is top-right, 2 bottom-left and 3 bottom-right; any other index falls to top-left.
    const int x = (areaIndex == 1 || areaIndex == 3) ? w / 2 : 0;
    const int y = (areaIndex == 2 || areaIndex == 3) ? h / 2 : 0;
    return {x, y, w / 2, h / 2};
}

std::array<AreaRect, 3> ConfirmButtonRects(int clientWidth, int clientHeight, int buttonWidth,
                                           int buttonHeight, int buttonSpace) {
    const std::int64_t w = clientWidth, h = clientHeight;
    const std::int64_t bw = buttonWidth, bh = buttonHeight, space = buttonSpace;
    // For an 800 by 600 client with 72 by 48 buttons and a gap of 20, OK is at x 364, ReCalibrate
    // at 272 and Cancel at 456, all at y 200 - 48 = 152.
    const std::array<std::int64_t, 3> lefts{w / 2 - bw / 2 - space - bw, w / 2 - bw / 2,
                                            bw / 2 + w / 2 + space};
    const auto [top, height] = CutSpan(h / 3 - bh, bh);
    std::array<AreaRect, 3> rects{};
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const auto [left, width] = CutSpan(lefts[i], bw);
        rects[i] = {left, top, width, height};
    }
    return rects;
}

// The order matters. First left and top are pulled onto the monitor and the size is grown to the
// minimum; then right and bottom are pulled back and left and top are moved to keep the minimum.
// On 0..1920 with a minimum width of 400, left 1800 and right 2000 end at 1520 and 1920.
void ResizeProcess(RECT& rect, const MonitorEntry& m, int minWidth, int minHeight) {
    // A minimum beyond the monitor is the monitor.
    const int minW = std::min(minWidth, m.width);
    const int minH = std::min(minHeight, m.height);
    if (rect.left < m.left)
        rect.left = m.left;
    if (rect.right - rect.left < minW)
        rect.right = rect.left + minW;
    if (rect.top < m.top)
        rect.top = m.top;
    if (rect.bottom - rect.top < minH)
        rect.bottom = rect.top + minH;
    if (rect.right > m.right)
        rect.right = m.right;
    if (rect.right - rect.left < minW)
        rect.left = rect.right - minW;
    if (rect.bottom > m.bottom)
        rect.bottom = m.bottom;
    if (rect.bottom - rect.top < minH)
        rect.top = rect.bottom - minH;
}

ScreenPoint TargetOnMonitor(TargetPoint target, const RECT& window, const MonitorEntry& monitor,
                            bool shift, std::uint32_t orientation) {
    const std::int64_t width = window.right - window.left;
    const std::int64_t height = window.bottom - window.top;
    // The target is placed in the window's client pixels, offset by the window's origin, and made
    // relative to the monitor only when shift is set.
    const std::int64_t px =
        width * target.x / kTouchUnits + window.left - (shift ? monitor.left : 0);
    const std::int64_t py =
        height * target.y / kTouchUnits + window.top - (shift ? monitor.top : 0);
    const auto units = [](std::int64_t pixels, int size) {
        return size <= 0 ? 0
                         : static_cast<std::int32_t>(static_cast<double>(pixels) / size *
                                                     static_cast<double>(kTouchUnits));
    };
    const std::int32_t x = units(px, monitor.width);
    const std::int32_t y = units(py, monitor.height);
    // Only the low 16 bits pick the turn, with U the touch units: 1 maps (x, y) to (y, U - x), 2
    // to (U - x, U - y) and 3 to (U - y, x); any other value leaves the point unturned.
    switch (orientation & 0xFFFF) {
        case 1:
            return {y, kTouchUnits - x};
        case 2:
            return {kTouchUnits - x, kTouchUnits - y};
        case 3:
            return {kTouchUnits - y, x};
        default:
            return {x, y};
    }
}

}  // namespace yol::calib
