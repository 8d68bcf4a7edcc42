// Speaking to a simulated controller the way a host does: build a command, write it with a
// control-out transfer, read the reply packets with control-in transfers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "controller/usb_controller.h"
#include "yol/command_packet_codec.h"

namespace sim::test {

inline std::vector<std::uint8_t> CommandBytes(std::uint8_t type, std::uint8_t code,
                                              std::uint8_t selector,
                                              std::span<const std::uint8_t> payload = {}) {
    yol::CommandPacket packet;
    const std::size_t total = yol::BuildCommandPacket(type, code, selector, payload, packet);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&packet);
    return {bytes, bytes + total};
}

inline void Send(UsbController& controller, std::uint8_t type, std::uint8_t code,
                 std::uint8_t selector, std::span<const std::uint8_t> payload = {}) {
    controller.OnControlOut(CommandBytes(type, code, selector, payload));
}

// One reply packet, decoded; ok() is false for a packet that fails the framing checks.
struct Reply {
    ControlInStatus status;
    std::vector<std::uint8_t> bytes;
    yol::ParsedCommand parsed;
    std::vector<std::uint8_t> payload;
};

inline Reply ReadReply(UsbController& controller) {
    Reply reply;
    auto in = controller.OnControlIn(yol::kCommandPacketSize);
    reply.status = in.status;
    reply.bytes = std::move(in.bytes);
    reply.parsed = yol::ParseCommandPacket(reply.bytes);
    if (reply.parsed.ok()) {
        reply.payload.assign(reply.parsed.payload.begin(), reply.parsed.payload.end());
    }
    return reply;
}

// A get with one reply packet: the payload, or the failed reply when it did not parse.
inline Reply Get(UsbController& controller, std::uint8_t code, std::uint8_t selector,
                 std::span<const std::uint8_t> payload = {}) {
    Send(controller, yol::kCommandTypeGet, code, selector, payload);
    return ReadReply(controller);
}

inline Reply Set(UsbController& controller, std::uint8_t code, std::uint8_t selector,
                 std::span<const std::uint8_t> payload) {
    Send(controller, yol::kCommandTypeSet, code, selector, payload);
    return ReadReply(controller);
}

}  // namespace sim::test
