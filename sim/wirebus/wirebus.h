// Wirebus, the serial bus driver outside the package: one root device with the device interface
// GUID_YOL. The create-device request {12, 5, slot} (I/O control 0x2A0014, buffered) makes the
// serial touch device of that slot appear on the bus, where the serial driver binds to it and
// finds its COM port through the slot table. Its devices go when the bus device goes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/win32_types.h"

namespace platform {
class Machine;
}
namespace platform::pnp {
class DeviceNode;
}

namespace sim::wirebus {

inline constexpr char kServiceName[] = "Wirebus";
inline constexpr char kHardwareId[] = "ROOT\\WIREBUS";
inline constexpr char kInstanceId[] = "ROOT\\WIREBUS\\0000";
// The bus's device interface class.
inline constexpr platform::win32::GUID GUID_YOL = {
    0xD9D49476, 0x53E5, 0x45BD, {0x84, 0xC1, 0x25, 0x0A, 0xA2, 0x4A, 0xB0, 0x73}};
// Bus extender type 0x2A, function 5, buffered, any access.
inline constexpr std::uint32_t IOCTL_WIREBUS_CREATE_DEVICE = 0x2A0014;
inline constexpr std::uint32_t kCreateDeviceKind = 5;

struct CreateDeviceRequest {
    std::uint32_t size;  // 12
    std::uint32_t kind;  // 5
    std::uint32_t slot;  // 1..5
};
static_assert(sizeof(CreateDeviceRequest) == 12);
static_assert(offsetof(CreateDeviceRequest, kind) == 4);
static_assert(offsetof(CreateDeviceRequest, slot) == 8);

// Installs the bus driver's package and has the root enumerator report the bus device; the driver
// binds and enables GUID_YOL. Null when the bus is already present.
platform::pnp::DeviceNode* AttachBus(platform::Machine& machine);
void RemoveBus(platform::Machine& machine);

}  // namespace sim::wirebus
