#include "drivershared/device_setup.h"

namespace yoldrv {

using namespace platform::kernel;

void InitFilterDevice(PWDFDEVICE_INIT deviceInit, const WDF_PNPPOWER_EVENT_CALLBACKS& callbacks) {
    WdfFdoInitSetFilter(deviceInit);
    WdfDeviceInitSetPowerPolicyOwnership(deviceInit, false);
    WDF_PNPPOWER_EVENT_CALLBACKS copy = callbacks;
    WdfDeviceInitSetPnpPowerEventCallbacks(deviceInit, &copy);
}

WDF_DEVICE_PNP_CAPABILITIES TouchDeviceCapabilities() {
    WDF_DEVICE_PNP_CAPABILITIES caps;
    WDF_DEVICE_PNP_CAPABILITIES_INIT(&caps);
    caps.Removable = WdfTrue;
    caps.SilentInstall = WdfTrue;
    caps.SurpriseRemovalOK = WdfTrue;
    return caps;
}

NTSTATUS CreateOwnedSpinLock(WDFOBJECT owner, WDFSPINLOCK* lock) {
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    attributes.ParentObject = owner;
    return WdfSpinLockCreate(&attributes, lock);
}

NTSTATUS CreateHidQueues(WDFDEVICE device,
                         PFN_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL internalControl,
                         WDFQUEUE* readQueue) {
    WDF_IO_QUEUE_CONFIG config;
    WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&config, WdfIoQueueDispatchParallel);
    config.PowerManaged = WdfFalse;
    config.EvtIoInternalDeviceControl = internalControl;
    const NTSTATUS status = WdfIoQueueCreate(device, &config, WDF_NO_OBJECT_ATTRIBUTES, nullptr);
    if (!NT_SUCCESS(status))
        return status;
    WDF_IO_QUEUE_CONFIG_INIT(&config, WdfIoQueueDispatchManual);
    config.PowerManaged = WdfFalse;
    return WdfIoQueueCreate(device, &config, WDF_NO_OBJECT_ATTRIBUTES, readQueue);
}

}  // namespace yoldrv
