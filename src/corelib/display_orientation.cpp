#include "corelib/debug_line.h"
#include "corelib/yol_lib_core.h"
#include "platform/display/win32_display.h"

using namespace platform::win32;

namespace {

// The current raw settings of one display (null: the primary one).
bool CurrentRawMode(LPCSTR deviceName, DEVMODEA& mode) {
    mode = DEVMODEA{};
    mode.dmSize = sizeof(DEVMODEA);
    mode.dmFields = DM_DISPLAYORIENTATION;
    return EnumDisplaySettingsExA(deviceName, ENUM_CURRENT_SETTINGS, &mode, EDS_RAWMODE) != FALSE;
}

}  // namespace

std::int32_t Yol_GetDisplayOrientation() {
    DEVMODEA mode;
    if (!CurrentRawMode(nullptr, mode)) {
        return -1;
    }
    return static_cast<std::int32_t>(mode.dmDisplayOrientation);
}

std::int32_t Yol_GetMultiDisplayOrientation(std::int32_t* orientations) {
    if (orientations == nullptr) {
        return 0;
    }
    std::int32_t written = 0;
    for (DWORD index = 0;; ++index) {
        DISPLAY_DEVICEA device{};
        device.cb = sizeof(device);
        if (!EnumDisplayDevicesA(nullptr, index, &device, 0)) {
            yol::core::DebugLine("EnumbDisplayDevices failed \n");
            break;
        }
        DEVMODEA mode;
        if (!CurrentRawMode(device.DeviceName, mode)) {
            const DWORD error = GetLastError();
            if (error != 0) {
                yol::core::DebugLine("[%s] : EnumDisplaySettings failed. (%d) \n",
                                     "Yol_GetMultiDisplayOrientation", static_cast<int>(error));
            }
            break;
        }
        orientations[index] = static_cast<std::int32_t>(mode.dmDisplayOrientation);
        ++written;
    }
    return written;
}
