/*
 * Registers the serial driver with a machine: the HID class component is requested first, then the
 * PnP manager is given a package naming the service, its one hardware id, the entry point and
 * HIDClass.
 */
#include "yolser/driver_package.h"

#include "platform/core/machine.h"
#include "platform/hid/hid_class.h"
#include "platform/pnp/pnp_manager.h"
#include "yolser/driver.h"

namespace yolser {

void InstallDriver(platform::Machine& machine) {
    machine.Component<platform::hid::HidClass>();
    platform::pnp::DriverPackage package;
    package.service = kServiceName;
    package.hardwareIds = {kHardwareId};
    package.entry = DriverEntry;
    package.deviceClass = "HIDClass";
    machine.Component<platform::pnp::PnpManager>().InstallDriver(std::move(package));
}

}  // namespace yolser
