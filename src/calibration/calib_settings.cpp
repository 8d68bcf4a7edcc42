/*
 * Locates the calibration's files beside the program and reads the settings file with the Windows
 * profile API. Numbers come from the Config section and texts from the Language section, and they
 * fill a CalibSettings whose built-in values stay wherever nothing usable is read.
 */
#include "calibration/calib_settings.h"

#include <cctype>
#include <climits>

#include "platform/core/win32_base.h"
#include "platform/core/win32_profile.h"

namespace yol::calib {

namespace {

using namespace platform::win32;

constexpr DWORD kValueBuffer = 1024;

// A directory with the name does not count.
bool Exists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The program's folder with its trailing separator.
std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // GetModuleFileNameA returns MAX_PATH when it truncates, so a too-long path gives no folder
    // and every lookup then finds nothing.
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    std::string folder(path, length);
    const std::size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

std::string Cut(std::string text) {
    if (text.size() > kMaxSettingText) {
        text.resize(kMaxSettingText);
    }
    return text;
}

void ReadNumber(const char* key, int& value) {
    const auto text = ReadCalibSetting("Config", key);
    if (!text) {
        return;
    }
    const long long number = ParseSettingNumber(*text);
    // A negative number keeps the built-in value; a number larger than int holds becomes INT_MAX.
    if (number >= 0) {
        value = static_cast<int>(std::min<long long>(number, INT_MAX));
    }
}

}  // namespace

std::optional<std::string> FindCalibFile(const char* name) {
    const std::string folder = ProgramFolder();
    if (folder.empty() || name == nullptr) {
        return std::nullopt;
    }
    for (const std::string& language :
         {std::to_string(GetSystemDefaultLangID()), std::string("1033")}) {
        const std::string candidate = folder + language + "\\" + name;
        if (Exists(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::string> ReadCalibSetting(const char* section, const char* key) {
    const auto file = FindCalibFile(kSettingsFile);
    if (!file) {
        return std::nullopt;
    }
    char text[kValueBuffer] = {};
    GetPrivateProfileStringA(section, key, "", text, kValueBuffer, file->c_str());
    return std::string(text);
}

// For " -42abc" it skips the space, takes the sign and stops at the first non-digit, giving -42;
// an all-digit run too long for int stays at INT_MAX.
long long ParseSettingNumber(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    long long value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        // Capping at each step keeps value from overflowing, however many digits follow.
        value = std::min<long long>(value * 10 + (text[at] - '0'), INT_MAX);
    }
    return negative ? -value : value;
}

CalibSettings LoadCalibSettings() {
    CalibSettings settings;
    // Without a settings file, every number keeps its built-in value.
    ReadNumber("YolCalib_CalibArea_MinWidth", settings.minWidth);
    ReadNumber("YolCalib_CalibArea_MinHeight", settings.minHeight);
    ReadNumber("YolCalib_Button_Width", settings.buttonWidth);
    ReadNumber("YolCalib_Button_Height", settings.buttonHeight);
    ReadNumber("YolCalib_Button_Space", settings.buttonSpace);
    ReadNumber("YolCalib_Timeout_Confirm", settings.confirmTimeout);
    ReadNumber("YolCalib_Timeout_NoResponse", settings.noResponseTimeout);
    // Texts are cut to kMaxSettingText. The button texts stay nullopt only when there is no
    // settings file; with the file, the others come back empty when their key is missing.
    const auto text = [](const char* key) -> std::optional<std::string> {
        if (auto value = ReadCalibSetting("Language", key)) {
            return Cut(*value);
        }
        return std::nullopt;
    };
    settings.okText = text("YolCalib_Button_OK");
    settings.cancelText = text("YolCalib_Button_Cancel");
    settings.recalibrateText = text("YolCalib_Button_ReCalibrate");
    settings.receiveBegin = text("YolCalib_ReceiveBegin").value_or("");
    settings.receiving = text("YolCalib_Receiving").value_or("");
    settings.receiveEnd = text("YolCalib_ReceiveEnd").value_or("");
    settings.calibrated = text("YolCalib_Static_Calibrated").value_or("");
    if (auto failed = text("YolCalib_Static_CalibrateFailed"); failed && !failed->empty()) {
        settings.calibrateFailed = *failed;
    }
    return settings;
}

}  // namespace yol::calib
