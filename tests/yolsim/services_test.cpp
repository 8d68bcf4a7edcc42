// Scenarios that install and start the package's services and put the machine to sleep and wake
// it: the lines for the steps and the system event log's entries, touches around the sleep, and
// the reader's refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner.h"
#include "scenario_files.h"

namespace yolsim {
namespace {

using test_files::ReadFile;

using nlohmann::json;

std::vector<json> PlayLines(const Scenario& scenario) {
    std::ostringstream out;
    EXPECT_EQ(RunScenario(scenario, out), 0);
    std::vector<json> lines;
    std::istringstream in(out.str());
    std::string line;
    while (std::getline(in, line))
        lines.push_back(json::parse(line));
    return lines;
}

std::vector<int> TouchTimes(const std::vector<json>& lines) {
    std::vector<int> times;
    for (const json& line : lines)
        if (line.value("report", "") == "touch" && line.at("tip") == 1)
            times.push_back(line.at("t_ms").get<int>());
    return times;
}

TEST(Services, NapwatchSwitchesTheSerialTouchscreenAroundSleep) {
    const Scenario scenario = ParseScenario(
        ReadFile(std::filesystem::path(YOLSIM_SCENARIOS_DIR) / "serial_napwatch_sleep.json"));
    const std::vector<json> lines = PlayLines(scenario);
    std::vector<json> steps;
    for (const json& line : lines)
        if (line.contains("service") || line.contains("power"))
            steps.push_back(line);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0], json::parse(R"({"t_ms":0,"service":"Napwatch","start":0})"));
    EXPECT_EQ(steps[1], json::parse(R"({"t_ms":7000,"power":"suspend"})"));
    EXPECT_EQ(steps[2], json::parse(R"({"t_ms":8000,"power":"resume"})"));
    ASSERT_TRUE(lines.back().contains("summary"));

    const std::vector<int> touches = TouchTimes(lines);
    ASSERT_FALSE(touches.empty());
    EXPECT_LT(touches.front(), 7000);
    EXPECT_GE(touches.back(), 9000);  // the touch after the wake reaches the system
    for (int t : touches)
        EXPECT_TRUE(t < 7000 || t >= 8000) << t;
}

TEST(Services, EventLogEntriesPrintAsLines) {
    // Without the serial bus Linkfitter has nothing to ask and says so in the system event log.
    const Scenario scenario = ParseScenario(R"({
        "services": [{"name": "Linkfitter", "t_ms": 100}],
        "duration_ms": 5000,
        "devices": [{"name": "panel", "bus": "serial", "port": "memory", "com": 4}]})");
    const std::vector<json> lines = PlayLines(scenario);
    std::vector<json> events;
    for (const json& line : lines)
        if (line.contains("event_log"))
            events.push_back(line);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].at("event_log"), "System");
    EXPECT_EQ(events[0].at("source"), "Linkfitter");
    EXPECT_EQ(events[0].at("type"), "information");
    EXPECT_NE(events[0].at("text").get<std::string>().find("GUID_YOL"), std::string::npos);
    EXPECT_GE(events[0].at("t_ms").get<int>(), 100);
}

TEST(Services, ScenarioRefusesBadServicesAndPowerSteps) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"services": [{"name": "Tabletkeeper"}]})", "services[0].name: no service named"},
        {R"({"services": [{"t_ms": 5}]})", "services[0].name: missing"},
        {R"({"services": [{"name": "Napwatch"}, {"name": "Napwatch"}]})", "started once"},
        {R"({"services": ["Napwatch"]})", "services[0]: not an object"},
        {R"({"services": [{"name": "Napwatch", "at": 5}]})", "services[0].at: unknown key"},
        {R"({"machine": {"power": [{"t_ms": 5, "action": "resume"}]}})",
         "machine.power[0].action: resume without a suspend"},
        {R"({"machine": {"power": [{"action": "suspend"}, {"action": "suspend"}]}})",
         "machine.power[1].action: suspend while the machine sleeps"},
        {R"({"machine": {"power": [{"t_ms": 9, "action": "suspend"},
                                   {"t_ms": 5, "action": "resume"}]}})",
         "machine.power[1].t_ms: before the step ahead of it"},
        {R"({"machine": {"power": [{"t_ms": 9, "action": "hibernate"}]}})",
         "must be suspend or resume"},
        {R"({"machine": {"power": [{"t_ms": 9}]}})", "machine.power[0].action: missing"},
    };
    for (const auto& c : cases) {
        try {
            ParseScenario(c.text);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos)
                << c.text << " -> " << error.what();
        }
    }
}

}  // namespace
}  // namespace yolsim
