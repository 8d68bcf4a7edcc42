#include "platform/sound/wave_file.h"

#include <algorithm>
#include <cstring>

namespace platform::sound {
namespace {

std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) |
           (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

bool TagIs(std::span<const std::uint8_t> bytes, std::size_t at, const char (&tag)[5]) {
    return std::memcmp(bytes.data() + at, tag, 4) == 0;
}

constexpr std::size_t kRiffHeader = 12;
constexpr std::size_t kChunkHeader = 8;
constexpr std::size_t kFormatBytes = 16;
constexpr std::size_t kByteRateAt = 8;

}  // namespace

std::optional<WaveInfo> ReadWaveInfo(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kRiffHeader || !TagIs(bytes, 0, "RIFF") || !TagIs(bytes, 8, "WAVE")) {
        return std::nullopt;
    }
    WaveInfo info;
    bool format = false;
    bool data = false;
    std::size_t at = kRiffHeader;
    while (at <= bytes.size() && bytes.size() - at >= kChunkHeader) {
        const std::uint32_t size = Le32(bytes, at + 4);
        const std::size_t body = at + kChunkHeader;
        const std::size_t available = bytes.size() - body;
        if (TagIs(bytes, at, "fmt ")) {
            if (size < kFormatBytes || available < kFormatBytes) {
                return std::nullopt;
            }
            info.byteRate = Le32(bytes, body + kByteRateAt);
            format = true;
        } else if (TagIs(bytes, at, "data")) {
            // A data chunk that claims more than the file holds plays what is there.
            info.dataBytes = static_cast<std::uint32_t>(std::min<std::size_t>(size, available));
            data = true;
        }
        if (size > available) {
            break;
        }
        at = body + size + (size & 1);  // chunks are padded to an even length
    }
    if (!format || !data || info.byteRate == 0) {
        return std::nullopt;
    }
    return info;
}

}  // namespace platform::sound
