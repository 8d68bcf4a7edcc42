#include "drivershared/emulated_reply.h"

#include <cstring>

#include "yol/command_packet.h"

namespace yoldrv {

void BuildEmulatedReply(std::uint8_t* buffer, const void* data, std::size_t length,
                        std::uint8_t code) {
    constexpr std::size_t kPayloadOffset = offsetof(yol::CommandPacket, Payload);
    if (code == 0)
        buffer[1] = 0x10;
    buffer[3] = static_cast<std::uint8_t>(length + 1);
    if (length > 0)
        std::memcpy(buffer + kPayloadOffset, data, length);
    buffer[kPayloadOffset + length] = yol::CommandChecksum(buffer, kPayloadOffset + length);
}

}  // namespace yoldrv
