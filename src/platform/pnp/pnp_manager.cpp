/*
 * Runs each device node's lifecycle. AddDevice lists a node and starts it: it finds a
 * DriverPackage by hardware-id prefix, loads the package's driver once per service, lets the
 * driver create its WDF device, starts that device and the class services for the package's class,
 * and then publishes the driver's interfaces. StopNode undoes these steps in reverse and drops the
 * driver's device count, unloading the driver at zero. mutex_ guards only the lists and is
 * released before driver or listener code runs. Each node's operation lock serializes work on that
 * one node.
 */
#include "platform/pnp/pnp_manager.h"

#include <algorithm>
#include <cctype>

#include "platform/core/ascii_case.h"
#include "platform/core/machine.h"
#include "platform/kernel/kernel_services.h"

namespace platform::pnp {

namespace {

// Releases the operation lock however the operation ends.
class OperationGuard {
  public:
    // Acquired in the constructor and released in the destructor, so early returns and exceptions
    // from driver code still release the lock.
    explicit OperationGuard(FastMutex& m) : m_(m) { m_.Acquire(); }
    ~OperationGuard() { m_.Release(); }

  private:
    FastMutex& m_;
};

}  // namespace

// Each candidate goes through SetupClassNamed, so a name missing from the table yields the
// "Unknown" class rather than falling through to the next source.
SetupClass DeviceNode::ClassOfSetup() const {
    if (!pdo_->Setup().setupClass.empty())
        return SetupClassNamed(pdo_->Setup().setupClass);
    if (!deviceClass_.empty())
        return SetupClassNamed(deviceClass_);
    return SetupClassNamed(packageClass_);
}

std::string DeviceNode::Description() const {
    if (!pdo_->Setup().description.empty())
        return pdo_->Setup().description;
    // With no description and no hardware ids the result is an empty string.
    return pdo_->HardwareIds().empty() ? std::string() : pdo_->HardwareIds().front();
}

PnpManager::PnpManager(Machine& machine) : machine_(machine), loading_(machine.Clock()) {}

PnpManager::~PnpManager() {
    // Driver code reaches its machine through the calling thread's binding.
    std::unique_ptr<MachineScope> scope;
    // A scope is pushed only when the destroying thread is not already bound to this machine.
    // Locals are destroyed in reverse order, so the scope outlives the driver unloads below.
    if (TryThisMachine() != &machine_)
        scope = std::make_unique<MachineScope>(machine_);
    // Devices still present when the machine ends are removed in reverse order of arrival.
    std::vector<std::shared_ptr<DeviceNode>> nodes;
    {
        std::lock_guard lock(mutex_);
        // Removals run on a copy because RemoveDevice takes mutex_ itself and erases from nodes_.
        nodes = nodes_;
    }
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        RemoveDevice(it->get(), true);
    std::vector<std::unique_ptr<LoadedDriver>> drivers;
    {
        std::lock_guard lock(mutex_);
        // Drivers still listed are moved out under the lock and destroyed at the end of the
        // destructor, outside it.
        drivers.swap(drivers_);
    }
}

void PnpManager::InstallDriver(DriverPackage package) {
    std::lock_guard lock(mutex_);
    packages_.push_back(std::move(package));
}

void PnpManager::RegisterClassService(std::string deviceClass, ClassService* service) {
    std::lock_guard lock(mutex_);
    classServices_.emplace_back(std::move(deviceClass), service);
}

void PnpManager::UnregisterClassService(ClassService* service) {
    std::lock_guard lock(mutex_);
    std::erase_if(classServices_, [service](const auto& e) { return e.second == service; });
}

// The caller must hold mutex_. The returned pointer points into packages_ and stays usable only
// while the lock is held, since InstallDriver may reallocate the vector. With ids
// {"USB\VID_1&PID_2&REV_3", "USB\VID_1"} and pattern "usb\vid_1&pid_2", the first id matches.
const DriverPackage* PnpManager::FindPackageLocked(const kernel::PhysicalDevice& pdo) const {
    // The most specific hardware id wins, as an installation ranks its matches.
    for (const std::string& id : pdo.HardwareIds())
        for (const DriverPackage& p : packages_)
            for (const std::string& pattern : p.hardwareIds)
                if (StartsWithNoCase(id, pattern))
                    return &p;
    return nullptr;
}

PnpManager::LoadedDriver* PnpManager::AcquireDriver(const DriverPackage& package) {
    // Held for the whole call, so two devices of one service never run its entry twice. The second
    // caller waits, then finds the driver in drivers_.
    OperationGuard loading(loading_);
    {
        std::lock_guard lock(mutex_);
        for (auto& d : drivers_)
            if (EqualNoCase(d->service, package.service)) {
                // An already loaded driver only gains a device reference. Its entry does not run
                // again and its load count stays.
                ++d->devices;
                return d.get();
            }
        // The load count rises before the entry runs, so DriverLoadCount also counts entries that
        // then fail.
        bool counted = false;
        for (auto& [name, count] : loadCounts_)
            if (EqualNoCase(name, package.service)) {
                ++count;
                counted = true;
            }
        if (!counted)
            loadCounts_.emplace_back(package.service, 1);
    }
    auto driver = std::make_unique<LoadedDriver>();
    driver->service = package.service;
    driver->object = std::make_unique<kernel::DRIVER_OBJECT>();
    driver->object->ServiceName = package.service;
    driver->object->RegistryPath.Buffer =
        "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\" + package.service;
    driver->object->OwnerMachine = &machine_;
    // The entry runs outside mutex_ but under loading_, so it may call the manager's list
    // operations.
    const NTSTATUS status = package.entry(driver->object.get(), &driver->object->RegistryPath);
    // An entry that succeeds without creating its framework driver counts as failed. The
    // half-built driver is freed on return and never listed.
    if (!kernel::NT_SUCCESS(status) || !driver->object->Framework) {
        kernel::DbgPrint("PnP: DriverEntry of %s failed with 0x%08X\n", package.service.c_str(),
                         static_cast<unsigned>(status));
        return nullptr;
    }
    // This first count is the caller's device. ReleaseDriverDevice unloads the driver when the
    // count drops to zero.
    driver->devices = 1;
    std::lock_guard lock(mutex_);
    drivers_.push_back(std::move(driver));
    return drivers_.back().get();
}

DeviceNode* PnpManager::AddDevice(std::shared_ptr<kernel::PhysicalDevice> pdo) {
    auto node = std::make_shared<DeviceNode>(std::move(pdo));
    node->operation_ = std::make_unique<FastMutex>(machine_.Clock());
    // The node is listed before its start, so that a removal meanwhile finds it and waits.
    OperationGuard op(*node->operation_);
    {
        std::lock_guard lock(mutex_);
        nodes_.push_back(node);
        // Numbers come from a counter starting at 1 and are never reused, so a removed node's
        // number is not handed out again.
        node->number_ = nextNodeNumber_++;
    }
    // StartNode runs with the node's operation lock held and mutex_ released. The returned pointer
    // stays usable only until the node is removed.
    StartNode(*node);
    return node.get();
}

// Returns a copy so the services can be called without mutex_. Several services may be registered
// for one class.
std::vector<ClassService*> PnpManager::ClassServicesFor(const std::string& deviceClass) const {
    std::lock_guard lock(mutex_);
    std::vector<ClassService*> out;
    for (auto& [cls, service] : classServices_)
        if (EqualNoCase(cls, deviceClass))
            out.push_back(service);
    return out;
}

// Runs with the node's operation lock held and without the data lock: driver callbacks may wait.
void PnpManager::StartNode(DeviceNode& node) {
    // The package is copied because driver code runs after mutex_ is released, and the pointer
    // into packages_ would not survive a concurrent InstallDriver.
    DriverPackage package;
    {
        std::lock_guard lock(mutex_);
        const DriverPackage* found = FindPackageLocked(node.Pdo());
        if (found == nullptr) {
            node.state_ = DeviceState::NoDriver;
            return;
        }
        package = *found;
        // Set before binding, so ClassOfSetup reports the matching package's class even when
        // loading or starting fails.
        node.packageClass_ = package.deviceClass;
    }
    // On success this holds one device count for this node, which each failure path below gives
    // back.
    LoadedDriver* driver = AcquireDriver(package);
    if (driver == nullptr) {
        node.state_ = DeviceState::StartFailed;
        return;
    }
    kernel::WdfDriver* wdf = driver->object->Framework.get();
    kernel::WDFDEVICE_INIT init;
    init.Driver = wdf;
    init.Pdo = &node.Pdo();
    kernel::PWDFDEVICE_INIT initPointer = &init;
    // A driver without an EvtDriverDeviceAdd callback cannot take the device.
    NTSTATUS status = wdf->Config().EvtDriverDeviceAdd != nullptr
                          ? wdf->Config().EvtDriverDeviceAdd(wdf, initPointer)
                          : kernel::STATUS_INVALID_DEVICE_REQUEST;
    // The callback must both succeed and create a device through init. Success without a device is
    // turned into a failure.
    if (kernel::NT_SUCCESS(status) && init.Created == nullptr)
        status = kernel::STATUS_UNSUCCESSFUL;
    if (!kernel::NT_SUCCESS(status)) {
        // A device the callback created before failing is deleted here, since the node never takes
        // it.
        if (init.Created != nullptr)
            kernel::WdfObjectDelete(init.Created);
        node.state_ = DeviceState::StartFailed;
        node.startStatus_ = status;
        ReleaseDriverDevice(package.service);
        return;
    }
    // From here the node holds the device and the driver count. If Start or a class service fails,
    // they stay until StopNode releases them.
    node.device_ = init.Created;
    node.service_ = package.service;
    node.deviceClass_ = package.deviceClass;
    status = node.device_->Start();
    if (kernel::NT_SUCCESS(status)) {
        for (ClassService* service : ClassServicesFor(node.deviceClass_))
            status = service->StartDevice(node);
    }
    node.startStatus_ = status;
    node.state_ = kernel::NT_SUCCESS(status) ? DeviceState::Started : DeviceState::StartFailed;
    // Interfaces are published only for a started device.
    if (kernel::NT_SUCCESS(status))
        EnableDriverInterfaces(node);
    if (!kernel::NT_SUCCESS(status))
        kernel::DbgPrint("PnP: %s did not start (0x%08X)\n", node.InstanceId().c_str(),
                         static_cast<unsigned>(status));
}

void PnpManager::StopNode(DeviceNode& node, bool surprise) {
    // Nodes without a device have nothing to stop: no driver, a failure before creation, or
    // already disabled. This also makes a second stop do nothing.
    if (node.device_ == nullptr)
        return;
    // Teardown runs top-down. Class services go first, then interface removal notices, then the
    // device's stop and delete, and last the driver count, which may unload the driver.
    for (ClassService* service : ClassServicesFor(node.deviceClass_))
        service->RemoveDevice(node);
    RemoveInterfaces(node);
    node.device_->Stop(surprise);
    kernel::WdfObjectDelete(node.device_);
    node.device_ = nullptr;
    ReleaseDriverDevice(node.service_);
}

// A driver without devices unloads.
void PnpManager::ReleaseDriverDevice(const std::string& service) {
    // Holds the driver taken out of the list, so its destruction runs after mutex_ is released.
    std::unique_ptr<LoadedDriver> unloading;
    {
        std::lock_guard lock(mutex_);
        for (auto it = drivers_.begin(); it != drivers_.end(); ++it) {
            if (!EqualNoCase((*it)->service, service))
                continue;
            // Only the first matching entry is considered. A service not in the list changes
            // nothing.
            if (--(*it)->devices == 0) {
                unloading = std::move(*it);
                drivers_.erase(it);
            }
            break;
        }
    }
    // unloading (if any) is destroyed here, outside the data lock
}

void PnpManager::RemoveDevice(DeviceNode* node, bool surprise) {
    if (node == nullptr)
        return;
    // nodes_ loses its reference below, so this pointer keeps the node alive until the stop
    // finishes.
    std::shared_ptr<DeviceNode> held;  // keeps the node while its start, if any, finishes
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(nodes_.begin(), nodes_.end(),
                               [node](const auto& n) { return n.get() == node; });
        // Unknown nodes and a second removal of the same node return at once. The flag set next
        // makes FindNode and PresentNodes skip the node.
        if (it == nodes_.end() || (*it)->removing_)
            return;
        held = *it;
        held->removing_ = true;
    }
    // Waits for any start, enable, disable, sleep or request in progress on this node.
    OperationGuard op(*held->operation_);
    StopNode(*held, surprise);
    // The data lock is taken while the operation lock is held. It is released first because it is
    // declared later.
    std::lock_guard lock(mutex_);
    held->state_ = DeviceState::Removed;
    std::erase(nodes_, held);
}

