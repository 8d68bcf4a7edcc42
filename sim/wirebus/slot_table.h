// The COM slot table under the bus driver's service key: which COM port each of the five slots
// uses ("ComOfDevice1".."ComOfDevice5") and which slots are configured and in use (DeviceCount,
// bit i configured, bit 16 + i in use for slot i + 1). Whoever sets up the machine configures it.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {
class Machine;
}

namespace sim::wirebus {

inline constexpr char kSlotTableKey[] = "SYSTEM\\CurrentControlSet\\Services\\Wirebus";
inline constexpr char kDeviceCountValue[] = "DeviceCount";
inline constexpr int kSlotCount = 5;

// "ComOfDevice3"
const char* ComValueName(int slot);

// Slot 1..5 uses COM port `com` and is configured; false for a slot or port out of range.
bool ConfigureSlot(platform::Machine& machine, int slot, int com);
void SetDeviceCount(platform::Machine& machine, std::uint32_t deviceCount);
// Missing while the key or value is.
std::optional<std::uint32_t> DeviceCount(platform::Machine& machine);
// The slot's COM number; 0 when empty or unreadable.
int ComOfSlot(platform::Machine& machine, int slot);

}  // namespace sim::wirebus
