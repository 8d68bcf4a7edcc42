// yolsim: boots a simulated machine, attaches touchscreens and plays a scenario.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "runner.h"
#include "scenario.h"

namespace {

constexpr const char* kUsage =
    "usage: yolsim run [SCENARIO.json]\n"
    "  run   boot a machine, attach the scenario's devices, play its touches and print\n"
    "        every input report as one JSON object per line, then a summary line\n";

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
    const yolsim::Scenario scenario =
        argc > 2 ? yolsim::ParseScenario(ReadFile(argv[2])) : yolsim::DefaultScenario();
    // The demo runs in real time; checks may ask for the virtual clock.
    yolsim::RunOptions options;
    options.clock = platform::ClockKind::Real;
    return yolsim::RunScenario(scenario, std::cout, options);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "run") {
            return Run(argc, argv);
        }
    } catch (const std::exception& error) {
        std::cerr << "yolsim: " << error.what() << '\n';
        return 2;
    }
    std::cerr << kUsage;
    return command == "--help" || command == "-h" ? 0 : 2;
}
