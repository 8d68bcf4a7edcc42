// A stop (Ctrl-C, SIGTERM) ends the run at once whatever plays, a calibration or a panel too,
// and the summary still prints.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <nlohmann/json.hpp>
#include <sstream>
#include <streambuf>
#include <string>

#include "runner.h"
#include "scenario_files.h"

namespace yolsim {
namespace {

using nlohmann::json;

// Status lines that raise the stop signal once one of them says `trigger`, as a person pressing
// Ctrl-C on seeing it.
class StopOnStatus : public std::stringbuf {
  public:
    StopOnStatus(std::string trigger, std::atomic<int>& signal)
        : trigger_(std::move(trigger)), signal_(signal) {}

  protected:
    int sync() override {
        if (str().find(trigger_) != std::string::npos)
            signal_.store(SIGINT);
        return 0;
    }

  private:
    const std::string trigger_;
    std::atomic<int>& signal_;
};

json SummaryOf(const std::string& out) {
    const std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
    return json::parse(last).at("summary");
}

TEST(RunStop, ACalibrationOrAPanelEndsAtOnceAndTheSummaryPrints) {
    const struct {
        const char* file;
        const char* trigger;
        int mostMs;  // the run's clock when it ended, at most
    } cases[] = {
        // The whole calibration takes 14 s; the stop comes with its first window.
        {"calibration_quadrants.json", "calibration: area 0", 2000},
        // The panel's report takes ten seconds of frames; the stop comes as the panel shows.
        {"panel_report.json", "YolCpl started", 2000},
        {"classic_panel_dialogs.json", "YolCplClassic started", 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::atomic<int> signal{0};
        StopOnStatus buffer(c.trigger, signal);
        std::ostream status(&buffer);
        std::ostringstream out;
        RunOptions options;
        options.baseDir = test_files::kScenarios;
        options.status = &status;
        options.stopSignal = &signal;
        const Scenario scenario =
            ParseScenario(test_files::ReadFile(test_files::kScenarios / c.file));
        EXPECT_EQ(RunScenario(scenario, out, options), 128 + SIGINT);
        const json summary = SummaryOf(out.str());
        EXPECT_EQ(summary.at("interrupted"), true);
        EXPECT_LE(summary.at("t_ms").get<int>(), c.mostMs);
        EXPECT_EQ(out.str().find("\"panel\""), std::string::npos);
        EXPECT_EQ(out.str().find("\"calibration\""), std::string::npos);
    }
}

}  // namespace
}  // namespace yolsim
