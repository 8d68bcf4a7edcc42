// Ways a simulated controller can be told to misbehave.
#pragma once

#include <cstdint>
#include <optional>

namespace sim {

enum class FaultKind : std::uint8_t {
    // Replies to commands.
    NoReply,          // the command takes effect but no reply comes: reads stall
    LateReply,        // the reply is ready only delayUs after the command
    WrongCode,        // the reply carries another command code
    WrongSelector,    // the reply carries another selector
    BadTypeNibble,    // the reply's type lacks the reply nibble
    BadChecksum,      // the reply's checksum is off by one
    LengthPastReply,  // the reply's length byte points past the packet
    ZeroLength,       // the reply's length byte is 0
    DeviceConfigIds,  // device configuration replies carry identifiers `value`
    ShortReply,       // the reply's payload loses its last `bytes` bytes; length byte and
                      // checksum match what is sent
    LongReply,        // the reply's payload gains `bytes` bytes (0xA5) past what it should carry
    WrongChunkIndex,  // the reply's first payload byte (a chunk index) is one more than asked
    // Commands.
    StallCommand,  // the control-out transfer stalls: the host's write fails and the controller
                   // never reads the command
    SlowCommand,   // the controller takes delayUs to accept the command: the control-out
                   // transfer finishes only then
    // Transfers on the data pipe.
    ShortFrame,  // the transfer loses its last `bytes` bytes
    LongFrame,   // the transfer gains `bytes` zero bytes
};

inline constexpr int kEveryTime = -1;

struct Fault {
    FaultKind kind = FaultKind::NoReply;
    int count = kEveryTime;            // replies or transfers it applies to
    std::optional<std::uint8_t> code;  // only commands of this code and their replies
    std::int64_t delayUs = 0;          // LateReply, SlowCommand
    std::uint8_t value = 0x41;         // DeviceConfigIds
    int bytes = 1;                     // ShortReply, LongReply, ShortFrame, LongFrame
    // 0: from the first command (or transfer) it matches. n: only the nth well-formed command of
    // its code (of any code when none is named) after it was injected, or the nth data-pipe
    // transfer for a data-pipe fault; it is spent after that one, hit or not.
    int nth = 0;

    static Fault Of(FaultKind kind, int count = kEveryTime) {
        Fault fault;
        fault.kind = kind;
        fault.count = count;
        return fault;
    }
    Fault& ForCode(std::uint8_t c) {
        code = c;
        return *this;
    }
    Fault& WithDelayUs(std::int64_t us) {
        delayUs = us;
        return *this;
    }
    Fault& WithValue(std::uint8_t v) {
        value = v;
        return *this;
    }
    Fault& WithBytes(int n) {
        bytes = n;
        return *this;
    }
    Fault& OnNth(int n) {
        nth = n;
        count = 1;
        return *this;
    }
};

constexpr bool IsDataPipeFault(FaultKind kind) {
    return kind == FaultKind::ShortFrame || kind == FaultKind::LongFrame;
}

}  // namespace sim
