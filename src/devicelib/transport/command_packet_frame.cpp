#include "devicelib/transport/command_packet_frame.h"

#include <algorithm>

namespace devicelib {

bool BuildCommandPacket(const CommandHead& head, FrameBytes frame) {
    std::fill(frame.begin(), frame.end(), std::uint8_t{0});
    if (head.Length > yol::kCommandPayloadMax) {
        return false;
    }
    const std::uint8_t lengthByte = static_cast<std::uint8_t>(head.Length + 1);
    frame[0] = yol::kCommandReportId;
    frame[1] = head.Type;
    frame[2] = head.Code;
    frame[3] = lengthByte;
    frame[4] = head.Selector;
    std::copy_n(head.Payload, head.Length, frame.begin() + 5);
    // The checksum covers bytes 0 .. 3 + L and stands right after them.
    frame[4 + lengthByte] = yol::CommandChecksum(frame.data(), 4 + lengthByte);
    return true;
}

bool ParseCommandPacketReply(ConstFrameBytes frame, CommandHead& head) {
    const std::uint8_t lengthByte = frame[3];
    if (lengthByte == 0 || lengthByte > kCommandPacketMaxLengthByte) {
        return false;
    }
    if (yol::CommandChecksum(frame.data(), 4 + lengthByte) != frame[4 + lengthByte]) {
        return false;
    }
    head.Type = frame[1];
    head.Code = frame[2];
    head.Selector = frame[4];
    head.Length = static_cast<std::uint8_t>(lengthByte - 1);
    std::copy_n(frame.begin() + 5, head.Length, head.Payload);
    return true;
}

}  // namespace devicelib
