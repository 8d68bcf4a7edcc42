// What installing the driver tells a machine: its service name, the hardware ids it serves and
// the HID class stacked above it.
#pragma once

namespace platform {
class Machine;
}

namespace yolusb {

inline constexpr char kServiceName[] = "YolUSB";

// Registers the driver with the machine's Plug and Play manager (devices attached later bind it).
void InstallDriver(platform::Machine& machine);

}  // namespace yolusb
