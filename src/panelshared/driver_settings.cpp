/*
 * Loads, applies and defaults the touchscreen's driver settings for the control panels, kept as
 * three copies: device (what the touchscreen holds), saved (last applied) and pending (being
 * edited). LoadDriverSettings fills all three from the device, forcing some values. For
 * multi-touch products on touch Windows, it also takes right-click time and area from the Windows
 * registry. ApplySettings writes pending to the device, then carries out calibration, cursor and
 * registry steps and broadcasts, and finally makes saved equal pending. Because those right-click
 * values live in Windows, the device keeps receiving its own.
 */
#include "panelshared/driver_settings.h"

#include <array>
#include <cstring>
#include <utility>

#include "corelib/yol_lib_core.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/discovery/open_touchscreen.h"
#include "devicelib/second_generation/yol_exports.h"
#include "panelshared/calibration_remap.h"
#include "panelshared/setting_sliders.h"
#include "platform/core/win32_base.h"
#include "platform/core/win32_registry.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/desktop/win32_icons.h"
#include "platform/resources/win32_resources.h"
#include "platform/window/win32_window.h"

namespace panelshared {

using namespace platform::win32;

namespace {

// Windows' press-and-hold settings, under the current user.
constexpr char kWispTouchKey[] = "Software\\Microsoft\\Wisp\\Touch";
// Cursor resource ids loaded from the context's cursor module.
constexpr std::uint16_t kCursorArrow = 144;
constexpr std::uint16_t kCursorInvisible = 145;
constexpr std::uint32_t kBroadcastTimeoutMs = 2000;

// The right-click pair of one copy into another.
void CopyRightClick(yol::DriverConfig& to, const yol::DriverConfig& from) {
    to.RightClickTime = from.RightClickTime;
    to.RightClickArea = from.RightClickArea;
}

// Only multi-touch products on touch Windows take their right-click time and area from Windows
// instead of the device.
bool HoldTimesAreWindows(const SettingsTarget& target, const WindowsFlags& flags) {
    return flags.IsTouchWindows() && !target.singlePoint;
}

// -1 marks a value that is missing, not a DWORD or the wrong size; a real value always reads as 0
// or more, so callers test for >= 0 and otherwise keep their own.
std::int64_t ReadDword(HKEY key, const char* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value) {
        return -1;
    }
    return value;
}

void WriteDword(HKEY key, const char* name, DWORD value) {
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void WriteHoldSettings(const SettingsTarget& target, const yol::DriverConfig& config) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kWispTouchKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        return;  // skipped without a message
    }
    // The hold flag is written for every product, but the times only for multi-touch. The area
    // goes to the animation value and the time to the value before it, the same pairing
    // LoadDriverSettings reads back.
    WriteDword(key, "TouchMode_hold", config.EnableRightClick != 0 ? 1 : 0);
    if (!target.singlePoint) {
        WriteDword(key, "TouchModeN_HoldTime_Animation", config.RightClickArea);
        WriteDword(key, "TouchModeN_HoldTime_BeforeAnimation", config.RightClickTime);
    }
    RegCloseKey(key);
}

constexpr std::array<const char*, 15> kSchemeValues = {
    "Arrow", "AppStarting", "Hand",     "Wait",   "Crosshair", "Help",   "IBeam",  "No",
    "NWPen", "SizeAll",     "SizeNESW", "SizeNS", "SizeNWSE",  "SizeWE", "UpArrow"};

void WriteScheme(const char* path) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Cursors", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    // An empty value is written with length 0; a path with its terminating zero.
    const DWORD length = path[0] == '\0' ? 0 : static_cast<DWORD>(std::strlen(path) + 1);
    // All fifteen cursor values get the same path, so the whole scheme switches together.
    for (const char* value : kSchemeValues) {
        RegSetValueExA(key, value, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path), length);
    }
    RegCloseKey(key);
}