std::shared_ptr<DeviceNode> PnpManager::FindNode(std::string_view instanceId) {
    std::lock_guard lock(mutex_);
    for (auto& n : nodes_)
        if (!n->removing_ && EqualNoCase(n->InstanceId(), instanceId))
            return n;
    return nullptr;
}

bool PnpManager::DisableDevice(std::string_view instanceId) {
    const std::shared_ptr<DeviceNode> node = FindNode(instanceId);
    if (node == nullptr)
        return false;
    OperationGuard op(*node->operation_);
    // Already disabled or removed nodes are left as they are, and the call still reports success.
    if (node->state_ != DeviceState::Disabled && node->state_ != DeviceState::Removed) {
        StopNode(*node, false);
        node->state_ = DeviceState::Disabled;
    }
    return true;
}

bool PnpManager::EnableDevice(std::string_view instanceId) {
    const std::shared_ptr<DeviceNode> node = FindNode(instanceId);
    if (node == nullptr)
        return false;
    OperationGuard op(*node->operation_);
    // Only a disabled node restarts, and it may end in StartFailed. Any other state is left alone
    // and true is still returned.
    if (node->state_ == DeviceState::Disabled)
        StartNode(*node);
    return true;
}

std::vector<std::shared_ptr<DeviceNode>> PnpManager::PresentNodes() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<DeviceNode>> nodes;
    for (const auto& n : nodes_)
        if (!n->removing_)
            nodes.push_back(n);
    return nodes;
}

