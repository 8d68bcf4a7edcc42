// Writes of identity data: configuration mode, the boot area opened (code 0x4E), the write, the
// boot area closed (code 0xBB), coordinate mode. A failed write still closes the boot area, so
// that a refused identity write never leaves the controller's boot area open; the result then is
// false.
#pragma once

#include "devicelib/transport/command_channel.h"

namespace devicelib::second_generation {

bool OpenBootArea(CommandChannel& device);
bool CloseBootArea(CommandChannel& device);
bool EnterConfigurationMode(CommandChannel& device);
void LeaveConfigurationMode(CommandChannel& device);

// `beforeOpen` runs in configuration mode before the boot area opens; its failure ends the call
// (coordinate mode, false) without touching the boot area.
template <class Write, class BeforeOpen>
bool WriteInBootArea(CommandChannel& device, Write&& write, BeforeOpen&& beforeOpen) {
    if (!EnterConfigurationMode(device)) {
        return false;
    }
    if (!beforeOpen() || !OpenBootArea(device)) {
        LeaveConfigurationMode(device);
        return false;
    }
    const bool written = write();
    const bool closed = CloseBootArea(device);
    LeaveConfigurationMode(device);
    return written && closed;
}

template <class Write>
bool WriteInBootArea(CommandChannel& device, Write&& write) {
    return WriteInBootArea(device, write, [] { return true; });
}

}  // namespace devicelib::second_generation
