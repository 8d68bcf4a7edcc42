/*
 * Finds the serial touchscreens among present HID-class devices and disables or enables them
 * through the setup class installer. ForEachSerialTouchDevice builds a device list, reads each
 * device's description and first hardware id, upper-cases the id and hands matching devices to a
 * visitor; the set and device are valid only during that visit. SetSerialHidDeviceState counts
 * matches to reach an ordinal and passes that device to ChangeDeviceState, which reports through
 * the caller's sink.
 */
#include "serial_devices/serial_touch_devices.h"

#include <cstring>

#include "platform/core/win32_base.h"

namespace serialdevices {

void ReadTextProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property,
                      char (&text)[kPropertyBytes]) {
    // The buffer is zeroed and only sizeof - 1 bytes are offered, so the last byte stays a
    // terminator. A hardware-id list ends its first id at the first NUL, so later code sees only
    // that id.
    std::memset(text, 0, sizeof text);
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyA(set, &device, property, &type,
                                           reinterpret_cast<BYTE*>(text), sizeof text - 1,
                                           nullptr)) {
        text[0] = '\0';
    }
    text[sizeof text - 1] = '\0';
}

void UpperCase(char* text) {
    for (; *text != '\0'; ++text) {
        if (*text >= 'a' && *text <= 'z') {
            *text = static_cast<char>(*text - 'a' + 'A');
        }
    }
}

void ForEachSerialTouchDevice(const std::function<bool(HDEVINFO, SP_DEVINFO_DATA&)>& visit) {
    GUID hidClass{};
    DWORD count = 0;
    // Only the first GUID named HidClass is used; when none exists, nothing is visited.
    if (!SetupDiClassGuidsFromNameA("HidClass", &hidClass, 1, &count) || count == 0) {
        return;
    }
    HDEVINFO set = SetupDiGetClassDevsA(&hidClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) {
        return;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // SetupDiEnumDeviceInfo fails past the last device, which ends the loop; device is reused each
    // round, with its cbSize kept.
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        char description[kPropertyBytes];
        char hardwareId[kPropertyBytes];
        ReadTextProperty(set, device, SPDRP_DEVICEDESC, description);
        ReadTextProperty(set, device, SPDRP_HARDWAREID, hardwareId);  // its first id
        Sleep(10);
        UpperCase(hardwareId);
        // visit runs only for matches, and a false from it stops the walk; the list is destroyed
        // either way.
        if (std::strstr(hardwareId, kSerialTouchHardwareId) != nullptr && !visit(set, device)) {
            break;
        }
    }
    SetupDiDestroyDeviceInfoList(set);
}

bool ChangeDeviceState(HDEVINFO set, PSP_DEVINFO_DATA device, BOOL enable, MessageSink sink) {
    SP_PROPCHANGE_PARAMS change{};
    change.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    change.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
    change.StateChange = enable ? DICS_ENABLE : DICS_DISABLE;
    // The change applies to the current hardware profile (HwProfile 0).
    change.Scope = DICS_FLAG_CONFIGSPECIFIC;
    change.HwProfile = 0;
    if (!SetupDiSetClassInstallParamsA(set, device, &change.ClassInstallHeader, sizeof change) ||
        !SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, set, device)) {
        sink(enable ? "Device Enable failed, you can do this yourself..."
                    : "Device Disable failed, you can do this yourself...");
        return false;
    }
    // The restart check is made only after an enable; a disable never asks for one.
    if (enable) {
        SP_DEVINSTALL_PARAMS_A params{};
        params.cbSize = sizeof params;
        if (SetupDiGetDeviceInstallParamsA(set, device, &params) &&
            (params.Flags & (DI_NEEDRESTART | DI_NEEDREBOOT)) != 0) {
            sink("Device need to restart computer...");
        }
    }
    return true;
}

bool SetSerialHidDeviceState(int ordinal, BOOL enable, MessageSink sink) {
    int counter = 0;
    bool changed = false;
    // With matches A and B and ordinal 1, A raises counter to 1 and B is changed. The visitor
    // returns false after that attempt, even a failed one, so no later device is touched.
    ForEachSerialTouchDevice([&](HDEVINFO set, SP_DEVINFO_DATA& device) {
        if (counter != ordinal) {
            ++counter;
            return true;
        }
        changed = ChangeDeviceState(set, &device, enable, sink);
        return false;
    });
    return changed;
}

}  // namespace serialdevices
