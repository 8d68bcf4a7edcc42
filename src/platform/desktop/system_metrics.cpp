// GetSystemMetrics: the screen sizes from the machine's displays.
#include <algorithm>
#include <climits>

#include "platform/core/machine.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/display/display_devices.h"

namespace platform::win32 {

namespace {

struct Bounds {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    int monitors = 0;
};

// The attached displays of the desktop; an empty desktop gives zeros.
Bounds VirtualScreen(const DisplayDevices& displays) {
    Bounds bounds;
    for (std::size_t i = 0; i < displays.Count(); ++i) {
        const auto adapter = displays.At(i);
        if (!adapter || !adapter->attached) {
            continue;
        }
        ++bounds.monitors;
        bounds.left = std::min(bounds.left, adapter->x);
        bounds.top = std::min(bounds.top, adapter->y);
        bounds.right = std::max(bounds.right, adapter->x + static_cast<int>(adapter->width));
        bounds.bottom = std::max(bounds.bottom, adapter->y + static_cast<int>(adapter->height));
    }
    if (bounds.monitors == 0) {
        return Bounds{0, 0, 0, 0, 0};
    }
    return bounds;
}

}  // namespace

int GetSystemMetrics(int index) {
    const auto& displays = ThisMachine().Component<DisplayDevices>();
    switch (index) {
        case SM_CXSCREEN:
        case SM_CYSCREEN: {
            const auto primary = displays.Primary();
            const auto adapter = primary ? displays.At(*primary) : std::nullopt;
            if (!adapter) {
                return 0;
            }
            return static_cast<int>(index == SM_CXSCREEN ? adapter->width : adapter->height);
        }
        case SM_XVIRTUALSCREEN:
            return VirtualScreen(displays).left;
        case SM_YVIRTUALSCREEN:
            return VirtualScreen(displays).top;
        case SM_CXVIRTUALSCREEN: {
            const Bounds bounds = VirtualScreen(displays);
            return bounds.right - bounds.left;
        }
        case SM_CYVIRTUALSCREEN: {
            const Bounds bounds = VirtualScreen(displays);
            return bounds.bottom - bounds.top;
        }
        case SM_CMONITORS:
            return VirtualScreen(displays).monitors;
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32;
        default:
            return 0;
    }
}

}  // namespace platform::win32
