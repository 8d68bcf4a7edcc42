// yolsim end to end: scenarios played through the simulated controllers, the USB driver's frame
// path and the HID class, read back as the report lines the operating system saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "runner.h"

namespace yolsim {
namespace {

using nlohmann::json;

const std::filesystem::path kScenarios = YOLSIM_SCENARIOS_DIR;

struct PlayedRun {
    std::vector<json> lines;  // report lines, in order
    json summary;

    std::vector<json> Of(const std::string& kind) const {
        std::vector<json> out;
        for (const json& l : lines)
            if (l.at("report") == kind)
                out.push_back(l);
        return out;
    }
};

PlayedRun Play(const Scenario& scenario, const std::filesystem::path& baseDir = {}) {
    RunOptions options;
    options.baseDir = baseDir;
    std::ostringstream out;
    EXPECT_EQ(RunScenario(scenario, out, options), 0);
    PlayedRun run;
    std::istringstream text(out.str());
    std::string line;
    while (std::getline(text, line)) {
        json object = json::parse(line);
        if (object.contains("summary"))
            run.summary = object.at("summary");
        else
            run.lines.push_back(std::move(object));
    }
    return run;
}

Scenario FromFile(const std::string& name) {
    std::ifstream in(kScenarios / name);
    std::stringstream text;
    text << in.rdbuf();
    return ParseScenario(text.str());
}

bool Ready(const PlayedRun& run) {
    return run.summary.at("per_device").at(0).at("ready").get<bool>();
}
Scenario LegacyFinger(const char* windows) {
    // Held still for 500 ms at 169 x 135 mm of the 338 x 270 mm panel: raw 2048 x 2048.
    return ParseScenario(std::string(R"({"machine": {"windows": ")") + windows + R"("},
        "devices": [{"name": "legacy", "product_id": 1, "touches": [
            {"t_ms": 100, "x_mm": 169, "y_mm": 135, "action": "down"},
            {"t_ms": 600, "action": "up"}]}]})");
}

TEST(EndToEnd, ALegacyFingerOnWindows10IsOneContactUntilItLifts) {
    const PlayedRun run = Play(LegacyFinger("10.0.19045"));
    ASSERT_TRUE(Ready(run));
    EXPECT_EQ(run.summary.at("per_device").at(0).at("work_mode"), 0xF2);
    const auto touch = run.Of("touch");
    ASSERT_EQ(touch.size(), 51u);  // a packet every 10 ms from 100 to 590, then the lift at 600
    for (std::size_t i = 0; i < touch.size(); ++i) {
        const json& l = touch[i];
        EXPECT_EQ(l.at("t_ms"), 100 + 10 * i);
        EXPECT_EQ(l.at("device"), "legacy");
        EXPECT_EQ(l.at("contact"), 0);
        EXPECT_EQ(l.at("count"), 1);
        EXPECT_EQ(l.at("tip"), i + 1 < touch.size() ? 1 : 0) << i;
        EXPECT_EQ(l.at("x"), 2048 << 3);  // the raw position scaled by eight
        EXPECT_EQ(l.at("y"), 2048 << 3);
    }
    EXPECT_TRUE(run.Of("mouse").empty());
    EXPECT_EQ(run.summary.at("reports"), touch.size());
}

TEST(EndToEnd, BeforeWindows7ALegacyFingerDragsTheMouseOnceSettled) {
    const PlayedRun run = Play(LegacyFinger("5.1.2600"));
    ASSERT_TRUE(Ready(run));
    EXPECT_TRUE(run.Of("touch").empty());
    const auto mouse = run.Of("mouse");
    ASSERT_GE(mouse.size(), 2u);
    // Nothing within the 300 ms settle window; then the left button until the lift.
    EXPECT_GE(mouse.front().at("t_ms").get<int>(), 400);
    EXPECT_EQ(mouse.front().at("left"), 1);
    EXPECT_EQ(mouse.front().at("x"), 2048 << 3);
    EXPECT_EQ(mouse.back().at("t_ms"), 600);
    EXPECT_EQ(mouse.back().at("left"), 0);
    EXPECT_EQ(mouse.back().at("right"), 0);
}

// Units of 0..32767 across `extent` mm.
int Units(double mm, double extent) {
    return static_cast<int>(mm * 32767 / extent + 0.5);
}

TEST(EndToEnd, DefaultScenarioGivesSingleReportsThenBurstsThenOneLiftBurst) {
    const PlayedRun run = Play(DefaultScenario());
    ASSERT_TRUE(Ready(run)) << run.summary.dump();
    const auto touch = run.Of("touch");
    ASSERT_FALSE(touch.empty());
    EXPECT_TRUE(run.Of("mouse").empty());  // Windows 10 reads feature 0x03: digitizer input
    EXPECT_EQ(run.summary.at("touch"), touch.size());

    // One finger at 100 ms: one report with its own slot and count 1, where the finger is.
    const json& first = touch.front();
    EXPECT_EQ(first.at("t_ms"), 100);
    EXPECT_EQ(first.at("contact"), 0);
    EXPECT_EQ(first.at("tip"), 1);
    EXPECT_EQ(first.at("count"), 1);
    EXPECT_NEAR(first.at("x").get<int>(), Units(200, 708), 40);
    EXPECT_NEAR(first.at("y").get<int>(), Units(150, 398), 40);

    // Two fingers at 150 ms: a burst of MaxPoints (4) reports, ids 0..3, count on the first.
    std::vector<json> burst;
    for (const json& l : touch)
        if (l.at("t_ms") == 150)
            burst.push_back(l);
    ASSERT_EQ(burst.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(burst[i].at("contact"), i);
        EXPECT_EQ(burst[i].at("count"), i == 0 ? 4 : 0);
        EXPECT_EQ(burst[i].at("tip"), i < 2 ? 1 : 0);
    }

    // The last report lifts, and nothing follows the lift.
    EXPECT_EQ(touch.back().at("tip"), 0);
    EXPECT_LE(touch.back().at("t_ms").get<int>(), 430);
}

TEST(EndToEnd, BeforeWindows7TheTouchscreenIsAMouseThatDragsAndReleases) {
    Scenario scenario = DefaultScenario();
    scenario.windows = {6, 0, 6002};
    const PlayedRun run = Play(scenario);
    ASSERT_TRUE(Ready(run)) << run.summary.dump();
    EXPECT_TRUE(run.Of("touch").empty());
    const auto mouse = run.Of("mouse");
    ASSERT_FALSE(mouse.empty());
    EXPECT_TRUE(
        std::any_of(mouse.begin(), mouse.end(), [](const json& l) { return l.at("left") == 1; }));
    EXPECT_EQ(mouse.back().at("left"), 0);
    EXPECT_EQ(mouse.back().at("right"), 0);
}

TEST(EndToEnd, ATapOnAWhiteboardKeyGivesOneKeyReport) {
    // A bottom strip of three keys 40 mm wide, 20 high, 5 apart, from 10 mm, 5 mm above the
    // bottom edge of a 1000 x 600 mm screen: key 1 spans 55..95 mm across, 575..595 mm down.
    const Scenario scenario = ParseScenario(R"({
        "name": "key strip",
        "devices": [{
            "name": "board", "product_id": "0x80",
            "screen_property": {"Width": 1000, "Height": 600},
            "key_layout": {"nLayoutIndex": 2, "nCount": 1, "edge": "bottom",
                           "stripLengths": [5, 40, 20],
                           "groups": [{"nKeys": 3, "lengths": [10, 0, 5]}]},
            "touches": [
                {"finger": 0, "t_ms": 100, "x_mm": 75, "y_mm": 585, "action": "down"},
                {"finger": 0, "t_ms": 200, "action": "up"},
                {"finger": 0, "t_ms": 300, "x_mm": 70, "y_mm": 585, "action": "down"},
                {"finger": 0, "t_ms": 350, "x_mm": 120, "y_mm": 585, "action": "move"},
                {"finger": 0, "t_ms": 400, "action": "up"}]}]})");
    const PlayedRun run = Play(scenario);
    ASSERT_TRUE(Ready(run)) << run.summary.dump();
    const auto keys = run.Of("key");
    ASSERT_EQ(keys.size(), 1u);  // the slide from key 1 to key 2 sends nothing
    EXPECT_EQ(keys[0].at("device"), "board");
    EXPECT_EQ(keys[0].at("layout"), 2);
    EXPECT_EQ(keys[0].at("key"), 1);
    EXPECT_EQ(keys[0].at("t_ms"), 200);
    for (const json& l : run.Of("touch"))
        EXPECT_EQ(l.at("tip"), 0) << l.dump();  // a touch on the strip never reports down
}

TEST(EndToEnd, ScanFramesOfTwoFingersGiveTwoContactsThatLift) {
    const PlayedRun run = Play(FromFile("scan84_two_fingers.json"), kScenarios);
    ASSERT_TRUE(Ready(run)) << run.summary.dump();
    const auto touch = run.Of("touch");
    ASSERT_FALSE(touch.empty());
    std::set<int> down;
    for (const json& l : touch)
        if (l.at("tip") == 1 && l.at("t_ms").get<int>() > 200 && l.at("t_ms").get<int>() < 400)
            down.insert(l.at("contact").get<int>());
    EXPECT_EQ(down.size(), 2u);
    EXPECT_EQ(touch.back().at("tip"), 0);
}

TEST(EndToEnd, AFingerLandsWhereTheScriptSaysOnBothScanLayouts) {
    // A quarter of the way across and down; the second layout with lights few enough for a
    // frame to fit the driver's reader.
    for (const char* family : {"84", "84L"}) {
        SCOPED_TRACE(family);
        const Scenario scenario = ParseScenario(std::string(R"({"machine": {"windows": "6.1"},
            "devices": [{"name": "scan", "product_id": "0x84", "family": ")") +
                                                family + R"(",
                "screen_property": {"HorizontalLight": 80, "VerticalLight": 45,
                                    "Width": 508, "Height": 286, "MaxPoints": 10},
                "touches": [{"t_ms": 100, "x_mm": 127, "y_mm": 71.5, "action": "down"},
                            {"t_ms": 200, "action": "up"}]}]})");
        const PlayedRun run = Play(scenario);
        ASSERT_TRUE(Ready(run)) << run.summary.dump();
        const auto touch = run.Of("touch");
        ASSERT_FALSE(touch.empty());
        EXPECT_EQ(touch.front().at("tip"), 1);
        EXPECT_NEAR(touch.front().at("x").get<int>(), 32767 / 4, 32767 / 80);  // within a light
        EXPECT_NEAR(touch.front().at("y").get<int>(), 32767 / 4, 32767 / 45);
        EXPECT_EQ(touch.back().at("tip"), 0);
    }
}