void PnpManager::SuspendDevices() {
    const std::vector<std::shared_ptr<DeviceNode>> nodes = PresentNodes();
    // Children of a bus would go first; the devices here sit on buses of their own.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        OperationGuard op(*(*it)->operation_);
        // Failed, disabled and driverless nodes are skipped.
        if ((*it)->state_ == DeviceState::Started && (*it)->device_ != nullptr)
            (*it)->device_->EnterSleep();
    }
}

void PnpManager::ResumeDevices() {
    for (const std::shared_ptr<DeviceNode>& node : PresentNodes()) {
        OperationGuard op(*node->operation_);
        if (node->state_ == DeviceState::Started && node->device_ != nullptr)
            node->device_->LeaveSleep();
    }
}

// Includes nodes whose removal has begun. The pointers stay usable only while the nodes remain
// listed.
std::vector<const DeviceNode*> PnpManager::Devices() const {
    std::lock_guard lock(mutex_);
    std::vector<const DeviceNode*> out;
    for (auto& n : nodes_)
        out.push_back(n.get());
    return out;
}

void PnpManager::RegisterInterface(const DeviceNode& node, std::string classGuid,
                                   std::string path) {
    // The instance id is copied, so the entry does not depend on the node.
    InterfaceInfo info{std::move(classGuid), std::move(path), node.InstanceId()};
    {
        std::lock_guard lock(mutex_);
        interfaces_.push_back(info);
    }
    // Listeners are told after mutex_ is released, so they may call back into the manager.
    Notify(info, true);
}

