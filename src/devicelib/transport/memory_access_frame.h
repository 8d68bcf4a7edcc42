// The MemoryAccessFrame form (report 0x52): controllers of product id 0x89 expose their
// parameters as pages of a memory, and every command becomes a read or write of one page range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "devicelib/transport/command_head.h"
#include "devicelib/transport/command_packet_frame.h"

namespace devicelib {

inline constexpr std::uint8_t kMemoryAccessReportId = 0x52;
inline constexpr char kMemoryAccessSignature[5] = {'B', '7', '3', '0', '0'};
inline constexpr std::uint8_t kMemoryOpRead = 0xC0;
inline constexpr std::uint8_t kMemoryOpWrite = 0xC1;
// Data bytes one frame carries at most.
inline constexpr std::uint8_t kMemoryDataMax = 52;
// Largest length byte L (data + 1) of a reply whose checksum still falls inside the 64 bytes.
inline constexpr std::uint8_t kMemoryReplyMaxLengthByte = 53;
inline constexpr std::uint8_t kMemoryPageCount = 6;
inline constexpr std::size_t kMemoryPageSize = 256;

#pragma pack(push, 1)
struct MemoryAccessFrame {
    std::uint8_t ReportId;     // 0x52
    char Signature[5];         // "B7300"
    std::uint8_t Op;           // request: 0xC0 read, 0xC1 write; reply: command code
    std::uint8_t DataLength;   // request: N; reply: type (high nibble 1)
    std::uint8_t PageOffset;   // 0, 64, 128 or 192
    std::uint8_t Page;         // 0 to 5
    std::uint8_t LengthByte;   // N + 1
    std::uint8_t Payload[53];  // N data bytes, then the checksum
};
#pragma pack(pop)
static_assert(sizeof(MemoryAccessFrame) == yol::kCommandPacketSize);
static_assert(offsetof(MemoryAccessFrame, Signature) == 1);
static_assert(offsetof(MemoryAccessFrame, Op) == 6);
static_assert(offsetof(MemoryAccessFrame, DataLength) == 7);
static_assert(offsetof(MemoryAccessFrame, PageOffset) == 8);
static_assert(offsetof(MemoryAccessFrame, Page) == 9);
static_assert(offsetof(MemoryAccessFrame, LengthByte) == 10);
static_assert(offsetof(MemoryAccessFrame, Payload) == 11);

// Where a command code lives in the controller's memory.
struct MemoryAddress {
    std::uint8_t op;
    std::uint8_t page;
    std::uint8_t offset;
    std::uint8_t readLength;  // data bytes a read asks for (0 for writes)
};

// The table row of a command code; codes the table does not list are nullopt.
std::optional<MemoryAddress> FindMemoryAddress(std::uint8_t code, std::uint8_t selector);

// The code a listed (op, page, offset) belongs to; nullopt when none.
std::optional<std::uint8_t> FindMemoryCommandCode(std::uint8_t op, std::uint8_t page,
                                                  std::uint8_t offset);

// Fills a zeroed frame from the head by the address table. An unlisted code goes out as its own
// op byte at page 0, offset 0 with the head's length. Data above 52 bytes is cut to 52.
void BuildMemoryAccessFrame(const CommandHead& head, FrameBytes frame);

enum class MemoryReplyCheck { Accepted, BadLength, BadChecksum };

// Checks a reply frame and unpacks it into the head (selector 0x89); anything but Accepted leaves
// the head untouched.
MemoryReplyCheck ParseMemoryAccessReply(ConstFrameBytes frame, CommandHead& head);

}  // namespace devicelib
