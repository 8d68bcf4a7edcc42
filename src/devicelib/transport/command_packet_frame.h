// The CommandPacket form of a request or reply (feature report 0xAA), for every product id but
// the memory-access controllers.
#pragma once

#include <cstdint>
#include <span>

#include "devicelib/transport/command_head.h"
#include "yol/command_packet.h"

namespace devicelib {

using FrameBytes = std::span<std::uint8_t, yol::kCommandPacketSize>;
using ConstFrameBytes = std::span<const std::uint8_t, yol::kCommandPacketSize>;

// Fills a zeroed frame from the head: report id, type, code, L, selector, payload, checksum.
// False (frame left zeroed) when the head's payload does not fit one packet.
bool BuildCommandPacket(const CommandHead& head, FrameBytes frame);

// Checks a reply frame (L of 1..59, checksum) and unpacks it into the head; false leaves the
// head untouched.
bool ParseCommandPacketReply(ConstFrameBytes frame, CommandHead& head);

}  // namespace devicelib
