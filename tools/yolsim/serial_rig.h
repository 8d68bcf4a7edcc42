// A serial touchscreen of a scenario: its COM port (on a pseudo-terminal, in memory, or on a host
// terminal whose far end an outside program serves), the simulated controller on the port's far
// end (none on a host terminal) and the device node the serial bus reports for its slot.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controller/usb_controller.h"
#include "device_plan.h"
#include "serial/serial_controller.h"

namespace platform {
class Machine;
}
namespace platform::pnp {
class DeviceNode;
}

namespace yolsim {

// What the driver made of a device: whether it started, finished its bring-up (frames are
// processed only then) and which work mode it is in.
struct DriverView {
    bool started = false;
    bool ready = false;
    int workMode = 0;
};

// Installs the serial driver for the scenario's serial devices, with the controller kind they
// share and the serial bus's slot table naming their COM ports in scenario order. Nothing when
// the scenario has no serial device.
void PrepareSerialBus(platform::Machine& machine, const std::vector<DevicePlan>& plans);

class SerialRig {
  public:
    // Adds the device's COM port and its controller; `slot` (from 1) is its place on the bus.
    // Throws std::invalid_argument when the port cannot be had (a host path that is no terminal).
    SerialRig(platform::Machine& machine, const DevicePlan& plan, int slot);
    ~SerialRig();
    SerialRig(const SerialRig&) = delete;
    SerialRig& operator=(const SerialRig&) = delete;

    // The simulated controller's command engine and blocks; null on a host terminal.
    sim::UsbController* Commands();
    void PlugIn();
    void Unplug();
    std::string InstanceId() const;
    DriverView View() const;

  private:
    platform::Machine& machine_;
    const int slot_;
    std::unique_ptr<sim::SerialController> controller_;
    platform::pnp::DeviceNode* node_ = nullptr;
};

}  // namespace yolsim
