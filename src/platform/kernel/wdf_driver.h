// The driver object: created by the Plug and Play manager when it loads a driver, carrying the
// framework driver that DriverEntry creates.
#pragma once

#include <memory>
#include <string>

#include "platform/kernel/ntstatus.h"
#include "platform/kernel/wdf_object.h"

namespace platform {
class Machine;
}

namespace platform::kernel {

class WdfDriver;
using WDFDRIVER = WdfDriver*;
struct WDFDEVICE_INIT;
using PWDFDEVICE_INIT = WDFDEVICE_INIT*;

struct UNICODE_STRING {
    std::string Buffer;  // the text, kept narrow here
};
using PCUNICODE_STRING = const UNICODE_STRING*;

struct DRIVER_OBJECT {
    std::string ServiceName;      // "YolUSB"
    UNICODE_STRING RegistryPath;  // "\Registry\Machine\SYSTEM\CurrentControlSet\Services\YolUSB"
    Machine* OwnerMachine = nullptr;
    std::unique_ptr<WdfDriver> Framework;  // set by WdfDriverCreate
    DRIVER_OBJECT();
    ~DRIVER_OBJECT();
};
using PDRIVER_OBJECT = DRIVER_OBJECT*;

using PFN_WDF_DRIVER_DEVICE_ADD = NTSTATUS (*)(WDFDRIVER driver, PWDFDEVICE_INIT deviceInit);
using PFN_WDF_DRIVER_UNLOAD = void (*)(WDFDRIVER driver);
using PDRIVER_INITIALIZE = NTSTATUS (*)(PDRIVER_OBJECT driverObject, PCUNICODE_STRING registryPath);

struct WDF_DRIVER_CONFIG {
    PFN_WDF_DRIVER_DEVICE_ADD EvtDriverDeviceAdd = nullptr;
    PFN_WDF_DRIVER_UNLOAD EvtDriverUnload = nullptr;
};
inline void WDF_DRIVER_CONFIG_INIT(WDF_DRIVER_CONFIG* config, PFN_WDF_DRIVER_DEVICE_ADD add) {
    *config = WDF_DRIVER_CONFIG{};
    config->EvtDriverDeviceAdd = add;
}

class WdfDriver : public WdfObject {
  public:
    WdfDriver(DRIVER_OBJECT& object, const WDF_DRIVER_CONFIG& config)
        : object_(object), config_(config) {}
    DRIVER_OBJECT& Object() const { return object_; }
    const WDF_DRIVER_CONFIG& Config() const { return config_; }
    // Runs the unload callback and the cleanup of the driver's object tree.
    void Unload();

  private:
    DRIVER_OBJECT& object_;
    WDF_DRIVER_CONFIG config_;
    bool unloaded_ = false;
};

NTSTATUS WdfDriverCreate(PDRIVER_OBJECT driverObject, PCUNICODE_STRING registryPath,
                         const WDF_OBJECT_ATTRIBUTES* attributes, const WDF_DRIVER_CONFIG* config,
                         WDFDRIVER* driver);
PDRIVER_OBJECT WdfDriverWdmGetDriverObject(WDFDRIVER driver);

}  // namespace platform::kernel
