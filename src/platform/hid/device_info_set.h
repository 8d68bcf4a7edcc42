// A device information set of device nodes (not interfaces): what device setup calls read and
// change, one entry per device in the order the Plug and Play manager keeps them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/hid/win32_setup.h"

namespace platform::hid {

struct ClassDeviceSet {
    struct Device {
        std::string instanceId;
        win32::GUID classGuid{};
        std::string className;
        std::string description;
        std::string friendlyName;
        std::vector<std::string> hardwareIds;
        std::string service;
        win32::DWORD devInst = 0;
        std::optional<win32::SP_PROPCHANGE_PARAMS> propertyChange;
        win32::DWORD installFlags = 0;
    };
    std::vector<Device> devices;
};

}  // namespace platform::hid

namespace platform::win32 {

// SetupDiGetClassDevsA for device nodes of a class (all classes with DIGCF_ALLCLASSES).
HDEVINFO OpenClassDeviceSet(const GUID* classGuid, DWORD flags);
bool IsClassDeviceSet(HDEVINFO set);

}  // namespace platform::win32
