#include "yolusb/channel/command_channel.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/kernel/kernel_services.h"
#include "yol/command_packet_codec.h"

namespace yolusb::channel {

namespace {

using platform::kernel::DbgPrint;
using platform::kernel::KernelDelayMs;
using platform::kernel::NT_SUCCESS;

std::span<const std::uint8_t> BytesOf(const yol::CommandPacket& packet) {
    return {reinterpret_cast<const std::uint8_t*>(&packet), sizeof(packet)};
}

enum class ReplyVerdict { Match, OtherCommand, Unusable };

// Framing, type nibble and selector decide whether a reply is ours; its checksum is not checked.
// A length byte that points past the packet makes the reply unusable, never an over-long copy.
ReplyVerdict Judge(std::span<const std::uint8_t, yol::kCommandPacketSize> reply, std::uint8_t code,
                   std::uint8_t selector) {
    if (reply[0] != yol::kCommandReportId || !yol::IsReplyType(reply[1]) || reply[4] != selector) {
        return ReplyVerdict::Unusable;
    }
    if (reply[2] != code) {
        return ReplyVerdict::OtherCommand;
    }
    const std::uint8_t length = reply[3];
    if (length == 0 || length > yol::kCommandLengthMax) {
        DbgPrint("ExecuteCommand...reply to 0x%02X has length byte %u\n", code, length);
        return ReplyVerdict::Unusable;
    }
    return ReplyVerdict::Match;
}

}  // namespace

NTSTATUS SendVendorCommand(ControllerPort& port, std::span<const std::uint8_t> packet,
                           std::size_t length) {
    if (length == 0 || length > packet.size()) {
        DbgPrint("SendVendorCommand...length %zu does not fit the packet\n", length);
        return platform::kernel::STATUS_INVALID_PARAMETER;
    }
    return port.ControlOut(packet.first(length), kVendorCommandTimeoutMs);
}

NTSTATUS ReceiveVendorReply(ControllerPort& port,
                            std::span<std::uint8_t, yol::kCommandPacketSize> buffer) {
    const NTSTATUS status = port.ControlIn(buffer, kVendorCommandTimeoutMs);
    if (status == platform::kernel::STATUS_IO_TIMEOUT) {
        DbgPrint("ReceiveVendorReply...no reply within %u ms\n", kVendorCommandTimeoutMs);
    }
    return status;
}

bool ExecuteCommand(ControllerPort& port, std::uint8_t type, std::uint8_t code,
                    std::uint8_t selector, std::span<const std::uint8_t> payload,
                    std::span<std::uint8_t> reply, std::size_t* replyLength) {
    if (replyLength) {
        *replyLength = 0;
    }
    yol::CommandPacket packet;
    const std::size_t total = yol::BuildCommandPacket(type, code, selector, payload, packet);
    if (total == 0) {
        DbgPrint("ExecuteCommand...payload of %zu bytes does not fit\n", payload.size());
        return false;
    }
    std::array<std::uint8_t, yol::kCommandPacketSize> buffer{};
    for (int cycle = 0; cycle < kCommandCycles; ++cycle) {
        for (int attempt = 0; attempt < kAttemptsPerCycle; ++attempt) {
            KernelDelayMs(kWaitBeforeSendMs);
            if (!NT_SUCCESS(SendVendorCommand(port, BytesOf(packet), total))) {
                continue;
            }
            KernelDelayMs(kWaitBeforeReplyMs);
            buffer.fill(0);
            if (!NT_SUCCESS(ReceiveVendorReply(port, buffer))) {
                continue;
            }
            const ReplyVerdict verdict = Judge(buffer, code, selector);
            if (verdict == ReplyVerdict::Unusable) {
                continue;
            }
            if (verdict == ReplyVerdict::OtherCommand) {
                break;  // the controller is answering something else: start a new cycle
            }
            const std::size_t available = buffer[3] - 1u;
            const std::size_t copied = std::min(available, reply.size());
            std::copy_n(buffer.begin() + yol::kCommandHeadSize, copied, reply.begin());
            if (replyLength) {
                *replyLength = copied;
            }
            return true;
        }
    }
    DbgPrint("ExecuteCommand...command 0x%02X selector 0x%02X got no reply\n", code, selector);
    return false;
}

NTSTATUS SendCommandAsync(ControllerPort& port, std::uint16_t productId, std::uint8_t code,
                          std::span<const std::uint8_t> payload, AsyncCommandBuffer lastCommand) {
    if (payload.size() != kAsyncPayloadSize) {
        DbgPrint("SendCommandAsync...payload of %zu bytes refused\n", payload.size());
        return platform::kernel::STATUS_INVALID_PARAMETER;
    }
    const auto selector = static_cast<std::uint8_t>(productId & 0xFF);
    yol::CommandPacket packet;
    const std::size_t total =
        yol::BuildCommandPacket(yol::kCommandTypeSet, code, selector, payload, packet);
    std::memcpy(lastCommand.data(), &packet, sizeof packet);
    return port.SendAsync(lastCommand.first(total));
}

NTSTATUS SetScanMode(ControllerPort& port, std::uint16_t productId, std::uint8_t mode,
                     AsyncCommandBuffer lastCommand) {
    std::array<std::uint8_t, kAsyncPayloadSize> payload{};
    payload[5] = mode;
    return SendCommandAsync(port, productId, kCommandSetScanMode, payload, lastCommand);
}

}  // namespace yolusb::channel
