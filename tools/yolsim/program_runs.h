// What a scenario adds around the touchscreens for the package's programs: the driver settings
// each device starts with, the programs started before play, the display turning during play,
// and the lines for what the programs did (beeps and sounds, orientation reports).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/machine.h"
#include "platform/hid/hid_class.h"
#include "scenario.h"

namespace yolsim {

// Sets a device's DriverConfig fields through its driver (commands 18 and 19 of report 0x55 on
// the collection that carries it), as a control panel does. False when the driver refused.
bool ApplyDriverConfig(platform::hid::HidDevice& device, const nlohmann::json& overrides);

// The scenario's programs, each a process of the machine, ended when the run ends.
class ProgramRuns {
  public:
    ProgramRuns(platform::Machine& machine, const std::vector<std::string>& names);
    ~ProgramRuns();
    ProgramRuns(const ProgramRuns&) = delete;
    ProgramRuns& operator=(const ProgramRuns&) = delete;
    void StopAll();

  private:
    std::vector<std::shared_ptr<platform::Process>> processes_;
};

// One line of what a program did, at a time of play.
struct ProgramEvent {
    std::uint64_t tMs = 0;
    nlohmann::ordered_json line;
    std::string text;
};

// The sounds the machine made and the orientation reports each device's driver received since
// `startMs`, in time order; devices[i] is named names[i].
std::vector<ProgramEvent> ProgramEvents(
    platform::Machine& machine, std::uint64_t startMs,
    const std::vector<std::shared_ptr<platform::hid::HidDevice>>& devices,
    const std::vector<std::string>& names);

}  // namespace yolsim
