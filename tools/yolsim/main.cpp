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
    "usage: yolsim run [SCENARIO.json]\n"
    "       yolsim descriptor --driver usb [--windows MAJOR.MINOR] [--width MM --height MM]\n"
    "  run         boot a machine, attach the scenario's devices, play its touches and print\n"
    "              every input report as one JSON object per line, then a summary line\n"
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
    if (argc > 3) {
        std::cerr << kUsage;
        return 2;
    }
    // The demo runs in real time; checks ask for the virtual clock.
    yolsim::RunOptions options;
    options.clock = platform::ClockKind::Real;
    if (argc == 3) {
        options.baseDir = std::filesystem::path(argv[2]).parent_path();
        return yolsim::RunScenario(yolsim::ParseScenario(ReadFile(argv[2])), std::cout, options);
    }
    return yolsim::RunScenario(yolsim::DefaultScenario(), std::cout, options);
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
