/*
 * Builds command packets for the standard controller and runs each one as a request and reply over
 * the serial link. It also sends the alternate controller's raw frames, which expect no reply.
 * ExecuteCommand arms a wait on the device record: the awaited code and selector, the awaiting
 * flag and replyEvent. An answer is then recognised when awaiting drops to 0, and the reply is
 * taken from lastReply under the lock. Each named query or set wraps one command code with the
 * bring-up selector.
 */
#include "yolser/commands.h"

#include <cstring>

#include "yol/alt_frame.h"
#include "yol/command_packet.h"
#include "yolser/serial_link.h"

namespace yolser {

using namespace platform::kernel;

namespace {

// With 5 tries and no answer, a command takes about 5 × (100 + 50) = 750 ms before it fails.
constexpr std::uint32_t kReplyWaitMs = 100;
constexpr std::uint32_t kRetryWaitMs = 50;
constexpr std::uint32_t kRawFrameWaitMs = 50;
constexpr int kRawFrameWrites = 3;

NTSTATUS Query(DEVICE_CONTEXT& ctx, std::uint8_t code, std::uint8_t selector, int tries,
               std::uint8_t* reply) {
    // GET packets carry no payload, so their length byte is 1 and the packet is 6 bytes long.
    std::uint8_t packet[yol::kCommandPacketSize];
    const std::size_t length =
        BuildCommandPacket(packet, yol::kCommandTypeGet, code, selector, nullptr, 0);
    return ExecuteCommand(ctx, packet, length, reply, tries);
}

}  // namespace

std::size_t BuildCommandPacket(std::uint8_t* packet, std::uint8_t type, std::uint8_t code,
                               std::uint8_t selector, const std::uint8_t* payload,
                               std::size_t payloadLength) {
    // An oversized payload is clipped to kCommandPayloadMax, which keeps the checksum and the
    // returned length inside the packet buffer.
    if (payloadLength > yol::kCommandPayloadMax)
        payloadLength = yol::kCommandPayloadMax;
    std::memset(packet, 0, yol::kCommandPacketSize);
    packet[0] = yol::kCommandReportId;
    packet[1] = type;
    packet[2] = code;
    // The length byte counts the selector plus the payload; a one-byte mode payload gives 2.
    packet[3] = static_cast<std::uint8_t>(payloadLength + 1);
    packet[4] = selector;
    if (payloadLength > 0)
        std::memcpy(packet + 5, payload, payloadLength);
    // The checksum covers the report id through the last payload byte and sits right after it. The
    // returned length is therefore 5 header bytes + payload + 1.
    packet[5 + payloadLength] = yol::CommandChecksum(packet, 5 + payloadLength);
    return payloadLength + 6;
}

NTSTATUS ExecuteCommand(DEVICE_CONTEXT& ctx, const std::uint8_t* packet, std::size_t length,
                        std::uint8_t* reply, int tries) {
    // Anything shorter than 5 bytes would lack the code at [2] and the selector at [4]. It is
    // rejected before any wait is armed.
    if (length < 5 || length > yol::kCommandPacketSize)
        return STATUS_INVALID_PARAMETER;
    WdfSpinLockAcquire(ctx.lock);
    // The wait is armed before the first write, so a reply arriving as soon as the bytes go out is
    // still matched. lastReply is cleared so an earlier reply cannot be copied out.
    std::memset(ctx.lastReply, 0, sizeof ctx.lastReply);
    ctx.awaitedCode = packet[2];
    ctx.awaitedSelector = packet[4];
    ctx.awaiting = 1;
    WdfSpinLockRelease(ctx.lock);
    // Clearing the event before the first write keeps an older signal from ending the first wait
    // at once.
    KeClearEvent(&ctx.replyEvent);
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    for (int attempt = 0; attempt < tries; ++attempt) {
        const NTSTATUS written = StartSerialWrite(ctx, packet, length);
        if (NT_SUCCESS(written)) {
            LARGE_INTEGER timeout{WDF_REL_TIMEOUT_IN_MS(kReplyWaitMs)};
            const NTSTATUS waited =
                KeWaitForSingleObject(&ctx.replyEvent, Executive, KernelMode, 0, &timeout);
            // The event is cleared after every wait so the next try waits anew. The outcome is
            // judged by awaiting, not by the wait's status, so a reply landing just after the
            // timeout still counts.
            KeClearEvent(&ctx.replyEvent);
            WdfSpinLockAcquire(ctx.lock);
            const bool answered = ctx.awaiting == 0;
            if (answered && reply != nullptr)
                std::memcpy(reply, ctx.lastReply, sizeof ctx.lastReply);
            WdfSpinLockRelease(ctx.lock);
            if (answered)
                return STATUS_SUCCESS;
            // Only waits that timed out are counted; a wait that ended without a matching reply is
            // not.
            if (waited == STATUS_TIMEOUT)
                ++ctx.commandTimeouts;
            status = STATUS_UNSUCCESSFUL;
        } else {
            // A failed write keeps its own status, so after the last try the caller gets that
            // try's failure.
            status = written;
        }
        WaitMilliseconds(kRetryWaitMs);
    }
    // Disarming stops a late reply from being taken as an answer. With tries 0, the loop is
    // skipped and STATUS_UNSUCCESSFUL comes back after this step.
    WdfSpinLockAcquire(ctx.lock);
    ctx.awaiting = 0;
    WdfSpinLockRelease(ctx.lock);
    return status;
}

// No reply is awaited and awaiting is left as it is. The 50 ms pause follows every write,
// including a successful one, so frames sent one after another are at least that far apart.
NTSTATUS SendRawFrame(DEVICE_CONTEXT& ctx, const std::uint8_t* frame) {
    WdfSpinLockAcquire(ctx.lock);
    std::memset(ctx.lastReply, 0, sizeof ctx.lastReply);
    WdfSpinLockRelease(ctx.lock);
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    for (int attempt = 0; attempt < kRawFrameWrites; ++attempt) {
        status = StartSerialWrite(ctx, frame, yol::kAltFrameSize);
        WaitMilliseconds(kRawFrameWaitMs);
        if (NT_SUCCESS(status))
            break;
    }
    return status;
}

NTSTATUS SetControllerMode(DEVICE_CONTEXT& ctx, std::uint8_t mode) {
    std::uint8_t packet[yol::kCommandPacketSize];
    const std::size_t length =
        BuildCommandPacket(packet, yol::kCommandTypeSet, 0x71, kBringupSelector, &mode, 1);
    return ExecuteCommand(ctx, packet, length, nullptr, 5);
}

NTSTATUS QueryConfigBlock(DEVICE_CONTEXT& ctx, std::uint8_t selector, std::uint8_t* reply) {
    return Query(ctx, 0x30, selector, 5, reply);
}

NTSTATUS QueryCalibBlockX(DEVICE_CONTEXT& ctx, std::uint8_t* reply) {
    return Query(ctx, 0x2D, kBringupSelector, 5, reply);
}

NTSTATUS QueryCalibBlockY(DEVICE_CONTEXT& ctx, std::uint8_t* reply) {
    return Query(ctx, 0x2B, kBringupSelector, 5, reply);
}

NTSTATUS QueryFirmwareVersion(DEVICE_CONTEXT& ctx, std::uint8_t* reply) {
    return Query(ctx, 0x32, kBringupSelector, 5, reply);
}

NTSTATUS SetControllerWorkMode(DEVICE_CONTEXT& ctx) {
    std::uint8_t packet[yol::kCommandPacketSize];
    const std::uint8_t mode = 0xF4;
    const std::size_t length =
        BuildCommandPacket(packet, yol::kCommandTypeSet, 0x93, kBringupSelector, &mode, 1);
    return ExecuteCommand(ctx, packet, length, nullptr, 5);
}

NTSTATUS QueryDeviceIdentity(DEVICE_CONTEXT& ctx, std::uint8_t* reply) {
    // The identity query gets only 2 tries. When the version query then answers, its reply
    // overwrites the identity reply in the same buffer.
    const NTSTATUS status = Query(ctx, 0x03, kBringupSelector, 2, reply);
    if (!NT_SUCCESS(status))
        return status;
    return QueryFirmwareVersion(ctx, reply);
}

}  // namespace yolser
