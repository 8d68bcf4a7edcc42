// What installing the serial driver tells a machine: its service name, the hardware id the
// serial bus gives its devices and the HID class stacked above it.
#pragma once

namespace platform {
class Machine;
}

namespace yolser {

inline constexpr char kServiceName[] = "YolSer";
inline constexpr char kHardwareId[] = "SERDEV\\VID_7C19&PID_0082";

void InstallDriver(platform::Machine& machine);

}  // namespace yolser
