// A simulated HID device whose own firmware answers the HID class, plugged into a machine and
// served by the system's generic HID minidriver: the minidriver hands the HID class the
// firmware's descriptors and attributes, passes each feature request to the firmware, and keeps
// the host's reads until the firmware sends an input report.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/hid/minidriver_replies.h"

namespace platform {
class Machine;
}
namespace platform::pnp {
class DeviceNode;
}

namespace sim {

// What the firmware answers; called on the HID class's threads.
class HidFunction {
  public:
    virtual ~HidFunction() = default;
    virtual std::span<const std::uint8_t> ReportDescriptor() const = 0;
    virtual platform::hid::HidDeviceAttributes Attributes() const = 0;
    // Fills (get) or takes (set) feature report `reportId`, whose buffer starts with the id;
    // false: the device stalls the transfer.
    virtual bool Feature(std::uint8_t reportId, std::span<std::uint8_t> report, bool get) = 0;
};

// The attributes record a function answers with.
inline platform::hid::HidDeviceAttributes DeviceAttributes(std::uint16_t vendorId,
                                                           std::uint16_t productId,
                                                           std::uint16_t versionNumber) {
    platform::hid::HidDeviceAttributes attributes{};
    attributes.Size = sizeof attributes;
    attributes.VendorID = vendorId;
    attributes.ProductID = productId;
    attributes.VersionNumber = versionNumber;
    return attributes;
}

struct HidFunctionBus;

class HidFunctionPlug {
  public:
    // The function must outlive the plug.
    HidFunctionPlug(platform::Machine& machine, HidFunction& function);
    ~HidFunctionPlug();  // pulls the device out
    HidFunctionPlug(const HidFunctionPlug&) = delete;
    HidFunctionPlug& operator=(const HidFunctionPlug&) = delete;

    // Plugs the device in; its driver is bound and its collections exist when this returns.
    void PlugIn();
    void Unplug();
    bool IsPlugged() const { return node_ != nullptr; }
    // The device node's instance id while plugged in; empty otherwise.
    std::string InstanceId() const;
    // Sends an input report to the host; the last few wait for the host's reads.
    void SendReport(std::span<const std::uint8_t> report);

  private:
    platform::Machine& machine_;
    std::shared_ptr<HidFunctionBus> bus_;
    platform::pnp::DeviceNode* node_ = nullptr;
};

}  // namespace sim
