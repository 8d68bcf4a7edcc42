// yolsim: boots a simulated machine, attaches touchscreens and plays a scenario; prints the USB
// driver's report descriptor.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "descriptor_command.h"
#include "runner.h"
#include "scenario.h"

namespace {

constexpr const char* kUsage =
    "usage: yolsim run [--virtual-clock] [SCENARIO.json]\n"
    "       yolsim descriptor --driver usb [--windows MAJOR.MINOR] [--width MM --height MM]\n"
    "  run         boot a machine, attach the scenario's devices, play its touches and print\n"
    "              every input report as one JSON object per line, then a summary line;\n"
    "              --virtual-clock plays it on simulated time, as fast as it goes\n"
    "  descriptor  print the report descriptor the driver serves, in hex\n";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::invalid_argument("cannot open " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int Run(int argc, char** argv) {
    // The demo runs in real time; checks may ask for the virtual clock, which runs as fast as
    // the machine can and gives the same output every time.
    yolsim::RunOptions options;
    options.clock = platform::ClockKind::Real;
    std::string scenarioPath;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--virtual-clock") {
            options.clock = platform::ClockKind::Virtual;
        } else if (scenarioPath.empty() && !arg.starts_with("--")) {
            scenarioPath = arg;
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (scenarioPath.empty()) {
        return yolsim::RunScenario(yolsim::DefaultScenario(), std::cout, options);
    }
    options.baseDir = std::filesystem::path(scenarioPath).parent_path();
    return yolsim::RunScenario(yolsim::ParseScenario(ReadFile(scenarioPath)), std::cout, options);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "run") {
            return Run(argc, argv);
        }
        if (command == "descriptor") {
            return yolsim::RunDescriptorCommand({argv + 2, argv + argc}, std::cout, std::cerr);
        }
    } catch (const std::exception& error) {
        std::cerr << "yolsim: " << error.what() << '\n';
        return 2;
    }
    std::cerr << kUsage;
    return command == "--help" || command == "-h" ? 0 : 2;
}
