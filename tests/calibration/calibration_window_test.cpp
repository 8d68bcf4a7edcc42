// The calibration window end to end through the installed driver: the whole screen with 4 and 25
// points on each simulated family (16 on the Windows 8 family, whose firmware and that of product
// 0x81 keep the calibration), a region of each type and the four quadrants; confirmed
// calibrations bring the touches onto the screen and survive a replug, cancelled ones and points
// that give no calibration leave the stored calibration exactly as it was.
#include "calibration_machine.h"
#include "desktop_test_support.h"

namespace calibration_e2e {
namespace {

namespace devices = yol::testing::devices;

struct FamilyCase {
    const char* name;
    // Product 0x81 and the Windows 8 family keep the calibration in their firmware, the Windows 8
    // family its settings and work mode too.
    yol::testing::TestDevice device;
    int calibrateType;
    // Report units a calibrated touch may miss on each axis: 0.2 % where the controller reports a
    // finger exactly; the scan engines of 0x84, 0x85 and 0x86 place a finger within some half of
    // a light's pitch (224 units on the 0x84 frame, about 300 across the 0x85 frames' short side,
    // more on the 0x86 one).
    double tolerance;
};

void PrintTo(const FamilyCase& c, std::ostream* os) {
    *os << c.name;
}

class WholeScreen : public CalibrationMachine, public ::testing::WithParamInterface<FamilyCase> {
  protected:
    WholeScreen() { Attach(GetParam().device); }
};

TEST_P(WholeScreen, ConfirmedCalibrationBringsTouchesOntoTheScreenAlsoAfterAReplug) {
    const FamilyCase& c = GetParam();
    const double before = WorstMiss(WholePanel());
    EXPECT_GT(before, kOnePercent);
    const int cursorBefore = CursorCounter();

    auto process = StartCalibration({.calibrateType = c.calibrateType});
    const HWND window = WaitForWindow();
    ASSERT_NE(window, nullptr);
    const RECT rect = WindowRect(window);
    EXPECT_EQ(rect.right - rect.left, 1920);  // the whole monitor
    EXPECT_EQ(rect.bottom - rect.top, 1080);
    // While it collects, the touchscreen's touches reach the window only: the system sees none
    // until the last point is taken.
    std::vector<POINT> targets = TargetsOn(window, PointCount(c.calibrateType));
    const POINT last = targets.back();
    targets.pop_back();
    auto& hid = machine_.Component<platform::hid::HidClass>();
    hid.ClearSystemInput();
    TouchAll(targets);
    const auto reports = hid.SystemInput();
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [](const auto& report) {
                                return report.usage == kTouchScreenUsage &&
                                       TouchingAt(report.Bytes()).has_value();
                            }),
              0);
    Touch(last);
    Click(window, kOkButton);
    EXPECT_EQ(Result(process), 1u);
    EXPECT_EQ(cursorAfter_, cursorBefore);

    EXPECT_LE(WorstMiss(WholePanel()), c.tolerance) << "before: " << before;
    Replug();
    EXPECT_LE(WorstMiss(WholePanel()), c.tolerance) << "after the device was plugged in again";
}

// clang-format off
const FamilyCase kFamilies[] = {
    {"PointFrame4",   devices::kPointFrame,  0, kPointTwoPercent},
    {"PointFrame25",  devices::kPointFrame,  1, kPointTwoPercent},
    {"Legacy4",       devices::kLegacy,      0, kPointTwoPercent},
    {"Legacy25",      devices::kLegacy,      1, kPointTwoPercent},
    {"Model84_4",     devices::kModel84,     0, 170},
    {"Model85_4",     devices::kModel85,     0, 170},
    {"Model85Alt_4",  devices::kModel85Alt,  0, 170},
    {"Model86_4",     devices::kModel86,     0, 250},
    {"Model87_4",     devices::kModel87,     0, kPointTwoPercent},
    {"Standard81_4",  devices::kStandard81,  0, kPointTwoPercent},
    {"Standard81_25", devices::kStandard81,  1, kPointTwoPercent},
    {"Win8Family16",  devices::kWin8Family,  0, kPointTwoPercent},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Families, WholeScreen, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

// A part of the screen: the window's place as fractions of the monitor.
struct RegionCase {
    const char* name;
    int areaCount;
    int regionType;
    double left, top, right, bottom;
};

void PrintTo(const RegionCase& c, std::ostream* os) {
    *os << c.name;
}

class Regions : public CalibrationMachine, public ::testing::WithParamInterface<RegionCase> {
  protected:
    Regions() { Attach(sim::ControllerFamily::PointFrame); }
};

TEST_P(Regions, EachAreaIsCalibratedWhereItsWindowStands) {
    const RegionCase& c = GetParam();
    // Single-contact reports try every area; multi-touch ones only the first.
    const int mode = c.areaCount == 4 ? 0 : 2;
    checkHoldMs_ = 500;
    auto process =
        StartCalibration({.areaCount = c.areaCount, .regionType = c.regionType, .mode = mode});
    HWND window = nullptr;
    std::vector<RECT> areas;
    for (int area = 0; area < std::max(c.areaCount, 1); ++area) {
        window = WaitForWindow(window);
        ASSERT_NE(window, nullptr) << "area " << area;
        areas.push_back(WindowRect(window));
        TouchAll(GridTargetsOn(window, 4));
        Click(window, kOkButton);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(window); })) << "area " << area;
    }
    EXPECT_EQ(Result(process), 1u);

    const RECT first = areas.front();
    EXPECT_EQ(first.left, static_cast<LONG>(c.left * 1920));
    EXPECT_EQ(first.top, static_cast<LONG>(c.top * 1080));
    EXPECT_EQ(first.right, static_cast<LONG>(c.right * 1920));
    EXPECT_EQ(first.bottom, static_cast<LONG>(c.bottom * 1080));
    for (const RECT& area : areas) {
        const Point from = PanelPosition({area.left, area.top});
        const Point to = PanelPosition({area.right, area.bottom});
        EXPECT_LE(
            WorstMiss(PanelPart(from.x / kUnits, from.y / kUnits, to.x / kUnits, to.y / kUnits)),
            kPointTwoPercent)
            << "area at (" << area.left << ", " << area.top << ")";
    }
}

