// A scenario that starts the touch helper: its settings, the display turning during play, and the
// lines for the beeps and orientation reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "runner.h"
#include "scenario_files.h"

namespace yolsim {
namespace {

using test_files::ReadFile;

using nlohmann::json;

// Runs the helper scenario file on the virtual clock and sorts its output lines by the key each
// one holds: sound lines, orientation lines and the summary. Any other line is skipped, so report
// lines do not disturb the counts.
TEST(Programs, TheHelperBeepsAndTellsTheTurnedDisplay) {
    const Scenario scenario = ParseScenario(
        ReadFile(std::filesystem::path(YOLSIM_SCENARIOS_DIR) / "helper_beeps_and_rotation.json"));
    std::ostringstream out;
    ASSERT_EQ(RunScenario(scenario, out), 0);
    std::vector<json> beeps;
    std::vector<json> orientations;
    json summary;
    std::istringstream lines(out.str());
    std::string line;
    while (std::getline(lines, line)) {
        // A line that is not JSON makes json::parse throw, which fails the test instead of being
        // skipped.
        const json object = json::parse(line);
        if (object.contains("sound"))
            beeps.push_back(object);
        else if (object.contains("orientation"))
            orientations.push_back(object);
        else if (object.contains("summary"))
            summary = object;
    }
    ASSERT_FALSE(summary.is_null());
    ASSERT_EQ(beeps.size(), 2u) << out.str();  // BeepMode 2: the touch and the release
    for (const json& beep : beeps) {
        EXPECT_EQ(beep.at("sound"), "beep");
        EXPECT_EQ(beep.at("frequency"), 1800);
        EXPECT_EQ(beep.at("duration_ms"), 30);
    }
    // The two beeps must come in order on the run clock, the touch's before the release's.
    EXPECT_LT(beeps[0].at("t_ms").get<int>(), beeps[1].at("t_ms").get<int>());
    ASSERT_EQ(orientations.size(), 1u) << out.str();
    // Only the display named in the scenario turns, so exactly one orientation line is expected,
    // for touchscreen0.
    EXPECT_EQ(orientations[0].at("device"), "touchscreen0");
    EXPECT_EQ(orientations[0].at("orientation"), 1);
    // The turn is set in the scenario file, so the line may come no earlier than 600 ms on the run
    // clock.
    EXPECT_GE(orientations[0].at("t_ms").get<int>(), 600);
}

// Each text must be refused while parsing, before anything runs. The last scenario shows that a
// BeepFrequency of 32767 is still taken, between the refused -1 and 4294967295.
TEST(Programs, ScenarioRefusesWhatItCannotRun) {
    const char* bad[] = {
        R"({"programs": ["YolCpl"]})",
        R"({"programs": ["YolSvc", "YolSvc"]})",
        R"({"programs": [1]})",
        R"({"machine": {"display_changes": [{"t_ms": 5, "orientation": 45}]}})",
        R"({"machine": {"display_changes": [{"t_ms": 5, "turn": 90}]}})",
        R"({"devices": [{"name": "a", "driver_config": {"Beep": 1}}]})",
        R"({"devices": [{"name": "a", "driver_config": {"BeepMode": 256}}]})",
        R"({"devices": [{"name": "a", "driver_config": {"BeepFrequency": -1}}]})",
        R"({"devices": [{"name": "a", "driver_config": {"BeepFrequency": 4294967295}}]})",
    };
    for (const char* text : bad) {
        EXPECT_THROW(ParseScenario(text), std::invalid_argument) << text;
    }
    const Scenario good = ParseScenario(
        R"({"programs": ["YolSvc"], "devices": [{"name": "a", "driver_config": {"BeepFrequency": 32767}}]})");
    // The programs list comes through parsing as written.
    EXPECT_EQ(good.programs, std::vector<std::string>{"YolSvc"});
}

}  // namespace
}  // namespace yolsim
