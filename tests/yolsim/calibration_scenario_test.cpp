// A scenario that calibrates before play: the program's calibration window on the whole monitor,
// a region or the quadrants, the finger on each target where the window shows it, OK or Cancel,
// a picture of every monitor per step, and the touches of play mapped by what was confirmed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <stdexcept>

#include "runner.h"
#include "scenario_files.h"

namespace yolsim {
namespace {

using test_files::ReadFile;

using nlohmann::json;

struct Played {
    json calibration;
    std::vector<json> touches;
    std::uint32_t playStartMs = 0;  // the script's time zero on the run's clock
};

Played Play(const Scenario& scenario, const RunOptions& options = {}) {
    std::ostringstream out;
    EXPECT_EQ(RunScenario(scenario, out, options), 0);
    Played played;
    std::istringstream lines(out.str());
    std::string line;
    while (std::getline(lines, line)) {
        const json object = json::parse(line);
        if (object.contains("calibration"))
            played.calibration = object.at("calibration");
        else if (object.value("report", "") == "touch")
            played.touches.push_back(object);
        else if (object.contains("summary"))
            played.playStartMs = object["summary"].at("play_start_ms").get<std::uint32_t>();
    }
    return played;
}

// The pictures of a run: a folder of its own (suites of other checkouts may run beside it), read
// back sorted.
std::filesystem::path PicturesFolder() {
    const auto pictures = std::filesystem::path(::testing::TempDir()) /
                          ("yolsim_calibration_" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(pictures);
    return pictures;
}

std::vector<std::string> PictureNames(const std::filesystem::path& pictures) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(pictures))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CalibrationScenario, QuadrantsAreTouchedWhereTheirWindowsStandAndPicturedStepByStep) {
    const auto pictures = PicturesFolder();
    RunOptions options;
    options.picturesDir = pictures;
    const Played played = Play(ParseScenario(ReadFile(std::filesystem::path(YOLSIM_SCENARIOS_DIR) /
                                                      "calibration_quadrants.json")),
                               options);
    ASSERT_FALSE(played.calibration.is_null());
    EXPECT_EQ(played.calibration.at("result"), 1);
    EXPECT_EQ(played.calibration.at("touches"), 16);
    EXPECT_EQ(played.calibration.at("windows"),
              json::parse("[[0,0,960,540],[960,0,1920,540],[0,540,960,1080],[960,540,1920,1080]]"));
    // The touch of play, on the bottom-right quadrant, lands where the finger is.
    ASSERT_FALSE(played.touches.empty());
    EXPECT_NEAR(played.touches.front().at("x").get<double>(), 530.0 / 708 * 32768, 70);
    EXPECT_NEAR(played.touches.front().at("y").get<double>(), 300.0 / 398 * 32768, 70);
    // Each area: shown, four points, OK; one picture of the one monitor each.
    const std::vector<std::string> names = PictureNames(pictures);
    ASSERT_EQ(names.size(), 24u);
    EXPECT_EQ(names.front(), "step-00-area0-shown-monitor-0.png");
    EXPECT_EQ(names[4], "step-04-area0-point3-monitor-0.png");
    EXPECT_EQ(names.back(), "step-23-area3-ok-monitor-0.png");
    std::filesystem::remove_all(pictures);
}

// A controller whose own firmware keeps the calibration: its window's targets, the fit written
// to the firmware, and the touches of play mapped there.
struct FirmwareCase {
    const char* name;
    const char* file;
    int points;
    const char* lastPicture;
};

void PrintTo(const FirmwareCase& c, std::ostream* os) {
    *os << c.name;
}

class FirmwareCalibration : public ::testing::TestWithParam<FirmwareCase> {};

TEST_P(FirmwareCalibration, TouchesAfterItLandWhereTheyWereScripted) {
    const FirmwareCase& c = GetParam();
    const auto pictures = PicturesFolder();
    RunOptions options;
    options.picturesDir = pictures;
    const Scenario scenario = ParseScenario(ReadFile(test_files::kScenarios / c.file));
    const Played played = Play(scenario, options);
    ASSERT_FALSE(played.calibration.is_null());
    EXPECT_EQ(played.calibration.at("result"), 1);
    EXPECT_EQ(played.calibration.at("points"), c.points);
    EXPECT_EQ(played.calibration.at("touches"), c.points);

    // Every report while a scripted finger is down lies where the script puts it on the
    // firmware's 708 x 398 mm screen.
    constexpr double kTolerance = 0.002 * 32768;
    const std::vector<TouchEvent>& script = scenario.devices.at(0).script;
    for (std::size_t i = 0; i + 1 < script.size(); i += 2) {
        const TouchEvent& down = script[i];
        int seen = 0;
        for (const json& touch : played.touches) {
            const auto t = touch.at("t_ms").get<std::uint32_t>() - played.playStartMs;
            if (touch.at("tip") != 1 || t < down.tMs || t >= script[i + 1].tMs)
                continue;
            ++seen;
            EXPECT_NEAR(touch.at("x").get<double>(), down.xMm / 708 * 32768, kTolerance) << t;
            EXPECT_NEAR(touch.at("y").get<double>(), down.yMm / 398 * 32768, kTolerance) << t;
        }
        EXPECT_GT(seen, 10) << "finger down at " << down.tMs << " ms";
    }

    // Shown, each target, OK: one picture of the one monitor each.
    const std::vector<std::string> names = PictureNames(pictures);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(c.points) + 2);
    EXPECT_EQ(names.front(), "step-00-area0-shown-monitor-0.png");
    EXPECT_EQ(names.back(), c.lastPicture);
    std::filesystem::remove_all(pictures);
}

