// A standard serial controller as a program of its own, for tests that put a controller outside
// the machine under test. It runs the simulated controller on a machine of its own (real clock)
// at the master side of a fresh pseudo-terminal pair, prints the terminal side's path, serves until
// its standard input closes, then prints the command codes it received (hex, one line).
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/core/machine.h"
#include "platform/serial/tty_line.h"
#include "serial/serial_controller.h"

int main() {
    platform::MachineOptions options;
    options.clock = platform::ClockKind::Real;
    platform::Machine machine(options);
    platform::MachineScope scope(machine);

    std::string error;
    platform::serial::PtyLine line = platform::serial::OpenPtyLine(machine, &error);
    if (line.farEnd == nullptr) {
        std::fprintf(stderr, "outside controller: %s\n", error.c_str());
        return 1;
    }
    line.portSide.reset();  // the terminal side is the other machine's
    sim::SerialController controller(machine, line.farEnd, sim::SerialControllerKind::Standard);
    std::printf("%s\n", line.terminalPath.c_str());
    std::fflush(stdout);

    char ignored[64];
    while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
    }
    for (std::uint8_t code : controller.ReceivedCodes())
        std::printf("%02X ", code);
    std::printf("\n");
    std::fflush(stdout);
    return 0;
}
