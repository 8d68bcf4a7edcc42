#include "devicelib/catalogue/first_generation_exports.h"

#include <algorithm>
#include <optional>
#include <span>

#include "devicelib/catalogue/calib_para.h"
#include "devicelib/catalogue/device_identity.h"
#include "devicelib/catalogue/driver_report.h"
#include "devicelib/catalogue/export_support.h"
#include "devicelib/catalogue/first_generation.h"
#include "devicelib/catalogue/mode_bracket.h"
#include "devicelib/transport/hid_command_channel.h"
#include "platform/hid/win32_hid.h"
#include "yol/product_ids.h"

namespace {

using devicelib::HidCommandChannel;
using namespace devicelib::catalogue;

constexpr std::size_t kBlockSize = 58;

std::int32_t SendBlock(YolDeviceHandle device, std::uint8_t code, const void* block) {
    if (!HasHandle(device) || block == nullptr) {
        return 0;
    }
    HidCommandChannel channel(device);
    return AsBool(SendDriverReport(channel, code, InBytes(block, kBlockSize)));
}

// Runs `work` on a channel over the handle; false for a missing handle.
template <class Work>
std::int32_t WithChannel(YolDeviceHandle device, Work work) {
    if (!HasHandle(device)) {
        return 0;
    }
    HidCommandChannel channel(device);
    return AsBool(work(channel));
}

std::optional<platform::win32::HIDD_ATTRIBUTES> AttributesOf(YolDeviceHandle device) {
    platform::win32::HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (!HasHandle(device) || !platform::win32::HidD_GetAttributes(device, &attributes)) {
        return std::nullopt;
    }
    return attributes;
}

}  // namespace

std::int32_t Get_WorkMode(YolDeviceHandle device, std::uint8_t* mode) {
    if (mode == nullptr) {
        return 0;
    }
    return WithChannel(device, [&](auto& channel) { return GetDriverWorkMode(channel, *mode); });
}

std::int32_t Set_WorkMode(YolDeviceHandle device, std::uint8_t mode, std::uint8_t argument) {
    if (!IsSettableWorkMode(mode)) {
        return 0;
    }
    return WithChannel(device,
                       [&](auto& channel) { return SetDriverWorkMode(channel, mode, argument); });
}

std::int32_t Set_Reset(YolDeviceHandle device) {
    return WithChannel(
        device, [](auto& channel) { return SendDriverReport(channel, yol::kDriverCmdReset); });
}

std::int32_t Get_DriverConfig(YolDeviceHandle device, yol::DriverConfig* config) {
    if (config == nullptr) {
        return 0;
    }
    return WithChannel(device, [&](auto& channel) { return ReadDriverConfig(channel, *config); });
}

std::int32_t Set_DriverConfig(YolDeviceHandle device, const yol::DriverConfig* config) {
    return SendBlock(device, yol::kDriverCmdSetConfig, config);
}

std::int32_t Set_DeviceConfig_ToDriver(YolDeviceHandle device, const yol::DeviceConfig* config) {
    return SendBlock(device, yol::kDriverCmdDeviceConfig, config);
}

std::int32_t Set_DeviceCalibX_ToDriver(YolDeviceHandle device, const yol::CalibAxisBlock* block) {
    return SendBlock(device, yol::kDriverCmdCalibX, block);
}

std::int32_t Set_DeviceCalibY_ToDriver(YolDeviceHandle device, const yol::CalibAxisBlock* block) {
    return SendBlock(device, yol::kDriverCmdCalibY, block);
}

std::int32_t GetFeature1(YolDeviceHandle device, std::uint8_t* report64) {
    if (report64 == nullptr) {
        return 0;
    }
    return WithChannel(device, [&](auto& channel) {
        return channel.GetFeature(std::span<std::uint8_t, 64>(report64, 64));
    });
}

std::int32_t SetFeature1(YolDeviceHandle device, std::uint8_t* report64) {
    if (report64 == nullptr) {
        return 0;
    }
    return WithChannel(device, [&](auto& channel) {
        return channel.SetFeature(std::span<std::uint8_t, 64>(report64, 64));
    });
}

std::int32_t GetMode(YolDeviceHandle device, std::uint8_t* mode) {
    return WithChannel(device, [&](auto& channel) { return GetControllerMode(channel, mode); });
}

std::int32_t SetMode(YolDeviceHandle device, std::uint8_t mode) {
    return WithChannel(device, [&](auto& channel) { return SetControllerMode(channel, mode); });
}

