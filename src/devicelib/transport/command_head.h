// CommandHead: the library's own form of one controller request or reply. A reply of several
// packets is assembled here, their payloads end to end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace devicelib {

inline constexpr std::size_t kCommandHeadSize = 299;
inline constexpr std::size_t kCommandHeadPayloadMax = 295;
// A reply is at most this many packets.
inline constexpr int kMaxReplyPackets = 5;

#pragma pack(push, 1)
struct CommandHead {
    std::uint8_t Type;      // 2 get, 1 set; a reply has 1 in the high nibble
    std::uint8_t Code;      // command code
    std::uint8_t Selector;  // product id's low byte, block index or a fixed value
    std::uint8_t Length;    // payload bytes
    std::uint8_t Payload[kCommandHeadPayloadMax];
};
#pragma pack(pop)
static_assert(sizeof(CommandHead) == kCommandHeadSize);
static_assert(offsetof(CommandHead, Type) == 0);
static_assert(offsetof(CommandHead, Code) == 1);
static_assert(offsetof(CommandHead, Selector) == 2);
static_assert(offsetof(CommandHead, Length) == 3);
static_assert(offsetof(CommandHead, Payload) == 4);

inline constexpr std::uint8_t kHeadTypeSet = 1;
inline constexpr std::uint8_t kHeadTypeGet = 2;

// A reply carries 1 in the high nibble of its type byte.
constexpr bool IsReplyType(std::uint8_t type) {
    return (type & 0xF0) == 0x10;
}

// A polled reply answers the request sent only when it is a reply with the request's code: the
// controller keeps one reply for whoever reads first, so a poll may find the answer to another
// command (another program's, or a late one), which must not pass for this one's.
constexpr bool AnswersRequest(const CommandHead& reply, std::uint8_t requestCode) {
    return IsReplyType(reply.Type) && reply.Code == requestCode;
}

}  // namespace devicelib
