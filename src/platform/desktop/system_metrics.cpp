// GetSystemMetrics: the screen sizes from the machine's displays, the touch metrics from its HID
// touch screens.
#include <algorithm>
#include <climits>

#include "platform/core/machine.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/display/display_devices.h"
#include "platform/hid/hid_class.h"

namespace platform::win32 {

namespace {

// The edges start at extreme values, so the first attached display sets all four.
struct Bounds {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    int monitors = 0;
};

// The attached displays of the desktop; an empty desktop gives zeros.
Bounds VirtualScreen(const DisplayDevices& displays) {
    Bounds bounds;
    for (std::size_t i = 0; i < displays.Count(); ++i) {
        const auto adapter = displays.At(i);
        // Attached displays count here even when their size is zero.
        if (!adapter || !adapter->attached) {
            continue;
        }
        ++bounds.monitors;
        // Displays at (0, 0) 1920x1080 and (-1280, 0) 1280x1024 give left -1280, right 1920 and
        // bottom 1080, so the virtual screen is 3200 by 1080.
        bounds.left = std::min(bounds.left, adapter->x);
        bounds.top = std::min(bounds.top, adapter->y);
        bounds.right = std::max(bounds.right, adapter->x + static_cast<int>(adapter->width));
        bounds.bottom = std::max(bounds.bottom, adapter->y + static_cast<int>(adapter->height));
    }
    // With no attached display, zeros are returned so that no width or height is computed from the
    // starting extremes.
    if (bounds.monitors == 0) {
        return Bounds{0, 0, 0, 0, 0};
    }
    return bounds;
}

// The touch screens of the machine's HID devices: how many, and the most contacts one reports.
struct Digitizers {
    int screens = 0;
    std::uint32_t maximumContacts = 0;
};

Digitizers TouchScreens() {
    Digitizers found;
    auto* hid = ThisMachine().FindComponent<hid::HidClass>();
    if (hid == nullptr) {
        return found;
    }
    for (const auto& device : hid->Devices()) {
        for (const auto& collection : device->Collections()) {
            const auto& info = collection->Info();
            // Only collections still present with the HID digitizer usage page and the
            // touch-screen usage count as touch screens.
            if (collection->IsGone() || info.usagePage != 0x0D || info.usage != 0x04) {
                continue;
            }
            ++found.screens;
            // A screen that reports no contact maximum counts as one contact.
            found.maximumContacts =
                std::max(found.maximumContacts, std::max(collection->ContactCountMaximum(), 1u));
        }
    }
    return found;
}

// Touch input exists from Windows 7 on: an integrated touch screen, ready, multi-touch when one
// reports more than one contact.
int DigitizerMetric(int index) {
    if (!ThisMachine().Os().AtLeast(6, 1)) {
        return 0;
    }
    const Digitizers digitizers = TouchScreens();
    if (digitizers.screens == 0) {
        return 0;
    }
    if (index == SM_MAXIMUMTOUCHES) {
        // The touch count is capped at 256.
        return static_cast<int>(std::min<std::uint32_t>(digitizers.maximumContacts, 256));
    }
    return NID_INTEGRATED_TOUCH | NID_READY |
           (digitizers.maximumContacts > 1 ? NID_MULTI_INPUT : 0);
}

}  // namespace

int GetSystemMetrics(int index) {
    const auto& displays = ThisMachine().Component<DisplayDevices>();
    switch (index) {
        case SM_CXSCREEN:
        case SM_CYSCREEN: {
            // The screen size is the primary display's, whether attached or not; with no primary
            // it is 0.
            const auto primary = displays.Primary();
            const auto adapter = primary ? displays.At(*primary) : std::nullopt;
            if (!adapter) {
                return 0;
            }
            return static_cast<int>(index == SM_CXSCREEN ? adapter->width : adapter->height);
        }
        case SM_XVIRTUALSCREEN:
            // Each virtual-screen metric recomputes the bounds from the displays as they are now.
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
            // Counts attached displays, including any without a size.
            return VirtualScreen(displays).monitors;
        case SM_DIGITIZER:
        case SM_MAXIMUMTOUCHES:
            return DigitizerMetric(index);
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            // Icon and cursor sizes are fixed at 32 pixels; any other index returns 0.
            return 32;
        default:
            return 0;
    }
}

}  // namespace platform::win32
