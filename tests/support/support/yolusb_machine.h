// A machine with the USB driver installed, simulated controllers plugged in and the library's
// handle on a controller's vendor collection, opened as a program opens it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/hid/hid_class.h"
#include "platform/hid/win32_hid.h"
#include "platform/pnp/pnp_manager.h"
#include "usb/sim_usb_device.h"
#include "yolusb/driver_package.h"

namespace devicelib::testing {

using Codes = std::vector<std::uint8_t>;

class YolUsbMachine : public ::testing::Test {
  protected:
    // Collection order of the driver's report descriptor: touch, configuration, mouse, vendor.
    static constexpr std::size_t kVendorCollection = 3;

    YolUsbMachine() { yolusb::InstallDriver(machine_); }
    ~YolUsbMachine() override {
        CloseDevice();
        for (auto& device : devices_) {
            device->Unplug();
        }
    }

    sim::SimUsbDevice& Attach(sim::ControllerFamily family, std::uint16_t productId = 0,
                              bool strict = false) {
        sim::SimUsbDeviceOptions options;
        options.family = family;
        options.productId = productId;
        options.strictConfigurationMode = strict;
        devices_.push_back(sim::SimUsbDevice::Attach(machine_, options));
        OpenVendorCollection();
        devices_.back()->Controller().ClearLog();
        return *devices_.back();
    }

    void OpenVendorCollection() {
        CloseDevice();
        const auto interfaces = machine_.Component<platform::pnp::PnpManager>().Interfaces(
            platform::hid::kHidInterfaceGuid);
        ASSERT_GT(interfaces.size(), kVendorCollection);
        // The vendor collection is the last of the device plugged in last.
        handle_ = platform::win32::CreateFileA(
            interfaces.back().path.c_str(),
            platform::win32::GENERIC_READ | platform::win32::GENERIC_WRITE,
            platform::win32::FILE_SHARE_READ | platform::win32::FILE_SHARE_WRITE, nullptr,
            platform::win32::OPEN_EXISTING, platform::win32::FILE_FLAG_OVERLAPPED, nullptr);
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

    platform::Machine machine_;
    platform::MachineScope scope_{machine_};
    std::vector<std::shared_ptr<sim::SimUsbDevice>> devices_;
    platform::win32::HANDLE handle_ = nullptr;
};

}  // namespace devicelib::testing
