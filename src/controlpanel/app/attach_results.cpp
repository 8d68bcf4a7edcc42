// What a mapping finds and stores: the monitor table, the numbers in each DeviceConfig, Windows'
// touch-to-display mapping and the panel's own tables in the registry.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string>

#include "controlpanel/app/attach_dialog.h"
#include "controlpanel/app/panel_window.h"
#include "controlpanel/app/touch_collection_path.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "devicelib/discovery/discovery_exports.h"
#include "platform/core/win32_base.h"
#include "platform/core/win32_registry.h"
#include "platform/display/win32_display.h"
#include "yol/product_ids.h"

namespace controlpanel::app {

using namespace platform::win32;

namespace {

// Parent key of the panel's own tables under HKEY_LOCAL_MACHINE; RecreateTable deletes a table
// through this key before making it again.
constexpr char kTouchScreenKey[] = "software\\TouchScreen";
constexpr char kMultiDisplayKey[] = "software\\TouchScreen\\MultiDisplay";
constexpr char kLegacyMapKey[] = "software\\TouchScreen\\0x0001";
constexpr char kDigimonKey[] = "Software\\Microsoft\\Wisp\\Pen\\Digimon";
// The device numbers of the first DeviceConfig byte stop at 16.
constexpr int kMaxMappedTouchscreens = 16;
using yol::kLegacyProductId;
// Bounds how long the settings broadcast in WriteMonitorName may wait, so a hung window cannot
// stall the mapping.
constexpr DWORD kBroadcastTimeoutMs = 2000;
// A registry value name is at most this long.
constexpr DWORD kMaxValueName = 16384;
// Read size for a stored monitor name; the buffer is one byte longer and zero-filled, so the text
// stays terminated even when the value fills all 260 bytes.
constexpr DWORD kMonitorDataBytes = 260;
// Caps each monitor's width and height at 65536 before they are turned into int and summed with
// the position.
constexpr int kMaxPixels = 1 << 16;

// The format must take exactly one unsigned value; longer lines are cut at 95 characters.
void DebugFormat(const char* format, unsigned value) {
    char line[96];
    std::snprintf(line, sizeof line, format, value);
    OutputDebugStringA(line);
}

// Builds the value name from a format and an index, e.g. "ScreenX%d" with 2 gives "ScreenX2"; a
// failed write is not reported.
void SetIndexedDword(HKEY key, const char* format, std::size_t index, DWORD value) {
    char name[32];
    std::snprintf(name, sizeof name, format, static_cast<int>(index));
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Creates software\TouchScreen\<name> afresh, without the values of an earlier one.
HKEY RecreateTable(const char* name, const char* path) {
    // Deleting the old table first drops values of an earlier run, such as ScreenX3 after a
    // monitor went away; if the parent cannot be opened, the old values stay and are only
    // overwritten.
    HKEY parent = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTouchScreenKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &parent, nullptr) == ERROR_SUCCESS) {
        RegDeleteKeyA(parent, name);
        RegCloseKey(parent);
    }
    // Returns null on failure; the caller closes the key it gets.
    HKEY table = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &table,
                        nullptr) != ERROR_SUCCESS) {
        return nullptr;
    }
    return table;
}

// Case-insensitive substring search, e.g. "ab-20-XY" contains "20-xy".
bool ContainsNoCase(std::string_view text, std::string_view part) {
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// Compares only the first prefix.size() characters of text, so "Abcd" starts with "aB"; a text
// shorter than the prefix never matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && ContainsNoCase(text.substr(0, prefix.size()), prefix);
}

// Writes the monitor name (with its terminator); tells every window that touch settings changed.
bool WriteMonitorName(HKEY key, const std::string& valueName, const std::string& monitor) {
    // The size counts the terminating zero, as REG_SZ data expects.
    const LSTATUS status = RegSetValueExA(key, valueName.c_str(), 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(monitor.c_str()),
                                          static_cast<DWORD>(monitor.size() + 1));
    if (status != ERROR_SUCCESS) {
        DebugFormat("RegSetValueEx Error code = %08X.\n", static_cast<unsigned>(status));
        return false;
    }
    OutputDebugStringA("attach write reg success\n");
    DWORD_PTR result = 0;
    // WM_WININICHANGE goes to every top-level window so running programs pick up the new mapping;
    // hung windows are skipped and the result is ignored.
    SendMessageTimeoutA(HWND_BROADCAST, WM_WININICHANGE, 0, 0, SMTO_ABORTIFHUNG,
                        kBroadcastTimeoutMs, &result);
    return true;
}

