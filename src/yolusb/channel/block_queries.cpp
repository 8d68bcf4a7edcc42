#include "yolusb/channel/block_queries.h"

#include <algorithm>

#include "yol/command_packet.h"
#include "yolusb/channel/command_channel.h"

namespace yolusb::channel {

namespace {

constexpr std::uint8_t kGetConfigBlock = 0x30;
constexpr std::uint8_t kGetCalibY = 0x2B;
constexpr std::uint8_t kGetCalibX = 0x2D;
constexpr std::uint8_t kGetBarcode = 0x17;
constexpr std::uint8_t kGetProductSerial = 0x34;
constexpr std::uint8_t kGetKeyBlock = 0x14;
constexpr std::uint8_t kDriverSelector = 0x84;
constexpr std::uint8_t kKeyLayoutSelector = 1;

template <class Block>
std::span<std::uint8_t> BytesOf(Block& block) {
    return {reinterpret_cast<std::uint8_t*>(&block), sizeof(Block)};
}

}  // namespace

bool QueryBlock(ControllerPort& port, std::uint8_t code, std::uint8_t selector,
                std::span<std::uint8_t> block) {
    return ExecuteCommand(port, yol::kCommandTypeGet, code, selector, {}, block);
}

bool QueryScreenProperty(ControllerPort& port, yol::ScreenProperty& block) {
    return QueryBlock(port, kGetConfigBlock, static_cast<std::uint8_t>(ConfigBlock::ScreenProperty),
                      BytesOf(block));
}

bool QueryDeviceConfig(ControllerPort& port, yol::DeviceConfig& block) {
    return QueryBlock(port, kGetConfigBlock, static_cast<std::uint8_t>(ConfigBlock::DeviceConfig),
                      BytesOf(block));
}

bool QueryCalibBlockX(ControllerPort& port, yol::CalibAxisBlock& block) {
    return QueryBlock(port, kGetCalibX, kDriverSelector, BytesOf(block));
}

bool QueryCalibBlockY(ControllerPort& port, yol::CalibAxisBlock& block) {
    return QueryBlock(port, kGetCalibY, kDriverSelector, BytesOf(block));
}

bool QueryBarcodeSN(ControllerPort& port, std::span<std::uint8_t> block) {
    return QueryBlock(port, kGetBarcode, kDriverSelector,
                      block.first(std::min(block.size(), kBarcodeBlockSize)));
}

bool QueryProductSN(ControllerPort& port, std::span<std::uint8_t> block) {
    return QueryBlock(port, kGetProductSerial, kDriverSelector,
                      block.first(std::min(block.size(), kProductSerialBlockSize)));
}

bool QueryKeyLayout(ControllerPort& port, yol::KeyLayout& block) {
    return QueryBlock(port, kGetKeyBlock, kKeyLayoutSelector, BytesOf(block));
}

}  // namespace yolusb::channel
