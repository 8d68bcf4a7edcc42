// The selected touchscreen's driver settings as the Setting tab edits them, and how they are
// applied: sent to the device, announced to every program, and, by Windows version, written to
// Windows' press-and-hold settings or shown through the system cursor. The classic panel applies
// its settings through the same code with its own flags.
#pragma once

#include <cstdint>
#include <string>

#include "panelshared/windows_flags.h"
#include "platform/core/win32_types.h"
#include "yol/driver_config.h"

namespace panelshared {

// Language keys these steps show.
inline constexpr int kTextNoTouchscreen = 156;
inline constexpr int kTextApplyFailed = 125;
inline constexpr int kTextRightClickByWindows = 188;

struct SettingsTarget {
    std::string path;  // the touchscreen's device path; empty when none is selected
    std::uint16_t productId = 0;
    bool singlePoint = false;  // product 1, or a serial single-point screen
};

// The product id of a path and whether it is a single-point product.
SettingsTarget TargetOf(const std::string& path);

struct SettingCopies {
    yol::DriverConfig device{};   // as read from the device (right-click fields: see Load)
    yol::DriverConfig saved{};    // as last applied or read
    yol::DriverConfig pending{};  // being edited
    bool rightClickChanged = false;

    bool Pending() const;  // pending differs from saved in any byte
};

// Windows' press-and-hold values (HKCU "Software\Microsoft\Wisp\Touch"); -1 where unreadable.
// Windows' double-tap time and distance stay Windows' own: they belong to another gesture and
// another scale than a device's right-click time (ms) and area (mm).
struct HoldSettings {
    std::int64_t holdAnimation = -1;
    std::int64_t holdBeforeAnimation = -1;
};
HoldSettings ReadHoldSettings();

enum class LoadResult { Loaded, NoTouchscreen, ReadFailed };
struct LoadOptions {
    // The slider fields are brought into the sliders' ranges, so the value shown is the value
    // sent; without it a value out of range is sent as read until its slider moves.
    bool clampToSliders = true;
    // The saved copy is the record as the device holds it, so that what loading sets right
    // (double click on, and on the touch systems the pointer shown) is a change Apply writes.
    bool savedAsRead = false;
};
// Reads the device's settings into the three copies; nothing of `copies` changes unless Loaded.
// On the touch systems the right-click sliders of a multi-touch product edit Windows'
// press-and-hold times, while the device copy keeps the device's own right-click values (of
// every product: they are never taken from Windows).
LoadResult LoadDriverSettings(const SettingsTarget& target, const WindowsFlags& flags,
                              SettingCopies& copies, const LoadOptions& options = {});

// Default Settings: every field the panel shows at its default; other bytes stay.
void SetDefaultDriverConfig(yol::DriverConfig& config, const WindowsFlags& flags, bool singlePoint);

// Sends the configuration; on Windows 7, 8.1 and 10 a multi-touch product gets the device
// copy's right-click values in place of the pending ones.
bool SaveDriverConfig(const SettingsTarget& target, const WindowsFlags& flags,
                      const yol::DriverConfig& config, const yol::DriverConfig& deviceConfig);

struct ApplyContext {
    WindowsFlags flags;
    // The module carrying cursors 144 (arrow) and 145 (invisible) and the registered message
    // "DriverConfigChanged".
    platform::win32::HINSTANCE cursorModule = nullptr;
    platform::win32::UINT driverConfigChanged = 0;
    // The section name WM_WININICHANGE carries to every window after the press-and-hold values
    // are written; null for none.
    const char* iniChangeSection = nullptr;
};

struct ApplyOutcome {
    bool applied = false;
    int messageKey = 0;  // the information line's text afterwards, 0 for none
};
// Apply: nothing without a touchscreen (156); a failed send keeps everything (125).
ApplyOutcome ApplySettings(const SettingsTarget& target, const ApplyContext& context,
                           SettingCopies& copies);

// The user's cursor scheme: every shape the invisible cursor, or every shape the system's own.
void HideCursorScheme();
void RestoreCursorScheme();

}  // namespace panelshared
