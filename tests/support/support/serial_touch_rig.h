// Serial touchscreens behind the outside serial bus, on a machine of the caller's: the serial
// driver installed, the bus's COM slots configured on ports whose far ends hold simulated standard
// controllers, the slots' devices created through the bus's interface as a program would, and
// what the system's own reader of touches took.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/hid/hid_class.h"
#include "platform/hid/win32_hid.h"
#include "platform/pnp/pnp_manager.h"
#include "platform/serial/com_ports.h"
#include "platform/serial/memory_line.h"
#include "serial/serial_controller.h"
#include "wirebus/slot_table.h"
#include "wirebus/wirebus.h"
#include "yolser/driver_package.h"

namespace yol::testing {

class SerialTouchRig {
  public:
    explicit SerialTouchRig(platform::Machine& machine) : machine_(machine) {
        yolser::InstallDriver(machine);
    }
    // The bus and its devices go before the controllers on their ports.
    ~SerialTouchRig() { sim::wirebus::RemoveBus(machine_); }
    SerialTouchRig(const SerialTouchRig&) = delete;
    SerialTouchRig& operator=(const SerialTouchRig&) = delete;

    // COMn with a controller on its far end, and the slot configured on it.
    void AddSlot(int slot, int com) {
        AddPort(com);
        ASSERT_TRUE(sim::wirebus::ConfigureSlot(machine_, slot, com));
    }
    void AddPort(int com) {
        auto end = std::make_shared<platform::serial::MemoryLineEnd>();
        ASSERT_NE(
            machine_.Component<platform::serial::ComPorts>().AddPort(com, end->TakePortSide()),
            nullptr);
        controllers_[com] = std::make_unique<sim::SerialController>(
            machine_, end, sim::SerialControllerKind::Standard);
    }
    void AttachBus() { ASSERT_NE(sim::wirebus::AttachBus(machine_), nullptr); }

    // Asks the bus for the slot's device, as the installer service does.
    bool CreateDevice(std::uint32_t slot) {
        using namespace platform::win32;
        const auto interfaces = machine_.Component<platform::pnp::PnpManager>().Interfaces(
            "{d9d49476-53e5-45bd-84c1-250aa24ab073}");
        if (interfaces.empty())
            return false;
        HANDLE bus = CreateFileA(interfaces.front().path.c_str(), GENERIC_READ, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        const sim::wirebus::CreateDeviceRequest request{12, 5, slot};
        DWORD returned = 0;
        const BOOL ok = DeviceIoControl(bus, sim::wirebus::IOCTL_WIREBUS_CREATE_DEVICE,
                                        const_cast<sim::wirebus::CreateDeviceRequest*>(&request),
                                        sizeof request, nullptr, 0, &returned, nullptr);
        CloseHandle(bus);
        return ok != FALSE;
    }

    // The serial touch devices on the bus, in order of arrival.
    std::vector<const platform::pnp::DeviceNode*> Devices() const {
        std::vector<const platform::pnp::DeviceNode*> out;
        for (const auto* node : machine_.Component<platform::pnp::PnpManager>().Devices())
            if (node->Service() == yolser::kServiceName)
                out.push_back(node);
        return out;
    }
    std::vector<platform::pnp::DeviceState> States() const {
        std::vector<platform::pnp::DeviceState> out;
        for (const auto* node : Devices())
            out.push_back(node->State());
        return out;
    }

    // Whether the driver holds the port open (what the controller on it sees).
    bool PortOpen(int com) const {
        auto port = machine_.Component<platform::serial::ComPorts>().Port(com);
        return port != nullptr && port->IsCreated();
    }
    // One finger on the controller at COMn; whether the system's reader took a touch report.
    bool TouchReaches(int com) {
        auto& hid = machine_.Component<platform::hid::HidClass>();
        hid.ClearSystemInput();
        const sim::PointContact finger{0, 1000, 2000, 10, true};
        controllers_.at(com)->SendContacts({&finger, 1});
        machine_.Clock().Sleep(20);
        return !hid.SystemInput().empty();
    }

  private:
    platform::Machine& machine_;
    std::map<int, std::unique_ptr<sim::SerialController>> controllers_;
};

}  // namespace yol::testing
