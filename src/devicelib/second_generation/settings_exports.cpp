// Settings, work mode and screen reset by product family.
#include <cstddef>
#include <span>

#include "devicelib/catalogue/catalogue_access.h"
#include "devicelib/catalogue/catalogue_special.h"
#include "devicelib/catalogue/driver_report.h"
#include "devicelib/catalogue/export_support.h"
#include "devicelib/catalogue/mode_bracket.h"
#include "devicelib/second_generation/device_session.h"
#include "devicelib/second_generation/product_paths.h"
#include "devicelib/second_generation/yol_exports.h"
#include "devicelib/transport/debug_line.h"
#include "yol/driver_feature_report.h"

namespace {

using namespace devicelib;
using namespace devicelib::second_generation;
using catalogue::AsBool;
using catalogue::Entry;

template <class Block>
std::span<std::uint8_t, sizeof(Block)> BytesOf(Block& block) {
    return std::span<std::uint8_t, sizeof(Block)>(reinterpret_cast<std::uint8_t*>(&block),
                                                  sizeof(Block));
}

constexpr int kWorkModeAttempts = 2;
constexpr int kResetTries = 2;
constexpr std::size_t kTouchModeByte = 1;
constexpr std::size_t kAntijammingByte = 37;
constexpr std::size_t kAntishakeByte = 38;

SettingsPath PathOf(DeviceSession& session) {
    const auto identity = session.Identity();
    return identity ? SettingsPathOf(identity->productId) : SettingsPath::None;
}

bool ReadSettings(DeviceSession& session, yol::DriverConfig& config) {
    auto& device = session.Channel();
    switch (PathOf(session)) {
        case SettingsPath::Driver:
            return catalogue::ReadDriverConfig(device, config);
        case SettingsPath::ControllerUnbracketed:
            return catalogue::RunGet(device, Entry::GetDriverConfigStandard, 0, {},
                                     BytesOf(config));
        case SettingsPath::ControllerBracketed:
            return catalogue::InConfigurationMode(device, [&] {
                return catalogue::RunGet(device, Entry::GetDriverConfigStandard, 0, {},
                                         BytesOf(config));
            });
        case SettingsPath::None:
            break;
    }
    return false;
}

bool WriteSettings(DeviceSession& session, const yol::DriverConfig& config) {
    auto& device = session.Channel();
    const auto bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&config),
                                                     sizeof config);
    switch (PathOf(session)) {
        case SettingsPath::Driver:
            return catalogue::SendDriverReport(device, yol::kDriverCmdSetConfig, bytes);
        case SettingsPath::ControllerUnbracketed:
            return catalogue::RunSet(device, Entry::SetDriverConfigStandard, 0, bytes);
        case SettingsPath::ControllerBracketed:
            return catalogue::InConfigurationMode(
                device,
                [&] {
                    if (!catalogue::RunSet(device, Entry::SetDriverConfigStandard, 0, bytes)) {
                        WriteDebugLine(
                            "Yol_SetDriverConfig...Set_Driver_Config_Infrared_Standard error.\n");
                        return false;
                    }
                    return true;
                },
                {"Yol_SetDriverConfig...SetMode YOL_DEVICE_MODE_CONFIG error.\n",
                 "Yol_SetDriverConfig...SetMode YOL_DEVICE_MODE_COORDINATE error.\n"});
        case SettingsPath::None:
            break;
    }
    return false;
}

// --- Work mode ----------------------------------------------------------------------------------

bool ControllerHeld(DeviceSession& session) {
    const auto identity = session.Identity();
    return identity && ControllerKeepsWorkMode(identity->productId);
}

bool ReadWorkMode(DeviceSession& session, std::uint8_t& mode) {
    auto& device = session.Channel();
    if (ControllerHeld(session)) {
        return catalogue::InConfigurationMode(device, [&] {
            return catalogue::RunGet(device, Entry::GetWorkModeStandard, 0, {},
                                     std::span(&mode, 1));
        });
    }
    return catalogue::GetDriverWorkMode(device, mode);
}

bool WriteWorkMode(DeviceSession& session, std::uint8_t mode, std::uint8_t argument) {
    auto& device = session.Channel();
    if (ControllerHeld(session)) {
        return catalogue::InConfigurationMode(device, [&] {
            return catalogue::RunSet(device, Entry::SetWorkModeStandard, 0, std::span(&mode, 1));
        });
    }
    return catalogue::SetDriverWorkMode(device, mode, argument);
}

