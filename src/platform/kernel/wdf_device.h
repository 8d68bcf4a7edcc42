// Device objects: creation from a device-init record, the Plug and Play and power callbacks the
// framework runs for the Plug and Play manager, and request delivery to the default queue.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/win32_types.h"

#include "platform/kernel/physical_device.h"
#include "platform/kernel/wdf_driver.h"
#include "platform/kernel/wdf_queue.h"
#include "platform/kernel/wdf_request.h"

namespace platform::kernel {

enum WDF_POWER_DEVICE_STATE {
    WdfPowerDeviceInvalid = 0,
    WdfPowerDeviceD0 = 1,
    WdfPowerDeviceD1 = 2,
    WdfPowerDeviceD2 = 3,
    WdfPowerDeviceD3 = 4,
    WdfPowerDeviceD3Final = 5,
};

struct WdfCmResList;
using WDFCMRESLIST = WdfCmResList*;

using PFN_WDF_DEVICE_D0_ENTRY = NTSTATUS (*)(WDFDEVICE device, WDF_POWER_DEVICE_STATE previous);
using PFN_WDF_DEVICE_D0_EXIT = NTSTATUS (*)(WDFDEVICE device, WDF_POWER_DEVICE_STATE target);
using PFN_WDF_DEVICE_PREPARE_HARDWARE = NTSTATUS (*)(WDFDEVICE device, WDFCMRESLIST raw,
                                                     WDFCMRESLIST translated);
using PFN_WDF_DEVICE_RELEASE_HARDWARE = NTSTATUS (*)(WDFDEVICE device, WDFCMRESLIST translated);
using PFN_WDF_DEVICE_SELF_MANAGED_IO_CLEANUP = void (*)(WDFDEVICE device);
using PFN_WDF_DEVICE_SURPRISE_REMOVAL = void (*)(WDFDEVICE device);

struct WDF_PNPPOWER_EVENT_CALLBACKS {
    PFN_WDF_DEVICE_D0_ENTRY EvtDeviceD0Entry = nullptr;
    PFN_WDF_DEVICE_D0_EXIT EvtDeviceD0Exit = nullptr;
    PFN_WDF_DEVICE_PREPARE_HARDWARE EvtDevicePrepareHardware = nullptr;
    PFN_WDF_DEVICE_RELEASE_HARDWARE EvtDeviceReleaseHardware = nullptr;
    PFN_WDF_DEVICE_SELF_MANAGED_IO_CLEANUP EvtDeviceSelfManagedIoCleanup = nullptr;
    PFN_WDF_DEVICE_SURPRISE_REMOVAL EvtDeviceSurpriseRemoval = nullptr;
};
inline void WDF_PNPPOWER_EVENT_CALLBACKS_INIT(WDF_PNPPOWER_EVENT_CALLBACKS* callbacks) {
    *callbacks = WDF_PNPPOWER_EVENT_CALLBACKS{};
}

struct WDF_DEVICE_PNP_CAPABILITIES {
    WDF_TRI_STATE LockSupported = WdfUseDefault;
    WDF_TRI_STATE EjectSupported = WdfUseDefault;
    WDF_TRI_STATE Removable = WdfUseDefault;
    WDF_TRI_STATE DockDevice = WdfUseDefault;
    WDF_TRI_STATE UniqueID = WdfUseDefault;
    WDF_TRI_STATE SilentInstall = WdfUseDefault;
    WDF_TRI_STATE SurpriseRemovalOK = WdfUseDefault;
    WDF_TRI_STATE HardwareDisabled = WdfUseDefault;
    WDF_TRI_STATE NoDisplayInUI = WdfUseDefault;
    std::uint32_t Address = 0xFFFFFFFFu;
    std::uint32_t UINumber = 0xFFFFFFFFu;
};
inline void WDF_DEVICE_PNP_CAPABILITIES_INIT(WDF_DEVICE_PNP_CAPABILITIES* caps) {
    *caps = WDF_DEVICE_PNP_CAPABILITIES{};
}

struct WDFDEVICE_INIT {
    WdfDriver* Driver = nullptr;
    const PhysicalDevice* Pdo = nullptr;
    bool Filter = false;
    bool PowerPolicyOwner = true;
    WDF_PNPPOWER_EVENT_CALLBACKS PnpPower;
    bool Consumed = false;
    WdfDevice* Created = nullptr;  // the device WdfDeviceCreate made from this record
};

void WdfFdoInitSetFilter(PWDFDEVICE_INIT init);
void WdfDeviceInitSetPowerPolicyOwnership(PWDFDEVICE_INIT init, bool owner);
void WdfDeviceInitSetPnpPowerEventCallbacks(PWDFDEVICE_INIT init,
                                            const WDF_PNPPOWER_EVENT_CALLBACKS* callbacks);

class WdfDevice : public WdfObject {
  public:
    WdfDevice(WdfDriver& driver, const WDFDEVICE_INIT& init);

