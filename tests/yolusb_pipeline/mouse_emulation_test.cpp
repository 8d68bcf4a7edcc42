// Mouse emulation under virtual time. Each case is a touch script (time, position, down or up)
// and the mouse reports it must give, written as "t<ms>:<buttons>,<buttons> ..." for the frames
// that sent any.
#include <sstream>

#include "pipeline_fixture.h"
#include "yolusb/pipeline/pipeline.h"

namespace pipeline_test {
namespace {

enum class Source {
    FirmwarePoints,  // product id 0x80, point frames through the whole frame path
    Legacy,          // product id 1, rewritten legacy packets through the whole frame path
    Scan,            // a raw-scan product: entry 0 as its engine would leave it
};

struct Step {
    std::uint32_t tMs;
    std::int16_t x;
    std::int16_t y;
    std::uint8_t state;  // 1 down / 0 up; for the legacy controller its status byte
};

struct Case {
    const char* name;
    Source source;
    std::uint8_t mode;  // the settings' Mode
    std::vector<Step> script;
    const char* expected;
};

// 6 mm on a 1000 mm wide screen: beyond both 4 mm areas.
constexpr std::int16_t kMove = 200;

class MouseEmulation : public PipelineFixture, public ::testing::WithParamInterface<Case> {
  protected:
    std::string Run(const Case& c) {
        SetWorkMode(yol::WorkMode::Mouse);
        Settings().Mode = c.mode;
        SetProduct(c.source == Source::FirmwarePoints ? 0x80
                   : c.source == Source::Legacy       ? 0x01
                                                      : 0x84);
        std::ostringstream out;
        std::uint32_t now = 0;
        for (const Step& step : c.script) {
            AdvanceMs(step.tMs - now);
            now = step.tMs;
            std::vector<Report> reports;
            switch (c.source) {
                case Source::FirmwarePoints:
                    reports = Feed(PointFrame({{0, step.x, step.y, step.state != 0}}));
                    break;
                case Source::Legacy:
                    reports = Feed(LegacyFrame(step.state, static_cast<std::uint16_t>(step.x >> 3),
                                               static_cast<std::uint16_t>(step.y >> 3)));
                    break;
                case Source::Scan:
                    reports = FeedScanEntry(step);
                    break;
            }
            if (reports.empty())
                continue;
            out << (out.tellp() > 0 ? " " : "") << "t" << step.tMs << ":";
            for (std::size_t i = 0; i < reports.size(); ++i) {
                EXPECT_EQ(reports[i].id(), yol::kMouseReportId);
                EXPECT_EQ(reports[i].bytes.size(), yol::kMouseReadLength);
                out << (i ? "," : "") << int(reports[i].mouse().buttons);
            }
        }
        return out.str();
    }

