#include "devicelib/transport/protocol_processer.h"

#include <algorithm>
#include <cstring>

#include "devicelib/transport/data_transfer.h"
#include "devicelib/transport/debug_line.h"
#include "devicelib/transport/emulation_rules.h"
#include "yol/product_ids.h"

namespace devicelib {
namespace {

constexpr int kNormalSendPauseMs = 40;
constexpr int kNormalPollPauseMs = 5;
constexpr int kFastPollPauseMs = 1;
constexpr int kPollTries = 3;

// The attributes as the exchange sees them: product id 0 when they cannot be read.
DeviceIdentity IdentityOf(CommandChannel& device) {
    return device.ReadAttributes().value_or(DeviceIdentity{});
}

// Builds a request head; false when the caller's payload cannot be held.
bool BuildRequest(CommandHead& head, std::uint8_t type, std::uint8_t selector, std::uint8_t code,
                  const std::uint8_t* payload, int payloadLength) {
    std::memset(&head, 0, sizeof head);
    if (payloadLength < 0 || payloadLength > static_cast<int>(kCommandHeadPayloadMax) ||
        (payloadLength > 0 && payload == nullptr) || payloadLength > 0xFF) {
        return false;
    }
    head.Type = type;
    head.Code = code;
    head.Selector = WireSelector(selector);
    if (payload != nullptr && payloadLength > 0) {
        head.Length = static_cast<std::uint8_t>(payloadLength);
        std::memcpy(head.Payload, payload, static_cast<std::size_t>(payloadLength));
    }
    return true;
}

}  // namespace

ExchangeTiming GetCommandTiming(bool emulated, bool memoryForm, bool fast) {
    ExchangeTiming timing{};
    timing.pauseMs = fast ? 0 : kNormalSendPauseMs;
    timing.ackTries = kPollTries;
    timing.ackPauseMs = fast ? kFastPollPauseMs : kNormalPollPauseMs;
    if (emulated) {
        timing.tries = 1;
        timing.readReply = false;
        timing.oneStep = true;
    } else {
        timing.tries = fast ? 3 : 2;
        timing.readReply = true;
        timing.oneStep = memoryForm;
    }
    return timing;
}

bool ProtocolProcesser_GetCommand(CommandChannel& device, std::uint8_t selector, std::uint8_t code,
                                  const std::uint8_t* payload, int payloadLength, std::uint8_t* out,
                                  std::size_t outCapacity, std::uint8_t* outLength,
                                  std::uint8_t fast, int packets, std::size_t* assembledLength) {
    const DeviceIdentity identity = IdentityOf(device);
    const bool memoryForm = yol::IsInFamily(yol::ProductFamily::MemoryAccess, identity.productId);
    const ExchangeTiming timing =
        GetCommandTiming(IsEmulatedGet(selector, identity), memoryForm, fast != 0);

    CommandHead request;
    if (!BuildRequest(request, kHeadTypeGet, selector, code, payload, payloadLength)) {
        WriteDebugLine("ProtocolProcesser_GetCommand...Payload length invalid.\n");
        return false;
    }
    CommandHead reply;
    std::memset(&reply, 0, sizeof reply);
    std::size_t total = 0;
    if (!DataTransfer_SendCommand_HID(device, request, reply, timing.tries, timing.pauseMs,
                                      timing.readReply, timing.ackTries, timing.ackPauseMs,
                                      timing.oneStep, packets, &total)) {
        WriteDebugLine("ProtocolProcesser_GetCommand...DataTransfer_SendCommand error.\n");
        return false;
    }
    if (total > 0xFF && assembledLength == nullptr) {
        WriteDebugLine("ProtocolProcesser_GetCommand...Reply exceeds 255 bytes.\n");
        return false;
    }
    if (assembledLength != nullptr) {
        *assembledLength = total;
    }
    if (out != nullptr) {
        std::memcpy(out, reply.Payload, std::min(total, outCapacity));
        if (outLength != nullptr) {
            *outLength = reply.Length;
        }
    }
    return true;
}

bool ProtocolProcesser_SetCommand(CommandChannel& device, std::uint8_t selector, std::uint8_t code,
                                  const std::uint8_t* payload, int payloadLength,
                                  std::uint8_t fast) {
    const bool emulated = IsEmulatedSet(selector, IdentityOf(device));
    CommandHead head;
    if (!BuildRequest(head, kHeadTypeSet, selector, code, payload, payloadLength)) {
        WriteDebugLine("ProtocolProcesser_SetCommand...Payload length invalid.\n");
        return false;
    }
    if (!DataTransfer_Send_HID(device, head)) {
        WriteDebugLine("DataTransfer_SendCommand_HID...DataTransfer_Send_HID error.\n");
        WriteDebugLine("ProtocolProcesser_SetCommand...DataTransfer_SendCommand error.\n");
        return false;
    }
    if (!fast) {
        device.Pause(kNormalSendPauseMs);
    }
    if (emulated) {
        return true;
    }
    const std::uint8_t wireSelector = head.Selector;
    for (int attempt = 0; attempt < kPollTries; ++attempt) {
        device.Pause(fast ? kFastPollPauseMs : kNormalPollPauseMs);
        std::memset(&head, 0, sizeof head);
        head.Selector = wireSelector;
        if (DataTransfer_Read_HID(device, head) && AnswersRequest(head, code)) {
            return true;
        }
    }
    WriteDebugLine("DataTransfer_SendCommand_HID...GetFeature error!\n");
    WriteDebugLine("ProtocolProcesser_SetCommand...DataTransfer_SendCommand error.\n");
    return false;
}

}  // namespace devicelib