std::int32_t ResetScreen(YolDeviceHandle device) {
    return WithChannel(device, [](auto& channel) { return ResetScreenOf(channel); });
}

std::int32_t GetCalibPara(YolDeviceHandle device, yol::_YOL_CALIB_PARAS* params) {
    if (params == nullptr) {
        return 0;
    }
    return WithChannel(device, [&](auto& channel) { return ReadCalibParams(channel, *params); });
}

std::int32_t SetCalibPara(YolDeviceHandle device, yol::_YOL_CALIB_PARAS params) {
    return WithChannel(device, [&](auto& channel) { return WriteCalibParams(channel, params); });
}

std::int32_t SetCalibParaToDriver(YolDeviceHandle device, yol::_YOL_CALIB_PARAS params) {
    return WithChannel(device, [&](auto& channel) { return ApplyCalibParams(channel, params); });
}

std::int32_t GetScreenProperty(YolDeviceHandle device, yol::ScreenProperty* block) {
    if (block == nullptr) {
        return 0;
    }
    return WithChannel(device, [&](auto& channel) { return ReadScreenProperty(channel, *block); });
}

std::int32_t GetDeviceConfig(YolDeviceHandle device, yol::DeviceConfig* block) {
    if (block == nullptr) {
        return 0;
    }
    return WithChannel(device, [&](auto& channel) { return ReadDeviceConfig(channel, *block); });
}

std::int32_t SetDeviceConfig(YolDeviceHandle device, yol::DeviceConfig block) {
    return WithChannel(device, [&](auto& channel) { return WriteDeviceConfig(channel, block); });
}

std::int32_t SetDeviceConfigToDriver(YolDeviceHandle device, yol::DeviceConfig block) {
    return WithChannel(device, [&](auto& channel) { return ApplyDeviceConfig(channel, block); });
}

std::int32_t SetScreenProperty(YolDeviceHandle device, yol::ScreenProperty block,
                               std::uint16_t productId) {
    if (!HasHandle(device)) {
        return 1;
    }
    HidCommandChannel channel(device);
    return AsBool(WriteScreenPropertyFor(channel, block, productId));
}

std::int32_t GetFirewareVersion(YolDeviceHandle device, std::uint8_t selector, char* text64,
                                std::uint8_t* length) {
    if (text64 == nullptr) {
        return 0;
    }
    return WithChannel(device, [&](auto& channel) {
        return ReadFirmwareVersion(channel, selector,
                                   std::span<char, kFirmwareTextSize>(text64, kFirmwareTextSize),
                                   length);
    });
}

std::int32_t GetUSBCableVersion(YolDeviceHandle device, std::uint16_t* version) {
    const auto attributes = AttributesOf(device);
    if (!attributes || version == nullptr) {
        return 0;
    }
    *version = yol::IsInFamily(yol::ProductFamily::Legacy, attributes->ProductID)
                   ? 0
                   : attributes->VersionNumber;
    return 1;
}

std::int32_t GetProductID_P(const char* devicePath, std::uint16_t* productId) {
    const auto id = ProductIdFromPath(devicePath);
    if (productId != nullptr) {
        *productId = id.value_or(0);
    }
    return AsBool(id.has_value() && productId != nullptr);
}

std::int32_t GetProductID_H(YolDeviceHandle device, std::uint16_t* id, std::int32_t vendor) {
    const auto attributes = AttributesOf(device);
    if (!attributes || id == nullptr) {
        return 0;
    }
    *id = vendor != 0 ? attributes->VendorID : attributes->ProductID;
    return 1;
}

std::int32_t GetDriverConfig_Default(yol::DriverConfig* config) {
    return AsBool(config != nullptr && ReadRegisteredDriverConfig(*config));
}

std::int32_t GetDriverConfig_Register(yol::DriverConfig* config) {
    return GetDriverConfig_Default(config);
}

std::int32_t EnterUserMode(YolDeviceHandle device) {
    return WithChannel(device, [](auto& channel) { return LeaveBootloader(channel); });
}

namespace {
std::int32_t AlwaysTrue() {
    return 1;
}
}  // namespace

std::int32_t Reset() {
    return AlwaysTrue();
}
std::int32_t Get_Pcb_Version() {
    return AlwaysTrue();
}
std::int32_t Set_Pcb_Version() {
    return AlwaysTrue();
}
std::int32_t Yol_GetSpindleSignal() {
    return AlwaysTrue();
}
