// Building and reading CommandPackets: the one codec that the simulated controllers, the drivers
// and the device access library share, so that all of them agree on framing and checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "yol/command_packet.h"

namespace yol {

// Largest valid length byte: the payload (at most 58 bytes) plus one.
inline constexpr std::uint8_t kCommandLengthMax = kCommandPayloadMax + 1;
// Bytes on the wire before the payload: report id, type, code, length, selector.
inline constexpr std::size_t kCommandHeadSize = 5;

// Replies carry 1 in the high nibble of the type byte.
constexpr bool IsReplyType(std::uint8_t type) {
    return (type & 0xF0) == 0x10;
}

// Fills a zeroed packet: 0xAA, type, code, payload length + 1, selector, payload, checksum.
// Returns the bytes in use (payload length + 6), or 0 when the payload does not fit.
inline std::size_t BuildCommandPacket(std::uint8_t type, std::uint8_t code, std::uint8_t selector,
                                      std::span<const std::uint8_t> payload,
                                      CommandPacket& packet) {
    std::memset(&packet, 0, sizeof(packet));
    if (payload.size() > kCommandPayloadMax) {
        return 0;
    }
    packet.ReportId = kCommandReportId;
    packet.Type = type;
    packet.Code = code;
    packet.Length = static_cast<std::uint8_t>(payload.size() + 1);
    packet.Selector = selector;
    if (!payload.empty()) {
        std::memcpy(packet.Payload, payload.data(), payload.size());
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&packet);
    const std::size_t checksumAt = kCommandHeadSize + payload.size();
    packet.Payload[payload.size()] = CommandChecksum(bytes, checksumAt);
    return checksumAt + 1;
}

enum class PacketError : std::uint8_t {
    None,
    TooShort,     // fewer bytes than the length byte promises
    NotCommand,   // byte 0 is not 0xAA
    BadLength,    // length byte 0 or above 59
    BadChecksum,  // checksum byte does not match
};

// A packet read in place: the payload points into the caller's bytes.
struct ParsedCommand {
    PacketError error = PacketError::TooShort;
    std::uint8_t type = 0;
    std::uint8_t code = 0;
    std::uint8_t selector = 0;
    std::span<const std::uint8_t> payload;

    bool ok() const { return error == PacketError::None; }
};

// Checks the framing and the checksum of a request or reply. Every index is checked against
// the bytes given, so a length byte that points past them is refused, never followed.
inline ParsedCommand ParseCommandPacket(std::span<const std::uint8_t> bytes) {
    ParsedCommand parsed;
    if (bytes.size() < kCommandHeadSize + 1) {
        return parsed;
    }
    if (bytes[0] != kCommandReportId) {
        parsed.error = PacketError::NotCommand;
        return parsed;
    }
    const std::uint8_t length = bytes[3];
    if (length == 0 || length > kCommandLengthMax) {
        parsed.error = PacketError::BadLength;
        return parsed;
    }
    const std::size_t checksumAt = 4 + std::size_t{length};
    if (bytes.size() <= checksumAt) {
        parsed.error = PacketError::TooShort;
        return parsed;
    }
    if (CommandChecksum(bytes.data(), checksumAt) != bytes[checksumAt]) {
        parsed.error = PacketError::BadChecksum;
        return parsed;
    }
    parsed.error = PacketError::None;
    parsed.type = bytes[1];
    parsed.code = bytes[2];
    parsed.selector = bytes[4];
    parsed.payload = bytes.subspan(kCommandHeadSize, length - 1u);
    return parsed;
}

}  // namespace yol