// Versions other than 7, 8.1 and 10 hide the pointer by making every system cursor invisible.
void ShowOrHideSystemCursor(const ApplyContext& context, bool hide) {
    const HCURSOR shape =
        LoadCursorA(context.cursorModule, MAKEINTRESOURCEA(hide ? kCursorInvisible : kCursorArrow));
    if (shape != nullptr) {
        // SetSystemCursor takes over the handle it is given, so a copy goes in and the loaded
        // cursor stays with the module.
        if (const HCURSOR copy = CopyCursor(shape)) {
            SetSystemCursor(copy, OCR_NORMAL);
        }
    }
    // The registry scheme is switched as well; SPI_SETCURSORS makes the system reload the cursors
    // from it.
    if (hide) {
        HideCursorScheme();
    } else {
        RestoreCursorScheme();
    }
    SystemParametersInfoA(SPI_SETCURSORS, 0, nullptr, 0);
    SystemParametersInfoA(SPI_SETCURSORS, 0, nullptr, 0);
}

}  // namespace

SettingsTarget TargetOf(const std::string& path) {
    SettingsTarget target;
    target.path = path;
    std::uint16_t productId = 0;
    // An empty path or a failed lookup leaves the product id at 0.
    if (!path.empty() && GetProductID_P(path.c_str(), &productId) != 0) {
        target.productId = productId;
    }
    target.singlePoint = target.productId == 1 || Yol_IsSerialSinglePoint(target.productId) == 1;
    return target;
}

bool SettingCopies::Pending() const {
    // Compared byte by byte, so any difference between the edited and last-saved copies means an
    // Apply is pending.
    return std::memcmp(&pending, &saved, sizeof pending) != 0;
}

HoldSettings ReadHoldSettings() {
    HoldSettings hold;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kWispTouchKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return hold;
    }
    hold.holdAnimation = ReadDword(key, "TouchModeN_HoldTime_Animation");
    hold.holdBeforeAnimation = ReadDword(key, "TouchModeN_HoldTime_BeforeAnimation");
    RegCloseKey(key);
    return hold;
}

LoadResult LoadDriverSettings(const SettingsTarget& target, const WindowsFlags& flags,
                              SettingCopies& copies, const LoadOptions& options) {
    if (target.path.empty()) {
        OutputDebugStringA("SettingInit - No ToucnScreen.\n");
        return LoadResult::NoTouchscreen;
    }
    yol::DriverConfig device{};
    {
        const devicelib::OpenTouchscreen touchscreen(target.path.c_str());
        // A failed read never stands in for the device's settings.
        if (!touchscreen.IsOpen() || Yol_GetDriverConfig(touchscreen.Handle(), &device) == 0) {
            OutputDebugStringA("SettingInit - reading the driver settings failed.\n");
            return LoadResult::ReadFailed;
        }
    }
    // With savedAsRead, saved keeps the device's values while pending gets the forced ones. For
    // example, EnableDoubleClick read as 0 against pending 1 makes Pending true at once.
    const yol::DriverConfig asRead = device;
    device.EnableDoubleClick = 1;
    if (flags.IsTouchWindows()) {
        device.HideCursor = 0;
    }
    SettingCopies loaded;
    loaded.device = device;
    loaded.saved = options.savedAsRead ? asRead : device;
    loaded.pending = device;
    if (HoldTimesAreWindows(target, flags)) {
        const HoldSettings hold = ReadHoldSettings();
        // The Windows values replace saved and pending only; the device copy keeps the device's
        // own, which SaveDriverConfig later sends back.
        for (yol::DriverConfig* copy : {&loaded.saved, &loaded.pending}) {
            if (hold.holdAnimation >= 0) {
                copy->RightClickArea = static_cast<std::uint32_t>(hold.holdAnimation);
            }
            if (hold.holdBeforeAnimation >= 0) {
                copy->RightClickTime = static_cast<std::uint32_t>(hold.holdBeforeAnimation);
            }
        }
    }
    if (options.clampToSliders) {
        ClampToSliders(loaded.saved, flags, target.singlePoint);
        ClampToSliders(loaded.pending, flags, target.singlePoint);
    }
    // The copies are assigned only here, so every earlier return leaves the caller's copies
    // untouched.
    copies = loaded;
    return LoadResult::Loaded;
}

bool SaveDriverConfig(const SettingsTarget& target, const WindowsFlags& flags,
                      const yol::DriverConfig& config, const yol::DriverConfig& deviceConfig) {
    yol::DriverConfig sent = config;
    if (HoldTimesAreWindows(target, flags)) {
        // Here the edited right-click pair belongs to Windows, so the device receives its own
        // stored values instead.
        CopyRightClick(sent, deviceConfig);
    }
    const devicelib::OpenTouchscreen touchscreen(target.path.c_str());
    if (!touchscreen.IsOpen()) {
        OutputDebugStringA("CYolCplDlg::Setting_SaveDriverConfig...Yol_OpenTouchScreen error.\n");
        return false;
    }
    if (Yol_SetDriverConfig(touchscreen.Handle(), sent) == 0) {
        OutputDebugStringA("CYolCplDlg::Setting_SaveDriverConfig...Yol_SetDriverConfig error.\n");
        return false;
    }
    return true;
}

