// The machine's Plug and Play manager and device tree: binds the installed driver that a device's
// hardware id names, runs its lifecycle, hands the started stack to the class service above it
// and keeps the device interfaces with their arrival and removal notices.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/sync.h"
#include "platform/kernel/physical_device.h"
#include "platform/kernel/wdf_device.h"
#include "platform/kernel/wdf_driver.h"
#include "platform/pnp/device_setup.h"

namespace platform {
class Machine;
}

namespace platform::pnp {

using kernel::NTSTATUS;

// What an installation tells the manager about a driver.
struct DriverPackage {
    std::string service;                   // "YolUSB"
    std::vector<std::string> hardwareIds;  // matched case-insensitively as prefixes
    kernel::PDRIVER_INITIALIZE entry = nullptr;
    std::string deviceClass;  // the class service stacked above, e.g. "HIDClass"
};

class DeviceNode;

// A class driver above the device's own drivers (the HID class).
class ClassService {
  public:
    virtual ~ClassService() = default;
    virtual NTSTATUS StartDevice(DeviceNode& node) = 0;
    // The device is going: fail what is outstanding and drop its interfaces.
    virtual void RemoveDevice(DeviceNode& node) = 0;
};

enum class DeviceState { NoDriver, Started, StartFailed, Disabled, Removed };

class DeviceNode {
  public:
    explicit DeviceNode(std::shared_ptr<kernel::PhysicalDevice> pdo) : pdo_(std::move(pdo)) {}
    const kernel::PhysicalDevice& Pdo() const { return *pdo_; }
    const std::string& InstanceId() const { return pdo_->InstanceId(); }
    // The bound driver's device, the one the class service talks to; null without a driver.
    kernel::WdfDevice* Device() const { return device_; }
    const std::string& Service() const { return service_; }
    DeviceState State() const { return state_; }
    NTSTATUS StartStatus() const { return startStatus_; }
    // A number for the node that stays while the device is present (device setup's DevInst).
    std::uint32_t Number() const { return number_; }
    // The bus's setup class when it names one, else the class of the driver package that matches
    // the device, else "Unknown".
    SetupClass ClassOfSetup() const;
    // The bus's description, else the device's first hardware id.
    std::string Description() const;
    std::string FriendlyName() const { return pdo_->Setup().friendlyName; }

  private:
    friend class PnpManager;
    std::shared_ptr<kernel::PhysicalDevice> pdo_;
    // Start, stop, removal, enabling and disabling of this device, one at a time; other devices'
    // operations run meanwhile.
    std::unique_ptr<FastMutex> operation_;
    bool removing_ = false;  // a removal has begun: later operations leave the node alone
    kernel::WdfDevice* device_ = nullptr;
    std::string service_;
    std::string deviceClass_;
    DeviceState state_ = DeviceState::NoDriver;
    NTSTATUS startStatus_ = 0;
    std::uint32_t number_ = 0;
    std::string packageClass_;  // the class of the package that matches, bound or not
};

// "\\?\root#wirebus#0000#{d9d49476-...}": the path of an interface a driver created.
std::string DriverInterfacePath(std::string_view instanceId, std::string_view classGuid);

struct InterfaceInfo {
    std::string classGuid;   // "{4d1e55b2-f16f-11cf-88cb-001111000030}"
    std::string path;        // "\\?\hid#vid_7c19&pid_0084&col01#...#{...}"
    std::string instanceId;  // the device's instance id
};

class PnpManager {
  public:
    explicit PnpManager(Machine& machine);
    ~PnpManager();

    void InstallDriver(DriverPackage package);
    void RegisterClassService(std::string deviceClass, ClassService* service);
    void UnregisterClassService(ClassService* service);

    // A bus found a device: load and bind its driver, start it, start the class above it. Returns
    // once the device has started (or failed to); devices added from several threads start
    // together, each on its caller's thread.
    DeviceNode* AddDevice(std::shared_ptr<kernel::PhysicalDevice> pdo);
    // The device is gone (surprise) or being removed; its driver unloads with its last device.
    void RemoveDevice(DeviceNode* node, bool surprise);
    // Device setup: stop and restart a device's stack without it leaving the bus.
    bool DisableDevice(std::string_view instanceId);
    bool EnableDevice(std::string_view instanceId);
    std::vector<const DeviceNode*> Devices() const;
    // Sleep and wake: the started devices leave their working state (D0) and enter it again.
    void SuspendDevices();
    void ResumeDevices();

    // Device interfaces, registered by class services.
    void RegisterInterface(const DeviceNode& node, std::string classGuid, std::string path);
    void RemoveInterfaces(const DeviceNode& node);
    std::vector<InterfaceInfo> Interfaces(std::string_view classGuid) const;
    // The enabled interface with this path (compared without case).
    std::optional<InterfaceInfo> FindInterface(std::string_view path) const;

    // A request from a program to the started device's default queue; completed at once with a
    // failure when the device is gone or not started.
    void SendRequest(std::string_view instanceId, std::shared_ptr<kernel::WdfRequest> request);

    using InterfaceListener = std::function<void(const InterfaceInfo& info, bool arrived)>;
    int SubscribeInterfaces(InterfaceListener listener);
    void UnsubscribeInterfaces(int id);

    bool IsDriverLoaded(std::string_view service) const;
    // How many times a driver's entry ran on this machine.
    int DriverLoadCount(std::string_view service) const;

  private:
    struct LoadedDriver {
        std::string service;
        std::unique_ptr<kernel::DRIVER_OBJECT> object;
        int devices = 0;
    };
    struct Listener {
        int id;
        InterfaceListener callback;
    };

    const DriverPackage* FindPackageLocked(const kernel::PhysicalDevice& pdo) const;
    // The loaded driver of the package (loading it first), counted for one more device so that
    // it cannot unload meanwhile; null when its entry failed.
    LoadedDriver* AcquireDriver(const DriverPackage& package);
    std::vector<ClassService*> ClassServicesFor(const std::string& deviceClass) const;
    std::shared_ptr<DeviceNode> FindNode(std::string_view instanceId);
    std::vector<std::shared_ptr<DeviceNode>> PresentNodes() const;
    // The interfaces the device's driver created, once it has started.
    void EnableDriverInterfaces(const DeviceNode& node);
    void StartNode(DeviceNode& node);
    void StopNode(DeviceNode& node, bool surprise);
    void ReleaseDriverDevice(const std::string& service);
    void Notify(const InterfaceInfo& info, bool arrived);

    Machine& machine_;
    FastMutex loading_;         // one driver load at a time (a driver's entry runs under it)
    mutable std::mutex mutex_;  // the lists only; never held while a driver runs
    std::vector<DriverPackage> packages_;
    std::vector<std::pair<std::string, ClassService*>> classServices_;
    std::vector<std::unique_ptr<LoadedDriver>> drivers_;
    std::vector<std::pair<std::string, int>> loadCounts_;
    std::vector<std::shared_ptr<DeviceNode>> nodes_;
    std::vector<InterfaceInfo> interfaces_;
    std::vector<Listener> listeners_;
    int nextListener_ = 1;
    std::uint32_t nextNodeNumber_ = 1;
};

}  // namespace platform::pnp
