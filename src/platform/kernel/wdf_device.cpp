#include "platform/kernel/wdf_device.h"

#include <algorithm>
#include <cstdio>

#include "platform/kernel/kernel_services.h"

namespace platform::kernel {

void WdfFdoInitSetFilter(PWDFDEVICE_INIT init) {
    if (init != nullptr)
        init->Filter = true;
}

void WdfDeviceInitSetPowerPolicyOwnership(PWDFDEVICE_INIT init, bool owner) {
    if (init != nullptr)
        init->PowerPolicyOwner = owner;
}

void WdfDeviceInitSetPnpPowerEventCallbacks(PWDFDEVICE_INIT init,
                                            const WDF_PNPPOWER_EVENT_CALLBACKS* callbacks) {
    if (init != nullptr && callbacks != nullptr)
        init->PnpPower = *callbacks;
}

WdfDevice::WdfDevice(WdfDriver& driver, const WDFDEVICE_INIT& init)
    : driver_(driver), pdo_(init.Pdo), filter_(init.Filter), callbacks_(init.PnpPower) {}

WdfQueue* WdfDevice::DefaultQueue() const {
    std::lock_guard lock(mutex_);
    for (WdfQueue* q : queues_)
        if (q->Config().DefaultQueue)
            return q;
    return nullptr;
}

void WdfDevice::AddQueue(WdfQueue* queue) {
    std::lock_guard lock(mutex_);
    queues_.push_back(queue);
}

NTSTATUS WdfDevice::Start() {
    NTSTATUS status = STATUS_SUCCESS;
    if (callbacks_.EvtDevicePrepareHardware != nullptr)
        status = callbacks_.EvtDevicePrepareHardware(this, nullptr, nullptr);
    if (!NT_SUCCESS(status))
        return status;
    prepared_ = true;
    if (callbacks_.EvtDeviceD0Entry != nullptr)
        status = callbacks_.EvtDeviceD0Entry(this, WdfPowerDeviceD3Final);
    if (!NT_SUCCESS(status)) {
        if (callbacks_.EvtDeviceReleaseHardware != nullptr)
            callbacks_.EvtDeviceReleaseHardware(this, nullptr);
        prepared_ = false;
        return status;
    }
    inD0_ = true;
    started_ = true;
    return STATUS_SUCCESS;
}

void WdfDevice::Stop(bool surprise) {
    if (removed_.exchange(true))
        return;
    started_ = false;
    if (surprise && callbacks_.EvtDeviceSurpriseRemoval != nullptr)
        callbacks_.EvtDeviceSurpriseRemoval(this);
    if (inD0_ && callbacks_.EvtDeviceD0Exit != nullptr)
        callbacks_.EvtDeviceD0Exit(this, WdfPowerDeviceD3Final);
    inD0_ = false;
    std::vector<WdfQueue*> queues;
    {
        std::lock_guard lock(mutex_);
        queues = queues_;
    }
    for (WdfQueue* q : queues)
        q->Purge();
    if (callbacks_.EvtDeviceSelfManagedIoCleanup != nullptr)
        callbacks_.EvtDeviceSelfManagedIoCleanup(this);
    if (prepared_ && callbacks_.EvtDeviceReleaseHardware != nullptr)
        callbacks_.EvtDeviceReleaseHardware(this, nullptr);
    prepared_ = false;
}

void WdfDevice::EnterSleep() {
    if (!started_ || removed_ || !inD0_)
        return;
    if (callbacks_.EvtDeviceD0Exit != nullptr)
        callbacks_.EvtDeviceD0Exit(this, WdfPowerDeviceD3);
    inD0_ = false;
}

NTSTATUS WdfDevice::LeaveSleep() {
    if (!started_ || removed_ || inD0_)
        return STATUS_SUCCESS;
    const NTSTATUS status = callbacks_.EvtDeviceD0Entry != nullptr
                                ? callbacks_.EvtDeviceD0Entry(this, WdfPowerDeviceD3)
                                : STATUS_SUCCESS;
    if (NT_SUCCESS(status))
        inD0_ = true;
    return status;
}

void WdfDevice::Send(std::shared_ptr<WdfRequest> request) {
    WdfQueue* queue = removed_ ? nullptr : DefaultQueue();
    if (queue == nullptr) {
        request->Complete(removed_ ? STATUS_DELETE_PENDING : STATUS_INVALID_DEVICE_REQUEST);
        return;
    }
    queue->Dispatch(std::move(request));
}

void WdfDevice::AddInterfaceClass(std::string classGuid) {
    std::lock_guard lock(mutex_);
    if (std::find(interfaceClasses_.begin(), interfaceClasses_.end(), classGuid) ==
        interfaceClasses_.end())
        interfaceClasses_.push_back(std::move(classGuid));
}

std::vector<std::string> WdfDevice::InterfaceClasses() const {
    std::lock_guard lock(mutex_);
    return interfaceClasses_;
}

std::string InterfaceClassText(const win32::GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

NTSTATUS WdfDeviceCreateDeviceInterface(WDFDEVICE device, const win32::GUID* interfaceClass,
                                        PCUNICODE_STRING) {
    if (device == nullptr || interfaceClass == nullptr)
        return STATUS_INVALID_PARAMETER;
    device->AddInterfaceClass(InterfaceClassText(*interfaceClass));
    return STATUS_SUCCESS;
}

NTSTATUS WdfDeviceCreate(PWDFDEVICE_INIT* init, const WDF_OBJECT_ATTRIBUTES* attributes,
                         WDFDEVICE* device) {
    if (init == nullptr || *init == nullptr || device == nullptr)
        return STATUS_INVALID_PARAMETER;
    WDFDEVICE_INIT& record = **init;
    if (record.Consumed || record.Driver == nullptr || record.Pdo == nullptr)
        return STATUS_INVALID_DEVICE_STATE;
    auto object = std::make_unique<WdfDevice>(*record.Driver, record);
    object->Initialize(attributes, record.Driver);
    WdfDevice* raw = object.get();
    AdoptObject(std::move(object), raw->Parent());
    record.Consumed = true;
    record.Created = raw;
    *init = nullptr;  // the framework owns the init record from here on
    *device = raw;
    return STATUS_SUCCESS;
}

void WdfDeviceSetPnpCapabilities(WDFDEVICE device, const WDF_DEVICE_PNP_CAPABILITIES* caps) {
    if (device != nullptr && caps != nullptr)
        device->SetPnpCapabilities(*caps);
}

WDFDRIVER WdfDeviceGetDriver(WDFDEVICE device) {
    return device != nullptr ? &device->Driver() : nullptr;
}

WDFQUEUE WdfDeviceGetDefaultQueue(WDFDEVICE device) {
    return device != nullptr ? device->DefaultQueue() : nullptr;
}

NTSTATUS WdfSpinLockCreate(const WDF_OBJECT_ATTRIBUTES* attributes, WDFSPINLOCK* lock) {
    if (lock == nullptr)
        return STATUS_INVALID_PARAMETER;
    auto object = std::make_unique<WdfSpinLock>();
    object->Initialize(attributes, CurrentDriverObjectRoot());
    WdfSpinLock* raw = object.get();
    AdoptObject(std::move(object), raw->Parent());
    *lock = raw;
    return STATUS_SUCCESS;
}

}  // namespace platform::kernel
