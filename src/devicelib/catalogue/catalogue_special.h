// Catalogue functions that take more than one row or interpret the reply themselves: the paired
// block reads and writes, the screen reset, the sensor mask in several requests, the screen
// status word and the multi-packet spindle threshold.
#pragma once

#include <cstdint>
#include <span>

#include "devicelib/transport/command_channel.h"

namespace devicelib::catalogue {

// Mask bytes one request carries after its two-byte chunk header.
inline constexpr int kSensorMaskChunk = 56;
// A screen has at most two sides of 32767 lights each; larger counts are refused unsent.
inline constexpr int kSensorMaskMaxLights = 2 * 32767;

// Blocks 0 and 1 of code 0x14 / 0x15; the second runs even when the first failed.
bool GetCalibParams(CommandChannel& device, std::span<std::uint8_t> block0,
                    std::span<std::uint8_t> block1);
bool SetCalibParams(CommandChannel& device, std::span<const std::uint8_t> block0,
                    std::span<const std::uint8_t> block1);

// Configuration mode, then the reset confirmation; the mode is not set back.
bool SetResetScreen(CommandChannel& device, std::uint8_t selector);

// lightCount / 56 + 1 requests, each appending its mask bytes (the reply without its two-byte
// header) to `out`, never past its end. `lengthOut` receives the light count's low byte. The
// result is that of the last request; a negative quotient or a count no screen has sends nothing.
bool GetSensorMaskValue(CommandChannel& device, int lightCount, std::span<std::uint8_t> out,
                        std::uint8_t* lengthOut);

// The first four reply bytes as a little-endian word (0 for an empty reply); `status` may be null.
bool GetScreenStatus(CommandChannel& device, std::uint32_t* status);

// Exactly 24 bytes, or false with `out` untouched.
bool GetCpuId(CommandChannel& device, std::span<std::uint8_t, 24> out);

bool SetLedSensorStatus(CommandChannel& device);

// The whole reply payload of one packet, bounded by `out`.
bool GetSpindleData(CommandChannel& device, std::span<std::uint8_t> out);

// Up to five reply packets assembled in order; `out` receives at most its size of them and
// `lengthOut` (when given) the assembled length.
bool GetSpindleThreshold(CommandChannel& device, std::span<std::uint8_t> out, int packets,
                         std::size_t* lengthOut = nullptr);

}  // namespace devicelib::catalogue
