// Target layouts and visiting orders, the area code, the window's area on its monitor, the limits
// kept while it is moved or resized, and targets turned into monitor units.
#include <gtest/gtest.h>

#include <vector>

#include "calibration/calib_placement.h"
#include "calibration/calib_transaction.h"
#include "calibration/target_points.h"
#include "support/machine_test.h"

namespace yol::calib {
namespace {

using platform::win32::RECT;

class Targets : public yol::testing::MachineTest {};

std::vector<std::int32_t> Order(const TargetTable& table, int count) {
    return {table.order.begin(), table.order.begin() + count};
}

TEST_F(Targets, TwentyFivePointsFormAFiveByFiveGridVisitedRowByRow) {
    TargetTable table;
    ASSERT_TRUE(CreateGridTargetPoints(table, 25, 0));
    const std::int32_t places[] = {2048, 9216, 16384, 23552, 30720};
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(table.points[i].x, places[i % 5]) << i;
        EXPECT_EQ(table.points[i].y, places[i / 5]) << i;
        EXPECT_EQ(table.order[i], i);
    }
    EXPECT_FALSE(CreateGridTargetPoints(table, 1, 0));
}

TEST_F(Targets, VisitingOrderFollowsTheOrientation) {
    const std::vector<std::vector<std::int32_t>> expected{
        {0, 1, 2, 3}, {1, 3, 0, 2}, {3, 2, 1, 0}, {2, 0, 3, 1}};
    for (std::uint32_t orientation = 0; orientation < 4; ++orientation) {
        TargetTable grid;
        ASSERT_TRUE(CreateGridTargetPoints(grid, 4, 0x10000 | orientation));
        EXPECT_EQ(Order(grid, 4), expected[orientation]) << orientation;
        TargetTable win8;
        Win8_CreateTargetPoints(win8, 4, orientation, std::nullopt);
        EXPECT_EQ(Order(win8, 4), expected[orientation]) << orientation;
    }
}

TEST_F(Targets, SixteenWindows8PointsClusterAtTheCornersSizedByTheScreen) {
    struct Case {
        std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
        std::int32_t dx, dy;
    };
    for (const Case& c : {Case{std::pair{480u, 270u}, 1024, 1820}, Case{std::nullopt, 1030, 1827},
                          Case{std::pair{0u, 270u}, 1030, 1827}}) {
        std::optional<ScreenProperty> screen;
        if (c.size) {
            screen = ScreenProperty{};
            screen->Width = c.size->first;
            screen->Height = c.size->second;
        }
        TargetTable table;
        Win8_CreateTargetPoints(table, 16, 0, screen);
        EXPECT_EQ(table.points[0].x, 2048);
        EXPECT_EQ(table.points[1].x, 2048 + c.dx);
        EXPECT_EQ(table.points[2].y, 2048 + c.dy);
        EXPECT_EQ(table.points[4].x, 30720 - c.dx);  // top-right cluster
        EXPECT_EQ(table.points[15].x, 30720);
        EXPECT_EQ(table.points[15].y, 30720);
        EXPECT_EQ(table.points[12].y, 30720 - c.dy);
    }
}

TEST_F(Targets, ATinyScreenKeepsEveryWindows8TargetOnTheScreen) {
    ScreenProperty screen{};
    screen.Width = 3;
    screen.Height = 15;
    TargetTable table;
    Win8_CreateTargetPoints(table, 16, 0, screen);
    for (int i = 0; i < 16; ++i) {
        EXPECT_GE(table.points[i].x, 0);
        EXPECT_LE(table.points[i].x, kTouchUnits);
        EXPECT_GE(table.points[i].y, 0);
        EXPECT_LE(table.points[i].y, kTouchUnits);
    }
}

TEST_F(Targets, RequiredSamplesByProduct) {
    EXPECT_EQ(RequiredSamples(0x80), 30);
    EXPECT_EQ(RequiredSamples(0x84), 30);
    EXPECT_EQ(RequiredSamples(0x97), 3);
    EXPECT_EQ(RequiredSamples(0x7123), 3);
    EXPECT_EQ(RequiredSamples(0x8FFF), 3);
}

TEST(AreaSign, OddParityCodes) {
    EXPECT_EQ(GetAreaSign(0), 1);
    EXPECT_EQ(GetAreaSign(1), 0x80);
    EXPECT_EQ(GetAreaSign(4), 0x86);
    EXPECT_EQ(GetAreaSign(2), 0x02);
    EXPECT_EQ(GetAreaSign(65), 0);
}

TEST(Placement, AreasOnTheMonitor) {
    struct Case {
        int areaCount, areaIndex, regionType;
        AreaRect expected;
    };
    const Case cases[] = {
        {0, 0, 3, {0, 0, 1920, 1080}}, {1, 0, 0, {760, 365, 400, 350}},
        {1, 0, 1, {0, 0, 960, 1080}},  {1, 0, 2, {960, 0, 960, 1080}},
        {1, 0, 3, {0, 0, 1920, 540}},  {1, 0, 4, {0, 540, 1920, 540}},
        {4, 0, 0, {0, 0, 960, 540}},   {4, 1, 0, {960, 0, 960, 540}},
        {4, 2, 0, {0, 540, 960, 540}}, {4, 3, 0, {960, 540, 960, 540}},
    };
    for (const Case& c : cases) {
        const AreaRect r =
            ComputeCalibWindowRect(c.areaCount, c.areaIndex, c.regionType, 1920, 1080, 400, 350);
        EXPECT_EQ(r.x, c.expected.x) << c.areaCount << "/" << c.areaIndex << "/" << c.regionType;
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
    // A minimum larger than the monitor is the monitor.
    const AreaRect big = ComputeCalibWindowRect(1, 0, 0, 800, 600, 5000, 5000);
    EXPECT_EQ(big.width, 800);
    EXPECT_EQ(big.x, 0);
}

TEST(Placement, ResizingKeepsTheWindowOnItsMonitorAtTheMinimumSize) {
    const MonitorEntry monitor{-1280, 0, 0, 1024, 1280, 1024};
    RECT dragged{-300, 100, 200, 500};  // beyond the right edge
    ResizeProcess(dragged, monitor, 400, 350);
    EXPECT_EQ(dragged.right, 0);
    EXPECT_EQ(dragged.left, -400);
    RECT squeezed{-600, 900, -500, 1000};
    ResizeProcess(squeezed, monitor, 400, 350);
    EXPECT_EQ(squeezed.right - squeezed.left, 400);
    EXPECT_EQ(squeezed.bottom, 1024);
    EXPECT_EQ(squeezed.top, 1024 - 350);
    RECT huge{-1280, 0, 0, 1024};
    ResizeProcess(huge, monitor, 100000, 100000);
    EXPECT_EQ(huge.left, -1280);
    EXPECT_EQ(huge.right, 0);
}

TEST(Placement, TargetsBecomeMonitorUnitsTurnedByTheOrientation) {
    const MonitorEntry monitor{1920, 0, 3840, 1080, 1920, 1080};
    const RECT window{1920 + 960, 540, 3840, 1080};  // bottom-right quadrant
    const TargetPoint centre{16384, 16384};
    EXPECT_EQ(TargetOnMonitor(centre, window, monitor, true, 0).x, 24576);
    EXPECT_EQ(TargetOnMonitor(centre, window, monitor, true, 0).y, 24576);
    const ScreenPoint turned = TargetOnMonitor(centre, window, monitor, true, 1);
    EXPECT_EQ(turned.x, 24576);
    EXPECT_EQ(turned.y, kTouchUnits - 24576);
    const MonitorEntry empty{};
    EXPECT_EQ(TargetOnMonitor(centre, window, empty, true, 0).x, 0);  // no division by zero
}

class MonitorChoice : public yol::testing::MachineTest {};

TEST_F(MonitorChoice, AMonitorNumberPastTheTableUsesMonitorZero) {
    CalibModule module;
    module.monitorCount = 2;
    module.monitors[0] = {0, 0, 1920, 1080, 1920, 1080};
    module.monitors[1] = {-1280, 0, 0, 1024, 1280, 1024};
    module.area.deviceConfig.MonitorID = 1;
    EXPECT_EQ(ChooseMonitor(module, "t").monitor.left, -1280);
    module.area.deviceConfig.MonitorID = 200;
    const ChosenMonitor fallback = ChooseMonitor(module, "t");
    EXPECT_EQ(fallback.monitor.width, 1920);
    EXPECT_TRUE(fallback.shift);
    module.monitorCount = 1;
    module.area.deviceConfig.MonitorID = 2;
    EXPECT_FALSE(ChooseMonitor(module, "t").shift);
    EXPECT_EQ(debug().CountExact(
                  "t--there is only one monitor and DeviceConfig->MonitorID Greater than 0.\n"),
              1u);
}

}  // namespace
}  // namespace yol::calib
