/*
 * Plays scenarios through RunScenario and checks what it writes. RunAndCheck parses every output
 * line as JSON, requires each report line to carry exactly its kind's keys in a fixed order, and
 * requires the summary to be the last line. The tests then compare the summary's counts and clock
 * for the default scenario, the sample files and a 0x87 recording. The last test feeds scenarios
 * that must be refused with invalid_argument before any line is written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "runner.h"
#include "scenario_files.h"
#include "support/own_temp_path.h"

namespace yolsim {
namespace {

using test_files::kScenarios;

using nlohmann::json;

// The report lines in output order, and the inner summary object, which stays null if no summary
// line came.
struct RunOutput {
    std::vector<json> reports;
    json summary;
};

// Runs on the virtual clock and checks that every line is one JSON object, reports in the
// fixed form first and the summary last.
RunOutput RunAndCheck(const Scenario& scenario, const std::filesystem::path& baseDir = {}) {
    // An empty baseDir is the default for scenarios that name no file.
    RunOptions options;
    options.baseDir = baseDir;
    std::ostringstream out;
    EXPECT_EQ(RunScenario(scenario, out, options), 0);
    // For each report kind, its keys in the order they must appear in the line.
    static const std::map<std::string, std::vector<std::string>> kKeys = {
        {"touch", {"t_ms", "device", "report", "contact", "tip", "x", "y", "w", "h", "count"}},
        {"mouse", {"t_ms", "device", "report", "left", "right", "x", "y"}},
        {"key", {"t_ms", "device", "report", "layout", "key"}},
    };
    RunOutput result;
    std::istringstream lines(out.str());
    std::string line;
    while (std::getline(lines, line)) {
        // Once the summary is set, any further line fails here.
        EXPECT_TRUE(result.summary.is_null()) << "a line after the summary: " << line;
        const json object = json::parse(line);
        EXPECT_TRUE(object.is_object()) << line;
        if (object.contains("summary")) {
            result.summary = object.at("summary");
            continue;
        }
        // A line with no "report" key gives "", which matches no kind and is counted as a failure.
        const auto keys = kKeys.find(object.value("report", ""));
        if (keys == kKeys.end()) {
            ADD_FAILURE() << "not a report line: " << line;
            continue;
        }
        std::vector<std::string> seen;
        // Plain json sorts its keys, so the line is parsed again as ordered_json to see them in
        // the order written.
        const auto ordered = nlohmann::ordered_json::parse(line);
        for (const auto& item : ordered.items())
            seen.push_back(item.key());
        EXPECT_EQ(seen, keys->second) << line;
        result.reports.push_back(object);
    }
    EXPECT_FALSE(result.summary.is_null()) << "no summary line";
    return result;
}

// Reads the whole file from the scenarios folder. A file that cannot be opened is not reported
// here; its text is then empty.
Scenario FromFile(const std::string& name) {
    std::ifstream in(kScenarios / name);
    std::stringstream text;
    text << in.rdbuf();
    return ParseScenario(text.str());
}

TEST(Runner, DefaultScenarioAttachesTheTouchscreenAndPlaysItsFramesToTheDriver) {
    const RunOutput run = RunAndCheck(DefaultScenario());
    const json& summary = run.summary;
    EXPECT_EQ(summary.at("windows"), "10.0.19045");
    EXPECT_EQ(summary.at("devices"), 1);
    // The summary's count must match the report lines actually written.
    EXPECT_EQ(summary.at("reports"), run.reports.size());
    EXPECT_EQ(summary.at("t_ms"), 420 + kSettleMs);  // the last event, then the settle time
    const json& device = summary.at("per_device").at(0);
    EXPECT_EQ(device.at("device"), "touchscreen0");
    EXPECT_EQ(device.at("collections"), 4);  // the driver loaded and the HID class parsed it
    // With transfers at 100, 110 and so on up to 420, that is (420 - 100) / 10 + 1 = 33.
    EXPECT_EQ(device.at("transfers"), 33);   // a frame every 10 ms from 100 to 420
    EXPECT_EQ(device.at("dropped"), 0);      // every one reached the driver's reader
}

// Each sample file gives its device name, family, transfer count and end time; its replay files
// are found under kScenarios.
TEST(Runner, SampleScenariosPlayTheirScanFramesAndReplays) {
    const struct {
        const char* file;
        const char* device;
        const char* family;
        int transfers;
        int tMs;
    } cases[] = {
        {"scan84_two_fingers.json", "whiteboard", "84", 83, 820},  // 0..820 ms, idle included
        {"replay_point_frames.json", "recorded", "point-frame", 38, 1000},
        {"legacy_single_point.json", "legacy", "legacy", 26, 650},  // 100..340, the lift at 350
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const RunOutput run = RunAndCheck(FromFile(c.file), kScenarios);
        const json& device = run.summary.at("per_device").at(0);
        EXPECT_EQ(device.at("device"), c.device);
        EXPECT_EQ(device.at("family"), c.family);
        EXPECT_EQ(device.at("collections"), 4);
        EXPECT_EQ(device.at("transfers"), c.transfers);
        EXPECT_EQ(device.at("dropped"), 0);
        EXPECT_EQ(run.summary.at("t_ms"), c.tMs);
        // Each sample has one device, so every report must name it.
        for (const json& report : run.reports)
            EXPECT_EQ(report.at("device"), c.device);
    }
}

// Counts the distinct contacts that reach tip 1; the two fingers must show as two contacts, so the
// first frame may not be played as touches of its own.
TEST(Runner, A0x87ControllerPlaysItsFramesFromTheFirstOneTakenAsTheBaseline) {
    const RunOutput run = RunAndCheck(FromFile("scan87_two_fingers.json"), kScenarios);
    const json& device = run.summary.at("per_device").at(0);
    EXPECT_EQ(device.at("family"), "87");
    EXPECT_EQ(device.at("dropped"), 0);
    std::set<int> contacts;
    for (const json& report : run.reports)
        if (report.at("report") == "touch" && report.at("tip") == 1)
            contacts.insert(report.at("contact").get<int>());
    EXPECT_EQ(contacts.size(), 2u);
}

// Makes the files the cases name: bad.txt with a bad hex digit on its second line, late.txt with a
// second time far past the end, and a folder where a recording is expected.
TEST(Runner, RefusesWhatItCannotPlayBeforeBooting) {
    const auto dir = yol::testing::OwnTempPath("yolsim_runner_test");
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "bad.txt") << "0 0102\n5 0G\n";
    std::ofstream(dir / "late.txt") << "0 0102\n90000000 0102\n";
    std::filesystem::create_directories(dir / "folder");
    // Each scenario with a part of the error text it must give; some errors come from parsing and
    // some from RunScenario, and both are inside the same try.
    const struct {
        const char* scenario;
        const char* error;
    } cases[] = {
        {R"({"devices": [{"bus": "serial"}, {"name": "b", "bus": "serial"}]})",
         "b.com: COM1 is devices[0]'s port"},
        {R"({"devices": [{"bus": "serial"}, {"bus": "serial", "com": 2,
                          "controller": "alternate"}]})",
         "one kind of controller"},
        {R"({"devices": [{"bus": "serial", "com": 1}, {"bus": "serial", "com": 2},
                         {"bus": "serial", "com": 3}, {"bus": "serial", "com": 4},
                         {"bus": "serial", "com": 5}, {"bus": "serial", "com": 6}]})",
         "6 serial devices; the serial bus has 5 slots"},
        {R"({"devices": [{"bus": "serial", "port": "/nonexistent/tty"}]})",
         "port: /nonexistent/tty"},
        {R"({"devices": [{"replay": "missing.txt"}]})", "devices[0].replay: cannot open"},
        {R"({"devices": [{"replay": "bad.txt"}]})", "bad.txt: line 2: bad hex digit"},
        {R"({"devices": [{"replay": "late.txt"}]})", "late.txt: line 2: time 90000000 ms is past"},
        {R"({"devices": [{"replay": "folder"}]})", "is a folder, not a recording"},
        {R"({"devices": [{"touches": [{"action": "up"}]}]})",
         "devices[0].touches: finger 0 at 0 ms: lifts while not down"},
    };
    // A case that plays instead of throwing is a failure; an invalid_argument must contain its
    // expected text.
    for (const auto& c : cases) {
        std::ostringstream out;
        RunOptions options;
        options.baseDir = dir;
        try {
            RunScenario(ParseScenario(c.scenario), out, options);
            ADD_FAILURE() << "played " << c.scenario;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos)
                << c.scenario << " -> " << error.what();
        }
        // Refusing happens before booting, so nothing reaches the output, not even a summary.
        EXPECT_TRUE(out.str().empty());
    }
    // The folder is removed after all cases, since several of them read from it.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace yolsim