    WdfDriver& Driver() const { return driver_; }
    const PhysicalDevice& Pdo() const { return *pdo_; }
    bool IsFilter() const { return filter_; }
    const WDF_DEVICE_PNP_CAPABILITIES& PnpCapabilities() const { return caps_; }
    void SetPnpCapabilities(const WDF_DEVICE_PNP_CAPABILITIES& caps) { caps_ = caps; }

    WdfQueue* DefaultQueue() const;
    void AddQueue(WdfQueue* queue);

    // --- Driven by the Plug and Play manager -----------------------------------------------
    // Prepare hardware, then enter D0; a failure releases what was prepared.
    NTSTATUS Start();
    // Leaves D0, purges the queues, releases the hardware. Idempotent.
    void Stop(bool surprise);
    bool IsStarted() const { return started_.load(); }
    // Sleep: a started device leaves D0 for D3 and comes back; each does nothing when the device
    // is not in the state it leaves.
    void EnterSleep();
    NTSTATUS LeaveSleep();
    bool IsInD0() const { return inD0_.load(); }

    // Delivers a request from above to the default queue, or fails it when the device is gone.
    void Send(std::shared_ptr<WdfRequest> request);

    // Interface classes ("{d9d49476-...}") the driver created on the device; the Plug and Play
    // manager enables them once the device has started.
    void AddInterfaceClass(std::string classGuid);
    std::vector<std::string> InterfaceClasses() const;

  private:
    WdfDriver& driver_;
    const PhysicalDevice* pdo_;
    bool filter_;
    WDF_PNPPOWER_EVENT_CALLBACKS callbacks_;
    WDF_DEVICE_PNP_CAPABILITIES caps_;
    mutable std::mutex mutex_;
    std::vector<WdfQueue*> queues_;
    std::vector<std::string> interfaceClasses_;
    std::atomic<bool> started_{false};
    std::atomic<bool> removed_{false};
    bool prepared_ = false;
    std::atomic<bool> inD0_{false};
};

NTSTATUS WdfDeviceCreate(PWDFDEVICE_INIT* init, const WDF_OBJECT_ATTRIBUTES* attributes,
                         WDFDEVICE* device);
void WdfDeviceSetPnpCapabilities(WDFDEVICE device, const WDF_DEVICE_PNP_CAPABILITIES* caps);
WDFDRIVER WdfDeviceGetDriver(WDFDEVICE device);
WDFQUEUE WdfDeviceGetDefaultQueue(WDFDEVICE device);
// A device interface of the class; programs find it once the device has started. The reference
// string is not used (one interface per class and device).
NTSTATUS WdfDeviceCreateDeviceInterface(WDFDEVICE device, const win32::GUID* interfaceClass,
                                        PCUNICODE_STRING referenceString);
// "{d9d49476-53e5-45bd-84c1-250aa24ab073}"
std::string InterfaceClassText(const win32::GUID& guid);

// A spin lock; held only for short stretches that never wait.
class WdfSpinLock : public WdfObject {
  public:
    void Acquire() { mutex_.lock(); }
    void Release() { mutex_.unlock(); }

  private:
    std::mutex mutex_;
};
using WDFSPINLOCK = WdfSpinLock*;

NTSTATUS WdfSpinLockCreate(const WDF_OBJECT_ATTRIBUTES* attributes, WDFSPINLOCK* lock);
inline void WdfSpinLockAcquire(WDFSPINLOCK lock) {
    lock->Acquire();
}
inline void WdfSpinLockRelease(WDFSPINLOCK lock) {
    lock->Release();
}

}  // namespace platform::kernel