TEST(EndToEnd, AFactoryModelLPanelComesUpAndReportsAFinger) {
    // No light-count override: the factory panel's frames must fit the driver's reader. The
    // finger is a quarter of the way across and down the 1144 x 636 mm panel.
    const PlayedRun run = Play(FromFile("scan84L_one_finger.json"), kScenarios);
    ASSERT_TRUE(Ready(run)) << run.summary.dump();
    const auto touch = run.Of("touch");
    ASSERT_FALSE(touch.empty());
    EXPECT_EQ(touch.front().at("device"), "large-board");
    EXPECT_EQ(touch.front().at("tip"), 1);
    EXPECT_NEAR(touch.front().at("x").get<int>(), 32767 / 4, 32767 / 180);  // within a light
    EXPECT_NEAR(touch.front().at("y").get<int>(), 32767 / 4, 32767 / 100);
    EXPECT_EQ(touch.back().at("tip"), 0);
}

TEST(EndToEnd, BaselineScenariosReportTheirFingersAfterTheBaseline) {
    const struct {
        const char* file;
        std::size_t contacts;  // engine B two, engine F one, engine C two
    } cases[] = {{"scan85_two_fingers.json", 2},
                 {"scan85alt_one_finger.json", 1},
                 {"scan86_two_fingers.json", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const PlayedRun run = Play(FromFile(c.file), kScenarios);
        ASSERT_TRUE(Ready(run)) << run.summary.dump();
        const auto touch = run.Of("touch");
        ASSERT_FALSE(touch.empty());
        std::set<int> down;
        for (const json& l : touch)
            if (l.at("tip") == 1 && l.at("t_ms").get<int>() > 200 && l.at("t_ms").get<int>() < 400)
                down.insert(l.at("contact").get<int>());
        EXPECT_EQ(down.size(), c.contacts);
        EXPECT_EQ(touch.back().at("tip"), 0);
    }
}

TEST(EndToEnd, EachReportNamesTheDeviceItCameFrom) {
    const Scenario scenario = ParseScenario(R"({"machine": {"monitors": [{}, {"x": 1920}]},
        "devices": [
            {"name": "left", "product_id": "0x80", "touches": [
                {"t_ms": 100, "x_mm": 100, "y_mm": 100, "action": "down"},
                {"t_ms": 150, "action": "up"}]},
            {"name": "right", "product_id": 1, "touches": [
                {"t_ms": 300, "x_mm": 100, "y_mm": 100, "action": "down"},
                {"t_ms": 350, "action": "up"}]}]})");
    const PlayedRun run = Play(scenario);
    ASSERT_EQ(run.summary.at("per_device").size(), 2u);
    for (const json& device : run.summary.at("per_device"))
        EXPECT_TRUE(device.at("ready").get<bool>()) << device.dump();
    const auto touch = run.Of("touch");
    ASSERT_FALSE(touch.empty());
    for (const json& l : touch)
        EXPECT_EQ(l.at("device"), l.at("t_ms").get<int>() < 200 ? "left" : "right") << l.dump();
    EXPECT_TRUE(std::any_of(touch.begin(), touch.end(),
                            [](const json& l) { return l.at("device") == "right"; }));
}

