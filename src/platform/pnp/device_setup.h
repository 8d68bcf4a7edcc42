// Device setup's side of the Plug and Play manager: the setup classes a device node belongs to,
// and the state changes a class installer makes (disable, enable, restart). A test can make the
// changes fail, or ask for a restart of the computer after them.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/win32_types.h"

namespace platform {
class Machine;
}

namespace platform::pnp {

struct SetupClass {
    std::string name;  // "HIDClass"
    win32::GUID guid{};
};

// A known setup class by name (compared without case).
std::optional<SetupClass> FindSetupClass(std::string_view name);
// The class of that name, or the "Unknown" class.
SetupClass SetupClassNamed(std::string_view name);

struct StateChangeResult {
    std::uint32_t error = 0;  // a Windows error code
    bool needsRestart = false;
};

class DeviceSetup {
  public:
    explicit DeviceSetup(Machine& machine);

    StateChangeResult Disable(std::string_view instanceId);
    StateChangeResult Enable(std::string_view instanceId);
    StateChangeResult Restart(std::string_view instanceId);

    // Faults and outcomes a test sets.
    void RefuseStateChanges(bool refuse) { refuse_ = refuse; }
    void RequireRestart(bool require) { requireRestart_ = require; }

  private:
    StateChangeResult Done(bool found) const;

    Machine& machine_;
    std::atomic<bool> refuse_{false};
    std::atomic<bool> requireRestart_{false};
};

}  // namespace platform::pnp
