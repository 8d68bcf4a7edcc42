// The COM-slot table under the serial bus driver's service key: which COM port each of up to
// five serial touch devices uses (ComOfDevice1..5) and which slots are configured (DeviceCount
// bits 0..4) and in use (bits 16..20).
#pragma once

#include "yolser/driver_context.h"

namespace yolser {

inline constexpr char kComSlotKeyPath[] =
    "\\Registry\\Machine\\System\\CurrentControlSet\\services\\Wirebus";
inline constexpr int kComSlots = 5;

enum class ComSlotOperation {
    Release = 0,  // cleanup: the device's slot is no longer in use
    Claim = 1,    // device add: find the port to open
    Mark = 2,     // D0 entry: the device's slot is in use
};

// Updates of all devices are serialised by the driver. A mark that finds an empty configured
// slot writes the device's number there and ends, so that a later release, which clears only the
// first slot holding the number, leaves no slot marked in use behind.
void UpdateComSlots(ComSlotOperation operation, DEVICE_CONTEXT& ctx);

// The device's hardware key names the port it opened (PortName "COM3"), as a port's own key does,
// so that programs can tell which serial touch device stands on which port.
inline constexpr char kPortNameValue[] = "PortName";
void PublishPortName(DEVICE_CONTEXT& ctx);

}  // namespace yolser
