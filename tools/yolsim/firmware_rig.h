// A touchscreen of a scenario whose own firmware answers the HID class (product 0x81 or a
// Windows 8 family controller), served by the system's generic HID driver. Its frame is the
// controller's scanning core: the point frames yolsim's fingers and scene players queue on it are
// the finger as the frame sees it, and the firmware reports the first contact of each as its
// work mode and stored calibration say (report 0x36 in calibration mode).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controller/usb_controller.h"
#include "firmware_hid/firmware_hid_device.h"
#include "scenario.h"
#include "serial_rig.h"

namespace platform {
class Machine;
}

namespace yolsim {

class FirmwareRig {
  public:
    // The device, not plugged in yet, with its firmware listening to its frame, which sees the
    // finger shifted by the device's frame shift.
    FirmwareRig(platform::Machine& machine, const Device& device);
    ~FirmwareRig();
    FirmwareRig(const FirmwareRig&) = delete;
    FirmwareRig& operator=(const FirmwareRig&) = delete;

    // The firmware's command core: its blocks, and the frame the fingers touch.
    sim::UsbController& Commands() { return device_->Controller(); }
    void PlugIn() { device_->PlugIn(); }
    void Unplug() { device_->Unplug(); }
    std::string InstanceId() const { return device_->InstanceId(); }
    DriverView View() const;

  private:
    void ReportFrames();

    platform::Machine& machine_;
    const double shiftXMm_;
    const double shiftYMm_;
    std::unique_ptr<sim::FirmwareHidDevice> device_;
};

}  // namespace yolsim
