// Turning the stored calibration on Windows 7: the grid orders, a mode switch with a turned
// display rewriting the record and sending fitted parameters, and records that are refused.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "corelib/yol_lib_core.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "panel_machine.h"
#include "panelshared/calibration_remap.h"
#include "panelshared/driver_settings.h"
#include "platform/display/display_devices.h"

namespace controlpanel::testing {
namespace {

// GenerateMapCode fills `order` with the row-major indices of a side x side grid turned by
// `orientation` quarter turns, so that entry i names the old point that lands at position i. For
// side 2, orientation 1 takes the old right column top to bottom as the new top row (1, 3) and the
// left column as the next row (0, 2). For side 3 the same rule gives 2, 5, 8 | 1, 4, 7 | 0, 3, 6.
TEST(MapCode, EachOrientationTurnsTheGrid) {
    struct Case {
        int orientation;
        int side;
        std::vector<std::int32_t> order;
    };
    for (const Case& c :
         {Case{0, 2, {0, 1, 2, 3}}, Case{1, 2, {1, 3, 0, 2}}, Case{2, 2, {3, 2, 1, 0}},
          Case{3, 2, {2, 0, 3, 1}}, Case{1, 3, {2, 5, 8, 1, 4, 7, 0, 3, 6}}}) {
        // Sixty-four entries hold grids up to 8 x 8; only the first side * side entries are
        // compared.
        std::array<std::int32_t, 64> order{};
        ASSERT_TRUE(panelshared::GenerateMapCode(order, c.orientation, c.side));
        EXPECT_EQ(std::vector<std::int32_t>(order.begin(), order.begin() + c.side * c.side),
                  c.order)
            << c.orientation << " " << c.side;
    }
    // A four-entry array turns down orientation 4, and it turns down a 3 x 3 grid because that
    // grid needs more entries than the array has.
    std::array<std::int32_t, 4> small{};
    EXPECT_FALSE(panelshared::GenerateMapCode(small, 4, 2));
    EXPECT_FALSE(panelshared::GenerateMapCode(small, 1, 3));  // 9 entries do not fit
}

// Of the counts tried with product 0x80, only 64 (an 8 x 8 grid) is accepted here. Zero, odd sizes
// and the largest unsigned value are refused rather than read past the array.
TEST(MapCode, RecordsOfAnyOtherCountAreNoGrid) {
    std::array<std::int32_t, 64> order{};
    for (const std::uint32_t count : {0u, 1u, 5u, 15u, 65u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(panelshared::RecordPointOrder(order, 1, count, 0x80)) << count;
    }
    EXPECT_TRUE(panelshared::RecordPointOrder(order, 1, 64, 0x80));
    // Sixteen points are accepted for 0x80 further down, so this refusal comes from rotation 4.
    EXPECT_FALSE(panelshared::RecordPointOrder(order, 4, 16, 0x80));
}

// With product 0x8C the 16 points are four clusters of four, with index = 4 * cluster + touch.
// Cluster order {1, 3, 0, 2} puts cluster 1 (points 4 to 7) first, and the same order inside it
// gives 5, 7, 4, 6. Cluster 3 follows as 13, 15, 12, 14, then cluster 0 and cluster 2.
TEST(MapCode, AWindows8SixteenPointRecordTurnsItsClustersAndTheirTouches) {
    // Clusters top-left, top-right, bottom-left, bottom-right, each of four touches in the same
    // order: a quarter turn takes the clusters and the touches within each as {1, 3, 0, 2}.
    std::array<std::int32_t, 64> order{};
    ASSERT_TRUE(panelshared::RecordPointOrder(order, 1, 16, 0x8C));
    EXPECT_EQ(std::vector<std::int32_t>(order.begin(), order.begin() + 16),
              (std::vector<std::int32_t>{5, 7, 4, 6, 13, 15, 12, 14, 1, 3, 0, 2, 9, 11, 8, 10}));
    // As a 4 x 4 grid it would have been 3, 7, 11, 15, ...
    ASSERT_TRUE(panelshared::RecordPointOrder(order, 1, 16, 0x80));
    EXPECT_EQ(order[0], 3);
    // Rotation 0 leaves every point where it was, whatever the product.
    ASSERT_TRUE(panelshared::RecordPointOrder(order, 0, 16, 0x8C));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(order[i], i);
    }
}

// Every test here runs on Windows 6.1 with one attached touchscreen, which path_ names.
class RemapOnWindows7 : public PanelMachine, public ::testing::Test {
  protected:
    RemapOnWindows7() : PanelMachine(OnWindows(6, 1)) {
        Attach();
        path_ = Touchscreens().at(0);
    }

