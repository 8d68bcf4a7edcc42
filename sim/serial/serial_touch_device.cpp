/*
 * Reports a serial touch device to the machine's PnP manager and takes it away again.
 * AttachSerialTouchDevice builds a physical device and hands it to the manager. The device's
 * instance id is the hardware id plus the slot number, and its bus record holds the slot.
 * RemoveSerialTouchDevice gives a node back to the manager, and does nothing when the machine has
 * no PnP manager.
 */
#include "serial/serial_touch_device.h"

#include <memory>
#include <vector>

#include "platform/core/machine.h"
#include "platform/kernel/physical_device.h"
#include "platform/pnp/pnp_manager.h"

namespace sim {

namespace {

// The bus's own record of a device it reported.
struct SerialTouchSlot {
    // The slot this record was made for, kept alongside the physical device.
    int slot;
};

}  // namespace

std::string SerialTouchInstanceId(int slot) {
    std::string id(kSerialTouchHardwareId);
    id += '\\';
    id += std::to_string(slot);
    return id;
}

platform::pnp::DeviceNode* AttachSerialTouchDevice(platform::Machine& machine, int slot) {
    auto pdo = std::make_shared<platform::kernel::PhysicalDevice>(
        SerialTouchInstanceId(slot), std::vector<std::string>{kSerialTouchHardwareId},
        std::make_shared<SerialTouchSlot>(SerialTouchSlot{slot}));
    return machine.Component<platform::pnp::PnpManager>().AddDevice(std::move(pdo));
}

void RemoveSerialTouchDevice(platform::Machine& machine, platform::pnp::DeviceNode* node) {
    if (auto* pnp = machine.FindComponent<platform::pnp::PnpManager>())
        pnp->RemoveDevice(node, true);
}

}  // namespace sim
