// What the command exchanges need from a device: its identity, 64-byte feature writes and reads
// (a read hands the whole buffer, as filled, to the device, which answers in place), and pauses
// on the machine's clock. The library's own implementation speaks to a HID collection handle.
#pragma once

#include <cstdint>
#include <optional>

#include "devicelib/transport/command_packet_frame.h"
#include "devicelib/transport/emulation_rules.h"

namespace devicelib {

class CommandChannel {
  public:
    virtual ~CommandChannel() = default;
    // The HID attributes; nullopt when they cannot be read.
    virtual std::optional<DeviceIdentity> ReadAttributes() = 0;
    virtual bool SetFeature(FrameBytes frame) = 0;
    virtual bool GetFeature(FrameBytes frame) = 0;
    virtual void Pause(std::uint32_t milliseconds) = 0;
};

}  // namespace devicelib
