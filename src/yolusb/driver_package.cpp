#include "yolusb/driver_package.h"

#include "platform/core/machine.h"
#include "platform/hid/hid_class.h"
#include "platform/pnp/pnp_manager.h"
#include "yolusb/driver.h"

namespace yolusb {

void InstallDriver(platform::Machine& machine) {
    // The HID class must be there before a device of ours starts: it sits on top of it.
    machine.Component<platform::hid::HidClass>();
    platform::pnp::DriverPackage package;
    package.service = kServiceName;
    package.hardwareIds = {"USB\\VID_7C19&"};
    package.entry = DriverEntry;
    package.deviceClass = "HIDClass";
    machine.Component<platform::pnp::PnpManager>().InstallDriver(std::move(package));
}

}  // namespace yolusb
