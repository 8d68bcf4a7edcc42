// Plays a scenario on a freshly booted machine and writes what the operating system saw.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>

#include "platform/core/clock.h"
#include "scenario.h"

namespace yolsim {

// After the last scripted event the run goes on this long, so that lifts and late reports show.
inline constexpr std::uint32_t kSettleMs = 300;

struct RunOptions {
    platform::ClockKind clock = platform::ClockKind::Virtual;
    std::filesystem::path baseDir;  // where a scenario's relative replay paths start
};

// Boots the scenario's machine, installs the USB driver, attaches each device (its driver loads
// through Plug and Play), plays the scripts and replays, and writes one JSON object per line for
// every touch and mouse report the system reads and every key report, then a summary line. Times
// count from the start of play. Returns the exit code; throws std::invalid_argument on a scenario
// it cannot play.
int RunScenario(const Scenario& scenario, std::ostream& out, const RunOptions& options = {});

}  // namespace yolsim