// Backslashes become '#', other characters of the instance id are lowercased, and the class GUID
// is appended unchanged. "ROOT\WIREBUS\0000" with "{X}" gives "\\?\root#wirebus#0000#{X}".
std::string DriverInterfacePath(std::string_view instanceId, std::string_view classGuid) {
    std::string path = "\\\\?\\";
    for (char c : instanceId)
        path += c == '\\' ? '#' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    path += '#';
    path += classGuid;
    return path;
}

void PnpManager::EnableDriverInterfaces(const DeviceNode& node) {
    // Each interface class the driver's device lists gets one interface and one arrival notice, in
    // the order listed.
    for (const std::string& classGuid : node.device_->InterfaceClasses())
        RegisterInterface(node, classGuid, DriverInterfacePath(node.InstanceId(), classGuid));
}

std::optional<InterfaceInfo> PnpManager::FindInterface(std::string_view path) const {
    std::lock_guard lock(mutex_);
    // The first case-insensitive path match wins.
    for (const auto& i : interfaces_)
        if (EqualNoCase(i.path, path))
            return i;
    return std::nullopt;
}

void PnpManager::SendRequest(std::string_view instanceId,
                             std::shared_ptr<kernel::WdfRequest> request) {
    const std::shared_ptr<DeviceNode> node = FindNode(instanceId);
    // A missing or removing device gets its request completed at once, without queueing it.
    if (node == nullptr) {
        request->Complete(kernel::STATUS_NO_SUCH_DEVICE);
        return;
    }
    // The device cannot be stopped and deleted while its queue takes the request.
    OperationGuard op(*node->operation_);
    // A device that failed to start or is disabled completes the request as not connected.
    if (node->state_ != DeviceState::Started || node->device_ == nullptr) {
        request->Complete(kernel::STATUS_DEVICE_NOT_CONNECTED);
        return;
    }
    node->device_->Send(std::move(request));
}

