/*
 * Sets up a scenario's serial touchscreens on the simulated machine. PrepareSerialBus gives each
 * serial device a bus slot and its COM number, installs the serial driver and writes the screen
 * type. Each SerialRig opens its device's COM port in memory, on a pseudo-terminal or on a host
 * terminal. When the port has a far end, a simulated controller runs on it. PlugIn and Unplug
 * attach and remove the slot's device node, and View reads the driver's device context to report
 * on it.
 */
#include "serial_rig.h"

#include <stdexcept>

#include "platform/core/machine.h"
#include "platform/core/registry.h"
#include "platform/pnp/pnp_manager.h"
#include "platform/serial/com_ports.h"
#include "platform/serial/memory_line.h"
#include "platform/serial/tty_line.h"
#include "serial/serial_touch_device.h"
#include "wirebus/slot_table.h"
#include "yol/product_ids.h"
#include "yolser/bring_up.h"
#include "yolser/driver_context.h"
#include "yolser/driver_package.h"

namespace yolsim {
namespace {

constexpr char kParametersKey[] =
    "SYSTEM\\CurrentControlSet\\Services\\YolSer\\Parameters\\DriverParameters";
using yol::kSerialProductId;

void SetDword(platform::Machine& machine, const char* path, const std::string& name,
              std::uint32_t value) {
    platform::RegKey key;
    // A failed create throws with the key path; the value is written only once the key is open.
    if (machine.Registry().Create(platform::RootKey::LocalMachine, path, key) !=
        platform::win32::ERROR_SUCCESS)
        throw std::invalid_argument(std::string("cannot write ") + path);
    key.SetDword(name, value);
}

}  // namespace

void PrepareSerialBus(platform::Machine& machine, const std::vector<DevicePlan>& plans) {
    int slot = 0;
    // Reassigned on each serial device, so the last serial device's controller kind sets
    // SCREENTYPE for all of them.
    bool alternate = false;
    for (const DevicePlan& plan : plans) {
        if (!plan.device->IsSerial())
            continue;
        // Slots count serial devices only, from 1: with devices usb, serial, serial the two serial
        // ones get slots 1 and 2.
        if (!sim::wirebus::ConfigureSlot(machine, ++slot, plan.device->com))
            throw std::invalid_argument("scenario: " + plan.device->name +
                                        ": no slot of the serial bus for it");
        alternate = plan.device->controller == "alternate";
    }
    // Without a serial device, neither the driver nor its parameters are installed.
    if (slot == 0)
        return;
    yolser::InstallDriver(machine);
    SetDword(machine, kParametersKey, "SCREENTYPE", alternate ? 1 : 0);
}

SerialRig::SerialRig(platform::Machine& machine, const DevicePlan& plan, int slot)
    : machine_(machine), slot_(slot) {
    const Device& device = *plan.device;
    auto& ports = machine.Component<platform::serial::ComPorts>();
    std::unique_ptr<platform::serial::SerialLine> portSide;
    std::shared_ptr<platform::serial::SerialEndpoint> farEnd;
    std::string error;
    if (device.port == "memory") {
        auto end = std::make_shared<platform::serial::MemoryLineEnd>();
        portSide = end->TakePortSide();
        farEnd = end;
    } else if (device.port == "pty") {
        platform::serial::PtyLine line = platform::serial::OpenPtyLine(machine, &error);
        portSide = std::move(line.portSide);
        farEnd = line.farEnd;
    } else {
        // A host terminal yields no far end, so no controller is made below and Commands returns
        // null.
        portSide = platform::serial::OpenHostTtyLine(machine, device.port, &error);
    }
    if (portSide == nullptr)
        throw std::invalid_argument("scenario: " + device.name + ".port: " + error);
    if (ports.AddPort(device.com, std::move(portSide)) == nullptr)
        throw std::invalid_argument("scenario: " + device.name + ".com: COM" +
                                    std::to_string(device.com) + " cannot be added");
    // Only memory and pty lines get a simulated controller answering on the far end.
    if (farEnd != nullptr)
        controller_ = std::make_unique<sim::SerialController>(
            machine, farEnd,
            device.controller == "alternate" ? sim::SerialControllerKind::Alternate
                                             : sim::SerialControllerKind::Standard);
}

SerialRig::~SerialRig() {
    // Unplugging first removes the device node while its controller still answers on the line.
    Unplug();
    controller_.reset();
}

sim::UsbController* SerialRig::Commands() {
    return controller_ != nullptr ? &controller_->Commands() : nullptr;
}

void SerialRig::PlugIn() {
    // Repeated calls keep the one node already attached.
    if (node_ == nullptr)
        node_ = sim::AttachSerialTouchDevice(machine_, slot_);
}

void SerialRig::Unplug() {
    if (node_ != nullptr)
        sim::RemoveSerialTouchDevice(machine_, node_);
    node_ = nullptr;
}

std::string SerialRig::InstanceId() const {
    return sim::SerialTouchInstanceId(slot_);
}

DriverView SerialRig::View() const {
    DriverView view;
    // An unplugged rig or a node without a device object reports not started, not ready and work
    // mode 0.
    if (node_ == nullptr || node_->Device() == nullptr)
        return view;
    view.started = node_->State() == platform::pnp::DeviceState::Started;
    // Without a device context, ready stays false even when the node has started.
    if (const yolser::DEVICE_CONTEXT* ctx = yolser::GetDeviceContext(node_->Device())) {
        // A controller that did not come up (no answer, or replies that answer nothing) leaves
        // the driver on its fallback identity: that is no touchscreen ready for touches.
        view.ready =
            view.started && ctx->productId == kSerialProductId && yolser::IsBroughtUp(*ctx);
        view.workMode = ctx->workMode;
    }
    return view;
}

}  // namespace yolsim
