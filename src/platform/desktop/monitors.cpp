// Monitors as programs enumerate them: one per attached display with a size, in the display
// table's order; the handle is the display's index plus one.
#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/desktop/win32_controls.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/display/display_devices.h"

namespace platform::win32 {

namespace {

// A display counts as a monitor only when it is attached with a nonzero width and height; any
// other index gives nothing.
std::optional<DisplayAdapter> Shown(const DisplayDevices& displays, std::size_t index) {
    auto adapter = displays.At(index);
    if (!adapter || !adapter->attached || adapter->width == 0 || adapter->height == 0) {
        return std::nullopt;
    }
    return adapter;
}

RECT Bounds(const DisplayAdapter& adapter) {
    return {adapter.x, adapter.y, adapter.x + static_cast<LONG>(adapter.width),
            adapter.y + static_cast<LONG>(adapter.height)};
}

}  // namespace

// Only a null DC and a null clip are accepted. Each shown display's handle is its index plus one,
// so handle 0 is never given out. A callback returning FALSE stops the enumeration, which still
// returns TRUE.
BOOL EnumDisplayMonitors(HDC context, const RECT* clip, MONITORENUMPROC callback, LPARAM param) {
    if (context != nullptr || clip != nullptr || callback == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto& displays = ThisMachine().Component<DisplayDevices>();
    for (std::size_t i = 0; i < displays.Count(); ++i) {
        const auto adapter = Shown(displays, i);
        if (!adapter) {
            continue;
        }
        RECT bounds = Bounds(*adapter);
        if (!callback(reinterpret_cast<HMONITOR>(i + 1), nullptr, &bounds, param)) {
            break;
        }
    }
    return TRUE;
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
    const auto handle = reinterpret_cast<std::uintptr_t>(monitor);
    // cbSize must equal MONITORINFO's size exactly.
    if (info == nullptr || info->cbSize != sizeof(MONITORINFO) || handle == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto& displays = ThisMachine().Component<DisplayDevices>();
    // Handle 3 reads display index 2; a handle for a detached or sizeless display fails like a bad
    // parameter.
    const auto adapter = Shown(displays, handle - 1);
    if (!adapter) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->rcMonitor = Bounds(*adapter);
    // The work area is the whole monitor.
    info->rcWork = info->rcMonitor;
    // Only the primary display gets the primary flag.
    info->dwFlags = displays.Primary() == handle - 1 ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

}  // namespace platform::win32
