// A machine with the USB driver installed, simulated controllers plugged in and the library's
// handle on a controller's vendor collection, opened as a program opens it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hid/hid_class.h"
#include "support/device_rig.h"

namespace devicelib::testing {

using Codes = std::vector<std::uint8_t>;

class YolUsbMachine : public ::testing::Test, protected yol::testing::DeviceRig {
  protected:
    // Collection order of the driver's report descriptor: touch, configuration, mouse, vendor.
    static constexpr std::size_t kVendorCollection = 3;

    ~YolUsbMachine() override { CloseDevice(); }

    // Plugs a controller in and opens its vendor collection as a program does.
    sim::SimUsbDevice& Attach(sim::SimUsbDeviceOptions options) {
        sim::SimUsbDevice& device = DeviceRig::Attach(options);
        OpenVendorCollection();
        device.Controller().ClearLog();
        return device;
    }
    sim::SimUsbDevice& Attach(sim::ControllerFamily family, std::uint16_t productId = 0,
                              bool strict = false) {
        return Attach(
            {.family = family, .productId = productId, .strictConfigurationMode = strict});
    }

    void OpenVendorCollection() {
        CloseDevice();
        const auto interfaces = Pnp().Interfaces(platform::hid::kHidInterfaceGuid);
        ASSERT_GT(interfaces.size(), kVendorCollection);
        // The vendor collection is the last of the device plugged in last.
        path_ = interfaces.back().path;
        handle_ = Open(path_);
        ASSERT_NE(handle_, platform::win32::INVALID_HANDLE_VALUE);
    }

    void CloseDevice() {
        if (handle_ != nullptr && handle_ != platform::win32::INVALID_HANDLE_VALUE) {
            platform::win32::CloseHandle(handle_);
        }
        handle_ = nullptr;
    }

    static Codes CodesOf(const sim::UsbController& controller) {
        Codes codes;
        for (const auto& command : controller.ReceivedCommands()) {
            codes.push_back(command.code);
        }
        return codes;
    }

    std::size_t Lines(const std::string& line) { return machine_.DebugOutput().CountExact(line); }

    std::string path_;  // of the vendor collection
    platform::win32::HANDLE handle_ = nullptr;
};

}  // namespace devicelib::testing
