#include "devicelib/catalogue/first_generation.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "devicelib/catalogue/catalogue_access.h"
#include "devicelib/catalogue/catalogue_special.h"
#include "devicelib/catalogue/driver_report.h"
#include "devicelib/catalogue/mode_bracket.h"
#include "devicelib/transport/protocol_processer.h"
#include "yol/product_ids.h"

namespace devicelib::catalogue {
namespace {

template <class Block>
std::span<std::uint8_t, sizeof(Block)> BytesOf(Block& block) {
    return std::span<std::uint8_t, sizeof(Block)>(reinterpret_cast<std::uint8_t*>(&block),
                                                  sizeof(Block));
}
template <class Block>
std::span<const std::uint8_t, sizeof(Block)> BytesOf(const Block& block) {
    return std::span<const std::uint8_t, sizeof(Block)>(
        reinterpret_cast<const std::uint8_t*>(&block), sizeof(Block));
}

constexpr int FromBcd(std::uint8_t value) {
    return (value >> 4) * 10 + (value & 0x0F);
}

constexpr std::uint8_t kLeaveBootloaderCode = 0xBB;
constexpr std::uint8_t kBootloaderSelector = 0;
constexpr std::uint16_t kEmulatedScreenIds[] = {0x83, 0x01};

}  // namespace

bool ReadScreenProperty(CommandChannel& device, yol::ScreenProperty& block) {
    return InConfigurationMode(
        device, [&] { return RunGet(device, Entry::GetScreenProperty, 0, {}, BytesOf(block)); });
}

bool ReadDeviceConfig(CommandChannel& device, yol::DeviceConfig& block) {
    return InConfigurationMode(
        device,
        [&] {
            if (!RunGet(device, Entry::GetDeviceConfig, 0, {}, BytesOf(block))) {
                WriteLineIfAny("GetDeviceConfig...Get_Device_Config error.\n");
                return false;
            }
            return true;
        },
        {"GetDeviceConfig...SetMode YOL_DEVICE_MODE_CONFIG error.\n",
         "GetDeviceConfig...SetMode YOL_DEVICE_MODE_COORDINATE error.\n"});
}

bool WriteDeviceConfig(CommandChannel& device, const yol::DeviceConfig& block) {
    return InConfigurationMode(
        device,
        [&] {
            if (!RunSet(device, Entry::SetDeviceConfig, 0, BytesOf(block))) {
                WriteLineIfAny("SetDeviceConfig...Set_Device_Config error.\n");
                return false;
            }
            return true;
        },
        {"SetDeviceConfig...SetMode YOL_DEVICE_MODE_CONFIG error.\n",
         "SetDeviceConfig...SetMode YOL_DEVICE_MODE_COORDINATE error.\n"});
}

bool ApplyDeviceConfig(CommandChannel& device, const yol::DeviceConfig& block) {
    const auto identity = device.ReadAttributes();
    if (identity && yol::IsClassicProductId(identity->productId)) {
        return SendDriverReport(device, yol::kDriverCmdDeviceConfig, BytesOf(block));
    }
    return InConfigurationMode(
        device, [&] { return RunSet(device, Entry::SetDeviceConfig, 0, BytesOf(block)); });
}

bool WriteScreenPropertyFor(CommandChannel& device, const yol::ScreenProperty& block,
                            std::uint16_t productId) {
    for (const std::uint16_t id : kEmulatedScreenIds) {
        if (productId == id) {
            // The driver keeps the block; whether it took it does not change the answer.
            (void)RunSet(device, Entry::SetScreenProperty, 0, BytesOf(block));
            break;
        }
    }
    return true;
}

std::size_t FormatFirmwareVersion(std::span<const std::uint8_t, 4> version, std::span<char> text) {
    if (text.empty()) {
        return 0;
    }
    const unsigned build = static_cast<unsigned>(version[2] | version[3] << 8);
    const int written = std::snprintf(text.data(), text.size(), "%d.%.2d.%.4d", FromBcd(version[1]),
                                      FromBcd(version[0]), build);
    if (written < 0) {
        text[0] = '\0';
        return 0;
    }
    return std::min(static_cast<std::size_t>(written), text.size() - 1);
}

bool ReadFirmwareVersion(CommandChannel& device, std::uint8_t selector,
                         std::span<char, kFirmwareTextSize> text, std::uint8_t* length) {
    const auto identity = device.ReadAttributes();
    if (!identity || !yol::IsSupportedProductId(identity->productId)) {
        return false;
    }
    std::array<std::uint8_t, 4> version{};
    if (!InConfigurationMode(device, [&] {
            return RunGet(device, Entry::GetProductVersion, selector, {}, version);
        })) {
        return false;
    }
    const std::size_t size = FormatFirmwareVersion(version, text);
    if (length != nullptr) {
        *length = static_cast<std::uint8_t>(size);
    }
    return true;
}

bool ResetScreenOf(CommandChannel& device) {
    const auto identity = device.ReadAttributes();
    if (!identity || !yol::IsInFamily(yol::ProductFamily::ScreenReset, identity->productId)) {
        return false;
    }
    return SetResetScreen(device, ProductSelector(identity->productId));
}

bool LeaveBootloader(CommandChannel& device) {
    const auto identity = device.ReadAttributes();
    if (!identity || !yol::IsSupportedProductId(identity->productId)) {
        return false;
    }
    const std::uint8_t payload = 0;
    return ProtocolProcesser_SetCommand(device, kBootloaderSelector, kLeaveBootloaderCode, &payload,
                                        1, 0);
}

}  // namespace devicelib::catalogue
