#include "platform/kernel/wdf_driver.h"

namespace platform::kernel {

DRIVER_OBJECT::DRIVER_OBJECT() = default;

DRIVER_OBJECT::~DRIVER_OBJECT() {
    if (Framework)
        Framework->Unload();
    Framework.reset();
}

void WdfDriver::Unload() {
    if (unloaded_)
        return;
    unloaded_ = true;
    if (config_.EvtDriverUnload != nullptr)
        config_.EvtDriverUnload(this);
    Cleanup();
}

NTSTATUS WdfDriverCreate(PDRIVER_OBJECT driverObject, PCUNICODE_STRING,
                         const WDF_OBJECT_ATTRIBUTES* attributes, const WDF_DRIVER_CONFIG* config,
                         WDFDRIVER* driver) {
    if (driverObject == nullptr || config == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (driverObject->Framework)
        return STATUS_INVALID_DEVICE_STATE;
    auto object = std::make_unique<WdfDriver>(*driverObject, *config);
    object->Initialize(attributes, nullptr);
    WdfDriver* raw = object.get();
    driverObject->Framework = std::move(object);
    if (driver != nullptr)
        *driver = raw;
    return STATUS_SUCCESS;
}

PDRIVER_OBJECT WdfDriverWdmGetDriverObject(WDFDRIVER driver) {
    return driver != nullptr ? &driver->Object() : nullptr;
}

}  // namespace platform::kernel
