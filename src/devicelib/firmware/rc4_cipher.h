// RC4 stream cipher over the 1024-byte blocks of a firmware download. The key is a 256-byte table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace devicelib {

inline constexpr std::size_t kRc4KeyTableBytes = 256;
inline constexpr std::size_t kRc4BlockBytes = 1024;
using Rc4KeyTable = std::array<std::uint8_t, kRc4KeyTableBytes>;

struct Rc4State {
    std::array<std::uint8_t, 256> s{};
    std::uint8_t i = 0;
    std::uint8_t j = 0;
};

// Key schedule with the whole 256-byte table as the key.
void Rc4_Init(Rc4State& state, const Rc4KeyTable& keyTable);

// XORs the next 1024 bytes of keystream over the block.
void Rc4_Crypt1024(Rc4State& state, std::span<std::uint8_t, kRc4BlockBytes> block);

// Enciphers a download payload block by block, each block from a fresh key schedule, so that every
// block meets the same keystream (what the controllers' bootloaders undo). False when the payload
// is not a whole number of blocks.
bool Rc4_EncipherDownloadPayload(std::span<std::uint8_t> payload, const Rc4KeyTable& keyTable);

}  // namespace devicelib