// One byte of the settings block, read and (when it differs) written back whole.
std::int32_t GetSettingsByte(YolDeviceHandle handle, std::size_t at, std::uint8_t* value) {
    if (value == nullptr) {
        return 0;
    }
    yol::DriverConfig config{};
    if (Yol_GetDriverConfig(handle, &config) == 0) {
        return 0;
    }
    *value = BytesOf(config)[at];
    return 1;
}

std::int32_t SetSettingsByte(YolDeviceHandle handle, std::size_t at, std::uint8_t value) {
    yol::DriverConfig config{};
    if (Yol_GetDriverConfig(handle, &config) == 0) {
        return 0;
    }
    if (BytesOf(config)[at] == value) {
        return 1;
    }
    BytesOf(config)[at] = value;
    return Yol_SetDriverConfig(handle, config);
}

}  // namespace

std::int32_t Yol_GetDriverConfig(YolDeviceHandle handle, yol::DriverConfig* config) {
    if (config == nullptr) {
        return 0;
    }
    DeviceSession session(handle);
    yol::DriverConfig read = *config;
    if (!ReadSettings(session, read)) {
        return 0;
    }
    *config = read;
    return 1;
}

std::int32_t Yol_SetDriverConfig(YolDeviceHandle handle, yol::DriverConfig config) {
    DeviceSession session(handle);
    return AsBool(WriteSettings(session, config));
}

std::int32_t Yol_GetWorkMode(YolDeviceHandle handle, std::uint8_t* mode) {
    if (mode == nullptr) {
        return 0;
    }
    DeviceSession session(handle);
    if (!session.HasHandle()) {
        return 0;
    }
    // The first read settles a mode change still under way; the second is the answer.
    std::uint8_t value = *mode;
    (void)ReadWorkMode(session, value);
    const bool ok = ReadWorkMode(session, value);
    *mode = value;
    return AsBool(ok);
}

std::int32_t Yol_SetWorkMode(YolDeviceHandle handle, std::uint8_t mode, std::uint8_t argument) {
    DeviceSession session(handle);
    if (!session.HasHandle()) {
        return 0;
    }
    bool result = false;
    for (int attempt = 0; attempt < kWorkModeAttempts; ++attempt) {
        if (!WriteWorkMode(session, mode, argument)) {
            result = false;
            continue;
        }
        std::uint8_t readBack = 0;
        result = ReadWorkMode(session, readBack);
        if (result && readBack == mode) {
            return 1;
        }
        if (result) {
            // The device took the command and kept another mode: callers latch on false and
            // would skip their own restore, so the answer stays true and the line tells.
            WriteDebugLineBounded(
                96, "Yol_SetWorkMode...asked for 0x%02X, device reports 0x%02X.\n", mode, readBack);
        }
    }
    return AsBool(result);
}

std::int32_t Yol_ResetScreen(YolDeviceHandle handle) {
    DeviceSession session(handle);
    const auto identity = session.Identity();
    if (!identity || !ResetsScreen(identity->productId)) {
        return 0;
    }
    const auto selector = catalogue::ProductSelector(identity->productId);
    for (int attempt = 0; attempt < kResetTries; ++attempt) {
        if (catalogue::SetResetScreen(session.Channel(), selector)) {
            return 1;
        }
    }
    return 0;
}

std::int32_t Yol_GetTouchMode(YolDeviceHandle handle, std::uint8_t* value) {
    return GetSettingsByte(handle, kTouchModeByte, value);
}
std::int32_t Yol_SetTouchMode(YolDeviceHandle handle, std::uint8_t value) {
    return SetSettingsByte(handle, kTouchModeByte, value);
}
std::int32_t Yol_GetAntijammingMode(YolDeviceHandle handle, std::uint8_t* value) {
    return GetSettingsByte(handle, kAntijammingByte, value);
}
std::int32_t Yol_SetAntijammingMode(YolDeviceHandle handle, std::uint8_t value) {
    return SetSettingsByte(handle, kAntijammingByte, value);
}
std::int32_t Yol_GetAntishakeMode(YolDeviceHandle handle, std::uint8_t* value) {
    return GetSettingsByte(handle, kAntishakeByte, value);
}
std::int32_t Yol_SetAntishakeMode(YolDeviceHandle handle, std::uint8_t value) {
    return SetSettingsByte(handle, kAntishakeByte, value);
}