void CreateAndWrite(const std::string& valueName, const std::string& monitor) {
    HKEY key = nullptr;
    // Used when the key is missing or holds no value for this touchscreen: it creates the key and
    // writes a single value.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kDigimonKey, 0, nullptr, 0,
                        KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        OutputDebugStringA("create key  error\n");
        return;
    }
    WriteMonitorName(key, valueName, monitor);
    RegCloseKey(key);
}

}  // namespace

// The position of a record in monitors_ becomes the monitor number used in MapResult, MonitorID
// and the registry tables. The loop ends at the first adapter index with no adapter or no monitor,
// skips adapters whose current mode cannot be read, and stops at 64 records.
void CAttachDlg::EnumMonitors() {
    monitors_.clear();
    for (DWORD index = 0; monitors_.size() < static_cast<std::size_t>(kMaxMonitorRecords);
         ++index) {
        DISPLAY_DEVICEA adapter{};
        adapter.cb = sizeof adapter;
        if (!EnumDisplayDevicesA(nullptr, index, &adapter, EDD_GET_DEVICE_INTERFACE_NAME)) {
            break;
        }
        DISPLAY_DEVICEA monitor{};
        monitor.cb = sizeof monitor;
        if (!EnumDisplayDevicesA(adapter.DeviceName, 0, &monitor, EDD_GET_DEVICE_INTERFACE_NAME)) {
            break;
        }
        DEVMODEA mode{};
        mode.dmSize = sizeof mode;
        if (!EnumDisplaySettingsA(adapter.DeviceName, ENUM_CURRENT_SETTINGS, &mode)) {
            continue;
        }
        const int width = static_cast<int>(std::min<DWORD>(mode.dmPelsWidth, kMaxPixels));
        const int height = static_cast<int>(std::min<DWORD>(mode.dmPelsHeight, kMaxPixels));
        // A monitor placed at 1920,0 with 1280x1024 gives left 1920, right 3200, bottom 1024.
        const int left = mode.dmPosition.x;
        const int top = mode.dmPosition.y;
        // Forces a terminator so the std::string cannot read past the fixed array.
        monitor.DeviceID[sizeof monitor.DeviceID - 1] = '\0';
        monitors_.push_back(
            {left, top, left + width, top + height, width, height, std::string(monitor.DeviceID)});
    }
}

// Writes four values per monitor number; negative positions keep their bit pattern as DWORD, e.g.
// a left of -1920 is stored as 0xFFFFF880.
void CAttachDlg::SaveMultiDisplayInfo() {
    const HKEY table = RecreateTable("MultiDisplay", kMultiDisplayKey);
    if (table == nullptr) {
        OutputDebugStringA("<YOLLIB>Write CreateKeyExW failed");
        return;
    }
    for (std::size_t i = 0; i < monitors_.size(); ++i) {
        const MonitorRecord& m = monitors_[i];
        SetIndexedDword(table, "ScreenX%d", i, static_cast<DWORD>(m.left));
        SetIndexedDword(table, "ScreenY%d", i, static_cast<DWORD>(m.top));
        SetIndexedDword(table, "ResolutionX%d", i, static_cast<DWORD>(m.width));
        SetIndexedDword(table, "ResolutionY%d", i, static_cast<DWORD>(m.height));
    }
    RegCloseKey(table);
}

void CAttachDlg::ApplyMapResult() {
    // DeviceConfig numbers reach only 16, so with no touchscreens or more than 16 nothing is
    // written.
    if (paths_.empty() || paths_.size() > static_cast<std::size_t>(kMaxMappedTouchscreens)) {
        return;
    }
    // A copy taken under resultsMutex_; entries are read by the touchscreen's position in paths_.
    const std::vector<MapResult> results = Results();
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        const MapResult& result = results[i];
        // Touchscreens whose mapping did not change are neither opened nor written.
        if (!result.changed) {
            continue;
        }
        YolDeviceHandle handle = nullptr;
        if (Yol_OpenTouchScreen(paths_[i].c_str(), &handle) == 0 || handle == nullptr) {
            OutputDebugStringA("CAttachDlg::ApplyMapResult...Yol_OpenTouchScreen error.\n");
            continue;
        }
        // The record is read fresh: only the two numbers change, never the touch areas.
        yol::DeviceConfig config{};
        if (GetDeviceConfig(handle, &config) == 0) {
            OutputDebugStringA("CAttachDlg::ApplyMapResult...GetDeviceConfig error.\n");
            Yol_CloseTouchScreen(handle);
            continue;
        }
        // Numbers above 16 are stored as 0, e.g. 17 becomes 0 while 16 stays.
        config.DeviceID = static_cast<std::uint8_t>(
            result.touchscreen > kMaxMappedTouchscreens ? 0 : result.touchscreen);
        config.MonitorID = static_cast<std::uint8_t>(result.monitor);
        if (SetDeviceConfig(handle, config) == 0) {
            OutputDebugStringA("CAttachDlg::ApplyMapResult...SetDeviceConfig error.\n");
        } else {
            // The dialog's copies and the main window's list change only after the device accepted
            // the new config.
            deviceIds_[i] = config.DeviceID;
            monitorIds_[i] = config.MonitorID;
            // The main window's list holds the new numbers too.
            for (std::size_t j = 0; table_ != nullptr && j < table_->size(); ++j) {
                TouchscreenRecord& record = (*table_)[j];
                if (record.path == paths_[i]) {
                    record.config.DeviceID = config.DeviceID;
                    record.config.MonitorID = config.MonitorID;
                }
            }
        }
        Yol_CloseTouchScreen(handle);
    }
}

