// A machine with the USB driver installed and the touchscreens a test plugs in, pulled out again
// when the test ends, with what a program reaches them by: the HID interface paths, a handle on a
// collection, the driver's work mode through its vendor collection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "firmware_hid/firmware_hid_device.h"
#include "platform/core/machine.h"
#include "platform/hid/win32_hid.h"
#include "platform/pnp/pnp_manager.h"
#include "support/test_devices.h"
#include "usb/sim_usb_device.h"
#include "yol/product_ids.h"
#include "yolusb/driver_context.h"

namespace yol::testing {

// A machine of this Windows version.
inline platform::MachineOptions OptionsFor(platform::WindowsVersion version) {
    platform::MachineOptions options;
    options.version = version;
    return options;
}

// A machine of this Windows version (major.minor, build 7601).
inline platform::MachineOptions OptionsFor(std::uint32_t major, std::uint32_t minor) {
    platform::MachineOptions options;
    options.version = {major, minor, 7601};
    return options;
}

class DeviceRig {
  public:
    explicit DeviceRig(platform::MachineOptions options = {});
    ~DeviceRig();
    DeviceRig(const DeviceRig&) = delete;
    DeviceRig& operator=(const DeviceRig&) = delete;

    platform::Machine& Machine() { return machine_; }
    platform::pnp::PnpManager& Pnp() { return machine_.Component<platform::pnp::PnpManager>(); }

    // Plugs a USB controller in; its driver is bound when this returns.
    sim::SimUsbDevice& Attach(sim::SimUsbDeviceOptions options);
    sim::SimUsbDevice& Attach(sim::ControllerFamily family = sim::ControllerFamily::PointFrame,
                              std::uint16_t productId = 0) {
        return Attach({.family = family, .productId = productId});
    }
    // A USB controller the rig keeps but has not plugged in, so that its blocks can be set first.
    sim::SimUsbDevice& Unplugged(sim::SimUsbDeviceOptions options);
    // A controller whose own firmware keeps the settings (product 0x81, the Windows 8 family, or
    // the stand-in of a serial touchscreen for another product id).
    sim::FirmwareHidDevice& AttachFirmware(std::uint16_t productId = yol::kStandardProductId);
    // The declared touchscreen, as it is attached; its controller.
    sim::UsbController& Plug(const TestDevice& device);

    // Pulls every device out (the rig does at its end); a fixture whose callbacks must not see a
    // removal after it ends calls this first.
    void UnplugAll();

    // Every HID interface path, as a program lists them.
    std::vector<std::string> InterfacePaths();
    platform::win32::HANDLE Open(const std::string& path,
                                 platform::win32::DWORD access = platform::win32::GENERIC_READ |
                                                                 platform::win32::GENERIC_WRITE);
    // The first collection whose capabilities name this usage page and usage (any usage for 0);
    // empty when none.
    std::string PathOf(std::uint16_t usagePage, std::uint16_t usage = 0);
    std::string VendorPath() { return PathOf(0xFFF1, 0x01); }
    std::string TouchPath() { return PathOf(0x0D, 0x04); }
    // The USB driver's record of the device node at `index`, in the order the nodes came.
    yolusb::DEVICE_CONTEXT& DriverRecord(std::size_t index = 0);

    // Driver command 1 read back through feature 0x55: {work mode, argument}; {-1, -1} when the
    // driver does not answer.
    std::pair<int, int> WorkMode();

  protected:
    platform::Machine machine_;
    platform::MachineScope scope_{machine_};
    std::vector<std::shared_ptr<sim::SimUsbDevice>> devices_;
    std::vector<std::unique_ptr<sim::FirmwareHidDevice>> firmwareDevices_;
};

}  // namespace yol::testing