TEST(EndToEnd, AReplayedRecordingGivesTheReportsOfItsScene) {
    const PlayedRun replayed = Play(FromFile("replay_point_frames.json"), kScenarios);
    // The same touches as a script: a tap at (200, 150) mm, then a drag along y = 300 mm.
    Scenario scripted = ParseScenario(R"({"devices": [{"name": "recorded", "touches": [
        {"t_ms": 100, "x_mm": 200, "y_mm": 150, "action": "down"},
        {"t_ms": 160, "action": "up"},
        {"t_ms": 400, "x_mm": 100, "y_mm": 300, "action": "down"},
        {"t_ms": 690, "x_mm": 390, "y_mm": 300, "action": "move"},
        {"t_ms": 700, "action": "up"}]}]})");
    scripted.durationMs = 1000;
    const PlayedRun played = Play(scripted);
    ASSERT_TRUE(Ready(played));
    ASSERT_TRUE(Ready(replayed));
    ASSERT_FALSE(replayed.lines.empty());
    ASSERT_EQ(replayed.lines.size(), played.lines.size());
    for (std::size_t i = 0; i < played.lines.size(); ++i)
        EXPECT_EQ(replayed.lines[i], played.lines[i]) << i;
}

// The last touch report of each contact that is down at `tMs`: contact -> x.
std::map<int, int> DownAt(const std::vector<json>& touch, int tMs) {
    std::map<int, int> x;
    for (const json& l : touch)
        if (l.at("t_ms").get<int>() == tMs && l.at("tip") == 1)
            x[l.at("contact").get<int>()] = l.at("x").get<int>();
    return x;
}

