// CommandPacket: the 64-byte feature report 0xAA that carries one controller command or reply.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yol {

inline constexpr std::uint8_t kCommandReportId = 0xAA;
inline constexpr std::size_t kCommandPacketSize = 64;
// Payload bytes that fit between the selector and the checksum.
inline constexpr std::size_t kCommandPayloadMax = 58;

enum CommandType : std::uint8_t {
    kCommandTypeSet = 1,
    kCommandTypeGet = 2,
};

#pragma pack(push, 1)
struct CommandPacket {
    std::uint8_t ReportId;  // 0xAA
    std::uint8_t Type;      // 1 set, 2 get; a reply has 1 in the high nibble
    std::uint8_t Code;      // command code
    std::uint8_t Length;    // payload length + 1
    std::uint8_t Selector;
    std::uint8_t Payload[59];  // payload, then the checksum, then zeros
};
#pragma pack(pop)
static_assert(sizeof(CommandPacket) == kCommandPacketSize);
static_assert(offsetof(CommandPacket, Type) == 1);
static_assert(offsetof(CommandPacket, Code) == 2);
static_assert(offsetof(CommandPacket, Length) == 3);
static_assert(offsetof(CommandPacket, Selector) == 4);
static_assert(offsetof(CommandPacket, Payload) == 5);

// 0x55 plus the sum of the given bytes, modulo 256.
inline std::uint8_t CommandChecksum(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t sum = 0x55;
    for (std::size_t i = 0; i < count; ++i)
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return sum;
}

}  // namespace yol
