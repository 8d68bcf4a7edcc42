#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "runner.h"

namespace yolsim {
namespace {

TEST(Runner, DefaultScenarioBootsTheMachineAndEndsWithASummary) {
    std::ostringstream out;
    ASSERT_EQ(RunScenario(DefaultScenario(), out), 0);
    std::istringstream lines(out.str());
    std::string line, last;
    while (std::getline(lines, line)) {
        const auto object = nlohmann::json::parse(line);  // every line is one JSON object
        ASSERT_TRUE(object.is_object()) << line;
        last = line;
    }
    const auto summary = nlohmann::json::parse(last).at("summary");
    EXPECT_EQ(summary.at("windows"), "10.0.19045");
    EXPECT_EQ(summary.at("devices"), 1);
    EXPECT_EQ(summary.at("t_ms"), 420);  // played on the virtual clock up to the last event
}

}  // namespace
}  // namespace yolsim