TEST(EndToEnd, ASerialTouchscreenOnAPseudoTerminalReportsTwoFingersThatLift) {
    const PlayedRun run = Play(FromFile("serial_two_fingers.json"), kScenarios);
    const json& device = run.summary.at("per_device").at(0);
    ASSERT_TRUE(Ready(run)) << run.summary.dump();
    EXPECT_EQ(device.at("com"), 3);
    EXPECT_EQ(device.at("controller"), "standard");
    EXPECT_EQ(device.at("product_id"), 0x82);
    EXPECT_EQ(device.at("work_mode"), 0xF2);
    const auto touch = run.Of("touch");
    ASSERT_FALSE(touch.empty());
    EXPECT_EQ(touch.front().at("device"), "wall panel");
    // Both fingers down once moved, at 350 and 650 mm across: positions scale with the script.
    const std::map<int, int> down = DownAt(touch, touch.front().at("t_ms").get<int>() + 350);
    ASSERT_EQ(down.size(), 2u);
    EXPECT_NEAR(static_cast<double>(down.rbegin()->second) / down.begin()->second, 650.0 / 350,
                0.01);
    EXPECT_EQ(touch.back().at("tip"), 0);
    EXPECT_TRUE(run.Of("mouse").empty());
}

TEST(EndToEnd, AnAlternateSerialControllerInMemoryIsAMouseBesideAUsbTouchscreen) {
    const PlayedRun run = Play(ParseScenario(R"({"machine": {"windows": "6.1.7601"},
        "devices": [
            {"name": "usb", "touches": [
                {"t_ms": 100, "x_mm": 100, "y_mm": 100, "action": "down"},
                {"t_ms": 150, "action": "up"}]},
            {"name": "alt", "bus": "serial", "controller": "alternate", "com": 2,
             "port": "memory", "touches": [
                {"t_ms": 300, "x_mm": 100, "y_mm": 100, "action": "down"},
                {"t_ms": 400, "action": "up"}]}]})"));
    ASSERT_EQ(run.summary.at("per_device").size(), 2u);
    for (const json& device : run.summary.at("per_device"))
        EXPECT_TRUE(device.at("ready").get<bool>()) << device.dump();
    EXPECT_EQ(run.summary.at("per_device").at(1).at("controller"), "alternate");
    EXPECT_EQ(run.summary.at("per_device").at(1).at("work_mode"), 0xF1);
    for (const json& l : run.Of("touch"))
        EXPECT_EQ(l.at("device"), "usb") << l.dump();
    // The alternate controller stays a mouse: one click once the touch has settled.
    const auto mouse = run.Of("mouse");
    ASSERT_EQ(mouse.size(), 2u);
    for (const json& l : mouse)
        EXPECT_EQ(l.at("device"), "alt") << l.dump();
    EXPECT_EQ(mouse.front().at("left"), 1);
    EXPECT_EQ(mouse.back().at("left"), 0);
}

}  // namespace
}  // namespace yolsim
