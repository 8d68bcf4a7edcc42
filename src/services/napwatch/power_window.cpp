// The hidden window: sleep and wake switch the serial touchscreens.
#include <algorithm>
#include <string>
#include <vector>

#include "napwatch/com_port_list.h"
#include "napwatch/napwatch.h"
#include "napwatch/sleep_record.h"
#include "platform/core/win32_registry.h"
#include "platform/window/win32_window.h"
#include "serial_devices/serial_touch_devices.h"

namespace napwatch {

namespace {

void DebugText(const char* text) {
    OutputDebugStringA(text);
}

// A present serial touch device with the port its driver last opened (PortName in its hardware
// key); the ordinal is its place among the serial touch devices.
struct SerialTouchDevice {
    int ordinal = 0;
    std::string instanceId;
    std::string portName;
    bool disabled = false;
};

std::string InstanceIdOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
    char id[MAX_DEVICE_ID_LEN] = {};
    if (!SetupDiGetDeviceInstanceIdA(set, &device, id, sizeof id, nullptr)) {
        return {};
    }
    return id;
}

std::string PortNameOf(const std::string& instanceId) {
    const std::string path =
        "SYSTEM\\CurrentControlSet\\Enum\\" + instanceId + "\\Device Parameters";
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return {};
    }
    char name[kComPortNameChars + 2] = {};  // one more than a listed name can hold: no match
    DWORD type = 0;
    DWORD size = sizeof name - 1;
    const LSTATUS status =
        RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) {
        return {};
    }
    name[std::min<DWORD>(size, sizeof name - 1)] = '\0';
    serialdevices::UpperCase(name);
    return name;
}

bool IsDisabled(const SP_DEVINFO_DATA& device) {
    ULONG status = 0;
    ULONG problem = 0;
    return CM_Get_DevNode_Status(&status, &problem, device.DevInst, 0) == CR_SUCCESS &&
           (status & DN_HAS_PROBLEM) != 0 && problem == CM_PROB_DISABLED;
}

std::vector<SerialTouchDevice> PresentSerialTouchDevices() {
    std::vector<SerialTouchDevice> devices;
    int ordinal = 0;
    serialdevices::ForEachSerialTouchDevice([&](HDEVINFO set, SP_DEVINFO_DATA& device) {
        SerialTouchDevice found;
        found.ordinal = ordinal++;
        found.instanceId = InstanceIdOf(set, device);
        found.portName = PortNameOf(found.instanceId);
        found.disabled = IsDisabled(device);
        if (!found.instanceId.empty()) {
            devices.push_back(std::move(found));
        }
        return true;
    });
    return devices;
}

// Each listed port's serial touch device, if one runs on it, is recorded and then disabled; the
// record goes again when the device could not be disabled. A device already disabled (by the
// user, or by an earlier sleep whose wake failed) is left as it is.
void DisableBeforeSleep() {
    ComPortNames names{};
    ComPortIndexes indexes{};
    int count = 0;
    ListComPorts(names, indexes, count);
    if (count == 0) {
        return;
    }
    std::vector<SerialTouchDevice> devices = PresentSerialTouchDevices();
    for (int i = 0; i < count; ++i) {
        const std::string port = names[static_cast<std::size_t>(i)].data();
        for (SerialTouchDevice& device : devices) {
            if (device.disabled || device.portName != port) {
                continue;
            }
            device.disabled = true;  // a port listed twice switches its device once
            if (RememberDisabled(device.instanceId, port) &&
                !serialdevices::SetSerialHidDeviceState(device.ordinal, FALSE, DebugText)) {
                ForgetDisabled(device.instanceId);
            }
            break;
        }
    }
}

// Every recorded device that is present is enabled and leaves the record; one that could not be
// enabled, or is not present, stays recorded for the next wake.
void EnableAfterWake() {
    const std::vector<std::string> recorded = RecordedDisabled();
    if (recorded.empty()) {
        return;
    }
    for (const SerialTouchDevice& device : PresentSerialTouchDevices()) {
        if (std::find(recorded.begin(), recorded.end(), device.instanceId) != recorded.end() &&
            serialdevices::SetSerialHidDeviceState(device.ordinal, TRUE, DebugText)) {
            ForgetDisabled(device.instanceId);
        }
    }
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
