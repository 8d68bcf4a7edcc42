/*
 * Lists the machine's COM ports from device setup's Ports class into fixed arrays. ListComPorts
 * enumerates the present devices, reads each friendly name, takes the text inside its first
 * parentheses with ParenthesisedPart, upper-cases it and keeps it when it contains COM. The
 * recorded index is the device's position in that enumeration, and skipped devices count toward it
 * too.
 */
#include "napwatch/com_port_list.h"

#include <algorithm>
#include <cstring>

#include "platform/hid/win32_setup.h"
#include "serial_devices/serial_touch_devices.h"

namespace napwatch {

namespace {

constexpr GUID kPortsClass = {
    0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

bool IsPortsClass(const GUID& guid) {
    return std::memcmp(&guid, &kPortsClass, sizeof guid) == 0;
}

// The text between the first "(" and the next ")"; false when there is none.
bool ParenthesisedPart(const char* friendlyName, ComPortName& part) {
    const char* open = std::strchr(friendlyName, '(');
    const char* close = open != nullptr ? std::strchr(open + 1, ')') : nullptr;
    if (close == nullptr) {
        return false;
    }
    // The part is cut to 9 characters: "Port (COM12)" gives COM12, and an empty "()" gives an
    // empty name.
    const auto length = std::min(static_cast<std::size_t>(close - open - 1), kComPortNameChars);
    std::memcpy(part.data(), open + 1, length);
    part[length] = '\0';
    return true;
}

}  // namespace

int ListComPorts(ComPortNames& names, ComPortIndexes& indexes, int& count) {
    count = 0;
    HDEVINFO set = SetupDiGetClassDevsA(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    // With no device list the result is 0 and the count stays 0.
    if (set == INVALID_HANDLE_VALUE) {
        return 0;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // The loop stops once 128 ports are kept or when enumeration reports no further device.
    for (DWORD index = 0; count < kComPortRoom && SetupDiEnumDeviceInfo(set, index, &device);
         ++index) {
        if (!IsPortsClass(device.ClassGuid)) {
            continue;
        }
        char friendlyName[serialdevices::kPropertyBytes];
        serialdevices::ReadTextProperty(set, device, SPDRP_FRIENDLYNAME, friendlyName);
        Sleep(10);
        ComPortName part{};
        if (!ParenthesisedPart(friendlyName, part)) {
            continue;
        }
        serialdevices::UpperCase(part.data());
        if (std::strstr(part.data(), "COM") != nullptr) {
            names[static_cast<std::size_t>(count)] = part;
            indexes[static_cast<std::size_t>(count)] = index;
            ++count;
        }
    }
    SetupDiDestroyDeviceInfoList(set);
    return count;
}

}  // namespace napwatch
