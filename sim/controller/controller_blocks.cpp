#include "controller/controller_blocks.h"

#include <array>

namespace sim {
namespace {

constexpr std::array<std::uint8_t, kBlockCount> kSizes{
    58,  // ScreenProperty
    58,  // DeviceConfig
    58,  // KeyBlock0
    58,  // KeyLayout (43 meaningful bytes, written as 58)
    58,  // CalibX
    58,  // CalibY
    32,  // Barcode
    58,  // ExtendedBarcode
    20,  // ProductSerial
    20,  // MainBoardSerial
    16,  // SubBoardSerial
    16,  // SensorBoardSerial
    58,  // EncryptKey
    1,   // InterfaceType
    2,   // SerialPortParams
    2,   // ProductType
    4,   // FirmwareVersion
    4,   // BootloaderVersion
    28,  // ScanMode
    58,  // DriverConfig
    16,  // StandardCalib
    36,  // Win8Calib
    1,   // WorkMode
    1,   // ControllerMode
    24,  // CpuId
};

constexpr ModeRule kAnyMode = ModeRule::AnyMode;
constexpr ModeRule kBracketed = ModeRule::Bracketed;

// Rows with a fixed selector come before the row of the same code that takes any selector.
// Every block is parameter access inside the configuration-mode bracket except the mode itself
// and the scan-mode write, which the driver sends on its own while frames flow (its scan data
// type after bring-up and after the baseline).
constexpr BlockCommand kCommands[] = {
    {0x07, 0x00, kAnySelector, BlockId::BootloaderVersion, 4, false, kBracketed, kBracketed},
    {0x0C, 0x0D, kAnySelector, BlockId::SubBoardSerial, 16, true, kBracketed, kBracketed},
    {0x0E, 0x0F, kAnySelector, BlockId::SensorBoardSerial, 16, true, kBracketed, kBracketed},
    {0x14, 0x15, 0, BlockId::KeyBlock0, 58, false, kBracketed, kBracketed},
    {0x14, 0x15, 1, BlockId::KeyLayout, 58, false, kBracketed, kBracketed},
    {0x17, 0x16, kAnySelector, BlockId::Barcode, 32, true, kBracketed, kBracketed},
    {0x18, 0x19, kAnySelector, BlockId::EncryptKey, 58, false, kBracketed, kBracketed},
    {0x1C, 0x1D, kAnySelector, BlockId::InterfaceType, 1, false, kBracketed, kBracketed},
    {0x1E, 0x1F, kAnySelector, BlockId::SerialPortParams, 2, false, kBracketed, kBracketed},
    {0x29, 0x2A, kAnySelector, BlockId::ExtendedBarcode, 58, false, kBracketed, kBracketed},
    {0x2B, 0x2C, kAnySelector, BlockId::CalibY, 58, false, kBracketed, kBracketed},
    {0x2D, 0x2E, kAnySelector, BlockId::CalibX, 58, false, kBracketed, kBracketed},
    {0x30, 0x31, 0, BlockId::ScreenProperty, 58, false, kBracketed, kBracketed},
    {0x30, 0x31, 1, BlockId::DeviceConfig, 58, false, kBracketed, kBracketed},
    {0x32, 0x00, kAnySelector, BlockId::FirmwareVersion, 4, false, kBracketed, kBracketed},
    {0x34, 0x35, 0, BlockId::ProductSerial, 20, true, kBracketed, kBracketed},
    {0x34, 0x35, kAnySelector, BlockId::ProductSerial, 16, true, kBracketed, kBracketed},
    {0x36, 0x37, kAnySelector, BlockId::MainBoardSerial, 20, true, kBracketed, kBracketed},
    {0x38, 0x39, kAnySelector, BlockId::ScanMode, 28, false, kBracketed, kAnyMode},
    {0x3A, 0x00, kAnySelector, BlockId::ProductType, 2, false, kBracketed, kBracketed},
    {0x4C, 0x4D, kAnySelector, BlockId::DriverConfig, 58, false, kBracketed, kBracketed},
    {0x70, 0x71, kAnySelector, BlockId::ControllerMode, 1, false, kAnyMode, kAnyMode},
    {0x90, 0x91, 0x8F, BlockId::Win8Calib, 36, false, kBracketed, kBracketed},
    {0x90, 0x91, kAnySelector, BlockId::StandardCalib, 16, false, kBracketed, kBracketed},
    {0x92, 0x93, kAnySelector, BlockId::WorkMode, 1, false, kBracketed, kBracketed},
    {0xB2, 0x00, kAnySelector, BlockId::CpuId, 24, false, kBracketed, kBracketed},
};

}  // namespace

std::size_t BlockSize(BlockId id) {
    return kSizes[static_cast<std::size_t>(id)];
}

std::span<std::uint8_t> ControllerBlocks::Bytes(BlockId id) {
    return std::span(storage_[static_cast<std::size_t>(id)]).first(BlockSize(id));
}

std::span<const std::uint8_t> ControllerBlocks::Bytes(BlockId id) const {
    return std::span(storage_[static_cast<std::size_t>(id)]).first(BlockSize(id));
}

const BlockCommand* FindBlockCommand(std::uint8_t code, std::uint8_t selector, bool isSet) {
    for (const auto& row : kCommands) {
        const std::uint8_t rowCode = isSet ? row.setCode : row.getCode;
        if (rowCode == 0 || rowCode != code) {
            continue;
        }
        if (row.selector == kAnySelector || row.selector == selector) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace sim

namespace sim {
bool IsBlockCode(std::uint8_t code, bool isSet) {
    for (const auto& row : kCommands) {
        if ((isSet ? row.setCode : row.getCode) == code && code != 0) {
            return true;
        }
    }
    return false;
}

bool NeedsConfigurationMode(std::uint8_t code, std::uint8_t selector, bool isSet) {
    auto rule = [isSet](const BlockCommand& row) { return isSet ? row.setRule : row.getRule; };
    if (const BlockCommand* row = FindBlockCommand(code, selector, isSet)) {
        return rule(*row) == ModeRule::Bracketed;
    }
    for (const auto& row : kCommands) {
        if (code != 0 && (isSet ? row.setCode : row.getCode) == code &&
            rule(row) == ModeRule::Bracketed) {
            return true;
        }
    }
    return false;
}
}  // namespace sim
