// Plugs a touchscreen into a machine as a HID device whose firmware answers the HID requests
// itself, served by the system's generic HID minidriver; the controller command protocol in
// feature report 0xAA is answered by the controller core. Reports are sent when the test says
// so, as given or for a finger (firmware_touch.h). Three forms:
//  - product 0x81: a touch-screen collection with input report 0x30 of 47 bytes (three
//    contacts), feature 0x03 (contact count) and feature 0xAA; a vendor collection with input
//    report 0x36 for calibration mode;
//  - the Windows 8 family: a touch-screen collection with the 12-byte TouchRecord 0x30 and
//    features 0x03 and 0xAA; the same vendor collection;
//  - any other product id: the reports the drivers make (the 12-byte TouchRecord 0x30, the mouse
//    report 0x10 in a mouse collection) with features 0x03, 0xAA and 0x55, whose settings
//    commands 18 and 19 read and write the controller's DriverConfig block and whose other
//    commands are taken and ignored. It stands in for a touchscreen of the serial driver.
// The first two keep their calibration and work mode in the controller's blocks (StandardCalib
// or Win8Calib, WorkMode); they leave the factory with a calibration that puts a touch where the
// frame sees the finger (the Windows 8 family's sensor counts X from the far edge and Y slightly
// scaled, and its factory matrix is the family's default that undoes it).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "controller/machine_clock.h"
#include "controller/usb_controller.h"
#include "hid_function/hid_function.h"
#include "yol/product_ids.h"

namespace platform {
class Machine;
}

namespace sim {

inline constexpr std::size_t kStandardReportLength = 47;

// One contact of the 47-byte report (the first of its three contact records).
struct StandardContact {
    std::uint8_t id = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint8_t status = 0;  // 7 touching, 6 lifted
};

// The 47-byte report: report id 0x30, contact records at bytes 6, 19 and 32 (status at +11),
// the contact count at byte 45.
std::vector<std::uint8_t> StandardTouchReport(std::span<const StandardContact> contacts);

class FirmwareHidDevice : private HidFunction {
  public:
    // Plugs a new device in; its driver is bound and its collections exist when this returns.
    static std::unique_ptr<FirmwareHidDevice> Attach(
        platform::Machine& machine, std::uint16_t productId = yol::kStandardProductId);
    // A device not plugged in yet: its blocks can be set up before PlugIn.
    FirmwareHidDevice(platform::Machine& machine, std::uint16_t productId);
    ~FirmwareHidDevice() override;  // pulls the device out
    FirmwareHidDevice(const FirmwareHidDevice&) = delete;
    FirmwareHidDevice& operator=(const FirmwareHidDevice&) = delete;

    // The firmware's command core: its blocks (DriverConfig among them), faults and log.
    UsbController& Controller() { return controller_; }
    // Sends an input report to the host; reports wait (a few) for the host's reads.
    void SendReport(std::span<const std::uint8_t> report);
    // A finger where the frame sees it (0..32767 each), counted by the sensor and reported as the
    // work mode and the stored calibration say; nothing for the form of the drivers' reports.
    void Touch(std::uint16_t x, std::uint16_t y, bool touching);
    void Unplug();
    // Plugs the same device (blocks kept) in again after Unplug.
    void PlugIn();

    std::uint16_t ProductId() const;
    // The device node's instance id while plugged in; empty otherwise.
    std::string InstanceId() const { return plug_.InstanceId(); }
    std::span<const std::uint8_t> ReportDescriptor() const override;

  private:
    platform::hid::HidDeviceAttributes Attributes() const override;
    bool Feature(std::uint8_t reportId, std::span<std::uint8_t> report, bool get) override;

    MachineControllerClock clock_;
    UsbController controller_;
    const std::uint16_t productId_;
    HidFunctionPlug plug_;  // last: pulled out before the controller goes
};

}  // namespace sim
