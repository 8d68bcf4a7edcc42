// The header of a RIFF WAVE sound file: enough to tell a playable file and how long it plays.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace platform::sound {

struct WaveInfo {
    std::uint32_t byteRate = 0;
    std::uint32_t dataBytes = 0;
    std::uint32_t DurationMs() const {
        return byteRate == 0
                   ? 0
                   : static_cast<std::uint32_t>(std::uint64_t{dataBytes} * 1000 / byteRate);
    }
};

// Nothing for bytes that are not a RIFF WAVE file with a format and a data chunk inside them.
std::optional<WaveInfo> ReadWaveInfo(std::span<const std::uint8_t> bytes);

}  // namespace platform::sound
