// What crossed the controller's USB face, in order, so that tests can assert what was sent.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

enum class TransferKind : std::uint8_t { ControlOut, ControlIn, DataIn };

enum class TransferOutcome : std::uint8_t {
    Accepted,          // control-out: a well-formed command the controller acted on
    Ignored,           // control-out: malformed or unknown, no reply follows
    BracketViolation,  // control-out: parameter access outside configuration mode, refused by
                       // a strict controller; no reply follows
    Reply,             // control-in: a reply packet was returned
    Empty,             // control-in: nothing pending, zeros returned
    NotReady,          // control-in: a late reply is not due yet
    Stall,             // the controller refused the transfer
    Delivered,         // data pipe: a transfer reached the host
};

struct TransferRecord {
    std::int64_t timeUs;
    TransferKind kind;
    TransferOutcome outcome;
    std::vector<std::uint8_t> bytes;
};

// A well-formed command as the controller read it.
struct ReceivedCommand {
    std::int64_t timeUs;
    std::uint8_t type;
    std::uint8_t code;
    std::uint8_t selector;
    std::vector<std::uint8_t> payload;
};

}  // namespace sim
