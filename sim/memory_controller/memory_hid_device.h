// Plugs a memory-access controller into a machine as a HID device whose own firmware answers the
// HID requests (descriptor, attributes, feature reports), served by the system's generic HID
// minidriver. Two top-level collections: a touch screen (input report 0x30) and the vendor
// collection with input and feature report 0x52.
#pragma once

#include <cstdint>
#include <memory>

#include "hid_function/hid_function.h"
#include "memory_controller/memory_controller.h"

namespace platform {
class Machine;
}

namespace sim {

class MemoryHidDevice : private HidFunction {
  public:
    // Plugs a new device in; its driver is bound and its collections exist when this returns.
    static std::unique_ptr<MemoryHidDevice> Attach(platform::Machine& machine,
                                                   MemoryControllerIdentity identity = {});
    ~MemoryHidDevice() override;  // pulls the device out
    MemoryHidDevice(const MemoryHidDevice&) = delete;
    MemoryHidDevice& operator=(const MemoryHidDevice&) = delete;

    MemoryController& Controller() { return controller_; }
    bool IsPlugged() const { return plug_.IsPlugged(); }
    void Unplug();

    // The report descriptor the device gives the HID class.
    std::span<const std::uint8_t> ReportDescriptor() const override;

  private:
    MemoryHidDevice(platform::Machine& machine, MemoryControllerIdentity identity);

    platform::hid::HidDeviceAttributes Attributes() const override;
    bool Feature(std::uint8_t reportId, std::span<std::uint8_t> report, bool get) override;

    MemoryController controller_;
    HidFunctionPlug plug_;  // last: pulled out before the controller goes
};

}  // namespace sim