void CAttachDlg::WriteDigimonMapping(int touchscreen, int monitor) {
    // Writes nothing unless the flags report touch-capable Windows and both numbers index existing
    // touchscreens and monitors.
    if (!flags_.IsTouchWindows() || touchscreen < 0 ||
        static_cast<std::size_t>(touchscreen) >= paths_.size() || monitor < 0 ||
        static_cast<std::size_t>(monitor) >= monitors_.size()) {
        return;
    }
    // A touchscreen without a touch collection path gets no mapping entry.
    const auto touchPath = TouchCollectionPath(paths_[static_cast<std::size_t>(touchscreen)]);
    if (!touchPath) {
        return;
    }
    const std::string valueName = "20-" + *touchPath;
    const std::string& monitorName = monitors_[static_cast<std::size_t>(monitor)].name;
    HKEY key = nullptr;
    // When the key cannot be opened, it is created and the value written without searching.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDigimonKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        CreateAndWrite(valueName, monitorName);
        return;
    }
    bool found = false;
    std::string name(kMaxValueName, '\0');
    for (DWORD index = 0;; ++index) {
        // RegEnumValueA overwrites nameSize with the name's length, so it is reset to the buffer
        // size on every pass.
        DWORD nameSize = kMaxValueName;
        const LSTATUS status =
            RegEnumValueA(key, index, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS) {
            // Any other error skips only this index; the loop goes on with the next one.
            continue;
        }
        const std::string existing(name.data(), std::min(nameSize, kMaxValueName));
        // Every value whose name contains valueName counts, so several matching values are each
        // checked and rewritten.
        if (!ContainsNoCase(existing, valueName)) {
            continue;
        }
        found = true;
        std::array<char, kMonitorDataBytes + 1> data{};
        DWORD dataSize = kMonitorDataBytes;
        const LSTATUS read = RegQueryValueExA(key, existing.c_str(), nullptr, nullptr,
                                              reinterpret_cast<BYTE*>(data.data()), &dataSize);
        if (read != ERROR_SUCCESS) {
            DebugFormat("RegQueryValueEx Error code = %08X.\n", static_cast<unsigned>(read));
            continue;
        }
        // Rewrites only when the stored name does not already begin with the monitor's path, which
        // avoids a broadcast when nothing changed.
        if (!StartsWithNoCase(data.data(), monitorName)) {
            WriteMonitorName(key, existing, monitorName);
        }
    }
    RegCloseKey(key);
    // With no matching value, a new one named valueName is created.
    if (!found) {
        CreateAndWrite(valueName, monitorName);
    }
}

void CAttachDlg::SaveDeviceMonitorMap() {
    if (paths_.empty() || paths_.size() > static_cast<std::size_t>(kMaxMappedTouchscreens)) {
        return;
    }
    // Unlike ApplyMapResult, this table is rebuilt for every touchscreen, changed or not.
    const HKEY table = RecreateTable("0x0001", kLegacyMapKey);
    if (table == nullptr) {
        return;
    }
    const std::vector<MapResult> results = Results();
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        YolDeviceHandle handle = nullptr;
        if (Yol_OpenTouchScreen(paths_[i].c_str(), &handle) == 0 || handle == nullptr) {
            continue;
        }
        std::uint16_t productId = 0;
        // Only touchscreens of the legacy product get entries: SNi holds the index i itself and
        // MIDi its monitor number, so other products leave gaps in the numbering.
        if (GetProductID_H(handle, &productId, 0) != 0 && productId == kLegacyProductId) {
            SetIndexedDword(table, "SN%d", i, static_cast<DWORD>(i));
            SetIndexedDword(table, "MID%d", i, static_cast<DWORD>(results[i].monitor));
        }
        Yol_CloseTouchScreen(handle);
    }
    RegCloseKey(table);
}

}  // namespace controlpanel::app
