#include <cstdio>

#include "devicelib/system/system_exports.h"
#include "platform/core/win32_base.h"
#include "platform/core/win32_registry.h"
#include "platform/display/win32_display.h"

using namespace platform::win32;

namespace {

constexpr const char* kTouchScreenKey = "software\\TouchScreen";
constexpr const char* kMultiDisplayKey = "software\\TouchScreen\\MultiDisplay";

void WriteIndexed(HKEY key, const char* format, DWORD index, DWORD value) {
    char name[32];
    std::snprintf(name, sizeof(name), format, static_cast<unsigned>(index));
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// Drops the table of an earlier display layout.
void DeleteOldTable() {
    HKEY parent = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTouchScreenKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &parent, nullptr) == ERROR_SUCCESS) {
        RegDeleteKeyA(parent, "MultiDisplay");
        RegCloseKey(parent);
    }
}

}  // namespace

std::uint16_t Yol_GetDLI() {
    return GetSystemDefaultLangID();
}

std::int32_t Yol_RefreshDisplayBounds() {
    DeleteOldTable();
    HKEY table = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kMultiDisplayKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &table, nullptr) != ERROR_SUCCESS) {
        OutputDebugStringA("<YOLLIB>Write CreateKeyExW failed");
        return 0;
    }
    DWORD written = 0;
    for (DWORD index = 0;; ++index) {
        DISPLAY_DEVICEW device{};
        device.cb = sizeof(device);
        if (!EnumDisplayDevicesW(nullptr, index, &device, 0)) {
            OutputDebugStringA("<YOLLIB>EnumbDisplayDevices failed \n");
            break;
        }
        DEVMODEW mode{};
        mode.dmSize = sizeof(mode);
        if (!EnumDisplaySettingsW(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode)) {
            OutputDebugStringA("<YOLLIB>EnumDisplaySettings failed \n");
            break;
        }
        WriteIndexed(table, "ScreenX%u", index, static_cast<DWORD>(mode.dmPosition.x));
        WriteIndexed(table, "ScreenY%u", index, static_cast<DWORD>(mode.dmPosition.y));
        WriteIndexed(table, "ResolutionX%u", index, mode.dmPelsWidth);
        WriteIndexed(table, "ResolutionY%u", index, mode.dmPelsHeight);
        ++written;
    }
    RegCloseKey(table);
    return written > 1 ? 1 : 0;
}
