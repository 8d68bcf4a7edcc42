/*
 * Answers the Win32 display enumeration calls from the DisplayDevices table of the calling
 * thread's machine. Each entry point turns its name into an optional narrow string with NameOf,
 * where a null pointer means no name. It then hands the name to FillDevice or FillMode, templates
 * that serve both character widths. FillDevice lists adapters by index, or the one monitor of a
 * named adapter; FillMode fills a mode record from the adapter's current mode.
 */
#include "platform/display/win32_display.h"

#include <cstring>
#include <optional>
#include <string>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/display/display_devices.h"

namespace platform::win32 {
namespace {

DisplayDevices& Displays() {
    return ThisMachine().Component<DisplayDevices>();
}

template <class Char, std::size_t N>
void CopyText(Char (&out)[N], std::string_view text) {
    // At most N - 1 characters are copied so the terminator always fits; a 40-character text in a
    // 32-entry field keeps 31.
    const std::size_t n = std::min(text.size(), N - 1);
    for (std::size_t i = 0; i < n; ++i) {
        // Going through unsigned char stops bytes above 0x7F from sign-extending when Char is
        // wide.
        out[i] = static_cast<Char>(static_cast<unsigned char>(text[i]));
    }
    out[n] = 0;
}

// Device names are plain ASCII; anything else names no device.
std::optional<std::string> Narrow(LPCWSTR text) {
    std::string out;
    for (; *text != 0; ++text) {
        // The length test runs before each push, so up to 65 characters pass and a 66th refuses
        // the whole name.
        if (*text > 0x7F || out.size() > 64) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(*text));
    }
    return out;
}

// Fields shared by both character widths; the caller's cb is kept as it came.
template <class Info>
BOOL FillDevice(std::optional<std::string> device, DWORD index, Info* info, DWORD flags) {
    if (info == nullptr) {
        return FALSE;
    }
    DisplayDevices& displays = Displays();
    // cb is read before the memset and written back after it, because the memset clears it along
    // with every field not filled below.
    const DWORD cb = info->cb;
    // With no device name, index walks the adapter table, and FALSE past its end ends the
    // enumeration.
    if (!device) {
        const std::optional<DisplayAdapter> adapter = displays.At(index);
        if (!adapter) {
            return FALSE;
        }
        std::memset(info, 0, sizeof(Info));
        info->cb = cb;
        CopyText(info->DeviceName, DisplayDevices::DeviceName(index));
        CopyText(info->DeviceString, adapter->deviceString);
        // The primary flag follows Primary's choice. It can land on the first attached adapter
        // when none is marked, and a detached adapter marked primary never gets it.
        info->StateFlags = (adapter->attached ? DISPLAY_DEVICE_ATTACHED_TO_DESKTOP : 0) |
                           (displays.Primary() == index ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
        CopyText(info->DeviceID, "PCI\\VEN_0000&DEV_0000");
        return TRUE;
    }
    const std::optional<std::size_t> adapterIndex = displays.Find(*device);
    // An adapter has at most one monitor, so only index 0 names it.
    if (!adapterIndex || index != 0) {
        return FALSE;
    }
    const std::optional<DisplayAdapter> adapter = displays.At(*adapterIndex);
    if (!adapter || !adapter->monitor) {
        return FALSE;
    }
    std::memset(info, 0, sizeof(Info));
    info->cb = cb;
    // The name is built from the caller's own spelling, for example "\\.\DISPLAY1\Monitor0", and
    // truncated to 31 characters.
    CopyText(info->DeviceName, *device + "\\Monitor0");
    CopyText(info->DeviceString, adapter->monitor->name);
    info->StateFlags =
        DISPLAY_DEVICE_ATTACHED | (adapter->monitor->active ? DISPLAY_DEVICE_ACTIVE : 0);
    if ((flags & EDD_GET_DEVICE_INTERFACE_NAME) != 0) {
        const std::string& given = adapter->monitor->interfaceName;
        // An empty interfaceName falls back to the path made from the adapter's index.
        CopyText(info->DeviceID,
                 given.empty() ? DefaultMonitorInterfaceName(*adapterIndex) : given);
    } else {
        CopyText(info->DeviceID, adapter->monitor->deviceId);
    }
    return TRUE;
}

template <class Mode>
BOOL FillMode(std::optional<std::string> deviceName, DWORD modeNumber, Mode* devMode) {
    if (devMode == nullptr) {
        return FALSE;
    }
    // Only the current mode is listed, so the two special numbers and 0 all give the same record;
    // any other number fails without setting a last error.
    if (modeNumber != ENUM_CURRENT_SETTINGS && modeNumber != ENUM_REGISTRY_SETTINGS &&
        modeNumber != 0) {
        return FALSE;
    }
    DisplayDevices& displays = Displays();
    const std::optional<std::size_t> index =
        deviceName ? displays.Find(*deviceName) : displays.Primary();
    if (!index) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DisplayDevices::ModeQuery query = displays.CurrentMode(*index);
    if (!query.mode) {
        SetLastError(query.error);
        return FALSE;
    }
    const DisplayMode& m = *query.mode;
    // dmSize and dmDriverExtra belong to the caller and survive the memset, which clears every
    // field not filled below.
    const WORD size = devMode->dmSize;
    const WORD driverExtra = devMode->dmDriverExtra;
    std::memset(devMode, 0, sizeof(Mode));
    devMode->dmSize = size;
    devMode->dmDriverExtra = driverExtra;
    devMode->dmSpecVersion = 0x0401;
    // The substring drops the leading "\\.\", so index 0 gives "DISPLAY1".
    CopyText(devMode->dmDeviceName, DisplayDevices::DeviceName(*index).substr(4));
    devMode->dmFields = DM_POSITION | DM_DISPLAYORIENTATION | DM_BITSPERPEL | DM_PELSWIDTH |
                        DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    devMode->dmPosition = POINTL{m.x, m.y};
    devMode->dmDisplayOrientation = m.orientation;
    devMode->dmBitsPerPel = m.bitsPerPel;
    devMode->dmPelsWidth = m.width;
    devMode->dmPelsHeight = m.height;
    devMode->dmDisplayFrequency = m.frequency;
    return TRUE;
}

std::optional<std::string> NameOf(LPCSTR text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

// A wide name that is not ASCII becomes a name that matches no device.
std::optional<std::string> NameOf(LPCWSTR text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    // The substitute "?" is shorter than the device prefix, so Find refuses it. Returning nullopt
    // instead would wrongly mean the adapter list or the primary display.
    return Narrow(text).value_or(std::string("?"));
}

}  // namespace

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD index, DISPLAY_DEVICEA* info, DWORD flags) {
    return FillDevice(NameOf(device), index, info, flags);
}

BOOL EnumDisplayDevicesW(LPCWSTR device, DWORD index, DISPLAY_DEVICEW* info, DWORD flags) {
    return FillDevice(NameOf(device), index, info, flags);
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD mode, DEVMODEA* devMode) {
    return FillMode(NameOf(deviceName), mode, devMode);
}

// The flags of the Ex forms change nothing.
BOOL EnumDisplaySettingsExA(LPCSTR deviceName, DWORD mode, DEVMODEA* devMode, DWORD) {
    return FillMode(NameOf(deviceName), mode, devMode);
}

BOOL EnumDisplaySettingsW(LPCWSTR deviceName, DWORD mode, DEVMODEW* devMode) {
    return FillMode(NameOf(deviceName), mode, devMode);
}

BOOL EnumDisplaySettingsExW(LPCWSTR deviceName, DWORD mode, DEVMODEW* devMode, DWORD) {
    return FillMode(NameOf(deviceName), mode, devMode);
}

}  // namespace platform::win32
