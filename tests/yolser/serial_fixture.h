// A machine with the serial driver installed, COM1 on a pseudo-terminal or in memory, a simulated
// serial controller on its far end and a serial touch device on the bus; the HID calls a program
// makes and the reports the system's own reader took.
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
#include "platform/serial/com_ports.h"
#include "platform/serial/memory_line.h"
#include "platform/serial/tty_line.h"
#include "serial/serial_controller.h"
#include "serial/serial_touch_device.h"
#include "support/hid_collections.h"
#include "yolser/driver_context.h"
#include "yolser/driver_package.h"

namespace yolser::testing {

using namespace platform::win32;

inline constexpr platform::WindowsVersion kWindowsXp{5, 1, 2600};
inline constexpr platform::WindowsVersion kWindows7{6, 1, 7601};
inline constexpr platform::WindowsVersion kWindows8{6, 2, 9200};
inline constexpr platform::WindowsVersion kWindows10{10, 0, 19045};

enum class PortKind { Pty, Memory };

struct SerialRig {
    platform::WindowsVersion version = kWindows10;
    sim::SerialControllerKind controller = sim::SerialControllerKind::Standard;
    PortKind port = PortKind::Pty;
    int com = 1;
};

struct SystemReport {
    std::uint16_t usage;
    std::vector<std::uint8_t> bytes;
};

class SerialMachine {
  public:
    explicit SerialMachine(SerialRig rig = {}) : rig_(rig) {
        platform::MachineOptions options;
        options.version = rig.version;
        machine_ = std::make_unique<platform::Machine>(options);
        scope_ = std::make_unique<platform::MachineScope>(*machine_);
        InstallDriver(*machine_);
        if (rig.controller == sim::SerialControllerKind::Alternate)
            SetParameter("SCREENTYPE", 1);
        AddPort(rig.com, rig.port);
        controller_ = std::make_unique<sim::SerialController>(*machine_, far_, rig.controller);
    }
    ~SerialMachine() {
        Unplug();
        controller_.reset();
    }

    // The serial bus reports the touch device: the driver binds and brings it up.
    void PlugIn(int slot = 1) { node_ = sim::AttachSerialTouchDevice(*machine_, slot); }
    void Unplug() {
        if (node_ != nullptr)
            sim::RemoveSerialTouchDevice(*machine_, node_);
        node_ = nullptr;
    }

    void AddPort(int number, PortKind kind) {
        auto& ports = machine_->Component<platform::serial::ComPorts>();
        if (kind == PortKind::Memory) {
            auto end = std::make_shared<platform::serial::MemoryLineEnd>();
            ASSERT_NE(ports.AddPort(number, end->TakePortSide()), nullptr);
            memory_ = end;
            far_ = end;
        } else {
            std::string error;
            platform::serial::PtyLine line = platform::serial::OpenPtyLine(*machine_, &error);
            ASSERT_NE(line.portSide, nullptr) << error;
            ASSERT_NE(ports.AddPort(number, std::move(line.portSide)), nullptr);
            far_ = line.farEnd;
            terminal_ = line.terminalPath;
        }
    }

    void SetParameter(const std::string& name, std::uint32_t value) {
        platform::RegKey key;
        ASSERT_EQ(
            machine_->Registry().Create(
                platform::RootKey::LocalMachine,
                "SYSTEM\\CurrentControlSet\\Services\\YolSer\\Parameters\\DriverParameters", key),
            ERROR_SUCCESS);
        key.SetDword(name, value);
    }

    platform::Machine& Machine() { return *machine_; }
    sim::SerialController& Controller() { return *controller_; }
    platform::serial::SerialEndpoint& Far() { return *far_; }
    platform::serial::MemoryLineEnd* Memory() { return memory_.get(); }
    platform::pnp::DeviceNode* Node() { return node_; }
    const std::string& TerminalPath() const { return terminal_; }

    DEVICE_CONTEXT& Context() { return *GetDeviceContext(node_->Device()); }

    std::vector<std::string> InterfacePaths() {
        std::vector<std::string> paths;
        for (const auto& info : machine_->Component<platform::pnp::PnpManager>().Interfaces(
                 platform::hid::kHidInterfaceGuid))
            paths.push_back(info.path);
        return paths;
    }
    HANDLE Open(const std::string& path, DWORD access = GENERIC_READ | GENERIC_WRITE) {
        return yol::testing::OpenHidPath(path, access);
    }
    // The collection with this usage page and usage; empty when none.
    std::string PathOf(std::uint16_t usagePage, std::uint16_t usage) {
        return yol::testing::CollectionPathOf(InterfacePaths(), usagePage, usage);
    }
    // The collection of features 0xAA and 0x55: the device-configuration collection.
    std::string CommandPath() { return PathOf(0x0D, 0x0E); }
    // The device's HID attributes, as a program reads them on the configuration collection.
    HIDD_ATTRIBUTES Attributes() {
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof attributes;
        HANDLE h = Open(CommandPath(), 0);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(HidD_GetAttributes(h, &attributes));
        CloseHandle(h);
        return attributes;
    }

    void ClearSystemInput() { machine_->Component<platform::hid::HidClass>().ClearSystemInput(); }
    std::vector<SystemReport> SystemReports() {
        std::vector<SystemReport> reports;
        for (const auto& r : machine_->Component<platform::hid::HidClass>().SystemInput())
            reports.push_back({r.usage, {r.Bytes().begin(), r.Bytes().end()}});
        return reports;
    }
    // Lets the machine run for a while on its clock.
    void Run(std::uint32_t ms) { machine_->Clock().Sleep(ms); }

  private:
    SerialRig rig_;
    std::unique_ptr<platform::Machine> machine_;
    std::unique_ptr<platform::MachineScope> scope_;
    std::shared_ptr<platform::serial::SerialEndpoint> far_;
    std::shared_ptr<platform::serial::MemoryLineEnd> memory_;
    std::string terminal_;
    std::unique_ptr<sim::SerialController> controller_;
    platform::pnp::DeviceNode* node_ = nullptr;
};

}  // namespace yolser::testing
