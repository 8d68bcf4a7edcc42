// A serial touch device as the serial bus reports it: a device node with the serial driver's
// hardware id, one per slot.
#pragma once

#include <string>

namespace platform {
class Machine;
}
namespace platform::pnp {
class DeviceNode;
}

namespace sim {

inline constexpr char kSerialTouchHardwareId[] = "SERDEV\\VID_7C19&PID_0082";

// "SERDEV\VID_7C19&PID_0082\<slot>".
std::string SerialTouchInstanceId(int slot);
// The node after its driver was bound and started (or failed to).
platform::pnp::DeviceNode* AttachSerialTouchDevice(platform::Machine& machine, int slot);
void RemoveSerialTouchDevice(platform::Machine& machine, platform::pnp::DeviceNode* node);

}  // namespace sim
