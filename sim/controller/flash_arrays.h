// The two raw flash arrays a Windows 8 family controller exposes to host tools: A8FALSE, programmed
// in units of 256 bytes and erased in blocks of 64 KiB, and M3FLASH, programmed and erased in units
// of 1024 bytes. A unit is filled 32 bytes at a time and committed to an address; a read names a
// unit address and then takes its chunks one by one. Erased bytes are 0xFF and programming only
// clears bits, as real flash does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sim {

enum class FlashArrayId : std::uint8_t { A8False, M3Flash };

struct FlashArrayGeometry {
    std::size_t size;        // bytes
    std::size_t unit;        // bytes per commit and per read
    std::size_t eraseBlock;  // bytes per erase command
};

FlashArrayGeometry GeometryOf(FlashArrayId id);

class FlashArrays {
  public:
    // Whether the command code belongs to the flash arrays' protocol.
    static bool Handles(std::uint8_t code);

    // The reply payload for a command of this protocol, or nothing when the controller keeps
    // silent (a malformed request, an address outside the array).
    std::optional<std::vector<std::uint8_t>> Execute(bool isSet, std::uint8_t code,
                                                     std::uint8_t selector,
                                                     std::span<const std::uint8_t> payload);

    std::vector<std::uint8_t> Bytes(FlashArrayId id) const;

  private:
    struct ArrayState {
        std::vector<std::uint8_t> bytes;  // allocated on first use
        std::vector<std::uint8_t> unit;   // the unit being filled
        std::size_t readAddress = 0;
    };

    ArrayState& Prepared(FlashArrayId id);
    std::optional<std::vector<std::uint8_t>> Erase(FlashArrayId id, std::size_t address);
    std::optional<std::vector<std::uint8_t>> WriteChunk(FlashArrayId id,
                                                        std::span<const std::uint8_t> payload);
    std::optional<std::vector<std::uint8_t>> Commit(FlashArrayId id, std::size_t address);
    std::optional<std::vector<std::uint8_t>> SetReadAddress(FlashArrayId id, std::size_t address);
    std::optional<std::vector<std::uint8_t>> ReadChunk(FlashArrayId id,
                                                       std::span<const std::uint8_t> payload);

    ArrayState arrays_[2];
};

}  // namespace sim
