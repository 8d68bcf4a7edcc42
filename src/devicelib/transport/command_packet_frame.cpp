#include "devicelib/transport/command_packet_frame.h"

#include <algorithm>
#include <cstring>

#include "yol/command_packet_codec.h"

namespace devicelib {

bool BuildCommandPacket(const CommandHead& head, FrameBytes frame) {
    yol::CommandPacket packet;
    const std::size_t used = yol::BuildCommandPacket(head.Type, head.Code, head.Selector,
                                                     std::span(head.Payload, head.Length), packet);
    if (used == 0) {
        std::fill(frame.begin(), frame.end(), std::uint8_t{0});
        return false;
    }
    std::memcpy(frame.data(), &packet, sizeof packet);
    return true;
}

bool ParseCommandPacketReply(ConstFrameBytes frame, CommandHead& head) {
    const yol::ParsedCommand reply = yol::ParseCommandPacket(frame);
    if (!reply.ok()) {
        return false;
    }
    head.Type = reply.type;
    head.Code = reply.code;
    head.Selector = reply.selector;
    head.Length = static_cast<std::uint8_t>(reply.payload.size());
    std::copy(reply.payload.begin(), reply.payload.end(), head.Payload);
    return true;
}

}  // namespace devicelib