ApplyOutcome ApplySettings(const SettingsTarget& target, const ApplyContext& context,
                           SettingCopies& copies) {
    const WindowsFlags& flags = context.flags;
    if (target.path.empty()) {
        return {false, kTextNoTouchscreen};
    }
    // The device is written first; when that fails, neither the copies nor the system change.
    if (!SaveDriverConfig(target, flags, copies.pending, copies.device)) {
        return {false, kTextApplyFailed};
    }
    // Windows 7 keeps touch mode's calibration turned with the display.
    if (flags.isWin7 && !target.singlePoint && copies.device.Mode != copies.pending.Mode) {
        UpdateCalibrationOrientation(target, copies.device.Mode, copies.pending.Mode);
    }
    // The device copy follows what was applied, except the right-click values that Windows
    // keeps for a multi-touch product: the device's own stay, so a later Apply sends them again.
    const yol::DriverConfig before = copies.device;
    copies.device = copies.pending;
    if (HoldTimesAreWindows(target, flags)) {
        CopyRightClick(copies.device, before);
    }
    // On touch Windows the cursor is never hidden this way; LoadDriverSettings cleared HideCursor
    // for them.
    if (!flags.IsTouchWindows()) {
        ShowOrHideSystemCursor(context, copies.pending.HideCursor != 0);
    }
    if (context.driverConfigChanged != 0) {
        // A registered message id of 0 means none; otherwise the message is posted to every
        // top-level window without waiting.
        PostMessageA(HWND_BROADCAST, context.driverConfigChanged, 0, 0);
    }
    ApplyOutcome outcome{true, 0};
    if (flags.IsTouchWindows()) {
        WriteHoldSettings(target, copies.pending);
        DWORD_PTR result = 0;
        // Windows that hang are skipped after the two-second timeout, so Apply is not blocked.
        SendMessageTimeoutA(HWND_BROADCAST, WM_WININICHANGE, 0,
                            reinterpret_cast<LPARAM>(context.iniChangeSection), SMTO_ABORTIFHUNG,
                            kBroadcastTimeoutMs, &result);
        // The notice appears once per change: the flag is cleared as it is reported.
        if (flags.isWin81Or10 && copies.rightClickChanged) {
            outcome.messageKey = kTextRightClickByWindows;
            copies.rightClickChanged = false;
        }
    }
    // With saved equal to pending, Pending stays false until the next edit.
    copies.saved = copies.pending;
    return outcome;
}

void SetDefaultDriverConfig(yol::DriverConfig& config, const WindowsFlags& flags,
                            bool singlePoint) {
    // The press-and-hold times of a multi-touch product on a touch system are percentages.
    const bool plainValues = singlePoint || !flags.IsTouchWindows();
    config.Mode = 2;
    config.EnableTouch = 1;
    config.EnableRightClick = 1;
    config.CalibrateType = 0;
    config.EnableDoubleClick = 1;
    config.HideCursor = 0;
    config.EnableBeep = 0;
    config.BeepType = 0;
    config.BeepMode = 2;
    config.BeepFrequency = 450;
    config.BeepDuration = 50;
    config.Smoothness = 12;
    // Plain values are 1000 ms and 8 mm, the units StepRightClick compares; otherwise both are
    // 100.
    config.RightClickTime = plainValues ? 1000 : 100;
    config.RightClickArea = plainValues ? 8 : 100;
    // A zero double-click time or area makes StartSettle never hold a touch, so multi-touch
    // products skip the settle window.
    config.DoubleClickTime = singlePoint ? 300 : 0;
    config.DoubleClickArea = singlePoint ? 8 : 0;
    config.Antijamming = 0;
    config.EnableAntishake = 1;
}

void HideCursorScheme() {
    WriteScheme("%SYSTEMROOT%\\Cursors\\null.cur");
}

void RestoreCursorScheme() {
    // Undoes HideCursorScheme by writing all fifteen values empty.
    WriteScheme("");
}

}  // namespace panelshared
