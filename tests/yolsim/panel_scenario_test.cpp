// A scenario that runs the control panel before play: YolCpl lists the scenario's touchscreens,
// takes clicks by hit code and position, the wheel, the close box and its tray icon, is pictured
// step by step and ends through its tray menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "runner.h"
#include "scenario_files.h"
#include "support/own_temp_path.h"

namespace yolsim {
namespace {

using test_files::ReadFile;

using nlohmann::json;

json PanelLine(const Scenario& scenario, const RunOptions& options) {
    std::ostringstream out;
    EXPECT_EQ(RunScenario(scenario, out, options), 0);
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        const json object = json::parse(line);
        if (object.contains("panel"))
            return object.at("panel");
    }
    return {};
}

// Plays a scenario file of the tree with its pictures in a fresh folder of this process's own;
// gives the panel's summary line.
struct PanelRun {
    json panel;
    std::filesystem::path pictures;
};

PanelRun PlayPanelScenario(const char* scenarioFile, const char* picturesName) {
    PanelRun run;
    run.pictures = yol::testing::OwnTempPath(picturesName);
    std::filesystem::remove_all(run.pictures);
    RunOptions options;
    options.picturesDir = run.pictures;
    run.panel = PanelLine(
        ParseScenario(ReadFile(std::filesystem::path(YOLSIM_SCENARIOS_DIR) / scenarioFile)),
        options);
    return run;
}

TEST(PanelScenario, ThePanelListsBothTouchscreensFollowsItsStepsAndIsPictured) {
    const auto [panel, pictures] = PlayPanelScenario("panel_two_touchscreens.json", "yolsim_panel");
    ASSERT_FALSE(panel.is_null());
    EXPECT_EQ(panel.at("steps"), 8);
    EXPECT_EQ(panel.at("touchscreens").size(), 2u);
    EXPECT_EQ(panel.at("tab"), 4);       // the Support tab clicked last
    EXPECT_EQ(panel.at("sub_tab"), 18);  // sound, then theme 1 by the wheel
    EXPECT_EQ(panel.at("theme"), 1);
    EXPECT_EQ(panel.at("hidden_in_tray"), false);  // shown again from the tray
    EXPECT_EQ(panel.at("ended"), true);
    EXPECT_TRUE(std::filesystem::exists(pictures / "panel-00-shown.png"));
    EXPECT_TRUE(std::filesystem::exists(pictures / "panel-08-click.png"));
}

TEST(PanelScenario, AMappingTakesTouchesOnEachMonitorAndEnter) {
    const auto [panel, pictures] = PlayPanelScenario("panel_mapping.json", "yolsim_panel_mapping");
    ASSERT_FALSE(panel.is_null());
    EXPECT_EQ(panel.at("steps"), 6);
    EXPECT_EQ(panel.at("mapping"), "idle");  // the last Enter stored it and ended the mapping
    EXPECT_EQ(panel.at("ended"), true);
    // The prompt on the second monitor, after the first was touched and confirmed.
    EXPECT_TRUE(std::filesystem::exists(pictures / "panel-07-key-monitor1.png"));
}

TEST(PanelScenario, AReportStepWritesTheReportAndPicturesTheDetectionPage) {
    const auto [panel, pictures] = PlayPanelScenario("panel_report.json", "yolsim_panel_report");
    ASSERT_FALSE(panel.is_null());
    EXPECT_EQ(panel.at("tab"), 3);
    EXPECT_EQ(panel.at("information_line"), "The report is finished.");
    EXPECT_GT(panel.at("report_lines").get<int>(), 100);
    EXPECT_EQ(panel.at("ended"), true);
    EXPECT_TRUE(std::filesystem::exists(pictures / "panel-01-report-running.png"));
    EXPECT_TRUE(std::filesystem::exists(pictures / "panel-02-report.png"));
}

TEST(PanelScenario, CalibrationsFromThePanelTouchTheirWindowsAndResetUndoesThem) {
    const auto [panel, pictures] =
        PlayPanelScenario("panel_calibration.json", "yolsim_panel_calibration");
    ASSERT_FALSE(panel.is_null());
    ASSERT_EQ(panel.at("calibrations").size(), 2u);
    const json& whole = panel.at("calibrations")[0];
    EXPECT_EQ(whole.at("windows"), json::parse("[[0,0,1920,1080]]"));
    EXPECT_EQ(whole.at("touches"), 4);
    EXPECT_EQ(whole.at("reset_enabled"), true);
    // The previous region from the first is the bottom half.
    const json& region = panel.at("calibrations")[1];
    EXPECT_EQ(region.at("windows"), json::parse("[[0,540,1920,1080]]"));
    EXPECT_EQ(region.at("reset_enabled"), true);
    EXPECT_EQ(panel.at("reset_enabled"), false);  // Reset clicked last
    EXPECT_EQ(panel.at("ended"), true);
    EXPECT_TRUE(
        std::filesystem::exists(pictures / "panel-calibration0-00-area0-shown-monitor-0.png"));
    EXPECT_TRUE(std::filesystem::exists(pictures / "panel-calibration1-05-area0-ok-monitor-0.png"));
    EXPECT_TRUE(std::filesystem::exists(pictures / "panel-04-click.png"));
    std::filesystem::remove_all(pictures);
}

TEST(PanelScenario, TheClassicPanelGoesThroughItsDialogsAndIsPictured) {
    const auto [panel, pictures] =
        PlayPanelScenario("classic_panel_dialogs.json", "yolsim_classic");
    ASSERT_FALSE(panel.is_null());
    EXPECT_EQ(panel.at("program"), "YolCplClassic");
    EXPECT_EQ(panel.at("steps"), 16);
    ASSERT_EQ(panel.at("touchscreens").size(), 2u);
    // Monitor 2 chosen for the first touchscreen in the Mapping dialog.
    EXPECT_EQ(panel.at("touchscreens")[0], "TouchScreen No.1\n Monitor No.2");
    EXPECT_EQ(panel.at("window"), "Settings");  // opened last
    EXPECT_EQ(panel.at("ended"), true);
    EXPECT_TRUE(std::filesystem::exists(pictures / "panel-00-shown.png"));
    EXPECT_TRUE(std::filesystem::exists(pictures / "panel-12-click.png"));         // the About box
    EXPECT_TRUE(std::filesystem::exists(pictures / "panel-14-minimize-box.png"));  // its icon
    EXPECT_TRUE(std::filesystem::exists(pictures / "panel-16-click.png"));
    std::filesystem::remove_all(pictures);
}

// More touchscreens than the list holds: the panel's "Out of range" box, shown before its window,
// takes its default button, and the panel plays through.
TEST(PanelScenario, TwelveTouchscreensPlayThroughTheOutOfRangeBox) {
    const auto [panel, pictures] =
        PlayPanelScenario("panel_twelve_touchscreens.json", "yolsim_panel_twelve");
    ASSERT_FALSE(panel.is_null());
    EXPECT_EQ(panel.at("steps"), 1);
    EXPECT_EQ(panel.at("touchscreens").size(), 10u);
    ASSERT_EQ(panel.at("message_boxes").size(), 1u);
    EXPECT_EQ(panel.at("message_boxes")[0].at("text"), "Out of range");
    EXPECT_EQ(panel.at("message_boxes")[0].at("answer"), "ok");
    EXPECT_EQ(panel.at("ended"), true);
    std::filesystem::remove_all(pictures);
}

// A scenario's answers go to the boxes in the order they show, before any default.
TEST(PanelScenario, TheScenarioAnswersTheBoxesItNames) {
    json text = json::parse(
        ReadFile(std::filesystem::path(YOLSIM_SCENARIOS_DIR) / "panel_twelve_touchscreens.json"));
    text["panel"]["message_boxes"] = {"cancel"};
    const json panel = PanelLine(ParseScenario(text.dump()), RunOptions{});
    ASSERT_FALSE(panel.is_null());
    ASSERT_EQ(panel.at("message_boxes").size(), 1u);
    EXPECT_EQ(panel.at("message_boxes")[0].at("answer"), "cancel");
    EXPECT_EQ(panel.at("ended"), true);
}

TEST(PanelScenario, BadStepsAreRefusedNamingTheStep) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"panel": {"steps": [{"click": 58}]}})", "panel.steps[0].click"},
        {R"({"panel": {"steps": [{"click": 1, "wheel": 1}]}})", "panel.steps[0]"},
        {R"({"panel": {"steps": [{"wheel": 0}]}})", "panel.steps[0].wheel"},
        {R"({"panel": {"steps": [{"click_at": [1]}]}})", "panel.steps[0].click_at"},
        {R"({"panel": {"steps": [{"tray": "open"}]}})", "panel.steps[0].tray"},
        {R"({"panel": {"steps": [{"close_box": false}]}})", "panel.steps[0].close_box"},
        {R"({"panel": {"steps": [{"minimize_box": true}]}})", "panel.steps[0].minimize_box"},
        {R"({"panel": {"steps": [{"report": 1}]}})", "panel.steps[0].report"},
        {R"({"panel": {"stops": []}})", "panel.stops"},
        {R"({"panel": {"message_boxes": ["maybe"]}})", "panel.message_boxes[0]"},
        {R"({"panel": {"message_boxes": [1]}})", "panel.message_boxes[0]"},
        {R"({"panel": {"program": "Other"}})", "panel.program"},
        {R"({"panel": {"program": "YolCplClassic", "steps": [{"wheel": 1}]}})", "panel.steps[0]"},
        {R"({"panel": {"program": "YolCplClassic", "steps": [{"click": 0}]}})",
         "panel.steps[0].click"},
        {R"({"panel": {"program": "YolCplClassic", "steps": [{"key": "f1"}]}})",
         "panel.steps[0].key"},
        {R"({"panel": {"steps": [{"key": "tab"}]}})", "panel.steps[0].key"},
        {R"({"panel": {"steps": [{"touch": {"monitor": 1}}]}})", "panel.steps[0].touch.monitor"},
        {R"({"panel": {"steps": [{"touch": {"x": 1.5}}]}})", "panel.steps[0].touch.x"},
        {R"({"panel": {"steps": [{"touch": {"where": 1}}]}})", "panel.steps[0].touch.where"},
        {R"({"devices": [{"name": "a"}], "panel": {"steps": [{"calibrate": {"areas": 4}}]}})",
         "panel.steps[0].calibrate.areas"},
        {R"({"devices": [{"name": "a"}], "panel": {"steps": [{"calibrate": {"device": "b"}}]}})",
         "panel.steps[0].calibrate.device"},
        {R"({"devices": [{"name": "a"}],
             "panel": {"steps": [{"calibrate": {"region_type": 1}}]}})",
         "panel.steps[0].calibrate.region_type"},
    };
    for (const auto& [text, where] : cases) {
        try {
            ParseScenario(text);
            ADD_FAILURE() << text << " was taken";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(where), std::string::npos)
                << text << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace yolsim
