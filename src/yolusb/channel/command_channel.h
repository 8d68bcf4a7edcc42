// The driver's command channel to the controller: one CommandPacket out by a vendor control
// transfer, its reply back by another, with the retries and waits the controllers need; and the
// asynchronous form used from the frame path, which waits for nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "yol/command_packet.h"
#include "yolusb/channel/controller_port.h"

namespace yolusb::channel {

inline constexpr std::uint32_t kVendorCommandTimeoutMs = 2000;

// ExecuteCommand's schedule: cycles of attempts, each attempt waiting before the send and before
// the read.
inline constexpr int kCommandCycles = 3;
inline constexpr int kAttemptsPerCycle = 2;
inline constexpr std::uint32_t kWaitBeforeSendMs = 20;
inline constexpr std::uint32_t kWaitBeforeReplyMs = 30;

// Payload bytes of every asynchronous command.
inline constexpr std::size_t kAsyncPayloadSize = 28;
inline constexpr std::uint8_t kCommandSetScanMode = 0x39;

// Sends the first `length` bytes of `packet` (time-out 2 s). A length beyond the packet is refused
// with STATUS_INVALID_PARAMETER and nothing is sent.
NTSTATUS SendVendorCommand(ControllerPort& port, std::span<const std::uint8_t> packet,
                           std::size_t length);

// Reads one 64-byte reply into `buffer` (time-out 2 s, like the send: a controller that never
// answers must not hold bring-up or a feature request until it is unplugged).
NTSTATUS ReceiveVendorReply(ControllerPort& port,
                            std::span<std::uint8_t, yol::kCommandPacketSize> buffer);

// Sends a command and waits for the reply that echoes its code and selector. The reply's payload
// goes to `reply`, cut at its size; `replyLength` (optional) receives the bytes copied. Must not
// run in the frame path: it waits on the machine's clock.
bool ExecuteCommand(ControllerPort& port, std::uint8_t type, std::uint8_t code,
                    std::uint8_t selector, std::span<const std::uint8_t> payload,
                    std::span<std::uint8_t> reply, std::size_t* replyLength = nullptr);

// The device record's copy of the last command sent without waiting. It is also the transfer's
// buffer, so it must live as long as the device.
using AsyncCommandBuffer = std::span<std::uint8_t, yol::kCommandPacketSize>;

// Builds a set command (selector = low byte of the product id) with a 28-byte payload in
// `lastCommand` and sends it from there without waiting. A payload of another size is refused.
NTSTATUS SendCommandAsync(ControllerPort& port, std::uint16_t productId, std::uint8_t code,
                          std::span<const std::uint8_t> payload, AsyncCommandBuffer lastCommand);

// Asks a raw-scan controller for scan data of the given type (byte 5 of the scan mode).
NTSTATUS SetScanMode(ControllerPort& port, std::uint16_t productId, std::uint8_t mode,
                     AsyncCommandBuffer lastCommand);

}  // namespace yolusb::channel
