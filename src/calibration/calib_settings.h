// The calibration window's settings file (YolCalib_Config.ini) and images, looked up in the folder
// of the system's default language beside the program, else in the folder 1033.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace yol::calib {

inline constexpr char kSettingsFile[] = "YolCalib_Config.ini";
inline constexpr char kBackgroundImage[] = "YolCalib_Background.png";
inline constexpr char kTouchPointImage[] = "YolCalib_TouchPoint.png";
inline constexpr char kResizerImage[] = "YolCalib_Resizer.png";

// The full Windows path of the first of <program folder>\<language>\name and
// <program folder>\1033\name that exists.
std::optional<std::string> FindCalibFile(const char* name);

// The key's text (at most 1023 characters; empty when the key is missing) when the settings file
// exists; nullopt without a settings file.
std::optional<std::string> ReadCalibSetting(const char* section, const char* key);

// The values the window takes from the settings file, each with its built-in value.
struct CalibSettings {
    int minWidth = 400;
    int minHeight = 350;
    int buttonWidth = 72;
    int buttonHeight = 48;
    int buttonSpace = 20;
    int confirmTimeout = 30;
    int noResponseTimeout = 60;
    std::optional<std::string> okText;  // nullopt: the dialog's own
    std::optional<std::string> cancelText;
    std::optional<std::string> recalibrateText;
    std::string receiveBegin;
    std::string receiving;
    std::string receiveEnd;
    std::string calibrated;
    // Shown when the points give no calibration and are asked for again; a settings file without
    // the key (or with an empty one) keeps the built-in text.
    std::string calibrateFailed = "Calibration failed. Touch the targets again.";
};

// Texts are cut to what the window's buffers hold, 259 characters.
inline constexpr std::size_t kMaxSettingText = 259;

CalibSettings LoadCalibSettings();
// Leading decimal digits (an optional sign first); no digits give 0; far too many saturate.
long long ParseSettingNumber(const std::string& text);

}  // namespace yol::calib
