// The framer: one received byte at a time into a frame. The standard controller frames commands
// and touch frames alike (0xAA, type, code, length L, selector, payload, checksum; L + 5 bytes);
// the alternate controller sends 10-byte AltFrames. Per-byte work only: no allocation, no wait.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yolser {

inline constexpr std::size_t kFrameCapacity = 64;
// Longest length byte a frame may carry: L + 5 bytes must fit the 64-byte frame.
inline constexpr std::uint8_t kMaxFrameLength = 59;

struct FramerState {
    std::int32_t expected;  // L, once known
    std::int32_t count;     // bytes held
    std::uint8_t frame[kFrameCapacity];
};

enum class FrameStep : std::uint8_t {
    Pending,   // the byte was taken or dropped; no frame yet
    Dropped,   // a frame begun was given up (its length too large for a frame)
    Complete,  // frame[0 .. count) is a whole frame
};

// Takes one byte. After Complete the caller checks the frame and calls ResetFramer.
FrameStep FrameSerialByte(FramerState& state, bool alternate, std::uint8_t byte);
void ResetFramer(FramerState& state);

// The checksum of a whole frame: seed 0xAA (alternate) or 0x55 (standard) plus every byte but
// the last, modulo 256, against the last.
bool FrameChecksumMatches(const std::uint8_t* frame, std::size_t length, bool alternate);

}  // namespace yolser