void PnpManager::RemoveInterfaces(const DeviceNode& node) {
    std::vector<InterfaceInfo> removed;
    {
        std::lock_guard lock(mutex_);
        for (auto it = interfaces_.begin(); it != interfaces_.end();) {
            // Exact comparison against the instance id that RegisterInterface copied from the
            // node.
            if (it->instanceId == node.InstanceId()) {
                removed.push_back(*it);
                it = interfaces_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // One removal notice per removed interface, sent after the lock is released.
    for (const auto& info : removed)
        Notify(info, false);
}

std::vector<InterfaceInfo> PnpManager::Interfaces(std::string_view classGuid) const {
    std::lock_guard lock(mutex_);
    std::vector<InterfaceInfo> out;
    for (const auto& i : interfaces_)
        if (EqualNoCase(i.classGuid, classGuid))
            out.push_back(i);
    return out;
}

int PnpManager::SubscribeInterfaces(InterfaceListener listener) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(Listener{nextListener_, std::move(listener)});
    // Ids start at 1 and only grow, so an id is never reused.
    return nextListener_++;
}

void PnpManager::UnsubscribeInterfaces(int id) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

void PnpManager::Notify(const InterfaceInfo& info, bool arrived) {
    // Callbacks are copied under the lock and called without it, so a listener unsubscribed after
    // the copy can still get this notice.
    std::vector<InterfaceListener> callbacks;
    {
        std::lock_guard lock(mutex_);
        for (auto& l : listeners_)
            callbacks.push_back(l.callback);
    }
    for (auto& c : callbacks)
        c(info, arrived);
}

bool PnpManager::IsDriverLoaded(std::string_view service) const {
    std::lock_guard lock(mutex_);
    for (auto& d : drivers_)
        if (EqualNoCase(d->service, service))
            return true;
    return false;
}

int PnpManager::DriverLoadCount(std::string_view service) const {
    std::lock_guard lock(mutex_);
    for (auto& [name, count] : loadCounts_)
        if (EqualNoCase(name, service))
            return count;
    return 0;
}

}  // namespace platform::pnp
