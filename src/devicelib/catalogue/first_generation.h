// The first-generation parameter functions: catalogue reads and writes inside the mode bracket,
// the driver-or-controller choice by product family, the screen reset, the firmware version text
// and leaving the bootloader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "devicelib/transport/command_channel.h"
#include "yol/device_config.h"
#include "yol/screen_property.h"

namespace devicelib::catalogue {

inline constexpr std::size_t kFirmwareTextSize = 64;

bool ReadScreenProperty(CommandChannel& device, yol::ScreenProperty& block);
bool ReadDeviceConfig(CommandChannel& device, yol::DeviceConfig& block);
bool WriteDeviceConfig(CommandChannel& device, const yol::DeviceConfig& block);
// Classic ids: to the driver (code 49); others: to the controller in a mode bracket.
bool ApplyDeviceConfig(CommandChannel& device, const yol::DeviceConfig& block);
// Sends the block, without bracket, only for the emulated product ids 0x83 and 1 named by the
// caller; true in every case.
bool WriteScreenPropertyFor(CommandChannel& device, const yol::ScreenProperty& block,
                            std::uint16_t productId);

// "major.minor.build" of the four version bytes: byte 1 and byte 0 read as BCD, bytes 2-3 a
// little-endian number. Returns the text length (the text is always terminated inside `text`).
std::size_t FormatFirmwareVersion(std::span<const std::uint8_t, 4> version, std::span<char> text);
bool ReadFirmwareVersion(CommandChannel& device, std::uint8_t selector,
                         std::span<char, kFirmwareTextSize> text, std::uint8_t* length);

bool ResetScreenOf(CommandChannel& device);
bool LeaveBootloader(CommandChannel& device);

}  // namespace devicelib::catalogue
