// A calibration as the calibration window runs it, end to end through the real layers: the
// touchscreen sees every screen position through a distortion; fingers held at the distorted
// targets reach the driver through the simulated controller; their uncalibrated positions are
// read from the driver's calibration reports (work mode 0xF4, input report 0x36 of the vendor
// collection); the library fits them, gives the parameters to the driver and writes them to the
// controller; then fingers at new places come out of the system's touch reports on their screen
// positions, where before the calibration they did not, and still do after the device is
// plugged in again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "devicelib/calibration/calib_exports.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "platform/hid/hid_class.h"
#include "platform/hid/win32_hid.h"
#include "platform/pnp/pnp_manager.h"
#include "player/calibration_targets.h"
#include "player/clocked_player.h"
#include "player/player_for_family.h"
#include "player/touch_script.h"
#include "support/yolusb_machine.h"
#include "yol/reports.h"

namespace devicelib_fit_e2e {
namespace {

using namespace platform::win32;

constexpr std::uint16_t kVendorUsagePage = 0xFFF1;
constexpr std::uint16_t kTouchScreenUsage = 0x04;
constexpr std::uint8_t kCalibrationMode = 0xF4;

using Point = sim::player::UnitPoint;

// Where the touchscreen reports a finger that is on screen position p (both 0..32768).
using Distortion = Point (*)(Point);

// Frame and screen not square to each other, scaled and shifted: what a linear fit undoes.
Point Affine(Point p) {
    return {0.93 * p.x + 0.021 * p.y + 800.0, -0.015 * p.x + 0.88 * p.y + 1500.0};
}

// The same with a cubic bulge of some 300 units toward the edges: what needs the cubic fit.
Point MildCubic(Point p) {
    const Point a = Affine(p);
    const double u = (p.x - 16384.0) / 16384.0, v = (p.y - 16384.0) / 16384.0;
    return {a.x + 240.0 * u * u * u + 90.0 * u * v * v, a.y - 200.0 * v * v * v + 80.0 * u * u * v};
}

namespace devices = yol::testing::devices;

struct Case {
    const char* name;
    yol::testing::TestDevice device;
    int points;  // 4 and 9: linear fit; 25: cubic fit
    Distortion distortion;
    // Report units (0..32767) a calibrated touch may land from its screen position, on each axis:
    // the controller's own resolution magnified by the distortion's scale, plus the mapping's
    // truncation. A point frame is exact to a unit, a legacy packet to 8 units; the scan engine
    // places a finger to within some half of a light's pitch (224 units on the 0x84 frame, about
    // 300 across the 0x85 frames' short side), so it is allowed three quarters of the 0x84 pitch.
    int tolerance;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Screen positions to check afterwards, none of them a calibration target.
const std::vector<Point> kCheckPoints = {
    {5000, 6000},  {16000, 4000},  {28000, 7000},  {9000, 16500},  {24000, 15000},
    {4000, 27000}, {17000, 29000}, {29500, 26000}, {12345, 21000},
};

struct Sample {
    int x;
    int y;
};

class FitEndToEnd : public devicelib::testing::YolUsbMachine,
                    public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        device_ = &Attach(GetParam().device.family, GetParam().device.productId);
    }

    // A finger held still for 100 ms where the touchscreen reports `touch` (0..32767 units of
    // the frame), played by the controller's own scene player over the machine's clock.
    void HoldFinger(Point touch) {
        const yol::ScreenProperty screen = device_->Controller().ScreenProperty();
        const double xMm = touch.x * screen.Width / 32767.0;
        const double yMm = touch.y * screen.Height / 32767.0;
        const std::vector<sim::player::FingerStep> steps = {
            {0, 10, xMm, yMm, sim::player::FingerAction::Down},
            {0, 110, 0, 0, sim::player::FingerAction::Up},
        };
        auto script = sim::player::BuildTouchScript(steps);
        ASSERT_TRUE(script.ok) << script.error;
        sim::player::ClockedPlayer player(
            machine_, device_->Controller(),
            sim::player::MakeScriptPlayer(GetParam().device.family, std::move(script.script), 160));
        player.Join();
        machine_.Clock().Sleep(60);  // the lift and the idle frames after it
    }

