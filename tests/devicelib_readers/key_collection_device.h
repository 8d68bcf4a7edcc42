// A touchscreen-shaped HID device with five top-level collections whose fifth carries whiteboard
// key reports (input report 0x36), served by a generic minidriver of its own: what the button-key
// reader looks for and the USB driver does not offer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace platform {
class Machine;
}
namespace platform::pnp {
class DeviceNode;
}

namespace devicelib::readers::testing {

struct KeyDeviceBus;

class KeyCollectionDevice {
  public:
    static constexpr std::size_t kReportLength = 8;
    using Report = std::array<std::uint8_t, kReportLength>;

    static std::unique_ptr<KeyCollectionDevice> Attach(platform::Machine& machine,
                                                       std::uint16_t productId = 0x84);
    ~KeyCollectionDevice();

    // Completes one pending read of the fifth collection with the report; false when the HID
    // class has no read pending.
    bool SendKeyReport(const Report& report);
    void Unplug();

  private:
    explicit KeyCollectionDevice(platform::Machine& machine);

    platform::Machine& machine_;
    std::shared_ptr<KeyDeviceBus> bus_;
    platform::pnp::DeviceNode* node_ = nullptr;
};

}  // namespace devicelib::readers::testing
