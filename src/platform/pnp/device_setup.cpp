/*
 * Maps setup class names to their GUIDs from a fixed table and answers a class installer's
 * disable, enable and restart requests by forwarding them to the machine's PnpManager. Each state
 * change becomes a StateChangeResult. A refusal set by a test returns before the manager is asked.
 * A device the manager cannot find gives the no-such-device code. Success carries the restart flag
 * a test set. Restart is a Disable followed by an Enable.
 */
#include "platform/pnp/device_setup.h"

#include <array>

#include "platform/core/ascii_case.h"
#include "platform/core/machine.h"
#include "platform/pnp/pnp_manager.h"

namespace platform::pnp {

namespace {

constexpr std::uint32_t kErrorNoSuchDevice = 0xE000020B;    // ERROR_NO_SUCH_DEVINST
constexpr std::uint32_t kErrorNotDisableable = 0xE0000231;  // ERROR_NOT_DISABLEABLE

// The last entry must stay "Unknown": SetupClassNamed falls back to kClasses.back().
const std::array<SetupClass, 7> kClasses{{
    {"HIDClass", {0x745a17a0, 0x74d3, 0x11d0, {0xb6, 0xfe, 0x00, 0xa0, 0xc9, 0x0f, 0x57, 0xda}}},
    {"Ports", {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}}},
    {"USB", {0x36fc9e60, 0xc465, 0x11cf, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}}},
    {"Mouse", {0x4d36e96f, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}}},
    {"System", {0x4d36e97d, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}}},
    {"Display", {0x4d36e968, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}}},
    {"Unknown", {0x4d36e97e, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}}},
}};

}  // namespace

std::optional<SetupClass> FindSetupClass(std::string_view name) {
    // Linear search that returns a copy of the first entry whose name matches ignoring case, so
    // "hidclass" gives the "HIDClass" entry.
    for (const SetupClass& c : kClasses) {
        if (EqualNoCase(c.name, name)) {
            return c;
        }
    }
    return std::nullopt;
}

SetupClass SetupClassNamed(std::string_view name) {
    return FindSetupClass(name).value_or(kClasses.back());
}

DeviceSetup::DeviceSetup(Machine& machine) : machine_(machine) {}

// found is what PnpManager's DisableDevice or EnableDevice returned, which is false only when no
// present node has the instance id.
StateChangeResult DeviceSetup::Done(bool found) const {
    if (!found) {
        return {kErrorNoSuchDevice, false};
    }
    return {0, requireRestart_.load()};
}

StateChangeResult DeviceSetup::Disable(std::string_view instanceId) {
    // A refusal returns before the manager is asked, so the device keeps its state.
    if (refuse_) {
        return {kErrorNotDisableable, false};
    }
    return Done(machine_.Component<PnpManager>().DisableDevice(instanceId));
}

StateChangeResult DeviceSetup::Enable(std::string_view instanceId) {
    if (refuse_) {
        return {kErrorNoSuchDevice, false};
    }
    return Done(machine_.Component<PnpManager>().EnableDevice(instanceId));
}

StateChangeResult DeviceSetup::Restart(std::string_view instanceId) {
    const StateChangeResult stopped = Disable(instanceId);
    // When the disable fails, Enable never runs and the disable's error is returned. Otherwise the
    // enable's result, with its restart flag, is the answer.
    return stopped.error != 0 ? stopped : Enable(instanceId);
}

}  // namespace platform::pnp
