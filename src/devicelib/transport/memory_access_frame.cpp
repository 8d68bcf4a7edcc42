#include "devicelib/transport/memory_access_frame.h"

#include <algorithm>
#include <array>

namespace devicelib {
namespace {

struct AddressRow {
    std::uint8_t code;
    MemoryAddress address;
};

constexpr std::uint8_t R = kMemoryOpRead;
constexpr std::uint8_t W = kMemoryOpWrite;

// Reads name how many bytes they ask for; lengths above 52 are cut when the frame is built.
constexpr std::array<AddressRow, 35> kAddressTable{{
    {0x07, {R, 0, 192, 20}},
    {0x0C, {R, 1, 0, 16}},
    {0x0D, {W, 1, 0, 0}},
    {0x0E, {R, 1, 64, 16}},
    {0x0F, {W, 1, 64, 0}},
    {0x14, {R, 1, 128, 52}},
    {0x15, {W, 1, 128, 0}},
    {0x16, {W, 1, 192, 0}},
    {0x17, {R, 1, 192, 32}},
    {0x18, {R, 2, 0, 52}},
    {0x19, {W, 2, 0, 0}},
    {0x1C, {R, 2, 64, 1}},
    {0x1D, {W, 2, 64, 0}},
    {0x1E, {R, 2, 128, 2}},
    {0x1F, {W, 2, 128, 0}},
    {0x29, {R, 2, 192, 52}},
    {0x2A, {W, 2, 192, 0}},
    {0x2B, {R, 3, 0, 52}},
    {0x2C, {W, 3, 0, 0}},
    {0x2D, {R, 3, 64, 52}},
    {0x2E, {W, 3, 64, 0}},
    {0x30, {R, 0, 0, 52}},
    {0x31, {W, 0, 0, 0}},
    {0x32, {R, 3, 128, 4}},
    {0x34, {R, 3, 192, 20}},
    {0x35, {W, 3, 192, 0}},
    {0x36, {R, 4, 0, 20}},
    {0x37, {W, 4, 0, 0}},
    {0x38, {R, 4, 64, 28}},
    {0x39, {W, 4, 64, 0}},
    {0x3A, {R, 4, 128, 2}},
    {0x4C, {R, 5, 0, 52}},
    {0x4D, {W, 5, 0, 0}},
    // Selector 1 of the screen property / device configuration pair lives one slot further.
    {0x30, {R, 0, 64, 52}},
    {0x31, {W, 0, 64, 0}},
}};

// Codes whose block is chosen by the selector: selector 0 the first row, any other the second.
constexpr bool IsSelectorPaged(std::uint8_t code) {
    return code == 0x30 || code == 0x31;
}

}  // namespace

std::optional<MemoryAddress> FindMemoryAddress(std::uint8_t code, std::uint8_t selector) {
    const std::uint8_t pagedOffset = selector == 0 ? 0 : 64;
    for (const auto& row : kAddressTable) {
        if (row.code == code && (!IsSelectorPaged(code) || row.address.offset == pagedOffset)) {
            return row.address;
        }
    }
    return std::nullopt;
}

std::optional<std::uint8_t> FindMemoryCommandCode(std::uint8_t op, std::uint8_t page,
                                                  std::uint8_t offset) {
    for (const auto& row : kAddressTable) {
        if (row.address.op == op && row.address.page == page && row.address.offset == offset) {
            return row.code;
        }
    }
    return std::nullopt;
}

void BuildMemoryAccessFrame(const CommandHead& head, FrameBytes frame) {
    std::fill(frame.begin(), frame.end(), std::uint8_t{0});
    std::uint8_t op = head.Code;
    std::uint8_t page = 0;
    std::uint8_t offset = 0;
    std::uint8_t length = head.Length;
    if (const auto address = FindMemoryAddress(head.Code, head.Selector)) {
        op = address->op;
        page = address->page;
        offset = address->offset;
        length = address->op == kMemoryOpRead ? address->readLength : head.Length;
    }
    length = std::min(length, kMemoryDataMax);

    frame[0] = kMemoryAccessReportId;
    std::copy(std::begin(kMemoryAccessSignature), std::end(kMemoryAccessSignature),
              frame.begin() + 1);
    frame[6] = op;
    frame[7] = length;
    frame[8] = offset;
    frame[9] = page;
    frame[10] = static_cast<std::uint8_t>(length + 1);
    // A read carries no data of its own: only what the head holds, zeros after it.
    std::copy_n(head.Payload, std::min(length, head.Length), frame.begin() + 11);
    frame[11 + length] = yol::CommandChecksum(frame.data(), 11 + length);
}

MemoryReplyCheck ParseMemoryAccessReply(ConstFrameBytes frame, CommandHead& head) {
    const std::uint8_t lengthByte = frame[10];
    if (lengthByte == 0 || lengthByte > kMemoryReplyMaxLengthByte) {
        return MemoryReplyCheck::BadLength;
    }
    if (yol::CommandChecksum(frame.data(), 10 + lengthByte) != frame[10 + lengthByte]) {
        return MemoryReplyCheck::BadChecksum;
    }
    head.Type = frame[7];
    head.Code = frame[6];
    head.Selector = 0x89;
    head.Length = static_cast<std::uint8_t>(lengthByte - 1);
    std::copy_n(frame.begin() + 11, head.Length, head.Payload);
    return MemoryReplyCheck::Accepted;
}

}  // namespace devicelib
