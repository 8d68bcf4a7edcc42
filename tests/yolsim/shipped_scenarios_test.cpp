// Every scenario shipped with the simulator plays as it is meant to: without a note, and with
// every line it prints on one clock, in time order, inside the run's length.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "runner.h"
#include "scenario_files.h"

namespace yolsim {
namespace {

using nlohmann::json;
using test_files::kScenarios;
using test_files::ReadFile;

TEST(ShippedScenarios, EachPlaysWithoutANoteEveryLineInTimeOrderWithinTheRun) {
    int played = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kScenarios)) {
        if (entry.path().extension() != ".json")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++played;
        std::ostringstream out, status, errors;
        RunOptions options;
        options.baseDir = kScenarios;
        options.status = &status;
        options.errors = &errors;
        EXPECT_EQ(RunScenario(ParseScenario(ReadFile(entry.path())), out, options), 0);
        EXPECT_EQ(status.str().find("note:"), std::string::npos) << status.str();
        EXPECT_TRUE(errors.str().empty()) << errors.str();

        std::uint64_t last = 0;
        json summary;
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) {
            const json object = json::parse(line);
            if (object.contains("summary")) {
                summary = object["summary"];
                continue;
            }
            ASSERT_TRUE(object.contains("t_ms")) << line;
            const auto t = object["t_ms"].get<std::uint64_t>();
            EXPECT_GE(t, last) << line;
            last = t;
        }
        ASSERT_FALSE(summary.is_null());
        EXPECT_GE(summary["t_ms"].get<std::uint64_t>(), last);
        EXPECT_LE(summary["play_start_ms"].get<std::uint64_t>(),
                  summary["t_ms"].get<std::uint64_t>());
    }
    EXPECT_GE(played, 19);
}

}  // namespace
}  // namespace yolsim