    // Where the system's reader saw the finger down last: the settled position of a still touch.
    std::optional<Sample> SystemTouch(Point touch) {
        auto& hid = machine_.Component<platform::hid::HidClass>();
        hid.ClearSystemInput();
        HoldFinger(touch);
        std::optional<Sample> last;
        for (const auto& report : hid.SystemInput()) {
            const auto bytes = report.Bytes();
            if (report.usage != kTouchScreenUsage || bytes.size() < sizeof(yol::TouchRecord))
                continue;
            yol::TouchRecord record;
            std::memcpy(&record, bytes.data(), sizeof record);
            if (record.flags == yol::TouchRecord::kTouching)
                last = Sample{record.x, record.y};
        }
        return last;
    }

    // The uncalibrated position as the calibration window takes it: the last pressed record of
    // the driver's calibration reports for this touch.
    std::optional<Sample> CalibrationSample(Point touch) {
        HoldFinger(touch);
        std::optional<Sample> last;
        std::vector<std::uint8_t> buffer(yol::kVendorReportLength);
        for (;;) {
            OVERLAPPED overlapped{};
            DWORD read = 0;
            if (!ReadFile(handle_, buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                          &overlapped)) {
                CancelIo(handle_);  // nothing more is queued
                break;
            }
            if (read < sizeof(yol::CalibWrapReport) || buffer[0] != yol::kVendorReportId)
                continue;
            yol::CalibWrapReport report;
            std::memcpy(&report, buffer.data(), sizeof report);
            if (report.touch.flags == yol::TouchRecord::kTouching)
                last = Sample{report.touch.x, report.touch.y};
        }
        return last;
    }

    // The largest distance, over the check points, between a touch's screen position and where
    // the system read it (per axis); a missing touch counts as a miss of the whole screen.
    int WorstMiss(Distortion distortion) {
        int worst = 0;
        for (const Point& p : kCheckPoints) {
            const auto seen = SystemTouch(distortion(p));
            if (!seen) {
                ADD_FAILURE() << "no touch report for (" << p.x << ", " << p.y << ")";
                return 32768;
            }
            const int missX = std::abs(seen->x - static_cast<int>(p.x));
            const int missY = std::abs(seen->y - static_cast<int>(p.y));
            worst = std::max({worst, missX, missY});
        }
        return worst;
    }