// clang-format off
const RegionCase kRegions[] = {
    // The centred window of the minimum size, 400 x 350 pixels.
    {"Centred",   1, 0, 760 / 1920.0, 365 / 1080.0, 1160 / 1920.0, 715 / 1080.0},
    {"LeftHalf",  1, 1, 0, 0, 0.5, 1},
    {"RightHalf", 1, 2, 0.5, 0, 1, 1},
    {"TopHalf",   1, 3, 0, 0, 1, 0.5},
    {"BottomHalf",1, 4, 0, 0.5, 1, 1},
    {"Quadrants", 4, 1, 0, 0, 0.5, 0.5},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Types, Regions, ::testing::ValuesIn(kRegions),
                         [](const auto& info) { return std::string(info.param.name); });

// The controller the calibration is cancelled on: one whose driver keeps the calibration, or
// one whose firmware does.
class Cancelling : public CalibrationMachine,
                   public ::testing::WithParamInterface<yol::testing::TestDevice> {
  protected:
    Cancelling() { Attach(GetParam()); }
};

TEST_P(Cancelling, CancelAndReCalibrateThenCancelRestoreTheCalibrationExactly) {
    const StoredCalibration stored = Stored();
    const double before = WorstMiss(WholePanel());
    for (const bool recalibrate : {false, true}) {
        auto process = StartCalibration({});
        const HWND window = WaitForWindow();
        ASSERT_NE(window, nullptr);
        TouchAll(TargetsOn(window, PointCount(0)));
        if (recalibrate) {
            Click(window, kReCalibrateButton);
            ASSERT_TRUE(WaitUntil([&] { return !ButtonsShown(window); }));
            TouchAll(TargetsOn(window, PointCount(0)));
        }
        Click(window, kCancelButton);
        EXPECT_EQ(Result(process), 0u);
        EXPECT_TRUE(Stored() == stored) << (recalibrate ? "recalibrated" : "first try");
        EXPECT_EQ(WorstMiss(WholePanel()), before);
    }
}

// A stuck axis (every touch reported at one height) gives no calibration: nothing is applied or
// written, the window says so and asks for the points again, and touched right they calibrate.
class StuckAxis : public Cancelling {
  protected:
    // Each target touched where the frame reports it, but all at one height.
    void TouchOnOneLine(HWND window) {
        for (const POINT& target : TargetsOn(window, PointCount(0))) {
            Point touch = Affine(PanelPosition(target));
            touch.y = 9000;
            HoldFinger(touch);
        }
    }

    // A line of text across the middle of the window, where its status stands: wider than the
    // sample counter " 29 / 30 " shown while a finger is held.
    bool NoticeShown(HWND window) {
        auto picture = machine_.Component<Desktop>().WindowPicture(window);
        const RECT rect = WindowRect(window);
        const int cx = (rect.right - rect.left) / 2;
        const int cy = (rect.bottom - rect.top) / 2;
        for (int y = cy - 10; y <= cy + 10; ++y) {
            for (int x = cx - 120; x <= cx - 80; ++x) {
                if ((platform::window::testing::PixelAt(picture.get(), x, y) & 0xFF) > 0xC0)
                    return true;
            }
        }
        return false;
    }
};

TEST_P(StuckAxis, TouchesOnOneLineAreAskedForAgainAndChangeNothing) {
    const StoredCalibration stored = Stored();
    const double before = WorstMiss(WholePanel());

    auto process = StartCalibration({});
    HWND window = WaitForWindow();
    ASSERT_NE(window, nullptr);
    machine_.Clock().Sleep(100);
    EXPECT_FALSE(NoticeShown(window));
    TouchOnOneLine(window);
    EXPECT_TRUE(WaitUntil([&] { return NoticeShown(window); }))
        << "the window says why the targets come again";
    EXPECT_FALSE(ButtonsShown(window)) << "no calibration to confirm";
    Key(VK_ESCAPE);
    EXPECT_EQ(Result(process), 0u);
    EXPECT_TRUE(Stored() == stored);
    EXPECT_EQ(WorstMiss(WholePanel()), before);

    process = StartCalibration({});
    window = WaitForWindow();
    ASSERT_NE(window, nullptr);
    TouchOnOneLine(window);
    ASSERT_TRUE(WaitUntil([&] { return NoticeShown(window); }));
    TouchAll(TargetsOn(window, PointCount(0)));  // asked again, touched right
    Click(window, kOkButton);
    EXPECT_EQ(Result(process), 1u);
    EXPECT_LE(WorstMiss(WholePanel()), kPointTwoPercent) << "before: " << before;
    Replug();
    EXPECT_LE(WorstMiss(WholePanel()), kPointTwoPercent) << "after the device was plugged in again";
}

INSTANTIATE_TEST_SUITE_P(Controllers, StuckAxis,
                         ::testing::Values(devices::kPointFrame, devices::kStandard81,
                                           devices::kWin8Family),
                         yol::testing::DeviceName{});

INSTANTIATE_TEST_SUITE_P(Controllers, Cancelling,
                         ::testing::Values(devices::kPointFrame, devices::kWin8Family),
                         yol::testing::DeviceName{});

}  // namespace
}  // namespace calibration_e2e
