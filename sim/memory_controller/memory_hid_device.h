// Plugs a memory-access controller into a machine as a HID device whose own firmware answers the
// HID requests (descriptor, attributes, feature reports), served by the system's generic HID
// minidriver. Two top-level collections: a touch screen (input report 0x30) and the vendor
// collection with input and feature report 0x52.
#pragma once

#include <cstdint>
#include <memory>

#include "memory_controller/memory_controller.h"

namespace platform {
class Machine;
}
namespace platform::pnp {
class DeviceNode;
}

namespace sim {

// What the generic minidriver finds on its device's bus.
struct MemoryHidBus {
    MemoryController* controller = nullptr;
    std::uint32_t number = 0;
};

class MemoryHidDevice {
  public:
    // Plugs a new device in; its driver is bound and its collections exist when this returns.
    static std::unique_ptr<MemoryHidDevice> Attach(platform::Machine& machine,
                                                   MemoryControllerIdentity identity = {});
    ~MemoryHidDevice();  // pulls the device out
    MemoryHidDevice(const MemoryHidDevice&) = delete;
    MemoryHidDevice& operator=(const MemoryHidDevice&) = delete;

    MemoryController& Controller() { return controller_; }
    bool IsPlugged() const { return node_ != nullptr; }
    void Unplug();

    // The report descriptor the device gives the HID class.
    static std::span<const std::uint8_t> ReportDescriptor();

  private:
    MemoryHidDevice(platform::Machine& machine, MemoryControllerIdentity identity);

    platform::Machine& machine_;
    MemoryController controller_;
    std::shared_ptr<MemoryHidBus> bus_;
    platform::pnp::DeviceNode* node_ = nullptr;
};

}  // namespace sim