    sim::SimUsbDevice* device_ = nullptr;
};

// The fit's result as the calibration transaction packs it for a whole-screen calibration: the
// cubic blocks whole; a linear fit (A01, A10, A00 in the first floats) moved to the places of the
// same terms in the cubic layout, all else zero, so one form serves every point count.
yol::_YOL_CALIB_PARAS PackWholeScreen(const yol::_YOL_CALIB_PARAS& fitted, bool cubic) {
    if (cubic)
        return fitted;
    yol::_YOL_CALIB_PARAS packed{};
    for (auto [from, to] : {std::pair{&fitted.classic.x, &packed.classic.x},
                            std::pair{&fitted.classic.y, &packed.classic.y}}) {
        to->SetFloat(yol::A01, from->Linear(0, yol::kLinearA01));
        to->SetFloat(yol::A10, from->Linear(0, yol::kLinearA10));
        to->SetFloat(yol::A00, from->Linear(0, yol::kLinearA00));
    }
    return packed;
}

TEST_P(FitEndToEnd, FittedCalibrationMovesTouchesOntoTheirScreenPositions) {
    const Case& c = GetParam();
    ASSERT_NE(handle_, INVALID_HANDLE_VALUE);
    auto& hid = machine_.Component<platform::hid::HidClass>();

    // Uncalibrated, the system reads the touchscreen's own coordinates: far off the screen.
    const int before = WorstMiss(c.distortion);
    EXPECT_GT(before, 8 * c.tolerance);

    // Collect in calibration mode: the system gets no touch, the window gets the raw points.
    std::uint8_t savedMode = 0;
    ASSERT_EQ(Get_WorkMode(handle_, &savedMode), 1);
    ASSERT_EQ(Set_WorkMode(handle_, kCalibrationMode, 0), 1);
    const std::vector<Point> targets = sim::player::GridTargets(c.points);
    std::vector<std::int32_t> screenX, screenY, touchX, touchY, order;
    hid.ClearSystemInput();
    for (const Point& target : targets) {
        const auto sample = CalibrationSample(c.distortion(target));
        ASSERT_TRUE(sample) << "no calibration report for (" << target.x << ", " << target.y << ")";
        screenX.push_back(static_cast<std::int32_t>(target.x));
        screenY.push_back(static_cast<std::int32_t>(target.y));
        touchX.push_back(sample->x);
        touchY.push_back(sample->y);
        order.push_back(static_cast<std::int32_t>(order.size()));
    }
    for (const auto& report : hid.SystemInput())
        EXPECT_NE(report.usage, kTouchScreenUsage)
            << "a touch reached the system while calibrating";

    // Fit, make it live in the driver and restore the work mode, as the window does before the
    // user confirms.
    const bool cubic = c.points == 25;
    yol::_YOL_CALIB_PARAS fitted{};
    ASSERT_EQ(GetCalibrateData(static_cast<std::int16_t>(device_->Controller().ProductId()),
                               screenX.data(), screenY.data(), touchX.data(), touchY.data(),
                               c.points, order.data(), &fitted, cubic ? 1 : 0),
              1);
    const yol::_YOL_CALIB_PARAS packed = PackWholeScreen(fitted, cubic);
    yol::ScreenProperty screen{};
    ASSERT_EQ(GetScreenProperty(handle_, &screen), 1);
    yol::DeviceConfig config{};
    ASSERT_EQ(GetDeviceConfig(handle_, &config), 1);
    config.CalibrateStatus = 0x01;  // one calibration for the whole screen
    config.DefaultTouchArea = {0, 0, static_cast<std::uint16_t>(screen.Width),
                               static_cast<std::uint16_t>(screen.Height)};
    ASSERT_EQ(SetCalibParaToDriver(handle_, packed), 1);
    ASSERT_EQ(SetDeviceConfigToDriver(handle_, config), 1);
    ASSERT_EQ(Set_WorkMode(handle_, savedMode, 0), 1);
    EXPECT_LE(WorstMiss(c.distortion), c.tolerance)
        << "live in the driver; before the calibration the worst miss was " << before;

    // Confirmed: stored in the controller (for the legacy one, in the driver's registry copy), so
    // the next bring-up maps the same way.
    ASSERT_EQ(SetCalibPara(handle_, packed), 1);
    ASSERT_EQ(SetDeviceConfig(handle_, config), 1);
    CloseDevice();
    device_->Unplug();
    device_->PlugIn();
    OpenVendorCollection();
    EXPECT_LE(WorstMiss(c.distortion), c.tolerance) << "after the device was plugged in again";
}

// clang-format off
const Case kCases[] = {
    {"PointFrame4Affine",   devices::kPointFrame,  4, Affine,    4},
    {"PointFrame9Affine",   devices::kPointFrame,  9, Affine,    4},
    {"PointFrame25Cubic",   devices::kPointFrame, 25, MildCubic, 4},
    {"Legacy4Affine",       devices::kLegacy,      4, Affine,    16},
    {"Legacy25Cubic",       devices::kLegacy,     25, MildCubic, 16},
    {"ScanFrame4Affine",    devices::kModel84,     4, Affine,    170},
    {"ScanFrame25Cubic",    devices::kModel84,    25, MildCubic, 170},
    {"Model85_4Affine",     devices::kModel85,     4, Affine,    170},
    {"Model85Alt4Affine",   devices::kModel85Alt,  4, Affine,    170},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Families, FitEndToEnd, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace devicelib_fit_e2e