    // A whole-screen calibration of four points made with the display turned by `stored`.
    yol::_CalibrationInfor Record(std::uint32_t count, std::uint32_t stored,
                                  std::uint32_t productId = 0x80) {
        yol::_CalibrationInfor record{};
        record.ProductId = productId;
        // The stored orientation fills both 16-bit halves. For stored = 1 that is 0x00010001, the
        // value the tests below expect back when nothing is turned.
        record.Orientation = stored | stored << 16;
        record.count = count;
        const std::int32_t screen[4][2] = {
            {4096, 4096}, {28672, 4096}, {4096, 28672}, {28672, 28672}};
        // The loop stops at 64, the size of the point arrays, so a larger count only sets the
        // count field. Targets repeat every four points.
        for (std::uint32_t i = 0; i < count && i < 64; ++i) {
            record.ScreenPointX[i] = screen[i % 4][0];
            record.ScreenPointY[i] = screen[i % 4][1];
            // Each touch's X is its target plus 100 plus its index, so every X is distinct and a
            // permutation can be traced back to its source point.
            record.TouchPointX[i] = screen[i % 4][0] + 100 + static_cast<std::int32_t>(i);
            record.TouchPointY[i] = screen[i % 4][1] + 50;
        }
        return record;
    }
    void Store(yol::_CalibrationInfor record) {
        ASSERT_EQ(Yol_SGCalibrationInformation(yol::core::kCalibrationInforKey, &record, 1), 0);
    }
    yol::_CalibrationInfor Stored() {
        yol::_CalibrationInfor record{};
        // The read's result is ignored, so a failed read returns the zeroed record.
        Yol_SGCalibrationInformation(yol::core::kCalibrationInforKey, &record, 0);
        return record;
    }
    // Reads the calibration parameters the device holds, so that tests can compare bytes before
    // and after a switch to show whether anything was sent.
    yol::_YOL_CALIB_PARAS DeviceParams() {
        yol::_YOL_CALIB_PARAS params{};
        YolDeviceHandle handle = nullptr;
        EXPECT_NE(Yol_OpenTouchScreen(path_.c_str(), &handle), 0);
        GetCalibPara(handle, &params);
        Yol_CloseTouchScreen(handle);
        return params;
    }
    // Runs the mode-switch handling inside AsPanel for the stored path's target, passing the old
    // and the new mode.
    void Switch(int oldMode, int newMode) {
        AsPanel([&] {
            panelshared::UpdateCalibrationOrientation(panelshared::TargetOf(path_), oldMode,
                                                      newMode);
        });
    }

