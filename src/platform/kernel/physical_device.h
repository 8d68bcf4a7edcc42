// What a bus reports about a device it found: identifiers and the bus's own interface to it.
#pragma once

#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace platform::kernel {

// What device setup shows of a device before its driver says more: its setup class (empty: the
// class of the driver bound to it), description and friendly name.
struct SetupProperties {
    std::string setupClass;
    std::string description;
    std::string friendlyName;
};

class PhysicalDevice {
  public:
    template <class Bus>
    PhysicalDevice(std::string instanceId, std::vector<std::string> hardwareIds,
                   std::shared_ptr<Bus> bus)
        : instanceId_(std::move(instanceId)),
          hardwareIds_(std::move(hardwareIds)),
          bus_(std::move(bus)),
          busType_(typeid(Bus)) {}

    // "USB\VID_7C19&PID_0084\5&1a2b3c4d&0&1"
    const std::string& InstanceId() const { return instanceId_; }
    // Most specific first: "USB\VID_7C19&PID_0084&REV_0100", "USB\VID_7C19&PID_0084".
    const std::vector<std::string>& HardwareIds() const { return hardwareIds_; }

    const SetupProperties& Setup() const { return setup_; }
    // Set by the bus before it reports the device.
    void SetSetup(SetupProperties setup) { setup_ = std::move(setup); }

    // The bus's interface when the device sits on a bus of that kind; null otherwise.
    template <class Bus>
    Bus* BusInterface() const {
        return busType_ == std::type_index(typeid(Bus)) ? static_cast<Bus*>(bus_.get()) : nullptr;
    }

  private:
    std::string instanceId_;
    std::vector<std::string> hardwareIds_;
    std::shared_ptr<void> bus_;
    std::type_index busType_;
    SetupProperties setup_;
};

}  // namespace platform::kernel
