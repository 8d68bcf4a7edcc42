// Plays a scenario on a freshly booted machine and writes what the operating system saw.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "platform/core/clock.h"
#include "report_printer.h"
#include "scenario.h"

namespace yolsim {

// After the last scripted event the run goes on this long, so that lifts and late reports show.
inline constexpr std::uint32_t kSettleMs = 300;

// Exit code of a run whose output went nowhere (the reader of its pipe went away), as if
// SIGPIPE had ended it, without a word.
inline constexpr int kBrokenOutputExit = 141;

struct RunOptions {
    platform::ClockKind clock = platform::ClockKind::Virtual;
    std::filesystem::path baseDir;  // where a scenario's relative replay paths start
    OutputFormat format = OutputFormat::Json;
    std::ostream* status = nullptr;     // status lines and notes; null for a quiet run
    std::ostream* errors = nullptr;     // failures after the run began (the trace picture)
    std::filesystem::path tracePath;    // where to draw the trace picture; empty for none
    std::filesystem::path picturesDir;  // where a calibration's or panel's pictures go; or none
    // Set (to the signal's number) by a signal handler: the run ends at once, whatever plays,
    // still summarised.
    const std::atomic<int>* stopSignal = nullptr;
    // Presents the desktop in X11 windows (one per monitor) and, after play, keeps the machine
    // running until they are closed. `display` empty: $DISPLAY.
    bool show = false;
    std::string display;
};

// Boots the scenario's machine, installs the USB driver, attaches each device (its driver loads
// through Plug and Play), plays the scripts and replays until the end of play, and writes one
// JSON object per line (or one text line per frame) for every touch and mouse report the system
// reads and every key report, every line of what the programs and the machine did, then a
// summary line: all on one clock, from when the devices are up, in time order (a calibration and
// a panel play before the scripts, whose times count from the start of play). Returns the exit
// code: 0; 1 when the trace picture or a picture could not be written, or there is no display to
// show the desktop on (said in one line on `errors`); 128 + the signal when one ended the run;
// kBrokenOutputExit when `out` failed. Throws std::invalid_argument on a scenario it cannot play.
int RunScenario(const Scenario& scenario, std::ostream& out, const RunOptions& options = {});

}  // namespace yolsim
