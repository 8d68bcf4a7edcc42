// What a scenario adds around the touchscreens for the package's programs: the driver settings
// each device starts with, the programs started before play, the display turning during play,
// and the lines for what the programs did (beeps and sounds, orientation reports).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/machine.h"
#include "platform/hid/hid_class.h"
#include "platform/sound/sound_log.h"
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

// A line of what a program or the machine did, without its time (the printer puts it first):
// its JSON fields and its text.
struct EventLine {
    nlohmann::ordered_json fields;
    std::string text;
};

// A beep or a sound file the machine played.
EventLine SoundLine(const platform::SoundEntry& sound);

// The orientation a device's driver was told, when the feature report written to it tells one.
std::optional<EventLine> OrientationLine(const std::string& device,
                                         const platform::hid::FeatureWrite& write);

}  // namespace yolsim
