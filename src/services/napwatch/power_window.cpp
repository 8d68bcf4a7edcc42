// The hidden window: sleep and wake switch the serial touchscreens.
#include <algorithm>
#include <string>
#include <vector>

#include "napwatch/napwatch.h"
#include "napwatch/service_state.h"
#include "platform/window/win32_window.h"
#include "serial_devices/serial_touch_devices.h"

namespace napwatch {

namespace {

void DebugText(const char* text) {
    OutputDebugStringA(text);
}

std::string InstanceIdOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
    char id[MAX_DEVICE_ID_LEN] = {};
    if (!SetupDiGetDeviceInstanceIdA(set, &device, id, sizeof id, nullptr)) {
        return {};
    }
    return id;
}

bool IsDisabled(const SP_DEVINFO_DATA& device) {
    ULONG status = 0;
    ULONG problem = 0;
    return CM_Get_DevNode_Status(&status, &problem, device.DevInst, 0) == CR_SUCCESS &&
           (status & DN_HAS_PROBLEM) != 0 && problem == CM_PROB_DISABLED;
}

void DisableBeforeSleep() {
    std::vector<std::string> disabled;
    serialdevices::ForEachSerialTouchDevice([&](HDEVINFO set, SP_DEVINFO_DATA& device) {
        const std::string id = InstanceIdOf(set, device);
        if (!id.empty() && !IsDisabled(device) &&
            serialdevices::ChangeDeviceState(set, &device, FALSE, DebugText)) {
            disabled.push_back(id);
        }
        return true;
    });
    ServiceState& s = State();
    std::lock_guard lock(s.mutex);
    for (auto& id : disabled) {
        if (std::find(s.disabledBeforeSleep.begin(), s.disabledBeforeSleep.end(), id) ==
            s.disabledBeforeSleep.end()) {
            s.disabledBeforeSleep.push_back(std::move(id));
        }
    }
}

void EnableAfterWake() {
    std::vector<std::string> ours;
    {
        ServiceState& s = State();
        std::lock_guard lock(s.mutex);
        ours.swap(s.disabledBeforeSleep);
    }
    if (ours.empty()) {
        return;
    }
    serialdevices::ForEachSerialTouchDevice([&](HDEVINFO set, SP_DEVINFO_DATA& device) {
        if (std::find(ours.begin(), ours.end(), InstanceIdOf(set, device)) != ours.end()) {
            serialdevices::ChangeDeviceState(set, &device, TRUE, DebugText);
        }
        return true;
    });
}

}  // namespace

void SetAllSerialDevicesState(BOOL enable) {
    if (enable) {
        EnableAfterWake();
    } else {
        DisableBeforeSleep();
    }
}

LRESULT PowerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_POWER:
            if (wParam == PWR_SUSPENDREQUEST) {
                SetAllSerialDevicesState(FALSE);
            } else if (wParam == PWR_SUSPENDRESUME) {
                SetAllSerialDevicesState(TRUE);
            }
            return 0;
        case WM_POWERBROADCAST:
            if (wParam == PBT_APMSUSPEND) {
                SetAllSerialDevicesState(FALSE);
            } else if (wParam == PBT_APMRESUMEAUTOMATIC) {
                SetAllSerialDevicesState(TRUE);
            }
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace napwatch
