// Get and set commands with the timing of the normal and the fast form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/transport/command_channel.h"

namespace devicelib {

struct ExchangeTiming {
    int tries;    // one-step reads, or 1 write for two-step
    int pauseMs;  // after the write, and after a failed one-step read
    bool readReply;
    int ackTries;
    int ackPauseMs;
    bool oneStep;
};

// Timing of a get: emulated devices answer in one feature read; product id 0x89 in one-step
// reads; every other device by write, pause and polling.
ExchangeTiming GetCommandTiming(bool emulated, bool memoryForm, bool fast);

// A get command. On success the reply payload (at most outCapacity bytes of it) goes to `out`
// and the reply's length to `outLength`; without `out` nothing is copied or stored. A reply of
// more than 255 bytes needs `assembledLength`, which then receives its whole length.
bool ProtocolProcesser_GetCommand(CommandChannel& device, std::uint8_t selector, std::uint8_t code,
                                  const std::uint8_t* payload, int payloadLength, std::uint8_t* out,
                                  std::size_t outCapacity, std::uint8_t* outLength,
                                  std::uint8_t fast, int packets,
                                  std::size_t* assembledLength = nullptr);

// A set command with acknowledgement (none for an emulated device).
bool ProtocolProcesser_SetCommand(CommandChannel& device, std::uint8_t selector, std::uint8_t code,
                                  const std::uint8_t* payload, int payloadLength,
                                  std::uint8_t fast);

}  // namespace devicelib
