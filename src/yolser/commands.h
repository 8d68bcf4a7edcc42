// Commands to the standard controller through the serial link, and the raw frames of the
// alternate one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yolser/driver_context.h"

namespace yolser {

inline constexpr std::uint8_t kBringupSelector = 0x80;

// 0xAA, type, code, payload length + 1, selector, payload, checksum; the packet's length.
std::size_t BuildCommandPacket(std::uint8_t* packet, std::uint8_t type, std::uint8_t code,
                               std::uint8_t selector, const std::uint8_t* payload,
                               std::size_t payloadLength);

// Writes the packet and waits up to 100 ms for the reply with its code and selector, each failed
// try followed by 50 ms; the reply's 64 bytes go to `reply` (may be null).
wdf::NTSTATUS ExecuteCommand(DEVICE_CONTEXT& ctx, const std::uint8_t* packet, std::size_t length,
                             std::uint8_t* reply, int tries);

// Clears the last reply; writes the 10-byte frame, waits 50 ms, up to 3 writes while they fail.
wdf::NTSTATUS SendRawFrame(DEVICE_CONTEXT& ctx, const std::uint8_t* frame);

wdf::NTSTATUS SetControllerMode(DEVICE_CONTEXT& ctx, std::uint8_t mode);
wdf::NTSTATUS QueryConfigBlock(DEVICE_CONTEXT& ctx, std::uint8_t selector, std::uint8_t* reply);
wdf::NTSTATUS QueryCalibBlockX(DEVICE_CONTEXT& ctx, std::uint8_t* reply);
wdf::NTSTATUS QueryCalibBlockY(DEVICE_CONTEXT& ctx, std::uint8_t* reply);
wdf::NTSTATUS QueryFirmwareVersion(DEVICE_CONTEXT& ctx, std::uint8_t* reply);
wdf::NTSTATUS SetControllerWorkMode(DEVICE_CONTEXT& ctx);
wdf::NTSTATUS QueryDeviceIdentity(DEVICE_CONTEXT& ctx, std::uint8_t* reply);

}  // namespace yolser
