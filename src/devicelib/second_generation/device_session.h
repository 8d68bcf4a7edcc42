// One export call on a caller's handle: the command channel over it and the device's identity as
// the HID attributes give it. Every second-generation export starts here.
#pragma once

#include <cstdint>
#include <optional>

#include "devicelib/transport/hid_command_channel.h"

namespace devicelib::second_generation {

class DeviceSession {
  public:
    explicit DeviceSession(DeviceHandle handle) : handle_(handle), channel_(handle) {}

    bool HasHandle() const;
    CommandChannel& Channel() { return channel_; }
    // The attributes, read anew on each call; nothing for a missing handle or a failed read.
    std::optional<DeviceIdentity> Identity();
    // The attributes could be read and name a supported product id.
    bool Supported();

  private:
    DeviceHandle handle_;
    HidCommandChannel channel_;
};

// Identity readers report 0 for success and 1 for failure.
constexpr std::int32_t ReaderResult(bool succeeded) {
    return succeeded ? 0 : 1;
}

}  // namespace devicelib::second_generation
