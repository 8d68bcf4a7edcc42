// yolsim: boots a simulated machine, attaches touchscreens and plays a scenario; prints the USB
// driver's report descriptor.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "descriptor_command.h"
#include "help_text.h"
#include "output_places.h"
#include "runner.h"
#include "scenario.h"
#include "trace_picture.h"
#include "yol/text_reading.h"

namespace {

// The signal that asked the run to end; the run polls it and still prints its summary.
std::atomic<int> gStopSignal{0};
// The handler does nothing but store into this atomic, and only lock-free atomics can be touched
// from a signal handler without risking a deadlock, so the build stops if this one is not lock
// free.
static_assert(std::atomic<int>::is_always_lock_free);

// C linkage matches the handler type std::signal expects; a second signal overwrites the first, so
// the run sees the latest one.
extern "C" void OnStopSignal(int signal) {
    gStopSignal.store(signal);
}

// Installed only after the options and the scenario are read, so a Ctrl-C before that still ends
// the process at once with the default action.
void CatchStopSignals() {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    // A closed pipe shows as a failed write, which ends the run quietly.
    std::signal(SIGPIPE, SIG_IGN);
}

int Usage(const std::string& what) {
    std::cerr << "yolsim: " << what << " (see yolsim run --help)\n";
    return 2;
}

std::string ReadScenarioFile(const std::filesystem::path& path) {
    std::error_code ec;
    // The folder test comes first so a folder is reported as such rather than as a failed open or
    // an empty read.
    if (std::filesystem::is_directory(path, ec))
        throw std::invalid_argument(path.string() + " is a folder, not a scenario file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::invalid_argument("cannot open " + path.string());
    // If the size cannot be read, ec is set and the limit is skipped; the whole stream is still
    // read below.
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > yolsim::kMaxScenarioBytes)
        throw std::invalid_argument(
            path.string() + " is " + std::to_string(size) + " bytes; a scenario takes at most " +
            std::to_string(yolsim::kMaxScenarioBytes) + " (long recordings go in a replay file)");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads the words after "run" (argv[1] is the command, so the loop starts at 2); usage errors
// return 2, help returns 0, otherwise the run's own result is returned.
int Run(int argc, char** argv) {
    // The demo runs in real time; checks may ask for the virtual clock, which runs as fast as
    // the machine can and gives the same output every time.
    yolsim::RunOptions options;
    options.clock = platform::ClockKind::Real;
    // Text on a terminal, JSON when stdout is piped or redirected; --format overrides either.
    options.format =
        isatty(STDOUT_FILENO) ? yolsim::OutputFormat::Text : yolsim::OutputFormat::Json;
    options.status = &std::cerr;
    options.errors = &std::cerr;
    std::string scenarioPath;
    bool onlyFiles = false;
    // Options and the file may come in any order; "-" on its own counts as a file name, and after
    // "--" every word does.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // A valued option given as the last word fails this test and falls through to the "needs a
        // value" branch.
        const bool hasValue = i + 1 < argc;
        if (onlyFiles || arg == "-" || !arg.starts_with("-")) {
            if (!scenarioPath.empty())
                return Usage("one scenario file at a time");
            scenarioPath = arg;
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << yolsim::RunHelp();
            return 0;
        } else if (arg == "--virtual-clock") {
            options.clock = platform::ClockKind::Virtual;
        } else if (arg == "--show") {
            options.show = true;
        } else if (arg == "--quiet" || arg == "-q") {
            options.status = nullptr;
        } else if (arg == "--format" && hasValue) {
            const std::string format = argv[++i];
            if (format == "json")
                options.format = yolsim::OutputFormat::Json;
            else if (format == "text")
                options.format = yolsim::OutputFormat::Text;
            else
                return Usage("--format takes json or text, not " + yol::EscapedForDisplay(format));
        } else if (arg == "--trace" && hasValue) {
            options.tracePath = argv[++i];
            std::string error;
            // The place is tried, and missing folders made, as soon as the option is read, so a
            // bad place fails before the scenario is parsed or the machine boots.
            if (!yolsim::PrepareOutputFile(options.tracePath, error)) {
                std::cerr << "yolsim: --trace: " << error << '\n';
                return 2;
            }
        } else if (arg == "--pictures" && hasValue) {
            options.picturesDir = argv[++i];
            std::string error;
            if (!yolsim::PrepareOutputFolder(options.picturesDir, error)) {
                std::cerr << "yolsim: --pictures: " << error << '\n';
                return 2;
            }
        } else if (arg == "--format" || arg == "--trace" || arg == "--pictures") {
            return Usage(arg + " needs a value");
        } else {
            return Usage("unknown option " + yol::EscapedForDisplay(arg));
        }
    }
    // Checked after the loop so the order of --show and --virtual-clock does not matter.
    if (options.show && options.clock == platform::ClockKind::Virtual)
        return Usage("--show plays on the real clock, not with --virtual-clock");
    // Any exception from reading or parsing the file reaches main's handler and gives exit code 2.
    const yolsim::Scenario scenario = scenarioPath.empty()
                                          ? yolsim::DefaultScenario()
                                          : yolsim::ParseScenario(ReadScenarioFile(scenarioPath));
    if (!scenarioPath.empty())
        options.baseDir = std::filesystem::path(scenarioPath).parent_path();
    CatchStopSignals();
    options.stopSignal = &gStopSignal;
    return yolsim::RunScenario(scenario, std::cout, options);
}

}  // namespace

int main(int argc, char** argv) {
    // With no arguments the command is empty, which is handled after the try block.
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "run")
            return Run(argc, argv);
        if (command == "--show") {
            // yolsim --show SCENARIO is yolsim run --show SCENARIO.
            std::vector<char*> args{argv[0], argv[0]};
            args.insert(args.end(), argv + 1, argv + argc);
            return Run(static_cast<int>(args.size()), args.data());
        }
        if (command == "descriptor")
            return yolsim::RunDescriptorCommand({argv + 2, argv + argc}, std::cout, std::cerr);
        if (command == "--help" || command == "-h" || command == "help") {
            std::cout << yolsim::MainHelp();
            return 0;
        }
    } catch (const std::exception& error) {
        std::cerr << "yolsim: " << error.what() << '\n';
        return 2;
    }
    // No command prints the main help on stderr with exit 2, unlike --help, which prints it on
    // stdout with exit 0.
    if (command.empty()) {
        std::cerr << yolsim::MainHelp();
        return 2;
    }
    std::cerr << "yolsim: unknown command " << yol::EscapedForDisplay(command)
              << " (the commands are run and descriptor; see yolsim --help)\n";
    return 2;
}
