// A touchscreen-shaped HID device with five top-level collections whose fifth carries whiteboard
// key reports (input report 0x36), served by the system's generic HID minidriver: what the
// button-key reader looks for and the USB driver does not offer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "hid_function/hid_function.h"

namespace devicelib::readers::testing {

class KeyCollectionDevice : public sim::HidFunction {
  public:
    static constexpr std::size_t kReportLength = 8;
    using Report = std::array<std::uint8_t, kReportLength>;

    static std::unique_ptr<KeyCollectionDevice> Attach(platform::Machine& machine,
                                                       std::uint16_t productId = 0x84);
    ~KeyCollectionDevice() override;

    // Sends one report on the fifth collection; it waits for the host's next read.
    void SendKeyReport(const Report& report);
    void Unplug();

    std::span<const std::uint8_t> ReportDescriptor() const override;
    platform::hid::HidDeviceAttributes Attributes() const override;
    bool Feature(std::uint8_t reportId, std::span<std::uint8_t> report, bool get) override;

  private:
    KeyCollectionDevice(platform::Machine& machine, std::uint16_t productId);

    std::uint16_t productId_;
    sim::HidFunctionPlug plug_;
};

}  // namespace devicelib::readers::testing
