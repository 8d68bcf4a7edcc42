#include "devicelib/catalogue/catalogue_access.h"

#include <algorithm>
#include <cstring>

#include "devicelib/transport/data_transfer.h"
#include "devicelib/transport/debug_line.h"
#include "devicelib/transport/emulation_rules.h"
#include "devicelib/transport/protocol_processer.h"
#include "yol/command_packet.h"

namespace devicelib::catalogue {
namespace {

// Every catalogue get takes one reply packet, except the spindle threshold (its own function).
constexpr int kOnePacket = 1;

void WriteOwnLine(const CatalogueRow& row) {
    if (!row.ownLine) {
        return;
    }
    const char* kind = row.direction == Direction::Get ? "Get" : "Set";
    WriteDebugLineBounded(128, "%.*s...ProtocolProcesser_%sCommand error.\n",
                          static_cast<int>(row.name.size()), row.name.data(), kind);
}

void WaitAfter(CommandChannel& device, const CatalogueRow& row, bool succeeded) {
    if (row.wait == WaitRule::Always || (row.wait == WaitRule::AfterSuccess && succeeded)) {
        device.Pause(row.waitMs);
    }
}

// Copies at most the row's size, and at most what the caller holds.
void CopyBounded(const RawReply& reply, std::size_t rowSize, std::span<std::uint8_t> out) {
    const std::size_t count = std::min({std::size_t{reply.length}, rowSize, out.size()});
    std::copy_n(reply.bytes.begin(), count, out.begin());
}

// Image reads: every attempt that gets an answer hands it on; only a full chunk is success.
bool RunImageGet(CommandChannel& device, const CatalogueRow& row, std::uint8_t selector,
                 std::span<const std::uint8_t> request, std::span<std::uint8_t> out,
                 std::uint8_t* replyLength) {
    const bool fastFirst =
        row.form == ExchangeForm::Fast || row.form == ExchangeForm::FastThenNormal;
    const int attempts = row.form == ExchangeForm::FastThenNormal ? 2 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const bool fast = attempt == 0 && fastFirst;
        RawReply reply;
        if (!ExchangeGet(device, row, selector, request, fast, reply)) {
            continue;
        }
        CopyBounded(reply, row.size, out);
        if (replyLength != nullptr) {
            *replyLength = reply.length;
        }
        if (reply.length == row.size) {
            return true;
        }
    }
    return false;
}

bool SendWithoutAcknowledgement(CommandChannel& device, const CatalogueRow& row,
                                std::uint8_t selector, std::span<const std::uint8_t> payload) {
    CommandHead head;
    std::memset(&head, 0, sizeof head);
    head.Type = kHeadTypeSet;
    head.Code = row.code;
    head.Selector = WireSelector(selector);
    head.Length = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), head.Payload);
    if (!DataTransfer_Send_HID(device, head)) {
        WriteDebugLine("DataTransfer_SendCommand_HID...DataTransfer_Send_HID error.\n");
        return false;
    }
    return true;
}

}  // namespace

std::uint8_t SelectorOf(const CatalogueRow& row, std::uint8_t callerSelector) {
    return row.selectorFrom == SelectorFrom::Caller ? callerSelector : row.selector;
}

bool ExchangeGet(CommandChannel& device, const CatalogueRow& row, std::uint8_t selector,
                 std::span<const std::uint8_t> request, bool fast, RawReply& reply) {
    const bool ok = ProtocolProcesser_GetCommand(
        device, selector, row.code, request.empty() ? nullptr : request.data(),
        static_cast<int>(request.size()), reply.bytes.data(), reply.bytes.size(), &reply.length,
        fast ? 1 : 0, kOnePacket);
    if (!ok) {
        reply.length = 0;
        WriteOwnLine(row);
    }
    return ok;
}

bool RunGet(CommandChannel& device, Entry entry, std::uint8_t callerSelector,
            std::span<const std::uint8_t> request, std::span<std::uint8_t> out,
            std::uint8_t* replyLength) {
    const CatalogueRow& row = RowOf(entry);
    if (row.direction != Direction::Get || request.size() != row.callerSize ||
        (row.size > 0 && out.empty())) {
        return false;
    }
    const std::uint8_t selector = SelectorOf(row, callerSelector);
    if (row.reply == ReplyRule::ImageChunk) {
        return RunImageGet(device, row, selector, request, out, replyLength);
    }
    RawReply reply;
    if (!ExchangeGet(device, row, selector, request, row.form == ExchangeForm::Fast, reply)) {
        return false;
    }
    if (replyLength != nullptr) {
        *replyLength = reply.length;
    }
    if (row.reply == ReplyRule::Exactly && reply.length != row.size) {
        return false;
    }
    CopyBounded(reply, row.size, out);
    return true;
}

bool RunSet(CommandChannel& device, Entry entry, std::uint8_t callerSelector,
            std::span<const std::uint8_t> data) {
    const CatalogueRow& row = RowOf(entry);
    if (row.direction != Direction::Set || data.size() != row.callerSize ||
        row.size > yol::kCommandPayloadMax) {
        return false;
    }
    std::array<std::uint8_t, yol::kCommandPayloadMax> payload{};
    std::copy(data.begin(), data.end(), payload.begin());
    const auto wire = std::span<const std::uint8_t>(payload).first(row.size);
    const std::uint8_t selector = SelectorOf(row, callerSelector);

    bool ok = false;
    if (row.form == ExchangeForm::SendOnly) {
        ok = SendWithoutAcknowledgement(device, row, selector, wire);
    } else {
        ok = ProtocolProcesser_SetCommand(device, selector, row.code, wire.data(),
                                          static_cast<int>(wire.size()),
                                          row.form == ExchangeForm::Fast ? 1 : 0);
        if (!ok) {
            WriteOwnLine(row);
        }
    }
    WaitAfter(device, row, ok);
    return ok;
}

}  // namespace devicelib::catalogue
