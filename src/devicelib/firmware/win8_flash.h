// Raw flash access of the Windows 8 family: a unit of flash moves in 32-byte chunks, written
// without acknowledgement and committed to its address, or read back chunk by chunk after its
// address was named.
#pragma once

#include <cstdint>
#include <span>

#include "devicelib/transport/command_channel.h"

namespace devicelib::firmware {

inline constexpr std::uint32_t kFlashChunkBytes = 32;

// The commands of one flash type.
struct FlashCodes {
    std::uint8_t erase;
    std::uint8_t writeChunk;
    std::uint8_t commit;
    std::uint8_t readAddress;
    std::uint8_t readChunk;
    std::uint32_t unitBytes;   // bytes per commit and per read
    std::uint32_t eraseBytes;  // bytes per erase command
};

inline constexpr FlashCodes kA8FalseCodes{0xEC, 0xE8, 0xEA, 0xEB, 0xE9, 256, 64 * 1024};
inline constexpr FlashCodes kM3FlashCodes{0xF2, 0xF0, 0xF3, 0xF4, 0xF1, 1024, 1024};

// A set command with selector 0x80 and the address, written without waiting for a reply.
bool Win8_FlashCommand(CommandChannel& device, std::uint8_t code, std::uint32_t address);

// Writes one unit: `data` holds `remaining` bytes from the unit's start (the unit's tail past them
// is zero); every chunk is written, then the commit is acknowledged.
bool Win8_WriteFlashChunks(CommandChannel& device, const FlashCodes& codes,
                           std::uint32_t unitAddress, const std::uint8_t* data,
                           std::uint32_t remaining);

// Reads one unit into `out` (chunks past `out` are not copied, chunks past `remaining` bytes not
// asked for). False when the address is not taken or any chunk fails: a missing answer, a reply
// for another chunk index. At most 32 bytes of a reply are copied.
bool Win8_ReadFlashChunks(CommandChannel& device, const FlashCodes& codes,
                          std::uint32_t unitAddress, std::span<std::uint8_t> out,
                          std::uint32_t remaining);

// The exports' whole runs on a channel; `percent` may be null.
bool WriteFlash(CommandChannel& device, const FlashCodes& codes, std::uint32_t address,
                const std::uint8_t* data, std::uint32_t length, std::uint32_t* percent, bool erase);
bool ReadFlash(CommandChannel& device, const FlashCodes& codes, std::uint32_t address,
               std::uint8_t* out, std::uint32_t length, std::uint32_t* percent);

}  // namespace devicelib::firmware
