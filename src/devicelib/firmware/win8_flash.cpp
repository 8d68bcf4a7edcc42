/*
 * Raw flash write and read for the Windows 8 family over a command channel. A whole run keeps the
 * controller in configuration mode through FlashRun and can erase the range block by block first.
 * Each unit is then written as 32-byte chunks followed by an acknowledged commit, and afterwards
 * every unit is read back and compared with the source. Reads name a unit's address, then fetch
 * its chunks by index into a zeroed buffer. FlashCodes supply the command bytes and the unit and
 * erase sizes, so the same steps serve both flash types.
 */
#include "devicelib/firmware/win8_flash.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "devicelib/catalogue/mode_bracket.h"
#include "devicelib/transport/data_transfer.h"
#include "devicelib/transport/debug_line.h"
#include "devicelib/transport/protocol_processer.h"

namespace devicelib::firmware {
namespace {

constexpr std::uint8_t kFlashSelector = 0x80;
constexpr std::uint8_t kCommitSelector = 0;
constexpr std::uint8_t kChunkReadSelector = 0xAC;

// Little-endian, the order the commands carry addresses in: 0x00012300 goes out as 00 23 01 00.
std::array<std::uint8_t, 4> Le32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// A set command written once, without waiting for its acknowledgement.
bool SendUnacknowledged(CommandChannel& device, std::uint8_t code,
                        std::span<const std::uint8_t> payload) {
    // Zeroing the whole head first leaves every field and payload byte not set here at zero.
    CommandHead head;
    std::memset(&head, 0, sizeof head);
    head.Type = kHeadTypeSet;
    head.Code = code;
    head.Selector = kFlashSelector;
    // Length is a single byte; the payloads sent here are 4 address bytes or 33 chunk bytes.
    head.Length = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), head.Payload);
    if (!DataTransfer_Send_HID(device, head)) {
        WriteDebugLine("DataTransfer_SendCommand_HID...DataTransfer_Send_HID error.\n");
        WriteDebugLine("ProtocolProcesser_SetCommand...DataTransfer_SendCommand error.\n");
        return false;
    }
    return true;
}

std::uint32_t UnitsOf(std::uint32_t length, std::uint32_t unit) {
    // Rounds up: 300 bytes in 256-byte units gives 1 + 1 = 2, 256 gives exactly 1, and 0 gives 0.
    return length / unit + (length % unit != 0 ? 1 : 0);
}

void Report(std::uint32_t* percent, std::uint32_t value) {
    if (percent != nullptr) {
        *percent = value;
    }
}

// Zero-filled bytes, or nothing when memory is short.
std::unique_ptr<std::uint8_t[]> ZeroedBuffer(std::size_t size) {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]());
}

// Configuration mode for the whole run; percent 100 and coordinate mode at its end, whatever
// path it took.
class FlashRun {
  public:
    FlashRun(CommandChannel& device, std::uint32_t* percent) : device_(device), percent_(percent) {
        (void)catalogue::SetControllerMode(device_, catalogue::kModeConfig);
    }
    // Runs on every return from WriteFlash or ReadFlash, early failures included, so percent
    // always ends at 100.
    ~FlashRun() {
        Report(percent_, 100);
        (void)catalogue::SetControllerMode(device_, catalogue::kModeCoordinate);
    }
    FlashRun(const FlashRun&) = delete;
    FlashRun& operator=(const FlashRun&) = delete;

  private:
    CommandChannel& device_;
    std::uint32_t* percent_;
};

bool EraseRange(CommandChannel& device, const FlashCodes& codes, std::uint32_t address,
                std::uint32_t length) {
    // A zero length gives no blocks and fails here, so an erasing write of nothing returns false.
    const std::uint32_t blocks = UnitsOf(length, codes.eraseBytes);
    if (blocks < 1) {
        return false;
    }
    bool last = false;
    for (std::uint32_t i = 0; i < blocks; ++i) {
        // Each erase command is unacknowledged and names the start of its block; with 64 KiB
        // blocks, 70000 bytes at address 0 are erased at 0 and 65536.
        last = Win8_FlashCommand(device, codes.erase, address + i * codes.eraseBytes);
    }
    return last;
}

}  // namespace

bool Win8_FlashCommand(CommandChannel& device, std::uint8_t code, std::uint32_t address) {
    const auto wire = Le32(address);
    return SendUnacknowledged(device, code, wire);
}

bool Win8_WriteFlashChunks(CommandChannel& device, const FlashCodes& codes,
                           std::uint32_t unitAddress, const std::uint8_t* data,
                           std::uint32_t remaining) {
    if (data == nullptr || remaining == 0) {
        return false;
    }
    const std::uint32_t unit = codes.unitBytes;
    // A short last unit goes out zero-padded, never read past the caller's data.
    std::array<std::uint8_t, 1024> padded{};
    // A8 units of 256 bytes take 8 chunks and M3 units of 1024 bytes take 32. A unit larger than
    // the 1024-byte pad buffer is refused.
    if (unit > padded.size()) {
        return false;
    }
    const std::uint8_t* source = data;
    if (remaining < unit) {
        std::copy_n(data, remaining, padded.begin());
        source = padded.data();
    }
    for (std::uint32_t i = 0; i < unit / kFlashChunkBytes; ++i) {
        std::array<std::uint8_t, 1 + kFlashChunkBytes> chunk{};
        // Each chunk carries its index within the unit as the first byte, followed by 32 data
        // bytes.
        chunk[0] = static_cast<std::uint8_t>(i);
        std::copy_n(source + i * kFlashChunkBytes, kFlashChunkBytes, chunk.begin() + 1);
        if (!SendUnacknowledged(device, codes.writeChunk, chunk)) {
            return false;
        }
    }
    const auto wire = Le32(unitAddress);
    // Only the commit waits for an acknowledgement; a chunk lost on the way shows up in
    // WriteFlash's read-back comparison.
    return ProtocolProcesser_SetCommand(device, kCommitSelector, codes.commit, wire.data(),
                                        static_cast<int>(wire.size()), 0);
}