// clang-format off
const FirmwareCase kFirmwares[] = {
    {"Win8Family16", "calibration_win8_family.json", 16, "step-17-area0-ok-monitor-0.png"},
    {"Standard81_4", "calibration_standard_81.json", 4, "step-05-area0-ok-monitor-0.png"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Scenarios, FirmwareCalibration, ::testing::ValuesIn(kFirmwares),
                         [](const auto& info) { return std::string(info.param.name); });

struct CalibrationCase {
    const char* name;
    const char* calibration;
    int result;
    const char* windows;
};

void PrintTo(const CalibrationCase& c, std::ostream* os) {
    *os << c.name;
}

class CalibrationKinds : public ::testing::TestWithParam<CalibrationCase> {};

TEST_P(CalibrationKinds, TheWindowsStandWhereTheirKindPutsThem) {
    const CalibrationCase& c = GetParam();
    const std::string text =
        std::string(R"({"machine": {"monitors": [{"width": 1280, "height": 1024},
                                                 {"x": 1280, "width": 1920, "height": 1080}]},
                      "devices": [{"name": "left"}, {"name": "right"}],
                      "calibration": )") +
        c.calibration + "}";
    const Played played = Play(ParseScenario(text));
    ASSERT_FALSE(played.calibration.is_null());
    EXPECT_EQ(played.calibration.at("result"), c.result);
    EXPECT_EQ(played.calibration.at("windows"), json::parse(c.windows));
}

// clang-format off
const CalibrationCase kKinds[] = {
    {"WholeMonitor25", R"({"points": 25})", 1, "[[0,0,1280,1024]]"},
    {"RightHalfOfTheSecondMonitor", R"({"device": "right", "areas": 1, "region_type": 2})", 1,
     "[[2240,0,3200,1080]]"},
    {"CancelledBottomHalf", R"({"areas": 1, "region_type": 4, "end": "cancel"})", 0,
     "[[0,512,1280,1024]]"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Scenarios, CalibrationKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CalibrationScenario, ACalibrationItCannotRunIsRefused) {
    const char* bad[] = {
        R"({"calibration": {"areas": 2}})",
        R"({"calibration": {"points": 9}})",
        R"({"calibration": {"device": "nobody"}})",
        R"({"calibration": {"end": "later"}})",
        R"({"calibration": {"region_typ": 1}})",
        R"({"devices": [{"bus": "serial"}], "calibration": {}})",
    };
    for (const char* text : bad)
        EXPECT_THROW(ParseScenario(text), std::invalid_argument) << text;
}

}  // namespace
}  // namespace yolsim
