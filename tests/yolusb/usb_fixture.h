// A machine with the USB driver installed, simulated controllers to plug in, and the user-mode
// HID calls a program makes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/hid/win32_hid.h"
#include "platform/pnp/pnp_manager.h"
#include "support/hid_collections.h"
#include "usb/sim_usb_device.h"
#include "yolusb/driver_package.h"

namespace yolusb::testing {

using namespace platform::win32;

// Gives tests a simulated machine with the USB driver installed, simulated controllers to plug in,
// and the calls a user-mode program makes. The constructor builds the machine, binds a scope to it
// and installs the driver, so controllers can be attached only after that. Attached devices are
// held by shared pointer and unplugged when the fixture is destroyed. Path helpers enumerate HID
// interfaces through SetupAPI and pick a collection by usage page and usage; WorkMode reads a
// feature report back. OptionsFor sets only the version's major and minor numbers, keeping build
// 7601.
inline platform::MachineOptions OptionsFor(std::uint32_t major, std::uint32_t minor) {
    platform::MachineOptions options;
    options.version = {major, minor, 7601};
    return options;
}

class UsbDriverFixture {
  public:
    // The members are built in declaration order, so the machine exists before the scope that
    // refers to it.
    explicit UsbDriverFixture(platform::MachineOptions options = {})
        : machine_(std::make_unique<platform::Machine>(options)),
          scope_(std::make_unique<platform::MachineScope>(*machine_)) {
        // The driver is installed before any controller can be attached.
        InstallDriver(*machine_);
    }
    ~UsbDriverFixture() {
        // Every device is unplugged first; then the members go in reverse order, the scope before
        // the machine.
        for (auto& d : devices_)
            d->Unplug();
    }

    platform::Machine& Machine() { return *machine_; }

    sim::SimUsbDevice& Attach(sim::ControllerFamily family, std::uint16_t bcdDevice = 0x0100) {
        sim::SimUsbDeviceOptions options;
        options.family = family;
        options.bcdDevice = bcdDevice;
        // The vector keeps the device alive, so the returned reference stays valid for the
        // fixture's lifetime.
        devices_.push_back(sim::SimUsbDevice::Attach(*machine_, options));
        return *devices_.back();
    }

    // Every HID interface path, as a program lists them.
    std::vector<std::string> InterfacePaths() {
        GUID guid;
        HidD_GetHidGuid(&guid);
        HDEVINFO set =
            SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        std::vector<std::string> paths;
        // A set that cannot be built gives an empty list, and PathOf then finds nothing.
        if (set == INVALID_HANDLE_VALUE)
            return paths;
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &data); ++i) {
            DWORD needed = 0;
            // The first call passes no buffer only to learn the size needed for the detail.
            SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &needed, nullptr);
            std::vector<std::uint8_t> storage(needed);
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
            // cbSize is the fixed structure size, not the allocated size, as SetupAPI requires.
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
            if (SetupDiGetDeviceInterfaceDetailA(set, &data, detail, needed, nullptr, nullptr))
                paths.emplace_back(detail->DevicePath);
        }
        SetupDiDestroyDeviceInfoList(set);
        return paths;
    }

    HANDLE Open(const std::string& path, DWORD access = GENERIC_READ | GENERIC_WRITE) {
        return yol::testing::OpenHidPath(path, access);
    }

    // The first collection whose capabilities name this usage page and usage.
    std::string PathOf(std::uint16_t usagePage, std::uint16_t usage) {
        // Each call enumerates the interfaces afresh, so a path looked up after an unplug reflects
        // it.
        return yol::testing::CollectionPathOf(InterfacePaths(), usagePage, usage);
    }
    std::string VendorPath() { return PathOf(0xFFF1, 0x01); }
    std::string TouchPath() { return PathOf(0x0D, 0x04); }

    // Driver command 1 read back through feature 0x55: {work mode, argument}.
    std::pair<int, int> WorkMode() {
        HANDLE h = Open(VendorPath(), FILE_READ_ATTRIBUTES);
        // Byte 0 is the report id and byte 1 the command; the rest is zero for the reply.
        std::uint8_t report[64] = {0x55, 1};
        const bool ok = HidD_GetFeature(h, report, sizeof report);
        CloseHandle(h);
        // A failed request gives {-1, -1}, which no byte of the reply can produce.
        return ok ? std::pair<int, int>{report[2], report[3]} : std::pair<int, int>{-1, -1};
    }

    platform::pnp::PnpManager& Pnp() { return machine_->Component<platform::pnp::PnpManager>(); }

  private:
    std::unique_ptr<platform::Machine> machine_;
    std::unique_ptr<platform::MachineScope> scope_;
    std::vector<std::shared_ptr<sim::SimUsbDevice>> devices_;
};

}  // namespace yolusb::testing
