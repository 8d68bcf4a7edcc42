// The controller commands of a firmware download. Each refuses, unsent, a device whose attributes
// cannot be read or whose product id is not one the updater serves; the product selector is the
// product id's low byte.
#pragma once

#include <cstdint>
#include <span>

#include "devicelib/transport/command_channel.h"

namespace devicelib::firmware {

inline constexpr std::uint32_t kRomChunkBytes = 32;

bool write_ROM_buff(CommandChannel& device, std::uint8_t chunkIndex,
                    std::span<const std::uint8_t, kRomChunkBytes> bytes);
bool Erase_Rom_Page(CommandChannel& device, std::uint32_t page);
bool Write_Rom(CommandChannel& device, std::uint32_t page);
bool SetDownloadLength(CommandChannel& device, std::uint32_t bytes);
// 0x20 asks the bootloader for its option; anything else sends 0.
bool EnterBootloader(CommandChannel& device, std::uint8_t option);
bool LeaveBootloader(CommandChannel& device);
// The number of 32-byte blocks of `length` bytes, rounded up, high byte first.
bool MB7300_SetBlockCount(CommandChannel& device, std::uint32_t length);
// At most 32 bytes.
bool MB7300_WriteBlock(CommandChannel& device, std::span<const std::uint8_t> bytes);
// The firmware area byte; an empty answer gives 0.
bool Get_Firmware_Area(CommandChannel& device, std::uint8_t& area);

}  // namespace devicelib::firmware
