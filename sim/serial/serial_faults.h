// Ways a simulated serial controller can be told to misbehave on its line.
#pragma once

#include <cstdint>
#include <optional>

namespace sim {

enum class SerialFaultKind : std::uint8_t {
    Silence,            // nothing is sent: no replies, no touch frames
    LateReply,          // replies go out delayUs after the command
    BadChecksum,        // a reply's checksum is off by one
    JunkBetweenFrames,  // bytes that start no frame go out before each frame
    Length60,           // a reply's length byte says 60 (65 bytes, more than a frame holds)
    ShortTouchFrame,    // touch frames carry one contact record and their length says so
    WrongSelector,      // a reply's selector is one more than the command's
    WrongCode,          // a reply's code is one more than the command's
    DuplicateReply,     // each reply goes out twice, the second delayUs later
    BadTouchChecksum,   // a touch frame's checksum is off by one
};

struct SerialFault {
    SerialFaultKind kind = SerialFaultKind::Silence;
    int count = -1;                    // frames it applies to; -1 every time
    int skip = 0;                      // frames of its kind that pass untouched first
    std::optional<std::uint8_t> code;  // only replies to this command code
    std::int64_t delayUs = 0;          // LateReply, DuplicateReply

    static SerialFault Of(SerialFaultKind kind, int count = -1) {
        SerialFault f;
        f.kind = kind;
        f.count = count;
        return f;
    }
    SerialFault& ForCode(std::uint8_t c) {
        code = c;
        return *this;
    }
    SerialFault& WithDelayUs(std::int64_t us) {
        delayUs = us;
        return *this;
    }
    SerialFault& After(int frames) {
        skip = frames;
        return *this;
    }
};

}  // namespace sim
