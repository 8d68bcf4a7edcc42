#include "devicelib/catalogue/device_identity.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/core/win32_registry.h"
#include "yol/packing.h"

namespace devicelib::catalogue {
namespace {

constexpr std::string_view kPathPatterns[] = {"HID#VID_7C19&PID_", "HID#VID_5D8E&PID_"};
constexpr std::size_t kProductIdDigits = 4;

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

constexpr char kDriverParametersKey[] =
    "SYSTEM\\CurrentControlSet\\Services\\YolUSB\\Parameters\\DriverParameters";

// The settings read from the registry, in the order they are read.
constexpr std::string_view kRegisteredSettings[] = {
    "Mode",           "EnableTouch",       "EnableRightClick", "RightClickTime",
    "RightClickArea", "EnableDoubleClick", "DoubleClickTime",  "DoubleClickArea",
    "HideCursor",     "EnableBeep",        "BeepType",         "BeepMode",
    "BeepFrequency",  "BeepDuration",      "CalibrateType",    "Smoothness",
};

const yol::DriverConfigField* FieldNamed(std::string_view name) {
    for (const auto& field : yol::kDriverConfigFields) {
        if (field.name == name) {
            return &field;
        }
    }
    return nullptr;
}

std::uint32_t ReadDword(platform::win32::HKEY key, const yol::DriverConfigField& field) {
    using namespace platform::win32;
    // Value names are short literals; a zero-terminated copy keeps the registry call simple.
    std::array<char, 32> name{};
    std::copy_n(field.name.begin(), std::min(field.name.size(), name.size() - 1), name.begin());
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status =
        RegQueryValueExA(key, name.data(), nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    if (status != static_cast<LSTATUS>(ERROR_SUCCESS) || type != REG_DWORD ||
        size != sizeof value) {
        return field.defaultValue;
    }
    return value;
}

}  // namespace

std::optional<std::uint16_t> ProductIdFromPath(const char* path) {
    if (path == nullptr) {
        return std::nullopt;
    }
    std::array<char, kDevicePathMax + 1> upper{};
    for (std::size_t i = 0; i < kDevicePathMax && path[i] != '\0'; ++i) {
        const char c = path[i];
        upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const std::string_view text(upper.data());
    for (const std::string_view pattern : kPathPatterns) {
        const std::size_t at = text.find(pattern);
        if (at == std::string_view::npos) {
            continue;
        }
        const std::string_view digits = text.substr(at + pattern.size(), kProductIdDigits);
        unsigned value = 0;
        std::size_t count = 0;
        for (; count < digits.size() && HexValue(digits[count]) >= 0; ++count) {
            value = value << 4 | static_cast<unsigned>(HexValue(digits[count]));
        }
        if (count == 0) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(value);
    }
    return std::nullopt;
}

bool ReadRegisteredDriverConfig(yol::DriverConfig& config) {
    using namespace platform::win32;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDriverParametersKey, 0, KEY_QUERY_VALUE, &key) !=
        static_cast<LSTATUS>(ERROR_SUCCESS)) {
        return false;
    }
    for (const std::string_view name : kRegisteredSettings) {
        const yol::DriverConfigField* field = FieldNamed(name);
        if (field == nullptr) {
            continue;
        }
        const std::uint32_t value = ReadDword(key, *field);
        if (field->width == 1) {
            yol::StoreAt(&config, field->offset, static_cast<std::uint8_t>(value & 0xFF));
        } else {
            yol::StoreAt(&config, field->offset, value);
        }
    }
    RegCloseKey(key);
    return true;
}

}  // namespace devicelib::catalogue
