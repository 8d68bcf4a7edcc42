#include "devicelib/firmware/download_commands.h"

#include <array>
#include <optional>

#include "devicelib/transport/debug_line.h"
#include "devicelib/transport/protocol_processer.h"
#include "yol/product_ids.h"

namespace devicelib::firmware {
namespace {

constexpr std::uint8_t kWriteRomBuffer = 0xB3;
constexpr std::uint8_t kEraseRomPage = 0xB5;
constexpr std::uint8_t kWriteRom = 0xB6;
constexpr std::uint8_t kDownloadLength = 0x74;
constexpr std::uint8_t kEnterBootloader = 0x4E;
constexpr std::uint8_t kLeaveBootloader = 0xBB;
constexpr std::uint8_t kBlockCount = 0xC2;
constexpr std::uint8_t kWriteBlock = 0xC3;
constexpr std::uint8_t kFirmwareArea = 0xC4;
constexpr std::uint8_t kFirmwareAreaSelector = 0x89;
constexpr std::uint8_t kBootloaderOption = 0x20;
constexpr std::uint32_t kLastPageIndex = 0x10000;

// The product selector, or nothing for a device the updater does not serve.
std::optional<std::uint8_t> ProductSelectorOf(CommandChannel& device) {
    const auto identity = device.ReadAttributes();
    if (!identity || !yol::IsSupportedProductId(identity->productId)) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(identity->productId & 0xFF);
}

bool Acknowledged(CommandChannel& device, std::uint8_t code, std::span<const std::uint8_t> payload,
                  std::optional<std::uint8_t> selector = std::nullopt) {
    const auto product = ProductSelectorOf(device);
    if (!product) {
        return false;
    }
    return ProtocolProcesser_SetCommand(device, selector.value_or(*product), code, payload.data(),
                                        static_cast<int>(payload.size()), 0);
}

std::array<std::uint8_t, 2> PageIndex(std::uint32_t page) {
    if (page > kLastPageIndex) {
        WriteDebugLine("Erase rom page size out of range.");
    }
    return {static_cast<std::uint8_t>(page), static_cast<std::uint8_t>(page >> 8)};
}

}  // namespace

bool write_ROM_buff(CommandChannel& device, std::uint8_t chunkIndex,
                    std::span<const std::uint8_t, kRomChunkBytes> bytes) {
    std::array<std::uint8_t, 1 + kRomChunkBytes> payload{};
    payload[0] = chunkIndex;
    std::copy(bytes.begin(), bytes.end(), payload.begin() + 1);
    return Acknowledged(device, kWriteRomBuffer, payload);
}

bool Erase_Rom_Page(CommandChannel& device, std::uint32_t page) {
    return Acknowledged(device, kEraseRomPage, PageIndex(page));
}

bool Write_Rom(CommandChannel& device, std::uint32_t page) {
    return Acknowledged(device, kWriteRom, PageIndex(page));
}

bool SetDownloadLength(CommandChannel& device, std::uint32_t bytes) {
    const std::array<std::uint8_t, 4> payload{
        static_cast<std::uint8_t>(bytes), static_cast<std::uint8_t>(bytes >> 8),
        static_cast<std::uint8_t>(bytes >> 16), static_cast<std::uint8_t>(bytes >> 24)};
    return Acknowledged(device, kDownloadLength, payload, 0);
}

// The bootloader commands frame themselves: write, 40 ms, then a poll for the acknowledgement
// (none for an emulated controller), which is the normal acknowledged set.
bool EnterBootloader(CommandChannel& device, std::uint8_t option) {
    const std::uint8_t payload = option == kBootloaderOption ? kBootloaderOption : 0;
    return Acknowledged(device, kEnterBootloader, std::span(&payload, 1), 0);
}

bool LeaveBootloader(CommandChannel& device) {
    const std::uint8_t payload = 0;
    return Acknowledged(device, kLeaveBootloader, std::span(&payload, 1), 0);
}

bool MB7300_SetBlockCount(CommandChannel& device, std::uint32_t length) {
    const std::uint32_t blocks = length / kRomChunkBytes + (length % kRomChunkBytes != 0 ? 1 : 0);
    if (blocks > 0xFFFF) {
        return false;
    }
    const std::array<std::uint8_t, 2> payload{static_cast<std::uint8_t>(blocks >> 8),
                                              static_cast<std::uint8_t>(blocks)};
    return Acknowledged(device, kBlockCount, payload);
}

bool MB7300_WriteBlock(CommandChannel& device, std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kRomChunkBytes) {
        return false;
    }
    return Acknowledged(device, kWriteBlock, bytes);
}

bool Get_Firmware_Area(CommandChannel& device, std::uint8_t& area) {
    std::array<std::uint8_t, kCommandHeadPayloadMax> reply{};
    std::uint8_t length = 0;
    if (!ProtocolProcesser_GetCommand(device, kFirmwareAreaSelector, kFirmwareArea, nullptr, 0,
                                      reply.data(), reply.size(), &length, 0, 1)) {
        return false;
    }
    area = length > 0 ? reply[0] : 0;
    return true;
}

}  // namespace devicelib::firmware
