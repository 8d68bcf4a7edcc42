/*
 * A simulated bus driver. DriverEntry registers a device-add callback. That callback creates the
 * bus device with a BusContext, a parallel default queue for the create-device request and the
 * GUID_YOL interface. Each valid request reports one serial touch device for its slot and records
 * the node in the context, and self-managed I/O cleanup removes the nodes still present. AttachBus
 * installs the package and reports the root device once; RemoveBus removes it when found.
 */
#include "wirebus/wirebus.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/kernel/kernel_services.h"
#include "platform/kernel/physical_device.h"
#include "platform/kernel/wdf_device.h"
#include "platform/kernel/wdf_driver.h"
#include "platform/kernel/wdf_queue.h"
#include "platform/pnp/pnp_manager.h"
#include "serial/serial_touch_device.h"
#include "wirebus/slot_table.h"

namespace sim::wirebus {

using namespace platform::kernel;

namespace {

// What the bus keeps per bus device: the serial touch devices it reported, by slot.
struct BusContext {
    std::mutex mutex;
    platform::Machine* machine = nullptr;
    // Indexed by slot minus one. An entry can outlive its node, so it is checked against the PnP
    // manager's list before use.
    platform::pnp::DeviceNode* children[kSlotCount] = {};
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(BusContext, GetBusContext)

// The root enumerator's record of the bus device.
struct RootEnumerated {};

void EvtBusContextCleanup(WDFOBJECT object) {
    // The context was built with placement new, so its destructor is run by hand here before the
    // framework frees the memory.
    GetBusContext(object)->~BusContext();
}

// Compares pointers only and never dereferences a node that may already be gone.
bool IsPresent(platform::pnp::PnpManager& pnp, const platform::pnp::DeviceNode* node) {
    for (const platform::pnp::DeviceNode* n : pnp.Devices())
        if (n == node)
            return true;
    return false;
}

NTSTATUS CreateSlotDevice(BusContext& bus, std::uint32_t slot) {
    // The lock spans both the presence check and the attach, so two parallel requests for one slot
    // cannot both report a device.
    std::lock_guard lock(bus.mutex);
    auto& pnp = bus.machine->Component<platform::pnp::PnpManager>();
    // A reference into the array: the attach below writes the new node straight into the slot's
    // entry, replacing one whose node has left.
    platform::pnp::DeviceNode*& child = bus.children[slot - 1];
    if (child != nullptr && IsPresent(pnp, child))
        return STATUS_INVALID_DEVICE_STATE;  // the slot's device is already on the bus
    // The device is reported and started before the request completes, so that the next slot's
    // device finds this one's slot marked in use.
    child = AttachSerialTouchDevice(*bus.machine, static_cast<int>(slot));
    return child != nullptr ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

void EvtIoDeviceControl(WDFQUEUE queue, WDFREQUEST request, std::size_t, std::size_t inputLength,
                        std::uint32_t code) {
    if (code != IOCTL_WIREBUS_CREATE_DEVICE) {
        WdfRequestComplete(request, STATUS_INVALID_DEVICE_REQUEST);
        return;
    }
    void* buffer = nullptr;
    // Asks for at least 12 bytes; when the framework fails this, its status is passed back to the
    // caller.
    NTSTATUS status =
        WdfRequestRetrieveInputBuffer(request, sizeof(CreateDeviceRequest), &buffer, nullptr);
    if (!NT_SUCCESS(status) || inputLength < sizeof(CreateDeviceRequest)) {
        WdfRequestComplete(request, NT_SUCCESS(status) ? STATUS_BUFFER_TOO_SMALL : status);
        return;
    }
    CreateDeviceRequest create{};
    std::memcpy(&create, buffer, sizeof create);
    // Rejects any request that is not exactly {12, 5, 1..5}; the slot check also keeps the
    // children index in CreateSlotDevice in range.
    if (create.size != sizeof(CreateDeviceRequest) || create.kind != kCreateDeviceKind ||
        create.slot < 1 || create.slot > kSlotCount) {
        WdfRequestComplete(request, STATUS_INVALID_PARAMETER);
        return;
    }
    status = CreateSlotDevice(*GetBusContext(WdfIoQueueGetDevice(queue)), create.slot);
    // No bytes are returned; the status alone tells the caller whether the device appeared.
    WdfRequestCompleteWithInformation(request, status, 0);
}

// The bus's devices leave with it.
void EvtBusSelfManagedIoCleanup(WDFDEVICE device) {
    BusContext& bus = *GetBusContext(device);
    std::vector<platform::pnp::DeviceNode*> children;
    {
        std::lock_guard lock(bus.mutex);
        // Entries are cleared under the lock so a later create finds the slots empty; the removals
        // run after the lock is released.
        for (platform::pnp::DeviceNode*& child : bus.children) {
            if (child != nullptr)
                children.push_back(child);
            child = nullptr;
        }
    }
    auto& pnp = bus.machine->Component<platform::pnp::PnpManager>();
    // Removes from the highest slot down and skips nodes that have already left.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (IsPresent(pnp, *it))
            RemoveSerialTouchDevice(*bus.machine, *it);
}

NTSTATUS EvtDriverDeviceAdd(WDFDRIVER, PWDFDEVICE_INIT init) {
    WDF_PNPPOWER_EVENT_CALLBACKS callbacks;
    WDF_PNPPOWER_EVENT_CALLBACKS_INIT(&callbacks);
    callbacks.EvtDeviceSelfManagedIoCleanup = EvtBusSelfManagedIoCleanup;
    // The callbacks go on init before WdfDeviceCreate, which consumes init.
    WdfDeviceInitSetPnpPowerEventCallbacks(init, &callbacks);
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, BusContext);
    attributes.EvtCleanupCallback = EvtBusContextCleanup;
    WDFDEVICE device = nullptr;
    NTSTATUS status = WdfDeviceCreate(&init, &attributes, &device);
    if (!NT_SUCCESS(status))
        return status;
    // The framework hands over the context memory unbuilt; placement new gives it a mutex and null
    // children.
    BusContext* bus = new (GetBusContext(device)) BusContext{};
    // Recorded so the I/O and cleanup callbacks, which only get framework handles, can reach the
    // PnP manager.
    bus->machine = &platform::ThisMachine();

    WDF_IO_QUEUE_CONFIG queueConfig;
    // With parallel dispatch, requests can run at the same time, which is why CreateSlotDevice
    // locks.
    WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&queueConfig, WdfIoQueueDispatchParallel);
    queueConfig.EvtIoDeviceControl = EvtIoDeviceControl;
    status = WdfIoQueueCreate(device, &queueConfig, WDF_NO_OBJECT_ATTRIBUTES, nullptr);
    if (!NT_SUCCESS(status))
        return status;
    return WdfDeviceCreateDeviceInterface(device, &GUID_YOL, nullptr);
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driverObject, PCUNICODE_STRING registryPath) {
    WDF_DRIVER_CONFIG config;
    WDF_DRIVER_CONFIG_INIT(&config, EvtDriverDeviceAdd);
    return WdfDriverCreate(driverObject, registryPath, WDF_NO_OBJECT_ATTRIBUTES, &config, nullptr);
}

platform::pnp::DeviceNode* FindBus(platform::pnp::PnpManager& pnp) {
    // Matches on the instance id; the const_cast lets callers remove the node.
    for (const platform::pnp::DeviceNode* n : pnp.Devices())
        if (n->InstanceId() == kInstanceId)
            return const_cast<platform::pnp::DeviceNode*>(n);
    return nullptr;
}

}  // namespace

platform::pnp::DeviceNode* AttachBus(platform::Machine& machine) {
    auto& pnp = machine.Component<platform::pnp::PnpManager>();
    // Only one bus per machine: a second attach returns null and installs nothing.
    if (FindBus(pnp) != nullptr)
        return nullptr;
    platform::pnp::DriverPackage package;
    package.service = kServiceName;
    package.hardwareIds = {kHardwareId};
    package.entry = DriverEntry;
    // The package goes in first so that the driver can bind as soon as the device is reported.
    pnp.InstallDriver(std::move(package));
    auto pdo = std::make_shared<PhysicalDevice>(kInstanceId, std::vector<std::string>{kHardwareId},
                                                std::make_shared<RootEnumerated>());
    pdo->SetSetup({"System", "Serial touch bus enumerator", ""});
    return pnp.AddDevice(std::move(pdo));
}

void RemoveBus(platform::Machine& machine) {
    auto* pnp = machine.FindComponent<platform::pnp::PnpManager>();
    if (pnp == nullptr)
        return;
    if (platform::pnp::DeviceNode* bus = FindBus(*pnp))
        pnp->RemoveDevice(bus, false);
}

}  // namespace sim::wirebus
