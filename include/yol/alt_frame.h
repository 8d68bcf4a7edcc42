// AltFrame: the 10-byte frame of the alternate single-point serial controller, and the frames the
// driver sends to start it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace yol {

#pragma pack(push, 1)
struct AltFrame {
    std::uint8_t marker;    // 0x55
    std::uint8_t kind;      // 'T' touch, 'V' version reply; 'o', 'O', 'v' sent to the controller
    std::uint8_t data[7];   // by kind
    std::uint8_t checksum;  // (0xAA + bytes 0..8) mod 256

    static constexpr std::uint8_t kMarker = 0x55;
    static constexpr std::uint8_t kTouch = 'T';
    static constexpr std::uint8_t kVersion = 'V';
};
#pragma pack(pop)
static_assert(sizeof(AltFrame) == 10);
static_assert(offsetof(AltFrame, kind) == 1);
static_assert(offsetof(AltFrame, checksum) == 9);

inline constexpr std::size_t kAltFrameSize = sizeof(AltFrame);

// 0xAA plus the sum of the given bytes, modulo 256.
constexpr std::uint8_t AltFrameChecksum(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t sum = 0xAA;
    for (std::size_t i = 0; i < count; ++i)
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return sum;
}

// The text the alternate controller expects in its second start frame ('O').
inline constexpr std::array<std::uint8_t, 7> kAltStartText = {'Y', 'O', 'L', 'S', 'E', 'R', '1'};

// A frame to the controller: marker, kind, seven data bytes, checksum.
constexpr std::array<std::uint8_t, kAltFrameSize> MakeAltFrame(std::uint8_t kind,
                                                               std::array<std::uint8_t, 7> data) {
    std::array<std::uint8_t, kAltFrameSize> frame{AltFrame::kMarker, kind};
    for (std::size_t i = 0; i < data.size(); ++i)
        frame[2 + i] = data[i];
    frame[9] = AltFrameChecksum(frame.data(), 9);
    return frame;
}

inline constexpr auto kAltStartFrame1 = MakeAltFrame('o', {});
inline constexpr auto kAltStartFrame2 = MakeAltFrame('O', kAltStartText);
inline constexpr auto kAltVersionRequest = MakeAltFrame('v', {'v'});
static_assert(kAltStartFrame1[9] == 0x6E);
static_assert(kAltVersionRequest[9] == 0xEB);

}  // namespace yol
