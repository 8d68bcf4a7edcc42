// What a scenario does to the machine's services and power during play: the package's services
// installed before play and started at their moments, the machine put to sleep and woken at
// theirs, and the lines for it all and for the system event log's entries.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/machine.h"
#include "program_runs.h"
#include "scenario.h"

namespace yolsim {

class ServiceSteps {
  public:
    // Installs the scenario's services (each program in the machine's program folder, its entry
    // in the service database); play starts at `startUs`. `afterResume` runs after each wake;
    // `say` is given a line for each step as it is taken.
    ServiceSteps(platform::Machine& machine, const Scenario& scenario, std::int64_t startUs,
                 std::function<void()> afterResume, std::function<void(const EventLine&)> say);

    // Takes the steps due by `nowUs`; the time of the next one (us since boot), or `otherwise`.
    std::int64_t Apply(std::int64_t nowUs, std::int64_t otherwise);

  private:
    struct Step {
        std::uint32_t tMs = 0;
        const ServiceStart* service = nullptr;  // else a power step
        PowerAction power = PowerAction::Suspend;
    };
    void Take(const Step& step);

    platform::Machine& machine_;
    const std::int64_t startUs_;
    std::function<void()> afterResume_;
    std::vector<Step> steps_;
    std::function<void(const EventLine&)> say_;
    std::size_t next_ = 0;
};

// The line of an entry of an event log (`log` its name).
EventLine EventLogLine(const std::string& log, const platform::EventLogEntry& entry);

}  // namespace yolsim
