#include "yolser/framer.h"

namespace yolser {

namespace {

constexpr std::uint8_t kStandardMarker = 0xAA;
constexpr std::uint8_t kAlternateMarker = 0x55;
constexpr std::int32_t kAlternateLength = 5;  // 10-byte frames
constexpr std::int32_t kHeadBytes = 5;

// Reply and frame types: 0x10 and 0x12, and 0x11, the acknowledgement of a set that some
// controllers send (the library's transport takes it too).
constexpr bool IsFrameType(std::uint8_t type) {
    return type == 0x10 || type == 0x11 || type == 0x12;
}

}  // namespace

void ResetFramer(FramerState& state) {
    state.count = 0;
    state.expected = 0;
}

FrameStep FrameSerialByte(FramerState& s, bool alternate, std::uint8_t byte) {
    if (s.count == 0) {
        if (byte == (alternate ? kAlternateMarker : kStandardMarker))
            s.frame[s.count++] = byte;
        return FrameStep::Pending;
    }
    if (alternate) {
        if (s.count == 1)
            s.expected = kAlternateLength;
    } else if (s.count == 1) {
        if (!IsFrameType(byte))
            return FrameStep::Pending;  // the marker stays; the next byte may be the type
    } else if (s.count == 3) {
        if (byte > kMaxFrameLength) {
            ResetFramer(s);
            return FrameStep::Dropped;
        }
        s.expected = byte;
    }
    if (s.count >= static_cast<std::int32_t>(kFrameCapacity)) {
        ResetFramer(s);
        return FrameStep::Dropped;
    }
    s.frame[s.count++] = byte;
    if (s.count >= kHeadBytes && s.count == s.expected + kHeadBytes)
        return FrameStep::Complete;
    return FrameStep::Pending;
}

bool FrameChecksumMatches(const std::uint8_t* frame, std::size_t length, bool alternate) {
    if (length < 2)
        return false;
    std::uint8_t sum = alternate ? 0xAA : 0x55;
    for (std::size_t i = 0; i + 1 < length; ++i)
        sum = static_cast<std::uint8_t>(sum + frame[i]);
    return sum == frame[length - 1];
}

}  // namespace yolser
