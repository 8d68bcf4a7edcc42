#include "runner.h"

#include <nlohmann/json.hpp>

#include "platform/core/machine.h"

namespace yolsim {

int RunScenario(const Scenario& scenario, std::ostream& out, const RunOptions& options) {
    platform::MachineOptions machineOptions;
    machineOptions.clock = options.clock;
    machineOptions.version = scenario.windows;
    machineOptions.languageId = scenario.languageId;
    platform::Machine machine(machineOptions);
    platform::MachineScope scope(machine);

    std::uint32_t endMs = scenario.durationMs;
    for (const Device& device : scenario.devices) {
        for (const TouchEvent& event : device.script) {
            endMs = std::max(endMs, event.tMs);
        }
    }
    machine.Clock().Sleep(endMs);

    const platform::WindowsVersion& v = machine.Os().version;
    const nlohmann::json summary = {
        {"summary",
         {{"scenario", scenario.name},
          {"windows",
           std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build)},
          {"language", machine.Os().languageId},
          {"monitors", scenario.monitors.size()},
          {"devices", scenario.devices.size()},
          {"reports", 0},
          {"t_ms", machine.Clock().Now()}}}};
    out << summary.dump() << '\n';
    return 0;
}

}  // namespace yolsim