bool Win8_ReadFlashChunks(CommandChannel& device, const FlashCodes& codes,
                          std::uint32_t unitAddress, std::span<std::uint8_t> out,
                          std::uint32_t remaining) {
    if (out.empty() || remaining == 0) {
        return false;
    }
    const auto wire = Le32(unitAddress);
    // The read address is named first with an acknowledged command; the chunks are then fetched
    // one by one by index.
    if (!ProtocolProcesser_SetCommand(device, kCommitSelector, codes.readAddress, wire.data(),
                                      static_cast<int>(wire.size()), 0)) {
        return false;
    }
    for (std::uint32_t i = 0; i < codes.unitBytes / kFlashChunkBytes; ++i) {
        // With 40 bytes remaining, chunks 0 and 1 are requested and chunk 2 (offset 64) is not.
        if (i * kFlashChunkBytes >= remaining) {
            break;  // the chunks past the caller's bytes are not needed
        }
        const std::uint8_t index = static_cast<std::uint8_t>(i);
        std::array<std::uint8_t, kCommandHeadPayloadMax> reply{};
        std::uint8_t length = 0;
        if (!ProtocolProcesser_GetCommand(device, kChunkReadSelector, codes.readChunk, &index, 1,
                                          reply.data(), reply.size(), &length, 1, 1)) {
            return false;
        }
        if (length == 0) {
            continue;  // nothing to add
        }
        if (reply[0] != index) {
            WriteDebugLineBounded(96, "Win8_ReadFlashChunks...chunk %u answered as %u.\n", i,
                                  reply[0]);
            return false;
        }
        const std::size_t at = std::size_t{i} * kFlashChunkBytes;
        if (at >= out.size()) {
            break;
        }
        // The reply's first byte is the index, so length - 1 data bytes follow. The copy is also
        // capped at 32 bytes and at the room left in out.
        const std::size_t count =
            std::min({std::size_t{length} - 1, std::size_t{kFlashChunkBytes}, out.size() - at});
        std::copy_n(reply.begin() + 1, count, out.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return true;
}

bool WriteFlash(CommandChannel& device, const FlashCodes& codes, std::uint32_t address,
                const std::uint8_t* data, std::uint32_t length, std::uint32_t* percent,
                bool erase) {
    FlashRun run(device, percent);
    if (erase && !EraseRange(device, codes, address, length)) {
        return false;
    }
    const std::uint32_t units = UnitsOf(length, codes.unitBytes);
    for (std::uint32_t i = 0; i < units; ++i) {
        // Writes fill the first half of the percent: with 4 units the values are 0, 12, 25 and 37,
        // and the read-back loop then reports 50 to 87.
        Report(percent, static_cast<std::uint32_t>(static_cast<float>(i) /
                                                   static_cast<float>(2 * units) * 100.0f));
        const std::uint32_t offset = i * codes.unitBytes;
        if (!Win8_WriteFlashChunks(device, codes, address + offset, data + offset,
                                   length - offset)) {
            return false;
        }
    }
    // The read-back buffer holds units + 1 whole units, zero-filled, so it is never shorter than
    // length.
    const std::size_t size = (std::size_t{units} + 1) * codes.unitBytes;
    auto readBack = ZeroedBuffer(size);
    if (!readBack) {
        return false;
    }
    for (std::uint32_t i = 0; i < units; ++i) {
        Report(percent, static_cast<std::uint32_t>(static_cast<float>(units + i) /
                                                   static_cast<float>(2 * units) * 100.0f));
        const std::uint32_t offset = i * codes.unitBytes;
        // A failed chunk leaves zeros, which the comparison catches.
        (void)Win8_ReadFlashChunks(device, codes, address + offset,
                                   std::span(readBack.get() + offset, size - offset),
                                   length - offset);
    }
    // Only the first length bytes are compared, so padding read back from a short last unit does
    // not matter.
    return length == 0 || std::memcmp(readBack.get(), data, length) == 0;
}

bool ReadFlash(CommandChannel& device, const FlashCodes& codes, std::uint32_t address,
               std::uint8_t* out, std::uint32_t length, std::uint32_t* percent) {
    FlashRun run(device, percent);
    const std::uint32_t units = UnitsOf(length, codes.unitBytes);
    const std::size_t size = (std::size_t{units} + 1) * codes.unitBytes;
    auto buffer = ZeroedBuffer(size);
    if (!buffer) {
        return false;
    }
    bool everyChunk = true;
    for (std::uint32_t i = 0; i < units; ++i) {
        // Here percent spans the whole run: with 4 units it reports 0, 25, 50 and 75.
        Report(percent, static_cast<std::uint32_t>(static_cast<double>(i) /
                                                   static_cast<double>(units) * 100.0));
        const std::uint32_t offset = i * codes.unitBytes;
        // The read comes before the && so that every unit is still read after a failed one; the
        // flag only records that some chunk failed.
        everyChunk = Win8_ReadFlashChunks(device, codes, address + offset,
                                          std::span(buffer.get() + offset, size - offset),
                                          length - offset) &&
                     everyChunk;
    }
    // Only length bytes reach out. Bytes of failed chunks are copied as zeros, and false is
    // returned.
    std::copy_n(buffer.get(), length, out);
    return everyChunk;
}

}  // namespace devicelib::firmware
