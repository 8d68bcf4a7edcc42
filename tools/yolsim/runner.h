// Plays a scenario on a freshly booted machine and writes what the operating system saw.
#pragma once

#include <ostream>

#include "platform/core/clock.h"
#include "scenario.h"

namespace yolsim {

struct RunOptions {
    platform::ClockKind clock = platform::ClockKind::Virtual;
};

// Writes one JSON object per line: every input report, then a summary line. Returns the exit code.
int RunScenario(const Scenario& scenario, std::ostream& out, const RunOptions& options = {});

}  // namespace yolsim