    std::vector<Report> FeedScanEntry(const Step& step) {
        reports_.clear();
        PendReads(8);
        current_[0].x = step.x;
        current_[0].y = step.y;
        current_[0].state = step.state;
        yolusb::GenerateReports(ctx_->frame);
        return reports_;
    }
};

TEST_P(MouseEmulation, SendsTheExpectedReports) {
    EXPECT_EQ(Run(GetParam()), GetParam().expected);
}

// Every 50 ms while down at (x0, y0), then up.
std::vector<Step> Hold(std::uint32_t untilMs, std::int16_t x0 = 16000, std::int16_t y0 = 16000) {
    std::vector<Step> steps;
    for (std::uint32_t t = 0; t <= untilMs; t += 50)
        steps.push_back({t, x0, y0, 1});
    steps.push_back({untilMs + 50, x0, y0, 0});
    return steps;
}

const Case kCases[] = {
    // Firmware points, click on touch: the settle window (300 ms, 4 mm) decides.
    {"TapShorterThanSettleGivesNothing", Source::FirmwarePoints, 0, Hold(200), ""},
    {"HoldClicksOnceWhenTheWindowCloses", Source::FirmwarePoints, 0, Hold(500), "t350:1,1,0"},
    {"MoveBeyondTheAreaClicksAtOnce",
     Source::FirmwarePoints,
     0,
     {{0, 16000, 16000, 1}, {50, 16000 + kMove, 16000, 1}, {100, 16000 + kMove, 16000, 1}},
     "t50:1,1,0"},
    // Firmware points, click on release: the pointer follows once settled, the click comes at
    // the lift.
    {"ReleaseClickAfterSettling", Source::FirmwarePoints, 1, Hold(400),
     "t350:0,0 t400:0,0 t450:1,1,0"},
    {"ReleaseTapInsideTheWindowGivesNothing", Source::FirmwarePoints, 1, Hold(200), ""},
    // Firmware points, pointer mode: a tap inside the window clicks at the lift; a long hold
    // presses left once settled and right after RightClickTime.
    {"PointerTapClicksAtTheLift", Source::FirmwarePoints, 2, Hold(200), "t250:1,0"},
    {"PointerHoldGivesRightClick", Source::FirmwarePoints, 2, Hold(1400),
     "t350:1 t400:1 t450:1 t500:1 t550:1 t600:1 t650:1 t700:1 t750:1 t800:1 t850:1 t900:1 "
     "t950:1 t1000:1 t1050:1 t1100:1 t1150:1 t1200:1 t1250:1 t1300:1 t1350:2 t1400:1 t1450:0"},
    {"PointerMoveCancelsTheRightClick",
     Source::FirmwarePoints,
     2,
     {{0, 16000, 16000, 1},
      {50, 16000 + kMove, 16000, 1},
      {100, 16000 + 2 * kMove, 16000, 1},
      {1500, 16000 + 2 * kMove, 16000, 1},
      {1550, 16000 + 2 * kMove, 16000, 0}},
     "t50:1 t1500:1 t1550:0"},
    // Other controllers click at the first frame of a touch, once per touch.
    {"ScanClickOnTouchOncePerTouch",
     Source::Scan,
     0,
     {{0, 16000, 16000, 1}, {50, 16000, 16000, 1}, {100, 16000, 16000, 0}, {150, 16000, 16000, 1}},
     "t0:1,1,0 t150:1,1,0"},
    {"ScanClickOnRelease",
     Source::Scan,
     1,
     {{0, 16000, 16000, 1}, {50, 16000, 16000, 0}, {100, 16000, 16000, 0}},
     "t0:0,0 t50:1,1,0"},
    {"ScanPointerLeftAtOnceRightAfterOneSecond",
     Source::Scan,
     2,
     {{0, 16000, 16000, 1},
      {500, 16000, 16000, 1},
      {1000, 16000, 16000, 1},
      {1500, 16000, 16000, 1},
      {1550, 16000, 16000, 0}},
     "t0:1,1 t500:1 t1000:2 t1500:1 t1550:0"},
    {"ScanPointerMoveFirstGivesDragWithoutRight",
     Source::Scan,
     2,
     {{0, 16000, 16000, 1},
      {50, 16000 + kMove, 16000, 1},
      {1100, 16000 + kMove, 16000, 1},
      {1150, 16000 + kMove, 16000, 0}},
     "t0:1,1 t1100:1 t1150:0"},
    // The legacy controller settles like firmware points; 0x81 is a landing, 0x82 a move.
    {"LegacyClickOnTouchAfterTheWindow",
     Source::Legacy,
     0,
     {{0, 16000, 16000, 0x81},
      {200, 16000, 16000, 0x82},
      {400, 16000, 16000, 0x82},
      {450, 16000, 16000, 0x04}},
     "t400:1,1,0"},
    {"LegacyNewLandingReleasesTheSettledTouch",
     Source::Legacy,
     2,
     {{0, 16000, 16000, 0x81}, {400, 16000, 16000, 0x82}, {450, 16000, 16000, 0x81}},
     "t400:1 t450:0"},
};

INSTANTIATE_TEST_SUITE_P(Scripts, MouseEmulation, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pipeline_test

namespace pipeline_test {
namespace {

// A device whose first touch lands outside every calibrated area has no report to repeat yet.
struct OutsideCase {
    const char* name;
    yol::WorkMode workMode;
    std::uint8_t mode;
    std::uint8_t reportId;  // what the writer of this mode sends
};

class FirstTouchOutsideEveryArea : public PipelineFixture,
                                   public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(FirstTouchOutsideEveryArea, SendsNothingUntilAReportWasBuilt) {
    const OutsideCase& c = GetParam();
    SetWorkMode(c.workMode);
    Settings().Mode = c.mode;
    ctx_->frame.mappings.screenCount = 1;
    ctx_->frame.mappings.records[0].Xmax = 10000;
    auto play = [&](std::int16_t x) {
        std::vector<Report> all;
        for (std::uint32_t t = 0; t <= 500; t += 50) {
            AdvanceMs(50);
            const bool down = t < 500;
            for (const Report& r : Feed(PointFrame({{0, x, 2000, down}})))
                all.push_back(r);
        }
        return all;
    };
    EXPECT_TRUE(play(20000).empty());
    const auto inside = play(5000);
    ASSERT_FALSE(inside.empty());
    for (const Report& r : inside)
        EXPECT_EQ(r.id(), c.reportId);
    // Once a report exists, a touch outside repeats it as before.
    for (const Report& r : play(20000))
        EXPECT_EQ(r.id(), c.reportId);
}

const OutsideCase kOutsideCases[] = {
    {"MouseClickOnTouch", yol::WorkMode::Mouse, 0, yol::kMouseReportId},
    {"MouseClickOnRelease", yol::WorkMode::Mouse, 1, yol::kMouseReportId},
    {"MousePointer", yol::WorkMode::Mouse, 2, yol::kMouseReportId},
    {"TouchClickOnTouch", yol::WorkMode::Touch, 0, yol::kTouchReportId},
    {"TouchClickOnRelease", yol::WorkMode::Touch, 1, yol::kTouchReportId},
};

INSTANTIATE_TEST_SUITE_P(Modes, FirstTouchOutsideEveryArea, ::testing::ValuesIn(kOutsideCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pipeline_test