    std::string path_;
};

TEST_F(RemapOnWindows7, ASwitchToAClickModeTurnsTheRecordAndSendsNewParameters) {
    const auto record = Record(4, 1);
    Store(record);
    const auto before = DeviceParams();
    // The record was stored at orientation 1 and the display stands at 0, so the switch has one
    // quarter turn to undo.
    Switch(2, 0);  // the display now stands at 0, the calibration was made at 1
    const auto stored = Stored();
    // The unary plus turns the field into a temporary value for EXPECT_EQ, which takes its
    // arguments by reference.
    EXPECT_EQ(+stored.Orientation, 0u);
    // Turned by one quarter: the touch of target i is the old touch of target {1, 3, 0, 2}[i].
    const std::array<int, 4> permutation = {1, 3, 0, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(+stored.TouchPointX[i], +record.TouchPointX[permutation[i]]) << i;
    }
    const auto after = DeviceParams();
    EXPECT_NE(std::memcmp(&before, &after, sizeof before), 0);
    // Turned by a quarter, screen X follows the touch's Y: one of the two coefficients carries it.
    EXPECT_NE(std::abs(after.classic.x.Float(yol::A01)) + std::abs(after.classic.x.Float(yol::A10)),
              0.0f);
}

// The display is turned to 1, matching the record. Entering mode 2 leaves 0x00010001 as stored,
// and leaving it for mode 0 clears the low half to 0 while the high half keeps 1.
TEST_F(RemapOnWindows7, ATurnedDisplayInTouchModeKeepsItsOrientationInTheLowHalf) {
    machine_.Component<platform::DisplayDevices>().SetOrientation(0, 1);
    Store(Record(4, 1));
    Switch(0, 2);
    EXPECT_EQ(+Stored().Orientation, 1u | 1u << 16);
    Switch(2, 0);
    EXPECT_EQ(+Stored().Orientation, 1u << 16);
}

// An empty record, a five-point record and a record of product 0x84 each keep their orientation,
// and the device parameters stay byte for byte the same.
TEST_F(RemapOnWindows7, RecordsThatAreNoGridOrOfAnotherProductAreLeftAlone) {
    struct Case {
        std::uint32_t count;
        std::uint32_t productId;
    };
    for (const Case& c : {Case{0, 0x80}, Case{5, 0x80}, Case{4, 0x84}}) {
        Store(Record(c.count, 1, c.productId));
        const auto before = DeviceParams();
        Switch(2, 0);
        EXPECT_EQ(+Stored().Orientation, 1u | 1u << 16) << c.count;
        const auto after = DeviceParams();
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << c.count;
    }
}

// All four touches sit on one point, so no fit can be made. Out-of-range orientation 7 and
// rotations 5 and -6 are refused too. Each call returns -1 and changes neither the record in
// memory, the store nor the device.
TEST_F(RemapOnWindows7, BadOrientationsAndAFailedFitWriteAndSendNothing) {
    auto degenerate = Record(4, 1);
    for (int i = 0; i < 4; ++i) {
        degenerate.TouchPointX[i] = 5000;  // every touch in one place: no fit
        degenerate.TouchPointY[i] = 5000;
    }
    Store(degenerate);
    const auto before = DeviceParams();
    AsPanel([&] {
        YolDeviceHandle handle = nullptr;
        ASSERT_NE(Yol_OpenTouchScreen(path_.c_str(), &handle), 0);
        auto record = degenerate;
        EXPECT_EQ(panelshared::RemapCalibration(handle, record, 0, 1, false), -1) << "failed fit";
        EXPECT_EQ(panelshared::RemapCalibration(handle, record, 7, 0, false), -1)
            << "orientation 7";
        EXPECT_EQ(panelshared::RemapCalibration(handle, record, 0, 5, false), -1) << "rotation 5";
        EXPECT_EQ(panelshared::RemapCalibration(handle, record, 0, -6, false), -1) << "rotation -6";
        EXPECT_EQ(+record.Orientation, 1u | 1u << 16);
        Yol_CloseTouchScreen(handle);
    });
    EXPECT_EQ(+Stored().Orientation, 1u | 1u << 16);
    EXPECT_EQ(+Stored().TouchPointX[0], 5000);
    const auto after = DeviceParams();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

    // A stored orientation far out of range turns nothing.
    auto stray = Record(4, 0);
    // Only the high half is set, to 9, and a 2 to 0 switch keeps it as it was.
    stray.Orientation = 9u << 16;
    Store(stray);
    Switch(2, 0);
    EXPECT_EQ(+Stored().Orientation, 9u << 16);
}

TEST_F(RemapOnWindows7, AWindows8ClusterRecordIsRewrittenClusterByCluster) {
    auto clusters = Record(16, 1, 0x8C);
    for (int i = 0; i < 16; ++i) {
        // Giving touch i the X value 1000 * i makes each source index readable from the rewritten
        // record.
        clusters.TouchPointX[i] = 1000 * i;
    }
    const auto original = clusters;
    // With a null handle and true as the last argument the call still returns 0. The last check
    // shows that the turned record reaches the store.
    AsPanel([&] { EXPECT_EQ(panelshared::RemapCalibration(nullptr, clusters, 0, 1, true), 0); });
    const std::array<int, 16> turned = {5, 7, 4, 6, 13, 15, 12, 14, 1, 3, 0, 2, 9, 11, 8, 10};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(+clusters.TouchPointX[i], +original.TouchPointX[turned[i]]) << i;
    }
    EXPECT_EQ(+Stored().TouchPointX[0], +original.TouchPointX[5]);
}

TEST_F(RemapOnWindows7, ApplyWithAModeChangeTurnsTheCalibration) {
    Store(Record(4, 1));
    panelshared::SettingCopies copies;
    const panelshared::SettingsTarget target = panelshared::TargetOf(path_);
    AsPanel([&] {
        ASSERT_EQ(panelshared::LoadDriverSettings(
                      target, panelshared::WindowsFlags::FromVersion(6, 1), copies),
                  panelshared::LoadResult::Loaded);
        // The pending copy differs from the device copy only in Mode, so applying it is seen as a
        // switch from 2 to 0. As with Switch, that undoes the record's one quarter turn.
        copies.device.Mode = 2;
        copies.pending = copies.device;
        copies.pending.Mode = 0;
        panelshared::ApplyContext context;
        context.flags = panelshared::WindowsFlags::FromVersion(6, 1);
        EXPECT_TRUE(panelshared::ApplySettings(target, context, copies).applied);
    });
    EXPECT_EQ(+Stored().Orientation, 0u);
}

}  // namespace
}  // namespace controlpanel::testing
