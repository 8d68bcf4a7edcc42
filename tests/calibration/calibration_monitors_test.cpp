// The calibration window on the touchscreen's monitor: the device's monitor number picks the
// monitor of the display table (a second monitor left of the primary one), a number past the
// table falls back to the only monitor, and a turned monitor calibrates with the orientation the
// caller gives.
#include "calibration_machine.h"

namespace calibration_e2e {
namespace {

class Monitors : public CalibrationMachine {
  protected:
    Monitors() { Attach(sim::ControllerFamily::PointFrame); }

    // Calibrates with 4 points and confirms; the window's rectangle.
    RECT CalibrateAndConfirm(const CalibrationCall& call) {
        auto process = StartCalibration(call);
        const HWND window = WaitForWindow();
        if (window == nullptr)
            return {};
        const RECT rect = WindowRect(window);
        TouchAll(GridTargetsOn(window, 4));
        Click(window, kOkButton);
        EXPECT_EQ(Result(process), 1u);
        return rect;
    }
};

TEST_F(Monitors, MonitorOnePutsWindowAndTargetsOnTheSecondMonitorLeftOfThePrimary) {
    Displays({DisplayAt(0, 0, 1920, 1080, true), DisplayAt(-1280, 0, 1280, 1024, false)});
    LayOver(1);
    EXPECT_GT(WorstMiss(WholePanel()), kOnePercent);
    const RECT rect = CalibrateAndConfirm({.monitorId = 1});
    EXPECT_EQ(rect.left, -1280);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.bottom, 1024);
    EXPECT_LE(WorstMiss(WholePanel()), kPointTwoPercent);
}

TEST_F(Monitors, MonitorTwoWithOneMonitorUsesThatMonitor) {
    const RECT rect = CalibrateAndConfirm({.monitorId = 2});
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 1920);
    EXPECT_EQ(rect.bottom, 1080);
    EXPECT_LE(WorstMiss(WholePanel()), kPointTwoPercent);
}

TEST_F(Monitors, MonitorTwoOfTwoFallsBackToTheFirstMonitor) {
    Displays({DisplayAt(0, 0, 1920, 1080, true), DisplayAt(-1280, 0, 1280, 1024, false)});
    const RECT rect = CalibrateAndConfirm({.monitorId = 2});
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 1920);
    EXPECT_LE(WorstMiss(WholePanel()), kPointTwoPercent);
}

TEST_F(Monitors, OrientationOneOnATurnedMonitorCalibratesRight) {
    Displays({DisplayAt(0, 0, 1080, 1920, true, 1)});
    const double before = WorstMiss(WholePanel());
    EXPECT_GT(before, kOnePercent);
    const RECT rect = CalibrateAndConfirm({.orientation = 1});
    EXPECT_EQ(rect.right - rect.left, 1080);
    EXPECT_EQ(rect.bottom - rect.top, 1920);
    EXPECT_LE(WorstMiss(WholePanel()), kPointTwoPercent) << "before: " << before;
    Replug();
    EXPECT_LE(WorstMiss(WholePanel()), kPointTwoPercent) << "after the device was plugged in again";
}

}  // namespace
}  // namespace calibration_e2e
