#include "devicelib/transport/data_transfer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "devicelib/transport/debug_line.h"
#include "devicelib/transport/memory_access_frame.h"
#include "yol/product_ids.h"

namespace devicelib {
namespace {

using Frame = std::array<std::uint8_t, yol::kCommandPacketSize>;

bool UsesMemoryAccessForm(CommandChannel& device) {
    const auto identity = device.ReadAttributes();
    return identity && yol::IsInFamily(yol::ProductFamily::MemoryAccess, identity->productId);
}

// Frames the head in the device's form; false (with a line naming the caller) when it cannot be
// framed.
bool FrameRequest(const CommandHead& head, bool memoryForm, Frame& frame, const char* caller) {
    if (memoryForm) {
        BuildMemoryAccessFrame(head, frame);
        return true;
    }
    if (!BuildCommandPacket(head, frame)) {
        WriteDebugLineBounded(96, "%s...Payload exceeds one packet.\n", caller);
        return false;
    }
    return true;
}

void ClearHead(CommandHead& head) {
    std::memset(&head, 0, sizeof head);
}

}  // namespace

bool DataTransfer_Send_HID(CommandChannel& device, const CommandHead& request) {
    Frame frame{};
    if (!FrameRequest(request, UsesMemoryAccessForm(device), frame, "DataTransfer_Send_HID")) {
        return false;
    }
    return device.SetFeature(frame);
}

bool DataTransfer_Read_HID(CommandChannel& device, CommandHead& head) {
    const bool memoryForm = UsesMemoryAccessForm(device);
    Frame frame{};
    if (!FrameRequest(head, memoryForm, frame, "DataTransfer_Read_HID") ||
        !device.GetFeature(frame)) {
        return false;
    }
    if (!memoryForm) {
        return ParseCommandPacketReply(frame, head);
    }
    const MemoryReplyCheck check = ParseMemoryAccessReply(frame, head);
    if (check == MemoryReplyCheck::BadChecksum) {
        WriteDebugLine("get para crc error\n");
    }
    return check == MemoryReplyCheck::Accepted;
}

bool DataTransfer_ReadAck_HID(CommandChannel& device, const CommandHead& request,
                              CommandHead& reply, int tries, int pauseMs) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (pauseMs > 0) {
            device.Pause(static_cast<std::uint32_t>(pauseMs));
        }
        ClearHead(reply);
        reply.Selector = request.Selector;
        if (DataTransfer_Read_HID(device, reply) && AnswersRequest(reply, request.Code)) {
            return true;
        }
    }
    return false;
}

namespace {

bool RunOneStep(CommandChannel& device, CommandHead& request, CommandHead& reply, int tries,
                int pauseMs) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (DataTransfer_Read_HID(device, request)) {
            std::memcpy(&reply, &request, sizeof reply);
            return true;
        }
        WriteDebugLine("DataTransfer_SendCommand_HID...DataTransfer_Read_HID error.\n");
        if (pauseMs > 0) {
            device.Pause(static_cast<std::uint32_t>(pauseMs));
        }
    }
    return false;
}

bool CollectReplyPackets(CommandChannel& device, const CommandHead& request, CommandHead& reply,
                         int packets, int ackTries, int ackPauseMs, std::size_t* assembledLength) {
    ClearHead(reply);
    std::size_t total = 0;
    CommandHead packet;
    for (int index = 0; index < packets; ++index) {
        if (!DataTransfer_ReadAck_HID(device, request, packet, ackTries, ackPauseMs)) {
            WriteDebugLine("DataTransfer_SendCommand_HID...GetFeature error!\n");
            return false;
        }
        if (total + packet.Length > kCommandHeadPayloadMax) {
            WriteDebugLine("DataTransfer_SendCommand_HID...Reply exceeds the command head.\n");
            return false;
        }
        if (index == 0) {
            reply.Type = packet.Type;
            reply.Code = packet.Code;
            reply.Selector = packet.Selector;
        }
        std::memcpy(reply.Payload + total, packet.Payload, packet.Length);
        total += packet.Length;
    }
    if (total > 0xFF && assembledLength == nullptr) {
        // The head's length byte cannot hold it, and the caller cannot take a wider one.
        WriteDebugLine("DataTransfer_SendCommand_HID...Reply exceeds 255 bytes.\n");
        return false;
    }
    reply.Length = static_cast<std::uint8_t>(std::min<std::size_t>(total, 0xFF));
    if (assembledLength != nullptr) {
        *assembledLength = total;
    }
    return true;
}

}  // namespace

bool DataTransfer_SendCommand_HID(CommandChannel& device, CommandHead& request, CommandHead& reply,
                                  int tries, int pauseMs, std::uint8_t readReply, int ackTries,
                                  int ackPauseMs, bool oneStep, int packets,
                                  std::size_t* assembledLength) {
    if (packets > kMaxReplyPackets) {
        WriteDebugLine("DataTransfer_SendCommand_HID...Packet maximum value is five.");
        return false;
    }
    if (tries < 1) {
        return false;
    }
    if (oneStep) {
        const bool ok = RunOneStep(device, request, reply, tries, pauseMs);
        if (ok && assembledLength != nullptr) {
            *assembledLength = reply.Length;
        }
        return ok;
    }
    if (!DataTransfer_Send_HID(device, request)) {
        WriteDebugLine("DataTransfer_SendCommand_HID...DataTransfer_Send_HID error.\n");
        return false;
    }
    if (pauseMs > 0) {
        device.Pause(static_cast<std::uint32_t>(pauseMs));
    }
    if (!readReply) {
        if (assembledLength != nullptr) {
            *assembledLength = 0;
        }
        return true;
    }
    return CollectReplyPackets(device, request, reply, std::max(packets, 0), ackTries, ackPauseMs,
                               assembledLength);
}

}  // namespace devicelib
