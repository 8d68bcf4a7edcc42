#include "platform/serial/com_ports.h"

#include <algorithm>

#include "platform/core/machine.h"
#include "platform/kernel/physical_device.h"
#include "platform/kernel/wdf_io_target.h"
#include "platform/pnp/pnp_manager.h"

namespace platform::serial {

namespace {

constexpr int kHighestPort = 256;

// SERIALCOMM maps \Device\Serial with a zero-based index to COMn, so COM3 is recorded as
// \Device\Serial2. If creating either key fails, only that part is skipped.
void RecordPort(Registry& registry, int number) {
    RegKey map;
    if (registry.Create(RootKey::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM", map) ==
        win32::ERROR_SUCCESS)
        map.SetString("\\Device\\Serial" + std::to_string(number - 1), ComPortName(number));
    RegKey node;
    if (registry.Create(RootKey::LocalMachine,
                        "SYSTEM\\CurrentControlSet\\Enum\\" + ComPortInstanceId(number),
                        node) != win32::ERROR_SUCCESS)
        return;
    node.SetString("Class", "Ports");
    node.SetString("ClassGUID", kPortsClassGuid);
    node.SetString("FriendlyName", ComPortFriendlyName(number));
    RegKey parameters;
    if (node.CreateSubKey("Device Parameters", parameters) == win32::ERROR_SUCCESS)
        parameters.SetString("PortName", ComPortName(number));
}

// Only the SERIALCOMM value is deleted; the Enum key written by RecordPort stays.
void ForgetPort(Registry& registry, int number) {
    RegKey map;
    if (registry.Open(RootKey::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM", map) ==
        win32::ERROR_SUCCESS)
        map.DeleteValue("\\Device\\Serial" + std::to_string(number - 1));
}

}  // namespace

std::string ComPortName(int number) {
    return "COM" + std::to_string(number);
}

std::string ComPortFriendlyName(int number) {
    return "Communications Port (" + ComPortName(number) + ")";
}

std::string ComPortInstanceId(int number) {
    return "ACPI\\PNP0501\\" + std::to_string(number);
}

ComPorts::ComPorts(Machine& machine) : machine_(machine) {
    // Both outlive the ports: the names and device nodes are taken down with them.
    machine_.Component<kernel::DeviceNameDirectory>();
    machine_.Component<pnp::PnpManager>();
}

ComPorts::~ComPorts() {
    // Numbers returns a copy, so RemovePort can change ports_ while this loop runs.
    for (int number : Numbers())
        RemovePort(number);
}

std::shared_ptr<ComPort> ComPorts::AddPort(int number, std::unique_ptr<SerialLine> line) {
    if (number < 1 || number > kHighestPort || line == nullptr)
        return nullptr;
    std::shared_ptr<ComPort> port;
    {
        std::lock_guard lock(mutex_);
        // The duplicate check and the insert share one lock, so two adds of the same number cannot
        // both succeed.
        if (std::any_of(ports_.begin(), ports_.end(),
                        [number](const Entry& e) { return e.number == number; }))
            return nullptr;
        port = std::make_shared<ComPort>(number, std::move(line));
        // The entry holds a null node until the PnP manager has added the device.
        ports_.push_back(Entry{number, port, nullptr});
    }
    // The name, registry and device node are set up without holding the list lock.
    machine_.Component<kernel::DeviceNameDirectory>().Register("\\??\\" + ComPortName(number),
                                                               port);
    RecordPort(machine_.Registry(), number);
    auto pdo = std::make_shared<kernel::PhysicalDevice>(
        ComPortInstanceId(number), std::vector<std::string>{"ACPI\\PNP0501", "*PNP0501"}, port);
    pdo->SetSetup({"Ports", "Communications Port", ComPortFriendlyName(number)});
    pnp::DeviceNode* node = machine_.Component<pnp::PnpManager>().AddDevice(std::move(pdo));
    // The entry is found again by number because the list may have changed while the lock was
    // released. If the port was removed in the meantime, no entry receives the node.
    std::lock_guard lock(mutex_);
    for (Entry& e : ports_)
        if (e.number == number)
            e.node = node;
    return port;
}

void ComPorts::RemovePort(int number) {
    Entry gone{};
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(ports_.begin(), ports_.end(),
                               [number](const Entry& e) { return e.number == number; });
        if (it == ports_.end())
            return;
        gone = std::move(*it);
        ports_.erase(it);
    }
    machine_.Component<kernel::DeviceNameDirectory>().Unregister("\\??\\" + ComPortName(number));
    ForgetPort(machine_.Registry(), number);
    // When no PnP manager is found, the node is left alone.
    if (auto* pnp = machine_.FindComponent<pnp::PnpManager>())
        pnp->RemoveDevice(gone.node, true);
}

std::shared_ptr<ComPort> ComPorts::Port(int number) const {
    std::lock_guard lock(mutex_);
    for (const Entry& e : ports_)
        if (e.number == number)
            return e.port;
    return nullptr;
}

std::vector<int> ComPorts::Numbers() const {
    std::lock_guard lock(mutex_);
    std::vector<int> out;
    for (const Entry& e : ports_)
        out.push_back(e.number);
    return out;
}

}  // namespace platform::serial
